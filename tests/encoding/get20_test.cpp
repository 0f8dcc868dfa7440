// Readers of the 2.0 encoding: a request element goes out, the driver
// writes its answer into the element buffer from offset 0, and the readers
// fill the producer's slots at each precision.  Slot bytes a reader must
// leave alone are preset to 0xAA.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::RecordingDriver;

// Differs from the bytes the replies carry, so a slot byte overwritten by mistake shows.
constexpr uint8_t kUntouched = 0xAA;
constexpr uint16_t kUntouched16 = 0xAAAA;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The read function sets precisions between its calls, so one reply can be read at several
// settings. It is a plain function pointer, so a row's lambda cannot capture anything.
struct Case {
    const char *name;
    Bytes reply;                             // what the driver writes from offset 0
    void (*read)(CgiContext *, uint8_t *);   // sets precisions and calls the readers
    Bytes slots;                             // the producer's slots afterwards
};

// n bytes left alone.
Bytes &untouched(Bytes &b, size_t n) {
    // Appends to b and returns it, so nested calls read from the inside out:
    // untouched(Bytes().u8(0x78), 3).u16(0x5678) is 78 AA AA AA 78 56. The reference may name a
    // temporary, so the result has to be copied within the same expression.
    for (size_t i = 0; i < n; ++i) b.u8(kUntouched);
    return b;
}

