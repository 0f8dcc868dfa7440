/* Extents of buffered pictures and segments: the extent pass.
 *
 * When the emulator projects 3D itself it must know how far a picture
 * reaches before the picture's body begins, so that each view can be fitted
 * to its viewport.  The picture is then recorded, and while it is, every
 * element goes to BufferExtents instead of its handler: the pass keeps the
 * little state that places a primitive (its own modelling transforms,
 * extrusion, line width, marker size and its mode) and grows a 3D box with
 * the primitive's points.  Segments are measured apart, so that a copy of
 * a segment adds the segment's box under the copy's transform; a copy of a
 * segment not measured yet waits until END PICTURE settles it.  Each
 * picture's box is queued for the replay, which declares it as the
 * picture's VDC extent at BEGIN PICTURE BODY.
 *
 * The pass measures with a transform stack of its own: the emulator's
 * modelling-transform stack, line and marker records and extrusion are
 * left exactly as the pass found them, for the replay.
 *
 * Points are Vfvpoint3D records (twem/embuff.h).  Every entry does nothing
 * without an emulator block. */
#ifndef TWEM_EXTENTS_H
#define TWEM_EXTENTS_H

#include "twem/base.h"
#include "twem/element.h"
#include "twem/embuff.h"
#include "twem/list.h"

/* A 3D box: its minimum and its maximum corner.  Empty is minimum (1e18,
 * 1e18, 1e18) and maximum (-1e18, -1e18, -1e18); a box with a minimum
 * above its maximum on any axis holds nothing. */
typedef struct EmExtentBox {
    Vfvpoint3D minimum;
    Vfvpoint3D maximum;
} EmExtentBox;

#define EM_EXTENT_EMPTY 1e18

/* The identifier a picture's own record takes while its copies settle. */
#define EM_EXTENT_PICTURE 33000u

/* A segment's extent, or a copy of a segment that waits for it.
 * As a segment's extent: extent, pending (copies made inside the segment
 * that still wait; null when none), segment, hasExtent (1 once a point was
 * added or a copy met inside it) and global (1 for a segment begun in the
 * metafile before the pass met a BEGIN PICTURE; kept from picture to
 * picture).  As a waiting copy: matrix (the whole modelling transform in
 * force at the copy) and segment (the copied one). */
typedef struct EmSegExtentRec {
    double matrix[16];
    EmExtentBox extent;
    QorList *pending;
    uint32_t segment;
    uint32_t hasExtent;
    uint32_t global;
} EmSegExtentRec;

/* BufferExtents' answer: the element's handler must also run now. */
#define EM_EXTENT_HANDLE_NOW 2u

/* Node type of the pass's lists. */
#define EM_EXTENT_NODE 7u

TWEM_BEGIN_DECLS

/* Measures one element of the extent pass; EM_EXTENT_HANDLE_NOW when its
 * handler must run during the pass as well (text, text attributes, block
 * text), else 0.  Operands the record does not hold are not read: such an
 * element adds nothing. */
TWEM_API uint32_t BufferExtents(uint32_t code, CgiElementBuffer *element);

/* Grows the box by n points.  With the pass's line width above 0.0 each
 * point counts as the four corners at plus and minus half the width in x
 * and y; with extrusion on, the points count again moved by the extrusion
 * vector.  With transform nonzero the pass's modelling transforms map them
 * first (the caller's points are changed in place when no width applies).
 * Nothing is added when the working buffers cannot be had. */
TWEM_API void AdjustExtent3D(uint32_t n, Vfvpoint3D *points, EmExtentBox *box, uint32_t transform);

/* The measured extent of a segment: 0 found with an extent, 1 found
 * without one (out is copied either way), 2 not measured. */
TWEM_API int32_t GetSegmentExtent(uint32_t segment, EmExtentBox *out);

/* Settles the copies that waited for their segments' extents (END PICTURE
 * of the pass).  Copies that can never settle (segments that copy each
 * other, or a segment never defined) leave the picture with the box of its
 * own primitives and push CGI_ERR_SEGMENT_EXTENT on the producer's
 * context. */
TWEM_API void ResolveExtents(void);

/* The element measurers, each taking the element record. */
TWEM_API void BufVertex(CgiElementBuffer *element);
TWEM_API void BufCircle(CgiElementBuffer *element);
TWEM_API void BufEllipse(CgiElementBuffer *element);
TWEM_API void BufEllipArc3D(CgiElementBuffer *element);
TWEM_API void BufNURBS(CgiElementBuffer *element);
TWEM_API void BufCa3Pt3D(CgiElementBuffer *element);
TWEM_API void BufLine(CgiElementBuffer *element);
TWEM_API void BufPolySpline(CgiElementBuffer *element);
TWEM_API void BufPolyMarker(CgiElementBuffer *element);
TWEM_API void BuffObjectAtts(CgiElementBuffer *element);

TWEM_END_DECLS

#endif
