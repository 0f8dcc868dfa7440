// Delimiter elements of class 0: metafile, picture and picture body,
// segments, groups, tile arrays, patches, protection regions, 3D objects
// and views, patterns and the no-op; and the defaults that begin picture and
// begin picture body owe the driver, sent through the interface itself.

#include <cstring>

#include "encoding/chart_flags_internal.h"
#include "encoding/convert_internal.h"
#include "interface/emit_internal.h"
#include "interface/escapes_internal.h"
#include "twem/attributes.h"
#include "twem/control.h"
#include "twem/convert.h"
#include "twem/delimiters.h"
#include "twem/descriptors.h"
#include "twem/memory.h"
#include "twem/private_attributes.h"

namespace {

constexpr ElementRow kNoOp = element(CGI_EL_NOOP);
constexpr ElementRow kBeginPicture = element(CGI_EL_BEGIN_PICTURE);
constexpr ElementRow kBeginPictureBody = element(CGI_EL_BEGIN_PICTURE_BODY);
constexpr ElementRow kEndPicture = element(CGI_EL_END_PICTURE);


// The defaults go out as the producer's operand slots, filled by the
// context's current precisions.
CgiRealSlot realSlot(CGIHANDLE h, double value) {
    CgiRealSlot slot{};
    _CDOUBLE_to_Creal(h, slot.bytes, value);
    return slot;
}

// n VDC values, or n / 2 points, or n / 3 3D points, in VDC slots.
template <size_t N>
struct VdcSlots {
    CgiRealSlot slot[N];
};
template <size_t N>
VdcSlots<N> vdcSlots(CGIHANDLE h, const double (&values)[N]) {
    VdcSlots<N> slots{};
    for (size_t i = 0; i < N; ++i) _CDOUBLE_to_Cvdc(h, slots.slot[i].bytes, values[i]);
    return slots;
}

// A direct colour component in its 4-byte slot by the colour precision:
// 16 bits as a 16-bit value, 24 and 32 as a 32-bit value, anything else as
// one byte.
void storeComponent(const CgiContext *context, uint8_t *slot, uint32_t value) {
    switch (context->colourPrecision) {
    case 16: {
        uint16_t v = uint16_t(value);
        std::memcpy(slot, &v, 2);
        break;
    }
    case 24:
    case 32:
        std::memcpy(slot, &value, 4);
        break;
    default:
        slot[0] = uint8_t(value);
        break;
    }
}

bool owed(const CgiContext *context, int metafileClass, int index) {
    return context->useCounters[useCounterIndex(metafileClass, index)] == 0;
}

// The metafile descriptors begin picture owes, for each class 1 index whose
// counter is still 0, in index order.  Under the 2.0 encoding the driver is
// told real VDC and 32-bit integers, indexes and colour indexes, while the
// context goes on reading the producer's slots as integer VDC and 16 bits.
void sendMetafileDefaults(CGIHANDLE h) {
    CgiContext *c = h;
    bool is20 = c->encoding20 != 0;
    if (owed(c, 1, 3)) {
        CSetVDCType(h, is20 ? 1 : 0);
        if (is20) c->vdcType = 0;
    }
    if (owed(c, 1, 4)) {
        CSetIntPrec(h, is20 ? 32 : 16);
        if (is20) c->integerPrecision = 16;
    }
    if (owed(c, 1, 5)) {
        const CgiIntSlot form = intSlot(c->integerPrecision, 0), exponent = intSlot(c->integerPrecision, 12),
                         fraction = intSlot(c->integerPrecision, 52);
        CSetRealPrec(h, &form, &exponent, &fraction);
    }
    if (owed(c, 1, 6)) {
        CSetIndPrec(h, is20 ? 32 : 16);
        if (is20) c->indexPrecision = 16;
    }
    if (owed(c, 1, 7)) CSetColrPrec(h, 8);
    if (owed(c, 1, 8)) {
        CSetColrIndPrec(h, is20 ? 32 : 16);
        if (is20) c->colourIndexPrecision = 16;
    }
    if (owed(c, 1, 9)) {
        const CgiIntSlot maximum = intSlot(c->colourIndexPrecision, 255);
        C_SetMaxColrInd(h, &maximum);
    }
    if (owed(c, 1, 10)) {
        CgiIntSlot black[3] = {}, white[3] = {};
        for (CgiIntSlot &component : white) storeComponent(c, component.bytes, 255);
        CSetColrValueExtent(h, black, white);
    }
    if (owed(c, 1, 11)) {
        const CgiIntSlot count = intSlot(c->integerPrecision, 1);
        const CgiIntSlot pair[2] = {intSlot(c->indexPrecision, -1), intSlot(c->indexPrecision, 1)};
        C_MFElemList(h, &count, pair);
    }
    if (owed(c, 1, 16)) CSetFontSelMode(h, 0);
}

// The default view of a 3D picture, once per binding.
void sendDefaultView(CGIHANDLE h) {
    const CgiIntSlot view = intSlot(h->indexPrecision, 0);
    C_BeginViewDescription(h, &view, 1);
    auto origin = vdcSlots(h, {0.0, 0.0, 0.0});
    auto first = vdcSlots(h, {0.0, 0.0, 1.0});
    auto second = vdcSlots(h, {0.0, 1.0, 0.0});
    C_SetViewOrientation(h, &origin, &first, &second);
    auto pair = vdcSlots(h, {0.0, 0.0, 0.0, 1.0, 1.0, 0.0});
    auto point = vdcSlots(h, {0.5, 0.5, 5.0});
    auto value = vdcSlots(h, {0.0});
    C_SetViewMapping(h, &pair, &point, &value, 1);
    C_EndViewDescription(h);
    C_SetViewStatus(h, &view, 1);
}

void sendPictureDefaults(CGIHANDLE h) {
    CgiContext *c = h;
    bool flat = c->picture3D == 0;
    if (owed(c, 2, 1)) {
        CgiRealSlot factor = realSlot(h, 1.0);
        CSetDevVpSpecMode(h, 0, &factor);
    }
    if (owed(c, 2, 2)) CSetColrSelMode(h, 0);
    if (owed(c, 2, 3)) CSetLineWidthSpecMode(h, 0);
    if (owed(c, 2, 4)) CSetMarkerSizeSpecMode(h, 0);
    if (owed(c, 2, 5)) CSetEdgeWidthSpecMode(h, 0);
    if (owed(c, 2, 6) && flat) {
        double side = c->vdcType == 0 ? 32767.0 : 1.0;
        auto corners = vdcSlots(h, {0.0, 0.0, side, side});
        CSetVDCExtent(h, &corners);
    }
    if (owed(c, 2, 8)) CSetCharHtSpecMode(h, 0);
    if (owed(c, 2, 9) && flat) {
        // The extent the context keeps, read as VDC values and stored as
        // device coordinates.
        CgiRealSlot corners[4] = {};
        for (int i = 0; i < 4; ++i) {
            double value = _Cvdc_to_CDOUBLE(h, c->vdcExtent + 8 * i);
            _CDOUBLE_to_Cdc(h, corners[i].bytes, value);
        }
        CSetDeviceViewport(h, corners);
    }
}

// While the producer asks for indexed colour and the driver takes direct
// colour, the colour setters hold their colours until the first colour table;
// each picture body starts them again at colour index 1 (auxiliary: 0).
void resetDeferredColours(CGIHANDLE h) {
    CgiContext *c = h;
    if (c->requestedColourMode != 0 || c->grantedColourMode != 1) return;
    auto *records = reinterpret_cast<uint8_t *>(&c->deferredColours);
    constexpr size_t kRecords = 6, kAuxiliary = 5;
    const size_t stride = sizeof c->deferredColours / kRecords;
    for (size_t i = 0; i < kRecords; ++i) {
        std::memset(records + i * stride, 0, stride);
        _CLONG_to_Cci(h, records + i * stride, i == kAuxiliary ? 0 : 1);
    }
    c->coloursSent = 0;
}

void sendControlDefaults(CGIHANDLE h) {
    CgiContext *c = h;
    if (owed(c, 3, 2)) {
        const CgiIntSlot form = intSlot(c->integerPrecision, 0), exponent = intSlot(c->integerPrecision, 12),
                         fraction = intSlot(c->integerPrecision, 52);
        CSetVDCRealPrec(h, &form, &exponent, &fraction);
    }
    if (owed(c, 3, 7)) {
        CgiRealSlot limit = realSlot(h, 10.0);
        CSetMiterLimit(h, &limit);
    }
}

// A width default: under the absolute spec mode a VDC value, a
// part of the VDC extent's larger side; under the scaled mode the real 1.0.
CgiRealSlot widthSlot(CGIHANDLE h, uint16_t specMode, double divisor) {
    CgiRealSlot slot{};
    if (specMode == 0) {
        _CDOUBLE_to_Cvdc(h, slot.bytes, h->vdcExtentSize / divisor);
    } else {
        _CDOUBLE_to_Creal(h, slot.bytes, 1.0);
    }
    return slot;
}

// The line width, edge width and marker size go out at every picture body:
// nothing counts them, so their counters always read 0.
void sendAttributeDefaults(CGIHANDLE h) {
    CgiContext *c = h;
    if (owed(c, 5, 0)) {
        CgiRealSlot width = widthSlot(h, c->lineWidthSpecMode, 1000.0);
        CSetLineWidth(h, &width);
    }
    if (owed(c, 5, 1)) {
        CgiRealSlot width = widthSlot(h, c->edgeWidthSpecMode, 1000.0);
        CSetEdgeWidth(h, &width);
    }
    if (owed(c, 5, 2)) {
        CgiRealSlot size = widthSlot(h, c->markerSizeSpecMode, 100.0);
        CSetMarkerSize(h, &size);
    }
}

void clearCounters(CgiContext *context, int metafileClass, int first, int last) {
    for (int index = first; index <= last; ++index) context->useCounters[useCounterIndex(metafileClass, index)] = 0;
}

}  // namespace

