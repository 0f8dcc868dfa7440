// Integer-like operand slots: reading and writing them by a precision, and
// the exported converters between integer, index, name and colour index
// slots and plain integers.

#include <cstring>

#include "encoding/convert_internal.h"
#include "twem/convert.h"

extern "C" {

// A CGI handle is its context's address: a converter that takes a handle
// checks that it is live (CgiGlobalLock) and then uses it as the context;
// an address that is not a live handle converts to 0 and stores nothing.
// The _p forms take a context the caller has locked.

int16_t _Cint_to_CINT(CGIHANDLE handle, const void *slot) {
    if (CgiGlobalLock(handle) == nullptr) return 0;
    return _pCint_to_CINT(handle, slot);
}

int16_t _pCint_to_CINT(CgiContext *context, const void *slot) {
    // At 24 and 32 bits the low 16 bits of the word.
    return static_cast<int16_t>(signedSlot(context->integerPrecision, slot));
}

int32_t _Cint_to_CLONG(CGIHANDLE handle, const void *slot) {
    if (CgiGlobalLock(handle) == nullptr) return 0;
    return signedSlot(handle->integerPrecision, slot);
}

int32_t _Cix_to_CLONG(CGIHANDLE handle, const void *slot) {
    if (CgiGlobalLock(handle) == nullptr) return 0;
    return _pCix_to_CLONG(handle, slot);
}

int32_t _pCix_to_CLONG(CgiContext *context, const void *slot) {
    return signedSlot(context->indexPrecision, slot);
}

uint32_t _Cci_to_CLONG(CGIHANDLE handle, const void *slot) {
    if (CgiGlobalLock(handle) == nullptr) return 0;
    return unsignedSlot(handle->colourIndexPrecision, slot);
}

void _CLONG_to_Cint(CGIHANDLE handle, void *slot, int32_t value) {
    if (CgiGlobalLock(handle) == nullptr) return;
    storeSlot(handle->integerPrecision, slot, static_cast<uint32_t>(value));
}

void _CLONG_to_Cix(CGIHANDLE handle, void *slot, int32_t value) {
    if (CgiGlobalLock(handle) == nullptr) return;
    storeSlot(handle->indexPrecision, slot, static_cast<uint32_t>(value));
}

// Names are sized by the index precision, as the index writers write them.
void _CLONG_to_Cname(CGIHANDLE handle, void *slot, int32_t value) {
    if (CgiGlobalLock(handle) == nullptr) return;
    storeSlot(handle->indexPrecision, slot, static_cast<uint32_t>(value));
}

void _CLONG_to_Cci(CGIHANDLE handle, void *slot, int32_t value) {
    if (CgiGlobalLock(handle) == nullptr) return;
    storeSlot(handle->colourIndexPrecision, slot, static_cast<uint32_t>(value));
}

}  // extern "C"
