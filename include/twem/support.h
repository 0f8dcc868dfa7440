/* The driver support block: 120 words in which a driver states what it
 * does.  Most words are masks of emulator states (the driver does function n
 * in a state when every bit of the state is set in word n; -1 = always,
 * 0 = never); some carry values. */
#ifndef TWEM_SUPPORT_H
#define TWEM_SUPPORT_H

#include "twem/base.h"

#define CGI_SUPPORT_WORDS 120
#define CGI_HATCH_FLAGS 50

typedef struct CgiSupportBlock {
    uint32_t word[CGI_SUPPORT_WORDS];
} CgiSupportBlock;

/* Support words whose meaning the library reads. */
enum CgiSupportWord {
    CGI_SUP_RESOLUTION = 0,
    CGI_SUP_POLYLINE = 1,
    CGI_SUP_COLOUR_SELECTION = 38,   /* granted colour selection mode, -1 = as requested */
    CGI_SUP_FONT_SELECTION = 39,     /* granted font selection mode, -1 = as requested */
    CGI_SUP_COLOUR_REVERSAL = 47,
    CGI_SUP_COLOUR_MODELS = 49,
    CGI_SUP_LINE_TYPES = 75
};

TWEM_BEGIN_DECLS

/* Writes the defaults into a zero-filled block. */
TWEM_API void CgiInitSupportBlock(CgiSupportBlock *block);

TWEM_END_DECLS

#endif
