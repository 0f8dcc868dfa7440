/* Hatch fills the emulator draws itself for a driver that cannot: the
 * polygon becomes a clip region on the driver and the hatch is drawn as
 * straight lines across the polygon's bounding box, either as families of
 * parallel lines (the hatch list's patterns) or as the tiled strokes of a
 * CALS hatch style.  Also the stored form of a geometric pattern
 * definition, which the emulated geometric-pattern fill reads. */
#ifndef TWEM_HATCHING_H
#define TWEM_HATCHING_H

#include "twem/base.h"
#include "twem/element.h"
#include "twem/embuff.h"
#include "twem/hatch_table.h"

/* A GEOMETRIC PATTERN DEFINITION as the emulator keeps it when the driver
 * cannot draw geometric patterns: a copy of the whole 2.0 element record
 * (header and operands), one per pattern index, in the emulator block's
 * geometric-pattern list (item type 7).  The corners are the pattern
 * rectangle in the coordinates of the segment that draws one tile. */
typedef struct EmGeoPatDefRec {
    CgiElementBuffer header; /* code 0x213; length 56 */
    int32_t patternIndex;    /* the key of the list */
    int32_t segmentId;       /* the segment replayed for each tile */
    Vfvpoint corners[2];     /* first and second corner (x, y used) */
} EmGeoPatDefRec;

#ifdef __cplusplus
static_assert(sizeof(EmGeoPatDefRec) == 72 && offsetof(EmGeoPatDefRec, patternIndex) == 16 &&
                  offsetof(EmGeoPatDefRec, segmentId) == 20 && offsetof(EmGeoPatDefRec, corners) == 24,
              "a stored geometric pattern definition is the 72-byte element record");
#endif

/* The item type of the geometric-pattern list's records. */
#define EM_GEOPAT_ITEM_TYPE 7u

/* The most lines one family of a hatch draws across one polygon, and the
 * most CALS tiles one polygon gets: a gap or tile far below the polygon's
 * size stops there instead of flooding the driver. */
#define EM_HATCH_MAX_LINES 100000
#define EM_HATCH_MAX_CALS_TILES 100000

TWEM_BEGIN_DECLS

/* Fills the polygon (or polygon set: flags are edge flags) of n points,
 * already after the modelling transforms, with the current hatch index:
 * the polygon is a clip region on the driver meanwhile, its background is
 * filled when transparency is off, then the hatch's lines are drawn.  The
 * points are not changed.  It changes the emulator's line and fill
 * attribute records; the caller saves them before and puts them back (and
 * re-sends them) after. */
TWEM_API void em_hatch(int32_t n, const Vfvpoint *points);
/* Draws a line-family hatch over the polygon: the families taken through
 * the modelling transforms, each swept across the polygon's bounding box.
 * A predefined hatch is drawn in the current fill colour.  A family whose
 * gap is 0 or not a finite number, or whose direction is not a number,
 * draws nothing; a family draws at most EM_HATCH_MAX_LINES periods on each
 * side of its start.  Error 300 on the
 * producer's context when the work copy cannot be had (nothing drawn). */
TWEM_API void DrawHatchPattern(int32_t n, const Vfvpoint *points, HatchPattern *hatch);
/* Draws CALS hatch style `index` (-37 to -16) over the polygon as tiles of
 * its strokes; another index, a unit of 0 or not finite, draws nothing. */
TWEM_API void DrawCALSHatchPattern(int32_t n, const Vfvpoint *points, int32_t index);
/* 1 when the segment (two points) meets the extent, else 0.  The extent
 * is six reals: minimum x, y, (unused), maximum x, y, (unused), as
 * EmPolygonExtremes writes them; a border is met within 1e-05. */
TWEM_API int32_t LineInExtent(const Vfvpoint *segment, const double *extent);
/* Copies the colour of the current fill entry into every dash record of
 * every family of the pattern; widths and line types stay. */
TWEM_API void HatchUseCurrentLineAttrs(HatchPattern *pattern);

TWEM_END_DECLS

#endif
