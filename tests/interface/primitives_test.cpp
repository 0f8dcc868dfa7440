// Graphical primitive elements: their bytes in the 2.0 encoding worked out
// by hand (the GDP-carried functions with their data records, the cell
// array's colour data, the hyperlink's text records), and the counts and
// sizes that drop an element instead of writing a wrong one.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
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
using twem_test::colourDataAddress;
using twem_test::ElementCase;
using twem_test::element;
using twem_test::EncodingDriver;
using twem_test::flaggedPointSlots;
using twem_test::intPointSlots;
using twem_test::RecordingDriver;
using twem_test::slots16;
using twem_test::slots8;
using twem_test::slotsF64;
using twem_test::vdc16;

// A 2D point takes two VDC slots of 8 bytes, 16 in all, so data() + 16 * i addresses point i in
// these arrays.
const auto kTwo = intPointSlots({{1, 2}, {3, 4}});
const auto kThree = intPointSlots({{1, 2}, {3, 4}, {5, 6}});
const auto kFive = intPointSlots({{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}});
// Two vectors, (1, 0) and (0, 1), that the arc elements write as four f64 in this order.
const auto kVectors = vdc16({1, 0, 0, 1});
// Eight bytes are exactly what both cell arrays with inline data below consume, so a longer row
// computation would read past the end.
const uint8_t kCells[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// The GDP cases share one frame: id and point count as i32, the points, then a data record led by
// its u32 length. That is 12 bytes without points or data, as in the end cell array case. With id
// 5, two points and "abc" it is 12 + 48 + 3 = 63.
TEST(Primitives, ElementsOfA20Context) {
    // A point written by point20 takes 24 bytes, against 32 for a 3D one. Cell rows are rounded up
    // to 4 bytes: 3 cells of 8 bits are 3 bytes, stored as 4, and two rows give 8. At precision 0
    // a cell counts as one bit, so 33 cells need 33 bits, or 5 bytes, stored as 8. Both bodies are
    // then 72 for the points, 12 for the three i32, 2 for the i16 and 8 of cells, 94 in all.
    const ElementCase cases[] = {
        {"polyline", [](CGIHANDLE h) { CLine(h, 2, kTwo.data()); }, element(0x401, 48).point20(1, 2).point20(3, 4), {}},
        {"disjoint polyline", [](CGIHANDLE h) { CDisjLine(h, 2, kTwo.data()); },
         element(0x402, 48).point20(1, 2).point20(3, 4), {}},
        {"polymarker", [](CGIHANDLE h) { CMarker(h, 1, kTwo.data()); }, element(0x403, 24).point20(1, 2), {}},
        {"3D polymarker: three VDC values a point", [](CGIHANDLE h) { C_Marker3D(h, 1, vdc16({1, 2, 3}).data()); },
         element(0x4E8, 32).f64(1).f64(2).f64(3).any(8), {}},
        {"polygon", [](CGIHANDLE h) { CPolygon(h, 3, kThree.data()); },
         element(0x407, 72).point20(1, 2).point20(3, 4).point20(5, 6), {}},
        {"polygon set carries each point's edge flag",
         [](CGIHANDLE h) { CPolygonSet(h, 2, flaggedPointSlots({{1, 2, 0}, {3, 4, 3}}).data()); },
         element(0x408, 48).point20(1, 2, 0).point20(3, 4, 3), {}},
        {"text: a string", [](CGIHANDLE h) { CText(h, kTwo.data(), 1, "hi"); },
         element(0x404, 34).point20(1, 2).i16(1).any(2).u32(2).text("hi"), {}},
        {"counted text: a data record, embedded NUL included",
         [](CGIHANDLE h) { C_Text(h, kTwo.data(), 0, "a\0b", 3); },
         element(0x404, 35).point20(1, 2).i16(0).any(2).u32(3).u8('a').u8(0).u8('b'), {}},
        {"restricted text: extent, point, final, counted text",
         [](CGIHANDLE h) { C_RestrText(h, vdc16({10, 20}).data(), kTwo.data(), 1, "xyz", 3); },
         element(0x405, 51).f64(10).f64(20).point20(1, 2).i16(1).any(2).u32(3).text("xyz"), {}},
        {"restricted text of a string sends its strlen, no terminator",
         [](CGIHANDLE h) { CRestrText(h, vdc16({10, 20}).data(), kTwo.data(), 0, "abc"); },
         element(0x405, 51).f64(10).f64(20).point20(1, 2).i16(0).any(2).u32(3).text("abc"), {}},
        {"append text: a string", [](CGIHANDLE h) { CAppendText(h, 1, "ab"); },
         element(0x406, 10).i16(1).any(2).u32(2).text("ab"), {}},
        {"counted append text", [](CGIHANDLE h) { C_AppendText(h, 0, "a\0", 2); },
         element(0x406, 10).i16(0).any(2).u32(2).u8('a').u8(0), {}},
        {"cell array 3 x 2 at precision 8: rows of 4 bytes, 8 bytes of cells",
         [](CGIHANDLE h) { CCellArray(h, kThree.data(), slots16({3, 2}).data(), slots16({8}).data(), 1, kCells); },
         element(0x409, 94).point20(1, 2).point20(3, 4).point20(5, 6).i32(3).i32(2).i32(8).i16(1)
             .u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8), {}},
        {"cell array 33 x 1 at precision 0: one bit a cell, a row of 8 bytes",
         [](CGIHANDLE h) { CCellArray(h, kThree.data(), slots16({33, 1}).data(), slots16({0}).data(), 0, kCells); },
         element(0x409, 94).point20(1, 2).point20(3, 4).point20(5, 6).i32(33).i32(1).i32(0).i16(0)
             .u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8), {}},
        {"cell array at a negative precision carries the colour data's address",
         [](CGIHANDLE h) { CCellArray(h, kThree.data(), slots16({2, 1}).data(), slots16({-24}).data(), 1, kCells); },
         [] {
             // The 86 bytes ahead of the address are the same as in the cases with inline cells:
             // three points, three i32 and one i16.
             Bytes b = element(0x409, 86 + CGI_COLOUR_DATA_ADDRESS_BYTES);
             b.point20(1, 2).point20(3, 4).point20(5, 6).i32(2).i32(1).i32(-24).i16(1);
             // The lambda has no declared return type, so it returns a copy of the bytes even if
             // the helper hands back a reference to the local b.
             return colourDataAddress(b, kCells);
         }(), {}},
        {"GDP: id, count, points, data record",
         [](CGIHANDLE h) { CGDP(h, slots16({5}).data(), slots16({2}).data(), kTwo.data(), 3, "abc"); },
         element(0x40A, 63).i32(5).i32(2).point20(1, 2).point20(3, 4).u32(3).text("abc"), {}},
        {"poly-Bezier GDP: id -1, the continuity mode as an i32",
         [](CGIHANDLE h) { C_PolyBezier(h, slots16({2}).data(), kTwo.data(), slots16({2}).data()); },
         element(0x40A, 64).i32(-1).i32(2).point20(1, 2).point20(3, 4).u32(4).i32(2), {}},
        {"sharp poly-Bezier GDP: id -2, mode, 4 pad bytes, f64 sharpness",
         [](CGIHANDLE h) {
             // The record is 4 + 4 + 8 = 16 bytes, the mode padded so that the f64 starts 8 bytes
             // into it, and the body is 12 + 24 + 16 = 52.
             C_SharpPolyBezier(h, slots16({1}).data(), kTwo.data(), slots16({3}).data(), slotsF64({0.5}).data());
         },
         element(0x40A, 52).i32(-2).i32(1).point20(1, 2).u32(16).i32(3).any(4).f64(0.5), {}},
        {"poly-spline GDP: id -3, a data record of length 0",
         [](CGIHANDLE h) { C_PolySpline(h, slots16({2}).data(), kTwo.data()); },
         element(0x40A, 60).i32(-3).i32(2).point20(1, 2).point20(3, 4).u32(0), {}},
        {"round rectangle GDP: id -4, two corners, the radii as f64",
         [](CGIHANDLE h) { C_RoundRect(h, kTwo.data(), vdc16({2, -3}).data()); },
         element(0x40A, 76).i32(-4).i32(2).point20(1, 2).point20(3, 4).u32(16).f64(2).f64(-3), {}},
        {"begin cell array GDP: id -5, three corners, seven i32",
         [](CGIHANDLE h) {
             // Four of the seven values come from slots (4, 5, 8 and 7) and three are plain
             // integers (1, -2 and 3). All of them become i32 in argument order, so the record is
             // 28 bytes and the body 12 + 72 + 28 = 112. Distinct values make a swapped pair
             // visible.
             C_BeginCellArray(h, kThree.data(), slots16({4, 5}).data(), slots16({8}).data(), 1, -2,
                              slots16({7}).data(), 3);
         },
         element(0x40A, 112).i32(-5).i32(3).point20(1, 2).point20(3, 4).point20(5, 6).u32(28)
             .i32(4).i32(5).i32(8).i32(1).i32(-2).i32(7).i32(3), {}},
        {"end cell array GDP: id -6, no points, a data record of length 0",
         [](CGIHANDLE h) { C_EndCellArray(h); }, element(0x40A, 12).i32(-6).i32(0).u32(0), {}},
        {"rectangle", [](CGIHANDLE h) { CRect(h, kTwo.data()); }, element(0x40B, 48).point20(1, 2).point20(3, 4), {}},
        {"circle: centre and radius", [](CGIHANDLE h) { CCirc(h, kTwo.data(), vdc16({5}).data()); },
         element(0x40C, 32).point20(1, 2).f64(5), {}},
        {"circular arc 3 point", [](CGIHANDLE h) { CCircArc3Pt(h, kThree.data()); },
         element(0x40D, 72).point20(1, 2).point20(3, 4).point20(5, 6), {}},
        {"circular arc 3 point close", [](CGIHANDLE h) { CCircArc3PtClose(h, kThree.data(), 1); },
         element(0x40E, 74).point20(1, 2).point20(3, 4).point20(5, 6).i16(1), {}},
        {"circular arc centre: centre, vectors, radius",
         [](CGIHANDLE h) { CCircArcCtr(h, kTwo.data(), kVectors.data(), vdc16({9}).data()); },
         element(0x40F, 64).point20(1, 2).f64(1).f64(0).f64(0).f64(1).f64(9), {}},
        {"circular arc centre close",
         [](CGIHANDLE h) { CCircArcCtrClose(h, kTwo.data(), kVectors.data(), vdc16({9}).data(), 0); },
         element(0x410, 66).point20(1, 2).f64(1).f64(0).f64(0).f64(1).f64(9).i16(0), {}},
        {"ellipse: centre and conjugate diameter ends", [](CGIHANDLE h) { CEllip(h, kThree.data(), kThree.data() + 16); },
         element(0x411, 72).point20(1, 2).point20(3, 4).point20(5, 6), {}},
        {"elliptical arc",
         [](CGIHANDLE h) { CEllipArc(h, kThree.data(), kThree.data() + 16, kVectors.data()); },
         element(0x412, 104).point20(1, 2).point20(3, 4).point20(5, 6).f64(1).f64(0).f64(0).f64(1), {}},
        {"elliptical arc close",
         [](CGIHANDLE h) { CEllipArcClose(h, kThree.data(), kThree.data() + 16, kVectors.data(), 1); },
         element(0x413, 106).point20(1, 2).point20(3, 4).point20(5, 6).f64(1).f64(0).f64(0).f64(1).i16(1), {}},
        {"elliptical arc 3 point", [](CGIHANDLE h) { C_EllipArc3Pt(h, kThree.data(), kVectors.data()); },
         element(0x4F6, 104).point20(1, 2).point20(3, 4).point20(5, 6).f64(1).f64(0).f64(0).f64(1), {}},
        {"connecting edge", [](CGIHANDLE h) { CConnEdge(h); }, element(0x415, 0), {}},
        {"hyperbolic arc: centre, transverse, conjugate, start, end",
         [](CGIHANDLE h) {
             // The last pointer, p + 48, covers two points, the start at 48 and the end at 64,
             // which is why four pointers yield five points.
             const uint8_t *p = kFive.data();
             CHyperbArc(h, p, p + 16, p + 32, p + 48);
         },
         element(0x416, 120).point20(1, 2).point20(3, 4).point20(5, 6).point20(7, 8).point20(9, 10), {}},
        {"parabolic arc",
         [](CGIHANDLE h) { CParabArc(h, kThree.data(), kThree.data() + 16, kThree.data() + 32); },
         element(0x417, 72).point20(1, 2).point20(3, 4).point20(5, 6), {}},
        {"NUB: n + order knots, counts from the slots",
         [](CGIHANDLE h) {
             // Order 3 with 2 points gives 5 knots, so the body is 8 + 48 + 5 * 8 + 2 * 8 = 112
             // bytes.
             CNUB(h, slots16({3}).data(), slots16({2}).data(), kTwo.data(), slotsF64({0, 0, 0, 1, 1}).data(),
                  slotsF64({0}).data(), slotsF64({1}).data());
         },
         element(0x418, 112).i32(3).i32(2).point20(1, 2).point20(3, 4).f64(0).f64(0).f64(0).f64(1).f64(1)
             .f64(0).f64(1), {}},
        {"NURB: then n weights",
         [](CGIHANDLE h) {
             // The two weights come after the start and end parameters and add 16 bytes to the 112
             // of the NUB without weights.
             CNURB(h, slots16({3}).data(), slots16({2}).data(), kTwo.data(), slotsF64({0, 0, 0, 1, 1}).data(),
                   slotsF64({0}).data(), slotsF64({1}).data(), slotsF64({0.5, 2}).data());
         },
         element(0x419, 128).i32(3).i32(2).point20(1, 2).point20(3, 4).f64(0).f64(0).f64(0).f64(1).f64(1)
             .f64(0).f64(1).f64(0.5).f64(2), {}},
        {"polybezier: continuity index, points",
         [](CGIHANDLE h) { CPolybezier(h, slots16({1}).data(), 1, kTwo.data()); },
         element(0x41A, 32).i32(1).any(4).point20(1, 2), {}},
        {"polysymbol: symbol index, points", [](CGIHANDLE h) { CSymbol(h, slots16({3}).data(), 2, kTwo.data()); },
         element(0x41B, 56).i32(3).any(4).point20(1, 2).point20(3, 4), {}},
        {"tiles write nothing",
         [](CGIHANDLE h) {
             // These checks run when the case is replayed: besides writing nothing, the calls must
             // still return the handle they were given.
             EXPECT_EQ(CTile(h, 1, 2, 3), h);
             EXPECT_EQ(CBitonalTile(h, 4), h);
         },
         Bytes(), {}},
    };
    for (const ElementCase &c : cases) twem_test::checkElementCase(c);
}

