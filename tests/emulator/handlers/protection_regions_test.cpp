// Protection regions: the region elements forwarded to a driver that takes
// regions in the emulator's state and recorded otherwise, the records'
// lives (redefined, dropped by a clip or shield indicator, freed at the
// end), the clip the emulated fills draw through with its exact elements
// and its choice of a free index, and the error-stack pop answered from
// what the driver's context pops, never more than there is room for.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emulator/core/scratch_internal.h"
#include "support/emulator_host.h"

namespace {

using twem_test::Bytes;
using twem_test::Pts;
using twem_test::record;
using twem_test::sent;

constexpr int32_t kBeginRegion = 0x00D;
constexpr int32_t kEndRegion = 0x00E;
constexpr int32_t kIndicator = 0x311;
constexpr int32_t kPopErrors = 0xF02;
constexpr uint32_t kEveryState = 0xFFFFFFFFu;

Bytes beginRegion(int32_t index) { return record(kBeginRegion, 4).i32(index); }
Bytes endRegion() { return record(kEndRegion, 0); }
Bytes indicator(int32_t index, int32_t value) { return record(kIndicator, 8).i32(index).i32(value); }

// What the driver receives, element after element.
Bytes &element(Bytes &b, int32_t code, uint32_t length) { return b.i32(code).u32(length).any(8); }
Bytes &style(Bytes &b, int16_t s) { return element(b, 0x516, 2).i16(s); }
Bytes &indicatorSent(Bytes &b, int32_t index, int32_t value) { return element(b, kIndicator, 8).i32(index).i32(value); }
Bytes &fillColour(Bytes &b, uint8_t r, uint8_t g, uint8_t bl) { return twem_test::sentRgb(element(b, 0x517, 24), r, g, bl); }
Bytes &polygon(Bytes &b, const Pts &points) {
    element(b, 0x407, static_cast<uint32_t>(points.size() * 24));
    for (const auto &p : points) b.point20(p.x, p.y);
    return b;
}

class ProtectionRegionsTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        e_->support->word[45] = kEveryState;
    }

    // The record of an index, walking the region list as the library keeps
    // it; null when there is none.
    EmProtRegionRec *region(int32_t index) {
        for (QorListNode *node = e_->protectionRegions.top; node != nullptr; node = node->next) {
            EXPECT_EQ(node->type, EM_PROT_REGION_ITEM_TYPE);
            EXPECT_EQ(node->length, sizeof(EmProtRegionRec));
            auto *r = static_cast<EmProtRegionRec *>(node->data);
            if (r->index == index) return r;
        }
        return nullptr;
    }
    uint32_t regions() const { return qorListGetCount(&e_->protectionRegions); }
    uint32_t storedElements(int32_t index) {
        EmProtRegionRec *r = region(index);
        return r != nullptr && r->elements != nullptr ? qorListGetCount(r->elements) : 0;
    }

    EmFillBundle &fill() { return e_->attributes.fill.entries[0]; }

    // ClipOn over the triangle, from the driver's first element on.
    int32_t clipOn(int32_t index, const Pts &points = kTriangle) {
        std::vector<Vfvpoint> records = twem_test::records(points);
        markDriver();
        const int32_t k = ClipOn(static_cast<int32_t>(records.size()), records.data(), &index);
        EXPECT_EQ(k, index) << "the index is written back";
        return k;
    }

    static inline const Pts kTriangle{{0, 0}, {10, 0}, {10, 5}};
};

TEST_F(ProtectionRegionsTest, EveryRegionCodeHasItsHandler) {
    twem_test::expectHandlerRows({{kBeginRegion, "emd_begpr"},
                                  {kEndRegion, "emd_endpr"},
                                  {kIndicator, "emds_pri"},
                                  {kPopErrors, "emd_popes"}});
}

