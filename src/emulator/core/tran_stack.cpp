// The modelling-transform stack: pushing, composing, popping and marking
// nodes, the apply walk over point and vector lists, the inverse of the top
// 2D transform, the scale queries and the re-issue of the top transform.

#include "emulator/core/tran_stack_internal.h"

#include <cstring>
#include <iterator>

#include "emulator/core/emulator_internal.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/memory.h"
#include "twem/private_attributes.h"
#include "twem/vecmath.h"

namespace {

// Keeps a linked stack of transforms in which a push stores, beside the record it was given, the
// product of its whole group, so applying or querying a transform normally needs just the top
// node. Pushing, popping and marking change the links, while apply, inverse and scale calls read
// the top composite. All removal goes through TranStackPop, which keeps the count, cursor and
// marks in step with the nodes that are left. Re-issue works from the stored records instead of
// the composites, and sends them to the emulator's second context. A stack must go through
// TranStackInitialize before any other call, and TranStackDestroy releases what it holds.
constexpr uint32_t kMarkStep = 5;
// Support words that read all bits set while the top transform is re-issued.
constexpr int kResendWords[] = {CGI_SUP_TRANSFORMS_2D, CGI_SUP_TRANSFORMS_3D};
constexpr uint32_t kAllStates = 0xFFFFFFFFu;

// Row-major with a stride of 4 for both dims, so a 2D matrix has gaps: its [1][2] is entry 6, not
// entry 5 as in a packed 3x3.
constexpr int at(int r, int c) { return 4 * r + c; }

// Serves both dims, because the upper-left 3x3 of a 4x4 identity is the 3x3 identity.
void identity(double *m) {
    std::memset(m, 0, 16 * sizeof(double));
    for (int i = 0; i < 4; ++i) m[at(i, i)] = 1.0;
}

// Makes room for mark entries 0 to k, in steps of five entries; grown storage
// keeps its entries.  False when it cannot grow.
bool reserveMark(TranStack *stack, uint32_t k) {
    if (k < stack->markCapacity) return true;
    uint64_t capacity = (uint64_t{k} / kMarkStep + 1) * kMarkStep;
    uint64_t bytes = capacity * sizeof(TranNode *);
    // The allocator takes a 32-bit size; the product is formed in 64 bits so that a large k is
    // refused here and does not wrap to a small block.
    if (bytes > UINT32_MAX) return false;
    auto *grown = static_cast<TranNode **>(qorPtrGlobalAlloc(uint32_t(bytes)));
    if (grown == nullptr) return false;
    if (stack->marks != nullptr) {
        std::memcpy(grown, stack->marks, stack->markCapacity * sizeof(TranNode *));
        qorPtrGlobalFree(stack->marks);
    }
    // The stack is changed only once the new block is filled, so a failed allocation leaves the
    // old marks and capacity in force.
    stack->marks = grown;
    stack->markCapacity = uint32_t(capacity);
    return true;
}

// A popped node may still be marked: its marks are cleared so that nothing
// compares against the freed node, and a pop to such a mark empties the stack.
void forgetMarksOf(TranStack *stack, const TranNode *node) {
    for (uint32_t k = 1; k <= stack->markCount && k < stack->markCapacity; ++k) {
        // The scan goes on after a match, because one node can carry several marks when it is
        // marked repeatedly while on top.
        if (stack->marks[k] == node) stack->marks[k] = nullptr;
    }
}

void pushIdentity(TranStack *stack, uint16_t dim) {
    // Value initialisation leaves the angle and axis at zero; only the matrix means anything for
    // this kind.
    TranRecord record{};
    record.dim = dim;
    record.kind = TRAN_KIND_MATRIX;
    identity(record.m);
    // Compose 0 makes the identity a group start, so nodes composed onto it later build up from
    // nothing but their own matrices. Apply 1 keeps it visible to the apply walk.
    TranStackNewNode(stack, &record, 1, 0);
}

// One item through one node.  t is 1 for points, 0 for vectors; z is null
// for 2D items.
void transformItem(const TranNode &node, double *x, double *y, double *z, double t) {
    const double *c = node.composite;
    // The inputs are saved first because the results overwrite them in place, and the y row still
    // needs the old x. With a 2D translation of (10, 20), the point (1, 2) becomes (11, 22), while
    // as a vector (t = 0) it stays (1, 2).
    const double x0 = *x, y0 = *y;
    // The node's dim, not the item's, decides where the translation sits: column 3 for a 3D node,
    // column 2 for a 2D one.
    if (node.record.dim == TRAN_DIM_3D) {
        const double z0 = z != nullptr ? *z : 0.0;
        *x = c[at(0, 0)] * x0 + c[at(0, 1)] * y0 + c[at(0, 2)] * z0 + t * c[at(0, 3)];
        *y = c[at(1, 0)] * x0 + c[at(1, 1)] * y0 + c[at(1, 2)] * z0 + t * c[at(1, 3)];
        if (z != nullptr) *z = c[at(2, 0)] * x0 + c[at(2, 1)] * y0 + c[at(2, 2)] * z0 + t * c[at(2, 3)];
    } else {
        *x = c[at(0, 0)] * x0 + c[at(0, 1)] * y0 + t * c[at(0, 2)];
        *y = c[at(1, 0)] * x0 + c[at(1, 1)] * y0 + t * c[at(1, 2)];
    }
}

void scaleBy(const TranStack *stack, double *values, int32_t n, int entry, bool divide) {
    if (stack == nullptr || stack->top == nullptr || values == nullptr) return;
    // One diagonal entry is used as it is, sign included: with -2 there, a value of 3 becomes -6.
    // A count of zero or less changes nothing.
    const double factor = stack->top->composite[entry];
    for (int32_t i = 0; i < n; ++i) values[i] = divide ? values[i] / factor : values[i] * factor;
}

// Real slots (8 bytes each) of the second context.
struct RealSlots {
    uint8_t bytes[16][8];
};

void toReals(CGIHANDLE h, RealSlots &slots, const double *values, int n) {
    for (int i = 0; i < n; ++i) _CDOUBLE_to_Creal(h, slots.bytes[i], values[i]);
}

// Sends one node as the transform element of its dim and kind.
void resendNode(CGIHANDLE h, const TranNode &node, int16_t flag) {
    // The values come from the record as pushed, not from the composite, so changes made by
    // TranStackSetMatrix or TranStackSetTranslation do not show here.
    const TranRecord &r = node.record;
    const double *m = r.m;
    RealSlots slots{};
    const bool flat = r.dim == TRAN_DIM_2D;
    switch (r.kind) {
    case TRAN_KIND_MATRIX: {
        double full[16];
        if (flat) {
            // The 2D matrix goes out as 4x4: its 3x3, 0.0 elsewhere and 1.0 at [3][3].
            std::memset(full, 0, sizeof full);
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) full[at(row, col)] = m[at(row, col)];
            full[at(3, 3)] = 1.0;
        } else {
            std::memcpy(full, m, sizeof full);
        }
        toReals(h, slots, full, 16);
        if (flat) C_SetTranMatrix2D(h, slots.bytes, flag);
        else C_SetTranMatrix3D(h, slots.bytes, flag);
        break;
    }
    case TRAN_KIND_TRANSLATION:
        if (flat) {
            // The offsets are picked out of the matrix, as the record has no separate fields for
            // them; a 2D record holds them in column 2 and a 3D one in column 3.
            const double v[] = {m[at(0, 2)], m[at(1, 2)]};
            toReals(h, slots, v, 2);
            C_SetTranTranslation2D(h, slots.bytes, flag);
        } else {
            const double v[] = {m[at(0, 3)], m[at(1, 3)], m[at(2, 3)]};
            toReals(h, slots, v, 3);
            C_SetTranTranslation3D(h, slots.bytes, flag);
        }
        break;
    case TRAN_KIND_ROTATION:
        if (flat) {
            toReals(h, slots, &r.angle, 1);
            C_SetTranRotation2D(h, slots.bytes, flag);
        } else {
            toReals(h, slots, r.axis, 3);
            // The axis fills slots 0 to 2 and the angle slot 3, which the call below receives as
            // two separate pointers.
            _CDOUBLE_to_Creal(h, slots.bytes[3], r.angle);
            C_SetTranRotation3D(h, slots.bytes[0], slots.bytes[3], flag);
        }
        break;
    case TRAN_KIND_SCALE:
        if (flat) {
            const double v[] = {m[at(0, 0)], m[at(1, 1)]};
            toReals(h, slots, v, 2);
            C_SetTranScale2D(h, slots.bytes, flag);
        } else {
            const double v[] = {m[at(0, 0)], m[at(1, 1)], m[at(2, 2)]};
            toReals(h, slots, v, 3);
            C_SetTranScale3D(h, slots.bytes, flag);
        }
        break;
    default:
        break;
    }
}

}  // namespace

