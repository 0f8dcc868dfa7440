// What the structure-format code offers inside the library: the memory
// extent of records laid out by a format, for callers that size a block
// before they read into it.
#ifndef TWEM_RUNTIME_STRUCTFMT_INTERNAL_H
#define TWEM_RUNTIME_STRUCTFMT_INTERNAL_H

#include <cstdint>

// Bytes that count records of the format occupy in memory (pads included),
// as qorReadStruct lays them out: no read of the format reaches further,
// even of a format it refuses.  False when the reader does not accept the
// format or its layout leaves the 31-bit range.
bool structMemorySize(const char *format, uint32_t count, uint64_t *size);

#endif
