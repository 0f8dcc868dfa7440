/* Delimiter elements of class 0.  Typed operands are passed by the address
 * of their operand slots (the producer's slot layout by the context's
 * precisions); enumerated values by value; strings as NUL-terminated text.
 * Every function returns the handle it was given. */
#ifndef TWEM_DELIMITERS_H
#define TWEM_DELIMITERS_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

TWEM_API CGIHANDLE C_NoOp(CGIHANDLE h, int16_t length, const void *data);
TWEM_API CGIHANDLE C_BeginMF(CGIHANDLE h, const char *name);
TWEM_API CGIHANDLE C_EndMF(CGIHANDLE h);
/* Sends the metafile descriptors not sent yet, then BEGIN PICTURE. */
TWEM_API CGIHANDLE C_BeginPic(CGIHANDLE h, const char *name);
/* Sends the picture descriptors and defaults not sent yet around BEGIN
 * PICTURE BODY. */
TWEM_API CGIHANDLE C_BeginPicBody(CGIHANDLE h);
/* END PICTURE; the picture-level defaults are owed again afterwards. */
TWEM_API CGIHANDLE C_EndPic(CGIHANDLE h);
TWEM_API CGIHANDLE CBeginSeg(CGIHANDLE h, const void *id, const void *corners, const char *name);
TWEM_API CGIHANDLE CEndSeg(CGIHANDLE h);
TWEM_API CGIHANDLE CBeginGroup(CGIHANDLE h, const void *id, const void *corners);
TWEM_API CGIHANDLE CEndGroup(CGIHANDLE h);
TWEM_API CGIHANDLE CBeginCompoundTextPath(CGIHANDLE h);
TWEM_API CGIHANDLE CEndCompoundTextPath(CGIHANDLE h);
TWEM_API CGIHANDLE CBeginTileArray(CGIHANDLE h, const void *position, int16_t cellPath, int16_t lineProgression,
                                   const void *pathTiles, const void *lineTiles, const void *pathCellsPerTile,
                                   const void *lineCellsPerTile, const void *pathCellSize,
                                   const void *lineCellSize, const void *pathOffset, const void *lineOffset,
                                   const void *pathCells, const void *lineCells);
TWEM_API CGIHANDLE CEndTileArray(CGIHANDLE h);
TWEM_API CGIHANDLE C_BeginPatchDef(CGIHANDLE h, const void *id, const void *corners, const void *i1,
                                   const void *i2, int16_t e);
TWEM_API CGIHANDLE C_EndPatchDef(CGIHANDLE h);
TWEM_API CGIHANDLE CBegProtRegion(CGIHANDLE h, const void *region);
TWEM_API CGIHANDLE CEndProtRegion(CGIHANDLE h);
TWEM_API CGIHANDLE C_BeginObject3D(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE C_EndObject3D(CGIHANDLE h);
TWEM_API CGIHANDLE C_BeginViewDescription(CGIHANDLE h, const void *view, int16_t e);
TWEM_API CGIHANDLE C_EndViewDescription(CGIHANDLE h);
/* Marks the picture as 3D (for the context's life), then writes INIT 3D. */
TWEM_API CGIHANDLE C_Init3D(CGIHANDLE h);
TWEM_API CGIHANDLE C_BeginPattern(CGIHANDLE h, const void *id);
TWEM_API CGIHANDLE C_EndPattern(CGIHANDLE h);

TWEM_END_DECLS

#endif
