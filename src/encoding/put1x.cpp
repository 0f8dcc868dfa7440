// Writers of the 1.x element encoding: the header, the end (which sends the
// element through the kind-0 entry), the operand kinds whose bytes differ
// from the 2.0 encoding (VDC values and points through the 1.x VDC mapping,
// device points, direct colours, colour operands, fonts, structures), and
// the kinds whose bytes are the same in both encodings, which are the 2.0
// writers under their 1.x names.

#include <cstring>

#include "encoding/put1x_internal.h"
#include "encoding/put20_internal.h"
#include "encoding/table_lookup_internal.h"
#include "twem/convert.h"
#include "twem/driver.h"
#include "twem/encoding1x.h"
#include "twem/encoding20.h"
#include "twem/errors.h"
#include "twem/helpers.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kRealBytes = 8;
constexpr uint32_t kPointBytes = 16;          // x and y
constexpr uint32_t kFlaggedPointBytes = 24;   // x, y, the u16 flag at 16, 6 pad bytes
constexpr uint32_t kPointRoomBytes = 24;      // room made per point, one point more than written
constexpr uint32_t kFlagBytes = 2;
constexpr uint32_t kPointPadBytes = kFlaggedPointBytes - kPointBytes - kFlagBytes;
constexpr uint32_t kDirectColourBytes = 3;
constexpr uint32_t kFontRecordBytes = sizeof(CgiFontRecord);

// One VDC slot as the integer the 1.x encoding carries: (v - origin) x scale
// rounded half away from zero.  False, with nothing to write, for a VDC type
// or precision the slots have no decoding for.
bool mappedValue(const CgiContext *context, const uint8_t *slot, double origin, double scale, double *out) {
    double value;
    if (!decodeVdc(context, slot, &value)) return false;
    *out = roundd((value - origin) * scale);
    return true;
}

// Points of slotBytes slots written as itemBytes items, x and y through the
// 1.x VDC mapping; flag(slot, item) writes what follows x and y.
template <typename Flag>
void writePoints(CgiContext *context, int32_t n, const void *slots, uint32_t slotBytes, uint32_t itemBytes,
                 Flag flag) {
    uint8_t *at = beginOperand(context, n, kRealBytes, kPointRoomBytes, int64_t{n} + 1);
    if (at == nullptr) return;
    const double *m = context->vdcMapping1x;
    const auto *in = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *slot = in + size_t(i) * slotBytes;
        uint8_t *point = at + size_t(i) * itemBytes;
        double value;
        if (mappedValue(context, slot, m[kXOrigin], m[kXScale], &value)) store(point, value);
        if (mappedValue(context, slot + offsetof(Cvpoint, y), m[kYOrigin], m[kYScale], &value))
            store(point + kRealBytes, value);
        flag(slot, point);
    }
    advance(context, uint32_t(n) * itemBytes);
}

// Whether an operand of count items can be written: an element is being
// written and the count is not negative (a negative one drops the element).
bool acceptCount(CgiContext *context, int32_t count) {
    if (activeElement(context) == nullptr) return false;
    if (count < 0) {
        dropElement(context, CGI_ERR_BAD_OPERAND);
        return false;
    }
    return true;
}

// A producer's font name, terminated within its field.
void fontName(const CgiFontRecord &slot, char (&name)[CGI_FONT_NAME_BYTES]) {
    size_t length = strnlen(slot.name, sizeof name - 1);
    std::memcpy(name, slot.name, length);
    name[length] = 0;
}

}  // namespace

