// Byte access to element records for the emulator's handlers and stores:
// values at a byte offset from the record's start (the header included),
// whether the record reaches an offset, and the little-endian words of the
// emulator's temporary files.  Records sit at any alignment, so every value
// goes through memcpy.
#ifndef TWEM_SRC_EMULATOR_CORE_ELEMENT_OPERANDS_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_ELEMENT_OPERANDS_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "twem/element.h"

inline const uint8_t *elementBytes(const CgiElementBuffer *element) {
    return reinterpret_cast<const uint8_t *>(element);
}
inline uint8_t *elementBytes(CgiElementBuffer *element) { return reinterpret_cast<uint8_t *>(element); }

// The value of type T at a byte offset of the record; the caller has
// checked that the record reaches that far.
template <typename T>
T operandAt(const CgiElementBuffer *element, uint32_t offset) {
    T value;
    std::memcpy(&value, elementBytes(element) + offset, sizeof value);
    return value;
}
template <typename T>
void setOperandAt(CgiElementBuffer *element, uint32_t offset, T value) {
    std::memcpy(elementBytes(element) + offset, &value, sizeof value);
}

// Whether the record holds `end` bytes, header included.
inline bool elementHolds(const CgiElementBuffer *element, uint32_t end) {
    return uint64_t{element->length} + CGI_ELEMENT_HEADER_SIZE >= end;
}

inline uint32_t readLE32(const uint8_t *bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

#endif
