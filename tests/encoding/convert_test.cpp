// The value converters: integer-like slots at every precision, real and VDC
// slots in every form (fixed point included, and doubles out of range),
// direct colours through the colour value extent, and colour specs.

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

// Bytes a converter must leave alone are preset to this.
constexpr uint8_t kUntouched = 0xAA;
// The same preset seen as a whole word. All four bytes are alike, so it reads the same at each
// byte offset and in either byte order.
constexpr uint32_t kUntouchedWord = 0xAAAAAAAAu;

using Slot = std::array<uint8_t, 4>;
using Slot8 = std::array<uint8_t, 8>;

// Bytes past the given ones keep the preset, so an expected slot built here also states which
// bytes a writer must not touch. At most eight bytes fit. An empty input skips the copy, because
// an empty container may hand out a null pointer, which memcpy does not accept even for a length
// of zero.
Slot8 slot8(const Bytes &bytes) {
    Slot8 s;
    s.fill(kUntouched);
    if (bytes.size() != 0) std::memcpy(s.data(), bytes.data().data(), bytes.size());
    return s;
}
// Only the first four bytes carry the float, in host order. The upper four keep the preset, so
// comparing all eight catches a writer that stores a double where a float belongs.
Slot8 f32(float v) {
    Slot8 s;
    s.fill(kUntouched);
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

// Each test gets its own context and sets precisions, forms and extents directly in its fields, so
// nothing one test sets can reach the next.
class Convert : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, which is why the tests use the
    // pointer without checking it again.
    void SetUp() override { ASSERT_NE(c = CgiGlobalAlloc(0), nullptr); }
    void TearDown() override { CgiGlobalFree(c); }
    CgiContext *c = nullptr;
};

// One byte pattern is read as a signed 16-bit value, a signed 32-bit value and an unsigned colour
// index, to pin down sign extension and width together.
TEST_F(Convert, IntegerSlotsReadByTheirPrecision) {
    struct Case {
        uint16_t precision;
        Slot slot;
        int16_t asCint;
        int32_t asClong;
        uint32_t asColourIndex;
    };
    // At 8 bits the byte 0xFE is -2 to the signed readers but 254 as a colour index, and the bytes
    // after it must not matter. At 24 bits all four bytes count: 01 00 01 00 is 65537, of which a
    // 16-bit result keeps 1. Precisions that are not supported, here 12 and 0, read as 0 whatever
    // the slot holds.
    const Case cases[] = {
        {8, {0xFE, 0x12, 0x34, 0x56}, -2, -2, 0xFE},
        {8, {0x7F, 0xFF, 0xFF, 0xFF}, 127, 127, 127},
        {16, {0xFE, 0xFF, 0x12, 0x34}, -2, -2, 65534},
        {16, {0xFF, 0x7F, 0xFF, 0xFF}, 32767, 32767, 32767},
        {24, {0x01, 0x00, 0x01, 0x00}, 1, 65537, 65537},  // CINT keeps the low 16 bits
        {32, {0x00, 0x00, 0x00, 0x80}, 0, std::numeric_limits<int32_t>::min(), 0x80000000u},
        {32, {0xFF, 0xFF, 0xFF, 0xFF}, -1, -1, 0xFFFFFFFFu},
        {12, {0x01, 0x02, 0x03, 0x04}, 0, 0, 0},
        {0, {0x01, 0x02, 0x03, 0x04}, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "precision " << k.precision << " first byte " << int(k.slot[0]));
        // One row serves every reader, so the three precisions that govern them are set alike. The
        // mixed setting after the loop tells them apart.
        c->integerPrecision = c->indexPrecision = c->colourIndexPrecision = k.precision;
        EXPECT_EQ(_Cint_to_CINT(c, k.slot.data()), k.asCint);
        EXPECT_EQ(_pCint_to_CINT(c, k.slot.data()), k.asCint);
        EXPECT_EQ(_Cint_to_CLONG(c, k.slot.data()), k.asClong);
        EXPECT_EQ(_Cix_to_CLONG(c, k.slot.data()), k.asClong);
        EXPECT_EQ(_pCix_to_CLONG(c, k.slot.data()), k.asClong);
        EXPECT_EQ(_Cci_to_CLONG(c, k.slot.data()), k.asColourIndex);
    }

    // Each reader follows its own precision.
    const Slot slot = {0xFE, 0xFF, 0xFF, 0x7F};
    c->integerPrecision = 8;
    c->indexPrecision = 16;
    c->colourIndexPrecision = 32;
    // The first byte alone is -2, the first two form 0xFFFE, which is -2 again, and the whole word
    // is 0x7FFFFFFE. An integer or index reader that took the 32-bit precision would return
    // 2147483646 instead.
    EXPECT_EQ(_Cint_to_CLONG(c, slot.data()), -2);
    EXPECT_EQ(_Cix_to_CLONG(c, slot.data()), -2);
    EXPECT_EQ(_Cci_to_CLONG(c, slot.data()), 0x7FFFFFFEu);
}

