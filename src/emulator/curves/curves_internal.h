// The curve emulators: poly-Beziers, poly-splines, non-uniform B-splines
// and their rational form flattened into polylines, arcs and ellipses as
// Bezier segments or point lists, rectangles and rounded rectangles, and
// the squeezing of repeated points.  Everything they draw leaves
// through the routing (em_pl, em_pg), which adds it to an open figure,
// bends it for a warp or sends it to the emitters.
#ifndef TWEM_SRC_EMULATOR_CURVES_CURVES_INTERNAL_H
#define TWEM_SRC_EMULATOR_CURVES_CURVES_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/embuff.h"

struct EmulData;

// The stored constants arcs are measured with: they are not exact
// multiples of pi, and drivers and stored pictures compare against what
// they give.
constexpr double kEmArcHalfTurn = 3.141;
constexpr double kEmArcFullTurn = 6.283;
// Close types of an arc; any other value is an open arc.
constexpr int16_t kEmArcPie = 0;
constexpr int16_t kEmArcChord = 1;
constexpr int16_t kEmArcOpen = -1;

// The figure a closed arc or a rounded rectangle is drawn in: a figure of
// its own, begun on the driver when it draws figures in that state and
// collected here otherwise, or a region of the figure (or protection
// region) open around it, separated by NEW REGION before and after.  The
// end goes the way the beginning went.
struct EmArcFigure {
    bool region;
    bool emulated;
};
EmArcFigure beginArcFigure(EmulData *e);
void endArcFigure(EmulData *e, const EmArcFigure &figure);

// Where a shape's own coordinates land in the drawing: (x, y) at
// origin + x * xAxis + y * yAxis.  A rectangle drawn through a frame keeps
// its sides along the frame's axes, however they are turned or sheared.
struct EmFrame {
    double origin[2];
    double xAxis[2];
    double yAxis[2];
};
// em_rect and em_rrect of corners and radii given in the frame's own
// coordinates, every point drawn placed through the frame and every arc
// vector turned by it; a null frame draws them as em_rect and em_rrect do.
void EmRectInFrame(const Vfvpoint *corners, const EmFrame *frame);
void EmRoundRectInFrame(const Vfvpoint *corners, const double *radii, const EmFrame *frame);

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
// A rounded rectangle from two opposite corners (any order) and the radii
// (x, y, taken by absolute value and cut to half their side): four
// clockwise quarter arcs joined into a closed figure of their own, or a
// region of the figure open around it.  A zero radius draws the rectangle
// instead.
TWEM_API void em_rrect(const Vfvpoint *corners, const double *radii);

// Arcs and ellipses in their conjugate-diameter form: a centre, the two
// conjugate diameter end points CD1 and CD2 (two point records) and a start
// and an end vector.  The close type is 0 for a pie, 1 for a chord, any
// other value for an open arc.  The arc runs from the start vector to the
// end vector in the turn from CD1 to CD2; equal vectors give a full turn.

// A circle or circular arc: CD1 = (cx + |r|, cy), CD2 = (cx, cy + r), so a
// negative radius turns the other way; vectors are start x, y, end x, y.
TWEM_API void em_cac(const Vfvpoint *centre, double radius, const double *vectors, int16_t closeType);
// An elliptical arc: as Bezier segments while the emulator's arcs-as-Bezier
// switch is set, otherwise flattened by em_eapts and drawn as a polygon
// (pie, chord) or polyline through the routing.
TWEM_API void em_eac(const Vfvpoint *centre, const Vfvpoint *cdps, const double *vectors, int16_t closeType);
// The circular arc through three points: drawn (draw != 0) or only put
// into the arc point buffer; collinear points give the three points
// themselves.  Returns the count of points in the arc point buffer (0 when
// the arc went out as Bezier segments).
TWEM_API int32_t em_ca3(const Vfvpoint *points, int16_t closeType, int32_t draw, double step);
// The elliptical arc through three points whose shape maps a circle onto
// the ellipse (shape m0..m3: the matrix [[m0, m2], [m3, m1]]): one
// ELLIPTICAL ARC for the driver, or, when the driver cannot draw it here
// (it draws no elliptical arcs, an emulated figure is open, a warp is
// active), the arc through em_eac; a degenerate case is the 3-point
// polyline through the routing.  Centre and diameters are kept on whole
// numbers only for a producer of integer VDC.
TWEM_API void em_ea3(const Vfvpoint *points, const double *shape);
// The points of an elliptical arc in the emulator's arc point buffer: the
// centre first and last for a pie, the first arc point again for a chord.
// step is the angle step (radians); 0.0 asks for the count the driver's
// resolution gives.  Returns the count written, n + 3, n + 2 or n + 1 for
// n steps (2 <= n <= the buffer's capacity less 3).
TWEM_API int32_t em_eapts(const Vfvpoint *centre, const Vfvpoint *cdps, const Vfvpoint *vectors, int16_t closeType,
                          double step);

