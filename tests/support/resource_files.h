// Files with appended resources for tests: bytes worked out by hand in the
// resources' disk layout (32-bit words most significant byte first), whole
// files read and written, and resources made the way a caller makes them.
#ifndef TWEM_TESTS_SUPPORT_RESOURCE_FILES_H
#define TWEM_TESTS_SUPPORT_RESOURCE_FILES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "twem/resources.h"

namespace twem_test {

using FileBytes = std::vector<uint8_t>;

// A builder of disk bytes.
class DiskBytes {
public:
    DiskBytes &word(uint32_t v);
    DiskBytes &text(const std::string &s);
    // Bytes written as pairs of hexadecimal digits; spaces are skipped.
    DiskBytes &hex(const char *digits);
    DiskBytes &zeros(size_t n);
    DiskBytes &marker();
    // A whole appended resource: header, data, marker and length.
    DiskBytes &resource(uint32_t type, uint32_t id, const std::string &data);
    DiskBytes &bytes(const FileBytes &more);
    const FileBytes &data() const { return bytes_; }

private:
    FileBytes bytes_;
};

// The file's bytes; nullopt when it cannot be read.
std::optional<FileBytes> readFile(const std::string &path);
// Replaces the file with these bytes; false when it cannot be written.
bool writeFile(const std::string &path, const FileBytes &bytes);

// A resource with this data, made with qorCreateResource and grown in the
// handle layer; free it with qorFreeResource.  Null when memory runs out.
QorResource *makeResource(uint32_t type, uint32_t id, const std::string &data);

}  // namespace twem_test

#endif
