// Strings: copies and lengths of one-, two- and wider-byte character strings,
// case conversion and case-insensitive comparison, the bounded copy, and
// file base names.

#include "twem/helpers.h"

#include <cctype>
#include <cstring>

namespace {

// Copies of strings of three-byte and wider units stay below this many
// bytes, terminator included.
constexpr size_t kWideCopyLimit = 32768;

int upper(char c) {
    return std::toupper(static_cast<unsigned char>(c));
}

// Compares at most n characters; both strings ending together is equality.
int32_t compareIgnoringCase(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int x = upper(a[i]);
        int y = upper(b[i]);
        if (x != y) return y - x;  // the second minus the first
        if (x == 0) break;
    }
    return 0;
}

bool unitIsZero(const uint8_t *unit, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        if (unit[i] != 0) return false;
    }
    return true;
}

// Units before the terminating unit, counting at most `limit` of them;
// returns `limit` when none of the first `limit` units terminates.
size_t unitsBeforeTerminator(const uint8_t *string, size_t width, size_t limit) {
    if (width == 1) return strnlen(reinterpret_cast<const char *>(string), limit);
    size_t n = 0;
    while (n < limit && !unitIsZero(string + n * width, width)) ++n;
    return n;
}

template <int (*convert)(int)>
char *convertInPlace(char *string) {
    for (char *c = string; *c != '\0'; ++c) *c = static_cast<char>(convert(static_cast<unsigned char>(*c)));
    return string;
}

int toUpper(int c) {
    return std::toupper(c);
}

int toLower(int c) {
    return std::tolower(c);
}

}  // namespace

extern "C" {

void *qorStrCpy(uint16_t width, void *destination, const void *source) {
    if (source == nullptr) return destination;
    if (destination == nullptr || width == 0) return nullptr;
    const auto *from = static_cast<const uint8_t *>(source);
    size_t units;
    if (width <= 2) {
        units = unitsBeforeTerminator(from, width, SIZE_MAX / 2);
    } else {
        // Look for the terminator only as far as a copy may reach: at most
        // kWideCopyLimit - 1 bytes with the terminating unit.
        size_t reach = (kWideCopyLimit - 1) / width;
        units = unitsBeforeTerminator(from, width, reach);
        if (units == reach) return nullptr;
    }
    std::memmove(destination, source, (units + 1) * width);
    return destination;
}

uint16_t qorStrLen(uint16_t width, const void *string) {
    if (string == nullptr || width == 0) return 0;
    // Kept in 16 bits, as the string operands of elements count it.
    return static_cast<uint16_t>(unitsBeforeTerminator(static_cast<const uint8_t *>(string), width, SIZE_MAX / width));
}

int32_t stricmp(const char *a, const char *b) {
    return compareIgnoringCase(a, b, SIZE_MAX);
}

int32_t strnicmp(const char *a, const char *b, uint32_t n) {
    return compareIgnoringCase(a, b, n);
}

char *strupr(char *string) {
    return convertInPlace<toUpper>(string);
}

char *strlower(char *string) {
    return convertInPlace<toLower>(string);
}

char *strlwr(char *string) {
    return convertInPlace<toLower>(string);
}

uint32_t stccpy(char *destination, const char *source, uint32_t n) {
    uint32_t copied = 0;
    while (copied < n && source[copied] != '\0') {
        destination[copied] = source[copied];
        ++copied;
    }
    destination[copied] = '\0';
    return copied;
}

char *s_getname(char *destination, const char *path) {
    const char *name = std::strrchr(path, '\\');
    if (name == nullptr) name = std::strrchr(path, '/');
    if (name == nullptr) name = std::strrchr(path, ':');
    name = name != nullptr ? name + 1 : path;
    // memmove: the caller may name the path's own buffer as the destination.
    std::memmove(destination, name, std::strlen(name) + 1);
    char *dot = std::strrchr(destination, '.');
    if (dot != nullptr) *dot = '\0';
    return destination;
}

}  // extern "C"
