// Typed stream reads and writes in both byte orders, the fixed-point float
// forms, short reads and writes, the data format, and the byte-order stores.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/leak_check.h"
#include "support/stream_fixtures.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

using twem_test::MemoryImage;
using Bytes = std::vector<uint8_t>;

// Picks which of the stream calls a case goes through. The value's width is the same in memory and
// in the stream, so sizeOf serves for both.
enum class Type { Short, Long, Float, Double };

// Long and Float share the final 4, so an enumerator added without a branch here would silently
// count as 4 bytes wide.
size_t sizeOf(Type t) {
    return t == Type::Short ? 2 : t == Type::Double ? 8 : 4;
}

// Passes the call on to the reader for the type and hands its result back unchanged. The -2 after
// the switch is reached only by a value outside the enum and equals no count expected here, so it
// fails the test.
int32_t readTyped(Type t, GHANDLE s, void *out, uint32_t count) {
    switch (t) {
        case Type::Short: return qorReadShort(s, out, count);
        case Type::Long: return qorReadLong(s, out, count);
        case Type::Float: return qorReadFloat(s, out, count);
        case Type::Double: return qorReadDouble(s, out, count);
    }
    return -2;
}

int32_t writeTyped(Type t, GHANDLE s, const void *in, uint32_t count) {
    switch (t) {
        case Type::Short: return qorWriteShort(s, in, count);
        case Type::Long: return qorWriteLong(s, in, count);
        case Type::Float: return qorWriteFloat(s, in, count);
        case Type::Double: return qorWriteDouble(s, in, count);
    }
    return -2;
}

// One value and its bytes in the stream.
struct TypedCase {
    const char *what;
    Type type;
    // A format of 1 puts the most significant byte first. A fixedPoint of 1 changes only the Float
    // cases; the other types leave it at 0.
    uint16_t format, fixedPoint;
    // For writes, its length is also the whole capacity of the memory image.
    Bytes stream;
    uint64_t integer;  // Short and Long
    double real;       // Float and Double
};

// Gives the value as it lies in native memory. The same bytes are the expected result of a read
// and the input of a write, so comparisons are bit for bit and the tables hold on a host of either
// byte order.
Bytes valueBytes(const TypedCase &c) {
    Bytes v(sizeOf(c.type));
    if (c.type == Type::Short) {
        // Narrowing comes before the copy. Copying two bytes straight out of the 64-bit field
        // would take the wrong end of it on a big-endian host.
        auto x = uint16_t(c.integer);
        std::memcpy(v.data(), &x, 2);
    } else if (c.type == Type::Long) {
        auto x = uint32_t(c.integer);
        std::memcpy(v.data(), &x, 4);
    } else if (c.type == Type::Float) {
        // The reals used for Float, such as 1.5, -0.5 and 2.25, are exact in single precision, so
        // this conversion loses nothing and equality can be asked for.
        auto x = float(c.real);
        std::memcpy(v.data(), &x, 4);
    } else {
        std::memcpy(v.data(), &c.real, 8);
    }
    return v;
}

class StreamTypedTest : public twem_test::LeakCheckedTest {};

