// The emitters to the real driver: every 2D shape the emulator draws leaves
// through epl, epg, epgs or edpl on the second context, written from its
// reals straight into that context's encoding; epgs3D hands a 3D polygon
// set to the projection through the views.

#include "emulator/text_fill/emitters_internal.h"

#include <cstring>

#include "emulator/core/attribute_records_internal.h"
#include "emulator/core/scratch_internal.h"
#include "encoding/put_real_points_internal.h"
#include "interface/emit_internal.h"
#include "twem/attribute_send.h"
#include "twem/attributes.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/geopattern.h"
#include "twem/hatching.h"
#include "twem/primitives.h"
#include "twem/projection.h"

namespace {

// What a point list goes out as: the element, the writer slot of its
// points, the interface function that writes converted slots, and the size
// of one converted slot.
struct PointElementShape {
    ElementRow row;
    CgiWriterSlot slot;
    CGIHANDLE (*write)(CGIHANDLE, int16_t, const void *);
    uint32_t slotBytes;
};

// By EmPointElement.
constexpr PointElementShape kShapes[] = {
    {element(CGI_EL_POLYLINE), CGI_W_POINT, &CLine, sizeof(Cvpoint)},
    {element(CGI_EL_DISJOINT_POLYLINE), CGI_W_POINT, &CDisjLine, sizeof(Cvpoint)},
    {element(CGI_EL_POLYGON), CGI_W_POINT, &CPolygon, sizeof(Cvpoint)},
    {element(CGI_EL_POLYGON_SET), CGI_W_FLAGGED_POINT, &CPolygonSet, sizeof(CvpointFlag)},
    {element(CGI_EL_POLYMARKER), CGI_W_POINT, &CMarker, sizeof(Cvpoint)},
};
static_assert(static_cast<int>(EmPointElement::Polyline) == 0 && static_cast<int>(EmPointElement::DisjointPolyline) == 1 &&
                  static_cast<int>(EmPointElement::Polygon) == 2 && static_cast<int>(EmPointElement::PolygonSet) == 3 &&
                  static_cast<int>(EmPointElement::Polymarker) == 4,
              "the shapes are listed in the order of the elements");

const PointElementShape &shapeOf(EmPointElement kind) { return kShapes[static_cast<int>(kind)]; }

// The most points one element of the kind carries: a polygon or polygon
// set up to the caller's limit, every other list up to what the writers
// count.
int32_t wholeLimit(EmPointElement kind, int32_t limit) {
    return kind == EmPointElement::Polygon || kind == EmPointElement::PolygonSet ? limit : kEmMaxElementPoints;
}

// A point list on its way to the second context: the reals with the writer
// that takes them, or the slots they were converted into.
struct PointList {
    CgiContext *second;  // the second context
    const PointElementShape &shape;
    int32_t n;
    const Vfvpoint *points;
    RealPointsWriter write;  // null once the points are converted
    const uint8_t *slots;    // the converted slots (null for no point)
};

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// One element of `count` points from point `first` on.
void writeElement(const EmulData *e, const PointList &list, int32_t first, int32_t count) {
    const PointElementShape &shape = list.shape;
    if (list.write == nullptr) {
        const uint8_t *slots = list.slots != nullptr ? list.slots + static_cast<size_t>(first) * shape.slotBytes : nullptr;
        shape.write(e->second, static_cast<int16_t>(count), slots);
        return;
    }
    const RealPointsWriter write = list.write;
    const Vfvpoint *points = list.points + first;
    emitHeldWith(list.second, shape.row, [=](CgiContext *context) { write(context, count, points); });
}

// Sends a longer list than one element carries as elements of at most
// `per` points, each one starting `step` points after the one before (a
// polyline's pieces share their end points, a disjoint polyline's are
// whole pairs).
void writeInPieces(const EmulData *e, const PointList &list, int32_t per, int32_t step) {
    int32_t start = 0;
    for (;;) {
        const int32_t count = list.n - start < per ? list.n - start : per;
        writeElement(e, list, start, count);
        if (start + count >= list.n) return;
        start += step;
    }
}

// A list that one element carries goes whole (a list of no point as an
// element of no point, a disjoint polyline of an odd count unchanged).
void writeList(const EmulData *e, EmPointElement kind, const PointList &list, int32_t limit) {
    if (list.n <= wholeLimit(kind, limit)) {
        writeElement(e, list, 0, list.n);
        return;
    }
    switch (kind) {
    case EmPointElement::Polyline:
        writeInPieces(e, list, kEmMaxElementPoints, kEmMaxElementPoints - 1);
        break;
    case EmPointElement::Polymarker:
        writeInPieces(e, list, kEmMaxElementPoints, kEmMaxElementPoints);
        break;
    case EmPointElement::DisjointPolyline:
        // The pieces of a longer list keep every pair whole.
        writeInPieces(e, list, kEmMaxElementPoints - 1, kEmMaxElementPoints - 1);
        break;
    case EmPointElement::Polygon:
    case EmPointElement::PolygonSet:
        // An outline cannot be cut without changing what is filled.
        pushError(e, CGI_ERR_ELEMENT_TOO_LONG);
        break;
    }
}

// The points converted into slots in a block of the emulator, for a
// second context whose point writer cannot take the reals, then sent as
// sendPoints sends them.  Apart from the road of the reals, which every
// element takes as a rule.
template <typename Ready>
__attribute__((noinline)) void sendConvertedPoints(EmulData *e, CgiContext *second, EmPointElement kind,
                                                   int32_t count, const Vfvpoint *points, int32_t limit,
                                                   Ready ready) {
    const PointElementShape &shape = shapeOf(kind);
    EmulScratchBlock block(e, static_cast<uint64_t>(count) * shape.slotBytes);
    if (!block.ok()) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return;
    }
    auto *slots = static_cast<uint8_t *>(block.data());
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *slot = slots + static_cast<size_t>(i) * shape.slotBytes;
        _CDOUBLE_to_Cvdc(e->second, slot + offsetof(Cvpoint, x), points[i].x);
        _CDOUBLE_to_Cvdc(e->second, slot + offsetof(Cvpoint, y), points[i].y);
        if (shape.slot == CGI_W_FLAGGED_POINT)
            std::memcpy(slot + offsetof(CvpointFlag, flag), &points[i].flag, sizeof points[i].flag);
    }
    ready();
    writeList(e, kind, PointList{second, shape, count, points, nullptr, slots}, limit);
}

