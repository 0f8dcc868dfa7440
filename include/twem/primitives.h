/* Graphical primitive elements of class 4 (two dimensions), the GDP-carried
 * curves, round rectangle and cell-array brackets, and the hyperlink
 * definition.  Typed operands are passed by the address of their operand
 * slots (the producer's slot layout by the context's precisions); point
 * counts and enumerated values by value; strings as NUL-terminated text.
 * Every function returns the handle it was given.
 *
 * The GDP data records and the hyperlink text record below are a format: the
 * library writes them and the emulator reads them back, both through these
 * definitions.  Offsets are from the start of the data record, in the
 * machine's byte order; pad bytes carry no meaning. */
#ifndef TWEM_PRIMITIVES_H
#define TWEM_PRIMITIVES_H

#include "twem/base.h"
#include "twem/catalogue.h"

/* GDP identifiers of the functions carried as GDP elements. */
#define CGI_GDP_POLYBEZIER (-1)
#define CGI_GDP_SHARP_POLYBEZIER (-2)
#define CGI_GDP_POLYSPLINE (-3)
#define CGI_GDP_ROUND_RECT (-4)
#define CGI_GDP_BEGIN_CELL_ARRAY (-5)
#define CGI_GDP_END_CELL_ARRAY (-6)
#define CGI_GDP_INSERT_FILE (-7)

/* C_PolyBezier's data record. */
typedef struct CgiPolyBezierRecord20 {
    int32_t continuity;
} CgiPolyBezierRecord20;
typedef struct CgiPolyBezierRecord1x {
    int16_t continuity;
} CgiPolyBezierRecord1x;

/* C_SharpPolyBezier's data record; a sharpness of 1.0 is an ordinary
 * poly-Bezier.  The 1.x record carries the producer's real slot as it
 * stands (a float64 under the default real precision). */
typedef struct CgiSharpPolyBezierRecord20 {
    int32_t continuity;
    uint8_t pad[4];
    double sharpness;
} CgiSharpPolyBezierRecord20;
typedef struct CgiSharpPolyBezierRecord1x {
    int16_t continuity;
    uint8_t pad[6];
    uint8_t sharpness[8];
} CgiSharpPolyBezierRecord1x;

/* C_RoundRect's data record: the corner radii, lengths in VDC (the 1.x
 * record scaled by the 1.x VDC mapping, no offset added). */
typedef struct CgiRoundRectRecord20 {
    double radiusX;
    double radiusY;
} CgiRoundRectRecord20;
typedef struct CgiRoundRectRecord1x {
    int16_t radiusX;
    int16_t radiusY;
} CgiRoundRectRecord1x;

/* C_BeginCellArray's data record: seven values the producer and the driver
 * give their meaning; the library passes them on unchanged. */
typedef struct CgiBeginCellArrayRecord20 {
    int32_t nx;
    int32_t ny;
    int32_t precision; /* local colour precision */
    int32_t mode1;
    int32_t mode2;
    int32_t colourIndex;
    int32_t mode3;
} CgiBeginCellArrayRecord20;
typedef struct CgiBeginCellArrayRecord1x {
    int16_t nx;
    int16_t ny;
    int16_t precision;
    int16_t mode1;
    int16_t mode2;
    int16_t colourIndex;
    int16_t mode3;
} CgiBeginCellArrayRecord1x;

/* A hyperlink text: a 144-byte area, always NUL-terminated, so a text holds
 * at most 143 characters; longer texts are cut there. */
#define CGI_HYPERLINK_TEXT_BYTES 144
#define CGI_HYPERLINK_TEXT_MAX (CGI_HYPERLINK_TEXT_BYTES - 1)

/* The text record of a hyperlink definition, written as one structure
 * operand aligned to 4: the length of the text, then the text area (bytes
 * after the terminator carry no meaning). */
typedef struct CgiHyperLinkText {
    uint32_t length;
    char text[CGI_HYPERLINK_TEXT_BYTES];
} CgiHyperLinkText;

/* The producer's four records for C_HyperLinkDef: operand slots at fixed
 * offsets (byte arrays, so that no alignment moves them).  Each text area
 * is preceded by a word the library does not read; the library measures
 * every text itself, never past its area. */
