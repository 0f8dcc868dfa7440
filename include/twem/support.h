/* The driver support block: 120 words in which a driver states what it
 * does.  Most words are masks of emulator states (the driver does function n
 * in a state when every bit of the state is set in word n; -1 = always,
 * 0 = never); some carry values. */
#ifndef TWEM_SUPPORT_H
#define TWEM_SUPPORT_H

#include "twem/base.h"

#define CGI_SUPPORT_WORDS 120
#define CGI_HATCH_FLAGS 50

typedef struct CgiSupportBlock {
    uint32_t word[CGI_SUPPORT_WORDS];
} CgiSupportBlock;

/* The support words the library reads, by index.  A function word is a mask
 * of emulator states (see above); the others carry the value described. */
enum CgiSupportWord {
    CGI_SUP_RESOLUTION = 0,             /* points a curve gets per diagonal of the VDC extent */
    CGI_SUP_POLYLINE = 1,               /* function: polyline */
    CGI_SUP_DISJOINT_POLYLINE = 2,      /* function: disjoint polyline */
    CGI_SUP_POLYMARKER = 3,             /* function: polymarker */
    CGI_SUP_TEXT = 4,                   /* function: text */
    CGI_SUP_BLOCK_TEXT = 5,             /* function: block text and its regions */
    CGI_SUP_RECTANGLE = 9,              /* function: rectangle */
    CGI_SUP_CIRCLE = 10,                /* function: circle */
    CGI_SUP_ARC_3PT = 11,               /* function: circular arc by three points */
    CGI_SUP_ARC_3PT_CLOSE = 12,         /* function: closed circular arc by three points */
    CGI_SUP_ARC_CENTRE = 13,            /* function: circular arc by centre */
    CGI_SUP_ARC_CENTRE_CLOSE = 14,      /* function: closed circular arc by centre */
    CGI_SUP_ELLIPSE = 15,               /* function: ellipse */
    CGI_SUP_ELLIPTICAL_ARC = 16,        /* function: elliptical arc */
    CGI_SUP_ELLIPTICAL_ARC_CLOSE = 17,  /* function: closed elliptical arc */
    CGI_SUP_ARC_CENTRE_REVERSED = 18,   /* function: circular arc by centre, reversed */
    CGI_SUP_NUBS = 21,                  /* function: non-uniform B-spline */
    CGI_SUP_NURBS = 22,                 /* function: non-uniform rational B-spline */
    CGI_SUP_POLY_BEZIER = 23,           /* function: poly-Bezier */
    CGI_SUP_POLYSYMBOL = 24,            /* function: polysymbol */
    CGI_SUP_SHARP_POLY_BEZIER = 27,     /* function: sharp poly-Bezier */
    CGI_SUP_POLY_SPLINE = 28,           /* function: poly-spline */
    CGI_SUP_ROUNDED_RECTANGLE = 29,     /* function: rounded rectangle */
    CGI_SUP_PATCHES = 31,               /* function: patch definitions and warps */
    CGI_SUP_BEGIN_CELL_ARRAYS = 32,     /* function: begin compound cell array */
    CGI_SUP_END_CELL_ARRAYS = 33,       /* function: end compound cell array */
    CGI_SUP_INSERTED_OBJECTS = 34,      /* function: inserted files and objects */
    CGI_SUP_SEGMENTS = 35,              /* function: segments */
    CGI_SUP_FIGURES = 36,               /* function: figures */
    CGI_SUP_GDP = 37,                   /* function: the other generalized drawing primitives */
    CGI_SUP_COLOUR_SELECTION = 38,      /* granted colour selection mode, -1 = as requested */
    CGI_SUP_FONT_SELECTION = 39,        /* granted font selection mode, -1 = as requested */
    CGI_SUP_LAYER_VISIBILITY = 40,      /* function: layer visibility */
    CGI_SUP_CELL_ARRAY = 41,            /* function: cell array */
    CGI_SUP_PRIMITIVE_CONTEXT = 42,     /* function: save and restore primitive context */
    CGI_SUP_COMPOUND_TEXT_PATH = 44,    /* function: compound text path */
    CGI_SUP_PROTECTION_REGIONS = 45,    /* function: protection regions; 0 also: no hatch or pattern is emulated */
    CGI_SUP_ELLIPTICAL_ARC_3PT = 46,    /* function: elliptical arc by three points */
    CGI_SUP_COLOUR_REVERSAL = 47,       /* colour reversal, the low 16 bits */
    CGI_SUP_BACKGROUND_PICTURES = 48,   /* function: background pictures */
    CGI_SUP_COLOUR_MODELS = 49,         /* colour models taken in colour specifications, bit mask */
    CGI_SUP_BACKGROUND_STYLE = 50,      /* function: background style */
    CGI_SUP_PICTURE_BUFFERING = 51,     /* picture buffering; the emulator sets 0 while it records */
    CGI_SUP_CELL_ARRAY_MODELS = 52,     /* colour models taken in cell arrays, bit mask */
    CGI_SUP_CODING_ANNOUNCER = 53,      /* function: character coding announcer */
    CGI_SUP_HATCH_DEFINITION = 55,      /* function: hatch style definition (user hatches) */
    CGI_SUP_GEOMETRIC_PATTERN = 56,     /* function: geometric pattern definition */
    CGI_SUP_INTERPOLATED_INTERIOR = 58, /* function: interpolated interior */
    CGI_SUP_GRADIENT_INTERIOR = 59,     /* function: gradient interior */
    CGI_SUP_FOREIGN_DATA_223 = 60,      /* foreign data mode 223 */
    CGI_SUP_FOREIGN_DATA_224 = 61,      /* foreign data mode 224 */
    CGI_SUP_FOREIGN_DATA_226 = 62,      /* foreign data mode 226 */
    CGI_SUP_TRANSFORMS_2D = 63,         /* function: 2D modelling transforms */
    CGI_SUP_TRANSFORMS_3D = 66,         /* function: 3D modelling transforms */
    CGI_SUP_TEXT_PATH_ALIGNMENT = 74,   /* function: text path alignment */
    CGI_SUP_LINE_TYPES = 75,            /* line types: bit t for 0..31, bit t + 32 for -32..-1 */
    CGI_SUP_3D = 76,                    /* function: 3D drawing and view descriptions */
    CGI_SUP_ELLIPSE_3D = 77,            /* function: 3D ellipses, circles and 3-point arcs as they are */
    CGI_SUP_EXTRUSION = 85,             /* function: extrusion of 3D outlines */
    CGI_SUP_NURBS_3D = 89,              /* function: NURBS curve in 3D */
    CGI_SUP_POLY_SPLINE_3D = 90,        /* function: poly-spline in 3D */
    CGI_SUP_CAD_RAY = 91,               /* function: CAD ray */
    CGI_SUP_ELLIPTICAL_ARC_3D = 92,     /* function: elliptical arc in 3D */
    CGI_SUP_PRIMITIVE_CONTEXTS = 94,    /* function: primitive context association */
    CGI_SUP_CHAR_SETS = 95,             /* set ids taken for kind-1 text; nonzero: sets are told one by one */
    CGI_SUP_CHAR_SETS_KIND0 = 96,       /* set ids taken for kind-0 text, bit mask */
    CGI_SUP_CHAR_SETS_KIND2 = 97        /* set ids taken for kind-2 text, bit mask */
};

