// Circles, arcs and ellipses the driver cannot draw.  Every form is brought
// to the conjugate-diameter description (centre, CD1, CD2, start and end
// vector) and then drawn as Bezier segments (arc_bezier.cpp) or flattened
// into the emulator's arc point buffer and drawn as a polyline or polygon
// through the routing.  The elliptical arc through three points with a
// shape goes to the driver as one ELLIPTICAL ARC when it can draw that.

#include "emulator/curves/curves_internal.h"

#include <cmath>
#include <utility>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "emulator/curves/routing_internal.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/helpers.h"
#include "twem/primitives.h"
#include "twem/segments.h"
#include "twem/support.h"

namespace {

constexpr double kDegreesPerRadian = 57.306590257879655;  // 180 / 3.141

// An automatic count below this many points gives the buffer's capacity.
constexpr int32_t kFewestAutomaticPoints = 50;
constexpr int32_t kFewestSteps = 2;
// Records of the arc point buffer kept for the closing points.
constexpr int32_t kClosingRoom = 3;

// em_ea3's limits: a shape this close to singular, points this close to a
// line, start and end this close (degrees), a centre this far out.
constexpr double kSingularShape = 1e-05;
constexpr double kCollinear = 1e-05;
constexpr double kSmallestTurn = 1.0;
constexpr double kFarthestCentre = 50000.0;
constexpr double kZeroAngle = 0.0001;

bool closedType(int16_t closeType) { return closeType == kEmArcPie || closeType == kEmArcChord; }

Vfvpoint at(double x, double y) {
    Vfvpoint p{};
    p.x = x;
    p.y = y;
    return p;
}

// The arc point buffer as records, and the steps it holds besides the
// closing points (0 when it holds too few).
Vfvpoint *arcBuffer(const EmulData *e) {
    return reinterpret_cast<Vfvpoint *>(e->work[EMUL_ARC_BUFFER].data);
}
int32_t arcCapacity(const EmulData *e) {
    if (e->work[EMUL_ARC_BUFFER].data == nullptr) return 0;
    const int64_t records = e->work[EMUL_ARC_BUFFER].capacity / sizeof(Vfvpoint);
    return records - kClosingRoom >= kFewestSteps ? static_cast<int32_t>(records - kClosingRoom) : 0;
}

// Draws the count points of the arc point buffer: a polygon for a pie or a
// chord, else a polyline.
void drawArcBuffer(EmulData *e, int32_t count, int16_t closeType) {
    if (closedType(closeType))
        em_pg(count, arcBuffer(e));
    else
        em_pl(count, arcBuffer(e));
}

// The step count for a sweep at a given angle step, bounded before it is
// rounded so that a tiny step cannot overflow the count.
int32_t stepsFor(double sweep, double step, int32_t capacity) {
    double quotient = sweep / step;
    if (!(quotient >= 0.0)) quotient = 0.0;  // NaN too
    if (quotient > capacity) quotient = capacity;
    return roundd(quotient);
}

// Whether the producer's VDC is integer: the arc through three points then
// keeps its centre and diameters on whole numbers, as such a producer's
// pictures always had them.
bool producerVdcInteger(const EmulData *e) {
    const CgiContext *producer = e->producer != nullptr ? CgiGlobalLock(e->producer) : nullptr;
    return producer != nullptr && producer->vdcType == 0;
}

// The angle of the first axis of Rytz's construction, through its first
// point d1.  For diameters at right angles to each other the construction
// puts one of its points on the centre, where its direction is rounding
// noise; the axis through it is then the one at right angles to the axis
// through the other point.  Diameters on the coordinate axes keep the
// construction's own angle, which is exact for them.
double firstAxisAngle(double d1x, double d1y, double d2x, double d2y, bool onTheAxes) {
    constexpr double kOnTheCentre = 1e-9;  // of the other point's distance
    if (!onTheAxes && hypolen(d1x, d1y) <= kOnTheCentre * hypolen(d2x, d2y)) return arctan(d2x, -d2y);
    return arctan(d1y, d1x);
}

}  // namespace

