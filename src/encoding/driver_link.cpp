// The driver link: binding a context to the host's driver (version query,
// choice of encoding, open) or, with direct 0, to the emulator through its
// entry hooks; unbinding, carrying elements and replies, the driver
// directories and the driver's status messages.

#include <cstring>

#include "encoding/context_internal.h"
#include "encoding/emulator_hooks_internal.h"
#include "twem/driver.h"
#include "twem/errors.h"
#include "twem/host.h"

namespace {

constexpr uint32_t kMajor20 = 0x0200;

// Appends at most max characters of text to the scratch path, never past
// its last byte.
void appendPath(char *path, const char *text, size_t max) {
    size_t used = std::strlen(path);
    size_t room = CGI_PATH_SIZE - 1 - used;
    size_t n = 0;
    while (n < max && n < room && text[n] != 0) ++n;
    std::memcpy(path + used, text, n);
    path[used + n] = 0;
}

struct StatusRow {
    uint32_t code;
    uint32_t kind;
    uint32_t id;
    uint32_t parameter;
};

constexpr StatusRow kStatusRows[] = {
    {301, 1, 23, 0},    {0x8001, 1, 59, 2}, {0x8002, 1, 58, 0}, {0x8004, 1, 62, 0},
    {0xC001, 0, 0, 0},  {0xC002, 1, 60, 1}, {0xC003, 2, 9, 1},  {0xC004, 3, 18, 0},
};
constexpr StatusRow kOtherStatus = {0, 1, 0, 0};

}  // namespace

// The first half of binding: the questions put to the driver and the
// refusals, with nothing stored in the context, so that a refused binding
// leaves whatever binding the context holds as it was.
int32_t linkCheck(CgiContext *context, int16_t direct, uint32_t instance, CgiDriverDesc *driver,
                  CgiLinkPlan *plan) {
    *plan = CgiLinkPlan{};
    // Nothing is asked of a driver that the emulator could not be put in
    // front of, nor of any driver when there is no emulator.
    if (direct == 0) {
        const auto refusal = emulatorHooks.entry.refusal;
        int32_t refused = refusal != nullptr ? refusal(context, driver, instance) : CGI_ERR_NO_EMULATOR;
        if (refused != 0) return refused;
    }
    if (driver != nullptr) {
        if (driver->kind == CGI_DRIVER_KIND0) plan->entry0 = driver->entry0;
        if (driver->kind == CGI_DRIVER_KIND2) plan->entry2 = driver->entry2;
    }

    uint32_t version = 0;
    if (plan->entry2 != nullptr) {
        plan->entry2(0, CGI_OP_VERSION, &version, sizeof version);
    } else if (plan->entry0 != nullptr) {
        plan->entry0(CGI_OP_VERSION, &version, sizeof version);
    }
    if (static_cast<int32_t>(version) > static_cast<int32_t>(TWEM_INTERFACE_VERSION)) return CGI_ERR_DRIVER_NEWER;

    if ((version >> 16) >= kMajor20) {
        if (plan->entry2 == nullptr && plan->entry0 != nullptr) {
            void *word = nullptr;
            plan->entry0(CGI_OP_ENTRY20, &word, sizeof word);
            plan->entry2 = reinterpret_cast<CgiDriverEntry2>(word);
        }
        plan->encoding20 = true;
    } else if (context->encoding20) {
        // Nothing switches a context back to the 1.x encoding; a driver that
        // would need it cannot be bound directly.  The emulator writes 2.0.
        if (direct != 0) return CGI_ERR_ENCODING;
    }
    return 0;
}

// The second half: stores the binding, switches the encoding and opens the
// driver or puts the emulator in front of it.
int32_t linkBind(CgiContext *context, const CgiLinkPlan &plan, int16_t direct, uintptr_t a1, uintptr_t a2,
                 uint32_t instance, CgiDriverDesc *driver) {
    if (driver != nullptr) {
        context->statusContext = driver->statusContext;
        context->statusCallback = driver->statusCallback;
    }
    if (plan.encoding20) {
        context->encoding20 = 1;
        CgiSetFor_2_DOT_0(context);
    }
    context->entry0 = plan.entry0;
    context->entry2 = plan.entry2;
    // Move the element buffer to the 2.0 word once; a context bound again
    // has it there already.
    if (context->encoding20 && context->buffer1x != nullptr) {
        context->buffer20 = context->buffer1x;
        context->buffer1x = nullptr;
    }

    CgiOpenInfo open{};
    open.handle = context;
    open.arg1 = a1;
    open.arg2 = a2;
    open.path1 = context->path1;
    open.path3 = context->path3;
    open.pathScratch = context->pathScratch;
    open.path2 = context->path2;
    open.capacity = context->capacity;
    open.initialCapacity = context->initialCapacity;
    open.instance = instance;
    open.driver = driver;
    open.support = context->support;
    open.hatchFlags = context->hatchFlags;

    int32_t result;
    if (direct == 0) {
        const auto start = emulatorHooks.entry.start;
        result = start != nullptr ? start(&open) : CGI_ERR_NO_EMULATOR;
    } else if (context->encoding20) {
        result = plan.entry2 ? plan.entry2(open.instance, CGI_OP_OPEN, &open, sizeof open) : CGI_ERR_NO_DRIVER;
    } else {
        result = plan.entry0 ? plan.entry0(CGI_OP_OPEN, &open, sizeof open) : CGI_ERR_NO_DRIVER;
    }
    if (context->encoding20) context->driverInstance = open.instance;
    return result;
}

