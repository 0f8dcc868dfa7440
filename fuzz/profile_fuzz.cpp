// Fuzz target: the profile reader and writer over an arbitrary file.  The
// input is written to a profile file in a private temporary directory, then
// read by section and key, as a key list and as integers into buffers of
// exact sizes, and rewritten (a key set, a key deleted, the section deleted).
// Every call must stay inside its buffers and leave no block behind.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "twem/memory.h"
#include "twem/profile.h"

namespace {

std::string directory;
std::string file;

void removeDirectory() {
    std::remove(file.c_str());
    rmdir(directory.c_str());
}

// A name taken from the input: the text after the first '[' up to ']' or a
// line end, at most 32 bytes; "S" when there is none.
std::string sectionOf(const uint8_t *data, size_t size) {
    const void *open = std::memchr(data, '[', size);
    if (open == nullptr) return "S";
    size_t at = size_t(static_cast<const uint8_t *>(open) - data) + 1;
    std::string name;
    while (at < size && name.size() < 32 && data[at] != ']' && data[at] != '\n' && data[at] != '\r' &&
           data[at] != 0) {
        name.push_back(char(data[at++]));
    }
    return name.empty() ? "S" : name;
}

// The text before the first '=' of the input's last line start, at most 32
// bytes; "k" when there is none.
std::string keyOf(const uint8_t *data, size_t size) {
    const void *equals = std::memchr(data, '=', size);
    if (equals == nullptr) return "k";
    size_t end = size_t(static_cast<const uint8_t *>(equals) - data);
    size_t start = end;
    while (start > 0 && end - start < 32 && data[start - 1] != '\n' && data[start - 1] != '\r' && data[start - 1] != 0)
        --start;
    return start == end ? "k" : std::string(reinterpret_cast<const char *>(data + start), end - start);
}

void readInto(const char *section, const char *key, uint32_t size) {
    // A block of exactly the size given, so that any byte beyond it is
    // caught.
    std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    uint32_t result = GetPrivateProfileString(section, key, "default", buffer.get(), size, file.c_str());
    if (size > 0 && result >= size) std::abort();  // the result names more than the buffer holds
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/twem_profile_fuzz_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    file = directory + "/fuzz.ini";
    std::atexit(removeDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = std::fopen(file.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    uint32_t live = twemLiveBlocks();
    std::string section = sectionOf(data, size);
    std::string key = keyOf(data, size);
    for (uint32_t bufferSize : {0u, 1u, 2u, 7u, 300u}) {
        readInto(section.c_str(), key.c_str(), bufferSize);
        readInto(section.c_str(), nullptr, bufferSize);
    }
    readInto("S", "k", 16);
    GetPrivateProfileInt(section.c_str(), key.c_str(), 7, file.c_str());

    WritePrivateProfileString(section.c_str(), key.c_str(), "value", file.c_str());
    readInto(section.c_str(), key.c_str(), 8);
    WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, file.c_str());
    WritePrivateProfileString(section.c_str(), nullptr, nullptr, file.c_str());
    if (twemLiveBlocks() != live) std::abort();
    return 0;
}