// Sends the points on the second context.  The second context's point
// writer takes them straight from the reals; a writer that cannot gets
// them converted into slots (_CDOUBLE_to_Cvdc) in a block of the emulator.
// `ready` runs once nothing can keep the element from going out: after
// that block was had.  Without the block, error 300 goes to the producer
// and nothing is sent.
template <typename Ready>
void sendPoints(EmulData *e, EmPointElement kind, int32_t n, const Vfvpoint *points, int32_t limit, Ready ready) {
    // The second context lives as long as the block: termemul closes it
    // and clears e->second, so it is taken as it stands.
    CgiContext *second = e != nullptr ? e->second : nullptr;
    if (second == nullptr) return;
    const PointElementShape &shape = shapeOf(kind);
    const int32_t count = n > 0 ? n : 0;
    const RealPointsWriter write = realPointsWriterOf(second, shape.slot);
    if (write == nullptr) {
        sendConvertedPoints(e, second, kind, count, points, limit, ready);
        return;
    }
    ready();
    // A list that one element carries, the rule, goes out here: the
    // element's writing is then inline, its own instance, without the
    // list for the pieces.
    if (count <= wholeLimit(kind, limit)) {
        emitHeldWith(second, shape.row, [=](CgiContext *context) { write(context, count, points); });
        return;
    }
    writeList(e, kind, PointList{second, shape, count, points, write, nullptr}, limit);
}

bool warpBends(const EmulData *e, bool polygon) {
    if (e->flags.warpActive == 0) return false;
    // Polygons keep their shape while a block-text region is defined.
    return !polygon || (e->state & EMUL_STATE_BLOCK_TEXT) == 0;
}

