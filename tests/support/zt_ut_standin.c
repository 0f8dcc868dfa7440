/* A stand-in for the host's utility library, built as libzt_ut.so for tests:
 * an option store whose temporary-directory option the test sets, and which
 * records how the library asked for it. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int haveSet;
static int allocWorks = 1;
static int haveOption;
static char optionValue[256];

EXPORT uint32_t ztSeenKind, ztSeenAllocSize, ztSeenOptionId, ztSeenSizeWord;

/* set: whether an option set exists; alloc: whether blocks can be had;
 * directory: the option's value, or 0 for no option. */
EXPORT void ztStandinConfigure(int set, int alloc, const char *directory) {
    haveSet = set;
    allocWorks = alloc;
    haveOption = directory != 0;
    optionValue[0] = 0;
    if (directory != 0) strncat(optionValue, directory, sizeof optionValue - 1);
}

EXPORT void *UTGetGlobalOptionSet(uint32_t kind) {
    ztSeenKind = kind;
    return haveSet ? (void *)&haveSet : 0;
}

EXPORT void *UTGlobalAllocFunction(uint32_t size) {
    ztSeenAllocSize = size;
    return allocWorks ? malloc(size) : 0;
}

EXPORT int32_t UTGetOption(void *set, uint32_t id, void *block, uint32_t *size) {
    ztSeenOptionId = id;
    ztSeenSizeWord = *size;
    if (set != &haveSet || !haveOption || *size < 8 + strlen(optionValue) + 1) return 0;
    memset(block, 0, 8);
    strcpy((char *)block + 8, optionValue);
    return 1;
}
