/* A fixture import filter that draws a small known picture, built as
 * "qmdrw2.flt" (the filter of id 0x0100) and, with entries left out or a
 * failing set-up, under the names of two other ids.
 *
 * Its files start with "QDRW", then whitespace-separated integers: the
 * picture's VDC extent (x1 y1 x2 y2) and the points of one polyline; a
 * file whose numbers are followed by the word "self" also inserts itself
 * into its own picture, over its extent.  It
 * reads the file by name, or an object of a stream through the I/O callback
 * escape 81 gave it, binds a CGI handle of its own with the driver
 * descriptor of its import block (adopting the emulator block it names;
 * when there is none, the producer is bound directly, and the filter binds
 * directly to the entry the descriptor holds), draws the picture and
 * unbinds.
 *
 * When the environment variable TWEM_DRAWING_FILTER_LOG names a file, each
 * entry call and the unloading append a line to it, for the tests. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "twem/twem.h"

#define SETUP_HANDLE 0x5E7u
#define MAX_OBJECT_BYTES 1024
#define MAX_POINTS 32

static char dllName[FLT_DLL_NAME_SIZE];
static QorIOFunction objectReader;

static void logLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void logLine(const char *format, ...) {
    const char *path = getenv("TWEM_DRAWING_FILTER_LOG");
    if (path == NULL || path[0] == '\0') return;
    FILE *log = fopen(path, "a");
    if (log == NULL) return;
    va_list args;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    fputc('\n', log);
    fclose(log);
}

static uint32_t createSetup(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
    logLine("create %lu %lu %lu %lu", (unsigned long)a, (unsigned long)b, (unsigned long)c, (unsigned long)d);
#ifdef DRAWING_FILTER_SETUP_FAILS
    return 0;
#else
    return SETUP_HANDLE;
#endif
}

/* Unused in the build without an import. */
__attribute__((unused)) static int32_t escapeSetup(uint32_t setup, int32_t escape, int32_t length, QorIOFunction data, uintptr_t e,
                           uintptr_t f) {
    logLine("escape %#x %d %d %s %lu %lu", setup, escape, length, data == &IO_InsertCallback ? "io" : "other",
            (unsigned long)e, (unsigned long)f);
    if (escape == INSOBJ_ESCAPE_IO_CALLBACK) objectReader = data;
    return 0;
}

static int32_t destroySetup(uint32_t setup) {
    logLine("destroy %#x", setup);
    objectReader = NULL;
    return 0;
}

/* The object's bytes, NUL-terminated: from the named file, or through the
 * I/O callback over the window.  Their count, -1 when they cannot be read. */
static long readObject(const char *name, GHANDLE window, char *bytes) {
    long got = 0;
    if (name[0] != '\0') {
        FILE *file = fopen(name, "rb");
        if (file == NULL) return -1;
        got = (long)fread(bytes, 1, MAX_OBJECT_BYTES - 1, file);
        fclose(file);
    } else {
        if (objectReader == NULL || window == 0) return -1;
        intptr_t context = objectReader(window, QOR_IO_OPEN, (void *)"", QOR_MODE_READ);
        if (context == 0) return -1;
        for (;;) {
            intptr_t n = objectReader((uintptr_t)context, QOR_IO_READ, bytes + got,
                                      (uint32_t)(MAX_OBJECT_BYTES - 1 - got));
            if (n <= 0) break;
            got += (long)n;
        }
        objectReader((uintptr_t)context, QOR_IO_CLOSE, NULL, 0);
    }
    bytes[got] = '\0';
    return got;
}

/* Integer VDC slots at the default precision 16. */
static CgiRealSlot vdc(long value) {
    CgiRealSlot slot;
    memset(&slot, 0, sizeof slot);
    slot.vdc16 = (int16_t)value;
    return slot;
}

/* Binds the filter's own handle: adopting the emulator block of the import
 * block, or, without one, directly to the descriptor's kind-2 entry. */
