// The metafile descriptor handlers: the precisions, VDC type, colour value
// extents and font selection mode the second context always gets in the
// emulator's own form, the descriptors forwarded with the producer's values,
// the font list that only feeds the font table, and the character-set table
// with the sending of its list to the driver.
// The handlers themselves are declared from the element catalogue
// (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_METAFILE_DESCRIPTORS_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_METAFILE_DESCRIPTORS_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "twem/element.h"

extern "C" {

// Makes the first count entries of the character-set table (at most
// kEmCharSetEntries) its contents and, unless the driver takes character
// sets one at a time (its support word 95), sends them to the driver as a
// CHARACTER SET LIST and marks the list sent.  Memory failures: error 300,
// nothing sent, the mark unchanged.
void em_chsl(uint32_t count);

}  // extern "C"

// Puts the default character-set list in the first entries of the table
// (the count is em_chsl's to set).
void loadDefaultCharSets(EmulData *e);

#endif
