// What the compound-file files share: the header and directory-entry
// records, the storage block, the reader's shared tables, the writer's state
// and the helpers both sides use.
#ifndef TWEM_RUNTIME_COMPOUND_INTERNAL_H
#define TWEM_RUNTIME_COMPOUND_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "runtime/stream_internal.h"
#include "twem/compound.h"

inline constexpr uint8_t SIGNATURE[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The class ids the writer gives the root and every storage.
inline constexpr uint8_t ROOT_CLASSID[16] = {0xD2, 0x3D, 0x55, 0xE8, 0xC3, 0x5C, 0x76, 0xA6,
                                             0x46, 0x22, 0xB8, 0x29, 0x7A, 0xA3, 0xD5, 0x73};
inline constexpr uint8_t STORAGE_CLASSID[16] = {0x58, 0xD5, 0xEA, 0xA1, 0xEE, 0x80, 0xDE, 0x90,
                                                0x84, 0xC3, 0xF9, 0x7B, 0x94, 0x7A, 0xE8, 0xFD};

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniPerSector = kSectorSize / kMiniSectorSize;  // 8
inline constexpr uint32_t kTableEntriesPerSector = kSectorSize / 4;        // 128 sector numbers
inline constexpr uint32_t kEntrySize = 128;                                // a directory entry in the file
inline constexpr uint32_t kEntriesPerSector = kSectorSize / kEntrySize;    // 4
inline constexpr uint32_t kHeaderDifatEntries = 109;
inline constexpr uint32_t kDifatEntriesPerSector = 127;  // and the next DIFAT sector's number
inline constexpr uint32_t kSmallStreamMax = QOR_MINI_STREAM_CUTOFF - 1;
inline constexpr uint32_t kNameField = 64;

// The header, laid out in memory as the structure format "8c16c5s10c8l"
// lays it out: 76 bytes, exactly as in the file.
struct CompoundHeader {
    uint8_t signature[8];
    uint8_t classId[16];
    uint16_t minorVersion;
    uint16_t majorVersion;
    uint16_t byteOrder;
    uint16_t sectorShift;
    uint16_t miniSectorShift;
    uint8_t reserved[10];  // and the count of directory sectors, unused in version 3
    uint32_t fatSectors;
    int32_t firstDirectorySector;
    uint32_t transaction;
    uint32_t miniStreamCutoff;
    int32_t firstMiniFatSector;
    uint32_t miniFatSectors;
    int32_t firstDifatSector;
    uint32_t difatSectors;
};
static_assert(sizeof(CompoundHeader) == 76);
static_assert(offsetof(CompoundHeader, byteOrder) == 28);
static_assert(offsetof(CompoundHeader, fatSectors) == 44);
static_assert(offsetof(CompoundHeader, difatSectors) == 72);

// A directory entry, laid out in memory as "64C1S2C3L16C1L2D2L2C2C" lays it
// out (the times aligned to 8): 136 bytes for the 128 of the file.
struct CompoundEntry {
    char name[kNameField];  // UTF-16 little-endian in the file; one byte per character in memory
    uint16_t nameLength;    // bytes of the UTF-16 name, terminator included
    uint8_t type;
    uint8_t colour;
    int32_t left;
    int32_t right;
    int32_t child;
    uint8_t classId[16];
    uint32_t stateBits;
    double created;
    double modified;
    int32_t start;          // first sector, or first mini sector of a small stream
    uint32_t size;
    uint8_t unused[2];      // file bytes 124 and 125
    uint8_t tail[2];        // file bytes 126 and 127, written but never read
};
static_assert(sizeof(CompoundEntry) == 136);
static_assert(offsetof(CompoundEntry, created) == 104);
static_assert(offsetof(CompoundEntry, start) == 120);
static_assert(offsetof(CompoundEntry, unused) == 128);

// Transfers in the stream's data format.  false when any field did not
// transfer whole.
bool compoundReadHeader(GHANDLE stream, CompoundHeader *header);
bool compoundWriteHeader(GHANDLE stream, const CompoundHeader *header);
bool compoundReadEntry(GHANDLE stream, CompoundEntry *entry);  // bytes 0 to 125
bool compoundWriteEntry(GHANDLE stream, const CompoundEntry *entry);  // all 128 bytes

// The reader's tables, shared by the root and every storage and stream
// opened inside it; the root owns them.  Every array is a block of
// qorPtrGlobalAlloc owned by this record.
struct CompoundTables {
    uint32_t magic;
    CompoundHeader header;
    uint32_t fileSectors;        // sectors after the header present in the file (the last may be short)
    int32_t *fat;
    uint32_t fatEntries;
    int32_t *miniFat;
    uint32_t miniFatEntries;
    int32_t *directory;          // the sectors of the directory, in order
    uint32_t directorySectors;
    int32_t miniStreamStart;     // the root entry's start and size: the mini stream
    uint32_t miniStreamSize;
    int32_t *miniStream;         // the sectors of the mini stream, made when a small stream first opens
    uint32_t miniStreamSectors;
    int32_t miniStreamState;     // 0 not made yet, 1 made, -1 damaged
};

// The writer's state, made with the root of a file being written and reached
// from the file stream and from every storage and stream block of the file.
struct CompoundWriter {
    uint32_t magic;
    CompoundHeader header;       // the FAT and MiniFAT counts follow the tables
    GHANDLE file;                // every byte goes through the file stream
    int32_t *fat;
    uint32_t fatEntries;
    int32_t *miniFat;
    uint32_t miniFatEntries;
    CompoundEntry *directory;    // entries by index, in creation order; the root is 0
    uint32_t count;
    uint32_t capacity;
    uint32_t sectors;            // sectors written after the header: the next one's number
    uint32_t miniSectors;        // mini sectors used: the next free one
    int32_t miniStreamLast;      // last sector of the mini stream's chain
    uint32_t miniStreamSectors;  // length of that chain
    GHANDLE openStreams;         // first stream block not yet finished
    uint32_t failed;             // a write failed: the file is incomplete
};

// The fields of a storage block beyond its stream block.
struct CompoundFields {
    uint32_t magic;
    uint32_t root;          // the root: owns the tables (reading) or the writer (writing)
    uint32_t streamFlag;    // the block behind a stream of qorOpenStream or qorCreateStream
    uint32_t writing;       // a block of a file being written
    uint32_t ownBuffer;     // the stream block's file buffer is this block's own
    GHANDLE tables;         // reading
    GHANDLE writer;         // writing
    GHANDLE cell;           // streams: the cell holding this block's handle, the I/O function's context
    uint32_t position;
    int32_t start;
    uint32_t size;
    int32_t child;          // where searches inside this storage start
    // Reading: the sectors of the block's own data, regular or mini.
    int32_t *chain;
    uint32_t chainLength;
    uint32_t small;
    int32_t chainState;     // 0 not made yet, 1 made, -1 damaged
    // Writing.
    int32_t entry;          // own directory index
    uint32_t flushed;       // bytes of the stream already in sectors
    int32_t lastSector;     // last sector of the stream's chain
    GHANDLE nextOpen;       // next stream block not yet finished
};

// A storage or stream block: a stream block, so that the stream layer can
// hand it to the compound-file code, followed by the compound-file fields.
struct StorageBlock {
    QorStream stream;
    CompoundFields doc;
};

inline constexpr uint32_t kFieldsMagic = 0x51444F43u;   // "QDOC"
inline constexpr uint32_t kTablesMagic = 0x51544142u;   // "QTAB"
inline constexpr uint32_t kWriterMagic = 0x51575254u;   // "QWRT"

// The storage block behind a handle, or null when the handle names none.
StorageBlock *storageBlockLock(GHANDLE handle);
CompoundTables *compoundTablesLock(GHANDLE handle);
CompoundWriter *compoundWriterLock(GHANDLE handle);

// A new storage block (zero-filled, its magic set, named a storage).
GHANDLE storageBlockAlloc(StorageBlock **block);
// Frees a block and what it owns itself (its buffer, chain, data buffer,
// cell); not the tables or the writer.
void storageBlockFree(GHANDLE handle);

// Opens the callback stream over a stream block: its handle, 0 on failure
// (the block is then left to the caller).
GHANDLE storageStreamOpen(GHANDLE block, int32_t mode);

// Reading side (compound_reader.cpp).
void compoundTablesFree(GHANDLE tables);
// Writing side (compound_writer.cpp).
int32_t compoundWriterCloseRoot(StorageBlock *root);
int32_t compoundWriterFinishStream(GHANDLE handle, StorageBlock *block);

// A set of sector numbers below a bound, for finding cycles in chains.
class SectorSet {
public:
    explicit SectorSet(uint32_t bound);
    ~SectorSet();
    SectorSet(const SectorSet &) = delete;
    SectorSet &operator=(const SectorSet &) = delete;
    bool ok() const { return bits_ != nullptr || bound_ == 0; }
    // Adds a number below the bound; false when it was there already.
    bool add(uint32_t n);

private:
    uint8_t *bits_ = nullptr;
    uint32_t bound_;
};

#endif
