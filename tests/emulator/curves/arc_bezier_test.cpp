// Elliptical arcs as cubic Bezier segments: the principal axes of the
// conjugate-diameter ellipse (the singular values of [a b], skewed pairs
// included), the segments' end points on the ellipse and their handles,
// one or two segments by the sweep, and the figures that close pies and
// chords, on the driver or collected here.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "emulator/curves/curves_internal.h"
#include "support/curve_ground_truth.h"
#include "support/arc_drawing.h"
#include "support/point_lists.h"

namespace {

using twem_test::angleBetween;
using twem_test::bezierPoints;
using twem_test::conjugateRadius;
using twem_test::cross;
using twem_test::deCasteljau;
using twem_test::Pt;
using twem_test::Pts;
using namespace twem_test::arc_codes;

// The rotation comes back in degrees of 180 per 3.141 radians.
constexpr double kRadiansPerDegree = 3.141 / 180.0;

Vfvpoint rec(const Pt &p) { return twem_test::pointRecord(p); }

// How far a point given by a vector may miss the vector's ray: the
// vector's angle, its eccentric angle and the sweep each get the stored
// 6.283 added when they would be negative, 1.85e-4 short of the full turn,
// and the ellipse widens an error of the eccentric angle by up to A / B.
double rayTolerance(const Pt &a, const Pt &b) {
    const auto [A, B] = twem_test::semiAxes(a, b);
    // For a circle this is 3 * 1.853e-4, about 5.6e-4 rad. For the diameters (100, 0) and (100, 3)
    // the axes are about 141.4 and 2.12, so the factor A / B of about 67 opens the bound to 0.037
    // rad. The 1e-12 leaves room for rounding.
    return 3 * (2 * M_PI - 6.283) * A / B + 1e-12;
}

// What one call of EmEllipseCdpToAxes gave back. A turn of -1 goes with anticlockwise diameters, 1
// with clockwise ones and 0 with a refusal. The start and end are eccentric angles in radians,
// while the rotation is in degrees.
struct Axes {
    int32_t turn;
    double start, end, A, B, rotation;
};
// The diameters come in as vectors from the centre and are passed on as end points, so the centre
// is added first. The four vector values are x and y of the start, then x and y of the end; they
// stay relative. The zeroed result keeps the fields defined if a refused call leaves them
// unwritten.
Axes axesOf(const Pt &o, const Pt &a, const Pt &b, const double vectors[4]) {
    const Vfvpoint centre = rec(o);
    const Vfvpoint cdps[2] = {rec({o.x + a.x, o.y + a.y}), rec({o.x + b.x, o.y + b.y})};
    Axes axes{};
    axes.turn = EmEllipseCdpToAxes(&centre, cdps, vectors, &axes.start, &axes.end, &axes.A, &axes.B, &axes.rotation);
    return axes;
}
// The point of the axes form at the eccentric angle t.
Pt onAxes(const Pt &o, const Axes &axes, double t) {
    // The degrees must go back through the same 3.141 that made them. With pi instead, a rotation
    // would come out larger by a factor of 1.00019, about 1.7e-4 rad at 53 degrees, and the points
    // would miss the 1e-12 checks of the ellipse.
    const double rho = axes.rotation * kRadiansPerDegree;
    const double x = axes.A * std::cos(t), y = axes.B * std::sin(t);
    return {o.x + x * std::cos(rho) - y * std::sin(rho), o.y + x * std::sin(rho) + y * std::cos(rho)};
}

// The expected axes come from two identities instead of a second axes construction. For (2, 1) and
// (0, 1) the squares sum to 6 and the determinant is 2, so A is about 2.288 and B about 0.874.
// Swapping the pair keeps both and only reverses the turn.
TEST(EllipseAxes, SkewedDiametersGiveTheAxesOfTheirEllipse) {
    struct Case {
        const char *name;
        Pt a, b;
    };
    const Case cases[] = {
        {"(2, 1), (0, 1)", {2, 1}, {0, 1}},
        {"(2, 1), (0, 1), clockwise", {0, 1}, {2, 1}},
        {"wide apart", {120, 10}, {-90, 40}},
        {"nearly parallel", {100, 0}, {100, 3}},
        {"a rotated ellipse scaled twice as wide", {2 * 90 * std::cos(0.5), 90 * std::sin(0.5)},
         {2 * -30 * std::sin(0.5), 30 * std::cos(0.5)}},
        {"in the lower half plane", {-50, -70}, {40, -10}},
    };
    const Pt o{12, -7};
    const double vectors[4] = {1, 2, -3, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Axes axes = axesOf(o, c.a, c.b, vectors);
        const double det = cross({0, 0}, c.a, c.b);
        ASSERT_EQ(axes.turn, det > 0 ? -1 : 1);
        // The singular values: their squares sum to |a|^2 + |b|^2, their
        // product is |det [a b]|.
        const double frobenius = c.a.x * c.a.x + c.a.y * c.a.y + c.b.x * c.b.x + c.b.y * c.b.y;
        EXPECT_NEAR(axes.A * axes.A + axes.B * axes.B, frobenius, 1e-12 * frobenius);
        EXPECT_NEAR(axes.A * axes.B, std::abs(det), 1e-12 * std::abs(det));
        // Skewed pairs give the longer axis first. Perpendicular pairs keep the order of their
        // diameters instead, so this check would not hold for the case with the shorter one first
        // in the next test.
        EXPECT_GE(axes.A, axes.B);
        // Every point of the axes form lies on the ellipse of the diameters.
        for (double t = 0; t < 6.3; t += 0.1) ASSERT_NEAR(conjugateRadius(o, c.a, c.b, onAxes(o, axes, t)), 1.0, 1e-12);
        // The vectors become eccentric angles of points on their rays.
        const double ray = rayTolerance(c.a, c.b);
        EXPECT_LT(angleBetween({onAxes(o, axes, axes.start).x - o.x, onAxes(o, axes, axes.start).y - o.y},
                               {vectors[0], vectors[1]}),
                  ray);
        EXPECT_LT(angleBetween({onAxes(o, axes, axes.end).x - o.x, onAxes(o, axes, axes.end).y - o.y},
                               {vectors[2], vectors[3]}),
                  ray);
    }
}

TEST(EllipseAxes, PerpendicularDiametersAreTheAxesTurnedByWholeDegrees) {
    struct Case {
        const char *name;
        Pt a, b;
        double A, B, rotation;
        int32_t turn;
    };
    const Case cases[] = {
        {"on the axes", {50, 0}, {0, 20}, 50, 20, 0, -1},
        {"on the axes, clockwise", {50, 0}, {0, -20}, 50, 20, 0, 1},
        {"the shorter one first", {0, 20}, {-50, 0}, 20, 50, 90, -1},
        {"turned by 53.13 degrees: 53", {30, 40}, {-40, 30}, 50, 50, 53, -1},
        {"below the axis: the negative degrees a turn up", {30, -40}, {40, 30}, 50, 50, -53 + 360.0, -1},
        {"within half a degree of perpendicular", {100, 0}, {0.3, 50}, 100, std::hypot(0.3, 50.0), 0, -1},
    };
    const double vectors[4] = {1, 0, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Axes axes = axesOf({0, 0}, c.a, c.b, vectors);
        EXPECT_EQ(axes.turn, c.turn);
        EXPECT_DOUBLE_EQ(axes.A, c.A);
        EXPECT_DOUBLE_EQ(axes.B, c.B);
        EXPECT_EQ(axes.rotation, c.rotation);
    }
}

// A turn of 0 is the refusal, and it is the one output checked here. (100, 0.5) lies 0.29 degrees
// from (100, 0) and is refused, whereas the (100, 3) of the skewed cases lies 1.7 degrees away and
// is accepted.
TEST(EllipseAxes, DegenerateDiametersAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Pt a, b;
    };
    const Case cases[] = {
        {"no first diameter", {0, 0}, {0, 10}},
        {"no second diameter", {10, 0}, {0, 0}},
        {"parallel", {10, 10}, {20, 20}},
        {"opposite", {10, 0}, {-5, 0}},
        {"within half a degree of parallel", {100, 0}, {100, 0.5}},
        {"not a number", {nan, 0}, {0, 10}},
    };
    const double vectors[4] = {1, 0, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(axesOf({0, 0}, c.a, c.b, vectors).turn, 0);
    }
    // The diameters are good this time, so the refusal has to come from the end vector: one
    // component that is not a number is enough.
    const double lost[4] = {1, 0, nan, 1};
    EXPECT_EQ(axesOf({0, 0}, {10, 0}, {0, 10}, lost).turn, 0) << "a vector that is not a number";
}

