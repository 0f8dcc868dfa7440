// The escape elements: ESCAPE itself and the device and layout settings
// that speak two languages, their own class-6 element with typed operands
// on a 2.0 context, an ESCAPE with a negative identifier and a packed record
// on a 1.x context.  The records are built on the stack in the host's byte
// order; values of the older encoding's 16-bit fields are cut to their low
// 16 bits.

#include <cstring>

#include "encoding/convert_internal.h"
#include "interface/emit_internal.h"
#include "interface/escapes_internal.h"
#include "twem/convert.h"
#include "twem/escapes.h"
#include "twem/helpers.h"

namespace {

// A function's 2.0 element and its 1.x escape identifier.
struct EscapeRow {
    // Gives the code and the use counter when the function is sent as its own element. The escape
    // route ends in CEsc(), so there the ESCAPE row's counter is the one concerned and this row's
    // stays as it was.
    ElementRow element20;
    int16_t id;
};

// element() is evaluated while compiling, so a code without a catalogue row stops the build here.
// The identifiers have gaps (-3 is followed by -6), so they cannot be derived from a row's
// position in this list.
constexpr EscapeRow kUnderlineMode{element(CGI_EL_UNDERLINE_MODE), -1};
constexpr EscapeRow kScriptMode{element(CGI_EL_SCRIPT_MODE), -2};
constexpr EscapeRow kShadowMode{element(CGI_EL_SHADOW_MODE), -3};
constexpr EscapeRow kOrientation{element(CGI_EL_ORIENTATION), -6};
constexpr EscapeRow kMediaSize{element(CGI_EL_MEDIA_SIZE), -8};
constexpr EscapeRow kCharMode{element(CGI_EL_CHARACTER_MODE), -10};
constexpr EscapeRow kResMode{element(CGI_EL_RESOLUTION_MODE), -14};
constexpr EscapeRow kLineCapType{element(CGI_EL_LINE_CAP_TYPE), -17};
constexpr EscapeRow kLineJoinType{element(CGI_EL_LINE_JOIN_TYPE), -18};
constexpr EscapeRow kEdgeJoinType{element(CGI_EL_EDGE_JOIN_TYPE), -19};
constexpr EscapeRow kMediaType{element(CGI_EL_MEDIA_TYPE), -30};
constexpr EscapeRow kNumCopies{element(CGI_EL_NUMBER_OF_COPIES), -31};
constexpr EscapeRow kColrReversal{element(CGI_EL_COLOUR_REVERSAL), -35};
constexpr EscapeRow kLineCapAttr{element(CGI_EL_LINE_CAP_ATTRIBUTES), -36};
constexpr EscapeRow kEndEffectDef{element(CGI_EL_END_EFFECT_DEFINITION), -40};
constexpr EscapeRow kLineEndStyleAttr{element(CGI_EL_LINE_END_STYLE_ATTRIBUTES), -41};
constexpr EscapeRow kBeginData{element(CGI_EL_BEGIN_DATA), -42};
constexpr EscapeRow kData{element(CGI_EL_DATA), -43};
constexpr EscapeRow kEndData{element(CGI_EL_END_DATA), -44};
constexpr EscapeRow kBackgroundStyle{element(CGI_EL_BACKGROUND_STYLE), -45};
constexpr EscapeRow kEpsMode{element(CGI_EL_EPS_MODE), -46};
constexpr EscapeRow kFillMode{element(CGI_EL_FILL_MODE), -47};
constexpr EscapeRow kBeginSymbol{element(CGI_EL_BEGIN_SYMBOL), -48};
constexpr EscapeRow kEndSymbol{element(CGI_EL_END_SYMBOL), -49};
constexpr EscapeRow kBeginLayer{element(CGI_EL_BEGIN_LAYER), -50};
constexpr EscapeRow kEndLayer{element(CGI_EL_END_LAYER), -51};
constexpr EscapeRow kLayerVis{element(CGI_EL_LAYER_VISIBILITY), -52};
constexpr EscapeRow kTextOffset{element(CGI_EL_TEXT_OFFSET), -54};
constexpr ElementRow kBeginEffectDef = element(CGI_EL_BEGIN_EFFECT_DEFINITION);

// Value of colourSelectionMode under which a colour argument is packed as three component bytes
// instead of one index.
constexpr uint16_t kDirectColourMode = 1;
constexpr uint16_t kColourSpecMode = 3;
// Bounds both the name array in NamedRecord and the length namedBegin() measures; the two must
// stay equal, or the copy could run past the array.
constexpr size_t kMaxName = 32;
// Structures of a line end, and of the effect definition's records.
constexpr int32_t kEndAlignment = 8;
constexpr int32_t kEffectAlignment = 24;

// The caller's records of an effect definition.  8-byte slots are byte
// arrays so that the layout is the same on every target.
struct EffectFillSet {
    // The three index slots fill offsets 4 to 15, so the colour starts at 16 without a gap. It
    // takes 36 bytes, which puts mode at 52 and the end of the record at 56.
    int16_t style;
    uint8_t pad0[2];
    uint8_t index[3][4];
    uint8_t colour[36];
    int16_t mode;
    uint8_t pad1[2];
};
struct EffectEnd {
    // Six bytes of padding put the first 8-byte slot at offset 8. One end is therefore 24 bytes,
    // and the two in EffectEdgeSet start at 56 and 80 and finish at 104.
    int16_t kind;
    uint8_t pad[6];
    uint8_t first[8];
    uint8_t second[8];
};
struct EffectEdgeSet {
    // Memory order is not writing order: type comes first here, but writeEdgeSet() writes the
    // colour and the width before it.
    uint8_t type[4];
    uint8_t pad0[4];
    uint8_t width[8];
    uint8_t colour[36];
    int16_t mode;
    uint8_t pad1[2];
    EffectEnd ends[2];
};
// These records are copied byte for byte from the caller's memory, so a field that moved would
// silently take its value from the wrong bytes. The checks turn such a change into a build error.
static_assert(offsetof(EffectFillSet, colour) == 16 && offsetof(EffectFillSet, mode) == 52, "fill set layout");
static_assert(offsetof(EffectEdgeSet, width) == 8 && offsetof(EffectEdgeSet, colour) == 16 &&
                  offsetof(EffectEdgeSet, mode) == 52 && offsetof(EffectEdgeSet, ends) == 56 &&
                  sizeof(EffectEdgeSet) == 104,
              "edge set layout");

// The 1.x records.
struct ModeIndexRecord {
    uint16_t mode;
    int16_t colourIndex;
};
struct ModeRgbRecord {
    uint16_t mode;
    uint8_t rgb[3];
    // Padding is part of what is sent, because sendRecord() takes the length from sizeof: 2 + 3 +
    // 1 gives 6 bytes. Filling the record from an empty initializer keeps this byte zero.
    uint8_t pad;
};
struct ShadowIndexRecord {
    uint16_t mode;
    int16_t colourIndex;
    int16_t dx, dy;
};
struct ShadowRgbRecord {
    uint16_t mode;
    uint8_t rgb[3];
    // Keeps dx on an even offset: mode takes bytes 0 and 1, the colour 2 to 4, this byte 5, and dx
    // starts at 6.
    uint8_t pad;
    int16_t dx, dy;
};
struct MediaSizeRecord {
    int16_t first, second;
    int16_t x1, y1, x2, y2;
};
struct CharModeRecord {
    uint16_t mode1, mode2;
    int16_t colourIndex;
};
struct CharModeRgbRecord {
    uint16_t mode1, mode2;
    uint8_t rgb[3];
    uint8_t pad;
};
struct LineEndRecord {
    uint16_t selection;
    // Both paddings bring the next field to a multiple of 8: selection at 0, kind at 8, first at
    // 16, second at 24, 32 bytes in all.
    uint8_t pad0[6];
    uint16_t kind;
    uint8_t pad1[6];
    uint8_t first[8];
    uint8_t second[8];
};
struct BeginDataRecord {
    int16_t x1, y1, x2, y2;
    // The four coordinates before it take 8 bytes, so this 32-bit field is aligned without a hole.
    // Placing a single 16-bit field ahead of it would make the compiler insert two bytes and
    // change the record.
    uint32_t n;
    uint16_t e;
    uint8_t pad[2];
};
struct BackgroundRecord {
    // Two colours of three bytes each, the first at 0 to 2 and the second at 3 to 5. Together they
    // end on an even offset, so x1 follows at 6 with no padding.
    uint8_t rgb[6];
    int16_t x1, y1, x2, y2;
    uint16_t e;
    int16_t index;
};
struct NamedRecord {
    int16_t index;
    // Number of name bytes that really follow. The record is sent cut off after them, so the
    // unused rest of the array does not go out.
    uint16_t n;
    char name[kMaxName];
};
struct LayerVisRecord {
    int16_t index;
    uint16_t visibility;
};
struct OffsetRecord {
    int16_t dx, dy;
};
static_assert(sizeof(ModeIndexRecord) == 4 && sizeof(ModeRgbRecord) == 6, "underline records");
static_assert(sizeof(ShadowIndexRecord) == 8 && sizeof(ShadowRgbRecord) == 10, "shadow records");
static_assert(sizeof(MediaSizeRecord) == 12 && sizeof(CharModeRecord) == 6 && sizeof(CharModeRgbRecord) == 8,
              "media size and character mode records");
static_assert(sizeof(LineEndRecord) == 32 && offsetof(LineEndRecord, kind) == 8 &&
                  offsetof(LineEndRecord, first) == 16,
              "line end record");
static_assert(sizeof(BeginDataRecord) == 16 && offsetof(BeginDataRecord, n) == 8, "begin data record");
static_assert(sizeof(BackgroundRecord) == 18 && offsetof(BackgroundRecord, x1) == 6 &&
                  offsetof(BackgroundRecord, e) == 14,
              "background style record");
static_assert(offsetof(NamedRecord, name) == 4 && sizeof(LayerVisRecord) == 4 && sizeof(OffsetRecord) == 4,
              "symbol, layer and offset records");

template <typename Record>
CGIHANDLE sendRecord(CGIHANDLE h, const EscapeRow &row, const Record &record) {
    // The length comes from the argument's static type, so that type must be exactly the record's.
    // enumEscape() passes a bare uint16_t and so sends 2 bytes. A record of varying length, such
    // as NamedRecord, has to call sendEscape() directly.
    return sendEscape(h, row.id, &record, static_cast<int16_t>(sizeof record));
}

// The first byte of each of three colour component slots.
void packRgb(const void *slots, uint8_t *rgb) {
    const auto *in = static_cast<const uint8_t *>(slots);
    // The step is a whole integer slot, not one byte, so the bytes read lie at 0, 1 and 2 times
    // CGI_INT_SLOT_BYTES. They are taken as they stand, without asking the context for its colour
    // precision.
    for (uint32_t i = 0; i < 3; ++i) rgb[i] = in[i * CGI_INT_SLOT_BYTES];
}

int16_t colourIndexField(CGIHANDLE h, const void *slot) {
    // The slot is decoded by the context's own colour index precision first and cut afterwards. An
    // index of 70000 would leave as 70000 - 65536 = 4464.
    return low16(static_cast<int32_t>(_Cci_to_CLONG(h, slot)));
}

// The index form of an underline or shadow colour: a colour spec has no
// field in the record, so a spec producer's colour goes out as index 0
// rather than as its model word read as an index.
int16_t underlineColourIndex(CGIHANDLE h, const void *colour) {
    // In colour spec mode the colour pointer is not read at all. Both callers deal with direct
    // colour before they come here, so what remains for the other branch is a colour to be read as
    // an index.
    return h->colourSelectionMode == kColourSpecMode ? 0 : colourIndexField(h, colour);
}

// A VDC value as a length in the units of the 1.x encoding: integer VDC as
// it stands; real VDC times the x scale of the scaled mapping, rounded half
// away from zero; -1 for a precision or form without a decoding.
int32_t vdcToScaledInt(const CgiContext *context, const uint8_t *slot) {
    double value;
    if (!decodeVdc(context, slot, &value)) return -1;
    // Type 0 is integer VDC. decodeVdc() delivers a double for either type, so the integer only
    // needs converting back and no scale may be applied.
    if (context->vdcType == 0) return static_cast<int32_t>(value);
    // A length has no position, so only the scale is used and no origin is subtracted. With a
    // scale of 0.5, a value of 5.0 gives 2.5 and goes out as 3, and -5.0 goes out as -3.
    return roundd(value * context->vdcMappingScaled[kXScale]);
}

// A point as integer coordinates of the 1.x encoding: integer VDC as it
// stands; real VDC through the 1.x mapping, rounded half away from zero.
// A coordinate without a decoding gives 0.
void vdcPointToInt(const CgiContext *context, const uint8_t *slot, int32_t (&out)[2]) {
    double x = 0.0, y = 0.0;
    // The y slot starts one real slot after x, whatever the VDC type. Both must decode: if only
    // one fails, the whole point becomes (0, 0) rather than a mix of a real and a made-up
    // coordinate.
    bool known = decodeVdc(context, slot, &x) && decodeVdc(context, slot + CGI_REAL_SLOT_BYTES, &y);
    if (!known) {
        out[0] = out[1] = 0;
    } else if (context->vdcType == 0) {
        out[0] = static_cast<int32_t>(x);
        out[1] = static_cast<int32_t>(y);
    } else {
        const double *m = context->vdcMapping1x;
        // A position is moved to the origin before it is scaled. With an origin of 10 and a scale
        // of 4, x = 12.625 gives 2.625 * 4 = 10.5, which rounds to 11.
        out[0] = roundd((x - m[kXOrigin]) * m[kXScale]);
        out[1] = roundd((y - m[kYOrigin]) * m[kYScale]);
    }
}

// Two points as four 16-bit coordinates.
void packCorners(const CgiContext *context, const void *corners, int16_t *x1, int16_t *y1, int16_t *x2,
                 int16_t *y2) {
    const auto *slots = static_cast<const uint8_t *>(corners);
    int32_t first[2], second[2];
    // The points are mapped at full 32-bit width and cut only when stored. A mapped coordinate of
    // 40000 therefore ends up as 40000 - 65536 = -25536 in its field.
    vdcPointToInt(context, slots, first);
    vdcPointToInt(context, slots + CGI_POINT_SLOT_BYTES, second);
    *x1 = low16(first[0]);
    *y1 = low16(first[1]);
    *x2 = low16(second[0]);
    *y2 = low16(second[1]);
}

// An offset given as a VDC value: integer VDC as it stands, real VDC
// rounded half away from zero, without any mapping.
int16_t offsetField(const CgiContext *context, const uint8_t *slot) {
    double value;
    // An offset that cannot be decoded counts as no offset, unlike vdcToScaledInt(), which answers
    // -1.
    if (!decodeVdc(context, slot, &value)) return 0;
    return low16(context->vdcType == 0 ? static_cast<int32_t>(value) : roundd(value));
}

// A function of one enumerated value.
CGIHANDLE enumEscape(CGIHANDLE h, const EscapeRow &row, int16_t value) {
    // The lock is also the test that the handle is live. It has to come before the next line,
    // which reads the encoding through h; the other functions here that read fields of h start the
    // same way.
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, row.element20, {enums(value)});
    // The cast fixes the record at two bytes and keeps the bit pattern, so a value of -1 is sent
    // as 65535.
    return sendRecord(h, row, static_cast<uint16_t>(value));
}

