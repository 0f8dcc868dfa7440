// Metafile and picture descriptor elements: their bytes in the 2.0 encoding
// worked out by hand, the use counters they add to, and the state they keep
// for later operands (precisions, VDC extent and mappings, selection modes,
// colour extents, character sets, the chart's font list).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::ElementCase;
using twem_test::EncodingBinding;
using twem_test::element;
using twem_test::RecordingDriver;
using twem_test::slots16;
using twem_test::slots32;
using twem_test::slots8;
using twem_test::slotsF64;
using twem_test::vdc16;

// A 2.0 3D point: f64 x, y, z, u16 flag 1, 6 pad bytes.
Bytes &point3(Bytes &b, double x, double y, double z) {
    // Appends 32 bytes to b and returns b, so calls can be chained. A temporary does not bind to
    // the reference, which is why the rows that use it build their bytes in a named buffer inside
    // a lambda.
    return b.f64(x).f64(y).f64(z).u16(1).any(6);
}

// The fields get values that differ from one another, so a swapped or skipped field shows in the
// bytes. The fourth component stays zero from spec{}. The components are set through u8 to match
// the 8-bit colour precision of a fresh context.
CgiColrSpec rgbSpec(uint8_t r, uint8_t g, uint8_t b) {
    CgiColrSpec spec{};
    spec.model = CGI_COLR_RGB;
    spec.tint.i32 = 100;
    spec.field3 = 7;
    spec.field4.i32 = -2;
    spec.field5 = 0x01020304;
    spec.component[0].u8 = r;
    spec.component[1].u8 = g;
    spec.component[2].u8 = b;
    return spec;
}

// The 2.0 bytes of what rgbSpec builds, so its constants have to change together with those above.
// Five 4-byte fields, three components and one pad byte make 24, and two specs give the 48 bytes
// of element 0x1F8.
Bytes &colourSpec20(Bytes &b, uint8_t r, uint8_t g, uint8_t bl) {
    return b.u32(CGI_COLR_RGB).i32(100).u32(7).i32(-2).u32(0x01020304).u8(r).u8(g).u8(bl).any(1);
}

