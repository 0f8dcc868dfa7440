// Writers of the 2.0 element encoding: the header, the end (which sends the
// element) and the operand writers of every kind but colours
// (put20_colour.cpp) and fonts (put20_font.cpp).
// Each operand writer pads the operand length to its alignment, makes room
// for everything it writes, writes at the write position and advances
// position and length together.

#include <cstring>
#include <optional>

#include "encoding/put20_internal.h"
#include "encoding/vector_intrinsics_internal.h"
#include "twem/driver.h"
#include "twem/encoding1x.h"
#include "twem/encoding20.h"
#include "twem/errors.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kEscapeReserved = 8;
// A string operand's byte length travels as a signed 16-bit value.
constexpr uint32_t kMaxStringBytes = 32767;
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kRealBytes = 8;
constexpr uint32_t kMaxStructAlignment = 8;
// A point ends in its u16 flag and 6 pad bytes.
constexpr uint32_t kFlagBytes = 2;
constexpr uint32_t kPointPadBytes = 6;

void copyBytes(uint8_t *at, const void *data, size_t n) {
    if (n != 0) std::memcpy(at, data, n);
}

// Integer-like slots written as 32-bit words, sign- or zero-extended by the
// precision the operand kind reads them with.
void writeWords(CgiContext *context, int32_t n, const void *slots, uint16_t CgiContext::*precision,
                bool isSigned) {
    uint8_t *at = beginOperand(context, n, kWordBytes, kWordBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    uint16_t bits = context->*precision;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *slot = in + size_t(i) * kWordBytes;
        store<uint32_t>(at + size_t(i) * kWordBytes,
                        isSigned ? static_cast<uint32_t>(signedSlot(bits, slot)) : unsignedSlot(bits, slot));
    }
    advance(context, uint32_t(n) * kWordBytes);
}

// 8-byte slots written as float64 values; a slot without a decoding leaves
// its value unwritten.
template <typename Decode>
void writeDoubles(CgiContext *context, int32_t n, const void *slots, Decode decode) {
    uint8_t *at = beginOperand(context, n, kRealBytes, kRealBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        double value;
        if (decode(in + size_t(i) * kRealBytes, &value)) store(at + size_t(i) * kRealBytes, value);
    }
    advance(context, uint32_t(n) * kRealBytes);
}

// The decoding of a VDC slot is chosen once per operand (vdcSlotOf): the
// common forms inline, every other one (fixed point, or none) through
// decodeVdc.

// One VDC slot decoded by the form; false, with out unwritten, where
// decodeVdc has no decoding.
template <VdcSlot Kind>
inline bool decodeCoordinate(const CgiContext *context, const uint8_t *slot, double *out) {
    if constexpr (Kind == VdcSlot::Int16) {
        *out = load<int16_t>(slot);
    } else if constexpr (Kind == VdcSlot::Int32) {
        *out = load<int32_t>(slot);
    } else if constexpr (Kind == VdcSlot::Float32) {
        *out = load<float>(slot);
    } else if constexpr (Kind == VdcSlot::Float64) {
        *out = load<double>(slot);
    } else {
        return decodeVdc(context, slot, out);
    }
    return true;
}

// A decoder of VDC slots for the context's current VDC type and precision.
auto vdcDecoder(const CgiContext *context) {
    return [context, kind = vdcSlotOf(context)](const uint8_t *slot, double *out) {
        switch (kind) {
        case VdcSlot::Int16: return decodeCoordinate<VdcSlot::Int16>(context, slot, out);
        case VdcSlot::Int32: return decodeCoordinate<VdcSlot::Int32>(context, slot, out);
        case VdcSlot::Float32: return decodeCoordinate<VdcSlot::Float32>(context, slot, out);
        case VdcSlot::Float64: return decodeCoordinate<VdcSlot::Float64>(context, slot, out);
        default: return decodeCoordinate<VdcSlot::Other>(context, slot, out);
        }
    };
}

// The point operands: which slots they read and how their flags come.
enum class PointSlots {
    Plain,    // Cvpoint: flag 1
    Flagged,  // CvpointFlag: the slot's own flag
    Solid,    // Cvpoint3D: flag 1
};