// A function without operands: the 2.0 element, or an escape with an
// empty record.
CGIHANDLE emptyEscape(CGIHANDLE h, const EscapeRow &row) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, row.element20, {});
    return sendEscape(h, row.id, nullptr, 0);
}

CGIHANDLE lineEnds(CGIHANDLE h, const EscapeRow &row, int16_t selection, int16_t kind, const void *first,
                   const void *second) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) {
        // The selection stands before the structure; only the kind and the two reals lie inside
        // it. The begin and end operands must enclose exactly these three, since emit() writes the
        // list strictly in order.
        return emit(h, row.element20,
                    {enums(selection), structBegin(kEndAlignment), enums(kind), ops(CGI_W_REAL, 1, first),
                     ops(CGI_W_REAL, 1, second), structEnd(kEndAlignment)});
    }
    // Starts from all zeros so that the two paddings, which are sent with the rest, hold no
    // leftover stack bytes.
    LineEndRecord record{};
    record.selection = static_cast<uint16_t>(selection);
    record.kind = static_cast<uint16_t>(kind);
    // Copies eight raw bytes from each argument with no conversion, so both pointers must give
    // eight readable bytes whatever the real precision is.
    std::memcpy(record.first, first, sizeof record.first);
    std::memcpy(record.second, second, sizeof record.second);
    return sendRecord(h, row, record);
}

