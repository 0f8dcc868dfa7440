// Segment elements of class 8, the raster and bitmap elements of classes 9
// and 10, and the device inquiries: the text extent, the inserted object's
// extent and the bitmap creation ask the driver and read its answer; the
// inquiries the library does not serve do nothing.  None is counted.

#include <cstdint>

#include "interface/emit_internal.h"
#include "twem/convert.h"
#include "twem/errors.h"
#include "twem/segment_elements.h"
#include "twem/slots.h"

namespace {

// The rows are constexpr, so each element code is resolved at compile time and the functions below
// only pass the finished row on.
constexpr ElementRow kCopySegment = element(CGI_EL_COPY_SEGMENT);
constexpr ElementRow kInheritanceFilter = element(CGI_EL_INHERITANCE_FILTER);
constexpr ElementRow kClipInheritance = element(CGI_EL_CLIP_INHERITANCE);
constexpr ElementRow kSegmentHighlighting = element(CGI_EL_SEGMENT_HIGHLIGHTING);
constexpr ElementRow kSegmentDisplayPriority = element(CGI_EL_SEGMENT_DISPLAY_PRIORITY);
constexpr ElementRow kSegmentPickPriority = element(CGI_EL_SEGMENT_PICK_PRIORITY);
constexpr ElementRow kCopySegment3D = element(CGI_EL_COPY_SEGMENT_3D);
constexpr ElementRow kInsertedObjectExtent = element(CGI_EL_INQ_INSERTED_OBJECT_EXTENT);
constexpr ElementRow kPelArray = element(CGI_EL_PEL_ARRAY);
constexpr ElementRow kDrawMode = element(CGI_EL_DRAW_MODE);
constexpr ElementRow kBitmapForeColour = element(CGI_EL_BITMAP_FOREGROUND_COLOUR);
constexpr ElementRow kFillBitmap = element(CGI_EL_FILL_BITMAP);
constexpr ElementRow kTwoOperandBlt = element(CGI_EL_TWO_OPERAND_BLT);
constexpr ElementRow kThreeOperandBlt = element(CGI_EL_THREE_OPERAND_BLT);
constexpr ElementRow kCreateBitmap = element(CGI_EL_CREATE_BITMAP);
constexpr ElementRow kDeleteBitmap = element(CGI_EL_DELETE_BITMAP);
constexpr ElementRow kDrawBitmap = element(CGI_EL_DRAW_BITMAP);
constexpr ElementRow kDisplayBitmap = element(CGI_EL_DISPLAY_BITMAP);
constexpr ElementRow kTextExtent = element(CGI_EL_INQ_TEXT_EXTENT);

// These are counts of operands, not bytes. CCopySeg follows its four reals with a separate offset
// of two VDC values, while C_CopySeg3D sends its sixteen reals alone.
constexpr int32_t kMatrix2DValues = 4;
constexpr int32_t kMatrix3DValues = 16;
// The last two counts also fix the room the caller must provide: out holds two points for the
// object extent and five for the text extent.
constexpr int32_t kObjectExtentPoints = 2;
constexpr int32_t kTextExtentPoints = 5;

// Writes the request, which the end writer hands to the driver, then reads
// the answer's n operands of the reader slot's kind into out.
CGIHANDLE inquire(CGIHANDLE h, const ElementRow &row, std::initializer_list<Operand> request, CgiReaderSlot slot,
                  int32_t n, void *out) {
    // The context is needed again after emit, to read the answer. A handle that does not lock ends
    // the call before anything is written, and out stays as it was.
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    emit(h, row, request);
    // The answer is read in the order it is laid out: header, operands, end. readHeader is given
    // the code of the request's own row, so question and answer share one element code.
    readHeader(c, elementCode(c, row));
    readOperands(c, slot, n, out);
    readEnd(c);
    CgiGlobalUnlock(h);
    // The result depends on the lock alone: null for a handle that did not lock, otherwise h,
    // whatever the reader calls found.
    return h;
}

// Bytes of pel data: columns x rows x bits / 8, rounded towards zero, in 64
// bits.  False for negative columns or rows or a count the 32-bit colour
// list cannot carry.  Negative bits send the data's address and no count.
bool pelArrayBytes(int64_t columns, int64_t rows, int64_t bits, uint32_t &bytes) {
    // Set first, so that bytes has a defined value on each return, including the false ones.
    bytes = 0;
    // Tested before the dimensions, so negative bits give true with zero bytes even when columns
    // or rows are negative.
    if (bits < 0) return true;
    if (columns < 0 || rows < 0) return false;
    // The division is applied to the whole array, not row by row: 10 columns x 3 rows x 1 bit is
    // 30 bits and gives 3 bytes, while 100 x 50 x 24 bits gives 15000.
    const int64_t n = columns * rows * bits / 8;  // each factor is within 32 bits: no overflow
    if (n > int64_t{UINT32_MAX}) return false;
    bytes = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

extern "C" {

CGIHANDLE CCopySeg(CGIHANDLE h, const void *segment, const void *matrix, const void *offset, int16_t e) {
    return emit(h, kCopySegment,
                {ops(CGI_W_INDEX, 1, segment), ops(CGI_W_REAL, kMatrix2DValues, matrix), ops(CGI_W_VDC, 2, offset),
                 enums(e)});
}

CGIHANDLE CSetInhFilter(CGIHANDLE h, int16_t n, const int16_t *list, int16_t e) {
    // The list goes out as n enums with no count in front of it, and e follows as one more enum.
    return emit(h, kInheritanceFilter, {ops(CGI_W_ENUM, n, list), enums(e)});
}

CGIHANDLE CSetClipInh(CGIHANDLE h, int16_t e) {
    return emit(h, kClipInheritance, {enums(e)});
}

CGIHANDLE CSetSegHighl(CGIHANDLE h, const void *segment, int16_t e) {
    return emit(h, kSegmentHighlighting, {ops(CGI_W_INDEX, 1, segment), enums(e)});
}

CGIHANDLE CSetSegDispPri(CGIHANDLE h, const void *segment, const void *priority) {
    return emit(h, kSegmentDisplayPriority, {ops(CGI_W_INDEX, 1, segment), ops(CGI_W_INTEGER, 1, priority)});
}

CGIHANDLE CSetSegPickPri(CGIHANDLE h, const void *segment, const void *priority) {
    return emit(h, kSegmentPickPriority, {ops(CGI_W_INDEX, 1, segment), ops(CGI_W_INTEGER, 1, priority)});
}

CGIHANDLE C_CopySeg3D(CGIHANDLE h, const void *segment, const void *matrix) {
    return emit(h, kCopySegment3D, {ops(CGI_W_INDEX, 1, segment), ops(CGI_W_REAL, kMatrix3DValues, matrix)});
}

CGIHANDLE C_InqInsObjExtent(CGIHANDLE h, void *out) {
    // The request has no operands. The two points of the answer go straight to out.
    return inquire(h, kInsertedObjectExtent, {}, CGI_R_POINT, kObjectExtentPoints, out);
}

// The data count follows the size operands as the element carries them
// (their whole value by the integer precision), so that a reader of the
// element finds exactly the bytes it announces.
CGIHANDLE CPelArray(CGIHANDLE h, const void *corner, const void *size, const void *other, int16_t e1, int16_t e2,
                    const void *index, int16_t e3, const void *bits, const void *data) {
    // Checked before the conversions below, which work through the handle.
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // size is two integer slots side by side, columns then rows. Viewing it as bytes lets the
    // second be reached by adding CGI_INT_SLOT_BYTES.
    const auto *dimensions = static_cast<const uint8_t *>(size);
    uint32_t bytes;
    // Worked out before the element is begun; the lambda then only looks at the outcome. On
    // failure bytes is still 0 and counted is false.
    const bool counted = pelArrayBytes(_Cint_to_CLONG(h, dimensions), _Cint_to_CLONG(h, dimensions + CGI_INT_SLOT_BYTES),
                                       _Cint_to_CLONG(h, bits), bytes);
    return emitWith(h, kPelArray, [&](CgiContext *c) {
        writeOperands(c, CGI_W_POINT, 1, corner);
        writeOperands(c, CGI_W_INTEGER, 2, size);
        writeOperands(c, CGI_W_INTEGER, 2, other);
        writeOperands(c, CGI_W_ENUM, 1, &e1);
        writeOperands(c, CGI_W_ENUM, 1, &e2);
        writeOperands(c, CGI_W_INDEX, 1, index);
        writeOperands(c, CGI_W_ENUM, 1, &e3);
        writeOperands(c, CGI_W_INTEGER, 1, bits);
        if (counted) {
            // bits is passed along with the count because zero bytes alone would not tell negative
            // bits from an empty array.
            writeColourList(c, bytes, data, bits);
        } else {
            // Takes the place of the data when the count is refused, so no element goes out
            // announcing bits and sizes that its data does not match.
            dropElement(c, CGI_ERR_BAD_OPERAND);
        }
    });
}

CGIHANDLE CSetDrawMode(CGIHANDLE h, const void *mode) {
    return emit(h, kDrawMode, {ops(CGI_W_INDEX, 1, mode)});
}

CGIHANDLE CSetBitmapForeColr(CGIHANDLE h, const void *colour) {
    return emit(h, kBitmapForeColour, {ops(CGI_W_COLOUR, 1, colour)});
}

CGIHANDLE CSetFillBitmap(CGIHANDLE h, const void *bitmap) {
    return emit(h, kFillBitmap, {ops(CGI_W_INTEGER, 1, bitmap)});
}

CGIHANDLE C2OpBlt(CGIHANDLE h, const void *op, const void *p1, const void *p2, const void *p3) {
    return emit(h, kTwoOperandBlt, {ops(CGI_W_INTEGER, 1, op), points(1, p1), points(1, p2), points(1, p3)});
}

CGIHANDLE C3OpBlt(CGIHANDLE h, const void *op, const void *pair, const void *k, const void *p1, const void *p2,
                  const void *p3, const void *j) {
    // pair must hold two points, while p1, p2 and p3 each give one. The integers k and j stand
    // apart from op, so the order of this list must be kept.
    return emit(h, kThreeOperandBlt,
                {ops(CGI_W_INTEGER, 1, op), points(2, pair), ops(CGI_W_INTEGER, 1, k), points(1, p1), points(1, p2),
                 points(1, p3), ops(CGI_W_INTEGER, 1, j)});
}

CGIHANDLE CCreateBitmap(CGIHANDLE h, const void *corners, int16_t e, void *out) {
    // The request is two corner points and an enum; the driver answers with one integer, so out
    // needs room for one integer slot.
    return inquire(h, kCreateBitmap, {points(2, corners), enums(e)}, CGI_R_INTEGER, 1, out);
}

CGIHANDLE CDelBitmap(CGIHANDLE h, const void *bitmap) {
    // bitmap is an integer slot, the same kind that CCreateBitmap reads into its out.
    return emit(h, kDeleteBitmap, {ops(CGI_W_INTEGER, 1, bitmap)});
}

CGIHANDLE CSetDrawBitmap(CGIHANDLE h, const void *bitmap) {
    return emit(h, kDrawBitmap, {ops(CGI_W_INTEGER, 1, bitmap)});
}

CGIHANDLE CSetDisplayBitmap(CGIHANDLE h, const void *bitmap) {
    return emit(h, kDisplayBitmap, {ops(CGI_W_INTEGER, 1, bitmap)});
}

CGIHANDLE CInqTextExtent(CGIHANDLE h, const void *points2, const void *real1, const void *real2, const void *vdc1,
                         const void *vdc4, int16_t e1, const int16_t *enums2, const void *font, int16_t e2,
                         const void *point, const char *text, void *out) {
    // The operands follow the parameter order. Some pointers stand for several values: points2 for
    // two points, vdc4 for four VDC values and enums2 for two enums. The answer is five points, so
    // out must have room for all of them.
    return inquire(h, kTextExtent,
                   {points(2, points2), ops(CGI_W_REAL, 1, real1), ops(CGI_W_REAL, 1, real2), ops(CGI_W_VDC, 1, vdc1),
                    ops(CGI_W_VDC, 4, vdc4), enums(e1), ops(CGI_W_ENUM, 2, enums2), ops(CGI_W_FONT, 1, font),
                    enums(e2), points(1, point), str(text)},
                   CGI_R_POINT, kTextExtentPoints, out);
}

// Returns what the lock gives, so a caller can still tell a bad handle, which yields null, from a
// usable one.
CGIHANDLE CInqDispSurf(CGIHANDLE h, void *, void *) {
    return CgiGlobalLock(h);
}

// The output pointer is unnamed because it is not touched, here and in the inquiries below: the
// caller's variable keeps its old value and must not be taken for an answer.
CGIHANDLE CInqDeviceViewport(CGIHANDLE h, void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CInqDrawBitmap(CGIHANDLE h, void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CInqDisplayBitmap(CGIHANDLE h, void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CInqDrawMode(CGIHANDLE h, void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CInqFillBitmap(CGIHANDLE h, void *) {
    return CgiGlobalLock(h);
}

CGIHANDLE CInqDiplayableBitmap(CGIHANDLE h, void *) {
    return CgiGlobalLock(h);
}

}  // extern "C"