// Slots start out preset and are compared whole, so a write that is too wide fails just as a wrong
// value does.
TEST_F(Convert, IntegerSlotWritersWriteOnlyTheirWidth) {
    struct Writer {
        const char *name;
        void (*write)(CGIHANDLE, void *, int32_t);
        // A pointer to the member lets the loop change exactly one precision per writer without a
        // branch for each.
        uint16_t CgiContext::*precision;  // the precision that governs it
    };
    const Writer writers[] = {
        {"_CLONG_to_Cint", _CLONG_to_Cint, &CgiContext::integerPrecision},
        {"_CLONG_to_Cix", _CLONG_to_Cix, &CgiContext::indexPrecision},
        {"_CLONG_to_Cname", _CLONG_to_Cname, &CgiContext::indexPrecision},  // names by the index precision
        {"_CLONG_to_Cci", _CLONG_to_Cci, &CgiContext::colourIndexPrecision},
    };
    struct Case {
        uint16_t precision;
        int32_t value;
        Slot expected;
    };
    // Values too wide for the slot keep their low bits: 300 is 0x12C and leaves 0x2C, or 44, and
    // 70000 is 0x11170 and leaves 0x1170, stored low byte first. Precision 24 fills the whole
    // 32-bit word. Precision 7 is not supported and must leave the slot as it was.
    const Case cases[] = {
        {8, 300, {44, kUntouched, kUntouched, kUntouched}},
        {8, -1, {0xFF, kUntouched, kUntouched, kUntouched}},
        {16, -2, {0xFE, 0xFF, kUntouched, kUntouched}},
        {16, 70000, {0x70, 0x11, kUntouched, kUntouched}},
        {24, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {32, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {7, 5, {kUntouched, kUntouched, kUntouched, kUntouched}},
    };
    for (const Writer &w : writers) {
        for (const Case &k : cases) {
            SCOPED_TRACE(testing::Message() << w.name << " precision " << k.precision << " value " << k.value);
            // Every other precision, the name precision included, is one that
            // would write the whole word.
            c->integerPrecision = c->indexPrecision = c->colourIndexPrecision = c->namePrecision = 32;
            // This has to follow the line that sets them all to 32. A writer governed by the wrong
            // field would then store four bytes and spoil the preset ones.
            c->*w.precision = k.precision;
            Slot slot;
            slot.fill(kUntouched);
            w.write(c, slot.data(), k.value);
            EXPECT_EQ(slot, k.expected);
        }
    }
}

// The whole part comes first, then the fraction, two bytes each, so the last four bytes of the
// slot stay preset.
Slot8 fixed16(uint16_t whole, uint16_t fraction) { return slot8(Bytes().u16(whole).u16(fraction)); }
// Two 32-bit halves fill all eight bytes, leaving no preset byte to check.
Slot8 fixed32(uint32_t whole, uint32_t fraction) { return slot8(Bytes().u32(whole).u32(fraction)); }
Slot8 f64(double v) { return slot8(Bytes().f64(v)); }
Slot8 i16(int16_t v) { return slot8(Bytes().i16(v)); }
Slot8 i32(int32_t v) { return slot8(Bytes().i32(v)); }
// Serves both as the starting state of a slot and as the expected result when a writer must do
// nothing.
Slot8 untouched() { return slot8(Bytes()); }

// Expected values are compared exactly, so they must carry the rounding of the reader's own
// arithmetic and not the ideal number.
TEST_F(Convert, RealSlotsDecodeByTheirForm) {
    struct Case {
        uint16_t form;
        Slot8 slot;
        double expected;
    };
    // Fixed point is sign and magnitude: 0x8001 is a set sign bit with magnitude 1, and the sign
    // applies to whole and fraction together. The fraction is divided by its largest value, not by
    // a power of two, so 0xFFFF adds a full 1.0 and 2 becomes 3.0. Form 4 is unknown and reads as
    // 0.0 even though the slot holds 7.0.
    const Case cases[] = {
        {0, f32(1.25f), 1.25},
        {1, f64(-2.5), -2.5},
        // 16.16 is computed in single precision: -(1 + 32768 / 65535) as a float.
        {2, fixed16(0x8001, 0x8000), -1.5000076293945312},
        {2, fixed16(0x0002, 0xFFFF), 3.0},  // an all-ones fraction reads as 1.0
        {3, fixed32(0x80000002u, 0xFFFFFFFFu), -3.0},
        {3, fixed32(5, 0x80000000u), 5.0 + 2147483648.0 / 4294967295.0},
        {4, f64(7.0), 0.0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "form " << k.form << " expected " << k.expected);
        c->realPrecisionForm = k.form;
        EXPECT_EQ(_Creal_to_CDOUBLE(c, k.slot.data()), k.expected);
        // Real VDC follows the VDC real form, not the real form.
        c->realPrecisionForm = 1;
        // Type 1 selects real VDC slots. The real form stays at 1, so a reader that consulted it
        // would take a float or fixed-point slot for a double and miss the expected value.
        c->vdcType = 1;
        c->vdcRealPrecisionForm = k.form;
        EXPECT_EQ(_Cvdc_to_CDOUBLE(c, k.slot.data()), k.expected);
    }
}

TEST_F(Convert, IntegerVdcSlotsDecodeByTheirPrecision) {
    struct Case {
        uint16_t type, precision;
        Slot8 slot;
        double expected;
    };
    // Type 0 selects integer slots. Type 2 and precision 8 are not supported and give 0.0,
    // although the slot holds -5 in both rows.
    const Case cases[] = {
        {0, 16, i16(-5), -5.0},
        {0, 24, i32(-70000), -70000.0},  // 24 reads the whole 32-bit word
        {0, 32, i32(2147483647), 2147483647.0},
        {0, 8, i16(-5), 0.0},
        {2, 16, i16(-5), 0.0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " precision " << k.precision);
        c->vdcType = k.type;
        c->vdcIntegerPrecision = k.precision;
        EXPECT_EQ(_Cvdc_to_CDOUBLE(c, k.slot.data()), k.expected);
    }
}

// Besides ordinary values, this fixes what happens to doubles a form cannot hold: infinities, NaN
// and magnitudes too wide for the whole part.
TEST_F(Convert, RealSlotsEncodeByTheirForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        uint16_t form;
        double value;
        Slot8 expected;
    };
    // The writer scales the fraction by a power of two: 0.75 x 65536 is 49152. For -0.25 the whole
    // part is zero but still carries the sign bit, 0x8000, or the sign would be lost. 40000
    // exceeds 15 bits and keeps 40000 - 32768 = 7232. NaN and the infinities become the largest
    // magnitude, with the sign bit set for -inf. A double too large for a float becomes infinity.
    const Case cases[] = {
        {0, 1.25, f32(1.25f)},
        {0, 1e300, f32(std::numeric_limits<float>::infinity())},
        {1, -2.5, f64(-2.5)},
        {2, 2.75, fixed16(2, 49152)},
        // The whole part holds the sign in its top bit and the magnitude below.
        {2, -1.5, fixed16(0x8001, 0x8000)},
        {2, -0.25, fixed16(0x8000, 0x4000)},
        {2, 40000.5, fixed16(40000 & 0x7FFF, 0x8000)},  // a magnitude too wide keeps its low bits
        {2, nan, fixed16(0x7FFF, 0xFFFF)},
        {2, -inf, fixed16(0xFFFF, 0xFFFF)},
        {3, 2.75, fixed32(2, 0xC0000000u)},
        {3, -0.25, fixed32(0x80000000u, 0x40000000u)},
        {3, 1e12 + 0.5, fixed32(uint32_t(1000000000000 % 0x80000000), 0x80000000u)},
        {3, inf, fixed32(0x7FFFFFFFu, 0xFFFFFFFFu)},
        {5, 1.0, untouched()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "form " << k.form << " value " << k.value);
        Slot8 slot = untouched();
        c->realPrecisionForm = k.form;
        _CDOUBLE_to_Creal(c, slot.data(), k.value);
        EXPECT_EQ(slot, k.expected);
        c->realPrecisionForm = 1;
        c->vdcType = 1;
        c->vdcRealPrecisionForm = k.form;
        // Both VDC writers are held to the same bytes. The slot is preset again for each, since
        // the previous write would otherwise hide one that stored nothing.
        for (auto write : {_CDOUBLE_to_Cvdc, _CDOUBLE_to_Cdc}) {
            slot = untouched();
            write(c, slot.data(), k.value);
            EXPECT_EQ(slot, k.expected);
        }
    }
}

// Reader and writer use different scales for the fraction, so a round trip is close but not exact:
// 2.75 is stored as 2 and 49152, and 49152 / 65535 reads back as about 0.750011.
TEST_F(Convert, FixedPointValuesSurviveAWriteAndARead) {
    // Magnitudes stay below 32768, the most that the 15 magnitude bits of the narrower form can
    // hold. Larger ones would lose high bits and could not come back.
    const double values[] = {0.0, 0.5, 2.75, 3.14159, 1000.001, 32767.99, -1.5, -0.25, -7.9, -32767.5};
    for (uint16_t form : {2, 3}) {
        c->realPrecisionForm = form;
        // The reader divides by 65535 (2^32 - 1), the writer multiplies by
        // 65536 (2^32); 16.16 goes through single precision as well.
        const double fraction = form == 2 ? 1.0 / 65535 : 1.0 / 4294967295.0;
        // Single precision has 23 stored fraction bits, so its error grows with the value. The
        // wider form is computed in doubles and needs only a tiny allowance.
        const double relative = form == 2 ? 1.0 / (1 << 23) : 1e-15;
        for (double v : values) {
            SCOPED_TRACE(testing::Message() << "form " << form << " value " << v);
            Slot8 slot = untouched();
            _CDOUBLE_to_Creal(c, slot.data(), v);
            // Two fraction steps cover the differing scales, and the relative part covers float
            // rounding. For 32767.99 in form 2 the bound is about 0.0039, nearly all of it from
            // the relative part, while for 0.5 it is about 0.00003.
            EXPECT_NEAR(_Creal_to_CDOUBLE(c, slot.data()), v, 2 * fraction + relative * std::fabs(v));
        }
    }
}

TEST_F(Convert, IntegerVdcEncodesTruncatedAndOutOfRangeDoublesSafely) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        uint16_t type, precision;
        double value;
        Slot8 expected;
    };
    // Truncation goes toward zero, so -3.7 gives -3. Finite values beyond the range wrap instead
    // of clamping: 70000 leaves 0x1170, and -40000 + 65536 is 25536. Infinities and NaN go to a
    // limit chosen by their sign bit, which is why nan and -nan have separate rows. An unsupported
    // type or precision leaves the slot alone.
    const Case cases[] = {
        {0, 16, -3.7, i16(-3)},
        {0, 16, 3.99, i16(3)},
        {0, 16, 70000.0, i16(0x1170)},  // the low 16 bits
        {0, 16, -40000.0, i16(25536)},
        {0, 16, inf, i16(32767)},
        {0, 16, -inf, i16(-32768)},
        {0, 16, nan, i16(32767)},
        {0, 16, -nan, i16(-32768)},
        {0, 24, -3.7, i32(-3)},
        {0, 32, 3e9, i32(int32_t(0xB2D05E00u))},
        {0, 32, 1e20, i32(0x63100000)},  // 1e20 is 0x56BC75E2D63100000
        {0, 32, -nan, i32(std::numeric_limits<int32_t>::min())},
        {0, 8, 1.0, untouched()},
        {2, 16, 1.0, untouched()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " precision " << k.precision << " value " << k.value);
        c->vdcType = k.type;
        c->vdcIntegerPrecision = k.precision;
        // The two writers must agree on every row, the rows that write nothing included.
        for (auto write : {_CDOUBLE_to_Cvdc, _CDOUBLE_to_Cdc}) {
            Slot8 slot = untouched();
            write(c, slot.data(), k.value);
            EXPECT_EQ(slot, k.expected);
        }
    }
}

