// The library's own attribute elements: their bytes in the 2.0 encoding
// worked out by hand (the record walkers of the geometric pattern style,
// object attribute runs and drop shadows included), the elements written
// only for kind 3 or only on 2.0 contexts, and the curve and surface
// parameters whose count the reals cannot carry.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::ElementCase;
using twem_test::element;
using twem_test::EncodingDriver;
using twem_test::RecordingDriver;
using twem_test::slots16;
using twem_test::slotsF64;
using twem_test::vdc16;

// Appends to b itself and hands the same object back, so calls can be chained. The lambdas below
// that end in "return reals(b, ...)" deduce a plain Bytes as their return type, so the local is
// copied out and no reference to it escapes.
Bytes &reals(Bytes &b, std::initializer_list<double> values) {
    for (double v : values) b.f64(v);
    return b;
}

// A 2.0 colour operand holding an index: the 32-bit index, then pad.
Bytes &colourIndex(Bytes &b, uint32_t index) {
    // The operand takes 24 bytes, the figure to use when working out a length: three colours after
    // two integers and two reals make 4 + 4 + 16 + 72 = 96.
    return b.u32(index).any(20);
}

// T decides how many bytes are written, so calls that pass a literal name the type: put(r, 12, 3)
// would deduce int, write four bytes and run into the field at 14. memcpy frees the offset from
// alignment rules; the caller keeps offset plus size within the record.
template <typename T>
void put(std::vector<uint8_t> &record, size_t offset, T value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// Copies the whole slot vector, so one call can fill neighbouring fields: two VDC slots put at 48
// cover bytes 48 to 63. The record must already be large enough, since nothing here grows it.
void putSlots(std::vector<uint8_t> &record, size_t offset, const std::vector<uint8_t> &slots) {
    std::memcpy(record.data() + offset, slots.data(), slots.size());
}

// A drop shadow record of 104 bytes.
std::vector<uint8_t> dropShadow(int16_t kind, uint16_t colour, int16_t index, int16_t dx, int16_t dy, double r1,
                                double r2, int16_t mode, double r3, double r4) {
    // Gaps between the fields keep 0xCC, so a field read from a gap yields a conspicuous value
    // instead of a plausible zero. The last two reals start at 88 and end the record at 88 + 16 =
    // 104.
    std::vector<uint8_t> spec(104, 0xCC);
    put(spec, 0, kind);
    CgiColrSpec c = twem_test::indexedColour(colour);
    std::memcpy(spec.data() + 4, &c, sizeof c);
    putSlots(spec, 40, slots16({index}));
    putSlots(spec, 48, vdc16({dx, dy}));
    putSlots(spec, 64, slotsF64({r1, r2}));
    put(spec, 80, mode);
    putSlots(spec, 88, slotsF64({r3, r4}));
    return spec;
}

// The 88 bytes one drop shadow record becomes, from an 8-aligned position.
Bytes &sentDropShadow(Bytes &b, int16_t kind, uint32_t colour, int32_t index, double dx, double dy, double r1,
                      double r2, int16_t mode, double r3, double r4) {
    // The layout runs kind and pad to 4, colour to 28, index to 32, four reals to 64, mode and pad
    // to 72, two reals to 88. The pads align what follows only if the record itself starts on a
    // multiple of 8.
    b.i16(kind).any(2);
    colourIndex(b, colour).i32(index);
    reals(b, {dx, dy, r1, r2}).i16(mode).any(6);
    return reals(b, {r3, r4});
}

// Each row holds a name, the calls to make and the bytes expected from them. The second argument
// of element() is the operand length; it counts inner padding, but a short last operand is not
// padded out: three reals and a flag give 3 * 8 + 2 = 26. A row with two calls appends the second
// element with header20, in call order.
TEST(PrivateAttributes, ElementsOfA20Context) {
    const ElementCase cases[] = {
        {"geometric pattern draw style: nine fields of the record",
         [](CGIHANDLE h) {
             // The two VDC slots start at 32 and fill the record to its end at 48. Bytes 18 to 23
             // belong to no field and stay 0xCC.
             std::vector<uint8_t> r(48, 0xCC);
             putSlots(r, 0, slots16({5}));
             put<int16_t>(r, 4, 2);
             putSlots(r, 8, slots16({-7}));
             put<int16_t>(r, 12, 3);
             put<int16_t>(r, 14, 4);
             put<int16_t>(r, 16, 5);
             putSlots(r, 24, slotsF64({1.5}));
             putSlots(r, 32, vdc16({10, -20}));
             C_SetGeoPatDrawStyle(h, r.data());
         },
         [] {
             // The operands before the reals come to 4 + 2 + 2 + 4 + 6 = 18 bytes, and six of pad
             // bring them to 24, so that 1.5 starts on a multiple of 8. The two VDC values follow
             // as reals, although the record holds them as integers.
             Bytes b = element(0x534, 48).i32(5).i16(2).any(2).i32(-7).i16(3).i16(4).i16(5).any(6);
             return reals(b, {1.5, 10, -20});
         }(),
         {}},
        {"text path start figure", [](CGIHANDLE h) { C_SetGenTextPathStartFigure(h, slotsF64({2.25}).data()); },
         element(0x535, 8).f64(2.25), {}},
        {"show text", [](CGIHANDLE h) { CSetShowText(h, 1); }, element(0x536, 2).i16(1), {}},
        {"gradient offset",
         [](CGIHANDLE h) { C_SetGradientOffset(h, slots16({3}).data(), slots16({-4}).data(), 2); },
         element(0x57A, 10).i32(3).i32(-4).i16(2), {}},
        {"gradient edge and angle",
         [](CGIHANDLE h) {
             C_SetGradientEdge(h, slots16({9}).data());
             C_SetGradientAngle(h, slots16({45}).data());
         },
         element(0x57B, 4).i32(9).header20(0x57C, 4, 0).i32(45), {}},
        {"gradient description: n positions and n + 1 colours",
         [](CGIHANDLE h) {
             CgiColrSpec colours[3] = {twem_test::indexedColour(1), twem_test::indexedColour(2),
                                       twem_test::indexedColour(3)};
             C_SetGradientDescription(h, slots16({1}).data(), slots16({2}).data(), slotsF64({0.25, 0.75}).data(),
                                      colours);
         },
         [] {
             // The nested calls append to the same b, innermost first, so the colours come out in
             // the order 1, 2, 3.
             Bytes b = element(0x57D, 96).i32(1).i32(2).f64(0.25).f64(0.75);
             return colourIndex(colourIndex(colourIndex(b, 1), 2), 3);
         }(),
         {}},
        {"gradient style", [](CGIHANDLE h) { C_SetGradientStyle(h, 2, slotsF64({0.5}).data()); },
         element(0x57E, 16).i16(2).any(6).f64(0.5), {}},
        {"silhouette edge mode", [](CGIHANDLE h) { C_SetSilEdgeMode(h, 1); }, element(0x5DF, 2).i16(1), {}},
        {"rulings", [](CGIHANDLE h) { C_SetRulings(h, slots16({4}).data(), slots16({5}).data()); },
         element(0x5E0, 8).i32(4).i32(5), {}},
        {"curve and surface parameters with two reals",
         [](CGIHANDLE h) {
             C_SetCurveSurfaceParameters(h, 1, slots16({3}).data(), slotsF64({0.5}).data(),
                                         slotsF64({1.5}).data(), 2, slotsF64({2, 3}).data());
         },
         element(0x5E1, 48).i16(1).any(2).i32(3).f64(0.5).f64(1.5).u32(2).any(4).f64(2).f64(3), {}},
        {"curve and surface parameters with n 0: the word and no reals",
         [](CGIHANDLE h) {
             // With n 0 the pad after the count goes away together with the reals, so the length
             // is 2 + 2 + 4 + 16 + 4 = 28 and not 32. No array has to be supplied in that case.
             C_SetCurveSurfaceParameters(h, 1, slots16({3}).data(), slotsF64({0.5}).data(),
                                         slotsF64({1.5}).data(), 0, nullptr);
         },
         element(0x5E1, 28).i16(1).any(2).i32(3).f64(0.5).f64(1.5).u32(0), {}},
        {"surface attributes",
         [](CGIHANDLE h) { C_SetSurfaceAttrs(h, slots16({1}).data(), slots16({2}).data(), 3, 4, 5); },
         element(0x5E2, 14).i32(1).i32(2).i16(3).i16(4).i16(5), {}},
        {"character set: a raw word and the kind", [](CGIHANDLE h) { C_SetCharacterSet(h, 0x20000041u, 1); },
         element(0x5E3, 6).u32(0x20000041u).i16(1), {}},
        {"two drop shadows, the second from offset 104",
         [](CGIHANDLE h) {
             // The call takes a count and one pointer, so the records are joined into a block of
             // 208 bytes. Every field differs between the two, so sending the first one twice
             // would fail the comparison.
             std::vector<uint8_t> specs = dropShadow(1, 4, 2, 3, -3, 0.5, 0.25, 7, 1.5, 2.5);
             std::vector<uint8_t> second = dropShadow(2, 5, 6, -1, 1, 4, 8, 9, 16, 32);
             specs.insert(specs.end(), second.begin(), second.end());
             C_SetDropShadowSpecs(h, 2, specs.data());
         },
         [] {
             // Two records of 88 bytes make 176. As 88 is a multiple of 8, the second starts
             // aligned with no pad between them.
             Bytes b = element(0x5E4, 176);
             sentDropShadow(b, 1, 4, 2, 3, -3, 0.5, 0.25, 7, 1.5, 2.5);
             return sentDropShadow(b, 2, 5, 6, -1, 1, 4, 8, 9, 16, 32);
         }(),
         {}},
        {"drop shadow mode", [](CGIHANDLE h) { C_SetDropShadowMode(h, 2); }, element(0x5E5, 2).i16(2), {}},
        {"character map index", [](CGIHANDLE h) { C_SetCharMapIndex(h, 7); }, element(0x5E6, 4).u32(7), {}},
        {"character map: v and three codes without length words",
         [](CGIHANDLE h) {
             // The count comes from the slot holding 3, so the array must have at least that many
             // codes. The length is 4 + 4 + 2 + 2 + 4 + 3 * 2 = 22.
             const uint16_t codes[] = {0x100, 0x101, 0x102};
             C_SetCharMap(h, 1, 2, 0x41, slots16({3}).data(), codes);
         },
         element(0x5E7, 22).u32(1).u32(2).u16(0x41).any(2).i32(3).u16(0x100).u16(0x101).u16(0x102), {}},
        {"font widths index", [](CGIHANDLE h) { C_SetFontWidthsIndex(h, slots16({3}).data()); },
         element(0x5E8, 4).i32(3), {}},
        {"transform stack mark", [](CGIHANDLE h) { C_SetTranStackMark(h, 1); }, element(0x5E9, 2).i16(1), {}},
        {"object attributes of kind 3: one run in an 8-aligned structure",
         [](CGIHANDLE h) {
             // The VDC slot at 8 leaves bytes 4 to 7 unused, and 20 to 23 are the tail of the
             // structure. The element keeps both gaps as pad: 8 bytes of kind, pad and count, then
             // the run's 24, make 32.
             std::vector<uint8_t> run(24, 0xCC);
             put<uint32_t>(run, 0, 4);
             putSlots(run, 8, vdc16({5}));
             put<int16_t>(run, 16, 1);
             put<int16_t>(run, 18, 0);
             C_SetObjectAttributes(h, 3, 1, run.data());
         },
         element(0x5EA, 32).i16(3).any(2).u32(1).u32(4).any(4).f64(5).i16(1).i16(0).any(4), {}},
        {"object attributes of kind 3 and no runs", [](CGIHANDLE h) { C_SetObjectAttributes(h, 3, 0, nullptr); },
         element(0x5EA, 8).i16(3).any(2).u32(0), {}},
        {"object attributes of another kind write nothing",
         [](CGIHANDLE h) { C_SetObjectAttributes(h, 2, 1, nullptr); }, Bytes(), {}},
        {"rectangular mesh attributes",
         [](CGIHANDLE h) { C_SetRectMeshAttrs(h, slots16({1}).data(), slots16({2}).data(), 3, 4); },
         element(0x5EB, 12).i32(1).i32(2).i16(3).i16(4), {}},
        {"colour name", [](CGIHANDLE h) { C_SetColorName(h, slots16({1}).data(), slots16({2}).data(), "red"); },
         element(0x5EC, 15).i32(1).i32(2).u32(3).text("red"), {}},
        {"font widths: index, v, n and n VDC widths",
         [](CGIHANDLE h) { C_SetFontWidths(h, slots16({2}).data(), 0x20, slots16({2}).data(), vdc16({10, 12}).data()); },
         element(0x5ED, 32).i32(2).u16(0x20).any(2).i32(2).any(4).f64(10).f64(12), {}},
        {"extrusion", [](CGIHANDLE h) { C_SetExtrusion(h, slotsF64({0, 0.5, 1}).data(), 1); },
         element(0x5EE, 26).f64(0).f64(0.5).f64(1).i16(1), {}},
        {"view status", [](CGIHANDLE h) { C_SetViewStatus(h, slots16({0}).data(), 1); },
         element(0x5EF, 6).i32(0).i16(1), {}},
        {"3D scale", [](CGIHANDLE h) { C_SetTranScale3D(h, slotsF64({2, 3, 4}).data(), 1); },
         element(0x5F0, 26).f64(2).f64(3).f64(4).i16(1), {}},
        {"2D scale", [](CGIHANDLE h) { C_SetTranScale2D(h, slotsF64({2, 3}).data(), 0); },
         element(0x5F1, 18).f64(2).f64(3).i16(0), {}},
        {"3D rotation: axis, then angle",
         [](CGIHANDLE h) { C_SetTranRotation3D(h, slotsF64({0, 0, 1}).data(), slotsF64({0.5}).data(), 1); },
         element(0x5F2, 34).f64(0).f64(0).f64(1).f64(0.5).i16(1), {}},
        {"2D rotation", [](CGIHANDLE h) { C_SetTranRotation2D(h, slotsF64({0.5}).data(), 1); },
         element(0x5F3, 10).f64(0.5).i16(1), {}},
        {"3D translation", [](CGIHANDLE h) { C_SetTranTranslation3D(h, slotsF64({1, -2, 3}).data(), 0); },
         element(0x5F4, 26).f64(1).f64(-2).f64(3).i16(0), {}},
        {"2D translation", [](CGIHANDLE h) { C_SetTranTranslation2D(h, slotsF64({1, -2}).data(), 1); },
         element(0x5F5, 18).f64(1).f64(-2).i16(1), {}},
        {"clear transforms and pop transform: no operands",
         [](CGIHANDLE h) {
             C_ClearTransforms(h);
             C_PopTransform(h);
         },
         element(0x5F6, 0).header20(0x5F7, 0, 0), {}},
        {"3D matrix: 16 reals",
         [](CGIHANDLE h) {
             // Sixteen reals take 128 bytes and the flag brings the length to 130. The values are
             // all different, so a transposed matrix would not pass.
             std::vector<uint8_t> m = slotsF64({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
             C_SetTranMatrix3D(h, m.data(), 1);
         },
         [] {
             Bytes b = element(0x5F8, 130);
             return reals(b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).i16(1);
         }(),
         {}},
        {"2D matrix: 16 reals as well",
         [](CGIHANDLE h) {
             // The 2D call also needs an array of 128 bytes. The 5 and 6 stay at positions 2 and
             // 6, counted from 0, so the caller's order is the order sent.
             std::vector<uint8_t> m = slotsF64({1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1});
             C_SetTranMatrix2D(h, m.data(), 0);
         },
         [] {
             Bytes b = element(0x5F9, 130);
             return reals(b, {1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}).i16(0);
         }(),
         {}},
        {"character height mode and current position mode",
         [](CGIHANDLE h) {
             C_SetCharHtMode(h, 1);
             C_SetCurPosMode(h, 2);
         },
         element(0x5FA, 2).i16(1).header20(0x5FB, 2, 0).i16(2), {}},
        {"current position", [](CGIHANDLE h) { C_SetCurPosition(h, vdc16({3, 4}).data()); },
         element(0x5FC, 24).point20(3, 4), {}},
    };
    for (const ElementCase &c : cases) twem_test::checkElementCase(c);
}

TEST(PrivateAttributes, CurveSurfaceCountsBeyondSixteenBitsAreRefused) {
    // The reals are counted in signed 16 bits: a larger n would leave the
    // word n and the reals after it in disagreement.
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    // Counted once the handle is bound, so that anything written during binding stays out of the
    // comparison.
    size_t before = driver.writes().size();
    // INT16_MAX + 2 is 32769, which would read as -32767 in signed 16 bits. The buffer really
    // holds that many reals, 262152 bytes, so the count is what the call is refused for.
    std::vector<uint8_t> values((INT16_MAX + 2) * 8, 0);
    C_SetCurveSurfaceParameters(handle.get(), 1, slots16({3}).data(), slotsF64({0.5}).data(),
                                slotsF64({1.5}).data(), INT16_MAX + 2, values.data());
    EXPECT_EQ(driver.writes().size(), before);
    EXPECT_EQ(handle.context()->pendingError, CGI_ERR_BAD_OPERAND);
    // The error is tied to the element that was refused by storing that element's own code.
    EXPECT_EQ(handle.context()->errorCode, 0x5E1);
}

// The rows above show a 2.0 context accepting n 0 and an empty run list, so the refusal here comes
// from the encoding and not from the operands. That is why the error expected is
// CGI_ERR_NO_WRITER, not the CGI_ERR_BAD_OPERAND of the test before.
TEST(PrivateAttributes, UnsignedWordElementsAreDroppedOn1xContexts) {
    const std::function<void(CGIHANDLE)> calls[] = {
        [](CGIHANDLE h) { C_SetCharacterSet(h, 1, 1); },
        [](CGIHANDLE h) { C_SetCharMapIndex(h, 1); },
        [](CGIHANDLE h) {
            const uint16_t code = 0x41;
            C_SetCharMap(h, 1, 2, 0x41, slots16({1}).data(), &code);
        },
        [](CGIHANDLE h) { C_SetObjectAttributes(h, 3, 0, nullptr); },
        [](CGIHANDLE h) {
            C_SetCurveSurfaceParameters(h, 1, slots16({3}).data(), slotsF64({0.5}).data(), slotsF64({1.5}).data(),
                                        0, nullptr);
        },
    };
    EncodingDriver driver(false);
    BoundHandle handle(driver);
    // Ends the test at once on a 2.0 context, where the failures in the loop would point at the
    // wrong cause.
    ASSERT_EQ(handle.context()->encoding20, 0u);
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        // Cleared on each pass, because an error left by the previous call would satisfy the check
        // below even if this call raised none.
        handle.context()->pendingError = 0;
        size_t before = driver.writes().size();
        calls[i](handle.get());
        EXPECT_EQ(driver.writes().size(), before);
        EXPECT_EQ(handle.context()->pendingError, CGI_ERR_NO_WRITER);
    }
}

}  // namespace
