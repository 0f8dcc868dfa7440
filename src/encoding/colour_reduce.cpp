// Colour-table reduction: the colour-library block, a 5-5-5 histogram of the
// colours collected, the median cut of the distinct colours into boxes (heap
// sort along a box's widest axis, median, split), the reduced table of box
// means and the map from every input colour to its nearest reduced entry.

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "encoding/convert_internal.h"
#include "twem/colour.h"
#include "twem/convert.h"
#include "twem/memory.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kCounterLimit = 65535;
// map_rgb takes an input within this of grey for a grey.
constexpr int kGreyTolerance = 4;

uint16_t colourKey(const uint8_t *rgb) {
    return static_cast<uint16_t>(((rgb[0] & 0xF8u) << 7) | ((rgb[1] & 0xF8u) << 2) | (rgb[2] >> 3));
}

// The 5-bit part of a key on an axis: red bits 14-10, green 9-5, blue 4-0.
int keyPart(uint16_t key, int axis) {
    return (key >> (10 - 5 * axis)) & 31;
}

// The 8-bit value of a 5-bit part: the part's top bits, the low three set
// unless the part is 0, so that black stays black and the brightest is 255.
uint8_t partValue(int part) {
    return part == 0 ? 0 : static_cast<uint8_t>(part * 8 | 7);
}

const uint8_t *directColour(const void *colours, int64_t i) {
    return static_cast<const uint8_t *>(colours) + i * CGI_DIRECT_COLOUR_SLOT_BYTES;
}

uint8_t *directColour(void *colours, int64_t i) {
    return static_cast<uint8_t *>(colours) + i * CGI_DIRECT_COLOUR_SLOT_BYTES;
}

// Keeps a block of exactly `bytes` under *handle: the one there when its size
// matches, otherwise a new zero-filled one.  On failure the old block stays.
bool holdBlock(GHANDLE *handle, uint64_t bytes) {
    if (*handle != 0 && GlobalLock(*handle) != nullptr && GlobalSize(*handle) == bytes) return true;
    if (bytes > UINT32_MAX) return false;
    GHANDLE fresh = GlobalAlloc(GMEM_LIBRARY, static_cast<uint32_t>(bytes));
    if (fresh == 0) return false;
    if (*handle != 0) GlobalFree(*handle);
    *handle = fresh;
    return true;
}

int freeSlotFrom(const int32_t *states, uint32_t from, uint32_t target) {
    for (uint32_t s = from; s < target; ++s) {
        if (states[s] == COLR_SLOT_FREE) return static_cast<int>(s);
    }
    return static_cast<int>(target - 1);
}

// Few colours: every counted key gets its own entry from position 1 on, the
// brightest first.  Position 0 is black.  Returns the number of entries.
uint32_t tableOfKeys(CgiContext *context, const uint32_t *histogram, uint32_t distinct, void *table) {
    const uint8_t black[3] = {0, 0, 0};
    _Vcd_to_Ccd(context, black, directColour(table, 0));
    int64_t at = 1;
    for (int32_t key = COLR_BRIGHTEST_KEY; key >= 0; --key) {
        if (histogram[key] == 0) continue;
        auto k = static_cast<uint16_t>(key);
        const uint8_t rgb[3] = {partValue(keyPart(k, COLR_AXIS_RED)), partValue(keyPart(k, COLR_AXIS_GREEN)),
                                partValue(keyPart(k, COLR_AXIS_BLUE))};
        _Vcd_to_Ccd(context, rgb, directColour(table, at++));
    }
    return distinct + 1;
}