TEST_F(ProtectionRegionsTest, TheDriverIsAskedWithTheRegionBitSetAtTheBeginAndClearedAtTheEnd) {
    struct Case {
        const char *name;
        uint32_t word45;
        bool beginSent, endSent;
    };
    const Case cases[] = {
        {"regions in the body, also while one is defined", 0x108, true, true},
        {"regions in the body only: the begin is the emulator's, the end the driver's", 0x008, false, true},
        {"regions only while one is defined: neither", 0x100, false, false},
        {"no regions", 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->support->word[45] = c.word45;
        run(beginRegion(7));
        EXPECT_EQ(e_->state, uint32_t(EMUL_STATE_PICTURE_BODY | EMUL_STATE_PROTECTION_REGION));
        EXPECT_TRUE((c.beginSent ? sent(kBeginRegion, 4).i32(7) : Bytes()).matches(sentSinceRun()));
        ASSERT_NE(region(7), nullptr) << "recorded whoever draws the region";
        EXPECT_EQ(region(7)->active, 1u);
        EXPECT_EQ(e_->clipList, region(7)->elements);
        run(endRegion());
        EXPECT_EQ(e_->state, uint32_t(EMUL_STATE_PICTURE_BODY));
        EXPECT_TRUE((c.endSent ? sent(kEndRegion, 0) : Bytes()).matches(sentSinceRun()));
        EXPECT_EQ(e_->clipList, region(7)->elements) << "the list being filled stays";
    }
    EXPECT_EQ(regions(), 1u) << "one record for the one index";
}

TEST_F(ProtectionRegionsTest, ARegionTheDriverCannotTakeIsRecordedAndDroppedByAClipOrShield) {
    e_->support->word[45] = 0;
    // Through the producer's own interface functions: the region's
    // elements are kept by the emulator, none reaches the driver.
    CgiIntSlot index{};
    _CLONG_to_Cix(h_, &index, 5);
    markDriver();
    CBegProtRegion(h_, &index);
    writePointList(0x401, {{1, 1}, {2, 2}});
    writePointList(0x407, kTriangle);
    markDriver();
    CEndProtRegion(h_);
    EXPECT_TRUE(sentSinceRun().empty());
    EXPECT_EQ(storedElements(5), 2u);
    EXPECT_EQ(takeProducerError(), 0);

    // Defined again: the earlier elements go.
    run(beginRegion(5));
    EXPECT_EQ(storedElements(5), 0u);
    run(record(0x401, 48).point20(0, 0).point20(1, 1));
    EXPECT_EQ(storedElements(5), 1u);
    // An indicator inside the definition is recorded too, not acted on.
    run(indicator(5, 2));
    EXPECT_EQ(storedElements(5), 2u);
    run(endRegion());
    EXPECT_TRUE(sentSinceRun().empty());

    struct Step {
        int32_t index, value;
        bool kept;
    };
    for (const Step &s : {Step{5, 1, true}, Step{6, 2, true}, Step{5, 4, true}, Step{5, 0, true}, Step{5, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "(" << s.index << ", " << s.value << ")");
        run(indicator(s.index, s.value));
        EXPECT_EQ(region(5) != nullptr, s.kept);
        EXPECT_TRUE(sentSinceRun().empty());
    }
    EXPECT_EQ(e_->clipList, nullptr) << "the dropped list is no longer filled";
    EXPECT_EQ(regions(), 0u);

    // Shield drops as clip does.
    run(beginRegion(9));
    run(endRegion());
    run(indicator(9, 3));
    EXPECT_EQ(region(9), nullptr);
}

TEST_F(ProtectionRegionsTest, IndicatorsGoToADriverThatTakesRegionsAndLeaveTheRecords) {
    run(beginRegion(4));
    run(endRegion());
    run(indicator(4, 2));
    EXPECT_TRUE(sent(kIndicator, 8).i32(4).i32(2).matches(sentSinceRun()));
    EXPECT_NE(region(4), nullptr);
    // Values go as they came, also those outside the standard three.
    run(indicator(-3, 17));
    EXPECT_TRUE(sent(kIndicator, 8).i32(-3).i32(17).matches(sentSinceRun()));
}

TEST_F(ProtectionRegionsTest, ClipOnAndClipOffSendTheRegionAroundTheFillAndPutTheFillBack) {
    fill().interiorStyle = 2;
    fill().colour = twem_test::rgb(1, 2, 3);
    e_->auxiliaryColour = twem_test::rgb(200, 100, 50);

    const int32_t k = clipOn(EM_CLIP_FREE_INDEX);
    EXPECT_EQ(k, 0) << "the first free index";
    Bytes on;
    style(on, 0);
    element(on, kBeginRegion, 4).i32(0);
    polygon(on, kTriangle);
    element(on, kEndRegion, 0);
    indicatorSent(on, 0, 2);
    style(on, 2);
    EXPECT_TRUE(on.matches(sentSinceRun()));

    markDriver();
    ClipOff(k);
    Bytes off;
    style(off, 1);
    fillColour(off, 200, 100, 50);
    indicatorSent(off, 0, 1);
    style(off, 2);
    fillColour(off, 1, 2, 3);
    EXPECT_TRUE(off.matches(sentSinceRun()));

    EXPECT_EQ(fill().interiorStyle, 2u) << "the record is not changed";
    ASSERT_NE(region(0), nullptr) << "the clip's record stays";
    EXPECT_EQ(storedElements(0), 0u);
    EXPECT_EQ(takeProducerError(), 0);
}

// A hatched polygon from the producer, for a driver with regions but
// without the hatch: the hatch lines are drawn between the clip region's
// definition and its switching off, with the free indices taken one after
// the other.
TEST_F(ProtectionRegionsTest, AnEmulatedHatchIsDrawnInsideItsClipRegion) {
    constexpr int32_t kCals = -17;
    e_->hatchFlags[10 - kCals] = 0;
    e_->vdcExtent[1] = EmulPoint3{1000, 1000, 0};  // the CALS unit follows the extent
    CSetFillIntStyle(h_, 3);
    CgiIntSlot hatch{};
    _CLONG_to_Cix(h_, &hatch, kCals);
    CSetFillHatchInd(h_, &hatch);
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        writePointList(0x407, {{0, 0}, {400, 0}, {400, 300}, {0, 300}});
        const auto elements = twem_test::driverElements(driver_.writes(), mark_);
        std::vector<int32_t> codes;
        for (const auto &el : elements) codes.push_back(el.code);
        ASSERT_GE(codes.size(), 12u);
        const std::vector<int32_t> on = {0x516, kBeginRegion, 0x407, kEndRegion, kIndicator, 0x516};
        EXPECT_EQ(std::vector<int32_t>(codes.begin(), codes.begin() + 6), on);
        int32_t regionIndex = -1;
        std::memcpy(&regionIndex, elements[1].operands.data(), 4);
        EXPECT_EQ(regionIndex, k);
        EXPECT_TRUE(Bytes().i32(k).i32(2).matches(elements[4].operands));
        // Switched off after the last hatch line, before the records are
        // put back.
        size_t off = 0;
        for (size_t i = 6; i < codes.size(); ++i) {
            if (codes[i] == kIndicator) off = i;
        }
        ASSERT_GE(off, 2u);
        const std::vector<int32_t> around = {0x516, 0x517, kIndicator, 0x516, 0x517};
        EXPECT_EQ(std::vector<int32_t>(codes.begin() + off - 2, codes.begin() + off + 3), around);
        EXPECT_TRUE(Bytes().i32(k).i32(1).matches(elements[off].operands));
        EXPECT_TRUE(Bytes().i16(1).matches(elements[off - 2].operands)) << "solid while the region goes off";
        size_t lines = 0;
        for (size_t i = 6; i < off; ++i) lines += codes[i] == 0x401 ? 1 : 0;
        EXPECT_GT(lines, 0u) << "the hatch lines lie inside the region";
        EXPECT_EQ(codes.back(), 0x407) << "then the outline";
    }
    EXPECT_EQ(takeProducerError(), 0);
}

TEST_F(ProtectionRegionsTest, WithoutDriverRegionsTheBoundaryIsDrawnHollowAndNothingIsClipped) {
    e_->support->word[45] = EMUL_STATE_METAFILE;  // not in the picture body
    fill().interiorStyle = 0;
    fill().colour = twem_test::rgb(1, 2, 3);
    e_->auxiliaryColour = twem_test::rgb(9, 8, 7);
    const int32_t k = clipOn(EM_CLIP_FREE_INDEX);
    Bytes on;
    style(on, 0);
    polygon(on, kTriangle);
    style(on, 0);
    EXPECT_TRUE(on.matches(sentSinceRun()));
    markDriver();
    ClipOff(k);
    Bytes off;
    style(off, 1);
    fillColour(off, 9, 8, 7);
    style(off, 0);
    fillColour(off, 1, 2, 3);
    EXPECT_TRUE(off.matches(sentSinceRun()));
}

TEST_F(ProtectionRegionsTest, WhileAWarpIsActiveTheBoundaryIsDrawnAsAnyPolygon) {
    // The emulator's polygon road cuts the outline into pieces for the warp;
    // the region still opens before it and closes after it.
    e_->vdcExtent[1] = EmulPoint3{1000, 1000, 0};
    fill().interiorStyle = 0;
    const Pts big{{0, 0}, {1000, 0}, {1000, 500}};
    for (uint8_t warp : {0, 1}) {
        SCOPED_TRACE(int(warp));
        e_->flags.warpActive = warp;
        clipOn(EM_CLIP_FREE_INDEX, big);
        const auto got = twem_test::sentElements(driver_.writes(), mark_);
        ASSERT_EQ(twem_test::codesOf(got),
                  (std::vector<int32_t>{0x516, kBeginRegion, 0x407, kEndRegion, kIndicator, 0x516}));
        const Pts &boundary = got[2].points;
        EXPECT_EQ(boundary.size() > big.size(), warp == 1) << boundary.size() << " points";
        ASSERT_FALSE(boundary.empty());
        EXPECT_EQ(boundary.front().x, 0.0);
        EXPECT_EQ(boundary.front().y, 0.0);
    }
    e_->flags.warpActive = 0;
}

TEST_F(ProtectionRegionsTest, ClipOnChoosesTheSmallestIndexNoRecordHolds) {
    // The clips' records stay, so the indices climb.
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 0);
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 1);
    // A given index is used as it is, and written back unchanged.
    EXPECT_EQ(clipOn(12), 12);
    const std::vector<uint8_t> given = sentSinceRun();
    ASSERT_GE(given.size(), 38u);
    EXPECT_TRUE(Bytes().any(18).i32(kBeginRegion).u32(4).any(8).i32(12).matches({given.begin(), given.begin() + 38}));
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 2);

    // A region the producer defined holds its index, until a clip indicator
    // on an emulated region drops it.
    run(beginRegion(3));
    run(endRegion());
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 4);
    e_->support->word[45] = 0;
    run(indicator(3, 2));
    e_->support->word[45] = kEveryState;
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 3);
    EXPECT_EQ(regions(), 6u);
}

