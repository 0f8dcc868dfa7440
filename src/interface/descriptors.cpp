// Metafile descriptor elements of class 1 and picture descriptor elements of
// class 2, with the state they keep in the context for later operands: the
// VDC type and precisions, the real precision form, the VDC extent and the
// two VDC mappings derived from it, the colour value extents, the character
// set types, the background colour and the selection modes the driver grants.

#include <cmath>
#include <cstring>

#include "encoding/table_lookup_internal.h"
#include "interface/emit_internal.h"
#include "interface/precision_internal.h"
#include "twem/colour_table.h"
#include "twem/convert.h"
#include "twem/descriptors.h"
#include "twem/errors.h"
#include "twem/external.h"
#include "twem/memory.h"
#include "twem/support.h"

namespace {

static_assert(sizeof(CgiHatchStyleRecord) == 48, "a hatch line record is 48 bytes on every platform");
static_assert(offsetof(CgiHatchStyleRecord, colour) == 12);

// Under a real VDC extent the larger side spans 0 to this in the 1.x encoding.
constexpr double kScaledSide = 16383.0;

constexpr uint32_t kColourSpecMode = 3;

bool owed(const CgiContext *context, int metafileClass, int index) {
    return context->useCounters[useCounterIndex(metafileClass, index)] == 0;
}

uint32_t supportWord(CGIHANDLE h, int16_t index) {
    uint32_t value = 0;
    C_InqSupport(h, index, &value);
    return value;
}

// The mode a driver grants for a requested one, by its support word.  A
// word of -1 grants the mode asked for; like the emulator, which keeps the
// driver's words 38 and 39 as their low 16 bits sign-extended, this reads
// both 0xFFFF and 0xFFFFFFFF as -1.
uint32_t grantedMode(CGIHANDLE h, int16_t word, int16_t requested) {
    uint32_t granted = supportWord(h, word);
    bool asRequested = static_cast<int16_t>(granted & 0xFFFFu) == -1;
    return asRequested ? static_cast<uint32_t>(requested) : granted;
}

// A count read from an integer slot by the integer precision, times the
// values per item.  A count the writers cannot take comes back as -1, which
// every writer refuses, dropping the element.
int32_t slotCount(CGIHANDLE h, const void *slot, int64_t perItem = 1) {
    int64_t n = int64_t{_Cint_to_CLONG(h, slot)} * perItem;
    return (n < 0 || n > INT32_MAX) ? -1 : static_cast<int32_t>(n);
}

// The colour value extents are read by the colour precision, so the driver
// is told it first when the producer has not.
void sendColourPrecisionFirst(CGIHANDLE h) {
    if (owed(h, 1, 7)) CSetColrPrec(h, 8);
}

// The part of the colour description extent tables that belongs to each
// colour model: its first word and its number of components.
struct ModelPart {
    uint32_t model;
    uint8_t first;
    uint8_t components;
};
constexpr ModelPart kModelParts[] = {{1, 0, 3},  {2, 3, 4},  {4, 7, 3},  {8, 10, 3},
                                     {16, 13, 1}, {32, 14, 3}, {64, 17, 3}, {128, 20, 3}};
static_assert(kModelParts[7].first + kModelParts[7].components == kColourModels, "the parts fill the tables");

const ModelPart *modelPart(uint32_t model) {
    for (const ModelPart &part : kModelParts) {
        if (part.model == model) return &part;
    }
    return nullptr;
}

// The chart's private copy of the font list, in place of the old one.  The
// names are copied until one cannot be allocated; without an array the list
// keeps its count.
void copyChartFonts(CgiContext *context, int16_t n, const char *const *names) {
    if (context->chartFontList.names != nullptr) FreeChartFonts(context);
    uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
    auto **array = static_cast<char **>(qorPtrGlobalAlloc(count * sizeof(char *)));
    if (array == nullptr) return;
    context->chartFontList.names = array;
    uint32_t copied = 0;
    for (; copied < count; ++copied) {
        const char *name = names[copied] != nullptr ? names[copied] : "";
        size_t bytes = std::strlen(name) + 1;
        auto *copy = static_cast<char *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)));
        if (copy == nullptr) break;
        std::memcpy(copy, name, bytes);
        array[copied] = copy;
    }
    context->chartFontList.count = static_cast<uint16_t>(copied);
}

}  // namespace