// Values whose reading and writing agree: each reads from its bytes and
// writes as them.
const TypedCase kBothWays[] = {
    {"short big-endian", Type::Short, 1, 0, {0x01, 0x02}, 0x0102, 0},
    {"short little-endian", Type::Short, 0, 0, {0x01, 0x02}, 0x0201, 0},
    {"short, any format but 1 is little-endian", Type::Short, 7, 0, {0x01, 0x02}, 0x0201, 0},
    {"long big-endian", Type::Long, 1, 0, {0x01, 0x02, 0x03, 0x04}, 0x01020304, 0},
    {"long little-endian", Type::Long, 0, 0, {0x01, 0x02, 0x03, 0x04}, 0x04030201, 0},
    {"float big-endian", Type::Float, 1, 0, {0x3F, 0xC0, 0x00, 0x00}, 0, 1.5},
    {"float little-endian", Type::Float, 0, 0, {0x00, 0x00, 0xC0, 0x3F}, 0, 1.5},
    {"double big-endian", Type::Double, 1, 0, {0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, 0, -3.141592653589793},
    {"double little-endian", Type::Double, 0, 0, {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0xC0}, 0, -3.141592653589793},
};

// The fixed-point forms: the reader takes a signed 16.16 word in the data
// format, the writer puts the fraction first, then the whole part, each
// most significant byte first whatever the data format.  They are not
// inverses of each other.
const TypedCase kFixedReads[] = {
    {"1.5 big-endian", Type::Float, 1, 1, {0x00, 0x01, 0x80, 0x00}, 0, 1.5},
    {"1.5 little-endian", Type::Float, 0, 1, {0x00, 0x80, 0x01, 0x00}, 0, 1.5},
    {"-0.5 big-endian", Type::Float, 1, 1, {0xFF, 0xFF, 0x80, 0x00}, 0, -0.5},
    {"flag 2 is not fixed-point", Type::Float, 1, 2, {0x3F, 0xC0, 0x00, 0x00}, 0, 1.5},
};
// For -1.5 the whole part is -1, stored as FF FF, not the -2 that rounding down would give; the
// half is 0x8000. For 2.25 the fraction is 0.25 * 65536 = 0x4000, followed by 00 02.
const TypedCase kFixedWrites[] = {
    {"1.5 big-endian", Type::Float, 1, 1, {0x80, 0x00, 0x00, 0x01}, 0, 1.5},
    {"1.5 little-endian", Type::Float, 0, 1, {0x80, 0x00, 0x00, 0x01}, 0, 1.5},
    {"-1.5", Type::Float, 0, 1, {0x80, 0x00, 0xFF, 0xFF}, 0, -1.5},
    {"2.25", Type::Float, 1, 1, {0x40, 0x00, 0x00, 0x02}, 0, 2.25},
};

void expectReads(const TypedCase &c) {
    SCOPED_TRACE(c.what);
    Bytes image = c.stream;
    image.push_back(0xFF);  // the image's end byte
    MemoryImage memory(image);
    GHANDLE s = memory.open(QOR_MODE_READ);
    // The format belongs to the open stream and starts as 0, 0, so it must be set after opening
    // and before the first typed call.
    qorSetDataFormat(s, c.format, c.fixedPoint);
    Bytes got(sizeOf(c.type));
    EXPECT_EQ(readTyped(c.type, s, got.data(), 1), 1);
    EXPECT_EQ(got, valueBytes(c));
    qorClose(s);
}

void expectWrites(const TypedCase &c) {
    SCOPED_TRACE(c.what);
    // There is room for exactly the expected bytes, so a writer that put out more than the value's
    // width could not report success.
    MemoryImage memory = MemoryImage::ofCapacity(uint32_t(c.stream.size()), 0);
    GHANDLE s = memory.open(QOR_MODE_CREATE);
    qorSetDataFormat(s, c.format, c.fixedPoint);
    Bytes value = valueBytes(c);
    EXPECT_EQ(writeTyped(c.type, s, value.data(), 1), 1);
    qorClose(s);
    EXPECT_EQ(memory.bytes(c.stream.size()), c.stream);
}

TEST_F(StreamTypedTest, ValuesTravelInTheDataFormat) {
    for (const TypedCase &c : kBothWays) {
        expectReads(c);
        expectWrites(c);
    }
}

TEST_F(StreamTypedTest, FixedPointFloats) {
    // Reading FF FF 80 00 gives the signed word -32768, and dividing by 65536 gives -0.5. Reads
    // and writes need separate tables, as 1.5 is read from 00 01 80 00 but written as 80 00 00 01.
    for (const TypedCase &c : kFixedReads) expectReads(c);
    for (const TypedCase &c : kFixedWrites) expectWrites(c);
}

// The returned counts are values, not bytes: three shorts take 6 bytes and two doubles 16, so the
// image has to take 22 bytes although its first capacity argument is 0.
TEST_F(StreamTypedTest, SeveralValuesInOneCall) {
    MemoryImage memory = MemoryImage::ofCapacity(0, 16);
    GHANDLE s = memory.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
    qorSetDataFormat(s, QOR_BIG_ENDIAN, 0);
    const uint16_t shorts[3] = {0x0102, 0x0304, 0x0506};
    EXPECT_EQ(qorWriteShort(s, shorts, 3), 3);
    const double doubles[2] = {1.0, -2.5};
    EXPECT_EQ(qorWriteDouble(s, doubles, 2), 2);
    // Reading and writing share one position, so the stream must go back to the start before the
    // values can be read again.
    EXPECT_EQ(qorSeek(s, 0, 0), 0);
    uint16_t shortsBack[3] = {};
    double doublesBack[2] = {};
    EXPECT_EQ(qorReadShort(s, shortsBack, 3), 3);
    EXPECT_EQ(qorReadDouble(s, doublesBack, 2), 2);
    EXPECT_EQ(std::memcmp(shorts, shortsBack, sizeof shorts), 0);
    EXPECT_EQ(doublesBack[0], 1.0);
    EXPECT_EQ(doublesBack[1], -2.5);
    qorClose(s);
    // The round trip alone would also pass if both directions ignored the format. The first six
    // bytes show that each short was swapped on its own, in array order.
    EXPECT_EQ(memory.bytes(6), (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
}

TEST_F(StreamTypedTest, AShortTypedReadConvertsNothing) {
    MemoryImage memory(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0xFF});
    GHANDLE s = memory.open(QOR_MODE_READ);
    qorSetDataFormat(s, QOR_BIG_ENDIAN, 0);
    // The fill shows which bytes the call touched. Five bytes arrive for three shorts, so the
    // result is 0 even though two whole values came in, and they stay in stream order: 01 02 is
    // not turned into a native 0x0102.
    uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(qorReadShort(s, out, 3), 0);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0xEE})) << "the bytes as they came";
    // The failed read above still used up its five bytes, so nothing is left for this one.
    EXPECT_EQ(qorReadLong(s, out, 1), 0) << "at the end";
    qorClose(s);
}

