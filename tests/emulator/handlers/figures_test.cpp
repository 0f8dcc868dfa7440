// The figure brackets as a producer writes them: a driver without figures
// receives each figure as one polygon set of closed sub-figures; a driver
// whose figure word covers the state inside a figure receives the brackets
// themselves, and the END FIGURE of a figure it began even when the state
// has changed meanwhile; inside a protection region definition nothing is
// collected and NEW REGION leaves a separator in the region's element list.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "emulator/curves/figures_internal.h"
#include "emulator/curves/routing_internal.h"
#include "support/allocation_failures.h"
#include "support/curve_ground_truth.h"
#include "support/emulator_host.h"
#include "support/leak_check.h"
#include "support/point_lists.h"
#include "support/recorded_pictures.h"

namespace {

using twem_test::Pt;
using twem_test::Pts;
using twem_test::samePoints;
using twem_test::sentElements;
using twem_test::SentElement;

constexpr int32_t kBeginFigure = 0x008;
constexpr int32_t kEndFigure = 0x009;
constexpr int32_t kNewRegion = 0x30A;
constexpr int32_t kPolyline = 0x401;
constexpr int32_t kPolygon = 0x407;
constexpr int32_t kPolygonSet = 0x408;

// One call of the producer: a bracket, or a point list of that code.
struct Step {
    int32_t code;
    Pts points = {};
};

class FiguresTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        e_->support->word[CGI_SUP_FIGURES] = 0;  // the driver draws no figure
    }

    // Writes the steps on the producer's context and gives back what the
    // driver received for them.
    std::vector<SentElement> write(const std::vector<Step> &steps) {
        markDriver();
        const size_t from = mark_;
        for (const Step &s : steps) {
            switch (s.code) {
            case kBeginFigure: CBeginFigure(h_); break;
            case kEndFigure: CEndFigure(h_); break;
            case kNewRegion: CNewRegion(h_); break;
            default: writePointList(s.code, s.points); break;
            }
        }
        return sentElements(driver_.writes(), from);
    }
};

TEST(FigureTable, TheTableGivesEachBracketItsHandler) {
    twem_test::expectHandlerRows({{0x008, "emd_begf"}, {0x009, "emd_endf"}, {0x30A, "emd_clf"}});
}

TEST_F(FiguresTest, ADriverWithoutFiguresReceivesEachFigureAsOnePolygonSet) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<Pts> sets;  // the polygon sets the driver receives, nothing else
    };
    const Pts square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Case cases[] = {
        {"a polyline is closed by its first point repeated with flag 3",
         {{kBeginFigure}, {kPolyline, square}, {kEndFigure}},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0, 3}}}},
        {"NEW REGION ends a sub-figure; both go in one set",
         {{kBeginFigure}, {kPolyline, square}, {kNewRegion}, {kPolyline, {{20, 0}, {30, 0}, {25, 5}}}, {kEndFigure}},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0, 3}, {20, 0}, {30, 0}, {25, 5}, {20, 0, 3}}}},
        {"lines in a row make one sub-figure",
         {{kBeginFigure}, {kPolyline, {{0, 0}, {10, 0}}}, {kPolyline, {{10, 0}, {10, 10}}}, {kEndFigure}},
         {{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 0, 3}}}},
        {"a second NEW REGION closes nothing",
         {{kBeginFigure}, {kPolyline, square}, {kNewRegion}, {kNewRegion}, {kEndFigure}},
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0, 3}}}},
        {"a single point stays open and the next points extend it",
         {{kBeginFigure}, {kPolyline, {{5, 5}}}, {kNewRegion}, {kPolyline, {{6, 5}, {6, 6}}}, {kEndFigure}},
         {{{5, 5}, {6, 5}, {6, 6}, {5, 5, 3}}}},
        {"a polygon closes the open sub-figure first and is one of its own",
         {{kBeginFigure}, {kPolyline, {{0, 0}, {10, 0}}}, {kPolygon, {{20, 0}, {30, 0}, {30, 10}}},
          {kPolyline, {{40, 0}, {50, 0}}}, {kEndFigure}},
         {{{0, 0}, {10, 0}, {0, 0, 3}, {20, 0}, {30, 0}, {30, 10}, {20, 0, 3}, {40, 0}, {50, 0}, {40, 0, 3}}}},
        {"a polygon set's own closing flags are not kept",
         {{kBeginFigure}, {kPolygonSet, {{0, 0, 1}, {10, 0, 1}, {10, 10, 3}, {20, 0, 1}, {30, 0, 0}, {25, 5, 2}}},
          {kEndFigure}},
         {{{0, 0}, {10, 0}, {10, 10}, {20, 0}, {30, 0}, {25, 5}, {0, 0, 3}}}},
        {"an empty figure sends nothing", {{kBeginFigure}, {kEndFigure}}, {}},
        {"a second BEGIN FIGURE starts afresh",
         {{kBeginFigure}, {kPolyline, square}, {kBeginFigure}, {kPolyline, {{1, 1}, {2, 2}}}, {kEndFigure}},
         {{{1, 1}, {2, 2}, {1, 1, 3}}}},
        {"two figures, two sets",
         {{kBeginFigure}, {kPolyline, {{0, 0}, {1, 0}}}, {kEndFigure}, {kBeginFigure},
          {kPolyline, {{5, 5}, {6, 5}}}, {kEndFigure}},
         {{{0, 0}, {1, 0}, {0, 0, 3}}, {{5, 5}, {6, 5}, {5, 5, 3}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = write(c.steps);
        ASSERT_EQ(got.size(), c.sets.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, kPolygonSet);
            EXPECT_TRUE(samePoints(c.sets[i], got[i].points)) << "set " << i;
        }
        EXPECT_EQ(e_->state, static_cast<uint32_t>(EMUL_STATE_PICTURE_BODY)) << "the figure bit is cleared";
        EXPECT_EQ(e_->flags.figureOpen, 0);
    }
}

