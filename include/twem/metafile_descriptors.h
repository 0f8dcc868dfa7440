/* The default character-set list the emulator announces to a driver that
 * takes a list of character sets, when the producer announced none.  Row k
 * (0-based) is the character set of index k + 1. */
#ifndef TWEM_METAFILE_DESCRIPTORS_H
#define TWEM_METAFILE_DESCRIPTORS_H

#include "twem/base.h"

/* One row of the default list: the character set type, a zero word and the
 * character set's NUL-terminated designation. */
typedef struct CgiDefCharSet {
    uint16_t type;
    uint16_t reserved;  /* 0 */
    const char *name;
} CgiDefCharSet;

#define CGI_DEF_CHAR_SETS 9

TWEM_BEGIN_DECLS

/* WINDOWS-ANSI, WINDOWS-DEFAULT, WINDOWS-SYMBOL, SHIFT-JIS, HANGEUL,
 * CHINESEBIG5, WINDOWS-OEM, GB2312, PDF_CID; every row of type 4. */
TWEM_API extern const CgiDefCharSet DefCharSetList[CGI_DEF_CHAR_SETS];

TWEM_END_DECLS

#endif
