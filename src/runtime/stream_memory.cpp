// Memory streams over a block of the handle layer that the caller owns.
// The stream grows the block by the caller's growth step, moving the data to
// a larger block and rewriting the caller's pointer variable.  An image
// written by a memory stream ends in one end byte (0xFF) that closing a
// writable stream appends; opening for reading drops trailing zero bytes and
// that end byte.

#include <algorithm>
#include <cstring>

#include "runtime/stream_internal.h"

namespace {

constexpr uint8_t kEndByte = 0xFF;

// Moves the data to a block whose last index is newLimit.  When no such block
// can be had the old one stays, with the caller's pointer to it.
int32_t resize(QorStream *s, int64_t newLimit) {
    if (newLimit > INT32_MAX) {
        s->error = -1;
        return -1;
    }
    uint32_t size = uint32_t(newLimit) + 1;
    GHANDLE fresh = GlobalAlloc(GMEM_LIBRARY, size);
    if (fresh == 0) {
        s->error = -1;
        return -1;
    }
    auto *data = static_cast<uint8_t *>(GlobalLock(fresh));
    if (s->buffer != 0) {
        const void *old = GlobalLock(s->buffer);
        if (old != nullptr) std::memcpy(data, old, std::min(GlobalSize(s->buffer), size));
        GlobalFree(s->buffer);
    }
    s->buffer = fresh;
    *s->dataPointer = data;
    s->limit = int32_t(newLimit);
    return 1;
}

}  // namespace

int32_t streamOpenMemory(QorStream *s, QorIODesc *desc) {
    auto **variable = static_cast<void **>(desc->data);
    if (variable == nullptr || desc->length > INT32_MAX) return -1;
    GHANDLE block = 0;
    if (*variable != nullptr) {
        block = GlobalHandle(*variable);
        if (block == 0 || desc->length > GlobalSize(block)) return -1;
    } else if (desc->length != 0) {
        return -1;
    }
    s->buffer = block;
    s->dataPointer = variable;
    s->growth = desc->growth;
    s->limit = int32_t(desc->length) - 1;
    if (s->mode & QOR_MODE_CREATE) {
        s->last = -1;
    } else {
        const auto *data = static_cast<const uint8_t *>(*variable);
        uint32_t length = desc->length;
        while (length > 0 && data[length - 1] == 0) --length;
        if (length > 0) --length;  // the end byte
        desc->length = length;
        s->last = int32_t(length) - 1;
    }
    s->index = 0;
    s->bufferOffset = 0;
    s->nextFill = -1;
    s->length = s->last;
    return 0;
}

uint8_t *streamMemoryData(const QorStream *s) {
    if (s->buffer == 0 || GlobalSize(s->buffer) < uint64_t(int64_t(s->limit) + 1)) return nullptr;
    return static_cast<uint8_t *>(GlobalLock(s->buffer));
}

int32_t streamMemoryGrow(QorStream *s) {
    if (s->growth == 0) return 0;
    // Normally the write stands just past the block; after a seek from the
    // end it may stand further out, and the block then reaches it at once.
    int64_t base = std::max<int64_t>(s->limit, int64_t(s->index) - 1);
    return resize(s, base + s->growth);
}

int32_t streamMemorySeekTo(QorStream *s, int32_t target) {
    if (target > s->limit && resize(s, int64_t(target) + s->growth) < 0) return -1;
    s->index = target;
    return target;
}

int32_t streamMemoryClose(QorStream *s) {
    if ((s->mode & (QOR_MODE_WRITE | QOR_MODE_UPDATE)) == 0) return 0;
    s->index = s->last + 1;
    return streamBufferedWrite(s, &kEndByte, 1) == 1 ? 0 : -1;
}
