// The emulator's emulate-or-not decisions as case tables (state word,
// support words, fill, hatches, warp, figure, line types) and the
// pass-through mark.  A host binding with direct 0 puts the emulator in
// front of a recording driver; the tests then set the block's state
// directly.

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace {

// Checks the functions that answer 1 when the emulator draws something itself and 0 when it is
// left to the driver. No element is sent: a case writes support words, hatch flags, the state
// word, the fill or the warp and figure flags straight into the block, then calls the decision.
// The fixture first declares everything supported, so a 1 can be traced to what the case took away
// or switched on. The block lives through a whole test, so the loops set again what an earlier row
// changed. The last test runs with no block bound.
constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kBody = EMUL_STATE_PICTURE_BODY;
constexpr uint32_t kBodyFigure = EMUL_STATE_PICTURE_BODY | EMUL_STATE_FIGURE;

class EmulateTest : public twem_test::EmulatorBinding {
protected:
    void SetUp() override {
        EmulatorBinding::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this check
        // the lines below would go on to use a block that may not be there.
        if (HasFatalFailure()) return;
        // A driver that does everything everywhere, every hatch and every
        // line type, unless a case says otherwise.
        for (uint32_t &word : e_->support->word) word = kAll;
        std::memset(e_->hatchFlags, 1, CGI_HATCH_FLAGS);
        e_->state = kBody;
    }
    uint32_t &word(int n) { return e_->support->word[n]; }
    void setFill(uint16_t style, int32_t hatchIndex = 1) {
        e_->attributes.fill.entries[0].interiorStyle = style;
        e_->attributes.fill.entries[0].hatchIndex = hatchIndex;
    }
    void addHatch(int32_t index, uint16_t origin) {
        // The list keeps this pointer and nothing here frees it, so it has to be a block of its
        // own from the qor allocator, not a local.
        auto *hatch = static_cast<HatchPattern *>(qorPtrGlobalAlloc(sizeof(HatchPattern)));
        ASSERT_NE(hatch, nullptr);
        hatch->index = index;
        hatch->origin = origin;
        // Append order matters: a lookup takes the first entry with the index, so of two hatches
        // numbered 5 the one added first decides.
        qorListAppend(&e_->lists.hatches, 7, sizeof(HatchPattern), hatch);
    }
};

// The answer is 1 when state & ~word is not zero. With word kBody and state kBodyFigure the figure
// bit is left over, giving 1; with both kBodyFigure nothing is left, giving 0. A number outside 0
// to 119 has no word and gives 0.
TEST_F(EmulateTest, FunctionTestNeedsEveryStateBitInTheDriversWord) {
    struct Case {
        int32_t n;
        uint32_t word;
        uint32_t state;
        uint8_t expected;
    };
    const Case cases[] = {
        {9, kBody, kBody, 0},
        {9, kBody, kBodyFigure, 1},           // the figure bit is not in the word
        {9, kBodyFigure, kBodyFigure, 0},
        {9, 0, EMUL_STATE_NO_METAFILE, 1},    // never
        {0, kAll, EMUL_STATE_SEGMENT_IN_BODY | EMUL_STATE_PATCH, 0},
        {119, EMUL_STATE_METAFILE, kBody, 1},
        {-1, 0, kBody, 0},                    // no such word: the driver manages
        {120, 0, kBody, 0},
        {INT32_MIN, 0, kBody, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "n " << c.n << " word " << c.word << " state " << c.state);
        if (c.n >= 0 && c.n < 120) word(c.n) = c.word;
        e_->state = c.state;
        EXPECT_EQ(EmulateFunction(c.n), c.expected);
        word(c.n >= 0 && c.n < 120 ? c.n : 0) = kAll;
    }
}

// The flag position is the index itself above zero and 10 minus the index otherwise: 6 reads flag
// 6, 0 reads 10, -1 reads 11 and -27 reads 37. A listed predefined hatch or a CALS index whose
// position lies past flag 49 is emulated, while an index neither listed nor CALS is left to the
// driver.
TEST_F(EmulateTest, HatchTestByOriginFlagAndClippingWord) {
    addHatch(6, kHatchOriginPredefined);
    addHatch(-1, kHatchOriginPredefined);
    addHatch(0, kHatchOriginPredefined);
    addHatch(5, kHatchOriginDefined);
    addHatch(5, kHatchOriginPredefined);   // hidden by the defined one above it
    addHatch(-50, kHatchOriginPredefined); // a position past the 50 flags
    struct Case {
        const char *name;
        int32_t index;
        // Some rows clear a flag beside the right one, such as 7 for hatch 6 or 36 for hatch -27,
        // so their 0 shows that the neighbour is not read.
        int clearedFlag;                   // -1: none
        uint32_t word55;
        uint32_t word45;
        uint8_t expected;
    };
    const Case cases[] = {
        {"predefined 6 reads flag 6", 6, 6, kAll, 1, 1},
        {"predefined 6 supported", 6, 7, kAll, 1, 0},
        {"predefined -1 reads flag 11", -1, 11, kAll, 1, 1},
        {"predefined 0 reads flag 10", 0, 10, kAll, 1, 1},
        {"word 45 = 0: never emulated", 6, 6, kAll, 0, 0},
        {"defined hatch: word 55 covers the body", 5, 5, kBody, 1, 0},
        {"defined hatch: word 55 lacks the body", 5, -1, EMUL_STATE_METAFILE, 1, 1},
        {"CALS -17 not listed reads flag 27", -17, 27, kAll, 1, 1},
        {"CALS -27 not listed, flag 37 set", -27, 36, kAll, 1, 0},
        {"CALS -100 has no flag: emulated", -100, -1, kAll, 1, 1},
        {"listed -50 has no flag: emulated", -50, -1, kAll, 1, 1},
        {"unlisted, not CALS", 3, 3, kAll, 1, 0},
        {"unlisted -16 is not CALS", -16, 26, kAll, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(e_->hatchFlags, 1, CGI_HATCH_FLAGS);
        if (c.clearedFlag >= 0) e_->hatchFlags[c.clearedFlag] = 0;
        word(55) = c.word55;
        word(45) = c.word45;
        EXPECT_EQ(EmulateHatch(c.index), c.expected);
    }
}

// The style picks the support that is asked: the hatch flag for 3, word 56 for 5, word 58 for 6
// and word 59 for 7. The function number can then overrule a fill the driver lacks, as text (4)
// and cell array (41) do.
TEST_F(EmulateTest, FillTestByStyleAndFunction) {
    // Hatch 2 has to be listed: an unlisted index that is not CALS goes to the driver, and the
    // hatch rows expecting 1 would get 0.
    addHatch(2, kHatchOriginPredefined);
    struct Case {
        const char *name;
        uint16_t style;
        int wordIndex;  // the one support word the case clears, -1: none
        uint32_t state;
        int32_t n;
        uint8_t expected;
    };
    const Case cases[] = {
        {"solid never", 1, -1, kBody, 10, 0},
        {"hatch supported", 3, -1, kBody, 10, 0},
        {"hatch unsupported", 3, 100, kBody, 10, 1},
        {"geometric pattern unsupported", 5, 56, kBody, 10, 1},
        {"interpolated unsupported", 6, 58, kBody, 10, 1},
        {"gradient unsupported", 7, 59, kBody, 10, 1},
        {"pattern style never", 2, 56, kBody, 10, 0},
        {"polyshapes follow the fill", 3, 100, kBody, -1, 1},
        {"cell array never", 3, 100, kBody, 41, 0},
        {"text never, even in a figure", 3, 100, kBodyFigure, 4, 0},
        {"open elliptical arc outside a figure", 3, 100, kBody, 16, 0},
        {"open elliptical arc inside a figure", 3, 100, kBodyFigure, 16, 1},
        {"poly-Bezier outside a figure", 7, 59, kBody, 23, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(e_->hatchFlags, 1, CGI_HATCH_FLAGS);
        for (int n : {56, 58, 59}) word(n) = kAll;
        // 100 is not used as a word number here but marks the rows that clear the flag of hatch 2,
        // the index given to setFill below.
        if (c.wordIndex == 100)
            e_->hatchFlags[2] = 0;
        else if (c.wordIndex >= 0)
            word(c.wordIndex) = 0;
        setFill(c.style, 2);
        e_->state = c.state;
        EXPECT_EQ(EmulateFill(c.n), c.expected);
    }

    // A geometric pattern with word 45 = 0 is the driver's, whatever word 56
    // says; the selectors choose the records read.
    word(45) = 0;
    word(56) = 0;
    setFill(5);
    EXPECT_EQ(EmulateFill(10), 0);
    word(45) = kAll;
    // Word 56 is still 0 and the individual record still has style 5, so the next 0 can come only
    // from reading bundle 3.
    e_->attributes.fill.entries[3].interiorStyle = 1;
    e_->attributes.fill.interiorStyleSelector = 3;
    EXPECT_EQ(EmulateFill(10), 0) << "bundle 3 is solid";
    e_->attributes.fill.interiorStyleSelector = 1000;
    EXPECT_EQ(EmulateFill(10), 1) << "a selector past the bundles reads the individual record";
}

// One cause is enough for a 1. The gradient fill stays set for all rows, and word 59 decides
// whether it counts. The open figure row uses text, which neither the fill nor the warp affects,
// so its 1 comes from figureOpen.
TEST_F(EmulateTest, EmulateCombinesFunctionFillWarpAndFigure) {
    struct Case {
        const char *name;
        int32_t n;
        bool wordCleared, fillUnsupported, warp, figure;
        uint8_t expected;
    };
    const Case cases[] = {
        {"all supported", 10, false, false, false, false, 0},
        {"word lacks the state", 10, true, false, false, false, 1},
        {"fill unsupported", 10, false, true, false, false, 1},
        {"warp bends a circle", 10, false, false, true, false, 1},
        {"warp leaves text alone", 4, false, false, true, false, 0},
        {"warp leaves segments alone", 35, false, false, true, false, 0},
        {"figure open", 4, false, false, false, true, 1},
        {"polyshapes under a warp", -1, false, false, true, false, 1},
        {"polyshapes, all supported", -1, false, false, false, false, 0},
    };
    setFill(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.n >= 0) word(c.n) = c.wordCleared ? 0 : kAll;
        word(59) = c.fillUnsupported ? 0 : kAll;
        e_->flags.warpActive = c.warp;
        e_->flags.figureOpen = c.figure;
        EXPECT_EQ(Emulate(c.n), c.expected);
        if (c.n >= 0) word(c.n) = kAll;
    }
}

// Every function number against the two sets written out here: those that
// neither a fill nor a warp sends to the emulator, and the open curves
// whose fill counts only inside a figure.
TEST_F(EmulateTest, FillAndWarpSkipExactlyTheirFunctions) {
    const std::set<int32_t> untouched = {4, 5, 25, 26, 31, 32, 33, 34, 35, 40, 41, 43, 44};
    const std::set<int32_t> openCurves = {16, 19, 20, 23, 27};
    setFill(7);
    for (int32_t n = -1; n < 120; ++n) {
        SCOPED_TRACE(n);
        const bool bent = untouched.count(n) == 0;
        // The pass before left this word 0; without the reset the fill alone would give 1 and the
        // warp check would show nothing.
        word(59) = kAll;
        e_->flags.warpActive = 1;
        EXPECT_EQ(Emulate(n), bent ? 1 : 0) << "under a warp";
        e_->flags.warpActive = 0;
        word(59) = 0;  // the gradient fill is the emulator's
        e_->state = kBody;
        EXPECT_EQ(EmulateFill(n), bent && openCurves.count(n) == 0 ? 1 : 0) << "outside a figure";
        e_->state = kBodyFigure;
        EXPECT_EQ(EmulateFill(n), bent ? 1 : 0) << "inside a figure";
        e_->state = kBody;
    }
}

TEST_F(EmulateTest, LineTypeBitsOfWord75) {
    // Types 0..31 are bits 0..31, types -32..-1 bits 0..31 as well.
    for (int32_t t = -32; t <= 31; ++t) {
        // A negative type counts back from bit 32: -1 is bit 31 and -32 is bit 0, so t and t - 32
        // share a bit.
        const uint32_t bit = 1u << (t >= 0 ? t : 32 + t);
        SCOPED_TRACE(t);
        word(75) = bit;
        EXPECT_EQ(EmulateLineStyle(0, t), 0);
        word(75) = ~bit;
        EXPECT_EQ(EmulateLineStyle(0, t), 1);
    }
    word(75) = 1u << 31;
    EXPECT_EQ(EmulateLineStyle(0, -1), 0) << "-1 is bit 31";
    word(75) = 1u << 1;
    EXPECT_EQ(EmulateLineStyle(0, 1), 0);
    EXPECT_EQ(EmulateLineStyle(0, -31), 0) << "-31 shares bit 1";

    word(75) = 0xE000003Eu;  // the block's default; 29..31 share the bits of -3..-1
    for (int32_t t : {1, 2, 3, 4, 5, -1, -2, -3}) EXPECT_EQ(EmulateLineStyle(0, t), 0) << t;
    for (int32_t t : {0, 6, 28, -4, -32}) EXPECT_EQ(EmulateLineStyle(0, t), 1) << t;
    word(75) = kAll;
    for (int32_t t : {32, -33, INT32_MAX, INT32_MIN}) EXPECT_EQ(EmulateLineStyle(0, t), 1) << "no bit for " << t;
}

TEST_F(EmulateTest, SendThruSetsTheMark) {
    EXPECT_EQ(e_->passThroughMark, 0);
    SendThru();
    EXPECT_EQ(e_->passThroughMark, 1);
}

// A plain TEST, because the fixture would bind a block. The assertion on lpEmulData is the
// precondition: with a block left over, the calls would answer from its words instead.
TEST(EmulateWithoutBlock, DecisionsLeaveItToTheDriver) {
    ASSERT_EQ(lpEmulData, nullptr);
    EXPECT_EQ(Emulate(10), 0);
    EXPECT_EQ(EmulateFunction(10), 0);
    EXPECT_EQ(EmulateFill(10), 0);
    EXPECT_EQ(EmulateHatch(-17), 0);
    // A block with its default word 75 would give 1 for type 6, so this 0 comes from the absence
    // of a block.
    EXPECT_EQ(EmulateLineStyle(0, 6), 0);
    SendThru();
}

}  // namespace
