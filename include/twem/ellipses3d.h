/* The emulator's 3D set-up and shared 3D geometry, and the output paths of
 * 3D ellipses, 3-point arcs and text next to the polyline path of
 * twem/projection.h.
 *
 * A 3D ellipse is three Vfvpoint3D: its centre and the ends of two
 * conjugate diameters (points, not vectors).  A 3D box is two 32-byte
 * records, minimum then maximum, each x, y, z and a fourth double that is
 * carried along and not read (a pair of Vfvpoint3D, or eight doubles).  An
 * extruded point list holds its n points first and their n copies moved by
 * the extrusion vector after them, in the same order.
 *
 * The output routines draw on the emulator's second context, either as 3D
 * elements (a driver that draws 3D) or projected through every shown view;
 * without an emulator block they do nothing. */
#ifndef TWEM_ELLIPSES3D_H
#define TWEM_ELLIPSES3D_H

#include "twem/base.h"
#include "twem/embuff.h"
#include "twem/slots.h"

TWEM_BEGIN_DECLS

/* Shared geometry. */

/* A vector at right angles to the 3-vector v, not normalised: the rows of
 * the magnitude order table tried in turn (see the source); a zero vector
 * gives a zero vector. */
TWEM_API void CreatePv(const double *v, double *out);
/* The two diameter ends of the circle of radius r around the centre in the
 * plane with the given normal (a 3-vector): c + r u and c + r v, u and v the
 * unit vectors CreatePv(normal) and normal x u.  x, y and z of out[0] and
 * out[1] are written, not their edge flags.  A zero normal gives two
 * copies of the centre. */
TWEM_API void GetCircleCdps3D(const Vfvpoint3D *centre, const double *normal, double radius, Vfvpoint3D *out);
/* The 4x4 matrix from 3D into the plane frame of the ellipse with diameter
 * ends cdps[0], cdps[1] and the centre: origin at the centre, x towards
 * cdps[0], z along cdps[0] - c x cdps[1] - c.  Returns 1, or 0 when the two
 * half-diameters are parallel or one is zero (no plane): matrix is then the
 * identity. */
TWEM_API int32_t GetEllipse2DMatrix(const Vfvpoint3D *cdps, const Vfvpoint3D *centre, double *matrix);
/* Replaces the buffer's contents with the ellipse flattened into
 * Vfvpoint3D (edge flag visible), the first point repeated at the end.
 * step is the angle step (radians); 0.0 lets the arc generator choose by
 * the driver's resolution.  A centre on a diameter end (within 1e-05 on
 * every axis), or a pair of parallel diameters, gives roundd(6.283 / step)
 * copies of the centre (one for step 0.0).  Returns the count of points,
 * 0 when the buffer could not take them. */
TWEM_API int32_t EmulateEllipse3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, double step, EmBuff *buffer);
/* The 2D extent (minimum x, y in extent[0], maximum in extent[1]; their edge
 * flags not written) of the 8 corners of the box, enlarged by 1% of its size
 * on each axis, under the 4x4 matrix.  The box is not changed. */
TWEM_API void Make2DExtent(const void *box, Vfvpoint *extent, const double *matrix);
/* Moves n points by the 3-vector, in place. */
TWEM_API void ExtrudePoints(Vfvpoint3D *points, uint32_t n, const double *vector);
/* Appends to the buffer a copy of its points moved by the 3-vector (the
 * copy is built in the emulator's EmSaveBuff).  1, or 0 when storage could
 * not be had (error 300 pushed; the buffer is then unchanged, or without
 * storage when its own growth failed). */
TWEM_API int32_t GetPolyExtrusion(EmBuff *buffer, const double *vector);
/* The connecting edges of an extruded projected shape: for k = 0 .. n - 1
 * a POLYLINE of 2 points from points[k] to points[n + k]. */
TWEM_API void DrawExtrusion2D(const Cvpoint *points, int32_t n);
/* The same for a driver that draws 3D: n LINE 3D elements of 2 points. */
TWEM_API void DrawExtrusion3D(const Cvpoint3D *points, int32_t n);

/* 3D ellipses, arcs and text. */

/* The ELLIPSE 3D and CIRCLE 3D entry: into an open figure as points, else
 * drawn (DrawEllipse3D with the modelling transforms) unless a wide line is
 * current, in which case nothing is drawn. */
TWEM_API void EmulEllipse(const Vfvpoint3D *centre, const Vfvpoint3D *cdps);
/* Draws one 3D ellipse, extruded when the extrusion is on and the driver
 * does not extrude, on a driver that draws 3D or through the views; apply
 * nonzero transforms the three points by the modelling transforms first. */
TWEM_API void DrawEllipse3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, int32_t apply);
/* Projects the ellipse points[0] (centre), points[1], points[2] (diameter
 * ends), and with extruded nonzero the copy points[3] to points[5], through
 * every shown view: an ELLIPSE each, or a flattened POLYGON in a view that
 * sees it edge-on. */
TWEM_API void SendEllipseThruViews(const Vfvpoint3D *points, int32_t extruded);
/* ELLIPSE 3D of the centre points[0] and diameter ends points[1] and
 * points[2] on the second context. */
TWEM_API void Send3DEllipse(const Vfvpoint3D *points);
/* CIRCULAR ARC 3 POINT 3D of start, middle and end point on the second
 * context. */
TWEM_API void Send3DCa3Pt(const Vfvpoint3D *points);
/* TEXT at the position (x and y, in the plane z = 0 of the modelling
 * coordinates), or APPEND TEXT when position is null, through every shown
 * view, each after its own projected CHARACTER ORIENTATION and CHARACTER
 * HEIGHT.  text is NUL-terminated. */
TWEM_API void SendTextThruViews(const Vfvpoint *position, int16_t final, const char *text);
/* RESTRICTED TEXT through every shown view: the box (box[0] width, box[1]
 * height) projected with the position; otherwise as SendTextThruViews. */
TWEM_API void SendRestrTextThruViews(const Vfvpoint *position, const double *box, int16_t final, const char *text);

TWEM_END_DECLS

#endif
