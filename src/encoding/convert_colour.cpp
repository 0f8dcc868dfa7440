// Colour conversions between the producer's slots and 8-bit values: direct
// colours scaled through the colour value extent, grey and CMYK components
// by their low byte, and the colour spec in slot and 8-bit form.

#include "encoding/colour_operand_internal.h"
#include "encoding/convert_internal.h"
#include "twem/convert.h"
#include "twem/slots.h"

namespace {

const uint8_t *componentSlot(const void *slots, int i) {
    return static_cast<const uint8_t *>(slots) + i * CGI_INT_SLOT_BYTES;
}

uint8_t *componentSlot(void *slots, int i) {
    return static_cast<uint8_t *>(slots) + i * CGI_INT_SLOT_BYTES;
}

// The range of one component for a colour precision whose slots are
// Width bytes (1, 2 or 4).
template <uint32_t Width>
ExtentRange extentRangeOf(const CgiContext *context, int component) {
    ExtentRange range{rawSlot(Width, &context->colourValueExtent[component]),
                      rawSlot(Width, &context->colourValueExtent[3 + component])};
    if (range.hi == 0) range.hi = 255;
    if (Width == 4 && context->colourPrecision == 24 && range.hi > 0xFFFFFFu) range.hi = 0xFFFFFFu;
    return range;
}

// directColourBytes for slots of Width bytes: the width is known once, so
// that each slot is one load.
template <uint32_t Width>
void directColourBytesOf(const CgiContext *context, const void *direct, uint8_t *rgb) {
    if (fullByteExtent(context)) {
        // The quotient below with black 0 and a span of 255.
        for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(rawSlot(Width, componentSlot(direct, i)));
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const ExtentRange range = extentRangeOf<Width>(context, i);
        uint32_t c = rawSlot(Width, componentSlot(direct, i));
        uint32_t span = range.hi - range.lo;
        if (span == 0) {
            // Black equal to white leaves one level: at or above it is full.
            rgb[i] = c >= range.lo ? 255 : 0;
            continue;
        }
        // (c - black) x 255 / span, truncated toward zero, its low 8 bits.
        // The quotient is worked in integers: c - black and its product with
        // 255 are exact in a double (below 2^40), and the double division
        // is off the exact quotient by less than 1/span, the least distance
        // from a quotient with a fraction to an integer, so truncating it
        // gives the integer quotient.  Over the span of 255 (the default
        // extent) the quotient is c - black itself, with no division.
        const int64_t offset = int64_t{c} - int64_t{range.lo};
        const int64_t scaled = span == 255 ? offset : offset * 255 / int64_t{span};
        rgb[i] = static_cast<uint8_t>(static_cast<uint64_t>(scaled));
    }
}

}  // namespace

bool colourExtentRange(const CgiContext *context, int component, ExtentRange *range) {
    switch (slotWidth(context->colourPrecision)) {
    case 1: *range = extentRangeOf<1>(context, component); return true;
    case 2: *range = extentRangeOf<2>(context, component); return true;
    case 4: *range = extentRangeOf<4>(context, component); return true;
    default: return false;
    }
}

void directColourBytes(const CgiContext *context, const void *direct, uint8_t *rgb) {
    switch (slotWidth(context->colourPrecision)) {
    case 1: directColourBytesOf<1>(context, direct, rgb); break;
    case 2: directColourBytesOf<2>(context, direct, rgb); break;
    case 4: directColourBytesOf<4>(context, direct, rgb); break;
    default: break;
    }
}

void colourSpecBytes(const CgiContext *context, const CgiColrSpec *in, CgiColrSpec8 *out) {
    const uint16_t precision = context->colourPrecision;
    out->model = in->model;
    out->tint = signedSlot(context->integerPrecision, &in->tint);
    out->field3 = in->field3;
    out->field4 = signedSlot(context->integerPrecision, &in->field4);
    out->field5 = in->field5;
    switch (in->model) {
    case CGI_COLR_CMYK:
    case CGI_COLR_GREY:
        // Each component's low byte; nothing under a precision without slots.
        if (slotWidth(precision) == 0) break;
        for (int i = 0; i < (in->model == CGI_COLR_CMYK ? 4 : 1); ++i) {
            out->component[i] = static_cast<uint8_t>(unsignedSlot(precision, componentSlot(in->component, i)));
        }
        break;
    default: directColourBytes(context, in->component, out->component); break;
    }
}

