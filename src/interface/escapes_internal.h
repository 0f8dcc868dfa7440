// What the interface functions of other element groups share with the
// escape elements: the 1.x road of an element that the older encoding has
// no code for, an ESCAPE element with a negative identifier and a packed
// record.
#ifndef TWEM_SRC_INTERFACE_ESCAPES_INTERNAL_H
#define TWEM_SRC_INTERFACE_ESCAPES_INTERNAL_H

#include <cstdint>

#include "twem/base.h"

// Writes ESCAPE with the identifier as one integer operand at the context's
// integer precision and length bytes of record as its data record.
CGIHANDLE sendEscape(CGIHANDLE h, int32_t id, const void *record, int16_t length);

// Escape identifiers of the protection region elements on a 1.x context.
constexpr int32_t kBeginProtRegionEscape = -32757;
constexpr int32_t kEndProtRegionEscape = -32756;
constexpr int32_t kProtRegionIndEscape = -32755;

// A 32-bit value cut to its low 16 bits, as the packed records carry it.
constexpr int16_t low16(int32_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

#endif
