// Bytes of the 2.0 encoding: header, end, enumerated, string and point
// operands, checked against records worked out by hand.

#include <gtest/gtest.h>

#include <string>

#include "encoding/context.h"
#include "support/bytes.h"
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

}  // namespace
