// Graphical primitive elements of class 4: lines, markers, text, polygons,
// cell arrays, the GDP and the functions it carries (with their data records
// in both encodings), circles, ellipses, conics, splines, polysymbols and the
// hyperlink definition.

#include <cstring>

#include "encoding/convert_internal.h"
#include "interface/emit_internal.h"
#include "twem/convert.h"
#include "twem/errors.h"
#include "twem/helpers.h"
#include "twem/primitives.h"

namespace {

// Each function lists its operands as slot kind, count and data, in the order the element carries
// them, and hands the list to emit; CCellArray writes its operands itself inside emitWith.
// Functions that must decode a slot first, to learn a count or fill a record, lock the handle
// before that and return null if the lock fails. The functions carried by a GDP fill one record
// for each encoding, sendGdpRecord picks one by the context's encoding, and CGDP writes it.
// Nothing is kept here between calls: precisions, VDC type and scales are read from the context
// each time.
constexpr int32_t kTextRecordAlignment = 4;

// A count the writers take: a length above their signed range, or a sum of
// counts outside it, becomes -1, which drops the element with
// CGI_ERR_BAD_OPERAND instead of wrapping into a wrong count.
int32_t writerCount(int64_t n) {
    // A length of 3000000000 is above 2147483647 and gives -1. Callers that add counts must widen
    // before adding, as CNUB does, or the sum would wrap before this test sees it.
    return n >= 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : -1;
}

Operand dataRecord(int32_t bytes, const void *data) {
    return ops(CGI_W_DATA_RECORD, bytes, data);
}

// A point list of n slots at points, as most class 4 elements carry.
CGIHANDLE pointsElement(CGIHANDLE h, const ElementRow &row, CgiWriterSlot slot, int16_t n, const void *slots) {
    // The 16-bit n is widened with its sign, so a negative count reaches the writer as negative,
    // not as a large positive one.
    return emit(h, row, {ops(slot, n, slots)});
}

// The colour data's byte count of a cell array: ny rows of nx cells, each
// row rounded up to whole bytes and then to a multiple of 4.  Computed in
// 64 bits; false for negative dimensions or a count the 32-bit colour list
// cannot carry.  A negative precision sends the data's address instead and
// needs no count.
bool cellArrayBytes(int64_t nx, int64_t ny, int64_t precision, uint32_t &bytes) {
    // Set before any return, so the caller has a defined count of 0 on the refused paths and for a
    // negative precision.
    bytes = 0;
    // This test comes before the one on the dimensions, so with a negative precision they are not
    // looked at here.
    if (precision < 0) return true;
    if (nx < 0 || ny < 0) return false;
    // Precision 0 is counted as one bit for each cell; from 1 up, the precision is itself the
    // number of bits.
    int64_t bitsPerCell = precision >= 1 ? precision : 1;
    // Ten cells of 8 bits are 80 bits, 10 bytes, padded to 12; 33 cells of 1 bit need 5 bytes,
    // padded to 8. Dimensions and precisions below 2^31 keep the product below 2^62, inside 64
    // bits.
    int64_t row = ((nx * bitsPerCell + 7) / 8 + 3) / 4 * 4;
    // Dividing avoids forming a product that could itself overflow. With rows of 12 bytes and ny
    // 400000000 the quotient is 10, so the array is refused. The test for 0 guards the division;
    // an array without rows passes with 0 bytes.
    if (ny != 0 && row > int64_t{UINT32_MAX} / ny) return false;
    bytes = static_cast<uint32_t>(row * ny);
    return true;
}

// The GDP family builds its identifier and count operands itself, as
// integer slots by the integer precision in both encodings: the integer
// writer reads them back by that precision, so the identifier and count
// arrive whole whatever precision the producer set (at the default 16 this
// is the 16-bit value in the slot's first two bytes).
CGIHANDLE sendGdp(CGIHANDLE h, int32_t id, int32_t count, const void *points, const void *record, size_t bytes) {
    // Both slots are locals that CGDP reads through pointers, so they must stay alive until it
    // returns. Build them with the context's own precision: CGDP decodes the count slot again to
    // learn how many points follow.
    const CgiIntSlot idSlot = intSlot(h->integerPrecision, id);
    const CgiIntSlot countSlot = intSlot(h->integerPrecision, count);
    // The byte count is 0 or the size of a fixed record type, never a length from the producer,
    // before it is narrowed to 16 bits.
    return CGDP(h, &idSlot, &countSlot, points, static_cast<int16_t>(bytes), record);
}

// Sends the record of the context's encoding.
template <typename Record20, typename Record1x>
CGIHANDLE sendGdpRecord(CGIHANDLE h, int32_t id, int32_t count, const void *points, const Record20 &record20,
                        const Record1x &record1x) {
    // The struct is handed over as raw bytes with its size as the length, so the field order and
    // widths of a record type are its data format. The caller fills both records before the choice
    // is made, so filling either must work in both encodings.
    if (h->encoding20) return sendGdp(h, id, count, points, &record20, sizeof record20);
    return sendGdp(h, id, count, points, &record1x, sizeof record1x);
}

// A 1.x round rectangle radius: a length scaled by the 1.x VDC mapping.
int16_t scaledRadius1x(CGIHANDLE h, const void *slot, double scale) {
    double radius;
    if (h->vdcType == 1) {
        radius = _Cvdc_to_CDOUBLE(h, slot);
    } else {
        // For any other VDC type the value is taken from the slot's first two bytes; the copy
        // makes no demand on the slot's alignment.
        int16_t value;
        std::memcpy(&value, slot, sizeof value);
        radius = value;
    }
    // Scaling comes before rounding, so the fraction of a radius still counts: 10.4 at a scale of
    // 10 gives 104, where rounding first would give 100.
    return static_cast<int16_t>(roundd(scale * radius));
}

// A hyperlink text record from the producer's 144-byte area: measured
// within the area and cut to the record's 143 characters, so an area
// without a terminator is neither read nor copied past its end.
CgiHyperLinkText hyperLinkText(const char *area) {
    // The whole record is sent whatever the text's length, so it starts zeroed and the bytes
    // behind a short text are 0, not leftovers from the stack.
    CgiHyperLinkText record{};
    // An area with no terminator in its first 143 bytes gives length 143, and the terminator then
    // lands at index 143, the last of the 144 bytes.
    size_t length = strnlen(area, CGI_HYPERLINK_TEXT_MAX);
    std::memcpy(record.text, area, length);
    record.text[length] = '\0';
    record.length = static_cast<uint32_t>(length);
    return record;
}

}  // namespace

