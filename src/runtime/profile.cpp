// Profile files, read side: finding and opening a profile file, reading a
// value or an integer by section and key, listing a section's keys, and the
// "QOR.INI" forms of the reads.

#include "twem/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/profile_internal.h"
#include "twem/helpers.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

// INIDIR is used by GetProfileDirectory only when shorter than this.
constexpr size_t kDirectoryLimit = 144;
constexpr uint32_t kIntegerValueSize = 32;

uint32_t lengthOf(const char *text) {
    size_t length = std::strlen(text);
    return length > INT32_MAX ? INT32_MAX : uint32_t(length);
}

// Copies at most size - 1 characters and a terminator; the characters
// copied.
uint32_t copyBounded(char *buffer, uint32_t size, const char *text) {
    if (buffer == nullptr || size == 0) return 0;
    return stccpy(buffer, text, size - 1);
}

bool fileOpensForReading(const char *path) {
    return qorOpen(path, nullptr, QOR_MODE_EXISTS) != GHANDLE(-1);
}

// The key list being built by a read with a null key.
struct KeyList {
    char *buffer;
    uint32_t size;
    uint32_t used;  // bytes of the keys copied, their terminators included
    bool started;   // a key has been copied: the result is the list's
    bool full;      // a key did not fit: the list is closed
};

// Adds one key to the list.  A key that does not fit is copied as far as
// the buffer goes, which then ends in two terminators, and the result
// becomes size - 1.
void listKey(KeyList *list, const char *key, uint32_t length, uint32_t *result) {
    if (!list->started) {
        if (list->size > 0) std::memset(list->buffer, 0, list->size);
        list->started = true;
        *result = 0;
    }
    if (uint64_t(length) + 1 + list->used >= list->size) {
        if (list->size > 0) {
            uint32_t room = list->size - list->used - 1;
            stccpy(list->buffer + list->used, key, length < room ? length : room);
            list->buffer[list->size - 1] = '\0';
            if (list->size >= 2) list->buffer[list->size - 2] = '\0';
        }
        *result = list->size > 0 ? list->size - 1 : 0;
        list->full = true;
        return;
    }
    // The key ends at its '=' (or the line's end): the copy stops there.
    stccpy(list->buffer + list->used, key, length);
    list->used += length + 1;
    list->buffer[list->used] = '\0';
    *result += length;
}

// A line inside the wanted section, cleaned with brackets and quotes kept.
// True when the read is done (the key was found).
bool sectionLine(char *line, const char *key, char *buffer, uint32_t size, KeyList *list, uint32_t *result) {
    IniCleanLine(line, true, true);
    if (line[0] == '\0') return false;
    const char *equals = std::strchr(line, '=');
    if (equals == line) return false;
    if (key == nullptr) {
        if (!list->full) listKey(list, line, equals != nullptr ? uint32_t(equals - line) : lengthOf(line), result);
        return false;
    }
    // The key is compared with the text before the '=' as it stands.
    size_t keyLength = std::strlen(key);
    if (equals == nullptr || size_t(equals - line) != keyLength || strnicmp(line, key, uint32_t(keyLength)) != 0) {
        return false;
    }
    char *value = line + keyLength + 1;
    IniTrimChar(value, '"');
    if (buffer != nullptr && size > 0) std::memset(buffer, 0, size);
    *result = copyBounded(buffer, size, value);
    return true;
}

// Reads the file for the key (or the key list) of every section named
// `wanted`; the result stays as it came when nothing is found.
uint32_t searchSections(GHANDLE stream, const char *wanted, const char *key, char *buffer, uint32_t size,
                        uint32_t result) {
    ProfileReader reader{};
    reader.stream = stream;
    KeyList list{buffer, size, 0, false, false};
    bool inSection = false;
    while (profileReadLine(&reader) > 0) {
        char *line = reader.line.data;
        if (inSection) {
            // A line that begins with '[' ends the section; it may itself
            // open another section of the same name.
            if (line[0] == '[') {
                inSection = false;
            } else {
                if (sectionLine(line, key, buffer, size, &list, &result)) break;
                continue;
            }
        }
        // Any line whose cleaned text is the section name opens the
        // section, not only one that begins with '['.
        IniCleanLine(line, false, false);
        if (line[0] != '\0' && stricmp(line, wanted) == 0) inSection = true;
    }
    profileTextFree(&reader.line);
    return result;
}

