// Handle memory: blocks, handles, reallocation, pointer family, failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/guarded_memory.h"
#include "support/leak_check.h"
#include "twem/memory.h"

namespace {

// Exercises a handle-based allocator at two levels: calls that work on handles, which must be
// locked to get an address, and a pointer family that finds the handle from the address. Tests
// follow blocks from allocation through locking, resizing and freeing, and check that stale
// handles and foreign addresses are turned away. Failures are injected by arming a counter before
// the allocation that should fail. The leak-checking base catches blocks that a test or the
// allocator leaves behind.
class MemoryTest : public twem_test::LeakCheckedTest {};

TEST_F(MemoryTest, BlocksAreZeroFilledAlignedAndLeadBackToTheirHandle) {
    // The sizes lie on both sides of the 8-byte rounding and of larger limits. Size 0 still yields
    // a handle and a non-null address.
    for (uint32_t size : {0u, 1u, 7u, 8u, 9u, 100u, 4096u, 65537u}) {
        SCOPED_TRACE(size);
        GHANDLE h = GlobalAlloc(GMEM_LIBRARY, size);
        ASSERT_NE(h, 0u);
        auto *data = static_cast<uint8_t *>(GlobalLock(h));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 8, 0u);
        for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(data[i], 0) << "byte " << i;
        // Filling up to the last byte before asking for size and handle shows that the data does
        // not overlap the block's own records.
        std::memset(data, 0xAB, size);  // the whole requested size is ours
        EXPECT_EQ(GlobalSize(h), size);
        EXPECT_EQ(GlobalHandle(data), h);
        EXPECT_EQ(qorPtrGlobalHandle(data), h);
        EXPECT_EQ(GlobalLock(h), data) << "blocks never move";
        EXPECT_EQ(GlobalUnlock(h), 0);
        EXPECT_EQ(GlobalFree(h), 0u);
    }
}

