// The squeezing of repeated points: runs of points equal in x and y shrink
// to their first point, in place; flags stay in their slots.

#include <gtest/gtest.h>

#include <vector>

#include "emulator/curves/curves_internal.h"
#include "support/point_lists.h"

namespace {

using twem_test::Pt;
using twem_test::Pts;
using twem_test::records;
using twem_test::samePoints;

TEST(PointElimination, RunsOfEqualPointsShrinkToOneAndFlagsStayInTheirSlots) {
    const Pt a{1, 2, 1}, b{3, 4, 1};
    struct Case {
        const char *name;
        Pts input;
        Pts kept;  // with the flags of their slots after the squeeze
    };
    const Case cases[] = {
        {"A A A", {a, a, a}, {a}},
        {"A B A stays", {a, b, a}, {a, b, a}},
        {"A A B B", {a, a, b, b}, {a, b}},
        {"a single point", {a}, {a}},
        {"points differing only in their flag are equal", {{1, 2, 1}, {1, 2, 2}, {3, 4, 3}}, {{1, 2, 1}, {3, 4, 2}}},
        {"-0.0 equals 0.0", {{0.0, -0.0}, {-0.0, 0.0}, {1, 1}}, {{0.0, -0.0}, {1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vfvpoint> points = records(c.input);
        const int32_t n = EmElimPts(static_cast<int32_t>(points.size()), points.data());
        ASSERT_EQ(n, static_cast<int32_t>(c.kept.size()));
        Pts got;
        for (int32_t i = 0; i < n; ++i) got.push_back({points[i].x, points[i].y, points[i].flag});
        EXPECT_TRUE(samePoints(c.kept, got));
    }
    EXPECT_EQ(EmElimPts(0, nullptr), 0);
}

}  // namespace
