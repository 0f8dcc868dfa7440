// Hatch fills the emulator draws for a driver that cannot: polygons filled
// through the producer's interface with a hatch index the driver lacks.
// The lines of a line family against ground truth worked out here (angle,
// spacing, reach across the polygon), the angle folding, the unit from the
// line records, the predefined hatches in the fill colour, the CALS table
// row by row from its printed form, the tiling, its phase and its mirror,
// the extent test, and degenerate input that must end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "emulator/text_fill/emitters_internal.h"
#include "support/emulator_host.h"
#include "twem/hatching.h"

namespace {

using twem_test::Bytes;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::record;

constexpr double kQuarterTurn = 1.5705;
constexpr double kRadiansPerTenth = 0.001745;
constexpr int32_t kDefinedHatch = 40;

// A hatch line as the driver received it, with the line width and the red
// component of the line colour last sent before it.
struct DrawnLine {
    Pts points;
    double width;
    uint8_t red;
};

class HatchingTest : public twem_test::EmulatorHostTest {
protected:
    HatchingTest() {
        supportWords = [](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
            block->word[75] = twem_test::kDefaultLineTypes;
            block->word[45] = 0xFFFFFFFFu;  // protection regions: the clip of the hatch
            block->word[55] = 0;            // no user hatches
            std::memset(hatch, 0, CGI_HATCH_FLAGS);
        };
    }
    void SetUp() override {
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        setExtent(0, 0, 1000, 1000);
        e_->hatchIndexRange[0] = -37;
        e_->hatchIndexRange[1] = 6;
    }
    void setExtent(double x0, double y0, double x1, double y1) {
        e_->vdcExtent[0] = {x0, y0, 0};
        e_->vdcExtent[1] = {x1, y1, 0};
    }
    // One family of one line record {space 1, width 0}: the line one gap
    // from its sweep point.
    void defineHatch(double dx, double dy, double gap, std::vector<std::pair<int32_t, int32_t>> lines = {{1, 0}}) {
        const auto m = static_cast<int32_t>(lines.size());
        Bytes b = record(0x212, 12 + 32 + 36 * static_cast<uint32_t>(m));
        b.i32(kDefinedHatch).i32(1).f64(dx).f64(dy).f64(gap).i32(0).i32(m).i32(m);
        uint8_t red = 10;
        for (const auto &[space, width] : lines) twem_test::sentRgb(b.i32(space).i32(width).i32(1), red++, 0, 0);
        run(b);
        ASSERT_EQ(takeProducerError(), 0);
    }
    void hatchWith(int32_t index) {
        run(record(0x516, 2).i16(3));
        run(record(0x518, 4).i32(index));
    }
    // Fills the polygon and gives back the hatch lines (every polyline: the
    // clip and the background go as polygons).
    std::vector<DrawnLine> fill(const Pts &polygon) {
        const auto elements = twem_test::driverElements(driver_.writes(), (writePointList(0x407, polygon), mark_));
        std::vector<DrawnLine> lines;
        double width = -1;
        uint8_t red = 0;
        for (const auto &element : elements) {
            if (element.code == 0x503) std::memcpy(&width, element.operands.data(), 8);
            if (element.code == 0x504) red = element.operands[20];
            if (element.code != 0x401) continue;
            DrawnLine line{{}, width, red};
            for (size_t at = 0; at + 24 <= element.operands.size(); at += 24) {
                double x, y;
                std::memcpy(&x, &element.operands[at], 8);
                std::memcpy(&y, &element.operands[at + 8], 8);
                line.points.push_back({x, y});
            }
            lines.push_back(line);
        }
        return lines;
    }
};

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Where the line through p along (cx, cy) meets the convex polygon: the
// smallest and largest parameters, false when it misses.
bool chord(const Pts &polygon, Pt p, double cx, double cy, double *t0, double *t1) {
    *t0 = std::numeric_limits<double>::infinity();
    *t1 = -*t0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Pt a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double d = cross(cx, cy, ex, ey);
        if (d == 0.0) continue;
        const double t = cross(a.x - p.x, a.y - p.y, ex, ey) / d;
        const double s = cross(a.x - p.x, a.y - p.y, cx, cy) / d;
        if (s < -1e-12 || s > 1 + 1e-12) continue;
        *t0 = std::min(*t0, t);
        *t1 = std::max(*t1, t);
    }
    return *t0 < *t1;
}