// One encoder writes every integer VDC slot from a double, by two rules: the
// value converters truncate toward zero and keep the low bits of the slot's
// width; the reply readers of both encodings round a driver's answer half
// away from zero to a 32-bit integer (the nearer limit beyond the 32-bit
// range, 0 for NaN) and keep the low bits of that.
TEST(VdcSlotEncoder, ConvertersTruncateAndRepliesRoundHalfAwayFromZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
    struct Case {
        uint16_t precision;
        double value;
        Slot8 converted;  // _CDOUBLE_to_Cvdc
        Slot8 replied;    // _Cget20_vdc and _Cget_vdc of the value as the driver's answer
    };
    // 32767.5 truncates to 32767, but as a reply it rounds to 32768, whose low 16 bits read as
    // -32768. The value just below a half guards against rounding by adding 0.5, since that sum
    // rounds up to 1.0 in a double. Beyond 32 bits the rules part again: 3e9 wraps to 0xB2D05E00
    // in the converter and stops at the largest integer in the reply, and NaN gives the largest
    // integer or 0.
    const Case cases[] = {
        {16, 2.5, i16(2), i16(3)},
        {16, -2.5, i16(-2), i16(-3)},
        {16, 0.5, i16(0), i16(1)},
        {16, -0.5, i16(0), i16(-1)},
        {16, 0.49999999999999994, i16(0), i16(0)},  // the largest double below a half
        {16, -3.7, i16(-3), i16(-4)},
        {16, 32767.4, i16(32767), i16(32767)},
        {16, 32767.5, i16(32767), i16(-32768)},  // 32768 keeps its low 16 bits
        {16, -32768.5, i16(-32768), i16(32767)},  // -32769 likewise
        {24, 8191.5, i32(8191), i32(8192)},
        {24, -8191.5, i32(-8191), i32(-8192)},
        {32, 0.49999999999999994, i32(0), i32(0)},
        {32, -7.5, i32(-7), i32(-8)},
        {32, 2147483646.5, i32(2147483646), i32(most)},
        {32, 2147483647.5, i32(most), i32(most)},
        {32, -2147483648.5, i32(least), i32(least)},
        {32, 3e9, i32(int32_t(0xB2D05E00u)), i32(most)},
        {32, -3e9, i32(0x4D2FA200), i32(least)},
        {32, nan, i32(most), i32(0)},
        {24, 3e9, i32(int32_t(0xB2D05E00u)), i32(most)},
    };
    twem_test::EncodingBinding binding20(true), binding1x(false);
    CgiContext *c20 = binding20.c(), *c1x = binding1x.c();
    // The driver callbacks hold a reference to this variable, so it has to outlive the loop, and a
    // new value reaches both drivers without setting them up again.
    double answer = 0.0;
    // For the 2.0 encoding the answer goes back through the buffer handed to the driver's write:
    // the callback overwrites its first eight bytes with the double.
    binding20.driver.onWrite = [&answer](uint8_t *buffer, uint32_t) { std::memcpy(buffer, &answer, sizeof answer); };
    // The 1.x encoding fetches its answer by a separate read, whose callback also returns the
    // number of bytes it supplied, here 8.
    binding1x.driver.onRead = [&answer](uint8_t *buffer, uint32_t) {
        std::memcpy(buffer, &answer, sizeof answer);
        return int32_t{sizeof answer};
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "precision " << k.precision << " value " << k.value);
        for (CgiContext *c : {c20, c1x}) c->vdcIntegerPrecision = k.precision;
        Slot8 slot = untouched();
        _CDOUBLE_to_Cvdc(c20, slot.data(), k.value);
        EXPECT_EQ(slot, k.converted) << "converter";

        // Must come before the calls below, because the callbacks copy whatever value is held at
        // the moment they run.
        answer = k.value;
        slot = untouched();
        // The 2.0 exchange first puts a request and ends it, then opens the reply under the same
        // number, takes one value and ends that too. The 1.x exchange below consists of get calls
        // only.
        _Cput20_hdr(c20, 0x6FC);
        _Cput20_end(c20);
        _Cget20_hdr(c20, 0x6FC);
        _Cget20_vdc(c20, 1, slot.data());
        _Cget20_end(c20);
        EXPECT_EQ(slot, k.replied) << "2.0 reply";

        slot = untouched();
        _Cget_hdr(c1x, 0x6FC);
        _Cget_vdc(c1x, 1, slot.data());
        _Cget_end(c1x);
        EXPECT_EQ(slot, k.replied) << "1.x reply";
    }
}

