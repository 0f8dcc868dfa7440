/* Small helpers shared across the library: byte blocks with 32-bit counts,
 * strings of one-, two- or wider-byte characters, case-insensitive
 * comparisons, rounding and tolerant comparisons, matrices.
 *
 * Character widths: 1 = bytes ending in a zero byte; 2 = 16-bit units ending
 * in a zero unit; n >= 3 = units of n bytes ending in an all-zero unit;
 * 0 = no string. */
#ifndef TWEM_HELPERS_H
#define TWEM_HELPERS_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Byte blocks. */
TWEM_API void qorHugeMemcpy(void *destination, const void *source, uint32_t n);
TWEM_API int32_t qorHugeMemcmp(const void *a, const void *b, uint32_t n);
TWEM_API void qorHugeMemset(void *block, uint32_t value, uint32_t n);

/* Strings. */
TWEM_API void *qorStrCpy(uint16_t width, void *destination, const void *source);
TWEM_API uint16_t qorStrLen(uint16_t width, const void *string);
/* Case-insensitive comparison: 0 when equal, otherwise the second string's
 * upper-cased character minus the first's at the first difference (the
 * opposite sign of the usual comparison). */
TWEM_API int32_t stricmp(const char *a, const char *b);
TWEM_API int32_t strnicmp(const char *a, const char *b, uint32_t n);

/* Rounding: x + 0.5 truncated when x > 0.0, else x - 0.5 truncated. */
TWEM_API int32_t roundd(double x);
TWEM_API int32_t lroundd(double x);

TWEM_END_DECLS

#endif
