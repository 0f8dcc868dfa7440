// What the benchmarks share: a handle owned by one benchmark, the check that
// a measured loop left the heap and the handle layer as it found them, and
// the per-element and per-point counters.

#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "encoding/context_internal.h"
#include "twem/twem.h"

// A handle opened for one benchmark and bound to a kind-2 driver, directly
// (direct 1) or through the emulator (direct 0).  A benchmark's own handle
// class ends what it began (pictures, the binding) in its destructor; this
// one closes the handle after it.
class BenchHandle {
public:
    BenchHandle(const BenchHandle &) = delete;
    BenchHandle &operator=(const BenchHandle &) = delete;
    CGIHANDLE get() const { return handle_; }
    bool bound() const { return bound_; }

protected:
    BenchHandle(CgiDriverEntry2 entry, int16_t direct) : handle_(C_OpenCGI()) {
        desc_.kind = CGI_DRIVER_KIND2;
        desc_.entry2 = entry;
        if (handle_ != nullptr) bound_ = C_Init(handle_, 0, 0, direct, 0, &desc_) == 0;
    }
    ~BenchHandle() {
        if (handle_ != nullptr) C_CloseCGI(handle_);
    }

    CgiDriverDesc desc_{};
    CGIHANDLE handle_;
    bool bound_ = false;
};

// What steady-state writing must leave as it found: the process's heap
// (allocation_counter.h), the handle layer's live blocks and, for a handle,
// its element buffer (a growth frees the old one, so the counts alone would
// not show it).
struct Steady {
    AllocationCount heap;
    uint32_t liveBlocks;
    GHANDLE buffer;
};

inline Steady steadyState(CGIHANDLE handle = nullptr) {
    return {allocationCount(), twemLiveBlocks(), handle != nullptr ? handle->bufferHandle : 0};
}

// Fails the benchmark when its measured loop allocated, freed, changed the
// live blocks or replaced the handle's element buffer.
inline void checkSteadyState(benchmark::State &state, const Steady &before, CGIHANDLE handle = nullptr) {
    const Steady after = steadyState(handle);
    const AllocationCount heap = allocationsBetween(before.heap, after.heap);
    state.counters["allocations"] = double(heap.allocations);
    state.counters["live_block_growth"] = double(int64_t(after.liveBlocks) - int64_t(before.liveBlocks));
    if (heap.allocations != 0 || heap.releases != 0) {
        state.SkipWithError("steady-state writing allocated or freed heap memory");
    } else if (after.liveBlocks != before.liveBlocks) {
        state.SkipWithError("steady-state writing changed the live memory blocks");
    } else if (after.buffer != before.buffer) {
        state.SkipWithError("steady-state writing replaced the element buffer");
    }
}

// Elements and points per iteration, for the time per element beside the
// time per iteration.
inline void countWork(benchmark::State &state, int elements, int32_t points = 0) {
    state.counters["elements"] = elements;
    state.counters["points"] = points;
    state.counters["time_per_element"] =
        benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The console report, remembering whether a benchmark failed; no summary.
class FailureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) failed_ = failed_ || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    void printSummary() const {}
    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

// How the repetitions of the cases follow one another: each case's in a
// row, or those of all cases interleaved in a random order, so that a busy
// stretch of the machine spreads over every case's median instead of
// falling on a few cases (a flag on the command line wins).
enum class Repetitions { InARow, Interleaved };

// A benchmark executable's run: it refuses to run without the counting
// allocator (no allocation could be checked), runs every registered
// benchmark through the reporter, prints the reporter's summary and fails
// when a benchmark did.  The reporter is a ConsoleReporter with
// printSummary() and failed().
template <typename Reporter>
int runBenchmarks(int argc, char **argv, Repetitions order = Repetitions::InARow) {
    if (!allocationCounterInPlace()) {
        std::fprintf(stderr, "the counting allocator is not in use: allocations cannot be checked\n");
        return 1;
    }
    std::vector<char *> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (order == Repetitions::Interleaved && argc >= 1) args.insert(args.begin() + 1, interleave.data());
    argc = int(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
