// The attribute handlers of geometric patterns: PATTERN SIZE, kept in the
// fill record as received and forwarded, and GEOMETRIC PATTERN DRAW STYLE,
// kept while the emulator draws geometric patterns and forwarded only
// while the driver does.

#include <cstring>

#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/attributes.h"
#include "twem/convert.h"
#include "twem/private_attributes.h"
#include "twem/slots.h"
#include "twem/support.h"

namespace {

// Two 2.0 points: the height vector, then the width vector.
constexpr uint32_t kPatternSizeBytes = 2 * sizeof(Vfvpoint);
constexpr uint32_t kDrawStyleBytes = sizeof(EmGeoPatDrawStyle);
static_assert(kPatternSizeBytes == 48, "PATTERN SIZE carries two 24-byte points");

// The draw style as C_SetGeoPatDrawStyle takes it: the fields at the
// element's offsets, each in the second context's encoding.
void sendDrawStyle(const EmulData *e, const EmGeoPatDrawStyle &style) {
    if (e->second == nullptr) return;
    uint8_t record[kDrawStyleBytes] = {};
    _CLONG_to_Cint(e->second, record + offsetof(EmGeoPatDrawStyle, flags), style.flags);
    std::memcpy(record + offsetof(EmGeoPatDrawStyle, staggerMode), &style.staggerMode, sizeof style.staggerMode);
    _CLONG_to_Cint(e->second, record + offsetof(EmGeoPatDrawStyle, stagger), style.stagger);
    std::memcpy(record + offsetof(EmGeoPatDrawStyle, flipOnWidthSteps), &style.flipOnWidthSteps,
                sizeof style.flipOnWidthSteps);
    std::memcpy(record + offsetof(EmGeoPatDrawStyle, flipOnHeightSteps), &style.flipOnHeightSteps,
                sizeof style.flipOnHeightSteps);
    std::memcpy(record + offsetof(EmGeoPatDrawStyle, flipKind), &style.flipKind, sizeof style.flipKind);
    _CDOUBLE_to_Creal(e->second, record + offsetof(EmGeoPatDrawStyle, angle), style.angle);
    _CDOUBLE_to_Cvdc(e->second, record + offsetof(EmGeoPatDrawStyle, gapAlongWidth), style.gapAlongWidth);
    _CDOUBLE_to_Cvdc(e->second, record + offsetof(EmGeoPatDrawStyle, gapAlongHeight), style.gapAlongHeight);
    C_SetGeoPatDrawStyle(e->second, record);
}

}  // namespace

extern "C" {

CgiElementBuffer *emds_psz(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kPatternSizeBytes);
    if (e == nullptr) return element;
    // Kept untransformed: the pattern fill applies the transforms itself.
    Vfvpoint(&size)[2] = e->attributes.fill.patternSize;
    std::memcpy(size, elementBytes(element) + kOperands, kPatternSizeBytes);
    if (e->second == nullptr) return element;
    CgiRealSlot vectors[4] = {};
    _CDOUBLE_to_Cvdc(e->second, &vectors[0], size[0].x);
    _CDOUBLE_to_Cvdc(e->second, &vectors[1], size[0].y);
    _CDOUBLE_to_Cvdc(e->second, &vectors[2], size[1].x);
    _CDOUBLE_to_Cvdc(e->second, &vectors[3], size[1].y);
    CSetPatSize(e->second, vectors);
    return element;
}

CgiElementBuffer *emds_gpds(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kDrawStyleBytes);
    if (e == nullptr) return element;
    EmGeoPatDrawStyle style;
    std::memcpy(&style, elementBytes(element) + kOperands, kDrawStyleBytes);
    if (Emulate(CGI_SUP_GEOMETRIC_PATTERN) != 0) e->geoPatterns.style = style;
    else sendDrawStyle(e, style);
    return element;
}

}  // extern "C"
