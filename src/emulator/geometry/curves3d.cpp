// NURBS curves and poly-splines in 3D: the control points projected through
// each shown view and drawn there by the 2D curve emulators.

#include "twem/arcs3d.h"

#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/geometry/curves3d_internal.h"
#include "emulator/curves/curves_internal.h"
#include "twem/projection.h"
#include "twem/views.h"

namespace {

// Whether p points into the storage of the buffer.
bool holds(const EmBuff *buffer, const void *p) {
    const auto *begin = static_cast<const uint8_t *>(buffer->data);
    const auto *at = static_cast<const uint8_t *>(p);
    return begin != nullptr && at >= begin && at < begin + buffer->capacity;
}

// Runs draw once per shown view on the n control points as that view sees
// them: the points are copied into EmSaveBuff, projected there, and their x
// and y taken into the 2D work buffer.  Nothing when the buffers cannot be
// sized.
template <typename Draw>
void throughViews(EmulData *e, const Vfvpoint3D *points, uint32_t n, EmPointBuffer workBuffer, Draw draw) {
    if (n == 0 || n > UINT32_MAX / sizeof(Vfvpoint3D)) return;
    EmBuff *work = &e->pointBuffers[workBuffer];
    EmBuff *save = &e->pointBuffers[EmSaveBuff];
    if (EmBuffData(work, nullptr, n, sizeof(Vfvpoint), EMBUFF_REPLACE) == 0) return;
    if (EmBuffData(save, nullptr, n, sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0) return;
    for (uint32_t i = 0; i < committedViews(e); ++i) {
        const EmView *view = &e->views.array[i];
        if (view->status != EM_VIEW_SHOWN) continue;
        // The buffers are looked up again for each view: drawing may have
        // grown them.
        auto *copies = static_cast<Vfvpoint3D *>(save->data);
        auto *flat = static_cast<Vfvpoint *>(work->data);
        if (save->count < n || work->count < n) return;
        std::memcpy(copies, points, n * sizeof(Vfvpoint3D));
        ApplyMatrix4x4(n, copies, view->matrix);
        for (uint32_t k = 0; k < n; ++k) {
            flat[k] = Vfvpoint{};
            flat[k].x = copies[k].x;
            flat[k].y = copies[k].y;
            flat[k].flag = copies[k].flag;
        }
        draw(flat);
    }
}

}  // namespace

extern "C" {

void EmulNurbs(int32_t order, int32_t n, const double *knots, const double *weights, Vfvpoint3D *points,
               double tStart, double tEnd) {
    EmulData *e = lpEmulData;
    if (e == nullptr || knots == nullptr || weights == nullptr || points == nullptr) return;
    // The knots and weights are read as n + order and n values: a curve whose
    // counts cannot describe them is refused here as the 2D emulator
    // refuses it.
    if (order < 1 || n < order) return;
    TranStackApply3f(&e->tranStack, points, static_cast<uint32_t>(n));
    // A driver that draws 3D gets NURB 3D only when it draws it itself.
    if (e->flags3D.driverDoes3D != 0) return;
    // The 2D control points go into EmObjectBuff, unless the caller's points
    // are kept there: sizing it would move them.
    const EmPointBuffer work = holds(&e->pointBuffers[EmObjectBuff], points) ? EmWorkBuff : EmObjectBuff;
    if (holds(&e->pointBuffers[work], points) || holds(&e->pointBuffers[EmSaveBuff], points)) return;
    throughViews(e, points, static_cast<uint32_t>(n), work,
                 [&](const Vfvpoint *flat) { em_nurbs(order, n, knots, weights, flat, tStart, tEnd); });
}

void EmulPolySpline(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmBuff *object = &e->pointBuffers[EmObjectBuff];
    const uint32_t n = object->count;
    if (n == 0 || object->data == nullptr) return;
    auto *points = static_cast<Vfvpoint3D *>(object->data);
    TranStackApply3f(&e->tranStack, points, n);
    if (e->flags3D.driverDoes3D != 0) return;
    throughViews(e, points, n, EmWorkBuff,
                 [&](const Vfvpoint *flat) { em_polyspline(flat, static_cast<int32_t>(n), 0); });
}

}  // extern "C"
