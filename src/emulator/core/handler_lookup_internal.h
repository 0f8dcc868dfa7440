// The lookup of an element's handler: a dense index from element code to
// the row of the library's handler table, made while compiling from the
// element catalogue, so that the lookup is one load and one compare.  The
// emulator's entry runs it inline; getemulfunc is the exported form.
#ifndef TWEM_SRC_EMULATOR_CORE_HANDLER_LOOKUP_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_HANDLER_LOOKUP_INTERNAL_H

#include <array>
#include <iterator>

#include "emulator/core/handler_table_internal.h"

namespace handler_index {

// Never defined: reached only while compiling an index of a table whose
// codes repeat or leave the code space, which then does not compile.
void handlerCodeRepeatedOrOutsideTheIndex();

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
inline constexpr std::array<RowIndex, kCodeSpace> kRowOfCode = rowIndex();

}  // namespace handler_index

// The handler of a table installed through the seam that the index does not
// answer for: none in the library's own table; otherwise found by a search.
EmulHandler emulHandlerOffIndex(const EmulHandlerTable &table, uint32_t code);

// The handler of the element code in the table the seam holds.
inline EmulHandler emulHandlerOf(uint32_t code) {
    using namespace handler_index;
    const EmulHandlerTable &table = twemEmulatorHandlerSeam;
    uint32_t row = code < kCodeSpace ? kRowOfCode[code] : kNoRow;
    if (row < table.count && table.rows[row].code == code) return table.rows[row].handler;
    return emulHandlerOffIndex(table, code);
}

#endif
