/* Handle-based memory: blocks named by 32-bit handles, locked to get their
 * data address, never moved and always zero-filled; and a family that works
 * on data addresses directly. */
#ifndef TWEM_MEMORY_H
#define TWEM_MEMORY_H

#include "twem/base.h"

/* The flags the library allocates with (moveable and zero-initialised in the
 * Windows naming); the layer records flags and always zero-fills. */
#define GMEM_LIBRARY 66u

TWEM_BEGIN_DECLS

TWEM_API GHANDLE GlobalAlloc(uint32_t flags, uint32_t size);
TWEM_API void *GlobalLock(GHANDLE handle);
TWEM_API int32_t GlobalUnlock(GHANDLE handle);
TWEM_API GHANDLE GlobalFree(GHANDLE handle);
TWEM_API GHANDLE GlobalReAlloc(GHANDLE handle, uint32_t size, uint32_t flags);
/* The handle of a block's data address; 0 for any other address, which is
 * not read (nor the bytes around it). */
TWEM_API GHANDLE GlobalHandle(const void *data);
TWEM_API uint32_t GlobalSize(GHANDLE handle);
TWEM_API uint32_t GlobalCompact(uint32_t n);
TWEM_API GHANDLE GlobalPointerToHandle(void *data, uint32_t size);

TWEM_API void *qorPtrGlobalAlloc(uint32_t size);
/* Releases the block of a data address; an address the layer did not give
 * out is left alone, unread.  Returns 0 either way. */
TWEM_API void *qorPtrGlobalFree(void *data);
TWEM_API void *qorPtrGlobalReAlloc(void *data, uint32_t size, uint32_t flags);
TWEM_API GHANDLE qorPtrGlobalHandle(const void *data);

/* Test seams.  twemFailAllocation(n) makes the n-th allocation from now fail
 * as if the system allocator had none (1 = the next one, 0 = none) and
 * returns the countdown it replaces: 0 once the failure armed before has
 * happened (or when none was armed), otherwise the allocations still to go
 * before it; twemLiveBlocks() counts the blocks the layer holds. */
TWEM_API uint32_t twemFailAllocation(uint32_t n);
TWEM_API uint32_t twemLiveBlocks(void);

TWEM_END_DECLS

#endif