extern "C" {

// Overwrites the pointers without freeing anything, so calling it on a stack that still holds
// nodes or marks would lose them; use TranStackDestroy to empty one in use.
void TranStackInitialize(TranStack *stack) {
    if (stack == nullptr) return;
    stack->top = nullptr;
    stack->cursor = nullptr;
    stack->count = 0;
    stack->markCount = 0;
    // The mark storage (five entries, marks 1 to 4, then steps of five) is
    // made by the first mark: a stack that never marks allocates nothing
    // beyond its nodes, and setting up the emulator cannot half-fail here.
    stack->marks = nullptr;
    stack->markCapacity = 0;
    stack->lastSerial = 0;
}

void TranStackNewNode(TranStack *stack, const TranRecord *record, uint32_t apply, int16_t compose) {
    if (stack == nullptr || record == nullptr) return;
    auto *node = static_cast<TranNode *>(qorPtrGlobalAlloc(sizeof(TranNode)));
    if (node == nullptr) {
        reportNoMemory(lpEmulData, 0);
        return;
    }
    // Linking starts only after the allocation has succeeded, so a failed push leaves the count,
    // top and serial as they were.
    TranNode *below = stack->top;
    node->record = *record;
    node->older = below;
    node->apply = apply;
    // For the four kinds this is settled again below: a composing push onto an empty stack still
    // becomes a group start. Any other kind keeps the value set here.
    node->groupStart = compose == 0 ? 1 : 0;
    // Serials go on across pops and clears; 0 stays free for "no node".
    if (++stack->lastSerial == 0) stack->lastSerial = 1;
    node->serial = stack->lastSerial;
    stack->top = node;
    if (record->kind >= TRAN_KIND_MATRIX && record->kind <= TRAN_KIND_SCALE) {
        if (compose != 0 && below != nullptr) {
            // Below times m: the new transform acts first, the group's earlier
            // ones after it.
            node->continuation = below->continuation;
            node->groupStart = 0;
            // Over a translation by (10, 0), a new scale by 2 gives a composite with 2 at [0][0]
            // and 10 at [0][2]: the point (1, 1) is scaled to (2, 2), then moved to (12, 2).
            // Swapping the operands would scale the offset too and give (22, 2).
            MatMultI(below->composite, record->m, node->composite, int16_t(record->dim), 0);
        } else {
            node->continuation = nullptr;
            std::memcpy(node->composite, record->m, sizeof node->composite);
            node->groupStart = 1;
        }
    }
    ++stack->count;
    // Only a push onto an empty stack sets the cursor; later pushes leave it where it is until
    // TranStackMoveSelectTop or a pop moves it.
    if (stack->count == 1) stack->cursor = node;
}

void TranStackPop(TranStack *stack, TranRecord *out) {
    if (stack == nullptr || stack->top == nullptr) return;
    TranNode *node = stack->top;
    // The caller gets the record as it was pushed; the composite is lost with the node.
    if (out != nullptr) *out = node->record;
    stack->top = node->older;
    // The cursor is reset at each pop, wherever it stood, so it cannot be left on the node about
    // to be freed.
    stack->cursor = stack->top;
    --stack->count;
    // Must come before the free, since the marks are matched by address and a later node may be
    // given the same one.
    forgetMarksOf(stack, node);
    qorPtrGlobalFree(node);
}

void TranStackPopToPush(TranStack *stack) {
    if (stack == nullptr || stack->top == nullptr) return;
    while (stack->top != nullptr && stack->top->groupStart == 0) TranStackPop(stack, nullptr);
    // The loop stops on the group start without removing it, so this last pop takes it. For a
    // start S with A and B composed onto it, the order is B, A, S. If the loop ran the stack
    // empty, this call does nothing.
    TranStackPop(stack, nullptr);
}

void TranStackMarkTop(TranStack *stack) {
    if (stack == nullptr || stack->top == nullptr) return;
    uint32_t k = stack->markCount + 1;
    // The count is raised only after the storage is known to be there. When it cannot grow, the
    // previous mark stays the latest, and a following TranStackPopToMark goes back to that one.
    if (k == 0 || !reserveMark(stack, k)) return;
    stack->marks[k] = stack->top;
    stack->markCount = k;
}

void TranStackPopToMark(TranStack *stack) {
    if (stack == nullptr || stack->markCount == 0 || stack->top == nullptr) return;
    const uint32_t k = stack->markCount;
    // A mark whose node was popped is null: the loop then empties the stack.
    while (stack->top != nullptr && stack->top != stack->marks[k]) TranStackPop(stack, nullptr);
    // The marked node itself stays on the stack; only its mark is used up. With nodes A, B, C and
    // a mark on A, the call leaves A on top.
    stack->marks[k] = nullptr;
    stack->markCount = k - 1;
}

// The last serial is kept, so a serial remembered from before this call does not match nodes
// pushed afterwards.
void TranStackDestroy(TranStack *stack) {
    if (stack == nullptr) return;
    while (stack->top != nullptr) TranStackPop(stack, nullptr);
    stack->cursor = nullptr;
    stack->count = 0;
    stack->markCount = 0;
    if (stack->marks != nullptr) qorPtrGlobalFree(stack->marks);
    stack->marks = nullptr;
    stack->markCapacity = 0;
}

void TranStackPushEye2D(TranStack *stack) {
    pushIdentity(stack, TRAN_DIM_2D);
}

void TranStackPushEye3D(TranStack *stack) {
    pushIdentity(stack, TRAN_DIM_3D);
}

void TranStackApplyI(TranStack *stack, void *data, uint32_t n, int16_t mode) {
    if (stack == nullptr || data == nullptr) return;
    if (mode < TRAN_APPLY_2D_POINTS || mode > TRAN_APPLY_3D_VECTORS) return;
    const bool threeD = mode == TRAN_APPLY_3D_POINTS || mode == TRAN_APPLY_3D_VECTORS;
    const double t = (mode == TRAN_APPLY_2D_POINTS || mode == TRAN_APPLY_3D_POINTS) ? 1.0 : 0.0;
    // For nodes of the four kinds the composite already covers the group and the continuation is
    // null, so the walk ends after the top node and groups further down have no effect.
    for (const TranNode *node = stack->top; node != nullptr; node = node->continuation) {
        if (node->apply == 0) continue;
        auto *item = static_cast<uint8_t *>(data);
        for (uint32_t i = 0; i < n; ++i) {
            auto *v = reinterpret_cast<double *>(item);
            // A null z for 2D items keeps the third slot of a point from being read or written as
            // a coordinate.
            transformItem(*node, &v[0], &v[1], threeD ? &v[2] : nullptr, t);
            IncrementPointer(item, mode);
        }
    }
}

void TranStackApply2f(TranStack *stack, Vfvpoint *points, uint32_t n) {
    TranStackApplyI(stack, points, n, TRAN_APPLY_2D_POINTS);
}

void TranStackApply2v(TranStack *stack, double *vectors, uint32_t n) {
    TranStackApplyI(stack, vectors, n, TRAN_APPLY_2D_VECTORS);
}

void TranStackApply3f(TranStack *stack, Vfvpoint3D *points, uint32_t n) {
    TranStackApplyI(stack, points, n, TRAN_APPLY_3D_POINTS);
}

void TranStackApply3v(TranStack *stack, double *vectors, uint32_t n) {
    TranStackApplyI(stack, vectors, n, TRAN_APPLY_3D_VECTORS);
}

void TranStackApplyInv2f(TranStack *stack, Vfvpoint *points, uint32_t n) {
    if (stack == nullptr || stack->top == nullptr || points == nullptr || n == 0) return;
    if (stack->top->record.dim != TRAN_DIM_2D) return;
    // The count is handed on as a signed 32-bit value. The byte limit below is tighter still: at
    // 24 bytes a point it admits at most 178,956,970 points.
    if (n > uint32_t(INT32_MAX)) return;
    const uint64_t bytes = uint64_t{n} * 3 * sizeof(double);
    if (bytes > UINT32_MAX) return;
    // A copy is used because the last row is overwritten and the elimination works on the matrix,
    // while the stored composite has to stay intact for later calls.
    double copy[16];
    std::memcpy(copy, stack->top->composite, sizeof copy);
    // The 2D transform's last row is (0, 0, 1) whatever the storage holds.
    copy[at(2, 0)] = 0.0;
    copy[at(2, 1)] = 0.0;
    copy[at(2, 2)] = 1.0;
    auto *sides = static_cast<double *>(qorPtrGlobalAlloc(uint32_t(bytes)));
    if (sides == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) {
        sides[3 * i] = points[i].x;
        sides[3 * i + 1] = points[i].y;
        // The 1.0 brings the translation into the solution. Under a scale by 2 with offset (10,
        // 0), the side (12, 2, 1) solves to (1, 1, 1), of which only x and y are written back.
        sides[3 * i + 2] = 1.0;
    }
    // A singular composite has no inverse: the elimination stops part-way,
    // and the points are left as they were.
    if (GaussJordan(copy, 3, sides, int32_t(n)) == 0) {
        for (uint32_t i = 0; i < n; ++i) {
            points[i].x = sides[3 * i];
            points[i].y = sides[3 * i + 1];
        }
    }
    qorPtrGlobalFree(sides);
}

void TranStackApplyV2v(TranStack *stack, double *vectors, uint32_t n) {
    if (stack == nullptr || stack->top == nullptr || vectors == nullptr) return;
    if (stack->top->record.dim != TRAN_DIM_2D) return;
    const double *c = stack->top->composite;
    for (uint32_t i = 0; i < n; ++i) {
        // The index is widened before doubling, so it cannot wrap in 32 bits for large n.
        double *v = vectors + 2 * size_t(i);
        const double x = v[0], y = v[1];
        v[0] = c[at(0, 0)] * x + c[at(0, 1)] * y;
        v[1] = c[at(1, 0)] * x + c[at(1, 1)] * y;
    }
}

void TranStackScale2d(TranStack *stack, double *values, int32_t n) {
    scaleBy(stack, values, n, at(0, 0), false);
}

void TranStackScale2dX(TranStack *stack, double *values, int32_t n) {
    scaleBy(stack, values, n, at(0, 0), false);
}

void TranStackScale3d(TranStack *stack, double *values, int32_t n) {
    scaleBy(stack, values, n, at(0, 0), false);
}

void TranStackScale2dY(TranStack *stack, double *values, int32_t n) {
    scaleBy(stack, values, n, at(1, 1), false);
}

void TranStackInvScale2d(TranStack *stack, double *values, int32_t n) {
    scaleBy(stack, values, n, at(0, 0), true);
}

void TranStackSetTranslation(TranStack *stack, double x, double y, double z, int16_t dim) {
    if (stack == nullptr || stack->top == nullptr) return;
    // Only the composite changes: a pop still returns the record as pushed, while nodes composed
    // onto this one later take the new offsets in.
    double *c = stack->top->composite;
    if (dim == TRAN_DIM_2D) {
        c[at(0, 2)] = x;
        c[at(1, 2)] = y;
    } else if (dim == TRAN_DIM_3D) {
        c[at(0, 3)] = x;
        c[at(1, 3)] = y;
        c[at(2, 3)] = z;
    }
}

void TranStackSetMatrix(TranStack *stack, const double *matrix, int16_t dim) {
    if (stack == nullptr || stack->top == nullptr || matrix == nullptr) return;
    double *c = stack->top->composite;
    if (dim == TRAN_DIM_2D) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) c[at(row, col)] = matrix[at(row, col)];
    } else if (dim == TRAN_DIM_3D) {
        // The source must not overlap the top composite, as memcpy requires separate ranges. The
        // 2D branch above leaves row 3 and column 3 alone.
        std::memcpy(c, matrix, 16 * sizeof(double));
    }
}

