// Colour writers of the 2.0 encoding: direct colours, colour specs
// and their lists, colour operands converted from the producer's colour
// selection mode to the driver's (also from the emulator's 8-bit colours),
// the colour model conversion they use, and the colour lists of cell and
// pattern data.

#include <cstring>

#include "encoding/colour_operand_internal.h"
#include "encoding/put20_internal.h"
#include "encoding/table_lookup_internal.h"
#include "twem/colour.h"
#include "twem/convert.h"
#include "twem/encoding20.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/slots.h"

namespace {

constexpr uint32_t kDirectColourBytes = 3;
constexpr uint32_t kColourOperandBytes = 24;  // the 2.0 colour operand and colour spec
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kLowestModel = 1;
constexpr uint32_t kHighestModel = 128;

static_assert(sizeof(CgiColrSpec8) == kColourOperandBytes);
static_assert(sizeof(CgiColrSpec) == kColourSpecBytes);

// Colour selection modes.
constexpr uint32_t kIndexed = 0;
constexpr uint32_t kDirect = 1;
constexpr uint32_t kColourSpecMode = 3;

constexpr int32_t kFullTint = 100;

// Component bytes a colour model carries.
uint32_t componentCount(uint32_t model) {
    switch (model) {
    case CGI_COLR_CMYK: return 4;
    case CGI_COLR_GREY: return 1;
    default: return 3;
    }
}

// The index an indexed operand names: its slot word, carried into the
// reduced table while the remap is active.
uint32_t takenIndex(const CgiContext *context, const CgiColrSpec &slot) {
    uint32_t word;
    std::memcpy(&word, &slot, sizeof word);
    return remappedIndex(context, word);
}

}  // namespace

void takeColour(CgiContext *context, const CgiColrSpec &slot, uint32_t granted, bool collect, ColourWork *work) {
    switch (context->requestedColourMode) {
    case kIndexed:
        work->index = takenIndex(context, slot);
        if (granted == kDirect || granted == kColourSpecMode) {
            work->rgb = colourOfIndex(context, work->index);
            if (collect) collectColour(context, work->rgb.slots);
            if (granted == kColourSpecMode) directColourSpec(context, work->rgb.slots, &work->spec);
        }
        return;
    case kDirect:
        std::memcpy(work->rgb.slots, &slot, sizeof work->rgb.slots);
        if (collect) collectColour(context, work->rgb.slots);
        if (granted == kIndexed) work->index = indexOfColour(context, work->rgb);
        if (granted == kColourSpecMode) directColourSpec(context, work->rgb.slots, &work->spec);
        return;
    case kColourSpecMode:
        // A model the driver takes goes out as given, tint included; the
        // untinted colour is only wanted for the palette or an index.
        if (granted == kColourSpecMode && !collect && (slot.model & context->deviceColourModels) != 0) {
            work->spec = slot;
            return;
        }
        // RemoveTint leaves a colour of full tint (100) as it is.
        if (signedSlot(context->integerPrecision, &slot.tint) == kFullTint) {
            work->spec = slot;
        } else {
            RemoveTint(context, &slot, &work->spec);
        }
        switch (work->spec.model) {
        case CGI_COLR_RGB: std::memcpy(work->rgb.slots, work->spec.component, sizeof work->rgb.slots); break;
        case CGI_COLR_CMYK: CMYKtoRGB(context, work->spec.component, work->rgb.slots); break;
        case CGI_COLR_GREY: GreytoRGB(context, work->spec.component, work->rgb.slots); break;
        default: break;  // other models keep the previous colour
        }
        if (collect) collectColour(context, work->rgb.slots);
        if (granted == kColourSpecMode) {
            // A model the driver takes goes out as given, tint included.
            if (slot.model & context->deviceColourModels) {
                work->spec = slot;
            } else {
                ConvertColrModel(context, &slot, &work->spec);
            }
        }
        if (granted == kIndexed) work->index = indexOfColour(context, work->rgb);
        return;
    default:
        return;
    }
}

