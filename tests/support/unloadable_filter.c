/* A fixture filter that cannot be loaded: it refers to data that no library
 * defines, which the loader must resolve at once even with lazy binding. */
#include "twem/base.h"

extern int twem_fixture_nowhere;

TWEM_API int *twem_fixture_unloadable = &twem_fixture_nowhere;
