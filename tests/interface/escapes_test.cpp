// The escape elements side by side: each call written on a handle bound to
// a 2.0 driver (its own element with typed operands) and on one bound to a
// 1.x driver (ESCAPE with a negative identifier and a packed record), both
// checked against records worked out by hand.  Then the 1.x colour rule,
// names cut to 32 characters, offsets rounded and cut to 16 bits, real VDC
// through the 1.x mappings, the effect definition, the 32-bit count of
// begin data, and the protection region escapes.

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
using twem_test::checkSideBySide;
using twem_test::EncodingBinding;
using twem_test::header;
using twem_test::indexedColour;
using twem_test::intPointSlots;
using twem_test::realPointSlots;
using twem_test::realVdcExtent;
using twem_test::SideBySide;
using twem_test::slots16;
using twem_test::slots8;
using twem_test::slotsF64;
using twem_test::vdc16;
using twem_test::writtenSince;

// ESCAPE: 8 reserved bytes, the identifier as a 32-bit integer, the data
// record's length word and the record.
using RecordBytes = std::function<void(Bytes &)>;
// The length is 16 + n because the fixed part takes 8 + 4 + 4 bytes before the record: a 4-byte
// record gives 20. The caller states n separately, so it must equal the number of bytes the record
// function appends. Without a function the record is empty and n has to be 0. The reserved bytes
// are matched by any, so their content is not checked.
Bytes escape(int32_t id, uint32_t n, const RecordBytes &record = nullptr) {
    Bytes b = header(0x601, 16 + n).any(8).i32(id).u32(n);
    if (record) record(b);
    return b;
}

// A colour operand (36 bytes) whose first three slots are r, g, b at colour
// precision 8.
std::vector<uint8_t> directColour(uint8_t r, uint8_t g, uint8_t b) {
    // The zero fill up to 36 bytes gives the library a complete colour operand to read, whichever
    // form the colour selection mode makes it expect.
    std::vector<uint8_t> slots = slots8({r, g, b});
    slots.resize(36, 0);
    return slots;
}

TEST(Escapes, OneEnumeratedValueOrNoneInBothEncodings) {
    struct Row {
        CGIHANDLE (*set)(CGIHANDLE, int16_t);
        int32_t code20;
        int32_t id;
    };
    const Row enumRows[] = {
        {C_SetScriptMode, 0x612, -2},   {C_SetOrientation, 0x642, -6}, {C_SetResMode, 0x624, -14},
        {C_SetLineCapType, 0x627, -17}, {C_SetLineJoinType, 0x628, -18}, {C_SetEdgeJoinType, 0x629, -19},
        {C_SetMediaType, 0x640, -30},   {C_SetColrReversal, 0x645, -35}, {C_EPSMode, 0x656, -46},
        {C_SetFillMode, 0x657, -47},
    };
    for (const Row &r : enumRows) {
        // A negative value shows that all 16 bits are carried over: -2 is 0xFFFE in two's
        // complement, and both encodings must hold those same two bytes. The parameter length is 2
        // in 2.0, but 16 + 2 = 18 inside the 1.x escape.
        checkSideBySide({"one enumerated value", nullptr, [&r](CGIHANDLE h) { r.set(h, -2); },
                         header(r.code20, 2).i16(-2), escape(r.id, 2, [](Bytes &b) { b.u16(0xFFFE); })});
    }
    struct EmptyRow {
        CGIHANDLE (*end)(CGIHANDLE);
        int32_t code20;
        int32_t id;
    };
    const EmptyRow emptyRows[] = {
        {C_EndEffectDef, 0x650, -40}, {C_EndData, 0x654, -44}, {C_EndSymbol, 0x659, -49}, {C_EndLayer, 0x661, -51},
    };
    for (const EmptyRow &r : emptyRows) {
        // Having no operands does not make the two forms alike: the 2.0 element has a parameter
        // length of 0, while the 1.x escape still carries its 16 fixed bytes with a record length
        // of 0.
        checkSideBySide({"an end element: an empty record", nullptr, [&r](CGIHANDLE h) { r.end(h); },
                         header(r.code20, 0), escape(r.id, 0)});
    }
}