using Words = std::array<uint32_t, 3>;
using Rgb = std::array<uint8_t, 3>;

// The extent is six words: black for the three components first, then white for the same three.
void setExtent(CgiContext *c, const Words &black, const Words &white) {
    for (int i = 0; i < 3; ++i) {
        c->colourValueExtent[i] = black[i];
        c->colourValueExtent[3 + i] = white[i];
    }
}

// A component is mapped from black..white to 0..255 and truncated. The cases cover each width, the
// substitutes for unusual whites and an empty span.
TEST_F(Convert, DirectColoursScaleFromTheColourValueExtent) {
    const uint32_t top = 0xFFFFFFFFu;
    struct Case {
        uint16_t precision;
        Words black, white, components;
        Rgb expected;
    };
    // Fractions are dropped: 50 in 0..100 is 127.5 and gives 127, and 501 in 0..1000 is 127.755
    // and gives 127 too. At 24 bits a white of 0x1FFFFFF is cut to 0xFFFFFF, so 0x800000 lands at
    // 127 and not near 63. When black equals white, a component at or above it gives 255 and one
    // below gives 0. Precision 13 is not supported and writes nothing.
    const Case cases[] = {
        {8, {0, 0, 0}, {0, 0, 0}, {128, 255, 0}, {128, 255, 0}},  // a white of 0 counts as 255
        {8, {0, 0, 0}, {0, 0, 0}, {0xAB80, 0xCDFF, 0x1200}, {128, 255, 0}},  // only the first byte is read
        {8, {0, 0, 0}, {100, 100, 100}, {50, 100, 0}, {127, 255, 0}},
        {16, {0, 0, 0}, {1000, 1000, 1000}, {1000, 501, 0}, {255, 127, 0}},
        {24, {0, 0, 0}, {0x1FFFFFF, 0x1FFFFFF, 0x1FFFFFF}, {0xFFFFFF, 0x800000, 0}, {255, 127, 0}},
        {24, {0, 0, 0}, {0, 0, 0}, {255, 128, 0}, {255, 128, 0}},
        {32, {0, 0, 0}, {top, top, top}, {top, 0x80000000u, 0}, {255, 127, 0}},
        {8, {10, 20, 30}, {110, 120, 130}, {60, 20, 130}, {127, 0, 255}},
        // Black equal to white: one level, no division by zero.
        {8, {100, 100, 100}, {100, 100, 100}, {100, 99, 200}, {255, 0, 255}},
        {8, {255, 255, 255}, {0, 0, 0}, {255, 0, 128}, {255, 0, 0}},
        {32, {7, 7, 7}, {7, 7, 7}, {top, 6, 7}, {255, 0, 255}},
        {13, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {kUntouched, kUntouched, kUntouched}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "precision " << k.precision << " white " << k.white[0] << " black "
                                        << k.black[0] << " components " << k.components[0] << ", "
                                        << k.components[1] << ", " << k.components[2]);
        c->colourPrecision = k.precision;
        setExtent(c, k.black, k.white);
        // Preset so that the unsupported precision can be told from a conversion that yields
        // black.
        Rgb out;
        out.fill(kUntouched);
        _Ccd_to_Vcd(c, k.components.data(), out.data());
        EXPECT_EQ(out, k.expected);
    }
}

