// The hook through which a storage block of a compound file is read, sought
// and closed: a block whose storage flag is set is served here instead of as
// a file, memory or callback stream.  The compound-file reader and writer
// own these blocks and replace the bodies below; until they exist no block
// carries the flag, and a block that does is answered with failures and left
// alone.

#include "runtime/stream_internal.h"

int32_t streamStorageRead(GHANDLE, QorStream *s, void *, uint32_t) {
    s->error = -1;
    return -1;
}

int32_t streamStorageSeek(GHANDLE, QorStream *s, int32_t, int32_t) {
    s->error = -1;
    return -1;
}

int32_t streamStorageClose(GHANDLE, QorStream *) {
    return -1;
}
