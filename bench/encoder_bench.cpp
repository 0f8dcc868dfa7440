// The 2.0 encoder benchmark, on handles bound to a 2.0 driver that only
// returns:
// - every one-operand element through its interface function, one
//   benchmark per function, the colour setters also with a direct-colour
//   producer, on a direct-colour driver and on an indexed one;
// - POLYLINE through CLine at 10, 100, 1,000, 10,000 and 32,767 points (the
//   most one element's signed 16-bit count carries), and 100,000 points sent
//   the way a producer sends more: pieces of at most 32,767 points, each
//   after the first starting with the last point of the one before;
// - 100,000 small elements of one enumerated operand through the writer
//   slots, for what the interface function adds;
// each list beside a memcpy of the same output bytes.  Every case runs
// several repetitions and is reported by their median; the summary gives
// the time per element and per point, the ratio to memcpy and whether each
// target was met.  Timing never fails the run: a measured loop that
// allocated does (the process's allocation count, allocation_counter.h,
// must not move, the handle layer's live-block count must stay flat and the
// element buffer must stay the one it was).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kRepetitions = 11;
constexpr double kSecondsPerRepetition = 0.1;
constexpr int kEnumElements = 100000;
constexpr int16_t kEnumElement = 0x516;  // FILL INTERIOR STYLE: one enumerated operand
constexpr uint32_t kPointBytes = sizeof(CgiPoint20);
constexpr int32_t kMostPoints = INT16_MAX;  // CLine's count is a signed 16-bit value
constexpr int32_t kPiecedPoints = 100000;

// Targets.
constexpr double kMostElementNs = 40.0;
constexpr double kMostPolylineRatio = 2.0;
constexpr double kMostPerPointSpread = 1.5;

// A kind-2 driver that answers the version query and otherwise only
// returns; the direct-colour one grants the direct colour selection mode at
// open.
template <bool DirectColour>
int32_t quietDriver(uint32_t, int32_t operation, void *buffer, uint32_t) {
    if (operation == CGI_OP_VERSION) {
        uint32_t version = TWEM_INTERFACE_VERSION;
        std::memcpy(buffer, &version, sizeof version);
    }
    if (DirectColour && operation == CGI_OP_OPEN) {
        static_cast<CgiOpenInfo *>(buffer)->support->word[CGI_SUP_COLOUR_SELECTION] = 1;
    }
    return 0;
}

// How a benchmark's producer and driver take colours.
enum class Colours {
    Indexed,          // the defaults
    Direct,           // a direct-colour producer and driver
    DirectToIndexed,  // a direct-colour producer, an indexed driver: each colour is looked up
};

// A handle bound directly to a quiet driver for one benchmark.
class QuietHandle : public BenchHandle {
public:
    explicit QuietHandle(Colours colours = Colours::Indexed)
        : BenchHandle(colours == Colours::Direct ? quietDriver<true> : quietDriver<false>, 1) {
        bound_ = bound_ && handle_->encoding20 != 0;
        if (bound_ && colours != Colours::Indexed) CSetColrSelMode(handle_, 1);
    }
    ~QuietHandle() {
        if (handle_ != nullptr) C_Term2(handle_, 1);
    }
};

// The one-operand elements, each through its interface function.

enum class OperandKind { Index, Enum, Real, Vdc, LineWidth, EdgeWidth, MarkerSize, Colour };

struct OneOperand {
    const char *name;
    OperandKind kind;
    CGIHANDLE (*withSlot)(CGIHANDLE, const void *);
    CGIHANDLE (*withValue)(CGIHANDLE, int16_t);
};

constexpr OneOperand slotted(const char *name, OperandKind kind, CGIHANDLE (*f)(CGIHANDLE, const void *)) {
    return {name, kind, f, nullptr};
}
constexpr OneOperand enumerated(const char *name, CGIHANDLE (*f)(CGIHANDLE, int16_t)) {
    return {name, OperandKind::Enum, nullptr, f};
}

