// The emulator's stored segments: the node of a segment list, the freeing
// of a whole segment list, and the copy sent to a driver that keeps
// segments.  The four segment handlers are declared from the element
// catalogue (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_CORE_SEGMENTS_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_SEGMENTS_INTERNAL_H

#include "twem/element.h"
#include "twem/list.h"
#include "twem/segments.h"

// A node of the global or the local segment list.  The buffer header is a
// qorPtrGlobalAlloc block of its own, so that a reference to the buffer of
// the segment being defined stays valid while the list changes.
struct EmSegmentNode {
    uint32_t id;
    EmBuff *buffer;  // the stored records, each started 8-aligned
};
constexpr uint32_t kEmSegmentNodeType = 201;

// Frees every segment of the list with its buffer and empties the list.
// A buffer that is being replayed is freed when its replay ends.
void freeSegmentList(QorList &list);

struct EmulData;
// The bytes of the stored records of a segment the emulator keeps; 0 for a
// segment it does not keep.
TWEM_API uint32_t emulStoredSegmentBytes(EmulData *e, uint32_t id);

extern "C" {

// COPY SEGMENT on the second context, for a driver that keeps segments
// itself: the id as a segment name, the 2x2 matrix and the translation
// converted to its encoding.
void sendCopySegment(int32_t id, const double matrix[4], const double translation[2], int16_t flag);

}  // extern "C"

#endif
