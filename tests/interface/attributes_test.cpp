// Attribute elements: their bytes in the 2.0 encoding worked out by hand,
// the colours held back while colours are deferred and released by the
// first colour table, the reduction of a large first colour table and the
// remap of later indexed colours, the character coding a character set
// index selects, and the allocation failures of the colour table.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::DriverOp;
using twem_test::ElementCase;
using twem_test::element;
using twem_test::RecordingDriver;
using twem_test::slots16;
using twem_test::slotsF64;
using twem_test::vdc16;

// A 2.0 colour operand holding an index: the 32-bit index, then pad.
Bytes colourIndex(Bytes b, uint32_t index) {
    // The 4 index bytes and the 20 that follow make the 24 operand bytes announced by the header
    // already in b. Since b is taken by value and returned, calls can be nested to append several
    // colours in a row.
    b.u32(index).any(20);
    return b;
}

// Element codes of the writes from position from onward, in the order the driver got them. A test
// notes writes().size() as a mark and passes it here later, so earlier output drops out; a mark at
// the end gives an empty list. The code is read from the first four bytes, so a write must be at
// least that long, and one holding several elements shows just its first.
std::vector<int32_t> codesSince(const RecordingDriver &driver, size_t from) {
    std::vector<int32_t> codes;
    auto writes = driver.writes();
    for (size_t i = from; i < writes.size(); ++i) {
        int32_t code;
        std::memcpy(&code, writes[i].bytes.data(), sizeof code);
        codes.push_back(code);
    }
    return codes;
}

