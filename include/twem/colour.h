/* Colour records and the colour library: the colour spec in slot
 * form and in 8-bit form, conversions between the RGB, CMYK and grey models,
 * tint removal, colour reversal for drivers that ask for it, and the
 * reduction of a colour table by median cut with the map from every input
 * colour to its nearest reduced entry. */
#ifndef TWEM_COLOUR_H
#define TWEM_COLOUR_H

#include "twem/base.h"
#include "twem/slots.h"

/* Colour models of a colour spec; further single-bit values name
 * further models. */
#define CGI_COLR_RGB 1u
#define CGI_COLR_CMYK 2u
#define CGI_COLR_GREY 16u

/* The producer's colour spec, also the slot of every colour
 * operand.  An indexed operand uses only the first word, as a colour index
 * slot; a direct colour uses the first three words as r, g, b slots. */
typedef struct CgiColrSpec {
    uint32_t model;           /* CGI_COLR_* */
    CgiIntSlot tint;          /* by the integer precision, a percentage: 100 = full colour */
    uint32_t field3;
    CgiIntSlot field4;        /* by the integer precision */
    uint32_t field5;
    CgiIntSlot component[4];  /* by the colour precision: r, g, b; c, m, y, k; or one grey */
} CgiColrSpec;

/* The colour spec with 8-bit components. */
typedef struct CgiColrSpec8 {
    uint32_t model;
    int32_t tint;
    uint32_t field3;
    int32_t field4;
    uint32_t field5;
    uint8_t component[4];     /* RGB 3, CMYK 4, grey 1 */
} CgiColrSpec8;

/* One distinct colour of a reduction: its 15-bit key (red in bits 14-10,
 * green 9-5, blue 4-0) and how often it occurred. */
typedef struct ColrListEntry {
    uint16_t key;
    uint16_t reserved;
    uint32_t count;
} ColrListEntry;

/* Colour key parts and the axes of a box. */
#define COLR_AXIS_RED 0
#define COLR_AXIS_GREEN 1
#define COLR_AXIS_BLUE 2

/* A box of the median cut: a run of list positions, its total count (at
 * least 1), the bounds of each 5-bit part, the axis of the largest range and
 * the count-weighted mean of each part. */
typedef struct ColrBoxRecord {
    int32_t first;
    int32_t last;
    uint32_t total;
    uint8_t bounds[3][2];     /* red, green, blue: minimum, maximum */
    uint8_t axis;             /* COLR_AXIS_* */
    uint8_t mean[3];          /* red, green, blue */
} ColrBoxRecord;

/* Slot states of the median cut, beside a box's own index. */
#define COLR_SLOT_FREE (-1)
#define COLR_SLOT_FINAL (-2)  /* a box of one colour, never split */

/* The colour-library block behind the handle of InitColrLib. */
typedef struct ColrLibBlock {
    GHANDLE histogram;        /* 32,768 counters, one per key */
    GHANDLE boxes;            /* target box records */
    GHANDLE states;           /* target slot states */
    uint32_t distinct;        /* keys counted so far */
    uint32_t boxCount;
    int32_t lastBox;          /* the last split: its box, positions and median */
    int32_t lastFirst;
    int32_t lastLast;
    int32_t lastMedian;
} ColrLibBlock;

#define COLR_HISTOGRAM_KEYS 32768u
#define COLR_BRIGHTEST_KEY 32767u
/* AdjustCTSize's mode that reduces; other modes only collect colours. */
#define COLR_MODE_REDUCE 1

#ifdef __cplusplus
static_assert(sizeof(CgiColrSpec) == 36, "the colour spec is 36 bytes");
static_assert(sizeof(CgiColrSpec8) == 24, "the 8-bit colour spec is 24 bytes");
static_assert(offsetof(CgiColrSpec, component) == 20 && offsetof(CgiColrSpec8, component) == 20,
              "components start at byte 20");
static_assert(sizeof(ColrListEntry) == 8, "list entries are 8 bytes");
static_assert(sizeof(ColrBoxRecord) == 24, "box records are 24 bytes");
static_assert(sizeof(ColrLibBlock) == 36, "the colour-library block is nine words");
#else
typedef char CgiColrSpecIs36Bytes[sizeof(CgiColrSpec) == 36 ? 1 : -1];
typedef char CgiColrSpec8Is24Bytes[sizeof(CgiColrSpec8) == 24 ? 1 : -1];
#endif

TWEM_BEGIN_DECLS

/* Tint, model conversions and the colour spec made of a direct colour.  All
 * work on component slots by the context's colour precision; white is the
 * white of the colour value extent. */
TWEM_API void RemoveTint(CgiContext *context, const CgiColrSpec *in, CgiColrSpec *out);
TWEM_API void RGBtoCMYK(CgiContext *context, const void *rgb, void *cmyk);
TWEM_API void CMYKtoRGB(CgiContext *context, const void *cmyk, void *rgb);
TWEM_API void GreytoRGB(CgiContext *context, const void *grey, void *rgb);
TWEM_API void GreytoCMYK(CgiContext *context, const void *grey, void *cmyk);
TWEM_API void RGBtoGrey(CgiContext *context, const void *rgb, void *grey);
TWEM_API void CcdToCcdd(CgiContext *context, const void *direct, CgiColrSpec *out);

/* Colour reversal of 8-bit components against the upper colour description
 * extent; mode 1 reverses, RevRGB's mode 2 reverses only near-greys, mode 3
 * makes grey, mode 4 reversed grey. */
TWEM_API void RevColors(CgiContext *context, int32_t n, CgiColrSpec8 *records, int32_t mode);
TWEM_API void RevRGB(CgiContext *context, uint8_t *rgb, int32_t mode);
TWEM_API void RevCMYK(CgiContext *context, uint8_t *cmyk, int32_t mode);

/* The colour library. */
TWEM_API GHANDLE InitColrLib(void);
TWEM_API int32_t TermColrLib(GHANDLE library);
/* Collects n direct colours (12 bytes each); in mode 1 reduces everything
 * collected to at most *target entries of table, stores the number kept in
 * *target and each input colour's index in the reduced table in remap (n
 * colour index slots).  0, or -1 on failure. */
TWEM_API int32_t AdjustCTSize(CgiContext *context, const void *colours, int32_t n, uint32_t *target,
                              int32_t mode, void *table, GHANDLE library, void *remap);
/* Index of the table entry nearest to the 8-bit colour; greys are matched
 * only with greys.  1 when no entry qualifies. */
TWEM_API int32_t map_rgb(CgiContext *context, int16_t r, int16_t g, int16_t b, const void *table,
                         uint16_t count);

/* Steps of the median cut, on the list of distinct colours. */
TWEM_API void bgetCRectData(ColrBoxRecord *box, const ColrListEntry *list, int32_t first, int32_t last);
TWEM_API void bHeapSort(ColrListEntry *entries, int32_t axis, int32_t count);
TWEM_API void bAdjustHeap(ColrListEntry *entries, int32_t axis, int32_t start, int32_t last);
TWEM_API void bclrswap(ColrListEntry *a, ColrListEntry *b);
TWEM_API int32_t bfind_median(const ColrListEntry *list, const ColrBoxRecord *box);
TWEM_API int32_t bsplit(ColrBoxRecord *boxes, int32_t box, int32_t median, uint32_t *count, int32_t *states,
                        const ColrListEntry *list, uint32_t target);
TWEM_API int32_t bGetMaxHistSum(const ColrBoxRecord *boxes, const int32_t *states, uint32_t target);

TWEM_END_DECLS

#endif
