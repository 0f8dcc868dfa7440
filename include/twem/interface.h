#include "twem/primitives.h" /* compatibility header: the primitive functions moved there */
