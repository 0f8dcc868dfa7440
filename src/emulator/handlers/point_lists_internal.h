// The frame the point-list primitive handlers share (polylines, disjoint
// polylines, polygons, polygon sets and polymarkers), and the current
// position as every 2D primitive handler applies it.
#ifndef TWEM_SRC_EMULATOR_HANDLERS_POINT_LISTS_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_POINT_LISTS_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/embuff.h"
#include "twem/element.h"

// What distinguishes the point-list handlers.
struct PointListPrimitive {
    EmPointElement element;                   // what the driver is sent
    int32_t function;                         // asked of Emulate
    uint16_t positionBits;                    // current-position mode bits honoured
    int32_t (*emulate)(int32_t, Vfvpoint *);  // the routing when emulated
    bool keepsFirstPoint;                     // the current position replaces the first point only for drawing
};

// The current-position bits a primitive honours, on its transformed
// points: the first point replaced by the position (bit 2), the points
// after it taken relative to the one before (the relative bit), the last
// point kept as the position (bit 1).  True when the first point was
// replaced.
bool applyCurrentPosition(EmulData *e, Vfvpoint *points, int32_t n, uint16_t honoured);

// Offers the element to the structure stores, transforms its points,
// applies the current position, then lets the driver draw the primitive or
// hands it to its emulation.
CgiElementBuffer *handlePointList(CgiElementBuffer *element, const PointListPrimitive &primitive);

#endif
