// The polymarker handlers, 2D and 3D: offer the element to the structure
// stores, transform the positions, apply the current position, then let
// the driver draw the markers or hand them to the marker emulation.

#include "emulator/core/handler_table_internal.h"

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/markers_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/emulator.h"
#include "twem/support.h"

extern "C" {

CgiElementBuffer *emd_pm(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceMost)) return element;

    // Whole points only: trailing bytes of a length that is not a multiple
    // of the point size are not read.
    const auto n = static_cast<int32_t>(element->length / sizeof(Vfvpoint));
    auto *points = reinterpret_cast<Vfvpoint *>(CGI_ELEMENT_OPERANDS(element));
    // The element keeps the transformed positions; the current position
    // replaces the first one only for drawing.
    TranStackApply2f(&e->tranStack, points, static_cast<uint32_t>(n));
    const Vfvpoint first = n > 0 ? points[0] : Vfvpoint{};
    const uint16_t mode = e->currentPosition.mode;
    if (n > 0 && (mode & EMUL_CP_START_AT_CURRENT) != 0) points[0] = e->currentPosition.position;
    if (n > 0 && (mode & EMUL_CP_STORE_LAST) != 0) e->currentPosition.position = points[n - 1];

    if (Emulate(CGI_SUP_POLYMARKER) != 0)
        em_pm(n, points);
    else
        sendPointElement(e, EmPointElement::Polymarker, n, points);
    if (n > 0) points[0] = first;
    return element;
}

}  // extern "C"