extern "C" {

CGIHANDLE C_NoOp(CGIHANDLE h, int16_t length, const void *data) {
    return emit(h, kNoOp, {ops(CGI_W_DATA_RECORD, length, data)});
}

CGIHANDLE C_BeginMF(CGIHANDLE h, const char *) {
    return CgiGlobalLock(h);
}

CGIHANDLE C_EndMF(CGIHANDLE h) {
    return CgiGlobalLock(h);
}

CGIHANDLE C_BeginPic(CGIHANDLE h, const char *name) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    sendMetafileDefaults(h);
    return emit(h, kBeginPicture, {str(name)});
}

CGIHANDLE C_BeginPicBody(CGIHANDLE h) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (owed(h, 0, 6) && h->picture3D != 0) sendDefaultView(h);
    sendPictureDefaults(h);
    resetDeferredColours(h);
    emit(h, kBeginPictureBody, {});
    sendControlDefaults(h);
    sendAttributeDefaults(h);
    return h;
}

CGIHANDLE C_EndPic(CGIHANDLE h) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    c->chartFlags |= kChartPictureEnded;
    emit(h, kEndPicture, {});
    if (c->colourRemapTable != nullptr) {
        qorPtrGlobalFree(c->colourRemapTable);
        c->colourRemapTable = nullptr;
        c->remapActive = 0;
    }
    c->coloursSent = 0;
    clearCounters(c, 2, 1, 10);
    clearCounters(c, 3, 1, 7);
    clearCounters(c, 5, 1, 35);
    return h;
}

