// The point operand of both encodings written from f64 points in one pass:
// each coordinate goes from the real to the value the point writer would
// read back from the VDC slot that _CDOUBLE_to_Cvdc fills with it, and on
// into the element, with no slot list in between.

#include "encoding/put_real_points_internal.h"

#include <cstring>

#include "encoding/convert_internal.h"
#include "encoding/put20_internal.h"
#include "twem/encoding1x.h"
#include "twem/encoding20.h"
#include "twem/errors.h"
#include "twem/helpers.h"

namespace {

constexpr uint32_t kRealBytes = 8;
constexpr uint32_t kPoint20Bytes = sizeof(CgiPoint20);
constexpr uint32_t kPoint1xBytes = 16;         // x and y
constexpr uint32_t kFlaggedPoint1xBytes = 24;  // x, y, the u16 flag, 6 pad bytes
constexpr uint32_t kPoint1xRoomBytes = 24;     // room made per point, one point more than written
constexpr uint16_t kOrdinaryPoint = 1;

static_assert(offsetof(CgiPoint20, flag) == 2 * kRealBytes && kPoint20Bytes == 3 * kRealBytes,
              "a 2.0 point is x, y, then the flag and its pad in one 8-byte word");

// Where a coordinate's slot value is the real itself: float64 VDC, whose
// slot holds the real's bytes and reads back as them.  Every other VDC
// type, precision and form goes through its slot encoding and back.
enum class SlotValue { Same, Encoded };

SlotValue slotValueOf(const CgiContext *context) {
    return context->vdcType == 1 && context->vdcRealPrecisionForm == 1 ? SlotValue::Same : SlotValue::Encoded;
}

// The value the point writers decode from the VDC slot that _CDOUBLE_to_Cvdc
// fills with `value`; false where the slot has no decoding (the writers then
// leave the value unwritten).
template <SlotValue Kind>
inline bool slotValue(const CgiContext *context, double value, double *out) {
    if constexpr (Kind == SlotValue::Same) {
        *out = value;
        return true;
    } else {
        uint8_t slot[CGI_REAL_SLOT_BYTES] = {};
        encodeVdc(context, slot, value, kVdcConverter);
        return decodeVdc(context, slot, out);
    }
}

// A 2.0 point's flag and its pad bytes as zeros, in one 8-byte store.
inline void storeFlagAndPad(uint8_t *at, uint16_t flag) {
    uint8_t tail[kRealBytes] = {};
    std::memcpy(tail, &flag, sizeof flag);
    std::memcpy(at, tail, sizeof tail);
}

template <SlotValue Kind>
void writePoints20(CgiContext *context, uint32_t n, const Vfvpoint *points, bool flagged) {
    uint8_t *at = beginOperandBytes(context, kRealBytes, (uint64_t{n} + 1) * kPoint20Bytes);
    if (at == nullptr) return;
    if (context->vdcType == 0 || context->vdcType == 1) {
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t *point = at + size_t(i) * kPoint20Bytes;
            double value;
            if (slotValue<Kind>(context, points[i].x, &value)) store(point, value);
            if (slotValue<Kind>(context, points[i].y, &value)) store(point + kRealBytes, value);
            storeFlagAndPad(point + 2 * kRealBytes, flagged ? points[i].flag : kOrdinaryPoint);
        }
    }
    // The reservation succeeded, so the size fits the 32-bit length.
    advance(context, static_cast<uint32_t>(uint64_t{n} * kPoint20Bytes));
}

// The 1.x points carry each coordinate through the 1.x VDC mapping:
// (v - origin) x scale, rounded half away from zero.
template <SlotValue Kind>
void writePoints1x(CgiContext *context, int32_t n, const Vfvpoint *points, bool flagged) {
    uint8_t *at = beginOperand(context, n, kRealBytes, kPoint1xRoomBytes, int64_t{n} + 1);
    if (at == nullptr) return;
    const double *m = context->vdcMapping1x;
    const uint32_t itemBytes = flagged ? kFlaggedPoint1xBytes : kPoint1xBytes;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t *point = at + size_t(i) * itemBytes;
        double value;
        if (slotValue<Kind>(context, points[i].x, &value))
            store<double>(point, roundd((value - m[kXOrigin]) * m[kXScale]));
        if (slotValue<Kind>(context, points[i].y, &value))
            store<double>(point + kRealBytes, roundd((value - m[kYOrigin]) * m[kYScale]));
        if (flagged) storeFlagAndPad(point + 2 * kRealBytes, points[i].flag);
    }
    advance(context, uint32_t(n) * itemBytes);
}

enum class PointWriter { None, Points20, Points1x };

PointWriter pointWriterOf(const CgiContext *context, CgiWriterSlot slot) {
    const auto writer = context->writers[slot].put;
    if (slot == CGI_W_POINT) {
        if (writer == &_Cput20_pts) return PointWriter::Points20;
        if (writer == &_Cput_pts) return PointWriter::Points1x;
    } else if (slot == CGI_W_FLAGGED_POINT) {
        if (writer == &_Cput20_fpts) return PointWriter::Points20;
        if (writer == &_Cput_fpts) return PointWriter::Points1x;
    }
    return PointWriter::None;
}

}  // namespace

bool writesRealPoints(const CgiContext *context, CgiWriterSlot slot) {
    return pointWriterOf(context, slot) != PointWriter::None;
}

void writeRealPoints(CgiContext *context, CgiWriterSlot slot, int32_t n, const Vfvpoint *points) {
    const bool flagged = slot == CGI_W_FLAGGED_POINT;
    const bool same = slotValueOf(context) == SlotValue::Same;
    switch (pointWriterOf(context, slot)) {
    case PointWriter::Points20:
        if (activeElement(context) == nullptr) return;
        if (n < 0) {
            dropElement(context, CGI_ERR_BAD_OPERAND);
            return;
        }
        if (same)
            writePoints20<SlotValue::Same>(context, uint32_t(n), points, flagged);
        else
            writePoints20<SlotValue::Encoded>(context, uint32_t(n), points, flagged);
        break;
    case PointWriter::Points1x:
        if (same)
            writePoints1x<SlotValue::Same>(context, n, points, flagged);
        else
            writePoints1x<SlotValue::Encoded>(context, n, points, flagged);
        break;
    case PointWriter::None:
        break;
    }
}