const OneOperand kOneOperandElements[] = {
    slotted("CSetLineInd", OperandKind::Index, CSetLineInd),
    slotted("CSetLineType", OperandKind::Index, CSetLineType),
    slotted("CSetLineWidth", OperandKind::LineWidth, CSetLineWidth),
    slotted("CSetLineColr", OperandKind::Colour, CSetLineColr),
    slotted("CSetMarkerInd", OperandKind::Index, CSetMarkerInd),
    slotted("CSetMarkerType", OperandKind::Index, CSetMarkerType),
    slotted("CSetMarkerSize", OperandKind::MarkerSize, CSetMarkerSize),
    slotted("CSetMarkerColr", OperandKind::Colour, CSetMarkerColr),
    slotted("CSetTextInd", OperandKind::Index, CSetTextInd),
    slotted("CSetTextFontInd", OperandKind::Index, CSetTextFontInd),
    enumerated("CSetTextPrec", CSetTextPrec),
    slotted("CSetCharExpanFactor", OperandKind::Real, CSetCharExpanFactor),
    slotted("CSetCharSpace", OperandKind::Real, CSetCharSpace),
    slotted("CSetTextColr", OperandKind::Colour, CSetTextColr),
    slotted("CSetCharHt", OperandKind::Vdc, CSetCharHt),
    enumerated("CSetTextPath", CSetTextPath),
    slotted("CSetCharSetInd", OperandKind::Index, CSetCharSetInd),
    slotted("CSetAltCharSetInd", OperandKind::Index, CSetAltCharSetInd),
    slotted("CSetFillInd", OperandKind::Index, CSetFillInd),
    enumerated("CSetFillIntStyle", CSetFillIntStyle),
    slotted("CSetFillColr", OperandKind::Colour, CSetFillColr),
    slotted("CSetFillHatchInd", OperandKind::Index, CSetFillHatchInd),
    slotted("CSetFillPatInd", OperandKind::Index, CSetFillPatInd),
    slotted("CSetEdgeInd", OperandKind::Index, CSetEdgeInd),
    slotted("CSetEdgeType", OperandKind::Index, CSetEdgeType),
    slotted("CSetEdgeWidth", OperandKind::EdgeWidth, CSetEdgeWidth),
    slotted("CSetEdgeColr", OperandKind::Colour, CSetEdgeColr),
    enumerated("CSetEdgeVis", CSetEdgeVis),
    enumerated("CSetLineTypeContinuation", CSetLineTypeContinuation),
    slotted("CSetLineTypeInitOffset", OperandKind::Real, CSetLineTypeInitOffset),
    slotted("CSetRestrTextType", OperandKind::Index, CSetRestrTextType),
    enumerated("CSetEdgeTypeContinuation", CSetEdgeTypeContinuation),
    slotted("CSetEdgeTypeInitOffset", OperandKind::Real, CSetEdgeTypeInitOffset),
    slotted("CSetSymbolLibIndex", OperandKind::Index, CSetSymbolLibIndex),
    slotted("CSetSymbolColr", OperandKind::Colour, CSetSymbolColr),
    slotted("CSetAuxColr", OperandKind::Colour, CSetAuxColr),
    enumerated("CSetTran", CSetTran),
    enumerated("CSetClipInd", CSetClipInd),
    slotted("CSetMiterLimit", OperandKind::Real, CSetMiterLimit),
    enumerated("C_SetLineCapType", C_SetLineCapType),
    enumerated("C_SetLineJoinType", C_SetLineJoinType),
    enumerated("C_SetEdgeJoinType", C_SetEdgeJoinType),
};

// A width slot by its spec mode: a real when scaled, a VDC value otherwise.
void widthSlot(CGIHANDLE h, uint16_t specMode, void *slot) {
    if (specMode == 1) {
        _CDOUBLE_to_Creal(h, slot, 1.5);
    } else {
        _CDOUBLE_to_Cvdc(h, slot, 12.0);
    }
}

// The operand slot of a one-operand element as a producer fills it.
void operandSlot(CGIHANDLE h, OperandKind kind, Colours colours, void *slot) {
    switch (kind) {
    case OperandKind::Index: _CLONG_to_Cix(h, slot, 1); break;
    case OperandKind::Enum: break;
    case OperandKind::Real: _CDOUBLE_to_Creal(h, slot, 1.5); break;
    case OperandKind::Vdc: _CDOUBLE_to_Cvdc(h, slot, 12.0); break;
    case OperandKind::LineWidth: widthSlot(h, h->lineWidthSpecMode, slot); break;
    case OperandKind::EdgeWidth: widthSlot(h, h->edgeWidthSpecMode, slot); break;
    case OperandKind::MarkerSize: widthSlot(h, h->markerSizeSpecMode, slot); break;
    case OperandKind::Colour:
        if (colours != Colours::Indexed) {
            const uint8_t rgb[3] = {200, 100, 50};
            _Vcd_to_Ccd(h, rgb, slot);
        } else {
            _CLONG_to_Cci(h, slot, 1);
        }
        break;
    }
}

