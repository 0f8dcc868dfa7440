// Filling a context's function table with the interface functions the
// library has.
#ifndef TWEM_SRC_INTERFACE_FUNCTABLE_INTERNAL_H
#define TWEM_SRC_INTERFACE_FUNCTABLE_INTERNAL_H

#include "twem/functable.h"

void fillFunctionTable(CgiFuncTable *table);

#endif