// A symbol or layer: the whole name on a 2.0 context, at most its first 32
// characters (no terminator) in the 1.x record.
CGIHANDLE namedBegin(CGIHANDLE h, const EscapeRow &row, const void *index, const char *name) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // str() keeps the address of the pointer variable, not of the text. Here that is this
    // function's own parameter, which lives until emit() returns.
    if (h->encoding20) return emit(h, row.element20, {ops(CGI_W_INDEX, 1, index), str(name)});
    NamedRecord record{};
    record.index = low16(_Cix_to_CLONG(h, index));
    // strnlen() stops after 32 characters, so a longer name is never scanned to its end. A null
    // name counts as empty, and the copy below is then skipped.
    const size_t n = name == nullptr ? 0 : strnlen(name, kMaxName);
    record.n = static_cast<uint16_t>(n);
    if (n != 0) std::memcpy(record.name, name, n);
    // The length is the 4 bytes before the name plus the characters kept: "abc" gives 7, a name of
    // 40 characters gives 4 + 32 = 36, and an empty one gives 4.
    return sendEscape(h, row.id, &record, static_cast<int16_t>(offsetof(NamedRecord, name) + n));
}

void writeFillSet(CgiContext *context, const EffectFillSet &set) {
    writeAlignment(context, CGI_W_STRUCT_BEGIN, kEffectAlignment);
    // An enumerated value goes through enums() because the writer wants an address: the operand
    // holds the value and writeOperand() passes the address of that copy. The slots of the set
    // already lie in memory and are written directly.
    writeOperand(context, enums(set.style));
    writeOperands(context, CGI_W_INDEX, 3, set.index);
    writeOperands(context, CGI_W_COLOUR, 1, set.colour);
    writeOperand(context, enums(set.mode));
    writeAlignment(context, CGI_W_STRUCT_END, kEffectAlignment);
}

