// Circles, arcs and ellipses flattened into the arc point buffer and drawn
// through the routing, the circular arc through three points, and the
// elliptical arc through three points with a shape: every flattened point
// checked against the ellipse its conjugate diameters define, the counts
// the step and the driver's resolution give, the closures, and the cases
// in which the elliptical arc falls back to its three points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "emulator/curves/curves_internal.h"
#include "emulator/curves/figures_internal.h"
#include "support/curve_ground_truth.h"
#include "support/arc_drawing.h"
#include "support/point_lists.h"

namespace {

using twem_test::angleBetween;
using twem_test::conjugateRadius;
using twem_test::cross;
using twem_test::Pt;
using twem_test::Pts;
using namespace twem_test::arc_codes;

// The arc point buffer's records (36,863 bytes) less three for the closing
// points.
constexpr int32_t kCapacity = 36863 / 24 - 3;

Vfvpoint rec(const Pt &p) { return twem_test::pointRecord(p); }

// The same x and y, point by point; flags are not compared.
::testing::AssertionResult samePlaces(const Pts &expected, const Pts &actual) {
    // The flags are copied over from the expected points on a local copy, so that samePoints can
    // do the comparison without seeing a difference in them. The loop stops at the shorter list,
    // and a difference in length is passed on as it is.
    Pts unflagged = actual;
    for (size_t i = 0; i < unflagged.size() && i < expected.size(); ++i) unflagged[i].flag = expected[i].flag;
    return twem_test::samePoints(expected, unflagged);
}

class ArcTest : public twem_test::ArcDrawingTest {
protected:
    // Copies the first count records out of the emulator's work buffer, where the next flattening
    // writes again. The count must be one that the flattening returned. The largest expected here
    // is kCapacity + 3 = 1535, which is just the number of whole 24-byte records in 36,863 bytes.
    Pts arcBuffer(int32_t count) const {
        const auto *points = reinterpret_cast<const Vfvpoint *>(e_->work[EMUL_ARC_BUFFER].data);
        Pts out;
        for (int32_t i = 0; i < count; ++i) out.push_back({points[i].x, points[i].y, points[i].flag});
        return out;
    }
    // Flattens without drawing and returns the number of points left in the buffer. The diameters
    // are given from the centre and sent as end points, but the two vectors are sent as they are.
    // They travel as point records here, whereas em_eac and em_cac take four plain doubles.
    int32_t eapts(const Pt &o, const Pt &a, const Pt &b, const Pt &v1, const Pt &v2, int16_t close, double step) {
        const Vfvpoint centre = rec(o);
        const Vfvpoint cdps[2] = {rec({o.x + a.x, o.y + a.y}), rec({o.x + b.x, o.y + b.y})};
        const Vfvpoint vectors[2] = {rec(v1), rec(v2)};
        return em_eapts(&centre, cdps, vectors, close, step);
    }
};

// The order of the diameters carries the direction: the curve runs from the end of a towards the
// end of b by the shorter way, so swapping them reverses the turn and leaves the shape alone.
struct Ellipse {
    const char *name;
    Pt o, a, b;  // centre and conjugate semi-diameters
};

// Conjugate diameters of every kind: circles either way round, axes, and
// skewed pairs, among them a rotated ellipse under a non-uniform scaling.
const Ellipse kEllipses[] = {
    {"circle", {150, 200}, {100, 0}, {0, 100}},
    {"circle, clockwise", {150, 200}, {100, 0}, {0, -100}},
    {"circle on turned diameters", {-20, 35}, {60, 80}, {-80, 60}},
    {"ellipse on the axes, where the construction nearly degenerates", {0, 0}, {200, 0}, {0, 100}},
    {"ellipse across the axes, clockwise", {10, 10}, {0, 100}, {200, 0}},
    {"skewed (2, 1), (0, 1)", {150, 200}, {100, 50}, {0, 50}},
    {"skewed, clockwise", {150, 200}, {100, 50}, {30, -70}},
    {"skewed, wide apart", {-300, 40}, {120, 10}, {-90, 40}},
    {"rotated ellipse scaled twice as wide",
     {0, 0},
     {2 * 90 * std::cos(0.5), 90 * std::sin(0.5)},
     {2 * -30 * std::sin(0.5), 30 * std::cos(0.5)}},
};

// How far from 1 a flattened point's conjugate radius may be.  The stored
// constants (a full turn of 6.282 below the x axis, 1.5705 and 4.7115 on
// the axes) tilt the axes by up to 1.2e-3 rad, which moves a point off the
// ellipse by up to the tilt times (A/B - B/A) / 2: nothing for a circle.
double flatteningTolerance(const Ellipse &c) {
    const auto [A, B] = twem_test::semiAxes(c.a, c.b);
    // For axes of 200 and 100 this is 1.2e-3 * (2 - 0.5) / 2 = 9e-4. For a circle the first term
    // vanishes and 1e-14 is left for rounding. The longer axis has to be A, since the bound would
    // turn negative the other way round.
    return 1.2e-3 * (A / B - B / A) / 2 + 1e-14;
}

TEST_F(ArcTest, EveryFlattenedPointLiesOnTheConjugateDiameterEllipseAndRunsItsWay) {
    struct Arc {
        const char *name;
        Pt v1, v2;
    };
    // Equal vectors ask for the full turn. The other two pairs are directions that need not reach
    // the curve, and they sweep the short or the long way depending on the turn of the ellipse
    // they are paired with.
    const Arc arcs[] = {{"full turn", {1, 0}, {1, 0}}, {"partial arc", {1, 1}, {-1, 0.5}}, {"short arc", {0, -1}, {1, -1}}};
    for (const Ellipse &c : kEllipses) {
        for (const Arc &arc : arcs) {
            SCOPED_TRACE(std::string(c.name) + ", " + arc.name);
            const int32_t count = eapts(c.o, c.a, c.b, arc.v1, arc.v2, kOpen, 0.05);
            // This has to be fatal: the checks below read the first and last points, and the turn
            // needs at least one pair of neighbours.
            ASSERT_GE(count, 3);
            const Pts points = arcBuffer(count);
            const double turn = cross({0, 0}, c.a, c.b);
            for (size_t i = 0; i < points.size(); ++i) {
                ASSERT_NEAR(conjugateRadius(c.o, c.a, c.b, points[i]), 1.0, flatteningTolerance(c)) << "point " << i;
                EXPECT_EQ(points[i].flag, 0);
                // Each cross product must have the sign of the one for the diameters, which rules
                // out a reversed step as well as a repeated point.
                if (i > 0) { ASSERT_GT(cross(c.o, points[i - 1], points[i]) * turn, 0.0) << "point " << i; }
            }
            // It starts and ends on the vectors' rays, within the stored
            // constants.
            const auto ray = [&](const Pt &p) { return Pt{p.x - c.o.x, p.y - c.o.y}; };
            EXPECT_LT(angleBetween(ray(points.front()), arc.v1), 5e-3);
            EXPECT_LT(angleBetween(ray(points.back()), arc.v2), 5e-3);
        }
    }
}

// Diameters at right angles to each other put one point of the axes'
// construction on the centre: the axes must still come out where the
// diameters are, at every turn.
TEST_F(ArcTest, AnEllipseOnTurnedAxesLiesOnItsAxesAtEveryTurn) {
    // Whole degrees take the diameters through the four axis directions and everything between.
    // The ratio 2 makes the second diameter 100 long and the ratio 0.5 makes it 400, so the first
    // is the longer one in one pass and the shorter one in the other. The tolerance is 9e-4 for
    // both.
    for (int degrees = 0; degrees < 360; ++degrees) {
        const double t = degrees * 3.14159265358979323846 / 180.0;
        for (const double ratio : {2.0, 0.5}) {
            const Ellipse c{"turned axes", {40, -30}, {200 * std::cos(t), 200 * std::sin(t)},
                            {-200 / ratio * std::sin(t), 200 / ratio * std::cos(t)}};
            SCOPED_TRACE(testing::Message() << degrees << " degrees, ratio " << ratio);
            const int32_t count = eapts(c.o, c.a, c.b, {1, 0}, {1, 0}, kOpen, 0.05);
            ASSERT_GE(count, 3);
            const Pts points = arcBuffer(count);
            for (size_t i = 0; i < points.size(); ++i)
                ASSERT_NEAR(conjugateRadius(c.o, c.a, c.b, points[i]), 1.0, flatteningTolerance(c)) << "point " << i;
        }
    }
}

// A step above zero sets the number of steps and the resolution is then ignored; a step of 0
// leaves it to the resolution. At 0.2, 31 steps need 32 points, a chord repeats the first for 33,
// and a pie puts the centre at both ends for 34. Resolution 100 gives trunc(125.66) = 125 steps,
// while resolution 10 gives 12, under the 50 needed, and takes the capacity. At the low end the
// count is held at 2 steps, as for 6.283 / 10, a negative step or one that is not a number.
TEST_F(ArcTest, TheCountFollowsTheStepOrTheResolutionWithinTheBuffer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        // The centre affects the count when the resolution decides it. The vector (100, 0) is
        // measured as a position from the centre (150, 200), a length of hypot(50, 200) = 206.2,
        // which gives 259 steps and 260 points.
        Pt o;
        int16_t close;
        double step;
        uint32_t resolution;
        int32_t count;
    };
    // A full turn sweeps 6.283: a step of 0.2 gives roundd(31.415) steps.
    const Case cases[] = {
        {"step 0.2, open: n + 1", {0, 0}, kOpen, 0.2, 200, 32},
        {"step 0.2, chord: n + 2", {0, 0}, kChord, 0.2, 200, 33},
        {"step 0.2, pie: n + 3", {0, 0}, kPie, 0.2, 200, 34},
        {"resolution: trunc(100 / 500 * 6.283 * 100) steps", {0, 0}, kOpen, 0.0, 100, 126},
        // The vectors' length is measured from the centre's position.
        {"resolution, centre off the origin", {150, 200}, kOpen, 0.0, 100,
         static_cast<int32_t>(std::trunc(100.0 / 500 * 6.283 * std::hypot(150 - 100.0, 200.0))) + 1},
        {"a resolution giving fewer than 50 points: the buffer's capacity", {0, 0}, kOpen, 0.0, 10, kCapacity + 1},
        {"a resolution past the buffer: its capacity", {0, 0}, kPie, 0.0, 1000000, kCapacity + 3},
        {"a tiny step: the capacity, not an overflow", {0, 0}, kPie, 1e-300, 200, kCapacity + 3},
        {"a step past the sweep: 2 steps", {0, 0}, kOpen, 10.0, 200, 3},
        {"a negative step: 2 steps", {0, 0}, kOpen, -0.2, 200, 3},
        {"a step that is not a number: 2 steps", {0, 0}, kChord, nan, 200, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resolution(c.resolution);
        const int32_t count = eapts(c.o, {100, 0}, {0, 100}, {100, 0}, {100, 0}, c.close, c.step);
        EXPECT_EQ(count, c.count);
        const Pts points = arcBuffer(count);
        if (c.close == kPie) {
            EXPECT_TRUE(points.front().x == c.o.x && points.front().y == c.o.y);
            EXPECT_TRUE(points.back().x == c.o.x && points.back().y == c.o.y);
        }
        if (c.close == kChord) { EXPECT_TRUE(points.back().x == points.front().x && points.back().y == points.front().y); }
        // Both indices are inclusive and mark the arc proper. A pie has the centre at index 0 and
        // at the end, a chord has the repeated first point at the end, and an open arc has nothing
        // to leave out.
        const size_t first = c.close == kPie ? 1 : 0, last = points.size() - (c.close == kOpen ? 1 : 2);
        for (size_t i = first; i <= last; ++i) ASSERT_NEAR(std::hypot(points[i].x - c.o.x, points[i].y - c.o.y), 100, 1e-11);
        // Equal vectors sweep 6.283, just short of the full turn.
        EXPECT_NEAR(angleBetween({points[first].x - c.o.x, points[first].y - c.o.y},
                                 {points[last].x - c.o.x, points[last].y - c.o.y}),
                    2 * M_PI - 6.283, 1e-9);
        drawn();
    }
    EXPECT_TRUE(drawn().empty()) << "em_eapts draws nothing";
}

// The close value picks the element: pie and chord give a polygon, open gives a polyline, and a
// value that is none of these, 7 here, is drawn like an open arc.
TEST_F(ArcTest, WithoutTheBezierSwitchAnArcIsAPolygonWhenClosedAndAPolylineOtherwise) {
    e_->flags.arcsAsBezier = 0;
    resolution(100);
    const Vfvpoint centre = rec({0, 0});
    const double vectors[4] = {0, 1, -1, 0};
    struct Case {
        int16_t close;
        int32_t code;
    };
    for (const Case &c : {Case{kPie, kPolygon}, Case{kChord, kPolygon}, Case{kOpen, kPolyline}, Case{7, kPolyline}}) {
        SCOPED_TRACE(c.close);
        const Vfvpoint cdps[2] = {rec({100, 0}), rec({0, 50})};
        em_eac(&centre, cdps, vectors, c.close);
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, c.code);
        // A pie also holds the centre, whose conjugate radius is 0 and not 1. With the centre at
        // the origin those points can be picked out by an exact comparison with zero.
        for (const Pt &p : got[0].points)
            if (!(p.x == 0 && p.y == 0)) { EXPECT_NEAR(conjugateRadius({0, 0}, {100, 0}, {0, 50}, p), 1.0, 7e-4); }
    }
}

