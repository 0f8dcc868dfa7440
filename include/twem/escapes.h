/* Escape elements: device and layout settings (underline, script and
 * shadow modes, character modes, media, copies, orientation, resolution,
 * colour reversal, line caps and joins, effect definitions, data blocks,
 * background style, EPS and fill modes, symbols, layers, text offset) and
 * the escape element itself.
 *
 * On a context that writes the 2.0 encoding each function writes its own
 * element with typed operands; on a 1.x context the same content goes out
 * as an ESCAPE element (CEsc) with a negative identifier and a packed
 * record in the host's byte order.  Typed operands are passed by the address
 * of their operand slots, enumerated values by value.  Every function
 * returns the handle it was given; none counts uses, and writer failures are
 * reported by the writers. */
#ifndef TWEM_ESCAPES_H
#define TWEM_ESCAPES_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* ESCAPE (0x601) in both encodings: one integer operand (the identifier,
 * by the integer precision) and a data record of length bytes from data
 * (length 0 and a null data address for an empty record). */
TWEM_API CGIHANDLE CEsc(CGIHANDLE h, const void *id, int16_t length, const void *data);

/* colour: a colour operand (36-byte slot).  On a 1.x context it is read as
 * three colour component slots (r, g, b) when the producer's colour
 * selection mode is direct, otherwise as a colour index slot. */
TWEM_API CGIHANDLE C_SetUnderlineMode(CGIHANDLE h, int16_t mode, const void *colour);
TWEM_API CGIHANDLE C_SetScriptMode(CGIHANDLE h, int16_t mode);
/* offsets: two VDC slots, x then y. */
TWEM_API CGIHANDLE C_SetShadowMode(CGIHANDLE h, int16_t mode, const void *colour, const void *offsets);
TWEM_API CGIHANDLE C_SetOrientation(CGIHANDLE h, int16_t orientation);
/* values: two VDC slots; corners: two points. */
TWEM_API CGIHANDLE C_SetMediaSize(CGIHANDLE h, const void *values, const void *corners);
/* colour: a colour operand; a 1.x record always carries it as an index. */
TWEM_API CGIHANDLE C_SetCharMode(CGIHANDLE h, int16_t mode1, int16_t mode2, const void *colour);
/* direct: three colour component slots.  Always the escape, on every
 * driver. */
TWEM_API CGIHANDLE C_cd_SetCharMode(CGIHANDLE h, int16_t mode1, int16_t mode2, const void *direct);
TWEM_API CGIHANDLE C_SetResMode(CGIHANDLE h, int16_t mode);
TWEM_API CGIHANDLE C_SetLineCapType(CGIHANDLE h, int16_t type);
TWEM_API CGIHANDLE C_SetLineJoinType(CGIHANDLE h, int16_t type);
TWEM_API CGIHANDLE C_SetEdgeJoinType(CGIHANDLE h, int16_t type);
TWEM_API CGIHANDLE C_SetMediaType(CGIHANDLE h, int16_t type);
/* count: an integer slot. */
TWEM_API CGIHANDLE C_SetNumCopies(CGIHANDLE h, const void *count);
TWEM_API CGIHANDLE C_SetColrReversal(CGIHANDLE h, int16_t reversal);
/* first, second: real slots. */
TWEM_API CGIHANDLE C_SetLineCapAttr(CGIHANDLE h, int16_t selection, int16_t kind, const void *first,
                                    const void *second);
TWEM_API CGIHANDLE C_SetLineEndStyleAttr(CGIHANDLE h, int16_t selection, int16_t kind, const void *first,
                                         const void *second);

/* The caller's records of an effect definition: operand slots at fixed
 * offsets.
 *   fill set (56 bytes): 0 enumerated style; 4, 8, 12 index slots;
 *     16 colour operand (36 bytes); 52 enumerated mode.
 *   edge set (104 bytes): 0 index slot (type); 8 edge width slot;
 *     16 colour operand; 52 enumerated mode; two end records
 *     {enumerated value, real slot, real slot} at 56, 64, 72 and 80, 88, 96.
 * a, b, c, d: integer slots; offsets: six 8-byte slots (real, real, VDC,
 * real, real, VDC); point: one point.  Written on a 2.0 context only: the
 * 1.x encoding has no form for it. */
TWEM_API CGIHANDLE C_BeginEffectDef(CGIHANDLE h, const void *a, const void *b, const void *offsets, const void *c,
                                    const void *d, const void *fill1, const void *edge1, const void *fill2,
                                    const void *edge2, const void *point);
TWEM_API CGIHANDLE C_EndEffectDef(CGIHANDLE h);
/* corners: two points; n goes out as a 32-bit integer whatever the
 * integer precision. */
TWEM_API CGIHANDLE C_BeginData(CGIHANDLE h, const void *corners, int32_t n, int16_t e);
/* length bytes (0 to 32,767) of data. */
TWEM_API CGIHANDLE C_Data(CGIHANDLE h, int16_t length, const void *data);
TWEM_API CGIHANDLE C_EndData(CGIHANDLE h);
/* colours: two direct colours (three component slots each); corners: two
 * points; index: an index slot. */
TWEM_API CGIHANDLE C_SetBackgroundStyle(CGIHANDLE h, const void *colours, const void *corners, int16_t e,
                                        const void *index);
TWEM_API CGIHANDLE C_EPSMode(CGIHANDLE h, int16_t mode);
TWEM_API CGIHANDLE C_SetFillMode(CGIHANDLE h, int16_t mode);
/* index: an index slot; name: NUL-terminated.  A 1.x record carries at most
 * the first 32 characters, without terminator. */
TWEM_API CGIHANDLE C_BeginSymbol(CGIHANDLE h, const void *index, const char *name);
TWEM_API CGIHANDLE C_EndSymbol(CGIHANDLE h);
TWEM_API CGIHANDLE C_BeginLayer(CGIHANDLE h, const void *index, const char *name);
TWEM_API CGIHANDLE C_EndLayer(CGIHANDLE h);
TWEM_API CGIHANDLE C_SetLayerVis(CGIHANDLE h, const void *index, int16_t visibility);
/* offsets: two VDC slots, x then y. */
TWEM_API CGIHANDLE C_SetTextOffset(CGIHANDLE h, const void *offsets);

TWEM_END_DECLS

#endif
