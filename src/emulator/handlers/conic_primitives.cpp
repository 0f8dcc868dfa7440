// The circle, circular arc, ellipse and elliptical arc handlers.  Each
// offers the element to the structure stores, passes centres and points
// through the modelling transforms as points and radii, vectors and shape
// values as vectors (a circle's radius is measured again afterwards, so it
// is never negative), applies the current position, then lets the driver
// draw the conic or hands it to the arc emulation.  The element keeps the
// transformed values; the current position changes only what is drawn.

#include "emulator/core/handler_table_internal.h"

#include <cmath>
#include <cstdint>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/curves_internal.h"
#include "emulator/curves/placement_internal.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/primitives.h"
#include "twem/support.h"

namespace {

constexpr uint32_t kOperands = CGI_ELEMENT_HEADER_SIZE;
constexpr uint32_t kPointBytes = sizeof(Vfvpoint);
constexpr uint32_t kRealBytes = sizeof(double);
constexpr uint32_t kVectorsBytes = 4 * kRealBytes;
constexpr uint32_t kCloseBytes = sizeof(int16_t);

// The close type the arc emulation takes for an open arc.
constexpr int16_t kOpenArc = -1;
// A full circle or ellipse is emulated as the closed arc from (100, 0)
// round to (100, 0).
constexpr int16_t kFullTurnClose = 1;
constexpr double kFullTurnVectors[4] = {100.0, 0.0, 100.0, 0.0};

// Where the operands of each conic lie, from the element's first operand.
constexpr uint32_t kCentreAt = kOperands;
constexpr uint32_t kRadiusAt = kCentreAt + kPointBytes;                    // CIRCLE
constexpr uint32_t kArcVectorsAt = kCentreAt + kPointBytes;                // arcs by centre
constexpr uint32_t kArcRadiusAt = kArcVectorsAt + kVectorsBytes;
constexpr uint32_t kArcCloseAt = kArcRadiusAt + kRealBytes;
constexpr uint32_t kThreePointsCloseAt = kOperands + 3 * kPointBytes;     // three-point arcs
constexpr uint32_t kThreePointShapeAt = kOperands + 3 * kPointBytes;
constexpr uint32_t kDiametersAt = kCentreAt + kPointBytes;                 // ellipses
constexpr uint32_t kEllipseVectorsAt = kDiametersAt + 2 * kPointBytes;
constexpr uint32_t kEllipseCloseAt = kEllipseVectorsAt + kVectorsBytes;

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// The frame of a conic handler: the emulator block when the handler goes
// on; null without an emulator, when the element was stored in a clip
// list, segment or patch definition, or when its operands end before
// `end` (error 305: nothing of it is read).
EmulData *conicFrame(CgiElementBuffer *element, uint32_t end) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return nullptr;
    if (EmStoredInList(element, kEmPlaceMost)) return nullptr;
    if (!elementHolds(element, end)) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return nullptr;
    }
    return e;
}

Vfvpoint *pointsAt(CgiElementBuffer *element, uint32_t offset) {
    return reinterpret_cast<Vfvpoint *>(elementBytes(element) + offset);
}

// A copy of n transformed points of the element, the element keeping the
// transformed ones.
template <size_t N>
void transformPoints(EmulData *e, CgiElementBuffer *element, uint32_t offset, Vfvpoint (&out)[N]) {
    Vfvpoint *points = pointsAt(element, offset);
    TranStackApply2f(&e->tranStack, points, N);
    for (size_t i = 0; i < N; ++i) out[i] = points[i];
}

// The two vectors at the offset passed through the transforms as vectors,
// written back and copied.
void transformVectors(EmulData *e, CgiElementBuffer *element, uint32_t offset, double (&out)[4]) {
    for (uint32_t i = 0; i < 4; ++i) out[i] = operandAt<double>(element, offset + i * kRealBytes);
    TranStackApply2v(&e->tranStack, out, 2);
    for (uint32_t i = 0; i < 4; ++i) setOperandAt<double>(element, offset + i * kRealBytes, out[i]);
}

