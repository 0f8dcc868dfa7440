// Wide 3D lines: the quadrilateral of a segment and its corner order, the
// mitre where two quadrilaterals meet (the parallel fall-back, the mitre
// too long to take), and EmWideLine through EmulPoly to a recording
// driver: the widths at 0.0 inside one group and restored after it,
// tapering between runs of two widths, near-duplicate points dropped,
// closed outlines with their closing quadrilateral, invisible edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/allocation_failures.h"
#include "support/projected_scene.h"

namespace {

using twem_test::Bytes;
using twem_test::kIdentity;
using twem_test::P3;
using twem_test::P3s;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::SentElement;

constexpr uint32_t kWideOutline = EM_POLY_WIDE_TEST | EM_POLY_RUN_EDGES;

std::vector<Vfvpoint> quadOf(const Pts &corners) { return twem_test::records(corners); }
Pts ptsOf(const Vfvpoint *q) {
    Pts out;
    for (int i = 0; i < 4; ++i) out.push_back({q[i].x, q[i].y, q[i].flag});
    return out;
}

TEST(WidePoly, CornersRunStartLeftEndLeftEndRightStartRight) {
    struct Case {
        const char *name;
        P3 from, to;
        double ws, we;
        Pts corners;
    };
    const Case cases[] = {
        {"along x, tapering", {0, 0, 5}, {10, 0, 5}, 1, 2, {{0, 1}, {10, 2}, {10, -2}, {0, -1}}},
        {"down y", {3, 4, 0}, {3, -6, 0}, 0.5, 0.5, {{3.5, 4}, {3.5, -6}, {2.5, -6}, {2.5, 4}}},
        {"diagonal", {0, 0, 0}, {3, 4, 0}, 5, 5, {{-4, 3}, {-1, 7}, {7, 1}, {4, -3}}},
        {"no length in x and y: the ends themselves", {2, 2, 0}, {2, 2, 9}, 1, 1, {{2, 2}, {2, 2}, {2, 2}, {2, 2}}},
        {"a length whose square underflows", {0, 0, 0}, {0, 1e-200, 0}, 1, 1, {{-1, 0}, {-1, 1e-200}, {1, 1e-200}, {1, 0}}},
        {"a length whose square overflows", {0, 0, 0}, {3e200, 4e200, 0}, 5, 5,
         {{-4, 3}, {3e200 - 4, 4e200 + 3}, {3e200 + 4, 4e200 - 3}, {4, -3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vfvpoint3D> segment = twem_test::records3D({c.from, c.to});
        Vfvpoint q[4];
        GetWidePoly(c.ws, c.we, q, segment.data());
        EXPECT_TRUE(twem_test::samePoints(c.corners, ptsOf(q)));
    }
}

TEST(WidePoly, JointsAreMitredOnlyWhileTheMitreIsShort) {
    struct Case {
        const char *name;
        Pts a, b;          // quadrilaterals before the joint
        double w;
        Pts aAfter, bAfter;
    };
    const Case cases[] = {
        {"right angle: mitred at the corner points",
         {{0, 1}, {10, 1}, {10, -1}, {0, -1}},
         {{9, 0}, {9, 10}, {11, 10}, {11, 0}},
         1,
         {{0, 1}, {9, 1}, {11, -1}, {0, -1}},
         {{9, 1}, {9, 10}, {11, 10}, {11, -1}}},
        {"straight on: parallel sides, the first quadrilateral's end corners",
         {{0, 1}, {10, 1}, {10, -1}, {0, -1}},
         {{10.5, 1}, {20, 1}, {20, -1}, {10.5, -1}},
         1,
         {{0, 1}, {10, 1}, {10, -1}, {0, -1}},
         {{10, 1}, {20, 1}, {20, -1}, {10, -1}}},
        {"hairpin: the mitre would reach too far, both keep their corners",
         {{0, 1}, {10, 1}, {10, -1}, {0, -1}},
         {{9.72, -0.96}, {-14.28, 6.04}, {-13.72, 7.96}, {10.28, 0.96}},
         1,
         {{0, 1}, {10, 1}, {10, -1}, {0, -1}},
         {{9.72, -0.96}, {-14.28, 6.04}, {-13.72, 7.96}, {10.28, 0.96}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vfvpoint> a = quadOf(c.a), b = quadOf(c.b);
        IntersectPoints(a.data(), b.data(), c.w);
        EXPECT_TRUE(twem_test::samePoints(c.aAfter, ptsOf(a.data())));
        EXPECT_TRUE(twem_test::samePoints(c.bAfter, ptsOf(b.data())));
    }
}

class WideLineTest : public twem_test::ProjectedScene {
protected:
    void SetUp() override {
        ProjectedScene::SetUp();
        if (HasFatalFailure()) return;
        setViews({{kIdentity}});
    }
    // Draws the points through EmulPoly and gives back the polygons the
    // driver received (the other elements in codes).
    std::vector<Pts> draw(const P3s &points, uint32_t flags, const std::vector<EmAttrRun> &runs = {}) {
        EmBuff &b = filled(EmObjectBuff, points);
        markDriver();
        EmulPoly(&b, flags, runs.empty() ? nullptr : runs.data(), static_cast<uint32_t>(runs.size()));
        std::vector<Pts> polygons;
        codes.clear();
        for (const SentElement &s : sentSinceMark()) {
            codes.push_back(s.code);
            if (s.code == 0x407) polygons.push_back(s.points);
        }
        return polygons;
    }
    std::vector<int32_t> codes;
};

EmAttrRun widthRun(uint32_t count, double width, uint16_t visible = 1) {
    EmAttrRun r{};
    r.count = count;
    r.width = width;
    r.visible = visible;
    return r;
}

TEST_F(WideLineTest, WidthsAreZeroInsideOneGroupAndRestoredAfterIt) {
    lineWidth(2.0);
    edgeWidth(0.75);
    const std::vector<Pts> polygons = draw({{0, 0, 0}, {10, 0, 0}}, kWideOutline | EM_POLY_OPEN);
    // The view looks along z, so the quadrilateral, an area, is filled
    // solid in the line colour.
    EXPECT_EQ(codes, (std::vector<int32_t>{0x503, 0x51C, 0x0FC, 0x516, 0x517, 0x407, 0x516, 0x517, 0x0FB, 0x503,
                                           0x51C}));
    const auto writes = driver_.writes();
    EXPECT_TRUE(twem_test::sent(0x503, 8).f64(0.0).matches(writes[mark_].bytes));
    EXPECT_TRUE(twem_test::sent(0x51C, 8).f64(0.0).matches(writes[mark_ + 1].bytes));
    EXPECT_TRUE(twem_test::sent(0x503, 8).f64(2.0).matches(writes[mark_ + 9].bytes));
    EXPECT_TRUE(twem_test::sent(0x51C, 8).f64(0.75).matches(writes[mark_ + 10].bytes));
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {10, 1}, {10, -1}, {0, -1}}, polygons[0]));
    EXPECT_EQ(buffer(EmObjectBuff).count, 0u) << "emptied";
}

TEST_F(WideLineTest, ThinLinesAndSinglePointsDrawNoGroup) {
    struct Case {
        const char *name;
        double width;
        P3s points;
        uint32_t flags;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"no width: a polyline", 0.0, {{0, 0, 0}, {10, 0, 0}}, kWideOutline | EM_POLY_OPEN, {0x401}},
        {"no wide test asked: a polyline", 3.0, {{0, 0, 0}, {10, 0, 0}}, EM_POLY_OPEN, {0x401}},
        {"one point: nothing", 3.0, {{0, 0, 0}}, kWideOutline | EM_POLY_OPEN, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lineWidth(c.width);
        draw(c.points, c.flags);
        EXPECT_EQ(codes, c.codes);
    }
    // EmWideLine itself with one point: no group either.
    EmBuff &one = filled(EmObjectBuff, {{1, 1, 1}});
    markDriver();
    EmWideLine(&one, kWideOutline, nullptr, 0);
    EXPECT_TRUE(sentSinceMark().empty());
}

TEST_F(WideLineTest, ACollinearJointTakesTheParallelFallBack) {
    lineWidth(2.0);
    const std::vector<Pts> polygons = draw({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, kWideOutline | EM_POLY_OPEN);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {10, 1}, {10, -1}, {0, -1}}, polygons[0]));
    EXPECT_TRUE(twem_test::samePoints({{10, 1}, {20, 1}, {20, -1}, {10, -1}}, polygons[1]));
}

TEST_F(WideLineTest, ARightAngleIsMitredAndAHairpinIsNot) {
    lineWidth(2.0);
    std::vector<Pts> polygons = draw({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, kWideOutline | EM_POLY_OPEN);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {9, 1}, {11, -1}, {0, -1}}, polygons[0]));
    EXPECT_TRUE(twem_test::samePoints({{9, 1}, {9, 10}, {11, 10}, {11, -1}}, polygons[1]));

    // Back almost the way it came: the quadrilaterals keep their ends.
    polygons = draw({{0, 0, 0}, {10, 0, 0}, {0, 1, 0}}, kWideOutline | EM_POLY_OPEN);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {10, 1}, {10, -1}, {0, -1}}, polygons[0]));
    EXPECT_NEAR(polygons[1][0].x, 10 - 1 / std::sqrt(101.0), 1e-12);
}

