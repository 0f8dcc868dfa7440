// 3D ellipses through the views and on a driver that draws 3D: an ELLIPSE
// of the projected points in each view, a flattened POLYGON in a view that
// sees the ellipse edge-on; flattened outlines where the driver draws no
// ellipses; extrusion as a second ellipse and the connecting edges; a wide
// line draws nothing; an open figure takes the points; the 3D ellipse and
// 3-point arc elements carry their points.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/allocation_failures.h"
#include "support/projected_scene.h"

namespace {

using twem_test::point3D;
using twem_test::DriverElement;
using twem_test::Matrix;
using twem_test::P3;
using twem_test::P3s;

constexpr int32_t kEllipse = 0x411;
constexpr int32_t kPolygon = 0x407;
constexpr int32_t kPolyline = 0x401;
constexpr int32_t kEllipse3D = 0x4EE;
constexpr int32_t kArc3Pt3D = 0x4EB;
constexpr int32_t kLine3D = 0x4EF;

// A view looking along -y: x stays, z becomes y, y the depth.
constexpr Matrix kAlongY{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
// A view turned a quarter about z, doubled and moved: (10 - 2y, 2x).
constexpr Matrix kTurned{0, -2, 0, 10, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};


// The operands as consecutive point records of `stride` bytes whose first
// doubles are x, y (and z).
P3s pointsOf(const DriverElement &element, size_t stride, bool threeD) {
    // Walks the operand bytes in whole records and copies the doubles out with memcpy, since the
    // byte vector says nothing about holding real doubles at those places. The flag behind the
    // coordinates is not looked at, so a wrong flag passes unnoticed here.
    P3s out;
    const std::vector<uint8_t> &b = element.operands;
    // A remainder shorter than one record is dropped: 70 bytes at stride 24 give two points. A
    // truncated element therefore shows up as a wrong point count in expectPoints.
    for (size_t at = 0; at + stride <= b.size(); at += stride) {
        // Zeroed first, so that z stays 0 for flat records. The expected points of the view tests
        // are written with z = 0 for that reason.
        P3 p{};
        std::memcpy(&p.x, b.data() + at, 8);
        std::memcpy(&p.y, b.data() + at + 8, 8);
        if (threeD) std::memcpy(&p.z, b.data() + at + 16, 8);
        out.push_back(p);
    }
    return out;
}
// Two doubles and 8 further bytes a point, the form the views send; deepPoints reads three doubles
// and 8 further bytes, the form of the 3D elements.
P3s flatPoints(const DriverElement &e) { return pointsOf(e, 24, false); }
P3s deepPoints(const DriverElement &e) { return pointsOf(e, 32, true); }

void expectPoints(const P3s &got, const P3s &expected, double tolerance = 1e-12) {
    // A fatal check, because the loop below indexes both lists by the size of the first. It leaves
    // this helper alone: the calling test goes on after a mismatch in length.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(got[k].x, expected[k].x, tolerance);
        EXPECT_NEAR(got[k].y, expected[k].y, tolerance);
        EXPECT_NEAR(got[k].z, expected[k].z, tolerance);
    }
}

std::vector<int32_t> codes(const std::vector<DriverElement> &elements) {
    std::vector<int32_t> out;
    for (const DriverElement &e : elements) out.push_back(e.code);
    return out;
}

// Runs each test on a driver that claims both kinds of ellipse; a test that wants flattened
// outlines sets the support word back to 0. The tests change flags in the emulator block directly,
// then call draw() and compare the driver elements that came out.
class Ellipse3DTest : public twem_test::ProjectedScene {
protected:
    void SetUp() override {
        ProjectedScene::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so without this check
        // the lines below could use an emulator block that was not set up.
        if (HasFatalFailure()) return;
        e_->support->word[CGI_SUP_ELLIPSE] = 0xFFFFFFFFu;
        e_->support->word[CGI_SUP_ELLIPSE_3D] = 0xFFFFFFFFu;
    }
    // An ellipse in the plane z = 1: centre (1, 2, 1), ends (4, 2, 1) and (1, 3, 1).
    const Vfvpoint3D centre = point3D(1, 2, 1);
    // As offsets from the centre the ends are (3, 0, 0) and (0, 1, 0), so the curve spans x from
    // -2 to 4 and y from 1 to 3, at z = 1 throughout.
    const Vfvpoint3D ends[2] = {point3D(4, 2, 1), point3D(1, 3, 1)};

