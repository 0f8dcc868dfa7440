// The sample host's SVG driver side: element records of either encoding in,
// an SVG document of the last picture out.  One decoder serves both
// encodings: they differ only in the layout of points and colour operands.
// Every operand is read through a bounds-checked view of the record as it
// was handed over.

#include "svg_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "twem/element.h"
#include "twem/primitives.h"

namespace twem_host {

namespace {

// The element codes this writer follows.
constexpr unsigned kBeginPicture = 0x003;
constexpr unsigned kColourSelectionMode = 0x202;
constexpr unsigned kVdcExtent = 0x206;
constexpr unsigned kBackgroundColour = 0x207;
constexpr unsigned kLineWidth = 0x503;
constexpr unsigned kLineColour = 0x504;
constexpr unsigned kInteriorStyle = 0x516;
constexpr unsigned kFillColour = 0x517;
constexpr unsigned kEdgeWidth = 0x51C;
constexpr unsigned kEdgeColour = 0x51D;
constexpr unsigned kEdgeVisibility = 0x51E;
constexpr unsigned kColourTable = 0x522;
constexpr unsigned kBeginRegion = 0x00D;
constexpr unsigned kEndRegion = 0x00E;
constexpr unsigned kRegionIndicator = 0x311;
constexpr unsigned kEscape = 0x601;
// The 1.x encoding sends the region elements as escapes: the identifier
// at operand byte 8, the data's length at 12, 16-bit values from 16.
constexpr int32_t kBeginRegionEscape = -32757;
constexpr int32_t kEndRegionEscape = -32756;
constexpr int32_t kRegionIndicatorEscape = -32755;
constexpr uint32_t kEscapeIdAt = 8, kEscapeDataAt = 16;
constexpr int32_t kRegionOff = 1, kRegionClip = 2;

// Point operands.  Coordinates are float64 in both encodings; the 1.x
// encoding carries integers mapped from the producer's VDC, the extent and
// the widths through the same mapping, so the picture keeps its shape.
struct PointLayout {
    uint32_t bytes;  // one point
    bool flagged;    // a u16 edge flag at kFlagOffset; else every edge is visible
};
constexpr uint32_t kFlagOffset = 16;
constexpr PointLayout kPoints20{sizeof(CgiPoint20), true};  // f64 x, f64 y, u16 flag 1, pad
constexpr PointLayout kPoints1x{16, false};                  // f64 x, f64 y
constexpr PointLayout kFlaggedPoints{24, true};              // f64 x, f64 y, u16 flag, pad: both encodings

// Colour operands: 24 bytes each in the 2.0 encoding (an index, r g b, or a
// colour spec); a 4-byte index word or 3 bytes r g b in the 1.x.
constexpr uint32_t kColourOperand20 = 24;
constexpr uint32_t kColourIndex1x = 4;
constexpr uint32_t kDirectColourSize = 3;  // r, g, b
constexpr uint32_t kSpecComponents = 20;   // components of a colour spec
constexpr uint32_t kFirst20Version = 0x02000000;

// Colour models of a colour spec.
constexpr uint32_t kModelRgb = 1;
constexpr uint32_t kModelCmyk = 2;
constexpr uint32_t kModelGrey = 16;

// Interior styles.
constexpr uint16_t kHollow = 0;
constexpr uint16_t kSolid = 1;
constexpr uint16_t kEmpty = 4;

// The larger side of the SVG's pixel size.
constexpr double kPixelSide = 400.0;

// A value of type T at `at`, when it lies wholly inside the n bytes.
template <typename T>
bool readAt(const uint8_t *bytes, uint32_t n, uint32_t at, T *out) {
    if (at > n || n - at < sizeof(T)) return false;
    std::memcpy(out, bytes + at, sizeof(T));
    return true;
}

// The whole points of an operand list; a trailing part of a point is not a
// point.  Points with a coordinate that is not a finite number are refused
// (false), since SVG has no way to draw them.
bool readPoints(const uint8_t *operands, uint32_t n, const PointLayout &layout, std::vector<SvgPoint> *points) {
    points->clear();
    points->reserve(n / layout.bytes);
    for (uint32_t at = 0; n - at >= layout.bytes; at += layout.bytes) {
        SvgPoint point{0.0, 0.0, 1};
        readAt(operands, n, at, &point.x);
        readAt(operands, n, at + sizeof(double), &point.y);
        if (layout.flagged) readAt(operands, n, at + kFlagOffset, &point.flag);
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
        points->push_back(point);
    }
    return true;
}

void appendNumber(std::string *out, double value) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    out->append(text, result.ptr);
}

std::string hexColour(SvgColour c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string pointList(const std::vector<SvgPoint> &points) {
    std::string list;
    for (const SvgPoint &p : points) {
        if (!list.empty()) list += ' ';
        appendNumber(&list, p.x);
        list += ',';
        appendNumber(&list, p.y);
    }
    return list;
}

void moveTo(std::string *path, char command, const SvgPoint &p) {
    if (!path->empty()) *path += ' ';
    *path += command;
    *path += ' ';
    appendNumber(path, p.x);
    *path += ' ';
    appendNumber(path, p.y);
}

uint8_t clampByte(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(v);
}

// One subpolygon of a polygon set: its points [first, last] of the list.
struct Subpolygon {
    size_t first, last;
};

// A point's flag closes its subpolygon (2 close invisible, 3 close visible);
// the last point of the list closes the last one in any case.
std::vector<Subpolygon> subpolygons(const std::vector<SvgPoint> &points) {
    std::vector<Subpolygon> parts;
    size_t first = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if ((points[i].flag & 2) != 0 || i + 1 == points.size()) {
            parts.push_back({first, i});
            first = i + 1;
        }
    }
    return parts;
}

// Of the generalised drawing primitives only the rounded rectangle draws
// here: id and point count (its two corners), the points, then the data
// record's length and the radii (two reals in the 2.0 encoding, two 16-bit
// integers in the 1.x encoding, mapped as the points are).  False for any other primitive and for a record too short.
bool readRoundedRectangle(const uint8_t *operands, uint32_t n, SvgEncoding encoding, const PointLayout &layout,
                          SvgPoint corners[2], double *rx, double *ry) {
    constexpr uint32_t kPointsAt = 8;
    int32_t id = 0, count = 0;
    if (!readAt(operands, n, 0, &id) || !readAt(operands, n, 4, &count)) return false;
    if (id != CGI_GDP_ROUND_RECT || count != 2) return false;
    const uint32_t lengthAt = kPointsAt + 2 * layout.bytes;
    uint32_t length = 0;
    std::vector<SvgPoint> points;
    if (!readAt(operands, n, lengthAt, &length) ||
        !readPoints(operands + kPointsAt, 2 * layout.bytes, layout, &points))
        return false;
    const uint32_t dataAt = lengthAt + 4;
    if (encoding == SvgEncoding::v20) {
        if (length < 2 * sizeof(double) || !readAt(operands, n, dataAt, rx) ||
            !readAt(operands, n, dataAt + static_cast<uint32_t>(sizeof(double)), ry))
            return false;
    } else {
        int16_t radius[2];
        if (length < sizeof radius || !readAt(operands, n, dataAt, &radius)) return false;
        *rx = radius[0];
        *ry = radius[1];
    }
    corners[0] = points[0];
    corners[1] = points[1];
    return std::isfinite(*rx) && std::isfinite(*ry);
}

}  // namespace

