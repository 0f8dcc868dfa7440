// The modelling-transformation handlers: the eight transform elements
// (matrix, translation, rotation and scale, in 2D and 3D), POP TRANSFORM,
// CLEAR TRANSFORMS and TRANSFORM STACK MARK.  What the driver applies goes
// to it; the emulator's transform stack keeps its groups in step, its
// nodes marked for the emulator to apply where the driver does not.

#include "emulator/handlers/transformation_internal.h"

#include <cmath>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "twem/convert.h"
#include "twem/private_attributes.h"
#include "twem/slots.h"
#include "twem/vecmath.h"

namespace {

constexpr uint32_t kValuesAt = CGI_ELEMENT_HEADER_SIZE;  // the f64 values, then the u16 compose flag
constexpr uint32_t kMostValues = 16;

constexpr int at(int r, int c) { return 4 * r + c; }

// A = the driver applies no transformations; B = it applies no 3D ones.
bool emulatesTransforms() { return Emulate(CGI_SUP_TRANSFORMS_2D) != 0; }
bool emulates3DTransforms() { return Emulate(CGI_SUP_TRANSFORMS_3D) != 0; }

using TransformSender = CGIHANDLE (*)(CGIHANDLE, const void *, int16_t);
using NodeBuilder = void (*)(const double *values, TranRecord &record);

// One transform element: its node's dimension and kind, how many f64
// values it carries, how its node matrix is made and how it is sent on.
struct TransformElement {
    uint16_t dim;
    uint16_t kind;
    uint32_t values;
    NodeBuilder build;
    TransformSender send;
    bool matrix2D;       // sent on with the fourth row and column of the identity
    bool pushesAsGiven;  // the node composes by the flag the element came with
};

uint32_t flagAt(const TransformElement &t) { return kValuesAt + t.values * sizeof(double); }

void buildMatrix2D(const double *v, TranRecord &r) { Mat3x3to4x4(v, r.m); }
void buildMatrix3D(const double *v, TranRecord &r) { std::memcpy(r.m, v, sizeof r.m); }

void buildTranslation2D(const double *v, TranRecord &r) {
    r.m[at(0, 2)] = v[0];
    r.m[at(1, 2)] = v[1];
}

void buildTranslation3D(const double *v, TranRecord &r) {
    for (int i = 0; i < 3; ++i) r.m[at(i, 3)] = v[i];
}

void buildRotation2D(const double *v, TranRecord &r) {
    const double c = std::cos(v[0]), s = std::sin(v[0]);
    r.m[at(0, 0)] = c;
    r.m[at(0, 1)] = -s;
    r.m[at(1, 0)] = s;
    r.m[at(1, 1)] = c;
    r.angle = v[0];
}

// R = c I + (1 - c) n n^T + s K about the normalised axis n, K its
// cross-product matrix.  An axis of no length (or not finite) names no
// direction: its node is the identity, so that the driver's and the
// emulator's pushes and pops still pair and no point becomes a non-number.
void buildRotation3D(const double *v, TranRecord &r) {
    std::memcpy(r.axis, v, sizeof r.axis);
    r.angle = v[3];
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0) || !std::isfinite(length)) return;
    double n[3];
    Normalize(v, n);
    const double c = std::cos(v[3]), s = std::sin(v[3]);
    double rotation[16] = {}, outer[16] = {}, cross[16] = {};
    MatEye3x3(rotation);
    MatSclMult3x3(rotation, c);
    TensorProduct(n, n, outer);
    MatSclMult3x3(outer, 1.0 - c);
    cross[at(0, 1)] = -n[2];
    cross[at(0, 2)] = n[1];
    cross[at(1, 0)] = n[2];
    cross[at(1, 2)] = -n[0];
    cross[at(2, 0)] = -n[1];
    cross[at(2, 1)] = n[0];
    MatSclMult3x3(cross, s);
    MatAdd3x3(rotation, outer, rotation);
    MatAdd3x3(rotation, cross, rotation);
    Mat3x3to4x4(rotation, r.m);
}

void buildScale(const double *v, TranRecord &r) {
    const int n = r.dim == TRAN_DIM_2D ? 2 : 3;
    for (int i = 0; i < n; ++i) r.m[at(i, i)] = v[i];
}