TEST(Escapes, TypedOperandsIn20AndPackedRecordsIn1x) {
    // Eight characters over the 1.x limit. In 2.0 the layer element takes 4 + 4 + 40 = 48 bytes,
    // and in 1.x the record takes 2 + 2 + 32 = 36, with the length word giving the cut length of
    // 32 and not the original 40.
    const std::string longName(40, 'n');
    // Each row gives a name, an optional setup step, the call, the element expected from the 2.0
    // driver and the one expected from the 1.x driver. The 2.0 forms are padded to the alignment
    // of their fields, and any marks bytes whose content is not compared. The 1.x records are
    // mostly packed, apart from the rows that show padding.
    const SideBySide cases[] = {
        {"escape itself", nullptr, [](CGIHANDLE h) { CEsc(h, slots16({-7}).data(), 2, "xy"); },
         escape(-7, 2, [](Bytes &b) { b.text("xy"); }), escape(-7, 2, [](Bytes &b) { b.text("xy"); })},

        {"the identifier reads -N at integer precision 32 too", [](CGIHANDLE h) { CSetIntPrec(h, 32); },
         [](CGIHANDLE h) { C_SetFillMode(h, 1); }, header(0x657, 2).i16(1),
         escape(-47, 2, [](Bytes &b) { b.u16(1); })},

        {"underline with a colour index", nullptr,
         [](CGIHANDLE h) {
             // In 2.0 the colour is a 24-byte structure that needs 4-byte alignment, so two pad
             // bytes follow the mode: 2 + 2 + 24 = 28. In 1.x only the index remains, as 16 bits,
             // and the record is 4 bytes.
             CgiColrSpec colour = indexedColour(5);
             C_SetUnderlineMode(h, 2, &colour);
         },
         header(0x611, 28).i16(2).any(2).u32(5).any(20), escape(-1, 4, [](Bytes &b) { b.u16(2).i16(5); })},

        {"shadow with a colour index and integer offsets", nullptr,
         [](CGIHANDLE h) {
             // The offsets become doubles in 2.0 and must start on a multiple of 8. The colour
             // ends at byte 28, so four pad bytes precede them: 28 + 4 + 16 = 48. The 1.x record
             // is four 16-bit values with no gaps.
             CgiColrSpec colour = indexedColour(5);
             C_SetShadowMode(h, 1, &colour, vdc16({3, -4}).data());
         },
         header(0x613, 48).i16(1).any(2).u32(5).any(20).any(4).f64(3).f64(-4),
         escape(-3, 8, [](Bytes &b) { b.u16(1).i16(5).i16(3).i16(-4); })},

        {"media size under integer VDC", nullptr,
         [](CGIHANDLE h) { C_SetMediaSize(h, vdc16({100, 200}).data(), intPointSlots({{1, 2}, {3, 4}}).data()); },
         header(0x618, 64).f64(100).f64(200).point20(1, 2).point20(3, 4),
         escape(-8, 12, [](Bytes &b) { b.i16(100).i16(200).i16(1).i16(2).i16(3).i16(4); })},

        {"media size under real VDC: lengths by the scale, points by the 1.x mapping", realVdcExtent(10, 20, 12, 21),
         [](CGIHANDLE h) {
             // Lengths are only scaled, while points have the origin subtracted first. The length
             // 1.0 gives 8191.5, rounded to 8192, and 0.5 gives 4095.75, rounded to 4096. The
             // point (11, 20.5) lies (1, 0.5) from the origin and so yields the same pair, and
             // (12, 21) yields 16383 and 8192.
             C_SetMediaSize(h, slotsF64({1.0, 0.5}).data(), realPointSlots({{11, 20.5}, {12, 21}}).data());
         },
         // The scale is 16383 / 2 = 8191.5 with the origin at (10, 20).
         header(0x618, 64).f64(1.0).f64(0.5).point20(11, 20.5).point20(12, 21),
         escape(-8, 12, [](Bytes &b) { b.i16(8192).i16(4096).i16(8192).i16(4096).i16(16383).i16(8192); })},

        {"character modes: the colour as an index", nullptr,
         [](CGIHANDLE h) {
             // The two modes together fill four bytes, so the colour structure follows without
             // padding and the 2.0 length is again 28. The 1.x record is three 16-bit values, 6
             // bytes.
             CgiColrSpec colour = indexedColour(7);
             C_SetCharMode(h, 1, 2, &colour);
         },
         header(0x620, 28).i16(1).i16(2).u32(7).any(20), escape(-10, 6, [](Bytes &b) { b.u16(1).u16(2).i16(7); })},

        {"character modes with a direct colour: the escape on every driver", nullptr,
         [](CGIHANDLE h) { C_cd_SetCharMode(h, 1, 2, slots8({10, 20, 30}).data()); },
         escape(-10, 8, [](Bytes &b) { b.u16(1).u16(2).u8(10).u8(20).u8(30).any(1); }),
         escape(-10, 8, [](Bytes &b) { b.u16(1).u16(2).u8(10).u8(20).u8(30).any(1); })},

        {"number of copies", nullptr, [](CGIHANDLE h) { C_SetNumCopies(h, slots16({3}).data()); },
         header(0x641, 4).i32(3), escape(-31, 2, [](Bytes &b) { b.i16(3); })},

        {"line cap attributes", nullptr,
         [](CGIHANDLE h) { C_SetLineCapAttr(h, 3, 2, slotsF64({0.5}).data(), slotsF64({-1.25}).data()); },
         header(0x646, 32).i16(3).any(6).i16(2).any(6).f64(0.5).f64(-1.25),
         escape(-36, 32, [](Bytes &b) { b.u16(3).any(6).u16(2).any(6).f64(0.5).f64(-1.25); })},

        {"line end style attributes", nullptr,
         [](CGIHANDLE h) { C_SetLineEndStyleAttr(h, 1, 14, slotsF64({2.0}).data(), slotsF64({3.0}).data()); },
         header(0x651, 32).i16(1).any(6).i16(14).any(6).f64(2.0).f64(3.0),
         escape(-41, 32, [](Bytes &b) { b.u16(1).any(6).u16(14).any(6).f64(2.0).f64(3.0); })},

        {"begin data: points, then n as 32 bits, then the enumerated value", nullptr,
         [](CGIHANDLE h) { C_BeginData(h, intPointSlots({{1, 2}, {3, 4}}).data(), 70000, 5); },
         header(0x652, 54).point20(1, 2).point20(3, 4).i32(70000).i16(5),
         escape(-42, 16, [](Bytes &b) { b.i16(1).i16(2).i16(3).i16(4).u32(70000).u16(5).any(2); })},

        {"begin data under real VDC: the corners through the 1.x mapping", realVdcExtent(10, 20, 12, 21),
         [](CGIHANDLE h) { C_BeginData(h, realPointSlots({{10, 20}, {11, 20.5}}).data(), 1, 0); },
         header(0x652, 54).point20(10, 20).point20(11, 20.5).i32(1).i16(0),
         escape(-42, 16, [](Bytes &b) { b.i16(0).i16(0).i16(8192).i16(4096).u32(1).u16(0).any(2); })},

        {"data: a data record in 2.0, the bytes themselves in 1.x", nullptr,
         [](CGIHANDLE h) { C_Data(h, 3, "abc"); }, header(0x653, 7).u32(3).text("abc"),
         escape(-43, 3, [](Bytes &b) { b.text("abc"); })},

        {"background style", nullptr,
         [](CGIHANDLE h) {
             // The six slots are written as six single bytes. In 2.0 two pad bytes bring the
             // points to offset 8, and the total is 6 + 2 + 48 + 2 + 2 + 4 = 64.
             C_SetBackgroundStyle(h, slots8({1, 2, 3, 4, 5, 6}).data(), intPointSlots({{1, 2}, {3, 4}}).data(), 2,
                                  slots16({9}).data());
         },
         header(0x655, 64).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).any(2).point20(1, 2).point20(3, 4).i16(2).any(2).i32(9),
         escape(-45, 18, [](Bytes &b) {
             // The same operands without any gaps: 6 colour bytes, 8 for the four coordinates, 2
             // for the enumerated value and 2 for the last integer make 18.
             b.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).i16(1).i16(2).i16(3).i16(4).u16(2).i16(9);
         })},

        {"begin symbol", nullptr, [](CGIHANDLE h) { C_BeginSymbol(h, slots16({4}).data(), "sym"); },
         header(0x658, 11).i32(4).u32(3).text("sym"), escape(-48, 7, [](Bytes &b) { b.i16(4).u16(3).text("sym"); })},

        {"begin layer with a 40-character name: whole in 2.0, 32 characters in 1.x", nullptr,
         [longName](CGIHANDLE h) { C_BeginLayer(h, slots16({4}).data(), longName.c_str()); },
         header(0x660, 48).i32(4).u32(40).text(longName),
         escape(-50, 36, [longName](Bytes &b) { b.i16(4).u16(32).text(longName.substr(0, 32)); })},

        {"begin symbol with an empty name", nullptr, [](CGIHANDLE h) { C_BeginSymbol(h, slots16({4}).data(), ""); },
         header(0x658, 8).i32(4).u32(0), escape(-48, 4, [](Bytes &b) { b.i16(4).u16(0); })},

        {"layer visibility", nullptr, [](CGIHANDLE h) { C_SetLayerVis(h, slots16({4}).data(), 1); },
         header(0x662, 6).i32(4).i16(1), escape(-52, 4, [](Bytes &b) { b.i16(4).u16(1); })},

        {"text offset under integer VDC", nullptr, [](CGIHANDLE h) { C_SetTextOffset(h, vdc16({3, -4}).data()); },
         header(0x664, 16).f64(3).f64(-4), escape(-54, 4, [](Bytes &b) { b.i16(3).i16(-4); })},

        {"text offset under real VDC: rounded half away from zero, without the mapping", realVdcExtent(0, 0, 2, 1),
         [](CGIHANDLE h) { C_SetTextOffset(h, slotsF64({2.5, -2.5}).data()); }, header(0x664, 16).f64(2.5).f64(-2.5),
         escape(-54, 4, [](Bytes &b) { b.i16(3).i16(-3); })},

        {"offsets beyond 16 bits keep their low 16 bits", realVdcExtent(0, 0, 2, 1),
         [](CGIHANDLE h) { C_SetTextOffset(h, slotsF64({70000.0, -40000.4}).data()); },
         header(0x664, 16).f64(70000.0).f64(-40000.4),
         escape(-54, 4, [](Bytes &b) { b.i16(int16_t(70000 - 65536)).i16(int16_t(-40000 + 65536)); })},

        {"protection region: begin", nullptr, [](CGIHANDLE h) { CBegProtRegion(h, slots16({7}).data()); },
         header(0x00D, 4).i32(7), escape(-32757, 2, [](Bytes &b) { b.i16(7); })},

        {"protection region: end", nullptr, [](CGIHANDLE h) { CEndProtRegion(h); }, header(0x00E, 0),
         escape(-32756, 0)},

        {"protection region indicator", nullptr,
         [](CGIHANDLE h) { CSetProtRegionInd(h, slots16({3}).data(), slots16({2}).data()); },
         header(0x311, 8).i32(3).i32(2), escape(-32755, 4, [](Bytes &b) { b.i16(3).i16(2); })},
    };
    // In the row with offsets beyond 16 bits, 70000 becomes 70000 - 65536 = 4464. The other
    // offset, -40000.4, is rounded to -40000 first and then wraps to 25536. The 2.0 element keeps
    // both as the doubles that were passed.
    for (const SideBySide &c : cases) checkSideBySide(c);
}

