// Other filters: the table of filter ids and their file names, the
// file-type detector, the trusted search path, and loading, looking into and
// unloading a filter's shared library.
//
// A filter's constructors and entries run inside the host, so a filter file
// is only ever taken from a trusted directory by its absolute path: the
// directory of this library's own file, the host's filter directory and the
// absolute directories of LD_LIBRARY_PATH.  The current directory, PATH and
// relative directories are never searched, and the dynamic loader is never
// left to search for a bare name.

#include "twem/filters.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "twem/memory.h"

namespace {

// One row of the filter-id table: the id (format in the high byte) and the
// three-letter code that names the format's filter file.
struct FilterIdRow {
    uint16_t id;
    uint16_t zero;
    const char *code;
};

constexpr FilterIdRow kFilterIds[] = {
    // Vector formats.
    {0x0100, 0, "drw"}, {0x0200, 0, "cgm"}, {0x0300, 0, "wmf"}, {0x0400, 0, "emf"}, {0x0500, 0, "dxf"},
    {0x0600, 0, "hgl"}, {0x0700, 0, "pic"}, {0x0800, 0, "eps"}, {0x0900, 0, "wpg"}, {0x0A00, 0, "pct"},
    {0x0B00, 0, "gem"}, {0x0C00, 0, "igs"}, {0x0D00, 0, "plt"}, {0x0E00, 0, "svg"}, {0x0F00, 0, "cdr"},
    {0x1000, 0, "cmx"}, {0x1100, 0, "dwg"}, {0x1200, 0, "mif"}, {0x1300, 0, "psf"}, {0x1400, 0, "vsd"},
    {0x1500, 0, "pdf"}, {0x1600, 0, "drf"}, {0x1700, 0, "gdf"}, {0x1800, 0, "mac"}, {0x1900, 0, "nap"},
    {0x1A00, 0, "odg"}, {0x1B00, 0, "fig"},
    // Embedded objects.
    {0x2100, 0, "obj"},
    // Raster formats.
    {0x6100, 0, "bmp"}, {0x6200, 0, "pcx"}, {0x6300, 0, "tif"}, {0x6400, 0, "gif"}, {0x6500, 0, "jpg"},
    {0x6600, 0, "png"}, {0x6700, 0, "tga"}, {0x6800, 0, "pbm"}, {0x6900, 0, "ras"}, {0x6A00, 0, "xbm"},
    {0x6B00, 0, "xpm"}, {0x6C00, 0, "ico"}, {0x6D00, 0, "psd"}, {0x6E00, 0, "iff"}, {0x6F00, 0, "img"},
    // Presentation formats.
    {0xE100, 0, "shw"}, {0xE200, 0, "prs"}, {0xE300, 0, "sld"}, {0xE400, 0, "prz"}, {0xE500, 0, "pre"},
};

constexpr size_t kFilterIdCount = sizeof kFilterIds / sizeof kFilterIds[0];
static_assert(kFilterIdCount == 48);

// Rows with an id in [first, last], every id with a low byte of 0.
constexpr size_t rowsIn(uint16_t first, uint16_t last) {
    size_t count = 0;
    for (const FilterIdRow &row : kFilterIds) {
        if (row.id >= first && row.id <= last) ++count;
    }
    return count;
}

constexpr bool wellFormed() {
    for (size_t i = 0; i < kFilterIdCount; ++i) {
        const FilterIdRow &row = kFilterIds[i];
        if ((row.id & 0xFF) != 0 || row.zero != 0) return false;
        if (std::string_view(row.code).size() != 3) return false;
        for (char c : std::string_view(row.code)) {
            if (c < 'a' || c > 'z') return false;
        }
        for (size_t j = i + 1; j < kFilterIdCount; ++j) {
            if (kFilterIds[j].id == row.id || std::string_view(kFilterIds[j].code) == row.code) return false;
        }
    }
    return true;
}

static_assert(wellFormed(), "ids with a low byte of 0, each once; codes of three lowercase letters, each once");
static_assert(rowsIn(0x0100, 0x1B00) == 27 && rowsIn(0x2100, 0x2100) == 1 && rowsIn(0x6100, 0x6F00) == 15 &&
                  rowsIn(0xE100, 0xE500) == 5,
              "27 vector, 1 object, 15 raster and 5 presentation rows");

// The class letter of a filter file name, by the id's high byte.
char classLetter(uint16_t id) {
    if (id >= 0xE100 && id <= 0xE500) return 'p';
    if (id >= 0x6100 && id <= 0x7500) return 'b';
    return 'm';
}

constexpr const char *kLoadError = "(QOR) Shared Lib Error occurred while loading [%s]: %s\n";
constexpr const char *kLibraryPathStandIn = "/usr/lib";
constexpr const char *kLoadPointersName = "fltLoadPointers";
constexpr const char *kDllNameEntry = "szDLLName";

using LoadPointers = void (*)(FltPointers *pointers);

// The directory of this library's own file, when the loader knows it by an
// absolute path that can stand in a ':'-separated list.
std::string_view libraryDirectory() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&TokenizePath), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string_view file(info.dli_fname);
    size_t slash = file.rfind('/');
    if (file.empty() || file[0] != '/' || slash == std::string_view::npos) return {};
    std::string_view directory = file.substr(0, slash == 0 ? 1 : slash);
    if (directory.find(':') != std::string_view::npos) return {};
    return directory;
}

