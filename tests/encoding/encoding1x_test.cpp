// Bytes of the 1.x encoding beside those of the 2.0 encoding: interface
// calls written on a handle bound to a 1.x driver and on one bound to a 2.0
// driver, each checked against records worked out by hand.  Then the
// 65,535-byte limit, the end writer's status, the readers of replies that a
// driver answers through its read operation, and the operand kinds a 1.x
// context cannot write.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::EncodingBinding;
using twem_test::EncodingDriver;
using twem_test::realVdcExtent;
using twem_test::SideBySide;
using twem_test::slots16;
using twem_test::slots8;
using twem_test::slotsF64;
using twem_test::vdc16;
using twem_test::intPointSlots;
using twem_test::realPointSlots;

// The 1.x header: code and length; bytes 8-15 are not written.
Bytes header1x(int32_t code, uint32_t length) {
    // The length counts operand bytes only: two 1.x points give 32, while the element takes 48
    // bytes with its 16-byte header.
    return twem_test::header(code, length);
}

// Starts the expected bytes of a 2.0 element; rows that send several elements append the later
// headers with the header20 member instead.
Bytes header20(int32_t code, uint32_t length) {
    return twem_test::element(code, length);
}

// Colours for the cell array row. They follow the 2-byte mode directly, at operand offset 86 in
// 2.0 (72 + 12 + 2) and 62 in 1.x (48 + 12 + 2), so neither start is a multiple of 4.
const uint8_t kCells[8] = {1, 2, 3, 4, 5, 6, 7, 8};