extern "C" {

void _Cput_hdr(CgiContext *context, int16_t code) {
    // The older encoding has no font-record element: the font writer sends
    // index words under TEXT FONT INDEX.
    if (code == CGI_EL_TEXT_FONT) code = CGI_EL_TEXT_FONT_INDEX;
    startElement(context, code);
}

int32_t _Cput_end(CgiContext *context) {
    CgiElementBuffer *element = activeElement(context);
    if (element == nullptr) return 1;
    const uint32_t total = CGI_ELEMENT_HEADER_SIZE + element->length;
    const bool send = element->code != 0;
    int16_t result = -1;
    if (send) result = static_cast<int16_t>(_cgi_out(context, 0, element, total, 0));
    element->code = 0;
    element->length = 0;
    activeCursor(context) = activeBuffer(context) + CGI_ELEMENT_HEADER_SIZE;
    // The driver answers with the bytes it took, in 16 bits: an element over
    // 32,767 bytes taken whole is a success too.
    if (send && static_cast<uint16_t>(result) == total) return 0;
    return static_cast<int16_t>(-result);
}

void _Cput_i(CgiContext *context, int32_t n, const void *slots) {
    _Cput20_i(context, n, slots);
}

void _Cput_ix(CgiContext *context, int32_t n, const void *slots) {
    _Cput20_ix(context, n, slots);
}

void _Cput_name(CgiContext *context, int32_t n, const void *slots) {
    _Cput20_name(context, n, slots);
}

void _Cput_ci(CgiContext *context, int32_t n, const void *slots) {
    _Cput20_ci(context, n, slots);
}

void _Cput_enum(CgiContext *context, int32_t n, const void *values) {
    _Cput20_enum(context, n, values);
}

// Fixed-point real slots are converted as the 2.0 encoding converts them,
// so that a driver never receives eight unwritten bytes for a value.
void _Cput_real(CgiContext *context, int32_t n, const void *slots) {
    _Cput20_real(context, n, slots);
}

void _Cput_vdc(CgiContext *context, int32_t n, const void *slots) {
    uint8_t *at = beginOperand(context, n, kRealBytes, kRealBytes, n);
    if (at == nullptr) return;
    const double scale = context->vdcMapping1x[kXScale];
    const auto *in = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        double value;
        if (mappedValue(context, in + size_t(i) * CGI_REAL_SLOT_BYTES, 0.0, scale, &value))
            store(at + size_t(i) * kRealBytes, value);
    }
    advance(context, uint32_t(n) * kRealBytes);
}

void _Cput_pts(CgiContext *context, int32_t n, const void *slots) {
    writePoints(context, n, slots, CGI_POINT_SLOT_BYTES, kPointBytes, [](const uint8_t *, uint8_t *) {});
}

void _Cput_fpts(CgiContext *context, int32_t n, const void *slots) {
    writePoints(context, n, slots, CGI_FLAGGED_POINT_SLOT_BYTES, kFlaggedPointBytes,
                [](const uint8_t *slot, uint8_t *point) {
                    std::memcpy(point + 2 * kRealBytes, slot + offsetof(CvpointFlag, flag), kFlagBytes);
                    // Zeros, so that nothing of an earlier element shows through the pad.
                    std::memset(point + 2 * kRealBytes + kFlagBytes, 0, kPointPadBytes);
                });
}

void _Cput_dc(CgiContext *context, int32_t n, const void *slots) {
    uint8_t *at = beginOperand(context, n, kRealBytes, kPointRoomBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *slot = in + size_t(i) * CGI_POINT_SLOT_BYTES;
        uint8_t *point = at + size_t(i) * kPointBytes;
        if (context->vdcType == 1) {
            std::memcpy(point, slot, kPointBytes);
        } else if (context->vdcType == 0) {
            store<double>(point, load<int16_t>(slot));
            store<double>(point + kRealBytes, load<int16_t>(slot + offsetof(Cvpoint, y)));
        }
    }
    advance(context, uint32_t(n) * kPointBytes);
}

