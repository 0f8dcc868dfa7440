// The emulator's colours: the producer's captured colour tables, the picture
// and segment palettes with exact and nearest-colour lookup, the palette
// records of the colour file, and the chart colour and font records.

#include "emulator/core/colour_table_internal.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "encoding/chart_flags_internal.h"
#include "encoding/context_internal.h"
#include "encoding/convert_internal.h"
#include "encoding/put20_internal.h"
#include "encoding/table_lookup_internal.h"
#include "twem/convert.h"
#include "twem/external.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

constexpr uint32_t kRgbBytes = 3;
constexpr uint32_t kDirectColourBytes = sizeof(CgiDirectColour);
static_assert(kDirectColourBytes == 12, "a direct colour operand is three 4-byte slots");

// Segment states outside a picture body collect into the segment palette.
constexpr uint32_t kSegmentOutsideBody = EMUL_STATE_SEGMENT_IN_METAFILE | EMUL_STATE_SEGMENT_IN_DESCRIPTOR;

// The elements named when memory for their colours runs out.
constexpr int32_t kColourTableCode = CGI_EL_COLOUR_TABLE;
constexpr int32_t kBeginPictureBodyCode = CGI_EL_BEGIN_PICTURE_BODY;

// Buffering while a whole metafile is recorded: the body bit with others.
constexpr uint8_t kBufBody = EMUL_BUF_PICTURE_BODY;


// Chart records: kind, length - 4 and count (u16 each), the items, a zero
// trailer.  Their lengths travel as signed 16-bit values.
constexpr uint32_t kChartHeaderBytes = 6;
constexpr uint32_t kChartColourTrailer = 4;
constexpr uint32_t kChartFontTrailer = 66;
constexpr uint32_t kChartLengthLimit = INT16_MAX;
constexpr uint32_t kChartMostColours = (kChartLengthLimit - kChartHeaderBytes - kChartColourTrailer) / kRgbBytes;
constexpr uint32_t kChartMostFonts = (kChartLengthLimit - kChartHeaderBytes - kChartFontTrailer) / CHART_FONT_SLOT;
static_assert(kChartMostColours == 10919 && kChartMostFonts == 503);

CgiIntSlot colourIndexOperand(CgiContext *context, int32_t index) {
    CgiIntSlot slot{};
    if (context != nullptr) _CLONG_to_Cci(context, &slot, index);
    return slot;
}

// A palette holds each of the 2^24 colours once at most; the bound keeps
// the index's size (8 bytes a slot, at most 2^25 slots) in range for any
// count.
constexpr uint32_t kMostIndexedColours = 1u << 24;

uint32_t rgbKey(const uint8_t *rgb) {
    return uint32_t{rgb[0]} | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]} << 16;
}

// The index slot that holds the colour of key, or the empty slot its probe
// ends at.  A slot holds the key in its high word and position + 1 in its
// low word, so that the probe reads no colour of the palette.
uint64_t &slotOf(EmPalette &palette, uint32_t key) {
    const uint32_t mask = palette.lookupSlots - 1;
    // The upper half of a 64-bit Fibonacci product: every bit of the key
    // moves it, so that close colours spread over the slots.
    const auto h = static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 32);
    for (uint32_t slot = h & mask;; slot = (slot + 1) & mask) {
        uint64_t &held = palette.lookup[slot];
        if (held == 0 || uint32_t(held >> 32) == key) return held;
    }
}

// Enters the colour at position into the index, unless an earlier position
// holds the same colour.
void enterColour(EmPalette &palette, uint32_t position) {
    const uint32_t key = rgbKey(palette.rgb + size_t(position) * kRgbBytes);
    uint64_t &slot = slotOf(palette, key);
    if (slot == 0) slot = uint64_t{key} << 32 | (position + 1);
}