// Hexadecimal digits up to the first other character, in 32 bits.
uint32_t IniParseHex(const char *text) {
    uint32_t value = 0;
    for (;; ++text) {
        char c = *text;
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        else return value;
        value = value * 16 + digit;
    }
}

// The leading decimal digits, in 32 bits.
uint32_t IniParseInt(const char *text) {
    uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + uint32_t(*text - '0');
    return value;
}

}  // namespace

extern "C" {

GHANDLE INIopen(char *name, int16_t size, int32_t mode) {
    ProfileText path{};
    GHANDLE stream = profileOpen(name, mode, size > 0 ? &path : nullptr);
    if (stream != 0 && size > 0 && std::strcmp(path.data, name) != 0) {
        // A path cut to the buffer would name another file.
        if (path.length >= uint32_t(size)) {
            qorClose(stream);
            stream = 0;
        } else {
            std::memcpy(name, path.data, size_t(path.length) + 1);
        }
    }
    profileTextFree(&path);
    return stream;
}

void INIclose(GHANDLE stream) {
    if (stream != 0) qorClose(stream);
}

int32_t GetProfileDirectory(char *name, const char *fallback) {
    if (name == nullptr) return 1;
    if (name[0] == '\0' && fallback != nullptr) {
        // The fallback's base name and ".ini", when that fits the buffer.
        ProfileText base{};
        if (profileTextReserve(&base, std::strlen(fallback))) {
            s_getname(base.data, fallback);
            size_t length = std::strlen(base.data);
            if (length + sizeof ".ini" <= QOR_PROFILE_PATH_SIZE) {
                std::memcpy(name, base.data, length);
                std::memcpy(name + length, ".ini", sizeof ".ini");
            }
        }
        profileTextFree(&base);
    }
    if (name[0] == '\0') return 1;
    const char *directory = std::getenv("INIDIR");
    if (directory != nullptr && directory[0] != '\0' && std::strlen(directory) < kDirectoryLimit) {
        char path[QOR_PROFILE_PATH_SIZE];
        size_t length = std::strlen(directory);
        const char *separator = directory[length - 1] == '/' ? "" : "/";
        int written = std::snprintf(path, sizeof path, "%s%s%s", directory, separator, name);
        if (written > 0 && size_t(written) < sizeof path && fileOpensForReading(path)) {
            std::memcpy(name, path, size_t(written) + 1);
            return 0;
        }
    }
    return fileOpensForReading(name) ? 0 : 1;
}

uint32_t GetPrivateProfileString(const char *section, const char *key, const char *defaultValue, char *buffer,
                                 uint32_t size, const char *file) {
    if (section == nullptr || section[0] == '\0' || defaultValue == nullptr) return 0;
    uint32_t result = lengthOf(defaultValue);
    if (buffer != nullptr) {
        std::memset(buffer, 0, size);
        result = copyBounded(buffer, size, defaultValue);
    } else {
        size = 0;  // nothing is copied
    }
    GHANDLE stream = profileOpen(file, QOR_MODE_READ, nullptr);
    if (stream == 0) return result;
    ProfileText wanted{};
    // Without a copy of the section name no section matches.
    if (profileCleanSection(&wanted, section)) result = searchSections(stream, wanted.data, key, buffer, size, result);
    profileTextFree(&wanted);
    qorClose(stream);
    return result;
}

int32_t GetPrivateProfileInt(const char *section, const char *key, int32_t defaultValue, const char *file) {
    char value[kIntegerValueSize];
    if (GetPrivateProfileString(section, key, "", value, sizeof value, file) == 0) return defaultValue;
    if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) return int32_t(IniParseHex(value + 2));
    return int32_t(IniParseInt(value));
}

uint32_t GetProfileString(const char *section, const char *key, const char *defaultValue, char *buffer,
                          uint32_t size) {
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, QOR_PROFILE_NAME);
}

int32_t GetProfileInt(const char *section, const char *key, int32_t defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, QOR_PROFILE_NAME);
}

}  // extern "C"
