// Structure formats: records read from and written to streams in both byte
// orders, their memory layout (alignment, zeroed and untouched pads, nested
// structures, unions, untransferred stretches), the compound-file header
// and directory-entry formats, short streams and formats refused.
//
// Stream bytes and memory images are written out by hand from each format.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/stream_fixtures.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::MemoryImage;

// Checks that a format string turns packed stream bytes into aligned native records and back.
// Packed builds the stream side in a chosen byte order and Bytes the memory side in the machine's
// own, so a case states the same values twice. Reads land in a buffer pre-filled with kUntouched,
// which tells zeroed pads from bytes the reader left alone, and the stream position then shows how
// much was consumed. Writes run the other way and are compared once the stream is closed. Refused
// formats, short streams and the layout helpers GetPadWidth and GetUnionSize follow.
constexpr uint8_t kUntouched = 0xEE;

// Packed stream bytes in a chosen byte order.
class Packed {
public:
    explicit Packed(bool big) : big_(big) {}
    Packed &u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    // Characters go in as they stand; the byte order applies only to the values that pass through
    // value().
    Packed &text(const std::string &s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Packed &zeros(size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    Packed &u16(uint16_t v) { return value(v, 2); }
    Packed &u32(uint32_t v) { return value(v, 4); }
    // The bit pattern is taken first so that the byte order applies to a float as to an integer:
    // 1.5f is 0x3FC00000 and starts with 3F in big-endian order, with 00 in little-endian.
    Packed &f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return value(bits, 4);
    }
    Packed &f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return value(bits, 8);
    }
    const std::vector<uint8_t> &data() const { return bytes_; }

private:
    Packed &value(uint64_t v, int n) {
        // The shift picks the byte for position i: for 0x1234 with n = 2, big-endian shifts by 8
        // then 0 and gives 12 34, little-endian shifts by 0 then 8 and gives 34 12.
        for (int i = 0; i < n; ++i) bytes_.push_back(uint8_t(v >> (8 * (big_ ? n - 1 - i : i))));
        return *this;
    }
    bool big_;
    std::vector<uint8_t> bytes_;
};

// Bytes has no float member, so expected floats go into a memory image as u32 bit patterns.
uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

std::string run(char from, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(char(from + i));
    return s;
}

// The compound-file header prefix: signature, class id, five shorts, ten
// bytes, eight longs.
const char *const kHeaderFormat = "8c16c5s10c8l";
// None of the eight bytes is zero, so building the string from a literal keeps them all. It must
// stay above kWriteCases, whose initializer already calls header().
const std::string kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
const uint16_t kHeaderShorts[5] = {0x003E, 0x0003, 0xFFFE, 0x0009, 0x0006};
const uint32_t kHeaderLongs[8] = {1, 0, 0xFFFFFFFE, 0, 0x1000, 0xFFFFFFFE, 0, 0x01020304};

// One field list serves both sides because this record needs no pads: 8 + 16 + 10 + 10 bytes put
// the longs at offset 44, a multiple of 4, and the total of 76 is one too.
template <typename Builder>
Builder header(Builder b) {
    b.text(kSignature).text(run(0x10, 16));
    for (uint16_t s : kHeaderShorts) b.u16(s);
    b.text(run(0x40, 10));
    for (uint32_t l : kHeaderLongs) b.u32(l);
    return b;
}

// A directory entry, read with the first format (bytes 0 to 125) and
// written with the second (all 128 bytes).
const char *const kEntryReadFormat = "64C1S2C3L16C1L2D2L2C";
const char *const kEntryWriteFormat = "64C1S2C3L16C1L2D2L2C2C";

// Appends to the caller's builder and returns it, so a tail can be chained on. The fields before
// the times take 100 bytes; in memory 4 pad bytes move the times to 104, while the stream has
// none.
template <typename Builder>
Builder &entryFields(Builder &b, bool padBeforeTimes) {
    b.text(run(0x20, 64)).u16(10).u8(2).u8(1).u32(0xFFFFFFFF).u32(3).u32(7).text(run(0x60, 16)).u32(0x11223344);
    if (padBeforeTimes) b.zeros(4);
    return b.f64(1.5).f64(-2.25).u32(5).u32(4096);
}

