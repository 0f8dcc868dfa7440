// Writers of the 2.0 element encoding: the header, the end (which sends the
// element) and the operand writers of every kind but colours
// (put20_colour.cpp) and fonts (put20_font.cpp).
// Each operand writer pads the operand length to its alignment, makes room
// for everything it writes, writes at the write position and advances
// position and length together.

#include <cstring>

#include "encoding/put20_internal.h"
#include "twem/driver.h"
#include "twem/encoding20.h"
#include "twem/errors.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kEscapeReserved = 8;
// A string operand's byte length travels as a signed 16-bit value.
constexpr uint32_t kMaxStringBytes = 32767;
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kRealBytes = 8;
constexpr uint32_t kMaxStructAlignment = 8;
// A point ends in its u16 flag and 6 pad bytes.
constexpr uint32_t kFlagBytes = 2;
constexpr uint32_t kPointPadBytes = 6;

void copyBytes(uint8_t *at, const void *data, size_t n) {
    if (n != 0) std::memcpy(at, data, n);
}

// Integer-like slots written as 32-bit words, sign- or zero-extended by the
// precision the operand kind reads them with.
void writeWords(CgiContext *context, int32_t n, const void *slots, uint16_t CgiContext::*precision,
                bool isSigned) {
    uint8_t *at = beginOperand(context, n, kWordBytes, kWordBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    uint16_t bits = context->*precision;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *slot = in + size_t(i) * kWordBytes;
        store<uint32_t>(at + size_t(i) * kWordBytes,
                        isSigned ? static_cast<uint32_t>(signedSlot(bits, slot)) : unsignedSlot(bits, slot));
    }
    advance(context, uint32_t(n) * kWordBytes);
}

// 8-byte slots written as float64 values; a slot without a decoding leaves
// its value unwritten.
template <typename Decode>
void writeDoubles(CgiContext *context, int32_t n, const void *slots, Decode decode) {
    uint8_t *at = beginOperand(context, n, kRealBytes, kRealBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        double value;
        if (decode(in + size_t(i) * kRealBytes, &value)) store(at + size_t(i) * kRealBytes, value);
    }
    advance(context, uint32_t(n) * kRealBytes);
}

// The decoding of a VDC slot, chosen once per operand: the common forms
// inline, every other one (fixed point, or none) through decodeVdc.
enum class VdcSlot { Int16, Int32, Float32, Float64, Other };

VdcSlot vdcSlotOf(const CgiContext *context) {
    if (context->vdcType == 0) {
        switch (context->vdcIntegerPrecision) {
        case 16: return VdcSlot::Int16;
        case 24:
        case 32: return VdcSlot::Int32;
        default: return VdcSlot::Other;
        }
    }
    if (context->vdcType == 1 && context->vdcRealPrecisionForm == 0) return VdcSlot::Float32;
    if (context->vdcType == 1 && context->vdcRealPrecisionForm == 1) return VdcSlot::Float64;
    return VdcSlot::Other;
}

// A decoder of VDC slots for the context's current VDC type and precision.
auto vdcDecoder(const CgiContext *context) {
    return [context, kind = vdcSlotOf(context)](const uint8_t *slot, double *out) {
        switch (kind) {
        case VdcSlot::Int16: *out = load<int16_t>(slot); return true;
        case VdcSlot::Int32: *out = load<int32_t>(slot); return true;
        case VdcSlot::Float32: *out = load<float>(slot); return true;
        case VdcSlot::Float64: *out = load<double>(slot); return true;
        default: return decodeVdc(context, slot, out);
        }
    };
}

// The coordinates of a device-coordinate slot half: a float64 under real
// VDC, a signed 16-bit value at its start under integer VDC, whatever the
// VDC precision or real form.
bool decodeDeviceCoordinate(const CgiContext *context, const uint8_t *slot, double *out) {
    *out = context->vdcType == 1 ? load<double>(slot) : load<int16_t>(slot);
    return true;
}

// Points of `dims` coordinates from slots of slotBytes: each coordinate
// decoded from its 8-byte slot, then the point's flag and its pad bytes as
// zeros; room is made for one point more than is written.  A VDC type other
// than integer and real writes neither coordinates nor flags.
template <typename Decode, typename Flag>
void writePoints(CgiContext *context, uint32_t n, const void *slots, uint32_t slotBytes, uint32_t dims,
                 Decode decode, Flag flagOf) {
    const uint32_t pointBytes = dims * kRealBytes + kRealBytes;
    uint8_t *at = beginOperandBytes(context, kRealBytes, (uint64_t{n} + 1) * pointBytes);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    if (context->vdcType == 0 || context->vdcType == 1) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t *slot = in + size_t(i) * slotBytes;
            uint8_t *point = at + size_t(i) * pointBytes;
            for (uint32_t d = 0; d < dims; ++d) {
                double value;
                if (decode(slot + d * CGI_REAL_SLOT_BYTES, &value)) store(point + d * kRealBytes, value);
            }
            store<uint16_t>(point + dims * kRealBytes, flagOf(slot));
            std::memset(point + dims * kRealBytes + kFlagBytes, 0, kPointPadBytes);
        }
    }
    // The reservation succeeded, so the size fits the 32-bit length.
    advance(context, static_cast<uint32_t>(uint64_t{n} * pointBytes));
}