// Whether the index holds every colour of the palette, made or grown (and
// then filled again) as needed.  False for a palette small enough to scan,
// or when no index could be had: the caller then scans, which finds the
// same entry.
bool indexCovers(EmPalette &palette) {
    if (palette.count < kIndexedPaletteColours || palette.count > kMostIndexedColours || palette.rgb == nullptr) {
        return false;
    }
    if (palette.lookupSlots / 2 < palette.count) {
        uint32_t slots = std::max<uint32_t>(palette.lookupSlots, 2 * kIndexedPaletteColours);
        while (slots / 2 < palette.count) slots *= 2;
        auto *grown = static_cast<uint64_t *>(qorPtrGlobalAlloc(slots * uint32_t{sizeof(uint64_t)}));
        if (grown == nullptr) return false;
        std::memset(grown, 0, size_t(slots) * sizeof(uint64_t));
        if (palette.lookup != nullptr) qorPtrGlobalFree(palette.lookup);
        palette.lookup = grown;
        palette.lookupSlots = slots;
        palette.entered = 0;
    }
    for (; palette.entered < palette.count; ++palette.entered) enterColour(palette, palette.entered);
    return true;
}

int64_t scannedIndex(const EmPalette &palette, const uint8_t *rgb) {
    for (uint32_t k = 0; k < palette.count && palette.rgb != nullptr; ++k) {
        if (std::memcmp(palette.rgb + size_t(k) * kRgbBytes, rgb, kRgbBytes) == 0) return k;
    }
    return -1;
}

[[gnu::noinline]] int64_t indexedIndex(EmPalette &palette, const uint8_t *rgb) {
    if (!indexCovers(palette)) return scannedIndex(palette, rgb);
    const uint64_t slot = slotOf(palette, rgbKey(rgb));
    return slot == 0 ? -1 : int64_t(uint32_t(slot)) - 1;
}

// The first entry equal to rgb in all three bytes, or -1.
int64_t exactIndex(EmPalette &palette, const uint8_t *rgb) {
    return palette.count < kIndexedPaletteColours ? scannedIndex(palette, rgb) : indexedIndex(palette, rgb);
}

// Makes room for one more colour: a new store one step larger (allocate,
// copy, free, so that a failure keeps the old store and its colours).
bool growPalette(EmPalette &palette) {
    if (palette.count < palette.capacity) return true;
    uint64_t colours = uint64_t{palette.capacity} + kPaletteStep;
    uint64_t bytes = colours * kRgbBytes;
    if (bytes > UINT32_MAX) return false;
    auto *grown = static_cast<uint8_t *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)));
    if (grown == nullptr) return false;
    if (palette.rgb != nullptr) {
        std::memcpy(grown, palette.rgb, size_t(palette.count) * kRgbBytes);
        qorPtrGlobalFree(palette.rgb);
    }
    palette.rgb = grown;
    palette.capacity = static_cast<uint32_t>(colours);
    return true;
}

void emptyPalette(EmPalette &palette) {
    if (palette.rgb != nullptr) qorPtrGlobalFree(palette.rgb);
    if (palette.lookup != nullptr) qorPtrGlobalFree(palette.lookup);
    palette = EmPalette{};
}

// Entries the colour-table stack's array has room for.
uint32_t entryCapacity(const EmulDepthStack &stack) {
    if (stack.entries.colours == nullptr) return 0;
    return GlobalSize(qorPtrGlobalHandle(stack.entries.colours)) / sizeof(EmColrTableEntry);
}

// Makes room for one more entry (allocate, copy, free on growth).
bool growEntries(EmulDepthStack &stack) {
    uint32_t capacity = entryCapacity(stack);
    if (stack.depth < capacity) return true;
    uint64_t bytes = (uint64_t{stack.depth} + 4) * sizeof(EmColrTableEntry);
    if (bytes > UINT32_MAX) return false;
    auto *grown = static_cast<EmColrTableEntry *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)));
    if (grown == nullptr) return false;
    if (stack.entries.colours != nullptr) {
        std::memcpy(grown, stack.entries.colours, size_t(stack.depth) * sizeof(EmColrTableEntry));
        qorPtrGlobalFree(stack.entries.colours);
    }
    stack.entries.colours = grown;
    return true;
}

