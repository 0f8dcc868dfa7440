// The modelling-transformation handlers: what a driver that applies no, only
// 2D, or all transformations is sent and what the emulator's stack keeps
// (groups, apply flags, the rewritten compose flag), the node matrices
// against points worked out by hand, the values sent on, POP TRANSFORM's
// re-issue, CLEAR TRANSFORMS and the stack after it, marks, the structure
// stores, short records, and the mapping of an inserted object's picture
// ending with that picture alone.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "emulator/core/segments_internal.h"
#include "support/emulator_host.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::sent;
using twem_test::sentPoint;

// A support word of this value says yes for every state; zero says no for every state.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Transform records as the emulator receives them: the f64 values, then the
// u16 compose flag.
Bytes transform(int32_t code, std::initializer_list<double> values, uint16_t flag) {
    // The length counts 8 bytes a value plus 2 for the flag: a 2D translation has 2 values, so 18,
    // and a 3D rotation has an axis and an angle, so 4 values and 34.
    Bytes b = record(code, uint32_t(values.size() * 8 + 2));
    for (double v : values) b.f64(v);
    return b.u16(flag);
}
Bytes translation2D(double tx, double ty, uint16_t flag) { return transform(0x5F5, {tx, ty}, flag); }
Bytes matrix(int32_t code, const double (&m)[16], uint16_t flag) {
    // Sixteen reals and the flag, 16 * 8 + 2 = 130, for the 2D matrix code as well as for the 3D
    // one.
    Bytes b = record(code, 130);
    for (double v : m) b.f64(v);
    return b.u16(flag);
}
Bytes popTransform() { return record(0x5F7, 0); }

// A node of the test's own: a 2D translation by (t, t).
TranRecord shift(double t) {
    TranRecord r{};
    r.dim = TRAN_DIM_2D;
    r.kind = TRAN_KIND_TRANSLATION;
    // The matrix is held row by row and multiplies a column point. A 2D node has its offsets in
    // the third column, m[2] and m[6], where a 3D node has them in the fourth.
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    r.m[2] = r.m[6] = t;
    return r;
}