TEST_F(ProtectionRegionsTest, AProducersRegionZeroMakesTheFirstFillTakeOne) {
    CgiIntSlot index{};
    _CLONG_to_Cix(h_, &index, 0);
    CBegProtRegion(h_, &index);
    CEndProtRegion(h_);
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 1);
}

TEST_F(ProtectionRegionsTest, WhenEveryIndexIsHeldClipOnRedefinesRegionZero) {
    // Records of 31,999 down to 0 (made directly: the list's order does not
    // matter to the choice), region 0 with an element in it.
    for (int32_t k = EM_CLIP_INDEX_LIMIT - 1; k >= 0; --k) {
        auto *r = static_cast<EmProtRegionRec *>(qorPtrGlobalAlloc(sizeof(EmProtRegionRec)));
        auto *list = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
        ASSERT_TRUE(r != nullptr && list != nullptr);
        *r = EmProtRegionRec{};
        r->index = k;
        qorListInitialize(list);
        r->elements = list;
        qorListAppend(&e_->protectionRegions, EM_PROT_REGION_ITEM_TYPE, sizeof(EmProtRegionRec), r);
    }
    qorListAppend(region(0)->elements, 0, 0, nullptr);
    ASSERT_EQ(regions(), uint32_t(EM_CLIP_INDEX_LIMIT));
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 0);
    EXPECT_EQ(storedElements(0), 0u) << "region 0 is emptied";
    EXPECT_EQ(regions(), uint32_t(EM_CLIP_INDEX_LIMIT));
    // An index outside the chosen range does not count as held.
    ems_pri(7, 2);
    EXPECT_EQ(clipOn(EM_CLIP_FREE_INDEX), 7);
}

