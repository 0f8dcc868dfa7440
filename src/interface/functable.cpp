// The words of the host's function table that hold a function: one row per
// interface function the library builds.  Every other word stays 0, so a
// host never calls through a word that has no function.

#include "interface/functable.h"

#include "twem/driver.h"
#include "twem/entry.h"
#include "twem/interface.h"
#include "twem/support.h"

namespace {

struct TableRow {
    int number;
    CgiFunction function;
};

#define TWEM_ROW(name) {TWEM_FN_##name, reinterpret_cast<CgiFunction>(&name)}

const TableRow kRows[] = {
    TWEM_ROW(CLine),
    TWEM_ROW(CGetEsc),
    TWEM_ROW(C_InqOrigin),
    TWEM_ROW(C_InqForeignDataMode),
    TWEM_ROW(C_InqFunctionSupport),
    TWEM_ROW(C_InqSupport),
    TWEM_ROW(C_Init),
    TWEM_ROW(C_Setup),
    TWEM_ROW(C_OpenDevice),
    TWEM_ROW(C_CloseDevice),
    TWEM_ROW(C_Term),
    TWEM_ROW(C_CloseCGI),
    TWEM_ROW(C_InterpItem),
    TWEM_ROW(C_Unknown),
    TWEM_ROW(_cspaths),
    TWEM_ROW(C_InqCGIVersion),
};

#undef TWEM_ROW

}  // namespace

void fillFunctionTable(CgiFuncTable *table) {
    for (const TableRow &row : kRows) table->word[row.number] = row.function;
}
