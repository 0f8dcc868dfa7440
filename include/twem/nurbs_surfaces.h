/* NURBS surfaces in the emulator, drawn as a wireframe of iso-lines: the
 * surface record that the surface elements fill, knots generated when none
 * were given, a periodic direction turned into a clamped one, and the
 * control net refined by uniform knot insertion until every K-th row and
 * column of it gives the lines the rulings ask for.  The lines are the
 * refined control net itself, drawn through the 3D output as open
 * polylines after the modelling transforms.
 *
 * The net is v-major in the record (control point (a, b) is number
 * b x u count + a of EmObjectBuff, its weight the same number of
 * EmWorkBuff's f64 weights); a net made by AllocNet is indexed [a][b], a
 * row per u index.  Every entry does nothing without an emulator block. */
#ifndef TWEM_NURBS_SURFACES_H
#define TWEM_NURBS_SURFACES_H

#include "twem/base.h"
#include "twem/embuff.h"

/* The most knots a direction and the most points a refined net may have;
 * a surface that would need more is not drawn (error 300). */
#define EM_SURFACE_MAX_COUNT 65536u
#define EM_SURFACE_MAX_NET_POINTS (1u << 21)

/* One parametric direction of the surface. */
typedef struct EmSurfaceDirection {
    uint32_t order;     /* degree + 1 */
    double minimum;     /* parameter range */
    double maximum;
    uint32_t knotCount; /* knots given (0: none were given) */
    uint32_t knotStart; /* the first given knot: an index into EmIndexBuff's f64 values */
} EmSurfaceDirection;

/* The surface record: cleared when a NURBS surface object begins, filled by
 * the surface elements, rewritten while it is drawn (counts, and for a
 * clamped direction its knots, points and weights), so it is drawn once.
 * The emulator block keeps it beside the rulings (lines along u, that is
 * of constant v, and lines along v); a ruling below 2 counts as 2. */
typedef struct EmNurbsSurface {
    uint32_t expectedCount; /* u count x v count */
    uint32_t uCount;        /* control points per row */
    uint32_t vCount;        /* rows */
    uint16_t uClosed;       /* 1: the u direction is periodic */
    uint16_t vClosed;
    uint16_t rational;      /* drawn only while it is 0 */
    EmSurfaceDirection u;
    EmSurfaceDirection v;
    Vfvpoint3D *points;     /* while drawing: the control points */
    double *weights;        /* while drawing: one weight per control point */
    double *knots[2];       /* while drawing: the u and the v knot vector (EmFaceBuff) */
} EmNurbsSurface;

/* A point of a net: x*w, y*w, z*w, w and a spare value carried along. */
typedef struct EmNetPoint {
    double x, y, z, w, spare;
} EmNetPoint;

TWEM_BEGIN_DECLS

/* Draws the buffered surface of the emulator block's record when it is
 * complete: EmObjectBuff holds exactly the expected count of points, the
 * rational flag is 0, EmWorkBuff holds one weight per point or none (then
 * every weight is 1), both orders lie in 1..count, and each direction has
 * no knots or count + order nondecreasing finite ones.  Otherwise nothing
 * is drawn and nothing reported; exhausted memory pushes error 300. */
TWEM_API void em_NurbsSurface(void);
/* Fills n knots: closed nonzero gives 0, 1, ..., n - 1; otherwise order
 * zeros, n - 2 x order values rising evenly, and order ones.  Returns 1, or
 * 0 (nothing written) for an order below 1, n below the order, or, when
 * open, n below 2 x order. */
TWEM_API int32_t EmGenerateKnots(int32_t n, double *knots, int32_t order, int16_t closed);
/* Turns the periodic knot vector of one direction (0 u, 1 v) of a surface
 * being drawn into a clamped one over its valid range, rewriting its knots,
 * points and weights in place; the counts stay.  Returns 1, or 0 with the
 * record as it was when storage could not be had or the record is not
 * being drawn (points, weights or knots missing, an order outside 1 to its
 * count). */
TWEM_API int32_t EmClampSurfaceCurve(EmNurbsSurface *surface, int32_t direction);
/* Refines the net of a surface being drawn and draws its iso-lines; the
 * counts become the refined ones. */
TWEM_API void EmNurbsSurfaceRefinement(EmNurbsSurface *surface);
/* The knot span of t in knots (highest control point index n, degree p):
 * n at or past knots[n + 1], p at or before knots[p]. */
TWEM_API int32_t FindSpan(int32_t n, int32_t degree, double t, const double *knots);
/* Inserts the r + 1 nondecreasing knots X (inside the direction's valid
 * range) into direction 0 (u) or 1 (v) of the uCount x vCount net in,
 * writing both refined knot vectors and the refined net out (uCount + r + 1
 * rows, or vCount + r + 1 columns). */
TWEM_API void RefineKnotVectSurface(int32_t uCount, int32_t uDegree, const double *uKnots, int32_t vCount,
                                    int32_t vDegree, const double *vKnots, EmNetPoint *const *in, const double *X,
                                    int32_t r, uint16_t direction, double *uKnotsOut, double *vKnotsOut,
                                    EmNetPoint **out);
/* A net of rows x columns points, zero-filled, or null (error 300). */
TWEM_API EmNetPoint **AllocNet(int32_t rows, int32_t columns);
/* Releases a net of AllocNet; a null net is ignored. */
TWEM_API void FreeNet(EmNetPoint **net, int32_t rows);
/* Draws the lines of constant u at every ku-th u index, then those of
 * constant v at every kv-th v index, of the record's counts of the net,
 * each point divided by its w (0 taken as 1). */
TWEM_API void EmDisplayNet(EmNurbsSurface *surface, EmNetPoint *const *net, int32_t ku, int32_t kv);

TWEM_END_DECLS

#endif