// A row holds a call, the bytes it must produce and the class and index pairs of the use counters
// it adds to. The length given to element covers the operands alone: for 0x102 with "ab" it is a
// 4-byte string length plus 2 bytes of text, 6.
TEST(Descriptors, ElementsOfA20Context) {
    const ElementCase cases[] = {
        {"metafile version", [](CGIHANDLE h) { C_MFVersion(h, slots16({3}).data()); },
         element(0x101, 4).i32(3), {{1, 1}}},
        {"metafile description", [](CGIHANDLE h) { C_MFDesc(h, "ab"); }, element(0x102, 6).u32(2).text("ab"), {{1, 2}}},
        {"VDC type: real on a 2.0 context whatever was asked", [](CGIHANDLE h) { CSetVDCType(h, 0); },
         element(0x103, 2).i16(1), {{1, 3}}},
        {"integer precision", [](CGIHANDLE h) { CSetIntPrec(h, 32); }, element(0x104, 2).i16(32), {{1, 4}}},
        {"integer precision 8 governs later integer slots",
         [](CGIHANDLE h) {
             // At 8-bit integer precision just the low byte of 0x1FF is read, and 0xFF
             // sign-extends to -1. The driver still gets a 32-bit integer.
             CSetIntPrec(h, 8);
             C_MFVersion(h, slots32({0x1FF}).data());
         },
         element(0x104, 2).i16(8).header20(0x101, 4, 0).i32(-1), {{1, 4}, {1, 1}}},
        {"real precision: three integers",
         [](CGIHANDLE h) {
             // A slot is four bytes wide even for a 16-bit value, so the three operands start at
             // bytes 0, 4 and 8.
             auto s = slots16({0, 9, 23});
             CSetRealPrec(h, &s[0], &s[4], &s[8]);
         },
         element(0x105, 12).i32(0).i32(9).i32(23), {{1, 5}}},
        {"real precision 32-bit float governs later real slots",
         [](CGIHANDLE h) {
             // The widths 9 and 23 select 32-bit reals, so the factor has to be passed as f32 from
             // here on. The driver still receives 2.5 as a 64-bit double.
             auto s = slots16({0, 9, 23});
             CSetRealPrec(h, &s[0], &s[4], &s[8]);
             float f = 2.5f;
             CgiRealSlot factor{};
             factor.f32 = f;
             CSetDevVpSpecMode(h, 0, &factor);
         },
         element(0x105, 12).i32(0).i32(9).i32(23).header20(0x209, 16, 0).i16(0).any(6).f64(2.5),
         {{1, 5}, {2, 1}}},
        {"index precision", [](CGIHANDLE h) { CSetIndPrec(h, 32); }, element(0x106, 2).i16(32), {{1, 6}}},
        {"index precision 32 governs later index slots",
         [](CGIHANDLE h) {
             CSetIndPrec(h, 32);
             // 70000 does not fit in 16 bits; read at the default index precision it would come
             // out as 4464.
             C_SetBackgStyle(h, slots32({70000}).data());
         },
         element(0x106, 2).i16(32).header20(0x2F8, 4, 0).i32(70000), {{1, 6}}},
        {"colour precision", [](CGIHANDLE h) { CSetColrPrec(h, 16); }, element(0x107, 2).i16(16), {{1, 7}}},
        {"colour index precision", [](CGIHANDLE h) { CSetColrIndPrec(h, 8); }, element(0x108, 2).i16(8), {{1, 8}}},
        {"colour index precision 8 governs later colour index slots",
         [](CGIHANDLE h) {
             CSetColrIndPrec(h, 8);
             // Colour indexes are unsigned, so the low byte of 0x1FF becomes 255 here, while the
             // integer row with the same bits gives -1.
             C_SetMaxColrInd(h, slots32({0x1FF}).data());
         },
         element(0x108, 2).i16(8).header20(0x109, 4, 0).u32(0xFF), {{1, 8}, {1, 9}}},
        {"maximum colour index, zero-extended", [](CGIHANDLE h) { C_SetMaxColrInd(h, slots16({-1}).data()); },
         element(0x109, 4).u32(0xFFFF), {{1, 9}}},
        {"colour value extent: colour precision first, components scaled by the new extent",
         [](CGIHANDLE h) { CSetColrValueExtent(h, slots8({10, 10, 10}).data(), slots8({200, 200, 200}).data()); },
         element(0x107, 2).i16(8).header20(0x10A, 6, 0).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255),
         {{1, 7}, {1, 10}}},
        {"colour value extent after the producer's own colour precision",
         [](CGIHANDLE h) {
             // The producer's precision of 16 has already been sent, so the extent call does not
             // add the 8 seen in the row before. The components are scaled by the extent itself:
             // 1000 is its top and becomes 255.
             CSetColrPrec(h, 16);
             CSetColrValueExtent(h, slots16({0, 0, 0}).data(), slots16({1000, 1000, 1000}).data());
         },
         element(0x107, 2).i16(16).header20(0x10A, 6, 0).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255),
         {{1, 7}, {1, 10}}},
        {"colour value description extent: colour precision first, two specs",
         [](CGIHANDLE h) {
             CgiColrSpec low = rgbSpec(1, 2, 3), high = rgbSpec(250, 251, 252);
             C_SetColrValueDescExtent(h, &low, &high);
         },
         [] {
             Bytes b = element(0x107, 2).i16(8).header20(0x1F8, 48, 0);
             colourSpec20(b, 1, 2, 3);
             return colourSpec20(b, 250, 251, 252);
         }(),
         {{1, 7}}},
        {"metafile element list: n, then n pairs of indexes",
         [](CGIHANDLE h) { C_MFElemList(h, slots16({1}).data(), slots16({-1, 1}).data()); },
         element(0x10B, 12).i32(1).i32(-1).i32(1), {{1, 11}}},
        {"begin defaults replacement", [](CGIHANDLE h) { C_BeginMFDefaultReplace(h); }, element(0x10C, 0), {{1, 12}}},
        {"end defaults replacement", [](CGIHANDLE h) { C_EndMFDefaultReplace(h); }, element(0x1FA, 0), {}},
        {"font list",
         [](CGIHANDLE h) {
             // The strings follow one another without padding: 4 + 5 bytes for "Arial" and 4 + 1
             // for "X" make 14.
             const char *names[] = {"Arial", "X"};
             CSetFontList(h, 2, names);
         },
         element(0x10D, 14).u32(5).text("Arial").u32(1).text("X"), {{1, 13}}},
        {"character set list: type and name per entry",
         [](CGIHANDLE h) {
             // Padding depends on the position here. The first type takes 2 bytes and needs 2 more
             // before its 4-byte length. "AB" ends at offset 10, the second type at 12, so its
             // length follows directly and the element ends at 17.
             CgiCharSetEntry entries[] = {{1, "AB"}, {3, "C"}};
             CSetCharSetList(h, 2, entries);
         },
         element(0x10E, 17).i16(1).any(2).u32(2).text("AB").i16(3).u32(1).text("C"), {{1, 14}}},
        {"character coding announcer", [](CGIHANDLE h) { CSetCharCodingAnn(h, 2); }, element(0x10F, 2).i16(2),
         {{1, 15}}},
        {"name precision", [](CGIHANDLE h) { CSetNamePrec(h, 16); }, element(0x110, 2).i16(16), {}},
        {"maximum VDC extent", [](CGIHANDLE h) { CSetMaxVDCExtent(h, vdc16({0, 0, 100, 200}).data()); },
         element(0x111, 48).point20(0, 0).point20(100, 200), {}},
        {"segment priority extent",
         [](CGIHANDLE h) { CSetSegPriExtent(h, slots16({1}).data(), slots16({9}).data()); },
         element(0x112, 8).i32(1).i32(9), {}},
        {"colour model", [](CGIHANDLE h) { CSetColrModel(h, slots16({2}).data()); }, element(0x113, 4).i32(2), {}},
        {"colour calibration without lookup tables",
         [](CGIHANDLE h) {
             // The 18 matrix terms run on from 1 to 18, so swapped or transposed matrices change
             // the bytes. The lookup count is 0 and the three table pointers are null; with lookup
             // tables the element is dropped, as the next test shows.
             auto matrix1 = slotsF64({1, 2, 3, 4, 5, 6, 7, 8, 9});
             auto matrix2 = slotsF64({10, 11, 12, 13, 14, 15, 16, 17, 18});
             CSetColrCalibration(h, slots16({1}).data(), slotsF64({0.5}).data(), slotsF64({0.25}).data(),
                                 slotsF64({0.125}).data(), matrix1.data(), matrix2.data(), slots16({0}).data(),
                                 nullptr, nullptr, nullptr, slots16({1}).data(), slots8({1, 2, 3}).data(),
                                 slotsF64({0.1, 0.2, 0.3}).data());
         },
         [] {
             // The 216 bytes are 4 + 4 of padding, 24 for three reals, 144 for the matrices, 8 for
             // two integers, 3 colour bytes with 5 of padding, and 24 for the last three reals.
             Bytes b = element(0x114, 216).i32(1).any(4).f64(0.5).f64(0.25).f64(0.125);
             for (int v = 1; v <= 18; ++v) b.f64(v);
             return b.i32(0).i32(1).u8(1).u8(2).u8(3).any(5).f64(0.1).f64(0.2).f64(0.3);
         }(),
         {}},
        {"symbol library list",
         [](CGIHANDLE h) {
             const char *names[] = {"lib"};
             CSetSymbolLibList(h, 1, names);
         },
         element(0x117, 7).u32(3).text("lib"), {}},
        {"font selection mode: the mode the driver grants", [](CGIHANDLE h) { CSetFontSelMode(h, 1); },
         element(0x2FC, 2).i16(0), {{1, 16}}},

        {"scaling mode 1, then device viewport spec mode 1",
         [](CGIHANDLE h) { CSetScalingMode(h, 1, slotsF64({2.5}).data()); },
         element(0x201, 16).i16(1).any(6).f64(2.5).header20(0x209, 16, 0).i16(1).any(6).f64(2.5), {{2, 1}}},
        {"scaling mode 0, then device viewport spec mode 2",
         [](CGIHANDLE h) { CSetScalingMode(h, 0, slotsF64({2.5}).data()); },
         element(0x201, 16).i16(0).any(6).f64(2.5).header20(0x209, 16, 0).i16(2).any(6).f64(2.5), {{2, 1}}},
        {"colour selection mode: the mode the driver grants", [](CGIHANDLE h) { CSetColrSelMode(h, 1); },
         element(0x202, 2).i16(0), {{2, 2}}},
        {"line width spec mode", [](CGIHANDLE h) { CSetLineWidthSpecMode(h, 1); },
         element(0x203, 2).i16(1), {{2, 3}}},
        {"marker size spec mode", [](CGIHANDLE h) { CSetMarkerSizeSpecMode(h, 1); },
         element(0x204, 2).i16(1), {{2, 4}}},
        {"edge width spec mode", [](CGIHANDLE h) { CSetEdgeWidthSpecMode(h, 1); },
         element(0x205, 2).i16(1), {{2, 5}}},
        {"VDC extent", [](CGIHANDLE h) { CSetVDCExtent(h, vdc16({0, 0, 100, 50}).data()); },
         element(0x206, 48).point20(0, 0).point20(100, 50), {{2, 6}}},
        {"VDC extent of real VDC",
         [](CGIHANDLE h) {
             // The type must be set before the extent, because the corner slots are read as
             // doubles under real VDC. -0.5 and 1.25 show that fractions survive.
             CSetVDCType(h, 1);
             CSetVDCExtent(h, slotsF64({-0.5, 0, 2, 1.25}).data());
         },
         element(0x103, 2).i16(1).header20(0x206, 48, 0).point20(-0.5, 0).point20(2, 1.25), {{1, 3}, {2, 6}}},
        {"background colour", [](CGIHANDLE h) { CSetBackgColr(h, slots8({1, 2, 3}).data()); },
         element(0x207, 3).u8(1).u8(2).u8(3), {{2, 7}}},
        {"device viewport: device-coordinate points",
         [](CGIHANDLE h) { CSetDeviceViewport(h, vdc16({0, 0, 10, -20}).data()); },
         element(0x208, 48).point20(0, 0).point20(10, -20), {{2, 9}}},
        {"device viewport spec mode",
         [](CGIHANDLE h) { CSetDevVpSpecMode(h, 0, slotsF64({1.0}).data()); },
         element(0x209, 16).i16(0).any(6).f64(1.0), {{2, 1}}},
        {"device viewport mapping", [](CGIHANDLE h) { CSetDevVpMap(h, 1, 2, 3); },
         element(0x20A, 6).i16(1).i16(2).i16(3), {}},
        {"bundle representations write nothing",
         [](CGIHANDLE h) {
             // The five calls run on one context and none of them may write, so a single empty
             // expectation covers them together. Nothing depends on the slot values.
             auto slots = slots16({1, 2, 3, 4});
             CSetLineRep(h, slots.data(), slots.data());
             CSetMarkerRep(h, slots.data(), slots.data());
             CSetTextRep(h, slots.data(), slots.data());
             CSetFillRep(h, slots.data(), slots.data());
             CSetEdgeRep(h, slots.data(), slots.data());
         },
         Bytes(), {}},
        {"interior style spec mode", [](CGIHANDLE h) { CSetIntStyleSpecMode(h, 1); },
         element(0x210, 2).i16(1), {}},
        {"line and edge type definition: the count by value as an integer",
         [](CGIHANDLE h) {
             // The count 2 goes in by value while the other operands go through slots, yet it
             // takes four bytes like the rest. With 4 bytes of padding before the double the sum
             // is 4 + 4 + 8 + 4 + 4 + 4 = 28.
             CSetLineEdgeTypeDef(h, slots16({2}).data(), vdc16({10}).data(), 2, slots16({3, -4}).data());
         },
         element(0x211, 28).i32(2).any(4).f64(10).i32(2).i32(3).i32(-4), {}},
        {"hatch style definition: families, then line records as structures",
         [](CGIHANDLE h) {
             // A line record is written as three integers and a 24-byte colour, 36 bytes. Two of
             // them add 72 to the 44 bytes of operands in front, which gives 116.
             CgiHatchStyleRecord lines[2] = {};
             lines[0].spaceUnits.i16 = 2;
             lines[0].widthUnits.i16 = 3;
             lines[0].lineType.i16 = 1;
             lines[0].colour = twem_test::indexedColour(7);
             lines[1].spaceUnits.i16 = -1;
             lines[1].widthUnits.i16 = 5;
             lines[1].lineType.i16 = 2;
             lines[1].colour = twem_test::indexedColour(8);
             // The second operand counts the families and the sixth the line records, so both must
             // agree with the arrays passed: one family here, and the two records filled in above.
             CSetHatchStyleDef(h, slots16({1}).data(), slots16({1}).data(), vdc16({1, 0}).data(),
                               vdc16({5}).data(), slots16({0}).data(), slots16({2}).data(), slots16({2}).data(),
                               lines);
         },
         element(0x212, 116)
             .i32(1)
             .i32(1)
             .f64(1)
             .f64(0)
             .f64(5)
             .i32(0)
             .i32(2)
             .i32(2)
             .i32(2)
             .i32(3)
             .i32(1)
             .u32(7)
             .any(20)
             .i32(-1)
             .i32(5)
             .i32(2)
             .u32(8)
             .any(20),
         {}},
        {"geometric pattern definition",
         [](CGIHANDLE h) {
             CSetGeoPatDef(h, slots16({1}).data(), slots16({2}).data(), vdc16({0, 0, 8, 8}).data());
         },
         element(0x213, 56).i32(1).i32(2).point20(0, 0).point20(8, 8), {}},
        {"background style", [](CGIHANDLE h) { C_SetBackgStyle(h, slots16({3}).data()); },
         element(0x2F8, 4).i32(3), {}},
        {"character height spec mode", [](CGIHANDLE h) { CSetCharHtSpecMode(h, 1); },
         element(0x2F9, 2).i16(1), {{2, 8}}},
        {"view orientation: a 3D point and two VDC triples",
         [](CGIHANDLE h) {
             C_SetViewOrientation(h, vdc16({1, 2, 3}).data(), vdc16({0, 0, 1}).data(), vdc16({0, 1, 0}).data());
         },
         [] {
             // The point carries a flag and padding while the two vectors are bare doubles: 32 +
             // 24 + 24 = 80 bytes.
             Bytes b = element(0x2F7, 80);
             return point3(b, 1, 2, 3).f64(0).f64(0).f64(1).f64(0).f64(1).f64(0);
         }(),
         {}},
        {"view mapping: two 3D points, a 3D point, a VDC value and an enum",
         [](CGIHANDLE h) {
             C_SetViewMapping(h, vdc16({0, 0, 0, 1, 1, 0}).data(), vdc16({1, 1, 5}).data(), vdc16({-7}).data(), 1);
         },
         [] {
             // point3 appends to b in place, so the results of the first two calls can be ignored.
             // Three points of 32 bytes, a double and a 16-bit enum make 106.
             Bytes b = element(0x2F6, 106);
             point3(b, 0, 0, 0);
             point3(b, 1, 1, 0);
             return point3(b, 1, 1, 5).f64(-7).i16(1);
         }(),
         {}},
        {"VDC extent 3D", [](CGIHANDLE h) { C_SetVDCExtent3D(h, vdc16({0, 0, 0, 4, 5, 6}).data()); },
         [] {
             Bytes b = element(0x2F5, 64);
             point3(b, 0, 0, 0);
             return point3(b, 4, 5, 6);
         }(),
         {{2, 10}}},
        {"view orientation matrix: 16 reals",
         [](CGIHANDLE h) {
             C_SetViewOrientationMatrix(h, slotsF64({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).data());
         },
         [] {
             Bytes b = element(0x2F4, 128);
             for (int v = 1; v <= 16; ++v) b.f64(v);
             return b;
         }(),
         {}},
        {"primitive context association",
         [](CGIHANDLE h) { C_SetPrimContextAssoc(h, slots16({2}).data(), slots16({5}).data()); },
         element(0x2F3, 8).i32(2).i32(5), {}},
    };
    for (const ElementCase &c : cases) twem_test::checkElementCase(c);
}

