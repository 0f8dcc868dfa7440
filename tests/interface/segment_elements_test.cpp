// Segment, raster and bitmap elements side by side: each call written on a
// handle bound to a 2.0 driver and on one bound to a 1.x driver, checked
// against bytes worked out by hand; the pel data's byte count; the
// inquiries, whose answers a recording driver gives in place (2.0) or
// through its read operation (1.x); and the inquiries that do nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::checkSideBySide;
using twem_test::EncodingBinding;
using twem_test::header;
using twem_test::indexedColour;
using twem_test::intPointSlots;
using twem_test::RecordingDriver;
using twem_test::SideBySide;
using twem_test::slots16;
using twem_test::slotsF64;
using twem_test::vdc16;

// A 1.x point: f64 x, f64 y.
Bytes &point1x(Bytes &b, double x, double y) { return b.f64(x).f64(y); }

// Real VDC on the extent (10, 20)-(12, 21): the 1.x scale is 16383 / 2 =
// 8191.5 with the origin at (10, 20).
const std::function<void(CGIHANDLE)> realExtent = twem_test::realVdcExtent(10, 20, 12, 21);

// Takes b by value, so a freshly built header chain can be passed straight in and the result
// extended with further operands. The caller's own object stays unchanged, so the return value
// must be used.
Bytes reals(Bytes b, std::initializer_list<double> values) {
    for (double v : values) b.f64(v);
    return b;
}

// The values run from -3 in steps of 0.5 up to 4.5. Each is exact as a double, so bytes can be
// compared without a tolerance, and no two are equal, so a swapped pair would show.
std::vector<double> sixteen() {
    std::vector<double> m(16);
    for (int i = 0; i < 16; ++i) m[i] = i * 0.5 - 3;
    return m;
}

// Appends the reals in index order, the same order in which the call receives them. After the
// index and its pad the length is 8 + 16 * 8 = 136.
Bytes copy3D(Bytes b) {
    for (double v : sixteen()) b.f64(v);
    return b;
}

// Each row gives a name, an optional step that sets the VDC extent, the call, and the bytes
// expected on 2.0 and then on 1.x. The two expectations differ in just one row here, the
// translation under a real extent.
TEST(SegmentElements, SegmentElementsInBothEncodings) {
    // A row's lambda captures this array by reference, so it has to live until the loop over the
    // cases is done.
    const int16_t filter[2] = {3, -1};
    const SideBySide cases[] = {
        {"copy segment: index, four reals, two VDC values, the flag", nullptr,
         [](CGIHANDLE h) {
             // Integer VDC values are sent as reals in both encodings, so the length is 4 + 4 + 6
             // * 8 + 2 = 58 either way.
             CCopySeg(h, slots16({5}).data(), slotsF64({0.5, -1.25, 2, 3}).data(), vdc16({3, -4}).data(), 1);
         },
         reals(header(0x801, 58).i32(5).any(4), {0.5, -1.25, 2, 3, 3, -4}).i16(1),
         reals(header(0x801, 58).i32(5).any(4), {0.5, -1.25, 2, 3, 3, -4}).i16(1)},
        {"copy segment under real VDC: the translation by the 1.x scale", realExtent,
         [](CGIHANDLE h) {
             // On 1.x the translation is scaled and rounded: 1.0 * 8191.5 = 8191.5 gives 8192 and
             // 0.5 * 8191.5 = 4095.75 gives 4096. The origin (10, 20) is not subtracted, since a
             // translation is a distance and not a position. The four matrix reals are left
             // unscaled.
             CCopySeg(h, slots16({5}).data(), slotsF64({1, 0, 0, 1}).data(), slotsF64({1.0, 0.5}).data(), 0);
         },
         reals(header(0x801, 58).i32(5).any(4), {1, 0, 0, 1, 1.0, 0.5}).i16(0),
         reals(header(0x801, 58).i32(5).any(4), {1, 0, 0, 1, 8192, 4096}).i16(0)},
        {"inheritance filter: n values, then e", nullptr,
         [&filter](CGIHANDLE h) { CSetInhFilter(h, 2, filter, 1); }, header(0x802, 6).i16(3).i16(-1).i16(1),
         header(0x802, 6).i16(3).i16(-1).i16(1)},
        {"inheritance filter with n = 0: e alone", nullptr, [](CGIHANDLE h) { CSetInhFilter(h, 0, nullptr, 1); },
         header(0x802, 2).i16(1), header(0x802, 2).i16(1)},
        {"clip inheritance", nullptr, [](CGIHANDLE h) { CSetClipInh(h, 2); }, header(0x803, 2).i16(2),
         header(0x803, 2).i16(2)},
        {"segment highlighting", nullptr, [](CGIHANDLE h) { CSetSegHighl(h, slots16({5}).data(), 1); },
         header(0x805, 6).i32(5).i16(1), header(0x805, 6).i32(5).i16(1)},
        {"segment display priority", nullptr,
         [](CGIHANDLE h) { CSetSegDispPri(h, slots16({5}).data(), slots16({-7}).data()); },
         header(0x806, 8).i32(5).i32(-7), header(0x806, 8).i32(5).i32(-7)},
        {"segment pick priority", nullptr,
         [](CGIHANDLE h) { CSetSegPickPri(h, slots16({5}).data(), slots16({7}).data()); },
         header(0x807, 8).i32(5).i32(7), header(0x807, 8).i32(5).i32(7)},
        {"3D copy segment: index and sixteen reals", nullptr,
         [](CGIHANDLE h) {
             std::vector<double> m = sixteen();
             std::vector<uint8_t> slots(m.size() * 8);
             std::memcpy(slots.data(), m.data(), slots.size());
             C_CopySeg3D(h, slots16({6}).data(), slots.data());
         },
         copy3D(header(0x8FD, 136).i32(6).any(4)), copy3D(header(0x8FD, 136).i32(6).any(4))},
    };
    for (const SideBySide &c : cases) checkSideBySide(c);
}