// A text record as written: the length, the text, its terminator, then
// bytes that carry no meaning.
Bytes &textRecord(Bytes &b, const std::string &text) {
    // Whatever the text, the record is 4 + CGI_HYPERLINK_TEXT_BYTES long, because the filler takes
    // up the room the text leaves. The text may have at most CGI_HYPERLINK_TEXT_BYTES - 1
    // characters; a longer one would make the unsigned filler length wrap round.
    return b.u32(uint32_t(text.size())).text(text).u8(0).any(CGI_HYPERLINK_TEXT_BYTES - 1 - text.size());
}

TEST(Primitives, HyperlinkDefinitionCutsTextsToTheirRecord) {
    // The link's text runs on for 200 characters past its area; the
    // target's last text fills its area with no terminator, at the very end
    // of the record (a read past it is a read past the producer's block).
    std::vector<uint8_t> linkBlock(offsetof(CgiHyperLinkLink, text) + 201, 0);
    // The struct is laid over a byte block that is larger than the text area needs, so the
    // overlong text stays inside memory the test owns.
    auto *link = reinterpret_cast<CgiHyperLinkLink *>(linkBlock.data());
    std::memcpy(link->linkId, slots16({9}).data(), 4);
    // Fills 200 of the 201 bytes from the text's start; the zero left from the vector's fill ends
    // the string at 200 characters.
    std::memset(link->text, 'x', 200);

    CgiHyperLinkGeometry geometry{};
    // Both corners at once, 2 points of 16 bytes.
    std::memcpy(geometry.corners, kTwo.data(), 32);
    // Three colour slots of 4 bytes each in memory; the element carries them as three single
    // bytes.
    std::memcpy(geometry.colour, slots8({10, 20, 30}).data(), 12);
    std::memcpy(geometry.extent, vdc16({5, 6}).data(), 16);
    std::memcpy(geometry.size, vdc16({7}).data(), 8);
    std::memcpy(geometry.index, slots16({11}).data(), 4);
    geometry.mode = 2;

    CgiHyperLinkAnchor anchor{};
    // Byte 32 of kThree is its third point, (5, 6), and byte 48 of kFive its fourth, (7, 8). They
    // differ from the geometry's corners, so a mix-up of the two structures would show.
    std::memcpy(anchor.first, kThree.data() + 32, 16);
    std::memcpy(anchor.second, kFive.data() + 48, 16);
    anchor.mode = 3;

    // Allocated on its own so that the end of the record is also the end of the heap block, where
    // a memory checker can notice a read beyond it.
    auto target = std::make_unique<CgiHyperLinkTarget>();
    // Fields that are not set below stay zero, which also keeps the bytes after the short text2
    // defined.
    std::memset(target.get(), 0, sizeof *target);
    std::memcpy(target->value, slots16({-4}).data(), 4);
    std::strcpy(target->text2, "abc");
    std::memcpy(target->targetId, slots16({12}).data(), 4);
    // Every byte of the area is a character, so a plain strlen would run on past the record. The
    // length has to be bounded by the area.
    std::memset(target->text3, 'y', CGI_HYPERLINK_TEXT_BYTES);

    // Four text records of 4 + 144 = 148 bytes make 592. The other fields take 152: four points at
    // 24, three f64, five bytes of colour filler and the small integers with their pads.
    Bytes expected = element(0x4F1, 744);
    expected.i32(9);
    // The 200 characters are cut to 143, the area of 144 less its terminator, and the length word
    // gives the cut length, not the original one.
    textRecord(expected, std::string(143, 'x'));
    // The colour's 3 bytes are followed by 5 that are not compared, which brings the extent to a
    // multiple of 8 from the colour's start.
    expected.point20(1, 2).point20(3, 4).u8(10).u8(20).u8(30).any(5).f64(5).f64(6).f64(7).i32(11).i16(2);
    expected.any(2).point20(5, 6).point20(7, 8).i16(3).any(2);
    textRecord(expected, "");
    expected.i32(-4);
    textRecord(expected, "abc");
    expected.i32(12);
    // The unterminated 144 characters also come out as 143: the last one gives way to the
    // terminator.
    textRecord(expected, std::string(143, 'y'));

    // The lambda captures the local structures by reference, which holds because the case is
    // checked within this statement.
    twem_test::checkElementCase({"hyperlink definition",
                                 [&](CGIHANDLE h) { C_HyperLinkDef(h, link, &geometry, &anchor, target.get()); },
                                 expected,
                                 {}});
}