// Each case names a scenario, makes the calls and gives the complete bytes they must produce, in
// call order. The last member pairs the high and low code bytes of the expected elements outside
// the 0x5xx range: 0x206 and 0x203 give {2, 6} and {2, 3}. Cases with attribute elements alone
// leave it empty.
TEST(Attributes, ElementsOfA20Context) {
    // Static so that the lambdas below can use it without capturing it.
    static const auto index3 = slots16({3});
    const ElementCase cases[] = {
        {"line bundle index", [](CGIHANDLE h) { CSetLineInd(h, index3.data()); }, element(0x501, 4).i32(3), {}},
        {"line type, sign-extended",
         [](CGIHANDLE h) {
             // The producer's slot carries 16 bits and the element 32. A negative value shows that
             // the sign is kept: zero extension would give 65534 instead of -2.
             auto s = slots16({-2});
             CSetLineType(h, s.data());
         },
         element(0x502, 4).i32(-2), {}},
        {"absolute line width: a VDC value",
         [](CGIHANDLE h) {
             // An integer VDC value of 2 bytes leaves as an 8-byte real, so the operand length is
             // 8 and not that of the producer's type.
             auto s = vdc16({7});
             CSetLineWidth(h, s.data());
         },
         element(0x503, 8).f64(7.0), {}},
        {"scaled line width: a real times extent size / 1000, truncated to integer VDC",
         [](CGIHANDLE h) {
             // Extent and mode go first because the width is scaled by them. The size taken from
             // this 1000 by 500 extent is 1000: 2.5 * 1000 / 1000 = 2.5, cut to 2 as VDC are
             // integers here. With 500 the result would be 1.
             auto extent = twem_test::intPointSlots({{0, 0}, {1000, 500}});
             CSetVDCExtent(h, extent.data());
             CSetLineWidthSpecMode(h, 1);
             auto s = slotsF64({2.5});
             CSetLineWidth(h, s.data());
         },
         element(0x206, 48).point20(0, 0).point20(1000, 500).header20(0x203, 2, 0).i16(1)
             .header20(0x503, 8, 0).f64(2.0),
         {{2, 6}, {2, 3}}},
        {"scaled marker size: a real times extent size / 100",
         [](CGIHANDLE h) {
             // Markers divide by 100 where line widths divide by 1000: 2.0 * 1000 / 100 = 20. The
             // different divisor is why this case has its own numbers on the same extent.
             auto extent = twem_test::intPointSlots({{0, 0}, {1000, 500}});
             CSetVDCExtent(h, extent.data());
             CSetMarkerSizeSpecMode(h, 1);
             auto s = slotsF64({2.0});
             CSetMarkerSize(h, s.data());
         },
         element(0x206, 48).point20(0, 0).point20(1000, 500).header20(0x204, 2, 0).i16(1)
             .header20(0x507, 8, 0).f64(20.0),
         {{2, 6}, {2, 4}}},
        {"scaled edge width under real VDC",
         [](CGIHANDLE h) {
             // The VDC type has to change before the extent, whose slots are then read as reals.
             // The width becomes 0.5 * 4000 / 1000 = 2.0; the short side of 250 would give 0.125.
             CSetVDCType(h, 1);
             auto extent = slotsF64({0, 0, 4000, 250});
             CSetVDCExtent(h, extent.data());
             CSetEdgeWidthSpecMode(h, 1);
             auto s = slotsF64({0.5});
             CSetEdgeWidth(h, s.data());
         },
         element(0x103, 2).i16(1).header20(0x206, 48, 0).point20(0, 0).point20(4000, 250)
             .header20(0x205, 2, 0).i16(1).header20(0x51C, 8, 0).f64(2.0),
         {{1, 3}, {2, 6}, {2, 5}}},
        {"line colour", [](CGIHANDLE h) {
             CgiColrSpec c = twem_test::indexedColour(4);
             CSetLineColr(h, &c);
         }, colourIndex(element(0x504, 24), 4), {}},
        {"marker index, type, size and colour",
         [](CGIHANDLE h) {
             auto size = vdc16({12});
             CgiColrSpec c = twem_test::indexedColour(2);
             CSetMarkerInd(h, index3.data());
             CSetMarkerType(h, index3.data());
             CSetMarkerSize(h, size.data());
             CSetMarkerColr(h, &c);
         },
         colourIndex(element(0x505, 4).i32(3).header20(0x506, 4, 0).i32(3).header20(0x507, 8, 0).f64(12)
                         .header20(0x508, 24, 0), 2),
         {}},
        {"text font index: a font record with the index, then its text font index",
         [](CGIHANDLE h) {
             // One call yields two elements: a 68-byte record of the 4-byte index and 64 further
             // bytes, then the plain index element. A maintainer changing one of the two must keep
             // the pair and its order.
             auto s = slots16({7});
             CSetTextFontInd(h, s.data());
         },
         element(0x5FD, 68).i32(7).any(64).header20(0x50A, 4, 0).i32(7), {}},
        {"text font record",
         [](CGIHANDLE h) {
             // Zero initialization leaves the name terminated and the unset fields defined. The
             // expected bytes pin down the index and the record's length of 4 + 64, while the
             // name's 64 bytes are left open.
             CgiFontRecord font{};
             font.index.i16 = 3;
             std::strcpy(font.name, "Serif");
             CSetTextFont(h, &font);
         },
         element(0x5FD, 68).i32(3).any(64).header20(0x50A, 4, 0).i32(3), {}},
        {"text index, precision, expansion and spacing",
         [](CGIHANDLE h) {
             // The vector holds raw bytes with 8 to a real, so &reals[8] is the second real,
             // -0.25, and not a ninth value.
             auto reals = slotsF64({1.5, -0.25});
             CSetTextInd(h, index3.data());
             CSetTextPrec(h, 2);
             CSetCharExpanFactor(h, &reals[0]);
             CSetCharSpace(h, &reals[8]);
         },
         element(0x509, 4).i32(3).header20(0x50B, 2, 0).i16(2).header20(0x50C, 8, 0).f64(1.5)
             .header20(0x50D, 8, 0).f64(-0.25),
         {}},
        {"text colour, height, orientation and path",
         [](CGIHANDLE h) {
             CgiColrSpec c = twem_test::indexedColour(9);
             auto height = vdc16({120});
             // Two vectors of two values each, sent as four 8-byte reals, which gives the 32
             // operand bytes of 0x510.
             auto vectors = vdc16({0, 1, 1, 0});
             CSetTextColr(h, &c);
             CSetCharHt(h, height.data());
             CSetCharOri(h, vectors.data());
             CSetTextPath(h, 3);
         },
         colourIndex(element(0x50E, 24), 9).header20(0x50F, 8, 0).f64(120).header20(0x510, 32, 0)
             .f64(0).f64(1).f64(1).f64(0).header20(0x511, 2, 0).i16(3),
         {}},
        {"text alignment: two enums, pad, two reals",
         [](CGIHANDLE h) {
             // The two enums take 2 bytes each, and 4 bytes of pad bring the reals to offset 8: 2
             // + 2 + 4 + 8 + 8 = 24.
             int16_t alignment[2] = {2, 3};
             auto continuous = slotsF64({0.5, 0.25});
             CSetTextAlign(h, alignment, continuous.data());
         },
         element(0x512, 24).i16(2).i16(3).any(4).f64(0.5).f64(0.25), {}},
        {"character set and alternate character set",
         [](CGIHANDLE h) {
             // An index sits at the start of a 4-byte slot, so the second one is at byte 4. The
             // same stepping by 4 serves the pattern table calls below.
             auto s = slots16({1, 2});
             CSetCharSetInd(h, &s[0]);
             CSetAltCharSetInd(h, &s[4]);
         },
         element(0x513, 4).i32(1).header20(0x514, 4, 0).i32(2), {}},
        {"fill attributes",
         [](CGIHANDLE h) {
             CgiColrSpec c = twem_test::indexedColour(6);
             auto point = twem_test::intPointSlots({{10, -20}});
             CSetFillInd(h, index3.data());
             CSetFillIntStyle(h, 1);
             CSetFillColr(h, &c);
             CSetFillHatchInd(h, index3.data());
             CSetFillPatInd(h, index3.data());
             CSetFillRefPt(h, point.data());
         },
         colourIndex(element(0x515, 4).i32(3).header20(0x516, 2, 0).i16(1).header20(0x517, 24, 0), 6)
             .header20(0x518, 4, 0).i32(3).header20(0x519, 4, 0).i32(3).header20(0x51F, 24, 0).point20(10, -20),
         {}},
        {"edge attributes",
         [](CGIHANDLE h) {
             CgiColrSpec c = twem_test::indexedColour(8);
             auto width = vdc16({5});
             CSetEdgeInd(h, index3.data());
             CSetEdgeType(h, index3.data());
             CSetEdgeWidth(h, width.data());
             CSetEdgeColr(h, &c);
             CSetEdgeVis(h, 1);
         },
         colourIndex(element(0x51A, 4).i32(3).header20(0x51B, 4, 0).i32(3).header20(0x51C, 8, 0).f64(5)
                         .header20(0x51D, 24, 0), 8)
             .header20(0x51E, 2, 0).i16(1),
         {}},
        {"pattern table 3 x 3 at 8 bits: 9 bytes, rows not padded",
         [](CGIHANDLE h) {
             // Nine cells of 8 bits fill 9 bytes, and the four 32-bit integers before them take
             // 16, hence 25. Padding the rows to an even length would show here as 3 extra bytes.
             auto s = slots16({1, 3, 3, 8});
             const uint8_t cells[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
             CSetPatTable(h, &s[0], &s[4], &s[8], &s[12], cells);
         },
         element(0x520, 25).i32(1).i32(3).i32(3).i32(8).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9), {}},
        {"pattern table 9 x 2 at 1 bit: 2 bytes a row",
         [](CGIHANDLE h) {
             // A row of 9 one-bit cells needs 9 bits and so takes 2 bytes, the last 7 bits unused.
             // Two rows make 4 bytes, and 16 + 4 = 20.
             auto s = slots16({2, 9, 2, 1});
             const uint8_t cells[4] = {0xA5, 0x80, 0x5A, 0x00};
             CSetPatTable(h, &s[0], &s[4], &s[8], &s[12], cells);
         },
         element(0x520, 20).i32(2).i32(9).i32(2).i32(1).u8(0xA5).u8(0x80).u8(0x5A).u8(0x00), {}},
        {"pattern size: two points",
         [](CGIHANDLE h) {
             auto v = vdc16({0, 10, 20, 0});
             CSetPatSize(h, v.data());
         },
         element(0x521, 48).point20(0, 10).point20(20, 0), {}},
        {"aspect source flags: 2n enums",
         [](CGIHANDLE h) {
             // The count passed is 2, yet four flags are read: the count is of pairs. Four 2-byte
             // enums give the length of 8.
             int16_t flags[4] = {1, 0, 3, 1};
             CSetASFs(h, 2, flags);
         },
         element(0x523, 8).i16(1).i16(0).i16(3).i16(1), {}},
        {"pick identifier and pattern deletion write nothing",
         [](CGIHANDLE h) {
             // The calls still hand back the handle, so a producer cannot tell from the result
             // that nothing was written.
             EXPECT_EQ(CSetPickId(h, index3.data()), h);
             EXPECT_EQ(CDelPat(h, index3.data()), h);
         },
         Bytes(), {}},
        {"line and edge type continuation and offset",
         [](CGIHANDLE h) {
             auto offset = slotsF64({0.75});
             CSetLineTypeContinuation(h, 2);
             CSetLineTypeInitOffset(h, offset.data());
             CSetEdgeTypeContinuation(h, 3);
             CSetEdgeTypeInitOffset(h, offset.data());
         },
         element(0x527, 2).i16(2).header20(0x528, 8, 0).f64(0.75).header20(0x52E, 2, 0).i16(3)
             .header20(0x52F, 8, 0).f64(0.75),
         {}},
        {"text score type: index, enum, index, enum",
         [](CGIHANDLE h) {
             // The producer spaces a pair over 8 bytes, with the index at 0 and the enum at 4. The
             // element has 2 bytes of pad after the first enum to align the next index, but none
             // after the last: 4 + 2 + 2 + 4 + 2 = 14.
             uint8_t pairs[16] = {};
             int16_t v[4] = {5, 1, 6, 0};
             std::memcpy(pairs + 0, &v[0], 2);
             std::memcpy(pairs + 4, &v[1], 2);
             std::memcpy(pairs + 8, &v[2], 2);
             std::memcpy(pairs + 12, &v[3], 2);
             CSetTextScoreType(h, 2, pairs);
         },
         element(0x529, 14).i32(5).i16(1).any(2).i32(6).i16(0), {}},
        {"restricted text type and edge caps",
         [](CGIHANDLE h) {
             auto s = slots16({4, 2, 3});
             CSetRestrTextType(h, &s[0]);
             CSetEdgeCap(h, &s[4], &s[8]);
         },
         element(0x52A, 4).i32(4).header20(0x52C, 8, 0).i32(2).i32(3), {}},
        {"interpolated interior: two points, two colours, an enum",
         [](CGIHANDLE h) {
             auto corners = twem_test::intPointSlots({{1, 2}, {3, 4}});
             CgiColrSpec colours[2] = {twem_test::indexedColour(3), twem_test::indexedColour(4)};
             CSetInterpIntDef(h, corners.data(), colours, 2);
         },
         [] {
             // The inner call runs first, so colour 3 precedes colour 4. The length is two points
             // of 24 bytes, two colours of 24 and a 2-byte enum: 48 + 48 + 2 = 98.
             Bytes b = colourIndex(colourIndex(element(0x52B, 98).point20(1, 2).point20(3, 4), 3), 4);
             b.i16(2);
             return b;
         }(),
         {}},
        {"symbol library, colour, size and orientation",
         [](CGIHANDLE h) {
             CgiColrSpec c = twem_test::indexedColour(11);
             // In 0x532 the enum is followed by 6 bytes of pad so that the two sizes start at
             // offset 8: 2 + 6 + 8 + 8 = 24.
             auto size = vdc16({30, 40});
             auto vectors = vdc16({0, 1, 1, 0});
             CSetSymbolLibIndex(h, index3.data());
             CSetSymbolColr(h, &c);
             CSetSymbolSize(h, 1, &size[0], &size[8]);
             CSetSymbolOri(h, vectors.data());
         },
         colourIndex(element(0x530, 4).i32(3).header20(0x531, 24, 0), 11)
             .header20(0x532, 24, 0).i16(1).any(6).f64(30).f64(40)
             .header20(0x533, 32, 0).f64(0).f64(1).f64(1).f64(0),
         {}},
    };
    for (const ElementCase &c : cases) twem_test::checkElementCase(c);
}

