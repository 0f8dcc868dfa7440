/* The emulator's 3D output road: the view orientation matrix, the parallel
 * projection of 3D points through a view, and the drawing of 3D polylines
 * and outlines, either as LINE 3D on a driver that draws 3D itself or
 * projected through every shown view as 2D polylines, polygons and polygon
 * sets on the second context.  Wide lines are drawn as quadrilaterals of
 * their width.
 *
 * A matrix is 16 doubles in row-major order acting on the column vector
 * (x, y, z, 1); its fourth row is not used (no perspective division). */
#ifndef TWEM_PROJECTION_H
#define TWEM_PROJECTION_H

#include "twem/base.h"
#include "twem/embuff.h"
#include "twem/slots.h"
#include "twem/views.h"

/* The polyline flags word that travels with a point buffer through
 * EmulPoly, DrawPoly3D, SendPolyThruViews and Send2DPoly. */
#define EM_POLY_AREA 0x1u          /* a view looking along z fills the shape solid in the line colour */
#define EM_POLY_RUN_EDGES 0x2u     /* the attribute runs decide edge visibility */
#define EM_POLY_CLOSED 0x4u        /* closed outline */
#define EM_POLY_OPEN 0x8u          /* pieces go out as POLYLINE; without it as POLYGON */
#define EM_POLY_WIDE_TEST 0x10u    /* check for wide lines */
#define EM_POLY_ONE_OUTLINE 0x20u  /* object faces: all points as one outline */
#define EM_POLY_OUTLINE 0x40u      /* draw the outline; DrawPoly3D sets it */
#define EM_POLY_EXTRUDED 0x80u     /* an extruded copy follows the n points: drawn like them */
#define EM_POLY_EXTRUSION_EDGES 0x100u /* draw the extrusion's connecting edges */
#define EM_POLY_SET 0x400u         /* edge flags stay with the points: one POLYGON SET */
#define EM_POLY_DISJOINT 0x800u    /* consecutive pairs of points are separate lines */

/* The most points one element carries (its count is 16 bits), and the
 * step between the starts of two polyline pieces, which share a point. */
#define EM_MAX_ELEMENT_POINTS 32767u
#define EM_POLYLINE_PIECE_STEP 32766u

TWEM_BEGIN_DECLS

/* The view orientation matrix of reference point r, plane normal p and up
 * vector q (three doubles each; a 3D point record may be passed for r):
 * rows (u, -u.r), (v, -v.r), (n, -n.r), (0, 0, 0, 1) with n = p / |p|,
 * v = the part of q at right angles to n, normalised, and u = v x n.
 * A normal with no direction (zero, or a component that is not a finite
 * number) counts as (0, 0, 1); an up vector with no part at right angles to
 * the normal (within 1e-12 of its length), or not finite, is replaced by
 * the coordinate axis most nearly at right angles to it, so that the
 * matrix is always a rotation.  Vectors too long or too short for their
 * squared length are scaled first; the direction is theirs. */
TWEM_API void GenerateVOM(const double *reference, const double *normal, const double *up, double *matrix);

/* Project n points (or vectors) through the view's matrix: MapTo2D,
 * MapTo2DV, MapTo2DFlags.  0. */
TWEM_API int32_t ApplyView(const EmView *view, Vfvpoint3D *points, uint32_t n, Cvpoint *out);
TWEM_API int32_t ApplyViewV(const EmView *view, double *vectors, uint32_t n, Cvpoint *out);
TWEM_API int32_t ApplyViewFlags(const EmView *view, Vfvpoint3D *points, uint32_t n, CvpointFlag *out);

/* For each 3D point: x', y' and z' by the matrix, stored back into the
 * point, and x', y' written as a point slot of the emulator's second
 * context (_CDOUBLE_to_Cvdc).  MapTo2DV does the same for vectors (three
 * doubles each) without the translation column; MapTo2DFlags writes the
 * flagged slot and copies each point's edge flag.  Nothing without an
 * emulator block. */
