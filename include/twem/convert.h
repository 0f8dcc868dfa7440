/* Value conversions between the producer's operand slots, laid out by the
 * context's current precisions, and plain numbers, 8-bit colours and the
 * 8-bit colour spec.
 *
 * Slots: integer, index, name and colour index slots are 4 bytes with the
 * value in the first byte (precision 8), the first two bytes (16) or the
 * whole word (24, 32); names are sized by the index precision.  Real slots are
 * 8 bytes by the real precision form: 0 float32 in bytes 0-3, 1 float64,
 * 2 fixed 16.16 in bytes 0-3, 3 fixed 32.32; a fixed-point whole part holds
 * the sign in its top bit and the magnitude below it, the fraction is
 * unsigned.  VDC and device-coordinate slots are 8 bytes: integer VDC a
 * signed 16-bit (precision 16) or 32-bit (24, 32) value, real VDC as a real
 * slot by the VDC real form.  Direct colours are three component slots by
 * the colour precision, read unsigned.
 *
 * Readers return 0 (0.0) for a precision, form or VDC type without a layout;
 * writers then leave the slot as it is, and otherwise write only the bytes of
 * the governing width.  Values too wide for a slot keep their low bits. */
#ifndef TWEM_CONVERT_H
#define TWEM_CONVERT_H

#include "twem/base.h"
#include "twem/colour.h"
#include "twem/slots.h"

TWEM_BEGIN_DECLS

/* Slot to number. */
TWEM_API int16_t _Cint_to_CINT(CGIHANDLE handle, const void *slot);
TWEM_API int16_t _pCint_to_CINT(CgiContext *context, const void *slot);
TWEM_API int32_t _Cint_to_CLONG(CGIHANDLE handle, const void *slot);
TWEM_API int32_t _Cix_to_CLONG(CGIHANDLE handle, const void *slot);
TWEM_API int32_t _pCix_to_CLONG(CgiContext *context, const void *slot);
TWEM_API uint32_t _Cci_to_CLONG(CGIHANDLE handle, const void *slot);
TWEM_API double _Creal_to_CDOUBLE(CGIHANDLE handle, const void *slot);
TWEM_API double _Cvdc_to_CDOUBLE(CGIHANDLE handle, const void *slot);

/* Number to slot. */
TWEM_API void _CLONG_to_Cint(CGIHANDLE handle, void *slot, int32_t value);
TWEM_API void _CLONG_to_Cix(CGIHANDLE handle, void *slot, int32_t value);
TWEM_API void _CLONG_to_Cname(CGIHANDLE handle, void *slot, int32_t value);
TWEM_API void _CLONG_to_Cci(CGIHANDLE handle, void *slot, int32_t value);
TWEM_API void _CDOUBLE_to_Creal(CGIHANDLE handle, void *slot, double value);
/* Integer VDC: truncated toward zero; NaN and infinities give the most
 * negative or most positive value by their sign. */
TWEM_API void _CDOUBLE_to_Cvdc(CGIHANDLE handle, void *slot, double value);
TWEM_API void _CDOUBLE_to_Cdc(CGIHANDLE handle, void *slot, double value);

/* Direct colours and 8-bit r, g, b, scaled between the colour value extent
 * (a white of 0 counts as 255) and 0..255. */
TWEM_API void _Ccd_to_Vcd(CGIHANDLE handle, const void *direct, uint8_t *rgb);
TWEM_API void _Vcd_to_Ccd(CGIHANDLE handle, const uint8_t *rgb, void *direct);
/* Colour specs; tint and field 4 by the integer precision. */
TWEM_API void _Ccdd_to_Vcdd(CGIHANDLE handle, const CgiColrSpec *in, CgiColrSpec8 *out);
TWEM_API void _Vcdd_to_Ccdd(CGIHANDLE handle, CgiColrSpec *out, const CgiColrSpec8 *in);
/* Grey and CMYK components are not scaled: the low byte of each, and each
 * byte zero-extended. */
TWEM_API void _Ccmgrey_to_Vcmgrey(CGIHANDLE handle, const void *slot, uint8_t *grey);
TWEM_API void _Vcmgrey_to_Ccmgrey(CGIHANDLE handle, void *slot, const uint8_t *grey);
TWEM_API void _Ccmcmyk_to_Vcmcmyk(CGIHANDLE handle, const void *slots, uint8_t *cmyk);
TWEM_API void _Vcmcmyk_to_Ccmcmyk(CGIHANDLE handle, void *slots, const uint8_t *cmyk);

TWEM_END_DECLS

#endif
