// The emulator's reusable blocks for steps that need memory while they run.

#include "emulator/core/scratch_internal.h"

// Blocks are lent as a stack indexed by depth, so objects sharing an EmulData must be destroyed in
// reverse order of construction.
EmulScratchBlock::EmulScratchBlock(EmulData *e, uint64_t bytes) : e_(e) {
    if (e == nullptr || bytes > UINT32_MAX) return;
    if (bytes == 0) {
        ok_ = true;
        return;
    }
    const auto size = static_cast<uint32_t>(bytes);
    EmulScratch &scratch = e->scratch;
    // With every level in use, the request gets its own allocation and depth stays unchanged.
    if (scratch.depth >= kEmulScratchDepth) {
        own_ = qorPtrGlobalAlloc(size);
        data_ = own_;
        ok_ = own_ != nullptr;
        return;
    }
    EmulWorkBuffer &block = scratch.blocks[scratch.depth];
    if (block.data == nullptr || block.capacity < size) {
        auto *grown = static_cast<uint8_t *>(qorPtrGlobalAlloc(size));
        // The old block is still in place here, so a failed growth loses nothing.
        if (grown == nullptr) return;
        if (block.data != nullptr) qorPtrGlobalFree(block.data);
        block.data = grown;
        block.capacity = size;
    }
    data_ = block.data;
    scratch.depth++;
    taken_ = true;
    ok_ = true;
}

EmulScratchBlock::~EmulScratchBlock() {
    // The block keeps its memory for the next taker at this depth.
    if (taken_) e_->scratch.depth--;
    if (own_ != nullptr) qorPtrGlobalFree(own_);
}
