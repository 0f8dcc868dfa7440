// The interface context record behind every CGI handle, and what the
// encoding and interface code share about it: the writer and reader slot
// tables, the use counters and the element buffer of the current encoding.
#ifndef TWEM_SRC_ENCODING_CONTEXT_INTERNAL_H
#define TWEM_SRC_ENCODING_CONTEXT_INTERNAL_H

#include "runtime/address_map_internal.h"
#include "twem/context.h"
#include "twem/driver.h"
#include "twem/element.h"
#include "twem/errors.h"
#include "twem/functable.h"
#include "twem/support.h"

// A writer slot.  Which member a slot holds follows from its operand kind;
// writeHeader, writeOperands and writeEnd always use the member of the
// slot's kind.
union CgiWriter {
    void (*header)(CgiContext *, int16_t code);
    int32_t (*end)(CgiContext *);
    void (*put)(CgiContext *, int32_t count, const void *slots);  // also data records and structures (count = bytes)
    void (*align)(CgiContext *, int32_t alignment);               // structure begin and end
    void (*clist)(CgiContext *, uint32_t bytes, const void *data, const void *integerSlot);
};

// A reader slot.
union CgiReader {
    int32_t (*header)(CgiContext *, int16_t code);
    void (*end)(CgiContext *);
    void (*get)(CgiContext *, int32_t count, void *slots);
};

enum CgiWriterSlot {
    CGI_W_HEADER = 0,
    CGI_W_END = 1,
    CGI_W_INTEGER = 2,
    CGI_W_INDEX = 3,
    CGI_W_ENUM = 4,
    CGI_W_REAL = 5,
    CGI_W_VDC = 8,          // slots 6 and 7 hold the same writer and are never called
    CGI_W_POINT = 11,       // likewise 9 and 10
    CGI_W_FLAGGED_POINT = 12,
    CGI_W_LINE_WIDTH = 13,
    CGI_W_EDGE_WIDTH = 14,
    CGI_W_MARKER_SIZE = 15,
    CGI_W_DC_POINT = 18,    // likewise 16 and 17
    CGI_W_DIRECT_COLOUR = 19,
    CGI_W_COLOUR_SPEC_LIST = 20,
    CGI_W_COLOUR_INDEX = 21,
    CGI_W_COLOUR = 22,
    CGI_W_CALIBRATION = 23, // empty in both encodings
    CGI_W_DATA_RECORD = 24,
    CGI_W_STRING = 25,
    CGI_W_INDEX2 = 26,
    CGI_W_COLOUR_LIST = 27,
    CGI_W_FONT = 28,
    CGI_W_BYTES = 29,
    CGI_W_UNICODE = 30,
    CGI_W_STRUCT_BEGIN = 31,
    CGI_W_STRUCT_END = 32,
    CGI_W_STRUCT = 33,
    CGI_W_POINT3 = 34,
    CGI_W_U32_LIST = 35,
    CGI_WRITER_SLOTS = 36
};

enum CgiReaderSlot {
    CGI_R_HEADER = 0,
    CGI_R_END = 1,
    CGI_R_INTEGER = 2,
    CGI_R_INDEX = 3,
    CGI_R_ENUM = 4,
    CGI_R_REAL = 5,
    CGI_R_VDC = 8,
    CGI_R_POINT = 11,
    CGI_R_LINE_WIDTH = 12,
    CGI_R_EDGE_WIDTH = 13,
    CGI_R_MARKER_SIZE = 14,
    CGI_R_DC_POINT = 17,
    CGI_R_DIRECT_COLOUR = 18,
    CGI_R_COLOUR_INDEX = 19,
    CGI_R_COLOUR = 20,
    CGI_R_DATA_RECORD = 21,
    CGI_R_STRING = 22,
    CGI_R_COLOUR_LIST = 23,
    CGI_READER_SLOTS = 24
};

// Use counters: one u16 per (class, index) of the counted runs.
constexpr int kUseCounterRuns[8] = {7, 17, 11, 8, 20, 36, 2, 3};
constexpr int kUseCounterCount = 104;
constexpr int useCounterIndex(int metafileClass, int index) {
    int at = 0;
    for (int c = 0; c < metafileClass; ++c) at += kUseCounterRuns[c];
    return at + index;
}
static_assert(useCounterIndex(8, 0) == kUseCounterCount, "counter runs cover the counters");

constexpr int kCharSetTypes = 32;
constexpr int kColourSpecBytes = 36;
constexpr int kColourModels = 23;

