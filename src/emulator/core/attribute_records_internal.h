// The emulator's attribute records: the line, text, marker, fill and edge
// attributes the producer set, each group with its bundle index, seventeen
// bundle entries (entry 0 the individual values, 1 to 16 the bundles), the
// selectors that say which entry each aspect reads, and the group's values
// that no bundle carries.
//
// The records live inside the zero-filled emulator block, so they are plain
// records whose all-zero state is their initial one.  A selector is an
// index into the entries; every reader goes through selectedEntry, which
// takes the individual entry for a selector past the bundles.
#ifndef TWEM_SRC_EMULATOR_CORE_ATTRIBUTE_RECORDS_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_ATTRIBUTE_RECORDS_INTERNAL_H

#include <cstdint>

#include "twem/colour.h"
#include "twem/embuff.h"

// Entries per group: the individual entry and the sixteen bundles.
constexpr uint32_t kEmulAttrRecords = 17;
// Bundle indexes the entries can hold; an index outside is stored as 1.
constexpr int32_t kEmulLowestBundle = 1;
constexpr int32_t kEmulHighestBundle = 16;

// Interior styles.  Hatch, geometric pattern, interpolated interior and
// gradient are the only ones that can need emulation.
enum EmulInteriorStyle : uint16_t {
    EMUL_INTERIOR_HOLLOW = 0,
    EMUL_INTERIOR_SOLID = 1,
    EMUL_INTERIOR_PATTERN = 2,
    EMUL_INTERIOR_HATCH = 3,
    EMUL_INTERIOR_EMPTY = 4,
    EMUL_INTERIOR_GEOMETRIC_PATTERN = 5,
    EMUL_INTERIOR_INTERPOLATED = 6,
    EMUL_INTERIOR_GRADIENT = 7,
};

// Colours are kept as the element's 24-byte colour operand, as received.
using EmColour = CgiColrSpec8;

struct EmLineBundle {
    int32_t lineType;
    double lineWidth;            // VDC, after the modelling transforms
    EmColour colour;
};
struct EmMarkerBundle {
    int32_t markerType;
    double markerSize;           // as received
    EmColour colour;
};
struct EmEdgeBundle {
    int32_t edgeType;
    double edgeWidth;            // VDC, after the modelling transforms
    EmColour colour;
};
struct EmFillBundle {
    uint16_t interiorStyle;      // EmulInteriorStyle
    int32_t hatchIndex;
    int32_t patternIndex;
    EmColour colour;
    uint16_t fillMode;
};

// A typeface name: its length and at most 64 bytes of it.
constexpr uint32_t kEmFontNameBytes = 64;
struct EmFontRec {
    uint32_t nameLength;
    char name[kEmFontNameBytes];
};
static_assert(sizeof(EmFontRec) == 68, "a font record is a length and 64 name bytes");

struct EmTextBundle {
    EmFontRec font;
    uint32_t charSetIndex;       // 1-based, into the emulator's character-set table
    uint16_t precision;
    double expansion;
    double spacing;
    EmColour colour;
    uint32_t mappedCharSet;      // the id the character set's name maps to
};

// The text modes, one block that buffered text copies whole.
struct EmTextModeBlock {
    uint16_t underlineMode;
    EmColour underlineColour;
    uint16_t scriptMode;         // 0 to 2
    uint16_t shadowOn;           // 1 after a shadow mode other than 0
    EmColour shadowColour;
    double shadowOffset[2];
    uint16_t charMode;           // 0 to 2
    uint16_t charModeFlag;       // 0 or 1
    EmColour charModeColour;
    double textOffset[2];
    uint8_t reserved[8];         // keeps the block at its 128 bytes
};
static_assert(sizeof(EmTextModeBlock) == 128, "the text mode block is 128 bytes");

// A line cap or an end style: its kind and two parameters.
struct EmLineEnd {
    uint16_t kind;
    double first;
    double second;
};

// The text alignment record as the element carries it.
struct EmTextAlignment {
    uint16_t horizontal;         // 0 to 4
    uint16_t vertical;           // 0 to 6
    double continuousHorizontal;
    double continuousVertical;
};
static_assert(sizeof(EmTextAlignment) == 24, "the alignment record is 24 bytes");

struct EmLineAttrRec {
    uint32_t bundleIndex;
    EmLineBundle entries[kEmulAttrRecords];
    uint16_t joinType;
    EmLineEnd startCap;
    EmLineEnd endCap;
    EmLineEnd startEndStyle;
    EmLineEnd endEndStyle;
    uint32_t typeSelector;
    uint32_t widthSelector;
    uint32_t colourSelector;
};

struct EmTextAttrRec {
    uint32_t bundleIndex;
    EmTextBundle entries[kEmulAttrRecords];
    double upVector[2];
    double baseVector[2];
    uint16_t path;               // 0 to 3
    EmTextAlignment alignment;
    double height;
    EmTextModeBlock modes;
    uint32_t fontSelector;
    uint32_t precisionSelector;
    uint32_t expansionSelector;
    uint32_t spacingSelector;
    uint32_t colourSelector;
    uint32_t charSetSelector;    // does not follow the bundle index
};

struct EmMarkerAttrRec {
    uint32_t bundleIndex;
    EmMarkerBundle entries[kEmulAttrRecords];
    uint32_t typeSelector;
    uint32_t sizeSelector;
    uint32_t colourSelector;
};

struct EmFillAttrRec {
    uint32_t bundleIndex;
    EmFillBundle entries[kEmulAttrRecords];
    double referencePoint[2];    // x, y as received
    Vfvpoint patternSize[2];     // height and width vectors as the element carries them
    uint32_t interiorStyleSelector;
    uint32_t colourSelector;
    uint32_t hatchIndexSelector;
    uint32_t patternIndexSelector;
    uint32_t fillModeSelector;   // does not follow the bundle index
};

struct EmEdgeAttrRec {
    uint32_t bundleIndex;
    EmEdgeBundle entries[kEmulAttrRecords];
    uint16_t visibility;         // 0 off, 1 on
    uint16_t joinType;
    uint32_t typeSelector;
    uint32_t widthSelector;
    uint32_t colourSelector;
};

// The five records of the emulator block, and the marker size
// spec mode that decides what marker size the driver is sent.
struct EmAttributeRecords {
    EmLineAttrRec line;
    EmTextAttrRec text;
    EmMarkerAttrRec marker;
    EmFillAttrRec fill;
    EmEdgeAttrRec edge;
    uint16_t markerSizeSpecMode; // 0 absolute, otherwise scaled
};

// The entry a selector picks; the individual entry for a selector past the
// bundles, so that a stray selector never reads outside the entries.
template <typename Bundle>
constexpr Bundle &selectedEntry(Bundle (&entries)[kEmulAttrRecords], uint32_t selector) {
    return entries[selector < kEmulAttrRecords ? selector : 0];
}
template <typename Bundle>
constexpr const Bundle &selectedEntry(const Bundle (&entries)[kEmulAttrRecords], uint32_t selector) {
    return entries[selector < kEmulAttrRecords ? selector : 0];
}

#endif
