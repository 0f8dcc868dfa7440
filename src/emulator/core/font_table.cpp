// The emulator's font table and the stack of the producer's font lists:
// names to indexes and back, the capture of FONT LIST elements, the parsing
// of a font name, and the typeface block of a mapped name.

#include "emulator/core/font_table_internal.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "encoding/put20_internal.h"
#include "twem/convert.h"
#include "twem/helpers.h"
#include "twem/memory.h"

const FontNameKeyword FontNameKeywords[kFontNameKeywords] = {
    {"MODERN:", FONT_PROPERTY_CLASS, 1},        {"INSCRIPT:", FONT_PROPERTY_CLASS, 2},
    {"BLACK:", FONT_PROPERTY_CLASS, 3},         {"ROMAN:", FONT_PROPERTY_CLASS, 4},
    {"SWISS:", FONT_PROPERTY_CLASS, 5},         {"SCRIPT:", FONT_PROPERTY_CLASS, 6},
    {"ORNAMENTAL:", FONT_PROPERTY_CLASS, 7},    {"SYMBOL:", FONT_PROPERTY_CLASS, 8},
    {"HERSHEY:", FONT_PROPERTY_CLASS, 9},       {"MONOSPACE:", FONT_PROPERTY_CLASS, 1},
    {"SANSERIF:", FONT_PROPERTY_CLASS, 5},      {"SANS:", FONT_PROPERTY_CLASS, 5},
    {"SERIF:", FONT_PROPERTY_CLASS, 4},         {"DECORATIVE:", FONT_PROPERTY_CLASS, 7},
    {"DECOR:", FONT_PROPERTY_CLASS, 7},         {"ORNAM:", FONT_PROPERTY_CLASS, 7},

    {"ULTRA-LIGHT", FONT_PROPERTY_WEIGHT, 1},   {"EXTRA-LIGHT", FONT_PROPERTY_WEIGHT, 2},
    {"SEMI-LIGHT", FONT_PROPERTY_WEIGHT, 4},    {"LIGHT", FONT_PROPERTY_WEIGHT, 3},
    {"MEDIUM", FONT_PROPERTY_WEIGHT, 5},        {"SEMI-BOLD", FONT_PROPERTY_WEIGHT, 6},
    {"EXTRA-BOLD", FONT_PROPERTY_WEIGHT, 8},    {"ULTRA-BOLD", FONT_PROPERTY_WEIGHT, 9},
    {"BOLD", FONT_PROPERTY_WEIGHT, 7},          {"ULTRALIGHT", FONT_PROPERTY_WEIGHT, 1},
    {"EXTRALIGHT", FONT_PROPERTY_WEIGHT, 2},    {"SEMILIGHT", FONT_PROPERTY_WEIGHT, 4},
    {"SEMIBOLD", FONT_PROPERTY_WEIGHT, 6},      {"EXTRABOLD", FONT_PROPERTY_WEIGHT, 8},
    {"ULTRABOLD", FONT_PROPERTY_WEIGHT, 9},     {"THIN", FONT_PROPERTY_WEIGHT, 1},
    {"DEMI-BOLD", FONT_PROPERTY_WEIGHT, 6},     {"DEMIBOLD", FONT_PROPERTY_WEIGHT, 6},
    {"DEMI", FONT_PROPERTY_WEIGHT, 6},          {"HEAVY", FONT_PROPERTY_WEIGHT, 8},
    {"BLACK", FONT_PROPERTY_WEIGHT, 8},

    {"ULTRA-CONDENSED", FONT_PROPERTY_WIDTH, 1}, {"EXTRA-CONDENSED", FONT_PROPERTY_WIDTH, 2},
    {"CONDENSED", FONT_PROPERTY_WIDTH, 3},       {"SEMI-CONDENSED", FONT_PROPERTY_WIDTH, 4},
    {"MEDIUM-EXPANSION", FONT_PROPERTY_WIDTH, 5}, {"SEMI-EXPANDED", FONT_PROPERTY_WIDTH, 6},
    {"EXPANDED", FONT_PROPERTY_WIDTH, 7},        {"EXTRA-EXPANDED", FONT_PROPERTY_WIDTH, 8},
    {"ULTRA-EXPANDED", FONT_PROPERTY_WIDTH, 9},  {"ULTRACONDENSED", FONT_PROPERTY_WIDTH, 1},
    {"EXTRACONDENSED", FONT_PROPERTY_WIDTH, 2},  {"SEMICONDENSED", FONT_PROPERTY_WIDTH, 4},
    {"MEDIUMEXPANSION", FONT_PROPERTY_WIDTH, 5}, {"SEMIEXPANDED", FONT_PROPERTY_WIDTH, 6},
    {"EXTRAEXPANDED", FONT_PROPERTY_WIDTH, 8},   {"ULTRAEXPANDED", FONT_PROPERTY_WIDTH, 9},

    {"UPRIGHT", FONT_PROPERTY_POSTURE, 1},      {"ITALIC", FONT_PROPERTY_POSTURE, 2},
    {"OBLIQUE", FONT_PROPERTY_POSTURE, 2},
};

