// The point-list primitive handlers: the table rows, the modelling
// transforms and the current-position modes as the driver sees their
// result, whole points only, lists longer than one element, elements kept
// by a segment store, and the road to the emulator that an open figure or a
// fill the driver cannot do opens.

#include <gtest/gtest.h>

#include <vector>

#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace {

using twem_test::Bytes;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::record;
using twem_test::samePoints;
using twem_test::sent;
using twem_test::sentElements;

// A CALS hatch index, whose flag sits at 10 - index.
constexpr int32_t kCalsHatch = -17;

TranRecord translation(double tx, double ty) {
    TranRecord r{};
    r.dim = TRAN_DIM_2D;
    r.kind = TRAN_KIND_TRANSLATION;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    r.m[2] = tx;
    r.m[6] = ty;
    return r;
}

class LinePolygonTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        e_->support->word[2] = 0xFFFFFFFFu;  // the driver draws disjoint polylines
    }
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }

    // A record of n points (x = index, y = 0) run through its handler.
    void runPoints(int32_t code, uint32_t n, uint32_t extraBytes = 0) {
        Bytes rec = record(code, n * 24 + extraBytes);
        for (uint32_t i = 0; i < n; ++i) rec.point20(i, 0, 1);
        rec.zeros(extraBytes);
        run(rec);
    }
};

TEST(LinePolygonTable, TheTableGivesEachPointListCodeItsHandler) {
    twem_test::expectHandlerRows({
        {0x401, "emd_pl"}, {0x402, "emd_dpl"}, {0x407, "emd_pg"}, {0x408, "emd_pgs"},
    });
}