// With a precision of -8 the cells are not copied into the element. After the four integers come
// the bytes of the pointer itself, so the producer's array has to stay alive for as long as a
// receiver may read through it.
TEST(Attributes, PatternTableWithANegativePrecisionCarriesTheDataAddress) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    auto s = slots16({1, 4, 4, -8});
    const uint8_t cells[16] = {};
    CSetPatTable(h.get(), &s[0], &s[4], &s[8], &s[12], cells);
    Bytes expected = element(0x520, 16 + CGI_COLOUR_DATA_ADDRESS_BYTES).i32(1).i32(4).i32(4).i32(-8);
    const void *address = cells;
    // Taking the address apart with memcpy gives its bytes in the machine's own order, which is
    // how they are expected in the element.
    uint8_t raw[sizeof address];
    std::memcpy(raw, &address, sizeof address);
    for (uint8_t b : raw) expected.u8(b);
    ASSERT_EQ(driver.writes().size(), 1u);
    EXPECT_TRUE(expected.matches(driver.writes()[0].bytes));
}

TEST(Attributes, PatternTableTooLargeForItsCountIsDropped) {
    // 300 x 300 cells of 8 bits would be 90,000 bytes, more than the colour
    // list's signed 16-bit count can say: nothing is read from the data.
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    auto s = slots16({1, 300, 300, 8});
    // One byte is enough because the call has to give up on the size alone, before it touches the
    // cells.
    const uint8_t cells[1] = {};
    CSetPatTable(h.get(), &s[0], &s[4], &s[8], &s[12], cells);
    EXPECT_TRUE(driver.writes().empty());
    EXPECT_EQ(h.context()->pendingError, CGI_ERR_BAD_OPERAND);
}

