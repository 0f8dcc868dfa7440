/* The 2.0 element encoding: the writers that append operands to the element
 * being written in the context's element buffer (the end writer sends it),
 * and the readers that take a driver's answer, which the driver writes into
 * the same buffer from offset 0, back into the producer's operand slots.
 *
 * Writers take (context, count, the producer's slots) unless stated.  Counts
 * are signed; a negative count drops the element with CGI_ERR_BAD_OPERAND.
 * Each writer pads the operand length to its alignment (reckoned from
 * offset 16; pad bytes are left as they stand), makes room for everything it
 * writes, and drops the element when there is none.
 *
 * Readers take (context, count, the producer's slots to fill).  They read
 * packed items from the read position, never past the element buffer; bytes
 * of a slot outside the width of its precision are left as they are. */
#ifndef TWEM_ENCODING20_H
#define TWEM_ENCODING20_H

#include "twem/base.h"
#include "twem/colour.h"

/* The name field of a font record. */
#define CGI_FONT_NAME_BYTES 64

/* A font operand: the producer's 68-byte font slot (an index or integer
 * slot, then the name), and the 2.0 font record the element carries (a
 * 32-bit value, then the name field, which always holds a terminator). */
typedef struct CgiFontRecord {
    CgiIntSlot index;
    char name[CGI_FONT_NAME_BYTES];
} CgiFontRecord;

/* A colour list whose local colour precision is negative carries the address
 * of the caller's colour data instead of the data: a pointer-width field
 * (4 bytes on 32-bit hosts, 8 on 64-bit ones), unaligned in the element.
 * Writers and readers of such an element use this type and size, never a
 * literal width. */
typedef const void *CgiColourDataAddress;
#define CGI_COLOUR_DATA_ADDRESS_BYTES ((uint32_t)sizeof(CgiColourDataAddress))

#ifdef __cplusplus
static_assert(sizeof(CgiFontRecord) == 68, "a font record is 68 bytes");
#else
typedef char CgiFontRecordIs68Bytes[sizeof(CgiFontRecord) == 68 ? 1 : -1];
#endif

TWEM_BEGIN_DECLS

/* Starts an element: code (sign-extended), length 0, the context's driver
 * instance; the escape element 0x601 starts with 8 reserved bytes. */
TWEM_API void _Cput20_hdr(CgiContext *context, int16_t code);
/* Sends the element unless its code is 0 (then -1 becomes the pending error
 * when none is pending); the driver's result becomes the pending error when
 * none is.  A TEXT FONT element (0x5FD) to a driver that selects fonts by
 * index is followed by TEXT FONT INDEX (0x50A) with the last font index.
 * Returns 0. */
TWEM_API int32_t _Cput20_end(CgiContext *context);

/* Integer-like slots, 4 bytes each, written as 32-bit words at 4-byte
 * alignment: integers, indexes and names sign-extended by the integer, index
 * and name precision; colour indexes zero-extended by the colour index
 * precision. */
