// The view handlers: BEGIN and END VIEW DESCRIPTION, VIEW ORIENTATION,
// VIEW MAPPING, VDC EXTENT 3D, VIEW ORIENTATION MATRIX and VIEW STATUS,
// and EXTRUSION; and the fitting of the views to their viewports when a
// picture body begins.  When the emulator projects 3D, each view
// description fills the record at the view array's count, which END VIEW
// DESCRIPTION commits (a drawing view) or copies to the active view (any
// other kind); when the driver draws 3D, the view elements go to it and the
// description brackets do not.
//
// Every writer checks that the record it writes exists: the array is there
// and its count is below its capacity.  An array that could not grow leaves
// the view being described without a record, and its elements do nothing.

#include "emulator/handlers/views_internal.h"

#include <cmath>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "twem/convert.h"
#include "twem/descriptors.h"
#include "twem/ellipses3d.h"
#include "twem/memory.h"
#include "twem/private_attributes.h"
#include "twem/projection.h"
#include "twem/vecmath.h"

namespace {

constexpr uint32_t kOperands = CGI_ELEMENT_HEADER_SIZE;
constexpr uint32_t kViewGrowth = 10;  // records added whenever the array is full

// Operand layouts, from the record's start.
constexpr uint32_t kKindAt = kOperands + 4;               // BEGIN VIEW DESCRIPTION, VIEW STATUS
constexpr uint32_t kIdentifiedBytes = 6;                  // u32 identifier, u16 kind or status
constexpr uint32_t kNormalAt = kOperands + 32;            // VIEW ORIENTATION
constexpr uint32_t kUpAt = kNormalAt + 24;
constexpr uint32_t kOrientationBytes = kUpAt + 24 - kOperands;
constexpr uint32_t kProjectionPointAt = kOperands + 64;   // VIEW MAPPING
constexpr uint32_t kDistanceAt = kProjectionPointAt + 32;
constexpr uint32_t kProjectionTypeAt = kDistanceAt + 8;
constexpr uint32_t kMappingBytes = kProjectionTypeAt + 2 - kOperands;
constexpr uint32_t kExtent3DBytes = 2 * sizeof(Vfvpoint3D);
constexpr uint32_t kMatrixBytes = 16 * sizeof(double);
constexpr uint32_t kExtrusionFlagAt = kOperands + 24;     // after the three f64 of the vector
constexpr uint32_t kExtrusionBytes = kExtrusionFlagAt + 2 - kOperands;

static_assert(sizeof(Vfvpoint3D) == 32 && sizeof(EmView::matrix) == kMatrixBytes, "view operands");

// Whether the emulator draws the views itself, asked at the time of the element.
bool emulatesViews() { return Emulate(CGI_SUP_3D) != 0; }

// The record of the view being described, or null when there is none.
EmView *describedView(EmulData *e) {
    EmulViews &views = e->views;
    if (views.array == nullptr || views.count < 0 || static_cast<uint32_t>(views.count) >= views.capacity)
        return nullptr;
    return &views.array[views.count];
}

// Makes room for the record at index count: the array grows by ten
// records, the new ones zero.  When it cannot grow, the views already
// committed stay as they were.
void makeRoomForView(EmulData *e) {
    EmulViews &views = e->views;
    if (views.count < 0) return;
    if (views.array == nullptr) views.capacity = 0;
    if (static_cast<uint32_t>(views.count) < views.capacity) return;
    if (views.capacity > UINT32_MAX / sizeof(EmView) - kViewGrowth) return;
    const uint32_t capacity = views.capacity + kViewGrowth;
    const uint32_t bytes = capacity * static_cast<uint32_t>(sizeof(EmView));
    // A new block and a copy, not a reallocation: a failed reallocation
    // frees the block it was given, and with it the committed views.
    auto *grown = static_cast<EmView *>(qorPtrGlobalAlloc(bytes));
    if (grown == nullptr) return;
    if (views.array != nullptr) {
        std::memcpy(grown, views.array, views.capacity * sizeof(EmView));
        qorPtrGlobalFree(views.array);
    }
    views.array = grown;
    std::memset(views.array + views.capacity, 0, kViewGrowth * sizeof(EmView));
    views.capacity = capacity;
}

void copyOperand(void *to, const CgiElementBuffer *element, uint32_t at, uint32_t bytes) {
    std::memcpy(to, elementBytes(element) + at, bytes);
}

// n doubles of the element from `at` on, converted to VDC slots of the
// second context.
void vdcSlots(const EmulData *e, const CgiElementBuffer *element, uint32_t at, uint32_t n, CgiRealSlot *slots) {
    for (uint32_t i = 0; i < n; ++i) _CDOUBLE_to_Cvdc(e->second, &slots[i], operandAt<double>(element, at + 8 * i));
}

// The three coordinates of a 3D point operand as VDC slots.
void pointSlots(const EmulData *e, const CgiElementBuffer *element, uint32_t at, CgiRealSlot *slots) {
    vdcSlots(e, element, at, 3, slots);
}

// Fits a view's viewport to the aspect of its 2D extent and maps the
// extent onto the fitted viewport: the view's matrix becomes W x matrix,
// W scaling and moving the extent's x and y.  A view whose extent or
// viewport has no width or no height (or whose sizes are not finite) keeps
// its viewport and matrix: there is no mapping to make.
void fitView(EmView &view) {
    const Vfvpoint &low = view.extent2D[0], &high = view.extent2D[1];
    double x0 = view.viewport[0].x, y0 = view.viewport[0].y;
    double x1 = view.viewport[1].x, y1 = view.viewport[1].y;
    const double a = std::fabs(high.x - low.x), b = std::fabs(high.y - low.y);
    const double c = std::fabs(x1 - x0), d = std::fabs(y1 - y0);
    const bool sized = a > 0.0 && b > 0.0 && c > 0.0 && d > 0.0;
    if (!sized || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return;
    const double re = a / b, rv = c / d;
    if (re < rv) {
        const double excess = c - d * re;
        x0 += excess / 2.0;
        x1 -= excess / 2.0;
    } else if (re > rv) {
        const double excess = d - c / re;
        y0 += excess / 2.0;
        y1 -= excess / 2.0;
    }
    view.viewport[0].x = x0;
    view.viewport[0].y = y0;
    view.viewport[1].x = x1;
    view.viewport[1].y = y1;
    const double sx = (x1 - x0) / (high.x - low.x), sy = (y1 - y0) / (high.y - low.y);
    const double tx = x0 - low.x * sx, ty = y0 - low.y * sy;
    double w[16] = {};
    MatEye4x4(w);
    w[0] = sx;
    w[3] = tx;
    w[5] = sy;
    w[7] = ty;
    double fitted[16] = {};
    MatMult4x4(w, view.matrix, fitted, 0);
    std::memcpy(view.matrix, fitted, sizeof fitted);
}

// The emulator's VDC extent from a view's box under its matrix: x and y of
// both corners (the extent's z is left).  A view without a box (the
// producer's default view has none) projects to no area: the VDC extent
// then stays as it was rather than become a point or a line.
void extentThroughView(EmulData *e, const EmView &view) {
    Vfvpoint extent[2] = {};
    Make2DExtent(view.extent3D, extent, view.matrix);
    const double width = extent[1].x - extent[0].x, height = extent[1].y - extent[0].y;
    if (!(width > 0.0) || !(height > 0.0) || !std::isfinite(width) || !std::isfinite(height)) return;
    for (int i = 0; i < 2; ++i) {
        e->vdcExtent[i].x = extent[i].x;
        e->vdcExtent[i].y = extent[i].y;
    }
}

uint32_t committedViews(const EmulData *e) {
    const EmulViews &views = e->views;
    if (views.array == nullptr || views.count <= 0) return 0;
    const auto count = static_cast<uint32_t>(views.count);
    return count < views.capacity ? count : views.capacity;
}

}  // namespace

void emulFitViews(EmulData *e) {
    if (e == nullptr || e->flags3D.driverDoes3D != 0 || e->flags3D.content3D == 0) return;
    EmulViews &views = e->views;
    const uint32_t count = committedViews(e);
    if (views.activeValid != 0) {
        extentThroughView(e, views.active);
        for (uint32_t i = 0; i < count; ++i) {
            EmView &view = views.array[i];
            Make2DExtent(view.extent3D, view.extent2D, view.matrix);
            fitView(view);
        }
    } else if ((e->flags3D.objectFlags & kEmulExtentPassStarted) != 0) {
        for (uint32_t i = 0; i < count; ++i) {
            views.array[i].extent3D[0] = e->extents.box.minimum;
            views.array[i].extent3D[1] = e->extents.box.maximum;
        }
    } else if (count > 0) {
        extentThroughView(e, views.array[0]);
    }
    const double corners[4] = {e->vdcExtent[0].x, e->vdcExtent[0].y, e->vdcExtent[1].x, e->vdcExtent[1].y};
    emulSendCorners(e, &CSetVDCExtent, &_CDOUBLE_to_Cvdc, corners);
    emulSendCorners(e, &CSetDeviceViewport, &_CDOUBLE_to_Cdc, corners);
}

extern "C" {

void emd_EmEndvw(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmView *view = describedView(e);
    if (view == nullptr) return;
    if (view->matrixGiven == 0) GenerateVOM(&view->referencePoint.x, view->planeNormal, view->upVector, view->matrix);
    if (view->kind != EM_VIEW_KIND_DRAWING) {
        e->views.active = *view;
        e->views.activeValid = 1;
        // The slot is described again by the next view: a matrix given for
        // this one is not that view's.
        view->matrixGiven = 0;
        return;
    }
    ++e->views.count;
}

CgiElementBuffer *emd_begvw(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kIdentifiedBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceViews) || !emulatesViews()) return element;
    makeRoomForView(e);
    EmView *view = describedView(e);
    if (view == nullptr) return element;
    view->identifier = operandAt<uint32_t>(element, kOperands);
    view->kind = operandAt<uint16_t>(element, kKindAt);
    return element;
}

