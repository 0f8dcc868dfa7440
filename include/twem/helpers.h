/* Small helpers shared across the library: byte blocks with 32-bit counts,
 * strings of one-, two- or wider-byte characters, case-insensitive
 * comparisons, rounding and tolerant comparisons, a 2x2 solver, a
 * full-circle arc tangent, file base names and system-heap blocks.
 *
 * Character widths: 1 = bytes ending in a zero byte; 2 = 16-bit units ending
 * in a zero unit; n >= 3 = units of n bytes ending in an all-zero unit;
 * 0 = no string. */
#ifndef TWEM_HELPERS_H
#define TWEM_HELPERS_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Byte blocks.  The copy goes forward one byte at a time, so copying to a
 * lower, overlapping address is safe.  The comparison gives 0 when equal,
 * 1 when a's first differing byte is the lower (unsigned), -1 when higher.
 * The fill stores the value's low byte. */
TWEM_API void qorHugeMemcpy(void *destination, const void *source, uint32_t n);
TWEM_API int32_t qorHugeMemcmp(const void *a, const void *b, uint32_t n);
TWEM_API void qorHugeMemset(void *block, uint32_t value, uint32_t n);

/* Strings. */
/* Copies the string with its terminating unit and returns the destination;
 * a null source leaves the destination alone and returns it; a null
 * destination or width 0 gives 0.  For widths of 3 and more a string whose
 * copy (terminator included) would reach 32,768 bytes is not copied: the
 * destination is left alone and the result is 0. */
TWEM_API void *qorStrCpy(uint16_t width, void *destination, const void *source);
/* Units before the terminating unit, kept in 16 bits; 0 for a null string or
 * width 0. */
TWEM_API uint16_t qorStrLen(uint16_t width, const void *string);
/* Case-insensitive comparison: 0 when equal, otherwise the second string's
 * upper-cased character minus the first's at the first difference (the
 * opposite sign of the usual comparison). */
TWEM_API int32_t stricmp(const char *a, const char *b);
TWEM_API int32_t strnicmp(const char *a, const char *b, uint32_t n);
/* In-place case conversion; each returns its argument.  strlower and strlwr
 * are the same operation. */
TWEM_API char *strupr(char *string);
TWEM_API char *strlower(char *string);
TWEM_API char *strlwr(char *string);
/* Copies at most n characters of source and then always a terminator, so
 * the destination needs up to n + 1 bytes; returns the characters copied. */
TWEM_API uint32_t stccpy(char *destination, const char *source, uint32_t n);
/* The base name of a path (after its last '\\', else its last '/', else its
 * last ':'), cut at its last '.'.  The name is never longer than the path, so
 * a destination of strlen(path) + 1 bytes always holds it.  Returns the
 * destination. */
TWEM_API char *s_getname(char *destination, const char *path);

/* Numbers. */
/* x when x > 0.0, otherwise -x (so dabs(0.0) is -0.0). */
TWEM_API double dabs(double x);
/* sqrt(dx * dx + dy * dy). */
TWEM_API double hypolen(double dx, double dy);
/* The direction of (x, y) in radians, in [0, 6.282).  The axis directions
 * and the full turn use the library's stored constants 1.5705, 3.141,
 * 4.7115 and 6.282, which are not exact multiples of pi. */
TWEM_API double arctan(double y, double x);
/* 1 when -tolerance <= a - b <= tolerance, else 0. */
TWEM_API int32_t feqf(double a, double b, double tolerance);
/* 1 when the distance of a and b is at most tolerance, else 0. */
TWEM_API int32_t fabseqf(double a, double b, double tolerance);
/* 1 when the distance of a and b, as an unsigned 32-bit number, is at most
 * the tolerance taken as unsigned (so a negative tolerance accepts every
 * pair), else 0. */
TWEM_API int32_t feqi(int32_t a, int32_t b, int32_t tolerance);

/* Rounding: x + 0.5 truncated when x > 0.0, else x - 0.5 truncated, that is
 * halves away from zero.  Results beyond the 32-bit range give INT32_MAX or
 * INT32_MIN; a NaN gives 0. */
TWEM_API int32_t roundd(double x);
TWEM_API int32_t lroundd(double x);

/* Solves m0 x + m1 y = m2, m3 x + m4 y = m5.  Returns 0 and writes nothing
 * when the determinant m0 m4 - m1 m3 lies within 1e-05 of 0; otherwise
 * writes x and y and returns 1 for a positive determinant, -1 for a
 * negative one. */
TWEM_API int32_t _solve2(const double m[6], double *x, double *y);

/* Blocks of the system heap (not of the handle layer). */
/* calloc of one element of the size (1 byte for size 0). */
TWEM_API void *memalloc(uint32_t size);
/* Frees *pointer with free when it is not null and sets it to null;
 * returns 0. */
TWEM_API int32_t if_free(void **pointer);

TWEM_END_DECLS

#endif
