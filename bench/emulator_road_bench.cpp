// The emulator road beside the direct one: a mixed stream of elements
// (attributes, colours, POLYLINE and POLYGON of 10 and 1,000 points) written
// through the interface functions on a handle bound directly to a driver
// that only returns, and on a handle bound through the emulator to the same
// driver.  Per element kind, with a driver whose support words say it does
// everything (nothing is emulated or recorded); and whole pictures, with
// those words and with the default ones (the emulator then records the
// picture and replays it at the end), beside the floor under any recording:
// the picture's bytes copied into memory and back.  A LINE COLOUR kind
// cycling through 4,096 colours shows the emulator's palette at that size.
// Each case runs several times; the summary gives the median time per
// element, the ratio of the emulator's road to the direct one and whether
// it is within 2x (timing never fails a run).  A run fails when a measured loop of single elements allocated or
// freed heap memory (allocation_counter.h), or when a picture allocated
// more with more elements in it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kRepetitions = 7;
constexpr double kTargetRatio = 2.0;
// Mixed streams in a small and in a large benchmark picture; the allocation
// check compares each picture with one of twice as many streams.
constexpr int kSmallPicture = 20;
constexpr int kLargePicture = 200;

enum class Binding { Direct, Emulated };
enum class Words {
    All,       // every function in every state, colours and fonts as requested
    Defaults,  // the library's defaults: colours and fonts by index, so the emulator records
};

// The support words the quiet driver states at open.
Words driverWords = Words::All;

// A kind-2 driver that answers the version query, states its support words
// at open and otherwise only returns.
int32_t quietDriver(uint32_t, int32_t operation, void *buffer, uint32_t) {
    if (operation == CGI_OP_VERSION) {
        uint32_t version = TWEM_INTERFACE_VERSION;
        std::memcpy(buffer, &version, sizeof version);
    } else if (operation == CGI_OP_OPEN && driverWords == Words::All) {
        auto *open = static_cast<CgiOpenInfo *>(buffer);
        if (open->support != nullptr) {
            for (uint32_t &word : open->support->word) word = 0xFFFFFFFFu;
        }
        if (open->hatchFlags != nullptr) std::memset(open->hatchFlags, 1, CGI_HATCH_FLAGS);
    }
    return 0;
}

// The quiet driver that also notes the length of every element it is sent
// (the copying floor below takes a picture's lengths from it).
std::vector<uint32_t> *elementLengths = nullptr;
int32_t measuringDriver(uint32_t instance, int32_t operation, void *buffer, uint32_t length) {
    if (operation == CGI_OP_WRITE && elementLengths != nullptr) elementLengths->push_back(length);
    return quietDriver(instance, operation, buffer, length);
}

// Integer VDC point slots (the producer's default VDC type and precision)
// around a circle, so that no two neighbours coincide.
std::vector<Cvpoint> pointSlots(int n) {
    std::vector<Cvpoint> slots(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double angle = 6.283185307179586 * i / n;
        slots[size_t(i)].x.vdc16 = static_cast<int16_t>(5000 + 4000 * std::cos(angle));
        slots[size_t(i)].y.vdc16 = static_cast<int16_t>(5000 + 4000 * std::sin(angle));
    }
    return slots;
}

CgiColrSpec rgb(uint8_t r, uint8_t g, uint8_t b) {
    CgiColrSpec colour{};
    colour.model = CGI_COLR_RGB;
    colour.tint.i16 = 100;
    colour.component[0].u8 = r;
    colour.component[1].u8 = g;
    colour.component[2].u8 = b;
    return colour;
}

// Distinct colours the palette kind cycles through.
constexpr int kPaletteColours = 4096;

// The operands of the mixed stream, and the colours of the palette kind.
struct StreamData {
    std::vector<Cvpoint> points10 = pointSlots(10);
    std::vector<Cvpoint> points1000 = pointSlots(1000);
    CgiIntSlot lineType{};
    CgiRealSlot lineWidth{};
    CgiColrSpec lineColour = rgb(200, 30, 40);
    CgiColrSpec fillColour = rgb(10, 120, 250);
    std::vector<CgiColrSpec> paletteColours;
    StreamData() {
        lineType.i16 = 2;
        lineWidth.vdc16 = 12;
        for (int i = 0; i < kPaletteColours; ++i)
            paletteColours.push_back(rgb(uint8_t(i), uint8_t(7 + 16 * (i >> 8)), uint8_t(99)));
    }
};

const StreamData &streamData() {
    static const StreamData data;
    return data;
}

// One element kind, written through its interface function; the first
// `warmUp` elements give the element buffers and the emulator's palette the
// size they keep.
struct ElementKind {
    const char *name;
    const char *label;
    void (*write)(CGIHANDLE h, const StreamData &d);
    int warmUp = 3;
};