// An element whose operands cannot be encoded must not leave a partial write behind: the driver
// sees nothing and the reason stays in pendingError. Plain function pointers are enough in this
// table because the lambdas capture nothing.
TEST(Descriptors, ElementsTheEncodingCannotCarryAreDropped) {
    struct Case {
        const char *name;
        void (*write)(CGIHANDLE);
        int16_t error;
    };
    const Case cases[] = {
        {"colour calibration with lookup tables: no writer for them", twem_test::colourCalibrationWithLookupTables,
         CGI_ERR_NO_WRITER},
        {"metafile element list with a negative count",
         [](CGIHANDLE h) { C_MFElemList(h, slots16({-1}).data(), nullptr); }, CGI_ERR_BAD_OPERAND},
        {"hatch style with a negative number of line records",
         [](CGIHANDLE h) {
             // The 0 families go with the null family arrays, which leaves the record count of -1
             // as the operand the expected error is about.
             CSetHatchStyleDef(h, slots16({1}).data(), slots16({0}).data(), nullptr, nullptr, nullptr,
                               slots16({-1}).data(), nullptr, nullptr);
         },
         CGI_ERR_BAD_OPERAND},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle handle(driver);
        k.write(handle.get());
        EXPECT_TRUE(driver.writes().empty());
        EXPECT_EQ(handle.context()->pendingError, k.error);
    }
}

