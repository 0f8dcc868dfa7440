// 3-point arcs and elliptical arcs in 3D: flattened in their own plane by
// the 2D arc generator, and drawn on a driver that draws 3D or through the
// shown views, with the extruded copy and its connecting edges when the
// emulator extrudes.

#include "twem/arcs3d.h"

#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/geometry/curves3d_internal.h"
#include "emulator/curves/curves_internal.h"
#include "emulator/curves/figures_internal.h"
#include "twem/convert.h"
#include "twem/ellipses3d.h"
#include "twem/emulator.h"
#include "twem/primitives.h"
#include "twem/projection.h"
#include "twem/support.h"
#include "twem/vecmath.h"
#include "twem/views.h"

namespace {

// The angle step of a coarse flattening (radians); 0.0 lets the generator
// choose by the driver's resolution.
constexpr double kCoarseStep = 0.2;
double stepFor(int32_t coarse) { return coarse != 0 ? kCoarseStep : 0.0; }

// The polyline flags of a flattened open curve sent through the views, and
// of the connecting edges of an extrusion only.
constexpr uint32_t kOpenCurveThruViews = EM_POLY_OUTLINE | EM_POLY_OPEN;
constexpr uint32_t kExtrusionEdgesOnly = EM_POLY_EXTRUSION_EDGES | EM_POLY_OPEN;

EmBuff *pointBuffer(EmulData *e, EmPointBuffer which) { return &e->pointBuffers[which]; }
Vfvpoint3D *points3D(EmBuff *buffer) { return static_cast<Vfvpoint3D *>(buffer->data); }

const Vfvpoint *arcPoints(const EmulData *e) { return reinterpret_cast<const Vfvpoint *>(e->work[EMUL_ARC_BUFFER].data); }

Vfvpoint flat(const Vfvpoint3D &p) {
    Vfvpoint q{};
    q.x = p.x;
    q.y = p.y;
    return q;
}

// Widens the count points the arc generator left in the arc point buffer
// into the buffer (replacing its contents) and maps them from the plane
// frame m back into space.  A singular frame leaves them in plane
// coordinates.  false when the buffer could not take them.
bool arcPointsToSpace(EmulData *e, const double *m, int32_t count, EmBuff *buffer) {
    if (count <= 0 || arcPoints(e) == nullptr) return false;
    if (EmBuffData(buffer, nullptr, static_cast<uint32_t>(count), sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0)
        return false;
    Vfvpoint2_3(arcPoints(e), points3D(buffer), count);
    double inverse[16];
    std::memcpy(inverse, m, sizeof inverse);
    if (GaussJordan(inverse, 4, nullptr, 0) == 0) ApplyMatrix4x4(static_cast<uint32_t>(count), points3D(buffer), inverse);
    return true;
}

// Points moved by the extrusion vector, in a copy.
void movedCopy(const Vfvpoint3D *points, uint32_t n, const double *vector, Vfvpoint3D *out) {
    std::memcpy(out, points, n * sizeof(Vfvpoint3D));
    ExtrudePoints(out, n, vector);
}

// The extrusion of a primitive when the emulator extrudes: the vector,
// turned by the modelling transforms, in vector, and the primitive's
// flattened points with their moved copy after them in EmObjectBuff.
// Returns the count of flattened points, 0 when nothing is extruded.
template <typename Flatten>
uint32_t extrude(EmulData *e, double *vector, Flatten flatten) {
    if (!extrusionEmulated(e)) return 0;
    EmBuff *object = pointBuffer(e, EmObjectBuff);
    const int32_t n = flatten(object);
    if (n <= 0) return 0;
    std::memcpy(vector, e->flags3D.extrusionVector, 3 * sizeof(double));
    TranStackApply3v(&e->tranStack, vector, 1);
    return GetPolyExtrusion(object, vector) != 0 ? static_cast<uint32_t>(n) : 0;
}

// The points of a buffer (the first n) as one LINE 3D on the second
// context, converted in EmOutBuff.
void sendLine3D(EmulData *e, const Vfvpoint3D *points, uint32_t n) {
    if (n == 0) return;
    EmBuff *out = pointBuffer(e, EmOutBuff);
    if (EmBuffData(out, nullptr, n, sizeof(Cvpoint3D), EMBUFF_REPLACE) == 0) return;
    Vfvpoint3D_to_Cvpoint3D(points, static_cast<Cvpoint3D *>(out->data), n);
    C_Line3D(e->second, static_cast<int32_t>(n), out->data);
}

// The connecting edges of an extruded primitive on a driver that draws 3D:
// the n flattened points of EmObjectBuff to their n moved copies.
void sendExtrusionEdges3D(EmulData *e, uint32_t n) {
    EmBuff *object = pointBuffer(e, EmObjectBuff);
    if (n == 0 || object->count < 2 * n) return;
    EmBuff *out = pointBuffer(e, EmOutBuff);
    if (EmBuffData(out, nullptr, 2 * n, sizeof(Cvpoint3D), EMBUFF_REPLACE) == 0) return;
    Vfvpoint3D_to_Cvpoint3D(points3D(object), static_cast<Cvpoint3D *>(out->data), 2 * n);
    DrawExtrusion3D(static_cast<const Cvpoint3D *>(out->data), static_cast<int32_t>(n));
}

// A flattened open curve in EmWorkBuff through the views, and its moved
// copy after it when extruded; then the connecting edges of EmObjectBuff.
template <typename Flatten>
void sendFlattenedThruViews(EmulData *e, uint32_t extruded, const double *vector, Flatten flatten) {
    EmBuff *work = pointBuffer(e, EmWorkBuff);
    ResetBuff(work);
    const int32_t m = flatten(work);
    if (m > 0) {
        SendPolyThruViews(work, static_cast<uint32_t>(m), kOpenCurveThruViews);
        if (extruded != 0) {
            ExtrudePoints(points3D(work), static_cast<uint32_t>(m), vector);
            SendPolyThruViews(work, static_cast<uint32_t>(m), kOpenCurveThruViews);
        }
    }
    if (extruded != 0) SendPolyThruViews(pointBuffer(e, EmObjectBuff), extruded, kExtrusionEdgesOnly);
}

// A flattened open curve in EmWorkBuff on a driver that draws 3D: one
// LINE 3D, and a second of the moved points when extruded.
template <typename Flatten>
void sendFlattened3D(EmulData *e, uint32_t extruded, const double *vector, Flatten flatten) {
    EmBuff *work = pointBuffer(e, EmWorkBuff);
    ResetBuff(work);
    const int32_t m = flatten(work);
    if (m <= 0) return;
    sendLine3D(e, points3D(work), static_cast<uint32_t>(m));
    if (extruded != 0) {
        ExtrudePoints(points3D(work), static_cast<uint32_t>(m), vector);
        sendLine3D(e, points3D(work), static_cast<uint32_t>(m));
    }
}

// ELLIPTICAL ARC 3D of the centre, the diameter ends and the two vectors on
// the second context.
void sendEllipArc3D(EmulData *e, const Vfvpoint3D *points, const double *vectors) {
    Cvpoint3D slots[3];
    Vfvpoint3D_to_Cvpoint3D(points, slots, 3);
    CgiRealSlot reals[6];
    for (int i = 0; i < 6; ++i) _CDOUBLE_to_Creal(e->second, &reals[i], vectors[i]);
    C_EllipArc3D(e->second, &slots[0], &slots[1], reals);
}

// The elliptical arc of points[0..2] flattened and projected through one
// view, sent as an open POLYLINE: what a view that sees the arc edge-on gets.
void sendEdgeOnArc(EmulData *e, const EmView *view, const Vfvpoint3D *points, const double *vectors) {
    EmBuff *work = pointBuffer(e, EmWorkBuff);
    const int32_t count = EmulateEllipArc3D(&points[0], &points[1], vectors, 0, work);
    if (count <= 0) return;
    EmBuff *out = pointBuffer(e, EmOutBuff);
    if (EmBuffData(out, nullptr, static_cast<uint32_t>(count), sizeof(Cvpoint), EMBUFF_REPLACE) == 0) return;
    ApplyView(view, points3D(work), static_cast<uint32_t>(count), static_cast<Cvpoint *>(out->data));
    Send2DPoly(kOpenCurveThruViews, static_cast<uint32_t>(count), static_cast<const Cvpoint *>(out->data));
}

}  // namespace

extern "C" {

int32_t EmulateCircArc3Pt3D(const Vfvpoint3D *points, EmBuff *buffer, int32_t coarse) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || buffer == nullptr) return 0;
    // The plane frame: origin at the middle point, x towards the start.
    const Vfvpoint3D ends[2] = {points[0], points[2]};
    double m[16];
    if (GetEllipse2DMatrix(ends, &points[1], m) == 0) {
        // Collinear or coincident points span no plane: the arc is its three
        // points, as the 2D generator gives for collinear points.
        Vfvpoint3D three[3] = {points[0], points[1], points[2]};
        for (Vfvpoint3D &p : three) p.flag = EM_EDGE_VISIBLE;
        return EmBuffData(buffer, three, 3, sizeof(Vfvpoint3D), EMBUFF_APPEND) != 0 ? 3 : 0;
    }
    Vfvpoint3D inPlane[3] = {points[0], points[1], points[2]};
    ApplyMatrix4x4(3, inPlane, m);
    const Vfvpoint arc[3] = {flat(inPlane[0]), flat(inPlane[1]), flat(inPlane[2])};
    const int32_t count = em_ca3(arc, kEmArcOpen, 0, stepFor(coarse));
    EmBuff *save = pointBuffer(e, EmSaveBuff);
    if (buffer == save || !arcPointsToSpace(e, m, count, save)) return 0;
    return EmBuffData(buffer, save->data, static_cast<uint32_t>(count), sizeof(Vfvpoint3D), EMBUFF_APPEND) != 0 ? count
                                                                                                                 : 0;
}

