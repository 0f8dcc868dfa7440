// Rounded rectangles the driver cannot draw: four clockwise quarter arcs in
// a figure of their own, or a region of the figure around them; corners on
// their ellipses and straight sides between them; any corner order and
// radius sign drawing the same; a radius beyond half its side cut to it; a
// zero radius drawing the rectangle; and under a turning or shearing
// transform every point on the transformed outline.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/curves/curves_internal.h"
#include "emulator/curves/routing_internal.h"
#include "support/curve_ground_truth.h"
#include "support/arc_drawing.h"
#include "support/point_lists.h"

namespace {

using twem_test::bezierPoints;
using twem_test::cross;
using twem_test::deCasteljau;
using twem_test::Pt;
using twem_test::Pts;
using namespace twem_test::arc_codes;

// The rounded rectangle of the tests: x from 10 to 110, y from 20 to 80,
// radii 15 and 10.
constexpr double kLeft = 10, kRight = 110, kBottom = 20, kTop = 80, kRx = 15, kRy = 10;

// The corner ellipses in drawing order, clockwise from the top right.
struct Corner {
    double cx, cy, sx, sy;  // centre, and the quadrant's signs
};
constexpr Corner kCorners[4] = {{kRight - kRx, kTop - kRy, 1, 1},
                                {kRight - kRx, kBottom + kRy, 1, -1},
                                {kLeft + kRx, kBottom + kRy, -1, -1},
                                {kLeft + kRx, kTop - kRy, -1, 1}};

// 1 on the corner's ellipse.  A corner's axes are turned by whole degrees
// of 180 per 3.141 radians (a tilt of up to 9e-4 rad on these axes) and a
// quarter's cubic bulges by 3e-4: a point lies within 1e-3 of 1.
double onCorner(const Corner &c, const Pt &p) {
    return std::hypot((p.x - c.cx) / kRx, (p.y - c.cy) / kRy);
}

std::vector<Vfvpoint> corners(const Pt &a, const Pt &b) { return twem_test::records({a, b}); }

// The rounded rectangle of the tests as a GDP element.
twem_test::Bytes roundRectElement() {
    twem_test::Bytes element = twem_test::record(kGdp, 8 + 48 + 4 + 16).i32(-4).i32(2);
    element.point20(kLeft, kBottom).point20(kRight, kTop).i32(16).f64(kRx).f64(kRy);
    return element;
}

// A 2D transform element that turns or shears the axes, and the point
// whose image under (x, y) -> (m0 x + m1 y + tx, m2 x + m3 y + ty) is p.
struct Turn {
    const char *name;
    twem_test::Bytes element;
    double m[4];
    double tx, ty;
    Pt preimage(const Pt &p) const {
        const double det = m[0] * m[3] - m[1] * m[2], dx = p.x - tx, dy = p.y - ty;
        return {(m[3] * dx - m[1] * dy) / det, (m[0] * dy - m[2] * dx) / det};
    }
};

class RoundedRectangleTest : public twem_test::ArcDrawingTest {
protected:
    void SetUp() override {
        ArcDrawingTest::SetUp();
        if (HasFatalFailure()) return;
        driverDraws(true, true);
    }
    void rrect(const Pt &a, const Pt &b, double rx, double ry) {
        std::vector<Vfvpoint> c = corners(a, b);
        const double radii[2] = {rx, ry};
        em_rrect(c.data(), radii);
    }
};

TEST_F(RoundedRectangleTest, FourClockwiseQuartersOnTheCornerEllipsesJoinedByStraightSides) {
    rrect({kLeft, kBottom}, {kRight, kTop}, kRx, kRy);
    const auto got = received();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].code, kBeginFigure);
    EXPECT_EQ(got[5].code, kEndFigure);
    std::vector<Pts> quarters;
    for (size_t i = 1; i <= 4; ++i) {
        ASSERT_EQ(got[i].code, kGdp);
        quarters.push_back(bezierPoints(got[i]));
        ASSERT_EQ(quarters.back().size(), 4u);
    }
    const double r = std::fmin(kRx, kRy);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Corner &c = kCorners[k];
        const Pts &q = quarters[k];
        // Both ends and every point of the curve on the corner's ellipse,
        // in its quadrant, turning clockwise.
        Pt before = q[0];
        for (double t = 0; t <= 1.0; t += 0.05) {
            const Pt p = deCasteljau(q, t);
            EXPECT_NEAR(onCorner(c, p), 1.0, 1e-3);
            EXPECT_GE((p.x - c.cx) * c.sx, -1e-2 * r);
            EXPECT_GE((p.y - c.cy) * c.sy, -1e-2 * r);
            if (t > 0) { EXPECT_LT(cross({c.cx, c.cy}, before, p), 0.0); }
            before = p;
        }
        // The straight side to the next quarter is horizontal or vertical.
        const Pt &end = q.back(), &next = quarters[(k + 1) % 4].front();
        const bool vertical = k % 2 == 0;
        EXPECT_NEAR(vertical ? end.x - next.x : end.y - next.y, 0.0, 1e-3 * r);
    }
    EXPECT_EQ(e_->state & EMUL_STATE_FIGURE, 0u) << "no figure bit afterwards";
}

