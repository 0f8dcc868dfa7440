// The colour attributes: the line, marker, text, fill and edge colour
// setters, which hold their colours while colours are deferred, the
// elements of four of them written from an 8-bit colour for the emulator,
// and the colour table, which reduces an indexed producer's first large
// table of the picture for the driver, is kept for the colour writers and
// then sends the held colours.

#include <cstring>

#include "encoding/chart_flags_internal.h"
#include "encoding/colour_operand_internal.h"
#include "encoding/table_lookup_internal.h"
#include "interface/held_colours_internal.h"
#include "twem/attributes.h"
#include "twem/colour.h"
#include "twem/context.h"
#include "twem/control.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/slots.h"

namespace {

constexpr ElementRow kColourTable = element(CGI_EL_COLOUR_TABLE);

constexpr uint32_t kIndexed = 0;
constexpr uint32_t kDirect = 1;

constexpr int32_t kMostDriverColours = 256;  // tables beyond this are reduced for the driver
constexpr uint32_t kRemapEntryBytes = 4;

void releaseRemapTable(CgiContext *c) {
    if (c->colourRemapTable != nullptr) qorPtrGlobalFree(c->colourRemapTable);
    c->colourRemapTable = nullptr;
}

// Reduces the n colours to at most 256 for the driver and makes the remap
// table that maps each of the producer's colours into the reduced table.
// Returns the reduced colours (count in *kept), or null when a block could
// not be had: no remap table is then left and the pending error is 300.
void *reduceColours(CgiContext *c, const void *colours, int32_t n, int32_t *kept) {
    releaseRemapTable(c);
    c->colourRemapTable = static_cast<uint32_t *>(qorPtrGlobalAlloc(uint32_t(n + 1) * kRemapEntryBytes));
    void *reduced = nullptr;
    int32_t result = -1;
    uint32_t target = kMostDriverColours;
    if (c->colourRemapTable != nullptr) c->colourLibrary = InitColrLib();
    if (c->colourLibrary != 0) {
        reduced = qorPtrGlobalAlloc(kMostDriverColours * CGI_DIRECT_COLOUR_SLOT_BYTES);
        if (reduced != nullptr) {
            result = AdjustCTSize(c, colours, n, &target, COLR_MODE_REDUCE, reduced, c->colourLibrary,
                                  c->colourRemapTable);
        }
        TermColrLib(c->colourLibrary);
        c->colourLibrary = 0;
    }
    if (result != 0) {
        if (reduced != nullptr) qorPtrGlobalFree(reduced);
        releaseRemapTable(c);
        CPushError(c, kColourTable.code20, CGI_ERR_NO_MEMORY);
        return nullptr;
    }
    *kept = int32_t(target);
    return reduced;
}

// The chart keeps its own copy of the colour table.  A failed reallocation
// loses the old rows, so the table is then left without rows, and the
// producer is told: the chart's colour record goes out without them.  (The
// emulator's palette collects chart colours in the colour writers.)
void copyChartColours(CgiContext *c, const void *colours, int32_t n) {
    if (c->collectChartColours == 0 || n <= 0) return;
    auto &chart = c->chartColourTable;
    uint32_t bytes = uint32_t(n) * CGI_DIRECT_COLOUR_SLOT_BYTES;
    if (chart.rows == nullptr) {
        chart.rows = qorPtrGlobalAlloc(bytes);
    } else if (chart.count < n) {
        chart.rows = qorPtrGlobalReAlloc(chart.rows, bytes, kChartRowFlags);
    }
    if (chart.rows == nullptr) {
        chart.count = 0;
        CPushError(c, kColourTable.code20, CGI_ERR_NO_MEMORY);
        return;
    }
    std::memcpy(chart.rows, colours, bytes);
    chart.count = int16_t(n);
}

// The first colour table of an indexed producer's picture ends the holding:
// colours sent is set (which also keeps later tables of the picture whole),
// and on a direct-colour driver the held colours go out, now turned into
// colours of this table.  Under any other driver mode nothing was held, and
// the records hold nothing the producer set, so nothing is sent.
void releaseHeldColours(CGIHANDLE h) {
    CgiContext *c = h;
    if (c->coloursSent != 0 || c->requestedColourMode != kIndexed) return;
    c->coloursSent = 1;
    if (c->grantedColourMode != kDirect) return;
    CSetTextColr(h, c->deferredColours[kHeldText]);
    CSetFillColr(h, c->deferredColours[kHeldFill]);
    CSetLineColr(h, c->deferredColours[kHeldLine]);
    CSetMarkerColr(h, c->deferredColours[kHeldMarker]);
    CSetEdgeColr(h, c->deferredColours[kHeldEdge]);
    CSetAuxColr(h, c->deferredColours[kHeldAuxiliary]);
}

}  // namespace

