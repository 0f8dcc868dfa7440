// The colour operand written from a colour held as an 8-bit spec (the
// emulator's colours), for the senders on its second context.
#ifndef TWEM_SRC_ENCODING_PUT20_COLOUR_INTERNAL_H
#define TWEM_SRC_ENCODING_PUT20_COLOUR_INTERNAL_H

#include "encoding/context_internal.h"
#include "twem/colour.h"

// Writes one colour operand of the element being written: what the
// context's colour writer writes for the slot colourSpecSlots makes of
// colour.  Where the 2.0 writer would send the spec as given, the operand is
// worked out from the 8-bit values without the slot; the bytes are the same.
void writeColourOf8(CgiContext *context, const CgiColrSpec8 &colour);

#endif