const std::vector<Case> &cases() {
    static const std::vector<Case> table = {
        {"integers by the integer precision",
         Bytes().u32(0x12345678).u32(0x12345678).u32(0x12345678).u32(0x12345678),
         [](CgiContext *c, uint8_t *s) {
             // Each integer takes 4 bytes of the reply whatever the precision. Precision 24 has no
             // 3-byte slot: it stores all 32 bits, as 32 does.
             const uint16_t precisions[] = {8, 16, 24, 32};
             for (int i = 0; i < 4; ++i) {
                 c->integerPrecision = precisions[i];
                 _Cget20_i(c, 1, s + 4 * i);
             }
         },
         untouched(untouched(Bytes().u8(0x78), 3).u16(0x5678), 2).u32(0x12345678).u32(0x12345678)},

        {"indexes, names and colour indexes by their own precisions",
         Bytes().i32(-2).i32(-2).u32(0x00010203).u32(0xFFFFFFFFu),
         [](CgiContext *c, uint8_t *s) {
             // Three different precisions show that each reader goes by its own: -2 is stored as
             // FE, then as FE FF.
             c->indexPrecision = 8;
             c->namePrecision = 16;
             c->colourIndexPrecision = 32;
             _Cget20_ix(c, 1, s);
             _Cget20_name(c, 1, s + 4);
             _Cget20_ci(c, 2, s + 8);  // colour operand slots, 36 bytes apart
         },
         untouched(untouched(untouched(Bytes().u8(0xFE), 3).u16(0xFFFE), 2).u32(0x00010203), 32).u32(0xFFFFFFFFu)},

        {"enumerated values",
         Bytes().u16(5).u16(0xFFFF),
         [](CgiContext *c, uint8_t *s) { _Cget20_enum(c, 2, s); },
         Bytes().u16(5).u16(0xFFFF)},

        {"reals by the real form; fixed point keeps the sign in the whole part",
         Bytes().f64(-1.5).f64(2.75).f64(-1.5).f64(2.75).f64(-1.5).f64(0.25),
         [](CgiContext *c, uint8_t *s) {
             // Forms 2 and 3 split a number into whole part and fraction, of 16 and 32 bits each.
             // For 2.75 in form 2 that is 2 and 0.75 x 65536 = 49152; for 0.25 in form 3 it is 0
             // and 0x40000000.
             const uint16_t forms[] = {0, 1, 2, 2, 3, 3};
             for (int i = 0; i < 6; ++i) {
                 c->realPrecisionForm = forms[i];
                 _Cget20_real(c, 1, s + 8 * i);
             }
         },
         [] {
             Bytes b;
             const float f = -1.5f;
             uint32_t bits;
             std::memcpy(&bits, &f, 4);
             untouched(b.u32(bits), 4).f64(2.75);
             untouched(b.u16(0x8001).u16(0x8000), 4);  // -1.5 as sign and magnitude
             untouched(b.u16(2).u16(49152), 4);
             b.u32(0x80000001u).u32(0x80000000u);
             b.u32(0).u32(0x40000000u);
             return b;
         }()},

        {"integer VDC: divided by the x scale, rounded half away from zero",
         Bytes().f64(5.0).f64(-5.0).f64(7.0).f64(-7.0).f64(kInf).f64(-kInf),
         [](CgiContext *c, uint8_t *s) {
             // 5 / 2 = 2.5 gives 3 and 7 / 2 = 3.5 gives 4, with the signs mirrored. Precision 24
             // fills four bytes, like 32.
             c->vdcMapping1x[0] = 2.0;
             _Cget20_vdc(c, 2, s);  // 16 bits
             c->vdcIntegerPrecision = 24;
             _Cget20_vdc(c, 1, s + 16);
             c->vdcIntegerPrecision = 32;
             _Cget20_vdc(c, 1, s + 24);
             _Cget20_vdc(c, 2, s + 32);  // infinities saturate
         },
         untouched(untouched(untouched(untouched(untouched(untouched(Bytes().i16(3), 6).i16(-3), 6).i32(4), 4).i32(-4), 4)
                                      .u32(0x7FFFFFFFu), 4)
                       .u32(0x80000000u), 4)},

        {"real VDC by the VDC real form",
         Bytes().f64(3.0).f64(-3.0),
         [](CgiContext *c, uint8_t *s) {
             // The value is divided by the scale but not rounded: 3 / 2 = 1.5, first as a float64,
             // then -1.5 in fixed point.
             c->vdcType = 1;
             c->vdcMapping1x[0] = 2.0;
             _Cget20_vdc(c, 1, s);
             c->vdcRealPrecisionForm = 2;
             _Cget20_vdc(c, 1, s + 8);
         },
         untouched(Bytes().f64(1.5).u16(0x8001).u16(0x8000), 4)},

        {"points through the 1.x VDC mapping",
         Bytes().point20(5, -6, 0xEEEE).point20(4, 8, 0xEEEE),
         [](CgiContext *c, uint8_t *s) {
             // 5 / 2 + 10 = 12.5 rounds to 13 and -6 / 4 - 1 = -2.5 to -3; under real VDC, 4 / 2 +
             // 10 = 12 and 8 / 4 - 1 = 1 are stored as they are. The flag 0xEEEE of each point is
             // skipped and must not reach a slot.
             double *m = c->vdcMapping1x;
             m[0] = 2;   // x scale
             m[2] = 10;  // x origin
             m[4] = 4;   // y scale
             m[5] = -1;  // y origin
             _Cget20_pts(c, 1, s);
             c->vdcType = 1;
             _Cget20_pts(c, 1, s + 16);
         },
         untouched(untouched(Bytes().i16(13), 6).i16(-3), 6).f64(12).f64(1)},

        {"device points: real VDC copied, integer VDC truncated to 16 bits",
         Bytes().point20(1.75, -2.5).point20(-3.9, 70000.0),
         [](CgiContext *c, uint8_t *s) {
             // Integer device points ignore the VDC integer precision: even at 32 only 16 bits are
             // stored, so 70000 wraps to 4464.
             c->vdcType = 1;
             _Cget20_dc(c, 1, s);
             c->vdcType = 0;
             c->vdcIntegerPrecision = 32;
             _Cget20_dc(c, 1, s + 16);
         },
         untouched(untouched(Bytes().f64(1.75).f64(-2.5).i16(-3), 6).u16(70000 - 65536), 6)},

        {"direct colours widen each byte by the colour precision",
         Bytes().u8(10).u8(20).u8(30).u8(40).u8(50).u8(60).u8(70).u8(80).u8(90),
         [](CgiContext *c, uint8_t *s) {
             // Widening keeps the number and does not rescale it: 40 stays 40 in 16 bits. A colour
             // fills three 4-byte slots, hence the steps of 12.
             _Cget20_cd(c, 1, s);
             c->colourPrecision = 16;
             _Cget20_cd(c, 1, s + 12);
             c->colourPrecision = 32;
             _Cget20_cd(c, 1, s + 24);
         },
         untouched(untouched(untouched(untouched(untouched(untouched(Bytes().u8(10), 3).u8(20), 3).u8(30), 3).u16(40), 2)
                                 .u16(50), 2)
                       .u16(60), 2)
             .u32(70).u32(80).u32(90)},

        {"items are packed one after another, with no alignment",
         Bytes().u16(7).u32(9).f64(0.5).text("ab"),
         [](CgiContext *c, uint8_t *s) {
             // The items start at reply offsets 0, 2, 6 and 14, so a reader that aligned its
             // position would pick up wrong bytes.
             _Cget20_enum(c, 1, s);
             _Cget20_i(c, 1, s + 2);
             _Cget20_real(c, 1, s + 6);
             _Cget20_data_record(c, 2, s + 14);
         },
         Bytes().u16(7).u16(9).u16(kUntouched16).f64(0.5).text("ab")},

        {"strings and colour lists read nothing",
         Bytes().u32(0x0102).u32(0x0304),
         [](CgiContext *c, uint8_t *s) {
             // Neither call may move the read position, so the integer read afterwards still gets
             // the first word, 0x0102.
             _Cget20_string(c, 1, s);
             _Cget20_clist(c, 4, s);
             _Cget20_i(c, 1, s);
         },
         untouched(Bytes().u16(0x0102), 2)},
    };
    return table;
}

