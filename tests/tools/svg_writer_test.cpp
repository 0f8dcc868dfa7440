// The sample host's SVG writer fed with element records built by hand, in
// both encodings: what a real renderer draws from its document at chosen
// points, for each primitive and attribute it follows, and records it must
// skip.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/bytes.h"
#include "support/svg_render.h"
#include "svg_writer.h"

namespace {

using twem_test::Bytes;
using twem_test::ColourProbe;

using twem_host::SvgEncoding;
using Record = std::vector<uint8_t>;

// A negative claim stands for the true operand size; anything from 0 up goes into the header as it
// is. A case can so claim 4 * 24 = 96 bytes over two points that hold 48.
uint32_t claimedLength(const Bytes &operands, int64_t claimed) {
    return claimed < 0 ? static_cast<uint32_t>(operands.size()) : static_cast<uint32_t>(claimed);
}

// The result is as long as the header plus the operands really present. The length claimed in the
// header plays no part here, which is what lets a record lie about its size.
Record withOperands(const Bytes &header, const Bytes &operands) {
    // A copy, so the header passed in stays as it was and the operands are appended to the copy
    // alone.
    Record bytes = header.data();
    bytes.insert(bytes.end(), operands.data().begin(), operands.data().end());
    return bytes;
}

// A record of the 2.0 encoding whose header claims `claimed` operand bytes
// (by default as many as it holds); the record is exactly as long as what
// was built, so a read past it is a read past the buffer.
Record record(int32_t code, const Bytes &operands, int64_t claimed = -1) {
    return withOperands(Bytes().header20(code, claimedLength(operands, claimed), 0), operands);
}

// The same in the 1.x encoding: code and operand length, then 8 bytes the
// encoding leaves unwritten.
Record record1x(int32_t code, const Bytes &operands, int64_t claimed = -1) {
    return withOperands(Bytes().i32(code).u32(claimedLength(operands, claimed)).any(8), operands);
}

// Each pair becomes one 24-byte point, in list order, with the flag left at the default of
// point20. One pair gives 24 bytes, which is half of what a VDC EXTENT needs.
Bytes points(std::initializer_list<std::pair<double, double>> list) {
    Bytes b;
    for (auto [x, y] : list) b.point20(x, y);
    return b;
}

// 1.x points: f64 x and y, nothing else.
Bytes points1x(std::initializer_list<std::pair<double, double>> list) {
    // 16 bytes a point, so two points make 32 bytes. The skipped records rely on this: a claim of
    // 64 means four points and one of 48 means three.
    Bytes b;
    for (auto [x, y] : list) b.f64(x).f64(y);
    return b;
}

// The flag speaks of the edge that leaves the point: 0 invisible, 1 visible, 2 and 3 the same for
// the edge that closes the subpolygon. A 2 or 3 therefore also ends one subpolygon, and the next
// point starts another.
struct FlaggedPoint {
    double x, y;
    uint16_t flag;
};

// Flagged points have the same 24 bytes in both encodings.
Bytes flaggedPoints(std::initializer_list<FlaggedPoint> list) {
    Bytes b;
    for (const FlaggedPoint &p : list) b.point20(p.x, p.y, p.flag);
    return b;
}

// The 1.x cases use this and widthElement too, although both build a 2.0 header. That works
// because the writer finds the code and operand length in the same places, and the 2-byte value or
// f64 width does not differ between the encodings.
Record enumElement(int32_t code, uint16_t value) { return record(code, Bytes().u16(value)); }
// The width is in VDC units and lies half on each side of the line. With width 6 at y 20 the
// stroke ends at y 23, so a probe at 22 hits it and one at 26 misses; with width 400 at y 6000 it
// ends at 6200.
Record widthElement(int32_t code, double value) { return record(code, Bytes().f64(value)); }
// Colour operands, 24 bytes each, by the colour selection mode.
Record indexColour(int32_t code, uint32_t index) { return record(code, Bytes().u32(index).any(20)); }
// 3 components and 21 filler bytes make the full 24. The size matters: a colour operand of 3 + 9 =
// 12 bytes is one of the records the writer has to skip.
Record directColour(int32_t code, uint8_t r, uint8_t g, uint8_t b) {
    return record(code, Bytes().u8(r).u8(g).u8(b).any(21));
}
// 1.x colour operands: a 4-byte index word or 3 bytes r g b.
Record indexColour1x(int32_t code, uint32_t index) { return record1x(code, Bytes().u32(index)); }
// Exactly 3 bytes, with no filler. Under colour specs the length alone tells r g b from a 4-byte
// index, so padding this operand would change its meaning.
Record directColour1x(int32_t code, uint8_t r, uint8_t g, uint8_t b) {
    return record1x(code, Bytes().u8(r).u8(g).u8(b));
}
// A colour spec in 24 bytes: five 4-byte words, then up to four component bytes. The cases use
// model 1 for RGB, 2 for CMYK, 16 for grey and 4 as one the writer does not know. The tint is a
// percentage: 200, 100, 50 at 50 gives 100, 50, 25.
Record specColour(int32_t code, uint32_t model, int32_t tint, std::initializer_list<uint8_t> components) {
    Bytes b;
    b.u32(model).i32(tint).u32(0).i32(0).u32(0);
    for (uint8_t c : components) b.u8(c);
    // Fills the component field up to 4 bytes, so grey gets one value and three zeros. The list
    // must not exceed four components: the subtraction is unsigned and would wrap round to a huge
    // count.
    b.zeros(4 - components.size());
    return record(code, b);
}

// Both encodings share these codes. In memory the low byte comes first, so the record written out
// by hand in the cases, starting 0x07, 0x04, is a kPolygon.
constexpr int32_t kBeginPicture = 0x003, kColourMode = 0x202, kVdcExtent = 0x206, kLineWidth = 0x503,
                  kLineColour = 0x504, kInteriorStyle = 0x516, kFillColour = 0x517, kEdgeWidth = 0x51C,
                  kEdgeColour = 0x51D, kEdgeVisibility = 0x51E, kColourTable = 0x522, kPolyline = 0x401,
                  kDisjointPolyline = 0x402, kPolygon = 0x407, kPolygonSet = 0x408;
// The colour selection mode decides how later colour operands are read. A case that sends no
// kColourMode relies on indexed colours being the writer's default.
constexpr uint16_t kIndexed = 0, kDirect = 1, kSpecified = 3;
// Neither hollow nor empty paints the inside. The edge is a separate matter, switched by
// kEdgeVisibility and off until a record turns it on.
constexpr uint16_t kHollow = 0, kSolid = 1, kEmpty = 4;

// Four corners, counter-clockwise with y up, and the first is not repeated: the polygon has to
// close itself. In the hollow case the probe at (20, 50) lies on that closing edge, so it also
// checks that the edge is stroked.
Record square(double x1, double y1, double x2, double y2) {
    return record(kPolygon, points({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}));
}
// The same corners as 1.x points, 64 operand bytes in place of 96.
Record square1x(double x1, double y1, double x2, double y2) {
    return record1x(kPolygon, points1x({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}));
}

// The flagged points of a square frame (10, 10)-(90, 90) with a hole
// (30, 30)-(70, 70): bottom and left outer edges visible, the others not.
Bytes frameWithHole() {
    // The edges leaving (10, 10) and (90, 90) have flag 1 and the closing one from (10, 90) has 3;
    // the right edge has 0. The 2 on the last point closes the inner square invisibly. Both
    // squares run in the same direction, so the inner one is a hole only under the even-odd rule;
    // a non-zero winding rule would fill it.
    return flaggedPoints(
        {{10, 10, 1}, {90, 10, 0}, {90, 90, 1}, {10, 90, 3}, {30, 30, 0}, {70, 30, 0}, {70, 70, 0}, {30, 70, 2}});
}

// Each probe is a label, x and y in VDC units, then the expected r g b; white means nothing was
// painted. The edge width is 4, so a stroke reaches 2 to each side: (89, 50) and the points 1
// above and below y 30 would turn black if an invisible edge were drawn.
const std::vector<ColourProbe> kFrameProbes = {
    {"frame", 20, 50, 240, 200, 0},
    {"hole", 50, 50, 255, 255, 255},
    {"visible bottom edge", 50, 10, 0, 0, 0},
    {"visible closing edge", 11, 50, 0, 0, 0},
    {"invisible right edge", 89, 50, 240, 200, 0},
    {"invisible inner edge, hole side", 50, 31, 255, 255, 255},
    {"invisible inner edge, frame side", 50, 29, 240, 200, 0}};

constexpr int32_t kGdp = 0x40A;

// A GDP: its id, its point count and points, then `data` (the data record's
// length and bytes), in the 2.0 and in the 1.x encoding.
Bytes gdpOperands(int32_t id, std::initializer_list<std::pair<double, double>> list, const Bytes &data, bool is20) {
    // The data record starts after 8 bytes of id and count plus the points: with two corners that
    // is at byte 56 in the 2.0 encoding and at byte 40 in 1.x.
    Bytes b;
    // The count follows the list even when the list is wrong for the GDP, which is how the case
    // with three corners is made.
    b.i32(id).i32(static_cast<int32_t>(list.size()));
    for (auto [x, y] : list) {
        if (is20)
            b.point20(x, y);
        else
            b.f64(x).f64(y);
    }
    // Copied unchanged, its own length word included. The caller must make that word agree with
    // the bytes after it; only the record's outer length is worked out for it.
    for (uint8_t byte : data.data()) b.u8(byte);
    return b;
}
// For the rounded rectangle the data is a length of 16 and two f64 radii. With radii 30 and 20 the
// lower left corner is an ellipse about (40, 30): (13, 13) gives 0.81 + 0.72, above 1 and so cut
// off, while (25, 20) gives 0.25 + 0.25 and is inside.
Record gdp(int32_t id, std::initializer_list<std::pair<double, double>> list, const Bytes &data) {
    return record(kGdp, gdpOperands(id, list, data, true));
}
// Here the radii take 4 bytes, two 16-bit integers, so the data's length word is 4 and not 16.
Record gdp1x(int32_t id, std::initializer_list<std::pair<double, double>> list, const Bytes &data) {
    return record1x(kGdp, gdpOperands(id, list, data, false));
}

// The rectangle (10, 10)-(90, 70) with corners of radius 30 across and 20
// up, in green; nothing else drawn.
const std::vector<ColourProbe> kRoundedProbes = {
    {"inside", 50, 40, 0, 150, 0},
    {"along the bottom side, between the corners", 50, 11, 0, 150, 0},
    {"the cut-off corner", 13, 13, 255, 255, 255},
    {"inside the rounded corner", 25, 20, 0, 150, 0},
    {"above it: nothing of the records skipped", 50, 88, 255, 255, 255}};

// Protection regions: BEGIN and END PROTECTION REGION around the outline,
// PROTECTION REGION INDICATOR 2 (clip) or 1 (off); the 1.x encoding sends
// them as escapes of their own identifiers with 16-bit values.
Record beginRegion(int32_t index) { return record(0x00D, Bytes().i32(index)); }
// No operands, hence a claimed length of 0. It names no region: it ends the one begun last.
Record endRegion() { return record(0x00E, Bytes()); }
// Index first, then indicator, 4 bytes each. The index must be one given to beginRegion, as the
// indicator acts on that outline.
Record regionIndicator(int32_t index, int32_t indicator) { return record(0x311, Bytes().i32(index).i32(indicator)); }
// The cases use -32757 to begin a region, -32756 to end it and -32755 for the indicator, whose
// values are index and indicator in that order.
Record escape1x(int32_t id, std::initializer_list<int16_t> values) {
    // Two zero words, the identifier, then the byte count of the values, 2 for each. {3, 2} gives
    // a count of 4 and 20 operand bytes; an empty list gives a count of 0 and 16 bytes.
    Bytes data = Bytes().u32(0).u32(0).i32(id).u32(static_cast<uint32_t>(2 * values.size()));
    for (int16_t v : values) data.i16(v);
    return record1x(0x601, data);
}

// Region 3 is the square (20, 20)-(60, 60), region 4 the right part from
// x 40: a red square under 3, a green one under 3 and 4 (their overlap),
// then a blue one with both off.
const std::vector<ColourProbe> kRegionProbes = {
    {"under region 3 alone", 30, 40, 200, 0, 0},
    {"under both", 50, 40, 0, 150, 0},
    {"outside the regions: cut away", 15, 15, 255, 255, 255},
    {"outside region 3, inside 4: cut away", 75, 40, 255, 255, 255},
    {"after both are off", 80, 80, 0, 0, 200},
    {"no outline drawn (solid, it would be black)", 10, 90, 255, 255, 255}};

// Filled as an aggregate, so the order of the fields is the order in the table. The encoding comes
// last and has a default, which lets the 2.0 cases leave it out; a 1.x case must name it, or its
// records would be read with the wrong point and colour sizes.
struct WriterCase {
    const char *name;
    // x and y of the lower left corner, then of the upper right one. The same four numbers make
    // the VDC EXTENT record, give the expected aspect ratio and place the probes on the image.
    double extent[4];
    std::vector<Record> records;  // after BEGIN PICTURE and the VDC EXTENT
    std::vector<ColourProbe> probes;
    SvgEncoding encoding = SvgEncoding::v20;
};

// Every case runs through the same path: a new writer takes the records, saves an SVG, a renderer
// turns it into pixels and the probes compare colours there. The checks so depend on what is seen,
// not on how the SVG is worded.
TEST(SvgWriter, RenderedPictureHasTheColoursOfTheRecords) {
    // A colour table operand is a start index and then r g b triples: start 3 with two triples
    // sets index 3 to green (0, 150, 0) and 4 to blue (0, 0, 200). Cases about skipped records end
    // with a valid one, to show that the writer goes on. In the 1.x one, a wrongly accepted extent
    // of 50 by 50 would leave the probe at (75, 50) outside the picture.
    const WriterCase cases[] = {
        {"solid polygon in a direct fill colour, y up, on a wide extent",
         {0, 0, 200, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour(kFillColour, 200, 0, 0), square(10, 10, 60, 40)},
         {{"inside", 35, 25, 200, 0, 0}, {"above it (y is up)", 35, 75, 255, 255, 255},
          {"right of it", 150, 25, 255, 255, 255}}},
        {"indexed colours from the colour table; index 1 without a table entry is black",
         {0, 0, 100, 100},
         {record(kColourTable, Bytes().u32(3).u8(0).u8(150).u8(0).u8(0).u8(0).u8(200)),
          enumElement(kInteriorStyle, kSolid), indexColour(kFillColour, 4), square(10, 10, 40, 40),
          indexColour(kFillColour, 3), square(60, 10, 90, 40), widthElement(kLineWidth, 6),
          record(kPolyline, points({{10, 80}, {90, 80}}))},
         {{"index 4", 25, 25, 0, 0, 200}, {"index 3", 75, 25, 0, 150, 0}, {"default line colour", 50, 80, 0, 0, 0}}},
        {"colour specs: RGB with a tint, CMYK, grey, then an unknown model keeps the colour",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kSpecified), enumElement(kInteriorStyle, kSolid),
          specColour(kFillColour, 1, 50, {200, 100, 50}), square(10, 10, 40, 40),
          specColour(kFillColour, 2, 100, {0, 255, 255, 0}), square(60, 10, 90, 40),
          specColour(kFillColour, 16, 100, {128}), square(10, 60, 40, 90),
          specColour(kFillColour, 4, 100, {1, 2, 3}), square(60, 60, 90, 90)},
         {{"RGB at 50 %", 25, 25, 100, 50, 25}, {"CMYK red", 75, 25, 255, 0, 0}, {"grey", 25, 75, 128, 128, 128},
          {"unknown model", 75, 75, 128, 128, 128}}},
        {"hollow interior with visible edges in the edge colour and width",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kHollow),
          directColour(kFillColour, 0, 200, 0), enumElement(kEdgeVisibility, 1), directColour(kEdgeColour, 0, 0, 255),
          widthElement(kEdgeWidth, 8), square(20, 20, 80, 80)},
         {{"inside", 50, 50, 255, 255, 255}, {"on the edge", 20, 50, 0, 0, 255},
          {"within half the edge width", 23, 50, 0, 0, 255}, {"beyond it", 30, 50, 255, 255, 255}}},
        {"empty interior with edges off draws nothing",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kEmpty), directColour(kFillColour, 0, 200, 0),
          widthElement(kEdgeWidth, 8), square(20, 20, 80, 80)},
         {{"inside", 50, 50, 255, 255, 255}, {"on the boundary", 20, 50, 255, 255, 255}}},
        {"polyline and disjoint polyline in the line colour and width",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), widthElement(kLineWidth, 6), directColour(kLineColour, 255, 0, 0),
          record(kPolyline, points({{10, 20}, {90, 20}})), widthElement(kLineWidth, 4),
          directColour(kLineColour, 0, 0, 255),
          record(kDisjointPolyline, points({{10, 50}, {90, 50}, {90, 80}, {10, 80}}))},
         {{"polyline", 50, 20, 255, 0, 0}, {"within its half width", 50, 22, 255, 0, 0},
          {"beyond it", 50, 26, 255, 255, 255}, {"first stroke", 50, 50, 0, 0, 255},
          {"second stroke", 50, 80, 0, 0, 255}, {"nothing joins the strokes", 90, 65, 255, 255, 255}}},
        {"polygon set: an inner subpolygon is a hole, only visible edges are stroked",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour(kFillColour, 240, 200, 0), enumElement(kEdgeVisibility, 1), directColour(kEdgeColour, 0, 0, 0),
          widthElement(kEdgeWidth, 4), record(kPolygonSet, frameWithHole())},
         kFrameProbes},
        {"records that are short or claim more than they hold are skipped; later ones still count",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour(kFillColour, 0, 200, 0),
          record(kFillColour, Bytes().u8(255).u8(0).u8(0).any(9)),  // colour operand of 12 bytes, not 24
          record(kPolygon, points({{5, 5}, {45, 5}}), 4 * 24),      // claims four points, holds two
          Record{0x07, 0x04, 0, 0, 0x30, 0, 0, 0, 0, 0},            // shorter than a header
          record(kVdcExtent, points({{0, 0}})),                     // one corner only
          record(0x7FF, Bytes().u32(1).u32(2)),                     // an element not drawn here
          square(60, 10, 90, 90)},
         {{"skipped polygon", 25, 25, 255, 255, 255}, {"polygon after them", 75, 50, 0, 200, 0}}},
        {"a rounded rectangle (a GDP of id -4): radii across and up, corners in either order; another GDP, a "
         "short radius record and a count of three corners are skipped",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour(kFillColour, 0, 150, 0), gdp(-4, {{90, 70}, {10, 10}}, Bytes().u32(16).f64(30).f64(20)),
          directColour(kFillColour, 200, 0, 0), gdp(-1, {{10, 80}, {90, 95}}, Bytes().u32(4).i32(3)),
          gdp(-4, {{10, 80}, {90, 95}}, Bytes().u32(8).f64(1)),
          gdp(-4, {{10, 80}, {90, 95}, {0, 0}}, Bytes().u32(16).f64(1).f64(1))},
         kRoundedProbes},

        {"protection regions clip what is drawn while they are on; their outlines are not drawn",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid), beginRegion(3),
          square(20, 20, 60, 60), endRegion(), beginRegion(4), square(40, 0, 100, 100), endRegion(),
          regionIndicator(3, 2), directColour(kFillColour, 200, 0, 0), square(0, 0, 100, 100),
          regionIndicator(4, 2), directColour(kFillColour, 0, 150, 0), square(0, 0, 100, 100),
          regionIndicator(3, 1), regionIndicator(4, 1), directColour(kFillColour, 0, 0, 200), square(70, 70, 90, 90)},
         kRegionProbes},

        // The 1.x encoding: points of 16 bytes, colour operands of 4 or 3
        // bytes; coordinates and widths as the 1.x VDC mapping gives them for
        // a real extent of 2 by 1 (the larger side spans 16,383).
        {"1.x: solid polygon in a direct colour and a polyline, in mapped coordinates",
         {0, 0, 16383, 8192},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour1x(kFillColour, 200, 0, 0), square1x(1000, 1000, 6000, 4000), widthElement(kLineWidth, 400),
          directColour1x(kLineColour, 0, 0, 255), record1x(kPolyline, points1x({{1000, 6000}, {15000, 6000}}))},
         {{"inside", 3500, 2500, 200, 0, 0}, {"above it (y is up)", 3500, 5000, 255, 255, 255},
          {"polyline", 8000, 6000, 0, 0, 255}, {"within its half width", 8000, 6150, 0, 0, 255},
          {"beyond it", 8000, 6400, 255, 255, 255}},
         SvgEncoding::v1x},
        {"1.x: index words from the colour table, hollow interior, edges and a disjoint polyline",
         {0, 0, 100, 100},
         {record1x(kColourTable, Bytes().u32(3).u8(0).u8(150).u8(0).u8(0).u8(0).u8(200)),
          enumElement(kInteriorStyle, kHollow), indexColour1x(kFillColour, 3), enumElement(kEdgeVisibility, 1),
          indexColour1x(kEdgeColour, 4), widthElement(kEdgeWidth, 8), square1x(20, 40, 80, 90),
          widthElement(kLineWidth, 4), indexColour1x(kLineColour, 3),
          record1x(kDisjointPolyline, points1x({{10, 10}, {90, 10}, {90, 25}, {10, 25}}))},
         {{"inside", 50, 65, 255, 255, 255}, {"blue edge", 20, 65, 0, 0, 200}, {"first stroke", 50, 10, 0, 150, 0},
          {"second stroke", 50, 25, 0, 150, 0}, {"nothing joins the strokes", 90, 17.5, 255, 255, 255}},
         SvgEncoding::v1x},
        {"1.x: under colour specs an operand of 3 bytes is r g b, one of 4 an index",
         {0, 0, 100, 100},
         {record1x(kColourTable, Bytes().u32(2).u8(0).u8(0).u8(200)), enumElement(kColourMode, kSpecified),
          enumElement(kInteriorStyle, kSolid), directColour1x(kFillColour, 0, 150, 0), square1x(10, 10, 40, 40),
          indexColour1x(kFillColour, 2), square1x(60, 10, 90, 40)},
         {{"r g b", 25, 25, 0, 150, 0}, {"index", 75, 25, 0, 0, 200}},
         SvgEncoding::v1x},
        {"1.x: polygon set of 24-byte flagged points",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour1x(kFillColour, 240, 200, 0), enumElement(kEdgeVisibility, 1),
          directColour1x(kEdgeColour, 0, 0, 0), widthElement(kEdgeWidth, 4), record1x(kPolygonSet, frameWithHole())},
         kFrameProbes,
         SvgEncoding::v1x},
        {"1.x: a rounded rectangle with its radii as two 16-bit integers",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour1x(kFillColour, 0, 150, 0),
          gdp1x(-4, {{10, 10}, {90, 70}}, Bytes().u32(4).i16(30).i16(20))},
         kRoundedProbes,
         SvgEncoding::v1x},
        {"1.x: records that are short or claim more than they hold are skipped; later ones still count",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid),
          directColour1x(kFillColour, 0, 200, 0),
          record1x(kFillColour, Bytes().u8(255).u8(0)),                   // r g without b
          record1x(kPolygon, points1x({{5, 5}, {45, 5}, {45, 45}}), 64),  // claims four points, holds three
          record1x(kPolygon, points1x({{5, 5}, {45, 5}}).f64(45)),        // two points and a half
          enumElement(kColourMode, kIndexed), record1x(kFillColour, Bytes().u8(2).u8(0).u8(0)),  // index of 3 bytes
          enumElement(kColourMode, kDirect), record1x(kVdcExtent, points1x({{0, 0}, {50, 50}}), 48),
          square1x(60, 10, 90, 90)},
         {{"skipped polygons", 25, 25, 255, 255, 255}, {"extent unchanged, polygon after them", 75, 50, 0, 200, 0}},
         SvgEncoding::v1x},
        {"1.x: the protection region escapes clip as the elements do",
         {0, 0, 100, 100},
         {enumElement(kColourMode, kDirect), enumElement(kInteriorStyle, kSolid), escape1x(-32757, {3}),
          square1x(20, 20, 60, 60), escape1x(-32756, {}), escape1x(-32757, {4}), square1x(40, 0, 100, 100),
          escape1x(-32756, {}), escape1x(-32755, {3, 2}), directColour1x(kFillColour, 200, 0, 0),
          square1x(0, 0, 100, 100), escape1x(-32755, {4, 2}), directColour1x(kFillColour, 0, 150, 0),
          square1x(0, 0, 100, 100), escape1x(-32755, {3, 1}), escape1x(-32755, {4, 1}),
          directColour1x(kFillColour, 0, 0, 200), square1x(70, 70, 90, 90)},
         kRegionProbes,
         SvgEncoding::v1x},
    };
    int index = 0;
    for (const WriterCase &c : cases) {
        // One test holds the whole table, so without the trace a failure would not tell which case
        // it belongs to.
        SCOPED_TRACE(c.name);
        // New for each case: colours, widths, the colour table and regions set by one case must
        // not reach the next.
        twem_host::SvgWriter writer(c.encoding);
        const bool is20 = c.encoding == SvgEncoding::v20;
        const Record begin = is20 ? record(kBeginPicture, Bytes().u32(0)) : record1x(kBeginPicture, Bytes().u32(0));
        // Two opposite corners in the point size of the case's encoding, 48 or 32 operand bytes.
        const Record extent =
            is20 ? record(kVdcExtent, points({{c.extent[0], c.extent[1]}, {c.extent[2], c.extent[3]}}))
                 : record1x(kVdcExtent, points1x({{c.extent[0], c.extent[1]}, {c.extent[2], c.extent[3]}}));
        // BEGIN PICTURE and the extent go in ahead of the case's own records, which then draw in
        // known coordinates.
        writer.element(begin.data(), static_cast<uint32_t>(begin.size()));
        writer.element(extent.data(), static_cast<uint32_t>(extent.size()));
        // The length passed is that of the buffer, not the one claimed in the header. The writer
        // can only detect a record that claims too much by comparing the two.
        for (const Record &r : c.records) writer.element(r.data(), static_cast<uint32_t>(r.size()));

        // Declared inside the loop so that it lives until the renderer has read the file saved in
        // it.
        twem_test::ScratchDirectory dir;
        ASSERT_TRUE(dir.ok());
        const std::string file = dir.file("case" + std::to_string(index++) + ".svg");
        // A failed ASSERT leaves the whole test, so later cases do not run; there would be no
        // image to probe. The EXPECT checks below let the loop go on.
        ASSERT_TRUE(writer.save(file.c_str()));
        twem_test::PngImage image;
        ASSERT_TRUE(twem_test::renderSvg(file, &image));
        // Needs the second corner above and to the right of the first, as a zero height would make
        // the ratio meaningless.
        const double w = c.extent[2] - c.extent[0], h = c.extent[3] - c.extent[1];
        // Compares shape only, since the renderer chooses the size in pixels. The tolerance allows
        // for whole pixels: an extent of 200 by 100 must give about 2. The cast keeps the division
        // from being an integer one.
        EXPECT_NEAR(double(image.width) / image.height, w / h, 0.01) << image.width << " x " << image.height;
        // The extent goes along because probes are in VDC units with y up, while the image is in
        // pixels. On a mismatch the SVG text is printed, which shows what the writer made of the
        // records.
        EXPECT_TRUE(twem_test::probesMatch(image, c.extent, c.probes)) << writer.document();
    }
}

}  // namespace
