// The stream core: opening and closing, and the byte operations that every
// kind of stream shares (read, write, seek), dispatched to the callback,
// storage, memory and file code.

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "runtime/stream_internal.h"

namespace {

bool fileExists(const char *name) {
    if (name == nullptr) return false;
    FILE *f = std::fopen(name, "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

void freeStream(GHANDLE handle, QorStream *s) {
    s->magic = 0;
    GlobalFree(handle);
}

}  // namespace

int32_t streamBufferedRead(QorStream *s, void *buffer, uint32_t count) {
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        if (s->index > s->last) {
            if (streamIsMemory(s)) break;  // a memory stream has nothing beyond its data
            int32_t filled = streamFileFill(s);
            if (filled < 0) return -1;
            if (filled == 0) break;
            continue;
        }
        const uint8_t *data = streamIsMemory(s) ? streamMemoryData(s) : static_cast<uint8_t *>(GlobalLock(s->buffer));
        if (data == nullptr) {
            s->error = -1;
            return -1;
        }
        uint32_t n = std::min<uint32_t>(count - done, uint32_t(s->last - s->index) + 1);
        std::memcpy(out + done, data + s->index, n);
        s->index += int32_t(n);
        done += n;
    }
    return int32_t(done);
}

int32_t streamBufferedWrite(QorStream *s, const void *buffer, uint32_t count) {
    const auto *in = static_cast<const uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        if (s->index > s->limit) {
            if (s->error == -1) return 0;
            int32_t room = streamIsMemory(s) ? streamMemoryGrow(s) : streamFileMakeRoom(s);
            if (room < 0) return -1;
            if (room == 0) break;  // a block that may not grow ends the write short
            continue;
        }
        uint8_t *data = streamIsMemory(s) ? streamMemoryData(s) : static_cast<uint8_t *>(GlobalLock(s->buffer));
        if (data == nullptr) {
            s->error = -1;
            return -1;
        }
        uint32_t n = std::min<uint32_t>(count - done, uint32_t(s->limit - s->index) + 1);
        std::memcpy(data + s->index, in + done, n);
        s->index += int32_t(n);
        s->last = std::max(s->last, s->index - 1);
        s->dirty = 1;
        done += n;
    }
    return int32_t(done);
}

