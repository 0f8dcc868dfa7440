// QorMatrix: shapes and values of products and transposes, in-place use,
// and allocation failures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/allocation_failures.h"
#include "support/leak_check.h"
#include "twem/matrix.h"
#include "twem/memory.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// Checks matrix creation, products and transposes by converting between nested vectors and
// matrices and comparing whole results. Tests build inputs with make(), run one operation, read
// the result back through values() and free each matrix themselves; the leak-checking base then
// exposes storage that was lost. The failure tests make one allocation fail per run and expect
// either a complete result or an empty one with nothing left behind.
class MatrixTest : public twem_test::LeakCheckedTest {
protected:
    // The width comes from the first row, so all rows must be equally long. The returned struct
    // carries the row pointers, and the receiver must free it once. No allocation failure may be
    // armed here, because the values are written without checking m.row.
    static QorMatrix make(const Rows &rows) {
        QorMatrix m;
        qorMatrixInit(int16_t(rows.size()), int16_t(rows.empty() ? 0 : rows[0].size()), &m);
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[r].size(); ++c) m.row[r][c] = rows[r][c];
        }
        return m;
    }
    static Rows values(const QorMatrix &m) {
        // The dimensions are signed, so negative ones are clamped before they become vector sizes.
        // A matrix without storage reads as zeros of its stated shape.
        Rows rows(m.rows < 0 ? 0 : m.rows, std::vector<double>(m.cols < 0 ? 0 : m.cols));
        if (m.row == nullptr) return rows;
        for (int r = 0; r < m.rows; ++r) {
            for (int c = 0; c < m.cols; ++c) rows[r][c] = m.row[r][c];
        }
        return rows;
    }
};

TEST_F(MatrixTest, NewMatricesAreZeroAndFreeReleasesEverything) {
    QorMatrix m;
    qorMatrixInit(3, 4, &m);
    EXPECT_EQ(m.rows, 3);
    EXPECT_EQ(m.cols, 4);
    EXPECT_EQ(values(m), Rows(3, std::vector<double>(4, 0.0)));
    EXPECT_EQ(twemLiveBlocks(), live_ + 4) << "the row-pointer array and three rows";
    qorMatrixFree(&m);
    EXPECT_EQ(m.rows, 3) << "the fields keep their values";

    // With no rows nothing is allocated, yet the column count is still recorded, and freeing must
    // accept the null row array.
    QorMatrix empty;
    qorMatrixInit(0, 5, &empty);
    EXPECT_EQ(empty.cols, 5);
    EXPECT_EQ(empty.row, nullptr);
    qorMatrixFree(&empty);
}