TEST(SegmentElements, RasterAndBitmapElementsInBothEncodings) {
    // The five calls share one signature and one operand layout, so a function pointer and an
    // element code are enough to describe each.
    struct IntegerRow {
        CGIHANDLE (*set)(CGIHANDLE, const void *);
        int32_t code;
    };
    for (IntegerRow r : {IntegerRow{CSetDrawMode, 0x906}, IntegerRow{CSetFillBitmap, 0x908},
                         IntegerRow{CDelBitmap, 0xA03}, IntegerRow{CSetDrawBitmap, 0xA04},
                         IntegerRow{CSetDisplayBitmap, 0xA05}}) {
        // The negative value checks that the sign survives when the integer is widened to the 32
        // bits of the element.
        checkSideBySide({"one index or integer", nullptr, [r](CGIHANDLE h) { r.set(h, slots16({-3}).data()); },
                         header(r.code, 4).i32(-3), header(r.code, 4).i32(-3)});
    }
    // A 2.0 point takes 24 bytes and a 1.x point 16. After the index and pad, three points make 8
    // + 72 = 80 on 2.0 and 8 + 48 = 56 on 1.x.
    Bytes twoOp20 = header(0x909, 80).i32(6).any(4).point20(1, 2).point20(3, 4).point20(5, 6);
    Bytes twoOp1x = header(0x909, 56).i32(6).any(4);
    // point1x appends to the object it is given, so the result can be ignored here, unlike that of
    // reals above.
    point1x(point1x(point1x(twoOp1x, 1, 2), 3, 4), 5, 6);
    // The second index sits between the points and needs its own pad: 8 + 48 + 8 + 72 + 4 = 140.
    // With 16-byte points the same sum is 8 + 32 + 8 + 48 + 4 = 100.
    Bytes threeOp20 = header(0x90A, 140).i32(6).any(4).point20(1, 2).point20(3, 4).i32(7).any(4);
    threeOp20.point20(5, 6).point20(7, 8).point20(9, 10).i32(11);
    Bytes threeOp1x = header(0x90A, 100).i32(6).any(4);
    point1x(point1x(threeOp1x, 1, 2), 3, 4).i32(7).any(4);
    point1x(point1x(point1x(threeOp1x, 5, 6), 7, 8), 9, 10).i32(11);
    const SideBySide cases[] = {
        {"bitmap foreground colour: a colour operand", nullptr,
         [](CGIHANDLE h) {
             // The same colour specification takes 24 bytes on 2.0, index and pad, but on 1.x just
             // the 4 bytes of the index.
             CgiColrSpec colour = indexedColour(5);
             CSetBitmapForeColr(h, &colour);
         },
         header(0x907, 24).u32(5).any(20), header(0x907, 4).u32(5)},
        {"two-operand block transfer: one point each", nullptr,
         [](CGIHANDLE h) {
             C2OpBlt(h, slots16({6}).data(), intPointSlots({{1, 2}}).data(), intPointSlots({{3, 4}}).data(),
                     intPointSlots({{5, 6}}).data());
         },
         twoOp20, twoOp1x},
        {"three-operand block transfer", nullptr,
         [](CGIHANDLE h) {
             // The first point argument supplies two points and the later ones one each, which is
             // why index 7 follows the second point in the expected bytes.
             C3OpBlt(h, slots16({6}).data(), intPointSlots({{1, 2}, {3, 4}}).data(), slots16({7}).data(),
                     intPointSlots({{5, 6}}).data(), intPointSlots({{7, 8}}).data(), intPointSlots({{9, 10}}).data(),
                     slots16({11}).data());
         },
         threeOp20, threeOp1x},
    };
    for (const SideBySide &c : cases) checkSideBySide(c);
}