TEST_F(RoundedRectangleTest, CornersInAnyOrderAndNegativeRadiiDrawTheSame) {
    rrect({kLeft, kBottom}, {kRight, kTop}, kRx, kRy);
    const std::vector<uint8_t> expected = twem_test::writtenSince(driver_, mark_);
    struct Case {
        Pt a, b;
        double rx, ry;
    };
    const Case cases[] = {
        {{kRight, kTop}, {kLeft, kBottom}, kRx, kRy},
        {{kLeft, kTop}, {kRight, kBottom}, -kRx, kRy},
        {{kRight, kBottom}, {kLeft, kTop}, kRx, -kRy},
        {{kLeft, kBottom}, {kRight, kTop}, -kRx, -kRy},
    };
    for (const Case &c : cases) {
        markDriver();
        rrect(c.a, c.b, c.rx, c.ry);
        EXPECT_EQ(twem_test::writtenSince(driver_, mark_), expected);
    }
}

TEST_F(RoundedRectangleTest, ARadiusBeyondHalfItsSideIsCutToIt) {
    rrect({kLeft, kBottom}, {kRight, kTop}, (kRight - kLeft) / 2, (kTop - kBottom) / 2);
    const std::vector<uint8_t> expected = twem_test::writtenSince(driver_, mark_);
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        markDriver();
        rrect({kLeft, kBottom}, {kRight, kTop}, sign * 4 * kRx, sign * 4 * kRy);
        EXPECT_EQ(twem_test::writtenSince(driver_, mark_), expected);
    }
}

TEST_F(RoundedRectangleTest, AZeroRadiusDrawsTheRectangle) {
    struct Case {
        double rx, ry;
    };
    for (const Case &c : {Case{0, 10}, Case{15, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.rx + c.ry);
        rrect({kLeft, kBottom}, {kRight, kTop}, c.rx, c.ry);
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, kPolygon);
        const Pts expected{{kLeft, kBottom}, {kRight, kBottom}, {kRight, kTop}, {kLeft, kTop}, {kLeft, kBottom, 3}};
        ASSERT_EQ(got[0].points.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(got[0].points[i].x == expected[i].x && got[0].points[i].y == expected[i].y) << i;
    }
}

TEST_F(RoundedRectangleTest, ADriverWithoutCurvesOrFiguresGetsOneClosedOutline) {
    driverDraws(false, false);
    rrect({kLeft, kBottom}, {kRight, kTop}, kRx, kRy);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kPolygonSet);
    const Pts &points = got[0].points;
    ASSERT_GT(points.size(), 8u);
    EXPECT_EQ(points.back().flag, 3);
    EXPECT_TRUE(points.back().x == points.front().x && points.back().y == points.front().y);
    // Every point but the closing one lies on a corner ellipse, the corners
    // in clockwise order.
    size_t corner = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        while (corner < 4 && !(std::abs(onCorner(kCorners[corner], points[i]) - 1.0) < 1e-3)) ++corner;
        ASSERT_LT(corner, 4u) << "point " << i << " (" << points[i].x << ", " << points[i].y << ")";
    }
    EXPECT_EQ(corner, 3u);
    EXPECT_EQ(e_->flags.figureOpen, 0);
}

