// The interface context: construction with its defaults, release, the
// registry of live CGI handles, the slot tables of both encodings,
// element-buffer growth and the pending error.

#include "encoding/context_internal.h"

#include <cstring>

#include "interface/functable_internal.h"
#include "runtime/address_map_internal.h"
#include "twem/encoding1x.h"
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
constexpr CgiWriter align(void (*f)(CgiContext *, int32_t)) { return CgiWriter{.align = f}; }
constexpr CgiWriter clist(void (*f)(CgiContext *, uint32_t, const void *, const void *)) {
    return CgiWriter{.clist = f};
}

// The 3D point and u32 list writers count in unsigned 32 bits; their slots
// take the count of every put slot and hand its bits on unchanged.
constexpr CgiWriter kPoints3 = put([](CgiContext *c, int32_t n, const void *s) { _Cput20_pts3(c, uint32_t(n), s); });
constexpr CgiWriter kU32List = put([](CgiContext *c, int32_t n, const void *s) { _Cput20_ul(c, uint32_t(n), s); });

// Slots 20, 23, 34 and 35 are empty in a 1.x context: the older encoding has
// no colour spec lists, 3D points or u32 lists.  The width, byte and
// Unicode writers serve both encodings.
constexpr WriterRow kWriterRows[CGI_WRITER_SLOTS] = {
    /*  0 header            */ {header(_Cput_hdr), header(_Cput20_hdr), false},
    /*  1 end               */ {end(_Cput_end), end(_Cput20_end), false},
    /*  2 integer           */ {put(_Cput_i), put(_Cput20_i), false},
    /*  3 index             */ {put(_Cput_ix), put(_Cput20_ix), false},
    /*  4 enumerated        */ {put(_Cput_enum), put(_Cput20_enum), false},
    /*  5 real              */ {put(_Cput_real), put(_Cput20_real), false},
    /*  6 VDC               */ {put(_Cput_vdc), put(_Cput20_vdc), false},
    /*  7 VDC               */ {put(_Cput_vdc), put(_Cput20_vdc), false},
    /*  8 VDC               */ {put(_Cput_vdc), put(_Cput20_vdc), false},
    /*  9 point             */ {put(_Cput_pts), put(_Cput20_pts), false},
    /* 10 point             */ {put(_Cput_pts), put(_Cput20_pts), false},
    /* 11 point             */ {put(_Cput_pts), put(_Cput20_pts), false},
    /* 12 flagged point     */ {put(_Cput_fpts), put(_Cput20_fpts), false},
    /* 13 line width        */ {put(_Cput_lw), put(_Cput_lw), true},
    /* 14 edge width        */ {put(_Cput_ew), put(_Cput_ew), true},
    /* 15 marker size       */ {put(_Cput_ms), put(_Cput_ms), true},
    /* 16 device point      */ {put(_Cput_dc), put(_Cput20_dc), false},
    /* 17 device point      */ {put(_Cput_dc), put(_Cput20_dc), false},
    /* 18 device point      */ {put(_Cput_dc), put(_Cput20_dc), false},
    /* 19 direct colour     */ {put(_Cput_cd), put(_Cput20_cd), false},
    /* 20 colour spec list  */ {kNone, put(_Cput20_cdd), false},
    /* 21 colour index      */ {put(_Cput_ci), put(_Cput20_ci), false},
    /* 22 colour operand    */ {put(_Cput_co), put(_Cput20_co), false},
    /* 23 (empty)           */ {kNone, kNone, false},
    /* 24 data record       */ {put(_Cput_data_record), put(_Cput20_data_record), false},
    /* 25 string            */ {put(_Cput_string), put(_Cput20_string), false},
    /* 26 index             */ {put(_Cput_ix), put(_Cput20_ix), false},
    /* 27 colour list       */ {clist(_Cput_clist), clist(_Cput20_clist), false},
    /* 28 font              */ {put(_Cput_font), put(_Cput20_font), false},
    /* 29 bytes             */ {put(_Cput20_byte), put(_Cput20_byte), true},
    /* 30 unicode           */ {put(_Cput20_unicode), put(_Cput20_unicode), false},
    /* 31 structure begin   */ {align(_Cput_struct_beg), align(_Cput20_struct_beg), false},
    /* 32 structure end     */ {align(_Cput_struct_end), align(_Cput20_struct_end), false},
    /* 33 structure         */ {put(_Cput_struct), put(_Cput20_struct), false},
    /* 34 3D point          */ {kNone, kPoints3, false},
    /* 35 u32 list          */ {kNone, kU32List, false},
};

struct ReaderRow {
    CgiReader x1;
    CgiReader x20;
    bool kept;
};

constexpr CgiReader kNoReader{};
constexpr CgiReader replyHeader(int32_t (*f)(CgiContext *, int16_t)) { return CgiReader{.header = f}; }
constexpr CgiReader replyEnd(void (*f)(CgiContext *)) { return CgiReader{.end = f}; }
constexpr CgiReader get(void (*f)(CgiContext *, int32_t, void *)) { return CgiReader{.get = f}; }

