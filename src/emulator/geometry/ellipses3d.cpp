// The output path of 3D ellipses and circles, and the 3D ellipse and
// 3-point arc elements for a driver that draws 3D.  A parallel projection
// maps an ellipse onto an ellipse whose conjugate diameters are the
// projected ones, so each shown view gets an ELLIPSE of the projected
// points, or, where the view sees the ellipse edge-on, the flattened
// ellipse as a polygon.

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/figures_internal.h"
#include "twem/ellipses3d.h"
#include "twem/emulator.h"
#include "twem/primitives.h"
#include "twem/projection.h"
#include "twem/support.h"
#include "twem/views.h"

namespace {

// Angle steps of the flattening: as LINE 3D or extruded, and for the
// views, figures and edge-on fall-back (0.0: by the driver's resolution).
constexpr double kStep3D = 0.2;
constexpr double kStepViews = 0.0;

// Shown views get a closed outline through the projection road.
constexpr uint32_t kClosedOutline = EM_POLY_OUTLINE | EM_POLY_CLOSED;
constexpr uint32_t kExtrusionEdges = EM_POLY_EXTRUSION_EDGES | EM_POLY_OPEN;

Vfvpoint3D *pointsOf(EmBuff &buffer) { return static_cast<Vfvpoint3D *>(buffer.data); }

// The ellipse's three points moved by the vector.
void moved(const Vfvpoint3D *points, const double *v, Vfvpoint3D *out) {
    for (int k = 0; k < 3; ++k) out[k] = points[k];
    ExtrudePoints(out, 3, v);
}

// The edge-on view's polygon: the ellipse flattened, projected, closed.
void sendFlattened(EmulData *e, const EmView &view, const Vfvpoint3D *ellipse) {
    EmBuff &work = e->pointBuffers[EmWorkBuff];
    const int32_t n = EmulateEllipse3D(&ellipse[0], &ellipse[1], kStepViews, &work);
    if (n <= 0) return;
    EmBuff &out = e->pointBuffers[EmOutBuff];
    if (EmBuffData(&out, nullptr, static_cast<uint32_t>(n), sizeof(Cvpoint), EMBUFF_REPLACE) == 0) return;
    ApplyView(&view, pointsOf(work), static_cast<uint32_t>(n), static_cast<Cvpoint *>(out.data));
    Send2DPoly(kClosedOutline, static_cast<uint32_t>(n), static_cast<const Cvpoint *>(out.data));
}

}  // namespace

extern "C" {

void Send3DEllipse(const Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || points == nullptr) return;
    Cvpoint3D slots[3];
    Vfvpoint3D_to_Cvpoint3D(points, slots, 3);
    C_Ellip3D(e->second, &slots[0], &slots[1]);
}

void Send3DCa3Pt(const Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || points == nullptr) return;
    Cvpoint3D slots[3];
    Vfvpoint3D_to_Cvpoint3D(points, slots, 3);
    C_CircArc3Pt3D(e->second, slots);
}

void SendEllipseThruViews(const Vfvpoint3D *points, int32_t extruded) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || points == nullptr || e->views.array == nullptr) return;
    const uint32_t m = extruded != 0 ? 6 : 3;
    // The committed views, never past the records the array holds.
    for (int64_t k = 0; k < e->views.count && k < e->views.capacity; ++k) {
        const EmView &view = e->views.array[k];
        if (view.status != EM_VIEW_SHOWN) continue;
        Vfvpoint3D projected[6];
        Cvpoint slots[6];
        for (uint32_t i = 0; i < m; ++i) projected[i] = points[i];
        ApplyView(&view, projected, m, slots);
        for (uint32_t first = 0; first < m; first += 3) {
            if (IsValidEllipse(&slots[first], &slots[first + 1]) != 0)
                CEllip(e->second, &slots[first], &slots[first + 1]);
            else
                sendFlattened(e, view, points + first);
        }
    }
}

void DrawEllipse3D(const Vfvpoint3D *centre, const Vfvpoint3D *cdps, int32_t apply) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr) return;
    Vfvpoint3D points[6] = {*centre, cdps[0], cdps[1]};
    if (apply != 0) TranStackApply3f(&e->tranStack, points, 3);
    EmBuff &object = e->pointBuffers[EmObjectBuff];
    EmBuff &work = e->pointBuffers[EmWorkBuff];
    ResetBuff(&object);

    // The extruded outline: the flattened ellipse and its copy moved by the
    // transformed vector, in the object buffer.
    bool extruded = false;
    uint32_t n = 0;
    double v[3] = {};
    if (extrusionEmulated(e)) {
        EmulateEllipse3D(&points[0], &points[1], kStep3D, &object);
        v[0] = e->flags3D.extrusionVector[0];
        v[1] = e->flags3D.extrusionVector[1];
        v[2] = e->flags3D.extrusionVector[2];
        TranStackApply3v(&e->tranStack, v, 1);
        n = object.count;
        extruded = n > 0 && GetPolyExtrusion(&object, v) != 0;
    }

    if (e->flags3D.driverDoes3D != 0) {
        if (Emulate(CGI_SUP_ELLIPSE_3D) != 0) {
            const int32_t count = EmulateEllipse3D(&points[0], &points[1], kStep3D, &work);
            if (count > 0) {
                Send3DPoly(static_cast<uint32_t>(count), pointsOf(work), 0);
                if (extruded) {
                    ExtrudePoints(pointsOf(work), static_cast<uint32_t>(count), v);
                    Send3DPoly(static_cast<uint32_t>(count), pointsOf(work), 0);
                }
            }
        } else {
            Send3DEllipse(points);
            if (extruded) {
                moved(points, v, points + 3);
                Send3DEllipse(points + 3);
            }
        }
        if (extruded) {
            EmBuff &out = e->pointBuffers[EmOutBuff];
            if (EmBuffData(&out, nullptr, 2 * n, sizeof(Cvpoint3D), EMBUFF_REPLACE) == 0) return;
            Vfvpoint3D_to_Cvpoint3D(pointsOf(object), static_cast<Cvpoint3D *>(out.data), 2 * n);
            DrawExtrusion3D(static_cast<const Cvpoint3D *>(out.data), static_cast<int32_t>(n));
        }
        return;
    }

    if (Emulate(CGI_SUP_ELLIPSE) != 0) {
        const int32_t count = EmulateEllipse3D(&points[0], &points[1], kStepViews, &work);
        if (count > 0) {
            SendPolyThruViews(&work, static_cast<uint32_t>(count), kClosedOutline);
            if (extruded) {
                ExtrudePoints(pointsOf(work), static_cast<uint32_t>(count), v);
                SendPolyThruViews(&work, static_cast<uint32_t>(count), kClosedOutline);
            }
        }
    } else {
        if (extruded) moved(points, v, points + 3);
        SendEllipseThruViews(points, extruded ? 1 : 0);
    }
    if (extruded) SendPolyThruViews(&object, n, kExtrusionEdges);
}

void EmulEllipse(const Vfvpoint3D *centre, const Vfvpoint3D *cdps) {
    EmulData *e = lpEmulData;
    if (e == nullptr || centre == nullptr || cdps == nullptr) return;
    if (e->flags.figureOpen != 0) {
        EmBuff &object = e->pointBuffers[EmObjectBuff];
        ResetBuff(&object);
        const int32_t n = EmulateEllipse3D(centre, cdps, kStepViews, &object);
        if (n > 0) em_buf_fig3D(n, pointsOf(object));
        return;
    }
    // A wide line draws no ellipse at all.
    if (HasWideLine() == 0) DrawEllipse3D(centre, cdps, 1);
}

}  // extern "C"
