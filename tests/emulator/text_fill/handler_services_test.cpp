// The services handlers share: string copies, colour conversion, point
// extents, widened points, the opaque background under emulated fills (an
// outline too long for one polygon refused as the emitters refuse it) and
// background pictures.  A host binding with direct 0 puts the emulator in
// front of a recording driver; the tests then set the block's state
// directly.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/scratch_internal.h"
#include "encoding/context_internal.h"
#include "support/emulator_binding.h"
#include "support/point_lists.h"
#include "twem/twem.h"

namespace {

using twem_test::Pts;

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr int32_t kFillStyle = 0x516, kFillColour = 0x517, kPolygon = CGI_EL_POLYGON;

class HandlerServicesTest : public twem_test::EmulatorBinding {
protected:
    void SetUp() override {
        EmulatorBinding::SetUp();
        if (HasFatalFailure()) return;
        // A driver that does everything everywhere unless a case says otherwise.
        for (uint32_t &word : e_->support->word) word = kAll;
        e_->state = EMUL_STATE_PICTURE_BODY;
    }
    uint32_t &word(int n) { return e_->support->word[n]; }
    void setFill(uint16_t style) { e_->attributes.fill.entries[0].interiorStyle = style; }
    std::vector<twem_test::SentElement> sentSinceMark() const {
        return twem_test::sentElements(driver_.writes(), mark_);
    }
    std::vector<int32_t> codesSinceMark() const { return twem_test::codesOf(sentSinceMark()); }
};

TEST_F(HandlerServicesTest, StringCopiesAreTerminatedByTwoZeros) {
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

TEST_F(HandlerServicesTest, StringCopyFailurePushesNoMemory) {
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

TEST_F(HandlerServicesTest, ColourConvertsForTheSecondContext) {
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

TEST_F(HandlerServicesTest, PolygonExtremes) {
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

TEST_F(HandlerServicesTest, WideningGivesZeroZAndVisibleFlag) {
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

TEST_F(HandlerServicesTest, BackgroundUnderAnEmulatedFill) {
    const Vfvpoint square[] = {{0, 0, 1, {}}, {10, 0, 1, {}}, {10, 10, 1, {}}, {0, 10, 1, {}}};
    struct Case {
        const char *name;
        uint16_t transparency;
        bool warp;             // polygons emulated: drawn through the emulator's own road
        bool failAllocation;
        std::vector<int32_t> codes;
        int16_t error = 0;
    };
    const Case cases[] = {
        {"opaque", 0, false, false, {kFillStyle, kFillColour, kPolygon, kFillStyle, kFillColour}},
        {"transparent", 1, false, false, {}},
        {"polygons emulated", 0, true, false, {kFillStyle, kFillColour, kPolygon, kFillStyle, kFillColour}},
        // The outline goes from its reals into the element: no memory is
        // asked for.
        {"no memory, none needed", 0, false, true, {kFillStyle, kFillColour, kPolygon, kFillStyle, kFillColour}},
        {"no memory for the emulated polygon's points", 0, true, true,
         {kFillStyle, kFillColour, kFillStyle, kFillColour}, CGI_ERR_NO_MEMORY},
    };
    setFill(EMUL_INTERIOR_HATCH);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        markDriver();
        h_->pendingError = 0;
        e_->transparency = c.transparency;
        e_->flags.warpActive = c.warp;
        testing::internal::CaptureStdout();
        // Each case starts without the emulator's reusable blocks: the
        // polygon's copy asks for one.
        freeScratchBlocks(e_);
        if (c.failAllocation) twemFailAllocation(1);
        FillBackground(4, square);
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(codesSinceMark(), c.codes);
        EXPECT_EQ(h_->pendingError, c.error);
    }

    // The style goes to solid and back to the kept hatch.
    e_->flags.warpActive = 0;
    markDriver();
    FillBackground(4, square);
    auto writes = driver_.writes();
    ASSERT_EQ(writes.size(), mark_ + 5);
    int16_t first = 0, last = 0;
    std::memcpy(&first, writes[mark_].bytes.data() + 16, 2);
    std::memcpy(&last, writes[mark_ + 3].bytes.data() + 16, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
}

// An outline the driver would fill itself goes out as one polygon while one
// element can carry it; a longer one is refused with error 301 on the
// producer, as the emitters refuse any polygon, and the fill style and
// colour are put back all the same.
TEST_F(HandlerServicesTest, ABackgroundOutlineLongerThanOnePolygonIsRefusedWithError301) {
    struct Case {
        int32_t n;
        int16_t error;
    };
    const Case cases[] = {
        {32767, 0},
        {32768, CGI_ERR_ELEMENT_TOO_LONG},
        {65536 + 4, CGI_ERR_ELEMENT_TOO_LONG},  // not cut to its low 16 bits
    };
    setFill(EMUL_INTERIOR_HATCH);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        Pts outline;
        for (int32_t i = 0; i < c.n; ++i) outline.push_back({double(i % 1000), double(i / 1000)});
        const std::vector<Vfvpoint> points = twem_test::records(outline);
        markDriver();
        FillBackground(c.n, points.data());
        const auto sent = sentSinceMark();
        const std::vector<int32_t> codes = twem_test::codesOf(sent);
        if (c.error == 0) {
            ASSERT_EQ(codes, (std::vector<int32_t>{kFillStyle, kFillColour, kPolygon, kFillStyle, kFillColour}));
            EXPECT_TRUE(twem_test::samePoints(outline, sent[2].points));
        } else {
            EXPECT_EQ(codes, (std::vector<int32_t>{kFillStyle, kFillColour, kFillStyle, kFillColour}));
        }
        EXPECT_EQ(takeError(h_), c.error);
    }
}

TEST_F(HandlerServicesTest, BackgroundPicturesDueInAPicture) {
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
    word(35) = kAll;
    markDriver();
    PutBkgPic();
    EXPECT_EQ(codesSinceMark(), (std::vector<int32_t>{0x801, 0x801}));
}

TEST(HandlerServicesWithoutBlock, NothingIsDrawn) {
    ASSERT_EQ(lpEmulData, nullptr);
    PutBkgPic();
    const Vfvpoint p{1, 1, 1, {}};
    FillBackground(1, &p);
}

}  // namespace
