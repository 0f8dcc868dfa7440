// The generic element emitter behind every interface function.

#include "interface/emit_internal.h"

// Turns a list of operand descriptions into one element on a context. emit() checks the handle
// first, while emitLive() relies on its caller's check; both then run writeElement(), which hands
// the operands one by one to writeOperand() between header and end. An operand's shape picks the
// writer call, and list order is writing order.
void writeOperand(CgiContext *context, const Operand &operand) {
    switch (operand.shape) {
    case Operand::Slots:
        // Null data makes the operand's own value the slot that is written; enums() relies on
        // this.
        writeOperands(context, operand.slot, operand.count, operand.data ? operand.data : &operand.value);
        break;
    case Operand::Alignment:
        writeAlignment(context, operand.slot, operand.count);
        break;
    case Operand::ColourList:
        writeColourList(context, uint32_t(operand.count), operand.data, operand.extra);
        break;
    }
}

namespace {

// The element written on a live context; inline in both entries.
inline CGIHANDLE writeElement(CgiContext *context, const ElementRow &row, std::initializer_list<Operand> operands) {
    writeHeader(context, elementCode(context, row));
    for (const Operand &operand : operands) writeOperand(context, operand);
    writeEnd(context);
    countElement(context, row);
    CgiGlobalUnlock(context);
    return context;
}

}  // namespace

CGIHANDLE emit(CGIHANDLE handle, const ElementRow &row, std::initializer_list<Operand> operands) {
    CgiContext *context = liveContext(handle);
    if (context == nullptr) return nullptr;
    return writeElement(context, row, operands);
}

CGIHANDLE emitLive(CgiContext *context, const ElementRow &row, std::initializer_list<Operand> operands) {
    return writeElement(context, row, operands);
}
