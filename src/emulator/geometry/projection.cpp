// The 3D output road: the view orientation matrix, the parallel projection
// through a view's matrix, and the drawing of 3D polylines and outlines as
// LINE 3D on a driver that draws 3D or, projected through every shown view,
// as POLYLINE, POLYGON and POLYGON SET on the second context.
//
// The output buffer (EmOutBuff) is replaced for every primitive and every
// view, so once it has grown steady drawing does not allocate; an emulated
// fill's point array comes from the emulator's reusable blocks.  Each view
// projects the buffer's points straight into the output, leaving them in
// modelling coordinates.

#include "twem/projection.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "emulator/core/attribute_records_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/scratch_internal.h"
#include "emulator/curves/figures_internal.h"
#include "emulator/handlers/attribute_handlers_internal.h"
#include "encoding/context_internal.h"
#include "encoding/convert_internal.h"
#include "twem/attribute_send.h"
#include "twem/attributes.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/ellipses3d.h"
#include "twem/emulator.h"
#include "twem/error_stack.h"
#include "twem/errors.h"
#include "twem/hatching.h"
#include "twem/primitives.h"
#include "twem/support.h"
#include "twem/vecmath.h"

namespace {

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// x', y', z' of (x, y, z) by the matrix's first three rows.
struct Mapped {
    double x, y, z;
};
inline Mapped mapPoint(const double *m, double x, double y, double z) {
    return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
            m[8] * x + m[9] * y + m[10] * z + m[11]};
}
inline Mapped mapVector(const double *m, double x, double y, double z) {
    return {m[0] * x + m[1] * y + m[2] * z, m[4] * x + m[5] * y + m[6] * z, m[8] * x + m[9] * y + m[10] * z};
}
// The point (or vector of three doubles) replaced by its image.
inline Mapped mapPointInPlace(const double *m, Vfvpoint3D &p) {
    const Mapped r = mapPoint(m, p.x, p.y, p.z);
    p.x = r.x;
    p.y = r.y;
    p.z = r.z;
    return r;
}
inline Mapped mapVectorInPlace(const double *m, double *v) {
    const Mapped r = mapVector(m, v[0], v[1], v[2]);
    v[0] = r.x;
    v[1] = r.y;
    v[2] = r.z;
    return r;
}

// The second context, locked once for a whole point list; its VDC slots
// are written as _CDOUBLE_to_Cvdc writes them (NaN and infinities
// saturate).
CgiContext *secondContext() {
    const EmulData *e = lpEmulData;
    return e != nullptr ? CgiGlobalLock(e->second) : nullptr;
}
inline void putVdc(const CgiContext *second, CgiRealSlot &slot, double value) {
    encodeVdc(second, slot.bytes, value, kVdcConverter);
}

// Writes x and y of image(i) into point slot i, for n slots; a flagged
// slot also takes the edge flag of points[i].
template <typename Slot, typename Image>
void writeSlots(uint32_t n, Slot *out, const Vfvpoint3D *points, Image image) {
    const CgiContext *second = secondContext();
    if (second == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) {
        const Mapped m = image(i);
        putVdc(second, out[i].x, m.x);
        putVdc(second, out[i].y, m.y);
        if constexpr (std::is_same_v<Slot, CvpointFlag>) {
            out[i].flag = points[i].flag;
            std::memset(out[i].reserved, 0, sizeof out[i].reserved);
        }
    }
}

// x' and y' of each point by the matrix into the point slots (flagged:
// with the point's edge flag), the points left as they are.  The per-view
// projection through views: the same slots as projecting a copy of the
// points with MapTo2D or MapTo2DFlags, without the copy, whose view
// coordinates nothing reads.
void projectInto(const double *m, const Vfvpoint3D *points, uint32_t n, void *out, bool flagged) {
    const auto image = [m, points](uint32_t i) { return mapPoint(m, points[i].x, points[i].y, points[i].z); };
    if (flagged)
        writeSlots(n, static_cast<CvpointFlag *>(out), points, image);
    else
        writeSlots(n, static_cast<Cvpoint *>(out), points, image);
}