// The axis as three reals, then the angle.
CGIHANDLE sendRotation3D(CGIHANDLE h, const void *slots, int16_t flag) {
    const auto *reals = static_cast<const CgiRealSlot *>(slots);
    return C_SetTranRotation3D(h, reals, reals + 3, flag);
}

constexpr TransformElement kMatrix2D{TRAN_DIM_2D, TRAN_KIND_MATRIX, 16, &buildMatrix2D, &C_SetTranMatrix2D, true, false};
constexpr TransformElement kMatrix3D{TRAN_DIM_3D, TRAN_KIND_MATRIX, 16, &buildMatrix3D, &C_SetTranMatrix3D, false, true};
constexpr TransformElement kTranslation2D{TRAN_DIM_2D, TRAN_KIND_TRANSLATION, 2, &buildTranslation2D,
                                          &C_SetTranTranslation2D, false, false};
constexpr TransformElement kTranslation3D{TRAN_DIM_3D, TRAN_KIND_TRANSLATION, 3, &buildTranslation3D,
                                          &C_SetTranTranslation3D, false, false};
constexpr TransformElement kRotation2D{TRAN_DIM_2D, TRAN_KIND_ROTATION, 1, &buildRotation2D, &C_SetTranRotation2D,
                                       false, false};
constexpr TransformElement kRotation3D{TRAN_DIM_3D, TRAN_KIND_ROTATION, 4, &buildRotation3D, &sendRotation3D, false,
                                       false};
constexpr TransformElement kScale2D{TRAN_DIM_2D, TRAN_KIND_SCALE, 2, &buildScale, &C_SetTranScale2D, false, false};
constexpr TransformElement kScale3D{TRAN_DIM_3D, TRAN_KIND_SCALE, 3, &buildScale, &C_SetTranScale3D, false, false};

// The values as the driver is given them: a 2D matrix with its upper-left
// 3x3 only, the rest that of the identity.
void sendOn(const EmulData *e, const TransformElement &t, const double *values, int16_t flag) {
    if (e->second == nullptr) return;
    double sent[kMostValues];
    std::memcpy(sent, values, t.values * sizeof(double));
    if (t.matrix2D) Mat3x3to4x4(values, sent);
    CgiRealSlot slots[kMostValues] = {};
    for (uint32_t i = 0; i < t.values; ++i) _CDOUBLE_to_Creal(e->second, &slots[i], sent[i]);
    t.send(e->second, slots, flag);
}

// The node a transform element pushes, from its values.
TranRecord nodeOf(const TransformElement &t, const double *values) {
    TranRecord record{};
    record.dim = t.dim;
    record.kind = t.kind;
    MatEye4x4(record.m);
    t.build(values, record);
    return record;
}

CgiElementBuffer *handleTransform(CgiElementBuffer *element, const TransformElement &t) {
    const uint32_t flagOffset = flagAt(t);
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, flagOffset + sizeof(int16_t) - kValuesAt);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    double values[kMostValues];
    std::memcpy(values, elementBytes(element) + kValuesAt, t.values * sizeof(double));
    const int16_t given = operandAt<int16_t>(element, flagOffset);
    int16_t flag = given;

    const bool emulated = emulatesTransforms(), emulated3D = emulates3DTransforms();
    uint32_t apply = 1;
    if (!emulated && emulated3D && flag == 0) {
        // The driver starts the group; the emulator's copy of the group it
        // ends goes, and the element composes onto what is left.
        TranStackPopToPush(&e->tranStack);
        flag = 1;
        setOperandAt(element, flagOffset, flag);
    }
    if (!emulated) {
        sendOn(e, t, values, flag);
        // A composed node is applied by the emulator as the group below it is.
        apply = flag == 1 ? TranStackPeekTopApply(&e->tranStack) : 0;
    }
    if (!emulated && !emulated3D) return element;  // the driver applies them all

    const TranRecord record = nodeOf(t, values);
    int16_t compose = flag;
    if (t.pushesAsGiven) {
        compose = given;
        setOperandAt(element, flagOffset, given);
    }
    TranStackNewNode(&e->tranStack, &record, apply, compose);
    return element;
}

}  // namespace