TEST_F(FiguresTest, TheFigureWordDecidesWhetherTheDriverReceivesTheBrackets) {
    struct Case {
        const char *name;
        uint32_t figureWord;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"no word: emulated", 0, {kPolygonSet}},
        {"the picture body without the figure bit: emulated", EMUL_STATE_PICTURE_BODY, {kPolygonSet}},
        {"the picture body inside a figure: the driver's", EMUL_STATE_PICTURE_BODY | EMUL_STATE_FIGURE,
         {kBeginFigure, kPolyline, kNewRegion, kPolyline, kEndFigure}},
        {"every state: the driver's", 0xFFFFFFFFu, {kBeginFigure, kPolyline, kNewRegion, kPolyline, kEndFigure}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->support->word[CGI_SUP_FIGURES] = c.figureWord;
        const auto got = write({{kBeginFigure}, {kPolyline, {{0, 0}, {5, 0}}}, {kNewRegion},
                                {kPolyline, {{0, 5}, {5, 5}}}, {kEndFigure}});
        EXPECT_EQ(twem_test::codesOf(got), c.codes);
        EXPECT_EQ(e_->figures.driverFigureOpen, 0);
    }
}

// A figure begun on the driver is ended there even when a warp that became
// active meanwhile makes the emulator draw everything itself; its
// sub-figures are closed there too.
TEST_F(FiguresTest, AFigureBegunOnTheDriverIsEndedThere) {
    e_->support->word[CGI_SUP_FIGURES] = 0xFFFFFFFFu;
    auto got = write({{kBeginFigure}, {kPolyline, {{0, 0}, {5, 0}}}});
    EXPECT_EQ(twem_test::codesOf(got), (std::vector<int32_t>{kBeginFigure, kPolyline}));
    e_->flags.warpActive = 1;
    got = write({{kNewRegion}, {kEndFigure}});
    e_->flags.warpActive = 0;
    EXPECT_EQ(twem_test::codesOf(got), (std::vector<int32_t>{kNewRegion, kEndFigure}));
    EXPECT_EQ(e_->flags.figureOpen, 0);

    // Begun on the driver, then begun again where the driver could not take
    // it: the collected figure is sent, then the driver's is ended.
    got = write({{kBeginFigure}});
    e_->flags.warpActive = 1;
    got = write({{kBeginFigure}, {kPolyline, {{0, 0}, {1, 0}}}, {kEndFigure}});
    e_->flags.warpActive = 0;
    EXPECT_EQ(twem_test::codesOf(got), (std::vector<int32_t>{kPolygonSet, kEndFigure}));
    EXPECT_EQ(e_->figures.driverFigureOpen, 0);
    EXPECT_EQ(e_->flags.figureOpen, 0);
}

