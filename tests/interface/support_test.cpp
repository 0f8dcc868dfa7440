// The support block as the driver fills it, and the inquiries that read it.

#include <gtest/gtest.h>

#include <cstring>

#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::RecordingDriver;

// A recording driver fills chosen words of the support block, and the inquiries must then return
// those words through a handle bound to it. Out-of-range indexes and an unbound handle read as
// zero. The last test has the driver's write callback overwrite the request buffer with its reply,
// which the inquiry converts and hands to the caller. Results are preset to odd values, so an
// expected zero proves that a value was stored.
TEST(Support, InquiriesReadTheDriversWords) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.fillSupport = [](CgiSupportBlock *s, uint8_t *) {
        s->word[119] = 0x11223344;
        s->word[38] = 3;
        s->word[24] = 0x00120034;
        s->word[60] = 0xAAAA5555;
        s->word[62] = 7;
    };
    BoundHandle h(driver);

    struct Index {
        int16_t index;
        uint32_t value;
    };
    // Words 0, 1 and 75 are not set by the callback above, so their values come from elsewhere.
    // Index 119 is the last one answered; 120 and -1 must store zero and still return the handle.
    for (Index c : {Index{0, 200}, Index{1, 0xFFFFFFFF}, Index{119, 0x11223344}, Index{120, 0}, Index{-1, 0},
                    Index{75, 0xE000003E}}) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(C_InqSupport(h.get(), c.index, &value), h.get());
        EXPECT_EQ(value, c.value) << "word " << c.index;
    }

    struct Function {
        int16_t code;
        uint16_t value;
    };
    // A 16-bit answer keeps the low half of a word: word 24 holds 0x00120034 and code 0x41B gives
    // 0x0034.
    for (Function c : {Function{0x401, 0xFFFF}, Function{0x405, 0}, Function{0x202, 3}, Function{0x41B, 0x0034},
                       Function{0x4FF, 0xFFFF}, Function{0x0FE, 0}, Function{-1, 0}}) {
        uint16_t value = 0xDEAD;
        EXPECT_EQ(C_InqFunctionSupport(h.get(), &c.code, nullptr, &value), h.get());
        EXPECT_EQ(value, c.value) << std::hex << c.code;
    }

    struct Foreign {
        int16_t mode;
        uint16_t value;
    };
    for (Foreign c : {Foreign{223, 0x5555}, Foreign{224, 0}, Foreign{225, 0}, Foreign{226, 7}}) {
        uint16_t value = 0xDEAD;
        EXPECT_EQ(C_InqForeignDataMode(h.get(), c.mode, &value), h.get());
        EXPECT_EQ(value, c.value) << c.mode;
    }
}

TEST(Support, UnboundHandleReadsZero) {
    CGIHANDLE h = C_OpenCGI();
    uint32_t value = 5;
    C_InqSupport(h, 1, &value);
    EXPECT_EQ(value, 0u);
    C_CloseCGI(h);
}

}  // namespace

namespace {

// Answers in place: the driver writes the reply's operands over the
// request, from the start of the element buffer.
TEST(Support, OriginAndEscapeInquiriesReadTheDriversAnswer) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    driver.onWrite = [](uint8_t *buffer, uint32_t) {
        int32_t code;
        std::memcpy(&code, buffer, 4);
        // The code is copied out before the reply goes in, since both start at the same byte.
        if (code == 0x6FE) {
            const double origin[2] = {12.4, -7.5};
            std::memcpy(buffer, origin, sizeof origin);
        } else if (code == 0x601) {
            std::memcpy(buffer, "answer", 6);
        }
    };
    uint8_t origin[16];
    std::memset(origin, 0xEE, sizeof origin);
    EXPECT_EQ(C_InqOrigin(h.get(), origin), h.get());
    int16_t x, y;
    // Each coordinate is a 16-bit integer at the start of its own 8-byte slot, hence the offsets 0
    // and 8.
    std::memcpy(&x, origin, 2);
    std::memcpy(&y, origin + 8, 2);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -8) << "integer VDC rounds half away from zero";
    ASSERT_EQ(driver.writes().size(), 1u);
    EXPECT_TRUE(twem_test::Bytes().header20(0x6FE, 0, 0).matches(driver.writes()[0].bytes));

    const uint8_t id[4] = {0x34, 0x12, 0, 0};
    // Six bytes are requested, so the seventh stays zero and ends the string.
    char answer[7] = {};
    EXPECT_EQ(CGetEsc(h.get(), id, 3, "abc", 6, answer), h.get());
    EXPECT_STREQ(answer, "answer");
    ASSERT_EQ(driver.writes().size(), 2u);
    // The length 19 is 8 unchecked bytes, the 4-byte id, the 4-byte count and 3 bytes of text.
    EXPECT_TRUE(twem_test::Bytes()
                    .header20(0x601, 19, 0)
                    .any(8)
                    .i32(0x1234)
                    .u32(3)
                    .text("abc")
                    .matches(driver.writes()[1].bytes));
}

}  // namespace