// Pel data of w x h pels of b bits: w * h * b / 8 bytes, rounded down, the
// count kept whole past 16 bits; negative bits send the data's address.
TEST(SegmentElements, PelArrayCarriesItsDataByTheSizeAndBits) {
    static uint8_t data[40000];
    // The pattern 1, 8, 15 and so on takes all 256 byte values before it repeats, since 7 is odd,
    // so data sent from a slightly wrong start would not match.
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    auto pel = [](CGIHANDLE h, int32_t w, int32_t rows, int32_t bits) {
        CPelArray(h, intPointSlots({{1, 2}}).data(), slots16({w, rows}).data(), slots16({4, 5}).data(), 1, 2,
                  slots16({6}).data(), 3, slots16({bits}).data(), data);
    };
    // The fixed operands come to 24 + 4 * 4 + 2 + 2 + 4 + 2 + 2 + 4 = 56 bytes, and n is the
    // number of data bytes that follow. The bits field ends on a multiple of 4 and the data starts
    // right after it.
    auto operands20 = [](uint32_t n, int32_t w, int32_t rows, int32_t bits) {
        return header(0x901, 56 + n).point20(1, 2).i32(w).i32(rows).i32(4).i32(5).i16(1).i16(2).i32(6).i16(3).any(2).i32(bits);
    };
    // The length is 8 less than on 2.0, because the single point shrinks from 24 to 16 bytes.
    auto operands1x = [](uint32_t n, int32_t w, int32_t rows, int32_t bits) {
        Bytes b = header(0x901, 48 + n);
        return point1x(b, 1, 2).i32(w).i32(rows).i32(4).i32(5).i16(1).i16(2).i32(6).i16(3).any(2).i32(bits);
    };
    auto withData = [](Bytes b, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) b.u8(data[i]);
        return b;
    };
    struct Case {
        int32_t w, rows, bits;
        uint32_t bytes;
    };
    // 10 * 3 * 8 / 8 is 30; 10 * 3 * 1 / 8 is 3.75 and gives 3; a zero width still sends the
    // element, without data. The last case has 320000 bits and 40000 bytes, the latter past the
    // signed 16-bit limit of 32767, and uses the array to its end.
    for (Case k : {Case{10, 3, 8, 30}, Case{10, 3, 1, 3}, Case{0, 3, 8, 0}, Case{200, 200, 8, 40000}}) {
        checkSideBySide({"pel data", nullptr, [&](CGIHANDLE h) { pel(h, k.w, k.rows, k.bits); },
                         withData(operands20(k.bytes, k.w, k.rows, k.bits), k.bytes),
                         withData(operands1x(k.bytes, k.w, k.rows, k.bits), k.bytes)});
    }
    const auto address = reinterpret_cast<uintptr_t>(&data[0]);
    Bytes address20 = operands20(sizeof(uintptr_t), 10, 3, -1);
    Bytes address1x = operands1x(sizeof(uintptr_t), 10, 3, -1);
    for (size_t i = 0; i < sizeof(uintptr_t); ++i) {
        // The address is expected with its least significant byte first, in as many bytes as a
        // pointer has on the platform.
        address20.u8(static_cast<uint8_t>(address >> (8 * i)));
        address1x.u8(static_cast<uint8_t>(address >> (8 * i)));
    }
    checkSideBySide({"negative bits: the data's address", nullptr, [&](CGIHANDLE h) { pel(h, 10, 3, -1); }, address20,
                     address1x});

    for (bool is20 : {true, false}) {
        SCOPED_TRACE(is20 ? "2.0" : "1.x");
        // Just one size is negative in each case: with both negative the product would be
        // positive, and a check on the product alone would miss it.
        for (Case k : {Case{-10, 3, 8, 0}, Case{10, -3, 8, 0}}) {
            // A fresh binding for each case keeps the pending error of the previous one from
            // satisfying the check.
            EncodingBinding b(is20);
            const size_t from = b.driver.writes().size();
            pel(b.h(), k.w, k.rows, k.bits);
            EXPECT_EQ(b.driver.writes().size(), from) << "a negative size drops the element";
            EXPECT_EQ(b.c()->pendingError, CGI_ERR_BAD_OPERAND);
        }
    }
}

