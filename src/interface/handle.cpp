// The life of a CGI handle: creation with its element buffer, binding and
// unbinding the driver, release; and the elements written outside the
// counted interface functions (setup, open and close device, pass-through).

#include <cstring>

#include "encoding/context_internal.h"
#include "encoding/emulator_hooks_internal.h"
#include "encoding/table_lookup_internal.h"
#include "interface/emit_internal.h"
#include "twem/entry.h"
#include "twem/errors.h"
#include "twem/external.h"
#include "twem/memory.h"

namespace {

// Places where a build can add work to binding; they do nothing.
void CgiInitHook1(CgiContext *) {}
void CgiInitHook2(CgiContext *, CGIHANDLE) {}
void CgiInitHook3(CgiContext *, CGIHANDLE) {}

void releaseSupportBlock(CgiContext *context) {
    if (context->supportHandle == 0) return;
    GlobalUnlock(context->supportHandle);
    GlobalFree(context->supportHandle);
    context->supportHandle = 0;
    context->support = nullptr;
}

// Ends the binding a handle holds, as C_Term2 with that binding's flag
// would: a handle the emulator serves gives back its use of the emulator,
// one bound directly closes its driver.  Then the support block goes.  A
// handle never bound, or unbound already, only loses a support block that
// a failed binding left.
void endBinding(CgiContext *context) {
    bool bound = context->entry0 != nullptr || context->entry2 != nullptr;
    if (bound) _cunload(context, boundThroughEmulator(context) ? 0 : 1);
    releaseSupportBlock(context);
}

constexpr uint32_t kItemHeaderBytes = 8;

// Written directly, in either encoding, and never counted.
constexpr ElementRow kSetup = element(CGI_EL_SETUP);
constexpr ElementRow kBeginMetafile = element(CGI_EL_BEGIN_METAFILE);
constexpr ElementRow kEndMetafile = element(CGI_EL_END_METAFILE);

}  // namespace

extern "C" {

CGIHANDLE C_OpenCGI(void) {
    CgiContext *context = CgiGlobalAlloc(0);
    if (context == nullptr) return nullptr;
    GHANDLE buffer = GlobalAlloc(GMEM_LIBRARY, context->initialCapacity);
    if (buffer == 0) {
        CgiGlobalFree(context);
        return nullptr;
    }
    context->bufferHandle = buffer;
    context->buffer1x = static_cast<uint8_t *>(GlobalLock(buffer));
    return CgiGlobalHandle(context);
}

CgiFuncTable *C_GetTWEMAddr(CGIHANDLE handle) {
    CgiContext *context = CgiGlobalLock(handle);
    return context ? context->functionTable : nullptr;
}

int32_t C_CloseCGI(CGIHANDLE handle) {
    if (handle == nullptr) return 0;
    CgiContext *context = CgiGlobalLock(handle);
    if (context == nullptr) return CGI_ERR_NOT_A_HANDLE;
    // A handle closed while bound would leave its driver open, or the
    // emulator without its producer: its binding ends first.
    endBinding(context);
    if (context->bufferHandle != 0) {
        GlobalUnlock(context->bufferHandle);
        GlobalFree(context->bufferHandle);
    }
    FreeChartFonts(context);
    if (context->chartColourTable.rows != nullptr) {
        qorPtrGlobalFree(context->chartColourTable.rows);
        context->chartColourTable.rows = nullptr;
    }
    // A handle closed inside a picture still holds the remap table of its
    // reduced colour table; end picture would have freed it.
    if (context->colourRemapTable != nullptr) qorPtrGlobalFree(context->colourRemapTable);
    freeSentTables(context);
    CgiGlobalFree(handle);
    return 0;
}

int32_t C_Init(CGIHANDLE handle, uintptr_t a1, uintptr_t a2, int16_t direct, uint32_t instance,
               CgiDriverDesc *driver) {
    CgiContext *context = CgiGlobalLock(handle);
    if (context == nullptr) return CGI_ERR_NOT_A_HANDLE;
    GHANDLE support = GlobalAlloc(GMEM_LIBRARY, sizeof(CgiSupportBlock));
    if (support == 0) return CGI_ERR_NO_MEMORY;
    // A refused binding changes nothing: a handle still bound keeps that
    // binding, support block and hatch flags included.
    CgiLinkPlan plan{};
    int32_t refused = linkCheck(context, direct, instance, driver, &plan);
    if (refused != 0) {
        GlobalFree(support);
        return static_cast<int16_t>(refused);
    }
    // Bound again without unbinding first: the old binding ends as C_Term2
    // would end it, so that no driver stays open and no emulator use is
    // left without its producer.
    endBinding(context);
    context->supportHandle = support;
    context->support = static_cast<CgiSupportBlock *>(GlobalLock(support));
    CgiInitSupportBlock(context->support);

    std::memset(context->hatchFlags, 1, sizeof context->hatchFlags);

    int32_t result = linkBind(context, plan, direct, a1, a2, instance, driver);

    std::memset(context->useCounters, 0, sizeof context->useCounters);

    CgiInitHook1(context);
    CgiInitHook2(context, handle);
    CgiInitHook3(context, handle);
    CgiGlobalUnlock(handle);
    return static_cast<int16_t>(result);
}

int32_t C_Term2(CGIHANDLE handle, int16_t direct) {
    if (handle == nullptr) return 0;
    CgiContext *context = CgiGlobalLock(handle);
    if (context == nullptr) return CGI_ERR_NOT_A_HANDLE;
    int32_t result = _cunload(context, direct);
    releaseSupportBlock(context);
    CgiGlobalUnlock(handle);
    return static_cast<int16_t>(result);
}

int32_t C_Term(CGIHANDLE handle) {
    return static_cast<int16_t>(C_Term2(handle, 0));
}

CGIHANDLE C_Setup(CGIHANDLE handle, int16_t mode, const char *text) {
    emit(handle, kSetup, {enums(mode), str(text)});
    return nullptr;
}

CGIHANDLE C_OpenDevice(CGIHANDLE handle, const char *name) {
    return emit(handle, kBeginMetafile, {str(name)});
}

CGIHANDLE C_CloseDevice(CGIHANDLE handle) {
    return emit(handle, kEndMetafile, {});
}

// While the interpretation switch is on, hands an item to the driver as it
// stands: its 8-byte header (the second word is the data length), then the
// data.  An item the driver's calling form cannot carry is not sent.
CGIHANDLE C_InterpItem(CGIHANDLE handle, const void *header, const void *data) {
    CgiContext *context = CgiGlobalLock(handle);
    if (context == nullptr) return nullptr;
    if (context->interpretationSwitch == 0 || header == nullptr) return handle;
    uint32_t length;
    std::memcpy(&length, static_cast<const uint8_t *>(header) + 4, sizeof length);
    bool fits = context->encoding20 || length <= UINT16_MAX;
    if (fits && (data != nullptr || length == 0)) {
        _cgi_out(context, 0, const_cast<void *>(header), kItemHeaderBytes, context->encoding20);
        _cgi_out(context, 0, const_cast<void *>(data), length, context->encoding20);
    }
    CgiGlobalUnlock(handle);
    return handle;
}

CGIHANDLE C_Unknown(CGIHANDLE handle, uintptr_t, uintptr_t) {
    return CgiGlobalLock(handle);
}

}  // extern "C"
