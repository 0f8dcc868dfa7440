/* QorMatrix: a small dense matrix of doubles with multiply and transpose. */
#ifndef TWEM_MATRIX_H
#define TWEM_MATRIX_H

#include "twem/base.h"

/* The header belongs to the caller, the storage to the matrix functions:
 * `row` is an array of `rows` pointers, each to `cols` doubles, all from
 * qorPtrGlobalAlloc, so a new matrix is all zeros.  A matrix with no row or
 * no column (or whose storage could not be allocated) has no storage:
 * `row` is null. */
typedef struct QorMatrix {
    int16_t rows;
    int16_t cols;
    double **row;
} QorMatrix;

TWEM_BEGIN_DECLS

/* Stores rows and cols and allocates zeroed storage.  Whatever the matrix
 * held before is not freed.  When the storage cannot be allocated the
 * matrix is left 0 x 0 with no storage. */
TWEM_API void qorMatrixInit(int16_t rows, int16_t cols, QorMatrix *matrix);
/* Frees each row and the row-pointer array; the fields keep their values. */
TWEM_API void qorMatrixFree(QorMatrix *matrix);
/* out := a x b when a.cols equals b.rows, else out is left as it was.  out
 * gets fresh storage (the caller frees what it held first), except that out
 * may be a or b itself: then the product replaces that matrix, whose old
 * storage is freed. */
TWEM_API void qorMatrixMultiply(const QorMatrix *a, const QorMatrix *b, QorMatrix *out);
/* out := the transpose of a (a.cols x a.rows), with fresh storage as for
 * the product; out may be a itself. */
TWEM_API void qorMatrixTranspose(const QorMatrix *a, QorMatrix *out);

TWEM_END_DECLS

#endif
