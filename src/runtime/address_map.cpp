// The address map's changes: entering, growing and removing addresses.

#include "runtime/address_map_internal.h"

#include <cstdlib>

namespace {

constexpr uint32_t kFirstCapacity = 16;
constexpr uint32_t kLargestCapacity = 1u << 31;

void place(AddressMap &map, uintptr_t key, uint32_t value) {
    uint32_t at = addressMapHome(map, key);
    while (map.entries[at].key != 0) at = (at + 1) & map.mask;
    map.entries[at] = {key, value};
}

// Moves every entry into a new array of the given capacity; false when the
// array cannot be had (the map is then as it was).
bool rehash(AddressMap &map, uint32_t capacity) {
    auto *entries = static_cast<AddressMapEntry *>(std::calloc(capacity, sizeof(AddressMapEntry)));
    if (entries == nullptr) return false;
    AddressMap grown{entries, capacity - 1, 0, map.count};
    uint32_t bits = 0;
    while ((1ull << bits) < capacity) ++bits;
    grown.shift = 64 - bits;
    if (map.entries != nullptr) {
        for (uint32_t i = 0; i <= map.mask; ++i) {
            if (map.entries[i].key != 0) place(grown, map.entries[i].key, map.entries[i].value);
        }
    }
    std::free(map.entries);
    map = grown;
    return true;
}

}  // namespace

bool addressMapInsert(AddressMap &map, const void *address, uint32_t value) {
    auto key = reinterpret_cast<uintptr_t>(address);
    if (key == 0) return false;
    if (map.entries != nullptr) {
        for (uint32_t at = addressMapHome(map, key); map.entries[at].key != 0; at = (at + 1) & map.mask) {
            if (map.entries[at].key == key) {
                map.entries[at].value = value;
                return true;
            }
        }
    }
    // At most half full: probes stay short and a free entry always ends them.
    uint64_t capacity = map.entries != nullptr ? uint64_t{map.mask} + 1 : 0;
    if (2 * (uint64_t{map.count} + 1) > capacity) {
        uint64_t wanted = capacity != 0 ? 2 * capacity : kFirstCapacity;
        if (wanted > kLargestCapacity || !rehash(map, static_cast<uint32_t>(wanted))) return false;
    }
    place(map, key, value);
    ++map.count;
    return true;
}

void addressMapErase(AddressMap &map, const void *address) {
    auto key = reinterpret_cast<uintptr_t>(address);
    if (map.count == 0 || key == 0) return;
    uint32_t at = addressMapHome(map, key);
    while (map.entries[at].key != key) {
        if (map.entries[at].key == 0) return;
        at = (at + 1) & map.mask;
    }
    // Backward shift: each later entry of the run whose home does not lie
    // in (hole, entry] moves into the hole, so no lookup stops short.
    uint32_t hole = at;
    for (uint32_t next = (hole + 1) & map.mask; map.entries[next].key != 0; next = (next + 1) & map.mask) {
        uint32_t home = addressMapHome(map, map.entries[next].key);
        bool staysPut = ((next - home) & map.mask) < ((next - hole) & map.mask);
        if (staysPut) continue;
        map.entries[hole] = map.entries[next];
        hole = next;
    }
    map.entries[hole] = {0, 0};
    --map.count;
}

void addressMapRelease(AddressMap &map) {
    std::free(map.entries);
    map = AddressMap{};
}