// The kept rows are the width readers and the colour operand reader, which
// serve both encodings.
constexpr ReaderRow kReaderRows[CGI_READER_SLOTS] = {
    /*  0 reply header      */ {replyHeader(_Cget_hdr), replyHeader(_Cget20_hdr), false},
    /*  1 end               */ {replyEnd(_Cget_end), replyEnd(_Cget20_end), false},
    /*  2 integer           */ {get(_Cget_i), get(_Cget20_i), false},
    /*  3 index             */ {get(_Cget_ix), get(_Cget20_ix), false},
    /*  4 enumerated        */ {get(_Cget_enum), get(_Cget20_enum), false},
    /*  5 real              */ {get(_Cget_real), get(_Cget20_real), false},
    /*  6 VDC               */ {get(_Cget_vdc), get(_Cget20_vdc), false},
    /*  7 VDC               */ {get(_Cget_vdc), get(_Cget20_vdc), false},
    /*  8 VDC               */ {get(_Cget_vdc), get(_Cget20_vdc), false},
    /*  9 point             */ {get(_Cget_pts), get(_Cget20_pts), false},
    /* 10 point             */ {get(_Cget_pts), get(_Cget20_pts), false},
    /* 11 point             */ {get(_Cget_pts), get(_Cget20_pts), false},
    /* 12 line width        */ {get(_Cget_lw), kNoReader, true},
    /* 13 edge width        */ {get(_Cget_ew), kNoReader, true},
    /* 14 marker size       */ {get(_Cget_ms), kNoReader, true},
    /* 15 (none)            */ {kNoReader, kNoReader, false},
    /* 16 (none)            */ {kNoReader, kNoReader, false},
    /* 17 device point      */ {get(_Cget_dc), get(_Cget20_dc), false},
    /* 18 direct colour     */ {get(_Cget_cd), get(_Cget20_cd), false},
    /* 19 colour index      */ {get(_Cget_ci), get(_Cget20_ci), false},
    /* 20 colour operand    */ {get(_Cget_co), kNoReader, true},
    /* 21 data record       */ {get(_Cget_data_record), get(_Cget20_data_record), false},
    /* 22 string            */ {get(_Cget_string), get(_Cget20_string), false},
    /* 23 colour list       */ {get(_Cget_clist), get(_Cget20_clist), false},
};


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

    std::memcpy(context->vdcMapping1x, kIdentityVdcMapping, sizeof kIdentityVdcMapping);

    for (uint32_t &upper : context->colourDescExtentUpper) upper = 0xFFFFFFFFu;

    for (int slot = 0; slot < CGI_WRITER_SLOTS; ++slot) context->writers[slot] = kWriterRows[slot].x1;
    for (int slot = 0; slot < CGI_READER_SLOTS; ++slot) context->readers[slot] = kReaderRows[slot].x1;

    fillFunctionTable(context->functionTable);
}

}  // namespace

// Every context from CgiGlobalAlloc until CgiGlobalFree.
AddressMap liveContexts;

void dropElement(CgiContext *context, int16_t error) {
    CPushError(context, static_cast<int16_t>(context->errorCode), error);
    if (CgiElementBuffer *element = activeElement(context)) element->code = 0;
}

int32_t growElementBuffer(CgiContext *context, uint64_t n) {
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
    if (!addressMapInsert(liveContexts, context, contextHandle)) {
        GlobalFree(tableHandle);
        GlobalFree(contextHandle);
        return nullptr;
    }
    context->functionTable = static_cast<CgiFuncTable *>(GlobalLock(tableHandle));
    storeDefaults(context);
    return context;
}

int32_t CgiGlobalFree(CGIHANDLE handle) {
    if (handle == nullptr) return 0;
    GHANDLE context = 0;
    if (!addressMapFind(liveContexts, handle, &context)) return CGI_ERR_NOT_A_HANDLE;
    addressMapErase(liveContexts, handle);
    if (liveContexts.count == 0) addressMapRelease(liveContexts);
    GHANDLE table = GlobalHandle(handle->functionTable);
    GlobalUnlock(table);
    GlobalFree(table);
    GlobalUnlock(context);
    GlobalFree(context);
    return 0;
}

CgiContext *CgiGlobalLock(CGIHANDLE handle) {
    return liveContext(handle);
}

int32_t CgiGlobalUnlock(CGIHANDLE) {
    return 0;
}

CGIHANDLE CgiGlobalHandle(CgiContext *context) {
    return CgiGlobalLock(context);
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
    if (CgiGlobalLock(handle) == nullptr || handle->pendingError != 0) return;
    handle->errorCode = static_cast<uint16_t>(code);
    handle->pendingError = error;
}

}  // extern "C"
