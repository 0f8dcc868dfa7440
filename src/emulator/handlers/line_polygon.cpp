// The point-list primitive handlers and the frame they share with the
// polymarker handler: offer the element to the structure stores, transform
// its points, apply the current position, then let the driver draw it or
// hand it to the routing.

#include "emulator/core/handler_table_internal.h"

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/curves/routing_internal.h"
#include "emulator/handlers/point_lists_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/emulator.h"

namespace {

// Polylines, polygons and polygon sets name no support word: only the fill,
// warp and figure conditions send them to the emulator.
const PointListPrimitive kPolyline{EmPointElement::Polyline, EMUL_FUNC_POINT_LISTS,
                                   EMUL_CP_START_AT_CURRENT | EMUL_CP_RELATIVE | EMUL_CP_STORE_LAST, &em_pl, false};
const PointListPrimitive kDisjointPolyline{EmPointElement::DisjointPolyline, CGI_SUP_DISJOINT_POLYLINE,
                                           EMUL_CP_START_AT_CURRENT | EMUL_CP_STORE_LAST, &em_dpl, false};
const PointListPrimitive kPolygon{EmPointElement::Polygon, EMUL_FUNC_POINT_LISTS, EMUL_CP_START_AT_CURRENT, &em_pg, false};
const PointListPrimitive kPolygonSet{EmPointElement::PolygonSet, EMUL_FUNC_POINT_LISTS, EMUL_CP_START_AT_CURRENT,
                                     &em_pgs, false};

}  // namespace

bool applyCurrentPosition(EmulData *e, Vfvpoint *points, int32_t n, uint16_t honoured) {
    // The current position is kept transformed, so it is used as it stands.
    const uint16_t mode = e->currentPosition.mode & honoured;
    if (mode == 0) return false;
    const bool replaced = n > 0 && (mode & EMUL_CP_START_AT_CURRENT) != 0;
    if (replaced) points[0] = e->currentPosition.position;
    if ((mode & EMUL_CP_RELATIVE) != 0) {
        for (int32_t i = 1; i < n; ++i) {
            points[i].x += points[i - 1].x;
            points[i].y += points[i - 1].y;
        }
    }
    if (n > 0 && (mode & EMUL_CP_STORE_LAST) != 0) e->currentPosition.position = points[n - 1];
    return replaced;
}

CgiElementBuffer *handlePointList(CgiElementBuffer *element, const PointListPrimitive &primitive) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceMost)) return element;

    // Whole points only: trailing bytes of a length that is not a multiple
    // of the point size are not read.
    const auto n = static_cast<int32_t>(element->length / sizeof(Vfvpoint));
    auto *points = reinterpret_cast<Vfvpoint *>(CGI_ELEMENT_OPERANDS(element));
    if (TranStackApplies(&e->tranStack)) TranStackApply2f(&e->tranStack, points, static_cast<uint32_t>(n));

    const Vfvpoint first = n > 0 ? points[0] : Vfvpoint{};
    // The first edge of a polygon set is drawn as edges are now.
    if (applyCurrentPosition(e, points, n, primitive.positionBits) && primitive.element == EmPointElement::PolygonSet)
        points[0].flag = e->attributes.edge.visibility != 0 ? EM_EDGE_VISIBLE : EM_EDGE_INVISIBLE;

    // A list with no point draws nothing when emulated; a driver that
    // draws the element itself receives it with no point.
    if (Emulate(primitive.function) != 0)
        primitive.emulate(n, points);
    else if (!forwardPointRecord(e, primitive.element, element))
        sendPointElement(e, primitive.element, n, points);
    if (primitive.keepsFirstPoint && n > 0) points[0] = first;
    return element;
}


extern "C" {

CgiElementBuffer *emd_pl(CgiElementBuffer *element) { return handlePointList(element, kPolyline); }
CgiElementBuffer *emd_dpl(CgiElementBuffer *element) { return handlePointList(element, kDisjointPolyline); }
CgiElementBuffer *emd_pg(CgiElementBuffer *element) { return handlePointList(element, kPolygon); }
CgiElementBuffer *emd_pgs(CgiElementBuffer *element) { return handlePointList(element, kPolygonSet); }

}  // extern "C"