// A point list whose count the writers carry in 16 bits goes out in pieces
// of at most EM_MAX_ELEMENT_POINTS points, each `step` points after the one
// before.
template <typename Write>
void inPieces(uint32_t n, uint32_t step, Write write) {
    uint32_t start = 0;
    for (;;) {
        const uint32_t count = n - start < EM_MAX_ELEMENT_POINTS ? n - start : EM_MAX_ELEMENT_POINTS;
        write(start, count);
        if (start + count >= n) return;
        start += step;
    }
}

// LINE 3D of n converted points, in pieces that share their end points
// when it is longer than one element carries.
void sendLine3D(const EmulData *e, uint32_t n, const Cvpoint3D *points) {
    if (n == 0) return;
    inPieces(n, EM_POLYLINE_PIECE_STEP, [&](uint32_t start, uint32_t count) {
        C_Line3D(e->second, static_cast<int32_t>(count), points + start);
    });
}

// The vector as it is when its squared length is a number above 0.0;
// scaled by its largest component when that square would leave the range
// of doubles (the direction is the same); false for a vector with no
// direction: zero, or with a component that is not a finite number.
bool inRange(const double *vector, double *out) {
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
        out[i] = vector[i];
        if (!std::isfinite(vector[i])) return false;
        if (std::fabs(vector[i]) > largest) largest = std::fabs(vector[i]);
    }
    if (largest == 0.0) return false;
    const double squared = DotProduct(out, out);
    if (squared > 0.0 && std::isfinite(squared)) return true;
    for (int i = 0; i < 3; ++i) out[i] /= largest;
    return true;
}

// The pieces n points go out in, as Send2DPoly sends them: piece(write,
// start, count) for each element, write being CLine or CPolygon.
using PointListWriter = CGIHANDLE (*)(CGIHANDLE, int16_t, const void *);
template <typename Piece>
void forEachPiece(uint32_t flags, uint32_t n, Piece piece) {
    if (n == 0) return;
    if ((flags & EM_POLY_DISJOINT) != 0) {
        for (uint32_t k = 0; k + 1 < n; k += 2) piece(&CLine, k, 2u);
        return;
    }
    if ((flags & EM_POLY_OPEN) != 0) {
        inPieces(n, EM_POLYLINE_PIECE_STEP, [&](uint32_t start, uint32_t count) { piece(&CLine, start, count); });
    } else {
        // Each piece of a long outline is closed as a polygon of its own.
        inPieces(n, EM_MAX_ELEMENT_POINTS, [&](uint32_t start, uint32_t count) { piece(&CPolygon, start, count); });
    }
}

// Projects and sends n points piece by piece through one output piece, so
// that the output stays as small as one element: Send2DPoly of the
// projected points without holding them all.
void sendProjectedPieces(const EmulData *e, const double *matrix, uint32_t flags, uint32_t n,
                         const Vfvpoint3D *points, Cvpoint *out) {
    forEachPiece(flags, n, [&](PointListWriter write, uint32_t start, uint32_t count) {
        projectInto(matrix, points + start, count, out, false);
        write(e->second, static_cast<int16_t>(count), out);
    });
}

// A view is edge-on for areas when it looks along the z axis.
bool looksAlongZ(const EmView &view) { return ViewPlaneIsPerp(&view) != 0; }

EmBuff &pointBuffer(EmulData *e, EmPointBuffer which) { return e->pointBuffers[which]; }

