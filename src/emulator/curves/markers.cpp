// Markers the driver cannot draw, drawn as their shapes from the marker
// shape table: each shape is placed with its centre on the marker's
// position, scaled so that its standard extent of 200 units spans the
// marker size, and drawn in lines or polygons of the marker colour.  The
// shapes are placed in scratch points of their own, never in storage that
// a figure being collected or an element uses, and nothing is allocated.

#include "emulator/curves/markers_internal.h"

#include <algorithm>
#include <cmath>

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/routing_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/attribute_send.h"
#include "twem/catalogue.h"
#include "twem/emulator.h"
#include "twem/projection.h"

namespace {

constexpr int32_t kSolidLine = 1;
constexpr uint16_t kCapKind = 0;

// The marker entry an aspect's selector picks.
const EmMarkerBundle &markerEntry(const EmulData *e, uint32_t selector) {
    return selectedEntry(e->attributes.marker.entries, selector);
}

bool drawnAsLines(const EmMarkerShape &shape) {
    return shape.element == CGI_EL_POLYLINE || shape.element == CGI_EL_DISJOINT_POLYLINE;
}

// The scale of a shape unit: the marker size over the standard extent,
// negated on an axis the VDC extent runs backwards along, so that a shape
// keeps its orientation on the device.
struct ShapeScale {
    double x, y;
};
ShapeScale shapeScale(const EmulData *e, double size) {
    ShapeScale s{size / kEmMarkerShapeExtent, size / kEmMarkerShapeExtent};
    if (e->vdcExtent[1].x <= e->vdcExtent[0].x) s.x = -s.x;
    if (e->vdcExtent[1].y <= e->vdcExtent[0].y) s.y = -s.y;
    return s;
}

// The line, edge and fill records the shapes are drawn with, sent before
// the first shape: solid lines and edges of width 0 and solid interiors,
// all in the marker colour.  The records that were current are kept and
// sent back by the destructor, so that whatever is drawn after the
// markers keeps its attributes, on the driver and in the emulator.
class MarkerAttributes {
public:
    MarkerAttributes(EmulData *e, const EmMarkerShape &shape) : lines_(drawnAsLines(shape)) {
        const EmColour colour = markerEntry(e, e->attributes.marker.colourSelector).colour;
        if (lines_) {
            keptLine_ = e->attributes.line;
            EmLineAttrRec line{};
            line.entries[0].lineType = kSolidLine;
            line.entries[0].lineWidth = 0.0;
            line.entries[0].colour = colour;
            line.startCap = EmLineEnd{kCapKind, 1.0, 1.0};
            line.endCap = EmLineEnd{kCapKind, 1.0, 1.0};
            ems_lnatr(&line);
            return;
        }
        keptEdge_ = e->attributes.edge;
        keptFill_ = e->attributes.fill;
        EmEdgeAttrRec edge{};
        edge.entries[0].edgeType = kSolidLine;
        edge.entries[0].edgeWidth = 0.0;
        edge.entries[0].colour = colour;
        edge.visibility = 1;
        ems_egatr(&edge);
        EmFillAttrRec fill{};
        fill.entries[0].interiorStyle = EMUL_INTERIOR_SOLID;
        fill.entries[0].colour = colour;
        ems_flatr(&fill);
    }
    ~MarkerAttributes() {
        if (lines_) {
            ems_lnatr(&keptLine_);
            return;
        }
        ems_egatr(&keptEdge_);
        ems_flatr(&keptFill_);
    }
    MarkerAttributes(const MarkerAttributes &) = delete;
    MarkerAttributes &operator=(const MarkerAttributes &) = delete;

private:
    bool lines_;
    EmLineAttrRec keptLine_{};
    EmEdgeAttrRec keptEdge_{};
    EmFillAttrRec keptFill_{};
};

// Writes the list's points placed at the position into out: the shape's
// centre on (px, py), each unit scaled.  Returns the end of what it wrote.
Vfvpoint *place(const EmMarkerShapePoint *list, uint32_t count, double px, double py, ShapeScale s, Vfvpoint *out) {
    for (uint32_t i = 0; i < count; ++i) {
        *out = Vfvpoint{};
        out->x = px + (list[i].x - kEmMarkerShapeCentre) * s.x;
        out->y = py + (list[i].y - kEmMarkerShapeCentre) * s.y;
        out->flag = list[i].flag;
        ++out;
    }
    return out;
}

// One placed list (or both lists of a polygon) drawn through the routing,
// which an open figure, a warp or an emulated fill needs, or straight
// through the emitters.
void drawShape(uint32_t element, bool routed, int32_t n, Vfvpoint *points) {
    switch (element) {
    case CGI_EL_POLYLINE: routed ? em_pl(n, points) : epl(n, points); break;
    case CGI_EL_DISJOINT_POLYLINE: routed ? em_dpl(n, points) : edpl(n, points); break;
    case CGI_EL_POLYGON: routed ? em_pg(n, points) : epg(n, points); break;
    case CGI_EL_POLYGON_SET: routed ? em_pgs(n, points) : epgs(n, points); break;
    default: break;
    }
}

// The marker size a 3D marker is drawn at: in scaled mode, unless the
// driver draws 3D itself, a size relative to the VDC extent (mode 1: of its
// larger side, other modes: of its height), in hundredths.
double size3D(const EmulData *e, double size) {
    if (e->flags3D.driverDoes3D != 0 || e->attributes.markerSizeSpecMode == 0) return size;
    const double width = std::abs(e->vdcExtent[1].x - e->vdcExtent[0].x);
    const double height = std::abs(e->vdcExtent[1].y - e->vdcExtent[0].y);
    const double reference = e->attributes.markerSizeSpecMode == 1 ? std::max(width, height) : height;
    return size * reference / 100.0;
}

// A list placed around the 3D position into the 3D object buffer, in the
// plane z = p.z: every point with flag 1 for lines, the table's flags for
// polygons.  False when the buffer cannot take it.
bool place3D(EmulData *e, const EmMarkerShapePoint *first, uint32_t firstCount, const EmMarkerShapePoint *second,
             uint32_t secondCount, const Vfvpoint3D &p, ShapeScale s, bool lines) {
    Vfvpoint flat[kEmMostMarkerShapePoints];
    Vfvpoint *end = place(first, firstCount, p.x, p.y, s, flat);
    if (second != nullptr) end = place(second, secondCount, p.x, p.y, s, end);
    Vfvpoint3D placed[kEmMostMarkerShapePoints];
    const auto count = static_cast<uint32_t>(end - flat);
    for (uint32_t i = 0; i < count; ++i) {
        placed[i] = Vfvpoint3D{};
        placed[i].x = flat[i].x;
        placed[i].y = flat[i].y;
        placed[i].z = p.z;
        placed[i].flag = lines ? uint16_t{EM_EDGE_VISIBLE} : flat[i].flag;
    }
    return EmBuffData(&e->pointBuffers[EmObjectBuff], placed, count, sizeof(Vfvpoint3D), EMBUFF_REPLACE) != 0;
}

// The 3D object buffer's shape to the 3D output, which applies the
// modelling transforms: the flags say what it is (8 polyline, 0x800
// disjoint polyline, 4 polygon, 4 | 0x400 polygon set).
void draw3D(EmulData *e, uint32_t flags) { EmulPoly(&e->pointBuffers[EmObjectBuff], flags, nullptr, 0); }

uint32_t outputFlags3D(uint32_t element) {
    switch (element) {
    case CGI_EL_POLYLINE: return 0x8;
    case CGI_EL_DISJOINT_POLYLINE: return 0x800;
    case CGI_EL_POLYGON: return 0x4;
    default: return 0x4 | 0x400;
    }
}

}  // namespace

