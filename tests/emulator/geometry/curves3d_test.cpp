// NURBS curves and poly-splines in 3D: one curve per shown view, drawn from
// the control points as that view sees them, the caller's points taken
// through the modelling transforms, nothing for a driver that draws 3D or
// for counts that cannot describe the curve.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emulator/curves/curves_internal.h"
#include "support/curve_ground_truth.h"
#include "support/shown_views.h"

namespace {

using twem_test::kFrontView;
using twem_test::kSideView;
using twem_test::records3D;
using twem_test::Pt;
using twem_test::P3;
using twem_test::P3s;
using twem_test::Pts;
using twem_test::through;
using twem_test::Matrix;

constexpr int32_t kPolyline = 0x401;

// A rational quadratic whose control points leave the plane z = 0, so that
// the two views see different curves.
const std::vector<P3> kControl{{0, 0, 0}, {2, 4, 1}, {6, 4, 3}, {8, 0, 5}, {9, 3, 7}};
const std::vector<double> kKnots{0, 0, 0, 0.3, 0.6, 1, 1, 1};
const std::vector<double> kWeights{1, 2, 0.5, 1, 1.5};
constexpr int32_t kOrder = 3;

Pts projected(const Matrix &m, const std::vector<P3> &points) {
    Pts out;
    for (const P3 &p : points) out.push_back(through(m, p));
    return out;
}

class Curves3DTest : public twem_test::ShownViewsTest {
protected:
    std::vector<twem_test::SentElement> drawn() {
        auto got = twem_test::sentElements(driver_.writes(), mark_);
        markDriver();
        return got;
    }
};

TEST_F(Curves3DTest, EachShownViewDrawsTheNurbsCurveOfItsProjectedControlPoints) {
    showViews({kFrontView, kSideView});
    std::vector<Vfvpoint3D> points = records3D(kControl);
    EmulNurbs(kOrder, 5, kKnots.data(), kWeights.data(), points.data(), 0, 1);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 2u);
    for (size_t v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        const Matrix &m = v == 0 ? kFrontView : kSideView;
        const Pts control = projected(m, kControl);
        EXPECT_EQ(got[v].code, kPolyline);
        ASSERT_GE(got[v].points.size(), 99u);
        // The samples of the 2D emulator, from 0 by 1/99: the curve of the
        // projected control points by de Boor's construction.
        for (size_t i = 0; i < got[v].points.size(); ++i) {
            const Pt expected = twem_test::deBoor(kOrder, kKnots, control, std::min(1.0, i / 99.0), kWeights);
            EXPECT_NEAR(got[v].points[i].x, expected.x, 1e-9) << i;
            EXPECT_NEAR(got[v].points[i].y, expected.y, 1e-9) << i;
        }
    }
}

TEST_F(Curves3DTest, TheNurbsControlPointsGoThroughTheModellingTransformsInPlace) {
    showViews({kFrontView});
    pushTransform(TRAN_KIND_TRANSLATION, {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1});
    std::vector<Vfvpoint3D> points = records3D(kControl);
    EmulNurbs(kOrder, 5, kKnots.data(), kWeights.data(), points.data(), 0, 1);
    EXPECT_DOUBLE_EQ(points[4].x, 19.0);
    EXPECT_DOUBLE_EQ(points[4].z, 37.0);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].points.front().x, 10.0, 1e-12);
    EXPECT_NEAR(got[0].points.front().y, 20.0, 1e-12);
}

TEST_F(Curves3DTest, NothingIsDrawnForBadCountsHiddenViewsOrADriverThatDraws3D) {
    showViews({kFrontView});
    std::vector<Vfvpoint3D> points = records3D(kControl);
    struct Case {
        const char *what;
        int32_t order, n;
    };
    for (const Case &c : {Case{"order 0", 0, 5}, Case{"negative order", -3, 5}, Case{"fewer points than the order", 4, 3},
                          Case{"no points", 3, 0}, Case{"negative count", 3, -5}}) {
        SCOPED_TRACE(c.what);
        EmulNurbs(c.order, c.n, kKnots.data(), kWeights.data(), points.data(), 0, 1);
        EXPECT_TRUE(drawn().empty());
    }
    e_->views.array[0].status = 0;
    EmulNurbs(kOrder, 5, kKnots.data(), kWeights.data(), points.data(), 0, 1);
    EXPECT_TRUE(drawn().empty());
    e_->views.array[0].status = EM_VIEW_SHOWN;
    e_->flags3D.driverDoes3D = 1;
    EmulNurbs(kOrder, 5, kKnots.data(), kWeights.data(), points.data(), 0, 1);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(Curves3DTest, NurbsControlPointsKeptInTheObjectBufferAreReadWhereTheyAre) {
    showViews({kFrontView});
    EmBuff &object = e_->pointBuffers[EmObjectBuff];
    const std::vector<Vfvpoint3D> points = records3D(kControl);
    ASSERT_EQ(EmBuffData(&object, points.data(), 5, sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
    EmulNurbs(kOrder, 5, kKnots.data(), kWeights.data(), static_cast<Vfvpoint3D *>(object.data), 0, 1);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 1u);
    const Pt expected = twem_test::deBoor(kOrder, kKnots, projected(kFrontView, kControl), 50 / 99.0, kWeights);
    EXPECT_NEAR(got[0].points[50].x, expected.x, 1e-9);
    EXPECT_NEAR(got[0].points[50].y, expected.y, 1e-9);
}

TEST_F(Curves3DTest, EachShownViewDrawsThePolySplineOfItsProjectedPoints) {
    const std::vector<P3> through3D{{0, 0, 0}, {3, 5, 2}, {7, 6, 4}, {10, 1, 8}};
    // The reference: the 2D poly-spline of each view's projected points.
    std::vector<std::vector<twem_test::SentElement>> reference;
    for (const Matrix &m : {kFrontView, kSideView}) {
        const std::vector<Vfvpoint> flat = twem_test::records(projected(m, through3D));
        em_polyspline(flat.data(), 4, 0);
        reference.push_back(drawn());
        ASSERT_FALSE(reference.back().empty());
    }
    showViews({kFrontView, kSideView});
    const std::vector<Vfvpoint3D> points = records3D(through3D);
    ASSERT_EQ(EmBuffData(&e_->pointBuffers[EmObjectBuff], points.data(), 4, sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
    EmulPolySpline();
    const auto got = drawn();
    ASSERT_EQ(got.size(), reference[0].size() + reference[1].size());
    size_t k = 0;
    for (const auto &view : reference)
        for (const twem_test::SentElement &element : view) {
            SCOPED_TRACE(k);
            EXPECT_EQ(got[k].code, element.code);
            ASSERT_EQ(got[k].points.size(), element.points.size());
            for (size_t i = 0; i < element.points.size(); ++i) {
                EXPECT_DOUBLE_EQ(got[k].points[i].x, element.points[i].x);
                EXPECT_DOUBLE_EQ(got[k].points[i].y, element.points[i].y);
            }
            ++k;
        }

    // A driver that draws 3D gets nothing here.
    e_->flags3D.driverDoes3D = 1;
    EmulPolySpline();
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
