// What the stream files share: the stream block and its helpers.
#ifndef TWEM_RUNTIME_STREAM_INTERNAL_H
#define TWEM_RUNTIME_STREAM_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "twem/memory.h"
#include "twem/stream.h"

// The stream block, a zero-filled handle-layer block owned by the stream.
// Positions are 32-bit; arithmetic on them is done in 64 bits and checked.
struct QorStream {
    uint32_t magic;          // kStreamMagic: the handle names a stream block
    FILE *file;              // file streams; null for memory streams
    GHANDLE buffer;          // file: the buffer; memory: the caller's data block
    void **dataPointer;      // memory: the caller's variable holding the block's address
    int32_t index;           // position of the next byte within the buffer
    int32_t last;            // index of the last valid byte; -1 when the buffer holds nothing
    int32_t limit;           // index of the last byte the buffer can take
    int32_t bufferOffset;    // file offset of buffer byte 0
    int32_t nextFill;        // file offset of the next fill; -1 marks a memory stream
    uint32_t dirty;          // the buffer holds bytes not yet in the file
    uint32_t growth;         // memory: bytes added beyond the need when the block grows
    int32_t length;          // file: size at open and after each flush; memory: last index at open
    GHANDLE writeBuffer;     // storage streams being written: their data buffer
    QorIOFunction callback;  // callback streams: the I/O function
    uintptr_t callbackContext;
    int32_t mode;
    uint32_t keepFile;       // the file is the caller's (or a standard stream): closing leaves it open
    int32_t error;           // -1 after a failed fill, flush, growth or seek; never cleared
    uint16_t dataFormat;     // QOR_BIG_ENDIAN, else little-endian
    uint16_t fixedPoint;     // 1: floats travel as 16.16 words
    uint16_t lineFormat;
    uint16_t unseekable;     // a pipe or terminal: fills and flushes do not seek
    void *compoundHeader;    // storage blocks: the compound file's header
    uint32_t namedFile;      // opened by name: storage blocks made from it take their own buffer
    uint32_t storageFlag;    // reads and seeks go to the compound-file code (stream_storage.cpp)
    void *storage;           // the compound-file code's own fields of a storage block
};

inline constexpr uint32_t kStreamMagic = 0x5153544Du;  // "QSTM"

// The stream block behind a handle, or null when the handle names none.
inline QorStream *streamLock(GHANDLE handle) {
    if (handle == 0 || GlobalSize(handle) < sizeof(QorStream)) return nullptr;
    auto *s = static_cast<QorStream *>(GlobalLock(handle));
    return s != nullptr && s->magic == kStreamMagic ? s : nullptr;
}

inline bool streamIsCallback(const QorStream *s) { return s->callback != nullptr; }
inline bool streamIsMemory(const QorStream *s) { return s->callback == nullptr && s->nextFill == -1; }
inline bool streamMaySeekBeyondLength(const QorStream *s) {
    return (s->mode & (QOR_MODE_WRITE | QOR_MODE_UPDATE)) != 0;
}

// Counts stay below 2^31 so that every result fits an int32_t.
inline uint32_t streamClampCount(uint32_t count) { return count > INT32_MAX ? INT32_MAX : count; }

// File streams (stream_file.cpp).
int32_t streamOpenFile(QorStream *s, const char *name, FILE *callersFile);
int32_t streamFileFill(QorStream *s);   // bytes now in the buffer, 0 at the end, -1 on failure
int32_t streamFileFlush(QorStream *s);  // 0, or -1 on failure (error word set)
// A full buffer: flushes it when dirty and starts an empty one at the
// current position.  1, or -1 on failure (error word set).
int32_t streamFileMakeRoom(QorStream *s);
// Whence 0 (offset: the target) or 2 (offset from the end) outside the buffer.
int32_t streamFileSeek(QorStream *s, int32_t offset, int32_t whence);
int32_t streamFileClose(QorStream *s);

// Memory streams (stream_memory.cpp).
int32_t streamOpenMemory(QorStream *s, QorIODesc *desc);
uint8_t *streamMemoryData(const QorStream *s);
// Makes the block reach at least index + 1 bytes plus the growth step:
// 1 when it did, 0 when the growth step is 0, -1 when no larger block could be
// had (the old block stays, the error word is set).
int32_t streamMemoryGrow(QorStream *s);
// Whence 0 beyond the data: the block grows when the target lies beyond it.
int32_t streamMemorySeekTo(QorStream *s, int32_t target);
int32_t streamMemoryClose(QorStream *s);

// The byte loops of file and memory streams (stream.cpp).
int32_t streamBufferedRead(QorStream *s, void *buffer, uint32_t count);
int32_t streamBufferedWrite(QorStream *s, const void *buffer, uint32_t count);

// Callback streams (stream_callback.cpp).
int32_t streamCallbackRead(QorStream *s, void *buffer, uint32_t count);
int32_t streamCallbackWrite(QorStream *s, const void *buffer, uint32_t count);
int32_t streamCallbackSeek(QorStream *s, int32_t offset, int32_t whence);
int32_t streamCallbackClose(QorStream *s);

// Storage blocks of compound files (stream_storage.cpp): the hook through
// which reads, seeks and closes of a block whose storage flag is set reach
// the compound-file code.
int32_t streamStorageRead(GHANDLE block, QorStream *s, void *buffer, uint32_t count);
int32_t streamStorageSeek(GHANDLE block, QorStream *s, int32_t offset, int32_t whence);
int32_t streamStorageClose(GHANDLE block, QorStream *s);

// A window of a parent stream (stream_window.cpp).
struct InsertIOStruct {
    GHANDLE parent;
    int32_t start;
    uint32_t length;
    int32_t end;  // start + length
};
static_assert(sizeof(InsertIOStruct) == 16);

#endif