// Fixture for handlers that work on both the driver and the emulator's transformation stack. A
// test sets what the driver applies, feeds a record through run, then looks at what was sent and
// at what the stack holds.
class TransformationTest : public twem_test::EmulatorHostTest {
protected:
    void TearDown() override {
        // The stack is part of the emulator state behind e_, so its nodes go before the base
        // fixture tears down.
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
    // The driver applies transformations (word 63) and 3D ones (word 66) in
    // every state, or in none.
    void driverApplies(bool transforms, bool transforms3D) {
        e_->support->word[CGI_SUP_TRANSFORMS_2D] = transforms ? kAll : 0;
        e_->support->word[CGI_SUP_TRANSFORMS_3D] = transforms3D ? kAll : 0;
    }
    uint32_t count() const { return TranStackGetCount(&e_->tranStack); }
    const TranNode *top() const { return e_->tranStack.top; }
    // Puts a node on the stack without going through a handler, so a test picks the apply flag
    // itself and no element is involved. A compose value of 0 starts a new group, 1 joins the
    // group below.
    void push(double t, uint32_t apply, int16_t compose) {
        const TranRecord r = shift(t);
        TranStackNewNode(&e_->tranStack, &r, apply, compose);
    }
    // A 3D point through the stack's apply walk.
    Vfvpoint3D through(double x, double y, double z) {
        Vfvpoint3D p{};
        p.x = x;
        p.y = y;
        p.z = z;
        // The walk rewrites the point in place; the last argument is the number of points.
        TranStackApply3f(&e_->tranStack, &p, 1);
        return p;
    }
};

TEST(TransformationTable, EveryCodeOfTheseHandlersHasItsRow) {
    twem_test::expectHandlerRows({{0x5F9, "emds_tmat2d"}, {0x5F8, "emds_tmat3d"}, {0x5F5, "emds_ttrn2d"},
                                  {0x5F4, "emds_ttrn3d"}, {0x5F3, "emds_trot2d"}, {0x5F2, "emds_trot3d"},
                                  {0x5F1, "emds_tscl2d"}, {0x5F0, "emds_tscl3d"}, {0x5F7, "emds_ptrn"},
                                  {0x5F6, "emds_ctrn"},   {0x5E9, "emds_tsmk"}});
}

// Each case starts from the same two groups and sends one element through its handler. Four
// results are compared: the element sent, the flag left in the record, the node count and the top
// node.
TEST_F(TransformationTest, WhatTheDriverAppliesDecidesWhatIsSentAndWhatTheStackKeeps) {
    struct Case {
        const char *name;
        bool applies, applies3D;
        int32_t code;
        uint16_t flag;
        uint16_t sentFlag;      // 0xFFFF: nothing sent
        uint16_t flagAfter;     // the element's flag as the handler leaves it
        uint32_t countAfter;    // over two groups: (1, apply 1) and (2, apply 0)
        uint32_t topApply;
        uint32_t topGroupStart;
    };
    constexpr uint16_t kNone = 0xFFFF;
    // Worked through for the third row: the group of node 2 is popped, leaving 1 node; the new
    // element is pushed composed onto node 1, making 2, and takes over apply 1 from it. Its flag
    // goes from 0 to 1 both in the record and on the way to the driver. In the fourth row nothing
    // is popped, so the count is 3 and apply is the 0 of node 2.
    const Case cases[] = {
        {"no transformations applied, new group: pushed for the emulator", false, false, 0x5F5, 0, kNone, 0, 3, 1, 1},
        {"no transformations applied, composed", false, false, 0x5F5, 1, kNone, 1, 3, 1, 0},
        {"2D applied, new group: the group ends, the element composes onto the one below", true, false, 0x5F5, 0, 1,
         1, 2, 1, 0},
        {"2D applied, composed: applied as the group below is", true, false, 0x5F5, 1, 1, 1, 3, 0, 0},
        {"everything applied: sent as it came, the stack untouched", true, true, 0x5F5, 0, 0, 0, 2, 0, 1},
        {"a 3D matrix pushes by the flag it came with, and gets it back", true, false, 0x5F8, 0, 1, 0, 2, 1, 1},
        {"only 3D applied: not sent, pushed for the emulator", false, true, 0x5F5, 1, kNone, 1, 3, 1, 0},
    };
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranStackDestroy(&e_->tranStack);
        // The lower group has apply 1 and the upper one apply 0, so the apply flag of a composed
        // node shows which of the two it was joined to.
        push(1, 1, 0);
        push(2, 0, 0);
        driverApplies(c.applies, c.applies3D);
        const Bytes rec = c.code == 0x5F8 ? matrix(0x5F8, identity, c.flag) : translation2D(5, 7, c.flag);
        // run gives back the record's bytes as the handler left them. The compose flag is the last
        // two, so it is found from the end whatever the element's length.
        const std::vector<uint8_t> after = run(rec);
        uint16_t flagAfter = 0;
        std::memcpy(&flagAfter, &after[after.size() - 2], 2);
        EXPECT_EQ(flagAfter, c.flagAfter);
        if (c.sentFlag == kNone) {
            EXPECT_TRUE(sentSinceRun().empty());
        } else if (c.code == 0x5F8) {
            Bytes expected = sent(0x5F8, 130);
            for (double v : identity) expected.f64(v);
            EXPECT_TRUE(expected.u16(c.sentFlag).matches(sentSinceRun()));
        } else {
            EXPECT_TRUE(sent(0x5F5, 18).f64(5).f64(7).u16(c.sentFlag).matches(sentSinceRun()));
        }
        EXPECT_EQ(count(), c.countAfter);
        // Has to be an ASSERT: the checks after it read through the pointer.
        ASSERT_NE(top(), nullptr);
        EXPECT_EQ(top()->apply, c.topApply);
        EXPECT_EQ(top()->groupStart, c.topGroupStart);
    }
}

