// CAD rays and infinite lines: their ends cut to a 2D extent, and the
// 2-point polylines each shown view gets, with the views that see a ray
// end-on and the zero direction drawing nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/shown_views.h"

namespace {

using twem_test::DriverElement;
using twem_test::kFrontView;
using twem_test::kSideView;
using twem_test::kTopView;
using twem_test::Pt;
using twem_test::P3;
using twem_test::P3s;

constexpr int32_t kPolyline = 0x401;

class CadRayTest : public twem_test::ShownViewsTest {
protected:
    // EmGetACADRayPts in the extent (0, 0)-(10, 10), read back from the
    // second context's point slots.
    std::vector<Pt> ends(Pt p, Pt d, int16_t kind) {
        Vfvpoint extent[2]{};
        extent[1].x = extent[1].y = 10.0;
        const double point[2] = {p.x, p.y}, direction[2] = {d.x, d.y};
        Cvpoint out[2]{};
        std::memset(out, 0x7F, sizeof out);
        EmGetACADRayPts(point, direction, kind, extent, out);
        std::vector<Pt> got;
        for (const Cvpoint &slot : out)
            got.push_back({_Cvdc_to_CDOUBLE(e_->second, &slot.x), _Cvdc_to_CDOUBLE(e_->second, &slot.y)});
        return got;
    }
    // The ends of each polyline the driver received.
    std::vector<std::vector<Pt>> lines() {
        std::vector<std::vector<Pt>> got;
        for (const twem_test::SentElement &element : twem_test::sentElements(driver_.writes(), mark_)) {
            EXPECT_EQ(element.code, kPolyline);
            std::vector<Pt> line;
            for (const Pt &p : element.points) line.push_back(p);
            got.push_back(line);
        }
        markDriver();
        return got;
    }
};

constexpr int16_t kRay = EM_CAD_RAY, kLine = 1;

struct RayCase {
    const char *what;
    Pt point, direction;
    int16_t kind;
    Pt first, second;
};
const RayCase kRayCases[] = {
    {"line of slope 2 leaves through the top and the bottom", {5, 5}, {1, 2}, kLine, {7.5, 10}, {2.5, 0}},
    {"line of slope 2 given the other way round", {5, 5}, {-1, -2}, kLine, {7.5, 10}, {2.5, 0}},
    {"line of slope 1/2 leaves through the sides", {5, 5}, {2, 1}, kLine, {10, 7.5}, {0, 2.5}},
    {"line of slope 1 leaves through a side and just through the bottom", {2.5, 2}, {1, 1}, kLine, {10, 9.5}, {0.5, 0}},
    {"vertical line", {3, 5}, {0, -4}, kLine, {3, 10}, {3, 0}},
    {"line too steep for a slope of its own is vertical", {5, 5}, {1e-320, 1}, kLine, {5, 10}, {5, 0}},
    {"ray too flat for a slope of its own is horizontal", {5, 5}, {-1, 1e-320}, kRay, {5, 5}, {0, 5}},
    {"horizontal line", {5, 4}, {-2, 0}, kLine, {10, 4}, {0, 4}},
    {"horizontal ray to the left", {5, 5}, {-1, 0}, kRay, {5, 5}, {0, 5}},
    {"horizontal ray to the right", {5, 5}, {3, 0}, kRay, {5, 5}, {10, 5}},
    {"vertical ray up", {2, 5}, {0, 1}, kRay, {2, 5}, {2, 10}},
    {"vertical ray down", {2, 5}, {0, -1}, kRay, {2, 5}, {2, 0}},
    {"ray of slope 2 leaves through the top", {5, 5}, {1, 2}, kRay, {5, 5}, {7.5, 10}},
    {"ray of slope 2 backwards leaves through the bottom", {5, 5}, {-1, -2}, kRay, {5, 5}, {2.5, 0}},
    {"ray of slope 1/2 leaves through the right side", {5, 5}, {2, 1}, kRay, {5, 5}, {10, 7.5}},
    {"ray of slope -1/2 leaves through the left side", {5, 5}, {-2, 1}, kRay, {5, 5}, {0, 7.5}},
};

TEST_F(CadRayTest, RaysAndLinesEndWhereTheyLeaveTheExtent) {
    for (const RayCase &c : kRayCases) {
        SCOPED_TRACE(c.what);
        const std::vector<Pt> got = ends(c.point, c.direction, c.kind);
        EXPECT_DOUBLE_EQ(got[0].x, c.first.x);
        EXPECT_DOUBLE_EQ(got[0].y, c.first.y);
        EXPECT_DOUBLE_EQ(got[1].x, c.second.x);
        EXPECT_DOUBLE_EQ(got[1].y, c.second.y);
    }
}

TEST_F(CadRayTest, ADirectionWithoutLengthOrNumbersAndEndsBeyondNumbersWriteNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Pt point, direction;
        int16_t kind;
    };
    // The last: a ray from above the extent at a slope so flat that it would
    // come down to the top side only beyond the largest double.
    for (const Case &c : {Case{{5, 5}, {0, 0}, kLine}, Case{{5, 5}, {nan, 1}, kLine}, Case{{5, 5}, {1, nan}, kRay},
                          Case{{5, 5}, {INFINITY, 0}, kRay}, Case{{5, 20}, {1, 1e-310}, kRay}}) {
        SCOPED_TRACE(c.direction.y);
        const std::vector<Pt> got = ends(c.point, c.direction, c.kind);
        // The slots keep the fill bytes they had.
        Cvpoint untouched;
        std::memset(&untouched, 0x7F, sizeof untouched);
        const double fill = _Cvdc_to_CDOUBLE(e_->second, &untouched.x);
        EXPECT_EQ(got[0].x, fill);
        EXPECT_EQ(got[1].y, fill);
    }
}