// The arguments of EmAtan2Pos are y, then x. A negative angle gets 6.283 added, so straight down
// gives 4.7122 and not 3 pi / 2 = 4.7124, while an angle of zero stays exactly zero.
// EmRotatePoints takes radians and turns the points in place, anticlockwise about the centre: (2,
// 1) about (1, 1) goes to (1, 2).
TEST(EllipseAxes, TheHelpersMeasureTurnAndRotateAsStated) {
    EXPECT_DOUBLE_EQ(EmAtan2Pos(1, 1), M_PI / 4);
    EXPECT_DOUBLE_EQ(EmAtan2Pos(-1, 0), -M_PI / 2 + 6.283);
    EXPECT_EQ(EmAtan2Pos(0, 1), 0.0);
    const Vfvpoint centre = rec({1, 1});
    Vfvpoint points[2] = {rec({2, 1}), rec({1, 3})};
    EmRotatePoints(&centre, points, 2, M_PI / 2);
    EXPECT_NEAR(points[0].x, 1, 1e-15);
    EXPECT_NEAR(points[0].y, 2, 1e-15);
    EXPECT_NEAR(points[1].x, -1, 1e-15);
    EXPECT_NEAR(points[1].y, 1, 1e-15);
}

// Runs EllipArcToBez with a driver set up to draw what it is sent, so a test sees the poly-Bezier
// and figure elements themselves. The test of collected figures turns both abilities off again.
class ArcBezierTest : public twem_test::ArcDrawingTest {
protected:
    void SetUp() override {
        ArcDrawingTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // check the set-up would go on with a fixture that is only partly built.
        if (HasFatalFailure()) return;
        driverDraws(true, true);
    }
    void arc(const Pt &o, const Pt &a, const Pt &b, const double vectors[4], int16_t close) {
        const Vfvpoint centre = rec(o);
        const Vfvpoint cdps[2] = {rec({o.x + a.x, o.y + a.y}), rec({o.x + b.x, o.y + b.y})};
        EllipArcToBez(&centre, cdps, vectors, close);
    }
};