// A component slot word as the colour writers leave it: the value in the
// precision's width, the other bytes untouched.
constexpr uint32_t inWidth(uint16_t precision, uint32_t value) {
    // The value is merged in without a mask, so it must fit the width. For example, 1000 at 16
    // bits gives 0xAAAA03E8, the value in the low bytes as a little-endian slot word holds it.
    return precision == 8 ? (kUntouchedWord & ~0xFFu) | value
           : precision == 16 ? (kUntouchedWord & ~0xFFFFu) | value
                             : value;
}

TEST_F(Convert, EightBitColoursScaleIntoTheColourValueExtent) {
    const uint32_t top = 0xFFFFFFFFu;
    struct Case {
        uint16_t precision;
        Words black, white;
        Rgb rgb;
        Words expected;
    };
    // Each result is black + (white - black) x value / 255, truncated: 128 in 0..1000 is 501.96
    // and gives 501, and 128 in 10..110 is 10 + 50 = 60. At 32 bits the product needs 40 bits, and
    // arithmetic in 32 would give wrong words. The 24-bit row shows white cut to 0xFFFFFF here as
    // well.
    const Case cases[] = {
        {16, {0, 0, 0}, {1000, 1000, 1000}, {255, 128, 0}, {inWidth(16, 1000), inWidth(16, 501), inWidth(16, 0)}},
        {8, {0, 0, 0}, {0, 0, 0}, {77, 255, 0}, {inWidth(8, 77), inWidth(8, 255), inWidth(8, 0)}},
        {8, {10, 10, 10}, {110, 110, 110}, {255, 0, 128}, {inWidth(8, 110), inWidth(8, 10), inWidth(8, 60)}},
        // (white - black) x 255 does not fit 32 bits here.
        {32, {0, 0, 0}, {top, top, top}, {255, 128, 1}, {top, 2155905152u, 16843009u}},
        {24, {0, 0, 0}, {0x1FFFFFF, 0x1FFFFFF, 0x1FFFFFF}, {255, 128, 0}, {0xFFFFFF, 0x808080, 0}},
        {9, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {kUntouchedWord, kUntouchedWord, kUntouchedWord}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "precision " << k.precision << " white " << k.white[0]);
        c->colourPrecision = k.precision;
        setExtent(c, k.black, k.white);
        Words out;
        out.fill(kUntouchedWord);
        _Vcd_to_Ccd(c, k.rgb.data(), out.data());
        EXPECT_EQ(out, k.expected);
    }
}