SvgEncoding encodingForVersion(uint32_t driverVersion) {
    return driverVersion < kFirst20Version ? SvgEncoding::v1x : SvgEncoding::v20;
}

uint32_t pointBytes(SvgEncoding encoding) {
    return encoding == SvgEncoding::v20 ? kPoints20.bytes : kPoints1x.bytes;
}

SvgWriter::SvgWriter(SvgEncoding encoding) : encoding_(encoding) {
    beginPicture();
}

// Each picture starts from the default attributes, colour table and extent.
void SvgWriter::beginPicture() {
    extent_[0] = 0.0;
    extent_[1] = 0.0;
    extent_[2] = 1.0;
    extent_[3] = 1.0;
    attributes_ = Attributes{};
    colourTable_.clear();
    shapes_.clear();
    clipPaths_.clear();
    regions_.clear();
    definingRegion_ = false;
    regionPath_.clear();
    clipping_.clear();
}

void SvgWriter::element(const void *record, uint32_t length) {
    if (record == nullptr || length < CGI_ELEMENT_HEADER_SIZE) return;
    CgiElementBuffer header;
    std::memcpy(&header, record, sizeof header);
    if (header.length > length - CGI_ELEMENT_HEADER_SIZE) return;  // claims more than was handed over
    const uint8_t *operands = static_cast<const uint8_t *>(record) + CGI_ELEMENT_HEADER_SIZE;
    const uint32_t n = header.length;
    const unsigned code = static_cast<uint32_t>(header.code) & 0xFFFFu;

    const PointLayout &pointLayout = encoding_ == SvgEncoding::v20 ? kPoints20 : kPoints1x;
    std::vector<SvgPoint> points;
    uint16_t word = 0;
    double value = 0.0;
    switch (code) {
    case kBeginPicture:
        beginPicture();
        break;
    case kColourSelectionMode:
        if (readAt(operands, n, 0, &word)) attributes_.colourMode = word;
        break;
    case kVdcExtent:
        if (n >= 2 * pointLayout.bytes && readPoints(operands, 2 * pointLayout.bytes, pointLayout, &points)) {
            extent_[0] = points[0].x;
            extent_[1] = points[0].y;
            extent_[2] = points[1].x;
            extent_[3] = points[1].y;
        }
        break;
    case kBackgroundColour:
        if (n >= kDirectColourSize) attributes_.background = {operands[0], operands[1], operands[2]};
        break;
    case kLineWidth:
        if (readAt(operands, n, 0, &value)) attributes_.lineWidth = value;
        break;
    case kEdgeWidth:
        if (readAt(operands, n, 0, &value)) attributes_.edgeWidth = value;
        break;
    case kLineColour:
        readColour(operands, n, &attributes_.lineColour);
        break;
    case kEdgeColour:
        readColour(operands, n, &attributes_.edgeColour);
        break;
    case kFillColour:
        readColour(operands, n, &attributes_.fillColour);
        break;
    case kInteriorStyle:
        if (readAt(operands, n, 0, &word)) attributes_.interiorStyle = word;
        break;
    case kEdgeVisibility:
        if (readAt(operands, n, 0, &word)) attributes_.edgeVisible = word == 1;
        break;
    case kColourTable: {
        uint32_t start = 0;
        if (!readAt(operands, n, 0, &start)) break;
        uint64_t index = start;
        for (uint32_t at = 4; n - at >= kDirectColourSize && index <= UINT32_MAX; at += kDirectColourSize, ++index)
            colourTable_[static_cast<uint32_t>(index)] = {operands[at], operands[at + 1], operands[at + 2]};
        break;
    }
    case CGI_EL_POLYLINE:
        if (readPoints(operands, n, pointLayout, &points)) polyline(points);
        break;
    case CGI_EL_DISJOINT_POLYLINE:
        if (readPoints(operands, n, pointLayout, &points)) disjointPolyline(points);
        break;
    case CGI_EL_POLYGON:
        if (!readPoints(operands, n, pointLayout, &points)) break;
        if (definingRegion_) regionOutline(points, false);
        else polygon(points);
        break;
    case CGI_EL_POLYGON_SET:
        if (!readPoints(operands, n, kFlaggedPoints, &points)) break;
        if (definingRegion_) regionOutline(points, true);
        else polygonSet(points);
        break;
    case kBeginRegion: {
        int32_t index = 0;
        if (readAt(operands, n, 0, &index)) beginRegion(index);
        break;
    }
    case kEndRegion:
        endRegion();
        break;
    case kRegionIndicator: {
        int32_t index = 0, indicator = 0;
        if (readAt(operands, n, 0, &index) && readAt(operands, n, 4, &indicator)) regionIndicator(index, indicator);
        break;
    }
    case kEscape: {
        int32_t id = 0;
        int16_t first = 0, second = 0;
        if (!readAt(operands, n, kEscapeIdAt, &id)) break;
        if (id == kBeginRegionEscape && readAt(operands, n, kEscapeDataAt, &first)) beginRegion(first);
        else if (id == kEndRegionEscape) endRegion();
        else if (id == kRegionIndicatorEscape && readAt(operands, n, kEscapeDataAt, &first) &&
                 readAt(operands, n, kEscapeDataAt + 2, &second))
            regionIndicator(first, second);
        break;
    }
    case CGI_EL_GDP: {
        SvgPoint corners[2];
        double rx, ry;
        if (readRoundedRectangle(operands, n, encoding_, pointLayout, corners, &rx, &ry))
            roundedRectangle(corners[0], corners[1], rx, ry);
        break;
    }
    // Segments are not kept: the elements of a segment are drawn as they
    // arrive, which from a directly bound library is at their definition,
    // and COPY SEGMENT is ignored, so that a copy in place draws nothing
    // twice.  Behind the emulator (which keeps the segments of a driver
    // that keeps none) the elements arrive only when the copy replays them.
    default:
        break;
    }
}

