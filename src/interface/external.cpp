// The external elements (message, application data) and the chart
// remapping that application data with the chart identifier goes through:
// the layouts of the chart record types, the chart colour table and font
// list the context builds from the chart's own table records, and the chart
// flags.

#include "twem/external.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "encoding/chart_flags_internal.h"
#include "encoding/context_internal.h"
#include "encoding/emulator_hooks_internal.h"
#include "encoding/table_lookup_internal.h"
#include "interface/emit_internal.h"
#include "twem/colour_table.h"
#include "twem/convert.h"
#include "twem/font_table.h"
#include "twem/memory.h"

namespace {

constexpr ElementRow kMessage = element(CGI_EL_MESSAGE);
constexpr ElementRow kApplicationData = element(CGI_EL_APPLICATION_DATA);

// A chart record: u16 type, u16 payload length (not trusted), payload.
constexpr uint32_t kRecordHeader = 4;

constexpr uint16_t kChartBegin = 0;
constexpr uint16_t kChartEnd = 1;
constexpr uint16_t kSendTables = 508;
constexpr uint16_t kTextItems = 800;

constexpr uint8_t kNoReference = 0xFF;   // a skipped colour, or the flag that a font follows
constexpr char kNoChartOpen = '.';       // payload byte 3 of a chart begin that opens no chart
constexpr uint32_t kChartBeginMark = 3;

constexpr uint32_t kRowBytes = sizeof(CgiDirectColour);
static_assert(kRowBytes == 12, "a chart colour row is a direct colour operand");
constexpr uint32_t kRgbBytes = 3;
constexpr uint32_t kTableCount = 2;      // the i16 count before the entries of a table record

// Type 800: a u32 at +8 whose bits 16 to 19 count the items, a string at +12.
constexpr uint32_t kTextItemWord = 8;
constexpr uint32_t kTextItemString = 12;

// What sits at an offset of a payload.
enum class Ref : uint8_t {
    Colour,        // a colour reference, remapped whatever its value
    ColourUnless,  // a colour reference, skipped when 0xFF
    Font,          // a font reference
    FontIfFlag,    // a flag byte; when 0xFF a font reference 2 bytes on
    Item16,        // colour at +8, flagged font at +10
    Item24,        // colours at +2 and +6 (each unless 0xFF), flagged font at +18
};

constexpr uint32_t extentOf(Ref ref) {
    switch (ref) {
    case Ref::Colour:
    case Ref::ColourUnless: return 1;
    case Ref::Font: return 2;
    case Ref::FontIfFlag: return 4;
    case Ref::Item16: return 16;
    case Ref::Item24: return 24;
    }
    return 0;
}

// count references (or items) of one kind, stride bytes apart from offset.
struct Run {
    uint16_t type;
    Ref ref;
    uint16_t offset;
    uint16_t count;
    uint16_t stride;
};

constexpr Run single(uint16_t type, uint16_t offset, Ref ref = Ref::Colour) { return {type, ref, offset, 1, 0}; }
constexpr Run items16(uint16_t type, uint16_t offset, uint16_t count) { return {type, Ref::Item16, offset, count, 16}; }

// Every chart record type with references, in the order they are processed
// (which is the order registration appends to the emulator's tables).
constexpr Run kRuns[] = {
    // 710: 6 groups of 348 bytes, each with 10 24-byte items from +112.
    {710, Ref::Item24, 112 + 0 * 348, 10, 24},
    {710, Ref::Item24, 112 + 1 * 348, 10, 24},
    {710, Ref::Item24, 112 + 2 * 348, 10, 24},
    {710, Ref::Item24, 112 + 3 * 348, 10, 24},
    {710, Ref::Item24, 112 + 4 * 348, 10, 24},
    {710, Ref::Item24, 112 + 5 * 348, 10, 24},
    items16(712, 8, 3),
    {820, Ref::Colour, 6, 6, 1},
    items16(906, 0, 9),
    {910, Ref::Colour, 1, 3, 1},
    // 914: three 52-byte blocks; their six colours first, then their fonts.
    {914, Ref::ColourUnless, 30 + 0 * 52, 2, 4},
    {914, Ref::ColourUnless, 30 + 1 * 52, 2, 4},
    {914, Ref::ColourUnless, 30 + 2 * 52, 2, 4},
    {914, Ref::FontIfFlag, 46, 3, 52},
    items16(1002, 0, 3),
    single(1006, 1),
    items16(1102, 0, 7),
    single(1106, 2),
    {1108, Ref::Colour, 2, 48, 4},
    {1110, Ref::Colour, 2, 2, 1},
    items16(1202, 0, 9),
    single(1206, 5),
    {1210, Ref::Colour, 3, 2, 1},
    single(1212, 2),
    {1212, Ref::Colour, 48, 10, 48},
    single(1216, 2),
    {1304, Ref::Colour, 5, 2, 1},
    {1306, Ref::Colour, 4, 2, 1},
    items16(1308, 0, 20),
    single(1316, 3),
    single(1402, 80),
    {1404, Ref::Colour, 1, 2, 1},
    {1406, Ref::Colour, 9, 2, 4},
    {1408, Ref::Colour, 28, 2, 1},
    items16(1412, 0, 16),
    {1418, Ref::Colour, 4, 2, 1},
    // 1563, 1564: the colour at +12 before the font at +4.
    single(1563, 12),
    single(1563, 4, Ref::Font),
    single(1564, 12),
    single(1564, 4, Ref::Font),
};

constexpr uint32_t runEnd(const Run &run) {
    return run.offset + uint32_t(run.count - 1) * run.stride + extentOf(run.ref);
}

void colourAt(CgiContext *c, uint8_t *at, bool skipNone) {
    if (skipNone && *at == kNoReference) return;
    AddColorTo(c, at);
}

void fontIfFlagged(CgiContext *c, uint8_t *flag) {
    if (*flag == kNoReference) AddFontTo(c, flag + 2);
}

void process(CgiContext *c, uint8_t *payload, const Run &run) {
    for (uint32_t i = 0; i < run.count; ++i) {
        uint8_t *at = payload + run.offset + size_t(i) * run.stride;
        switch (run.ref) {
        case Ref::Colour: colourAt(c, at, false); break;
        case Ref::ColourUnless: colourAt(c, at, true); break;
        case Ref::Font: AddFontTo(c, at); break;
        case Ref::FontIfFlag: fontIfFlagged(c, at); break;
        case Ref::Item16:
            colourAt(c, at + 8, false);
            fontIfFlagged(c, at + 10);
            break;
        case Ref::Item24:
            colourAt(c, at + 2, true);
            colourAt(c, at + 6, true);
            fontIfFlagged(c, at + 18);
            break;
        }
    }
}

// The references of a type from the table; a payload shorter than any of
// them is left as it is.
void processType(CgiContext *c, uint16_t type, uint8_t *payload, uint32_t size) {
    const Run *first = std::find_if(std::begin(kRuns), std::end(kRuns), [type](const Run &r) { return r.type == type; });
    const Run *last = std::find_if(first, std::end(kRuns), [type](const Run &r) { return r.type != type; });
    for (const Run *run = first; run != last; ++run) {
        if (runEnd(*run) > size) return;
    }
    for (const Run *run = first; run != last; ++run) process(c, payload, *run);
}

// Type 800: the items follow the string's terminator, unaligned.  A string
// without a terminator or items running past the payload leave it as it is.
void processTextItems(CgiContext *c, uint8_t *payload, uint32_t size) {
    if (size < kTextItemString) return;
    uint32_t word;
    std::memcpy(&word, payload + kTextItemWord, sizeof word);
    const uint16_t count = (word >> 16) & 0xF;
    const uint32_t room = size - kTextItemString;
    const size_t length = strnlen(reinterpret_cast<const char *>(payload + kTextItemString), room);
    if (length == room) return;
    const uint32_t items = kTextItemString + uint32_t(length) + 1;
    if (count == 0) return;
    const Run run{kTextItems, Ref::Item24, 0, count, 24};
    if (items + runEnd(run) > size) return;
    process(c, payload + items, run);
}

// Entries of a table record of entryBytes each that its payload really
// holds: the record's own count, cut to what is there (none when negative).
uint32_t tableEntries(const uint8_t *payload, uint32_t size, uint32_t entryBytes) {
    int16_t n;
    std::memcpy(&n, payload, sizeof n);
    if (n <= 0) return 0;
    return std::min<uint32_t>(uint32_t(n), (size - kTableCount) / entryBytes);
}

// Type 1560: the chart colour table, its rows kept when it grows.
int32_t chartColourRecord(CgiContext *c, const uint8_t *payload, uint32_t size) {
    if (size >= kTableCount) {
        const uint32_t n = tableEntries(payload, size, kRgbBytes);
        auto &table = c->chartColourTable;
        if (table.rows == nullptr) {
            table.rows = qorPtrGlobalAlloc(n * kRowBytes);
        } else if (table.count < int32_t(n)) {
            // A failed reallocation frees the old rows: the table is left without.
            table.rows = qorPtrGlobalReAlloc(table.rows, n * kRowBytes, kChartRowFlags);
        }
        if (table.rows != nullptr) {
            auto *rows = static_cast<uint8_t *>(table.rows);
            for (uint32_t j = 0; j < n; ++j) {
                _Vcd_to_Ccd(c, payload + kTableCount + j * kRgbBytes, rows + size_t(j) * kRowBytes);
            }
            table.count = int16_t(n);
        } else {
            table.count = 0;
        }
    }
    return c->collectChartColours == 0 && c->grantedColourMode == 0 ? CHART_REMAP_DROP : CHART_REMAP_WRITE;
}

// Type 1561: the chart font list, made anew.  A name is read no further than
// its slot and always gets a terminator of its own.
int32_t chartFontRecord(CgiContext *c, const uint8_t *payload, uint32_t size) {
    if (size >= kTableCount) {
        auto &list = c->chartFontList;
        if (list.names != nullptr) FreeChartFonts(c);
        const uint32_t n = tableEntries(payload, size, CHART_FONT_SLOT);
        auto **array = static_cast<char **>(qorPtrGlobalAlloc(n * sizeof(char *)));
        if (array != nullptr) {
            list.names = array;
            uint32_t copied = 0;
            for (; copied < n; ++copied) {
                const auto *slot = reinterpret_cast<const char *>(payload + kTableCount + copied * CHART_FONT_SLOT);
                const size_t length = strnlen(slot, CHART_FONT_SLOT);
                auto *copy = static_cast<char *>(qorPtrGlobalAlloc(uint32_t(length) + 1));
                if (copy == nullptr) break;
                std::memcpy(copy, slot, length);
                copy[length] = 0;
                array[copied] = copy;
            }
            list.count = uint16_t(copied);
        }
    }
    return c->collectChartFonts == 0 && c->grantedFontMode == 0 ? CHART_REMAP_DROP : CHART_REMAP_WRITE;
}

// Type 1: closes the chart; after the picture's end the picture's colour
// level and palette are cleaned up here rather than at the end picture.
void chartEnd(CgiContext *c) {
    c->chartFlags &= uint8_t(~kChartOpen);
    if ((c->chartFlags & kChartPictureEnded) != 0) {
        const bool collect = c->collectChartColours != 0;
        const bool indexed = c->grantedColourMode == 0;
        const EmulatorTableHooks &emulator = emulatorHooks.tables;
        if (collect || indexed) callHook(emulator.leavePictureColours);
        if (collect) callHook(emulator.writePicturePalette);
        if (collect || indexed) callHook(emulator.emptyPicturePalette);
        c->chartFlags &= uint8_t(~kChartPictureEnded);
    }
    qorPtrGlobalFree(c->chartColourTable.rows);
    c->chartColourTable.rows = nullptr;
    c->chartColourTable.count = 0;
}

int32_t remapRecord(CgiContext *c, uint8_t *data, uint32_t length) {
    if (length < kRecordHeader) return CHART_REMAP_WRITE;
    uint16_t type;
    std::memcpy(&type, data, sizeof type);
    uint8_t *payload = data + kRecordHeader;
    const uint32_t size = length - kRecordHeader;
    switch (type) {
    case kChartBegin:
        if (size > kChartBeginMark && payload[kChartBeginMark] != kNoChartOpen) c->chartFlags |= kChartOpen;
        break;
    case kChartEnd: chartEnd(c); break;
    case kSendTables: return CHART_REMAP_WRITE_SEND;
    case CHART_COLOUR_RECORD: return chartColourRecord(c, payload, size);
    case CHART_FONT_RECORD: return chartFontRecord(c, payload, size);
    case kTextItems: processTextItems(c, payload, size); break;
    default: processType(c, type, payload, size); break;
    }
    return CHART_REMAP_WRITE;
}

}  // namespace

