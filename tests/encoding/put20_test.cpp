// Bytes of the 2.0 encoding: header, end, enumerated, string and point
// operands, checked against records worked out by hand; and the pad bytes,
// which the writers of both encodings share.

#include <gtest/gtest.h>

#include <string>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::RecordingDriver;

class Put20 : public ::testing::Test {
protected:
    Put20() : driver_(CGI_DRIVER_KIND2), handle_(driver_) { driver_.openInstance = 0; }
    CgiContext *c() { return handle_.context(); }
    std::vector<uint8_t> lastWrite() {
        auto writes = driver_.writes();
        return writes.empty() ? std::vector<uint8_t>{} : writes.back().bytes;
    }
    size_t writeCount() { return driver_.writes().size(); }
    RecordingDriver driver_;
    BoundHandle handle_;
};

TEST_F(Put20, HeaderWritesCodeLengthAndInstance) {
    c()->driverInstance = 0x01020304;
    struct Case {
        int16_t code;
        uint32_t length;
    };
    for (Case k : {Case{0x401, 0}, Case{-5, 0}, Case{0x601, 8}}) {
        SCOPED_TRACE(k.code);
        _Cput20_hdr(c(), k.code);
        EXPECT_EQ(c()->errorCode, uint16_t(k.code)) << "recorded while no error is pending";
        EXPECT_EQ(_Cput20_end(c()), 0);
        EXPECT_TRUE(Bytes().header20(k.code, k.length, 0x01020304).any(k.length).matches(lastWrite()));
    }
    // The escape's reserved bytes count in the length; the write position is past them.
    _Cput20_hdr(c(), 0x601);
    int16_t e = 9;
    _Cput20_enum(c(), 1, &e);
    _Cput20_end(c());
    EXPECT_TRUE(Bytes().header20(0x601, 10, 0x01020304).any(8).i16(9).matches(lastWrite()));
}

TEST_F(Put20, EndWriterPassesTheDriversResultIntoThePendingError) {
    struct Case {
        int32_t driverResult;
        int16_t pending;
    };
    for (Case k : {Case{0, 0}, Case{7, 7}, Case{0x10005, 5}}) {
        SCOPED_TRACE(k.driverResult);
        c()->pendingError = 0;
        driver_.writeResult = k.driverResult;
        C_CloseDevice(handle_.get());
        EXPECT_EQ(c()->pendingError, k.pending);
    }
    driver_.writeResult = 9;
    C_CloseDevice(handle_.get());
    EXPECT_EQ(c()->pendingError, 5) << "a pending error stays";
}

TEST_F(Put20, ElementWithCodeZeroIsNotSent) {
    _Cput20_hdr(c(), 0);
    _Cput20_end(c());
    EXPECT_EQ(writeCount(), 0u);
    EXPECT_EQ(c()->pendingError, -1);
}

TEST_F(Put20, LifecycleElements) {
    C_OpenDevice(handle_.get(), "sample");
    EXPECT_TRUE(Bytes().header20(0x001, 10, 0).u32(6).text("sample").matches(lastWrite()));
    EXPECT_EQ(C_Setup(handle_.get(), -3, "abc"), nullptr);
    EXPECT_TRUE(Bytes().header20(0x0FF, 11, 0).i16(-3).any(2).u32(3).text("abc").matches(lastWrite()));
    EXPECT_EQ(C_CloseDevice(handle_.get()), handle_.get());
    EXPECT_TRUE(Bytes().header20(0x002, 0, 0).matches(lastWrite()));
    EXPECT_EQ(C_OpenDevice(handle_.get(), nullptr), handle_.get());
    EXPECT_TRUE(Bytes().header20(0x001, 4, 0).u32(0).matches(lastWrite())) << "no name is an empty string";
}

TEST_F(Put20, StringsAreAlignedOnceAndFollowEachOtherUnpadded) {
    const char *strings[] = {"abc", "de", ""};
    _Cput20_hdr(c(), 0x123);
    int16_t e = 1;
    _Cput20_enum(c(), 1, &e);
    _Cput20_string(c(), 3, strings);
    _Cput20_enum(c(), 1, &e);  // realigned to 2 after the odd-length strings
    _Cput20_end(c());
    EXPECT_TRUE(Bytes()
                    .header20(0x123, 24, 0)
                    .i16(1)
                    .any(2)
                    .u32(3)
                    .text("abc")
                    .u32(2)
                    .text("de")
                    .u32(0)
                    .any(1)
                    .i16(1)
                    .matches(lastWrite()));
}

TEST_F(Put20, TwoByteCodingsCountSixteenBitUnits) {
    const char wide[] = {'a', 0, 'b', 0, 0, 0};
    const char *strings[] = {wide};
    for (uint16_t coding : {2, 3, 5}) {
        SCOPED_TRACE(coding);
        c()->characterCoding = coding;
        _Cput20_hdr(c(), 0x123);
        _Cput20_string(c(), 1, strings);
        _Cput20_end(c());
        EXPECT_TRUE(Bytes().header20(0x123, 8, 0).u32(4).u8('a').u8(0).u8('b').u8(0).matches(lastWrite()));
    }
}

