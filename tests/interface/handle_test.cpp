// The life of a handle: creation, binding, unbinding, release, and what
// each step does when memory runs out.

#include <gtest/gtest.h>

#include <cstring>

#include "encoding/context.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::RecordingDriver;

class Quiet {  // swallows the out-of-memory message
public:
    Quiet() { testing::internal::CaptureStdout(); }
    ~Quiet() { testing::internal::GetCapturedStdout(); }
};

TEST(Handle, OpenAllocatesContextTableAndBufferAndCloseReleasesThem) {
    uint32_t live = twemLiveBlocks();
    CGIHANDLE h = C_OpenCGI();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(twemLiveBlocks(), live + 3);
    EXPECT_EQ(GlobalSize(h->bufferHandle), 36863u);
    EXPECT_EQ(GlobalLock(h->bufferHandle), h->buffer1x);
    EXPECT_EQ(h->buffer20, nullptr);
    EXPECT_EQ(C_CloseCGI(h), 0);
    EXPECT_EQ(twemLiveBlocks(), live);
    EXPECT_EQ(C_CloseCGI(nullptr), 0);

    // Closed inside a picture, a handle releases its colour remap table too.
    h = C_OpenCGI();
    h->colourRemapTable = static_cast<uint32_t *>(qorPtrGlobalAlloc(64));
    C_CloseCGI(h);
    EXPECT_EQ(twemLiveBlocks(), live);
}

TEST(Handle, EveryAllocationFailureOfALifecycleIsReportedAndLeaksNothing) {
    // Open, bind, write a polyline that needs a larger buffer, unbind,
    // close; the n-th allocation fails, for every n until none does.
    auto big = twem_test::intPointSlots(std::vector<std::pair<int16_t, int16_t>>(1600, {1, 1}));
    uint32_t live = twemLiveBlocks();
    for (uint32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        twemFailAllocation(n);
        bool failed = false;
        {
            Quiet quiet;
            CGIHANDLE h = C_OpenCGI();
            if (h == nullptr) {
                failed = true;
            } else {
                int32_t init = C_Init(h, 0, 0, 1, 0, driver.desc());
                if (init != 0) {
                    EXPECT_EQ(init, CGI_ERR_NO_MEMORY);
                    EXPECT_TRUE(driver.ops.empty()) << "nothing is bound without a support block";
                    failed = true;
                }
                CLine(h, 1600, big.data());
                if (!failed && h->pendingError != 0) {
                    EXPECT_EQ(h->pendingError, CGI_ERR_NO_MEMORY);
                    EXPECT_TRUE(driver.writes().empty());
                    failed = true;
                }
                C_Term2(h, 1);
                C_CloseCGI(h);
            }
        }
        twemFailAllocation(0);
        EXPECT_EQ(twemLiveBlocks(), live);
        if (!failed) {
            EXPECT_EQ(driver.writes().size(), 1u);
            EXPECT_GT(n, 5u) << "context, table, buffer, support block and growth each failed once";
            break;
        }
    }
}

TEST(Handle, InitFillsTheSupportBlockAndHatchFlagsAndZeroesTheCounters) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    CGIHANDLE h = C_OpenCGI();
    for (uint16_t &counter : h->useCounters) counter = 3;
    ASSERT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), 0);
    for (uint16_t counter : h->useCounters) ASSERT_EQ(counter, 0);
    for (uint8_t flag : h->hatchFlags) ASSERT_EQ(flag, 1);
    EXPECT_EQ(GlobalSize(h->supportHandle), 480u);

    const CgiSupportBlock &s = driver.supportAtOpen;
    std::vector<int> always = {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 27,
                               28, 29, 32, 33, 36, 37, 40, 41, 44, 45, 51, 58};
    for (int w = 0; w < CGI_SUPPORT_WORDS; ++w) {
        uint32_t expected = 0;
        if (w == 0) expected = 200;
        if (w == 75) expected = 0xE000003E;
        for (int a : always) {
            if (a == w) expected = 0xFFFFFFFF;
        }
        EXPECT_EQ(s.word[w], expected) << "word " << w;
    }

    // Binding again without unbinding replaces the block, leaking nothing.
    uint32_t live = twemLiveBlocks();
    ASSERT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), 0);
    EXPECT_EQ(twemLiveBlocks(), live);
    C_Term2(h, 1);
    EXPECT_EQ(h->supportHandle, 0u);
    EXPECT_EQ(h->support, nullptr);
    C_CloseCGI(h);
}

TEST(Handle, PassThroughSendsItemsOnlyWhileTheSwitchIsOn) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    const uint32_t header[2] = {0x401, 3};
    const uint8_t data[3] = {7, 8, 9};
    EXPECT_EQ(C_InterpItem(h.get(), header, data), h.get());
    EXPECT_TRUE(driver.writes().empty());

    h.context()->interpretationSwitch = 1;
    EXPECT_EQ(C_InterpItem(h.get(), header, data), h.get());
    auto writes = driver.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(Bytes().u32(0x401).u32(3).matches(writes[0].bytes));
    EXPECT_TRUE(Bytes().u8(7).u8(8).u8(9).matches(writes[1].bytes));

    EXPECT_EQ(C_Unknown(h.get(), 1, 2), h.get());
}

}  // namespace
