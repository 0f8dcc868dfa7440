// The 3D primitive handlers: vertices and vertex indexes, LINE 3D, the 3D
// circle and ellipse, the 3-point arc and the elliptical arc in 3D, NURBS
// curves, poly-splines, CAD rays, control points and weights.  After the
// structure stores have been offered the element, each handler feeds the
// buffers of the 3D object being collected, forwards the element to a driver
// that draws it, or hands it to the 3D emulation, which transforms and
// projects it itself.  No handler here applies the current position, and
// only two apply the modelling transforms themselves: ELLIPSE 3D kept for an
// open cone, and the poly-spline and CAD ray forwarded to a driver that
// draws them, which get them as their emulation would have drawn them.
//
// Every count and fixed operand is checked against the record's length
// first: a record too short for what it says it holds is not read, and
// CGI_ERR_BAD_OPERAND goes to the producer.

#include "emulator/core/handler_table_internal.h"

#include <cstdint>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/scratch_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/core/records_3d_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/arcs3d.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/ellipses3d.h"
#include "twem/embuff.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/primitives.h"
#include "twem/projection.h"
#include "twem/slots.h"
#include "twem/support.h"

namespace {

constexpr uint32_t kOperands = CGI_ELEMENT_HEADER_SIZE;
constexpr uint32_t kPointBytes = sizeof(Vfvpoint3D);
constexpr uint32_t kCountedListAt = kOperands + 8;  // after the u32 count and its pad

// The CAD ray's layout: the point, the direction, the i16 kind (the other
// records' are in records_3d_internal.h).
constexpr uint32_t kRayDirectionAt = kOperands + kPointBytes;
constexpr uint32_t kRayKindAt = kRayDirectionAt + 3 * sizeof(double);
constexpr uint32_t kRayBytes = kRayKindAt + sizeof(int16_t);

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// Whether the open 3D object is emulated, of a kind with vertex indexes,
// or an elliptic cone.
bool objectEmulated(const EmulData *e) { return (e->flags3D.objectFlags & kEmulObjectEmulated) != 0; }
bool indexedObjectOpen(const EmulData *e) { return (e->flags3D.objectFlags & kEmulObjectIndexed) != 0; }
bool coneOpen(const EmulData *e) { return (e->flags3D.objectFlags & kEmulObjectCone) != 0; }

uint8_t *operands(CgiElementBuffer *element, uint32_t at = kOperands) { return elementBytes(element) + at; }

// The handler frame: the emulator block, or null when there is none or the
// structure stores have taken the element.
EmulData *handlerFrame(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || EmStoredInList(element, kEmPlaceMost)) return nullptr;
    return e;
}

// The points of a record that is a list of them: as many whole points as
// its length holds.
uint32_t pointCount(const CgiElementBuffer *element) { return element->length / kPointBytes; }
Vfvpoint3D *pointsOf(CgiElementBuffer *element, uint32_t at = kOperands) {
    return reinterpret_cast<Vfvpoint3D *>(operands(element, at));
}

// The record holds `end` bytes; otherwise error CGI_ERR_BAD_OPERAND.
bool holds(const EmulData *e, const CgiElementBuffer *element, uint64_t end) {
    if (end <= UINT32_MAX && elementHolds(element, static_cast<uint32_t>(end))) return true;
    pushError(e, CGI_ERR_BAD_OPERAND);
    return false;
}

// The u32 count at the start of a control-point or weight record, when the
// record holds that many items of itemBytes after it.
bool countedList(const EmulData *e, const CgiElementBuffer *element, uint32_t itemBytes, uint32_t *n) {
    if (!holds(e, element, kCountedListAt)) return false;
    *n = operandAt<uint32_t>(element, kOperands);
    return holds(e, element, uint64_t{kCountedListAt} + uint64_t{*n} * itemBytes);
}

// Appends to one of the object buffers; EmBuffData pushes error 300 when
// the buffer cannot grow.
void collect(EmulData *e, EmPointBuffer which, const void *items, uint32_t n, uint32_t itemBytes) {
    if (n > 0) EmBuffData(&e->pointBuffers[which], items, n, itemBytes, EMBUFF_APPEND);
}