TEST_F(Put20, OverlongStringsAreCutAtTheLengthWordsLimit) {
    struct Case {
        uint16_t coding;
        uint32_t bytes;
    };
    std::string text(40000, 'x');
    text.push_back(0);  // a second zero byte ends the two-byte string too
    for (Case k : {Case{4, 32767}, Case{2, 32766}}) {
        SCOPED_TRACE(k.coding);
        c()->characterCoding = k.coding;
        const char *strings[] = {text.c_str()};
        _Cput20_hdr(c(), 0x123);
        _Cput20_string(c(), 1, strings);
        _Cput20_end(c());
        auto bytes = lastWrite();
        ASSERT_EQ(bytes.size(), 20u + k.bytes);
        uint32_t length;
        std::memcpy(&length, &bytes[16], 4);
        EXPECT_EQ(length, k.bytes);
        EXPECT_EQ(bytes.back(), 'x');
    }
}

TEST_F(Put20, PolylineOfIntegerPoints) {
    auto slots = twem_test::intPointSlots({{0, 0}, {100, -1}, {-32768, 32767}});
    EXPECT_EQ(CLine(handle_.get(), 3, slots.data()), handle_.get());
    EXPECT_TRUE(Bytes()
                    .header20(0x401, 72, 0)
                    .point20(0, 0)
                    .point20(100, -1)
                    .point20(-32768, 32767)
                    .matches(lastWrite()));
    CLine(handle_.get(), 0, nullptr);
    EXPECT_TRUE(Bytes().header20(0x401, 0, 0).matches(lastWrite()));
}

TEST_F(Put20, NegativeCountsDropTheElement) {
    auto slots = twem_test::intPointSlots({{1, 2}});
    CLine(handle_.get(), -1, slots.data());
    EXPECT_EQ(writeCount(), 0u);
    EXPECT_EQ(c()->pendingError, CGI_ERR_BAD_OPERAND);
    EXPECT_EQ(c()->errorCode, 0x401);
}

// One point's x slot in each VDC form the point writer decodes.
struct VdcCase {
    const char *name;
    uint16_t vdcType, integerPrecision, realForm;
    std::vector<uint8_t> slot;  // 8 bytes
    bool written;
    double value;
};

std::vector<uint8_t> slotOf(const void *p, size_t n) {
    std::vector<uint8_t> s(8, 0);
    std::memcpy(s.data(), p, n);
    return s;
}

TEST_F(Put20, PointCoordinatesFollowTheVdcTypeAndPrecision) {
    const int16_t i16 = -7;
    const int32_t i32 = -70000;
    const float f32 = 2.5f;
    const double f64 = -0.125;
    const uint16_t fixed16[2] = {0x8001, 32768};
    const uint32_t fixed32[2] = {0x00000002, 0x80000000u};
    const VdcCase cases[] = {
        {"integer 16", 0, 16, 1, slotOf(&i16, 2), true, -7},
        {"integer 24", 0, 24, 1, slotOf(&i32, 4), true, -70000},
        {"integer 32", 0, 32, 1, slotOf(&i32, 4), true, -70000},
        {"integer 8 has no decoding", 0, 8, 1, slotOf(&i16, 2), false, 0},
        {"real float32", 1, 16, 0, slotOf(&f32, 4), true, 2.5},
        {"real float64", 1, 16, 1, slotOf(&f64, 8), true, -0.125},
        {"real fixed 16.16", 1, 16, 2, slotOf(fixed16, 4), true, double(-(1.0f + 32768.0f / 65535.0f))},
        {"real fixed 32.32", 1, 16, 3, slotOf(fixed32, 8), true, 2.0 + 2147483648.0 / 4294967295.0},
        {"real form 4 has no decoding", 1, 16, 4, slotOf(&f64, 8), false, 0},
    };
    for (const VdcCase &k : cases) {
        SCOPED_TRACE(k.name);
        c()->vdcType = k.vdcType;
        c()->vdcIntegerPrecision = k.integerPrecision;
        c()->vdcRealPrecisionForm = k.realForm;
        std::vector<uint8_t> slots = k.slot;
        slots.insert(slots.end(), k.slot.begin(), k.slot.end());  // y = x
        CLine(handle_.get(), 1, slots.data());
        Bytes expected;
        expected.header20(0x401, 24, 0);
        if (k.written) {
            expected.f64(k.value).f64(k.value);
        } else {
            expected.any(16);
        }
        expected.u16(1).any(6);
        EXPECT_TRUE(expected.matches(lastWrite()));
    }
    // A VDC type other than integer and real writes neither coordinates nor flags.
    c()->vdcType = 2;
    auto slots = twem_test::intPointSlots({{1, 2}, {3, 4}});
    CLine(handle_.get(), 2, slots.data());
    EXPECT_TRUE(Bytes().header20(0x401, 48, 0).any(48).matches(lastWrite()));
}