TEST_F(FiguresTest, InsideAProtectionRegionNothingIsCollected) {
    QorList separators{};
    qorListInitialize(&separators);
    struct Case {
        const char *name;
        uint32_t figureWord;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"a driver without figures: only NEW REGION", 0, {kNewRegion}},
        {"a driver with figures in the region: the brackets",
         EMUL_STATE_PICTURE_BODY | EMUL_STATE_PROTECTION_REGION, {kBeginFigure, kNewRegion, kEndFigure}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->state = EMUL_STATE_PICTURE_BODY | EMUL_STATE_PROTECTION_REGION;
        e_->clipList = &separators;
        e_->support->word[CGI_SUP_FIGURES] = c.figureWord;
        const uint32_t before = qorListGetCount(&separators);
        const auto got = write({{kBeginFigure}, {kNewRegion}, {kEndFigure}});
        e_->clipList = nullptr;
        EXPECT_EQ(twem_test::codesOf(got), c.codes);
        EXPECT_EQ(e_->state, static_cast<uint32_t>(EMUL_STATE_PICTURE_BODY | EMUL_STATE_PROTECTION_REGION))
            << "the figure bit is left alone";
        EXPECT_EQ(e_->flags.figureOpen, 0);
        ASSERT_EQ(qorListGetCount(&separators), before + 1);
        EXPECT_EQ(qorListPeekBottomType(&separators), 0u);
        EXPECT_EQ(qorListPeekBottomLength(&separators), 0u);
        EXPECT_EQ(qorListPeekBottomData(&separators), nullptr);
    }
    qorListDestroy(&separators);
}

// Lines and curves the driver cannot draw, in one figure of two
// sub-figures: a cubic Bezier arch closed by its chord, and a rational
// quarter circle closed into a pie slice.  The samples are checked on the
// curves themselves.
TEST_F(FiguresTest, AFigureOfLinesAndCurvesIsOnePolygonSet) {
    for (int word : {CGI_SUP_POLY_BEZIER, CGI_SUP_NURBS, CGI_SUP_GDP}) e_->support->word[word] = 0;
    e_->support->word[CGI_SUP_RESOLUTION] = 200;
    const auto extent = twem_test::vdc16({0, 0, 1000, 1000});
    CSetVDCExtent(h_, extent.data());
    // x(t) = 300 t, y(t) = 450 t (1 - t).
    const Pts arch{{0, 0}, {100, 150}, {200, 150}, {300, 0}};
    const auto archSlots = twem_test::intPointSlots({{0, 0}, {100, 150}, {200, 150}, {300, 0}});
    const auto arcSlots = twem_test::intPointSlots({{600, 0}, {600, 100}, {500, 100}});
    const auto four = twem_test::slots16({4}), three = twem_test::slots16({3});
    const auto knots = twem_test::slotsF64({0, 0, 0, 1, 1, 1});
    const auto range = twem_test::slotsF64({0, 1});
    const auto weights = twem_test::slotsF64({1, std::sqrt(0.5), 1});

    markDriver();
    CBeginFigure(h_);
    C_PolyBezier(h_, four.data(), archSlots.data(), three.data());
    writePointList(kPolyline, {{300, 0}, {0, 0}});
    CNewRegion(h_);
    CNURB(h_, three.data(), three.data(), arcSlots.data(), knots.data(), range.data(), range.data() + 8,
          weights.data());
    writePointList(kPolyline, {{500, 100}, {500, 0}, {600, 0}});
    CEndFigure(h_);
    EXPECT_EQ(takeProducerError(), 0);
    const auto got = sentElements(driver_.writes(), mark_);
    ASSERT_EQ(twem_test::codesOf(got), std::vector<int32_t>{kPolygonSet});
    const Pts &set = got[0].points;

    // Each sub-figure: curve samples, the lines' points, its first point
    // again with flag 3; every other flag is 1.
    std::vector<Pts> subFigures(1);
    for (const Pt &p : set) {
        subFigures.back().push_back(p);
        if (p.flag == 3) subFigures.emplace_back();
        else EXPECT_EQ(p.flag, 1);
    }
    ASSERT_EQ(subFigures.size(), 3u);
    EXPECT_TRUE(subFigures[2].empty());
    struct Closing {
        const char *name;
        const Pts &points;
        Pts tail;  // the lines and the closing point
    };
    const Closing closings[] = {{"arch", subFigures[0], {{300, 0}, {0, 0}, {0, 0, 3}}},
                                {"pie", subFigures[1], {{500, 100}, {500, 0}, {600, 0}, {600, 0, 3}}}};
    std::vector<Pts> samples;
    for (const Closing &c : closings) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.points.size(), c.tail.size() + 3);
        const Pts tail(c.points.end() - static_cast<std::ptrdiff_t>(c.tail.size()), c.points.end());
        EXPECT_TRUE(samePoints(c.tail, tail));
        samples.emplace_back(c.points.begin(), c.points.end() - static_cast<std::ptrdiff_t>(c.tail.size()));
    }
    EXPECT_TRUE(samePoints({{0, 0}}, {samples[0].front()}));
    EXPECT_TRUE(samePoints({{300, 0}}, {samples[0].back()}));
    for (const Pt &p : samples[0]) {
        const Pt on = twem_test::deCasteljau(arch, p.x / 300);
        EXPECT_NEAR(p.y, on.y, 1e-9) << "x " << p.x;
    }
    EXPECT_TRUE(samePoints({{600, 0}}, {samples[1].front()}));
    EXPECT_TRUE(samePoints({{500, 100}}, {samples[1].back()}));
    EXPECT_LE(samples[1].size(), 100u);
    for (const Pt &p : samples[1]) EXPECT_NEAR(std::hypot(p.x - 500, p.y), 100, 1e-9) << p.x << ", " << p.y;
}