std::vector<SideBySide> sideBySideCases() {
    return {
        {"polyline: 24-byte points in 2.0, two float64 a point in 1.x", nullptr,
         [](CGIHANDLE h) { CLine(h, 2, intPointSlots({{1, 2}, {3, -4}}).data()); },
         header20(0x401, 48).point20(1, 2).point20(3, -4),
         header1x(0x401, 32).f64(1).f64(2).f64(3).f64(-4)},

        {"polygon set: flagged points carry the caller's flag in both", nullptr,
         [](CGIHANDLE h) {
             // Each coordinate and each flag sits in an 8-byte slot with 16 bits in use, so a
             // flagged point is 24 bytes of the caller's memory. The 1.x element also spends 24
             // bytes on it, two float64 and a flag slot, which is why both lengths are 48 although
             // plain 1.x points take 16 bytes each.
             auto s = Bytes().i16(1).any(6).i16(2).any(6).u16(3).any(6).i16(5).any(6).i16(6).any(6).u16(0).any(6);
             CPolygonSet(h, 2, s.data().data());
         },
         header20(0x408, 48).point20(1, 2, 3).point20(5, 6, 0),
         header1x(0x408, 48).f64(1).f64(2).u16(3).any(6).f64(5).f64(6).u16(0).any(6)},

        {"device viewport: device points of 16 bytes in 1.x", nullptr,
         [](CGIHANDLE h) { CSetDeviceViewport(h, vdc16({10, 20, 30, 40}).data()); },
         header20(0x208, 48).point20(10, 20).point20(30, 40),
         header1x(0x208, 32).f64(10).f64(20).f64(30).f64(40)},

        {"circle: a point and a VDC value", nullptr,
         [](CGIHANDLE h) { CCirc(h, vdc16({5, 6}).data(), vdc16({7}).data()); },
         header20(0x40C, 32).point20(5, 6).f64(7),
         header1x(0x40C, 24).f64(5).f64(6).f64(7)},

        {"text: point, enumerated value and a string aligned to 4", nullptr,
         [](CGIHANDLE h) { CText(h, vdc16({1, 2}).data(), 1, "abc"); },
         header20(0x404, 35).point20(1, 2).i16(1).any(2).u32(3).text("abc"),
         header1x(0x404, 27).f64(1).f64(2).i16(1).any(2).u32(3).text("abc")},

        {"text font by index: a font record and its index in 2.0, one index word in 1.x", nullptr,
         [](CGIHANDLE h) { CSetTextFontInd(h, slots16({3}).data()); },
         header20(0x5FD, 68).u32(3).any(64).header20(0x50A, 4, 0).i32(3),
         header1x(0x50A, 4).i32(3)},

        {"text colour of an indexed producer to an indexed driver: the colour index", nullptr,
         [](CGIHANDLE h) {
             // The context still has its initial colour modes, under which both sides use indexes.
             // 2.0 sends a 24-byte operand with the index in its first 4 bytes, 1.x the bare
             // index.
             CgiColrSpec colour = twem_test::indexedColour(5);
             CSetTextColr(h, &colour);
         },
         header20(0x50E, 24).u32(5).any(20),
         header1x(0x50E, 4).u32(5)},

        {"direct colours: scaled from the colour value extent in 2.0, the low bytes in 1.x",
         [](CGIHANDLE h) { CSetColrValueExtent(h, slots8({0, 0, 0}).data(), slots8({100, 100, 100}).data()); },
         [](CGIHANDLE h) { CSetBackgColr(h, slots8({50, 100, 0}).data()); },
         header20(0x207, 3).u8(127).u8(255).u8(0),
         header1x(0x207, 3).u8(50).u8(100).u8(0)},

        {"colour table: a colour index, then unaligned direct colours", nullptr,
         [](CGIHANDLE h) { CSetColrTable(h, slots16({1}).data(), 2, slots8({1, 2, 3, 4, 5, 6}).data()); },
         header20(0x522, 10).u32(1).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6),
         header1x(0x522, 10).u32(1).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6)},

        {"cell array: three points, integers, mode and the colour list unaligned", nullptr,
         [](CGIHANDLE h) {
             // The 16-bit slots of the caller widen to i32 in both encodings and the mode stays
             // two bytes wide. Only the points differ, 72 bytes against 48, which is the whole gap
             // between the lengths 94 and 70.
             CCellArray(h, intPointSlots({{0, 0}, {3, 0}, {0, 2}}).data(), slots16({3, 2}).data(), slots16({8}).data(),
                        1, kCells);
         },
         header20(0x409, 94).point20(0, 0).point20(3, 0).point20(0, 2).i32(3).i32(2).i32(8).i16(1)
             .text(std::string(reinterpret_cast<const char *>(kCells), 8)),
         header1x(0x409, 70).f64(0).f64(0).f64(3).f64(0).f64(0).f64(2).i32(3).i32(2).i32(8).i16(1)
             .text(std::string(reinterpret_cast<const char *>(kCells), 8))},

        {"setup element: an enumerated value and a string", nullptr,
         [](CGIHANDLE h) { EXPECT_EQ(C_Setup(h, 2, "hi"), nullptr); },
         header20(0xFF, 10).i16(2).any(2).u32(2).text("hi"),
         header1x(0xFF, 10).i16(2).any(2).u32(2).text("hi")},

        {"VDC type: a 1.x driver is told integer VDC", nullptr,
         [](CGIHANDLE h) { CSetVDCType(h, 1); },
         header20(0x103, 2).i16(1),
         header1x(0x103, 2).i16(0)},

        {"figures and regions take the 1.x run of codes", nullptr,
         [](CGIHANDLE h) {
             // The expected bytes hold three elements in call order, each a bare 16-byte header,
             // so a missing or swapped element fails the row.
             CBeginFigure(h);
             CEndFigure(h);
             CNewRegion(h);
         },
         header20(0x008, 0).header20(0x009, 0, 0).header20(0x30A, 0, 0),
         header1x(0x30C, 0).i32(0x30D).u32(0).any(8).i32(0x30E).u32(0).any(8)},

        {"device viewport spec mode: 0x209 in 2.0, 0x20C in 1.x", nullptr,
         [](CGIHANDLE h) { CSetDevVpSpecMode(h, 1, slotsF64({2.0}).data()); },
         header20(0x209, 16).i16(1).any(6).f64(2.0),
         header1x(0x20C, 16).i16(1).any(6).f64(2.0)},

        {"escape inquiry: 4 more skipped bytes in 1.x", nullptr,
         [](CGIHANDLE h) {
             // Only the request is compared; what lands in answer is not looked at. The request
             // takes 8 + 4 + 4 = 16 bytes in 2.0 and 12 + 4 + 4 = 20 in 1.x.
             uint8_t answer[4] = {};
             CGetEsc(h, slots16({-6}).data(), 0, nullptr, sizeof answer, answer);
         },
         header20(0x601, 16).any(8).i32(-6).u32(0),
         header1x(0x601, 20).any(12).i32(-6).u32(0)},

        {"GDP poly-Bezier: continuity as an i32 record in 2.0, an i16 record in 1.x", nullptr,
         [](CGIHANDLE h) { C_PolyBezier(h, slots16({2}).data(), intPointSlots({{1, 2}, {3, 4}}).data(), slots16({2}).data()); },
         header20(0x40A, 64).i32(-1).i32(2).point20(1, 2).point20(3, 4).u32(4).i32(2),
         header1x(0x40A, 46).i32(-1).i32(2).f64(1).f64(2).f64(3).f64(4).u32(2).i16(2)},

        {"GDP sharp poly-Bezier: the 1.x record carries the real slot as it stands", nullptr,
         [](CGIHANDLE h) {
             // Both data records are 16 bytes long but laid out differently: 3 as an i32 and 4
             // skipped bytes in 2.0, 3 as an i16 and 6 skipped bytes in 1.x. Either way the real
             // lands at record offset 8.
             C_SharpPolyBezier(h, slots16({1}).data(), intPointSlots({{1, 2}}).data(), slots16({3}).data(),
                               slotsF64({0.5}).data());
         },
         header20(0x40A, 52).i32(-2).i32(1).point20(1, 2).u32(16).i32(3).any(4).f64(0.5),
         header1x(0x40A, 44).i32(-2).i32(1).f64(1).f64(2).u32(16).i16(3).any(6).f64(0.5)},

        {"GDP poly-spline and end cell array: empty data records", nullptr,
         [](CGIHANDLE h) {
             // A GDP with an empty data record still writes the record's length word, as 0. The
             // end call has no points either, so its 12 operand bytes are the identifier, a point
             // count of 0 and a record length of 0.
             C_PolySpline(h, slots16({1}).data(), intPointSlots({{7, 8}}).data());
             C_EndCellArray(h);
         },
         header20(0x40A, 36).i32(-3).i32(1).point20(7, 8).u32(0).header20(0x40A, 12, 0).i32(-6).i32(0).u32(0),
         header1x(0x40A, 28).i32(-3).i32(1).f64(7).f64(8).u32(0).i32(0x40A).u32(12).any(8).i32(-6).i32(0).u32(0)},

        {"GDP begin cell array: seven i32 in 2.0, seven i16 in 1.x", nullptr,
         [](CGIHANDLE h) {
             // The record holds the same seven numbers in the same order, and its length word
             // halves from 28 to 14. The totals are 8 + 72 + 4 + 28 = 112 and 8 + 48 + 4 + 14 =
             // 74.
             C_BeginCellArray(h, intPointSlots({{0, 0}, {4, 0}, {0, 5}}).data(), slots16({4, 5}).data(),
                              slots16({8}).data(), 1, 2, slots16({7}).data(), 3);
         },
         header20(0x40A, 112).i32(-5).i32(3).point20(0, 0).point20(4, 0).point20(0, 5).u32(28)
             .i32(4).i32(5).i32(8).i32(1).i32(2).i32(7).i32(3),
         header1x(0x40A, 74).i32(-5).i32(3).f64(0).f64(0).f64(4).f64(0).f64(0).f64(5).u32(14)
             .i16(4).i16(5).i16(8).i16(1).i16(2).i16(7).i16(3)},

        {"GDP round rectangle under integer VDC: f64 radii in 2.0, i16 in 1.x", nullptr,
         [](CGIHANDLE h) { C_RoundRect(h, intPointSlots({{0, 0}, {10, 10}}).data(), vdc16({2, -3}).data()); },
         header20(0x40A, 76).i32(-4).i32(2).point20(0, 0).point20(10, 10).u32(16).f64(2).f64(-3),
         header1x(0x40A, 48).i32(-4).i32(2).f64(0).f64(0).f64(10).f64(10).u32(4).i16(2).i16(-3)},

        {"GDP identifiers at integer precision 32 arrive whole", [](CGIHANDLE h) { CSetIntPrec(h, 32); },
         [](CGIHANDLE h) { C_EndCellArray(h); },
         header20(0x40A, 12).i32(-6).i32(0).u32(0),
         header1x(0x40A, 12).i32(-6).i32(0).u32(0)},

        {"real VDC: the larger side of the extent spans 16383 in 1.x", realVdcExtent(0, 0, 1000, 500),
         [](CGIHANDLE h) { CLine(h, 1, realPointSlots({{500, 250}}).data()); },
         header20(0x401, 24).point20(500, 250),
         header1x(0x401, 16).f64(8192).f64(4096)},  // 8191.5 rounds away from zero

        {"real VDC: coordinates from the extent's first corner, lengths by the scale alone",
         realVdcExtent(100, 100, 1100, 600),
         [](CGIHANDLE h) { CCirc(h, realPointSlots({{600, 350}}).data(), slotsF64({10}).data()); },
         header20(0x40C, 32).point20(600, 350).f64(10),
         header1x(0x40C, 24).f64(8192).f64(4096).f64(164)},

        {"real VDC: a scaled marker size is the extent size / 100, then mapped",
         [](CGIHANDLE h) {
             // realVdcExtent returns a setup function, so it is called here with the handle. Size
             // 2.0 in mode 1 then means 2 x 1000 / 100 = 20 VDC units, which 2.0 sends as they
             // are; 1.x multiplies by the scale, 20 x 16.383 = 327.66, and rounds to 328.
             realVdcExtent(0, 0, 1000, 500)(h);
             CSetMarkerSizeSpecMode(h, 1);
         },
         [](CGIHANDLE h) { CSetMarkerSize(h, slotsF64({2.0}).data()); },
         header20(0x507, 8).f64(20),
         header1x(0x507, 8).f64(328)},  // 20 x 16.383

        {"real VDC: round rectangle radii scaled by the mapping, no origin", realVdcExtent(0, 0, 8191.5, 10),
         [](CGIHANDLE h) { C_RoundRect(h, realPointSlots({{0, 0}, {1, 1}}).data(), slotsF64({1.25, -1.25}).data()); },
         header20(0x40A, 76).i32(-4).i32(2).point20(0, 0).point20(1, 1).u32(16).f64(1.25).f64(-1.25),
         header1x(0x40A, 48).i32(-4).i32(2).f64(0).f64(0).f64(2).f64(2).u32(4).i16(3).i16(-3)},
    };
}

