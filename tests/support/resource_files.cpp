// Files with appended resources for tests.

#include "support/resource_files.h"

#include <cstdio>
#include <cstring>

#include "twem/memory.h"

namespace twem_test {

// Builds expected file contents in memory, moves whole files to and from disk, and makes live
// resources to compare with them. The DiskBytes methods append to one vector and return the
// builder, so a chain of calls reads in disk order, and resource() is itself such a chain. Words
// are split from the top byte down, so the result does not depend on the host's byte order.
DiskBytes &DiskBytes::word(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(uint8_t(v >> shift));
    return *this;
}

DiskBytes &DiskBytes::text(const std::string &s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
}

DiskBytes &DiskBytes::hex(const char *digits) {
    // Setting bit 0x20 folds upper case to lower: 'B' becomes 'b', which gives 1 + 10 = 11.
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (const char *c = digits; *c != '\0'; ++c) {
        if (*c == ' ') continue;
        bytes_.push_back(uint8_t(value(c[0]) << 4 | value(c[1])));
        // Steps over the pair's first digit and the loop over its second, so spaces may stand only
        // between pairs.
        ++c;
    }
    return *this;
}

DiskBytes &DiskBytes::zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
}

DiskBytes &DiskBytes::marker() {
    static const uint8_t kMarker[] = {0xAA, 0x3D, 0xBA, 0xFC, 0xFF, 0xDB, 0xE9, 0xCB};
    bytes_.insert(bytes_.end(), kMarker, kMarker + sizeof kMarker);
    return *this;
}

DiskBytes &DiskBytes::resource(uint32_t type, uint32_t id, const std::string &data) {
    // The closing length counts the four header words and the data, not the marker: 5 data bytes
    // give 21.
    return word(type).word(id).word(uint32_t(data.size())).word(0).text(data).marker().word(uint32_t(16 + data.size()));
}

DiskBytes &DiskBytes::bytes(const FileBytes &more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
}

std::optional<FileBytes> readFile(const std::string &path) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::nullopt;
    FileBytes bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

bool writeFile(const std::string &path, const FileBytes &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first, so the file is closed even after a short write, and an error in
    // flushing buffered bytes also counts.
    return std::fclose(f) == 0 && ok;
}

QorResource *makeResource(uint32_t type, uint32_t id, const std::string &data) {
    QorResource *resource = qorCreateResource(type, id);
    if (resource == nullptr || data.empty()) return resource;
    resource = static_cast<QorResource *>(
        qorPtrGlobalReAlloc(resource, uint32_t(sizeof(QorResource) + data.size()), GMEM_LIBRARY));
    if (resource == nullptr) return nullptr;
    resource->length = uint32_t(data.size());
    std::memcpy(QOR_RESOURCE_DATA(resource), data.data(), data.size());
    return resource;
}

}  // namespace twem_test
