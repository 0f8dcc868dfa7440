// The emulator's emulate-or-not decisions as case tables (state word,
// support words, fill, hatches, warp, figure, line types), and the services
// handlers share: string copies, colour conversion, point extents, the
// opaque background under emulated fills, widened points and background
// pictures.  A host binding with direct 0 puts the emulator in front of a
// recording driver; the tests then set the block's state directly.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emulator/core/emulator.h"
#include "encoding/context.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kBody = EMUL_STATE_PICTURE_BODY;
constexpr uint32_t kBodyFigure = EMUL_STATE_PICTURE_BODY | EMUL_STATE_FIGURE;

class EmulateTest : public twem_test::EmulatorBinding {
protected:
    void SetUp() override {
        EmulatorBinding::SetUp();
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
        auto *hatch = static_cast<HatchPattern *>(qorPtrGlobalAlloc(sizeof(HatchPattern)));
        ASSERT_NE(hatch, nullptr);
        hatch->index = index;
        hatch->origin = origin;
        qorListAppend(&e_->lists.hatches, 7, sizeof(HatchPattern), hatch);
    }
    std::vector<uint32_t> codesWritten() const {
        std::vector<uint32_t> codes;
        for (const auto &op : driver_.writes()) {
            uint32_t code = 0;
            if (op.bytes.size() >= 4) std::memcpy(&code, op.bytes.data(), 4);
            codes.push_back(code);
        }
        return codes;
    }
};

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

TEST_F(EmulateTest, FillTestByStyleAndFunction) {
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
    e_->attributes.fill.entries[3].interiorStyle = 1;
    e_->attributes.fill.interiorStyleSelector = 3;
    EXPECT_EQ(EmulateFill(10), 0) << "bundle 3 is solid";
    e_->attributes.fill.interiorStyleSelector = 1000;
    EXPECT_EQ(EmulateFill(10), 1) << "a selector past the bundles reads the individual record";
}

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

