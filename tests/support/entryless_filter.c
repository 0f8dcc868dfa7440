/* A fixture filter without fltLoadPointers; it depends on the entry
 * library, which has one. */
#include "twem/base.h"

int twem_fixture_entry_loads(void);

TWEM_API int twem_fixture_entryless(void) { return twem_fixture_entry_loads(); }
