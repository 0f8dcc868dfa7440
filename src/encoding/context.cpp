// The interface context: construction with its defaults, release, the slot
// tables of both encodings, element-buffer growth and the pending error.

#include "encoding/context.h"

#include <cstring>

#include "interface/functable.h"
#include "twem/encoding20.h"
#include "twem/errors.h"
#include "twem/memory.h"

namespace {

// One writer slot: what a new (1.x) context holds, what the switch to the
// 2.0 encoding installs, and whether the switch keeps the 1.x writer.
struct WriterRow {
    CgiWriter x1;
    CgiWriter x20;
    bool kept;
};

constexpr CgiWriter kNone{};
constexpr CgiWriter header(void (*f)(CgiContext *, int16_t)) { return CgiWriter{.header = f}; }
constexpr CgiWriter end(int32_t (*f)(CgiContext *)) { return CgiWriter{.end = f}; }
constexpr CgiWriter put(void (*f)(CgiContext *, int32_t, const void *)) { return CgiWriter{.put = f}; }

// The 1.x writers and the 2.0 writers not listed yet are empty slots.
constexpr WriterRow kWriterRows[CGI_WRITER_SLOTS] = {
    /*  0 header            */ {kNone, header(_Cput20_hdr), false},
    /*  1 end               */ {kNone, end(_Cput20_end), false},
    /*  2 integer           */ {kNone, kNone, false},
    /*  3 index             */ {kNone, kNone, false},
    /*  4 enumerated        */ {kNone, put(_Cput20_enum), false},
    /*  5 real              */ {kNone, kNone, false},
    /*  6 VDC               */ {kNone, kNone, false},
    /*  7 VDC               */ {kNone, kNone, false},
    /*  8 VDC               */ {kNone, kNone, false},
    /*  9 point             */ {kNone, put(_Cput20_pts), false},
    /* 10 point             */ {kNone, put(_Cput20_pts), false},
    /* 11 point             */ {kNone, put(_Cput20_pts), false},
    /* 12 flagged point     */ {kNone, kNone, false},
    /* 13 line width        */ {kNone, kNone, true},
    /* 14 edge width        */ {kNone, kNone, true},
    /* 15 marker size       */ {kNone, kNone, true},
    /* 16 device point      */ {kNone, kNone, false},
    /* 17 device point      */ {kNone, kNone, false},
    /* 18 device point      */ {kNone, kNone, false},
    /* 19 direct colour     */ {kNone, kNone, false},
    /* 20 colour spec list  */ {kNone, kNone, false},
    /* 21 colour index      */ {kNone, kNone, false},
    /* 22 colour operand    */ {kNone, kNone, false},
    /* 23 (empty)           */ {kNone, kNone, false},
    /* 24 data record       */ {kNone, kNone, false},
    /* 25 string            */ {kNone, put(_Cput20_string), false},
    /* 26 index             */ {kNone, kNone, false},
    /* 27 colour list       */ {kNone, kNone, false},
    /* 28 font              */ {kNone, kNone, false},
    /* 29 bytes             */ {kNone, kNone, true},
    /* 30 unicode           */ {kNone, kNone, false},
    /* 31 structure begin   */ {kNone, kNone, false},
    /* 32 structure end     */ {kNone, kNone, false},
    /* 33 structure         */ {kNone, kNone, false},
    /* 34 3D point          */ {kNone, kNone, false},
    /* 35 u32 list          */ {kNone, kNone, false},
};

struct ReaderRow {
    CgiReader x1;
    CgiReader x20;
    bool kept;
};

constexpr CgiReader kNoReader{};

// Readers come with the inquiries; the kept rows are the width readers and
// the colour operand reader.
constexpr ReaderRow kReaderRows[CGI_READER_SLOTS] = {
    {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false},
    {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false},
    {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false},
    {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false},
    /* 12-14 widths */ {kNoReader, kNoReader, true}, {kNoReader, kNoReader, true}, {kNoReader, kNoReader, true},
    {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false},
    {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false},
    /* 20 colour operand */ {kNoReader, kNoReader, true},
    {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false}, {kNoReader, kNoReader, false},
};

constexpr double kIdentityMapping[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};

void storeDefaults(CgiContext *context) {
    context->capacity = CGI_INITIAL_CAPACITY;
    context->initialCapacity = CGI_INITIAL_CAPACITY;

    context->integerPrecision = 16;
    context->realPrecisionForm = 1;
    context->indexPrecision = 16;
    context->colourPrecision = 8;
    context->colourIndexPrecision = 16;
    context->realPrecisionWidths[0] = 12;
    context->realPrecisionWidths[1] = 52;

    context->characterCoding = 4;

    context->vdcIntegerPrecision = 16;
    context->vdcRealPrecisionForm = 1;
    context->vdcRealPrecisionWidths[0] = 12;
    context->vdcRealPrecisionWidths[1] = 52;

    std::memcpy(context->vdcMapping1x, kIdentityMapping, sizeof kIdentityMapping);

    for (uint32_t &upper : context->colourDescExtentUpper) upper = 0xFFFFFFFFu;

    for (int slot = 0; slot < CGI_WRITER_SLOTS; ++slot) context->writers[slot] = kWriterRows[slot].x1;
    for (int slot = 0; slot < CGI_READER_SLOTS; ++slot) context->readers[slot] = kReaderRows[slot].x1;

    fillFunctionTable(context->functionTable);
}

}  // namespace