// The same two vectors, (1, 0) and (0, 1), bound a quarter circle for the radius 50 and the
// remaining three quarters for -50. The distance to the points is 50 in both cases, so the sign
// affects nothing but the direction.
TEST_F(ArcTest, ACircleTakesItsRadiusSignAsItsTurn) {
    e_->flags.arcsAsBezier = 0;
    const Vfvpoint centre = rec({10, 20});
    const double vectors[4] = {1, 0, 0, 1};
    for (double radius : {50.0, -50.0}) {
        SCOPED_TRACE(radius);
        em_cac(&centre, radius, vectors, kOpen);
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        const Pts &points = got[0].points;
        ASSERT_GT(points.size(), 2u);
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_NEAR(std::hypot(points[i].x - 10, points[i].y - 20), 50, 1e-11);
            EXPECT_GT(cross({10, 20}, points[i - 1], points[i]) * radius, 0.0);
        }
        // A quarter turn anticlockwise, three quarters clockwise.
        const double swept = (points.size() - 1) * std::abs(std::atan2(cross({10, 20}, points[0], points[1]),
                                                                     (points[0].x - 10) * (points[1].x - 10) +
                                                                         (points[0].y - 20) * (points[1].y - 20)));
        // The steps are equal, so the sweep is the angle of the first step times the number of
        // steps. Measuring the angle between the end points instead could not tell a quarter from
        // three quarters. The 2e-3 covers the stored constants.
        EXPECT_NEAR(swept, radius > 0 ? M_PI / 2 : 3 * M_PI / 2, 2e-3);
    }
}