void TranStackMatMult(const double *a, const double *b, double *out, int16_t dim, int32_t full) {
    MatMultI(a, b, out, dim, full);
}

void TranStackResendToPush(TranStack *stack) {
    if (stack == nullptr || stack->top == nullptr) return;
    EmulData *e = lpEmulData;
    // These checks come before the support words are touched, and the walk below has no early
    // return, so words that were raised are put back.
    if (e == nullptr || e->second == nullptr || e->support == nullptr) return;
    uint32_t saved[std::size(kResendWords)];
    for (size_t i = 0; i < std::size(kResendWords); ++i) {
        saved[i] = e->support->word[kResendWords[i]];
        e->support->word[kResendWords[i]] = kAllStates;
    }
    int16_t flag = 0;
    for (const TranNode *node = stack->top; node != nullptr; node = node->continuation) {
        // Once raised, the flag stays 1 for the rest of the walk. A 3D translation, rotation or
        // scale on top goes out with 0, a 2D node or a matrix with 1.
        if (node->record.dim == TRAN_DIM_2D || node->record.kind == TRAN_KIND_MATRIX) flag = 1;
        resendNode(e->second, *node, flag);
        if (node->groupStart != 0) break;
    }
    for (size_t i = 0; i < std::size(kResendWords); ++i) e->support->word[kResendWords[i]] = saved[i];
}

