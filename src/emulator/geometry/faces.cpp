// The output of a 3D object's buffered outline: cut face by face at the
// attribute runs that begin a new face, expanded from vertex indexes, and
// rebuilt with its buffered 3-point arcs flattened in place.  Every index
// and arc position comes from the producer and is checked against the
// points the object buffer holds.

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "twem/arcs3d.h"
#include "twem/emulator.h"
#include "twem/projection.h"
#include "twem/support.h"
#include "twem/views.h"

namespace {

constexpr uint32_t kPointBytes = sizeof(Vfvpoint3D);

const Vfvpoint3D *pointsOf(const EmBuff &buffer) { return static_cast<const Vfvpoint3D *>(buffer.data); }

// Draws `count` points of the buffer from `start` on as one face with its
// runs; nothing when the buffer no longer holds them.
void drawFace(EmulData *e, const EmBuff *buffer, uint32_t start, uint32_t count, const EmAttrRun *runs,
              uint32_t runCount, uint32_t flags) {
    if (uint64_t{start} + count > buffer->count) return;
    EmBuff &face = e->pointBuffers[EmFaceBuff];
    if (EmBuffData(&face, pointsOf(*buffer) + start, count, kPointBytes, EMBUFF_REPLACE) == 0) return;
    EmulPoly(&face, flags, runs, runCount);
}

// Appends up to `count` points of the object buffer from `from` on, as many
// as it holds; the number appended.
uint32_t appendPoints(EmBuff &to, const EmBuff &object, uint32_t from, uint32_t count) {
    if (from >= object.count || count == 0) return 0;
    if (count > object.count - from) count = object.count - from;
    return EmBuffData(&to, pointsOf(object) + from, count, kPointBytes, EMBUFF_APPEND) != 0 ? count : 0;
}

// Flattens the arc whose three points start at `at` onto the end of the
// buffer; the points added.  An arc whose points the object buffer does
// not hold adds none.
uint32_t appendArc(EmBuff &to, const EmBuff &object, uint32_t at, int32_t coarse) {
    if (object.count < 3 || at > object.count - 3) return 0;
    const uint32_t before = to.count;
    EmulateCircArc3Pt3D(pointsOf(object) + at, &to, coarse);
    return to.count - before;
}

// The arc positions as the object buffer's index buffer holds them.
struct ArcPositions {
    const uint32_t *at;
    uint32_t count;
    // Position a, or none (the largest value) past the last.
    uint32_t operator[](uint32_t a) const { return a < count ? at[a] : UINT32_MAX; }
};

}  // namespace

extern "C" {

EmAttrRun *VerifyAtts(uint32_t n, EmBuff *runs) {
    if (n == 0 || runs == nullptr || runs->data == nullptr || runs->count == 0) return nullptr;
    auto *records = static_cast<EmAttrRun *>(runs->data);
    uint64_t covered = 0;
    for (uint32_t k = 0; k < runs->count; ++k) covered += records[k].count;
    return covered == n ? records : nullptr;
}

void SendFaces(EmBuff *buffer, uint32_t flags) {
    EmulData *e = lpEmulData;
    if (e == nullptr || buffer == nullptr) return;
    EmBuff &runBuffer = e->pointBuffers[EmAttrRunBuff];
    const EmAttrRun *runs = VerifyAtts(buffer->count, &runBuffer);
    if (runs == nullptr) {
        EmulPoly(buffer, flags, nullptr, 0);
        return;
    }
    const uint32_t runCount = runBuffer.count;
    uint32_t faceStart = 0, faceCount = 0, firstRun = 0;
    for (uint32_t k = 0; k < runCount; ++k) {
        // The first run always belongs to the first face: a face of no
        // points is never drawn.
        if (runs[k].newFace != 0 && faceCount != 0) {
            drawFace(e, buffer, faceStart, faceCount, runs + firstRun, k - firstRun, flags);
            faceStart += faceCount;
            faceCount = runs[k].count;
            firstRun = k;
        } else {
            faceCount += runs[k].count;
        }
    }
    if (faceCount != 0) drawFace(e, buffer, faceStart, faceCount, runs + firstRun, runCount - firstRun, flags);
}

void SendIFaces(uint32_t flags) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    const EmBuff &indexes = e->pointBuffers[EmIndexBuff];
    const EmBuff &object = e->pointBuffers[EmObjectBuff];
    EmBuff &work = e->pointBuffers[EmWorkBuff];
    const uint32_t n = indexes.count;
    if (n == 0 || indexes.data == nullptr) return;
    if (EmBuffData(&work, nullptr, n, kPointBytes, EMBUFF_REPLACE) == 0) return;
    const auto *index = static_cast<const uint32_t *>(indexes.data);
    auto *out = static_cast<Vfvpoint3D *>(work.data);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; ++k) {
        // 1-based; an index outside the buffered points is left out.
        if (index[k] < 1 || index[k] > object.count) continue;
        out[kept++] = pointsOf(object)[index[k] - 1];
    }
    work.count = kept;
    work.used = kept * kPointBytes;
    if ((flags & EM_POLY_ONE_OUTLINE) != 0)
        EmulPoly(&work, flags & ~EM_POLY_ONE_OUTLINE, nullptr, 0);
    else
        SendFaces(&work, flags);
}

// With runs, the runs are walked in order with the position of the next
// arc relative to the run being walked: a run the arc does not begin in is
// copied whole; the run it begins in gives way to the flattened arc alone
// (its points before the arc are not copied), grows by the arc's points,
// and when it is not a run of 2 passes its width on to the run after it,
// which is passed over.  The next arc's position is then taken as it
// stands in the index buffer.  This is the outline stored objects were
// drawn with, and is kept.
void MergeArcs(EmBuff *object, EmBuff *arcs, EmBuff *runs) {
    EmulData *e = lpEmulData;
    if (e == nullptr || object == nullptr || arcs == nullptr) return;
    EmBuff &work = e->pointBuffers[EmWorkBuff];
    int32_t coarse = extrusionEmulated(e) ? 1 : 0;
    ResetBuff(&work);
    const ArcPositions position{static_cast<const uint32_t *>(arcs->data), arcs->data != nullptr ? arcs->count : 0};

    if (runs != nullptr && runs->count != 0 && runs->data != nullptr) {
        auto *run = static_cast<EmAttrRun *>(runs->data);
        uint32_t a = 0, consumed = 0, rel = position[0];
        for (uint32_t k = 0; k < runs->count; ++k) {
            if (rel >= run[k].count) {
                consumed += appendPoints(work, *object, consumed, run[k].count);
                rel -= run[k].count;
                continue;
            }
            const uint32_t given = run[k].count;
            run[k].count += appendArc(work, *object, position[a], coarse);
            if (given != 2 && k + 1 < runs->count) {
                run[k + 1].width = run[k].width;
                ++k;
            }
            consumed += 3;
            ++a;
            rel = position[a];
        }
        return;
    }

    if (HasWideLine() != 0) coarse = 1;
    uint32_t consumed = 0;
    for (uint32_t a = 0; a < position.count; ++a) {
        const uint32_t at = position[a];
        if (at > consumed) appendPoints(work, *object, consumed, at - consumed);
        appendArc(work, *object, at, coarse);
        const uint64_t next = uint64_t{at} + 3;
        if (next > consumed) consumed = next < object->count ? static_cast<uint32_t>(next) : object->count;
    }
    if (consumed < object->count) appendPoints(work, *object, consumed, object->count - consumed);
}

}  // extern "C"
