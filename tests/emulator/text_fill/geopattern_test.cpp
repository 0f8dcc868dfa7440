// Geometric-pattern fills the emulator draws: the tiles over a polygon
// against a lattice worked out here (the nine tiles of a 30 x 30 box, gaps,
// stagger, mirroring, a reversed VDC axis, a far reference point, a
// rotated and scaled modelling transform), the pattern drawn through the
// producer's own calls to a driver that keeps no segments and to one that
// does (the same picture both ways), the clip each tile can have,
// degenerate patterns that end at once, a pattern that draws itself, and
// the two attribute handlers the fill reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "emulator/core/segments_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace {

using twem_test::Bytes;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::SentElement;

// Every bit is set, so a support word given this value reads as supported whichever bit the
// emulator tests.
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr int32_t kPattern = 3;
constexpr int32_t kSegment = 7;

// The segment of the pattern: an L in the pattern rectangle (0, 0)-(4, 4),
// so that a mirrored or turned tile shows.
const Pts kShape{{0, 0}, {4, 0}, {4, 2}};
// Side of the square pattern rectangle. Dividing a point of kShape by it gives fractions of the
// tile's sides, so (4, 2) becomes 1 along the width and 0.5 along the height. It has to agree with
// the rectangle (0, 0)-(4, 4) that definePattern() sends.
constexpr double kRect = 4.0;

struct Vec {
    double x, y;
};

// The lattice as a test works it out: origin, tile sides, steps.
struct Lattice {
    // Sides and steps are kept apart because they differ: a gap lengthens a step but not the tile,
    // and a stagger slants a step but not the tile. They are equal only where neighbouring tiles
    // meet edge to edge without an offset.
    Vec origin, width, height, widthStep, heightStep;
    // i counts width steps and j height steps from the reference tile; both may be negative. With
    // a height step of (-5, 10) and a width step of (10, 0), tile (1, 2) starts at (10 - 10, 20) =
    // (0, 20).
    Vec at(double i, double j) const {
        return {origin.x + i * widthStep.x + j * heightStep.x, origin.y + i * widthStep.y + j * heightStep.y};
    }
};

// The strict overlap of a tile at an origin with a box.
bool overlaps(const Lattice &l, Vec o, double x0, double y0, double x1, double y1) {
    // The corners run O, O + H, O + H + W, O + W, the same order as in the emulator's tile record.
    const Vec c[4] = {o,
                      {o.x + l.height.x, o.y + l.height.y},
                      {o.x + l.height.x + l.width.x, o.y + l.height.y + l.width.y},
                      {o.x + l.width.x, o.y + l.width.y}};
    // Each flag asks whether at least one corner lies strictly inside one side of the box, so this
    // compares bounding boxes. A slanted tile can pass although its own area misses the box. A
    // tile that only touches fails: at (30, 0) beside a box ending at x = 30, no corner has x < 30
    // and left stays false.
    bool right = false, left = false, above = false, below = false;
    for (const Vec &p : c) {
        right |= p.x > x0;
        left |= p.x < x1;
        above |= p.y > y0;
        below |= p.y < y1;
    }
    return right && left && above && below;
}

// Tile origins, rounded so that sets of them compare.
using Key = std::pair<long long, long long>;
// Rounding to a millionth absorbs floating-point noise, so 9.9999999999 and 10 both give 10000000.
// Two tiles closer than that would share a key, so the lattices compared this way need larger
// steps.
Key keyOf(double x, double y) { return {std::llround(x * 1e6), std::llround(y * 1e6)}; }

// Every tile of the lattice within `reach` steps of (i0, j0) that overlaps the box.
std::set<Key> groundTruth(const Lattice &l, double x0, double y0, double x1, double y1, int reach = 60,
                          int i0 = 0, int j0 = 0) {
    std::set<Key> tiles;
    // The window is finite, so the caller has to centre it near the box when the reference point
    // is far away; otherwise the truth comes out empty or cut short.
    for (int i = i0 - reach; i <= i0 + reach; ++i)
        for (int j = j0 - reach; j <= j0 + reach; ++j) {
            const Vec o = l.at(i, j);
            if (overlaps(l, o, x0, y0, x1, y1)) tiles.insert(keyOf(o.x, o.y));
        }
    return tiles;
}

class GeoPatternTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is asked for
        // here before e_ is used.
        if (HasFatalFailure()) return;
        // Regions, no geometric patterns, and (until a test says) no segments.
        e_->support->word[CGI_SUP_PROTECTION_REGIONS] = kAll;
        // Zero leaves the drawing of patterns to the emulator. The last test sets this word to
        // kAll and then sees the draw style forwarded instead of kept.
        e_->support->word[CGI_SUP_GEOMETRIC_PATTERN] = 0;
        e_->support->word[CGI_SUP_SEGMENTS] = 0;
    }
    void TearDown() override {
        // The nodes that model() pushed are released first, while the host behind e_ is still up;
        // the base TearDown has to come last.
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }

    // The fill's pattern as the attribute handlers would have left it.
    void lattice(Vec height, Vec width, Vec reference = {0, 0}, EmGeoPatDrawStyle style = {}) {
        EmFillAttrRec &fill = e_->attributes.fill;
        // Slot 0 is the height vector and slot 1 the width vector, the order in which PATTERN SIZE
        // sends them. Swapping them would transpose the tiles. Each slot is cleared first so that
        // its remaining members hold no old values.
        fill.patternSize[0] = Vfvpoint{};
        fill.patternSize[0].x = height.x;
        fill.patternSize[0].y = height.y;
        fill.patternSize[1] = Vfvpoint{};
        fill.patternSize[1].x = width.x;
        fill.patternSize[1].y = width.y;
        fill.referencePoint[0] = reference.x;
        fill.referencePoint[1] = reference.y;
        e_->geoPatterns.style = style;
    }
    void vdcExtent(double x0, double y0, double x1, double y1) {
        // The first corner may be the greater one: an extent of {100, 0, 0, 100} makes x run
        // backwards while y runs forwards.
        e_->vdcExtent[0] = EmulPoint3{x0, y0, 0};
        e_->vdcExtent[1] = EmulPoint3{x1, y1, 0};
    }
    // A 2D matrix on the modelling-transform stack, applied by the emulator.
    void model(double a, double b, double c, double d, double tx, double ty) {
        TranRecord r{};
        r.dim = TRAN_DIM_2D;
        r.kind = TRAN_KIND_MATRIX;
        // Starts from the identity and overwrites two rows that stand four slots apart: a, b, tx
        // in 0 to 2 and c, d, ty in 4 to 6. A point (x, y) goes to (a x + b y + tx, c x + d y +
        // ty).
        MatEye3x3(r.m);
        r.m[0] = a;
        r.m[1] = b;
        r.m[2] = tx;
        r.m[4] = c;
        r.m[5] = d;
        r.m[6] = ty;
        TranStackNewNode(&e_->tranStack, &r, 1, 0);
    }

    // The tiles EmGeoPatternRows lists for the box, in order.
    std::vector<EmGeoTileRec> rows(double x0, double y0, double x1, double y1) {
        // Two corners of three coordinates each, low corner first, with z at 0.
        const double extent[6] = {x0, y0, 0, x1, y1, 0};
        EmGeoTileRec start{};
        std::vector<EmGeoTileRec> tiles;
        // A result of 0 means that no start tile could be laid out. The list has not been made yet
        // at this point, so there is nothing to destroy and the empty vector is the answer.
        if (EmGeoPatternLayout(extent, &start) == 0) return tiles;
        QorList list;
        qorListInitialize(&list);
        EmGeoPatternRows(&list, extent, &start);
        for (const QorListNode *node = list.top; node != nullptr; node = node->next) {
            EXPECT_EQ(node->type, EM_GEOTILE_ITEM_TYPE);
            EXPECT_EQ(node->length, 104u);
            // The record is copied out by value because the list, and the nodes holding the data,
            // go away with qorListDestroy() below.
            tiles.push_back(*static_cast<const EmGeoTileRec *>(node->data));
        }
        qorListDestroy(&list);
        return tiles;
    }
    static std::set<Key> originsOf(const std::vector<EmGeoTileRec> &tiles) {
        std::set<Key> keys;
        for (const EmGeoTileRec &t : tiles) {
            // A set would swallow a repeated tile silently, so the result of each insertion is
            // checked: second is false when the origin was already there.
            EXPECT_TRUE(keys.insert(keyOf(t.corners[0].x, t.corners[0].y)).second)
                << "tile at (" << t.corners[0].x << ", " << t.corners[0].y << ") listed twice";
        }
        return keys;
    }

    // The producer's calls: a segment holding the shape, the pattern of it,
    // the pattern size and reference point, and the fill.
    void definePattern(int32_t index = kPattern, Vec height = {0, 10}, Vec width = {10, 0}, Vec reference = {0, 0}) {
        // The state is saved here and put back after CEndSeg(), so that the definition and the
        // attribute calls run in the state the caller had, whatever the segment calls leave
        // behind.
        const uint32_t state = e_->state;
        int32_t id = kSegment;
        const auto corners = twem_test::intPointSlots({{0, 0}, {4, 4}});
        CBeginSeg(h_, &id, corners.data(), "");
        const auto shape = twem_test::producerSlots(kShape, false);
        CLine(h_, static_cast<int16_t>(kShape.size()), shape.data());
        CEndSeg(h_);
        e_->state = state;
        CSetGeoPatDef(h_, twem_test::slots16({index}).data(), twem_test::slots16({kSegment}).data(),
                      twem_test::vdc16({0, 0, 4, 4}).data());
        // Height goes first, then width, as in lattice(). The casts cut fractions, so a height of
        // 2.5 would be sent as 2; vectors that are not whole numbers have to be set through
        // lattice().
        const auto size = twem_test::vdc16({static_cast<int32_t>(height.x), static_cast<int32_t>(height.y),
                                            static_cast<int32_t>(width.x), static_cast<int32_t>(width.y)});
        CSetPatSize(h_, size.data());
        const auto point = twem_test::vdc16({static_cast<int32_t>(reference.x), static_cast<int32_t>(reference.y)});
        CSetFillRefPt(h_, point.data());
    }
    // Only selects the pattern. The index need not be defined yet, which the test without a
    // definition and the pattern that fills with itself both use.
    void fillWith(int32_t index) {
        CSetFillIntStyle(h_, EMUL_INTERIOR_GEOMETRIC_PATTERN);
        CSetFillPatInd(h_, twem_test::slots16({index}).data());
    }
    std::vector<SentElement> polygon(const Pts &points) { return writePointList(0x407, points); }

    // The polylines the driver drew between the polygon's clip going on
    // and off (PROTECTION REGION INDICATOR 2 and 1 of its region).
    static std::vector<Pts> linesInClip(const std::vector<twem_test::DriverElement> &elements) {
        std::vector<Pts> lines;
        bool inside = false;
        int32_t region = -1;
        for (const twem_test::DriverElement &el : elements) {
            // The high byte of a code is the element's class and the low byte its id: 0x311 is
            // class 3, element 17, and 0x401 is class 4, element 1, a polyline.
            if (el.code == 0x311) {
                int32_t index = 0, indicator = 0;
                std::memcpy(&index, el.operands.data(), 4);
                std::memcpy(&indicator, el.operands.data() + 4, 4);
                // The first region switched on as a clip is taken as the polygon's and its index
                // remembered. A tile's own region, switched on and off in between, has another
                // index and so does not end the span.
                if (!inside && indicator == EM_REGION_CLIP) {
                    inside = true;
                    region = index;
                } else if (inside && index == region && indicator == EM_REGION_OFF) {
                    inside = false;
                }
            } else if (inside && el.code == 0x401) {
                Pts line;
                // A point takes 24 bytes, with x at 0 and y at 8; the last 8 bytes are skipped.
                // The three points of kShape thus come from 72 bytes. The bound also drops an
                // incomplete point at the end.
                for (size_t at = 0; at + 24 <= el.operands.size(); at += 24) {
                    Pt p{};
                    std::memcpy(&p.x, el.operands.data() + at, 8);
                    std::memcpy(&p.y, el.operands.data() + at + 8, 8);
                    line.push_back(p);
                }
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The copies the driver received: the shape under each COPY SEGMENT's
    // matrix and translation.
    static std::vector<Pts> copiedShapes(const std::vector<twem_test::DriverElement> &elements) {
        std::vector<Pts> shapes;
        for (const twem_test::DriverElement &el : elements) {
            if (el.code != 0x801) continue;
            // Operand layout read below: the segment id at byte 0, four matrix doubles from 8, two
            // translation doubles from 40 (8 + 32) and the flag at 56 (40 + 16). memcpy is used
            // because the operands are raw bytes without a promised alignment.
            double m[4], t[2];
            int16_t flag = 0;
            int32_t id = 0;
            std::memcpy(&id, el.operands.data(), 4);
            std::memcpy(m, el.operands.data() + 8, sizeof m);
            std::memcpy(t, el.operands.data() + 40, sizeof t);
            std::memcpy(&flag, el.operands.data() + 56, 2);
            EXPECT_EQ(id, kSegment);
            EXPECT_EQ(flag, 1) << "the copy's own transform applies";
            Pts shape;
            // The matrix is row by row. With 2.5, 0, 0, 2.5 and a translation of (10, 10), the
            // shape's point (4, 2) lands on (20, 15), which is where shapeOnTile() puts it on the
            // 10 x 10 tile at (10, 10).
            for (const Pt &p : kShape) shape.push_back({m[0] * p.x + m[1] * p.y + t[0], m[2] * p.x + m[3] * p.y + t[1]});
            shapes.push_back(shape);
        }
        return shapes;
    }
    // The shape placed on the model tile (i, j) of the lattice, through T.
    static Pts shapeOnTile(const Lattice &l, Vec o, const double t[6]) {
        Pts shape;
        for (const Pt &p : kShape) {
            const double x = o.x + p.x / kRect * l.width.x + p.y / kRect * l.height.x;
            const double y = o.y + p.x / kRect * l.width.y + p.y / kRect * l.height.y;
            shape.push_back({t[0] * x + t[1] * y + t[2], t[3] * x + t[4] * y + t[5]});
        }
        return shape;
    }
    std::vector<twem_test::DriverElement> elementsSinceMark() const {
        // Only what the driver received after mark_ counts, so a test that draws several pictures
        // has to move the mark before each one.
        return twem_test::driverElements(driver_.writes(), mark_);
    }
};

// Steps equal to the sides: no gap and no stagger, with the reference tile at the origin.
const Lattice kTenByTen{{0, 0}, {10, 0}, {0, 10}, {10, 0}, {0, 10}};

TEST(GeoPatternRecords, TheTileRecordIs104BytesAndTheStyleTheElementsOperands) {
    // rows() checks each list node against the same 104 bytes. The offsets of the style follow the
    // operand order of element 0x534, which the last test sends: flags at 0, stagger mode at 4,
    // the flips at 12 and 14, the gaps from 32.
    EXPECT_EQ(sizeof(EmGeoTileRec), 104u);
    EXPECT_EQ(offsetof(EmGeoTileRec, flip), 96u);
    EXPECT_EQ(sizeof(EmGeoPatDrawStyle), 48u);
    EXPECT_EQ(offsetof(EmGeoPatDrawStyle, staggerMode), 4u);
    EXPECT_EQ(offsetof(EmGeoPatDrawStyle, flipOnWidthSteps), 12u);
    EXPECT_EQ(offsetof(EmGeoPatDrawStyle, flipOnHeightSteps), 14u);
    EXPECT_EQ(offsetof(EmGeoPatDrawStyle, gapAlongWidth), 32u);
}

TEST(GeoPatternTable, TheTableGivesThePatternAttributesTheirHandlers) {
    twem_test::expectHandlerRows({{0x521, "emds_psz"}, {0x534, "emds_gpds"}});
}

TEST_F(GeoPatternTest, TheNineTilesOfA30By30BoxComeCentreFirstThenEachQuarter) {
    lattice({0, 10}, {10, 0});
    const std::vector<EmGeoTileRec> tiles = rows(0, 0, 30, 30);
    // The centre tile, then the quarters (+W, +H), (-H, +W), (-W, -H),
    // (+H, -W), each outward; tiles that only touch the box are not taken.
    const std::vector<Key> expected{keyOf(10, 10), keyOf(20, 10), keyOf(10, 20), keyOf(20, 20), keyOf(10, 0),
                                    keyOf(20, 0),  keyOf(0, 10),  keyOf(0, 0),   keyOf(0, 20)};
    std::vector<Key> origins;
    for (const EmGeoTileRec &t : tiles) {
        origins.push_back(keyOf(t.corners[0].x, t.corners[0].y));
        EXPECT_EQ(t.flip, 0u);
        // Corners O, O + H, O + H + W, O + W.
        EXPECT_EQ(t.corners[1].x, t.corners[0].x);
        EXPECT_EQ(t.corners[1].y, t.corners[0].y + 10);
        EXPECT_EQ(t.corners[2].x, t.corners[0].x + 10);
        EXPECT_EQ(t.corners[2].y, t.corners[0].y + 10);
        EXPECT_EQ(t.corners[3].x, t.corners[0].x + 10);
        EXPECT_EQ(t.corners[3].y, t.corners[0].y);
    }
    // Vectors are compared, so the order counts as well as the set. The picture tests below depend
    // on the same order when they pair the k-th shape with the k-th origin.
    EXPECT_EQ(origins, expected);
}

TEST_F(GeoPatternTest, TheTilesAreEveryLatticeTileOverTheBoxOnce) {
    struct Case {
        const char *name;
        Vec height, width, reference;
        EmGeoPatDrawStyle style;
        Lattice expected;  // worked out by hand from the vectors
        double box[4];
    };
    EmGeoPatDrawStyle gapW{};
    // A gap is added to the length of the step: 10 + 5 gives steps of 15, while the tile stays 10
    // wide and leaves a strip of 5 bare.
    gapW.gapAlongWidth = 5;
    EmGeoPatDrawStyle gapBoth{};
    gapBoth.gapAlongWidth = 5;
    gapBoth.gapAlongHeight = 2.5;
    EmGeoPatDrawStyle staggerRows{};
    staggerRows.staggerMode = 1;
    // The stagger counts in thousandths of the side: 500 of a width of 10 is 5, so a height step
    // becomes (-5, 10).
    staggerRows.stagger = 500;
    EmGeoPatDrawStyle staggerColumns{};
    staggerColumns.staggerMode = 2;
    // 250 thousandths of a height of 10 is 2.5, so a width step becomes (10, -2.5); a positive 250
    // is expected to give the same lattice.
    staggerColumns.stagger = -250;  // the magnitude counts
    const Case cases[] = {
        {"10 x 10 cells", {0, 10}, {10, 0}, {0, 0}, {}, kTenByTen, {0, 0, 30, 30}},
        {"a gap of 5 along the width: steps of 15, tiles 10 wide", {0, 10}, {10, 0}, {0, 0}, gapW,
         {{0, 0}, {10, 0}, {0, 10}, {15, 0}, {0, 10}}, {0, 0, 61, 30}},
        {"gaps both ways", {0, 10}, {10, 0}, {3, 4}, gapBoth, {{3, 4}, {10, 0}, {0, 10}, {15, 0}, {0, 12.5}},
         {-7, 0, 50, 41}},
        {"stagger along the width: each height step half a width back", {0, 10}, {10, 0}, {0, 0}, staggerRows,
         {{0, 0}, {10, 0}, {0, 10}, {10, 0}, {-5, 10}}, {0, 0, 40, 40}},
        {"stagger along the height: each width step a quarter height down", {0, 10}, {10, 0}, {0, 0},
         staggerColumns, {{0, 0}, {10, 0}, {0, 10}, {10, -2.5}, {0, 10}}, {0, 0, 40, 40}},
        {"a reference point far outside the polygon", {0, 10}, {10, 0}, {100003, -99996}, {},
         {{100003, -99996}, {10, 0}, {0, 10}, {10, 0}, {0, 10}}, {0, 0, 30, 30}},
        {"slanted vectors", {3, 8}, {7, -2}, {1, 1}, {}, {{1, 1}, {7, -2}, {3, 8}, {7, -2}, {3, 8}},
         {-20, -5, 25, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lattice(c.height, c.width, c.reference, c.style);
        const std::vector<EmGeoTileRec> tiles = rows(c.box[0], c.box[1], c.box[2], c.box[3]);
        ASSERT_FALSE(tiles.empty());
        // The far reference point: count the steps from it to the box.
        const Lattice &l = c.expected;
        // Cramer's rule: solves origin + i * widthStep + j * heightStep = the box's first corner
        // for i and j. det is not 0 here because none of the cases has parallel steps.
        const double det = l.widthStep.x * l.heightStep.y - l.widthStep.y * l.heightStep.x;
        const double dx = c.box[0] - l.origin.x, dy = c.box[1] - l.origin.y;
        // For the reference point (100003, -99996) this gives -10000.3 and 9999.6, cut to -10000
        // and 9999. The cut is off by less than one step each way, which the reach of 60 easily
        // covers.
        const int i0 = static_cast<int>((dx * l.heightStep.y - dy * l.heightStep.x) / det);
        const int j0 = static_cast<int>((l.widthStep.x * dy - l.widthStep.y * dx) / det);
        EXPECT_EQ(originsOf(tiles), groundTruth(l, c.box[0], c.box[1], c.box[2], c.box[3], 60, i0, j0));
        for (const EmGeoTileRec &t : tiles) {
            // Each tile its own size, whatever the steps.
            EXPECT_NEAR(t.corners[3].x - t.corners[0].x, l.width.x, 1e-9);
            EXPECT_NEAR(t.corners[3].y - t.corners[0].y, l.width.y, 1e-9);
            EXPECT_NEAR(t.corners[1].x - t.corners[0].x, l.height.x, 1e-9);
            EXPECT_NEAR(t.corners[1].y - t.corners[0].y, l.height.y, 1e-9);
        }
    }
}

TEST_F(GeoPatternTest, TheStartTileHoldsTheCentreAndTheFlipsAlternateByStep) {
    struct Case {
        const char *name;
        uint16_t onWidth, onHeight;
        // Parity is taken from the absolute step numbers. In the chequer case a tile that is odd
        // both ways is mirrored by neither, since the two flips cancel.
        bool (*flipped)(int i, int j);  // of tile (i, j) counted from the reference tile
    };
    const Case cases[] = {
        {"flip on width steps", 1, 0, [](int i, int) { return i % 2 != 0; }},
        {"flip on height steps", 0, 1, [](int, int j) { return j % 2 != 0; }},
        {"both: a chequer", 1, 1, [](int i, int j) { return (i + j) % 2 != 0; }},
        {"neither", 0, 0, [](int, int) { return false; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmGeoPatDrawStyle style{};
        style.flipOnWidthSteps = c.onWidth;
        style.flipOnHeightSteps = c.onHeight;
        // The kind says how a tile is mirrored, while the record's flip says only whether it is:
        // it is compared with 1 or 0 below although the kind is 2.
        style.flipKind = 2;
        // With this reference point the start tile at (10, 10) is step (4, 3), as (10 + 30) / 10 =
        // 4 and (10 + 20) / 10 = 3. It is therefore flipped itself when height steps flip, which
        // shows that the steps are counted from the reference tile and not from the start tile.
        lattice({0, 10}, {10, 0}, {-30, -20}, style);
        const double extent[6] = {0, 0, 0, 30, 30, 0};
        EmGeoTileRec start{};
        ASSERT_EQ(EmGeoPatternLayout(extent, &start), 1);
        EXPECT_EQ(start.corners[0].x, 10.0) << "the cell of the centre (15, 15)";
        EXPECT_EQ(start.corners[0].y, 10.0);
        for (const EmGeoTileRec &t : rows(0, 0, 30, 30)) {
            // Adding 30 and 20 takes the reference point back out, so i and j are whole steps from
            // it.
            const int i = static_cast<int>(std::lround((t.corners[0].x + 30) / 10));
            const int j = static_cast<int>(std::lround((t.corners[0].y + 20) / 10));
            EXPECT_EQ(t.flip, c.flipped(i, j) ? 1u : 0u) << "tile " << i << ", " << j;
        }
    }
}

TEST_F(GeoPatternTest, AReversedVdcAxisReversesItsVector) {
    struct Case {
        const char *name;
        double extent[4];
        Vec width, height;  // the tile sides then
    };
    const Case cases[] = {
        {"x runs backwards", {100, 0, 0, 100}, {-10, 0}, {0, 10}},
        {"y runs backwards", {0, 100, 100, 0}, {10, 0}, {0, -10}},
        {"both", {100, 100, 0, 0}, {-10, 0}, {0, -10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vdcExtent(c.extent[0], c.extent[1], c.extent[2], c.extent[3]);
        // The vectors are the same in all three cases; only the direction of the VDC axes changes
        // what becomes of them.
        lattice({0, 10}, {10, 0});
        const std::vector<EmGeoTileRec> tiles = rows(0, 0, 30, 30);
        // Still nine, but the origins move: with a width of (-10, 0) a tile reaches left from its
        // origin, so the columns over x from 0 to 30 start at 10, 20 and 30.
        ASSERT_EQ(tiles.size(), 9u);
        const Lattice l{{0, 0}, c.width, c.height, c.width, c.height};
        EXPECT_EQ(originsOf(tiles), groundTruth(l, 0, 0, 30, 30));
        EXPECT_EQ(tiles[0].corners[3].x - tiles[0].corners[0].x, c.width.x);
        EXPECT_EQ(tiles[0].corners[1].y - tiles[0].corners[0].y, c.height.y);
    }
}

TEST_F(GeoPatternTest, DegenerateLatticesGiveNoTileAndEndAtOnce) {
    struct Case {
        const char *name;
        Vec height, width, reference;
        double gapW, gapH;
        // True only for the tiny pattern, whose lattice is sound but too dense: 30 / 1e-6 is 30
        // million tiles along one side. The other cases have a step of zero, no area, or numbers
        // that are not finite.
        bool tiles;  // some tile is still listed
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"height vector of length 0", {0, 0}, {10, 0}, {0, 0}, 0, 0, false},
        {"width vector of length 0", {0, 10}, {0, 0}, {0, 0}, 0, 0, false},
        {"parallel vectors", {0, 10}, {0, 5}, {0, 0}, 0, 0, false},
        {"a gap that cancels the width", {0, 10}, {10, 0}, {0, 0}, -10, 0, false},
        {"a gap that is not a number", {0, 10}, {10, 0}, {0, 0}, 0, nan, false},
        {"a reference point that is not finite", {0, 10}, {10, 0}, {INFINITY, 0}, 0, 0, false},
        {"a reference point at the end of the reals: its steps overflow", {0, 10}, {10, 0}, {1e308, -1e308}, 0, 0,
         false},
        {"a pattern far smaller than the box: cut to the cap", {0, 1e-6}, {1e-6, 0}, {0, 0}, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmGeoPatDrawStyle style{};
        // The gap is added to the side, so -10 on a width of 10 leaves a step of 0, and no number
        // of steps would cross the box.
        style.gapAlongWidth = c.gapW;
        style.gapAlongHeight = c.gapH;
        lattice(c.height, c.width, c.reference, style);
        const auto begin = std::chrono::steady_clock::now();
        const std::vector<EmGeoTileRec> tiles = rows(0, 0, 30, 30);
        // A loose limit: it is meant to catch a walk that does not end, not to measure speed.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
        EXPECT_EQ(!tiles.empty(), c.tiles);
        // From the start tile the walk may go the capped number of steps in each direction, which
        // with the start tile itself makes 2 * cap + 1 along a side.
        const size_t side = 2 * EM_GEOPAT_MAX_TILE_STEPS + 1;
        EXPECT_LE(tiles.size(), side * side);
    }
}

// The fill through the producer's own calls.  The driver keeps no segments
// (the emulator replays the pattern's segment in each tile) or keeps them
// (each tile a COPY SEGMENT with the tile's matrix and translation): the
// shapes drawn are the same.
class GeoPatternPictureTest : public GeoPatternTest, public ::testing::WithParamInterface<bool> {
protected:
    bool driverKeepsSegments() const { return GetParam(); }
    void SetUp() override {
        GeoPatternTest::SetUp();
        if (HasFatalFailure()) return;
        // Has to come after the base SetUp, which sets this word to 0 for the tests without a
        // parameter.
        e_->support->word[CGI_SUP_SEGMENTS] = driverKeepsSegments() ? kAll : 0;
    }
    std::vector<Pts> shapesDrawn() const {
        const auto elements = elementsSinceMark();
        // Both readers return finished points in the order the driver got them, so the tests need
        // not know which way was used: polylines already transformed by the emulator, or copies
        // whose matrix is applied here.
        return driverKeepsSegments() ? copiedShapes(elements) : linesInClip(elements);
    }
};

TEST_P(GeoPatternPictureTest, EachTileGetsTheShapeOnItsOwnPlace) {
    definePattern();
    fillWith(kPattern);
    polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}});
    const std::vector<Pts> shapes = shapesDrawn();
    const Vec origins[9] = {{10, 10}, {20, 10}, {10, 20}, {20, 20}, {10, 0}, {20, 0}, {0, 10}, {0, 0}, {0, 20}};
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    ASSERT_EQ(shapes.size(), 9u);
    for (size_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        // For k = 0, the tile at (10, 10), the expected points are (10, 10), (20, 10) and (20,
        // 15).
        EXPECT_TRUE(twem_test::samePoints(shapeOnTile(kTenByTen, origins[k], identity), shapes[k]));
    }
    EXPECT_EQ(takeProducerError(), 0);
    EXPECT_EQ(e_->attributes.fill.entries[0].interiorStyle, EMUL_INTERIOR_GEOMETRIC_PATTERN)
        << "the record keeps its style";
}

TEST_P(GeoPatternPictureTest, UnderATurnAndAScaleTheTilesLieWhereTheTransformPutsThem) {
    definePattern();
    fillWith(kPattern);
    // 2 x a turn by 30 degrees, then a shift.
    const double c = 2 * std::cos(M_PI / 6), s = 2 * std::sin(M_PI / 6);
    const double t[6] = {c, -s, 7, s, c, -3};
    // t is stored by rows with the shift at the end of each, while model() takes the four matrix
    // values first, so t[2] and t[5] go last.
    model(t[0], t[1], t[3], t[4], t[2], t[5]);
    // Corners off the lattice, so that no tile only touches the box.
    polygon({{1, 2}, {29, 2}, {29, 27}, {1, 27}});
    const std::vector<Pts> shapes = shapesDrawn();

    // Ground truth: the model lattice's tiles through the transform, those
    // over the bounding box of the transformed rectangle.
    const Pt corners[4] = {{1, 2}, {29, 2}, {29, 27}, {1, 27}};
    // Tiles are chosen against the upright box around the turned rectangle, so some lie wholly
    // outside the rectangle itself and are still expected. The infinities make the first corner
    // set all four bounds.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Pt &p : corners) {
        const double x = t[0] * p.x + t[1] * p.y + t[2], y = t[3] * p.x + t[4] * p.y + t[5];
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // The origin goes to the shift (7, -3), the width (10, 0) to about (17.32, 10) and the height
    // (0, 10) to (-10, 17.32). The vectors take only the matrix, not the shift.
    const Lattice turned{{t[2], t[5]}, {t[0] * 10, t[3] * 10}, {t[1] * 10, t[4] * 10},
                         {t[0] * 10, t[3] * 10}, {t[1] * 10, t[4] * 10}};
    std::map<Key, Pts> expected;
    for (int i = -20; i <= 20; ++i)
        for (int j = -20; j <= 20; ++j) {
            const Vec o = turned.at(i, j);
            // The choice is made on the transformed tile, but the shape is built on the
            // untransformed one and sent through t, so both ways of computing the place have to
            // agree.
            if (overlaps(turned, o, x0, y0, x1, y1)) expected[keyOf(o.x, o.y)] = shapeOnTile(kTenByTen, {10.0 * i, 10.0 * j}, t);
        }
    ASSERT_EQ(shapes.size(), expected.size());
    std::set<Key> seen;
    for (const Pts &shape : shapes) {
        // The shape begins at (0, 0) of the pattern rectangle, so its first point is the tile's
        // origin and can serve as the key. Only the set of tiles is checked here, not their order.
        const Key at = keyOf(shape[0].x, shape[0].y);
        // Asked before expected[at] is read, because that operator would insert an empty shape for
        // an unknown key.
        ASSERT_TRUE(expected.count(at) == 1) << "a shape at (" << shape[0].x << ", " << shape[0].y << ")";
        EXPECT_TRUE(seen.insert(at).second);
        EXPECT_TRUE(twem_test::samePoints(expected[at], shape));
    }
}

TEST_P(GeoPatternPictureTest, MirroredTilesShowTheShapeMirroredAboutTheirCentre) {
    struct Case {
        const char *name;
        uint16_t kind;
        double angle;
        // The shape's point p on a flipped tile with centre m: m + F (p' - m),
        // p' the point unflipped.
        double f[4];
    };
    // For kind 4 the matrix is the mirror about a line at angle -a: {cos 2a, -sin 2a, -sin 2a,
    // -cos 2a}. At a = pi / 2 that is {-1, 0, 0, 1}, the same as kind 2; at a = pi / 4 it is {0,
    // -1, -1, 0}.
    const Case cases[] = {
        {"kind 1: in y", 1, 0, {1, 0, 0, -1}},
        {"kind 2: in x", 2, 0, {-1, 0, 0, 1}},
        {"kind 3: both", 3, 0, {-1, 0, 0, -1}},
        {"kind 4 at a quarter turn: about the line at minus the angle", 4, M_PI / 2, {-1, 0, 0, 1}},
        {"kind 4 at an eighth turn", 4, M_PI / 4, {0, -1, -1, 0}},
        {"another kind mirrors nothing", 9, 0, {1, 0, 0, 1}},
    };
    definePattern();
    fillWith(kPattern);
    const double identity[6] = {1, 0, 0, 0, 1, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmGeoPatDrawStyle style{};
        style.flipOnWidthSteps = 1;
        style.flipKind = c.kind;
        style.angle = c.angle;
        // Replaces the whole style, so nothing carries over from the previous case; the pattern
        // and its size stay as defined above the loop.
        e_->geoPatterns.style = style;
        // Without moving the mark, shapesDrawn() could also pick up the tiles of the earlier
        // cases.
        markDriver();
        polygon({{0, 0}, {30, 0}, {30, 10}, {0, 10}});
        const std::vector<Pts> shapes = shapesDrawn();
        ASSERT_EQ(shapes.size(), 3u);
        const double xs[3] = {10, 20, 0};  // the row's tiles in order: centre, +W, -W
        for (size_t k = 0; k < 3; ++k) {
            Pts expected = shapeOnTile(kTenByTen, {xs[k], 0}, identity);
            // The reference point is (0, 0), so x / 10 is the width step: the tile at 10 is step 1
            // and mirrored, those at 20 and 0 are not.
            if (std::lround(xs[k] / 10) % 2 != 0) {
                const double mx = xs[k] + 5, my = 5;
                for (Pt &p : expected) {
                    // The mirror works on distances from the tile's centre. On the tile at (10, 0)
                    // the centre is (15, 5); the point (20, 0) has distance (5, -5), so kind 1
                    // takes it to (20, 10) and kind 2 to (10, 0).
                    const double dx = p.x - mx, dy = p.y - my;
                    p = {mx + c.f[0] * dx + c.f[1] * dy, my + c.f[2] * dx + c.f[3] * dy};
                }
            }
            EXPECT_TRUE(twem_test::samePoints(expected, shapes[k])) << "tile " << k;
        }
    }
}

TEST_P(GeoPatternPictureTest, WithoutADefinitionNothingIsDrawnNotEvenAClip) {
    definePattern();
    fillWith(kPattern + 1);
    const auto sent = polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}});
    for (const SentElement &el : sent) {
        EXPECT_NE(el.code, 0x00D) << "no region";
        EXPECT_NE(el.code, 0x311) << "no region indicator";
        EXPECT_NE(el.code, 0x401) << "no tile";
        EXPECT_NE(el.code, 0x801) << "no copy";
    }
    // The loop above also passes when nothing was sent, and back() needs at least one element, so
    // this has to stand before it.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().code, 0x407) << "the outline alone";
}

INSTANTIATE_TEST_SUITE_P(Segments, GeoPatternPictureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "DriverKeepsSegments" : "EmulatorKeepsSegments";
                         });

TEST_F(GeoPatternTest, TheClipAroundTheTilesAndEachTilesOwnClip) {
    definePattern();
    fillWith(kPattern);
    EmGeoPatDrawStyle style{};
    // Flag value 1 asks for a clip on each tile. With flags at 0 the other tests see one region
    // for the whole polygon, however many tiles it has.
    style.flags = 1;
    e_->geoPatterns.style = style;
    polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    // The polygon's region, then one region redefined for every tile, each
    // time switched on as a clip, then the tile region off, then the
    // polygon's.
    std::vector<std::pair<int32_t, int32_t>> indicators;  // region, indicator
    std::vector<int32_t> begins;
    for (const twem_test::DriverElement &el : elementsSinceMark()) {
        int32_t a = 0, b = 0;
        if (el.code == 0x00D) {
            std::memcpy(&a, el.operands.data(), 4);
            begins.push_back(a);
        } else if (el.code == 0x311) {
            std::memcpy(&a, el.operands.data(), 4);
            std::memcpy(&b, el.operands.data() + 4, 4);
            indicators.emplace_back(a, b);
        }
    }
    ASSERT_EQ(begins.size(), 3u) << "the polygon and its two tiles";
    const int32_t polygonRegion = begins[0], tileRegion = begins[1];
    EXPECT_NE(polygonRegion, tileRegion);
    // The second tile redefines the same region index, so the number of regions does not grow with
    // the number of tiles.
    EXPECT_EQ(begins[2], tileRegion);
    // The tile region is switched on twice but off only once, after the last tile; the polygon's
    // clip encloses it all.
    const std::vector<std::pair<int32_t, int32_t>> expected{
        {polygonRegion, EM_REGION_CLIP}, {tileRegion, EM_REGION_CLIP}, {tileRegion, EM_REGION_CLIP},
        {tileRegion, EM_REGION_OFF},     {polygonRegion, EM_REGION_OFF}};
    EXPECT_EQ(indicators, expected);
    // One polyline for each tile. The tile region's indicators in between do not cut the span,
    // since linesInClip() follows the polygon's region alone.
    EXPECT_EQ(linesInClip(elementsSinceMark()).size(), 2u);
}

TEST_F(GeoPatternTest, DegeneratePatternsKeepTheClipAndDrawNoTile) {
    struct Case {
        const char *name;
        Vec height, width;
        int32_t rect[4];
    };
    const Case cases[] = {
        {"a zero-size pattern size", {0, 0}, {10, 0}, {0, 0, 4, 4}},
        {"a pattern rectangle without width", {0, 10}, {10, 0}, {2, 0, 2, 4}},
        {"a pattern rectangle without height", {0, 10}, {10, 0}, {0, 3, 4, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        definePattern(kPattern, c.height, c.width);
        // Defines the same index again, replacing the sound rectangle from definePattern(). A
        // rectangle from x = 2 to x = 2 has width 0, and no scale stretches that to a tile 10
        // wide.
        CSetGeoPatDef(h_, twem_test::slots16({kPattern}).data(), twem_test::slots16({kSegment}).data(),
                      twem_test::vdc16({c.rect[0], c.rect[1], c.rect[2], c.rect[3]}).data());
        fillWith(kPattern);
        const auto sent = polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}});
        const std::vector<int32_t> codes = twem_test::codesOf(sent);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x00D), 1) << "the polygon's region";
        // The clip is balanced even though no tile is drawn between its two indicators.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x311), 2) << "on and off";
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x401), 0) << "no tile";
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(GeoPatternTest, APatternWhoseSegmentFillsWithItselfIsNotEnteredAgain) {
    // The segment draws a polygon filled with the same pattern.
    lattice({0, 10}, {10, 0});
    int32_t id = kSegment;
    const auto corners = twem_test::intPointSlots({{0, 0}, {4, 4}});
    CBeginSeg(h_, &id, corners.data(), "");
    // Set while the segment is open, so the choice of pattern is replayed with the segment. It
    // names the pattern before its definition, which can only follow once the segment exists.
    CSetFillIntStyle(h_, EMUL_INTERIOR_GEOMETRIC_PATTERN);
    CSetFillPatInd(h_, twem_test::slots16({kPattern}).data());
    const auto square = twem_test::producerSlots({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, false);
    CPolygon(h_, 4, square.data());
    CEndSeg(h_);
    e_->state = EMUL_STATE_PICTURE_BODY;
    CSetGeoPatDef(h_, twem_test::slots16({kPattern}).data(), twem_test::slots16({kSegment}).data(),
                  twem_test::vdc16({0, 0, 4, 4}).data());
    fillWith(kPattern);
    const auto sent = polygon({{0, 0}, {30, 0}, {30, 30}, {0, 30}});
    const std::vector<int32_t> codes = twem_test::codesOf(sent);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x00D), 1) << "one clip: the inner fills are not entered";
    // Twelve polygons in all. Each of the nine tiles replays the inner polygon, but its fill finds
    // the pattern already being drawn and adds only the outline.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x407), 1 + 1 + 9 + 1)
        << "the clip, the background, the tiles' outlines, the outline";
    // The depth has to be back at 0 once the outermost fill is done; what is left raised would
    // carry over into the next fill.
    EXPECT_EQ(e_->geoPatterns.depth, 0u);
}