// The direction conventions of the three routines that state one: em_eapts'
// turn (+1 counter-clockwise), EmEllipseCdpToAxes' result (+1 clockwise)
// and EmArcDirection3Pt's (-1 clockwise).
enum EmEaptsTurn : int32_t { EM_EAPTS_CLOCKWISE = -1, EM_EAPTS_COUNTER_CLOCKWISE = 1 };
enum EmAxesTurn : int32_t { EM_AXES_COUNTER_CLOCKWISE = -1, EM_AXES_CLOCKWISE = 1 };
enum EmThreePointTurn : int32_t { EM_3PT_CLOCKWISE = -1, EM_3PT_COUNTER_CLOCKWISE = 1 };

// The centre of the circle through (x0, y0), (x1, y1), (x2, y2): 1, or 0
// when the points are collinear (centre not written).
TWEM_API int32_t EmCircleCentre3Pt(double x0, double y0, double x1, double y1, double x2, double y2, double *cx,
                                   double *cy);
// The angles (degrees, in (0.0001, 360]) of the start, end and middle point
// about the centre, and the turn from start through middle to end
// (EmThreePointTurn).  Returns 1.
TWEM_API int32_t EmArcDirection3Pt(double x0, double y0, double x1, double y1, double x2, double y2, double cx,
                                   double cy, double *startAngle, double *endAngle, double *middleAngle,
                                   int32_t *direction);
// The scale k at which the shape [[m0, m2], [m3, m1]] about (cx, cy)
// passes through the point.
TWEM_API void EmEllipseScale(const Vfvpoint *point, double cx, double cy, double *scale, double m0, double m1, double m2,
                             double m3);

// An elliptical arc as one or two cubic Bezier segments (up to a half turn
// each), as one poly-Bezier for the driver or flattened; a pie or chord in
// a figure of its own, or as a region of the figure open around it.  Only
// the first record of `centre` is read.
TWEM_API void EllipArcToBez(const Vfvpoint *centre, const Vfvpoint *cdps, const double *vectors, int16_t closeType);
// The principal axes of the conjugate-diameter ellipse: semi-axes A and B,
// the rotation of the A axis (degrees), and the start and end vectors as
// eccentric angles from the A axis (radians).  Returns 0 for a degenerate
// ellipse (zero or parallel diameters; the outputs are then not to be
// used), else the turn from CD1 to CD2 (EmAxesTurn).
TWEM_API int32_t EmEllipseCdpToAxes(const Vfvpoint *centre, const Vfvpoint *cdps, const double *vectors, double *start,
                                    double *end, double *A, double *B, double *rotation);
// atan2(y, x), with 6.283 added when it is negative.
TWEM_API double EmAtan2Pos(double y, double x);
// The four control points of one segment of at most a half turn from the
// eccentric angle start, of the axes A and B about the centre, unrotated.
TWEM_API void EmArcSegmentToBez(double start, double sweep, double A, double B, const Vfvpoint *centre, Vfvpoint *out);
// Rotates n points about the centre by the angle (radians), in place.
TWEM_API void EmRotatePoints(const Vfvpoint *centre, Vfvpoint *points, int32_t n, double angle);

}  // extern "C"

#endif