// The world box of each view is (0, 0, 0)-(10, 10, 10); its 2D extent is
// that box grown by 1% on each axis: (-0.1, -0.1)-(10.1, 10.1) in all three
// views.
TEST_F(CadRayTest, EachShownViewDrawsTheRayCutToItsExtentAndAViewAlongTheRaySkipsIt) {
    showViews({kFrontView, kSideView, kTopView});
    // A line along y through (5, 5, 3): the front view and the side view see
    // it vertical, the top view looks along it.
    const Vfvpoint3D at = twem_test::point3D({5, 5, 3});
    const double alongY[3] = {0, 7, 0};
    EmulCADRay(&at, alongY, kLine);
    auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    const double top = 10.1, bottom = -0.1;
    EXPECT_DOUBLE_EQ(got[0][0].x, 5.0);
    EXPECT_DOUBLE_EQ(got[0][0].y, top);
    EXPECT_DOUBLE_EQ(got[0][1].y, bottom);
    EXPECT_DOUBLE_EQ(got[1][0].x, 3.0);  // the side view sees z across
    EXPECT_DOUBLE_EQ(got[1][0].y, top);
    EXPECT_DOUBLE_EQ(got[1][1].y, bottom);

    // A ray of slope 2 in the plane z = 3 from (5, 5, 3), its direction not
    // of unit length: the front view cuts it at the top, the side view sees
    // it vertical (up), the top view sees it along x (right).
    const double slope2[3] = {3, 6, 0};
    EmulCADRay(&at, slope2, kRay);
    got = lines();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[0][0].x, 5.0);
    EXPECT_DOUBLE_EQ(got[0][0].y, 5.0);
    EXPECT_NEAR(got[0][1].x, 5.0 + (top - 5.0) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(got[0][1].y, top);
    EXPECT_DOUBLE_EQ(got[1][1].x, 3.0);
    EXPECT_DOUBLE_EQ(got[1][1].y, top);
    EXPECT_DOUBLE_EQ(got[2][0].y, 3.0);
    EXPECT_DOUBLE_EQ(got[2][1].x, top);
    EXPECT_DOUBLE_EQ(got[2][1].y, 3.0);
}

TEST_F(CadRayTest, AZeroDirectionAHiddenViewAndADriverThatDraws3DGetNothing) {
    showViews({kFrontView, kSideView});
    const Vfvpoint3D at = twem_test::point3D({5, 5, 3});
    const double zero[3] = {0, 0, 0};
    EmulCADRay(&at, zero, kRay);
    EXPECT_TRUE(lines().empty());

    const double along[3] = {1, 1, 0};
    e_->views.array[0].status = 0;
    EmulCADRay(&at, along, kRay);
    EXPECT_EQ(lines().size(), 1u);

    e_->flags3D.driverDoes3D = 1;
    EmulCADRay(&at, along, kRay);
    EXPECT_TRUE(lines().empty());
}

TEST_F(CadRayTest, ADirectionTooLongOrTooShortForItsSquaredLengthIsStillADirection) {
    showViews({kFrontView});
    const Vfvpoint3D at = twem_test::point3D({5, 5, 0});
    for (const double scale : {1e300, 1e-310}) {
        SCOPED_TRACE(scale);
        const double d[3] = {-scale, 0, 0};
        EmulCADRay(&at, d, kRay);
        const auto got = lines();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_DOUBLE_EQ(got[0][1].x, -0.1);
        EXPECT_DOUBLE_EQ(got[0][1].y, 5.0);
    }
}

TEST_F(CadRayTest, TheModellingTransformsMoveThePointAndTurnTheDirection) {
    showViews({kFrontView});
    // A scale of 2 in x: the point (2, 5, 0) lands on (4, 5, 0), the
    // direction (1, 1, 0) turns to slope 1/2.
    pushTransform(TRAN_KIND_SCALE, {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Vfvpoint3D at = twem_test::point3D({2, 5, 0});
    const double d[3] = {1, 1, 0};
    EmulCADRay(&at, d, kRay);
    const auto got = lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_DOUBLE_EQ(got[0][0].x, 4.0);
    EXPECT_DOUBLE_EQ(got[0][1].x, 10.1);
    EXPECT_NEAR(got[0][1].y, 5.0 + 6.1 / 2, 1e-12);
}

}  // namespace
