// The handlers of the three style definitions of a picture's descriptor:
// HATCH STYLE DEFINITION and GEOMETRIC PATTERN DEFINITION, kept for the
// emulator's own fills when the driver cannot draw user hatches or
// geometric patterns and otherwise re-encoded for it, and LINE AND EDGE
// TYPE DEFINITION, always re-encoded.  None of them looks at the state;
// each is first offered to the structure stores.

#include <cstring>
#include <initializer_list>
#include <limits>

#include "emulator/core/hatch_table_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/descriptors.h"
#include "twem/errors.h"
#include "twem/hatching.h"
#include "twem/list.h"
#include "twem/memory.h"

namespace {

constexpr int32_t kUserHatches = 55;       // support word of user hatch definitions
constexpr int32_t kGeometricPatterns = 56;  // support word of geometric patterns

// HATCH STYLE DEFINITION, from the first operand: index, n, n directions
// (two f64), n gaps (f64), n family offsets, m, n line counts, m line
// records of 36 bytes.
constexpr uint32_t kHsdFamilies = 4;
constexpr uint32_t kHsdDirections = 8;
constexpr uint64_t hsdGaps(uint64_t n) { return 8 + 16 * n; }
constexpr uint64_t hsdOffsets(uint64_t n) { return 8 + 24 * n; }
constexpr uint64_t hsdTotal(uint64_t n) { return 8 + 28 * n; }
constexpr uint64_t hsdCounts(uint64_t n) { return 12 + 28 * n; }
constexpr uint64_t hsdRecords(uint64_t n) { return 12 + 32 * n; }
constexpr uint64_t kHsdRecordBytes = 36;
constexpr uint64_t kHsdColourAt = 12;  // in a line record

// GEOMETRIC PATTERN DEFINITION: the whole record is kept.
constexpr uint32_t kGpdOperands = sizeof(EmGeoPatDefRec) - CGI_ELEMENT_HEADER_SIZE;

// LINE AND EDGE TYPE DEFINITION, from the record's start: index, (4
// bytes), the repeat length, n, n dash elements.
constexpr uint32_t kLetdLengthAt = 24;
constexpr uint32_t kLetdCountAt = 32;
constexpr uint32_t kLetdDashesAt = 36;
constexpr uint32_t kLetdOperands = kLetdDashesAt - CGI_ELEMENT_HEADER_SIZE;

template <typename T>
T load(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void pushError(CGIHANDLE h, int16_t error) {
    if (h != nullptr) CPushError(h, 0, error);
}

// A zeroed block of count slots (one at least, so that a list of none is
// still a block); null when the size does not fit 32 bits or memory failed.
template <typename T>
T *allocateSlots(uint64_t count) {
    const uint64_t bytes = (count == 0 ? 1 : count) * sizeof(T);
    if (bytes > std::numeric_limits<uint32_t>::max()) return nullptr;
    return static_cast<T *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)));
}

// The five arrays of a re-encoded hatch definition, freed together.
struct HatchDefinitionSlots {
    CgiRealSlot *directions = nullptr;
    CgiRealSlot *gaps = nullptr;
    CgiIntSlot *offsets = nullptr;
    CgiIntSlot *counts = nullptr;
    CgiHatchStyleRecord *records = nullptr;
    ~HatchDefinitionSlots() {
        for (void *block : {static_cast<void *>(directions), static_cast<void *>(gaps), static_cast<void *>(offsets),
                            static_cast<void *>(counts), static_cast<void *>(records)})
            if (block != nullptr) qorPtrGlobalFree(block);
    }
};

