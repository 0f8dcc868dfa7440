// The colour and font lookups of the writers: the emulator's tables for a
// context it serves, else the colour table and font list the context keeps
// of what it sent last, so that a context bound straight to its driver
// turns indexes into colours and names into indexes of the tables its
// driver received, and never drops an element for want of an emulator; the
// collection of chart colours and fonts; the nearest-colour rule both roads
// share.

#include "encoding/table_lookup_internal.h"

#include <algorithm>
#include <cstring>

#include "encoding/convert_internal.h"
#include "encoding/emulator_hooks_internal.h"
#include "twem/colour_table.h"
#include "twem/convert.h"
#include "twem/helpers.h"
#include "twem/memory.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kRgbBytes = 3;
constexpr uint32_t kRemapEntryBytes = 4;
// A name is kept as the string operand carries it: at most this many bytes.
constexpr uint32_t kMostNameBytes = 32767;
// Kept names end in two zero bytes, a terminator in 8-bit and in 16-bit units.
constexpr uint32_t kNameTerminator = 2;

// Handed out when no font list is kept, so keptFontOfIndex has a non-null pointer to return in
// that case too.
const char kNoName[] = "";

// Within 4 on every pair of channels a colour counts as grey.
constexpr int kGreyTolerance = 4;

// The emulator's tables when they answer the context's lookups, else null.
const EmulatorTableHooks *servingTables(const CgiContext *context) {
    // The hook is asked again on every lookup, so a context moves between the emulator's tables
    // and its kept ones as soon as the answer changes.
    const EmulatorTableHooks &tables = emulatorHooks.tables;
    return tables.serves != nullptr && tables.serves(context) ? &tables : nullptr;
}

// Start and count are cleared with the pointer, so a second call frees nothing.
void freeColours(CgiSentTables &kept) {
    if (kept.colours != nullptr) qorPtrGlobalFree(kept.colours);
    kept.colours = nullptr;
    kept.colourStart = 0;
    kept.colourCount = 0;
}

// Frees exactly fontCount names and then the array that holds them, so fontCount must never run
// ahead of the names really stored. keepSentFontList relies on this when it gives up halfway.
void freeFonts(CgiSentTables &kept) {
    if (kept.fonts != nullptr) {
        for (uint32_t k = 0; k < kept.fontCount; ++k) qorPtrGlobalFree(kept.fonts[k]);
        qorPtrGlobalFree(kept.fonts);
    }
    kept.fonts = nullptr;
    kept.fontCount = 0;
}

// A copy of the name's bytes before its terminator and two zero bytes; null
// when memory failed.
char *copyName(const char *name, uint32_t width) {
    // The length is counted in characters of width bytes, hence the product. A null name gives an
    // empty copy, not a failure, so null from this function means only that memory ran out.
    uint32_t bytes = name != nullptr ? uint32_t{qorStrLen(static_cast<uint16_t>(width), name)} * width : 0;
    // The limit is rounded down to whole characters: with width 2 it is 32767 / 2 * 2 = 32766
    // bytes, so a 16-bit character is never cut in half.
    bytes = std::min(bytes, kMostNameBytes / width * width);
    auto *copy = static_cast<char *>(qorPtrGlobalAlloc(bytes + kNameTerminator));
    if (copy == nullptr) return nullptr;
    if (bytes != 0) std::memcpy(copy, name, bytes);
    std::memset(copy + bytes, 0, kNameTerminator);
    return copy;
}

DirectColour keptColourOfIndex(CgiContext *context, uint32_t indexSlot) {
    const CgiSentTables &kept = context->sentTables;
    if (kept.colours == nullptr) return DirectColour{};
    return colourInTable(context, kept.colourStart, kept.colourCount, kept.colours, _Cci_to_CLONG(context, &indexSlot));
}

// The place found is counted from the start of the kept table, so the start index is added: a
// match at place 2 in a table starting at 16 gives index 18. With no table kept, placeOfColour
// answers 1.
uint32_t keptIndexOfColour(CgiContext *context, const DirectColour &colour) {
    const CgiSentTables &kept = context->sentTables;
    uint8_t rgb[kRgbBytes] = {};
    directColourBytes(context, colour.slots, rgb);
    uint32_t slot = 0;
    storeSlot(context->colourIndexPrecision, &slot,
              static_cast<uint32_t>(kept.colourStart + placeOfColour(kept.colours, kept.colourCount, rgb)));
    return slot;
}

const char *keptFontOfIndex(CgiContext *context, uint32_t indexSlot) {
    const CgiSentTables &kept = context->sentTables;
    if (kept.fontCount == 0 || kept.fonts == nullptr) return kNoName;
    // Font indexes count from 1. With three fonts kept, 3 gives fonts[2], while 0, 4 or a negative
    // value falls back to fonts[0]. The name returned still belongs to the context and lasts until
    // the list is replaced or freed.
    const int32_t k = static_cast<int16_t>(_pCix_to_CLONG(context, &indexSlot));
    return k >= 1 && uint32_t(k) <= kept.fontCount ? kept.fonts[k - 1] : kept.fonts[0];
}

