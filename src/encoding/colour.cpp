// Colour models and reversal: tint removal, conversions between RGB, CMYK
// and grey component slots, the colour spec of a direct colour, and
// the reversal of 8-bit colours that a driver asks for.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "encoding/colour_operand_internal.h"
#include "encoding/convert_internal.h"
#include "twem/colour.h"
#include "twem/convert.h"
#include "twem/slots.h"

// The context keeps its deferred colours as raw records of this size.
static_assert(sizeof(CgiColrSpec) == kColourSpecBytes);

namespace {

// Where each model's part starts in the colour description extent tables.
constexpr int kRgbExtentPart = 0;
constexpr int kCmykExtentPart = 3;
// RevRGB's mode 2 reverses only colours this close to grey.
constexpr int kNearGrey = 10;
constexpr int32_t kFullTint = 100;

const uint8_t *slotAt(const void *slots, int i) {
    return static_cast<const uint8_t *>(slots) + i * CGI_INT_SLOT_BYTES;
}

uint8_t *slotAt(void *slots, int i) {
    return static_cast<uint8_t *>(slots) + i * CGI_INT_SLOT_BYTES;
}

// The model conversions' view of the colour precision: its slots, its white
// per component, and the arithmetic of a difference from white, which is
// unsigned 32-bit at 24 and 32 bits and signed below.
struct ComponentRules {
    uint16_t precision;
    bool wide;
    uint32_t white[3];

    uint32_t read(const void *slots, int i) const { return unsignedSlot(precision, slotAt(slots, i)); }
    void write(void *slots, int i, uint64_t value) const {
        storeSlot(precision, slotAt(slots, i), static_cast<uint32_t>(value));
    }
    int64_t fromWhite(int i, uint32_t value) const {
        if (wide) return static_cast<uint32_t>(white[i] - value);
        return int64_t{white[i]} - int64_t{value};
    }
};

// False for a colour precision without slots: the conversions then write
// nothing.  White is the colour value extent's, with a white of 0 counting as
// 255 as everywhere else the extent is read.
bool componentRules(const CgiContext *context, ComponentRules *rules) {
    rules->precision = context->colourPrecision;
    rules->wide = slotWidth(rules->precision) == 4;
    for (int i = 0; i < 3; ++i) {
        ExtentRange range;
        if (!colourExtentRange(context, i, &range)) return false;
        rules->white[i] = range.hi;
    }
    return true;
}

// An RGB colour spec of the three component slots, all else zero.
CgiColrSpec rgbSpec(const void *direct) {
    CgiColrSpec spec;
    std::memset(&spec, 0, sizeof spec);
    spec.model = CGI_COLR_RGB;
    std::memcpy(spec.component, direct, 3 * CGI_INT_SLOT_BYTES);
    return spec;
}

uint8_t greyOf(const uint8_t *rgb) {
    return static_cast<uint8_t>((3 * rgb[0] + 6 * rgb[1] + rgb[2]) / 10);
}

// The whites the reversing modes take a colour from: the colour description
// extent's upper RGB bound as a direct colour in 8 bits, its upper CMYK bound
// by the components' low bytes.  A context the caller holds is read as it
// is; any other handle only when it is live, else the white stays 255.
void rgbWhite(CgiContext *context, bool held, uint8_t *white) {
    const uint32_t *upper = &context->colourDescExtentUpper[kRgbExtentPart];
    if (held) {
        directColourBytes(context, upper, white);
    } else {
        _Ccd_to_Vcd(context, upper, white);
    }
}

void cmykWhite(CgiContext *context, bool held, uint8_t *white) {
    const uint32_t *upper = &context->colourDescExtentUpper[kCmykExtentPart];
    if (!held) {
        _Ccmcmyk_to_Vcmcmyk(context, upper, white);
        return;
    }
    if (slotWidth(context->colourPrecision) == 0) return;
    for (int i = 0; i < 4; ++i) white[i] = static_cast<uint8_t>(unsignedSlot(context->colourPrecision, &upper[i]));
}

void reverseRgb(CgiContext *context, bool held, uint8_t *rgb, int32_t mode) {
    // The white the reversing modes take the colour from: only they need it.
    uint8_t white[3] = {255, 255, 255};
    if (mode == 1 || mode == 2 || mode == 4) rgbWhite(context, held, white);
    auto nearGrey = [rgb] {
        return std::abs(rgb[0] - rgb[1]) <= kNearGrey && std::abs(rgb[1] - rgb[2]) <= kNearGrey &&
               std::abs(rgb[0] - rgb[2]) <= kNearGrey;
    };
    switch (mode) {
    case 2:
        if (!nearGrey()) break;
        [[fallthrough]];
    case 1:
        for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(white[i] - rgb[i]);
        break;
    case 3: {
        uint8_t grey = greyOf(rgb);
        for (int i = 0; i < 3; ++i) rgb[i] = grey;
        break;
    }
    case 4: {
        uint8_t grey = greyOf(rgb);
        for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(white[i] - grey);
        break;
    }
    default:
        break;
    }
}

void reverseCmyk(CgiContext *context, bool held, uint8_t *cmyk, int32_t mode) {
    if (mode != 1) return;
    uint8_t white[4] = {255, 255, 255, 255};
    cmykWhite(context, held, white);
    for (int i = 0; i < 4; ++i) cmyk[i] = static_cast<uint8_t>(white[i] - cmyk[i]);
}

void reverseColours(CgiContext *context, bool held, int32_t n, CgiColrSpec8 *records, int32_t mode) {
    for (int32_t i = 0; i < n; ++i) {
        if (records[i].model == CGI_COLR_RGB) reverseRgb(context, held, records[i].component, mode);
        else if (records[i].model == CGI_COLR_CMYK) reverseCmyk(context, held, records[i].component, mode);
    }
}

}  // namespace

