// Rectangles the driver cannot draw, as polygons through the routing.

#include "emulator/curves/curves_internal.h"

#include "emulator/curves/routing_internal.h"

extern "C" {

void em_rect(const Vfvpoint *corners) {
    if (corners == nullptr) return;
    const Vfvpoint &a = corners[0], &b = corners[1];
    if (a.x == b.x || a.y == b.y) {
        // No width or no height: the corners as given, as a polyline.
        Vfvpoint line[2] = {a, b};
        em_pl(2, line);
        return;
    }
    Vfvpoint outline[5] = {};
    const double xs[5] = {a.x, b.x, b.x, a.x, a.x}, ys[5] = {a.y, a.y, b.y, b.y, a.y};
    for (int i = 0; i < 5; ++i) {
        outline[i].x = xs[i];
        outline[i].y = ys[i];
        outline[i].flag = i < 4 ? EM_EDGE_VISIBLE : EM_EDGE_CLOSE_VISIBLE;
    }
    em_pg(5, outline);
}

}  // extern "C"
