/* Attribute elements (class 5): bundle indexes, line, marker, text, fill and
 * edge attributes, patterns, the colour table, aspect source flags and the
 * later line, edge, text and symbol attributes.  Typed operands are passed
 * by the address of their operand slots; enumerated values by value.  Every
 * function returns the handle it was given; none counts.
 *
 * Held colours: while the producer selects colours by index, the driver
 * takes direct colours and no colour table has been sent in the picture,
 * the line, marker, text, fill and edge colour setters keep their 36-byte
 * colour operand in the context and write nothing; the first colour table
 * then sends them. */
#ifndef TWEM_ATTRIBUTES_H
#define TWEM_ATTRIBUTES_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

TWEM_API CGIHANDLE CSetLineInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetLineType(CGIHANDLE h, const void *index);
/* An 8-byte slot: a VDC slot under the absolute line width spec
 * mode, a real slot under the scaled one.  Likewise the marker size and the
 * edge width by their own modes. */
TWEM_API CGIHANDLE CSetLineWidth(CGIHANDLE h, const void *width);
TWEM_API CGIHANDLE CSetLineColr(CGIHANDLE h, const void *colour);
TWEM_API CGIHANDLE CSetMarkerInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetMarkerType(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetMarkerSize(CGIHANDLE h, const void *size);
TWEM_API CGIHANDLE CSetMarkerColr(CGIHANDLE h, const void *colour);
TWEM_API CGIHANDLE CSetTextInd(CGIHANDLE h, const void *index);
/* Selects a font by index: a text font element whose font record carries
 * the index slot's word. */
TWEM_API CGIHANDLE CSetTextFontInd(CGIHANDLE h, const void *index);
/* A 68-byte font record (CgiFontRecord).  A driver that selects fonts by
 * index also gets the text font index element that follows it. */
TWEM_API CGIHANDLE CSetTextFont(CGIHANDLE h, const void *font);
/* Written only while the context's second word is 0. */
TWEM_API CGIHANDLE CSetTextPrec(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetCharExpanFactor(CGIHANDLE h, const void *factor);
TWEM_API CGIHANDLE CSetCharSpace(CGIHANDLE h, const void *spacing);
TWEM_API CGIHANDLE CSetTextColr(CGIHANDLE h, const void *colour);
TWEM_API CGIHANDLE CSetCharHt(CGIHANDLE h, const void *height);
/* Four VDC slots: up x, up y, base x, base y. */
TWEM_API CGIHANDLE CSetCharOri(CGIHANDLE h, const void *vectors);
TWEM_API CGIHANDLE CSetTextPath(CGIHANDLE h, int16_t e);
/* Two 16-bit values (horizontal, vertical) and two real slots (continuous
 * horizontal, vertical). */
TWEM_API CGIHANDLE CSetTextAlign(CGIHANDLE h, const void *alignment, const void *continuous);
/* Later strings are encoded by the character coding of the set's type in
 * the last character set list (sets 1 to 32; another index leaves the
 * coding as it is). */
TWEM_API CGIHANDLE CSetCharSetInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetAltCharSetInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetFillInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetFillIntStyle(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetFillColr(CGIHANDLE h, const void *colour);
TWEM_API CGIHANDLE CSetFillHatchInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetFillPatInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetEdgeInd(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetEdgeType(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetEdgeWidth(CGIHANDLE h, const void *width);
TWEM_API CGIHANDLE CSetEdgeColr(CGIHANDLE h, const void *colour);
TWEM_API CGIHANDLE CSetEdgeVis(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetFillRefPt(CGIHANDLE h, const void *point);
/* Index, integers nx, ny and the local colour precision p, then the cell
 * colours: ((nx * b + 7) / 8) * ny bytes with b = p bits per cell (1 for p
 * 0 or -32768, -p for other negative p), rows not padded.  With a negative
 * p the element carries the address of colours instead of the data.  A
 * pattern whose data exceeds 32,767 bytes, or with a negative nx or ny, is
 * dropped. */
TWEM_API CGIHANDLE CSetPatTable(CGIHANDLE h, const void *index, const void *nx, const void *ny,
                                const void *precision, const void *colours);
/* Two points: the height and width vectors. */
TWEM_API CGIHANDLE CSetPatSize(CGIHANDLE h, const void *vectors);
/* A colour index slot (start), n and n direct colours of 12 bytes.  The
 * first table of a picture from an indexed producer that holds more than 256
 * colours is reduced to at most 256, and later indexed colours of the
 * picture are mapped into the reduced table. */
TWEM_API CGIHANDLE CSetColrTable(CGIHANDLE h, const void *start, int16_t n, const void *colours);
/* n pairs of 16-bit values (flag type, flag value). */
TWEM_API CGIHANDLE CSetASFs(CGIHANDLE h, int16_t n, const void *flags);
/* These two write nothing. */
TWEM_API CGIHANDLE CSetPickId(CGIHANDLE h, const void *id);
TWEM_API CGIHANDLE CDelPat(CGIHANDLE h, const void *index);
TWEM_API CGIHANDLE CSetLineTypeContinuation(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetLineTypeInitOffset(CGIHANDLE h, const void *offset);
/* n pairs of 8 bytes: an index slot (score type), then a 16-bit indicator
 * at offset 4. */
TWEM_API CGIHANDLE CSetTextScoreType(CGIHANDLE h, int16_t n, const void *pairs);
TWEM_API CGIHANDLE CSetRestrTextType(CGIHANDLE h, const void *index);
/* Two points, two colour operands (never held) and an enumerated value. */
TWEM_API CGIHANDLE CSetInterpIntDef(CGIHANDLE h, const void *points, const void *colours, int16_t e);
TWEM_API CGIHANDLE CSetEdgeCap(CGIHANDLE h, const void *cap, const void *dashCap);
TWEM_API CGIHANDLE CSetEdgeTypeContinuation(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetEdgeTypeInitOffset(CGIHANDLE h, const void *offset);
TWEM_API CGIHANDLE CSetSymbolLibIndex(CGIHANDLE h, const void *index);
/* A colour operand, never held. */
TWEM_API CGIHANDLE CSetSymbolColr(CGIHANDLE h, const void *colour);
TWEM_API CGIHANDLE CSetSymbolSize(CGIHANDLE h, int16_t e, const void *width, const void *height);
TWEM_API CGIHANDLE CSetSymbolOri(CGIHANDLE h, const void *vectors);

TWEM_END_DECLS

#endif
