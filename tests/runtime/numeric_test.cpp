// Numbers: rounding at halves and at the 32-bit limits, the arc tangent's
// stored constants, tolerant comparisons and the 2x2 solver.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "twem/helpers.h"

namespace {

// Pins down numeric helpers with tables of inputs and exact expected results, concentrating on
// halves, range limits, signed zero and tolerances that are just met. The tests share no state and
// call plain functions, with a trace naming the failing row. Here both rounding functions must
// agree on every row, clamp what does not fit 32 bits and turn NaN into 0.
TEST(Numeric, RoundingGoesHalfAwayFromZeroAndSaturates) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        int32_t expected;
    };
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.5, 1},
        {-0.5, -1},
        {2.4999999, 2},
        {-2.4999999, -2},
        {0.0, 0},
        {-0.0, 0},
        {0.49999999999999994, 0},  // x + 0.5 in doubles would round up to 1
        {-0.49999999999999994, 0},
        {2147483646.5, 2147483647},
        {2147483647.0, 2147483647},
        {2147483647.4, 2147483647},
        {2147483647.5, INT32_MAX},  // would be 2^31
        {1e300, INT32_MAX},
        {kInf, INT32_MAX},
        {-2147483648.0, INT32_MIN},
        {-2147483648.4, INT32_MIN},
        {-2147483648.5, INT32_MIN},  // would be -2^31 - 1
        {-1e300, INT32_MIN},
        {-kInf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.x);
        EXPECT_EQ(roundd(c.x), c.expected);
        EXPECT_EQ(lroundd(c.x), c.expected);
    }
}

TEST(Numeric, ArcTangentUsesTheStoredConstants) {
    struct Case {
        double y, x, expected;
    };
    // The constants derive from 3.141: half of it is 1.5705, three halves are 4.7115 and twice is
    // 6.282. x = 0 is decided first, so (0, 0) gives 1.5705. A negative y adds a full turn to
    // atan2, so y = -1, x = 1 gives about -0.7854 + 6.282 = 5.4966. Replacing them with exact
    // multiples of pi would break these rows.
    const Case cases[] = {
        {0, 0, 1.5705},
        {3, 0, 1.5705},
        {-1, 0, 4.7115},
        {0, 5, 0.0},
        {0, -5, 3.141},
        {1, 1, std::atan2(1.0, 1.0)},
        {1, -1, std::atan2(1.0, -1.0)},
        {-1, 1, std::atan2(-1.0, 1.0) + 6.282},
        {-1, -1, std::atan2(-1.0, -1.0) + 6.282},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "y=" << c.y << " x=" << c.x);
        EXPECT_EQ(arctan(c.y, c.x), c.expected);
    }
}

TEST(Numeric, TolerantComparisons) {
    struct Case {
        double a, b, tolerance;
        int32_t equal;
    };
    // The limit is inclusive: 1.0 and 1.5 differ by exactly 0.5 and count as equal. With a
    // negative tolerance even identical values are unequal.
    const Case cases[] = {
        {1.0, 1.5, 0.5, 1},
        {1.5, 1.0, 0.5, 1},
        {1.0, 1.6, 0.5, 0},
        {1.6, 1.0, 0.5, 0},
        {2.0, 2.0, 0.0, 1},
        {2.0, 2.0, -1.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " within " << c.tolerance);
        EXPECT_EQ(feqf(c.a, c.b, c.tolerance), c.equal);
        EXPECT_EQ(fabseqf(c.a, c.b, c.tolerance), c.equal);
    }
}

TEST(Numeric, IntegerComparisonMeasuresTheDistanceUnsigned) {
    struct Case {
        int32_t a, b, tolerance, equal;
    };
    // INT32_MAX and INT32_MIN are 4294967295 apart, which fits an unsigned 32-bit number. That
    // exceeds a tolerance of 1, but equals -1 read as unsigned, so the last row matches.
    const Case cases[] = {
        {5, 9, 4, 1},
        {9, 5, 4, 1},
        {5, 10, 4, 0},
        {0, 1000000, -1, 1},  // a negative tolerance is a huge unsigned one
        {-7, 7, 14, 1},
        {INT32_MAX, INT32_MIN, 1, 0},  // the 32-bit difference would wrap to -1
        {INT32_MIN, INT32_MAX, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " within " << c.tolerance);
        EXPECT_EQ(feqi(c.a, c.b, c.tolerance), c.equal);
    }
}

TEST(Numeric, AbsoluteValueAndLength) {
    EXPECT_EQ(dabs(3.0), 3.0);
    EXPECT_EQ(dabs(-3.0), 3.0);
    // signbit is needed because -0.0 == 0.0 holds, so an equality check could not tell the two
    // apart.
    EXPECT_TRUE(std::signbit(dabs(0.0))) << "0.0 is not greater than 0.0, so it is negated";
    EXPECT_EQ(hypolen(3.0, -4.0), 5.0);
    EXPECT_EQ(hypolen(0.0, 0.0), 0.0);
}

TEST(Numeric, SolverFollowsCramersRule) {
    // A marker value that shows whether the solver wrote to its outputs.
    constexpr double kUntouched = -12345.0;
    struct Solvable {
        double m[6];
        int32_t result;
    };
    // A row a, b, c, d, e, f means ax + by = c and dx + ey = f, and the result is the sign of ae -
    // bd. The first row has 2*3 - 1*1 = 5 and gives 1; swapping its equations gives -5 and so -1,
    // with the same solution x = 1, y = 3.
    const Solvable solvable[] = {
        {{2, 1, 5, 1, 3, 10}, 1},
        {{1, 3, 10, 2, 1, 5}, -1},
        {{0.01, 0, 1, 0, 0.002, 1}, 1},  // det 2e-05, just outside the tolerance
        {{0, 1, 4, 1, 0, 7}, -1},
    };
    for (const Solvable &c : solvable) {
        SCOPED_TRACE(testing::Message() << c.m[0] << " " << c.m[1] << " " << c.m[2] << " / " << c.m[3] << " " << c.m[4]
                                        << " " << c.m[5]);
        double x = kUntouched, y = kUntouched;
        EXPECT_EQ(_solve2(c.m, &x, &y), c.result);
        // The solution satisfies both equations.
        EXPECT_NEAR(c.m[0] * x + c.m[1] * y, c.m[2], 1e-9);
        EXPECT_NEAR(c.m[3] * x + c.m[4] * y, c.m[5], 1e-9);
    }
    // A determinant at or below the tolerance counts as singular: the first row gives 1*4 - 2*2 =
    // 0, and the last gives 1e-05, which is still refused.
    const double singular[][6] = {
        {1, 2, 3, 2, 4, 6},
        {0.001, 0, 1, 0, 0.001, 1},  // det 1e-06
        {1, 0, 1, 0, 1e-05, 1},      // det exactly at the tolerance
    };
    for (const auto &m : singular) {
        double x = kUntouched, y = kUntouched;
        // Callers must look at the result first, because on 0 the outputs keep whatever they held
        // before.
        EXPECT_EQ(_solve2(m, &x, &y), 0);
        EXPECT_EQ(x, kUntouched);
        EXPECT_EQ(y, kUntouched);
    }
}

}  // namespace
