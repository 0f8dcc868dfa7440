// The point operand of both encodings written from f64 points in one pass:
// each coordinate goes from the real to the value the point writer would
// read back from the VDC slot that _CDOUBLE_to_Cvdc fills with it, and on
// into the element, with no slot list in between.

#include "encoding/put_real_points_internal.h"

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstring>

#include "encoding/convert_internal.h"
#include "encoding/put20_internal.h"
#include "encoding/vector_intrinsics_internal.h"
#include "twem/encoding1x.h"
#include "twem/encoding20.h"
#include "twem/errors.h"
#include "twem/helpers.h"

namespace {

constexpr uint32_t kRealBytes = 8;
constexpr uint32_t kPoint20Bytes = sizeof(CgiPoint20);
constexpr uint32_t kPoint1xBytes = 16;         // x and y
constexpr uint32_t kFlaggedPoint1xBytes = 24;  // x, y, the u16 flag, 6 pad bytes
constexpr uint32_t kPoint1xRoomBytes = 24;     // room made per point, one point more than written
constexpr uint16_t kOrdinaryPoint = 1;

static_assert(offsetof(CgiPoint20, flag) == 2 * kRealBytes && kPoint20Bytes == 3 * kRealBytes,
              "a 2.0 point is x, y, then the flag and its pad in one 8-byte word");

// A 2.0 point's flag and its pad bytes as zeros, in one 8-byte store.
inline void storeFlagAndPad(uint8_t *at, uint16_t flag) {
    uint8_t tail[kRealBytes] = {};
    std::memcpy(tail, &flag, sizeof flag);
    std::memcpy(at, tail, sizeof tail);
}

#if defined(__SSE2__)
// Both coordinates of a point through an integer slot at once: where the
// 32-bit truncation is exact (every value it does not answer with its
// out-of-range word 0x80000000) its low bits are those of the 64-bit one.
// False, with nothing written, when either coordinate needs the scalar
// road (out of the 32-bit range, NaN, an infinity or exactly -2^31).
template <VdcSlot Kind>
inline bool integerPair(const Vfvpoint &point, uint8_t *at) {
    static_assert(Kind == VdcSlot::Int16 || Kind == VdcSlot::Int32);
    __m128i words = _mm_cvttpd_epi32(_mm_loadu_pd(&point.x));
    const __m128i outOfRange = _mm_cmpeq_epi32(words, _mm_set1_epi32(INT32_MIN));
    if ((_mm_movemask_epi8(outOfRange) & 0xFF) != 0) return false;
    if constexpr (Kind == VdcSlot::Int16) words = _mm_srai_epi32(_mm_slli_epi32(words, 16), 16);
    _mm_storeu_pd(reinterpret_cast<double *>(at), _mm_cvtepi32_pd(words));
    return true;
}

// The same for the coordinates of two points (x0 y0 x1 y1 in one vector of
// four words): one range test and one narrowing for both.  False, with
// nothing written, when any of the four needs the scalar road.
template <VdcSlot Kind>
inline bool integerPairs(const Vfvpoint *points, uint8_t *at) {
    static_assert(Kind == VdcSlot::Int16 || Kind == VdcSlot::Int32);
    __m128i words = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_loadu_pd(&points[0].x)),
                                       _mm_cvttpd_epi32(_mm_loadu_pd(&points[1].x)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(words, _mm_set1_epi32(INT32_MIN))) != 0) return false;
    if constexpr (Kind == VdcSlot::Int16) words = _mm_srai_epi32(_mm_slli_epi32(words, 16), 16);
    _mm_storeu_pd(reinterpret_cast<double *>(at), _mm_cvtepi32_pd(words));
    _mm_storeu_pd(reinterpret_cast<double *>(at + kPoint20Bytes), _mm_cvtepi32_pd(_mm_unpackhi_epi64(words, words)));
    return true;
}
#endif

