// Bytes of the 2.0 encoding: header, end, enumerated, string and point
// operands through the interface, and every operand kind through the
// exported writers on a handle bound to a 2.0 driver, checked against
// records worked out by hand; the reservations, refused counts, failed
// growth, the colour model conversion and the VDC slot reader; and the pad
// bytes, which the writers of both encodings share.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::RecordingDriver;

// Each test gets its own driver and a handle bound to it, so state set on the context in one test
// does not reach another. driver_ is declared before handle_ because handle_ is constructed from
// it; members are destroyed in reverse order, so the handle goes away while its driver still
// exists.
class Put20 : public ::testing::Test {
protected:
    // openInstance is set in the body, after handle_ has been constructed. The headers expected
    // from this fixture carry instance 0, except where a test sets driverInstance itself.
    Put20() : driver_(CGI_DRIVER_KIND2), handle_(driver_) { driver_.openInstance = 0; }
    CgiContext *c() { return handle_.context(); }
    // Gives a copy of the latest write's bytes. With no write recorded it gives an empty vector,
    // so a comparison with a header fails cleanly instead of calling back() on an empty list.
    std::vector<uint8_t> lastWrite() {
        auto writes = driver_.writes();
        return writes.empty() ? std::vector<uint8_t>{} : writes.back().bytes;
    }
    size_t writeCount() { return driver_.writes().size(); }
    RecordingDriver driver_;
    BoundHandle handle_;
};

TEST_F(Put20, HeaderWritesCodeLengthAndInstance) {
    // Four different bytes, so that a wrong byte order or a cut instance word shows.
    c()->driverInstance = 0x01020304;
    struct Case {
        int16_t code;
        uint32_t length;
    };
    // Code -5 is kept as uint16_t(-5) = 65531 in errorCode but goes out as a signed code in the
    // header. Code 0x601 already has length 8 with no operand written, since its reserved bytes
    // are counted from the start.
    for (Case k : {Case{0x401, 0}, Case{-5, 0}, Case{0x601, 8}}) {
        SCOPED_TRACE(k.code);
        _Cput20_hdr(c(), k.code);
        EXPECT_EQ(c()->errorCode, uint16_t(k.code)) << "recorded while no error is pending";
        EXPECT_EQ(_Cput20_end(c()), 0);
        // any() takes whatever the reserved bytes hold: here their number matters. That they are
        // zero is checked in the PadBytes test.
        EXPECT_TRUE(Bytes().header20(k.code, k.length, 0x01020304).any(k.length).matches(lastWrite()));
    }
    // The escape's reserved bytes count in the length; the write position is past them.
    _Cput20_hdr(c(), 0x601);
    // One enumerated value takes two bytes, so the length becomes 8 + 2 = 10 and the value stands
    // after the reserved bytes, not over them.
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
    // The pending error is 16 bits wide and takes the low half of the driver's 32-bit result:
    // 0x10005 leaves 5.
    for (Case k : {Case{0, 0}, Case{7, 7}, Case{0x10005, 5}}) {
        SCOPED_TRACE(k.driverResult);
        // Cleared for each case, because an error left from the case before would stay and hide
        // the new result.
        c()->pendingError = 0;
        driver_.writeResult = k.driverResult;
        C_CloseDevice(handle_.get());
        EXPECT_EQ(c()->pendingError, k.pending);
    }
    // The last case of the loop left 5 pending and nothing clears it here, so the driver's 9 must
    // not replace it.
    driver_.writeResult = 9;
    C_CloseDevice(handle_.get());
    EXPECT_EQ(c()->pendingError, 5) << "a pending error stays";
}

// The element is dropped at its end, and the pending error becomes -1 rather than staying 0. The
// fixture's driver is new, so a write count of 0 covers this element alone.
TEST_F(Put20, ElementWithCodeZeroIsNotSent) {
    _Cput20_hdr(c(), 0);
    _Cput20_end(c());
    EXPECT_EQ(writeCount(), 0u);
    EXPECT_EQ(c()->pendingError, -1);
}

// A string is a 4-byte length word and its characters, without a terminator: "sample" gives 4 + 6
// = 10. In the set-up element the 2-byte value is followed by 2 pad bytes to align the length
// word: 2 + 2 + 4 + 3 = 11. C_Setup returns null here where open and close return the handle.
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

// Traced by operand offset: the value ends at 2, the pad at 4, "abc" at 11, "de" at 17 and the
// empty string's length word at 21. One pad byte and the last value then give 24. The second and
// third length words stand at the odd offsets 11 and 17.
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
    // The zero high byte of 'a' must not end the string; the zero 16-bit unit at the end does. The
    // length word is still in bytes: two units give 4, and with the word itself the element is 8
    // long.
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
    // 40,000 is even, so the pushed zero and the terminator that c_str() adds form one whole zero
    // unit when the text is read as 16-bit characters.
    std::string text(40000, 'x');
    text.push_back(0);  // a second zero byte ends the two-byte string too
    // 32767 is the largest positive 16-bit value. Under a two-byte coding the cut falls one byte
    // earlier, at 32766, so that no character is split in half.
    for (Case k : {Case{4, 32767}, Case{2, 32766}}) {
        SCOPED_TRACE(k.coding);
        c()->characterCoding = k.coding;
        const char *strings[] = {text.c_str()};
        _Cput20_hdr(c(), 0x123);
        _Cput20_string(c(), 1, strings);
        _Cput20_end(c());
        auto bytes = lastWrite();
        // 16 bytes of header and 4 of length word come before the text.
        ASSERT_EQ(bytes.size(), 20u + k.bytes);
        uint32_t length;
        std::memcpy(&length, &bytes[16], 4);
        EXPECT_EQ(length, k.bytes);
        // The last byte sent belongs to the text, so the cut string has no terminator added.
        EXPECT_EQ(bytes.back(), 'x');
    }
}

TEST_F(Put20, PolylineOfIntegerPoints) {
    // The slots include both ends of the 16-bit range. Each point takes 24 bytes, two float64
    // coordinates, the 2-byte flag and 6 pad bytes, so three points give 72.
    auto slots = twem_test::intPointSlots({{0, 0}, {100, -1}, {-32768, 32767}});
    EXPECT_EQ(CLine(handle_.get(), 3, slots.data()), handle_.get());
    EXPECT_TRUE(Bytes()
                    .header20(0x401, 72, 0)
                    .point20(0, 0)
                    .point20(100, -1)
                    .point20(-32768, 32767)
                    .matches(lastWrite()));
    // A count of zero is not an error: the element goes out with no operand bytes, and the test
    // can pass null for the points.
    CLine(handle_.get(), 0, nullptr);
    EXPECT_TRUE(Bytes().header20(0x401, 0, 0).matches(lastWrite()));
}

// One point's x slot in each VDC form the point writer decodes.
struct VdcCase {
    const char *name;
    uint16_t vdcType, integerPrecision, realForm;
    std::vector<uint8_t> slot;  // 8 bytes
    // False where the writer has no decoding for the form: the coordinate bytes are then accepted
    // as they are and value is not compared.
    bool written;
    double value;
};

// Widens a value of n bytes, at most 8, to a full 8-byte slot with zeros after it.
std::vector<uint8_t> slotOf(const void *p, size_t n) {
    std::vector<uint8_t> s(8, 0);
    std::memcpy(s.data(), p, n);
    return s;
}