CGIHANDLE CBeginSeg(CGIHANDLE h, const void *id, const void *corners, const char *name) {
    return emit(h, element(CGI_EL_BEGIN_SEGMENT), {ops(CGI_W_INDEX, 1, id), points(2, corners), str(name)});
}

CGIHANDLE CEndSeg(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_SEGMENT), {});
}

CGIHANDLE CBeginGroup(CGIHANDLE h, const void *id, const void *corners) {
    return emit(h, element(CGI_EL_BEGIN_GROUP), {ops(CGI_W_INDEX, 1, id), points(2, corners)});
}

CGIHANDLE CEndGroup(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_GROUP), {});
}

CGIHANDLE CBeginCompoundTextPath(CGIHANDLE h) {
    return emit(h, element(CGI_EL_BEGIN_COMPOUND_TEXT_PATH), {});
}

CGIHANDLE CEndCompoundTextPath(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_COMPOUND_TEXT_PATH), {});
}

CGIHANDLE CBeginTileArray(CGIHANDLE h, const void *position, int16_t cellPath, int16_t lineProgression,
                          const void *pathTiles, const void *lineTiles, const void *pathCellsPerTile,
                          const void *lineCellsPerTile, const void *pathCellSize, const void *lineCellSize,
                          const void *pathOffset, const void *lineOffset, const void *pathCells,
                          const void *lineCells) {
    return emit(h, element(CGI_EL_BEGIN_TILE_ARRAY),
                {points(1, position), enums(cellPath), enums(lineProgression), ops(CGI_W_INTEGER, 1, pathTiles),
                 ops(CGI_W_INTEGER, 1, lineTiles), ops(CGI_W_INTEGER, 1, pathCellsPerTile),
                 ops(CGI_W_INTEGER, 1, lineCellsPerTile), ops(CGI_W_REAL, 1, pathCellSize),
                 ops(CGI_W_REAL, 1, lineCellSize), ops(CGI_W_INTEGER, 1, pathOffset),
                 ops(CGI_W_INTEGER, 1, lineOffset), ops(CGI_W_INTEGER, 1, pathCells),
                 ops(CGI_W_INTEGER, 1, lineCells)});
}

