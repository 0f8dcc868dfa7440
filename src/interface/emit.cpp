// The generic element emitter behind every interface function.

#include "interface/emit.h"

void countElement(CgiContext *context, const ElementRow &row) {
    if (row.counterClass < 0) return;
    ++context->useCounters[useCounterIndex(row.counterClass, row.counterIndex)];
}

CGIHANDLE emit(CGIHANDLE handle, const ElementRow &row, std::initializer_list<Operand> operands) {
    CgiContext *context = CgiGlobalLock(handle);
    if (context == nullptr) return handle;
    writeHeader(context, elementCode(context, row));
    for (const Operand &operand : operands) {
        writeOperands(context, operand.slot, operand.count, operand.data ? operand.data : &operand.value);
    }
    writeEnd(context);
    countElement(context, row);
    CgiGlobalUnlock(handle);
    return handle;
}
