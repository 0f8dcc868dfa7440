// Readers of the 2.0 element encoding.  A driver answers an inquiry in place:
// it writes the answer's operands into the element buffer from offset 0; the
// reply header reader puts the read position there and each reader converts
// its items into the producer's slots and moves on.  Items are packed (no
// reader aligns), and no reader reads past the element buffer.

#include <cstring>

#include "encoding/put20_internal.h"
#include "twem/encoding20.h"
#include "twem/helpers.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kRealBytes = 8;
constexpr uint32_t kPointBytes = sizeof(CgiPoint20);

// Reads count items of itemBytes from the read position into slots
// slotBytes apart: only the items that lie inside the element buffer, so a
// count larger than the answer leaves the later slots as they are.
template <typename Convert>
void readItems(CgiContext *context, int32_t count, uint32_t itemBytes, void *slots, uint32_t slotBytes,
               Convert convert) {
    uint8_t *buffer = context->buffer20;
    if (buffer == nullptr || count <= 0) return;
    auto start = reinterpret_cast<uintptr_t>(buffer);
    auto position = reinterpret_cast<uintptr_t>(context->cursor20);
    if (position < start || position - start > context->capacity) return;
    uint64_t items = (context->capacity - (position - start)) / itemBytes;
    if (items > uint64_t(count)) items = uint64_t(count);
    const uint8_t *at = context->cursor20;
    auto *out = static_cast<uint8_t *>(slots);
    for (uint64_t i = 0; i < items; ++i) convert(at + i * itemBytes, out + i * slotBytes);
    context->cursor20 += items * itemBytes;
}

void readWords(CgiContext *context, int32_t n, void *slots, uint32_t slotBytes, uint16_t precision) {
    readItems(context, n, kWordBytes, slots, slotBytes,
              [precision](const uint8_t *item, uint8_t *slot) { storeSlot(precision, slot, load<uint32_t>(item)); });
}

}  // namespace

extern "C" {

int32_t _Cget20_hdr(CgiContext *context, int16_t) {
    if (context->buffer20 != nullptr) context->cursor20 = context->buffer20;
    return 0;
}

void _Cget20_end(CgiContext *) {}

void _Cget20_i(CgiContext *context, int32_t n, void *slots) {
    readWords(context, n, slots, CGI_INT_SLOT_BYTES, context->integerPrecision);
}

void _Cget20_ix(CgiContext *context, int32_t n, void *slots) {
    readWords(context, n, slots, CGI_INT_SLOT_BYTES, context->indexPrecision);
}

void _Cget20_name(CgiContext *context, int32_t n, void *slots) {
    readWords(context, n, slots, CGI_INT_SLOT_BYTES, context->namePrecision);
}

void _Cget20_ci(CgiContext *context, int32_t n, void *slots) {
    readWords(context, n, slots, kColourSpecBytes, context->colourIndexPrecision);
}

void _Cget20_enum(CgiContext *context, int32_t n, void *values) {
    readItems(context, n, 2, values, 2, [](const uint8_t *item, uint8_t *slot) { std::memcpy(slot, item, 2); });
}

void _Cget20_real(CgiContext *context, int32_t n, void *slots) {
    uint16_t form = context->realPrecisionForm;
    readItems(context, n, kRealBytes, slots, CGI_REAL_SLOT_BYTES,
              [form](const uint8_t *item, uint8_t *slot) { encodeReal(form, slot, load<double>(item)); });
}

void _Cget20_vdc(CgiContext *context, int32_t n, void *slots) {
    double scale = context->vdcMapping1x[kXScale];
    readItems(context, n, kRealBytes, slots, CGI_REAL_SLOT_BYTES, [context, scale](const uint8_t *item, uint8_t *slot) {
        encodeVdc(context, slot, load<double>(item) / scale, kVdcReply20);
    });
}

void _Cget20_pts(CgiContext *context, int32_t n, void *slots) {
    const double *m = context->vdcMapping1x;
    readItems(context, n, kPointBytes, slots, CGI_POINT_SLOT_BYTES, [context, m](const uint8_t *item, uint8_t *slot) {
        encodeVdc(context, slot, load<double>(item + offsetof(CgiPoint20, x)) / m[kXScale] + m[kXOrigin], kVdcReply20);
        encodeVdc(context, slot + offsetof(Cvpoint, y),
                  load<double>(item + offsetof(CgiPoint20, y)) / m[kYScale] + m[kYOrigin], kVdcReply20);
    });
}

void _Cget20_dc(CgiContext *context, int32_t n, void *slots) {
    readItems(context, n, kPointBytes, slots, CGI_POINT_SLOT_BYTES,
              [context](const uint8_t *item, uint8_t *slot) { storeDevicePoint(context, item, slot); });
}

void _Cget20_cd(CgiContext *context, int32_t n, void *slots) {
    uint16_t precision = context->colourPrecision;
    readItems(context, n, 3, slots, CGI_DIRECT_COLOUR_SLOT_BYTES, [precision](const uint8_t *item, uint8_t *slot) {
        for (uint32_t k = 0; k < 3; ++k) storeSlot(precision, slot + k * CGI_INT_SLOT_BYTES, item[k]);
    });
}

void _Cget20_data_record(CgiContext *context, int32_t n, void *data) {
    readItems(context, n, 1, data, 1, [](const uint8_t *item, uint8_t *out) { *out = *item; });
}

void _Cget20_string(CgiContext *, int32_t, void *) {}

void _Cget20_clist(CgiContext *, int32_t, void *) {}

}  // extern "C"