TEST_F(LinePolygonTest, TransformsAndCurrentPositionModesShapeWhatTheDriverDraws) {
    struct Case {
        const char *name;
        int32_t code;
        uint16_t mode;
        double tx;              // translation on the modelling-transform stack
        uint16_t edgesVisible;  // current edge visibility
        Pts input;
        Pts drawn;
        Pt positionAfter;       // the current position starts at (5, 5)
    };
    const Pt start{5, 5, 1};
    const Case cases[] = {
        {"no mode: as given", 0x401, 0, 0, 1, {{1, 2}, {3, 4}}, {{1, 2}, {3, 4}}, start},
        {"relative points under a translation", 0x401, 4, 10, 1, {{0, 0}, {1, 0}, {1, 0}},
         {{10, 0}, {21, 0}, {32, 0}}, start},
        {"start at the position, keep the last", 0x401, 3, 0, 1, {{0, 0}, {3, 4}}, {{5, 5}, {3, 4}}, {3, 4, 1}},
        {"start at the position, then relative", 0x401, 6, 0, 1, {{9, 9}, {1, 1}, {2, 0}},
         {{5, 5}, {6, 6}, {8, 6}}, start},
        {"the kept position is the transformed last point", 0x401, 1, 10, 1, {{0, 0}, {1, 2}},
         {{10, 0}, {11, 2}}, {11, 2, 1}},
        {"disjoint polyline ignores relative points", 0x402, 7, 0, 1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
         {{5, 5}, {1, 1}, {2, 2}, {3, 3}}, {3, 3, 1}},
        {"polygon takes only the start", 0x407, 7, 0, 1, {{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {1, 0}, {1, 1}}, start},
        {"polygon set: first edge invisible while edges are", 0x408, 7, 0, 0,
         {{0, 0, 1}, {4, 0, 1}, {4, 4, 3}}, {{5, 5, 0}, {4, 0, 1}, {4, 4, 3}}, start},
        {"polygon set: first edge visible while edges are", 0x408, 2, 0, 1,
         {{0, 0, 0}, {4, 0, 0}, {4, 4, 2}}, {{5, 5, 1}, {4, 0, 0}, {4, 4, 2}}, start},
        {"polygon set without the mode keeps its flags", 0x408, 0, 0, 0, {{0, 0, 3}, {1, 1, 2}},
         {{0, 0, 3}, {1, 1, 2}}, start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranStackDestroy(&e_->tranStack);
        if (c.tx != 0) {
            const TranRecord t = translation(c.tx, 0);
            TranStackNewNode(&e_->tranStack, &t, 1, 0);
        }
        e_->currentPosition.position = Vfvpoint{};
        e_->currentPosition.position.x = start.x;
        e_->currentPosition.position.y = start.y;
        e_->currentPosition.position.flag = start.flag;
        e_->currentPosition.mode = c.mode;
        e_->attributes.edge.visibility = c.edgesVisible;

        const auto got = writePointList(c.code, c.input);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, c.code);
        EXPECT_TRUE(samePoints(c.drawn, got[0].points));
        const Vfvpoint &now = e_->currentPosition.position;
        EXPECT_TRUE(samePoints({c.positionAfter}, {{now.x, now.y, now.flag}}));
    }

    // Chained polylines with mode 2 | 1: each starts where the last ended.
    TranStackDestroy(&e_->tranStack);
    e_->currentPosition.mode = 3;
    writePointList(0x401, {{0, 0}, {7, 8}});
    EXPECT_TRUE(samePoints({{7, 8}, {2, 2}}, writePointList(0x401, {{0, 0}, {2, 2}})[0].points));
}

// A list with no point reaches a driver that draws the element itself as
// an element of no point; on the emulator's road it draws nothing.
TEST_F(LinePolygonTest, OnlyWholePointsAreReadAndAListWithNoPointReachesTheDriverEmpty) {
    struct Case {
        const char *name;
        int32_t code;
        uint32_t points;
        uint32_t extraBytes;
        bool emulated;  // a warp sends every point list to the emulator
        Bytes expected;
    };
    const Case cases[] = {
        {"trailing bytes ignored", 0x401, 2, 10, false, sent(0x401, 48).point20(9, 0).point20(1, 0)},
        {"fewer bytes than a point: a polyline of no point", 0x401, 0, 23, false, sent(0x401, 0)},
        {"no operand: a polyline of no point", 0x401, 0, 0, false, sent(0x401, 0)},
        {"no operand: a disjoint polyline of no point", 0x402, 0, 0, false, sent(0x402, 0)},
        {"no operand: a polygon of no point", 0x407, 0, 0, false, sent(0x407, 0)},
        {"no operand: a polygon set of no point", 0x408, 0, 0, false, sent(0x408, 0)},
        {"emulated polyline of no point: nothing", 0x401, 0, 0, true, Bytes()},
        {"emulated disjoint polyline of no point: nothing", 0x402, 0, 0, true, Bytes()},
        {"emulated polygon of no point: nothing", 0x407, 0, 0, true, Bytes()},
        {"emulated polygon set of no point: nothing", 0x408, 0, 0, true, Bytes()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->currentPosition.mode = 3;  // nothing to take or keep without a point
        e_->currentPosition.position = Vfvpoint{};
        e_->currentPosition.position.x = 9;
        e_->flags.warpActive = c.emulated ? 1 : 0;
        runPoints(c.code, c.points, c.extraBytes);
        e_->flags.warpActive = 0;
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        EXPECT_EQ(e_->currentPosition.position.x, c.points == 0 ? 9.0 : 1.0);
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(LinePolygonTest, ListsLongerThanOneElementAreSplitOrRefusedNeverWrapped) {
    struct Case {
        const char *name;
        int32_t code;
        uint32_t points;
        std::vector<size_t> counts;  // points of each element sent
        std::vector<double> firstX;  // x of each element's first point
        int16_t error;
    };
    const Case cases[] = {
        {"polyline at the limit", 0x401, 32767, {32767}, {0}, 0},
        {"polyline split, sharing the end point", 0x401, 32768, {32767, 2}, {0, 32766}, 0},
        {"disjoint polyline of an odd count at the limit goes whole", 0x402, 32767, {32767}, {0}, 0},
        {"disjoint polyline split into whole pairs", 0x402, 32770, {32766, 4}, {0, 32766}, 0},
        {"disjoint polyline of an odd count split into whole pairs, the odd point last", 0x402, 32769,
         {32766, 3}, {0, 32766}, 0},
        {"polygon refused", 0x407, 32768, {}, {}, 301},
        {"polygon set refused", 0x408, 40000, {}, {}, 301},
        {"polygon set at the limit", 0x408, 32767, {32767}, {0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runPoints(c.code, c.points);
        const auto got = sentElements(driver_.writes(), mark_);
        ASSERT_EQ(got.size(), c.counts.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.code);
            EXPECT_EQ(got[i].points.size(), c.counts[i]);
            EXPECT_EQ(got[i].points.front().x, c.firstX[i]);
        }
        if (!got.empty()) {
            EXPECT_EQ(got.back().points.back().x, c.points - 1.0);
        }
        EXPECT_EQ(takeProducerError(), c.error);
    }
}

TEST_F(LinePolygonTest, AnElementKeptInASegmentStoreIsNotDrawn) {
    EmBuff store{};
    e_->support->word[35] = 0;  // the driver keeps no segments
    e_->segments.currentLocal = &store;
    e_->state = EMUL_STATE_SEGMENT_IN_BODY;
    e_->currentPosition.mode = 1;
    const auto got = writePointList(0x401, {{1, 1}, {2, 2}});
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(store.count, 1u);
    EXPECT_EQ(e_->currentPosition.position.x, 0.0) << "a kept element moves no position";
    e_->segments.currentLocal = nullptr;
    qorPtrGlobalFree(store.data);
}

TEST_F(LinePolygonTest, AnOpenFigureOrAFillTheDriverLacksTakesTheEmulatorRoad) {
    // A hatch the driver lacks, with protection regions to clip it.
    e_->support->word[45] = 0xFFFFFFFFu;
    e_->hatchFlags[10 - kCalsHatch] = 0;
    const Pts shape{{0, 0}, {4, 0}, {4, 4}};
    // The fill, edge and line records put back (from the first element of
    // each, in this order), then the interior style, then the outline.
    auto emulatedFill = [](int32_t code) { return std::vector<int32_t>{0x516, 0x51E, 0x504, 0x516, code}; };
    auto milestones = [](const std::vector<int32_t> &codes) {
        if (codes.size() < 3) return codes;
        auto at = [&](size_t i) { return i < codes.size() ? codes[i] : 0; };
        return std::vector<int32_t>{codes[0], at(twem_test::indexOf(codes, 0x51E)), at(twem_test::indexOf(codes, 0x504)),
                                    codes[codes.size() - 2], codes.back()};
    };
    struct Case {
        const char *name;
        uint8_t figure;
        bool hatched;
        int32_t code;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"figure open: the polyline is the figure's", 1, false, 0x401, {}},
        {"figure open: the polygon is the figure's", 1, false, 0x407, {}},
        {"figure open: the polygon set is the figure's", 1, false, 0x408, {}},
        {"figure open: the disjoint polyline is the figure's", 1, false, 0x402, {}},
        {"emulated hatch: a polyline is drawn as it is", 0, true, 0x401, {0x401}},
        {"emulated hatch: a polygon gets its records back, then an empty interior", 0, true, 0x407,
         emulatedFill(0x407)},
        {"emulated hatch: a polygon set likewise", 0, true, 0x408, emulatedFill(0x408)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->flags.figureOpen = c.figure;
        e_->attributes.fill.entries[0].interiorStyle = c.hatched ? EMUL_INTERIOR_HATCH : EMUL_INTERIOR_SOLID;
        e_->attributes.fill.entries[0].hatchIndex = kCalsHatch;
        const auto got = writePointList(c.code, shape);
        EXPECT_EQ(milestones(twem_test::codesOf(got)), c.codes);
        if (!got.empty()) {
            EXPECT_TRUE(samePoints(shape, got.back().points));
        }
    }
    // The interior style that precedes the outline is 4 (empty); the
    // re-sent fill record (after the hatch and its clip, which set interior
    // styles of their own) keeps the hatch style.
    e_->flags.figureOpen = 0;
    markDriver();
    const std::vector<uint8_t> slots = twem_test::producerSlots(shape, false);
    CPolygon(h_, 3, slots.data());
    const auto writes = driver_.writes();
    ASSERT_GE(writes.size(), mark_ + 2);
    const std::vector<int32_t> codes = twem_test::codesOf(twem_test::sentElements(writes, mark_));
    const size_t edge = twem_test::indexOf(codes, 0x51E);
    size_t fill = 0;
    for (size_t i = 0; i < edge && i < codes.size(); ++i)
        if (codes[i] == 0x516) fill = i;
    EXPECT_TRUE(sent(0x516, 2).i16(3).matches(writes[mark_ + fill].bytes));
    EXPECT_TRUE(sent(0x516, 2).i16(4).matches(writes[writes.size() - 2].bytes));
}

}  // namespace