// Re-encodes a definition hatchDefinitionFits accepted for the second
// context.  The arrays are had in order; the first that fails ends it with
// error 300 (on the producer's context for the directions and the family
// offsets, on the second context for the others) and nothing is written.
void forwardHatchDefinition(const EmulData *e, const uint8_t *ops) {
    CGIHANDLE second = e->second;
    if (second == nullptr) return;
    const int32_t n = load<int32_t>(ops + kHsdFamilies);
    const int32_t m = load<int32_t>(ops + hsdTotal(static_cast<uint64_t>(n)));
    const uint64_t un = static_cast<uint64_t>(n), um = static_cast<uint64_t>(m);
    HatchDefinitionSlots slots;
    slots.directions = allocateSlots<CgiRealSlot>(2 * un);
    if (slots.directions == nullptr) return pushError(e->producer, CGI_ERR_NO_MEMORY);
    for (uint64_t i = 0; i < 2 * un; ++i)
        _CDOUBLE_to_Cvdc(second, &slots.directions[i], load<double>(ops + kHsdDirections + 8 * i));
    slots.gaps = allocateSlots<CgiRealSlot>(un);
    if (slots.gaps == nullptr) return pushError(second, CGI_ERR_NO_MEMORY);
    for (uint64_t i = 0; i < un; ++i) _CDOUBLE_to_Cvdc(second, &slots.gaps[i], load<double>(ops + hsdGaps(un) + 8 * i));
    slots.offsets = allocateSlots<CgiIntSlot>(un);
    if (slots.offsets == nullptr) return pushError(e->producer, CGI_ERR_NO_MEMORY);
    for (uint64_t i = 0; i < un; ++i) _CLONG_to_Cint(second, &slots.offsets[i], load<int32_t>(ops + hsdOffsets(un) + 4 * i));
    CgiIntSlot index{}, families{}, total{};
    _CLONG_to_Cix(second, &index, load<int32_t>(ops));
    _CLONG_to_Cint(second, &families, n);
    _CLONG_to_Cint(second, &total, m);
    slots.counts = allocateSlots<CgiIntSlot>(un);
    if (slots.counts == nullptr) return pushError(second, CGI_ERR_NO_MEMORY);
    for (uint64_t i = 0; i < un; ++i) _CLONG_to_Cint(second, &slots.counts[i], load<int32_t>(ops + hsdCounts(un) + 4 * i));
    slots.records = allocateSlots<CgiHatchStyleRecord>(um);
    if (slots.records == nullptr) return pushError(second, CGI_ERR_NO_MEMORY);
    for (uint64_t i = 0; i < um; ++i) {
        const uint8_t *record = ops + hsdRecords(un) + kHsdRecordBytes * i;
        CgiHatchStyleRecord &out = slots.records[i];
        _CLONG_to_Cint(second, &out.spaceUnits, load<int32_t>(record));
        _CLONG_to_Cint(second, &out.widthUnits, load<int32_t>(record + 4));
        _CLONG_to_Cix(second, &out.lineType, load<int32_t>(record + 8));
        const EmColour colour = load<EmColour>(record + kHsdColourAt);
        VcotoCco(&colour, &out.colour);
    }
    CSetHatchStyleDef(second, &index, &families, slots.directions, slots.gaps, slots.offsets, &total, slots.counts,
                      slots.records);
}

// Stores the definition by its pattern index: over the record of that
// index, or appended.  Nothing is stored when memory fails.
void keepGeometricPattern(EmulData *e, const CgiElementBuffer *element) {
    QorList &list = e->lists.geometricPatterns;
    if (list.locked == 0) return;
    EmGeoPatDefRec record;
    std::memcpy(&record, element, sizeof record);
    for (QorListNode *node = list.top; node != nullptr; node = node->next) {
        auto *kept = static_cast<EmGeoPatDefRec *>(node->data);
        if (kept != nullptr && node->length >= sizeof(EmGeoPatDefRec) && kept->patternIndex == record.patternIndex) {
            *kept = record;
            return;
        }
    }
    // A definition that cannot be kept is lost: the producer is told.
    auto *copy = static_cast<EmGeoPatDefRec *>(qorPtrGlobalAlloc(sizeof(EmGeoPatDefRec)));
    if (copy == nullptr) {
        pushError(e->producer, CGI_ERR_NO_MEMORY);
        return;
    }
    *copy = record;
    const uint32_t count = qorListGetCount(&list);
    qorListAppend(&list, EM_GEOPAT_ITEM_TYPE, sizeof(EmGeoPatDefRec), copy);
    if (qorListGetCount(&list) == count) {
        qorPtrGlobalFree(copy);
        pushError(e->producer, CGI_ERR_NO_MEMORY);
    }
}

}  // namespace

