// Vector and matrix maths: vector operations, 3x3/4x4 products against a
// plain product, Gauss-Jordan inversion and line intersection against
// hand-worked results.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "support/allocation_failures.h"
#include "support/leak_check.h"
#include "twem/memory.h"
#include "twem/vecmath.h"

namespace {

using Matrix = std::array<double, 16>;
using Vec3 = std::array<double, 3>;

// A 3D point record: x, y, z, then the edge flag.
struct Point3D {
    double x, y, z;
    // The flag fills only two of the last eight bytes; alignment pads the record to 32 bytes, the
    // stride of four doubles.
    uint16_t flag;
};

// A 2D point record: x, y, then the edge flag (three doubles of stride).
struct Point2D {
    double x, y;
    uint16_t flag;
};
// Intersect is handed arrays of two such records, so the second point has to begin at the fourth
// double. The 2-byte flag ends at byte 18 and padding carries the record to 24; another padding or
// flag type would move the second point, and this stops the build instead.
static_assert(sizeof(Point2D) == 3 * sizeof(double));

// Written into outputs before a call, so that an entry the routine leaves alone can be told from
// one it sets. The value lies well outside the results expected in these tests, which lets exact
// comparison decide.
constexpr double kSentinel = -777.0;

Matrix filled(double value) {
    Matrix m;
    m.fill(value);
    return m;
}

// Rows are four doubles apart whatever the order of the matrix, so a 3x3 or 2x2 part sits in the
// upper left corner of the 16 entries. Entry (1, 0) is at index 4 even when n is 2.
double &at(Matrix &m, int r, int c) { return m[4 * r + c]; }
double at(const Matrix &m, int r, int c) { return m[4 * r + c]; }

// The plain product of the n x n parts, the rest 0.0.
Matrix reference(const Matrix &a, const Matrix &b, int n) {
    // The zeros serve twice: they start the sums built with += below, and they stay as the
    // expected value of the entries outside the n x n part.
    Matrix out{};
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            for (int k = 0; k < n; ++k) at(out, r, c) += at(a, r, k) * at(b, k, c);
        }
    }
    return out;
}

// The generator comes by reference so that its state moves on from call to call. A copy would give
// both factors of a trial the same entries.
Matrix randomMatrix(std::mt19937 &random) {
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    Matrix m;
    for (double &entry : m) entry = value(random);
    return m;
}

