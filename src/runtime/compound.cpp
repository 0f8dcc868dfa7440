// What the compound-file reader and writer share: the transfer of headers
// and directory entries in the stream's data format, the storage blocks, the
// I/O function behind every stream of a compound file, and closing.

#include <cstring>

#include "runtime/compound_internal.h"
#include "twem/structfmt.h"

namespace {

// The structure formats of the header and of a directory entry; the writer
// adds bytes 126 and 127 of the entry, which the reader leaves alone.
constexpr const char *kHeaderFormat = "8c16c5s10c8l";
constexpr const char *kEntryReadFormat = "64C1S2C3L16C1L2D2L2C";
// The fields of the read format add up to 126 file bytes: 64 + 2 + 2 + 12 + 16 + 4 + 16 + 8 + 2.
// The last 2C here brings an entry to the full 128. Both strings must stay in step with
// CompoundEntry.
constexpr const char *kEntryWriteFormat = "64C1S2C3L16C1L2D2L2C2C";

// The stream block behind a cell, or 0.
GHANDLE cellBlock(uintptr_t context) {
    // Checked before the cast, so that a wider value is not cut down to some other handle.
    if (context == 0 || context > UINT32_MAX) return 0;
    auto cell = GHANDLE(context);
    if (GlobalSize(cell) != sizeof(GHANDLE)) return 0;
    const auto *held = static_cast<const GHANDLE *>(GlobalLock(cell));
    return held != nullptr ? *held : 0;
}

// The I/O function of every stream of a compound file; its context is the
// cell holding the stream block's handle.
intptr_t storageStreamIO(uintptr_t context, int32_t operation, void *a, uint32_t b) {
    // Opening hands back the cell itself and does not look inside it; the other operations go
    // through the cell to the block.
    if (operation == QOR_IO_OPEN) return intptr_t(context);
    GHANDLE block = cellBlock(context);
    if (block == 0) return -1;
    switch (operation) {
        case QOR_IO_READ: return docRead(block, a, b);
        case QOR_IO_WRITE: return docWrite(block, a, b);
        // For a seek, a points to the 32-bit offset and b carries the origin (0, 1 or 2).
        case QOR_IO_SEEK: return a != nullptr ? docSeek(block, *static_cast<const int32_t *>(a), int32_t(b)) : -1;
        case QOR_IO_CLOSE: return docClose(block);
        default: return -1;
    }
}

}  // namespace

bool compoundReadHeader(GHANDLE stream, CompoundHeader *header) {
    return qorReadStruct(stream, kHeaderFormat, header, 1) == 1;
}

bool compoundWriteHeader(GHANDLE stream, const CompoundHeader *header) {
    return qorWriteStruct(stream, kHeaderFormat, header, 1) == 1;
}

bool compoundReadEntry(GHANDLE stream, CompoundEntry *entry) {
    return qorReadStruct(stream, kEntryReadFormat, entry, 1) == 1;
}

bool compoundWriteEntry(GHANDLE stream, const CompoundEntry *entry) {
    return qorWriteStruct(stream, kEntryWriteFormat, entry, 1) == 1;
}

// One bit per number, rounded up to whole bytes: a bound of 9 takes 2 bytes. If the allocation
// fails, bits_ stays null and ok() reports it.
SectorSet::SectorSet(uint32_t bound) : bound_(bound) {
    if (bound != 0) bits_ = static_cast<uint8_t *>(qorPtrGlobalAlloc((bound + 7) / 8));
}

SectorSet::~SectorSet() {
    qorPtrGlobalFree(bits_);
}

// Number 10 is bit 2 of byte 1. A number at or above the bound also gives false, as does a set
// without storage, so callers check ok() first.
bool SectorSet::add(uint32_t n) {
    if (n >= bound_ || bits_ == nullptr) return false;
    uint8_t bit = uint8_t(1u << (n % 8));
    if (bits_[n / 8] & bit) return false;
    bits_[n / 8] |= bit;
    return true;
}

