// The emulator's life: a host binding with direct 0 gets the emulator in
// front of its driver, a second context bound to that driver, and the
// driver's support words as amended; unbinding, nested filters adopting
// the block, failed bindings and every allocation failure.

#include <gtest/gtest.h>

#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::RecordingDriver;

uint32_t supportWord(CGIHANDLE h, int16_t index) {
    uint32_t word = 0;
    C_InqSupport(h, index, &word);
    return word;
}

// A driver that states its words at open: 38 = 5, 39 = -1 (as 0xFFFF),
// 47 = 0x10002, 55 and 56 = 0x20, word 45 as the case says, hatch flag 7
// cleared.
void fillDriverWords(RecordingDriver &driver, uint32_t word45) {
    driver.fillSupport = [word45](CgiSupportBlock *block, uint8_t *hatch) {
        block->word[1] = 0x1234;
        block->word[38] = 5;
        block->word[39] = 0xFFFF;
        block->word[45] = word45;
        block->word[47] = 0x10002;
        block->word[49] = 0x3;
        block->word[55] = 0x20;
        block->word[56] = 0x20;
        hatch[7] = 0;
    };
}

class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        live_ = twemLiveBlocks();
        h_ = C_OpenCGI();
        ASSERT_NE(h_, nullptr);
    }
    void TearDown() override {
        twemFailAllocation(0);
        if (h_ != nullptr) {
            C_Term(h_);
            C_CloseCGI(h_);
        }
        EXPECT_EQ(hEmulData, 0u) << "the emulator outlived its producer";
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }
    int32_t bind(RecordingDriver &driver) { return C_Init(h_, 0, 0, 0, 0, driver.desc()); }

    uint32_t live_ = 0;
    CGIHANDLE h_ = nullptr;
    RecordingDriver driver_{CGI_DRIVER_KIND2};  // outlives TearDown's unbinding
};

TEST_F(EmulatorTest, BindingPutsTheEmulatorBetweenProducerAndDriver) {
    struct Case {
        const char *name;
        uint32_t word45;
        uint32_t words55and56;  // as the producer then reads them
        uint8_t hatchFlag7;
    };
    const Case cases[] = {
        {"driver does protection regions", 1, 0x20, 0},
        {"driver does none: the emulator draws every hatch", 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        fillDriverWords(driver, c.word45);
        driver.closeResult = 7;
        ASSERT_EQ(bind(driver), 0);

        ASSERT_NE(lpEmulData, nullptr);
        EmulData *e = lpEmulData;
        EXPECT_EQ(e->useCount, 1);
        EXPECT_EQ(e->state, EMUL_STATE_NO_METAFILE);
        EXPECT_EQ(e->producer, h_);
        EXPECT_EQ(e->driverColourSelectionMode, 5);
        EXPECT_EQ(e->driverFontSelectionMode, -1);

        // The producer asked the version; the second context asked it again
        // and opened the driver with a record of its own.
        EXPECT_EQ(driver.operations(), (std::vector<int32_t>{CGI_OP_VERSION, CGI_OP_VERSION, CGI_OP_OPEN}));
        CGIHANDLE second = e->second;
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, h_);
        EXPECT_EQ(driver.lastOpen.handle, second);
        EXPECT_EQ(driver.lastOpen.support, second->support);
        EXPECT_EQ(second->entry2, driver.entry2());
        EXPECT_EQ(second->colourReversal, 2) << "low 16 bits of word 47";
        EXPECT_EQ(h_->colourReversal, 0);
        EXPECT_EQ(h_->collectChartColours, 1);
        EXPECT_EQ(h_->collectChartFonts, 1);
        EXPECT_EQ(second->collectChartColours, 0);
        EXPECT_EQ(second->collectChartFonts, 0);

        // The producer writes 2.0 elements to the emulator.
        EXPECT_EQ(h_->entry2, &dd_emul32);
        EXPECT_EQ(h_->entry0, &dd_emul);
        EXPECT_EQ(h_->encoding20, 1u);
        EXPECT_EQ(h_->driverInstance, hEmulData);

        // What the producer is told the driver does.
        EXPECT_EQ(supportWord(h_, 1), 0x1234u);
        EXPECT_EQ(supportWord(h_, 38), 3u);
        EXPECT_EQ(supportWord(h_, 39), 1u);
        EXPECT_EQ(supportWord(h_, 49), 0x700FFu);
        EXPECT_EQ(supportWord(h_, 55), c.words55and56);
        EXPECT_EQ(supportWord(h_, 56), c.words55and56);
        EXPECT_EQ(h_->hatchFlags[7], c.hatchFlag7);
        EXPECT_EQ(h_->hatchFlags[0], 1);
        EXPECT_EQ(second->support->word[38], 5u) << "the driver's own words stay as it set them";
        EXPECT_EQ(hatchFlagAt(e, 7), c.hatchFlag7) << "the block reads the producer's flags";
        for (int64_t outside : {-1LL, 50LL, 1LL << 40}) EXPECT_EQ(hatchFlagAt(e, outside), 0) << outside;

        // Elements without a handler reach no driver.
        CSetASFs(h_, 0, nullptr);
        EXPECT_TRUE(driver.writes().empty());

        // Unbinding ends the emulator, which closes the driver and frees
        // what the block holds (the fixture counts the blocks).
        EmBuff &points = e->pointBuffers[EmWorkBuff];
        points.data = qorPtrGlobalAlloc(64);
        points.capacity = 64;
        qorListAppend(&e->lists.hatches, 2, 8, qorPtrGlobalAlloc(8));
        qorListAppend(&e->segments.globalSegments, 2, 8, qorPtrGlobalAlloc(8));
        EXPECT_EQ(C_Term(h_), 7);
        EXPECT_EQ(driver.operations().back(), CGI_OP_CLOSE);
        EXPECT_EQ(hEmulData, 0u);
        EXPECT_EQ(lpEmulData, nullptr);
        EXPECT_EQ(h_->entry2, nullptr);
    }
}

