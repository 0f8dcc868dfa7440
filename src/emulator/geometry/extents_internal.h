// The extent pass's life in the emulator block: started by the recording
// that measures, ended before its replay, and the measured pictures'
// boxes taken by the replay one per picture body.
#ifndef TWEM_SRC_EMULATOR_GEOMETRY_EXTENTS_INTERNAL_H
#define TWEM_SRC_EMULATOR_GEOMETRY_EXTENTS_INTERNAL_H

#include "twem/extents.h"

struct EmulData;

// Starts a pass: the box empty, no segment records, the pass's own
// transform stack empty, and the line width, marker size and its mode and
// the extrusion as the emulator has them now.
TWEM_API void emulStartExtentPass(EmulData *e);
// Frees what the pass holds (segment records with their waiting copies,
// its transform stack); the queue of measured pictures stays for the
// replay.
TWEM_API void emulEndExtentPass(EmulData *e);
// Takes the oldest measured picture's box off the queue; false when the
// queue is empty.
TWEM_API bool emulTakePictureExtent(EmulData *e, EmExtentBox *out);
// Whether a box holds nothing (its minimum above its maximum on an axis).
TWEM_API bool emulExtentHoldsNothing(const EmExtentBox &box);

#endif
