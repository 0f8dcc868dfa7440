// Geometric-pattern fills for a driver that cannot draw them: the lattice
// of tiles the pattern size spans from the fill reference point, the tile
// that holds the polygon's centre, the tiles over the polygon's bounding
// box, and the replay of the pattern's segment in each tile under the
// transform that maps the pattern rectangle onto it.
//
// The lattice is worked out once per fill from the state at its start, so
// that a segment replayed in a tile cannot change the tiles that follow.
// Tiles are found by solving for their lattice indexes, never by walking
// tile by tile from the reference point, and no more than
// EM_GEOPAT_MAX_TILE_STEPS steps from the centre tile are drawn, nor more
// than EM_GEOPAT_MAX_TILES tiles by a fill and the fills nested in it.

#include <cmath>
#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/segments_internal.h"
#include "twem/clipping.h"
#include "twem/context.h"
#include "twem/control.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/geopattern.h"
#include "twem/memory.h"
#include "twem/segments.h"
#include "twem/support.h"

namespace {

constexpr uint32_t kClipEachTile = 0x1;
constexpr uint16_t kStaggerAlongWidth = 1;
constexpr uint16_t kStaggerAlongHeight = 2;
constexpr int32_t kRegionOff = EM_REGION_OFF;
constexpr double kMaxSteps = EM_GEOPAT_MAX_TILE_STEPS;

struct Vec {
    double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

bool finite(Vec v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The lattice of one fill, in the coordinates the polygon arrives in.
struct Lattice {
    Vec origin;       // the fill reference point after the modelling transforms
    Vec width;        // W: a tile's width side
    Vec height;       // H: a tile's height side
    Vec widthStep;    // from a tile to the next along W: W with its gap, sheared in stagger mode 2
    Vec heightStep;   // likewise along H, sheared in stagger mode 1
    Vec cellWidth;    // the unsheared cell's sides (W and H with their gaps)
    Vec cellHeight;
    double det;       // of widthStep and heightStep
    uint16_t staggerMode;
    bool flipOnWidth;
    bool flipOnHeight;
};

// Coordinates of a vector in the lattice's steps: d = u widthStep + v heightStep.
Vec latticeCoordinates(const Lattice &l, Vec d) {
    return {(d.x * l.heightStep.y - d.y * l.heightStep.x) / l.det,
            (l.widthStep.x * d.y - l.widthStep.y * d.x) / l.det};
}

// The lattice the current fill spans; false when it has no size (a vector
// of length 0, a gap that cancels a vector, parallel vectors) or is not
// finite.
bool currentLattice(EmulData *e, const EmGeoPatDrawStyle &style, Lattice &l) {
    const EmFillAttrRec &fill = e->attributes.fill;
    // The vectors go through the same transforms as the polygon's points.
    double vectors[4] = {fill.patternSize[0].x, fill.patternSize[0].y, fill.patternSize[1].x,
                         fill.patternSize[1].y};
    TranStackApply2v(&e->tranStack, vectors, 2);
    Vfvpoint reference{};
    reference.x = fill.referencePoint[0];
    reference.y = fill.referencePoint[1];
    TranStackApply2f(&e->tranStack, &reference, 1);
    l.origin = {reference.x, reference.y};
    l.height = {vectors[0], vectors[1]};
    l.width = {vectors[2], vectors[3]};
    // A VDC axis that runs backwards reverses the vector along it.
    if (e->vdcExtent[1].x < e->vdcExtent[0].x) l.width = -1.0 * l.width;
    if (e->vdcExtent[1].y < e->vdcExtent[0].y) l.height = -1.0 * l.height;

    const double heightLength = std::hypot(l.height.x, l.height.y);
    const double widthLength = std::hypot(l.width.x, l.width.y);
    if (!(heightLength > 0.0) || !(widthLength > 0.0)) return false;
    l.cellHeight = ((heightLength + style.gapAlongHeight) / heightLength) * l.height;
    l.cellWidth = ((widthLength + style.gapAlongWidth) / widthLength) * l.width;
    const double s = std::fabs(style.stagger / 1000.0);
    l.heightStep = l.cellHeight;
    l.widthStep = l.cellWidth;
    l.staggerMode = style.staggerMode;
    if (style.staggerMode == kStaggerAlongWidth) l.heightStep = l.cellHeight - s * l.width;
    else if (style.staggerMode == kStaggerAlongHeight) l.widthStep = l.cellWidth - s * l.height;
    l.flipOnWidth = style.flipOnWidthSteps == 1;
    l.flipOnHeight = style.flipOnHeightSteps == 1;
    l.det = l.widthStep.x * l.heightStep.y - l.widthStep.y * l.heightStep.x;
    return finite(l.origin) && finite(l.cellHeight) && finite(l.cellWidth) && finite(l.heightStep) &&
           finite(l.widthStep) && std::isfinite(l.det) && l.det != 0.0;
}

void setCorner(Vfvpoint &corner, Vec v) {
    corner.x = v.x;
    corner.y = v.y;
}

// The tile at an origin: its corners from the unextended sides, so that
// tiles do not touch where gaps are set.
EmGeoTileRec tileAt(const Lattice &l, Vec origin, uint32_t flip) {
    EmGeoTileRec tile{};
    setCorner(tile.corners[0], origin);
    setCorner(tile.corners[1], origin + l.height);
    setCorner(tile.corners[2], origin + l.height + l.width);
    setCorner(tile.corners[3], origin + l.width);
    tile.flip = flip;
    return tile;
}

bool odd(double index) { return std::fmod(std::fabs(index), 2.0) == 1.0; }

// The index of the cell that holds coordinate t; a coordinate on the
// border of two cells counts in the one nearer the reference tile.
double cellIndex(double t) {
    double f = std::floor(t);
    if (t > 0.0 && f == t) f -= 1.0;
    return f;
}

// The start tile: the one whose unsheared cell holds the extent's centre.
bool startTile(const Lattice &l, const double *extent, EmGeoTileRec &start) {
    const Vec centre{extent[0] + (extent[3] - extent[0]) / 2.0, extent[1] + (extent[4] - extent[1]) / 2.0};
    const Vec uv = latticeCoordinates(l, centre - l.origin);
    if (!finite(uv)) return false;
    double i = 0.0, j = 0.0;
    if (l.staggerMode == kStaggerAlongWidth) {
        // Rows first: within row j the cell is shifted by its height side.
        j = cellIndex(uv.y);
        i = cellIndex(uv.x - (uv.y - j) * latticeCoordinates(l, l.cellHeight).x);
    } else if (l.staggerMode == kStaggerAlongHeight) {
        i = cellIndex(uv.x);
        j = cellIndex(uv.y - (uv.x - i) * latticeCoordinates(l, l.cellWidth).y);
    } else {
        i = cellIndex(uv.x);
        j = cellIndex(uv.y);
    }
    const Vec origin = l.origin + i * l.widthStep + j * l.heightStep;
    if (!finite(origin)) return false;
    const bool flip = (l.flipOnWidth && odd(i)) != (l.flipOnHeight && odd(j));
    start = tileAt(l, origin, flip ? 1 : 0);
    return true;
}

// Steps along each lattice vector, from the start tile, that a tile
// overlapping the extent can be at: [low, high], cut to the cap.
struct StepRange {
    int32_t low, high;
};

bool tileRanges(const Lattice &l, const double *extent, Vec start, StepRange &alongWidth, StepRange &alongHeight) {
    const Vec sides[3] = {l.height, l.height + l.width, l.width};
    Vec lowTile{0.0, 0.0}, highTile{0.0, 0.0};
    for (const Vec side : sides) {
        const Vec uv = latticeCoordinates(l, side);
        lowTile = {std::fmin(lowTile.x, uv.x), std::fmin(lowTile.y, uv.y)};
        highTile = {std::fmax(highTile.x, uv.x), std::fmax(highTile.y, uv.y)};
    }
    const Vec corners[4] = {{extent[0], extent[1]}, {extent[3], extent[1]}, {extent[3], extent[4]},
                            {extent[0], extent[4]}};
    Vec lowExtent{INFINITY, INFINITY}, highExtent{-INFINITY, -INFINITY};
    for (const Vec corner : corners) {
        const Vec uv = latticeCoordinates(l, corner - start);
        if (!finite(uv)) return false;
        lowExtent = {std::fmin(lowExtent.x, uv.x), std::fmin(lowExtent.y, uv.y)};
        highExtent = {std::fmax(highExtent.x, uv.x), std::fmax(highExtent.y, uv.y)};
    }
    if (!finite(lowTile) || !finite(highTile)) return false;
    // Tile k spans k + lowTile .. k + highTile; one step more either way
    // keeps rounding from losing a tile, the exact test decides.
    auto range = [](double low, double high) {
        low = std::fmax(std::floor(low) - 1.0, -kMaxSteps);
        high = std::fmin(std::ceil(high) + 1.0, kMaxSteps);
        return StepRange{static_cast<int32_t>(std::fmin(low, kMaxSteps + 1.0)),
                         static_cast<int32_t>(std::fmax(high, -kMaxSteps - 1.0))};
    };
    alongWidth = range(lowExtent.x - highTile.x, highExtent.x - lowTile.x);
    alongHeight = range(lowExtent.y - highTile.y, highExtent.y - lowTile.y);
    return true;
}

// The four quarters of the lattice around the start tile, in drawing
// order: a tile a steps along the first direction and b along the second
// is at a * first + b * second (in width and height steps).  Within a
// quarter the tiles go out by a + b, those with more steps along the first
// direction first; the axis a quarter shares with one drawn before is
// left to that one.
struct Quarter {
    int32_t first[2];   // width and height steps of one step along the first direction
    int32_t second[2];
    bool skipAlongFirst;   // tiles with b = 0 were drawn before
    bool skipAlongSecond;  // tiles with a = 0 were drawn before
};
constexpr Quarter kQuarters[4] = {
    {{1, 0}, {0, 1}, false, false},   // +W, +H
    {{0, -1}, {1, 0}, false, true},   // -H, +W: its +W axis was the first quarter's
    {{-1, 0}, {0, -1}, false, true},  // -W, -H: its -H axis was the second's
    {{0, 1}, {-1, 0}, true, true},    // +H, -W: both axes were drawn
};

// The most steps a quarter can go along a direction (width and height
// steps given) inside the ranges.
int32_t reach(const int32_t step[2], const StepRange &alongWidth, const StepRange &alongHeight) {
    const int32_t dw = step[0], dh = step[1];
    const int32_t bound = dw > 0 ? alongWidth.high : dw < 0 ? -alongWidth.low : dh > 0 ? alongHeight.high : -alongHeight.low;
    return bound > 0 ? bound : 0;
}

bool appendTile(EmulData *e, QorList *list, const EmGeoTileRec &tile) {
    auto *copy = static_cast<EmGeoTileRec *>(qorPtrGlobalAlloc(sizeof(EmGeoTileRec)));
    const uint32_t before = qorListGetCount(list);
    if (copy != nullptr) {
        *copy = tile;
        qorListAppend(list, EM_GEOTILE_ITEM_TYPE, sizeof(EmGeoTileRec), copy);
    }
    if (qorListGetCount(list) == before + 1) return true;
    qorPtrGlobalFree(copy);
    reportNoMemory(e, 0);
    return false;
}

void rows(EmulData *e, const Lattice &l, QorList *drawList, const double *extent, const EmGeoTileRec &start) {
    if (!appendTile(e, drawList, start)) return;
    const Vec origin{start.corners[0].x, start.corners[0].y};
    StepRange alongWidth{}, alongHeight{};
    if (!tileRanges(l, extent, origin, alongWidth, alongHeight)) return;
    for (const Quarter &q : kQuarters) {
        const int32_t most[2] = {reach(q.first, alongWidth, alongHeight), reach(q.second, alongWidth, alongHeight)};
        for (int32_t level = 1; level <= most[0] + most[1]; ++level) {
            const int32_t highest = level < most[0] ? level : most[0];
            for (int32_t a = highest; a >= 0 && level - a <= most[1]; --a) {
                const int32_t b = level - a;
                if ((b == 0 && q.skipAlongFirst) || (a == 0 && q.skipAlongSecond)) continue;
                const int32_t i = a * q.first[0] + b * q.second[0];
                const int32_t j = a * q.first[1] + b * q.second[1];
                const bool flip = (l.flipOnWidth && i % 2 != 0) != (l.flipOnHeight && j % 2 != 0);
                const EmGeoTileRec tile = tileAt(l, origin + double(i) * l.widthStep + double(j) * l.heightStep,
                                                 start.flip ^ (flip ? 1u : 0u));
                if (EmGeoTileInExtent(&tile, extent) == 0) continue;
                if (!appendTile(e, drawList, tile)) return;
            }
        }
    }
}

// A 2D affine map: x' = m[0] x + m[1] y + m[2], y' = m[3] x + m[4] y + m[5].
struct Affine {
    double m[6];
};
Affine operator*(const Affine &a, const Affine &b) {
    return {{a.m[0] * b.m[0] + a.m[1] * b.m[3], a.m[0] * b.m[1] + a.m[1] * b.m[4],
             a.m[0] * b.m[2] + a.m[1] * b.m[5] + a.m[2], a.m[3] * b.m[0] + a.m[4] * b.m[3],
             a.m[3] * b.m[1] + a.m[4] * b.m[4], a.m[3] * b.m[2] + a.m[4] * b.m[5] + a.m[5]}};
}
Affine linear(double a, double b, double c, double d) { return {{a, b, 0.0, c, d, 0.0}}; }
Affine translation(double x, double y) { return {{1.0, 0.0, x, 0.0, 1.0, y}}; }

// The mirroring of a flipped tile about its centre, by the flip kind.
Affine mirror(const EmGeoPatDrawStyle &style) {
    switch (style.flipKind) {
    case 1: return linear(1.0, 0.0, 0.0, -1.0);
    case 2: return linear(-1.0, 0.0, 0.0, 1.0);
    case 3: return linear(-1.0, 0.0, 0.0, -1.0);
    case 4: {
        const double c = std::cos(style.angle), s = std::sin(style.angle);
        return linear(c, s, -s, c) * linear(1.0, 0.0, 0.0, -1.0) * linear(c, -s, s, c);
    }
    default: return linear(1.0, 0.0, 0.0, 1.0);
    }
}

// The pattern rectangle's sides; false for a rectangle without area.
bool patternSides(const EmGeoPatDefRec &definition, double &pw, double &ph) {
    pw = std::fabs(definition.corners[0].x - definition.corners[1].x);
    ph = std::fabs(definition.corners[0].y - definition.corners[1].y);
    return std::isfinite(pw) && std::isfinite(ph) && pw > 0.0 && ph > 0.0;
}

// The map of the pattern rectangle onto the tile: the pattern's centre to
// the origin, stretched along the tile's sides (pattern x along the width
// side, y along the height side), mirrored, put at the tile's centre.
Affine tileMap(const EmGeoTileRec &tile, const EmGeoPatDefRec &definition, const EmGeoPatDrawStyle &style,
               uint32_t flip) {
    double low[2] = {tile.corners[0].x, tile.corners[0].y}, high[2] = {low[0], low[1]};
    for (const Vfvpoint &c : tile.corners) {
        low[0] = std::fmin(low[0], c.x);
        low[1] = std::fmin(low[1], c.y);
        high[0] = std::fmax(high[0], c.x);
        high[1] = std::fmax(high[1], c.y);
    }
    double pw = 0.0, ph = 0.0;
    patternSides(definition, pw, ph);
    const Vec wc{tile.corners[3].x - tile.corners[0].x, tile.corners[3].y - tile.corners[0].y};
    const Vec hc{tile.corners[1].x - tile.corners[0].x, tile.corners[1].y - tile.corners[0].y};
    Affine map = translation((low[0] + high[0]) / 2.0, (low[1] + high[1]) / 2.0);
    if (flip == 1) map = map * mirror(style);
    map = map * linear(wc.x / pw, hc.x / ph, wc.y / pw, hc.y / ph);
    const Vfvpoint *p = definition.corners;
    return map * translation(-(p[0].x + p[1].x) / 2.0, -(p[0].y + p[1].y) / 2.0);
}

void sendRegionOff(const EmulData *e, int32_t region) {
    uint8_t index[8] = {}, indicator[8] = {};
    _CLONG_to_Cix(e->second, index, region);
    _CLONG_to_Cix(e->second, indicator, kRegionOff);
    CSetProtRegionInd(e->second, index, indicator);
}

void cell(const EmGeoTileRec &tile, const EmGeoPatDefRec &definition, const EmGeoPatDrawStyle &style,
          int32_t *region, uint32_t flip) {
    if ((static_cast<uint32_t>(style.flags) & kClipEachTile) != 0) {
        Vfvpoint outline[4];
        std::memcpy(outline, tile.corners, sizeof outline);
        ClipOn(4, outline, region);
    }
    const Affine map = tileMap(tile, definition, style, flip);
    const double matrix[4] = {map.m[0], map.m[1], map.m[3], map.m[4]};
    const double offset[2] = {map.m[2], map.m[5]};
    // The copy transform alone places the segment: the tile is already
    // where the modelling transforms put it.
    if (EmulateFunction(CGI_SUP_SEGMENTS) != 0) em_cpyseg(static_cast<uint32_t>(definition.segmentId), matrix, offset, 1);
    else sendCopySegment(definition.segmentId, matrix, offset, 1);
}

void drawTiles(EmulData *e, const QorList &drawList, const EmGeoPatDefRec &definition,
               const EmGeoPatDrawStyle &style) {
    int32_t region = EM_CLIP_FREE_INDEX;
    uint32_t &tilesLeft = e->geoPatterns.tilesLeft;
    uint32_t &bytesLeft = e->geoPatterns.replayBytesLeft;
    // A tile replays the segment here only when the emulator keeps it;
    // otherwise the driver is sent one copy.
    const uint32_t tileBytes = EmulateFunction(CGI_SUP_SEGMENTS) != 0
                                   ? emulStoredSegmentBytes(e, static_cast<uint32_t>(definition.segmentId))
                                   : 0;
    for (const QorListNode *node = drawList.top; node != nullptr && tilesLeft > 0; node = node->next) {
        const auto *tile = static_cast<const EmGeoTileRec *>(node->data);
        if (tile == nullptr) continue;
        if (tileBytes > bytesLeft) break;
        --tilesLeft;
        bytesLeft -= tileBytes;
        cell(*tile, definition, style, &region, tile->flip);
    }
    if ((static_cast<uint32_t>(style.flags) & kClipEachTile) != 0 && region != EM_CLIP_FREE_INDEX &&
        EmulateFunction(CGI_SUP_PROTECTION_REGIONS) == 0)
        sendRegionOff(e, region);
}

// The first definition of the pattern index from the top of the list.
const EmGeoPatDefRec *findDefinition(const EmulData *e, int32_t index) {
    const QorList &list = e->lists.geometricPatterns;
    if (list.locked == 0) return nullptr;
    for (const QorListNode *node = list.top; node != nullptr; node = node->next) {
        const auto *definition = static_cast<const EmGeoPatDefRec *>(node->data);
        if (node->type == EM_GEOPAT_ITEM_TYPE && definition != nullptr && node->length >= sizeof(EmGeoPatDefRec) &&
            definition->patternIndex == index)
            return definition;
    }
    return nullptr;
}

bool drawing(const EmulGeoPatterns &patterns, int32_t index) {
    for (uint32_t k = 0; k < patterns.depth; ++k)
        if (patterns.drawing[k] == index) return true;
    return false;
}

}  // namespace

extern "C" {

int32_t EmGeoTileInExtent(const EmGeoTileRec *tile, const double *extent) {
    if (tile == nullptr || extent == nullptr) return 0;
    bool right = false, left = false, above = false, below = false;
    for (const Vfvpoint &c : tile->corners) {
        right = right || c.x > extent[0];
        left = left || c.x < extent[3];
        above = above || c.y > extent[1];
        below = below || c.y < extent[4];
    }
    return right && left && above && below ? 1 : 0;
}

int32_t EmGeoPatternLayout(const double *extent, EmGeoTileRec *start) {
    EmulData *e = lpEmulData;
    if (e == nullptr || extent == nullptr || start == nullptr) return 0;
    Lattice l{};
    if (!currentLattice(e, e->geoPatterns.style, l)) return 0;
    return startTile(l, extent, *start) ? 1 : 0;
}

void EmGeoPatternRows(QorList *drawList, const double *extent, const EmGeoTileRec *start) {
    EmulData *e = lpEmulData;
    if (e == nullptr || drawList == nullptr || extent == nullptr || start == nullptr) return;
    Lattice l{};
    if (!currentLattice(e, e->geoPatterns.style, l)) return;
    rows(e, l, drawList, extent, *start);
}

void EmGeoPatternCell(const EmGeoTileRec *tile, const EmGeoPatDefRec *definition, int32_t *region, uint32_t flip) {
    EmulData *e = lpEmulData;
    if (e == nullptr || tile == nullptr || definition == nullptr || region == nullptr) return;
    double pw = 0.0, ph = 0.0;
    if (!patternSides(*definition, pw, ph)) return;
    cell(*tile, *definition, e->geoPatterns.style, region, flip);
}

void em_geopattern(int32_t n, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return;
    EmFillAttrRec &fill = e->attributes.fill;
    const int32_t index = selectedEntry(fill.entries, fill.patternIndexSelector).patternIndex;
    EmulGeoPatterns &patterns = e->geoPatterns;
    // A pattern whose tiles draw the same pattern again, or patterns
    // nested deeper than the limit, are not entered: their polygon keeps
    // its outline only, as without a definition.
    if (patterns.depth >= EM_GEOPAT_MAX_DEPTH || drawing(patterns, index)) return;
    const EmGeoPatDefRec *found = findDefinition(e, index);
    if (found == nullptr) return;
    // Copies: a replayed segment may redefine the pattern or its style.
    const EmGeoPatDefRec definition = *found;
    const EmGeoPatDrawStyle style = patterns.style;
    if (patterns.depth == 0) {
        patterns.tilesLeft = EM_GEOPAT_MAX_TILES;
        patterns.replayBytesLeft = EM_GEOPAT_MAX_REPLAY_BYTES;
    }
    patterns.drawing[patterns.depth++] = index;

    // Hollow meanwhile, so that the boundary and background are not taken
    // for a pattern to emulate.
    const uint32_t styleSelector = fill.interiorStyleSelector;
    const uint16_t interiorStyle = selectedEntry(fill.entries, styleSelector).interiorStyle;
    selectedEntry(fill.entries, styleSelector).interiorStyle = EMUL_INTERIOR_HOLLOW;

    double extent[6] = {};
    EmPolygonExtremes(points, n, extent);
    int32_t region = EM_CLIP_FREE_INDEX;
    const int32_t k = ClipOn(n, points, &region);
    FillBackground(n, points);

    Lattice l{};
    double pw = 0.0, ph = 0.0;
    EmGeoTileRec start{};
    if (currentLattice(e, style, l) && patternSides(definition, pw, ph) && startTile(l, extent, start)) {
        QorList drawList;
        qorListInitialize(&drawList);
        rows(e, l, &drawList, extent, start);
        drawTiles(e, drawList, definition, style);
        qorListDestroy(&drawList);
    }

    ClipOff(k);
    selectedEntry(fill.entries, styleSelector).interiorStyle = interiorStyle;
    --patterns.depth;
}

}  // extern "C"