CgiElementBuffer *emd_endvw(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, 0);
    if (e == nullptr || EmStoredInList(element, kEmPlaceViews) || !emulatesViews()) return element;
    emd_EmEndvw();
    return element;
}

CgiElementBuffer *emds_vor(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kOrientationBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceViews)) return element;
    if (emulatesViews()) {
        EmView *view = describedView(e);
        if (view == nullptr) return element;
        copyOperand(&view->referencePoint, element, kOperands, sizeof view->referencePoint);
        copyOperand(view->planeNormal, element, kNormalAt, sizeof view->planeNormal);
        copyOperand(view->upVector, element, kUpAt, sizeof view->upVector);
        return element;
    }
    if (e->second == nullptr) return element;
    CgiRealSlot point[3] = {}, normal[3] = {}, up[3] = {};
    pointSlots(e, element, kOperands, point);
    vdcSlots(e, element, kNormalAt, 3, normal);
    vdcSlots(e, element, kUpAt, 3, up);
    C_SetViewOrientation(e->second, point, normal, up);
    return element;
}

CgiElementBuffer *emds_vmp(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kMappingBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceViews)) return element;
    if (emulatesViews()) {
        EmView *view = describedView(e);
        if (view == nullptr) return element;
        copyOperand(view->viewport, element, kOperands, sizeof view->viewport);
        copyOperand(&view->projectionReferencePoint, element, kProjectionPointAt,
                    sizeof view->projectionReferencePoint);
        view->viewPlaneDistance = operandAt<double>(element, kDistanceAt);
        view->projectionType = operandAt<uint16_t>(element, kProjectionTypeAt);
        return element;
    }
    if (e->second == nullptr) return element;
    CgiRealSlot corners[6] = {}, point[3] = {}, distance[1] = {};
    pointSlots(e, element, kOperands, corners);
    pointSlots(e, element, kOperands + sizeof(Vfvpoint3D), corners + 3);
    pointSlots(e, element, kProjectionPointAt, point);
    vdcSlots(e, element, kDistanceAt, 1, distance);
    C_SetViewMapping(e->second, corners, point, distance, operandAt<int16_t>(element, kProjectionTypeAt));
    return element;
}

