/* The element record as a driver receives it: a 16-byte header and the
 * operands from offset 16.  Operand alignment is reckoned from offset 16.
 * The element codes (CGI_EL_*) come from the catalogue, twem/catalogue.h. */
#ifndef TWEM_ELEMENT_H
#define TWEM_ELEMENT_H

#include "twem/base.h"
#include "twem/catalogue.h"

typedef struct CgiElementBuffer {
    int32_t code;       /* class in bits 8-15, id in bits 0-7, sign-extended from 16 bits; 0 = nothing to send */
    uint32_t length;    /* operand bytes from offset 16, padding included */
    uint32_t instance;  /* the context's driver instance */
    uint32_t reserved;  /* not written per element */
    /* operands follow */
} CgiElementBuffer;

#define CGI_ELEMENT_HEADER_SIZE 16
#define CGI_ELEMENT_OPERANDS(buffer) ((uint8_t *)(buffer) + CGI_ELEMENT_HEADER_SIZE)

/* A point of the 2.0 encoding: x, y, a flag (1 = ordinary point), 6 pad bytes. */
typedef struct CgiPoint20 {
    double x;
    double y;
    uint16_t flag;
    uint16_t pad[3];
} CgiPoint20;

#endif