void encodeOneOperand(benchmark::State &state, const OneOperand *element, Colours colours) {
    QuietHandle h(colours);
    if (!h.bound()) {
        state.SkipWithError("the quiet driver could not be bound");
        return;
    }
    alignas(8) uint8_t slot[sizeof(CgiColrSpec)] = {};
    operandSlot(h.get(), element->kind, colours, slot);
    const int16_t value = 1;
    auto send = [&] {
        if (element->withSlot != nullptr) {
            element->withSlot(h.get(), slot);
        } else {
            element->withValue(h.get(), value);
        }
    };
    send();  // the buffer has the size it needs from here on
    const Steady before = steadyState(h.get());
    for (auto _ : state) send();
    checkSteadyState(state, before, h.get());
    countWork(state, 1);
}

// POLYLINE.

// Integer VDC point slots (the default VDC type and precision).
std::vector<Cvpoint> pointSlots(int32_t n) {
    std::vector<Cvpoint> slots(size_t(n), Cvpoint{});
    for (int32_t i = 0; i < n; ++i) {
        slots[size_t(i)].x.vdc16 = int16_t(i % 30000);
        slots[size_t(i)].y.vdc16 = int16_t(-(i % 20000));
    }
    return slots;
}

// The pieces a list of n points goes out in: at most kMostPoints points
// each, each piece after the first starting with the last point of the one
// before, so that no segment is lost.
struct Piece {
    int32_t first;
    int16_t count;
};

std::vector<Piece> piecesOf(int32_t n) {
    std::vector<Piece> pieces;
    int32_t first = 0;
    do {
        int32_t count = std::min(n - first, kMostPoints);
        pieces.push_back({first, int16_t(count)});
        first += count - 1;
    } while (first + 1 < n);
    return pieces;
}

void encodePolyline(benchmark::State &state, int32_t n) {
    QuietHandle h;
    if (!h.bound()) {
        state.SkipWithError("the quiet driver could not be bound");
        return;
    }
    std::vector<Cvpoint> slots = pointSlots(n);
    std::vector<Piece> pieces = piecesOf(n);
    auto send = [&] {
        for (const Piece &piece : pieces) CLine(h.get(), piece.count, &slots[size_t(piece.first)]);
    };
    send();  // the buffer has the size it needs from here on
    const Steady before = steadyState(h.get());
    for (auto _ : state) send();
    checkSteadyState(state, before, h.get());
    countWork(state, int(pieces.size()), n);
}