TEST_F(StreamTypedTest, ATypedWriteStopsAtTheFirstValueThatDoesNotFit) {
    MemoryImage memory = MemoryImage::ofCapacity(5, 0);  // two shorts and one byte
    GHANDLE s = memory.open(QOR_MODE_CREATE);
    const uint16_t values[3] = {1, 2, 3};
    // Two shorts take 4 of the 5 bytes and the third needs 2. The result is 0, not the 2 values
    // that did fit, so a caller cannot learn from it how far the write got.
    EXPECT_EQ(qorWriteShort(s, values, 3), 0) << "the third value is cut short";
    // At most one byte of room is left and a long needs four. The array holds six bytes, so
    // reading four from it stays in bounds.
    EXPECT_EQ(qorWriteLong(s, values, 1), 0);
    qorClose(s);
    // A zero handle gives a count of 0 in both directions, and with it the null buffer is accepted
    // too.
    EXPECT_EQ(qorWriteShort(0, values, 1), 0);
    EXPECT_EQ(qorReadShort(0, nullptr, 1), 0);
}

TEST_F(StreamTypedTest, TheDataFormatIsKeptPerStream) {
    MemoryImage memory(Bytes{0xFF});
    GHANDLE s = memory.open(QOR_MODE_READ);
    // The 9s differ from every value expected below, so the checks pass only if the getter really
    // stores both results.
    uint16_t format = 9, fixedPoint = 9;
    EXPECT_EQ(qorGetDataFormat(s, &format, &fixedPoint), 0);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(fixedPoint, 0);
    EXPECT_EQ(qorSetDataFormat(s, 1, 1), 0);
    EXPECT_EQ(qorGetDataFormat(s, &format, &fixedPoint), 0);
    EXPECT_EQ(format, 1);
    EXPECT_EQ(fixedPoint, 1);
    qorClose(s);
}

// The count may differ from the value's own four bytes. With 2, only the low half 0x0304 is
// stored, as 04 03 or 03 04. With 6, the two extra zero bytes go at the most significant end: last
// in little-endian order, first in big-endian order.
TEST_F(StreamTypedTest, ByteOrderStores) {
    struct Case {
        uint32_t count;
        Bytes le, be;
    };
    const Case cases[] = {
        {4, {0x04, 0x03, 0x02, 0x01}, {0x01, 0x02, 0x03, 0x04}},
        {2, {0x04, 0x03}, {0x03, 0x04}},
        {1, {0x04}, {0x04}},
        {6, {0x04, 0x03, 0x02, 0x01, 0x00, 0x00}, {0x00, 0x00, 0x01, 0x02, 0x03, 0x04}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        // One byte more than the count is set aside as a guard; it must still be 0xEE afterwards.
        Bytes le(c.count + 1, 0xEE), be(c.count + 1, 0xEE);
        qorNativeToLE(le.data(), 0x01020304, c.count);
        qorNativeToBE(be.data(), 0x01020304, c.count);
        Bytes wantLe = c.le, wantBe = c.be;
        wantLe.push_back(0xEE);
        wantBe.push_back(0xEE);
        EXPECT_EQ(le, wantLe);
        EXPECT_EQ(be, wantBe);
    }
}

}  // namespace
