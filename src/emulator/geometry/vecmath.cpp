// Vector and matrix maths on caller-owned arrays, Gauss-Jordan inversion
// and the intersection of two 2D lines.

#include "twem/vecmath.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "twem/helpers.h"
#include "twem/memory.h"

namespace {

constexpr int kStride = 4;  // doubles per matrix row, for 3x3 and 4x4 alike
constexpr int kMatrixSize = 16;

// Within this distance of 0.0 a coordinate difference or a slope difference
// counts as none for Intersect.
constexpr double kIntersectTolerance = 0.0019;

using Vec3 = std::array<double, 3>;
using Matrix = std::array<double, kMatrixSize>;

Vec3 load(const double *v) { return {v[0], v[1], v[2]}; }

void store(const Vec3 &v, double *out) { std::memcpy(out, v.data(), sizeof(double) * 3); }

// The component-wise vector operations; the inputs are read before out is
// written, so out may be one of them.
template <typename Op>
void componentwise(const double *a, const double *b, double *out, Op op) {
    Vec3 va = load(a), vb = load(b);
    store({op(va[0], vb[0]), op(va[1], vb[1]), op(va[2], vb[2])}, out);
}

Vec3 cross(const double *a, const double *b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

void normalize(const double *v, double *out) {
    Vec3 in = load(v);
    double length = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    store({in[0] / length, in[1] / length, in[2] / length}, out);
}

// Compare decides "strictly more extreme": every tie goes to z (index 2).
template <typename Compare>
int32_t extremeEntry(const double *v, Compare more) {
    double x = std::fabs(v[0]), y = std::fabs(v[1]), z = std::fabs(v[2]);
    if (more(x, y) && more(x, z)) return 0;
    if (more(y, x) && more(y, z)) return 1;
    return 2;
}

int32_t absMax(const double *v) {
    return extremeEntry(v, [](double p, double q) { return p > q; });
}

double &at(double *m, int r, int c) { return m[kStride * r + c]; }
double at(const double *m, int r, int c) { return m[kStride * r + c]; }

// Applies op to every entry (r, c) with r, c < N.
template <int N, typename Op>
void eachEntry(Op op) {
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) op(r, c);
    }
}

template <int N>
void matAdd(const double *a, const double *b, double *out) {
    if (a == nullptr || b == nullptr || out == nullptr) return;
    eachEntry<N>([&](int r, int c) { at(out, r, c) = at(a, r, c) + at(b, r, c); });
}

template <int N>
void matScale(double *m, double s) {
    if (m == nullptr) return;
    eachEntry<N>([&](int r, int c) { at(m, r, c) *= s; });
}

// The affine product of the N x N parts: the last rows of a and b are taken
// as the identity's, so row N-1 of the result is (0, ..., 0, 1) and a's
// last column is added as its translation.
template <int N>
void affineProduct(const double *a, const double *b, double *out) {
    at(out, N - 1, N - 1) = 1.0;
    for (int r = 0; r < N - 1; ++r) {
        for (int c = 0; c < N; ++c) {
            double sum = 0.0;
            for (int k = 0; k < N - 1; ++k) sum += at(a, r, k) * at(b, k, c);
            if (c == N - 1) sum += at(a, r, N - 1);
            at(out, r, c) = sum;
        }
    }
}

template <int N>
void plainProduct(const double *a, const double *b, double *out) {
    eachEntry<N>([&](int r, int c) {
        double sum = 0.0;
        for (int k = 0; k < N; ++k) sum += at(a, r, k) * at(b, k, c);
        at(out, r, c) = sum;
    });
}

template <int N>
void matIdentity(double *m) {
    if (m == nullptr) return;
    eachEntry<N>([&](int r, int c) { at(m, r, c) = r == c ? 1.0 : 0.0; });
}

void matVec(const double *m, const double *v, double *out) {
    if (m == nullptr || out == nullptr) return;
    Vec3 in = load(v), result{};
    for (int r = 0; r < 3; ++r) {
        result[r] = at(m, r, 0) * in[0] + at(m, r, 1) * in[1] + at(m, r, 2) * in[2];
    }
    store(result, out);
}

// The three working arrays of GaussJordan, from the pointer allocator.
struct PivotArrays {
    int32_t *count = nullptr;   // times each column has been the pivot column
    int32_t *row = nullptr;     // each step's pivot row
    int32_t *column = nullptr;  // each step's pivot column

