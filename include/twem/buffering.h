/* Picture buffering: when the driver needs the font list, the colour table
 * or the extent of a picture ahead of the elements that use them, the
 * emulator records the producer's elements in a temporary element file and
 * replays them through its own entry when the stretch ends, sending what it
 * gathered ahead at the right places.  Every operation works on the live
 * emulator block (lpEmulData); without one nothing happens. */
#ifndef TWEM_BUFFERING_H
#define TWEM_BUFFERING_H

#include "twem/base.h"
#include "twem/element.h"

TWEM_BEGIN_DECLS

/* Starts or widens a recording by mode 1 (a picture body, for its colour
 * table), 2 (the pictures of a metafile, for its font list) or 8 (the
 * pictures of a metafile, for their extents): the element file (and, for a picture body,
 * the colour file of the picture palettes) is created when none is open.
 * Nothing during a replay.  0, or 1 when a temporary file could not be made;
 * what was recorded is then replayed and the recording ends. */
TWEM_API int32_t initbuf(int32_t mode);
/* Records one element (POP ERROR STACK excepted) and takes the steps of its
 * code: the end of a recorded stretch replays it.  1 = recorded only, 0 =
 * recorded and to be handled now as well. */
TWEM_API uint32_t BufData(int16_t operation, CgiElementBuffer *element, uint32_t length);
/* Replays the recorded elements through the emulator's entry, sending the
 * gathered font list before each picture and each body's colour table and
 * background pictures after its BEGIN PICTURE BODY, then closes and removes
 * both files and ends the recording.  The result of the last element
 * replayed (the replay stops at the first non-zero one), or 1 when a file
 * could not be closed or removed or held a damaged record. */
TWEM_API int32_t termbuf(void);

TWEM_END_DECLS

#endif
