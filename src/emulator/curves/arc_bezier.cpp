// Elliptical arcs as cubic Bezier segments.  The conjugate-diameter form of
// an arc (centre, CD1, CD2, start and end vector) is turned into principal
// axes, the arc is cut into one or two segments of at most a half turn, and
// the control points go to the driver as one poly-Bezier, or are flattened
// when the driver cannot draw poly-Beziers.  A pie or a chord is closed as
// a figure, its own or a region of the one open around it.

#include "emulator/curves/curves_internal.h"

#include <cmath>
#include <initializer_list>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/handler_table_internal.h"
#include "emulator/curves/figures_internal.h"
#include "emulator/curves/routing_internal.h"
#include "twem/control.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/primitives.h"
#include "twem/support.h"

namespace {

constexpr double kQuarterTurn = 1.57;
constexpr double kDegreesPerHalfTurn = 180.0;
constexpr double kFourThirds = 1.3333333333333333;

constexpr int32_t kCubic = 3;
constexpr int32_t kMostControlPoints = 7;

// The axes of the ellipse O + a cos t + b sin t from the singular values
// of [a b]: A along the direction phi (in [0, pi)), B across it.  False
// when [a b] is singular.
bool axesOfDiameters(double ax, double ay, double bx, double by, double *A, double *B, double *phi) {
    const double sxx = ax * ax + bx * bx, syy = ay * ay + by * by, sxy = ax * ay + bx * by;
    const double mean = (sxx + syy) / 2.0, half = (sxx - syy) / 2.0;
    const double spread = std::hypot(half, sxy);
    const double major = std::sqrt(mean + spread);
    const double det = ax * by - ay * bx;
    if (!(major > 0.0) || det == 0.0) return false;
    *A = major;
    // |det| = A * B, better conditioned than the smaller eigenvalue.
    *B = std::abs(det) / major;
    double angle = std::atan2(sxy, half) / 2.0;
    if (angle < 0.0) angle += M_PI;
    *phi = angle;
    return *B > 0.0;
}

}  // namespace

EmArcFigure beginArcFigure(EmulData *e) {
    EmArcFigure figure{};
    if ((e->state & (EMUL_STATE_FIGURE | EMUL_STATE_PROTECTION_REGION)) != 0) {
        // A region of the figure open around it, separated as the routing
        // separates a polygon there.
        figure.region = true;
        emd_clf(nullptr);
        return figure;
    }
    // Asked with the figure bit set, as BEGIN FIGURE asks.
    e->state |= EMUL_STATE_FIGURE;
    figure.emulated = Emulate(CGI_SUP_FIGURES) != 0;
    if (figure.emulated)
        em_begf();
    else if (e->second != nullptr)
        CBeginFigure(e->second);
    return figure;
}

void endArcFigure(EmulData *e, const EmArcFigure &figure) {
    if (figure.region) {
        emd_clf(nullptr);
        return;
    }
    // Ended where it was begun, whatever the state has become meanwhile.
    if (figure.emulated)
        em_endf();
    else if (e->second != nullptr)
        CEndFigure(e->second);
    e->state &= ~static_cast<uint32_t>(EMUL_STATE_FIGURE);
}

extern "C" {

double EmAtan2Pos(double y, double x) {
    const double angle = std::atan2(y, x);
    return angle < 0.0 ? angle + kEmArcFullTurn : angle;
}

int32_t EmEllipseCdpToAxes(const Vfvpoint *centre, const Vfvpoint *cdps, const double *vectors, double *start,
                           double *end, double *A, double *B, double *rotation) {
    if (centre == nullptr || cdps == nullptr || vectors == nullptr || start == nullptr || end == nullptr ||
        A == nullptr || B == nullptr || rotation == nullptr)
        return 0;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(vectors[i])) return 0;
    *start = EmAtan2Pos(vectors[1], vectors[0]);
    *end = EmAtan2Pos(vectors[3], vectors[2]);
    const double ax = cdps[0].x - centre->x, ay = cdps[0].y - centre->y;
    const double bx = cdps[1].x - centre->x, by = cdps[1].y - centre->y;
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return 0;
    if ((ax == 0.0 && ay == 0.0) || (bx == 0.0 && by == 0.0)) return 0;
    const double alpha = std::atan2(ay, ax) * kDegreesPerHalfTurn / kEmArcHalfTurn;
    const double beta = std::atan2(by, bx) * kDegreesPerHalfTurn / kEmArcHalfTurn;
    const auto k = static_cast<int32_t>(std::abs(alpha - beta) + 0.5);
    // Parallel within half a degree.
    if (k % 180 == 0) return 0;
    const int32_t direction = ax * by - bx * ay > 0.0 ? EM_AXES_COUNTER_CLOCKWISE : EM_AXES_CLOCKWISE;
    if (static_cast<int16_t>(k) % 90 == 0 || (ax == 0.0 && by == 0.0) || (bx == 0.0 && ay == 0.0)) {
        // Perpendicular within half a degree: the diameters are the axes,
        // the rotation in whole degrees.
        *A = std::hypot(ax, ay);
        *B = std::hypot(bx, by);
        *rotation = static_cast<double>(static_cast<int32_t>(alpha) % 180);
    } else {
        // Skewed diameters: the axes of the ellipse they define.  The
        // rotation is given in the degrees the caller turns back into
        // radians, so that it lands on the axis direction itself.
        double phi = 0.0;
        if (!axesOfDiameters(ax, ay, bx, by, A, B, &phi)) return 0;
        *rotation = phi * kDegreesPerHalfTurn / kEmArcHalfTurn;
    }
    if (*rotation < 0.0) *rotation += 360.0;
    // The vectors' directions as eccentric angles from the A axis.
    const double rho = *rotation * kEmArcHalfTurn / kDegreesPerHalfTurn;
    for (double *theta : {start, end}) {
        double eccentric = std::atan2(std::sin(*theta - rho) * *A, std::cos(*theta - rho) * *B);
        if (eccentric < 0.0) eccentric += kEmArcFullTurn;
        *theta = eccentric;
    }
    return direction;
}