// An area seen edge-on, filled solid in the line colour, the driver's
// interior style and fill colour put back afterwards.
void fillEdgeOn(EmulData *e, uint32_t flags, uint32_t n, const void *output) {
    const EmFillAttrRec &fill = e->attributes.fill;
    const EmLineAttrRec &line = e->attributes.line;
    const uint16_t style = selectedEntry(fill.entries, fill.interiorStyleSelector).interiorStyle;
    const EmColour fillColour = selectedEntry(fill.entries, fill.colourSelector).colour;
    CSetFillIntStyle(e->second, EMUL_INTERIOR_SOLID);
    sendColour(e, &CSetFillColr, selectedEntry(line.entries, line.colourSelector).colour);
    if ((flags & EM_POLY_OUTLINE) != 0) {
        if ((flags & EM_POLY_SET) != 0) {
            // The edge flags travel with the points: the set is filled as
            // it would be drawn, one POLYGON SET.
            if (n > EM_MAX_ELEMENT_POINTS - 1)
                pushError(e, CGI_ERR_ELEMENT_TOO_LONG);
            else
                CPolygonSet(e->second, static_cast<int16_t>(n), output);
        } else {
            Send2DPoly(flags, n, static_cast<const Cvpoint *>(output));
        }
    }
    CSetFillIntStyle(e->second, static_cast<int16_t>(style));
    sendColour(e, &CSetFillColr, fillColour);
}

// The fill the driver cannot do, drawn from the projected outline before
// it: the hatch (other emulated fills draw nothing here), then the
// attribute records put back and sent again, and the interior left empty
// for the outline that follows.
void emulateFill(EmulData *e, uint32_t flags, uint32_t n, uint32_t total, const void *output, Vfvpoint *scratch) {
    const bool flagged = (flags & EM_POLY_SET) != 0;
    const size_t stride = flagged ? sizeof(CvpointFlag) : sizeof(Cvpoint);
    const auto *slots = static_cast<const uint8_t *>(output);
    for (uint32_t i = 0; i < total; ++i) {
        const uint8_t *slot = slots + i * stride;
        scratch[i] = Vfvpoint{};
        scratch[i].x = _Cvdc_to_CDOUBLE(e->second, slot + offsetof(Cvpoint, x));
        scratch[i].y = _Cvdc_to_CDOUBLE(e->second, slot + offsetof(Cvpoint, y));
        uint16_t flag = EM_EDGE_VISIBLE;
        if (flagged) std::memcpy(&flag, slot + offsetof(CvpointFlag, flag), sizeof flag);
        scratch[i].flag = flag;
    }
    const EmFillAttrRec fill = e->attributes.fill;
    const EmEdgeAttrRec edge = e->attributes.edge;
    const EmLineAttrRec line = e->attributes.line;
    if (selectedEntry(fill.entries, fill.interiorStyleSelector).interiorStyle == EMUL_INTERIOR_HATCH) {
        // The outline and, with an extruded copy, the copy each fill their
        // own area.
        em_hatch(static_cast<int32_t>(n), scratch);
        if ((flags & EM_POLY_EXTRUDED) != 0) em_hatch(static_cast<int32_t>(n), scratch + n);
    }
    ems_flatr(&fill);
    ems_egatr(&edge);
    ems_lnatr(&line);
    CSetFillIntStyle(e->second, EMUL_INTERIOR_EMPTY);
}

}  // namespace

extern "C" {

void GenerateVOM(const double *reference, const double *normal, const double *up, double *matrix) {
    if (reference == nullptr || normal == nullptr || up == nullptr || matrix == nullptr) return;
    double n[3];
    // A normal with no direction (zero, or not numbers) looks down the z
    // axis.
    if (!inRange(normal, n)) {
        n[0] = 0.0;
        n[1] = 0.0;
        n[2] = 1.0;
    }
    Normalize(n, n);
    // v: the part of the up vector at right angles to n.  An up vector
    // with no such part (zero, or along the normal) gives no direction:
    // the coordinate axis most nearly at right angles to n stands in.
    const auto upright = [&n](const double *up, double *v) {
        double q[3];
        if (!inRange(up, q)) return false;
        const double along = DotProduct(q, n);
        for (int i = 0; i < 3; ++i) v[i] = q[i] - along * n[i];
        const double length = std::sqrt(DotProduct(v, v));
        return length > 1e-12 * std::sqrt(DotProduct(q, q)) && std::isfinite(length);
    };
    double v[3];
    if (!upright(up, v)) {
        // The first axis of the smallest component: never along n, whose
        // largest component is at least 1 / sqrt 3.
        int smallest = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(n[i]) < std::fabs(n[smallest])) smallest = i;
        double axis[3] = {0.0, 0.0, 0.0};
        axis[smallest] = 1.0;
        upright(axis, v);
    }
    Normalize(v, v);
    double u[3];
    CrossProduct(v, n, u);
    const double *rows[3] = {u, v, n};
    for (int r = 0; r < 3; ++r) {
        matrix[4 * r + 0] = rows[r][0];
        matrix[4 * r + 1] = rows[r][1];
        matrix[4 * r + 2] = rows[r][2];
        matrix[4 * r + 3] = -DotProduct(rows[r], reference);
    }
    matrix[12] = 0.0;
    matrix[13] = 0.0;
    matrix[14] = 0.0;
    matrix[15] = 1.0;
}