// Pattern 3's segment fills a square with pattern 4, whose segment draws a
// line; at one unit a tile over a 300 x 300 polygon the nesting would
// replay millions of tiles.  A fill and the fills nested in it draw no
// more than EM_GEOPAT_MAX_TILES tiles together.
TEST_F(GeoPatternTest, NestedPatternsShareOneFillsTileBudget) {
    lattice({0, 1}, {1, 0});
    const auto corners = twem_test::intPointSlots({{0, 0}, {4, 4}});
    int32_t outer = kSegment, inner = kSegment + 1;
    CBeginSeg(h_, &outer, corners.data(), "");
    // Called inside the open segment, so that replaying the outer segment selects pattern 4 before
    // it draws its square.
    fillWith(kPattern + 1);
    const auto square = twem_test::producerSlots({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, false);
    CPolygon(h_, 4, square.data());
    CEndSeg(h_);
    CBeginSeg(h_, &inner, corners.data(), "");
    const auto line = twem_test::producerSlots({{0, 0}, {4, 4}}, false);
    CLine(h_, 2, line.data());
    CEndSeg(h_);
    e_->state = EMUL_STATE_PICTURE_BODY;
    // Pattern 3 gets segment 7 and pattern 4 gets segment 8.
    for (const int32_t k : {0, 1}) {
        CSetGeoPatDef(h_, twem_test::slots16({kPattern + k}).data(), twem_test::slots16({kSegment + k}).data(),
                      twem_test::vdc16({0, 0, 4, 4}).data());
    }
    // The calls recorded in the outer segment chose pattern 4, so pattern 3 is selected afresh for
    // the fill under test.
    fillWith(kPattern);
    const auto begin = std::chrono::steady_clock::now();
    const auto sent = polygon({{0, 0}, {300, 0}, {300, 300}, {0, 300}});
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
    const std::vector<int32_t> codes = twem_test::codesOf(sent);
    // Only the inner segment holds a line, and one line comes with each replay of it, so this
    // counts inner tiles. The outer tiles bring polygons and are not in the number.
    const auto lines = std::count(codes.begin(), codes.end(), 0x401);
    // The outer pattern alone has 300 x 300 = 90,000 places, so this also shows that the outer
    // level does not use up the budget before the inner one draws.
    EXPECT_GT(lines, 0) << "the inner pattern's tiles are drawn";
    EXPECT_LE(static_cast<uint32_t>(lines), EM_GEOPAT_MAX_TILES);
    EXPECT_EQ(e_->geoPatterns.depth, 0u);
}

// A pattern whose segment holds a polyline of 32,000 points, in tiles of
// 10 x 10 over a 300 x 300 polygon: the fill replays no more than
// EM_GEOPAT_MAX_REPLAY_BYTES of the segment's records, whole tiles only.
TEST_F(GeoPatternTest, AFillReplaysNoMoreThanItsBoundOfSegmentBytes) {
    lattice({0, 10}, {10, 0});
    const auto corners = twem_test::intPointSlots({{0, 0}, {10, 10}});
    int32_t segment = kSegment;
    CBeginSeg(h_, &segment, corners.data(), "");
    twem_test::Pts zigzag;
    // The points are (0, 0), (1, 10), (2, 0) and so on, with x starting over after 9, so they stay
    // inside the pattern rectangle of 10 x 10.
    for (int i = 0; i < 32000; ++i) zigzag.push_back({double(i % 10), double(i % 2) * 10});
    const auto line = twem_test::producerSlots(zigzag, false);
    // The count goes through a 16-bit signed integer, whose largest value is 32,767; a longer line
    // would not fit in one call.
    CLine(h_, static_cast<int16_t>(zigzag.size()), line.data());
    CEndSeg(h_);
    e_->state = EMUL_STATE_PICTURE_BODY;
    CSetGeoPatDef(h_, twem_test::slots16({kPattern}).data(), twem_test::slots16({kSegment}).data(),
                  twem_test::vdc16({0, 0, 10, 10}).data());
    fillWith(kPattern);
    const uint32_t bytes = emulStoredSegmentBytes(e_, kSegment);
    // Two doubles a point make at least 512,000 bytes. The check shows that the points really are
    // in the stored segment, and it keeps the division below from dividing by zero.
    ASSERT_GT(bytes, 32000u * 16);
    const auto sent = polygon({{0, 0}, {300, 0}, {300, 300}, {0, 300}});
    const std::vector<int32_t> codes = twem_test::codesOf(sent);
    // Integer division gives whole tiles, with the remainder of the bound left unused. The
    // equality can hold only while the quotient is no more than the 900 tiles of 10 x 10 that
    // cover the polygon.
    EXPECT_EQ(static_cast<uint32_t>(std::count(codes.begin(), codes.end(), 0x401)), EM_GEOPAT_MAX_REPLAY_BYTES / bytes);
    EXPECT_EQ(e_->geoPatterns.depth, 0u);
}

TEST_F(GeoPatternTest, EveryAllocationFailureGivesError300AndLeaksNothing) {
    lattice({0, 10}, {10, 0});
    definePattern();
    fillWith(kPattern);
    const auto outline = twem_test::producerSlots({{0, 0}, {30, 0}, {30, 30}, {0, 30}}, false);
    // The loop ends only because each ems_pri() call takes the region it was given off the list,
    // so that the next peek finds another one or null.
    const auto dropRegions = [&] {
        // The clip regions the fill made stay recorded; dropped so that each
        // run starts from the same blocks.
        while (const auto *region = static_cast<const EmProtRegionRec *>(qorListPeekTopData(&e_->protectionRegions)))
            ems_pri(region->index, EM_REGION_CLIP);
    };
    // Once before, so that the emulator's reusable blocks have grown.
    CPolygon(h_, 4, outline.data());
    dropRegions();
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        run.arm();
        CPolygon(h_, 4, outline.data());
        // Disarmed before the error is fetched, so that only allocations made by CPolygon() itself
        // can be the ones that fail.
        run.disarm();
        const int16_t error = takeProducerError();
        // When the run asks for an allocation beyond the last one the call makes, the failure is
        // not reached and the fill has to succeed without an error.
        if (run.reached()) EXPECT_EQ(error, CGI_ERR_NO_MEMORY) << "allocation " << run.n();
        else EXPECT_EQ(error, 0);
        // Has to hold after a failed fill as well, as the next run uses the same emulator state.
        EXPECT_EQ(e_->geoPatterns.depth, 0u);
        dropRegions();
    }, {true});
}