TEST_F(Put20, PointCoordinatesFollowTheVdcTypeAndPrecision) {
    const int16_t i16 = -7;
    // Does not fit 16 bits, so a writer that read half the slot at precision 24 or 32 would give
    // another number.
    const int32_t i32 = -70000;
    const float f32 = 2.5f;
    const double f64 = -0.125;
    // In the 16.16 form the top bit of the first half is the sign and the rest the whole part:
    // 0x8001 is minus 1. The fraction is divided by 65535, not 65536, so 32768 adds slightly more
    // than a half.
    const uint16_t fixed16[2] = {0x8001, 32768};
    // Whole part 2 and fraction 0x80000000, divided by 4294967295: slightly more than 2.5.
    const uint32_t fixed32[2] = {0x00000002, 0x80000000u};
    // Expected values are compared bit by bit, so they repeat the arithmetic of the decoding: the
    // 16.16 form is computed in float and then widened, the 32.32 form in double. Computing the
    // first in double would give different low bits.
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
    // The handle is shared by the cases, so each one sets the type, the integer precision and the
    // real form together and depends on nothing left by the case before.
    for (const VdcCase &k : cases) {
        SCOPED_TRACE(k.name);
        c()->vdcType = k.vdcType;
        c()->vdcIntegerPrecision = k.integerPrecision;
        c()->vdcRealPrecisionForm = k.realForm;
        std::vector<uint8_t> slots = k.slot;
        slots.insert(slots.end(), k.slot.begin(), k.slot.end());  // y = x
        CLine(handle_.get(), 1, slots.data());
        Bytes expected;
        // The length is 24 whether or not the coordinates can be decoded: the point keeps its
        // place in the list.
        expected.header20(0x401, 24, 0);
        if (k.written) {
            expected.f64(k.value).f64(k.value);
        } else {
            expected.any(16);
        }
        // The flag is 1 even after coordinates without a decoding, since the type is still integer
        // or real.
        expected.u16(1).any(6);
        EXPECT_TRUE(expected.matches(lastWrite()));
    }
    // A VDC type other than integer and real writes neither coordinates nor flags.
    c()->vdcType = 2;
    auto slots = twem_test::intPointSlots({{1, 2}, {3, 4}});
    CLine(handle_.get(), 2, slots.data());
    EXPECT_TRUE(Bytes().header20(0x401, 48, 0).any(48).matches(lastWrite()));
}

// Checks the sign rule against a decimal worked out by hand instead of the formula used above.
// Read as two's complement, 0x8001 would be -32767; as a sign and a magnitude it is -1, and the
// fraction moves the value away from zero.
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
    // lastWrite() returns a temporary that lives until the end of this statement, so the bytes
    // must be copied out here and no pointer into them kept. The x coordinate starts right after
    // the 16-byte header.
    std::memcpy(&x, &lastWrite()[16], 8);
    EXPECT_NEAR(x, -1.5000076, 1e-6);
}

// Pad bytes go out as zeros, however much of an earlier element the buffer
// still holds: alignment pads, the 6 bytes after each point's flag, the
// escape's reserved bytes.  The set-up fills the buffer with a long
// description first.
TEST(PadBytes, AreZerosWhateverTheBufferHeldInBothEncodings) {
    // 300 characters reach further than the operands of the elements tested below, so their pad
    // bytes fall on old text. The temporary string lives until the call returns.
    const auto leftovers = [](CGIHANDLE h) { C_MFDesc(h, std::string(300, 'x').c_str()); };
    const auto header1x = [](int32_t code, uint32_t length) { return twem_test::header(code, length); };
    const auto header20 = [](int32_t code, uint32_t length) { return twem_test::element(code, length); };
    // In each case the 2.0 record comes first and the 1.x record second. They differ where points
    // carry a flag in 2.0 alone: two polyline points take 2 x 24 = 48 bytes there and 2 x 16 = 32
    // in 1.x.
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
             // Called through the handle's table of writers instead of by name, so that the same
             // case runs the writers of whichever encoding the handle is bound to.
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
             // By operand offset: the byte ends at 1, 3 pads lead to 4, the integer ends at 8 and
             // the second byte at 9.
             const uint8_t one = 1;
             h->writers[CGI_W_HEADER].header(h, 0x123);
             h->writers[CGI_W_BYTES].put(h, 1, &one);
             h->writers[CGI_W_INTEGER].put(h, 1, twem_test::slots16({-2}).data());
             h->writers[CGI_W_BYTES].put(h, 1, &one);
             // Pads from 9 to 16 although no operand follows. These last 7 bytes belong to the
             // element and must be cleared like the pads between operands.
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
    // The same long description goes first here too; the 64 bytes of the two points then lie
    // wholly over old text.
    leftovers(b.h());
    // Counted after the description has been sent, so that the comparison takes in the extent
    // element alone.
    const size_t from = b.driver.writes().size();
    C_SetVDCExtent3D(b.h(), twem_test::vdc16({1, 2, 3, 4, 5, 6}).data());
    EXPECT_TRUE(header20(0x2F5, 64)
                    .f64(1).f64(2).f64(3).u16(1).zeros(6)
                    .f64(4).f64(5).f64(6).u16(1).zeros(6)
                    .matches(twem_test::writtenSince(b.driver, from)));
}

// Slot bytes outside a precision's width hold this, so that a writer that
// reads them shows.
constexpr uint32_t kHigh = 0xAAAA0000u;
// This and kField5 have bytes that all differ, so swapped fields or a wrong byte order show in the
// comparison.
constexpr uint32_t kField3 = 0x01020304u;
constexpr uint32_t kField5 = 0x05060708u;
// An element code without the special treatment that these tests show for 0, 0x5FD and 0x601.
constexpr uint16_t kElement = 0x123;

// Uses the builder of expected records to lay out input instead. Offsets into the result are plain
// byte offsets: the i-th 4-byte slot starts at 4 x i, the i-th 8-byte slot at 8 x i.
std::vector<uint8_t> slots(const Bytes &b) {
    return b.data();
}

// Written before an operand to move the write position to an odd offset, so that the operand's
// alignment, or its lack of one, becomes visible.
const uint8_t kOne = 0x01;

// A colour spec slot; tint and field 4 by a 16-bit integer
// precision, field 4 = -1.
CgiColrSpec colrSpec(uint32_t model, uint16_t tint, std::array<uint32_t, 4> components) {
    CgiColrSpec s;
    // Bytes that no assignment below reaches hold 0xAA, so a writer that reads them gives a
    // visibly wrong result.
    std::memset(&s, 0xAA, sizeof s);
    s.model = model;
    // Right for an integer precision of 16: tint 100 becomes the slot 0xAAAA0064 and is read as
    // 100.
    s.tint.u32 = kHigh | tint;
    s.field3 = kField3;
    s.field4.u32 = kHigh | 0xFFFFu;
    s.field5 = kField5;
    // Components are stored as given, without kHigh added, because the cases run at different
    // colour precisions and choose the high bits themselves.
    for (int i = 0; i < 4; ++i) s.component[i].u32 = components[i];
    return s;
}

// The 20 bytes before a 24-byte spec's components.
Bytes &specFields(Bytes &b, uint32_t model, int32_t tint, uint32_t field3 = kField3, int32_t field4 = -1,
                  uint32_t field5 = kField5) {
    // Five 4-byte words; the four component bytes follow and make 24. The defaults are the values
    // that colrSpec puts in, for a spec whose fields pass through unchanged. Returning the builder
    // lets calls be nested for several specs.
    return b.u32(model).i32(tint).u32(field3).i32(field4).u32(field5);
}

// Puts the index slot in the first four bytes of a full operand. The rest is 0xAA, so reading past
// the index for this mode would show.
CgiColrSpec indexOperand(uint32_t slotWord) {
    CgiColrSpec s;
    std::memset(&s, 0xAA, sizeof s);
    std::memcpy(&s, &slotWord, 4);
    return s;
}

// A direct colour operand: r, g, b slots in the first three words.
CgiColrSpec directOperand(uint8_t r, uint8_t g, uint8_t b) {
    // r goes into the first word through indexOperand; tint and field3 then serve as the second
    // and third words of the operand.
    CgiColrSpec s = indexOperand(kHigh | r);
    s.tint.u32 = kHigh | g;
    s.field3 = kHigh | b;
    return s;
}

CgiFontRecord font(uint32_t slotWord, const std::string &name) {
    CgiFontRecord f;
    std::memset(&f, 0xAA, sizeof f);
    f.index.u32 = slotWord;
    // Copies the name with its terminating zero, which data() provides, as far as the field
    // reaches. A longer name fills the field and leaves no terminator; after a shorter one the
    // field still holds 0xAA, so a writer that copied the whole field would show.
    std::memcpy(f.name, name.data(), std::min<size_t>(name.size() + 1, sizeof f.name));
    return f;
}

// 32 bytes: three float64 coordinates, flag 1 and six bytes that are not compared.
Bytes &point3(Bytes &b, double x, double y, double z) {
    return b.f64(x).f64(y).f64(z).u16(1).any(6);
}

