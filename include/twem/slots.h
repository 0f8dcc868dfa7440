/* The producer's operand slots: the records in which a producer hands each
 * operand to the interface functions, and the emulator hands them to its
 * second context.  What a slot holds follows the context's current
 * precisions (twem/convert.h reads and writes them); the slot sizes do not,
 * and are the same with 4- and 8-byte addresses.  The colour spec slot of
 * every colour operand is CgiColrSpec (twem/colour.h), the font slot
 * CgiFontRecord (twem/encoding20.h). */
#ifndef TWEM_SLOTS_H
#define TWEM_SLOTS_H

#include "twem/base.h"

/* An integer-like slot (integer, index, name, colour index, colour
 * component): 4 bytes holding the value in the first byte, the first two
 * bytes or the whole word, by the precision that governs it. */
typedef union CgiIntSlot {
    uint8_t bytes[4];
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
} CgiIntSlot;

/* A real, VDC or device-coordinate slot: 8 bytes, by the real precision
 * form (real), or by the VDC type and precision (VDC, device coordinate). */
typedef union CgiRealSlot {
    uint8_t bytes[8];
    float f32;
    double f64;
    struct { uint16_t whole, fraction; } fixed16;
    struct { uint32_t whole, fraction; } fixed32;
    int16_t vdc16;
    int32_t vdc32;
} CgiRealSlot;

/* A point slot (POLYLINE, POLYGON, DISJOINT POLYLINE and every other point
 * operand): an x and a y VDC slot. */
typedef struct Cvpoint {
    CgiRealSlot x;
    CgiRealSlot y;
} Cvpoint;

/* A flagged point slot (POLYGON SET): x and y, then the edge flag of the
 * edge that leaves the point. */
typedef struct CvpointFlag {
    CgiRealSlot x;
    CgiRealSlot y;
    uint16_t flag;
    uint8_t reserved[6];
} CvpointFlag;

/* A 3D point slot. */
typedef struct Cvpoint3D {
    CgiRealSlot x;
    CgiRealSlot y;
    CgiRealSlot z;
} Cvpoint3D;

/* A direct colour slot: r, g, b component slots by the colour precision,
 * read unsigned. */
typedef struct CgiDirectColour {
    CgiIntSlot component[3];
} CgiDirectColour;

/* Slot sizes as 32-bit byte counts, for code that steps through arrays of
 * slots. */
#define CGI_INT_SLOT_BYTES ((uint32_t)sizeof(CgiIntSlot))
#define CGI_REAL_SLOT_BYTES ((uint32_t)sizeof(CgiRealSlot)) /* also VDC and device-coordinate slots */
#define CGI_POINT_SLOT_BYTES ((uint32_t)sizeof(Cvpoint))
#define CGI_FLAGGED_POINT_SLOT_BYTES ((uint32_t)sizeof(CvpointFlag))
#define CGI_POINT3_SLOT_BYTES ((uint32_t)sizeof(Cvpoint3D))
#define CGI_DIRECT_COLOUR_SLOT_BYTES ((uint32_t)sizeof(CgiDirectColour))

#ifdef __cplusplus
static_assert(sizeof(CgiIntSlot) == 4, "an integer-like slot is 4 bytes");
static_assert(sizeof(CgiRealSlot) == 8, "a real or VDC slot is 8 bytes");
static_assert(sizeof(Cvpoint) == 16 && offsetof(Cvpoint, y) == 8, "a point slot is two VDC slots");
static_assert(sizeof(CvpointFlag) == 24 && offsetof(CvpointFlag, flag) == 16, "the flag follows x and y");
static_assert(sizeof(Cvpoint3D) == 24, "a 3D point slot is three VDC slots");
static_assert(sizeof(CgiDirectColour) == 12, "a direct colour is three component slots");
#else
typedef char CgiIntSlotIs4Bytes[sizeof(CgiIntSlot) == 4 ? 1 : -1];
typedef char CgiRealSlotIs8Bytes[sizeof(CgiRealSlot) == 8 ? 1 : -1];
typedef char CvpointFlagIs24Bytes[sizeof(CvpointFlag) == 24 ? 1 : -1];
#endif

#endif
