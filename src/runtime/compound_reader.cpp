// The compound-file reader: opening the root storage of a compound file held
// in any stream, storages and streams inside it by name, and reading and
// seeking their data.  Every number read from the file is checked before it
// is used: table sizes against the file, sector numbers against the tables
// and the file, chains for cycles and for covering their data, and the
// directory search visits each entry at most once.

#include <algorithm>
#include <cstring>

#include "runtime/compound_internal.h"
#include "twem/helpers.h"

namespace {

// Raw access to the data under a storage block: its storage flag is cleared
// for the duration, so that its seeks and reads reach the file, memory block
// or callback it was copied from.
class RawAccess {
public:
    explicit RawAccess(QorStream *s) : s_(s), saved_(s->storageFlag) { s->storageFlag = 0; }
    ~RawAccess() { s_->storageFlag = saved_; }
    RawAccess(const RawAccess &) = delete;
    RawAccess &operator=(const RawAccess &) = delete;

private:
    QorStream *s_;
    uint32_t saved_;
};

bool seekTo(GHANDLE stream, int64_t offset) {
    if (offset < 0 || offset > INT32_MAX) return false;
    return qorSeek(stream, int32_t(offset), 0) == offset;
}

int64_t sectorOffset(int32_t sector) {
    return (int64_t(sector) + 1) * kSectorSize;
}

uint32_t sectorsFor(uint64_t bytes, uint32_t sectorSize) {
    return uint32_t((bytes + sectorSize - 1) / sectorSize);
}

enum class Chain { Ok, Damaged, NoMemory };

// The `count` sectors of the chain that starts at `start`, each a valid
// index of the table and below `limit`, none twice.  A chain of 0 sectors
// gives null.  Damaged: the chain ends early, leaves the table or the file,
// or runs in a cycle.
Chain gatherChain(const int32_t *table, uint32_t entries, uint32_t limit, int32_t start, uint32_t count,
                  int32_t **out) {
    *out = nullptr;
    if (count == 0) return Chain::Ok;
    if (count > entries || count > limit || uint64_t(count) * 4 > UINT32_MAX) return Chain::Damaged;
    auto *chain = static_cast<int32_t *>(qorPtrGlobalAlloc(count * 4));
    SectorSet seen(std::min(entries, limit));
    if (chain == nullptr || !seen.ok()) {
        qorPtrGlobalFree(chain);
        return Chain::NoMemory;
    }
    int32_t sector = start;
    for (uint32_t i = 0; i < count; ++i) {
        if (sector < 0 || uint32_t(sector) >= entries || uint32_t(sector) >= limit || !seen.add(uint32_t(sector))) {
            qorPtrGlobalFree(chain);
            return Chain::Damaged;
        }
        chain[i] = sector;
        sector = table[sector];
    }
    *out = chain;
    return Chain::Ok;
}

bool collectChain(const int32_t *table, uint32_t entries, uint32_t limit, int32_t start, uint32_t count,
                  int32_t **out) {
    return gatherChain(table, entries, limit, start, count, out) == Chain::Ok;
}

// 1 made, -1 damaged; 0 (try again later) when memory ran out.
int32_t chainState(Chain c) {
    return c == Chain::Ok ? 1 : c == Chain::Damaged ? -1 : 0;
}

// The directory's sectors: the chain from the first directory sector as far
// as it holds valid sector numbers (entries beyond are not found).  false for
// a cycle or when memory runs out.
bool collectDirectory(CompoundTables *t) {
    uint32_t limit = std::min(t->fatEntries, t->fileSectors);
    uint32_t count = 0;
    {
        SectorSet seen(limit);
        if (!seen.ok()) return false;
        for (int32_t s = t->header.firstDirectorySector; s >= 0 && uint32_t(s) < limit; s = t->fat[s]) {
            if (!seen.add(uint32_t(s))) return false;
            ++count;
        }
    }
    t->directorySectors = count;
    return collectChain(t->fat, t->fatEntries, t->fileSectors, t->header.firstDirectorySector, count, &t->directory);
}

bool headerAcceptable(const CompoundHeader &h) {
    return std::memcmp(h.signature, SIGNATURE, sizeof SIGNATURE) == 0 && h.byteOrder == 0xFFFE &&
           h.sectorShift == 9 && h.miniSectorShift == 6 && h.miniStreamCutoff == QOR_MINI_STREAM_CUTOFF;
}

// The DIFAT: the numbers of the FAT sectors, from the header and the chain
// of DIFAT sectors.
bool readDifat(GHANDLE raw, const CompoundTables *t, int32_t *difat) {
    const CompoundHeader &h = t->header;
    uint32_t inHeader = std::min(h.fatSectors, kHeaderDifatEntries);
    if (inHeader > 0 && (!seekTo(raw, 76) || qorReadLong(raw, difat, inHeader) != int32_t(inHeader))) return false;
    uint32_t have = inHeader;
    int32_t next = h.firstDifatSector;
    SectorSet seen(t->fileSectors);
    if (!seen.ok()) return false;
    for (uint32_t i = 0; i < h.difatSectors && have < h.fatSectors; ++i) {
        if (next < 0 || !seen.add(uint32_t(next)) || !seekTo(raw, sectorOffset(next))) return false;
        uint32_t take = std::min(h.fatSectors - have, kDifatEntriesPerSector);
        if (qorReadLong(raw, difat + have, take) != int32_t(take)) return false;
        have += take;
        if (have < h.fatSectors && qorReadLong(raw, &next, 1) != 1) return false;
    }
    if (have < h.fatSectors) return false;
    for (uint32_t i = 0; i < have; ++i) {
        if (difat[i] < 0 || uint32_t(difat[i]) >= t->fileSectors) return false;
    }
    return true;
}

// Reads sectors of 128 sector numbers into a table.
bool readTableSectors(GHANDLE raw, const int32_t *sectors, uint32_t count, int32_t *table) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!seekTo(raw, sectorOffset(sectors[i])) ||
            qorReadLong(raw, table + uint64_t(i) * kTableEntriesPerSector, kTableEntriesPerSector) !=
                int32_t(kTableEntriesPerSector)) {
            return false;
        }
    }
    return true;
}

