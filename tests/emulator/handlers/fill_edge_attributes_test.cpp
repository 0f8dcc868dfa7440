// The fill and edge attribute handlers: the interior style the driver is
// told while the emulator fills, the hatch index clamp and the forwarding
// that follows who draws the hatch, pattern indexes, fill modes, the fill
// reference point and edge visibility inside an emulated figure.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "support/emulator_host.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::sent;

// A CALS hatch index: it has no list entry, its flag is at 10 - index.
constexpr int32_t kCalsHatch = -17;
constexpr int kCalsHatchFlag = 10 - kCalsHatch;

class FillEdgeAttributesTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        // Protection regions, so that hatches can be emulated; no gradients
        // and no interpolated interiors; the CALS hatch is not the driver's.
        e_->support->word[45] = 0xFFFFFFFFu;
        e_->support->word[58] = 0;
        e_->support->word[59] = 0;
        e_->hatchFlags[kCalsHatchFlag] = 0;
    }
    EmFillBundle &fill() { return e_->attributes.fill.entries[0]; }
};

TEST_F(FillEdgeAttributesTest, InteriorStyleTellsTheDriverWhatItFillsWhileTheRecordKeepsTheStyle) {
    struct Case {
        const char *name;
        uint16_t before;     // stored style before the element
        int32_t hatchIndex;  // stored hatch index
        int16_t style;
        int16_t sentStyle;
        uint16_t stored;
    };
    const Case cases[] = {
        {"solid", 0, 1, 1, 1, 1},
        {"a hatch the driver draws", 0, 1, 3, 3, 3},
        {"a hatch the driver lacks: hollow, the record keeps 3", 0, kCalsHatch, 3, 0, 3},
        {"an emulated gradient: the driver is told solid, the record keeps it", 0, 1, 7, 1, 7},
        {"an emulated interpolated interior: hollow", 0, 1, 6, 0, 6},
        {"style 9 is not stored and goes as it came", 1, 1, 9, 9, 1},
        {"style 9 while the stored fill is emulated: hollow", 3, kCalsHatch, 9, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill().interiorStyle = c.before;
        fill().hatchIndex = c.hatchIndex;
        run(record(0x516, 2).i16(c.style));
        EXPECT_EQ(fill().interiorStyle, c.stored);
        EXPECT_TRUE(sent(0x516, 2).i16(c.sentStyle).matches(sentSinceRun()));
    }
}

TEST_F(FillEdgeAttributesTest, HatchIndexIsClampedToTheRangeAndForwardedWhenTheDriverDrawsIt) {
    struct Case {
        const char *name;
        uint16_t style;
        int32_t index;
        int32_t stored;
        Bytes expected;
    };
    const Case cases[] = {
        {"0 is stored as 1", 1, 0, 1, sent(0x518, 4).i32(0)},
        {"below the range", 1, -40, 1, sent(0x518, 4).i32(-40)},
        {"above the range", 1, 7, 1, sent(0x518, 4).i32(7)},
        {"driver's hatch under a hatch style: index, then style 3", 3, 2, 2,
         sent(0x518, 4).i32(2).i32(0x516).u32(2).any(8).i16(3)},
        {"emulated hatch under a hatch style: hollow only", 3, kCalsHatch, kCalsHatch, sent(0x516, 2).i16(0)},
        {"emulated hatch under another style: nothing", 1, kCalsHatch, kCalsHatch, Bytes()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill().interiorStyle = c.style;
        run(record(0x518, 4).i32(c.index));
        EXPECT_EQ(fill().hatchIndex, c.stored);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
    }

    // A hatch defined with index -40 widens the range: -40 is kept.
    auto *hatch = static_cast<HatchPattern *>(qorPtrGlobalAlloc(sizeof(HatchPattern)));
    ASSERT_NE(hatch, nullptr);
    hatch->index = -40;
    hatch->origin = kHatchOriginDefined;
    AddHatchPattern(nullptr, hatch);
    run(record(0x518, 4).i32(-40));
    EXPECT_EQ(fill().hatchIndex, -40);
}

TEST_F(FillEdgeAttributesTest, PatternIndexFillModeAndReferencePoint) {
    struct Case {
        int32_t index;
        int32_t stored;
    };
    for (const Case &c : {Case{0, 0}, Case{-1, 1}, Case{40000, 1}, Case{32767, 32767}}) {
        SCOPED_TRACE(c.index);
        run(record(0x519, 4).i32(c.index));
        EXPECT_EQ(fill().patternIndex, c.stored);
        EXPECT_TRUE(sent(0x519, 4).i32(c.index).matches(sentSinceRun()));
    }

    // The fill mode goes to the entry of the fill-mode selector, which no
    // bundle index moves.
    e_->attributes.fill.fillModeSelector = 5;
    run(record(0x515, 4).i32(2));
    EXPECT_EQ(e_->attributes.fill.fillModeSelector, 5u);
    run(record(0x657, 2).u16(0xFFFE));
    EXPECT_EQ(e_->attributes.fill.entries[5].fillMode, 0xFFFE);
    EXPECT_TRUE(sent(0x657, 2).i16(-2).matches(sentSinceRun())) << "forwarded as a signed 16-bit value";

    // The reference point is stored as received and sent as a point.
    run(record(0x51F, 24).point20(3.5, -2.0));
    EXPECT_EQ(e_->attributes.fill.referencePoint[0], 3.5);
    EXPECT_EQ(e_->attributes.fill.referencePoint[1], -2.0);
    EXPECT_TRUE(sent(0x51F, 24).point20(3.5, -2.0).matches(sentSinceRun()));
}

TEST_F(FillEdgeAttributesTest, EdgeVisibilityIsStoredAsOnOrOffAndNotSentInsideAFigure) {
    struct Case {
        int16_t value;
        uint8_t figure;
        uint16_t stored;
        bool sent;
    };
    const Case cases[] = {{5, 0, 1, true}, {0, 0, 0, true}, {-1, 0, 1, true}, {1, 1, 1, false}, {0, 1, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " figure " << int(c.figure));
        e_->flags.figureOpen = c.figure;
        e_->attributes.edge.visibility = 7;
        run(record(0x51E, 2).i16(c.value));
        EXPECT_EQ(e_->attributes.edge.visibility, c.stored);
        EXPECT_TRUE((c.sent ? sent(0x51E, 2).i16(c.value) : Bytes()).matches(sentSinceRun()));
    }
}

// The interior style the driver is told, for every style, by what the
// driver can fill in the emulator's state: support words 45 (protection
// regions, without which no hatch or geometric pattern is emulated), 56
// (geometric patterns), 58 (interpolated interiors) and 59 (gradients),
// and the CALS hatch's flag (the stored hatch index is that hatch).
TEST_F(FillEdgeAttributesTest, InteriorStyleSubstitutionsFollowWhatTheDriverCanFill) {
    constexpr uint32_t kAll = 0xFFFFFFFFu;
    constexpr uint32_t kBody = EMUL_STATE_PICTURE_BODY;
    constexpr int16_t kStyles[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
    struct Case {
        const char *name;
        uint32_t state, word45, word56, word58, word59;
        uint8_t calsFlag;
        int16_t sentStyle[std::size(kStyles)];
    };
    const Case cases[] = {
        {"the driver fills everything", kBody, kAll, kAll, kAll, kAll, 1, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
        {"no regions: hatches and patterns stay the driver's", kBody, 0, 0, kAll, kAll, 0, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
        {"regions, a hatch it lacks, no patterns", kBody, kAll, 0, kAll, kAll, 0, {0, 1, 2, 0, 4, 0, 6, 7, 9}},
        {"no interpolated interiors", kBody, kAll, kAll, 0, kAll, 1, {0, 1, 2, 3, 4, 5, 0, 7, 9}},
        {"no gradients: solid", kBody, kAll, kAll, kAll, 0, 1, {0, 1, 2, 3, 4, 5, 6, 1, 9}},
        {"words of the body alone, in the body", kBody, kBody, kBody, kBody, kBody, 1, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
        {"words of the body alone, in a figure", kBody | EMUL_STATE_FIGURE, kBody, kBody, kBody, kBody, 0,
         {0, 1, 2, 0, 4, 0, 0, 1, 9}},
    };
    for (const Case &c : cases) {
        e_->state = c.state;
        e_->support->word[45] = c.word45;
        e_->support->word[56] = c.word56;
        e_->support->word[58] = c.word58;
        e_->support->word[59] = c.word59;
        e_->hatchFlags[kCalsHatchFlag] = c.calsFlag;
        fill().hatchIndex = kCalsHatch;
        for (size_t i = 0; i < std::size(kStyles); ++i) {
            const int16_t style = kStyles[i];
            SCOPED_TRACE(testing::Message() << c.name << ", style " << style);
            fill().interiorStyle = 1;
            run(record(0x516, 2).i16(style));
            EXPECT_TRUE(sent(0x516, 2).i16(c.sentStyle[i]).matches(sentSinceRun()));
            EXPECT_EQ(fill().interiorStyle, style <= 7 ? uint16_t(style) : 1u) << "the record keeps the real style";
        }
    }
}

// HATCH INDEX: the index goes to the driver when the driver draws that
// hatch (then with style 3 when the stored style is a hatch), never when
// the emulator does (then only hollow, and only under a hatch style).
TEST_F(FillEdgeAttributesTest, HatchIndexForwardingFollowsWhoDrawsTheHatch) {
    constexpr uint32_t kAll = 0xFFFFFFFFu;
    constexpr int32_t kDefined = -40;
    auto *hatch = static_cast<HatchPattern *>(qorPtrGlobalAlloc(sizeof(HatchPattern)));
    ASSERT_NE(hatch, nullptr);
    hatch->index = kDefined;
    hatch->origin = kHatchOriginDefined;
    AddHatchPattern(nullptr, hatch);

    auto indexThenStyle3 = [](int32_t index) { return sent(0x518, 4).i32(index).i32(0x516).u32(2).any(8).i16(3); };
    struct Case {
        const char *name;
        uint32_t word45, word55;
        uint8_t calsFlag;
        int32_t index;
        uint16_t style;
        Bytes expected;
    };
    const Case cases[] = {
        {"a predefined hatch the driver has, hatch style", kAll, kAll, 0, 2, 3, indexThenStyle3(2)},
        {"a predefined hatch the driver has, solid style", kAll, kAll, 0, 2, 1, sent(0x518, 4).i32(2)},
        {"a CALS hatch the driver lacks, hatch style: hollow", kAll, kAll, 0, kCalsHatch, 3, sent(0x516, 2).i16(0)},
        {"a CALS hatch the driver lacks, solid style: nothing", kAll, kAll, 0, kCalsHatch, 1, Bytes()},
        {"a CALS hatch the driver has", kAll, kAll, 1, kCalsHatch, 3, indexThenStyle3(kCalsHatch)},
        {"no regions: the driver is given the hatch it lacks", 0, kAll, 0, kCalsHatch, 3,
         indexThenStyle3(kCalsHatch)},
        {"a defined hatch the driver takes definitions of", kAll, kAll, 0, kDefined, 3, indexThenStyle3(kDefined)},
        {"a defined hatch without definitions: hollow", kAll, 0, 0, kDefined, 3, sent(0x516, 2).i16(0)},
        {"a defined hatch without definitions, no regions", 0, 0, 0, kDefined, 3, indexThenStyle3(kDefined)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->support->word[45] = c.word45;
        e_->support->word[55] = c.word55;
        e_->hatchFlags[kCalsHatchFlag] = c.calsFlag;
        fill().interiorStyle = c.style;
        run(record(0x518, 4).i32(c.index));
        EXPECT_EQ(fill().hatchIndex, c.index);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
    }
}

// Through the producer's interface functions: an emulated gradient keeps
// its style in the record, the driver is told solid, and a polygon drawn
// with it goes out solid after the records are put back.
TEST_F(FillEdgeAttributesTest, AnEmulatedGradientIsKeptAndTheDriverFillsItSolid) {
    markDriver();
    CSetFillIntStyle(h_, EMUL_INTERIOR_GRADIENT);
    EXPECT_TRUE(sent(0x516, 2).i16(1).matches(sentSinceRun()));
    EXPECT_EQ(fill().interiorStyle, uint16_t(EMUL_INTERIOR_GRADIENT));
    const auto got = writePointList(0x407, {{0, 0}, {8, 0}, {8, 8}});
    const auto writes = driver_.writes();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front().code, 0x516);
    EXPECT_TRUE(sent(0x516, 2).i16(EMUL_INTERIOR_GRADIENT).matches(writes[mark_].bytes)) << "the record re-sent";
    EXPECT_TRUE(sent(0x516, 2).i16(1).matches(writes[writes.size() - 2].bytes)) << "the outline goes solid";
    EXPECT_EQ(got.back().code, 0x407);
    EXPECT_EQ(takeProducerError(), 0);
}

}  // namespace
