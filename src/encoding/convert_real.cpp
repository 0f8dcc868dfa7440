// Real, VDC and device-coordinate slots: decoding them into doubles and
// encoding doubles into them by the real precision forms (float32, float64,
// fixed 16.16, fixed 32.32) and the VDC type and precisions, with the one
// VDC encoder that the value converters and the reply readers share, and
// the well-defined conversion of doubles to integers.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "encoding/convert_internal.h"
#include "twem/convert.h"
#include "twem/helpers.h"

namespace {

template <typename T>
T load(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void store(uint8_t *at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Fixed-point slots hold the sign in the top bit of the whole part and the
// magnitude below it, so the encoders write the magnitude and the sign
// separately: a negative value then reads back as itself.  A value beyond
// the whole part keeps the low bits of its magnitude; NaN and infinities give
// the largest magnitude with their sign.
void encodeFixed16(uint8_t *slot, double value) {
    float x = narrowToFloat(value);
    uint16_t whole = 0x7FFF;
    uint16_t fraction = 0xFFFF;
    if (std::isfinite(x)) {
        float magnitude = std::fabs(x);
        float integral = std::trunc(magnitude);
        whole = static_cast<uint16_t>(truncatedLowBits(integral, 16) & 0x7FFFu);
        fraction = static_cast<uint16_t>(truncatedLowBits((magnitude - integral) * 65536.0f, 16));
    }
    if (std::isfinite(x) ? x < 0.0f : std::signbit(x)) whole |= 0x8000u;
    store(slot, whole);
    store(slot + 2, fraction);
}

void encodeFixed32(uint8_t *slot, double value) {
    uint32_t whole = 0x7FFFFFFFu;
    uint32_t fraction = 0xFFFFFFFFu;
    if (std::isfinite(value)) {
        double magnitude = std::fabs(value);
        double integral = std::trunc(magnitude);
        whole = truncatedLowBits(integral, 32) & 0x7FFFFFFFu;
        fraction = truncatedLowBits((magnitude - integral) * 4294967296.0, 32);
    }
    if (std::isfinite(value) ? value < 0.0 : std::signbit(value)) whole |= 0x80000000u;
    store(slot, whole);
    store(slot + 4, fraction);
}

// The bits of an integer VDC value at a VDC integer precision: 16, or 32 at
// 24 and 32; 0 for a precision without a layout.
unsigned vdcIntegerBits(uint16_t precision) {
    switch (precision) {
    case 16: return 16;
    case 24:
    case 32: return 32;
    default: return 0;
    }
}

}  // namespace

uint32_t truncatedLowBitsBeyond(double value, unsigned bits) {
    const uint64_t modulus = uint64_t{1} << bits;
    const auto mostNegative = static_cast<uint32_t>(modulus >> 1);
    if (!std::isfinite(value)) return std::signbit(value) ? mostNegative : mostNegative - 1;
    // fmod is exact, so this is the exact residue of the truncated value.
    double residue = std::fmod(std::trunc(value), static_cast<double>(modulus));
    if (residue < 0.0) residue += static_cast<double>(modulus);
    return static_cast<uint32_t>(residue);
}

bool decodeReal(uint16_t form, const uint8_t *slot, double *out) {
    switch (form) {
    case 0:
        *out = load<float>(slot);
        return true;
    case 1:
        *out = load<double>(slot);
        return true;
    case 2: {  // 16.16 in single precision; an all-ones fraction reads as 1.0
        auto whole = load<uint16_t>(slot);
        auto fraction = load<uint16_t>(slot + 2);
        float value = static_cast<float>(whole & 0x7FFFu) + static_cast<float>(fraction) / 65535.0f;
        *out = (whole & 0x8000u) ? -value : value;
        return true;
    }
    case 3: {  // 32.32 in double precision
        auto whole = load<uint32_t>(slot);
        auto fraction = load<uint32_t>(slot + 4);
        double value = static_cast<double>(whole & 0x7FFFFFFFu) + static_cast<double>(fraction) / 4294967295.0;
        *out = (whole & 0x80000000u) ? -value : value;
        return true;
    }
    default:
        return false;
    }
}

bool decodeVdc(const CgiContext *context, const uint8_t *slot, double *out) {
    switch (context->vdcType) {
    case 0:
        switch (vdcIntegerBits(context->vdcIntegerPrecision)) {
        case 16:
            *out = load<int16_t>(slot);
            return true;
        case 32:
            *out = load<int32_t>(slot);
            return true;
        default:
            return false;
        }
    case 1:
        return decodeReal(context->vdcRealPrecisionForm, slot, out);
    default:
        return false;
    }
}

void encodeReal(uint16_t form, uint8_t *slot, double value) {
    switch (form) {
    case 0:
        store(slot, narrowToFloat(value));
        break;
    case 1:
        store(slot, value);
        break;
    case 2:
        encodeFixed16(slot, value);
        break;
    case 3:
        encodeFixed32(slot, value);
        break;
    default:
        break;
    }
}

void encodeVdc(const CgiContext *context, uint8_t *slot, double value, VdcEncoding encoding) {
    switch (context->vdcType) {
    case 0: {
        const unsigned bits = vdcIntegerBits(context->vdcIntegerPrecision);
        if (bits == 0) break;
        const uint32_t word = encoding.rounding == VdcRounding::HalfAwayFromZero
                                  ? static_cast<uint32_t>(roundd(value))
                                  : truncatedLowBits(value, bits);
        if (bits == 16) {
            store(slot, static_cast<uint16_t>(word));
        } else {
            store(slot, word);
        }
        break;
    }
    case 1: {
        const uint16_t form = context->vdcRealPrecisionForm;
        if (encoding.fixedPointForms || form == 0 || form == 1) encodeReal(form, slot, value);
        break;
    }
    default:
        break;
    }
}

void storeDevicePoint(const CgiContext *context, const uint8_t *item, uint8_t *slot) {
    if (context->vdcType == 1) {
        std::memcpy(slot, item, CGI_POINT_SLOT_BYTES);
    } else if (context->vdcType == 0) {
        for (uint32_t half = 0; half < 2; ++half) {
            const double value = load<double>(item + half * sizeof(double));
            store(slot + half * CGI_REAL_SLOT_BYTES, static_cast<uint16_t>(truncatedLowBits(value, 16)));
        }
    }
}

extern "C" {

double _Creal_to_CDOUBLE(CGIHANDLE handle, const void *slot) {
    if (CgiGlobalLock(handle) == nullptr) return 0.0;
    double value = 0.0;
    decodeReal(handle->realPrecisionForm, static_cast<const uint8_t *>(slot), &value);
    return value;
}

double _Cvdc_to_CDOUBLE(CGIHANDLE handle, const void *slot) {
    if (CgiGlobalLock(handle) == nullptr) return 0.0;
    double value = 0.0;
    decodeVdc(handle, static_cast<const uint8_t *>(slot), &value);
    return value;
}

void _CDOUBLE_to_Creal(CGIHANDLE handle, void *slot, double value) {
    if (CgiGlobalLock(handle) == nullptr) return;
    encodeReal(handle->realPrecisionForm, static_cast<uint8_t *>(slot), value);
}

void _CDOUBLE_to_Cvdc(CGIHANDLE handle, void *slot, double value) {
    if (CgiGlobalLock(handle) == nullptr) return;
    encodeVdc(handle, static_cast<uint8_t *>(slot), value, kVdcConverter);
}

void _CDOUBLE_to_Cdc(CGIHANDLE handle, void *slot, double value) {
    if (CgiGlobalLock(handle) == nullptr) return;
    encodeVdc(handle, static_cast<uint8_t *>(slot), value, kVdcConverter);
}

}  // extern "C"
