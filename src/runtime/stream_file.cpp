// File streams: a standard I/O file read and written through one buffer of
// QOR_FILE_BUFFER_SIZE bytes, which is either a read buffer (filled from
// the next-fill offset) or a write buffer (dirty until flushed); and the
// file copy and the seek helper built on the same calls.

#include <algorithm>
#include <cstring>

#include "runtime/stream_internal.h"

namespace {

constexpr int32_t kLastIndex = QOR_FILE_BUFFER_SIZE - 1;

const char *fopenMode(int32_t mode) {
    const char *how = "r";
    if (mode & QOR_MODE_WRITE) how = "w+";
    if (mode & QOR_MODE_UPDATE) how = "r+";
    if (mode & QOR_MODE_CREATE) how = "w+";
    return how;
}

// The file's size, leaving the file where it was; -1 when it cannot seek.
int64_t fileSize(FILE *file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end;
}

int32_t clampPosition(int64_t position) {
    return position > INT32_MAX ? INT32_MAX : int32_t(position);
}

// An empty buffer whose byte 0 lies at the given file offset.
void emptyBufferAt(QorStream *s, int32_t offset) {
    s->index = 0;
    s->last = -1;
    s->limit = kLastIndex;
    s->bufferOffset = offset;
    s->nextFill = offset;
    s->dirty = 0;
}

int32_t fail(QorStream *s) {
    s->error = -1;
    return -1;
}

}  // namespace

int32_t streamOpenFile(QorStream *s, const char *name, FILE *callersFile) {
    FILE *file = callersFile;
    bool ours = false;
    bool standard = false;
    if (name != nullptr) {
        s->namedFile = 1;
        if (std::strcmp(name, "stdin") == 0 || std::strcmp(name, "stdout") == 0) {
            file = name[3] == 'i' ? stdin : stdout;
            s->keepFile = 1;
            standard = true;
        } else {
            file = std::fopen(name, fopenMode(s->mode));
            if (file == nullptr) return -1;
            ours = true;
        }
    }
    GHANDLE buffer = GlobalAlloc(GMEM_LIBRARY, QOR_FILE_BUFFER_SIZE);
    if (buffer == 0) {
        if (ours) std::fclose(file);
        return -1;
    }
    s->file = file;
    s->buffer = buffer;
    emptyBufferAt(s, 0);
    // The standard streams, pipes and terminals are read and written where
    // they stand: offset 0 of such a stream is wherever the file was.
    int64_t size = standard ? -1 : fileSize(file);
    if (size < 0) {
        s->unseekable = 1;
        size = 0;
    }
    s->length = clampPosition(size);
    return 0;
}

int32_t streamFileFlush(QorStream *s) {
    if (s->dirty == 0) return 0;
    size_t bytes = size_t(s->last) + 1;
    if (int64_t(s->bufferOffset) + int64_t(bytes) > INT32_MAX) return fail(s);
    if (s->unseekable == 0 && std::fseek(s->file, s->bufferOffset, SEEK_SET) != 0) return fail(s);
    const auto *data = static_cast<const uint8_t *>(GlobalLock(s->buffer));
    if (std::fwrite(data, 1, bytes, s->file) != bytes) return fail(s);
    // The empty buffer starts at the current position, so that a position
    // set back inside the written bytes is kept.
    emptyBufferAt(s, s->bufferOffset + s->index);
    if (s->unseekable == 0) {
        int64_t size = fileSize(s->file);
        if (size >= 0) s->length = clampPosition(size);
    }
    return 0;
}

int32_t streamFileFill(QorStream *s) {
    if (streamFileFlush(s) < 0) return -1;
    if (s->unseekable == 0 && std::fseek(s->file, s->nextFill, SEEK_SET) != 0) return fail(s);
    auto *data = static_cast<uint8_t *>(GlobalLock(s->buffer));
    size_t want = std::min<size_t>(QOR_FILE_BUFFER_SIZE, size_t(INT32_MAX - s->nextFill));
    std::clearerr(s->file);
    size_t got = std::fread(data, 1, want, s->file);
    if (std::ferror(s->file)) return fail(s);
    s->index = 0;
    s->last = int32_t(got) - 1;
    s->limit = kLastIndex;
    s->bufferOffset = s->nextFill;
    s->nextFill += int32_t(got);
    return int32_t(got);
}

int32_t streamFileMakeRoom(QorStream *s) {
    if (s->dirty != 0) return streamFileFlush(s) < 0 ? -1 : 1;
    // A full read buffer is never flushed, so move past it.
    int64_t here = int64_t(s->bufferOffset) + s->index;
    if (here > INT32_MAX) return fail(s);
    emptyBufferAt(s, int32_t(here));
    return 1;
}

int32_t streamFileSeek(QorStream *s, int32_t offset, int32_t whence) {
    if (streamFileFlush(s) < 0) return -1;
    int32_t position = s->unseekable ? -1 : unxSeek(s->file, offset, whence);
    if (position < 0) return fail(s);
    s->nextFill = position;
    if (streamFileFill(s) < 0) return -1;
    return position;
}

int32_t streamFileClose(QorStream *s) {
    int32_t result = streamFileFlush(s) < 0 ? -1 : 0;
    if (s->keepFile == 0) {
        if (std::fclose(s->file) != 0) result = -1;
    } else if (s->file == stdout) {
        // The process's standard output stays open for the rest of the
        // process; what the stream wrote is handed on now.
        if (std::fflush(stdout) != 0) result = -1;
    }
    GlobalFree(s->buffer);
    return result;
}

extern "C" {

int32_t unxSeek(FILE *file, int32_t offset, int32_t whence) {
    if (file == nullptr || std::fseek(file, offset, whence) != 0) return -1;
    long position = std::ftell(file);
    return position < 0 || position > INT32_MAX ? -1 : int32_t(position);
}

int32_t qorCopy(const char *source, const char *destination) {
    GHANDLE in = qorOpen(source, nullptr, QOR_MODE_READ);
    if (in == 0) return -1;
    GHANDLE out = qorOpen(destination, nullptr, QOR_MODE_CREATE | QOR_MODE_WRITE);
    if (out == 0) {
        qorClose(in);
        return -1;
    }
    uint8_t chunk[4096];
    int64_t read = 0;
    int64_t written = 0;
    int32_t got;
    while ((got = qorRead(in, chunk, sizeof chunk)) > 0) {
        read += got;
        written += qorWrite(out, chunk, uint32_t(got));
    }
    qorClose(in);
    // A failed read or a failed final flush leaves the copy incomplete even
    // when every write so far went through.
    if (qorClose(out) != 0 || got < 0) return -1;
    int64_t difference = written - read;
    return difference < INT32_MIN ? INT32_MIN : int32_t(difference);
}

}  // extern "C"
