// The emitters to the real driver: points converted into the second
// context's encoding (16-byte slots, 24 with the edge flag for a polygon
// set), the order of what an emulated fill sends before the outline, the
// polygon set limit, disjoint polylines as pairs, the 3D polygon set kept
// for the projection, and every allocation failure.

#include <gtest/gtest.h>

#include <vector>

#include "emulator/text_fill/emitters_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace {

using twem_test::Bytes;
using twem_test::Pts;
using twem_test::records;
using twem_test::sent;
using twem_test::sentElements;

constexpr int32_t kCalsHatch = -17;

class EmittersTest : public twem_test::EmulatorHostTest {
protected:
    // A fill the driver cannot do: a hatch it lacks, or a gradient.
    void emulateFill(uint16_t style) {
        e_->support->word[45] = 0xFFFFFFFFu;
        e_->support->word[59] = 0;
        e_->hatchFlags[10 - kCalsHatch] = 0;
        e_->attributes.fill.entries[0].interiorStyle = style;
        e_->attributes.fill.entries[0].hatchIndex = kCalsHatch;
    }
};

TEST_F(EmittersTest, PointsGoOutInTheSecondContextsEncoding) {
    std::vector<Vfvpoint> points = records({{1.5, -2.25, 2}, {1e6, 0.125, 3}});
    struct Case {
        const char *name;
        int32_t (*emit)(int32_t, Vfvpoint *);
        Bytes expected;
    };
    auto polygonSet = [](int32_t n, Vfvpoint *p) { return epgs(n, p); };
    auto polygon = [](int32_t n, Vfvpoint *p) { return epg(n, p); };
    const Case cases[] = {
        {"polyline: x and y, ordinary points", &epl,
         sent(0x401, 48).point20(1.5, -2.25, 1).point20(1e6, 0.125, 1)},
        {"polygon: x and y", polygon, sent(0x407, 48).point20(1.5, -2.25, 1).point20(1e6, 0.125, 1)},
        {"polygon set: with the edge flags", polygonSet,
         sent(0x408, 48).point20(1.5, -2.25, 2).point20(1e6, 0.125, 3)},
        {"disjoint pairs: one polyline a pair", &edpl, sent(0x401, 48).point20(1.5, -2.25, 1).point20(1e6, 0.125, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        markDriver();
        EXPECT_EQ(c.emit(2, points.data()), 2);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        markDriver();
        EXPECT_EQ(c.emit(0, points.data()), 0);
        EXPECT_TRUE(sentSinceRun().empty()) << "no point, no element";
    }
    EXPECT_EQ(takeProducerError(), 0);

    // Disjoint pairs: an odd count draws nothing, four points two polylines.
    std::vector<Vfvpoint> four = records({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    markDriver();
    edpl(3, four.data());
    EXPECT_TRUE(sentSinceRun().empty());
    edpl(4, four.data());
    EXPECT_EQ(twem_test::codesOf(sentElements(driver_.writes(), mark_)), (std::vector<int32_t>{0x401, 0x401}));
}

TEST_F(EmittersTest, AnEmulatedFillPutsTheRecordsBackBeforeAnEmptyInterior) {
    struct Case {
        const char *name;
        uint16_t style;
        uint32_t word58;  // interpolated interiors
    };
    const Case cases[] = {
        {"hatch", EMUL_INTERIOR_HATCH, 0},
        {"gradient, no interpolated interiors", EMUL_INTERIOR_GRADIENT, 0},
        {"gradient, interpolated interiors not yet used", EMUL_INTERIOR_GRADIENT, 0xFFFFFFFFu},
    };
    std::vector<Vfvpoint> points = records({{0, 0}, {4, 0}, {4, 4}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulateFill(c.style);
        e_->support->word[58] = c.word58;
        e_->attributes.line.entries[0].lineWidth = 2.5;
        markDriver();
        epg(3, points.data());
        // The fill, edge and line records whole, in that order (each from
        // its first element on), then the interior style, then the outline.
        const auto writes = driver_.writes();
        const std::vector<int32_t> codes = twem_test::codesOf(sentElements(writes, mark_));
        ASSERT_GE(codes.size(), 4u);
        EXPECT_EQ(codes.front(), 0x516);
        const size_t edge = twem_test::indexOf(codes, 0x51E), line = twem_test::indexOf(codes, 0x504);
        EXPECT_LT(edge, line);
        EXPECT_LT(line, codes.size() - 2);
        EXPECT_EQ(twem_test::indexOf(codes, 0x518) < edge, c.style == EMUL_INTERIOR_HATCH) << "the hatch index";
        EXPECT_EQ(codes.back(), 0x407);
        EXPECT_TRUE(sent(0x516, 2).i16(static_cast<int16_t>(c.style)).matches(writes[mark_].bytes));
        EXPECT_TRUE(sent(0x503, 8).f64(2.5).matches(writes[mark_ + twem_test::indexOf(codes, 0x503)].bytes))
            << "the line width as it was";
        EXPECT_TRUE(sent(0x516, 2).i16(4).matches(writes[writes.size() - 2].bytes));
        EXPECT_EQ(e_->attributes.fill.entries[0].interiorStyle, c.style) << "the record is put back";
    }
    EXPECT_EQ(points[1].x, 4.0) << "the caller's points are untouched";
}

TEST_F(EmittersTest, APolygonSetAboveTheLimitIsRefusedAfterItsInteriorStyle) {
    emulateFill(EMUL_INTERIOR_HATCH);
    struct Case {
        int32_t n;
        int16_t error;
        int32_t last;  // code of the last element sent
    };
    for (const Case &c : {Case{32766, 0, 0x408}, Case{32767, 301, 0x516}}) {
        SCOPED_TRACE(c.n);
        std::vector<Vfvpoint> points(static_cast<size_t>(c.n));
        markDriver();
        epgs(c.n, points.data());
        const auto got = sentElements(driver_.writes(), mark_);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().code, c.last);
        if (c.last == 0x408) {
            EXPECT_EQ(got.back().points.size(), static_cast<size_t>(c.n));
        }
        EXPECT_EQ(takeProducerError(), c.error);
    }
}

TEST_F(EmittersTest, The3DPolygonSetIsKeptForTheProjectionOnlyWhenTheEmulatorProjects) {
    struct Case {
        const char *name;
        uint32_t content3D;
        uint32_t driverDoes3D;
        uint32_t kept;
    };
    const Case cases[] = {
        {"3D content the driver does not draw", 1, 0, 2},
        {"the driver draws 3D", 1, 1, 0},
        {"no 3D content", 0, 0, 0},
    };
    std::vector<Vfvpoint3D> points(2);
    points[1].z = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetBuff(&e_->pointBuffers[EmObjectBuff]);
        e_->flags3D.content3D = c.content3D;
        e_->flags3D.driverDoes3D = c.driverDoes3D;
        markDriver();
        epgs3D(2, points.data());
        EXPECT_EQ(e_->pointBuffers[EmObjectBuff].count, c.kept);
        EXPECT_TRUE(sentSinceRun().empty());
    }
}

TEST_F(EmittersTest, EveryAllocationFailureGivesError300AndNoOutline) {
    struct Case {
        const char *name;
        bool emulatedFill;
        int32_t code;
    };
    const Case cases[] = {
        {"polyline", false, 0x401},
        {"polygon", false, 0x407},
        {"polygon with an emulated fill", true, 0x407},
        {"polygon set with an emulated fill", true, 0x408},
    };
    std::vector<Vfvpoint> points = records({{0, 0}, {4, 0}, {4, 4}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.emulatedFill) emulateFill(EMUL_INTERIOR_HATCH);
        twem_test::failEachAllocation(
            [&](twem_test::AllocationFailureRun &run) {
                markDriver();
                run.arm();
                switch (c.code) {
                case 0x401: epl(3, points.data()); break;
                case 0x407: epg(3, points.data()); break;
                default: epgs(3, points.data()); break;
                }
                run.disarm();
                const auto codes = twem_test::codesOf(sentElements(driver_.writes(), mark_));
                const bool outline = !codes.empty() && codes.back() == c.code;
                if (takeProducerError() == 0) {
                    EXPECT_TRUE(outline);
                } else {
                    EXPECT_FALSE(run.clean());
                    EXPECT_FALSE(outline);
                }
            },
            {.scenarioArms = true, .limit = 10});
    }
}

}  // namespace
