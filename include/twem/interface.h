/* Interface functions: each writes one element and returns its handle. */
#ifndef TWEM_INTERFACE_H
#define TWEM_INTERFACE_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* Graphical primitives. */
TWEM_API CGIHANDLE CLine(CGIHANDLE handle, int16_t n, const void *points);

TWEM_END_DECLS

#endif
