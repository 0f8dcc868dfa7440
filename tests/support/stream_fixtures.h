// Fixtures for stream tests: a memory image in a block of the handle layer
// with its I/O descriptor, and a temporary file made exclusively and removed
// at the end.
#ifndef TWEM_TESTS_SUPPORT_STREAM_FIXTURES_H
#define TWEM_TESTS_SUPPORT_STREAM_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "twem/stream.h"

namespace twem_test {

// A caller's data block (null when empty) and a descriptor over it.
class MemoryImage {
public:
    explicit MemoryImage(const std::vector<uint8_t> &bytes, uint32_t growth = 0);
    // An empty image of the given capacity (zero bytes).
    static MemoryImage ofCapacity(uint32_t capacity, uint32_t growth = 0);
    ~MemoryImage();
    MemoryImage(const MemoryImage &) = delete;
    MemoryImage &operator=(const MemoryImage &) = delete;
    MemoryImage(MemoryImage &&other) noexcept;

    QorIODesc desc{};  // data points at block
    void *block = nullptr;

    GHANDLE open(int32_t mode) { return qorOpen(nullptr, &desc, mode); }
    // The first n bytes of the block as it stands now.
    std::vector<uint8_t> bytes(size_t n) const;
};

class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t> &content = {});
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const std::string &path() const { return path_; }
    const char *name() const { return path_.c_str(); }
    std::vector<uint8_t> content() const;
    void write(const std::vector<uint8_t> &content) const;

private:
    std::string path_;
};

std::vector<uint8_t> bytesOf(const std::string &text);
// 0, 1, 2, ... 250, 0, 1, ...: no byte repeats at a short distance.
std::vector<uint8_t> pattern(size_t n);

}  // namespace twem_test

#endif