TEST(Escapes, UnderlineAndShadowColoursFollowTheProducersColourSelectionModeOn1x) {
    struct Case {
        const char *name;
        int16_t mode;  // the producer's colour selection mode
        bool shadow;
        Bytes expected;
    };
    // The record lengths follow from the colour form. An index adds 2 bytes to the 16-bit mode,
    // giving 4, and a direct colour adds three bytes and a pad, giving 6. The pad keeps the shadow
    // offsets on an even position, and those offsets add 4 more: 8 with an index, 10 with a direct
    // colour.
    const Case cases[] = {
        {"indexed underline", 0, false, escape(-1, 4, [](Bytes &b) { b.u16(2).i16(10); })},
        {"direct underline: r, g, b and a pad byte", 1, false,
         escape(-1, 6, [](Bytes &b) { b.u16(2).u8(10).u8(20).u8(30).any(1); })},
        {"a colour spec has no field: index 0", 3, false, escape(-1, 4, [](Bytes &b) { b.u16(2).i16(0); })},
        {"indexed shadow", 0, true, escape(-3, 8, [](Bytes &b) { b.u16(2).i16(10).i16(5).i16(-6); })},
        {"direct shadow", 1, true,
         escape(-3, 10, [](Bytes &b) { b.u16(2).u8(10).u8(20).u8(30).any(1).i16(5).i16(-6); })},
    };
    // One operand serves every row: its first slot reads as index 10 in indexed mode and as the
    // red value 10 in direct mode. Only the selection mode can therefore account for different
    // records.
    const std::vector<uint8_t> colour = directColour(10, 20, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EncodingBinding b(false);
        CSetColrSelMode(b.h(), c.mode);
        // Taken after the mode is set, so that anything the mode call sends is left out of the
        // comparison.
        const size_t from = b.driver.writes().size();
        if (c.shadow) {
            C_SetShadowMode(b.h(), 2, colour.data(), vdc16({5, -6}).data());
        } else {
            C_SetUnderlineMode(b.h(), 2, colour.data());
        }
        EXPECT_TRUE(c.expected.matches(writtenSince(b.driver, from)));
    }
}