namespace {

// Bit of a character map's source character set: typeface names given in
// that set are mapped before they are entered in the font table.
constexpr uint32_t kCharSetMapsTypefaces = 0x20000000;
enum CharMapKind { kTypefaceMapBySelector = 1, kTypefaceMap = 2 };

// Characters of a name that GetFontAttr searches for keywords.
constexpr size_t kAttrWorkingChars = 87;

constexpr uint32_t kTypefaceBlockBytes = 128;
// The typeface form is a font name of at most 64 characters: the prefix is
// cut so that '[' and ']' still fit after it.
constexpr uint32_t kTypefacePrefixMost = 61;

const char kNoName[] = "";

// The element a font list that cannot be kept is reported with.
constexpr int32_t kFontListCode = CGI_EL_FONT_LIST;

CgiIntSlot indexOperand(CgiContext *context, int32_t index) {
    CgiIntSlot slot{};
    if (context != nullptr) _CLONG_to_Cix(context, &slot, index);
    return slot;
}

// Makes room for one more name in an array of count names: a new array of
// count + one step when count is at a step (allocate, copy, free, so that a
// failure keeps the old array).  False when memory failed.
bool roomForName(char **&names, uint32_t count) {
    if (names != nullptr && count % kFontArrayStep != 0) return true;
    uint64_t bytes = (uint64_t{count} + kFontArrayStep) * sizeof(char *);
    if (bytes > UINT32_MAX) return false;
    auto *grown = static_cast<char **>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)));
    if (grown == nullptr) return false;
    if (names != nullptr) {
        std::memcpy(grown, names, size_t{count} * sizeof(char *));
        qorPtrGlobalFree(names);
    }
    names = grown;
    return true;
}

// A copy of length bytes and two zero bytes, so that it is terminated
// whether it is read in 8-bit or in 16-bit units; null when memory failed.
char *copyName(const void *text, uint32_t length) {
    if (length > UINT32_MAX - 2) return nullptr;
    auto *copy = static_cast<char *>(qorPtrGlobalAlloc(length + 2));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    copy[length + 1] = '\0';
    return copy;
}

void freeNames(char **names, uint32_t count) {
    if (names == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) qorPtrGlobalFree(names[i]);
    qorPtrGlobalFree(names);
}

// The font-list stack's array resized to entries entries (allocate, copy,
// free); false, with the old array kept, when memory failed.
bool resizeListStack(EmulDepthStack &stack, uint32_t entries) {
    EmFontListEntry *&array = stack.entries.fonts;
    if (entries == 0) {
        if (array != nullptr) qorPtrGlobalFree(array);
        array = nullptr;
        return true;
    }
    uint64_t bytes = uint64_t{entries} * sizeof(EmFontListEntry);
    if (bytes > UINT32_MAX) return false;
    auto *resized = static_cast<EmFontListEntry *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)));
    if (resized == nullptr) return false;
    if (array != nullptr) {
        std::memcpy(resized, array, size_t{std::min(entries, stack.depth)} * sizeof(EmFontListEntry));
        qorPtrGlobalFree(array);
    }
    array = resized;
    return true;
}

// Cuts n characters at position at out of a terminated string.
void cutOut(char *text, size_t at, size_t n) {
    std::memmove(text + at, text + at + n, std::strlen(text + at + n) + 1);
}

void trimSpaces(char *text) {
    size_t lead = std::strspn(text, " ");
    if (lead > 0) cutOut(text, 0, lead);
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

void setProperty(FontAttrRec *attr, const FontNameKeyword &row) {
    switch (row.property) {
    case FONT_PROPERTY_CLASS: attr->familyClass = row.value; break;
    case FONT_PROPERTY_WEIGHT: attr->weight = row.value; break;
    case FONT_PROPERTY_WIDTH: attr->width = row.value; break;
    case FONT_PROPERTY_POSTURE: attr->posture = row.value; break;
    }
}

// The base name's place in the name: the prefix before it (k) and the start
// of the rest behind it.  A base name that is not in the name leaves the
// whole name as the prefix and nothing behind it.
void findBaseName(const uint8_t *name, uint32_t length, const uint8_t *base, uint32_t baseLength, uint32_t *k,
                  uint32_t *rest) {
    for (uint32_t i = 0; i < length && baseLength <= length - i; ++i) {
        if (std::memcmp(name + i, base, baseLength) == 0) {
            *k = i;
            *rest = i + baseLength;
            return;
        }
    }
    *k = length;
    *rest = length;
}

}  // namespace