// The edge set's colour, width, type, mode and both end records; the
// caller closes its structure.
void writeEdgeSet(CgiContext *context, const EffectEdgeSet &set) {
    // This structure is left open on purpose. C_BeginEffectDef() closes the first set's at once
    // but writes one more operand into the second set's before closing it, so an end written here
    // would unbalance the nesting.
    writeAlignment(context, CGI_W_STRUCT_BEGIN, kEffectAlignment);
    writeOperands(context, CGI_W_COLOUR, 1, set.colour);
    writeOperands(context, CGI_W_EDGE_WIDTH, 1, set.width);
    writeOperands(context, CGI_W_INDEX, 1, set.type);
    writeOperand(context, enums(set.mode));
    // Each end is a structure of its own, opened and closed with alignment 8 inside the outer one
    // of alignment 24.
    for (const EffectEnd &end : set.ends) {
        writeAlignment(context, CGI_W_STRUCT_BEGIN, kEndAlignment);
        writeOperand(context, enums(end.kind));
        writeOperands(context, CGI_W_REAL, 1, end.first);
        writeOperands(context, CGI_W_REAL, 1, end.second);
        writeAlignment(context, CGI_W_STRUCT_END, kEndAlignment);
    }
}

template <typename Record>
Record recordAt(const void *at) {
    Record record;
    // Copying avoids reading the caller's memory through a type or alignment it may not have. The
    // pointer must give sizeof(Record) readable bytes: 56 for a fill set, 104 for an edge set.
    std::memcpy(&record, at, sizeof record);
    return record;
}

}  // namespace