double distanceToBoundary(const Pts &polygon, double x, double y) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Pt a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        best = std::min(best, std::hypot(x - a.x - t * ex, y - a.y - t * ey));
    }
    return best;
}

// The lines of one family against ground truth: every line at the folded
// angle, neighbours one gap (along the stored quarter turn) apart, the
// polygon covered, and each line crossing the whole polygon, so that the
// clip cuts it on the boundary.
void expectFamily(const std::vector<DrawnLine> &lines, const Pts &polygon, int64_t tenths, double gap, int red = 10) {
    ASSERT_FALSE(lines.empty());
    const double a = static_cast<double>(tenths) * kRadiansPerTenth;
    const double ux = std::cos(a), uy = std::sin(a);
    std::vector<double> offsets;
    for (const DrawnLine &line : lines) {
        ASSERT_EQ(line.points.size(), 2u);
        const Pt p = line.points[0], q = line.points[1];
        const double len = std::hypot(q.x - p.x, q.y - p.y);
        EXPECT_NEAR(cross(ux, uy, (q.x - p.x) / len, (q.y - p.y) / len), 0.0, 1e-12);
        if (red >= 0) {
            EXPECT_EQ(line.red, red) << "the defined hatch keeps its colour";
        }
        offsets.push_back(cross(ux, uy, p.x, p.y));
        double t0, t1;
        if (!chord(polygon, p, ux, uy, &t0, &t1)) continue;
        // The chord lies inside the drawn line; its ends are on the boundary.
        const double tq = (q.x - p.x) * ux + (q.y - p.y) * uy;
        EXPECT_LE(std::min(0.0, tq), t0 + 1e-9);
        EXPECT_GE(std::max(0.0, tq), t1 - 1e-9);
        for (const double t : {t0, t1}) EXPECT_NEAR(distanceToBoundary(polygon, p.x + t * ux, p.y + t * uy), 0.0, 1e-9);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end(), [](double x, double y) { return std::fabs(x - y) < 1e-9; }),
                  offsets.end());
    const double spacing = gap * std::sin(kQuarterTurn);
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_NEAR(offsets[i] - offsets[i - 1], spacing, 1e-9) << i;
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Pt &v : polygon) {
        low = std::min(low, cross(ux, uy, v.x, v.y));
        high = std::max(high, cross(ux, uy, v.x, v.y));
    }
    EXPECT_LE(offsets.front(), low + spacing);
    EXPECT_GE(offsets.back(), high - spacing);
}

// The angle folding, on a triangle.
TEST_F(HatchingTest, FamilyLinesAgainstGroundTruth) {
    struct Case {
        const char *name;
        double dx, dy, gap;
        int64_t tenths;  // the angle, folded into [0, 1800)
    };
    const double r190 = 190.0 * 3.141592653589793 / 180.0;
    const Case cases[] = {
        {"horizontal", 1, 0, 10, 0},
        {"vertical: the stored quarter turn", 0, 1, 7, 900},
        {"190 degrees folds to 10", std::cos(r190), std::sin(r190), 6, 100},
        {"45 degrees", 1, 1, 9, 450},
        {"atan2(3, 4)", 4, 3, 5.5, 368},
        {"135 degrees", -1, 1, 8, 1350},
        {"downward: -90 folds to 90", 0, -3, 7, 900},
    };
    const Pts triangle = {{10, 10}, {90, 20}, {40, 80}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defineHatch(c.dx, c.dy, c.gap);
        hatchWith(kDefinedHatch);
        expectFamily(fill(triangle), triangle, c.tenths, c.gap);
    }
}

