// The colour and font lookups of the colour operand and font writers of
// both encodings.  A context the emulator serves looks up in the emulator's
// tables (through the hooks of emulator_hooks.h); any other context (one
// bound straight to its driver, or any context of a library without the
// emulator) in the colour table and font list it sent last, which it keeps
// for that (CgiSentTables).  No lookup fails: with nothing to look in, an
// index gives the zero colour or the empty name, and a colour or a name
// gives index 1.
#ifndef TWEM_SRC_ENCODING_TABLE_LOOKUP_INTERNAL_H
#define TWEM_SRC_ENCODING_TABLE_LOOKUP_INTERNAL_H

#include <cstdint>

#include "encoding/context_internal.h"
#include "encoding/put20_internal.h"

// Keeps the colour table the context has just sent: the start index slot,
// then n direct colour slots as they went to the driver (reduced, when the
// table was).  A context the emulator serves keeps nothing.  False when
// memory failed: the context then keeps the table it had.
bool keepSentColourTable(CgiContext *context, const void *startSlot, int32_t n, const void *colours);
// Keeps the font list the context has just sent, each name in the
// character width of the context's character coding.  As above.
bool keepSentFontList(CgiContext *context, int32_t n, const char *const *names);
// Frees what the context keeps; called when the context is freed.
void freeSentTables(CgiContext *context);

// The direct colour of a colour index slot: the colour of that index in the
// table the driver received; an index outside the table reads index 0, one
// below the table's start index black.
DirectColour colourOfIndex(CgiContext *context, uint32_t indexSlot);
// The colour index slot of a colour in the table the driver received, exact
// or nearest.  Through the emulator that is the picture palette, carried
// into the reduced table by the remap while the remap is active.
uint32_t indexOfColour(CgiContext *context, const DirectColour &colour);
// The font name an index slot selects: that entry of the font list (its
// first name for an index outside it); "" without a list.
const char *fontOfIndex(CgiContext *context, uint32_t indexSlot);
// The index slot of a name, compared without case; 1 when it is not there.
uint32_t indexOfFont(CgiContext *context, const char *name);

// The collection of chart colours and fonts: a direct colour (r, g, b
// slots by the context's colour precision) enters the emulator's current
// palette, a name its font table, whichever context writes them; nothing
// is collected while no emulator block lives.
void collectColour(CgiContext *context, const void *direct);
// collectColour for the direct colour whose 8-bit values are rgb.
void collectColourBytes(CgiContext *context, const uint8_t *rgb);
void collectFont(CgiContext *context, const char *name);

// The rules both roads share.  The direct colour of a colour index in a
// table of count colours (3 bytes each) from the start index: an index
// outside the table reads index 0, one below the start index black.
DirectColour colourInTable(CgiContext *context, uint32_t start, uint32_t count, const uint8_t *colours,
                           uint32_t index);
// The place of a colour (3 bytes) among count colours: the first exactly
// equal one, else the nearest (EmFindNearestColr, defined here with it: 1
// when none qualifies).
int64_t placeOfColour(const uint8_t *colours, uint32_t count, const uint8_t *rgb);

// A colour index slot carried into the reduced colour table while the remap
// is active; an index outside the remap table (a negative one included) is
// left as it is.
uint32_t remappedIndex(const CgiContext *context, uint32_t indexSlot);

#endif