// The element table above covers the usual state, where the same call writes 0x50B. Here the word
// is set directly in the context, and the call has to stay silent.
TEST(Attributes, TextPrecisionIsWrittenOnlyWhileTheSecondWordIs0) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    h.context()->secondWord = 1;
    CSetTextPrec(h.get(), 2);
    EXPECT_TRUE(driver.writes().empty());
}

// The colour writer turns a held index into a direct colour through the
// emulator's colour table, which is not part of this build.  This writer
// stands in for it in the colour operand slot: it writes each operand's
// index word, so that the test sees which colour setters wrote and with
// which held colour.
void indexWritingColourWriter(CgiContext *c, int32_t n, const void *slots) {
    // Colour operands lie kColourSpecBytes apart, wider than an index slot, so the indexes are
    // passed on one at a time; a single call with n would step through them at the wrong distance.
    const auto *records = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) _Cput20_ci(c, 1, records + size_t(i) * kColourSpecBytes);
}

// The element a colour setter produces while indexWritingColourWriter is installed: 4 operand
// bytes, without the 20 bytes of pad that colourIndex expects.
Bytes colourElement(int32_t code, uint32_t index) {
    return element(code, 4).u32(index);
}

// Holding needs three things together: a driver that does direct colour, a producer that sends
// indexes, and no colour table sent so far in the picture. Until the table arrives the indexes
// have no colours to become.
TEST(Attributes, ColoursAreHeldUntilTheFirstColourTableOfAnIndexedProducerOnADirectDriver) {
    struct Case {
        const char *name;
        uint32_t word38;  // the colour selection mode the driver does
        int16_t requested;
        bool tableFirst;  // a colour table went out before the setters
        bool held;
    };
    // The first row meets all the conditions and each later row breaks just one, so a failing row
    // points to the condition at fault.
    const Case cases[] = {
        {"indexed producer, direct driver, no colour table yet", 1, 0, false, true},
        {"after the first colour table", 1, 0, true, false},
        {"direct producer", 1, 1, false, false},
        {"indexed driver", 0, 0, false, false},
        {"colour spec driver", 3, 0, false, false},
    };
    // The order in which held colours are released after the table. It is neither numeric nor the
    // order of the setter calls, and heldIndexes below follows it position by position.
    const int32_t setterCodes[] = {0x50E, 0x517, 0x504, 0x508, 0x51D, 0x303};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        // Installed before the handle is bound to the driver, so that the binding sees the
        // selection word of this case.
        driver.fillSupport = [&k](CgiSupportBlock *block, uint8_t *) { block->word[CGI_SUP_COLOUR_SELECTION] = k.word38; };
        BoundHandle handle(driver);
        CGIHANDLE h = handle.get();
        // Swapped in on the finished handle, before a colour goes out.
        h->writers[CGI_W_COLOUR].put = indexWritingColourWriter;
        auto start = slots16({0});
        auto table = twem_test::slots8({10, 20, 30, 40, 50, 60});
        C_BeginPic(h, "");
        CSetColrSelMode(h, k.requested);
        C_BeginPicBody(h);
        if (k.tableFirst) CSetColrTable(h, start.data(), 2, table.data());
        size_t mark = driver.writes().size();

        // Text colour 7 and edge colour 8; the others keep their picture
        // body defaults (index 1, auxiliary 0).
        CgiColrSpec text = twem_test::indexedColour(7), edge = twem_test::indexedColour(8);
        CSetTextColr(h, &text);
        CSetEdgeColr(h, &edge);
        // What the setters wrote by themselves, before a table followed: nothing when colours are
        // held, two elements otherwise.
        std::vector<int32_t> direct = codesSince(driver, mark);
        mark = driver.writes().size();
        CSetColrTable(h, start.data(), 2, table.data());
        std::vector<int32_t> afterTable = codesSince(driver, mark);
        mark = driver.writes().size();
        CSetColrTable(h, start.data(), 2, table.data());
        std::vector<int32_t> afterSecondTable = codesSince(driver, mark);

        // Holds for both kinds of case: the second table brings nothing but itself, so a release
        // must also clear whatever marks the colours as held.
        EXPECT_EQ(afterSecondTable, std::vector<int32_t>{0x522}) << "held colours are released once";
        if (k.held) {
            EXPECT_TRUE(direct.empty());
            std::vector<int32_t> released = {0x522};
            released.insert(released.end(), std::begin(setterCodes), std::end(setterCodes));
            ASSERT_EQ(afterTable, released);
            auto writes = driver.writes();
            // The last write is the second table and the six released colours stand right before
            // it. With 20 writes in all, they are numbers 13 to 18.
            size_t first = writes.size() - 1 - 6;
            const uint32_t heldIndexes[] = {7, 1, 1, 1, 8, 0};
            for (int i = 0; i < 6; ++i) {
                EXPECT_TRUE(colourElement(setterCodes[i], heldIndexes[i]).matches(writes[first + i].bytes)) << i;
            }
            CSetTextColr(h, &text);
            // The first byte is the low byte of the code 0x50E, which is enough to recognize a
            // text colour.
            EXPECT_EQ(driver.writes().back().bytes[0], 0x0E) << "after the table a setter writes at once";
        } else {
            // The two setters called show up and nothing else: the defaults of the other four
            // colours are not sent on a driver that gets its colours at once.
            EXPECT_EQ(direct, (std::vector<int32_t>{0x50E, 0x51D}));
            EXPECT_EQ(afterTable, std::vector<int32_t>{0x522}) << "nothing was held, nothing is re-sent";
        }
        EXPECT_EQ(h->pendingError, 0);
        C_EndPic(h);
    }
}

