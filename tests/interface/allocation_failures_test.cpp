// A whole sample metafile written through the interface functions under
// every allocation failure, bound straight to a driver of either encoding
// and bound through the emulator with the driver's default support words
// (which have it record pictures and picture bodies).  Whatever allocation
// fails, nothing crashes, nothing leaks, no temporary file stays, and a
// driver that receives anything other than the metafile of the run without
// failures has the host told: error 300 is pending on its handle, or
// opening or binding the handle failed.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::AllocationFailureRun;
using twem_test::RecordingDriver;

// Producer operand slots at the default precisions: 16-bit integers and
// indexes at the start of a 4-byte slot, integer VDC of 16 bits at the
// start of an 8-byte slot, a point two of them; a colour index at the start
// of the 36-byte colour spec; a direct colour three 4-byte slots with the
// component in their first byte; reals as f64.
struct IntSlot {
    int16_t value;
    int16_t unused = 0;
};
struct VdcSlot {
    int16_t value;
    uint8_t unused[6] = {};
};
struct ColourSlot {
    int16_t index;
    uint8_t unused[34] = {};
};
struct DirectColourSlot {
    uint8_t bytes[12] = {};
};

std::vector<uint8_t> points(std::initializer_list<std::pair<int16_t, int16_t>> list) {
    std::vector<uint8_t> bytes;
    for (const auto &[x, y] : list) {
        uint8_t slot[16] = {};
        std::memcpy(slot, &x, sizeof x);
        std::memcpy(slot + 8, &y, sizeof y);
        bytes.insert(bytes.end(), slot, slot + sizeof slot);
    }
    return bytes;
}

// Points of a polygon set: the point's slots, then its edge flag at byte 16
// of a 24-byte slot.
std::vector<uint8_t> flaggedPoints(std::initializer_list<std::array<int16_t, 3>> list) {
    std::vector<uint8_t> bytes;
    for (const auto &p : list) {
        uint8_t slot[24] = {};
        std::memcpy(slot, &p[0], 2);
        std::memcpy(slot + 8, &p[1], 2);
        std::memcpy(slot + 16, &p[2], 2);
        bytes.insert(bytes.end(), slot, slot + sizeof slot);
    }
    return bytes;
}

// A colour table of n distinct colours.
std::vector<DirectColourSlot> colours(int n) {
    std::vector<DirectColourSlot> table(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        table[size_t(k)].bytes[0] = uint8_t(k * 37);
        table[size_t(k)].bytes[4] = uint8_t(k * 11 + k / 256);
        table[size_t(k)].bytes[8] = uint8_t(255 - k);
    }
    return table;
}

// The sample: descriptors, a segment defined at metafile level, then two
// pictures on a VDC extent of 200 by 200.  The first has a colour table of
// 300 colours (more than a driver takes, so it is reduced), line, fill and
// edge attributes with indexed colours, a polyline, a disjoint polyline, a
// polygon, a polygon set, the segment copied in and a text; the second a
// small colour table, a polygon and the segment again.
void writeSample(CGIHANDLE h) {
    const IntSlot version{1}, segment{1}, solidLine{1}, height{12}, first{0};
    const std::vector<uint8_t> extent = points({{0, 0}, {200, 200}});
    const std::vector<uint8_t> square = points({{20, 110}, {90, 110}, {90, 180}, {20, 180}});
    const std::vector<uint8_t> triangle = points({{110, 110}, {190, 110}, {150, 190}});
    const std::vector<uint8_t> zigzag = points({{15, 40}, {40, 90}, {65, 40}, {90, 90}});
    const std::vector<uint8_t> strokes = points({{10, 10}, {95, 10}, {10, 25}, {95, 25}});
    const std::vector<uint8_t> frame = flaggedPoints({{110, 10, 1}, {190, 10, 1}, {190, 90, 1}, {110, 90, 3},
                                                      {130, 30, 0}, {170, 30, 0}, {170, 70, 0}, {130, 70, 2}});
    const std::vector<uint8_t> origin = points({{20, 100}});
    const VdcSlot thick{6}, medium{4};
    const double identity[4] = {1.0, 0.0, 0.0, 1.0};
    const VdcSlot noOffset[2] = {{0}, {0}};
    const std::vector<DirectColourSlot> large = colours(300), small = colours(5);
    const ColourSlot black{1}, red{2}, green{3}, blue{4}, yellow{250}, magenta{299};

    C_OpenDevice(h, "sample");
    C_MFVersion(h, &version);
    C_MFDesc(h, "a sample metafile");
    CBeginSeg(h, &segment, extent.data(), "square");
    CSetFillIntStyle(h, 1);
    CSetFillColr(h, &blue);
    CPolygon(h, 4, square.data());
    CEndSeg(h);

    C_BeginPic(h, "picture 1");
    CSetVDCExtent(h, extent.data());
    C_BeginPicBody(h);
    CSetColrTable(h, &first, int16_t(large.size()), large.data());
    CSetEdgeVis(h, 1);
    CSetEdgeWidth(h, &medium);
    CSetEdgeColr(h, &black);
    CSetFillIntStyle(h, 0);
    CPolygon(h, 3, triangle.data());
    CSetLineType(h, &solidLine);
    CSetLineWidth(h, &thick);
    CSetLineColr(h, &green);
    CLine(h, 4, zigzag.data());
    CSetLineWidth(h, &medium);
    CSetLineColr(h, &magenta);
    CDisjLine(h, 4, strokes.data());
    CSetFillIntStyle(h, 1);
    CSetFillColr(h, &yellow);
    CPolygonSet(h, 8, frame.data());
    CCopySeg(h, &segment, identity, noOffset, 0);
    CSetCharHt(h, &height);
    CSetTextColr(h, &red);
    CText(h, origin.data(), 1, "twem");
    C_EndPic(h);

    C_BeginPic(h, "picture 2");
    CSetVDCExtent(h, extent.data());
    C_BeginPicBody(h);
    CSetColrTable(h, &first, int16_t(small.size()), small.data());
    CSetFillColr(h, &blue);
    CPolygon(h, 3, triangle.data());
    CCopySeg(h, &segment, identity, noOffset, 0);
    C_EndPic(h);
    C_CloseDevice(h);
}