bool readTables(GHANDLE raw, CompoundTables *t) {
    const CompoundHeader &h = t->header;
    // Every table sector is a sector of the file.
    if (h.fatSectors > t->fileSectors || h.difatSectors > t->fileSectors || h.miniFatSectors > t->fileSectors) {
        return false;
    }
    t->fatEntries = h.fatSectors * kTableEntriesPerSector;
    t->miniFatEntries = h.miniFatSectors * kTableEntriesPerSector;
    if (h.fatSectors > 0) {
        auto *difat = static_cast<int32_t *>(qorPtrGlobalAlloc(h.fatSectors * 4));
        t->fat = static_cast<int32_t *>(qorPtrGlobalAlloc(h.fatSectors * kSectorSize));
        bool ok = difat != nullptr && t->fat != nullptr && readDifat(raw, t, difat) &&
                  readTableSectors(raw, difat, h.fatSectors, t->fat);
        qorPtrGlobalFree(difat);
        if (!ok) return false;
    }
    if (h.miniFatSectors > 0) {
        int32_t *sectors = nullptr;
        if (!collectChain(t->fat, t->fatEntries, t->fileSectors, h.firstMiniFatSector, h.miniFatSectors, &sectors)) {
            return false;
        }
        t->miniFat = static_cast<int32_t *>(qorPtrGlobalAlloc(h.miniFatSectors * kSectorSize));
        bool ok = t->miniFat != nullptr && readTableSectors(raw, sectors, h.miniFatSectors, t->miniFat);
        qorPtrGlobalFree(sectors);
        if (!ok) return false;
    }
    return collectDirectory(t);
}

// Reads directory entry `index` and reduces its name to one byte per
// character.  false when the entry lies outside the directory or cannot be
// read.
bool readEntry(GHANDLE raw, const CompoundTables *t, uint32_t index, CompoundEntry *e) {
    if (index / kEntriesPerSector >= t->directorySectors) return false;
    int64_t at = sectorOffset(t->directory[index / kEntriesPerSector]) + (index % kEntriesPerSector) * kEntrySize;
    if (!seekTo(raw, at) || !compoundReadEntry(raw, e)) return false;
    if (e->nameLength > kNameField) return true;  // the caller skips it
    uint32_t units = e->nameLength / 2u;
    for (uint32_t i = 0; i < units; ++i) e->name[i] = e->name[2 * i];
    e->name[units] = '\0';
    return true;
}

