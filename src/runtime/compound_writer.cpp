// The compound-file writer: the root, storages and streams of a new file,
// stream data stored in regular sectors or in the mini stream, and the
// layout of the directory, the MiniFAT, the FAT and the DIFAT when the root
// closes.  Sectors are appended at the end of the file and never reused;
// every byte goes through the file stream the root was created on.

#include <algorithm>
#include <cstring>

#include "runtime/compound_internal.h"

namespace {

constexpr uint32_t kStreamBufferSize = QOR_MINI_STREAM_CUTOFF;  // 4,096 bytes before a flush
constexpr uint32_t kDirectoryStep = 4;

// The writer behind a file stream or a storage of a file being written.
GHANDLE writerHandleOf(GHANDLE handle) {
    if (StorageBlock *b = storageBlockLock(handle)) return b->doc.writing ? b->doc.writer : 0;
    QorStream *s = streamLock(handle);
    if (s == nullptr || s->compoundHeader == nullptr) return 0;
    // The file stream points at the header inside the writer's block.
    auto *w = reinterpret_cast<CompoundWriter *>(static_cast<uint8_t *>(s->compoundHeader) -
                                                 offsetof(CompoundWriter, header));
    GHANDLE writer = GlobalHandle(w);
    return compoundWriterLock(writer) != nullptr ? writer : 0;
}

bool fail(CompoundWriter *w) {
    w->failed = 1;
    return false;
}

bool writeAt(CompoundWriter *w, int64_t offset, const void *bytes, uint32_t count) {
    if (offset < 0 || offset + count > INT32_MAX) return fail(w);
    if (qorSeek(w->file, 0, 1) != offset && qorSeek(w->file, int32_t(offset), 0) != offset) return fail(w);
    if (qorWrite(w->file, bytes, count) != int32_t(count)) return fail(w);
    return true;
}

int64_t sectorOffset(uint32_t sector) {
    return (int64_t(sector) + 1) * kSectorSize;
}

// Positions the file stream at the start of the next new sector.
bool atNewSector(CompoundWriter *w) {
    int64_t offset = sectorOffset(w->sectors);
    if (offset + kSectorSize > INT32_MAX) return fail(w);
    if (qorSeek(w->file, 0, 1) == offset) return true;
    return qorSeek(w->file, int32_t(offset), 0) == offset || fail(w);
}

// Appends one sector of these 512 bytes at the end of the file; its number,
// or -1.
int32_t newSector(CompoundWriter *w, const void *bytes) {
    if (!atNewSector(w) || !writeAt(w, sectorOffset(w->sectors), bytes, kSectorSize)) return -1;
    return int32_t(w->sectors++);
}

// Enlarges a table by one sector of free entries; the old table stays when
// no larger one can be had.
bool growTable(int32_t **table, uint32_t *entries) {
    uint64_t bigger = uint64_t(*entries) + kTableEntriesPerSector;
    if (bigger * 4 > UINT32_MAX) return false;
    auto *fresh = static_cast<int32_t *>(qorPtrGlobalAlloc(uint32_t(bigger * 4)));
    if (fresh == nullptr) return false;
    if (*table != nullptr) std::memcpy(fresh, *table, size_t(*entries) * 4);
    std::fill(fresh + *entries, fresh + bigger, QOR_SECT_FREE);
    qorPtrGlobalFree(*table);
    *table = fresh;
    *entries = uint32_t(bigger);
    return true;
}

bool setEntry(CompoundWriter *w, int32_t **table, uint32_t *entries, uint32_t *sectorCount, uint32_t index,
              int32_t value) {
    while (index >= *entries) {
        if (!growTable(table, entries)) return fail(w);
        ++*sectorCount;
    }
    (*table)[index] = value;
    return true;
}

bool setFat(CompoundWriter *w, uint32_t index, int32_t value) {
    return setEntry(w, &w->fat, &w->fatEntries, &w->header.fatSectors, index, value);
}

bool setMiniFat(CompoundWriter *w, uint32_t index, int32_t value) {
    return setEntry(w, &w->miniFat, &w->miniFatEntries, &w->header.miniFatSectors, index, value);
}

// Adds a sector to the end of a chain of the FAT.
bool appendToChain(CompoundWriter *w, int32_t *start, int32_t *last, int32_t sector) {
    if (*start < 0) {
        *start = sector;
    } else if (!setFat(w, uint32_t(*last), sector)) {
        return false;
    }
    *last = sector;
    return setFat(w, uint32_t(sector), QOR_SECT_END);
}

// Names are ordered by length, then byte by byte as signed characters (case
// matters).
int compareNames(const CompoundEntry &a, const CompoundEntry &b) {
    if (a.nameLength != b.nameLength) return a.nameLength < b.nameLength ? -1 : 1;
    for (uint32_t i = 0; i < a.nameLength && i < kNameField; ++i) {
        auto x = static_cast<signed char>(a.name[i]);
        auto y = static_cast<signed char>(b.name[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

CompoundEntry makeEntry(const char *name, uint8_t type) {
    CompoundEntry e{};
    size_t length = std::strlen(name);
    std::memcpy(e.name, name, length);
    e.nameLength = uint16_t((length + 1) * 2);
    e.type = type;
    e.colour = type == QOR_ENTRY_STORAGE ? 1 : 0;
    e.left = e.right = e.child = QOR_SECT_FREE;
    if (type == QOR_ENTRY_ROOT) std::memcpy(e.classId, ROOT_CLASSID, sizeof e.classId);
    if (type == QOR_ENTRY_STORAGE) std::memcpy(e.classId, STORAGE_CLASSID, sizeof e.classId);
    e.start = QOR_SECT_FREE;
    if (type != QOR_ENTRY_STREAM) e.tail[0] = e.tail[1] = 0x92;
    return e;
}

// Where a new entry goes in its parent's tree: the entry whose link it takes
// (-1 for the parent's child link) and which link.  false for a name a
// sibling has already: the tree has no place for it.
bool findPlace(const CompoundWriter *w, const CompoundEntry &e, int32_t parent, int32_t *at, bool *right) {
    *at = -1;
    int32_t current = w->directory[parent].child;
    // Each step goes one level down a tree of at most count entries.
    for (uint32_t steps = 0; current >= 0 && steps <= w->count; ++steps) {
        int order = compareNames(e, w->directory[current]);
        if (order == 0) return false;
        *at = current;
        *right = order > 0;
        current = *right ? w->directory[current].right : w->directory[current].left;
    }
    return current < 0;
}

// Checks a new entry's name and makes room for it in the directory.
bool entryAcceptable(CompoundWriter *w, const char *name, int32_t parent) {
    if (name == nullptr || std::strlen(name) > QOR_COMPOUND_NAME_MAX) return false;
    if (parent >= 0) {
        CompoundEntry e = makeEntry(name, QOR_ENTRY_STREAM);
        int32_t at;
        bool right;
        if (!findPlace(w, e, parent, &at, &right)) return false;
    }
    if (w->count < w->capacity) return true;
    uint64_t bigger = uint64_t(w->capacity) + kDirectoryStep;
    if (bigger * sizeof(CompoundEntry) > UINT32_MAX) return false;
    auto *fresh = static_cast<CompoundEntry *>(qorPtrGlobalAlloc(uint32_t(bigger * sizeof(CompoundEntry))));
    if (fresh == nullptr) return false;
    if (w->directory != nullptr) std::memcpy(fresh, w->directory, w->count * sizeof(CompoundEntry));
    qorPtrGlobalFree(w->directory);
    w->directory = fresh;
    w->capacity = uint32_t(bigger);
    return true;
}

// Adds an entry accepted by entryAcceptable and links it into its parent's
// tree; its index.
int32_t addEntry(CompoundWriter *w, const char *name, uint8_t type, int32_t parent) {
    auto index = int32_t(w->count++);
    w->directory[index] = makeEntry(name, type);
    if (parent >= 0) {
        int32_t at;
        bool right;
        findPlace(w, w->directory[index], parent, &at, &right);
        if (at < 0) {
            w->directory[parent].child = index;
        } else if (right) {
            w->directory[at].right = index;
        } else {
            w->directory[at].left = index;
        }
    }
    return index;
}

// A block of a file being written.  Its stream block serves nothing itself
// (an empty memory stream that may not grow): every byte goes through the
// file stream.
GHANDLE newWriterBlock(GHANDLE writer, StorageBlock **out) {
    StorageBlock *b;
    GHANDLE handle = storageBlockAlloc(&b);
    if (handle == 0) return 0;
    b->stream.last = -1;
    b->stream.limit = -1;
    b->stream.nextFill = -1;
    b->doc.writing = 1;
    b->doc.writer = writer;
    b->doc.start = QOR_SECT_FREE;
    b->doc.lastSector = QOR_SECT_FREE;
    b->doc.child = QOR_SECT_FREE;
    *out = b;
    return handle;
}

// The parent storage of a new entry and its writer: null unless `parent` is
// a storage of a file being written that `file` belongs to.
CompoundWriter *parentWriter(GHANDLE file, GHANDLE parent, StorageBlock **pb) {
    *pb = storageBlockLock(parent);
    if (*pb == nullptr || !(*pb)->doc.writing || (*pb)->doc.streamFlag) return nullptr;
    if (file != parent && writerHandleOf(file) != (*pb)->doc.writer) return nullptr;
    return compoundWriterLock((*pb)->doc.writer);
}

void writerFree(GHANDLE handle) {
    CompoundWriter *w = compoundWriterLock(handle);
    if (w != nullptr) {
        if (QorStream *fs = streamLock(w->file); fs != nullptr && fs->compoundHeader == &w->header) {
            fs->compoundHeader = nullptr;
        }
        qorPtrGlobalFree(w->fat);
        qorPtrGlobalFree(w->miniFat);
        qorPtrGlobalFree(w->directory);
        w->magic = 0;
    }
    GlobalFree(handle);
}

GHANDLE createRoot(GHANDLE file, const char *name) {
    QorStream *fs = streamLock(file);
    if (fs == nullptr || storageBlockLock(file) != nullptr || fs->compoundHeader != nullptr) return 0;
    GHANDLE writer = GlobalAlloc(GMEM_LIBRARY, sizeof(CompoundWriter));
    auto *w = static_cast<CompoundWriter *>(GlobalLock(writer));
    if (w == nullptr) return 0;
    w->magic = kWriterMagic;
    w->file = file;
    CompoundHeader &h = w->header;
    std::memcpy(h.signature, SIGNATURE, sizeof SIGNATURE);
    h.minorVersion = 0x3E;
    h.majorVersion = 3;
    h.byteOrder = 0xFFFE;
    h.sectorShift = 9;
    h.miniSectorShift = 6;
    h.fatSectors = 1;
    h.firstDirectorySector = QOR_SECT_FREE;
    h.miniStreamCutoff = QOR_MINI_STREAM_CUTOFF;
    h.firstMiniFatSector = QOR_SECT_FREE;
    h.miniFatSectors = 1;
    h.firstDifatSector = QOR_SECT_END;
    w->miniStreamLast = QOR_SECT_FREE;

    StorageBlock *b = nullptr;
    GHANDLE root = 0;
    static constexpr uint8_t kZeros[kSectorSize] = {};
    bool ok = growTable(&w->fat, &w->fatEntries) && growTable(&w->miniFat, &w->miniFatEntries) &&
              entryAcceptable(w, name, -1) && (root = newWriterBlock(writer, &b)) != 0;
    // The header's place; it is written when the root closes.
    ok = ok && qorSeek(file, 0, 0) == 0 && qorWrite(file, kZeros, kSectorSize) == int32_t(kSectorSize);
    if (!ok) {
        storageBlockFree(root);
        writerFree(writer);
        return 0;
    }
    b->stream.dataFormat = fs->dataFormat;
    b->doc.root = 1;
    b->doc.entry = addEntry(w, name, QOR_ENTRY_ROOT, -1);
    fs->compoundHeader = &w->header;
    return root;
}

CompoundFields *writingStream(GHANDLE block, CompoundWriter **w) {
    *w = nullptr;
    StorageBlock *b = storageBlockLock(block);
    if (b == nullptr || !b->doc.streamFlag || !b->doc.writing) return nullptr;
    *w = compoundWriterLock(b->doc.writer);
    return *w != nullptr ? &b->doc : nullptr;
}

uint8_t *streamData(GHANDLE block) {
    StorageBlock *b = storageBlockLock(block);
    if (b == nullptr || GlobalSize(b->stream.writeBuffer) != kStreamBufferSize) return nullptr;
    return static_cast<uint8_t *>(GlobalLock(b->stream.writeBuffer));
}

uint32_t bufferedBytes(const CompoundFields *f) {
    return f->size > f->flushed ? f->size - f->flushed : 0;
}

void unlinkOpenStream(CompoundWriter *w, GHANDLE block) {
    GHANDLE *link = &w->openStreams;
    for (uint32_t steps = 0; *link != 0 && steps <= w->count; ++steps) {
        StorageBlock *b = storageBlockLock(*link);
        if (b == nullptr) {
            *link = 0;
            return;
        }
        if (*link == block) {
            *link = b->doc.nextOpen;
            b->doc.nextOpen = 0;
            return;
        }
        link = &b->doc.nextOpen;
    }
}

// Writes the directory: four entries to a sector, each name widened to
// UTF-16 little-endian.
bool writeDirectory(CompoundWriter *w) {
    static constexpr uint8_t kZeros[kEntrySize] = {};
    int32_t last = QOR_SECT_FREE;
    for (uint32_t first = 0; first < w->count; first += kEntriesPerSector) {
        uint32_t sector = w->sectors;
        if (!atNewSector(w)) return false;
        for (uint32_t k = 0; k < kEntriesPerSector; ++k) {
            if (first + k >= w->count) {
                if (qorWrite(w->file, kZeros, kEntrySize) != int32_t(kEntrySize)) return fail(w);
                continue;
            }
            CompoundEntry e = w->directory[first + k];
            size_t length = strnlen(e.name, QOR_COMPOUND_NAME_MAX);
            e.nameLength = uint16_t((length + 1) * 2);
            for (size_t i = length + 1; i-- > 0;) {
                e.name[2 * i] = i < length ? e.name[i] : '\0';
                e.name[2 * i + 1] = '\0';
            }
            if (!compoundWriteEntry(w->file, &e)) return fail(w);
        }
        ++w->sectors;
        if (!appendToChain(w, &w->header.firstDirectorySector, &last, int32_t(sector))) return false;
    }
    return true;
}

// Writes table sectors of 128 sector numbers, chained in the FAT from
// *first.
bool writeTable(CompoundWriter *w, const int32_t *table, uint32_t sectors, int32_t *first) {
    int32_t last = QOR_SECT_FREE;
    for (uint32_t i = 0; i < sectors; ++i) {
        uint32_t sector = w->sectors;
        if (!atNewSector(w) ||
            qorWriteLong(w->file, table + uint64_t(i) * kTableEntriesPerSector, kTableEntriesPerSector) !=
                int32_t(kTableEntriesPerSector)) {
            return fail(w);
        }
        ++w->sectors;
        if (first != nullptr && !appendToChain(w, first, &last, int32_t(sector))) return false;
    }
    return true;
}

uint32_t difatSectorsFor(uint32_t fatSectors) {
    return fatSectors > kHeaderDifatEntries ? (fatSectors - kHeaderDifatEntries) / kDifatEntriesPerSector + 1 : 0;
}

// Writes the FAT, the DIFAT and the header.
bool writeFatAndHeader(CompoundWriter *w) {
    uint32_t n = w->header.fatSectors;
    uint32_t fatSectors = n + n / kTableEntriesPerSector + 1;
    uint32_t difatSectors = difatSectorsFor(fatSectors);
    if (difatSectors > 0) {
        fatSectors += 1 + difatSectors / kTableEntriesPerSector;
        difatSectors = std::max(difatSectors, difatSectorsFor(fatSectors));
    }
    // The FAT must also number its own sectors and the DIFAT's; for very
    // large files the estimate above falls short.
    uint64_t used = w->sectors;
    while (used + fatSectors + difatSectors > uint64_t(fatSectors) * kTableEntriesPerSector) {
        ++fatSectors;
        difatSectors = std::max(difatSectors, difatSectorsFor(fatSectors));
    }
    uint64_t difatEntries = kHeaderDifatEntries + uint64_t(difatSectors) * kDifatEntriesPerSector;
    if (used + fatSectors + difatSectors > INT32_MAX / kSectorSize || difatEntries * 4 > UINT32_MAX) return fail(w);

    auto *difat = static_cast<int32_t *>(qorPtrGlobalAlloc(uint32_t(difatEntries * 4)));
    if (difat == nullptr) return fail(w);
    std::fill(difat, difat + difatEntries, QOR_SECT_FREE);
    auto firstFat = uint32_t(used);
    bool ok = true;
    for (uint32_t i = 0; ok && i < fatSectors; ++i) {
        difat[i] = int32_t(firstFat + i);
        ok = setFat(w, firstFat + i, QOR_SECT_FAT);
    }
    uint32_t firstDifat = firstFat + fatSectors;
    for (uint32_t i = 0; ok && i < difatSectors; ++i) ok = setFat(w, firstDifat + i, QOR_SECT_DIFAT);

    uint8_t freeSector[kSectorSize];
    std::memset(freeSector, 0xFF, sizeof freeSector);
    uint32_t counted = w->header.fatSectors;
    ok = ok && writeTable(w, w->fat, std::min(counted, fatSectors), nullptr);
    for (uint32_t i = counted; ok && i < fatSectors; ++i) ok = newSector(w, freeSector) >= 0;

    if (ok && difatSectors > 0) {
        w->header.firstDifatSector = int32_t(firstDifat);
        w->header.difatSectors = difatSectors;
        for (uint32_t k = 0; ok && k < difatSectors; ++k) {
            int32_t next = k + 1 < difatSectors ? int32_t(firstDifat + k + 1) : QOR_SECT_FREE;
            ok = atNewSector(w) &&
                 qorWriteLong(w->file, difat + kHeaderDifatEntries + k * kDifatEntriesPerSector,
                              kDifatEntriesPerSector) == int32_t(kDifatEntriesPerSector) &&
                 qorWriteLong(w->file, &next, 1) == 1;
            if (ok) ++w->sectors;
        }
        if (!ok) fail(w);
    }
    // All 109 entries of the header's DIFAT: those beyond the FAT's sectors
    // say free, so that no reader takes sector 0 for a FAT sector.
    ok = ok && qorSeek(w->file, 0, 0) == 0 && compoundWriteHeader(w->file, &w->header) &&
         qorWriteLong(w->file, difat, kHeaderDifatEntries) == int32_t(kHeaderDifatEntries);
    qorPtrGlobalFree(difat);
    return ok || fail(w);
}

}  // namespace

int32_t compoundWriterFinishStream(GHANDLE handle, StorageBlock *b) {
    CompoundWriter *w = compoundWriterLock(b->doc.writer);
    if (w == nullptr) return -1;
    unlinkOpenStream(w, handle);
    CompoundFields *f = &b->doc;
    bool ok;
    if (f->flushed == 0 && f->size <= kSmallStreamMax) {
        ok = qorDocWriteToMiniFAT(handle) == int32_t(f->size);
    } else {
        uint32_t rest = bufferedBytes(f);
        ok = rest == 0 || qorDocWriteToFAT(handle) == int32_t(rest);
    }
    // An empty stream has no sectors: its chain ends at once.
    if (ok && f->size == 0) w->directory[f->entry].start = QOR_SECT_END;
    // Finished: nothing more reaches the file through this block.
    f->writer = 0;
    if (!ok) fail(w);
    return ok ? 0 : -1;
}

int32_t compoundWriterCloseRoot(StorageBlock *root) {
    GHANDLE writer = root->doc.writer;
    CompoundWriter *w = compoundWriterLock(writer);
    if (w == nullptr) return -1;
    // Streams still open are finished first, so that their data are kept.
    for (uint32_t guard = 0; w->openStreams != 0 && guard <= w->count; ++guard) {
        GHANDLE open = w->openStreams;
        StorageBlock *b = storageBlockLock(open);
        if (b == nullptr) {
            w->openStreams = 0;
            break;
        }
        compoundWriterFinishStream(open, b);
    }
    bool ok = writeDirectory(w) &&
              writeTable(w, w->miniFat, w->header.miniFatSectors, &w->header.firstMiniFatSector) &&
              writeFatAndHeader(w);
    ok = ok && w->failed == 0;
    writerFree(writer);
    return ok ? 0 : -1;
}

extern "C" {

GHANDLE qorCreateStorage(GHANDLE file, GHANDLE parent, const char *name) {
    if (parent == 0) return createRoot(file, name);
    StorageBlock *pb;
    CompoundWriter *w = parentWriter(file, parent, &pb);
    if (w == nullptr || !entryAcceptable(w, name, pb->doc.entry)) return 0;
    StorageBlock *b;
    GHANDLE handle = newWriterBlock(pb->doc.writer, &b);
    if (handle == 0) return 0;
    b->stream.dataFormat = pb->stream.dataFormat;
    b->doc.entry = addEntry(w, name, QOR_ENTRY_STORAGE, pb->doc.entry);
    return handle;
}

GHANDLE qorCreateStream(GHANDLE storage, const char *name) {
    StorageBlock *pb;
    CompoundWriter *w = parentWriter(storage, storage, &pb);
    if (w == nullptr || !entryAcceptable(w, name, pb->doc.entry)) return 0;
    StorageBlock *b;
    GHANDLE handle = newWriterBlock(pb->doc.writer, &b);
    if (handle == 0) return 0;
    b->stream.dataFormat = pb->stream.dataFormat;
    b->doc.streamFlag = 1;
    b->stream.writeBuffer = GlobalAlloc(GMEM_LIBRARY, kStreamBufferSize);
    GHANDLE stream = b->stream.writeBuffer != 0 ? storageStreamOpen(handle, QOR_MODE_WRITE) : 0;
    if (stream == 0) {
        storageBlockFree(handle);
        return 0;
    }
    b->doc.entry = addEntry(w, name, QOR_ENTRY_STREAM, pb->doc.entry);
    b->doc.nextOpen = w->openStreams;
    w->openStreams = handle;
    return stream;
}

int32_t docWrite(GHANDLE block, const void *buffer, uint32_t count) {
    CompoundWriter *w = nullptr;
    CompoundFields *f = writingStream(block, &w);
    uint8_t *data = streamData(block);
    if (f == nullptr || data == nullptr || buffer == nullptr) return 0;
    // Positions stay within the 32-bit range of the file.
    count = uint32_t(std::min<uint64_t>(count, uint64_t(INT32_MAX) - f->position));
    const auto *in = static_cast<const uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < count) {
        uint32_t n;
        if (f->position < f->flushed) {
            // Already in sectors: written in place.
            int32_t sector = qorGetSect(f->start, f->position, kSectorSize, w->fat, w->fatEntries);
            uint32_t within = f->position % kSectorSize;
            n = std::min(kSectorSize - within, count - done);
            if (sector < 0 || !writeAt(w, sectorOffset(uint32_t(sector)) + within, in + done, n)) return 0;
        } else {
            uint32_t index = f->position - f->flushed;
            n = std::min(kStreamBufferSize - index, count - done);
            std::memcpy(data + index, in + done, n);
        }
        done += n;
        f->position += n;
        f->size = std::max(f->size, f->position);
        w->directory[f->entry].size = f->size;
        if (f->position > f->flushed && f->position - f->flushed == kStreamBufferSize &&
            qorDocWriteToFAT(block) < int32_t(kStreamBufferSize)) {
            return 0;
        }
    }
    return int32_t(done);
}

int32_t qorDocWriteToFAT(GHANDLE block) {
    CompoundWriter *w = nullptr;
    CompoundFields *f = writingStream(block, &w);
    uint8_t *data = streamData(block);
    if (f == nullptr || data == nullptr) return 0;
    uint32_t buffered = bufferedBytes(f);
    uint32_t stored = 0;
    while (stored < buffered) {
        int32_t sector = newSector(w, data + stored);
        if (sector < 0 || !appendToChain(w, &f->start, &f->lastSector, sector)) break;
        w->directory[f->entry].start = f->start;
        stored += std::min(kSectorSize, buffered - stored);
        f->flushed += kSectorSize;
    }
    std::memset(data, 0, kStreamBufferSize);
    return int32_t(stored);
}

int32_t qorDocWriteToMiniFAT(GHANDLE block) {
    CompoundWriter *w = nullptr;
    CompoundFields *f = writingStream(block, &w);
    uint8_t *data = streamData(block);
    // Only a small stream with nothing in regular sectors goes there.
    if (f == nullptr || data == nullptr || f->flushed != 0 || f->size > kSmallStreamMax) return 0;
    static constexpr uint8_t kZeros[kSectorSize] = {};
    // The mini stream belongs to the root entry, index 0.
    CompoundEntry *root = &w->directory[0];
    if (root->start < 0) {
        int32_t first = newSector(w, kZeros);
        if (first < 0 || !appendToChain(w, &root->start, &w->miniStreamLast, first)) return 0;
        w->miniStreamSectors = 1;
    }
    uint32_t stored = 0;
    int32_t previous = f->start;
    while (stored < f->size) {
        uint32_t mini = w->miniSectors;
        while (w->miniStreamSectors <= mini / kMiniPerSector) {
            int32_t sector = newSector(w, kZeros);
            root = &w->directory[0];
            if (sector < 0 || !appendToChain(w, &root->start, &w->miniStreamLast, sector)) break;
            ++w->miniStreamSectors;
        }
        root = &w->directory[0];
        int32_t sector = qorGetSect(root->start, mini * kMiniSectorSize, kSectorSize, w->fat, w->fatEntries);
        if (sector < 0 ||
            !writeAt(w, sectorOffset(uint32_t(sector)) + (mini % kMiniPerSector) * kMiniSectorSize, data + stored,
                     kMiniSectorSize)) {
            break;
        }
        bool linked = previous < 0 ? (f->start = int32_t(mini), true) : setMiniFat(w, uint32_t(previous), int32_t(mini));
        if (!linked || !setMiniFat(w, mini, QOR_SECT_END)) break;
        previous = int32_t(mini);
        w->directory[f->entry].start = f->start;
        root->size += kMiniSectorSize;
        ++w->miniSectors;
        stored += std::min(kMiniSectorSize, f->size - stored);
    }
    std::memset(data, 0, kStreamBufferSize);
    return int32_t(stored);
}

}  // extern "C"