// Has static storage, so its address is the same when the expected record is built and when the
// writer puts that address into the element.
const uint8_t kCells[3] = {7, 8, 9};

// The leading bytes of the pointer's own representation in memory, as the colour list carries
// them. The result depends on the process, so it is worked out at run time.
std::string addressBytes(const void *p) {
    CgiColourDataAddress address = p;
    return std::string(reinterpret_cast<const char *>(&address), CGI_COLOUR_DATA_ADDRESS_BYTES);
}

// In these cases 0 stands for a colour index, 1 for a direct colour and 3 for a colour spec. The
// fields are set straight on the context, after binding, so no selection call is made.
void setModes(CgiContext *c, uint32_t requested, uint32_t granted) {
    c->requestedColourMode = requested;
    c->grantedColourMode = granted;
}

// 0 stands for fonts by index and 1 for fonts by name.
void setFontModes(CgiContext *c, uint32_t requested, uint32_t granted) {
    c->requestedFontMode = requested;
    c->grantedFontMode = granted;
}

// One element (or none) of one colour operand in the context's modes.
void writeColourOperand(CgiContext *c, const CgiColrSpec &operand) {
    _Cput20_hdr(c, kElement);
    _Cput20_co(c, 1, &operand);
    _Cput20_end(c);
}

// write is a plain function pointer, so its lambdas capture nothing: a case works from the context
// it is handed and from constants of this file.
struct Case {
    const char *name;
    void (*write)(CgiContext *);
    std::vector<Bytes> sent;  // every element the driver receives, in order
    int16_t pending = 0;      // the pending error afterwards
};

