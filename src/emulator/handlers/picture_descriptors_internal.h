// The handlers of the picture-descriptor and control elements whose values
// the emulator fixes for the driver, forwards or keeps for its own drawing,
// and the frame they share with the VDC mapping, metafile descriptor and
// attribute handlers: a state test and a check that the operands are really
// there; and values sent converted on the second context.
// The handlers themselves are declared from the element catalogue
// (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_PICTURE_DESCRIPTORS_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_PICTURE_DESCRIPTORS_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "twem/element.h"

// The states in which a handler acts.
enum class EmulActsIn {
    Metafile,                  // exactly the metafile descriptor (2)
    DeviceOpen,                // whenever the device-open bit (2) is set
    Descriptor,                // exactly a picture's descriptor part (4)
    DescriptorBodySegments,    // any bit of 0x1C0C: descriptor, body, segments
    BodySegments,              // any bit of 0x1408: not a segment begun in a descriptor part
    Any,
};
constexpr uint32_t kStatesDescriptorBodySegments = EMUL_STATE_PICTURE_DESCRIPTOR | EMUL_STATE_PICTURE_BODY |
                                                   EMUL_STATE_SEGMENT_IN_METAFILE |
                                                   EMUL_STATE_SEGMENT_IN_DESCRIPTOR | EMUL_STATE_SEGMENT_IN_BODY;
constexpr uint32_t kStatesBodySegments =
    EMUL_STATE_PICTURE_BODY | EMUL_STATE_SEGMENT_IN_METAFILE | EMUL_STATE_SEGMENT_IN_BODY;
static_assert(kStatesDescriptorBodySegments == 0x1C0C && kStatesBodySegments == 0x1408);

inline bool emulActsIn(const EmulData *e, EmulActsIn states) {
    switch (states) {
    case EmulActsIn::Metafile: return e->state == EMUL_STATE_METAFILE;
    case EmulActsIn::DeviceOpen: return (e->state & EMUL_STATE_METAFILE) != 0;
    case EmulActsIn::Descriptor: return e->state == EMUL_STATE_PICTURE_DESCRIPTOR;
    case EmulActsIn::DescriptorBodySegments: return (e->state & kStatesDescriptorBodySegments) != 0;
    case EmulActsIn::BodySegments: return (e->state & kStatesBodySegments) != 0;
    case EmulActsIn::Any: return true;
    }
    return false;
}

// Error 305 on the producer's context, for operands shorter than their
// handler reads.
void emulPushShortOperands(const EmulData *e);

// The emulator block when the element is for its handler: an emulator, a
// state the handler acts in, and operands at least `operandBytes` long.
// Null otherwise; a record too short for its operands is not read at all
// and pushes error 305 on the producer's context.  Inline: every handler
// starts with it.
inline EmulData *emulHandlerOperands(CgiElementBuffer *element, EmulActsIn states, uint32_t operandBytes) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || !emulActsIn(e, states)) return nullptr;
    if (element->length < operandBytes) {
        emulPushShortOperands(e);
        return nullptr;
    }
    return e;
}

// Four coordinates (first x, first y, second x, second y) converted to the
// second context's slots and handed to a two-point interface function.
using EmulCornerSetter = CGIHANDLE (*)(CGIHANDLE, const void *);
using EmulSlotConverter = void (*)(CGIHANDLE, void *, double);
void emulSendCorners(const EmulData *e, EmulCornerSetter set, EmulSlotConverter convert, const double (&corners)[4]);

// The emulator's own real form, in which it writes every real and VDC real
// for the driver (floating point, 12 bits of exponent, 52 of fraction),
// handed as three integer slots to a real-precision interface function of
// the second context.
using EmulRealPrecisionSetter = CGIHANDLE (*)(CGIHANDLE, const void *, const void *, const void *);
void emulSendRealForm(const EmulData *e, EmulRealPrecisionSetter set);

#endif