CGIHANDLE CEndTileArray(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_TILE_ARRAY), {});
}

CGIHANDLE C_BeginPatchDef(CGIHANDLE h, const void *id, const void *corners, const void *i1, const void *i2,
                          int16_t e) {
    return emit(h, element(CGI_EL_BEGIN_PATCH_DEFINITION),
                {ops(CGI_W_INDEX, 1, id), points(2, corners), ops(CGI_W_INTEGER, 1, i1), ops(CGI_W_INTEGER, 1, i2),
                 enums(e)});
}

CGIHANDLE C_EndPatchDef(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_PATCH_DEFINITION), {});
}

// On a 1.x context the protection region delimiters travel as escape
// elements: -32757 with the region index as a 16-bit record, and -32756
// with an empty record.
CGIHANDLE CBegProtRegion(CGIHANDLE h, const void *region) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (!h->encoding20) {
        const int16_t record = low16(_Cix_to_CLONG(h, region));
        return sendEscape(h, kBeginProtRegionEscape, &record, sizeof record);
    }
    return emit(h, element(CGI_EL_BEGIN_PROTECTION_REGION), {ops(CGI_W_INDEX, 1, region)});
}

CGIHANDLE CEndProtRegion(CGIHANDLE h) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (!h->encoding20) return sendEscape(h, kEndProtRegionEscape, nullptr, 0);
    return emit(h, element(CGI_EL_END_PROTECTION_REGION), {});
}

CGIHANDLE C_BeginObject3D(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_BEGIN_3D_OBJECT), {enums(e)});
}

CGIHANDLE C_EndObject3D(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_3D_OBJECT), {});
}

CGIHANDLE C_BeginViewDescription(CGIHANDLE h, const void *view, int16_t e) {
    return emit(h, element(CGI_EL_BEGIN_VIEW_DESCRIPTION), {ops(CGI_W_INDEX, 1, view), enums(e)});
}

CGIHANDLE C_EndViewDescription(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_VIEW_DESCRIPTION), {});
}

CGIHANDLE C_Init3D(CGIHANDLE h) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->picture3D = 1;
    return emit(h, element(CGI_EL_INIT_3D), {});
}

CGIHANDLE C_BeginPattern(CGIHANDLE h, const void *id) {
    return emit(h, element(CGI_EL_BEGIN_PATTERN), {ops(CGI_W_INDEX, 1, id)});
}

CGIHANDLE C_EndPattern(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_PATTERN), {});
}

}  // extern "C"
