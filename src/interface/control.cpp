// Control elements of class 3 and the private control elements (transforms,
// text path alignment, patches, faces, element buffering), with the state
// they keep: the VDC precisions, the clip rectangle and indicator, and the
// auxiliary colour held back while colours are deferred.

#include <cstring>

#include "interface/emit.h"
#include "interface/escapes.h"
#include "interface/held_colours.h"
#include "interface/precision.h"
#include "twem/control.h"

namespace {

// The generalized text path mode is not written while the context's second
// word holds this value.
constexpr uint32_t kTextPathModeSuppressed = 2;

}  // namespace

extern "C" {

CGIHANDLE CSetVDCIntPrec(CGIHANDLE h, int16_t precision) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->vdcIntegerPrecision == static_cast<uint16_t>(precision)) return h;
    emit(h, element(0x301, 3, 1), {enums(precision)});
    h->vdcIntegerPrecision = static_cast<uint16_t>(precision);
    return h;
}

CGIHANDLE CSetVDCRealPrec(CGIHANDLE h, const void *form, const void *width1, const void *width2) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(0x302, 3, 2),
         {ops(CGI_W_INTEGER, 1, form), ops(CGI_W_INTEGER, 1, width1), ops(CGI_W_INTEGER, 1, width2)});
    keepRealPrecision(h, form, width1, width2, h->vdcRealPrecisionWidths, h->vdcRealPrecisionForm);
    return h;
}

// Held back like the other colour setters while colours are deferred.
CGIHANDLE CSetAuxColr(CGIHANDLE h, const void *colour) {
    return setHeldColour(h, kHeldAuxiliary, element(0x303, 3, 3), colour);
}

CGIHANDLE CSetTran(CGIHANDLE h, int16_t e) {
    return emit(h, element(0x304, 3, 4), {enums(e)});
}

CGIHANDLE CSetClipRect(CGIHANDLE h, const void *corners) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->clipIndicator = 1;
    std::memcpy(h->clipRectangle, corners, sizeof h->clipRectangle);
    return emit(h, element(0x305, 3, 5), {points(2, corners)});
}

CGIHANDLE CSetClipInd(CGIHANDLE h, int16_t e) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(0x306, 3, 6), {enums(e)});
    h->clipIndicator = static_cast<uint16_t>(e);
    return h;
}

// The 1.x encoding numbers begin figure, end figure and new region 0x30C to
// 0x30E; the first of them is also its restore primitive context.
CGIHANDLE CNewRegion(CGIHANDLE h) {
    return emit(h, element2(0x30A, 0x30E), {});
}

CGIHANDLE CSavePrimContext(CGIHANDLE h, const void *index) {
    return emit(h, element(0x30B), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CResPrimContext(CGIHANDLE h, const void *index) {
    return emit(h, element(0x30C), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CBeginFigure(CGIHANDLE h) {
    return emit(h, element2(0x008, 0x30C), {});
}

CGIHANDLE CEndFigure(CGIHANDLE h) {
    return emit(h, element2(0x009, 0x30D), {});
}

CGIHANDLE CSetProtRegionInd(CGIHANDLE h, const void *region, const void *indicator) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // A 1.x context sends an escape: region and indicator as 16-bit values.
    if (!h->encoding20) {
        const int16_t record[2] = {low16(_Cix_to_CLONG(h, region)), low16(_Cix_to_CLONG(h, indicator))};
        return sendEscape(h, kProtRegionIndEscape, record, sizeof record);
    }
    return emit(h, element(0x311), {ops(CGI_W_INDEX, 1, region), ops(CGI_W_INDEX, 1, indicator)});
}

CGIHANDLE CSetGenTextPathMode(CGIHANDLE h, int16_t e) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->secondWord == kTextPathModeSuppressed) return h;
    return emit(h, element(0x312), {enums(e)});
}

CGIHANDLE CSetMiterLimit(CGIHANDLE h, const void *limit) {
    return emit(h, element(0x313, 3, 7), {ops(CGI_W_REAL, 1, limit)});
}

CGIHANDLE CSetTranspCellColr(CGIHANDLE h, int16_t indicator, const void *colour) {
    return emit(h, element(0x314), {enums(indicator), ops(CGI_W_COLOUR, 1, colour)});
}

CGIHANDLE C_InitBuffering(CGIHANDLE h, int16_t e) {
    return emit(h, element(0x3FA), {enums(e)});
}

CGIHANDLE C_NewFace(CGIHANDLE h) {
    return emit(h, element(0x3FB), {});
}

CGIHANDLE C_SetTextPathAlign(CGIHANDLE h, int16_t e1, int16_t e2) {
    return emit(h, element(0x3FC), {enums(e1), enums(e2)});
}

CGIHANDLE C_PopTran(CGIHANDLE h) {
    return emit(h, element(0x3FD), {});
}

CGIHANDLE C_PushTranWarp(CGIHANDLE h, const void *index) {
    return emit(h, element(0x3FE), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE C_SetPatchID(CGIHANDLE h, const void *index, int16_t e) {
    return emit(h, element(0x3FF), {ops(CGI_W_INDEX, 1, index), enums(e)});
}

// Answered from the context: the two corners as the producer passed them.
CGIHANDLE CInqClipRect(CGIHANDLE h, void *out) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    switch (h->clipIndicator) {
    case 0:
    case 2:
        std::memcpy(out, h->vdcExtent, sizeof h->vdcExtent);
        break;
    case 1:
        std::memcpy(out, h->clipRectangle, sizeof h->clipRectangle);
        break;
    default:
        break;
    }
    return h;
}

CGIHANDLE CSetImplEdgeVis(CGIHANDLE h, int16_t) {
    return CgiGlobalLock(h);
}

CGIHANDLE CDelPrimAttrs(CGIHANDLE h, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CExecDeferAct(CGIHANDLE h) {
    return CgiGlobalLock(h);
}

CGIHANDLE CSetDeferMode(CGIHANDLE h, int16_t) {
    return CgiGlobalLock(h);
}

CGIHANDLE CPrepareDrawSurf(CGIHANDLE h, int16_t) {
    return CgiGlobalLock(h);
}

CGIHANDLE CErrorHandCtrl(CGIHANDLE h, int16_t, int16_t) {
    return CgiGlobalLock(h);
}

}  // extern "C"