// Under a modelling transform the polygon and the family go through it
// alike: the direction by the transform's linear part, the gap times its
// x scale.
TEST_F(HatchingTest, FamiliesFollowTheModellingTransform) {
    TranRecord scale{};
    scale.dim = TRAN_DIM_2D;
    scale.kind = TRAN_KIND_SCALE;
    const double m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(scale.m, m, sizeof m);
    TranStackNewNode(&e_->tranStack, &scale, 1, 0);
    defineHatch(1, 1, 5);
    hatchWith(kDefinedHatch);
    // (1, 1) becomes (2, 1): atan2(1, 2) is 265.7 tenths; the gap 10.
    expectFamily(fill({{10, 10}, {90, 20}, {40, 80}}), {{20, 10}, {180, 20}, {80, 80}}, 265, 10);
    TranStackPop(&e_->tranStack, nullptr);
}

// Under a turn or a mirror the gap keeps its length times the scale: the
// lines stay the gap apart instead of closing up by the cosine of the turn
// (none at all at a quarter turn) or taking a negative gap.
TEST_F(HatchingTest, FamiliesKeepTheirGapUnderATurnAndAMirror) {
    struct Case {
        const char *name;
        double m[4];  // the 2x2 linear part
        Pts polygon;  // {{10, 10}, {90, 20}, {40, 80}} through it
        int64_t tenths;
        double gap;
    };
    const Case cases[] = {
        {"a quarter turn and a scale of 2", {0, -2, 2, 0}, {{-20, 20}, {-40, 180}, {-160, 80}}, 1350, 10},
        {"a mirror in x", {-1, 0, 0, 1}, {{-10, 10}, {-90, 20}, {-40, 80}}, 1350, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranRecord turn{};
        turn.dim = TRAN_DIM_2D;
        turn.kind = TRAN_KIND_MATRIX;
        const double m[16] = {c.m[0], c.m[1], 0, 0, c.m[2], c.m[3], 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(turn.m, m, sizeof m);
        TranStackNewNode(&e_->tranStack, &turn, 1, 0);
        defineHatch(1, 1, 5);
        hatchWith(kDefinedHatch);
        expectFamily(fill({{10, 10}, {90, 20}, {40, 80}}), c.polygon, c.tenths, c.gap);
        TranStackPop(&e_->tranStack, nullptr);
    }
}

// In a picture with 3D content the family's direction goes through the
// modelling transforms and the active view (here a quarter turn about z),
// once each; the polygon comes already projected.
TEST_F(HatchingTest, UnderThreeDTheFamilyGoesThroughTheView) {
    auto *view = static_cast<EmView *>(qorPtrGlobalAlloc(sizeof(EmView)));
    ASSERT_NE(view, nullptr);
    const double matrix[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(view->matrix, matrix, sizeof matrix);
    view->kind = EM_VIEW_KIND_DRAWING;
    view->status = EM_VIEW_SHOWN;
    e_->views.array = view;
    e_->views.count = 1;
    e_->views.capacity = 1;
    e_->flags3D.content3D = 1;
    defineHatch(1, 0, 10);
    hatchWith(kDefinedHatch);
    struct Case {
        const char *name;
        double scale;   // a modelling scale in x and y
        int64_t tenths;
        double gap;
    };
    for (const Case &c : {Case{"the view alone", 1, 900, 10}, Case{"a scale and the view", 2, 900, 20}}) {
        SCOPED_TRACE(c.name);
        TranRecord scale{};
        scale.dim = TRAN_DIM_3D;
        scale.kind = TRAN_KIND_SCALE;
        const double m[16] = {c.scale, 0, 0, 0, 0, c.scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(scale.m, m, sizeof m);
        TranStackNewNode(&e_->tranStack, &scale, 1, 0);
        const Pts triangle = {{10, 10}, {90, 20}, {40, 80}};
        const std::vector<Vfvpoint> points = twem_test::records(triangle);
        markDriver();
        epg(3, points.data());
        TranStackPop(&e_->tranStack, nullptr);
        std::vector<DrawnLine> lines;
        for (const auto &element : twem_test::sentElements(driver_.writes(), mark_))
            if (element.code == 0x401) lines.push_back({element.points, 0, 10});
        expectFamily(lines, triangle, c.tenths, c.gap);
    }
}

// The work copy of the families cannot be had: error 300 on the producer's
// context, no line, and the stored families as they were.
TEST_F(HatchingTest, NoWorkCopyNoLines) {
    defineHatch(1, 0, 10);
    hatchWith(kDefinedHatch);
    const std::vector<Vfvpoint> triangle = twem_test::records({{10, 10}, {90, 20}, {40, 80}});
    HatchPattern *hatch = nullptr;
    for (const QorListNode *node = e_->lists.hatches.top; node != nullptr; node = node->next)
        if (static_cast<HatchPattern *>(node->data)->index == kDefinedHatch) hatch = static_cast<HatchPattern *>(node->data);
    ASSERT_NE(hatch, nullptr);
    markDriver();
    twemFailAllocation(1);
    DrawHatchPattern(3, triangle.data(), hatch);
    EXPECT_EQ(twemFailAllocation(0), 0u) << "the copy was asked for";
    EXPECT_TRUE(sentSinceRun().empty());
    EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
    EXPECT_EQ(hatch->families[0].gap, 10.0) << "the stored family as it was";
    markDriver();
    DrawHatchPattern(3, triangle.data(), hatch);
    EXPECT_FALSE(sentSinceRun().empty());
}

// The whole road from the producer's interface: the hatch defined, chosen
// and a polygon filled with it by the producer's calls (16-bit integer VDC).
TEST_F(HatchingTest, ThroughTheProducersInterface) {
    CgiHatchStyleRecord line{};
    line.spaceUnits.i16 = 1;
    line.widthUnits.i16 = 0;
    line.lineType.i16 = 1;
    line.colour = twem_test::indexedColour(7);
    CSetHatchStyleDef(h_, twem_test::slots16({kDefinedHatch}).data(), twem_test::slots16({1}).data(),
                      twem_test::vdc16({3, 4}).data(), twem_test::vdc16({6}).data(), twem_test::slots16({0}).data(),
                      twem_test::slots16({1}).data(), twem_test::slots16({1}).data(), &line);
    CSetFillIntStyle(h_, 3);
    CSetFillHatchInd(h_, twem_test::slots16({kDefinedHatch}).data());
    ASSERT_EQ(takeProducerError(), 0);
    const Pts triangle = {{10, 10}, {90, 20}, {40, 80}};
    // (3, 4): atan2(4, 3) is 531.4 tenths.
    expectFamily(fill(triangle), triangle, 531, 6, -1);
}

// Line records {space 1, width 1} and {space 2, width 0} with gap 8: a unit
// of 2, the first line 2 wide one unit from the sweep point, the second 4
// further along the perpendicular; records adding up to no unit draw every
// line at the sweep point, 0 wide.
TEST_F(HatchingTest, LineRecordsShareTheGapInUnits) {
    const double q = std::sin(kQuarterTurn);
    defineHatch(1, 0, 8, {{1, 1}, {2, 0}});
    hatchWith(kDefinedHatch);
    std::vector<DrawnLine> lines = fill({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NEAR(lines[0].points[0].y, 2 * q, 1e-12);
    EXPECT_EQ(lines[0].width, 2.0);
    EXPECT_EQ(lines[0].red, 10);
    EXPECT_NEAR(lines[1].points[0].y, 6 * q, 1e-12);
    EXPECT_EQ(lines[1].width, 0.0);
    EXPECT_EQ(lines[1].red, 11);
    EXPECT_NEAR(lines[2].points[0].y, 10 * q, 1e-12) << "the next period, a gap on";

    defineHatch(1, 0, 8, {{0, 0}, {0, 0}});
    lines = fill({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].points[0].y, 0.0);
    EXPECT_EQ(lines[1].points[0].y, 0.0);
    EXPECT_EQ(lines[0].width, 0.0);
}

// A predefined hatch draws in the current fill colour, whatever colour its
// records held.
TEST_F(HatchingTest, PredefinedHatchesDrawInTheFillColour) {
    InitPreDefinedHatches();
    hatchWith(1);
    for (const uint8_t red : {200, 90}) {
        SCOPED_TRACE(static_cast<int>(red));
        Bytes colour = record(0x517, 24);
        run(twem_test::sentRgb(colour, red, 0, 0));
        const std::vector<DrawnLine> lines = fill({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        ASSERT_FALSE(lines.empty());
        for (const DrawnLine &line : lines) EXPECT_EQ(line.red, red);
    }
}

// The CALS table as printed: kind, shift divisor, tile size, strokes.
struct CalsCase {
    int32_t index;
    bool disjoint;
    int divisor;
    double width, height;
    const char *strokes;  // "x,y x,y ... /" per stroke
};
const CalsCase kCalsTable[] = {
    {-17, true, 1, 80, 80, "0,40 20,60 0,0 20,20 40,40 60,60 40,0 60,20 /"},
    {-18, true, 2, 70, 50,
     "2,23 8,32 12,38 16,44 10,0 30,50 12,10 52,10 20,20 38,20 35,30 60,30 28,40 42,40 50,0 70,50 62,3 68,15 40,50 "
     "70,50 /"},
    {-19, true, 1, 120, 120, "0,40 80,120 0,20 100,120 0,0 120,120 20,0 120,100 80,0 120,40 100,0 120,20 0,100 20,120 /"},
    {-20, false, 2, 60, 43,
     "1,3 2,2 3,3 2,3 1,3 / 5,16 6,15 7,16 6,16 5,16 / 10,40 11,39 12,40 11,40 10,40 / 20,25 21,24 22,25 21,25 20,25 / "
     "25,7 26,6 27,7 26,7 25,7 / 30,40 31,39 32,40 31,40 30,40 / 35,2 36,1 37,2 36,2 35,2 / 44,18 45,17 46,18 45,18 "
     "44,18 / 55,35 56,34 57,35 56,35 55,35 /"},
    {-27, false, 3, 120, 80,
     "80,56 75,70 82,74 95,60 80,56 / 0,40 40,80 / 0,0 80,80 / 40,0 120,80 / 80,0 120,40 / 10,45 10,34 25,25 35,52 "
     "10,45 /"},
    {-28, false, 1, 40, 40, "0,0 40,40 / 0,0 0,10 20,10 20,30 40,30 40,40 /"},
    {-29, true, 1, 80, 80, "0,20 60,80 0,0 20,20 40,40 60,60 20,0 80,60 0,60 20,80 60,0 80,20 /"},
    {-30, true, 2, 140, 110,
     "0,110 140,110 0,100 140,100 0,80 140,80 0,60 140,60 0,40 70,40 90,40 140,40 0,20 40,20 50,20 100,20 110,20 "
     "140,20 /"},
    {-31, false, 2, 100, 100,
     "49,100 51,98 75,95 90,80 100,49 100,51 95,30 85,20 75,10 49,0 47,1 30,5 10,20 0,49 0,51 5,70 10,85 30,95 49,100 "
     "/ 49,80 51,78 55,75 75,70 80,49 80,51 75,30 60,23 49,20 48,21 42,22 30,30 20,49 20,51 25,70 49,80 / 49,65 51,62 "
     "60,60 65,49 65,51 62,40 49,35 46,37 38,40 35,49 35,51 40,60 49,65 / 49,50 50,51 51,50 50,49 49,50 /"},
    {-32, false, 1, 250, 60,
     "0,0 20,20 80,25 100,30 80,35 20,50 10,55 0,60 / 40,0 50,10 130,30 150,30 130,35 100,45 90,50 50,55 40,60 / 100,0 "
     "105,10 200,30 210,35 200,40 110,50 105,55 100,60 / 180,0 190,10 200,15 250,25 / 250,40 180,55 175,60 / 0,25 "
     "30,30 0,40 /"},
    {-33, true, 1, 80, 80, "0,40 40,80 0,0 20,20 40,40 60,60 40,0 80,40 /"},
    {-34, false, 1, 40, 40, "0,0 20,20 27,15 13,25 20,20 40,40 /"},
    {-35, true, 1, 80, 80, "0,0 80,80 0,20 60,80 60,0 80,20 /"},
    {-36, false, 2, 255, 127,
     "10,15 15,20 25,25 17,32 14,37 7,25 10,15 / 13,75 20,79 20,90 12,95 8,79 13,75 / 36,98 50,96 50,115 42,115 36,98 "
     "/ 48,43 42,50 57,54 62,40 55,37 48,43 / 38,15 57,15 55,25 38,15 / 65,65 85,68 80,90 70,87 65,65 / 80,20 90,2 "
     "100,15 100,25 95,29 80,20 / 105,85 120,88 118,98 110,103 105,85 / 138,114 155,100 160,120 138,114 / 125,50 "
     "139,55 136,40 128,32 125,50 / 135,15 145,20 164,20 160,10 145,5 135,15 / 155,78 180,80 178,65 160,63 165,70 "
     "155,78 / 178,38 175,50 195,55 190,35 178,38 / 205,15 215,10 225,15 218,20 205,15 / 235,30 250,36 248,45 232,50 "
     "235,30 / 210,60 225,58 228,80 215,75 210,60 / 195,110 215,98 215,115 195,110 / 236,92 240,78 250,105 245,100 "
     "236,92 /"},
    {-37, false, 2, 80, 40, "0,0 10,10 50,10 60,20 /"},
};

// The polylines one tile at (x, y) draws, the entries scaled by (sx, sy):
// a stroke each, or a pair each for the disjoint rows.
std::vector<Pts> tile(const CalsCase &c, double x, double y, double sx, double sy) {
    std::vector<Pts> out;
    std::istringstream in(c.strokes);
    std::string word;
    Pts stroke;
    auto flush = [&] {
        if (!c.disjoint) {
            out.push_back(stroke);
        } else {
            for (size_t i = 0; i + 1 < stroke.size(); i += 2) out.push_back({stroke[i], stroke[i + 1]});
        }
        stroke.clear();
    };
    while (in >> word) {
        if (word == "/") {
            flush();
            continue;
        }
        const size_t comma = word.find(',');
        stroke.push_back({x + std::stod(word.substr(0, comma)) * sx, y + std::stod(word.substr(comma + 1)) * sy});
    }
    return out;
}

::testing::AssertionResult sameLines(const std::vector<Pts> &expected, const std::vector<DrawnLine> &drawn, size_t from) {
    if (drawn.size() < from + expected.size())
        return ::testing::AssertionFailure() << drawn.size() << " lines drawn, " << from + expected.size() << " wanted";
    for (size_t i = 0; i < expected.size(); ++i) {
        const Pts &got = drawn[from + i].points;
        if (got.size() != expected[i].size()) return ::testing::AssertionFailure() << "line " << from + i << ": points";
        for (size_t k = 0; k < got.size(); ++k) {
            if (std::fabs(got[k].x - expected[i][k].x) > 1e-9 || std::fabs(got[k].y - expected[i][k].y) > 1e-9)
                return ::testing::AssertionFailure() << "line " << from + i << " point " << k << ": (" << got[k].x << ", "
                                                     << got[k].y << ") for (" << expected[i][k].x << ", "
                                                     << expected[i][k].y << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Each row of the table over a unit square with a unit of 1 (VDC extent
// 0..2000): four tiles, the first at the corner as printed, the next a tile
// width on, the two of the odd row a tile up and shifted left by the width
// over the divisor.
TEST_F(HatchingTest, CalsTableRowByRow) {
    setExtent(0, 0, 2000, 2000);
    for (const CalsCase &c : kCalsTable) {
        SCOPED_TRACE(c.index);
        hatchWith(c.index);
        const std::vector<DrawnLine> lines = fill({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        const size_t per = tile(c, 0, 0, 1, 1).size();
        ASSERT_EQ(lines.size(), 4 * per);
        const double shift = -c.width / c.divisor;
        EXPECT_TRUE(sameLines(tile(c, 0, 0, 1, 1), lines, 0));
        EXPECT_TRUE(sameLines(tile(c, c.width, 0, 1, 1), lines, per));
        EXPECT_TRUE(sameLines(tile(c, shift, c.height, 1, 1), lines, 2 * per));
        EXPECT_TRUE(sameLines(tile(c, c.width + shift, c.height, 1, 1), lines, 3 * per));
    }
}

// Style -28 over a square of side 100 on VDC 0..1000: a unit of 0.5, tiles
// of 20 x 20 in six rows of six from the corner, odd rows a whole tile left.
TEST_F(HatchingTest, Cals28TilesASquare) {
    hatchWith(-28);
    const CalsCase &c = kCalsTable[5];
    ASSERT_EQ(c.index, -28);
    const std::vector<DrawnLine> lines = fill({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    ASSERT_EQ(lines.size(), 36u * 2);
    size_t at = 0;
    for (int r = 0; r < 6; ++r) {
        for (int k = 0; k < 6; ++k, at += 2) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << k);
            EXPECT_TRUE(sameLines(tile(c, 20.0 * k - (r % 2 ? 20.0 : 0.0), 20.0 * r, 0.5, 0.5), lines, at));
        }
    }
}

// The tiles start a phase before the polygon's corner by the reference
// point (the truncated tile size's remainder by it); a reference that
// truncates to 0 has no phase.  An inverted VDC y axis mirrors the strokes
// while the rows still climb.
TEST_F(HatchingTest, CalsPhaseAndMirror) {
    const CalsCase &c = kCalsTable[5];
    struct Case {
        const char *name;
        double refX, refY;
        double x0, y0;  // the first tile
    };
    const Case cases[] = {
        {"reference (0, 0)", 0, 0, 0, 0},
        {"reference (7, -3): 40 mod 7 and 40 mod -3", 7, -3, -5, -1},
        {"reference below 1: no phase", 0.5, -0.75, 0, 0},
    };
    setExtent(0, 0, 2000, 2000);
    hatchWith(-28);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        run(record(0x51F, 24).point20(k.refX, k.refY));
        const std::vector<DrawnLine> lines = fill({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        EXPECT_TRUE(sameLines(tile(c, k.x0, k.y0, 1, 1), lines, 0));
    }
    run(record(0x51F, 24).point20(0, 0));
    setExtent(0, 2000, 2000, 0);
    const std::vector<DrawnLine> lines = fill({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(sameLines(tile(c, 0, 0, 1, -1), lines, 0));
    EXPECT_TRUE(sameLines(tile(c, -40, 40, 1, -1), lines, 4)) << "the odd row, a tile up";
}

// What the driver receives for a hatched polygon: the clip switched on,
// the hatch lines, the clip switched off, then the fill, edge and line
// records put back, interior style 4 and the polygon.
TEST_F(HatchingTest, AHatchedPolygonsStream) {
    defineHatch(1, 0, 10);
    hatchWith(kDefinedHatch);
    writePointList(0x407, {{0, 0}, {100, 0}, {100, 100}});
    const auto elements = twem_test::driverElements(driver_.writes(), mark_);
    std::vector<size_t> indicators, lines;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].code == 0x311) indicators.push_back(i);
        if (elements[i].code == 0x401) lines.push_back(i);
    }
    ASSERT_EQ(indicators.size(), 2u);
    ASSERT_FALSE(lines.empty());
    int32_t region = 0, on = 0, off = 0;
    std::memcpy(&region, elements[indicators[0]].operands.data(), 4);
    std::memcpy(&on, elements[indicators[0]].operands.data() + 4, 2);
    std::memcpy(&off, elements[indicators[1]].operands.data() + 4, 2);
    EXPECT_EQ(on, 2) << "a clip";
    EXPECT_EQ(off, 1);
    EXPECT_LT(indicators[0], lines.front());
    EXPECT_LT(lines.back(), indicators[1]);
    size_t fill = elements.size(), edge = elements.size();
    for (size_t i = indicators[1]; i < elements.size(); ++i) {
        if (elements[i].code == 0x518 && fill == elements.size()) fill = i;
        if (elements[i].code == 0x51E && edge == elements.size()) edge = i;
    }
    EXPECT_LT(fill, edge) << "the fill record, then the edge record";
    ASSERT_GE(elements.size(), 2u);
    EXPECT_EQ(elements.back().code, 0x407);
    const auto &style = elements[elements.size() - 2];
    ASSERT_EQ(style.code, 0x516);
    int16_t value = 0;
    std::memcpy(&value, style.operands.data(), 2);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(e_->attributes.fill.entries[0].interiorStyle, EMUL_INTERIOR_HATCH);
}

TEST_F(HatchingTest, LineInExtentMeetsWithinTheTolerance) {
    const double extent[6] = {0, 0, 0, 10, 10, 0};
    struct Case {
        const char *name;
        Pt p, q;
        int32_t meets;
    };
    const Case cases[] = {
        {"inside", {1, 1}, {2, 2}, 1},
        {"one end inside", {5, 5}, {50, 5}, 1},
        {"across", {-5, 5}, {15, 5}, 1},
        {"across a corner", {-1, 9}, {2, 12}, 1},
        {"past a corner", {-2, 9}, {1, 12.5}, 0},
        {"above", {-5, 11}, {15, 11}, 0},
        {"on the top border", {-5, 10}, {15, 10}, 1},
        {"within 1e-05 above the border", {-5, 10.000009}, {15, 10.000009}, 1},
        {"beyond 1e-05 above it", {-5, 10.00002}, {15, 10.00002}, 0},
        {"both to the left", {-3, -5}, {-1, 20}, 0},
        {"diagonal through", {-10, -10}, {20, 20}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vfvpoint> segment = twem_test::records({c.p, c.q});
        EXPECT_EQ(LineInExtent(segment.data(), extent), c.meets);
        const std::vector<Vfvpoint> reversed = twem_test::records({c.q, c.p});
        EXPECT_EQ(LineInExtent(reversed.data(), extent), c.meets) << "reversed";
    }
}

// A gap of 0 or not a number, a CALS unit of 0 or without end, draw no
// line; a gap or tile far below the polygon's size stops at the cap.  The
// clip and the background still go out.
TEST_F(HatchingTest, DegenerateInputEnds) {
    const Pts square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (const double gap : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(gap);
        defineHatch(1, 0, gap);
        hatchWith(kDefinedHatch);
        EXPECT_TRUE(fill(square).empty());
        const std::vector<int32_t> codes = twem_test::codesOf(twem_test::sentElements(driver_.writes(), mark_));
        EXPECT_NE(std::find(codes.begin(), codes.end(), 0x311), codes.end()) << "the clip still went out";
    }
    defineHatch(std::nan(""), 1, 10);
    EXPECT_TRUE(fill(square).empty()) << "a direction that is not a number";
    // A box whose diagonal overflows: no line reaches across it.
    defineHatch(1, 0, 10);
    {
        const std::vector<Vfvpoint> huge = twem_test::records({{-1e308, -1e308}, {1e308, -1e308}, {0, 1e308}});
        markDriver();
        em_hatch(3, huge.data());
        const std::vector<int32_t> codes = twem_test::codesOf(twem_test::sentElements(driver_.writes(), mark_));
        EXPECT_EQ(std::find(codes.begin(), codes.end(), 0x401), codes.end());
    }
    defineHatch(1, 0, 1e-9);
    size_t lines = fill(square).size();
    EXPECT_GT(lines, size_t{EM_HATCH_MAX_LINES});
    EXPECT_LE(lines, size_t{2 * EM_HATCH_MAX_LINES});

    hatchWith(-28);
    setExtent(0, 0, 0, 1000);
    EXPECT_TRUE(fill(square).empty()) << "a unit of 0";
    setExtent(0, 0, 1000, 1000);
    e_->deviceViewportSpecMode = 1;
    e_->metricScaleFactor = 0.0;
    EXPECT_TRUE(fill(square).empty()) << "millimetres at a scale of 0";
    e_->metricScaleFactor = 1e-310;
    EXPECT_TRUE(fill(square).empty()) << "millimetres at a scale whose tiles overflow";
    e_->deviceViewportSpecMode = 0;
    setExtent(0, 0, 20, 20);
    lines = fill({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}).size();
    EXPECT_EQ(lines, size_t{2 * EM_HATCH_MAX_CALS_TILES}) << "tiles of 0.4 over 1000";
}

}  // namespace
