// The emulator's temporary files (the element file of a recording and the
// colour file of its palettes), spooled: the named file is made, exclusively
// and readable by its owner only, when the recording starts, and is removed
// when it ends, but the bytes written to it stay in a block of memory until
// they pass a bound; only then do they move to the file, which takes every
// later operation.  A recorded picture thus costs the file system nothing
// beyond making and removing the names while it fits the bound.
//
// The stream the recording reads and writes is an ordinary stream of the
// stream layer (a callback stream over the spool), so that every reader and
// writer of the files sees a file's positions, lengths and short reads.  The
// memory block is kept from recording to recording and freed with the
// emulator block.
#ifndef TWEM_SRC_EMULATOR_CORE_SPOOL_FILE_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_SPOOL_FILE_INTERNAL_H

#include <cstdint>

#include "twem/memory.h"

// Bytes a spooled file keeps in memory before they move to its file.
constexpr uint32_t kEmSpoolMemoryBound = 32u << 20;

struct EmSpool {
    uint8_t *memory;   // the kept block (qorPtrGlobalAlloc), or null
    uint32_t capacity; // its bytes
    uint32_t size;     // bytes the file holds while they are in memory
    uint32_t position; // the next byte read or written while in memory
    const char *name;  // the made file's name while the spool is open
    GHANDLE file;      // the file's stream once the bytes moved there, else 0
    uint8_t failed;    // moving the bytes failed: every later operation fails
};

// Makes a temporary file (its name into `name`, at least QOR_TEMP_NAME_SIZE
// bytes) and opens its spooled stream into `stream`.  False, with nothing
// made, when no name, file or stream could be had.
bool emSpoolOpen(EmSpool &spool, char *name, GHANDLE &stream);

// Closes the stream and the file and removes the file; the name becomes
// empty and the stream 0.  The memory block stays for the next file unless
// `freeMemory`.  False when the file could not be written, closed or
// removed.  Nothing happens to a name that is already empty.
bool emSpoolClose(EmSpool &spool, char *name, GHANDLE &stream, bool freeMemory);

#endif
