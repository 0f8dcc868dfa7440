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

#endif