// Each case has one operand out of range, taken either from a plain argument or from an integer
// slot, and expects the whole element to be dropped with an error that names its code.
TEST(Primitives, BadCountsDropTheElement) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas cannot capture. They use the constants at the
        // top of the file or temporaries built inside the call.
        void (*write)(CGIHANDLE);
        uint16_t code;
    };
    const Case cases[] = {
        {"negative point count", [](CGIHANDLE h) { CLine(h, -1, kTwo.data()); }, 0x401},
        {"negative flagged point count", [](CGIHANDLE h) { CPolygonSet(h, -2, kTwo.data()); }, 0x408},
        {"negative GDP count from its slot",
         [](CGIHANDLE h) { CGDP(h, slots16({1}).data(), slots16({-1}).data(), kTwo.data(), 0, nullptr); }, 0x40A},
        {"negative GDP data length",
         [](CGIHANDLE h) { CGDP(h, slots16({1}).data(), slots16({0}).data(), nullptr, -1, "x"); }, 0x40A},
        {"negative poly-Bezier count",
         [](CGIHANDLE h) { C_PolyBezier(h, slots16({-3}).data(), kTwo.data(), slots16({2}).data()); }, 0x40A},
        {"counted text longer than a signed count", [](CGIHANDLE h) { C_Text(h, kTwo.data(), 0, "a", 0x80000000u); },
         0x404},
        {"NUB with a negative count",
         [](CGIHANDLE h) {
             // With order 3 the knot count is -1 + 3 = 2 and looks valid, so it is the point count
             // that must be refused. kTwo merely fills the other pointers and holds no real knots.
             CNUB(h, slots16({3}).data(), slots16({-1}).data(), kTwo.data(), kTwo.data(), kTwo.data(), kTwo.data());
         },
         0x418},
        {"NUB whose knot count n + order is negative",
         [](CGIHANDLE h) {
             // The reverse case: the point count 2 is valid, but 2 - 5 = -3 knots is not.
             CNUB(h, slots16({-5}).data(), slots16({2}).data(), kTwo.data(), kTwo.data(), kTwo.data(), kTwo.data());
         },
         0x418},
        {"cell array with a negative dimension",
         [](CGIHANDLE h) { CCellArray(h, kThree.data(), slots16({-3, 2}).data(), slots16({8}).data(), 1, kCells); },
         0x409},
        // 32767 cells of 32767 bits in 32767 rows: about 4.4e12 bytes, which
        // wraps in 32 bits to a count far smaller than the rows.
        {"cell array whose colour data overflows 32 bits",
         [](CGIHANDLE h) {
             // Each operand is in range and so is a single row: 32767 * 32767 bits round up to
             // 134,209,540 bytes. Only the product with the 32767 rows leaves 32 bits, so the size
             // must be worked out in a wider type before it is compared. kCells has 8 bytes, so
             // going on to copy would read far outside it.
             CCellArray(h, kThree.data(), slots16({32767, 32767}).data(), slots16({32767}).data(), 1, kCells);
         },
         0x409},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Driver and handle are new for each case, so the error and its code can only come from
        // the call under test.
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle handle(driver);
        CgiContext *c = handle.context();
        // Counted after binding, so that only writes made by the call itself would make the
        // comparison below fail.
        size_t writes = driver.writes().size();
        k.write(handle.get());
        EXPECT_EQ(driver.writes().size(), writes);
        EXPECT_EQ(c->pendingError, CGI_ERR_BAD_OPERAND);
        // GDP-based functions such as the poly-Bezier report the GDP code 0x40A, not a code of
        // their own.
        EXPECT_EQ(c->errorCode, k.code);
    }
}

