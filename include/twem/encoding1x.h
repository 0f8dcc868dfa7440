/* Writers of the 1.x element encoding that both encodings use: the line
 * width, edge width and marker size writers stay in their writer slots after
 * the switch to the 2.0 encoding and write through the VDC writer slot of
 * whichever encoding is in use. */
#ifndef TWEM_ENCODING1X_H
#define TWEM_ENCODING1X_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* n 8-byte width slots, each written as one VDC value through the VDC
 * writer slot.  Under the absolute spec mode (0) a slot is a VDC
 * slot already; under the scaled mode (1) it is a real slot, scaled by the
 * VDC extent size / 1000 (line and edge widths) or / 100 (marker sizes).
 * A negative count drops the element. */
TWEM_API void _Cput_lw(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_ew(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_ms(CgiContext *context, int32_t n, const void *slots);

/* Stores the real slot's value times factor into the VDC slot, by the
 * context's VDC type and precision. */
TWEM_API void _Creal_to_scaled_Cvdc(CgiContext *context, void *vdcSlot, const void *realSlot, double factor);

TWEM_END_DECLS

#endif