// Calls piece(directory) for each absolute, non-empty directory of a
// ':'-separated list; stops when it answers false.
template <typename Piece>
bool forEachAbsolute(std::string_view list, Piece piece) {
    while (!list.empty()) {
        size_t colon = list.find(':');
        std::string_view directory = list.substr(0, colon);
        if (!directory.empty() && directory[0] == '/' && !piece(directory)) return false;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return true;
}

// Calls piece(directory) for each trusted directory in search order.
template <typename Piece>
void forEachTrustedDirectory(Piece piece) {
    std::string_view own = libraryDirectory();
    if (!own.empty() && !piece(own)) return;
    const char *filterDirectories = std::getenv(QOR_FILTER_DIR_VARIABLE);
    if (filterDirectories != nullptr && !forEachAbsolute(filterDirectories, piece)) return;
    const char *libraryPath = std::getenv("LD_LIBRARY_PATH");
    forEachAbsolute(libraryPath != nullptr ? libraryPath : kLibraryPathStandIn, piece);
}

bool opensForReading(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Whether the symbol lies in the library itself rather than in one of the
// libraries it depends on, which dlsym also searches.
bool definedIn(void *handle, void *symbol) {
    struct link_map *library = nullptr;
    struct link_map *owner = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &library) != 0) return false;
    if (dladdr1(symbol, &info, reinterpret_cast<void **>(&owner), RTLD_DL_LINKMAP) == 0) return false;
    return owner == library;
}

}  // namespace