TEST_F(ArcBezierTest, AnArcIsOneSegmentUpToAHalfTurnOfTheStoredConstantAndTwoBeyond) {
    struct Case {
        const char *name;
        Pt a, b;
        // An angle of 0 makes the end vector equal to the start, which counts as a full turn and
        // not as an empty arc. The way round comes from the diameters: -pi / 2 is a quarter for a
        // clockwise pair but three quarters for an anticlockwise one.
        double endAngle;  // of the end vector; the start vector is (1, 0)
        // Neighbouring segments share their joint, so n segments take 3n + 1 points: 4 for one and
        // 7 for two. The limit is 3.141, which puts a true half circle, at 3.14159, just beyond
        // it.
        size_t points;
    };
    const Case cases[] = {
        {"a quarter circle", {100, 0}, {0, 100}, M_PI / 2, 4},
        {"just under 3.141", {100, 0}, {0, 100}, 3.1409, 4},
        {"just over 3.141", {100, 0}, {0, 100}, 3.1411, 7},
        {"a half circle: more than 3.141", {100, 0}, {0, 100}, M_PI, 7},
        {"a full circle", {100, 0}, {0, 100}, 0, 7},
        {"a clockwise quarter", {100, 0}, {0, -100}, -M_PI / 2, 4},
        {"a clockwise full turn", {100, 0}, {0, -100}, 0, 7},
        {"a skewed ellipse, three quarters", {100, 50}, {0, 50}, -M_PI / 2, 7},
        {"a skewed ellipse, clockwise, a third", {100, 50}, {30, -70}, -2.0, 4},
    };
    const Pt o{20, 30};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double vectors[4] = {1, 0, std::cos(c.endAngle), std::sin(c.endAngle)};
        arc(o, c.a, c.b, vectors, kOpen);
        const auto got = received();
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].code, kGdp);
        const Pts points = bezierPoints(got[0]);
        ASSERT_EQ(points.size(), c.points);
        // Segment ends on the ellipse, the first and last on the vectors' rays.
        for (size_t i = 0; i < points.size(); i += 3)
            EXPECT_NEAR(conjugateRadius(o, c.a, c.b, points[i]), 1.0, 1e-12) << i;
        const double ray = rayTolerance(c.a, c.b);
        EXPECT_LT(angleBetween({points.front().x - o.x, points.front().y - o.y}, {1, 0}), ray);
        EXPECT_LT(angleBetween({points.back().x - o.x, points.back().y - o.y}, {vectors[2], vectors[3]}), ray);
        // Each segment bulges no more than a half turn's cubic does, and
        // runs the diameters' way.
        const double turn = cross({0, 0}, c.a, c.b);
        // The step of 3 starts each segment on the last point of the one before: points 0 to 3,
        // then 3 to 6.
        for (size_t s = 0; s + 3 < points.size(); s += 3) {
            const Pts segment(points.begin() + static_cast<long>(s), points.begin() + static_cast<long>(s) + 4);
            Pt before = segment[0];
            for (double t = 0.05; t <= 1.0; t += 0.05) {
                const Pt p = deCasteljau(segment, t);
                // The bound fits the widest segment. A cubic for a half circle with handles of 4/3
                // of the radius passes through (0.792, 0.64) at t = 0.2, which is 1.018 from the
                // centre.
                EXPECT_NEAR(conjugateRadius(o, c.a, c.b, p), 1.0, 2e-2);
                // The product is positive when the step turns the same way as the diameters. Being
                // strict, it also fails on a step that stands still.
                EXPECT_GT(cross(o, before, p) * turn, 0.0);
                before = p;
            }
        }
    }
}