// 300 direct colours at colour precision 8: even entries reddish, odd ones
// bluish, with small variations.
std::vector<uint8_t> twoToneTable(int n) {
    // Each component takes a 4-byte slot with its value in the first byte, so a colour is 12
    // bytes. Colour 2 is (248, 2, 2) and colour 3 is (3, 3, 247). The pattern repeats after 14
    // colours, which keeps the two tones far apart however long the table is.
    std::vector<uint8_t> slots;
    for (int k = 0; k < n; ++k) {
        uint8_t shade = uint8_t(k % 7);
        bool red = k % 2 == 0;
        for (uint8_t v : {uint8_t(red ? 250 - shade : shade), uint8_t(shade), uint8_t(red ? shade : 250 - shade)})
            slots.insert(slots.end(), {v, 0, 0, 0});
    }
    return slots;
}

// A colour of the two-tone table's colour k: reddish for even k, bluish for
// odd k.
void expectTone(const uint8_t *rgb, int k) {
    // In the source table the strong component is at least 244 and the weak one at most 6. The
    // middle value 128 therefore tolerates averaging within a tone but exposes an index that was
    // mapped to the other tone.
    if (k % 2 == 0) {
        EXPECT_GT(rgb[0], 128);
        EXPECT_LT(rgb[2], 128);
    } else {
        EXPECT_LT(rgb[0], 128);
        EXPECT_GT(rgb[2], 128);
    }
}

// The length follows the 4-byte code, at byte 4 of the element. Operands start at byte 16, as the
// readers below rely on.
uint32_t operandLength(const DriverOp &op) {
    uint32_t length;
    std::memcpy(&length, op.bytes.data() + 4, sizeof length);
    return length;
}