extern "C" {

GHANDLE qorOpen(const char *name, QorIODesc *desc, int32_t mode) {
    QorIOFunction function = desc != nullptr ? desc->function : nullptr;
    if (mode == QOR_MODE_EXISTS) {
        if (function != nullptr) return GHANDLE(function(0, QOR_IO_EXISTS, const_cast<char *>(name), 0));
        return fileExists(name) ? 1 : GHANDLE(-1);
    }
    if (mode == QOR_MODE_DELETE) {
        if (function != nullptr) return GHANDLE(function(0, QOR_IO_DELETE, const_cast<char *>(name), 0));
        return name != nullptr && unlink(name) == 0 ? 1 : 0;
    }

    GHANDLE handle = GlobalAlloc(GMEM_LIBRARY, sizeof(QorStream));
    if (handle == 0) return 0;
    // The block names a stream (its magic is set) only once it is one, so
    // that an I/O function called during the open cannot use it half made.
    auto *s = static_cast<QorStream *>(GlobalLock(handle));
    s->mode = mode;

    int32_t opened = -1;
    if (mode == QOR_MODE_CALLER) {
        s->keepFile = 1;
        if (function != nullptr) {
            s->callback = function;
            s->callbackContext = desc->context;
            s->magic = kStreamMagic;
            return handle;
        }
        // Only the caller's file: the name is never opened here, since the
        // mode's bits would truncate it.
        if (desc != nullptr && desc->file != nullptr) opened = streamOpenFile(s, nullptr, desc->file);
    } else {
        if (function != nullptr) {
            intptr_t context = function(reinterpret_cast<uintptr_t>(desc->data), QOR_IO_OPEN,
                                        const_cast<char *>(name), uint32_t(mode));
            if (context != 0) {
                s->callback = function;
                s->callbackContext = uintptr_t(context);
                s->magic = kStreamMagic;
                return handle;
            }
            // The I/O function refused: a named stream goes on as a file
            // stream without the function.  Without a name there is nothing
            // to fall back on, since the descriptor's first word is the
            // function's context, not a memory block.
        }
        if (name != nullptr && name[0] != '\0') {
            opened = streamOpenFile(s, name, nullptr);
        } else if (desc != nullptr && function == nullptr) {
            opened = streamOpenMemory(s, desc);
        }
    }
    if (opened < 0) {
        freeStream(handle, s);
        return 0;
    }
    s->error = 0;
    s->lineFormat = QOR_LINE_LF;
    s->magic = kStreamMagic;
    return handle;
}

int32_t qorClose(GHANDLE stream) {
    QorStream *s = streamLock(stream);
    if (s == nullptr) return -1;
    if (s->storageFlag != 0) return streamStorageClose(stream, s);
    int32_t result;
    if (streamIsCallback(s)) {
        result = streamCallbackClose(s);
    } else if (streamIsMemory(s)) {
        result = streamMemoryClose(s);
    } else {
        result = streamFileClose(s);
    }
    freeStream(stream, s);
    return result;
}

int32_t qorRead(GHANDLE stream, void *buffer, uint32_t count) {
    QorStream *s = streamLock(stream);
    if (s == nullptr) return 0;
    count = streamClampCount(count);
    if (streamIsCallback(s)) return streamCallbackRead(s, buffer, count);
    if (s->storageFlag != 0) return streamStorageRead(stream, s, buffer, count);
    return streamBufferedRead(s, buffer, count);
}

int32_t qorWrite(GHANDLE stream, const void *buffer, uint32_t count) {
    QorStream *s = streamLock(stream);
    if (s == nullptr) return 0;
    count = streamClampCount(count);
    // Storage streams are written through their own I/O function.
    if (streamIsCallback(s)) return streamCallbackWrite(s, buffer, count);
    return streamBufferedWrite(s, buffer, count);
}

int32_t qorSeek(GHANDLE stream, int32_t offset, int32_t whence) {
    QorStream *s = streamLock(stream);
    if (s == nullptr) return -1;
    if (streamIsCallback(s)) return streamCallbackSeek(s, offset, whence);
    if (s->storageFlag != 0) return streamStorageSeek(stream, s, offset, whence);

    int64_t here = int64_t(s->bufferOffset) + s->index;
    if (whence == 1 && offset == 0) return int32_t(here);  // the tell changes nothing
    if (whence < 0 || whence > 2) {
        if (!streamIsMemory(s)) streamFileFlush(s);
        s->error = -1;
        return -1;
    }
    if (whence == 2) {
        if (!streamIsMemory(s)) return streamFileSeek(s, offset, 2);
        // From the end of a memory stream's data; never before its start.
        int64_t target = int64_t(s->last) + 1 + offset;
        if (target < 0 || target > INT32_MAX) {
            s->error = -1;
            return -1;
        }
        s->index = int32_t(target);
        return s->index;
    }

    int64_t target = whence == 1 ? here + offset : offset;
    if (target < 0 || target > INT32_MAX || (target > s->length && !streamMaySeekBeyondLength(s))) {
        s->error = -1;
        return -1;
    }
    if (target >= s->bufferOffset && target <= int64_t(s->bufferOffset) + s->last) {
        s->index = int32_t(target - s->bufferOffset);
        return int32_t(target);
    }
    if (streamIsMemory(s)) return streamMemorySeekTo(s, int32_t(target));
    return streamFileSeek(s, int32_t(target), 0);
}

int32_t qorReadChar(GHANDLE stream, void *buffer, uint32_t count) {
    return qorRead(stream, buffer, count);
}

int32_t qorWriteChar(GHANDLE stream, const void *buffer, uint32_t count) {
    return qorWrite(stream, buffer, count);
}

}  // extern "C"
