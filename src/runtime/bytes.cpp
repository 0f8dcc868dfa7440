// Byte blocks with 32-bit counts, and the two system-heap helpers.

#include "twem/helpers.h"

#include <cstdlib>

extern "C" {

// Forward, one byte at a time: an overlapping copy to a lower address reads
// every byte before it is overwritten.
void qorHugeMemcpy(void *destination, const void *source, uint32_t n) {
    auto *to = static_cast<uint8_t *>(destination);
    const auto *from = static_cast<const uint8_t *>(source);
    for (uint32_t i = 0; i < n; ++i) to[i] = from[i];
}

int32_t qorHugeMemcmp(const void *a, const void *b, uint32_t n) {
    const auto *x = static_cast<const uint8_t *>(a);
    const auto *y = static_cast<const uint8_t *>(b);
    for (uint32_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? 1 : -1;
    }
    return 0;
}

void qorHugeMemset(void *block, uint32_t value, uint32_t n) {
    auto *to = static_cast<uint8_t *>(block);
    auto byte = static_cast<uint8_t>(value);
    for (uint32_t i = 0; i < n; ++i) to[i] = byte;
}

void *memalloc(uint32_t size) {
    return std::calloc(1, size != 0 ? size : 1);
}

int32_t if_free(void **pointer) {
    if (*pointer != nullptr) {
        std::free(*pointer);
        *pointer = nullptr;
    }
    return 0;
}

}  // extern "C"
