// The protection region elements: forwarded to the driver when it takes
// regions in the emulator's state, otherwise recorded by the emulator (the
// placement step stores the region's elements in the list being filled,
// while the driver has no regions at all).  A recorded region never clips:
// its elements are dropped when the index is defined again, when an
// indicator of clip or shield names it, and at the emulator's end.

#include "emulator/handlers/protection_regions_internal.h"

#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/attribute_handlers_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "twem/context.h"
#include "twem/control.h"
#include "twem/convert.h"
#include "twem/delimiters.h"
#include "twem/emulator.h"
#include "twem/memory.h"
#include "twem/support.h"

namespace {

constexpr uint32_t kIndexOperand = 4;
constexpr uint32_t kIndicatorOperands = 8;  // region index, indicator

// The region's element list and extra block, freed; the record itself
// stays with its item.
void releaseRecord(EmulData *e, EmProtRegionRec *region) {
    if (region->elements != nullptr) {
        if (e->clipList == region->elements) e->clipList = nullptr;
        qorListDestroy(region->elements);
        qorPtrGlobalFree(region->elements);
        region->elements = nullptr;
    }
    if (region->extra != nullptr) {
        qorPtrGlobalFree(region->extra);
        region->extra = nullptr;
    }
}

EmProtRegionRec *regionOf(const QorListNode *node) {
    if (node->type != EM_PROT_REGION_ITEM_TYPE || node->length < sizeof(EmProtRegionRec)) return nullptr;
    return static_cast<EmProtRegionRec *>(node->data);
}

// A new record of the index at the bottom of the region list, with an
// empty element list; null (nothing kept) when memory fails.
EmProtRegionRec *newRecord(EmulData *e, int32_t index) {
    auto *region = static_cast<EmProtRegionRec *>(qorPtrGlobalAlloc(sizeof(EmProtRegionRec)));
    auto *elements = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
    if (region == nullptr || elements == nullptr) {
        if (region != nullptr) qorPtrGlobalFree(region);
        if (elements != nullptr) qorPtrGlobalFree(elements);
        return nullptr;
    }
    *region = EmProtRegionRec{};
    region->index = index;
    qorListInitialize(elements);
    region->elements = elements;
    const uint32_t before = qorListGetCount(&e->protectionRegions);
    qorListAppend(&e->protectionRegions, EM_PROT_REGION_ITEM_TYPE, sizeof(EmProtRegionRec), region);
    if (qorListGetCount(&e->protectionRegions) != before + 1) {  // the list took no item
        qorPtrGlobalFree(elements);
        qorPtrGlobalFree(region);
        return nullptr;
    }
    return region;
}

}  // namespace

void sendRegionIndicator(const EmulData *e, int32_t index, int32_t indicator) {
    if (e->second == nullptr) return;
    CgiIntSlot region{}, value{};
    _CLONG_to_Cix(e->second, &region, index);
    _CLONG_to_Cix(e->second, &value, indicator);
    CSetProtRegionInd(e->second, &region, &value);
}

EmProtRegionRec *findProtRegion(const EmulData *e, int32_t index) {
    if (e == nullptr || e->protectionRegions.locked == 0) return nullptr;
    for (const QorListNode *node = e->protectionRegions.top; node != nullptr; node = node->next) {
        EmProtRegionRec *region = regionOf(node);
        if (region != nullptr && region->index == index) return region;
    }
    return nullptr;
}

void freeProtRegions(EmulData *e) {
    if (e->protectionRegions.locked != 0) {
        for (const QorListNode *node = e->protectionRegions.top; node != nullptr; node = node->next) {
            if (EmProtRegionRec *region = regionOf(node)) releaseRecord(e, region);
        }
    }
    qorListDestroy(&e->protectionRegions);
    e->clipList = nullptr;
}

extern "C" {

void em_begpr(int32_t) {}

void em_endpr(void) {}

void SaveProtRegion(int32_t index) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmProtRegionRec *region = findProtRegion(e, index);
    if (region != nullptr) {
        // Defined again: the earlier elements go.
        qorListDestroy(region->elements);
        qorListInitialize(region->elements);
    } else {
        region = newRecord(e, index);
        if (region == nullptr) {
            e->clipList = nullptr;
            reportNoMemory(e, kEmulProducerElement);
            return;
        }
    }
    region->active = 1;
    region->reserved = 0;
    e->clipList = region->elements;
}

void ems_pri(int32_t index, int32_t indicator) {
    EmulData *e = lpEmulData;
    if (e == nullptr || (indicator != EM_REGION_CLIP && indicator != EM_REGION_SHIELD)) return;
    QorList &list = e->protectionRegions;
    if (list.locked == 0) return;
    qorListMoveSelectTop(&list);
    for (uint32_t k = qorListGetCount(&list); k > 0; --k, qorListIncrementSelect(&list)) {
        EmProtRegionRec *region = regionOf(list.select);
        if (region == nullptr || region->index != index) continue;
        releaseRecord(e, region);
        qorListDestroySelect(&list);  // the record goes with its item
        return;
    }
}

CgiElementBuffer *emd_begpr(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kIndexOperand);
    if (e == nullptr || EmStoredInList(element, kEmPlaceStructure)) return element;
    const auto index = operandAt<int32_t>(element, kOperands);
    e->state |= EMUL_STATE_PROTECTION_REGION;
    SaveProtRegion(index);
    // Asked with the region bit set: whether the driver takes regions
    // while one is being defined.
    if (EmulateFunction(CGI_SUP_PROTECTION_REGIONS) != 0) {
        em_begpr(index);
    } else if (e->second != nullptr) {
        CgiIntSlot slot{};
        _CLONG_to_Cix(e->second, &slot, index);
        CBegProtRegion(e->second, &slot);
    }
    return element;
}

CgiElementBuffer *emd_endpr(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, 0);
    if (e == nullptr || EmStoredInList(element, kEmPlaceStructure)) return element;
    // The list being filled stays: nothing stores into it without the bit.
    e->state &= ~static_cast<uint32_t>(EMUL_STATE_PROTECTION_REGION);
    if (EmulateFunction(CGI_SUP_PROTECTION_REGIONS) != 0) {
        em_endpr();
    } else if (e->second != nullptr) {
        CEndProtRegion(e->second);
    }
    return element;
}

CgiElementBuffer *emds_pri(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kIndicatorOperands);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    const auto index = operandAt<int32_t>(element, kOperands);
    const auto indicator = operandAt<int32_t>(element, kOperands + kIndexOperand);
    if (EmulateFunction(CGI_SUP_PROTECTION_REGIONS) != 0) {
        ems_pri(index, indicator);
    } else {
        sendRegionIndicator(e, index, indicator);
    }
    return element;
}

}  // extern "C"
