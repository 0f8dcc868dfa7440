// Rendering SVG files for tests with a real renderer (rsvg-convert, Debian's
// librsvg2-bin) and checking the colours of the picture at chosen points.
#ifndef TWEM_TESTS_SUPPORT_SVG_RENDER_H
#define TWEM_TESTS_SUPPORT_SVG_RENDER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/png_reader.h"

namespace twem_test {

// A private directory (mkdtemp, mode 0700) for a test's files, removed with
// everything in it at the end of its scope.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    bool ok() const { return !path_.empty(); }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Renders the SVG file at its natural size into a PNG beside it and decodes
// that.
::testing::AssertionResult renderSvg(const std::string &svgFile, PngImage *image);

// A point of the picture in its VDC and the colour expected there.
struct ColourProbe {
    const char *what;
    double x, y;
    uint8_t r, g, b;
};

// Each probe against the pixel under it, for an image that shows the VDC
// extent (x1, y1)-(x2, y2) whole, the first corner at the lower left.  A
// channel may differ by at most 2 (rounding in the renderer).
::testing::AssertionResult probesMatch(const PngImage &image, const double (&extent)[4],
                                       const std::vector<ColourProbe> &probes);

}  // namespace twem_test

#endif