// The usual handle for a quarter circle is 4/3 * tan(pi / 8) = 0.5523 of the radius, here about
// 44.2 for a radius of 80. Both handles are measured, so a segment that is right at one end only
// does not pass.
TEST_F(ArcBezierTest, AQuarterCircleHasTheHandleOfItsCubic) {
    const double vectors[4] = {1, 0, 0, 1};
    const double r = 80;
    arc({0, 0}, {r, 0}, {0, r}, vectors, kOpen);
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    const Pts p = bezierPoints(got[0]);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NEAR(std::hypot(p[1].x - p[0].x, p[1].y - p[0].y), 0.5523 * r, 1e-4 * r);
    EXPECT_NEAR(std::hypot(p[3].x - p[2].x, p[3].y - p[2].y), 0.5523 * r, 1e-4 * r);
    const Pt middle = deCasteljau(p, 0.5);
    EXPECT_NEAR(std::hypot(middle.x, middle.y), r, 1e-3 * r);
}

TEST_F(ArcBezierTest, ClosedArcsAreFiguresOfTheirOwnOrRegionsOfTheOpenOne) {
    const Pt o{50, 50};
    const double quarter[4] = {1, 0, 0, 1};
    struct Case {
        const char *name;
        int16_t close;
        bool inFigure;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"open: the poly-Bezier alone", kOpen, false, {kGdp}},
        {"chord: a figure the closing joins", kChord, false, {kBeginFigure, kGdp, kEndFigure}},
        {"pie: a figure with a polyline at the centre", kPie, false, {kBeginFigure, kGdp, kPolyline, kEndFigure}},
        {"open inside a figure", kOpen, true, {kGdp}},
        {"chord inside a figure: a region", kChord, true, {kNewRegion, kGdp, kNewRegion}},
        {"pie inside a figure: a region", kPie, true, {kNewRegion, kGdp, kPolyline, kNewRegion}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The figure is opened before the mark, so that its own begin element is not among the
        // codes compared.
        if (c.inFigure) CBeginFigure(h_);
        markDriver();
        arc(o, {40, 0}, {0, 40}, quarter, c.close);
        const auto got = drawn();
        ASSERT_EQ(got.size(), c.codes.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].code, c.codes[i]) << i;
        // The spoke is the last element but one in both pie cases, ahead of the end of the figure
        // or the new region. Both its points are the centre: it adds a corner there and leaves the
        // straight sides to the closing.
        if (c.close == kPie) {
            const auto &spoke = got[got.size() - 2].points;
            ASSERT_EQ(spoke.size(), 2u);
            EXPECT_TRUE(spoke[0].x == o.x && spoke[0].y == o.y && spoke[1].x == o.x && spoke[1].y == o.y);
        }
        EXPECT_EQ((e_->state & EMUL_STATE_FIGURE) != 0, c.inFigure) << "the figure bit as it was";
        if (c.inFigure) CEndFigure(h_);
        markDriver();
    }
}

