// Markers the driver cannot draw: the fixed table of marker shapes, one row
// per marker type from -41 to 5, and the emulators that draw a shape at
// each position of a polymarker, 2D or 3D.
#ifndef TWEM_SRC_EMULATOR_CURVES_MARKERS_INTERNAL_H
#define TWEM_SRC_EMULATOR_CURVES_MARKERS_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/embuff.h"

// A point of a shape, in the shape's square of 256 units centred on
// (128, 128); the flag is the edge flag the point carries.
struct EmMarkerShapePoint {
    int16_t x, y;
    uint16_t flag;
};

// How a marker type is drawn: element 0x401 (polyline), 0x402 (disjoint
// polyline), 0x407 (polygon) or 0x408 (polygon set), or 0 for no shape.
// Lines draw the first and the second list one after the other; polygons
// draw both, the second behind the first, as one outline whose edge flags
// split it into its parts.  A second count of 0 means no second list.
struct EmMarkerShape {
    uint32_t element;
    uint32_t firstCount;
    const EmMarkerShapePoint *first;
    uint32_t secondCount;
    const EmMarkerShapePoint *second;
};

constexpr int32_t kEmLowestMarkerType = -41;
constexpr int32_t kEmHighestMarkerType = 5;
constexpr int32_t kEmMarkerTypes = kEmHighestMarkerType - kEmLowestMarkerType + 1;
// The shape's centre and the extent that a marker's size spans.
constexpr double kEmMarkerShapeCentre = 128.0;
constexpr double kEmMarkerShapeExtent = 200.0;
// The most points a shape's two lists hold together (the letter S in its
// circle).
constexpr uint32_t kEmMostMarkerShapePoints = 88;

extern "C" {

// The row of a marker type; null for a type outside -41 .. 5.
TWEM_API const EmMarkerShape *EmMarkerShapeOf(int32_t type);

// One marker of the current type, size and colour at each of the n
// positions (already transformed), drawn in lines or polygons of the marker
// colour; the line, edge and fill attributes are as before afterwards.
// A type without a shape draws nothing.  Returns 0.
TWEM_API int32_t em_pm(int32_t n, const Vfvpoint *points);
// The same at n 3D positions (not transformed), handed to the 3D output.
TWEM_API int32_t em_pm3d(int32_t n, const Vfvpoint3D *points);

}  // extern "C"

#endif