// Runs each row twice, on a new binding each time, so that no precision, mode or extent set by one
// run can reach the next.
TEST(Encoding1x, InterfaceElementsInBothEncodings) {
    for (const SideBySide &k : sideBySideCases()) {
        for (bool is20 : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (is20 ? " (2.0)" : " (1.x)"));
            EncodingBinding b(is20);
            // Stops the test when the handle was not set up, since the lines below use its
            // context.
            ASSERT_EQ(b.handle.initResult(), 0);
            // Checked before any bytes are compared, so that a binding of the wrong encoding shows
            // up as such and not as a puzzling byte mismatch.
            ASSERT_EQ(b.c()->encoding20, is20 ? 1u : 0u);
            if (k.setup) k.setup(b.h());
            // Counted after the setup, so that elements sent while opening or by the setup call
            // stay out of the comparison.
            size_t before = b.driver.writes().size();
            k.write(b.h());
            EXPECT_TRUE((is20 ? k.sent20 : k.sent1x).matches(twem_test::writtenSince(b.driver, before)));
            EXPECT_EQ(b.c()->pendingError, 0);
        }
    }
}

// Colour operands and fonts by the producer's and the driver's selection
// modes, written through the 1.x writers on a 1.x context bound straight to
// its driver, before any colour table or font list was sent: an index gives
// the zero colour, a colour or a name index 1.
TEST(Encoding1x, ColourOperandsAndFontsByMode) {
    // Builds a colour spec whose remaining fields are zero. The list must not be longer than the
    // spec's component array, as nothing here checks it; the rows pass three or four values.
    auto spec = [](uint32_t model, uint8_t tint, std::vector<uint8_t> components) {
        CgiColrSpec s{};
        s.model = model;
        s.tint.u32 = tint;
        for (size_t i = 0; i < components.size(); ++i) s.component[i].u32 = components[i];
        return s;
    };
    CgiColrSpec direct{};
    // In direct mode the operand begins with three 4-byte component slots and not with a model, so
    // the 12 bytes are laid over the start of the struct.
    std::memcpy(&direct, slots8({10, 20, 30}).data(), 12);
    // The requested mode says in which form the operands are given, the granted mode in which form
    // the driver takes colours: 0 is an index, 1 a direct colour, 3 a spec. Mode 2 appears only as
    // a requested mode for which no operand is written.
    struct ModeCase {
        const char *name;
        uint32_t requested, granted;
        std::vector<CgiColrSpec> operands;
        Bytes sent;  // empty: nothing sent
        int16_t pending;
    };
    // The tint works as a percentage: 100, 200, 50 at tint 50 become 50, 100, 25. The CMYK spec 0,
    // 255, 255, 0 at tint 100 becomes the RGB red 255, 0, 0. For requested mode 2 the operand is
    // left out but the element still goes out, so the expected bytes are a header with length 0.
    const ModeCase cases[] = {
        {"an index to a driver of specs goes out as the index", 0, 3, {twem_test::indexedColour(4)},
         header1x(0x123, 4).u32(4), 0},
        {"direct colours to a direct driver", 1, 1, {direct, direct}, header1x(0x123, 6).u8(10).u8(20).u8(30).u8(10).u8(20).u8(30), 0},
        {"a direct colour to a driver of specs goes out direct", 1, 3, {direct}, header1x(0x123, 3).u8(10).u8(20).u8(30), 0},
        {"specs to a direct driver: the tint removed, CMYK made RGB", 3, 1,
         {spec(CGI_COLR_RGB, 50, {100, 200, 50}), spec(CGI_COLR_CMYK, 100, {0, 255, 255, 0})},
         header1x(0x123, 6).u8(50).u8(100).u8(25).u8(255).u8(0).u8(0), 0},
        {"a spec of another model keeps the previous colour, black at first", 3, 1,
         {spec(8, 100, {1, 2, 3})}, header1x(0x123, 3).u8(0).u8(0).u8(0), 0},
        {"another requested mode writes nothing", 2, 1, {direct}, header1x(0x123, 0), 0},
        {"an index to a direct driver before any colour table: the zero colour", 0, 1,
         {twem_test::indexedColour(1)}, header1x(0x123, 3).u8(0).u8(0).u8(0), 0},
        {"a direct colour to an indexed driver before any colour table: index 1", 1, 0, {direct},
         header1x(0x123, 4).u32(1), 0},
        {"a spec to an indexed driver before any colour table: index 1", 3, 0, {spec(CGI_COLR_RGB, 100, {1, 2, 3})},
         header1x(0x123, 4).u32(1), 0},
    };
    for (const ModeCase &k : cases) {
        SCOPED_TRACE(k.name);
        // The context has to be new for each row: the zero colour and index 1 are expected only
        // while no colour table has been sent, and the black of the model 8 row only while no
        // other colour has been written before it.
        EncodingBinding b(false);
        CgiContext *c = b.c();
        // The modes are set in the context directly, so a row can pair two modes without the
        // driver being asked for them.
        c->requestedColourMode = k.requested;
        c->grantedColourMode = k.granted;
        // The writers run in the order an element needs: header, operands, end. The driver then
        // gets the element in a single write.
        _Cput_hdr(c, 0x123);
        _Cput_co(c, int32_t(k.operands.size()), k.operands.data());
        _Cput_end(c);
        auto writes = b.driver.writes();
        // A row that expects only a header still has 16 expected bytes and so demands one write;
        // only an empty Bytes would ask for none.
        ASSERT_EQ(writes.size(), k.sent.size() == 0 ? 0u : 1u);
        if (!writes.empty()) {
            EXPECT_TRUE(k.sent.matches(writes[0].bytes));
        }
        EXPECT_EQ(c->pendingError, k.pending);
    }

    // Fonts by index: one index word each, one after another.
    CgiFontRecord fonts[2] = {};
    // The index field receives a 4-byte slot with 16 bits in use. The index -1 must therefore
    // reach the driver sign-extended to 32 bits, which the i32(-1) below checks.
    std::memcpy(&fonts[0].index, slots16({4}).data(), 4);
    std::memcpy(&fonts[1].index, slots16({-1}).data(), 4);
    {
        EncodingBinding b(false);
        // The header is asked for with 0x5FD, the code the 2.0 encoding sends, and goes out as
        // 0x50A. No interface call is involved, so the translation happens in the 1.x writers.
        _Cput_hdr(b.c(), 0x5FD);
        _Cput_font(b.c(), 2, fonts);
        _Cput_end(b.c());
        ASSERT_EQ(b.driver.writes().size(), 1u);
        EXPECT_TRUE(header1x(0x50A, 8).u32(4).i32(-1).matches(b.driver.writes()[0].bytes));
        // The context remembers the last font of the list, here index -1 kept as its 16-bit
        // pattern.
        EXPECT_EQ(b.c()->lastFontIndex, 0xFFFFu);
    }
    // A font the producer names goes out as its place in the font list,
    // 1 when it is not there.
    {
        EncodingBinding b(false);
        const char *list[] = {"Courier", "Times"};
        CSetFontList(b.h(), 2, list);
        // Mode 1 makes the font writer go by name; the indexes 4 and -1 left in the records from
        // the block above must not show in the output.
        b.c()->requestedFontMode = 1;
        // Taken after CSetFontList, so that whatever that call sends is not counted.
        const size_t before = b.driver.writes().size();
        // The lookup ignores case: TIMES finds Times, the second entry counted from 1, and gives
        // 2. Arial is not in the list and gives 1, the same number that Courier would give.
        std::strcpy(fonts[0].name, "TIMES");
        std::strcpy(fonts[1].name, "Arial");
        _Cput_hdr(b.c(), 0x5FD);
        _Cput_font(b.c(), 2, fonts);
        _Cput_end(b.c());
        ASSERT_EQ(b.driver.writes().size(), before + 1);
        EXPECT_TRUE(header1x(0x50A, 8).u32(2).u32(1).matches(b.driver.writes().back().bytes));
        EXPECT_EQ(b.c()->lastFontIndex, 1u);
        EXPECT_EQ(b.c()->pendingError, 0);
    }
}

