// Runs a scenario under every allocation failure of the handle layer: once
// without failure (the clean run), then with the first allocation failing,
// then the second, and so on, until a run in which the armed allocation is
// never reached.  After every run no block may be left behind and no
// temporary file of the library in the host's temporary directory, which is
// a fresh directory of the loop's own; a caller compares each run's outcome
// with the clean run's.
#ifndef TWEM_TESTS_SUPPORT_ALLOCATION_FAILURES_H
#define TWEM_TESTS_SUPPORT_ALLOCATION_FAILURES_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace twem_test {

struct AllocationFailureOptions {
    bool scenarioArms = false;  // the scenario calls arm() itself, after its set-up
    uint32_t limit = 100000;    // failing runs at most
};

// One run of a scenario.  The allocations are counted from arm(), which the
// loop calls just before the scenario starts, or, with scenarioArms, the
// scenario itself once its set-up (which must not fail) is done.
class AllocationFailureRun {
public:
    explicit AllocationFailureRun(uint32_t n) : n_(n) {}
    // The allocation that fails, counted from arm(); 0 in the clean run.
    uint32_t n() const { return n_; }
    bool clean() const { return n_ == 0; }
    // The n-th allocation from here fails; nothing in the clean run.  A
    // second call does nothing.
    void arm();
    // Nothing fails from here on, for a scenario that fails allocations in
    // one stretch of it only; whether the armed allocation was reached still
    // decides whether the loop goes on.  A second call does nothing.
    void disarm();
    // After disarm(), whether the armed allocation was reached (and failed).
    bool reached() const { return disarmed_ && n_ != 0 && left_ == 0; }
    // The host's temporary directory during the run, where the library's
    // temporary files go.
    const std::string &temporaryDirectory() const { return directory_; }

private:
    friend void failEachAllocation(const std::function<void(AllocationFailureRun &)> &,
                                   const AllocationFailureOptions &);
    uint32_t n_;
    bool armed_ = false;
    bool disarmed_ = false;
    uint32_t left_ = 0;  // the countdown disarm() found
    std::string directory_;
};

// The loop.  Standard output is captured during each run and passed on
// without the handle layer's out-of-memory messages (so a scenario does not
// capture it itself).  A run
// that leaves a block or a temporary file behind fails the test and ends
// the loop, as does a run that records a test failure of its own, and a
// loop still failing allocations after the limit of runs.
void failEachAllocation(const std::function<void(AllocationFailureRun &)> &scenario,
                        const AllocationFailureOptions &options = {});

// The same loop for a scenario that gives an outcome: check receives the
// clean run's outcome and that of each failing run, with its n.
template <typename Scenario, typename Check>
void compareWithCleanRun(Scenario scenario, Check check, const AllocationFailureOptions &options = {}) {
    using Outcome = decltype(scenario(std::declval<AllocationFailureRun &>()));
    std::optional<Outcome> clean;
    failEachAllocation(
        [&](AllocationFailureRun &run) {
            Outcome outcome = scenario(run);
            if (run.clean()) {
                clean = std::move(outcome);
            } else {
                check(*clean, outcome, run.n());
            }
        },
        options);
}

}  // namespace twem_test

#endif
