// The 2.0 encoder benchmark: a POLYLINE of 1,000 and of 10 points through
// CLine, and 100,000 small elements of one enumerated operand through the
// writer slots, each beside a memcpy of the same operand bytes, on a handle
// bound to a 2.0 driver that only returns.  It prints the time per element
// and the ratio to memcpy, and fails a run whose measured loop allocated:
// the process's allocation count (allocation_counter.h) must not move, the
// handle layer's live-block count must stay flat and the element buffer must
// stay the one it was.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "encoding/context_internal.h"
#include "twem/twem.h"

namespace {

constexpr int kEnumElements = 100000;
constexpr int16_t kEnumElement = 0x516;  // FILL INTERIOR STYLE: one enumerated operand
constexpr uint32_t kPointSlotBytes = 16;
constexpr uint32_t kPointBytes = sizeof(CgiPoint20);

// A kind-2 driver that answers the version query and otherwise only returns.
int32_t quietDriver(uint32_t, int32_t operation, void *buffer, uint32_t) {
    if (operation == CGI_OP_VERSION) {
        uint32_t version = TWEM_INTERFACE_VERSION;
        std::memcpy(buffer, &version, sizeof version);
    }
    return 0;
}

// A handle bound directly to the quiet driver for one benchmark.
class QuietHandle {
public:
    QuietHandle() : handle_(C_OpenCGI()) {
        desc_.kind = CGI_DRIVER_KIND2;
        desc_.entry2 = quietDriver;
        if (handle_ != nullptr) bound_ = C_Init(handle_, 0, 0, 1, 0, &desc_) == 0 && handle_->encoding20 != 0;
    }
    ~QuietHandle() {
        if (handle_ == nullptr) return;
        C_Term2(handle_, 1);
        C_CloseCGI(handle_);
    }
    QuietHandle(const QuietHandle &) = delete;
    QuietHandle &operator=(const QuietHandle &) = delete;
    CGIHANDLE get() const { return handle_; }
    bool bound() const { return bound_; }

private:
    CgiDriverDesc desc_{};
    CGIHANDLE handle_;
    bool bound_ = false;
};

// What steady-state writing must leave as it found.
struct Steady {
    AllocationCount heap;
    uint32_t liveBlocks;
    GHANDLE buffer;
};

Steady steadyState(CGIHANDLE handle) {
    return {allocationCount(), twemLiveBlocks(), handle ? handle->bufferHandle : 0};
}

void checkSteadyState(benchmark::State &state, CGIHANDLE handle, const Steady &before) {
    Steady after = steadyState(handle);
    AllocationCount heap = allocationsBetween(before.heap, after.heap);
    state.counters["allocations"] = double(heap.allocations);
    state.counters["live_block_growth"] = double(int64_t(after.liveBlocks) - int64_t(before.liveBlocks));
    if (heap.allocations != 0 || heap.releases != 0) {
        state.SkipWithError("steady-state writing allocated or freed heap memory");
    } else if (after.liveBlocks > before.liveBlocks) {
        state.SkipWithError("steady-state writing left more live memory blocks");
    } else if (after.buffer != before.buffer) {
        state.SkipWithError("steady-state writing replaced the element buffer");
    }
}

// Elements per iteration, and the time per element beside the time per
// iteration.
void countElements(benchmark::State &state, int elements) {
    state.counters["elements"] = elements;
    state.counters["time_per_element"] =
        benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Integer VDC point slots (the default VDC type and precision).
std::vector<uint8_t> pointSlots(int16_t n) {
    std::vector<uint8_t> slots(size_t(n) * kPointSlotBytes, 0);
    for (int16_t i = 0; i < n; ++i) {
        int16_t x = i, y = int16_t(-i);
        std::memcpy(&slots[size_t(i) * kPointSlotBytes], &x, sizeof x);
        std::memcpy(&slots[size_t(i) * kPointSlotBytes + 8], &y, sizeof y);
    }
    return slots;
}

void encodePolyline(benchmark::State &state, int16_t n) {
    QuietHandle h;
    if (!h.bound()) {
        state.SkipWithError("the quiet driver could not be bound");
        return;
    }
    std::vector<uint8_t> slots = pointSlots(n);
    CLine(h.get(), n, slots.data());  // the buffer has the size it needs from here on
    Steady before = steadyState(h.get());
    for (auto _ : state) CLine(h.get(), n, slots.data());
    checkSteadyState(state, h.get(), before);
    countElements(state, 1);
}

void copyPolyline(benchmark::State &state, int16_t n) {
    std::vector<uint8_t> source(size_t(n) * kPointBytes, 1);
    std::vector<uint8_t> target(CGI_ELEMENT_HEADER_SIZE + source.size());
    for (auto _ : state) {
        std::memcpy(target.data() + CGI_ELEMENT_HEADER_SIZE, source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    countElements(state, 1);
}

void encodeEnumElements(benchmark::State &state) {
    QuietHandle h;
    if (!h.bound()) {
        state.SkipWithError("the quiet driver could not be bound");
        return;
    }
    CgiContext *c = h.get();
    const CgiWriter *writers = c->writers;
    const int16_t value = 1;
    Steady before = steadyState(h.get());
    for (auto _ : state) {
        for (int i = 0; i < kEnumElements; ++i) {
            writers[CGI_W_HEADER].header(c, kEnumElement);
            writers[CGI_W_ENUM].put(c, 1, &value);
            writers[CGI_W_END].end(c);
        }
    }
    checkSteadyState(state, h.get(), before);
    countElements(state, kEnumElements);
}

void copyEnumElements(benchmark::State &state) {
    uint8_t target[CGI_ELEMENT_HEADER_SIZE + sizeof(int16_t)];
    const int16_t value = 1;
    for (auto _ : state) {
        for (int i = 0; i < kEnumElements; ++i) {
            std::memcpy(target + CGI_ELEMENT_HEADER_SIZE, &value, sizeof value);
            benchmark::DoNotOptimize(target);
            benchmark::ClobberMemory();
        }
    }
    countElements(state, kEnumElements);
}

struct Pair {
    const char *label;
    std::string encode;
    std::string copy;
};

const Pair kPairs[] = {
    {"POLYLINE of 1,000 points", "encode/polyline_1000", "memcpy/polyline_1000"},
    {"POLYLINE of 10 points", "encode/polyline_10", "memcpy/polyline_10"},
    {"100,000 one-enum elements", "encode/enum_elements", "memcpy/enum_elements"},
};

void registerBenchmarks() {
    benchmark::RegisterBenchmark("encode/polyline_1000", encodePolyline, int16_t(1000));
    benchmark::RegisterBenchmark("memcpy/polyline_1000", copyPolyline, int16_t(1000));
    benchmark::RegisterBenchmark("encode/polyline_10", encodePolyline, int16_t(10));
    benchmark::RegisterBenchmark("memcpy/polyline_10", copyPolyline, int16_t(10));
    benchmark::RegisterBenchmark("encode/enum_elements", encodeEnumElements)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("memcpy/enum_elements", copyEnumElements)->Unit(benchmark::kMillisecond);
}

// The console report, then a summary of the time per element of each case
// and its ratio to the memcpy of the same operand bytes.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                continue;
            }
            // One figure per case: the run itself, or the mean of repetitions.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            auto elements = run.counters.find("elements");
            if (elements == run.counters.end() || elements->second.value <= 0) continue;
            double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            perElementNs_[run.run_name.str()] = seconds * 1e9 / elements->second.value;
        }
    }

    void printSummary() const {
        std::printf("\n%-28s %16s %16s %10s\n", "case", "encode ns/elem", "memcpy ns/elem", "ratio");
        for (const Pair &pair : kPairs) {
            auto encode = perElementNs_.find(pair.encode);
            auto copy = perElementNs_.find(pair.copy);
            if (encode == perElementNs_.end() || copy == perElementNs_.end()) continue;
            std::printf("%-28s %16.2f %16.2f %10.1f\n", pair.label, encode->second, copy->second,
                        copy->second > 0 ? encode->second / copy->second : 0.0);
        }
    }

    bool failed() const { return failed_; }

private:
    std::map<std::string, double> perElementNs_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char **argv) {
    if (!allocationCounterInPlace()) {
        std::fprintf(stderr, "the counting allocator is not in use: allocations cannot be checked\n");
        return 1;
    }
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
