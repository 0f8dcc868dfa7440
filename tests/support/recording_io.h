// An I/O function for callback streams, for tests: it records every call it
// receives and serves reads, writes and seeks from a byte vector of its own,
// answering as the test chooses.
#ifndef TWEM_TESTS_SUPPORT_RECORDING_IO_H
#define TWEM_TESTS_SUPPORT_RECORDING_IO_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "twem/stream.h"

namespace twem_test {

struct IOCall {
    uintptr_t context;
    int32_t operation;
    std::string name;            // open, exists, delete: the name (empty for null)
    bool nullName = false;
    uint32_t b;                  // mode, count or whence
    int32_t offset = 0;          // seek: the offset the caller's word held
    std::vector<uint8_t> bytes;  // write: the bytes handed over
};

// One recorder is active at a time: calls with context 0 (exists, delete)
// reach it too.
class RecordingIO {
public:
    RecordingIO();
    ~RecordingIO();
    RecordingIO(const RecordingIO &) = delete;
    RecordingIO &operator=(const RecordingIO &) = delete;

    // A descriptor naming this recorder's function, with its address as the
    // open context.
    QorIODesc desc();
    // The context open answers with unless openResult says otherwise.
    uintptr_t context() const { return reinterpret_cast<uintptr_t>(this) + 1; }

    // Answers.
    std::optional<intptr_t> openResult;
    std::optional<intptr_t> readResult;  // instead of the bytes served
    intptr_t existsResult = 1;
    intptr_t deleteResult = 1;

    // The data served, and the position in it.
    std::vector<uint8_t> data;
    size_t position = 0;

    std::vector<IOCall> calls;
    std::vector<int32_t> operations() const;

    static intptr_t function(uintptr_t context, int32_t operation, void *a, uint32_t b);

private:
    intptr_t call(uintptr_t context, int32_t operation, void *a, uint32_t b);
};

}  // namespace twem_test

#endif
