// The emulator's modelling-transform stack: the transforms the producer and
// the emulation routines push, each node with the composite of its group,
// the marks, the apply operations over point and vector lists, and the
// re-issue of the top transform to the driver.
//
// A transform is 16 doubles, row-major (entry [r][c] at 4r + c), acting on
// column vectors, so the translation is the last column.  A 2D transform
// uses the upper-left 3x3 of the same storage (translation in [0][2] and
// [1][2], row 2 taken as (0, 0, 1)).
#ifndef TWEM_SRC_EMULATOR_CORE_TRAN_STACK_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_TRAN_STACK_INTERNAL_H

#include "twem/base.h"
#include "twem/embuff.h"

enum TranDim : uint16_t {
    TRAN_DIM_2D = 1,
    TRAN_DIM_3D = 2,
};

enum TranKind : uint16_t {
    TRAN_KIND_MATRIX = 1,
    TRAN_KIND_TRANSLATION = 2,
    TRAN_KIND_ROTATION = 3,
    TRAN_KIND_SCALE = 4,
};

// Modes of the apply walk: what the items are and their stride.
enum TranApplyMode : int16_t {
    TRAN_APPLY_2D_POINTS = 0,   // Vfvpoint, 24 bytes, translated
    TRAN_APPLY_2D_VECTORS = 1,  // two doubles, 16 bytes, not translated
    TRAN_APPLY_3D_POINTS = 2,   // Vfvpoint3D, 32 bytes, translated
    TRAN_APPLY_3D_VECTORS = 3,  // three doubles, 24 bytes, not translated
};

// A transform as pushed and as a pop hands it back.  m is built for every
// kind; angle and axis are kept beside it so that a rotation can be re-issued
// in its own terms.
struct TranRecord {
    uint16_t dim;       // TranDim
    uint16_t kind;      // TranKind
    double m[16];       // translation: offsets in the last column; scale: factors on the diagonal
    double angle;       // rotation, radians
    double axis[3];     // rotation axis (3D)
};

struct TranNode {
    TranRecord record;
    double composite[16];     // the group's transform from its first node up to this one
    uint32_t apply;           // 0: the driver performs this transform; the apply walk skips it
    uint32_t groupStart;      // 1: the composite is the node's own matrix
    TranNode *continuation;   // where an apply walk goes on; none for nodes of the four kinds
    TranNode *older;          // the node below
    uint32_t serial;          // the stack's number for this node, never 0 and never reused
};

// Mark k is marks[k]; entry 0 is unused.  A mark whose node is popped is
// cleared, so no mark ever refers to a freed node.
struct TranStack {
    TranNode *top;
    TranNode *cursor;         // select cursor
    TranNode **marks;         // markCapacity entries, or null
    uint32_t count;
    uint32_t markCount;
    uint32_t markCapacity;
    uint32_t lastSerial;      // the serial given to the newest node
};

