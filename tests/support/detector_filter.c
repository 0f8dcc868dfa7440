/* A fixture file-type detector, built as "qortype2.flt": it knows a file by
 * its first four bytes, read from the named file or, for an object in a
 * stream, through the I/O function it is given, and answers with the
 * filter id of its table.  It also has a "szDLLName" buffer. */
#include <stdio.h>
#include <string.h>

#include "twem/filters.h"

static const struct {
    char signature[5];
    int32_t answer;
} kSignatures[] = {
    {"QDRW", 0x0100},      /* the drawing filter's files */
    {"QPIX", 0x6100},      /* a raster format */
    {"QSHW", 0xE100},      /* a presentation format */
    {"QWID", 0x12346100},  /* beyond 16 bits: only the low 16 count */
    {"QNON", 0x7000},      /* an id that no filter has */
};

static char dllName[FLT_DLL_NAME_SIZE];

static int32_t getFileType(FltPointers *self, const char *file, uintptr_t io, QorIOFunction callback);

static const FltEntry kEntries[] = {
    {QOR_DETECTOR_ENTRY, 1, 0, (void *)getFileType},
    {"szDLLName", FLT_ID_DLL_NAME, 0, dllName},
};

/* The first four bytes of the file or of the object; 0 when there are
 * fewer. */
static int readSignature(const char *file, uintptr_t io, QorIOFunction callback, char *signature) {
    size_t got = 0;
    if (file != NULL && file[0] != '\0') {
        FILE *f = fopen(file, "rb");
        if (f == NULL) return 0;
        got = fread(signature, 1, 4, f);
        fclose(f);
    } else if (callback != NULL) {
        intptr_t context = callback(io, QOR_IO_OPEN, (void *)"", QOR_MODE_READ);
        if (context == 0) return 0;
        intptr_t read = callback((uintptr_t)context, QOR_IO_READ, signature, 4);
        callback((uintptr_t)context, QOR_IO_CLOSE, NULL, 0);
        got = read > 0 ? (size_t)read : 0;
    }
    return got == 4;
}

static int32_t getFileType(FltPointers *self, const char *file, uintptr_t io, QorIOFunction callback) {
    char signature[5] = {0};
    /* Asked through the record of its own loading, or not at all. */
    if (self == NULL || self->table != kEntries) return QOR_FILTER_UNKNOWN;
    if (!readSignature(file, io, callback, signature)) return QOR_FILTER_UNKNOWN;
    for (size_t i = 0; i < sizeof kSignatures / sizeof kSignatures[0]; ++i) {
        if (memcmp(signature, kSignatures[i].signature, 4) == 0) return kSignatures[i].answer;
    }
    return QOR_FILTER_UNKNOWN;
}

TWEM_API void fltLoadPointers(FltPointers *pointers) {
    pointers->count = sizeof kEntries / sizeof kEntries[0];
    pointers->table = kEntries;
}
