// Blocks the emulator reuses from element to element: the drawing steps that
// need memory only while they run (a polygon's private copy of its points,
// a shape cut into pieces for a warp, points converted for a point writer)
// take it from the emulator block instead of allocating a block per element.
// Such steps nest (a polygon's fill may draw shapes of its own), so the
// blocks form a stack: each step takes the next block and gives it back when
// it returns.  The blocks live until the emulator block ends.
#ifndef TWEM_SRC_EMULATOR_CORE_SCRATCH_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_SCRATCH_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "twem/memory.h"

// A block of at least `bytes` bytes for as long as the object lives: the
// reusable block of the current nesting depth, grown when it is too small,
// or, nested deeper than the emulator keeps blocks, a block of its own that
// is freed at the end.  When no memory can be had there is no block
// (ok() false, nothing taken): a block that could not grow keeps its old
// storage for later steps.  The caller reports the failure.
class EmulScratchBlock {
public:
    EmulScratchBlock(EmulData *e, uint64_t bytes);
    ~EmulScratchBlock();
    EmulScratchBlock(const EmulScratchBlock &) = delete;
    EmulScratchBlock &operator=(const EmulScratchBlock &) = delete;

    // Whether the block was had; a block of 0 bytes always is, with no data.
    bool ok() const { return ok_; }
    void *data() const { return data_; }

private:
    EmulData *e_;
    void *data_ = nullptr;
    void *own_ = nullptr;  // a block of its own beyond the kept depth
    bool taken_ = false;   // a kept block was taken and is given back
    bool ok_ = false;
};

// Frees every kept block: the emulator block's end (tests free them to start
// a scenario without them).
inline void freeScratchBlocks(EmulData *e) {
    for (EmulWorkBuffer &block : e->scratch.blocks) {
        if (block.data != nullptr) qorPtrGlobalFree(block.data);
        block = EmulWorkBuffer{};
    }
    e->scratch.depth = 0;
}

#endif
