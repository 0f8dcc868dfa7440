// CAD rays and infinite lines: projected through each shown view and cut
// to the view's 2D extent, drawn as a 2-point polyline.

#include "twem/arcs3d.h"

#include <cmath>
#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/geometry/curves3d_internal.h"
#include "twem/convert.h"
#include "twem/ellipses3d.h"
#include "twem/primitives.h"
#include "twem/projection.h"
#include "twem/vecmath.h"
#include "twem/views.h"

namespace {

struct End {
    double x, y;
};

// Where the line y = slope x + intercept meets the vertical x, moved along
// the line onto the horizontal side it crosses when it leaves the extent
// there.
End clampedAt(double x, double slope, double intercept, const Vfvpoint *extent) {
    const double y = slope * x + intercept;
    if (y < extent[0].y) return {(extent[0].y - intercept) / slope, extent[0].y};
    if (y > extent[1].y) return {(extent[1].y - intercept) / slope, extent[1].y};
    return {x, y};
}

// A direction that points somewhere: finite, and not zero in x and y.
bool pointsSomewhere(double dx, double dy) {
    return std::isfinite(dx) && std::isfinite(dy) && (dx != 0.0 || dy != 0.0);
}

// The two ends of the ray (kind EM_CAD_RAY) or line of point p and
// direction d in the extent.  A direction whose slope is too steep or too
// flat for a double is taken as vertical or horizontal, as it is to the
// precision of the result.  false, with nothing written, for a direction
// that points nowhere and for ends that are no numbers (a ray from far
// outside the extent at a slope that rounds to nearly 0).
bool rayEnds(const double *p, const double *d, int16_t kind, const Vfvpoint *extent, End *ends) {
    const double px = p[0], py = p[1];
    double dx = d[0], dy = d[1];
    if (!pointsSomewhere(dx, dy)) return false;
    const double xmin = extent[0].x, ymin = extent[0].y, xmax = extent[1].x, ymax = extent[1].y;
    double slope = 0.0, intercept = 0.0;
    if (dx != 0.0 && dy != 0.0) {
        slope = dy / dx;
        if (!std::isfinite(slope))
            dx = 0.0;
        else if (slope == 0.0)
            dy = 0.0;
        intercept = py - slope * px;
    }
    End found[2];
    if (kind != EM_CAD_RAY) {
        if (dx == 0.0) {
            found[0] = {px, ymax};
            found[1] = {px, ymin};
        } else if (dy == 0.0) {
            found[0] = {xmax, py};
            found[1] = {xmin, py};
        } else {
            found[0] = clampedAt(xmax, slope, intercept, extent);
            found[1] = clampedAt(xmin, slope, intercept, extent);
        }
    } else {
        found[0] = {px, py};
        if (dx == 0.0) {
            found[1] = {px, dy > 0.0 ? ymax : ymin};
        } else if (dy == 0.0) {
            found[1] = {dx > 0.0 ? xmax : xmin, py};
        } else {
            const double x = dx > 0.0 ? xmax : xmin;
            const double y = slope * x + intercept;
            if (y >= ymin && y <= ymax) {
                found[1] = {x, y};
            } else {
                const double yEnd = dy > 0.0 ? ymax : ymin;
                found[1] = {(yEnd - intercept) / slope, yEnd};
            }
        }
    }
    for (const End &end : found)
        if (!std::isfinite(end.x) || !std::isfinite(end.y)) return false;
    ends[0] = found[0];
    ends[1] = found[1];
    return true;
}

// The ends as two point slots of the second context.
void toSlots(const EmulData *e, const End *ends, Cvpoint *out) {
    for (int i = 0; i < 2; ++i) {
        _CDOUBLE_to_Cvdc(e->second, &out[i].x, ends[i].x);
        _CDOUBLE_to_Cvdc(e->second, &out[i].y, ends[i].y);
    }
}

}  // namespace

extern "C" {

void EmGetACADRayPts(const double *point, const double *direction, int16_t kind, const Vfvpoint *extent,
                     Cvpoint *out) {
    const EmulData *e = lpEmulData;
    if (e == nullptr || point == nullptr || direction == nullptr || extent == nullptr || out == nullptr) return;
    End ends[2];
    if (rayEnds(point, direction, kind, extent, ends)) toSlots(e, ends, out);
}

void EmulCADRay(const Vfvpoint3D *point, const double *direction, int16_t kind) {
    EmulData *e = lpEmulData;
    if (e == nullptr || point == nullptr || direction == nullptr) return;
    Vfvpoint3D p = *point;
    TranStackApply3f(&e->tranStack, &p, 1);
    double d[3] = {direction[0], direction[1], direction[2]};
    TranStackApply3v(&e->tranStack, d, 1);
    // A zero direction has no unit vector (normalising it gives non-numbers
    // that no view's test would catch): the ray is nowhere.  The direction
    // is brought to a largest component of 1 first, so that one too long or
    // too short for its squared length to be a double still has its unit
    // vector.
    const double largest = std::fmax(std::fabs(d[0]), std::fmax(std::fabs(d[1]), std::fabs(d[2])));
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    for (double &c : d) c /= largest;
    Normalize(d, d);
    if (e->flags3D.driverDoes3D != 0) return;
    for (uint32_t i = 0; i < committedViews(e); ++i) {
        const EmView *view = &e->views.array[i];
        if (view->status != EM_VIEW_SHOWN) continue;
        Vfvpoint3D q = p;
        ApplyMatrix4x4(1, &q, view->matrix);
        double dv[3] = {d[0], d[1], d[2]};
        ApplyMatrix4x4V(1, dv, view->matrix);
        // A ray along the viewing direction is seen as its point only: its
        // projected direction points nowhere, and the view draws nothing.
        dv[2] = 0.0;
        Vfvpoint extent[2];
        Make2DExtent(view->extent3D, extent, view->matrix);
        const double at[2] = {q.x, q.y};
        End ends[2];
        if (!rayEnds(at, dv, kind, extent, ends)) continue;
        Cvpoint slots[2];
        toSlots(e, ends, slots);
        CLine(e->second, 2, slots);
    }
}

}  // extern "C"