void reverseHeldRgb(CgiContext *context, uint8_t *rgb, int32_t mode) {
    reverseRgb(context, true, rgb, mode);
}

void reverseHeldColours(CgiContext *context, int32_t n, CgiColrSpec8 *records, int32_t mode) {
    reverseColours(context, true, n, records, mode);
}

void directColourSpec(const CgiContext *context, const void *direct, CgiColrSpec *out) {
    CgiColrSpec spec = rgbSpec(direct);
    storeSlot(context->integerPrecision, &spec.tint, kFullTint);
    storeSlot(context->integerPrecision, &spec.field4, 0);
    *out = spec;
}

extern "C" {

void RemoveTint(CgiContext *context, const CgiColrSpec *in, CgiColrSpec *out) {
    CgiColrSpec spec = *in;
    double tint = signedSlot(context->integerPrecision, &spec.tint) / 100.0;
    if (tint != 1.0) {
        int components = spec.model == CGI_COLR_CMYK ? 4 : 3;
        uint16_t precision = context->colourPrecision;
        for (int i = 0; i < components; ++i) {
            double tinted = unsignedSlot(precision, &spec.component[i]) * tint;
            storeSlot(precision, &spec.component[i], truncatedLowBits(tinted, 32));
        }
    }
    *out = spec;
}

void RGBtoCMYK(CgiContext *context, const void *rgb, void *cmyk) {
    ComponentRules rules;
    if (!componentRules(context, &rules)) return;
    int64_t cmy[3];
    for (int i = 0; i < 3; ++i) cmy[i] = rules.fromWhite(i, rules.read(rgb, i));
    int64_t k = std::min({cmy[0], cmy[1], cmy[2]});
    for (int i = 0; i < 3; ++i) rules.write(cmyk, i, static_cast<uint64_t>(cmy[i] - k));
    rules.write(cmyk, 3, static_cast<uint64_t>(k));
}

void CMYKtoRGB(CgiContext *context, const void *cmyk, void *rgb) {
    ComponentRules rules;
    if (!componentRules(context, &rules)) return;
    uint64_t sum[3];
    uint32_t k = rules.read(cmyk, 3);
    for (int i = 0; i < 3; ++i) sum[i] = uint64_t{rules.read(cmyk, i)} + k;
    for (int i = 0; i < 3; ++i) rules.write(rgb, i, sum[i] > rules.white[i] ? 0 : rules.white[i] - sum[i]);
}

void GreytoRGB(CgiContext *context, const void *grey, void *rgb) {
    ComponentRules rules;
    if (!componentRules(context, &rules)) return;
    uint32_t value = rules.read(grey, 0);
    for (int i = 0; i < 3; ++i) rules.write(rgb, i, value);
}

void GreytoCMYK(CgiContext *context, const void *grey, void *cmyk) {
    ComponentRules rules;
    if (!componentRules(context, &rules)) return;
    int64_t k = rules.fromWhite(0, rules.read(grey, 0));
    std::memset(cmyk, 0, 3 * CGI_INT_SLOT_BYTES);  // c, m and y are whole zero slots
    rules.write(cmyk, 3, static_cast<uint64_t>(k));
}

void RGBtoGrey(CgiContext *context, const void *rgb, void *grey) {
    ComponentRules rules;
    if (!componentRules(context, &rules)) return;
    // In 64 bits: at 32-bit precision 3r + 6g + b overflows 32.
    uint64_t weighted = 3 * uint64_t{rules.read(rgb, 0)} + 6 * uint64_t{rules.read(rgb, 1)} + rules.read(rgb, 2);
    rules.write(grey, 0, weighted / 10);
}

void CcdToCcdd(CgiContext *context, const void *direct, CgiColrSpec *out) {
    CgiColrSpec spec = rgbSpec(direct);
    _CLONG_to_Cint(context, &spec.tint, kFullTint);
    _CLONG_to_Cint(context, &spec.field4, 0);
    *out = spec;
}

void RevRGB(CgiContext *context, uint8_t *rgb, int32_t mode) {
    reverseRgb(context, false, rgb, mode);
}

void RevCMYK(CgiContext *context, uint8_t *cmyk, int32_t mode) {
    reverseCmyk(context, false, cmyk, mode);
}

void RevColors(CgiContext *context, int32_t n, CgiColrSpec8 *records, int32_t mode) {
    reverseColours(context, false, n, records, mode);
}

}  // extern "C"