extern "C" {

CGIHANDLE CLine(CGIHANDLE h, int16_t n, const void *points) {
    return pointsElement(h, element(CGI_EL_POLYLINE), CGI_W_POINT, n, points);
}

CGIHANDLE CDisjLine(CGIHANDLE h, int16_t n, const void *points) {
    return pointsElement(h, element(CGI_EL_DISJOINT_POLYLINE), CGI_W_POINT, n, points);
}

CGIHANDLE CMarker(CGIHANDLE h, int16_t n, const void *points) {
    return pointsElement(h, element(CGI_EL_POLYMARKER), CGI_W_POINT, n, points);
}

// Here n counts three-dimensional point slots, so the array must be laid out for CGI_W_POINT3, not
// like the one CMarker takes.
CGIHANDLE C_Marker3D(CGIHANDLE h, int16_t n, const void *points) {
    return pointsElement(h, element(CGI_EL_POLYMARKER_3D), CGI_W_POINT3, n, points);
}

CGIHANDLE CPolygon(CGIHANDLE h, int16_t n, const void *points) {
    return pointsElement(h, element(CGI_EL_POLYGON), CGI_W_POINT, n, points);
}

// The slots are read as flagged points, so an array of plain points prepared for CPolygon does not
// fit here.
CGIHANDLE CPolygonSet(CGIHANDLE h, int16_t n, const void *points) {
    return pointsElement(h, element(CGI_EL_POLYGON_SET), CGI_W_FLAGGED_POINT, n, points);
}

CGIHANDLE CText(CGIHANDLE h, const void *point, int16_t final, const char *text) {
    return emit(h, element(CGI_EL_TEXT), {points(1, point), enums(final), str(text)});
}

// The counterpart of CText for text with an explicit length: it travels as a counted data record
// instead of a string operand. A length above INT32_MAX becomes -1 in writerCount, and the element
// is dropped.
CGIHANDLE C_Text(CGIHANDLE h, const void *point, int16_t final, const char *text, uint32_t length) {
    return emit(h, element(CGI_EL_TEXT), {points(1, point), enums(final), dataRecord(writerCount(length), text)});
}

// The extent is two VDC values and precedes the point, unlike in C_Text, which starts with the
// point.
CGIHANDLE C_RestrText(CGIHANDLE h, const void *extent, const void *point, int16_t final, const char *text,
                      uint32_t length) {
    return emit(h, element(CGI_EL_RESTRICTED_TEXT),
                {ops(CGI_W_VDC, 2, extent), points(1, point), enums(final), dataRecord(writerCount(length), text)});
}

CGIHANDLE CRestrText(CGIHANDLE h, const void *extent, const void *point, int16_t final, const char *text) {
    // The handle is tested before strlen touches the text, which must be terminated. Delegating to
    // C_RestrText makes both forms write the same element.
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    return C_RestrText(h, extent, point, final, text, static_cast<uint32_t>(std::strlen(text)));
}

CGIHANDLE CAppendText(CGIHANDLE h, int16_t final, const char *text) {
    return emit(h, element(CGI_EL_APPEND_TEXT), {enums(final), str(text)});
}

// Counted like C_Text, so the same limit applies to the length; CAppendText is the form for a
// terminated string.
CGIHANDLE C_AppendText(CGIHANDLE h, int16_t final, const char *text, uint32_t length) {
    return emit(h, element(CGI_EL_APPEND_TEXT), {enums(final), dataRecord(writerCount(length), text)});
}

CGIHANDLE CCellArray(CGIHANDLE h, const void *corners, const void *dims, const void *precision, int16_t mode,
                     const void *colours) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    const auto *dim = static_cast<const uint8_t *>(dims);
    uint32_t bytes;
    // The dimensions are two integer slots, each CGI_INT_SLOT_BYTES wide, nx first. They must be
    // decoded by the context's integer precision and cannot be read as a plain array of integers.
    bool counted = cellArrayBytes(_Cint_to_CLONG(h, dim), _Cint_to_CLONG(h, dim + CGI_INT_SLOT_BYTES),
                                  _Cint_to_CLONG(h, precision), bytes);
    // The lambda captures by reference, the by-value mode included, so it must run before this
    // function returns. The operands are written by hand because the colour list takes the
    // precision along with its byte count.
    return emitWith(h, element(CGI_EL_CELL_ARRAY), [&](CgiContext *c) {
        writeOperands(c, CGI_W_POINT, 3, corners);
        writeOperands(c, CGI_W_INTEGER, 2, dims);
        writeOperands(c, CGI_W_INTEGER, 1, precision);
        writeOperands(c, CGI_W_ENUM, 1, &mode);
        // A negative precision also counts as counted, with bytes at 0, and takes the
        // writeColourList branch. Only refused dimensions or an oversized count drop the element.
        if (counted) {
            writeColourList(c, bytes, colours, precision);
        } else {
            dropElement(c, CGI_ERR_BAD_OPERAND);
        }
    });
}

