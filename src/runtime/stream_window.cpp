// Window streams: the bytes [start, end) of a parent stream, served through
// IO_InsertCallback as a callback stream of their own (nested import filters
// read an embedded object this way).  Positions in the window count from its
// start; reads stop at its end.  The parent's position is the window's
// position, so a relative seek outside the window still moves the parent.

#include "runtime/stream_internal.h"

namespace {

// Windows over windows nest calls; a window that ends up its own ancestor
// must end with a failure, not a stack overflow.
constexpr int kMaxNesting = 64;
int nesting = 0;

struct NestingGuard {
    NestingGuard() { ++nesting; }
    ~NestingGuard() { --nesting; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
};

InsertIOStruct *windowLock(uintptr_t window) {
    if (window == 0 || window > UINT32_MAX) return nullptr;
    auto handle = GHANDLE(window);
    if (GlobalSize(handle) != sizeof(InsertIOStruct)) return nullptr;
    return static_cast<InsertIOStruct *>(GlobalLock(handle));
}

// Moves the parent to an absolute position, which must be a 32-bit one.
int32_t seekParent(const InsertIOStruct *w, int64_t position) {
    if (position < 0 || position > INT32_MAX) return -1;
    return qorSeek(w->parent, int32_t(position), 0);
}

intptr_t windowRead(const InsertIOStruct *w, void *buffer, uint32_t count) {
    int32_t position = qorSeek(w->parent, 0, 1);
    if (position < 0) return -1;
    if (position >= w->end) return 0;
    int64_t room = int64_t(w->end) - position;
    return qorRead(w->parent, buffer, count <= room ? count : uint32_t(room));
}

intptr_t windowSeek(const InsertIOStruct *w, const int32_t *offset, uint32_t whence) {
    if (offset == nullptr) return -1;
    int32_t position;
    switch (whence) {
        case 0: position = seekParent(w, int64_t(w->start) + *offset); break;
        case 1: position = qorSeek(w->parent, *offset, 1); break;
        case 2: position = seekParent(w, int64_t(w->end) + *offset); break;
        default: return -1;
    }
    if (position < w->start || position > w->end) return -1;
    return position - w->start;
}

}  // namespace

extern "C" {

GHANDLE CreateInsertIOStruct(GHANDLE parent, int32_t start, uint32_t length) {
    int64_t end = int64_t(start) + length;
    if (start < 0 || end > INT32_MAX) return 0;
    GHANDLE handle = GlobalAlloc(GMEM_LIBRARY, sizeof(InsertIOStruct));
    if (handle == 0) return 0;
    auto *w = static_cast<InsertIOStruct *>(GlobalLock(handle));
    w->parent = parent;
    w->start = start;
    w->length = length;
    w->end = int32_t(end);
    return handle;
}

void DeleteInsertIOStruct(GHANDLE *window) {
    if (window == nullptr) return;
    GlobalFree(*window);
    *window = 0;
}

intptr_t IO_InsertCallback(uintptr_t window, int32_t operation, void *a, uint32_t b) {
    if (nesting >= kMaxNesting) return -1;
    NestingGuard guard;
    const char *name = static_cast<const char *>(a);
    if (operation == QOR_IO_EXISTS || operation == QOR_IO_DELETE) {
        if (name == nullptr) return -1;
        int32_t mode = operation == QOR_IO_EXISTS ? QOR_MODE_EXISTS : QOR_MODE_DELETE;
        return int32_t(qorOpen(name, nullptr, mode));
    }
    const InsertIOStruct *w = windowLock(window);
    switch (operation) {
        case QOR_IO_OPEN: return w != nullptr && seekParent(w, w->start) >= 0 ? intptr_t(window) : 0;
        case QOR_IO_READ: return w != nullptr ? windowRead(w, a, b) : -1;
        case QOR_IO_WRITE: return -1;
        case QOR_IO_SEEK: return w != nullptr ? windowSeek(w, static_cast<const int32_t *>(a), b) : -1;
        case QOR_IO_CLOSE: return w != nullptr && seekParent(w, w->end) >= 0 ? 0 : 1;
        default: return -1;
    }
}

}  // extern "C"
