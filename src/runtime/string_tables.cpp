// String tables: resources of type STRINGTABLE whose data is a run of
// nodes {size, id, next, text}.  Compiling one from its text form, loading
// and linking it (each node's size checked against the data before it is
// followed), freeing, listing and writing it back to the text form.

#include "twem/resources.h"

#include <limits.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/resources_internal.h"
#include "twem/memory.h"

namespace {

constexpr uint32_t kHeaderSize = sizeof(QorResource);
constexpr uint32_t kNodeHeaderSize = sizeof(QorStringNode);
static_assert(kNodeHeaderSize == 12, "a node's text starts at its byte 12");
// Source lines are read this many characters at a time.
constexpr int kLineChunk = 254;

// The node of a text of this length: the text, its terminator and padding
// to a multiple of 4 behind the 12-byte node header.
uint32_t nodeSize(size_t textLength) {
    return 4 * (uint32_t(textLength + kNodeHeaderSize) / 4 + 1);
}

// The resource block being compiled: a header, then the nodes so far.
struct Compiled {
    uint8_t *block = nullptr;
    uint32_t capacity = 0;
    uint32_t used = kHeaderSize;
    uint32_t last = 0;  // offset of the last node, 0 while there is none
};

// Makes room for more bytes; false (the block freed) when there is none.
bool reserve(Compiled *table, uint32_t more) {
    if (more > UINT32_MAX - table->used) {
        table->block = static_cast<uint8_t *>(qorPtrGlobalFree(table->block));
        return false;
    }
    const uint32_t needed = table->used + more;
    if (needed <= table->capacity) return true;
    uint32_t capacity = table->capacity > UINT32_MAX / 2 ? UINT32_MAX : table->capacity * 2;
    if (capacity < needed) capacity = needed;
    table->block = static_cast<uint8_t *>(qorPtrGlobalReAlloc(table->block, capacity, GMEM_LIBRARY));
    table->capacity = table->block != nullptr ? capacity : 0;
    return table->block != nullptr;
}

// Adds the entry of one source line, when it has one: "id|text|" after any
// leading '|'.  False when memory ran out.
bool compileLine(Compiled *table, const char *line) {
    while (*line == '|') ++line;
    const char *bar = std::strchr(line, '|');
    if (bar == nullptr) return true;
    const char *text = bar + 1;
    const size_t length = std::strcspn(text, "|\r\n");
    if (length == 0) return true;
    const uint32_t id = uint32_t(std::strtoul(line, nullptr, 0));
    const uint32_t size = nodeSize(length);
    if (!reserve(table, size)) return false;
    uint8_t *node = table->block + table->used;
    std::memset(node, 0, size);
    putResourceWord(node, size);
    putResourceWord(node + 4, id);
    std::memcpy(node + kNodeHeaderSize, text, length);
    table->last = table->used;
    table->used += size;
    return true;
}

// Checks the nodes of a table's data and links them in the machine's byte
// order.  Each node must hold its header and a NUL-terminated text inside
// the data, with a size that is a multiple of 4; the last is the first one
// whose size is negative.
bool linkNodes(uint8_t *data, uint32_t length) {
    uint32_t offset = 0;
    for (;;) {
        const uint32_t remaining = length - offset;
        if (remaining < kNodeHeaderSize) return false;
        uint8_t *at = data + offset;
        const int64_t stored = int32_t(resourceWord(at));
        const bool last = stored < 0;
        const int64_t size = last ? -stored : stored;
        if (size % 4 != 0 || size <= kNodeHeaderSize || size > remaining) return false;
        if (std::memchr(at + kNodeHeaderSize, 0, size_t(size) - kNodeHeaderSize) == nullptr) return false;
        auto *node = reinterpret_cast<QorStringNode *>(at);
        node->size = int32_t(size);
        node->id = resourceWord(at + 4);
        node->next = last ? 0 : uint32_t(size);
        if (last) return true;
        offset += uint32_t(size);
    }
}

}  // namespace