// The exact reduced colours are left open. The test checks what a producer depends on: the table
// fits in 256 entries, and an index sent later still leads to a colour like the one it named.
TEST(Attributes, TheFirstLargeColourTableOfAPictureIsReducedAndLaterIndexesRemapped) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CGIHANDLE h = handle.get();
    auto start = slots16({0});
    auto table = twoToneTable(300);
    C_BeginPic(h, "");
    C_BeginPicBody(h);

    CSetColrTable(h, start.data(), 300, table.data());
    // Kept as a copy, because the indexes written later have to be looked up in this table after
    // it has ceased to be the last write.
    DriverOp reducedTable = driver.writes().back();
    uint32_t length = operandLength(reducedTable);
    // The operands are a 4-byte start index and 3 bytes a colour, so what remains after the 4 must
    // divide by 3.
    ASSERT_EQ((length - 4) % 3, 0u);
    uint32_t kept = (length - 4) / 3;
    EXPECT_LE(kept, 256u);
    // Fewer than two entries could not represent both tones.
    EXPECT_GE(kept, 2u);
    EXPECT_EQ(h->remapActive, 1u);

    // Each later index names the reduced entry of its colour's tone.
    for (uint16_t k : {0, 1, 2, 77, 298, 299}) {
        SCOPED_TRACE(k);
        CgiColrSpec colour = twem_test::indexedColour(k);
        CSetLineColr(h, &colour);
        DriverOp op = driver.writes().back();
        uint32_t index;
        std::memcpy(&index, op.bytes.data() + 16, sizeof index);
        // Checked before the lookup, which would otherwise read beyond the reduced table.
        ASSERT_LT(index, kept);
        // Skips the 16-byte header and the 4-byte start index. Entry 5, for instance, begins at
        // byte 16 + 4 + 15 = 35.
        expectTone(reducedTable.bytes.data() + 16 + 4 + 3 * index, k);
    }

    // The second table of the picture goes out whole, and indexes are no
    // longer mapped.
    CSetColrTable(h, start.data(), 300, table.data());
    // 300 colours of 3 bytes after the start index: nothing was reduced this time.
    EXPECT_EQ(operandLength(driver.writes().back()), 4u + 900u);
    EXPECT_EQ(h->remapActive, 0u);
    CgiColrSpec colour = twem_test::indexedColour(299);
    CSetLineColr(h, &colour);
    EXPECT_TRUE(colourIndex(element(0x504, 24), 299).matches(driver.writes().back().bytes));

    C_EndPic(h);
    // Ending the picture leaves no remap table in the context, so it cannot act on the indexes of
    // a following picture.
    EXPECT_EQ(h->colourRemapTable, nullptr);
    EXPECT_EQ(h->pendingError, 0);
}

