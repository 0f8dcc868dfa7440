/* Resources appended to the end of a file (the library's own or any other):
 * typed, numbered blocks of bytes found by walking back from the file's end,
 * and string tables, a resource type of their own, compiled from a small
 * text form, loaded, listed and written back to it.
 *
 * On disk every resource is, in this order (each 32-bit word most
 * significant byte first): a 16-byte header {type, id, data length n, 0},
 * the n bytes of data, the 8-byte marker QOR_RESOURCE_MARKER and the word
 * 16 + n.  Each appended resource has its own marker and length, so the
 * 12-byte trailer of one directly precedes the header of the next and a
 * file ends with the trailer of the resource appended last.  Every call
 * walks this chain the same way, backwards from the end, until the bytes
 * before a header are no trailer; a trailer whose length does not describe
 * a resource inside the file (shorter than a header, reaching before the
 * file's start, or with a data length beyond it) is damage, and the walk
 * gives up there.
 *
 * Blocks come from the handle layer (qorPtrGlobalAlloc). */
#ifndef TWEM_RESOURCES_H
#define TWEM_RESOURCES_H

#include "twem/base.h"

/* Resource types. */
#define QOR_RES_DIALOG 1
#define QOR_RES_IMAGE 2
#define QOR_RES_STRINGTABLE 3
#define QOR_RES_TEXT 4
/* Matches every type or every id in qorListResource. */
#define QOR_RES_ANY 0xFFFFFFFFu

/* The bytes between a resource's data and its length word. */
#define QOR_RESOURCE_MARKER "\xAA\x3D\xBA\xFC\xFF\xDB\xE9\xCB"
#define QOR_RESOURCE_MARKER_SIZE 8

/* A resource in memory: one block of this header, in the machine's byte
 * order, directly followed by the length bytes of data
 * (QOR_RESOURCE_DATA).  A header from qorCreateResource has no data yet: to
 * give it some, grow the block with qorPtrGlobalReAlloc to
 * sizeof(QorResource) + length bytes, then set length and fill the data. */
typedef struct QorResource {
    uint32_t type;
    uint32_t id;
    uint32_t length;   /* bytes of data */
    uint32_t reserved; /* 0; written as 0 */
} QorResource;

#define QOR_RESOURCE_DATA(resource) ((uint8_t *)(resource) + sizeof(QorResource))

/* One row of a resource list; the list ends with a row of zeros. */
typedef struct QorResListEntry {
    uint32_t type;
    uint32_t id;
} QorResListEntry;

/* A node of a loaded string table, in the machine's byte order, followed
 * by its NUL-terminated text (QOR_STRING_NODE_TEXT) and padding up to
 * size bytes.  The nodes of a table lie one after another in the data of
 * its resource, which begins sizeof(QorResource) bytes before the first;
 * next is the distance in bytes from a node to the following one, 0 in the
 * last. */
typedef struct QorStringNode {
    int32_t size; /* bytes of the node, a multiple of 4 (on disk negative in the last node) */
    uint32_t id;
    uint32_t next;
} QorStringNode;

#define QOR_STRING_NODE_TEXT(node) ((const char *)(node) + sizeof(QorStringNode))
#define QOR_STRING_NODE_NEXT(node) \
    ((node)->next != 0 ? (const QorStringNode *)((const uint8_t *)(node) + (node)->next) : (const QorStringNode *)0)

TWEM_BEGIN_DECLS

/* Opens name with open(2) flags (mode 0666 less the umask when created):
 * the name as given, else name under each directory of the filter search
 * path (TokenizePath) in turn.  The descriptor, or -1. */
TWEM_API int32_t qorPathOpen(const char *name, int32_t flags);

/* The resource of this type and id appended last to the file (opened by
 * qorPathOpen), with its data; null when the file has none, is damaged
 * before it, cannot be read whole, or memory runs out.  Free it with
 * qorFreeResource. */
TWEM_API QorResource *qorLoadResource(const char *file, uint32_t type, uint32_t id);
/* Frees a resource (null, or a block the handle layer did not give out,
 * is left alone); 0. */
TWEM_API int32_t qorFreeResource(QorResource *resource);
/* A new header {type, id, 0, 0} without data, or null. */
TWEM_API QorResource *qorCreateResource(uint32_t type, uint32_t id);

/* Appends the resource (header, data, marker, length) to the file, created
 * when missing (the name as given, as for every call that changes a file:
 * no search).  0 done; 1 when there is no resource or the file cannot be
 * opened or written, and then the file is as it was. */
TWEM_API int32_t qorAddResource(const char *file, const QorResource *resource);
/* The same as qorAddResource: a written resource is appended after the
 * others and found first. */
TWEM_API int32_t qorWriteResource(const char *file, const QorResource *resource);
/* The {type, id} of every resource of the file (opened by qorPathOpen)
 * whose type and id match (QOR_RES_ANY matches all), from the one appended
 * last to the first, then a row of zeros; null when none matches, the
 * chain is damaged or memory runs out.  Free it with qorFreeResList. */
TWEM_API QorResListEntry *qorListResource(const char *file, uint32_t type, uint32_t id);
TWEM_API int32_t qorFreeResList(QorResListEntry *list);
/* Cuts every appended resource off the file: it ends where the first
 * resource of the chain began.  0 done (also when the file has none); 1
 * when the file cannot be opened or cut, or its chain is damaged, and then
 * nothing is cut. */
TWEM_API int32_t qorRemoveResources(const char *file);

/* "DIALOG", "IMAGE", "STRINGTABLE", "TEXT", or "** Invalid Type **". */
TWEM_API const char *ResType2String(uint32_t type);
/* The type of one of those names (compared exactly), else 0. */
TWEM_API uint32_t String2ResType(const char *name);

/* Compiles a string table from its text form into a new resource of type
 * QOR_RES_STRINGTABLE with this id, ready for qorAddResource: one entry a
 * line, "id|text|" (the id decimal, 0x hexadecimal or 0 octal; leading '|'
 * skipped; the text ends at '|', CR or LF), read 254 characters at a time;
 * a line without text is skipped, and a source that does not open gives an
 * empty table.  Null when memory runs out or the table would not fit its
 * 32-bit length. */
TWEM_API QorResource *qorCompileStringTable(const char *source, uint32_t id);
/* Loads the string table resource of this id and links its nodes; the
 * first node, or null when there is none, it is empty, or any node's size
 * is not a multiple of 4, leaves no room for text, reaches past the data or
 * holds no NUL, or the last node is not marked.  The data length is stored
 * through length (when given) on success, 0 otherwise.  Free it with
 * qorFreeStringTable. */
TWEM_API QorStringNode *qorLoadStringTable(const char *file, uint32_t id, uint32_t *length);
/* Frees a table from qorLoadStringTable: 1; 0 when the node is not the
 * first of one (nothing is read unless the handle layer gave the block). */
TWEM_API int32_t qorFreeStringTable(QorStringNode *table);
/* Prints the table's type, id and data length to standard error, then each
 * string to standard output as "0x%04x: %s" (hexadecimal) or "%5d: %s". */
TWEM_API void qorListStringTable(const char *file, uint32_t id, int16_t hexadecimal);
/* Writes the table in its text form ("0x%04x|%s|" or "%5d|%s|" a line) to
 * the file "<prefix>.S_<id>", then prints the command line that would
 * compile it back; nothing is written when the name is longer than a path
 * may be. */
TWEM_API void qorStripStringTable(const char *file, const char *prefix, uint32_t id, int16_t hexadecimal);

TWEM_END_DECLS

#endif
