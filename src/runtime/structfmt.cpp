// Structure formats: parsing a format string, laying records out in memory
// with natural alignment, and moving their fields through the typed stream
// calls, packed, in the stream's data format.
//
// Format strings may come from callers, so every scan stops at the string's
// end, union nesting is bounded, and layout offsets are kept in 64 bits and
// held to the 31-bit range of stream positions.

#include "twem/structfmt.h"

#include <cstring>

#include "runtime/structfmt_internal.h"
#include "twem/stream.h"

namespace {

// Layout offsets (and so record extents) stay within what a stream can hold.
constexpr uint64_t kLayoutLimit = INT32_MAX;
// Unions nested deeper than this are not measured (the format is refused).
constexpr int kUnionNesting = 32;

enum class Pass { Read, Write, Measure };

using ReadFunction = int32_t (*)(GHANDLE, void *, uint32_t);
using WriteFunction = int32_t (*)(GHANDLE, const void *, uint32_t);

// One field item: its memory alignment and size per value, and the stream
// calls that move it.
struct FieldKind {
    char letter;
    uint32_t width;  // alignment and size of one value
    ReadFunction read;
    WriteFunction write;
};

constexpr FieldKind kFieldKinds[] = {
    {'C', 1, qorReadChar, qorWriteChar},
    {'S', 2, qorReadShort, qorWriteShort},
    {'L', 4, qorReadLong, qorWriteLong},
    {'F', 4, qorReadFloat, qorWriteFloat},
    {'D', 8, qorReadDouble, qorWriteDouble},
};

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

const FieldKind *fieldKind(char letter) {
    for (const FieldKind &kind : kFieldKinds) {
        if (kind.letter == letter) return &kind;
    }
    return nullptr;
}

// One item of a format: its count, its character (upper-cased; 0 at the
// end of the format), where the character stands and where the next item
// starts.
struct Item {
    uint64_t count;
    char letter;
    const char *at;
    const char *next;
};

// Counts above the layout limit lay out more than any record may hold; the
// count saturates there so that a long run of digits cannot wrap.
Item parseItem(const char *p) {
    Item item{0, 0, p, p};
    bool digits = false;
    while (isDigit(*p)) {
        digits = true;
        item.count = item.count * 10 + uint64_t(*p - '0');
        if (item.count > kLayoutLimit) item.count = kLayoutLimit + 1;
        ++p;
    }
    if (!digits) item.count = 1;
    item.at = p;
    item.letter = upperAscii(*p);
    item.next = *p != '\0' ? p + 1 : p;
    return item;
}

uint64_t padFor(uint64_t offset, uint32_t alignment) {
    uint64_t rest = offset % alignment;
    return rest == 0 ? 0 : alignment - rest;
}

// The alignment a letter contributes to its record or group.
int32_t alignmentOf(char letter) {
    switch (upperAscii(letter)) {
    case 'D': return 8;
    case 'L':
    case 'F': return 4;
    case 'S': return 2;
    default: return 1;
    }
}

struct UnionSize {
    uint64_t size;
    const char *close;  // the closing ')' or the format's end
    bool fault;         // left open, nested too deep, or laid out too large
};

// Measures the union opened at `open`: the size of its largest alternative.
UnionSize measureUnion(const char *open, int nesting) {
    UnionSize result{0, open, false};
    if (nesting <= 0) {
        result.close = open + std::strlen(open);
        result.fault = true;
        return result;
    }
    uint64_t running = 0;
    const char *p = open + 1;
    for (;;) {
        Item item = parseItem(p);
        p = item.next;
        if (item.letter == '\0' || item.letter == '|' || item.letter == ')') {
            if (running > result.size) result.size = running;
            running = 0;
            if (item.letter == '|') continue;
            result.close = item.at;
            if (item.letter == '\0') result.fault = true;
            return result;
        }
        if (const FieldKind *kind = fieldKind(item.letter)) {
            if (item.count == 0) continue;
            running += padFor(running, kind->width) + item.count * kind->width;
        } else if (item.letter == '{') {
            running += padFor(running, uint32_t(GetPadWidth(item.at)));
        } else if (item.letter == '(') {
            UnionSize inner = measureUnion(item.at, nesting - 1);
            running += padFor(running, uint32_t(GetPadWidth(item.at))) + inner.size;
            result.fault |= inner.fault;
            p = *inner.close != '\0' ? inner.close + 1 : inner.close;
        }
        if (running > kLayoutLimit) {
            running = kLayoutLimit + 1;
            result.fault = true;
        }
    }
}

// Whether the whole format is acceptable: only known characters, counts in
// range, '{' '}' and '(' ')' properly nested, '[' ']' balanced.  The writer
// takes no unions and no P.
bool formatAccepted(const char *format, Pass pass) {
    char open[kUnionNesting * 4];
    size_t depth = 0;
    int brackets = 0;
    for (const char *p = format;;) {
        Item item = parseItem(p);
        p = item.next;
        if (item.count > kLayoutLimit) return false;
        switch (item.letter) {
        case '\0': return depth == 0 && brackets == 0;
        case 'C':
        case 'S':
        case 'L':
        case 'F':
        case 'D':
        case '|': break;
        case 'P':
            if (pass == Pass::Write) return false;
            break;
        case '(':
            if (pass == Pass::Write) return false;
            [[fallthrough]];
        case '{':
            if (depth == sizeof open) return false;
            open[depth++] = item.letter;
            break;
        case ')':
        case '}':
            if (depth == 0 || open[depth - 1] != (item.letter == ')' ? '(' : '{')) return false;
            --depth;
            break;
        case '[': ++brackets; break;
        case ']':
            if (brackets == 0) return false;
            --brackets;
            break;
        default: return false;
        }
    }
}

// One call's walk over its records: the layout offset, which is also the
// distance of the memory cursor from the first record.
struct Walk {
    Pass pass;
    GHANDLE stream;
    uint8_t *memory;  // the records (read only when writing); null when measuring
    uint64_t offset;
    bool fault;
    int32_t failedTransfer;  // the result of the transfer that moved nothing; 1 while none did
};

// Steps over a pad; the reader zeroes it unless it stands before an S.
void pad(Walk &w, uint32_t alignment, bool zeroed) {
    uint64_t n = padFor(w.offset, alignment);
    if (n != 0 && zeroed && w.pass == Pass::Read) std::memset(w.memory + w.offset, 0, size_t(n));
    w.offset += n;
}

// Reads or writes one field.  An item C moved in part counts as nothing
// moved: the record is short.
int32_t transfer(const Walk &w, const FieldKind &kind, uint32_t count) {
    uint8_t *at = w.memory + w.offset;
    int32_t moved = w.pass == Pass::Read ? kind.read(w.stream, at, count) : kind.write(w.stream, at, count);
    if (kind.letter == 'C' && moved > 0 && uint32_t(moved) < count) return 0;
    return moved;
}

// Lays out (and moves) one record.  False when the walk must stop: a
// transfer moved nothing, or the layout left its range.
bool walkRecord(Walk &w, const char *format) {
    int brackets = 0;
    for (const char *p = format;;) {
        Item item = parseItem(p);
        p = item.next;
        if (item.letter == '\0') return true;
        if (const FieldKind *kind = fieldKind(item.letter)) {
            if (item.count == 0) continue;
            pad(w, kind->width, kind->letter != 'S');
            uint64_t bytes = item.count * kind->width;
            if (w.offset + bytes > kLayoutLimit) {
                w.fault = true;
                return false;
            }
            if (brackets == 0 && w.pass != Pass::Measure) {
                int32_t moved = transfer(w, *kind, uint32_t(item.count));
                if (moved <= 0) {
                    w.failedTransfer = moved;
                    return false;
                }
            }
            w.offset += bytes;
            continue;
        }
        switch (item.letter) {
        case '{': pad(w, uint32_t(GetPadWidth(item.at)), true); break;
        case '(': {
            if (w.pass == Pass::Write) {
                // The writer takes no unions; what stands inside is written
                // as ordinary fields.
                w.fault = true;
                break;
            }
            pad(w, uint32_t(GetPadWidth(item.at)), true);
            UnionSize size = measureUnion(item.at, kUnionNesting);
            w.fault |= size.fault;
            if (w.offset + size.size > kLayoutLimit) {
                w.fault = true;
                return false;
            }
            w.offset += size.size;
            p = *size.close != '\0' ? size.close + 1 : size.close;
            break;
        }
        case '[': ++brackets; break;
        case ']':
            if (brackets > 0) --brackets;
            break;
        case '}':
        case '|':
        case 'P': break;
        default: w.fault = true; break;
        }
    }
}

int32_t walkRecords(Walk &w, const char *format, uint32_t count) {
    if (format == nullptr || (w.memory == nullptr && w.pass != Pass::Measure)) return 0;
    w.fault = !formatAccepted(format, w.pass);
    uint32_t alignment = uint32_t(GetPadWidth(format));
    for (uint32_t record = 0; record < count; ++record) {
        if (!walkRecord(w, format)) return w.failedTransfer <= 0 ? w.failedTransfer : 0;
        pad(w, alignment, true);
        // A record that lays out nothing moves nothing: every further one
        // is the same.
        if (w.offset == 0) break;
    }
    if (w.fault) return 0;
    return count > INT32_MAX ? INT32_MAX : int32_t(count);
}

}  // namespace

