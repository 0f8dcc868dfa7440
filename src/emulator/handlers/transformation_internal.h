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

// The node matrix of a 3D rotation from the element's values, the axis
// (three doubles) and the angle in radians, into a record whose matrix is
// the identity: R = c I + (1 - c) n n^T + s K about the normalised axis n, K
// its cross-product matrix; the angle and the axis are kept in the record.
// An axis of no length, or not finite, leaves the identity.
void emulBuildRotation3D(const double *values, TranRecord &record);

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
