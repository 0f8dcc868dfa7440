// The 3D primitive elements of class 4 other than the 3D polymarker:
// vertices and vertex indexes, 3D polylines, circles, ellipses and arcs, the
// CAD ray, 3D poly-splines, NURBS curves and their separate control-point
// and weight elements.  Their 3D point and unsigned word operands have
// writers only in the 2.0 encoding, so on a 1.x context the element is
// dropped at its first such operand and nothing reaches the driver.

#include <cstdint>

#include "encoding/convert_internal.h"
#include "interface/emit_internal.h"
#include "twem/convert.h"
#include "twem/errors.h"
#include "twem/primitives.h"

namespace {

// The most reals one operand of these elements carries: the count of a
// real list is a signed 16-bit value.
constexpr int64_t kMaxRealCount = INT16_MAX;

// A count as the operand takes it; -1 for one outside [0, limit], which
// drops the element instead of writing a count that disagrees with what
// follows it.
int32_t operandCount(int64_t n, int64_t limit = INT32_MAX) {
    return n >= 0 && n <= limit ? static_cast<int32_t>(n) : -1;
}

Operand points3(int64_t n, const void *slots) {
    return ops(CGI_W_POINT3, operandCount(n), slots);
}

Operand reals(int64_t n, const void *slots) {
    return ops(CGI_W_REAL, operandCount(n), slots);
}

// The element is being written and has not been dropped.
bool writing(CgiContext *context) {
    const CgiElementBuffer *element = activeElement(context);
    return element != nullptr && element->code != 0;
}

// emit() for these elements: a negative count drops the element with
// CGI_ERR_BAD_OPERAND, and once the element is dropped (a 1.x context has
// no writer for a 3D point or an unsigned word) the operands after it are
// not written, so a dropped element leaves one error and no work behind.
CGIHANDLE emit3D(CGIHANDLE h, const ElementRow &row, std::initializer_list<Operand> operands) {
    return emitWith(h, row, [&](CgiContext *context) {
        for (const Operand &operand : operands) {
            if (!writing(context)) return;
            if (operand.shape == Operand::Slots && operand.count < 0) {
                dropElement(context, CGI_ERR_BAD_OPERAND);
                return;
            }
            writeOperand(context, operand);
        }
    });
}

// The leading count word of the control-point and weight elements.
Operand countWord(const uint32_t &n) {
    return ops(CGI_W_U32_LIST, 1, &n);
}

}  // namespace

extern "C" {

CGIHANDLE C_Vertex3D(CGIHANDLE h, int32_t n, const void *points) {
    return emit3D(h, element(CGI_EL_VERTEX_3D), {points3(n, points)});
}

CGIHANDLE C_Line3D(CGIHANDLE h, int32_t n, const void *points) {
    return emit3D(h, element(CGI_EL_LINE_3D), {points3(n, points)});
}

CGIHANDLE C_Ellip3D(CGIHANDLE h, const void *centre, const void *cdps) {
    return emit3D(h, element(CGI_EL_ELLIPSE_3D), {points3(1, centre), points3(2, cdps)});
}

CGIHANDLE C_VertexInd(CGIHANDLE h, uint32_t n, const uint32_t *indexes) {
    return emit3D(h, element(CGI_EL_VERTEX_INDEX), {ops(CGI_W_U32_LIST, operandCount(n), indexes)});
}

CGIHANDLE C_CircArc3Pt3D(CGIHANDLE h, const void *points) {
    return emit3D(h, element(CGI_EL_CIRCULAR_ARC_3_POINT_3D), {points3(3, points)});
}

CGIHANDLE C_NURB3D(CGIHANDLE h, const void *order, const void *n, const void *points, const void *knots,
                   const void *start, const void *end, const void *weights) {
    if (CgiGlobalLock(h) == nullptr) return nullptr;
    const int64_t count = _Cint_to_CLONG(h, n);
    const int64_t knotCount = count + _Cint_to_CLONG(h, order);
    return emit3D(h, element(CGI_EL_NURB_3D),
                  {ops(CGI_W_INTEGER, 1, order), ops(CGI_W_INTEGER, 1, n), points3(count, points),
                   reals(knotCount, knots), reals(1, start), reals(1, end), reals(count, weights)});
}

CGIHANDLE C_PolySpline3D(CGIHANDLE h, int16_t n, const void *points) {
    return emit3D(h, element(CGI_EL_POLYSPLINE_3D), {points3(n, points)});
}

CGIHANDLE C_CadRay(CGIHANDLE h, const void *origin, const void *direction, int16_t e) {
    return emit3D(h, element(CGI_EL_CAD_RAY), {points3(1, origin), reals(3, direction), enums(e)});
}

CGIHANDLE C_EllipArc3D(CGIHANDLE h, const void *centre, const void *cdps, const void *vectors) {
    return emit3D(h, element(CGI_EL_ELLIPTICAL_ARC_3D), {points3(1, centre), points3(2, cdps), reals(6, vectors)});
}

CGIHANDLE C_Circ3D(CGIHANDLE h, const void *centre, const void *radius, const void *normal) {
    return emit3D(h, element(CGI_EL_CIRCLE_3D), {points3(1, centre), ops(CGI_W_VDC, 1, radius), reals(3, normal)});
}

CGIHANDLE C_Cvpoint3D(CGIHANDLE h, uint32_t n, const void *points) {
    return emit3D(h, element(CGI_EL_CONTROL_POINTS_3D), {countWord(n), points3(n, points)});
}

CGIHANDLE C_Weights(CGIHANDLE h, uint32_t n, const void *weights) {
    // The weight count is checked before the count word is written: a count
    // word of n over fewer weights would misdescribe the element.
    return emit3D(h, element(CGI_EL_WEIGHTS),
                  {ops(CGI_W_U32_LIST, n <= kMaxRealCount ? 1 : -1, &n), reals(n, weights)});
}

}  // extern "C"
