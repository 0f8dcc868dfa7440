// The sample host's SVG driver side: it decodes the element records a driver
// receives, in the element encoding the driver speaks (2.0, or 1.x for a
// driver that reports a version below 2.0), and keeps the lines and areas of
// the last picture, which it writes as an SVG document.  Protection regions
// clip: a region's polygons are its outline, not drawn, and what is drawn
// while regions are switched on as clips is cut to all of them.
#ifndef TWEM_TOOLS_SVG_WRITER_H
#define TWEM_TOOLS_SVG_WRITER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace twem_host {

struct SvgColour {
    uint8_t r = 0, g = 0, b = 0;
};

// A colour as the picture's attributes hold it: an index into the colour
// table (looked up when a primitive is drawn) or a colour of its own.
struct SvgColourValue {
    bool indexed = true;
    uint32_t index = 1;
    SvgColour rgb;
};

// The element encoding a driver receives follows from the version it
// reports: below 0x02000000 the 1.x encoding, else 2.0.
enum class SvgEncoding { v1x, v20 };

SvgEncoding encodingForVersion(uint32_t driverVersion);

// The bytes of one point of a point list (not of a flagged point list).
uint32_t pointBytes(SvgEncoding encoding);

struct SvgPoint {
    double x, y;
    uint16_t flag;  // the edge flag of a polygon set point
};

class SvgWriter {
public:
    explicit SvgWriter(SvgEncoding encoding = SvgEncoding::v20);

    // One element record as the driver received it: `length` bytes from
    // `record`, the 16-byte header included, in the writer's encoding.  A
    // record whose header claims more operand bytes than were handed over,
    // or whose operands are too short for the element, is skipped; elements
    // that draw nothing here are ignored.
    void element(const void *record, uint32_t length);

    // The SVG document of the last picture.
    std::string document() const;

    // Writes the document to path; false (errno set) when it cannot.
    bool save(const char *path) const;

private:
    struct Attributes {
        uint16_t colourMode = 0;  // 0 indexed, 1 direct, 3 colour spec
        SvgColourValue lineColour, edgeColour, fillColour;
        double lineWidth = -1.0, edgeWidth = -1.0;  // below 0: the nominal width
        uint16_t interiorStyle = 0;                 // 0 hollow, 1 solid, 4 empty, ...
        bool edgeVisible = false;
        SvgColour background{255, 255, 255};
    };

    // How a colour operand is written, and the bytes it takes.
    enum class ColourForm { none, index, direct, colourSpec };
    ColourForm colourForm(uint32_t length) const;
    uint32_t colourBytes(ColourForm form) const;

    void beginPicture();
    bool readColour(const uint8_t *operands, uint32_t length, SvgColourValue *out) const;
    SvgColour resolve(const SvgColourValue &colour) const;
    double width(double requested) const;
    std::string stroke(const SvgColourValue &colour, double width) const;
    void polyline(const std::vector<SvgPoint> &points);
    void disjointPolyline(const std::vector<SvgPoint> &points);
    void polygon(const std::vector<SvgPoint> &points);
    void roundedRectangle(const SvgPoint &a, const SvgPoint &b, double rx, double ry);
    void area(const std::string &shape);
    void polygonSet(const std::vector<SvgPoint> &points);
    // A drawn shape, inside the clips switched on.
    void addShape(const std::string &shape);
    void beginRegion(int32_t index);
    void regionOutline(const std::vector<SvgPoint> &points, bool flagged);
    void endRegion();
    void regionIndicator(int32_t index, int32_t indicator);

    SvgEncoding encoding_;
    double extent_[4];  // x1, y1, x2, y2 of the VDC extent
    Attributes attributes_;
    std::map<uint32_t, SvgColour> colourTable_;
    std::vector<std::string> shapes_;  // SVG elements in VDC, in drawing order
    std::vector<std::string> clipPaths_;       // every region definition, as a clip path
    std::map<int32_t, size_t> regions_;        // region index: its latest definition in clipPaths_
    bool definingRegion_ = false;
    int32_t regionIndex_ = 0;                  // the region being defined
    std::string regionPath_;                   // its outline so far
    std::vector<int32_t> clipping_;            // regions switched on as clips, in order
};

}  // namespace twem_host

#endif
