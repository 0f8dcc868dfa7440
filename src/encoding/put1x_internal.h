// What the 1.x writers and readers share with each other and with the
// interface functions that read replies: the kind a colour operand takes on
// a 1.x context, and the bytes of a reply that are left to read.
#ifndef TWEM_SRC_ENCODING_PUT1X_INTERNAL_H
#define TWEM_SRC_ENCODING_PUT1X_INTERNAL_H

#include <cstdint>

#include "encoding/context_internal.h"

// The 1.x encoding has no colour spec operand: a colour operand goes
// out as a direct colour or as a colour index.  An indexed producer's colour
// goes out direct only to a driver that takes direct colours; a direct or
// spec producer's colour goes out as an index only to a driver that
// takes indexes.
inline bool colourOperandIsDirect1x(const CgiContext *context) {
    if (context->requestedColourMode == 0) return context->grantedColourMode == 1;
    return context->grantedColourMode != 0;
}

// Bytes of the reply being read that lie after the read position: on a 1.x
// context up to the reply length the driver's read operation gave (never past
// the operand area), on a 2.0 context up to the end of the element buffer.
uint32_t replyBytesLeft(const CgiContext *context);

#endif
