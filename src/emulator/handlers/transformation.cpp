// The modelling transformation handlers: POP TRANSFORM, stored in the
// structure stores where a structure is being defined.

#include "emulator/core/handler_table_internal.h"

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/placement_internal.h"

extern "C" {

CgiElementBuffer *emds_ptrn(CgiElementBuffer *element) {
    if (lpEmulData == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceMost)) return element;
    // Forwarding the pop to a driver that applies transformations, and
    // popping the emulator's transform stack, go here once the other
    // transformation handlers are built.
    return element;
}

}  // extern "C"
