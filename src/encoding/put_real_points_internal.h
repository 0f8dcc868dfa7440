// The point operand written straight from f64 points, for a caller that
// holds its points as reals (the emulator's emitters): the bytes the
// context's point writer gives for VDC slots that _CDOUBLE_to_Cvdc fills
// from those reals, without the slots.
#ifndef TWEM_SRC_ENCODING_PUT_REAL_POINTS_INTERNAL_H
#define TWEM_SRC_ENCODING_PUT_REAL_POINTS_INTERNAL_H

#include <array>
#include <cstdint>

#include "encoding/context_internal.h"
#include "encoding/put20_internal.h"
#include "twem/embuff.h"
#include "twem/encoding1x.h"
#include "twem/encoding20.h"

// Writes the operand of n points (n >= 0; a negative n drops the element)
// into the element being written, byte for byte as the point writer it
// stands for writes n slots holding x and y as _CDOUBLE_to_Cvdc encodes
// them on the context (and, for the flagged slot, each point's flag): the
// same conversion of each coordinate, the same room made, the same values
// left unwritten where the VDC type or precision has no encoding, the same
// pad bytes.
using RealPointsWriter = void (*)(CgiContext *context, int32_t n, const Vfvpoint *points);

constexpr int kVdcSlots = static_cast<int>(VdcSlot::Other) + 1;

// The writers by encoding (1.x, 2.0), VdcSlot and point kind (flagged or
// not), for realPointsWriterOf.
using RealPointsWritersOfEncoding = std::array<std::array<RealPointsWriter, 2>, kVdcSlots>;
extern const std::array<RealPointsWritersOfEncoding, 2> kRealPointsWriters;

// The writer that stands in for the one the context holds in the slot
// (CGI_W_POINT or CGI_W_FLAGGED_POINT), for the context's encoding and VDC
// type and precision as they are: one for each point writer of either
// encoding.  Null for any other writer (or none): the caller then converts
// the points into slots and writes them through the slot.  Found once, it
// serves while the slot's writer and the VDC settings stay as they were.
// Inline: every point list the emulator draws asks.
inline RealPointsWriter realPointsWriterOf(const CgiContext *context, CgiWriterSlot slot) {
    const bool flagged = slot == CGI_W_FLAGGED_POINT;
    if (!flagged && slot != CGI_W_POINT) return nullptr;
    const auto writer = context->writers[slot].put;
    bool encoding20;
    if (writer == (flagged ? &_Cput20_fpts : &_Cput20_pts))
        encoding20 = true;
    else if (writer == (flagged ? &_Cput_fpts : &_Cput_pts))
        encoding20 = false;
    else
        return nullptr;
    return kRealPointsWriters[encoding20][static_cast<int>(vdcSlotOf(context))][flagged];
}

// The point operand the context's writer in the slot writes for the n
// points is their own bytes: the writer is the 2.0 one of float64 VDC
// (which keeps each coordinate's bytes) and each point's flag and pad are
// what it writes (flag 1 unless the slot is the flagged one, pad zero).
bool writes20PointsAsTheyStand(const CgiContext *context, CgiWriterSlot slot, const Vfvpoint *points, uint32_t n);

#endif
