// What the resource and string-table files share: the 32-bit words of a
// resource on disk, most significant byte first.
#ifndef TWEM_RUNTIME_RESOURCES_INTERNAL_H
#define TWEM_RUNTIME_RESOURCES_INTERNAL_H

#include <cstdint>

uint32_t resourceWord(const uint8_t *bytes);
void putResourceWord(uint8_t *bytes, uint32_t value);

#endif
