// Byte blocks: the reversed-sign comparison, fills by the low byte, the
// forward copy, and the system-heap helpers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "twem/helpers.h"

namespace {

// Small literal blocks pin the results of the byte helpers. The comparison is checked for its
// sign, which is the reverse of the C library's, and the fill and copy for stopping exactly at
// their count. The heap helpers are used as a pair: a zeroed block is allocated, then freed
// through the address of its pointer, which becomes null.
TEST(Bytes, ComparisonGivesOneWhenTheFirstBlockIsLower) {
    struct Case {
        std::vector<uint8_t> a, b;
        uint32_t n;
        int32_t expected;
    };
    const Case cases[] = {
        {{'a', 'b', 'c'}, {'a', 'b', 'd'}, 3, 1},
        {{'a', 'b', 'd'}, {'a', 'b', 'c'}, 3, -1},
        {{'a', 'b', 'c'}, {'a', 'b', 'd'}, 2, 0},
        {{'x'}, {'y'}, 0, 0},
        {{0x80}, {0x01}, 1, -1},  // unsigned: 0x80 is the higher
        {{0x01, 0xFF}, {0x02, 0x00}, 2, 1},  // decided at the first difference
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("n=" + std::to_string(c.n));
        EXPECT_EQ(qorHugeMemcmp(c.a.data(), c.b.data(), c.n), c.expected);
    }
}

TEST(Bytes, FillUsesTheLowByteAndStopsAtTheCount) {
    std::vector<uint8_t> block(6, 0x11);
    // Of 0x1FF only 0xFF is stored, and the last two bytes keep 0x11.
    qorHugeMemset(block.data(), 0x1FFu, 4);
    EXPECT_EQ(block, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x11}));
    qorHugeMemset(block.data(), 0, 0);
    EXPECT_EQ(block[0], 0xFF);
}

TEST(Bytes, CopyGoesForwardSoALowerOverlappingCopyIsSafe) {
    std::string text = "abcdefgh";
    // Bytes 2 to 6 land on 0 to 4; the old "fgh" at 5 to 7 stays, giving "cdefgfgh".
    qorHugeMemcpy(text.data(), text.data() + 2, 5);
    EXPECT_EQ(text, "cdefgfgh");
    std::vector<uint8_t> from{1, 2, 3}, to(4, 9);
    qorHugeMemcpy(to.data(), from.data(), 3);
    EXPECT_EQ(to, (std::vector<uint8_t>{1, 2, 3, 9}));
}

TEST(Bytes, SystemHeapHelpers) {
    for (uint32_t size : {0u, 1u, 100u}) {
        SCOPED_TRACE(size);
        auto *block = static_cast<uint8_t *>(memalloc(size));
        ASSERT_NE(block, nullptr) << "size 0 still gives a block";
        for (uint32_t i = 0; i < size; ++i) EXPECT_EQ(block[i], 0);
        // A separate void pointer is needed because if_free takes its address and clears it.
        void *pointer = block;
        EXPECT_EQ(if_free(&pointer), 0);
        EXPECT_EQ(pointer, nullptr);
        EXPECT_EQ(if_free(&pointer), 0) << "a null pointer is left alone";
    }
}

}  // namespace