// The elements' bytes, header and points, copied piece by piece.
void copyPolyline(benchmark::State &state, int32_t n) {
    std::vector<Piece> pieces = piecesOf(n);
    size_t most = CGI_ELEMENT_HEADER_SIZE + size_t(pieces.front().count) * kPointBytes;
    std::vector<uint8_t> source(most, 1);
    std::vector<uint8_t> target(most);
    for (auto _ : state) {
        for (const Piece &piece : pieces) {
            std::memcpy(target.data(), source.data(), CGI_ELEMENT_HEADER_SIZE + size_t(piece.count) * kPointBytes);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
    }
    countWork(state, int(pieces.size()), n);
}

// One-enum elements through the writer slots.

void encodeEnumElements(benchmark::State &state) {
    QuietHandle h;
    if (!h.bound()) {
        state.SkipWithError("the quiet driver could not be bound");
        return;
    }
    CgiContext *c = h.get();
    const CgiWriter *writers = c->writers;
    const int16_t value = 1;
    const Steady before = steadyState(h.get());
    for (auto _ : state) {
        for (int i = 0; i < kEnumElements; ++i) {
            writers[CGI_W_HEADER].header(c, kEnumElement);
            writers[CGI_W_ENUM].put(c, 1, &value);
            writers[CGI_W_END].end(c);
        }
    }
    checkSteadyState(state, before, h.get());
    countWork(state, kEnumElements);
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
    countWork(state, kEnumElements);
}

// Registration, and the names the summary finds the cases by.

const int32_t kPolylineSizes[] = {10, 100, 1000, 10000, kMostPoints, kPiecedPoints};

std::string polylineName(const char *road, int32_t n) {
    return std::string(road) + "/polyline_" + std::to_string(n);
}

constexpr Colours kColourModes[] = {Colours::Indexed, Colours::Direct, Colours::DirectToIndexed};

const char *colourSuffix(Colours colours) {
    switch (colours) {
    case Colours::Direct: return "/direct_colour";
    case Colours::DirectToIndexed: return "/direct_to_indexed";
    default: return "";
    }
}

const char *colourLabel(Colours colours) {
    switch (colours) {
    case Colours::Direct: return " (direct colour)";
    case Colours::DirectToIndexed: return " (direct to an indexed driver)";
    default: return "";
    }
}

std::string elementName(const OneOperand &element, Colours colours) {
    return std::string("element/") + element.name + colourSuffix(colours);
}

// The fastest repetition beside the median, for how noisy the machine was.
double fastest(const std::vector<double> &values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

void repeated(benchmark::internal::Benchmark *b) {
    b->Repetitions(kRepetitions)->MinTime(kSecondsPerRepetition)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", fastest);
}

void registerBenchmarks() {
    for (int32_t n : kPolylineSizes) {
        auto unit = n >= 10000 ? benchmark::kMicrosecond : benchmark::kNanosecond;
        repeated(benchmark::RegisterBenchmark(polylineName("encode", n).c_str(), encodePolyline, n)->Unit(unit));
        repeated(benchmark::RegisterBenchmark(polylineName("memcpy", n).c_str(), copyPolyline, n)->Unit(unit));
    }
    for (const OneOperand &element : kOneOperandElements) {
        for (Colours colours : kColourModes) {
            if (colours != Colours::Indexed && element.kind != OperandKind::Colour) continue;
            repeated(benchmark::RegisterBenchmark(elementName(element, colours).c_str(), encodeOneOperand, &element,
                                                  colours));
        }
    }
    repeated(benchmark::RegisterBenchmark("writers/enum_elements", encodeEnumElements)->Unit(benchmark::kMillisecond));
    repeated(benchmark::RegisterBenchmark("memcpy/enum_elements", copyEnumElements)->Unit(benchmark::kMillisecond));
}

// The console report, then the summary from the medians.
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
            // One figure per case: the median of its repetitions (or the
            // run itself when repetitions were turned off), and the fastest
            // repetition.
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            if (!single && !median && !least) continue;
            auto elements = run.counters.find("elements");
            if (elements == run.counters.end() || elements->second.value <= 0) continue;
            double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            Figure &figure = figures_[run.run_name.function_name];
            if (least) {
                figure.fastestNs = ns;
                continue;
            }
            figure.iterationNs = ns;
            if (single) figure.fastestNs = ns;
            figure.elements = elements->second.value;
            auto points = run.counters.find("points");
            figure.points = points != run.counters.end() ? points->second.value : 0;
        }
    }

    void printSummary() const {
        printPolylines();
        printElements();
    }

    bool failed() const { return failed_; }