// n f64 values as real slots of the second context.
void toRealSlots(EmulData *e, const uint8_t *values, uint32_t n, CgiRealSlot *slots) {
    for (uint32_t i = 0; i < n; ++i) {
        double v;
        std::memcpy(&v, values + size_t{i} * sizeof v, sizeof v);
        slots[i] = CgiRealSlot{};
        _CDOUBLE_to_Creal(e->second, &slots[i], v);
    }
}

// Sends n points converted into 3D point slots through send (a writer of
// the second context taking a count and the slots).  A block that cannot
// be had: error 300 and nothing sent.
template <typename Send>
void forwardPoints(EmulData *e, const Vfvpoint3D *points, uint32_t n, Send send) {
    if (e->second == nullptr) return;
    EmulScratchBlock block(e, uint64_t{n} * sizeof(Cvpoint3D));
    if (!block.ok()) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return;
    }
    auto *slots = static_cast<Cvpoint3D *>(block.data());
    Vfvpoint3D_to_Cvpoint3D(points, slots, n);
    send(slots);
}

// The point-list elements whose count the second context's element carries
// in 16 bits: more points than that are refused with error 301, never
// wrapped into a negative count.
bool fitsOneElement(const EmulData *e, uint32_t n) {
    if (n <= static_cast<uint32_t>(kEmMaxElementPoints)) return true;
    pushError(e, CGI_ERR_ELEMENT_TOO_LONG);
    return false;
}

// The operands of a NURB 3D record, checked against its length: order k at
// 16, n at 20, n points from 24, then k + n knots, the parameter range and
// n weights.
struct Nurbs3D {
    int32_t order;
    int32_t n;
    Vfvpoint3D *points;
    uint8_t *knots;
    double tStart, tEnd;
    uint8_t *weights;
};

bool readNurbs(const EmulData *e, CgiElementBuffer *element, Nurbs3D *out) {
    if (!holds(e, element, kEmNurbs3DPointsAt)) return false;
    out->order = operandAt<int32_t>(element, kOperands);
    out->n = operandAt<int32_t>(element, kEmNurbs3DCountAt);
    const int64_t knots = int64_t{out->order} + out->n;
    if (out->order < 0 || out->n < 0 || knots > INT32_MAX) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    const uint64_t knotsAt = kEmNurbs3DPointsAt + uint64_t(out->n) * kPointBytes;
    const uint64_t rangeAt = knotsAt + uint64_t(knots) * sizeof(double);
    const uint64_t weightsAt = rangeAt + 2 * sizeof(double);
    if (!holds(e, element, weightsAt + uint64_t(out->n) * sizeof(double))) return false;
    out->points = pointsOf(element, kEmNurbs3DPointsAt);
    out->knots = operands(element, static_cast<uint32_t>(knotsAt));
    out->tStart = operandAt<double>(element, static_cast<uint32_t>(rangeAt));
    out->tEnd = operandAt<double>(element, static_cast<uint32_t>(rangeAt + sizeof(double)));
    out->weights = operands(element, static_cast<uint32_t>(weightsAt));
    return true;
}

// NURB 3D for a driver that draws it: points, knots, range and weights
// converted for the second context, order and n as integer slots.
void forwardNurbs(EmulData *e, const Nurbs3D &c) {
    if (e->second == nullptr) return;
    const uint32_t n = static_cast<uint32_t>(c.n);
    const uint32_t knots = n + static_cast<uint32_t>(c.order);
    EmulScratchBlock pointBlock(e, uint64_t{n} * sizeof(Cvpoint3D));
    EmulScratchBlock realBlock(e, (uint64_t{knots} + 2 + n) * sizeof(CgiRealSlot));
    if (!pointBlock.ok() || !realBlock.ok()) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return;
    }
    auto *points = static_cast<Cvpoint3D *>(pointBlock.data());
    auto *reals = static_cast<CgiRealSlot *>(realBlock.data());
    Vfvpoint3D_to_Cvpoint3D(c.points, points, n);
    toRealSlots(e, c.knots, knots, reals);
    _CDOUBLE_to_Creal(e->second, &reals[knots], c.tStart);
    _CDOUBLE_to_Creal(e->second, &reals[knots + 1], c.tEnd);
    toRealSlots(e, c.weights, n, reals + knots + 2);
    CgiIntSlot order{}, count{};
    _CLONG_to_Cint(e->second, &order, c.order);
    _CLONG_to_Cint(e->second, &count, c.n);
    C_NURB3D(e->second, &order, &count, points, reals, &reals[knots], &reals[knots + 1], reals + knots + 2);
}

}  // namespace

