// Handle-based memory.  A block is one zero-filled run of 8-byte units from
// the system allocator: a header, padding up to a multiple of 8, then the
// data.  A table maps each 32-bit handle to its block in constant time; the
// header stores the block's own handle, and the byte just before the data
// holds the distance back to the block start.  Blocks never move.
//
// A data address leads back to its handle through a map of the data
// addresses of all blocks, in constant time, and without reading anything
// at or around the address: one the layer did not give out (caller memory,
// a stack buffer, a pointer into the middle of a block) is refused as it is.

#include "twem/memory.h"

#include "runtime/address_map_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct BlockHeader {
    uint32_t size;         // size the caller asked for
    uint32_t flags;        // recorded, otherwise ignored
    GHANDLE handle;        // the handle naming this block
    uint32_t foreign;      // 1: names memory the caller owns (no data here)
    uint8_t *data;         // data address
    uint8_t headerLength;  // distance from the block start to the data
    uint8_t unused[3];
};

constexpr size_t kHeaderEnd = offsetof(BlockHeader, unused) + sizeof(BlockHeader::unused);
// The system allocator returns blocks aligned to at least 8, so the padding
// that puts the data on a multiple of 8 is the same for every block.
constexpr size_t kDataOffset = (kHeaderEnd + 7) & ~size_t{7};
static_assert(kDataOffset <= 0xFF, "the distance must fit its byte");
static_assert(alignof(std::max_align_t) >= 8, "calloc must align blocks to 8");

// Handles: the low 24 bits index the table (index 0 is never used, so no
// handle is 0), the high 8 bits count the reuses of the slot, so that a
// handle freed and reused soon after no longer names the new block.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

struct Slot {
    BlockHeader *block;  // 0 while the slot is free
    uint32_t nextFree;   // next free index while free
    uint8_t generation;
};

Slot *slots = nullptr;
uint32_t slotCount = 1;     // slots in use or freed; index 0 stays empty
uint32_t slotCapacity = 0;
uint32_t freeHead = 0;      // first free index, 0 = none
uint32_t liveBlocks = 0;
uint32_t failCountdown = 0;  // test seam: the allocation that fails, 0 = none
AddressMap dataAddresses;    // data address of each own block -> its handle

bool seamFails() {
    return failCountdown != 0 && --failCountdown == 0;
}

BlockHeader *lookup(GHANDLE handle) {
    uint32_t index = handle & kIndexMask;
    if (index == 0 || index >= slotCount) return nullptr;
    Slot &slot = slots[index];
    if (slot.block == nullptr || slot.generation != (handle >> kIndexBits)) return nullptr;
    return slot.block;
}

// Gives the block a slot; returns its handle, or 0 when the table cannot grow.
GHANDLE enter(BlockHeader *block) {
    uint32_t index = freeHead;
    if (index != 0) {
        freeHead = slots[index].nextFree;
    } else {
        if (slotCount > kIndexMask) return 0;
        if (slotCount >= slotCapacity) {
            uint32_t capacity = slotCapacity ? slotCapacity * 2 : 256;
            if (capacity > kIndexMask + 1) capacity = kIndexMask + 1;
            auto *grown = static_cast<Slot *>(std::realloc(slots, sizeof(Slot) * capacity));
            if (grown == nullptr) return 0;
            slots = grown;
            slotCapacity = capacity;
        }
        index = slotCount++;
        slots[index].generation = 0;
    }
    slots[index].block = block;
    slots[index].nextFree = 0;
    ++liveBlocks;
    return (uint32_t{slots[index].generation} << kIndexBits) | index;
}

void release(GHANDLE handle) {
    uint32_t index = handle & kIndexMask;
    Slot &slot = slots[index];
    if (!slot.block->foreign) addressMapErase(dataAddresses, slot.block->data);
    std::free(slot.block);
    slot.block = nullptr;
    ++slot.generation;
    slot.nextFree = freeHead;
    freeHead = index;
    --liveBlocks;
}

// When the library is unloaded with no block left, the table goes too.
__attribute__((destructor)) void releaseTable() {
    if (liveBlocks != 0) return;
    addressMapRelease(dataAddresses);
    std::free(slots);
    slots = nullptr;
    slotCount = 1;
    slotCapacity = 0;
    freeHead = 0;
}