const std::vector<Case> &cases() {
    // Built once, at the first call. Where writers change the context in mid-element, the new
    // setting holds for the operands written after it and not for those before.
    static const std::vector<Case> table = {
        {"integers are sign-extended by the integer precision",
         [](CgiContext *c) {
             auto s = slots(Bytes().u32(kHigh | 0xFE).u32(kHigh | 0x8000).u32(0x00FFFFFE).u32(0x80000001).u32(7));
             _Cput20_hdr(c, kElement);
             // At 8 bits 0xFE gives -2 and at 16 bits 0x8000 gives -32768. At 24 the whole word
             // goes out as it is, without extension from bit 23. Precision 12 has no reading: the
             // operand becomes 0 but still takes its four bytes.
             const uint16_t precisions[] = {8, 16, 24, 32, 12};
             for (int i = 0; i < 5; ++i) {
                 c->integerPrecision = precisions[i];
                 _Cput20_i(c, 1, &s[4 * i]);
             }
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 20, 0).i32(-2).i32(-32768).u32(0x00FFFFFE).u32(0x80000001).i32(0)}},

        {"indexes, names and colour indexes follow their own precisions",
         [](CgiContext *c) {
             // One slot, 0xAAAAFFFE, read three ways: a signed 16-bit index gives -2, a 32-bit
             // name the whole word, and a 16-bit colour index, which is unsigned, 65534.
             auto s = slots(Bytes().u32(kHigh | 0xFFFE));
             c->indexPrecision = 16;
             c->namePrecision = 32;
             c->colourIndexPrecision = 16;
             _Cput20_hdr(c, kElement);
             _Cput20_ix(c, 1, s.data());
             _Cput20_name(c, 1, s.data());
             _Cput20_ci(c, 1, s.data());
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 12, 0).i32(-2).u32(kHigh | 0xFFFE).u32(65534)}},

        {"alignment is reckoned from offset 16 and pad bytes are zeros, whatever the buffer held",
         [](CgiContext *c) {
             // Leaves 0x11 where the next element will pad. There the single bytes stand at
             // offsets 16 and 20, the pads at 17 and at 21 to 23, and the aligned operands at 18
             // and 24.
             const uint8_t fill[8] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
             _Cput20_hdr(c, 0x111);
             _Cput20_byte(c, 8, fill);
             _Cput20_end(c);
             const uint8_t four = 4;
             const uint16_t e = 0x0B0A;
             auto seven = slots(Bytes().u32(7));
             _Cput20_hdr(c, 0x222);
             _Cput20_byte(c, 1, &kOne);
             _Cput20_enum(c, 1, &e);
             _Cput20_byte(c, 1, &four);
             _Cput20_i(c, 1, seven.data());
             _Cput20_end(c);
         },
         {Bytes().header20(0x111, 8, 0).u32(0x11111111).u32(0x11111111),
          Bytes().header20(0x222, 12, 0).u8(1).u8(0).u16(0x0B0A).u8(4).zeros(3).i32(7)}},

        {"reals by the real precision form, 16.16 and 32.32 with the sign in the whole part",
         [](CgiContext *c) {
             const float f32 = 2.5f;
             // One 8-byte slot for each form from 0 to 4. In the 32.32 slot the whole part is
             // minus 2 and the fraction 0xFFFFFFFF / 4294967295 is exactly 1, which gives -3.0.
             auto s = slots(Bytes()
                                .any(8)
                                .f64(-0.125)
                                .u16(0x8001).u16(0x8000).any(4)
                                .u32(0x80000002u).u32(0xFFFFFFFFu)
                                .f64(1.0));
             // Form 0 reads a float from the first four bytes of its slot; the builder left those
             // eight bytes open for it.
             std::memcpy(s.data(), &f32, sizeof f32);
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             // Form 4 has no decoding, yet its 8 bytes count: 8 for the first byte and its pad,
             // then 5 x 8, make 48.
             for (uint16_t form = 0; form <= 4; ++form) {
                 c->realPrecisionForm = form;
                 _Cput20_real(c, 1, &s[8 * form]);
             }
             _Cput20_end(c);
         },
         {Bytes()
              .header20(kElement, 48, 0)
              .u8(1)
              .any(7)
              .f64(2.5)
              .f64(-0.125)
              .f64(double(-(1.0f + 32768.0f / 65535.0f)))  // about -1.5000076
              .f64(-3.0)
              .any(8)}},

        {"VDC values by the VDC type and precision, without a mapping",
         [](CgiContext *c) {
             auto s = slots(Bytes().i16(-7).any(6).i32(-70000).any(4).u16(2).u16(49152).any(4).f64(1.0));
             // A factor that would change the values if this encoding applied it; -7 must still go
             // out as -7.
             c->vdcMapping1x[0] = 3.0;
             _Cput20_hdr(c, kElement);
             c->vdcIntegerPrecision = 16;
             _Cput20_vdc(c, 1, &s[0]);
             c->vdcIntegerPrecision = 32;
             _Cput20_vdc(c, 1, &s[8]);
             c->vdcType = 1;
             c->vdcRealPrecisionForm = 2;
             _Cput20_vdc(c, 1, &s[16]);
             // Under a type that is neither integer nor real the value takes its 8 bytes of the
             // element but nothing is written to them.
             c->vdcType = 2;
             _Cput20_vdc(c, 1, &s[24]);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 32, 0).f64(-7).f64(-70000).f64(double(2.0f + 49152.0f / 65535.0f)).any(8)}},

        {"flagged points carry the caller's flag",
         [](CgiContext *c) {
             // Each point has three 8-byte slots, the flag in the first two bytes of the third.
             // Flags 5 and 0 differ from the 1 that ordinary points get, so a fixed flag would
             // show.
             auto s = slots(Bytes().i16(1).any(6).i16(2).any(6).u16(5).any(6).i16(-3).any(6).i16(4).any(6).u16(0).any(6));
             _Cput20_hdr(c, kElement);
             _Cput20_fpts(c, 2, s.data());
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 48, 0).point20(1, 2, 5).point20(-3, 4, 0)}},

        {"device points take 16 bits under integer VDC and the float64 under real VDC, whatever the precision",
         [](CgiContext *c) {
             // Read at 16 bits the x slot 0x00010002 gives 2; read at the integer precision of 32
             // set below it would give 65538.
             auto ints = slots(Bytes().u32(0x00010002).any(4).i32(-1).any(4));
             auto reals = slots(Bytes().f64(1.25).f64(-2.5));
             _Cput20_hdr(c, kElement);
             c->vdcIntegerPrecision = 32;
             _Cput20_dc(c, 1, ints.data());
             c->vdcType = 1;
             // Asks for 16.16 fixed point, which the device point writer must ignore: it reads the
             // slot as a float64 and gives 1.25.
             c->vdcRealPrecisionForm = 2;
             _Cput20_dc(c, 1, reals.data());
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 48, 0).point20(2, -1).point20(1.25, -2.5)}},

        {"3D points are 32 bytes with flag 1",
         [](CgiContext *c) {
             auto s = slots(Bytes().f64(1).f64(2).f64(3).f64(-1).f64(-2).f64(-3));
             c->vdcType = 1;
             _Cput20_hdr(c, kElement);
             // Sets the write position to 1, so the points need 7 pad bytes: 8 + 2 x 32 = 72.
             _Cput20_byte(c, 1, &kOne);
             _Cput20_pts3(c, 2, s.data());
             _Cput20_end(c);
         },
         {point3(point3(Bytes().header20(kElement, 72, 0).u8(1).any(7), 1, 2, 3), -1, -2, -3)}},

        {"direct colours are three unaligned bytes, reversed when the driver asks",
         [](CgiContext *c) {
             auto s = slots(Bytes().u32(kHigh | 200).u32(kHigh | 100).u32(kHigh | 50));
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             _Cput20_cd(c, 1, s.data());
             // Changed within an open element, so the second colour alone is reversed: 255 - 200 =
             // 55, 255 - 100 = 155 and 255 - 50 = 205. With no padding the operands are 1 + 3 + 3
             // = 7 bytes long.
             c->colourReversal = 1;
             _Cput20_cd(c, 1, s.data());
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 7, 0).u8(1).u8(200).u8(100).u8(50).u8(55).u8(155).u8(205)}},

        {"colour specs at colour precision 8: r, g, b and a pad byte",
         [](CgiContext *c) {
             const CgiColrSpec s[2] = {colrSpec(CGI_COLR_RGB, 100, {kHigh | 0x10, kHigh | 0x20, kHigh | 0x30, 0}),
                                       colrSpec(CGI_COLR_RGB, 50, {kHigh | 0xFF, kHigh, kHigh | 1, 0})};
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             // The specs are aligned to 4 once and then follow each other: 1 + 3 + 2 x 24 = 52.
             _Cput20_cdd(c, 2, s);
             _Cput20_end(c);
         },
         {specFields(specFields(Bytes().header20(kElement, 52, 0).u8(1).any(3), 1, 100).u8(0x10).u8(0x20).u8(0x30).any(1), 1, 50)
              .u8(0xFF).u8(0).u8(1).any(1)}},

        {"colour specs at colour precision 16: CMYK from each component's low byte",
         [](CgiContext *c) {
             const CgiColrSpec s = colrSpec(CGI_COLR_CMYK, 100, {kHigh | 0x1234, kHigh | 0x0156, kHigh | 0x0078, kHigh | 0xFF9A});
             // The components are cut to their low byte, not scaled from 16 bits to 8: 0x1234 goes
             // out as 0x34.
             c->colourPrecision = 16;
             _Cput20_hdr(c, kElement);
             _Cput20_cdd(c, 1, &s);
             _Cput20_end(c);
         },
         {specFields(Bytes().header20(kElement, 24, 0), 2, 100).u8(0x34).u8(0x56).u8(0x78).u8(0x9A)}},

        {"colour specs at colour precision 24: one grey byte and three pad",
         [](CgiContext *c) {
             // At 24 bits too the low byte is taken, 0xEF. A grey spec has one component, so three
             // bytes of the four remain as pad.
             const CgiColrSpec s = colrSpec(CGI_COLR_GREY, 100, {0x00ABCDEF, 0, 0, 0});
             c->colourPrecision = 24;
             _Cput20_hdr(c, kElement);
             _Cput20_cdd(c, 1, &s);
             _Cput20_end(c);
         },
         {specFields(Bytes().header20(kElement, 24, 0), 16, 100).u8(0xEF).any(3)}},

        {"colour specs at colour precision 32: the low byte of each word",
         [](CgiContext *c) {
             const CgiColrSpec s = colrSpec(CGI_COLR_RGB, 100, {0x12345678, 0x9ABCDEF0, 0xFFFFFF01, 0});
             c->colourPrecision = 32;
             _Cput20_hdr(c, kElement);
             // The writer for a single spec: it takes no count and gives the same 24 bytes as a
             // list of one.
             _Cput20_colrspec(c, &s);
             _Cput20_end(c);
         },
         {specFields(Bytes().header20(kElement, 24, 0), 1, 100).u8(0x78).u8(0xF0).u8(0x01).any(1)}},

        {"colour index to an indexed driver: the index zero-extended",
         [](CgiContext *c) {
             // 0xFFFE must come out as 65534; extended by its sign it would be -2. An index
             // operand keeps the full 24 bytes of a colour operand, so 20 bytes follow its word.
             const CgiColrSpec s[2] = {indexOperand(kHigh | 0xFFFE), indexOperand(kHigh | 5)};
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             _Cput20_co(c, 2, s);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 52, 0).u8(1).any(3).u32(65534).any(20).u32(5).any(20)}},

        {"a remapped colour index is mapped once; one outside the table is left as it is",
         [](CgiContext *c) {
             auto *table = static_cast<uint32_t *>(qorPtrGlobalAlloc(4 * sizeof(uint32_t)));
             // Index 2 becomes entries[2] = 1. A second pass would turn that into entries[1] = 0,
             // so the expected 1 proves a single lookup. 9 and 0xFFFF lie past the four entries
             // and stay as they are.
             const uint32_t entries[4] = {3, 0, 1, 2};
             std::memcpy(table, entries, sizeof entries);
             c->colourRemapTable = table;
             c->remapActive = 1;
             const CgiColrSpec s[3] = {indexOperand(kHigh | 2), indexOperand(kHigh | 9), indexOperand(kHigh | 0xFFFF)};
             _Cput20_hdr(c, kElement);
             _Cput20_co(c, 3, s);
             _Cput20_end(c);
             // The context outlives this function, so the table is taken off it before the block
             // is freed; otherwise it would keep a pointer to freed memory.
             c->colourRemapTable = nullptr;
             c->remapActive = 0;
             qorPtrGlobalFree(table);
         },
         {Bytes().header20(kElement, 72, 0).u32(1).any(20).u32(9).any(20).u32(65535).any(20)}},

        {"direct colour to a direct driver: scaled to 8 bits and reversed when asked",
         [](CgiContext *c) {
             // A direct colour also takes the 24 bytes of a colour operand: three bytes of colour
             // and 21 after them. The second element is reversed, 255 - 10 = 245 for red.
             setModes(c, 1, 1);
             const CgiColrSpec rgb = directOperand(10, 20, 30);
             writeColourOperand(c, rgb);
             c->colourReversal = 1;
             writeColourOperand(c, rgb);
         },
         {Bytes().header20(kElement, 24, 0).u8(10).u8(20).u8(30).any(21),
          Bytes().header20(kElement, 24, 0).u8(245).u8(235).u8(225).any(21)}},

        {"direct colour to a driver of specs: an RGB spec of tint 100",
         [](CgiContext *c) {
             // The spec is made up by the writer, so its other fields are 0 and not values taken
             // from the operand slot, whose unused bytes hold 0xAA.
             setModes(c, 1, 3);
             const CgiColrSpec rgb = directOperand(10, 20, 30);
             writeColourOperand(c, rgb);
         },
         {specFields(Bytes().header20(kElement, 24, 0), 1, 100, 0, 0, 0).u8(10).u8(20).u8(30).any(1)}},

        {"spec to a direct driver: the tint removed, CMYK made RGB",
         [](CgiContext *c) {
             setModes(c, 3, 1);
             // A tint of 50 halves the first colour: 100, 200, 50 become 50, 100, 25. The second
             // has no black and full magenta and yellow, which is pure red in RGB.
             const CgiColrSpec s[2] = {colrSpec(CGI_COLR_RGB, 50, {kHigh | 100, kHigh | 200, kHigh | 50, 0}),
                                       colrSpec(CGI_COLR_CMYK, 100, {0, 255, 255, 0})};
             _Cput20_hdr(c, kElement);
             _Cput20_co(c, 2, s);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 48, 0).u8(50).u8(100).u8(25).any(21).u8(255).u8(0).u8(0).any(21)}},

        {"a spec in a model the driver takes goes out as given",
         [](CgiContext *c) {
             setModes(c, 3, 3);
             // 0x12 is the sum of the model values 16 and 2, grey and CMYK. Grey is among them, so
             // the spec keeps its model, its tint of 50 and its other fields, although CMYK is the
             // lower one.
             c->deviceColourModels = 0x12;
             writeColourOperand(c, colrSpec(CGI_COLR_GREY, 50, {kHigh | 0x80, 0, 0, 0}));
         },
         {specFields(Bytes().header20(kElement, 24, 0), 16, 50).u8(0x80).any(3)}},

        {"a spec in another model is converted to the lowest device model",
         [](CgiContext *c) {
             setModes(c, 3, 3);
             c->deviceColourModels = 0x12;  // CMYK and grey: CMYK wins
             // Red in RGB becomes no cyan, full magenta and yellow and no black. The tint and the
             // other fields are carried over from the source spec.
             writeColourOperand(c, colrSpec(CGI_COLR_RGB, 100, {kHigh | 255, kHigh, kHigh, 0}));
         },
         {specFields(Bytes().header20(kElement, 24, 0), 2, 100).u8(0).u8(255).u8(255).u8(0)}},

        {"an index to a direct driver before any colour table: the zero colour",
         [](CgiContext *c) {
             // No colour table has been sent on this new handle. The lookup then gives a colour of
             // zeros instead of failing, and the element goes out with no pending error.
             setModes(c, 0, 1);
             writeColourOperand(c, indexOperand(1));
         },
         {Bytes().header20(kElement, 24, 0).u8(0).u8(0).u8(0).zeros(21)}},
        {"an index to a driver of specs before any colour table: a spec of the zero colour",
         [](CgiContext *c) {
             setModes(c, 0, 3);
             writeColourOperand(c, indexOperand(1));
         },
         {specFields(Bytes().header20(kElement, 24, 0), 1, 100, 0, 0, 0).u8(0).u8(0).u8(0).zeros(1)}},
        {"a direct colour to an indexed driver before any colour table: index 1",
         [](CgiContext *c) {
             // The opposite lookup has nothing to search either and falls back to index 1, not to
             // index 0.
             setModes(c, 1, 0);
             writeColourOperand(c, directOperand(10, 20, 30));
         },
         {Bytes().header20(kElement, 24, 0).u32(1).zeros(20)}},
        {"a spec to an indexed driver before any colour table: index 1",
         [](CgiContext *c) {
             setModes(c, 3, 0);
             writeColourOperand(c, colrSpec(CGI_COLR_RGB, 100, {}));
         },
         {Bytes().header20(kElement, 24, 0).u32(1).zeros(20)}},

        {"a data record is its byte count, then the bytes",
         [](CgiContext *c) {
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             // The length word is aligned and the data follows it directly: 1 + 3 + 4 + 5 = 13.
             _Cput20_data_record(c, 5, "hello");
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 13, 0).u8(1).any(3).u32(5).text("hello")}},

        {"strings of one operand follow each other without realignment",
         [](CgiContext *c) {
             const char *strings[] = {"ab", "c"};
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             // Aligned once, before the first length word. The second length word then stands at
             // operand offset 10, which is not a multiple of 4, and the element ends at 15.
             _Cput20_string(c, 2, strings);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 15, 0).u8(1).any(3).u32(2).text("ab").u32(1).text("c")}},

        {"a colour list copies its data, unaligned, when the local colour precision is not negative",
         [](CgiContext *c) {
             // The precision is itself a slot, read at the integer precision of 16, so kHigh must
             // not make it negative. The count of 3 is the number of bytes copied.
             auto precision = slots(Bytes().u32(kHigh | 8));
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             _Cput20_clist(c, 3, kCells, precision.data());
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 4, 0).u8(1).u8(7).u8(8).u8(9)}},

        {"a colour list of negative local colour precision carries the data's address",
         [](CgiContext *c) {
             // uint16_t(-24) is 0xFFE8, and the slot reads as -24 when extended by its sign. The
             // sign alone selects the address; the count of 3 does not affect the length, and the
             // address is not aligned after the first byte.
             auto precision = slots(Bytes().u32(kHigh | uint16_t(-24)));
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             _Cput20_clist(c, 3, kCells, precision.data());
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 1 + CGI_COLOUR_DATA_ADDRESS_BYTES, 0).u8(1).text(addressBytes(kCells))}},

        {"fonts by index to a driver of indexes: the index word, the name field left alone",
         [](CgiContext *c) {
             // The index word is extended by its sign, so 0xFFFF goes out as -1. The names given
             // are not used in this mode. Each record takes 4 + 64 bytes: 4 + 2 x 68 = 140.
             const CgiFontRecord f[2] = {font(kHigh | 5, "Times"), font(kHigh | 0xFFFF, "Courier")};
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             _Cput20_font(c, 2, f);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 140, 0).u8(1).any(3).u32(5).any(64).i32(-1).any(64)}},

        {"fonts by name to a driver of names: the integer word and the name, cut to fit its field",
         [](CgiContext *c) {
             setFontModes(c, 1, 1);
             c->integerPrecision = 32;
             // The slot 0x0001FFFF comes out as -1, its low 16 bits extended by their sign,
             // although the integer precision is 32 here. The name of 70 characters is cut to 63
             // so that its 64-byte field still ends in a zero.
             const CgiFontRecord f[2] = {font(3, "Helvetica"), font(0x0001FFFF, std::string(70, 'x'))};
             _Cput20_hdr(c, kElement);
             _Cput20_font(c, 2, f);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 136, 0).i32(3).text("Helvetica").zeros(55).i32(-1).text(std::string(63, 'x')).zeros(1)}},

        {"a font by index to a driver of names before any font list: the empty name",
         [](CgiContext *c) {
             setFontModes(c, 0, 1);
             // With no list to look in, both the word and the name come out zero. The name "Times"
             // in the operand is not used, since the font was requested by index.
             const CgiFontRecord f = font(1, "Times");
             _Cput20_hdr(c, kElement);
             _Cput20_font(c, 1, &f);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 68, 0).u32(0).zeros(64)}},
        {"a font by name to a driver of indexes before any font list: index 1",
         [](CgiContext *c) {
             setFontModes(c, 1, 0);
             // The name cannot be found without a list, so the record carries index 1 and a name
             // field of zeros.
             const CgiFontRecord f = font(1, "Times");
             _Cput20_hdr(c, kElement);
             _Cput20_font(c, 1, &f);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 68, 0).u32(1).zeros(64)}},

        {"TEXT FONT to a driver of indexes is followed by TEXT FONT INDEX with the last index",
         [](CgiContext *c) {
             // One header, one font call and one end give two elements at the driver. The
             // follow-up carries the index of the last record, 7, not of the first.
             const CgiFontRecord f[2] = {font(kHigh | 4, ""), font(kHigh | 7, "")};
             _Cput20_hdr(c, 0x5FD);
             _Cput20_font(c, 2, f);
             _Cput20_end(c);
         },
         {Bytes().header20(0x5FD, 136, 0).u32(4).any(64).u32(7).any(64), Bytes().header20(0x50A, 4, 0).i32(7)}},

        {"TEXT FONT to a driver of names has no follow-up",
         [](CgiContext *c) {
             setFontModes(c, 1, 1);
             // The name takes 6 bytes of its field and 58 zeros the rest. Only this element is
             // expected, so an extra follow-up would fail the count of writes.
             const CgiFontRecord f = font(2, "Symbol");
             _Cput20_hdr(c, 0x5FD);
             _Cput20_font(c, 1, &f);
             _Cput20_end(c);
         },
         {Bytes().header20(0x5FD, 68, 0).i32(2).text("Symbol").zeros(58)}},

        {"unicode characters are 2-aligned 16-bit units without a length word",
         [](CgiContext *c) {
             // The second character needs both bytes of its unit. One pad byte brings the text to
             // offset 2, and the count is in units: 1 + 1 + 2 x 2 = 6.
             const uint16_t text[2] = {0x41, 0x3A9};
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             _Cput20_unicode(c, 2, text);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 6, 0).u8(1).any(1).u16(0x41).u16(0x3A9)}},

        {"structure bounds pad to at most 8; a structure is raw bytes at 4",
         [](CgiContext *c) {
             const uint8_t two = 2;
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             // An alignment of 16 is held to 8, so 7 bytes are added after the first byte and not
             // 15.
             _Cput20_struct_beg(c, 16);
             _Cput20_byte(c, 1, &two);
             // Pads from 9 to 10. The next call, with alignment 0, adds nothing, and the raw
             // structure then pads to 12 for its own alignment of 4: three bytes in all before
             // "xyz".
             _Cput20_struct_end(c, 2);
             _Cput20_struct_beg(c, 0);
             _Cput20_struct(c, 3, "xyz");
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 15, 0).u8(1).any(7).u8(2).any(3).text("xyz")}},

        {"unsigned 32-bit lists are raw words at 4",
         [](CgiContext *c) {
             const uint32_t words[2] = {0xDEADBEEFu, 1};
             _Cput20_hdr(c, kElement);
             _Cput20_byte(c, 1, &kOne);
             c->writers[CGI_W_U32_LIST].put(c, 2, words);  // the slot hands the count on
             // Writes a single word by pointer and takes no count. The words go out unchanged,
             // whatever the integer precision.
             _Cput20_u32(c, &words[0]);
             _Cput20_end(c);
         },
         {Bytes().header20(kElement, 16, 0).u8(1).any(3).u32(0xDEADBEEFu).u32(1).u32(0xDEADBEEFu)}},

        {"the escape element's 8 reserved bytes come before its operands",
         [](CgiContext *c) {
             auto s = slots(Bytes().u32(42));
             _Cput20_hdr(c, 0x601);
             // The value goes after the reserved bytes, at operand offset 8, and the length is 8 +
             // 4 = 12.
             _Cput20_i(c, 1, s.data());
             _Cput20_end(c);
         },
         {Bytes().header20(0x601, 12, 0).any(8).i32(42)}},

        {"NO-OP is never sent",
         [](CgiContext *c) {
             _Cput20_hdr(c, 0);
             // Operands may still be written to such an element; at its end it is dropped together
             // with them, and -1 is left pending.
             _Cput20_byte(c, 1, &kOne);
             _Cput20_end(c);
         },
         {}, -1},
    };
    return table;
}