TEST_F(RoundedRectangleTest, InsideAFigureOrARegionDefinitionItIsARegionOfItsOwn) {
    struct Case {
        const char *name;
        bool driverFigures;
        bool region;  // a protection region is being defined
        std::vector<int32_t> codes;
    };
    const std::vector<int32_t> regionOnDriver{kNewRegion, kGdp, kGdp, kGdp, kGdp, kNewRegion};
    const Case cases[] = {
        {"a figure the driver draws", true, false, regionOnDriver},
        {"a protection region being defined", true, true, regionOnDriver},
        {"a figure collected here", false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driverDraws(true, c.driverFigures);
        if (c.region)
            e_->state |= EMUL_STATE_PROTECTION_REGION;
        else
            CBeginFigure(h_);
        const uint32_t before = e_->state;
        markDriver();
        rrect({kLeft, kBottom}, {kRight, kTop}, kRx, kRy);
        const auto got = received();
        ASSERT_EQ(got.size(), c.codes.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].code, c.codes[i]) << i;
        EXPECT_EQ(e_->state, before) << "the state word as it was";
        if (c.region) {
            e_->state &= ~static_cast<uint32_t>(EMUL_STATE_PROTECTION_REGION);
            continue;
        }
        // A line before and after: the rounded rectangle closes a sub-figure
        // of its own between them.
        if (!c.driverFigures) {
            std::vector<Vfvpoint> line = twem_test::records({{0, 0}, {5, 0}});
            em_pl(2, line.data());
        }
        CEndFigure(h_);
        if (!c.driverFigures) {
            const auto set = drawn();
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ(set[0].code, kPolygonSet);
            size_t closing = 0;
            for (const Pt &p : set[0].points) closing += p.flag == 3 ? 1 : 0;
            EXPECT_EQ(closing, 2u) << "the rounded rectangle and the line each close";
        }
        markDriver();
    }
}