TEST_F(WideLineTest, ASegmentBetweenRunsTapersFromOneHalfWidthToTheOther) {
    lineWidth(0.5);
    const std::vector<Pts> polygons = draw({{0, 0, 0}, {10, 0, 0}, {10, 0.0, 0}, {30, 0, 0}},
                                           kWideOutline | EM_POLY_OPEN, {widthRun(1, 2.0), widthRun(3, 4.0)});
    // The third point repeats the second and is dropped.
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {10, 2}, {10, -2}, {0, -1}}, polygons[0]));
    EXPECT_TRUE(twem_test::samePoints({{10, 2}, {30, 2}, {30, -2}, {10, -2}}, polygons[1]));
}

TEST_F(WideLineTest, ARunOfNoWidthGivesItsPointsNone) {
    // The wide run tapers into the thin one, whose segment has no width:
    // its outline lies along the line, drawn with the driver's zero widths.
    lineWidth(3.0);
    const std::vector<Pts> polygons = draw({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, kWideOutline | EM_POLY_OPEN,
                                           {widthRun(1, 2.0), widthRun(2, 0.0)});
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {10, 0}, {10, 0}, {0, -1}}, polygons[0]));
    EXPECT_TRUE(twem_test::samePoints({{10, 0}, {20, 0}, {20, 0}, {10, 0}}, polygons[1]));
}

