/* The interface context behind a CGI handle: construction and release, the
 * switch to the 2.0 encoding, element-buffer growth and the pending error. */
#ifndef TWEM_CONTEXT_H
#define TWEM_CONTEXT_H

#include "twem/base.h"

/* Capacity of a new context's element buffer. */
#define CGI_INITIAL_CAPACITY 36863u
/* Largest element of the 1.x encoding, header included. */
#define CGI_MAX_ELEMENT_1X 65535u

TWEM_BEGIN_DECLS

/* A new context with its defaults, entered as a live CGI handle; 0 when
 * memory runs out. */
TWEM_API CgiContext *CgiGlobalAlloc(uintptr_t reserved);
/* Releases a live context: 0; 0 for handle 0; CGI_ERR_NOT_A_HANDLE, with
 * nothing read or freed, for any other address. */
TWEM_API int32_t CgiGlobalFree(CGIHANDLE handle);
/* The context of a live CGI handle; 0 for any other address, which is not
 * read.  Every function that takes a CGIHANDLE passes through here before
 * it uses the handle; functions that take a CgiContext take the address
 * this gave. */
TWEM_API CgiContext *CgiGlobalLock(CGIHANDLE handle);
TWEM_API int32_t CgiGlobalUnlock(CGIHANDLE handle);
/* The handle of a live context; 0 for any other address. */
TWEM_API CGIHANDLE CgiGlobalHandle(CgiContext *context);
TWEM_API void CgiSetFor_2_DOT_0(CgiContext *context);
/* Makes room for n more operand bytes in the element being written:
 * 0, or 300 / 301 with the element dropped. */
TWEM_API int32_t CheckBufOverflow(CgiContext *context, uint32_t n);
/* Keeps the first error: stores code and error only when none is pending. */
TWEM_API void CPushError(CGIHANDLE handle, int16_t code, int16_t error);

TWEM_END_DECLS

#endif