// The two attribute handlers.
TEST_F(GeoPatternTest, PatternSizeIsKeptAsReceivedAndForwarded) {
    model(2, 0, 0, 2, 5, 5);  // not applied to the stored vectors
    // Two points of 24 bytes: x, y, a 16-bit 1, two zero bytes and a 32-bit zero, 48 bytes
    // together. The height vector comes first.
    const Bytes rec = twem_test::record(0x521, 48).f64(1.5).f64(10).u16(1).u8(0).u8(0).u32(0).f64(-8).f64(0.25).u16(
        1).u8(0).u8(0).u32(0);
    run(rec);
    const EmFillAttrRec &fill = e_->attributes.fill;
    // Under the matrix set above, the vector (1.5, 10) would have become (3, 20); the stored
    // values and the forwarded ones both stay as sent.
    EXPECT_EQ(fill.patternSize[0].x, 1.5);
    EXPECT_EQ(fill.patternSize[0].y, 10.0);
    EXPECT_EQ(fill.patternSize[1].x, -8.0);
    EXPECT_EQ(fill.patternSize[1].y, 0.25);
    Bytes expected = twem_test::sent(0x521, 48);
    twem_test::sentPoint(expected, 1.5, 10);
    twem_test::sentPoint(expected, -8, 0.25);
    EXPECT_TRUE(expected.matches(sentSinceRun()));
}