// Memory image of an entry: the times aligned to 8, the record padded with
// zeros to 136.
Bytes entryMemory(const std::string &tail) {
    Bytes b;
    entryFields(b, true).text(tail);
    // With the times padded the fields end at 128, so a tail of 2 leaves 6 zeros to add and a tail
    // of 4 leaves 4.
    return b.zeros(136 - b.size());
}

std::vector<uint8_t> entryStream(bool big, const std::string &tail) {
    Packed p(big);
    entryFields(p, false).text(tail);
    return p.data();
}

// Memory images (Bytes) hold native values; pads the reader zeroes are
// zeros(), bytes it leaves alone are kUntouched.
Bytes untouched(size_t n) {
    Bytes b;
    for (size_t i = 0; i < n; ++i) b.u8(kUntouched);
    return b;
}

// The expected outcome of one read. The result counts records, while consumed counts packed bytes
// and so leaves pads out: LC twice fills 16 bytes of memory from 10 of the stream.
struct ReadCase {
    const char *what;
    const char *format;
    uint32_t count;
    bool big;
    // Passed on to qorSetDataFormat: with 0 the cases hold floats as IEEE bit patterns in the
    // stream, with 1 as 16.16 words.
    uint16_t fixedPoint;
    std::vector<uint8_t> stream;
    Bytes memory;      // the memory after the read
    int32_t result;
    int32_t consumed;  // stream bytes read
};

// Copies values only: positions of b that were marked as not mattering would become zeros that
// must match.
Bytes cat(Bytes a, const Bytes &b) {
    for (uint8_t v : b.data()) a.u8(v);
    return a;
}

std::vector<ReadCase> readCases() {
    std::vector<ReadCase> cases;
    // The expected memory is the same in both passes, since it holds native values; only the
    // stream bytes change with the order.
    for (bool big : {false, true}) {
        cases.push_back({"compound-file header prefix", kHeaderFormat, 1, big, 0, header(Packed(big)).data(),
                         header(Bytes()), 1, 76});
        cases.push_back({"directory entry", kEntryReadFormat, 1, big, 0, entryStream(big, "\x01\x02"),
                         entryMemory("\x01\x02"), 1, 126});
        cases.push_back({"C then L: three zeroed pad bytes", "CL", 1, big, 0, Packed(big).u8(9).u32(0x0A0B0C0D).data(),
                         Bytes().u8(9).zeros(3).u32(0x0A0B0C0D), 1, 5});
        cases.push_back({"C then S: the pad is left as it was", "CS", 1, big, 0, Packed(big).u8(9).u16(0x1234).data(),
                         Bytes().u8(9).u8(kUntouched).u16(0x1234), 1, 3});
        // The second record starts at offset 8, not 5, because the end of the first is padded to
        // the alignment of L.
        cases.push_back({"LC twice: each record padded to 8", "LC", 2, big, 0,
                         Packed(big).u32(1).u8(2).u32(3).u8(4).data(),
                         Bytes().u32(1).u8(2).zeros(3).u32(3).u8(4).zeros(3), 2, 10});
        // The stream takes 2 + 4 + 4 + 8 = 18 bytes. In memory L moves up to offset 4 and D to 16,
        // for 24 bytes in all.
        cases.push_back({"every kind in lower case", "sLfD", 1, big, 0,
                         Packed(big).u16(0xBEEF).u32(0xCAFEF00D).f32(1.5f).f64(-0.125).data(),
                         Bytes().u16(0xBEEF).zeros(2).u32(0xCAFEF00D).u32(bitsOf(1.5f)).zeros(4).f64(-0.125), 1, 18});
        // A 16.16 word is the value times 65536: 0x00018000 is 98304, or 1.5, and 0xFFFDC000 as a
        // signed word is -147456, or -2.25.
        cases.push_back({"floats as 16.16 words", "2F", 1, big, 1,
                         Packed(big).u32(0x00018000).u32(0xFFFDC000).data(), Bytes().u32(bitsOf(1.5f)).u32(bitsOf(-2.25f)), 1,
                         8});
        // The last C lies at offset 5, straight after the nested C; only the whole record is
        // padded, from 6 to 8.
        cases.push_back({"a nested structure is not padded at its end", "{LC}C", 1, big, 0,
                         Packed(big).u32(7).u8(1).u8(2).data(), Bytes().u32(7).u8(1).u8(2).zeros(2), 1, 6});
        // The outer structure starts at 4 and the inner one at 8, both aligned for L. L is at 12,
        // the next C at 16 and D at 24, which makes 32 bytes.
        cases.push_back({"nested structures align at their start", "C{C{SL}C}D", 1, big, 0,
                         Packed(big).u8(1).u8(2).u16(3).u32(4).u8(5).f64(6.0).data(),
                         Bytes().u8(1).zeros(3).u8(2).zeros(3).u16(3).zeros(2).u32(4).u8(5).zeros(7).f64(6.0), 1,
                         17});
        // The union starts at 8 for the sake of D and takes 8 bytes. The pad before it is zeroed,
        // but its own bytes are neither written nor read from the stream.
        cases.push_back({"a union is laid out and skipped", "C(L|D)C", 1, big, 0, Packed(big).u8(1).u8(2).data(),
                         cat(Bytes().u8(1).zeros(7), untouched(8)).u8(2).zeros(7), 1, 2});
        cases.push_back({"a leading union sets the record alignment", "(2L|C)S", 1, big, 0,
                         Packed(big).u16(0x0102).data(), cat(untouched(8), Bytes().u16(0x0102).zeros(2)), 1, 2});
        // In the first alternative the inner union takes 2 bytes and L is aligned to 4, giving 8,
        // the same as D.
        cases.push_back({"nested unions", "((S|C)L|D)C", 1, big, 0, Packed(big).u8(3).data(),
                         cat(untouched(8), Bytes().u8(3).zeros(7)), 1, 1});
        cases.push_back({"a stretch laid out but not transferred", "[2L]S", 1, big, 0, Packed(big).u16(0x0A0B).data(),
                         cat(untouched(8), Bytes().u16(0x0A0B).zeros(2)), 1, 2});
        // The second C follows at offset 1, so 0L does not align the position, yet the record is
        // still padded to 4.
        cases.push_back({"a count of 0 lays out nothing", "C0LC", 1, big, 0, Packed(big).u8(1).u8(2).data(),
                         Bytes().u8(1).u8(2).zeros(2), 1, 2});
        // The structure is read once, not three times, and the stretch takes 2 bytes, not 4.
        cases.push_back({"counts before groups have no effect", "3{S}2[S]", 1, big, 0, Packed(big).u16(5).data(),
                         cat(Bytes().u16(5), untouched(2)), 1, 2});
    }
    return cases;
}