void reportOutOfMemory(uint64_t bytes) {
    std::printf("GlobalAlloc function failed due to insufficient memory: needs %ld bytes memory!!\n",
                static_cast<long>(bytes));
}

}  // namespace

extern "C" {

GHANDLE GlobalAlloc(uint32_t flags, uint32_t size) {
    // In 64 bits a 32-bit size cannot wrap.
    uint64_t bytes = (kDataOffset + uint64_t{size} + 7) & ~uint64_t{7};
    void *units = nullptr;
    if (!seamFails() && bytes <= SIZE_MAX) units = std::calloc(bytes / 8, 8);
    if (units == nullptr) {
        reportOutOfMemory(bytes);
        return 0;
    }
    auto *block = static_cast<BlockHeader *>(units);
    block->size = size;
    block->flags = flags;
    block->data = static_cast<uint8_t *>(units) + kDataOffset;
    block->headerLength = static_cast<uint8_t>(kDataOffset);
    block->data[-1] = static_cast<uint8_t>(kDataOffset);
    block->handle = enter(block);
    if (block->handle == 0) {
        std::free(block);
        reportOutOfMemory(bytes);
        return 0;
    }
    if (!addressMapInsert(dataAddresses, block->data, block->handle)) {
        release(block->handle);
        reportOutOfMemory(bytes);
        return 0;
    }
    return block->handle;
}

void *GlobalLock(GHANDLE handle) {
    BlockHeader *block = lookup(handle);
    return block ? block->data : nullptr;
}

int32_t GlobalUnlock(GHANDLE) {
    return 0;
}

GHANDLE GlobalFree(GHANDLE handle) {
    if (lookup(handle) != nullptr) release(handle);
    return 0;
}

GHANDLE GlobalReAlloc(GHANDLE handle, uint32_t size, uint32_t flags) {
    GHANDLE fresh = GlobalAlloc(flags, size);
    BlockHeader *old = lookup(handle);
    if (old != nullptr) {
        if (fresh != 0) {
            uint32_t keep = old->size < size ? old->size : size;
            std::memcpy(lookup(fresh)->data, old->data, keep);
        }
        release(handle);
    }
    return fresh;
}

GHANDLE GlobalHandle(const void *data) {
    GHANDLE handle = 0;
    if (!addressMapFind(dataAddresses, data, &handle) || lookup(handle) == nullptr) return 0;
    return handle;
}

uint32_t GlobalSize(GHANDLE handle) {
    BlockHeader *block = lookup(handle);
    return block ? block->size : 0;
}

uint32_t GlobalCompact(uint32_t n) {
    return n != 0 ? n : 0x10000;
}

// Names memory the caller owns: a block of header only.  Locking it gives the
// caller's address and, unlike an own block, writes nothing before it.
GHANDLE GlobalPointerToHandle(void *data, uint32_t size) {
    if (seamFails()) return 0;
    auto *block = static_cast<BlockHeader *>(std::calloc(1, sizeof(BlockHeader)));
    if (block == nullptr) return 0;
    block->size = size;
    block->foreign = 1;
    block->data = static_cast<uint8_t *>(data);
    block->headerLength = static_cast<uint8_t>(kHeaderEnd);
    GHANDLE handle = enter(block);
    if (handle == 0) std::free(block);
    else block->handle = handle;
    return handle;
}

void *qorPtrGlobalAlloc(uint32_t size) {
    if (size == 0) return nullptr;
    return GlobalLock(GlobalAlloc(GMEM_LIBRARY, size));
}

void *qorPtrGlobalFree(void *data) {
    if (data != nullptr) GlobalFree(GlobalHandle(data));
    return nullptr;
}

void *qorPtrGlobalReAlloc(void *data, uint32_t size, uint32_t flags) {
    if (data == nullptr) return qorPtrGlobalAlloc(size);
    if (size == 0) return qorPtrGlobalFree(data);
    return GlobalLock(GlobalReAlloc(GlobalHandle(data), size, flags));
}

GHANDLE qorPtrGlobalHandle(const void *data) {
    return GlobalHandle(data);
}

uint32_t twemFailAllocation(uint32_t n) {
    const uint32_t left = failCountdown;
    failCountdown = n;
    return left;
}

uint32_t twemLiveBlocks(void) {
    return liveBlocks;
}

}  // extern "C"
