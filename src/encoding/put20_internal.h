// What the 2.0 writers share with each other and with the other encoders:
// operand padding, the start of an operand (pad, then make room), the
// advance of position and length, and the working values of a colour
// operand.
#ifndef TWEM_SRC_ENCODING_PUT20_INTERNAL_H
#define TWEM_SRC_ENCODING_PUT20_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "encoding/context_internal.h"
#include "encoding/convert_internal.h"
#include "twem/colour.h"
#include "twem/driver.h"
#include "twem/element.h"
#include "twem/encoding20.h"

// Pads the operand length (and the write position with it) to a multiple of
// the alignment with zero bytes, after making room for them; when the room
// cannot be had the element is dropped and nothing is written.
void padOperands(CgiContext *context, uint32_t alignment);

// Starts an operand: pads to the alignment with zero bytes and makes room
// for reserveBytes after the pad (computed by the caller in 64 bits).
// Returns the write position, or null when nothing is to be written: no
// element buffer, or no room (the element is then dropped).
uint8_t *beginOperandBytes(CgiContext *context, uint32_t alignment, uint64_t reserveBytes);
// Whether beginOperandBytes has nothing to do for the element: its operand
// length already a multiple of the alignment (a power of two), so no pad,
// and room for reserveBytes more.
inline bool operandStartsReady(const CgiContext *context, const CgiElementBuffer *element, uint32_t alignment,
                               uint64_t reserveBytes) {
    return (element->length & (alignment - 1)) == 0 &&
           uint64_t{element->length} + reserveBytes + CGI_ELEMENT_HEADER_SIZE <= context->capacity;
}
// beginOperandBytes without the call where it has nothing to do.
inline uint8_t *beginOperandBytesInline(CgiContext *context, uint32_t alignment, uint64_t reserveBytes) {
    const CgiElementBuffer *element = activeElement(context);
    if (element != nullptr && operandStartsReady(context, element, alignment, reserveBytes))
        return activeCursor(context);
    return beginOperandBytes(context, alignment, reserveBytes);
}

// The same for count items of itemBytes each with room for reserveItems of
// them; a negative count drops the element with CGI_ERR_BAD_OPERAND.
uint8_t *beginOperand(CgiContext *context, int32_t count, uint32_t alignment, uint32_t itemBytes,
                      int64_t reserveItems);

#if defined(__x86_64__)
// Whether the processor runs the 512-bit point writers; settled when the
// library is loaded.
extern const bool kWidePointsRun;
#endif

// The layout of the context's VDC slots, for the writers that work the
// common ones out inline: 16-bit and 32-bit integers (at 24 and 32 bits),
// float32 and float64 reals; every other type, precision and form is
// Other.
enum class VdcSlot { Int16, Int32, Float32, Float64, Other };