    // The flattened ellipse as EmulateEllipse3D gives it.
    P3s flattened(double step, double dz = 0) {
        // The outline is computed into a scratch buffer that this helper owns and frees after
        // copying the points. The tests use it as their expectation, so they check projection,
        // order and point count against the flattening and not the shape of the curve itself. The
        // step has to be the one the drawing uses, as points are compared one by one: 0.0 for a
        // plain ellipse, 0.2 for an extruded one.
        EmBuff scratch{};
        const int32_t n = EmulateEllipse3D(&centre, ends, step, &scratch);
        P3s out;
        const auto *p = static_cast<const Vfvpoint3D *>(scratch.data);
        // dz lifts the copied points after flattening, which gives the far ring of an extrusion
        // along z without a second run.
        for (int32_t k = 0; k < n; ++k) out.push_back({p[k].x, p[k].y, p[k].z + dz});
        qorPtrGlobalFree(scratch.data);
        return out;
    }
    void extrude(double x, double y, double z) {
        // The setting stays in the emulator block, so later draws of the same test are extruded
        // too.
        e_->flags3D.extrusionOn = 1;
        e_->flags3D.extrusionVector[0] = x;
        e_->flags3D.extrusionVector[1] = y;
        e_->flags3D.extrusionVector[2] = z;
    }
    std::vector<DriverElement> draw() {
        // Marking directly before the call limits the answer to what this one ellipse sent;
        // elements from the setup of the scene are left out.
        markDriver();
        EmulEllipse(&centre, ends);
        return driverSinceMark();
    }
};

TEST_F(Ellipse3DTest, EachShownViewGetsAnEllipseAndTheEdgeOnViewAFlattenedPolygon) {
    // Four views but three expected elements: the third entry has status 0 and is not shown. The
    // fourth uses the same matrix and is shown, so a mix-up of the two would change the count and
    // not the points.
    setViews({{twem_test::kIdentity}, {kAlongY}, {kTurned, 0}, {kTurned}});
    const auto got = draw();
    ASSERT_EQ(codes(got), (std::vector<int32_t>{kEllipse, kPolygon, kEllipse}));
    expectPoints(flatPoints(got[0]), {{1, 2, 0}, {4, 2, 0}, {1, 3, 0}});
    // Seen along y the ellipse is the segment z = 1 from x = -2 to x = 4:
    // the flattened points, projected.
    P3s edgeOn;
    // kAlongY keeps x and puts z into y, so (p.x, p.z) is the projected point; y goes to the depth
    // and is lost.
    for (const P3 &p : flattened(0.0)) edgeOn.push_back({p.x, p.z, 0});
    // Two empty lists would match each other, so the flattening is first shown to have given a
    // real outline.
    ASSERT_GT(edgeOn.size(), 8u);
    expectPoints(flatPoints(got[1]), edgeOn);
    // By (10 - 2y, 2x) the centre (1, 2) goes to (6, 2), the end (4, 2) to (6, 8) and the end (1,
    // 3) to (4, 2). An ellipse needs its three points projected and no flattening.
    expectPoints(flatPoints(got[2]), {{6, 2, 0}, {6, 8, 0}, {4, 2, 0}});
}

TEST_F(Ellipse3DTest, AWideLineDrawsNoEllipseAndAnOpenFigureTakesItsPoints) {
    setViews({{twem_test::kIdentity}});
    lineWidth(0.5);
    EXPECT_TRUE(draw().empty());
    // Back to zero before the next half, where nothing drawn must be due to the open figure and
    // not to the width.
    lineWidth(0.0);

    e_->flags.figureOpen = 1;
    EXPECT_TRUE(draw().empty());
    e_->flags.figureOpen = 0;
    const P3s expected = flattened(0.0);
    // The figure keeps 3D points before any view is applied, in the order of the flattening. The
    // comparison is exact, without a tolerance, because no matrix has touched them.
    ASSERT_EQ(e_->figures.buffer3D.count, expected.size());
    const auto *kept = reinterpret_cast<const Vfvpoint3D *>(e_->figures.buffer3D.points);
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(kept[k].x, expected[k].x);
        EXPECT_EQ(kept[k].y, expected[k].y);
        EXPECT_EQ(kept[k].z, expected[k].z);
    }
}

