// The services handlers share when they re-issue or emulate an element:
// string copies, colours for the second context, the extent and widening of
// point lists, and the two that draw: the opaque background under emulated
// fills and the background pictures due in a picture.  What to emulate is
// decided in emulator/core/emulate.cpp; the drawing here leaves through the
// emitters' point-list rule.

#include <cstdint>
#include <cstring>
#include <limits>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/segments_internal.h"
#include "emulator/curves/routing_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "encoding/convert_internal.h"
#include "twem/attributes.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/segments.h"
#include "twem/support.h"

namespace {

constexpr int16_t kInteriorSolid = 1;

void reportNoMemory(const EmulData *e) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_NO_MEMORY);
}

// The fill entry a selector picks (the individual one for a stray selector).
const EmFillBundle &fillRecord(const EmulData *e, uint32_t selector) {
    return selectedEntry(e->attributes.fill.entries, selector);
}

void sendFillColour(CGIHANDLE second, const CgiColrSpec8 &colour) {
    CgiColrSpec converted{};
    VcotoCco(&colour, &converted);
    CSetFillColr(second, &converted);
}

}  // namespace

extern "C" {

int32_t VStrToCStr(const uint8_t *text, uint32_t *length, uint8_t **result, int32_t kind) {
    if (length == nullptr || result == nullptr) return 0;
    *result = nullptr;
    const EmulData *e = lpEmulData;
    // The character map of the kind, when enabled, maps the text here once
    // the character-map work lands (EmMapString); until then the text is
    // taken as it stands.
    (void)kind;
    const uint64_t size = static_cast<uint64_t>(*length) + 2;
    auto *block = size <= std::numeric_limits<uint32_t>::max()
                      ? static_cast<uint8_t *>(qorPtrGlobalAlloc(static_cast<uint32_t>(size)))
                      : nullptr;
    if (block == nullptr) {
        reportNoMemory(e);
        return 0;
    }
    if (*length > 0 && text != nullptr) std::memcpy(block, text, *length);
    block[*length] = 0;
    block[*length + 1] = 0;
    *result = block;
    return 1;
}

void VcotoCco(const CgiColrSpec8 *colour, CgiColrSpec *out) {
    const EmulData *e = lpEmulData;
    if (colour == nullptr || out == nullptr || e == nullptr) return;
    if (const CgiContext *second = liveContext(e->second)) colourSpecSlots(second, out, colour);
}

int32_t EmPolygonExtremes(const Vfvpoint *points, int32_t n, double *extent) {
    double minX = 2147483647.0, minY = 2147483647.0;
    double maxX = -2147483648.0, maxY = -2147483648.0;
    for (int32_t i = 0; points != nullptr && i < n; ++i) {
        if (points[i].x < minX) minX = points[i].x;
        if (points[i].y < minY) minY = points[i].y;
        if (points[i].x > maxX) maxX = points[i].x;
        if (points[i].y > maxY) maxY = points[i].y;
    }
    if (extent != nullptr) {
        extent[0] = minX;
        extent[1] = minY;
        extent[3] = maxX;
        extent[4] = maxY;
    }
    return n;
}

void Vfvpoint2_3(const Vfvpoint *src, Vfvpoint3D *dst, int32_t n) {
    if (src == nullptr || dst == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        dst[i] = Vfvpoint3D{};
        dst[i].x = src[i].x;
        dst[i].y = src[i].y;
        dst[i].z = 0.0;
        dst[i].flag = 1;
    }
}

void FillBackground(int32_t n, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || e->transparency != 0) return;
    const uint16_t keptStyle = fillRecord(e, e->attributes.fill.interiorStyleSelector).interiorStyle;
    const CgiColrSpec8 keptColour = fillRecord(e, e->attributes.fill.colourSelector).colour;

    CSetFillIntStyle(e->second, kInteriorSolid);
    sendFillColour(e->second, e->auxiliaryColour);
    if (Emulate(EMUL_FUNC_POINT_LISTS) != 0) {
        // The polygon router leaves a polygon's points as they are: the
        // emitter draws from a copy of its own.
        em_pg(n, const_cast<Vfvpoint *>(points));
    } else if (n >= 1 && points != nullptr) {
        // An outline longer than one polygon element carries is refused
        // with error 301, as every polygon the emulator sends.
        sendPointElement(e, EmPointElement::Polygon, n, points);
    }
    CSetFillIntStyle(e->second, static_cast<int16_t>(keptStyle));
    sendFillColour(e->second, keptColour);
}

void PutBkgPic(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr || Emulate(CGI_SUP_BACKGROUND_PICTURES) == 0) return;
    const QorList &list = e->backgroundPictures;
    if (list.locked == 0) return;
    for (QorListNode *node = list.top; node != nullptr; node = node->next) {
        auto *picture = static_cast<EmulBackgroundPicture *>(node->data);
        if (picture == nullptr || node->length < sizeof(EmulBackgroundPicture)) continue;
        if ((picture->flags & (kEmulBkgPicNextPicture | kEmulBkgPicEveryPicture)) == 0) continue;
        // The segment as it was defined: identity, no offset; replayed by
        // the emulator, or copied by a driver that keeps segments.
        const double identity[4] = {1.0, 0.0, 0.0, 1.0};
        const double offset[2] = {0.0, 0.0};
        if (Emulate(CGI_SUP_SEGMENTS) != 0) {
            em_cpyseg(picture->segmentId, identity, offset, 0);
        } else {
            sendCopySegment(static_cast<int32_t>(picture->segmentId), identity, offset, 0);
        }
        picture->flags &= static_cast<uint8_t>(~kEmulBkgPicNextPicture);
    }
}

}  // extern "C"