namespace {

// Whether the colour reversal mode changes a colour: RGB colours change
// under modes 1 to 4, CMYK colours under mode 1, and every other mode
// leaves them as they are.
bool reverses(uint16_t mode) {
    return mode >= 1 && mode <= 4;
}

// Writes an 8-bit colour record as the 24-byte operand, reversed as the
// driver asks.  The record's components after the model's are zero, and
// reversal changes none of them: the operand is the record's bytes.
void writeSpecBytes(CgiContext *context, CgiColrSpec8 spec, uint8_t *at) {
    if (reverses(context->colourReversal)) reverseHeldColours(context, 1, &spec, context->colourReversal);
    std::memcpy(at, &spec, kColourOperandBytes);
}

// Writes one 24-byte colour operand by the granted mode; the bytes after an
// index, a colour or a model's components are zero, so that the same
// operand always gives the same bytes.
void writeColour(CgiContext *context, const ColourWork &work, uint8_t *at) {
    switch (context->grantedColourMode) {
    case kIndexed:
        std::memset(at, 0, kColourOperandBytes);
        store<uint32_t>(at, unsignedSlot(context->colourIndexPrecision, &work.index));
        break;
    case kDirect:
        std::memset(at, 0, kColourOperandBytes);
        directColourBytes(context, work.rgb.slots, at);
        if (reverses(context->colourReversal)) reverseHeldRgb(context, at, context->colourReversal);
        break;
    default: {
        CgiColrSpec8 spec{};
        colourSpecBytes(context, &work.spec, &spec);
        writeSpecBytes(context, spec, at);
        break;
    }
    }
}

// Whether takeColour keeps the slot as the colour spec to write, with its
// RGB components as the colour to collect: an RGB spec of full tint, asked
// for and granted as colour specs, of a model the driver takes.
bool keepsRgbSpec(const CgiContext *context, const CgiColrSpec &slot) {
    return context->requestedColourMode == kColourSpecMode && context->grantedColourMode == kColourSpecMode &&
           slot.model == CGI_COLR_RGB && (context->deviceColourModels & CGI_COLR_RGB) != 0 &&
           signedSlot(context->integerPrecision, &slot.tint) == kFullTint;
}

// takeColour and writeColour for such a slot, collecting: the working
// values they leave, the colour collected and the operand written, the 8-bit
// record worked out once for the palette and the operand.
void writeCollectedRgbSpec(CgiContext *context, const CgiColrSpec &slot, ColourWork *work, uint8_t *at) {
    CgiColrSpec8 record{};
    colourSpecBytes(context, &slot, &record);
    work->spec = slot;
    std::memcpy(work->rgb.slots, slot.component, sizeof work->rgb.slots);
    collectColourBytes(context, record.component);
    writeSpecBytes(context, record, at);
}

// An integer of the 8-bit colour record stored in a zeroed slot by the
// precision and read back signed, as colourSpecSlots and colourSpecBytes
// carry the tint and field 4.
int32_t throughIntSlot(uint16_t precision, int32_t value) {
    switch (slotWidth(precision)) {
    case 1: return static_cast<int8_t>(value);
    case 2: return static_cast<int16_t>(value);
    case 4: return value;
    default: return 0;
    }
}

// The components of the model a colour record's slot carries: none under a
// colour precision without slots.
uint32_t keptComponents(const CgiContext *context, uint32_t model) {
    return slotWidth(context->colourPrecision) != 0 ? componentCount(model) : 0;
}

// Whether the 2.0 writer sends an 8-bit colour record as given (takeColour
// keeps a spec of a model the driver takes when asked for and granted as
// specs and not collected), through the slot's precisions.
bool sendsRecordAsGiven(const CgiContext *context, const CgiColrSpec8 &colour) {
    return context->requestedColourMode == kColourSpecMode && context->collectChartColours == 0 &&
           context->grantedColourMode == kColourSpecMode && (colour.model & context->deviceColourModels) != 0;
}

// The 8-bit colour record colourSpecBytes makes of the slot that
// colourSpecSlots makes of colour (from a zeroed slot), without the slot
// where the values are known to come back unchanged: the model and fields
// 3 and 5 as they are, the tint and field 4 through an integer slot, the
// model's components (none under a colour precision without slots)
// unchanged but for RGB ones over an extent other than 0 to 255, and the
// components after them zero.
CgiColrSpec8 specThroughSlots(const CgiContext *context, const CgiColrSpec8 &colour) {
    CgiColrSpec8 out = colour;
    if (slotWidth(context->integerPrecision) != 4) {  // a whole-word slot keeps them as they are
        out.tint = throughIntSlot(context->integerPrecision, colour.tint);
        out.field4 = throughIntSlot(context->integerPrecision, colour.field4);
    }
    const uint32_t kept = keptComponents(context, colour.model);
    for (uint32_t k = kept; k < 4; ++k) out.component[k] = 0;
    if (kept == 3 && !fullByteExtent(context)) {
        CgiIntSlot direct[3] = {};
        directColourSlots(context, colour.component, direct);
        directColourBytes(context, direct, out.component);
    }
    return out;
}

// The colour operand of the slot colourSpecSlots makes of colour, taken and
// written as _Cput20_co takes and writes one slot.
[[gnu::noinline]] void writeThroughSlot(CgiContext *context, const CgiColrSpec8 &colour, uint8_t *at) {
    CgiColrSpec slot{};
    colourSpecSlots(context, &slot, &colour);
    ColourWork work;
    takeColour(context, slot, context->grantedColourMode, context->collectChartColours != 0, &work);
    writeColour(context, work, at);
}

}  // namespace

