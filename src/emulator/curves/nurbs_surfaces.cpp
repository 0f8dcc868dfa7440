// NURBS surfaces as a wireframe: the control net of the surface, refined
// by knot insertion (the surface itself does not change) until every K-th
// row and column gives one of the iso-lines the rulings ask for, drawn as
// open polylines through the 3D output.

#include "twem/nurbs_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "twem/memory.h"
#include "twem/projection.h"

namespace {

// Direction 0 is u and every other value is taken as v, in all three helpers, so
// EmClampSurfaceCurve checks the d it is given before using them.
EmSurfaceDirection &directionOf(EmNurbsSurface *s, int32_t d) { return d == 0 ? s->u : s->v; }
uint32_t countOf(const EmNurbsSurface *s, int32_t d) { return d == 0 ? s->uCount : s->vCount; }
uint16_t closedOf(const EmNurbsSurface *s, int32_t d) { return d == 0 ? s->uClosed : s->vClosed; }

// A block of count f64 values, or null (error 300).
double *allocValues(uint64_t count) {
    // The limit keeps the byte size within the 32 bits the allocator takes: count * 8 would
    // otherwise be cut short by the cast and the block would be smaller than its user expects.
    if (count == 0 || count > UINT32_MAX / sizeof(double)) {
        reportNoMemory(lpEmulData, 0);
        return nullptr;
    }
    auto *values = static_cast<double *>(qorPtrGlobalAlloc(static_cast<uint32_t>(count * sizeof(double))));
    if (values == nullptr) reportNoMemory(lpEmulData, 0);
    return values;
}
void freeValues(double *values) {
    if (values != nullptr) qorPtrGlobalFree(values);
}

// The record's control points and weights as a net in homogeneous form.
EmNetPoint **homogeneousNet(const EmNurbsSurface *s) {
    // The net is indexed [u][v], while the record stores its points with u running fastest, at b *
    // uCount + a. The caller owns the net and must free it with uCount rows.
    EmNetPoint **net = AllocNet(static_cast<int32_t>(s->uCount), static_cast<int32_t>(s->vCount));
    if (net == nullptr) return nullptr;
    for (uint32_t b = 0; b < s->vCount; ++b) {
        for (uint32_t a = 0; a < s->uCount; ++a) {
            const size_t at = static_cast<size_t>(b) * s->uCount + a;
            const Vfvpoint3D &p = s->points[at];
            const double w = s->weights[at];
            // Coordinates are multiplied by the weight so that knot insertion can blend all four
            // values linearly and still give the same rational surface. The point (2, 4, 6) with
            // weight 0.5 becomes (1, 2, 3, 0.5), and cartesian() divides it back.
            net[a][b] = EmNetPoint{p.x * w, p.y * w, p.z * w, w, 0.0};
        }
    }
    return net;
}

// A net point divided by its weight, a weight of 0 taken as 1.
Vfvpoint3D cartesian(const EmNetPoint &q) {
    const double w = q.w == 0.0 ? 1.0 : q.w;
    Vfvpoint3D p{};
    p.x = q.x / w;
    p.y = q.y / w;
    p.z = q.z / w;
    p.flag = EM_EDGE_VISIBLE;
    return p;
}

// Whether the record is being drawn: its points, weights and both knot
// vectors in place, both orders within their counts.
bool drawable(const EmNurbsSurface *s) {
    return s != nullptr && s->points != nullptr && s->weights != nullptr && s->knots[0] != nullptr &&
           s->knots[1] != nullptr && s->u.order >= 1 && s->u.order <= s->uCount && s->v.order >= 1 &&
           s->v.order <= s->vCount;
}

// Whether n knots are finite and never fall.
bool validKnots(const double *knots, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        // This test has to be made on each knot, since a NaN compares false with everything and
        // would pass the order test below. Equal neighbours are accepted, as repeated knots are
        // legal.
        if (!std::isfinite(knots[i])) return false;
        if (i > 0 && knots[i] < knots[i - 1]) return false;
    }
    return true;
}

