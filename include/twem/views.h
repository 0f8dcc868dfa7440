/* The emulator's view records.  A 3D picture is seen through views: each
 * view description of a picture's descriptor part fills one EmView, whose
 * orientation matrix maps world coordinates to the picture's VDC (a
 * parallel projection: the view coordinates x and y are the 2D point, z is
 * the depth).  The emulator block keeps the drawing views in an array, in
 * the order in which their descriptions ended. */
#ifndef TWEM_VIEWS_H
#define TWEM_VIEWS_H

#include "twem/base.h"
#include "twem/embuff.h"
#include "twem/slots.h"

/* View kinds: a drawing view joins the view array; any other kind becomes
 * the active view, through which the picture's VDC extent is projected. */
#define EM_VIEW_KIND_DRAWING 1u
/* The status of a view that is drawn. */
#define EM_VIEW_SHOWN 1u

typedef struct EmView {
    uint32_t identifier;          /* matched by VIEW STATUS */
    uint16_t kind;
    uint8_t reserved0[2];
    Vfvpoint3D referencePoint;    /* view reference point */
    double planeNormal[3];
    double upVector[3];
    Vfvpoint3D viewport[2];       /* first and second corner (x and y used) */
    double viewPlaneDistance;     /* kept; the parallel projection does not read it */
    uint16_t projectionType;      /* kept; not read */
    uint8_t reserved1[6];
    Vfvpoint3D projectionReferencePoint; /* kept; not read */
    double matrix[16];            /* 4x4 row-major, points as column vectors */
    uint16_t status;              /* EM_VIEW_SHOWN: drawn */
    uint8_t reserved2[2];
    uint32_t matrixGiven;         /* 1: END VIEW DESCRIPTION keeps the matrix */
    Vfvpoint3D extent3D[2];       /* minimum and maximum corner of the world box shown */
    Vfvpoint extent2D[2];         /* that box after the view's matrix */
} EmView;

#ifdef __cplusplus
/* Address-free: the same bytes with 4- and 8-byte addresses. */
static_assert(sizeof(EmView) % 8 == 0 && offsetof(EmView, referencePoint) == 8 && offsetof(EmView, matrix) % 8 == 0,
              "view record");
#endif

TWEM_BEGIN_DECLS

/* Closes the view being described (the record at the view array's count):
 * its orientation matrix is worked out from its reference point, plane
 * normal and up vector unless a matrix was given; a drawing view is then
 * committed to the array, a view of another kind becomes the active view
 * and leaves its slot to the next description.  Nothing without a record
 * to close. */
TWEM_API void emd_EmEndvw(void);

/* The index of the first committed view whose status is EM_VIEW_SHOWN; 0
 * when no view is shown (also with no views at all). */
TWEM_API int32_t ActiveViewIndex(void);
/* Transform n points in place by the modelling transforms, then by the
 * matrix of the first shown view; with no shown view only the modelling
 * transforms apply.  The V form takes vectors (three doubles each) and
 * leaves out every translation. */
TWEM_API void TransformByActiveView(Vfvpoint3D *points, uint32_t n);
TWEM_API void TransformByActiveViewV(double *vectors, uint32_t n);
/* 1 when the view looks along the z axis: the x and y coefficients of its
 * matrix's depth row (m8 and m9) are both exactly 0.0; else 0 (also for no
 * view). */
TWEM_API int32_t ViewPlaneIsPerp(const EmView *view);
/* 1 when a projected ellipse (point slots of the second context, read as
 * 64-bit reals: the centre, then ends[0] and ends[1] of its two diameters)
 * has diameters that cross: the lines from the centre to each end are not
 * parallel within the line-intersection tolerance.  Else 0. */
TWEM_API int32_t IsValidEllipse(const Cvpoint *centre, const Cvpoint *ends);

/* The runs of the buffer of EmAttrRun when all of them, in order, cover
 * exactly n points; otherwise null (also for n = 0). */
TWEM_API EmAttrRun *VerifyAtts(uint32_t n, EmBuff *runs);
/* Draws a buffer of Vfvpoint3D face by face: the emulator's attribute runs
 * (EmAttrRunBuff) cut it where a run begins a new face, each face drawn
 * with its own runs; runs that do not cover the buffer exactly draw it
 * whole without runs. */
TWEM_API void SendFaces(EmBuff *buffer, uint32_t flags);
/* Draws the outline that the vertex indexes of EmIndexBuff (1-based into
 * EmObjectBuff) give: with EM_POLY_ONE_OUTLINE as one outline without runs,
 * otherwise face by face.  An index outside the buffered points is left
 * out. */
TWEM_API void SendIFaces(uint32_t flags);
/* Rebuilds the outline of the object buffer in EmWorkBuff with every
 * 3-point arc that starts at one of the positions of arcs (u32, ascending)
 * flattened in place, the runs (EmAttrRun, possibly empty) stretched to
 * cover the arcs' points. */
TWEM_API void MergeArcs(EmBuff *object, EmBuff *arcs, EmBuff *runs);

TWEM_END_DECLS

#endif