// Hands a chart record on as application data: the identifier as an integer
// operand, the record as a data record.  The record is written as it is:
// the chart flag of tables being sent keeps the chart remapping off it.
void sendChartRecord(CgiContext *context, uint8_t *record, uint32_t length) {
    CgiIntSlot id{};
    _CLONG_to_Cint(context, &id, CHART_APPL_DATA_ID);
    const uint8_t sending = context->chartFlags & kChartSendingTables;
    context->chartFlags |= kChartSendingTables;
    CApplData(context, &id, static_cast<int16_t>(length), record);
    context->chartFlags = uint8_t((context->chartFlags & ~kChartSendingTables) | sending);
}

// A chart record of kind with n items of itemBytes, zero-filled, its header
// written; null when memory failed, which the producer is told (the chart
// then goes out without its colours or fonts).  *length is its total length.
uint8_t *newChartRecord(uint16_t kind, uint32_t n, uint32_t itemBytes, uint32_t trailer, uint32_t *length) {
    *length = kChartHeaderBytes + n * itemBytes + trailer;
    auto *record = static_cast<uint8_t *>(qorPtrGlobalAlloc(*length));
    if (record == nullptr) {
        reportNoMemory(lpEmulData, kEmulProducerElement);
        return nullptr;
    }
    const uint16_t header[3] = {kind, static_cast<uint16_t>(*length - 4), static_cast<uint16_t>(n)};
    std::memcpy(record, header, sizeof header);
    return record;
}

// The current palette's index of the 8-bit colour, added when the palette
// has no entry of it yet; -1 when it cannot join the palette, which the
// producer is told (the colour is then written as index 0, which the driver
// shows in another colour).
int64_t paletteIndex(EmulData *e, const uint8_t *rgb) {
    EmPalette &palette = (e->state & kSegmentOutsideBody) != 0 ? e->palettes.segment : e->palettes.picture;
    int64_t index = exactIndex(palette, rgb);
    if (index >= 0) return index;
    if (!growPalette(palette)) {
        reportNoMemory(e, kEmulProducerElement);
        return -1;
    }
    index = palette.count;
    std::memcpy(palette.rgb + size_t(index) * kRgbBytes, rgb, kRgbBytes);
    palette.count++;
    return index;
}

// AddColr's work on a context known live, or none (null): the palette
// index of the colour, as an index slot of the context.
CgiIntSlot addColour(EmulData *e, const CgiContext *live, const void *direct) {
    uint8_t rgb[kRgbBytes] = {};
    if (live != nullptr) directColourBytes(live, direct, rgb);
    const int64_t index = std::max<int64_t>(paletteIndex(e, rgb), 0);
    CgiIntSlot slot{};
    if (live != nullptr) storeSlot(live->colourIndexPrecision, &slot, static_cast<uint32_t>(index));
    return slot;
}

}  // namespace

void freeColourTables(EmulData *e) {
    EmulDepthStack &stack = e->colourTables;
    for (uint32_t i = 0; i < stack.depth && stack.entries.colours != nullptr; ++i) {
        if (stack.entries.colours[i].rgb != nullptr) qorPtrGlobalFree(stack.entries.colours[i].rgb);
    }
    if (stack.entries.colours != nullptr) qorPtrGlobalFree(stack.entries.colours);
    stack.entries.colours = nullptr;
    stack.depth = 0;
    emptyPalette(e->palettes.picture);
    emptyPalette(e->palettes.segment);
}

