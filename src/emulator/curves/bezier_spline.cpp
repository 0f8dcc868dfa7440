// Poly-Beziers and poly-splines flattened into polylines.  A poly-Bezier is
// a chain of segments of degree 2 to 5 sharing their end points, each
// sampled with the Bernstein weights at a count that follows its size on
// the device; a poly-spline is drawn window by window over four
// consecutive points, as parabolas through three of them blended into one
// another at fixed integer parameter steps.

#include "emulator/curves/curves_internal.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/scratch_internal.h"
#include "emulator/curves/routing_internal.h"
#include "twem/context.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/segments.h"

namespace {

constexpr int32_t kHighestDegree = 5;

// The binomial coefficients C(d, j) for d up to the highest degree.
constexpr double kBinomial[kHighestDegree + 1][kHighestDegree + 1] = {
    {1, 0, 0, 0, 0, 0},   {1, 1, 0, 0, 0, 0},   {1, 2, 1, 0, 0, 0},
    {1, 3, 3, 1, 0, 0},   {1, 4, 6, 4, 1, 0},   {1, 5, 10, 10, 5, 1},
};

// The value passed as em_bezier's first argument, which it does not read.
constexpr int32_t kBezierCaller = 7;

void refuse(const EmulData *e) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
}

bool samePlace(const Vfvpoint &a, const Vfvpoint &b) { return a.x == b.x && a.y == b.y; }

// The passes of a window's mode: pass A from t = 0 while t < its limit,
// pass B from t = 8 while t < its limit, pass C from t = 8 while t <= its
// limit (a limit of -1: no pass), and the factor of the room the samples
// take.
struct SplineMode {
    int32_t passA, passB, passC;
    double roomFactor;
};
constexpr SplineMode kSplineModes[] = {
    {17, -1, -1, 1.0},  // 0: the parabola from Q0 to Q2
    {9, -1, -1, 0.5},   // 1: its first half, Q0 to Q1
    {-1, 17, -1, 0.5},  // 2: the blend from Q1 to Q2
    {-1, -1, 16, 0.5},  // 3: the second parabola's second half, Q2 to Q3
    {8, 17, -1, 1.0},   // 4: Q0 to Q1, then the blend to Q2
    {8, 16, 16, 1.5},   // 5: Q0 to Q1, the blend to Q2, then to Q3
    {-1, 16, 16, 1.0},  // 6: the blend from Q1 to Q2, then to Q3
};
constexpr SplineMode kNoPass{-1, -1, -1, 0.0};

// A point of the parabola through the window's points 0 to 2 (first = 0)
// or 1 to 3 (first = 1) at t.
Vfvpoint parabola(const Vfvpoint *window, int32_t first, int32_t t) {
    Vfvpoint p{};
    p.x = EmSplineParabola(window + first, t, 1) / 128.0;
    p.y = EmSplineParabola(window + first, t, 0) / 128.0;
    return p;
}

}  // namespace