TEST_F(EmulateTest, LineTypeBitsOfWord75) {
    // Types 0..31 are bits 0..31, types -32..-1 bits 0..31 as well.
    for (int32_t t = -32; t <= 31; ++t) {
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

TEST_F(EmulateTest, StringCopiesAreTerminatedByTwoZeros) {
    struct Case {
        std::vector<uint8_t> text;
    };
    const Case cases[] = {{{}}, {{'a', 'b', 'c'}}, {{0xFF, 0, 'x'}}};
    for (const Case &c : cases) {
        uint32_t length = static_cast<uint32_t>(c.text.size());
        uint8_t *result = nullptr;
        ASSERT_EQ(VStrToCStr(c.text.data(), &length, &result, 1), 1);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(length, c.text.size());
        std::vector<uint8_t> expected = c.text;
        expected.push_back(0);
        expected.push_back(0);
        EXPECT_EQ(std::vector<uint8_t>(result, result + expected.size()), expected);
        qorPtrGlobalFree(result);
    }
}

TEST_F(EmulateTest, StringCopyFailurePushesNoMemory) {
    const uint8_t text[] = {'h', 'i'};
    struct Case {
        const char *name;
        uint32_t length;
        bool failAllocation;
    };
    const Case cases[] = {
        {"allocation fails", 2, true},
        {"length + 2 does not fit 32 bits", 0xFFFFFFFFu, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h_->pendingError = 0;
        uint32_t length = c.length;
        uint8_t *result = reinterpret_cast<uint8_t *>(1);
        testing::internal::CaptureStdout();
        if (c.failAllocation) twemFailAllocation(1);
        EXPECT_EQ(VStrToCStr(text, &length, &result, 0), 0);
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
    }
}

TEST_F(EmulateTest, ColourConvertsForTheSecondContext) {
    CgiColrSpec8 colour{};
    colour.model = 1;
    colour.tint = 100;
    colour.field3 = 7;
    colour.field5 = 9;
    colour.component[0] = 255;
    colour.component[1] = 0;
    colour.component[2] = 128;
    CgiColrSpec out{};
    VcotoCco(&colour, &out);
    // The second context keeps the default precisions: 16-bit integers and
    // 8-bit direct colour components over 0..255.
    EXPECT_EQ(out.model, 1u);
    EXPECT_EQ(out.tint.i16, 100);
    EXPECT_EQ(out.field3, 7u);
    EXPECT_EQ(out.field5, 9u);
    EXPECT_EQ(out.component[0].u8, 255);
    EXPECT_EQ(out.component[1].u8, 0);
    EXPECT_EQ(out.component[2].u8, 128);
}

TEST_F(EmulateTest, PolygonExtremes) {
    struct Case {
        std::vector<Vfvpoint> points;
        double minX, minY, maxX, maxY;
    };
    const Case cases[] = {
        {{}, 2147483647.0, 2147483647.0, -2147483648.0, -2147483648.0},
        {{{3.5, -2.0, 1, {}}}, 3.5, -2.0, 3.5, -2.0},
        {{{1, 5, 1, {}}, {-4, 2, 1, {}}, {2, -7, 0, {}}}, -4, -7, 2, 5},
    };
    for (const Case &c : cases) {
        double extent[6] = {-1, -1, 42.0, -1, -1, 43.0};
        int32_t n = static_cast<int32_t>(c.points.size());
        EXPECT_EQ(EmPolygonExtremes(c.points.data(), n, extent), n);
        EXPECT_EQ(extent[0], c.minX);
        EXPECT_EQ(extent[1], c.minY);
        EXPECT_EQ(extent[3], c.maxX);
        EXPECT_EQ(extent[4], c.maxY);
        EXPECT_EQ(extent[2], 42.0) << "z values untouched";
        EXPECT_EQ(extent[5], 43.0);
    }
}

TEST_F(EmulateTest, WideningGivesZeroZAndVisibleFlag) {
    const Vfvpoint src[] = {{1.5, -2.5, 0, {}}, {3.0, 4.0, 3, {}}};
    Vfvpoint3D dst[3];
    std::memset(dst, 0x7F, sizeof dst);
    Vfvpoint2_3(src, dst, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(dst[i].x, src[i].x);
        EXPECT_EQ(dst[i].y, src[i].y);
        EXPECT_EQ(dst[i].z, 0.0);
        EXPECT_EQ(dst[i].flag, 1);
    }
    EXPECT_EQ(dst[2].flag, 0x7F7F) << "only n points are written";
}

TEST_F(EmulateTest, BackgroundUnderAnEmulatedFill) {
    const Vfvpoint square[] = {{0, 0, 1, {}}, {10, 0, 1, {}}, {10, 10, 1, {}}, {0, 10, 1, {}}};
    const uint32_t style = 0x516, colour = 0x517, polygon = CGI_EL_POLYGON;
    struct Case {
        const char *name;
        uint16_t transparency;
        bool warp;             // polygons emulated: drawn through the emulator's own road
        bool failAllocation;
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        {"opaque", 0, false, false, {style, colour, polygon, style, colour}},
        {"transparent", 1, false, false, {}},
        {"polygons emulated", 0, true, false, {style, colour, polygon, style, colour}},
        {"no memory for the points", 0, false, true, {style, colour, style, colour}},
    };
    setFill(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver_.ops.clear();
        h_->pendingError = 0;
        e_->transparency = c.transparency;
        e_->flags.warpActive = c.warp;
        testing::internal::CaptureStdout();
        if (c.failAllocation) twemFailAllocation(1);
        FillBackground(4, square);
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(codesWritten(), c.codes);
        EXPECT_EQ(h_->pendingError, c.failAllocation ? CGI_ERR_NO_MEMORY : 0);
    }

    // The style goes to solid and back to the kept hatch.
    driver_.ops.clear();
    e_->flags.warpActive = 0;
    FillBackground(4, square);
    auto writes = driver_.writes();
    ASSERT_EQ(writes.size(), 5u);
    int16_t first = 0, last = 0;
    std::memcpy(&first, writes[0].bytes.data() + 16, 2);
    std::memcpy(&last, writes[3].bytes.data() + 16, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
}

TEST_F(EmulateTest, BackgroundPicturesDueInAPicture) {
    const uint8_t flags[] = {2, 4, 0, 6};
    std::vector<EmulBackgroundPicture *> pictures;
    for (uint8_t f : flags) {
        auto *p = static_cast<EmulBackgroundPicture *>(qorPtrGlobalAlloc(sizeof(EmulBackgroundPicture)));
        ASSERT_NE(p, nullptr);
        p->segmentId = static_cast<uint32_t>(pictures.size() + 1);
        p->flags = f;
        qorListAppend(&e_->backgroundPictures, 2, sizeof(EmulBackgroundPicture), p);
        pictures.push_back(p);
    }
    // The driver draws background pictures itself: nothing changes.
    PutBkgPic();
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i]->flags, flags[i]);

    // Emulated: a next-picture one is due once, an every-picture one stays.
    word(48) = 0;
    PutBkgPic();
    PutBkgPic();
    EXPECT_EQ(pictures[0]->flags, 0);
    EXPECT_EQ(pictures[1]->flags, 4);
    EXPECT_EQ(pictures[2]->flags, 0);
    EXPECT_EQ(pictures[3]->flags, 4);

    // A driver that keeps segments is asked to copy the due ones itself.
    word(35) = 0xFFFFFFFFu;
    driver_.ops.clear();
    PutBkgPic();
    EXPECT_EQ(codesWritten(), (std::vector<uint32_t>{0x801, 0x801}));
}

TEST(EmulateWithoutBlock, DecisionsLeaveItToTheDriver) {
    ASSERT_EQ(lpEmulData, nullptr);
    EXPECT_EQ(Emulate(10), 0);
    EXPECT_EQ(EmulateFunction(10), 0);
    EXPECT_EQ(EmulateFill(10), 0);
    EXPECT_EQ(EmulateHatch(-17), 0);
    EXPECT_EQ(EmulateLineStyle(0, 6), 0);
    SendThru();
    PutBkgPic();
    const Vfvpoint p{1, 1, 1, {}};
    FillBackground(1, &p);
}

}  // namespace