// The form of a colour operand of `length` bytes, by the colour selection
// mode the driver was told.  The 1.x encoding has no colour spec
// operand: a driver told mode 3 receives r g b, or a colour index where the
// producer's colours are indexed, and only the operand's length tells which.
SvgWriter::ColourForm SvgWriter::colourForm(uint32_t length) const {
    switch (attributes_.colourMode) {
    case 0: return ColourForm::index;
    case 1: return ColourForm::direct;
    case 3:
        if (encoding_ == SvgEncoding::v20) return ColourForm::colourSpec;
        return length == kColourIndex1x ? ColourForm::index : ColourForm::direct;
    default: return ColourForm::none;
    }
}

uint32_t SvgWriter::colourBytes(ColourForm form) const {
    if (encoding_ == SvgEncoding::v20) return kColourOperand20;
    return form == ColourForm::index ? kColourIndex1x : kDirectColourSize;
}

// A colour operand: a colour index, r g b, or a colour spec
// (model, tint, three words, then the components from byte 20).  False,
// keeping the old colour, when the operand is short or its mode or model is
// not one drawn here.
bool SvgWriter::readColour(const uint8_t *operands, uint32_t n, SvgColourValue *out) const {
    const ColourForm form = colourForm(n);
    if (form == ColourForm::none || n < colourBytes(form)) return false;
    SvgColourValue colour;
    switch (form) {
    case ColourForm::index:
        std::memcpy(&colour.index, operands, sizeof colour.index);
        break;
    case ColourForm::direct:
        colour.indexed = false;
        colour.rgb = {operands[0], operands[1], operands[2]};
        break;
    case ColourForm::colourSpec: {
        uint32_t model;
        int32_t tint;
        std::memcpy(&model, operands, sizeof model);
        std::memcpy(&tint, operands + 4, sizeof tint);
        const uint8_t *c = operands + kSpecComponents;
        double r, g, b;
        if (model == kModelRgb) {
            r = c[0];
            g = c[1];
            b = c[2];
        } else if (model == kModelCmyk) {
            const double k = 1.0 - c[3] / 255.0;
            r = (255 - c[0]) * k;
            g = (255 - c[1]) * k;
            b = (255 - c[2]) * k;
        } else if (model == kModelGrey) {
            r = g = b = c[0];
        } else {
            return false;
        }
        // The tint is a percentage of the colour; 100 leaves it as it is.
        const double t = tint / 100.0;
        colour.indexed = false;
        colour.rgb = {clampByte(r * t), clampByte(g * t), clampByte(b * t)};
        break;
    }
    default:
        return false;
    }
    *out = colour;
    return true;
}

