// The recording I/O function for callback-stream tests.

#include "recording_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace twem_test {

namespace {
// Links the plain function pointer in a descriptor to a recorder object through this one pointer,
// which the constructor sets and the destructor clears. An arriving call is first appended to
// calls and then answered, from the test's preset results or from data and position. Reads, writes
// and seeks share that position, and an open does not rewind it.
RecordingIO *active = nullptr;
}

RecordingIO::RecordingIO() {
    if (active != nullptr) ADD_FAILURE() << "one recording I/O function at a time";
    active = this;
}

RecordingIO::~RecordingIO() {
    // A recorder that a later one has displaced must not clear the later one's registration.
    if (active == this) active = nullptr;
}

QorIODesc RecordingIO::desc() {
    QorIODesc d{};
    d.data = this;
    d.function = &RecordingIO::function;
    return d;
}

std::vector<int32_t> RecordingIO::operations() const {
    std::vector<int32_t> ops;
    for (const IOCall &c : calls) ops.push_back(c.operation);
    return ops;
}

intptr_t RecordingIO::function(uintptr_t context, int32_t operation, void *a, uint32_t b) {
    if (active == nullptr) {
        ADD_FAILURE() << "I/O function called with no recorder";
        return -1;
    }
    return active->call(context, operation, a, b);
}

intptr_t RecordingIO::call(uintptr_t context, int32_t operation, void *a, uint32_t b) {
    IOCall c{context, operation, {}, false, b, 0, {}};
    bool named = operation == QOR_IO_OPEN || operation == QOR_IO_EXISTS || operation == QOR_IO_DELETE;
    if (named) {
        c.nullName = a == nullptr;
        if (a != nullptr) c.name = static_cast<const char *>(a);
    }
    if (operation == QOR_IO_SEEK && a != nullptr) c.offset = *static_cast<const int32_t *>(a);
    if (operation == QOR_IO_WRITE) {
        const auto *p = static_cast<const uint8_t *>(a);
        // The bytes are copied, so the record stays valid after the caller reuses its buffer.
        c.bytes.assign(p, p + b);
    }
    calls.push_back(c);

    switch (operation) {
        case QOR_IO_OPEN: return openResult ? *openResult : intptr_t(this->context());
        case QOR_IO_READ: {
            if (readResult) return *readResult;
            // With 10 bytes of data and position 8, a request for 5 serves 2. The comparison comes
            // first because the unsigned subtraction would wrap once a seek has gone past the end.
            size_t n = position < data.size() ? std::min<size_t>(b, data.size() - position) : 0;
            if (n > 0) std::memcpy(a, data.data() + position, n);
            position += n;
            return intptr_t(n);
        }
        case QOR_IO_WRITE: {
            // A write after a seek past the end fills the gap with zeros.
            if (data.size() < position + b) data.resize(position + b);
            std::memcpy(data.data() + position, a, b);
            position += b;
            return intptr_t(b);
        }
        case QOR_IO_SEEK: {
            // An unknown whence gives base -1 and is refused with the position unchanged.
            int64_t base = b == 0 ? 0 : b == 1 ? int64_t(position) : b == 2 ? int64_t(data.size()) : -1;
            if (base < 0 || base + c.offset < 0) return -1;
            position = size_t(base + c.offset);
            return intptr_t(position);
        }
        case QOR_IO_CLOSE: return 0;
        case QOR_IO_EXISTS: return existsResult;
        case QOR_IO_DELETE: return deleteResult;
        default: return -1;
    }
}

}  // namespace twem_test
