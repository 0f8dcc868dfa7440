// The emulator's handler table, made from the element catalogue: its row
// type, the declarations of the handlers that are built, the library's own
// table, and the test seam over it.
#ifndef TWEM_SRC_EMULATOR_CORE_HANDLER_TABLE_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_HANDLER_TABLE_INTERNAL_H

#include <cstdint>

#include "twem/base.h"
#include "twem/catalogue.h"
#include "twem/element.h"
#include "twem/emulator.h"

// Every handler the catalogue marks BUILT.  A handler takes the element
// record as the emulator received it and returns it; it may rewrite it.
#define EMUL_DECLARE_BUILT(handler) CgiElementBuffer *handler(CgiElementBuffer *element);
#define EMUL_DECLARE_PENDING(handler)
#define EMUL_DECLARE_NONE(handler)
#define EMUL_DECLARE(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    EMUL_DECLARE_##handlerKind(handler)
extern "C" {
TWEM_ELEMENT_CATALOGUE(EMUL_DECLARE)
}
#undef EMUL_DECLARE
#undef EMUL_DECLARE_NONE
#undef EMUL_DECLARE_PENDING
#undef EMUL_DECLARE_BUILT

// One row of the handler table.  The name is the handler's; the handler
// stays null until the work that writes it marks its catalogue row BUILT,
// and a null row takes the no-handler path of the dispatcher.
struct EmulFuncEntry {
    uint32_t code;
    const char *name;
    EmulHandler handler;
};

struct EmulHandlerTable {
    const EmulFuncEntry *rows;
    uint32_t count;
};

// The library's own table (EmulFuncTable): a row for every catalogue row
// marked BUILT or PENDING, in catalogue order.
#define EMUL_COUNT_BUILT 1
#define EMUL_COUNT_PENDING 1
#define EMUL_COUNT_NONE 0
#define EMUL_COUNT(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    +EMUL_COUNT_##handlerKind
constexpr uint32_t kEmulFuncRows = 0 TWEM_ELEMENT_CATALOGUE(EMUL_COUNT);
#undef EMUL_COUNT
#undef EMUL_COUNT_NONE
#undef EMUL_COUNT_PENDING
#undef EMUL_COUNT_BUILT
extern const EmulFuncEntry EmulFuncTable[kEmulFuncRows];

// Test seam: the table getemulfunc reads, initially EmulFuncTable.  It is
// exported only so that the test executable, which links the shared
// library, can install a table of recording handlers; nothing else may
// change it.  getemulfunc answers from its code index while the table is
// EmulFuncTable, or a table whose rows stand in the same order; rows of
// another order, or added after them, are found by a search.
extern "C" TWEM_API EmulHandlerTable twemEmulatorHandlerSeam;

#endif
