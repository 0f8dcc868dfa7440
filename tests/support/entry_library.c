/* A shared library with an entry table of its own (fltLoadPointers and a
 * "szDLLName" buffer), on which the fixture filter without an entry table
 * depends: the loader must not take this library's table for the filter's.
 * It counts the calls of its fltLoadPointers. */
#include "twem/entry.h"

static char dllName[FLT_DLL_NAME_SIZE];
static int loads;

static const FltEntry kEntries[] = {
    {"szDLLName", FLT_ID_DLL_NAME, 0, dllName},
};

TWEM_API void fltLoadPointers(FltPointers *pointers) {
    ++loads;
    pointers->count = sizeof kEntries / sizeof kEntries[0];
    pointers->table = kEntries;
}

TWEM_API int twem_fixture_entry_loads(void) { return loads; }
TWEM_API const char *twem_fixture_entry_dll_name(void) { return dllName; }