TEST_F(Put20, FixedPointSignBitNegates) {
    // whole part 1 with the sign bit set, fraction 32768: about -1.5000076
    const uint16_t fixed16[2] = {0x8001, 32768};
    c()->vdcType = 1;
    c()->vdcRealPrecisionForm = 2;
    std::vector<uint8_t> slots(16, 0);
    std::memcpy(slots.data(), fixed16, 4);
    std::memcpy(slots.data() + 8, fixed16, 4);
    CLine(handle_.get(), 1, slots.data());
    double x;
    std::memcpy(&x, &lastWrite()[16], 8);
    EXPECT_NEAR(x, -1.5000076, 1e-6);
}

// Pad bytes go out as zeros, however much of an earlier element the buffer
// still holds: alignment pads, the 6 bytes after each point's flag, the
// escape's reserved bytes.  The set-up fills the buffer with a long
// description first.
TEST(PadBytes, AreZerosWhateverTheBufferHeldInBothEncodings) {
    const auto leftovers = [](CGIHANDLE h) { C_MFDesc(h, std::string(300, 'x').c_str()); };
    const auto header1x = [](int32_t code, uint32_t length) { return twem_test::header(code, length); };
    const auto header20 = [](int32_t code, uint32_t length) { return twem_test::element(code, length); };
    const twem_test::SideBySide cases[] = {
        {"polygon set: 6 bytes after each flag", leftovers,
         [](CGIHANDLE h) { CPolygonSet(h, 2, twem_test::flaggedPointSlots({{1, 2, 3}, {5, 6, 0}}).data()); },
         header20(0x408, 48).f64(1).f64(2).u16(3).zeros(6).f64(5).f64(6).u16(0).zeros(6),
         header1x(0x408, 48).f64(1).f64(2).u16(3).zeros(6).f64(5).f64(6).u16(0).zeros(6)},
        {"polyline: 6 bytes after each flag in 2.0, no pad in 1.x", leftovers,
         [](CGIHANDLE h) { CLine(h, 2, twem_test::intPointSlots({{1, 2}, {3, 4}}).data()); },
         header20(0x401, 48).f64(1).f64(2).u16(1).zeros(6).f64(3).f64(4).u16(1).zeros(6),
         header1x(0x401, 32).f64(1).f64(2).f64(3).f64(4)},
        {"device points: 6 bytes after each flag in 2.0", leftovers,
         [](CGIHANDLE h) {
             h->writers[CGI_W_HEADER].header(h, 0x123);
             h->writers[CGI_W_DC_POINT].put(h, 1, twem_test::vdc16({7, 8}).data());
             h->writers[CGI_W_END].end(h);
         },
         header20(0x123, 24).f64(7).f64(8).u16(1).zeros(6), header1x(0x123, 16).f64(7).f64(8)},
        {"text: the string aligned after the enumerated value", leftovers,
         [](CGIHANDLE h) { CText(h, twem_test::vdc16({1, 2}).data(), 1, "ab"); },
         header20(0x404, 34).f64(1).f64(2).u16(1).zeros(6).i16(1).zeros(2).u32(2).text("ab"),
         header1x(0x404, 26).f64(1).f64(2).i16(1).zeros(2).u32(2).text("ab")},
        {"integer after a byte, then a structure end with nothing after it", leftovers,
         [](CGIHANDLE h) {
             const uint8_t one = 1;
             h->writers[CGI_W_HEADER].header(h, 0x123);
             h->writers[CGI_W_BYTES].put(h, 1, &one);
             h->writers[CGI_W_INTEGER].put(h, 1, twem_test::slots16({-2}).data());
             h->writers[CGI_W_BYTES].put(h, 1, &one);
             h->writers[CGI_W_STRUCT_END].align(h, 8);
             h->writers[CGI_W_END].end(h);
         },
         header20(0x123, 16).u8(1).zeros(3).i32(-2).u8(1).zeros(7),
         header1x(0x123, 16).u8(1).zeros(3).i32(-2).u8(1).zeros(7)},
        {"escape: its 8 reserved bytes", leftovers,
         [](CGIHANDLE h) { CEsc(h, twem_test::slots16({-5}).data(), 2, "\x01\x02"); },
         header20(0x601, 18).zeros(8).i32(-5).u32(2).u8(1).u8(2),
         header1x(0x601, 18).zeros(8).i32(-5).u32(2).u8(1).u8(2)},
    };
    for (const twem_test::SideBySide &k : cases) twem_test::checkSideBySide(k);

    // 3D points, which only the 2.0 encoding writes: 6 bytes after the flag.
    twem_test::EncodingBinding b(true);
    leftovers(b.h());
    const size_t from = b.driver.writes().size();
    C_SetVDCExtent3D(b.h(), twem_test::vdc16({1, 2, 3, 4, 5, 6}).data());
    EXPECT_TRUE(header20(0x2F5, 64)
                    .f64(1).f64(2).f64(3).u16(1).zeros(6)
                    .f64(4).f64(5).f64(6).u16(1).zeros(6)
                    .matches(twem_test::writtenSince(b.driver, from)));
}

}  // namespace