template <PointSlots Slots>
struct PointShape;
template <>
struct PointShape<PointSlots::Plain> {
    static constexpr uint32_t dims = 2;
    static constexpr uint32_t slotBytes = CGI_POINT_SLOT_BYTES;
    static uint16_t flag(const uint8_t *) { return 1; }
};
template <>
struct PointShape<PointSlots::Flagged> {
    static constexpr uint32_t dims = 2;
    static constexpr uint32_t slotBytes = CGI_FLAGGED_POINT_SLOT_BYTES;
    static uint16_t flag(const uint8_t *slot) { return load<uint16_t>(slot + offsetof(CvpointFlag, flag)); }
};
template <>
struct PointShape<PointSlots::Solid> {
    static constexpr uint32_t dims = 3;
    static constexpr uint32_t slotBytes = CGI_POINT3_SLOT_BYTES;
    static uint16_t flag(const uint8_t *) { return 1; }
};

// A point's flag and its pad bytes as zeros, in one 8-byte store.
inline void storeFlagAndPad(uint8_t *at, uint16_t flag) {
    uint8_t tail[kFlagBytes + kPointPadBytes] = {};
    std::memcpy(tail, &flag, kFlagBytes);
    std::memcpy(at, tail, sizeof tail);
}

// The x and y of a two-coordinate point slot decoded into float64 values.
// The conversions are the exact ones of decodeCoordinate: int16 and int32
// widen exactly, float32 widens exactly (a signalling NaN comes out quiet,
// as a scalar widening makes it) and float64 slots are copied bit for bit.
#if defined(__SSE2__)
template <VdcSlot Kind>
inline __m128i coordinatePair(const uint8_t *slot) {
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i *>(slot));
    if constexpr (Kind == VdcSlot::Float64) return both;
    // The first 32-bit word of each half: x, then y.
    const __m128i words = _mm_shuffle_epi32(both, _MM_SHUFFLE(3, 2, 2, 0));
    if constexpr (Kind == VdcSlot::Int16) {
        return _mm_castpd_si128(_mm_cvtepi32_pd(_mm_srai_epi32(_mm_slli_epi32(words, 16), 16)));
    } else if constexpr (Kind == VdcSlot::Int32) {
        return _mm_castpd_si128(_mm_cvtepi32_pd(words));
    } else {
        return _mm_castpd_si128(_mm_cvtps_pd(_mm_castsi128_ps(words)));
    }
}
#endif

#if defined(__x86_64__)
// Eight points of two coordinates at a time where the processor has 512-bit
// vectors: eight point slots in, 192 bytes out in three stores, with the
// same conversions as coordinatePair.  Chosen when the library is loaded.
#define TWEM_WIDE_POINTS 1

// Eight point slots' coordinates as float64 values: x0 y0 .. x3 y3 in
// front, x4 y4 .. x7 y7 in back.
template <VdcSlot Kind>
__attribute__((target("avx512f"))) inline void coordinateOctet(const uint8_t *slots, __m512d *front,
                                                                 __m512d *back) {
    const __m512i low = _mm512_loadu_si512(slots);
    const __m512i high = _mm512_loadu_si512(slots + 64);
    if constexpr (Kind == VdcSlot::Float64) {
        *front = _mm512_castsi512_pd(low);
        *back = _mm512_castsi512_pd(high);
    } else {
        // The first 32-bit word of each 8-byte half.
        const __m512i evenWords = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        __m512i words = _mm512_permutex2var_epi32(low, evenWords, high);
        if constexpr (Kind == VdcSlot::Int16) words = _mm512_srai_epi32(_mm512_slli_epi32(words, 16), 16);
        const __m256i first = _mm512_castsi512_si256(words);
        const __m256i second = _mm512_extracti64x4_epi64(words, 1);
        if constexpr (Kind == VdcSlot::Float32) {
            *front = _mm512_cvtps_pd(_mm256_castsi256_ps(first));
            *back = _mm512_cvtps_pd(_mm256_castsi256_ps(second));
        } else {
            *front = _mm512_cvtepi32_pd(first);
            *back = _mm512_cvtepi32_pd(second);
        }
    }
}

