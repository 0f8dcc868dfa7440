/* The public headers compile as C. */
#include "twem/twem.h"

int twem_c_headers_compile(void) {
    CgiElementBuffer element = {0, 0, 0, 0};
    return element.code + TWEM_FN_CLine;
}
