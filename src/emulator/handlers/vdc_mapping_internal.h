// The handlers that fix where the picture lands on the driver's surface:
// VDC EXTENT, DEVICE VIEWPORT, its spec mode and its mapping.  A
// VDC EXTENT met outside a picture's descriptor part is the extent of an
// inserted object's own picture and is mapped onto the object's placement
// rectangle instead.
// The handlers themselves are declared from the element catalogue
// (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_VDC_MAPPING_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_VDC_MAPPING_INTERNAL_H

#include <cstdint>

#include "twem/element.h"

// Node type of a placement rectangle in the inserted-object list.
constexpr uint32_t kEmulInsertedObjectType = 7;

#endif
