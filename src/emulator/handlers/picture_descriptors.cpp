// The picture-descriptor and control-state handlers other than the VDC
// mapping ones: modes the second context is always given in the
// emulator's own form (colour selection mode 3, absolute widths and sizes,
// 32-bit VDC integers and double-precision VDC reals), values forwarded
// and kept for the emulator's own drawing (auxiliary colour, transparency,
// clip rectangle and indicator, text path mode), the background styles,
// and the frame these share with the VDC mapping handlers.

#include "emulator/handlers/picture_descriptors_internal.h"

#include <cstring>

#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/context.h"
#include "twem/control.h"
#include "twem/convert.h"
#include "twem/descriptors.h"
#include "twem/errors.h"
#include "twem/escapes.h"
#include "twem/list.h"
#include "twem/memory.h"
#include "twem/primitives.h"

namespace {

// What the second context is always told, whatever the producer declared.
constexpr int16_t kEmulColourSelectionMode = 3;
constexpr int16_t kAbsolute = 0;
constexpr int16_t kEmulVdcIntegerPrecision = 32;
constexpr int32_t kEmulRealForm = 0;       // floating point
constexpr int32_t kEmulRealExponent = 12;
constexpr int32_t kEmulRealFraction = 52;

constexpr uint32_t kBackgroundPictureType = 7;

// Operand bytes of the elements that read their operands.
constexpr uint32_t kRgbBytes = 3;
constexpr uint32_t kTwoPoints = 2 * sizeof(Vfvpoint);

// BACKGROUND STYLE (0x655): two r, g, b triples, two corner points, the
// style, the index.
constexpr uint32_t kBkgSecondColourAt = kOperands + 3;
constexpr uint32_t kBkgCornersAt = kOperands + 8;
constexpr uint32_t kBkgStyleAt = kOperands + 56;
constexpr uint32_t kBkgIndexAt = kOperands + 60;
constexpr uint32_t kBkgOperands = 64;

// PRIMITIVE CONTEXT ASSOCIATION: u32 code, u32 depth.
constexpr uint32_t kAssociationOperands = 8;

// A mode the second context gets in the emulator's form.  The element's own
// value is not read.
CgiElementBuffer *fixedMode(CgiElementBuffer *element, EmulActsIn states, uint32_t mask,
                            CGIHANDLE (*set)(CGIHANDLE, int16_t), int16_t value) {
    EmulData *e = emulHandlerOperands(element, states, 0);
    if (e == nullptr || EmStoredInList(element, mask) || e->second == nullptr) return element;
    set(e->second, value);
    return element;
}

// A u16 control value: kept where `kept` points (when it does), then
// forwarded as it came.
CgiElementBuffer *keptEnum(CgiElementBuffer *element, EmulActsIn states, uint16_t *(*kept)(EmulData *),
                           CGIHANDLE (*set)(CGIHANDLE, int16_t)) {
    EmulData *e = emulHandlerOperands(element, states, kEnumOperand);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    const uint16_t value = operandAt<uint16_t>(element, kOperands);
    if (kept != nullptr) *kept(e) = value;
    if (e->second != nullptr) set(e->second, static_cast<int16_t>(value));
    return element;
}

}  // namespace

void emulPushShortOperands(const EmulData *e) {
    if (e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
}

void emulSendRealForm(const EmulData *e, EmulRealPrecisionSetter set) {
    if (e->second == nullptr) return;
    CgiIntSlot form{}, exponent{}, fraction{};
    _CLONG_to_Cint(e->second, &form, kEmulRealForm);
    _CLONG_to_Cint(e->second, &exponent, kEmulRealExponent);
    _CLONG_to_Cint(e->second, &fraction, kEmulRealFraction);
    set(e->second, &form, &exponent, &fraction);
}

void emulSendCorners(const EmulData *e, EmulCornerSetter set, EmulSlotConverter convert, const double (&corners)[4]) {
    if (e->second == nullptr) return;
    CgiRealSlot slots[4] = {};
    for (int i = 0; i < 4; ++i) convert(e->second, &slots[i], corners[i]);
    set(e->second, slots);
}

extern "C" {

// The colour is only forwarded: the emulator draws nothing with it.
CgiElementBuffer *emds_bgc(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kRgbBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost) || e->second == nullptr) return element;
    CgiIntSlot direct[3] = {};
    _Vcd_to_Ccd(e->second, elementBytes(element) + kOperands, direct);
    CSetBackgColr(e->second, direct);
    return element;
}