// Bound straight to a driver that takes direct colour, in either encoding,
// an indexed producer's colours become colours of the colour table it sent:
// the held ones when the first table goes out, later ones at once, and
// under a reduced table each index names the reduced entry of its colour.
TEST(Attributes, IndexedColoursBecomeColoursOfTheTableSentOnADirectDriver) {
    const uint8_t table[8][3] = {{0, 0, 0},    {10, 20, 30}, {40, 50, 60},   {70, 80, 90},
                                 {1, 2, 3},    {99, 98, 97}, {200, 0, 100}, {255, 128, 0}};
    // The same colours in the producer's layout, one component to a 4-byte slot, while table stays
    // compact for the comparisons.
    std::vector<uint8_t> slots;
    for (const auto &c : table) {
        for (uint8_t v : c) slots.insert(slots.end(), {v, 0, 0, 0});
    }
    for (bool is20 : {true, false}) {
        SCOPED_TRACE(is20 ? "2.0" : "1.x");
        twem_test::EncodingDriver driver(is20);
        driver.fillSupport = [](CgiSupportBlock *block, uint8_t *) { block->word[CGI_SUP_COLOUR_SELECTION] = 1; };
        BoundHandle handle(driver);
        CGIHANDLE h = handle.get();
        // The colour operand as the driver receives it: r, g, b, then zero
        // pad in the 2.0 encoding.
        auto colour = [is20, &table](int k) {
            // Three component bytes are the whole operand in the 1.x encoding; the 2.0 one fills
            // up to 24 with 21 zeros, and these are compared too.
            Bytes b = Bytes().u8(table[k][0]).u8(table[k][1]).u8(table[k][2]);
            if (is20) b.zeros(21);
            return b;
        };
        auto start = slots16({0});
        C_BeginPic(h, "");
        CSetColrSelMode(h, 0);
        C_BeginPicBody(h);
        size_t mark = driver.writes().size();
        CgiColrSpec text = twem_test::indexedColour(5), edge = twem_test::indexedColour(6);
        CSetTextColr(h, &text);
        CSetEdgeColr(h, &edge);
        EXPECT_EQ(driver.writes().size(), mark) << "held until the first colour table";

        CSetColrTable(h, start.data(), 8, slots.data());
        // The table itself is the write at mark, so the held colours are looked for from the one
        // after it. Comparing split elements rather than raw writes lets one expectation serve
        // both encodings.
        auto released = twem_test::driverElements(driver.writes(), mark + 1);
        const int heldIndexes[] = {5, 1, 1, 1, 6, 0};  // text, fill, line, marker, edge, auxiliary
        ASSERT_EQ(released.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(colour(heldIndexes[i]).matches(released[i].operands)) << i;
        }
        // 7 is the last entry, 3 one in the middle and 9 lies past the eight colours sent. For 9
        // the driver must get colour 0, which is (0, 0, 0).
        for (uint16_t k : {7, 3, 9}) {
            SCOPED_TRACE(k);
            CgiColrSpec later = twem_test::indexedColour(k);
            mark = driver.writes().size();
            CSetTextColr(h, &later);
            auto sent = twem_test::driverElements(driver.writes(), mark);
            ASSERT_EQ(sent.size(), 1u) << "written at once";
            EXPECT_TRUE(colour(k < 8 ? k : 0).matches(sent[0].operands)) << "an index outside the table reads index 0";
        }
        EXPECT_EQ(h->pendingError, 0);
        C_EndPic(h);

        // A large first table is reduced; each index names its tone.
        auto large = twoToneTable(300);
        // A new picture is begun so that the next table counts as a first one again; as the second
        // table of the old picture it would not be reduced.
        C_BeginPic(h, "");
        CSetColrSelMode(h, 0);
        C_BeginPicBody(h);
        CSetColrTable(h, start.data(), 300, large.data());
        EXPECT_EQ(h->remapActive, 1u);
        for (uint16_t k : {0, 1, 2, 77, 298, 299}) {
            SCOPED_TRACE(k);
            CgiColrSpec later = twem_test::indexedColour(k);
            mark = driver.writes().size();
            CSetLineColr(h, &later);
            auto sent = twem_test::driverElements(driver.writes(), mark);
            ASSERT_EQ(sent.size(), 1u);
            // Guards the three bytes that expectTone reads or may read.
            ASSERT_GE(sent[0].operands.size(), 3u);
            // The operand is already a colour here, so it is judged directly, without the lookup
            // an indexed driver's element needs.
            expectTone(sent[0].operands.data(), k);
        }
        EXPECT_EQ(h->pendingError, 0);
        C_EndPic(h);
    }
}

// 256 is the largest table that goes out unchanged. Reduction and remapping must both stay off,
// even though the table has many repeated colours that could be merged.
TEST(Attributes, AColourTableOf256IsNeverReduced) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CGIHANDLE h = handle.get();
    auto start = slots16({0});
    auto table = twoToneTable(256);
    CSetColrTable(h, start.data(), 256, table.data());
    ASSERT_EQ(driver.writes().size(), 1u);
    Bytes expected = element(0x522, 4 + 768).u32(0);
    // Takes the first byte of each of the three slots: colour k starts at byte 12 * k. The
    // expected length is 4 + 256 * 3 = 772.
    for (size_t k = 0; k < 256; ++k) expected.u8(table[12 * k]).u8(table[12 * k + 4]).u8(table[12 * k + 8]);
    EXPECT_TRUE(expected.matches(driver.writes()[0].bytes));
    EXPECT_EQ(h->remapActive, 0u);
    EXPECT_EQ(h->colourRemapTable, nullptr);
}

// A handle bound straight to a recording driver that keeps a chart copy of
// its colour tables, inside a picture body.
struct ChartColourBody {
    ChartColourBody() : handle(driver), h(handle.get()) {
        // Set before a colour table is sent, so that the first table is already copied.
        h->collectChartColours = 1;
        C_BeginPic(h, "");
        C_BeginPicBody(h);
    }
    // The body of the destructor runs while the members still exist, so the picture is ended on a
    // handle that is still bound.
    ~ChartColourBody() { C_EndPic(h); }
    // The order of the members matters. The driver is constructed before the handle that binds to
    // it and destroyed after it, and h is read from a handle that already exists.
    RecordingDriver driver{CGI_DRIVER_KIND2};
    BoundHandle handle;
    CGIHANDLE h;
};