TEST(Descriptors, ElementsWithTwoCodesTake1xCodesOn1xContexts) {
    // The 1.x writers come later; the header writer's record of the code
    // shows which code the function chose.
    struct Case {
        const char *name;
        void (*write)(CGIHANDLE);
        uint16_t code1x;
    };
    // On a 2.0 context the first two elements go out as 0x209 and 0x20A, so the codes here differ
    // by version. VDC type has 0x103 in both and serves as the control.
    const Case cases[] = {
        {"device viewport spec mode", [](CGIHANDLE h) { CSetDevVpSpecMode(h, 1, slotsF64({1}).data()); },
         0x20C},
        {"device viewport mapping", [](CGIHANDLE h) { CSetDevVpMap(h, 1, 2, 3); }, 0x20D},
        {"VDC type (one code)", [](CGIHANDLE h) { CSetVDCType(h, 1); }, 0x103},
    };
    EncodingBinding bound(false);
    ASSERT_EQ(bound.c()->encoding20, 0u);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The rows share one context, so an error recorded by one row is cleared before the next
        // call.
        bound.c()->pendingError = 0;
        k.write(bound.h());
        EXPECT_EQ(bound.c()->errorCode, k.code1x);
    }
}

// VDC slots of the context's current type from doubles.
std::vector<uint8_t> vdcSlots(CGIHANDLE h, std::initializer_list<double> values) {
    // Fills 8-byte slots in the VDC type the context has at this moment, with unused bytes left
    // zero. CSetVDCType therefore has to come first: slots built before a change of type would
    // hold the other kind of number.
    std::vector<uint8_t> slots(values.size() * 8, 0);
    size_t i = 0;
    for (double v : values) _CDOUBLE_to_Cvdc(h, &slots[8 * i++], v);
    return slots;
}

