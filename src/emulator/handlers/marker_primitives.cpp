// The polymarker handlers, 2D and 3D: offer the element to the structure
// stores, transform the positions, apply the current position, then let
// the driver draw the markers or hand them to the marker emulation.

#include "emulator/core/handler_table_internal.h"

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/scratch_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/markers_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/point_lists_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/primitives.h"
#include "twem/support.h"

namespace {

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// The 3D positions transformed and sent to a driver that draws 3D: x, y
// and z as VDC slots of the second context, in a reusable block of the
// emulator.  More markers than one element counts are refused with error
// 301, a block that cannot be had with error 300.
void sendMarkers3D(EmulData *e, int32_t n, Vfvpoint3D *points) {
    if (n > kEmMaxElementPoints) {
        pushError(e, CGI_ERR_ELEMENT_TOO_LONG);
        return;
    }
    TranStackApply3f(&e->tranStack, points, static_cast<uint32_t>(n));
    EmulScratchBlock block(e, static_cast<uint64_t>(n) * sizeof(Cvpoint3D));
    if (!block.ok()) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return;
    }
    auto *slots = static_cast<Cvpoint3D *>(block.data());
    for (int32_t i = 0; i < n; ++i) {
        slots[i] = Cvpoint3D{};
        _CDOUBLE_to_Cvdc(e->second, &slots[i].x, points[i].x);
        _CDOUBLE_to_Cvdc(e->second, &slots[i].y, points[i].y);
        _CDOUBLE_to_Cvdc(e->second, &slots[i].z, points[i].z);
    }
    C_Marker3D(e->second, static_cast<int16_t>(n), slots);
}

// 2D markers: the element keeps its transformed positions, the current
// position replaces the first one only for drawing.
const PointListPrimitive kPolymarker{EmPointElement::Polymarker, CGI_SUP_POLYMARKER,
                                     EMUL_CP_START_AT_CURRENT | EMUL_CP_STORE_LAST,
                                     [](int32_t n, Vfvpoint *points) { return em_pm(n, points); }, true};

}  // namespace

extern "C" {

CgiElementBuffer *emd_pm(CgiElementBuffer *element) { return handlePointList(element, kPolymarker); }

CgiElementBuffer *emd_pm3d(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceMost)) return element;
    const auto n = static_cast<int32_t>(element->length / sizeof(Vfvpoint3D));
    const auto *points = reinterpret_cast<const Vfvpoint3D *>(CGI_ELEMENT_OPERANDS(element));
    EmBuff &buffer = e->pointBuffers[EmObjectBuff];
    // A failed copy has pushed error 300.
    if (n > 0 && EmBuffData(&buffer, points, static_cast<uint32_t>(n), sizeof(Vfvpoint3D), EMBUFF_REPLACE) == 0)
        return element;
    if (Emulate(CGI_SUP_POLYMARKER) == 0 && e->flags3D.driverDoes3D != 0) {
        if (e->second != nullptr && n > 0) sendMarkers3D(e, n, static_cast<Vfvpoint3D *>(buffer.data));
        return element;
    }
    // The shapes are built in the 3D object buffer, so they are placed
    // around the element's own positions, which are not transformed.
    em_pm3d(n, points);
    return element;
}

}  // extern "C"
