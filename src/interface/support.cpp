// The driver support block: its defaults, and the inquiries that read it or
// ask the driver directly (device origin, escape inquiry).

#include <cstring>

#include "interface/emit_internal.h"
#include "twem/catalogue.h"
#include "twem/convert.h"
#include "twem/support.h"

namespace {

constexpr uint32_t kAlways = 0xFFFFFFFFu;
constexpr uint32_t kResolution = 200;
constexpr uint32_t kLineTypes = 0xE000003Eu;  // types 1 to 5 and -1 to -3

// Words that a driver does in every state unless it says otherwise.
constexpr int kAlwaysWords[] = {
    CGI_SUP_POLYLINE, CGI_SUP_DISJOINT_POLYLINE, CGI_SUP_POLYMARKER, CGI_SUP_TEXT, CGI_SUP_RECTANGLE, CGI_SUP_CIRCLE,
    CGI_SUP_ARC_3PT, CGI_SUP_ARC_3PT_CLOSE, CGI_SUP_ARC_CENTRE, CGI_SUP_ARC_CENTRE_CLOSE, CGI_SUP_ELLIPSE,
    CGI_SUP_ELLIPTICAL_ARC, CGI_SUP_ELLIPTICAL_ARC_CLOSE, CGI_SUP_POLY_BEZIER, CGI_SUP_SHARP_POLY_BEZIER,
    CGI_SUP_POLY_SPLINE, CGI_SUP_ROUNDED_RECTANGLE, CGI_SUP_BEGIN_CELL_ARRAYS, CGI_SUP_END_CELL_ARRAYS,
    CGI_SUP_FIGURES, CGI_SUP_GDP, CGI_SUP_LAYER_VISIBILITY, CGI_SUP_CELL_ARRAY, CGI_SUP_COMPOUND_TEXT_PATH,
    CGI_SUP_PROTECTION_REGIONS, CGI_SUP_PICTURE_BUFFERING, CGI_SUP_INTERPOLATED_INTERIOR};

// Element code to the support word that says whether the driver does it
// (-1: no word), from the element catalogue.
struct FunctionWord {
    int16_t code;
    int16_t word;
};
#define TWEM_FUNCTION_WORD(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    {int16_t(code20), int16_t(supportWord)},
constexpr FunctionWord kFunctionWords[] = {TWEM_ELEMENT_CATALOGUE(TWEM_FUNCTION_WORD)};
#undef TWEM_FUNCTION_WORD

struct ForeignMode {
    int16_t mode;
    int16_t word;
};
constexpr ForeignMode kForeignModes[] = {
    {223, CGI_SUP_FOREIGN_DATA_223}, {224, CGI_SUP_FOREIGN_DATA_224}, {226, CGI_SUP_FOREIGN_DATA_226}};

constexpr ElementRow kOriginInquiry = element(CGI_EL_INQ_ORIGIN);
constexpr int32_t kOriginEscape = -6;
constexpr ElementRow kEscape = element(CGI_EL_ESCAPE);

uint32_t supportWord(CGIHANDLE h, int16_t index) {
    uint32_t value = 0;
    C_InqSupport(h, index, &value);
    return value;
}

}  // namespace

extern "C" {

void CgiInitSupportBlock(CgiSupportBlock *block) {
    if (block == nullptr) return;
    block->word[CGI_SUP_RESOLUTION] = kResolution;
    for (int word : kAlwaysWords) block->word[word] = kAlways;
    block->word[CGI_SUP_LINE_TYPES] = kLineTypes;
}

// An unbound handle has no support block: every word reads 0.  An address
// that is not a live handle gets null, with nothing read or written.
CGIHANDLE C_InqSupport(CGIHANDLE h, int16_t index, uint32_t *result) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (result == nullptr) return h;
    *result = 0;
    if (h->support != nullptr && index >= 0 && index < CGI_SUPPORT_WORDS) {
        *result = h->support->word[index];
    }
    return h;
}

CGIHANDLE C_InqFunctionSupport(CGIHANDLE h, const int16_t *code, const void *, uint16_t *result) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (result == nullptr) return h;
    *result = 0;
    if (code == nullptr) return h;
    for (const FunctionWord &row : kFunctionWords) {
        if (row.word >= 0 && row.code == *code) *result = uint16_t(supportWord(h, row.word));
    }
    return h;
}

CGIHANDLE C_InqForeignDataMode(CGIHANDLE h, int16_t mode, uint16_t *result) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    if (result == nullptr) return h;
    *result = 0;
    for (const ForeignMode &row : kForeignModes) {
        if (row.mode == mode) *result = uint16_t(supportWord(h, row.word));
    }
    return h;
}

CGIHANDLE CGetEsc(CGIHANDLE h, const void *id, int16_t dataLength, const void *data, int16_t answerLength,
                  void *answer) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    // A 1.x escape inquiry has 4 more bytes before its operands than the
    // header makes room for; their content does not matter.
    const uint8_t skipped[4] = {};
    emitWith(h, kEscape, [&](CgiContext *context) {
        if (!context->encoding20) writeOperands(context, CGI_W_BYTES, sizeof skipped, skipped);
        writeOperand(context, ops(CGI_W_INTEGER, 1, id));
        writeOperand(context, ops(CGI_W_DATA_RECORD, dataLength, data));
    });
    readHeader(c, CGI_EL_ESCAPE);
    readOperands(c, CGI_R_DATA_RECORD, answerLength, answer);
    readEnd(c);
    return h;
}

CGIHANDLE C_InqOrigin(CGIHANDLE h, void *origin) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    if (c->encoding20) {
        emit(h, kOriginInquiry, {});
        readHeader(c, kOriginInquiry.code20);
        readOperands(c, CGI_R_VDC, 2, origin);
        readEnd(c);
        return h;
    }
    // The 1.x encoding asks an escape; its 4-byte answer holds the two
    // 16-bit coordinates, each put at the start of its VDC slot.
    uint8_t id[4] = {};
    _CLONG_to_Cint(h, id, kOriginEscape);
    uint8_t answer[4] = {};
    CGetEsc(h, id, 0, nullptr, sizeof answer, answer);
    auto *slots = static_cast<uint8_t *>(origin);
    std::memcpy(slots, answer, 2);
    std::memcpy(slots + CGI_REAL_SLOT_BYTES, answer + 2, 2);
    return h;
}

}  // extern "C"
