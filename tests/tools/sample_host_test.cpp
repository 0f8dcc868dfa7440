// The sample host, run as its own process: what its printing driver receives
// from the library for each calling form and encoding, a refused binding, a
// library that cannot be loaded and a bad command line; and the picture its
// SVG driver draws, bound directly and through the emulator, in both
// encodings, rendered by a real SVG renderer.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/svg_render.h"
#include "twem/driver.h"
#include "twem/insertion.h"

namespace {

struct HostRun {
    int exitCode;  // -1 when the host did not exit normally
    std::vector<std::string> lines;
    std::string errors;
};

HostRun runHost(const std::string &arguments, const std::string &errorFile) {
    std::string command = "'" TWEM_HOST_PATH "' " + arguments + " 2>'" + errorFile + "'";
    HostRun run{-1, {}, {}};
    FILE *output = popen(command.c_str(), "r");
    if (output == nullptr) return run;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, output)) > 0) text.append(chunk, n);
    int status = pclose(output);
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);

    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    std::ifstream errors(errorFile);
    run.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    std::remove(errorFile.c_str());
    return run;
}

struct HostCase {
    const char *name;
    std::string arguments;
    int exitCode;
    std::vector<std::string> lines;  // each output line starts with its entry, nothing more is printed
    const char *error;               // in the error output; empty: no error output at all
};

