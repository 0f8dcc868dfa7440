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

/* Support word index (0 to 119) into result; 0 for any other index. */
TWEM_API CGIHANDLE C_InqSupport(CGIHANDLE h, int16_t index, uint32_t *result);
/* The low 16 bits of the support word of an element code; 0 for a code
 * without one.  The third argument is not read. */
TWEM_API CGIHANDLE C_InqFunctionSupport(CGIHANDLE h, const int16_t *code, const void *reserved, uint16_t *result);
/* The low 16 bits of the word of foreign data mode 223, 224 or 226; else 0. */
TWEM_API CGIHANDLE C_InqForeignDataMode(CGIHANDLE h, int16_t mode, uint16_t *result);
/* Asks the driver for its device origin: two VDC slots. */
TWEM_API CGIHANDLE C_InqOrigin(CGIHANDLE h, void *origin);
/* The escape inquiry: writes ESCAPE with the id (an integer slot) and data,
 * then reads answerLength bytes of the driver's answer. */
TWEM_API CGIHANDLE CGetEsc(CGIHANDLE h, const void *id, int16_t dataLength, const void *data,
                           int16_t answerLength, void *answer);

TWEM_END_DECLS

#endif
