// What the picture structure handlers share with the handlers that map an
// inserted object's picture onto its place: the record each BEGIN PICTURE
// saves on the state stack, which also notes the mapping transform its END
// PICTURE undoes.  The handlers themselves are declared from the element
// catalogue (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_STRUCTURE_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_STRUCTURE_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"

struct EmulPictureState {
    uint32_t state;        // EmulState at the BEGIN PICTURE
    uint32_t mapped;       // 1: a mapping transform was issued in this picture
    uint32_t mappingNode;  // its node's serial on the emulator's stack; 0: it pushed none
};

// Notes on the innermost picture the transform just issued on the
// producer's context for an inserted object, `topBefore` being the top
// node's serial before it was issued.  A picture keeps the first mapping
// noted: undoing that one undoes what came after it.  Nothing outside a
// picture.
void emulNotePictureMapping(EmulData *e, uint32_t topBefore);
// Undoes the innermost picture's mapping, if it has one, and forgets it.
void emulUndoPictureMapping(EmulData *e);

#endif