void MapTo2D(uint32_t n, Vfvpoint3D *points, Cvpoint *out, const double *matrix) {
    if (points == nullptr || out == nullptr || matrix == nullptr) return;
    writeSlots(n, out, points, [&](uint32_t i) { return mapPointInPlace(matrix, points[i]); });
}

void MapTo2DV(uint32_t n, double *vectors, Cvpoint *out, const double *matrix) {
    if (vectors == nullptr || out == nullptr || matrix == nullptr) return;
    writeSlots(n, out, nullptr,
               [&](uint32_t i) { return mapVectorInPlace(matrix, vectors + 3 * static_cast<size_t>(i)); });
}

void MapTo2DFlags(uint32_t n, Vfvpoint3D *points, CvpointFlag *out, const double *matrix) {
    if (points == nullptr || out == nullptr || matrix == nullptr) return;
    writeSlots(n, out, points, [&](uint32_t i) { return mapPointInPlace(matrix, points[i]); });
}

int32_t ApplyView(const EmView *view, Vfvpoint3D *points, uint32_t n, Cvpoint *out) {
    if (view != nullptr) MapTo2D(n, points, out, view->matrix);
    return 0;
}

int32_t ApplyViewV(const EmView *view, double *vectors, uint32_t n, Cvpoint *out) {
    if (view != nullptr) MapTo2DV(n, vectors, out, view->matrix);
    return 0;
}

int32_t ApplyViewFlags(const EmView *view, Vfvpoint3D *points, uint32_t n, CvpointFlag *out) {
    if (view != nullptr) MapTo2DFlags(n, points, out, view->matrix);
    return 0;
}

void ApplyMatrix4x4(uint32_t n, Vfvpoint3D *points, const double *matrix) {
    if (points == nullptr || matrix == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) mapPointInPlace(matrix, points[i]);
}

void ApplyMatrix4x4V(uint32_t n, double *vectors, const double *matrix) {
    if (vectors == nullptr || matrix == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) mapVectorInPlace(matrix, vectors + 3 * static_cast<size_t>(i));
}

int32_t HasWideLine(void) {
    const EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    const EmLineAttrRec &line = e->attributes.line;
    return selectedEntry(line.entries, line.widthSelector).lineWidth > 0.0 ? 1 : 0;
}

void EmulPoly(EmBuff *buffer, uint32_t flags, const EmAttrRun *runs, uint32_t run_count) {
    EmulData *e = lpEmulData;
    if (e == nullptr || buffer == nullptr || buffer->count < 2 || buffer->data == nullptr) return;
    auto *points = static_cast<Vfvpoint3D *>(buffer->data);
    const uint32_t count = buffer->count;
    if (e->flags.figureOpen != 0) {
        em_buf_fig3D(static_cast<int32_t>(count), points);
        return;
    }
    if (runs == nullptr) run_count = 0;
    if (run_count != 0 && (flags & EM_POLY_RUN_EDGES) != 0) {
        uint64_t start = 0;
        for (uint32_t r = 0; r < run_count && start < count; ++r) {
            const uint64_t end = start + runs[r].count < count ? start + runs[r].count : count;
            if (runs[r].visible == 0) {
                flags |= EM_POLY_SET;
                for (uint64_t i = start; i < end; ++i) points[i].flag = EM_EDGE_INVISIBLE;
            }
            start = end;
        }
        if ((flags & (EM_POLY_CLOSED | EM_POLY_SET)) == (EM_POLY_CLOSED | EM_POLY_SET) &&
            points[count - 1].flag == EM_EDGE_VISIBLE)
            points[count - 1].flag = EM_EDGE_CLOSE_VISIBLE;
    }
    bool wide = false;
    if ((flags & EM_POLY_WIDE_TEST) != 0) {
        if (run_count == 0) {
            wide = HasWideLine() != 0;
        } else {
            uint64_t start = 0;
            for (uint32_t r = 0; r < run_count && start < count && !wide; ++r) {
                wide = runs[r].width > 0.0;
                start += runs[r].count;
            }
        }
    }
    if (wide)
        EmWideLine(buffer, flags, runs, run_count);
    else
        DrawPoly3D(buffer, flags, 1);
    ResetBuff(buffer);
}

