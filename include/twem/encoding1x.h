/* The 1.x element encoding, spoken to drivers whose version is below
 * 0x02000000: the writers that append operands to the element being written
 * in the context's 1.x element buffer (the end writer sends it through the
 * kind-0 entry), and the readers that take a driver's reply, which the
 * driver's read operation puts into the same buffer from offset 16, back
 * into the producer's operand slots.
 *
 * The element record has the 16-byte header of the 2.0 encoding; bytes 8-15
 * are not written.  A whole element, header included, holds at most 65,535
 * bytes: an operand that would pass that drops the element with
 * CGI_ERR_ELEMENT_TOO_LONG.  Alignment is reckoned from offset 16; pad bytes
 * are left as they stand.  Every VDC value and coordinate travels as a
 * float64 holding an integer: the 1.x VDC mapping of the context maps real
 * VDC onto integers (lengths by the scale alone, coordinates from the origin).
 *
 * Writers take (context, count, the producer's slots) unless stated; a
 * negative count drops the element with CGI_ERR_BAD_OPERAND.  Readers take
 * (context, count, the producer's slots to fill), read only what the reply
 * holds, and, on a context that also holds a 2.0 element buffer, hand the
 * same call on to their 2.0 twins. */
#ifndef TWEM_ENCODING1X_H
#define TWEM_ENCODING1X_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Starts an element: the code's low 16 bits sign-extended, length 0.  TEXT
 * FONT (0x5FD) goes out as TEXT FONT INDEX (0x50A); the escape element
 * (0x601) starts with 8 operand bytes that nothing writes. */
TWEM_API void _Cput_hdr(CgiContext *context, int16_t code);
/* Sends the element unless its code is 0, then empties the buffer.  Returns
 * 0 when the driver took the whole element (its result, in 16 bits, equals
 * the element's length), else the negated result in 16 bits: 1 for an
 * element that was dropped. */
TWEM_API int32_t _Cput_end(CgiContext *context);

/* Integer-like slots as 32-bit words at 4-byte alignment: integers, indexes
 * and names sign-extended by the integer, index and name precision, colour
 * indexes zero-extended by the colour index precision. */
