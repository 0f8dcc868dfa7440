/* 3D arcs, curves and CAD rays in the emulator: CIRCULAR ARC 3 POINT 3D,
 * ELLIPTICAL ARC 3D, NURB 3D, POLY-SPLINE 3D and the CAD ray (a ray or an
 * infinite line), as the 3D primitive handlers hand them on.
 *
 * An arc is flattened by mapping it into its own plane, running the 2D arc
 * generator there and mapping the points back.  A driver that draws 3D gets
 * the native 3D element or LINE 3D; otherwise each shown view gets the arc
 * as a native 2D element when its projection allows, else as a polyline.
 * NURBS curves and poly-splines are projected control point by control
 * point and drawn by the 2D curve emulators once per view; a ray is
 * projected and clipped to each view's 2D extent.
 *
 * Points are Vfvpoint3D records (twem/embuff.h); a vector is three doubles.
 * An elliptical arc is its centre, its two conjugate diameter ends and six
 * doubles: the start vector (x, y, z) and the end vector, from the centre.
 * Every entry does nothing without an emulator block. */
#ifndef TWEM_ARCS3D_H
#define TWEM_ARCS3D_H

#include "twem/base.h"
#include "twem/embuff.h"
#include "twem/slots.h"

/* CAD ray kinds: a ray from its point along its direction; any other value
 * is an infinite line through the point. */
#define EM_CAD_RAY 0

TWEM_BEGIN_DECLS

/* CIRCULAR ARC 3 POINT 3D (start, a point on the arc, end): kept as three
 * points and an arc start in the outline of a 3D object being collected
 * (for a driver that does not draw 3D), flattened into an open figure, or
 * drawn by DrawCa3Pt when no wide line is current. */
TWEM_API void EmulCa3Pt(const Vfvpoint3D *points);
/* Draws a 3-point arc after the modelling transforms, extruded when the
 * emulator extrudes: on a driver that draws 3D as CIRCULAR ARC 3 POINT 3D
 * or LINE 3D, otherwise as an open polyline through every shown view. */
TWEM_API void DrawCa3Pt(const Vfvpoint3D *points);
/* Flattens a 3-point arc and appends its points to the buffer (coarse
 * nonzero: an angle step of 0.2; zero: the step the driver's resolution
 * gives).  Collinear points give the three points.  When the arc's plane
 * matrix is singular the points stay in plane coordinates.  Returns the
 * count appended, 0 when nothing could be. */
TWEM_API int32_t EmulateCircArc3Pt3D(const Vfvpoint3D *points, EmBuff *buffer, int32_t coarse);

/* ELLIPTICAL ARC 3D: flattened into an open figure, drawn as a thin open
 * polyline when a wide line is current, else drawn by DrawEllipArc3D. */
TWEM_API void EmulEllipArc(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, const double *vectors);
/* Draws an elliptical arc after the modelling transforms, extruded when the
 * emulator extrudes: on a driver that draws 3D as ELLIPTICAL ARC 3D or
 * LINE 3D, otherwise through every shown view (SendEllipArcThruViews, or
 * an open polyline when the driver draws no elliptical arcs). */
TWEM_API void DrawEllipArc3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, const double *vectors);
/* Flattens an elliptical arc and replaces the buffer's contents with its
 * points (coarse as for EmulateCircArc3Pt3D).  Returns the count, 0 when
 * the buffer could not take them. */
TWEM_API int32_t EmulateEllipArc3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, const double *vectors,
                                   int32_t coarse, EmBuff *buffer);
/* Projects the elliptical arc of points (centre, diameter ends, and with
 * extruded nonzero the extruded centre and diameter ends after them) through
 * every shown view: ELLIPTICAL ARC where the projection is a valid ellipse,
 * otherwise the flattened arc as an open POLYLINE. */
TWEM_API void SendEllipArcThruViews(const Vfvpoint3D *points, const double *vectors, int32_t extruded);

/* NURB 3D: the n control points (changed in place: the modelling transforms
 * are applied to them) projected through every shown view and drawn there
 * as a 2D NURBS curve over n + order knots and n weights.  Nothing for a
 * driver that draws 3D, nor for an order below 1 or fewer points than the
 * order. */
TWEM_API void EmulNurbs(int32_t order, int32_t n, const double *knots, const double *weights, Vfvpoint3D *points,
                        double tStart, double tEnd);
/* POLY-SPLINE 3D of the points in the emulator's EmObjectBuff (changed in
 * place by the modelling transforms), projected through every shown view
 * and drawn there as a 2D poly-spline.  Nothing for a driver that draws 3D. */
TWEM_API void EmulPolySpline(void);

/* The CAD ray of a point, a direction and a kind (EM_CAD_RAY or a line),
 * after the modelling transforms, through every shown view, clipped to the
 * view's 2D extent and drawn as a POLYLINE of 2 points.  A view along whose
 * viewing direction the ray runs, and a zero direction, draw nothing.
 * Nothing for a driver that draws 3D. */
TWEM_API void EmulCADRay(const Vfvpoint3D *point, const double *direction, int16_t kind);
/* The two ends of the projected ray or line of point (x, y) and direction
 * (dx, dy) (the first two doubles of each) clipped to the 2D extent (two
 * Vfvpoint: minimum, maximum), written into out as two point slots of the
 * emulator's second context.  A ray goes from the point to where it leaves
 * the extent; a line from its end on the maximum side (x, or y when it is
 * vertical; a slope too steep or too flat for a double counts as vertical
 * or horizontal) to its end on the minimum side.  Nothing without an
 * emulator block, nor for a zero or non-finite direction or ends that no
 * double holds. */
TWEM_API void EmGetACADRayPts(const double *point, const double *direction, int16_t kind, const Vfvpoint *extent,
                              Cvpoint *out);

TWEM_END_DECLS

#endif