// Equal vectors ask for the whole circle. With the switch on and a driver that takes poly-Beziers
// and figures, the arc is not flattened: one poly-Bezier element stands between the begin and the
// end of a figure, and the figure bit is clear again afterwards.
TEST_F(ArcTest, AFullCircleWithTheBezierSwitchIsTwoCubicSegmentsInAFigure) {
    e_->support->word[CGI_SUP_POLY_BEZIER] = kAll;
    e_->support->word[CGI_SUP_FIGURES] = kAll;
    const Vfvpoint centre = rec({0, 0});
    const double vectors[4] = {1, 0, 1, 0};
    em_cac(&centre, 40, vectors, kChord);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, kBeginFigure);
    EXPECT_EQ(got[1].code, kGdp);
    EXPECT_EQ(got[2].code, kEndFigure);
    EXPECT_EQ(e_->state & EMUL_STATE_FIGURE, 0u);
}

// The expected centre is worked out separately from the three points. For (100, 0), (0, 100),
// (-100, 0) the divisor d is 40000 and the centre comes to (0, 0) with radius 100. The divisor is
// twice the cross product of the points, so a collinear case must not be added here: it would
// divide by zero.
TEST_F(ArcTest, TheArcThroughThreePointsHasItsCentreEquidistantFromThem) {
    e_->flags.arcsAsBezier = 0;
    struct Case {
        const char *name;
        Pt p0, p1, p2;
    };
    const Case cases[] = {
        {"anticlockwise", {100, 0}, {0, 100}, {-100, 0}},
        {"clockwise", {-100, 0}, {0, 100}, {100, 0}},
        {"off centre, a short arc", {37, 12}, {52, 30}, {58, 61}},
        {"nearly a full turn", {10, 0}, {-10, 0.5}, {9.9, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The circumcentre from the perpendicular bisectors.
        const double d = 2 * (c.p0.x * (c.p1.y - c.p2.y) + c.p1.x * (c.p2.y - c.p0.y) + c.p2.x * (c.p0.y - c.p1.y));
        const auto sq = [](const Pt &p) { return p.x * p.x + p.y * p.y; };
        const Pt o{(sq(c.p0) * (c.p1.y - c.p2.y) + sq(c.p1) * (c.p2.y - c.p0.y) + sq(c.p2) * (c.p0.y - c.p1.y)) / d,
                   (sq(c.p0) * (c.p2.x - c.p1.x) + sq(c.p1) * (c.p0.x - c.p2.x) + sq(c.p2) * (c.p1.x - c.p0.x)) / d};
        const double r = std::hypot(c.p0.x - o.x, c.p0.y - o.y);
        const Vfvpoint three[3] = {rec(c.p0), rec(c.p1), rec(c.p2)};
        const int32_t count = em_ca3(three, kOpen, 0, 0.01);
        EXPECT_TRUE(drawn().empty()) << "draw 0 only fills the buffer";
        const Pts points = arcBuffer(count);
        ASSERT_GE(points.size(), 3u);
        for (const Pt &p : points) ASSERT_NEAR(std::hypot(p.x - o.x, p.y - o.y), r, 1e-9 * r);
        // From P0 to P2, within the stored constants.
        EXPECT_LT(angleBetween({points.front().x - o.x, points.front().y - o.y}, {c.p0.x - o.x, c.p0.y - o.y}), 3e-3);
        EXPECT_LT(angleBetween({points.back().x - o.x, points.back().y - o.y}, {c.p2.x - o.x, c.p2.y - o.y}), 3e-3);
        // It passes the middle point: the turn of every step is that of
        // the three points.
        const double turn = cross(c.p0, c.p1, c.p2);
        // This is what proves that the arc goes by way of the middle point. In the case of nearly
        // a full turn, P0 and P2 are only a few degrees apart, and an arc taking the short way
        // between them would pass the end point checks but turn against the three points.
        for (size_t i = 1; i < points.size(); ++i) ASSERT_GT(cross(o, points[i - 1], points[i]) * turn, 0.0);
    }
}

// Points on one line have no circle through them, so the three points stand in for the arc: the
// count is 3 and they are left in the buffer whether or not anything is drawn. With draw 1 the
// closing still chooses between a polyline and a polygon.
TEST_F(ArcTest, CollinearPointsAreTheArcThemselves) {
    e_->flags.arcsAsBezier = 0;
    const Vfvpoint three[3] = {rec({0, 0}), rec({5, 5}), rec({20, 20})};
    struct Case {
        int16_t close;
        int32_t draw;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {{kOpen, 0, {}}, {kOpen, 1, {kPolyline}}, {kChord, 1, {kPolygon}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.close * 10 + c.draw);
        EXPECT_EQ(em_ca3(three, c.close, c.draw, 0.0), 3);
        const auto got = drawn();
        ASSERT_EQ(got.size(), c.codes.size());
        if (!got.empty()) { EXPECT_TRUE(samePlaces({{0, 0}, {5, 5}, {20, 20}}, got[0].points)); }
        EXPECT_TRUE(samePlaces({{0, 0}, {5, 5}, {20, 20}}, arcBuffer(3)));
    }
}

TEST_F(ArcTest, ADrawnArcThroughThreePointsWithTheBezierSwitchIsBezierSegments) {
    e_->support->word[CGI_SUP_POLY_BEZIER] = kAll;
    const Vfvpoint three[3] = {rec({100, 0}), rec({0, 100}), rec({-100, 0})};
    // The return value counts flattened points, and an arc sent as Bezier segments has none, hence
    // 0. The buffer must not be read for this arc.
    EXPECT_EQ(em_ca3(three, kOpen, 1, 0.0), 0);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kGdp);
}

// The ELLIPTICAL ARC the driver received: centre, CD1, CD2 (24-byte
// points) and the four vector values.
struct SentArc {
    // The centre and both diameter ends are positions, but v1 and v2 are relative to the centre. A
    // test therefore subtracts the centre from cd1 and cd2 and adds it to the vectors.
    Pt centre, cd1, cd2, v1, v2;
};
// Each point takes 24 bytes with x at 0 and y at 8, and the 8 bytes after them are skipped. The
// three points fill 72 bytes, then four doubles follow without gaps, 104 bytes in all. The element
// must hold that many, since the offsets are not checked here.
SentArc sentArc(const twem_test::DriverElement &element) {
    const auto f = [&](size_t at) {
        double v;
        // The operands are plain bytes, so the value is copied out instead of being read through a
        // double pointer, which would depend on alignment and break the aliasing rules.
        std::memcpy(&v, element.operands.data() + at, 8);
        return v;
    };
    return {{f(0), f(8)}, {f(24), f(32)}, {f(48), f(56)}, {f(72), f(80)}, {f(88), f(96)}};
}

// Runs em_ea3 against a driver that takes elliptical arcs directly, so the exact centre, diameters
// and vectors can be read back from the element. Tests of the other routes switch that ability off
// or get in its way with a figure or a warp.
class EllipticalArc3PtTest : public ArcTest {
protected:
    void SetUp() override {
        ArcTest::SetUp();
        if (HasFatalFailure()) return;
        e_->support->word[CGI_SUP_ELLIPTICAL_ARC] = kAll;
        // Real coordinates are the default because an integer producer gets its centre and
        // diameters on whole numbers, which would spoil the 1e-12 checks and wipe out the case
        // whose extent is below 1.
        realVdc(true);
    }
    void realVdc(bool real) { h_->vdcType = real ? 1 : 0; }
};

// Three points and the shape of an elliptical arc through them.
struct ThreePointArc {
    const char *name;
    Pt p0, p1, p2;
    // Four values of a 2 by 2 matrix, the diagonal first: {1, 1, 0, 0} is the identity. The
    // determinant is the product of the first two less that of the last two, 2 * 1 - 0.5 * 0.25 =
    // 1.875 for the sheared shape and -0.52 for the one that mirrors.
    double shape[4];
};

// The arc is checked by its properties: all three points on the ellipse, the vectors ending on the
// first and last point, and the diameters turning as the points do. The mirroring shape has a
// negative determinant, which by itself would reverse the turn, so it shows that the direction
// follows the points.
TEST_F(EllipticalArc3PtTest, TheArcPassesThroughItsThreePointsInTheirTurn) {
    const ThreePointArc cases[] = {
        {"a circle of the identity shape", {110, 20}, {10, 120}, {-90, 20}, {1, 1, 0, 0}},
        {"clockwise about the centre", {-90, 20}, {10, 120}, {110, 20}, {1, 1, 0, 0}},
        {"a sheared shape", {100, 0}, {30, 60}, {-80, 10}, {2, 1, 0.5, 0.25}},
        {"a sheared shape, clockwise", {-80, 10}, {30, 60}, {100, 0}, {2, 1, 0.5, 0.25}},
        {"a shape that mirrors", {40, 0}, {0, 25}, {-40, 5}, {1, -0.5, 0.2, 0.1}},
        {"a small real extent", {0.5, 0.1}, {0.25, 0.35}, {0.05, 0.2}, {1, 0.5, 0.1, 0}},
    };
    for (const ThreePointArc &c : cases) {
        SCOPED_TRACE(c.name);
        const Vfvpoint three[3] = {rec(c.p0), rec(c.p1), rec(c.p2)};
        em_ea3(three, c.shape);
        const auto got = received();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].code, kEllipticalArc);
        ASSERT_EQ(got[0].operands.size(), 104u);
        const SentArc arc = sentArc(got[0]);
        const Pt a{arc.cd1.x - arc.centre.x, arc.cd1.y - arc.centre.y};
        const Pt b{arc.cd2.x - arc.centre.x, arc.cd2.y - arc.centre.y};
        for (const Pt &p : {c.p0, c.p1, c.p2}) EXPECT_NEAR(conjugateRadius(arc.centre, a, b, p), 1.0, 1e-12);
        // The vectors reach the start and end points.
        EXPECT_NEAR(arc.centre.x + arc.v1.x, c.p0.x, 1e-12);
        EXPECT_NEAR(arc.centre.y + arc.v1.y, c.p0.y, 1e-12);
        EXPECT_NEAR(arc.centre.x + arc.v2.x, c.p2.x, 1e-12);
        EXPECT_NEAR(arc.centre.y + arc.v2.y, c.p2.y, 1e-12);
        // From CD1 to CD2 the ellipse turns as the points do.
        EXPECT_GT(cross({0, 0}, a, b) * cross(c.p0, c.p1, c.p2), 0.0);
    }
}

