// Placement lists: storing an element, instead of drawing it, in the clip
// list, the segment store or the patch definition that the emulator keeps
// for a structure the driver cannot do, with the colour data a stored cell
// array or pattern table addresses.

#include "emulator/curves/placement_internal.h"

#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "twem/context.h"
#include "twem/memory.h"
#include "twem/primitives.h"

namespace {

constexpr uint32_t kCellsUnbounded = 0x8000;   // precision -32768: one bit a cell

uint32_t supportWord(const EmulData *e, int n) {
    return e->support != nullptr ? e->support->word[n] : 0;
}

// The whole record's size, header included; false when it does not fit the
// 32-bit sizes of the handle layer.
bool recordSize(const CgiElementBuffer *header, uint32_t *size) {
    const uint64_t total = uint64_t{header->length} + CGI_ELEMENT_HEADER_SIZE;
    if (total > UINT32_MAX) return false;
    *size = static_cast<uint32_t>(total);
    return true;
}

// A private copy of the whole record appended to the list as a stored
// element; false (nothing added, nothing kept) when memory fails.
bool appendCopy(QorList *list, const CgiElementBuffer *header, const CgiElementBuffer *element) {
    uint32_t size = 0;
    if (!recordSize(header, &size)) return false;
    void *copy = qorPtrGlobalAlloc(size);
    if (copy == nullptr) return false;
    std::memcpy(copy, element, size);
    const uint32_t before = qorListGetCount(list);
    qorListAppend(list, kEmStoredElementType, size, copy);
    if (qorListGetCount(list) != before + 1) {  // the list took no node
        qorPtrGlobalFree(copy);
        return false;
    }
    return true;
}

int32_t appendColourData(EmBuff *store, const CgiElementBuffer *element, const EmColourDataLayout &layout) {
    if (store == nullptr || element == nullptr || !EmCarriesColourData(element, layout)) return 0;
    uint32_t size = 0;
    if (!EmColourDataSize(element, layout, &size)) {
        reportNoMemory(lpEmulData, 0);
        return 0;
    }
    const auto address = operandAt<CgiColourDataAddress>(element, layout.addressAt);
    return EmBuffDataPad(store, size != 0 ? address : nullptr, size, EMBUFF_APPEND);
}

// Appends the whole record to a segment store, then the out-of-line colour
// data it addresses.  When that data cannot be stored the element record is
// taken back out: a replay takes the record after such an element as its
// data, so an element without its data record would corrupt the segment.
uint32_t storeInSegment(EmBuff *store, const CgiElementBuffer *header, const CgiElementBuffer *element) {
    if (store == nullptr) return 1;
    uint32_t size = 0;
    if (!recordSize(header, &size)) {
        reportNoMemory(lpEmulData, 0);
        return 1;
    }
    const uint32_t used = store->used;
    const uint32_t count = store->count;
    if (EmBuffDataPad(store, element, size, EMBUFF_APPEND) == 0) return 1;
    int32_t stored = 1;
    if (const EmColourDataLayout *layout = EmColourDataLayoutOf(element))
        stored = appendColourData(store, element, *layout);
    if (stored == 0) {
        store->used = used;
        store->count = count;
        return 1;
    }
    return 0;
}

}  // namespace

bool EmCarriesColourData(const CgiElementBuffer *element, const EmColourDataLayout &layout) {
    if (element->code != layout.code) return false;
    if (!elementHolds(element, layout.addressAt + CGI_COLOUR_DATA_ADDRESS_BYTES)) return false;
    return operandAt<int32_t>(element, layout.precisionAt) < 0;
}

const EmColourDataLayout *EmColourDataLayoutOf(const CgiElementBuffer *element) {
    if (EmCarriesColourData(element, kEmCellArrayData)) return &kEmCellArrayData;
    if (EmCarriesColourData(element, kEmPatternTableData)) return &kEmPatternTableData;
    return nullptr;
}