// Plain point slots (flag 1) eight at a time; the number written.
template <VdcSlot Kind>
__attribute__((target("avx512f"))) uint32_t writePointOctets(uint8_t *at, const uint8_t *in, uint32_t n) {
    constexpr uint32_t slotBytes = CGI_POINT_SLOT_BYTES;
    constexpr uint32_t pointBytes = 3 * kRealBytes;
    // Where each output word comes from: the front (0-7) or back (8-15)
    // coordinates; the flag words are blended in after.
    const __m512i firstFrom = _mm512_set_epi64(5, 4, 0, 3, 2, 0, 1, 0);    // x0 y0 f0 x1 y1 f1 x2 y2
    const __m512i secondFrom = _mm512_set_epi64(10, 0, 9, 8, 0, 7, 6, 0);  // f2 x3 y3 f3 x4 y4 f4 x5
    const __m512i thirdFrom = _mm512_set_epi64(0, 15, 14, 0, 13, 12, 0, 11); // y5 f5 x6 y6 f6 x7 y7 f7
    const __m512d flags = _mm512_castsi512_pd(_mm512_set1_epi64(1));
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m512d front, back;
        coordinateOctet<Kind>(in + size_t(i) * slotBytes, &front, &back);
        auto *out = reinterpret_cast<double *>(at + size_t(i) * pointBytes);
        _mm512_storeu_pd(out, _mm512_mask_blend_pd(0b00100100, _mm512_permutex2var_pd(front, firstFrom, back), flags));
        _mm512_storeu_pd(out + 8,
                         _mm512_mask_blend_pd(0b01001001, _mm512_permutex2var_pd(front, secondFrom, back), flags));
        _mm512_storeu_pd(out + 16,
                         _mm512_mask_blend_pd(0b10010010, _mm512_permutex2var_pd(front, thirdFrom, back), flags));
    }
    return i;
}

#endif

// n points of one shape whose coordinates have one decoding: each
// coordinate decoded from its 8-byte slot, then the flag and pad.  Two
// points of two coordinates are 48 bytes, which go out in three 16-byte
// stores where the machine has them.
template <PointSlots Slots, VdcSlot Kind>
void writePointRun(const CgiContext *context, uint8_t *at, const uint8_t *in, uint32_t n) {
    using Shape = PointShape<Slots>;
    constexpr uint32_t pointBytes = Shape::dims * kRealBytes + kRealBytes;
    uint32_t i = 0;
#if defined(TWEM_WIDE_POINTS)
    if constexpr (Slots == PointSlots::Plain && Kind != VdcSlot::Other) {
        if (kWidePointsRun) i = writePointOctets<Kind>(at, in, n);
    }
#endif
#if defined(__SSE2__)
    if constexpr (Shape::dims == 2 && Kind != VdcSlot::Other) {
        for (; i + 2 <= n; i += 2) {
            const uint8_t *slot = in + size_t(i) * Shape::slotBytes;
            auto *point = reinterpret_cast<__m128i *>(at + size_t(i) * pointBytes);
            const __m128i first = coordinatePair<Kind>(slot);
            const __m128i second = coordinatePair<Kind>(slot + Shape::slotBytes);
            const __m128i flags = _mm_set_epi64x(Shape::flag(slot + Shape::slotBytes), Shape::flag(slot));
            _mm_storeu_si128(point, first);
            _mm_storeu_si128(point + 1, _mm_unpacklo_epi64(flags, second));
            _mm_storeu_si128(point + 2, _mm_unpackhi_epi64(second, flags));
        }
    }
#endif
    for (; i < n; ++i) {
        const uint8_t *slot = in + size_t(i) * Shape::slotBytes;
        uint8_t *point = at + size_t(i) * pointBytes;
        for (uint32_t d = 0; d < Shape::dims; ++d) {
            double value;
            if (decodeCoordinate<Kind>(context, slot + d * CGI_REAL_SLOT_BYTES, &value)) {
                store(point + d * kRealBytes, value);
            }
        }
        storeFlagAndPad(point + Shape::dims * kRealBytes, Shape::flag(slot));
    }
}

// Points of a shape: room is made for one point more than is written, then
// every point is written by the decoding the coordinates have (kind; none
// writes neither coordinates nor flags).
template <PointSlots Slots>
void writePoints(CgiContext *context, uint32_t n, const void *slots, std::optional<VdcSlot> kind) {
    constexpr uint32_t pointBytes = PointShape<Slots>::dims * kRealBytes + kRealBytes;
    uint8_t *at = beginOperandBytes(context, kRealBytes, (uint64_t{n} + 1) * pointBytes);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    if (kind.has_value()) {
        switch (*kind) {
        case VdcSlot::Int16: writePointRun<Slots, VdcSlot::Int16>(context, at, in, n); break;
        case VdcSlot::Int32: writePointRun<Slots, VdcSlot::Int32>(context, at, in, n); break;
        case VdcSlot::Float32: writePointRun<Slots, VdcSlot::Float32>(context, at, in, n); break;
        case VdcSlot::Float64: writePointRun<Slots, VdcSlot::Float64>(context, at, in, n); break;
        case VdcSlot::Other: writePointRun<Slots, VdcSlot::Other>(context, at, in, n); break;
        }
    }
    // The reservation succeeded, so the size fits the 32-bit length.
    advance(context, static_cast<uint32_t>(uint64_t{n} * pointBytes));
}