void dropElement(CgiContext *context, int16_t error) {
    CPushError(context, static_cast<int16_t>(context->errorCode), error);
    if (CgiElementBuffer *element = activeElement(context)) element->code = 0;
}

int32_t reserveOperandBytes(CgiContext *context, uint64_t n) {
    CgiElementBuffer *element = activeElement(context);
    if (element == nullptr) return CGI_ERR_NO_MEMORY;
    uint64_t need = uint64_t{element->length} + n + CGI_ELEMENT_HEADER_SIZE;
    if (need <= context->capacity) return 0;

    if (!context->encoding20 && need > CGI_MAX_ELEMENT_1X) {
        context->pendingError = CGI_ERR_ELEMENT_TOO_LONG;
        element->code = 0;
        return CGI_ERR_ELEMENT_TOO_LONG;
    }

    // Grow by allocate, copy, free: on failure the old buffer stays in use.
    GHANDLE grown = need <= UINT32_MAX ? GlobalAlloc(GMEM_LIBRARY, static_cast<uint32_t>(need)) : 0;
    if (grown == 0) {
        context->pendingError = CGI_ERR_NO_MEMORY;
        element->code = 0;
        return CGI_ERR_NO_MEMORY;
    }
    auto *buffer = static_cast<uint8_t *>(GlobalLock(grown));
    std::memcpy(buffer, element, context->capacity);
    GlobalFree(context->bufferHandle);
    context->bufferHandle = grown;
    activeBuffer(context) = buffer;
    if (context->encoding20) context->buffer1x = nullptr;
    activeCursor(context) = buffer + CGI_ELEMENT_HEADER_SIZE + reinterpret_cast<CgiElementBuffer *>(buffer)->length;
    context->capacity = static_cast<uint32_t>(need);
    return 0;
}

void writeHeader(CgiContext *context, int16_t code) {
    if (auto writer = context->writers[CGI_W_HEADER].header) {
        writer(context, code);
    } else {
        if (context->pendingError == 0) context->errorCode = static_cast<uint16_t>(code);
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}

void writeOperands(CgiContext *context, CgiWriterSlot slot, int32_t count, const void *slots) {
    if (auto writer = context->writers[slot].put) {
        writer(context, count, slots);
    } else {
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}

void writeEnd(CgiContext *context) {
    if (auto writer = context->writers[CGI_W_END].end) {
        writer(context);
    } else {
        dropElement(context, CGI_ERR_NO_WRITER);
    }
}

void readHeader(CgiContext *context, int16_t code) {
    if (auto reader = context->readers[CGI_R_HEADER].header) {
        reader(context, code);
    } else {
        CPushError(context, code, CGI_ERR_NO_WRITER);
    }
}

void readOperands(CgiContext *context, CgiReaderSlot slot, int32_t count, void *slots) {
    if (auto reader = context->readers[slot].get) {
        reader(context, count, slots);
    } else {
        CPushError(context, static_cast<int16_t>(context->errorCode), CGI_ERR_NO_WRITER);
    }
}

void readEnd(CgiContext *context) {
    if (auto reader = context->readers[CGI_R_END].end) {
        reader(context);
    } else {
        CPushError(context, static_cast<int16_t>(context->errorCode), CGI_ERR_NO_WRITER);
    }
}

extern "C" {

CgiContext *CgiGlobalAlloc(uintptr_t) {
    GHANDLE contextHandle = GlobalAlloc(GMEM_LIBRARY, sizeof(CgiContext));
    if (contextHandle == 0) return nullptr;
    GHANDLE tableHandle = GlobalAlloc(GMEM_LIBRARY, sizeof(CgiFuncTable));
    if (tableHandle == 0) {
        GlobalFree(contextHandle);
        return nullptr;
    }
    auto *context = static_cast<CgiContext *>(GlobalLock(contextHandle));
    context->functionTable = static_cast<CgiFuncTable *>(GlobalLock(tableHandle));
    storeDefaults(context);
    return context;
}

int32_t CgiGlobalFree(CGIHANDLE handle) {
    if (handle != nullptr) {
        GHANDLE table = GlobalHandle(handle->functionTable);
        GlobalUnlock(table);
        GlobalFree(table);
        GHANDLE context = GlobalHandle(handle);
        GlobalUnlock(context);
        GlobalFree(context);
    }
    return 0;
}

CgiContext *CgiGlobalLock(CGIHANDLE handle) {
    return handle;
}

int32_t CgiGlobalUnlock(CGIHANDLE) {
    return 0;
}

CGIHANDLE CgiGlobalHandle(CgiContext *context) {
    return context;
}

void CgiSetFor_2_DOT_0(CgiContext *context) {
    for (int slot = 0; slot < CGI_WRITER_SLOTS; ++slot) {
        if (!kWriterRows[slot].kept) context->writers[slot] = kWriterRows[slot].x20;
    }
    for (int slot = 0; slot < CGI_READER_SLOTS; ++slot) {
        if (!kReaderRows[slot].kept) context->readers[slot] = kReaderRows[slot].x20;
    }
}

int32_t CheckBufOverflow(CgiContext *context, uint32_t n) {
    return reserveOperandBytes(context, n);
}

void CPushError(CGIHANDLE handle, int16_t code, int16_t error) {
    if (handle == nullptr || handle->pendingError != 0) return;
    handle->errorCode = static_cast<uint16_t>(code);
    handle->pendingError = error;
}

}  // extern "C"