// The caller's effect definition records, in their fixed layout.
Bytes fillSet(int16_t style, int16_t i1, int16_t i2, int16_t i3, uint32_t colourIndex, int16_t mode) {
    // Each 16-bit value sits at the start of a 4-byte slot, hence the two zero bytes after it.
    // Four slots, a 36-byte colour operand and the mode slot make 16 + 36 + 4 = 56.
    return Bytes().i16(style).zeros(2).i16(i1).zeros(2).i16(i2).zeros(2).i16(i3).zeros(2).u32(colourIndex).zeros(32)
        .i16(mode).zeros(2);
}
Bytes edgeSet(int16_t type, int16_t width, uint32_t colourIndex, int16_t mode, int16_t k1, double a1, double b1,
              int16_t k2, double a2, double b2) {
    // The gaps keep 8-byte fields on multiples of 8: the width starts at 8, and the two pairs of
    // doubles start at 64 and 88. The width is a 16-bit integer in an 8-byte VDC slot, which is
    // why six zero bytes follow it. The total is 104.
    return Bytes().i16(type).zeros(2).zeros(4).i16(width).zeros(6).u32(colourIndex).zeros(32).i16(mode).zeros(2)
        .i16(k1).zeros(6).f64(a1).f64(b1).i16(k2).zeros(6).f64(a2).f64(b2);
}