int32_t EmulateEllipArc3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, const double *vectors, int32_t coarse,
                          EmBuff *buffer) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr || vectors == nullptr || buffer == nullptr) return 0;
    double m[16];
    if (GetEllipse2DMatrix(cdps, centre, m) == 0)
        // Parallel or zero diameters span no plane: the arc collapses on its
        // centre, as a 3D ellipse without a plane does.
        return EmulateEllipse3D(centre, cdps, stepFor(coarse), buffer);
    Vfvpoint3D inPlane[3] = {*centre, cdps[0], cdps[1]};
    ApplyMatrix4x4(3, inPlane, m);
    double turned[6];
    std::memcpy(turned, vectors, sizeof turned);
    ApplyMatrix4x4V(2, turned, m);
    const Vfvpoint c = flat(inPlane[0]);
    const Vfvpoint d[2] = {flat(inPlane[1]), flat(inPlane[2])};
    Vfvpoint v[2]{};
    v[0].x = turned[0];
    v[0].y = turned[1];
    v[1].x = turned[3];
    v[1].y = turned[4];
    const int32_t count = em_eapts(&c, d, v, kEmArcOpen, stepFor(coarse));
    return arcPointsToSpace(e, m, count, buffer) ? count : 0;
}

void EmulCa3Pt(const Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr) return;
    EmBuff *object = pointBuffer(e, EmObjectBuff);
    if ((e->flags3D.objectFlags & kEmulObjectOutline) != 0) {
        // The arc joins the object's outline as its three points and is
        // flattened when the object ends; a driver that draws 3D gets the
        // object whole.
        if (e->flags3D.driverDoes3D != 0) return;
        const uint32_t start = object->count;
        if (EmBuffData(object, points, 3, sizeof(Vfvpoint3D), EMBUFF_APPEND) == 0) return;
        if (EmBuffData(pointBuffer(e, EmIndexBuff), &start, 1, sizeof start, EMBUFF_APPEND) == 0) {
            // No arc start for the points: take them back, so that the
            // outline holds no arc points that nothing flattens.
            object->count -= 3;
            object->used -= 3 * sizeof(Vfvpoint3D);
        }
        return;
    }
    if (e->flags.figureOpen != 0) {
        ResetBuff(object);
        const int32_t n = EmulateCircArc3Pt3D(points, object, 0);
        if (n > 0) em_buf_fig3D(n, points3D(object));
        return;
    }
    if (HasWideLine() == 0) DrawCa3Pt(points);
}