// A driver that answers the inquiry of `code`: in place on 2.0, through its
// read operation on 1.x.
void answer(EncodingBinding &b, bool is20, int32_t code, const Bytes &reply20, const Bytes &reply1x) {
    if (is20) {
        // The hook compares the first four bytes with the code, so other writes pass through
        // untouched. The reply is captured as a copy, because the hook stays in the driver after
        // this function returns.
        b.driver.onWrite = [code, reply = reply20.data()](uint8_t *buffer, uint32_t) {
            int32_t got;
            std::memcpy(&got, buffer, sizeof got);
            if (got == code) std::memcpy(buffer, reply.data(), reply.size());
        };
    } else {
        b.driver.onRead = [reply = reply1x.data()](uint8_t *buffer, uint32_t length) {
            // A buffer too short for the reply yields 0 bytes read instead of a partial answer.
            // The type is spelled out because both returns of the lambda must deduce int32_t.
            if (length < reply.size()) return int32_t{0};
            std::memcpy(buffer, reply.data(), reply.size());
            return static_cast<int32_t>(reply.size());
        };
    }
}

// Integer VDC slots at precision 16: the 16-bit values of each slot.
std::vector<int16_t> vdcValues(const std::vector<uint8_t> &slots) {
    // Only the first two bytes of each 8-byte slot are looked at, so an output of 32 bytes gives
    // four values.
    std::vector<int16_t> values(slots.size() / 8);
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&values[i], &slots[8 * i], 2);
    return values;
}

