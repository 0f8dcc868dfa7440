// Resources appended to files: the walk back along the chain of trailers,
// loading, listing, appending and removing resources, the search for the
// file along the filter search path, and the names of the resource types.
//
// Every length and position read from a file is checked against the file
// before it is used: a trailer's length must cover at least a header and
// stay inside the file, and a header's data length inside its trailer's
// length, so each step of the walk goes strictly backwards and ends.

#include "twem/resources.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/resources_internal.h"
#include "twem/filters.h"
#include "twem/memory.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kTrailerSize = QOR_RESOURCE_MARKER_SIZE + 4;
static_assert(sizeof(QorResource) == kHeaderSize, "a resource's data follows its 16-byte header");

// One resource of the chain, as its header on disk says.
struct ChainEntry {
    uint64_t header;  // file offset of the header; the data follows it
    uint32_t type;
    uint32_t id;
    uint32_t length;  // data length
};

enum class WalkEnd {
    kEnd,      // the bytes before the last header visited are no trailer, or the visitor stopped
    kDamaged,  // a trailer or a header that does not describe a resource inside the file
};

struct WalkResult {
    WalkEnd end;
    uint64_t first;  // offset of the header visited last (the earliest resource); the file size when none
};

bool readAt(int fd, uint64_t offset, void *buffer, size_t count) {
    auto *to = static_cast<uint8_t *>(buffer);
    while (count > 0) {
        ssize_t got = pread(fd, to, count, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        offset += uint64_t(got);
        count -= size_t(got);
    }
    return true;
}

bool writeAt(int fd, uint64_t offset, const void *buffer, size_t count) {
    const auto *from = static_cast<const uint8_t *>(buffer);
    while (count > 0) {
        ssize_t put = pwrite(fd, from, count, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        from += put;
        offset += uint64_t(put);
        count -= size_t(put);
    }
    return true;
}

bool fileSize(int fd, uint64_t *size) {
    struct stat status;
    if (fstat(fd, &status) != 0 || status.st_size < 0) return false;
    *size = uint64_t(status.st_size);
    return true;
}

// Visits the resources of the file from the one appended last; visit
// returns true to stop the walk at that resource.
template <typename Visit>
WalkResult walkChain(int fd, Visit visit) {
    uint64_t size = 0;
    if (!fileSize(fd, &size)) return {WalkEnd::kDamaged, 0};
    WalkResult result{WalkEnd::kEnd, size};
    if (size < kTrailerSize) return result;
    uint64_t trailer = size - kTrailerSize;
    for (;;) {
        uint8_t bytes[kTrailerSize];
        if (!readAt(fd, trailer, bytes, sizeof bytes)) return {WalkEnd::kDamaged, result.first};
        if (std::memcmp(bytes, QOR_RESOURCE_MARKER, QOR_RESOURCE_MARKER_SIZE) != 0) return result;
        const uint32_t span = resourceWord(bytes + QOR_RESOURCE_MARKER_SIZE);
        if (span < kHeaderSize || span > trailer) return {WalkEnd::kDamaged, result.first};
        ChainEntry entry{trailer - span, 0, 0, 0};
        uint8_t header[kHeaderSize];
        if (!readAt(fd, entry.header, header, sizeof header)) return {WalkEnd::kDamaged, result.first};
        entry.type = resourceWord(header);
        entry.id = resourceWord(header + 4);
        entry.length = resourceWord(header + 8);
        if (entry.length > span - kHeaderSize) return {WalkEnd::kDamaged, result.first};
        result.first = entry.header;
        if (visit(entry)) return result;
        if (entry.header < kTrailerSize) return result;
        trailer = entry.header - kTrailerSize;
    }
}

bool matches(const ChainEntry &entry, uint32_t type, uint32_t id) {
    return (type == QOR_RES_ANY || entry.type == type) && (id == QOR_RES_ANY || entry.id == id);
}

// Opens a file the caller means to change: the name as given, never along
// the search path.  Sets created when the call made the file.
int openForChange(const char *file, bool create, bool *created) {
    *created = false;
    if (file == nullptr || file[0] == '\0') return -1;
    int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd >= 0 || !create || errno != ENOENT) return fd;
    fd = open(file, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    *created = fd >= 0;
    return fd;
}

struct TypeName {
    uint32_t type;
    const char *name;
};

// In the order the library has always listed them.
constexpr TypeName kResourceTypes[] = {
    {QOR_RES_DIALOG, "DIALOG"},
    {QOR_RES_IMAGE, "IMAGE"},
    {QOR_RES_TEXT, "TEXT"},
    {QOR_RES_STRINGTABLE, "STRINGTABLE"},
};

}  // namespace

uint32_t resourceWord(const uint8_t *bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

void putResourceWord(uint8_t *bytes, uint32_t value) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

extern "C" {

int32_t qorPathOpen(const char *name, int32_t flags) {
    if (name == nullptr || name[0] == '\0') return -1;
    int fd = open(name, flags | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    char *path = TokenizePath();
    if (path == nullptr) return -1;
    const size_t nameLength = std::strlen(name);
    for (const char *piece = path; fd < 0 && *piece != '\0';) {
        const char *colon = std::strchr(piece, ':');
        const size_t length = colon != nullptr ? size_t(colon - piece) : std::strlen(piece);
        char candidate[PATH_MAX];
        if (length > 0 && length + 1 + nameLength < sizeof candidate) {
            std::memcpy(candidate, piece, length);
            candidate[length] = '/';
            std::memcpy(candidate + length + 1, name, nameLength + 1);
            fd = open(candidate, flags | O_CLOEXEC, 0666);
        }
        piece += length;
        if (*piece == ':') ++piece;
    }
    FreePathMem(path);
    return fd >= 0 ? fd : -1;
}

QorResource *qorLoadResource(const char *file, uint32_t type, uint32_t id) {
    const int fd = qorPathOpen(file, O_RDONLY);
    if (fd < 0) return nullptr;
    ChainEntry found{};
    bool matched = false;
    walkChain(fd, [&](const ChainEntry &entry) {
        matched = entry.type == type && entry.id == id;
        if (matched) found = entry;
        return matched;
    });
    QorResource *resource = nullptr;
    if (matched) {
        resource = static_cast<QorResource *>(qorPtrGlobalAlloc(kHeaderSize + found.length));
        if (resource != nullptr) {
            resource->type = found.type;
            resource->id = found.id;
            resource->length = found.length;
            resource->reserved = 0;
            if (!readAt(fd, found.header + kHeaderSize, QOR_RESOURCE_DATA(resource), found.length)) {
                qorPtrGlobalFree(resource);
                resource = nullptr;
            }
        }
    }
    close(fd);
    return resource;
}

int32_t qorFreeResource(QorResource *resource) {
    qorPtrGlobalFree(resource);
    return 0;
}

QorResource *qorCreateResource(uint32_t type, uint32_t id) {
    auto *resource = static_cast<QorResource *>(qorPtrGlobalAlloc(kHeaderSize));
    if (resource != nullptr) {
        resource->type = type;
        resource->id = id;
    }
    return resource;
}

int32_t qorAddResource(const char *file, const QorResource *resource) {
    if (resource == nullptr || resource->length > UINT32_MAX - kHeaderSize) return 1;
    bool created = false;
    const int fd = openForChange(file, true, &created);
    if (fd < 0) return 1;
    uint64_t end = 0;
    bool written = fileSize(fd, &end);
    const uint64_t start = end;
    if (written) {
        uint8_t header[kHeaderSize] = {};
        putResourceWord(header, resource->type);
        putResourceWord(header + 4, resource->id);
        putResourceWord(header + 8, resource->length);
        uint8_t trailer[kTrailerSize];
        std::memcpy(trailer, QOR_RESOURCE_MARKER, QOR_RESOURCE_MARKER_SIZE);
        putResourceWord(trailer + QOR_RESOURCE_MARKER_SIZE, kHeaderSize + resource->length);
        written = writeAt(fd, end, header, sizeof header) &&
                  writeAt(fd, end + kHeaderSize, QOR_RESOURCE_DATA(resource), resource->length) &&
                  writeAt(fd, end + kHeaderSize + resource->length, trailer, sizeof trailer);
        // A part of a resource without its trailer would hide every resource
        // before it: the file goes back to what it was.
        if (!written && ftruncate(fd, off_t(start)) != 0) {
            // Nothing more can be done; the result says the append failed.
        }
    }
    close(fd);
    if (!written && created) unlink(file);
    return written ? 0 : 1;
}

int32_t qorWriteResource(const char *file, const QorResource *resource) {
    return qorAddResource(file, resource);
}

QorResListEntry *qorListResource(const char *file, uint32_t type, uint32_t id) {
    const int fd = qorPathOpen(file, O_RDONLY);
    if (fd < 0) return nullptr;
    uint32_t count = 0;
    WalkResult walk = walkChain(fd, [&](const ChainEntry &entry) {
        if (matches(entry, type, id)) ++count;
        return false;
    });
    QorResListEntry *list = nullptr;
    if (walk.end == WalkEnd::kEnd && count > 0) {
        list = static_cast<QorResListEntry *>(qorPtrGlobalAlloc((count + 1) * uint32_t(sizeof(QorResListEntry))));
    }
    if (list != nullptr) {
        uint32_t filled = 0;
        walk = walkChain(fd, [&](const ChainEntry &entry) {
            if (matches(entry, type, id)) list[filled++] = {entry.type, entry.id};
            return filled == count;
        });
        // The file changed between the walks: no list that might be wrong.
        if (walk.end != WalkEnd::kEnd || filled != count) list = static_cast<QorResListEntry *>(qorPtrGlobalFree(list));
    }
    close(fd);
    return list;
}

int32_t qorFreeResList(QorResListEntry *list) {
    qorPtrGlobalFree(list);
    return 0;
}

int32_t qorRemoveResources(const char *file) {
    bool created = false;
    const int fd = openForChange(file, false, &created);
    if (fd < 0) return 1;
    uint64_t size = 0;
    const WalkResult walk = walkChain(fd, [](const ChainEntry &) { return false; });
    bool done = walk.end == WalkEnd::kEnd && fileSize(fd, &size);
    if (done && walk.first < size) done = ftruncate(fd, off_t(walk.first)) == 0;
    close(fd);
    return done ? 0 : 1;
}

const char *ResType2String(uint32_t type) {
    for (const TypeName &row : kResourceTypes) {
        if (row.type == type) return row.name;
    }
    return "** Invalid Type **";
}

uint32_t String2ResType(const char *name) {
    if (name == nullptr) return 0;
    for (const TypeName &row : kResourceTypes) {
        if (std::strcmp(row.name, name) == 0) return row.type;
    }
    return 0;
}

}  // extern "C"
