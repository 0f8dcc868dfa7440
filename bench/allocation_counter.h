// A count of every heap allocation and release the benchmark process makes.
// The benchmark executables replace malloc, calloc, realloc, free and the
// aligned allocators (allocation_counter.cpp) with forwarding versions that
// count; operator new and delete reach them through the C++ runtime.  The
// handle layer's live-block count cannot see a block allocated and freed in
// the same element: this count can.

#pragma once

#include <cstdint>

struct AllocationCount {
    uint64_t allocations;
    uint64_t releases;
};

// The counts so far in this process.
AllocationCount allocationCount();

// Whether the counting allocator is the one in use: one allocation and
// release through the C library's names must move the count.
bool allocationCounterInPlace();

// Allocations and releases made between two counts.
inline AllocationCount allocationsBetween(const AllocationCount &before, const AllocationCount &after) {
    return {after.allocations - before.allocations, after.releases - before.releases};
}
