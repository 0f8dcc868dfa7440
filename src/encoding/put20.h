// What the 2.0 writers share with the other encoders: operand padding and
// the decoding of the producer's real and VDC slots into doubles.
#ifndef TWEM_SRC_ENCODING_PUT20_H
#define TWEM_SRC_ENCODING_PUT20_H

#include <cstdint>

#include "encoding/context.h"

// Pads the operand length (and the write position with it) to a multiple of
// the alignment; pad bytes are left as they stand.
void padOperands(CgiContext *context, uint32_t alignment);

// Decodes a real slot by the real precision form (0 float32, 1 float64,
// 2 fixed 16.16, 3 fixed 32.32); false, with out unwritten, for another form.
bool decodeReal(uint16_t form, const uint8_t *slot, double *out);

// Decodes a VDC slot by the context's VDC type and precision, without any
// mapping; false, with out unwritten, for a precision or form it has no
// decoding for.
bool decodeVdc(const CgiContext *context, const uint8_t *slot, double *out);

#endif