GHANDLE openOver(MemoryImage &image, bool big, uint16_t fixedPoint) {
    GHANDLE s = image.open(QOR_MODE_READ);
    qorSetDataFormat(s, big ? QOR_BIG_ENDIAN : 0, fixedPoint);
    return s;
}

// The image carries the memory stream's end byte.
std::vector<uint8_t> withEndByte(std::vector<uint8_t> bytes) {
    bytes.push_back(0xFF);
    return bytes;
}

TEST(StructFormat, ReadsRecordsInBothByteOrders) {
    for (const ReadCase &c : readCases()) {
        SCOPED_TRACE(std::string(c.what) + (c.big ? " (big-endian)" : " (little-endian)") + ": " + c.format);
        MemoryImage image(withEndByte(c.stream));
        GHANDLE s = openOver(image, c.big, c.fixedPoint);
        ASSERT_NE(s, 0u);
        // Eight spare bytes follow the expected records, so that a write past their end shows up
        // as a changed kUntouched.
        std::vector<uint8_t> memory(c.memory.size() + 8, kUntouched);
        EXPECT_EQ(qorReadStruct(s, c.format, memory.data(), c.count), c.result);
        EXPECT_EQ(qorSeek(s, 0, 1), c.consumed);
        EXPECT_TRUE(c.memory.matches(std::vector<uint8_t>(memory.begin(), memory.begin() + c.memory.size())));
        EXPECT_EQ(std::vector<uint8_t>(memory.end() - 8, memory.end()), std::vector<uint8_t>(8, kUntouched))
            << "written beyond the records";
        qorClose(s);
    }
}