extern "C" {

int32_t _cload(CgiContext *context, int16_t direct, uintptr_t a1, uintptr_t a2, uintptr_t, uint32_t instance,
               CgiDriverDesc *driver) {
    CgiLinkPlan plan{};
    int32_t refused = linkCheck(context, direct, instance, driver, &plan);
    if (refused != 0) return refused;
    return linkBind(context, plan, direct, a1, a2, instance, driver);
}

int32_t _cunload(CgiContext *context, int16_t direct) {
    int32_t result = 0;
    // A context whose binding was refused holds no entry: there is nothing
    // to close.  A context the emulator serves ends its use of the emulator
    // whatever the flag says (its entries would take a close and do
    // nothing, leaving the emulator without its producer); with direct 0 a
    // context bound directly, or never bound, leaves the emulator alone.
    if (boundThroughEmulator(context)) {
        result = emulatorHooks.entry.end();
    } else if (direct != 0) {
        if (context->encoding20) {
            if (context->entry2) result = context->entry2(context->driverInstance, CGI_OP_CLOSE, nullptr, 0);
        } else {
            if (context->entry0) result = context->entry0(CGI_OP_CLOSE, nullptr, 0);
        }
    }
    context->entry0 = nullptr;
    context->entry2 = nullptr;
    context->pendingError = 0;
    context->errorCode = 0;
    context->statusContext = 0;
    context->statusCallback = nullptr;
    return result;
}

int32_t _cgi_out(CgiContext *context, uintptr_t, void *buffer, uint32_t length, int32_t is20) {
    if (is20) {
        if (context->entry2 == nullptr) return CGI_ERR_NO_DRIVER;
        return context->entry2(context->driverInstance, CGI_OP_WRITE, buffer, length);
    }
    if (context->entry0 == nullptr) return CGI_ERR_NO_DRIVER;
    return context->entry0(CGI_OP_WRITE, buffer, static_cast<uint16_t>(length));
}

int32_t _cgi_in(CgiContext *context, uintptr_t, void *buffer, uint32_t length) {
    // Without a driver there is no reply: a reply length of 0.
    if (context->entry0 == nullptr) return 0;
    return context->entry0(CGI_OP_READ, buffer, static_cast<uint16_t>(length));
}

CGIHANDLE _cspaths(CGIHANDLE handle, const char *dir1, const char *dir2, const char *dir3) {
    if (CgiGlobalLock(handle) == nullptr) return nullptr;
    std::memcpy(handle->path1, _cmkpath(handle, dir1, "", ""), CGI_PATH_SIZE);
    std::memcpy(handle->path2, _cmkpath(handle, dir2, "", ""), CGI_PATH_SIZE);
    std::memcpy(handle->path3, _cmkpath(handle, dir3, "", ""), CGI_PATH_SIZE);
    return handle;
}

// Builds dir, a backslash and a DOS-style file name into the path scratch.
// The usual limits (125 characters of directory, 12 of name) can exceed
// the 128-byte field together; the path is then cut at the field's end.
char *_cmkpath(CgiContext *context, const char *dir, const char *name, const char *ext) {
    char *path = context->pathScratch;
    path[0] = 0;
    if (dir == nullptr) dir = "";
    if (name == nullptr) name = "";
    if (ext == nullptr) ext = "";

    size_t dirLength = std::strlen(dir);
    if (dirLength >= 1 && dirLength <= 125) {
        appendPath(path, dir, dirLength);
        char last = dir[dirLength - 1];
        if (last != '\\' && last != ':') appendPath(path, "\\", 1);
    }

    if (ext[0] == 0) {
        appendPath(path, name, 12);
        return path;
    }
    size_t base = 0;
    while (base < 8 && name[base] != 0 && name[base] != '.') ++base;
    if (ext[0] == '=') {  // the extension is forced
        appendPath(path, name, base);
        appendPath(path, ".", 1);
        appendPath(path, ext + 1, 3);
    } else if (std::strlen(name) <= base) {  // no extension of its own: supply one
        appendPath(path, name, base);
        appendPath(path, ".", 1);
        appendPath(path, ext, 3);
    } else {
        appendPath(path, name, 12);
    }
    return path;
}

int32_t _cmessage(CGIHANDLE handle, uint32_t code, void *argument) {
    if (CgiGlobalLock(handle) == nullptr) return 0;
    const StatusRow *row = &kOtherStatus;
    for (const StatusRow &candidate : kStatusRows) {
        if (candidate.code == code) row = &candidate;
    }
    return CallGetSet_Status(handle->statusCallback, handle->statusContext, row->kind, row->id, 0, 0,
                             row->parameter, argument);
}

}  // extern "C"
