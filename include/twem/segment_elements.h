/* Segment elements (class 8), the raster and bitmap elements (classes 9 and
 * 10), and the device inquiries: the text extent, the extent of an inserted
 * object and the creation of a bitmap send a request element and read the
 * driver's answer into the caller's slots; the device inquiries the library
 * does not serve do nothing.  Typed operands are passed by the address of
 * their operand slots (the producer's slot layout by the context's
 * precisions); enumerated values by value unless said otherwise; strings as
 * NUL-terminated text.  None of these elements is counted.  Every function
 * returns the handle it was given. */
#ifndef TWEM_SEGMENT_ELEMENTS_H
#define TWEM_SEGMENT_ELEMENTS_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Segments. */

/* An index slot; four real slots (a, b, c, d of the 2x2 matrix); two VDC
 * slots (the translation); the copy-transform flag. */
TWEM_API CGIHANDLE CCopySeg(CGIHANDLE h, const void *segment, const void *matrix, const void *offset, int16_t e);
/* n enumerated values from the list, then e; n = 0 writes e alone. */
TWEM_API CGIHANDLE CSetInhFilter(CGIHANDLE h, int16_t n, const int16_t *list, int16_t e);
TWEM_API CGIHANDLE CSetClipInh(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE CSetSegHighl(CGIHANDLE h, const void *segment, int16_t e);
/* An index slot and an integer slot. */
TWEM_API CGIHANDLE CSetSegDispPri(CGIHANDLE h, const void *segment, const void *priority);
TWEM_API CGIHANDLE CSetSegPickPri(CGIHANDLE h, const void *segment, const void *priority);
/* An index slot and 16 real slots (the 4x4 matrix, row by row). */
TWEM_API CGIHANDLE C_CopySeg3D(CGIHANDLE h, const void *segment, const void *matrix);
/* The extent of the inserted object: two point slots (32 bytes) into out. */
TWEM_API CGIHANDLE C_InqInsObjExtent(CGIHANDLE h, void *out);

/* Raster and bitmaps. */

/* One point slot; two integer slots (columns, rows); two integer slots;
 * three enumerated values around an index slot; an integer slot (bits per
 * pel); the pel data.  The data holds columns x rows x bits / 8 bytes
 * (rounded down); a negative bits operand sends the data's address instead.
 * Negative columns or rows, or data beyond 32 bits of bytes, drop the
 * element with error 305. */
TWEM_API CGIHANDLE CPelArray(CGIHANDLE h, const void *corner, const void *size, const void *other, int16_t e1,
                             int16_t e2, const void *index, int16_t e3, const void *bits, const void *data);
/* An index slot. */
TWEM_API CGIHANDLE CSetDrawMode(CGIHANDLE h, const void *mode);
/* A colour operand (36-byte slot). */
TWEM_API CGIHANDLE CSetBitmapForeColr(CGIHANDLE h, const void *colour);
/* Integer slots: the bitmap. */
TWEM_API CGIHANDLE CSetFillBitmap(CGIHANDLE h, const void *bitmap);
/* An integer slot (the operation) and three point slots, one each. */
TWEM_API CGIHANDLE C2OpBlt(CGIHANDLE h, const void *op, const void *p1, const void *p2, const void *p3);
/* An integer slot; two point slots from pair; an integer slot; three point
 * slots, one each; an integer slot. */
TWEM_API CGIHANDLE C3OpBlt(CGIHANDLE h, const void *op, const void *pair, const void *k, const void *p1,
                           const void *p2, const void *p3, const void *j);
/* Two point slots and an enumerated value; the new bitmap, an integer slot,
 * into out. */
TWEM_API CGIHANDLE CCreateBitmap(CGIHANDLE h, const void *corners, int16_t e, void *out);
TWEM_API CGIHANDLE CDelBitmap(CGIHANDLE h, const void *bitmap);
TWEM_API CGIHANDLE CSetDrawBitmap(CGIHANDLE h, const void *bitmap);
TWEM_API CGIHANDLE CSetDisplayBitmap(CGIHANDLE h, const void *bitmap);

/* Device inquiries. */

/* The request: two point slots; two real slots; one VDC slot; four VDC
 * slots; an enumerated value; two enumerated values at enums; a font
 * record; an enumerated value; one point slot; the text.  The answer: five
 * point slots (80 bytes) into out. */
TWEM_API CGIHANDLE CInqTextExtent(CGIHANDLE h, const void *points2, const void *real1, const void *real2,
                                  const void *vdc1, const void *vdc4, int16_t e1, const int16_t *enums,
                                  const void *font, int16_t e2, const void *point, const char *text, void *out);
/* These do nothing: the context is not taken and the arguments stay as
 * they are. */
TWEM_API CGIHANDLE CInqDispSurf(CGIHANDLE h, void *a, void *b);
TWEM_API CGIHANDLE CInqDeviceViewport(CGIHANDLE h, void *a);
TWEM_API CGIHANDLE CInqDrawBitmap(CGIHANDLE h, void *a);
TWEM_API CGIHANDLE CInqDisplayBitmap(CGIHANDLE h, void *a);
TWEM_API CGIHANDLE CInqDrawMode(CGIHANDLE h, void *a);
TWEM_API CGIHANDLE CInqFillBitmap(CGIHANDLE h, void *a);
TWEM_API CGIHANDLE CInqDiplayableBitmap(CGIHANDLE h, void *a);

TWEM_END_DECLS

#endif