// Indexes missing from the colour table: 0 is the background white, every
// other index the foreground black.
SvgColour SvgWriter::resolve(const SvgColourValue &colour) const {
    if (!colour.indexed) return colour.rgb;
    auto found = colourTable_.find(colour.index);
    if (found != colourTable_.end()) return found->second;
    return colour.index == 0 ? SvgColour{255, 255, 255} : SvgColour{0, 0, 0};
}

// The thinnest line is the nominal width, a thousandth of the extent's
// larger side: a device draws no line thinner than its finest, so a width
// of 0 or less, below that or not a number is drawn at the nominal width.
double SvgWriter::width(double requested) const {
    double side = std::fmax(std::fabs(extent_[2] - extent_[0]), std::fabs(extent_[3] - extent_[1]));
    const double nominal = std::isfinite(side) && side > 0.0 ? side / 1000.0 : 1.0;
    return std::isfinite(requested) && requested > nominal ? requested : nominal;
}

std::string SvgWriter::stroke(const SvgColourValue &colour, double w) const {
    std::string text = "stroke=\"" + hexColour(resolve(colour)) + "\" stroke-width=\"";
    appendNumber(&text, width(w));
    return text + "\"";
}

void SvgWriter::polyline(const std::vector<SvgPoint> &points) {
    if (points.size() < 2) return;
    addShape("<polyline points=\"" + pointList(points) + "\" fill=\"none\" " +
                      stroke(attributes_.lineColour, attributes_.lineWidth) + "/>");
}