// The size is compared first, so the magics are read only from a block large enough to hold them.
// qorOpenStorage takes null to mean an ordinary stream and opens a root on it.
StorageBlock *storageBlockLock(GHANDLE handle) {
    if (handle == 0 || GlobalSize(handle) != sizeof(StorageBlock)) return nullptr;
    auto *b = static_cast<StorageBlock *>(GlobalLock(handle));
    if (b == nullptr || b->stream.magic != kStreamMagic || b->doc.magic != kFieldsMagic) return nullptr;
    return b;
}

CompoundTables *compoundTablesLock(GHANDLE handle) {
    if (handle == 0 || GlobalSize(handle) != sizeof(CompoundTables)) return nullptr;
    auto *t = static_cast<CompoundTables *>(GlobalLock(handle));
    return t != nullptr && t->magic == kTablesMagic ? t : nullptr;
}

CompoundWriter *compoundWriterLock(GHANDLE handle) {
    if (handle == 0 || GlobalSize(handle) != sizeof(CompoundWriter)) return nullptr;
    auto *w = static_cast<CompoundWriter *>(GlobalLock(handle));
    return w != nullptr && w->magic == kWriterMagic ? w : nullptr;
}

GHANDLE storageBlockAlloc(StorageBlock **block) {
    GHANDLE handle = GlobalAlloc(GMEM_LIBRARY, sizeof(StorageBlock));
    if (handle == 0) return 0;
    auto *b = static_cast<StorageBlock *>(GlobalLock(handle));
    b->stream.magic = kStreamMagic;
    b->stream.storageFlag = 1;
    // This points into the same block, so copyBlock has to put it back after copying the parent's
    // stream over this one.
    b->stream.storage = &b->doc;
    b->doc.magic = kFieldsMagic;
    *block = b;
    return handle;
}

void storageBlockFree(GHANDLE handle) {
    StorageBlock *b = storageBlockLock(handle);
    if (b == nullptr) return;
    // Without ownBuffer the buffer is shared with the stream this block was copied from and must
    // survive.
    if (b->doc.ownBuffer) GlobalFree(b->stream.buffer);
    GlobalFree(b->stream.writeBuffer);
    qorPtrGlobalFree(b->doc.chain);
    GlobalFree(b->doc.cell);
    // Cleared before the release, so that storageBlockLock does not take leftover contents for a
    // live block.
    b->doc.magic = 0;
    b->stream.magic = 0;
    GlobalFree(handle);
}

GHANDLE storageStreamOpen(GHANDLE block, int32_t mode) {
    StorageBlock *b = storageBlockLock(block);
    if (b == nullptr) return 0;
    GHANDLE cell = GlobalAlloc(GMEM_LIBRARY, sizeof(GHANDLE));
    if (cell == 0) return 0;
    *static_cast<GHANDLE *>(GlobalLock(cell)) = block;
    // From here storageBlockFree releases the cell too, so a caller whose open fails has only the
    // block to free.
    b->doc.cell = cell;
    QorIODesc desc{};
    desc.data = reinterpret_cast<void *>(uintptr_t(cell));
    desc.function = storageStreamIO;
    return qorOpen(nullptr, &desc, mode);
}

extern "C" {

void qorCloseStream(GHANDLE stream) {
    qorClose(stream);
}

// Refuses the block behind a stream, which is closed through its stream and docClose.
int32_t qorCloseStorage(GHANDLE storage) {
    StorageBlock *b = storageBlockLock(storage);
    if (b == nullptr || b->doc.streamFlag) return -1;
    int32_t result = 0;
    if (b->doc.writing) {
        if (b->doc.root) result = compoundWriterCloseRoot(b);
    } else if (b->doc.root) {
        // Storages and streams opened inside the root use these same tables, so they need to be
        // closed before it.
        compoundTablesFree(b->doc.tables);
    }
    storageBlockFree(storage);
    return result;
}

int32_t docClose(GHANDLE block) {
    StorageBlock *b = storageBlockLock(block);
    if (b == nullptr) return -1;
    // A storage is closed here too, but the answer is -1 whatever qorCloseStorage returned; 1 is
    // kept for stream blocks.
    if (!b->doc.streamFlag) {
        qorCloseStorage(block);
        return -1;
    }
    // Must come before the release, since the writer still needs the block's fields.
    if (b->doc.writing) compoundWriterFinishStream(block, b);
    storageBlockFree(block);
    return 1;
}

}  // extern "C"