void DrawCa3Pt(const Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr) return;
    Vfvpoint3D p[3] = {points[0], points[1], points[2]};
    TranStackApply3f(&e->tranStack, p, 3);
    ResetBuff(pointBuffer(e, EmObjectBuff));
    double vector[3] = {0.0, 0.0, 0.0};
    const auto coarse = [&](EmBuff *buffer) { return EmulateCircArc3Pt3D(p, buffer, 1); };
    const uint32_t extruded = extrude(e, vector, coarse);

    if (e->flags3D.driverDoes3D != 0) {
        if (Emulate(CGI_SUP_ELLIPSE_3D) != 0) {
            sendFlattened3D(e, extruded, vector, coarse);
        } else {
            Send3DCa3Pt(p);
            if (extruded != 0) {
                Vfvpoint3D moved[3];
                movedCopy(p, 3, vector, moved);
                Send3DCa3Pt(moved);
            }
        }
        if (extruded != 0) sendExtrusionEdges3D(e, extruded);
        return;
    }
    sendFlattenedThruViews(e, extruded, vector, [&](EmBuff *buffer) {
        ResetBuff(buffer);
        return EmulateCircArc3Pt3D(p, buffer, 0);
    });
}

void EmulEllipArc(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, const double *vectors) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr || vectors == nullptr) return;
    if (e->flags.figureOpen != 0) {
        EmBuff *object = pointBuffer(e, EmObjectBuff);
        ResetBuff(object);
        const int32_t n = EmulateEllipArc3D(centre, cdps, vectors, 0, object);
        if (n > 0) em_buf_fig3D(n, points3D(object));
        return;
    }
    if (HasWideLine() != 0) {
        // Drawn thin: the wide-line emulation takes no arcs.
        EmBuff *work = pointBuffer(e, EmWorkBuff);
        ResetBuff(work);
        if (EmulateEllipArc3D(centre, cdps, vectors, 1, work) > 0) EmulPoly(work, EM_POLY_OPEN, nullptr, 0);
        return;
    }
    DrawEllipArc3D(centre, cdps, vectors);
}