void expectNear(const Matrix &actual, const Matrix &expected, double tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

TEST(VecmathTest, VectorOperations) {
    const Vec3 a{1, 2, 3}, b{4, -5, 6};
    Vec3 out;

    VectorScale(-2.0, a.data(), out.data());
    EXPECT_EQ(out, (Vec3{-2, -4, -6}));
    VectorSub(a.data(), b.data(), out.data());
    EXPECT_EQ(out, (Vec3{-3, 7, -3}));
    PointPlusVector(a.data(), b.data(), out.data());
    EXPECT_EQ(out, (Vec3{5, -3, 9}));
    // The difference is second minus first, the opposite sign to VectorSub on the same arguments:
    // 4 - 1, -5 - 2, 6 - 3.
    MakeVector(a.data(), b.data(), out.data());
    EXPECT_EQ(out, (Vec3{3, -7, 3})) << "from p to q";
    EXPECT_EQ(DotProduct(a.data(), b.data()), 12.0);

    // (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4), orthogonal to both factors.
    CrossProduct(a.data(), b.data(), out.data());
    EXPECT_EQ(out, (Vec3{27, 6, -13}));
    EXPECT_EQ(DotProduct(out.data(), a.data()), 0.0);
    EXPECT_EQ(DotProduct(out.data(), b.data()), 0.0);

    // Results may be written over an input.
    Vec3 v = a;
    VectorSub(v.data(), b.data(), v.data());
    EXPECT_EQ(v, (Vec3{-3, 7, -3}));
    v = a;
    // Writing over a factor needs the inputs held back until all three entries are computed. If x
    // were stored first, y would come out as 3*4 - 27*6 = -150 instead of 3*4 - 1*6 = 6.
    CrossProduct(v.data(), b.data(), v.data());
    EXPECT_EQ(v, (Vec3{27, 6, -13}));

    const Vec3 longVector{3, 0, -4};
    // The length is 5, so the result is (3/5, 0, -4/5). The comparison is exact: 3 divided by 5
    // rounds to the same double as the literal 0.6, whereas 3 times a rounded 0.2 gives
    // 0.6000000000000001 and would fail.
    Normalize(longVector.data(), out.data());
    EXPECT_EQ(out, (Vec3{0.6, 0, -0.8}));
    Vec3 outf;
    Normalizef(longVector.data(), outf.data());
    EXPECT_EQ(outf, out);

    const Point3D point{7, 8, 9, 1};
    Vfvpoint3D_to_Vvector3D(&point, out.data());
    EXPECT_EQ(out, (Vec3{7, 8, 9}));
}

TEST(VecmathTest, LinearIndependenceUsesTheToleranceOnTheCrossProduct) {
    struct Case {
        Vec3 a, b;
        double tolerance;
        int32_t independent;
    };
    // (1, 0, 0) x (1, 0.001, 0) = (0, 0, 0.001).
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 1e-5, 1},
        {{1, 2, 3}, {-2, -4, -6}, 1e-5, 0},
        {{1, 0, 0}, {1, 0.001, 0}, 0.01, 0},
        {{1, 0, 0}, {1, 0.001, 0}, 0.0001, 1},
        {{0, 0, 0}, {1, 1, 1}, 0.0, 0},
    };
    // The same pair with the cross product (0, 0, 0.001) counts as dependent at tolerance 0.01 and
    // independent at 0.0001. A zero vector stays dependent even at tolerance 0.0, so a cross
    // product of zero must not pass by merely equalling the tolerance.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tolerance);
        Vec3 out = {kSentinel, kSentinel, kSentinel};
        EXPECT_EQ(LinearlyIndependent(c.a.data(), c.b.data(), out.data(), c.tolerance), c.independent);
        Vec3 expected;
        CrossProduct(c.a.data(), c.b.data(), expected.data());
        // The cross product is delivered for dependent vectors too, so a caller may read it
        // whatever the answer.
        EXPECT_EQ(out, expected);
        // The output is optional: with null the answer must stay the same.
        EXPECT_EQ(LinearlyIndependent(c.a.data(), c.b.data(), nullptr, c.tolerance), c.independent);
    }
}

TEST(VecmathTest, ExtremeEntriesGiveTiesToZ) {
    struct Case {
        Vec3 v;
        int32_t max, min;
    };
    // The expected indices fit a rule where x or y is chosen only if it strictly beats both other
    // magnitudes, and 2 is the fallback. Hence (5, 5, 1) gives 2 as its maximum although |z| is
    // the smallest, and (4, 1, 1) gives 2 as its minimum.
    const Case cases[] = {
        {{-7, 3, 2}, 0, 2},  {{5, 5, 1}, 2, 2},   {{1, -9, 4}, 1, 0}, {{0.5, 2, -3}, 2, 0},
        {{2, 2, 2}, 2, 2},   {{4, 1, 1}, 0, 2},   {{1, 3, 2}, 1, 0},  {{3, 1, 2}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.v[0] << "," << c.v[1] << "," << c.v[2]);
        EXPECT_EQ(AbsMaxVecEntry(c.v.data()), c.max);
        EXPECT_EQ(AbsMinVecEntry(c.v.data()), c.min);
    }

    struct MatrixCase {
        Matrix m;
        int32_t column, row;
    };
    // Only the 3x3 part counts: the 99s in column 3 and row 3 are ignored.
    const MatrixCase matrices[] = {
        {{1, 2, 3, 99, 4, -8, 5, 99, 6, 7, 1, 99, 99, 99, 99, 99}, 1, 1},
        {{9, 1, 1, 0, 1, 1, 1, 0, 1, 1, -2, 0, 0, 0, 0, 0}, 0, 0},
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 2, 2},
    };
    for (const MatrixCase &c : matrices) {
        // -1 is no valid index, so an output left unset fails the check. In the first matrix -8
        // wins over 7 by magnitude; in the identity the three equal ones resolve to the last, (2,
        // 2).
        int32_t column = -1, row = -1;
        AbsMaxMtxEntry(c.m.data(), &column, &row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
    }
}

