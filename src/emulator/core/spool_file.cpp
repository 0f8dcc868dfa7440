// Spooled temporary files: the named file made at the start, the bytes in
// a kept block of memory up to kEmSpoolMemoryBound, then in the file.

#include "emulator/core/spool_file_internal.h"

#include <algorithm>
#include <cstring>

#include "twem/host.h"
#include "twem/stream.h"

namespace {

// The first block a spool takes; each growth at least doubles it.
constexpr uint32_t kFirstCapacity = 64u << 10;
constexpr int32_t kFileMode = QOR_MODE_CREATE | QOR_MODE_UPDATE;

// The bytes move to the file, which is opened (created empty) for them, and
// the file stands where the spool stood.  On failure the spool fails for
// good; a file opened stays for the close to report.
bool moveToFile(EmSpool &spool) {
    spool.file = qorOpen(spool.name, nullptr, kFileMode);
    const bool moved = spool.file != 0 &&
                       (spool.size == 0 || qorWrite(spool.file, spool.memory, spool.size) == int32_t(spool.size)) &&
                       qorSeek(spool.file, int32_t(spool.position), 0) == int32_t(spool.position);
    if (!moved) spool.failed = 1;
    return moved;
}

// Room for the bytes up to `end` in memory: the block grows, at least
// doubling, while it stays within the bound.  False when the bytes must go
// to the file instead (past the bound, or no larger block to be had).
bool memoryReaches(EmSpool &spool, uint64_t end) {
    if (end <= spool.capacity) return true;
    if (end > kEmSpoolMemoryBound) return false;
    const uint64_t doubled = std::max<uint64_t>(kFirstCapacity, uint64_t{spool.capacity} * 2);
    const auto capacity = static_cast<uint32_t>(std::min<uint64_t>(kEmSpoolMemoryBound, std::max(end, doubled)));
    auto *grown = static_cast<uint8_t *>(qorPtrGlobalAlloc(capacity));
    if (grown == nullptr) return false;
    if (spool.memory != nullptr) {
        std::memcpy(grown, spool.memory, spool.size);
        qorPtrGlobalFree(spool.memory);
    }
    spool.memory = grown;
    spool.capacity = capacity;
    return true;
}

intptr_t spoolWrite(EmSpool &spool, const uint8_t *bytes, uint32_t count) {
    const uint64_t end = uint64_t{spool.position} + count;
    if (spool.file == 0 && !memoryReaches(spool, end) && !moveToFile(spool)) return -1;
    if (spool.file != 0) return qorWrite(spool.file, bytes, count);
    // A write beyond the end, after a seek there, leaves zeros between, as a
    // file does; the kept block may hold an earlier file's bytes.
    if (spool.position > spool.size) std::memset(spool.memory + spool.size, 0, spool.position - spool.size);
    if (count != 0) std::memcpy(spool.memory + spool.position, bytes, count);
    spool.position = static_cast<uint32_t>(end);
    spool.size = std::max(spool.size, spool.position);
    return count;
}

intptr_t spoolRead(EmSpool &spool, uint8_t *into, uint32_t count) {
    if (spool.file != 0) return qorRead(spool.file, into, count);
    const uint32_t n = spool.position < spool.size ? std::min(count, spool.size - spool.position) : 0;
    if (n != 0) std::memcpy(into, spool.memory + spool.position, n);
    spool.position += n;
    return n;
}

intptr_t spoolSeek(EmSpool &spool, int32_t offset, uint32_t whence) {
    if (spool.file != 0) return qorSeek(spool.file, offset, int32_t(whence));
    int64_t base = 0;
    if (whence == 1) {
        base = spool.position;
    } else if (whence == 2) {
        base = spool.size;
    } else if (whence != 0) {
        return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    spool.position = static_cast<uint32_t>(target);
    return static_cast<intptr_t>(target);
}

intptr_t spoolIo(uintptr_t context, int32_t operation, void *a, uint32_t b) {
    auto &spool = *reinterpret_cast<EmSpool *>(context);
    if (operation == QOR_IO_OPEN) return static_cast<intptr_t>(context);
    if (operation == QOR_IO_CLOSE) {
        if (spool.file != 0 && qorClose(spool.file) != 0) spool.failed = 1;
        spool.file = 0;
        return 0;
    }
    if (spool.failed != 0) return -1;
    switch (operation) {
    case QOR_IO_READ: return spoolRead(spool, static_cast<uint8_t *>(a), b);
    case QOR_IO_WRITE: return spoolWrite(spool, static_cast<const uint8_t *>(a), b);
    case QOR_IO_SEEK: return spoolSeek(spool, *static_cast<const int32_t *>(a), b);
    default: return -1;
    }
}

}  // namespace

bool emSpoolOpen(EmSpool &spool, char *name, GHANDLE &stream) {
    char made[QOR_TEMP_NAME_SIZE] = {};
    if (QORGetTempFileName(0, 0, 0, made) == 0) return false;
    spool.size = 0;
    spool.position = 0;
    spool.file = 0;
    spool.failed = 0;
    spool.name = name;
    QorIODesc desc{};
    desc.data = &spool;
    desc.function = spoolIo;
    GHANDLE opened = qorOpen(made, &desc, kFileMode);
    if (opened == 0) {
        // The name's file was made by QORGetTempFileName; it goes again.
        qorOpen(made, nullptr, QOR_MODE_DELETE);
        spool.name = nullptr;
        return false;
    }
    std::memcpy(name, made, sizeof made);
    stream = opened;
    return true;
}

bool emSpoolClose(EmSpool &spool, char *name, GHANDLE &stream, bool freeMemory) {
    bool ok = true;
    if (stream != 0 && qorClose(stream) != 0) ok = false;
    stream = 0;
    // A stream put in the spool's place leaves the spool's own file open.
    if (spool.file != 0 && qorClose(spool.file) != 0) ok = false;
    if (spool.failed != 0) ok = false;
    spool.file = 0;
    spool.failed = 0;
    spool.size = 0;
    spool.position = 0;
    spool.name = nullptr;
    if (name[0] != 0 && qorOpen(name, nullptr, QOR_MODE_DELETE) != 1) ok = false;
    name[0] = 0;
    if (freeMemory && spool.memory != nullptr) {
        qorPtrGlobalFree(spool.memory);
        spool.memory = nullptr;
        spool.capacity = 0;
    }
    return ok;
}