bool structMemorySize(const char *format, uint32_t count, uint64_t *size) {
    Walk w{Pass::Measure, 0, nullptr, 0, false, 1};
    *size = 0;
    if (format == nullptr) return false;
    walkRecords(w, format, count);
    *size = w.offset;
    return !w.fault;
}

extern "C" {

int32_t qorReadStruct(GHANDLE stream, const char *format, void *memory, uint32_t count) {
    Walk w{Pass::Read, stream, static_cast<uint8_t *>(memory), 0, false, 1};
    return walkRecords(w, format, count);
}

int32_t qorWriteStruct(GHANDLE stream, const char *format, const void *memory, uint32_t count) {
    // The walk only reads through the pointer when writing.
    Walk w{Pass::Write, stream, static_cast<uint8_t *>(const_cast<void *>(memory)), 0, false, 1};
    return walkRecords(w, format, count);
}

int32_t GetPadWidth(const char *position) {
    if (position == nullptr) return 1;
    int32_t alignment = 1;
    const char *p = position;
    size_t depth = 0;
    bool group = *p == '{' || *p == '(';
    if (group) {
        depth = 1;
        ++p;
    }
    for (; *p != '\0'; ++p) {
        char c = *p;
        if (group) {
            if (c == '{' || c == '(') ++depth;
            if ((c == '}' || c == ')') && --depth == 0) break;
        }
        int32_t a = alignmentOf(c);
        if (a > alignment) alignment = a;
        if (alignment == 8) break;
    }
    return alignment;
}

const char *GetUnionSize(const char *position, uint32_t *size) {
    UnionSize measured{0, position, false};
    if (position != nullptr && *position == '(') measured = measureUnion(position, kUnionNesting);
    if (size != nullptr) *size = measured.size > UINT32_MAX ? UINT32_MAX : uint32_t(measured.size);
    return measured.close;
}

}  // extern "C"