// Fields 3 and 5 get distinct fixed patterns, so a swapped or dropped copy shows up. Tint and
// field 4 are set as whole words, which lets a case put junk in the bytes that a narrow precision
// must ignore.
CgiColrSpec spec(uint32_t model, uint32_t tint, uint32_t field4, std::array<uint32_t, 4> components) {
    CgiColrSpec s;
    s.model = model;
    s.tint.u32 = tint;
    s.field3 = 0x11223344u;
    s.field4.u32 = field4;
    s.field5 = 0x55667788u;
    for (int i = 0; i < 4; ++i) s.component[i].u32 = components[i];
    return s;
}

// Raw bytes are compared instead of fields, so that the cases can state the exact layout and leave
// chosen bytes open.
std::vector<uint8_t> bytesOf(const CgiColrSpec8 &record) {
    const auto *p = reinterpret_cast<const uint8_t *>(&record);
    return std::vector<uint8_t>(p, p + sizeof record);
}

TEST_F(Convert, ColourSpecsToEightBitForm) {
    struct Case {
        const char *name;
        uint16_t colourPrecision, integerPrecision;
        CgiColrSpec in;
        Bytes expected;
    };
    // Tint and field 4 are sign-extended from the integer precision: 0xAAAAFFFB at 16 bits is -5
    // and 0xAAAAAAFF at 8 bits is -1. Only RGB goes through the extent. For CMYK and grey the low
    // byte is taken whatever the colour precision, so 0x0100 becomes 0. Component bytes that a
    // model does not use are matched by any value.
    const Case cases[] = {
        // Red, green and blue are scaled (here from 0..1000); tint and field 4
        // read by the integer precision.
        {"RGB", 16, 16, spec(CGI_COLR_RGB, 0xAAAA0064u, 0xAAAAFFFBu, {1000, 501, 0, 0xAAAAAAAAu}),
         Bytes().u32(1).i32(100).u32(0x11223344u).i32(-5).u32(0x55667788u).u8(255).u8(127).u8(0).any(1)},
        // CMYK and grey take the low byte of each component, unscaled.
        {"CMYK", 16, 32, spec(CGI_COLR_CMYK, 100, 0x00012345, {0xAA1234, 0x00FF, 0x0100, 0xABCD}),
         Bytes().u32(2).i32(100).u32(0x11223344u).i32(0x12345).u32(0x55667788u).u8(0x34).u8(0xFF).u8(0).u8(0xCD)},
        {"grey", 8, 8, spec(CGI_COLR_GREY, 0xAAAAAAFFu, 0x05, {0x1280, 0xAAAAAAAAu, 0xAAAAAAAAu, 0xAAAAAAAAu}),
         Bytes().u32(16).i32(-1).u32(0x11223344u).i32(5).u32(0x55667788u).u8(0x80).any(3)},
        {"CMYK 24", 24, 16, spec(CGI_COLR_CMYK, 100, 0, {0xAB1234, 0xFF00FF, 0x0100, 0xFFFFFFFF}),
         Bytes().u32(2).i32(100).u32(0x11223344u).i32(0).u32(0x55667788u).u8(0x34).u8(0xFF).u8(0).u8(0xFF)},
        {"grey 32", 32, 16, spec(CGI_COLR_GREY, 100, 0, {0x12345680, 0, 0, 0}),
         Bytes().u32(16).i32(100).u32(0x11223344u).i32(0).u32(0x55667788u).u8(0x80).any(3)},
    };
    // Set once for all rows, since only the RGB row depends on it. The unscaled models prove by
    // their results that they ignore it.
    setExtent(c, {0, 0, 0}, {1000, 1000, 1000});
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->colourPrecision = k.colourPrecision;
        c->integerPrecision = k.integerPrecision;
        CgiColrSpec8 out;
        std::memset(&out, kUntouched, sizeof out);
        _Ccdd_to_Vcdd(c, &k.in, &out);
        EXPECT_TRUE(k.expected.matches(bytesOf(out)));
    }
}

// The opposite direction: tint, field 4 and the components are narrowed to their slot widths,
// while the model and fields 3 and 5 are carried as whole words.
TEST_F(Convert, ColourSpecsFromEightBitForm) {
    struct Case {
        const char *name;
        uint16_t colourPrecision, integerPrecision;
        CgiColrSpec8 in;
        uint32_t tint, field4;
        std::array<uint32_t, 4> components;
    };
    const uint32_t u = kUntouchedWord;
    // RGB is scaled, so 128 in 0..1000 becomes 501, while CMYK and grey store the byte as it is.
    // Components outside the model must stay untouched: the fourth for RGB, the last three for
    // grey, even where the input holds other values. A field 4 of -5 at 16 bits leaves 0xFFFB in
    // the low half.
    const Case cases[] = {
        {"RGB", 16, 16, {CGI_COLR_RGB, 100, 7, -5, 9, {255, 128, 0, 1}}, inWidth(16, 100), inWidth(16, 0xFFFB),
         {inWidth(16, 1000), inWidth(16, 501), inWidth(16, 0), u}},
        {"CMYK", 16, 32, {CGI_COLR_CMYK, 50, 7, 0x12345, 9, {0x34, 0xFF, 0, 0xCD}}, 50, 0x12345,
         {inWidth(16, 0x34), inWidth(16, 0xFF), inWidth(16, 0), inWidth(16, 0xCD)}},
        {"grey", 8, 8, {CGI_COLR_GREY, -1, 7, 5, 9, {0x80, 1, 2, 3}}, inWidth(8, 0xFF), inWidth(8, 5),
         {inWidth(8, 0x80), u, u, u}},
    };
    setExtent(c, {0, 0, 0}, {1000, 1000, 1000});
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->colourPrecision = k.colourPrecision;
        c->integerPrecision = k.integerPrecision;
        CgiColrSpec out;
        std::memset(&out, kUntouched, sizeof out);
        // The output comes before the input here, the reverse of the order in the opposite
        // conversion.
        _Vcdd_to_Ccdd(c, &out, &k.in);
        EXPECT_EQ(out.model, k.in.model);
        EXPECT_EQ(out.field3, 7u);
        EXPECT_EQ(out.field5, 9u);
        EXPECT_EQ(out.tint.u32, k.tint);
        EXPECT_EQ(out.field4.u32, k.field4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out.component[i].u32, k.components[i]) << "component " << i;
    }
}