void DrawPoly3D(EmBuff *buffer, uint32_t flags, int32_t apply) {
    EmulData *e = lpEmulData;
    if (e == nullptr || buffer == nullptr || buffer->count == 0 || buffer->data == nullptr) return;
    const uint32_t n = buffer->count;
    flags |= EM_POLY_OUTLINE;
    // An extrusion the driver does not do itself: the buffer gets the n
    // extruded points after its own.
    if (extrusionEmulated(e) && GetPolyExtrusion(buffer, e->flags3D.extrusionVector) != 0)
        flags |= EM_POLY_EXTRUDED | EM_POLY_EXTRUSION_EDGES;
    auto *points = static_cast<Vfvpoint3D *>(buffer->data);
    if (apply != 0) TranStackApply3f(&e->tranStack, points, buffer->count);
    if (e->flags3D.driverDoes3D != 0) {
        EmBuff &out = pointBuffer(e, EmOutBuff);
        if (EmBuffData(&out, nullptr, buffer->count, sizeof(Cvpoint3D), EMBUFF_REPLACE) == 0) return;
        auto *converted = static_cast<Cvpoint3D *>(out.data);
        Vfvpoint3D_to_Cvpoint3D(points, converted, buffer->count);
        // Separate lines stay separate: a LINE 3D each, as the views get
        // a POLYLINE each.
        const auto send = [&](const Cvpoint3D *from) {
            if ((flags & EM_POLY_DISJOINT) == 0) {
                sendLine3D(e, n, from);
                return;
            }
            for (uint32_t k = 0; k + 1 < n; k += 2) sendLine3D(e, 2, from + k);
        };
        send(converted);
        if ((flags & EM_POLY_EXTRUDED) != 0 && buffer->count >= 2 * static_cast<uint64_t>(n)) {
            send(converted + n);
            DrawExtrusion3D(converted, static_cast<int32_t>(n));
        }
        return;
    }
    SendPolyThruViews(buffer, n, flags);
}