CGIHANDLE CGDP(CGIHANDLE h, const void *id, const void *count, const void *points, int16_t length,
               const void *data) {
    // The count slot is decoded while the operand list is being built, before emit runs, so the
    // handle has to be tested here first.
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // The count slot serves twice: it is written as an operand, and its value read as 16 bits says
    // how many points to take. The identifier is passed through without being looked at, so the
    // record must match it already.
    return emit(h, element(CGI_EL_GDP),
                {ops(CGI_W_INTEGER, 1, id), ops(CGI_W_INTEGER, 1, count),
                 ops(CGI_W_POINT, _Cint_to_CINT(h, count), points), dataRecord(length, data)});
}

CGIHANDLE CRect(CGIHANDLE h, const void *corners) {
    return emit(h, element(CGI_EL_RECTANGLE), {points(2, corners)});
}

CGIHANDLE CCirc(CGIHANDLE h, const void *centre, const void *radius) {
    return emit(h, element(CGI_EL_CIRCLE), {points(1, centre), ops(CGI_W_VDC, 1, radius)});
}

CGIHANDLE CCircArc3Pt(CGIHANDLE h, const void *points3) {
    return emit(h, element(CGI_EL_CIRCULAR_ARC_3_POINT), {points(3, points3)});
}

CGIHANDLE CCircArc3PtClose(CGIHANDLE h, const void *points3, int16_t close) {
    return emit(h, element(CGI_EL_CIRCULAR_ARC_3_POINT_CLOSE), {points(3, points3), enums(close)});
}