extern "C" {

// An empty stack without marks; the first mark makes the mark storage.
TWEM_API void TranStackInitialize(TranStack *stack);
// Pushes a copy of the record.  With compose non-zero and nodes on the stack
// a node of the four kinds is composed onto the group below (the new
// transform acts first); otherwise it starts a group.  When no node can be
// allocated nothing is pushed and error 300 goes to the producer context.
TWEM_API void TranStackNewNode(TranStack *stack, const TranRecord *record, uint32_t apply, int16_t compose);
// Pops the top node, copying its record to out when out is not null.
TWEM_API void TranStackPop(TranStack *stack, TranRecord *out);
// Pops the whole top group, its group start included.
TWEM_API void TranStackPopToPush(TranStack *stack);
// Records the top node as the next mark; nothing on an empty stack or when
// the mark storage cannot grow.
TWEM_API void TranStackMarkTop(TranStack *stack);
// Pops down to the node of the latest mark (or until the stack is empty, when
// that node is gone) and drops the mark.
TWEM_API void TranStackPopToMark(TranStack *stack);
// Pops every node and drops every mark with their storage; the stack stays
// usable.
TWEM_API void TranStackDestroy(TranStack *stack);
// Push an identity that starts a new group (apply 1).
TWEM_API void TranStackPushEye2D(TranStack *stack);
TWEM_API void TranStackPushEye3D(TranStack *stack);

// The apply walk over the caller's items, in place.  A 2D node changes x and
// y only; a 3D node met by 2D items takes them as z = 0 and changes x and y.
// Point flags are never touched; an empty stack leaves the items alone.
TWEM_API void TranStackApply2f(TranStack *stack, Vfvpoint *points, uint32_t n);
TWEM_API void TranStackApply2v(TranStack *stack, double *vectors, uint32_t n);
TWEM_API void TranStackApply3f(TranStack *stack, Vfvpoint3D *points, uint32_t n);
TWEM_API void TranStackApply3v(TranStack *stack, double *vectors, uint32_t n);
TWEM_API void TranStackApplyI(TranStack *stack, void *data, uint32_t n, int16_t mode);
// Maps the points by the inverse of the top 2D composite.  The points stay as
// they are on an empty stack, under a 3D top node, for a singular composite
// and when the work array cannot be allocated.
TWEM_API void TranStackApplyInv2f(TranStack *stack, Vfvpoint *points, uint32_t n);
// Each vector by the 2x2 linear part of the top composite, when the top node
// is 2D; the apply flag is not consulted.
TWEM_API void TranStackApplyV2v(TranStack *stack, double *vectors, uint32_t n);

// Each value times the top composite's [0][0] ([1][1] for Y), or divided by
// [0][0]; nothing on an empty stack.
TWEM_API void TranStackScale2d(TranStack *stack, double *values, int32_t n);
TWEM_API void TranStackScale2dX(TranStack *stack, double *values, int32_t n);
TWEM_API void TranStackScale2dY(TranStack *stack, double *values, int32_t n);
TWEM_API void TranStackScale3d(TranStack *stack, double *values, int32_t n);
TWEM_API void TranStackInvScale2d(TranStack *stack, double *values, int32_t n);

// Overwrite the translation, or the 3x3 (dim 1) or all 16 entries (dim 2), of
// the top composite; nothing on an empty stack or for another dim.
TWEM_API void TranStackSetTranslation(TranStack *stack, double x, double y, double z, int16_t dim);
TWEM_API void TranStackSetMatrix(TranStack *stack, const double *matrix, int16_t dim);
// MatMultI.
TWEM_API void TranStackMatMult(const double *a, const double *b, double *out, int16_t dim, int32_t full);

// Re-issues the top transform to the driver on the emulator's second
// context, with support words 63 and 66 reading all bits set meanwhile.
TWEM_API void TranStackResendToPush(TranStack *stack);

TWEM_API uint32_t TranStackGetCount(const TranStack *stack);
// The top node's serial, 0 on an empty stack; whether a node of that serial
// is still on the stack (never for 0).  A serial names one push: a node
// pushed after its pop, even at the same address, has another.
TWEM_API uint32_t TranStackTopSerial(const TranStack *stack);
TWEM_API uint32_t TranStackHolds(const TranStack *stack, uint32_t serial);
// The top node's apply flag and dim, the cursor node's dim; 0 without one.
TWEM_API uint32_t TranStackPeekTopApply(const TranStack *stack);
TWEM_API uint16_t TranStackPeekTopType(const TranStack *stack);
TWEM_API uint16_t TranStackPeekSelectType(const TranStack *stack);
TWEM_API void TranStackMoveSelectTop(TranStack *stack);
// Moves the cursor to its node's continuation, when the cursor is set.
TWEM_API void TranStackIncrementSelect(TranStack *stack);

// The 4x4 identity as 16 real slots (8 bytes each, row-major) in the real
// format of context h; nothing for a null handle or output.
TWEM_API void _CMatEye4x4(CGIHANDLE h, void *out);

}  // extern "C"

// Advances the pointer by the stride of the mode; another mode leaves it.
void IncrementPointer(uint8_t *&data, int16_t mode);

// Whether an apply walk over the stack can change an item: not on an empty
// stack, which leaves every item as it is, so that a caller on the drawing
// road can skip the call.
inline bool TranStackApplies(const TranStack *stack) { return stack->top != nullptr; }

#endif
