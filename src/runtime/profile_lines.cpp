// Profile lines: growable text, the whole-line reader, line cleaning and
// the opening of a profile file by name or under INIDIR.

#include <cstdlib>
#include <cstring>

#include "runtime/profile_internal.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

// Turns a stream of bytes into cleaned, terminated lines and finds the stream to read them from.
// The reader gathers each line in a growable text that it reuses from one call to the next, so a
// caller copies what it wants to keep before reading on. Cleaning then works in place and can only
// shorten a line, without updating the stored length. The opener builds its fallback path in the
// same kind of text and can hand that block to the caller.
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;
constexpr uint32_t kFirstCapacity = 256;
// Blocks stay within what a 32-bit size and a stream position can hold.
constexpr uint64_t kTextLimit = INT32_MAX;

// Compacts in place: the write position never passes the read position, so no second buffer is
// needed.
void removeEvery(char *line, char c) {
    char *out = line;
    for (const char *in = line; *in != '\0'; ++in) {
        if (*in != c) *out++ = *in;
    }
    *out = '\0';
}

// Removes every double quote; two in a row stand for one.
void removeQuotes(char *line) {
    char *out = line;
    for (const char *in = line; *in != '\0'; ++in) {
        if (*in != '"') {
            *out++ = *in;
        } else if (in[1] == '"') {
            *out++ = '"';
            // Skips the second quote of the pair, so three in a row also leave one: the first two
            // give it and the third is dropped.
            ++in;
        }
    }
    *out = '\0';
}

}  // namespace

// Success leaves data non-null even for length 0, since the terminator needs a byte. Capacity
// doubles from 256 unless more is needed: at 256, a length of 255 fits, 256 gives a block of 512
// and 1000 gives one of 1001.
bool profileTextReserve(ProfileText *text, uint64_t length) {
    if (length + 1 <= text->capacity) return true;
    if (length + 1 > kTextLimit) return false;
    uint64_t capacity = text->capacity < kFirstCapacity ? kFirstCapacity : uint64_t(text->capacity) * 2;
    if (capacity < length + 1) capacity = length + 1;
    if (capacity > kTextLimit) capacity = kTextLimit;
    auto *grown = static_cast<char *>(qorPtrGlobalAlloc(uint32_t(capacity)));
    if (grown == nullptr) return false;
    // The old block is released only after its text and terminator are copied, so a failed
    // allocation loses nothing.
    if (text->data != nullptr) std::memcpy(grown, text->data, size_t(text->length) + 1);
    qorPtrGlobalFree(text->data);
    text->data = grown;
    text->capacity = uint32_t(capacity);
    return true;
}

bool profileTextAssign(ProfileText *text, const char *bytes, uint32_t length) {
    if (!profileTextReserve(text, length)) return false;
    std::memmove(text->data, bytes, length);
    text->data[length] = '\0';
    text->length = length;
    return true;
}

bool profileTextAppend(ProfileText *text, const char *bytes, uint32_t length) {
    if (!profileTextReserve(text, uint64_t(text->length) + length)) return false;
    std::memcpy(text->data + text->length, bytes, length);
    text->length += length;
    text->data[text->length] = '\0';
    return true;
}

void profileTextFree(ProfileText *text) {
    qorPtrGlobalFree(text->data);
    *text = ProfileText{};
}