// The vectors are four consecutive VDC values, not two points, and the radius follows them.
CGIHANDLE CCircArcCtr(CGIHANDLE h, const void *centre, const void *vectors, const void *radius) {
    return emit(h, element(CGI_EL_CIRCULAR_ARC_CENTRE),
                {points(1, centre), ops(CGI_W_VDC, 4, vectors), ops(CGI_W_VDC, 1, radius)});
}

CGIHANDLE CCircArcCtrClose(CGIHANDLE h, const void *centre, const void *vectors, const void *radius, int16_t close) {
    return emit(h, element(CGI_EL_CIRCULAR_ARC_CENTRE_CLOSE),
                {points(1, centre), ops(CGI_W_VDC, 4, vectors), ops(CGI_W_VDC, 1, radius), enums(close)});
}

// The centre and the two points of cdps come from separate arrays but are written back to back,
// three points in all.
CGIHANDLE CEllip(CGIHANDLE h, const void *centre, const void *cdps) {
    return emit(h, element(CGI_EL_ELLIPSE), {points(1, centre), points(2, cdps)});
}

CGIHANDLE CEllipArc(CGIHANDLE h, const void *centre, const void *cdps, const void *vectors) {
    return emit(h, element(CGI_EL_ELLIPTICAL_ARC), {points(1, centre), points(2, cdps), ops(CGI_W_VDC, 4, vectors)});
}

CGIHANDLE CEllipArcClose(CGIHANDLE h, const void *centre, const void *cdps, const void *vectors, int16_t close) {
    return emit(h, element(CGI_EL_ELLIPTICAL_ARC_CLOSE),
                {points(1, centre), points(2, cdps), ops(CGI_W_VDC, 4, vectors), enums(close)});
}

// Takes all three points from one array, where CEllipArc takes the centre apart from the other
// two.
CGIHANDLE C_EllipArc3Pt(CGIHANDLE h, const void *points3, const void *vectors) {
    return emit(h, element(CGI_EL_ELLIPTICAL_ARC_3_POINT), {points(3, points3), ops(CGI_W_VDC, 4, vectors)});
}

CGIHANDLE CConnEdge(CGIHANDLE h) {
    return emit(h, element(CGI_EL_CONNECTING_EDGE), {});
}

// Five points from four arrays; the writing order is centre, transverse, conjugate, then the two
// ends.
CGIHANDLE CHyperbArc(CGIHANDLE h, const void *centre, const void *transverse, const void *conjugate,
                     const void *ends) {
    return emit(h, element(CGI_EL_HYPERBOLIC_ARC),
                {points(1, centre), points(1, transverse), points(1, conjugate), points(2, ends)});
}

CGIHANDLE CParabArc(CGIHANDLE h, const void *tangent, const void *start, const void *end) {
    return emit(h, element(CGI_EL_PARABOLIC_ARC), {points(1, tangent), points(1, start), points(1, end)});
}

CGIHANDLE CNUB(CGIHANDLE h, const void *order, const void *n, const void *points, const void *knots,
               const void *start, const void *end) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    int32_t count = _Cint_to_CLONG(h, n);
    // A spline has as many knots as control points plus its order: 10 points of order 4 need 14
    // knots, and the caller's array must hold that many. The sum is made in 64 bits, so a total
    // past INT32_MAX becomes -1 and drops the element.
    int32_t knotCount = writerCount(int64_t{count} + _Cint_to_CLONG(h, order));
    // The order and n go out as the producer's own slots; the decoded values serve only as lengths
    // of the point and knot lists.
    return emit(h, element(CGI_EL_NUB),
                {ops(CGI_W_INTEGER, 1, order), ops(CGI_W_INTEGER, 1, n), ops(CGI_W_POINT, count, points),
                 ops(CGI_W_REAL, knotCount, knots), ops(CGI_W_REAL, 1, start), ops(CGI_W_REAL, 1, end)});
}

