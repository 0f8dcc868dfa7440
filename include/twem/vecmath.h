/* Vector and matrix maths of the emulator's geometry, and the intersection
 * of two 2D lines.
 *
 * A 3-vector is three doubles (x, y, z); a 3D point record can be passed
 * wherever a 3-vector is read, its first three doubles being x, y and z.
 * Every matrix, 3x3 or 4x4, is 16 doubles in row-major order with a row
 * stride of 4: element (r, c) is entry 4 * r + c.  A 3x3 matrix uses rows
 * and columns 0 to 2 of that storage and the 3x3 routines touch nothing
 * else.  Matrices act on column vectors; a 2D affine transform is a 3x3
 * matrix whose last row is (0, 0, 1), a 3D one a 4x4 matrix whose last row
 * is (0, 0, 0, 1).
 *
 * Results may be written over an input; only GaussJordan allocates. */
#ifndef TWEM_VECMATH_H
#define TWEM_VECMATH_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Vectors. */
/* out = s * v. */
TWEM_API void VectorScale(double s, const double *v, double *out);
/* out = a - b. */
TWEM_API void VectorSub(const double *a, const double *b, double *out);
/* out = p + v. */
TWEM_API void PointPlusVector(const double *p, const double *v, double *out);
/* out = q - p, the vector from p to q. */
TWEM_API void MakeVector(const double *p, const double *q, double *out);
/* a . b */
TWEM_API double DotProduct(const double *a, const double *b);
/* out = a x b. */
TWEM_API void CrossProduct(const double *a, const double *b, double *out);
/* out = v divided by its length.  A zero vector gives non-numbers. */
TWEM_API void Normalize(const double *v, double *out);
/* The same as Normalize. */
TWEM_API void Normalizef(const double *v, double *out);
/* c = a x b (stored in out when out is not null); 1 when some component of
 * c is farther than tolerance from 0.0, else 0. */
TWEM_API int32_t LinearlyIndependent(const double *a, const double *b, double *out,
                                     double tolerance);
/* out (3x3) = a * b^T: element (r, c) = a[r] * b[c]. */
TWEM_API void TensorProduct(const double *a, const double *b, double *out);
/* 0 when |x| is larger than both |y| and |z|, 1 when |y| is larger than both
 * |x| and |z|, otherwise 2: every tie for the largest gives 2. */
TWEM_API int32_t AbsMaxVecEntry(const double *v);
/* The same for the smallest magnitude: every tie for the smallest gives 2. */
TWEM_API int32_t AbsMinVecEntry(const double *v);
/* The position of a largest entry of the 3x3 matrix m: the largest of each
 * row's largest entries (both by AbsMaxVecEntry).  Either output may be
 * null. */
TWEM_API void AbsMaxMtxEntry(const double *m, int32_t *column, int32_t *row);
/* v = (x, y, z) of the 3D point record at point. */
TWEM_API void Vfvpoint3D_to_Vvector3D(const void *point, double *v);

/* Matrices. */
/* The product of a and b into out; nothing when a pointer is null.
 * dim 1 works on 3x3 matrices, dim 2 on 4x4 ones; any other dim leaves out
 * all zeros.  With full = 0 (the affine product) the last rows of a and b
 * count as the identity's: out applies b first and then a, and its last row
 * is (0, ..., 0, 1).  Any other full gives the plain matrix product of the
 * 3x3 or 4x4 parts.  Every entry of out outside the product is 0.0. */
TWEM_API void MatMultI(const double *a, const double *b, double *out, int16_t dim, int32_t full);
/* MatMultI with dim 1 and dim 2. */
TWEM_API void MatMult3x3(const double *a, const double *b, double *out, int32_t full);
TWEM_API void MatMult4x4(const double *a, const double *b, double *out, int32_t full);
/* out = a + b; nothing when a pointer is null. */
TWEM_API void MatAdd3x3(const double *a, const double *b, double *out);
TWEM_API void MatAdd4x4(const double *a, const double *b, double *out);
/* m = s * m. */
TWEM_API void MatSclMult3x3(double *m, double s);
TWEM_API void MatSclMult4x4(double *m, double s);
/* out = M * v with the 3x3 part of m (no translation); the second reads a
 * 3D point record.  Nothing when m or out is null. */
TWEM_API void MatVecMult3x3(const double *m, const double *v, double *out);
TWEM_API void MatVecMult3x3f(const double *m, const void *point, double *out);
/* The identity; MatEye3x3 writes only the 3x3 part, so a 2D transform's
 * translation column and the fourth row and column are kept.  Nothing for
 * null. */
TWEM_API void MatEye3x3(double *m);
TWEM_API void MatEye4x4(double *m);
/* m4 = m3 in the upper left, 0.0 in the rest of column 3 and row 3 and 1.0
 * at (3, 3).  m4 may be m3. */
TWEM_API void Mat3x3to4x4(const double *m3, double *m4);
/* Inverts the n x n matrix a (1 <= n <= 4) in place by Gauss-Jordan
 * elimination with full pivoting, and at the same time replaces each of the
 * m right-hand sides in b by its solution: side l is b[l * n] .. b[l * n +
 * n - 1] (b may be null, then there are none).  Returns 0, or 1 when a is
 * singular (a and b are then left part-way), when n is out of range or when
 * the working arrays cannot be allocated (a and b untouched). */
TWEM_API int32_t GaussJordan(double *a, int32_t n, double *b, int32_t m);

/* Lines. */
/* Intersects the 2D lines a and b, each two points whose x and y are the
 * first two of each group of three doubles (two consecutive 2D point
 * records).  Returns 1 with (x, y) in the first two doubles of out, or 0
 * with out unchanged when the lines are parallel or one is a point.  The
 * tolerance, 0.0019 in coordinate units, applies to the coordinate
 * differences and to the difference of the slopes alike. */
TWEM_API int32_t Intersect(const void *a, const void *b, void *out);

TWEM_END_DECLS

#endif