// Whatever the driver draws, a turned or sheared rounded rectangle is drawn
// here: the preimage of every point drawn lies on its corner's ellipse in
// its quadrant, and each straight side between two quarters on its side's
// line.
TEST_F(RoundedRectangleTest, TurnedOrShearedEveryPointLiesOnTheTransformedOutline) {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const Turn turns[] = {
        {"a rotation of 30 degrees", twem_test::record(0x5F3, 10).f64(M_PI / 6).u16(0), {c, -s, s, c}, 0, 0},
        {"a shear with a translation",
         twem_test::record(0x5F9, 130).f64(1).f64(0.5).f64(7).f64(0).f64(0).f64(1).f64(-3).f64(0).f64(0).f64(0)
             .f64(1).f64(0).f64(0).f64(0).f64(0).f64(1).u16(0),
         {1, 0.5, 0, 1}, 7, -3},
    };
    const double r = std::fmin(kRx, kRy);
    for (const Turn &turn : turns)
        for (bool driverRoundRects : {true, false})
            for (bool driverCurves : {true, false}) {
                SCOPED_TRACE(std::string(turn.name) + (driverRoundRects ? ", driver's rounded rectangles" : "") +
                             (driverCurves ? ", driver's curves and figures" : ""));
                e_->support->word[CGI_SUP_ROUNDED_RECTANGLE] = driverRoundRects ? kAll : 0;
                driverDraws(driverCurves, driverCurves);
                TranStackDestroy(&e_->tranStack);
                run(turn.element);
                run(roundRectElement());
                EXPECT_EQ(takeProducerError(), 0);
                // The quarters as point runs: the Bezier curves sampled, or
                // the one closed outline cut at its corners.
                std::vector<Pts> quarters(4);
                if (driverCurves) {
                    const auto got = twem_test::driverElements(driver_.writes(), mark_);
                    ASSERT_EQ(got.size(), 6u);
                    EXPECT_EQ(got[0].code, kBeginFigure);
                    EXPECT_EQ(got[5].code, kEndFigure);
                    for (size_t k = 0; k < 4; ++k) {
                        ASSERT_EQ(got[k + 1].code, kGdp);
                        const Pts q = bezierPoints(got[k + 1]);
                        ASSERT_EQ(q.size(), 4u);
                        for (int i = 0; i <= 20; ++i) quarters[k].push_back(deCasteljau(q, i / 20.0));
                    }
                } else {
                    const auto got = twem_test::sentElements(driver_.writes(), mark_);
                    ASSERT_EQ(got.size(), 1u);
                    ASSERT_EQ(got[0].code, kPolygonSet);
                    const Pts &points = got[0].points;
                    ASSERT_GT(points.size(), 8u);
                    EXPECT_EQ(points.back().flag, 3);
                    size_t k = 0;
                    for (size_t i = 0; i + 1 < points.size(); ++i) {
                        const Pt q = turn.preimage(points[i]);
                        while (k < 4 && !(std::abs(onCorner(kCorners[k], q) - 1.0) < 1e-3)) ++k;
                        ASSERT_LT(k, 4u) << "point " << i << " (" << points[i].x << ", " << points[i].y << ")";
                        quarters[k].push_back(points[i]);
                    }
                }
                for (size_t k = 0; k < 4; ++k) {
                    SCOPED_TRACE(k);
                    const Corner &corner = kCorners[k];
                    ASSERT_GE(quarters[k].size(), 2u);
                    Pt before = turn.preimage(quarters[k].front());
                    for (size_t i = 0; i < quarters[k].size(); ++i) {
                        const Pt q = turn.preimage(quarters[k][i]);
                        EXPECT_NEAR(onCorner(corner, q), 1.0, 1e-3);
                        EXPECT_GE((q.x - corner.cx) * corner.sx, -1e-2 * r);
                        EXPECT_GE((q.y - corner.cy) * corner.sy, -1e-2 * r);
                        if (i > 0) { EXPECT_LT(cross({corner.cx, corner.cy}, before, q), 0.0); }
                        before = q;
                    }
                    // The side from this quarter's end to the next one's
                    // start: right, bottom, left, top.  An arc's ends carry
                    // the arc's own error (its stored half turn of 3.141):
                    // up to 1e-6 of the radius off the side, untransformed
                    // or not.
                    const Pt end = turn.preimage(quarters[k].back());
                    const Pt next = turn.preimage(quarters[(k + 1) % 4].front());
                    const double sides[4] = {kRight, kBottom, kLeft, kTop};
                    const bool vertical = k % 2 == 0;
                    EXPECT_NEAR(vertical ? end.x : end.y, sides[k], 1e-5 * r) << "end";
                    EXPECT_NEAR(vertical ? next.x : next.y, sides[k], 1e-5 * r) << "next start";
                }
                markDriver();
            }
    TranStackDestroy(&e_->tranStack);
}

TEST_F(RoundedRectangleTest, TheHandlerHandsAnEmulatedRoundedRectangleHere) {
    e_->support->word[CGI_SUP_ROUNDED_RECTANGLE] = 0;
    twem_test::Bytes element = twem_test::record(kGdp, 8 + 48 + 4 + 16).i32(-4).i32(2);
    element.point20(kLeft, kBottom).point20(kRight, kTop).i32(16).f64(kRx).f64(kRy);
    run(element);
    const auto got = twem_test::driverElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].code, kBeginFigure);
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(got[i].code, kGdp);
    EXPECT_EQ(got[5].code, kEndFigure);
    EXPECT_EQ(takeProducerError(), 0);
}

}  // namespace
