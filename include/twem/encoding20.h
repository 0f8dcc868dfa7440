/* Writers of the 2.0 element encoding.  Each appends to the element being
 * written in the context's element buffer; the end writer sends it. */
#ifndef TWEM_ENCODING20_H
#define TWEM_ENCODING20_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

TWEM_API void _Cput20_hdr(CgiContext *context, int16_t code);
TWEM_API int32_t _Cput20_end(CgiContext *context);
/* n 16-bit values. */
TWEM_API void _Cput20_enum(CgiContext *context, int32_t n, const void *values);
/* n addresses of NUL-terminated strings. */
TWEM_API void _Cput20_string(CgiContext *context, int32_t n, const void *strings);
/* n point slots of 16 bytes (an x and a y VDC slot). */
TWEM_API void _Cput20_pts(CgiContext *context, int32_t n, const void *slots);

TWEM_END_DECLS

#endif