CGIHANDLE sendEscape(CGIHANDLE h, int32_t id, const void *record, int16_t length) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // CEsc() expects its identifier as a slot already in the context's integer precision, so the
    // plain number is encoded here first. This needs a live context, hence the lock above.
    const CgiIntSlot slot = intSlot(h->integerPrecision, id);
    return CEsc(h, &slot, length, record);
}

extern "C" {

CGIHANDLE CEsc(CGIHANDLE h, const void *id, int16_t length, const void *data) {
    // No encoding test is needed: the element exists in both encodings and emit() picks the code.
    // The length is the byte count of the record, and a 16-bit count limits it to 32767.
    return emit(h, element(CGI_EL_ESCAPE), {ops(CGI_W_INTEGER, 1, id), ops(CGI_W_DATA_RECORD, length, data)});
}

CGIHANDLE C_SetUnderlineMode(CGIHANDLE h, int16_t mode, const void *colour) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, kUnderlineMode.element20, {enums(mode), ops(CGI_W_COLOUR, 1, colour)});
    // The record's size depends on the colour mode: 6 bytes with three colour components,
    // otherwise 4 bytes with an index. The mode must be asked before the colour is read, since it
    // decides how the slots are understood.
    if (h->colourSelectionMode == kDirectColourMode) {
        ModeRgbRecord record{};
        record.mode = static_cast<uint16_t>(mode);
        packRgb(colour, record.rgb);
        return sendRecord(h, kUnderlineMode, record);
    }
    return sendRecord(h, kUnderlineMode, ModeIndexRecord{static_cast<uint16_t>(mode), underlineColourIndex(h, colour)});
}

