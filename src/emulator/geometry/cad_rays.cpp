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

// The two ends of the ray (kind EM_CAD_RAY) or line of point p and
// direction d (neither component 0.0 together) in the extent.
void rayEnds(const double *p, const double *d, int16_t kind, const Vfvpoint *extent, End *ends) {
    const double px = p[0], py = p[1], dx = d[0], dy = d[1];
    const double xmin = extent[0].x, ymin = extent[0].y, xmax = extent[1].x, ymax = extent[1].y;
    if (kind != EM_CAD_RAY) {
        if (dx == 0.0) {
            ends[0] = {px, ymax};
            ends[1] = {px, ymin};
        } else if (dy == 0.0) {
            ends[0] = {xmax, py};
            ends[1] = {xmin, py};
        } else {
            const double slope = dy / dx, intercept = py - slope * px;
            ends[0] = clampedAt(xmax, slope, intercept, extent);
            ends[1] = clampedAt(xmin, slope, intercept, extent);
        }
        return;
    }
    ends[0] = {px, py};
    if (dx == 0.0) {
        ends[1] = {px, dy > 0.0 ? ymax : ymin};
    } else if (dy == 0.0) {
        ends[1] = {dx > 0.0 ? xmax : xmin, py};
    } else {
        const double slope = dy / dx, intercept = py - slope * px;
        const double x = dx > 0.0 ? xmax : xmin;
        const double y = slope * x + intercept;
        if (y >= ymin && y <= ymax) {
            ends[1] = {x, y};
        } else {
            const double yEnd = dy > 0.0 ? ymax : ymin;
            ends[1] = {(yEnd - intercept) / slope, yEnd};
        }
    }
}

// A direction that points somewhere: finite, and not zero in x and y.
bool pointsSomewhere(double dx, double dy) {
    return std::isfinite(dx) && std::isfinite(dy) && (dx != 0.0 || dy != 0.0);
}

}  // namespace

extern "C" {

void EmGetACADRayPts(const double *point, const double *direction, int16_t kind, const Vfvpoint *extent,
                     Cvpoint *out) {
    const EmulData *e = lpEmulData;
    if (e == nullptr || point == nullptr || direction == nullptr || extent == nullptr || out == nullptr) return;
    if (!pointsSomewhere(direction[0], direction[1])) return;
    End ends[2];
    rayEnds(point, direction, kind, extent, ends);
    for (int i = 0; i < 2; ++i) {
        _CDOUBLE_to_Cvdc(e->second, &out[i].x, ends[i].x);
        _CDOUBLE_to_Cvdc(e->second, &out[i].y, ends[i].y);
    }
}

void EmulCADRay(const Vfvpoint3D *point, const double *direction, int16_t kind) {
    EmulData *e = lpEmulData;
    if (e == nullptr || point == nullptr || direction == nullptr) return;
    Vfvpoint3D p = *point;
    TranStackApply3f(&e->tranStack, &p, 1);
    double d[3] = {direction[0], direction[1], direction[2]};
    TranStackApply3v(&e->tranStack, d, 1);
    // A zero direction has no unit vector (normalising it gives non-numbers
    // that no view's test would catch): the ray is nowhere.
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return;
    Normalize(d, d);
    if (e->flags3D.driverDoes3D != 0) return;
    for (uint32_t i = 0; i < committedViews(e); ++i) {
        const EmView *view = &e->views.array[i];
        if (view->status != EM_VIEW_SHOWN) continue;
        Vfvpoint3D q = p;
        ApplyMatrix4x4(1, &q, view->matrix);
        double dv[3] = {d[0], d[1], d[2]};
        ApplyMatrix4x4V(1, dv, view->matrix);
        // A ray along the viewing direction is seen as its point only.
        if (!pointsSomewhere(dv[0], dv[1])) continue;
        dv[2] = 0.0;
        Vfvpoint extent[2];
        Make2DExtent(view->extent3D, extent, view->matrix);
        const double at[2] = {q.x, q.y};
        Cvpoint ends[2];
        EmGetACADRayPts(at, dv, kind, extent, ends);
        CLine(e->second, 2, ends);
    }
}

}  // extern "C"