// One 2.0 point: its coordinates as slotValue gives them (a coordinate
// without a decoding left unwritten), then its flag (the point's own, or 1)
// and the pad.
template <VdcSlot Kind>
inline void writePoint20(const CgiContext *context, const Vfvpoint &in, uint8_t *point, bool flagged) {
    static_assert(offsetof(Vfvpoint, y) == offsetof(Vfvpoint, x) + kRealBytes);
    storeFlagAndPad(point + 2 * kRealBytes, flagged ? in.flag : kOrdinaryPoint);
#if defined(__SSE2__)
    if constexpr (Kind == VdcSlot::Float64) {
        _mm_storeu_pd(reinterpret_cast<double *>(point), _mm_loadu_pd(&in.x));
        return;
    } else if constexpr (Kind == VdcSlot::Int16 || Kind == VdcSlot::Int32) {
        if (integerPair<Kind>(in, point)) return;
    }
#endif
    double value;
    if (slotValue<Kind>(context, in.x, &value)) store(point, value);
    if (slotValue<Kind>(context, in.y, &value)) store(point + kRealBytes, value);
}

#if defined(__x86_64__)
#define TWEM_WIDE_REAL_POINTS 1

// Eight points at a time where the processor has 512-bit vectors: the 192
// bytes of eight records in three loads, their coordinates gathered into
// x0 y0 .. x3 y3 (front) and x4 y4 .. x7 y7 (back), converted by the kind
// with the conversions of slotValue, put back among the flag words and
// stored in three.  An octet with a coordinate that the vector conversion
// does not give exactly (integer slots: out of the 32-bit range, NaN, an
// infinity, -2^31; float32 slots: beyond the float range) is written point
// by point instead.  Returns the number of points written.
// The flag and pad words of eight points at a time where the processor has
// 512-bit vectors, checked against what the 2.0 writer stores (flag 1, or
// the point's own flag for a flagged list; pad zero): the number of points
// from the start, in whole octets, up to the first octet with another
// word.  The 24 words of an octet are three vectors; the flag words are
// words 2 and 5 of the first, 0, 3 and 6 of the second, 1, 4 and 7 of the
// third.
__attribute__((target("avx512f"))) uint32_t tailsAsWrittenOctets(const Vfvpoint *points, uint32_t n,
                                                                  bool flagged) {
    constexpr __mmask8 kTails[3] = {0x24, 0x49, 0x92};
    const __m512i ordinary = _mm512_set1_epi64(kOrdinaryPoint);
    const __m512i aboveFlag = _mm512_set1_epi64(static_cast<long long>(~uint64_t{0xFFFF}));
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const auto *in = reinterpret_cast<const uint8_t *>(points + i);
        __mmask8 other = 0;
        for (int k = 0; k < 3; ++k) {
            const __m512i words = _mm512_loadu_si512(in + 64 * k);
            other |= flagged ? _mm512_mask_test_epi64_mask(kTails[k], words, aboveFlag)
                             : _mm512_mask_cmpneq_epi64_mask(kTails[k], words, ordinary);
        }
        if (other != 0) break;
    }
    return i;
}

