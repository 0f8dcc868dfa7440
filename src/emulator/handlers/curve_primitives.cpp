// The curve primitive handlers: the generalised drawing primitive with its
// family of extended primitives under negative ids (poly-Beziers,
// poly-splines, rounded rectangles, ...), the non-uniform B-spline and its
// rational form, and the rectangle.  Each offers the element to the
// structure stores, transforms its points, then lets the driver draw it or
// hands it to a curve emulator.  Every count an element carries is checked
// against its operand length before anything behind it is read.

#include "emulator/handlers/curve_primitives_internal.h"
#include "emulator/handlers/insertion_internal.h"

#include <cstdint>
#include <cmath>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/handler_table_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/curves_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/point_lists_internal.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/primitives.h"
#include "twem/support.h"

namespace {

constexpr uint32_t kOperands = CGI_ELEMENT_HEADER_SIZE;
constexpr uint32_t kPointBytes = sizeof(Vfvpoint);
constexpr uint32_t kRealBytes = sizeof(double);
constexpr uint32_t kWordBytes = sizeof(int32_t);

// The most points (and data bytes) an element the emulator writes can
// carry: the writers count them in 16 bits.
constexpr int64_t kMostForwarded = INT16_MAX;

// Rounded-rectangle radii: the data record's two reals.
constexpr uint32_t kRadiiBytes = 2 * kRealBytes;
// The poly-Bezier data records: the degree; the degree, 4 bytes not read
// and the sharpness.
constexpr uint32_t kDegreeBytes = kWordBytes;
constexpr uint32_t kSharpnessAt = 8;
constexpr uint32_t kSharpRecordBytes = kSharpnessAt + kRealBytes;
constexpr int32_t kHighestBezierDegree = 5;

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// The GDP's operands: id and n, n points, the data record's length L and
// its L bytes, all within the element.
struct GdpOperands {
    int32_t id;
    int32_t n;
    Vfvpoint *points;
    int32_t dataLength;
    uint8_t *data;
    uint32_t freeSpace;  // behind the operands, rounded up to 8 bytes
};

// False (error 305 on the producer's context) when the counts run past the
// element's operands: nothing of it is read then.
bool readGdp(const EmulData *e, CgiElementBuffer *element, GdpOperands *g) {
    const uint64_t length = element->length;
    if (length < 2 * kWordBytes) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    g->id = operandAt<int32_t>(element, kOperands);
    g->n = operandAt<int32_t>(element, kOperands + kWordBytes);
    const uint64_t pointBytes = static_cast<uint64_t>(g->n < 0 ? 0 : g->n) * kPointBytes;
    const uint64_t lengthAt = 2 * kWordBytes + pointBytes;  // from the first operand
    if (g->n < 0 || lengthAt + kWordBytes > length) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    g->dataLength = operandAt<int32_t>(element, kOperands + static_cast<uint32_t>(lengthAt));
    if (g->dataLength < 0 || lengthAt + kWordBytes + static_cast<uint64_t>(g->dataLength) > length) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    g->points = reinterpret_cast<Vfvpoint *>(elementBytes(element) + kOperands + 2 * kWordBytes);
    g->data = elementBytes(element) + kOperands + lengthAt + kWordBytes;
    const uint64_t freeSpace = (pointBytes + static_cast<uint64_t>(g->dataLength) + 56 + 7) & ~uint64_t{7};
    g->freeSpace = freeSpace <= UINT32_MAX ? static_cast<uint32_t>(freeSpace) : UINT32_MAX;
    return true;
}

// n points converted into the second context's point slots, in a block
// that is freed with the object; null for no point.  A conversion block
// that cannot be had pushes error 300.
struct PointSlots {
    Cvpoint *slots = nullptr;
    bool ok = true;

