// The font writer of the 2.0 encoding: font records by the producer's and
// the driver's font selection modes, and the last font index that a TEXT
// FONT element's follow-up carries.

#include <cstring>

#include "encoding/put20_internal.h"
#include "encoding/table_lookup_internal.h"
#include "twem/convert.h"
#include "twem/encoding20.h"

namespace {

constexpr uint32_t kFontRecordBytes = sizeof(CgiFontRecord);
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kNameField = CGI_FONT_NAME_BYTES;
static_assert(offsetof(CgiFontRecord, name) == kWordBytes);

// Stores a name into a 64-byte name field: cut to what fits with its
// terminator, the rest of the field zero.  Reads at most the field's length
// less one from name.  Returns the length stored.
uint32_t storeFontName(uint8_t *field, const char *name) {
    size_t length = strnlen(name, kNameField - 1);
    std::memcpy(field, name, length);
    std::memset(field + length, 0, kNameField - length);
    return static_cast<uint32_t>(length);
}

}  // namespace

extern "C" {

void _Cput20_font(CgiContext *context, int32_t n, const void *fonts) {
    // Structure begin 4 is the alignment; it comes before the room is made.
    uint8_t *at = beginOperand(context, n, kWordBytes, kFontRecordBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(fonts);
    const bool collect = context->collectChartFonts != 0;
    uint32_t index = 0;  // the last index a font set
    for (int32_t i = 0; i < n; ++i) {
        CgiFontRecord slot;
        std::memcpy(&slot, in + size_t(i) * kFontRecordBytes, sizeof slot);
        uint8_t *record = at + size_t(i) * kFontRecordBytes;
        // A name field that carries no name is zero.
        std::memset(record + kWordBytes, 0, kNameField);
        if (context->requestedFontMode == 0) {
            index = slot.index.u32;
            if (context->grantedFontMode == 1) {
                const char *name = fontOfIndex(context, index);
                store<uint32_t>(record, storeFontName(record + kWordBytes, name));
                if (collect) collectFont(context, name);
            } else {
                store<int32_t>(record, _pCix_to_CLONG(context, &index));
            }
        } else {
            // The producer's name, terminated within its field; two more
            // zero bytes end it for a reader of 16-bit units too.
            char name[kNameField + 2] = {};
            storeFontName(reinterpret_cast<uint8_t *>(name), slot.name);
            if (collect) collectFont(context, name);
            if (context->grantedFontMode == 0) {
                index = indexOfFont(context, name);
                store<int32_t>(record, _pCix_to_CLONG(context, &index));
            } else {
                store<int32_t>(record, _pCint_to_CINT(context, &slot.index));
                std::memcpy(record + kWordBytes, name, kNameField);
            }
        }
    }
    advance(context, uint32_t(n) * kFontRecordBytes);
    _Cput20_struct_end(context, kWordBytes);
    context->lastFontIndex = index;
}

}  // extern "C"