// Median cut of the counted keys into target - 1 boxes; the table gets the
// box means and white last.  False when the colour list cannot be had.
bool tableOfBoxes(CgiContext *context, ColrLibBlock *block, const uint32_t *histogram, uint32_t target,
                  void *table) {
    // Room for distinct + 1 entries, all zero; the brightest key is not
    // listed (white is the last entry anyway), which leaves an empty entry.
    GHANDLE listHandle =
        GlobalAlloc(GMEM_LIBRARY, static_cast<uint32_t>((block->distinct + 1) * sizeof(ColrListEntry)));
    if (listHandle == 0) return false;
    auto *list = static_cast<ColrListEntry *>(GlobalLock(listHandle));
    uint32_t listed = 0;
    for (uint32_t key = 0; key < COLR_BRIGHTEST_KEY; ++key) {
        if (histogram[key] == 0) continue;
        list[listed].key = static_cast<uint16_t>(key);
        list[listed].count = histogram[key];
        ++listed;
    }

    auto *boxes = static_cast<ColrBoxRecord *>(GlobalLock(block->boxes));
    auto *states = static_cast<int32_t *>(GlobalLock(block->states));
    for (uint32_t s = 0; s < target; ++s) states[s] = COLR_SLOT_FREE;
    block->boxCount = 1;
    states[0] = 0;
    bgetCRectData(&boxes[0], list, 0, static_cast<int32_t>(block->distinct) - 1);
    while (block->boxCount < target - 1) {
        int32_t b = bGetMaxHistSum(boxes, states, target);
        if (states[b] < 0) break;  // nothing left to split
        ColrBoxRecord *box = &boxes[b];
        bHeapSort(list + box->first, box->axis, box->last - box->first + 1);
        int32_t median = bfind_median(list, box);
        block->lastBox = b;
        block->lastFirst = box->first;
        block->lastLast = box->last;
        block->lastMedian = median;
        bsplit(boxes, b, median, &block->boxCount, states, list, target);
    }

    // Every record as it stands: one never used is all zero and gives black.
    for (uint32_t j = 0; j < target; ++j) {
        const uint8_t rgb[3] = {partValue(boxes[j].mean[0]), partValue(boxes[j].mean[1]), partValue(boxes[j].mean[2])};
        _Vcd_to_Ccd(context, rgb, directColour(table, j));
    }
    const uint8_t white[3] = {255, 255, 255};
    _Vcd_to_Ccd(context, white, directColour(table, target - 1));

    GlobalUnlock(listHandle);
    GlobalFree(listHandle);
    return true;
}

}  // namespace