TEST_F(MatrixTest, ProductShapesAndValues) {
    struct Case {
        const char *name;
        Rows a, b, product;
    };
    // Each product cell is a row of a times a column of b: in the first case the top left is 1*7 +
    // 2*9 + 3*11 = 58. The shapes include a single cell and an outer product, so swapped row and
    // column counts would show.
    const Case cases[] = {
        {"2x3 by 3x2", {{1, 2, 3}, {4, 5, 6}}, {{7, 8}, {9, 10}, {11, 12}}, {{58, 64}, {139, 154}}},
        {"2x3 by 3x4", {{1, 0, 2}, {0, 1, -1}}, {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 1, 1, 1}},
         {{3, 4, 5, 6}, {4, 5, 6, 7}}},
        {"1x3 by 3x1", {{1, 2, 3}}, {{4}, {5}, {6}}, {{32}}},
        {"3x1 by 1x2", {{1}, {2}, {3}}, {{10, -1}}, {{10, -1}, {20, -2}, {30, -3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // out is passed uninitialised, so the multiplication must set all its fields and not rely
        // on what they held.
        QorMatrix a = make(c.a), b = make(c.b), out;
        qorMatrixMultiply(&a, &b, &out);
        EXPECT_EQ(out.rows, int16_t(c.product.size()));
        EXPECT_EQ(out.cols, int16_t(c.product[0].size()));
        EXPECT_EQ(values(out), c.product);
        qorMatrixFree(&a);
        qorMatrixFree(&b);
        qorMatrixFree(&out);
    }
}

TEST_F(MatrixTest, ProductOfMismatchedShapesLeavesOutAlone) {
    QorMatrix a = make({{1, 2, 3}, {4, 5, 6}}), b = make({{1, 2, 3}, {4, 5, 6}});
    // The values 7 and 9 are markers. Both inputs are 2x3, and three columns do not fit two rows,
    // so the call must return before writing to out.
    QorMatrix out = {7, 9, nullptr};
    qorMatrixMultiply(&a, &b, &out);
    EXPECT_EQ(out.rows, 7);
    EXPECT_EQ(out.cols, 9);
    EXPECT_EQ(out.row, nullptr);
    qorMatrixFree(&a);
    qorMatrixFree(&b);
}

TEST_F(MatrixTest, TransposeShapesAndValues) {
    const Rows cases[] = {{{1, 2, 3}, {4, 5, 6}}, {{1, 2}, {3, 4}}, {{5, 6, 7}}};
    for (const Rows &rows : cases) {
        SCOPED_TRACE(std::to_string(rows.size()) + "x" + std::to_string(rows[0].size()));
        QorMatrix a = make(rows), out;
        qorMatrixTranspose(&a, &out);
        Rows expected(rows[0].size(), std::vector<double>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < rows[0].size(); ++c) expected[c][r] = rows[r][c];
        }
        EXPECT_EQ(values(out), expected);
        qorMatrixFree(&a);
        qorMatrixFree(&out);
    }
}

TEST_F(MatrixTest, ResultMayReplaceAnInput) {
    QorMatrix a = make({{1, 2}, {3, 4}}), b = make({{0, 1}, {1, 0}});
    // The result needs storage of its own until it is complete, or cells written early would spoil
    // later sums. The replaced input's old storage must also be released by the call, as each
    // matrix is freed just once below.
    qorMatrixMultiply(&a, &b, &a);  // columns swapped
    EXPECT_EQ(values(a), (Rows{{2, 1}, {4, 3}}));
    qorMatrixMultiply(&b, &a, &b);  // rows of a swapped
    EXPECT_EQ(values(b), (Rows{{4, 3}, {2, 1}}));
    // All three arguments are the same matrix {{2, 1}, {4, 3}}; its square starts with 2*2 + 1*4 =
    // 8 and 2*1 + 1*3 = 5.
    qorMatrixMultiply(&a, &a, &a);
    EXPECT_EQ(values(a), (Rows{{8, 5}, {20, 13}}));
    QorMatrix wide = make({{1, 2, 3}, {4, 5, 6}});
    qorMatrixTranspose(&wide, &wide);
    EXPECT_EQ(values(wide), (Rows{{1, 4}, {2, 5}, {3, 6}}));
    qorMatrixFree(&a);
    qorMatrixFree(&b);
    qorMatrixFree(&wide);
}

TEST_F(MatrixTest, AllocationFailuresLeaveEmptyMatricesAndNoLeaks) {
    // 3 x 2 storage is four blocks: each fails in turn, then none is reached.
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        // Runs 1 to 4 hit the row-pointer array or one of the three rows. In later runs the
        // failure lies beyond what the call allocates, so it must succeed as in the clean run.
        const bool failed = !run.clean() && run.n() <= 4;
        const uint32_t before = twemLiveBlocks();
        QorMatrix fresh;
        qorMatrixInit(3, 2, &fresh);
        if (failed) {
            EXPECT_EQ(fresh.rows, 0);
            EXPECT_EQ(fresh.cols, 0);
            EXPECT_EQ(fresh.row, nullptr);
            EXPECT_EQ(twemLiveBlocks(), before) << "partial storage released";
        } else {
            EXPECT_EQ(fresh.rows, 3);
            EXPECT_EQ(fresh.cols, 2);
        }
        qorMatrixFree(&fresh);
    });

    // The inputs are built outside the runs, so an armed failure can only strike the product. b is
    // the identity, hence a successful product equals a.
    QorMatrix a = make({{1, 2}, {3, 4}, {5, 6}}), b = make({{1, 0}, {0, 1}});
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        const bool failed = !run.clean() && run.n() <= 4;
        QorMatrix product;
        qorMatrixMultiply(&a, &b, &product);
        if (failed) {
            EXPECT_EQ(product.row, nullptr);
        } else {
            EXPECT_EQ(values(product), values(a));
        }
        qorMatrixFree(&product);
    });
    qorMatrixFree(&a);
    qorMatrixFree(&b);

    // An input standing for out keeps its values when the result fails; 2 x 2
    // storage is three blocks.
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            QorMatrix square = make({{1, 2}, {3, 4}});
            // Armed by the scenario itself, after make(), so that the input's three blocks do not
            // use up the failure count.
            run.arm();
            const bool failed = !run.clean() && run.n() <= 3;
            qorMatrixTranspose(&square, &square);
            // On failure the input must be intact, which means its storage may be replaced only
            // after the whole result exists.
            EXPECT_EQ(values(square), failed ? (Rows{{1, 2}, {3, 4}}) : (Rows{{1, 3}, {2, 4}}));
            qorMatrixFree(&square);
        },
        {.scenarioArms = true});

    // A failed allocation says why.
    testing::internal::CaptureStdout();
    QorMatrix fresh;
    twemFailAllocation(1);
    qorMatrixInit(3, 2, &fresh);
    // Disarms the failure, so later allocations are not affected if the call made none.
    twemFailAllocation(0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("insufficient memory"), std::string::npos);
    qorMatrixFree(&fresh);
}

}  // namespace
