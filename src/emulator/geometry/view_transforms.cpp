// The transforms through the first shown view, with which the emulator's
// 2D drawing (cell arrays, hatch lines) follows a 3D picture, and two
// small tests on projections: whether a view looks along the z axis, and
// whether a projected ellipse has diameters that cross.

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "twem/projection.h"
#include "twem/vecmath.h"
#include "twem/views.h"

namespace {

// The first committed view whose status is shown, and its index; null when
// no view is shown or there are no views.
const EmView *firstShownView(const EmulData *e, int32_t *index) {
    const EmulViews &views = e->views;
    if (views.array == nullptr || views.count <= 0) return nullptr;
    const uint32_t count =
        static_cast<uint32_t>(views.count) < views.capacity ? static_cast<uint32_t>(views.count) : views.capacity;
    for (uint32_t i = 0; i < count; ++i) {
        if (views.array[i].status != EM_VIEW_SHOWN) continue;
        if (index != nullptr) *index = static_cast<int32_t>(i);
        return &views.array[i];
    }
    return nullptr;
}

}  // namespace

extern "C" {

int32_t ActiveViewIndex(void) {
    const EmulData *e = lpEmulData;
    int32_t index = 0;
    if (e != nullptr) firstShownView(e, &index);
    return index;
}

void TransformByActiveView(Vfvpoint3D *points, uint32_t n) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || n == 0) return;
    TranStackApply3f(&e->tranStack, points, n);
    if (const EmView *view = firstShownView(e, nullptr)) ApplyMatrix4x4(n, points, view->matrix);
}

void TransformByActiveViewV(double *vectors, uint32_t n) {
    EmulData *e = lpEmulData;
    if (e == nullptr || vectors == nullptr || n == 0) return;
    TranStackApply3v(&e->tranStack, vectors, n);
    if (const EmView *view = firstShownView(e, nullptr)) ApplyMatrix4x4V(n, vectors, view->matrix);
}

// The test is exact: a coefficient of 1e-300 is a view that does not look
// along z.
int32_t ViewPlaneIsPerp(const EmView *view) {
    if (view == nullptr) return 0;
    return view->matrix[8] == 0.0 && view->matrix[9] == 0.0 ? 1 : 0;
}

int32_t IsValidEllipse(const Cvpoint *centre, const Cvpoint *ends) {
    if (centre == nullptr || ends == nullptr) return 0;
    // Two lines as Intersect takes them: x and y first in each group of three.
    const double x = centre->x.f64, y = centre->y.f64;
    const double first[6] = {x, y, 0.0, ends[0].x.f64, ends[0].y.f64, 0.0};
    const double second[6] = {x, y, 0.0, ends[1].x.f64, ends[1].y.f64, 0.0};
    double crossing[3] = {};
    return Intersect(first, second, crossing) != 0 ? 1 : 0;
}

}  // extern "C"
