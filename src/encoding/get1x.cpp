// Readers of the 1.x element encoding.  A driver answers an inquiry through
// its read operation, which fills the operand area of the element buffer;
// the reply header reader asks for it and keeps the reply's length, and each
// reader converts its items from the read position into the producer's slots
// and moves on.  Items are packed, and no reader reads past the reply.  On a
// context that also holds a 2.0 element buffer (one the emulator switched),
// each reader then hands the same call to its 2.0 twin, whose result stands.

#include <cstring>

#include "encoding/put1x_internal.h"
#include "encoding/put20_internal.h"
#include "twem/convert.h"
#include "twem/driver.h"
#include "twem/encoding1x.h"
#include "twem/encoding20.h"
#include "twem/helpers.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kReplyClearedBytes = 12;
constexpr uint32_t kMaxReadLength = 0xFFFF;  // the kind-0 entry takes a 16-bit length
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kRealBytes = 8;
constexpr uint32_t kPointBytes = 16;

CgiElementBuffer *element1x(const CgiContext *context) {
    return reinterpret_cast<CgiElementBuffer *>(context->buffer1x);
}

// The reply's bytes: the driver's result as the header reader stored it,
// taken as no bytes when negative and never more than the operand area.
uint32_t replyLength(const CgiContext *context) {
    auto length = static_cast<int32_t>(element1x(context)->length);
    if (length < 0) return 0;
    uint32_t room = context->capacity - CGI_ELEMENT_HEADER_SIZE;
    return uint32_t(length) < room ? uint32_t(length) : room;
}

uint32_t replyLeft1x(const CgiContext *context) {
    if (context->buffer1x == nullptr) return 0;
    auto start = reinterpret_cast<uintptr_t>(context->buffer1x) + CGI_ELEMENT_HEADER_SIZE;
    auto position = reinterpret_cast<uintptr_t>(context->cursor1x);
    uintptr_t end = start + replyLength(context);
    if (position < start || position > end) return 0;
    return static_cast<uint32_t>(end - position);
}

// Reads count items of itemBytes from the read position into slots
// slotBytes apart: only the items the reply holds, so a count larger than
// the reply leaves the later slots as they are.
template <typename Convert>
void readItems(CgiContext *context, int32_t count, uint32_t itemBytes, void *slots, uint32_t slotBytes,
               Convert convert) {
    if (count <= 0) return;
    uint64_t items = replyLeft1x(context) / itemBytes;
    if (items > uint64_t(count)) items = uint64_t(count);
    const uint8_t *at = context->cursor1x;
    auto *out = static_cast<uint8_t *>(slots);
    for (uint64_t i = 0; i < items; ++i) convert(at + i * itemBytes, out + i * slotBytes);
    context->cursor1x += items * itemBytes;
}

// A reply's float into a real slot of the 32-bit (form 0) or 64-bit (form
// 1) float form; a slot of any other form is left as the caller had it.
void storeFloat(uint16_t form, uint8_t *slot, double value) {
    if (form == 0 || form == 1) encodeReal(form, slot, value);
}

void readWords(CgiContext *context, int32_t n, void *slots, uint32_t slotBytes, uint16_t precision) {
    readItems(context, n, kWordBytes, slots, slotBytes,
              [precision](const uint8_t *item, uint8_t *slot) { storeSlot(precision, slot, load<uint32_t>(item)); });
}

void readDirectColours(CgiContext *context, int32_t n, void *slots) {
    uint16_t precision = context->colourPrecision;
    readItems(context, n, 3, slots, CGI_DIRECT_COLOUR_SLOT_BYTES, [precision](const uint8_t *item, uint8_t *slot) {
        for (uint32_t k = 0; k < 3; ++k) storeSlot(precision, slot + k * CGI_INT_SLOT_BYTES, item[k]);
    });
}

// The reader's own work, then its 2.0 twin on a context that holds a 2.0
// buffer as well.
template <typename Own>
void withTwin(CgiContext *context, int32_t n, void *slots, Own own, void (*twin)(CgiContext *, int32_t, void *)) {
    own();
    if (context->buffer20 != nullptr) twin(context, n, slots);
}

// One width value through the VDC reader slot, as a float64.
void readWidths(CgiContext *context, int32_t n, void *slots) {
    auto *out = static_cast<uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        CgiRealSlot scratch{};
        readOperands(context, CGI_R_VDC, 1, &scratch);
        store(out + size_t(i) * CGI_REAL_SLOT_BYTES, _Cvdcslot_to_CDOUBLE(context, &scratch));
    }
}

}  // namespace

uint32_t replyBytesLeft(const CgiContext *context) {
    if (!context->encoding20) return replyLeft1x(context);
    if (context->buffer20 == nullptr) return 0;
    auto start = reinterpret_cast<uintptr_t>(context->buffer20);
    auto position = reinterpret_cast<uintptr_t>(context->cursor20);
    if (position < start || position - start > context->capacity) return 0;
    return static_cast<uint32_t>(context->capacity - (position - start));
}