TEST(Escapes, EffectDefinitionWritesItsRecordsAsStructuresOn20AndNothingOn1x) {
    // Two groups of 24 bytes, each with two doubles and a 16-bit integer VDC value in an 8-byte
    // slot. The integers 3 and 6 come out as doubles in the 2.0 element, next to the others.
    const Bytes offsets = Bytes().f64(0.5).f64(1.5).i16(3).zeros(6).f64(4.5).f64(5.5).i16(6).zeros(6);
    const Bytes f1 = fillSet(1, 11, 12, 13, 14, 2);
    const Bytes e1 = edgeSet(21, 9, 24, 3, 1, 0.25, 0.75, 2, 1.25, 1.75);
    const Bytes f2 = fillSet(4, 31, 32, 33, 34, 5);
    const Bytes e2 = edgeSet(41, 19, 44, 6, 7, 2.25, 2.75, 8, 3.25, 3.75);
    // The sizes are asserted before use because the library reads these buffers by fixed offsets:
    // a helper that came out short would send it past the end of the vector.
    ASSERT_EQ(f1.size(), 56u);
    ASSERT_EQ(e1.size(), 104u);
    auto write = [&](CGIHANDLE h) {
        C_BeginEffectDef(h, slots16({1}).data(), slots16({2}).data(), offsets.data().data(), slots16({7}).data(),
                         slots16({8}).data(), f1.data().data(), e1.data().data(), f2.data().data(), e2.data().data(),
                         intPointSlots({{5, 6}}).data());
    };
    // Offsets from the start of the element; structures align to 8.
    Bytes expected = header(0x649, 360);
    // Offsets start at 16 because the element header takes the first 16 bytes, so 360 parameter
    // bytes end at 376.
    expected.i32(1).i32(2).f64(0.5).f64(1.5).f64(3).f64(4.5).f64(5.5).f64(6).i32(7).i32(8);        // 16-80
    expected.i16(1).any(2).i32(11).i32(12).i32(13).u32(14).any(20).i16(2).any(6);                    // 80-128
    // The element does not keep the caller's order: the edge record holds type, width, colour,
    // mode, whereas here the colour comes first, then the width as a double, the type and the
    // mode. The values 21, 9, 24 and 3 differ, so a field copied to the wrong place shows up.
    expected.u32(24).any(20).f64(9).i32(21).i16(3).any(2);                                            // 128-168
    // The tail of the edge record becomes a structure of its own, with two groups of an enumerated
    // value, six pad bytes and two doubles, 24 bytes each.
    expected.i16(1).any(6).f64(0.25).f64(0.75).i16(2).any(6).f64(1.25).f64(1.75);                    // 168-216
    expected.i16(4).any(2).i32(31).i32(32).i32(33).u32(34).any(20).i16(5).any(6);                    // 216-264
    expected.u32(44).any(20).f64(19).i32(41).i16(6).any(2);                                           // 264-304
    expected.i16(7).any(6).f64(2.25).f64(2.75).i16(8).any(6).f64(3.25).f64(3.75).point20(5, 6);      // 304-376
    // The empty expectation for 1.x means that nothing may be sent there, not even an escape with
    // an empty record.
    checkSideBySide({"effect definition", nullptr, write, expected, Bytes()});
}