template <VdcSlot Kind>
__attribute__((target("avx512f"))) uint32_t writeRealPointOctets(const CgiContext *context, uint8_t *at,
                                                                  const Vfvpoint *points, uint32_t n,
                                                                  bool flagged) {
    static_assert(sizeof(Vfvpoint) == kPoint20Bytes);
    // The flag word of each output vector: points 0 to 2 (words 2 and 5),
    // 2 to 5 (words 0, 3 and 6) and 5 to 7 (words 1, 4 and 7).
    constexpr __mmask8 kFlagWords[3] = {0b00100100, 0b01001001, 0b10010010};
    // Where each output word comes from among front (0-7) and back (8-15).
    const __m512i outFrom[3] = {_mm512_set_epi64(5, 4, 0, 3, 2, 0, 1, 0),      // x0 y0 f0 x1 y1 f1 x2 y2
                                _mm512_set_epi64(10, 0, 9, 8, 0, 7, 6, 0),     // f2 x3 y3 f3 x4 y4 f4 x5
                                _mm512_set_epi64(0, 15, 14, 0, 13, 12, 0, 11)}; // y5 f5 x6 y6 f6 x7 y7 f7
    // Where front and back come from among the input vectors.
    const __m512i frontFrom = _mm512_set_epi64(10, 9, 7, 6, 4, 3, 1, 0);  // in0 and in1
    const __m512i backFrom = _mm512_set_epi64(14, 13, 11, 10, 8, 7, 5, 4);  // in1 and in2
    const __m512i ordinary = _mm512_set1_epi64(kOrdinaryPoint);
    const __m512i flagBits = _mm512_set1_epi64(0xFFFF);
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const auto *in = reinterpret_cast<const double *>(points + i);
        auto *out = reinterpret_cast<double *>(at + size_t(i) * kPoint20Bytes);
        const __m512d words[3] = {_mm512_loadu_pd(in), _mm512_loadu_pd(in + 8), _mm512_loadu_pd(in + 16)};
        __m512d converted[3];
        if constexpr (Kind == VdcSlot::Float64) {
            for (int k = 0; k < 3; ++k) converted[k] = words[k];
        } else {
            const __m512d front = _mm512_permutex2var_pd(words[0], frontFrom, words[1]);
            const __m512d back = _mm512_permutex2var_pd(words[1], backFrom, words[2]);
            __m512d front2, back2;
            if constexpr (Kind == VdcSlot::Float32) {
                const __m512d most = _mm512_set1_pd(FLT_MAX);
                const __mmask8 beyond = _mm512_cmp_pd_mask(_mm512_abs_pd(front), most, _CMP_GT_OQ) |
                                        _mm512_cmp_pd_mask(_mm512_abs_pd(back), most, _CMP_GT_OQ);
                if (beyond != 0) {
                    for (uint32_t k = 0; k < 8; ++k)
                        writePoint20<Kind>(context, points[i + k], at + size_t(i + k) * kPoint20Bytes, flagged);
                    continue;
                }
                front2 = _mm512_cvtps_pd(_mm512_cvtpd_ps(front));
                back2 = _mm512_cvtps_pd(_mm512_cvtpd_ps(back));
            } else {
                __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(front)),
                                                  _mm512_cvttpd_epi32(back), 1);
                if (_mm512_cmpeq_epi32_mask(both, _mm512_set1_epi32(INT32_MIN)) != 0) {
                    for (uint32_t k = 0; k < 8; ++k)
                        writePoint20<Kind>(context, points[i + k], at + size_t(i + k) * kPoint20Bytes, flagged);
                    continue;
                }
                if constexpr (Kind == VdcSlot::Int16) both = _mm512_srai_epi32(_mm512_slli_epi32(both, 16), 16);
                front2 = _mm512_cvtepi32_pd(_mm512_castsi512_si256(both));
                back2 = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(both, 1));
            }
            for (int k = 0; k < 3; ++k) converted[k] = _mm512_permutex2var_pd(front2, outFrom[k], back2);
        }
        for (int k = 0; k < 3; ++k) {
            const __m512i flags =
                flagged ? _mm512_and_si512(_mm512_castpd_si512(words[k]), flagBits) : ordinary;
            _mm512_storeu_pd(out + 8 * k, _mm512_mask_blend_pd(kFlagWords[k], converted[k], _mm512_castsi512_pd(flags)));
        }
    }
    return i;
}
#endif

// The write position of an operand of reals, after room for reserveBytes
// more: as beginOperandBytes gives it, without the call where it has
// nothing to do (the length already a multiple of 8, so no pad, and the
// room there).  `element` is the element being written and `cursor` its
// write position; where the call makes the buffer grow, element becomes
// the element's new place.
inline uint8_t *beginRealOperand(CgiContext *context, CgiElementBuffer *&element, uint8_t *cursor,
                                 uint64_t reserveBytes) {
    if (operandStartsReady(context, element, kRealBytes, reserveBytes)) return cursor;
    uint8_t *at = beginOperandBytes(context, kRealBytes, reserveBytes);
    element = activeElement(context);
    return at;
}

