/* The emulator's fonts: its own table of the font names it has sent (names
 * to its 1-based indexes), the stack of the producer's captured font lists
 * (the producer's indexes back to names), the parsing of a font name into
 * class, weight, width, posture and family, and the bracketed typeface form
 * of a name mapped through a character map.  Every operation works on the
 * live emulator block (lpEmulData); without one nothing is kept. */
#ifndef TWEM_FONT_TABLE_H
#define TWEM_FONT_TABLE_H

#include "twem/base.h"
#include "twem/colour.h"
#include "twem/element.h"

/* Characters of a family name, without its terminator. */
#define FONT_FAMILY_CHARS 64

/* Family classes of FontAttrRec. */
enum {
    FONT_CLASS_NONE = 0,
    FONT_CLASS_MODERN = 1,
    FONT_CLASS_INSCRIPT = 2,
    FONT_CLASS_BLACK = 3,
    FONT_CLASS_ROMAN = 4,
    FONT_CLASS_SWISS = 5,
    FONT_CLASS_SCRIPT = 6,
    FONT_CLASS_ORNAMENTAL = 7,
    FONT_CLASS_SYMBOL = 8,
    FONT_CLASS_HERSHEY = 9
};

/* What a font name says of its font. */
typedef struct FontAttrRec {
    uint32_t familyClass;                /* FONT_CLASS_* */
    uint32_t weight;                     /* 1 (thinnest) to 9, 5 normal */
    uint32_t width;                      /* 1 (narrowest) to 9, 5 normal */
    uint32_t posture;                    /* 1 upright, 2 italic */
    uint32_t reserved;                   /* 0 */
    char family[FONT_FAMILY_CHARS + 1];  /* always terminated */
    uint16_t familyLength;               /* set by the typeface-name parser, not by GetFontAttr */
} FontAttrRec;

TWEM_BEGIN_DECLS

/* The name's index in the emulator's font table, the name added when it is
 * not there (names compare with case), as an index operand in the context's
 * index precision; four zero bytes without a context.  When the table
 * cannot grow the index is 0, when the copy cannot be made it is the count
 * before the call; both push 300 on the producer context.  While the
 * typeface map's source set is marked for typeface names the name is first
 * read in 16-bit units, up to a 16-bit zero, and mapped. */
TWEM_API CgiIntSlot AddFont(CGIHANDLE context, const char *name);
/* The index of the first name in the font table equal to the name without
 * regard to case, or 1 when there is none; written as AddFont writes it. */
TWEM_API CgiIntSlot GetFontIndex(CGIHANDLE context, const char *name);
/* The name that a font index operand of the context (read in its index
 * precision, taken as 16 bits) selects in the producer's current font list:
 * the first name for an index outside the list, an empty name when no list
 * was captured.  The name belongs to the list. */
TWEM_API const char *GetFontDirect(CGIHANDLE context, const void *operand);
/* Pushes the names of a FONT LIST element of the 2.0 encoding (counted
 * strings from offset 16), length being the bytes the buffer holds.  A
 * string whose length runs past the element, or past length, ends the list
 * with the names before it.  1 when the list was pushed, 0 when nothing was
 * (no block, no element, or memory exhausted). */
TWEM_API int32_t PushFontList(const CgiElementBuffer *element, uint32_t length);
/* Frees and removes the top font list; nothing when there is none. */
TWEM_API void PopFontList(void);
/* Parses a font name: a family in brackets, class keywords (with a colon),
 * weight, width and posture keywords; what is left names the family.  Only
 * the first 87 characters of the name are searched for keywords. */
TWEM_API void GetFontAttr(const char *name, FontAttrRec *attr);
/* The name, its trailing spaces removed (*length shrinks), rewritten as
 * prefix, '[', mapped family, ']' and the rest of the name, in a new
 * zero-filled 128-byte block of qorPtrGlobalAlloc (*length is then its
 * length); null when no enabled character map applies.  Selector 0 maps
 * through the character map of kind 2; another selector through the map of
 * kind 1, and only when the kind-2 map's source set is marked for typeface
 * names.  Until the character maps can be enabled the result is null. */
TWEM_API uint8_t *MapTypeface(const uint8_t *name, uint32_t *length, int32_t selector);

TWEM_END_DECLS

#endif