typedef struct CgiHyperLinkLink {
    uint8_t linkId[4];       /* index slot */
    uint8_t unused[4];
    char text[CGI_HYPERLINK_TEXT_BYTES];
} CgiHyperLinkLink;
typedef struct CgiHyperLinkGeometry {
    uint8_t corners[32];     /* two point slots */
    uint8_t colour[12];      /* direct colour: three component slots */
    uint8_t pad[4];
    uint8_t extent[16];      /* two VDC slots */
    uint8_t size[8];         /* one VDC slot */
    uint8_t index[4];        /* index slot */
    int16_t mode;            /* enumerated */
} CgiHyperLinkGeometry;
typedef struct CgiHyperLinkAnchor {
    uint8_t first[16];       /* point slot */
    uint8_t second[16];      /* point slot */
    int16_t mode;            /* enumerated */
} CgiHyperLinkAnchor;
typedef struct CgiHyperLinkTarget {
    uint8_t unused1[4];
    char text1[CGI_HYPERLINK_TEXT_BYTES];
    uint8_t value[4];        /* integer slot */
    uint8_t unused2[4];
    char text2[CGI_HYPERLINK_TEXT_BYTES];
    uint8_t targetId[4];     /* index slot */
    uint8_t unused3[4];
    char text3[CGI_HYPERLINK_TEXT_BYTES];
} CgiHyperLinkTarget;

#ifdef __cplusplus
static_assert(sizeof(CgiPolyBezierRecord20) == 4, "poly-Bezier record, 2.0");
static_assert(sizeof(CgiPolyBezierRecord1x) == 2, "poly-Bezier record, 1.x");
static_assert(sizeof(CgiSharpPolyBezierRecord20) == 16 && offsetof(CgiSharpPolyBezierRecord20, sharpness) == 8,
              "sharp poly-Bezier record, 2.0");
static_assert(sizeof(CgiSharpPolyBezierRecord1x) == 16 && offsetof(CgiSharpPolyBezierRecord1x, sharpness) == 8,
              "sharp poly-Bezier record, 1.x");
static_assert(sizeof(CgiRoundRectRecord20) == 16, "round rectangle record, 2.0");
static_assert(sizeof(CgiRoundRectRecord1x) == 4, "round rectangle record, 1.x");
static_assert(sizeof(CgiBeginCellArrayRecord20) == 28, "begin cell array record, 2.0");
static_assert(sizeof(CgiBeginCellArrayRecord1x) == 14, "begin cell array record, 1.x");
static_assert(sizeof(CgiHyperLinkText) == 148, "hyperlink text record");
static_assert(offsetof(CgiHyperLinkLink, text) == 8, "hyperlink link record");
static_assert(offsetof(CgiHyperLinkGeometry, colour) == 32 && offsetof(CgiHyperLinkGeometry, extent) == 48 &&
                  offsetof(CgiHyperLinkGeometry, size) == 64 && offsetof(CgiHyperLinkGeometry, index) == 72 &&
                  offsetof(CgiHyperLinkGeometry, mode) == 76,
              "hyperlink geometry record");
static_assert(offsetof(CgiHyperLinkAnchor, second) == 16 && offsetof(CgiHyperLinkAnchor, mode) == 32,
              "hyperlink anchor record");
static_assert(offsetof(CgiHyperLinkTarget, text1) == 4 && offsetof(CgiHyperLinkTarget, value) == 148 &&
                  offsetof(CgiHyperLinkTarget, text2) == 156 && offsetof(CgiHyperLinkTarget, targetId) == 300 &&
                  offsetof(CgiHyperLinkTarget, text3) == 308,
              "hyperlink target record");
#endif

TWEM_BEGIN_DECLS

/* n points each. */
TWEM_API CGIHANDLE CLine(CGIHANDLE h, int16_t n, const void *points);
TWEM_API CGIHANDLE CDisjLine(CGIHANDLE h, int16_t n, const void *points);
TWEM_API CGIHANDLE CMarker(CGIHANDLE h, int16_t n, const void *points);
/* n 3D point slots (x, y, z): a polymarker in 3D.  The 3D point writer
 * exists only in the 2.0 encoding. */
TWEM_API CGIHANDLE C_Marker3D(CGIHANDLE h, int16_t n, const void *points);
/* The other 3D primitives (src/interface/primitives_3d.cpp).  Point
 * operands are 3D point slots, vectors and normals real slots, a radius a
 * VDC slot.  Their 3D point and unsigned word writers exist only in the 2.0
 * encoding: on a 1.x context each drops its element with CGI_ERR_NO_WRITER
 * and sends nothing.  A negative count (or one above the signed 32-bit
 * range) drops the element with CGI_ERR_BAD_OPERAND. */