// The shape of a three-point elliptical arc, m0 to m3, is the matrix
// [[m0, m2], [m3, m1]] that maps the unit circle onto the ellipse: its
// columns (m0, m3) and (m2, m1) pass through the transforms as vectors, so
// that the shape follows a rotation or a shear as the points do.  Written
// back and copied in the element's order.
void transformShape(EmulData *e, CgiElementBuffer *element, double (&shape)[4]) {
    for (uint32_t i = 0; i < 4; ++i) shape[i] = operandAt<double>(element, kThreePointShapeAt + i * kRealBytes);
    double columns[4] = {shape[0], shape[3], shape[2], shape[1]};
    TranStackApply2v(&e->tranStack, columns, 2);
    shape[0] = columns[0];
    shape[3] = columns[1];
    shape[2] = columns[2];
    shape[1] = columns[3];
    for (uint32_t i = 0; i < 4; ++i) setOperandAt<double>(element, kThreePointShapeAt + i * kRealBytes, shape[i]);
}

// A circle's radius after the transforms: the length of (0, r) passed
// through them as a vector, written back into the element.
double transformRadius(EmulData *e, CgiElementBuffer *element, uint32_t offset) {
    double v[2] = {0.0, operandAt<double>(element, offset)};
    TranStackApply2v(&e->tranStack, v, 1);
    const double radius = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    setOperandAt<double>(element, offset, radius);
    return radius;
}

int16_t closeTypeAt(const CgiElementBuffer *element, uint32_t offset) { return operandAt<int16_t>(element, offset); }

// The current-position mode bits a conic honours.
uint16_t positionMode(const EmulData *e, uint16_t honoured) { return e->currentPosition.mode & honoured; }

// Bit 2: the first point (or the centre) drawn at the current position.
void startAtCurrent(const EmulData *e, uint16_t honoured, Vfvpoint &point) {
    if ((positionMode(e, honoured) & EMUL_CP_START_AT_CURRENT) != 0) point = e->currentPosition.position;
}

void storePosition(EmulData *e, double x, double y, uint16_t flag) {
    Vfvpoint p{};
    p.x = x;
    p.y = y;
    p.flag = flag;
    e->currentPosition.position = p;
}

// The second context's VDC slots of the driver's element.
CgiRealSlot vdc(const EmulData *e, double value) {
    CgiRealSlot slot{};
    _CDOUBLE_to_Cvdc(e->second, &slot, value);
    return slot;
}
template <size_t N>
void pointSlots(const EmulData *e, const Vfvpoint (&points)[N], Cvpoint (&out)[N]) {
    for (size_t i = 0; i < N; ++i) {
        out[i] = Cvpoint{};
        _CDOUBLE_to_Cvdc(e->second, &out[i].x, points[i].x);
        _CDOUBLE_to_Cvdc(e->second, &out[i].y, points[i].y);
    }
}
void valueSlots(const EmulData *e, const double (&values)[4], CgiRealSlot (&out)[4]) {
    for (int i = 0; i < 4; ++i) out[i] = vdc(e, values[i]);
}

// Circles and circular arcs by centre: CIRCLE, CIRCULAR ARC CENTRE and its
// closed form.
enum class CentreArc { Circle, Open, Closed };

CgiElementBuffer *handleCentreArc(CgiElementBuffer *element, CentreArc kind) {
    const uint32_t end = kind == CentreArc::Circle ? kRadiusAt + kRealBytes
                         : kind == CentreArc::Open ? kArcRadiusAt + kRealBytes
                                                   : kArcCloseAt + kCloseBytes;
    EmulData *e = conicFrame(element, end);
    if (e == nullptr) return element;
    Vfvpoint centre[1];
    transformPoints(e, element, kCentreAt, centre);
    double vectors[4];
    double radius;
    int16_t close = kFullTurnClose;
    if (kind == CentreArc::Circle) {
        radius = transformRadius(e, element, kRadiusAt);
        for (int i = 0; i < 4; ++i) vectors[i] = kFullTurnVectors[i];
        TranStackApply2v(&e->tranStack, vectors, 2);
    } else {
        transformVectors(e, element, kArcVectorsAt, vectors);
        radius = transformRadius(e, element, kArcRadiusAt);
        close = kind == CentreArc::Open ? kOpenArc : closeTypeAt(element, kArcCloseAt);
    }
    startAtCurrent(e, EMUL_CP_START_AT_CURRENT, centre[0]);
    if (kind == CentreArc::Open && (positionMode(e, EMUL_CP_STORE_LAST) != 0)) {
        // The arc's end: the centre plus the end vector scaled to the radius.
        const double length = std::hypot(vectors[2], vectors[3]);
        const double scale = length > 0.0 ? radius / length : 0.0;
        storePosition(e, centre[0].x + vectors[2] * scale, centre[0].y + vectors[3] * scale, centre[0].flag);
    }

    const int32_t function = kind == CentreArc::Circle ? CGI_SUP_CIRCLE
                             : kind == CentreArc::Open ? CGI_SUP_ARC_CENTRE
                                                       : CGI_SUP_ARC_CENTRE_CLOSE;
    if (Emulate(function) != 0) {
        em_cac(centre, radius, vectors, close);
        return element;
    }
    if (e->second == nullptr) return element;
    Cvpoint centreSlot[1];
    pointSlots(e, centre, centreSlot);
    const CgiRealSlot radiusSlot = vdc(e, radius);
    CgiRealSlot vectorSlots[4];
    valueSlots(e, vectors, vectorSlots);
    switch (kind) {
    case CentreArc::Circle: CCirc(e->second, centreSlot, &radiusSlot); break;
    case CentreArc::Open: CCircArcCtr(e->second, centreSlot, vectorSlots, &radiusSlot); break;
    case CentreArc::Closed: CCircArcCtrClose(e->second, centreSlot, vectorSlots, &radiusSlot, close); break;
    }
    return element;
}

