// Wide 3D lines: every segment of a polyline or outline whose line width is
// greater than zero becomes a quadrilateral of that width in the x-y plane
// of the modelling coordinates, at the z of the first point; neighbouring
// quadrilaterals are mitred where the mitre stays short, and each is drawn
// as a closed area through the ordinary 3D output, all in one group on the
// driver with its line and edge widths at 0.0 meanwhile.

#include <cmath>
#include <cstring>

#include "emulator/core/attribute_records_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/attributes.h"
#include "twem/delimiters.h"
#include "twem/projection.h"
#include "twem/vecmath.h"

namespace {

// A quadrilateral: start-left, end-left, end-right, start-right.
struct Quad {
    Vfvpoint p[4];
};

// A mitre is drawn while its two points are less than this many half
// widths apart.
constexpr double kMitreLimit = 10.0;
// Points closer than this share of the largest side of their bounding box
// to the point before them are dropped.
constexpr double kDuplicateShare = 0.001;

Quad widePoly(double ws, double we, const Vfvpoint3D &from, const Vfvpoint3D &to) {
    const Vfvpoint3D segment[2] = {from, to};
    Quad q{};
    GetWidePoly(ws, we, q.p, segment);
    return q;
}

// Whether the segment has a direction in x and y.
bool hasDirection(const Vfvpoint3D &from, const Vfvpoint3D &to) { return from.x != to.x || from.y != to.y; }

// Draws one quadrilateral as a closed area at height z, with the modelling
// transforms, through the views (or as LINE 3D on a driver that draws 3D).
void drawQuad(EmulData *e, const Quad &q, double z) {
    Vfvpoint3D corners[4];
    Vfvpoint2_3(q.p, corners, 4);
    for (Vfvpoint3D &c : corners) c.z = z;
    EmBuff &quad = e->pointBuffers[EmQuadBuff];
    if (EmBuffData(&quad, corners, 4, sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0) return;
    DrawPoly3D(&quad, EM_POLY_CLOSED | EM_POLY_AREA, 1);
}

bool drawnEdge(uint32_t flags, uint16_t flag) {
    if ((flags & EM_POLY_RUN_EDGES) == 0) return true;
    return flag == EM_EDGE_VISIBLE || flag == EM_EDGE_CLOSE_VISIBLE;
}

}  // namespace

extern "C" {

void GetWidePoly(double ws, double we, Vfvpoint *quad, const Vfvpoint3D *segment) {
    if (quad == nullptr || segment == nullptr) return;
    const Vfvpoint3D &s0 = segment[0];
    const Vfvpoint3D &s1 = segment[1];
    double d[3] = {s1.x - s0.x, s1.y - s0.y, 0.0};
    const double squared = d[0] * d[0] + d[1] * d[1];
    if (squared > 0.0 && std::isfinite(squared)) {
        Normalize(d, d);
    } else if (d[0] != 0.0 || d[1] != 0.0) {
        // So short (or long) a segment that its squared length leaves the
        // range of doubles: its direction by a length that stays in it.
        const double length = std::hypot(d[0], d[1]);
        d[0] /= length;
        d[1] /= length;
    }
    // A segment without a direction in x and y has no sides: its corners
    // are its end points.
    const double ax = ws * d[0], ay = ws * d[1];
    const double bx = we * d[0], by = we * d[1];
    for (int i = 0; i < 4; ++i) quad[i] = Vfvpoint{};
    quad[0].x = s0.x - ay;
    quad[0].y = s0.y + ax;
    quad[3].x = s0.x + ay;
    quad[3].y = s0.y - ax;
    quad[1].x = s1.x - by;
    quad[1].y = s1.y + bx;
    quad[2].x = s1.x + by;
    quad[2].y = s1.y - bx;
    for (int i = 0; i < 4; ++i) quad[i].flag = EM_EDGE_VISIBLE;
}

void IntersectPoints(Vfvpoint *a, Vfvpoint *b, double w) {
    if (a == nullptr || b == nullptr) return;
    // The left sides are the lines P0-P1, the right sides P3-P2 (given as
    // P2-P3 of a and of b: the same lines).
    Vfvpoint left = a[1], right = a[2];
    double at[2];
    const Vfvpoint aLeft[2] = {a[0], a[1]}, bLeft[2] = {b[0], b[1]};
    if (Intersect(aLeft, bLeft, at) != 0) {
        left.x = at[0];
        left.y = at[1];
    }
    const Vfvpoint aRight[2] = {a[2], a[3]}, bRight[2] = {b[2], b[3]};
    if (Intersect(aRight, bRight, at) != 0) {
        right.x = at[0];
        right.y = at[1];
    }
    const double dx = left.x - right.x, dy = left.y - right.y;
    if (std::sqrt(dx * dx + dy * dy) < kMitreLimit * w) {
        a[1].x = b[0].x = left.x;
        a[1].y = b[0].y = left.y;
        a[2].x = b[3].x = right.x;
        a[2].y = b[3].y = right.y;
    }
}

void EmWideLine(EmBuff *buffer, uint32_t flags, const EmAttrRun *runs, uint32_t run_count) {
    EmulData *e = lpEmulData;
    if (e == nullptr || buffer == nullptr || buffer->count <= 1 || buffer->data == nullptr) return;
    auto *points = static_cast<Vfvpoint3D *>(buffer->data);
    const uint32_t n = buffer->count;
    const EmLineAttrRec &line = e->attributes.line;
    const EmEdgeAttrRec &edge = e->attributes.edge;
    const double lineWidth = selectedEntry(line.entries, line.widthSelector).lineWidth;
    const double edgeWidth = selectedEntry(edge.entries, edge.widthSelector).edgeWidth;
    sendVdc(e, kLineWidthValue, 0.0);
    sendVdc(e, kEdgeWidthValue, 0.0);
    const CgiIntSlot groupId{};
    const Cvpoint groupCorners[2]{};
    CBeginGroup(e->second, &groupId, groupCorners);

    EmBuff &widthBuffer = e->pointBuffers[EmWidthBuff];
    // The buffer drawn cannot hold its own widths.
    if (buffer != &widthBuffer && EmBuffData(&widthBuffer, nullptr, n + 1, sizeof(double), EMBUFF_REPLACE) != 0) {
        auto *width = static_cast<double *>(widthBuffer.data);
        // Without runs every point has the current width; with them a run
        // of no width gives its points none, and so do points no run covers.
        if (runs == nullptr || run_count == 0) {
            for (uint32_t i = 0; i < n; ++i) width[i] = lineWidth;
        } else {
            for (uint32_t i = 0; i < n; ++i) width[i] = 0.0;
            uint64_t start = 0;
            for (uint32_t r = 0; r < run_count && start < n; ++r) {
                const uint64_t end = start + runs[r].count < n ? start + runs[r].count : n;
                if (runs[r].width > 0.0)
                    for (uint64_t i = start; i < end; ++i) width[i] = runs[r].width;
                start = end;
            }
        }

        double lo[3] = {1e18, 1e18, 1e18}, hi[3] = {-1e18, -1e18, -1e18};
        for (uint32_t i = 0; i < n; ++i) {
            const double c[3] = {points[i].x, points[i].y, points[i].z};
            for (int a = 0; a < 3; ++a) {
                if (c[a] < lo[a]) lo[a] = c[a];
                if (c[a] > hi[a]) hi[a] = c[a];
            }
        }
        double side = hi[0] - lo[0];
        if (hi[1] - lo[1] > side) side = hi[1] - lo[1];
        if (hi[2] - lo[2] > side) side = hi[2] - lo[2];
        const double tol = kDuplicateShare * side;
        const auto apart = [tol](const Vfvpoint3D &a, const Vfvpoint3D &b) {
            return std::fabs(a.x - b.x) > tol || std::fabs(a.y - b.y) > tol || std::fabs(a.z - b.z) > tol;
        };

        // Each point is compared with the input point before it, which a
        // point moved down may already have overwritten: it is kept aside.
        Vfvpoint3D previous = points[0];
        uint32_t kept = 1;
        for (uint32_t k = 1; k < n; ++k) {
            const Vfvpoint3D current = points[k];
            if (apart(current, previous)) {
                points[kept] = current;
                width[kept] = width[k];
                ++kept;
            }
            previous = current;
        }
        width[kept] = width[0];
        const double z = points[0].z;
        const bool closed = (flags & EM_POLY_CLOSED) != 0;
        if (closed && kept >= 2) {
            const Vfvpoint3D &last = points[kept - 1];
            if (std::fabs(last.x - points[0].x) < tol && std::fabs(last.y - points[0].y) < tol &&
                std::fabs(last.z - points[0].z) < tol)
                --kept;
        }
        if (kept >= 2) {
            const auto h = [width](uint32_t j) { return width[j] / 2.0; };
            const uint32_t m = kept;
            Quad z0{};
            if (closed) {
                z0 = widePoly(h(m - 1), h(0), points[m - 1], points[0]);
                Quad first = widePoly(h(0), h(1), points[0], points[1]);
                Quad last = widePoly(h(m - 2), h(m - 1), points[m - 2], points[m - 1]);
                if (hasDirection(points[m - 2], points[m - 1]) && hasDirection(points[m - 1], points[0]))
                    IntersectPoints(last.p, z0.p, h(0));
                if (hasDirection(points[m - 1], points[0]) && hasDirection(points[0], points[1]))
                    IntersectPoints(z0.p, first.p, h(0));
                if (hasDirection(points[m - 1], points[0])) drawQuad(e, z0, z);
            }
            Quad cur{}, next{};
            for (uint32_t k = 0; k + 1 < m; ++k) {
                if (k == 0) {
                    cur = widePoly(h(0), h(1), points[0], points[1]);
                    if (closed) {
                        cur.p[0] = z0.p[1];
                        cur.p[3] = z0.p[2];
                    }
                    next = m == 2 ? cur : widePoly(h(1), h(2), points[1], points[2]);
                } else if (k < m - 2) {
                    cur = next;
                    next = widePoly(h(k + 1), h(k + 2), points[k + 1], points[k + 2]);
                }
                // A segment without a direction in x and y has no width to
                // draw, and no side for a mitre: its neighbours keep their
                // own ends.
                if (k < m - 2) {
                    if (hasDirection(points[k], points[k + 1]) && hasDirection(points[k + 1], points[k + 2]))
                        IntersectPoints(cur.p, next.p, h(k));
                    if (drawnEdge(flags, points[k].flag) && hasDirection(points[k], points[k + 1]))
                        drawQuad(e, cur, z);
                } else if (drawnEdge(flags, points[k].flag)) {
                    if (closed) {
                        next.p[1] = z0.p[0];
                        next.p[2] = z0.p[3];
                    }
                    if (hasDirection(points[k], points[k + 1])) drawQuad(e, next, z);
                }
            }
        }
    }

    CEndGroup(e->second);
    sendVdc(e, kLineWidthValue, lineWidth);
    sendVdc(e, kEdgeWidthValue, edgeWidth);
}

}  // extern "C"
