/* Metafile descriptor elements (class 1) and picture descriptor elements
 * (class 2), with the private extensions of both families.  Typed operands
 * are passed by the address of their operand slots (the producer's slot
 * layout by the context's current precisions); enumerated values by value;
 * strings as NUL-terminated text.  Every function returns the handle it was
 * given.  Several of them also keep state in the context that later operands
 * depend on: the VDC type and precisions, the real precision forms, the VDC
 * extent and its mappings, the colour value extents, the character set
 * types, the background colour and the granted selection modes. */
#ifndef TWEM_DESCRIPTORS_H
#define TWEM_DESCRIPTORS_H

#include "twem/base.h"
#include "twem/colour.h"

/* One entry of a character set list. */
typedef struct CgiCharSetEntry {
    uint16_t type;     /* character set type; 2, 3 and 5 are two-byte sets */
    const char *name;  /* NUL-terminated designation */
} CgiCharSetEntry;

/* One line record of a hatch style definition: integer, integer and index
 * slots, then a colour operand. */
typedef struct CgiHatchStyleRecord {
    CgiIntSlot spaceUnits;
    CgiIntSlot widthUnits;
    CgiIntSlot lineType;      /* index slot */
    CgiColrSpec colour;
} CgiHatchStyleRecord;

TWEM_BEGIN_DECLS

/* Metafile descriptors. */
TWEM_API CGIHANDLE C_MFVersion(CGIHANDLE h, const void *version);
TWEM_API CGIHANDLE C_MFDesc(CGIHANDLE h, const char *text);
/* Keeps type as the producer's VDC type; the element says real VDC (1) on a
 * 2.0 context and integer VDC (0) on a 1.x context, whatever type is. */
TWEM_API CGIHANDLE CSetVDCType(CGIHANDLE h, int16_t type);
TWEM_API CGIHANDLE CSetIntPrec(CGIHANDLE h, int16_t precision);
/* Three integer slots: form (0 floating, else fixed point) and two widths. */
TWEM_API CGIHANDLE CSetRealPrec(CGIHANDLE h, const void *form, const void *width1, const void *width2);
TWEM_API CGIHANDLE CSetIndPrec(CGIHANDLE h, int16_t precision);
TWEM_API CGIHANDLE CSetColrPrec(CGIHANDLE h, int16_t precision);
TWEM_API CGIHANDLE CSetColrIndPrec(CGIHANDLE h, int16_t precision);
TWEM_API CGIHANDLE C_SetMaxColrInd(CGIHANDLE h, const void *colourIndex);
/* Two direct colours (three component slots each).  A colour precision is
 * sent first when none has been. */
TWEM_API CGIHANDLE CSetColrValueExtent(CGIHANDLE h, const void *black, const void *white);
/* Two colour specs (CgiColrSpec); the extents are kept per colour
 * model of low.  Needs the 2.0 encoding. */