    PointSlots(const EmulData *e, int32_t n, const Vfvpoint *points) {
        if (n <= 0) return;
        slots = static_cast<Cvpoint *>(qorPtrGlobalAlloc(static_cast<uint32_t>(n) * sizeof(Cvpoint)));
        if (slots == nullptr) {
            ok = false;
            reportNoMemory(e, 0);
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            _CDOUBLE_to_Cvdc(e->second, &slots[i].x, points[i].x);
            _CDOUBLE_to_Cvdc(e->second, &slots[i].y, points[i].y);
        }
    }
    ~PointSlots() {
        if (slots != nullptr) qorPtrGlobalFree(slots);
    }
    PointSlots(const PointSlots &) = delete;
    PointSlots &operator=(const PointSlots &) = delete;
};

CgiIntSlot intSlot(const EmulData *e, int32_t value) {
    CgiIntSlot slot{};
    _CLONG_to_Cint(e->second, &slot, value);
    return slot;
}

// A list the driver would receive with a count its 16-bit writers cannot
// carry: refused with error 301.
bool forwardable(const EmulData *e, int64_t count) {
    if (count <= kMostForwarded) return true;
    pushError(e, CGI_ERR_ELEMENT_TOO_LONG);
    return false;
}

// The images of the x and y unit vectors under the modelling transform the
// emulator applies: x in [0] and [1], y in [2] and [3].
struct TransformedAxes {
    double v[4];
};

TransformedAxes transformedAxes(EmulData *e) {
    TransformedAxes axes{{1.0, 0.0, 0.0, 1.0}};
    TranStackApply2v(&e->tranStack, axes.v, 2);
    return axes;
}

// Whether each axis stays on itself (scales, mirrors and translations
// only): a rectangle is then still the axis-aligned one between its
// transformed corners, as the driver draws it.
bool keepsAxes(const TransformedAxes &axes) { return axes.v[1] == 0.0 && axes.v[2] == 0.0; }

// A rectangle under a transform that turns or shears the axes, as a frame
// and its corners in the frame's own coordinates: the frame starts at the
// first corner as drawn and runs along the images of the axes; the
// opposite corner lies the untransformed sides away.  A first corner the
// current position replaced keeps the second corner where the transform
// put it: the sides are those that reach it along the turned axes (the
// untransformed ones when the transform is singular and none do).
void turnedRectangle(const TransformedAxes &axes, const Vfvpoint *drawn, const Vfvpoint *given, bool fromPosition,
                     EmFrame *frame, Vfvpoint *own) {
    const double *ex = axes.v, *ey = axes.v + 2;
    *frame = EmFrame{{drawn[0].x, drawn[0].y}, {ex[0], ex[1]}, {ey[0], ey[1]}};
    double width = given[1].x - given[0].x, height = given[1].y - given[0].y;
    if (fromPosition) {
        const double dx = drawn[1].x - drawn[0].x, dy = drawn[1].y - drawn[0].y;
        const double det = ex[0] * ey[1] - ex[1] * ey[0];
        const double a = (dx * ey[1] - dy * ey[0]) / det, b = (ex[0] * dy - ex[1] * dx) / det;
        if (det != 0.0 && std::isfinite(a) && std::isfinite(b)) {
            width = a;
            height = b;
        }
    }
    own[0] = drawn[0];
    own[1] = drawn[1];
    own[0].x = 0.0;
    own[0].y = 0.0;
    own[1].x = width;
    own[1].y = height;
}

// Any other GDP id: the emulator draws none, so it goes to the driver as
// it came, its points transformed, or is dropped.
void forwardGdp(EmulData *e, const GdpOperands &g) {
    if (Emulate(CGI_SUP_GDP) != 0) return;
    if (!forwardable(e, g.n) || !forwardable(e, g.dataLength)) return;
    TranStackApply2f(&e->tranStack, g.points, static_cast<uint32_t>(g.n));
    PointSlots slots(e, g.n, g.points);
    if (!slots.ok || e->second == nullptr) return;
    const CgiIntSlot id = intSlot(e, g.id), n = intSlot(e, g.n);
    CGDP(e->second, &id, &n, slots.slots, static_cast<int16_t>(g.dataLength), g.data);
}

// The element's layout of a non-uniform B-spline: order k and count n,
// n points, n + k knots, tmin and tmax, then (rational) n weights.
struct SplineOperands {
    int32_t order;
    int32_t n;
    Vfvpoint *points;
    const double *knots;
    double tmin, tmax;
    const double *weights;  // null for the non-rational curve
};

bool readSpline(const EmulData *e, CgiElementBuffer *element, bool rational, SplineOperands *s) {
    const uint64_t length = element->length;
    if (length < 2 * kWordBytes) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    s->order = operandAt<int32_t>(element, kOperands);
    s->n = operandAt<int32_t>(element, kOperands + kWordBytes);
    const int64_t knots = int64_t{s->n} + s->order;
    if (s->n < 0 || knots < 0) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    const uint64_t knotsAt = 2 * kWordBytes + static_cast<uint64_t>(s->n) * kPointBytes;
    const uint64_t rangeAt = knotsAt + static_cast<uint64_t>(knots) * kRealBytes;
    const uint64_t weightsAt = rangeAt + 2 * kRealBytes;
    const uint64_t end = weightsAt + (rational ? static_cast<uint64_t>(s->n) * kRealBytes : 0);
    if (end > length) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    uint8_t *operands = elementBytes(element) + kOperands;
    s->points = reinterpret_cast<Vfvpoint *>(operands + 2 * kWordBytes);
    s->knots = reinterpret_cast<const double *>(operands + knotsAt);
    s->tmin = operandAt<double>(element, kOperands + static_cast<uint32_t>(rangeAt));
    s->tmax = operandAt<double>(element, kOperands + static_cast<uint32_t>(rangeAt + kRealBytes));
    s->weights = rational ? reinterpret_cast<const double *>(operands + weightsAt) : nullptr;
    return true;
}

// The driver's form of a B-spline: its points, knots, range and weights
// converted into the second context's slots.
void forwardSpline(EmulData *e, const SplineOperands &s) {
    if (e->second == nullptr) return;
    const int64_t knots = int64_t{s.n} + s.order;
    const int64_t reals = knots + (s.weights != nullptr ? s.n : 0);
    const uint64_t bytes = static_cast<uint64_t>(reals) * sizeof(CgiRealSlot);
    auto *realSlots = reals > 0 && bytes <= UINT32_MAX
                          ? static_cast<CgiRealSlot *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)))
                          : nullptr;
    if (reals > 0 && realSlots == nullptr) {
        reportNoMemory(e, 0);
        return;
    }
    PointSlots points(e, s.n, s.points);
    if (points.ok) {
        for (int64_t i = 0; i < knots; ++i) _CDOUBLE_to_Creal(e->second, &realSlots[i], s.knots[i]);
        CgiRealSlot *weights = realSlots != nullptr ? realSlots + knots : nullptr;
        if (s.weights != nullptr)
            for (int32_t i = 0; i < s.n; ++i) _CDOUBLE_to_Creal(e->second, &weights[i], s.weights[i]);
        CgiRealSlot tmin{}, tmax{};
        _CDOUBLE_to_Creal(e->second, &tmin, s.tmin);
        _CDOUBLE_to_Creal(e->second, &tmax, s.tmax);
        const CgiIntSlot order = intSlot(e, s.order), n = intSlot(e, s.n);
        if (s.weights != nullptr)
            CNURB(e->second, &order, &n, points.slots, realSlots, &tmin, &tmax, weights);
        else
            CNUB(e->second, &order, &n, points.slots, realSlots, &tmin, &tmax);
    }
    if (realSlots != nullptr) qorPtrGlobalFree(realSlots);
}