CGIHANDLE C_SetScriptMode(CGIHANDLE h, int16_t mode) {
    return enumEscape(h, kScriptMode, mode);
}

CGIHANDLE C_SetShadowMode(CGIHANDLE h, int16_t mode, const void *colour, const void *offsets) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) {
        return emit(h, kShadowMode.element20,
                    {enums(mode), ops(CGI_W_COLOUR, 1, colour), ops(CGI_W_VDC, 2, offsets)});
    }
    const auto *slots = static_cast<const uint8_t *>(offsets);
    // Both offsets are worked out before the colour mode is tested because either record carries
    // them. The second slot lies one real slot after the first, for integer VDC too.
    const int16_t dx = offsetField(h, slots), dy = offsetField(h, slots + CGI_REAL_SLOT_BYTES);
    if (h->colourSelectionMode == kDirectColourMode) {
        ShadowRgbRecord record{};
        record.mode = static_cast<uint16_t>(mode);
        packRgb(colour, record.rgb);
        record.dx = dx;
        record.dy = dy;
        return sendRecord(h, kShadowMode, record);
    }
    return sendRecord(h, kShadowMode,
                      ShadowIndexRecord{static_cast<uint16_t>(mode), underlineColourIndex(h, colour), dx, dy});
}

CGIHANDLE C_SetOrientation(CGIHANDLE h, int16_t orientation) {
    return enumEscape(h, kOrientation, orientation);
}

CGIHANDLE C_SetMediaSize(CGIHANDLE h, const void *values, const void *corners) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, kMediaSize.element20, {ops(CGI_W_VDC, 2, values), points(2, corners)});
    const auto *slots = static_cast<const uint8_t *>(values);
    MediaSizeRecord record{};
    // These two values are lengths and go through the scaled mapping without an origin, both by
    // the x scale. The corners below are positions and use the 1.x mapping with its origin, so the
    // two helpers cannot be exchanged.
    record.first = low16(vdcToScaledInt(h, slots));
    record.second = low16(vdcToScaledInt(h, slots + CGI_REAL_SLOT_BYTES));
    packCorners(h, corners, &record.x1, &record.y1, &record.x2, &record.y2);
    return sendRecord(h, kMediaSize, record);
}

CGIHANDLE C_SetCharMode(CGIHANDLE h, int16_t mode1, int16_t mode2, const void *colour) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) {
        return emit(h, kCharMode.element20, {enums(mode1), enums(mode2), ops(CGI_W_COLOUR, 1, colour)});
    }
    return sendRecord(h, kCharMode, CharModeRecord{static_cast<uint16_t>(mode1), static_cast<uint16_t>(mode2),
                                                   colourIndexField(h, colour)});
}

// The 2.0 element of character modes has no direct-colour form, so a
// direct colour goes out as the escape on every driver.
CGIHANDLE C_cd_SetCharMode(CGIHANDLE h, int16_t mode1, int16_t mode2, const void *direct) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    CharModeRgbRecord record{};
    record.mode1 = static_cast<uint16_t>(mode1);
    record.mode2 = static_cast<uint16_t>(mode2);
    packRgb(direct, record.rgb);
    // Sent under the same identifier as the index form, but as 8 bytes where that one has 6.
    return sendRecord(h, kCharMode, record);
}

CGIHANDLE C_SetResMode(CGIHANDLE h, int16_t mode) {
    return enumEscape(h, kResMode, mode);
}

CGIHANDLE C_SetLineCapType(CGIHANDLE h, int16_t type) {
    return enumEscape(h, kLineCapType, type);
}

CGIHANDLE C_SetLineJoinType(CGIHANDLE h, int16_t type) {
    return enumEscape(h, kLineJoinType, type);
}