CGIHANDLE CNURB(CGIHANDLE h, const void *order, const void *n, const void *points, const void *knots,
                const void *start, const void *end, const void *weights) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    int32_t count = _Cint_to_CLONG(h, n);
    int32_t knotCount = writerCount(int64_t{count} + _Cint_to_CLONG(h, order));
    // The weights come last, after the parameter range, one for each control point. With 10 points
    // of order 4, the element carries 14 knots and 10 weights.
    return emit(h, element(CGI_EL_NURB),
                {ops(CGI_W_INTEGER, 1, order), ops(CGI_W_INTEGER, 1, n), ops(CGI_W_POINT, count, points),
                 ops(CGI_W_REAL, knotCount, knots), ops(CGI_W_REAL, 1, start), ops(CGI_W_REAL, 1, end),
                 ops(CGI_W_REAL, count, weights)});
}

// Here n is a plain 16-bit count and continuity an index slot, while C_PolyBezier takes both its
// count and its mode as integer slots and sends a GDP instead of an element of its own.
CGIHANDLE CPolybezier(CGIHANDLE h, const void *continuity, int16_t n, const void *points) {
    return emit(h, element(CGI_EL_POLYBEZIER), {ops(CGI_W_INDEX, 1, continuity), ops(CGI_W_POINT, n, points)});
}

CGIHANDLE CSymbol(CGIHANDLE h, const void *symbol, int16_t n, const void *points) {
    return emit(h, element(CGI_EL_POLYSYMBOL), {ops(CGI_W_INDEX, 1, symbol), ops(CGI_W_POINT, n, points)});
}

CGIHANDLE CBitonalTile(CGIHANDLE h, ...) {
    return CgiGlobalLock(h);
}

CGIHANDLE CTile(CGIHANDLE h, ...) {
    return CgiGlobalLock(h);
}

CGIHANDLE C_HyperLinkDef(CGIHANDLE h, const CgiHyperLinkLink *link, const CgiHyperLinkGeometry *geometry,
                         const CgiHyperLinkAnchor *anchor, const CgiHyperLinkTarget *target) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // The operands hold pointers into this array, so it must outlive the emit call. Entry 0 is the
    // link's text, entries 1 to 3 the target's. Only the handle is tested: link, geometry, anchor
    // and target must all point to valid structures.
    const CgiHyperLinkText texts[] = {hyperLinkText(link->text), hyperLinkText(target->text1),
                                      hyperLinkText(target->text2), hyperLinkText(target->text3)};
    constexpr int32_t kTextBytes = sizeof(CgiHyperLinkText);
    // The order of this list is the layout of the element. Each text record stands in its own
    // structure begin and end with the same alignment of 4, so a begin must not be moved or
    // removed without its end.
    return emit(h, element(CGI_EL_HYPERLINK_DEFINITION),
                {ops(CGI_W_INDEX2, 1, link->linkId),
                 structBegin(kTextRecordAlignment), ops(CGI_W_STRUCT, kTextBytes, &texts[0]),
                 structEnd(kTextRecordAlignment),
                 points(2, geometry->corners), ops(CGI_W_DIRECT_COLOUR, 1, geometry->colour),
                 ops(CGI_W_VDC, 2, geometry->extent), ops(CGI_W_VDC, 1, geometry->size),
                 ops(CGI_W_INDEX, 1, geometry->index), enums(geometry->mode),
                 points(1, anchor->first), points(1, anchor->second), enums(anchor->mode),
                 structBegin(kTextRecordAlignment), ops(CGI_W_STRUCT, kTextBytes, &texts[1]),
                 structEnd(kTextRecordAlignment),
                 ops(CGI_W_INTEGER, 1, target->value),
                 structBegin(kTextRecordAlignment), ops(CGI_W_STRUCT, kTextBytes, &texts[2]),
                 structEnd(kTextRecordAlignment),
                 ops(CGI_W_INDEX2, 1, target->targetId),
                 structBegin(kTextRecordAlignment), ops(CGI_W_STRUCT, kTextBytes, &texts[3]),
                 structEnd(kTextRecordAlignment)});
}

CGIHANDLE C_PolyBezier(CGIHANDLE h, const void *n, const void *points, const void *mode) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    int32_t continuity = _Cint_to_CLONG(h, mode);
    // The continuity is decoded once and stored at 32 bits for 2.0 and at 16 bits for 1.x.
    return sendGdpRecord(h, CGI_GDP_POLYBEZIER, _Cint_to_CLONG(h, n), points, CgiPolyBezierRecord20{continuity},
                         CgiPolyBezierRecord1x{static_cast<int16_t>(continuity)});
}