// Colours of segments defined outside pictures belong to every picture:
// each goes into the picture palette (AddColr, outside a segment
// definition), after the picture's own colours.
void mergeSegmentPalette(EmulData *e) {
    CgiContext *second = CgiGlobalLock(e->second);
    if (second == nullptr) return;
    for (uint32_t k = 0; k < e->palettes.segment.count; ++k) {
        CgiDirectColour colour{};
        _Vcd_to_Ccd(second, e->palettes.segment.rgb + size_t(k) * kRgbBytes, &colour);
        AddColr(second, &colour);
    }
    CgiGlobalUnlock(e->second);
}

CgiIntSlot addColourHeld(CgiContext *context, const void *direct) {
    EmulData *e = lpEmulData;
    if (e == nullptr || context == nullptr || direct == nullptr) return colourIndexOperand(context, 0);
    return addColour(e, context, direct);
}

void addColourBytesHeld(CgiContext *context, const uint8_t *rgb) {
    EmulData *e = lpEmulData;
    if (e == nullptr || context == nullptr || rgb == nullptr) return;
    paletteIndex(e, rgb);
}

extern "C" {

CgiIntSlot AddColr(CGIHANDLE context, const void *direct) {
    EmulData *e = lpEmulData;
    if (e == nullptr || context == nullptr || direct == nullptr) return colourIndexOperand(context, 0);
    // The handle is looked at once for both conversions: on a handle that
    // is not live they convert nothing, leaving black and the zero slot, as
    // _Ccd_to_Vcd and _CLONG_to_Cci do.
    return addColour(e, liveContext(context), direct);
}

CgiIntSlot GetColrIndex(CGIHANDLE context, const void *direct) {
    EmulData *e = lpEmulData;
    if (e == nullptr || context == nullptr || direct == nullptr) return colourIndexOperand(context, 0);
    EmPalette &palette = e->palettes.picture;
    uint8_t rgb[kRgbBytes] = {};
    _Ccd_to_Vcd(context, direct, rgb);
    // The palette's own entry, else its nearest colour.
    int64_t place = exactIndex(palette, rgb);
    if (place < 0) place = placeOfColour(palette.rgb, palette.count, rgb);
    return colourIndexOperand(context, static_cast<int32_t>(place));
}

CgiDirectColour GetColrDirect(CGIHANDLE context, const void *indexSlot) {
    CgiDirectColour colour{};
    EmulData *e = lpEmulData;
    if (e == nullptr || context == nullptr || e->colourTables.depth == 0 || e->colourTables.entries.colours == nullptr) {
        return colour;
    }
    const EmColrTableEntry &top = e->colourTables.entries.colours[e->colourTables.depth - 1];
    const uint32_t index = indexSlot != nullptr ? _Cci_to_CLONG(context, indexSlot) : 0;
    const DirectColour found = colourInTable(context, top.start, top.count, top.rgb, index);
    static_assert(sizeof found.slots == sizeof colour);
    std::memcpy(&colour, found.slots, sizeof colour);
    return colour;
}

int32_t PushColorTable(const CgiElementBuffer *element, uint32_t length) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || length < CGI_ELEMENT_HEADER_SIZE) return 0;
    const uint8_t *at = CGI_ELEMENT_OPERANDS(element);
    uint32_t bytes = std::min(element->length, length - CGI_ELEMENT_HEADER_SIZE);

    // Without a start index the element holds no colours: an empty table.
    EmColrTableEntry entry{};
    if (bytes >= sizeof(uint32_t)) {
        entry.start = load<uint32_t>(at);
        entry.count = (bytes - sizeof(uint32_t)) / kRgbBytes;
    }
    // A table that cannot be kept leaves the indexed colours of its level
    // without their direct colours: the producer is told.
    if (entry.count != 0) {
        entry.rgb = static_cast<uint8_t *>(qorPtrGlobalAlloc(entry.count * kRgbBytes));
        if (entry.rgb == nullptr) {
            reportNoMemory(e, kColourTableCode);
            return 0;
        }
        std::memcpy(entry.rgb, at + sizeof(uint32_t), size_t(entry.count) * kRgbBytes);
    }
    EmulDepthStack &stack = e->colourTables;
    if (!growEntries(stack)) {
        if (entry.rgb != nullptr) qorPtrGlobalFree(entry.rgb);
        reportNoMemory(e, kColourTableCode);
        return 0;
    }
    stack.entries.colours[stack.depth++] = entry;
    return 1;
}