extern "C" {

CGIHANDLE CMsg(CGIHANDLE h, int16_t flag, const char *text) {
    return emit(h, kMessage, {enums(flag), str(text)});
}

CGIHANDLE CApplData(CGIHANDLE h, const void *id, int16_t length, void *data) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    int32_t result = CHART_REMAP_WRITE;
    if ((c->chartFlags & kChartSendingTables) == 0 && id != nullptr) {
        CgiIntSlot copy;
        std::memcpy(&copy, id, sizeof copy);
        result = RemapChartingIndices(h, &copy, data, length);
    }
    if (result != CHART_REMAP_DROP) {
        emit(h, kApplicationData, {ops(CGI_W_INTEGER, 1, id), ops(CGI_W_DATA_RECORD, length, data)});
    }
    if (result == CHART_REMAP_WRITE_SEND) {
        // The tables follow the record that asked for them.
        c->chartFlags |= kChartSendingTables;
        if (c->collectChartColours != 0 && c->requestedColourMode == 0) callHook(emulatorHooks.tables.sendChartColours);
        if (c->collectChartFonts != 0 && c->requestedFontMode == 0) callHook(emulatorHooks.tables.sendChartFonts);
        c->chartFlags &= uint8_t(~kChartSendingTables);
    }
    CgiGlobalUnlock(h);
    return h;
}