// A descriptor element of its own kind: only a segment store takes it.
CgiElementBuffer *emds_csm(CgiElementBuffer *element) {
    return fixedMode(element, EmulActsIn::DescriptorBodySegments, kEmPlaceMetafile, &CSetColrSelMode,
                     kEmulColourSelectionMode);
}

// The emulator converts the producer's widths and sizes itself, so the
// driver is always given absolute ones.
CgiElementBuffer *emds_lws(CgiElementBuffer *element) {
    return fixedMode(element, EmulActsIn::DescriptorBodySegments, kEmPlaceMost, &CSetLineWidthSpecMode, kAbsolute);
}

CgiElementBuffer *emds_ews(CgiElementBuffer *element) {
    return fixedMode(element, EmulActsIn::DescriptorBodySegments, kEmPlaceMost, &CSetEdgeWidthSpecMode, kAbsolute);
}

// The producer's mode is kept: marker emulation and the marker size
// handler scale by it.
CgiElementBuffer *emds_mss(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::DescriptorBodySegments, kEnumOperand);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    e->attributes.markerSizeSpecMode = operandAt<uint16_t>(element, kOperands);
    if (e->second != nullptr) CSetMarkerSizeSpecMode(e->second, kAbsolute);
    return element;
}

CgiElementBuffer *emds_chsm(CgiElementBuffer *element) {
    return keptEnum(element, EmulActsIn::DescriptorBodySegments, nullptr, &CSetCharHtSpecMode);
}

// The driver does background pictures only when it does segments as well;
// otherwise the segment is recorded and drawn once, at the next picture
// body.
CgiElementBuffer *emds_bgstyle(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kIntOperand);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    const int32_t segment = operandAt<int32_t>(element, kOperands);
    if (Emulate(CGI_SUP_BACKGROUND_PICTURES) == 0 && EmulateFunction(CGI_SUP_SEGMENTS) == 0) {
        if (e->second == nullptr) return element;
        CgiIntSlot index{};
        _CLONG_to_Cix(e->second, &index, segment);
        C_SetBackgStyle(e->second, &index);
        return element;
    }
    // A record that cannot be kept leaves the next body without its
    // background picture: the producer is told.
    auto *picture = static_cast<EmulBackgroundPicture *>(qorPtrGlobalAlloc(sizeof(EmulBackgroundPicture)));
    if (picture == nullptr) {
        reportNoMemory(e, element->code);
        return element;
    }
    picture->segmentId = static_cast<uint32_t>(segment);
    picture->flags = kEmulBkgPicNextPicture;
    const uint32_t before = qorListGetCount(&e->backgroundPictures);
    qorListAppend(&e->backgroundPictures, kBackgroundPictureType, sizeof(EmulBackgroundPicture), picture);
    if (qorListGetCount(&e->backgroundPictures) == before) {
        qorPtrGlobalFree(picture);
        reportNoMemory(e, element->code);
    }
    return element;
}

