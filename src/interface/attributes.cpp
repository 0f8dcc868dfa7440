// Attribute elements of class 5: bundle indexes, line, marker, text, fill
// and edge attributes, patterns, aspect source flags and the later line,
// edge, text and symbol attributes; with the character coding that the
// character set index selects.  The colour setters and the colour table are
// in attributes_colour.cpp.

#include <cstring>

#include "interface/emit_internal.h"
#include "twem/attributes.h"
#include "twem/convert.h"
#include "twem/encoding20.h"
#include "twem/errors.h"

namespace {

constexpr ElementRow kTextFont = element(CGI_EL_TEXT_FONT);  // the 1.x header writes it as TEXT FONT INDEX
constexpr int kFirstCharSet = 1;

// The pattern table's colour list is counted in signed 16 bits.
constexpr int64_t kMostPatternBytes = INT16_MAX;
constexpr uint32_t kScorePairBytes = 8;
constexpr uint32_t kScoreIndicatorOffset = 4;

// Bits per cell of a local colour precision: itself when positive, one for
// 0 and the most negative 16-bit value, its magnitude when negative.
int64_t bitsPerCell(int32_t precision) {
    if (precision >= 1) return precision;
    if (precision == 0 || precision == INT16_MIN) return 1;
    return -int64_t{precision};
}

// The pattern's colour bytes, rows unpadded: ((nx * b + 7) / 8) * ny, or
// -1 when nx or ny is negative or the count does not fit the signed 16 bits
// the colour list is counted in.
int64_t patternBytes(int32_t nx, int32_t ny, int32_t precision) {
    if (nx < 0 || ny < 0) return -1;
    int64_t rowBytes = (int64_t{nx} * bitsPerCell(precision) + 7) / 8;
    if (rowBytes > kMostPatternBytes) return -1;
    int64_t bytes = rowBytes * ny;
    return bytes > kMostPatternBytes ? -1 : bytes;
}

}  // namespace

extern "C" {

CGIHANDLE CSetLineInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_LINE_BUNDLE_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetLineType(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_LINE_TYPE), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetLineWidth(CGIHANDLE h, const void *width) {
    return emit(h, element(CGI_EL_LINE_WIDTH), {ops(CGI_W_LINE_WIDTH, 1, width)});
}

CGIHANDLE CSetMarkerInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_MARKER_BUNDLE_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetMarkerType(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_MARKER_TYPE), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetMarkerSize(CGIHANDLE h, const void *size) {
    return emit(h, element(CGI_EL_MARKER_SIZE), {ops(CGI_W_MARKER_SIZE, 1, size)});
}

CGIHANDLE CSetTextInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_TEXT_BUNDLE_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

// A producer that selects fonts by index: the font record carries only the
// index slot's word; the name means nothing.
CGIHANDLE CSetTextFontInd(CGIHANDLE h, const void *index) {
    CgiContext *c = liveContext(h);
    if (c == nullptr) return nullptr;
    CgiFontRecord font{};
    std::memcpy(&font.index, index, sizeof font.index);
    return emitLive(c, kTextFont, {ops(CGI_W_FONT, 1, &font)});
}

CGIHANDLE CSetTextFont(CGIHANDLE h, const void *font) {
    return emit(h, kTextFont, {ops(CGI_W_FONT, 1, font)});
}

CGIHANDLE CSetTextPrec(CGIHANDLE h, int16_t e) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->secondWord != 0) return h;
    return emit(h, element(CGI_EL_TEXT_PRECISION), {enums(e)});
}

CGIHANDLE CSetCharExpanFactor(CGIHANDLE h, const void *factor) {
    return emit(h, element(CGI_EL_CHARACTER_EXPANSION_FACTOR), {ops(CGI_W_REAL, 1, factor)});
}

CGIHANDLE CSetCharSpace(CGIHANDLE h, const void *spacing) {
    return emit(h, element(CGI_EL_CHARACTER_SPACING), {ops(CGI_W_REAL, 1, spacing)});
}

CGIHANDLE CSetCharHt(CGIHANDLE h, const void *height) {
    return emit(h, element(CGI_EL_CHARACTER_HEIGHT), {ops(CGI_W_VDC, 1, height)});
}

CGIHANDLE CSetCharOri(CGIHANDLE h, const void *vectors) {
    return emit(h, element(CGI_EL_CHARACTER_ORIENTATION), {ops(CGI_W_VDC, 4, vectors)});
}

CGIHANDLE CSetTextPath(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_TEXT_PATH), {enums(e)});
}

CGIHANDLE CSetTextAlign(CGIHANDLE h, const void *alignment, const void *continuous) {
    return emit(h, element(CGI_EL_TEXT_ALIGNMENT), {ops(CGI_W_ENUM, 2, alignment), ops(CGI_W_REAL, 2, continuous)});
}

// The string writers encode later strings by the coding of the set's type,
// as the last character set list gave it.  The context keeps the types of
// the first 32 sets only: another index leaves the coding as it is (the
// element still goes out, since the driver has the whole list).
CGIHANDLE CSetCharSetInd(CGIHANDLE h, const void *index) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    int16_t set;
    std::memcpy(&set, index, sizeof set);
    if (set >= kFirstCharSet && set < kFirstCharSet + kCharSetTypes) {
        h->characterCoding = h->charSetTypes[set - kFirstCharSet];
    }
    return emit(h, element(CGI_EL_CHARACTER_SET_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetAltCharSetInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_ALTERNATE_CHARACTER_SET_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetFillInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_FILL_BUNDLE_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetFillIntStyle(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_INTERIOR_STYLE), {enums(e)});
}