TEST(SampleHost, DriverSeesTheMetafileOrRunFailsCleanly) {
    const std::string version = "version  -2  length 4";
    const std::string entry20 = "entry20  -3  length " + std::to_string(sizeof(CgiDriverEntry2));
    const std::string open = "open      0  length " + std::to_string(sizeof(CgiOpenInfo));
    // The metafile: descriptors, a picture with the defaults the library
    // owes the driver and a colour table, a segment with a solid square and
    // its copy, and a group with a hollow triangle (each with its fill and
    // edge attributes), a polyline and a disjoint polyline with their line
    // attributes, a polygon set, a Bezier curve and a rational B-spline
    // (each with its line colour), a rounded rectangle (with its fill
    // colour), a figure of a polyline, a Bezier dome and, after NEW REGION,
    // a second polyline, a circle, an ellipse, an elliptical arc and a pie
    // (each with its fill or line colour), a marker of each type, a text,
    // and the fills: a hatched pentagon and a CALS-hatched square (after
    // the transparency and their line and fill attributes), a segment with
    // a solid square, the geometric pattern of it with its size and
    // reference point and a triangle filled with it, and a protection
    // region around a hatched rectangle.
    std::vector<std::string> metafile;
    auto write = [&](const char *code) { metafile.push_back(std::string("write     2  code ") + code + "  operands"); };
    for (const char *code : {"0x001", "0x101", "0x102", "0x103", "0x104", "0x105", "0x106", "0x107", "0x108",
                             "0x109", "0x10A", "0x10B", "0x2FC", "0x003", "0x206", "0x209", "0x202", "0x203",
                             "0x204", "0x205", "0x2F9", "0x208", "0x004", "0x302", "0x313", "0x503", "0x51C",
                             "0x507", "0x522", "0x006", "0x516", "0x517", "0x51E", "0x51C", "0x51D", "0x407"})
        write(code);
    metafile.push_back("          points: (20, 110) (90, 110) (90, 180) (20, 180)");
    for (const char *code : {"0x007", "0x801", "0x0FC", "0x516", "0x51D", "0x407"}) write(code);
    metafile.push_back("          points: (110, 110) (190, 110) (150, 190)");
    for (const char *code : {"0x0FB", "0x502", "0x503", "0x504", "0x401"}) write(code);
    metafile.push_back("          points: (15, 40) (40, 90) (65, 40) (90, 90)");
    for (const char *code : {"0x503", "0x504", "0x402", "0x516", "0x517", "0x51D", "0x408", "0x504", "0x40A",
                             "0x504", "0x419", "0x517", "0x40A", "0x517", "0x008", "0x401"})
        write(code);
    metafile.push_back("          points: (290, 100) (290, 20) (210, 20) (210, 100)");
    for (const char *code : {"0x40A", "0x30A", "0x401"}) write(code);
    metafile.push_back("          points: (230, 40) (270, 40) (270, 80) (230, 80)");
    for (const char *code : {"0x009", "0x517", "0x40C", "0x517", "0x411", "0x504", "0x503", "0x412", "0x517", "0x410",
                             "0x507", "0x508"})
        write(code);
    for (int type = -41; type <= 5; ++type)
        for (const char *code : {"0x506", "0x403"}) write(code);
    for (const char *code : {"0x50F", "0x50E", "0x404", "0x304", "0x503", "0x51D", "0x516", "0x517", "0x518", "0x407"})
        write(code);
    metafile.push_back("          points: (10, 435) (70, 435) (70, 490) (40, 510) (10, 490)");
    for (const char *code : {"0x517", "0x504", "0x518", "0x407"}) write(code);
    metafile.push_back("          points: (80, 435) (140, 435) (140, 505) (80, 505)");
    for (const char *code : {"0x006", "0x516", "0x517", "0x51E", "0x407"}) write(code);
    metafile.push_back("          points: (152, 432) (158, 432) (158, 438) (152, 438)");
    for (const char *code : {"0x007", "0x51E", "0x213", "0x521", "0x51F", "0x516", "0x519", "0x407"}) write(code);
    metafile.push_back("          points: (150, 435) (220, 435) (185, 505)");
    for (const char *code : {"0x516", "0x00D", "0x407"}) write(code);
    metafile.push_back("          points: (260, 432) (292, 470) (260, 508) (228, 470)");
    for (const char *code : {"0x00E", "0x311", "0x516", "0x517", "0x518", "0x407"}) write(code);
    metafile.push_back("          points: (228, 440) (292, 440) (292, 500) (228, 500)");
    for (const char *code : {"0x311", "0x005", "0x002"}) write(code);
    metafile.push_back("close    -1");
    metafile[0] = "write     2  code 0x001  operands 10: 06 00 00 00 73 61 6d 70 6c 65";
    // A 1.x driver receives the same elements, but DEVICE VIEWPORT SPEC
    // MODE and the figure brackets under their 1.x codes, and the
    // protection region's elements as escapes.
    std::vector<std::string> metafile1x = metafile;
    const std::pair<const char *, const char *> codes1x[] = {
        {"0x209", "0x20C"}, {"0x008", "0x30C"}, {"0x30A", "0x30E"}, {"0x009", "0x30D"},
        {"0x00D", "0x601"}, {"0x00E", "0x601"}, {"0x311", "0x601"}};
    for (std::string &line : metafile1x)
        for (const auto &[code20, code1x] : codes1x)
            if (line == std::string("write     2  code ") + code20 + "  operands")
                line = std::string("write     2  code ") + code1x + "  operands";
    auto run = [&](std::vector<std::string> head, const std::vector<std::string> &elements) {
        head.insert(head.end(), elements.begin(), elements.end());
        return head;
    };

    const HostCase cases[] = {
        {"kind 2 driver", "", 0, run({version, open}, metafile), ""},
        {"kind 0 driver hands out its 2.0 entry", "--kind0 --library '" TWEM_LIBRARY_PATH "'", 0,
         run({version, entry20, open}, metafile), ""},
        {"kind 0 driver of version 1.x is asked for no 2.0 entry; its points are printed whole",
         "--kind0 --driver-version 0x01050000", 0, run({version, open}, metafile1x), ""},
        {"newer driver is refused before open", "--driver-version 7000008", 1, {version},
         "driver refused: C_Init returned 20"},
        {"library that cannot be loaded", "--library /nonexistent/libx.so", 1, {}, "/nonexistent/libx.so"},
        {"unknown option", "--frobnicate", 2, {}, "usage:"},
        {"bad driver version", "--driver-version 7x", 2, {}, "usage:"},
        {"--svg without a file", "--svg", 2, {}, "usage:"},
        {"a filter directory without an object to insert", "--filters /tmp", 2, {}, "usage:"},
        {"a filter directory that does not exist", "--insert x --filters /nonexistent/filters", 1, {},
         "no filter directory /nonexistent/filters"},
        {"an object name too long for its record", "--insert " + std::string(INSOBJ_NAME_BYTES, 'f'), 2, {},
         "usage:"},
        {"SVG file that cannot be written", "--svg /nonexistent/picture.svg", 1, run({version, open}, metafile),
         "cannot write /nonexistent/picture.svg"},
    };
    int index = 0;
    for (const HostCase &c : cases) {
        SCOPED_TRACE(c.name);
        HostRun result = runHost(c.arguments, testing::TempDir() + "sample_host_" + std::to_string(index++));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.lines.size(), c.lines.size()) << ::testing::PrintToString(result.lines);
        for (size_t i = 0; i < c.lines.size() && i < result.lines.size(); ++i) {
            EXPECT_EQ(result.lines[i].rfind(c.lines[i], 0), 0u) << "line " << i << ": " << result.lines[i];
        }
        if (c.error[0] == 0) {
            EXPECT_EQ(result.errors, "");
        } else {
            EXPECT_NE(result.errors.find(c.error), std::string::npos) << result.errors;
        }
    }
}