// The decoding of a VDC point operand's coordinates: none under a VDC type
// other than integer and real.
std::optional<VdcSlot> vdcPointDecoding(const CgiContext *context) {
    if (context->vdcType != 0 && context->vdcType != 1) return std::nullopt;
    return vdcSlotOf(context);
}

// The coordinates of a device-coordinate slot half: a float64 under real
// VDC, a signed 16-bit value at its start under integer VDC, whatever the
// VDC precision or real form; none under another VDC type.
std::optional<VdcSlot> devicePointDecoding(const CgiContext *context) {
    switch (context->vdcType) {
    case 0: return VdcSlot::Int16;
    case 1: return VdcSlot::Float64;
    default: return std::nullopt;
    }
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

void padStructure(CgiContext *context, int32_t alignment) {
    if (alignment <= 1) return;
    padOperands(context, alignment < int32_t(kMaxStructAlignment) ? uint32_t(alignment) : kMaxStructAlignment);
}

// Pads to the alignment with zero bytes after making room for them and for
// `then` bytes after them, in one reservation.  False when the room cannot
// be had: the element is dropped, and its length is padded all the same,
// with nothing written.
bool padAndReserve(CgiContext *context, uint32_t alignment, uint64_t then) {
    CgiElementBuffer *element = activeElement(context);
    uint32_t pad = 0;
    if ((alignment & (alignment - 1)) == 0) {
        // 1, 2, 4 and 8, the alignments of every operand: without a division.
        if (alignment > 1) pad = (0u - element->length) & (alignment - 1);
    } else {
        pad = (alignment - element->length % alignment) % alignment;
    }
    if (reserveOperandBytes(context, pad + then) != 0) {
        advance(context, pad);
        return false;
    }
    // Zeros, so that nothing of an earlier element shows through the pad.
    if (pad != 0) std::memset(activeCursor(context), 0, pad);
    advance(context, pad);
    return true;
}

}  // namespace

#if defined(__x86_64__)
const bool kWidePointsRun = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}();
#endif

// The pad needs room even with nothing written after it, or an element
// ending in it would reach past the buffer when it is sent.
void padOperands(CgiContext *context, uint32_t alignment) {
    if (activeElement(context) == nullptr) return;
    padAndReserve(context, alignment, 0);
}

uint8_t *beginOperandBytes(CgiContext *context, uint32_t alignment, uint64_t reserveBytes) {
    if (activeElement(context) == nullptr) return nullptr;
    if (!padAndReserve(context, alignment, reserveBytes)) return nullptr;
    return activeCursor(context);
}

uint8_t *beginOperand(CgiContext *context, int32_t count, uint32_t alignment, uint32_t itemBytes,
                      int64_t reserveItems) {
    if (!acceptCount(context, count)) return nullptr;
    return beginOperandBytes(context, alignment, uint64_t(reserveItems) * itemBytes);
}

CgiElementBuffer *startElement(CgiContext *context, int16_t code) {
    if (context->pendingError == 0) context->errorCode = static_cast<uint16_t>(code);
    CgiElementBuffer *element = activeElement(context);
    if (element == nullptr) return nullptr;
    element->code = code;
    element->length = 0;
    activeCursor(context) = activeBuffer(context) + CGI_ELEMENT_HEADER_SIZE;
    // The escape element starts with reserved bytes that nothing else
    // writes: zeros, like every pad.
    if (code == CGI_EL_ESCAPE) {
        std::memset(activeCursor(context), 0, kEscapeReserved);
        advance(context, kEscapeReserved);
    }
    return element;
}

extern "C" {

void _Cput20_hdr(CgiContext *context, int16_t code) {
    if (CgiElementBuffer *element = startElement(context, code)) element->instance = context->driverInstance;
}

int32_t _Cput20_end(CgiContext *context) {
    endElement20(context, activeElement(context));
    return 0;
}

void _Cput20_i(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::integerPrecision, true);
}