extern "C" {

CgiElementBuffer *emds_hsd(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    // The counts come from the producer: the line counts must add up to m
    // and every record lie inside the operands before anything reads them.
    if (!hatchDefinitionFits(CGI_ELEMENT_OPERANDS(element), element->length, true)) {
        pushError(e->producer, CGI_ERR_BAD_OPERAND);
        return element;
    }
    if (attributeFrame(element, 0) == nullptr) return element;
    if (Emulate(kUserHatches) != 0)
        AddHatchPattern(element, nullptr);
    else
        forwardHatchDefinition(e, CGI_ELEMENT_OPERANDS(element));
    return element;
}

CgiElementBuffer *emds_gpd(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kGpdOperands);
    if (e == nullptr) return element;
    if (Emulate(kGeometricPatterns) != 0) {
        keepGeometricPattern(e, element);
        return element;
    }
    if (e->second == nullptr) return element;
    EmGeoPatDefRec record;
    std::memcpy(&record, element, sizeof record);
    CgiIntSlot index{}, segment{};
    _CLONG_to_Cix(e->second, &index, record.patternIndex);
    _CLONG_to_Cname(e->second, &segment, record.segmentId);
    CgiRealSlot corners[4] = {};
    const double values[4] = {record.corners[0].x, record.corners[0].y, record.corners[1].x, record.corners[1].y};
    for (int i = 0; i < 4; ++i) _CDOUBLE_to_Cvdc(e->second, &corners[i], values[i]);
    CSetGeoPatDef(e->second, &index, &segment, corners);
    return element;
}

CgiElementBuffer *emds_letd(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    // The count goes on as 16 bits: a count that is negative there, or
    // dash elements past the operands, are refused.
    if (element->length >= kLetdOperands) {
        const int32_t n = operandAt<int32_t>(element, kLetdCountAt);
        const auto count = static_cast<int16_t>(static_cast<uint32_t>(n) & 0xFFFFu);
        if (n < 0 || count < 0 || !elementHolds(element, kLetdDashesAt + 4 * static_cast<uint32_t>(count))) {
            pushError(e->producer, CGI_ERR_BAD_OPERAND);
            return element;
        }
    }
    e = attributeFrame(element, kLetdOperands);
    if (e == nullptr || e->second == nullptr) return element;
    const auto count = static_cast<int16_t>(operandAt<uint32_t>(element, kLetdCountAt) & 0xFFFFu);
    auto *dashes = allocateSlots<CgiIntSlot>(static_cast<uint64_t>(count));
    if (dashes == nullptr) {
        pushError(e->producer, CGI_ERR_NO_MEMORY);
        return element;
    }
    for (int32_t i = 0; i < count; ++i)
        _CLONG_to_Cint(e->second, &dashes[i], operandAt<int32_t>(element, kLetdDashesAt + 4 * static_cast<uint32_t>(i)));
    CgiIntSlot index{};
    CgiRealSlot length{};
    _CLONG_to_Cix(e->second, &index, operandAt<int32_t>(element, kOperands));
    _CDOUBLE_to_Cvdc(e->second, &length, operandAt<double>(element, kLetdLengthAt));
    CSetLineEdgeTypeDef(e->second, &index, &length, count, dashes);
    qorPtrGlobalFree(dashes);
    return element;
}

}  // extern "C"
