// The emulator block's region list: its records (twem/clipping.h), the
// teardown at the emulator's end, and the indicator sent to the driver.
#ifndef TWEM_SRC_EMULATOR_HANDLERS_PROTECTION_REGIONS_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_PROTECTION_REGIONS_INTERNAL_H

#include "emulator/core/emulator_internal.h"
#include "twem/clipping.h"

// The record of the region index nearest the top of the region list, or
// null.  The walk follows the links: the list's cursor stays where it is.
EmProtRegionRec *findProtRegion(const EmulData *e, int32_t index);

// PROTECTION REGION INDICATOR (index, indicator) on the second context,
// both values as indexes; nothing without a second context.
void sendRegionIndicator(const EmulData *e, int32_t index, int32_t indicator);

// Frees every record of the region list with its element list and extra
// block, and empties the list; no list is being filled afterwards.
void freeProtRegions(EmulData *e);

#endif