struct Binding {
    const char *name;
    uint16_t kind;
    bool encoding1x;
    int16_t direct;  // 1: straight to the driver; 0: through the emulator
};

void PrintTo(const Binding &binding, std::ostream *out) { *out << binding.name; }

// What the host and the driver saw of one run.
struct Outcome {
    bool opened = false;
    int32_t initResult = -1;
    int16_t pendingError = 0;  // after the metafile, before the handle is unbound
    std::vector<int32_t> operations;
    std::vector<std::vector<uint8_t>> writes;

    // The host was told that something failed.
    bool reported() const { return !opened || initResult != 0 || pendingError == CGI_ERR_NO_MEMORY; }
};

Outcome runSample(const Binding &binding) {
    RecordingDriver driver(binding.kind);
    if (binding.encoding1x) driver.version = twem_test::kVersion1x;
    Outcome outcome;
    CGIHANDLE h = C_OpenCGI();
    if (h == nullptr) return outcome;
    outcome.opened = true;
    outcome.initResult = C_Init(h, 0, 0, binding.direct, 0, driver.desc());
    if (outcome.initResult == 0) {
        writeSample(h);
        outcome.pendingError = h->pendingError;
    }
    C_Term2(h, binding.direct);
    C_CloseCGI(h);
    outcome.operations = driver.operations();
    for (const twem_test::DriverOp &op : driver.writes()) outcome.writes.push_back(op.bytes);
    return outcome;
}

// The first write in which two runs part, for the failure message.
std::string firstDifference(const Outcome &a, const Outcome &b) {
    size_t k = 0;
    while (k < a.writes.size() && k < b.writes.size() && a.writes[k] == b.writes[k]) ++k;
    auto code = [](const std::vector<std::vector<uint8_t>> &writes, size_t at) {
        int32_t c = 0;
        if (at < writes.size() && writes[at].size() >= 4) std::memcpy(&c, writes[at].data(), 4);
        return at < writes.size() ? std::to_string(c) : std::string("none");
    };
    return "write " + std::to_string(k) + ": code " + code(a.writes, k) + " against " + code(b.writes, k);
}

class SampleUnderAllocationFailures : public ::testing::TestWithParam<Binding> {};

TEST_P(SampleUnderAllocationFailures, AnyDifferenceFromTheCleanRunIsReported) {
    const Binding &binding = GetParam();
    twem_test::compareWithCleanRun(
        [&](AllocationFailureRun &) {
            Outcome outcome = runSample(binding);
            return outcome;
        },
        [&](const Outcome &clean, const Outcome &run, uint32_t n) {
            ASSERT_TRUE(clean.opened);
            ASSERT_EQ(clean.initResult, 0);
            ASSERT_EQ(clean.pendingError, 0);
            const bool same = run.operations == clean.operations && run.writes == clean.writes;
            if (same) return;
            EXPECT_TRUE(run.reported()) << "allocation " << n << " changed what the driver received ("
                                        << firstDifference(clean, run) << ") and the host was not told: pending "
                                        << run.pendingError << ", init " << run.initResult;
        });
}

INSTANTIATE_TEST_SUITE_P(Bindings, SampleUnderAllocationFailures,
                         ::testing::Values(Binding{"direct20", CGI_DRIVER_KIND2, false, 1},
                                           Binding{"direct1x", CGI_DRIVER_KIND0, true, 1},
                                           Binding{"emulated20", CGI_DRIVER_KIND2, false, 0},
                                           Binding{"emulated1x", CGI_DRIVER_KIND0, true, 0}),
                         [](const ::testing::TestParamInfo<Binding> &info) { return std::string(info.param.name); });

}  // namespace