// epg and epgs: the fill the driver cannot do drawn first, the attribute
// records put back and re-sent, then the outline with an interior style
// that leaves the interior to what was drawn.  The fill and the warp work
// on a private copy of the points, so that the caller's stay as they are;
// with neither, nothing changes the points and the caller's are sent.
int32_t emitPolygon(EmPointElement kind, int32_t n, const Vfvpoint *points, int32_t limit) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return n;
    const bool emulated = EmulateFill(EMUL_FUNC_POINT_LISTS) != 0;
    const bool bent = warpBends(e, true);
    EmulScratchBlock copyBlock(e, emulated || bent ? static_cast<uint64_t>(n) * sizeof(Vfvpoint) : 0);
    if (!copyBlock.ok()) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return n;
    }
    const Vfvpoint *outline = points;
    if (auto *copy = static_cast<Vfvpoint *>(copyBlock.data())) {
        std::memcpy(copy, points, static_cast<size_t>(n) * sizeof(Vfvpoint));
        outline = copy;
    }

    bool gradientAsInterpolated = false;
    bool gradientAsSolid = false;
    if (emulated) {
        const EmFillAttrRec fill = e->attributes.fill;
        const EmEdgeAttrRec edge = e->attributes.edge;
        const EmLineAttrRec line = e->attributes.line;
        switch (static_cast<int16_t>(selectedEntry(fill.entries, fill.interiorStyleSelector).interiorStyle)) {
        case EMUL_INTERIOR_HATCH:
            em_hatch(n, outline);
            break;
        case EMUL_INTERIOR_GEOMETRIC_PATTERN:
            em_geopattern(n, outline);
            break;
        case EMUL_INTERIOR_GRADIENT:
            // While support word 58 covers the state, GradientToInterp(n, copy)
            // turns the gradient into an interpolated interior here (style 6
            // below) once gradients are built.  A gradient that does not
            // become one is filled solid by the driver, the interior the
            // fill handler told it to draw.
            gradientAsSolid = true;
            break;
        default:
            break;  // interpolated and the rest: the interior stays unfilled
        }
        ems_flatr(&fill);
        ems_egatr(&edge);
        ems_lnatr(&line);
    }
    if (bent) {
        // em_warp(n, copy) bends the outline here once warps are built.
    }

    sendPoints(e, kind, n, outline, limit, [&] {
        if (emulated)
            CSetFillIntStyle(e->second, gradientAsInterpolated ? EMUL_INTERIOR_INTERPOLATED
                                        : gradientAsSolid      ? EMUL_INTERIOR_SOLID
                                                               : EMUL_INTERIOR_EMPTY);
    });
    return n;
}

}  // namespace

bool forwardPointRecord(EmulData *e, EmPointElement kind, CgiElementBuffer *element) {
    CgiContext *second = e != nullptr ? e->second : nullptr;
    if (second == nullptr || element == nullptr || second->buffer20 == nullptr) return false;
    const PointElementShape &shape = shapeOf(kind);
    const uint32_t n = element->length / sizeof(Vfvpoint);
    if (element->code != shape.row.code20 || element->length % sizeof(Vfvpoint) != 0 ||
        n > static_cast<uint32_t>(wholeLimit(kind, kEmMaxElementPoints)) || !writes20Frame(second))
        return false;
    const auto *points = reinterpret_cast<const Vfvpoint *>(CGI_ELEMENT_OPERANDS(element));
    if (!writes20PointsAsTheyStand(second, shape.slot, points, n)) return false;
    sendRecordAsItStands(second, element, shape.row);
    return true;
}

void sendPointElement(EmulData *e, EmPointElement kind, int32_t n, const Vfvpoint *points, int32_t limit) {
    sendPoints(e, kind, n, points, limit, [] {});
}

extern "C" {

int32_t epl(int32_t n, Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return n;
    if (warpBends(e, false)) {
        // em_warp(n, points) bends the caller's points here once warps are built.
    }
    sendPointElement(e, EmPointElement::Polyline, n, points);
    return n;
}

int32_t epg(int32_t n, const Vfvpoint *points) {
    return emitPolygon(EmPointElement::Polygon, n, points, kEmMaxElementPoints);
}

int32_t epgs(int32_t n, const Vfvpoint *points) {
    return emitPolygon(EmPointElement::PolygonSet, n, points, kEmMaxEmittedPolygonSetPoints);
}

int32_t edpl(int32_t n, Vfvpoint *points) {
    if (n <= 0 || n % 2 != 0 || points == nullptr) return n;
    for (int32_t k = 0; k < n / 2; ++k) epl(2, points + 2 * k);
    return n;
}

void epgs3D(int32_t n, const Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return;
    if (e->flags3D.content3D == 0 || e->flags3D.driverDoes3D != 0) return;
    EmBuff &set = e->pointBuffers[EmObjectBuff];
    if (EmBuffData(&set, points, static_cast<uint32_t>(n), sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0) return;
    EmulPoly(&set, EM_POLY_SET, nullptr, 0);
}

}  // extern "C"
