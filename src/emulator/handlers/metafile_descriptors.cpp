// The metafile descriptor handlers and the character-set table.  The
// emulator writes every value for the driver itself, from 32-bit integers
// and doubles, so the encoding descriptors are answered on the second
// context with the emulator's own encoding whatever the producer declared;
// the other descriptors are forwarded with the producer's values.  Most act
// only in the metafile descriptor (state 2).

#include "emulator/handlers/metafile_descriptors_internal.h"

#include <array>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "encoding/context_internal.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/descriptors.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/font_table.h"
#include "twem/memory.h"
#include "twem/metafile_descriptors.h"

extern "C" {

const CgiDefCharSet DefCharSetList[CGI_DEF_CHAR_SETS] = {
    {4, 0, "WINDOWS-ANSI"}, {4, 0, "WINDOWS-DEFAULT"}, {4, 0, "WINDOWS-SYMBOL"},
    {4, 0, "SHIFT-JIS"},    {4, 0, "HANGEUL"},         {4, 0, "CHINESEBIG5"},
    {4, 0, "WINDOWS-OEM"},  {4, 0, "GB2312"},          {4, 0, "PDF_CID"},
};

}  // extern "C"

namespace {

static_assert(CGI_DEF_CHAR_SETS <= kEmCharSetEntries, "the default list fits the table");

constexpr uint32_t kOperandsAt = CGI_ELEMENT_HEADER_SIZE;

// The emulator's own encoding.
constexpr int16_t kRealVdc = 1;
constexpr int16_t kPrecision32 = 32;
constexpr uint32_t kColourValueMaximum = 255;
constexpr int16_t kFontSelectionMode = 1;

void reportBadOperands(const EmulData *e) {
    if (e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
}

// The frame of these handlers: the emulator block when the handler goes on.
// Null when there is no emulator or second context, outside the handler's
// states (the element is dropped silently), when the operands end before
// operandBytes (error 305: nothing of the element is read), or when a
// structure store took the element.
EmulData *descriptorFrame(CgiElementBuffer *element, EmulActsIn states, uint32_t mask, uint32_t operandBytes) {
    if (lpEmulData == nullptr || lpEmulData->second == nullptr) return nullptr;
    EmulData *e = emulHandlerOperands(element, states, operandBytes);
    if (e == nullptr || EmStoredInList(element, mask)) return nullptr;
    return e;
}

// The bytes at an offset from the first operand.
const uint8_t *operandBytes(const CgiElementBuffer *element, uint32_t offset) {
    return elementBytes(element) + kOperandsAt + offset;
}

// A value of the emulator's encoding, the element's own operands unread.
template <CGIHANDLE (*Set)(CGIHANDLE, int16_t), int16_t Value, EmulActsIn States = EmulActsIn::Metafile>
CgiElementBuffer *fixedValue(CgiElementBuffer *element) {
    if (EmulData *e = descriptorFrame(element, States, kEmPlaceMetafile, 0)) Set(e->second, Value);
    return element;
}

// A descriptor without operands, forwarded.
template <CGIHANDLE (*Send)(CGIHANDLE)>
CgiElementBuffer *bracket(CgiElementBuffer *element) {
    if (EmulData *e = descriptorFrame(element, EmulActsIn::Metafile, kEmPlaceMetafile, 0)) Send(e->second);
    return element;
}

// One i32 operand, converted by Convert and forwarded.
template <void (*Convert)(CGIHANDLE, void *, int32_t), CGIHANDLE (*Send)(CGIHANDLE, const void *)>
CgiElementBuffer *forwardedInteger(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Metafile, kEmPlaceMetafile, sizeof(int32_t));
    if (e == nullptr) return element;
    CgiIntSlot slot{};
    Convert(e->second, &slot, operandAt<int32_t>(element, kOperandsAt));
    Send(e->second, &slot);
    return element;
}

CgiIntSlot integerSlot(CGIHANDLE h, int32_t value) {
    CgiIntSlot slot{};
    _CLONG_to_Cint(h, &slot, value);
    return slot;
}

// Copies a name of `length` bytes into a table entry, cut to the field.
void storeName(EmCharSetEntry &entry, const uint8_t *name, uint32_t length) {
    const uint32_t kept = length < kEmCharSetNameSize - 1 ? length : kEmCharSetNameSize - 1;
    if (kept > 0) std::memcpy(entry.name, name, kept);
    entry.name[kept] = 0;
}

// The operand walk of CHARACTER SET LIST: each entry is a u16 type at an even
// offset, then a u32 name length at a multiple of 4, then the name.  With
// `store` the entries are written into the table (the first
// kEmCharSetEntries only); without it the walk only checks that every entry
// lies within the operands.  Returns the number of entries, or -1 when one
// runs past the operands.
int64_t walkCharSetList(const CgiElementBuffer *element, EmCharSetTable *store) {
    const uint64_t length = element->length;
    uint64_t o = 0;
    int64_t k = 0;
    while (o < length) {
        o += o & 1;
        if (o >= length) break;  // a trailing pad byte
        if (o + sizeof(uint16_t) > length) return -1;
        const uint16_t type = operandAt<uint16_t>(element, kOperandsAt + static_cast<uint32_t>(o));
        o = (o + sizeof(uint16_t) + 3) & ~uint64_t{3};
        if (o + sizeof(uint32_t) > length) return -1;
        const uint32_t nameLength = operandAt<uint32_t>(element, kOperandsAt + static_cast<uint32_t>(o));
        o += sizeof(uint32_t);
        if (nameLength > length - o) return -1;
        if (store != nullptr && k < kEmCharSetEntries) {
            store->entries[k].type = type;
            storeName(store->entries[k], operandBytes(element, static_cast<uint32_t>(o)), nameLength);
        }
        o += nameLength;
        ++k;
    }
    return k;
}

}  // namespace

