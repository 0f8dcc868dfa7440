// What the value converters share with the element writers: reading and
// writing integer-like operand slots by a precision, the decoding of real and
// VDC slots, the encoding of doubles into them, the well-defined conversion of
// doubles to integers, and the range of the colour value extent.
#ifndef TWEM_SRC_ENCODING_CONVERT_INTERNAL_H
#define TWEM_SRC_ENCODING_CONVERT_INTERNAL_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "encoding/context_internal.h"
#include "twem/colour.h"
#include "twem/slots.h"

// Bytes an integer-like slot value takes at a precision (8: 1, 16: 2, 24 and
// 32: the whole 4-byte word); 0 for a precision the slots have no layout for.
constexpr uint32_t slotWidth(uint16_t precision) {
    switch (precision) {
    case 8: return 1;
    case 16: return 2;
    case 24:
    case 32: return 4;
    default: return 0;
    }
}

// The slot's value in its width (1, 2 or 4 bytes), unextended: one load of
// the width's size.
inline uint32_t rawSlot(uint32_t width, const void *slot) {
    switch (width) {
    case 1: return *static_cast<const uint8_t *>(slot);
    case 2: {
        uint16_t v;
        std::memcpy(&v, slot, sizeof v);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, slot, sizeof v);
        return v;
    }
    }
}

// An integer-like slot read by a precision: sign- or zero-extended from 8 and
// 16 bits, the word at 24 and 32; 0 for another precision.
inline int32_t signedSlot(uint16_t precision, const void *slot) {
    switch (slotWidth(precision)) {
    case 1: return static_cast<int8_t>(rawSlot(1, slot));
    case 2: return static_cast<int16_t>(rawSlot(2, slot));
    case 4: return static_cast<int32_t>(rawSlot(4, slot));
    default: return 0;
    }
}
inline uint32_t unsignedSlot(uint16_t precision, const void *slot) {
    uint32_t width = slotWidth(precision);
    return width == 0 ? 0 : rawSlot(width, slot);
}
// Stores the low bits of value in the slot's width; bytes outside the width,
// and the whole slot at another precision, are left as they are.
inline void storeSlot(uint16_t precision, void *slot, uint32_t value) {
    switch (slotWidth(precision)) {
    case 1: {
        auto v = static_cast<uint8_t>(value);
        std::memcpy(slot, &v, 1);
        break;
    }
    case 2: {
        auto v = static_cast<uint16_t>(value);
        std::memcpy(slot, &v, 2);
        break;
    }
    case 4:
        std::memcpy(slot, &value, 4);
        break;
    default:
        break;
    }
}
// A fresh slot holding value as storeSlot stores it, zero elsewhere.
inline CgiIntSlot intSlot(uint16_t precision, int32_t value) {
    CgiIntSlot slot{};
    storeSlot(precision, &slot, static_cast<uint32_t>(value));
    return slot;
}

// truncatedLowBits for a value outside the 64-bit integer range, NaN or an
// infinity.
uint32_t truncatedLowBitsBeyond(double value, unsigned bits);

// The low `bits` bits (8, 15, 16, 31 or 32) of a double truncated toward
// zero, without undefined behaviour for any input: finite values keep their
// exact low bits (two's complement for negatives); NaN and infinities give the
// most negative or most positive value of the width by their sign.  Inline:
// within the 64-bit range (every coordinate a producer draws with) the
// conversion truncates toward zero exactly, and the low bits of its two's
// complement are the residue.
inline uint32_t truncatedLowBits(double value, unsigned bits) {
    constexpr double kInt64Bound = 9223372036854775808.0;  // 2^63
    if (value > -kInt64Bound && value < kInt64Bound) {
        const uint64_t mask = (uint64_t{1} << bits) - 1;
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) & mask);
    }
    return truncatedLowBitsBeyond(value, bits);
}
// A double narrowed to float, infinite beyond the float range.
inline float narrowToFloat(double value) {
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0.0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}