// The comparisons are exact on purpose. The circle through these points has the centre (10, 20)
// and the radius 100, so CD1 is (110, 20) and CD2 is (10, 120), with no rounding left over.
TEST_F(EllipticalArc3PtTest, TheIdentityShapeGivesTheExactCentreAndTheRadius) {
    const Vfvpoint three[3] = {rec({110, 20}), rec({10, 120}), rec({-90, 20})};
    const double identity[4] = {1, 1, 0, 0};
    em_ea3(three, identity);
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    const SentArc arc = sentArc(got[0]);
    EXPECT_EQ(arc.centre.x, 10);
    EXPECT_EQ(arc.centre.y, 20);
    EXPECT_EQ(arc.cd1.x, 110);
    EXPECT_EQ(arc.cd1.y, 20);
    EXPECT_EQ(arc.cd2.x, 10);
    EXPECT_EQ(arc.cd2.y, 120);
}

TEST_F(EllipticalArc3PtTest, AnIntegerProducerKeepsTheCentreAndDiametersOnWholeNumbers) {
    const Vfvpoint three[3] = {rec({100, 0}), rec({30, 60}), rec({-80, 10})};
    const double shape[4] = {2, 1, 0.5, 0.25};
    // The real pass is the control: the same points give values that are not all whole, so whole
    // numbers in the integer pass are the work of the rounding and not of the input.
    for (bool real : {false, true}) {
        SCOPED_TRACE(real);
        realVdc(real);
        em_ea3(three, shape);
        const auto got = received();
        ASSERT_EQ(got.size(), 1u);
        const SentArc arc = sentArc(got[0]);
        bool whole = true;
        for (double v : {arc.centre.x, arc.centre.y, arc.cd1.x, arc.cd1.y, arc.cd2.x, arc.cd2.y})
            whole = whole && v == std::trunc(v);
        EXPECT_EQ(whole, !real);
        // The centre has moved to a whole number in the integer pass, yet centre plus vector still
        // hits the start exactly. That requires the vector to be taken from the rounded centre;
        // one taken from the unrounded centre would shift the start by the rounding.
        EXPECT_EQ(arc.centre.x + arc.v1.x, 100);
        EXPECT_EQ(arc.centre.y + arc.v1.y, 0);
    }
}