// Looks for an entry within one storage level: the tree of siblings that
// starts at `start`, visited node, left subtree, right subtree.  A root is
// found by its type (5); anything else by its name, ignoring case, whatever
// its type.  An entry whose name is too long hides its subtree.  The walk
// keeps its own stack and visits each index once: a link back to an entry
// already visited ends the search with nothing found.  Returns the index, or
// -1.
int32_t findEntry(GHANDLE raw, const CompoundTables *t, const char *name, uint8_t type, int32_t start,
                  CompoundEntry *found) {
    uint32_t entries = t->directorySectors * kEntriesPerSector;
    if (entries == 0) return -1;
    uint32_t capacity = entries + 1;
    auto *stack = static_cast<int32_t *>(qorPtrGlobalAlloc(capacity * 4));
    SectorSet visited(entries);
    int32_t result = -1;
    if (stack != nullptr && visited.ok()) {
        uint32_t depth = 0;
        stack[depth++] = start;
        while (depth > 0) {
            int32_t index = stack[--depth];
            if (index < 0 || uint32_t(index) >= entries) continue;
            if (!visited.add(uint32_t(index))) break;  // a cycle: the directory is damaged
            CompoundEntry e{};
            if (!readEntry(raw, t, uint32_t(index), &e) || e.nameLength > kNameField) continue;
            if ((type == QOR_ENTRY_ROOT && e.type == QOR_ENTRY_ROOT) ||
                (name != nullptr && stricmp(e.name, name) == 0)) {
                *found = e;
                result = index;
                break;
            }
            if (depth + 2 > capacity) break;
            stack[depth++] = e.right;
            stack[depth++] = e.left;
        }
    }
    qorPtrGlobalFree(stack);
    return result;
}

// The sectors of the mini stream, made once for the whole file.
bool miniStreamReady(CompoundTables *t) {
    if (t->miniStreamState == 0) {
        uint32_t count = sectorsFor(t->miniStreamSize, kSectorSize);
        t->miniStreamSectors = count;
        t->miniStreamState =
            chainState(gatherChain(t->fat, t->fatEntries, t->fileSectors, t->miniStreamStart, count, &t->miniStream));
    }
    return t->miniStreamState == 1;
}

// The sectors of a block's own data: regular sectors for more than 4,095
// bytes, mini sectors inside the mini stream for fewer.
bool chainReady(CompoundFields *f, CompoundTables *t) {
    if (f->chainState == 0) {
        if (f->size > kSmallStreamMax) {
            f->small = 0;
            f->chainLength = sectorsFor(f->size, kSectorSize);
            f->chainState =
                chainState(gatherChain(t->fat, t->fatEntries, t->fileSectors, f->start, f->chainLength, &f->chain));
        } else {
            f->small = 1;
            f->chainLength = sectorsFor(f->size, kMiniSectorSize);
            uint32_t miniInStream = sectorsFor(t->miniStreamSize, kMiniSectorSize);
            if (f->chainLength == 0) {
                f->chainState = 1;
            } else if (miniStreamReady(t)) {
                f->chainState = chainState(
                    gatherChain(t->miniFat, t->miniFatEntries, miniInStream, f->start, f->chainLength, &f->chain));
            } else {
                f->chainState = t->miniStreamState;
            }
        }
    }
    return f->chainState == 1;
}