CGIHANDLE C_SetEdgeJoinType(CGIHANDLE h, int16_t type) {
    return enumEscape(h, kEdgeJoinType, type);
}

CGIHANDLE C_SetMediaType(CGIHANDLE h, int16_t type) {
    return enumEscape(h, kMediaType, type);
}

CGIHANDLE C_SetNumCopies(CGIHANDLE h, const void *count) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, kNumCopies.element20, {ops(CGI_W_INTEGER, 1, count)});
    // low16() yields a 16-bit value and sendRecord() takes its size from that, so the record is
    // two bytes. Passing the decoded number directly would send a longer one.
    return sendRecord(h, kNumCopies, low16(_Cint_to_CLONG(h, count)));
}

CGIHANDLE C_SetColrReversal(CGIHANDLE h, int16_t reversal) {
    return enumEscape(h, kColrReversal, reversal);
}

CGIHANDLE C_SetLineCapAttr(CGIHANDLE h, int16_t selection, int16_t kind, const void *first, const void *second) {
    return lineEnds(h, kLineCapAttr, selection, kind, first, second);
}

CGIHANDLE C_SetLineEndStyleAttr(CGIHANDLE h, int16_t selection, int16_t kind, const void *first,
                                const void *second) {
    return lineEnds(h, kLineEndStyleAttr, selection, kind, first, second);
}

// The older encoding has no form of an effect definition (no identifier,
// and its operands are structures): a 1.x context writes nothing.
CGIHANDLE C_BeginEffectDef(CGIHANDLE h, const void *a, const void *b, const void *offsets, const void *c,
                           const void *d, const void *fill1, const void *edge1, const void *fill2,
                           const void *edge2, const void *point) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    // Returning the handle rather than null keeps this apart from a dead handle. None of the
    // argument pointers has been read at this point.
    if (!h->encoding20) return h;
    return emitWith(h, kBeginEffectDef, [&](CgiContext *context) {
        const auto *p = static_cast<const uint8_t *>(offsets);
        writeOperands(context, CGI_W_INTEGER, 1, a);
        writeOperands(context, CGI_W_INTEGER, 1, b);
        for (int half = 0; half < 2; ++half) {
            // The offsets are six slots in two runs of three, each run two reals and then one VDC
            // value. The first pass takes slots 0 and 1 as reals and slot 2 as VDC, the second
            // takes 3 and 4, then 5.
            const uint8_t *run = p + size_t(half) * 3 * CGI_REAL_SLOT_BYTES;
            writeOperands(context, CGI_W_REAL, 2, run);
            writeOperands(context, CGI_W_VDC, 1, run + 2 * CGI_REAL_SLOT_BYTES);
        }
        writeOperands(context, CGI_W_INTEGER, 1, c);
        writeOperands(context, CGI_W_INTEGER, 1, d);
        // The copy is a temporary that lives until the call is over, so the slot addresses the
        // writers receive stay valid while they run.
        writeFillSet(context, recordAt<EffectFillSet>(fill1));
        writeEdgeSet(context, recordAt<EffectEdgeSet>(edge1));
        // Closes the structure writeEdgeSet() left open, so that the second fill set starts
        // outside it.
        writeAlignment(context, CGI_W_STRUCT_END, kEffectAlignment);
        writeFillSet(context, recordAt<EffectFillSet>(fill2));
        writeEdgeSet(context, recordAt<EffectEdgeSet>(edge2));
        // The point is written while the second edge set's structure is still open and so belongs
        // inside it. Moving the end above this line would change the nesting.
        writeOperands(context, CGI_W_POINT, 1, point);
        writeAlignment(context, CGI_W_STRUCT_END, kEffectAlignment);
    });
}

CGIHANDLE C_EndEffectDef(CGIHANDLE h) {
    return emptyEscape(h, kEndEffectDef);
}