uint16_t ordinaryPoint(const uint8_t *) {
    return 1;
}

// Whether an operand of count items can be written: an element is being
// written and the count is not negative (a negative one drops the element).
bool acceptCount(CgiContext *context, int32_t count) {
    if (activeElement(context) == nullptr) return false;
    if (count < 0) {
        dropElement(context, CGI_ERR_BAD_OPERAND);
        return false;
    }
    return true;
}

void padStructure(CgiContext *context, int32_t alignment) {
    if (alignment <= 1) return;
    padOperands(context, alignment < int32_t(kMaxStructAlignment) ? uint32_t(alignment) : kMaxStructAlignment);
}

// Pads to the alignment with zero bytes after making room for them and for
// `then` bytes after them, in one reservation.  False when the room cannot
// be had: the element is dropped, and its length is padded all the same,
// with nothing written.
bool padAndReserve(CgiContext *context, uint32_t alignment, uint64_t then) {
    CgiElementBuffer *element = activeElement(context);
    uint32_t pad = 0;
    if (alignment > 1) pad = (alignment - element->length % alignment) % alignment;
    if (reserveOperandBytes(context, pad + then) != 0) {
        advance(context, pad);
        return false;
    }
    // Zeros, so that nothing of an earlier element shows through the pad.
    if (pad != 0) std::memset(activeCursor(context), 0, pad);
    advance(context, pad);
    return true;
}

}  // namespace

// The pad needs room even with nothing written after it, or an element
// ending in it would reach past the buffer when it is sent.
void padOperands(CgiContext *context, uint32_t alignment) {
    if (activeElement(context) == nullptr) return;
    padAndReserve(context, alignment, 0);
}

void advance(CgiContext *context, uint32_t bytes) {
    activeElement(context)->length += bytes;
    activeCursor(context) += bytes;
}

uint8_t *beginOperandBytes(CgiContext *context, uint32_t alignment, uint64_t reserveBytes) {
    if (activeElement(context) == nullptr) return nullptr;
    if (!padAndReserve(context, alignment, reserveBytes)) return nullptr;
    return activeCursor(context);
}

uint8_t *beginOperand(CgiContext *context, int32_t count, uint32_t alignment, uint32_t itemBytes,
                      int64_t reserveItems) {
    if (!acceptCount(context, count)) return nullptr;
    return beginOperandBytes(context, alignment, uint64_t(reserveItems) * itemBytes);
}

CgiElementBuffer *startElement(CgiContext *context, int16_t code) {
    if (context->pendingError == 0) context->errorCode = static_cast<uint16_t>(code);
    CgiElementBuffer *element = activeElement(context);
    if (element == nullptr) return nullptr;
    element->code = code;
    element->length = 0;
    activeCursor(context) = activeBuffer(context) + CGI_ELEMENT_HEADER_SIZE;
    // The escape element starts with reserved bytes that nothing else
    // writes: zeros, like every pad.
    if (code == CGI_EL_ESCAPE) {
        std::memset(activeCursor(context), 0, kEscapeReserved);
        advance(context, kEscapeReserved);
    }
    return element;
}

extern "C" {

void _Cput20_hdr(CgiContext *context, int16_t code) {
    if (CgiElementBuffer *element = startElement(context, code)) element->instance = context->driverInstance;
}

int32_t _Cput20_end(CgiContext *context) {
    CgiElementBuffer *element = activeElement(context);
    int16_t result = -1;
    if (element != nullptr && element->code != 0) {
        result = static_cast<int16_t>(
            _cgi_out(context, 0, element, CGI_ELEMENT_HEADER_SIZE + element->length, 1));
    }
    if (context->pendingError == 0) context->pendingError = result;

    // A text font chosen by name is followed by its index when the driver
    // selects fonts by index.
    if (element != nullptr && element->code == CGI_EL_TEXT_FONT && context->grantedFontMode == 0) {
        uint32_t index = context->lastFontIndex;
        writeHeader(context, CGI_EL_TEXT_FONT_INDEX);
        writeOperands(context, CGI_W_INDEX, 1, &index);
        writeEnd(context);
    }
    return 0;
}

void _Cput20_i(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::integerPrecision, true);
}

void _Cput20_ix(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::indexPrecision, true);
}

void _Cput20_name(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::namePrecision, true);
}

void _Cput20_ci(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::colourIndexPrecision, false);
}

void _Cput20_enum(CgiContext *context, int32_t n, const void *values) {
    uint8_t *at = beginOperand(context, n, 2, 2, n);
    if (at == nullptr) return;
    copyBytes(at, values, size_t(n) * 2);
    advance(context, uint32_t(n) * 2);
}

void _Cput20_real(CgiContext *context, int32_t n, const void *slots) {
    uint16_t form = context->realPrecisionForm;
    writeDoubles(context, n, slots, [form](const uint8_t *slot, double *out) { return decodeReal(form, slot, out); });
}

