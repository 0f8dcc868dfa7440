/* Inserted files and objects: the producer's object descriptor, the object
 * record INSERT OBJECT carries, the blocks handed to a nested import filter
 * and the entry points such a filter exports.
 *
 * A producer inserts a file (a reference the driver resolves) or an object
 * (a file, or bytes of one of its streams).  When the driver does not embed
 * objects, the library finds the object's import filter, loads it and runs
 * it nested: the filter binds its own CGI handle with the driver descriptor
 * it is given, so that what it draws joins the picture being written.  The
 * object record is a format (the emulator reads it back, drivers read it);
 * the import block and descriptor are records shared with the filter, in
 * the machine's byte order. */
#ifndef TWEM_INSERTION_H
#define TWEM_INSERTION_H

#include "twem/base.h"
#include "twem/driver.h"
#include "twem/stream.h"

/* Object kinds. */
#define INSOBJ_KIND_FILE 1     /* a file, by name */
#define INSOBJ_KIND_STREAM 2   /* bytes of a parent stream */

/* The filter id of an object whose format is not known: the file-type
 * detector decides. */
#define INSOBJ_FILTER_UNKNOWN 0xFFFF

/* A file name of an object: at most 139 characters and the terminator. */
#define INSOBJ_NAME_BYTES 140
#define INSOBJ_NAME_MAX (INSOBJ_NAME_BYTES - 1)

/* The buffers of one insertion (filter file path, object file name). */
#define INSOBJ_BUFFER_BYTES 144

/* The escape through which a nested filter is given the callback that
 * reads an object of a stream, and the byte count it is told. */
#define INSOBJ_ESCAPE_IO_CALLBACK 81
#define INSOBJ_ESCAPE_IO_CALLBACK_BYTES 4

/* The ids of the host status calls before and after a nested import. */
#define INSOBJ_STATUS_BEGIN (-7)
#define INSOBJ_STATUS_END (-8)

/* The producer's object descriptor (read only).  A descriptor of kind 2
 * needs only its first 16 bytes. */
typedef struct InsObjDesc {
    uint16_t kind;             /* INSOBJ_KIND_FILE or INSOBJ_KIND_STREAM */
    uint16_t filterId;         /* the format's filter id, or INSOBJ_FILTER_UNKNOWN */
    GHANDLE parent;            /* kind 2: the parent stream */
    union {
        char name[INSOBJ_NAME_BYTES];  /* kind 1: the file name, NUL-terminated */
        struct {
            uint32_t length;   /* kind 2: bytes of the object */
            uint32_t offset;   /* kind 2: its first byte in the parent stream */
        } object;
    } u;
} InsObjDesc;

/* The object record of INSERT OBJECT (one structure operand, aligned to 8):
 * the descriptor as the driver needs it.  For kind 1 the length of the
 * name precedes it; bytes after the terminator, and for kind 2 every byte
 * from offset 16, carry no meaning. */
typedef struct InsObjRecord {
    uint16_t kind;
    uint16_t filterId;
    uint32_t word;             /* kind 1: strlen of the name; kind 2: the parent stream */
    union {
        char name[INSOBJ_NAME_BYTES];
        struct {
            uint32_t length;
            uint32_t offset;
        } object;
    } u;
} InsObjRecord;

/* The import block handed to a nested filter's ImportFile.  It lives on the
 * library's stack for the time of the import only. */
typedef struct InsObjImportBlock {
    uint32_t zero0;
    uint32_t setup;            /* what the filter's CreateSetup returned */
    uint32_t instance;         /* the driver instance word to bind with (the emulator block's handle
                                  while the emulator serves the producer) */
    const char *text1;         /* empty strings */
    const char *text2;
    const char *text3;
    CgiDriverDesc *driver;     /* kind CGI_DRIVER_NESTED: bind with it */
    GHANDLE window;            /* an object of a stream: the window IO_InsertCallback reads; else 0 */
    uint32_t zero1;
} InsObjImportBlock;

/* The entry points of a nested import filter, looked up by these names in
 * its entry table; any may be missing. */
#define INSOBJ_ENTRY_CREATE_SETUP "CreateSetup"
#define INSOBJ_ENTRY_ESCAPE_SETUP "EscapeSetup"
#define INSOBJ_ENTRY_IMPORT_FILE "ImportFile"
#define INSOBJ_ENTRY_DESTROY_SETUP "DestroySetup"

/* CreateSetup(0, 0, 0, 0): a setup handle, 0 for failure. */
typedef uint32_t (*InsObjCreateSetup)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
/* EscapeSetup(setup, escape, byte count, data, 0, 0); escape 81 hands the
 * I/O callback that reads the object. */
typedef int32_t (*InsObjEscapeSetup)(uint32_t setup, int32_t escape, int32_t length, QorIOFunction data,
                                     uintptr_t, uintptr_t);
/* ImportFile(0, "", "", name, block): name is the file's, "" for an object
 * of a stream; the filter's result. */
typedef int32_t (*InsObjImportFile)(uintptr_t, const char *, const char *, const char *name,
                                    InsObjImportBlock *block);
/* DestroySetup(setup). */
typedef int32_t (*InsObjDestroySetup)(uint32_t setup);

TWEM_BEGIN_DECLS

/* INSERT FILE, GDP -7: the corners (two point slots), a file id and a file
 * name, for the driver to resolve.  A name whose record would reach 32,768
 * bytes is not written (CGI_ERR_BAD_OPERAND); nothing is loaded. */
TWEM_API CGIHANDLE C_InsertFile(CGIHANDLE h, const void *corners, int16_t id, const char *name);
/* INSERT OBJECT: the corners (two point slots) and the object record of the
 * descriptor.  When the driver does not embed objects (its support word 34
 * is 0, whatever the emulator's state), the object's import filter is run
 * nested; its result is not reported. */
TWEM_API CGIHANDLE C_InsertObject(CGIHANDLE h, const void *corners, const InsObjDesc *desc);
/* INSERT OBJECT 3D: as C_InsertObject with two 3D point slots (2.0 contexts). */
TWEM_API CGIHANDLE C_InsertObject3D(CGIHANDLE h, const void *corners, const InsObjDesc *desc);
/* Runs the filter file named in filterName (read up to its terminator, at
 * most INSOBJ_BUFFER_BYTES - 1 characters) on the file name, or on the
 * window through the callback, nested in the context's import.  The
 * filter's ImportFile result, or -1 when it was not found, not loaded, not
 * set up or has no ImportFile; the library is unloaded on every path. */
TWEM_API int32_t InsObjRunFilter(CGIHANDLE context, const char *filterName, const char *fileName, GHANDLE window,
                                 QorIOFunction callback);
TWEM_API int32_t InsObj3DRunFilter(CGIHANDLE context, const char *filterName, const char *fileName,
                                   GHANDLE window, QorIOFunction callback);

TWEM_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(InsObjRecord) == 148, "the object record is 148 bytes");
static_assert(offsetof(InsObjRecord, word) == 4 && offsetof(InsObjRecord, u) == 8, "object record fields");
static_assert(offsetof(InsObjDesc, parent) == 4 && offsetof(InsObjDesc, u.object.offset) == 12,
              "descriptor fields");
#endif

#endif