// The colour table and the font list a context last sent, which the colour
// and font writers of a context that no emulator serves look colours and
// fonts up in (table_lookup.cpp).  Plain: all zero is "nothing sent".
struct CgiSentTables {
    uint32_t colourStart;   // colour index of the first colour
    uint32_t colourCount;
    uint8_t *colours;       // qorPtrGlobalAlloc block, 3 bytes (r, g, b) per colour, or null
    uint32_t fontCount;
    char **fonts;           // qorPtrGlobalAlloc block of fontCount names, each its own block, or null
};

// The terms of a VDC mapping (vdcMapping1x, vdcMappingScaled), six doubles:
// x scale, 0, x origin, 0, y scale, y origin.
enum VdcMappingTerm : int { kXScale = 0, kXOrigin = 2, kYScale = 4, kYOrigin = 5 };
constexpr double kIdentityVdcMapping[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

// A plain record: zero-filled at allocation, all-zero fields are their
// initial state; CgiGlobalAlloc stores the other defaults.
struct CgiContext {
    CgiFuncTable *functionTable;   // first word: the host reads it
    uint32_t secondWord;           // the word after the function table; nothing sets it (0)
    uint8_t *cursor1x;             // write and read position in the 1.x buffer
    uint8_t *cursor20;             // likewise in the 2.0 buffer
    uint8_t *buffer1x;             // element buffer while the 1.x encoding is in use
    uint8_t *buffer20;             // element buffer while the 2.0 encoding is in use
    GHANDLE bufferHandle;
    uint32_t capacity;             // current element buffer size
    uint32_t initialCapacity;      // handed to the driver at open
    uint16_t errorCode;            // code of the element that raised the pending error
    int16_t pendingError;          // 0 = none
    CgiDriverEntry0 entry0;
    uint32_t encoding20;           // 1 = the 2.0 encoding is in use
    CgiDriverEntry2 entry2;
    char path3[CGI_PATH_SIZE];
    char path1[CGI_PATH_SIZE];
    char path2[CGI_PATH_SIZE];
    char pathScratch[CGI_PATH_SIZE];
    uint16_t useCounters[kUseCounterCount];
    uint16_t charSetTypes[kCharSetTypes];
    double vdcExtentSize;          // larger side of the VDC extent
    uint16_t vdcType;              // 0 integer, 1 real
    uint16_t namePrecision;
    uint16_t integerPrecision;
    uint16_t realPrecisionForm;    // 0 float32, 1 float64, 2 fixed 16.16, 3 fixed 32.32
    uint16_t indexPrecision;
    uint16_t colourPrecision;
    uint16_t colourIndexPrecision;
    uint16_t realPrecisionWidths[2];
    uint16_t deviceViewportSpecMode;
    uint16_t colourSelectionMode;
    uint16_t lineWidthSpecMode;
    uint16_t markerSizeSpecMode;
    uint16_t edgeWidthSpecMode;
    uint16_t vdcIntegerPrecision;
    uint16_t vdcRealPrecisionForm;
    uint16_t vdcRealPrecisionWidths[2];
    double vdcMapping1x[6];        // by VdcMappingTerm
    double vdcMappingScaled[6];    // by VdcMappingTerm
    uint16_t characterCoding;      // 2, 3 and 5: two-byte characters
    uint32_t colourValueExtent[6]; // black r, g, b, white r, g, b
    uint32_t colourDescExtentLower[kColourModels];
    uint32_t colourDescExtentUpper[kColourModels];
    CgiWriter writers[CGI_WRITER_SLOTS];
    CgiReader readers[CGI_READER_SLOTS];
    uint32_t interpretationSwitch; // non-zero: C_InterpItem passes items through
    uintptr_t statusContext;
    CgiStatusCallback statusCallback;
    uint32_t requestedColourMode;  // 0 indexed, 1 direct, 3 colour spec
    uint32_t requestedFontMode;
    uint32_t grantedColourMode;
    uint32_t grantedFontMode;
    uint32_t deviceColourModels;
    uint32_t *colourRemapTable;
    GHANDLE colourLibrary;
    uint32_t remapActive;
    uint32_t lastFontIndex;
    uint8_t collectChartColours;
    uint8_t collectChartFonts;
    uint32_t coloursSent;
    uint8_t deferredColours[6][kColourSpecBytes];  // text, fill, line, marker, edge, auxiliary
    uint32_t backgroundColour[3];
    GHANDLE supportHandle;
    CgiSupportBlock *support;
    uint8_t hatchFlags[CGI_HATCH_FLAGS];
    uint8_t vdcExtent[32];
    uint8_t clipRectangle[32];
    uint16_t clipIndicator;
    uint16_t colourReversal;
    uint32_t driverInstance;       // first argument of every 2.0 driver call
    uint32_t picture3D;
    struct {
        int16_t count;
        void *rows;
    } chartColourTable;
    struct {
        uint16_t count;
        void *names;
    } chartFontList;
    uint8_t chartFlags;
    uint32_t vdcExtentLock;
    CgiSentTables sentTables;      // freed with the context
};

static_assert(offsetof(CgiContext, functionTable) == 0, "the host reads the first word");

// Bytes per character of a string under a character coding: two under
// codings 2, 3 and 5, one under every other.
inline uint32_t characterBytes(uint16_t coding) {
    return coding == 2 || coding == 3 || coding == 5 ? 2 : 1;
}

// The element buffer and cursor of the encoding in use.
inline uint8_t *&activeBuffer(CgiContext *context) {
    return context->encoding20 ? context->buffer20 : context->buffer1x;
}
inline uint8_t *&activeCursor(CgiContext *context) {
    return context->encoding20 ? context->cursor20 : context->cursor1x;
}
inline CgiElementBuffer *activeElement(CgiContext *context) {
    return reinterpret_cast<CgiElementBuffer *>(activeBuffer(context));
}

// Drops the element being written: records the error as CPushError does
// (the first pending error stays) and clears the element code, so that the
// end writer sends nothing.
void dropElement(CgiContext *context, int16_t error);

// Calls through the writer slots.  An empty slot (an operand kind the
// context's encoding cannot write) is never called: the element is dropped
// with CGI_ERR_NO_WRITER instead.  Inline: every element passes through them.
inline void writeHeader(CgiContext *context, int16_t code) {
    if (auto writer = context->writers[CGI_W_HEADER].header) {
        writer(context, code);
    } else {
        if (context->pendingError == 0) context->errorCode = static_cast<uint16_t>(code);
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}
inline void writeOperands(CgiContext *context, CgiWriterSlot slot, int32_t count, const void *slots) {
    if (auto writer = context->writers[slot].put) {
        writer(context, count, slots);
    } else {
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}
// Structure begin and end (slots 31, 32) take an alignment.
inline void writeAlignment(CgiContext *context, CgiWriterSlot slot, int32_t alignment) {
    if (auto writer = context->writers[slot].align) {
        writer(context, alignment);
    } else {
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}
// The colour list (slot 27): bytes of data and the local colour precision's slot.
inline void writeColourList(CgiContext *context, uint32_t bytes, const void *data, const void *precisionSlot) {
    if (auto writer = context->writers[CGI_W_COLOUR_LIST].clist) {
        writer(context, bytes, data, precisionSlot);
    } else {
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}
inline void writeEnd(CgiContext *context) {
    if (auto writer = context->writers[CGI_W_END].end) {
        writer(context);
    } else {
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}

// Calls through the reader slots, with the same rule for empty slots.
void readHeader(CgiContext *context, int16_t code);
void readOperands(CgiContext *context, CgiReaderSlot slot, int32_t count, void *slots);
void readEnd(CgiContext *context);

// Binding in two halves, which _cload runs one after the other and C_Init
// with the end of a binding the handle still holds between them.
// linkCheck asks the driver what the binding needs (its version, and a
// kind-0 driver of the 2.0 encoding its 2.0 entry) and decides whether the
// binding is refused (20, 303, 306), storing nothing in the context;
// linkBind then stores the binding and opens the driver or starts the
// emulator, and gives the open result.
struct CgiLinkPlan {
    CgiDriverEntry0 entry0;
    CgiDriverEntry2 entry2;
    bool encoding20;
};
int32_t linkCheck(CgiContext *context, int16_t direct, uint32_t instance, CgiDriverDesc *driver,
                  CgiLinkPlan *plan);
int32_t linkBind(CgiContext *context, const CgiLinkPlan &plan, int16_t direct, uintptr_t a1, uintptr_t a2,
                 uint32_t instance, CgiDriverDesc *driver);

// Makes room for n more operand bytes (computed by the caller in 64 bits);
// 0, or the error with the element dropped.  The room is there as a rule:
// the check is inline and the growth (growElementBuffer) is not.
int32_t growElementBuffer(CgiContext *context, uint64_t n);
inline int32_t reserveOperandBytes(CgiContext *context, uint64_t n) {
    const CgiElementBuffer *element = activeElement(context);
    if (element != nullptr && uint64_t{element->length} + n + CGI_ELEMENT_HEADER_SIZE <= context->capacity) return 0;
    return growElementBuffer(context, n);
}

// Every context from CgiGlobalAlloc until CgiGlobalFree.  A CGI handle is
// the context's address, so a host can hand back one that was closed, or
// any address at all; the registry tells a live handle from those without
// reading the memory it points to.
extern AddressMap liveContexts;

// The context of a live handle, or null: CgiGlobalLock, inline for the
// interface functions.
inline CgiContext *liveContext(CGIHANDLE handle) {
    return addressMapFind(liveContexts, handle, nullptr) ? handle : nullptr;
}

#endif
