// EmBuff: appending items and padded records to, emptying and growing the
// emulator's buffers, and the save and restore of a 3D point list through
// EmSaveBuff.

#include "twem/embuff.h"

#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "twem/context.h"
#include "twem/memory.h"

static_assert(sizeof(EmulData::pointBuffers) / sizeof(EmBuff) == EM_POINT_BUFFERS,
              "the emulator block keeps the nine point buffers");

namespace {

// Bytes added beyond what an append needs, so that the per-element
// replacements of the projection and wide-line code reuse the storage.
constexpr uint64_t kGrowthSlack = 1024;

// Padded records (segment stores) start 8-aligned and grow the storage in
// steps of at least this many bytes.
constexpr uint64_t kRecordAlignment = 8;
constexpr uint64_t kRecordGrowthStep = 4096;

// Gives the buffer at least `capacity` bytes of storage, keeping every byte
// of the old storage.  The new block is filled before the old one is freed:
// a failure keeps the old storage, and a source that points into the old
// storage is copied to `at` of the new one while it is still valid.
bool growStorage(EmBuff *buffer, uint64_t capacity, const void *source, uint64_t need, uint64_t at) {
    if (capacity > UINT32_MAX) return false;
    void *grown = qorPtrGlobalAlloc(static_cast<uint32_t>(capacity));
    if (grown == nullptr) return false;
    if (buffer->data != nullptr) std::memcpy(grown, buffer->data, buffer->capacity);
    if (source != nullptr && need != 0) std::memcpy(static_cast<uint8_t *>(grown) + at, source, need);
    qorPtrGlobalFree(buffer->data);
    buffer->data = grown;
    buffer->capacity = static_cast<uint32_t>(capacity);
    return true;
}

// Copies `bytes` of the source to the end of what the buffer holds (after
// emptying it for EMBUFF_REPLACE) and returns where they went; the caller
// counts them in.  The storage grows by `growth` bytes when the `room`
// bytes from that end would reach or pass its capacity: an append that
// would exactly fill the storage grows it too.  Null, with error 300, when
// the storage cannot grow.
uint8_t *placeAtEnd(EmBuff *buffer, uint32_t mode, const void *source, uint64_t bytes, uint64_t room,
                    uint64_t growth) {
    if (mode == EMBUFF_REPLACE) ResetBuff(buffer);
    // A buffer without storage holds nothing, whatever its counters say.
    if (buffer->data == nullptr) {
        buffer->capacity = 0;
        ResetBuff(buffer);
    }
    const uint64_t at = buffer->used;
    if (at + room >= buffer->capacity) {
        if (!growStorage(buffer, buffer->capacity + growth, source, bytes, at)) {
            reportNoMemory(lpEmulData, 0);
            return nullptr;
        }
    } else if (source != nullptr && bytes != 0) {
        // The source may lie inside the storage itself.
        std::memmove(static_cast<uint8_t *>(buffer->data) + at, source, bytes);
    }
    return static_cast<uint8_t *>(buffer->data) + at;
}

EmBuff *saveBuffer() {
    return lpEmulData == nullptr ? nullptr : &lpEmulData->pointBuffers[EmSaveBuff];
}

constexpr uint32_t kPoint3DSize = sizeof(Vfvpoint3D);

// Points of a 3D point list that the buffer really holds: its count, but no
// more than its used bytes cover.
uint32_t heldPoints3D(const EmBuff *buffer, uint32_t count) {
    uint32_t held = buffer->used / kPoint3DSize;
    return count < held ? count : held;
}

}  // namespace

extern "C" {

int32_t EmBuffData(EmBuff *buffer, const void *source, uint32_t count, uint32_t item_size, uint32_t mode) {
    const uint64_t need = uint64_t{count} * item_size;
    uint8_t *at = placeAtEnd(buffer, mode, source, need, need, need + kGrowthSlack);
    if (at == nullptr) return 0;
    buffer->used = static_cast<uint32_t>(buffer->used + need);
    buffer->count += count;
    return 1;
}

int32_t EmBuffDataPad(EmBuff *buffer, const void *source, uint32_t size, uint32_t mode) {
    const uint64_t padded = (uint64_t{size} + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
    const uint64_t step = padded > kRecordGrowthStep ? padded : kRecordGrowthStep;
    uint8_t *record = placeAtEnd(buffer, mode, source, size, padded, step);
    if (record == nullptr) return 0;
    std::memset(record + size, 0, static_cast<size_t>(padded - size));
    buffer->used = static_cast<uint32_t>(buffer->used + padded);
    buffer->count += 1;
    return 1;
}

void ResetBuff(EmBuff *buffer) {
    buffer->used = 0;
    buffer->count = 0;
}

int32_t SavePoints3D(EmBuff *buffer) {
    EmBuff *save = saveBuffer();
    if (save == nullptr) return 0;
    return EmBuffData(save, buffer->data, heldPoints3D(buffer, buffer->count), kPoint3DSize, EMBUFF_REPLACE);
}

int32_t RestorePoints3D(EmBuff *buffer) {
    EmBuff *save = saveBuffer();
    if (save == nullptr) return 0;
    return EmBuffData(buffer, save->data, heldPoints3D(save, buffer->count), kPoint3DSize, EMBUFF_REPLACE);
}

}  // extern "C"