// The whole element, header included, holds at most 65,535 bytes; one more
// drops it with 301 and sends nothing, and the next element goes out.
TEST(Encoding1x, ElementsOfAtMost65535Bytes) {
    // Static, so that the lambdas below can use both vectors without a capture and still convert
    // to plain function pointers. A point is two 8-byte slots in the caller's memory, and kPoints
    // holds as many as the longest row reads.
    static const std::vector<uint8_t> kText(70000, 'x');
    static const std::vector<uint8_t> kPoints(2729 * 16, 0);
    struct LimitCase {
        const char *name;
        void (*write)(CGIHANDLE);
        uint32_t sent;  // the element's bytes, or 0 when refused
    };
    // The room test for points works out as (n + 1) x 24 + 16: 2,728 points give 65,512 and fit,
    // while 2,729 give 65,536 and are refused. What is sent afterwards takes only 16 bytes a
    // point, so the size of the finished element does not tell whether it would be accepted.
    const LimitCase cases[] = {
        // point 16, enumerated 2, pad 2, length word 4: 40 bytes with the header
        {"a text of exactly 65,535 bytes",
         [](CGIHANDLE h) { C_Text(h, vdc16({1, 2}).data(), 1, reinterpret_cast<const char *>(kText.data()), 65495); },
         65535},
        {"one byte more", [](CGIHANDLE h) {
             // 40 + 65,496 = 65,536, one byte over the limit.
             C_Text(h, vdc16({1, 2}).data(), 1, reinterpret_cast<const char *>(kText.data()), 65496);
         }, 0},
        // room is made for one point more than is written, 24 bytes a point
        {"2,728 points: room for 65,496 operand bytes", [](CGIHANDLE h) { CLine(h, 2728, kPoints.data()); },
         16 + 2728 * 16},
        {"2,729 points are refused though they take 43,664 bytes",
         [](CGIHANDLE h) { CLine(h, 2729, kPoints.data()); }, 0},
    };
    for (const LimitCase &k : cases) {
        SCOPED_TRACE(k.name);
        EncodingBinding b(false);
        k.write(b.h());
        auto writes = b.driver.writes();
        if (k.sent != 0) {
            ASSERT_EQ(writes.size(), 1u);
            // The driver is handed the size of the whole element; the length word at offset 4
            // holds 16 less, the operand bytes alone.
            EXPECT_EQ(writes[0].length, k.sent);
            uint32_t length;
            std::memcpy(&length, writes[0].bytes.data() + 4, sizeof length);
            EXPECT_EQ(length, k.sent - 16);
            EXPECT_EQ(b.c()->pendingError, 0);
        } else {
            // Nothing at all may reach the driver, neither a bare header nor a shortened element;
            // the refusal shows only as an error in the context.
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(b.c()->pendingError, CGI_ERR_ELEMENT_TOO_LONG);
            // Closing the device sends the next element. It is the only write, and its bytes are
            // complete, so the dropped element has left nothing in the buffer that goes out with
            // it.
            C_CloseDevice(b.h());
            ASSERT_EQ(b.driver.writes().size(), 1u);
            EXPECT_TRUE(header1x(0x002, 0).matches(b.driver.writes()[0].bytes));
        }
    }
}

