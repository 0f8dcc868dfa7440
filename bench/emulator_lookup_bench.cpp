// The emulator's handler lookup: getemulfunc over every code of the handler
// table (each finds its row), and over every code of classes 0 to 15 (most
// find none, the case a lookup that scans the rows pays most for).  The
// figure to read is time_per_lookup.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "twem/emulator.h"

namespace {

constexpr uint32_t kClassCodes = 0x1000;  // classes 0 to 15, ids 0 to 255

std::vector<uint32_t> tableCodes() {
    const EmulHandlerTable &table = twemEmulatorHandlerSeam;
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < table.count; ++i) codes.push_back(table.rows[i].code);
    return codes;
}

std::vector<uint32_t> classCodes() {
    std::vector<uint32_t> codes;
    for (uint32_t code = 0; code < kClassCodes; ++code) codes.push_back(code);
    return codes;
}

void lookUp(benchmark::State &state, const std::vector<uint32_t> &codes) {
    for (auto _ : state) {
        for (uint32_t code : codes) benchmark::DoNotOptimize(getemulfunc(code));
    }
    state.counters["lookups"] = double(codes.size());
    state.counters["time_per_lookup"] = benchmark::Counter(double(codes.size()),
                                                           benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

void lookUpTableCodes(benchmark::State &state) {
    lookUp(state, tableCodes());
}

void lookUpClassCodes(benchmark::State &state) {
    lookUp(state, classCodes());
}

BENCHMARK(lookUpTableCodes);
BENCHMARK(lookUpClassCodes);

}  // namespace

BENCHMARK_MAIN();