int32_t profileReadLine(ProfileReader *reader) {
    reader->line.length = 0;
    if (reader->line.data != nullptr) reader->line.data[0] = '\0';
    for (;;) {
        if (reader->index == reader->end) {
            // Once the end is seen the stream is not read again, and further calls return 0.
            if (reader->atEnd) break;
            int32_t got = qorRead(reader->stream, reader->chunk, sizeof reader->chunk);
            if (got < 0) return -1;
            if (got == 0) {
                reader->atEnd = true;
                break;
            }
            reader->index = 0;
            reader->end = uint32_t(got);
        }
        const uint8_t *chunk = reader->chunk;
        // The LF of a CR LF may be the first byte of the next chunk, so it is skipped on the next
        // call, when a byte is sure to be there. Skipping it can use up the chunk, hence the
        // return to the refill test.
        if (reader->afterCR) {
            reader->afterCR = false;
            if (chunk[reader->index] == kLF) ++reader->index;
            continue;
        }
        uint32_t run = reader->index;
        while (run < reader->end && chunk[run] != kCR && chunk[run] != kLF) ++run;
        // Runs for an empty line too, which gives the line a block, so callers may look at its
        // first character. A line that spans chunks grows by one run per chunk.
        if (!profileTextAppend(&reader->line, reinterpret_cast<const char *>(chunk + reader->index),
                               run - reader->index)) {
            return -1;
        }
        reader->index = run;
        if (run < reader->end) {
            reader->afterCR = chunk[run] == kCR;
            ++reader->index;
            reader->lineEnded = true;
            return 1;
        }
    }
    // The file ended inside a line: that line has no line end.
    reader->lineEnded = false;
    // A file ending in a line end yields no extra empty line.
    return reader->line.length > 0 ? 1 : 0;
}

void IniTrimChar(char *line, char c) {
    size_t length = std::strlen(line);
    size_t start = 0;
    if (c == '"') {
        if (length > 0 && line[0] == '"') start = 1;
        // Comparing with start keeps a lone quote from being counted at both ends; it leaves an
        // empty text.
        if (length > start && line[length - 1] == '"') --length;
    } else {
        while (start < length && line[start] == c) ++start;
        while (length > start && line[length - 1] == c) --length;
    }
    std::memmove(line, line + start, length - start);
    line[length - start] = '\0';
}

void IniCleanLine(char *line, bool keepBrackets, bool keepQuotes) {
    // The passes run one after another, in this order, as a quote pair may
    // only form once a CR or LF between them is gone.
    removeEvery(line, '\r');
    removeEvery(line, '\n');
    if (!keepQuotes) removeQuotes(line);
    if (!keepBrackets) {
        removeEvery(line, '[');
        removeEvery(line, ']');
    }
    // The cut comes before the trim so that spaces ahead of the comment go too: "[ Main ] ; x"
    // becomes "Main" when brackets are dropped. A ';' between quotes also cuts.
    if (char *comment = std::strchr(line, ';')) *comment = '\0';
    IniTrimChar(line, ' ');
}

bool profileCleanSection(ProfileText *cleaned, const char *section) {
    size_t length = std::strlen(section);
    if (length > kTextLimit || !profileTextAssign(cleaned, section, uint32_t(length))) return false;
    IniCleanLine(cleaned->data, false, false);
    // Cleaning may have shortened the text, so its length is measured again.
    cleaned->length = uint32_t(std::strlen(cleaned->data));
    return true;
}

GHANDLE profileOpen(const char *name, int32_t mode, ProfileText *path) {
    // No file has an empty name (and INIDIR with an empty name would name
    // the directory itself).
    if (name == nullptr || name[0] == '\0') return 0;
    size_t nameLength = std::strlen(name);
    if (nameLength > kTextLimit) return 0;
    GHANDLE stream = qorOpen(name, nullptr, mode);
    if (stream != 0) {
        // A caller that asked for the path gets either both stream and path or neither.
        if (path != nullptr && !profileTextAssign(path, name, uint32_t(nameLength))) {
            qorClose(stream);
            return 0;
        }
        return stream;
    }
    const char *directory = std::getenv("INIDIR");
    if (directory == nullptr || directory[0] == '\0') return 0;
    size_t directoryLength = std::strlen(directory);
    ProfileText composed{};
    bool made = directoryLength <= kTextLimit &&
                profileTextAssign(&composed, directory, uint32_t(directoryLength)) &&
                (directory[directoryLength - 1] == '/' || profileTextAppend(&composed, "/", 1)) &&
                profileTextAppend(&composed, name, uint32_t(nameLength));
    if (made) stream = qorOpen(composed.data, nullptr, mode);
    // The composed block passes to the caller's path, whose earlier block is freed first;
    // otherwise it is freed here.
    if (stream != 0 && path != nullptr) {
        profileTextFree(path);
        *path = composed;
    } else {
        profileTextFree(&composed);
    }
    return stream;
}