extern "C" {

int32_t em_pm(int32_t n, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n < 1 || points == nullptr) return 0;
    const EmMarkerAttrRec &marker = e->attributes.marker;
    const EmMarkerShape *shape = EmMarkerShapeOf(markerEntry(e, marker.typeSelector).markerType);
    if (shape == nullptr || shape->element == 0) return 0;
    const ShapeScale s = shapeScale(e, markerEntry(e, marker.sizeSelector).markerSize);
    // Emulate(-1): an open emulated figure, an active warp or a fill the
    // driver cannot do.
    const bool routed = Emulate(EMUL_FUNC_POINT_LISTS) != 0;

    const MarkerAttributes attributes(e, *shape);
    // The positions are already transformed: the shape is placed on the
    // device around them, at the marker's own size, and not transformed
    // again.
    Vfvpoint scratch[kEmMostMarkerShapePoints];
    for (int32_t k = 0; k < n; ++k) {
        const double px = points[k].x, py = points[k].y;
        if (drawnAsLines(*shape)) {
            place(shape->first, shape->firstCount, px, py, s, scratch);
            drawShape(shape->element, routed, static_cast<int32_t>(shape->firstCount), scratch);
            if (shape->secondCount == 0) continue;
            place(shape->second, shape->secondCount, px, py, s, scratch);
            drawShape(shape->element, routed, static_cast<int32_t>(shape->secondCount), scratch);
        } else {
            Vfvpoint *end = place(shape->first, shape->firstCount, px, py, s, scratch);
            place(shape->second, shape->secondCount, px, py, s, end);
            drawShape(shape->element, routed, static_cast<int32_t>(shape->firstCount + shape->secondCount), scratch);
        }
    }
    return 0;
}

int32_t em_pm3d(int32_t n, const Vfvpoint3D *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n < 1 || points == nullptr) return 0;
    const EmMarkerAttrRec &marker = e->attributes.marker;
    const EmMarkerShape *shape = EmMarkerShapeOf(markerEntry(e, marker.typeSelector).markerType);
    if (shape == nullptr || shape->element == 0) return 0;
    const ShapeScale s = shapeScale(e, size3D(e, markerEntry(e, marker.sizeSelector).markerSize));
    const uint32_t flags = outputFlags3D(shape->element);

    const MarkerAttributes attributes(e, *shape);
    // The positions are not transformed: the shape is placed around each
    // in its own plane and the 3D output transforms it with the position.
    for (int32_t k = 0; k < n; ++k) {
        if (drawnAsLines(*shape)) {
            if (place3D(e, shape->first, shape->firstCount, nullptr, 0, points[k], s, true)) draw3D(e, flags);
            if (shape->secondCount != 0 &&
                place3D(e, shape->second, shape->secondCount, nullptr, 0, points[k], s, true))
                draw3D(e, flags);
        } else if (place3D(e, shape->first, shape->firstCount, shape->second, shape->secondCount, points[k], s,
                           false)) {
            draw3D(e, flags);
        }
    }
    return 0;
}

}  // extern "C"
