// Curve flattening through the emulator: cubic poly-Beziers, poly-splines,
// NURBS curves, circles, ellipses on skewed conjugate diameters and
// elliptical arcs written through the interface functions on a handle
// bound through the emulator to a driver that draws none of them (so every
// curve arrives as polylines; arcs as Bezier segments flattened in turn)
// and otherwise only returns, counting the points it receives.  Each case
// writes a picture body of 1 to 1,024 curves; the figures to read are points_per_second (points the driver
// received) and time_per_curve, which stays flat as the curve count grows
// when flattening costs the same for every curve; allocations_per_curve
// counts the heap allocations of the measured loop (allocation_counter.h),
// 0 once the emulator's reusable blocks have the size the curves need.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_support.h"

namespace {

// Points the driver received in polylines since the counter was reset.
uint64_t pointsReceived = 0;

constexpr int32_t kPolylineCode = 0x401;
constexpr uint32_t kPointOperandBytes = 24;  // a 2.0 point: x, y, flag and pad

// A kind-2 driver that draws everything but the curves, and counts the
// points of each polyline it is sent.
int32_t countingDriver(uint32_t, int32_t operation, void *buffer, uint32_t) {
    if (operation == CGI_OP_VERSION) {
        uint32_t version = TWEM_INTERFACE_VERSION;
        std::memcpy(buffer, &version, sizeof version);
    } else if (operation == CGI_OP_OPEN) {
        auto *open = static_cast<CgiOpenInfo *>(buffer);
        if (open->support != nullptr) {
            for (uint32_t &word : open->support->word) word = 0xFFFFFFFFu;
            open->support->word[CGI_SUP_RESOLUTION] = 200;
            for (int w : {CGI_SUP_NUBS, CGI_SUP_NURBS, CGI_SUP_POLY_BEZIER, CGI_SUP_POLY_SPLINE, CGI_SUP_CIRCLE,
                          CGI_SUP_ELLIPSE, CGI_SUP_ELLIPTICAL_ARC})
                open->support->word[w] = 0;
        }
        if (open->hatchFlags != nullptr) std::memset(open->hatchFlags, 1, CGI_HATCH_FLAGS);
    } else if (operation == CGI_OP_WRITE && buffer != nullptr) {
        int32_t code = 0;
        uint32_t length = 0;
        std::memcpy(&code, buffer, sizeof code);
        std::memcpy(&length, static_cast<const uint8_t *>(buffer) + 4, sizeof length);
        if (code == kPolylineCode) pointsReceived += length / kPointOperandBytes;
    }
    return 0;
}

// Integer VDC point slots (the producer's default) on a wave across the
// picture.
std::vector<Cvpoint> wave(int n) {
    std::vector<Cvpoint> slots(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        slots[static_cast<size_t>(i)].x.vdc16 = static_cast<int16_t>(500 + 9000 * i / (n - 1));
        slots[static_cast<size_t>(i)].y.vdc16 = static_cast<int16_t>(5000 + 3000 * std::sin(i * 1.3));
    }
    return slots;
}

CgiIntSlot intSlot(int32_t value) {
    CgiIntSlot slot{};
    slot.i32 = value;
    return slot;
}

Cvpoint pointSlot(int16_t x, int16_t y) {
    Cvpoint slot{};
    slot.x.vdc16 = x;
    slot.y.vdc16 = y;
    return slot;
}

CgiRealSlot vdcSlot(int16_t value) {
    CgiRealSlot slot{};
    slot.vdc16 = value;
    return slot;
}

// The operands of the three curves.
struct Curves {
    std::vector<Cvpoint> bezier = wave(1 + 3 * 4);  // four cubic segments
    std::vector<Cvpoint> spline = wave(16);
    std::vector<Cvpoint> control = wave(8);
    std::vector<double> knots{0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};  // clamped cubic over 8 points
    std::vector<double> weights{1, 0.5, 2, 1, 1, 0.7, 1.5, 1};
    double range[2] = {0, 5};
    Cvpoint centre = pointSlot(5000, 5000);
    CgiRealSlot radius = vdcSlot(3000);
    // Conjugate diameter end points (3000, 1000) and (-1000, 2500) from the
    // centre: an ellipse whose axes lie across both.
    Cvpoint diameters[2] = {pointSlot(8000, 6000), pointSlot(4000, 7500)};
    // Three quarters of a turn, from the right round to straight down.
    CgiRealSlot vectors[4] = {vdcSlot(1), vdcSlot(0), vdcSlot(0), vdcSlot(-1)};
};

const Curves &curves() {
    static const Curves data;
    return data;
}

enum class Kind { CubicBezier, PolySpline, Nurbs, Circle, Ellipse, EllipticalArc };

void writeCurve(CGIHANDLE h, Kind kind) {
    const Curves &c = curves();
    switch (kind) {
    case Kind::CubicBezier: {
        const CgiIntSlot n = intSlot(static_cast<int32_t>(c.bezier.size())), degree = intSlot(3);
        C_PolyBezier(h, &n, c.bezier.data(), &degree);
        break;
    }
    case Kind::PolySpline: {
        const CgiIntSlot n = intSlot(static_cast<int32_t>(c.spline.size()));
        C_PolySpline(h, &n, c.spline.data());
        break;
    }
    case Kind::Nurbs: {
        const CgiIntSlot order = intSlot(4), n = intSlot(static_cast<int32_t>(c.control.size()));
        CNURB(h, &order, &n, c.control.data(), c.knots.data(), &c.range[0], &c.range[1], c.weights.data());
        break;
    }
    case Kind::Circle:
        CCirc(h, &c.centre, &c.radius);
        break;
    case Kind::Ellipse:
        CEllip(h, &c.centre, c.diameters);
        break;
    case Kind::EllipticalArc:
        CEllipArc(h, &c.centre, c.diameters, c.vectors);
        break;
    }
}

// A producer bound through the emulator to the counting driver, inside an
// open picture body of integer VDC 0 to 10,000.
class EmulatedPicture : public BenchHandle {
public:
    EmulatedPicture() : BenchHandle(countingDriver, 0) {
        if (!bound_) return;
        Cvpoint extent[2] = {};
        extent[1].x.vdc16 = 10000;
        extent[1].y.vdc16 = 10000;
        C_OpenDevice(handle_, "bench");
        C_BeginPic(handle_, "curves");
        CSetVDCExtent(handle_, extent);
        C_BeginPicBody(handle_);
    }
    ~EmulatedPicture() {
        if (!bound_) return;
        C_EndPic(handle_);
        C_CloseDevice(handle_);
        C_Term(handle_);
    }
};

void flatten(benchmark::State &state, Kind kind) {
    EmulatedPicture picture;
    if (!picture.bound()) {
        state.SkipWithError("the counting driver could not be bound");
        return;
    }
    const auto count = static_cast<int>(state.range(0));
    writeCurve(picture.get(), kind);
    pointsReceived = 0;
    uint64_t curvesWritten = 0;
    const AllocationCount before = allocationCount();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) writeCurve(picture.get(), kind);
        curvesWritten += static_cast<uint64_t>(count);
    }
    const AllocationCount heap = allocationsBetween(before, allocationCount());
    state.counters["allocations_per_curve"] = double(heap.allocations) / double(curvesWritten);
    if (pointsReceived == 0) {
        state.SkipWithError("the driver received no polyline: the curves were not flattened");
        return;
    }
    state.counters["points_per_curve"] = double(pointsReceived) / double(curvesWritten);
    state.counters["points_per_second"] = benchmark::Counter(double(pointsReceived), benchmark::Counter::kIsRate);
    state.counters["time_per_curve"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void cubicBezier(benchmark::State &state) { flatten(state, Kind::CubicBezier); }
void polySpline(benchmark::State &state) { flatten(state, Kind::PolySpline); }
void nurbs(benchmark::State &state) { flatten(state, Kind::Nurbs); }
void circle(benchmark::State &state) { flatten(state, Kind::Circle); }
void ellipse(benchmark::State &state) { flatten(state, Kind::Ellipse); }
void ellipticalArc(benchmark::State &state) { flatten(state, Kind::EllipticalArc); }

BENCHMARK(cubicBezier)->RangeMultiplier(8)->Range(1, 1024);
BENCHMARK(polySpline)->RangeMultiplier(8)->Range(1, 1024);
BENCHMARK(nurbs)->RangeMultiplier(8)->Range(1, 1024);
BENCHMARK(circle)->RangeMultiplier(8)->Range(1, 1024);
BENCHMARK(ellipse)->RangeMultiplier(8)->Range(1, 1024);
BENCHMARK(ellipticalArc)->RangeMultiplier(8)->Range(1, 1024);

}  // namespace

int main(int argc, char **argv) {
    return runBenchmarks<FailureReporter>(argc, argv);
}