CGIHANDLE CSetFillHatchInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_HATCH_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetFillPatInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_PATTERN_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetEdgeInd(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_EDGE_BUNDLE_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetEdgeType(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_EDGE_TYPE), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetEdgeWidth(CGIHANDLE h, const void *width) {
    return emit(h, element(CGI_EL_EDGE_WIDTH), {ops(CGI_W_EDGE_WIDTH, 1, width)});
}

CGIHANDLE CSetEdgeVis(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_EDGE_VISIBILITY), {enums(e)});
}

CGIHANDLE CSetFillRefPt(CGIHANDLE h, const void *point) {
    return emit(h, element(CGI_EL_FILL_REFERENCE_POINT), {points(1, point)});
}

// The colour data's size comes from the producer's slots: it is worked out
// in 64 bits, and a pattern whose data cannot be counted in the colour
// list's signed 16 bits is dropped rather than read past its data.  With a
// negative precision the element carries the data's address and the size
// does not matter.
CGIHANDLE CSetPatTable(CGIHANDLE h, const void *index, const void *nx, const void *ny, const void *precision,
                       const void *colours) {
    return emitWith(h, element(CGI_EL_PATTERN_TABLE), [&](CgiContext *c) {
        int32_t p = _Cint_to_CLONG(c, precision);
        int64_t bytes = patternBytes(_Cint_to_CLONG(c, nx), _Cint_to_CLONG(c, ny), p);
        writeOperands(c, CGI_W_INDEX, 1, index);
        writeOperands(c, CGI_W_INTEGER, 1, nx);
        writeOperands(c, CGI_W_INTEGER, 1, ny);
        writeOperands(c, CGI_W_INTEGER, 1, precision);
        if (p < 0) {
            writeColourList(c, 0, colours, precision);
        } else if (bytes < 0) {
            dropElement(c, CGI_ERR_BAD_OPERAND);
        } else {
            writeColourList(c, uint32_t(bytes), colours, precision);
        }
    });
}

CGIHANDLE CSetPatSize(CGIHANDLE h, const void *vectors) {
    return emit(h, element(CGI_EL_PATTERN_SIZE), {points(2, vectors)});
}

CGIHANDLE CSetASFs(CGIHANDLE h, int16_t n, const void *flags) {
    return emit(h, element(CGI_EL_ASPECT_SOURCE_FLAGS), {ops(CGI_W_ENUM, 2 * int32_t{n}, flags)});
}

CGIHANDLE CSetPickId(CGIHANDLE h, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CDelPat(CGIHANDLE h, const void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CSetLineTypeContinuation(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_LINE_TYPE_CONTINUATION), {enums(e)});
}

CGIHANDLE CSetLineTypeInitOffset(CGIHANDLE h, const void *offset) {
    return emit(h, element(CGI_EL_LINE_TYPE_INITIAL_OFFSET), {ops(CGI_W_REAL, 1, offset)});
}

CGIHANDLE CSetTextScoreType(CGIHANDLE h, int16_t n, const void *pairs) {
    return emitWith(h, element(CGI_EL_TEXT_SCORE_TYPE), [&](CgiContext *c) {
        const auto *pair = static_cast<const uint8_t *>(pairs);
        for (int32_t i = 0; i < n; ++i, pair += kScorePairBytes) {
            writeOperands(c, CGI_W_INDEX, 1, pair);
            writeOperands(c, CGI_W_ENUM, 1, pair + kScoreIndicatorOffset);
        }
    });
}

CGIHANDLE CSetRestrTextType(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_RESTRICTED_TEXT_TYPE), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetInterpIntDef(CGIHANDLE h, const void *corners, const void *colours, int16_t e) {
    return emit(h, element(CGI_EL_INTERPOLATED_INTERIOR),
                {points(2, corners), ops(CGI_W_COLOUR, 2, colours), enums(e)});
}

CGIHANDLE CSetEdgeCap(CGIHANDLE h, const void *cap, const void *dashCap) {
    return emit(h, element(CGI_EL_EDGE_CAP), {ops(CGI_W_INDEX, 1, cap), ops(CGI_W_INDEX, 1, dashCap)});
}

CGIHANDLE CSetEdgeTypeContinuation(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_EDGE_TYPE_CONTINUATION), {enums(e)});
}

CGIHANDLE CSetEdgeTypeInitOffset(CGIHANDLE h, const void *offset) {
    return emit(h, element(CGI_EL_EDGE_TYPE_INITIAL_OFFSET), {ops(CGI_W_REAL, 1, offset)});
}

CGIHANDLE CSetSymbolLibIndex(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_SYMBOL_LIBRARY_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE CSetSymbolColr(CGIHANDLE h, const void *colour) {
    return emit(h, element(CGI_EL_SYMBOL_COLOUR), {ops(CGI_W_COLOUR, 1, colour)});
}

CGIHANDLE CSetSymbolSize(CGIHANDLE h, int16_t e, const void *width, const void *height) {
    return emit(h, element(CGI_EL_SYMBOL_SIZE), {enums(e), ops(CGI_W_VDC, 1, width), ops(CGI_W_VDC, 1, height)});
}

CGIHANDLE CSetSymbolOri(CGIHANDLE h, const void *vectors) {
    return emit(h, element(CGI_EL_SYMBOL_ORIENTATION), {ops(CGI_W_VDC, 4, vectors)});
}

}  // extern "C"
