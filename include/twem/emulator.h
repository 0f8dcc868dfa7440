/* The emulator between a producer and its driver: its one global block, its
 * start and end on a producer context, its two driver entries and the lookup
 * of element handlers.  The block's layout is the library's own. */
#ifndef TWEM_EMULATOR_H
#define TWEM_EMULATOR_H

#include "twem/base.h"
#include "twem/driver.h"
#include "twem/element.h"

typedef struct EmulData EmulData;

/* An element handler: takes the element buffer as the emulator received it
 * and returns it; it may rewrite the buffer. */
typedef CgiElementBuffer *(*EmulHandler)(CgiElementBuffer *element);

/* The emulator answers EmulAllocGlobal with this when no block can be had. */
#define EMUL_ERR_NO_BLOCK 27

TWEM_BEGIN_DECLS

/* The one emulator block: its memory handle (0 = none) and its address. */
TWEM_API extern GHANDLE hEmulData;
TWEM_API extern EmulData *lpEmulData;

/* 0, or EMUL_ERR_NO_BLOCK with hEmulData 0. */
TWEM_API int32_t EmulAllocGlobal(void);
/* Frees the block, if any, and clears both globals; 0. */
TWEM_API int32_t EmulFreeGlobal(void);
/* No effect; 0. */
TWEM_API int32_t EmulLockGlobal(GHANDLE handle);
TWEM_API int32_t EmulUnlockGlobal(GHANDLE handle);

/* Puts the emulator in front of the context of the open record: 0, 300 when
 * memory failed, CGI_ERR_NO_EMULATOR when no emulator can serve the binding,
 * otherwise the real driver's binding result.  On success the record's
 * instance word holds hEmulData. */
TWEM_API int32_t initemul(CgiOpenInfo *open);
/* Releases one use: 0 while uses remain, else the real driver's close
 * result.  Nothing (0) without an emulator. */
TWEM_API int32_t termemul(void);

/* The producer context's driver entries while the emulator serves it. */
TWEM_API int32_t dd_emul32(uint32_t instance, int32_t operation, void *buffer, uint32_t length);
TWEM_API int32_t dd_emul(int32_t operation, void *buffer, uint16_t length);

/* The handler of an element code, or null. */
TWEM_API EmulHandler getemulfunc(uint32_t code);

TWEM_END_DECLS

#endif