uint32_t keptIndexOfFont(CgiContext *context, const char *name) {
    const CgiSentTables &kept = context->sentTables;
    // A null or unknown name gives 1, the same first font that keptFontOfIndex falls back to. The
    // comparison ignores case, and of equal names the first wins.
    int32_t index = 1;
    for (uint32_t k = 0; name != nullptr && k < kept.fontCount && kept.fonts != nullptr; ++k) {
        if (stricmp(kept.fonts[k], name) == 0) {
            index = static_cast<int32_t>(k + 1);
            break;
        }
    }
    uint32_t slot = 0;
    _CLONG_to_Cix(context, &slot, index);
    return slot;
}

}  // namespace

DirectColour colourInTable(CgiContext *context, uint32_t start, uint32_t count, const uint8_t *colours,
                           uint32_t index) {
    DirectColour colour{};
    // Summed in 64 bits so that a high start index plus the count cannot wrap.
    const uint64_t end = uint64_t{start} + count;
    // An index that is negative as a signed value or past the end becomes index 0, which is not
    // always the first entry. With start 16 and count 4, index 18 reads bytes 6 to 8, but 20
    // becomes 0, lies below the start and gives black; with start 0 it would give the first entry.
    if (static_cast<int32_t>(index) < 0 || index >= end) index = 0;
    uint8_t rgb[kRgbBytes] = {};  // black below the start index
    if (index >= start && colours != nullptr) std::memcpy(rgb, colours + size_t(index - start) * kRgbBytes, kRgbBytes);
    _Vcd_to_Ccd(context, rgb, colour.slots);
    return colour;
}

// The exact pass has to come first, because the nearest-colour search can pass over an identical
// entry: 10, 10, 12 counts as grey when it is the input but not when it is a table entry.
int64_t placeOfColour(const uint8_t *colours, uint32_t count, const uint8_t *rgb) {
    for (uint32_t k = 0; k < count && colours != nullptr; ++k) {
        if (std::memcmp(colours + size_t(k) * kRgbBytes, rgb, kRgbBytes) == 0) return k;
    }
    return EmFindNearestColr(nullptr, rgb[0], rgb[1], rgb[2], colours, static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX)));
}

extern "C" int32_t EmFindNearestColr(CGIHANDLE, int16_t r, int16_t g, int16_t b, const uint8_t *palette,
                                     int32_t count) {
    auto near = [](int a, int c) { return a - c <= kGreyTolerance && c - a <= kGreyTolerance; };
    // All three pairs are tested, since closeness does not carry over: 100, 103, 98 has two pairs
    // within 4, but 103 and 98 differ by 5, so it is not grey.
    const bool greyInput = near(r, g) && near(g, b) && near(r, b);
    // The answer when no entry is of the input's class, or the palette is null or empty.
    int32_t best = 1;
    uint32_t bestDistance = UINT32_MAX;
    bool found = false;
    for (int32_t k = 0; palette != nullptr && k < count; ++k) {
        const uint8_t *entry = palette + size_t(k) * kRgbBytes;
        const bool greyEntry = entry[0] == entry[1] && entry[1] == entry[2];
        // Greys match only exact greys and colours only colours, whatever the distance: for input
        // 100, 100, 100 the entry 0, 0, 0 is chosen over 101, 100, 100.
        if (greyEntry != greyInput) continue;
        // Each square fits an int even for the extreme 16-bit inputs, but the sum of three may
        // not, so they are added unsigned.
        auto square = [](int a, int c) { return uint32_t((a - c) * (a - c)); };
        uint32_t distance = square(r, entry[0]) + square(g, entry[1]) + square(b, entry[2]);
        // Strictly less, so of equally near entries the first is kept.
        if (!found || distance < bestDistance) {
            found = true;
            best = k;
            bestDistance = distance;
            if (distance == 0) break;
        }
    }
    return best;
}

// False means only that memory ran out, and the table kept before is then still in place. A count
// of zero or less, or null colours, empties the table.
bool keepSentColourTable(CgiContext *context, const void *startSlot, int32_t n, const void *colours) {
    if (servingTables(context) != nullptr) return true;
    uint8_t *rgb = nullptr;
    const uint32_t count = n > 0 && colours != nullptr ? uint32_t(n) : 0;
    if (count != 0) {
        rgb = static_cast<uint8_t *>(qorPtrGlobalAlloc(count * kRgbBytes));
        if (rgb == nullptr) return false;
        const auto *in = static_cast<const uint8_t *>(colours);
        for (uint32_t j = 0; j < count; ++j) _Ccd_to_Vcd(context, in + size_t(j) * CGI_DIRECT_COLOUR_SLOT_BYTES, rgb + size_t(j) * kRgbBytes);
    }
    // The old table is released only now that the new one is complete.
    CgiSentTables &kept = context->sentTables;
    freeColours(kept);
    kept.colourStart = startSlot != nullptr ? _Cci_to_CLONG(context, startSlot) : 0;
    kept.colourCount = count;
    kept.colours = rgb;
    return true;
}