void SendPolyThruViews(EmBuff *buffer, uint32_t n, uint32_t flags) {
    EmulData *e = lpEmulData;
    if (e == nullptr || buffer == nullptr || buffer->data == nullptr) return;
    EmBuff &out = pointBuffer(e, EmOutBuff);
    // The output cannot be the buffer drawn.
    if (buffer == &out) return;
    const uint32_t total = buffer->count;
    if (n > total) n = total;
    if (n == 0) return;
    // The extruded copy and the edges to it need the n points after the n.
    if (static_cast<uint64_t>(n) * 2 > total) flags &= ~(EM_POLY_EXTRUDED | EM_POLY_EXTRUSION_EDGES);
    const bool flagged = (flags & EM_POLY_SET) != 0;
    const bool fill = EmulateFill(EMUL_FUNC_POINT_LISTS) != 0;
    const EmulViews &views = e->views;
    const uint32_t shown = views.array == nullptr || views.count <= 0 ? 0
                           : static_cast<uint32_t>(views.count) < views.capacity ? static_cast<uint32_t>(views.count)
                                                                                 : views.capacity;
    // A polyline or outline that a view sends as it is projects piece by
    // piece; a fill, a polygon set, the extrusion's edges and an area seen
    // edge-on need all the projected points at once.
    bool whole = fill || flagged || (flags & EM_POLY_EXTRUSION_EDGES) != 0;
    for (uint32_t k = 0; k < shown && !whole; ++k)
        whole = views.array[k].status == EM_VIEW_SHOWN && (flags & EM_POLY_AREA) != 0 && looksAlongZ(views.array[k]);
    const uint32_t slots = whole ? total : (total < EM_MAX_ELEMENT_POINTS ? total : EM_MAX_ELEMENT_POINTS);
    const uint32_t item = flagged ? sizeof(CvpointFlag) : sizeof(Cvpoint);
    if (EmBuffData(&out, nullptr, slots, item, EMBUFF_REPLACE) == 0) return;

    EmulScratchBlock scratch(e, fill ? static_cast<uint64_t>(total) * sizeof(Vfvpoint) : 0);
    if (!scratch.ok()) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return;
    }
    const auto *points = static_cast<const Vfvpoint3D *>(buffer->data);
    for (uint32_t k = 0; k < shown; ++k) {
        const EmView &view = views.array[k];
        if (view.status != EM_VIEW_SHOWN) continue;
        if (!whole) {
            auto *piece = static_cast<Cvpoint *>(out.data);
            if ((flags & EM_POLY_OUTLINE) != 0) sendProjectedPieces(e, view.matrix, flags, n, points, piece);
            if ((flags & EM_POLY_EXTRUDED) != 0) sendProjectedPieces(e, view.matrix, flags, n, points + n, piece);
            continue;
        }
        projectInto(view.matrix, points, total, out.data, flagged);
        if (fill) emulateFill(e, flags, n, total, out.data, static_cast<Vfvpoint *>(scratch.data()));
        if ((flags & EM_POLY_AREA) != 0 && looksAlongZ(view)) {
            fillEdgeOn(e, flags, n, out.data);
            continue;
        }
        if (flagged) {
            if (n > EM_MAX_ELEMENT_POINTS - 1)
                pushError(e, CGI_ERR_ELEMENT_TOO_LONG);
            else
                CPolygonSet(e->second, static_cast<int16_t>(n), out.data);
            continue;
        }
        const auto *projected = static_cast<const Cvpoint *>(out.data);
        if ((flags & EM_POLY_OUTLINE) != 0) Send2DPoly(flags, n, projected);
        if ((flags & EM_POLY_EXTRUDED) != 0) Send2DPoly(flags, n, projected + n);
        if ((flags & EM_POLY_EXTRUSION_EDGES) != 0) DrawExtrusion2D(projected, static_cast<int32_t>(n));
    }
}

void Send2DPoly(uint32_t flags, uint32_t n, const Cvpoint *points) {
    const EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || n == 0) return;
    forEachPiece(flags, n, [&](PointListWriter write, uint32_t start, uint32_t count) {
        write(e->second, static_cast<int16_t>(count), points + start);
    });
}

void Send3DPoly(uint32_t n, const Vfvpoint3D *points, int32_t close) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || n == 0 || n == UINT32_MAX) return;
    EmBuff &out = pointBuffer(e, EmOutBuff);
    if (EmBuffData(&out, nullptr, n + 1, sizeof(Cvpoint3D), EMBUFF_REPLACE) == 0) return;
    auto *converted = static_cast<Cvpoint3D *>(out.data);
    Vfvpoint3D_to_Cvpoint3D(points, converted, n);
    uint32_t sent = n;
    if (close != 0) converted[sent++] = converted[0];
    sendLine3D(e, sent, converted);
}

void Vfvpoint3D_to_Cvpoint3D(const Vfvpoint3D *points, Cvpoint3D *out, uint32_t n) {
    const CgiContext *second = secondContext();
    if (second == nullptr || points == nullptr || out == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) {
        putVdc(second, out[i].x, points[i].x);
        putVdc(second, out[i].y, points[i].y);
        putVdc(second, out[i].z, points[i].z);
    }
}

}  // extern "C"
