/* Geometric-pattern fills the emulator draws itself for a driver that
 * cannot: the polygon becomes a clip region on the driver, its background
 * is filled, and the pattern's segment is replayed once per tile of the
 * lattice that the pattern size spans from the fill reference point, each
 * time under the transform that maps the pattern rectangle onto the tile. */
#ifndef TWEM_GEOPATTERN_H
#define TWEM_GEOPATTERN_H

#include "twem/base.h"
#include "twem/embuff.h"
#include "twem/hatching.h"
#include "twem/list.h"

/* One tile of the lattice: origin O and the corners O + H, O + H + W and
 * O + W (H, W the pattern size's height and width vectors after the
 * modelling transforms; only x and y are used), and whether the pattern is
 * drawn mirrored in it.  Tile lists hold them as items of type
 * EM_GEOTILE_ITEM_TYPE, each its own copy. */
typedef struct EmGeoTileRec {
    Vfvpoint corners[4];
    uint32_t flip;     /* 1: drawn mirrored */
    uint32_t reserved; /* 0 */
} EmGeoTileRec;

#define EM_GEOTILE_ITEM_TYPE 8u

/* GEOMETRIC PATTERN DRAW STYLE as the element carries it (its 48 operand
 * bytes), kept while the emulator draws geometric patterns. */
typedef struct EmGeoPatDrawStyle {
    int32_t flags;              /* bit 0: each tile clipped to its own outline */
    uint16_t staggerMode;       /* 1: rows shifted along the width vector; 2: columns along the height vector */
    uint16_t reserved0;
    int32_t stagger;            /* shift per step in thousandths of the vector (magnitude used) */
    uint16_t flipOnWidthSteps;  /* 1: the mirroring alternates along the width vector */
    uint16_t flipOnHeightSteps; /* 1: the mirroring alternates along the height vector */
    uint16_t flipKind;          /* 1 in y, 2 in x, 3 both, 4 about the line at -angle through the centre */
    uint16_t reserved1[3];
    double angle;               /* radians, flip kind 4 */
    double gapAlongWidth;       /* space between tiles along the width vector */
    double gapAlongHeight;      /* space between tiles along the height vector */
} EmGeoPatDrawStyle;

#ifdef __cplusplus
static_assert(sizeof(EmGeoTileRec) == 104, "a tile record is four points, the flip and a reserved word");
static_assert(sizeof(EmGeoPatDrawStyle) == 48 && offsetof(EmGeoPatDrawStyle, stagger) == 8 &&
                  offsetof(EmGeoPatDrawStyle, flipKind) == 16 && offsetof(EmGeoPatDrawStyle, angle) == 24 &&
                  offsetof(EmGeoPatDrawStyle, gapAlongHeight) == 40,
              "the draw style record is the element's 48 operand bytes");
#endif

/* The most tiles drawn from the tile at the polygon's centre along each
 * lattice vector, either way: a pattern far smaller than the polygon stops
 * there instead of flooding the driver. */
#define EM_GEOPAT_MAX_TILE_STEPS 250
/* How deep emulated geometric patterns nest (a pattern's segment filling
 * with another pattern); a pattern already being drawn is never entered
 * again. */
#define EM_GEOPAT_MAX_DEPTH 4
/* The most tiles one fill draws, the tiles of the patterns nested in its
 * tiles included: each tile replays a segment, so nesting would otherwise
 * multiply the tiles of every level. */
#define EM_GEOPAT_MAX_TILES 65536u
/* The most bytes of stored segment records one fill replays, those of the
 * fills nested in its tiles included: a tile replays its whole segment, so
 * a large segment in many tiles is cut short here rather than keep the
 * driver busy for minutes.  A tile that would pass the bound is not drawn,
 * nor any after it. */
#define EM_GEOPAT_MAX_REPLAY_BYTES (8u << 20)

TWEM_BEGIN_DECLS

/* Fills the polygon of n points (after the modelling transforms; a polygon
 * set's points with their edge flags) with the current geometric pattern:
 * the polygon is a clip region on the driver meanwhile and its background
 * is filled, then the tiles that overlap the polygon's bounding box are
 * drawn.  Without a definition of the current pattern index nothing at all
 * happens.  The points are not changed; the caller saves and restores the
 * attribute records around the call.  A pattern whose vectors or
 * rectangle have no size, or whose vectors are parallel, draws no tile. */
TWEM_API void em_geopattern(int32_t n, const Vfvpoint *points);
/* The start tile for an extent (six reals as EmPolygonExtremes writes
 * them): the tile whose cell (the tile with its gaps) holds the extent's
 * centre, found directly from the current fill's lattice, with its flip.
 * 1, or 0 with *start untouched when the lattice has no size or is not
 * finite. */
TWEM_API int32_t EmGeoPatternLayout(const double *extent, EmGeoTileRec *start);
/* Appends to the draw list (initialised by the caller) every tile that
 * overlaps the extent (strictly), the start tile first, then outward from
 * it a quarter of the lattice after the other, nearer tiles first; each
 * tile once, at most EM_GEOPAT_MAX_TILE_STEPS steps from the start tile.
 * When a tile cannot be added, error 300 goes to the producer's context
 * and the list ends there. */
TWEM_API void EmGeoPatternRows(QorList *drawList, const double *extent, const EmGeoTileRec *start);
/* Replays the definition's segment in one tile, mirrored when flip is 1:
 * clipped to the tile when the draw style's bit 0 is set (*region is the
 * tile region's index, EM_CLIP_FREE_INDEX until the first tile chose one).
 * The segment goes through the emulator when it keeps the segments, as a
 * COPY SEGMENT carrying the tile's matrix and translation otherwise. */
TWEM_API void EmGeoPatternCell(const EmGeoTileRec *tile, const EmGeoPatDefRec *definition, int32_t *region,
                               uint32_t flip);
/* 1 when the tile overlaps the extent: some corner's x above the
 * extent's minimum x, some below its maximum x, and likewise for y (all
 * strict); else 0. */
TWEM_API int32_t EmGeoTileInExtent(const EmGeoTileRec *tile, const double *extent);

TWEM_END_DECLS

#endif