extern "C" {

// Metafile descriptors.

CGIHANDLE C_MFVersion(CGIHANDLE h, const void *version) {
    return emit(h, element(CGI_EL_METAFILE_VERSION), {ops(CGI_W_INTEGER, 1, version)});
}

CGIHANDLE C_MFDesc(CGIHANDLE h, const char *text) {
    return emit(h, element(CGI_EL_METAFILE_DESCRIPTION), {str(text)});
}

// The driver is told real VDC by a 2.0 context and integer VDC by a 1.x one
// (which maps real values to integers itself); the context keeps reading the
// producer's slots by the producer's type.
CGIHANDLE CSetVDCType(CGIHANDLE h, int16_t type) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->vdcType = static_cast<uint16_t>(type);
    return emit(h, element(CGI_EL_VDC_TYPE), {enums(h->encoding20 ? 1 : 0)});
}

CGIHANDLE CSetIntPrec(CGIHANDLE h, int16_t precision) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->integerPrecision = static_cast<uint16_t>(precision);
    return emit(h, element(CGI_EL_INTEGER_PRECISION), {enums(precision)});
}

CGIHANDLE CSetRealPrec(CGIHANDLE h, const void *form, const void *width1, const void *width2) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(CGI_EL_REAL_PRECISION),
         {ops(CGI_W_INTEGER, 1, form), ops(CGI_W_INTEGER, 1, width1), ops(CGI_W_INTEGER, 1, width2)});
    keepRealPrecision(h, form, width1, width2, h->realPrecisionWidths, h->realPrecisionForm);
    return h;
}

CGIHANDLE CSetIndPrec(CGIHANDLE h, int16_t precision) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(CGI_EL_INDEX_PRECISION), {enums(precision)});
    h->indexPrecision = static_cast<uint16_t>(precision);
    return h;
}

CGIHANDLE CSetColrPrec(CGIHANDLE h, int16_t precision) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(CGI_EL_COLOUR_PRECISION), {enums(precision)});
    h->colourPrecision = static_cast<uint16_t>(precision);
    return h;
}

CGIHANDLE CSetColrIndPrec(CGIHANDLE h, int16_t precision) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(CGI_EL_COLOUR_INDEX_PRECISION), {enums(precision)});
    h->colourIndexPrecision = static_cast<uint16_t>(precision);
    return h;
}

CGIHANDLE C_SetMaxColrInd(CGIHANDLE h, const void *colourIndex) {
    return emit(h, element(CGI_EL_MAXIMUM_COLOUR_INDEX), {ops(CGI_W_COLOUR_INDEX, 1, colourIndex)});
}

// The extent is kept before writing: the direct colour writer scales the
// components by it.
CGIHANDLE CSetColrValueExtent(CGIHANDLE h, const void *black, const void *white) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    sendColourPrecisionFirst(h);
    std::memcpy(h->colourValueExtent, black, 3 * sizeof(uint32_t));
    std::memcpy(h->colourValueExtent + 3, white, 3 * sizeof(uint32_t));
    return emit(h, element(CGI_EL_COLOUR_VALUE_EXTENT),
                {ops(CGI_W_DIRECT_COLOUR, 1, black), ops(CGI_W_DIRECT_COLOUR, 1, white)});
}

// The components of low and high are kept in the part of the lower and upper
// tables that belongs to low's colour model; an unknown model keeps nothing.
CGIHANDLE C_SetColrValueDescExtent(CGIHANDLE h, const CgiColrSpec *low, const CgiColrSpec *high) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    sendColourPrecisionFirst(h);
    if (const ModelPart *part = modelPart(low->model)) {
        std::memcpy(h->colourDescExtentLower + part->first, low->component, part->components * sizeof(uint32_t));
        std::memcpy(h->colourDescExtentUpper + part->first, high->component, part->components * sizeof(uint32_t));
    }
    return emit(h, element(CGI_EL_COLOUR_VALUE_EXTENT_BY_MODEL),
                {ops(CGI_W_COLOUR_SPEC_LIST, 1, low), ops(CGI_W_COLOUR_SPEC_LIST, 1, high)});
}