// Each case breaks one condition. The determinants are 0 and 1e-6 for the two shapes, the start
// and end at (100, 0) and (99.99, 1) lie 0.57 degrees apart, and the far centres are at (50000, 0)
// and (0, -50000), so the distance counts on the negative side too. What arrives is an open
// polyline of the three points as given.
TEST_F(EllipticalArc3PtTest, DegenerateArcsFallBackToTheirThreePoints) {
    const ThreePointArc cases[] = {
        {"a singular shape", {100, 0}, {0, 100}, {-100, 0}, {1, 1, 1, 1}},
        {"a nearly singular shape", {100, 0}, {0, 100}, {-100, 0}, {1e-3, 1e-3, 0, 0}},
        {"collinear points", {0, 0}, {10, 10}, {30, 30}, {1, 1, 0, 0}},
        {"start and end within a degree", {100, 0}, {-100, 1}, {99.99, 1}, {1, 1, 0, 0}},
        {"a centre 50000 out in x", {50100, 0}, {50000, 100}, {49900, 0}, {1, 1, 0, 0}},
        {"a centre 50000 out in y", {100, -50000}, {0, -49900}, {-100, -50000}, {1, 1, 0, 0}},
    };
    for (const ThreePointArc &c : cases) {
        SCOPED_TRACE(c.name);
        const Vfvpoint three[3] = {rec(c.p0), rec(c.p1), rec(c.p2)};
        em_ea3(three, c.shape);
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, kPolyline);
        EXPECT_TRUE(samePlaces({c.p0, c.p1, c.p2}, got[0].points));
    }
}