private:
    struct Figure {
        double iterationNs = 0;  // the median
        double fastestNs = 0;
        double elements = 0;
        double points = 0;
    };

    const Figure *find(const std::string &name) const {
        auto found = figures_.find(name);
        return found == figures_.end() ? nullptr : &found->second;
    }

    static const char *verdict(bool met) { return met ? "met" : "NOT MET"; }

    void printPolylines() const {
        std::printf("\nPOLYLINE through CLine: median of %d repetitions (fastest in brackets)\n", kRepetitions);
        std::printf("%8s %8s %22s %10s %22s %14s %10s %10s  %s\n", "points", "elements", "encode ns", "ns/point",
                    "memcpy ns", "ratio", "added/pt", "memcpy/pt", "target");
        // The cost each point adds beyond the smallest list, whose time is
        // the element's fixed cost, beside what it adds to the memcpy.  The
        // memcpy's own cost per byte grows once the lists leave the first
        // cache level, so flat means: from 100 points on, the ratio to the
        // memcpy of the same bytes stays within the spread.
        const Figure *fewestEncode = find(polylineName("encode", kPolylineSizes[0]));
        const Figure *fewestCopy = find(polylineName("memcpy", kPolylineSizes[0]));
        double leastAdded = 0, mostAdded = 0, leastRatio = 0, mostRatio = 0, leastFastest = 0, mostFastest = 0;
        for (int32_t n : kPolylineSizes) {
            const Figure *encode = find(polylineName("encode", n));
            const Figure *copy = find(polylineName("memcpy", n));
            if (encode == nullptr || copy == nullptr) continue;
            double ratio = copy->iterationNs > 0 ? encode->iterationNs / copy->iterationNs : 0.0;
            double fastestRatio = copy->fastestNs > 0 ? encode->fastestNs / copy->fastestNs : 0.0;
            double added = 0, copyAdded = 0;
            if (fewestEncode != nullptr && fewestCopy != nullptr && n > kPolylineSizes[0]) {
                added = (encode->iterationNs - fewestEncode->iterationNs) / (n - kPolylineSizes[0]);
                copyAdded = (copy->iterationNs - fewestCopy->iterationNs) / (n - kPolylineSizes[0]);
                leastAdded = leastAdded == 0 ? added : std::min(leastAdded, added);
                mostAdded = std::max(mostAdded, added);
                leastRatio = leastRatio == 0 ? ratio : std::min(leastRatio, ratio);
                mostRatio = std::max(mostRatio, ratio);
                leastFastest = leastFastest == 0 ? fastestRatio : std::min(leastFastest, fastestRatio);
                mostFastest = std::max(mostFastest, fastestRatio);
            }
            std::string target;
            if (n == 10) {
                target = "under 40 ns: " + std::string(verdict(encode->iterationNs < kMostElementNs));
            } else if (n == 1000) {
                target = "at most 2x memcpy: " + std::string(verdict(ratio <= kMostPolylineRatio));
            }
            std::printf("%8d %8.0f %11.1f (%8.1f) %10.3f %11.1f (%8.1f) %5.2f (%5.2f) %10.3f %10.3f  %s\n", n,
                        encode->elements, encode->iterationNs, encode->fastestNs, encode->iterationNs / n,
                        copy->iterationNs, copy->fastestNs, ratio, fastestRatio, added, copyAdded, target.c_str());
        }
        if (leastAdded > 0 && leastRatio > 0) {
            std::printf("cost each point adds, %d to %d points: %.3f to %.3f ns (spread %.2fx); ratio to memcpy "
                        "%.2f to %.2f (spread %.2fx, flat within %.1fx: %s; of the fastest repetitions %.2f to "
                        "%.2f, spread %.2fx)\n",
                        kPolylineSizes[1], kPiecedPoints, leastAdded, mostAdded, mostAdded / leastAdded, leastRatio,
                        mostRatio, mostRatio / leastRatio, kMostPerPointSpread,
                        verdict(mostRatio / leastRatio <= kMostPerPointSpread), leastFastest, mostFastest,
                        mostFastest / leastFastest);
        }
    }

    void printElements() const {
        std::printf("\nOne-operand elements through their interface functions: median of %d repetitions\n",
                    kRepetitions);
        std::printf("%-48s %12s %12s  %s\n", "function", "ns/element", "(fastest)", "under 40 ns");
        int met = 0, measured = 0;
        double most = 0;
        for (const OneOperand &element : kOneOperandElements) {
            for (Colours colours : kColourModes) {
                if (colours != Colours::Indexed && element.kind != OperandKind::Colour) continue;
                const Figure *figure = find(elementName(element, colours));
                if (figure == nullptr) continue;
                double ns = figure->iterationNs / figure->elements;
                ++measured;
                met += ns < kMostElementNs ? 1 : 0;
                most = std::max(most, ns);
                std::string label = std::string(element.name) + colourLabel(colours);
                std::printf("%-48s %12.2f %12.2f  %s\n", label.c_str(), ns, figure->fastestNs / figure->elements,
                            verdict(ns < kMostElementNs));
            }
        }
        std::printf("%d of %d under 40 ns; the slowest %.2f ns\n", met, measured, most);
        const Figure *writers = find("writers/enum_elements");
        const Figure *copy = find("memcpy/enum_elements");
        if (writers != nullptr && copy != nullptr) {
            std::printf("one-enum element through the writer slots: %.2f ns (memcpy of its operand %.2f ns)\n",
                        writers->iterationNs / writers->elements, copy->iterationNs / copy->elements);
        }
    }

    std::map<std::string, Figure> figures_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char **argv) {
    registerBenchmarks();
    return runBenchmarks<SummaryReporter>(argc, argv, Repetitions::Interleaved);
}
