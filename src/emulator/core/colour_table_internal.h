// The emulator block's colour records: the entries of the colour-table
// stack (the producer's captured colour tables), the two palettes of the
// colours that have gone out, the layout of a palette record in the colour
// file, and the helper that frees them with the block.
#ifndef TWEM_SRC_EMULATOR_CORE_COLOUR_TABLE_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_COLOUR_TABLE_INTERNAL_H

#include <cstdint>

#include "twem/colour_table.h"

// Palettes grow in steps of this many colours.
constexpr uint32_t kPaletteStep = 20;

// One captured colour table.  Indexes below start are black; the store holds
// only the count colours from start on, 3 bytes (r, g, b) each, so that a
// large start index taken from an element sizes nothing.
struct EmColrTableEntry {
    uint32_t start;
    uint32_t count;
    uint8_t *rgb;  // qorPtrGlobalAlloc block of 3 x count bytes, or null for none
};

// Palettes of this many colours or more are searched through a hash index
// of their colours, smaller ones by a scan.
constexpr uint32_t kIndexedPaletteColours = 32;

// The colours the emulator has written, index = position.  The index is
// made when a search first finds the palette large enough, and grows with
// it; it keeps the first position of each colour, so that a search through
// it finds what a scan from the start finds.
struct EmPalette {
    uint32_t count;
    uint32_t capacity;    // colours the store has room for: a multiple of kPaletteStep
    uint8_t *rgb;         // qorPtrGlobalAlloc block, 3 bytes per colour, or null
    uint64_t *lookup;     // qorPtrGlobalAlloc block of lookupSlots slots (colour, position + 1; 0 empty), or null
    uint32_t lookupSlots; // a power of two, at least twice the colours entered
    uint32_t entered;     // colours from position 0 on that the index holds
};

// The picture palette lives for one picture; the segment palette collects
// the colours of segments defined outside a picture body and lives as long
// as the block.
struct EmPalettes {
    EmPalette picture;
    EmPalette segment;
};

// A palette record of the colour file (EmulCtRecord): kind, picture number
// and colour count, little-endian and unaligned, then 3 bytes per colour.
constexpr uint8_t kEmulCtRecordKind = 2;
constexpr uint32_t kEmulCtRecordHeader = 9;

struct EmulData;
// Frees the colour-table stack with its stores and both palettes.
void freeColourTables(EmulData *e);
// Adds every colour of the segment palette to the picture palette, so that
// the colours of segments defined outside pictures are in the colour table
// of each replayed picture body.
void mergeSegmentPalette(EmulData *e);

// AddColr for the encoding's palette hook, whose caller writes on the
// context it holds: the same, without looking the handle up again.
CgiIntSlot addColourHeld(CgiContext *context, const void *direct);
// The same for a colour in 8-bit values, for the hook that gives no index.
void addColourBytesHeld(CgiContext *context, const uint8_t *rgb);

#endif