TEST_F(EmulatorTest, NestedFiltersAdoptTheLiveBlockAndGiveItBack) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    fillDriverWords(driver, 0);
    ASSERT_EQ(bind(driver), 0);
    GHANDLE block = hEmulData;
    CGIHANDLE second = lpEmulData->second;
    lpEmulData->state = EMUL_STATE_PICTURE_BODY;

    CgiDriverDesc nested{};
    nested.kind = CGI_DRIVER_NESTED;
    CGIHANDLE inner = C_OpenCGI();
    ASSERT_EQ(C_Init(inner, 0, 0, 0, block, &nested), 0);
    EXPECT_EQ(lpEmulData->useCount, 2);
    EXPECT_EQ(hEmulData, block);
    EXPECT_EQ(inner->entry2, &dd_emul32);
    EXPECT_EQ(inner->driverInstance, block);
    EXPECT_EQ(supportWord(inner, 38), 3u);
    EXPECT_EQ(supportWord(inner, 55), 1u);
    EXPECT_EQ(inner->collectChartFonts, 1);
    EXPECT_EQ(driver.operations().size(), 3u) << "the nested binding asks the driver nothing";

    // The nested filter leaves the state as it found it, and the block, the
    // second context and the driver in place.
    lpEmulData->state = EMUL_STATE_METAFILE;
    EXPECT_EQ(C_Term(inner), 0);
    C_CloseCGI(inner);
    ASSERT_EQ(hEmulData, block);
    EXPECT_EQ(lpEmulData->useCount, 1);
    EXPECT_EQ(lpEmulData->state, EMUL_STATE_PICTURE_BODY);
    EXPECT_EQ(lpEmulData->second, second);
    EXPECT_EQ(driver.operations().size(), 3u);

    // A nested descriptor naming another handle, and a second producer that
    // is not nested, are refused; the block keeps its one use.
    struct Refused {
        const char *name;
        uint16_t kind;
        GHANDLE instance;
    };
    RecordingDriver other(CGI_DRIVER_KIND2);
    const Refused refused[] = {
        {"nested, wrong handle", CGI_DRIVER_NESTED, block + 1},
        {"nested, no handle", CGI_DRIVER_NESTED, 0},
        {"not nested", CGI_DRIVER_KIND2, 0},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        CgiDriverDesc desc = r.kind == CGI_DRIVER_NESTED ? nested : *other.desc();
        CGIHANDLE h = C_OpenCGI();
        EXPECT_EQ(C_Init(h, 0, 0, 0, r.instance, &desc), CGI_ERR_NO_EMULATOR);
        EXPECT_EQ(h->entry2, nullptr);
        EXPECT_EQ(h->entry0, nullptr);
        EXPECT_EQ(C_Term(h), 0);
        C_CloseCGI(h);
        EXPECT_EQ(lpEmulData->useCount, 1);
    }
    EXPECT_EQ(driver.operations().size(), 3u);

    EXPECT_EQ(C_Term(h_), 0);
    EXPECT_EQ(driver.operations().back(), CGI_OP_CLOSE);
    EXPECT_EQ(hEmulData, 0u);

    // Without a live block a nested binding has nothing to adopt.
    CGIHANDLE orphan = C_OpenCGI();
    EXPECT_EQ(C_Init(orphan, 0, 0, 0, block, &nested), CGI_ERR_NO_EMULATOR);
    EXPECT_EQ(hEmulData, 0u);
    C_Term(orphan);
    C_CloseCGI(orphan);
}

