/* The library's own attribute elements of class 5: geometric pattern draw
 * style, gradients, the current position, modelling transforms and the
 * transform-stack mark, 3D view status, extrusion, mesh, object, surface and
 * ruling attributes, font widths, character maps and character sets, colour
 * names and drop shadows.
 *
 * Typed operands are passed by the address of their operand slots;
 * enumerated values (16-bit), raw unsigned 32-bit words and counts said to
 * be by value are passed by value.  Every function writes one element,
 * returns the handle it was given and counts nothing.
 *
 * C_SetObjectAttributes, C_SetCharMap, C_SetCharMapIndex, C_SetCharacterSet
 * and C_SetCurveSurfaceParameters write unsigned 32-bit words, which only the
 * 2.0 encoding has: on a 1.x context they drop their element with
 * CGI_ERR_NO_WRITER. */
#ifndef TWEM_PRIVATE_ATTRIBUTES_H
#define TWEM_PRIVATE_ATTRIBUTES_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* A 48-byte record: integer slot at 0, enums at 4, integer slot at 8, enums
 * at 12, 14 and 16, a real slot at 24 and VDC slots at 32 and 40. */
TWEM_API CGIHANDLE C_SetGeoPatDrawStyle(CGIHANDLE h, const void *record);
TWEM_API CGIHANDLE C_SetGenTextPathStartFigure(CGIHANDLE h, const void *value);
TWEM_API CGIHANDLE CSetShowText(CGIHANDLE h, int16_t e);

/* Gradients. */
TWEM_API CGIHANDLE C_SetGradientOffset(CGIHANDLE h, const void *a, const void *b, int16_t e);
TWEM_API CGIHANDLE C_SetGradientEdge(CGIHANDLE h, const void *value);
TWEM_API CGIHANDLE C_SetGradientAngle(CGIHANDLE h, const void *angle);
/* n (an integer slot, read as 16 bits) positions and n + 1 colours. */
TWEM_API CGIHANDLE C_SetGradientDescription(CGIHANDLE h, const void *a, const void *n, const void *positions,
                                            const void *colours);
TWEM_API CGIHANDLE C_SetGradientStyle(CGIHANDLE h, int16_t e, const void *value);

/* 3D surfaces and meshes. */
TWEM_API CGIHANDLE C_SetSilEdgeMode(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE C_SetRulings(CGIHANDLE h, const void *a, const void *b);
/* n real slots follow when n is not 0; n above 32,767 drops the element
 * with CGI_ERR_BAD_OPERAND, since the reals are counted in 16 bits. */
TWEM_API CGIHANDLE C_SetCurveSurfaceParameters(CGIHANDLE h, int16_t e, const void *a, const void *r1,
                                               const void *r2, uint32_t n, const void *values);
TWEM_API CGIHANDLE C_SetSurfaceAttrs(CGIHANDLE h, const void *a, const void *b, int16_t e1, int16_t e2,
                                     int16_t e3);
/* Only kind 3 writes an element: the kind, n and n runs of 24 bytes, each a
 * u32 point count at 0, a line width slot at 8 and enums at 16 and 18. */
TWEM_API CGIHANDLE C_SetObjectAttributes(CGIHANDLE h, int16_t e, uint32_t n, const void *runs);
TWEM_API CGIHANDLE C_SetRectMeshAttrs(CGIHANDLE h, const void *a, const void *b, int16_t e1, int16_t e2);
TWEM_API CGIHANDLE C_SetExtrusion(CGIHANDLE h, const void *vector, int16_t e);
TWEM_API CGIHANDLE C_SetViewStatus(CGIHANDLE h, const void *view, int16_t e);

/* Character sets, maps and widths. */
TWEM_API CGIHANDLE C_SetCharacterSet(CGIHANDLE h, uint32_t id, int16_t e);
TWEM_API CGIHANDLE C_SetCharMapIndex(CGIHANDLE h, uint32_t id);
/* The 16-bit value v, then n (an integer slot, read as 16 bits) 16-bit codes. */
TWEM_API CGIHANDLE C_SetCharMap(CGIHANDLE h, uint32_t from, uint32_t to, uint16_t v, const void *n,
                                const void *codes);
TWEM_API CGIHANDLE C_SetFontWidthsIndex(CGIHANDLE h, const void *index);
/* The 16-bit value v, then n (an integer slot, read as 16 bits) VDC widths. */
TWEM_API CGIHANDLE C_SetFontWidths(CGIHANDLE h, const void *index, uint16_t v, const void *n,
                                   const void *widths);
TWEM_API CGIHANDLE C_SetColorName(CGIHANDLE h, const void *a, const void *b, const char *name);

/* Drop shadows: n records of 104 bytes: enum at 0, colour at 4, index slot
 * at 40, VDC slots at 48 and 56, real slots at 64 and 72, enum at 80, real
 * slots at 88 and 96. */
TWEM_API CGIHANDLE C_SetDropShadowSpecs(CGIHANDLE h, int16_t n, const void *specs);
TWEM_API CGIHANDLE C_SetDropShadowMode(CGIHANDLE h, int16_t e);

/* Modelling transforms.  The last enum is the compose flag: 0 starts a new
 * group of transforms, 1 composes onto the current group. */
TWEM_API CGIHANDLE C_SetTranScale3D(CGIHANDLE h, const void *factors, int16_t e);
TWEM_API CGIHANDLE C_SetTranScale2D(CGIHANDLE h, const void *factors, int16_t e);
TWEM_API CGIHANDLE C_SetTranRotation3D(CGIHANDLE h, const void *axis, const void *angle, int16_t e);
TWEM_API CGIHANDLE C_SetTranRotation2D(CGIHANDLE h, const void *angle, int16_t e);
TWEM_API CGIHANDLE C_SetTranTranslation3D(CGIHANDLE h, const void *offsets, int16_t e);
TWEM_API CGIHANDLE C_SetTranTranslation2D(CGIHANDLE h, const void *offsets, int16_t e);
TWEM_API CGIHANDLE C_ClearTransforms(CGIHANDLE h);
TWEM_API CGIHANDLE C_PopTransform(CGIHANDLE h);
/* 16 real slots, row by row; the 2D transform is sent as a 4x4 matrix too. */
TWEM_API CGIHANDLE C_SetTranMatrix3D(CGIHANDLE h, const void *matrix, int16_t e);
TWEM_API CGIHANDLE C_SetTranMatrix2D(CGIHANDLE h, const void *matrix, int16_t e);
/* 1 marks the top of the transform stack; another value pops back to the
 * latest mark. */
TWEM_API CGIHANDLE C_SetTranStackMark(CGIHANDLE h, int16_t e);

/* Current position. */
TWEM_API CGIHANDLE C_SetCharHtMode(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE C_SetCurPosMode(CGIHANDLE h, int16_t e);
TWEM_API CGIHANDLE C_SetCurPosition(CGIHANDLE h, const void *point);

TWEM_END_DECLS

#endif
