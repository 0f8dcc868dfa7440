// The modelling-transform stack: composing groups, the apply walk over
// points and vectors of both dimensions, popping groups and marks (a mark
// whose node is gone included), node serials, the inverse of the top 2D transform against
// random transforms, the scale queries, allocation failures, and the top
// transform re-issued to a recording driver.

#include "emulator/core/tran_stack_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "support/bytes.h"
#include "support/emulator_host.h"
#include "support/leak_check.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::LeakCheckedTest;
using twem_test::sent;

// Indexes a 4x4 matrix stored row by row. Both dimensions use this stride, so a 2D matrix fills
// the upper left 3x3 and skips every fourth slot: at(1, 2) is 6, not 5.
constexpr int at(int r, int c) { return 4 * r + c; }
constexpr double kPi = 3.14159265358979323846;

// Starts from a zeroed record, so axis, angle and the off-diagonal entries are 0 unless a builder
// sets them. All four diagonal entries are 1, which keeps the homogeneous row valid for 2D and 3D
// alike.
TranRecord identityRecord(uint16_t dim, uint16_t kind) {
    TranRecord r{};
    r.dim = dim;
    r.kind = kind;
    for (int i = 0; i < 4; ++i) r.m[at(i, i)] = 1.0;
    return r;
}

TranRecord scale2(double sx, double sy) {
    TranRecord r = identityRecord(TRAN_DIM_2D, TRAN_KIND_SCALE);
    r.m[at(0, 0)] = sx;
    r.m[at(1, 1)] = sy;
    return r;
}

// A 2D translation sits in column 2, the last column of the 3x3. translate3 uses column 3 instead,
// so the two are not interchangeable.
TranRecord translate2(double tx, double ty) {
    TranRecord r = identityRecord(TRAN_DIM_2D, TRAN_KIND_TRANSLATION);
    r.m[at(0, 2)] = tx;
    r.m[at(1, 2)] = ty;
    return r;
}

// Fills the matrix as well as the angle because both are read: composing works on matrix entries,
// while the resend test expects only the angle to be sent. The two must describe the same turn.
TranRecord rotate2(double angle) {
    TranRecord r = identityRecord(TRAN_DIM_2D, TRAN_KIND_ROTATION);
    r.angle = angle;
    r.m[at(0, 0)] = std::cos(angle);
    r.m[at(0, 1)] = -std::sin(angle);
    r.m[at(1, 0)] = std::sin(angle);
    r.m[at(1, 1)] = std::cos(angle);
    return r;
}

TranRecord translate3(double tx, double ty, double tz) {
    TranRecord r = identityRecord(TRAN_DIM_3D, TRAN_KIND_TRANSLATION);
    r.m[at(0, 3)] = tx;
    r.m[at(1, 3)] = ty;
    r.m[at(2, 3)] = tz;
    return r;
}

TranRecord scale3(double sx, double sy, double sz) {
    TranRecord r = identityRecord(TRAN_DIM_3D, TRAN_KIND_SCALE);
    r.m[at(0, 0)] = sx;
    r.m[at(1, 1)] = sy;
    r.m[at(2, 2)] = sz;
    return r;
}

// A 3D rotation about z by a quarter turn, as a matrix.
TranRecord quarterTurnZ() {
    // With column vectors this maps (x, y, z) to (-y, x, z), so (1, 0, 5) becomes (0, 1, 5). Its
    // entries are exact integers, free of the rounding that cos and sin would bring.
    TranRecord r = identityRecord(TRAN_DIM_3D, TRAN_KIND_MATRIX);
    r.m[at(0, 0)] = 0;
    r.m[at(0, 1)] = -1;
    r.m[at(1, 0)] = 1;
    r.m[at(1, 1)] = 0;
    return r;
}

// The arguments of one TranStackNewNode call. A compose of 1 joins the node to the group below it,
// and 0 starts a new group. An apply of 0 on the top node makes the apply walk leave its items
// alone.
struct Push {
    TranRecord record;
    uint32_t apply;
    int16_t compose;
};

// Gives each test an empty stack of its own. Tests that loop over cases destroy the stack after
// each case, since the same object serves them all.
class TranStackTest : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        TranStackInitialize(&stack_);
    }
    // The stack is emptied before the base class tears down, so nodes and marks left by a test are
    // released while the base fixture is still active.
    void TearDown() override {
        TranStackDestroy(&stack_);
        LeakCheckedTest::TearDown();
    }
    // Pushes in list order, so the last entry ends up on top and an entry with compose 1 joins the
    // one listed before it.
    void push(const std::vector<Push> &pushes) {
        for (const Push &p : pushes) TranStackNewNode(&stack_, &p.record, p.apply, p.compose);
    }
    TranStack stack_{};
};