// The new list is built aside in made and takes the old one's place only when every name is
// copied; on failure the context keeps its former list.
bool keepSentFontList(CgiContext *context, int32_t n, const char *const *names) {
    if (servingTables(context) != nullptr) return true;
    CgiSentTables made{};
    if (n > 0 && names != nullptr) {
        made.fonts = static_cast<char **>(qorPtrGlobalAlloc(uint32_t(n) * uint32_t{sizeof(char *)}));
        if (made.fonts == nullptr) return false;
        const uint32_t width = characterBytes(context->characterCoding);
        for (int32_t i = 0; i < n; ++i) {
            made.fonts[i] = copyName(names[i], width);
            if (made.fonts[i] == nullptr) {
                freeFonts(made);
                return false;
            }
            // Raised only after the copy succeeded, so freeFonts(made) never touches an unset
            // entry.
            made.fontCount = uint32_t(i) + 1;
        }
    }
    freeFonts(context->sentTables);
    context->sentTables.fonts = made.fonts;
    context->sentTables.fontCount = made.fontCount;
    return true;
}

void freeSentTables(CgiContext *context) {
    freeColours(context->sentTables);
    freeFonts(context->sentTables);
}

DirectColour colourOfIndex(CgiContext *context, uint32_t indexSlot) {
    if (const EmulatorTableHooks *tables = servingTables(context)) {
        const CgiDirectColour found = tables->colourOfIndex(context, &indexSlot);
        DirectColour colour;
        static_assert(sizeof colour.slots == sizeof found);
        std::memcpy(colour.slots, &found, sizeof colour.slots);
        return colour;
    }
    return keptColourOfIndex(context, indexSlot);
}

uint32_t indexOfColour(CgiContext *context, const DirectColour &colour) {
    // The palette goes to the driver as the picture's colour table, reduced
    // when it is large: its indexes pass through the remap once, here.
    if (const EmulatorTableHooks *tables = servingTables(context)) {
        return remappedIndex(context, tables->indexOfColour(context, colour.slots).u32);
    }
    // The kept table holds what the driver received, so its index does not go through the remap.
    return keptIndexOfColour(context, colour);
}

const char *fontOfIndex(CgiContext *context, uint32_t indexSlot) {
    const EmulatorTableHooks *tables = servingTables(context);
    // A null answer from the emulator also falls through to the kept list. For fonts alone, having
    // serving tables does not settle the lookup.
    const char *name = tables != nullptr ? tables->fontOfIndex(context, &indexSlot) : nullptr;
    return name != nullptr ? name : keptFontOfIndex(context, indexSlot);
}

uint32_t indexOfFont(CgiContext *context, const char *name) {
    if (const EmulatorTableHooks *tables = servingTables(context)) return tables->indexOfFont(context, name).u32;
    return keptIndexOfFont(context, name);
}

// The collecting hooks do not depend on whether the emulator serves this context; without a hook
// the call does nothing.
void collectColour(CgiContext *context, const void *direct) {
    const auto collect = emulatorHooks.tables.collectColour;
    if (collect != nullptr) collect(context, direct);
}

void collectColourBytes(CgiContext *context, const uint8_t *rgb) {
    const auto collect = emulatorHooks.tables.collectColourBytes;
    if (collect != nullptr) collect(context, rgb);
}

void collectFont(CgiContext *context, const char *name) {
    const auto collect = emulatorHooks.tables.collectFont;
    if (collect != nullptr) collect(context, name);
}

uint32_t remappedIndex(const CgiContext *context, uint32_t indexSlot) {
    if (context->remapActive == 0 || context->colourRemapTable == nullptr) return indexSlot;
    const uint32_t entries = GlobalSize(GlobalHandle(context->colourRemapTable)) / kRemapEntryBytes;
    // Read as a signed 16-bit value, so an index from 32768 to 65535 turns negative and is
    // returned unchanged, like one past the last entry. A block of 1024 bytes has 256 entries, so
    // 255 is remapped and 256 is not.
    const auto index = static_cast<int16_t>(unsignedSlot(context->colourIndexPrecision, &indexSlot));
    if (index < 0 || uint32_t(index) >= entries) return indexSlot;
    return context->colourRemapTable[index];
}
