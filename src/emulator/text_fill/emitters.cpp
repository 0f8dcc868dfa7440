// The emitters to the real driver: every 2D shape the emulator draws leaves
// through epl, epg, epgs or edpl on the second context, converted into that
// context's encoding; epgs3D hands a 3D polygon set to the projection.

#include "emulator/text_fill/emitters_internal.h"

#include <cstring>

#include "emulator/core/attribute_records_internal.h"
#include "twem/attribute_send.h"
#include "twem/attributes.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/primitives.h"

namespace {

// A point list converted for the second context: n slots of slotBytes
// (Cvpoint, or CvpointFlag for a polygon set).
struct ConvertedPoints {
    EmPointElement kind;
    int32_t n;
    uint32_t slotBytes;
    uint8_t *slots;  // a qorPtrGlobalAlloc block; null for no point
};

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// A block for count items of itemBytes, the size computed in 64 bits; null
// (error 300 pushed) when it cannot be had.
void *allocateItems(const EmulData *e, int32_t count, uint32_t itemBytes) {
    const uint64_t bytes = static_cast<uint64_t>(count) * itemBytes;
    void *block = bytes <= UINT32_MAX ? qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)) : nullptr;
    if (block == nullptr) pushError(e, CGI_ERR_NO_MEMORY);
    return block;
}

// Fills the conversion buffer; false (error 300 pushed) when it cannot be
// had.  No point needs no buffer.
bool convertPoints(EmulData *e, EmPointElement kind, int32_t n, const Vfvpoint *points, ConvertedPoints *out) {
    const bool flagged = kind == EmPointElement::PolygonSet;
    *out = ConvertedPoints{kind, n > 0 ? n : 0, static_cast<uint32_t>(flagged ? sizeof(CvpointFlag) : sizeof(Cvpoint)),
                           nullptr};
    if (out->n == 0) return true;
    out->slots = static_cast<uint8_t *>(allocateItems(e, out->n, out->slotBytes));
    if (out->slots == nullptr) return false;
    for (int32_t i = 0; i < out->n; ++i) {
        uint8_t *slot = out->slots + static_cast<size_t>(i) * out->slotBytes;
        _CDOUBLE_to_Cvdc(e->second, slot + offsetof(Cvpoint, x), points[i].x);
        _CDOUBLE_to_Cvdc(e->second, slot + offsetof(Cvpoint, y), points[i].y);
        if (flagged) std::memcpy(slot + offsetof(CvpointFlag, flag), &points[i].flag, sizeof points[i].flag);
    }
    return true;
}

void freeConverted(ConvertedPoints &converted) {
    if (converted.slots != nullptr) qorPtrGlobalFree(converted.slots);
    converted.slots = nullptr;
}

using PointWriter = CGIHANDLE (*)(CGIHANDLE, int16_t, const void *);

// Sends the converted list whole when one element can carry it; a longer
// one as elements of at most `per` points, each one starting `step` points
// after the one before (a polyline's pieces share their end points, a
// disjoint polyline's are whole pairs).  A list of no point goes out as an
// element of no point.
void writeInPieces(const EmulData *e, PointWriter write, const ConvertedPoints &c, int32_t per, int32_t step) {
    if (c.n <= kEmMaxElementPoints) {
        write(e->second, static_cast<int16_t>(c.n), c.slots);
        return;
    }
    int32_t start = 0;
    for (;;) {
        const int32_t count = c.n - start < per ? c.n - start : per;
        write(e->second, static_cast<int16_t>(count), c.slots + static_cast<size_t>(start) * c.slotBytes);
        if (start + count >= c.n) return;
        start += step;
    }
}