void _Cput20_ix(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::indexPrecision, true);
}

void _Cput20_name(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::namePrecision, true);
}

void _Cput20_ci(CgiContext *context, int32_t n, const void *slots) {
    writeWords(context, n, slots, &CgiContext::colourIndexPrecision, false);
}

void _Cput20_enum(CgiContext *context, int32_t n, const void *values) {
    uint8_t *at = beginOperand(context, n, 2, 2, n);
    if (at == nullptr) return;
    copyBytes(at, values, size_t(n) * 2);
    advance(context, uint32_t(n) * 2);
}

void _Cput20_real(CgiContext *context, int32_t n, const void *slots) {
    uint16_t form = context->realPrecisionForm;
    writeDoubles(context, n, slots, [form](const uint8_t *slot, double *out) { return decodeReal(form, slot, out); });
}

void _Cput20_vdc(CgiContext *context, int32_t n, const void *slots) {
    writeDoubles(context, n, slots, vdcDecoder(context));
}

void _Cput20_pts(CgiContext *context, int32_t n, const void *slots) {
    if (!acceptCount(context, n)) return;
    writePoints<PointSlots::Plain>(context, uint32_t(n), slots, vdcPointDecoding(context));
}

void _Cput20_fpts(CgiContext *context, int32_t n, const void *slots) {
    if (!acceptCount(context, n)) return;
    writePoints<PointSlots::Flagged>(context, uint32_t(n), slots, vdcPointDecoding(context));
}

void _Cput20_dc(CgiContext *context, int32_t n, const void *slots) {
    if (!acceptCount(context, n)) return;
    writePoints<PointSlots::Plain>(context, uint32_t(n), slots, devicePointDecoding(context));
}

void _Cput20_pts3(CgiContext *context, uint32_t n, const void *slots) {
    writePoints<PointSlots::Solid>(context, n, slots, vdcPointDecoding(context));
}

void _Cput20_string(CgiContext *context, int32_t n, const void *strings) {
    if (!acceptCount(context, n)) return;
    if (n == 0) {
        padOperands(context, kWordBytes);
        return;
    }
    uint32_t width = characterBytes(context->characterCoding);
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
        // The pad before the first string is made room for with it.
        const uint64_t room = uint64_t{bytes} + kWordBytes;
        uint8_t *at = i == 0 ? beginOperandBytes(context, kWordBytes, room)
                             : (reserveOperandBytes(context, room) == 0 ? activeCursor(context) : nullptr);
        if (at == nullptr) return;
        store<uint32_t>(at, bytes);
        copyBytes(at + kWordBytes, text, bytes);
        advance(context, kWordBytes + bytes);
    }
}

void _Cput20_unicode(CgiContext *context, int32_t n, const void *characters) {
    uint8_t *at = beginOperand(context, n, 2, 2, n);
    if (at == nullptr) return;
    copyBytes(at, characters, size_t(n) * 2);
    advance(context, uint32_t(n) * 2);
}

void _Cput20_byte(CgiContext *context, int32_t n, const void *bytes) {
    uint8_t *at = beginOperand(context, n, 1, 1, n);
    if (at == nullptr) return;
    copyBytes(at, bytes, size_t(n));
    advance(context, uint32_t(n));
}

void _Cput20_data_record(CgiContext *context, int32_t bytes, const void *data) {
    uint8_t *at = beginOperand(context, bytes, kWordBytes, 1, int64_t{bytes} + kWordBytes);
    if (at == nullptr) return;
    store<uint32_t>(at, uint32_t(bytes));
    copyBytes(at + kWordBytes, data, size_t(bytes));
    advance(context, kWordBytes + uint32_t(bytes));
}

void _Cput20_struct(CgiContext *context, int32_t bytes, const void *data) {
    uint8_t *at = beginOperand(context, bytes, kWordBytes, 1, bytes);
    if (at == nullptr) return;
    copyBytes(at, data, size_t(bytes));
    advance(context, uint32_t(bytes));
}

void _Cput20_struct_beg(CgiContext *context, int32_t alignment) {
    padStructure(context, alignment);
}

void _Cput20_struct_end(CgiContext *context, int32_t alignment) {
    padStructure(context, alignment);
}

