// twem-host: a sample host.  It loads libtwem.so at run time as a host
// does (it is not linked with it), binds a driver of its own that prints
// every operation it receives, writes a short metafile through the function
// table (descriptors, a picture with a colour table, a segment and its
// copy, a group, filled and hollow polygons, polylines, a polygon set, a
// Bezier curve, a NURBS curve, a rounded rectangle, a closed figure and a
// text with their attributes, and hatched, CALS-hatched, geometric-pattern
// and region-clipped fills) and unbinds.  The driver states that it draws
// no Bezier or B-spline curves and no figures: bound directly it receives
// them as they are and its SVG shows only the figure's lines; behind the
// emulator it receives the curves as polylines and the figure as one
// polygon set, and its SVG shows them.
//
//   twem-host [--library PATH] [--kind0] [--driver-version HEX] [--emulate] [--svg FILE]
//             [--insert FILE [--filters DIR]] [--3d]
//
// --kind0 binds the driver in the first calling form; the library then asks
// it for its 2.0 entry.  --driver-version makes the driver report another
// version (one above the library's shows the refusal).  --emulate binds
// through the library's emulator, which then talks to the driver.  --svg
// makes the driver also draw what it receives into an SVG file.  --insert
// inserts FILE into the picture as an object of unknown format in the
// square (40, 40)-(160, 160): the driver does not embed objects, so the
// library runs the filter that the file-type detector picks for it, looked
// for in DIR (the host's filter directory) among the trusted directories;
// the host prints the status calls around that nested import.  --3d
// writes a 3D picture instead (write3DMetafile: lines, an extruded square,
// a rectangular mesh, an elliptic cone and a NURBS surface): the driver
// draws no 3D, so bound directly it receives the 3D elements and draws none
// of them, and behind the emulator it receives their projections through
// the picture's two views.

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "twem/colour.h"
#include "twem/control.h"
#include "twem/driver.h"
#include "twem/element.h"
#include "twem/entry.h"
#include "twem/insertion.h"
#include "twem/delimiters.h"
#include "twem/descriptors.h"
#include "twem/attributes.h"
#include "twem/primitives.h"
#include "twem/private_attributes.h"
#include "twem/segment_elements.h"
#include "twem/slots.h"

#include "svg_writer.h"