    bool allocate(int32_t n) {
        uint32_t bytes = uint32_t(n) * sizeof(int32_t);
        count = static_cast<int32_t *>(qorPtrGlobalAlloc(bytes));
        row = count == nullptr ? nullptr : static_cast<int32_t *>(qorPtrGlobalAlloc(bytes));
        column = row == nullptr ? nullptr : static_cast<int32_t *>(qorPtrGlobalAlloc(bytes));
        return column != nullptr;
    }
    void release() {
        qorPtrGlobalFree(column);
        qorPtrGlobalFree(row);
        qorPtrGlobalFree(count);
    }
};

// The elimination of GaussJordan; 1 when a is singular.
int32_t eliminate(double *a, int32_t n, double *b, int32_t m, PivotArrays &pivots) {
    auto rhs = [&](int32_t side, int32_t i) -> double & { return b[side * n + i]; };
    for (int32_t step = 0; step < n; ++step) {
        // The largest candidate; >= lets the last of equal ones win.
        double largest = 0.0;
        int32_t pivotRow = -1, pivotColumn = -1;
        for (int32_t j = 0; j < n; ++j) {
            if (pivots.count[j] == 1) continue;
            for (int32_t k = 0; k < n; ++k) {
                if (pivots.count[k] == 0) {
                    if (std::fabs(at(a, j, k)) >= largest) {
                        largest = std::fabs(at(a, j, k));
                        pivotRow = j;
                        pivotColumn = k;
                    }
                } else if (pivots.count[k] > 1) {
                    return 1;
                }
            }
        }
        // No candidate compares at all when only non-numbers are left.
        if (pivotColumn < 0) return 1;
        ++pivots.count[pivotColumn];

        const int32_t col = pivotColumn;
        if (pivotRow != col) {
            for (int32_t c = 0; c < n; ++c) std::swap(at(a, pivotRow, c), at(a, col, c));
            for (int32_t side = 0; side < m; ++side) std::swap(rhs(side, pivotRow), rhs(side, col));
        }
        pivots.row[step] = pivotRow;
        pivots.column[step] = col;
        if (at(a, col, col) == 0.0) return 1;

        double inverse = 1.0 / at(a, col, col);
        at(a, col, col) = 1.0;
        for (int32_t c = 0; c < n; ++c) at(a, col, c) *= inverse;
        for (int32_t side = 0; side < m; ++side) rhs(side, col) *= inverse;

        for (int32_t r = 0; r < n; ++r) {
            if (r == col) continue;
            double factor = at(a, r, col);
            at(a, r, col) = 0.0;
            for (int32_t c = 0; c < n; ++c) at(a, r, c) -= at(a, col, c) * factor;
            for (int32_t side = 0; side < m; ++side) rhs(side, r) -= rhs(side, col) * factor;
        }
    }
    // The row swaps permuted the inverse's columns: undo them, last first.
    for (int32_t step = n - 1; step >= 0; --step) {
        int32_t r = pivots.row[step], c = pivots.column[step];
        if (r == c) continue;
        for (int32_t k = 0; k < n; ++k) std::swap(at(a, k, r), at(a, k, c));
    }
    return 0;
}

bool nearZero(double value) { return feqf(value, 0.0, kIntersectTolerance) != 0; }

}  // namespace