CgiElementBuffer *handleSpline(CgiElementBuffer *element, bool rational) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceMost)) return element;
    SplineOperands s{};
    if (!readSpline(e, element, rational, &s)) return element;
    // Only the control points move: knots, range and weights are parameters.
    TranStackApply2f(&e->tranStack, s.points, static_cast<uint32_t>(s.n));
    if (Emulate(rational ? CGI_SUP_NURBS : CGI_SUP_NUBS) != 0) {
        if (rational)
            em_nurbs(s.order, s.n, s.knots, s.weights, s.points, s.tmin, s.tmax);
        else
            em_nubs(s.order, s.n, s.points, s.knots, s.tmin, s.tmax);
    } else {
        forwardSpline(e, s);
    }
    return element;
}

}  // namespace

extern "C" {

void emd_polybezier(Vfvpoint *points, int32_t degree, int32_t n, uint32_t freeSpace, double sharpness) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || n < 0) return;
    TranStackApply2f(&e->tranStack, points, static_cast<uint32_t>(n));
    applyCurrentPosition(e, points, n, EMUL_CP_START_AT_CURRENT | EMUL_CP_STORE_LAST);
    if (Emulate(CGI_SUP_POLY_BEZIER) != 0) {
        em_polybezier(points, degree, n, freeSpace, sharpness);
        return;
    }
    if (!forwardable(e, n)) return;
    PointSlots slots(e, n, points);
    if (!slots.ok || e->second == nullptr) return;
    const CgiIntSlot count = intSlot(e, n), mode = intSlot(e, degree);
    if (sharpness != 1.0) {
        CgiRealSlot sharp{};
        _CDOUBLE_to_Creal(e->second, &sharp, sharpness);
        C_SharpPolyBezier(e->second, &count, slots.slots, &mode, &sharp);
    } else {
        C_PolyBezier(e->second, &count, slots.slots, &mode);
    }
}