extern "C" {

CgiElementBuffer *emd_vtx3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    const uint32_t n = pointCount(element);
    if (objectEmulated(e)) {
        collect(e, EmObjectBuff, pointsOf(element), n, kPointBytes);
        return element;
    }
    if (!fitsOneElement(e, n)) return element;
    forwardPoints(e, pointsOf(element), n,
                  [&](const Cvpoint3D *slots) { C_Vertex3D(e->second, static_cast<int32_t>(n), slots); });
    return element;
}

CgiElementBuffer *emd_vtxind(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    const uint32_t n = element->length / sizeof(uint32_t);
    if (indexedObjectOpen(e)) {
        // The indexes are checked against the vertices where the faces are
        // built from them, not here.
        collect(e, EmIndexBuff, operands(element), n, sizeof(uint32_t));
        return element;
    }
    if (e->second == nullptr) return element;
    // A copy, 4-aligned wherever the record sits; a copy that cannot be
    // had sends nothing, without an error.
    EmulScratchBlock block(e, uint64_t{n} * sizeof(uint32_t));
    if (!block.ok()) return element;
    auto *indexes = static_cast<uint32_t *>(block.data());
    if (n > 0) std::memcpy(indexes, operands(element), size_t{n} * sizeof(uint32_t));
    C_VertexInd(e->second, n, indexes);
    return element;
}

CgiElementBuffer *emd_pl3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    EmBuff &buffer = e->pointBuffers[EmObjectBuff];
    // Whatever the driver draws, the polyline goes through the 3D output,
    // which sends LINE 3D to a driver that draws 3D and projects it for any
    // other.  A failed copy has pushed error 300 and left the buffer empty:
    // nothing is drawn.
    if (EmBuffData(&buffer, pointsOf(element), pointCount(element), kPointBytes, EMBUFF_REPLACE) == 0)
        return element;
    EmulPoly(&buffer, EM_POLY_RUN_EDGES | EM_POLY_OPEN | EM_POLY_WIDE_TEST, nullptr, 0);
    return element;
}

CgiElementBuffer *emd_ellip3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    if (!holds(e, element, kEmEllipse3DBytes)) return element;
    if (coneOpen(e)) {
        // The cone is built from its two ellipse records, their points
        // already through the modelling transforms.
        Vfvpoint3D points[3];
        std::memcpy(points, pointsOf(element), sizeof points);
        TranStackApply3f(&e->tranStack, points, 3);
        std::memcpy(pointsOf(element), points, sizeof points);
        EmBuffData(&e->pointBuffers[EmObjectBuff], element, 1, kEmEllipse3DBytes, EMBUFF_APPEND);
        return element;
    }
    Vfvpoint3D points[3];
    std::memcpy(points, pointsOf(element), sizeof points);
    EmulEllipse(&points[0], &points[1]);
    return element;
}

CgiElementBuffer *emd_circ3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    if (!holds(e, element, kEmCircle3DBytes)) return element;
    Vfvpoint3D centre;
    double normal[3];
    std::memcpy(&centre, pointsOf(element), sizeof centre);
    std::memcpy(normal, operands(element, kEmCircle3DNormalAt), sizeof normal);
    const auto radius = operandAt<double>(element, kEmCircle3DRadiusAt);
    // The circle as the ellipse of two conjugate diameter ends in the plane
    // of its normal; the ends take the centre's flag.
    Vfvpoint3D ends[2] = {centre, centre};
    GetCircleCdps3D(&centre, normal, radius, ends);
    EmulEllipse(&centre, ends);
    return element;
}

CgiElementBuffer *emd_ca3_3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    if (!holds(e, element, kEmEllipse3DBytes)) return element;
    Vfvpoint3D points[3];
    std::memcpy(points, pointsOf(element), sizeof points);
    EmulCa3Pt(points);
    return element;
}

CgiElementBuffer *emd_ea3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    if (!holds(e, element, kEmEllipArc3DBytes)) return element;
    Vfvpoint3D points[3];
    double vectors[6];
    std::memcpy(points, pointsOf(element), sizeof points);
    std::memcpy(vectors, operands(element, kEmEllipArc3DVectorsAt), sizeof vectors);
    EmulEllipArc(&points[0], &points[1], vectors);
    return element;
}

