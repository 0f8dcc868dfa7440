/* Buffered streams over files, caller-owned memory blocks and I/O functions,
 * with conversion of 16-bit, 32-bit, float and double values between the
 * machine's byte order and the stream's data format, text lines in the
 * stream's line format, and windows of one stream served as another.
 *
 * A stream is named by a memory handle (GHANDLE) of its stream block.
 * Positions and counts are 32-bit. */
#ifndef TWEM_STREAM_H
#define TWEM_STREAM_H

#include <stdio.h>

#include "twem/base.h"

/* Open modes. */
#define QOR_MODE_EXISTS 0x4000   /* exactly: does the file exist?  No stream is made */
#define QOR_MODE_DELETE 0x0200   /* exactly: delete the file.  No stream is made */
#define QOR_MODE_CALLER (-1)     /* the caller's open FILE or I/O function (QorIODesc) */
#define QOR_MODE_READ 0x0000     /* low byte 0: read */
#define QOR_MODE_WRITE 0x0001    /* created or truncated, read and write */
#define QOR_MODE_UPDATE 0x0002   /* an existing file, read and write; wins over QOR_MODE_WRITE */
#define QOR_MODE_CREATE 0x1000   /* created or truncated, wins over both; a memory stream starts empty */
/* QOR_MODE_WRITE and QOR_MODE_UPDATE also allow seeking beyond the length
 * and make closing a memory stream append its end byte. */

/* Operations of an I/O function, called as function(context, operation, a, b). */
#define QOR_IO_OPEN 1    /* a: file name, b: open mode; result: the context of later calls, 0 = failure */
#define QOR_IO_READ 2    /* a: buffer, b: byte count; result: bytes read */
#define QOR_IO_WRITE 3   /* a: buffer, b: byte count; result: bytes written */
#define QOR_IO_SEEK 4    /* a: address of an int32_t offset, b: whence 0/1/2; result: new position or -1 */
#define QOR_IO_CLOSE 5   /* a, b: 0; result ignored */
#define QOR_IO_EXISTS 6  /* context 0, a: file name; result as qorOpen with QOR_MODE_EXISTS */
#define QOR_IO_DELETE 7  /* context 0, a: file name; result as qorOpen with QOR_MODE_DELETE */

/* Data formats and line formats. */
#define QOR_BIG_ENDIAN 1     /* any other data format is little-endian */
#define QOR_LINE_CRLF 0
#define QOR_LINE_CR 1
#define QOR_LINE_LF 2

/* The buffer of a file stream. */
#define QOR_FILE_BUFFER_SIZE 12288

/* An I/O function.  Its result is address-sized, because the open operation
 * answers with a context that may be an address. */
typedef intptr_t (*QorIOFunction)(uintptr_t context, int32_t operation, void *a, uint32_t b);

/* The I/O descriptor a caller hands to qorOpen; it is shared with hosts and
 * nested filters. */
typedef struct QorIODesc {
    /* Memory stream: the address of the caller's variable that holds the
     * address of the data block (a void **; the block comes from the handle
     * layer, or is null with length 0).  The stream rewrites that variable
     * whenever it moves the data to a larger block.  Callback stream: the
     * context handed to the open operation. */
    void *data;
    /* Memory stream: bytes of data (and the capacity the stream may use);
     * opening for reading rewrites it with the image's data length. */
    uint32_t length;
    uint32_t growth;       /* memory stream: bytes added beyond the need when the block grows */
    FILE *file;            /* QOR_MODE_CALLER without an I/O function: the open file to use */
    QorIOFunction function;/* the I/O function, or null */
    uintptr_t context;     /* QOR_MODE_CALLER with an I/O function: its context */
} QorIODesc;

TWEM_BEGIN_DECLS

/* Opens a stream: a file by name ("stdin" and "stdout" name the process's
 * standard streams), a memory stream over the descriptor's block when the
 * name is null or empty, or a callback stream over the descriptor's I/O
 * function.  When the I/O function's open answers 0, a named stream opens as
 * a file stream without the function; an unnamed one fails.  Returns the
 * stream handle, 0 on failure.  QOR_MODE_EXISTS
 * answers (GHANDLE)-1 for a missing file and another non-zero value for an
 * existing one; QOR_MODE_DELETE answers 1 when the file was deleted, else 0. */
TWEM_API GHANDLE qorOpen(const char *name, QorIODesc *desc, int32_t mode);
/* 0, or -1 on failure or for a handle that names no stream.  The stream is
 * freed in every case; a memory stream's block stays the caller's. */