const ElementKind kKinds[] = {
    {"line_type", "LINE TYPE", [](CGIHANDLE h, const StreamData &d) { CSetLineType(h, &d.lineType); }},
    {"line_width", "LINE WIDTH", [](CGIHANDLE h, const StreamData &d) { CSetLineWidth(h, &d.lineWidth); }},
    {"fill_style", "INTERIOR STYLE", [](CGIHANDLE h, const StreamData &) { CSetFillIntStyle(h, 1); }},
    {"line_colour", "LINE COLOUR", [](CGIHANDLE h, const StreamData &d) { CSetLineColr(h, &d.lineColour); }},
    {"fill_colour", "FILL COLOUR", [](CGIHANDLE h, const StreamData &d) { CSetFillColr(h, &d.fillColour); }},
    {"polyline_10", "POLYLINE of 10", [](CGIHANDLE h, const StreamData &d) { CLine(h, 10, d.points10.data()); }},
    {"polyline_1000", "POLYLINE of 1,000",
     [](CGIHANDLE h, const StreamData &d) { CLine(h, 1000, d.points1000.data()); }},
    {"polygon_10", "POLYGON of 10", [](CGIHANDLE h, const StreamData &d) { CPolygon(h, 10, d.points10.data()); }},
    {"polygon_1000", "POLYGON of 1,000",
     [](CGIHANDLE h, const StreamData &d) { CPolygon(h, 1000, d.points1000.data()); }},
};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));

// Not in the mixed stream: LINE COLOUR cycling through kPaletteColours
// colours, so that through the emulator each colour is looked up in a
// palette of that many (the producer's writer collects every colour it
// writes into the emulator's picture palette).
const ElementKind kPaletteKind = {"line_colour_4096", "LINE COLOUR, 4,096 colours",
                                  [](CGIHANDLE h, const StreamData &d) {
                                      static size_t next = 0;
                                      CSetLineColr(h, &d.paletteColours[next]);
                                      next = (next + 1) % d.paletteColours.size();
                                  },
                                  kPaletteColours + 3};

void writeMixedStream(CGIHANDLE h) {
    for (const ElementKind &kind : kKinds) kind.write(h, streamData());
}

// A producer handle bound to the quiet driver, directly or through the
// emulator, with the colour selection mode of the stream's colours.
class ProducerHandle : public BenchHandle {
public:
    ProducerHandle(Binding binding, Words words, CgiDriverEntry2 driver = quietDriver)
        : BenchHandle(boundWith(words, driver), binding == Binding::Direct ? 1 : 0) {}
    ~ProducerHandle() {
        if (bound_) C_Term(handle_);
    }

private:
    // The driver's support words are set before the binding asks for them.
    static CgiDriverEntry2 boundWith(Words words, CgiDriverEntry2 driver) {
        driverWords = words;
        return driver;
    }
};

// A metafile's start as a producer writes it: its descriptors name the VDC
// type (integer, at the default precision of 16 bits).
void beginMetafile(CGIHANDLE h) {
    CgiIntSlot version{};
    version.i16 = 1;
    C_OpenDevice(h, "bench");
    C_MFVersion(h, &version);
    C_MFDesc(h, "the emulator road");
    CSetVDCType(h, 0);
}

void beginPicture(CGIHANDLE h) {
    Cvpoint extent[2] = {};
    extent[1].x.vdc16 = 10000;
    extent[1].y.vdc16 = 10000;
    C_BeginPic(h, "picture");
    CSetColrSelMode(h, 3);
    CSetVDCExtent(h, extent);
    C_BeginPicBody(h);
}

void endPicture(CGIHANDLE h) { C_EndPic(h); }
void endMetafile(CGIHANDLE h) { C_CloseDevice(h); }

// A whole metafile of one picture holding `streams` mixed streams.
void writeMetafile(CGIHANDLE h, int streams) {
    beginMetafile(h);
    beginPicture(h);
    for (int i = 0; i < streams; ++i) writeMixedStream(h);
    endPicture(h);
    endMetafile(h);
}

constexpr int kPictureFrameElements = 10;  // metafile and picture delimiters and descriptors

// Writes one element kind, or the whole mixed stream (kind null), inside an
// open picture body.
void streamElements(benchmark::State &state, Binding binding, const ElementKind *kind) {
    ProducerHandle producer(binding, Words::All);
    if (!producer.bound()) {
        state.SkipWithError("the quiet driver could not be bound");
        return;
    }
    CGIHANDLE h = producer.get();
    beginMetafile(h);
    beginPicture(h);
    const StreamData &data = streamData();
    auto write = [&] {
        if (kind == nullptr)
            writeMixedStream(h);
        else
            kind->write(h, data);
    };
    // The element buffers and the palette have the size they keep from here on.
    const int warmUp = kind != nullptr ? kind->warmUp : ElementKind{}.warmUp;
    for (int i = 0; i < warmUp; ++i) write();
    const Steady before = steadyState();
    for (auto _ : state) write();
    checkSteadyState(state, before);
    endPicture(h);
    endMetafile(h);
    countWork(state, kind == nullptr ? kKindCount : 1);
}

