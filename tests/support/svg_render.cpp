// SVG rendering for tests: a scratch directory, rsvg-convert and colour
// probes.

#include "support/svg_render.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace twem_test {

// Takes an SVG file to a verdict on its colours: the scratch directory gives it a place, renderSvg
// runs the external converter and decodes the PNG, and probesMatch samples that image. A failed
// directory shows only as an empty path, so ok() must be asked before file() is used. Both checks
// return assertion results whose messages say what went wrong.
ScratchDirectory::ScratchDirectory() {
    std::string name = ::testing::TempDir() + "twem_svg_XXXXXX";
    if (mkdtemp(name.data()) != nullptr) path_ = name;
}

ScratchDirectory::~ScratchDirectory() {
    // With an error code passed in, a failed removal is dropped rather than thrown out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

::testing::AssertionResult renderSvg(const std::string &svgFile, PngImage *image) {
    const std::string png = svgFile + ".png";
    const std::string command = "rsvg-convert -o '" + png + "' '" + svgFile + "'";
    const int status = std::system(command.c_str());
    // Covers a shell that could not be started, a run ended by a signal and a nonzero exit.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "`" << command << "` failed (status " << status
                                             << "); rsvg-convert comes with Debian's librsvg2-bin";
    std::string error;
    if (!readPng(png, image, &error)) return ::testing::AssertionFailure() << png << ": " << error;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult probesMatch(const PngImage &image, const double (&extent)[4],
                                       const std::vector<ColourProbe> &probes) {
    std::ostringstream failures;
    const double w = extent[2] - extent[0], h = extent[3] - extent[1];
    for (const ColourProbe &probe : probes) {
        const double px = std::floor((probe.x - extent[0]) / w * image.width);
        // Image rows run downwards while y runs upwards, hence the flip. For extent (0, 0)-(100,
        // 50) and a 200x100 image, the probe (25, 40) lands on column 50, row 20.
        const double py = std::floor((extent[3] - probe.y) / h * image.height);
        // A probe exactly on the right or bottom edge maps to one past the last pixel and counts
        // as outside.
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) {
            failures << "\n  " << probe.what << ": (" << probe.x << ", " << probe.y << ") lies outside the image";
            continue;
        }
        const PngPixel &p = image.at(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
        auto near = [](uint8_t a, uint8_t b) { return std::abs(int{a} - int{b}) <= 2; };
        // Alpha has no tolerance, so a spot left even partly transparent fails whatever its
        // colour.
        if (!near(p.r, probe.r) || !near(p.g, probe.g) || !near(p.b, probe.b) || p.a != 255) {
            failures << "\n  " << probe.what << ": at (" << probe.x << ", " << probe.y << ") expected rgb("
                     << int{probe.r} << ", " << int{probe.g} << ", " << int{probe.b} << "), got rgba(" << int{p.r}
                     << ", " << int{p.g} << ", " << int{p.b} << ", " << int{p.a} << ")";
        }
    }
    const std::string text = failures.str();
    if (!text.empty()) return ::testing::AssertionFailure() << "colour probes failed:" << text;
    return ::testing::AssertionSuccess();
}

}  // namespace twem_test