// Whether n points can be written: an element is being written and n is
// not negative (a negative n drops the element).  Gives the element.
inline CgiElementBuffer *acceptPoints(CgiContext *context, int32_t n) {
    CgiElementBuffer *element = activeElement(context);
    if (element == nullptr) return nullptr;
    if (n < 0) {
        dropElement(context, CGI_ERR_BAD_OPERAND);
        return nullptr;
    }
    return element;
}

// A 2.0 point operand of n points (n >= 0 for writing; a negative n drops
// the element).  Past the 512-bit octets, float64 slots take four points a
// round and integer slots two where their conversion allows it, the rest
// one by one.
template <VdcSlot Kind, bool Flagged>
void writePoints20(CgiContext *context, int32_t count, const Vfvpoint *points) {
    CgiElementBuffer *element = acceptPoints(context, count);
    if (element == nullptr) return;
    const auto n = static_cast<uint32_t>(count);
    // The write position's place is found once, before the points are
    // stored: the compiler takes any byte stored as a possible change of the
    // context's encoding, which picks the place.
    uint8_t *&cursor = activeCursor(context);
    uint8_t *at = beginRealOperand(context, element, cursor, (uint64_t{n} + 1) * kPoint20Bytes);
    if (at == nullptr) return;
    // Every layout but Other belongs to integer or real VDC.
    if (Kind != VdcSlot::Other || context->vdcType == 0 || context->vdcType == 1) {
        uint32_t i = 0;
#if defined(TWEM_WIDE_REAL_POINTS)
        if constexpr (Kind != VdcSlot::Other) {
            if (kWidePointsRun) i = writeRealPointOctets<Kind>(context, at, points, n, Flagged);
        }
#endif
        const Vfvpoint *in = points + i;
        uint8_t *point = at + size_t(i) * kPoint20Bytes;
        uint32_t left = n - i;
        if constexpr (Kind == VdcSlot::Float64) {
            // The slots hold the reals as they are: four points a round.
            for (; left >= 4; left -= 4, in += 4, point += 4 * kPoint20Bytes) {
                for (uint32_t k = 0; k < 4; ++k) writePoint20<Kind>(context, in[k], point + k * kPoint20Bytes, Flagged);
            }
        }
#if defined(__SSE2__)
        if constexpr (Kind == VdcSlot::Int16 || Kind == VdcSlot::Int32) {
            for (; left >= 2; left -= 2, in += 2, point += 2 * kPoint20Bytes) {
                if (integerPairs<Kind>(in, point)) {
                    storeFlagAndPad(point + 2 * kRealBytes, Flagged ? in[0].flag : kOrdinaryPoint);
                    storeFlagAndPad(point + kPoint20Bytes + 2 * kRealBytes, Flagged ? in[1].flag : kOrdinaryPoint);
                } else {
                    writePoint20<Kind>(context, in[0], point, Flagged);
                    writePoint20<Kind>(context, in[1], point + kPoint20Bytes, Flagged);
                }
            }
        }
#endif
        for (; left > 0; --left, ++in, point += kPoint20Bytes) writePoint20<Kind>(context, *in, point, Flagged);
    }
    // The reservation succeeded, so the size fits the 32-bit length.
    const auto bytes = static_cast<uint32_t>(uint64_t{n} * kPoint20Bytes);
    element->length += bytes;
    cursor += bytes;
}