inline VdcSlot vdcSlotOf(const CgiContext *context) {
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

// The value the 2.0 and 1.x writers decode from the VDC slot that _CDOUBLE_to_Cvdc
// fills with `value`; false where the slot has no decoding (the writers then
// leave the value unwritten).  The slot layout (vdcSlotOf) is chosen once
// per operand: float64 slots hold the real's bytes and read back as them;
// integer slots keep the low bits of the value truncated toward zero
// (signed on reading back) and float32 slots the value narrowed to float,
// the conversions encodeVdc and decodeVdc make, worked out inline; every
// other VDC type, precision and form (Other) goes through its slot encoding
// and back.
template <VdcSlot Kind>
inline bool slotValue(const CgiContext *context, double value, double *out) {
    if constexpr (Kind == VdcSlot::Float64) {
        *out = value;
    } else if constexpr (Kind == VdcSlot::Int16) {
        *out = static_cast<int16_t>(static_cast<uint16_t>(truncatedLowBits(value, 16)));
    } else if constexpr (Kind == VdcSlot::Int32) {
        *out = static_cast<int32_t>(truncatedLowBits(value, 32));
    } else if constexpr (Kind == VdcSlot::Float32) {
        *out = narrowToFloat(value);
    } else {
        uint8_t slot[CGI_REAL_SLOT_BYTES] = {};
        encodeVdc(context, slot, value, kVdcConverter);
        return decodeVdc(context, slot, out);
    }
    return true;
}

// Advances the write position and the operand length together.  Inline:
// every operand advances at least once.
inline void advance(CgiContext *context, uint32_t bytes) {
    activeElement(context)->length += bytes;
    activeCursor(context) += bytes;
}

// Starts an element of the code in the active element buffer, for either
// encoding's header writer: the code becomes the context's error code
// unless an error is pending, the length and write position go back to the
// first operand, and an escape element gets its reserved bytes.  Null when
// there is no element buffer.
CgiElementBuffer *startElement(CgiContext *context, int16_t code);

// The context's encoding is 2.0 and its header and end writers are the
// encoding's own, so that a caller writing a whole element may do their
// work itself (beginElement20, endElement20).
inline bool writes20Frame(const CgiContext *context) {
    return context->encoding20 && context->writers[CGI_W_HEADER].header == &_Cput20_hdr &&
           context->writers[CGI_W_END].end == &_Cput20_end;
}

// The header writer's work on a context of the 2.0 encoding for a code
// that is not an escape's (which starts with reserved bytes): the element
// buffer, or null when there is none.
inline CgiElementBuffer *beginElement20(CgiContext *context, int16_t code) {
    if (context->pendingError == 0) context->errorCode = static_cast<uint16_t>(code);
    auto *element = reinterpret_cast<CgiElementBuffer *>(context->buffer20);
    if (element == nullptr) return nullptr;
    element->code = code;
    element->length = 0;
    element->instance = context->driverInstance;
    context->cursor20 = context->buffer20 + CGI_ELEMENT_HEADER_SIZE;
    return element;
}

// The end writer's work on the element the context is writing: sends it
// (unless it was dropped) and keeps the result as the pending error if
// none is pending.  A text font chosen by name is followed by its index
// when the driver selects fonts by index.
inline void endElement20(CgiContext *context, CgiElementBuffer *element) {
    int16_t result = -1;
    if (element != nullptr && element->code != 0) {
        result = static_cast<int16_t>(
            _cgi_out(context, 0, element, CGI_ELEMENT_HEADER_SIZE + element->length, 1));
    }
    if (context->pendingError == 0) context->pendingError = result;

    if (element != nullptr && element->code == CGI_EL_TEXT_FONT && context->grantedFontMode == 0) {
        uint32_t index = context->lastFontIndex;
        writeHeader(context, CGI_EL_TEXT_FONT_INDEX);
        writeOperands(context, CGI_W_INDEX, 1, &index);
        writeEnd(context);
    }
}

// Whole elements of one operand for a caller that holds the operand as a
// value on a context it checked: the bytes, errors and send of the header
// writer, the operand kind's writer given a slot of the value at the
// context's precision, and the end writer, one after the other.  False, with
// nothing written, when those writers are not the 2.0 encoding's own (the
// caller then writes the element through the slots) or the code is an
// escape.
// - put20IndexElement: an index operand (CGI_W_INDEX).
// - put20EnumElement: an enumerated operand (CGI_W_ENUM).
// - put20VdcElement: a VDC value through the VDC writer, or through a width
//   writer (line width, edge width, marker size) whose mode is absolute;
//   false as well for a VDC type the 2.0 writer has no inline decoding of.
bool put20IndexElement(CgiContext *context, int16_t code, int32_t value);
bool put20EnumElement(CgiContext *context, int16_t code, int16_t value);
bool put20VdcElement(CgiContext *context, int16_t code, CgiWriterSlot slot, double value);

template <typename T>
inline void store(uint8_t *at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
inline T load(const void *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A direct colour as the writers carry it.
struct DirectColour {
    uint8_t slots[12];  // r, g, b component slots by the colour precision
};

// The working values of a colour operand writer, carried from one operand
// to the next: an index slot, a direct colour and a spec.
struct ColourWork {
    uint32_t index = 0;
    DirectColour rgb{};
    CgiColrSpec spec{};
};

// Converts one colour operand from the context's requested colour selection
// mode into the working values that the `granted` mode writes; collect enters
// the colours met in the emulator's palette.  An index in the working values
// is one of the table the driver received.  Both encodings' colour operand
// writers use it (the 1.x one with the modes it can write).
void takeColour(CgiContext *context, const CgiColrSpec &slot, uint32_t granted, bool collect, ColourWork *work);

#endif