CGIHANDLE C_MFElemList(CGIHANDLE h, const void *n, const void *pairs) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    return emit(h, element(CGI_EL_METAFILE_ELEMENT_LIST),
                {ops(CGI_W_INTEGER, 1, n), ops(CGI_W_INDEX, slotCount(h, n, 2), pairs)});
}

CGIHANDLE C_BeginMFDefaultReplace(CGIHANDLE h) {
    return emit(h, element(CGI_EL_BEGIN_METAFILE_DEFAULTS_REPLACEMENT), {});
}

CGIHANDLE C_EndMFDefaultReplace(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_METAFILE_DEFAULTS_REPLACEMENT), {});
}

// While chart fonts are collected, the chart keeps its own copy of the list.
// The font writer looks fonts up in the list.
CGIHANDLE CSetFontList(CGIHANDLE h, int16_t n, const char *const *names) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    constexpr ElementRow row = element(CGI_EL_FONT_LIST);
    emit(h, row, {ops(CGI_W_STRING, n, names)});
    if (h->collectChartFonts) copyChartFonts(h, n, names);
    if (!keepSentFontList(h, n, names)) CPushError(h, elementCode(h, row), CGI_ERR_NO_MEMORY);
    return h;
}

// The context has room for the types of the first 32 character sets; the
// element carries every entry.
CGIHANDLE CSetCharSetList(CGIHANDLE h, int16_t n, const CgiCharSetEntry *entries) {
    return emitWith(h, element(CGI_EL_CHARACTER_SET_LIST), [&](CgiContext *c) {
        for (int32_t i = 0; i < n; ++i) {
            if (i < kCharSetTypes) c->charSetTypes[i] = entries[i].type;
            int16_t type = static_cast<int16_t>(entries[i].type);
            writeOperands(c, CGI_W_ENUM, 1, &type);
            writeOperands(c, CGI_W_STRING, 1, &entries[i].name);
        }
        if (n > 0) c->characterCoding = entries[0].type;
    });
}

CGIHANDLE CSetCharCodingAnn(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_CHARACTER_CODING_ANNOUNCER), {enums(e)});
}

CGIHANDLE CSetNamePrec(CGIHANDLE h, int16_t precision) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->namePrecision = static_cast<uint16_t>(precision);
    return emit(h, element(CGI_EL_NAME_PRECISION), {enums(precision)});
}

CGIHANDLE CSetMaxVDCExtent(CGIHANDLE h, const void *corners) {
    return emit(h, element(CGI_EL_MAXIMUM_VDC_EXTENT), {points(2, corners)});
}

CGIHANDLE CSetSegPriExtent(CGIHANDLE h, const void *low, const void *high) {
    return emit(h, element(CGI_EL_SEGMENT_PRIORITY_EXTENT), {ops(CGI_W_INTEGER, 1, low), ops(CGI_W_INTEGER, 1, high)});
}

CGIHANDLE CSetColrModel(CGIHANDLE h, const void *model) {
    return emit(h, element(CGI_EL_COLOUR_MODEL), {ops(CGI_W_INDEX, 1, model)});
}

// The three lookup tables go out in the order A, C, B.  Neither encoding has
// a writer for them, so a calibration that carries tables (n > 0) is dropped
// as having no writer; one without tables is written whole.
CGIHANDLE CSetColrCalibration(CGIHANDLE h, const void *index, const void *real1, const void *real2,
                              const void *real3, const void *matrix1, const void *matrix2, const void *n,
                              const void *tableA, const void *tableB, const void *tableC, const void *m,
                              const void *colours, const void *reals) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    int32_t tableValues = slotCount(h, n, 2);
    return emitWith(h, element(CGI_EL_COLOUR_CALIBRATION), [&](CgiContext *c) {
        writeOperands(c, CGI_W_INDEX, 1, index);
        for (const void *real : {real1, real2, real3}) writeOperands(c, CGI_W_REAL, 1, real);
        writeOperands(c, CGI_W_REAL, 9, matrix1);
        writeOperands(c, CGI_W_REAL, 9, matrix2);
        writeOperands(c, CGI_W_INTEGER, 1, n);
        if (tableValues != 0) {
            for (const void *table : {tableA, tableC, tableB})
                writeOperands(c, CGI_W_CALIBRATION, tableValues, table);
        }
        writeOperands(c, CGI_W_INTEGER, 1, m);
        writeOperands(c, CGI_W_DIRECT_COLOUR, slotCount(h, m), colours);
        writeOperands(c, CGI_W_REAL, slotCount(h, m, 3), reals);
    });
}

