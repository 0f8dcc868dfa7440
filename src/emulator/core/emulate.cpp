// Emulate-or-not decisions: whether the real driver takes a function in the
// emulator's current state or the emulator must build it from simpler
// elements, and the small services handlers share when they re-issue or
// emulate (strings, colours, point extents, the opaque background under
// emulated fills, widening points, background pictures).

#include <cstdint>
#include <cstring>
#include <limits>

#include "emulator/core/emulator.h"
#include "emulator/core/segments.h"
#include "emulator/curves/routing.h"
#include "twem/attributes.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/primitives.h"
#include "twem/segments.h"

namespace {

constexpr int32_t kSupportWords = 120;
constexpr int kWordClipping = 45;            // 0: no hatch is ever emulated
constexpr int kWordDefinedHatches = 55;
constexpr int kWordHatchFamilies = 56;       // geometric patterns
constexpr int kWordInterpolated = 58;
constexpr int kWordGradient = 59;
constexpr int kWordLineTypes = 75;

constexpr int32_t kFuncPolyShapes = -1;      // polyline, polygon, polygon set
constexpr int32_t kFuncSegments = 35;
constexpr int32_t kFuncBackgroundPictures = 48;

constexpr int16_t kInteriorSolid = 1;

// Functions that neither a fill nor a warp affects: text, block text, cell
// arrays, inserted objects, segments and the like.
constexpr bool unaffectedByFillOrWarp(int32_t n) {
    switch (n) {
    case 4: case 5: case 25: case 26: case 31: case 32: case 33:
    case 34: case 35: case 40: case 41: case 43: case 44:
        return true;
    default:
        return false;
    }
}

// Open curves, whose fill matters only inside a figure.
constexpr bool fillOnlyInFigure(int32_t n) {
    return n == 16 || n == 19 || n == 20 || n == 23 || n == 27;
}

uint32_t supportWord(const EmulData *e, int n) {
    return e->support != nullptr ? e->support->word[n] : 0;
}

// True when the state word has a bit that the mask lacks.
bool stateNotCovered(const EmulData *e, uint32_t mask) {
    return (e->state & mask) != e->state;
}

// The fill entry a selector picks (the individual one for a stray selector).
const EmFillBundle &fillRecord(const EmulData *e, uint32_t selector) {
    return selectedEntry(e->attributes.fill.entries, selector);
}

// The hatch flag of index k: position k for k >= 1, 10 - k otherwise.
uint8_t hatchFlagOf(const EmulData *e, int32_t k) {
    int64_t position = k >= 1 ? k : 10 - static_cast<int64_t>(k);
    return hatchFlagAt(e, position);
}

// The first hatch of index k from the top of the hatch list, or null.  The
// walk follows the links, so the list's cursor stays where it is.
const HatchPattern *findHatch(const EmulData *e, int32_t k) {
    const QorList &list = e->lists.hatches;
    if (list.locked == 0) return nullptr;
    for (const QorListNode *node = list.top; node != nullptr; node = node->next) {
        const auto *hatch = static_cast<const HatchPattern *>(node->data);
        if (hatch != nullptr && node->length >= sizeof(HatchPattern) && hatch->index == k) return hatch;
    }
    return nullptr;
}

void reportNoMemory(const EmulData *e) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_NO_MEMORY);
}

void sendFillColour(CGIHANDLE second, const CgiColrSpec8 &colour) {
    CgiColrSpec converted{};
    VcotoCco(&colour, &converted);
    CSetFillColr(second, &converted);
}

// The polygon on the second context, its points in that context's VDC form.
void sendPolygon(EmulData *e, int32_t n, const Vfvpoint *points) {
    // CPolygon counts points in 16 bits; a larger outline has no element.
    if (n < 1 || n > std::numeric_limits<int16_t>::max() || points == nullptr) return;
    auto *converted = static_cast<Cvpoint *>(qorPtrGlobalAlloc(static_cast<uint32_t>(n) * sizeof(Cvpoint)));
    if (converted == nullptr) {
        reportNoMemory(e);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        _CDOUBLE_to_Cvdc(e->second, &converted[i].x, points[i].x);
        _CDOUBLE_to_Cvdc(e->second, &converted[i].y, points[i].y);
    }
    CPolygon(e->second, static_cast<int16_t>(n), converted);
    qorPtrGlobalFree(converted);
}

}  // namespace

