// QorMatrix: allocation, release, product and transpose.

#include "twem/matrix.h"

#include "twem/memory.h"

namespace {

// Allocates the storage of a rows x cols matrix; false (and nothing held)
// when an allocation fails.  The row-pointer array holds real addresses.
bool allocateStorage(int16_t rows, int16_t cols, QorMatrix *matrix) {
    matrix->rows = rows;
    matrix->cols = cols;
    matrix->row = nullptr;
    if (rows <= 0 || cols <= 0) return true;
    auto **row = static_cast<double **>(qorPtrGlobalAlloc(uint32_t(rows) * sizeof(double *)));
    if (row == nullptr) return false;
    for (int16_t r = 0; r < rows; ++r) {
        row[r] = static_cast<double *>(qorPtrGlobalAlloc(uint32_t(cols) * sizeof(double)));
        if (row[r] == nullptr) {
            while (r > 0) qorPtrGlobalFree(row[--r]);
            qorPtrGlobalFree(row);
            return false;
        }
    }
    matrix->row = row;
    return true;
}

void freeStorage(QorMatrix *matrix) {
    if (matrix->row == nullptr) return;
    for (int16_t r = 0; r < matrix->rows; ++r) qorPtrGlobalFree(matrix->row[r]);
    qorPtrGlobalFree(matrix->row);
}

const QorMatrix kEmpty = {0, 0, nullptr};

// Hands a computed result to out.  The result is built apart from out so
// that out may be one of the inputs: then that input's old storage is no
// longer reachable by the caller and is freed here.  When the result could
// not be allocated, an aliased out keeps its input unchanged, any other out
// becomes empty (the caller has freed what it named).
void deliver(bool allocated, QorMatrix *result, QorMatrix *out, bool outIsInput) {
    if (!allocated) {
        if (!outIsInput) *out = kEmpty;
        return;
    }
    if (outIsInput) freeStorage(out);
    *out = *result;
}

}  // namespace

extern "C" {

void qorMatrixInit(int16_t rows, int16_t cols, QorMatrix *matrix) {
    if (!allocateStorage(rows, cols, matrix)) *matrix = kEmpty;
}

void qorMatrixFree(QorMatrix *matrix) {
    freeStorage(matrix);
}

void qorMatrixMultiply(const QorMatrix *a, const QorMatrix *b, QorMatrix *out) {
    if (a->cols != b->rows) return;
    QorMatrix product;
    bool allocated = allocateStorage(a->rows, b->cols, &product);
    if (allocated && product.row != nullptr) {
        for (int16_t r = 0; r < product.rows; ++r) {
            for (int16_t c = 0; c < product.cols; ++c) {
                // The products are added in increasing k to a zero start.
                double sum = 0.0;
                for (int16_t k = 0; k < a->cols; ++k) sum += a->row[r][k] * b->row[k][c];
                product.row[r][c] = sum;
            }
        }
    }
    deliver(allocated, &product, out, out == a || out == b);
}

void qorMatrixTranspose(const QorMatrix *a, QorMatrix *out) {
    QorMatrix transpose;
    bool allocated = allocateStorage(a->cols, a->rows, &transpose);
    if (allocated && transpose.row != nullptr) {
        for (int16_t r = 0; r < transpose.rows; ++r) {
            for (int16_t c = 0; c < transpose.cols; ++c) transpose.row[r][c] = a->row[c][r];
        }
    }
    deliver(allocated, &transpose, out, out == a);
}

}  // extern "C"
