// Strings: case-insensitive comparisons and their reversed sign, case
// conversion, copies and lengths at widths 1, 2 and wider, the bounded
// copy and file base names.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "twem/helpers.h"

namespace {

// Both bytes are raised to upper case and the first from the second is the result, the opposite
// sign to the usual stricmp. For "abc" and "ABD" the first difference is at the third character,
// giving 'D' - 'C' = 1.
TEST(Strings, CaseInsensitiveComparisonGivesSecondMinusFirst) {
    constexpr uint32_t kWhole = UINT32_MAX;  // stricmp rather than strnicmp
    struct Case {
        const char *a, *b;
        uint32_t n;
        // The exact difference is checked, not just its sign.
        int32_t expected;
    };
    const Case cases[] = {
        {"abc", "ABD", kWhole, 'D' - 'C'},
        {"abd", "ABC", kWhole, 'C' - 'D'},
        {"ab", "AB", kWhole, 0},
        {"ab", "ABC", kWhole, 'C' - 0},  // the shorter first string: C minus its terminator
        {"ABC", "ab", kWhole, 0 - 'C'},
        {"", "", kWhole, 0},
        {"a", "\xe9", kWhole, 0xE9 - 'A'},  // bytes compare unsigned
        {"abc", "ABD", 2, 0},
        {"abc", "ABD", 3, 'D' - 'C'},
        {"ab", "AB", 5, 0},  // both end within the n characters
        {"ab", "abc", 5, 'C' - 0},
        {"x", "y", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " n=" + std::to_string(c.n));
        // Whole-string cases go through both functions, since strnicmp with the largest count must
        // agree with stricmp. The other cases have a limit that only strnicmp can take.
        if (c.n == kWhole) {
            EXPECT_EQ(stricmp(c.a, c.b), c.expected);
        }
        EXPECT_EQ(strnicmp(c.a, c.b, c.n), c.expected);
    }
}

TEST(Strings, CaseConversionIsInPlace) {
    using Convert = char *(*)(char *);
    struct Case {
        Convert convert;
        const char *name, *input, *expected;
    };
    const Case cases[] = {
        {strupr, "strupr", "Arial Bold-9", "ARIAL BOLD-9"},
        {strlower, "strlower", "Arial BOLD-9", "arial bold-9"},
        {strlwr, "strlwr", "Arial BOLD-9", "arial bold-9"},
        {strupr, "strupr", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.input);
        // The functions write into their argument, so each case works on a copy and not on the
        // string literal. The returned pointer must be that same buffer.
        std::string buffer = c.input;
        EXPECT_EQ(c.convert(buffer.data()), buffer.data());
        EXPECT_EQ(buffer, c.expected);
    }
}

struct WideString {
    // Bytes per unit. In each row below, the size of bytes is (units + 1) * width.
    uint16_t width;
    std::vector<uint8_t> bytes;  // the string with its terminator
    uint16_t units;              // units before the terminator
};

// A string ends at the first unit whose bytes are all zero, counted from the start in steps of the
// width. In the nine-byte row of width 3 the units are 00 00 41, 00 41 00 and 00 00 00, so the
// length is 2 although the zeros begin inside the second unit.
const WideString kWideStrings[] = {
    {1, {'a', 'b', 'c', 0}, 3},
    {1, {0}, 0},
    {2, {0x00, 0x41, 0x00, 0x42, 0x00, 0x00}, 2},
    // Two zero bytes that straddle units do not end the string.
    {2, {0x41, 0x00, 0x00, 0x42, 0x00, 0x00}, 2},
    {3, {0x41, 0x00, 0x00, 0x00, 0x00, 0x00}, 1},
    {3, {0x00, 0x00, 0x41, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00}, 2},
    {3, {0x00, 0x00, 0x00}, 0},
    {4, {0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00}, 1},
};

TEST(Strings, LengthCountsUnitsBeforeTheTerminatingUnit) {
    for (const WideString &s : kWideStrings) {
        SCOPED_TRACE("width " + std::to_string(s.width) + ", " + std::to_string(s.bytes.size()) + " bytes");
        EXPECT_EQ(qorStrLen(s.width, s.bytes.data()), s.units);
    }
    // A null string and a width of 0 both count as length 0.
    EXPECT_EQ(qorStrLen(1, nullptr), 0);
    EXPECT_EQ(qorStrLen(0, "abc"), 0);
}

TEST(Strings, CopyTakesTheTerminatingUnitAndNothingAfterIt) {
    for (const WideString &s : kWideStrings) {
        SCOPED_TRACE("width " + std::to_string(s.width) + ", " + std::to_string(s.bytes.size()) + " bytes");
        std::vector<uint8_t> source = s.bytes;
        // These bytes are not zero, so a copy that ran past the terminator would show up as 0x55
        // where the destination should still hold 0xEE.
        source.insert(source.end(), {0x55, 0x55, 0x55, 0x55});  // beyond the terminator
        std::vector<uint8_t> destination(source.size(), 0xEE);
        EXPECT_EQ(qorStrCpy(s.width, destination.data(), source.data()), destination.data());
        for (size_t i = 0; i < destination.size(); ++i) {
            EXPECT_EQ(destination[i], i < s.bytes.size() ? s.bytes[i] : 0xEE) << "byte " << i;
        }
    }
}

// The two kinds of refusal differ in their result: a null source gives back the destination, while
// a null destination or a width of 0 gives null. In no case is the existing text changed.
TEST(Strings, CopyRefusals) {
    char destination[4] = "xyz";
    EXPECT_EQ(qorStrCpy(1, destination, nullptr), destination) << "a null source leaves the destination";
    EXPECT_STREQ(destination, "xyz");
    EXPECT_EQ(qorStrCpy(1, nullptr, "ab"), nullptr);
    EXPECT_EQ(qorStrCpy(0, destination, "ab"), nullptr);
    EXPECT_STREQ(destination, "xyz");
}

// The limit counts the terminator and applies to the widths above 2 tested here. Width 4 can meet
// it exactly, (8191 + 1) * 4 = 32,768, and is refused; width 3 steps over it from 32,766 to
// 32,769. A refused copy is all or nothing, so the length must be known before the first byte is
// written.
TEST(Strings, WideCopiesStayBelow32768Bytes) {
    struct Case {
        uint16_t width;
        size_t units;  // non-zero units before the terminator
        bool copied;
    };
    const Case cases[] = {
        {3, 10921, true},   // 32,766 bytes with the terminator
        {3, 10922, false},  // 32,769
        {4, 8190, true},    // 32,764
        {4, 8191, false},   // exactly 32,768
        {2, 20000, true},   // two-byte strings have no such limit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + ", " + std::to_string(c.units) + " units");
        std::vector<uint8_t> source(c.units * c.width, 0x41);
        // The terminator is one whole unit of zeros, added after the fill so that no earlier unit
        // can end the string.
        source.resize(source.size() + c.width, 0);
        std::vector<uint8_t> destination(source.size(), 0xEE);
        void *result = qorStrCpy(c.width, destination.data(), source.data());
        if (c.copied) {
            EXPECT_EQ(result, destination.data());
            EXPECT_EQ(destination, source);
        } else {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(destination, std::vector<uint8_t>(source.size(), 0xEE)) << "nothing written";
        }
    }
}

// The limit n counts characters without the terminator, so a destination needs n + 1 bytes:
// "abcdef" with 3 writes four bytes and returns 3. With 0 a lone terminator is still written.
TEST(Strings, BoundedCopyAlwaysTerminates) {
    struct Case {
        const char *source;
        uint32_t n;
        const char *expected;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"ab", 3, "ab"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " n=" + std::to_string(c.n));
        char destination[8];
        std::memset(destination, '#', sizeof destination);
        size_t length = std::strlen(c.expected);
        EXPECT_EQ(stccpy(destination, c.source, c.n), length);
        // Comparing one byte beyond the text brings the terminator itself into the check.
        EXPECT_EQ(std::string(destination, length + 1), std::string(c.expected) + '\0');
        EXPECT_EQ(destination[length + 1], '#') << "nothing after the terminator";
    }
}

// The name starts after the last backslash, or failing that after the last slash, or failing that
// after the colon. It ends before its last dot, so "file.name.ext" keeps "file.name" and
// ".profile" leaves nothing. A dot in a directory, as in "dir.d/file", does not count.
TEST(Strings, BaseNameWithoutExtension) {
    struct Case {
        const char *path, *expected;
    };
    const Case cases[] = {
        {"c:\\dir\\file.name.ext", "file.name"},
        {"dir.d/file", "file"},
        {"/usr/lib/qor.ini", "qor"},
        {"c:file.txt", "file"},
        {"dir\\sub/name.ext", "sub/name"},  // a backslash outranks a later slash
        {"plain", "plain"},
        {".profile", ""},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char destination[64];
        // With no zero byte in the buffer beforehand, even an empty result must have its
        // terminator written by the call.
        std::memset(destination, '#', sizeof destination);
        EXPECT_EQ(s_getname(destination, c.path), destination);
        EXPECT_STREQ(destination, c.expected);
    }
    // Source and destination may be the same buffer: the name moves forward to the start of the
    // path it is taken from.
    char path[] = "/tmp/in.place.txt";
    EXPECT_STREQ(s_getname(path, path), "in.place");
}

}  // namespace
