// The routing of emulated polylines, polygons and polygon sets: into the
// figure being collected, cut into short pieces for an active warp, or on
// to the emitters.  Every emulation that ends in straight lines hands its
// points here.
#ifndef TWEM_SRC_EMULATOR_CURVES_ROUTING_INTERNAL_H
#define TWEM_SRC_EMULATOR_CURVES_ROUTING_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/embuff.h"

extern "C" {

// Each returns n and leaves the caller's points as they are, except that a
// polyline drawn under a warp is bent in place by its emitter.  n <= 0
// draws nothing.
TWEM_API int32_t em_pl(int32_t n, Vfvpoint *points);
// Pairs of points, each pair routed as a polyline of its own; an odd n
// draws nothing.
TWEM_API int32_t em_dpl(int32_t n, Vfvpoint *points);
TWEM_API int32_t em_pg(int32_t n, Vfvpoint *points);
// Flags are edge flags: 2 or 3 closes a sub-polygon, and so does the last
// point.
TWEM_API int32_t em_pgs(int32_t n, Vfvpoint *points);
TWEM_API void em_pgs3D(int32_t n, Vfvpoint3D *points);

}  // extern "C"

#endif
