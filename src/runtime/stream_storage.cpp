// The hook through which a storage block of a compound file is read, sought
// and closed: a block whose storage flag is set is served by the
// compound-file code instead of as a file, memory or callback stream.  A
// stream block that carries the flag without being a storage block is
// answered with failures and left alone.

#include "runtime/compound_internal.h"

namespace {

int32_t notAStorage(QorStream *s) {
    s->error = -1;
    return -1;
}

}  // namespace

int32_t streamStorageRead(GHANDLE block, QorStream *s, void *buffer, uint32_t count) {
    if (storageBlockLock(block) == nullptr) return notAStorage(s);
    return docRead(block, buffer, count);
}

int32_t streamStorageSeek(GHANDLE block, QorStream *s, int32_t offset, int32_t whence) {
    if (storageBlockLock(block) == nullptr) return notAStorage(s);
    return docSeek(block, offset, whence);
}

// A storage closes as a storage; the block behind a stream as a stream.
int32_t streamStorageClose(GHANDLE block, QorStream *) {
    StorageBlock *b = storageBlockLock(block);
    if (b == nullptr) return -1;
    if (b->doc.streamFlag) return docClose(block) == 1 ? 0 : -1;
    return qorCloseStorage(block);
}