bool emulTransform3DNode(const CgiElementBuffer *element, TranRecord &record, int16_t &compose) {
    const TransformElement *t = nullptr;
    switch (element->code) {
    case CGI_EL_SCALE_3D: t = &kScale3D; break;
    case CGI_EL_ROTATE_3D: t = &kRotation3D; break;
    case CGI_EL_TRANSLATE_3D: t = &kTranslation3D; break;
    case CGI_EL_TRANSFORMATION_MATRIX_3D: t = &kMatrix3D; break;
    default: return false;
    }
    const uint32_t flagOffset = flagAt(*t);
    if (!elementHolds(element, flagOffset + sizeof(int16_t))) return false;
    double values[kMostValues];
    std::memcpy(values, elementBytes(element) + kValuesAt, t->values * sizeof(double));
    record = nodeOf(*t, values);
    compose = operandAt<int16_t>(element, flagOffset);
    return true;
}

void emulPopTransform(EmulData *e, bool always) {
    const bool emulated = emulatesTransforms(), emulated3D = emulates3DTransforms();
    if (!emulated && e->second != nullptr) C_PopTransform(e->second);
    if (!emulated && !emulated3D && !always) return;
    TranStack &stack = e->tranStack;
    const bool resendDue = stack.top != nullptr && stack.top->continuation == nullptr && stack.count > 1;
    TranStackPop(&stack, nullptr);
    if (emulated3D && resendDue) TranStackResendToPush(&stack);
}

void emulEndTransformMapping(EmulData *e, uint32_t node) {
    if (e == nullptr) return;
    CgiElementBuffer pop{};
    pop.code = CGI_EL_POP_TRANSFORM;
    if (EmStoredInList(&pop, kEmPlaceMost)) return;
    if (node != 0) {
        // Nodes pushed above the mapping belong to the object's picture too.
        while (TranStackHolds(&e->tranStack, node) != 0) emulPopTransform(e, true);
        return;
    }
    if (!emulatesTransforms() && e->second != nullptr) C_PopTransform(e->second);
}

extern "C" {

CgiElementBuffer *emds_tmat2d(CgiElementBuffer *element) { return handleTransform(element, kMatrix2D); }
CgiElementBuffer *emds_tmat3d(CgiElementBuffer *element) { return handleTransform(element, kMatrix3D); }
CgiElementBuffer *emds_ttrn2d(CgiElementBuffer *element) { return handleTransform(element, kTranslation2D); }
CgiElementBuffer *emds_ttrn3d(CgiElementBuffer *element) { return handleTransform(element, kTranslation3D); }
CgiElementBuffer *emds_trot2d(CgiElementBuffer *element) { return handleTransform(element, kRotation2D); }
CgiElementBuffer *emds_trot3d(CgiElementBuffer *element) { return handleTransform(element, kRotation3D); }
CgiElementBuffer *emds_tscl2d(CgiElementBuffer *element) { return handleTransform(element, kScale2D); }
CgiElementBuffer *emds_tscl3d(CgiElementBuffer *element) { return handleTransform(element, kScale3D); }

CgiElementBuffer *emds_ptrn(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, 0);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    emulPopTransform(e, false);
    return element;
}

// Not offered to the structure stores: a segment being recorded never
// holds it.  A driver that applies transformations clears its own; the
// emulator's stack is emptied only when it applies them, and stays usable.
CgiElementBuffer *emds_ctrn(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, 0);
    if (e == nullptr) return element;
    if (emulatesTransforms()) {
        TranStackDestroy(&e->tranStack);
    } else if (e->second != nullptr) {
        C_ClearTransforms(e->second);
    }
    return element;
}

// 1 marks the top node; any other value pops back to the latest mark and
// drops it.  Nothing goes to the driver.
CgiElementBuffer *emds_tsmk(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, sizeof(uint16_t));
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return element;
    if (operandAt<uint16_t>(element, kValuesAt) == 1)
        TranStackMarkTop(&e->tranStack);
    else
        TranStackPopToMark(&e->tranStack);
    return element;
}

}  // extern "C"
