// Error stack elements of class 15: inquire, pop and empty.  A 2.0 context
// pops its one pending error itself; under the 1.x encoding the driver keeps
// the stack and answers the requests through its read operation.  Answers
// are read with the integer reader; an entry's two 16-bit fields are filled
// through a scratch slot, so that a precision wider than 16 bits never writes
// past them.

#include "twem/error_stack.h"

#include <cstring>

#include "encoding/put1x_internal.h"
#include "interface/emit_internal.h"
#include "twem/convert.h"

namespace {

constexpr uint32_t kIntegerBytes = 4;
constexpr uint32_t kEntryReplyBytes = 2 * kIntegerBytes;  // element code, error number

struct IntegerSlot {
    uint8_t bytes[kIntegerBytes] = {};
};

// Reads one integer of the answer into slot, or past it when there is none.
void readInteger(CgiContext *context, void *slot) {
    IntegerSlot scratch;
    readOperands(context, CGI_R_INTEGER, 1, slot != nullptr ? slot : scratch.bytes);
}

// Reads one integer of the answer into a 16-bit field; a value the answer
// does not hold leaves the field as it was.
void readField(CgiContext *context, uint16_t *field) {
    IntegerSlot scratch;
    _CLONG_to_Cint(context, scratch.bytes, static_cast<int16_t>(*field));
    readOperands(context, CGI_R_INTEGER, 1, scratch.bytes);
    *field = static_cast<uint16_t>(_Cint_to_CINT(context, scratch.bytes));
}

// The number of entries to deliver: what the driver claims, but never more
// than its answer holds, nor more than the caller asked for (its array's
// size).
int32_t deliveredEntries(CgiContext *context, int32_t claimed, const void *requested) {
    int64_t n = claimed;
    int64_t asked = requested != nullptr ? _Cint_to_CLONG(context, requested) : 0;
    int64_t held = replyBytesLeft(context) / kEntryReplyBytes;
    if (n > asked) n = asked;
    if (n > held) n = held;
    return n > 0 ? static_cast<int32_t>(n) : 0;
}

}  // namespace

extern "C" {

CGIHANDLE CInqErrorStack(CGIHANDLE h, void *first, CgiErrorEntry *entry, void *last) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    emit(h, element(CGI_EL_INQ_ERROR_STACK), {});
    readHeader(c, CGI_EL_INQ_ERROR_STACK);
    readInteger(c, first);
    CgiErrorEntry scratch{};
    CgiErrorEntry *into = entry != nullptr ? entry : &scratch;
    readField(c, &into->elementCode);
    readField(c, &into->error);
    readInteger(c, last);
    readEnd(c);
    CgiGlobalUnlock(h);
    return h;
}

CGIHANDLE CPopErrorStack(CGIHANDLE h, const void *requested, void *count, CgiErrorEntry *entries) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    if (c->encoding20) {
        if (count != nullptr) _CLONG_to_Cint(h, count, c->pendingError != 0 ? 1 : 0);
        if (entries != nullptr) {
            entries[0].error = static_cast<uint16_t>(c->pendingError);
            entries[0].elementCode = c->errorCode;
        }
        c->pendingError = 0;
        CgiGlobalUnlock(h);
        return h;
    }

    if (count != nullptr) std::memset(count, 0, kIntegerBytes);
    emit(h, element(CGI_EL_POP_ERROR_STACK), {ops(CGI_W_INTEGER, 1, requested)});
    readHeader(c, CGI_EL_POP_ERROR_STACK);
    IntegerSlot claimed;  // all zero: an answer without a count claims none
    readInteger(c, claimed.bytes);
    if (entries == nullptr) {
        // Without an array only the count is asked for: the driver's own.
        readEnd(c);
        if (count != nullptr) std::memcpy(count, claimed.bytes, kIntegerBytes);
        CgiGlobalUnlock(h);
        return h;
    }
    int32_t n = deliveredEntries(c, _Cint_to_CINT(h, claimed.bytes), requested);
    for (int32_t k = 0; k < n; ++k) {
        readField(c, &entries[k].elementCode);
        readField(c, &entries[k].error);
    }
    readEnd(c);
    if (count != nullptr) _CLONG_to_Cint(h, count, n);
    CgiGlobalUnlock(h);
    return h;
}

CGIHANDLE CEmptyErrorStack(CGIHANDLE h) {
    return emit(h, element(CGI_EL_EMPTY_ERROR_STACK), {});
}

}  // extern "C"