extern "C" {

int32_t em_eapts(const Vfvpoint *centre, const Vfvpoint *cdps, const Vfvpoint *vectors, int16_t closeType,
                 double step) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr || vectors == nullptr) return 0;
    const int32_t capacity = arcCapacity(e);
    if (capacity == 0) return 0;
    const double ox = centre->x, oy = centre->y;
    const double ax = cdps[0].x - ox, ay = cdps[0].y - oy;
    const double bx = cdps[1].x - ox, by = cdps[1].y - oy;

    // The principal axes by Rytz's construction.
    const double mx = (bx + ay) / 2.0, my = (by - ax) / 2.0;
    const double rho = hypolen(mx, my);
    const double psi = arctan(my - by, bx - mx);
    const double d1x = mx + rho * std::cos(psi), d1y = my - rho * std::sin(psi);
    const double d2x = mx - rho * std::cos(psi), d2y = my + rho * std::sin(psi);
    const double phi = firstAxisAngle(d1x, d1y, d2x, d2y, ax == 0.0 || ay == 0.0);
    const double A = hypolen(d2x - bx, d2y - by);
    const double B = hypolen(bx - d1x, by - d1y);

    // The vectors' eccentric angles.
    const auto eccentric = [&](const Vfvpoint &v) {
        const double sigma = arctan(v.y, v.x);
        return arctan(A * std::sin(sigma - phi), B * std::cos(sigma - phi));
    };
    double thetaStart = eccentric(vectors[0]), thetaEnd = eccentric(vectors[1]);

    const double alpha = arctan(ay, ax), beta = arctan(by, bx);
    int32_t turn;
    if (beta > alpha)
        turn = beta - alpha <= kEmArcHalfTurn ? EM_EAPTS_COUNTER_CLOCKWISE : EM_EAPTS_CLOCKWISE;
    else
        turn = alpha - beta <= kEmArcHalfTurn ? EM_EAPTS_CLOCKWISE : EM_EAPTS_COUNTER_CLOCKWISE;
    double sweep;
    if (turn == EM_EAPTS_COUNTER_CLOCKWISE) {
        if (thetaStart >= thetaEnd) thetaEnd += kEmArcFullTurn;
        sweep = thetaEnd - thetaStart;
    } else {
        if (thetaStart <= thetaEnd) thetaStart += kEmArcFullTurn;
        sweep = thetaStart - thetaEnd;
    }

    int32_t n;
    if (step != 0.0) {
        n = stepsFor(sweep, step, capacity);
    } else {
        // The centre is taken off the vectors here, though they are
        // directions from it.
        const double reach = std::fmin(hypolen(vectors[0].x - ox, vectors[0].y - oy),
                                       hypolen(vectors[1].x - ox, vectors[1].y - oy));
        n = GetNumEmPts(sweep * reach);
        if (n < kFewestAutomaticPoints) n = capacity;
    }
    if (n > capacity) n = capacity;
    if (n < kFewestSteps) n = kFewestSteps;
    const double dTheta = turn * sweep / n;

    Vfvpoint *out = arcBuffer(e);
    int32_t count = 0;
    if (closeType == kEmArcPie) out[count++] = at(ox, oy);
    const double c = std::cos(phi), s = std::sin(phi);
    // p(k) = R(phi) (A cos theta, B sin theta), stepped by the matrix
    // T = E R(dTheta) E^-1 with E = R(phi) diag(A, B).
    double px = c * A * std::cos(thetaStart) - s * B * std::sin(thetaStart);
    double py = s * A * std::cos(thetaStart) + c * B * std::sin(thetaStart);
    if (A != 0.0 && B != 0.0 && std::isfinite(A / B)) {
        const double cd = std::cos(dTheta), sd = std::sin(dTheta);
        const double t11 = cd + sd * s * c * (A / B - B / A);
        const double t12 = -sd * (B * B * s * s + A * A * c * c) / (A * B);
        const double t21 = sd * (B * B * c * c + A * A * s * s) / (A * B);
        const double t22 = cd + sd * s * c * (B / A - A / B);
        for (int32_t k = 0; k <= n; ++k) {
            out[count++] = at(ox + px, oy + py);
            const double x = t11 * px + t12 * py;
            py = t21 * px + t22 * py;
            px = x;
        }
    } else {
        // A flat ellipse has no inverse to step with: each point from its
        // angle.
        for (int32_t k = 0; k <= n; ++k) {
            const double theta = thetaStart + k * dTheta;
            out[count++] = at(ox + c * A * std::cos(theta) - s * B * std::sin(theta),
                              oy + s * A * std::cos(theta) + c * B * std::sin(theta));
        }
    }
    if (closeType == kEmArcPie)
        out[count++] = at(ox, oy);
    else if (closeType == kEmArcChord)
        out[count++] = out[0];
    return count;
}

void em_eac(const Vfvpoint *centre, const Vfvpoint *cdps, const double *vectors, int16_t closeType) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr || vectors == nullptr) return;
    if (e->flags.arcsAsBezier != 0) {
        EllipArcToBez(centre, cdps, vectors, closeType);
        return;
    }
    const Vfvpoint v[2] = {at(vectors[0], vectors[1]), at(vectors[2], vectors[3])};
    const int32_t count = em_eapts(centre, cdps, v, closeType, 0.0);
    drawArcBuffer(e, count, closeType);
}