bool colourOperandIsRecord(const CgiContext *context, const CgiColrSpec8 &colour) {
    if (context->writers[CGI_W_COLOUR].put != &_Cput20_co || !sendsRecordAsGiven(context, colour) ||
        reverses(context->colourReversal)) {
        return false;
    }
    // What specThroughSlots changes: the tint and field 4 through a narrower
    // integer slot, the components after the model's, and RGB components
    // over an extent other than 0 to 255 (taken as changed here).
    if (slotWidth(context->integerPrecision) != 4 &&
        (throughIntSlot(context->integerPrecision, colour.tint) != colour.tint ||
         throughIntSlot(context->integerPrecision, colour.field4) != colour.field4)) {
        return false;
    }
    const uint32_t kept = keptComponents(context, colour.model);
    for (uint32_t k = kept; k < 4; ++k) {
        if (colour.component[k] != 0) return false;
    }
    return kept != 3 || fullByteExtent(context);
}

void writeColourOf8(CgiContext *context, const CgiColrSpec8 &colour) {
    if (context->writers[CGI_W_COLOUR].put != &_Cput20_co) {
        CgiColrSpec slot{};
        colourSpecSlots(context, &slot, &colour);
        writeOperands(context, CGI_W_COLOUR, 1, &slot);
        return;
    }
    // _Cput20_co of the one slot.
    uint8_t *at = beginOperandBytesInline(context, kWordBytes, kColourOperandBytes);
    if (at == nullptr) return;
    const bool quick = context->requestedColourMode == kColourSpecMode && context->collectChartColours == 0;
    if (sendsRecordAsGiven(context, colour)) {
        // The colour record goes out as given (takeColour), through the
        // slot's precisions.
        writeSpecBytes(context, specThroughSlots(context, colour), at);
    } else if (quick && context->grantedColourMode == kDirect && colour.model == CGI_COLR_RGB &&
               throughIntSlot(context->integerPrecision, colour.tint) == kFullTint &&
               slotWidth(context->colourPrecision) != 0 && fullByteExtent(context)) {
        // An RGB record of full tint goes out as its colour (takeColour), its
        // components through slots that keep them.
        std::memset(at, 0, kColourOperandBytes);
        std::memcpy(at, colour.component, 3);
        if (reverses(context->colourReversal)) reverseHeldRgb(context, at, context->colourReversal);
    } else {
        writeThroughSlot(context, colour, at);
    }
    advance(context, kColourOperandBytes);
}