TWEM_API CGIHANDLE C_Vertex3D(CGIHANDLE h, int32_t n, const void *points);
TWEM_API CGIHANDLE C_Line3D(CGIHANDLE h, int32_t n, const void *points);
/* centre, then two conjugate diameter end points. */
TWEM_API CGIHANDLE C_Ellip3D(CGIHANDLE h, const void *centre, const void *cdps);
/* n unsigned 32-bit vertex indexes, passed on as they are. */
TWEM_API CGIHANDLE C_VertexInd(CGIHANDLE h, uint32_t n, const uint32_t *indexes);
/* start, intermediate and end point. */
TWEM_API CGIHANDLE C_CircArc3Pt3D(CGIHANDLE h, const void *points);
/* order and n are integer slots; n points, n + order knots, start, end and
 * n weights, as CNURB with 3D points. */
TWEM_API CGIHANDLE C_NURB3D(CGIHANDLE h, const void *order, const void *n, const void *points, const void *knots,
                            const void *start, const void *end, const void *weights);
TWEM_API CGIHANDLE C_PolySpline3D(CGIHANDLE h, int16_t n, const void *points);
/* origin, three reals of direction, and the ray kind, passed on. */
TWEM_API CGIHANDLE C_CadRay(CGIHANDLE h, const void *origin, const void *direction, int16_t e);
/* centre, six reals: start vector x, y, z, end vector x, y, z. */
TWEM_API CGIHANDLE C_EllipArc3D(CGIHANDLE h, const void *centre, const void *cdps, const void *vectors);
/* centre, a VDC radius and three reals of normal. */
TWEM_API CGIHANDLE C_Circ3D(CGIHANDLE h, const void *centre, const void *radius, const void *normal);
/* The count n as one unsigned word, then n control points. */
TWEM_API CGIHANDLE C_Cvpoint3D(CGIHANDLE h, uint32_t n, const void *points);
/* The count n as one unsigned word, then n real weights.  The element
 * carries at most 32,767 weights: a larger n drops it with
 * CGI_ERR_BAD_OPERAND, so that the count word never disagrees with the
 * weights that follow it. */
TWEM_API CGIHANDLE C_Weights(CGIHANDLE h, uint32_t n, const void *weights);
TWEM_API CGIHANDLE CPolygon(CGIHANDLE h, int16_t n, const void *points);
/* n flagged points: 24-byte slots, two VDC slots then the u16 edge flag. */
TWEM_API CGIHANDLE CPolygonSet(CGIHANDLE h, int16_t n, const void *points);

/* Text: the string functions send NUL-terminated text; the counted ones
 * send length bytes as a data record (embedded NUL bytes pass).  extent is
 * two VDC slots (width, height). */
TWEM_API CGIHANDLE CText(CGIHANDLE h, const void *point, int16_t final, const char *text);
TWEM_API CGIHANDLE C_Text(CGIHANDLE h, const void *point, int16_t final, const char *text, uint32_t length);
TWEM_API CGIHANDLE C_RestrText(CGIHANDLE h, const void *extent, const void *point, int16_t final, const char *text,
                               uint32_t length);
/* C_RestrText with the text's strlen (the terminator is not sent). */
TWEM_API CGIHANDLE CRestrText(CGIHANDLE h, const void *extent, const void *point, int16_t final, const char *text);
TWEM_API CGIHANDLE CAppendText(CGIHANDLE h, int16_t final, const char *text);
TWEM_API CGIHANDLE C_AppendText(CGIHANDLE h, int16_t final, const char *text, uint32_t length);

/* Three points (P, Q, R), two integer slots (nx, ny), the local colour
 * precision's integer slot, the cell representation mode, and the colour
 * data: ny rows of ceil(nx * bits per cell / 8) bytes, each row padded to a
 * multiple of 4.  A negative precision sends the address colours itself.
 * Negative dimensions, or colour data over 4 GiB, drop the element with
 * CGI_ERR_BAD_OPERAND. */
TWEM_API CGIHANDLE CCellArray(CGIHANDLE h, const void *corners, const void *dims, const void *precision,
                              int16_t mode, const void *colours);
/* Integer slots id and count; the count's low 16 bits give the number of
 * points; length bytes of data as the data record. */