// The stream is a function of the byte order, so one row serves both passes. A result of 0 marks a
// refused format, whose expected bytes are compared all the same.
struct WriteCase {
    const char *what;
    const char *format;
    uint32_t count;
    Bytes memory;
    std::vector<uint8_t> (*stream)(bool big);
    int32_t result;
};

// Pads filled with 0x77 would show up in the stream if the writer sent them: CLSD takes 24 bytes
// of memory but 15 of the stream. In (L|D) the members are laid out one after the other, L at 0
// and D at 8, and both go out although the result is 0. P takes no room: the second S is read from
// offset 2.
const WriteCase kWriteCases[] = {
    {"compound-file header prefix", kHeaderFormat, 1, header(Bytes()),
     [](bool big) { return header(Packed(big)).data(); }, 1},
    {"directory entry with its last two bytes", kEntryWriteFormat, 1, entryMemory("\x01\x02\x03\x04"),
     [](bool big) { return entryStream(big, "\x01\x02\x03\x04"); }, 1},
    {"pads are skipped", "CLSD", 1, Bytes().u8(1).u8(0x77).u8(0x77).u8(0x77).u32(2).u16(3).zeros(6).f64(4.0),
     [](bool big) { return Packed(big).u8(1).u32(2).u16(3).f64(4.0).data(); }, 1},
    {"two records", "SC", 2, Bytes().u16(1).u8(2).u8(0x77).u16(3).u8(4).u8(0x77),
     [](bool big) { return Packed(big).u16(1).u8(2).u16(3).u8(4).data(); }, 2},
    {"a stretch not transferred", "[L]S", 1, Bytes().u32(9).u16(5).zeros(2),
     [](bool big) { return Packed(big).u16(5).data(); }, 1},
    {"the writer takes no union: its members go out as fields", "(L|D)", 1, Bytes().u32(6).zeros(4).f64(7.0),
     [](bool big) { return Packed(big).u32(6).f64(7.0).data(); }, 0},
    {"nor P", "SPS", 1, Bytes().u16(1).u16(2), [](bool big) { return Packed(big).u16(1).u16(2).data(); }, 0},
};

TEST(StructFormat, WritesRecordsPacked) {
    for (bool big : {false, true}) {
        for (const WriteCase &c : kWriteCases) {
            SCOPED_TRACE(std::string(c.what) + (big ? " (big-endian)" : " (little-endian)") + ": " + c.format);
            MemoryImage image({}, 64);
            GHANDLE s = image.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
            ASSERT_NE(s, 0u);
            qorSetDataFormat(s, big ? QOR_BIG_ENDIAN : 0, 0);
            EXPECT_EQ(qorWriteStruct(s, c.format, c.memory.data().data(), c.count), c.result);
            std::vector<uint8_t> expected = c.stream(big);
            // The position equals the packed size, so pads and untransferred stretches must not
            // advance the stream.
            EXPECT_EQ(qorSeek(s, 0, 1), int32_t(expected.size()));
            ASSERT_EQ(qorClose(s), 0);
            EXPECT_EQ(image.bytes(expected.size()), expected);
        }
    }
}