TEST_F(MemoryTest, FreedHandlesNoLongerLock) {
    GHANDLE h = GlobalAlloc(GMEM_LIBRARY, 16);
    GlobalFree(h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    // The slot is reused by the next block, under another handle.
    GHANDLE next = GlobalAlloc(GMEM_LIBRARY, 16);
    EXPECT_NE(next, h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    // The return value is 0 for a successful free as well, so the proof is the next line: the
    // newer block in the reused slot still locks.
    EXPECT_EQ(GlobalFree(h), 0u);  // a stale handle frees nothing
    EXPECT_NE(GlobalLock(next), nullptr);
    GlobalFree(next);
    EXPECT_EQ(GlobalFree(0), 0u);
    EXPECT_EQ(GlobalLock(0), nullptr);
    EXPECT_EQ(GlobalHandle(nullptr), 0u);
}

TEST_F(MemoryTest, ReallocationKeepsWhatFitsAndReleasesTheOldBlock) {
    struct Case {
        uint32_t from, to;
    };
    // Covers shrinking, growing, an unchanged size and growing from nothing. Even 40 to 40 must
    // give a new handle and retire the old one.
    for (Case c : {Case{16, 8}, Case{8, 64}, Case{40, 40}, Case{0, 24}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        GHANDLE h = GlobalAlloc(GMEM_LIBRARY, c.from);
        auto *old = static_cast<uint8_t *>(GlobalLock(h));
        // Counting from 1 keeps every copied byte nonzero, so it cannot be mistaken for the zero
        // fill. From 8 to 64, byte 7 must be 8 and byte 8 must be 0.
        for (uint32_t i = 0; i < c.from; ++i) old[i] = uint8_t(i + 1);
        GHANDLE grown = GlobalReAlloc(h, c.to, GMEM_LIBRARY);
        ASSERT_NE(grown, 0u);
        EXPECT_EQ(GlobalLock(h), nullptr) << "the old block is released";
        auto *data = static_cast<uint8_t *>(GlobalLock(grown));
        EXPECT_EQ(GlobalSize(grown), c.to);
        for (uint32_t i = 0; i < c.to; ++i) EXPECT_EQ(data[i], i < c.from ? uint8_t(i + 1) : 0) << "byte " << i;
        GlobalFree(grown);
    }
}

TEST_F(MemoryTest, FailedReallocationStillReleasesTheOldBlock) {
    GHANDLE h = GlobalAlloc(GMEM_LIBRARY, 16);
    twemFailAllocation(1);
    testing::internal::CaptureStdout();
    // The old block is gone although no new one was obtained, so a caller must not go on using or
    // free the old handle after a 0.
    EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_LIBRARY), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(GlobalLock(h), nullptr);
}

TEST_F(MemoryTest, OutOfMemoryPrintsTheBlockSizeAskedOfTheSystem) {
    // The block holds the header, padded to 8, and the data rounded up to 8.
    const size_t header = 2 * sizeof(void *) + 16;
    for (uint32_t size : {0u, 100u, 1001u}) {
        SCOPED_TRACE(size);
        twemFailAllocation(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(GlobalAlloc(GMEM_LIBRARY, size), 0u);
        std::string printed = testing::internal::GetCapturedStdout();
        // Rounds header plus data up to a multiple of 8. With 8-byte pointers the header is 32, so
        // 1001 bytes give 1040 and 0 bytes still give 32.
        size_t bytes = (header + size + 7) / 8 * 8;
        EXPECT_EQ(printed, "GlobalAlloc function failed due to insufficient memory: needs " + std::to_string(bytes) +
                               " bytes memory!!\n");
    }
    // The seam fails the n-th allocation only.
    twemFailAllocation(2);
    GHANDLE first = GlobalAlloc(GMEM_LIBRARY, 8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GlobalAlloc(GMEM_LIBRARY, 8), 0u);
    testing::internal::GetCapturedStdout();
    // Succeeds without disarming anything: the failure is spent once the second allocation has hit
    // it.
    GHANDLE third = GlobalAlloc(GMEM_LIBRARY, 8);
    EXPECT_NE(first, 0u);
    EXPECT_NE(third, 0u);
    GlobalFree(first);
    GlobalFree(third);
}

TEST_F(MemoryTest, CompactAnswersItsArgumentOr64K) {
    EXPECT_EQ(GlobalCompact(0), 65536u);
    EXPECT_EQ(GlobalCompact(5), 5u);
}

TEST_F(MemoryTest, PointerFamily) {
    // Unlike GlobalAlloc, which returns a valid handle for size 0, the pointer family answers null
    // and allocates nothing.
    EXPECT_EQ(qorPtrGlobalAlloc(0), nullptr);
    EXPECT_EQ(qorPtrGlobalFree(nullptr), nullptr);

    // Reallocating null acts as a plain allocation.
    auto *p = static_cast<uint8_t *>(qorPtrGlobalReAlloc(nullptr, 4, GMEM_LIBRARY));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalSize(qorPtrGlobalHandle(p)), 4u);
    std::memcpy(p, "abc", 4);
    auto *q = static_cast<uint8_t *>(qorPtrGlobalReAlloc(p, 64, GMEM_LIBRARY));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(q), "abc");
    EXPECT_EQ(q[63], 0);
    // Reallocating to size 0 frees the block. q must not be freed again, and the leak check
    // confirms that it is gone.
    EXPECT_EQ(qorPtrGlobalReAlloc(q, 0, GMEM_LIBRARY), nullptr);

    void *r = qorPtrGlobalAlloc(10);
    EXPECT_EQ(qorPtrGlobalFree(r), nullptr);
}

TEST_F(MemoryTest, HandleOfCallerMemoryLeavesThatMemoryAlone) {
    uint8_t memory[16];
    std::memset(memory, 0x5A, sizeof memory);
    GHANDLE h = GlobalPointerToHandle(memory + 8, 8);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalLock(h), memory + 8);
    EXPECT_EQ(memory[7], 0x5A) << "nothing is written before the caller's memory";
    EXPECT_EQ(GlobalSize(h), 8u);
    // The handle leads to the memory but not the other way round: looking up the address finds
    // nothing, because the layer did not allocate it.
    EXPECT_EQ(GlobalHandle(memory + 8), 0u);
    // Copies the first four bytes into a block of the layer and retires h, so copy is the only
    // handle left to free.
    GHANDLE copy = GlobalReAlloc(h, 4, GMEM_LIBRARY);
    EXPECT_EQ(std::memcmp(GlobalLock(copy), memory + 8, 4), 0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    GlobalFree(copy);
}

// Addresses the layer did not give out: right after memory no code may
// touch, inside a live block, on the stack.  Freeing one is refused and
// going back to its handle finds none, without a byte around it read; the
// live block stays as it was.
TEST_F(MemoryTest, AnAddressTheLayerDidNotGiveOutIsRefusedUnread) {
    twem_test::GuardedPages guarded;
    ASSERT_TRUE(guarded.ok());
    auto *block = static_cast<uint8_t *>(qorPtrGlobalAlloc(64));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, 64);
    uint8_t stack[32] = {};
    struct Case {
        const char *name;
        void *address;
    };
    const Case cases[] = {
        {"just after forbidden memory", guarded.afterForbidden()},
        {"the forbidden page itself", guarded.forbidden()},
        {"inside a live block", block + 16},
        {"on the stack", stack + 8},
    };
    const uint32_t live = twemLiveBlocks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The results start with values that differ from the expected null and 0, so a call that
        // never ran or did not assign would be noticed.
        void *freed = stack;
        GHANDLE handle = 1, pointerHandle = 1;
        EXPECT_FALSE(twem_test::faults([&] {
            freed = qorPtrGlobalFree(c.address);
            handle = GlobalHandle(c.address);
            pointerHandle = qorPtrGlobalHandle(c.address);
        }));
        EXPECT_EQ(freed, nullptr);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(pointerHandle, 0u);
        EXPECT_EQ(twemLiveBlocks(), live) << "nothing was released";
    }
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0x5A) << i;
    EXPECT_NE(GlobalHandle(block), 0u);
    qorPtrGlobalFree(block);
}