TEST_F(ProtectionRegionsTest, ABoundaryWithoutItsConversionBlockLeavesTheRegionEmpty) {
    // A point writer that takes slots only (one standing in front of the
    // encoding's own) gets the boundary through a conversion block: when
    // that cannot be had the region is still opened, closed and switched
    // on, with no boundary, and the producer hears of it.
    CgiContext *second = e_->second;
    static CgiWriter own;
    own = second->writers[CGI_W_POINT];
    second->writers[CGI_W_POINT].put = [](CgiContext *c, int32_t k, const void *s) { own.put(c, k, s); };
    fill().interiorStyle = 1;
    clipOn(5);  // the record is made: the boundary's block is the only allocation left
    EXPECT_EQ(takeProducerError(), 0);
    struct Case {
        uint32_t failing;
        std::vector<int32_t> codes;
        int16_t error;
    };
    const Case cases[] = {
        {1, {0x516, kBeginRegion, kEndRegion, kIndicator, 0x516}, CGI_ERR_NO_MEMORY},
        {0, {0x516, kBeginRegion, 0x407, kEndRegion, kIndicator, 0x516}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        freeScratchBlocks(e_);
        twemFailAllocation(c.failing);
        clipOn(5);
        twemFailAllocation(0);
        EXPECT_EQ(twem_test::codesOf(twem_test::sentElements(driver_.writes(), mark_)), c.codes);
        EXPECT_EQ(takeProducerError(), c.error);
    }
    second->writers[CGI_W_POINT] = own;
}

TEST_F(ProtectionRegionsTest, ARegionRecordThatCannotBeHadRecordsNothing) {
    e_->support->word[45] = 0;
    twemFailAllocation(1);
    run(beginRegion(8));
    twemFailAllocation(0);
    EXPECT_EQ(region(8), nullptr);
    EXPECT_EQ(e_->clipList, nullptr);
    EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
    run(record(0x401, 48).point20(0, 0).point20(1, 1));
    EXPECT_EQ(regions(), 0u);
    run(endRegion());
}

TEST_F(ProtectionRegionsTest, RecordsTooShortForTheirOperandsAreIgnoredWithAnError) {
    for (const Bytes &r : {record(kBeginRegion, 0), record(kIndicator, 4).i32(1), record(kPopErrors, 2).i16(1)}) {
        run(r);
        EXPECT_TRUE(sentSinceRun().empty());
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
    }
    EXPECT_EQ(e_->state, uint32_t(EMUL_STATE_PICTURE_BODY));
    EXPECT_EQ(regions(), 0u);
}

TEST_F(ProtectionRegionsTest, RecordedRegionsAreFreedWithTheEmulator) {
    // The fixture fails a test that leaves blocks behind: records with
    // elements, an emptied one and the clips' all go at the end.
    e_->support->word[45] = 0;
    run(beginRegion(1));
    run(record(0x401, 48).point20(0, 0).point20(1, 1));
    run(record(0x30A, 0));  // NEW REGION: a separator item
    run(endRegion());
    run(beginRegion(2));
    e_->support->word[45] = kEveryState;
    clipOn(EM_CLIP_FREE_INDEX);
    EXPECT_EQ(regions(), 3u);
    unbind();
}

// The error-stack pop on a driver context of the 2.0 encoding: its pending
// error, popped there, answers the producer.
TEST_F(ProtectionRegionsTest, PoppingTheErrorStackAnswersFromTheDriversContext) {
    struct Case {
        const char *name;
        int16_t pending;
        int32_t asked;
        Bytes answer;
    };
    const Case cases[] = {
        {"a pending error", 17, 5, Bytes().i32(1).i32(0x401).i32(17)},
        {"none pending", 0, 5, Bytes().i32(0)},
        {"asked for none: the context pops its one error all the same", 23, 0, Bytes().i32(1).i32(0x401).i32(23)},
        {"a negative count", 23, -4, Bytes().i32(1).i32(0x401).i32(23)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->second->pendingError = c.pending;
        e_->second->errorCode = 0x401;
        // Written to the emulator's own driver entry, as a host's context
        // does: the answer comes back over the element.
        std::vector<uint8_t> buffer(e_->work[EMUL_REPLY_BUFFER].capacity, 0xEE);
        const Bytes pop = record(kPopErrors, 4).i32(c.asked);
        std::memcpy(buffer.data(), pop.data().data(), pop.size());
        markDriver();
        EXPECT_EQ(dd_emul32(0, CGI_OP_WRITE, buffer.data(), static_cast<uint32_t>(buffer.size())), 0)
            << "the popped error is no longer pending";
        EXPECT_TRUE(c.answer.matches(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.answer.size())));
        EXPECT_EQ(e_->second->pendingError, 0);
        EXPECT_TRUE(sentSinceRun().empty()) << "a 2.0 context pops without asking its driver";
    }
}

// The same on a driver of the 1.x encoding, which keeps the stack and
// answers through its read operation: it is asked for no more entries than
// the emulator has room for, and an answer that reports more is read only
// that far.
class ProtectionRegions1xTest : public twem_test::EmulatorBinding {
protected:
    ProtectionRegions1xTest() : EmulatorBinding(CGI_DRIVER_KIND0) {
        driver_.version = twem_test::kVersion1x;
        driver_.onRead = [this](uint8_t *buffer, uint32_t length) {
            const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(reply_.size()));
            std::memcpy(buffer, reply_.data().data(), n);
            return static_cast<int32_t>(n);
        };
    }
    Bytes reply_;
};