// Emulated, the background is one rectangle over the VDC extent, drawn with
// the fill attributes the second context holds.
CgiElementBuffer *emds_bkgstyle(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Descriptor, kBkgOperands);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost) || e->second == nullptr) return element;
    if (Emulate(CGI_SUP_BACKGROUND_STYLE) != 0) {
        emulSendCorners(e, &CRect, &_CDOUBLE_to_Cvdc,
                        {e->vdcExtent[0].x, e->vdcExtent[0].y, e->vdcExtent[1].x, e->vdcExtent[1].y});
        return element;
    }
    CgiIntSlot colours[6] = {};
    _Vcd_to_Ccd(e->second, elementBytes(element) + kOperands, &colours[0]);
    _Vcd_to_Ccd(e->second, elementBytes(element) + kBkgSecondColourAt, &colours[3]);
    Vfvpoint corners[2];
    std::memcpy(corners, elementBytes(element) + kBkgCornersAt, sizeof corners);
    const double values[4] = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    CgiRealSlot slots[4] = {};
    for (int i = 0; i < 4; ++i) _CDOUBLE_to_Cvdc(e->second, &slots[i], values[i]);
    CgiIntSlot index{};
    _CLONG_to_Cix(e->second, &index, operandAt<int32_t>(element, kBkgIndexAt));
    C_SetBackgroundStyle(e->second, colours, slots, static_cast<int16_t>(operandAt<uint16_t>(element, kBkgStyleAt)),
                         &index);
    return element;
}

CgiElementBuffer *emds_vip(CgiElementBuffer *element) {
    return fixedMode(element, EmulActsIn::BodySegments, kEmPlaceMost, &CSetVDCIntPrec, kEmulVdcIntegerPrecision);
}

CgiElementBuffer *emds_vrp(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::BodySegments, 0);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost) || e->second == nullptr) return element;
    emulSendRealForm(e, &CSetVDCRealPrec);
    return element;
}

// Kept for the background of emulated fills.
CgiElementBuffer *emds_axc(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kColourOperand);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    e->auxiliaryColour = operandAt<EmColour>(element, kOperands);
    sendColour(e, &CSetAuxColr, e->auxiliaryColour);
    return element;
}

CgiElementBuffer *emds_tran(CgiElementBuffer *element) {
    return keptEnum(element, EmulActsIn::Any, [](EmulData *e) { return &e->transparency; }, &CSetTran);
}

// The corners are kept, and sent, as the modelling transforms place them.
CgiElementBuffer *emds_clpr(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kTwoPoints);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    Vfvpoint corners[2];
    std::memcpy(corners, elementBytes(element) + kOperands, sizeof corners);
    TranStackApply2f(&e->tranStack, corners, 2);
    std::memcpy(elementBytes(element) + kOperands, corners, sizeof corners);
    std::memcpy(e->clipRectangle, corners, sizeof corners);
    emulSendCorners(e, &CSetClipRect, &_CDOUBLE_to_Cvdc, {corners[0].x, corners[0].y, corners[1].x, corners[1].y});
    return element;
}

CgiElementBuffer *emds_clip(CgiElementBuffer *element) {
    return keptEnum(element, EmulActsIn::Any, [](EmulData *e) { return &e->clipIndicator; }, &CSetClipInd);
}

// Kept for text on a path.
CgiElementBuffer *emds_gtpm(CgiElementBuffer *element) {
    return keptEnum(element, EmulActsIn::Any, [](EmulData *e) { return &e->textPathMode; }, &CSetGenTextPathMode);
}

CgiElementBuffer *emds_ml(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::BodySegments, kRealOperand);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost) || e->second == nullptr) return element;
    CgiRealSlot limit{};
    _CDOUBLE_to_Creal(e->second, &limit, operandAt<double>(element, kOperands));
    CSetMiterLimit(e->second, &limit);
    return element;
}

// Never forwarded.  When the emulator does primitive contexts, the
// attributes saved for the code at the depth are made current again; the
// primitive-context stacks that keep them are not built yet, so until they
// are the association changes nothing.
CgiElementBuffer *emds_pca(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kAssociationOperands);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    if (Emulate(CGI_SUP_PRIMITIVE_CONTEXTS) != 0) {
        // EmSetPrimContext(code, depth) comes with the primitive-context stacks.
    }
    return element;
}

}  // extern "C"