using Mapping = std::array<double, 6>;
// Terms 0 and 4 scale x and y, terms 2 and 5 are the origin that is subtracted before scaling, and
// terms 1 and 3 are 0 in every row below. So x maps to (x - m[2]) * m[0]. kZero is the state of a
// mapping that has not been set yet.
constexpr Mapping kIdentity = {1, 0, 0, 0, 1, 0};
constexpr Mapping kZero = {0, 0, 0, 0, 0, 0};

TEST(Descriptors, VdcExtentSetsTheSizeAndTheMappings) {
    struct Case {
        const char *name;
        bool is20;
        uint16_t vdcType;
        bool locked;
        std::array<double, 4> corners;
        double size;
        Mapping mapping1x, scaled;
        // A real point and where the 1.x mapping puts it, rounded half away from zero.
        std::array<double, 2> probe;
        std::array<int32_t, 2> mapped;
    };
    // The scale is 16383 divided by the larger side of the extent: 8191.5 for a side of 2, 4095.75
    // for 4 and 5461 for 3.
    const double s2 = 16383.0 / 2, s4 = 16383.0 / 4, s3 = 16383.0 / 3;
    // The tall extent runs from (1, 2) to (2, 6), so its size is 4 and x = 1.5 gives (1.5 - 1) *
    // 4095.75 = 2047.875, rounded to 2048. With reversed corners the scale stays positive and the
    // origin is the first corner, so x = 1 gives (1 - 2) * 8191.5 = -8191.5, rounded to -8192.
    const Case cases[] = {
        {"integer VDC: identity, the scaled mapping untouched", true, 0, false, {0, 0, 32767, 32767}, 32767,
         kIdentity, kZero, {5, 7}, {5, 7}},
        {"real VDC on 1.x: the wider side spans 16383", false, 1, false, {0, 0, 2, 1}, 2, {s2, 0, 0, 0, s2, 0},
         {s2, 0, 0, 0, s2, 0}, {1.0, 0.5}, {8192, 4096}},
        {"real VDC on 2.0: only the scaled mapping", true, 1, false, {0, 0, 2, 1}, 2, kIdentity, {s2, 0, 0, 0, s2, 0},
         {1.0, 0.5}, {1, 1}},
        {"real VDC under the extent lock: only the scaled mapping", false, 1, true, {0, 0, 2, 1}, 2, kIdentity,
         {s2, 0, 0, 0, s2, 0}, {1.0, 0.5}, {1, 1}},
        {"a tall extent takes its scale from the height", false, 1, false, {1, 2, 2, 6}, 4, {s4, 0, 1, 0, s4, 2},
         {s4, 0, 1, 0, s4, 2}, {1.5, 3.0}, {2048, 4096}},
        {"a vertical line has the height as size", false, 1, false, {0, 0, 0, 3}, 3, {s3, 0, 0, 0, s3, 0},
         {s3, 0, 0, 0, s3, 0}, {0, 1.5}, {0, 8192}},
        {"reversed corners: the first corner is the origin", false, 1, false, {2, 1, 0, 0}, 2, {s2, 0, 2, 0, s2, 1},
         {s2, 0, 2, 0, s2, 1}, {1.0, 0.5}, {-8192, -4096}},
        {"a degenerate real extent has size 0 and maps one to one", false, 1, false, {3, 3, 3, 3}, 0, kIdentity,
         kIdentity, {2.5, -2.5}, {3, -3}},
        {"a degenerate integer extent has size 0", true, 0, false, {5, 5, 5, 5}, 0, kIdentity, kZero, {5, 5},
         {5, 5}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EncodingBinding bound(k.is20);
        // The order matters: the type decides how vdcSlots encodes the corners, and the lock has
        // to be in place before the extent arrives.
        CSetVDCType(bound.h(), static_cast<int16_t>(k.vdcType));
        bound.c()->vdcExtentLock = k.locked ? 1 : 0;
        auto corners = vdcSlots(bound.h(), {k.corners[0], k.corners[1], k.corners[2], k.corners[3]});
        uint16_t counted = bound.c()->useCounters[useCounterIndex(2, 6)];

        CSetVDCExtent(bound.h(), corners.data());

        EXPECT_EQ(bound.c()->vdcExtentSize, k.size);
        for (int i = 0; i < 6; ++i) {
            EXPECT_DOUBLE_EQ(bound.c()->vdcMapping1x[i], k.mapping1x[i]) << "1.x mapping term " << i;
            EXPECT_DOUBLE_EQ(bound.c()->vdcMappingScaled[i], k.scaled[i]) << "scaled mapping term " << i;
        }
        // Applies the mapping by hand, so the test covers what the terms mean as well as their
        // values. In the degenerate real row the identity leaves 2.5 and -2.5, which round to 3
        // and -3.
        const double *m = bound.c()->vdcMapping1x;
        EXPECT_EQ(roundd((k.probe[0] - m[2]) * m[0]), k.mapped[0]);
        EXPECT_EQ(roundd((k.probe[1] - m[5]) * m[4]), k.mapped[1]);
        EXPECT_EQ(std::memcmp(bound.c()->vdcExtent, corners.data(), 32), 0) << "the corners are kept as passed";
        EXPECT_EQ(bound.c()->useCounters[useCounterIndex(2, 6)], counted + 1);
    }
}

TEST(Descriptors, OnlyARealExtentChangesTheScaledMapping) {
    EncodingBinding bound(false);
    CSetVDCType(bound.h(), 1);
    CSetVDCExtent(bound.h(), slotsF64({0, 0, 2, 1}).data());
    CSetVDCType(bound.h(), 0);
    CSetVDCExtent(bound.h(), vdc16({0, 0, 100, 40}).data());
    // 100 is the larger side of the integer extent. The size and the 1.x mapping follow this
    // second extent while the scaled mapping keeps 8191.5 from the first, so the scaled mapping
    // need not describe the extent now in force.
    EXPECT_EQ(bound.c()->vdcExtentSize, 100.0);
    EXPECT_EQ(bound.c()->vdcMapping1x[0], 1.0) << "integer VDC goes unmapped";
    EXPECT_EQ(bound.c()->vdcMappingScaled[0], 16383.0 / 2) << "the scaled mapping of the real extent stays";
}

TEST(Descriptors, DeviceViewportFactorIsRescaledInPlaceByTheYScale) {
    struct Case {
        const char *name;
        bool is20;
        bool scalingMode;  // through CSetScalingMode, which passes a copy
        int16_t mode;
        double factorAfter;
        uint16_t specMode;
    };
    // The factor is divided by the y scale of the 1.x mapping, 8191.5 for this extent, so 10
    // becomes about 0.00122. On 2.0 that mapping is the identity and the factor stays 10.
    const double rescaled = 10.0 / (16383.0 / 2);
    const Case cases[] = {
        {"1.x under a real extent", false, false, 1, rescaled, 1},
        {"2.0 under a real extent: y scale 1", true, false, 1, 10.0, 1},
        {"scaling mode 1 leaves the caller's factor", false, true, 1, 10.0, 1},
        {"scaling mode 0 asks for spec mode 2", false, true, 0, 10.0, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EncodingBinding bound(k.is20);
        CSetVDCType(bound.h(), 1);
        CSetVDCExtent(bound.h(), slotsF64({0, 0, 2, 1}).data());
        // This vector is the caller's storage. On a 1.x context the direct setter writes the
        // rescaled factor back into it, so a caller that passes the same slot again hands over a
        // value that is already scaled.
        auto factor = slotsF64({10.0});
        if (k.scalingMode) {
            CSetScalingMode(bound.h(), k.mode, factor.data());
        } else {
            CSetDevVpSpecMode(bound.h(), k.mode, factor.data());
        }
        double after;
        std::memcpy(&after, factor.data(), 8);
        EXPECT_DOUBLE_EQ(after, k.factorAfter);
        EXPECT_EQ(bound.c()->deviceViewportSpecMode, k.specMode);
        // CSetScalingMode sends 0x201 and then 0x209, yet class 2 index 1 goes up by one and not
        // by two.
        EXPECT_EQ(bound.c()->useCounters[useCounterIndex(2, 1)], 1);
    }
}

TEST(Descriptors, RealPrecisionFormsFollowTheWidths) {
    // Pointers to members let one loop test both setters. widths points to a whole two-element
    // array, so it has to be dereferenced before it is indexed. otherForm is the field that
    // belongs to the other setter.
    struct Setter {
        const char *name;
        CGIHANDLE (*set)(CGIHANDLE, const void *, const void *, const void *);
        uint16_t CgiContext::*form;
        uint16_t (CgiContext::*widths)[2];
        uint16_t CgiContext::*otherForm;
    };
    const Setter setters[] = {
        {"real precision", CSetRealPrec, &CgiContext::realPrecisionForm, &CgiContext::realPrecisionWidths,
         &CgiContext::vdcRealPrecisionForm},
        {"VDC real precision", CSetVDCRealPrec, &CgiContext::vdcRealPrecisionForm,
         &CgiContext::vdcRealPrecisionWidths, &CgiContext::realPrecisionForm},
    };
    struct Case {
        int16_t form, w1, w2;
        uint16_t expected;
    };
    // Form 0 gives 0 for the widths 9 and 23 and 1 for the other pairs tried, even 9 and 24. A
    // nonzero form gives 2 for 16 and 16 and 3 for the other pairs, 9 and 23 included.
    const Case cases[] = {
        {0, 9, 23, 0},   {0, 11, 52, 1}, {0, 12, 52, 1}, {0, 9, 24, 1},
        {1, 16, 16, 2},  {2, 16, 16, 2}, {1, 32, 32, 3}, {1, 9, 23, 3},
    };
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CgiContext *c = handle.context();
    for (const Setter &s : setters) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(k.form) + "," + std::to_string(k.w1) + "," +
                         std::to_string(k.w2));
            // 7 is not a result in the table, so a setter that also wrote the other form would be
            // noticed whatever value it stored.
            c->*s.otherForm = 7;
            auto slots = slots16({k.form, k.w1, k.w2});
            s.set(handle.get(), &slots[0], &slots[4], &slots[8]);
            EXPECT_EQ(c->*s.form, k.expected);
            EXPECT_EQ((c->*s.widths)[0], k.w1);
            EXPECT_EQ((c->*s.widths)[1], k.w2);
            EXPECT_EQ(c->*s.otherForm, 7) << "the other form is left alone";
        }
    }
}