// Serves tests that make their own reader calls on a context of the 2.0 encoding.
class Get20 : public ::testing::Test {
protected:
    Get20() : driver_(CGI_DRIVER_KIND2), handle_(driver_) {}
    CgiContext *c() { return handle_.context(); }
    // Sends a request; the driver answers in place with reply.
    void request(const std::vector<uint8_t> &reply) {
        // The reply is captured by copy, since the callers pass a temporary. It lands on top of
        // the request just sent, header included, and must fit the element buffer.
        driver_.onWrite = [reply](uint8_t *buffer, uint32_t) { std::memcpy(buffer, reply.data(), reply.size()); };
        _Cput20_hdr(c(), 0x6FC);
        _Cput20_end(c());
        // Has to follow _Cput20_end, which hands the request to the driver and so brings in the
        // answer.
        _Cget20_hdr(c(), 0x6FC);
    }
    // Declared before handle_, whose constructor takes it, and therefore also destroyed after it.
    RecordingDriver driver_;
    BoundHandle handle_;
};

TEST(Get20Replies, FillTheProducersSlots) {
    for (const Case &k : cases()) {
        SCOPED_TRACE(k.name);
        // A new driver and context for each row, so that precisions start from their initial
        // values.
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle h(driver);
        CgiContext *context = h.context();
        std::vector<uint8_t> reply = k.reply.data();
        driver.onWrite = [&reply](uint8_t *buffer, uint32_t) { std::memcpy(buffer, reply.data(), reply.size()); };
        _Cput20_hdr(context, 0x6FC);
        _Cput20_end(context);
        EXPECT_EQ(_Cget20_hdr(context, 0x6FC), 0);
        std::vector<uint8_t> slots(k.slots.size(), kUntouched);
        k.read(context, slots.data());
        _Cget20_end(context);
        EXPECT_TRUE(k.slots.matches(slots));
    }
}

// The readers also serve through the reader slots of a 2.0 context.
TEST_F(Get20, ReaderSlotsReadTheReply) {
    request(Bytes().i32(-5).u16(3).data());
    int32_t value = 0;
    uint16_t e = 0;
    c()->readers[CGI_R_INTEGER].get(c(), 1, &value);
    c()->readers[CGI_R_ENUM].get(c(), 1, &e);
    // At the initial precision of 16 only the low two bytes of value are written, so the sign
    // appears only after narrowing.
    EXPECT_EQ(int16_t(value), -5);
    EXPECT_EQ(e, 3);
}

// A count beyond the element buffer reads only what lies inside it; the
// slots past that are left alone, and a negative count reads nothing.
TEST_F(Get20, ReadingStopsAtTheEndOfTheElementBuffer) {
    request(Bytes().text("reply").data());
    const uint32_t capacity = c()->capacity;
    std::vector<uint8_t> data(capacity + 100, kUntouched);
    // The negative count must not move the position either, or the next read would not begin with
    // "reply".
    _Cget20_data_record(c(), -1, data.data());
    EXPECT_EQ(data[0], kUntouched);
    // Asks for 100 bytes more than the buffer holds. The reply starts at offset 0, so all of
    // capacity can be read, and the last 100 slots stay preset.
    _Cget20_data_record(c(), int32_t(data.size()), data.data());
    EXPECT_EQ(std::string(data.begin(), data.begin() + 5), "reply");
    for (size_t i = capacity; i < data.size(); ++i) ASSERT_EQ(data[i], kUntouched) << i;

    // Nothing is left to read once the position is at the end.
    std::vector<uint8_t> more(8, kUntouched);
    _Cget20_real(c(), 1, more.data());
    EXPECT_EQ(more, std::vector<uint8_t>(8, kUntouched));
}

}  // namespace
