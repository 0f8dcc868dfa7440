// The handlers that fix where the picture lands on the driver's surface:
// VDC EXTENT, DEVICE VIEWPORT, its spec mode and its mapping.  A
// VDC EXTENT met outside a picture's descriptor part is the extent of an
// inserted object's own picture and is mapped onto the object's placement
// rectangle instead.
#ifndef TWEM_SRC_EMULATOR_HANDLERS_VDC_MAPPING_H
#define TWEM_SRC_EMULATOR_HANDLERS_VDC_MAPPING_H

#include <cstdint>

#include "twem/element.h"

// Node type of a placement rectangle in the inserted-object list.
constexpr uint32_t kEmulInsertedObjectType = 7;

extern "C" {

CgiElementBuffer *emds_dvwn(CgiElementBuffer *element);  // 0x206 VDC EXTENT
CgiElementBuffer *emds_dvvp(CgiElementBuffer *element);  // 0x208 DEVICE VIEWPORT
CgiElementBuffer *emds_vpsm(CgiElementBuffer *element);  // 0x209 DEVICE VIEWPORT SPEC MODE
CgiElementBuffer *emds_vpm(CgiElementBuffer *element);   // 0x20A DEVICE VIEWPORT MAPPING

}  // extern "C"

#endif
