// What the 3D arc, curve and ray routines share.
#ifndef TWEM_SRC_EMULATOR_GEOMETRY_CURVES3D_INTERNAL_H
#define TWEM_SRC_EMULATOR_GEOMETRY_CURVES3D_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"

// The views the routines go through: the committed ones, never more than
// the array holds.
inline uint32_t committedViews(const EmulData *e) {
    if (e->views.array == nullptr || e->views.count <= 0) return 0;
    const auto count = static_cast<uint32_t>(e->views.count);
    return count < e->views.capacity ? count : e->views.capacity;
}

#endif