bool coloursHeld(const CgiContext *context) {
    return context->requestedColourMode == kIndexed && context->grantedColourMode == kDirect &&
           context->coloursSent == 0;
}

CGIHANDLE setHeldColour(CGIHANDLE h, HeldColour which, const ElementRow &row, const void *colour) {
    CgiContext *c = liveContext(h);
    if (c == nullptr) return nullptr;
    if (coloursHeld(c)) {
        std::memcpy(c->deferredColours[which], colour, kColourSpecBytes);
        return h;
    }
    return emitLive(c, row, {ops(CGI_W_COLOUR, 1, colour)});
}

namespace {

// The setters setColourOf8 writes for (those the emulator forwards colours
// with), and the element of each.
struct ColourSetterRow {
    ColourSetter set;
    ElementRow row;
};
const ColourSetterRow kColourSetters[] = {
    {&CSetLineColr, element(CGI_EL_LINE_COLOUR)},
    {&CSetFillColr, element(CGI_EL_FILL_COLOUR)},
    {&CSetEdgeColr, element(CGI_EL_EDGE_COLOUR)},
    {&CSetMarkerColr, element(CGI_EL_MARKER_COLOUR)},
};

// The element of the setter, or null for a setter not in the table.
const ElementRow *colourSetterRow(ColourSetter set) {
    for (const ColourSetterRow &setter : kColourSetters) {
        if (setter.set == set) return &setter.row;
    }
    return nullptr;
}

}  // namespace

bool forwardColourRecord(CgiContext *context, ColourSetter set, CgiElementBuffer *element) {
    constexpr uint32_t kColourOperandBytes = sizeof(CgiColrSpec8);
    const ElementRow *row = colourSetterRow(set);
    if (row == nullptr || element->code != row->code20 || element->length != kColourOperandBytes ||
        context->buffer20 == nullptr || !writes20Frame(context) || coloursHeld(context)) {
        return false;
    }
    CgiColrSpec8 colour;
    std::memcpy(&colour, CGI_ELEMENT_OPERANDS(element), sizeof colour);
    if (!colourOperandIsRecord(context, colour)) return false;
    sendRecordAsItStands(context, element, *row);
    return true;
}

bool setColourOf8(CgiContext *context, ColourSetter set, const CgiColrSpec8 &colour) {
    const ElementRow *row = colourSetterRow(set);
    if (row == nullptr || coloursHeld(context)) return false;
    emitHeldWith(context, *row, [&colour](CgiContext *c) { writeColourOf8(c, colour); });
    return true;
}

extern "C" {

CGIHANDLE CSetLineColr(CGIHANDLE h, const void *colour) {
    return setHeldColour(h, kHeldLine, element(CGI_EL_LINE_COLOUR), colour);
}

CGIHANDLE CSetMarkerColr(CGIHANDLE h, const void *colour) {
    return setHeldColour(h, kHeldMarker, element(CGI_EL_MARKER_COLOUR), colour);
}

CGIHANDLE CSetTextColr(CGIHANDLE h, const void *colour) {
    return setHeldColour(h, kHeldText, element(CGI_EL_TEXT_COLOUR), colour);
}

CGIHANDLE CSetFillColr(CGIHANDLE h, const void *colour) {
    return setHeldColour(h, kHeldFill, element(CGI_EL_FILL_COLOUR), colour);
}

CGIHANDLE CSetEdgeColr(CGIHANDLE h, const void *colour) {
    return setHeldColour(h, kHeldEdge, element(CGI_EL_EDGE_COLOUR), colour);
}

CGIHANDLE CSetColrTable(CGIHANDLE h, const void *start, int16_t n, const void *colours) {
    CgiContext *c = CgiGlobalLock(h);
    if (c == nullptr) return nullptr;
    int32_t count = n;
    const void *sent = colours;
    void *reduced = nullptr;
    if (count > kMostDriverColours && c->coloursSent == 0) {
        reduced = reduceColours(c, colours, count, &count);
        if (reduced != nullptr) sent = reduced;
        c->remapActive = reduced != nullptr ? 1 : 0;
    } else {
        c->remapActive = 0;  // a remap table already made stays until end picture
    }
    copyChartColours(c, colours, count);
    emit(h, kColourTable, {ops(CGI_W_COLOUR_INDEX, 1, start), ops(CGI_W_DIRECT_COLOUR, count, sent)});
    // The colour writers turn indexes into the colours of this table, the
    // held colours first.
    if (!keepSentColourTable(c, start, count, sent)) CPushError(c, kColourTable.code20, CGI_ERR_NO_MEMORY);
    releaseHeldColours(h);
    if (reduced != nullptr) qorPtrGlobalFree(reduced);
    CgiGlobalUnlock(h);
    return h;
}

}  // extern "C"
