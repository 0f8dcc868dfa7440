// The frame that every attribute handler runs before it stores a value, the
// forwarding of single converted values on the second context, and the
// handler bodies several attribute groups share.

#include "emulator/handlers/attribute_handlers_internal.h"

#include <cmath>

#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "interface/held_colours_internal.h"
#include "twem/colour.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/errors.h"


void sendColour(const EmulData *e, SlotSetter set, const EmColour &colour) {
    if (e->second == nullptr) return;
    // The colour setters write straight from the 8-bit colour; the slot is
    // made for any other (VcotoCco converts on the block's second context).
    CgiContext *second = e == lpEmulData ? e->second : nullptr;
    if (second != nullptr && setColourOf8(second, set, colour)) return;
    CgiColrSpec converted{};
    VcotoCco(&colour, &converted);
    set(e->second, &converted);
}

void sendEnum(const EmulData *e, EnumSetter set, int16_t value) {
    if (e->second == nullptr) return;
    set(e->second, value);
}

void sendPoint(const EmulData *e, SlotSetter set, double x, double y) {
    if (e->second == nullptr) return;
    Cvpoint point{};
    _CDOUBLE_to_Cvdc(e->second, &point.x, x);
    _CDOUBLE_to_Cvdc(e->second, &point.y, y);
    set(e->second, &point);
}

double transformedWidth(EmulData *e, double width) {
    if (e->flags3D.content3D != 0) return width;
    // Without transforms the distance is hypot(width, 0), which is |width|
    // for every value but NaN.
    if (e->tranStack.top == nullptr && !std::isnan(width)) return std::fabs(width);
    // The distance between (width, 0) and (0, 0) after the transforms.
    double vectors[4] = {width, 0.0, 0.0, 0.0};
    TranStackApply2v(&e->tranStack, vectors, 2);
    return std::hypot(vectors[0] - vectors[2], vectors[1] - vectors[3]);
}

CgiElementBuffer *storeWidth(CgiElementBuffer *element, const VdcValueElement &sent,
                             double &(*widthOf)(EmAttributeRecords &)) {
    EmulData *e = attributeFrame(element, kRealOperand);
    if (e == nullptr) return element;
    const double width = transformedWidth(e, operandAt<double>(element, kOperands));
    setOperandAt<double>(element, kOperands, width);
    if (width >= 0.0) widthOf(e->attributes) = width;
    sendVdc(e, sent, width);
    return element;
}

CgiElementBuffer *storeColour(CgiElementBuffer *element, SlotSetter set, EmColour &(*colourOf)(EmAttributeRecords &)) {
    EmulData *e = attributeFrame(element, kColourOperand);
    if (e == nullptr) return element;
    EmColour &stored = colourOf(e->attributes);
    stored = operandAt<EmColour>(element, kOperands);
    // A record whose operand the second context would write as it stands
    // goes to the driver as it is.
    CgiContext *second = e == lpEmulData ? e->second : nullptr;
    if (second == nullptr || !forwardColourRecord(second, set, element)) sendColour(e, set, stored);
    return element;
}
