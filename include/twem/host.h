/* Calls out of the library into its host. */
#ifndef TWEM_HOST_H
#define TWEM_HOST_H

#include "twem/base.h"
#include "twem/driver.h"

TWEM_BEGIN_DECLS

/* Calls the host's status callback; after a non-zero answer to kind 0, id 0
 * it asks once more with kind 2, id 61 and a zeroed block of ten words. */
TWEM_API int32_t CallGetSet_Status(CgiStatusCallback callback, uintptr_t context, uint32_t kind, uint32_t id,
                                   uint32_t a, uint32_t b, uint32_t c, void *d);

TWEM_END_DECLS

#endif