static int bind(CGIHANDLE h, const InsObjImportBlock *block, int16_t *direct) {
    *direct = 0;
    int32_t result = C_Init(h, 0, 0, 0, block->instance, block->driver);
    logLine("bind emulator %d", result);
    if (result == 0) return 1;
    if (block->driver->entry2 == NULL) return 0;
    CgiDriverDesc driver = *block->driver;
    driver.kind = CGI_DRIVER_KIND2;
    *direct = 1;
    result = C_Init(h, 0, 0, 1, block->instance, &driver);
    logLine("bind direct %d", result);
    return result == 0;
}

__attribute__((unused)) static int32_t importFile(uintptr_t a, const char *t1, const char *t2, const char *name, InsObjImportBlock *block) {
    logLine("import %lu '%s' '%s' '%s' setup %#x instance %u kind %#x window %u zero %u %u texts '%s' '%s' '%s'",
            (unsigned long)a, t1, t2, name, block->setup, block->instance, block->driver->kind, block->window,
            block->zero0, block->zero1, block->text1, block->text2, block->text3);
    static char bytes[MAX_OBJECT_BYTES];
    if (readObject(name, block->window, bytes) < 4 || memcmp(bytes, "QDRW", 4) != 0) return -2;

    long values[4 + 2 * MAX_POINTS];
    int count = 0;
    char *at = bytes + 4;
    while (count < (int)(sizeof values / sizeof values[0])) {
        char *end;
        long value = strtol(at, &end, 10);
        if (end == at) break;
        values[count++] = value;
        at = end;
    }
    if (count < 4) return -3;
    const int insertsItself = strncmp(at + strspn(at, " \t\r\n"), "self", 4) == 0;
    Cvpoint extent[2] = {{vdc(values[0]), vdc(values[1])}, {vdc(values[2]), vdc(values[3])}};
    int16_t n = (int16_t)((count - 4) / 2);
    Cvpoint points[MAX_POINTS];
    for (int16_t i = 0; i < n; ++i) points[i] = (Cvpoint){vdc(values[4 + 2 * i]), vdc(values[5 + 2 * i])};

    CGIHANDLE h = C_OpenCGI();
    if (h == NULL) return -4;
    int16_t direct = 0;
    if (!bind(h, block, &direct)) {
        C_CloseCGI(h);
        return -5;
    }
    C_OpenDevice(h, "drawing");
    C_BeginPic(h, "object");
    CSetVDCExtent(h, extent);
    C_BeginPicBody(h);
    CLine(h, n, points);
    if (insertsItself && name[0] != '\0') {
        InsObjDesc self;
        memset(&self, 0, sizeof self);
        self.kind = INSOBJ_KIND_FILE;
        self.filterId = 0x0100;
        strncpy(self.u.name, name, INSOBJ_NAME_MAX);
        C_InsertObject(h, extent, &self);
    }
    C_EndPic(h);
    C_CloseDevice(h);
    C_Term2(h, direct);
    C_CloseCGI(h);
    return n;
}

static const FltEntry kEntries[] = {
    {INSOBJ_ENTRY_CREATE_SETUP, 1, 0, (void *)createSetup},
#ifndef DRAWING_FILTER_NO_IMPORT
    {INSOBJ_ENTRY_ESCAPE_SETUP, 2, 0, (void *)escapeSetup},
    {INSOBJ_ENTRY_IMPORT_FILE, 3, 0, (void *)importFile},
#endif
    {INSOBJ_ENTRY_DESTROY_SETUP, 4, 0, (void *)destroySetup},
    {"szDLLName", FLT_ID_DLL_NAME, 0, dllName},
};

TWEM_API void fltLoadPointers(FltPointers *pointers) {
    pointers->count = sizeof kEntries / sizeof kEntries[0];
    pointers->table = kEntries;
}

__attribute__((destructor)) static void unloaded(void) { logLine("unload"); }