TEST_F(ProtectionRegions1xTest, APopReadsNoMoreEntriesThanItHasRoomFor) {
    // The driver reports 30,000 entries and carries as many as its reply
    // area takes.
    reply_.i32(30000);
    for (int32_t k = 0; k < 2000; ++k) reply_.i32(0x400 + k).i32(k + 1);
    struct Case {
        int32_t asked;
        int32_t delivered;
    };
    for (const Case &c : {Case{3, 3}, Case{1000, 64}, Case{0, 0}}) {
        SCOPED_TRACE(c.asked);
        const Bytes pop = record(kPopErrors, 4).i32(c.asked);
        std::vector<uint8_t> element = pop.data();
        const size_t before = driver_.writes().size();
        runHandler(pop, &element);
        // The request that went to the driver: the count the emulator can take.
        const auto writes = driver_.writes();
        ASSERT_EQ(writes.size(), before + 1);
        EXPECT_TRUE(twem_test::header(kPopErrors, 4).i32(c.delivered).matches(writes.back().bytes));
        // The answer waiting for the producer.
        ASSERT_EQ(e_->replyLength, 4u + 8u * uint32_t(c.delivered));
        const uint8_t *answer = e_->work[EMUL_REPLY_BUFFER].data;
        int32_t count = 0;
        std::memcpy(&count, answer, 4);
        EXPECT_EQ(count, c.delivered);
        for (int32_t k = 0; k < c.delivered; ++k) {
            int32_t code = 0, error = 0;
            std::memcpy(&code, answer + 4 + 8 * k, 4);
            std::memcpy(&error, answer + 8 + 8 * k, 4);
            EXPECT_EQ(code, 0x400 + k);
            EXPECT_EQ(error, k + 1);
        }
        e_->replyLength = 0;
    }
}

}  // namespace
