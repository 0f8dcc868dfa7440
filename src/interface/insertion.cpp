// Inserted files and objects: INSERT FILE (a GDP), INSERT OBJECT and INSERT
// OBJECT 3D, and the nested import that renders an object the driver does
// not embed: its filter found and loaded, run with this context's driver
// words between the host's -7 and -8 status calls, and unloaded.

#include <cstring>

#include "encoding/convert_internal.h"
#include "interface/emit_internal.h"
#include "twem/errors.h"
#include "twem/filters.h"
#include "twem/helpers.h"
#include "twem/insertion.h"
#include "twem/primitives.h"

namespace {

// INSERT FILE's data record, in the context's encoding: the file id, the
// name's length L, the name with its terminator, then padding (3 bytes in
// 2.0, 1 in 1.x).  Its length travels as a signed 16-bit value.
constexpr size_t kFileRecordHead20 = 8;
constexpr size_t kFileRecordHead1x = 4;
constexpr size_t kFileRecordTail20 = 4;   // terminator and 3 padding bytes
constexpr size_t kFileRecordTail1x = 2;   // terminator and 1 padding byte
constexpr size_t kRecordLengthLimit = 32768;

// Both corners of an insertion.
constexpr int32_t kCorners = 2;
constexpr int32_t kObjectRecordAlignment = 8;

// Nested imports nest no deeper than this: a filter whose object inserts
// itself ends with a failed import, not a stack overflow.
constexpr int kMaxNestedImports = 8;
int nestedImports = 0;

const char kEmpty[] = "";

// Whether the driver takes the object itself: its word 34 is not 0.  The
// emulator's INSERT OBJECT handler asks the same word of the same block
// (the producer's support block is the one the emulator reads), and it may
// see the element later than this call, in another state (a recorded
// picture is handled when it is replayed): a rule by the state would let the
// two disagree, the object then drawn twice or not at all.  By the word
// alone it is drawn once, by the driver or by its filter.
bool driverEmbedsObjects(const CgiContext *context) {
    return context->support != nullptr && context->support->word[CGI_SUP_INSERTED_OBJECTS] != 0;
}

// The length of a kind-1 name that fits the object record, or -1 for one of
// INSOBJ_NAME_BYTES characters or more, which does not: its file is then
// neither described nor opened (a cut name would name another file).
int32_t fittingNameLength(const InsObjDesc *desc) {
    size_t length = strnlen(desc->u.name, INSOBJ_NAME_BYTES);
    return length < INSOBJ_NAME_BYTES ? static_cast<int32_t>(length) : -1;
}

// The object record of a descriptor; false when there is none to write (no
// descriptor, a kind other than 1 and 2, a name that does not fit).
bool objectRecord(const InsObjDesc *desc, InsObjRecord *record) {
    *record = InsObjRecord{};
    if (desc == nullptr) return false;
    record->kind = desc->kind;
    record->filterId = desc->filterId;
    if (desc->kind == INSOBJ_KIND_FILE) {
        const int32_t length = fittingNameLength(desc);
        if (length < 0) return false;
        record->word = static_cast<uint32_t>(length);
        std::memcpy(record->u.name, desc->u.name, static_cast<size_t>(length));
        return true;
    }
    if (desc->kind == INSOBJ_KIND_STREAM) {
        record->word = desc->parent;
        record->u.object.length = desc->u.object.length;
        record->u.object.offset = desc->u.object.offset;
        return true;
    }
    return false;
}

// Whether the object's bytes [offset, offset + length) lie within its parent
// stream; the parent's position is left where it was.  A handle that names
// no stream holds nothing.
bool parentHolds(GHANDLE parent, uint32_t offset, uint32_t length) {
    const int32_t here = qorSeek(parent, 0, 1);
    if (here < 0) return false;
    const int32_t size = qorSeek(parent, 0, 2);
    qorSeek(parent, here, 0);
    if (size < 0) return false;
    return uint64_t{offset} + length <= static_cast<uint64_t>(size);
}

void statusCall(const CgiContext *context, int32_t id) {
    if (context->statusCallback == nullptr) return;
    context->statusCallback(context->statusContext, 0, static_cast<uint32_t>(id), 0, 0, 0, nullptr);
}

template <typename Entry>
Entry entryOf(FltPointers *library, const char *name) {
    return reinterpret_cast<Entry>(UnxGetProcAddr(library, name));
}

// The nested import once the filter is loaded and set up: the descriptor
// and import block that hand it this context's driver words, the status
// calls around it, the I/O escape for an object of a stream, and the import.
int32_t importNested(CgiContext *context, FltPointers *library, uint32_t setup, const char *fileName, GHANDLE window,
                     QorIOFunction callback) {
    CgiDriverDesc driver{};
    driver.kind = CGI_DRIVER_NESTED;
    driver.statusContext = context->statusContext;
    driver.statusCallback = context->statusCallback;
    driver.entry2 = context->entry2;

    InsObjImportBlock block{};
    block.setup = setup;
    block.instance = context->driverInstance;
    block.text1 = kEmpty;
    block.text2 = kEmpty;
    block.text3 = kEmpty;
    block.driver = &driver;
    block.window = window;

    statusCall(context, INSOBJ_STATUS_BEGIN);
    if (callback != nullptr) {
        if (auto escape = entryOf<InsObjEscapeSetup>(library, INSOBJ_ENTRY_ESCAPE_SETUP))
            escape(setup, INSOBJ_ESCAPE_IO_CALLBACK, INSOBJ_ESCAPE_IO_CALLBACK_BYTES, callback, 0, 0);
    }
    int32_t result = -1;
    if (auto import = entryOf<InsObjImportFile>(library, INSOBJ_ENTRY_IMPORT_FILE))
        result = import(0, kEmpty, kEmpty, callback != nullptr ? kEmpty : fileName, &block);
    statusCall(context, INSOBJ_STATUS_END);
    return result;
}

int32_t runFilter(CgiContext *context, const char *filterName, const char *fileName, GHANDLE window,
                  QorIOFunction callback) {
    if (filterName == nullptr) return -1;
    if (fileName == nullptr) fileName = kEmpty;
    // The filter's path is found in a buffer of the insertion's own; a name
    // that does not fit it is not looked for.
    char path[INSOBJ_BUFFER_BYTES] = {};
    const size_t length = strnlen(filterName, sizeof path);
    if (length == 0 || length >= sizeof path || nestedImports >= kMaxNestedImports) return -1;
    std::memcpy(path, filterName, length);
    if (FindFilter(path, static_cast<int16_t>(sizeof path)) == 0) return -1;
    FltPointers *library = UnxLoadSharedLib(path);
    if (library == nullptr) return -1;

    uint32_t setup = 0;
    if (auto create = entryOf<InsObjCreateSetup>(library, INSOBJ_ENTRY_CREATE_SETUP)) setup = create(0, 0, 0, 0);
    int32_t result = -1;
    if (setup != 0) {
        ++nestedImports;
        result = importNested(context, library, setup, fileName, window, callback);
        --nestedImports;
        if (auto destroy = entryOf<InsObjDestroySetup>(library, INSOBJ_ENTRY_DESTROY_SETUP)) destroy(setup);
    }
    UnxFreeSharedLib(library);
    return result;
}

int32_t runFilterOn(CGIHANDLE handle, const char *filterName, const char *fileName, GHANDLE window,
                    QorIOFunction callback) {
    CgiContext *context = CgiGlobalLock(handle);
    if (context == nullptr) return -1;
    const int32_t result = runFilter(context, filterName, fileName, window, callback);
    CgiGlobalUnlock(handle);
    return result;
}

using FilterRunner = int32_t (*)(CGIHANDLE, const char *, const char *, GHANDLE, QorIOFunction);

// After the element went out: when the driver does not embed the object,
// finds the filter of its format and runs it on the file or on a window
// over the object's bytes.  The filter's result is not used.
void renderObject(CgiContext *context, const InsObjDesc *desc, FilterRunner run) {
    if (desc == nullptr || driverEmbedsObjects(context)) return;
    if (desc->kind != INSOBJ_KIND_FILE && desc->kind != INSOBJ_KIND_STREAM) return;

    char filterName[INSOBJ_BUFFER_BYTES] = {};
    char fileName[INSOBJ_BUFFER_BYTES] = {};
    GHANDLE window = 0;
    QorIOFunction callback = nullptr;
    if (desc->kind == INSOBJ_KIND_FILE) {
        const int32_t length = fittingNameLength(desc);
        if (length < 0) return;
        std::memcpy(fileName, desc->u.name, static_cast<size_t>(length));
    } else {
        const uint32_t offset = desc->u.object.offset, length = desc->u.object.length;
        if (offset > INT32_MAX || !parentHolds(desc->parent, offset, length)) return;
        window = CreateInsertIOStruct(desc->parent, static_cast<int32_t>(offset), length);
        if (window == 0) return;
        callback = &IO_InsertCallback;
    }

    int32_t found;
    if (desc->filterId != INSOBJ_FILTER_UNKNOWN)
        found = FilterID_to_FilterName(desc->filterId, filterName);
    else
        found = CheckFileSignature(fileName, window, callback, filterName);
    if (found != 0) run(context, filterName, fileName, window, callback);
    if (window != 0) DeleteInsertIOStruct(&window);
}

// Writes INSERT OBJECT or INSERT OBJECT 3D: the corners, then the object
// record between a structure begin and end; no record for a descriptor
// without one.
void writeObjectElement(CGIHANDLE handle, const ElementRow &row, CgiWriterSlot cornerSlot, const void *corners,
                        const InsObjDesc *desc) {
    InsObjRecord record;
    const bool hasRecord = objectRecord(desc, &record);
    emitWith(handle, row, [&](CgiContext *context) {
        writeOperands(context, cornerSlot, kCorners, corners);
        writeAlignment(context, CGI_W_STRUCT_BEGIN, kObjectRecordAlignment);
        if (hasRecord) writeOperands(context, CGI_W_STRUCT, sizeof record, &record);
        writeAlignment(context, CGI_W_STRUCT_END, kObjectRecordAlignment);
    });
}

// The element first, then the object's own drawing when the driver does
// not embed it.
CGIHANDLE insertObject(CGIHANDLE h, const ElementRow &row, CgiWriterSlot cornerSlot, const void *corners,
                       const InsObjDesc *desc, FilterRunner run) {
    CgiContext *context = CgiGlobalLock(h);
    if (context == nullptr) return nullptr;
    writeObjectElement(h, row, cornerSlot, corners, desc);
    renderObject(context, desc, run);
    CgiGlobalUnlock(h);
    return h;
}

}  // namespace