// Decodes a real slot by the real precision form (0 float32, 1 float64,
// 2 fixed 16.16, 3 fixed 32.32); false, with out unwritten, for another form.
bool decodeReal(uint16_t form, const uint8_t *slot, double *out);
// Decodes a VDC slot by the context's VDC type and precision, without any
// mapping; false, with out unwritten, for a type, precision or form it has no
// decoding for.
bool decodeVdc(const CgiContext *context, const uint8_t *slot, double *out);
// Encodes a double into a real slot by the form; writes only the bytes of
// the form (none for an unknown form).
void encodeReal(uint16_t form, uint8_t *slot, double value);

// How encodeVdc writes a double into a VDC slot.  Its users differ in two
// ways, each on purpose:
// - Integer VDC.  The value converters (_CDOUBLE_to_Cvdc, _CDOUBLE_to_Cdc)
//   truncate toward zero, as a C conversion of the caller's own value does,
//   keeping the low bits of the slot's width (NaN and infinities give the
//   width's most negative or most positive value).  The reply readers of
//   both encodings take a driver's float answer back to the integer it
//   stands for: rounded half away from zero to a 32-bit integer (roundd:
//   beyond the 32-bit range the nearest limit, NaN 0), of which a 16-bit
//   slot keeps the low 16 bits.
// - Real VDC.  The converters and the 2.0 readers write every real form; the
//   1.x readers write only the float forms (0 and 1) and leave a fixed-point
//   slot as the caller had it, as the 1.x real reader does: the 1.x encoding
//   carries no fixed-point values.
enum class VdcRounding { TowardZero, HalfAwayFromZero };
struct VdcEncoding {
    VdcRounding rounding;
    bool fixedPointForms;
};
constexpr VdcEncoding kVdcConverter{VdcRounding::TowardZero, true};
constexpr VdcEncoding kVdcReply20{VdcRounding::HalfAwayFromZero, true};
constexpr VdcEncoding kVdcReply1x{VdcRounding::HalfAwayFromZero, false};

// Encodes a double into a VDC slot by the context's VDC type and precision
// and the user's encoding; writes only the bytes of the slot's width (none
// for a type, precision or form without a layout).
void encodeVdc(const CgiContext *context, uint8_t *slot, double value, VdcEncoding encoding);
// A reply's device point (float64 x, then y) into a device-coordinate point
// slot: under real VDC both copied as they are; under integer VDC each
// truncated toward zero into the first 16 bits of its 8-byte half, whatever
// the VDC integer precision, as the device-point writers read them; under
// another VDC type nothing.
void storeDevicePoint(const CgiContext *context, const uint8_t *item, uint8_t *slot);

// The black (lo) and white (hi) of one component of the colour value extent
// read by the colour precision: a white of 0 counts as 255, and at 24 bits
// white is limited to 0xFFFFFF.  False for a colour precision without slots.
struct ExtentRange {
    uint32_t lo;
    uint32_t hi;
};
bool colourExtentRange(const CgiContext *context, int component, ExtentRange *range);

// A direct colour's r, g and b slots as 8-bit values, scaled through the
// colour value extent: _Ccd_to_Vcd for a context the caller holds.  Under a
// colour precision without slots rgb is left as it was.
void directColourBytes(const CgiContext *context, const void *direct, uint8_t *rgb);
// The reverse, _Vcd_to_Ccd for a context the caller holds: 8-bit values
// scaled into the colour value extent's slots.
void directColourSlots(const CgiContext *context, const uint8_t *rgb, void *direct);

// A colour spec's slots as 8-bit values and back, _Ccdd_to_Vcdd and
// _Vcdd_to_Ccdd for a context the caller holds: model and fields 3 and 5
// as they are, tint and field 4 by the integer precision, RGB components
// through the colour value extent and CMYK and grey ones by their low byte.
void colourSpecBytes(const CgiContext *context, const CgiColrSpec *in, CgiColrSpec8 *out);
void colourSpecSlots(const CgiContext *context, CgiColrSpec *out, const CgiColrSpec8 *in);
// The colour spec of a direct colour, CcdToCcdd for a context the caller
// holds: RGB, tint 100, field 4 0, the three component slots.
void directColourSpec(const CgiContext *context, const void *direct, CgiColrSpec *out);

#endif