// The 1.x points carry each coordinate through the 1.x VDC mapping:
// (v - origin) x scale, rounded half away from zero.
template <VdcSlot Kind, bool Flagged>
void writePoints1x(CgiContext *context, int32_t n, const Vfvpoint *points) {
    CgiElementBuffer *element = acceptPoints(context, n);
    if (element == nullptr) return;
    uint8_t *&cursor = activeCursor(context);
    uint8_t *at = beginRealOperand(context, element, cursor, (uint64_t(n) + 1) * kPoint1xRoomBytes);
    if (at == nullptr) return;
    const double *m = context->vdcMapping1x;
    constexpr uint32_t itemBytes = Flagged ? kFlaggedPoint1xBytes : kPoint1xBytes;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t *point = at + size_t(i) * itemBytes;
        double value;
        if (slotValue<Kind>(context, points[i].x, &value))
            store<double>(point, roundd((value - m[kXOrigin]) * m[kXScale]));
        if (slotValue<Kind>(context, points[i].y, &value))
            store<double>(point + kRealBytes, roundd((value - m[kYOrigin]) * m[kYScale]));
        if constexpr (Flagged) storeFlagAndPad(point + 2 * kRealBytes, points[i].flag);
    }
    element->length += uint32_t(n) * itemBytes;
    cursor += uint32_t(n) * itemBytes;
}

// One writer per encoding, VDC slot layout and point kind, each of them
// compiled for its own case.
template <bool Encoding20, VdcSlot Kind, bool Flagged>
constexpr RealPointsWriter writerFor() {
    if constexpr (Encoding20)
        return &writePoints20<Kind, Flagged>;
    else
        return &writePoints1x<Kind, Flagged>;
}

template <bool Encoding20, VdcSlot Kind>
constexpr std::array<RealPointsWriter, 2> writersOfKind() {
    return {writerFor<Encoding20, Kind, false>(), writerFor<Encoding20, Kind, true>()};
}

template <bool Encoding20>
constexpr RealPointsWritersOfEncoding writersOfEncoding() {
    return {writersOfKind<Encoding20, VdcSlot::Int16>(), writersOfKind<Encoding20, VdcSlot::Int32>(),
            writersOfKind<Encoding20, VdcSlot::Float32>(), writersOfKind<Encoding20, VdcSlot::Float64>(),
            writersOfKind<Encoding20, VdcSlot::Other>()};
}

static_assert(static_cast<int>(VdcSlot::Int16) == 0 && static_cast<int>(VdcSlot::Int32) == 1 &&
                  static_cast<int>(VdcSlot::Float32) == 2 && static_cast<int>(VdcSlot::Float64) == 3 &&
                  static_cast<int>(VdcSlot::Other) == kVdcSlots - 1,
              "the writers of each encoding are listed in the order of the slot layouts");

}  // namespace

constinit const std::array<RealPointsWritersOfEncoding, 2> kRealPointsWriters = {
    writersOfEncoding<false>(), writersOfEncoding<true>()};

bool writes20PointsAsTheyStand(const CgiContext *context, CgiWriterSlot slot, const Vfvpoint *points, uint32_t n) {
    const bool flagged = slot == CGI_W_FLAGGED_POINT;
    if (realPointsWriterOf(context, slot) != kRealPointsWriters[1][static_cast<int>(VdcSlot::Float64)][flagged])
        return false;
    static_assert(sizeof(Vfvpoint) == kPoint20Bytes && offsetof(Vfvpoint, flag) == offsetof(CgiPoint20, flag),
                  "a point held as reals is laid out as a 2.0 point");
    // The flag and pad word of each point, as the writer stores it.
    uint32_t i = 0;
#if defined(TWEM_WIDE_REAL_POINTS)
    if (kWidePointsRun) i = tailsAsWrittenOctets(points, n, flagged);
#endif
    uint64_t other = 0;
    for (; i < n; ++i) {
        uint64_t tail;
        std::memcpy(&tail, reinterpret_cast<const uint8_t *>(points + i) + 2 * kRealBytes, sizeof tail);
        other |= tail ^ (flagged ? (tail & 0xFFFF) : kOrdinaryPoint);
    }
    return other == 0;
}