void writeConverted(const EmulData *e, const ConvertedPoints &c, int32_t limit) {
    switch (c.kind) {
    case EmPointElement::Polyline:
        writeInPieces(e, &CLine, c, kEmMaxElementPoints, kEmMaxElementPoints - 1);
        break;
    case EmPointElement::DisjointPolyline:
        // An odd count travels unchanged when it fits; the pieces of a
        // longer list keep every pair whole.
        writeInPieces(e, &CDisjLine, c, kEmMaxElementPoints - 1, kEmMaxElementPoints - 1);
        break;
    case EmPointElement::Polygon:
    case EmPointElement::PolygonSet:
        // An outline cannot be cut without changing what is filled.
        if (c.n > limit) {
            pushError(e, CGI_ERR_ELEMENT_TOO_LONG);
            return;
        }
        (c.kind == EmPointElement::Polygon ? &CPolygon : &CPolygonSet)(e->second, static_cast<int16_t>(c.n), c.slots);
        break;
    }
}

bool warpBends(const EmulData *e, bool polygon) {
    if (e->flags.warpActive == 0) return false;
    // Polygons keep their shape while a block-text region is defined.
    return !polygon || (e->state & EMUL_STATE_BLOCK_TEXT) == 0;
}

// epg and epgs: a private copy of the points, the fill the driver cannot do
// drawn first, the attribute records put back and re-sent, then the outline
// with an interior style that leaves the interior to what was drawn.
int32_t emitPolygon(EmPointElement kind, int32_t n, const Vfvpoint *points, int32_t limit) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return n;
    auto *copy = static_cast<Vfvpoint *>(allocateItems(e, n, sizeof(Vfvpoint)));
    if (copy == nullptr) return n;
    std::memcpy(copy, points, static_cast<size_t>(n) * sizeof(Vfvpoint));

    const bool emulated = EmulateFill(EMUL_FUNC_POINT_LISTS) != 0;
    bool gradientAsInterpolated = false;
    if (emulated) {
        const EmFillAttrRec fill = e->attributes.fill;
        const EmEdgeAttrRec edge = e->attributes.edge;
        const EmLineAttrRec line = e->attributes.line;
        switch (static_cast<int16_t>(selectedEntry(fill.entries, fill.interiorStyleSelector).interiorStyle)) {
        case EMUL_INTERIOR_HATCH:
            // em_hatch(n, copy) draws the hatch here once hatch fills are built.
            break;
        case EMUL_INTERIOR_GEOMETRIC_PATTERN:
            // em_geopattern(n, copy) draws the pattern here once geometric patterns are built.
            break;
        case EMUL_INTERIOR_GRADIENT:
            // While support word 58 covers the state, GradientToInterp(n, copy)
            // turns the gradient into an interpolated interior here (style 6
            // below) once gradients are built; until then the interior stays
            // empty.
            break;
        default:
            break;  // interpolated and the rest: the interior stays unfilled
        }
        ems_flatr(&fill);
        ems_egatr(&edge);
        ems_lnatr(&line);
    }
    if (warpBends(e, true)) {
        // em_warp(n, copy) bends the outline here once warps are built.
    }

    ConvertedPoints converted{};
    if (convertPoints(e, kind, n, copy, &converted)) {
        if (emulated)
            CSetFillIntStyle(e->second, gradientAsInterpolated ? EMUL_INTERIOR_INTERPOLATED : EMUL_INTERIOR_EMPTY);
        writeConverted(e, converted, limit);
        freeConverted(converted);
    }
    qorPtrGlobalFree(copy);
    return n;
}

}  // namespace

void sendPointElement(EmulData *e, EmPointElement kind, int32_t n, const Vfvpoint *points, int32_t limit) {
    if (e == nullptr || e->second == nullptr) return;
    ConvertedPoints converted{};
    if (!convertPoints(e, kind, n, points, &converted)) return;
    writeConverted(e, converted, limit);
    freeConverted(converted);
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
    if (EmBuffData(&e->pointBuffers[EmObjectBuff], points, static_cast<uint32_t>(n), sizeof(Vfvpoint3D),
                   EMBUFF_REPLACE) == 0)
        return;
    // EmulPoly(EmObjectBuff, 0x400, no runs) projects the set through the
    // views here once projection is built.
}

}  // extern "C"
