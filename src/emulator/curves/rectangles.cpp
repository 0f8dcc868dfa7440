// Rectangles and rounded rectangles the driver cannot draw: a rectangle as
// one polygon, a rounded rectangle as four quarter arcs joined into one
// closed figure, the straight sides drawn by the figure's joining of the
// gaps between the arcs.  Either shape can be placed through a frame,
// which carries its own axes into the drawing turned or sheared.

#include "emulator/curves/curves_internal.h"

#include <algorithm>
#include <cmath>

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/routing_internal.h"

namespace {

// The point of the shape's own coordinates in the drawing, its flag kept;
// without a frame the point itself, to the bit.
Vfvpoint placed(const EmFrame *frame, Vfvpoint p) {
    if (frame == nullptr) return p;
    const double x = p.x, y = p.y;
    p.x = frame->origin[0] + x * frame->xAxis[0] + y * frame->yAxis[0];
    p.y = frame->origin[1] + x * frame->xAxis[1] + y * frame->yAxis[1];
    return p;
}

// A direction of the shape's own coordinates in the drawing: turned and
// sheared, never moved.
void placeVector(const EmFrame *frame, double *v) {
    if (frame == nullptr) return;
    const double x = v[0], y = v[1];
    v[0] = x * frame->xAxis[0] + y * frame->yAxis[0];
    v[1] = x * frame->xAxis[1] + y * frame->yAxis[1];
}

}  // namespace

void EmRectInFrame(const Vfvpoint *corners, const EmFrame *frame) {
    if (corners == nullptr) return;
    const Vfvpoint &a = corners[0], &b = corners[1];
    if (a.x == b.x || a.y == b.y) {
        // No width or no height: the corners as given, as a polyline.
        Vfvpoint line[2] = {placed(frame, a), placed(frame, b)};
        em_pl(2, line);
        return;
    }
    Vfvpoint outline[5] = {};
    const double xs[5] = {a.x, b.x, b.x, a.x, a.x}, ys[5] = {a.y, a.y, b.y, b.y, a.y};
    for (int i = 0; i < 5; ++i) {
        outline[i].x = xs[i];
        outline[i].y = ys[i];
        outline[i].flag = i < 4 ? EM_EDGE_VISIBLE : EM_EDGE_CLOSE_VISIBLE;
        outline[i] = placed(frame, outline[i]);
    }
    em_pg(5, outline);
}

void EmRoundRectInFrame(const Vfvpoint *corners, const double *radii, const EmFrame *frame) {
    EmulData *e = lpEmulData;
    if (e == nullptr || corners == nullptr || radii == nullptr) return;
    const double left = std::min(corners[0].x, corners[1].x), right = std::max(corners[0].x, corners[1].x);
    const double bottom = std::min(corners[0].y, corners[1].y), top = std::max(corners[0].y, corners[1].y);
    // A radius beyond half its side would cross the arcs over each other.
    const double rx = std::min(std::abs(radii[0]), (right - left) / 2.0);
    const double ry = std::min(std::abs(radii[1]), (top - bottom) / 2.0);
    // A corner with no radius is a square corner: every quarter arc would
    // be flat, and a figure of flat arcs draws nothing.
    if (rx == 0.0 || ry == 0.0) {
        EmRectInFrame(corners, frame);
        return;
    }
    // Each quarter runs clockwise, from the end of one straight side to
    // the start of the next: centre, CD1, CD2, start and end vector.  The
    // frame's image of each quarter is the quarter of the image: an affine
    // map takes an ellipse's centre and conjugate diameters to those of
    // its image.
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
        centre = placed(frame, centre);
        cdps[0] = placed(frame, cdps[0]);
        cdps[1] = placed(frame, cdps[1]);
        double vectors[4] = {q.vectors[0], q.vectors[1], q.vectors[2], q.vectors[3]};
        placeVector(frame, vectors);
        placeVector(frame, vectors + 2);
        em_eac(&centre, cdps, vectors, kEmArcOpen);
    }
    endArcFigure(e, figure);
}

extern "C" {

void em_rect(const Vfvpoint *corners) { EmRectInFrame(corners, nullptr); }

void em_rrect(const Vfvpoint *corners, const double *radii) { EmRoundRectInFrame(corners, radii, nullptr); }

}  // extern "C"