// The end writer's status: 0 when the driver took the whole element, else
// the negated result; 1 for an element that was dropped.
TEST(Encoding1x, EndWriterStatus) {
    static const uint8_t kZeros[40000] = {};
    // driverResult is what the driver's write operation returns, and status is what the end writer
    // makes of it by comparing it with the element's size, operandBytes + 16.
    struct StatusCase {
        const char *name;
        int16_t code;
        int32_t operandBytes;
        int32_t driverResult;
        int32_t status;
    };
    // 24 + 16 = 40, so a result of 40 gives 0 and a result of 7 gives -7. The large row fails if a
    // size is narrowed to signed 16 bits, where 40,016 would read as -25,520. For code 0 the
    // driver is set to answer 40 but is not called, so that number must not show in the status.
    const StatusCase cases[] = {
        {"taken whole", 0x123, 24, 40, 0},
        {"taken in part", 0x123, 24, 7, -7},
        {"an element over 32,767 bytes taken whole", 0x123, 40000, 40016, 0},
        {"no-operation is never sent", 0, 24, 40, 1},
    };
    for (const StatusCase &k : cases) {
        SCOPED_TRACE(k.name);
        EncodingBinding b(false);
        // Has to be set before _Cput_end, which turns the result of the driver's write into its
        // status.
        b.driver.writeResult = k.driverResult;
        CgiContext *c = b.c();
        _Cput_hdr(c, k.code);
        // The 2.0 byte writer also serves 1.x contexts, in writer slot 29; it adds operands of a
        // freely chosen size here.
        _Cput20_byte(c, k.operandBytes, kZeros);
        EXPECT_EQ(_Cput_end(c), k.status);
        EXPECT_EQ(b.driver.writes().size(), k.code != 0 ? 1u : 0u);
        // The active element is reset in each outcome, whether taken whole, taken in part or
        // dropped, so the next header does not start from an old code or length.
        EXPECT_EQ(activeElement(c)->code, 0);
        EXPECT_EQ(activeElement(c)->length, 0u);
    }
}