void DrawEllipArc3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, const double *vectors) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr || vectors == nullptr) return;
    // The arc, and its moved copy after it once it is extruded.
    Vfvpoint3D p[6] = {*centre, cdps[0], cdps[1]};
    TranStackApply3f(&e->tranStack, p, 3);
    double v[6];
    std::memcpy(v, vectors, sizeof v);
    TranStackApply3v(&e->tranStack, v, 2);
    ResetBuff(pointBuffer(e, EmObjectBuff));
    double vector[3] = {0.0, 0.0, 0.0};
    const auto flatten = [&](int32_t coarse) {
        return [&p, &v, coarse](EmBuff *buffer) { return EmulateEllipArc3D(&p[0], &p[1], v, coarse, buffer); };
    };
    const uint32_t extruded = extrude(e, vector, flatten(1));

    if (e->flags3D.driverDoes3D != 0) {
        if (Emulate(CGI_SUP_ELLIPTICAL_ARC_3D) != 0) {
            sendFlattened3D(e, extruded, vector, flatten(1));
        } else {
            sendEllipArc3D(e, p, v);
            if (extruded != 0) {
                movedCopy(p, 3, vector, &p[3]);
                sendEllipArc3D(e, &p[3], v);
            }
        }
        if (extruded != 0) sendExtrusionEdges3D(e, extruded);
        return;
    }
    if (Emulate(CGI_SUP_ELLIPTICAL_ARC) != 0) {
        sendFlattenedThruViews(e, extruded, vector, flatten(0));
        return;
    }
    if (extruded != 0) movedCopy(p, 3, vector, &p[3]);
    SendEllipArcThruViews(p, v, extruded != 0 ? 1 : 0);
    if (extruded != 0) SendPolyThruViews(pointBuffer(e, EmObjectBuff), extruded, kExtrusionEdgesOnly);
}

void SendEllipArcThruViews(const Vfvpoint3D *points, const double *vectors, int32_t extruded) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || vectors == nullptr) return;
    const uint32_t m = extruded != 0 ? 6 : 3;
    for (uint32_t i = 0; i < committedViews(e); ++i) {
        const EmView *view = &e->views.array[i];
        if (view->status != EM_VIEW_SHOWN) continue;
        Vfvpoint3D projected[6];
        std::memcpy(projected, points, m * sizeof(Vfvpoint3D));
        Cvpoint slots[6];
        ApplyView(view, projected, m, slots);
        double v[6];
        std::memcpy(v, vectors, sizeof v);
        Cvpoint vectorSlots[2];
        ApplyViewV(view, v, 2, vectorSlots);
        if (IsValidEllipse(&slots[0], &slots[1]) != 0) {
            CEllipArc(e->second, &slots[0], &slots[1], vectorSlots);
            if (extruded != 0) CEllipArc(e->second, &slots[3], &slots[4], vectorSlots);
        } else {
            sendEdgeOnArc(e, view, &points[0], vectors);
            if (extruded != 0) sendEdgeOnArc(e, view, &points[3], vectors);
        }
    }
}

}  // extern "C"