// The scenario is run again with a different allocation failing. A run may end in one of two
// states, reduced with a remap table or not reduced with the error recorded; a mixture of the two
// fails the test.
TEST(Attributes, ColourTableSurvivesEveryAllocationFailureWithoutLeaking) {
    auto start = slots16({0});
    auto table = twoToneTable(300);
    bool sawFailure = false;
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            ChartColourBody body;
            RecordingDriver &driver = body.driver;
            CGIHANDLE h = body.h;
            size_t writes = driver.writes().size();
            // Failures start here and not at the top, so that building the handle and opening the
            // picture succeed and the counting covers the colour table call.
            run.arm();
            CSetColrTable(h, start.data(), 300, table.data());

            bool reduced = h->remapActive == 1;
            if (reduced) {
                EXPECT_NE(h->colourRemapTable, nullptr);
            } else {
                // Without a reduction no remap table may be left behind, since later indexes would
                // be mapped to entries that were never sent. The error is recorded together with
                // the element code that caused it.
                EXPECT_EQ(h->colourRemapTable, nullptr);
                EXPECT_EQ(h->pendingError, CGI_ERR_NO_MEMORY);
                EXPECT_EQ(h->errorCode, 0x522);
                sawFailure = true;
            }
            // The pointer and the count have to agree: no rows means a count of 0.
            if (h->chartColourTable.rows == nullptr) EXPECT_EQ(h->chartColourTable.count, 0);
            else EXPECT_EQ(h->chartColourTable.count, reduced ? int16_t(operandLength(driver.writes().back()) - 4) / 3 : 300);
            // The checks above accept either outcome, so the run without a failure must in
            // addition show full success with exactly one write.
            if (run.clean()) {
                EXPECT_TRUE(reduced && h->chartColourTable.rows != nullptr && h->pendingError == 0 &&
                            driver.writes().size() == writes + 1)
                    << "the run without a failure gets through";
            }
        },
        {.scenarioArms = true});
    // Keeps the test from passing without having exercised the failing branch.
    EXPECT_TRUE(sawFailure) << "some run failed inside the reduction";
}

// The chart's copy of the colour table that cannot be had leaves the chart
// without colours; the table still goes out, and the producer is told.
TEST(Attributes, AChartColourCopyThatCannotBeHadTellsTheProducer) {
    auto start = slots16({0});
    struct Case {
        const char *what;
        int16_t before;  // colours of a copy made before, 0 for none
    };
    // The second case first stores 2 colours, too few for the 4 that follow, so the copy has to
    // grow. The failure must then drop the old rows as well, or the chart would keep colours of an
    // outdated table.
    const Case cases[] = {{"the first copy", 0}, {"a copy growing an older one", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Counted outside the inner block, so that the comparison at the end comes after the
        // handle and its picture are gone.
        const uint32_t live = twemLiveBlocks();
        {
            ChartColourBody body;
            RecordingDriver &driver = body.driver;
            CGIHANDLE h = body.h;
            if (c.before != 0) {
                auto older = twoToneTable(c.before);
                CSetColrTable(h, start.data(), c.before, older.data());
            }
            auto table = twoToneTable(4);
            const size_t writes = driver.writes().size();
            // Whatever is printed during the failing call is collected and thrown away, to keep it
            // out of the test log.
            testing::internal::CaptureStdout();
            // The next allocation fails. A table of 4 colours needs no reduction, so the one that
            // is hit belongs to the chart's copy. The 0 afterwards switches failures off before
            // the checks and the teardown.
            twemFailAllocation(1);
            CSetColrTable(h, start.data(), 4, table.data());
            twemFailAllocation(0);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(driver.writes().size(), writes + 1) << "the table goes out";
            EXPECT_EQ(h->chartColourTable.rows, nullptr);
            EXPECT_EQ(h->chartColourTable.count, 0);
            EXPECT_EQ(h->pendingError, CGI_ERR_NO_MEMORY);
            EXPECT_EQ(h->errorCode, 0x522);
        }
        EXPECT_EQ(twemLiveBlocks(), live);
    }
}

TEST(Attributes, CharacterSetIndexSelectsTheCodingOfLaterStrings) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CGIHANDLE h = handle.get();
    // Indexes count from 1: index 1 selects the first entry, with one byte a character, and index
    // 2 the second, with two.
    const CgiCharSetEntry sets[2] = {{4, "one byte"}, {2, "two bytes"}};
    CSetCharSetList(h, 2, sets);
    C_BeginPic(h, "");  // the owed metafile defaults go out here, once

    struct Step {
        int16_t index;
        const char *name;  // a picture name written after the selection
        uint32_t bytes;    // its byte length in the element
    };
    // The steps build on one another. The first switches to two bytes, and the three invalid
    // indexes must leave that in force: the name then measures 4 bytes, where one-byte coding
    // would stop at the first zero and give 1. The last step shows that a valid index still
    // switches back.
    const Step steps[] = {
        {2, "A\0B\0\0", 4},   // two bytes a character, and a two-byte terminator
        {33, "A\0B\0\0", 4},  // outside the 32 types the context keeps: coding unchanged
        {0, "A\0B\0\0", 4},
        {-1, "A\0B\0\0", 4},
        {1, "AB", 2},       // back to one byte
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.index);
        auto slot = slots16({s.index});
        size_t mark = driver.writes().size();
        CSetCharSetInd(h, slot.data());
        C_BeginPic(h, s.name);
        auto writes = driver.writes();
        // One write for the selection and one for the picture; an invalid index is passed on to
        // the driver all the same.
        ASSERT_EQ(writes.size(), mark + 2);
        EXPECT_TRUE(element(0x513, 4).i32(s.index).matches(writes[mark].bytes)) << "the element goes out";
        Bytes picture = element(0x003, 4 + s.bytes).u32(s.bytes);
        // Built with an explicit length because the two-byte name contains zeros, at which a plain
        // C string would end.
        picture.text(std::string(s.name, s.bytes));
        EXPECT_TRUE(picture.matches(writes[mark + 1].bytes));
    }
}

}  // namespace
