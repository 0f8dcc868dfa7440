/* Types and linkage shared by every public header of the library. */
#ifndef TWEM_BASE_H
#define TWEM_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TWEM_BEGIN_DECLS extern "C" {
#define TWEM_END_DECLS }
#else
#define TWEM_BEGIN_DECLS
#define TWEM_END_DECLS
#endif

/* Marks a function or object the library exports; everything else is hidden. */
#define TWEM_API __attribute__((visibility("default")))

/* A memory handle of the handle layer: 32 bits on every platform, 0 = none. */
typedef uint32_t GHANDLE;

/* A CGI handle is the address of its interface context.  Hosts treat it as
 * opaque, except that its first word is the address of the function table. */
typedef struct CgiContext CgiContext;
typedef CgiContext *CGIHANDLE;

/* The library's interface version; drivers newer than this are refused. */
#define TWEM_INTERFACE_VERSION 0x07000007u

#endif
