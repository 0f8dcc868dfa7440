/* External elements (class 7): the message and the application data
 * element, and the chart remapping that application data with the chart
 * identifier passes through.  A chart record (u16 type, u16 payload length,
 * payload, in host byte order) refers to colours and fonts by their numbers
 * in the chart's own colour table and font list, which the context keeps.
 * While the context collects chart colours and fonts (the producer's context
 * in front of the emulator) every reference is registered in the emulator's
 * palette and font table; otherwise, when the driver was granted indexed
 * colour or font selection, each reference is rewritten in place into the
 * device's index and the chart's own table records are dropped.  Neither
 * element is counted.  The functions that return a handle return the one
 * they were given. */
#ifndef TWEM_EXTERNAL_H
#define TWEM_EXTERNAL_H

#include "twem/base.h"

TWEM_BEGIN_DECLS

/* What RemapChartingIndices asks of the record. */
enum {
    CHART_REMAP_WRITE = 0,      /* write the record */
    CHART_REMAP_WRITE_SEND = 1, /* write it, then send the collected chart tables */
    CHART_REMAP_DROP = 2        /* write nothing */
};

/* MESSAGE: the action flag as an enumerated value, then the text. */
TWEM_API CGIHANDLE CMsg(CGIHANDLE h, int16_t flag, const char *text);
/* APPLICATION DATA: the identifier (an integer slot), then length bytes of
 * data as one data record.  With the chart identifier the record first goes
 * through RemapChartingIndices, which may rewrite it in place (the data must
 * be writable), drop it, or have the collected chart colour table and font
 * list sent after it as chart records of their own. */
TWEM_API CGIHANDLE CApplData(CGIHANDLE h, const void *id, int16_t length, void *data);
/* The chart remapping of one application data record of length bytes: a
 * CHART_REMAP_* value.  Any identifier but the chart one, and a record too
 * short for the layout of its type, is left as it is (CHART_REMAP_WRITE). */
TWEM_API int32_t RemapChartingIndices(CGIHANDLE h, const void *id, void *data, int32_t length);
/* One colour reference byte: a number not below the chart colour table's
 * count becomes 0; otherwise the row's colour is registered in the
 * emulator's palette (collecting) or the byte becomes the device's index of
 * it (indexed colour device).  Nothing without a chart colour table. */
TWEM_API void AddColorTo(CGIHANDLE h, uint8_t *ref);
/* One font reference, a u16 in host byte order at any alignment whose low
 * byte numbers a name of the chart font list: a number not below the list's
 * count makes it 0; otherwise the name is registered in the emulator's font
 * table (collecting) or the reference becomes the device's font index less 1
 * (indexed font device).  Nothing without a chart font list. */
TWEM_API void AddFontTo(CGIHANDLE h, void *ref);
/* Frees the chart font list: every name, then the array; the list is then
 * empty (also when there was none). */
TWEM_API void FreeChartFonts(CGIHANDLE h);

TWEM_END_DECLS

#endif