// Replies through the driver's read operation, read back by every reader.
TEST(Encoding1x, RepliesReadThroughTheReadOperation) {
    // A marker that no row uses as a real length. It cannot simply be -1 or any negative number,
    // because negative results are themselves under test.
    constexpr int32_t kWholeReply = INT32_MIN;
    // The read function runs after _Cget_hdr has fetched the reply and before _Cget_end, so it may
    // change precisions, modes or the cursor between items.
    struct ReplyCase {
        const char *name;
        Bytes reply;
        int32_t replyLength;  // the driver's result; kWholeReply: the reply's size
        size_t outBytes;
        std::function<void(CgiContext *, uint8_t *out)> read;
        Bytes expected;  // the caller's slots, preset to 0xAA
    };
    // An item has a fixed width in the reply, 4 bytes for an integer and 8 for a real, and the
    // precision decides only how much of the caller's slot is written. The last rows report a
    // length that differs from the bytes supplied: 4 of 8 bytes yield one integer, -5 yields none,
    // and 12 with nothing copied yields zeros where the buffer held 0x77 before.
    const ReplyCase cases[] = {
        {"integers by the integer precision, only the precision's width written",
         Bytes().i32(-2).i32(0x12345678), kWholeReply, 8,
         [](CgiContext *c, uint8_t *out) {
             // A new context has integer precision 16, so the first call fills two bytes of its
             // slot; at precision 32 the second call fills all four.
             _Cget_i(c, 1, out);
             c->integerPrecision = 32;
             _Cget_i(c, 1, out + 4);
         },
         Bytes().i16(-2).u8(0xAA).u8(0xAA).u32(0x12345678)},
        {"enumerated values", Bytes().u16(7).u16(9), kWholeReply, 4,
         [](CgiContext *c, uint8_t *out) { _Cget_enum(c, 2, out); }, Bytes().u16(7).u16(9)},
        {"reals by the real precision form", Bytes().f64(2.5).f64(-0.5), kWholeReply, 16,
         [](CgiContext *c, uint8_t *out) {
             // The first read uses the initial form, a float64. Form 0 is a float32: -0.5 becomes
             // 0xBF000000 in the first half of the slot, and the other half keeps its 0xAA.
             _Cget_real(c, 1, out);
             c->realPrecisionForm = 0;
             _Cget_real(c, 1, out + 8);
         },
         Bytes().f64(2.5).u32(0xBF000000u).u32(0xAAAAAAAAu)},
        {"reals of the fixed-point forms, or of no form, leave their slots alone",
         Bytes().f64(2.5).f64(2.5).f64(2.5), kWholeReply, 24,
         [](CgiContext *c, uint8_t *out) {
             // Forms 2, 3 and 4 aim at offsets 0, 8 and 16, so a stray write under one form shows
             // in a slot of its own.
             for (uint16_t form = 2; form <= 4; ++form) {
                 c->realPrecisionForm = form;
                 _Cget_real(c, 1, out + 8 * (form - 2));
             }
         },
         Bytes().fill(24, 0xAA)},
        {"real VDC values and points as floats of forms 0 and 1; the fixed-point forms leave their slots alone",
         Bytes().f64(6).f64(2).f64(4).f64(1).f64(1).f64(1).f64(1).f64(1).f64(1), kWholeReply, 72,
         [](CgiContext *c, uint8_t *out) {
             // One value and one point use up 24 bytes of the reply. Bytes 0-7 of out take the
             // value 6 as a float64, bytes 8-23 the point 2, 4 as two float32, and each
             // fixed-point form gets a block of its own, at offsets 24 and 48.
             c->vdcType = 1;
             c->vdcRealPrecisionForm = 1;
             _Cget_vdc(c, 1, out);
             c->vdcRealPrecisionForm = 0;
             _Cget_pts(c, 1, out + 8);
             for (uint16_t form = 2; form <= 3; ++form) {
                 c->vdcRealPrecisionForm = form;
                 uint8_t *at = out + 24 + 24 * (form - 2);
                 _Cget_vdc(c, 1, at);
                 _Cget_pts(c, 1, at + 8);
             }
         },
         // 2.0f and 4.0f, each in the first 4 bytes of its slot
         Bytes().f64(6).u32(0x40000000u).fill(4, 0xAA).u32(0x40800000u).fill(4, 0xAA).fill(48, 0xAA)},
        {"VDC values and points back through the 1.x mapping, rounded half away from zero",
         Bytes().f64(7).f64(7).f64(-6), kWholeReply, 24,
         [](CgiContext *c, uint8_t *out) {
             // Entries 0 and 4 are the x and y scales, entries 2 and 5 the x and y origins. A
             // single VDC value uses the x scale without an origin, so the same 7 gives 4 as a
             // value and 14 as an x coordinate.
             const double mapping[6] = {2, 0, 10, 0, 4, 20};
             std::memcpy(c->vdcMapping1x, mapping, sizeof mapping);
             _Cget_vdc(c, 1, out);
             _Cget_pts(c, 1, out + 8);
         },
         // 7 / 2 = 3.5; 7 / 2 + 10 = 13.5; -6 / 4 + 20 = 18.5
         Bytes().i16(4).any(6).i16(14).any(6).i16(19).any(6)},
        {"device points truncated into 16 bits under integer VDC", Bytes().f64(-3.7).f64(5.2), kWholeReply, 16,
         [](CgiContext *c, uint8_t *out) { _Cget_dc(c, 1, out); }, Bytes().i16(-3).any(6).i16(5).any(6)},
        {"direct colours into component slots", Bytes().u8(1).u8(2).u8(3), kWholeReply, 12,
         [](CgiContext *c, uint8_t *out) { _Cget_cd(c, 1, out); },
         Bytes().u8(1).any(3).u8(2).any(3).u8(3).any(3)},
        {"colour indexes into colour operand slots 36 bytes apart", Bytes().u32(5).u32(6), kWholeReply, 72,
         [](CgiContext *c, uint8_t *out) { _Cget_ci(c, 2, out); },
         Bytes().u16(5).any(34).u16(6).any(34)},
        {"a colour operand is read once: an index to an indexed driver", Bytes().u32(9).u32(8), kWholeReply, 36,
         [](CgiContext *c, uint8_t *out) {
             // Reading one operand must use up exactly 4 bytes of the reply. If the index were
             // fetched twice, the integer read below would miss the 8.
             c->readers[CGI_R_COLOUR].get(c, 1, out);
             uint8_t next[4] = {};
             _Cget_i(c, 1, next);  // the next item is still there
             EXPECT_EQ(next[0], 8);
         },
         Bytes().u16(9).any(34)},
        {"a colour operand is read once: a direct colour to a direct driver", Bytes().u8(1).u8(2).u8(3), kWholeReply, 36,
         [](CgiContext *c, uint8_t *out) {
             // The granted mode alone is changed, and it decides what the reader takes: three
             // bytes, spread over the 4-byte component slots at the start of the 36-byte operand.
             c->grantedColourMode = 1;
             c->readers[CGI_R_COLOUR].get(c, 1, out);
         },
         Bytes().u8(1).any(3).u8(2).any(3).u8(3).any(27)},
        {"a data record's bytes as they stand", Bytes().text("xyz"), kWholeReply, 3,
         [](CgiContext *c, uint8_t *out) { _Cget_data_record(c, 3, out); }, Bytes().text("xyz")},
        {"a width through the VDC reader, as a float64 not scaled back", Bytes().f64(8), kWholeReply, 8,
         [](CgiContext *c, uint8_t *out) {
             // The x scale divides the width, 8 / 2 = 4, and the result is a float64 although the
             // context still has integer VDC.
             c->vdcMapping1x[0] = 2;
             c->readers[CGI_R_LINE_WIDTH].get(c, 1, out);
         },
         Bytes().f64(4)},
        {"a count beyond the reply leaves the later slots as they are", Bytes().i32(1).i32(2), 4, 12,
         [](CgiContext *c, uint8_t *out) { _Cget_i(c, 3, out); },
         Bytes().i16(1).any(2).u32(0xAAAAAAAAu).u32(0xAAAAAAAAu)},
        {"a negative reply length reads nothing", Bytes().i32(1), -5, 4,
         [](CgiContext *c, uint8_t *out) { _Cget_i(c, 1, out); }, Bytes().u32(0xAAAAAAAAu)},
        {"a reply longer than the operand area reads no further than it",
         Bytes(), 0x7FFF, 4, [](CgiContext *c, uint8_t *out) {
             // An integer needs four bytes and only two are left, so nothing is read, even though
             // the driver reported 0x7FFF bytes.
             c->cursor1x = c->buffer1x + c->capacity - 2;  // two bytes before the end
             _Cget_i(c, 1, out);
         },
         Bytes().u32(0xAAAAAAAAu)},
        {"the first 12 operand bytes are cleared before the driver answers", Bytes(), 12, 12,
         [](CgiContext *c, uint8_t *out) { _Cget_i(c, 3, out); }, Bytes().i16(0).any(2).i16(0).any(2).i16(0).any(2)},
    };
    for (const ReplyCase &k : cases) {
        SCOPED_TRACE(k.name);
        EncodingBinding b(false);
        CgiContext *c = b.c();
        // What stands in the buffer before the reply, to show what is cleared.
        std::memset(c->buffer1x + CGI_ELEMENT_HEADER_SIZE, 0x77, 64);
        std::vector<uint32_t> readLengths;
        b.driver.onRead = [&](uint8_t *buffer, uint32_t length) {
            readLengths.push_back(length);
            // An empty reply copies nothing, so the buffer stays as the context prepared it, which
            // is what the row on cleared bytes looks at.
            if (k.reply.size() != 0) std::memcpy(buffer, k.reply.data().data(), k.reply.size());
            return k.replyLength == kWholeReply ? int32_t(k.reply.size()) : k.replyLength;
        };
        // Has to come before the reader calls: it makes the element active, and _Cget_end below
        // undoes that.
        EXPECT_EQ(_Cget_hdr(c, 0x123), 0);
        EXPECT_EQ(activeElement(c)->code, 0x123);
        std::vector<uint8_t> out(k.outBytes, 0xAA);
        k.read(c, out.data());
        _Cget_end(c);
        EXPECT_TRUE(k.expected.matches(out));
        // A single entry shows that the driver is asked once for a reply, with the room of the
        // whole operand area and not with the size the readers will need.
        EXPECT_EQ(readLengths, std::vector<uint32_t>{c->capacity - CGI_ELEMENT_HEADER_SIZE});
        EXPECT_EQ(activeElement(c)->code, 0);
        EXPECT_EQ(activeElement(c)->length, 0u);
    }
}