/* The functions that neither the fill nor an active warp sends to the
 * emulator: for them the driver's word and an open emulated figure alone
 * decide.  Function numbers 25, 26 and 43 have no word the library reads. */
#define CGI_SUP_FILL_WARP_FREE \
    CGI_SUP_TEXT, CGI_SUP_BLOCK_TEXT, 25, 26, CGI_SUP_PATCHES, CGI_SUP_BEGIN_CELL_ARRAYS, CGI_SUP_END_CELL_ARRAYS, \
        CGI_SUP_INSERTED_OBJECTS, CGI_SUP_SEGMENTS, CGI_SUP_LAYER_VISIBILITY, CGI_SUP_CELL_ARRAY, 43, \
        CGI_SUP_COMPOUND_TEXT_PATH

TWEM_BEGIN_DECLS

/* Writes the defaults into a zero-filled block. */
TWEM_API void CgiInitSupportBlock(CgiSupportBlock *block);

/* Support word index (0 to 119) into result; 0 for any other index. */
TWEM_API CGIHANDLE C_InqSupport(CGIHANDLE h, int16_t index, uint32_t *result);
/* The low 16 bits of the support word of an element code; 0 for a code
 * without one.  The third argument is not read. */
TWEM_API CGIHANDLE C_InqFunctionSupport(CGIHANDLE h, const int16_t *code, const void *reserved, uint16_t *result);
/* The low 16 bits of the word of foreign data mode 223, 224 or 226; else 0. */
TWEM_API CGIHANDLE C_InqForeignDataMode(CGIHANDLE h, int16_t mode, uint16_t *result);
/* Asks the driver for its device origin: two VDC slots. */
TWEM_API CGIHANDLE C_InqOrigin(CGIHANDLE h, void *origin);
/* The escape inquiry: writes ESCAPE with the id (an integer slot) and data,
 * then reads answerLength bytes of the driver's answer. */
TWEM_API CGIHANDLE CGetEsc(CGIHANDLE h, const void *id, int16_t dataLength, const void *data,
                           int16_t answerLength, void *answer);

TWEM_END_DECLS

#endif
