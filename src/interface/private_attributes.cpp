// The library's own attribute elements of class 5: gradients, modelling
// transforms and the transform-stack mark, current position, 3D view,
// extrusion, mesh, object, surface and ruling attributes, font widths,
// character maps and sets, colour names and drop shadows.

#include "interface/emit_internal.h"
#include "twem/convert.h"
#include "twem/errors.h"
#include "twem/private_attributes.h"

namespace {

// The reals of the curve and surface parameters are counted in signed 16 bits.
constexpr uint32_t kMostSurfaceParameters = INT16_MAX;

// Caller records: offsets of their fields.
struct GeoPatDrawStyleLayout {
    // The offsets count bytes in the caller's record and must follow its layout exactly. Enums
    // take two bytes, so enum2, enum3 and enum4 sit at 12, 14 and 16; the real starts at 24, the
    // next multiple of 8 after 18, and the bytes between are not read.
    static constexpr size_t integer1 = 0, enum1 = 4, integer2 = 8, enum2 = 12, enum3 = 14, enum4 = 16,
                            real = 24, vdc1 = 32, vdc2 = 40;
};
// One run of C_SetObjectAttributes, read in place from the caller's array.
struct ObjectRunLayout {
    // size is the stride from one run to the next, not the end of the last field: newFace ends at
    // 18 + 2 = 20, and the record is padded to 24 so that the next run starts on a multiple of 8.
    static constexpr size_t pointCount = 0, lineWidth = 8, visibility = 16, newFace = 18, size = 24;
};
// One specification of C_SetDropShadowSpecs; the caller's array holds them back to back.
struct DropShadowLayout {
    // offsets and reals each name a pair of values of 8 bytes: the first pair covers 48 to 63 and
    // the second 64 to 79, so mode follows at 80. real2 ends at 96 + 8 = 104, already a multiple
    // of 8, so the stride needs no padding.
    static constexpr size_t kind = 0, colour = 4, index = 40, offsets = 48, reals = 64, mode = 80, real1 = 88,
                            real2 = 96, size = 104;
};

// Passed to writeAlignment at both the start and the end of a record, so that the two calls of a
// pair agree.
constexpr int32_t kRecordAlignment = 8;

// Gives a byte pointer, so that the layout offsets added to it count bytes.
const uint8_t *bytesOf(const void *p) {
    return static_cast<const uint8_t *>(p);
}

// The unsigned 32-bit list writer has no 1.x form: an element that needs it
// is dropped on a 1.x context before any of its operands is written.
bool needs20(CgiContext *c) {
    // A false result means the element is already dropped: the caller only has to return, without
    // reporting an error of its own.
    if (c->encoding20) return true;
    dropElement(c, CGI_ERR_NO_WRITER);
    return false;
}

// Takes a reference because the operand writer wants the address of the value, not the value.
void writeU32(CgiContext *c, const uint32_t &value) {
    writeOperands(c, CGI_W_U32_LIST, 1, &value);
}

// Writes one 16-bit value. C_SetCharMap asks needs20 before it because of its 32-bit words;
// C_SetFontWidths uses it without that check.
void writeUnicode(CgiContext *c, const uint16_t &value) {
    writeOperands(c, CGI_W_UNICODE, 1, &value);
}

// A transform element: n reals and the compose flag.
CGIHANDLE transform(CGIHANDLE h, const ElementRow &row, int32_t n, const void *reals, int16_t e) {
    // reals must hold n values in one block: 1 for the 2D rotation, 2 or 3 for the scales and
    // translations, 16 for a matrix. The flag comes after them.
    return emit(h, row, {ops(CGI_W_REAL, n, reals), enums(e)});
}

}  // namespace

extern "C" {

CGIHANDLE C_SetGeoPatDrawStyle(CGIHANDLE h, const void *record) {
    using L = GeoPatDrawStyleLayout;
    const uint8_t *r = bytesOf(record);
    // The operands go out in the order of the offsets, one value each. The enums use ops with an
    // address because they lie in the record; enums(e) elsewhere takes a parameter.
    return emit(h, element(CGI_EL_GEOMETRIC_PATTERN_DRAW_STYLE),
                {ops(CGI_W_INTEGER, 1, r + L::integer1), ops(CGI_W_ENUM, 1, r + L::enum1),
                 ops(CGI_W_INTEGER, 1, r + L::integer2), ops(CGI_W_ENUM, 1, r + L::enum2),
                 ops(CGI_W_ENUM, 1, r + L::enum3), ops(CGI_W_ENUM, 1, r + L::enum4), ops(CGI_W_REAL, 1, r + L::real),
                 ops(CGI_W_VDC, 1, r + L::vdc1), ops(CGI_W_VDC, 1, r + L::vdc2)});
}

CGIHANDLE C_SetGenTextPathStartFigure(CGIHANDLE h, const void *value) {
    return emit(h, element(CGI_EL_GENERALIZED_TEXT_PATH_START_FIGURE), {ops(CGI_W_REAL, 1, value)});
}

CGIHANDLE CSetShowText(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_SHOW_TEXT), {enums(e)});
}

