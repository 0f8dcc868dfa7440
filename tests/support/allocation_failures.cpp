// The loop over every allocation failure.

#include "support/allocation_failures.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/host_temp_directory.h"
#include "twem/memory.h"

namespace twem_test {
namespace {

// What a run wrote to standard output, the test framework's messages among
// it, less the handle layer's out-of-memory messages.
void passOnOutput(const std::string &output) {
    static const char kOutOfMemory[] = "GlobalAlloc function failed";
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        // Only a line that starts with the message is dropped, together with its newline; the same
        // text further along a line is passed on.
        if (output.compare(at, sizeof kOutOfMemory - 1, kOutOfMemory) != 0) {
            std::fwrite(output.data() + at, 1, end - at, stdout);
        }
        at = end;
    }
    std::fflush(stdout);
}

}  // namespace

void AllocationFailureRun::arm() {
    if (armed_) return;
    armed_ = true;
    // The clean run counts as armed but sets no countdown, since 0 is the value disarm() uses to
    // switch failures off.
    if (n_ != 0) twemFailAllocation(n_);
}

void AllocationFailureRun::disarm() {
    // A call before arm() leaves disarmed_ unset, so the loop's own call still takes effect later.
    if (!armed_ || disarmed_) return;
    disarmed_ = true;
    left_ = twemFailAllocation(0);
}

void failEachAllocation(const std::function<void(AllocationFailureRun &)> &scenario,
                        const AllocationFailureOptions &options) {
    HostTemporaryDirectory directory("twem-failures");
    if (directory.path().empty()) {
        ADD_FAILURE() << "no temporary directory of the loop's own";
        return;
    }
    // For a scenario with three allocations, runs 1 to 3 fail one each; run 4 ends with a
    // countdown left over, which stops the loop.
    for (uint32_t n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails (0: none)");
        if (n > options.limit) {
            ADD_FAILURE() << "allocations still failing after " << options.limit << " runs";
            return;
        }
        AllocationFailureRun run(n);
        run.directory_ = directory.path();
        const uint32_t live = twemLiveBlocks();
        ::testing::internal::CaptureStdout();
        if (!options.scenarioArms) run.arm();
        scenario(run);
        // This must come before left_ is read; if the scenario has disarmed already, the countdown
        // it found is kept.
        run.disarm();
        const uint32_t left = run.left_;
        passOnOutput(::testing::internal::GetCapturedStdout());

        EXPECT_TRUE(run.armed_) << "the scenario never armed the failure";
        EXPECT_EQ(twemLiveBlocks(), live) << "blocks leaked";
        const std::vector<std::string> files = filesIn(directory.path());
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(files.empty()) << "temporary file left behind: " << files.front();
        directory.removeFiles();
        // This also sees failures the test recorded before the loop, which then ends after the
        // clean run.
        if (::testing::Test::HasFailure()) return;
        // The armed allocation was never reached: every one has failed once.
        if (n != 0 && left != 0) return;
    }
}

}  // namespace twem_test
