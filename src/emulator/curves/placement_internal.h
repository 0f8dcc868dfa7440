// Placement of elements into the stores of the structures the emulator
// does for the driver: the element list of the protection region being
// defined, the store of the segment being defined, the element list of the
// patch definition begun last.  Handlers offer each element here first.
#ifndef TWEM_SRC_EMULATOR_CURVES_PLACEMENT_INTERNAL_H
#define TWEM_SRC_EMULATOR_CURVES_PLACEMENT_INTERNAL_H

#include "emulator/core/emulator_internal.h"
#include "twem/base.h"
#include "twem/element.h"
#include "twem/embuff.h"
#include "twem/encoding20.h"
#include "twem/list.h"

// A patch definition as the patch list holds it.  Only its element list is
// laid out yet: the patch work adds its identifier, corners, degrees, kind
// and mode.  The list, a qorPtrGlobalAlloc head, belongs to the record.
struct EmPatchDef {
    QorList *elements;  // copies of the elements captured during the definition
};

// Node type of a stored element copy in the clip list and a patch
// definition's element list.
constexpr uint32_t kEmStoredElementType = 7;

// Capture masks: the state bits for which a handler's element may be stored.
constexpr uint32_t kEmPlaceMost = 0x1D00;        // primitives, attributes, control, ...
constexpr uint32_t kEmPlaceGdp = 0x3D00;         // the GDP, which patch definitions capture too
constexpr uint32_t kEmPlaceStructure = 0x1C00;   // structure brackets: never a clip list
constexpr uint32_t kEmPlaceViews = 0x0C00;
constexpr uint32_t kEmPlaceMetafile = 0x0400;    // metafile-level elements

// Elements whose colour data lies outside the record while their colour
// precision is negative: the operand offsets (from the record's start) of
// the column count, row count, precision and the unaligned data address
// (CgiColourDataAddress).  A segment store keeps a copy of that data as a
// padded record right after the element; the replay of a stored segment
// reads these same offsets.
struct EmColourDataLayout {
    int32_t code;
    uint32_t columnsAt;
    uint32_t rowsAt;
    uint32_t precisionAt;
    uint32_t addressAt;
    bool wordRows;  // rows rounded up to whole 4-byte words after whole bytes
};
constexpr EmColourDataLayout kEmCellArrayData{CGI_EL_CELL_ARRAY, 88, 92, 96, 102, true};
constexpr EmColourDataLayout kEmPatternTableData{CGI_EL_PATTERN_TABLE, 20, 24, 28, 32, false};

// Whether the element carries its colour data outside the record: its code
// is the layout's, the record holds every field up to the end of the data
// address, and the precision is negative.
bool EmCarriesColourData(const CgiElementBuffer *element, const EmColourDataLayout &layout);
// The layout of the cell array or pattern table that carries its colour
// data outside the record, or null for any other element.
const EmColourDataLayout *EmColourDataLayoutOf(const CgiElementBuffer *element);
// Bytes of colour data that the element addresses: ny rows of nx cells of
// |p| bits, each row rounded up to whole bytes (and for a cell array then
// to whole 4-byte words).  False for negative counts and for a size beyond
// 32 bits, whose data are never kept.
bool EmColourDataSize(const CgiElementBuffer *element, const EmColourDataLayout &layout, uint32_t *size);

// EmPlaceInList with a copy of the element's own header: true when the clip
// list, a segment store or a patch definition took the element (its handler
// then does nothing more with it).  Every handler asks, for every element:
// when the emulator's state shares no bit with the mask no store can take
// it, which is answered inline.
bool emStoredInStores(const CgiElementBuffer *element, uint32_t mask);
inline bool EmStoredInList(const CgiElementBuffer *element, uint32_t mask) {
    const EmulData *e = lpEmulData;
    if (e == nullptr || (mask & e->state) == 0) return false;
    return emStoredInStores(element, mask);
}

extern "C" {

// 0 when the element was stored (the handler draws nothing), 1 to go on.
// Nothing is stored during the extent pass.  The clip list, then one
// segment store, then the patch definition each take the element when the
// driver's word for that structure is 0 and mask and state share the
// structure's bit; the result of the last step that ran is the answer.
TWEM_API uint32_t EmPlaceInList(const CgiElementBuffer *header, const CgiElementBuffer *element, uint32_t mask);
// Each of these: 1 without a store, 1 with error 300 when storing failed
// (nothing is then added), else 0.  The header copy gives the length.
TWEM_API uint32_t EmPlaceInClipList(const CgiElementBuffer *header, const CgiElementBuffer *element);
TWEM_API uint32_t EmPlaceInGlobalSegmentList(const CgiElementBuffer *header, const CgiElementBuffer *element);
TWEM_API uint32_t EmPlaceInLocalSegmentList(const CgiElementBuffer *header, const CgiElementBuffer *element);
TWEM_API uint32_t EmPlaceInPatchDataList(const CgiElementBuffer *header, const CgiElementBuffer *element);
// Append the colour data that a cell array or pattern table with a
// negative precision addresses, as one padded record: 1, or 0 with error
// 300 and nothing appended when the size is negative or does not fit in 32
// bits or the store cannot grow; 0 (no error) for an element that carries
// no such data.
TWEM_API int32_t EmBuffCellArrayData(EmBuff *store, const CgiElementBuffer *element);
TWEM_API int32_t EmBuffPatternTableData(EmBuff *store, const CgiElementBuffer *element);

}  // extern "C"

#endif
