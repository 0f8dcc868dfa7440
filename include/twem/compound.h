/* Compound files (version 3, 512-byte sectors, 64-byte mini sectors): a
 * tree of storages and streams inside one stream of the stream layer.
 *
 * Reading: qorOpenStorage opens the root storage of a compound file held in
 * any stream (a file, a memory block, a callback stream, or a stream of
 * another compound file), or a storage inside an open storage; qorOpenStream
 * opens a stream inside a storage as an ordinary stream handle, read with
 * qorRead, qorSeek, the typed reads and the structure reads.  Names are
 * matched without regard to case, within one storage level.
 *
 * Writing: open a file stream for writing (little-endian), create the root
 * with qorCreateStorage(file, 0, "Root Entry"), storages and streams inside
 * it, write each stream, close the streams with qorCloseStream and the root
 * with qorCloseStorage, which lays out the directory and the tables and
 * writes the header; then close the file stream.
 *
 * Every count, size and sector number read from a file is checked against
 * the file and its tables: a damaged file is refused (0), never read outside
 * its data. */
#ifndef TWEM_COMPOUND_H
#define TWEM_COMPOUND_H

#include "twem/base.h"

/* Special sector numbers. */
#define QOR_SECT_FREE (-1)    /* a free sector; also "no entry" in directory links */
#define QOR_SECT_END (-2)     /* the end of a chain */
#define QOR_SECT_FAT (-3)     /* a sector of the FAT */
#define QOR_SECT_DIFAT (-4)   /* a sector of the DIFAT */

/* Directory entry types. */
#define QOR_ENTRY_STORAGE 1
#define QOR_ENTRY_STREAM 2
#define QOR_ENTRY_ROOT 5

/* Streams of this many bytes and more are kept in regular sectors; smaller
 * ones in the mini stream. */
#define QOR_MINI_STREAM_CUTOFF 4096

/* The longest name of a storage or stream the writer accepts (its UTF-16
 * form and terminator fill the entry's 64-byte name field). */
#define QOR_COMPOUND_NAME_MAX 31

TWEM_BEGIN_DECLS

/* Opens the root storage of the compound file in a plain stream (any name:
 * the root is found by its type), or the storage of that name inside an open
 * storage.  Returns the storage handle, 0 when the file is refused or
 * damaged, memory runs out or no entry matches; the parent stays usable. */
TWEM_API GHANDLE qorOpenStorage(GHANDLE parent, const char *name);
/* Opens the stream of that name inside an open storage: a stream handle
 * reading it, or 0 when there is none, its data are damaged or memory runs
 * out. */
TWEM_API GHANDLE qorOpenStream(GHANDLE storage, const char *name);
/* Closes a stream of qorOpenStream or qorCreateStream (qorClose). */
TWEM_API void qorCloseStream(GHANDLE stream);
/* Closes a storage.  Closing the root of a file being written writes the
 * directory, the tables and the header first (and finishes any stream still
 * open): 0, or -1 when a write or an allocation failed and the file is
 * incomplete.  Any other storage is only freed: 0. */
TWEM_API int32_t qorCloseStorage(GHANDLE storage);

/* Reads from the position of a storage or stream block: the bytes read
 * (fewer at the end or where the file is cut short, 0 at the end). */
TWEM_API int32_t docRead(GHANDLE block, void *buffer, uint32_t count);
/* Whence 0 sets the position to offset, 1 moves it by offset, 2 sets it to
 * size - offset (a positive offset counts back from the end); the result is
 * clipped to [0, size] and returned.  Any other whence: -1, nothing moves. */
TWEM_API int32_t docSeek(GHANDLE block, int32_t offset, int32_t whence);

/* The sector holding byte `offset` of the chain that starts at `start`: the
 * chain followed offset / sectorSize steps through `table`, which holds
 * `entries` sector numbers.  -1 when the chain ends early, leaves the table
 * or runs longer than the table allows (a cycle). */
TWEM_API int32_t qorGetSect(int32_t start, uint32_t offset, uint32_t sectorSize, const int32_t *table,
                            uint32_t entries);
/* The last sector of the chain that starts at `start` (the one whose entry
 * is QOR_SECT_END), or -1 for an empty or damaged chain. */
TWEM_API int32_t qorGetEndSect(int32_t start, const int32_t *table, uint32_t entries);

/* Creates the root storage of a new compound file on a stream opened for
 * writing (parent 0; the name is normally "Root Entry"), or a storage of
 * that name inside a storage of a file being written (`file` is then the
 * file stream or any storage of that file).  Returns the storage handle, 0
 * when memory runs out, the name is null or longer than
 * QOR_COMPOUND_NAME_MAX, a sibling has the same name, or the file stream
 * already carries a file being written. */
TWEM_API GHANDLE qorCreateStorage(GHANDLE file, GHANDLE parent, const char *name);
/* Creates a stream of that name inside a storage of a file being written:
 * a stream handle (written with qorWrite, the typed writes and the structure
 * writes, moved with qorSeek within what was written), 0 on failure as for
 * qorCreateStorage. */
TWEM_API GHANDLE qorCreateStream(GHANDLE storage, const char *name);

/* The operations behind the streams of a file being written, for a stream
 * block (the block behind a stream of qorCreateStream): */
/* Writes at the position: the bytes taken, 0 when the data could not be
 * stored. */
TWEM_API int32_t docWrite(GHANDLE block, const void *buffer, uint32_t count);
/* Finishes a stream (stores what is left of its data) and frees its block:
 * 1 for a stream block, -1 for anything else. */
TWEM_API int32_t docClose(GHANDLE block);
/* Stores the buffered data in regular sectors: the bytes stored. */
TWEM_API int32_t qorDocWriteToFAT(GHANDLE block);
/* Stores the buffered data of a small stream in the mini stream: the bytes
 * stored. */
TWEM_API int32_t qorDocWriteToMiniFAT(GHANDLE block);

TWEM_END_DECLS

#endif