TWEM_API void MapTo2D(uint32_t n, Vfvpoint3D *points, Cvpoint *out, const double *matrix);
TWEM_API void MapTo2DV(uint32_t n, double *vectors, Cvpoint *out, const double *matrix);
TWEM_API void MapTo2DFlags(uint32_t n, Vfvpoint3D *points, CvpointFlag *out, const double *matrix);

/* Transform n 3D points in place, translation included; vectors (three
 * doubles each) without it. */
TWEM_API void ApplyMatrix4x4(uint32_t n, Vfvpoint3D *points, const double *matrix);
TWEM_API void ApplyMatrix4x4V(uint32_t n, double *vectors, const double *matrix);

/* 1 when the current line width is greater than 0.0, else 0. */
TWEM_API int32_t HasWideLine(void);

/* The output entry for a buffer of Vfvpoint3D: run_count attribute runs
 * (or none: runs null or run_count 0) cover its points.  Fewer than two
 * points draw nothing and stay; inside an emulated figure the points join
 * the figure and stay.  Otherwise the points are drawn, as a wide line when
 * EM_POLY_WIDE_TEST asks and a width is greater than 0.0, and the buffer is
 * emptied. */
TWEM_API void EmulPoly(EmBuff *buffer, uint32_t flags, const EmAttrRun *runs, uint32_t run_count);
/* Draws the buffer's 3D points (with their extrusion, when extrusion is on
 * and emulated): as LINE 3D on a driver that draws 3D, otherwise through
 * the views.  apply nonzero: the modelling transforms first, in place.
 * On a driver that draws 3D the points go as they are, closed shapes too,
 * a disjoint polyline as a LINE 3D a pair.  A polygon set of more than
 * 32,766 points is not sent: error 301 goes to the producer's context. */
TWEM_API void DrawPoly3D(EmBuff *buffer, uint32_t flags, int32_t apply);
/* Projects all points of the buffer through each shown view and draws the
 * first n (and with EM_POLY_EXTRUDED the n after them); the buffer's points
 * are left as they were.  n is bounded by the buffer's count. */
TWEM_API void SendPolyThruViews(EmBuff *buffer, uint32_t n, uint32_t flags);
/* Sends n point slots of the second context as POLYLINE pieces
 * (EM_POLY_OPEN; a piece after the first starts at the last point of the
 * one before), POLYGON pieces (each closed by itself), or with
 * EM_POLY_DISJOINT as two-point polylines (an odd last point ignored). */
TWEM_API void Send2DPoly(uint32_t flags, uint32_t n, const Cvpoint *points);
/* Sends n 3D points as one LINE 3D, closed by a copy of the first point
 * when close is nonzero.  A list longer than one element carries goes out
 * as several LINE 3D that share their end points, as polylines do. */
TWEM_API void Send3DPoly(uint32_t n, const Vfvpoint3D *points, int32_t close);
/* x, y and z of n points as 3D point slots of the second context. */
TWEM_API void Vfvpoint3D_to_Cvpoint3D(const Vfvpoint3D *points, Cvpoint3D *out, uint32_t n);

/* Wide lines.  EmWideLine draws the buffer's polyline or outline with the
 * runs' widths (or the current line width) as one group of quadrilaterals,
 * mitred where the mitre stays short; the caller empties the buffer. */
TWEM_API void EmWideLine(EmBuff *buffer, uint32_t flags, const EmAttrRun *runs, uint32_t run_count);
/* The quadrilateral of the segment from segment[0] to segment[1] (x and y),
 * half width ws at the start and we at the end: quad[0] start-left,
 * quad[1] end-left, quad[2] end-right, quad[3] start-right, left being the
 * side the direction turns to by +90 degrees.  A segment with no length in
 * x and y gives the four corners on its start point. */
TWEM_API void GetWidePoly(double ws, double we, Vfvpoint *quad, const Vfvpoint3D *segment);
/* Mitres the joint where quadrilateral a ends and b begins, in place, when
 * the mitre points are less than 10 x w apart. */
TWEM_API void IntersectPoints(Vfvpoint *a, Vfvpoint *b, double w);

TWEM_END_DECLS

#endif