extern "C" {

int32_t _Cget_hdr(CgiContext *context, int16_t code) {
    if (CgiElementBuffer *element = element1x(context)) {
        uint8_t *area = context->buffer1x + CGI_ELEMENT_HEADER_SIZE;
        context->cursor1x = area;
        std::memset(area, 0, kReplyClearedBytes);
        uint32_t room = context->capacity - CGI_ELEMENT_HEADER_SIZE;
        if (room > kMaxReadLength) room = kMaxReadLength;
        auto result = static_cast<int16_t>(_cgi_in(context, 0, area, room));
        element->code = code;
        element->length = static_cast<uint32_t>(int32_t{result});
    }
    if (context->buffer20 != nullptr) _Cget20_hdr(context, code);
    return 0;
}

void _Cget_end(CgiContext *context) {
    if (CgiElementBuffer *element = element1x(context)) {
        element->code = 0;
        element->length = 0;
        context->cursor1x = context->buffer1x + CGI_ELEMENT_HEADER_SIZE;
    }
    if (context->buffer20 != nullptr) _Cget20_end(context);
}

void _Cget_i(CgiContext *context, int32_t n, void *slots) {
    withTwin(context, n, slots, [&] { readWords(context, n, slots, CGI_INT_SLOT_BYTES, context->integerPrecision); },
             _Cget20_i);
}

void _Cget_ix(CgiContext *context, int32_t n, void *slots) {
    withTwin(context, n, slots, [&] { readWords(context, n, slots, CGI_INT_SLOT_BYTES, context->indexPrecision); },
             _Cget20_ix);
}

void _Cget_name(CgiContext *context, int32_t n, void *slots) {
    withTwin(context, n, slots, [&] { readWords(context, n, slots, CGI_INT_SLOT_BYTES, context->namePrecision); },
             _Cget20_name);
}

void _Cget_ci(CgiContext *context, int32_t n, void *slots) {
    withTwin(context, n, slots,
             [&] { readWords(context, n, slots, kColourSpecBytes, context->colourIndexPrecision); }, _Cget20_ci);
}

void _Cget_enum(CgiContext *context, int32_t n, void *values) {
    withTwin(context, n, values,
             [&] {
                 readItems(context, n, 2, values, 2,
                           [](const uint8_t *item, uint8_t *slot) { std::memcpy(slot, item, 2); });
             },
             _Cget20_enum);
}

void _Cget_real(CgiContext *context, int32_t n, void *slots) {
    uint16_t form = context->realPrecisionForm;
    withTwin(context, n, slots,
             [&] {
                 readItems(context, n, kRealBytes, slots, CGI_REAL_SLOT_BYTES,
                           [form](const uint8_t *item, uint8_t *slot) { storeFloat(form, slot, load<double>(item)); });
             },
             _Cget20_real);
}

void _Cget_vdc(CgiContext *context, int32_t n, void *slots) {
    double scale = context->vdcMapping1x[kXScale];
    withTwin(context, n, slots,
             [&] {
                 readItems(context, n, kRealBytes, slots, CGI_REAL_SLOT_BYTES,
                           [context, scale](const uint8_t *item, uint8_t *slot) {
                               encodeVdc(context, slot, load<double>(item) / scale, kVdcReply1x);
                           });
             },
             _Cget20_vdc);
}

void _Cget_pts(CgiContext *context, int32_t n, void *slots) {
    const double *m = context->vdcMapping1x;
    withTwin(context, n, slots,
             [&] {
                 readItems(context, n, kPointBytes, slots, CGI_POINT_SLOT_BYTES,
                           [context, m](const uint8_t *item, uint8_t *slot) {
                               encodeVdc(context, slot, load<double>(item) / m[kXScale] + m[kXOrigin], kVdcReply1x);
                               encodeVdc(context, slot + offsetof(Cvpoint, y),
                                         load<double>(item + kRealBytes) / m[kYScale] + m[kYOrigin], kVdcReply1x);
                           });
             },
             _Cget20_pts);
}

void _Cget_dc(CgiContext *context, int32_t n, void *slots) {
    withTwin(context, n, slots,
             [&] {
                 readItems(context, n, kPointBytes, slots, CGI_POINT_SLOT_BYTES,
                           [context](const uint8_t *item, uint8_t *slot) { storeDevicePoint(context, item, slot); });
             },
             _Cget20_dc);
}

void _Cget_cd(CgiContext *context, int32_t n, void *slots) {
    withTwin(context, n, slots, [&] { readDirectColours(context, n, slots); }, _Cget20_cd);
}

// Each colour operand is read once, as what the 1.x colour operand writer
// sends in the context's modes: a direct colour into the slot's first three
// component slots, or a colour index into its first word.
void _Cget_co(CgiContext *context, int32_t n, void *slots) {
    auto *out = static_cast<uint8_t *>(slots);
    const bool direct = colourOperandIsDirect1x(context);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t *slot = out + size_t(i) * kColourSpecBytes;
        if (direct) {
            readDirectColours(context, 1, slot);
        } else {
            readWords(context, 1, slot, kColourSpecBytes, context->colourIndexPrecision);
        }
    }
}

void _Cget_data_record(CgiContext *context, int32_t n, void *data) {
    withTwin(context, n, data,
             [&] { readItems(context, n, 1, data, 1, [](const uint8_t *item, uint8_t *out) { *out = *item; }); },
             _Cget20_data_record);
}

void _Cget_string(CgiContext *, int32_t, void *) {}

void _Cget_clist(CgiContext *, int32_t, void *) {}

void _Cget_lw(CgiContext *context, int32_t n, void *slots) {
    readWidths(context, n, slots);
}

void _Cget_ew(CgiContext *context, int32_t n, void *slots) {
    readWidths(context, n, slots);
}

void _Cget_ms(CgiContext *context, int32_t n, void *slots) {
    readWidths(context, n, slots);
}

}  // extern "C"