extern "C" {

QorResource *qorCompileStringTable(const char *source, uint32_t id) {
    Compiled table;
    table.block = static_cast<uint8_t *>(qorPtrGlobalAlloc(kHeaderSize));
    if (table.block == nullptr) return nullptr;
    table.capacity = kHeaderSize;
    FILE *in = source != nullptr ? std::fopen(source, "r") : nullptr;
    if (in != nullptr) {
        char line[kLineChunk + 1];
        bool ok = true;
        while (ok && std::fgets(line, sizeof line, in) != nullptr) ok = compileLine(&table, line);
        std::fclose(in);
        if (!ok) return nullptr;
    }
    if (table.capacity != table.used) {
        table.block = static_cast<uint8_t *>(qorPtrGlobalReAlloc(table.block, table.used, GMEM_LIBRARY));
        if (table.block == nullptr) return nullptr;
    }
    if (table.last != 0) {
        uint8_t *last = table.block + table.last;
        putResourceWord(last, uint32_t(-int32_t(resourceWord(last))));
    }
    auto *resource = reinterpret_cast<QorResource *>(table.block);
    resource->type = QOR_RES_STRINGTABLE;
    resource->id = id;
    resource->length = table.used - kHeaderSize;
    resource->reserved = 0;
    return resource;
}

QorStringNode *qorLoadStringTable(const char *file, uint32_t id, uint32_t *length) {
    if (length != nullptr) *length = 0;
    QorResource *resource = qorLoadResource(file, QOR_RES_STRINGTABLE, id);
    if (resource == nullptr) return nullptr;
    if (!linkNodes(QOR_RESOURCE_DATA(resource), resource->length)) {
        qorFreeResource(resource);
        return nullptr;
    }
    if (length != nullptr) *length = resource->length;
    return reinterpret_cast<QorStringNode *>(QOR_RESOURCE_DATA(resource));
}

int32_t qorFreeStringTable(QorStringNode *table) {
    if (table == nullptr) return 0;
    auto *resource = reinterpret_cast<QorResource *>(uintptr_t(table) - kHeaderSize);
    // Only a block of the handle layer is read: any other address is no table.
    if (qorPtrGlobalHandle(resource) == 0 || resource->type != QOR_RES_STRINGTABLE) return 0;
    qorFreeResource(resource);
    return 1;
}

void qorListStringTable(const char *file, uint32_t id, int16_t hexadecimal) {
    uint32_t length = 0;
    QorStringNode *table = qorLoadStringTable(file, id, &length);
    std::fprintf(stderr, "Resource Type[%1d]: %s\nResource ID:      %-ld\nData Length:      %-ld\n",
                 QOR_RES_STRINGTABLE, ResType2String(QOR_RES_STRINGTABLE), long(id), long(length));
    for (const QorStringNode *node = table; node != nullptr; node = QOR_STRING_NODE_NEXT(node)) {
        if (hexadecimal) std::printf("0x%04x: %s\n", node->id, QOR_STRING_NODE_TEXT(node));
        else std::printf("%5d: %s\n", int32_t(node->id), QOR_STRING_NODE_TEXT(node));
    }
    qorFreeStringTable(table);
}

void qorStripStringTable(const char *file, const char *prefix, uint32_t id, int16_t hexadecimal) {
    const char *type = ResType2String(QOR_RES_STRINGTABLE);
    char name[PATH_MAX];
    const int written = std::snprintf(name, sizeof name, "%s.%1.1s_%d", prefix != nullptr ? prefix : "", type,
                                      int32_t(id));
    if (written < 0 || size_t(written) >= sizeof name) return;
    if (QorStringNode *table = qorLoadStringTable(file, id, nullptr)) {
        if (FILE *out = std::fopen(name, "w")) {
            for (const QorStringNode *node = table; node != nullptr; node = QOR_STRING_NODE_NEXT(node)) {
                if (hexadecimal) std::fprintf(out, "0x%04x|%s|\n", node->id, QOR_STRING_NODE_TEXT(node));
                else std::fprintf(out, "%5d|%s|\n", int32_t(node->id), QOR_STRING_NODE_TEXT(node));
            }
            std::fclose(out);
        }
        qorFreeStringTable(table);
    }
    // Only printed: the command that would compile the written table and
    // append it to a file again.
    std::printf("unxrc /e $e /r %s /i %d /t %s\n", name, int32_t(id), type);
}

}  // extern "C"