TEST(Descriptors, SelectionModesAreTheOnesTheDriverGrants) {
    // As a support word this grants the mode the producer asks for. The last row shows that the
    // low 16 bits are enough, since 0xFFFF has the same effect.
    constexpr uint32_t kAsAsked = 0xFFFFFFFFu;
    struct Case {
        uint32_t word38, word39, word49;
        int16_t mode;
        uint32_t colourGranted, colourModels, fontGranted;
    };
    // The grant is the support word itself unless it says as asked. Word 49 comes into play when
    // the granted colour mode is 3: the third row asks for 1, is granted 3 and gets 0x700FF. When
    // 0 or 1 is granted the colour models are 1, whatever word 49 holds.
    const Case cases[] = {
        {1, 1, 0x12, 0, 1, 1, 1},                 // a direct-colour driver for an indexed producer
        {kAsAsked, kAsAsked, 0x12, 3, 3, 0x12, 3},  // -1: as requested; spec mode takes word 49
        {3, 0, 0x700FF, 1, 3, 0x700FF, 0},
        {0, kAsAsked, 0x12, 1, 0, 1, 1},
        {kAsAsked, 2, 0x12, 1, 1, 1, 2},
        {0xFFFF, 0xFFFF, 0x12, 1, 1, 1, 1},         // -1 stated in the low 16 bits alone
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "words " << int32_t(k.word38) << ", " << int32_t(k.word39) << ", mode "
                                        << k.mode);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        // Installed before the handle is bound, because the modes are granted from the words
        // filled in here. k may be captured by reference, as the driver does not outlive the loop
        // body.
        driver.fillSupport = [&k](CgiSupportBlock *block, uint8_t *) {
            block->word[CGI_SUP_COLOUR_SELECTION] = k.word38;
            block->word[CGI_SUP_FONT_SELECTION] = k.word39;
            block->word[CGI_SUP_COLOUR_MODELS] = k.word49;
        };
        BoundHandle handle(driver);
        CgiContext *c = handle.context();
        CSetColrSelMode(handle.get(), k.mode);
        CSetFontSelMode(handle.get(), k.mode);

        EXPECT_EQ(c->requestedColourMode, uint32_t(k.mode));
        // The context keeps what was asked beside what was granted, and the driver is sent the
        // grant. In the first row 0 is stored here and 1 is written.
        EXPECT_EQ(c->colourSelectionMode, uint16_t(k.mode));
        EXPECT_EQ(c->grantedColourMode, k.colourGranted);
        EXPECT_EQ(c->deviceColourModels, k.colourModels);
        EXPECT_EQ(c->requestedFontMode, uint32_t(k.mode));
        EXPECT_EQ(c->grantedFontMode, k.fontGranted);
        auto writes = driver.writes();
        ASSERT_EQ(writes.size(), 2u);
        EXPECT_TRUE(element(0x202, 2).i16(int16_t(k.colourGranted)).matches(writes[0].bytes));
        EXPECT_TRUE(element(0x2FC, 2).i16(int16_t(k.fontGranted)).matches(writes[1].bytes));
    }
}

