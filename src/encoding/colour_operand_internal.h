// What the colour conversions and the 2.0 colour operand writer share with
// the emulator's colour senders: the test for the colour value extent that
// leaves 8-bit components as they are, the reversal of the writers' colours,
// and the colour operand written from a colour held as an 8-bit colour
// record (the emulator's colours).
#ifndef TWEM_SRC_ENCODING_COLOUR_OPERAND_INTERNAL_H
#define TWEM_SRC_ENCODING_COLOUR_OPERAND_INTERNAL_H

#include "encoding/context_internal.h"
#include "twem/colour.h"

// Whether every component's colour value extent runs from 0 to 255 in whole
// words (a white of 0 counting as 255): read at any slot width the extent is
// then the same, a direct colour's 8-bit value is its slot's low byte, and
// scaling 8-bit values into slots and back gives the same values.
inline bool fullByteExtent(const CgiContext *context) {
    const uint32_t *extent = context->colourValueExtent;
    auto white = [](uint32_t word) { return word == 0 || word == 255; };
    return (extent[0] | extent[1] | extent[2]) == 0 && white(extent[3]) && white(extent[4]) && white(extent[5]);
}

// RevRGB and RevColors for a context the caller holds: the same colours,
// the white read without looking at the handle again.
void reverseHeldRgb(CgiContext *context, uint8_t *rgb, int32_t mode);
void reverseHeldColours(CgiContext *context, int32_t n, CgiColrSpec8 *records, int32_t mode);

// Writes one colour operand of the element being written: what the
// context's colour writer writes for the slot colourSpecSlots makes of
// colour.  Where the 2.0 writer would send the colour record as given, the
// operand is worked out from the 8-bit values without the slot; the bytes
// are the same.
void writeColourOf8(CgiContext *context, const CgiColrSpec8 &colour);

// Whether the operand writeColourOf8 writes for colour is the colour
// record's own 24 bytes: the context's 2.0 colour writer sends the record as
// given, through slots that keep every field, and no reversal changes it.
bool colourOperandIsRecord(const CgiContext *context, const CgiColrSpec8 &colour);

#endif
