// The emulator's handler table and the lookup of an element's handler.
// The rows come from the element catalogue: one for every element that has
// a handler name, in catalogue order; a row whose handler is not built yet
// holds null and takes the dispatcher's no-handler path.  A dense index
// from element code to row makes the lookup one load and one compare.

#include "emulator/core/handler_table_internal.h"
#include "emulator/core/handler_lookup_internal.h"

#include <array>

#define EMUL_ROW_BUILT(code, handler) {code, #handler, &handler},
#define EMUL_ROW_PENDING(code, handler) {code, #handler, nullptr},
#define EMUL_ROW_NONE(code, handler)
#define EMUL_ROW(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    EMUL_ROW_##handlerKind(code20, handler)

const EmulFuncEntry EmulFuncTable[kEmulFuncRows] = {TWEM_ELEMENT_CATALOGUE(EMUL_ROW)};

#undef EMUL_ROW
#undef EMUL_ROW_NONE
#undef EMUL_ROW_PENDING
#undef EMUL_ROW_BUILT

extern "C" {
EmulHandlerTable twemEmulatorHandlerSeam = {EmulFuncTable, kEmulFuncRows};
}

namespace {

// A table installed through the seam whose rows do not stand in the
// library's order: searched.
EmulHandler searchTable(const EmulHandlerTable &table, uint32_t code) {
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.rows[i].code == code) return table.rows[i].handler;
    }
    return nullptr;
}

}  // namespace

EmulHandler emulHandlerOffIndex(const EmulHandlerTable &table, uint32_t code) {
    if (table.rows == EmulFuncTable) return nullptr;
    return searchTable(table, code);
}

extern "C" {

EmulHandler getemulfunc(uint32_t code) {
    return emulHandlerOf(code);
}

}  // extern "C"
