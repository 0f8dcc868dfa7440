// Emulate-or-not decisions: whether the real driver takes a function in the
// emulator's current state or the emulator must build it from simpler
// elements.  These only answer; what they decide is drawn elsewhere.

#include <cstddef>
#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "twem/emulator.h"
#include "twem/support.h"

namespace {

constexpr int32_t kSupportWords = CGI_SUPPORT_WORDS;

constexpr int32_t kFillWarpFree[] = {CGI_SUP_FILL_WARP_FREE};

// Open curves, whose fill matters only inside a figure (functions 19 and 20
// have no word the library reads).
constexpr int32_t kFillOnlyInFigure[] = {CGI_SUP_ELLIPTICAL_ARC, 19, 20, CGI_SUP_POLY_BEZIER,
                                         CGI_SUP_SHARP_POLY_BEZIER};

// A set of function numbers as one flag per support word, so that asking
// costs a lookup; numbers outside the words are in no set.
struct FunctionSet {
    bool member[kSupportWords];
};

template <size_t N>
constexpr FunctionSet functionSet(const int32_t (&numbers)[N]) {
    FunctionSet set{};
    for (int32_t n : numbers) set.member[n] = true;
    return set;
}

constexpr FunctionSet kFillWarpFreeSet = functionSet(kFillWarpFree);
constexpr FunctionSet kFillOnlyInFigureSet = functionSet(kFillOnlyInFigure);

constexpr bool among(const FunctionSet &set, int32_t n) {
    return n >= 0 && n < kSupportWords && set.member[n];
}

uint32_t supportWord(const EmulData *e, int n) {
    return e->support != nullptr ? e->support->word[n] : 0;
}

// True when the state word has a bit that the mask lacks.
bool stateNotCovered(const EmulData *e, uint32_t mask) {
    return (e->state & mask) != e->state;
}

// The fill entry a selector picks (the individual one for a stray selector).
const EmFillBundle &fillRecord(const EmulData *e, uint32_t selector) {
    return selectedEntry(e->attributes.fill.entries, selector);
}

// The hatch flag of index k: position k for k >= 1, 10 - k otherwise.
uint8_t hatchFlagOf(const EmulData *e, int32_t k) {
    int64_t position = k >= 1 ? k : 10 - static_cast<int64_t>(k);
    return hatchFlagAt(e, position);
}

// The first hatch of index k from the top of the hatch list, or null.  The
// walk follows the links, so the list's cursor stays where it is.
const HatchPattern *findHatch(const EmulData *e, int32_t k) {
    const QorList &list = e->lists.hatches;
    if (list.locked == 0) return nullptr;
    for (const QorListNode *node = list.top; node != nullptr; node = node->next) {
        const auto *hatch = static_cast<const HatchPattern *>(node->data);
        if (hatch != nullptr && node->length >= sizeof(HatchPattern) && hatch->index == k) return hatch;
    }
    return nullptr;
}

// The decisions of EmulateFunction and EmulateFill on a live block, for
// Emulate to ask both without going through the exported entries.
bool functionNeedsEmulation(const EmulData *e, int32_t n) {
    return n >= 0 && n < kSupportWords && stateNotCovered(e, supportWord(e, n));
}

bool fillNeedsEmulation(const EmulData *e, int32_t n) {
    const uint32_t state = e->state;
    uint32_t covered = state;
    bool hatch = false;
    switch (fillRecord(e, e->attributes.fill.interiorStyleSelector).interiorStyle) {
    case EMUL_INTERIOR_HATCH:
        hatch = EmulateHatch(fillRecord(e, e->attributes.fill.hatchIndexSelector).hatchIndex) != 0;
        break;
    case EMUL_INTERIOR_GEOMETRIC_PATTERN:
        if (supportWord(e, CGI_SUP_PROTECTION_REGIONS) != 0)
            covered = state & supportWord(e, CGI_SUP_GEOMETRIC_PATTERN);
        break;
    case EMUL_INTERIOR_INTERPOLATED:
        covered = state & supportWord(e, CGI_SUP_INTERPOLATED_INTERIOR);
        break;
    case EMUL_INTERIOR_GRADIENT:
        covered = state & supportWord(e, CGI_SUP_GRADIENT_INTERIOR);
        break;
    default:
        break;
    }
    // Every answer below is this one or no.
    if (!hatch && covered == state) return false;
    if (among(kFillWarpFreeSet, n)) return false;
    if ((state & EMUL_STATE_FIGURE) != 0) return true;
    return !among(kFillOnlyInFigureSet, n);
}

}  // namespace

extern "C" {

void SendThru(void) {
    if (lpEmulData != nullptr) lpEmulData->passThroughMark = 1;
}

uint8_t EmulateFunction(int32_t n) {
    const EmulData *e = lpEmulData;
    return e != nullptr && functionNeedsEmulation(e, n) ? 1 : 0;
}

uint8_t EmulateHatch(int32_t index) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    bool emulate = false;
    if (const HatchPattern *hatch = findHatch(e, index)) {
        if (hatch->origin == kHatchOriginPredefined)
            emulate = hatchFlagOf(e, index) == 0;
        else
            emulate = stateNotCovered(e, supportWord(e, CGI_SUP_HATCH_DEFINITION));
    } else if (IsCALSHatch(index) != 0) {  // CALS hatch styles have no list entry
        emulate = hatchFlagOf(e, index) == 0;
    }
    return emulate && supportWord(e, CGI_SUP_PROTECTION_REGIONS) != 0 ? 1 : 0;
}

uint8_t EmulateFill(int32_t n) {
    const EmulData *e = lpEmulData;
    return e != nullptr && fillNeedsEmulation(e, n) ? 1 : 0;
}

uint8_t Emulate(int32_t n) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    if (functionNeedsEmulation(e, n) || fillNeedsEmulation(e, n)) return 1;
    if (e->flags.warpActive != 0 && !among(kFillWarpFreeSet, n)) return 1;
    return e->flags.figureOpen != 0 ? 1 : 0;
}

uint8_t EmulateLineStyle(int32_t, int32_t type) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    int32_t bit;
    if (type >= 0 && type <= 31)
        bit = type;
    else if (type >= -32 && type <= -1)
        bit = type + 32;  // -1 is bit 31; 0 and -32 share bit 0
    else
        return 1;         // no bit for it: the driver cannot know it
    return (supportWord(e, CGI_SUP_LINE_TYPES) & (1u << bit)) == 0 ? 1 : 0;
}

}  // extern "C"
