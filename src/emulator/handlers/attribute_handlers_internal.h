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
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "interface/emit_internal.h"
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
// stored in a clip list, segment or patch definition.  Inline: every
// attribute element runs it.
inline EmulData *attributeFrame(CgiElementBuffer *element, uint32_t operandBytes) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, operandBytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return nullptr;
    return e;
}

// A line or edge width as the transformed primitives see it: unless the
// picture has 3D content, the length of the vector (w, 0) after the
// modelling transforms (only the transform's x axis counts); with 3D
// content the width as given.
double transformedWidth(EmulData *e, double width);

// An interface function that takes one operand slot.
using SlotSetter = CGIHANDLE (*)(CGIHANDLE, const void *);
// An interface function that takes one enumerated value.
using EnumSetter = CGIHANDLE (*)(CGIHANDLE, int16_t);

// The catalogue row of an element the handlers forward, under a name that
// their `element` parameters do not hide.
consteval ElementRow rowOf(int code20) {
    return element(code20);
}

// An element of one VDC value the handlers forward: its catalogue row and
// the writer of its operand.
struct VdcValueElement {
    ElementRow row;
    CgiWriterSlot slot;
};
inline constexpr VdcValueElement kLineWidthValue{element(CGI_EL_LINE_WIDTH), CGI_W_LINE_WIDTH};
inline constexpr VdcValueElement kEdgeWidthValue{element(CGI_EL_EDGE_WIDTH), CGI_W_EDGE_WIDTH};
inline constexpr VdcValueElement kMarkerSizeValue{element(CGI_EL_MARKER_SIZE), CGI_W_MARKER_SIZE};

// Forwarding on the second context, each value converted to its encoding:
// an element of one index or enumerated value by its catalogue row (the
// element its interface function writes), one of a VDC value, a colour,
// and an escape of one enumerated value through its interface function.
// The second context lives as long as the block (termemul closes it and
// clears e->second), so the senders take it as it stands.  Those of one
// value are inline, so that each handler's row is known where it is
// written.
inline void sendIndex(const EmulData *e, const ElementRow &row, int32_t value) {
    if (CgiContext *second = e->second) emitIndexValue(second, row, value);
}
inline void sendVdc(const EmulData *e, const VdcValueElement &element, double value) {
    if (CgiContext *second = e->second) emitVdcValue(second, element.row, element.slot, value);
}
inline void sendEnum(const EmulData *e, const ElementRow &row, int16_t value) {
    if (CgiContext *second = e->second) emitEnumValue(second, row, value);
}
void sendColour(const EmulData *e, SlotSetter set, const EmColour &colour);
void sendEnum(const EmulData *e, EnumSetter set, int16_t value);
// A point (x, y) as two VDC slots.
void sendPoint(const EmulData *e, SlotSetter set, double x, double y);

// The handler bodies that several attribute groups share.  The accessor
// gives the field of the record's entry that the aspect's selector picks.
//
// A line or edge type: stored, solid (1) when the driver lacks it, written
// back into the element and forwarded as stored.
// A template, so that each handler's accessor is inlined.
template <typename TypeOf>
CgiElementBuffer *storeLineStyle(CgiElementBuffer *element, const ElementRow &row, TypeOf typeOf) {
    constexpr int32_t kSolid = 1;
    EmulData *e = attributeFrame(element, kIntOperand);
    if (e == nullptr) return element;
    int32_t &stored = typeOf(e->attributes);
    stored = operandAt<int32_t>(element, kOperands);
    if (EmulateLineStyle(-1, stored) != 0) stored = kSolid;
    setOperandAt<int32_t>(element, kOperands, stored);
    sendIndex(e, row, stored);
    return element;
}
// A line or edge width: transformed (transformedWidth), written back into
// the element, stored when it is not negative, forwarded.
CgiElementBuffer *storeWidth(CgiElementBuffer *element, const VdcValueElement &sent,
                             double &(*widthOf)(EmAttributeRecords &));
// A colour: copied as received, forwarded converted.
CgiElementBuffer *storeColour(CgiElementBuffer *element, SlotSetter set, EmColour &(*colourOf)(EmAttributeRecords &));

#endif
