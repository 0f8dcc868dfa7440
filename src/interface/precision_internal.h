// The real precision form that a precision element's three integers name,
// shared by the real precision and the VDC real precision setters.
#ifndef TWEM_SRC_INTERFACE_PRECISION_INTERNAL_H
#define TWEM_SRC_INTERFACE_PRECISION_INTERNAL_H

#include <cstdint>

#include "twem/convert.h"

// Form 0 is floating point: 32-bit for the widths 9 and 23, else 64-bit.
// Any other form is fixed point: 16.16 for the widths 16 and 16, else 32.32.
constexpr uint16_t realPrecisionForm(int16_t form, int16_t width1, int16_t width2) {
    if (form == 0) return (width1 == 9 && width2 == 23) ? 0 : 1;
    return (width1 == 16 && width2 == 16) ? 2 : 3;
}

static_assert(realPrecisionForm(0, 12, 52) == 1, "the default is the 64-bit float form");

// Keeps the widths and the form of a precision element whose three integer
// slots have been written, reading them as 16-bit values.
inline void keepRealPrecision(CGIHANDLE h, const void *form, const void *width1, const void *width2,
                              uint16_t (&widths)[2], uint16_t &keptForm) {
    int16_t w1 = _Cint_to_CINT(h, width1), w2 = _Cint_to_CINT(h, width2);
    widths[0] = static_cast<uint16_t>(w1);
    widths[1] = static_cast<uint16_t>(w2);
    keptForm = realPrecisionForm(_Cint_to_CINT(h, form), w1, w2);
}

#endif
