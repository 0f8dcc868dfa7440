/* Structure formats: whole records moved between a stream and memory in one
 * call, described by a short format string.
 *
 * A format is a sequence of items, each an optional decimal count and one
 * character (either case, no blanks):
 *   nC  n bytes             memory alignment 1
 *   nS  n 16-bit values     alignment 2
 *   nL  n 32-bit values     alignment 4
 *   nF  n 32-bit floats     alignment 4 (16.16 words when the stream says so)
 *   nD  n doubles           alignment 8
 *   {...}     a nested structure: aligned at its start, not padded at its end
 *   (a|b|...) a union (reading only): laid out as its largest alternative and
 *             skipped, never transferred
 *   [...]     items laid out in memory but not transferred
 *   P | }     ignored (the writer refuses P)
 * Without digits the count is 1; an explicit 0 lays out nothing; a count
 * before a group character or an ignored one has no effect.
 *
 * In memory a record has the natural alignment of its items and is padded at
 * its end to the record alignment (GetPadWidth of the format); in the stream
 * the items follow each other without padding, each value in the stream's
 * data format.  When reading, pads before L, F, D, '{' and '(' and at the
 * end of a record are set to zero; the pad before an S is left as it was. */
#ifndef TWEM_STRUCTFMT_H
#define TWEM_STRUCTFMT_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Read or write count consecutive records at memory.  Result: the records
 * moved; the result of the first transfer that moved nothing (0 or -1; an
 * item C moved in part gives 0); or 0 for a format with a character the
 * function does not accept, a group left open or closed without opening, or
 * a count too large -- the known items around such a fault are still
 * transferred. */
TWEM_API int32_t qorReadStruct(GHANDLE stream, const char *format, void *memory, uint32_t count);
TWEM_API int32_t qorWriteStruct(GHANDLE stream, const char *format, const void *memory, uint32_t count);

/* The alignment (1, 2, 4 or 8) of the group at position when it stands at a
 * '{' or a '(', otherwise of the whole format from position on: 8 when a D
 * occurs, else 4 for an F or L, else 2 for an S, else 1. */
TWEM_API int32_t GetPadWidth(const char *position);

/* Measures the union whose '(' stands at position: stores the size of its
 * largest alternative (not rounded up to its alignment) and returns the
 * position of its closing ')', or of the format's end when it has none. */
TWEM_API const char *GetUnionSize(const char *position, uint32_t *size);

TWEM_END_DECLS

#endif
