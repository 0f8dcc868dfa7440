// A table from addresses to 32-bit values that answers "is this address one
// of ours?" without reading the memory the address points to.  The handle
// layer keeps the data address of every block in one, the CGI handle
// registry every live context.  Open addressing with linear probing over a
// power-of-two array kept at most half full, so a lookup is one hash and,
// as a rule, one probe.  Its storage comes from the system allocator, not
// from the handle layer, so that it never shows among the layer's blocks.
// Not safe against concurrent use, like the handle layer itself.
#ifndef TWEM_RUNTIME_ADDRESS_MAP_INTERNAL_H
#define TWEM_RUNTIME_ADDRESS_MAP_INTERNAL_H

#include <cstdint>

struct AddressMapEntry {
    uintptr_t key;  // 0: the entry is free
    uint32_t value;
};

// All-zero is an empty map without storage.
struct AddressMap {
    AddressMapEntry *entries;
    uint32_t mask;   // capacity - 1; 0 while there is no storage
    uint32_t shift;  // 64 - log2(capacity), for the hash
    uint32_t count;
};

inline uint32_t addressMapHome(const AddressMap &map, uintptr_t key) {
    // Fibonacci hashing: the multiplication spreads the low, aligned bits.
    return static_cast<uint32_t>((uint64_t{key} * 0x9E3779B97F4A7C15ull) >> map.shift);
}

// The value entered for key; false when key is not in the map (or is null).
inline bool addressMapFind(const AddressMap &map, const void *address, uint32_t *value) {
    auto key = reinterpret_cast<uintptr_t>(address);
    if (map.count == 0 || key == 0) return false;
    for (uint32_t at = addressMapHome(map, key);; at = (at + 1) & map.mask) {
        const AddressMapEntry &entry = map.entries[at];
        if (entry.key == key) {
            if (value != nullptr) *value = entry.value;
            return true;
        }
        if (entry.key == 0) return false;
    }
}

// Enters key (non-null) with value, or replaces its value; false when the
// map would have to grow and no memory is left (the map is then unchanged).
bool addressMapInsert(AddressMap &map, const void *address, uint32_t value);

// Removes key; nothing when it is not in the map.
void addressMapErase(AddressMap &map, const void *address);

// Releases the storage; the map is empty afterwards.
void addressMapRelease(AddressMap &map);

#endif