extern "C" {

GHANDLE InitColrLib(void) {
    return GlobalAlloc(GMEM_LIBRARY, sizeof(ColrLibBlock));
}

int32_t TermColrLib(GHANDLE library) {
    if (library == 0) return 0;
    auto *block = static_cast<ColrLibBlock *>(GlobalLock(library));
    if (block == nullptr) return -1;
    for (GHANDLE part : {block->histogram, block->boxes, block->states}) {
        if (part != 0) GlobalFree(part);
    }
    GlobalUnlock(library);
    GlobalFree(library);
    return 0;
}

int32_t AdjustCTSize(CgiContext *context, const void *colours, int32_t n, uint32_t *target, int32_t mode,
                     void *table, GHANDLE library, void *remap) {
    if (library == 0 || n < 0) return -1;
    auto *block = static_cast<ColrLibBlock *>(GlobalLock(library));
    if (block == nullptr) return -1;
    const bool reduce = mode == COLR_MODE_REDUCE;
    // A reduced table has two entries at least (its last one is white, and
    // the nearest-entry search starts from entry 1), and no more than the
    // 16-bit count that the search takes.
    if (reduce && (*target < 2 || *target > 0xFFFF)) return -1;
    if (block->histogram == 0) block->histogram = GlobalAlloc(GMEM_LIBRARY, COLR_HISTOGRAM_KEYS * sizeof(uint32_t));
    if (block->histogram == 0) return -1;
    if (reduce) {
        if (!holdBlock(&block->boxes, uint64_t{*target} * sizeof(ColrBoxRecord))) return -1;
        if (!holdBlock(&block->states, uint64_t{*target} * sizeof(int32_t))) return -1;
        std::memset(GlobalLock(block->boxes), 0, *target * sizeof(ColrBoxRecord));
    }

    auto *histogram = static_cast<uint32_t *>(GlobalLock(block->histogram));
    uint8_t rgb[3] = {0, 0, 0};
    for (int32_t j = 0; j < n; ++j) {
        _Ccd_to_Vcd(context, directColour(colours, j), rgb);
        uint32_t &counter = histogram[colourKey(rgb)];
        if (counter == 0) ++block->distinct;
        if (counter < kCounterLimit) ++counter;
    }
    if (!reduce) {
        // The counts stay for the next reducing call.
        *target = 0;
        GlobalUnlock(block->histogram);
        GlobalUnlock(library);
        return 0;
    }

    int32_t result = 0;
    if (block->distinct < *target - 1) {
        *target = tableOfKeys(context, histogram, block->distinct, table);
    } else if (!tableOfBoxes(context, block, histogram, *target, table)) {
        result = -1;
    }
    if (result == 0) {
        if (remap == nullptr) {
            result = -1;
        } else {
            auto *slots = static_cast<uint8_t *>(remap);
            for (int32_t j = 0; j < n; ++j) {
                _Ccd_to_Vcd(context, directColour(colours, j), rgb);
                int32_t index = map_rgb(context, rgb[0], rgb[1], rgb[2], table, static_cast<uint16_t>(*target));
                _CLONG_to_Cci(context, slots + int64_t{j} * 4, index);
            }
        }
    }

    // A reduction consumes what was collected, on every path from here.
    block->distinct = 0;
    std::memset(histogram, 0, COLR_HISTOGRAM_KEYS * sizeof(uint32_t));
    GlobalUnlock(block->histogram);
    GlobalUnlock(library);
    return result;
}

int32_t map_rgb(CgiContext *context, int16_t r, int16_t g, int16_t b, const void *table, uint16_t count) {
    const bool grey = std::abs(r - g) <= kGreyTolerance && std::abs(g - b) <= kGreyTolerance &&
                      std::abs(r - b) <= kGreyTolerance;
    int64_t best = 0x7FFFFFFF;
    int32_t index = 1;
    for (int32_t j = 0; j < count; ++j) {
        uint8_t entry[3] = {0, 0, 0};
        _Ccd_to_Vcd(context, directColour(table, j), entry);
        // Greys are matched only with greys, colours only with colours.
        const bool entryGrey = entry[0] == entry[1] && entry[1] == entry[2];
        if (entryGrey != grey) continue;
        int64_t dr = r - entry[0], dg = g - entry[1], db = b - entry[2];
        int64_t d = db * db + dg * dg + dr * dr;
        if (d < best) {
            best = d;
            index = j;
            if (d == 0) break;
        }
    }
    return index;
}

void bgetCRectData(ColrBoxRecord *box, const ColrListEntry *list, int32_t first, int32_t last) {
    uint64_t sum[3] = {0, 0, 0};
    uint64_t total = 0;
    uint8_t low[3] = {255, 255, 255};
    uint8_t high[3] = {0, 0, 0};
    for (int32_t p = first; p <= last; ++p) {
        for (int axis = 0; axis < 3; ++axis) {
            auto part = static_cast<uint8_t>(keyPart(list[p].key, axis));
            sum[axis] += uint64_t{part} * list[p].count;
            if (part < low[axis]) low[axis] = part;
            if (part > high[axis]) high[axis] = part;
        }
        total += list[p].count;
    }
    if (total < 1) total = 1;
    box->first = first;
    box->last = last;
    box->total = static_cast<uint32_t>(total);
    int range = high[0] - low[0];
    box->axis = COLR_AXIS_RED;
    for (int axis = 1; axis < 3; ++axis) {  // ties keep the earlier axis
        if (high[axis] - low[axis] > range) {
            range = high[axis] - low[axis];
            box->axis = static_cast<uint8_t>(axis);
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        box->bounds[axis][0] = low[axis];
        box->bounds[axis][1] = high[axis];
        box->mean[axis] = static_cast<uint8_t>(sum[axis] / total);
    }
}

void bclrswap(ColrListEntry *a, ColrListEntry *b) {
    ColrListEntry held = *a;
    a->key = b->key;
    a->count = b->count;
    b->key = held.key;
    b->count = held.count;
}

void bAdjustHeap(ColrListEntry *entries, int32_t axis, int32_t start, int32_t last) {
    int32_t s = start;
    while (2 * s + 1 <= last) {
        int32_t child = 2 * s + 1;
        int32_t larger = child;
        if (child != last && keyPart(entries[child].key, axis) <= keyPart(entries[child + 1].key, axis)) {
            larger = child + 1;
        }
        if (keyPart(entries[s].key, axis) >= keyPart(entries[larger].key, axis)) return;
        bclrswap(&entries[s], &entries[larger]);
        s = larger;
    }
}

void bHeapSort(ColrListEntry *entries, int32_t axis, int32_t count) {
    for (int32_t j = (count - 2) / 2; j >= 0; --j) bAdjustHeap(entries, axis, j, count - 1);
    for (int32_t j = count - 1; j >= 1; --j) {
        bclrswap(&entries[0], &entries[j]);
        bAdjustHeap(entries, axis, 0, j - 1);
    }
}

int32_t bfind_median(const ColrListEntry *list, const ColrBoxRecord *box) {
    const int32_t first = box->first;
    const int32_t last = box->last;
    const int axis = box->axis;
    if (last - first <= 1) return first;
    auto part = [&](int32_t p) { return keyPart(list[p].key, axis); };

    int64_t total = 0;
    for (int32_t p = first; p <= last; ++p) total += list[p].count;
    const int64_t half = total / 2;
    int32_t j = first;
    int64_t weight = list[first].count;
    while (weight < half && j < last) weight += list[++j].count;

    // Move the cut off the run of equal parts around j, up past its end or
    // down before its start, whichever leaves the halves closer.  Both
    // weights are the counts through their candidate.
    int32_t hi = j;
    int64_t weightHi = weight;
    while (hi < last && part(hi) == part(hi + 1)) weightHi += list[++hi].count;
    int32_t lo = j;
    int64_t weightLo = weight;
    while (lo > first && lo < last && part(lo) == part(lo + 1)) weightLo -= list[lo--].count;
    return (half - weightLo) > (weightHi - half) ? hi : lo;
}

int32_t bsplit(ColrBoxRecord *boxes, int32_t box, int32_t median, uint32_t *count, int32_t *states,
               const ColrListEntry *list, uint32_t target) {
    const int32_t first = boxes[box].first;
    const int32_t last = boxes[box].last;
    const int32_t m = median;

    int s1 = freeSlotFrom(states, 0, target);
    if (m == first) {
        bgetCRectData(&boxes[s1], list, m, m);
        states[s1] = COLR_SLOT_FINAL;
    } else {
        bgetCRectData(&boxes[s1], list, first, m == last ? m - 1 : m);
        states[s1] = s1;
    }

    int s2 = freeSlotFrom(states, static_cast<uint32_t>(s1) + 1, target);
    if (m == last) {
        bgetCRectData(&boxes[s2], list, m, m);
        states[s2] = COLR_SLOT_FINAL;
    } else {
        bgetCRectData(&boxes[s2], list, m + 1, last);
        states[s2] = m + 1 == last ? COLR_SLOT_FINAL : s2;
    }

    states[box] = COLR_SLOT_FREE;
    ++*count;
    return 1;
}

int32_t bGetMaxHistSum(const ColrBoxRecord *boxes, const int32_t *states, uint32_t target) {
    int32_t best = 0;
    bool found = false;
    for (uint32_t s = 0; s < target; ++s) {
        if (states[s] < 0) continue;
        if (!found || boxes[s].total > boxes[best].total) {
            best = static_cast<int32_t>(s);
            found = true;
        }
    }
    return best;
}

}  // extern "C"