// With neither ability in the driver, the arc arrives as one polygon set of flattened points,
// already closed by a last point equal to the first and carrying flag 3.
TEST_F(ArcBezierTest, AFigureCollectedHereGetsTheArcFlattenedAndClosed) {
    driverDraws(false, false);
    const Pt o{50, 50}, a{40, 10}, b{-10, 30};
    const double vectors[4] = {1, 0, 0, 1};
    for (int16_t close : {kChord, kPie}) {
        SCOPED_TRACE(close);
        arc(o, a, b, vectors, close);
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, kPolygonSet);
        const Pts &points = got[0].points;
        ASSERT_GT(points.size(), 4u);
        EXPECT_EQ(points.back().flag, 3);
        EXPECT_TRUE(points.back().x == points.front().x && points.back().y == points.front().y);
        // The closing adds one point after a chord's arc and three after a pie's. Of those three,
        // the first is the centre and the last repeats the start, so neither belongs in the check
        // against the ellipse.
        const size_t arcPoints = points.size() - (close == kPie ? 3 : 1);
        for (size_t i = 0; i < arcPoints; ++i) EXPECT_NEAR(conjugateRadius(o, a, b, points[i]), 1.0, 2e-2) << i;
        if (close == kPie) { EXPECT_TRUE(points[arcPoints].x == o.x && points[arcPoints].y == o.y); }
        EXPECT_EQ(e_->state & EMUL_STATE_FIGURE, 0u);
        EXPECT_EQ(e_->flags.figureOpen, 0);
    }
}

// Parallel diameters and a zero diameter are tried with each closing. The closed ones matter most:
// a figure begun ahead of the refusal would show up as an element at the driver. The refusal is
// also silent, leaving no error for the producer.
TEST_F(ArcBezierTest, ADegenerateEllipseDrawsNothingAndOpensNoFigure) {
    const double vectors[4] = {1, 0, 0, 1};
    for (int16_t close : {kOpen, kChord, kPie}) {
        arc({0, 0}, {10, 10}, {20, 20}, vectors, close);
        arc({0, 0}, {0, 0}, {0, 20}, vectors, close);
    }
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(takeProducerError(), 0);
}

}  // namespace
