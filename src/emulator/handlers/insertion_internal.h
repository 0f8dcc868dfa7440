// The insertion handlers' worker that the GDP handler calls for INSERT FILE
// (GDP -7).  The table's handlers of the same file (INSERT OBJECT, INSERT
// OBJECT 3D, HYPERLINK DEFINITION) are declared from the element catalogue
// (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_INSERTION_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_INSERTION_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/embuff.h"

extern "C" {

// INSERT FILE: the GDP's n points as received (the first two are the
// corners; with fewer nothing is sent) and its data record of `length`
// bytes: i32 file id, i32 name length, the name.  A name length beyond the
// record is cut to the record.  Sent to the driver when it takes inserted
// files in the emulator's state, else dropped; nothing is transformed.
TWEM_API void emd_insfile(const Vfvpoint *points, int32_t n, const uint8_t *record, uint32_t length);

}  // extern "C"

#endif