TWEM_API CGIHANDLE CGDP(CGIHANDLE h, const void *id, const void *count, const void *points, int16_t length,
                        const void *data);

TWEM_API CGIHANDLE CRect(CGIHANDLE h, const void *corners);
TWEM_API CGIHANDLE CCirc(CGIHANDLE h, const void *centre, const void *radius);
/* Three points: start, intermediate, end. */
TWEM_API CGIHANDLE CCircArc3Pt(CGIHANDLE h, const void *points);
TWEM_API CGIHANDLE CCircArc3PtClose(CGIHANDLE h, const void *points, int16_t close);
/* vectors: four VDC slots (start dx, dy, end dx, dy). */
TWEM_API CGIHANDLE CCircArcCtr(CGIHANDLE h, const void *centre, const void *vectors, const void *radius);
TWEM_API CGIHANDLE CCircArcCtrClose(CGIHANDLE h, const void *centre, const void *vectors, const void *radius,
                                    int16_t close);
/* cdps: the two conjugate diameter end points. */
TWEM_API CGIHANDLE CEllip(CGIHANDLE h, const void *centre, const void *cdps);
TWEM_API CGIHANDLE CEllipArc(CGIHANDLE h, const void *centre, const void *cdps, const void *vectors);
TWEM_API CGIHANDLE CEllipArcClose(CGIHANDLE h, const void *centre, const void *cdps, const void *vectors,
                                  int16_t close);
TWEM_API CGIHANDLE C_EllipArc3Pt(CGIHANDLE h, const void *points, const void *vectors);
TWEM_API CGIHANDLE CConnEdge(CGIHANDLE h);
/* ends: two points (start, end). */
TWEM_API CGIHANDLE CHyperbArc(CGIHANDLE h, const void *centre, const void *transverse, const void *conjugate,
                              const void *ends);
TWEM_API CGIHANDLE CParabArc(CGIHANDLE h, const void *tangent, const void *start, const void *end);
/* order and n are integer slots: n points, n + order knots (real slots),
 * start and end real slots; CNURB adds n weights. */
TWEM_API CGIHANDLE CNUB(CGIHANDLE h, const void *order, const void *n, const void *points, const void *knots,
                        const void *start, const void *end);
TWEM_API CGIHANDLE CNURB(CGIHANDLE h, const void *order, const void *n, const void *points, const void *knots,
                         const void *start, const void *end, const void *weights);
/* continuity and symbol are index slots. */
TWEM_API CGIHANDLE CPolybezier(CGIHANDLE h, const void *continuity, int16_t n, const void *points);
TWEM_API CGIHANDLE CSymbol(CGIHANDLE h, const void *symbol, int16_t n, const void *points);
/* Write nothing. */
TWEM_API CGIHANDLE CBitonalTile(CGIHANDLE h, ...);
TWEM_API CGIHANDLE CTile(CGIHANDLE h, ...);

/* HYPERLINK DEFINITION from the producer's four records. */
TWEM_API CGIHANDLE C_HyperLinkDef(CGIHANDLE h, const CgiHyperLinkLink *link, const CgiHyperLinkGeometry *geometry,
                                  const CgiHyperLinkAnchor *anchor, const CgiHyperLinkTarget *target);

/* Carried as GDP elements.  n is an integer slot holding the point count;
 * mode an integer slot, sharpness a real slot, corners two point slots,
 * radii two VDC slots, dims two integer slots (nx, ny), precision an integer
 * slot, index an index slot; m1, m2, m3 are passed on unchanged. */
TWEM_API CGIHANDLE C_PolyBezier(CGIHANDLE h, const void *n, const void *points, const void *mode);
TWEM_API CGIHANDLE C_SharpPolyBezier(CGIHANDLE h, const void *n, const void *points, const void *mode,
                                     const void *sharpness);
TWEM_API CGIHANDLE C_PolySpline(CGIHANDLE h, const void *n, const void *points);
TWEM_API CGIHANDLE C_RoundRect(CGIHANDLE h, const void *corners, const void *radii);
TWEM_API CGIHANDLE C_BeginCellArray(CGIHANDLE h, const void *corners, const void *dims, const void *precision,
                                    int16_t m1, int16_t m2, const void *index, int16_t m3);
TWEM_API CGIHANDLE C_EndCellArray(CGIHANDLE h);

TWEM_END_DECLS

#endif