// Each case runs on a new driver and handle, so the modes and precisions it changes need not be
// put back.
TEST(Put20Writers, EveryOperandKind) {
    for (const Case &k : cases()) {
        SCOPED_TRACE(k.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle h(driver);
        ASSERT_EQ(h.initResult(), 0);
        // Writes made before the case started are left out of the count and of the comparison.
        size_t before = driver.writes().size();
        k.write(h.context());
        auto writes = driver.writes();
        // Checked before the bytes, since the loop below indexes the writes by the number
        // expected.
        ASSERT_EQ(writes.size() - before, k.sent.size());
        for (size_t i = 0; i < k.sent.size(); ++i) EXPECT_TRUE(k.sent[i].matches(writes[before + i].bytes)) << i;
        EXPECT_EQ(h.context()->pendingError, k.pending);
    }
}

using OperandWriter = void (*)(CgiContext *, int32_t n, const void *data);

// Zero input for the writers that are given long lists. The largest list named below is 13,000
// direct colours of three 4-byte slots, 156,000 bytes of these 163,840.
const uint8_t kZeros[160 * 1024] = {};

// Each writer pads before it makes room, and makes room for everything it
// writes (for points, one point more).  An element of p bytes is followed by
// n items that fit the new buffer's 36,863 bytes unpadded but not padded:
// the buffer must grow to exactly the padded size.
TEST(Put20Writers, ReservationsCoverThePaddingAndEverythingWritten) {
    struct ReserveCase {
        const char *name;
        // extraBytes is what the writer reserves besides its items: the length word of a data
        // record, or one further point for the point writers.
        uint32_t alignment, itemBytes, extraBytes;  // reserved: extra + n x item
        OperandWriter write;
    };
    const ReserveCase kinds[] = {
        {"integer", 4, 4, 0, _Cput20_i},
        {"real", 8, 8, 0, _Cput20_real},
        {"unicode", 2, 2, 0, _Cput20_unicode},
        {"colour spec", 4, 24, 0, _Cput20_cdd},
        {"colour operand", 4, 24, 0, _Cput20_co},
        {"font", 4, 68, 0, _Cput20_font},
        {"data record", 4, 1, 4, _Cput20_data_record},
        {"structure", 4, 1, 0, _Cput20_struct},
        {"points", 8, 24, 24, _Cput20_pts},
        {"flagged points", 8, 24, 24, _Cput20_fpts},
        {"device points", 8, 24, 24, _Cput20_dc},
        {"3D points", 8, 32, 32, [](CgiContext *c, int32_t n, const void *s) { c->writers[CGI_W_POINT3].put(c, n, s); }},
        {"u32 list", 4, 4, 0, [](CgiContext *c, int32_t n, const void *s) { _Cput20_ul(c, uint32_t(n), s); }},
    };
    // The bytes a new buffer has for operands once the 16-byte header is taken off.
    const uint32_t room = CGI_INITIAL_CAPACITY - CGI_ELEMENT_HEADER_SIZE;
    for (const ReserveCase &k : kinds) {
        SCOPED_TRACE(k.name);
        // Rounds up to a multiple of the alignment: 3 becomes 4 at alignment 4 and 23 becomes 24
        // at alignment 8.
        auto padded = [&k](uint32_t p) { return (p + k.alignment - 1) / k.alignment * k.alignment; };
        // The largest n whose slack below the room is not a multiple of the
        // alignment; that slack is the prefix.
        uint32_t n = (room - k.extraBytes) / k.itemBytes, prefix = 0;
        // An n that leaves a slack of 0 is no use. A data record starts there with n = 36,859, so
        // the loop goes down to 36,858, where one byte is left. The break skips the decrement,
        // which keeps n and prefix in step.
        for (; n > 0 && prefix == 0; --n) {
            uint32_t slack = room - (k.extraBytes + n * k.itemBytes);
            if (slack % k.alignment != 0) {
                prefix = slack;
                break;
            }
        }
        // Without a prefix nothing would be padded and the case would prove nothing.
        ASSERT_NE(prefix, 0u);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle h(driver);
        _Cput20_hdr(h.context(), kElement);
        _Cput20_byte(h.context(), int32_t(prefix), kZeros);
        k.write(h.context(), int32_t(n), kZeros);
        // Equality, not a lower bound: too small a reservation would allow writes past the buffer,
        // and the buffer is expected to grow to what is needed and no further.
        EXPECT_EQ(h.context()->capacity, CGI_ELEMENT_HEADER_SIZE + padded(prefix) + k.extraBytes + n * k.itemBytes);
        _Cput20_end(h.context());
        EXPECT_EQ(driver.writes().size(), 1u);
        EXPECT_EQ(h.context()->pendingError, 0);
    }

    // Padding with nothing after it still needs room: an element that fills
    // the buffer and then pads must not be sent reaching past it.
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    _Cput20_hdr(h.context(), kElement);
    // Fills the new buffer to its last byte. The operand length is then 36,863, one short of a
    // multiple of 8, so the structure end must add one byte and grow the buffer for it.
    _Cput20_byte(h.context(), int32_t(room), kZeros);
    _Cput20_struct_end(h.context(), 8);
    EXPECT_EQ(h.context()->capacity, CGI_ELEMENT_HEADER_SIZE + room + 1);
    _Cput20_end(h.context());
    ASSERT_EQ(driver.writes().size(), 1u);
    // The length handed to the driver counts the header and the one pad byte, and stays within the
    // grown capacity.
    EXPECT_EQ(driver.writes()[0].length, CGI_ELEMENT_HEADER_SIZE + room + 1);
}

// Writers with the counts a producer hands them, by name.
struct WriterCase {
    const char *name;
    OperandWriter write;
};

// The writers listed have exactly the signature of OperandWriter, so they can stand here by name
// without a lambda around them.
const WriterCase kCountedWriters[] = {
    {"integer", _Cput20_i},
    {"index", _Cput20_ix},
    {"name", _Cput20_name},
    {"colour index", _Cput20_ci},
    {"enumerated", _Cput20_enum},
    {"real", _Cput20_real},
    {"VDC", _Cput20_vdc},
    {"point", _Cput20_pts},
    {"flagged point", _Cput20_fpts},
    {"device point", _Cput20_dc},
    {"direct colour", _Cput20_cd},
    {"colour spec", _Cput20_cdd},
    {"colour operand", _Cput20_co},
    {"font", _Cput20_font},
    {"unicode", _Cput20_unicode},
    {"bytes", _Cput20_byte},
    {"data record", _Cput20_data_record},
    {"structure", _Cput20_struct},
    {"string", _Cput20_string},
};

TEST(Put20Writers, NegativeCountsDropTheElement) {
    for (const WriterCase &k : kCountedWriters) {
        SCOPED_TRACE(k.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle h(driver);
        _Cput20_hdr(h.context(), kElement);
        // The data pointer is valid, so the count alone is what the writer has to refuse.
        k.write(h.context(), -1, kZeros);
        // Looked at before the end call: a refused operand adds no length to the open element, not
        // even padding.
        EXPECT_EQ(activeElement(h.context())->length, 0u);
        _Cput20_end(h.context());
        // The refusal costs the whole element, not just the operand: sent without it, the element
        // would be incomplete for the driver.
        EXPECT_TRUE(driver.writes().empty());
        EXPECT_EQ(h.context()->pendingError, CGI_ERR_BAD_OPERAND);
    }
}

// Every writer makes room before it writes: when the buffer cannot grow for
// an operand, nothing is written past it (the sanitizer build checks), the
// element is dropped with 300 and nothing leaks.
TEST(Put20Writers, WritersThatCannotGrowTheBufferWriteNothing) {
    struct GrowthCase {
        const char *name;
        uint32_t padded;  // the operand length after 3 bytes and the writer's padding
        void (*write)(CgiContext *);
    };
    // Each count needs more than the 36,863 bytes of room. The ordinary points come closest: 8 +
    // 1,535 x 24 = 36,848 would still fit, and it is the one further point reserved that takes it
    // to 36,872. Were that point not reserved, this case would not fail to grow.
    const GrowthCase kinds[] = {
        {"integer", 4, [](CgiContext *c) { _Cput20_i(c, 10000, kZeros); }},
        {"enumerated", 4, [](CgiContext *c) { _Cput20_enum(c, 20000, kZeros); }},
        {"real", 8, [](CgiContext *c) { _Cput20_real(c, 5000, kZeros); }},
        {"point", 8, [](CgiContext *c) { _Cput20_pts(c, 1535, kZeros); }},
        {"flagged point", 8, [](CgiContext *c) { _Cput20_fpts(c, 2000, kZeros); }},
        {"device point", 8, [](CgiContext *c) { _Cput20_dc(c, 2000, kZeros); }},
        {"3D point", 8, [](CgiContext *c) { _Cput20_pts3(c, 1200, kZeros); }},
        {"direct colour", 3, [](CgiContext *c) { _Cput20_cd(c, 13000, kZeros); }},
        {"colour spec", 4, [](CgiContext *c) { _Cput20_cdd(c, 1600, kZeros); }},
        {"colour operand", 4, [](CgiContext *c) { _Cput20_co(c, 1600, kZeros); }},
        {"font", 4, [](CgiContext *c) { _Cput20_font(c, 600, kZeros); }},
        {"unicode", 4, [](CgiContext *c) { _Cput20_unicode(c, 20000, kZeros); }},
        {"bytes", 3, [](CgiContext *c) { _Cput20_byte(c, 40000, kZeros); }},
        {"data record", 4, [](CgiContext *c) { _Cput20_data_record(c, 40000, kZeros); }},
        {"structure", 4, [](CgiContext *c) { _Cput20_struct(c, 40000, kZeros); }},
        {"u32 list", 4, [](CgiContext *c) { _Cput20_ul(c, 10000, kZeros); }},
        {"colour list", 3, [](CgiContext *c) {
             // A precision that is not negative, so the list is copied into the element; an
             // address would fit the buffer without growth.
             auto precision = slots(Bytes().u32(8));
             _Cput20_clist(c, 40000, kZeros, precision.data());
         }},
    };
    for (const GrowthCase &k : kinds) {
        SCOPED_TRACE(k.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle h(driver);
        CgiContext *c = h.context();
        // Taken after binding, so that the blocks of the handle itself count as present and a
        // block lost by the failed operand shows as a difference.
        uint32_t live = twemLiveBlocks();
        _Cput20_hdr(c, kElement);
        _Cput20_byte(c, 3, kZeros);  // every alignment pads
        // Armed after the header and the first bytes are in, so that the growth for the operand is
        // the allocation that fails; it is switched off again right after the write.
        twemFailAllocation(1);
        // The failure is reported on standard output, so the output is caught around the write
        // alone and searched for the message.
        testing::internal::CaptureStdout();
        k.write(c);
        std::string printed = testing::internal::GetCapturedStdout();
        twemFailAllocation(0);
        EXPECT_NE(printed.find("insufficient memory"), std::string::npos);
        // Padding comes before the check for room, so it stays in the length: 3 becomes 4 or 8.
        // The writers that do not align, such as direct colours and bytes, leave it at 3.
        EXPECT_EQ(activeElement(c)->length, k.padded) << "padded, nothing written";
        _Cput20_end(c);
        EXPECT_TRUE(driver.writes().empty());
        EXPECT_EQ(c->pendingError, CGI_ERR_NO_MEMORY);
        // The failed growth leaves the old buffer in place at its first size.
        EXPECT_EQ(c->capacity, CGI_INITIAL_CAPACITY);
        EXPECT_EQ(twemLiveBlocks(), live);
    }
}

// Model conversion into the lowest model of the device's colour models, at
// colour precision 8 with white 255.  Components the conversion does not
// write keep the target's bytes (preset 0xAA).
TEST(Put20Writers, ConvertColrModelIntoTheLowestDeviceModel) {
    struct ModelCase {
        const char *name;
        uint32_t from;
        std::array<uint8_t, 4> components;
        uint32_t deviceModels;
        uint32_t targetModel;  // the target's model word before
        uint32_t model;        // and after
        std::array<uint8_t, 4> expected;
    };
    // CMYK 10, 20, 30, 40 first becomes RGB 205, 195, 185, as in 255 - 10 - 40. The grey, 197,
    // then replaces the first component, and 195 and 185 remain from the step between. Both greys
    // expected here equal 0.3 r + 0.6 g + 0.1 b. Grey to CMYK uses black alone: 255 - 100 = 155.
    const ModelCase kinds[] = {
        {"RGB to CMYK", 1, {255, 0, 0, 0}, 0x12, 0, 2, {0, 255, 255, 0}},
        {"RGB to grey", 1, {100, 200, 50, 0}, 0x10, 0, 16, {155, 0xAA, 0xAA, 0xAA}},
        {"CMYK to RGB", 2, {0, 255, 255, 0}, 0x01, 0, 1, {255, 0, 0, 0xAA}},
        {"CMYK to grey through RGB", 2, {10, 20, 30, 40}, 0x10, 0, 16, {197, 195, 185, 0xAA}},
        {"grey to RGB", 16, {100, 0, 0, 0}, 0x01, 0, 1, {100, 100, 100, 0xAA}},
        {"grey to CMYK", 16, {100, 0, 0, 0}, 0x02, 0, 2, {0, 0, 0, 155}},
        {"grey to another model: components stand", 16, {100, 0, 0, 0}, 0x04, 0, 4, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"no device model: the target's model word decides", 1, {100, 200, 50, 0}, 0, 16, 16, {155, 0xAA, 0xAA, 0xAA}},
        {"another source model is kept", 8, {1, 2, 3, 4}, 0x01, 0, 8, {0xAA, 0xAA, 0xAA, 0xAA}},
    };
    // A context without a driver is enough, since the conversion is called directly. It is shared
    // by the cases, and each sets the one field that it depends on.
    CgiContext *c = CgiGlobalAlloc(0);
    ASSERT_NE(c, nullptr);
    for (const ModelCase &k : kinds) {
        SCOPED_TRACE(k.name);
        c->deviceColourModels = k.deviceModels;
        CgiColrSpec source = colrSpec(k.from, 100, {k.components[0], k.components[1], k.components[2], k.components[3]});
        CgiColrSpec target;
        std::memset(&target, 0xAA, sizeof target);
        // Set after the fill, which would overwrite it. It matters when the device names no model:
        // the target's own model word then chooses the conversion.
        target.model = k.targetModel;
        ConvertColrModel(c, &source, &target);
        EXPECT_EQ(target.model, k.model);
        // At colour precision 8 a component is the low byte of its slot, so that byte alone is
        // compared; 0xAA there means that the conversion did not touch it.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(target.component[i].u8, k.expected[i]) << "component " << i;
    }
    CgiGlobalFree(c);
}

// The colour writers reverse a colour as RevColors and RevRGB do on the
// handle: the operand written under a reversal mode is the operand written
// without one, reversed by them, whatever the colour precision, the extents
// and the model.
TEST_F(Put20, ColourWritersReverseAsTheReversalFunctionsDo) {
    constexpr int16_t kCode = 0x504;
    // A fixed seed makes a run repeatable with the same standard library, and the trace below
    // names the trial that failed.
    std::mt19937 random(27122026);
    auto pick = [&random](std::initializer_list<uint32_t> values) {
        return values.begin()[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
    };
    // Six words in ten come from the list of edge values around the 8-bit, 16-bit and 32-bit
    // limits; the others are random over all 32 bits.
    auto word = [&] { return std::bernoulli_distribution(0.6)(random) ? pick({0, 1, 100, 200, 255, 256, 0xFFFF, 0xFFFFFFFFu}) : uint32_t(random()); };
    // The operand of one colour element written with the reversal mode.
    auto operand = [this](uint16_t reversal, auto write) {
        // Sets the mode on each call, so a write with mode 0 is not affected by the mode of the
        // write before it.
        c()->colourReversal = reversal;
        _Cput20_hdr(c(), kCode);
        write();
        _Cput20_end(c());
        // One write at a time is kept: the driver's record stays small.
        const std::vector<uint8_t> bytes = driver_.ops.back().bytes;
        // Cleared after the bytes have been copied out, so the vector returned does not depend on
        // the driver's record.
        driver_.ops.clear();
        // The header is taken off because the reversal functions work on the operand's bytes
        // alone.
        return std::vector<uint8_t>(bytes.begin() + CGI_ELEMENT_HEADER_SIZE, bytes.end());
    };
    for (int trial = 0; trial < 2000; ++trial) {
        CgiContext *k = c();
        // Precision 32 is listed twice and is therefore drawn twice as often. 0 stands for a
        // precision that is none of the four.
        k->colourPrecision = uint16_t(pick({8, 16, 24, 32, 32, 0}));
        const bool fullByte = std::bernoulli_distribution(0.5)(random);
        // Half of the trials use the plain extent from 0 to 255 for the three components. In the
        // others the bounds are drawn freely, so a lower bound may equal or exceed its upper one.
        for (int i = 0; i < 6; ++i) k->colourValueExtent[i] = fullByte ? (i < 3 ? 0 : 255) : word();
        for (int i = 0; i < 7; ++i) k->colourDescExtentUpper[i] = word();
        // 0 and 5 are drawn as well as 1 to 4, so the writers and the reversal functions must also
        // agree on modes at and beyond the ends of that range.
        const auto mode = uint16_t(pick({1, 2, 3, 4, 0, 5}));
        SCOPED_TRACE(testing::Message() << "trial " << trial << " precision " << k->colourPrecision << " mode " << mode);

        // A colour spec to a driver of specs.
        k->requestedColourMode = 3;
        k->grantedColourMode = 3;
        // With every model bit set the spec goes out in its own model, so no conversion changes
        // the components between the two writes.
        k->deviceColourModels = 0xFFFFFFFFu;
        CgiColrSpec spec{};
        spec.model = pick({CGI_COLR_RGB, CGI_COLR_CMYK, CGI_COLR_GREY});
        spec.tint.u32 = 100;
        for (CgiIntSlot &component : spec.component) component.u32 = word();
        auto writeSpec = [&] { _Cput20_co(c(), 1, &spec); };
        // The same operand is written twice in the same settings, here without reversal and below
        // with it; the reversal is then the one difference between the two.
        std::vector<uint8_t> expected = operand(0, writeSpec);
        // Must hold before the bytes are treated as one CgiColrSpec8 in the next step.
        ASSERT_EQ(expected.size(), sizeof(CgiColrSpec8));
        // Reverses the written bytes in place. The mode is passed as an argument, since the
        // context's own reversal mode is still 0 from the write before.
        RevColors(k, 1, reinterpret_cast<CgiColrSpec8 *>(expected.data()), mode);
        EXPECT_EQ(operand(mode, writeSpec), expected) << "model " << spec.model;

        // A direct colour to a direct driver, and a list of direct colours.
        k->requestedColourMode = 1;
        k->grantedColourMode = 1;
        CgiDirectColour direct[2] = {};
        for (CgiDirectColour &colour : direct) {
            for (CgiIntSlot &component : colour.component) component.u32 = word();
        }
        CgiColrSpec directSlot{};  // a colour operand slot, the direct colour in its first 12 bytes
        std::memcpy(&directSlot, &direct[0], sizeof direct[0]);
        auto writeDirect = [&] { _Cput20_co(c(), 1, &directSlot); };
        expected = operand(0, writeDirect);
        // Reverses the colour at the start of the operand; the bytes after it are compared too, so
        // the writer must leave them as they are without reversal.
        RevRGB(k, expected.data(), mode);
        EXPECT_EQ(operand(mode, writeDirect), expected) << "direct colour";
        auto writeList = [&] { _Cput20_cd(c(), 2, direct); };
        expected = operand(0, writeList);
        ASSERT_EQ(expected.size(), 6u);
        // The list packs its colours in three bytes each, so the second starts at offset 3 and is
        // reversed by a call of its own.
        RevRGB(k, expected.data(), mode);
        RevRGB(k, expected.data() + 3, mode);
        EXPECT_EQ(operand(mode, writeList), expected) << "direct colour list";
    }
}

// A VDC slot read as a double by the VDC type and precision; fixed-point
// forms are decoded like every other VDC reader decodes them.
TEST(Put20Writers, VdcSlotAsDouble) {
    struct VdcCase {
        uint16_t type, integerPrecision, realForm;
        std::vector<uint8_t> slot;
        double value;
    };
    // 0x40200000 is the bit pattern of 2.5 as a float32. Where the type or the precision has no
    // decoding, the reader returns 0.0, while the point writer leaves the bytes in its buffer
    // alone. The values are exact in binary, so they can be compared for equality.
    const VdcCase kinds[] = {
        {0, 16, 1, slots(Bytes().i16(-7).any(6)), -7.0},
        {0, 24, 1, slots(Bytes().i32(-70000).any(4)), -70000.0},
        {0, 8, 1, slots(Bytes().i16(-7).any(6)), 0.0},
        {1, 16, 0, slots(Bytes().u32(0x40200000u).any(4)), 2.5},
        {1, 16, 1, slots(Bytes().f64(-0.125)), -0.125},
        {1, 16, 2, slots(Bytes().u16(0x8001).u16(0).any(4)), -1.0},
        {2, 16, 1, slots(Bytes().f64(1.0)), 0.0},
    };
    // No driver is bound here either: the reader depends on the type, the precision and the real
    // form, which each case sets together.
    CgiContext *c = CgiGlobalAlloc(0);
    ASSERT_NE(c, nullptr);
    for (const VdcCase &k : kinds) {
        c->vdcType = k.type;
        c->vdcIntegerPrecision = k.integerPrecision;
        c->vdcRealPrecisionForm = k.realForm;
        EXPECT_EQ(_Cvdcslot_to_CDOUBLE(c, k.slot.data()), k.value)
            << "type " << k.type << " precision " << k.integerPrecision << " form " << k.realForm;
    }
    CgiGlobalFree(c);
}

}  // namespace