void PopColorTable(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->colourTables.depth == 0 || e->colourTables.entries.colours == nullptr) return;
    EmulDepthStack &stack = e->colourTables;
    EmColrTableEntry &top = stack.entries.colours[--stack.depth];
    if (top.rgb != nullptr) qorPtrGlobalFree(top.rgb);
    top = EmColrTableEntry{};
    if (stack.depth == 0) {
        qorPtrGlobalFree(stack.entries.colours);
        stack.entries.colours = nullptr;
    }
}

void em_EndpCleanup(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmulDepthStack &stack = e->colourTables;
    if (stack.levelsBeyond == 0) {
        // The table captured at this level ends with it.
        uint8_t &flag = depthFlag(stack);
        if (flag != 0) PopColorTable();
        flag = 0;
    }
    leaveDepthLevel(stack);
}

void em_FreePicColorTable(void) {
    if (lpEmulData != nullptr) emptyPalette(lpEmulData->palettes.picture);
}

void em_WriteCt(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    CgiContext *producer = CgiGlobalLock(e->producer);
    if (producer != nullptr && (producer->chartFlags & kChartOpen) != 0) {
        // The chart's end record writes the palette when the chart closes.
        CgiGlobalUnlock(e->producer);
        return;
    }
    e->pictureNumber++;
    const uint8_t mode = e->buffering.mode;
    if ((mode & kBufBody) != 0 && mode != kBufBody) {
        EmPalette &palette = e->palettes.picture;
        uint8_t header[kEmulCtRecordHeader];
        header[0] = kEmulCtRecordKind;
        qorNativeToLE(header + 1, e->pictureNumber, 4);
        qorNativeToLE(header + 5, palette.count, 4);
        GHANDLE file = e->buffering.files.colourStream;
        qorWrite(file, header, sizeof header);
        if (palette.count != 0) qorWrite(file, palette.rgb, palette.count * kRgbBytes);
        emptyPalette(palette);
    }
    // With the body alone buffered (mode exactly 1) and one producer, the
    // body is replayed right after this (BufData calls termbuf at END
    // PICTURE), the palette in memory serving as its colour table.
    if (producer != nullptr) CgiGlobalUnlock(e->producer);
}

void ReadColrTable(int32_t pictureNumber) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    CgiContext *second = CgiGlobalLock(e->second);
    GHANDLE file = e->buffering.files.colourStream;

    // What the file holds, so that no count read from it is trusted beyond it.
    const int64_t end = qorSeek(file, 0, 2);
    int64_t position = end > 0 ? qorSeek(file, 0, 0) : -1;
    uint8_t header[kEmulCtRecordHeader];
    while (position >= 0 && end - position >= int64_t{sizeof header}) {
        if (qorRead(file, header, sizeof header) != int32_t{sizeof header}) break;
        position += sizeof header;
        const uint32_t count = readLE32(header + 5);
        const uint64_t bytes = uint64_t{count} * kRgbBytes;
        if (static_cast<int32_t>(count) < 0 || bytes > uint64_t(end - position)) break;
        if (header[0] == kEmulCtRecordKind && static_cast<int32_t>(readLE32(header + 1)) == pictureNumber) {
            EmPalette loaded{};
            loaded.capacity = (count / kPaletteStep + 1) * kPaletteStep;
            loaded.rgb = static_cast<uint8_t *>(qorPtrGlobalAlloc(loaded.capacity * kRgbBytes));
            if (loaded.rgb == nullptr) {
                // The picture goes out without its colour table.
                reportNoMemory(e, kBeginPictureBodyCode);
                break;
            }
            if (qorRead(file, loaded.rgb, static_cast<uint32_t>(bytes)) != static_cast<int32_t>(bytes)) {
                qorPtrGlobalFree(loaded.rgb);
                break;
            }
            loaded.count = count;
            emptyPalette(e->palettes.picture);
            e->palettes.picture = loaded;
            break;
        }
        position = qorSeek(file, static_cast<int32_t>(position + int64_t(bytes)), 0);
        if (position < 0) break;
    }

    mergeSegmentPalette(e);
    qorSeek(file, 0, 0);
    if (second != nullptr) CgiGlobalUnlock(e->second);
}

