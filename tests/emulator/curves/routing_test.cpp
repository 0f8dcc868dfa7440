// The routing of emulated polylines, polygons and polygon sets: under an
// active warp each segment is cut into the pieces its length deserves at
// the driver's resolution (the warp itself bends them in the emitters), a
// block-text region keeps polygons whole, an open figure takes the shapes,
// disjoint polylines go pair by pair, and a failed subdivision buffer
// draws nothing.

#include <gtest/gtest.h>

#include <vector>

#include "emulator/core/scratch_internal.h"
#include "emulator/curves/routing_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace {

using twem_test::Pt;
using twem_test::Pts;
using twem_test::samePoints;
using twem_test::sentElements;

class RoutingTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        // 200 points across a diagonal of 500: a segment of length L gets
        // trunc(0.4 L) points, at least 2.
        e_->support->word[0] = 200;
        e_->vdcExtent[0] = EmulPoint3{0, 0, 0};
        e_->vdcExtent[1] = EmulPoint3{300, 400, 0};
        e_->flags.warpActive = 1;
    }
};

TEST_F(RoutingTest, AWarpCutsEachSegmentIntoThePiecesItsLengthDeserves) {
    struct Case {
        const char *name;
        int32_t code;
        uint32_t extraState;
        Pts input;
        std::vector<Pts> drawn;  // one list per element sent
    };
    const double third = 8.0 / 3.0;
    const Case cases[] = {
        {"2 points deserved: one piece and the end point", 0x401, 0, {{0, 0}, {5, 0}}, {{{0, 0}, {5, 0}}}},
        {"3 points deserved: three pieces", 0x401, 0, {{0, 0}, {8, 0}}, {{{0, 0}, {third, 0}, {2 * third, 0}, {8, 0}}}},
        {"a zero-length segment is its start point", 0x401, 0, {{3, 3}, {3, 3}}, {{{3, 3}, {3, 3}}}},
        {"polygon: every edge, the last back to the start, no end point", 0x407, 0, {{0, 0}, {10, 0}, {10, 5}},
         {{{0, 0}, {2.5, 0}, {5, 0}, {7.5, 0}, {10, 0}, {10, 5}, {7.5, 3.75}, {5, 2.5}, {2.5, 1.25}}}},
        {"polygon set: only the last piece of a closing edge closes", 0x408, 0,
         {{0, 0, 1}, {10, 0, 1}, {10, 5, 3}, {20, 0, 0}, {25, 0, 2}},
         {{{0, 0, 1}, {2.5, 0, 1}, {5, 0, 1}, {7.5, 0, 1}, {10, 0, 1}, {10, 5, 1}, {7.5, 3.75, 1}, {5, 2.5, 1},
           {2.5, 1.25, 3}, {20, 0, 0}, {25, 0, 2}}}},
        {"polygon set: an unclosed last point runs back to its sub-polygon's start", 0x408, 0,
         {{0, 0, 1}, {10, 0, 0}}, {{{0, 0, 1}, {2.5, 0, 1}, {5, 0, 1}, {7.5, 0, 1}, {10, 0, 0}, {7.5, 0, 0},
                                   {5, 0, 0}, {2.5, 0, 0}}}},
        {"block text: a polygon stays whole", 0x407, EMUL_STATE_BLOCK_TEXT, {{0, 0}, {10, 0}, {10, 5}},
         {{{0, 0}, {10, 0}, {10, 5}}}},
        {"block text: a polyline is still cut", 0x401, EMUL_STATE_BLOCK_TEXT, {{0, 0}, {8, 0}},
         {{{0, 0}, {third, 0}, {2 * third, 0}, {8, 0}}}},
        {"disjoint polyline: each pair on its own", 0x402, 0, {{0, 0}, {8, 0}, {1, 1}, {1, 2}},
         {{{0, 0}, {third, 0}, {2 * third, 0}, {8, 0}}, {{1, 1}, {1, 2}}}},
        {"disjoint polyline of an odd count: nothing", 0x402, 0, {{0, 0}, {8, 0}, {1, 1}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->state = EMUL_STATE_PICTURE_BODY | c.extraState;
        const auto got = writePointList(c.code, c.input);
        ASSERT_EQ(got.size(), c.drawn.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.code == 0x402 ? 0x401 : c.code);
            EXPECT_TRUE(samePoints(c.drawn[i], got[i].points)) << "element " << i;
        }
    }
}

TEST_F(RoutingTest, AnOpenFigureTakesTheShapesAndNothingIsDrawn) {
    e_->flags.figureOpen = 1;
    Pts shape{{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    for (int32_t code : {0x401, 0x402, 0x407, 0x408}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(writePointList(code, shape).empty());
    }
    // So does a 3D polygon set.
    std::vector<Vfvpoint3D> points(3);
    e_->flags3D.content3D = 1;
    em_pgs3D(3, points.data());
    EXPECT_EQ(e_->pointBuffers[EmObjectBuff].count, 0u);
}

TEST_F(RoutingTest, NoPointDrawsNothingAndTheCallersPointsStayAsTheyWere) {
    std::vector<Vfvpoint> points = twem_test::records({{0, 0, 1}, {8, 0, 1}, {8, 8, 3}});
    const std::vector<Vfvpoint> before = points;
    using Route = int32_t (*)(int32_t, Vfvpoint *);
    for (Route route : {&em_pl, &em_pg, &em_pgs, &em_dpl}) {
        markDriver();
        EXPECT_EQ(route(0, points.data()), 0);
        EXPECT_TRUE(sentSinceRun().empty());
        route(3, points.data());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, before[i].x);
            EXPECT_EQ(points[i].y, before[i].y);
        }
    }
}

TEST_F(RoutingTest, AFailedSubdivisionBufferDrawsNothing) {
    std::vector<Vfvpoint> points = twem_test::records({{0, 0}, {8, 0}, {8, 8}});
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            markDriver();
            run.arm();
            em_pg(3, points.data());
            run.disarm();
            // The emulator's reusable blocks go, so that every run asks for them again.
            freeScratchBlocks(e_);
            const auto got = sentElements(driver_.writes(), mark_);
            if (takeProducerError() == 0) {
                ASSERT_EQ(got.size(), 1u);
                EXPECT_EQ(got[0].points.size(), 10u) << "3 + 3 + 4 pieces";
            } else {
                EXPECT_FALSE(run.clean());
                EXPECT_TRUE(got.empty());
            }
        },
        {.scenarioArms = true, .limit = 10});
}

}  // namespace