// Many blocks, freed in a scrambled order: every block still alive leads
// back to its handle, and every freed one to none.
TEST_F(MemoryTest, EveryLiveBlockLeadsBackToItsHandleWhileOthersComeAndGo) {
    constexpr int kBlocks = 3000;
    std::vector<GHANDLE> handles(kBlocks);
    std::vector<void *> data(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        // Sizes cycle from 0 to 39, so empty blocks are in the mix and still need distinct
        // addresses to lead back to their own handles.
        handles[i] = GlobalAlloc(GMEM_LIBRARY, uint32_t(i % 40));
        ASSERT_NE(handles[i], 0u);
        data[i] = GlobalLock(handles[i]);
    }
    std::vector<int> order(kBlocks);
    for (int i = 0; i < kBlocks; ++i) order[i] = i;
    // A fixed seed keeps the order the same from run to run, so a failing step can be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    std::vector<bool> alive(kBlocks, true);
    for (int step = 0; step < kBlocks; ++step) {
        const int gone = order[step];
        qorPtrGlobalFree(data[gone]);
        alive[gone] = false;
        // A full scan costs 3000 lookups, so it runs at every 97th step and after the last free:
        // 32 scans instead of 3000.
        if (step % 97 != 0 && step != kBlocks - 1) continue;
        for (int i = 0; i < kBlocks; ++i) {
            // Nothing is allocated during this loop, so a freed address cannot belong to a newer
            // block and must give 0.
            ASSERT_EQ(GlobalHandle(data[i]), alive[i] ? handles[i] : 0u) << "block " << i << " at step " << step;
        }
    }
}

}  // namespace