// A figure stored in a segment for a driver that keeps no segments comes
// out of the segment's copy as the figure drawn directly does.
TEST_F(FiguresTest, AFigureReplayedFromASegmentIsTheFigureDrawnDirectly) {
    const std::vector<Step> figure{{kBeginFigure}, {kPolyline, {{0, 0}, {10, 0}, {10, 10}}}, {kNewRegion},
                                   {kPolygon, {{20, 20}, {30, 20}, {25, 30}}}, {kEndFigure}};
    const auto direct = write(figure);
    ASSERT_EQ(direct.size(), 1u);

    e_->support->word[CGI_SUP_SEGMENTS] = 0;
    e_->state = EMUL_STATE_METAFILE;
    int32_t id = 1;
    const auto corners = twem_test::intPointSlots({{0, 0}, {100, 100}});
    CBeginSeg(h_, &id, corners.data(), "");
    EXPECT_TRUE(write(figure).empty()) << "stored, not drawn";
    CEndSeg(h_);
    e_->state = EMUL_STATE_PICTURE_BODY;

    const double identity[4] = {1, 0, 0, 1};
    const int16_t offset[8] = {};  // two 8-byte VDC slots of 0
    markDriver();
    CCopySeg(h_, &id, identity, offset, 0);
    const auto replayed = sentElements(driver_.writes(), mark_);
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(replayed[0].code, kPolygonSet);
    EXPECT_TRUE(samePoints(direct[0].points, replayed[0].points));
}

// A picture with a figure of lines and a curve, to a driver that draws no
// curve and no figure: sent as it comes (the driver takes colours and fonts
// as requested), or recorded and replayed at its end (it takes them by index
// only).  Both give the driver the same polygon set.
class RecordedFigureTest : public twem_test::LeakCheckedTest {
protected:
    static std::vector<SentElement> drawPicture(bool recorded) {
        const auto words = [](CgiSupportBlock *block) {
            for (int word : {CGI_SUP_FIGURES, CGI_SUP_POLY_BEZIER, CGI_SUP_GDP}) block->word[word] = 0;
        };
        const auto writes = twem_test::pictureWrites(recorded, words, [&](CGIHANDLE h) {
            const auto extent = twem_test::vdc16({0, 0, 1000, 1000});
            const auto dome = twem_test::intPointSlots({{400, 0}, {300, 300}, {100, 300}, {0, 0}});
            const auto base = twem_test::producerSlots({{0, 0}, {400, 0}}, false);
            const auto hole = twem_test::producerSlots({{150, 50}, {250, 50}, {200, 150}}, false);
            const auto four = twem_test::slots16({4}), three = twem_test::slots16({3});
            C_OpenDevice(h, "figures");
            C_BeginPic(h, "one");
            CSetVDCExtent(h, extent.data());
            C_BeginPicBody(h);
            EXPECT_EQ(lpEmulData->buffering.mode != EMUL_BUF_IDLE, recorded) << "the picture is recorded";
            CBeginFigure(h);
            CLine(h, 2, base.data());
            C_PolyBezier(h, four.data(), dome.data(), three.data());
            CNewRegion(h);
            CPolygon(h, 3, hole.data());
            CEndFigure(h);
            C_EndPic(h);
            C_CloseDevice(h);
        });
        std::vector<SentElement> shapes;
        for (const SentElement &e : sentElements(writes))
            if (twem_test::isPointList(e.code) || e.code == kBeginFigure || e.code == kEndFigure) shapes.push_back(e);
        return shapes;
    }
};

