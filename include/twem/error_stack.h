/* Error stack elements (class 15): inquiring, popping and emptying the
 * errors recorded while elements were written.  A 2.0 context keeps one
 * pending error and pops it itself; a driver of the 1.x encoding keeps the
 * stack and answers the requests.  Every function returns the handle it was
 * given. */
#ifndef TWEM_ERROR_STACK_H
#define TWEM_ERROR_STACK_H

#include "twem/base.h"
#include "twem/catalogue.h"

/* One entry as the pop and inquire functions deliver it. */
typedef struct CgiErrorEntry {
    uint16_t error;        /* error number */
    uint16_t elementCode;  /* code of the element that raised it */
} CgiErrorEntry;

#ifdef __cplusplus
static_assert(sizeof(CgiErrorEntry) == 4, "an error entry is 4 bytes");
#else
typedef char CgiErrorEntryIs4Bytes[sizeof(CgiErrorEntry) == 4 ? 1 : -1];
#endif

TWEM_BEGIN_DECLS

/* Asks the driver (element 0xF01) and reads its answer of four integers:
 * into the integer slot first, the entry's element code, the entry's error
 * number, the integer slot last.  Values the answer does not hold leave
 * their slot or field as it was. */
TWEM_API CGIHANDLE CInqErrorStack(CGIHANDLE h, void *first, CgiErrorEntry *entry, void *last);
/* Pops errors into entries and stores their number in the integer slot
 * count.  A 2.0 context pops its pending error itself: count 1 and the
 * pending error with its element code (count 0 and error 0 when none is
 * pending; the element code stays), nothing sent, requested not read.  A
 * 1.x context asks the driver (element 0xF02 with the integer slot
 * requested) and delivers the entries of its answer: never more than the
 * answer holds, nor more than requested. */
TWEM_API CGIHANDLE CPopErrorStack(CGIHANDLE h, const void *requested, void *count, CgiErrorEntry *entries);
/* Sends element 0xF03; a 2.0 context's pending error stays. */
TWEM_API CGIHANDLE CEmptyErrorStack(CGIHANDLE h);

TWEM_END_DECLS

#endif