CGIHANDLE C_SharpPolyBezier(CGIHANDLE h, const void *n, const void *points, const void *mode,
                            const void *sharpness) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    int32_t continuity = _Cint_to_CLONG(h, mode);
    CgiSharpPolyBezierRecord20 record20{};
    record20.continuity = continuity;
    // The 2.0 record holds the sharpness as a double, whatever real precision the producer uses.
    record20.sharpness = _Creal_to_CDOUBLE(h, sharpness);
    CgiSharpPolyBezierRecord1x record1x{};
    record1x.continuity = static_cast<int16_t>(continuity);
    // The 1.x record takes the leading bytes of the producer's real slot unconverted, so their
    // meaning still depends on the real precision in force.
    std::memcpy(record1x.sharpness, sharpness, sizeof record1x.sharpness);
    return sendGdpRecord(h, CGI_GDP_SHARP_POLYBEZIER, _Cint_to_CLONG(h, n), points, record20, record1x);
}

CGIHANDLE C_PolySpline(CGIHANDLE h, const void *n, const void *points) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // There is no data record, so nothing differs between the encodings and sendGdpRecord is not
    // needed.
    return sendGdp(h, CGI_GDP_POLYSPLINE, _Cint_to_CLONG(h, n), points, nullptr, 0);
}

CGIHANDLE C_RoundRect(CGIHANDLE h, const void *corners, const void *radii) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    Cvpoint cornerSlots[2];
    std::memcpy(cornerSlots, corners, sizeof cornerSlots);
    const auto *radius = static_cast<const uint8_t *>(radii);
    // The radii are two slots, CGI_REAL_SLOT_BYTES apart, x first. The 2.0 record keeps them as
    // unscaled VDC values.
    CgiRoundRectRecord20 record20{_Cvdc_to_CDOUBLE(h, radius), _Cvdc_to_CDOUBLE(h, radius + CGI_REAL_SLOT_BYTES)};
    // Each 1.x radius uses the scale of its own axis: radii of 10 and 10 with scales 2 and 3 are
    // stored as 20 and 30, while the 2.0 record holds 10.0 twice.
    CgiRoundRectRecord1x record1x{scaledRadius1x(h, radius, h->vdcMapping1x[kXScale]),
                                  scaledRadius1x(h, radius + CGI_REAL_SLOT_BYTES, h->vdcMapping1x[kYScale])};
    return sendGdpRecord(h, CGI_GDP_ROUND_RECT, 2, cornerSlots, record20, record1x);
}

CGIHANDLE C_BeginCellArray(CGIHANDLE h, const void *corners, const void *dims, const void *precision, int16_t m1,
                           int16_t m2, const void *index, int16_t m3) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    const auto *dim = static_cast<const uint8_t *>(dims);
    // All slots are decoded here once; the 1.x record below is narrowed from these fields, so both
    // describe the same array.
    CgiBeginCellArrayRecord20 record20{_Cint_to_CLONG(h, dim), _Cint_to_CLONG(h, dim + CGI_INT_SLOT_BYTES),
                                       _Cint_to_CLONG(h, precision), m1, m2, _Cix_to_CLONG(h, index), m3};
    // The 1.x fields are 16 bits wide, so dimensions, precision and colour index arrive whole only
    // within that range.
    CgiBeginCellArrayRecord1x record1x{
        static_cast<int16_t>(record20.nx),        static_cast<int16_t>(record20.ny),
        static_cast<int16_t>(record20.precision), m1,
        m2,                                       static_cast<int16_t>(record20.colourIndex),
        m3};
    // The corners are three points, as in CCellArray, and travel as the GDP's point list, not in
    // the record.
    return sendGdpRecord(h, CGI_GDP_BEGIN_CELL_ARRAY, 3, corners, record20, record1x);
}

CGIHANDLE C_EndCellArray(CGIHANDLE h) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // Sent with no points and no record. Whether a C_BeginCellArray came before is not checked
    // here; keeping the pair in order is up to the producer.
    return sendGdp(h, CGI_GDP_END_CELL_ARRAY, 0, nullptr, nullptr, 0);
}

}  // extern "C"