TEST_F(RecordedFigureTest, ARecordedFigureReplaysIntoTheSamePolygonSetAsTheDirectRoad) {
    const std::vector<SentElement> direct = drawPicture(false);
    const std::vector<SentElement> replayed = drawPicture(true);
    ASSERT_EQ(twem_test::codesOf(direct), std::vector<int32_t>{kPolygonSet});
    ASSERT_EQ(twem_test::codesOf(replayed), twem_test::codesOf(direct));
    EXPECT_TRUE(samePoints(direct[0].points, replayed[0].points));
    // The base, the dome's samples back to the start, the start again with
    // flag 3; then the hole, closed by its first point again.
    const Pts &set = direct[0].points;
    ASSERT_GT(set.size(), 10u);
    EXPECT_TRUE(samePoints({{0, 0}, {400, 0}}, Pts(set.begin(), set.begin() + 2)));
    EXPECT_TRUE(samePoints({{0, 0}, {0, 0, 3}, {150, 50}, {250, 50}, {200, 150}, {150, 50, 3}},
                           Pts(set.end() - 6, set.end())));
}

// A figure that outgrows its buffer when the buffer cannot grow: one error
// 300 for the append that failed, none for the appends after it, and
// nothing sent at its end.
TEST_F(FiguresTest, AFigureWhoseBufferCannotGrowSendsNothing) {
    std::vector<Vfvpoint> many(1000), few = twem_test::records({{0, 0}, {1, 1}});
    for (size_t i = 0; i < many.size(); ++i) many[i].x = static_cast<double>(i);
    markDriver();
    CBeginFigure(h_);
    em_pl(static_cast<int32_t>(few.size()), few.data());
    twemFailAllocation(1);
    em_pl(static_cast<int32_t>(many.size()), many.data());
    twemFailAllocation(0);
    EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
    em_pl(static_cast<int32_t>(few.size()), few.data());
    EXPECT_EQ(takeProducerError(), 0);
    CEndFigure(h_);
    EXPECT_TRUE(sentSinceRun().empty());
    EXPECT_EQ(e_->figures.buffer2D.count, 0u);

    // The next figure is collected again.
    const auto got = write({{kBeginFigure}, {kPolyline, {{0, 0}, {3, 0}}}, {kEndFigure}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(samePoints({{0, 0}, {3, 0}, {0, 0, 3}}, got[0].points));
}

TEST_F(FiguresTest, EachAllocationFailureOfAFigureSendsItWholeOrNotAtAll) {
    std::vector<Vfvpoint> many(700);
    for (size_t i = 0; i < many.size(); ++i) many[i].x = static_cast<double>(i % 37);
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            markDriver();
            CBeginFigure(h_);
            run.arm();
            for (int k = 0; k < 3; ++k) em_pl(static_cast<int32_t>(many.size()), many.data());
            CEndFigure(h_);
            run.disarm();
            const auto got = sentElements(driver_.writes(), mark_);
            // The buffer keeps its block from figure to figure; each run
            // starts without one.
            qorPtrGlobalFree(e_->figures.buffer2D.points);
            e_->figures.buffer2D = EmFigureBuffer{};
            if (takeProducerError() == 0) {
                ASSERT_EQ(got.size(), 1u);
                EXPECT_EQ(got[0].points.size(), 3 * many.size() + 1);
            } else {
                EXPECT_FALSE(run.clean());
                EXPECT_TRUE(got.empty());
            }
        },
        {.scenarioArms = true});
}

}  // namespace
