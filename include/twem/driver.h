/* The driver link: the host's driver descriptor, the open record a driver
 * receives, the two calling forms of the driver entry and its operations. */
#ifndef TWEM_DRIVER_H
#define TWEM_DRIVER_H

#include "twem/base.h"
#include "twem/support.h"

/* Driver operations. */
#define CGI_OP_VERSION (-2)   /* buffer: a 4-byte word the driver fills with its version */
#define CGI_OP_ENTRY20 (-3)   /* buffer: an address-sized word the driver fills with its kind-2 entry */
#define CGI_OP_OPEN 0         /* buffer: the CgiOpenInfo */
#define CGI_OP_READ 1         /* buffer: the reply area (1.x encoding) */
#define CGI_OP_WRITE 2        /* buffer: one element record */
#define CGI_OP_CLOSE (-1)     /* no buffer */

/* Descriptor kinds. */
#define CGI_DRIVER_KIND0 0         /* first calling form, entry0 */
#define CGI_DRIVER_KIND2 2         /* 2.0 calling form, entry2 */
#define CGI_DRIVER_NESTED 0xFFFF   /* a filter run inside another filter's import */

/* Kind 0: entry(operation, buffer, length). */
typedef int32_t (*CgiDriverEntry0)(int32_t operation, void *buffer, uint16_t length);
/* Kind 2: entry(instance, operation, buffer, length). */
typedef int32_t (*CgiDriverEntry2)(uint32_t instance, int32_t operation, void *buffer, uint32_t length);
/* The host's status callback: (status context, kind, id, three words, a pointer). */
typedef int32_t (*CgiStatusCallback)(uintptr_t context, uint32_t kind, uint32_t id, uint32_t a, uint32_t b,
                                     uint32_t c, void *d);

/* The host's driver descriptor; the library reads only the named fields. */
typedef struct CgiDriverDesc {
    uint16_t kind;
    uint16_t reserved0;
    uintptr_t statusContext;           /* handed back to the status callback */
    CgiStatusCallback statusCallback;
    CgiDriverEntry0 entry0;            /* kind 0 */
    uintptr_t reserved[10];            /* the host's own */
    CgiDriverEntry2 entry2;            /* kind 2 */
} CgiDriverDesc;

/* The open record a driver receives with operation 0; it lives only during
 * the binding call.  The driver fills the support block and may clear hatch
 * flags; a kind-2 driver may replace the instance word. */
typedef struct CgiOpenInfo {
    uint32_t zero0;
    uint32_t zero1;
    CGIHANDLE handle;
    uintptr_t arg1;              /* C_Init's a1, unread by the library */
    uintptr_t arg2;              /* C_Init's a2 */
    char *path1;                 /* the context's driver directories, 128 bytes each */
    char *path3;
    char *pathScratch;
    char *path2;
    uint32_t capacity;           /* element buffer capacity */
    uint32_t zero2;
    uint32_t initialCapacity;
    uint32_t zero3;
    uint32_t instance;           /* first argument of every later kind-2 call */
    CgiDriverDesc *driver;
    CgiSupportBlock *support;
    uint8_t *hatchFlags;         /* CGI_HATCH_FLAGS bytes */
} CgiOpenInfo;

#define CGI_PATH_SIZE 128

TWEM_BEGIN_DECLS

TWEM_API int32_t _cload(CgiContext *context, int16_t direct, uintptr_t a1, uintptr_t a2, uintptr_t reserved,
                        uint32_t instance, CgiDriverDesc *driver);
TWEM_API int32_t _cunload(CgiContext *context, int16_t direct);
TWEM_API int32_t _cgi_out(CgiContext *context, uintptr_t reserved, void *buffer, uint32_t length, int32_t is20);
TWEM_API int32_t _cgi_in(CgiContext *context, uintptr_t reserved, void *buffer, uint32_t length);
TWEM_API CGIHANDLE _cspaths(CGIHANDLE handle, const char *dir1, const char *dir2, const char *dir3);
TWEM_API char *_cmkpath(CgiContext *context, const char *dir, const char *name, const char *ext);
TWEM_API int32_t _cmessage(CGIHANDLE handle, uint32_t code, void *argument);

TWEM_END_DECLS

#endif