CGIHANDLE CSetSymbolLibList(CGIHANDLE h, int16_t n, const char *const *names) {
    return emit(h, element(CGI_EL_SYMBOL_LIBRARY_LIST), {ops(CGI_W_STRING, n, names)});
}

// The driver is told the font selection mode it does: support word 39, or
// the requested mode where the word is -1.
CGIHANDLE CSetFontSelMode(CGIHANDLE h, int16_t mode) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->requestedFontMode = static_cast<uint32_t>(mode);
    h->grantedFontMode = grantedMode(h, CGI_SUP_FONT_SELECTION, mode);
    return emit(h, element(CGI_EL_FONT_SELECTION_MODE), {enums(static_cast<int16_t>(h->grantedFontMode))});
}

// The reply is read whatever the driver did with the request: a driver that
// does not answer leaves out with what its reply buffer holds.
CGIHANDLE CInqFontMetrics(CGIHANDLE h, void *out) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    constexpr ElementRow row = element(CGI_EL_INQ_FONT_METRICS);
    emit(h, row, {});
    readHeader(c, elementCode(c, row));
    readOperands(c, CGI_R_VDC, 11, out);
    readEnd(c);
    CgiGlobalUnlock(h);
    return h;
}

// Picture descriptors.

// The device viewport spec mode follows with a copy of the factor,
// so that the caller's factor is not rescaled.
CGIHANDLE CSetScalingMode(CGIHANDLE h, int16_t mode, const void *factor) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(CGI_EL_SCALING_MODE), {enums(mode), ops(CGI_W_REAL, 1, factor)});
    CgiRealSlot copy;
    std::memcpy(&copy, factor, sizeof copy);
    return CSetDevVpSpecMode(h, mode == 1 ? 1 : 2, &copy);
}

// The driver is told the colour selection mode it does: support word 38, or
// the requested mode where the word is -1.  It takes colour specs
// in the models of support word 49, and otherwise RGB.
CGIHANDLE CSetColrSelMode(CGIHANDLE h, int16_t mode) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->requestedColourMode = static_cast<uint32_t>(mode);
    h->grantedColourMode = grantedMode(h, CGI_SUP_COLOUR_SELECTION, mode);
    h->deviceColourModels =
        h->grantedColourMode == kColourSpecMode ? supportWord(h, CGI_SUP_COLOUR_MODELS) : 1;
    emit(h, element(CGI_EL_COLOUR_SELECTION_MODE), {enums(static_cast<int16_t>(h->grantedColourMode))});
    h->colourSelectionMode = static_cast<uint16_t>(mode);
    return h;
}

CGIHANDLE CSetLineWidthSpecMode(CGIHANDLE h, int16_t mode) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->lineWidthSpecMode = static_cast<uint16_t>(mode);
    return emit(h, element(CGI_EL_LINE_WIDTH_SPEC_MODE), {enums(mode)});
}

CGIHANDLE CSetMarkerSizeSpecMode(CGIHANDLE h, int16_t mode) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->markerSizeSpecMode = static_cast<uint16_t>(mode);
    return emit(h, element(CGI_EL_MARKER_SIZE_SPEC_MODE), {enums(mode)});
}

CGIHANDLE CSetEdgeWidthSpecMode(CGIHANDLE h, int16_t mode) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->edgeWidthSpecMode = static_cast<uint16_t>(mode);
    return emit(h, element(CGI_EL_EDGE_WIDTH_SPEC_MODE), {enums(mode)});
}

