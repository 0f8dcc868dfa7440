// Control elements of class 3 and the private control elements (transforms,
// text path alignment, patches, faces, element buffering), with the state
// they keep: the VDC precisions, the clip rectangle and indicator, and the
// auxiliary colour held back while colours are deferred.

#include <cstring>

#include "interface/emit_internal.h"
#include "interface/escapes_internal.h"
#include "interface/held_colours_internal.h"
#include "interface/precision_internal.h"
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
    emit(h, element(CGI_EL_VDC_INTEGER_PRECISION), {enums(precision)});
    h->vdcIntegerPrecision = static_cast<uint16_t>(precision);
    return h;
}

CGIHANDLE CSetVDCRealPrec(CGIHANDLE h, const void *form, const void *width1, const void *width2) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(CGI_EL_VDC_REAL_PRECISION),
         {ops(CGI_W_INTEGER, 1, form), ops(CGI_W_INTEGER, 1, width1), ops(CGI_W_INTEGER, 1, width2)});
    keepRealPrecision(h, form, width1, width2, h->vdcRealPrecisionWidths, h->vdcRealPrecisionForm);
    return h;
}

// Held back like the other colour setters while colours are deferred.
CGIHANDLE CSetAuxColr(CGIHANDLE h, const void *colour) {
    return setHeldColour(h, kHeldAuxiliary, element(CGI_EL_AUXILIARY_COLOUR), colour);
}

CGIHANDLE CSetTran(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_TRANSPARENCY), {enums(e)});
}

CGIHANDLE CSetClipRect(CGIHANDLE h, const void *corners) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    h->clipIndicator = 1;
    std::memcpy(h->clipRectangle, corners, sizeof h->clipRectangle);
    return emit(h, element(CGI_EL_CLIP_RECTANGLE), {points(2, corners)});
}

CGIHANDLE CSetClipInd(CGIHANDLE h, int16_t e) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    emit(h, element(CGI_EL_CLIP_INDICATOR), {enums(e)});
    h->clipIndicator = static_cast<uint16_t>(e);
    return h;
}

// A 1.x context writes begin figure, end figure and new region under codes
// of their own (the catalogue's 1.x column); its begin figure has the code
// of the 2.0 restore primitive context.
CGIHANDLE CNewRegion(CGIHANDLE h) {
    return emit(h, element(CGI_EL_NEW_REGION), {});
}

CGIHANDLE CSavePrimContext(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_SAVE_PRIMITIVE_CONTEXT), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CResPrimContext(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_RESTORE_PRIMITIVE_CONTEXT), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CBeginFigure(CGIHANDLE h) {
    return emit(h, element(CGI_EL_BEGIN_FIGURE), {});
}

CGIHANDLE CEndFigure(CGIHANDLE h) {
    return emit(h, element(CGI_EL_END_FIGURE), {});
}

CGIHANDLE CSetProtRegionInd(CGIHANDLE h, const void *region, const void *indicator) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // A 1.x context sends an escape: region and indicator as 16-bit values.
    if (!h->encoding20) {
        const int16_t record[2] = {low16(_Cix_to_CLONG(h, region)), low16(_Cix_to_CLONG(h, indicator))};
        return sendEscape(h, kProtRegionIndEscape, record, sizeof record);
    }
    return emit(h, element(CGI_EL_PROTECTION_REGION_INDICATOR),
                {ops(CGI_W_INDEX, 1, region), ops(CGI_W_INDEX, 1, indicator)});
}

CGIHANDLE CSetGenTextPathMode(CGIHANDLE h, int16_t e) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->secondWord == kTextPathModeSuppressed) return h;
    return emit(h, element(CGI_EL_GENERALIZED_TEXT_PATH_MODE), {enums(e)});
}

CGIHANDLE CSetMiterLimit(CGIHANDLE h, const void *limit) {
    return emit(h, element(CGI_EL_MITRE_LIMIT), {ops(CGI_W_REAL, 1, limit)});
}

CGIHANDLE CSetTranspCellColr(CGIHANDLE h, int16_t indicator, const void *colour) {
    return emit(h, element(CGI_EL_TRANSPARENT_CELL_COLOUR), {enums(indicator), ops(CGI_W_COLOUR, 1, colour)});
}

CGIHANDLE C_InitBuffering(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_INIT_BUFFERING), {enums(e)});
}

CGIHANDLE C_NewFace(CGIHANDLE h) {
    return emit(h, element(CGI_EL_NEW_FACE), {});
}

CGIHANDLE C_SetTextPathAlign(CGIHANDLE h, int16_t e1, int16_t e2) {
    return emit(h, element(CGI_EL_TEXT_PATH_ALIGNMENT), {enums(e1), enums(e2)});
}

CGIHANDLE C_PopTran(CGIHANDLE h) {
    return emit(h, element(CGI_EL_POP_TRANSFORM_WARP), {});
}

CGIHANDLE C_PushTranWarp(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_PUSH_TRANSFORM_WARP), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE C_SetPatchID(CGIHANDLE h, const void *index, int16_t e) {
    return emit(h, element(CGI_EL_PATCH_ID), {ops(CGI_W_INDEX, 1, index), enums(e)});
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