// Circular arcs through three points, open and closed.
CgiElementBuffer *handleThreePointArc(CgiElementBuffer *element, bool closed) {
    EmulData *e = conicFrame(element, closed ? kThreePointsCloseAt + kCloseBytes : kThreePointsCloseAt);
    if (e == nullptr) return element;
    Vfvpoint points[3];
    transformPoints(e, element, kOperands, points);
    startAtCurrent(e, EMUL_CP_START_AT_CURRENT, points[0]);
    // An open arc leaves the position at its end point; a closed one does
    // not move it.
    if (!closed && positionMode(e, EMUL_CP_STORE_LAST) != 0) e->currentPosition.position = points[2];
    const int16_t close = closed ? closeTypeAt(element, kThreePointsCloseAt) : kOpenArc;

    if (Emulate(closed ? CGI_SUP_ARC_3PT_CLOSE : CGI_SUP_ARC_3PT) != 0) {
        em_ca3(points, close, 1, 0.0);
        return element;
    }
    if (e->second == nullptr) return element;
    Cvpoint slots[3];
    pointSlots(e, points, slots);
    if (closed)
        CCircArc3PtClose(e->second, slots, close);
    else
        CCircArc3Pt(e->second, slots);
    return element;
}

// Ellipses and elliptical arcs by centre and conjugate diameters.
enum class EllipseArc { Ellipse, Open, Closed };

// The point an open elliptical arc ends on as the arc emulation flattens
// it: its last point at the automatic count, which the driver's resolution
// does not lower (support word 0 is held at 0 for the count).
Vfvpoint flattenedArcEnd(EmulData *e, const Vfvpoint &centre, const Vfvpoint (&diameters)[2],
                         const double (&vectors)[4]) {
    Vfvpoint ends[2] = {};
    ends[0].x = vectors[0];
    ends[0].y = vectors[1];
    ends[1].x = vectors[2];
    ends[1].y = vectors[3];
    uint32_t kept = 0;
    if (e->support != nullptr) {
        kept = e->support->word[CGI_SUP_RESOLUTION];
        e->support->word[CGI_SUP_RESOLUTION] = 0;
    }
    const int32_t count = em_eapts(&centre, diameters, ends, kOpenArc, 0.0);
    if (e->support != nullptr) e->support->word[CGI_SUP_RESOLUTION] = kept;
    const EmulWorkBuffer &arc = e->work[EMUL_ARC_BUFFER];
    if (count < 1 || arc.data == nullptr || static_cast<uint64_t>(count) * kPointBytes > arc.capacity)
        return e->currentPosition.position;
    return reinterpret_cast<const Vfvpoint *>(arc.data)[count - 1];
}

