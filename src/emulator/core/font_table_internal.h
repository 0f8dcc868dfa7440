// The emulator block's font records: the font table and the entries of the
// font-list stack, the keyword table of font names, the helpers that free
// them with the block, and the builder of the bracketed typeface block.
#ifndef TWEM_SRC_EMULATOR_CORE_FONT_TABLE_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_FONT_TABLE_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/font_table.h"

// Name arrays grow in steps of this many entries, so an array's capacity is
// its count rounded up to a step.
constexpr uint32_t kFontArrayStep = 20;

// The names the emulator has sent; index k + 1 is names[k].  Each name is an
// own NUL-terminated qorPtrGlobalAlloc block.
struct EmFontTable {
    uint32_t count;
    char **names;
};

// One captured font list: the producer's font index k selects names[k - 1].
struct EmFontListEntry {
    int32_t count;
    char **names;
};

// A row of FontNameKeywords: a keyword of the upper-cased name and the
// property it sets.
enum FontNameProperty : uint8_t {
    FONT_PROPERTY_CLASS = 1,
    FONT_PROPERTY_WEIGHT = 2,
    FONT_PROPERTY_WIDTH = 3,
    FONT_PROPERTY_POSTURE = 4,
};
struct FontNameKeyword {
    const char *keyword;
    FontNameProperty property;
    uint8_t value;
};
// Searched in this order; each row sees what the earlier rows left.
constexpr uint32_t kFontNameKeywords = 56;
extern const FontNameKeyword FontNameKeywords[kFontNameKeywords];

// Frees the font table's names and array and empties it (the block's end,
// and the outermost producer's CLOSE DEVICE).
void emptyFontTable(EmFontTable &table);
struct EmulData;
// Pops every captured font list and frees the stack's array.
void emptyFontListStack(EmulData *e);

// Builds the typeface block of a name whose base name (baseLength bytes)
// was mapped to mapped (mappedLength bytes): prefix, '[', mapped name, ']',
// and the rest of the name when it fits, at most 64 characters in a new
// zero-filled 128-byte block, *resultLength its length; null when memory
// failed.  MapTypeface's last step, exported only so that the test
// executable can reach it before any character map can be enabled.
extern "C" TWEM_API uint8_t *twemTypefaceBlock(const uint8_t *name, uint32_t length, const uint8_t *base,
                                               uint32_t baseLength, const uint8_t *mapped,
                                               uint32_t mappedLength, uint32_t *resultLength);

#endif
