/* Protection regions in the emulator, and the clip its own fills draw
 * through.  A producer's region elements go to the driver when it takes
 * regions in the emulator's state; otherwise the emulator records the
 * region's elements in a record of its own (they never clip anything).
 * The emulated hatch and pattern fills draw across a polygon's bounding
 * box and let the driver cut their lines to the polygon: ClipOn defines
 * the polygon as a region on the driver and switches it on as a clip,
 * ClipOff switches it off again. */
#ifndef TWEM_CLIPPING_H
#define TWEM_CLIPPING_H

#include "twem/base.h"
#include "twem/embuff.h"
#include "twem/list.h"

/* One record per region index the emulator has seen, in the emulator
 * block's region list (item type EM_PROT_REGION_ITEM_TYPE, item length
 * sizeof(EmProtRegionRec)). */
typedef struct EmProtRegionRec {
    int32_t index;       /* the region index */
    uint32_t active;     /* 1 each time the region is (re)defined */
    QorList *elements;   /* owned: the region's stored elements, and empty separator items between figures */
    uint32_t reserved;   /* 0 */
    void *extra;         /* owned block; freed with the record when present */
} EmProtRegionRec;

#define EM_PROT_REGION_ITEM_TYPE 200u

/* The index ClipOn takes as "choose a free one". */
#define EM_CLIP_FREE_INDEX (-32000)
/* ClipOn chooses among 0 .. EM_CLIP_INDEX_LIMIT - 1. */
#define EM_CLIP_INDEX_LIMIT 32000

/* PROTECTION REGION INDICATOR values. */
#define EM_REGION_OFF 1
#define EM_REGION_CLIP 2
#define EM_REGION_SHIELD 3

TWEM_BEGIN_DECLS

/* The emulated begin and end of a region: the elements are recorded by the
 * placement step, so these do nothing. */
TWEM_API void em_begpr(int32_t index);
TWEM_API void em_endpr(void);
/* The emulated indicator: 2 (clip) or 3 (shield) drops the recorded region
 * of that index with its elements; any other indicator changes nothing. */
TWEM_API void ems_pri(int32_t index, int32_t indicator);
/* Makes the record of the index, or empties the one there is, and makes
 * its element list the one being filled.  When memory fails no record is
 * made and no list is being filled (error 300 on the producer's context). */
TWEM_API void SaveProtRegion(int32_t index);
/* Defines the polygon of n points (after the modelling transforms) as a
 * region on the driver and switches it on as a clip.  *index
 * EM_CLIP_FREE_INDEX chooses the smallest index 0 .. 31,999 that no region
 * record holds (0 when all are held) and writes it back; any other value
 * is used as it is.  Returns the index.  The current fill style is sent
 * hollow for the boundary and restored after.  When the driver does not
 * take regions in the current state only the hollow boundary is drawn. */
TWEM_API int32_t ClipOn(int32_t n, const Vfvpoint *points, int32_t *index);
/* Switches region `index` off on the driver, with the fill sent solid in
 * the auxiliary colour meanwhile; the fill style and colour are restored
 * after.  The region record stays. */
TWEM_API void ClipOff(int32_t index);

TWEM_END_DECLS

#endif