// The top composite is the older composite times the new matrix, so the newest node reaches a
// point first. For scale (2, 3) then translation (5, 7), the translation column becomes (2 * 5, 3
// * 7) = (10, 21).
TEST_F(TranStackTest, PushingStartsOrComposesGroups) {
    struct Case {
        const char *name;
        std::vector<Push> pushes;
        uint32_t groupStart;             // of the top node
        std::vector<double> composite3;  // the top composite's 3x3, row by row
    };
    // The last case shows that order matters: translation (1, 0) times scale 2 keeps x offset 1,
    // and the later translation (0, 1) is doubled to a y offset of 2. The reverse order would give
    // (2, 1).
    const Case cases[] = {
        {"a translation composed onto a scale acts first",
         {{scale2(2, 3), 1, 0}, {translate2(5, 7), 1, 1}},
         0,
         {2, 0, 10, 0, 3, 21, 0, 0, 1}},
        {"compose 1 on an empty stack starts a group with its own matrix",
         {{translate2(5, 7), 1, 1}},
         1,
         {1, 0, 5, 0, 1, 7, 0, 0, 1}},
        {"compose 0 starts a new group over an older one",
         {{scale2(2, 3), 1, 0}, {translate2(5, 7), 1, 0}},
         1,
         {1, 0, 5, 0, 1, 7, 0, 0, 1}},
        {"three nodes compose in order",
         {{translate2(1, 0), 1, 0}, {scale2(2, 2), 1, 1}, {translate2(0, 1), 1, 1}},
         0,
         {2, 0, 1, 0, 2, 2, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        push(c.pushes);
        ASSERT_NE(stack_.top, nullptr);
        EXPECT_EQ(TranStackGetCount(&stack_), c.pushes.size());
        // groupStart is 1 on a node that begins a group, even when it was pushed with compose 1
        // onto an empty stack, and 0 on a node composed onto another.
        EXPECT_EQ(stack_.top->groupStart, c.groupStart);
        EXPECT_EQ(stack_.top->continuation, nullptr);
        // Compares the 3x3 part only. The expected list is packed three to a row, whereas the
        // composite is addressed through at() with four to a row.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_DOUBLE_EQ(stack_.top->composite[at(r, col)], c.composite3[3 * r + col]) << r << "," << col;
        TranStackDestroy(&stack_);
        EXPECT_EQ(TranStackGetCount(&stack_), 0u);
    }
}

// Items of every mode through the apply walk.  Points carry a flag that must
// come back untouched.
TEST_F(TranStackTest, ApplyMapsPointsAndVectorsOfEachMode) {
    struct Case {
        const char *name;
        std::vector<Push> pushes;
        int16_t mode;
        std::vector<double> in;        // (x, y) or (x, y, z) per item
        std::vector<double> expected;
    };
    // Points take the translation and vectors do not. In the 3D scale case (1, 1, 1) moves to (2,
    // 3, 4) and then scales to (4, 9, 16). In the mixed case (1, 0) gets z = 0, moves to (2, 2,
    // 3), turns to (-2, 2, 3), and the z is dropped.
    const Case cases[] = {
        {"2D points move by the translation", {{translate2(5, -2), 1, 0}}, TRAN_APPLY_2D_POINTS,
         {1, 1, -3, 4}, {6, -1, 2, 2}},
        {"2D vectors keep their length under a translation", {{translate2(5, -2), 1, 0}}, TRAN_APPLY_2D_VECTORS,
         {1, 1, -3, 4}, {1, 1, -3, 4}},
        {"2D vectors are scaled", {{scale2(2, 3), 1, 0}, {translate2(9, 9), 1, 1}}, TRAN_APPLY_2D_VECTORS,
         {1, 1}, {2, 3}},
        {"a 2D node leaves the z of 3D points", {{scale2(2, 3), 1, 0}, {translate2(1, 1), 1, 1}},
         TRAN_APPLY_3D_POINTS, {1, 1, 7}, {4, 6, 7}},
        {"3D points through a 3D scale and translation", {{scale3(2, 3, 4), 1, 0}, {translate3(1, 2, 3), 1, 1}},
         TRAN_APPLY_3D_POINTS, {1, 1, 1, 0, 0, 0}, {4, 9, 16, 2, 6, 12}},
        {"3D vectors are not translated", {{quarterTurnZ(), 1, 0}, {translate3(1, 2, 3), 1, 1}},
         TRAN_APPLY_3D_VECTORS, {1, 0, 5}, {0, 1, 5}},
        {"a 3D node takes 2D points at z = 0", {{quarterTurnZ(), 1, 0}, {translate3(1, 2, 3), 1, 1}},
         TRAN_APPLY_2D_POINTS, {1, 0}, {-2, 2}},
        {"a top node with apply 0 changes nothing", {{translate2(5, 5), 1, 0}, {scale2(2, 2), 0, 0}},
         TRAN_APPLY_2D_POINTS, {1, 2}, {1, 2}},
        {"an empty stack changes nothing", {}, TRAN_APPLY_3D_POINTS, {1, 2, 3}, {1, 2, 3}},
    };
    constexpr uint16_t kFlag = 0x7A5C;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        push(c.pushes);
        const bool threeD = c.mode == TRAN_APPLY_3D_POINTS || c.mode == TRAN_APPLY_3D_VECTORS;
        const size_t dims = threeD ? 3 : 2;
        // Counts items, not doubles: four inputs are two 2D items. The apply functions take this
        // item count.
        const size_t n = c.in.size() / dims;
        std::vector<double> out;
        switch (c.mode) {
        case TRAN_APPLY_2D_POINTS: {
            // Points travel in structures with a flag beside the coordinates, so the walk has to
            // step by whole structures. The results are flattened again to share one comparison
            // below.
            std::vector<Vfvpoint> p(n);
            for (size_t i = 0; i < n; ++i) p[i] = {c.in[2 * i], c.in[2 * i + 1], kFlag, {}};
            TranStackApply2f(&stack_, p.data(), uint32_t(n));
            for (const Vfvpoint &q : p) {
                out.insert(out.end(), {q.x, q.y});
                EXPECT_EQ(q.flag, kFlag);
            }
            break;
        }
        case TRAN_APPLY_3D_POINTS: {
            std::vector<Vfvpoint3D> p(n);
            for (size_t i = 0; i < n; ++i) p[i] = {c.in[3 * i], c.in[3 * i + 1], c.in[3 * i + 2], kFlag, {}};
            TranStackApply3f(&stack_, p.data(), uint32_t(n));
            for (const Vfvpoint3D &q : p) {
                out.insert(out.end(), {q.x, q.y, q.z});
                EXPECT_EQ(q.flag, kFlag);
            }
            break;
        }
        // Vectors are bare packed doubles without a flag, so the copied input can be transformed
        // in place.
        case TRAN_APPLY_2D_VECTORS:
            out = c.in;
            TranStackApply2v(&stack_, out.data(), uint32_t(n));
            break;
        // Handles the one mode left, TRAN_APPLY_3D_VECTORS.
        default:
            out = c.in;
            TranStackApply3v(&stack_, out.data(), uint32_t(n));
            break;
        }
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 1e-12) << "value " << i;
        TranStackDestroy(&stack_);
    }
}