void em_SendChartCt(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    CgiContext *producer = CgiGlobalLock(e->producer);
    if (producer == nullptr) return;
    const auto &table = producer->chartColourTable;
    if (table.rows != nullptr) {
        const uint32_t n = std::min<uint32_t>(std::max<int16_t>(table.count, 0), kChartMostColours);
        uint32_t length = 0;
        uint8_t *record = newChartRecord(CHART_COLOUR_RECORD, n, kRgbBytes, kChartColourTrailer, &length);
        if (record != nullptr) {
            const auto *rows = static_cast<const uint8_t *>(table.rows);
            for (uint32_t j = 0; j < n; ++j) {
                _Ccd_to_Vcd(producer, rows + size_t(j) * kDirectColourBytes, record + kChartHeaderBytes + j * kRgbBytes);
            }
            sendChartRecord(producer, record, length);
            qorPtrGlobalFree(record);
        }
    }
    CgiGlobalUnlock(e->producer);
}

void em_SendChartFt(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    CgiContext *producer = CgiGlobalLock(e->producer);
    if (producer == nullptr) return;
    const auto &list = producer->chartFontList;
    if (list.count != 0 && list.names != nullptr) {
        const uint32_t n = std::min<uint32_t>(list.count, kChartMostFonts);
        auto *slots = static_cast<char *>(qorPtrGlobalAlloc(n * CHART_FONT_SLOT));
        if (slots != nullptr) {
            const auto *names = static_cast<const char *const *>(list.names);
            for (uint32_t j = 0; j < n; ++j) {
                // A name is cut to its slot, which keeps its terminator.
                if (names[j] != nullptr) {
                    std::strncpy(slots + size_t(j) * CHART_FONT_SLOT, names[j], CHART_FONT_SLOT - 1);
                }
            }
            em_SendChartFtData(static_cast<int16_t>(n), slots);
            qorPtrGlobalFree(slots);
        } else {
            reportNoMemory(e, kEmulProducerElement);
        }
    }
    CgiGlobalUnlock(e->producer);
}

void em_SendChartFtData(int16_t n, const char *names) {
    EmulData *e = lpEmulData;
    if (e == nullptr || (n > 0 && names == nullptr)) return;
    CgiContext *producer = CgiGlobalLock(e->producer);
    if (producer == nullptr) return;
    const uint32_t count = std::min<uint32_t>(std::max<int16_t>(n, 0), kChartMostFonts);
    uint32_t length = 0;
    uint8_t *record = newChartRecord(CHART_FONT_RECORD, count, CHART_FONT_SLOT, kChartFontTrailer, &length);
    if (record != nullptr) {
        if (count != 0) std::memcpy(record + kChartHeaderBytes, names, size_t(count) * CHART_FONT_SLOT);
        // Each slot keeps its terminator whatever the caller put there.
        for (uint32_t j = 0; j < count; ++j) record[kChartHeaderBytes + (j + 1) * CHART_FONT_SLOT - 1] = 0;
        sendChartRecord(producer, record, length);
        qorPtrGlobalFree(record);
    }
    CgiGlobalUnlock(e->producer);
}

}  // extern "C"