// The plain forms of two conversions, against which the library's are
// checked over random inputs: the low bits of a double truncated toward
// zero through an exact fmod, and a direct colour component scaled through
// the colour value extent in doubles.
uint32_t referenceLowBits(double value, unsigned bits) {
    const double modulus = std::ldexp(1.0, int(bits));
    // The shift is done in 64 bits because shifting a 32-bit one by 32 is undefined. For 32 bits
    // this gives 0x80000000, for 8 bits 0x80.
    const auto mostNegative = static_cast<uint32_t>((uint64_t{1} << bits) >> 1);
    // Infinities and NaN have no residue, so the sign bit alone picks the limit: for 16 bits
    // 0x8000 when it is set and 0x7FFF when not.
    if (!std::isfinite(value)) return std::signbit(value) ? mostNegative : mostNegative - 1;
    double residue = std::fmod(std::trunc(value), modulus);
    // fmod keeps the sign of its first argument, and casting a negative double to an unsigned type
    // is undefined. For -3.7 at 16 bits the residue -3 becomes 65533, or 0xFFFD, the two's
    // complement pattern of -3.
    if (residue < 0.0) residue += modulus;
    return static_cast<uint32_t>(residue);
}

// A slot word as a colour precision reads it: its low byte, its low two
// bytes or the whole word.
uint32_t atPrecision(uint16_t precision, uint32_t word) {
    switch (precision) {
    case 8: return word & 0xFF;
    case 16: return word & 0xFFFF;
    // Precision 24 ends up here too: it reads all 32 bits, which is how a white above 0xFFFFFF can
    // arise.
    default: return word;
    }
}

// Black and white of one component: a white of 0 counts as 255, and at 24
// bits white is at most 0xFFFFFF.
std::pair<uint32_t, uint32_t> extentOf(uint16_t precision, const uint32_t *extent, int i) {
    uint32_t black = atPrecision(precision, extent[i]);
    uint32_t white = atPrecision(precision, extent[3 + i]);
    // The test comes after the width is applied, so at 8 bits a white word of 0x100 reads as 0 and
    // counts as 255 too.
    if (white == 0) white = 255;
    if (precision == 24 && white > 0xFFFFFFu) white = 0xFFFFFFu;
    return {black, white};
}

uint8_t referenceComponent(uint32_t c, uint32_t black, uint32_t white) {
    // Unsigned subtraction, so a white below black wraps to a large span instead of going
    // negative: black 10 and white 5 give 0xFFFFFFFB.
    uint32_t span = white - black;
    // Must come before the division. An empty span has just two outcomes, split at black.
    if (span == 0) return c >= black ? 255 : 0;
    // Both operands become doubles before the subtraction, so a component below black gives a
    // negative number and does not wrap.
    double out = (static_cast<double>(c) - static_cast<double>(black)) * 255.0 / static_cast<double>(span);
    // Results outside 0..255 are not clamped but keep their low eight bits: with black 100 and
    // white 200, a component of 50 gives -127.5, truncated to -127, which is stored as 129.
    return static_cast<uint8_t>(referenceLowBits(out, 8));
}

// Doubles of every magnitude, the edges of the 16-, 32- and 64-bit ranges,
// halves, NaN and the infinities.
std::vector<double> doublesToTruncate(std::mt19937_64 &random) {
    // Edges sit on both sides of each limit. 9223372036854774784 is the largest double below 2^63,
    // where a conversion through a signed 64-bit integer still works, and from 2^63 upward it no
    // longer does.
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 0.999999, -0.999999, 1.0, -1.0, 32767.5, -32768.5,
                                  65535.9, 65536.0, -65536.1, 2147483647.9, -2147483648.9, 4294967295.5,
                                  4294967296.0, -4294967297.0, 9223372036854775808.0, -9223372036854775808.0,
                                  9223372036854774784.0, -9223372036854774784.0, 18446744073709551616.0,
                                  1e300, -1e300, DBL_MAX, -DBL_MAX, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-4, 70);
    // Scaling by a random power of two spreads the values over magnitudes from small fractions up
    // to 2^70, past the 64-bit range. A plain uniform range would yield almost only large numbers.
    for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(unit(random), exponent(random)));
    for (int i = 0; i < 2000; ++i) {
        uint64_t bits = random();
        double value;
        // Random bit patterns reach what the scaled values cannot: extreme exponents and NaNs with
        // various payloads. Copying the bytes avoids reading an integer through a pointer to
        // double.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    return values;
}