TEST_F(GeoPatternTest, TheDrawStyleIsKeptWhileTheEmulatorDrawsPatternsAndForwardedOtherwise) {
    // The operands add up to 48 bytes: 24 up to the angle, then the angle and the two gaps as
    // doubles. The zeros after the stagger mode and after the flip kind are filler between fields.
    const Bytes rec = twem_test::record(0x534, 48)
                          .i32(1).u16(2).u16(0).i32(-500).u16(1).u16(0).u16(4).u16(0).u32(0)
                          .f64(0.5).f64(2.5).f64(-1);
    run(rec);
    EXPECT_TRUE(sentSinceRun().empty()) << "kept, not forwarded";
    const EmGeoPatDrawStyle &kept = e_->geoPatterns.style;
    EXPECT_EQ(kept.flags, 1);
    EXPECT_EQ(kept.staggerMode, 2);
    EXPECT_EQ(kept.stagger, -500);
    EXPECT_EQ(kept.flipOnWidthSteps, 1);
    EXPECT_EQ(kept.flipOnHeightSteps, 0);
    EXPECT_EQ(kept.flipKind, 4);
    EXPECT_EQ(kept.angle, 0.5);
    EXPECT_EQ(kept.gapAlongWidth, 2.5);
    EXPECT_EQ(kept.gapAlongHeight, -1.0);

    e_->support->word[CGI_SUP_GEOMETRIC_PATTERN] = kAll;
    // Cleared so that the check below can tell the runs apart: a flags value of 1 would mean that
    // the second run had stored the style again.
    e_->geoPatterns.style = {};
    run(rec);
    EXPECT_EQ(e_->geoPatterns.style.flags, 0) << "forwarded, not kept";
    // The filler bytes, two after the stagger mode and six after the flip kind, may have any
    // value; the named fields have to arrive unchanged.
    const Bytes expected = twem_test::sent(0x534, 48)
                               .i32(1).u16(2).any(2).i32(-500).u16(1).u16(0).u16(4).any(6)
                               .f64(0.5).f64(2.5).f64(-1);
    EXPECT_TRUE(expected.matches(sentSinceRun()));
}

}  // namespace
