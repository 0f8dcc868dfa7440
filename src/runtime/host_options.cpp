// Calls out of the library into its host: temporary file names in the
// host's temporary directory, and the host's status callback.
//
// The host's option store lives in its utility library, which this library
// does not link: its three functions are looked up at run time, and without
// them temporary files go to "/tmp".

#include "twem/host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kFollowUpKind = 2;
constexpr uint32_t kFollowUpId = 61;

constexpr uint32_t kOptionSetKind = 1;
constexpr uint32_t kOptionBlockSize = 264;
constexpr uint32_t kTempDirectoryOption = 0x52A37;
constexpr size_t kOptionValueAt = 8;
constexpr const char *kFallbackDirectory = "/tmp";
constexpr const char *kNameTemplate = "twemXXXXXX";

using GetOptionSet = void *(*)(uint32_t kind);
using AllocOptionBlock = void *(*)(uint32_t size);
using GetOption = int32_t (*)(void *set, uint32_t id, void *block, uint32_t *size);

// The host's temporary directory, when its option store names one.
bool hostTempDirectory(char *directory, size_t size) {
    auto getSet = reinterpret_cast<GetOptionSet>(dlsym(RTLD_DEFAULT, "UTGetGlobalOptionSet"));
    auto alloc = reinterpret_cast<AllocOptionBlock>(dlsym(RTLD_DEFAULT, "UTGlobalAllocFunction"));
    auto getOption = reinterpret_cast<GetOption>(dlsym(RTLD_DEFAULT, "UTGetOption"));
    if (getSet == nullptr || alloc == nullptr || getOption == nullptr) return false;
    void *set = getSet(kOptionSetKind);
    if (set == nullptr) return false;
    auto *block = static_cast<char *>(alloc(kOptionBlockSize));
    if (block == nullptr) return false;
    uint32_t blockSize = kOptionBlockSize;
    bool found = getOption(set, kTempDirectoryOption, block, &blockSize) == 1;
    if (found) {
        block[kOptionBlockSize - 1] = 0;  // the value ends inside the block
        std::snprintf(directory, size, "%s", block + kOptionValueAt);
    }
    std::free(block);
    return found;
}

}  // namespace

extern "C" {

int32_t QORGetTempFileName(uint8_t, uint32_t, uint32_t, char *out) {
    if (out == nullptr) return 0;
    char directory[kOptionBlockSize];
    if (!hostTempDirectory(directory, sizeof directory)) {
        std::snprintf(directory, sizeof directory, "%s", kFallbackDirectory);
    }
    size_t length = std::strlen(directory);
    const char *separator = (length > 0 && directory[length - 1] == '/') ? "" : "/";
    char name[QOR_TEMP_NAME_SIZE];
    int written = std::snprintf(name, sizeof name, "%s%s%s", directory, separator, kNameTemplate);
    if (written < 0 || size_t(written) >= sizeof name) return 0;
    // The file is created here, exclusively and readable by its owner only,
    // so that no one can put another file under the name before the caller
    // opens it.
    int fd = mkstemp(name);
    if (fd < 0) return 0;
    close(fd);
    std::memcpy(out, name, size_t(written) + 1);
    return 1;
}

int32_t CallGetSet_Status(CgiStatusCallback callback, uintptr_t context, uint32_t kind, uint32_t id, uint32_t a,
                          uint32_t b, uint32_t c, void *d) {
    if (callback == nullptr) return 0;
    int32_t result = callback(context, kind, id, a, b, c, d);
    if (result != 0 && kind == 0 && id == 0) {
        uint32_t block[10] = {};
        result = callback(context, kFollowUpKind, kFollowUpId, 0, 0, 0, block);
    }
    return result;
}

}  // extern "C"
