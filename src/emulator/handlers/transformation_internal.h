// What the modelling-transformation handlers share with the structure and
// inserted-object handlers: the work of POP TRANSFORM, and the undoing of a
// transform the emulator issued on the producer's context to map an
// inserted object's picture onto its place.  The handlers themselves are
// declared from the element catalogue (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_TRANSFORMATION_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_TRANSFORMATION_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"

// The node a 3D transform element (SCALE 3D, ROTATE 3D, TRANSLATE 3D,
// TRANSFORMATION MATRIX 3D) pushes, built as its handler builds it, and the
// compose flag it came with; false for another element or a record too
// short for its values and flag.
bool emulTransform3DNode(const CgiElementBuffer *element, TranRecord &record, int16_t &compose);

// POP TRANSFORM once the structure stores have let it through: the pop goes
// to a driver that applies transformations, the emulator's stack loses its
// top node unless the driver applies every transformation (with `always`,
// then too), and a driver that does not apply 3D transformations is given
// the group that is left again.
void emulPopTransform(EmulData *e, bool always);

// Undoes a mapping transform, `node` being the serial of the node it pushed
// on the emulator's stack (0: it pushed none).  Where a structure being
// defined stores elements, a POP TRANSFORM is stored after the mapping.
// Otherwise the stack is popped down through that node, each pop going to
// the driver as POP TRANSFORM sends it, when the node is still there (a
// CLEAR TRANSFORMS may have dropped it: nothing is popped then); a mapping
// that pushed no node went to a driver that applies transformations, which
// is sent one pop.
void emulEndTransformMapping(EmulData *e, uint32_t node);

#endif