// The extent size is the larger side.  Under real VDC the extent also sets
// the scale that maps the larger side onto 0..16383 with the first corner as
// origin: the scaled mapping always, the 1.x mapping on a 1.x context while
// the emulator has not locked it.  A degenerate extent (no side longer than
// 0) has no such scale: both mappings stay at identity.
CGIHANDLE CSetVDCExtent(CGIHANDLE h, const void *corners) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    std::memcpy(c->vdcMapping1x, kIdentityVdcMapping, sizeof kIdentityVdcMapping);
    const auto *slots = static_cast<const uint8_t *>(corners);
    double x1 = _Cvdc_to_CDOUBLE(h, slots), y1 = _Cvdc_to_CDOUBLE(h, slots + CGI_REAL_SLOT_BYTES);
    double x2 = _Cvdc_to_CDOUBLE(h, slots + 2 * CGI_REAL_SLOT_BYTES),
           y2 = _Cvdc_to_CDOUBLE(h, slots + 3 * CGI_REAL_SLOT_BYTES);
    double dx = std::fabs(x2 - x1), dy = std::fabs(y2 - y1);
    // The width when it is at least the height; otherwise, and when either
    // side is not a number, the height.
    c->vdcExtentSize = dx >= dy ? dx : dy;
    if (c->vdcType == 1) {
        double mapping[6];
        std::memcpy(mapping, kIdentityVdcMapping, sizeof mapping);
        double scale = c->vdcExtentSize > 0.0 ? kScaledSide / c->vdcExtentSize : 0.0;
        if (std::isfinite(scale) && scale > 0.0) {
            mapping[kXScale] = mapping[kYScale] = scale;
            mapping[kXOrigin] = x1;
            mapping[kYOrigin] = y1;
        }
        if (!c->encoding20 && !c->vdcExtentLock) std::memcpy(c->vdcMapping1x, mapping, sizeof mapping);
        std::memcpy(c->vdcMappingScaled, mapping, sizeof mapping);
    }
    emit(h, element(CGI_EL_VDC_EXTENT), {points(2, corners)});
    std::memcpy(c->vdcExtent, corners, sizeof c->vdcExtent);
    CgiGlobalUnlock(h);
    return h;
}

CGIHANDLE CSetBackgColr(CGIHANDLE h, const void *colour) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // In collect mode the colour also enters the emulator's palette.
    if (h->collectChartColours != 0) collectColour(h, colour);
    std::memcpy(h->backgroundColour, colour, sizeof h->backgroundColour);
    return emit(h, element(CGI_EL_BACKGROUND_COLOUR), {ops(CGI_W_DIRECT_COLOUR, 1, colour)});
}

CGIHANDLE CSetDeviceViewport(CGIHANDLE h, const void *corners) {
    return emit(h, element(CGI_EL_DEVICE_VIEWPORT), {ops(CGI_W_DC_POINT, 2, corners)});
}

// The factor is divided in place by the y scale of the 1.x VDC mapping, which
// is 1 except on a 1.x context under a real VDC extent.
CGIHANDLE CSetDevVpSpecMode(CGIHANDLE h, int16_t mode, void *factor) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    _CDOUBLE_to_Creal(h, factor, _Creal_to_CDOUBLE(h, factor) / h->vdcMapping1x[kYScale]);
    h->deviceViewportSpecMode = static_cast<uint16_t>(mode);
    return emit(h, element(CGI_EL_DEVICE_VIEWPORT_SPEC_MODE), {enums(mode), ops(CGI_W_REAL, 1, factor)});
}

CGIHANDLE CSetDevVpMap(CGIHANDLE h, int16_t e1, int16_t e2, int16_t e3) {
    return emit(h, element(CGI_EL_DEVICE_VIEWPORT_MAPPING), {enums(e1), enums(e2), enums(e3)});
}