TWEM_API void _Cput_i(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_ix(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_name(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_ci(CgiContext *context, int32_t n, const void *slots);
/* n 16-bit values at 2-byte alignment. */
TWEM_API void _Cput_enum(CgiContext *context, int32_t n, const void *values);
/* Real slots as float64 at 8-byte alignment, by the real precision form. */
TWEM_API void _Cput_real(CgiContext *context, int32_t n, const void *slots);
/* VDC values (lengths): float64 of round(v x x scale), at 8-byte alignment. */
TWEM_API void _Cput_vdc(CgiContext *context, int32_t n, const void *slots);
/* Points: float64 round((x - x origin) x x scale), round((y - y origin) x
 * y scale), 16 bytes a point at 8-byte alignment; room is made for n + 1
 * points of 24 bytes.  Flagged points take 24-byte slots and are written as
 * 24 bytes with the caller's u16 flag at 16 (bytes 18-23 not written). */
TWEM_API void _Cput_pts(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_fpts(CgiContext *context, int32_t n, const void *slots);
/* Device-coordinate points, 16 bytes each at 8-byte alignment, no mapping:
 * under real VDC the two slots copied, under integer VDC the first 16 bits
 * of each slot as a float64; room is made for 24 bytes a point. */
TWEM_API void _Cput_dc(CgiContext *context, int32_t n, const void *slots);
/* Direct colours: 3 bytes each, no alignment, the low 8 bits of each
 * component read by the colour precision (not scaled). */
TWEM_API void _Cput_cd(CgiContext *context, int32_t n, const void *slots);
/* Colour operands (36-byte CgiColrSpec slots), each written as a direct
 * colour or a colour index by the requested and granted colour selection
 * modes, converted as the 2.0 colour operand writer converts. */
TWEM_API void _Cput_co(CgiContext *context, int32_t n, const void *slots);
/* Fonts: n 68-byte font slots, each written as one 32-bit index word (the
 * element has no font names); a font named by the producer goes out as its
 * index in the emulator's font table. */
TWEM_API void _Cput_font(CgiContext *context, int32_t n, const void *fonts);
/* Strings (n string addresses): aligned to 4 once, then per string a u32
 * byte length and the characters without terminator. */
TWEM_API void _Cput_string(CgiContext *context, int32_t n, const void *strings);
/* A data record: u32 byte count, then the bytes, at 4-byte alignment. */
TWEM_API void _Cput_data_record(CgiContext *context, int32_t bytes, const void *data);
/* Cell and pattern colour data, no alignment: bytes bytes from data, or, when
 * the local colour precision in the integer slot is negative, the address
 * data itself (CgiColourDataAddress). */
TWEM_API void _Cput_clist(CgiContext *context, uint32_t bytes, const void *data, const void *integerSlot);
/* A structure's raw bytes at 4-byte alignment (room for 4 more), and the
 * structure bounds, which pad to min(alignment, 8). */
TWEM_API void _Cput_struct(CgiContext *context, int32_t bytes, const void *data);
TWEM_API void _Cput_struct_beg(CgiContext *context, int32_t alignment);
TWEM_API void _Cput_struct_end(CgiContext *context, int32_t alignment);

/* Line width, edge width and marker size writers, which both encodings use:
 * n 8-byte width slots, each written as one VDC value through the VDC
 * writer slot.  Under the absolute spec mode (0) a slot is a VDC slot
 * already; under the scaled mode (1) it is a real slot, scaled by the VDC
 * extent size / 1000 (line and edge widths) or / 100 (marker sizes). */
TWEM_API void _Cput_lw(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_ew(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput_ms(CgiContext *context, int32_t n, const void *slots);

/* Stores the real slot's value times factor into the VDC slot, by the
 * context's VDC type and precision. */
TWEM_API void _Creal_to_scaled_Cvdc(CgiContext *context, void *vdcSlot, const void *realSlot, double factor);

/* Reads a reply: clears the first 12 operand bytes, lets the driver's read
 * operation fill the operand area, and records the request's code and the
 * reply's length (the driver's result, at most the operand area).  Returns 0. */
TWEM_API int32_t _Cget_hdr(CgiContext *context, int16_t code);
/* Finishes reading: the code and length words cleared. */
TWEM_API void _Cget_end(CgiContext *context);
/* 32-bit words into integer, index and name slots by their precisions, and
 * into the colour index of colour operand slots 36 bytes apart. */
TWEM_API void _Cget_i(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget_ix(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget_name(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget_ci(CgiContext *context, int32_t n, void *slots);
/* 16-bit values. */
TWEM_API void _Cget_enum(CgiContext *context, int32_t n, void *values);
/* Float64 values into real slots by the real precision form. */
TWEM_API void _Cget_real(CgiContext *context, int32_t n, void *slots);
/* Float64 values through the 1.x VDC mapping back into VDC slots (integer
 * VDC rounded half away from zero) and 16-byte point slots. */
TWEM_API void _Cget_vdc(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget_pts(CgiContext *context, int32_t n, void *slots);
/* Two float64 into device-coordinate slots: copied under real VDC, each
 * truncated into 16 bits under integer VDC. */
TWEM_API void _Cget_dc(CgiContext *context, int32_t n, void *slots);
/* r, g, b bytes into 12-byte direct colour slots by the colour precision. */
TWEM_API void _Cget_cd(CgiContext *context, int32_t n, void *slots);
/* Colour operands: each read once, as the colour index or the direct colour
 * that the colour operand writer sends in the context's modes, into 36-byte
 * colour operand slots. */
TWEM_API void _Cget_co(CgiContext *context, int32_t n, void *slots);
/* n bytes as they stand. */
TWEM_API void _Cget_data_record(CgiContext *context, int32_t n, void *data);
/* Strings and colour lists are not read back: these do nothing. */
TWEM_API void _Cget_string(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget_clist(CgiContext *context, int32_t n, void *slots);
/* Width readers of both encodings: one VDC value per item through the VDC
 * reader slot, stored as a float64 (not scaled back). */
TWEM_API void _Cget_lw(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget_ew(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget_ms(CgiContext *context, int32_t n, void *slots);

TWEM_END_DECLS

#endif
