// Picture buffering's element file record and the emulator block's end of
// its temporary files.
#ifndef TWEM_SRC_EMULATOR_CORE_BUFFERING_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_BUFFERING_INTERNAL_H

#include <cstdint>

#include "twem/buffering.h"

// A record of the element file, little-endian and unaligned: i32 length (the
// element's length as the entry was given it), i16 driver operation, the
// element's bytes as received; after a cell array or pattern table that
// carries its colour data by address, i32 n and the n bytes of that data.
constexpr uint32_t kEmulBufRecordHeader = 6;
constexpr uint32_t kEmulBufColourDataHeader = 4;

struct EmulData;
// Closes and removes both temporary files without replaying them, and frees
// the memory their bytes were kept in (the emulator block's end); true when
// every close and removal worked.  The names are empty afterwards and the
// element count is 0.
bool closeBufferFiles(EmulData *e);

#endif
