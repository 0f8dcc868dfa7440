// The squeezing of repeated points out of a point list: flattened curves
// and collected paths often give the same point twice in a row.

#include "emulator/curves/curves_internal.h"

extern "C" {

int32_t EmElimPts(int32_t n, Vfvpoint *points) {
    if (points == nullptr || n <= 0) return 0;
    int32_t kept = 1;
    for (int32_t i = 1; i < n; ++i) {
        // Compared with the point before it in the input, which a run of
        // equal points leaves equal to the last one kept.
        if (points[i].x == points[i - 1].x && points[i].y == points[i - 1].y) continue;
        // Only x and y move: the flag of each slot stays where it is.
        points[kept].x = points[i].x;
        points[kept].y = points[i].y;
        ++kept;
    }
    return kept;
}

}  // extern "C"
