/* The emulator's colours: the stack of the producer's colour tables (its
 * colour indexes back to direct colours), the palettes of the direct colours
 * that have gone out (direct colours to palette indexes, exact or nearest),
 * the palette records of buffered pictures in the colour file, and the chart
 * colour and font records sent at the end of a chart.  Every operation works
 * on the live emulator block (lpEmulData); without one nothing is kept. */
#ifndef TWEM_COLOUR_TABLE_H
#define TWEM_COLOUR_TABLE_H

#include "twem/base.h"
#include "twem/colour.h"
#include "twem/element.h"

/* Chart records handed on as application data with this identifier. */
#define CHART_APPL_DATA_ID (-1101)
#define CHART_COLOUR_RECORD 1560
#define CHART_FONT_RECORD 1561
/* A font name slot of the chart font record: 64 characters and a NUL. */
#define CHART_FONT_SLOT 65

TWEM_BEGIN_DECLS

/* The colour's index in the current palette (the segment palette while a
 * segment is defined outside a picture body, else the picture palette),
 * appended when new, as a colour index of the context.  When the palette
 * cannot grow nothing is added and the index is 0. */
TWEM_API CgiIntSlot AddColr(CGIHANDLE context, const void *direct);
/* The index of the colour in the picture palette, exact or nearest, as a
 * colour index of the context. */
TWEM_API CgiIntSlot GetColrIndex(CGIHANDLE context, const void *direct);
/* The index of the palette colour nearest to r, g, b: a grey input (no two
 * channels more than 4 apart) looks only at grey entries (three equal
 * bytes), any other input only at the others; the lowest index wins a tie.
 * 1 when no entry qualifies.  The context is not used. */
TWEM_API int32_t EmFindNearestColr(CGIHANDLE context, int16_t r, int16_t g, int16_t b, const uint8_t *palette,
                                   int32_t count);
/* The direct colour (of the context) of a colour index slot in the top
 * captured colour table; an index outside the table reads index 0, an index
 * below the table's start index black.  All zeros with no table. */
TWEM_API CgiDirectColour GetColrDirect(CGIHANDLE context, const void *indexSlot);
/* Pushes the colours of a COLOUR TABLE element of the 2.0 encoding (start
 * index, then 3 bytes per colour), read only from the operand bytes it
 * really has: the smaller of its length word and length - 16.  1 when
 * pushed, 0 without an emulator or memory. */
TWEM_API int32_t PushColorTable(const CgiElementBuffer *element, uint32_t length);
/* Frees the top colour table; nothing when none is pushed. */
TWEM_API void PopColorTable(void);
/* Leaves the current picture depth, popping the table captured there. */
TWEM_API void em_EndpCleanup(void);
/* Empties the picture palette. */
TWEM_API void em_FreePicColorTable(void);
/* The end of a buffered picture (not while a chart is open): the picture
 * number rises by 1, and while a whole metafile is buffered the picture
 * palette goes to the colour file as a record of that number and is
 * emptied. */
TWEM_API void em_WriteCt(void);
/* Loads the palette of a picture from the colour file into the empty picture
 * palette (a record whose count runs past the file ends the search), then
 * adds every colour of the segment palette to it.  No record for the
 * picture leaves the palette as it was. */
TWEM_API void ReadColrTable(int32_t pictureNumber);
/* Send the producer context's chart colour table and chart font list as
 * chart records (application data CHART_APPL_DATA_ID); nothing when the
 * table is empty or memory failed.  A record never passes 32,767 bytes: at
 * most 10,919 colours and 503 names go out, and a name is cut to 64
 * characters. */
TWEM_API void em_SendChartCt(void);
TWEM_API void em_SendChartFt(void);
/* Sends n font names given in CHART_FONT_SLOT-byte slots as a chart font
 * record. */
TWEM_API void em_SendChartFtData(int16_t n, const char *names);

TWEM_END_DECLS

#endif