// A nested binding whose saved state word cannot be had still binds, but
// its end will restore a state word the outer binding saved: its producer
// is told.
TEST_F(EmulatorTest, ANestedBindingThatCannotSaveTheStateWordTellsItsProducer) {
    ASSERT_EQ(bind(driver_), 0);
    const uint32_t saved = qorListGetCount(&lpEmulData->stateStack);
    CgiDriverDesc nested{};
    nested.kind = CGI_DRIVER_NESTED;
    CGIHANDLE inner = C_OpenCGI();
    ASSERT_NE(inner, nullptr);
    // The binding's allocations: the support block, then the state word.
    testing::internal::CaptureStdout();
    twemFailAllocation(2);
    const int32_t result = C_Init(inner, 0, 0, 0, hEmulData, &nested);
    twemFailAllocation(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qorListGetCount(&lpEmulData->stateStack), saved) << "the failed allocation was the state word's";
    EXPECT_EQ(lpEmulData->useCount, 2);
    EXPECT_EQ(inner->pendingError, CGI_ERR_NO_MEMORY);
    C_Term(inner);
    C_CloseCGI(inner);
}

TEST_F(EmulatorTest, AFailedDriverBindingLeavesNoEmulator) {
    RecordingDriver &driver = driver_;
    driver.openResult = 9;
    EXPECT_EQ(bind(driver), 9);
    EXPECT_EQ(hEmulData, 0u);
    EXPECT_EQ(lpEmulData, nullptr);
    EXPECT_EQ(h_->entry2, nullptr) << "neither the emulator nor the unopened driver";
    EXPECT_EQ(h_->entry0, nullptr);
    size_t ops = driver.operations().size();

    // The host unbinds after the failure: nothing is left to end.
    EXPECT_EQ(C_Term(h_), 0);
    EXPECT_EQ(driver.operations().size(), ops);
    C_OpenDevice(h_, "x");
    EXPECT_TRUE(driver.writes().empty());

    // And can bind again.
    driver.openResult = 0;
    EXPECT_EQ(bind(driver), 0);
    EXPECT_NE(hEmulData, 0u);
}

TEST_F(EmulatorTest, EveryAllocationFailureOfTheBindingIsReportedAndLeaksNothing) {
    RecordingDriver &driver = driver_;
    uint32_t failures = 0, lastFailure = 0, survived = 0, firstSurvived = 0;
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            run.arm();
            int32_t result = bind(driver);
            run.disarm();
            if (result == 0) {
                EXPECT_NE(hEmulData, 0u);
                if (h_->pendingError != 0) {
                    // The allocations the binding survives are the last
                    // ones it makes: the saved state word's item and its
                    // place on the stack, which it may do without, telling
                    // the producer.
                    EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
                    EXPECT_FALSE(run.clean());
                    if (survived++ == 0) firstSurvived = run.n();
                }
            } else {
                ++failures;
                lastFailure = run.n();
                EXPECT_EQ(survived, 0u) << "a failure after one the binding survives";
                EXPECT_EQ(result, CGI_ERR_NO_MEMORY);
                EXPECT_EQ(hEmulData, 0u);
                EXPECT_EQ(h_->entry2, nullptr);
            }
            EXPECT_EQ(C_Term(h_), 0);
            EXPECT_EQ(hEmulData, 0u) << "the emulator outlived its producer";
            C_CloseCGI(h_);
            h_ = C_OpenCGI();
            ASSERT_NE(h_, nullptr);
        },
        {.scenarioArms = true});
    EXPECT_EQ(firstSurvived, lastFailure + 1) << "the state word's are the binding's last allocations";
    EXPECT_EQ(survived, 2u) << "the state word's item and its place on the stack";
    // The producer's support block, the emulator block, three work buffers,
    // the second context, its element buffer and its support block.
    EXPECT_GE(failures, 7u);
}

}  // namespace