void _Cput_cd(CgiContext *context, int32_t n, const void *slots) {
    uint8_t *at = beginOperand(context, n, 1, kDirectColourBytes, n);
    if (at == nullptr) return;
    const uint16_t precision = context->colourPrecision;
    const auto *in = static_cast<const uint8_t *>(slots);
    // A colour precision without slots gives black rather than leftovers.
    std::memset(at, 0, size_t(n) * kDirectColourBytes);
    if (slotWidth(precision) != 0) {
        for (int32_t i = 0; i < n; ++i) {
            for (uint32_t k = 0; k < 3; ++k) {
                const uint8_t *component = in + size_t(i) * CGI_DIRECT_COLOUR_SLOT_BYTES + k * CGI_INT_SLOT_BYTES;
                at[size_t(i) * kDirectColourBytes + k] = static_cast<uint8_t>(unsignedSlot(precision, component));
            }
        }
    }
    advance(context, uint32_t(n) * kDirectColourBytes);
}

// Each colour goes out through the direct colour or colour index writer.
// The conversion is the 2.0 colour operand writer's, in the two modes this
// encoding can write; a colour turned into an index is entered in the
// emulator's palette first, so that the index found for it is its own.
void _Cput_co(CgiContext *context, int32_t n, const void *slots) {
    if (!acceptCount(context, n)) return;
    const uint32_t requested = context->requestedColourMode;
    if (requested != 0 && requested != 1 && requested != 3) return;
    const bool direct = colourOperandIsDirect1x(context);
    const uint32_t granted = direct ? 1 : 0;
    const bool collect = context->collectChartColours != 0 || (!direct && requested != 0);
    const auto *in = static_cast<const uint8_t *>(slots);
    ColourWork work;  // the working colour starts black once per call
    for (int32_t i = 0; i < n; ++i) {
        CgiColrSpec slot;
        std::memcpy(&slot, in + size_t(i) * kColourSpecBytes, sizeof slot);
        takeColour(context, slot, granted, collect, &work);
        if (direct) {
            writeOperands(context, CGI_W_DIRECT_COLOUR, 1, work.rgb.slots);
        } else {
            writeOperands(context, CGI_W_COLOUR_INDEX, 1, &work.index);
        }
    }
}

// One index word per font record, one after another.  A font the producer
// names is entered in the emulator's font table and goes out as its index
// there, the index a driver of this encoding selects fonts by.
void _Cput_font(CgiContext *context, int32_t n, const void *fonts) {
    uint8_t *at = beginOperand(context, n, kWordBytes, kFontRecordBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(fonts);
    uint32_t last = 0;
    for (int32_t i = 0; i < n; ++i) {
        CgiFontRecord slot;
        std::memcpy(&slot, in + size_t(i) * kFontRecordBytes, sizeof slot);
        uint32_t index = slot.index.u32;
        if (context->requestedFontMode != 0) {
            char name[CGI_FONT_NAME_BYTES];
            fontName(slot, name);
            collectFont(context, name);
            index = indexOfFont(context, name);
        }
        store<int32_t>(at + size_t(i) * kWordBytes, _pCix_to_CLONG(context, &index));
        last = index;
    }
    advance(context, uint32_t(n) * kWordBytes);
    if (context->grantedFontMode == 0) context->lastFontIndex = last;
}

void _Cput_string(CgiContext *context, int32_t n, const void *strings) {
    _Cput20_string(context, n, strings);
}

void _Cput_data_record(CgiContext *context, int32_t bytes, const void *data) {
    _Cput20_data_record(context, bytes, data);
}

void _Cput_clist(CgiContext *context, uint32_t bytes, const void *data, const void *integerSlot) {
    _Cput20_clist(context, bytes, data, integerSlot);
}

void _Cput_struct(CgiContext *context, int32_t bytes, const void *data) {
    uint8_t *at = beginOperand(context, bytes, kWordBytes, 1, int64_t{bytes} + kWordBytes);
    if (at == nullptr) return;
    if (bytes != 0) std::memcpy(at, data, size_t(bytes));
    advance(context, uint32_t(bytes));
}

void _Cput_struct_beg(CgiContext *context, int32_t alignment) {
    _Cput20_struct_beg(context, alignment);
}

void _Cput_struct_end(CgiContext *context, int32_t alignment) {
    _Cput20_struct_end(context, alignment);
}

}  // extern "C"
