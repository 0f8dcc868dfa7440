// Writers of the 2.0 element encoding: the header, the end (which sends the
// element) and the operand writers.  Each operand writer pads the operand
// length to its alignment, makes room for what it writes, writes at the
// write position and advances position and length together.

#include <cstring>

#include "encoding/context.h"
#include "encoding/put20.h"
#include "twem/driver.h"
#include "twem/encoding20.h"
#include "twem/errors.h"

namespace {

constexpr int16_t kTextFontElement = 0x5FD;
constexpr int16_t kTextFontIndexElement = 0x50A;
constexpr uint32_t kEscapeReserved = 8;
// A string operand's byte length travels as a signed 16-bit value.
constexpr uint32_t kMaxStringBytes = 32767;

template <typename T>
void store(uint8_t *at, T value) {
    std::memcpy(at, &value, sizeof value);
}

void advance(CgiContext *context, uint32_t bytes) {
    activeElement(context)->length += bytes;
    activeCursor(context) += bytes;
}

// Starts an operand of count items of itemBytes each, reserving room for
// reserveItems of them; returns the write position, or null when the element
// was dropped (no buffer, a bad count, or no room).
uint8_t *beginOperand(CgiContext *context, int32_t count, uint32_t alignment, uint32_t itemBytes,
                      int64_t reserveItems) {
    if (activeElement(context) == nullptr) return nullptr;
    if (count < 0) {
        dropElement(context, CGI_ERR_BAD_OPERAND);
        return nullptr;
    }
    padOperands(context, alignment);
    if (reserveOperandBytes(context, uint64_t(reserveItems) * itemBytes) != 0) return nullptr;
    return activeCursor(context);
}

}  // namespace

void padOperands(CgiContext *context, uint32_t alignment) {
    CgiElementBuffer *element = activeElement(context);
    if (element == nullptr || alignment <= 1) return;
    uint32_t padded = (element->length + alignment - 1) / alignment * alignment;
    advance(context, padded - element->length);
}

extern "C" {

void _Cput20_hdr(CgiContext *context, int16_t code) {
    if (context->pendingError == 0) context->errorCode = static_cast<uint16_t>(code);
    CgiElementBuffer *element = activeElement(context);
    if (element == nullptr) return;
    element->code = code;
    element->length = 0;
    element->instance = context->driverInstance;
    activeCursor(context) = activeBuffer(context) + CGI_ELEMENT_HEADER_SIZE;
    // The escape element starts with reserved bytes that nothing writes.
    if (code == CGI_EL_ESCAPE) advance(context, kEscapeReserved);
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
    if (element != nullptr && element->code == kTextFontElement && context->grantedFontMode == 0) {
        uint32_t index = context->lastFontIndex;
        writeHeader(context, kTextFontIndexElement);
        writeOperands(context, CGI_W_INDEX, 1, &index);
        writeEnd(context);
    }
    return 0;
}

void _Cput20_enum(CgiContext *context, int32_t n, const void *values) {
    uint8_t *at = beginOperand(context, n, 2, 2, n);
    if (at == nullptr) return;
    std::memcpy(at, values, size_t(n) * 2);
    advance(context, uint32_t(n) * 2);
}

void _Cput20_string(CgiContext *context, int32_t n, const void *strings) {
    if (activeElement(context) == nullptr) return;
    if (n < 0) {
        dropElement(context, CGI_ERR_BAD_OPERAND);
        return;
    }
    padOperands(context, 4);
    uint16_t coding = context->characterCoding;
    uint32_t width = (coding == 2 || coding == 3 || coding == 5) ? 2 : 1;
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
        if (reserveOperandBytes(context, uint64_t{bytes} + 4) != 0) return;
        uint8_t *at = activeCursor(context);
        store<uint32_t>(at, bytes);
        if (bytes != 0) std::memcpy(at + 4, text, bytes);
        advance(context, 4 + bytes);
    }
}

void _Cput20_pts(CgiContext *context, int32_t n, const void *slots) {
    uint8_t *at = beginOperand(context, n, 8, sizeof(CgiPoint20), int64_t{n} + 1);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    if (context->vdcType == 0 || context->vdcType == 1) {
        for (int32_t i = 0; i < n; ++i) {
            uint8_t *point = at + size_t(i) * sizeof(CgiPoint20);
            double value;
            if (decodeVdc(context, in + size_t(i) * 16, &value)) store(point + offsetof(CgiPoint20, x), value);
            if (decodeVdc(context, in + size_t(i) * 16 + 8, &value)) store(point + offsetof(CgiPoint20, y), value);
            store<uint16_t>(point + offsetof(CgiPoint20, flag), 1);
        }
    }
    advance(context, uint32_t(n) * sizeof(CgiPoint20));
}

}  // extern "C"
