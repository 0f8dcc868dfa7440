/* Error codes the library stores as a context's pending error and returns
 * from binding.  A driver's own results pass back unchanged beside these. */
#ifndef TWEM_ERRORS_H
#define TWEM_ERRORS_H

#define CGI_ERR_NONE 0
/* The driver reports a version newer than the library's. */
#define CGI_ERR_DRIVER_NEWER 20
/* Memory ran out; the element being written was dropped. */
#define CGI_ERR_NO_MEMORY 300
/* An element of the 1.x encoding would exceed 65,535 bytes; it was dropped. */
#define CGI_ERR_ELEMENT_TOO_LONG 301
/* The context's encoding has no writer or reader for an operand kind; the
 * element was dropped. */
#define CGI_ERR_NO_WRITER 302
/* Binding with the emulator was refused: a nested binding whose instance
 * word is not the live emulator's handle, or a second binding while an
 * emulator is live. */
#define CGI_ERR_NO_EMULATOR 303
/* No driver entry is bound for the operation (a write after a refused
 * binding, or an entry the driver did not give). */
#define CGI_ERR_NO_DRIVER 304
/* An operand count or length is negative or larger than the operand kind can
 * carry; the element was dropped. */
#define CGI_ERR_BAD_OPERAND 305
/* A context already writing the 2.0 encoding cannot be bound to a driver of
 * the 1.x encoding. */
#define CGI_ERR_ENCODING 306
/* A segment copy was refused: the segment is already being replayed (it
 * copies itself, directly or through others), or replays are nested too
 * deep. */
#define CGI_ERR_SEGMENT_NESTING 307
/* The handle is not a live CGI handle: C_OpenCGI never gave it, or it was
 * closed already.  Nothing was read or written through it. */
#define CGI_ERR_NOT_A_HANDLE 308
/* A buffered picture's extent could not be settled: it copies segments that
 * copy each other, or a segment that is never defined.  The picture keeps
 * the extent of its own primitives. */
#define CGI_ERR_SEGMENT_EXTENT 309

#endif