TEST(Descriptors, DescriptionExtentsAreKeptInTheModelsPartOfBothTables) {
    struct Case {
        uint32_t model;
        int first, components;
    };
    // Each single-bit model owns a run of words that starts where the run before it ends: 3, 4, 3,
    // 3, 1, 3, 3 and 3 words. The values 3 and 0 are not single bits and own no run, so both
    // tables keep their initial contents, 0 in the lower and 0xFFFFFFFF in the upper.
    const Case cases[] = {{1, 0, 3},   {2, 3, 4},   {4, 7, 3},   {8, 10, 3}, {16, 13, 1},
                          {32, 14, 3}, {64, 17, 3}, {128, 20, 3}, {3, 0, 0}, {0, 0, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.model);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle handle(driver);
        CgiContext *c = handle.context();
        CgiColrSpec low{}, high{};
        low.model = high.model = k.model;
        // All four components are marked even when the model has fewer. For a three-component
        // model a copy that ran too far would put 0x11110003 into the first word of the next run.
        for (uint32_t i = 0; i < 4; ++i) {
            low.component[i].u32 = 0x11110000u + i;
            high.component[i].u32 = 0x22220000u + i;
        }
        C_SetColrValueDescExtent(handle.get(), &low, &high);
        for (int w = 0; w < kColourModels; ++w) {
            bool inPart = w >= k.first && w < k.first + k.components;
            // For model 2 the run starts at word 3, so word 4 must hold component 1, which is
            // 0x11110001 in the lower table and 0x22220001 in the upper.
            EXPECT_EQ(c->colourDescExtentLower[w], inPart ? 0x11110000u + (w - k.first) : 0u) << "lower " << w;
            EXPECT_EQ(c->colourDescExtentUpper[w], inPart ? 0x22220000u + (w - k.first) : 0xFFFFFFFFu) << "upper " << w;
        }
        auto writes = driver.writes();
        ASSERT_FALSE(writes.empty());
        // The last write is taken because a colour precision goes out before the extents. The code
        // is put together from its first two bytes, low byte first.
        EXPECT_EQ(writes.back().bytes[0] | writes.back().bytes[1] << 8, 0x1F8) << "written whatever the model";
    }
}

TEST(Descriptors, KeptColoursAndModes) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CGIHANDLE h = handle.get();
    CgiContext *c = handle.context();
    // 0x100 and the values after it do not fit the 8-bit colour precision in force. The
    // comparisons below therefore show that the context keeps the 4-byte slots as passed, without
    // reducing them to that precision.
    auto black = slots32({1, 2, 3}), white = slots32({0x100, 0x200, 0x300}), background = slots32({7, 8, 9});
    CSetColrValueExtent(h, black.data(), white.data());
    CSetBackgColr(h, background.data());
    CSetLineWidthSpecMode(h, 1);
    CSetMarkerSizeSpecMode(h, 2);
    CSetEdgeWidthSpecMode(h, 3);
    CSetNamePrec(h, 24);
    CSetVDCType(h, 1);
    EXPECT_EQ(std::memcmp(c->colourValueExtent, black.data(), 12), 0);
    EXPECT_EQ(std::memcmp(c->colourValueExtent + 3, white.data(), 12), 0);
    EXPECT_EQ(std::memcmp(c->backgroundColour, background.data(), 12), 0);
    EXPECT_EQ(c->lineWidthSpecMode, 1);
    EXPECT_EQ(c->markerSizeSpecMode, 2);
    EXPECT_EQ(c->edgeWidthSpecMode, 3);
    EXPECT_EQ(c->namePrecision, 24);
    EXPECT_EQ(c->vdcType, 1) << "the producer's type, though the driver was told real VDC anyway";
}