extern "C" {

void _Cput20_cd(CgiContext *context, int32_t n, const void *slots) {
    uint8_t *at = beginOperand(context, n, 1, kDirectColourBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t *rgb = at + size_t(i) * kDirectColourBytes;
        directColourBytes(context, in + size_t(i) * CGI_DIRECT_COLOUR_SLOT_BYTES, rgb);
        if (reverses(context->colourReversal)) reverseHeldRgb(context, rgb, context->colourReversal);
    }
    advance(context, uint32_t(n) * kDirectColourBytes);
}

void _Cput20_colrspec(CgiContext *context, const CgiColrSpec *spec) {
    if (beginOperandBytes(context, kWordBytes, kColourOperandBytes) == nullptr) return;
    _Cput20_u32(context, &spec->model);
    _Cput20_i(context, 1, &spec->tint);
    _Cput20_u32(context, &spec->field3);
    _Cput20_i(context, 1, &spec->field4);
    uint8_t *at = activeCursor(context);
    std::memcpy(at, &spec->field5, kWordBytes);
    // Each component's low byte, unscaled; the bytes after the model's
    // components, and all four under a colour precision without slots, are
    // zero.
    std::memset(at + kWordBytes, 0, kWordBytes);
    uint16_t precision = context->colourPrecision;
    if (slotWidth(precision) != 0) {
        for (uint32_t k = 0; k < componentCount(spec->model); ++k) {
            at[kWordBytes + k] = static_cast<uint8_t>(unsignedSlot(precision, &spec->component[k]));
        }
    }
    advance(context, 2 * kWordBytes);
}

void _Cput20_cdd(CgiContext *context, int32_t n, const void *specs) {
    // Structure begin 4 is the alignment; it comes before the room is made.
    if (beginOperand(context, n, kWordBytes, kColourOperandBytes, n) == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(specs);
    for (int32_t i = 0; i < n; ++i) {
        CgiColrSpec spec;
        std::memcpy(&spec, in + size_t(i) * kColourSpecBytes, sizeof spec);
        _Cput20_colrspec(context, &spec);
    }
    _Cput20_struct_end(context, kWordBytes);
}

void _Cput20_co(CgiContext *context, int32_t n, const void *slots) {
    uint8_t *at = beginOperand(context, n, kWordBytes, kColourOperandBytes, n);
    if (at == nullptr) return;
    const auto *in = static_cast<const uint8_t *>(slots);
    const bool collect = context->collectChartColours != 0;
    ColourWork work;
    for (int32_t i = 0; i < n; ++i) {
        CgiColrSpec slot;
        std::memcpy(&slot, in + size_t(i) * kColourSpecBytes, sizeof slot);
        uint8_t *operand = at + size_t(i) * kColourOperandBytes;
        if (collect && keepsRgbSpec(context, slot)) {
            writeCollectedRgbSpec(context, slot, &work, operand);
        } else {
            takeColour(context, slot, context->grantedColourMode, collect, &work);
            writeColour(context, work, operand);
        }
    }
    // The structure ends here without a pad: it began 4-aligned and holds
    // whole 24-byte operands, inside the room reserved for them.
    advance(context, uint32_t(n) * kColourOperandBytes);
}

void ConvertColrModel(CgiContext *context, const CgiColrSpec *source, CgiColrSpec *target) {
    uint32_t to = target->model;
    for (uint32_t model = kLowestModel; model <= kHighestModel; model <<= 1) {
        if (context->deviceColourModels & model) {
            to = model;
            break;
        }
    }
    const void *from = source->component;
    void *into = target->component;
    switch (source->model) {
    case CGI_COLR_RGB:
        target->model = to;
        if (to == CGI_COLR_CMYK) RGBtoCMYK(context, from, into);
        else if (to == CGI_COLR_GREY) RGBtoGrey(context, from, into);
        break;
    case CGI_COLR_CMYK:
        target->model = to;
        if (to == CGI_COLR_RGB) {
            CMYKtoRGB(context, from, into);
        } else if (to == CGI_COLR_GREY) {
            CMYKtoRGB(context, from, into);
            RGBtoGrey(context, into, into);
        }
        break;
    case CGI_COLR_GREY:
        target->model = to;
        if (to == CGI_COLR_RGB) GreytoRGB(context, from, into);
        else if (to == CGI_COLR_CMYK) GreytoCMYK(context, from, into);
        break;
    default:
        target->model = source->model;
        break;
    }
}

void _Cput20_clist(CgiContext *context, uint32_t bytes, const void *data, const void *integerSlot) {
    if (activeElement(context) == nullptr) return;
    if (_Cint_to_CLONG(context, integerSlot) < 0) {
        // The element carries the address of the colour data.
        if (reserveOperandBytes(context, CGI_COLOUR_DATA_ADDRESS_BYTES) != 0) return;
        CgiColourDataAddress address = data;
        std::memcpy(activeCursor(context), &address, CGI_COLOUR_DATA_ADDRESS_BYTES);
        advance(context, CGI_COLOUR_DATA_ADDRESS_BYTES);
        return;
    }
    if (reserveOperandBytes(context, bytes) != 0) return;
    if (bytes != 0) std::memcpy(activeCursor(context), data, bytes);
    advance(context, bytes);
}

}  // extern "C"