CGIHANDLE C_SetGradientOffset(CGIHANDLE h, const void *a, const void *b, int16_t e) {
    return emit(h, element(CGI_EL_GRADIENT_OFFSET), {ops(CGI_W_INTEGER, 1, a), ops(CGI_W_INTEGER, 1, b), enums(e)});
}

CGIHANDLE C_SetGradientEdge(CGIHANDLE h, const void *value) {
    return emit(h, element(CGI_EL_GRADIENT_EDGE), {ops(CGI_W_INTEGER, 1, value)});
}

CGIHANDLE C_SetGradientAngle(CGIHANDLE h, const void *angle) {
    return emit(h, element(CGI_EL_GRADIENT_ANGLE), {ops(CGI_W_INTEGER, 1, angle)});
}

// One colour more than positions: the colours bound the n + 1 bands.
CGIHANDLE C_SetGradientDescription(CGIHANDLE h, const void *a, const void *n, const void *positions,
                                   const void *colours) {
    // Written operand by operand because the length of the last two depends on n, which arrives as
    // an integer slot and has to be converted through the handle first.
    return emitWith(h, element(CGI_EL_GRADIENT_DESCRIPTION), [&](CgiContext *c) {
        // The converted count only sizes the arrays; n itself goes out as the caller's slot. With
        // n = 3, three positions and then four colours are written, so colours must hold one entry
        // more than positions.
        int32_t count = _Cint_to_CINT(h, n);
        writeOperands(c, CGI_W_INTEGER, 1, a);
        writeOperands(c, CGI_W_INTEGER, 1, n);
        writeOperands(c, CGI_W_REAL, count, positions);
        writeOperands(c, CGI_W_COLOUR, count + 1, colours);
    });
}

CGIHANDLE C_SetGradientStyle(CGIHANDLE h, int16_t e, const void *value) {
    return emit(h, element(CGI_EL_GRADIENT_STYLE), {enums(e), ops(CGI_W_REAL, 1, value)});
}

CGIHANDLE C_SetSilEdgeMode(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_SILHOUETTE_EDGE_MODE), {enums(e)});
}

CGIHANDLE C_SetRulings(CGIHANDLE h, const void *a, const void *b) {
    return emit(h, element(CGI_EL_RULINGS), {ops(CGI_W_INTEGER, 1, a), ops(CGI_W_INTEGER, 1, b)});
}

// The word n and the reals after it must agree: a count the real writer's
// 16 bits cannot carry drops the element instead of writing fewer reals.
CGIHANDLE C_SetCurveSurfaceParameters(CGIHANDLE h, int16_t e, const void *a, const void *r1, const void *r2,
                                      uint32_t n, const void *values) {
    return emitWith(h, element(CGI_EL_CURVE_SURFACE_PARAMETERS), [&](CgiContext *c) {
        // Both checks come before the first operand, so a refused element is not left half
        // written.
        if (!needs20(c)) return;
        // 32767 values pass, 32768 drop the element. The limit also keeps the conversion of n to
        // int32_t below exact.
        if (n > kMostSurfaceParameters) {
            dropElement(c, CGI_ERR_BAD_OPERAND);
            return;
        }
        writeOperands(c, CGI_W_ENUM, 1, &e);
        writeOperands(c, CGI_W_INTEGER, 1, a);
        writeOperands(c, CGI_W_REAL, 1, r1);
        writeOperands(c, CGI_W_REAL, 1, r2);
        writeU32(c, n);
        // With n = 0 the word 0 is still written, but values is not used and may be null.
        if (n != 0) writeOperands(c, CGI_W_REAL, int32_t(n), values);
    });
}

CGIHANDLE C_SetSurfaceAttrs(CGIHANDLE h, const void *a, const void *b, int16_t e1, int16_t e2, int16_t e3) {
    return emit(h, element(CGI_EL_SURFACE_ATTRIBUTES),
                {ops(CGI_W_INTEGER, 1, a), ops(CGI_W_INTEGER, 1, b), enums(e1), enums(e2), enums(e3)});
}

CGIHANDLE C_SetCharacterSet(CGIHANDLE h, uint32_t id, int16_t e) {
    return emitWith(h, element(CGI_EL_CHARACTER_SET), [&](CgiContext *c) {
        // The check covers the whole element: on a 1.x context e is not written either, although
        // an enum alone would not need it.
        if (!needs20(c)) return;
        writeU32(c, id);
        writeOperands(c, CGI_W_ENUM, 1, &e);
    });
}