extern "C" {

int32_t FilterID_to_FilterName(uint16_t id, char *out) {
    if (out == nullptr) return 0;
    out[0] = '\0';
    id &= 0xFF00;
    for (const FilterIdRow &row : kFilterIds) {
        if (row.id == id) {
            std::snprintf(out, QOR_FILTER_NAME_SIZE, "q%c%s2.flt", classLetter(id), row.code);
            return 1;
        }
    }
    return 0;
}

int32_t QorDetectFileType(const char *file, uintptr_t io, QorIOFunction callback, uint16_t *id) {
    uint16_t answer = QOR_FILTER_UNKNOWN;
    if (id != nullptr) *id = answer;
    char path[PATH_MAX] = QOR_DETECTOR_NAME;
    if (FindFilter(path, sizeof path) == 0) return 0;
    FltPointers *detector = UnxLoadSharedLib(path);
    if (detector == nullptr) return 0;
    auto entry = reinterpret_cast<QorGetFileTypeEntry>(UnxGetProcAddr(detector, QOR_DETECTOR_ENTRY));
    if (entry != nullptr) answer = uint16_t(entry(detector, file != nullptr ? file : "", io, callback));
    UnxFreeSharedLib(detector);
    if (id != nullptr) *id = answer;
    return 1;
}

int32_t CheckFileSignature(const char *file, uintptr_t io, QorIOFunction callback, char *out) {
    if (out != nullptr) out[0] = '\0';
    uint16_t id = QOR_FILTER_UNKNOWN;
    if (QorDetectFileType(file, io, callback, &id) == 0 || id == QOR_FILTER_UNKNOWN) return 0;
    return FilterID_to_FilterName(id, out);
}

int32_t FindFilter(char *name, int16_t size) {
    if (name == nullptr || size <= 0 || name[0] == '\0') return 0;
    const size_t nameLength = strnlen(name, size_t(size));
    if (nameLength == size_t(size)) return 0;  // no terminator inside the buffer
    if (std::memchr(name, '/', nameLength) != nullptr) return name[0] == '/' && opensForReading(name) ? 1 : 0;
    int32_t found = 0;
    forEachTrustedDirectory([&](std::string_view directory) {
        const size_t length = directory.size() + 1 + nameLength;
        if (length >= size_t(size)) return true;  // would not fit the caller's buffer
        auto *candidate = static_cast<char *>(qorPtrGlobalAlloc(uint32_t(length + 1)));
        if (candidate == nullptr) return true;
        std::snprintf(candidate, length + 1, "%.*s/%s", int(directory.size()), directory.data(), name);
        if (opensForReading(candidate)) {
            std::memcpy(name, candidate, length + 1);
            found = 1;
        }
        qorPtrGlobalFree(candidate);
        return found == 0;
    });
    return found;
}

char *TokenizePath(void) {
    size_t length = 0;
    forEachTrustedDirectory([&](std::string_view directory) {
        length += directory.size() + 1;
        return true;
    });
    if (length >= UINT32_MAX) return nullptr;
    auto *path = static_cast<char *>(qorPtrGlobalAlloc(uint32_t(length + 1)));
    if (path == nullptr) return nullptr;
    char *end = path;
    forEachTrustedDirectory([&](std::string_view directory) {
        if (end != path) *end++ = ':';
        std::memcpy(end, directory.data(), directory.size());
        end += directory.size();
        return true;
    });
    *end = '\0';
    return path;
}

void FreePathMem(char *path) {
    qorPtrGlobalFree(path);
}

FltPointers *UnxLoadSharedLib(const char *path) {
    if (path == nullptr || path[0] != '/') {
        std::printf(kLoadError, path != nullptr ? path : "", "not an absolute path");
        return nullptr;
    }
    auto *filter = static_cast<FltPointers *>(qorPtrGlobalAlloc(sizeof(FltPointers)));
    if (filter == nullptr) return nullptr;
    void *library = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        std::printf(kLoadError, path, reason != nullptr ? reason : "");
        qorPtrGlobalFree(filter);
        return nullptr;
    }
    filter->library = library;
    void *load = dlsym(library, kLoadPointersName);
    if (load != nullptr && definedIn(library, load)) {
        reinterpret_cast<LoadPointers>(load)(filter);
        filter->library = library;  // the filter fills the count and the table only
    }
    auto *dllName = static_cast<char *>(UnxGetProcAddr(filter, kDllNameEntry));
    if (dllName != nullptr) {
        const size_t length = std::strlen(path);
        // A cut path would name another file: a path that does not fit
        // leaves the filter's buffer empty instead.
        if (length < FLT_DLL_NAME_SIZE) {
            std::memcpy(dllName, path, length + 1);
        } else {
            dllName[0] = '\0';
        }
    }
    return filter;
}

void *UnxGetProcAddr(FltPointers *filter, const char *name) {
    if (filter == nullptr || name == nullptr || filter->table == nullptr) return nullptr;
    const int16_t count = int16_t(filter->count);
    for (int16_t i = 0; i < count; ++i) {
        const FltEntry &entry = filter->table[i];
        if (entry.name != nullptr && std::strcmp(entry.name, name) == 0) return entry.address;
    }
    return nullptr;
}

void UnxFreeSharedLib(FltPointers *filter) {
    if (filter == nullptr) return;
    if (filter->library != nullptr) dlclose(filter->library);
    qorPtrGlobalFree(filter);
}

}  // extern "C"