// The range new knots of a direction are spread over: the parameter range
// within the part of the knot vector the surface is defined on (knots p to
// count); false when nothing of it is left.
bool insertionRange(const EmSurfaceDirection &dir, uint32_t count, const double *knots, double &low, double &high) {
    // With order 4 and 6 control points there are 10 knots, and the surface is defined from
    // knots[3] to knots[6]. A limit of the parameter range that is not finite does not narrow
    // this.
    const double first = knots[dir.order - 1];
    const double last = knots[count];
    low = std::isfinite(dir.minimum) ? std::max(dir.minimum, first) : first;
    high = std::isfinite(dir.maximum) ? std::min(dir.maximum, last) : last;
    // A parameter range that misses the defined part is dropped in favour of the whole of it, so
    // the result is false only when the defined part itself has no length.
    if (!(low < high)) {
        low = first;
        high = last;
    }
    return low < high;
}

}  // namespace

extern "C" {

EmNetPoint **AllocNet(int32_t rows, int32_t columns) {
    // The product is taken in 64 bits so that it cannot wrap before it is compared with the limit.
    // Each row is a block of its own, and the caller releases everything with FreeNet and the same
    // number of rows.
    if (rows <= 0 || columns <= 0 || static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) >
                                          EM_SURFACE_MAX_NET_POINTS) {
        reportNoMemory(lpEmulData, 0);
        return nullptr;
    }
    auto **net = static_cast<EmNetPoint **>(qorPtrGlobalAlloc(static_cast<uint32_t>(rows * sizeof(EmNetPoint *))));
    if (net == nullptr) {
        reportNoMemory(lpEmulData, 0);
        return nullptr;
    }
    // The row pointers are cleared before any row is allocated, so that FreeNet can tell the rows
    // that exist from those not reached when an allocation fails half way.
    std::memset(net, 0, rows * sizeof(EmNetPoint *));
    const auto rowBytes = static_cast<uint32_t>(columns * sizeof(EmNetPoint));
    for (int32_t a = 0; a < rows; ++a) {
        net[a] = static_cast<EmNetPoint *>(qorPtrGlobalAlloc(rowBytes));
        if (net[a] == nullptr) {
            FreeNet(net, rows);
            reportNoMemory(lpEmulData, 0);
            return nullptr;
        }
        std::memset(net[a], 0, rowBytes);
    }
    return net;
}

// The net does not record its size, so rows must be the number given to AllocNet. Null is
// accepted, which lets callers release a partly built set of nets without testing each one.
void FreeNet(EmNetPoint **net, int32_t rows) {
    if (net == nullptr) return;
    for (int32_t a = 0; a < rows; ++a) {
        if (net[a] != nullptr) qorPtrGlobalFree(net[a]);
    }
    qorPtrGlobalFree(net);
}

// Here n counts knots, not control points. A closed direction gets the uniform knots 0, 1, 2 and
// so on, which EmClampSurfaceCurve clamps afterwards; an open one gets knots from 0 to 1 with each
// end repeated order times.
int32_t EmGenerateKnots(int32_t n, double *knots, int32_t order, int16_t closed) {
    if (knots == nullptr || order < 1 || n < order) return 0;
    if (closed != 0) {
        for (int32_t i = 0; i < n; ++i) knots[i] = static_cast<double>(i);
        return 1;
    }
    if (n < 2 * order) return 0;
    const int32_t inner = n - 2 * order;
    // The inner knots divide 0 to 1 evenly. For n = 10 and order 4 there are 2 of them and the
    // step is 1/3, giving 0 0 0 0 1/3 2/3 1 1 1 1.
    const double step = 1.0 / static_cast<double>(inner + 1);
    for (int32_t i = 0; i < order; ++i) {
        knots[i] = 0.0;
        knots[n - 1 - i] = 1.0;
    }
    for (int32_t i = 0; i < inner; ++i) knots[order + i] = static_cast<double>(i + 1) * step;
    return 1;
}