// In any state: an extent given outside a descriptor part still reaches
// the view being described.
CgiElementBuffer *emds_dvwn3d(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kExtent3DBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    if (e->flags3D.driverDoes3D != 0) {
        if (e->second == nullptr) return element;
        CgiRealSlot corners[6] = {};
        pointSlots(e, element, kOperands, corners);
        pointSlots(e, element, kOperands + sizeof(Vfvpoint3D), corners + 3);
        C_SetVDCExtent3D(e->second, corners);
        return element;
    }
    EmView *view = describedView(e);
    if (view != nullptr) copyOperand(view->extent3D, element, kOperands, sizeof view->extent3D);
    return element;
}

CgiElementBuffer *emds_vorm(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kMatrixBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceViews)) return element;
    if (e->flags3D.driverDoes3D != 0) {
        if (e->second == nullptr) return element;
        CgiRealSlot matrix[16] = {};
        for (uint32_t i = 0; i < 16; ++i)
            _CDOUBLE_to_Creal(e->second, &matrix[i], operandAt<double>(element, kOperands + 8 * i));
        C_SetViewOrientationMatrix(e->second, matrix);
        return element;
    }
    EmView *view = describedView(e);
    if (view == nullptr) return element;
    copyOperand(view->matrix, element, kOperands, kMatrixBytes);
    view->matrixGiven = 1;
    return element;
}

