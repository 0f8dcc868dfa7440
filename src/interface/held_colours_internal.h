// The colour setters that hold their colour back: while an indexed producer
// writes to a direct-colour driver and no colour table has been sent in the
// picture, there is no table to turn the index into a colour, so the colour
// waits in its record of the context until the first colour table sends it.
// Also the same setters' elements written from an 8-bit colour.
#ifndef TWEM_SRC_INTERFACE_HELD_COLOURS_INTERNAL_H
#define TWEM_SRC_INTERFACE_HELD_COLOURS_INTERNAL_H

#include "interface/emit_internal.h"
#include "twem/colour.h"

// The deferred-colour records of the context, in their order there.
enum HeldColour { kHeldText = 0, kHeldFill, kHeldLine, kHeldMarker, kHeldEdge, kHeldAuxiliary, kHeldColours };

// True while colours are held: requested mode indexed, granted direct, no
// colour table sent yet.
bool coloursHeld(const CgiContext *context);

// Holds the colour operand in its record, or writes the element with it.
CGIHANDLE setHeldColour(CGIHANDLE h, HeldColour which, const ElementRow &row, const void *colour);

// An interface function that takes one colour operand slot.
using ColourSetter = CGIHANDLE (*)(CGIHANDLE, const void *);

// Writes on a live context what set(context, slot) writes for the slot that
// colourSpecSlots makes of the 8-bit colour, set being the line, marker,
// fill or edge colour setter (writeColourOf8 writes the operand).
// False, with nothing written, for any other setter and while colours are
// held: the caller then makes the slot and calls set.
bool setColourOf8(CgiContext *context, ColourSetter set, const CgiColrSpec8 &colour);

// setColourOf8 for a colour element record another context wrote, whose
// operand is the 8-bit colour: where the bytes set would write are the
// record's own, the record goes to the driver as it stands
// (sendRecordAsItStands).  False, with nothing written, otherwise.
bool forwardColourRecord(CgiContext *context, ColourSetter set, CgiElementBuffer *element);

#endif
