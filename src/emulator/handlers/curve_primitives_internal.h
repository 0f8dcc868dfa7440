// The workers the GDP handler hands its extended primitives to, on the
// element's own points: they transform them, apply the current position
// where the primitive honours it, and let the driver draw the primitive or
// hand it to its curve emulator.  The handlers themselves are declared from
// the element catalogue (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_CURVE_PRIMITIVES_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_CURVE_PRIMITIVES_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/embuff.h"

extern "C" {

// n points of a poly-Bezier of the degree; the free-space offset is handed
// on to the emulator.  A sharpness other than 1.0 reaches the driver as a
// sharp poly-Bezier.  Current-position bits 2 and 1 are honoured.
TWEM_API void emd_polybezier(Vfvpoint *points, int32_t degree, int32_t n, uint32_t freeSpace, double sharpness);
// n points of a poly-spline; the current position is neither used nor kept.
TWEM_API void emd_polyspline(Vfvpoint *points, int32_t n, uint32_t freeSpace);
// Two opposite corners and the radii (x, y), transformed (the radii as a
// vector), the first corner replaced by the current position under bit 2,
// each radius cut to half its side; the radii are left as drawn.
TWEM_API void emd_rrect(Vfvpoint *corners, double *radii);

}  // extern "C"

#endif