TWEM_API void _Cput20_i(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput20_ix(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput20_name(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput20_ci(CgiContext *context, int32_t n, const void *slots);
/* n 16-bit values at 2-byte alignment. */
TWEM_API void _Cput20_enum(CgiContext *context, int32_t n, const void *values);
/* Real slots by the real precision form and VDC slots by the VDC type and
 * precision, each written as a float64 at 8-byte alignment; a form or
 * precision without a decoding leaves the value unwritten. */
TWEM_API void _Cput20_real(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput20_vdc(CgiContext *context, int32_t n, const void *slots);

/* Points of 24 bytes (CgiPoint20) at 8-byte alignment; room is made for one
 * point more than is written.  _Cput20_pts takes 16-byte point slots and
 * writes flag 1; _Cput20_fpts takes 24-byte slots with the flag (u16) at
 * byte 16.  A VDC type other than 0 and 1 writes neither coordinates nor
 * flags. */
TWEM_API void _Cput20_pts(CgiContext *context, int32_t n, const void *slots);
TWEM_API void _Cput20_fpts(CgiContext *context, int32_t n, const void *slots);
/* Device-coordinate points: 16-byte slots holding two float64 (real VDC) or
 * a signed 16-bit value at the start of each 8-byte half (integer VDC,
 * whatever the precision); flag 1. */
TWEM_API void _Cput20_dc(CgiContext *context, int32_t n, const void *slots);
/* 3D points: 24-byte slots (x, y, z VDC slots), written as 32-byte points
 * {x, y, z, flag 1, 6 pad bytes}. */
TWEM_API void _Cput20_pts3(CgiContext *context, uint32_t n, const void *slots);

/* Direct colours: 12-byte slots, written as r, g, b bytes scaled from the
 * colour value extent, with the context's colour reversal; no alignment. */
TWEM_API void _Cput20_cd(CgiContext *context, int32_t n, const void *slots);
/* Colour specs (CgiColrSpec), 24 bytes each at 4-byte alignment:
 * model, tint, field 3, field 4, field 5, then the component bytes (the low
 * byte of each component; CMYK 4, grey 1, otherwise 3). */
TWEM_API void _Cput20_cdd(CgiContext *context, int32_t n, const void *specs);
TWEM_API void _Cput20_colrspec(CgiContext *context, const CgiColrSpec *spec);
/* Colour operands (36-byte CgiColrSpec slots), 24 bytes each, converted from
 * the requested to the granted colour selection mode.  While the colour
 * remap is active an indexed operand is mapped through the remap table once,
 * when it is taken; the remap table is a block of the handle layer, and an
 * index outside it is left unmapped. */
TWEM_API void _Cput20_co(CgiContext *context, int32_t n, const void *slots);
/* Sets target to source converted into the lowest colour model of the
 * context's device colour models (RGB, CMYK and grey sources). */
TWEM_API void ConvertColrModel(CgiContext *context, const CgiColrSpec *source, CgiColrSpec *target);
/* Cell and pattern colour data, no alignment: bytes bytes from data, or, when
 * the local colour precision in the integer slot is negative, the address
 * data itself (CgiColourDataAddress). */
TWEM_API void _Cput20_clist(CgiContext *context, uint32_t bytes, const void *data, const void *integerSlot);

/* Fonts: n CgiFontRecord slots, written as 68-byte font records by the
 * requested and granted font selection modes; the last index written is
 * kept for the TEXT FONT INDEX follow-up. */
TWEM_API void _Cput20_font(CgiContext *context, int32_t n, const void *fonts);

/* n addresses of NUL-terminated strings, each written as a u32 byte length
 * and the characters (two bytes each under character codings 2, 3 and 5),
 * at most 32,767 bytes; aligned to 4 once, before the first. */
TWEM_API void _Cput20_string(CgiContext *context, int32_t n, const void *strings);
/* n 16-bit characters at 2-byte alignment, no length word. */
TWEM_API void _Cput20_unicode(CgiContext *context, int32_t n, const void *characters);
/* n raw bytes, no alignment.  Also a writer of 1.x contexts. */
TWEM_API void _Cput20_byte(CgiContext *context, int32_t n, const void *bytes);
/* A data record: u32 byte count, then the bytes, at 4-byte alignment. */
TWEM_API void _Cput20_data_record(CgiContext *context, int32_t bytes, const void *data);
/* A structure's raw bytes at 4-byte alignment, no length word. */
TWEM_API void _Cput20_struct(CgiContext *context, int32_t bytes, const void *data);
/* Structure bounds: pad to min(alignment, 8). */
TWEM_API void _Cput20_struct_beg(CgiContext *context, int32_t alignment);
TWEM_API void _Cput20_struct_end(CgiContext *context, int32_t alignment);
/* Raw 32-bit words, each at 4-byte alignment. */
TWEM_API void _Cput20_ul(CgiContext *context, uint32_t n, const void *values);
TWEM_API void _Cput20_u32(CgiContext *context, const void *word);

/* One VDC slot as a double by the VDC type and precision; 0.0 for a type,
 * precision or form without a decoding. */
TWEM_API double _Cvdcslot_to_CDOUBLE(CgiContext *context, const void *slot);

/* Readers.  The reply header reader puts the read position at the start of
 * the element buffer and returns 0; the end reader does nothing. */
TWEM_API int32_t _Cget20_hdr(CgiContext *context, int16_t code);
TWEM_API void _Cget20_end(CgiContext *context);
/* 32-bit words into integer, index and name slots (4 bytes each) by the
 * integer, index and name precision. */
TWEM_API void _Cget20_i(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget20_ix(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget20_name(CgiContext *context, int32_t n, void *slots);
/* 16-bit values. */
TWEM_API void _Cget20_enum(CgiContext *context, int32_t n, void *values);
/* Float64 values into real slots by the real precision form (fixed point in
 * the slots' sign and magnitude form). */
TWEM_API void _Cget20_real(CgiContext *context, int32_t n, void *slots);
/* Float64 values, divided by the 1.x VDC mapping's x scale, into VDC slots:
 * integer VDC rounded half away from zero, real VDC by the VDC real form. */
TWEM_API void _Cget20_vdc(CgiContext *context, int32_t n, void *slots);
/* 24-byte points through the 1.x VDC mapping into 16-byte point slots. */
TWEM_API void _Cget20_pts(CgiContext *context, int32_t n, void *slots);
/* 24-byte points into device-coordinate slots: two float64 (real VDC) or
 * each coordinate truncated to 16 bits at the start of its half. */
TWEM_API void _Cget20_dc(CgiContext *context, int32_t n, void *slots);
/* 32-bit colour indexes into colour operand slots 36 bytes apart, by the
 * colour index precision. */
TWEM_API void _Cget20_ci(CgiContext *context, int32_t n, void *slots);
/* r, g, b bytes into 12-byte direct colour slots by the colour precision. */
TWEM_API void _Cget20_cd(CgiContext *context, int32_t n, void *slots);
/* n bytes copied. */
TWEM_API void _Cget20_data_record(CgiContext *context, int32_t n, void *data);
/* Strings and colour lists are not read back: these do nothing. */
TWEM_API void _Cget20_string(CgiContext *context, int32_t n, void *slots);
TWEM_API void _Cget20_clist(CgiContext *context, int32_t n, void *slots);

TWEM_END_DECLS

#endif
