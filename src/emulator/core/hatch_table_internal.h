// The records of the emulator's hatch list: a hatch is one or more
// families of parallel lines, each family with its dash records.
#ifndef TWEM_SRC_EMULATOR_CORE_HATCH_TABLE_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_HATCH_TABLE_INTERNAL_H

#include "twem/colour.h"
#include "twem/hatch_table.h"
#include "twem/list.h"

// The item type of hatch list nodes.
constexpr uint32_t kHatchItemType = 7;

constexpr uint16_t kHatchOriginPredefined = 1;
constexpr uint16_t kHatchOriginDefined = 2;  // from a HATCH STYLE DEFINITION element

// One dash record, laid out as it stands in the element (36 bytes).
struct HatchDash {
    int32_t length;       // dash length, a scaled integer
    int32_t width;        // line width, a multiple the hatch drawing applies
    int32_t lineType;
    CgiColrSpec8 colour;  // an emulator colour; zero in predefined hatches until drawn
};
static_assert(sizeof(HatchDash) == 36, "a dash record is copied as 36 bytes");

// One family of parallel lines.
struct HatchLine {
    double dx, dy;        // direction, not normalised
    double gap;           // spacing between the lines, in VDC; never 0 in predefined hatches
    uint32_t style;       // taken over from the element; 0 for predefined hatches
    int32_t dashCount;
    HatchDash *dashes;    // dashCount records, or null
};

struct HatchPattern {
    int32_t index;
    int32_t familyCount;
    HatchLine *families;  // familyCount records, or null
    uint16_t origin;      // kHatchOriginPredefined or kHatchOriginDefined
};

// True when the operands of a HATCH STYLE DEFINITION (2.0 encoding,
// `length` bytes from the first operand) hold what their counts say: n and
// the family line counts not negative, every family and line record inside
// the operands, and with totalMustMatch the line counts adding up to the
// total m (AddHatchPattern goes by the families' counts alone).
bool hatchDefinitionFits(const uint8_t *ops, uint64_t length, bool totalMustMatch);

// Frees every pattern of a hatch list with its families and dashes, and
// empties the list.
void freeHatchList(QorList &list);

#endif
