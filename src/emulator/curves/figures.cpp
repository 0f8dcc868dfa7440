// The figure buffers: opening, appending to, closing sub-figures of and
// ending an emulated figure.  Each buffer keeps its points in a block of its
// own, grown as the figure needs; a figure whose block cannot grow drops the
// points that did not fit, says so once, and ends without drawing.

#include "emulator/curves/figures_internal.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/routing_internal.h"
#include "twem/memory.h"

namespace {

// The records a buffer's first block holds.
constexpr uint64_t kFirstBlockRecords = 256;
// Finished sub-figures are taken only while the buffer stays within this
// many bytes.
constexpr uint64_t kFinishedSubFigureBytes = 32766;

bool closesSubFigure(uint16_t flag) { return flag == EM_EDGE_CLOSE_INVISIBLE || flag == EM_EDGE_CLOSE_VISIBLE; }

bool collectingNothing(const EmulData *e) { return (e->state & EMUL_STATE_PROTECTION_REGION) != 0; }

// The buffer of the points the picture holds: 3D once it has 3D content.
EmFigureBuffer &bufferInUse(EmulData *e) {
    return e->flags3D.content3D != 0 ? e->figures.buffer3D : e->figures.buffer2D;
}

template <typename Record>
Record *recordsOf(EmFigureBuffer &buffer) {
    return reinterpret_cast<Record *>(buffer.points);
}

// Room for `more` records after those buffered, in a block of at most
// `mostBytes` bytes.  A block too small is replaced by one at least twice
// its size, the buffered records copied over; while no larger block can be
// had the old one stays, and overflow is set.
bool makeRoom(EmFigureBuffer &buffer, uint64_t stride, uint64_t more, uint64_t mostBytes) {
    const uint64_t needed = buffer.count + more;
    if (needed * stride <= buffer.capacity) return true;
    buffer.overflow = 1;
    if (needed * stride > mostBytes) return false;
    const uint64_t records = std::max({needed, 2 * (buffer.capacity / stride), kFirstBlockRecords});
    const uint64_t bytes = std::min(records * stride, mostBytes / stride * stride);
    auto *fresh = static_cast<uint8_t *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)));
    if (fresh == nullptr) return false;
    if (buffer.points != nullptr) {
        std::memcpy(fresh, buffer.points, buffer.count * stride);
        qorPtrGlobalFree(buffer.points);
    }
    buffer.points = fresh;
    buffer.capacity = static_cast<uint32_t>(bytes);
    buffer.overflow = 0;
    return true;
}

// Appends n records, the i-th made by make(i), unless the buffer has
// overflowed already.  Records that do not fit are dropped with error 300.
// Returns whether they were appended.
template <typename Record, typename Make>
bool appendRecords(EmulData *e, EmFigureBuffer &buffer, int32_t n, uint64_t mostBytes, Make make) {
    if (n <= 0 || buffer.overflow != 0) return false;
    if (!makeRoom(buffer, sizeof(Record), static_cast<uint64_t>(n), mostBytes)) {
        reportNoMemory(e, 0);
        return false;
    }
    Record *at = recordsOf<Record>(buffer) + buffer.count;
    for (int32_t i = 0; i < n; ++i) at[i] = make(i);
    buffer.count += static_cast<uint32_t>(n);
    return true;
}

Vfvpoint visible2D(double x, double y) {
    Vfvpoint p{};
    p.x = x;
    p.y = y;
    p.flag = EM_EDGE_VISIBLE;
    return p;
}

Vfvpoint3D visible3D(double x, double y, double z) {
    Vfvpoint3D p{};
    p.x = x;
    p.y = y;
    p.z = z;
    p.flag = EM_EDGE_VISIBLE;
    return p;
}

// Closes the sub-figure of a buffer of Record points: a copy of its first
// point (taken before the block can move) goes at the end, and the last
// point then closes.
template <typename Record>
void closeSubFigure(EmulData *e, EmFigureBuffer &buffer) {
    if (buffer.count <= static_cast<uint64_t>(buffer.subFigureStart) + 1) return;
    const Record first = recordsOf<Record>(buffer)[buffer.subFigureStart];
    if (!closesSubFigure(first.flag)) {
        appendRecords<Record>(e, buffer, 1, UINT32_MAX, [&](int32_t) {
            Record copy = first;
            copy.flag = EM_EDGE_VISIBLE;
            return copy;
        });
        recordsOf<Record>(buffer)[buffer.count - 1].flag = EM_EDGE_CLOSE_VISIBLE;
    }
    buffer.subFigureStart = buffer.count;
}

}  // namespace

void freeFigureBuffers(EmulData *e) {
    for (EmFigureBuffer *buffer : {&e->figures.buffer2D, &e->figures.buffer3D}) {
        if (buffer->points != nullptr) qorPtrGlobalFree(buffer->points);
        *buffer = EmFigureBuffer{};
    }
}

extern "C" {

void em_begf(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr || collectingNothing(e)) return;
    EmFigureBuffer &buffer = bufferInUse(e);
    buffer.count = 0;
    buffer.subFigureStart = 0;
    buffer.overflow = 0;
    e->flags.figureOpen = 1;
}

void em_clf(int32_t) {
    EmulData *e = lpEmulData;
    if (e == nullptr || collectingNothing(e)) return;
    if (e->flags3D.content3D != 0)
        closeSubFigure<Vfvpoint3D>(e, e->figures.buffer3D);
    else
        closeSubFigure<Vfvpoint>(e, e->figures.buffer2D);
}

void em_endf(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr || collectingNothing(e)) return;
    // Cleared first, so that the routing draws the figure instead of
    // collecting it again.
    e->flags.figureOpen = 0;
    EmFigureBuffer &buffer = bufferInUse(e);
    if (buffer.count > 0 && buffer.overflow == 0) {
        em_clf(0);
        const auto n = static_cast<int32_t>(buffer.count);
        if (&buffer == &e->figures.buffer3D)
            em_pgs3D(n, recordsOf<Vfvpoint3D>(buffer));
        else
            em_pgs(n, recordsOf<Vfvpoint>(buffer));
    }
    buffer.count = 0;
}

void em_buf_fig(int32_t n, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr) return;
    if (e->flags3D.content3D != 0) {
        appendRecords<Vfvpoint3D>(e, e->figures.buffer3D, n, UINT32_MAX,
                                  [&](int32_t i) { return visible3D(points[i].x, points[i].y, 0.0); });
        return;
    }
    appendRecords<Vfvpoint>(e, e->figures.buffer2D, n, UINT32_MAX,
                            [&](int32_t i) { return visible2D(points[i].x, points[i].y); });
}

void em_buf_fig3D(int32_t n, const Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr) return;
    appendRecords<Vfvpoint3D>(e, e->figures.buffer3D, n, UINT32_MAX,
                              [&](int32_t i) { return visible3D(points[i].x, points[i].y, points[i].z); });
}

void em_buf_figF(int32_t n, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr) return;
    EmFigureBuffer &buffer = e->figures.buffer2D;
    if (appendRecords<Vfvpoint>(e, buffer, n, kFinishedSubFigureBytes, [&](int32_t i) { return points[i]; }))
        buffer.subFigureStart = buffer.count;
}

}  // extern "C"