TEST(VecmathTest, ProductsMatchAPlainProduct) {
    // A fixed seed repeats the same matrices on each run with the same standard library, so a
    // failing trial number can be reproduced.
    std::mt19937 random(108);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        const Matrix a = randomMatrix(random), b = randomMatrix(random);
        // dim is a selector, not the order: 1 means 3x3 and 2 means 4x4.
        for (int16_t dim : {1, 2}) {
            const int n = dim == 1 ? 3 : 4;
            SCOPED_TRACE(n);
            // The affine product treats both last rows as the identity's.
            Matrix affineA = a, affineB = b;
            // The random factors keep arbitrary last rows while these copies get (0, ..., 0, 1).
            // The affine call below receives the random ones, so it matches only if it ignores
            // what is stored there.
            for (int c = 0; c < n; ++c) {
                at(affineA, n - 1, c) = c == n - 1 ? 1.0 : 0.0;
                at(affineB, n - 1, c) = c == n - 1 ? 1.0 : 0.0;
            }
            Matrix out = filled(kSentinel);
            MatMultI(a.data(), b.data(), out.data(), dim, 0);
            // All 16 entries are compared, so for dim 1 the product must also write 0.0 into
            // column 3 and row 3. The 3x3 routines tested further down leave those entries alone
            // instead.
            expectNear(out, reference(affineA, affineB, n), 1e-12);

            // Filling again keeps the affine result from standing in for entries the full product
            // fails to write.
            out = filled(kSentinel);
            MatMultI(a.data(), b.data(), out.data(), dim, 1);
            expectNear(out, reference(a, b, n), 1e-12);

            Matrix viaWrapper = filled(kSentinel);
            (dim == 1 ? MatMult3x3 : MatMult4x4)(a.data(), b.data(), viaWrapper.data(), 0);
            expectNear(viaWrapper, reference(affineA, affineB, n), 1e-12);

            // out may be one of the factors.
            Matrix aliased = a;
            // The product has to be finished apart from its factors: storing entry (0, 0) early
            // would change row 0 of the left factor while (0, 1) still needs it.
            MatMultI(aliased.data(), b.data(), aliased.data(), dim, 0);
            expectNear(aliased, reference(affineA, affineB, n), 1e-12);
        }
    }

    const Matrix a = filled(1.0);
    Matrix out = filled(kSentinel);
    MatMultI(a.data(), a.data(), out.data(), 3, 0);
    EXPECT_EQ(out, Matrix{}) << "an unknown dim leaves zeros";
    out = filled(kSentinel);
    // A null argument makes the call return before out is touched, unlike the unknown dim above,
    // which clears it.
    MatMultI(nullptr, a.data(), out.data(), 2, 0);
    MatMultI(a.data(), nullptr, out.data(), 2, 0);
    MatMultI(a.data(), a.data(), nullptr, 2, 0);
    EXPECT_EQ(out, filled(kSentinel));
}