void _Cput20_vdc(CgiContext *context, int32_t n, const void *slots) {
    writeDoubles(context, n, slots, vdcDecoder(context));
}

void _Cput20_pts(CgiContext *context, int32_t n, const void *slots) {
    if (!acceptCount(context, n)) return;
    writePoints(context, uint32_t(n), slots, CGI_POINT_SLOT_BYTES, 2, vdcDecoder(context), ordinaryPoint);
}

void _Cput20_fpts(CgiContext *context, int32_t n, const void *slots) {
    if (!acceptCount(context, n)) return;
    auto flag = [](const uint8_t *slot) { return load<uint16_t>(slot + offsetof(CvpointFlag, flag)); };
    writePoints(context, uint32_t(n), slots, CGI_FLAGGED_POINT_SLOT_BYTES, 2, vdcDecoder(context), flag);
}

void _Cput20_dc(CgiContext *context, int32_t n, const void *slots) {
    if (!acceptCount(context, n)) return;
    auto decode = [context](const uint8_t *slot, double *out) { return decodeDeviceCoordinate(context, slot, out); };
    writePoints(context, uint32_t(n), slots, CGI_POINT_SLOT_BYTES, 2, decode, ordinaryPoint);
}

void _Cput20_pts3(CgiContext *context, uint32_t n, const void *slots) {
    writePoints(context, n, slots, CGI_POINT3_SLOT_BYTES, 3, vdcDecoder(context), ordinaryPoint);
}

void _Cput20_string(CgiContext *context, int32_t n, const void *strings) {
    if (!acceptCount(context, n)) return;
    if (n == 0) {
        padOperands(context, kWordBytes);
        return;
    }
    uint32_t width = characterBytes(context->characterCoding);
    const auto *list = static_cast<const char *const *>(strings);
    for (int32_t i = 0; i < n; ++i) {
        const char *text = list[i];
        // Count whole characters up to the terminator, but no further than
        // the longest string the length word can carry.
        uint32_t bytes = 0;
        if (text != nullptr) {
            while (bytes + width <= kMaxStringBytes) {
                bool terminator = text[bytes] == 0 && (width == 1 || text[bytes + 1] == 0);
                if (terminator) break;
                bytes += width;
            }
        }
        // The pad before the first string is made room for with it.
        const uint64_t room = uint64_t{bytes} + kWordBytes;
        uint8_t *at = i == 0 ? beginOperandBytes(context, kWordBytes, room)
                             : (reserveOperandBytes(context, room) == 0 ? activeCursor(context) : nullptr);
        if (at == nullptr) return;
        store<uint32_t>(at, bytes);
        copyBytes(at + kWordBytes, text, bytes);
        advance(context, kWordBytes + bytes);
    }
}

void _Cput20_unicode(CgiContext *context, int32_t n, const void *characters) {
    uint8_t *at = beginOperand(context, n, 2, 2, n);
    if (at == nullptr) return;
    copyBytes(at, characters, size_t(n) * 2);
    advance(context, uint32_t(n) * 2);
}

void _Cput20_byte(CgiContext *context, int32_t n, const void *bytes) {
    uint8_t *at = beginOperand(context, n, 1, 1, n);
    if (at == nullptr) return;
    copyBytes(at, bytes, size_t(n));
    advance(context, uint32_t(n));
}

void _Cput20_data_record(CgiContext *context, int32_t bytes, const void *data) {
    uint8_t *at = beginOperand(context, bytes, kWordBytes, 1, int64_t{bytes} + kWordBytes);
    if (at == nullptr) return;
    store<uint32_t>(at, uint32_t(bytes));
    copyBytes(at + kWordBytes, data, size_t(bytes));
    advance(context, kWordBytes + uint32_t(bytes));
}

void _Cput20_struct(CgiContext *context, int32_t bytes, const void *data) {
    uint8_t *at = beginOperand(context, bytes, kWordBytes, 1, bytes);
    if (at == nullptr) return;
    copyBytes(at, data, size_t(bytes));
    advance(context, uint32_t(bytes));
}

void _Cput20_struct_beg(CgiContext *context, int32_t alignment) {
    padStructure(context, alignment);
}

void _Cput20_struct_end(CgiContext *context, int32_t alignment) {
    padStructure(context, alignment);
}

void _Cput20_u32(CgiContext *context, const void *word) {
    uint8_t *at = beginOperandBytes(context, kWordBytes, kWordBytes);
    if (at == nullptr) return;
    store(at, load<uint32_t>(word));
    advance(context, kWordBytes);
}

void _Cput20_ul(CgiContext *context, uint32_t n, const void *values) {
    // Room for the whole list first, so that each word's own reservation
    // finds it and a list that cannot be had writes nothing.
    if (beginOperandBytes(context, kWordBytes, uint64_t{n} * kWordBytes) == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(values);
    for (uint32_t i = 0; i < n; ++i) _Cput20_u32(context, in + size_t(i) * kWordBytes);
}

double _Cvdcslot_to_CDOUBLE(CgiContext *context, const void *slot) {
    double value = 0.0;
    decodeVdc(context, static_cast<const uint8_t *>(slot), &value);
    return value;
}

}  // extern "C"
