// Counting replacements of the C allocator for the benchmark executables.
// Each forwards to the C library's own entry (glibc exports them as
// __libc_malloc and the like, so no lookup through the dynamic loader is
// needed and nothing allocates while the count starts up).  The shared
// library's calls bind to these definitions because the executable defines
// them first in the lookup order.

#include "allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> releases{0};

void countAllocation() { allocations.fetch_add(1, std::memory_order_relaxed); }
void countRelease() { releases.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

AllocationCount allocationCount() {
    return {allocations.load(std::memory_order_relaxed), releases.load(std::memory_order_relaxed)};
}

bool allocationCounterInPlace() {
    // Called through volatile pointers so that the compiler cannot drop the
    // pair as an allocation nobody uses.
    void *(*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void *) = std::free;
    AllocationCount before = allocationCount();
    release(allocate(16));
    AllocationCount moved = allocationsBetween(before, allocationCount());
    return moved.allocations == 1 && moved.releases == 1;
}

extern "C" {

void *malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}

// A realloc moves or grows a block: it counts as one allocation and, when it
// was handed a block, one release.
void *realloc(void *block, size_t size) {
    countAllocation();
    if (block != nullptr) countRelease();
    return __libc_realloc(block, size);
}

void free(void *block) {
    if (block == nullptr) return;
    countRelease();
    __libc_free(block);
}

void *memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size) {
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return EINVAL;
    countAllocation();
    void *block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

}  // extern "C"