void em_cac(const Vfvpoint *centre, double radius, const double *vectors, int16_t closeType) {
    if (centre == nullptr || vectors == nullptr) return;
    const Vfvpoint cdps[2] = {at(centre->x + std::abs(radius), centre->y), at(centre->x, centre->y + radius)};
    em_eac(centre, cdps, vectors, closeType);
}

int32_t em_ca3(const Vfvpoint *points, int16_t closeType, int32_t draw, double step) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr) return 0;
    const Vfvpoint &p0 = points[0];
    const double d1x = points[1].x - p0.x, d1y = points[1].y - p0.y;
    const double d2x = points[2].x - p0.x, d2y = points[2].y - p0.y;
    const double rows[6] = {2 * d1x, 2 * d1y, d1x * d1x + d1y * d1y, 2 * d2x, 2 * d2y, d2x * d2x + d2y * d2y};
    double u = 0.0, v = 0.0;
    const int32_t turn = _solve2(rows, &u, &v);
    int32_t count = 0;
    if (turn != 0) {
        const Vfvpoint centre = at(p0.x + u, p0.y + v);
        const double vectors[4] = {p0.x - centre.x, p0.y - centre.y, points[2].x - centre.x, points[2].y - centre.y};
        const double r = hypolen(vectors[0], vectors[1]);
        const Vfvpoint cdps[2] = {at(centre.x + r, centre.y), at(centre.x, centre.y + turn * r)};
        if (e->flags.arcsAsBezier != 0 && draw != 0) {
            EllipArcToBez(&centre, cdps, vectors, closeType);
            return 0;
        }
        const Vfvpoint v2[2] = {at(vectors[0], vectors[1]), at(vectors[2], vectors[3])};
        count = em_eapts(&centre, cdps, v2, closeType, step);
    } else {
        // Collinear: the three points themselves.
        if (arcCapacity(e) == 0) return 0;
        Vfvpoint *out = arcBuffer(e);
        for (int i = 0; i < 3; ++i) out[i] = at(points[i].x, points[i].y);
        count = 3;
    }
    if (draw != 0) drawArcBuffer(e, count, closeType);
    return count;
}

int32_t EmCircleCentre3Pt(double x0, double y0, double x1, double y1, double x2, double y2, double *cx, double *cy) {
    // About the first point, which the circle passes through.
    const double ux = x1 - x0, uy = y1 - y0, wx = x2 - x0, wy = y2 - y0;
    const double e = 2.0 * (uy * wx - ux * wy);
    if (std::abs(e) <= kCollinear || !std::isfinite(e)) return 0;
    const double u2 = ux * ux + uy * uy, w2 = wx * wx + wy * wy;
    if (cx != nullptr) *cx = x0 + (w2 * uy - u2 * wy) / e;
    if (cy != nullptr) *cy = y0 + (u2 * wx - w2 * ux) / e;
    return 1;
}

int32_t EmArcDirection3Pt(double x0, double y0, double x1, double y1, double x2, double y2, double cx, double cy,
                          double *startAngle, double *endAngle, double *middleAngle, int32_t *direction) {
    const auto angleOf = [&](double x, double y) {
        double a = std::atan2(y - cy, x - cx) * kDegreesPerRadian;
        if (a < 0.0) a += 360.0;
        return a;
    };
    double start = angleOf(x0, y0), middle = angleOf(x1, y1), end = angleOf(x2, y2);
    if (start <= kZeroAngle) start += 360.0;
    if (end <= kZeroAngle) end += 360.0;
    const bool clockwise = (end < middle && middle < start) || (middle < start && start < end) ||
                           (start < end && end < middle);
    if (startAngle != nullptr) *startAngle = start;
    if (endAngle != nullptr) *endAngle = end;
    if (middleAngle != nullptr) *middleAngle = middle;
    if (direction != nullptr) *direction = clockwise ? EM_3PT_CLOCKWISE : EM_3PT_COUNTER_CLOCKWISE;
    return 1;
}

void EmEllipseScale(const Vfvpoint *point, double cx, double cy, double *scale, double m0, double m1, double m2,
                    double m3) {
    if (point == nullptr || scale == nullptr) return;
    const double dx = point->x - cx, dy = point->y - cy;
    const double d = m0 * m1 - m2 * m3;
    // |adj(S) (dx, dy)|^2, which rounding must not take below 0.
    const double squared = (m1 * m1 + m3 * m3) * dx * dx - 2.0 * (m1 * m2 + m0 * m3) * dx * dy +
                           (m0 * m0 + m2 * m2) * dy * dy;
    *scale = std::sqrt(std::fmax(squared, 0.0)) / d;
}