CgiElementBuffer *emd_nurbs3D(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    Nurbs3D curve{};
    if (!readNurbs(e, element, &curve)) return element;
    if (Emulate(CGI_SUP_NURBS_3D) != 0) {
        EmulNurbs(curve.order, curve.n, reinterpret_cast<const double *>(curve.knots),
                  reinterpret_cast<const double *>(curve.weights), curve.points, curve.tStart, curve.tEnd);
        return element;
    }
    forwardNurbs(e, curve);
    return element;
}

CgiElementBuffer *emd_polyspline3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    const uint32_t n = pointCount(element);
    EmBuff &buffer = e->pointBuffers[EmObjectBuff];
    // A failed copy has pushed error 300.
    if (EmBuffData(&buffer, pointsOf(element), n, kPointBytes, EMBUFF_REPLACE) == 0) return element;
    if (Emulate(CGI_SUP_POLY_SPLINE_3D) != 0) {
        EmulPolySpline();
        return element;
    }
    // A driver that draws poly-splines in 3D gets the element, its points
    // through the modelling transforms the emulator applies, as the
    // emulated road would have drawn them.
    if (!fitsOneElement(e, n)) return element;
    auto *points = static_cast<Vfvpoint3D *>(buffer.data);
    TranStackApply3f(&e->tranStack, points, n);
    forwardPoints(e, points, n,
                  [&](const Cvpoint3D *slots) { C_PolySpline3D(e->second, static_cast<int16_t>(n), slots); });
    return element;
}

CgiElementBuffer *emd_cadray(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    if (!holds(e, element, kRayBytes)) return element;
    Vfvpoint3D origin;
    double direction[3];
    std::memcpy(&origin, pointsOf(element), sizeof origin);
    std::memcpy(direction, operands(element, kRayDirectionAt), sizeof direction);
    const auto kind = operandAt<int16_t>(element, kRayKindAt);
    if (Emulate(CGI_SUP_CAD_RAY) != 0) {
        EmulCADRay(&origin, direction, kind);
        return element;
    }
    // A driver that draws CAD rays gets the ray through the modelling
    // transforms the emulator applies: the origin as a point, the
    // direction as a vector.
    if (e->second == nullptr) return element;
    TranStackApply3f(&e->tranStack, &origin, 1);
    TranStackApply3v(&e->tranStack, direction, 1);
    Cvpoint3D originSlot{};
    CgiRealSlot directionSlots[3];
    Vfvpoint3D_to_Cvpoint3D(&origin, &originSlot, 1);
    toRealSlots(e, reinterpret_cast<const uint8_t *>(direction), 3, directionSlots);
    C_CadRay(e->second, &originSlot, directionSlots, kind);
    return element;
}

CgiElementBuffer *emd_cvp3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    uint32_t n = 0;
    if (!countedList(e, element, kPointBytes, &n)) return element;
    if (objectEmulated(e)) {
        collect(e, EmObjectBuff, pointsOf(element, kCountedListAt), n, kPointBytes);
        return element;
    }
    forwardPoints(e, pointsOf(element, kCountedListAt), n,
                  [&](const Cvpoint3D *slots) { C_Cvpoint3D(e->second, n, slots); });
    return element;
}

CgiElementBuffer *emd_wts(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    uint32_t n = 0;
    if (!countedList(e, element, sizeof(double), &n)) return element;
    const uint8_t *weights = operands(element, kCountedListAt);
    if (objectEmulated(e)) {
        // Kept for the surface the object's control points describe.
        collect(e, EmWorkBuff, weights, n, sizeof(double));
        return element;
    }
    if (e->second == nullptr) return element;
    // The weight element carries at most a signed 16-bit count of reals.
    if (!fitsOneElement(e, n)) return element;
    EmulScratchBlock block(e, uint64_t{n} * sizeof(CgiRealSlot));
    if (!block.ok()) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return element;
    }
    auto *slots = static_cast<CgiRealSlot *>(block.data());
    toRealSlots(e, weights, n, slots);
    C_Weights(e->second, n, slots);
    return element;
}

}  // extern "C"
