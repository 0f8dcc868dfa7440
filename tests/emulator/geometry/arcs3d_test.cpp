// 3-point arcs and elliptical arcs in 3D: the flattened points on the
// circle or ellipse in space, the arc kept for a 3D object's outline or put
// into an open figure, wide lines, the native 3D elements or LINE 3D on a
// driver that draws 3D, and ELLIPTICAL ARC or a polyline in each view.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "emulator/curves/figures_internal.h"
#include "support/shown_views.h"

namespace {

using twem_test::DriverElement;
using twem_test::kFrontView;
using twem_test::kSideView;
using twem_test::point3D;
using twem_test::line3DPoints;
using twem_test::Pt;
using twem_test::P3;
using twem_test::P3s;

constexpr int32_t kPolyline = 0x401, kEllipticalArc = 0x412, kLine3D = 0x4EF, kCircularArc3Pt3D = 0x4EB,
                  kEllipticalArc3D = 0x4E5;

// A circle in a tilted plane: centre (1, 2, 3), radius 5, spanned by the
// unit vectors u = (1, 0, 0) and w = (0, 0.6, 0.8), normal (0, -0.8, 0.6).
constexpr P3 kCentre{1, 2, 3};
constexpr double kRadius = 5.0;
constexpr P3 kU{1, 0, 0}, kW{0, 0.6, 0.8}, kNormal{0, -0.8, 0.6};
P3 onCircle(double angle, double a = kRadius, double b = kRadius) {
    return {kCentre.x + a * std::cos(angle) * kU.x + b * std::sin(angle) * kW.x,
            kCentre.y + a * std::cos(angle) * kU.y + b * std::sin(angle) * kW.y,
            kCentre.z + a * std::cos(angle) * kU.z + b * std::sin(angle) * kW.z};
}
// Start, top and end of the half circle from angle 0 to pi.
const Vfvpoint3D kHalfCircle[3] = {point3D(onCircle(0)), point3D(onCircle(M_PI / 2)), point3D(onCircle(M_PI))};

double dot(const P3 &a, const P3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
P3 minus(const P3 &a, const P3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 asPt(const Vfvpoint3D &p) { return {p.x, p.y, p.z}; }

// The arc generator measures angles with the stored constants (3.141 for a
// half turn and its kin), so its ends sit this far (radians) from the exact
// angles, and an ellipse's axes are turned by as much as those constants
// shift an arc tangent (1.5705 for a quarter turn: 3e-4 radians), which
// moves its points off the exact ellipse by up to (A^2 - B^2) / AB times
// that, relative; a circle's points lie on it to rounding, and every point lies
// in the plane to rounding.
constexpr double kAngleSlack = 2e-3;
constexpr double kShapeSlack = 5e-4;
constexpr double kEndSlack = kRadius * kAngleSlack;

// Every point lies on the ellipse of semi-axes a (along u) and b (along w)
// about the centre, in its plane, with its angle inside [from, to].
::testing::AssertionResult onTheArc(const P3s &points, double from, double to, double a = kRadius,
                                    double b = kRadius) {
    for (size_t i = 0; i < points.size(); ++i) {
        const P3 d = minus(points[i], kCentre);
        const double cu = dot(d, kU) / a, sw = dot(d, kW) / b;
        const double angle = std::atan2(sw, cu);
        if (std::abs(dot(d, kNormal)) > 1e-9 || std::abs(std::hypot(cu, sw) - 1.0) > (a == b ? 1e-9 : kShapeSlack) || angle < from - kAngleSlack ||
            angle > to + kAngleSlack)
            return ::testing::AssertionFailure() << "point " << i << " (" << points[i].x << ", " << points[i].y
                                                 << ", " << points[i].z << ") is off the arc";
    }
    return ::testing::AssertionSuccess();
}
::testing::AssertionResult near(const P3 &a, const P3 &b, double within = 1e-9) {
    if (std::abs(a.x - b.x) > within || std::abs(a.y - b.y) > within || std::abs(a.z - b.z) > within)
        return ::testing::AssertionFailure()
               << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", " << b.y << ", " << b.z << ")";
    return ::testing::AssertionSuccess();
}

P3s bufferPoints(const EmBuff &buffer, uint32_t from = 0) {
    P3s out;
    const auto *p = static_cast<const Vfvpoint3D *>(buffer.data);
    for (uint32_t i = from; i < buffer.count; ++i) out.push_back(asPt(p[i]));
    return out;
}

class Arcs3DTest : public twem_test::ShownViewsTest {};

TEST_F(Arcs3DTest, TheFlattenedThreePointArcLiesOnItsCircleAndIsAppended) {
    EmBuff &work = buffer(EmWorkBuff);
    const Vfvpoint3D before[2] = {point3D({9, 9, 9}), point3D({8, 8, 8})};
    ASSERT_EQ(EmBuffData(&work, before, 2, sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
    for (const int32_t coarse : {0, 1}) {
        SCOPED_TRACE(coarse);
        const uint32_t at = work.count;
        const int32_t n = EmulateCircArc3Pt3D(kHalfCircle, &work, coarse);
        ASSERT_GT(n, 3);
        ASSERT_EQ(work.count, at + static_cast<uint32_t>(n));
        const P3s arc = bufferPoints(work, at);
        EXPECT_TRUE(onTheArc(arc, 0.0, M_PI));
        EXPECT_TRUE(near(arc.front(), onCircle(0), kEndSlack));
        EXPECT_TRUE(near(arc.back(), onCircle(M_PI), kEndSlack));
        // The arc passes through its middle point: some sample is as far
        // along w as the radius, to the flattening's chord error.
        double highest = 0;
        for (const P3 &p : arc) highest = std::max(highest, dot(minus(p, kCentre), kW));
        EXPECT_NEAR(highest, kRadius, kRadius * (1 - std::cos(0.2)));
    }
    // The coarse step 0.2 over the half turn the stored constants measure:
    // round(3.141 / 0.2) = 16 steps, 17 points.
    ResetBuff(&work);
    EXPECT_EQ(EmulateCircArc3Pt3D(kHalfCircle, &work, 1), 17);
}

TEST_F(Arcs3DTest, ThreePointsOnALineGiveThemselves) {
    EmBuff &work = buffer(EmWorkBuff);
    ResetBuff(&work);
    const Vfvpoint3D line[3] = {point3D({0, 0, 0}), point3D({1, 1, 1}), point3D({3, 3, 3})};
    ASSERT_EQ(EmulateCircArc3Pt3D(line, &work, 0), 3);
    const P3s got = bufferPoints(work);
    EXPECT_TRUE(near(got[1], {1, 1, 1}));
    EXPECT_TRUE(near(got[2], {3, 3, 3}));
}

// An elliptical arc with semi-axes 5 along u and 3 along w, from the start
// vector u to the end vector w + (its normal component, ignored): a quarter.
const Vfvpoint3D kEllipseCentre = point3D(kCentre);
const Vfvpoint3D kEllipseEnds[2] = {point3D(onCircle(0, 5, 3)), point3D(onCircle(M_PI / 2, 5, 3))};
const double kQuarter[6] = {1, 0, 0, 0, 0.6 + 0.3 * kNormal.y, 0.8 + 0.3 * kNormal.z};

TEST_F(Arcs3DTest, TheFlattenedEllipticalArcLiesOnItsEllipseAndReplacesTheBuffer) {
    EmBuff &work = buffer(EmWorkBuff);
    const Vfvpoint3D before = point3D({9, 9, 9});
    ASSERT_EQ(EmBuffData(&work, &before, 1, sizeof before, EMBUFF_REPLACE), 1);
    const int32_t n = EmulateEllipArc3D(&kEllipseCentre, kEllipseEnds, kQuarter, 1, &work);
    ASSERT_GT(n, 3);
    ASSERT_EQ(work.count, static_cast<uint32_t>(n));
    const P3s arc = bufferPoints(work);
    EXPECT_TRUE(onTheArc(arc, 0.0, M_PI / 2, 5, 3));
    EXPECT_TRUE(near(arc.front(), onCircle(0, 5, 3), kEndSlack));
    EXPECT_TRUE(near(arc.back(), onCircle(M_PI / 2, 5, 3), kEndSlack));
}

TEST_F(Arcs3DTest, AnArcInAnObjectOutlineIsKeptForTheObjectAndNotDrawn) {
    showViews({kFrontView});
    EmBuff &object = buffer(EmObjectBuff), &index = buffer(EmIndexBuff);
    const Vfvpoint3D outline[4] = {point3D({0, 0, 0}), point3D({1, 0, 0}), point3D({1, 1, 0}), point3D({0, 1, 0})};
    ASSERT_EQ(EmBuffData(&object, outline, 4, sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
    ResetBuff(&index);
    e_->flags3D.objectFlags |= kEmulObjectOutline;
    EmulCa3Pt(kHalfCircle);
    ASSERT_EQ(object.count, 7u);
    EXPECT_TRUE(near(bufferPoints(object)[4], asPt(kHalfCircle[0])));
    EXPECT_TRUE(near(bufferPoints(object)[6], asPt(kHalfCircle[2])));
    ASSERT_EQ(index.count, 1u);
    EXPECT_EQ(static_cast<const uint32_t *>(index.data)[0], 4u);
    EXPECT_TRUE(received().empty());

    // A driver that draws 3D gets the object whole: nothing is kept.
    e_->flags3D.driverDoes3D = 1;
    EmulCa3Pt(kHalfCircle);
    EXPECT_EQ(object.count, 7u);
    EXPECT_EQ(index.count, 1u);
    EXPECT_TRUE(received().empty());
}

TEST_F(Arcs3DTest, AnArcStartThatCannotBeKeptTakesTheArcPointsBackOutOfTheOutline) {
    EmBuff &object = buffer(EmObjectBuff), &index = buffer(EmIndexBuff);
    // Room for the points already there; the arc starts have no storage, so
    // keeping one allocates, and that allocation fails.
    const Vfvpoint3D outline[4] = {point3D({0, 0, 0}), point3D({1, 0, 0}), point3D({1, 1, 0}), point3D({0, 1, 0})};
    ASSERT_EQ(EmBuffData(&object, outline, 4, sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
    ASSERT_EQ(index.data, nullptr);
    e_->flags3D.objectFlags |= kEmulObjectOutline;
    twemFailAllocation(1);
    EmulCa3Pt(kHalfCircle);
    twemFailAllocation(0);
    EXPECT_EQ(object.count, 4u);
    EXPECT_EQ(object.used, 4 * sizeof(Vfvpoint3D));
    EXPECT_EQ(index.count, 0u);
    EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
    EXPECT_TRUE(received().empty());
}

TEST_F(Arcs3DTest, AWideLineDropsTheThreePointArcAndDrawsTheEllipticalArcThin) {
    showViews({kFrontView});
    lineWidth(2.0);
    EmulCa3Pt(kHalfCircle);
    EXPECT_TRUE(received().empty());
    EmulEllipArc(&kEllipseCentre, kEllipseEnds, kQuarter);
    const auto got = twem_test::sentElements(driver_.writes(), mark_);
    ASSERT_FALSE(got.empty());
    for (const auto &element : got) EXPECT_EQ(element.code, kPolyline);
}

TEST_F(Arcs3DTest, ThroughTheViewsTheThreePointArcIsAnOpenPolylineOfItsProjection) {
    showViews({kFrontView, kSideView});
    EmulCa3Pt(kHalfCircle);
    const auto got = twem_test::sentElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 2u);
    for (size_t v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(got[v].code, kPolyline);
        ASSERT_GT(got[v].points.size(), 3u);
        const twem_test::Matrix &m = v == 0 ? kFrontView : kSideView;
        const Pt first = twem_test::through(m, onCircle(0)), last = twem_test::through(m, onCircle(M_PI));
        EXPECT_NEAR(got[v].points.front().x, first.x, kEndSlack);
        EXPECT_NEAR(got[v].points.front().y, first.y, kEndSlack);
        EXPECT_NEAR(got[v].points.back().x, last.x, kEndSlack);
        EXPECT_NEAR(got[v].points.back().y, last.y, kEndSlack);
    }
    // The front view sees the circle as the ellipse x = 1 + 5 cos t,
    // y = 2 + 3 sin t.
    for (const Pt &p : got[0].points) EXPECT_NEAR(std::hypot((p.x - 1) / 5, (p.y - 2) / 3), 1.0, 1e-9);
}

TEST_F(Arcs3DTest, ADriverThatDraws3DGetsTheArcElementsOrLine3D) {
    e_->flags3D.driverDoes3D = 1;
    driverDoes(CGI_SUP_ELLIPSE_3D, true);
    driverDoes(CGI_SUP_ELLIPTICAL_ARC_3D, true);
    EmulCa3Pt(kHalfCircle);
    EmulEllipArc(&kEllipseCentre, kEllipseEnds, kQuarter);
    auto got = received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, kCircularArc3Pt3D);
    const P3s three = line3DPoints(got[0]);
    ASSERT_EQ(three.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(near(three[i], asPt(kHalfCircle[i])));
    EXPECT_EQ(got[1].code, kEllipticalArc3D);
    // The three points, then the six reals of the vectors.
    const P3s ellipse = line3DPoints(got[1]);
    ASSERT_GE(ellipse.size(), 3u);
    EXPECT_TRUE(near(ellipse[0], kCentre));
    EXPECT_TRUE(near(ellipse[1], asPt(kEllipseEnds[0])));
    EXPECT_TRUE(near(ellipse[2], asPt(kEllipseEnds[1])));
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(twem_test::f64At(got[1], 96 + 8 * i), kQuarter[i]);

    // Without the native elements: LINE 3D of the coarse flattening.
    driverDoes(CGI_SUP_ELLIPSE_3D, false);
    driverDoes(CGI_SUP_ELLIPTICAL_ARC_3D, false);
    EmulCa3Pt(kHalfCircle);
    EmulEllipArc(&kEllipseCentre, kEllipseEnds, kQuarter);
    got = received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, kLine3D);
    EXPECT_EQ(got[1].code, kLine3D);
    const P3s arc = line3DPoints(got[0]), quarter = line3DPoints(got[1]);
    EXPECT_EQ(arc.size(), 17u);
    EXPECT_TRUE(onTheArc(arc, 0.0, M_PI));
    EXPECT_TRUE(onTheArc(quarter, 0.0, M_PI / 2, 5, 3));
    EXPECT_TRUE(near(quarter.back(), onCircle(M_PI / 2, 5, 3), kEndSlack));
}

TEST_F(Arcs3DTest, AViewThatSeesTheEllipticalArcEdgeOnGetsAPolylineAndTheOthersAnEllipticalArc) {
    driverDoes(CGI_SUP_ELLIPTICAL_ARC, true);
    // An arc in the plane z = 0: the front view sees it whole, the side view
    // (z across, y up) edge-on.
    const Vfvpoint3D centre = point3D({5, 5, 0});
    const Vfvpoint3D ends[2] = {point3D({8, 5, 0}), point3D({5, 7, 0})};
    const double vectors[6] = {1, 0, 0, 0, 1, 0};
    showViews({kFrontView, kSideView});
    EmulEllipArc(&centre, ends, vectors);
    const auto got = received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, kEllipticalArc);
    // Centre and the two diameter ends as points (x, y, flag), then the two
    // vectors as VDC.
    const size_t at[10] = {0, 8, 24, 32, 48, 56, 72, 80, 88, 96};
    const double expected[10] = {5, 5, 8, 5, 5, 7, 1, 0, 0, 1};
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(twem_test::f64At(got[0], at[i]), expected[i]) << i;
    EXPECT_EQ(got[1].code, kPolyline);
}

}  // namespace

namespace {

TEST_F(Arcs3DTest, InAnOpenFigureTheArcsArePointsOfTheFigure) {
    showViews({kFrontView});
    e_->flags3D.content3D = 1;
    em_begf();
    EmulCa3Pt(kHalfCircle);
    const uint32_t afterArc = e_->figures.buffer3D.count;
    EmulEllipArc(&kEllipseCentre, kEllipseEnds, kQuarter);
    const uint32_t afterBoth = e_->figures.buffer3D.count;
    EXPECT_TRUE(received().empty());
    ASSERT_GT(afterArc, 3u);
    ASSERT_GT(afterBoth, afterArc + 3);
    const auto *points = reinterpret_cast<const Vfvpoint3D *>(e_->figures.buffer3D.points);
    P3s arc, quarter;
    for (uint32_t i = 0; i < afterArc; ++i) arc.push_back(asPt(points[i]));
    for (uint32_t i = afterArc; i < afterBoth; ++i) quarter.push_back(asPt(points[i]));
    EXPECT_TRUE(onTheArc(arc, 0.0, M_PI));
    EXPECT_TRUE(onTheArc(quarter, 0.0, M_PI / 2, 5, 3));
    em_endf();
}

// The extrusion vector (0, 0, 4) when the driver does not extrude: the arc,
// its copy moved by the vector, and an edge from each point of the coarse
// flattening (17 points) to its copy, on a driver that draws 3D and through
// a view.
TEST_F(Arcs3DTest, AnExtrudedArcOnADriverThatDraws3DIsDrawnTwiceWithTheEdgesBetween) {
    e_->flags3D.extrusionOn = 1;
    e_->flags3D.extrusionVector[2] = 4.0;
    driverDoes(CGI_SUP_EXTRUSION, false);

    e_->flags3D.driverDoes3D = 1;
    driverDoes(CGI_SUP_ELLIPSE_3D, true);
    EmulCa3Pt(kHalfCircle);
    auto got = received();
    ASSERT_EQ(got.size(), 2u + 17u);
    EXPECT_EQ(got[0].code, kCircularArc3Pt3D);
    EXPECT_EQ(got[1].code, kCircularArc3Pt3D);
    const P3s back = line3DPoints(got[1]);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        P3 moved = asPt(kHalfCircle[i]);
        moved.z += 4.0;
        EXPECT_TRUE(near(back[i], moved));
    }
    for (size_t k = 2; k < got.size(); ++k) {
        EXPECT_EQ(got[k].code, kLine3D);
        const P3s edge = line3DPoints(got[k]);
        ASSERT_EQ(edge.size(), 2u);
        EXPECT_TRUE(near(edge[1], {edge[0].x, edge[0].y, edge[0].z + 4.0}));
    }
}

TEST_F(Arcs3DTest, AnExtrudedArcThroughAViewIsDrawnTwiceWithTheEdgesBetween) {
    e_->flags3D.extrusionOn = 1;
    e_->flags3D.extrusionVector[2] = 4.0;
    driverDoes(CGI_SUP_EXTRUSION, false);
    showViews({kSideView});
    EmulCa3Pt(kHalfCircle);
    const auto lines = twem_test::sentElements(driver_.writes(), mark_);
    ASSERT_EQ(lines.size(), 2u + 17u);
    ASSERT_EQ(lines[0].points.size(), lines[1].points.size());
    // The side view sees z across: the copy lies 4 to the right.
    for (size_t i = 0; i < lines[0].points.size(); ++i) {
        EXPECT_NEAR(lines[1].points[i].x, lines[0].points[i].x + 4.0, 1e-9);
        EXPECT_NEAR(lines[1].points[i].y, lines[0].points[i].y, 1e-9);
    }
    for (size_t k = 2; k < lines.size(); ++k) {
        ASSERT_EQ(lines[k].points.size(), 2u);
        EXPECT_NEAR(lines[k].points[1].x - lines[k].points[0].x, 4.0, 1e-9);
    }
}

}  // namespace

namespace {

// The producer writes the arcs through its interface functions, in its own
// 16-bit VDC and reals; the emulator's handlers hand them to the 3D arc
// emulation.
TEST_F(Arcs3DTest, TheProducersArcsReachEachViewAndADriverThatDraws3DThroughTheirHandlers) {
    showViews({kFrontView, kSideView});
    const std::vector<uint8_t> half = twem_test::vdc16({6, 2, 3, 1, 5, 7, -4, 2, 3});  // kHalfCircle
    C_CircArc3Pt3D(h_, half.data());
    auto lines = twem_test::sentElements(driver_.writes(), mark_);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto &line : lines) EXPECT_EQ(line.code, kPolyline);
    for (const Pt &p : lines[0].points) EXPECT_NEAR(std::hypot((p.x - 1) / 5, (p.y - 2) / 3), 1.0, 1e-9);
    EXPECT_NEAR(lines[1].points.front().x, 3.0, kEndSlack);  // the side view sees z across
    EXPECT_NEAR(lines[1].points.back().x, 3.0, kEndSlack);
    markDriver();

    // A quarter of the same circle as an elliptical arc, on a driver that
    // draws elliptical arcs in 3D.
    e_->flags3D.driverDoes3D = 1;
    driverDoes(CGI_SUP_ELLIPTICAL_ARC_3D, true);
    const std::vector<uint8_t> centre = twem_test::vdc16({1, 2, 3}), ends = twem_test::vdc16({6, 2, 3, 1, 5, 7});
    const double vectors[6] = {1, 0, 0, 0, 0.6, 0.8};
    CgiRealSlot reals[6];
    for (int i = 0; i < 6; ++i) _CDOUBLE_to_Creal(h_, &reals[i], vectors[i]);
    C_EllipArc3D(h_, centre.data(), ends.data(), reals);
    const auto got = received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kEllipticalArc3D);
    const P3s points = line3DPoints(got[0]);
    ASSERT_GE(points.size(), 3u);
    EXPECT_TRUE(near(points[0], kCentre));
    EXPECT_TRUE(near(points[2], onCircle(M_PI / 2)));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(twem_test::f64At(got[0], 96 + 8 * static_cast<size_t>(i)), vectors[i], 1e-6);
    EXPECT_EQ(takeProducerError(), 0);
}

}  // namespace
