// Routing of the emulator's polylines, polygons and polygon sets, in a fixed
// order: the figure being collected takes them first; a block-text region
// sends polygons straight on; an active warp gets them cut into pieces
// short enough to bend; everything else goes to the emitters as it is.

#include "emulator/curves/routing_internal.h"

#include <cmath>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/handler_table_internal.h"
#include "emulator/core/scratch_internal.h"
#include "emulator/curves/figures_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/context.h"
#include "twem/emulator.h"

namespace {

enum class Shape { Polyline, Polygon, PolygonSet };

bool closesSubPolygon(uint16_t flag) {
    return flag == EM_EDGE_CLOSE_INVISIBLE || flag == EM_EDGE_CLOSE_VISIBLE;
}

// The points the driver's curve resolution gives a length: support word 0
// (points across the VDC extent's diagonal) times the length over that
// diagonal, whole points, at least 2.  The count is bounded by what one
// element can carry, so that a tiny or empty extent cannot ask for more
// points than exist.
int32_t pointsForLength(const EmulData *e, double length) {
    const double resolution =
        e->support != nullptr ? static_cast<double>(e->support->word[CGI_SUP_RESOLUTION]) : 0.0;
    const double diagonal =
        std::hypot(e->vdcExtent[1].x - e->vdcExtent[0].x, e->vdcExtent[1].y - e->vdcExtent[0].y);
    if (!(diagonal > 0.0) || !std::isfinite(diagonal)) return 2;
    const double k = std::trunc(resolution / diagonal * length);
    if (!(k >= 2.0)) return 2;
    return k >= kEmMaxElementPoints ? kEmMaxElementPoints : static_cast<int32_t>(k);
}

// Calls f(a, b, closing) for each straight segment of the shape, in order:
// a polyline's n - 1 segments; a polygon's n, the last back to point 0; a
// polygon set's one per point, a closing point (and the last point) back to
// the first point of its sub-polygon.
template <typename F>
void forEachSegment(Shape shape, int32_t n, const Vfvpoint *points, F f) {
    int32_t first = 0;  // first point of the current sub-polygon
    for (int32_t j = 0; j < n; ++j) {
        const bool last = j == n - 1;
        switch (shape) {
        case Shape::Polyline:
            if (!last) f(points[j], points[j + 1], false);
            break;
        case Shape::Polygon:
            f(points[j], points[last ? 0 : j + 1], false);
            break;
        case Shape::PolygonSet:
            if (closesSubPolygon(points[j].flag) || last) {
                f(points[j], points[first], closesSubPolygon(points[j].flag));
                first = j + 1;
            } else {
                f(points[j], points[j + 1], false);
            }
            break;
        }
    }
}

// Pieces of one segment: 1 when the length deserves the minimum of 2
// points, otherwise as many as it deserves.
int32_t piecesOf(const EmulData *e, const Vfvpoint &a, const Vfvpoint &b) {
    const int32_t k = pointsForLength(e, std::hypot(b.x - a.x, b.y - a.y));
    return k == 2 ? 1 : k;
}

// Appends the pieces' start points of the segment from a towards b.  Each
// carries a's flag, except on a closing edge of a polygon set: there only
// the last piece closes the sub-polygon and the ones before it keep the
// edge's visibility, so that the driver closes where the shape did.
Vfvpoint *appendPieces(const EmulData *e, const Vfvpoint &a, const Vfvpoint &b, bool closing, Vfvpoint *out) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    const double angle = dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dy, dx);
    const int32_t pieces = piecesOf(e, a, b);
    const double step = length / pieces;
    for (int32_t m = 0; m < pieces; ++m) {
        Vfvpoint p{};
        p.x = a.x + m * step * std::cos(angle);
        p.y = a.y + m * step * std::sin(angle);
        p.flag = closing && m < pieces - 1 ? static_cast<uint16_t>(a.flag & EM_EDGE_VISIBLE) : a.flag;
        *out++ = p;
    }
    return out;
}

// Cuts the shape into pieces for a warp and hands them to the emitter.  The
// list is counted first and made in one of the emulator's reusable blocks;
// when it cannot be had, error 300 goes to the producer and nothing is
// drawn.
void subdivideAndEmit(EmulData *e, Shape shape, int32_t n, const Vfvpoint *points) {
    uint64_t total = shape == Shape::Polyline ? 1 : 0;  // a polyline ends on its own last point
    forEachSegment(shape, n, points,
                   [&](const Vfvpoint &a, const Vfvpoint &b, bool) { total += static_cast<uint64_t>(piecesOf(e, a, b)); });
    // More pieces than a count carries ask for more than any block holds.
    EmulScratchBlock block(e, total <= INT32_MAX ? total * sizeof(Vfvpoint) : UINT64_MAX);
    auto *list = static_cast<Vfvpoint *>(block.data());
    if (list == nullptr) {
        reportNoMemory(e, 0);
        return;
    }
    Vfvpoint *end = list;
    forEachSegment(shape, n, points,
                   [&](const Vfvpoint &a, const Vfvpoint &b, bool closing) { end = appendPieces(e, a, b, closing, end); });
    if (shape == Shape::Polyline) *end = points[n - 1];

    const auto count = static_cast<int32_t>(total);
    switch (shape) {
    case Shape::Polyline: epl(count, list); break;
    case Shape::Polygon: epg(count, list); break;
    case Shape::PolygonSet: epgs(count, list); break;
    }
}

// em_pg and em_pgs after the figure test.
void routeOutline(EmulData *e, Shape shape, int32_t n, Vfvpoint *points) {
    if ((e->state & EMUL_STATE_BLOCK_TEXT) == 0 && e->flags.warpActive != 0) {
        subdivideAndEmit(e, shape, n, points);
    } else if (shape == Shape::Polygon) {
        epg(n, points);
    } else {
        epgs(n, points);
    }
}

}  // namespace

extern "C" {

int32_t em_pl(int32_t n, Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return n;
    if (e->flags.figureOpen != 0) {
        em_buf_fig(n, points);
        return n;
    }
    if (e->flags.warpActive != 0)
        subdivideAndEmit(e, Shape::Polyline, n, points);
    else
        epl(n, points);
    return n;
}

int32_t em_dpl(int32_t n, Vfvpoint *points) {
    if (n <= 0 || n % 2 != 0 || points == nullptr) return n;
    for (int32_t k = 0; k < n / 2; ++k) em_pl(2, points + 2 * k);
    return n;
}

int32_t em_pg(int32_t n, Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return n;
    if (e->flags.figureOpen != 0) {
        // A closed sub-figure of its own, after the open one is closed.
        emd_clf(nullptr);
        em_buf_fig(n, points);
        emd_clf(nullptr);
        return n;
    }
    routeOutline(e, Shape::Polygon, n, points);
    return n;
}

int32_t em_pgs(int32_t n, Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return n;
    if (e->flags.figureOpen != 0) {
        // Its points join the figure as they come; the set's own closing
        // flags are not kept.
        em_buf_fig(n, points);
        return n;
    }
    routeOutline(e, Shape::PolygonSet, n, points);
    return n;
}

void em_pgs3D(int32_t n, Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return;
    if (e->flags.figureOpen != 0) {
        em_buf_fig3D(n, points);
        return;
    }
    epgs3D(n, points);
}

}  // extern "C"