// A new block over the same data as `parent`: a copy of its stream block,
// with a file buffer of its own for a file, so that the parent's buffer is
// never disturbed.
GHANDLE copyBlock(const QorStream *parent, StorageBlock **out) {
    StorageBlock *b;
    GHANDLE handle = storageBlockAlloc(&b);
    if (handle == 0) return 0;
    QorStream *s = &b->stream;
    void *fields = s->storage;
    *s = *parent;
    s->magic = kStreamMagic;
    s->storage = fields;
    s->storageFlag = 1;
    s->compoundHeader = nullptr;
    s->writeBuffer = 0;
    if (s->file != nullptr && s->callback == nullptr) {
        s->buffer = GlobalAlloc(GMEM_LIBRARY, QOR_FILE_BUFFER_SIZE);
        if (s->buffer == 0) {
            storageBlockFree(handle);
            return 0;
        }
        b->doc.ownBuffer = 1;
        s->index = 0;
        s->last = -1;
        s->limit = QOR_FILE_BUFFER_SIZE - 1;
        s->bufferOffset = 0;
        s->nextFill = 0;
        s->dirty = 0;
        s->keepFile = 1;
    }
    *out = b;
    return handle;
}

void takeEntry(CompoundFields *f, const CompoundEntry &e) {
    f->start = e.start;
    f->size = e.size;
    f->child = e.child;
    f->position = 0;
}

GHANDLE openRoot(GHANDLE parent, QorStream *ps, const char *name) {
    CompoundHeader header{};
    {
        // The parent's own bytes may still sit in its buffer.
        if (ps->file != nullptr && ps->callback == nullptr && streamFileFlush(ps) < 0) return 0;
        RawAccess raw(ps);
        if (!seekTo(parent, 0) || !compoundReadHeader(parent, &header)) return 0;
    }
    if (!headerAcceptable(header)) return 0;

    StorageBlock *b;
    GHANDLE handle = copyBlock(ps, &b);
    if (handle == 0) return 0;
    GHANDLE tablesHandle = GlobalAlloc(GMEM_LIBRARY, sizeof(CompoundTables));
    auto *t = static_cast<CompoundTables *>(GlobalLock(tablesHandle));
    bool ok = t != nullptr;
    if (ok) {
        t->magic = kTablesMagic;
        t->header = header;
        b->doc.tables = tablesHandle;
        b->doc.root = 1;
        b->stream.compoundHeader = &t->header;
        RawAccess raw(&b->stream);
        int32_t size = qorSeek(handle, 0, 2);
        ok = size >= 0;
        if (ok) t->fileSectors = size > int32_t(kSectorSize) ? sectorsFor(uint32_t(size) - kSectorSize, kSectorSize) : 0;
        ok = ok && readTables(handle, t);
        CompoundEntry e{};
        ok = ok && findEntry(handle, t, name, QOR_ENTRY_ROOT, 0, &e) >= 0;
        if (ok) {
            t->miniStreamStart = e.start;
            t->miniStreamSize = e.size;
            takeEntry(&b->doc, e);
        }
    }
    if (!ok) {
        compoundTablesFree(tablesHandle);
        storageBlockFree(handle);
        return 0;
    }
    return handle;
}

// A storage or stream block inside an open storage, found by name.
GHANDLE openInside(StorageBlock *parent, const char *name, uint8_t type, StorageBlock **out) {
    CompoundTables *t = compoundTablesLock(parent->doc.tables);
    if (t == nullptr) return 0;
    StorageBlock *b;
    GHANDLE handle = copyBlock(&parent->stream, &b);
    if (handle == 0) return 0;
    b->doc.tables = parent->doc.tables;
    b->stream.compoundHeader = &t->header;
    CompoundEntry e{};
    bool found;
    {
        RawAccess raw(&b->stream);
        found = findEntry(handle, t, name, type, parent->doc.child, &e) >= 0;
    }
    if (!found) {
        storageBlockFree(handle);
        return 0;
    }
    takeEntry(&b->doc, e);
    *out = b;
    return handle;
}

}  // namespace

void compoundTablesFree(GHANDLE tables) {
    CompoundTables *t = compoundTablesLock(tables);
    if (t != nullptr) {
        qorPtrGlobalFree(t->fat);
        qorPtrGlobalFree(t->miniFat);
        qorPtrGlobalFree(t->directory);
        qorPtrGlobalFree(t->miniStream);
        t->magic = 0;
    }
    GlobalFree(tables);
}