uint32_t TranStackGetCount(const TranStack *stack) {
    return stack != nullptr ? stack->count : 0;
}

uint32_t TranStackTopSerial(const TranStack *stack) {
    return stack != nullptr && stack->top != nullptr ? stack->top->serial : 0;
}

uint32_t TranStackHolds(const TranStack *stack, uint32_t serial) {
    if (stack == nullptr || serial == 0) return 0;
    // Follows the links to older nodes, not the continuations, so nodes in every group are found;
    // the cost grows with the depth of the stack.
    for (const TranNode *node = stack->top; node != nullptr; node = node->older)
        if (node->serial == serial) return 1;
    return 0;
}

uint32_t TranStackPeekTopApply(const TranStack *stack) {
    // A result of 0 can mean an empty stack or a top node with apply 0; TranStackGetCount tells
    // them apart.
    return stack != nullptr && stack->top != nullptr ? stack->top->apply : 0;
}

uint16_t TranStackPeekTopType(const TranStack *stack) {
    return stack != nullptr && stack->top != nullptr ? stack->top->record.dim : 0;
}

uint16_t TranStackPeekSelectType(const TranStack *stack) {
    return stack != nullptr && stack->cursor != nullptr ? stack->cursor->record.dim : 0;
}

void TranStackMoveSelectTop(TranStack *stack) {
    if (stack != nullptr) stack->cursor = stack->top;
}

