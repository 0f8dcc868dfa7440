// The VDC extent, device viewport and viewport mapping handlers, and the
// mapping of an inserted object's picture onto its placement rectangle
// through a modelling transform written on the producer's own context.

#include "emulator/handlers/vdc_mapping_internal.h"

#include <cmath>
#include <cstring>

#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/attribute_handlers_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "emulator/handlers/structure_internal.h"
#include "twem/convert.h"
#include "twem/descriptors.h"
#include "twem/list.h"
#include "twem/private_attributes.h"

namespace {

constexpr uint32_t kTwoPoints = 2 * sizeof(Vfvpoint);
// DEVICE VIEWPORT SPEC MODE: u16 mode, then the f64 factor at 8.
constexpr uint32_t kFactorAt = kOperands + 8;
constexpr uint32_t kSpecModeOperands = 16;
// DEVICE VIEWPORT MAPPING: three i16 values.
constexpr uint32_t kMappingOperands = 6;

// Positions in a row-major 4x4 matrix.
constexpr int kM00 = 0, kM02 = 2, kM03 = 3, kM11 = 5, kM12 = 6, kM13 = 7;

// The two corner points of a two-point element.
void cornersOf(const CgiElementBuffer *element, Vfvpoint (&points)[2]) {
    std::memcpy(points, reinterpret_cast<const uint8_t *>(element) + kOperands, sizeof points);
}

// The extent of an inserted object's picture, mapped onto the placement
// rectangle of the object inserted last: each axis scaled on its own so
// that first corner lands on first corner and second on second.  Without a
// pending rectangle, or with an extent that has no width or height (or
// values that give no finite scale), no transform is pushed.
void mapInsertedObject(EmulData *e, const CgiElementBuffer *element) {
    cornersOf(element, e->insertedObjectExtent);
    const QorList *objects = &e->insertedObjects;
    const void *top = qorListPeekTopData(objects);
    if (top == nullptr || qorListPeekTopLength(objects) < kTwoPoints || e->producer == nullptr) return;
    Vfvpoint placement[2];
    std::memcpy(placement, top, sizeof placement);

    const Vfvpoint *extent = e->insertedObjectExtent;
    const double width = extent[1].x - extent[0].x, height = extent[1].y - extent[0].y;
    if (width == 0.0 || height == 0.0) return;
    const double sx = (placement[1].x - placement[0].x) / width;
    const double sy = (placement[1].y - placement[0].y) / height;
    const double tx = placement[0].x - extent[0].x * sx;
    const double ty = placement[0].y - extent[0].y * sy;
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(tx) || !std::isfinite(ty)) return;

    // The transform comes back through the emulator's dispatch, composed
    // onto the current group (flag 1); the picture's END PICTURE undoes it.
    // A later extent of the same picture replaces it.
    emulUndoPictureMapping(e);
    const uint32_t topBefore = TranStackTopSerial(&e->tranStack);
    CGIHANDLE producer = e->producer;
    CgiRealSlot matrix[16];
    _CMatEye4x4(producer, matrix);
    const bool in3D = e->flags3D.content3D != 0;
    _CDOUBLE_to_Creal(producer, &matrix[kM00], sx);
    _CDOUBLE_to_Creal(producer, &matrix[kM11], sy);
    _CDOUBLE_to_Creal(producer, &matrix[in3D ? kM03 : kM02], tx);
    _CDOUBLE_to_Creal(producer, &matrix[in3D ? kM13 : kM12], ty);
    if (in3D)
        C_SetTranMatrix3D(producer, matrix, 1);
    else
        C_SetTranMatrix2D(producer, matrix, 1);
    emulNotePictureMapping(e, topBefore);
}

}  // namespace

extern "C" {

// In a descriptor part the extent is kept (corners as given, unsorted) and
// sent on; anywhere else it is an inserted object's and goes nowhere.
CgiElementBuffer *emds_dvwn(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kTwoPoints);
    if (e == nullptr) return element;
    if (!emulActsIn(e, EmulActsIn::Descriptor)) {
        mapInsertedObject(e, element);
        return element;
    }
    Vfvpoint corners[2];
    cornersOf(element, corners);
    for (int i = 0; i < 2; ++i) e->vdcExtent[i] = EmulPoint3{corners[i].x, corners[i].y, 0.0};
    if (EmStoredInList(element, kEmPlaceMost)) return element;
    emulSendCorners(e, &CSetVDCExtent, &_CDOUBLE_to_Cvdc, {corners[0].x, corners[0].y, corners[1].x, corners[1].y});
    return element;
}

// Sent on; the emulator keeps nothing of it.
CgiElementBuffer *emds_dvvp(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kTwoPoints);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    Vfvpoint corners[2];
    cornersOf(element, corners);
    emulSendCorners(e, &CSetDeviceViewport, &_CDOUBLE_to_Cdc, {corners[0].x, corners[0].y, corners[1].x, corners[1].y});
    return element;
}

// Kept for the spacing of the predefined hatches, then sent on.
CgiElementBuffer *emds_vpsm(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kSpecModeOperands);
    if (e == nullptr) return element;
    const uint16_t mode = operandAt<uint16_t>(element, kOperands);
    const double factor = operandAt<double>(element, kFactorAt);
    e->deviceViewportSpecMode = mode;
    e->metricScaleFactor = factor;
    if (EmStoredInList(element, kEmPlaceMost) || e->second == nullptr) return element;
    CgiRealSlot slot{};
    _CDOUBLE_to_Creal(e->second, &slot, factor);
    CSetDevVpSpecMode(e->second, static_cast<int16_t>(mode), &slot);
    return element;
}

CgiElementBuffer *emds_vpm(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kMappingOperands);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost) || e->second == nullptr) return element;
    CSetDevVpMap(e->second, operandAt<int16_t>(element, kOperands), operandAt<int16_t>(element, kOperands + 2),
                 operandAt<int16_t>(element, kOperands + 4));
    return element;
}

}  // extern "C"
