/* Calls out of the library into its host: temporary file names and the
 * host's status callback. */
#ifndef TWEM_HOST_H
#define TWEM_HOST_H

#include "twem/base.h"
#include "twem/driver.h"

/* Size of the buffer QORGetTempFileName writes the name into. */
#define QOR_TEMP_NAME_SIZE 144

TWEM_BEGIN_DECLS

/* Creates a new empty temporary file (mode 0600) in the host's temporary
 * directory, or in "/tmp" when the host names none, and writes its name into
 * out (QOR_TEMP_NAME_SIZE bytes).  1 on success; 0 when no file could be
 * made or its name would not fit.  The first three arguments are not used. */
TWEM_API int32_t QORGetTempFileName(uint8_t unused1, uint32_t unused2, uint32_t unused3, char *out);

/* Calls the host's status callback; after a non-zero answer to kind 0, id 0
 * it asks once more with kind 2, id 61 and a zeroed block of ten words. */
TWEM_API int32_t CallGetSet_Status(CgiStatusCallback callback, uintptr_t context, uint32_t kind, uint32_t id,
                                   uint32_t a, uint32_t b, uint32_t c, void *d);

TWEM_END_DECLS

#endif