extern "C" {

GHANDLE qorOpenStorage(GHANDLE parent, const char *name) {
    QorStream *ps = streamLock(parent);
    if (ps == nullptr) return 0;
    StorageBlock *pb = storageBlockLock(parent);
    if (pb == nullptr) return openRoot(parent, ps, name);
    // Storages of a file being written, and the blocks behind streams, hold
    // no storages to read.
    if (pb->doc.streamFlag || pb->doc.writing) return 0;
    StorageBlock *b;
    return openInside(pb, name, QOR_ENTRY_STORAGE, &b);
}

GHANDLE qorOpenStream(GHANDLE storage, const char *name) {
    StorageBlock *pb = storageBlockLock(storage);
    if (pb == nullptr || pb->doc.streamFlag || pb->doc.writing) return 0;
    StorageBlock *b;
    GHANDLE handle = openInside(pb, name, QOR_ENTRY_STREAM, &b);
    if (handle == 0) return 0;
    b->doc.streamFlag = 1;
    CompoundTables *t = compoundTablesLock(b->doc.tables);
    GHANDLE stream = t != nullptr && chainReady(&b->doc, t) ? storageStreamOpen(handle, QOR_MODE_READ) : 0;
    if (stream == 0) storageBlockFree(handle);
    return stream;
}

int32_t docRead(GHANDLE block, void *buffer, uint32_t count) {
    StorageBlock *b = storageBlockLock(block);
    if (b == nullptr || b->doc.writing || buffer == nullptr) return 0;
    CompoundFields *f = &b->doc;
    CompoundTables *t = compoundTablesLock(f->tables);
    if (t == nullptr || !chainReady(f, t) || f->position >= f->size) return 0;
    RawAccess raw(&b->stream);
    uint32_t want = std::min(count, f->size - f->position);
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t done = 0;
    while (done < want) {
        uint32_t position = f->position;
        int64_t at;
        uint32_t chunk;
        if (f->small) {
            uint32_t within = position % kMiniSectorSize;
            uint64_t mini = uint64_t(uint32_t(f->chain[position / kMiniSectorSize])) * kMiniSectorSize + within;
            at = sectorOffset(t->miniStream[mini / kSectorSize]) + int64_t(mini % kSectorSize);
            chunk = kMiniSectorSize - within;
        } else {
            uint32_t within = position % kSectorSize;
            at = sectorOffset(f->chain[position / kSectorSize]) + within;
            chunk = kSectorSize - within;
        }
        chunk = std::min(chunk, want - done);
        if (!seekTo(block, at)) break;
        int32_t got = qorRead(block, out + done, chunk);
        if (got <= 0) break;
        done += uint32_t(got);
        f->position += uint32_t(got);
        if (uint32_t(got) < chunk) break;
    }
    return int32_t(done);
}

int32_t docSeek(GHANDLE block, int32_t offset, int32_t whence) {
    StorageBlock *b = storageBlockLock(block);
    if (b == nullptr) return -1;
    CompoundFields *f = &b->doc;
    int64_t target;
    switch (whence) {
        case 0: target = offset; break;
        case 1: target = int64_t(f->position) + offset; break;
        case 2: target = int64_t(f->size) - offset; break;
        default: return -1;
    }
    target = std::clamp<int64_t>(target, 0, std::min<int64_t>(f->size, INT32_MAX));
    f->position = uint32_t(target);
    return int32_t(target);
}

int32_t qorGetSect(int32_t start, uint32_t offset, uint32_t sectorSize, const int32_t *table, uint32_t entries) {
    if (sectorSize == 0 || table == nullptr) return -1;
    uint32_t steps = offset / sectorSize;
    if (steps >= entries) return -1;  // longer than any chain without a cycle
    int32_t sector = start;
    for (uint32_t i = 0; i < steps; ++i) {
        if (sector < 0 || uint32_t(sector) >= entries) return -1;
        sector = table[sector];
    }
    return sector >= 0 && uint32_t(sector) < entries ? sector : -1;
}

int32_t qorGetEndSect(int32_t start, const int32_t *table, uint32_t entries) {
    if (table == nullptr) return -1;
    int32_t sector = start;
    for (uint32_t i = 0; i < entries; ++i) {
        if (sector < 0 || uint32_t(sector) >= entries) return -1;
        if (table[sector] == QOR_SECT_END) return sector;
        sector = table[sector];
    }
    return -1;  // a cycle
}

}  // extern "C"
