// The point operand written straight from f64 points, for a caller that
// holds its points as reals (the emulator's emitters): the bytes the
// context's point writer gives for VDC slots that _CDOUBLE_to_Cvdc fills
// from those reals, without the slots.
#ifndef TWEM_SRC_ENCODING_PUT_REAL_POINTS_INTERNAL_H
#define TWEM_SRC_ENCODING_PUT_REAL_POINTS_INTERNAL_H

#include <cstdint>

#include "encoding/context_internal.h"
#include "twem/embuff.h"

// Whether writeRealPoints can stand in for the writer the context holds in
// the slot (CGI_W_POINT or CGI_W_FLAGGED_POINT): the point writers of
// either encoding.  For any other writer (or none) the caller converts the
// points into slots and writes them through the slot.
bool writesRealPoints(const CgiContext *context, CgiWriterSlot slot);

// Writes the operand of n points (n >= 0) into the element being written,
// byte for byte as the slot's writer writes n slots holding x and y as
// _CDOUBLE_to_Cvdc encodes them on this context (and, for the flagged
// slot, each point's flag): the same conversion of each coordinate, the
// same room made, the same values left unwritten where the VDC type or
// precision has no encoding, the same pad bytes.  Only for a slot that
// writesRealPoints accepts.
void writeRealPoints(CgiContext *context, CgiWriterSlot slot, int32_t n, const Vfvpoint *points);

#endif