// An inquiry of the interface on a 1.x driver: the request goes out with the
// write operation and the answer comes back through the read operation.
TEST(Encoding1x, DeviceOriginAnsweredThroughTheReadOperation) {
    EncodingBinding b(false);
    // The driver answers with two packed 16-bit numbers and returns their size, 4 bytes, as the
    // reply's length.
    b.driver.onRead = [](uint8_t *buffer, uint32_t) {
        Bytes answer = Bytes().i16(12).i16(-5);
        std::memcpy(buffer, answer.data().data(), answer.size());
        return int32_t(answer.size());
    };
    std::vector<uint8_t> origin(16, 0xAA);
    C_InqOrigin(b.h(), origin.data());
    // The two numbers come back 8 bytes apart. Each may touch only the first two bytes of its
    // slot: the next two must still hold 0xAA, and the last four are left open.
    EXPECT_TRUE(Bytes().i16(12).u8(0xAA).u8(0xAA).any(4).i16(-5).u8(0xAA).u8(0xAA).any(4).matches(origin));
    auto writes = b.driver.writes();
    ASSERT_EQ(writes.size(), 1u);
    // The same bytes as in the escape inquiry row above: the origin is asked for as escape -6.
    EXPECT_TRUE(header1x(0x601, 20).any(12).i32(-6).u32(0).matches(writes[0].bytes));
    auto ops = b.driver.operations();
    ASSERT_GE(ops.size(), 2u);
    // Counted from the end, because opening the device may have used other operations before; the
    // size check above keeps the index valid.
    EXPECT_EQ(ops[ops.size() - 2], CGI_OP_WRITE);
    EXPECT_EQ(ops.back(), CGI_OP_READ);
}

