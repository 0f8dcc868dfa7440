// The clip the emulated hatch and pattern fills draw through: the polygon
// becomes a protection region on the driver, switched on as a clip while
// the fill's lines and tiles are drawn across its bounding box, and off
// again after.  What the driver receives, in order, for ClipOn: interior
// style hollow; BEGIN PROTECTION REGION k; the polygon; END PROTECTION
// REGION; PROTECTION REGION INDICATOR (k, clip); the interior style as it
// was.  For ClipOff: interior style solid; fill colour the auxiliary
// colour; PROTECTION REGION INDICATOR (k, off); the interior style and fill
// colour as they were.  The region delimiters and indicators go only while
// the driver takes regions in the emulator's state.

#include <bitset>

#include "emulator/curves/routing_internal.h"
#include "emulator/handlers/protection_regions_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/attributes.h"
#include "twem/clipping.h"
#include "twem/convert.h"
#include "twem/delimiters.h"
#include "twem/emulator.h"
#include "twem/support.h"

namespace {

constexpr int16_t kInteriorHollow = 0;
constexpr int16_t kInteriorSolid = 1;

const EmFillBundle &fillRecord(const EmulData *e, uint32_t selector) {
    return selectedEntry(e->attributes.fill.entries, selector);
}

int16_t currentInteriorStyle(const EmulData *e) {
    return static_cast<int16_t>(fillRecord(e, e->attributes.fill.interiorStyleSelector).interiorStyle);
}

bool driverTakesRegions() { return EmulateFunction(CGI_SUP_PROTECTION_REGIONS) == 0; }

// The smallest index no region record holds; 0 when every one is held.
int32_t freeRegionIndex(const EmulData *e) {
    std::bitset<EM_CLIP_INDEX_LIMIT> held;
    const QorList &list = e->protectionRegions;
    if (list.locked != 0) {
        for (const QorListNode *node = list.top; node != nullptr; node = node->next) {
            if (node->type != EM_PROT_REGION_ITEM_TYPE || node->length < sizeof(EmProtRegionRec)) continue;
            const auto *region = static_cast<const EmProtRegionRec *>(node->data);
            if (region != nullptr && region->index >= 0 && region->index < EM_CLIP_INDEX_LIMIT)
                held.set(static_cast<size_t>(region->index));
        }
    }
    for (int32_t k = 0; k < EM_CLIP_INDEX_LIMIT; ++k) {
        if (!held.test(static_cast<size_t>(k))) return k;
    }
    return 0;
}

void sendFillColour(const EmulData *e, const EmColour &colour) {
    CgiColrSpec converted{};
    VcotoCco(&colour, &converted);
    CSetFillColr(e->second, &converted);
}

}  // namespace

extern "C" {

int32_t ClipOn(int32_t n, const Vfvpoint *points, int32_t *index) {
    EmulData *e = lpEmulData;
    int32_t k = index != nullptr ? *index : EM_CLIP_FREE_INDEX;
    if (e == nullptr || e->second == nullptr) return k;
    if (k == EM_CLIP_FREE_INDEX) k = freeRegionIndex(e);
    if (index != nullptr) *index = k;

    const int16_t keptStyle = currentInteriorStyle(e);
    CSetFillIntStyle(e->second, kInteriorHollow);
    SaveProtRegion(k);
    if (driverTakesRegions()) {
        CgiIntSlot slot{};
        _CLONG_to_Cix(e->second, &slot, k);
        CBegProtRegion(e->second, &slot);
    }
    // The boundary: sent as it is, or drawn by the emulator (a warp bends
    // it as any polygon).  An outline longer than one polygon element
    // carries is refused with error 301, as every polygon the emulator
    // sends; the region is still closed and switched on.
    if (Emulate(EMUL_FUNC_POINT_LISTS) == 0) {
        if (n >= 1 && points != nullptr) sendPointElement(e, EmPointElement::Polygon, n, points);
    } else if (n >= 1 && points != nullptr) {
        em_pg(n, const_cast<Vfvpoint *>(points));
    }
    if (driverTakesRegions()) {
        CEndProtRegion(e->second);
        sendRegionIndicator(e, k, EM_REGION_CLIP);
    }
    CSetFillIntStyle(e->second, keptStyle);
    return k;
}

void ClipOff(int32_t index) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr) return;
    const int16_t keptStyle = currentInteriorStyle(e);
    const EmColour keptColour = fillRecord(e, e->attributes.fill.colourSelector).colour;
    CSetFillIntStyle(e->second, kInteriorSolid);
    sendFillColour(e, e->auxiliaryColour);
    if (driverTakesRegions()) sendRegionIndicator(e, index, EM_REGION_OFF);
    CSetFillIntStyle(e->second, keptStyle);
    sendFillColour(e, keptColour);
}

}  // extern "C"