void emptyFontTable(EmFontTable &table) {
    freeNames(table.names, table.count);
    table.names = nullptr;
    table.count = 0;
}

void emptyFontListStack(EmulData *e) {
    EmulDepthStack &stack = e->fontLists;
    for (uint32_t i = 0; i < stack.depth && stack.entries.fonts != nullptr; ++i) {
        EmFontListEntry &entry = stack.entries.fonts[i];
        freeNames(entry.names, static_cast<uint32_t>(entry.count));
    }
    resizeListStack(stack, 0);
    stack.depth = 0;
}

extern "C" {

CgiIntSlot AddFont(CGIHANDLE context, const char *name) {
    EmulData *e = lpEmulData;
    if (e == nullptr || name == nullptr) return indexOperand(context, 0);

    // Names in a character set marked for it are mapped first.
    uint8_t *mapped = nullptr;
    if ((e->charMaps.contexts[kTypefaceMap].source & kCharSetMapsTypefaces) != 0) {
        uint32_t length = uint32_t{qorStrLen(2, name)} * 2;
        mapped = MapTypeface(reinterpret_cast<const uint8_t *>(name), &length, 0);
        if (mapped != nullptr) name = reinterpret_cast<const char *>(mapped);
    }

    EmFontTable &table = e->fontTable;
    int32_t index = 0;
    uint32_t k = 0;
    while (k < table.count && std::strcmp(table.names[k], name) != 0) ++k;
    if (k < table.count) {
        index = static_cast<int32_t>(k + 1);
    } else if (!roomForName(table.names, table.count)) {
        reportNoMemory(e, kEmulProducerElement);
    } else if (char *copy = copyName(name, static_cast<uint32_t>(std::strlen(name)))) {
        table.names[table.count++] = copy;
        index = static_cast<int32_t>(table.count);
    } else {
        reportNoMemory(e, kEmulProducerElement);
        index = static_cast<int32_t>(table.count);
    }

    if (mapped != nullptr) qorPtrGlobalFree(mapped);
    return indexOperand(context, index);
}

CgiIntSlot GetFontIndex(CGIHANDLE context, const char *name) {
    EmulData *e = lpEmulData;
    int32_t index = 1;
    if (e != nullptr && name != nullptr) {
        const EmFontTable &table = e->fontTable;
        for (uint32_t k = 0; k < table.count; ++k) {
            if (stricmp(table.names[k], name) == 0) {
                index = static_cast<int32_t>(k + 1);
                break;
            }
        }
    }
    return indexOperand(context, index);
}

const char *GetFontDirect(CGIHANDLE context, const void *operand) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->fontLists.depth == 0 || e->fontLists.entries.fonts == nullptr) return kNoName;
    const EmFontListEntry &top = e->fontLists.entries.fonts[e->fontLists.depth - 1];
    if (top.count <= 0 || top.names == nullptr) return kNoName;
    int32_t k = 0;
    if (context != nullptr && operand != nullptr) k = static_cast<int16_t>(_pCix_to_CLONG(context, operand));
    return k >= 1 && k <= top.count ? top.names[k - 1] : top.names[0];
}

int32_t PushFontList(const CgiElementBuffer *element, uint32_t length) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || length < CGI_ELEMENT_HEADER_SIZE) return 0;

    // The counted strings, read only from bytes the element really has.
    const uint8_t *at = CGI_ELEMENT_OPERANDS(element);
    uint32_t left = std::min(element->length, length - CGI_ELEMENT_HEADER_SIZE);
    EmFontListEntry entry{};
    bool failed = false;
    while (left >= sizeof(uint32_t)) {
        uint32_t n = load<uint32_t>(at);
        at += sizeof(uint32_t);
        left -= sizeof(uint32_t);
        if (n > left) break;
        char *copy = nullptr;
        uint32_t count = static_cast<uint32_t>(entry.count);
        if (!roomForName(entry.names, count) || (copy = copyName(at, n)) == nullptr) {
            failed = true;
            break;
        }
        entry.names[entry.count++] = copy;
        at += n;
        left -= n;
    }

    EmulDepthStack &stack = e->fontLists;
    if (failed || !resizeListStack(stack, stack.depth + 1)) {
        // The level's font indexes then name no font: the producer is told.
        freeNames(entry.names, static_cast<uint32_t>(entry.count));
        reportNoMemory(e, kFontListCode);
        return 0;
    }
    stack.entries.fonts[stack.depth++] = entry;
    return 1;
}

void PopFontList(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->fontLists.depth == 0 || e->fontLists.entries.fonts == nullptr) return;
    EmulDepthStack &stack = e->fontLists;
    EmFontListEntry &top = stack.entries.fonts[stack.depth - 1];
    freeNames(top.names, static_cast<uint32_t>(top.count));
    top = EmFontListEntry{};
    // A smaller array that cannot be had leaves the larger one in use.
    resizeListStack(stack, stack.depth - 1);
    stack.depth--;
}