TEST_F(WideLineTest, ASegmentStraightUpDrawsNothingAndLeavesItsNeighboursWhole) {
    // The second segment rises in z only: no direction in x and y, so no
    // quadrilateral and no mitre, and no corner that is not a number.
    lineWidth(2.0);
    const std::vector<Pts> polygons =
        draw({{0, 0, 0}, {10, 0, 0}, {10, 0, 50}, {10, 10, 50}}, kWideOutline | EM_POLY_OPEN);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {10, 1}, {10, -1}, {0, -1}}, polygons[0]));
    EXPECT_TRUE(twem_test::samePoints({{9, 0}, {9, 10}, {11, 10}, {11, 0}}, polygons[1]));
}

TEST_F(WideLineTest, NearDuplicatesAreDroppedByComparisonWithTheInputPointBefore) {
    lineWidth(2.0);
    // Box side 100: the tolerance is 0.1.  Each tiny step is within it of
    // the point before, so the whole run of them goes, though together
    // they go 0.45.
    P3s points{{0, 0, 0}};
    for (int i = 1; i <= 9; ++i) points.push_back({0.05 * i, 0, 0});
    points.push_back({100, 0, 0});
    const std::vector<Pts> polygons = draw(points, kWideOutline | EM_POLY_OPEN);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {100, 1}, {100, -1}, {0, -1}}, polygons[0]));

    // All points within the tolerance of one another: nothing but the group.
    draw({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, kWideOutline | EM_POLY_OPEN);
    EXPECT_EQ(codes, (std::vector<int32_t>{0x503, 0x51C, 0x0FC, 0x0FB, 0x503, 0x51C}));
}