void TranStackIncrementSelect(TranStack *stack) {
    // For nodes of the four kinds the continuation is null, so one step clears the cursor.
    // TranStackPeekSelectType then reads 0 until the cursor is set again.
    if (stack != nullptr && stack->cursor != nullptr) stack->cursor = stack->cursor->continuation;
}

void _CMatEye4x4(CGIHANDLE h, void *out) {
    if (h == nullptr || out == nullptr) return;
    double m[16];
    identity(m);
    auto *slot = static_cast<uint8_t *>(out);
    // The output needs room for 16 * 8 = 128 bytes, written in row order.
    for (int i = 0; i < 16; ++i) _CDOUBLE_to_Creal(h, slot + 8 * i, m[i]);
}

}  // extern "C"

// The strides must match the item layouts that TranStackApplyI reads through. That walk rejects
// other modes beforehand; with a stride of nothing it would transform the first item n times.
void IncrementPointer(uint8_t *&data, int16_t mode) {
    switch (mode) {
    case TRAN_APPLY_2D_POINTS:
    case TRAN_APPLY_3D_VECTORS:
        data += 24;
        break;
    case TRAN_APPLY_2D_VECTORS:
        data += 16;
        break;
    case TRAN_APPLY_3D_POINTS:
        data += 32;
        break;
    default:
        break;
    }
}