// Each element is turned into a node alone on the stack, and the point (1, 2, 3) is taken through
// it. The expected results come from the formulas here and not from the node's own matrix, so a
// transposed or misplaced entry shows up.
TEST_F(TransformationTest, EachElementsNodeMovesPointsAsWorkedOutByHand) {
    driverApplies(false, false);
    const double a = 0.7, c = std::cos(a), s = std::sin(a);
    // Rotation about (1, 1, 1) / sqrt 3 by a: v cos a + (n x v) sin a + n (n . v)(1 - cos a).
    const double r3 = 1.0 / std::sqrt(3.0);
    const double v[3] = {1, 2, 3};
    // For (1, 2, 3) the dot product is 6 / sqrt 3 and the cross product is (1, -2, 1) / sqrt 3.
    const double nv = r3 * (v[0] + v[1] + v[2]);
    const double nxv[3] = {r3 * (v[2] - v[1]), r3 * (v[0] - v[2]), r3 * (v[1] - v[0])};
    double rodrigues[3];
    for (int i = 0; i < 3; ++i) rodrigues[i] = v[i] * c + nxv[i] * s + r3 * nv * (1 - c);
    // Twelve different entries, so no two can be swapped unnoticed. The first row gives 1 + 4 + 9
    // + 4 = 18, the second 5 + 12 + 21 + 8 = 46 and the third 9 + 20 + 33 + 12 = 74.
    const double m3[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1};
    // The fourth column and row of a 2D matrix are not read: junk there.
    const double m2[16] = {2, 0, 5, 99, 0, 3, 7, 99, 0, 0, 1, 99, 99, 99, 99, 99};
    struct Case {
        const char *name;
        Bytes rec;
        double expected[3];  // (1, 2, 3) moved; 2D nodes leave z alone
    };
    // For the 2D matrix x is 2 * 1 + 5 = 7 and y is 3 * 2 + 7 = 13, while z stays 3; a 99 read by
    // mistake would be far outside the tolerance.
    const Case cases[] = {
        {"matrix 2D: its upper-left 3x3", matrix(0x5F9, m2, 0), {7, 13, 3}},
        {"matrix 3D: all of it", matrix(0x5F8, m3, 0), {18, 46, 74}},
        {"translation 2D", transform(0x5F5, {5, 7}, 0), {6, 9, 3}},
        {"translation 3D", transform(0x5F4, {5, 7, 9}, 0), {6, 9, 12}},
        {"rotation 2D", transform(0x5F3, {a}, 0), {c - 2 * s, s + 2 * c, 3}},
        {"rotation 3D about (1, 1, 1)", transform(0x5F2, {1, 1, 1, a}, 0),
         {rodrigues[0], rodrigues[1], rodrigues[2]}},
        {"rotation 3D about an axis of no length: the identity", transform(0x5F2, {0, 0, 0, a}, 0), {1, 2, 3}},
        {"scale 2D", transform(0x5F1, {2, 3}, 0), {2, 6, 3}},
        {"scale 3D", transform(0x5F0, {2, 3, 4}, 0), {2, 6, 12}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TranStackDestroy(&e_->tranStack);
        run(k.rec);
        EXPECT_TRUE(sentSinceRun().empty());
        // Exactly one node, or the point below would be moved by something besides the element
        // under test.
        ASSERT_EQ(count(), 1u);
        const Vfvpoint3D p = through(1, 2, 3);
        EXPECT_NEAR(p.x, k.expected[0], 1e-12);
        EXPECT_NEAR(p.y, k.expected[1], 1e-12);
        EXPECT_NEAR(p.z, k.expected[2], 1e-12);
    }

    // About (0, 0, 2) as about (0, 0, 1), the axis kept as it came.
    TranStackDestroy(&e_->tranStack);
    run(transform(0x5F2, {0, 0, 2, 1.57}, 0));
    run(transform(0x5F2, {0, 0, 1, 1.57}, 0));
    // The record sent last is on top, so the unit axis is the top node and the axis of length 2 is
    // the one reached through older.
    const TranNode *unit = top(), *longer = top()->older;
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(longer->record.m[i], unit->record.m[i]) << i;
    // Only the matrix is built from the axis scaled to length 1; the record keeps the 2, which is
    // what can be sent on to a driver later.
    EXPECT_EQ(longer->record.axis[2], 2.0);
    EXPECT_EQ(longer->record.angle, 1.57);
    EXPECT_NEAR(longer->record.m[1], -std::sin(1.57), 1e-15);
}

// With both support words set the element goes to the driver with its own compose flag, and no
// node is made for it. What may differ from the producer's record is the unused part of a 2D
// matrix.
TEST_F(TransformationTest, ADriverThatAppliesThemIsSentTheValuesAsItTakesThem) {
    driverApplies(true, true);
    const double m2[16] = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 99, 99, 99, 99};
    // Every 99 of the input has become 0 or, in the last place, 1; the nine values of the
    // upper-left 3x3 are sent unchanged.
    Bytes matrix2D = sent(0x5F9, 130);
    for (double v : {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1}) matrix2D.f64(v);
    struct Case {
        const char *name;
        Bytes rec;
        Bytes expected;
    };
    const Case cases[] = {
        {"matrix 2D: the fourth row and column of the identity", matrix(0x5F9, m2, 1), matrix2D.u16(1)},
        {"rotation 3D: the axis as it came, then the angle", transform(0x5F2, {0, 0, 2, 0.5}, 0),
         sent(0x5F2, 34).f64(0).f64(0).f64(2).f64(0.5).u16(0)},
        {"rotation 2D", transform(0x5F3, {0.5}, 1), sent(0x5F3, 10).f64(0.5).u16(1)},
        {"scale 3D", transform(0x5F0, {2, 3, 4}, 0), sent(0x5F0, 26).f64(2).f64(3).f64(4).u16(0)},
        {"translation 3D", transform(0x5F4, {2, 3, 4}, 1), sent(0x5F4, 26).f64(2).f64(3).f64(4).u16(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.rec);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
    }
    // Five elements have gone through by now, and the emulator has kept none of them.
    EXPECT_EQ(count(), 0u);
}

// Joins the two halves: the node a handler pushes is the one used for the coordinates of the next
// primitive, so the driver gets points already scaled.
TEST_F(TransformationTest, AScaleForADriverThatAppliesNoneScalesTheNextPolyline) {
    driverApplies(false, false);
    run(transform(0x5F1, {2, 3}, 1));
    EXPECT_TRUE(sentSinceRun().empty());
    ASSERT_EQ(count(), 1u);
    // Flag 1 has no group to join on an empty stack; the node still gets apply 1, without which
    // the polyline would go out unscaled.
    EXPECT_EQ(top()->apply, 1u);
    // Scaled by (2, 3), the point (1, 1) becomes (2, 3) and (4, 5) becomes (8, 15).
    run(record(0x401, 48).point20(1, 1).point20(4, 5));
    Bytes expected = sent(0x401, 48);
    sentPoint(sentPoint(expected, 2, 3), 8, 15);
    EXPECT_TRUE(expected.matches(sentSinceRun()));
}

// The pop element itself is sent when the 2D word is set. The reissue of the remaining group hangs
// on the 3D word being zero, whatever the 2D word says, and needs a node to be left.
TEST_F(TransformationTest, PopTransformReissuesWhatIsLeftToADriverWithout3D) {
    struct Case {
        const char *name;
        bool applies, applies3D;
        int nodes;              // translations by 1, 2, ... each a group of its own
        bool popSent;
        bool reissued;          // the translation by nodes - 1 is sent again, composed
        uint32_t countAfter;
    };
    // In the third row nodes 1 and 2 are on the stack: node 2 is popped, POP TRANSFORM is sent,
    // and the translation by (1, 1) follows it. With everything applied the emulator's stack is
    // not popped and keeps both nodes.
    const Case cases[] = {
        {"no transformations applied", false, false, 2, false, true, 1},
        {"no transformations applied, the last node", false, false, 1, false, false, 0},
        {"2D applied", true, false, 2, true, true, 1},
        {"everything applied: the pop is the driver's alone", true, true, 2, true, false, 2},
        {"only 3D applied: nothing is reissued", false, true, 2, false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranStackDestroy(&e_->tranStack);
        for (int i = 1; i <= c.nodes; ++i) push(i, 1, 0);
        driverApplies(c.applies, c.applies3D);
        run(popTransform());
        Bytes expected;
        if (c.popSent) expected.i32(0x5F7).u32(0).any(8);
        // The node was pushed with compose 0 but goes out with 1. The pop comes first in the
        // expected bytes, as the order of the two elements is part of the check.
        if (c.reissued) expected.i32(0x5F5).u32(18).any(8).f64(c.nodes - 1).f64(c.nodes - 1).u16(1);
        const std::vector<uint8_t> got = sentSinceRun();
        EXPECT_TRUE(expected.matches(got)) << got.size() << " bytes";
        EXPECT_EQ(count(), c.countAfter);
    }
    // The support words read all bits set only while the group is reissued.
    EXPECT_EQ(e_->support->word[CGI_SUP_TRANSFORMS_2D], 0u);
    // The values are those the last case set, 2D off and 3D on, so the words were put back after
    // use. Adding a case at the end of the table changes what to expect here.
    EXPECT_EQ(e_->support->word[CGI_SUP_TRANSFORMS_3D], kAll);
}

// Clearing goes one of two ways: a driver that applies transformations is sent the element and the
// emulator's nodes stay, otherwise the emulator drops its nodes and its marks and sends nothing.
TEST_F(TransformationTest, ClearTransformsLeavesAStackThatStillWorks) {
    driverApplies(true, false);
    push(1, 0, 0);
    run(record(0x5F6, 0));
    EXPECT_TRUE(sent(0x5F6, 0).matches(sentSinceRun())) << "a driver that applies them clears its own";
    EXPECT_EQ(count(), 1u);

    driverApplies(false, false);
    // Operand 1 sets a mark on the node now on top, 0 goes back to the last mark. The mark set
    // here gives the clear below something to drop besides the node.
    run(record(0x5E9, 2).u16(1));
    run(record(0x5F6, 0));
    EXPECT_TRUE(sentSinceRun().empty());
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(e_->tranStack.marks, nullptr);
    EXPECT_EQ(e_->tranStack.markCount, 0u);
    // Pushes, marks, pops and the apply walk go on as on a new stack.
    run(translation2D(5, 5, 0));
    run(record(0x5E9, 2).u16(1));
    run(translation2D(1, 1, 1));
    run(translation2D(7, 7, 0));
    // The walk stops at the start of the newest group: 5 and 1 belong to the group below, so the
    // result is 7 and not 13.
    EXPECT_EQ(through(0, 0, 0).x, 7);
    run(record(0x5E9, 2).u16(0));
    EXPECT_EQ(count(), 1u) << "back to the marked node";
    EXPECT_EQ(through(0, 0, 0).x, 5);
    run(popTransform());
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(sentSinceRun().empty()) << "marks are never sent";
}

// While a segment is open in this state the handlers append their element to its buffer and leave
// the stack alone. CLEAR TRANSFORMS is the exception, acting on the stack without being stored.
TEST_F(TransformationTest, TheStructureStoresTakeEveryTransformElementButClearTransforms) {
    driverApplies(false, false);
    e_->support->word[35] = 0;  // the driver keeps no segments
    e_->state = EMUL_STATE_METAFILE;
    const int32_t id = 3;
    const auto corners = twem_test::intPointSlots({{0, 0}, {1, 1}});
    CBeginSeg(h_, &id, corners.data(), "");
    // This node makes both outcomes visible: a pop or a push carried out at once would change the
    // count from 1, and the clear has a node to remove.
    push(9, 1, 0);
    const Bytes stored[] = {translation2D(1, 2, 0), transform(0x5F2, {0, 0, 1, 1}, 1), popTransform(),
                            record(0x5E9, 2).u16(1)};
    for (const Bytes &rec : stored) run(rec);
    EXPECT_EQ(count(), 1u) << "stored, not applied";
    run(record(0x5F6, 0));
    EXPECT_EQ(count(), 0u) << "CLEAR TRANSFORMS acts at once";
    CEndSeg(h_);
    const auto *segment = static_cast<const EmSegmentNode *>(e_->segments.globalSegments.top->data);
    // Four elements were stored; a fifth would mean that CLEAR TRANSFORMS had gone into the buffer
    // too.
    EXPECT_EQ(segment->buffer->count, std::size(stored));
    e_->state = EMUL_STATE_PICTURE_BODY;
}

TEST_F(TransformationTest, ARecordTooShortForItsFlagIsRefused) {
    driverApplies(false, false);
    // Each record is 2 bytes short of its full length: 16 for 18, 32 for 34, 128 for 130 and 0 for
    // 2. The values are complete in the first two, so a handler checking only those would push a
    // node.
    const Bytes cases[] = {record(0x5F5, 16).f64(1).f64(2), record(0x5F2, 32).f64(0).f64(0).f64(1).f64(1),
                           record(0x5F9, 128), record(0x5E9, 0)};
    for (const Bytes &rec : cases) {
        run(rec);
        EXPECT_EQ(count(), 0u);
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
    }
}

Bytes extentRecord(double x0, double y0, double x1, double y1) {
    return record(0x206, 48).point20(x0, y0).point20(x1, y1);
}

// An inserted object's picture: BEGIN PICTURE nested in the body, its VDC
// EXTENT mapped onto the pending rectangle (10, 20)-(60, 120).
class MappedPictureTest : public TransformationTest {
protected:
    void SetUp() override {
        TransformationTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for before e_ is used.
        if (HasFatalFailure()) return;
        auto *place = static_cast<Vfvpoint *>(qorPtrGlobalAlloc(2 * sizeof(Vfvpoint)));
        ASSERT_NE(place, nullptr);
        place[0].x = 10;
        place[0].y = 20;
        place[1].x = 60;
        place[1].y = 120;
        // The list holds the block from here on; TearDown pops the entry and frees what it gets
        // back.
        qorListPrepend(&e_->insertedObjects, 7, 2 * sizeof(Vfvpoint), place);
    }
    void TearDown() override {
        qorPtrGlobalFree(qorListPop(&e_->insertedObjects));
        TransformationTest::TearDown();
    }
    void beginPicture() { run(record(0x003, 4).u32(0)); }
    void extent(double x0, double y0, double x1, double y1) { run(extentRecord(x0, y0, x1, y1)); }
    void endPicture() { run(record(0x005, 0)); }
};

TEST_F(MappedPictureTest, TheEndOfTheObjectsPicturePopsItsOwnMappingAndNothingElse) {
    driverApplies(false, false);
    push(3, 1, 0);  // the producer's transform in force
    // The serial tells nodes apart, so comparing it later shows that the very same node is on top,
    // which a count of 1 alone would not.
    const uint32_t producerNode = TranStackTopSerial(&e_->tranStack);
    struct Case {
        const char *name;
        std::vector<Bytes> inside;  // between the extent and END PICTURE
        bool cleared;
    };
    // In the second row the stack grows to the producer's node, the mapping and two more, 4 in
    // all, and END PICTURE takes it back to 1. In the last row the clear removes everything
    // including the mapping, so the one node pushed after it must survive.
    const Case cases[] = {
        {"the mapping alone", {}, false},
        {"transforms the picture left: they go with it", {translation2D(1, 1, 1), translation2D(2, 2, 0)}, false},
        {"a second extent replaces the first", {extentRecord(0, 0, 50, 50)}, false},
        {"CLEAR TRANSFORMS dropped the mapping: what came after stays",
         {record(0x5F6, 0), translation2D(4, 4, 0)}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        beginPicture();
        extent(0, 0, 100, 100);
        // The producer's node and the mapping the extent has just pushed.
        ASSERT_EQ(count(), 2u);
        for (const Bytes &rec : c.inside) run(rec);
        endPicture();
        EXPECT_EQ(e_->state, EMUL_STATE_PICTURE_BODY);
        EXPECT_EQ(count(), 1u);
        if (c.cleared) {
            EXPECT_EQ(through(0, 0, 0).x, 4) << "the node pushed after the clear";
            TranStackDestroy(&e_->tranStack);
            // Puts back a producer's transform for what follows. It is a new node that need not
            // have the serial in producerNode, so the cleared case has to stay the last one.
            push(3, 1, 0);
        } else {
            EXPECT_EQ(TranStackTopSerial(&e_->tranStack), producerNode);
        }
    }
    // A picture that maps nothing pops nothing, nested or not.
    const uint32_t node = TranStackTopSerial(&e_->tranStack);
    beginPicture();
    endPicture();
    // From this state BEGIN PICTURE opens a picture of its own and not one nested in a body.
    e_->state = EMUL_STATE_METAFILE;
    beginPicture();
    endPicture();
    EXPECT_EQ(TranStackTopSerial(&e_->tranStack), node);
}

TEST_F(MappedPictureTest, ADriverThatAppliesTransformationsIsSentTheMappingsPop) {
    driverApplies(true, true);
    beginPicture();
    extent(0, 0, 100, 100);
    // The rectangle is 50 by 100 and the extent 100 by 100, so the scales are 0.5 and 1 and the
    // offsets are the corner (10, 20). Flag 1 composes it with whatever the driver already
    // applies.
    Bytes mapping = sent(0x5F9, 130);
    for (double v : {0.5, 0.0, 10.0, 0.0, 0.0, 1.0, 20.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}) mapping.f64(v);
    EXPECT_TRUE(mapping.u16(1).matches(sentSinceRun()));
    endPicture();
    // The mapping lives in the driver here, so ending the picture has to send a pop, or the
    // mapping would go on acting on the rest of the body.
    EXPECT_TRUE(sent(0x5F7, 0).matches(sentSinceRun()));
    EXPECT_EQ(count(), 0u);
}

}  // namespace
