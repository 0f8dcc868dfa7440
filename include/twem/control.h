/* Control elements (class 3) and the private control elements for
 * transforms, text path alignment, patches, faces and element buffering.
 * Typed operands are passed by the address of their operand slots;
 * enumerated values by value.  Every function returns the handle it was
 * given. */
#ifndef TWEM_CONTROL_H
#define TWEM_CONTROL_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Writes only a precision that differs from the current one. */
TWEM_API CGIHANDLE CSetVDCIntPrec(CGIHANDLE h, int16_t precision);
/* Three integer slots: form (0 floating, else fixed point) and two widths. */
TWEM_API CGIHANDLE CSetVDCRealPrec(CGIHANDLE h, const void *form, const void *width1, const void *width2);
/* A colour operand (36-byte slot).  Held back, with nothing written, while
 * an indexed producer writes to a direct-colour driver before its first
 * colour table. */
TWEM_API CGIHANDLE CSetAuxColr(CGIHANDLE h, const void *colour);
TWEM_API CGIHANDLE CSetTran(CGIHANDLE h, int16_t e);
/* Two points; keeps them as the clip rectangle and sets the clip indicator. */
TWEM_API CGIHANDLE CSetClipRect(CGIHANDLE h, const void *corners);
TWEM_API CGIHANDLE CSetClipInd(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CNewRegion(CGIHANDLE h);
TWEM_API CGIHANDLE CSavePrimContext(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CResPrimContext(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CBeginFigure(CGIHANDLE h);
TWEM_API CGIHANDLE CEndFigure(CGIHANDLE h);
TWEM_API CGIHANDLE CSetProtRegionInd(CGIHANDLE h, const void *region, const void *indicator);
TWEM_API CGIHANDLE CSetGenTextPathMode(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetMiterLimit(CGIHANDLE h, const void *limit);
TWEM_API CGIHANDLE CSetTranspCellColr(CGIHANDLE h, int16_t indicator, const void *colour);
TWEM_API CGIHANDLE C_InitBuffering(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE C_NewFace(CGIHANDLE h);
TWEM_API CGIHANDLE C_SetTextPathAlign(CGIHANDLE h, int16_t e1, int16_t e2);
TWEM_API CGIHANDLE C_PopTran(CGIHANDLE h);
TWEM_API CGIHANDLE C_PushTranWarp(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE C_SetPatchID(CGIHANDLE h, const void *index, int16_t e);
/* Writes nothing: copies into out the 32 bytes of the clip rectangle (clip
 * indicator 1) or of the VDC extent (indicator 0 or 2), as the producer
 * passed them; any other indicator leaves out untouched. */
TWEM_API CGIHANDLE CInqClipRect(CGIHANDLE h, void *out);

/* Control functions that do nothing and return the handle. */
TWEM_API CGIHANDLE CSetImplEdgeVis(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CDelPrimAttrs(CGIHANDLE h, const void *a);
TWEM_API CGIHANDLE CExecDeferAct(CGIHANDLE h);
TWEM_API CGIHANDLE CSetDeferMode(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CPrepareDrawSurf(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CErrorHandCtrl(CGIHANDLE h, int16_t a, int16_t b);

TWEM_END_DECLS

#endif
