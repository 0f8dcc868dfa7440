// Callback streams: every operation goes to the I/O function named at open,
// with the context its open operation answered (or the caller's context for
// QOR_MODE_CALLER).  Counts and positions that come back are checked before
// they reach the caller.

#include "runtime/stream_internal.h"

namespace {

// A byte count from the I/O function: -1 for a failure or for more bytes
// than were asked.
int32_t byteCount(intptr_t result, uint32_t asked) {
    if (result < 0 || uintptr_t(result) > asked) return -1;
    return int32_t(result);
}

}  // namespace

int32_t streamCallbackRead(QorStream *s, void *buffer, uint32_t count) {
    return byteCount(s->callback(s->callbackContext, QOR_IO_READ, buffer, count), count);
}

int32_t streamCallbackWrite(QorStream *s, const void *buffer, uint32_t count) {
    return byteCount(s->callback(s->callbackContext, QOR_IO_WRITE, const_cast<void *>(buffer), count), count);
}

int32_t streamCallbackSeek(QorStream *s, int32_t offset, int32_t whence) {
    intptr_t position = s->callback(s->callbackContext, QOR_IO_SEEK, &offset, uint32_t(whence));
    return position < 0 || position > INT32_MAX ? -1 : int32_t(position);
}

int32_t streamCallbackClose(QorStream *s) {
    s->callback(s->callbackContext, QOR_IO_CLOSE, nullptr, 0);
    return 0;
}