TEST_F(EllipticalArc3PtTest, InsideAnEmulatedFigureTheArcJoinsTheFigure) {
    // Without figures and poly-Beziers in the driver, the figure is collected by the emulator. The
    // ability to draw elliptical arcs stays on, which makes the test meaningful: the arc could go
    // straight to the driver but must not while the figure is open.
    e_->support->word[CGI_SUP_FIGURES] = 0;
    e_->support->word[CGI_SUP_POLY_BEZIER] = 0;
    const Pt p0{100, 0}, p1{30, 60}, p2{-80, 10};
    const double shape[4] = {2, 1, 0.5, 0.25};
    struct Case {
        const char *name;
        Pt p1;
        bool arc;
    };
    for (const Case &c : {Case{"an arc", p1, true}, Case{"a fallback", {10, 5}, false}}) {
        SCOPED_TRACE(c.name);
        CBeginFigure(h_);
        // The fallback pass uses (100, 0), (10, 0), (-80, 0), which lie on one line.
        const Vfvpoint three[3] = {rec(p0), rec(c.arc ? c.p1 : Pt{10, 0}), rec(c.arc ? p2 : Pt{-80, 0})};
        em_ea3(three, shape);
        EXPECT_TRUE(drawn().empty()) << "nothing passes the figure";
        CEndFigure(h_);
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, kPolygonSet);
        ASSERT_GT(got[0].points.size(), 3u);
        if (c.arc) {
            // The arc's centre and diameters, as a driver outside the figure
            // has them.
            const Vfvpoint again[3] = {rec(p0), rec(p1), rec(p2)};
            // The figure has ended, so the same arc now goes to the driver as an elliptical arc
            // element. Its centre and diameters are then the measure for the points collected in
            // the figure.
            em_ea3(again, shape);
            const auto direct = received();
            ASSERT_EQ(direct.size(), 1u);
            const SentArc arc = sentArc(direct[0]);
            const Pt a{arc.cd1.x - arc.centre.x, arc.cd1.y - arc.centre.y};
            const Pt b{arc.cd2.x - arc.centre.x, arc.cd2.y - arc.centre.y};
            // The flattened Bezier segments lie within their bulge of the ellipse.
            for (size_t i = 0; i + 1 < got[0].points.size(); ++i)
                EXPECT_NEAR(conjugateRadius(arc.centre, a, b, got[0].points[i]), 1.0, 2e-2) << i;
        } else {
            // Only the first three points are compared, because the closing of the figure adds to
            // the list.
            EXPECT_TRUE(samePlaces({{100, 0}, {10, 0}, {-80, 0}}, {got[0].points.begin(), got[0].points.begin() + 3}));
        }
    }
}

