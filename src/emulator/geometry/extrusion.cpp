// Extrusion of 3D point lists along the extrusion vector, and the edges
// that join a projected or 3D shape to its extruded copy.

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "twem/ellipses3d.h"
#include "twem/emulator.h"
#include "twem/primitives.h"

namespace {

// The most points a buffer can hold with their copies, so that the byte
// count of the copy never wraps.
constexpr uint32_t kMostExtrudedPoints = UINT32_MAX / (2 * sizeof(Vfvpoint3D));

// A 2-point line from points[k] to points[n + k], for each k, written by
// `send` on the second context.
template <typename Point, typename Send>
void drawEdges(const Point *points, int32_t n, Send send) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || points == nullptr) return;
    for (int32_t k = 0; k < n; ++k) {
        const Point pair[2] = {points[k], points[n + k]};
        send(e->second, pair);
    }
}

}  // namespace

extern "C" {

void ExtrudePoints(Vfvpoint3D *points, uint32_t n, const double *vector) {
    if (points == nullptr || vector == nullptr) return;
    for (uint32_t k = 0; k < n; ++k) {
        points[k].x += vector[0];
        points[k].y += vector[1];
        points[k].z += vector[2];
    }
}

int32_t GetPolyExtrusion(EmBuff *buffer, const double *vector) {
    EmulData *e = lpEmulData;
    if (e == nullptr || buffer == nullptr || vector == nullptr) return 0;
    const uint32_t n = buffer->count;
    if (n > kMostExtrudedPoints) {
        reportNoMemory(e, 0);
        return 0;
    }
    EmBuff &save = e->pointBuffers[EmSaveBuff];
    if (buffer == &save) {
        // The copy cannot be built in the buffer it copies: it is reserved
        // behind the points and filled from them.
        if (EmBuffData(buffer, nullptr, n, sizeof(Vfvpoint3D), EMBUFF_APPEND) == 0) return 0;
        auto *points = static_cast<Vfvpoint3D *>(buffer->data);
        for (uint32_t k = 0; k < n; ++k) points[n + k] = points[k];
        ExtrudePoints(points + n, n, vector);
        return 1;
    }
    if (SavePoints3D(buffer) == 0) return 0;
    ExtrudePoints(static_cast<Vfvpoint3D *>(save.data), n, vector);
    return EmBuffData(buffer, save.data, n, sizeof(Vfvpoint3D), EMBUFF_APPEND) != 0 ? 1 : 0;
}

void DrawExtrusion2D(const Cvpoint *points, int32_t n) {
    drawEdges(points, n, [](CGIHANDLE h, const Cvpoint *pair) { CLine(h, 2, pair); });
}

void DrawExtrusion3D(const Cvpoint3D *points, int32_t n) {
    drawEdges(points, n, [](CGIHANDLE h, const Cvpoint3D *pair) { C_Line3D(h, 2, pair); });
}

}  // extern "C"