AllocationCount metafileAllocations(CGIHANDLE h, int streams) {
    const AllocationCount before = allocationCount();
    writeMetafile(h, streams);
    return allocationsBetween(before, allocationCount());
}

// Whole metafiles of one picture.  A picture allocates what its recording
// needs (its temporary files), the same however many elements it holds once
// the blocks the recording keeps have grown: the larger picture is written
// once before the two are compared.
void streamPictures(benchmark::State &state, Binding binding, Words words, int streams) {
    ProducerHandle producer(binding, words);
    if (!producer.bound()) {
        state.SkipWithError("the quiet driver could not be bound");
        return;
    }
    CGIHANDLE h = producer.get();
    writeMetafile(h, streams);
    const uint32_t liveBefore = twemLiveBlocks();
    for (auto _ : state) writeMetafile(h, streams);
    const uint32_t liveAfter = twemLiveBlocks();
    writeMetafile(h, 2 * streams);
    const AllocationCount small = metafileAllocations(h, streams);
    const AllocationCount large = metafileAllocations(h, 2 * streams);
    state.counters["allocations_per_picture"] = double(small.allocations);
    if (large.allocations != small.allocations || large.releases != small.releases) {
        state.SkipWithError("a picture with more elements allocated more");
    } else if (liveAfter != liveBefore) {
        state.SkipWithError("pictures changed the live memory blocks");
    }
    countWork(state, streams * kKindCount + kPictureFrameElements);
}

// The least any recording of a picture can cost: its elements' bytes (as the
// direct binding sends them) copied one element at a time into a block kept
// from picture to picture, then read back out of it one element at a time.
// A recorded picture does this and more: it is stored while it is written
// and replayed through the emulator at its end.
void copyPictureBytes(benchmark::State &state, int streams) {
    std::vector<uint32_t> lengths;
    {
        ProducerHandle producer(Binding::Direct, Words::Defaults, measuringDriver);
        if (!producer.bound()) {
            state.SkipWithError("the quiet driver could not be bound");
            return;
        }
        elementLengths = &lengths;
        writeMetafile(producer.get(), streams);
        elementLengths = nullptr;
    }
    size_t total = 0;
    uint32_t longest = 0;
    for (uint32_t length : lengths) {
        total += length;
        longest = std::max(longest, length);
    }
    std::vector<uint8_t> element(longest, 0x5A), kept(total), readBack(longest);
    for (auto _ : state) {
        size_t at = 0;
        for (uint32_t length : lengths) {
            std::memcpy(kept.data() + at, element.data(), length);
            at += length;
        }
        benchmark::ClobberMemory();
        at = 0;
        for (uint32_t length : lengths) {
            std::memcpy(readBack.data(), kept.data() + at, length);
            benchmark::DoNotOptimize(readBack.data());
            at += length;
        }
    }
    state.counters["bytes_per_picture"] = double(total);
    countWork(state, streams * kKindCount + kPictureFrameElements);
}

std::string kindRun(const char *road, const char *kind) { return std::string(road) + "/" + kind; }

// Every case runs kRepetitions times; the console shows the aggregates.
benchmark::internal::Benchmark *repeated(benchmark::internal::Benchmark *b) { return b->Repetitions(kRepetitions); }

void registerBenchmarks() {
    auto registerKind = [](const ElementKind &kind) {
        repeated(benchmark::RegisterBenchmark(kindRun("direct", kind.name).c_str(), streamElements, Binding::Direct,
                                              &kind));
        repeated(benchmark::RegisterBenchmark(kindRun("emulator", kind.name).c_str(), streamElements,
                                              Binding::Emulated, &kind));
    };
    for (const ElementKind &kind : kKinds) registerKind(kind);
    registerKind(kPaletteKind);
    const ElementKind *mixed = nullptr;
    repeated(benchmark::RegisterBenchmark("direct/mixed_stream", streamElements, Binding::Direct, mixed));
    repeated(benchmark::RegisterBenchmark("emulator/mixed_stream", streamElements, Binding::Emulated, mixed));
    for (const auto &[size, streams] : {std::pair{"small", kSmallPicture}, std::pair{"large", kLargePicture}}) {
        const std::string suffix = std::string("_") + size;
        repeated(benchmark::RegisterBenchmark(("direct/picture" + suffix).c_str(), streamPictures, Binding::Direct,
                                              Words::Defaults, streams))
            ->Unit(benchmark::kMicrosecond);
        repeated(benchmark::RegisterBenchmark(("emulator/picture_not_recorded" + suffix).c_str(), streamPictures,
                                              Binding::Emulated, Words::All, streams))
            ->Unit(benchmark::kMicrosecond);
        repeated(benchmark::RegisterBenchmark(("emulator/picture_recorded" + suffix).c_str(), streamPictures,
                                              Binding::Emulated, Words::Defaults, streams))
            ->Unit(benchmark::kMicrosecond);
        repeated(benchmark::RegisterBenchmark(("floor/picture_copied" + suffix).c_str(), copyPictureBytes, streams))
            ->Unit(benchmark::kMicrosecond);
    }
}

