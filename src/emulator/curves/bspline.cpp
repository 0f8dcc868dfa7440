// Non-uniform B-splines and their rational form, evaluated with the
// Cox-de Boor recursion over the knot vector at 100 parameters and drawn as
// one polyline.  The sample count does not follow the curve's size.

#include "emulator/curves/curves_internal.h"

#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/scratch_internal.h"
#include "emulator/curves/routing_internal.h"
#include "twem/context.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/memory.h"

namespace {

// A block of count items of itemBytes, the size computed in 64 bits; null
// when it cannot be had.
void *allocateItems(int64_t count, uint32_t itemBytes) {
    const uint64_t bytes = static_cast<uint64_t>(count) * itemBytes;
    return count > 0 && bytes <= UINT32_MAX ? qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)) : nullptr;
}

// The count basis functions of the order at t into basis, worked out in
// scratch of count + order doubles.  A term whose lower-order function is
// exactly 0 is 0 without a division, so that repeated knots give no 0 / 0.
void basisAt(int32_t order, int32_t count, double t, const double *x, double *scratch, double *basis) {
    const int32_t knots = count + order;
    double *b = scratch;
    for (int32_t m = 0; m <= knots - 2; ++m) b[m] = x[m] <= t && t < x[m + 1] ? 1.0 : 0.0;
    for (int32_t j = 2; j <= order; ++j) {
        for (int32_t m = 0; m <= knots - j - 1; ++m) {
            const double left = b[m] != 0.0 ? (t - x[m]) * b[m] / (x[m + j - 1] - x[m]) : 0.0;
            const double right = b[m + 1] != 0.0 ? (x[m + j] - t) * b[m + 1] / (x[m + j] - x[m + 1]) : 0.0;
            b[m] = left + right;
        }
    }
    std::memcpy(basis, b, static_cast<size_t>(count) * sizeof(double));
    // The half-open intervals leave every function 0 on the last knot.
    if (t == x[knots - 1]) basis[count - 1] = 1.0;
}

// The rational functions from the basis: B(m) w(m) over their sum, all 0
// when the sum is exactly 0.
void rationalFrom(int32_t count, const double *weights, double *basis) {
    double sum = 0.0;
    for (int32_t m = 0; m < count; ++m) sum += basis[m] * weights[m];
    for (int32_t m = 0; m < count; ++m) basis[m] = sum == 0.0 ? 0.0 : basis[m] * weights[m] / sum;
}

bool usable(int32_t order, int32_t count) { return order >= 1 && count >= order; }

// The samples, the basis and its scratch one curve is drawn with, in one
// of the emulator's reusable blocks.
struct CurveBlocks {
    CurveBlocks(EmulData *e, int32_t order, int32_t count)
        : block(e, kEmNurbsSamples * uint64_t{sizeof(Vfvpoint)} +
                       (2 * static_cast<uint64_t>(count) + static_cast<uint64_t>(order)) * sizeof(double)) {
        auto *bytes = static_cast<uint8_t *>(block.data());
        samples = reinterpret_cast<Vfvpoint *>(bytes);
        basis = reinterpret_cast<double *>(bytes + kEmNurbsSamples * sizeof(Vfvpoint));
        scratch = basis + count;
    }
    EmulScratchBlock block;
    Vfvpoint *samples;
    double *basis;
    double *scratch;
};

// The checks both curves start with: 0 to go on, else the error pushed.
int32_t checkCurve(const EmulData *e, int32_t order, int32_t count, const Vfvpoint *points, const double *knots) {
    if (usable(order, count) && points != nullptr && knots != nullptr) return 0;
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
    return CGI_ERR_BAD_OPERAND;
}

// The blocks were had: true, else error 300 pushed.
bool blocksHad(const EmulData *e, const CurveBlocks &blocks) {
    if (blocks.block.ok()) return true;
    reportNoMemory(e, 0);
    return false;
}

Vfvpoint sampleOf(int32_t count, const double *basis, const Vfvpoint *points) {
    Vfvpoint p{};
    for (int32_t m = 0; m < count; ++m) {
        p.x += basis[m] * points[m].x;
        p.y += basis[m] * points[m].y;
    }
    return p;
}

}  // namespace

extern "C" {

int32_t EmBSplineBasis(int32_t order, int32_t count, double t, const double *knots, double *basis) {
    if (!usable(order, count) || knots == nullptr || basis == nullptr) return 1;
    auto *scratch = static_cast<double *>(allocateItems(int64_t{count} + order, sizeof(double)));
    if (scratch == nullptr) return 1;
    basisAt(order, count, t, knots, scratch, basis);
    qorPtrGlobalFree(scratch);
    return 0;
}

int32_t rational_basis(int32_t order, double t, int32_t count, const double *knots, const double *weights,
                       double *basis) {
    if (weights == nullptr || EmBSplineBasis(order, count, t, knots, basis) != 0) return 1;
    rationalFrom(count, weights, basis);
    return 0;
}

int32_t em_nubs(int32_t order, int32_t count, const Vfvpoint *points, const double *knots, double tmin, double tmax) {
    EmulData *e = lpEmulData;
    if (const int32_t error = checkCurve(e, order, count, points, knots)) return error;
    CurveBlocks blocks(e, order, count);
    if (!blocksHad(e, blocks)) return CGI_ERR_NO_MEMORY;
    const double step = (tmax - tmin) / 99;
    double t = tmin;
    for (int32_t i = 0; i < kEmNurbsSamples; ++i) {
        if (t > tmax) t = tmax;
        basisAt(order, count, t, knots, blocks.scratch, blocks.basis);
        blocks.samples[i] = sampleOf(count, blocks.basis, points);
        t = t + step;
    }
    em_pl(kEmNurbsSamples, blocks.samples);
    return 0;
}

int32_t em_nurbs(int32_t order, int32_t count, const double *knots, const double *weights, const Vfvpoint *points,
                 double tmin, double tmax) {
    EmulData *e = lpEmulData;
    if (const int32_t error = checkCurve(e, order, count, points, weights != nullptr ? knots : nullptr)) return error;
    CurveBlocks blocks(e, order, count);
    if (!blocksHad(e, blocks)) return CGI_ERR_NO_MEMORY;
    const double step = (tmax - tmin) / (kEmNurbsSamples - 1);
    const double last = knots[count + order - 1];
    int32_t n = 0;
    double t = tmin;
    // A range that reaches past the last knot would pull every further
    // parameter back to it without end: the run stops with the first sample
    // taken there, and no run holds more samples than the block.
    while (t <= tmax && n < kEmNurbsSamples) {
        const bool pulledBack = t + step > last;
        if (pulledBack) t = last;
        basisAt(order, count, t, knots, blocks.scratch, blocks.basis);
        rationalFrom(count, weights, blocks.basis);
        blocks.samples[n++] = sampleOf(count, blocks.basis, points);
        if (pulledBack) break;
        t = t + step;
    }
    em_pl(n, blocks.samples);
    return 0;
}

}  // extern "C"
