// What the line, marker, fill and edge attribute handlers and the attribute
// senders share: the frame every attribute handler runs first (an emulator,
// operands that are really there, the element offered to the structure
// stores) and forwarding of one converted value on the second context.
// The handlers themselves are declared from the element catalogue
// (emulator/core/handler_table_internal.h).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_ATTRIBUTE_HANDLERS_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_ATTRIBUTE_HANDLERS_INTERNAL_H

#include <cstdint>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "twem/element.h"

// Offset of the first operand in an element record, and the bytes of the
// operand kinds the handlers read there.
constexpr uint32_t kOperands = CGI_ELEMENT_HEADER_SIZE;
constexpr uint32_t kEnumOperand = 2;
constexpr uint32_t kIntOperand = 4;
constexpr uint32_t kRealOperand = 8;
constexpr uint32_t kColourOperand = sizeof(EmColour);

// The frame of an attribute handler: the emulator block when the handler
// is to go on; null when there is no emulator, when the element's operands
// end before `operandBytes` (error 305 on the producer's context: the
// element is ignored, nothing of it is read), or when the element was
// stored in a clip list, segment or patch definition.
EmulData *attributeFrame(CgiElementBuffer *element, uint32_t operandBytes);

// A line or edge width as the transformed primitives see it: unless the
// picture has 3D content, the length of the vector (w, 0) after the
// modelling transforms (only the transform's x axis counts); with 3D
// content the width as given.
double transformedWidth(EmulData *e, double width);

// An interface function that takes one operand slot.
using SlotSetter = CGIHANDLE (*)(CGIHANDLE, const void *);
// An interface function that takes one enumerated value.
using EnumSetter = CGIHANDLE (*)(CGIHANDLE, int16_t);

// Forwarding on the second context, each value converted to its encoding.
void sendIndex(const EmulData *e, SlotSetter set, int32_t value);
void sendVdc(const EmulData *e, SlotSetter set, double value);
void sendColour(const EmulData *e, SlotSetter set, const EmColour &colour);
void sendEnum(const EmulData *e, EnumSetter set, int16_t value);
// A point (x, y) as two VDC slots.
void sendPoint(const EmulData *e, SlotSetter set, double x, double y);

// The handler bodies that several attribute groups share.  The accessor
// gives the field of the record's entry that the aspect's selector picks.
//
// A line or edge type: stored, solid (1) when the driver lacks it, written
// back into the element and forwarded as stored.
CgiElementBuffer *storeLineStyle(CgiElementBuffer *element, SlotSetter set, int32_t &(*typeOf)(EmAttributeRecords &));
// A line or edge width: transformed (transformedWidth), written back into
// the element, stored when it is not negative, forwarded.
CgiElementBuffer *storeWidth(CgiElementBuffer *element, SlotSetter set, double &(*widthOf)(EmAttributeRecords &));
// A colour: copied as received, forwarded converted.
CgiElementBuffer *storeColour(CgiElementBuffer *element, SlotSetter set, EmColour &(*colourOf)(EmAttributeRecords &));

#endif
