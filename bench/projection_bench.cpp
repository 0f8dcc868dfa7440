// The emulator's 3D output road: a 3D polyline of 1,000 to 1,000,000 points
// drawn with EmulPoly through two shown views to a driver that only
// returns, as a driver that does not draw 3D receives it (the modelling
// transforms, a copy projected per view into the second context's point
// slots, POLYLINE pieces of at most 32,767 points).  Each iteration refills
// the point buffer (EmulPoly empties it) outside the timing and draws it;
// the time per projected point should stay flat as the polyline grows.  Each size runs
// several times; the summary gives the median time per projected point of
// each size, its ratio to that of the smallest, and whether it stays within
// 1.5x of it (timing never fails a run).  A run fails when a measured
// loop allocated or freed heap memory or handle-layer blocks: once the
// emulator's buffers have grown, drawing reuses them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "bench_support.h"
#include "emulator/core/emulator_internal.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int kViews = 2;
// The time per point of a size counts as flat within this factor of the
// smallest size's.
constexpr double kFlatRatio = 1.5;

// A kind-2 driver that answers the version query and otherwise only
// returns.
int32_t quietDriver(uint32_t, int32_t operation, void *buffer, uint32_t) {
    if (operation == CGI_OP_VERSION) {
        uint32_t version = TWEM_INTERFACE_VERSION;
        std::memcpy(buffer, &version, sizeof version);
    }
    return 0;
}

// A producer bound through the emulator, whose block holds two shown
// drawing views (a front view and one turned about the y axis), draws no
// 3D itself, and whose second context writes real VDC.
class ProjectingHandle : public BenchHandle {
public:
    ProjectingHandle() : BenchHandle(quietDriver, 0) {
        e_ = bound_ ? lpEmulData : nullptr;
        if (e_ == nullptr) return;
        e_->state = EMUL_STATE_PICTURE_BODY;
        e_->flags3D.driverDoes3D = 0;
        e_->second->vdcType = 1;
        e_->second->vdcRealPrecisionForm = 1;
        auto *views = static_cast<EmView *>(qorPtrGlobalAlloc(kViews * sizeof(EmView)));
        if (views == nullptr) {
            e_ = nullptr;
            return;
        }
        const double reference[3] = {0, 0, 0}, up[3] = {0, 1, 0};
        const double normals[kViews][3] = {{0, 0, 1}, {1, 0, 1}};
        for (int v = 0; v < kViews; ++v) {
            views[v].kind = EM_VIEW_KIND_DRAWING;
            views[v].status = EM_VIEW_SHOWN;
            GenerateVOM(reference, normals[v], up, views[v].matrix);
        }
        e_->views.array = views;
        e_->views.count = kViews;
        e_->views.capacity = kViews;
    }
    ~ProjectingHandle() {
        if (bound_) C_Term(handle_);
    }
    EmulData *emulator() const { return e_; }

private:
    EmulData *e_ = nullptr;
};

// A helix of n points, so that no two neighbours coincide.
std::vector<Vfvpoint3D> helix(int64_t n) {
    std::vector<Vfvpoint3D> points(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const double angle = 0.01 * static_cast<double>(i);
        Vfvpoint3D &p = points[static_cast<size_t>(i)];
        p = Vfvpoint3D{};
        p.x = 1000 * std::cos(angle);
        p.y = 1000 * std::sin(angle);
        p.z = 0.001 * static_cast<double>(i);
        p.flag = EM_EDGE_VISIBLE;
    }
    return points;
}

void refill(EmBuff &buffer, const std::vector<Vfvpoint3D> &points) {
    EmBuffData(&buffer, points.data(), static_cast<uint32_t>(points.size()), sizeof(Vfvpoint3D), EMBUFF_REPLACE);
}

void BM_ProjectedPolyline(benchmark::State &state) {
    ProjectingHandle handle;
    EmulData *e = handle.emulator();
    if (e == nullptr) {
        state.SkipWithError("the emulator could not be bound");
        return;
    }
    const std::vector<Vfvpoint3D> points = helix(state.range(0));
    EmBuff &buffer = e->pointBuffers[EmObjectBuff];
    // The first drawing grows the emulator's buffers and the second
    // context's element buffer; the measured ones reuse them.
    refill(buffer, points);
    EmulPoly(&buffer, EM_POLY_OPEN, nullptr, 0);
    const Steady before = steadyState(e->second);
    for (auto _ : state) {
        state.PauseTiming();
        refill(buffer, points);
        state.ResumeTiming();
        EmulPoly(&buffer, EM_POLY_OPEN, nullptr, 0);
        benchmark::ClobberMemory();
    }
    checkSteadyState(state, before, e->second);
    const auto n = static_cast<int32_t>(state.range(0));
    const int pieces = static_cast<int>((n - 1 + 32765) / 32766);
    countWork(state, kViews * pieces, kViews * n);
    state.counters["time_per_projected_point"] =
        benchmark::Counter(static_cast<double>(kViews) * static_cast<double>(n),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProjectedPolyline)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly(true);

// The console report of the aggregates, keeping the median time per
// projected point of each polyline size for the summary.
class SummaryReporter : public FailureReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            auto points = run.counters.find("points");
            if (points == run.counters.end() || points->second.value <= 0) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            medianNs_[static_cast<int64_t>(points->second.value) / kViews] = seconds * 1e9 / points->second.value;
        }
        FailureReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\nmedian time per projected point over the repetitions (%d views)\n", kViews);
        std::printf("%12s %12s %8s %8s\n", "points", "ns/point", "ratio", "<= 1.5x");
        double first = 0;
        for (const auto &[n, median] : medianNs_) {
            if (first <= 0) first = median;
            const double ratio = median / first;
            std::printf("%12lld %12.2f %8.2f %8s\n", static_cast<long long>(n), median, ratio,
                        ratio <= kFlatRatio ? "yes" : "no");
        }
    }

private:
    std::map<int64_t, double> medianNs_;
};

}  // namespace

int main(int argc, char **argv) { return runBenchmarks<SummaryReporter>(argc, argv); }
