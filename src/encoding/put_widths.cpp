// The width writers: line width, edge width and marker size, each item one
// VDC value, scaled from a real when its spec mode is scaled.

#include <cstdint>

#include "encoding/context_internal.h"
#include "twem/convert.h"
#include "twem/encoding1x.h"
#include "twem/errors.h"
#include "twem/slots.h"

namespace {

constexpr uint16_t kScaled = 1;
constexpr double kWidthDivisor = 1000.0;
constexpr double kMarkerDivisor = 100.0;  // marker sizes scale by a tenth of the widths' divisor

void writeWidths(CgiContext *context, int32_t n, const void *slots, uint16_t mode, double divisor) {
    if (n < 0) {
        dropElement(context, CGI_ERR_BAD_OPERAND);
        return;
    }
    const auto *in = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *item = in + size_t(i) * CGI_REAL_SLOT_BYTES;
        if (mode == kScaled) {
            CgiRealSlot vdc{};
            _Creal_to_scaled_Cvdc(context, &vdc, item, context->vdcExtentSize / divisor);
            writeOperands(context, CGI_W_VDC, 1, &vdc);
        } else {
            writeOperands(context, CGI_W_VDC, 1, item);
        }
    }
}

}  // namespace

extern "C" {

void _Creal_to_scaled_Cvdc(CgiContext *context, void *vdcSlot, const void *realSlot, double factor) {
    _CDOUBLE_to_Cvdc(context, vdcSlot, _Creal_to_CDOUBLE(context, realSlot) * factor);
}

void _Cput_lw(CgiContext *context, int32_t n, const void *slots) {
    writeWidths(context, n, slots, context->lineWidthSpecMode, kWidthDivisor);
}

void _Cput_ew(CgiContext *context, int32_t n, const void *slots) {
    writeWidths(context, n, slots, context->edgeWidthSpecMode, kWidthDivisor);
}

void _Cput_ms(CgiContext *context, int32_t n, const void *slots) {
    writeWidths(context, n, slots, context->markerSizeSpecMode, kMarkerDivisor);
}

}  // extern "C"
