// The test PNG decoder: chunks, inflate (zlib) and the five row filters.

#include "support/png_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace twem_test {

namespace {

// Turns a PNG file into a grid of RGBA pixels, giving up with a reason at the first thing it does
// not take. The whole file is read into memory, then its chunks are walked to collect the header
// fields and join the compressed data. The size computed from the header decides how many bytes
// must inflate. Row filters are then undone top to bottom in that same buffer, and the result is
// widened to four channels.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Pictures of tests are small; a larger one is refused before inflating.
constexpr uint64_t kMaxImageBytes = 64u << 20;

uint32_t bigEndian32(const uint8_t *p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Picks whichever neighbour lies nearest to a + b - c. Ties go to a, then b, and the order of the
// tests fixes this. With a=10, b=20, c=15 the estimate is 15, the distances are 5, 5 and 0, and c
// is returned.
uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

bool fail(std::string *error, const std::string &reason) {
    *error = reason;
    return false;
}

}  // namespace

bool readPng(const std::string &path, PngImage *image, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open " + path);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, sizeof kSignature) != 0)
        return fail(error, "no PNG signature");

    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colourType = 0, interlace = 0;
    std::vector<uint8_t> compressed;
    bool sawHeader = false, sawEnd = false;
    size_t at = sizeof kSignature;
    while (!sawEnd) {
        // The 12 bytes are a chunk's length, type and trailing CRC. The position never passes the
        // file size, so this subtraction cannot wrap.
        if (file.size() - at < 12) return fail(error, "chunk header runs past the file");
        const uint32_t length = bigEndian32(&file[at]);
        const uint8_t *type = &file[at + 4];
        // Comparing with what is left, rather than adding the length to the position, keeps a huge
        // length from overflowing the test.
        if (length > file.size() - at - 12) return fail(error, "chunk runs past the file");
        const uint8_t *data = &file[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13) return fail(error, "bad IHDR");
            width = bigEndian32(data);
            height = bigEndian32(data + 4);
            depth = data[8];
            colourType = data[9];
            interlace = data[12];
            sawHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The image data are one zlib stream that may be cut across several chunks, so the
            // pieces are joined in file order before inflating.
            compressed.insert(compressed.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
        }
        at += 12 + static_cast<size_t>(length);
    }
    if (!sawHeader) return fail(error, "no IHDR");

    uint32_t channels = 0;
    switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return fail(error, "colour type " + std::to_string(colourType) + " not taken");
    }
    if (depth != 8 || interlace != 0) return fail(error, "only 8-bit images without interlacing are taken");
    const uint64_t stride = uint64_t{width} * channels;
    // Each row carries one extra byte for its filter. An RGB picture 2 wide and 3 high has a
    // stride of 6 and a total of 21.
    const uint64_t total = (stride + 1) * height;
    if (width == 0 || height == 0 || total > kMaxImageBytes) return fail(error, "image size not taken");

    std::vector<uint8_t> raw(static_cast<size_t>(total));
    // Goes in as the room available and comes back as the bytes written. A stream that is too
    // short still inflates with Z_OK, so the length is compared too.
    uLongf rawLength = static_cast<uLongf>(total);
    if (uncompress(raw.data(), &rawLength, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        rawLength != total)
        return fail(error, "image data do not inflate to the image size");

    // Undo the row filters in place; each row starts with its filter byte.
    const size_t rowBytes = static_cast<size_t>(stride);
    for (uint32_t y = 0; y < height; ++y) {
        // Points past the filter byte, which is why row[-1] reads it. In the 2 by 3 RGB example,
        // row 2 starts at 2 * 7 + 1 = 15.
        uint8_t *row = &raw[y * (rowBytes + 1) + 1];
        const uint8_t *above = y > 0 ? row - (rowBytes + 1) : nullptr;
        const uint8_t filter = row[-1];
        for (size_t i = 0; i < rowBytes; ++i) {
            // Neighbours are the same channel one pixel back, not the previous byte. They are
            // already decoded because bytes are handled in ascending order, and those outside the
            // picture count as 0.
            const int left = i >= channels ? row[i - channels] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upLeft = above != nullptr && i >= channels ? above[i - channels] : 0;
            int predicted;
            switch (filter) {
            case 0: predicted = 0; break;
            case 1: predicted = left; break;
            case 2: predicted = up; break;
            case 3: predicted = (left + up) / 2; break;
            case 4: predicted = paeth(left, up, upLeft); break;
            default: return fail(error, "unknown row filter " + std::to_string(filter));
            }
            // The sum wraps modulo 256 as the filters require: 200 + 100 gives 44.
            row[i] = static_cast<uint8_t>(row[i] + predicted);
        }
    }

    // The caller's image is first touched here, so a failed decode leaves it as it was.
    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = &raw[y * (rowBytes + 1) + 1];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t *p = row + static_cast<size_t>(x) * channels;
            PngPixel &out = image->pixels[static_cast<size_t>(y) * width + x];
            if (channels <= 2) {
                out = {p[0], p[0], p[0], channels == 2 ? p[1] : uint8_t{255}};
            } else {
                out = {p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t{255}};
            }
        }
    }
    return true;
}

}  // namespace twem_test