TEST_F(Ellipse3DTest, ADriverWithoutEllipsesGetsTheFlattenedOutlineInEachView) {
    setViews({{twem_test::kIdentity}, {kTurned}});
    // With the support word at 0 even a view that sees the ellipse in full gets the outline, so
    // both elements are polygons with the same number of points.
    e_->support->word[CGI_SUP_ELLIPSE] = 0;
    const auto got = draw();
    ASSERT_EQ(codes(got), (std::vector<int32_t>{kPolygon, kPolygon}));
    P3s front, turned;
    for (const P3 &p : flattened(0.0)) {
        front.push_back({p.x, p.y, 0});
        turned.push_back({10 - 2 * p.y, 2 * p.x, 0});
    }
    expectPoints(flatPoints(got[0]), front);
    expectPoints(flatPoints(got[1]), turned);
}

TEST_F(Ellipse3DTest, AnExtrudedEllipseInTheViewsIsTwoEllipsesAndTheEdgesBetweenThem) {
    setViews({{twem_test::kIdentity}});
    extrude(0, 1, 0);
    const auto got = draw();
    // Extrusion flattens with step 0.2, and one edge is drawn from each point of that ring: the
    // stream is two ellipses followed by ring.size() edges. The ellipses themselves are still sent
    // as three points.
    const P3s ring = flattened(0.2);
    ASSERT_GT(ring.size(), 30u);
    ASSERT_EQ(got.size(), 2 + ring.size());
    EXPECT_EQ(got[0].code, kEllipse);
    EXPECT_EQ(got[1].code, kEllipse);
    // The vector (0, 1, 0) lies in the view plane here, so the second ellipse is the first with 1
    // added to y; its centre (1, 2) becomes (1, 3).
    expectPoints(flatPoints(got[1]), {{1, 3, 0}, {4, 3, 0}, {1, 4, 0}});
    for (size_t k = 0; k < ring.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[2 + k].code, kPolyline);
        expectPoints(flatPoints(got[2 + k]), {{ring[k].x, ring[k].y, 0}, {ring[k].x, ring[k].y + 1, 0}});
    }
}

TEST_F(Ellipse3DTest, AnExtrudedEllipseOnA3DDriverIsTwoEllipse3DAndTheLine3DEdges) {
    // This flag sends the drawing past the views, and no view is set up in this test. The elements
    // carry unprojected points, so z counts in the comparison: 1 for the near ellipse, 1 + 5 = 6
    // for the far one.
    e_->flags3D.driverDoes3D = 1;
    extrude(0, 0, 5);
    const auto got = draw();
    const P3s ring = flattened(0.2);
    ASSERT_EQ(got.size(), 2 + ring.size());
    EXPECT_EQ(got[0].code, kEllipse3D);
    expectPoints(deepPoints(got[0]), {{1, 2, 1}, {4, 2, 1}, {1, 3, 1}});
    EXPECT_EQ(got[1].code, kEllipse3D);
    expectPoints(deepPoints(got[1]), {{1, 2, 6}, {4, 2, 6}, {1, 3, 6}});
    for (size_t k = 0; k < ring.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[2 + k].code, kLine3D);
        expectPoints(deepPoints(got[2 + k]), {ring[k], {ring[k].x, ring[k].y, ring[k].z + 5}});
    }
}

TEST_F(Ellipse3DTest, A3DDriverWithout3DEllipsesGetsTheFlattenedEllipseAsLine3D) {
    e_->flags3D.driverDoes3D = 1;
    e_->support->word[CGI_SUP_ELLIPSE_3D] = 0;
    extrude(0, 0, 5);
    const auto got = draw();
    const P3s ring = flattened(0.2);
    // The total is the same as with 3D ellipses: the two outlines take the places of the two
    // ellipses, and the connecting edges follow. The edges are counted here without looking at
    // their points.
    ASSERT_EQ(got.size(), 2 + ring.size());
    EXPECT_EQ(got[0].code, kLine3D);
    expectPoints(deepPoints(got[0]), ring);
    EXPECT_EQ(got[1].code, kLine3D);
    expectPoints(deepPoints(got[1]), flattened(0.2, 5));
}

TEST_F(Ellipse3DTest, ADriverThatExtrudesGetsTheEllipseAlone) {
    e_->flags3D.driverDoes3D = 1;
    // A driver that claims extrusion gets neither the second ellipse nor the edges, although the
    // vector is set.
    e_->support->word[CGI_SUP_EXTRUSION] = 0xFFFFFFFFu;
    extrude(0, 0, 5);
    EXPECT_EQ(codes(draw()), (std::vector<int32_t>{kEllipse3D}));
}