// Here n is the index of the last control point, one less than the count. The result lies in
// degree to n, and values of t at or beyond either end of the defined part give the first or the
// last of these.
int32_t FindSpan(int32_t n, int32_t degree, double t, const double *knots) {
    if (t >= knots[n + 1]) return n;
    if (t <= knots[degree]) return degree;
    int32_t low = degree;
    int32_t high = n + 1;
    int32_t mid = (low + high) / 2;
    // The search keeps knots[low] <= t < knots[high], which the two early returns establish. With
    // knots 0 0 0 0 1/3 2/3 1 1 1 1, degree 3, n = 5 and t = 0.5, mid starts at (3 + 6) / 2 = 4
    // and is already the answer.
    while ((t < knots[mid] || t >= knots[mid + 1]) && low + 1 < high) {
        if (t < knots[mid]) {
            high = mid;
        } else {
            low = mid;
        }
        mid = (low + high) / 2;
    }
    return mid;
}

// Inserts the r + 1 knots X[0] to X[r] in one direction, so r is the last index and not a count. X
// must ascend and lie within the defined part of the knots. The output net needs r + 1 more points
// along that direction and must not share storage with the input, and the output knot vectors must
// be separate too.
void RefineKnotVectSurface(int32_t uCount, int32_t uDegree, const double *uKnots, int32_t vCount, int32_t vDegree,
                           const double *vKnots, EmNetPoint *const *in, const double *X, int32_t r,
                           uint16_t direction, double *uKnotsOut, double *vKnotsOut, EmNetPoint **out) {
    const bool alongU = direction == 0;
    const int32_t count = alongU ? uCount : vCount;
    const int32_t others = alongU ? vCount : uCount;
    const int32_t p = alongU ? uDegree : vDegree;
    const double *U = alongU ? uKnots : vKnots;
    double *refined = alongU ? uKnotsOut : vKnotsOut;
    const int32_t otherKnots = others + (alongU ? vDegree : uDegree) + 1;
    // The other direction is not refined, but its knots are copied so that both output vectors are
    // complete and can be the input of a second pass.
    std::memcpy(alongU ? vKnotsOut : uKnotsOut, alongU ? vKnots : uKnots, otherKnots * sizeof(double));

    // Q(i, row) and P(i, row): i along the direction, row across it.
    auto P = [&](int32_t i, int32_t row) -> const EmNetPoint & { return alongU ? in[i][row] : in[row][i]; };
    auto Q = [&](int32_t i, int32_t row) -> EmNetPoint & { return alongU ? out[i][row] : out[row][i]; };

    const int32_t n = count - 1;
    const int32_t m = n + p + 1;
    // Insertion changes only what lies between the spans of the first and the last new knot. The
    // knots and points before that are copied as they are, and those after it are copied r + 1
    // places further up.
    const int32_t a = FindSpan(n, p, X[0], U);
    const int32_t b = FindSpan(n, p, X[r], U) + 1;
    for (int32_t j = 0; j <= a; ++j) refined[j] = U[j];
    for (int32_t j = b + p; j <= m; ++j) refined[j + r + 1] = U[j];
    for (int32_t row = 0; row < others; ++row) {
        for (int32_t k = 0; k <= a - p; ++k) Q(k, row) = P(k, row);
        for (int32_t k = b - 1; k <= n; ++k) Q(k + r + 1, row) = P(k, row);
    }
    // The gap is filled from the top down, with i reading old knots and k writing refined ones.
    // One knot 0.5 put into 0 0 0 0 1 1 1 1 with points P0 to P3 gives P0, (P0+P1)/2, (P1+P2)/2,
    // (P2+P3)/2, P3.
    int32_t i = b + p - 1;
    int32_t k = b + p + r;
    for (int32_t j = r; j >= 0; --j) {
        // Old knots not below the new one are moved first, together with their points, so a new
        // knot equal to an old one is placed before it.
        while (X[j] <= U[i] && i > a) {
            for (int32_t row = 0; row < others; ++row) Q(k - p - 1, row) = P(i - p - 1, row);
            refined[k] = U[i];
            --k;
            --i;
        }
        // The slot below is seeded with a copy of its upper neighbour, so that the blending loop,
        // which updates each point from itself and the next one up, has a value to start from.
        for (int32_t row = 0; row < others; ++row) Q(k - p - 1, row) = Q(k - p, row);
        for (int32_t l = 1; l <= p; ++l) {
            const int32_t ind = k - p + l;
            double alpha = refined[k + l] - X[j];
            // A zero here means the refined knot equals the new one, so the point is simply the
            // next one up. Taking this case apart also avoids dividing zero by zero where knots
            // repeat; otherwise the divisor is at least alpha and the blend factor stays between 0
            // and 1.
            if (alpha == 0.0) {
                for (int32_t row = 0; row < others; ++row) Q(ind - 1, row) = Q(ind, row);
                continue;
            }
            alpha /= refined[k + l] - U[i - p + l];
            for (int32_t row = 0; row < others; ++row) {
                EmNetPoint &left = Q(ind - 1, row);
                const EmNetPoint &right = Q(ind, row);
                left.x = alpha * left.x + (1.0 - alpha) * right.x;
                left.y = alpha * left.y + (1.0 - alpha) * right.y;
                left.z = alpha * left.z + (1.0 - alpha) * right.z;
                left.w = alpha * left.w + (1.0 - alpha) * right.w;
            }
        }
        refined[k] = X[j];
        --k;
    }
}

