/* Other filters, run by this library for objects embedded in a picture:
 * the file name of a filter id, the file-type detector's answer, the search
 * for a filter file, and loading a filter as a shared library with the same
 * entry protocol as this library's own (fltLoadPointers filling an
 * FltPointers record, twem/entry.h).
 *
 * Filters are searched for and loaded only in trusted directories, in this
 * order: the directory of this library's own file, the host's filter
 * directories (the environment variable TWEM_FILTER_DIR, ':' between them),
 * then each directory of LD_LIBRARY_PATH ("/usr/lib" when it is unset).
 * A directory that is not absolute is never searched: neither the current
 * directory nor PATH is. */
#ifndef TWEM_FILTERS_H
#define TWEM_FILTERS_H

#include "twem/base.h"
#include "twem/entry.h"
#include "twem/stream.h"

/* A filter file name "q<class><code>2.flt" and its terminator. */
#define QOR_FILTER_NAME_SIZE 11
/* The file-type detector and its entry. */
#define QOR_DETECTOR_NAME "qortype2.flt"
#define QOR_DETECTOR_ENTRY "QORGetFileType"
/* The detector's answer, and the id of no filter. */
#define QOR_FILTER_UNKNOWN 0xFFFF
/* The environment variable naming the host's filter directories. */
#define QOR_FILTER_DIR_VARIABLE "TWEM_FILTER_DIR"

/* The detector's entry: the filter id for the file, QOR_FILTER_UNKNOWN when
 * it knows none (only the low 16 bits count).  It is given its own record,
 * the file name (empty for an object in a stream), and the I/O function and
 * its context through which an object in a stream is read (the context is
 * the window handle of IO_InsertCallback; both are 0 for a file). */
typedef int32_t (*QorGetFileTypeEntry)(FltPointers *self, const char *file, uintptr_t io, QorIOFunction callback);

TWEM_BEGIN_DECLS

/* The file name of the filter of an id (its low byte does not count) into
 * out (QOR_FILTER_NAME_SIZE bytes at least): 1; 0 and an empty string when
 * no filter has the id. */
TWEM_API int32_t FilterID_to_FilterName(uint16_t id, char *out);

/* Asks the detector for the file's filter and puts its file name into out
 * (QOR_FILTER_NAME_SIZE bytes at least): 1; 0 and an empty string when the
 * detector is not found or knows no filter for the file. */
TWEM_API int32_t CheckFileSignature(const char *file, uintptr_t io, QorIOFunction callback, char *out);

/* Loads the detector (found by FindFilter), asks it for the file's filter
 * id, stores the answer in *id and unloads it: 1.  0 when the detector
 * cannot be found or loaded; *id is then QOR_FILTER_UNKNOWN, as it is when
 * the detector has no entry QOR_DETECTOR_ENTRY. */
TWEM_API int32_t QorDetectFileType(const char *file, uintptr_t io, QorIOFunction callback, uint16_t *id);

/* Finds a filter file.  A name with a '/' is taken as it is when it is
 * absolute and opens; a plain file name is looked for in each trusted
 * directory in turn, and the first "directory/name" that opens for reading
 * and fits the buffer (size bytes, terminator included) replaces the name:
 * 1.  0 when none is found; the buffer is then unchanged. */
TWEM_API int32_t FindFilter(char *name, int16_t size);

/* The trusted directories, ':' between them, in search order, in a new
 * block; null when it cannot be allocated.  Freed with FreePathMem. */
TWEM_API char *TokenizePath(void);
TWEM_API void FreePathMem(char *path);

/* Loads the filter at an absolute path (lazy binding) and has its
 * fltLoadPointers, when it has one, fill the new record's entry table;
 * copies the path into the filter's "szDLLName" entry (a buffer of
 * FLT_DLL_NAME_SIZE bytes) when it has one and the path fits, else leaves
 * that buffer empty.  Null when the record cannot be allocated or the
 * library cannot be loaded; a failed load prints
 * "(QOR) Shared Lib Error occurred while loading [path]: reason" on
 * standard output. */
TWEM_API FltPointers *UnxLoadSharedLib(const char *path);
/* The address of the entry of that name (case counts), or null (also for a
 * null record or name). */
TWEM_API void *UnxGetProcAddr(FltPointers *filter, const char *name);
/* Unloads the filter and frees its record; nothing for null. */
TWEM_API void UnxFreeSharedLib(FltPointers *filter);

TWEM_END_DECLS

#endif