TWEM_API int32_t qorClose(GHANDLE stream);
/* Bytes read (fewer at the end), -1 on a failed buffer fill; 0 for no stream. */
TWEM_API int32_t qorRead(GHANDLE stream, void *buffer, uint32_t count);
/* Bytes written, -1 on a failed flush or growth, 0 for no stream or while
 * the stream is in error and its buffer is full. */
TWEM_API int32_t qorWrite(GHANDLE stream, const void *buffer, uint32_t count);
/* Whence 0 from the start, 1 from the current position, 2 from the end.
 * Returns the new position, -1 on failure. */
TWEM_API int32_t qorSeek(GHANDLE stream, int32_t offset, int32_t whence);
TWEM_API int32_t qorReadChar(GHANDLE stream, void *buffer, uint32_t count);
TWEM_API int32_t qorWriteChar(GHANDLE stream, const void *buffer, uint32_t count);

/* Typed reads of count values (2, 4, 4 and 8 bytes), converted in place
 * from the data format: count, or 0 when fewer bytes came (nothing is then
 * converted).  With the fixed-point flag, floats travel as signed 16.16
 * words in the data format. */
TWEM_API int32_t qorReadShort(GHANDLE stream, void *buffer, uint32_t count);
TWEM_API int32_t qorReadLong(GHANDLE stream, void *buffer, uint32_t count);
TWEM_API int32_t qorReadFloat(GHANDLE stream, void *buffer, uint32_t count);
TWEM_API int32_t qorReadDouble(GHANDLE stream, void *buffer, uint32_t count);
/* Typed writes, one value at a time in the data format: count, or the
 * result of the write that failed (0 or -1; a value written in part counts
 * as 0).  With the fixed-point flag a float is written as its fraction and
 * then its whole part, 16 bits each, most significant byte first whatever
 * the data format. */
TWEM_API int32_t qorWriteShort(GHANDLE stream, const void *buffer, uint32_t count);
TWEM_API int32_t qorWriteLong(GHANDLE stream, const void *buffer, uint32_t count);
TWEM_API int32_t qorWriteFloat(GHANDLE stream, const void *buffer, uint32_t count);
TWEM_API int32_t qorWriteDouble(GHANDLE stream, const void *buffer, uint32_t count);

/* Reads one line ended by LF, CR or CR LF into buffer without its line end,
 * at most size bytes (then without a terminating NUL; the rest of the line
 * comes with the next call).  Returns the bytes stored, or -1 when the
 * stream ended (or a read failed) before a line end. */
TWEM_API int32_t qorReadLine(GHANDLE stream, char *buffer, uint32_t size);
/* Writes count bytes of text and the line end of the line format.  Returns
 * the text write's result, or the failing line-end write's result. */
TWEM_API int32_t qorWriteLine(GHANDLE stream, const char *text, uint32_t count);
TWEM_API int32_t qorSetDataFormat(GHANDLE stream, uint16_t format, uint16_t fixedPoint);
TWEM_API int32_t qorGetDataFormat(GHANDLE stream, uint16_t *format, uint16_t *fixedPoint);
TWEM_API int32_t qorSetLineFormat(GHANDLE stream, uint16_t format);
/* The line format of the first line end from the current position (0, 1
 * or 2), -1 when there is none; the stream is then set back to offset 0. */
TWEM_API int32_t qorGetLineFormat(GHANDLE stream);

/* Copies a file to a new or truncated file.  0 when everything was copied;
 * otherwise bytes written minus bytes read, or -1 when either file does not
 * open or the copy could not be completed on close. */
TWEM_API int32_t qorCopy(const char *source, const char *destination);

/* Store the low count bytes of value least significant first (LE) or most
 * significant first (BE); bytes beyond the fourth are 0. */
TWEM_API void qorNativeToLE(uint8_t *bytes, uint32_t value, uint32_t count);
TWEM_API void qorNativeToBE(uint8_t *bytes, uint32_t value, uint32_t count);

/* Windows: the bytes [start, start + length) of a parent stream, served as
 * a stream of their own by IO_InsertCallback with the window handle as its
 * context.  CreateInsertIOStruct returns 0 when the window cannot be made
 * (no memory, or a window that leaves the 32-bit range). */
TWEM_API GHANDLE CreateInsertIOStruct(GHANDLE parent, int32_t start, uint32_t length);
TWEM_API void DeleteInsertIOStruct(GHANDLE *window);
TWEM_API intptr_t IO_InsertCallback(uintptr_t window, int32_t operation, void *a, uint32_t b);

/* fseek, then ftell; -1 when fseek fails (or the position does not fit). */
TWEM_API int32_t unxSeek(FILE *file, int32_t offset, int32_t whence);

TWEM_END_DECLS

#endif