void colourSpecSlots(const CgiContext *context, CgiColrSpec *out, const CgiColrSpec8 *in) {
    const uint16_t precision = context->colourPrecision;
    out->model = in->model;
    storeSlot(context->integerPrecision, &out->tint, static_cast<uint32_t>(in->tint));
    out->field3 = in->field3;
    storeSlot(context->integerPrecision, &out->field4, static_cast<uint32_t>(in->field4));
    out->field5 = in->field5;
    switch (in->model) {
    case CGI_COLR_CMYK:
    case CGI_COLR_GREY:
        for (int i = 0; i < (in->model == CGI_COLR_CMYK ? 4 : 1); ++i) {
            storeSlot(precision, componentSlot(out->component, i), in->component[i]);
        }
        break;
    default: directColourSlots(context, in->component, out->component); break;
    }
}

void directColourSlots(const CgiContext *context, const uint8_t *rgb, void *direct) {
    for (int i = 0; i < 3; ++i) {
        ExtentRange range;
        if (!colourExtentRange(context, i, &range)) return;
        // In 64 bits: at 32-bit precision (white - black) x 255 overflows 32.
        uint64_t scaled = uint64_t{range.hi - range.lo} * rgb[i] / 255u;
        storeSlot(context->colourPrecision, componentSlot(direct, i), range.lo + static_cast<uint32_t>(scaled));
    }
}

extern "C" {

void _Ccd_to_Vcd(CGIHANDLE handle, const void *direct, uint8_t *rgb) {
    if (CgiGlobalLock(handle) == nullptr) return;
    directColourBytes(handle, direct, rgb);
}

void _Vcd_to_Ccd(CGIHANDLE handle, const uint8_t *rgb, void *direct) {
    if (CgiGlobalLock(handle) == nullptr) return;
    directColourSlots(handle, rgb, direct);
}

void _Ccmgrey_to_Vcmgrey(CGIHANDLE handle, const void *slot, uint8_t *grey) {
    if (CgiGlobalLock(handle) == nullptr) return;
    if (slotWidth(handle->colourPrecision) == 0) return;
    *grey = static_cast<uint8_t>(unsignedSlot(handle->colourPrecision, slot));
}

void _Vcmgrey_to_Ccmgrey(CGIHANDLE handle, void *slot, const uint8_t *grey) {
    if (CgiGlobalLock(handle) == nullptr) return;
    storeSlot(handle->colourPrecision, slot, *grey);
}

void _Ccmcmyk_to_Vcmcmyk(CGIHANDLE handle, const void *slots, uint8_t *cmyk) {
    if (CgiGlobalLock(handle) == nullptr) return;
    for (int i = 0; i < 4; ++i) _Ccmgrey_to_Vcmgrey(handle, componentSlot(slots, i), &cmyk[i]);
}

void _Vcmcmyk_to_Ccmcmyk(CGIHANDLE handle, void *slots, const uint8_t *cmyk) {
    if (CgiGlobalLock(handle) == nullptr) return;
    for (int i = 0; i < 4; ++i) _Vcmgrey_to_Ccmgrey(handle, componentSlot(slots, i), &cmyk[i]);
}

void _Ccdd_to_Vcdd(CGIHANDLE handle, const CgiColrSpec *in, CgiColrSpec8 *out) {
    if (CgiGlobalLock(handle) == nullptr) return;
    colourSpecBytes(handle, in, out);
}

void _Vcdd_to_Ccdd(CGIHANDLE handle, CgiColrSpec *out, const CgiColrSpec8 *in) {
    if (CgiGlobalLock(handle) == nullptr) return;
    colourSpecSlots(handle, out, in);
}

}  // extern "C"
