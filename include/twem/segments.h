/* Segments the emulator keeps for a driver that does not: storing the
 * elements of a segment being defined, replaying a stored segment under a
 * copy transform, and two services of the curve emulation (the number of
 * points to flatten a curve with, a free segment number). */
#ifndef TWEM_SEGMENTS_H
#define TWEM_SEGMENTS_H

#include "twem/base.h"
#include "twem/embuff.h"
#include "twem/errors.h"

TWEM_BEGIN_DECLS

/* Starts storing segment id: into the global segment list in the state of
 * a segment begun outside a picture, into the local one in a picture;
 * nothing in any other state.  A stored segment of the same id in that
 * list is replaced.  When memory fails, error 300 goes to the producer
 * context, nothing is stored and an old definition stays. */
TWEM_API void em_begseg(uint32_t id);
/* Ends storing the segment being defined in the current state's list and
 * shrinks its storage to what it holds. */
TWEM_API void em_endseg(void);
/* Replays stored segment id (the global one first, else the local one);
 * nothing for an id stored in neither list.  With flag non-zero the segment
 * is drawn under the copy transform alone: matrix a, b, c, d (matrix[0] to
 * matrix[3]) and translation[0], translation[1]; with flag 0 under the
 * modelling transforms in force. */
TWEM_API void em_cpyseg(uint32_t id, const double *matrix, const double *translation, int32_t flag);
/* As em_cpyseg, with the 16 values of a 4x4 matrix (row-major) composed
 * onto the transform in force. */
TWEM_API void em_cpyseg3d(uint32_t id, const double *matrix);
/* Dispatches every stored element of the buffer through the emulator's
 * 2.0 entry, each from a copy of its own; a cell array or pattern table
 * stored with its colour data gets a copy of those data.  A buffer that is
 * already being replayed, or replays nested too deep, are refused with
 * CGI_ERR_SEGMENT_NESTING.  A record that does not fit in what the buffer
 * holds ends the replay. */
TWEM_API void PlaySegment(EmBuff *buffer);
/* Frees the buffer's storage and empties it; the header stays the
 * caller's.  Nothing for null. */
TWEM_API void FreeEmBuff(EmBuff *buffer);
/* Shrinks the storage to the bytes used; on a failed allocation the
 * storage stays as it is. */
TWEM_API void ReAllocSeg(EmBuff *buffer);
/* The number of points to flatten a curve of size s (VDC): support word 0
 * times s over the diagonal of the VDC extent, at least 2; 2 as well when
 * the extent has no diagonal. */
TWEM_API int32_t GetNumEmPts(double s);
/* The lowest number from 0 to 32766 that no global segment has, or -1. */
TWEM_API int32_t FindUniqueSegIndex(void);

TWEM_END_DECLS

#endif