TEST(Descriptors, CharacterSetListKeepsTheFirst32TypesAndWritesEveryEntry) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CgiContext *c = handle.context();
    std::vector<CgiCharSetEntry> entries;
    for (uint16_t type = 1; type <= 33; ++type) entries.push_back({type, "n"});
    // vdcExtentSize serves as the guard behind the table of types: storing a 33rd type past the
    // end would change it. Its bytes are compared, so the check does not depend on the value being
    // an ordinary number.
    uint8_t after[sizeof c->vdcExtentSize];
    std::memcpy(after, &c->vdcExtentSize, sizeof after);

    CSetCharSetList(handle.get(), 33, entries.data());

    for (int k = 0; k < kCharSetTypes; ++k) EXPECT_EQ(c->charSetTypes[k], k + 1) << "entry " << k;
    EXPECT_EQ(std::memcmp(after, &c->vdcExtentSize, sizeof after), 0) << "nothing past the table";
    EXPECT_EQ(c->characterCoding, 1) << "the first entry's type";
    // The first entry takes 2 + 2 + 4 + 1 = 9 bytes. After it, one pad byte brings the next type
    // to an even offset and an entry ends 8 bytes after the one before, so the length is 9 + 32 *
    // 8 = 265.
    Bytes expected = element(0x10E, 265);
    for (uint16_t type = 1; type <= 33; ++type) expected.padTo(2, 16).i16(type).padTo(4, 16).u32(1).text("n");
    auto writes = driver.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(expected.matches(writes[0].bytes));
}

TEST(Descriptors, TwoByteCharacterSetSetsTheCodingOfLaterStrings) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CgiCharSetEntry entries[] = {{2, "K"}};
    CSetCharSetList(handle.get(), 1, entries);
    // One two-byte character and a two-byte terminator. Under character set type 2 the string is 2
    // bytes long, its zero byte included; with one-byte characters it would end after 'a' with
    // length 1.
    const char wide[] = {'a', 0, 0, 0};
    C_MFDesc(handle.get(), wide);
    EXPECT_TRUE(element(0x102, 6).u32(2).u8('a').u8(0).matches(driver.writes().back().bytes));
}

// Frees the names before the array that holds them, then resets both fields so that a second call
// does nothing. count must equal the number of copies made, because the loop frees that many
// entries. With a null array it returns at once and leaves count as it was.
void freeChartFonts(CgiContext *c) {
    auto **names = static_cast<char **>(c->chartFontList.names);
    if (names == nullptr) return;
    for (uint16_t i = 0; i < c->chartFontList.count; ++i) qorPtrGlobalFree(names[i]);
    qorPtrGlobalFree(names);
    c->chartFontList.names = nullptr;
    c->chartFontList.count = 0;
}

TEST(Descriptors, FontListIsCopiedForTheChartWhileChartFontsAreCollected) {
    const char *names[] = {"Arial", "Times", "Courier"};
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CgiContext *c = handle.context();

    CSetFontList(handle.get(), 3, names);
    EXPECT_EQ(c->chartFontList.names, nullptr) << "no copy unless chart fonts are collected";

    c->collectChartFonts = 1;
    // Taken just before the copy is made, so the array and its three names must all be given back
    // for the number to match again.
    uint32_t live = twemLiveBlocks();
    CSetFontList(handle.get(), 3, names);
    ASSERT_EQ(c->chartFontList.count, 3);
    auto **copies = static_cast<char **>(c->chartFontList.names);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(copies[i], names[i]);
        EXPECT_NE(copies[i], names[i]) << "a copy of its own";
    }
    freeChartFonts(c);
    EXPECT_EQ(twemLiveBlocks(), live);

    // The n-th allocation fails: the array first, then each name.
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        const uint32_t n = run.n();
        // No run leaves 9 names, so finding 9 afterwards proves that the call did not touch the
        // field.
        c->chartFontList.count = 9;
        size_t writes = driver.writes().size();
        CSetFontList(handle.get(), 3, names);
        EXPECT_EQ(driver.writes().size(), writes + 1) << "the element is written all the same";
        if (n == 1) {
            EXPECT_EQ(c->chartFontList.names, nullptr);
            EXPECT_EQ(c->chartFontList.count, 9) << "without an array the count stays";
        } else {
            ASSERT_NE(c->chartFontList.names, nullptr);
            // Allocation 1 is the array, and allocation n is the name with index n - 2. When that
            // one fails, the names before it are kept: n = 2 leaves 0, n = 3 leaves 1 and n = 4
            // leaves 2. freeChartFonts relies on this count to free just the copies that exist.
            EXPECT_EQ(c->chartFontList.count, run.clean() ? 3 : std::min<uint32_t>(n - 2, 3));
        }
        freeChartFonts(c);
    });
}

TEST(Descriptors, FontMetricsInquiryWritesTheRequestAndReadsElevenVdcValues) {
    const double reply[11] = {0, 1, 2.5, -2.5, 10, 100, 1000, -1, 7.4, 7.6, 32767};
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.onWrite = [&reply](uint8_t *buffer, uint32_t) {
        // The answer is read from the buffer that carried the request, so the hook overwrites the
        // request with the reply. FF 05 is the code 0x5FF, low byte first; writes with another
        // code are left alone.
        if (buffer[0] == 0xFF && buffer[1] == 0x05) std::memcpy(buffer, reply, sizeof reply);
    };
    BoundHandle handle(driver);
    std::vector<uint8_t> out(11 * 8, 0xEE);
    EXPECT_EQ(CInqFontMetrics(handle.get(), out.data()), handle.get());
    auto writes = driver.writes();
    ASSERT_EQ(writes.size(), 1u);
    // The record still shows the request, although the hook has since overwritten the buffer, so
    // the comparison runs on the driver's own copy.
    EXPECT_TRUE(element(0x5FF, 0).matches(writes[0].bytes));
    // Under the default integer VDC the doubles are rounded to 16 bits, with halves away from
    // zero: 2.5 becomes 3, -2.5 becomes -3 and 7.4 becomes 7. Each result sits in the first two
    // bytes of its 8-byte slot, which is all the loop reads.
    const int16_t expected[11] = {0, 1, 3, -3, 10, 100, 1000, -1, 7, 8, 32767};
    for (int i = 0; i < 11; ++i) {
        int16_t value;
        std::memcpy(&value, &out[8 * i], 2);
        EXPECT_EQ(value, expected[i]) << "value " << i;
    }
}

}  // namespace