int32_t RemapChartingIndices(CGIHANDLE h, const void *id, void *data, int32_t length) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr || id == nullptr) return CHART_REMAP_WRITE;
    int32_t result = CHART_REMAP_WRITE;
    if (_Cint_to_CLONG(h, id) == CHART_APPL_DATA_ID) {
        c->chartFlags |= kChartDataSeen;
        if (data != nullptr && length > 0) result = remapRecord(c, static_cast<uint8_t *>(data), uint32_t(length));
    }
    CgiGlobalUnlock(h);
    return result;
}

void AddColorTo(CGIHANDLE h, uint8_t *ref) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr || ref == nullptr) return;
    const auto &table = c->chartColourTable;
    if (table.rows != nullptr && *ref >= table.count) {
        *ref = 0;
    } else if (table.rows != nullptr) {
        const uint8_t *row = static_cast<const uint8_t *>(table.rows) + size_t(*ref) * kRowBytes;
        const auto paletteIndex = emulatorHooks.tables.indexOfColour;
        if (c->collectChartColours != 0) {
            collectColour(h, row);
        } else if (c->grantedColourMode == 0) {
            // Index 0 while no emulator block lives; a palette index passes
            // the remap into a reduced colour table as the writers' do.
            uint32_t index = paletteIndex != nullptr ? remappedIndex(c, paletteIndex(h, row).u32) : 0;
            *ref = uint8_t(_Cci_to_CLONG(h, &index));
        }
    }
    CgiGlobalUnlock(h);
}

