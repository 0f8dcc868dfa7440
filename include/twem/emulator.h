/* The emulator between a producer and its driver: its one global block, its
 * start and end on a producer context, its two driver entries and the lookup
 * of element handlers.  The block's layout is the library's own. */
#ifndef TWEM_EMULATOR_H
#define TWEM_EMULATOR_H

#include "twem/base.h"
#include "twem/colour.h"
#include "twem/embuff.h"
#include "twem/driver.h"
#include "twem/element.h"

typedef struct EmulData EmulData;

/* An element handler: takes the element buffer as the emulator received it
 * and returns it; it may rewrite the buffer. */
typedef CgiElementBuffer *(*EmulHandler)(CgiElementBuffer *element);

/* The emulator answers EmulAllocGlobal with this when no block can be had. */
#define EMUL_ERR_NO_BLOCK 27

TWEM_BEGIN_DECLS

/* The one emulator block: its memory handle (0 = none) and its address. */
TWEM_API extern GHANDLE hEmulData;
TWEM_API extern EmulData *lpEmulData;

/* 0, or EMUL_ERR_NO_BLOCK with hEmulData 0. */
TWEM_API int32_t EmulAllocGlobal(void);
/* Frees the block, if any, and clears both globals; 0. */
TWEM_API int32_t EmulFreeGlobal(void);
/* No effect; 0. */
TWEM_API int32_t EmulLockGlobal(GHANDLE handle);
TWEM_API int32_t EmulUnlockGlobal(GHANDLE handle);

/* Puts the emulator in front of the context of the open record: 0, 300 when
 * memory failed, CGI_ERR_NO_EMULATOR when no emulator can serve the binding,
 * otherwise the real driver's binding result.  On success the record's
 * instance word holds hEmulData. */
TWEM_API int32_t initemul(CgiOpenInfo *open);
/* Releases one use: 0 while uses remain, else the real driver's close
 * result.  Nothing (0) without an emulator. */
TWEM_API int32_t termemul(void);

/* The producer context's driver entries while the emulator serves it. */
TWEM_API int32_t dd_emul32(uint32_t instance, int32_t operation, void *buffer, uint32_t length);
TWEM_API int32_t dd_emul(int32_t operation, void *buffer, uint16_t length);

/* The handler of an element code, or null. */
TWEM_API EmulHandler getemulfunc(uint32_t code);

/* Emulate-or-not decisions.  A function number n names support word n
 * (CgiSupportWord, twem/support.h); EMUL_FUNC_POINT_LISTS names polylines,
 * polygons and polygon sets, for which only the fill, warp and figure tests
 * count.  Without an emulator block every decision is 0 (the driver does
 * it). */
#define EMUL_FUNC_POINT_LISTS (-1)
/* Marks that an element passed through: a handler declined it. */
TWEM_API void SendThru(void);
/* 1 when function n must be emulated: the driver's word does not cover the
 * state, the fill needs emulation, a warp is active (for functions a warp
 * bends), or an emulated figure is open. */
TWEM_API uint8_t Emulate(int32_t n);
/* 1 when the state word has a bit that support word n lacks; 0 for n
 * outside 0..119. */
TWEM_API uint8_t EmulateFunction(int32_t n);
/* 1 when the current fill needs emulation for function n. */
TWEM_API uint8_t EmulateFill(int32_t n);
/* 1 when hatch index must be drawn by the emulator; never when support
 * word 45 is 0.  An index with no hatch flag counts as unsupported. */
TWEM_API uint8_t EmulateHatch(int32_t index);
/* 1 when support word 75 lacks line type t: bit t for 0..31, bit t + 32
 * for -32..-1.  Other types have no bit and are emulated.  The first
 * argument is not used. */
TWEM_API uint8_t EmulateLineStyle(int32_t unused, int32_t type);

/* Copies the counted text into a new qorPtrGlobalAlloc block followed by
 * two zero bytes, mapped through the character map of kind 0, 1 or 2 when
 * that map is enabled; *length may change.  1, or 0 with *result null when
 * memory failed (error 300 pushed on the producer context). */
TWEM_API int32_t VStrToCStr(const uint8_t *text, uint32_t *length, uint8_t **result, int32_t kind);
/* An emulator colour as a colour operand of the second context. */
TWEM_API void VcotoCco(const CgiColrSpec8 *colour, CgiColrSpec *out);
/* Writes the 2D extent of n points into extent[0], [1] (minimum x, y) and
 * extent[3], [4] (maximum x, y); [2] and [5] are left alone.  No points
 * give the starting values 2147483647.0 and -2147483648.0.  Returns n. */
TWEM_API int32_t EmPolygonExtremes(const Vfvpoint *points, int32_t n, double *extent);
/* With an opaque background, paints the polygon in the auxiliary colour on
 * the second context and restores the fill style and colour.  An outline of
 * more than 32,767 points is not painted: error 301 goes to the producer. */
TWEM_API void FillBackground(int32_t n, const Vfvpoint *points);
/* dst[i] = (src[i].x, src[i].y, 0.0) with flag 1. */
TWEM_API void Vfvpoint2_3(const Vfvpoint *src, Vfvpoint3D *dst, int32_t n);
/* Draws the background pictures due in this picture. */
TWEM_API void PutBkgPic(void);

TWEM_END_DECLS

#endif