// A group is its start node and the nodes composed onto it, and they go in one call. In the second
// case four nodes become two, and the remaining top still has x offset 4, because the scale above
// translation (4, 0) does not move its column.
TEST_F(TranStackTest, PopToPushRemovesTheTopGroupOnly) {
    struct Case {
        const char *name;
        std::vector<Push> pushes;
        uint32_t countAfter;
        double topTranslationX;  // of the remaining top composite
    };
    const Case cases[] = {
        {"one group of a start and two composed nodes",
         {{translate2(1, 0), 1, 0}, {scale2(2, 2), 1, 1}, {translate2(3, 0), 1, 1}}, 0, 0},
        {"two groups: the lower stays",
         {{translate2(4, 0), 1, 0}, {scale2(2, 2), 1, 1}, {translate2(1, 0), 1, 0}, {scale2(3, 3), 1, 1}}, 2, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        push(c.pushes);
        TranStackPopToPush(&stack_);
        EXPECT_EQ(TranStackGetCount(&stack_), c.countAfter);
        // With no node left there is no composite to read, so topTranslationX matters only when
        // countAfter is positive.
        if (c.countAfter > 0) {
            ASSERT_NE(stack_.top, nullptr);
            EXPECT_DOUBLE_EQ(stack_.top->composite[at(0, 2)], c.topTranslationX);
            // The cursor must not be left on a removed node. After the pop it sits on the new top.
            EXPECT_EQ(stack_.cursor, stack_.top);
        } else {
            EXPECT_EQ(stack_.top, nullptr);
        }
        TranStackDestroy(&stack_);
    }
    TranStackPopToPush(&stack_);  // empty: nothing
    EXPECT_EQ(TranStackGetCount(&stack_), 0u);
}

TEST_F(TranStackTest, PopHandsBackTheRecordAndMovesTheCursor) {
    // The second node is composed but has apply 0, so the two nodes differ in kind and in apply
    // flag, and each pop shows in the queries.
    push({{scale2(2, 3), 1, 0}, {translate2(5, 7), 0, 1}});
    EXPECT_EQ(TranStackPeekSelectType(&stack_), TRAN_DIM_2D) << "the first node pushed holds the cursor";
    // Composing a node above does not move the cursor, which stays on the group start below the
    // top.
    EXPECT_EQ(stack_.cursor, stack_.top->older);
    EXPECT_EQ(TranStackPeekTopApply(&stack_), 0u);
    TranRecord out{};
    TranStackPop(&stack_, &out);
    EXPECT_EQ(out.kind, TRAN_KIND_TRANSLATION);
    // The record holds the node's own matrix, not the composite. The composite's y offset would be
    // 3 * 7 = 21, while the record gives back 7.
    EXPECT_DOUBLE_EQ(out.m[at(1, 2)], 7.0);
    EXPECT_EQ(stack_.cursor, stack_.top);
    EXPECT_EQ(TranStackPeekTopApply(&stack_), 1u);
    // Steps the cursor to the continuation of its node. The composed node has just been popped, so
    // there is none and the type query answers 0, its value for no node.
    TranStackIncrementSelect(&stack_);
    EXPECT_EQ(TranStackPeekSelectType(&stack_), 0) << "a group start has no continuation";
    // Brings the cursor back from nowhere to the top node, so a walk that ran off the end can be
    // restarted.
    TranStackMoveSelectTop(&stack_);
    EXPECT_EQ(TranStackPeekSelectType(&stack_), TRAN_DIM_2D);
    // The output record is optional: a null pointer drops the node without handing anything back.
    // This removes the last node, so the next call meets an empty stack.
    TranStackPop(&stack_, nullptr);
    TranStackPop(&stack_, &out);  // empty: nothing
    TranStackPop(nullptr, &out);
    EXPECT_EQ(TranStackPeekTopType(&stack_), 0);
    EXPECT_EQ(TranStackPeekTopApply(&stack_), 0u);
}

TEST_F(TranStackTest, MarksPopBackToTheirNodes) {
    TranStackMarkTop(&stack_);
    EXPECT_EQ(stack_.markCount, 0u) << "nothing to mark on an empty stack";

    // Six marks in a row, the storage growing past its first five entries.
    for (int i = 0; i < 6; ++i) {
        // The x offset i identifies each node. All are pushed with compose 0, so the offsets do
        // not add up and node i still reads i in its composite.
        TranRecord r = translate2(i, 0);
        TranStackNewNode(&stack_, &r, 1, 0);
        TranStackMarkTop(&stack_);
    }
    EXPECT_EQ(stack_.markCount, 6u);
    for (int i = 0; i < 2; ++i) push({{scale2(2, 2), 1, 0}});
    // Removes the two unmarked nodes above the latest mark and uses up that mark. The marked node
    // itself stays, which leaves six nodes and five marks.
    TranStackPopToMark(&stack_);
    EXPECT_EQ(TranStackGetCount(&stack_), 6u);
    EXPECT_DOUBLE_EQ(stack_.top->composite[at(0, 2)], 5.0) << "the sixth marked node is on top";
    EXPECT_EQ(stack_.markCount, 5u);
    // The fifth mark lies one node lower, so this call removes the sixth node although nothing was
    // pushed in between.
    TranStackPopToMark(&stack_);
    EXPECT_EQ(TranStackGetCount(&stack_), 5u) << "back to the fifth marked node";
    EXPECT_EQ(stack_.markCount, 4u);

    // Destroy drops nodes and marks; the stack then works again.
    TranStackDestroy(&stack_);
    EXPECT_EQ(TranStackGetCount(&stack_), 0u);
    EXPECT_EQ(stack_.markCount, 0u);
    push({{translate2(1, 0), 1, 0}});
    TranStackMarkTop(&stack_);
    EXPECT_EQ(stack_.markCount, 1u);
    push({{translate2(2, 0), 1, 0}});
    TranStackPopToMark(&stack_);
    EXPECT_EQ(TranStackGetCount(&stack_), 1u);
    EXPECT_EQ(stack_.markCount, 0u);
    // Without a mark the stack keeps its node. This differs from a mark whose node is gone, which
    // empties the stack.
    TranStackPopToMark(&stack_);  // no mark: nothing
    EXPECT_EQ(TranStackGetCount(&stack_), 1u);
}

TEST_F(TranStackTest, AMarkWhoseNodeWasPoppedEmptiesTheStack) {
    // The popped node's memory is likely to be reused by the next push; the
    // mark must not take the new node for the marked one.
    push({{translate2(1, 0), 1, 0}, {translate2(2, 0), 1, 0}});
    // The mark goes on the second node, which the next call pops. The first node, older than the
    // mark, is still there.
    TranStackMarkTop(&stack_);
    TranStackPop(&stack_, nullptr);
    push({{translate2(3, 0), 1, 0}, {translate2(4, 0), 1, 0}});
    // No node matches the mark, so the search runs to the bottom and removes everything, the older
    // first node included. The mark is used up as well.
    TranStackPopToMark(&stack_);
    EXPECT_EQ(TranStackGetCount(&stack_), 0u);
    EXPECT_EQ(stack_.top, nullptr);
    EXPECT_EQ(stack_.markCount, 0u);
}

// Serial 0 means no node: an empty stack reports it as its top, no real node gets it, and asking
// whether the stack holds it answers 0.
TEST_F(TranStackTest, ANodesSerialNamesItsPushAlone) {
    EXPECT_EQ(TranStackTopSerial(&stack_), 0u);
    EXPECT_EQ(TranStackHolds(&stack_, 0), 0u);
    push({{translate2(1, 0), 1, 0}});
    const uint32_t first = TranStackTopSerial(&stack_);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(TranStackHolds(&stack_, first), 1u);
    // A node pushed where a popped one was (its memory likely reused), or
    // after the stack was emptied, is another node.
    TranStackPop(&stack_, nullptr);
    push({{translate2(1, 0), 1, 0}});
    // The same record pushed again gets a different serial, so a holder of the first serial can
    // tell that its node is gone even if the address is the same.
    const uint32_t second = TranStackTopSerial(&stack_);
    EXPECT_NE(second, first);
    EXPECT_EQ(TranStackHolds(&stack_, first), 0u);
    TranStackDestroy(&stack_);
    push({{translate2(1, 0), 1, 0}, {translate2(2, 0), 1, 1}});
    // Emptying the stack does not restart the numbering. Otherwise a new node could take the old
    // serial and be mistaken for the earlier one.
    EXPECT_EQ(TranStackHolds(&stack_, second), 0u);
    const uint32_t top = TranStackTopSerial(&stack_);
    EXPECT_NE(top, second);
    EXPECT_EQ(TranStackHolds(&stack_, top), 1u);
    // Two pushes in a row get consecutive serials, so the older node's serial is one less than the
    // top's.
    EXPECT_EQ(TranStackHolds(&stack_, top - 1), 1u) << "the node below";
}

TEST_F(TranStackTest, QueriesReadTheTopComposite) {
    std::vector<double> values = {1, 2};
    // Every query and setter here meets a stack with no top node and has to return without
    // touching the caller's values.
    TranStackScale2d(&stack_, values.data(), 2);
    TranStackInvScale2d(&stack_, values.data(), 2);
    std::vector<double> vectors = {1, 1};
    TranStackApplyV2v(&stack_, vectors.data(), 1);
    TranStackSetTranslation(&stack_, 1, 2, 3, TRAN_DIM_2D);
    const double matrix[16] = {};
    TranStackSetMatrix(&stack_, matrix, TRAN_DIM_3D);
    EXPECT_EQ(values, (std::vector<double>{1, 2})) << "an empty stack leaves values";
    EXPECT_EQ(vectors, (std::vector<double>{1, 1}));

    // ApplyV2v: the linear part of the composite, [[0, -5], [4, 0]], whatever
    // the apply flag and the translation.
    push({{rotate2(kPi / 2), 1, 0}, {scale2(4, 5), 0, 1}, {translate2(10, 20), 0, 1}});
    // The quarter turn times scale (4, 5) gives the linear part. For (2, -3) the x is -5 * -3 = 15
    // and the y is 4 * 2 = 8, and (1, 0) gives (0, 4). The offset (10, 20) must not show up in
    // either.
    std::vector<double> linear = {2, -3, 1, 0};
    TranStackApplyV2v(&stack_, linear.data(), 2);
    const double expectedLinear[] = {15, 8, 0, 4};
    for (size_t i = 0; i < linear.size(); ++i) EXPECT_NEAR(linear[i], expectedLinear[i], 1e-12) << i;
    TranStackDestroy(&stack_);

    using Query = std::function<void(double *, int32_t)>;
    struct Case {
        const char *name;
        Query query;
        std::vector<double> expected;  // from {2, -3}
    };

    push({{scale2(4, 5), 1, 0}});
    // The cases share one node and run in order, and the last two change its composite. The scale
    // queries must come first, while the factors are still 4 in x and 5 in y.
    const Case cases[] = {
        {"Scale2dX", [&](double *v, int32_t n) { TranStackScale2dX(&stack_, v, n); }, {8, -12}},
        {"Scale3d", [&](double *v, int32_t n) { TranStackScale3d(&stack_, v, n); }, {8, -12}},
        {"Scale2dY", [&](double *v, int32_t n) { TranStackScale2dY(&stack_, v, n); }, {10, -15}},
        {"InvScale2d", [&](double *v, int32_t n) { TranStackInvScale2d(&stack_, v, n); }, {0.5, -0.75}},
        {"SetTranslation 2D then a point",
         [&](double *v, int32_t) {
             // Replaces the translation column instead of composing onto it: (2, -3) scales to (8,
             // -15) and then moves by (1, 2) to (9, -13). Composing would give (12, -5). The z of
             // 99 has no place in a 2D matrix.
             TranStackSetTranslation(&stack_, 1, 2, 99, TRAN_DIM_2D);
             Vfvpoint p{v[0], v[1], 0, {}};
             TranStackApply2f(&stack_, &p, 1);
             v[0] = p.x;
             v[1] = p.y;
         },
         {9, -13}},
        {"SetMatrix 2D takes the 3x3 only",
         [&](double *v, int32_t) {
             // The matrix swaps x and y, turning (2, -3) into (-3, 2). Its zero translation also
             // has to overwrite the (1, 2) set by the case before, or the result would be (-2, 4).
             double m[16] = {};
             m[at(0, 1)] = 1;
             m[at(1, 0)] = 1;
             m[at(0, 3)] = 50;  // outside the 3x3
             m[at(2, 2)] = 1;
             TranStackSetMatrix(&stack_, m, TRAN_DIM_2D);
             Vfvpoint p{v[0], v[1], 0, {}};
             TranStackApply2f(&stack_, &p, 1);
             v[0] = p.x;
             v[1] = p.y;
         },
         {-3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> v = {2, -3};
        // For the scale queries 2 is the number of values, each multiplied or divided by the same
        // factor. The two setter cases ignore it and treat the pair as one point.
        c.query(v.data(), 2);
        for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-12);
    }

    // A 3D top: ApplyV2v does nothing.
    push({{scale3(2, 2, 2), 1, 0}});
    std::vector<double> v = {2, -3};
    TranStackApplyV2v(&stack_, v.data(), 1);
    EXPECT_EQ(v, (std::vector<double>{2, -3}));
}

TEST_F(TranStackTest, ApplyInv2fUndoesApply2fForRandomInvertibleTransforms) {
    // A fixed seed keeps the draws repeatable, and the trial number in the trace then identifies a
    // failing transform.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> coordinate(-1000, 1000);
    // Factors stay away from 0, so the determinant's size is at least 0.05 * 0.05 = 0.0025 and an
    // inverse exists for each trial.
    std::uniform_real_distribution<double> factor(0.05, 20);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    std::bernoulli_distribution flip(0.5);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        // The x factor is negative about half the time, so mirroring transforms with a negative
        // determinant are covered too.
        TranRecord s = scale2(flip(random) ? factor(random) : -factor(random), factor(random));
        TranRecord r = rotate2(angle(random));
        TranRecord t = translate2(coordinate(random), coordinate(random));
        // The composite is s * r * t: a point is translated, then rotated, then scaled, and the
        // inverse has to undo all three from the composite.
        push({{s, 1, 0}, {r, 1, 1}, {t, 1, 1}});
        std::vector<Vfvpoint> points(5);
        for (Vfvpoint &p : points) p = {coordinate(random), coordinate(random), uint16_t(trial), {}};
        std::vector<Vfvpoint> original = points;
        TranStackApply2f(&stack_, points.data(), uint32_t(points.size()));
        TranStackApplyInv2f(&stack_, points.data(), uint32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            // The tolerance grows with the coordinate, about 1e-6 at 1000, because rounding error
            // does too. The added 1 keeps it from shrinking to nothing near 0.
            EXPECT_NEAR(points[i].x, original[i].x, 1e-9 * (1 + std::fabs(original[i].x)));
            EXPECT_NEAR(points[i].y, original[i].y, 1e-9 * (1 + std::fabs(original[i].y)));
            EXPECT_EQ(points[i].flag, original[i].flag);
        }
        TranStackDestroy(&stack_);
    }
}

TEST_F(TranStackTest, ApplyInv2fLeavesPointsWithoutAnInverse) {
    struct Case {
        const char *name;
        std::vector<Push> pushes;
        // Which allocation is made to fail, counted from the moment it is armed: 1 for the first,
        // 2 for the second, 0 for none.
        uint32_t failAllocation;
    };
    // Each case denies the inverse for a different reason. The singular one has an x scale of 0,
    // so points with different x land on the same place and cannot be told apart again.
    const Case cases[] = {
        {"empty stack", {}, 0},
        {"3D top node", {{scale3(2, 2, 2), 1, 0}}, 0},
        {"singular 2D composite", {{scale2(0, 3), 1, 0}, {translate2(1, 1), 1, 1}}, 0},
        {"no work array", {{scale2(2, 3), 1, 0}}, 1},
        {"no pivot arrays", {{scale2(2, 3), 1, 0}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        push(c.pushes);
        Vfvpoint points[2] = {{3, 4, 1, {}}, {-5, 6, 1, {}}};
        // Output printed on the failure paths is captured and dropped. Only the effect on the
        // points is checked.
        testing::internal::CaptureStdout();
        // Armed after the nodes are pushed, so the count covers allocations made by the inverse
        // and not by the pushes. It is disarmed straight afterwards so that later allocations
        // succeed.
        twemFailAllocation(c.failAllocation);
        TranStackApplyInv2f(&stack_, points, 2);
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        // Compared exactly, not within a tolerance: the points must be left unwritten, not mapped
        // forth and back.
        EXPECT_EQ(points[0].x, 3);
        EXPECT_EQ(points[0].y, 4);
        EXPECT_EQ(points[1].x, -5);
        EXPECT_EQ(points[1].y, 6);
        TranStackDestroy(&stack_);
    }
}

TEST_F(TranStackTest, FailedAllocationsPushOrMarkNothing) {
    struct Case {
        const char *name;
        std::function<void(TranStack *)> act;
        uint32_t count;
        uint32_t markCount;
    };
    const Case cases[] = {
        {"a node", [](TranStack *s) { TranStackPushEye2D(s); }, 1, 0},
        {"the first mark storage", [](TranStack *s) { TranStackMarkTop(s); }, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Pushed before the failure is armed, so each case starts with one 3D node. That node
        // accounts for the expected count of 1.
        TranStackPushEye3D(&stack_);
        testing::internal::CaptureStdout();
        twemFailAllocation(1);
        c.act(&stack_);
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(TranStackGetCount(&stack_), c.count);
        EXPECT_EQ(stack_.markCount, c.markCount);
        // A 2D push that had gone through would show as a 2D top, so the type confirms that the
        // old node is still the top one.
        EXPECT_EQ(TranStackPeekTopType(&stack_), TRAN_DIM_3D);
        TranStackDestroy(&stack_);
    }

    // Growing the storage for the fifth mark fails: the four stay usable.
    TranStackPushEye2D(&stack_);
    // Marking the same node repeatedly adds an entry each time, so the mark storage can be filled
    // with a single node on the stack.
    for (int i = 0; i < 4; ++i) TranStackMarkTop(&stack_);
    testing::internal::CaptureStdout();
    twemFailAllocation(1);
    TranStackMarkTop(&stack_);
    twemFailAllocation(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stack_.markCount, 4u);
    // The same call succeeds once allocation works again, which shows that the failed growth left
    // the storage and its count consistent.
    TranStackMarkTop(&stack_);
    EXPECT_EQ(stack_.markCount, 5u);
}

TEST(TranStackIdentity, CMatEye4x4WritesRealSlotsOfTheContext) {
    twem_test::RecordingDriver driver(CGI_DRIVER_KIND2);
    twem_test::BoundHandle handle(driver);
    double slots[16];
    // Fills the slots with a nonzero pattern first, so an element that is never written cannot
    // pass for a 0.
    std::memset(slots, 0xEE, sizeof slots);
    _CMatEye4x4(handle.get(), slots);
    // The diagonal of a 4x4 stored in a row falls at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(slots[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    // A null target and a null context must both be tolerated. There is nothing to compare, so the
    // check is that the calls return.
    _CMatEye4x4(handle.get(), nullptr);
    _CMatEye4x4(nullptr, slots);
}

// Re-issuing the top transform on the emulator's second context.
class TranStackResend : public twem_test::EmulatorHostTest {};

TEST_F(TranStackResend, SendsTheTopNodeAsItsTransformElement) {
    // The entries 1 to 9 are all different, so a transposed or shifted element would show in the
    // bytes sent.
    TranRecord matrix2 = identityRecord(TRAN_DIM_2D, TRAN_KIND_MATRIX);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrix2.m[at(r, c)] = 1 + 3 * r + c;
    matrix2.m[at(0, 3)] = 99;  // outside the 3x3: not sent
    TranRecord matrix3 = identityRecord(TRAN_DIM_3D, TRAN_KIND_MATRIX);
    for (int i = 0; i < 16; ++i) matrix3.m[i] = i + 0.5;
    // Its matrix stays the identity although the angle is 0.25. The expected element can therefore
    // come only from the axis and angle fields.
    TranRecord rotation3 = identityRecord(TRAN_DIM_3D, TRAN_KIND_ROTATION);
    rotation3.axis[2] = 1;
    rotation3.angle = 0.25;

    // Takes the bytes by value and appends each number as a 64-bit real, so a header and its
    // payload can be written as one expression.
    auto reals = [](Bytes b, std::initializer_list<double> values) {
        for (double v : values) b.f64(v);
        return b;
    };
    struct Case {
        const char *name;
        std::vector<Push> pushes;
        Bytes expected;
    };
    // The second argument of sent equals the payload size in bytes: 8 for each real plus 2 for the
    // trailing flag. A 2D scale has 2 * 8 + 2 = 18 and a matrix 16 * 8 + 2 = 130.
    const Case cases[] = {
        {"2D matrix: its 3x3 in a 4x4, flag 1", {{matrix2, 1, 0}},
         reals(sent(0x5F9, 130), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}).i16(1)},
        {"2D translation", {{translate2(5, -6), 1, 0}}, reals(sent(0x5F5, 18), {5, -6}).i16(1)},
        {"2D rotation", {{rotate2(0.5), 1, 0}}, reals(sent(0x5F3, 10), {0.5}).i16(1)},
        {"2D scale", {{scale2(2, 3), 1, 0}}, reals(sent(0x5F1, 18), {2, 3}).i16(1)},
        {"3D matrix, flag 1", {{matrix3, 1, 0}},
         reals(sent(0x5F8, 130), {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5,
                                  15.5}).i16(1)},
        {"3D translation, flag 0", {{translate3(1, 2, 3), 1, 0}}, reals(sent(0x5F4, 26), {1, 2, 3}).i16(0)},
        {"3D rotation: axis and angle, flag 0", {{rotation3, 1, 0}},
         reals(sent(0x5F2, 34), {0, 0, 1, 0.25}).i16(0)},
        {"3D scale, flag 0", {{scale3(2, 3, 4), 1, 0}}, reals(sent(0x5F0, 26), {2, 3, 4}).i16(0)},
        {"only the top node of a composed group", {{scale2(2, 3), 1, 0}, {translate2(7, 8), 1, 1}},
         reals(sent(0x5F5, 18), {7, 8}).i16(1)},
        {"an empty stack sends nothing", {}, Bytes()},
    };
    TranStack *stack = &e_->tranStack;
    // Two recognisable values, so that the checks after the call can tell restored words from
    // words left at all ones.
    e_->support->word[63] = 0x63;
    e_->support->word[66] = 0x66;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Push &p : c.pushes) TranStackNewNode(stack, &p.record, p.apply, p.compose);
        std::vector<uint32_t> during;
        // Samples both words at the moment the driver is written to, since their temporary value
        // is gone once the call returns.
        driver_.onWrite = [&](uint8_t *, uint32_t) {
            during.insert(during.end(), {e_->support->word[63], e_->support->word[66]});
        };
        // Sets the starting point for sentSinceRun, so the comparison covers only what the resend
        // itself writes.
        markDriver();
        TranStackResendToPush(stack);
        // The callback refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        driver_.onWrite = nullptr;
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        if (!c.pushes.empty()) {
            // Exactly two entries means exactly one write, made while both words were all ones.
            // With an empty stack no write is expected, so there is no sample to compare.
            EXPECT_EQ(during, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}));
        }
        EXPECT_EQ(e_->support->word[63], 0x63u);
        EXPECT_EQ(e_->support->word[66], 0x66u);
        EXPECT_EQ(TranStackGetCount(stack), c.pushes.size()) << "the stack is left as it was";
        TranStackDestroy(stack);
    }
}

}  // namespace
