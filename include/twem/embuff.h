/* The emulator's growable item buffer EmBuff, the nine point buffers of the
 * emulator block, and the point and attribute-run records that the geometry
 * emulators keep in them (the points they hand on are the point slots of
 * twem/slots.h). */
#ifndef TWEM_EMBUFF_H
#define TWEM_EMBUFF_H

#include "twem/base.h"
#include "twem/slots.h"

/* A growable array of items of one size; each call names the item size, the
 * buffer does not store it.  All zeros is an unused buffer.  Emptying keeps
 * the storage and its capacity; the storage (a qorPtrGlobalAlloc block, null
 * until the first append) belongs to the buffer. */
typedef struct EmBuff {
    uint32_t capacity; /* bytes of storage allocated */
    uint32_t used;     /* bytes in use */
    uint32_t count;    /* items in use */
    void *data;
} EmBuff;

/* The nine point buffers of the emulator block, as indexes of its array of
 * EmBuff, in the order in which they follow one another there. */
typedef enum EmPointBuffer {
    EmIndexBuff = 0,   /* u32 vertex indexes or arc starts (a cone's ellipse: Vfvpoint3D) */
    EmWorkBuff = 1,    /* Vfvpoint3D (one use: Vfvpoint): working outline */
    EmObjectBuff = 2,  /* Vfvpoint3D (one use: Vfvpoint): the current 3D primitive or object */
    EmSaveBuff = 3,    /* Vfvpoint3D: the per-view copy that is projected */
    EmQuadBuff = 4,    /* Vfvpoint3D: one quadrilateral of a wide line; extent vertices */
    EmOutBuff = 5,     /* Cvpoint, CvpointFlag or Cvpoint3D for the real driver */
    EmAttrRunBuff = 6, /* EmAttrRun: the runs of the 3D object outline being collected */
    EmFaceBuff = 7,    /* Vfvpoint3D: one face of a 3D object */
    EmWidthBuff = 8,   /* f64: one line width per wide-line point, plus a spare */
    EM_POINT_BUFFERS = 9
} EmPointBuffer;

/* Edge flags of a point: the edge that leaves the point (the POLYGON SET
 * edge-out values). */
#define EM_EDGE_INVISIBLE 0u
#define EM_EDGE_VISIBLE 1u
#define EM_EDGE_CLOSE_INVISIBLE 2u
#define EM_EDGE_CLOSE_VISIBLE 3u

/* The point records have the layout of the 2.0 encoding's point operands,
 * so an element's point list is appended to a buffer as it stands. */
typedef struct Vfvpoint {
    double x;
    double y;
    uint16_t flag;
    uint8_t reserved[6];
} Vfvpoint;

typedef struct Vfvpoint3D {
    double x;
    double y;
    double z;
    uint16_t flag;
    uint8_t reserved[6];
} Vfvpoint3D;

/* One attribute run of a 3D object outline, as the object attributes
 * element carries it: the run covers `count` consecutive outline points,
 * starting where the previous run ends. */
typedef struct EmAttrRun {
    uint32_t count;
    uint32_t reserved0;
    double width;     /* greater than 0.0: a wide line */
    uint16_t visible; /* 0: the run's edges are invisible */
    uint16_t newFace; /* nonzero: the run begins a new face */
    uint32_t reserved1;
} EmAttrRun;

#ifdef __cplusplus
/* Address-free records: the same bytes with 4- and 8-byte addresses. */
static_assert(sizeof(Vfvpoint) == 24 && offsetof(Vfvpoint, flag) == 16, "2D point record");
static_assert(sizeof(Vfvpoint3D) == 32 && offsetof(Vfvpoint3D, flag) == 24, "3D point record");
static_assert(sizeof(EmAttrRun) == 24 && offsetof(EmAttrRun, width) == 8 && offsetof(EmAttrRun, visible) == 16 &&
                  offsetof(EmAttrRun, newFace) == 18,
              "attribute run");
static_assert(offsetof(EmBuff, data) == (sizeof(void *) == 4 ? 12 : 16), "buffer header");
#endif

/* EmBuffData's mode that empties the buffer before appending; any other
 * mode appends. */
#define EMBUFF_APPEND 1u
#define EMBUFF_REPLACE 2u

TWEM_BEGIN_DECLS

/* Appends count items of item_size bytes from source (null: reserves and
 * counts them without writing, for the caller to fill in place).  Mode
 * EMBUFF_REPLACE empties the buffer first.  The storage grows by the bytes
 * needed plus 1024 whenever an append would reach its capacity; a failed
 * growth leaves the buffer as it was (after the emptying of a replace),
 * pushes error 300 on the producer's context and returns 0.  1 otherwise. */
TWEM_API int32_t EmBuffData(EmBuff *buffer, const void *source, uint32_t count, uint32_t item_size, uint32_t mode);
/* Appends one record of size bytes from source (null: reserves it unwritten)
 * as one item, padded with zero bytes to a multiple of 8, so that every
 * record starts 8-aligned.  Mode EMBUFF_REPLACE empties the buffer first.
 * When the padded record would reach the capacity, the storage grows by the
 * padded size or 4096 bytes, whichever is larger; a failed growth leaves the
 * buffer as it was (after the emptying of a replace), pushes error 300 on
 * the producer's context and returns 0.  1 otherwise. */
TWEM_API int32_t EmBuffDataPad(EmBuff *buffer, const void *source, uint32_t size, uint32_t mode);
/* Empties the buffer: used and count 0, storage and capacity kept. */
TWEM_API void ResetBuff(EmBuff *buffer);
/* Replaces the contents of the emulator's EmSaveBuff with the buffer's
 * Vfvpoint3D points; EmBuffData's result, 0 without an emulator block. */
TWEM_API int32_t SavePoints3D(EmBuff *buffer);
/* Replaces the buffer's contents with as many points from EmSaveBuff as the
 * buffer counts (at most as many as EmSaveBuff holds); EmBuffData's result,
 * 0 without an emulator block. */
TWEM_API int32_t RestorePoints3D(EmBuff *buffer);

TWEM_END_DECLS

#endif
