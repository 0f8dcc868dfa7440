// A small PNG decoder for tests that look at rendered pictures: 8-bit grey,
// grey with alpha, RGB and RGBA images without interlacing, every chunk
// length checked against the file.
#ifndef TWEM_TESTS_SUPPORT_PNG_READER_H
#define TWEM_TESTS_SUPPORT_PNG_READER_H

#include <cstdint>
#include <string>
#include <vector>

namespace twem_test {

struct PngPixel {
    uint8_t r, g, b, a;
};

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<PngPixel> pixels;  // row by row from the top

    const PngPixel &at(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Decodes the PNG file at path; false with a reason in *error when the file
// cannot be read or is not a PNG this decoder takes.
bool readPng(const std::string &path, PngImage *image, std::string *error);

}  // namespace twem_test

#endif