TEST(SegmentElements, InquiriesSendTheRequestAndReadTheAnswer) {
    CgiFontRecord font{};
    font.index.u32 = 3;
    struct Case {
        const char *name;
        int32_t code;
        std::function<void(CGIHANDLE, void *)> ask;
        Bytes request20, request1x;
        Bytes reply20, reply1x;
        size_t outBytes;
        std::vector<int16_t> expected;  // 16-bit values at the start of each 8-byte slot (4-byte for an integer)
        bool integer;
    };
    // The font takes 68 bytes on 2.0, its index and 64 more, but just the index on 1.x. With three
    // points 8 bytes shorter each, the length falls from 214 by 64 + 24 to 126.
    Bytes text20 = header(0x6FC, 214).point20(1, 2).point20(3, 4).f64(0.5).f64(2).f64(7).f64(1).f64(2).f64(3).f64(4);
    text20.i16(1).i16(2).i16(3).any(2).i32(3).any(64).i16(4).any(2).point20(5, 6).u32(2).text("ab");
    Bytes text1x = header(0x6FC, 126);
    point1x(point1x(text1x, 1, 2), 3, 4).f64(0.5).f64(2).f64(7).f64(1).f64(2).f64(3).f64(4);
    text1x.i16(1).i16(2).i16(3).any(2).i32(3).i16(4).any(2);
    point1x(text1x, 5, 6).u32(2).text("ab");
    Bytes textReply20, textReply1x;
    // Each x of i + 0.4 must come back as i and each y of -i - 0.6 as -i - 1. Cutting off the
    // fraction would turn -0.6 into 0 and fail.
    for (int i = 0; i < 5; ++i) {
        textReply20.point20(i + 0.4, -i - 0.6);
        point1x(textReply1x, i + 0.4, -i - 0.6);
    }
    Bytes bitmap1x = header(0xA02, 34);
    point1x(point1x(bitmap1x, 1, 2), 3, 4).i16(1);
    // These replies complete the rounding check: 2.6 has to become 3, which rounding down would
    // miss, and the half in -7.5 goes to -8.
    Bytes extentReply20 = Bytes().point20(1.4, 2.6).point20(-7.5, 100);
    Bytes extentReply1x;
    point1x(point1x(extentReply1x, 1.4, 2.6), -7.5, 100);
    const Case cases[] = {
        {"inserted object extent: no request operands, two points back", 0x8FF,
         [](CGIHANDLE h, void *out) { C_InqInsObjExtent(h, out); }, header(0x8FF, 0), header(0x8FF, 0), extentReply20,
         extentReply1x, 32, {1, 3, -8, 100}, false},
        {"bitmap creation: two points and e, the new bitmap back", 0xA02,
         [](CGIHANDLE h, void *out) { CCreateBitmap(h, intPointSlots({{1, 2}, {3, 4}}).data(), 1, out); },
         header(0xA02, 50).point20(1, 2).point20(3, 4).i16(1),
         bitmap1x, Bytes().i32(42), Bytes().i32(42), 4, {42}, true},
        {"text extent: twelve operands, five points back", 0x6FC,
         [&font](CGIHANDLE h, void *out) {
             const int16_t pair[2] = {2, 3};
             CInqTextExtent(h, intPointSlots({{1, 2}, {3, 4}}).data(), slotsF64({0.5}).data(), slotsF64({2}).data(),
                            vdc16({7}).data(), vdc16({1, 2, 3, 4}).data(), 1, pair, &font, 4,
                            intPointSlots({{5, 6}}).data(), "ab", out);
         },
         text20, text1x, textReply20, textReply1x, 80, {0, -1, 1, -2, 2, -3, 3, -4, 4, -5}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool is20 : {true, false}) {
            SCOPED_TRACE(is20 ? "2.0" : "1.x");
            EncodingBinding b(is20);
            // The reply has to be in place before the call, since on 2.0 it is given during the
            // write itself.
            answer(b, is20, c.code, c.reply20, c.reply1x);
            const size_t from = b.driver.writes().size();
            // The fill makes an untouched slot read as -4370, a value that none of the expected
            // answers contains.
            std::vector<uint8_t> out(c.outBytes, 0xEE);
            c.ask(b.h(), out.data());
            EXPECT_TRUE((is20 ? c.request20 : c.request1x).matches(twem_test::writtenSince(b.driver, from)));
            EXPECT_EQ(b.c()->pendingError, 0);
            // An integer answer is compared through its first 16 bits, as the context works at
            // precision 16, although the driver replied with 32.
            if (c.integer) {
                int16_t value;
                std::memcpy(&value, out.data(), 2);
                EXPECT_EQ(std::vector<int16_t>{value}, c.expected);
            } else {
                EXPECT_EQ(vdcValues(out), c.expected);
            }
        }
    }
}

// These inquiries return the handle as if they had succeeded, so the return value does not tell a
// caller that no answer was stored.
TEST(SegmentElements, UnservedDeviceInquiriesLeaveTheirArgumentsAlone) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    // Taken after binding; the comparison at the end covers the driver's whole list of operations,
    // not just its writes.
    const size_t ops = driver.ops.size();
    uint8_t a[64], b[64];
    std::memset(a, 0xEE, sizeof a);
    std::memset(b, 0xEE, sizeof b);
    CGIHANDLE (*const one[])(CGIHANDLE, void *) = {CInqDeviceViewport, CInqDrawBitmap,  CInqDisplayBitmap,
                                                   CInqDrawMode,       CInqFillBitmap, CInqDiplayableBitmap};
    for (auto inquiry : one) EXPECT_EQ(inquiry(handle.get(), a), handle.get());
    EXPECT_EQ(CInqDispSurf(handle.get(), a, b), handle.get());
    for (uint8_t byte : a) EXPECT_EQ(byte, 0xEE);
    for (uint8_t byte : b) EXPECT_EQ(byte, 0xEE);
    EXPECT_EQ(driver.ops.size(), ops) << "the driver hears nothing";
}

}  // namespace