// Formats a function does not accept give 0, and the known items around
// the fault are transferred all the same; none reads past the format.
TEST(StructFormat, RefusedFormatsGiveZero) {
    struct Case {
        const char *format;
        Bytes memory;
    };
    // The stream is all ones, so an L that was read holds 0x01010101. The memory lists only the
    // bytes a row pins down. The count 4294967297 is 2^32 + 1: cut to 32 bits it would be 1 and
    // the read would succeed, so the expected 0 rules that out.
    const Case cases[] = {
        {"C L", Bytes().u8(1).zeros(3).u32(0x01010101)},
        {"CQ", Bytes().u8(1)},
        {"{L", Bytes().u32(0x01010101)},
        {"L}", Bytes().u32(0x01010101)},
        {"(L", Bytes().u8(kUntouched).u8(kUntouched).u8(kUntouched).u8(kUntouched)},
        {"L)", Bytes().u32(0x01010101)},
        {"{L)", Bytes().u32(0x01010101)},
        {"[L", Bytes().u8(kUntouched).u8(kUntouched).u8(kUntouched).u8(kUntouched)},
        {"C]", Bytes().u8(1)},
        {"C99999999999L", Bytes().u8(1)},
        {"C4294967297L", Bytes().u8(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        MemoryImage image(withEndByte(std::vector<uint8_t>(16, 1)));
        GHANDLE s = image.open(QOR_MODE_READ);
        std::vector<uint8_t> memory(16, kUntouched);
        EXPECT_EQ(qorReadStruct(s, c.format, memory.data(), 1), 0);
        EXPECT_TRUE(c.memory.matches(std::vector<uint8_t>(memory.begin(), memory.begin() + c.memory.size())));
        qorClose(s);
    }
    // Unions nested beyond measure are refused, not followed down.
    std::string deep(200, '(');
    MemoryImage image(withEndByte({1}));
    GHANDLE s = image.open(QOR_MODE_READ);
    uint8_t memory[16];
    EXPECT_EQ(qorReadStruct(s, deep.c_str(), memory, 1), 0);
    // A null format and null memory also give 0, on a stream that is open.
    EXPECT_EQ(qorReadStruct(s, nullptr, memory, 1), 0);
    EXPECT_EQ(qorReadStruct(s, "C", nullptr, 1), 0);
    qorClose(s);
}

// A record the stream cannot complete is not counted; a C item cut short
// fails like a typed one.
TEST(StructFormat, ShortStreamsFail) {
    struct Case {
        const char *format;
        uint32_t count;
        size_t available;
        int32_t result;
    };
    // One SL record takes 6 stream bytes, so two need 12. From 8 bytes the first record is
    // complete, yet the result is 0 and not 1: a shortfall fails the whole call.
    const Case cases[] = {
        {"4C", 1, 2, 0}, {"L", 1, 2, 0}, {"C2S", 1, 4, 0}, {"SL", 2, 8, 0}, {"SL", 2, 12, 2}, {"S", 3, 6, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " from " + std::to_string(c.available) + " bytes");
        MemoryImage image(withEndByte(std::vector<uint8_t>(c.available, 1)));
        GHANDLE s = image.open(QOR_MODE_READ);
        std::vector<uint8_t> memory(64);
        EXPECT_EQ(qorReadStruct(s, c.format, memory.data(), c.count), c.result);
        qorClose(s);
    }
}

TEST(StructFormat, PadWidthAndUnionSize) {
    struct Pad {
        const char *format;
        int32_t width;
    };
    // A format that opens with a structure or union gives the width of that group alone: {C}D
    // gives 1 despite the D, and (S|C)L gives 2 despite the L. An empty format gives 1, and an
    // unclosed group still counts its members.
    const Pad pads[] = {
        {"", 1}, {"8c16c", 1}, {"cs", 2}, {kHeaderFormat, 4}, {"CF", 4}, {kEntryReadFormat, 8},
        {"{C}D", 1}, {"{S{D}}C", 8}, {"(S|C)L", 2}, {"[d]", 8}, {"{L", 4},
    };
    for (const Pad &p : pads) EXPECT_EQ(GetPadWidth(p.format), p.width) << p.format;

    struct Union {
        const char *format;
        uint32_t size;
        size_t close;  // index of the closing ')' (or of the end)
    };
    // The size is that of the largest alternative, with pads between members but none at the end:
    // (C|(S|L)C) gives 4 + 1 = 5. A zero count adds nothing, and 2{C} counts as one C, so 3C
    // decides the last row.
    const Union unions[] = {
        {"(L|D)", 8, 4},       {"(2L|C)S", 8, 5},     {"(C|S)", 2, 4},   {"(C|(S|L)C)", 5, 9},
        {"(C|{SL})", 8, 7},    {"(CS|L)D", 4, 5},     {"(0D|C)", 1, 5},  {"(L", 4, 2},
        {"(3C|2{C}|S)", 3, 10},
    };
    for (const Union &u : unions) {
        // The start value matches no expected size, so a call that leaves size unset fails.
        uint32_t size = 0xDEAD;
        const char *close = GetUnionSize(u.format, &size);
        EXPECT_EQ(size, u.size) << u.format;
        // Both sides are character pointers, which EXPECT_EQ compares as addresses, so this checks
        // the position and not the text.
        EXPECT_EQ(close, u.format + u.close) << u.format;
    }
}

}  // namespace