extern "C" {

void EmBezierWeights(int32_t degree, double t, double *weights) {
    if (weights == nullptr || degree < 1 || degree > kHighestDegree) return;
    const double u = 1.0 - t;
    for (int32_t j = 0; j <= degree; ++j) {
        double tj = 1.0, uj = 1.0;
        for (int32_t i = 0; i < j; ++i) tj *= t;
        for (int32_t i = 0; i < degree - j; ++i) uj *= u;
        weights[j] = kBinomial[degree][j] * tj * uj;
    }
}

int32_t EmElimBezPts(int32_t n, Vfvpoint *points, int32_t degree) {
    if (points == nullptr || degree < 1 || n <= degree) return n;
    int32_t start = 0;  // first point of the segment examined
    while (start + degree < n) {
        bool degenerate = true;
        for (int32_t j = 1; j <= degree && degenerate; ++j) degenerate = samePlace(points[start + j], points[start]);
        if (!degenerate) {
            start += degree;
            continue;
        }
        // Its points 1 to d go; the next segment begins at the same point.
        std::memmove(points + start + 1, points + start + 1 + degree,
                     static_cast<size_t>(n - start - 1 - degree) * sizeof(Vfvpoint));
        n -= degree;
    }
    return start + 1;
}

int32_t em_bezier(int32_t, int32_t degree, uint32_t, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (points == nullptr || degree < 1 || degree > kHighestDegree) return 0;
    double length = 0.0;
    for (int32_t j = 0; j < degree; ++j) {
        const double dx = points[j + 1].x - points[j].x, dy = points[j + 1].y - points[j].y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    int32_t n = GetNumEmPts(length);
    if (n < degree + 1) n = degree + 1;
    if (n > kEmMostBezierSamples) n = kEmMostBezierSamples;

    // The samples and the weights in one of the emulator's reusable blocks.
    const uint64_t sampleBytes = static_cast<uint64_t>(n) * sizeof(Vfvpoint);
    EmulScratchBlock block(e, sampleBytes + static_cast<uint64_t>(degree + 1) * sizeof(double));
    if (!block.ok()) {
        reportNoMemory(e, 0);
        return 0;
    }
    auto *samples = static_cast<Vfvpoint *>(block.data());
    auto *weights = reinterpret_cast<double *>(static_cast<uint8_t *>(block.data()) + sampleBytes);
    // t grows by repeated addition, so the last sample lies only close to
    // the last control point.
    const double step = 1.0 / (n - 1);
    double t = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        EmBezierWeights(degree, t, weights);
        double x = 0.0, y = 0.0;
        for (int32_t j = 0; j <= degree; ++j) {
            x += weights[j] * points[j].x;
            y += weights[j] * points[j].y;
        }
        samples[i] = Vfvpoint{};
        samples[i].x = x;
        samples[i].y = y;
        t += step;
    }
    em_pl(n, samples);
    return 0;
}

void em_polybezier(Vfvpoint *points, int32_t degree, int32_t count, uint32_t bufferOffset, double) {
    EmulData *e = lpEmulData;
    // Without a degree there is no segment length to step by.
    if (degree < 1) {
        refuse(e);
        return;
    }
    if (points == nullptr || count <= 0) return;
    count = EmElimBezPts(count, points, degree);
    if (degree == 1 || degree > kHighestDegree || count < 2) {
        em_pl(count, points);
        return;
    }
    if (count < degree + 1) {
        // A run too short for one segment: padded with its last point.
        Vfvpoint segment[kHighestDegree + 1];
        for (int32_t j = 0; j <= degree; ++j) segment[j] = points[j < count ? j : count - 1];
        em_bezier(kBezierCaller, degree, bufferOffset, segment);
        return;
    }
    const int32_t segments = (count - 1) / degree;
    for (int32_t s = 0; s < segments; ++s) em_bezier(kBezierCaller, degree, bufferOffset, points + s * degree);
}

double EmSplineParabola(const Vfvpoint *window, int32_t t, int32_t selectX) {
    if (window == nullptr) return 0.0;
    const int32_t c0 = (8 - t) * (16 - t), c1 = 2 * t * (16 - t), c2 = t * (8 - t);
    const double r0 = selectX != 0 ? window[0].x : window[0].y;
    const double r1 = selectX != 0 ? window[1].x : window[1].y;
    const double r2 = selectX != 0 ? window[2].x : window[2].y;
    return static_cast<double>(c0) * r0 + static_cast<double>(c1) * r1 - static_cast<double>(c2) * r2;
}

int32_t em_spline(int32_t density, uint32_t, uint32_t mode, const Vfvpoint *window) {
    if (window == nullptr) return 0;
    // A density of 0 (or below, which would step backwards) is taken as 8.
    if (density <= 0) density = 8;
    if (density > 16) density = 16;
    const int32_t step = 16 / density;
    const SplineMode &passes = mode < std::size(kSplineModes) ? kSplineModes[mode] : kNoPass;
    int32_t room = static_cast<int32_t>(static_cast<double>(16 / step) * passes.roomFactor + 4.0);
    if (room > kEmSplineWindowPoints) room = kEmSplineWindowPoints;

    // The samples are kept here, apart from every element buffer, so that
    // drawing a window allocates nothing and never writes over the element
    // being handled.
    Vfvpoint samples[kEmSplineWindowPoints] = {};
    int32_t n = 0;
    for (int32_t t = 0; t < passes.passA && n < room; t += step) samples[n++] = parabola(window, 0, t);
    for (int32_t t = 8; t < passes.passB && n < room; t += step) {
        const int32_t u = t - 8;
        const Vfvpoint a = parabola(window, 0, t), b = parabola(window, 1, u);
        samples[n].x = (u * b.x + (8 - u) * a.x) / 8.0;
        samples[n].y = (u * b.y + (8 - u) * a.y) / 8.0;
        ++n;
    }
    for (int32_t t = 8; t <= passes.passC && n < room; t += step) samples[n++] = parabola(window, 1, t);
    n = EmElimPts(n, samples);
    em_pl(n, samples);
    return 0;
}

void em_polyspline(const Vfvpoint *points, int32_t count, uint32_t bufferOffset) {
    constexpr int32_t kDensity = 15;
    if (points == nullptr || count < 3) return;
    if (count == 3) {
        em_spline(kDensity, bufferOffset, 0, points);
        return;
    }
    if (count == 4) {
        em_spline(kDensity, bufferOffset, 5, points);
        return;
    }
    em_spline(kDensity, bufferOffset, 4, points);
    for (int32_t m = 1; m <= count - 5; ++m) em_spline(kDensity, bufferOffset, 2, points + m);
    em_spline(kDensity, bufferOffset, 6, points + (count - 4));
}

}  // extern "C"
