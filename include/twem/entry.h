/* The host's door into the library: the entry table handed out by
 * fltLoadPointers, the version calls, the inquiry of interface defaults, the
 * handle lifecycle and the font entry points kept for hosts that link them. */
#ifndef TWEM_ENTRY_H
#define TWEM_ENTRY_H

#include "twem/base.h"
#include "twem/driver.h"
#include "twem/functable.h"

/* One row of the entry table. */
typedef struct FltEntry {
    const char *name;  /* NUL-terminated entry name */
    uint16_t id;
    uint16_t zero;
    void *address;     /* the function or object */
} FltEntry;

/* The host's record filled by fltLoadPointers. */
typedef struct FltPointers {
    void *library;           /* not touched here; a filter loader keeps its library handle here */
    uint16_t count;          /* number of rows of the entry table */
    uint16_t reserved;       /* not touched */
    const FltEntry *table;
} FltPointers;

/* Entry ids of the four rows. */
#define FLT_ID_OPEN_CGI 1001
#define FLT_ID_GET_TWEM_ADDR 1002
#define FLT_ID_UNLOAD 1003
#define FLT_ID_DLL_NAME 1004
#define FLT_DLL_NAME_SIZE 512

TWEM_BEGIN_DECLS

/* Path of the library file, copied here by a loader; empty at load. */
TWEM_API extern char vorax_szDLLName[FLT_DLL_NAME_SIZE];

TWEM_API void fltLoadPointers(FltPointers *pointers);
TWEM_API int32_t fltUnLoadPointers(void);
TWEM_API uint32_t QORGetFilterVersion(void);
TWEM_API uint32_t C_InqCGIVersion(void);
/* Reads one interface default from "TWEM.INI", found by GetProfileDirectory
 * (under INIDIR, else in the current directory, else the bare name), as
 * GetPrivateProfileString does; takes no handle. */
TWEM_API uint32_t C_InqCGIDefault(const char *section, const char *key, const char *defaultValue, char *buffer,
                                  uint32_t size);

TWEM_API CGIHANDLE C_OpenCGI(void);
TWEM_API CgiFuncTable *C_GetTWEMAddr(CGIHANDLE handle);
TWEM_API int32_t C_CloseCGI(CGIHANDLE handle);
TWEM_API int32_t C_Init(CGIHANDLE handle, uintptr_t a1, uintptr_t a2, int16_t direct, uint32_t instance,
                        CgiDriverDesc *driver);
TWEM_API int32_t C_Term2(CGIHANDLE handle, int16_t direct);
TWEM_API int32_t C_Term(CGIHANDLE handle);

TWEM_API CGIHANDLE C_Setup(CGIHANDLE handle, int16_t mode, const char *text);
TWEM_API CGIHANDLE C_OpenDevice(CGIHANDLE handle, const char *name);
TWEM_API CGIHANDLE C_CloseDevice(CGIHANDLE handle);
TWEM_API CGIHANDLE C_InterpItem(CGIHANDLE handle, const void *header, const void *data);
TWEM_API CGIHANDLE C_Unknown(CGIHANDLE handle, uintptr_t a, uintptr_t b);

/* Font entry points: exported for hosts that link them; they do nothing. */
TWEM_API int16_t loadfont(uintptr_t a, uintptr_t b, uintptr_t c);
TWEM_API int32_t kernspace(uintptr_t a, uintptr_t b, uintptr_t c, int16_t d, uintptr_t e);
TWEM_API int32_t lkernval(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
TWEM_API int32_t mkernval(uintptr_t a, uintptr_t b);
TWEM_API int32_t skernval(uintptr_t a, uintptr_t b);
TWEM_API uint32_t ext_sign(uint32_t value);
TWEM_API int32_t fix_str(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
TWEM_API int32_t de_tbl8(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
TWEM_API int32_t de_tbl16(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
TWEM_API int16_t _vdfload(uintptr_t a, uintptr_t b, uintptr_t c);
TWEM_API int16_t _vfsize(uintptr_t a, uintptr_t b, uintptr_t c);
TWEM_API int16_t _vdffree(uintptr_t a);

TWEM_END_DECLS

#endif