// With --insert the host inserts a file of the drawing filter's format into
// its picture: bound directly, the element reaches the driver and then the
// filter, found by the detector in the fixture directory, draws its
// polyline right after it; through the emulator the filter draws it alone.
// Either way the host's status callback brackets the nested import.  The
// object's extent is its placement square, so its points are where the
// object goes.
TEST(SampleHost, InsertsAFileThroughAFilterOfTheGivenDirectory) {
    twem_test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string object = dir.file("object.drw");
    std::ofstream(object) << "QDRW 40 40 160 160 40 40 160 40 160 160\n";
    const std::string inserting = "--insert '" + object + "' --filters '" TWEM_FIXTURE_FILTER_DIR "'";
    for (bool emulated : {false, true}) {
        SCOPED_TRACE(emulated ? "through the emulator" : "bound directly");
        HostRun result = runHost((emulated ? "--emulate " : "") + inserting, dir.file("errors"));
        ASSERT_EQ(result.exitCode, 0) << result.errors;
        auto at = [&](const std::string &start) {
            for (size_t i = 0; i < result.lines.size(); ++i)
                if (result.lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
            return -1;
        };
        const int begin = at("status   -7"), end = at("status   -8"), drawn = at("          points: (40, 40) (160, 40) (160, 160)");
        const int element = at("write     2  code 0x41E");
        EXPECT_GE(begin, 0);
        EXPECT_GT(end, begin);
        EXPECT_GE(drawn, 0);
        if (emulated) {
            EXPECT_EQ(element, -1) << "the emulator leaves the object to its filter";
        } else {
            EXPECT_GE(element, 0);
            EXPECT_LT(element, begin);
            EXPECT_GT(drawn, begin);
            EXPECT_LT(drawn, end);
        }
    }
}

// The host's picture on its VDC extent (0, 0)-(300, 520), y up: what lies
// where, in the colours of its colour table.
const double kHostExtent[4] = {0, 0, 300, 520};

const std::vector<twem_test::ColourProbe> &hostPictureProbes() {
    static const std::vector<twem_test::ColourProbe> probes = {
        {"solid blue square (upper left: y is up)", 55, 145, 40, 90, 220},
        {"its black edge", 20, 145, 0, 0, 0},
        {"inside the hollow triangle", 150, 135, 255, 255, 255},
        {"the triangle's red edge", 150, 110, 220, 40, 40},
        {"green polyline", 27.5, 65, 40, 170, 70},
        {"first magenta stroke", 50, 10, 190, 60, 190},
        {"second magenta stroke", 50, 25, 190, 60, 190},
        {"nothing joins the strokes", 52.5, 17.5, 255, 255, 255},
        {"yellow frame of the polygon set", 120, 50, 240, 200, 30},
        {"its hole", 150, 50, 255, 255, 255},
        {"its visible outer edge", 150, 10, 0, 0, 0},
        {"its invisible inner edge, hole side", 150, 31.5, 255, 255, 255},
        {"its invisible inner edge, frame side", 150, 29, 240, 200, 30},
        {"solid green rounded rectangle", 250, 250, 40, 170, 70},
        {"its black edge", 250, 285, 0, 0, 0},
        {"its rounded corner", 211, 216, 255, 255, 255},
    };
    return probes;
}

// What differs between the roads: the driver draws no curve, no figure, no
// circle, ellipse or arc and no marker, so bound directly it draws only the
// figure's lines (in the line colour); behind the emulator it receives the
// curves as polylines, the figure as one filled polygon set with a hole,
// edged in the edge colour, the conics as polylines and filled polygon sets
// and the markers as their shapes.
const std::vector<twem_test::ColourProbe> &roadProbes(bool emulated) {
    static const std::vector<twem_test::ColourProbe> direct = {
        {"no Bezier arch", 50, 275, 255, 255, 255},
        {"no quarter circle", 159.5, 264.5, 255, 255, 255},
        {"the figure's side, a red line", 290, 60, 220, 40, 40},
        {"no figure filled", 220, 60, 255, 255, 255},
        {"no Bezier dome", 250, 137.5, 255, 255, 255},
        {"no circle", 40, 340, 255, 255, 255},
        {"no ellipse", 110, 340, 255, 255, 255},
        {"no elliptical arc", 180, 365, 255, 255, 255},
        {"no pie", 250, 335, 255, 255, 255},
        {"no filled circle marker", 250, 405, 255, 255, 255},
        {"no pattern tile inside the triangle", 185, 455, 255, 255, 255},
        {"no pattern tile beside it", 205, 485, 255, 255, 255},
    };
    static const std::vector<twem_test::ColourProbe> behindTheEmulator = {
        {"the top of the blue Bezier arch", 50, 275, 40, 90, 220},
        {"the red quarter circle at 45 degrees", 159.5, 264.5, 220, 40, 40},
        {"the figure's side, its black edge", 290, 60, 0, 0, 0},
        {"the magenta figure", 220, 60, 190, 60, 190},
        {"under its Bezier dome", 250, 130, 190, 60, 190},
        {"the top of the dome, its black edge", 250, 137.5, 0, 0, 0},
        {"the figure's hole", 250, 60, 255, 255, 255},
        {"the blue circle", 40, 340, 40, 90, 220},
        {"outside the circle", 40, 369, 255, 255, 255},
        {"the yellow ellipse", 110, 340, 240, 200, 30},
        {"along its first conjugate diameter", 135.5, 348.5, 240, 200, 30},
        {"along its second", 101.5, 361.25, 240, 200, 30},
        {"beyond its second, outside", 98.5, 368.75, 255, 255, 255},
        {"the top of the red elliptical arc", 177, 364.5, 220, 40, 40},
        {"under the arc", 180, 340, 255, 255, 255},
        {"the red quarter pie", 250, 335, 220, 40, 40},
        {"beside the pie's quarter", 225, 330, 255, 255, 255},
        {"the filled circle marker", 250, 405, 0, 0, 0},
        {"the filled square marker", 142, 387, 0, 0, 0},
        {"no marker of type 0", 214, 387, 255, 255, 255},
        {"a magenta pattern tile inside the triangle", 185, 455, 190, 60, 190},
        {"a tile beside the triangle, in its box: clipped away", 205, 485, 255, 255, 255},
        {"between the tiles", 160, 475, 255, 255, 255},
    };
    return emulated ? behindTheEmulator : direct;
}

std::vector<twem_test::ColourProbe> pictureProbes(bool emulated) {
    std::vector<twem_test::ColourProbe> probes = hostPictureProbes();
    probes.insert(probes.end(), roadProbes(emulated).begin(), roadProbes(emulated).end());
    return probes;
}

TEST(SampleHostSvg, DirectlyBoundDriverDrawsThePicture) {
    twem_test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string svg = dir.file("picture.svg");
    HostRun result = runHost("--svg '" + svg + "'", dir.file("errors"));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    twem_test::PngImage image;
    ASSERT_TRUE(twem_test::renderSvg(svg, &image));
    EXPECT_TRUE(twem_test::probesMatch(image, kHostExtent, pictureProbes(false)));
}

// Behind the emulator the driver receives the primitives from the emulator's
// line and polygon handlers, and the curves and the figure it does not draw
// as polylines and a polygon set: the same picture, with the curves and the
// figure drawn.
TEST(SampleHostSvg, DriverBehindTheEmulatorDrawsThePicture) {
    twem_test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string svg = dir.file("picture.svg");
    HostRun result = runHost("--emulate --svg '" + svg + "'", dir.file("errors"));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    for (const char *element : {"code 0x40A  operands 112: ff ff ff ff", "code 0x419", "code 0x008", "code 0x30A",
                                "code 0x009", "code 0x403", "code 0x40C", "code 0x410", "code 0x411", "code 0x412",
                                "code 0x006", "code 0x801", "code 0x213"})
        for (const std::string &line : result.lines)
            EXPECT_EQ(line.find(element), std::string::npos) << "the driver does not draw it: " << line;
    twem_test::PngImage image;
    ASSERT_TRUE(twem_test::renderSvg(svg, &image));
    EXPECT_TRUE(twem_test::probesMatch(image, kHostExtent, pictureProbes(true)));
}

// The pixel colours of `image` at each probe's point, as probes: another
// image of the same extent can be held against them.
std::vector<twem_test::ColourProbe> coloursAt(const twem_test::PngImage &image, const double (&extent)[4],
                                              const std::vector<twem_test::ColourProbe> &probes) {
    std::vector<twem_test::ColourProbe> found;
    const double w = extent[2] - extent[0], h = extent[3] - extent[1];
    for (const twem_test::ColourProbe &probe : probes) {
        const double px = std::floor((probe.x - extent[0]) / w * image.width);
        const double py = std::floor((extent[3] - probe.y) / h * image.height);
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
        const twem_test::PngPixel &p = image.at(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
        found.push_back({probe.what, probe.x, probe.y, p.r, p.g, p.b});
    }
    return found;
}

// A driver that reports a 1.x version receives the 1.x encoding, bound
// directly or behind the emulator (whose own context to it is then 1.x):
// its picture is the one a 2.0 driver draws on the same road.
struct Road {
    const char *name;
    const char *arguments;
    bool emulated;
};

void PrintTo(const Road &road, std::ostream *out) { *out << road.name; }

class SampleHostSvg1x : public testing::TestWithParam<Road> {};

TEST_P(SampleHostSvg1x, DrawsThePictureOfThe20Driver) {
    const Road &road = GetParam();
    SCOPED_TRACE(road.name);
    twem_test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string svg20 = dir.file("picture20.svg"), svg1x = dir.file("picture1x.svg");
    const std::string common = std::string("--kind0 ") + road.arguments;
    HostRun run20 = runHost(common + " --svg '" + svg20 + "'", dir.file("errors20"));
    HostRun run1x = runHost(common + " --driver-version 0x01050000 --svg '" + svg1x + "'", dir.file("errors1x"));
    ASSERT_EQ(run20.exitCode, 0) << run20.errors;
    ASSERT_EQ(run1x.exitCode, 0) << run1x.errors;
    EXPECT_EQ(run20.errors, "");
    EXPECT_EQ(run1x.errors, "");
    twem_test::PngImage image20, image1x;
    ASSERT_TRUE(twem_test::renderSvg(svg20, &image20));
    ASSERT_TRUE(twem_test::renderSvg(svg1x, &image1x));
    ASSERT_EQ(image1x.width, image20.width);
    ASSERT_EQ(image1x.height, image20.height);
    EXPECT_TRUE(twem_test::probesMatch(image1x, kHostExtent, pictureProbes(road.emulated)));
    EXPECT_TRUE(
        twem_test::probesMatch(image1x, kHostExtent, coloursAt(image20, kHostExtent, pictureProbes(road.emulated))));
}

INSTANTIATE_TEST_SUITE_P(Roads, SampleHostSvg1x,
                         testing::Values(Road{"bound directly", "", false}, Road{"through the emulator", "--emulate", true}),
                         [](const testing::TestParamInfo<Road> &info) {
                             return std::string(info.param.emulated ? "Emulated" : "Direct");
                         });

// The 3D picture (--3d) on the picture view's extent: the box (0, 0)-(400,
// 200) grown by 1% of its sides.  Each drawing view fits the world box
// (0, 0, 0)-(100, 100, 100), grown by 1% to (-1, -1, -1)-(101, 101, 101),
// into its viewport of 200 by 200: the left view maps (x, y, z) to
// (s (x + 1), s (y + 1)), the right one to (200 + s (z + 1), s (y + 1)),
// with s = 200 / 102.
const double k3DExtent[4] = {-4, -2, 404, 202};
constexpr double kViewScale = 200.0 / 102.0;
double leftX(double x) { return kViewScale * (x + 1); }
double rightX(double z) { return 200 + kViewScale * (z + 1); }
double viewY(double y) { return kViewScale * (y + 1); }

// Whether one of the 3 by 3 pixels around the point passes the test.
template <typename PixelTest>
bool pixelNear(const twem_test::PngImage &image, const double (&extent)[4], double x, double y, PixelTest test) {
    const double px = std::floor((x - extent[0]) / (extent[2] - extent[0]) * image.width);
    const double py = std::floor((extent[3] - y) / (extent[3] - extent[1]) * image.height);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const double qx = px + dx, qy = py + dy;
            if (qx < 0 || qy < 0 || qx >= image.width || qy >= image.height) continue;
            if (test(image.at(static_cast<uint32_t>(qx), static_cast<uint32_t>(qy)))) return true;
        }
    return false;
}

// Whether a thin line crosses the 3 by 3 pixels around the point: a line
// thinner than a pixel is drawn blended with the white around it, so a
// pixel clearly off white is looked for, and for a blue line one clearly
// bluer than it is red.
testing::AssertionResult thinLineNear(const twem_test::PngImage &image, const double (&extent)[4], double x,
                                      double y, bool blue) {
    if (pixelNear(image, extent, x, y, [&](const twem_test::PngPixel &p) {
            const int fromWhite = (255 - p.r) + (255 - p.g) + (255 - p.b);
            return fromWhite > 40 && (!blue || p.b - p.r > 20);
        }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no line near (" << x << ", " << y << ")";
}

// Whether a thin line of the colour crosses the 3 by 3 pixels around the
// point: a pixel drawn part in the colour and part in the white around it
// lies on the way from white to the colour.
testing::AssertionResult thinLineOfColourNear(const twem_test::PngImage &image, const double (&extent)[4], double x,
                                              double y, const uint8_t (&colour)[3]) {
    const double full[3] = {255.0 - colour[0], 255.0 - colour[1], 255.0 - colour[2]};
    const double fullMost = std::fmax(full[0], std::fmax(full[1], full[2]));
    if (pixelNear(image, extent, x, y, [&](const twem_test::PngPixel &p) {
            const double part[3] = {255.0 - p.r, 255.0 - p.g, 255.0 - p.b};
            const double share = std::fmax(part[0], std::fmax(part[1], part[2])) / fullMost;
            if (share < 0.3) return false;
            for (int k = 0; k < 3; ++k)
                if (std::fabs(part[k] - share * full[k]) > 30.0) return false;
            return true;
        }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no line of colour (" << int(colour[0]) << ", " << int(colour[1]) << ", "
                                       << int(colour[2]) << ") near (" << x << ", " << y << ")";
}

// A polyline or polygon the printing driver received, with its points as
// the driver printed them, in the picture's VDC.
struct DrawnShape {
    bool polygon;
    std::vector<std::pair<double, double>> points;
};

std::vector<DrawnShape> drawnShapes(const HostRun &run) {
    std::vector<DrawnShape> shapes;
    for (size_t i = 0; i + 1 < run.lines.size(); ++i) {
        const bool polyline = run.lines[i].find("code 0x401") != std::string::npos;
        const bool polygon = run.lines[i].find("code 0x407") != std::string::npos;
        if (!polyline && !polygon) continue;
        DrawnShape shape{polygon, {}};
        std::istringstream in(run.lines[i + 1]);
        std::string label;
        in >> label;
        char open, comma, close;
        double x, y;
        while (in >> open >> x >> comma >> y >> close) shape.points.push_back({x, y});
        shapes.push_back(shape);
    }
    return shapes;
}

// A shape in one of the two drawing views, its points back in the world
// coordinates that view shows: (x, y) in the left one, (z, y) in the right
// one.  Points on the viewports' shared side belong to either.
struct ViewShape {
    int view;  // 0 left, 1 right
    bool polygon;
    std::vector<std::pair<double, double>> world;
};

std::vector<ViewShape> inViews(const std::vector<DrawnShape> &shapes) {
    std::vector<ViewShape> out;
    for (const DrawnShape &shape : shapes) {
        bool left = true, right = true;
        for (const auto &[x, y] : shape.points) {
            left = left && x <= 200 + 1e-9;
            right = right && x >= 200 - 1e-9;
        }
        const int view = left ? 0 : right ? 1 : -1;
        ViewShape v{view, shape.polygon, {}};
        for (const auto &[x, y] : shape.points)
            v.world.push_back({(view == 1 ? x - 200 : x) / kViewScale - 1, y / kViewScale - 1});
        out.push_back(v);
    }
    return out;
}

// Where one of the host's 3D objects lies in each view, in the view's world
// coordinates: across (x in the left view, z in the right one) and up (y).
struct Place {
    double across0, up0, across1, up1;
};

struct ObjectPlace {
    const char *what;
    Place views[2];
};

// The mesh: x = 48 + 10c + 2r, y = 85 + 6r, z = 16 + 12c (+ 6 in the
// middle row) for its rows r < 3 and points c < 4; the cone: its ellipses
// at x = 22 and x = 56 round the axis y = 9, z = 30, the base's
// half-diameters 8 along y and 18 along z; the surface: x = 84 + 4a
// (+ 2 in the middle row), y = 4 + 16b, z = 76 + 6a (+ 3 in the middle
// row) for its control points a < 4 and b < 3.
const ObjectPlace kMeshPlace{"the mesh", {{48, 85, 82, 97}, {16, 85, 58, 97}}};
const ObjectPlace kConePlace{"the cone", {{22, 1, 56, 17}, {12, 1, 48, 17}}};
const ObjectPlace kSurfacePlace{"the surface", {{84, 4, 98, 36}, {76, 4, 97, 36}}};
const ObjectPlace *const kObjectPlaces[] = {&kMeshPlace, &kConePlace, &kSurfacePlace};

bool within(const ViewShape &shape, const ObjectPlace &place) {
    if (shape.view < 0 || shape.world.empty()) return false;
    const Place &p = place.views[shape.view];
    constexpr double kSlack = 0.01;
    for (const auto &[across, up] : shape.world)
        if (across < p.across0 - kSlack || across > p.across1 + kSlack || up < p.up0 - kSlack || up > p.up1 + kSlack)
            return false;
    return true;
}

// The shapes of the place, by view.
std::vector<ViewShape> shapesOf(const std::vector<ViewShape> &shapes, const ObjectPlace &place, int view) {
    std::vector<ViewShape> out;
    for (const ViewShape &shape : shapes)
        if (shape.view == view && within(shape, place)) out.push_back(shape);
    return out;
}

bool withinAnObject(const ViewShape &shape) {
    for (const ObjectPlace *place : kObjectPlaces)
        if (within(shape, *place)) return true;
    return false;
}

// Behind the emulator the driver, which draws no 3D, receives the 3D
// picture through its two views as 2D elements; bound directly it receives
// the 3D elements and draws nothing of them.
TEST(SampleHost3D, TheDriverReceivesTheProjectionsThroughTheViews) {
    twem_test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string svg = dir.file("picture3d.svg");
    HostRun result = runHost("--3d --emulate --svg '" + svg + "'", dir.file("errors"));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    for (const std::string &line : result.lines)
        EXPECT_EQ(line.find("code 0x4EF"), std::string::npos) << "no LINE 3D reaches the driver: " << line;
    // The zigzag and the box: what is drawn away from the 3D objects.
    size_t polygons = 0, polylines = 0;
    for (const ViewShape &shape : inViews(drawnShapes(result))) {
        if (withinAnObject(shape)) continue;
        ++(shape.polygon ? polygons : polylines);
    }
    EXPECT_EQ(polygons, 6u) << "the three quadrilaterals of the zigzag in each view";
    // In each view the square and its extruded copy, and the edges between
    // their five points (the last repeats the first).
    EXPECT_EQ(polylines, 14u);

    twem_test::PngImage image;
    ASSERT_TRUE(twem_test::renderSvg(svg, &image));
    const std::vector<twem_test::ColourProbe> probes = {
        {"the wide zigzag's first stroke, halfway", leftX(25), viewY(50), 220, 40, 40},
        {"its third stroke, beside the square", leftX(82.5), viewY(60), 220, 40, 40},
        {"inside the square, beside the zigzag", leftX(50), viewY(50), 255, 255, 255},
        {"inside the extruded box seen from the side", rightX(30), viewY(50), 255, 255, 255},
        {"between the box and the zigzag seen edge-on", rightX(60), viewY(50), 255, 255, 255},
    };
    EXPECT_TRUE(twem_test::probesMatch(image, k3DExtent, probes));
    const struct {
        const char *what;
        double x, y;
    } blueLines[] = {
        {"the square's bottom edge, seen from the front", leftX(50), viewY(20)},
        {"the square's left edge", leftX(20), viewY(50)},
        {"the square seen edge-on from the side", rightX(10), viewY(50)},
        {"its extruded copy", rightX(50), viewY(50)},
        {"an edge between them", rightX(30), viewY(80)},
    };
    for (const auto &line : blueLines) EXPECT_TRUE(thinLineNear(image, k3DExtent, line.x, line.y, true)) << line.what;
    // The zigzag seen edge-on, in the plane z = 70: its quadrilaterals have
    // no area there and show as their outline.
    EXPECT_TRUE(thinLineNear(image, k3DExtent, rightX(70), viewY(50), false)) << "the zigzag edge-on";

    const std::string direct = dir.file("direct3d.svg");
    HostRun bound = runHost("--3d --svg '" + direct + "'", dir.file("errors"));
    ASSERT_EQ(bound.exitCode, 0) << bound.errors;
    size_t lines3D = 0;
    for (const std::string &line : bound.lines)
        if (line.find("code 0x4EF") != std::string::npos) ++lines3D;
    EXPECT_EQ(lines3D, 2u) << "the zigzag and the square as LINE 3D";
    twem_test::PngImage blank;
    ASSERT_TRUE(twem_test::renderSvg(direct, &blank));
    const double extent[4] = {0, 0, 400, 200};
    EXPECT_TRUE(twem_test::probesMatch(blank, extent,
                                       {{"no zigzag drawn", 50, 100, 255, 255, 255},
                                        {"no square drawn", 100, 40, 255, 255, 255}}));
}

// The elements of the host's 3D objects: brackets, mesh dimensions, rulings,
// surface attributes and parameters, and the primitives within.
struct ObjectElement {
    const char *code;
    size_t count;
};
const ObjectElement kObjectElements[] = {
    {"code 0x0F8", 3},  // BEGIN 3D OBJECT
    {"code 0x0F7", 3},  // END 3D OBJECT
    {"code 0x5EB", 1},  // RECTANGULAR MESH ATTRIBUTES
    {"code 0x4F0", 1},  // VERTEX 3D: the mesh's points
    {"code 0x5E0", 2},  // RULINGS: the cone's, then the surface's
    {"code 0x4EE", 2},  // ELLIPSE 3D: the cone's base and top
    {"code 0x5E2", 1},  // SURFACE ATTRIBUTES
    {"code 0x5E1", 2},  // CURVE SURFACE PARAMETERS, one per direction
    {"code 0x4E4", 1},  // CONTROL POINTS 3D
};

size_t linesWith(const HostRun &run, const std::string &text) {
    size_t n = 0;
    for (const std::string &line : run.lines)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// The step between the drawn lines of the surface's refined net: K = k f,
// f = 4 for a net this small against its rulings, and k the least from 5
// up that asks for no negative number of knots in either direction.
int surfaceLineStep(int uCount, int vCount, int uRulings, int vRulings) {
    const int f = uCount + vRulings < 20 || vCount + uRulings < 20 ? 4 : 1;
    for (int k = 5;; ++k)
        if ((vRulings - 1) * k * f >= uCount && (uRulings - 1) * k * f >= vCount) return k * f;
}

void expectAt(const std::pair<double, double> &got, const std::pair<double, double> &expected, const char *what) {
    EXPECT_NEAR(got.first, expected.first, 0.01) << what;
    EXPECT_NEAR(got.second, expected.second, 0.01) << what;
}

// Behind the emulator each of the host's 3D objects reaches the driver,
// which draws no 3D, through both views, in its own place and colour: the
// mesh as the quadrilaterals of its cells, the cone as its two ellipses and
// the ruling lines between them, the surface as the iso-lines of its
// refined control net.  None of the objects' elements reaches the driver.
TEST(SampleHost3D, EachObjectReachesTheDriverThroughBothViews) {
    twem_test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    const std::string svg = dir.file("objects3d.svg");
    HostRun result = runHost("--3d --emulate --svg '" + svg + "'", dir.file("errors"));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    for (const ObjectElement &element : kObjectElements)
        EXPECT_EQ(linesWith(result, element.code), 0u) << element.code;
    const std::vector<ViewShape> shapes = inViews(drawnShapes(result));

    constexpr int kRows = 3, kPerRow = 4;
    const auto meshPoint = [](int view, int r, int c) {
        return std::pair<double, double>{view == 0 ? 48 + 10 * c + 2 * r : 16 + 12 * c + (r == 1 ? 6 : 0),
                                         85 + 6 * r};
    };
    // The cone's ellipses: the base at x = 22, the top at x = 56, each
    // round y = 9, z = 30 with its half-diameters along y and z.
    struct ConeEllipse {
        double x, alongY, alongZ;
    };
    // The emulator turns an ellipse's axes by angles on its stored constants
    // (a quarter turn of 1.5705, not pi / 2), which sets its points off the
    // exact ellipse by up to a few thousandths of (dz / alongZ)^2 +
    // (dy / alongY)^2.
    constexpr ConeEllipse kBase{22, 8, 18}, kTop{56, 3, 7};
    constexpr double kOnTheEllipse = 0.005;
    const auto onEllipse = [](int view, const std::pair<double, double> &p, const ConeEllipse &e) {
        const double dy = (p.second - 9) / e.alongY;
        if (view == 0) return std::fabs(p.first - e.x) < 0.01 && std::fabs(dy) <= 1 + kOnTheEllipse;
        const double dz = (p.first - 30) / e.alongZ;
        return std::fabs(dz * dz + dy * dy - 1) < kOnTheEllipse;
    };
    // The emulator flattens each ellipse at a step of 6.28 / n: n steps round
    // a full turn, n + 1 points and the first again to close it; a ruling
    // runs from each point of the base to the same point of the top.
    constexpr int kConeRulings = 8, kRulingLines = kConeRulings + 2;
    constexpr int kU = 4, kV = 3, kURulings = 3, kVRulings = 4;
    const int step = surfaceLineStep(kU, kV, kURulings, kVRulings);
    const auto surfacePoint = [](int view, int a, int b) {
        const int bow = b == 1 ? 1 : 0;
        return std::pair<double, double>{view == 0 ? 84 + 4 * a + 2 * bow : 76 + 6 * a + 3 * bow, 4 + 16 * b};
    };

    for (int view : {0, 1}) {
        SCOPED_TRACE(view == 0 ? "the left view" : "the right view");
        const std::vector<ViewShape> quads = shapesOf(shapes, kMeshPlace, view);
        ASSERT_EQ(quads.size(), size_t((kRows - 1) * (kPerRow - 1))) << "one quadrilateral per cell";
        size_t next = 0;
        for (int r = 0; r + 1 < kRows; ++r)
            for (int c = 0; c + 1 < kPerRow; ++c) {
                const ViewShape &quad = quads[next++];
                EXPECT_TRUE(quad.polygon);
                ASSERT_EQ(quad.world.size(), 4u);
                const std::pair<double, double> corners[4] = {meshPoint(view, r, c), meshPoint(view, r, c + 1),
                                                              meshPoint(view, r + 1, c + 1),
                                                              meshPoint(view, r + 1, c)};
                for (int k = 0; k < 4; ++k) expectAt(quad.world[k], corners[k], "a corner of the cell");
            }

        std::vector<ViewShape> ellipses, rulings;
        for (const ViewShape &shape : shapesOf(shapes, kConePlace, view))
            (shape.polygon ? ellipses : rulings).push_back(shape);
        ASSERT_EQ(ellipses.size(), 2u);
        for (const auto &p : ellipses[0].world) EXPECT_TRUE(onEllipse(view, p, kBase)) << "on the base";
        for (const auto &p : ellipses[1].world) EXPECT_TRUE(onEllipse(view, p, kTop)) << "on the top";
        ASSERT_EQ(rulings.size(), size_t(kRulingLines));
        for (const ViewShape &ruling : rulings) {
            ASSERT_EQ(ruling.world.size(), 2u);
            EXPECT_TRUE(onEllipse(view, ruling.world[0], kBase)) << "a ruling from the base";
            EXPECT_TRUE(onEllipse(view, ruling.world[1], kTop)) << "to the top";
        }

        // The lines of constant u (at every step-th u of the refined net, as
        // many as the v rulings ask), then those of constant v; the first
        // and last of each run along the surface's edges, corner to corner.
        const std::vector<ViewShape> lines = shapesOf(shapes, kSurfacePlace, view);
        ASSERT_EQ(lines.size(), size_t(kVRulings + kURulings));
        for (int i = 0; i < kVRulings + kURulings; ++i) {
            EXPECT_FALSE(lines[i].polygon);
            const bool constantU = i < kVRulings;
            EXPECT_EQ(lines[i].world.size(), size_t((constantU ? kURulings - 1 : kVRulings - 1) * step + 1)) << i;
        }
        const struct {
            int line;
            std::pair<int, int> from, to;  // (a, b) of the control points at the ends
        } edges[] = {{0, {0, 0}, {0, kV - 1}},
                     {kVRulings - 1, {kU - 1, 0}, {kU - 1, kV - 1}},
                     {kVRulings, {0, 0}, {kU - 1, 0}},
                     {kVRulings + kURulings - 1, {0, kV - 1}, {kU - 1, kV - 1}}};
        for (const auto &edge : edges) {
            SCOPED_TRACE(edge.line);
            ASSERT_FALSE(lines[edge.line].world.empty());
            expectAt(lines[edge.line].world.front(), surfacePoint(view, edge.from.first, edge.from.second), "from");
            expectAt(lines[edge.line].world.back(), surfacePoint(view, edge.to.first, edge.to.second), "to");
        }
    }

    twem_test::PngImage image;
    ASSERT_TRUE(twem_test::renderSvg(svg, &image));
    constexpr uint8_t green[3] = {40, 170, 70}, magenta[3] = {190, 60, 190}, black[3] = {0, 0, 0};
    const struct {
        const char *what;
        double x, y;
        const uint8_t (&colour)[3];
    } lines[] = {
        {"the mesh's first row, seen from the front", leftX(53), viewY(85), green},
        {"the mesh's first row, seen from the side", rightX(22), viewY(85), green},
        {"the cone's base edge-on, seen from the front", leftX(22), viewY(13), magenta},
        {"the top of the cone's base, seen from the side", rightX(30), viewY(17), magenta},
        {"the surface's lower edge, seen from the front", leftX(90), viewY(4), black},
        {"the surface's lower edge, seen from the side", rightX(85), viewY(4), black},
    };
    for (const auto &line : lines)
        EXPECT_TRUE(thinLineOfColourNear(image, k3DExtent, line.x, line.y, line.colour)) << line.what;
    EXPECT_TRUE(twem_test::probesMatch(image, k3DExtent,
                                       {{"inside a cell of the mesh", leftX(54), viewY(88), 255, 255, 255},
                                        {"inside the cone's top, seen from the side", rightX(30), viewY(9.5), 255,
                                         255, 255},
                                        {"between the square and the surface", leftX(82), viewY(20), 255, 255, 255},
                                        {"between the zigzag and the surface, seen from the side", rightX(73),
                                         viewY(20), 255, 255, 255}}));
}

// Bound directly the driver receives the objects' elements as the host
// wrote them, and draws none of them.
TEST(SampleHost3D, BoundDirectlyTheObjectsReachTheDriverUndrawn) {
    twem_test::ScratchDirectory dir;
    ASSERT_TRUE(dir.ok());
    HostRun result = runHost("--3d", dir.file("errors"));
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    for (const ObjectElement &element : kObjectElements)
        EXPECT_EQ(linesWith(result, element.code), element.count) << element.code;
    for (const char *kind : {"05 00", "09 00", "08 00"})
        EXPECT_EQ(linesWith(result, std::string("code 0x0F8  operands 2: ") + kind), 1u) << "kind " << kind;
    EXPECT_TRUE(drawnShapes(result).empty()) << "no polyline or polygon";
}

}  // namespace
