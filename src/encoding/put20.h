// What the 2.0 writers share with the other encoders: operand padding, and
// (from the value converters) the decoding of the producer's real and VDC
// slots into doubles.
#ifndef TWEM_SRC_ENCODING_PUT20_H
#define TWEM_SRC_ENCODING_PUT20_H

#include <cstdint>

#include "encoding/context.h"
#include "encoding/convert.h"

// Pads the operand length (and the write position with it) to a multiple of
// the alignment; pad bytes are left as they stand.
void padOperands(CgiContext *context, uint32_t alignment);

#endif