CGIHANDLE C_SetDropShadowSpecs(CGIHANDLE h, int16_t n, const void *specs) {
    using L = DropShadowLayout;
    // n is not written; the element carries just the specifications, one after another. With n
    // zero or negative the loop does not run, specs is not read and no operand is written.
    return emitWith(h, element(CGI_EL_DROP_SHADOW_SPECIFICATIONS), [&](CgiContext *c) {
        const uint8_t *spec = bytesOf(specs);
        // The step is the record size, so the third specification is read from offset 2 x 104 =
        // 208.
        for (int32_t i = 0; i < n; ++i, spec += L::size) {
            // Opens the outer record, which the last call of the loop body closes. Begins and ends
            // must stay paired and nested: an operand moved across one of these calls would land
            // in another record.
            writeAlignment(c, CGI_W_STRUCT_BEGIN, kRecordAlignment);
            writeOperands(c, CGI_W_ENUM, 1, spec + L::kind);
            writeOperands(c, CGI_W_COLOUR, 1, spec + L::colour);
            writeOperands(c, CGI_W_INDEX, 1, spec + L::index);
            writeOperands(c, CGI_W_VDC, 2, spec + L::offsets);
            // The two reals form a record of their own inside the specification, closed right
            // after them and before mode.
            writeAlignment(c, CGI_W_STRUCT_BEGIN, kRecordAlignment);
            writeOperands(c, CGI_W_REAL, 2, spec + L::reals);
            writeAlignment(c, CGI_W_STRUCT_END, kRecordAlignment);
            writeOperands(c, CGI_W_ENUM, 1, spec + L::mode);
            writeOperands(c, CGI_W_REAL, 1, spec + L::real1);
            writeOperands(c, CGI_W_REAL, 1, spec + L::real2);
            writeAlignment(c, CGI_W_STRUCT_END, kRecordAlignment);
        }
    });
}

CGIHANDLE C_SetDropShadowMode(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_DROP_SHADOW_MODE), {enums(e)});
}

CGIHANDLE C_SetCharMapIndex(CGIHANDLE h, uint32_t id) {
    return emitWith(h, element(CGI_EL_CHARACTER_MAP_INDEX), [&](CgiContext *c) {
        // When needs20 returns false it has already dropped the element, so there is no other
        // branch.
        if (needs20(c)) writeU32(c, id);
    });
}

CGIHANDLE C_SetCharMap(CGIHANDLE h, uint32_t from, uint32_t to, uint16_t v, const void *n, const void *codes) {
    return emitWith(h, element(CGI_EL_CHARACTER_MAP), [&](CgiContext *c) {
        // from and to go through writeU32, so the version is checked before either is written.
        if (!needs20(c)) return;
        writeU32(c, from);
        writeU32(c, to);
        writeUnicode(c, v);
        writeOperands(c, CGI_W_INTEGER, 1, n);
        // codes must hold as many 16-bit values as n converts to: with n = 5, the integer 5 is
        // followed by five codes.
        writeOperands(c, CGI_W_UNICODE, _Cint_to_CINT(h, n), codes);
    });
}

CGIHANDLE C_SetFontWidthsIndex(CGIHANDLE h, const void *index) {
    return emit(h, element(CGI_EL_FONT_WIDTHS_INDEX), {ops(CGI_W_INDEX, 1, index)});
}

CGIHANDLE C_SetTranStackMark(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_TRANSFORM_STACK_MARK), {enums(e)});
}

CGIHANDLE C_SetObjectAttributes(CGIHANDLE h, int16_t e, uint32_t n, const void *runs) {
    using L = ObjectRunLayout;
    constexpr int16_t kWrittenKind = 3;
    // The handle is checked before the kind, so a bad one gives null even for a kind that is not
    // written.
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // Another kind is not an error: no element is begun, runs is not read and the handle is
    // returned.
    if (e != kWrittenKind) return h;
    return emitWith(h, element(CGI_EL_OBJECT_ATTRIBUTES), [&](CgiContext *c) {
        if (!needs20(c)) return;
        writeOperands(c, CGI_W_ENUM, 1, &e);
        writeU32(c, n);
        const uint8_t *run = bytesOf(runs);
        // The counter has n's unsigned type, so it can reach any n. With n = 0 the element holds
        // just the kind and the word 0; otherwise run i is read at i x 24.
        for (uint32_t i = 0; i < n; ++i, run += L::size) {
            writeAlignment(c, CGI_W_STRUCT_BEGIN, kRecordAlignment);
            writeOperands(c, CGI_W_U32_LIST, 1, run + L::pointCount);
            writeOperands(c, CGI_W_LINE_WIDTH, 1, run + L::lineWidth);
            writeOperands(c, CGI_W_ENUM, 1, run + L::visibility);
            writeOperands(c, CGI_W_ENUM, 1, run + L::newFace);
            writeAlignment(c, CGI_W_STRUCT_END, kRecordAlignment);
        }
    });
}

