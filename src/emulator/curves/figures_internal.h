// Closed figures for a driver that cannot take them: the points of every
// outline drawn between BEGIN FIGURE and END FIGURE are collected in the
// emulator block's figure buffer (EmFigureBuffer, in emulator_internal.h),
// each NEW REGION closes a sub-figure, and END FIGURE sends the whole
// outline as one polygon set through the routing.  The 3D buffer is the one
// in use while the picture holds 3D content, the 2D one otherwise.
// Nothing is collected while a protection region is being defined.
#ifndef TWEM_SRC_EMULATOR_CURVES_FIGURES_INTERNAL_H
#define TWEM_SRC_EMULATOR_CURVES_FIGURES_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/embuff.h"

struct EmulData;

extern "C" {

// Opens an emulated figure: the buffer in use is emptied and every point
// list the routing gets from now on is appended to it.
TWEM_API void em_begf(void);
// Closes the sub-figure being collected when it holds two points or more:
// its first point is appended again and the last point takes the closing
// flag 3 (a sub-figure whose first point closes already is left as it is).
// A sub-figure of one point stays open, and the next points extend it.  The
// value is not used.
TWEM_API void em_clf(int32_t unused);
// Ends the emulated figure: routing draws again, and the figure, closed,
// goes to the routing as one polygon set (nothing when it is empty or
// overflowed).  The buffer is empty afterwards.
TWEM_API void em_endf(void);
// Appends n points with the visible-edge flag 1.  In the 3D buffer they are
// widened to z = 0.  When the buffer cannot grow for them they are dropped
// with error 300 on the producer, and the figure takes nothing more.
TWEM_API void em_buf_fig(int32_t n, const Vfvpoint *points);
TWEM_API void em_buf_fig3D(int32_t n, const Vfvpoint3D *points);
// Appends n 2D points with their own flags as one finished sub-figure.  The
// buffer grows for them only while it stays within 32,766 bytes.
TWEM_API void em_buf_figF(int32_t n, const Vfvpoint *points);

}  // extern "C"

// Frees both buffers' blocks (the emulator block's end).
void freeFigureBuffers(EmulData *e);

#endif