TEST_F(Convert, IntegerVdcTruncationMatchesThePlainResidueOverRandomDoubles) {
    // A fixed seed makes the engine repeat the same sequence on each run, so a mismatch can be
    // reproduced.
    std::mt19937_64 random(27122026);
    c->vdcType = 0;
    for (uint16_t precision : {uint16_t(16), uint16_t(32)}) {
        c->vdcIntegerPrecision = precision;
        const unsigned bits = precision == 16 ? 16 : 32;
        // The generator is passed by reference and moves on, so the second precision is tried with
        // new random doubles next to the same fixed edges.
        for (double value : doublesToTruncate(random)) {
            Slot8 slot;
            slot.fill(0);
            _CDOUBLE_to_Cvdc(c, slot.data(), value);
            uint32_t written = 0;
            // Only the slot's own width is copied into a zeroed word, so the upper half is 0 at 16
            // bits and compares directly with the reference.
            std::memcpy(&written, slot.data(), bits / 8);
            ASSERT_EQ(written, referenceLowBits(value, bits)) << precision << " bits, value " << value;
        }
    }
}

TEST_F(Convert, DirectColoursMatchTheScaledDoublesOverRandomExtents) {
    std::mt19937 random(2612);
    for (uint16_t precision : {uint16_t(8), uint16_t(16), uint16_t(24), uint16_t(32)}) {
        c->colourPrecision = precision;
        // For 24 bits the range is the full word, on purpose: whites above 0xFFFFFF occur and
        // exercise the cut.
        const uint64_t top = precision == 8 ? 0xFF : precision == 16 ? 0xFFFF : 0xFFFFFFFFull;
        auto any = [&] {
            // Small values, the top of the width and anything between.
            switch (random() % 4) {
            case 0: return uint32_t(random() % 16);
            case 1: return uint32_t(top - random() % 16);
            // The modulus is computed in 64 bits because at the widest setting top + 1 is 2^32,
            // which would wrap to 0 in 32 bits and divide by zero.
            default: return uint32_t(uint64_t(random()) % (top + 1));
            }
        };
        for (int round = 0; round < 3000; ++round) {
            uint32_t extent[6];
            for (uint32_t &e : extent) e = any();
            // Random words would hardly ever coincide at the larger widths, so the special cases
            // are forced at fixed rounds: component 0 gets the empty span here, and component 1
            // gets the substitute white below.
            if (round % 10 == 0) extent[3] = extent[0];  // black equal to white
            if (round % 10 == 1) extent[4] = 0;          // a white of 0
            std::memcpy(c->colourValueExtent, extent, sizeof extent);
            uint32_t components[3];
            // Every seventh round sets all three components to the first black, so the lower edge,
            // where the result turns from 0 to wrapped values, is hit exactly.
            for (uint32_t &k : components) k = round % 7 == 0 ? extent[0] : any();
            uint8_t rgb[3] = {1, 2, 3};
            _Ccd_to_Vcd(c, components, rgb);
            for (int i = 0; i < 3; ++i) {
                // Black and white are derived anew from the raw words, as the converter has to do,
                // so the width, the substitute for 0 and the 24-bit cut are checked along with the
                // scaling.
                auto [black, white] = extentOf(precision, extent, i);
                uint32_t component = atPrecision(precision, components[i]);
                ASSERT_EQ(rgb[i], referenceComponent(component, black, white))
                    << "precision " << precision << ", component " << i << ": " << component << " in " << black
                    << ".." << white;
            }
        }
    }
}

// A span of 255 from black to white (the default extent among them) needs
// no division; components anywhere in the width, below black and above
// white too, still scale as the doubles do.
TEST_F(Convert, DirectColoursOverASpanOf255MatchTheScaledDoubles) {
    std::mt19937 random(2712);
    for (uint16_t precision : {uint16_t(8), uint16_t(16), uint16_t(24), uint16_t(32)}) {
        c->colourPrecision = precision;
        // Unlike the test above, 24 bits stops at 0xFFFFFF here. A larger white would be cut, and
        // the span would no longer be 255.
        const uint64_t top = precision == 8    ? 0xFF
                             : precision == 16 ? 0xFFFF
                             : precision == 24 ? 0xFFFFFF
                                               : 0xFFFFFFFFull;
        for (int round = 0; round < 2000; ++round) {
            uint32_t extent[6];
            for (int i = 0; i < 3; ++i) {
                // The default extent (a white of 0 counts as 255), or a
                // black with room for 255 above it.
                extent[i] = round % 5 == 0 ? 0 : uint32_t(uint64_t(random()) % (top - 255 + 1));
                // Black is at most top - 255, so this sum stays within the width. At 8 bits that
                // leaves only black 0 and white 255. A stored white of 0 beside black 0 reaches
                // the same span through the substitute.
                extent[3 + i] = round % 5 == 0 ? 0 : extent[i] + 255;
            }
            std::memcpy(c->colourValueExtent, extent, sizeof extent);
            uint32_t components[3];
            for (uint32_t &k : components) k = uint32_t(uint64_t(random()) % (top + 1));
            // At the wide precisions a random component almost never falls between black and
            // white, so every third round places one there, with both ends possible.
            if (round % 3 == 0) components[0] = extent[0] + uint32_t(random() % 256);
            uint8_t rgb[3] = {1, 2, 3};
            _Ccd_to_Vcd(c, components, rgb);
            for (int i = 0; i < 3; ++i) {
                auto [black, white] = extentOf(precision, extent, i);
                // Guards the setup itself: if the extents above ever gave another span, the
                // comparison would no longer test the intended case.
                ASSERT_EQ(white - black, 255u);
                uint32_t component = atPrecision(precision, components[i]);
                // With this span the factor cancels, and the result is the low byte of component
                // minus black. A black of 1000 and a component of 990 give -10, stored as 246.
                ASSERT_EQ(rgb[i], referenceComponent(component, black, white))
                    << "precision " << precision << ", component " << i << ": " << component << " in " << black
                    << ".." << white;
            }
        }
    }
}

}  // namespace