void _Cput20_u32(CgiContext *context, const void *word) {
    uint8_t *at = beginOperandBytes(context, kWordBytes, kWordBytes);
    if (at == nullptr) return;
    store(at, load<uint32_t>(word));
    advance(context, kWordBytes);
}

void _Cput20_ul(CgiContext *context, uint32_t n, const void *values) {
    // Room for the whole list first, so that each word's own reservation
    // finds it and a list that cannot be had writes nothing.
    if (beginOperandBytes(context, kWordBytes, uint64_t{n} * kWordBytes) == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(values);
    for (uint32_t i = 0; i < n; ++i) _Cput20_u32(context, in + size_t(i) * kWordBytes);
}

double _Cvdcslot_to_CDOUBLE(CgiContext *context, const void *slot) {
    double value = 0.0;
    decodeVdc(context, static_cast<const uint8_t *>(slot), &value);
    return value;
}

}  // extern "C"

namespace {

constexpr uint16_t kScaledWidths = 1;

// The header, operand and end writers of the 2.0 encoding are the context's
// own for the element and its operand kind.
bool writes20(const CgiContext *context, CgiWriterSlot slot, void (*put)(CgiContext *, int32_t, const void *)) {
    return writes20Frame(context) && context->writers[slot].put == put;
}

// A whole element of one operand of T, aligned to its own size, as the
// header writer, the operand's writer and the end writer write and send it
// one after the other.  A fresh element has no operand bytes yet, so the
// operand needs no pad.  The context's encoding is 2.0, so its buffer and
// cursor are the 2.0 ones.
template <typename T>
void writeSingleOperandElement(CgiContext *context, int16_t code, T value) {
    if (beginElement20(context, code) != nullptr && reserveOperandBytes(context, sizeof(T)) == 0) {
        // The room may be in a grown buffer.
        store<T>(context->cursor20, value);
        context->cursor20 += sizeof(T);
        reinterpret_cast<CgiElementBuffer *>(context->buffer20)->length = sizeof(T);
    }
    endElement20(context, reinterpret_cast<CgiElementBuffer *>(context->buffer20));
}

// The width writers write their slot through the VDC writer as it stands
// unless their mode is scaled.
bool widthWrittenAsVdc(const CgiContext *context, CgiWriterSlot slot) {
    auto put = context->writers[slot].put;
    switch (slot) {
    case CGI_W_VDC: return true;
    case CGI_W_LINE_WIDTH: return put == &_Cput_lw && context->lineWidthSpecMode != kScaledWidths;
    case CGI_W_EDGE_WIDTH: return put == &_Cput_ew && context->edgeWidthSpecMode != kScaledWidths;
    case CGI_W_MARKER_SIZE: return put == &_Cput_ms && context->markerSizeSpecMode != kScaledWidths;
    default: return false;
    }
}

}  // namespace

bool put20IndexElement(CgiContext *context, int16_t code, int32_t value) {
    if (code == CGI_EL_ESCAPE || !writes20(context, CGI_W_INDEX, &_Cput20_ix)) return false;
    const CgiIntSlot slot = intSlot(context->indexPrecision, value);
    const auto word = static_cast<uint32_t>(signedSlot(context->indexPrecision, &slot));
    writeSingleOperandElement<uint32_t>(context, code, word);
    return true;
}

bool put20EnumElement(CgiContext *context, int16_t code, int16_t value) {
    if (code == CGI_EL_ESCAPE || !writes20(context, CGI_W_ENUM, &_Cput20_enum)) return false;
    writeSingleOperandElement<int16_t>(context, code, value);
    return true;
}

bool put20VdcElement(CgiContext *context, int16_t code, CgiWriterSlot slot, double value) {
    if (code == CGI_EL_ESCAPE || !writes20(context, CGI_W_VDC, &_Cput20_vdc) || !widthWrittenAsVdc(context, slot))
        return false;
    double written = 0.0;
    switch (vdcSlotOf(context)) {
    case VdcSlot::Int16: slotValue<VdcSlot::Int16>(context, value, &written); break;
    case VdcSlot::Int32: slotValue<VdcSlot::Int32>(context, value, &written); break;
    case VdcSlot::Float32: slotValue<VdcSlot::Float32>(context, value, &written); break;
    case VdcSlot::Float64: slotValue<VdcSlot::Float64>(context, value, &written); break;
    default: return false;  // the VDC writer may leave such a value unwritten
    }
    writeSingleOperandElement<double>(context, code, written);
    return true;
}