TEST(Primitives, GdpFamilyWritesGdpElementsOn1xContexts) {
    // The 1.x writers come later: the header writer's record of the code
    // shows the element chosen, and the 1.x records are built on the way.
    void (*const calls[])(CGIHANDLE) = {
        [](CGIHANDLE h) { C_PolyBezier(h, slots16({2}).data(), kTwo.data(), slots16({2}).data()); },
        [](CGIHANDLE h) {
            // One point is enough here, since only the choice of element is checked and not the
            // bytes.
            C_SharpPolyBezier(h, slots16({1}).data(), kTwo.data(), slots16({3}).data(), slotsF64({0.5}).data());
        },
        [](CGIHANDLE h) { C_PolySpline(h, slots16({2}).data(), kTwo.data()); },
        [](CGIHANDLE h) { C_RoundRect(h, kTwo.data(), vdc16({2, -3}).data()); },
        [](CGIHANDLE h) {
            C_BeginCellArray(h, kThree.data(), slots16({4, 5}).data(), slots16({8}).data(), 1, 2, slots16({7}).data(), 3);
        },
        [](CGIHANDLE h) { C_EndCellArray(h); },
    };
    // One 1.x context serves all six calls, unlike the refusal test above, so a call also has to
    // work after the ones before it.
    EncodingDriver driver(false);
    BoundHandle handle(driver);
    ASSERT_EQ(handle.context()->encoding20, 0u);
    for (auto call : calls) {
        handle.context()->pendingError = 0;
        // Without this reset the GDP code left by the previous call would let a call that wrote no
        // header pass.
        handle.context()->errorCode = 0;
        call(handle.get());
        // errorCode serves here as the trace of the last element header begun. It does not mean
        // that the call failed, and pendingError is not checked.
        EXPECT_EQ(handle.context()->errorCode, CGI_EL_GDP);
    }
}

}  // namespace
