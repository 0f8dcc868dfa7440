// The emulator's handler table and the lookup of an element's handler.
// The rows come from the element catalogue: one for every element that has
// a handler name, in catalogue order; a row whose handler is not built yet
// holds null and takes the dispatcher's no-handler path.  A dense index
// from element code to row makes the lookup one load and one compare.

#include "emulator/core/handler_table_internal.h"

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

// Never defined: reached only while compiling an index of a table whose
// codes repeat or leave the code space, which then does not compile.
void handlerCodeRepeatedOrOutsideTheIndex();

namespace {

// The codes of the table's rows, in the table's order.
#define EMUL_CODE_BUILT(code) code,
#define EMUL_CODE_PENDING(code) code,
#define EMUL_CODE_NONE(code)
#define EMUL_CODE(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    EMUL_CODE_##handlerKind(code20)
constexpr uint32_t kRowCodes[] = {TWEM_ELEMENT_CATALOGUE(EMUL_CODE)};
#undef EMUL_CODE
#undef EMUL_CODE_NONE
#undef EMUL_CODE_PENDING
#undef EMUL_CODE_BUILT
static_assert(std::size(kRowCodes) == kEmulFuncRows, "one code per row");

// The index spans the codes of classes 0 to 15, where every element code
// lies (class in bits 8-15, id in bits 0-7); any other word, a negative
// code among them, has no row.
constexpr uint32_t kCodeSpace = 0x10 << 8;
using RowIndex = uint8_t;
constexpr RowIndex kNoRow = UINT8_MAX;
static_assert(kEmulFuncRows < kNoRow, "every row has an index below the no-row mark");

constexpr std::array<RowIndex, kCodeSpace> rowIndex() {
    std::array<RowIndex, kCodeSpace> index{};
    index.fill(kNoRow);
    for (uint32_t row = 0; row < kEmulFuncRows; ++row) {
        uint32_t code = kRowCodes[row];
        if (code >= kCodeSpace || index[code] != kNoRow) handlerCodeRepeatedOrOutsideTheIndex();
        index[code] = static_cast<RowIndex>(row);
    }
    return index;
}
constexpr std::array<RowIndex, kCodeSpace> kRowOfCode = rowIndex();

// A table installed through the seam whose rows do not stand in the
// library's order: searched.
EmulHandler searchTable(const EmulHandlerTable &table, uint32_t code) {
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.rows[i].code == code) return table.rows[i].handler;
    }
    return nullptr;
}

}  // namespace

extern "C" {

EmulHandler getemulfunc(uint32_t code) {
    const EmulHandlerTable &table = twemEmulatorHandlerSeam;
    uint32_t row = code < kCodeSpace ? kRowOfCode[code] : kNoRow;
    if (row < table.count && table.rows[row].code == code) return table.rows[row].handler;
    if (table.rows == EmulFuncTable) return nullptr;
    return searchTable(table, code);
}

}  // extern "C"
