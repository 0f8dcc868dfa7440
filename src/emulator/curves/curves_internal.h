// The curve emulators: poly-Beziers, poly-splines, non-uniform B-splines
// and their rational form flattened into polylines, rectangles as polygons,
// and the squeezing of repeated points.  Everything they draw leaves
// through the routing (em_pl, em_pg), which adds it to an open figure,
// bends it for a warp or sends it to the emitters.
#ifndef TWEM_SRC_EMULATOR_CURVES_CURVES_INTERNAL_H
#define TWEM_SRC_EMULATOR_CURVES_CURVES_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/embuff.h"

// The most samples one Bezier segment gets: what one polyline element
// carries, however large the driver's resolution makes the count.
constexpr int32_t kEmMostBezierSamples = 32767;

// The samples one NURBS curve gets, whatever its size.
constexpr int32_t kEmNurbsSamples = 100;

// The points one window of a poly-spline can give: 16 steps of 1 at the
// largest room factor (1.5), and 4 to spare.
constexpr int32_t kEmSplineWindowPoints = 28;

extern "C" {

// Squeezes runs of points equal in x and y (compared as doubles, so -0.0
// equals 0.0) to their first point, in place; only x and y move, each
// flag stays in its slot.  Returns the number of points kept.
TWEM_API int32_t EmElimPts(int32_t n, Vfvpoint *points);

// The degree + 1 Bernstein weights of degree 1 to 5 at t; other degrees
// leave the weights alone.
TWEM_API void EmBezierWeights(int32_t degree, double t, double *weights);
// Removes, in place, every complete segment of degree d whose points 1 to d
// equal its first point, and drops the points behind the last complete
// segment: returns k * d + 1 for k kept segments (1 when none is kept).
// n <= d and degrees below 1 return n with the points left alone.
TWEM_API int32_t EmElimBezPts(int32_t n, Vfvpoint *points, int32_t degree);
// One segment from its degree + 1 control points, sampled at as many points
// as the driver's resolution gives its control polygon's length (at least
// degree + 1, at most one polyline element), as a polyline.  The first and
// third arguments are not read.  Returns 0.
TWEM_API int32_t em_bezier(int32_t unused, int32_t degree, uint32_t unusedOffset, const Vfvpoint *points);
// A poly-Bezier: degenerate segments squeezed out of the caller's points,
// then each segment of degree 2 to 5 drawn by em_bezier; degree 1 (or above
// 5) as one polyline; a run too short for one segment is padded with its
// last point.  A degree below 1 draws nothing (error 305).  The offset and
// the sharpness are not used.
TWEM_API void em_polybezier(Vfvpoint *points, int32_t degree, int32_t count, uint32_t bufferOffset,
                            double sharpness);

// 128 times x (selectX != 0) or y at the integer parameter t of the
// parabola through window points 0, 1 and 2 placed at t = 0, 8 and 16.
TWEM_API double EmSplineParabola(const Vfvpoint *window, int32_t t, int32_t selectX);
// One window of four points (three in mode 0) in one of the seven modes,
// sampled into scratch of its own and drawn as one polyline after repeated
// samples are squeezed out.  The offset is not used.  Returns 0.
TWEM_API int32_t em_spline(int32_t density, uint32_t bufferOffset, uint32_t mode, const Vfvpoint *window);
// A poly-spline through every one of its points, window by window.
TWEM_API void em_polyspline(const Vfvpoint *points, int32_t count, uint32_t bufferOffset);

// The count basis functions of the order at t over count + order knots:
// 0, or 1 when the scratch array cannot be had (basis left untouched).
TWEM_API int32_t EmBSplineBasis(int32_t order, int32_t count, double t, const double *knots, double *basis);
// The rational basis functions: the basis times the weights over their sum
// (all 0 when the sum is 0).  0, or 1 as EmBSplineBasis.
TWEM_API int32_t rational_basis(int32_t order, double t, int32_t count, const double *knots, const double *weights,
                                double *basis);
// A non-uniform B-spline of the order over count control points, sampled at
// exactly 100 parameters from tmin by (tmax - tmin) / 99, clamped to tmax,
// drawn as one polyline.  0; 305 for an order below 1 or fewer points than
// the order; 300 when memory ran out (nothing drawn either way).
TWEM_API int32_t em_nubs(int32_t order, int32_t count, const Vfvpoint *points, const double *knots, double tmin,
                         double tmax);
// Its rational form: from tmin by the same step while t <= tmax, a
// parameter past the last knot pulled back to it; the run ends with the
// first sample taken there and never holds more than 100 samples.
TWEM_API int32_t em_nurbs(int32_t order, int32_t count, const double *knots, const double *weights,
                          const Vfvpoint *points, double tmin, double tmax);

// A rectangle from two opposite corners: a closed polygon of five points
// (flags 1, 1, 1, 1, 3), or a polyline of the two corners when it has no
// width or no height.
TWEM_API void em_rect(const Vfvpoint *corners);

}  // extern "C"

#endif