CGIHANDLE CSetLineRep(CGIHANDLE h, const void *, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CSetMarkerRep(CGIHANDLE h, const void *, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CSetTextRep(CGIHANDLE h, const void *, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CSetFillRep(CGIHANDLE h, const void *, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CSetEdgeRep(CGIHANDLE h, const void *, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CSetIntStyleSpecMode(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_INTERIOR_STYLE_SPEC_MODE), {enums(e)});
}

// The count comes by value and goes out as an integer operand.
CGIHANDLE CSetLineEdgeTypeDef(CGIHANDLE h, const void *index, const void *length, int16_t n, const void *list) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    CgiIntSlot count{};
    _CLONG_to_Cint(h, &count, n);
    return emit(h, element(CGI_EL_LINE_AND_EDGE_TYPE_DEFINITION),
                {ops(CGI_W_INDEX, 1, index), ops(CGI_W_VDC, 1, length), ops(CGI_W_INTEGER, 1, &count),
                 ops(CGI_W_INTEGER, n, list)});
}

// n line families (two VDC direction values, a VDC gap, an offset and a line
// count each), then m line records, each a structure of its own.
CGIHANDLE CSetHatchStyleDef(CGIHANDLE h, const void *index, const void *n, const void *directions,
                            const void *gaps, const void *offsets, const void *m, const void *counts,
                            const CgiHatchStyleRecord *records) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    int32_t families = slotCount(h, n);
    int32_t lines = slotCount(h, m);
    return emitWith(h, element(CGI_EL_HATCH_STYLE_DEFINITION), [&](CgiContext *c) {
        writeOperands(c, CGI_W_INDEX, 1, index);
        writeOperands(c, CGI_W_INTEGER, 1, n);
        writeOperands(c, CGI_W_VDC, slotCount(h, n, 2), directions);
        writeOperands(c, CGI_W_VDC, families, gaps);
        writeOperands(c, CGI_W_INTEGER, families, offsets);
        writeOperands(c, CGI_W_INTEGER, 1, m);
        writeOperands(c, CGI_W_INTEGER, families, counts);
        if (lines < 0) dropElement(c, CGI_ERR_BAD_OPERAND);
        for (int32_t i = 0; i < lines; ++i) {
            const CgiHatchStyleRecord &record = records[i];
            writeAlignment(c, CGI_W_STRUCT_BEGIN, 4);
            writeOperands(c, CGI_W_INTEGER, 1, &record.spaceUnits);
            writeOperands(c, CGI_W_INTEGER, 1, &record.widthUnits);
            writeOperands(c, CGI_W_INDEX, 1, &record.lineType);
            writeOperands(c, CGI_W_COLOUR, 1, &record.colour);
            writeAlignment(c, CGI_W_STRUCT_END, 4);
        }
    });
}

CGIHANDLE CSetGeoPatDef(CGIHANDLE h, const void *pattern, const void *segment, const void *corners) {
    return emit(h, element(CGI_EL_GEOMETRIC_PATTERN_DEFINITION),
                {ops(CGI_W_INDEX, 1, pattern), ops(CGI_W_INDEX, 1, segment), points(2, corners)});
}

CGIHANDLE C_SetBackgStyle(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_BACKGROUND_STYLE_BY_SEGMENT), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetCharHtSpecMode(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_CHARACTER_HEIGHT_SPEC_MODE), {enums(e)});
}

CGIHANDLE C_SetViewOrientation(CGIHANDLE h, const void *point, const void *first, const void *second) {
    return emit(h, element(CGI_EL_VIEW_ORIENTATION),
                {ops(CGI_W_POINT3, 1, point), ops(CGI_W_VDC, 3, first), ops(CGI_W_VDC, 3, second)});
}

CGIHANDLE C_SetViewMapping(CGIHANDLE h, const void *pair, const void *point, const void *value, int16_t e) {
    return emit(h, element(CGI_EL_VIEW_MAPPING),
                {ops(CGI_W_POINT3, 2, pair), ops(CGI_W_POINT3, 1, point), ops(CGI_W_VDC, 1, value), enums(e)});
}

CGIHANDLE C_SetVDCExtent3D(CGIHANDLE h, const void *corners) {
    return emit(h, element(CGI_EL_VDC_EXTENT_3D), {ops(CGI_W_POINT3, 2, corners)});
}

CGIHANDLE C_SetViewOrientationMatrix(CGIHANDLE h, const void *matrix) {
    return emit(h, element(CGI_EL_VIEW_ORIENTATION_MATRIX), {ops(CGI_W_REAL, 16, matrix)});
}

CGIHANDLE C_SetPrimContextAssoc(CGIHANDLE h, const void *index, const void *value) {
    return emit(h, element(CGI_EL_PRIMITIVE_CONTEXT_ASSOCIATION),
                {ops(CGI_W_INDEX, 1, index), ops(CGI_W_INTEGER, 1, value)});
}

}  // extern "C"