TEST(VecmathTest, AffineProductAppliesTheRightFactorFirst) {
    // a translates by (1, 2, 3), b scales by 2.
    const Matrix a{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const Matrix b{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    Matrix out;
    MatMult4x4(a.data(), b.data(), out.data(), 0);
    // Points are columns with an implied fourth coordinate of 1, which is why column 3 is added
    // unscaled.
    auto apply = [&](Vec3 p) {
        Vec3 q;
        for (int r = 0; r < 3; ++r) {
            q[r] = at(out, r, 0) * p[0] + at(out, r, 1) * p[1] + at(out, r, 2) * p[2] + at(out, r, 3);
        }
        return q;
    };
    EXPECT_EQ(apply({0, 0, 0}), (Vec3{1, 2, 3}));
    // Scaling first takes (1, 0, 0) to (2, 0, 0), and the move then gives (3, 2, 3). The other
    // order would give (4, 4, 6).
    EXPECT_EQ(apply({1, 0, 0}), (Vec3{3, 2, 3}));
}

TEST(VecmathTest, ThreeByThreeRoutinesKeepTheRestOfTheStorage) {
    // A 2D transform's storage outside the 3x3 part must survive.
    auto expectRestKept = [](const Matrix &m) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(at(m, i, 3), kSentinel) << "column 3, row " << i;
            EXPECT_EQ(at(m, 3, i), kSentinel) << "row 3, column " << i;
        }
    };
    Matrix eye = filled(kSentinel);
    MatEye3x3(eye.data());
    expectRestKept(eye);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(at(eye, r, c), r == c ? 1.0 : 0.0);
    }
    MatEye3x3(nullptr);

    Matrix eye4 = filled(kSentinel);
    MatEye4x4(eye4.data());
    EXPECT_EQ(eye4, (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    MatEye4x4(nullptr);

    // The rotation by 90 degrees about z from R = cI + (1 - c) n n^T + sK
    // (c = 0, s = 1, n = z) maps x to y and y to -x.
    const Vec3 axis{0, 0, 1};
    Matrix r = filled(kSentinel), outer = filled(kSentinel);
    Matrix k = filled(kSentinel);
    const double kRows[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 0}};
    // Only the 3x3 part is set. The sentinels around it would show up in a sum that went too far,
    // as -777 + -777 = -1554.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) at(k, i, j) = kRows[i][j];
    }
    // The sum is built in place: the identity scaled by c = 0 gives zeros, the outer product adds
    // 1 at (2, 2), and k adds -1 at (0, 1) and 1 at (1, 0). MatAdd3x3 therefore also has to accept
    // its first operand as output.
    MatEye3x3(r.data());
    MatSclMult3x3(r.data(), 0.0);
    TensorProduct(axis.data(), axis.data(), outer.data());
    MatAdd3x3(r.data(), outer.data(), r.data());
    MatAdd3x3(r.data(), k.data(), r.data());
    expectRestKept(r);
    expectRestKept(outer);
    const Vec3 x{1, 0, 0};
    const Point3D y{0, 1, 0, 1};
    Vec3 image;
    MatVecMult3x3(r.data(), x.data(), image.data());
    EXPECT_EQ(image, (Vec3{0, 1, 0}));
    // This variant reads its vector from a point record; the flag behind z must not enter the
    // product. Row 0 gives -1 * 1 = -1.
    MatVecMult3x3f(r.data(), &y, image.data());
    EXPECT_EQ(image, (Vec3{-1, 0, 0}));
    image = {0, 0, 1};
    MatVecMult3x3(r.data(), image.data(), image.data());
    EXPECT_EQ(image, (Vec3{0, 0, 1})) << "out may be v";

    Matrix wide = r;
    // Widening in place must replace the sentinels still held in column 3 and row 3 with the
    // identity's entries, or the 4x4 sums below would carry them along.
    Mat3x3to4x4(wide.data(), wide.data());
    EXPECT_EQ(wide, (Matrix{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    Matrix sum = filled(kSentinel);
    const Matrix ones = filled(1.0);
    MatAdd4x4(ones.data(), wide.data(), sum.data());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sum[i], wide[i] + 1.0);
    MatSclMult4x4(sum.data(), 2.0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sum[i], 2.0 * (wide[i] + 1.0));
    // Nothing is checked afterwards: these two calls only have to return without following the
    // null pointer.
    MatAdd4x4(nullptr, ones.data(), sum.data());
    MatAdd3x3(ones.data(), ones.data(), nullptr);
}

// GaussJordan allocates working storage, so its tests run on the leak-checking fixture, whose
// live_ count is used directly in the allocation failure test.
class GaussJordanTest : public twem_test::LeakCheckedTest {};

TEST_F(GaussJordanTest, InvertsAndSolvesWellConditionedMatrices) {
    std::mt19937 random(4108);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int trial = 0; trial < 50; ++trial) {
        for (int n = 1; n <= 4; ++n) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", n " << n);
            // Random entries with a dominant diagonal of random sign, shuffled
            // by a row permutation so that pivots need row swaps.
            Matrix a = filled(kSentinel);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) at(a, r, c) = value(random);
                // The shift keeps each matrix invertible: an entry within 1 of zero moved by n + 1
                // has magnitude at least n, while the other n - 1 entries of its row add up to at
                // most n - 1. For n = 3 that is at least 3 against at most 2. Reordering rows
                // afterwards does not change this.
                at(a, r, r) += value(random) < 0 ? -n - 1.0 : n + 1.0;
            }
            std::array<int, 4> order{0, 1, 2, 3};
            std::shuffle(order.begin(), order.begin() + n, random);
            Matrix shuffled = a;
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) at(shuffled, r, c) = at(a, order[r], c);
            }
            a = shuffled;

            constexpr int kSides = 2;
            // Right-hand sides lie one after another, n values each, with no gap: for n = 3 the
            // second starts at index 3. Eight entries hold two sides of the largest order, 4.
            std::array<double, 8> b{};
            for (int i = 0; i < kSides * n; ++i) b[i] = value(random) * 10.0;
            // The routine replaces the matrix by its inverse and the right-hand sides by the
            // solutions, so it works on copies; a and b are kept for the products below.
            Matrix inverse = a;
            std::array<double, 8> x = b;
            ASSERT_EQ(GaussJordan(inverse.data(), n, x.data(), kSides), 0);

            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    double sum = 0.0;
                    for (int k = 0; k < n; ++k) sum += at(a, r, k) * at(inverse, k, c);
                    EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-9) << r << "," << c;
                }
                for (int side = 0; side < kSides; ++side) {
                    double sum = 0.0;
                    for (int k = 0; k < n; ++k) sum += at(a, r, k) * x[side * n + k];
                    EXPECT_NEAR(sum, b[side * n + r], 1e-9) << "side " << side;
                }
            }
            for (int i = 0; i < 16; ++i) {
                // For n below 4 the rest of the 4x4 storage belongs to the caller and must survive
                // the inversion.
                if (i / 4 >= n || i % 4 >= n) {
                    EXPECT_EQ(inverse[i], kSentinel) << "entry " << i;
                }
            }
        }
    }

    Matrix diagonal{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // With no right-hand sides the pointer may be null and only the inverse is made. The results
    // 0.5 and 0.25 are exact in binary, so plain equality works.
    EXPECT_EQ(GaussJordan(diagonal.data(), 2, nullptr, 0), 0);
    EXPECT_EQ(diagonal, (Matrix{0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Matrix eye;
    MatEye4x4(eye.data());
    EXPECT_EQ(GaussJordan(eye.data(), 4, nullptr, 0), 0);
    EXPECT_EQ(eye, (Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(GaussJordanTest, ReportsSingularMatrices) {
    struct Case {
        const char *name;
        int32_t n;
        Matrix a;
    };
    const Case cases[] = {
        {"zero row", 3, {1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0}},
        {"equal rows", 2, {1, 2, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a row twice another", 3, {1, 2, 4, 0, 3, 1, 5, 0, 2, 4, 8, 0, 0, 0, 0, 0}},
        {"zero column", 4, {1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 2}},
        {"all zero", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Matrix a = c.a;
        std::array<double, 4> b{1, 2, 3, 4};
        // Only the return value is checked, because elimination may already have altered the
        // matrix and b when the zero pivot is met.
        EXPECT_EQ(GaussJordan(a.data(), c.n, b.data(), 1), 1);
    }

    // Out of range orders are refused with the matrix untouched.
    Matrix a = filled(3.0);
    EXPECT_EQ(GaussJordan(a.data(), 5, nullptr, 0), 1);
    EXPECT_EQ(GaussJordan(a.data(), 0, nullptr, 0), 1);
    EXPECT_EQ(a, filled(3.0));
}

TEST_F(GaussJordanTest, AmongEqualPivotsTheLastInRowMajorOrderWins) {
    // ((1, 1), (1, 1)) with b = (3, 5): the pivot (1, 1) is taken first and
    // eliminated from row 0, giving ((0, -1), (1, 1)) and b = (-2, 5) when
    // the zero pivot (0, 0) stops the routine.  Taking (0, 0) first would
    // leave ((1, 1), (-1, 0)) and b = (3, 2) instead.
    Matrix a{1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::array<double, 2> b{3, 5};
    EXPECT_EQ(GaussJordan(a.data(), 2, b.data(), 1), 1);
    // The result 1 does not mean untouched storage: here one elimination step has been done and
    // remains, with b[0] = 3 - 5 = -2. A caller that needs the original after a singular result
    // must keep a copy.
    EXPECT_EQ(a, (Matrix{0, -1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b, (std::array<double, 2>{-2, 5}));
}

TEST_F(GaussJordanTest, AllocationFailuresLeaveTheMatrixUntouched) {
    const Matrix original{2, 1, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int failures = 0;
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        Matrix a = original;
        std::array<double, 2> b{1, 1};
        // Failures are armed around the routine alone, so that allocations made by the test's own
        // checks are not the ones that fail.
        run.arm();
        const int32_t result = GaussJordan(a.data(), 2, b.data(), 1);
        run.disarm();
        EXPECT_EQ(result != 0, run.reached()) << "a failure is told, and only a failure";
        if (result != 0) {
            ++failures;
            EXPECT_EQ(result, 1);
            EXPECT_EQ(a, original);
            EXPECT_EQ(b, (std::array<double, 2>{1, 1}));
            // Blocks obtained before the failing allocation must have been released by the time
            // the routine returns.
            EXPECT_EQ(twemLiveBlocks(), live_);
        } else {
            // 1/5 * ((3, -1), (-1, 2)), and the solution of a x = (1, 1).
            expectNear(a, Matrix{0.6, -0.2, 0, 0, -0.2, 0.4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1e-12);
            EXPECT_NEAR(b[0], 0.4, 1e-12);
            EXPECT_NEAR(b[1], 0.2, 1e-12);
        }
    }, {.scenarioArms = true, .limit = 9});
    // Without this the test would also pass if no allocation of the routine were ever made to
    // fail.
    EXPECT_GT(failures, 0) << "no allocation was failed";
}

TEST(VecmathTest, IntersectsLines) {
    struct Case {
        const char *name;
        double a[4], b[4];  // x0, y0, x1, y1
        int32_t crosses;
        double x, y;
    };
    // The lines are unbounded: y = x and y = 10 - x meet at (5, 5), outside both segments. An x
    // difference of 0.001 already counts as vertical, so the crossing takes x = 2.001 and y =
    // 2.001 / 2 = 1.0005 from the other line. Slopes 0.001 and 0.0015 count as parallel, although
    // exact lines would meet far away.
    const Case cases[] = {
        {"diagonals", {0, 0, 1, 1}, {0, 1, 1, 0}, 1, 0.5, 0.5},
        {"general", {0, 1, 2, 5}, {0, 4, 3, 1}, 1, 1.0, 3.0},
        {"a vertical", {2, 0, 2, 5}, {0, 0, 4, 2}, 1, 2, 1},
        {"b vertical", {0, 0, 4, 2}, {2, 0, 2, 5}, 1, 2, 1},
        {"a nearly vertical takes its end's x", {2, 0, 2.001, 5}, {0, 0, 4, 2}, 1, 2.001, 1.0005},
        {"a horizontal", {0, 3, 5, 3}, {1, 0, 2, 2}, 1, 2.5, 3},
        {"b horizontal", {1, 0, 2, 2}, {0, 3, 5, 3}, 1, 2.5, 3},
        {"beyond the segments", {0, 0, 1, 1}, {10, 0, 11, -1}, 1, 5, 5},
        {"both vertical", {1, 0, 1, 1}, {3, 0, 3, 1}, 0, 0, 0},
        {"a a point", {1, 1, 1, 1}, {0, 0, 4, 2}, 0, 0, 0},
        {"b a point", {0, 0, 4, 2}, {1, 1, 1.001, 1.001}, 0, 0, 0},
        {"parallel", {0, 0, 1, 2}, {0, 1, 1, 3}, 0, 0, 0},
        {"slopes within the tolerance", {0, 0, 1, 0.001}, {0, 1, 1, 1.0015}, 0, 0, 0},
        {"the same line", {0, 0, 1, 1}, {2, 2, 3, 3}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Point2D a[2] = {{c.a[0], c.a[1], 1}, {c.a[2], c.a[3], 1}};
        const Point2D b[2] = {{c.b[0], c.b[1], 1}, {c.b[2], c.b[3], 1}};
        // The flag starts at 7 while the input points carry 1, so copying a whole input record
        // into the output would be noticed.
        Point2D out{kSentinel, kSentinel, 7};
        ASSERT_EQ(Intersect(a, b, &out), c.crosses);
        if (c.crosses) {
            EXPECT_NEAR(out.x, c.x, 1e-12);
            EXPECT_NEAR(out.y, c.y, 1e-12);
        } else {
            // Without a crossing the output keeps its former values, so callers must test the
            // result before using the point.
            EXPECT_EQ(out.x, kSentinel);
            EXPECT_EQ(out.y, kSentinel);
        }
        EXPECT_EQ(out.flag, 7) << "only x and y are written";
    }
}

}  // namespace