// The driver could take both the elliptical arc and poly-Beziers here, yet all that arrives is
// polylines: a warp has to act on points along the curve, and bending only a centre or control
// points would not give the warped curve.
TEST_F(EllipticalArc3PtTest, UnderAWarpTheArcIsFlattenedForTheWarp) {
    e_->support->word[CGI_SUP_POLY_BEZIER] = kAll;
    e_->flags.warpActive = 1;
    const Vfvpoint three[3] = {rec({100, 0}), rec({30, 60}), rec({-80, 10})};
    const double shape[4] = {2, 1, 0.5, 0.25};
    em_ea3(three, shape);
    // Reset ahead of the assertions, since a fatal one leaves the test early and the flag would
    // still be set while the fixture is taken down.
    e_->flags.warpActive = 0;
    const auto got = drawn();
    ASSERT_FALSE(got.empty());
    for (const auto &element : got) EXPECT_EQ(element.code, kPolyline);
    // From the first point, within the stored constants.
    EXPECT_NEAR(got.front().points.front().x, 100, 0.1);
    EXPECT_NEAR(got.front().points.front().y, 0, 0.1);
}

// The second choice when elliptical arcs are missing: one poly-Bezier element. Its ends are
// compared within 0.1 and not 1e-12, because this route goes through angles and the stored
// constants, while the direct element carries the vectors themselves.
TEST_F(EllipticalArc3PtTest, ADriverWithoutEllipticalArcsGetsTheArcAsBezierSegments) {
    e_->support->word[CGI_SUP_ELLIPTICAL_ARC] = 0;
    e_->support->word[CGI_SUP_POLY_BEZIER] = kAll;
    const Pt p0{100, 0}, p1{30, 60}, p2{-80, 10};
    const double shape[4] = {2, 1, 0.5, 0.25};
    const Vfvpoint three[3] = {rec(p0), rec(p1), rec(p2)};
    em_ea3(three, shape);
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kGdp);
    const Pts control = twem_test::bezierPoints(got[0]);
    ASSERT_FALSE(control.empty());
    EXPECT_NEAR(control.front().x, p0.x, 0.1);
    EXPECT_NEAR(control.back().x, p2.x, 0.1);
    EXPECT_NEAR(control.back().y, p2.y, 0.1);
}

}  // namespace