struct Comparison {
    std::string label;
    std::string direct;
    std::string emulated;
};

std::vector<Comparison> comparisons() {
    std::vector<Comparison> list;
    for (const ElementKind &kind : kKinds)
        list.push_back({kind.label, kindRun("direct", kind.name), kindRun("emulator", kind.name)});
    list.push_back({kPaletteKind.label, kindRun("direct", kPaletteKind.name), kindRun("emulator", kPaletteKind.name)});
    list.push_back({"mixed stream", "direct/mixed_stream", "emulator/mixed_stream"});
    for (const char *size : {"small", "large"}) {
        const std::string suffix = std::string("_") + size;
        list.push_back({std::string(size) + " picture, not recorded", "direct/picture" + suffix,
                        "emulator/picture_not_recorded" + suffix});
        list.push_back({std::string(size) + " picture, recorded", "direct/picture" + suffix,
                        "emulator/picture_recorded" + suffix});
        // What copying the picture's bytes in and out alone costs, against
        // the direct binding: a recording can be no cheaper.
        list.push_back({std::string(size) + " picture, bytes copied", "direct/picture" + suffix,
                        "floor/picture_copied" + suffix});
    }
    // Recording against sending the picture through the emulator as it
    // comes: these rows' "direct" column is the emulator's unrecorded road.
    for (const char *size : {"small", "large"}) {
        const std::string suffix = std::string("_") + size;
        list.push_back({std::string(size) + " recorded / not", "emulator/picture_not_recorded" + suffix,
                        "emulator/picture_recorded" + suffix});
    }
    return list;
}

// The console report of the aggregates, then per comparison the median
// time per element of both roads over the repetitions, their ratio, whether
// it is within the target, and the spread of the emulator road's
// repetitions (their range over their median).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> aggregates;
        for (const Run &run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                aggregates.push_back(run);
                continue;
            }
            if (run.run_type == Run::RT_Aggregate) {
                aggregates.push_back(run);
                continue;
            }
            auto elements = run.counters.find("elements");
            if (elements == run.counters.end() || elements->second.value <= 0) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            perElementNs_[run.run_name.function_name].push_back(seconds * 1e9 / elements->second.value);
        }
        if (!aggregates.empty()) ConsoleReporter::ReportRuns(aggregates);
    }

    void printSummary() const {
        std::printf("\nmedian time per element over the repetitions\n");
        std::printf("%-28s %12s %12s %8s %6s %8s\n", "element kind", "direct ns", "emulator ns", "ratio", "<= 2x",
                    "spread");
        for (const Comparison &c : comparisons()) {
            const double direct = median(c.direct), emulated = median(c.emulated);
            if (direct <= 0 || emulated <= 0) continue;
            const double ratio = emulated / direct;
            std::printf("%-28s %12.1f %12.1f %8.2f %6s %7.1f%%\n", c.label.c_str(), direct, emulated, ratio,
                        ratio <= kTargetRatio ? "yes" : "no", spread(c.emulated) * 100.0);
        }
    }

    bool failed() const { return failed_; }

private:
    std::vector<double> sorted(const std::string &name) const {
        auto found = perElementNs_.find(name);
        if (found == perElementNs_.end()) return {};
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times;
    }
    double median(const std::string &name) const {
        const std::vector<double> times = sorted(name);
        if (times.empty()) return 0.0;
        const size_t half = times.size() / 2;
        return times.size() % 2 != 0 ? times[half] : (times[half - 1] + times[half]) / 2;
    }
    double spread(const std::string &name) const {
        const std::vector<double> times = sorted(name);
        const double middle = median(name);
        return times.empty() || middle <= 0 ? 0.0 : (times.back() - times.front()) / middle;
    }

    std::map<std::string, std::vector<double>> perElementNs_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char **argv) {
    registerBenchmarks();
    // Both roads of a comparison see the same stretches of a busy machine.
    return runBenchmarks<SummaryReporter>(argc, argv, Repetitions::Interleaved);
}