void em_ea3(const Vfvpoint *points, const double *shape) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || shape == nullptr || e->second == nullptr) return;
    // The points as the driver will see them: encoded in its VDC and read
    // back.
    Vfvpoint p[3];
    for (int i = 0; i < 3; ++i) {
        CgiRealSlot x{}, y{};
        _CDOUBLE_to_Cvdc(e->second, &x, points[i].x);
        _CDOUBLE_to_Cvdc(e->second, &y, points[i].y);
        p[i] = at(_Cvdc_to_CDOUBLE(e->second, &x), _Cvdc_to_CDOUBLE(e->second, &y));
    }
    const auto fallback = [&] {
        // Through the routing, so that an open figure or a warp has it too.
        Vfvpoint line[3] = {p[0], p[1], p[2]};
        em_pl(3, line);
    };
    const double m0 = shape[0], m1 = shape[1], m2 = shape[2], m3 = shape[3];
    const double d = m0 * m1 - m2 * m3;
    if (!(std::abs(d) >= kSingularShape)) return fallback();

    // Where the shape is a circle: U = adj(S) (P - P0).
    const auto toCircle = [&](const Vfvpoint &q, double *ux, double *uy) {
        const double dx = q.x - p[0].x, dy = q.y - p[0].y;
        *ux = m1 * dx - m2 * dy;
        *uy = -m3 * dx + m0 * dy;
    };
    double u1x, u1y, u2x, u2y;
    toCircle(p[1], &u1x, &u1y);
    toCircle(p[2], &u2x, &u2y);
    double cux = 0.0, cuy = 0.0;
    if (EmCircleCentre3Pt(0.0, 0.0, u1x, u1y, u2x, u2y, &cux, &cuy) == 0) return fallback();
    double ox = p[0].x + (m0 * cux + m2 * cuy) / d;
    double oy = p[0].y + (m3 * cux + m1 * cuy) / d;

    double start, end, middle;
    int32_t direction;
    EmArcDirection3Pt(0.0, 0.0, u1x, u1y, u2x, u2y, cux, cuy, &start, &end, &middle, &direction);
    if (std::abs(start - end) < kSmallestTurn) return fallback();
    if (!(std::abs(ox) < kFarthestCentre) || !(std::abs(oy) < kFarthestCentre)) return fallback();

    double k = 0.0;
    EmEllipseScale(&p[0], ox, oy, &k, m0, m1, m2, m3);
    double cd1x = ox + k * m0, cd1y = oy + k * m3, cd2x = ox + k * m2, cd2y = oy + k * m1;
    if (producerVdcInteger(e)) {
        ox = std::trunc(ox), oy = std::trunc(oy);
        cd1x = std::trunc(cd1x), cd1y = std::trunc(cd1y), cd2x = std::trunc(cd2x), cd2y = std::trunc(cd2y);
    }
    Vfvpoint centre = at(ox, oy);
    Vfvpoint cdps[2] = {at(cd1x, cd1y), at(cd2x, cd2y)};
    if (direction == EM_3PT_CLOCKWISE) std::swap(cdps[0], cdps[1]);
    const double vectors[4] = {p[0].x - ox, p[0].y - oy, p[2].x - ox, p[2].y - oy};

    if (Emulate(CGI_SUP_ELLIPTICAL_ARC) != 0) {
        // The driver cannot take the arc here (an emulated figure is open,
        // a warp is active, or it draws no elliptical arcs): it is drawn
        // through the routing.
        em_eac(&centre, cdps, vectors, kEmArcOpen);
        return;
    }
    Cvpoint centreSlot{}, cdpSlots[2]{};
    CgiRealSlot vectorSlots[4]{};
    _CDOUBLE_to_Cvdc(e->second, &centreSlot.x, centre.x);
    _CDOUBLE_to_Cvdc(e->second, &centreSlot.y, centre.y);
    for (int i = 0; i < 2; ++i) {
        _CDOUBLE_to_Cvdc(e->second, &cdpSlots[i].x, cdps[i].x);
        _CDOUBLE_to_Cvdc(e->second, &cdpSlots[i].y, cdps[i].y);
    }
    for (int i = 0; i < 4; ++i) _CDOUBLE_to_Cvdc(e->second, &vectorSlots[i], vectors[i]);
    CEllipArc(e->second, &centreSlot, cdpSlots, vectorSlots);
}

}  // extern "C"