extern "C" {

CGIHANDLE C_InsertFile(CGIHANDLE h, const void *corners, int16_t id, const char *name) {
    CgiContext *context = CgiGlobalLock(h);
    if (context == nullptr) return nullptr;
    if (name == nullptr) name = kEmpty;
    const size_t length = std::strlen(name);
    const bool is20 = context->encoding20 != 0;
    const size_t head = is20 ? kFileRecordHead20 : kFileRecordHead1x;
    const size_t tail = is20 ? kFileRecordTail20 : kFileRecordTail1x;
    if (length >= kRecordLengthLimit - head - tail) {
        // The record's length would not fit its signed 16-bit field.
        return emitWith(h, element(CGI_EL_GDP), [](CgiContext *c) { dropElement(c, CGI_ERR_BAD_OPERAND); });
    }
    const size_t bytes = head + length + tail;
    // Zero-filled: the terminator and the padding are in place.
    auto *record = static_cast<uint8_t *>(memalloc(static_cast<uint32_t>(bytes)));
    if (record == nullptr) return h;
    if (is20) {
        const int32_t id32 = id, length32 = static_cast<int32_t>(length);
        std::memcpy(record, &id32, sizeof id32);
        std::memcpy(record + sizeof id32, &length32, sizeof length32);
    } else {
        const uint16_t length16 = static_cast<uint16_t>(length);
        std::memcpy(record, &id, sizeof id);
        std::memcpy(record + sizeof id, &length16, sizeof length16);
    }
    std::memcpy(record + head, name, length);

    const CgiIntSlot idSlot = intSlot(context->integerPrecision, CGI_GDP_INSERT_FILE);
    const CgiIntSlot countSlot = intSlot(context->integerPrecision, kCorners);
    CGDP(h, &idSlot, &countSlot, corners, static_cast<int16_t>(bytes), record);
    void *block = record;
    if_free(&block);
    return h;
}

CGIHANDLE C_InsertObject(CGIHANDLE h, const void *corners, const InsObjDesc *desc) {
    return insertObject(h, element(CGI_EL_INSERT_OBJECT), CGI_W_POINT, corners, desc, &InsObjRunFilter);
}

CGIHANDLE C_InsertObject3D(CGIHANDLE h, const void *corners, const InsObjDesc *desc) {
    return insertObject(h, element(CGI_EL_INSERT_OBJECT_3D), CGI_W_POINT3, corners, desc, &InsObj3DRunFilter);
}

int32_t InsObjRunFilter(CGIHANDLE context, const char *filterName, const char *fileName, GHANDLE window,
                        QorIOFunction callback) {
    return runFilterOn(context, filterName, fileName, window, callback);
}

int32_t InsObj3DRunFilter(CGIHANDLE context, const char *filterName, const char *fileName, GHANDLE window,
                          QorIOFunction callback) {
    return runFilterOn(context, filterName, fileName, window, callback);
}

}  // extern "C"