TEST(Escapes, BeginDataLeavesTheIntegerPrecisionAsItWas) {
    EncodingBinding b(true);
    // The count is written as 32 bits although ordinary integers are 16 bits at this precision.
    // The starting value is asserted so that the check after the call compares against a known
    // setting.
    ASSERT_EQ(b.c()->integerPrecision, 16);
    // This count cannot survive a pass through 16 bits, where -70000 would turn into -4464, so the
    // expected element also shows that its sign and upper half are kept.
    C_BeginData(b.h(), intPointSlots({{0, 0}, {1, 1}}).data(), -70000, 1);
    EXPECT_EQ(b.c()->integerPrecision, 16);
    auto writes = b.driver.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(header(0x652, 54).point20(0, 0).point20(1, 1).i32(-70000).i16(1).matches(writes.back().bytes));
}

TEST(Escapes, ADataBlockOfNegativeLengthIsNotSent) {
    for (bool is20 : {true, false}) {
        SCOPED_TRACE(is20 ? "2.0" : "1.x");
        EncodingBinding b(is20);
        // Cleared first so that the error found at the end can only come from the C_Data call.
        b.c()->pendingError = 0;
        const size_t from = b.driver.writes().size();
        C_Data(b.h(), -1, "x");
        // No header may go out either, since a driver would then take whatever came next as the
        // missing data.
        EXPECT_TRUE(writtenSince(b.driver, from).empty());
        EXPECT_EQ(b.c()->pendingError, CGI_ERR_BAD_OPERAND);
    }
}

TEST(Escapes, ANullHandleIsGivenBack) {
    // Four kinds of call are tried: the plain escape, one enumerated value, a name and a direct
    // colour. Each must return the null handle without using it, so calls can be chained on a
    // handle that failed to open.
    EXPECT_EQ(CEsc(nullptr, slots16({-1}).data(), 0, nullptr), nullptr);
    EXPECT_EQ(C_SetFillMode(nullptr, 1), nullptr);
    EXPECT_EQ(C_BeginSymbol(nullptr, slots16({1}).data(), "x"), nullptr);
    EXPECT_EQ(C_cd_SetCharMode(nullptr, 1, 2, slots8({1, 2, 3}).data()), nullptr);
}

}  // namespace