void SvgWriter::disjointPolyline(const std::vector<SvgPoint> &points) {
    std::string path;
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        moveTo(&path, 'M', points[i]);
        moveTo(&path, 'L', points[i + 1]);
    }
    if (path.empty()) return;
    addShape("<path d=\"" + path + "\" fill=\"none\" " +
                      stroke(attributes_.lineColour, attributes_.lineWidth) + "/>");
}

// The interior by its style: solid is filled with the fill colour, empty
// draws nothing, and every other style (hollow, and the patterns and hatches
// this writer does not draw) is the boundary in the fill colour.  Visible
// edges are drawn over it in the edge colour and width.
void SvgWriter::polygon(const std::vector<SvgPoint> &points) {
    if (points.size() < 3) return;
    area("polygon points=\"" + pointList(points) + "\"");
}

// The rectangle between two opposite corners, its corners rounded with the
// radii rx across and ry up, drawn as a polygon is.
void SvgWriter::roundedRectangle(const SvgPoint &a, const SvgPoint &b, double rx, double ry) {
    std::string shape = "rect x=\"";
    appendNumber(&shape, std::fmin(a.x, b.x));
    shape += "\" y=\"";
    appendNumber(&shape, std::fmin(a.y, b.y));
    shape += "\" width=\"";
    appendNumber(&shape, std::fabs(b.x - a.x));
    shape += "\" height=\"";
    appendNumber(&shape, std::fabs(b.y - a.y));
    shape += "\" rx=\"";
    appendNumber(&shape, std::fabs(rx));
    shape += "\" ry=\"";
    appendNumber(&shape, std::fabs(ry));
    area(shape + "\"");
}

void SvgWriter::addShape(const std::string &shape) {
    std::string wrapped = shape;
    for (auto k = clipping_.rbegin(); k != clipping_.rend(); ++k) {
        const auto region = regions_.find(*k);
        if (region == regions_.end()) continue;
        wrapped = "<g clip-path=\"url(#twem-clip-" + std::to_string(region->second) + ")\">" + wrapped + "</g>";
    }
    shapes_.push_back(wrapped);
}

void SvgWriter::beginRegion(int32_t index) {
    definingRegion_ = true;
    regionIndex_ = index;
    regionPath_.clear();
}

// A polygon set's outline keeps its subpolygons (even-odd: holes stay holes).
void SvgWriter::regionOutline(const std::vector<SvgPoint> &points, bool flagged) {
    if (flagged) {
        for (const Subpolygon &part : subpolygons(points)) {
            for (size_t i = part.first; i <= part.last; ++i)
                moveTo(&regionPath_, i == part.first ? 'M' : 'L', points[i]);
            regionPath_ += " Z";
        }
        return;
    }
    for (size_t i = 0; i < points.size(); ++i) moveTo(&regionPath_, i == 0 ? 'M' : 'L', points[i]);
    if (!points.empty()) regionPath_ += " Z";
}

void SvgWriter::endRegion() {
    if (!definingRegion_) return;
    definingRegion_ = false;
    const size_t id = clipPaths_.size();
    clipPaths_.push_back("<clipPath id=\"twem-clip-" + std::to_string(id) +
                         "\" clipPathUnits=\"userSpaceOnUse\"><path d=\"" + regionPath_ +
                         "\" clip-rule=\"evenodd\"/></clipPath>");
    regions_[regionIndex_] = id;
}

// Clip (2) switches a region on, off (1) switches it off; a shield (3),
// which keeps out what lies inside, is not drawn here.
void SvgWriter::regionIndicator(int32_t index, int32_t indicator) {
    const auto at = std::find(clipping_.begin(), clipping_.end(), index);
    if (indicator == kRegionClip && at == clipping_.end()) clipping_.push_back(index);
    if (indicator == kRegionOff && at != clipping_.end()) clipping_.erase(at);
}

// An area given as an SVG element's name and geometry: its interior, then
// its visible edges.
void SvgWriter::area(const std::string &shape) {
    const uint16_t style = attributes_.interiorStyle;
    if (style == kSolid) {
        addShape("<" + shape + " fill=\"" + hexColour(resolve(attributes_.fillColour)) +
                          "\" stroke=\"none\"/>");
    } else if (style != kEmpty) {
        addShape("<" + shape + " fill=\"none\" " + stroke(attributes_.fillColour, 0.0) + "/>");
    }
    if (attributes_.edgeVisible) {
        addShape("<" + shape + " fill=\"none\" " + stroke(attributes_.edgeColour, attributes_.edgeWidth) +
                          "/>");
    }
}

