// Rectangles and rounded rectangles the driver cannot draw: a rectangle as
// one polygon, a rounded rectangle as four quarter arcs joined into one
// closed figure, the straight sides drawn by the figure's joining of the
// gaps between the arcs.

#include "emulator/curves/curves_internal.h"

#include <algorithm>
#include <cmath>

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/routing_internal.h"

extern "C" {

void em_rect(const Vfvpoint *corners) {
    if (corners == nullptr) return;
    const Vfvpoint &a = corners[0], &b = corners[1];
    if (a.x == b.x || a.y == b.y) {
        // No width or no height: the corners as given, as a polyline.
        Vfvpoint line[2] = {a, b};
        em_pl(2, line);
        return;
    }
    Vfvpoint outline[5] = {};
    const double xs[5] = {a.x, b.x, b.x, a.x, a.x}, ys[5] = {a.y, a.y, b.y, b.y, a.y};
    for (int i = 0; i < 5; ++i) {
        outline[i].x = xs[i];
        outline[i].y = ys[i];
        outline[i].flag = i < 4 ? EM_EDGE_VISIBLE : EM_EDGE_CLOSE_VISIBLE;
    }
    em_pg(5, outline);
}

void em_rrect(const Vfvpoint *corners, const double *radii) {
    EmulData *e = lpEmulData;
    if (e == nullptr || corners == nullptr || radii == nullptr) return;
    const double left = std::min(corners[0].x, corners[1].x), right = std::max(corners[0].x, corners[1].x);
    const double bottom = std::min(corners[0].y, corners[1].y), top = std::max(corners[0].y, corners[1].y);
    const double rx = std::abs(radii[0]), ry = std::abs(radii[1]);
    // A corner with no radius is a square corner: every quarter arc would
    // be flat, and a figure of flat arcs draws nothing.
    if (rx == 0.0 || ry == 0.0) {
        em_rect(corners);
        return;
    }
    // Each quarter runs clockwise, from the end of one straight side to
    // the start of the next: centre, CD1, CD2, start and end vector.
    struct Quarter {
        double cx, cy, ax, ay, bx, by, vectors[4];
    };
    const Quarter quarters[4] = {
        {right - rx, top - ry, right - rx, top, right, top - ry, {0, 1000, 1000, 0}},
        {right - rx, bottom + ry, right, bottom + ry, right - rx, bottom, {1000, 0, 0, -1000}},
        {left + rx, bottom + ry, left + rx, bottom, left, bottom + ry, {0, -1000, -1000, 0}},
        {left + rx, top - ry, left, top - ry, left + rx, top, {-1000, 0, 0, 1000}},
    };
    const EmArcFigure figure = beginArcFigure(e);
    for (const Quarter &q : quarters) {
        Vfvpoint centre{}, cdps[2]{};
        centre.x = q.cx;
        centre.y = q.cy;
        cdps[0].x = q.ax;
        cdps[0].y = q.ay;
        cdps[1].x = q.bx;
        cdps[1].y = q.by;
        em_eac(&centre, cdps, q.vectors, kEmArcOpen);
    }
    endArcFigure(e, figure);
}

}  // extern "C"
