/* The emulator's hatch table: the line-family definitions of the hatch
 * indexes it draws itself, kept in the emulator block's hatch list, and the
 * indexes drawn as CALS hatch styles instead.  The records are the
 * emulator's own. */
#ifndef TWEM_HATCH_TABLE_H
#define TWEM_HATCH_TABLE_H

#include "twem/base.h"
#include "twem/element.h"

typedef struct HatchPattern HatchPattern;

TWEM_BEGIN_DECLS

/* Adds a hatch to the hatch list.  With an element (a HATCH STYLE
 * DEFINITION record of the 2.0 encoding) the pattern is built from it and
 * replaces any entry of its index; a definition whose counts are negative or
 * run past its operands is refused with CGI_ERR_BAD_OPERAND.  With a null
 * element the given pattern, a record of qorPtrGlobalAlloc, is added and
 * from then on belongs to the list: a predefined pattern whose index is
 * already there is freed instead.  A hatch with an index outside the range
 * widens it.  Memory failures push CGI_ERR_NO_MEMORY on the producer context
 * and add nothing. */
TWEM_API void AddHatchPattern(const CgiElementBuffer *element, HatchPattern *pattern);
/* Frees the families and their dashes of a pattern, not the record itself;
 * nothing for a null pattern. */
TWEM_API void DeleteHatchPattern(HatchPattern *pattern);
/* Builds and adds the 28 predefined hatches from the emulator's VDC extent
 * (or its metric scale in millimetre mode).  A memory failure ends the run;
 * the hatches added before stay. */
TWEM_API void InitPreDefinedHatches(void);
/* 1 for the indexes drawn as CALS hatch styles (-20 to -17, and -27 and
 * below), else 0. */
TWEM_API int32_t IsCALSHatch(int32_t index);

TWEM_END_DECLS

#endif
