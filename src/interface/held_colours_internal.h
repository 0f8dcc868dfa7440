// The colour setters that hold their colour back: while an indexed producer
// writes to a direct-colour driver and no colour table has been sent in the
// picture, there is no table to turn the index into a colour, so the colour
// waits in its record of the context until the first colour table sends it.
#ifndef TWEM_SRC_INTERFACE_HELD_COLOURS_INTERNAL_H
#define TWEM_SRC_INTERFACE_HELD_COLOURS_INTERNAL_H

#include "interface/emit_internal.h"

// The deferred-colour records of the context, in their order there.
enum HeldColour { kHeldText = 0, kHeldFill, kHeldLine, kHeldMarker, kHeldEdge, kHeldAuxiliary, kHeldColours };

// True while colours are held: requested mode indexed, granted direct, no
// colour table sent yet.
bool coloursHeld(const CgiContext *context);

// Holds the colour operand in its record, or writes the element with it.
CGIHANDLE setHeldColour(CGIHANDLE h, HeldColour which, const ElementRow &row, const void *colour);

#endif