namespace {

// ---- The printing driver ------------------------------------------------

constexpr uint32_t kMaxShownBytes = 64;

uint32_t driverVersion = TWEM_INTERFACE_VERSION;

// With --svg the driver also hands every element it receives to this.
twem_host::SvgWriter *svgWriter = nullptr;

const char *operationName(int32_t operation) {
    switch (operation) {
    case CGI_OP_VERSION: return "version";
    case CGI_OP_ENTRY20: return "entry20";
    case CGI_OP_OPEN: return "open";
    case CGI_OP_READ: return "read";
    case CGI_OP_WRITE: return "write";
    case CGI_OP_CLOSE: return "close";
    default: return "unknown";
    }
}

void printBytes(const uint8_t *bytes, uint32_t n) {
    uint32_t shown = n < kMaxShownBytes ? n : kMaxShownBytes;
    for (uint32_t i = 0; i < shown; ++i) std::printf(" %02x", bytes[i]);
    if (n > shown) std::printf(" ...");
}

// Polyline operands: points one after the other, each starting with f64 x
// and y, in the size of the encoding the driver speaks.
void printPoints(const uint8_t *operands, uint32_t n) {
    const uint32_t size = twem_host::pointBytes(twem_host::encodingForVersion(driverVersion));
    std::printf("          points:");
    for (uint32_t at = 0; at + size <= n; at += size) {
        double x, y;
        std::memcpy(&x, operands + at, sizeof x);
        std::memcpy(&y, operands + at + sizeof x, sizeof y);
        std::printf(" (%g, %g)", x, y);
    }
    std::printf("\n");
}

// One element record: header, then operands.  Only bytes inside the record
// the library handed over are read.
void printElement(const void *buffer, uint32_t length) {
    if (buffer == nullptr || length < CGI_ELEMENT_HEADER_SIZE) {
        std::printf("  short record, length %u\n", length);
        return;
    }
    CgiElementBuffer header;
    std::memcpy(&header, buffer, sizeof header);
    const uint8_t *operands = static_cast<const uint8_t *>(buffer) + CGI_ELEMENT_HEADER_SIZE;
    uint32_t available = length - CGI_ELEMENT_HEADER_SIZE;
    uint32_t present = header.length < available ? header.length : available;
    unsigned code = static_cast<uint32_t>(header.code) & 0xFFFFu;

    std::printf("  code 0x%03X  operands %u:", code, header.length);
    printBytes(operands, present);
    if (header.length > available) std::printf(" (record ends after %u)", available);
    std::printf("\n");
    if (code == CGI_EL_POLYLINE || code == CGI_EL_POLYGON) printPoints(operands, present);
}

void printOperation(int32_t operation, const void *buffer, uint32_t length) {
    std::printf("%-8s%3d", operationName(operation), operation);
    if (operation == CGI_OP_WRITE) {
        printElement(buffer, length);
        if (svgWriter != nullptr) svgWriter->element(buffer, length);
    } else if (operation == CGI_OP_CLOSE) {
        std::printf("\n");
    } else {
        std::printf("  length %u\n", length);
    }
}

int32_t printingEntry2(uint32_t instance, int32_t operation, void *buffer, uint32_t length);

// The functions the driver leaves to whoever stands in front of it.
constexpr int kNotDrawn[] = {CGI_SUP_NUBS,        CGI_SUP_NURBS,      CGI_SUP_POLY_BEZIER, CGI_SUP_SHARP_POLY_BEZIER,
                             CGI_SUP_POLY_SPLINE, CGI_SUP_FIGURES,    CGI_SUP_POLYMARKER,  CGI_SUP_CIRCLE,
                             CGI_SUP_ELLIPSE,     CGI_SUP_ELLIPTICAL_ARC, CGI_SUP_ARC_CENTRE_CLOSE};

// Nor does it hatch, draw geometric patterns or keep segments: behind the
// emulator it receives hatches as lines and a pattern's tiles as the
// pattern's own elements, drawn across each polygon's bounding box and
// cut to the polygon by the protection region it takes (its SVG clips to
// it).
constexpr int kFillsNotDrawn[] = {CGI_SUP_GEOMETRIC_PATTERN, CGI_SUP_SEGMENTS};

void leaveFills(const CgiOpenInfo &open) {
    for (int word : kFillsNotDrawn) open.support->word[word] = 0;
    if (open.hatchFlags != nullptr) std::memset(open.hatchFlags, 0, CGI_HATCH_FLAGS);
}

// Both calling forms end here.  Open takes the support block as the library
// filled it but for the curves and figures the driver does not draw; a read
// replies with nothing.
int32_t answer(int32_t operation, void *buffer, uint32_t length) {
    printOperation(operation, buffer, length);
    if (operation == CGI_OP_OPEN && buffer != nullptr && length >= sizeof(CgiOpenInfo)) {
        CgiOpenInfo open;
        std::memcpy(&open, buffer, sizeof open);
        if (open.support != nullptr)
            for (int word : kNotDrawn) open.support->word[word] = 0;
        leaveFills(open);
    } else if (operation == CGI_OP_VERSION && buffer != nullptr && length >= sizeof driverVersion) {
        std::memcpy(buffer, &driverVersion, sizeof driverVersion);
    } else if (operation == CGI_OP_ENTRY20 && buffer != nullptr) {
        CgiDriverEntry2 entry = &printingEntry2;
        if (length < sizeof entry) return -1;
        std::memcpy(buffer, &entry, sizeof entry);
    }
    return 0;
}

int32_t printingEntry2(uint32_t, int32_t operation, void *buffer, uint32_t length) {
    return answer(operation, buffer, length);
}

int32_t printingEntry0(int32_t operation, void *buffer, uint16_t length) {
    return answer(operation, buffer, length);
}

// The host's status callback, given to the library with --insert.
int32_t printingStatus(uintptr_t, uint32_t kind, uint32_t id, uint32_t, uint32_t, uint32_t, void *) {
    std::printf("status  %3d  kind %u\n", static_cast<int32_t>(id), kind);
    return 0;
}

// ---- The host -----------------------------------------------------------

struct Options {
    const char *library = TWEM_DEFAULT_LIBRARY;
    bool kind0 = false;
    bool emulate = false;
    const char *svg = nullptr;
    uint32_t version = TWEM_INTERFACE_VERSION;
    const char *insert = nullptr;   // a file inserted as an object
    const char *filters = nullptr;  // the host's filter directory
    bool picture3D = false;         // the 3D picture instead
};

bool parseHex(const char *text, uint32_t *out) {
    char *end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &end, 16);
    if (text[0] == 0 || text[0] == '-' || *end != 0 || errno != 0 || value > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool parseOptions(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; ++i) {
        const char *option = argv[i];
        bool hasValue = i + 1 < argc;
        if (std::strcmp(option, "--kind0") == 0) {
            options->kind0 = true;
        } else if (std::strcmp(option, "--emulate") == 0) {
            options->emulate = true;
        } else if (std::strcmp(option, "--3d") == 0) {
            options->picture3D = true;
        } else if (std::strcmp(option, "--svg") == 0 && hasValue) {
            options->svg = argv[++i];
        } else if (std::strcmp(option, "--library") == 0 && hasValue) {
            options->library = argv[++i];
        } else if (std::strcmp(option, "--driver-version") == 0 && hasValue) {
            if (!parseHex(argv[++i], &options->version)) return false;
        } else if (std::strcmp(option, "--insert") == 0 && hasValue) {
            options->insert = argv[++i];
        } else if (std::strcmp(option, "--filters") == 0 && hasValue) {
            options->filters = argv[++i];
        } else {
            return false;
        }
    }
    // The object's name must fit its record; a filter directory serves only
    // an insertion.
    if (options->insert != nullptr && std::strlen(options->insert) > INSOBJ_NAME_MAX) return false;
    return options->filters == nullptr || options->insert != nullptr;
}

// The address of the entry table row called name, or null (with a message)
// when there is none or its id is not the expected one.
void *findEntry(const FltPointers &pointers, const char *name, uint16_t id) {
    for (uint16_t row = 0; pointers.table != nullptr && row < pointers.count; ++row) {
        const FltEntry &entry = pointers.table[row];
        if (entry.name == nullptr || std::strcmp(entry.name, name) != 0) continue;
        if (entry.id != id || entry.address == nullptr) {
            std::fprintf(stderr, "twem-host: entry %s has id %u, expected %u\n", name, entry.id, id);
            return nullptr;
        }
        return entry.address;
    }
    std::fprintf(stderr, "twem-host: no entry %s in the entry table\n", name);
    return nullptr;
}

template <typename Function>
Function symbol(void *library, const char *name) {
    void *address = dlsym(library, name);
    if (address == nullptr) std::fprintf(stderr, "twem-host: no symbol %s: %s\n", name, dlerror());
    return reinterpret_cast<Function>(address);
}

// The functions this host calls through the function table.
struct Calls {
    decltype(&C_Init) init;
    decltype(&C_OpenDevice) openDevice;
    decltype(&C_MFVersion) metafileVersion;
    decltype(&C_MFDesc) metafileDescription;
    decltype(&C_BeginPic) beginPicture;
    decltype(&CSetVDCExtent) vdcExtent;
    decltype(&C_BeginPicBody) beginPictureBody;
    decltype(&CBeginSeg) beginSegment;
    decltype(&CEndSeg) endSegment;
    decltype(&CCopySeg) copySegment;
    decltype(&CBeginGroup) beginGroup;
    decltype(&CEndGroup) endGroup;
    decltype(&CSetColrTable) colourTable;
    decltype(&CLine) line;
    decltype(&CDisjLine) disjointLine;
    decltype(&CSetLineType) lineType;
    decltype(&CSetLineWidth) lineWidth;
    decltype(&CSetLineColr) lineColour;
    decltype(&CSetFillIntStyle) fillStyle;
    decltype(&CSetFillColr) fillColour;
    decltype(&CSetEdgeVis) edgeVisibility;
    decltype(&CSetEdgeWidth) edgeWidth;
    decltype(&CSetEdgeColr) edgeColour;
    decltype(&CPolygon) polygon;
    decltype(&CPolygonSet) polygonSet;
    decltype(&CSetMarkerType) markerType;
    decltype(&CSetMarkerSize) markerSize;
    decltype(&CSetMarkerColr) markerColour;
    decltype(&CMarker) marker;
    decltype(&CCirc) circle;
    decltype(&CEllip) ellipse;
    decltype(&CEllipArc) ellipticalArc;
    decltype(&CCircArcCtrClose) closedArc;
    decltype(&CSetCharHt) characterHeight;
    decltype(&CSetTextColr) textColour;
    decltype(&C_PolyBezier) polyBezier;
    decltype(&CNURB) nurbs;
    decltype(&C_RoundRect) roundRectangle;
    decltype(&CBeginFigure) beginFigure;
    decltype(&CNewRegion) newRegion;
    decltype(&CEndFigure) endFigure;
    decltype(&CText) text;
    decltype(&C_InsertObject) insertObject;
    decltype(&C_EndPic) endPicture;
    decltype(&C_CloseDevice) closeDevice;
    decltype(&C_CloseCGI) closeCgi;
    // The fills.
    decltype(&CSetFillHatchInd) hatchIndex;
    decltype(&CSetFillPatInd) patternIndex;
    decltype(&CSetPatSize) patternSize;
    decltype(&CSetFillRefPt) fillReferencePoint;
    decltype(&CSetGeoPatDef) geometricPattern;
    decltype(&CBegProtRegion) beginRegion;
    decltype(&CEndProtRegion) endRegion;
    decltype(&CSetProtRegionInd) regionIndicator;
    decltype(&CSetTran) transparency;
};

template <typename Function>
bool tableWord(const CgiFuncTable *table, int number, const char *name, Function *out) {
    *out = reinterpret_cast<Function>(table->word[number]);
    if (*out == nullptr) std::fprintf(stderr, "twem-host: function table word %d (%s) is empty\n", number, name);
    return *out != nullptr;
}

#define TABLE_WORD(field, name) tableWord(table, TWEM_FN_##name, #name, &calls->field)

bool readFillTable(const CgiFuncTable *table, Calls *calls) {
    return TABLE_WORD(hatchIndex, CSetFillHatchInd) && TABLE_WORD(patternIndex, CSetFillPatInd) &&
           TABLE_WORD(patternSize, CSetPatSize) && TABLE_WORD(fillReferencePoint, CSetFillRefPt) &&
           TABLE_WORD(geometricPattern, CSetGeoPatDef) && TABLE_WORD(beginRegion, CBegProtRegion) &&
           TABLE_WORD(endRegion, CEndProtRegion) && TABLE_WORD(regionIndicator, CSetProtRegionInd) &&
           TABLE_WORD(transparency, CSetTran);
}

bool readTable(const CgiFuncTable *table, Calls *calls) {
    return TABLE_WORD(init, C_Init) && TABLE_WORD(openDevice, C_OpenDevice) &&
           TABLE_WORD(metafileVersion, C_MFVersion) && TABLE_WORD(metafileDescription, C_MFDesc) &&
           TABLE_WORD(beginPicture, C_BeginPic) && TABLE_WORD(vdcExtent, CSetVDCExtent) &&
           TABLE_WORD(beginPictureBody, C_BeginPicBody) && TABLE_WORD(beginSegment, CBeginSeg) &&
           TABLE_WORD(endSegment, CEndSeg) && TABLE_WORD(copySegment, CCopySeg) &&
           TABLE_WORD(beginGroup, CBeginGroup) &&
           TABLE_WORD(endGroup, CEndGroup) && TABLE_WORD(colourTable, CSetColrTable) && TABLE_WORD(line, CLine) &&
           TABLE_WORD(disjointLine, CDisjLine) && TABLE_WORD(lineType, CSetLineType) &&
           TABLE_WORD(lineWidth, CSetLineWidth) && TABLE_WORD(lineColour, CSetLineColr) &&
           TABLE_WORD(fillStyle, CSetFillIntStyle) && TABLE_WORD(fillColour, CSetFillColr) &&
           TABLE_WORD(edgeVisibility, CSetEdgeVis) && TABLE_WORD(edgeWidth, CSetEdgeWidth) &&
           TABLE_WORD(edgeColour, CSetEdgeColr) && TABLE_WORD(polygon, CPolygon) &&
           TABLE_WORD(polygonSet, CPolygonSet) && TABLE_WORD(polyBezier, C_PolyBezier) &&
           TABLE_WORD(markerType, CSetMarkerType) && TABLE_WORD(markerSize, CSetMarkerSize) &&
           TABLE_WORD(markerColour, CSetMarkerColr) && TABLE_WORD(marker, CMarker) && TABLE_WORD(circle, CCirc) &&
           TABLE_WORD(ellipse, CEllip) && TABLE_WORD(ellipticalArc, CEllipArc) &&
           TABLE_WORD(closedArc, CCircArcCtrClose) &&
           TABLE_WORD(nurbs, CNURB) && TABLE_WORD(roundRectangle, C_RoundRect) &&
           TABLE_WORD(beginFigure, CBeginFigure) && TABLE_WORD(newRegion, CNewRegion) &&
           TABLE_WORD(endFigure, CEndFigure) &&
           TABLE_WORD(characterHeight, CSetCharHt) && TABLE_WORD(textColour, CSetTextColr) &&
           TABLE_WORD(text, CText) && TABLE_WORD(insertObject, C_InsertObject) && TABLE_WORD(endPicture, C_EndPic) &&
           TABLE_WORD(closeDevice, C_CloseDevice) && TABLE_WORD(closeCgi, C_CloseCGI) && readFillTable(table, calls);
}

#undef TABLE_WORD

// Operand slots (twem/slots.h) at the default precisions: 16-bit integers,
// indexes and colour indexes at the start of their 4-byte slots, integer VDC
// of 16 bits at the start of each 8-byte VDC slot, 64-bit reals, and colour
// components in their first byte (colour precision 8).
CgiIntSlot integer(int16_t value) {
    CgiIntSlot slot{};
    slot.i16 = value;
    return slot;
}

CgiRealSlot vdc(int16_t value) {
    CgiRealSlot slot{};
    slot.vdc16 = value;
    return slot;
}

CgiRealSlot real(double value) {
    CgiRealSlot slot{};
    slot.f64 = value;
    return slot;
}

template <size_t N>
struct Points {
    Cvpoint slots[N] = {};
    Points() = default;
    explicit Points(const int16_t (&points)[N][2]) {
        for (size_t i = 0; i < N; ++i) slots[i] = {vdc(points[i][0]), vdc(points[i][1])};
    }
};

// Flagged points of a polygon set: x and y as above, then the edge flag of
// the edge that leaves the point (0 invisible, 1 visible, 2 close
// invisible, 3 close visible).
template <size_t N>
struct FlaggedPoints {
    CvpointFlag slots[N] = {};
    explicit FlaggedPoints(const int16_t (&points)[N][3]) {
        for (size_t i = 0; i < N; ++i) {
            slots[i].x = vdc(points[i][0]);
            slots[i].y = vdc(points[i][1]);
            slots[i].flag = static_cast<uint16_t>(points[i][2]);
        }
    }
};

// A colour operand of an indexed producer: a colour spec whose first word
// is a colour index slot.
CgiColrSpec indexedColour(int16_t index) {
    CgiColrSpec colour{};
    const CgiIntSlot slot = integer(index);
    std::memcpy(&colour, &slot, sizeof slot);
    return colour;
}

// A direct colour of the colour table.
CgiDirectColour direct(uint8_t red, uint8_t green, uint8_t blue) {
    CgiDirectColour colour{};
    colour.component[0].u8 = red;
    colour.component[1].u8 = green;
    colour.component[2].u8 = blue;
    return colour;
}

// The picture's colours, by their index in its colour table.
enum : int16_t { kWhite, kBlack, kRed, kGreen, kBlue, kYellow, kMagenta, kColourCount };

// Along the top of the picture, four fills the driver does not draw itself:
// a pentagon hatched with red lines at 45 degrees, a square in the blue
// CALS hatch style -28, a triangle of geometric-pattern tiles (a segment
// holding a solid magenta square without edge in a 10 by 10 rectangle,
// repeated every 10 units from the reference point (150, 430)), and a
// green cross-hatched
// rectangle drawn through the producer's own protection region, a diamond
// outlined in black.  The background is transparent: no fill paints the
// area under its lines.  Bound directly the driver receives them as the
// producer wrote them; behind the emulator it receives the lines and tiles
// drawn across each polygon's bounding box, with the polygon as its clip.
void writeFills(const Calls &calls, CGIHANDLE handle) {
    constexpr int16_t hatched = 3, hollow = 0, solid = 1, geometricPattern = 5, edgesOff = 0, edgesOn = 1;
    constexpr int16_t clip = 2, regionOff = 1, transparent = 1;
    const CgiIntSlot lines45 = integer(3), crossHatch = integer(5), calsHatch = integer(-28);
    const CgiIntSlot segment = integer(3), pattern = integer(1), region = integer(1);
    const CgiIntSlot clipOn = integer(clip), clipOff = integer(regionOff);
    const CgiColrSpec black = indexedColour(kBlack);
    const CgiColrSpec red = indexedColour(kRed);
    const CgiColrSpec green = indexedColour(kGreen);
    const CgiColrSpec blue = indexedColour(kBlue);
    const CgiColrSpec magenta = indexedColour(kMagenta);
    const CgiRealSlot thin = vdc(1);
    const Points<5> pentagon({{10, 435}, {70, 435}, {70, 490}, {40, 510}, {10, 490}});
    const Points<4> square({{80, 435}, {140, 435}, {140, 505}, {80, 505}});
    const Points<2> cell({{150, 430}, {160, 440}});
    const Points<4> dot({{152, 432}, {158, 432}, {158, 438}, {152, 438}});
    const CgiRealSlot size[4] = {vdc(0), vdc(10), vdc(10), vdc(0)};  // height, then width vector
    const Points<1> reference({{150, 430}});
    const Points<3> triangle({{150, 435}, {220, 435}, {185, 505}});
    const Points<4> diamond({{260, 432}, {292, 470}, {260, 508}, {228, 470}});
    const Points<4> rectangle({{228, 440}, {292, 440}, {292, 500}, {228, 500}});

    calls.transparency(handle, transparent);
    calls.lineWidth(handle, &thin);
    calls.edgeColour(handle, &black);
    calls.fillStyle(handle, hatched);
    calls.fillColour(handle, &red);
    calls.hatchIndex(handle, &lines45);
    calls.polygon(handle, 5, pentagon.slots);
    calls.fillColour(handle, &blue);
    calls.lineColour(handle, &blue);
    calls.hatchIndex(handle, &calsHatch);
    calls.polygon(handle, 4, square.slots);

    calls.beginSegment(handle, &segment, cell.slots, "dot");
    calls.fillStyle(handle, solid);
    calls.fillColour(handle, &magenta);
    calls.edgeVisibility(handle, edgesOff);
    calls.polygon(handle, 4, dot.slots);
    calls.endSegment(handle);
    calls.edgeVisibility(handle, edgesOn);
    calls.geometricPattern(handle, &pattern, &segment, cell.slots);
    calls.patternSize(handle, size);
    calls.fillReferencePoint(handle, reference.slots);
    calls.fillStyle(handle, geometricPattern);
    calls.patternIndex(handle, &pattern);
    calls.polygon(handle, 3, triangle.slots);

    calls.fillStyle(handle, hollow);
    calls.beginRegion(handle, &region);
    calls.polygon(handle, 4, diamond.slots);
    calls.endRegion(handle);
    calls.regionIndicator(handle, &region, &clipOn);
    calls.fillStyle(handle, hatched);
    calls.fillColour(handle, &green);
    calls.hatchIndex(handle, &crossHatch);
    calls.polygon(handle, 4, rectangle.slots);
    calls.regionIndicator(handle, &region, &clipOff);
}

// The metafile: descriptors and one picture (whose owed defaults the library
// sends) on a VDC extent of 300 by 520 with y up.  After its colour table it
// defines a segment with a solid blue square edged in black (middle left)
// and copies it in place (identity matrix, no offset) to draw it, then a
// group with a hollow triangle edged in red (centre), a green polyline and a
// magenta disjoint polyline of two strokes (lower left), a yellow polygon
// set of a square with a square hole whose outer edges are black and inner
// edges invisible (lower middle); along the top a blue cubic Bezier arch, a
// red quarter circle (a rational B-spline of order 3) and a solid green
// rounded rectangle; down the right a solid magenta closed figure, a Bezier
// dome on three sides of a square, with a square hole as its second
// sub-figure; a text; above all these a solid blue circle, a solid yellow
// ellipse on skewed conjugate diameters, a red elliptical arc, a solid red
// quarter pie, and two rows of markers of every type from -41 to 5 in
// black; the fills (writeFills); then the inserted object, when there is
// one.
void writeMetafile(const Calls &calls, CGIHANDLE handle, const char *insert) {
    const CgiIntSlot version = integer(1);
    const CgiIntSlot segment = integer(1);
    const CgiIntSlot group = integer(2);
    const CgiIntSlot solidLine = integer(1);
    const CgiIntSlot height = integer(12);
    const CgiIntSlot firstColour = integer(kWhite);
    const Points<2> extent({{0, 0}, {300, 520}});
    const CgiDirectColour colours[kColourCount] = {direct(255, 255, 255), direct(0, 0, 0),    direct(220, 40, 40),
                                                   direct(40, 170, 70),   direct(40, 90, 220), direct(240, 200, 30),
                                                   direct(190, 60, 190)};
    const Points<4> square({{20, 110}, {90, 110}, {90, 180}, {20, 180}});
    const Points<3> triangle({{110, 110}, {190, 110}, {150, 190}});
    const Points<4> zigzag({{15, 40}, {40, 90}, {65, 40}, {90, 90}});
    const Points<4> strokes({{10, 10}, {95, 10}, {10, 25}, {95, 25}});
    const FlaggedPoints<8> frame({{110, 10, 1}, {190, 10, 1}, {190, 90, 1}, {110, 90, 3},
                                  {130, 30, 0}, {170, 30, 0}, {170, 70, 0}, {130, 70, 2}});
    const Points<1> origin({{20, 100}});
    const CgiIntSlot four = integer(4), three = integer(3);
    const Points<4> arch({{10, 215}, {35, 295}, {65, 295}, {90, 215}});
    const Points<3> quarter({{180, 215}, {180, 285}, {110, 285}});
    const CgiRealSlot knots[6] = {real(0), real(0), real(0), real(1), real(1), real(1)};
    const CgiRealSlot start = real(0), end = real(1);
    const CgiRealSlot weights[3] = {real(1), real(0.7071067811865476), real(1)};
    const Points<2> rounded({{210, 215}, {290, 285}});
    const CgiRealSlot radii[2] = {vdc(20), vdc(15)};
    const Points<4> sides({{290, 100}, {290, 20}, {210, 20}, {210, 100}});
    const Points<4> dome({{210, 100}, {235, 150}, {265, 150}, {290, 100}});
    const Points<4> hole({{230, 40}, {270, 40}, {270, 80}, {230, 80}});
    const Points<1> circleCentre({{40, 340}});
    const CgiRealSlot circleRadius = vdc(25);
    // Conjugate semi-diameters (30, 10) and (-10, 25): the ellipse's axes
    // are neither of them.
    const Points<3> ellipse({{110, 340}, {140, 350}, {100, 365}});
    const Points<3> arc({{180, 325}, {205, 325}, {180, 365}});
    const CgiRealSlot arcVectors[4] = {vdc(1), vdc(0), vdc(-1), vdc(0)};  // the upper half
    const Points<1> pieCentre({{235, 320}});
    const CgiRealSlot pieVectors[4] = {vdc(1), vdc(0), vdc(0), vdc(1)};   // the first quarter
    const CgiRealSlot pieRadius = vdc(45);
    constexpr int16_t pie = 0;
    constexpr int kMarkerTypes = 47, kMarkersPerRow = 24;
    Points<kMarkerTypes> markers;
    for (int i = 0; i < kMarkerTypes; ++i)
        markers.slots[i] = {vdc(static_cast<int16_t>(10 + 12 * (i % kMarkersPerRow))),
                            vdc(static_cast<int16_t>(405 - 18 * (i / kMarkersPerRow)))};
    const CgiRealSlot markerSize = vdc(10);
    const CgiRealSlot thick = vdc(6);
    const CgiRealSlot medium = vdc(4);
    const CgiColrSpec black = indexedColour(kBlack);
    const CgiColrSpec red = indexedColour(kRed);
    const CgiColrSpec green = indexedColour(kGreen);
    const CgiColrSpec blue = indexedColour(kBlue);
    const CgiColrSpec yellow = indexedColour(kYellow);
    const CgiColrSpec magenta = indexedColour(kMagenta);
    const CgiRealSlot identity[4] = {real(1.0), real(0.0), real(0.0), real(1.0)};
    const CgiRealSlot noOffset[2] = {vdc(0), vdc(0)};
    constexpr int16_t hollow = 0, solid = 1, edgesOn = 1;
    // The copy needs no transform of its own: drawn under the transforms in force.
    constexpr int16_t noCopyTransform = 0;

    calls.openDevice(handle, "sample");
    calls.metafileVersion(handle, &version);
    calls.metafileDescription(handle, "a sample metafile");
    calls.beginPicture(handle, "picture 1");
    calls.vdcExtent(handle, extent.slots);
    calls.beginPictureBody(handle);
    calls.colourTable(handle, &firstColour, kColourCount, colours);
    calls.beginSegment(handle, &segment, extent.slots, "square");
    calls.fillStyle(handle, solid);
    calls.fillColour(handle, &blue);
    calls.edgeVisibility(handle, edgesOn);
    calls.edgeWidth(handle, &medium);
    calls.edgeColour(handle, &black);
    calls.polygon(handle, 4, square.slots);
    calls.endSegment(handle);
    calls.copySegment(handle, &segment, identity, noOffset, noCopyTransform);
    calls.beginGroup(handle, &group, extent.slots);
    calls.fillStyle(handle, hollow);
    calls.edgeColour(handle, &red);
    calls.polygon(handle, 3, triangle.slots);
    calls.endGroup(handle);
    calls.lineType(handle, &solidLine);
    calls.lineWidth(handle, &thick);
    calls.lineColour(handle, &green);
    calls.line(handle, 4, zigzag.slots);
    calls.lineWidth(handle, &medium);
    calls.lineColour(handle, &magenta);
    calls.disjointLine(handle, 4, strokes.slots);
    calls.fillStyle(handle, solid);
    calls.fillColour(handle, &yellow);
    calls.edgeColour(handle, &black);
    calls.polygonSet(handle, 8, frame.slots);
    calls.lineColour(handle, &blue);
    calls.polyBezier(handle, &four, arch.slots, &three);
    calls.lineColour(handle, &red);
    calls.nurbs(handle, &three, &three, quarter.slots, knots, &start, &end, weights);
    calls.fillColour(handle, &green);
    calls.roundRectangle(handle, rounded.slots, radii);
    calls.fillColour(handle, &magenta);
    calls.beginFigure(handle);
    calls.line(handle, 4, sides.slots);
    calls.polyBezier(handle, &four, dome.slots, &three);
    calls.newRegion(handle);
    calls.line(handle, 4, hole.slots);
    calls.endFigure(handle);
    calls.fillColour(handle, &blue);
    calls.circle(handle, circleCentre.slots, &circleRadius);
    calls.fillColour(handle, &yellow);
    calls.ellipse(handle, &ellipse.slots[0], &ellipse.slots[1]);
    calls.lineColour(handle, &red);
    calls.lineWidth(handle, &thick);
    calls.ellipticalArc(handle, &arc.slots[0], &arc.slots[1], arcVectors);
    calls.fillColour(handle, &red);
    calls.closedArc(handle, pieCentre.slots, pieVectors, &pieRadius, pie);
    calls.markerSize(handle, &markerSize);
    calls.markerColour(handle, &black);
    for (int i = 0; i < kMarkerTypes; ++i) {
        const CgiIntSlot type = integer(static_cast<int16_t>(i - 41));
        calls.markerType(handle, &type);
        calls.marker(handle, 1, &markers.slots[i]);
    }
    calls.characterHeight(handle, &height);
    calls.textColour(handle, &black);
    calls.text(handle, origin.slots, 1, "twem");
    writeFills(calls, handle);
    if (insert != nullptr) {
        const Points<2> place({{40, 40}, {160, 160}});
        InsObjDesc object{};
        object.kind = INSOBJ_KIND_FILE;
        object.filterId = INSOBJ_FILTER_UNKNOWN;
        std::strncpy(object.u.name, insert, INSOBJ_NAME_MAX);
        calls.insertObject(handle, place.slots, &object);
    }
    calls.endPicture(handle);
    calls.closeDevice(handle);
}

// ---- The 3D picture -------------------------------------------------------

// The functions the 3D picture calls through the function table beyond
// those of Calls.
struct Calls3D {
    decltype(&C_Init3D) init3D;
    decltype(&C_BeginViewDescription) beginView;
    decltype(&C_SetViewOrientation) viewOrientation;
    decltype(&C_SetViewMapping) viewMapping;
    decltype(&C_SetVDCExtent3D) vdcExtent3D;
    decltype(&C_EndViewDescription) endView;
    decltype(&C_SetViewStatus) viewStatus;
    decltype(&C_SetExtrusion) extrusion;
    decltype(&C_Line3D) line3D;
    // The 3D objects: their brackets, the mesh's dimensions, the cone's
    // ellipses, the rulings of the cone and the surface, and the surface's
    // attributes, parameters and control points.
    decltype(&C_BeginObject3D) beginObject3D;
    decltype(&C_EndObject3D) endObject3D;
    decltype(&C_SetRectMeshAttrs) meshAttributes;
    decltype(&C_Vertex3D) vertex3D;
    decltype(&C_Ellip3D) ellipse3D;
    decltype(&C_SetRulings) rulings;
    decltype(&C_SetSurfaceAttrs) surfaceAttributes;
    decltype(&C_SetCurveSurfaceParameters) surfaceParameters;
    decltype(&C_Cvpoint3D) controlPoints3D;
};

#define TABLE_WORD(field, name) tableWord(table, TWEM_FN_##name, #name, &calls->field)

bool readTable3D(const CgiFuncTable *table, Calls3D *calls) {
    return TABLE_WORD(init3D, C_Init3D) && TABLE_WORD(beginView, C_BeginViewDescription) &&
           TABLE_WORD(viewOrientation, C_SetViewOrientation) && TABLE_WORD(viewMapping, C_SetViewMapping) &&
           TABLE_WORD(vdcExtent3D, C_SetVDCExtent3D) && TABLE_WORD(endView, C_EndViewDescription) &&
           TABLE_WORD(viewStatus, C_SetViewStatus) && TABLE_WORD(extrusion, C_SetExtrusion) &&
           TABLE_WORD(line3D, C_Line3D) && TABLE_WORD(beginObject3D, C_BeginObject3D) &&
           TABLE_WORD(endObject3D, C_EndObject3D) && TABLE_WORD(meshAttributes, C_SetRectMeshAttrs) &&
           TABLE_WORD(vertex3D, C_Vertex3D) && TABLE_WORD(ellipse3D, C_Ellip3D) &&
           TABLE_WORD(rulings, C_SetRulings) && TABLE_WORD(surfaceAttributes, C_SetSurfaceAttrs) &&
           TABLE_WORD(surfaceParameters, C_SetCurveSurfaceParameters) &&
           TABLE_WORD(controlPoints3D, C_Cvpoint3D);
}

#undef TABLE_WORD

// A 3D point slot at the default VDC precision, and lists of them.
Cvpoint3D point3D(int x, int y, int z) {
    return {vdc(static_cast<int16_t>(x)), vdc(static_cast<int16_t>(y)), vdc(static_cast<int16_t>(z))};
}

template <size_t N>
struct Points3D {
    Cvpoint3D slots[N] = {};
    explicit Points3D(const int16_t (&points)[N][3]) {
        for (size_t i = 0; i < N; ++i) slots[i] = point3D(points[i][0], points[i][1], points[i][2]);
    }
};

// One view description: seen from reference point (0, 0, 0) along the
// plane normal, y up, the world box (0, 0, 0)-(x, y, z) of box, in the
// viewport (x0, y0)-(x1, y1) of the picture.  A drawing view (kind 1) is
// drawn through; the picture view (kind 0) only sets the picture's extent.
void describeView(const Calls3D &calls, CGIHANDLE handle, int16_t id, int16_t kind, const int16_t (&normal)[3],
                  const int16_t (&box)[3], const int16_t (&viewport)[4]) {
    constexpr int16_t parallel = 1;
    const CgiIntSlot view = integer(id);
    const Points3D<1> reference({{0, 0, 0}});
    const CgiRealSlot plane[3] = {vdc(normal[0]), vdc(normal[1]), vdc(normal[2])};
    const CgiRealSlot up[3] = {vdc(0), vdc(1), vdc(0)};
    const Points3D<2> corners({{viewport[0], viewport[1], 0}, {viewport[2], viewport[3], 0}});
    const Points3D<1> projection({{0, 0, 500}});
    const CgiRealSlot distance = vdc(0);
    const Points3D<2> extent({{0, 0, 0}, {box[0], box[1], box[2]}});
    calls.beginView(handle, &view, kind);
    calls.viewOrientation(handle, reference.slots, plane, up);
    calls.viewMapping(handle, corners.slots, projection.slots, &distance, parallel);
    calls.vdcExtent3D(handle, extent.slots);
    calls.endView(handle);
}

// The objects' kinds as BEGIN 3D OBJECT names them.
enum : int16_t { kMeshObject = 5, kSurfaceObject = 8, kConeObject = 9 };

// Above the square, in green: a rectangular mesh of 3 rows of 4 points,
// the rows at y 85, 91 and 97, point c of row r at x = 48 + 10c + 2r and
// z = 16 + 12c, the middle row 6 deeper: both views see its grid, sheared.
// Neither closure flag is set: its 2 x 3 cells are its faces.
constexpr int16_t kMeshRows = 3, kMeshPointsPerRow = 4;

void writeMesh(const Calls &calls, const Calls3D &calls3D, CGIHANDLE handle) {
    constexpr int16_t open = 0;
    const CgiIntSlot rows = integer(kMeshRows), perRow = integer(kMeshPointsPerRow);
    const CgiColrSpec green = indexedColour(kGreen);
    Cvpoint3D vertexes[kMeshRows * kMeshPointsPerRow] = {};
    for (int16_t r = 0; r < kMeshRows; ++r)
        for (int16_t c = 0; c < kMeshPointsPerRow; ++c)
            vertexes[r * kMeshPointsPerRow + c] =
                point3D(48 + 10 * c + 2 * r, 85 + 6 * r, 16 + 12 * c + (r == 1 ? 6 : 0));
    calls.lineColour(handle, &green);
    calls.fillColour(handle, &green);
    calls.edgeColour(handle, &green);
    calls3D.beginObject3D(handle, kMeshObject);
    calls3D.meshAttributes(handle, &rows, &perRow, open, open);
    calls3D.vertex3D(handle, kMeshRows * kMeshPointsPerRow, vertexes);
    calls3D.endObject3D(handle);
}

// Below the square, in magenta (its ellipses are areas, drawn in the fill
// colour, its rulings lines): an elliptic cone lying along x, from its
// base ellipse in the plane x = 22 (centre (22, 9, 30), half-diameters 8
// along y and 18 along z) to its top ellipse in the plane x = 56 (centre
// (56, 9, 30), half-diameters 3 and 7), with 8 rulings.  Seen from the
// front the ellipses are edge-on and the rulings run between them; from
// the side both ellipses show, the rulings joining them.
constexpr int16_t kConeRulings = 8;

void writeCone(const Calls &calls, const Calls3D &calls3D, CGIHANDLE handle) {
    const CgiIntSlot rulings = integer(kConeRulings);
    const CgiColrSpec magenta = indexedColour(kMagenta);
    const Points3D<1> baseCentre({{22, 9, 30}}), topCentre({{56, 9, 30}});
    const Points3D<2> baseEnds({{22, 17, 30}, {22, 9, 48}}), topEnds({{56, 12, 30}, {56, 9, 37}});
    calls.lineColour(handle, &magenta);
    calls.fillColour(handle, &magenta);
    calls3D.beginObject3D(handle, kConeObject);
    calls3D.rulings(handle, &rulings, &rulings);
    calls3D.ellipse3D(handle, baseCentre.slots, baseEnds.slots);
    calls3D.ellipse3D(handle, topCentre.slots, topEnds.slots);
    calls3D.endObject3D(handle);
}

// Right of the square, in black: a NURBS surface of 4 control points along
// u (cubic, order 4) by 3 along v (quadratic, order 3), both with clamped
// knots over 0 to 1.  Control point (a, b) is at x = 84 + 4a, y = 4 + 16b,
// z = 76 + 6a, the middle row (b = 1) bowed by 2 in x and 3 in z.  The
// rulings ask for 3 lines along u (of constant v) and 4 along v.
constexpr int16_t kSurfaceU = 4, kSurfaceV = 3, kSurfaceUOrder = 4, kSurfaceVOrder = 3;
constexpr int16_t kSurfaceURulings = 3, kSurfaceVRulings = 4;

void writeSurface(const Calls &calls, const Calls3D &calls3D, CGIHANDLE handle) {
    constexpr int16_t open = 0, polynomial = 0, uDirection = 0, vDirection = 1;
    const CgiIntSlot uCount = integer(kSurfaceU), vCount = integer(kSurfaceV);
    const CgiIntSlot uOrder = integer(kSurfaceUOrder), vOrder = integer(kSurfaceVOrder);
    const CgiIntSlot uRulings = integer(kSurfaceURulings), vRulings = integer(kSurfaceVRulings);
    const CgiRealSlot minimum = real(0), maximum = real(1);
    const CgiRealSlot uKnots[kSurfaceU + kSurfaceUOrder] = {real(0), real(0), real(0), real(0),
                                                            real(1), real(1), real(1), real(1)};
    const CgiRealSlot vKnots[kSurfaceV + kSurfaceVOrder] = {real(0), real(0), real(0), real(1), real(1), real(1)};
    const CgiColrSpec black = indexedColour(kBlack);
    // v-major: the points of b = 0 first.
    Cvpoint3D points[kSurfaceU * kSurfaceV] = {};
    for (int16_t b = 0; b < kSurfaceV; ++b)
        for (int16_t a = 0; a < kSurfaceU; ++a) {
            const int bow = b == 1 ? 1 : 0;
            points[b * kSurfaceU + a] = point3D(84 + 4 * a + 2 * bow, 4 + 16 * b, 76 + 6 * a + 3 * bow);
        }
    calls.lineColour(handle, &black);
    calls3D.beginObject3D(handle, kSurfaceObject);
    calls3D.surfaceAttributes(handle, &uCount, &vCount, open, open, polynomial);
    calls3D.surfaceParameters(handle, uDirection, &uOrder, &minimum, &maximum, kSurfaceU + kSurfaceUOrder, uKnots);
    calls3D.surfaceParameters(handle, vDirection, &vOrder, &minimum, &maximum, kSurfaceV + kSurfaceVOrder, vKnots);
    calls3D.rulings(handle, &uRulings, &vRulings);
    calls3D.controlPoints3D(handle, kSurfaceU * kSurfaceV, points);
    calls3D.endObject3D(handle);
}

// The 3D picture (--3d): a picture view of 400 by 200 and two drawing
// views of one world box (0, 0, 0)-(100, 100, 100), side by side: the left
// one looking along z (x across, y up), the right one along x (z across, y
// up), which sees the flat shapes below edge-on.  In the box: a red zigzag
// of line width 6 in the plane z = 70 (a wide line is drawn as the flat
// quadrilaterals of its width), and a thin blue square outline in the plane
// z = 10, extruded by 40 along z into the wireframe of a box.  Around
// them, clear of them in both views, three 3D objects: a mesh above the
// square, a cone below it and a NURBS surface to its right (writeMesh,
// writeCone, writeSurface).  A driver that draws no 3D gets, behind the
// emulator, all of them through both views as 2D elements: the zigzag as
// the quadrilaterals of its width, the square with its extruded copy and
// the edges between their corners, the mesh as its quadrilateral faces, the
// cone as its two ellipses and its ruling lines, and the surface as
// iso-lines.
void write3DMetafile(const Calls &calls, const Calls3D &calls3D, CGIHANDLE handle) {
    const CgiIntSlot firstColour = integer(kWhite);
    const CgiDirectColour colours[kColourCount] = {direct(255, 255, 255), direct(0, 0, 0),    direct(220, 40, 40),
                                                   direct(40, 170, 70),   direct(40, 90, 220), direct(240, 200, 30),
                                                   direct(190, 60, 190)};
    const Points<2> extent({{0, 0}, {400, 200}});
    const CgiRealSlot wide = vdc(6), thin = vdc(0);
    const CgiColrSpec red = indexedColour(kRed);
    const CgiColrSpec blue = indexedColour(kBlue);
    const Points3D<4> zigzag({{10, 10, 70}, {40, 90, 70}, {70, 10, 70}, {90, 90, 70}});
    const Points3D<5> square({{20, 20, 10}, {80, 20, 10}, {80, 80, 10}, {20, 80, 10}, {20, 20, 10}});
    const CgiRealSlot depth[3] = {real(0), real(0), real(40)};
    const CgiIntSlot left = integer(1), right = integer(2);
    constexpr int16_t pictureView = 0, drawingView = 1, shown = 1, on = 1, off = 0;

    calls.openDevice(handle, "sample 3D");
    calls.beginPicture(handle, "3D picture");
    calls.vdcExtent(handle, extent.slots);
    calls3D.init3D(handle);
    describeView(calls3D, handle, 0, pictureView, {0, 0, 1}, {400, 200, 0}, {0, 0, 400, 200});
    describeView(calls3D, handle, 1, drawingView, {0, 0, 1}, {100, 100, 100}, {0, 0, 200, 200});
    describeView(calls3D, handle, 2, drawingView, {-1, 0, 0}, {100, 100, 100}, {200, 0, 400, 200});
    calls.beginPictureBody(handle);
    calls.colourTable(handle, &firstColour, kColourCount, colours);
    calls3D.viewStatus(handle, &left, shown);
    calls3D.viewStatus(handle, &right, shown);
    calls.lineColour(handle, &red);
    calls.lineWidth(handle, &wide);
    calls3D.line3D(handle, 4, zigzag.slots);
    calls.lineColour(handle, &blue);
    calls.lineWidth(handle, &thin);
    calls3D.extrusion(handle, depth, on);
    calls3D.line3D(handle, 5, square.slots);
    calls3D.extrusion(handle, depth, off);
    writeMesh(calls, calls3D, handle);
    writeCone(calls, calls3D, handle);
    writeSurface(calls, calls3D, handle);
    calls.endPicture(handle);
    calls.closeDevice(handle);
}

// Everything between loading and closing the library; the exit status.
int run(void *library, const Options &options) {
    auto loadPointers = symbol<decltype(&fltLoadPointers)>(library, "fltLoadPointers");
    auto term2 = symbol<decltype(&C_Term2)>(library, "C_Term2");
    if (loadPointers == nullptr || term2 == nullptr) return 1;

    FltPointers pointers{};
    loadPointers(&pointers);
    auto openCgi = reinterpret_cast<decltype(&C_OpenCGI)>(findEntry(pointers, "C_OpenCGI", FLT_ID_OPEN_CGI));
    auto getAddr =
        reinterpret_cast<decltype(&C_GetTWEMAddr)>(findEntry(pointers, "C_GetTWEMAddr", FLT_ID_GET_TWEM_ADDR));
    if (openCgi == nullptr || getAddr == nullptr) return 1;

    CGIHANDLE handle = openCgi();
    if (handle == nullptr) {
        std::fprintf(stderr, "twem-host: C_OpenCGI returned 0\n");
        return 1;
    }
    const CgiFuncTable *table = getAddr(handle);
    Calls calls{};
    Calls3D calls3D{};
    if (table == nullptr || !readTable(table, &calls) || (options.picture3D && !readTable3D(table, &calls3D))) {
        if (table == nullptr) std::fprintf(stderr, "twem-host: C_GetTWEMAddr returned 0\n");
        // Without the table there is no C_CloseCGI to call: the handle leaks.
        if (calls.closeCgi != nullptr) calls.closeCgi(handle);
        return 1;
    }

    CgiDriverDesc driver{};
    if (options.kind0) {
        driver.kind = CGI_DRIVER_KIND0;
        driver.entry0 = &printingEntry0;
    } else {
        driver.kind = CGI_DRIVER_KIND2;
        driver.entry2 = &printingEntry2;
    }
    if (options.insert != nullptr) driver.statusCallback = &printingStatus;
    driverVersion = options.version;
    // The driver decodes what it receives in the encoding its version asks for.
    twem_host::SvgWriter svg(twem_host::encodingForVersion(driverVersion));
    if (options.svg != nullptr) svgWriter = &svg;

    // Direct 0 puts the library's emulator between the handle and the
    // driver; unbinding with direct 0 ends the emulator, which closes it.
    const int16_t direct = options.emulate ? 0 : 1;
    int status = 0;
    int32_t result = calls.init(handle, 0, 0, direct, 0, &driver);
    if (result != 0) {
        std::fprintf(stderr, "twem-host: driver refused: C_Init returned %d\n", result);
        status = 1;
    } else if (options.picture3D) {
        write3DMetafile(calls, calls3D, handle);
    } else {
        writeMetafile(calls, handle, options.insert);
    }
    term2(handle, direct);
    calls.closeCgi(handle);
    svgWriter = nullptr;
    if (status == 0 && options.svg != nullptr && !svg.save(options.svg)) {
        std::fprintf(stderr, "twem-host: cannot write %s: %s\n", options.svg, std::strerror(errno));
        status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: twem-host [--library PATH] [--kind0] [--driver-version HEX] [--emulate] [--svg FILE]\n"
                     "                 [--insert FILE [--filters DIR]] [--3d]\n");
        return 2;
    }
    // The library looks for filters in the host's filter directory, which a
    // host names in the environment, as an absolute path (the library
    // searches no relative directory).
    if (options.filters != nullptr) {
        char *directory = realpath(options.filters, nullptr);
        const bool set = directory != nullptr && setenv("TWEM_FILTER_DIR", directory, 1) == 0;
        std::free(directory);
        if (!set) {
            std::fprintf(stderr, "twem-host: no filter directory %s: %s\n", options.filters, std::strerror(errno));
            return 1;
        }
    }
    void *library = dlopen(options.library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "twem-host: cannot load %s: %s\n", options.library, dlerror());
        return 1;
    }
    int status = run(library, options);
    std::fflush(stdout);
    dlclose(library);
    return status;
}