TEST_F(Ellipse3DTest, TheModellingTransformsMoveTheEllipseAndTurnTheExtrusionVector) {
    e_->flags3D.driverDoes3D = 1;
    TranRecord r{};
    r.dim = TRAN_DIM_3D;
    r.kind = TRAN_KIND_TRANSLATION;
    // Ones on the diagonal and 10 at index 3 make a row-major matrix that moves x by 10. The
    // centre (1, 2, 1) comes out at (11, 2, 1), and the far centre at (11, 2, 6). Had the vector
    // been moved like a point, the far ellipse would be shifted in x a second time, to 21.
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    r.m[3] = 10;
    TranStackNewNode(&e_->tranStack, &r, 1, 0);
    extrude(0, 0, 5);
    const auto got = draw();
    // The stack is emptied before the fatal check below, so an early return cannot leave the node
    // behind.
    TranStackDestroy(&e_->tranStack);
    ASSERT_GE(got.size(), 2u);
    expectPoints(deepPoints(got[0]), {{11, 2, 1}, {14, 2, 1}, {11, 3, 1}});
    // A translation leaves the vector as it is.
    expectPoints(deepPoints(got[1]), {{11, 2, 6}, {14, 2, 6}, {11, 3, 6}});
}

TEST_F(Ellipse3DTest, TheArcAndEllipseElementsCarryTheirPointsInOrder) {
    // Different z values in the arc, 0, 2 and 4, and three different ellipse points make a swapped
    // or dropped point visible. The elements are sent directly, without the drawing code in
    // between.
    const Vfvpoint3D arc[3] = {point3D(1, 0, 0), point3D(0, 1, 2), point3D(-1, 0, 4)};
    const Vfvpoint3D ellipse[3] = {point3D(5, 6, 7), point3D(8, 6, 7), point3D(5, 9, 7)};
    markDriver();
    Send3DCa3Pt(arc);
    Send3DEllipse(ellipse);
    const auto got = driverSinceMark();
    ASSERT_EQ(codes(got), (std::vector<int32_t>{kArc3Pt3D, kEllipse3D}));
    expectPoints(deepPoints(got[0]), {{1, 0, 0}, {0, 1, 2}, {-1, 0, 4}});
    expectPoints(deepPoints(got[1]), {{5, 6, 7}, {8, 6, 7}, {5, 9, 7}});
}

TEST_F(Ellipse3DTest, EveryAllocationFailureDrawsLessReportsError300AndLeaksNothing) {
    setViews({{twem_test::kIdentity}, {kAlongY}});
    // Extrusion is left on for the four cases, so each run goes through the far outline and the
    // connecting edges as well as the first outline.
    extrude(0, 0, 5);
    struct Case {
        const char *name;
        uint32_t driverDoes3D;
        uint32_t ellipses;  // support word 15 and 77
    };
    const Case cases[] = {{"views", 0, 0xFFFFFFFFu}, {"views, flattened", 0, 0}, {"3D", 1, 0xFFFFFFFFu},
                          {"3D, flattened", 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->flags3D.driverDoes3D = c.driverDoes3D;
        // Both support words get the same value, since which one matters depends on whether the
        // case draws through views or in 3D.
        e_->support->word[CGI_SUP_ELLIPSE] = e_->support->word[CGI_SUP_ELLIPSE_3D] = c.ellipses;
        expectEachFailureDrawsLess([] {}, [&] { EmulEllipse(&centre, ends); }, 2);
    }
}

TEST_F(Ellipse3DTest, TheProducersEllipseReachesEachViewThroughItsHandler) {
    setViews({{twem_test::kIdentity}, {kAlongY}});
    markDriver();
    // The ends are passed as six numbers in one array, first (4, 2, 1), then (1, 3, 1). The
    // temporary arrays live until the call has returned, which is long enough as the results are
    // read from the driver stream.
    C_Ellip3D(h_, twem_test::vdc16({1, 2, 1}).data(), twem_test::vdc16({4, 2, 1, 1, 3, 1}).data());
    const auto got = driverSinceMark();
    ASSERT_EQ(codes(got), (std::vector<int32_t>{kEllipse, kPolygon}));
    expectPoints(flatPoints(got[0]), {{1, 2, 0}, {4, 2, 0}, {1, 3, 0}});
    P3s edgeOn;
    for (const P3 &p : flattened(0.0)) edgeOn.push_back({p.x, p.z, 0});
    expectPoints(flatPoints(got[1]), edgeOn);
}

TEST_F(Ellipse3DTest, NoShownViewDrawsNothing) {
    // A view that exists but has status 0, then no views at all: two different ways to have
    // nothing to draw on.
    setViews({{twem_test::kIdentity, 0}});
    EXPECT_TRUE(draw().empty());
    setViews({});
    EXPECT_TRUE(draw().empty());
}

}  // namespace