// The status of the committed view of that identifier (the first, should
// two share it); an identifier the emulator does not hold changes nothing.
CgiElementBuffer *emds_vwst(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kIdentifiedBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    const uint32_t identifier = operandAt<uint32_t>(element, kOperands);
    const uint16_t status = operandAt<uint16_t>(element, kKindAt);
    if (e->flags3D.driverDoes3D == 0) {
        const uint32_t count = committedViews(e);
        for (uint32_t i = 0; i < count; ++i) {
            if (e->views.array[i].identifier != identifier) continue;
            e->views.array[i].status = status;
            break;
        }
        return element;
    }
    if (e->second == nullptr) return element;
    CgiIntSlot index{};
    _CLONG_to_Cix(e->second, &index, static_cast<int32_t>(identifier));
    C_SetViewStatus(e->second, &index, static_cast<int16_t>(status));
    return element;
}

// Flag 1 switches an emulated extrusion on along the vector; any other
// flag switches it off.
CgiElementBuffer *emds_extr(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kExtrusionBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    const uint16_t flag = operandAt<uint16_t>(element, kExtrusionFlagAt);
    double vector[3];
    copyOperand(vector, element, kOperands, sizeof vector);
    if (Emulate(CGI_SUP_EXTRUSION) != 0) {
        e->flags3D.extrusionOn = flag == 1 ? 1 : 0;
        if (flag == 1) std::memcpy(e->flags3D.extrusionVector, vector, sizeof vector);
        return element;
    }
    if (e->second == nullptr) return element;
    CgiRealSlot slots[3] = {};
    for (int i = 0; i < 3; ++i) _CDOUBLE_to_Creal(e->second, &slots[i], vector[i]);
    C_SetExtrusion(e->second, slots, static_cast<int16_t>(flag));
    return element;
}

}  // extern "C"
