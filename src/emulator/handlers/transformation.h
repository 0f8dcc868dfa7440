// The handlers of the modelling transformation elements.  POP TRANSFORM is
// offered to the structure stores, so that a pop written while a segment is
// defined (the END PICTURE of a picture begun inside the definition) is
// stored with the segment and comes back when the segment is replayed.
#ifndef TWEM_SRC_EMULATOR_HANDLERS_TRANSFORMATION_H
#define TWEM_SRC_EMULATOR_HANDLERS_TRANSFORMATION_H

#include "twem/element.h"

extern "C" {

CgiElementBuffer *emds_ptrn(CgiElementBuffer *element);  // 0x5F7 POP TRANSFORM

}  // extern "C"

#endif