extern "C" {

void SendThru(void) {
    if (lpEmulData != nullptr) lpEmulData->passThroughMark = 1;
}

uint8_t EmulateFunction(int32_t n) {
    const EmulData *e = lpEmulData;
    if (e == nullptr || n < 0 || n >= kSupportWords) return 0;
    return stateNotCovered(e, supportWord(e, n)) ? 1 : 0;
}

uint8_t EmulateHatch(int32_t index) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    bool emulate = false;
    if (const HatchPattern *hatch = findHatch(e, index)) {
        if (hatch->origin == kHatchOriginPredefined)
            emulate = hatchFlagOf(e, index) == 0;
        else
            emulate = stateNotCovered(e, supportWord(e, kWordDefinedHatches));
    } else if (IsCALSHatch(index) != 0) {  // CALS hatch styles have no list entry
        emulate = hatchFlagOf(e, index) == 0;
    }
    return emulate && supportWord(e, kWordClipping) != 0 ? 1 : 0;
}

uint8_t EmulateFill(int32_t n) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    const uint32_t state = e->state;
    uint32_t covered = state;
    bool hatch = false;
    switch (fillRecord(e, e->attributes.fill.interiorStyleSelector).interiorStyle) {
    case EMUL_INTERIOR_HATCH:
        hatch = EmulateHatch(fillRecord(e, e->attributes.fill.hatchIndexSelector).hatchIndex) != 0;
        break;
    case EMUL_INTERIOR_GEOMETRIC_PATTERN:
        if (supportWord(e, kWordClipping) != 0) covered = state & supportWord(e, kWordHatchFamilies);
        break;
    case EMUL_INTERIOR_INTERPOLATED:
        covered = state & supportWord(e, kWordInterpolated);
        break;
    case EMUL_INTERIOR_GRADIENT:
        covered = state & supportWord(e, kWordGradient);
        break;
    default:
        break;
    }
    const uint8_t needed = hatch || covered != state ? 1 : 0;
    if (unaffectedByFillOrWarp(n)) return 0;
    if ((state & EMUL_STATE_FIGURE) != 0) return needed;
    if (fillOnlyInFigure(n)) return 0;
    return needed;
}

uint8_t Emulate(int32_t n) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    if (EmulateFunction(n) != 0 || EmulateFill(n) != 0) return 1;
    if (!unaffectedByFillOrWarp(n) && e->flags.warpActive != 0) return 1;
    return e->flags.figureOpen != 0 ? 1 : 0;
}

uint8_t EmulateLineStyle(int32_t, int32_t type) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    int32_t bit;
    if (type >= 0 && type <= 31)
        bit = type;
    else if (type >= -32 && type <= -1)
        bit = type + 32;  // -1 is bit 31; 0 and -32 share bit 0
    else
        return 1;         // no bit for it: the driver cannot know it
    return (supportWord(e, kWordLineTypes) & (1u << bit)) == 0 ? 1 : 0;
}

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
    if (colour == nullptr || out == nullptr || e == nullptr || e->second == nullptr) return;
    _Vcdd_to_Ccdd(e->second, out, colour);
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

void FillBackground(int32_t n, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || e->transparency != 0) return;
    const uint16_t keptStyle = fillRecord(e, e->attributes.fill.interiorStyleSelector).interiorStyle;
    const CgiColrSpec8 keptColour = fillRecord(e, e->attributes.fill.colourSelector).colour;

    CSetFillIntStyle(e->second, kInteriorSolid);
    sendFillColour(e->second, e->auxiliaryColour);
    if (Emulate(kFuncPolyShapes) == 0) {
        sendPolygon(e, n, points);
    } else {
        // The polygon router leaves a polygon's points as they are: the
        // emitter draws from a copy of its own.
        em_pg(n, const_cast<Vfvpoint *>(points));
    }
    CSetFillIntStyle(e->second, static_cast<int16_t>(keptStyle));
    sendFillColour(e->second, keptColour);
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

void PutBkgPic(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr || Emulate(kFuncBackgroundPictures) == 0) return;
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
        if (Emulate(kFuncSegments) != 0) {
            em_cpyseg(picture->segmentId, identity, offset, 0);
        } else {
            sendCopySegment(static_cast<int32_t>(picture->segmentId), identity, offset, 0);
        }
        picture->flags &= static_cast<uint8_t>(~kEmulBkgPicNextPicture);
    }
}

}  // extern "C"