// On a 2.0 context n goes out as a 32-bit integer: the integer precision is
// 32 while n is put into its slot and while that slot is written, and is
// given back after each step.
CGIHANDLE C_BeginData(CGIHANDLE h, const void *corners, int32_t n, int16_t e) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) {
        return emitWith(h, kBeginData.element20, [&](CgiContext *context) {
            writeOperand(context, points(2, corners));
            const uint16_t kept = context->integerPrecision;
            const CgiIntSlot slot = intSlot(32, n);
            // Slot and precision must agree: the writer reads the slot by the context's precision,
            // so a 32-bit slot read under 16 would be misread. The old value is restored right
            // after this one operand, or later integers on the context would be taken as 32-bit
            // too.
            context->integerPrecision = 32;
            writeOperands(context, CGI_W_INTEGER, 1, &slot);
            context->integerPrecision = kept;
            writeOperand(context, enums(e));
        });
    }
    BeginDataRecord record{};
    packCorners(h, corners, &record.x1, &record.y1, &record.x2, &record.y2);
    // Unlike the coordinates, n keeps all 32 bits here; only its type changes to unsigned, so -1
    // is stored as 4294967295.
    record.n = static_cast<uint32_t>(n);
    record.e = static_cast<uint16_t>(e);
    return sendRecord(h, kBeginData, record);
}

CGIHANDLE C_Data(CGIHANDLE h, int16_t length, const void *data) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, kData.element20, {ops(CGI_W_DATA_RECORD, length, data)});
    // The caller's bytes are the record itself: nothing is packed, converted or put in front of
    // them, and the length is passed on unchanged.
    return sendEscape(h, kData.id, data, length);
}

CGIHANDLE C_EndData(CGIHANDLE h) {
    return emptyEscape(h, kEndData);
}

CGIHANDLE C_SetBackgroundStyle(CGIHANDLE h, const void *colours, const void *corners, int16_t e,
                               const void *index) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) {
        return emit(h, kBackgroundStyle.element20,
                    {ops(CGI_W_DIRECT_COLOUR, 2, colours), points(2, corners), enums(e), ops(CGI_W_INDEX, 1, index)});
    }
    BackgroundRecord record{};
    packRgb(colours, record.rgb);
    // The second colour starts a whole direct colour slot further on in the input, but only three
    // bytes further on in the record.
    packRgb(static_cast<const uint8_t *>(colours) + CGI_DIRECT_COLOUR_SLOT_BYTES, record.rgb + 3);
    packCorners(h, corners, &record.x1, &record.y1, &record.x2, &record.y2);
    record.e = static_cast<uint16_t>(e);
    record.index = low16(_Cix_to_CLONG(h, index));
    return sendRecord(h, kBackgroundStyle, record);
}

CGIHANDLE C_EPSMode(CGIHANDLE h, int16_t mode) {
    return enumEscape(h, kEpsMode, mode);
}

CGIHANDLE C_SetFillMode(CGIHANDLE h, int16_t mode) {
    return enumEscape(h, kFillMode, mode);
}

CGIHANDLE C_BeginSymbol(CGIHANDLE h, const void *index, const char *name) {
    return namedBegin(h, kBeginSymbol, index, name);
}

CGIHANDLE C_EndSymbol(CGIHANDLE h) {
    return emptyEscape(h, kEndSymbol);
}

CGIHANDLE C_BeginLayer(CGIHANDLE h, const void *index, const char *name) {
    return namedBegin(h, kBeginLayer, index, name);
}

CGIHANDLE C_EndLayer(CGIHANDLE h) {
    return emptyEscape(h, kEndLayer);
}

CGIHANDLE C_SetLayerVis(CGIHANDLE h, const void *index, int16_t visibility) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, kLayerVis.element20, {ops(CGI_W_INDEX, 1, index), enums(visibility)});
    // The index is decoded by the context's index precision and then cut to 16 bits, which makes a
    // fixed record of 4 bytes. The 2.0 route above hands the slot over undecoded.
    return sendRecord(h, kLayerVis, LayerVisRecord{low16(_Cix_to_CLONG(h, index)), static_cast<uint16_t>(visibility)});
}

CGIHANDLE C_SetTextOffset(CGIHANDLE h, const void *offsets) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (h->encoding20) return emit(h, kTextOffset.element20, {ops(CGI_W_VDC, 2, offsets)});
    const auto *slots = static_cast<const uint8_t *>(offsets);
    // The offsets go out without origin or scale, so a real 10.0 is sent as 10 whatever mapping
    // the context has. With real VDC, 2.5 and -2.5 become 3 and -3.
    return sendRecord(h, kTextOffset,
                      OffsetRecord{offsetField(h, slots), offsetField(h, slots + CGI_REAL_SLOT_BYTES)});
}

}  // extern "C"