void loadDefaultCharSets(EmulData *e) {
    for (uint32_t k = 0; k < CGI_DEF_CHAR_SETS; ++k) {
        EmCharSetEntry &entry = e->charSets.entries[k];
        entry.type = DefCharSetList[k].type;
        const char *name = DefCharSetList[k].name;
        storeName(entry, reinterpret_cast<const uint8_t *>(name), static_cast<uint32_t>(std::strlen(name)));
    }
}

extern "C" {

CgiElementBuffer *emds_v(CgiElementBuffer *element) {
    return fixedValue<&CSetVDCType, kRealVdc, EmulActsIn::DeviceOpen>(element);
}
CgiElementBuffer *emds_ip(CgiElementBuffer *element) { return fixedValue<&CSetIntPrec, kPrecision32>(element); }
CgiElementBuffer *emds_ixp(CgiElementBuffer *element) { return fixedValue<&CSetIndPrec, kPrecision32>(element); }
CgiElementBuffer *emds_cp(CgiElementBuffer *element) { return fixedValue<&CSetColrPrec, kPrecision32>(element); }
CgiElementBuffer *emds_cixp(CgiElementBuffer *element) {
    return fixedValue<&CSetColrIndPrec, kPrecision32>(element);
}
CgiElementBuffer *emds_fsm(CgiElementBuffer *element) {
    return fixedValue<&CSetFontSelMode, kFontSelectionMode>(element);
}

CgiElementBuffer *emds_rp(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Metafile, kEmPlaceMetafile, 0);
    if (e == nullptr) return element;
    emulSendRealForm(e, &CSetRealPrec);
    return element;
}

CgiElementBuffer *emds_cvlx(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Metafile, kEmPlaceMetafile, 0);
    if (e == nullptr) return element;
    const uint32_t black[3] = {0, 0, 0};
    const uint32_t white[3] = {kColourValueMaximum, kColourValueMaximum, kColourValueMaximum};
    CSetColrValueExtent(e->second, black, white);
    return element;
}

CgiElementBuffer *emds_cvldx(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Metafile, kEmPlaceMetafile, 0);
    if (e == nullptr) return element;
    CgiColrSpec low{}, high{};
    low.model = high.model = CGI_COLR_CMYK;
    for (CgiIntSlot &component : high.component) component.u32 = 0xFFFFFFFFu;
    C_SetColrValueDescExtent(e->second, &low, &high);
    return element;
}

CgiElementBuffer *emd_mfver(CgiElementBuffer *element) {
    return forwardedInteger<&_CLONG_to_Cint, &C_MFVersion>(element);
}
CgiElementBuffer *emds_mcix(CgiElementBuffer *element) {
    return forwardedInteger<&_CLONG_to_Cci, &C_SetMaxColrInd>(element);
}

CgiElementBuffer *emd_begdr(CgiElementBuffer *element) { return bracket<&C_BeginMFDefaultReplace>(element); }
CgiElementBuffer *emd_enddr(CgiElementBuffer *element) { return bracket<&C_EndMFDefaultReplace>(element); }

// A counted string: u32 length, then the bytes.
CgiElementBuffer *emd_mfdsc(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Metafile, kEmPlaceMetafile, sizeof(uint32_t));
    if (e == nullptr) return element;
    uint32_t length = operandAt<uint32_t>(element, kOperandsAt);
    if (length > element->length - sizeof(uint32_t)) {
        reportBadOperands(e);
        return element;
    }
    uint8_t *text = nullptr;
    if (VStrToCStr(operandBytes(element, sizeof(uint32_t)), &length, &text, 0) == 0) return element;
    C_MFDesc(e->second, reinterpret_cast<const char *>(text));
    qorPtrGlobalFree(text);
    return element;
}