void EmArcSegmentToBez(double start, double sweep, double A, double B, const Vfvpoint *centre, Vfvpoint *out) {
    if (centre == nullptr || out == nullptr) return;
    const double h = sweep / 2.0;
    double handle = kFourThirds * (A - A * std::cos(h));
    if (std::sin(h) != 0.0) handle /= std::sin(h);
    const double end = start + sweep;
    const double x[4] = {A * std::cos(start), A * std::cos(start) + handle * std::cos(start + kQuarterTurn),
                         A * std::cos(end) + handle * std::cos(end - kQuarterTurn), A * std::cos(end)};
    const double y[4] = {A * std::sin(start), A * std::sin(start) + handle * std::sin(start + kQuarterTurn),
                         A * std::sin(end) + handle * std::sin(end - kQuarterTurn), A * std::sin(end)};
    // The circle of radius A squeezed to the ellipse (a flat one has no
    // height) and moved to the centre.
    const double squeeze = A != 0.0 ? B / A : 0.0;
    for (int i = 0; i < 4; ++i) {
        out[i] = Vfvpoint{};
        out[i].x = x[i] + centre->x;
        out[i].y = y[i] * squeeze + centre->y;
    }
}

void EmRotatePoints(const Vfvpoint *centre, Vfvpoint *points, int32_t n, double angle) {
    if (centre == nullptr || points == nullptr) return;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int32_t i = 0; i < n; ++i) {
        const double dx = points[i].x - centre->x, dy = points[i].y - centre->y;
        points[i].x = centre->x + dx * c - dy * s;
        points[i].y = centre->y + dx * s + dy * c;
    }
}

void EllipArcToBez(const Vfvpoint *centre, const Vfvpoint *cdps, const double *vectors, int16_t closeType) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr) return;
    double start = 0.0, end = 0.0, A = 0.0, B = 0.0, rotation = 0.0;
    const int32_t direction = EmEllipseCdpToAxes(centre, cdps, vectors, &start, &end, &A, &B, &rotation);
    // A degenerate ellipse draws nothing: its outputs are not all set.
    if (direction == 0 || A == 0.0) return;
    const double rho = rotation * kEmArcHalfTurn / kDegreesPerHalfTurn;
    double sweep = end - start;
    if (direction == EM_AXES_CLOCKWISE && start <= end) sweep -= kEmArcFullTurn;
    if (direction == EM_AXES_COUNTER_CLOCKWISE && start >= end) sweep += kEmArcFullTurn;

    Vfvpoint points[kMostControlPoints];
    int32_t count = 4;
    if (std::abs(sweep) > kEmArcHalfTurn) {
        sweep /= 2.0;
        EmArcSegmentToBez(start, sweep, A, B, centre, points);
        EmRotatePoints(centre, points, 3, rho);
        start += sweep;
        count = kMostControlPoints;
    }
    Vfvpoint *last = points + (count - 4);
    EmArcSegmentToBez(start, sweep, A, B, centre, last);
    EmRotatePoints(centre, last, 4, rho);

    const bool closed = closeType == kEmArcPie || closeType == kEmArcChord;
    EmArcFigure figure{};
    if (closed) figure = beginArcFigure(e);
    if (Emulate(CGI_SUP_POLY_BEZIER) != 0) {
        em_polybezier(points, kCubic, count, 0, 0.0);
    } else if (e->second != nullptr) {
        Cvpoint slots[kMostControlPoints];
        for (int32_t i = 0; i < count; ++i) {
            _CDOUBLE_to_Cvdc(e->second, &slots[i].x, points[i].x);
            _CDOUBLE_to_Cvdc(e->second, &slots[i].y, points[i].y);
        }
        CgiIntSlot n{}, degree{};
        _CLONG_to_Cint(e->second, &n, count);
        _CLONG_to_Cint(e->second, &degree, kCubic);
        C_PolyBezier(e->second, &n, slots, &degree);
    }
    if (closeType == kEmArcPie) {
        // The end of the arc to the centre; the figure's closing joins the
        // centre to the start.
        Vfvpoint spoke[2] = {*centre, *centre};
        em_pl(2, spoke);
    }
    if (closed) endArcFigure(e, figure);
}

}  // extern "C"
