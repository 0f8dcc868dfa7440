// Fuzz target: the input as a compound file held in a memory stream.  It
// opens the root, then every storage and stream it can name (the names are
// gathered from whatever looks like directory entries in the input: the
// reader has no listing of its own), two levels deep, and reads each stream
// to its end in uneven reads with seeks between them; a stream that itself
// holds a compound file is opened as one.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "twem/compound.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

constexpr size_t kMaxNames = 8;

// Names from every 128-byte slot after the header whose name length looks
// like one: the low byte of each UTF-16 unit, as the reader reduces them.
std::vector<std::string> gatherNames(const uint8_t *data, size_t size) {
    std::vector<std::string> names;
    for (size_t at = 512; at + 128 <= size && names.size() < kMaxNames; at += 128) {
        unsigned length = data[at + 64] | unsigned(data[at + 65]) << 8;
        if (length < 4 || length > 64 || data[at + 66] == 0 || data[at + 66] > 5) continue;
        std::string name;
        for (unsigned i = 0; i + 1 < length / 2; ++i) name.push_back(char(data[at + 2 * i]));
        if (name.find('\0') != std::string::npos) continue;
        bool seen = false;
        for (const std::string &n : names) seen = seen || n == name;
        if (!seen) names.push_back(name);
    }
    names.push_back("Missing");
    return names;
}

void readToEnd(GHANDLE stream, uint32_t seed) {
    uint8_t buffer[700];
    uint32_t chunk = 1 + seed % sizeof buffer;
    int32_t size = qorSeek(stream, 0, 2);
    qorSeek(stream, int32_t(seed % 97), 0);
    for (int reads = 0; reads < 4096 && qorRead(stream, buffer, chunk) > 0; ++reads) {
        chunk = 1 + (chunk * 31 + 7) % sizeof buffer;
    }
    if (size > 0) {
        qorSeek(stream, -int32_t(seed % 200), 2);
        qorRead(stream, buffer, sizeof buffer);
    }
}

void walk(GHANDLE storage, const std::vector<std::string> &names, int depth, int nesting);

void openNested(GHANDLE stream, int nesting) {
    if (nesting > 0) return;
    GHANDLE root = qorOpenStorage(stream, nullptr);
    if (root == 0) return;
    walk(root, {"Missing"}, 1, nesting + 1);
    qorCloseStorage(root);
}

void walk(GHANDLE storage, const std::vector<std::string> &names, int depth, int nesting) {
    uint32_t seed = 1;
    for (const std::string &name : names) {
        if (GHANDLE s = qorOpenStream(storage, name.c_str())) {
            readToEnd(s, seed++);
            openNested(s, nesting);
            qorCloseStream(s);
        }
        if (depth < 2) {
            if (GHANDLE sub = qorOpenStorage(storage, name.c_str())) {
                walk(sub, names, depth + 1, nesting);
                qorCloseStorage(sub);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 22)) return 0;
    // A memory image ends in the end byte that the memory stream drops.
    void *block = qorPtrGlobalAlloc(uint32_t(size + 1));
    if (block == nullptr) return 0;
    std::memcpy(block, data, size);
    static_cast<uint8_t *>(block)[size] = 0xFF;
    QorIODesc desc{};
    desc.data = &block;
    desc.length = uint32_t(size + 1);
    GHANDLE stream = qorOpen(nullptr, &desc, QOR_MODE_READ);
    if (stream != 0) {
        if (GHANDLE root = qorOpenStorage(stream, "Root Entry")) {
            walk(root, gatherNames(data, size), 0, 0);
            uint8_t byte;
            qorRead(root, &byte, 1);
            qorCloseStorage(root);
        }
        qorClose(stream);
    }
    qorPtrGlobalFree(block);
    if (twemLiveBlocks() != 0) __builtin_trap();  // everything opened was freed
    return 0;
}
