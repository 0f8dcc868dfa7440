// The host's door into the library: the entry table, the load counter, the
// version calls, the inquiry of interface defaults and the font entry points
// kept for hosts that link them.

#include "twem/entry.h"

#include "twem/profile.h"

namespace {

uint16_t loadCounter = 0;

const FltEntry kEntryTable[] = {
    {"C_OpenCGI", FLT_ID_OPEN_CGI, 0, reinterpret_cast<void *>(&C_OpenCGI)},
    {"C_GetTWEMAddr", FLT_ID_GET_TWEM_ADDR, 0, reinterpret_cast<void *>(&C_GetTWEMAddr)},
    {"UnLoadTWEM", FLT_ID_UNLOAD, 0, reinterpret_cast<void *>(&fltUnLoadPointers)},
    {"szDLLName", FLT_ID_DLL_NAME, 0, static_cast<void *>(vorax_szDLLName)},
};

}  // namespace

extern "C" {

char vorax_szDLLName[FLT_DLL_NAME_SIZE];

void fltLoadPointers(FltPointers *pointers) {
    ++loadCounter;
    if (pointers == nullptr) return;
    pointers->count = sizeof kEntryTable / sizeof kEntryTable[0];
    pointers->table = kEntryTable;
}

int32_t fltUnLoadPointers(void) {
    --loadCounter;
    return static_cast<int16_t>(loadCounter);
}

uint32_t QORGetFilterVersion(void) {
    return TWEM_INTERFACE_VERSION;
}

uint32_t C_InqCGIVersion(void) {
    return TWEM_INTERFACE_VERSION;
}

uint32_t C_InqCGIDefault(const char *section, const char *key, const char *defaultValue, char *buffer,
                         uint32_t size) {
    char path[QOR_PROFILE_PATH_SIZE] = "TWEM.INI";
    GetProfileDirectory(path, nullptr);  // not found: the bare name stays
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, path);
}

int16_t loadfont(uintptr_t, uintptr_t, uintptr_t) { return 0; }
int32_t kernspace(uintptr_t, uintptr_t, uintptr_t, int16_t, uintptr_t) { return 0; }
int32_t lkernval(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
int32_t mkernval(uintptr_t, uintptr_t) { return 0; }
int32_t skernval(uintptr_t, uintptr_t) { return 0; }
int32_t fix_str(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
int32_t de_tbl8(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
int32_t de_tbl16(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }
int16_t _vdfload(uintptr_t, uintptr_t, uintptr_t) { return 0; }
int16_t _vfsize(uintptr_t, uintptr_t, uintptr_t) { return 0; }
int16_t _vdffree(uintptr_t) { return 0; }

// Sign-extends a byte into bits 8 to 15; higher bits stay.
uint32_t ext_sign(uint32_t value) {
    return (value & 0x80) ? (value | 0xFF00u) : value;
}

}  // extern "C"
