// Memory images and temporary files for stream tests.

#include "stream_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "twem/memory.h"

namespace twem_test {

// Supplies stream tests with the same bytes in two forms, a block from the handle layer and a file
// on disk. The descriptor holds the address of the block member rather than of the bytes, so code
// working through it can replace the block and the fixture still sees, and frees, the current one.
// The file is reopened by name for each read or write, so no handle stays open between them.
MemoryImage::MemoryImage(const std::vector<uint8_t> &bytes, uint32_t growth) {
    if (!bytes.empty()) {
        block = qorPtrGlobalAlloc(uint32_t(bytes.size()));
        std::memcpy(block, bytes.data(), bytes.size());
    }
    desc.data = &block;
    desc.length = uint32_t(bytes.size());
    desc.growth = growth;
}

MemoryImage MemoryImage::ofCapacity(uint32_t capacity, uint32_t growth) {
    return MemoryImage(std::vector<uint8_t>(capacity, 0), growth);
}

MemoryImage::MemoryImage(MemoryImage &&other) noexcept : desc(other.desc), block(other.block) {
    // The copied descriptor still points at the other object's member, so it is redirected here.
    desc.data = &block;
    // Leaves the block with one owner, so it is not freed twice.
    other.block = nullptr;
}

MemoryImage::~MemoryImage() {
    qorPtrGlobalFree(block);
}

std::vector<uint8_t> MemoryImage::bytes(size_t n) const {
    const auto *p = static_cast<const uint8_t *>(block);
    return p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(p, p + n);
}

TempFile::TempFile(const std::vector<uint8_t> &content) {
    std::string name = testing::TempDir() + "twem_stream_XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp failed";
        return;
    }
    close(fd);
    // Set only once the file exists; after a failure the empty path tells the destructor to remove
    // nothing.
    path_ = name;
    write(content);
}

TempFile::~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
}

std::vector<uint8_t> TempFile::content() const {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path_.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

void TempFile::write(const std::vector<uint8_t> &content) const {
    FILE *f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> bytesOf(const std::string &text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    // As 251 does not divide 256, offset 256 holds 5 rather than 0, and data misplaced by such a
    // block shows up.
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i % 251);
    return bytes;
}

}  // namespace twem_test