void emd_polyspline(Vfvpoint *points, int32_t n, uint32_t freeSpace) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || n < 0) return;
    TranStackApply2f(&e->tranStack, points, static_cast<uint32_t>(n));
    if (Emulate(CGI_SUP_POLY_SPLINE) != 0) {
        em_polyspline(points, n, freeSpace);
        return;
    }
    if (!forwardable(e, n)) return;
    PointSlots slots(e, n, points);
    if (!slots.ok || e->second == nullptr) return;
    const CgiIntSlot count = intSlot(e, n);
    C_PolySpline(e->second, &count, slots.slots);
}

void emd_rrect(Vfvpoint *corners, double *radii) {
    EmulData *e = lpEmulData;
    if (e == nullptr || corners == nullptr || radii == nullptr) return;
    const Vfvpoint given[2] = {corners[0], corners[1]};
    TranStackApply2f(&e->tranStack, corners, 2);
    const TransformedAxes axes = transformedAxes(e);
    if (!keepsAxes(axes)) {
        // Turned or sheared, it is no rectangle the driver can draw: its
        // quarters are drawn here, the radii cut to half the sides they
        // belong to before the transform.
        const bool fromPosition = applyCurrentPosition(e, corners, 2, EMUL_CP_START_AT_CURRENT);
        EmFrame frame{};
        Vfvpoint own[2];
        turnedRectangle(axes, corners, given, fromPosition, &frame, own);
        radii[0] = std::fmin(std::abs(radii[0]), std::abs(own[1].x) / 2.0);
        radii[1] = std::fmin(std::abs(radii[1]), std::abs(own[1].y) / 2.0);
        EmRoundRectInFrame(own, radii, &frame);
        return;
    }
    // The radii as one vector: a translation leaves them as they are.
    TranStackApply2v(&e->tranStack, radii, 1);
    applyCurrentPosition(e, corners, 2, EMUL_CP_START_AT_CURRENT);
    const double halfWidth = std::abs(corners[0].x - corners[1].x) / 2.0;
    const double halfHeight = std::abs(corners[0].y - corners[1].y) / 2.0;
    // A radius is cut to half its side whatever its sign: a mirroring
    // transform or the producer may give a negative one.
    if (std::abs(radii[0]) > halfWidth) radii[0] = std::copysign(halfWidth, radii[0]);
    if (std::abs(radii[1]) > halfHeight) radii[1] = std::copysign(halfHeight, radii[1]);
    if (Emulate(CGI_SUP_ROUNDED_RECTANGLE) != 0) {
        em_rrect(corners, radii);
        return;
    }
    if (e->second == nullptr) return;
    Cvpoint slots[2];
    CgiRealSlot radiusSlots[2];
    for (int i = 0; i < 2; ++i) {
        _CDOUBLE_to_Cvdc(e->second, &slots[i].x, corners[i].x);
        _CDOUBLE_to_Cvdc(e->second, &slots[i].y, corners[i].y);
        _CDOUBLE_to_Cvdc(e->second, &radiusSlots[i], radii[i]);
    }
    C_RoundRect(e->second, slots, radiusSlots);
}