TEST_F(WideLineTest, AClosedOutlineDrawsItsClosingQuadrilateralFirstAndMeetsIt) {
    lineWidth(2.0);
    // A square whose last point repeats the first: that point goes, and the
    // four sides are mitred all round.
    const std::vector<Pts> polygons = draw({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}},
                                           kWideOutline | EM_POLY_CLOSED);
    ASSERT_EQ(polygons.size(), 4u);
    // The closing side from (0, 10) down to (0, 0), then the three others.
    EXPECT_TRUE(twem_test::samePoints({{1, 9}, {1, 1}, {-1, -1}, {-1, 11}}, polygons[0]));
    EXPECT_TRUE(twem_test::samePoints({{1, 1}, {9, 1}, {11, -1}, {-1, -1}}, polygons[1]));
    EXPECT_TRUE(twem_test::samePoints({{9, 1}, {9, 9}, {11, 11}, {11, -1}}, polygons[2]));
    EXPECT_TRUE(twem_test::samePoints({{9, 9}, {1, 9}, {-1, 11}, {11, 11}}, polygons[3]));
}

TEST_F(WideLineTest, AnInvisibleEdgeIsNotDrawnButItsNeighboursKeepTheirMitres) {
    lineWidth(2.0);
    const std::vector<Pts> polygons =
        draw({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, kWideOutline | EM_POLY_OPEN,
             {widthRun(1, 2.0), widthRun(1, 2.0, 0), widthRun(2, 2.0)});
    // The segment from point 1 is invisible; the others are drawn, mitred
    // against it.
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 1}, {9, 1}, {11, -1}, {0, -1}}, polygons[0]));
    EXPECT_TRUE(twem_test::samePoints({{9, 9}, {0, 9}, {0, 11}, {11, 11}}, polygons[1]));
}

TEST_F(WideLineTest, WithoutMemoryTheGroupIsStillEndedAndTheWidthsRestored) {
    lineWidth(2.0);
    edgeWidth(0.5);
    const P3s points{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &failing) {
            freePointBuffers();
            EmBuff &b = filled(EmObjectBuff, points);
            markDriver();
            failing.arm();
            EmulPoly(&b, kWideOutline | EM_POLY_OPEN, nullptr, 0);
            failing.disarm();
            const std::vector<int32_t> got = codesSinceMark();
            ASSERT_GE(got.size(), 6u);
            EXPECT_EQ(std::count(got.begin(), got.end(), 0x0FC), 1);
            EXPECT_EQ(got[got.size() - 3], 0x0FB) << "the group ends";
            const auto writes = driver_.writes();
            EXPECT_TRUE(twem_test::sent(0x503, 8).f64(2.0).matches(writes[writes.size() - 2].bytes));
            EXPECT_TRUE(twem_test::sent(0x51C, 8).f64(0.5).matches(writes[writes.size() - 1].bytes));
            const size_t polygons = static_cast<size_t>(std::count(got.begin(), got.end(), 0x407));
            if (failing.clean()) {
                EXPECT_EQ(polygons, 2u);
                EXPECT_EQ(takeProducerError(), 0);
            } else if (failing.reached()) {
                EXPECT_LT(polygons, 2u);
                EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
            }
            freePointBuffers();
        },
        {.scenarioArms = true});
}

TEST_F(WideLineTest, TheQuadrilateralsLieAtTheFirstPointsHeightUnderTheModellingTransforms) {
    e_->flags3D.driverDoes3D = 1;
    lineWidth(2.0);
    draw({{0, 0, 7}, {10, 0, 9}}, kWideOutline | EM_POLY_OPEN);
    std::vector<twem_test::DriverElement> got = driverSinceMark();
    std::vector<twem_test::DriverElement> lines;
    for (const auto &d : got)
        if (d.code == twem_test::kLine3DCode) lines.push_back(d);
    ASSERT_EQ(lines.size(), 1u);
    const P3s corners = twem_test::line3DPoints(lines[0]);
    ASSERT_EQ(corners.size(), 4u);
    for (const P3 &c : corners) EXPECT_EQ(c.z, 7.0);
}

}  // namespace