CgiElementBuffer *handleEllipse(CgiElementBuffer *element, EllipseArc kind) {
    const uint32_t end = kind == EllipseArc::Ellipse ? kEllipseVectorsAt
                         : kind == EllipseArc::Open  ? kEllipseCloseAt
                                                     : kEllipseCloseAt + kCloseBytes;
    EmulData *e = conicFrame(element, end);
    if (e == nullptr) return element;
    Vfvpoint centre[1], diameters[2];
    transformPoints(e, element, kCentreAt, centre);
    transformPoints(e, element, kDiametersAt, diameters);
    double vectors[4];
    int16_t close = kFullTurnClose;
    if (kind == EllipseArc::Ellipse) {
        for (int i = 0; i < 4; ++i) vectors[i] = kFullTurnVectors[i];
        TranStackApply2v(&e->tranStack, vectors, 2);
    } else {
        transformVectors(e, element, kEllipseVectorsAt, vectors);
        close = kind == EllipseArc::Open ? kOpenArc : closeTypeAt(element, kEllipseCloseAt);
    }
    // A closed elliptical arc takes no part in the current position.
    if (kind != EllipseArc::Closed) startAtCurrent(e, EMUL_CP_START_AT_CURRENT, centre[0]);
    if (kind == EllipseArc::Open && positionMode(e, EMUL_CP_STORE_LAST) != 0)
        e->currentPosition.position = flattenedArcEnd(e, centre[0], diameters, vectors);

    const int32_t function = kind == EllipseArc::Ellipse ? CGI_SUP_ELLIPSE
                             : kind == EllipseArc::Open  ? CGI_SUP_ELLIPTICAL_ARC
                                                         : CGI_SUP_ELLIPTICAL_ARC_CLOSE;
    // An ellipse the driver cannot draw is emulated whatever the driver's
    // word for 3D ellipses says, as every other conic is.
    if (Emulate(function) != 0) {
        em_eac(centre, diameters, vectors, close);
        return element;
    }
    if (e->second == nullptr) return element;
    Cvpoint centreSlot[1], diameterSlots[2];
    pointSlots(e, centre, centreSlot);
    pointSlots(e, diameters, diameterSlots);
    CgiRealSlot vectorSlots[4];
    valueSlots(e, vectors, vectorSlots);
    switch (kind) {
    case EllipseArc::Ellipse: CEllip(e->second, centreSlot, diameterSlots); break;
    case EllipseArc::Open: CEllipArc(e->second, centreSlot, diameterSlots, vectorSlots); break;
    case EllipseArc::Closed: CEllipArcClose(e->second, centreSlot, diameterSlots, vectorSlots, close); break;
    }
    return element;
}

}  // namespace

extern "C" {

CgiElementBuffer *emd_circ(CgiElementBuffer *element) { return handleCentreArc(element, CentreArc::Circle); }
CgiElementBuffer *emd_cac(CgiElementBuffer *element) { return handleCentreArc(element, CentreArc::Open); }
CgiElementBuffer *emd_cacc(CgiElementBuffer *element) { return handleCentreArc(element, CentreArc::Closed); }
CgiElementBuffer *emd_ca3(CgiElementBuffer *element) { return handleThreePointArc(element, false); }
CgiElementBuffer *emd_ca3c(CgiElementBuffer *element) { return handleThreePointArc(element, true); }
CgiElementBuffer *emd_ellip(CgiElementBuffer *element) { return handleEllipse(element, EllipseArc::Ellipse); }
CgiElementBuffer *emd_ea(CgiElementBuffer *element) { return handleEllipse(element, EllipseArc::Open); }
CgiElementBuffer *emd_eac(CgiElementBuffer *element) { return handleEllipse(element, EllipseArc::Closed); }

CgiElementBuffer *emd_ea3(CgiElementBuffer *element) {
    EmulData *e = conicFrame(element, kThreePointShapeAt + kVectorsBytes);
    if (e == nullptr) return element;
    Vfvpoint points[3];
    transformPoints(e, element, kOperands, points);
    double shape[4];
    transformShape(e, element, shape);
    startAtCurrent(e, EMUL_CP_START_AT_CURRENT, points[0]);
    if (positionMode(e, EMUL_CP_STORE_LAST) != 0) e->currentPosition.position = points[2];
    if (Emulate(CGI_SUP_ELLIPTICAL_ARC_3PT) != 0) {
        em_ea3(points, shape);
        return element;
    }
    if (e->second == nullptr) return element;
    Cvpoint slots[3];
    pointSlots(e, points, slots);
    CgiRealSlot shapeSlots[4];
    valueSlots(e, shape, shapeSlots);
    C_EllipArc3Pt(e->second, slots, shapeSlots);
    return element;
}

}  // extern "C"