void AddFontTo(CGIHANDLE h, void *ref) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr || ref == nullptr) return;
    const auto &list = c->chartFontList;
    if (list.names != nullptr) {
        uint16_t value;
        std::memcpy(&value, ref, sizeof value);
        const uint8_t k = uint8_t(value);
        if (k >= list.count) {
            value = 0;
        } else {
            const char *name = static_cast<char *const *>(list.names)[k];
            if (name == nullptr) name = "";
            const auto fontIndex = emulatorHooks.tables.indexOfFont;
            if (c->collectChartFonts != 0) {
                collectFont(h, name);
            } else if (c->grantedFontMode == 0) {
                // The first font (index 1) while no emulator block lives.
                value = 0;
                if (fontIndex != nullptr) {
                    const CgiIntSlot index = fontIndex(h, name);
                    value = uint16_t(_Cix_to_CLONG(h, &index) - 1);
                }
            }
        }
        std::memcpy(ref, &value, sizeof value);
    }
    CgiGlobalUnlock(h);
}

void FreeChartFonts(CGIHANDLE h) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return;
    auto &list = c->chartFontList;
    if (list.names != nullptr) {
        auto **names = static_cast<char **>(list.names);
        for (uint32_t i = 0; i < list.count; ++i) qorPtrGlobalFree(names[i]);
        qorPtrGlobalFree(names);
    }
    list.names = nullptr;
    list.count = 0;
    CgiGlobalUnlock(h);
}

}  // extern "C"