// The interior of every subpolygon together (even-odd, so that an inner
// subpolygon is a hole); the edges only where a point's flag makes the edge
// leaving it visible.
void SvgWriter::polygonSet(const std::vector<SvgPoint> &points) {
    const std::vector<Subpolygon> parts = subpolygons(points);
    std::string outline;
    std::string edges;
    for (const Subpolygon &part : parts) {
        if (part.last - part.first < 2) continue;  // fewer than three points bound no area
        bool allVisible = true;
        for (size_t i = part.first; i <= part.last; ++i) {
            moveTo(&outline, i == part.first ? 'M' : 'L', points[i]);
            allVisible = allVisible && (points[i].flag & 1) != 0;
        }
        outline += " Z";
        if (allVisible) {
            for (size_t i = part.first; i <= part.last; ++i) moveTo(&edges, i == part.first ? 'M' : 'L', points[i]);
            edges += " Z";
            continue;
        }
        // Runs of visible edges, each edge from point i to the next one of
        // the subpolygon (the last back to the first).
        bool drawing = false;
        for (size_t i = part.first; i <= part.last; ++i) {
            const SvgPoint &to = points[i == part.last ? part.first : i + 1];
            if ((points[i].flag & 1) == 0) {
                drawing = false;
                continue;
            }
            if (!drawing) moveTo(&edges, 'M', points[i]);
            moveTo(&edges, 'L', to);
            drawing = true;
        }
    }
    if (outline.empty()) return;
    const uint16_t style = attributes_.interiorStyle;
    if (style == kSolid) {
        addShape("<path d=\"" + outline + "\" fill-rule=\"evenodd\" fill=\"" +
                          hexColour(resolve(attributes_.fillColour)) + "\" stroke=\"none\"/>");
    } else if (style != kEmpty) {
        addShape("<path d=\"" + outline + "\" fill=\"none\" " + stroke(attributes_.fillColour, 0.0) + "/>");
    }
    if (attributes_.edgeVisible && !edges.empty()) {
        addShape("<path d=\"" + edges + "\" fill=\"none\" " +
                          stroke(attributes_.edgeColour, attributes_.edgeWidth) + "/>");
    }
}

// The extent's first corner is the picture's lower left and its second the
// upper right (y up in VDC, down in SVG): the group maps VDC onto a view box
// of the extent's size with its origin at the top left.
std::string SvgWriter::document() const {
    double w = std::fabs(extent_[2] - extent_[0]);
    double h = std::fabs(extent_[3] - extent_[1]);
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0.0 || h <= 0.0) w = h = 1.0;
    const double sx = extent_[2] >= extent_[0] ? 1.0 : -1.0;
    const double sy = extent_[3] >= extent_[1] ? 1.0 : -1.0;
    const double pixels = kPixelSide / std::fmax(w, h);

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    appendNumber(&svg, std::fmax(1.0, std::round(w * pixels)));
    svg += "\" height=\"";
    appendNumber(&svg, std::fmax(1.0, std::round(h * pixels)));
    svg += "\" viewBox=\"0 0 ";
    appendNumber(&svg, w);
    svg += ' ';
    appendNumber(&svg, h);
    svg += "\">\n<rect width=\"";
    appendNumber(&svg, w);
    svg += "\" height=\"";
    appendNumber(&svg, h);
    svg += "\" fill=\"" + hexColour(attributes_.background) + "\"/>\n<g transform=\"matrix(";
    const double matrix[6] = {sx, 0.0, 0.0, -sy, -extent_[0] * sx + 0.0, h + extent_[1] * sy};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) svg += ' ';
        appendNumber(&svg, matrix[i]);
    }
    svg += ")\">\n";
    if (!clipPaths_.empty()) {
        svg += "<defs>\n";
        for (const std::string &clip : clipPaths_) svg += clip + "\n";
        svg += "</defs>\n";
    }
    for (const std::string &shape : shapes_) svg += shape + "\n";
    svg += "</g>\n</svg>\n";
    return svg;
}

bool SvgWriter::save(const char *path) const {
    FILE *file = std::fopen(path, "w");
    if (file == nullptr) return false;
    const std::string text = document();
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace twem_host