CGIHANDLE C_SetRectMeshAttrs(CGIHANDLE h, const void *a, const void *b, int16_t e1, int16_t e2) {
    return emit(h, element(CGI_EL_RECTANGULAR_MESH_ATTRIBUTES),
                {ops(CGI_W_INTEGER, 1, a), ops(CGI_W_INTEGER, 1, b), enums(e1), enums(e2)});
}

CGIHANDLE C_SetColorName(CGIHANDLE h, const void *a, const void *b, const char *name) {
    return emit(h, element(CGI_EL_COLOUR_NAME), {ops(CGI_W_INTEGER, 1, a), ops(CGI_W_INTEGER, 1, b), str(name)});
}

CGIHANDLE C_SetFontWidths(CGIHANDLE h, const void *index, uint16_t v, const void *n, const void *widths) {
    // No 32-bit word is written, so needs20 is not asked. n serves twice, as in C_SetCharMap: as
    // the slot that is written and, converted, as the number of widths.
    return emitWith(h, element(CGI_EL_FONT_WIDTHS), [&](CgiContext *c) {
        writeOperands(c, CGI_W_INDEX, 1, index);
        writeUnicode(c, v);
        writeOperands(c, CGI_W_INTEGER, 1, n);
        writeOperands(c, CGI_W_VDC, _Cint_to_CINT(h, n), widths);
    });
}

CGIHANDLE C_SetExtrusion(CGIHANDLE h, const void *vector, int16_t e) {
    return emit(h, element(CGI_EL_EXTRUSION), {ops(CGI_W_REAL, 3, vector), enums(e)});
}

CGIHANDLE C_SetViewStatus(CGIHANDLE h, const void *view, int16_t e) {
    return emit(h, element(CGI_EL_VIEW_STATUS), {ops(CGI_W_INDEX, 1, view), enums(e)});
}

CGIHANDLE C_SetTranScale3D(CGIHANDLE h, const void *factors, int16_t e) {
    return transform(h, element(CGI_EL_SCALE_3D), 3, factors, e);
}

CGIHANDLE C_SetTranScale2D(CGIHANDLE h, const void *factors, int16_t e) {
    return transform(h, element(CGI_EL_SCALE_2D), 2, factors, e);
}

CGIHANDLE C_SetTranRotation3D(CGIHANDLE h, const void *axis, const void *angle, int16_t e) {
    // The axis and the angle come through separate pointers, while transform takes one block of
    // reals, so the operands are listed here: three reals, one real, then the flag.
    return emit(h, element(CGI_EL_ROTATE_3D), {ops(CGI_W_REAL, 3, axis), ops(CGI_W_REAL, 1, angle), enums(e)});
}

CGIHANDLE C_SetTranRotation2D(CGIHANDLE h, const void *angle, int16_t e) {
    return transform(h, element(CGI_EL_ROTATE_2D), 1, angle, e);
}

CGIHANDLE C_SetTranTranslation3D(CGIHANDLE h, const void *offsets, int16_t e) {
    return transform(h, element(CGI_EL_TRANSLATE_3D), 3, offsets, e);
}

CGIHANDLE C_SetTranTranslation2D(CGIHANDLE h, const void *offsets, int16_t e) {
    return transform(h, element(CGI_EL_TRANSLATE_2D), 2, offsets, e);
}

CGIHANDLE C_ClearTransforms(CGIHANDLE h) {
    // An empty operand list still writes the element; its code alone carries the request.
    return emit(h, element(CGI_EL_CLEAR_TRANSFORMS), {});
}

CGIHANDLE C_PopTransform(CGIHANDLE h) {
    return emit(h, element(CGI_EL_POP_TRANSFORM), {});
}

CGIHANDLE C_SetTranMatrix3D(CGIHANDLE h, const void *matrix, int16_t e) {
    return transform(h, element(CGI_EL_TRANSFORMATION_MATRIX_3D), 16, matrix, e);
}

CGIHANDLE C_SetTranMatrix2D(CGIHANDLE h, const void *matrix, int16_t e) {
    return transform(h, element(CGI_EL_TRANSFORMATION_MATRIX_2D), 16, matrix, e);
}

CGIHANDLE C_SetCharHtMode(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_CHARACTER_HEIGHT_MODE), {enums(e)});
}

CGIHANDLE C_SetCurPosMode(CGIHANDLE h, int16_t e) {
    return emit(h, element(CGI_EL_CURRENT_POSITION_MODE), {enums(e)});
}

CGIHANDLE C_SetCurPosition(CGIHANDLE h, const void *point) {
    return emit(h, element(CGI_EL_CURRENT_POSITION), {points(1, point)});
}

}  // extern "C"