TWEM_API CGIHANDLE C_SetColrValueDescExtent(CGIHANDLE h, const CgiColrSpec *low, const CgiColrSpec *high);
/* An integer slot n, then n pairs of index slots (class, id). */
TWEM_API CGIHANDLE C_MFElemList(CGIHANDLE h, const void *n, const void *pairs);
TWEM_API CGIHANDLE C_BeginMFDefaultReplace(CGIHANDLE h);
TWEM_API CGIHANDLE C_EndMFDefaultReplace(CGIHANDLE h);
TWEM_API CGIHANDLE CSetFontList(CGIHANDLE h, int16_t n, const char *const *names);
TWEM_API CGIHANDLE CSetCharSetList(CGIHANDLE h, int16_t n, const CgiCharSetEntry *entries);
TWEM_API CGIHANDLE CSetCharCodingAnn(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetNamePrec(CGIHANDLE h, int16_t precision);
TWEM_API CGIHANDLE CSetMaxVDCExtent(CGIHANDLE h, const void *corners);
TWEM_API CGIHANDLE CSetSegPriExtent(CGIHANDLE h, const void *low, const void *high);
TWEM_API CGIHANDLE CSetColrModel(CGIHANDLE h, const void *model);
/* index; three reals; 9 reals; 9 reals; integer n; three lookup tables of 2n
 * values (written in the order tableA, tableC, tableB); integer m; m direct
 * colours; 3m reals. */
TWEM_API CGIHANDLE CSetColrCalibration(CGIHANDLE h, const void *index, const void *real1, const void *real2,
                                       const void *real3, const void *matrix1, const void *matrix2,
                                       const void *n, const void *tableA, const void *tableB,
                                       const void *tableC, const void *m, const void *colours,
                                       const void *reals);
TWEM_API CGIHANDLE CSetSymbolLibList(CGIHANDLE h, int16_t n, const char *const *names);
/* Keeps mode as requested; the element carries the mode the driver grants. */
TWEM_API CGIHANDLE CSetFontSelMode(CGIHANDLE h, int16_t mode);
/* Asks the driver for the font metrics: 11 VDC slots into out. */
TWEM_API CGIHANDLE CInqFontMetrics(CGIHANDLE h, void *out);

/* Picture descriptors. */
/* Also sends the device viewport spec mode (1 for mode 1, else 2)
 * with a copy of the factor. */
TWEM_API CGIHANDLE CSetScalingMode(CGIHANDLE h, int16_t mode, const void *factor);
/* Keeps mode as requested; the element carries the mode the driver grants. */
TWEM_API CGIHANDLE CSetColrSelMode(CGIHANDLE h, int16_t mode);
TWEM_API CGIHANDLE CSetLineWidthSpecMode(CGIHANDLE h, int16_t mode);
TWEM_API CGIHANDLE CSetMarkerSizeSpecMode(CGIHANDLE h, int16_t mode);
TWEM_API CGIHANDLE CSetEdgeWidthSpecMode(CGIHANDLE h, int16_t mode);
/* Two points; keeps them and derives the VDC mappings from them. */
TWEM_API CGIHANDLE CSetVDCExtent(CGIHANDLE h, const void *corners);
TWEM_API CGIHANDLE CSetBackgColr(CGIHANDLE h, const void *colour);
/* Two device-coordinate points. */
TWEM_API CGIHANDLE CSetDeviceViewport(CGIHANDLE h, const void *corners);
/* The factor (a real slot) is divided by the y scale of the 1.x VDC mapping
 * in place: the caller's slot holds the rescaled factor afterwards. */
TWEM_API CGIHANDLE CSetDevVpSpecMode(CGIHANDLE h, int16_t mode, void *factor);
TWEM_API CGIHANDLE CSetDevVpMap(CGIHANDLE h, int16_t e1, int16_t e2, int16_t e3);
/* Bundle representations are not sent: these write nothing. */
TWEM_API CGIHANDLE CSetLineRep(CGIHANDLE h, const void *index, const void *representation);
TWEM_API CGIHANDLE CSetMarkerRep(CGIHANDLE h, const void *index, const void *representation);
TWEM_API CGIHANDLE CSetTextRep(CGIHANDLE h, const void *index, const void *representation);
TWEM_API CGIHANDLE CSetFillRep(CGIHANDLE h, const void *index, const void *representation);
TWEM_API CGIHANDLE CSetEdgeRep(CGIHANDLE h, const void *index, const void *representation);
TWEM_API CGIHANDLE CSetIntStyleSpecMode(CGIHANDLE h, int16_t e);
/* index, a VDC length, then n integers from list. */
TWEM_API CGIHANDLE CSetLineEdgeTypeDef(CGIHANDLE h, const void *index, const void *length, int16_t n,
                                       const void *list);
/* index; integer n; 2n VDC directions; n VDC gaps; n integers; integer m;
 * n integers; then m line records. */
TWEM_API CGIHANDLE CSetHatchStyleDef(CGIHANDLE h, const void *index, const void *n, const void *directions,
                                     const void *gaps, const void *offsets, const void *m, const void *counts,
                                     const CgiHatchStyleRecord *records);
TWEM_API CGIHANDLE CSetGeoPatDef(CGIHANDLE h, const void *pattern, const void *segment, const void *corners);
TWEM_API CGIHANDLE C_SetBackgStyle(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetCharHtSpecMode(CGIHANDLE h, int16_t e);
/* 3D viewing; these need the 2.0 encoding (3D point operands). */
TWEM_API CGIHANDLE C_SetViewOrientation(CGIHANDLE h, const void *point, const void *first, const void *second);
TWEM_API CGIHANDLE C_SetViewMapping(CGIHANDLE h, const void *pair, const void *point, const void *value,
                                    int16_t e);
TWEM_API CGIHANDLE C_SetVDCExtent3D(CGIHANDLE h, const void *corners);
/* 16 real slots. */
TWEM_API CGIHANDLE C_SetViewOrientationMatrix(CGIHANDLE h, const void *matrix);
TWEM_API CGIHANDLE C_SetPrimContextAssoc(CGIHANDLE h, const void *index, const void *value);

TWEM_END_DECLS

#endif