void GetFontAttr(const char *name, FontAttrRec *attr) {
    if (attr == nullptr) return;
    attr->familyClass = FONT_CLASS_NONE;
    attr->weight = 5;
    attr->width = 5;
    attr->posture = 1;
    attr->reserved = 0;
    attr->family[0] = '\0';
    if (name == nullptr) return;

    if (const char *open = std::strchr(name, '[')) {
        if (const char *close = std::strchr(open + 1, ']')) {
            size_t n = std::min<size_t>(static_cast<size_t>(close - open - 1), FONT_FAMILY_CHARS);
            std::memcpy(attr->family, open + 1, n);
            attr->family[n] = '\0';
        }
    }

    char given[kAttrWorkingChars + 1];
    char upper[kAttrWorkingChars + 1];
    stccpy(given, name, kAttrWorkingChars);
    std::memcpy(upper, given, sizeof upper);
    strupr(upper);
    for (const FontNameKeyword &row : FontNameKeywords) {
        const char *found = std::strstr(upper, row.keyword);
        if (found == nullptr) continue;
        size_t at = static_cast<size_t>(found - upper);
        size_t n = std::strlen(row.keyword);
        cutOut(upper, at, n);
        cutOut(given, at, n);
        setProperty(attr, row);
    }

    if (attr->family[0] == '\0') stccpy(attr->family, given, FONT_FAMILY_CHARS);
    trimSpaces(attr->family);
    if (attr->familyClass == FONT_CLASS_HERSHEY && attr->family[0] == '\0') {
        stccpy(attr->family, "SIMPLEX_ROMAN", FONT_FAMILY_CHARS);
    }
}

uint8_t *MapTypeface(const uint8_t *name, uint32_t *length, int32_t selector) {
    EmulData *e = lpEmulData;
    if (e == nullptr || name == nullptr || length == nullptr) return nullptr;
    uint32_t n = *length;
    while (n > 0 && name[n - 1] == ' ') --n;
    *length = n;

    // Selector 0 maps through the typeface map; another selector only when
    // the typeface map's source set is marked, through the map of kind 1
    // pointed at that set for the time of the call.
    const auto &maps = e->charMaps.contexts;
    bool marked = (maps[kTypefaceMap].source & kCharSetMapsTypefaces) != 0;
    if (selector != 0 && !marked) return nullptr;
    if (maps[selector == 0 ? kTypefaceMap : kTypefaceMapBySelector].enabled == 0) return nullptr;

    // An enabled map needs the typeface-name parser for the base name, the
    // string mapper for its mapped form and, for another selector, the
    // character-set setter; until they exist no map can be enabled and
    // nothing is mapped.  With them, the result is
    // twemTypefaceBlock(name, n, base, baseLength, mapped, mappedLength, length).
    return nullptr;
}

uint8_t *twemTypefaceBlock(const uint8_t *name, uint32_t length, const uint8_t *base, uint32_t baseLength,
                           const uint8_t *mapped, uint32_t mappedLength, uint32_t *resultLength) {
    if (name == nullptr || (base == nullptr && baseLength != 0) || (mapped == nullptr && mappedLength != 0)) {
        return nullptr;
    }
    uint32_t k = 0;
    uint32_t rest = 0;
    findBaseName(name, length, base, baseLength, &k, &rest);

    auto *block = static_cast<uint8_t *>(qorPtrGlobalAlloc(kTypefaceBlockBytes));
    if (block == nullptr) {
        reportNoMemory(lpEmulData, kEmulProducerElement);
        return nullptr;
    }
    uint32_t used = 0;
    bool bracketOpened = false;
    if (k > 0) {
        used = std::min(k, kTypefacePrefixMost);
        std::memcpy(block, name, used);
        if (block[used - 1] != '[') {
            block[used++] = '[';
            bracketOpened = true;
        }
    } else {
        block[used++] = '[';
        bracketOpened = true;
    }

    // The mapped family is cut to an even length (it may be of 16-bit units)
    // that leaves room for the closing bracket.
    uint64_t family = mappedLength;
    if (family + used > 63) family = used < 62 ? (62 - used) & ~uint32_t{1} : 0;
    std::memcpy(block + used, mapped, static_cast<size_t>(family));
    used += static_cast<uint32_t>(family);
    if (bracketOpened) block[used++] = ']';

    uint32_t behind = length - rest;
    if (uint64_t{behind} + used < 62) {
        std::memcpy(block + used, name + rest, behind);
        used += behind;
    } else if (!bracketOpened) {
        if (used == 64) {
            block[63] = ']';
        } else {
            block[used++] = ']';
        }
    }
    if (resultLength != nullptr) *resultLength = used;
    return block;
}

}  // extern "C"