// Rewrites the knots, points and weights of one direction in place so that the curve starts and
// ends on its end knots, by inserting each end knot p times and then dropping p knots and points
// from both ends. The counts do not change. Returns 0, with the record untouched, when it is not
// drawable or memory runs out.
int32_t EmClampSurfaceCurve(EmNurbsSurface *s, int32_t d) {
    if (lpEmulData == nullptr || !drawable(s) || (d != 0 && d != 1)) return 0;
    EmSurfaceDirection &dir = directionOf(s, d);
    const auto p = static_cast<int32_t>(dir.order) - 1;
    const auto count = static_cast<int32_t>(countOf(s, d));
    const int32_t N = count + p + 1;
    double *knots = s->knots[d];
    if (p > 0) {
        const auto nu = static_cast<int32_t>(s->uCount);
        const auto nv = static_cast<int32_t>(s->vCount);
        const int32_t outU = d == 0 ? nu + 2 * p : nu;
        const int32_t outV = d == 1 ? nv + 2 * p : nv;
        const int32_t pu = static_cast<int32_t>(s->u.order) - 1;
        const int32_t pv = static_cast<int32_t>(s->v.order) - 1;
        EmNetPoint **net = homogeneousNet(s);
        // Each allocation is tried only if the one before it succeeded, so testing vOut alone
        // tells whether all of them exist.
        EmNetPoint **refinedNet = net != nullptr ? AllocNet(outU, outV) : nullptr;
        double *X = refinedNet != nullptr ? allocValues(2 * static_cast<uint64_t>(p)) : nullptr;
        double *uOut = X != nullptr ? allocValues(static_cast<uint64_t>(outU) + pu + 1) : nullptr;
        double *vOut = uOut != nullptr ? allocValues(static_cast<uint64_t>(outV) + pv + 1) : nullptr;
        if (vOut == nullptr) {
            freeValues(uOut);
            freeValues(X);
            FreeNet(refinedNet, outU);
            FreeNet(net, nu);
            return 0;
        }
        // The new knots are the two ends of the defined part. Order 4 with 6 points and knots 0 to
        // 9 gives X = 3 3 3 6 6 6, and the knots kept below are 3 3 3 3 4 5 6 6 6 6.
        for (int32_t i = 0; i < p; ++i) {
            X[i] = knots[p];
            X[p + i] = knots[N - p - 1];
        }
        RefineKnotVectSurface(nu, pu, s->knots[0], nv, pv, s->knots[1], net, X, 2 * p - 1, static_cast<uint16_t>(d),
                              uOut, vOut, refinedNet);
        const double *refinedKnots = d == 0 ? uOut : vOut;
        for (int32_t i = 0; i < N; ++i) knots[i] = refinedKnots[i + p];
        for (int32_t b = 0; b < nv; ++b) {
            for (int32_t a = 0; a < nu; ++a) {
                const EmNetPoint &q = d == 0 ? refinedNet[a + p][b] : refinedNet[a][b + p];
                const size_t at = static_cast<size_t>(b) * nu + a;
                // cartesian() sets its own edge flag, so the point's flag is saved and put back.
                const uint16_t flag = s->points[at].flag;
                s->points[at] = cartesian(q);
                s->points[at].flag = flag;
                s->weights[at] = q.w;
            }
        }
        freeValues(vOut);
        freeValues(uOut);
        freeValues(X);
        FreeNet(refinedNet, outU);
        FreeNet(net, nu);
    }
    // The parameter range must follow the clamped knots, since insertionRange reads it. With p = 0
    // nothing is inserted and this is the only change.
    dir.minimum = knots[0];
    dir.maximum = knots[N - 1];
    return 1;
}