extern "C" {

void VectorScale(double s, const double *v, double *out) {
    Vec3 in = load(v);
    store({s * in[0], s * in[1], s * in[2]}, out);
}

void VectorSub(const double *a, const double *b, double *out) {
    componentwise(a, b, out, [](double p, double q) { return p - q; });
}

void PointPlusVector(const double *p, const double *v, double *out) {
    componentwise(p, v, out, [](double x, double y) { return x + y; });
}

void MakeVector(const double *p, const double *q, double *out) {
    componentwise(q, p, out, [](double x, double y) { return x - y; });
}

double DotProduct(const double *a, const double *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void CrossProduct(const double *a, const double *b, double *out) { store(cross(a, b), out); }

void Normalize(const double *v, double *out) { normalize(v, out); }

void Normalizef(const double *v, double *out) { normalize(v, out); }

int32_t LinearlyIndependent(const double *a, const double *b, double *out, double tolerance) {
    Vec3 c = cross(a, b);
    if (out != nullptr) store(c, out);
    for (double component : c) {
        if (!fabseqf(component, 0.0, tolerance)) return 1;
    }
    return 0;
}

void TensorProduct(const double *a, const double *b, double *out) {
    Vec3 va = load(a), vb = load(b);
    eachEntry<3>([&](int r, int c) { at(out, r, c) = va[r] * vb[c]; });
}

int32_t AbsMaxVecEntry(const double *v) { return absMax(v); }

int32_t AbsMinVecEntry(const double *v) {
    return extremeEntry(v, [](double p, double q) { return p < q; });
}

void AbsMaxMtxEntry(const double *m, int32_t *column, int32_t *row) {
    int32_t rowMax[3];
    double candidates[3];
    for (int r = 0; r < 3; ++r) {
        rowMax[r] = absMax(&m[kStride * r]);
        candidates[r] = at(m, r, rowMax[r]);
    }
    int32_t best = absMax(candidates);
    if (row != nullptr) *row = best;
    if (column != nullptr) *column = rowMax[best];
}

void Vfvpoint3D_to_Vvector3D(const void *point, double *v) {
    store(load(static_cast<const double *>(point)), v);
}

void MatMultI(const double *a, const double *b, double *out, int16_t dim, int32_t full) {
    if (a == nullptr || b == nullptr || out == nullptr) return;
    // Built apart from out, so that out may be a or b.
    Matrix product{};
    if (dim == 1) {
        full == 0 ? affineProduct<3>(a, b, product.data()) : plainProduct<3>(a, b, product.data());
    } else if (dim == 2) {
        full == 0 ? affineProduct<4>(a, b, product.data()) : plainProduct<4>(a, b, product.data());
    }
    std::memcpy(out, product.data(), sizeof product);
}

void MatMult3x3(const double *a, const double *b, double *out, int32_t full) {
    MatMultI(a, b, out, 1, full);
}

void MatMult4x4(const double *a, const double *b, double *out, int32_t full) {
    MatMultI(a, b, out, 2, full);
}

void MatAdd3x3(const double *a, const double *b, double *out) { matAdd<3>(a, b, out); }

void MatAdd4x4(const double *a, const double *b, double *out) { matAdd<4>(a, b, out); }

void MatSclMult3x3(double *m, double s) { matScale<3>(m, s); }

void MatSclMult4x4(double *m, double s) { matScale<4>(m, s); }

void MatVecMult3x3(const double *m, const double *v, double *out) { matVec(m, v, out); }

void MatVecMult3x3f(const double *m, const void *point, double *out) {
    matVec(m, static_cast<const double *>(point), out);
}

void MatEye3x3(double *m) { matIdentity<3>(m); }

void MatEye4x4(double *m) { matIdentity<4>(m); }

void Mat3x3to4x4(const double *m3, double *m4) {
    Matrix widened{};
    eachEntry<3>([&](int r, int c) { at(widened.data(), r, c) = at(m3, r, c); });
    at(widened.data(), 3, 3) = 1.0;
    std::memcpy(m4, widened.data(), sizeof widened);
}

int32_t GaussJordan(double *a, int32_t n, double *b, int32_t m) {
    // The matrix lives in 4x4 storage: a larger n would run past it.
    if (a == nullptr || n < 1 || n > 4) return 1;
    if (b == nullptr || m < 0) m = 0;
    PivotArrays pivots;
    int32_t result = 1;
    if (pivots.allocate(n)) result = eliminate(a, n, b, m, pivots);
    pivots.release();
    return result;
}

int32_t Intersect(const void *a, const void *b, void *out) {
    // Each line's points are x, y at doubles 0, 1 and 3, 4 (the third double
    // of each group is a point record's flag slot).
    const double *la = static_cast<const double *>(a);
    const double *lb = static_cast<const double *>(b);
    const double a0x = la[0], a0y = la[1], a1x = la[3], a1y = la[4];
    const double b0x = lb[0], b0y = lb[1], b1x = lb[3], b1y = lb[4];
    const double dax = a1x - a0x, day = a1y - a0y;
    const double dbx = b1x - b0x, dby = b1y - b0y;

    double x, y;
    if (nearZero(dax) && nearZero(dbx)) return 0;
    if (nearZero(dax)) {
        if (nearZero(day)) return 0;
        x = a1x;
        y = b0y + (dby / dbx) * (x - b0x);
    } else if (nearZero(dbx)) {
        if (nearZero(dby)) return 0;
        x = b1x;
        y = a0y + (day / dax) * (x - a0x);
    } else {
        const double ma = day / dax, mb = dby / dbx;
        if (nearZero(ma - mb)) return 0;
        if (ma == 0.0) {
            y = a1y;
            x = (y - b0y) / mb + b0x;
        } else if (mb == 0.0) {
            y = b1y;
            x = (y - a0y) / ma + a0x;
        } else {
            x = (mb * b0x + a0y - b0y - ma * a0x) / (mb - ma);
            y = (x - a0x) * ma + a0y;
        }
    }
    double *point = static_cast<double *>(out);
    point[0] = x;
    point[1] = y;
    return 1;
}

}  // extern "C"
