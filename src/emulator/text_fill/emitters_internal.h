// The emitters at the end of the emulator's 2D drawing road: polylines,
// polygons, polygon sets and disjoint polylines to the real driver on the
// second context, the polygon ones with the fills the driver cannot do,
// and the 3D polygon set handed to the projection through views.  Also the
// sending of a point list that the point-list handlers share with the
// emitters.
#ifndef TWEM_SRC_EMULATOR_TEXT_FILL_EMITTERS_INTERNAL_H
#define TWEM_SRC_EMULATOR_TEXT_FILL_EMITTERS_INTERNAL_H

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "twem/embuff.h"

// The element a converted point list goes out as.
enum class EmPointElement {
    Polyline,          // CLine, 16-byte slots; longer lists are split
    DisjointPolyline,  // CDisjLine, 16-byte slots; longer lists are split into whole pairs
    Polygon,           // CPolygon, 16-byte slots; longer outlines are refused
    PolygonSet,        // CPolygonSet, 24-byte slots with the edge flag; longer sets are refused
    Polymarker,        // CMarker, 16-byte slots; longer lists are split
};

// The most points one element carries: the writers count points in 16
// bits.  A polygon set from the emitters keeps one slot in reserve.
constexpr int32_t kEmMaxElementPoints = 32767;
constexpr int32_t kEmMaxEmittedPolygonSetPoints = 32766;

// A point-list element whose points go out as the record holds them: where
// the second context writes 2.0 float64 points and the record's points
// already hold the flag and pad bytes its writer writes, the bytes it would
// send are the record's own, so the record goes to the driver as it
// stands, under the header words the second context's element carries
// (restored afterwards), with the second context's error code, pending
// error and count as for its own element.  False, with nothing sent, where
// the record's bytes are not those (another code than the kind's, a length
// of part points, more points than one element carries, another writer or
// VDC layout, other flag or pad bytes): the caller sends the points.
bool forwardPointRecord(EmulData *e, EmPointElement kind, CgiElementBuffer *element);

// Writes x and y of n points (and the edge flags of a polygon set) in the
// second context's VDC encoding, as _CDOUBLE_to_Cvdc converts them, and
// sends the element there, n <= 0 as an element of no point.  A list that
// one element can carry goes out whole, a disjoint polyline of an odd count
// too.  A longer polyline is sent as several polylines that share their end
// points, a longer disjoint polyline as several of whole pairs, a longer
// polymarker as several polymarkers; a polygon
// or polygon set of more than `limit` points is not sent and error 301 goes
// to the producer.  The points go from the reals straight into the element;
// only a second context whose point writer cannot take them so gets them
// converted into slots first, in a block of the emulator: when that block
// cannot be had, error 300 goes to the producer and nothing is sent.
void sendPointElement(EmulData *e, EmPointElement kind, int32_t n, const Vfvpoint *points,
                      int32_t limit = kEmMaxElementPoints);

extern "C" {

// Each returns n.  n <= 0 sends nothing.
// A polyline; while a warp is active its points are bent in place first.
TWEM_API int32_t epl(int32_t n, Vfvpoint *points);
// A polygon, with the fill emulated when the driver cannot fill it; the
// caller's points are left as they are.
TWEM_API int32_t epg(int32_t n, const Vfvpoint *points);
// A polygon set (flags are edge flags), as epg; more than 32,766 points
// give error 301 instead of the element.
TWEM_API int32_t epgs(int32_t n, const Vfvpoint *points);
// Pairs of points as separate two-point polylines; an odd n draws nothing.
TWEM_API int32_t edpl(int32_t n, Vfvpoint *points);
// A 3D polygon set, projected through the views when the picture holds 3D
// content that the driver does not draw itself; otherwise nothing.
TWEM_API void epgs3D(int32_t n, const Vfvpoint3D *points);

}  // extern "C"

#endif