// Draws every ku-th row and every kv-th column of the net, whose size must already be in uCount
// and vCount. The lines are built in the object buffer and s->points is redirected there, so the
// record's control points are overwritten. A buffer failure ends the drawing and leaves the lines
// drawn so far.
void EmDisplayNet(EmNurbsSurface *s, EmNetPoint *const *net, int32_t ku, int32_t kv) {
    EmulData *e = lpEmulData;
    if (e == nullptr || s == nullptr || net == nullptr) return;
    EmBuff *object = &e->pointBuffers[EmObjectBuff];
    const uint32_t stepU = ku > 0 ? static_cast<uint32_t>(ku) : 1;
    const uint32_t stepV = kv > 0 ? static_cast<uint32_t>(kv) : 1;
    // Lines of constant u, then lines of constant v; the buffer is looked
    // up again for each line, since drawing may have grown it.
    for (int32_t across = 0; across < 2; ++across) {
        const uint32_t length = across == 0 ? s->vCount : s->uCount;
        const uint32_t lines = across == 0 ? s->uCount : s->vCount;
        const uint32_t step = across == 0 ? stepU : stepV;
        for (uint32_t line = 0; line < lines; line += step) {
            if (EmBuffData(object, nullptr, length, sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0) return;
            s->points = static_cast<Vfvpoint3D *>(object->data);
            for (uint32_t t = 0; t < length; ++t) {
                s->points[t] = cartesian(across == 0 ? net[line][t] : net[t][line]);
            }
            DrawPoly3D(object, EM_POLY_OPEN, 1);
        }
    }
}

void EmNurbsSurfaceRefinement(EmNurbsSurface *s) {
    EmulData *e = lpEmulData;
    if (e == nullptr || !drawable(s)) return;
    const uint64_t nu = s->uCount;
    const uint64_t nv = s->vCount;
    const uint64_t storedRu = e->rulings.u;
    const uint64_t storedRv = e->rulings.v;
    const uint64_t ru = std::max<uint64_t>(storedRu, 2);
    const uint64_t rv = std::max<uint64_t>(storedRv, 2);
    // Small nets with few rulings get four times as many net steps between lines, since a polyline
    // through a sparse net would lie visibly off the surface.
    const uint64_t f = (nu + storedRv < 20 || nv + storedRu < 20) ? 4 : 1;
    // Lines of constant u come at every K-th u index: v rulings of them,
    // one more when u is closed (the last repeats the first), and likewise
    // for v.  K = k f with the smallest k from 5 that leaves no count above
    // the lines' span.
    const uint64_t spansU = s->uClosed != 0 ? rv : rv - 1;
    const uint64_t spansV = s->vClosed != 0 ? ru : ru - 1;
    uint64_t k = 5;
    // Both quotients are rounded up, so spans * K is at least the old count and insU and insV
    // below cannot go negative. With 4 by 4 points and 5 by 5 open rulings, f = 4, k = 5 and K =
    // 20, giving 81 by 81 points and lines at 0, 20, 40, 60 and 80.
    k = std::max(k, (nu + spansU * f - 1) / (spansU * f));
    k = std::max(k, (nv + spansV * f - 1) / (spansV * f));
    const uint64_t K = k * f;
    // A span count that is over the limit by itself becomes 0 before it is multiplied, and is then
    // reported in the same way as a net that is too large.
    const uint64_t refinedU = spansU > EM_SURFACE_MAX_NET_POINTS ? 0 : spansU * K + 1;
    const uint64_t refinedV = spansV > EM_SURFACE_MAX_NET_POINTS ? 0 : spansV * K + 1;
    if (refinedU == 0 || refinedV == 0 || refinedU * refinedV > EM_SURFACE_MAX_NET_POINTS) {
        reportNoMemory(e, 0);
        return;
    }
    // These are the last indices of the new knots, as RefineKnotVectSurface expects, so one more
    // knot than this is inserted: 4 points refined to 81 give 76, and 77 knots.
    const uint64_t insU = refinedU - 1 - nu;
    const uint64_t insV = refinedV - 1 - nv;
    const int32_t pu = static_cast<int32_t>(s->u.order) - 1;
    const int32_t pv = static_cast<int32_t>(s->v.order) - 1;
    double lowU, highU, lowV, highV;
    if (!insertionRange(s->u, s->uCount, s->knots[0], lowU, highU) ||
        !insertionRange(s->v, s->vCount, s->knots[1], lowV, highV)) {
        return;
    }

    EmNetPoint **net = homogeneousNet(s);
    EmNetPoint **netU = net != nullptr ? AllocNet(static_cast<int32_t>(refinedU), static_cast<int32_t>(nv)) : nullptr;
    EmNetPoint **netUV =
        netU != nullptr ? AllocNet(static_cast<int32_t>(refinedU), static_cast<int32_t>(refinedV)) : nullptr;
    // X serves both passes one after the other, so it is sized for the longer of the two.
    double *X = netUV != nullptr ? allocValues(std::max(insU, insV) + 1) : nullptr;
    double *knotsU1 = X != nullptr ? allocValues(refinedU + pu + 1) : nullptr;
    double *knotsV1 = knotsU1 != nullptr ? allocValues(nv + pv + 1) : nullptr;
    double *knotsU2 = knotsV1 != nullptr ? allocValues(refinedU + pu + 1) : nullptr;
    double *knotsV2 = knotsU2 != nullptr ? allocValues(refinedV + pv + 1) : nullptr;
    if (knotsV2 != nullptr) {
        for (uint64_t m = 1; m <= insU + 1; ++m) {
            // The new knots are spaced evenly and stay inside the range, ends excluded. For insU =
            // 76 on 0 to 1 they run from 1/78 to 77/78.
            X[m - 1] = lowU + static_cast<double>(m) * (highU - lowU) / static_cast<double>(insU + 2);
        }
        RefineKnotVectSurface(static_cast<int32_t>(nu), pu, s->knots[0], static_cast<int32_t>(nv), pv, s->knots[1],
                              net, X, static_cast<int32_t>(insU), 0, knotsU1, knotsV1, netU);
        for (uint64_t m = 1; m <= insV + 1; ++m) {
            X[m - 1] = lowV + static_cast<double>(m) * (highV - lowV) / static_cast<double>(insV + 2);
        }
        // The second pass starts from the net and knots the first one produced, with the refined u
        // count, so the order of the two passes is fixed by their buffers.
        RefineKnotVectSurface(static_cast<int32_t>(refinedU), pu, knotsU1, static_cast<int32_t>(nv), pv, knotsV1,
                              netU, X, static_cast<int32_t>(insV), 1, knotsU2, knotsV2, netUV);
        // EmDisplayNet takes the size of the net from the record, so the counts are set before the
        // call. From here on they describe the refined net and no longer the record's own weights
        // and knots.
        s->uCount = static_cast<uint32_t>(refinedU);
        s->vCount = static_cast<uint32_t>(refinedV);
        EmDisplayNet(s, netUV, static_cast<int32_t>(K), static_cast<int32_t>(K));
    }
    // Success and failed allocation both end here. The release functions skip null, and the row
    // counts repeat those given to AllocNet.
    freeValues(knotsV2);
    freeValues(knotsU2);
    freeValues(knotsV1);
    freeValues(knotsU1);
    freeValues(X);
    FreeNet(netUV, static_cast<int32_t>(refinedU));
    FreeNet(netU, static_cast<int32_t>(refinedU));
    FreeNet(net, static_cast<int32_t>(nu));
}

// Checks the surface collected in the point buffers, completes its weights and knots, and draws
// it. Data that does not fit together ends the call without drawing.
void em_NurbsSurface(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmNurbsSurface *s = &e->surface;
    EmBuff *object = &e->pointBuffers[EmObjectBuff];
    const uint64_t expected = s->expectedCount;
    if (expected == 0 || static_cast<uint64_t>(s->uCount) * s->vCount != expected) return;
    if (object->count != expected || object->used < expected * sizeof(Vfvpoint3D)) return;
    if (s->rational != 0) return;
    for (int32_t d = 0; d < 2; ++d) {
        const EmSurfaceDirection &dir = directionOf(s, d);
        if (dir.order < 1 || dir.order > countOf(s, d) || countOf(s, d) > EM_SURFACE_MAX_COUNT) return;
        if (dir.knotCount != 0 && dir.knotCount != countOf(s, d) + dir.order) return;
    }
    s->points = static_cast<Vfvpoint3D *>(object->data);
    EmBuff *work = &e->pointBuffers[EmWorkBuff];
    // An empty work buffer means that no weights were given, and weights of 1 are filled in.
    // Otherwise there must be exactly one weight for each point.
    if (work->count == 0) {
        if (EmBuffData(work, nullptr, static_cast<uint32_t>(expected), sizeof(double), EMBUFF_REPLACE) == 0) return;
        auto *weights = static_cast<double *>(work->data);
        std::fill(weights, weights + expected, 1.0);
    } else if (work->count != expected || work->used < expected * sizeof(double)) {
        return;
    }
    s->weights = static_cast<double *>(work->data);

    const uint32_t knotsU = s->uCount + s->u.order;
    const uint32_t knotsV = s->vCount + s->v.order;
    // Given knots must lie inside EmIndexBuff's f64 values.
    const EmBuff *given = &e->pointBuffers[EmIndexBuff];
    for (int32_t d = 0; d < 2; ++d) {
        const EmSurfaceDirection &dir = directionOf(s, d);
        if (dir.knotCount == 0) continue;
        // The end is computed in 64 bits so that a large start cannot wrap round and pass the
        // test.
        const uint64_t end = static_cast<uint64_t>(dir.knotStart) + dir.knotCount;
        if (given->data == nullptr || end * sizeof(double) > given->used) return;
        if (!validKnots(static_cast<const double *>(given->data) + dir.knotStart, dir.knotCount)) return;
    }
    EmBuff *face = &e->pointBuffers[EmFaceBuff];
    // The working knots of both directions share one buffer, u first and v directly behind. They
    // are copies, so clamping can rewrite them without changing the knots that were given.
    if (EmBuffData(face, nullptr, knotsU + knotsV, sizeof(double), EMBUFF_REPLACE) == 0) return;
    s->knots[0] = static_cast<double *>(face->data);
    s->knots[1] = s->knots[0] + knotsU;
    // Remembers which vectors were made here, because knotCount is filled in below and can no
    // longer tell them from given ones.
    bool generated[2] = {false, false};
    for (int32_t d = 0; d < 2; ++d) {
        EmSurfaceDirection &dir = directionOf(s, d);
        const uint32_t n = d == 0 ? knotsU : knotsV;
        if (dir.knotCount != 0) {
            std::memcpy(s->knots[d], static_cast<const double *>(given->data) + dir.knotStart, n * sizeof(double));
            continue;
        }
        // The result needs no test: the order was checked to be at least 1 and at most the count,
        // so n = count + order is at least twice the order.
        EmGenerateKnots(static_cast<int32_t>(n), s->knots[d], static_cast<int32_t>(dir.order),
                        static_cast<int16_t>(closedOf(s, d)));
        dir.minimum = s->knots[d][0];
        dir.maximum = s->knots[d][n - 1];
        dir.knotCount = n;
        generated[d] = true;
    }
    for (int32_t d = 0; d < 2; ++d) {
        // Clamping waits until both vectors exist, since refining one direction also reads and
        // copies the other's knots. Given knots are used as they are, and generated open ones
        // already have their ends repeated.
        if (generated[d] && closedOf(s, d) != 0 && EmClampSurfaceCurve(s, d) == 0) return;
    }
    EmNurbsSurfaceRefinement(s);
}

}  // extern "C"