bool EmColourDataSize(const CgiElementBuffer *element, const EmColourDataLayout &layout, uint32_t *size) {
    const int64_t columns = operandAt<int32_t>(element, layout.columnsAt);
    const int64_t rows = operandAt<int32_t>(element, layout.rowsAt);
    const int64_t precision = operandAt<int32_t>(element, layout.precisionAt);
    if (columns < 0 || rows < 0) return false;
    const uint64_t bits = precision == -int64_t{kCellsUnbounded} ? 1 : static_cast<uint64_t>(-precision);
    uint64_t rowBytes = (static_cast<uint64_t>(columns) * bits + 7) / 8;  // below 2^59
    if (layout.wordRows) rowBytes = (rowBytes + 3) / 4 * 4;
    uint64_t total = 0;
    if (__builtin_mul_overflow(rowBytes, static_cast<uint64_t>(rows), &total) || total > UINT32_MAX) return false;
    *size = static_cast<uint32_t>(total);
    return true;
}

bool emStoredInStores(const CgiElementBuffer *element, uint32_t mask) {
    const CgiElementBuffer header = *element;
    return EmPlaceInList(&header, element, mask) == 0;
}

extern "C" {

uint32_t EmPlaceInList(const CgiElementBuffer *header, const CgiElementBuffer *element, uint32_t mask) {
    EmulData *e = lpEmulData;
    if (e == nullptr || header == nullptr || element == nullptr) return 1;
    if ((e->buffering.mode & EMUL_BUF_EXTENT_PASS) != 0) return 1;
    const uint32_t shared = mask & e->state;
    // Every step below needs a state bit the mask shares.
    if (shared == 0) return 1;
    uint32_t result = 1;
    // Every step that applies runs; the last one's answer stands, so an
    // element stored in a region and then not in a segment is still drawn.
    if (supportWord(e, CGI_SUP_PROTECTION_REGIONS) == 0 && (shared & EMUL_STATE_PROTECTION_REGION) != 0)
        result = EmPlaceInClipList(header, element);
    if (supportWord(e, CGI_SUP_SEGMENTS) == 0) {
        if ((shared & EMUL_STATE_SEGMENT_IN_METAFILE) != 0)
            result = EmPlaceInGlobalSegmentList(header, element);
        else if ((shared & (EMUL_STATE_SEGMENT_IN_DESCRIPTOR | EMUL_STATE_SEGMENT_IN_BODY)) != 0)
            result = EmPlaceInLocalSegmentList(header, element);
    }
    if (supportWord(e, CGI_SUP_PATCHES) == 0 && (shared & EMUL_STATE_PATCH) != 0)
        result = EmPlaceInPatchDataList(header, element);
    return result;
}

uint32_t EmPlaceInClipList(const CgiElementBuffer *header, const CgiElementBuffer *element) {
    if (lpEmulData == nullptr || lpEmulData->clipList == nullptr) return 1;
    if (!appendCopy(lpEmulData->clipList, header, element)) {
        reportNoMemory(lpEmulData, 0);
        return 1;
    }
    return 0;
}

uint32_t EmPlaceInGlobalSegmentList(const CgiElementBuffer *header, const CgiElementBuffer *element) {
    if (lpEmulData == nullptr) return 1;
    return storeInSegment(lpEmulData->segments.currentGlobal, header, element);
}

uint32_t EmPlaceInLocalSegmentList(const CgiElementBuffer *header, const CgiElementBuffer *element) {
    if (lpEmulData == nullptr) return 1;
    return storeInSegment(lpEmulData->segments.currentLocal, header, element);
}

uint32_t EmPlaceInPatchDataList(const CgiElementBuffer *header, const CgiElementBuffer *element) {
    if (lpEmulData == nullptr) return 1;
    // The patch state bit may be set although no definition was recorded
    // (one that could not be stored): then there is nothing to store into.
    auto *patch = static_cast<EmPatchDef *>(qorListPeekBottomData(&lpEmulData->lists.patchDefinitions));
    if (patch == nullptr || patch->elements == nullptr) return 1;
    if (!appendCopy(patch->elements, header, element)) {
        reportNoMemory(lpEmulData, 0);
        return 1;
    }
    return 0;
}

int32_t EmBuffCellArrayData(EmBuff *store, const CgiElementBuffer *element) {
    return appendColourData(store, element, kEmCellArrayData);
}

int32_t EmBuffPatternTableData(EmBuff *store, const CgiElementBuffer *element) {
    return appendColourData(store, element, kEmPatternTableData);
}

}  // extern "C"