CgiElementBuffer *emd_gdp(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceGdp)) return element;
    GdpOperands g{};
    if (!readGdp(e, element, &g)) return element;
    // A data record shorter than its id's record is not read.
    const auto needs = [&](uint32_t bytes, int32_t points) {
        if (static_cast<uint32_t>(g.dataLength) >= bytes && g.n >= points) return true;
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    };
    switch (g.id) {
    case CGI_GDP_POLYBEZIER: {
        if (!needs(kDegreeBytes, 0)) break;
        int32_t degree;
        std::memcpy(&degree, g.data, sizeof degree);
        if (degree > kHighestBezierDegree) break;
        emd_polybezier(g.points, degree, g.n, g.freeSpace, 1.0);
        break;
    }
    case CGI_GDP_SHARP_POLYBEZIER: {
        if (!needs(kSharpRecordBytes, 0)) break;
        int32_t degree;
        double sharpness;
        std::memcpy(&degree, g.data, sizeof degree);
        std::memcpy(&sharpness, g.data + kSharpnessAt, sizeof sharpness);
        if (degree > kHighestBezierDegree) break;
        emd_polybezier(g.points, degree, g.n, g.freeSpace, sharpness);
        break;
    }
    case CGI_GDP_POLYSPLINE:
        emd_polyspline(g.points, g.n, g.freeSpace);
        break;
    case CGI_GDP_ROUND_RECT: {
        if (!needs(kRadiiBytes, 2)) break;
        double radii[2];
        std::memcpy(radii, g.data, sizeof radii);
        emd_rrect(g.points, radii);
        // The element keeps the radii as they were drawn.
        std::memcpy(g.data, radii, sizeof radii);
        break;
    }
    case CGI_GDP_BEGIN_CELL_ARRAY:
        // emd_begca(points, record) begins the compound cell array here once
        // cell arrays are built.
        break;
    case CGI_GDP_END_CELL_ARRAY:
        // emd_endca() ends it here once cell arrays are built.
        break;
    case CGI_GDP_INSERT_FILE:
        emd_insfile(g.points, g.n, g.data, static_cast<uint32_t>(g.dataLength));
        break;
    default:
        forwardGdp(e, g);
        break;
    }
    return element;
}

CgiElementBuffer *emd_nubs(CgiElementBuffer *element) { return handleSpline(element, false); }
CgiElementBuffer *emd_nurbs(CgiElementBuffer *element) { return handleSpline(element, true); }

CgiElementBuffer *emd_rect(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceMost)) return element;
    if (!elementHolds(element, kOperands + 2 * kPointBytes)) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return element;
    }
    // While block text is collected, the rectangle sets the box of the
    // region being defined (or is dropped) here once block text is built.
    auto *points = reinterpret_cast<Vfvpoint *>(elementBytes(element) + kOperands);
    const Vfvpoint given[2] = {points[0], points[1]};
    TranStackApply2f(&e->tranStack, points, 2);
    Vfvpoint corners[2] = {points[0], points[1]};
    const bool fromPosition = applyCurrentPosition(e, corners, 2, EMUL_CP_START_AT_CURRENT);
    const TransformedAxes axes = transformedAxes(e);
    if (!keepsAxes(axes)) {
        // The driver's rectangle has its sides on the axes: a turned or
        // sheared one is drawn here, as the polygon of its four corners.
        EmFrame frame{};
        Vfvpoint own[2];
        turnedRectangle(axes, corners, given, fromPosition, &frame, own);
        EmRectInFrame(own, &frame);
        return element;
    }
    if (Emulate(CGI_SUP_RECTANGLE) != 0) {
        em_rect(corners);
        return element;
    }
    if (e->second == nullptr) return element;
    Cvpoint slots[2];
    for (int i = 0; i < 2; ++i) {
        _CDOUBLE_to_Cvdc(e->second, &slots[i].x, corners[i].x);
        _CDOUBLE_to_Cvdc(e->second, &slots[i].y, corners[i].y);
    }
    CRect(e->second, slots);
    return element;
}

}  // extern "C"