// Operand kinds the 1.x encoding has no writer for: the element is dropped
// with 302 and the empty slot is never called.
TEST(Encoding1x, OperandKindsWithoutA1xWriterDropTheElement) {
    // The code is the one that must not turn up among the driver's writes.
    struct EmptyCase {
        const char *name;
        void (*write)(CGIHANDLE);
        int32_t code;
    };
    const EmptyCase cases[] = {
        {"colour description extents (colour spec list)",
         [](CGIHANDLE h) {
             CgiColrSpec low{}, high{};
             low.model = high.model = CGI_COLR_RGB;
             C_SetColrValueDescExtent(h, &low, &high);
         },
         0x1F8},
        {"3D VDC extent (3D points)",
         [](CGIHANDLE h) { C_SetVDCExtent3D(h, std::vector<uint8_t>(48, 0).data()); }, 0x2F5},
        {"colour calibration (lookup tables)", twem_test::colourCalibrationWithLookupTables, 0x114},
    };
    for (const EmptyCase &k : cases) {
        SCOPED_TRACE(k.name);
        EncodingBinding b(false);
        k.write(b.h());
        // Looks at the code word of each write and not at the number of writes, so a case may send
        // other elements beside the dropped one.
        for (const auto &w : b.driver.writes()) {
            int32_t code;
            std::memcpy(&code, w.bytes.data(), sizeof code);
            EXPECT_NE(code, k.code);
        }
        EXPECT_EQ(b.c()->pendingError, CGI_ERR_NO_WRITER);
    }
}

// The two columns of the slot tables: what a new context holds, and what
// the switch to the 2.0 encoding keeps.
TEST(Encoding1x, SlotTables) {
    // The context comes straight from the allocator with no driver bound, and starts with the 1.x
    // tables. The checks after this ASSERT are EXPECTs, so the test runs on to CgiGlobalFree when
    // one of them fails.
    CgiContext *c = CgiGlobalAlloc(0);
    ASSERT_NE(c, nullptr);
    using Writer = void (*)(CgiContext *, int32_t, const void *);
    // Several operand kinds share a writer: slots 6-8 the VDC writer, 9-11 the point writer, 16-18
    // the device point writer, 3 and 26 the index writer. Slots 29 and 30 hold 2.0 writers, so a
    // change to those two functions reaches 1.x output as well.
    const std::pair<int, Writer> puts[] = {
        {2, _Cput_i},     {3, _Cput_ix},    {4, _Cput_enum},  {5, _Cput_real},  {6, _Cput_vdc},
        {7, _Cput_vdc},   {8, _Cput_vdc},   {9, _Cput_pts},   {10, _Cput_pts},  {11, _Cput_pts},
        {12, _Cput_fpts}, {13, _Cput_lw},   {14, _Cput_ew},   {15, _Cput_ms},   {16, _Cput_dc},
        {17, _Cput_dc},   {18, _Cput_dc},   {19, _Cput_cd},   {21, _Cput_ci},   {22, _Cput_co},
        {24, _Cput_data_record}, {25, _Cput_string}, {26, _Cput_ix}, {28, _Cput_font},
        {29, _Cput20_byte}, {30, _Cput20_unicode}, {33, _Cput_struct},
    };
    for (auto [slot, writer] : puts) EXPECT_EQ(c->writers[slot].put, writer) << "writer slot " << slot;
    // These functions do not take the count and data arguments of the others, so each slot is
    // compared through the member of its own function type.
    EXPECT_EQ(c->writers[CGI_W_HEADER].header, _Cput_hdr);
    EXPECT_EQ(c->writers[CGI_W_END].end, _Cput_end);
    EXPECT_EQ(c->writers[CGI_W_COLOUR_LIST].clist, _Cput_clist);
    EXPECT_EQ(c->writers[CGI_W_STRUCT_BEGIN].align, _Cput_struct_beg);
    EXPECT_EQ(c->writers[CGI_W_STRUCT_END].align, _Cput_struct_end);
    // Kinds without a 1.x writer hold null, so code that calls through the table has to test the
    // slot first.
    for (int slot : {20, 23, 34, 35}) EXPECT_EQ(c->writers[slot].put, nullptr) << "writer slot " << slot;

    using Reader = void (*)(CgiContext *, int32_t, void *);
    // Reader slots are numbered apart from writer slots: line width is 12 here but 13 among the
    // writers, which have flagged points at 12. A slot number must not be carried from one table
    // to the other.
    const std::pair<int, Reader> gets[] = {
        {2, _Cget_i},   {3, _Cget_ix},  {4, _Cget_enum}, {5, _Cget_real}, {6, _Cget_vdc},  {7, _Cget_vdc},
        {8, _Cget_vdc}, {9, _Cget_pts}, {10, _Cget_pts}, {11, _Cget_pts}, {12, _Cget_lw},  {13, _Cget_ew},
        {14, _Cget_ms}, {17, _Cget_dc}, {18, _Cget_cd},  {19, _Cget_ci},  {20, _Cget_co},  {21, _Cget_data_record},
        {22, _Cget_string}, {23, _Cget_clist},
    };
    for (auto [slot, reader] : gets) EXPECT_EQ(c->readers[slot].get, reader) << "reader slot " << slot;
    EXPECT_EQ(c->readers[CGI_R_HEADER].header, _Cget_hdr);
    EXPECT_EQ(c->readers[CGI_R_END].end, _Cget_end);
    for (int slot : {15, 16}) EXPECT_EQ(c->readers[slot].get, nullptr) << "reader slot " << slot;

    // These three functions stay in place after the switch, so a change to one of them affects
    // contexts of both encodings.
    CgiSetFor_2_DOT_0(c);
    EXPECT_EQ(c->writers[CGI_W_LINE_WIDTH].put, _Cput_lw);
    EXPECT_EQ(c->readers[CGI_R_COLOUR].get, _Cget_co);
    EXPECT_EQ(c->readers[CGI_R_LINE_WIDTH].get, _Cget_lw);
    CgiGlobalFree(c);
}

}  // namespace