// An i32 pair count, then the pairs (class, id) as i32.
CgiElementBuffer *emd_mfel(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Metafile, kEmPlaceMetafile, sizeof(int32_t));
    if (e == nullptr) return element;
    const int32_t n = operandAt<int32_t>(element, kOperandsAt);
    const uint64_t values = 2 * static_cast<uint64_t>(n < 0 ? 0 : n);
    if (n < 0 || values * sizeof(int32_t) > element->length - sizeof(int32_t)) {
        reportBadOperands(e);
        return element;
    }
    CgiIntSlot none{};
    CgiIntSlot *pairs = &none;
    if (n > 0) {
        pairs = static_cast<CgiIntSlot *>(qorPtrGlobalAlloc(static_cast<uint32_t>(values * sizeof(CgiIntSlot))));
        if (pairs == nullptr) {
            reportNoMemory(e, 0);
            return element;
        }
        for (uint64_t i = 0; i < values; ++i) {
            const auto at = static_cast<uint32_t>(sizeof(int32_t) * (1 + i));
            _CLONG_to_Cix(e->second, &pairs[i], operandAt<int32_t>(element, kOperandsAt + at));
        }
    }
    const CgiIntSlot count = integerSlot(e->second, n);
    C_MFElemList(e->second, &count, pairs);
    if (pairs != &none) qorPtrGlobalFree(pairs);
    return element;
}

// The first font list of a metafile level never comes here (the dispatch
// keeps it); a later one adds the names of that kept list to the font
// table, and nothing goes to the driver.
CgiElementBuffer *emds_fl(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    CgiGlobalLock(e->producer);
    const EmulDepthStack &lists = e->fontLists;
    if (lists.depth > 0 && lists.entries.fonts != nullptr) {
        const EmFontListEntry &top = lists.entries.fonts[lists.depth - 1];
        for (int32_t i = 0; i < top.count && top.names != nullptr; ++i) {
            if (top.names[i] != nullptr) AddFont(e->producer, top.names[i]);
        }
    }
    CgiGlobalUnlock(e->producer);
    return element;
}

// The whole list is checked before any entry is stored, so that a list
// running past its operands leaves the table as it was.
CgiElementBuffer *emds_chsl(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Any, kEmPlaceMetafile, 0);
    if (e == nullptr) return element;
    if (walkCharSetList(element, nullptr) < 0) {
        reportBadOperands(e);
        return element;
    }
    const int64_t k = walkCharSetList(element, &e->charSets);
    em_chsl(static_cast<uint32_t>(k < kEmCharSetEntries ? k : kEmCharSetEntries));
    return element;
}

// Codings of two bytes per character go to the driver only when it does
// them itself.
CgiElementBuffer *emds_chc(CgiElementBuffer *element) {
    EmulData *e = descriptorFrame(element, EmulActsIn::Any, kEmPlaceMost, sizeof(int16_t));
    if (e == nullptr) return element;
    const int16_t coding = operandAt<int16_t>(element, kOperandsAt);
    const bool twoBytes = characterBytes(static_cast<uint16_t>(coding)) == 2;
    if (!twoBytes || Emulate(CGI_SUP_CODING_ANNOUNCER) == 0) CSetCharCodingAnn(e->second, coding);
    return element;
}

void em_chsl(uint32_t count) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr) return;
    EmCharSetTable &table = e->charSets;
    table.count = count < kEmCharSetEntries ? count : kEmCharSetEntries;
    const auto n = static_cast<int16_t>(table.count);

    CgiCharSetEntry *list = nullptr;
    if (n > 0) {
        list = static_cast<CgiCharSetEntry *>(qorPtrGlobalAlloc(static_cast<uint32_t>(n * sizeof *list)));
        if (list == nullptr) {
            CPushError(e->second, 0, CGI_ERR_NO_MEMORY);
            return;
        }
    }
    // The driver that takes character sets one at a time is told them
    // through the character-set negotiation instead.
    if (e->second->support == nullptr || e->second->support->word[CGI_SUP_CHAR_SETS] != 0) {
        if (list != nullptr) qorPtrGlobalFree(list);
        return;
    }
    std::array<uint8_t *, kEmCharSetEntries> copies{};
    bool copied = true;
    for (int16_t k = 0; k < n && copied; ++k) {
        const EmCharSetEntry &entry = table.entries[k];
        uint32_t length = static_cast<uint32_t>(strnlen(entry.name, kEmCharSetNameSize));
        copied = VStrToCStr(reinterpret_cast<const uint8_t *>(entry.name), &length, &copies[k], 0) != 0;
        list[k].type = entry.type;
        list[k].name = reinterpret_cast<const char *>(copies[k]);
    }
    if (copied) {
        table.listSent = 1;
        CSetCharSetList(e->second, n, list);
    }
    for (uint8_t *copy : copies) {
        if (copy != nullptr) qorPtrGlobalFree(copy);
    }
    if (list != nullptr) qorPtrGlobalFree(list);
}

}  // extern "C"
