// The message and application data elements in both encodings, and the
// chart remapping of application data: references rewritten into a device's
// indexes (the emulator's context on an indexed driver), registered in the
// emulator's palette and font table (the producer's context in front of the
// emulator), the chart's own table records dropped or sent on, the chart
// flags, records too short for their type, and every allocation failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/leak_check.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::EncodingDriver;
using twem_test::RecordingDriver;

// The identifier under which CApplData treats a record as chart data. It is the default in send
// and applData, and other identifiers such as 7 and -1100 go out untouched.
constexpr int32_t kChartId = -1101;

// An integer slot that reads as value at integer precision 16 or 32.
CgiIntSlot integer(int32_t value) {
    // The slot is zeroed first, so the bytes outside i32 have a defined value too.
    CgiIntSlot slot{};
    slot.i32 = value;
    return slot;
}

// A byte or a u16 (host order, any alignment) set in a payload.
struct Put {
    // Offset from the start of the payload, not of the record. chart adds the 4 header bytes, so a
    // put at 1 lands in record[5].
    uint16_t at;
    uint16_t value;
    // When false, just the low byte of value is stored.
    bool word = false;
};

// A chart record: type, payload length, a zero payload of size bytes with
// the puts applied.
using Puts = std::vector<Put>;

// count bytes of value, stride apart from at; then the other puts.
Puts run(uint16_t at, uint16_t count, uint16_t stride, uint8_t value, Puts more = {}) {
    // The extra puts come last so that they can overwrite bytes of the run. For example run(2, 48,
    // 4, 3, {{190, 0}}) sets +2, +6 and so on up to 2 + 47 * 4 = 190, and then the last one
    // becomes 0.
    Puts puts;
    for (uint16_t i = 0; i < count; ++i) puts.push_back({uint16_t(at + i * stride), value});
    puts.insert(puts.end(), more.begin(), more.end());
    return puts;
}

// Builds the 4-byte header (type, then payload length, both u16 in host order) and the payload
// behind it. chart(1006, 2, {{1, 3}}) gives the six bytes EE 03 02 00 00 03. Offsets are not
// checked: a byte put must lie below size, and a word put needs two bytes there.
std::vector<uint8_t> chart(uint16_t type, uint16_t size, const Puts &puts = {}) {
    std::vector<uint8_t> record(4 + size_t(size));
    std::memcpy(record.data(), &type, 2);
    std::memcpy(record.data() + 2, &size, 2);
    // Applied in order, so a later put wins over an earlier one at the same offset. memcpy is used
    // for words because some cases place them at odd addresses.
    for (const Put &p : puts) {
        if (p.word) std::memcpy(record.data() + 4 + p.at, &p.value, 2);
        else record[4 + p.at] = uint8_t(p.value);
    }
    return record;
}

// A chart colour table record of 3-byte colours, with the producer's trailer.
std::vector<uint8_t> colourRecord(const std::vector<std::array<uint8_t, 3>> &colours) {
    // The payload length is the 2-byte count, 3 bytes a colour and the 4-byte trailer. Four
    // colours give 3 * 4 + 6 = 18, a record of 22 bytes.
    Bytes b = Bytes().u16(1560).u16(uint16_t(3 * colours.size() + 6)).u16(uint16_t(colours.size()));
    for (const auto &c : colours) b.u8(c[0]).u8(c[1]).u8(c[2]);
    b.zeros(4);
    return b.data();
}

// A chart font list record of 65-byte name slots.
std::vector<uint8_t> fontRecord(const std::vector<std::string> &names) {
    // The payload length is the 2-byte count, 65 bytes a name and a 66-byte trailer, so three
    // names give 263. A name may have at most 64 characters to keep a terminating zero in its
    // slot, and above 65 the subtraction in the padding would wrap.
    Bytes b = Bytes().u16(1561).u16(uint16_t(65 * names.size() + 68)).u16(uint16_t(names.size()));
    for (const std::string &n : names) b.text(n).zeros(65 - n.size());
    b.zeros(66);
    return b.data();
}

// The record is taken by non-const reference because CApplData may rewrite references in the
// caller's bytes, and tests compare the record afterwards. The length is passed as 16 bits signed,
// so a record must stay below 32768 bytes; the largest built here has 2096.
CGIHANDLE send(CGIHANDLE h, std::vector<uint8_t> &record, int32_t id = kChartId) {
    CgiIntSlot slot = integer(id);
    return CApplData(h, &slot, int16_t(record.size()), record.data());
}

// The application data element of a record as the driver receives it.
Bytes applData(Bytes header, const std::vector<uint8_t> &record, int32_t id = kChartId) {
    // The operands are the 4-byte identifier, a 4-byte record length and the record itself. This
    // is where the 8 + record.size() in the element lengths comes from.
    return header.i32(id).u32(uint32_t(record.size())).text(std::string(record.begin(), record.end()));
}
Bytes applData20(const std::vector<uint8_t> &record, int32_t id = kChartId) {
    return applData(twem_test::element(0x702, uint32_t(8 + record.size())), record, id);
}

// One expected byte pattern serves both encodings: code, operand length, 8 header bytes that are
// not compared, then the operands. A difference between the encodings would therefore fail one of
// the two passes.
TEST(External, MessageAndApplicationDataAreTheSameInBothEncodingsAndUncounted) {
    // The first two bytes read as 0x0618, which is 1560, the type colourRecord uses. Under another
    // identifier that must not matter. It is static so that the captureless lambda below can use
    // it.
    static uint8_t tableLike[] = {0x18, 0x06, 1, 0, 9, 9};  // starts like a chart colour table
    struct Case {
        const char *what;
        std::function<void(CGIHANDLE)> write;
        uint32_t code;
        Bytes operands;
        // The exact value of the context's chartFlags after the write, not a mask.
        uint8_t chartFlags;
    };
    // In the message case the two bytes after the 16-bit flag are padding and are not compared. In
    // the last case the data length 6 is the 4-byte record header plus a 2-byte payload.
    const Case cases[] = {
        {"message: the flag as an enumerated value, then the text", [](CGIHANDLE h) { CMsg(h, 1, "hello"); }, 0x701,
         Bytes().i16(1).any(2).u32(5).text("hello"), 0},
        {"application data: the identifier, then the data record",
         [](CGIHANDLE h) {
             static char data[] = "xyz";
             CgiIntSlot id = integer(7);
             CApplData(h, &id, 3, data);
         },
         0x702, Bytes().i32(7).u32(3).text("xyz"), 0},
        {"another identifier is never a chart record, whatever its first bytes",
         [](CGIHANDLE h) {
             CgiIntSlot id = integer(-1100);
             CApplData(h, &id, int16_t(sizeof tableLike), tableLike);
         },
         0x702, Bytes().i32(-1100).u32(6).u16(1560).u16(1).u16(0x909), 0},
        {"a chart record of a type without references passes, marking chart data seen",
         [](CGIHANDLE h) {
             auto record = chart(4242, 2, {{0, 7}});
             send(h, record);
         },
         0x702, Bytes().i32(kChartId).u32(6).u16(4242).u16(2).u8(7).u8(0), 0x4},
    };
    for (bool is20 : {true, false}) {
        EncodingDriver driver(is20);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (is20 ? " (2.0)" : " (1.x)"));
            // A new handle for each case, so that chart flags or a pending error left by one case
            // cannot show up in the next.
            BoundHandle handle(driver);
            ASSERT_EQ(handle.context()->encoding20, is20 ? 1u : 0u);
            uint16_t counters[kUseCounterCount];
            // Copied after binding, so the comparison below covers just the one element written by
            // the case.
            std::memcpy(counters, handle.context()->useCounters, sizeof counters);
            // What binding wrote lies before this mark and is left out of the comparison.
            size_t mark = driver.writes().size();
            c.write(handle.get());
            Bytes expected = Bytes().i32(int32_t(c.code)).u32(uint32_t(c.operands.size())).any(8);
            std::vector<uint8_t> operands = c.operands.data();
            expected.text(std::string(operands.begin(), operands.end()));
            EXPECT_TRUE(expected.matches(twem_test::writtenSince(driver, mark)));
            EXPECT_EQ(std::memcmp(counters, handle.context()->useCounters, sizeof counters), 0) << "nothing counted";
            EXPECT_EQ(handle.context()->chartFlags, c.chartFlags);
            EXPECT_EQ(handle.context()->pendingError, 0);
        }
    }
    EXPECT_EQ(tableLike[4], 9) << "the caller's data is left alone";
}

// The chart's colours (rows 0 to 3) and the picture palette the emulator has
// sent them in: row 0 is index 2, row 1 is 3, row 2 is 0, row 3 is 1.
const std::vector<std::array<uint8_t, 3>> kChartColours = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {10, 20, 30}};
// No colour has the same position here as in kChartColours, so a reference that was not rewritten
// cannot pass for a rewritten one.
const std::vector<std::array<uint8_t, 3>> kPalette = {{0, 0, 200}, {10, 20, 30}, {200, 0, 0}, {0, 200, 0}};
// The chart's fonts and the emulator's font table (1-based): "Times" is 3,
// "Arial" 2; "Nowhere" is not there, which reads as 1.
const std::vector<std::string> kChartFonts = {"Times", "Arial", "Nowhere"};
// References in a record are 0-based, so the value written is the table index less 1. Name 0,
// "Times", becomes 2; name 1, "Arial", stays 1; name 2, "Nowhere", reads as 1 and becomes 0.
const char *const kFontTable[] = {"Zapf", "Arial", "Times"};

// A host bound through the emulator to a recording driver; the emulator's
// context on that driver is the one that rewrites references.
class ChartTest : public twem_test::LeakCheckedTest {
protected:
    // The support callback has to be in place before C_Init binds the driver. The emulator's block
    // and its second context exist only after that call, so they are fetched next, and the
    // selection modes are set last on that context.
    void SetUp() override {
        twem_test::LeakCheckedTest::SetUp();
        driver_.fillSupport = [](CgiSupportBlock *block, uint8_t *) {
            // The driver does the modes asked for and the emulator records nothing.
            block->word[38] = 0xFFFFFFFFu;
            block->word[39] = 0xFFFFFFFFu;
        };
        h_ = C_OpenCGI();
        ASSERT_EQ(C_Init(h_, 0, 0, 0, 0, driver_.desc()), 0);
        e_ = lpEmulData;
        ASSERT_NE(e_, nullptr);
        second_ = e_->second;
        // Set by hand, so that tests can send elements as if inside a picture body without writing
        // the begin elements first.
        e_->state = EMUL_STATE_PICTURE_BODY;
        CSetColrSelMode(second_, 0);  // an indexed device unless a test says otherwise
        CSetFontSelMode(second_, 0);
    }
    // The handler table is put back first, because CollectTest points it at rows inside the
    // fixture and closing the handle may still go through it. The base class comes last, once the
    // handle has given up its memory.
    void TearDown() override {
        twemEmulatorHandlerSeam = saved_;
        C_Term(h_);
        C_CloseCGI(h_);
        twem_test::LeakCheckedTest::TearDown();
    }
    // The picture palette and font table of kPalette and kFontTable.
    void seedEmulatorTables() {
        // Colours and fonts are added in list order, so positions follow from what was there
        // before. On empty tables kPalette takes indexes 0 to 3; after 288 other colours it takes
        // 288 to 291.
        for (const auto &c : kPalette) {
            CgiDirectColour colour{};
            _Vcd_to_Ccd(second_, c.data(), &colour);
            AddColr(second_, &colour);
        }
        for (const char *name : kFontTable) AddFont(second_, name);
    }
    // Sends the chart tables on the emulator's context; a copy of each record.
    void sendChartTables() {
        auto colours = colourRecord(kChartColours);
        auto fonts = fontRecord(kChartFonts);
        send(second_, colours);
        send(second_, fonts);
    }
    std::vector<uint8_t> sentSince(size_t mark) const { return twem_test::writtenSince(driver_, mark); }

    RecordingDriver driver_{CGI_DRIVER_KIND2};
    CGIHANDLE h_ = nullptr;
    EmulData *e_ = nullptr;
    CgiContext *second_ = nullptr;
    // Copied when the fixture is constructed, before SetUp of a derived class can replace the
    // table.
    EmulHandlerTable saved_ = twemEmulatorHandlerSeam;
};

// Both colours of every item of the six groups of type 710, then the puts.
Puts items710(uint8_t colour, Puts more) {
    // Groups are 348 bytes apart and items 24, the first item being at +112. The last item starts
    // at 5 * 348 + 112 + 9 * 24 = 2068, so its colours are at 2070 and 2074 and it ends at 2092.
    // The other puts come last and can replace a colour set by the loops.
    Puts puts;
    for (uint16_t g = 0; g < 6; ++g) {
        for (uint16_t i = 0; i < 10; ++i) {
            const uint16_t item = uint16_t(g * 348 + 112 + i * 24);
            puts.push_back({uint16_t(item + 2), colour});
            puts.push_back({uint16_t(item + 6), colour});
        }
    }
    puts.insert(puts.end(), more.begin(), more.end());
    return puts;
}

// Each record is checked twice: in the caller's buffer, which must hold the rewritten references,
// and in the bytes the driver received, which must be the same. Records too short for their layout
// must come through both ways unchanged.
TEST_F(ChartTest, AnIndexedDeviceGetsItsOwnIndexesInPlace) {
    seedEmulatorTables();
    size_t mark = driver_.writes().size();
    sendChartTables();
    EXPECT_TRUE(sentSince(mark).empty()) << "the chart's table records are dropped";
    ASSERT_EQ(second_->chartColourTable.count, 4);
    ASSERT_EQ(second_->chartFontList.count, 3);

    struct Case {
        const char *what;
        // As the caller sends it, with references to rows of kChartColours and names of
        // kChartFonts.
        std::vector<uint8_t> record;
        std::vector<uint8_t> expected;
    };
    // In the 65-byte record of type 800, the count 2 is at +10 and the string "abcd" runs from +12
    // with its zero at +16, so the items start at +17 and +41. In the first, the colour at +19 is
    // 0xFF and stays, the one at +23 goes from row 2 to index 0, and the flag 0xFF at +35 lets the
    // font at +37 go from 0 to 2. In the second, the flag at +59 is 0, so the font 5 at +61 is
    // kept. With 64 bytes the second item does not fit and nothing is rewritten.
    const Case cases[] = {
        {"a single colour reference", chart(1006, 2, {{1, 3}}), chart(1006, 2, {{1, 1}})},
        {"references equal to the count or above become 0; single ones are taken even at 0xFF",
         chart(1110, 4, {{2, 4}, {3, 0xFF}}), chart(1110, 4, {{2, 0}, {3, 0}})},
        {"16-byte items: the colour always, the font after its 0xFF flag, by the low byte",
         chart(712, 56,
               {{16, 0}, {18, 0xFF}, {20, 2, true}, {32, 3}, {36, 1, true}, {48, 0xFF}, {50, 0xFF}, {52, 0x0100, true}}),
         chart(712, 56,
               {{16, 2}, {18, 0xFF}, {20, 0, true}, {32, 1}, {36, 1, true}, {48, 0}, {50, 0xFF}, {52, 2, true}})},
        {"24-byte items after an odd-length string, at odd addresses; 0xFF colours kept",
         chart(800, 65,
               {{10, 2}, {12, 'a'}, {13, 'b'}, {14, 'c'}, {15, 'd'}, {19, 0xFF}, {23, 2}, {35, 0xFF}, {37, 0, true},
                {43, 1}, {47, 0xFF}, {61, 5, true}}),
         chart(800, 65,
               {{10, 2}, {12, 'a'}, {13, 'b'}, {14, 'c'}, {15, 'd'}, {19, 0xFF}, {23, 0}, {35, 0xFF}, {37, 2, true},
                {43, 3}, {47, 0xFF}, {61, 5, true}})},
        {"three 52-byte blocks",
         chart(914, 156,
               {{30, 0}, {34, 0xFF}, {46, 0xFF}, {48, 0, true}, {82, 3}, {86, 1}, {100, 7, true}, {134, 9}, {138, 2},
                {150, 0xFF}, {152, 2, true}}),
         chart(914, 156,
               {{30, 2}, {34, 0xFF}, {46, 0xFF}, {48, 2, true}, {82, 1}, {86, 3}, {100, 7, true}, {134, 0}, {138, 0},
                {150, 0xFF}, {152, 0, true}})},
        {"a font reference without a flag, then the colour", chart(1563, 13, {{4, 0, true}, {12, 3}}),
         chart(1563, 13, {{4, 2, true}, {12, 1}})},
        {"every 4 bytes from +2 to +190", chart(1108, 191, run(2, 48, 4, 3, {{190, 0}})),
         chart(1108, 191, run(2, 48, 4, 1, {{190, 2}}))},
        {"one at +2, then every 48 bytes up to +480", chart(1212, 481, run(48, 10, 48, 3, {{2, 1}, {480, 0}})),
         chart(1212, 481, run(48, 10, 48, 1, {{2, 3}, {480, 2}}))},
        {"the last item of the sixth group ends at +2092",
         chart(710, 2092, items710(0xFF, {{2070, 3}, {2086, 0xFF}, {2088, 0, true}})),
         chart(710, 2092, items710(0xFF, {{2070, 1}, {2086, 0xFF}, {2088, 2, true}}))},
        {"a record one byte short of its type's layout is left alone", chart(1212, 480, {{2, 1}, {48, 0}}),
         chart(1212, 480, {{2, 1}, {48, 0}})},
        {"the sixth group one byte short", chart(710, 2091, {{114, 3}}), chart(710, 2091, {{114, 3}})},
        {"items running past the record", chart(800, 64, {{10, 2}, {12, 'a'}, {13, 'b'}, {14, 'c'}, {15, 'd'}, {19, 3}}),
         chart(800, 64, {{10, 2}, {12, 'a'}, {13, 'b'}, {14, 'c'}, {15, 'd'}, {19, 3}})},
        {"a string without its terminator", chart(800, 13, {{10, 1}, {12, 'a'}}), chart(800, 13, {{10, 1}, {12, 'a'}})},
        {"a record shorter than its header", {0xEE, 0x03, 0}, {0xEE, 0x03, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the send overwrites it and the case is const.
        std::vector<uint8_t> record = c.record;
        mark = driver_.writes().size();
        send(second_, record);
        EXPECT_TRUE(Bytes().text(std::string(c.expected.begin(), c.expected.end())).matches(record))
            << "rewritten in place";
        EXPECT_TRUE(applData20(c.expected).matches(sentSince(mark)));
    }
}

// Colours and fonts are decided separately, each by its own selection mode. With mode 0 the
// chart's table is dropped and references are rewritten; with the other modes used here the table
// goes on to the driver and valid references keep their value.
TEST_F(ChartTest, TheGrantedModesDecideWhatIsRewrittenAndDropped) {
    seedEmulatorTables();
    struct Case {
        const char *what;
        // 0 selects by index; 1 and 3 stand for modes in which the device is not indexed.
        int16_t colourMode, fontMode;
        bool coloursSent, fontsSent;
        uint8_t colour;  // row 3 becomes
        // The full 16 bits are compared: 0x0101 is reduced to its low byte 1 and becomes 1 with
        // indexed fonts, but keeps its high byte when fonts go by name.
        uint16_t font;   // name 1 (high byte 1) becomes
    };
    const Case cases[] = {
        {"indexed colours and fonts", 0, 0, false, false, 1, 1},
        {"direct colours, fonts by name", 1, 1, true, true, 3, 0x0101},
        {"indexed colours, fonts by name", 0, 1, false, true, 1, 0x0101},
        {"colour specs, indexed fonts", 3, 0, true, false, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CSetColrSelMode(second_, c.colourMode);
        CSetFontSelMode(second_, c.fontMode);
        auto colours = colourRecord(kChartColours);
        auto fonts = fontRecord(kChartFonts);
        size_t mark = driver_.writes().size();
        send(second_, colours);
        // An element that is sent adds one entry to the driver's writes and a dropped one adds
        // none.
        EXPECT_EQ(driver_.writes().size(), mark + (c.coloursSent ? 1 : 0));
        mark = driver_.writes().size();
        send(second_, fonts);
        EXPECT_EQ(driver_.writes().size(), mark + (c.fontsSent ? 1 : 0));

        auto record = chart(1564, 13, {{4, 0x0101, true}, {12, 3}});
        send(second_, record);
        // Payload +12 behind the 4-byte header; the font word read below is payload +4, at record
        // offset 8.
        EXPECT_EQ(record[16], c.colour);
        uint16_t font;
        std::memcpy(&font, record.data() + 8, 2);
        EXPECT_EQ(font, c.font);
        // Colour 4 equals the number of colours, and the low byte of 0x0203 is 3, the number of
        // fonts, so both are the first value out of range.
        auto beyond = chart(1564, 13, {{4, 0x0203, true}, {12, 4}});
        send(second_, beyond);
        EXPECT_EQ(beyond, chart(1564, 13)) << "references past the tables become 0 in every mode";
    }
}

// The map is its own inverse, which shows a double application: 2 goes to 297, and a second pass
// would bring it back to 2. Applied once, the byte stored is 297 - 256 = 41.
TEST_F(ChartTest, AReducedColourTableMovesTheDeviceIndexOnce) {
    seedEmulatorTables();
    sendChartTables();
    // The remap of a 300-colour table: index i went to 299 - i.
    auto *remap = static_cast<uint32_t *>(qorPtrGlobalAlloc(301 * sizeof(uint32_t)));
    // The block comes from the library's own allocator because the context takes it over; the test
    // does not free it.
    ASSERT_NE(remap, nullptr);
    for (uint32_t i = 0; i <= 300; ++i) remap[i] = 299 - i;
    second_->colourRemapTable = remap;
    // With remapActive 0 the table is present but must be ignored, so the plain palette index 2 is
    // expected.
    for (uint32_t active : {0u, 1u}) {
        SCOPED_TRACE(active);
        second_->remapActive = active;
        auto record = chart(1006, 2, {{1, 0}});  // row 0: palette index 2
        send(second_, record);
        EXPECT_EQ(record[5], active ? uint8_t(297) : 2);
    }
}

TEST_F(ChartTest, APaletteIndexAbove255PassesTheRemapWhole) {
    // 288 other colours first put the chart's row 0, (200, 0, 0), at
    // palette index 290; the remap halves every index.
    for (uint32_t k = 0; k < 288; ++k) {
        // Green is 100 in each of these and in no colour of kPalette, and blue changes from 1 to 2
        // when red wraps at k = 256. The 288 colours are thus distinct and none is taken for one
        // of the chart's.
        const uint8_t rgb[3] = {uint8_t(k & 0xFF), 100, uint8_t(1 + (k >> 8))};
        CgiDirectColour colour{};
        _Vcd_to_Ccd(second_, rgb, &colour);
        AddColr(second_, &colour);
    }
    // Has to follow the filler colours: kPalette then starts at 288, and (200, 0, 0), its third
    // entry, lands at 290.
    seedEmulatorTables();
    sendChartTables();
    auto *remap = static_cast<uint32_t *>(qorPtrGlobalAlloc(301 * sizeof(uint32_t)));
    ASSERT_NE(remap, nullptr);
    for (uint32_t i = 0; i <= 300; ++i) remap[i] = i / 2;
    second_->colourRemapTable = remap;
    second_->remapActive = 1;
    auto record = chart(1006, 2, {{1, 0}});
    send(second_, record);
    // Cutting the index to a byte before the remap would give 34 and then 17; the remap has to see
    // 290 and give 290 / 2 = 145, which fits a byte.
    EXPECT_EQ(record[5], 145) << "index 290 remapped, not its low byte 34";
}

TEST_F(ChartTest, TablesBeingSentAreNotRemapped) {
    sendChartTables();
    // Bit 0x2 says that the context is sending its own tables. While it is set, a table record
    // must go out even to an indexed device and must not replace the stored table.
    second_->chartFlags |= 0x2;
    auto colours = colourRecord({{1, 2, 3}});
    size_t mark = driver_.writes().size();
    send(second_, colours);
    EXPECT_TRUE(applData20(colourRecord({{1, 2, 3}})).matches(sentSince(mark))) << "written, not dropped";
    EXPECT_EQ(second_->chartColourTable.count, 4) << "and not read";
    second_->chartFlags &= uint8_t(~0x2);
}

// What reaches the emulator as application data from the producer.
std::vector<std::vector<uint8_t>> applicationData;
// Stands in for the emulator's handler of element 0x702. It copies the header and operands, since
// the tests compare them after the send has returned, and hands the element back unchanged. It is
// a plain function pointer without a fixture to store into, hence the vector at namespace scope.
CgiElementBuffer *recordApplicationData(CgiElementBuffer *element) {
    auto *bytes = reinterpret_cast<const uint8_t *>(element);
    applicationData.emplace_back(bytes, bytes + CGI_ELEMENT_HEADER_SIZE + element->length);
    return element;
}

// The producer's context, which collects chart colours and fonts.
class CollectTest : public ChartTest {
protected:
    // The base SetUp runs first, so binding uses the normal handlers. The rows are then copied
    // with the application data handler exchanged, and the emulator is pointed at the copy.
    void SetUp() override {
        ChartTest::SetUp();
        for (uint32_t i = 0; i < saved_.count; ++i) {
            rows_[i] = saved_.rows[i];
            if (rows_[i].code == 0x702) rows_[i].handler = &recordApplicationData;
        }
        twemEmulatorHandlerSeam = {rows_.data(), saved_.count};
        // The vector outlives the fixture, so elements from an earlier test have to be removed.
        applicationData.clear();
    }
    // The element the producer wrote for a record, as the emulator got it.
    static Bytes element(const std::vector<uint8_t> &record) {
        return applData(Bytes().i32(0x702).u32(uint32_t(8 + record.size())).any(8), record);
    }
    std::vector<std::array<uint8_t, 3>> picturePalette() const {
        std::vector<std::array<uint8_t, 3>> colours(e_->palettes.picture.count);
        // Palette entries are packed 3-byte colours, the same layout as the array elements, so
        // they are copied in one block. An empty palette skips the copy, as there may be no
        // storage to read.
        if (!colours.empty()) std::memcpy(colours.data(), e_->palettes.picture.rgb, 3 * colours.size());
        return colours;
    }
    std::array<EmulFuncEntry, kEmulFuncRows> rows_{};
};

// Type 508 makes the producer send its collected tables after the record itself. The order is
// fixed (record, colours, fonts), and a table goes out only if its kind is selected by index.
TEST_F(CollectTest, ASendRecordIsFollowedByTheTablesOfAnIndexedProducer) {
    const std::vector<std::array<uint8_t, 3>> colours = {{1, 2, 3}, {250, 128, 0}};
    const std::vector<std::string> fonts = {"Times", "Helvetica"};
    struct Case {
        const char *what;
        int16_t colourMode, fontMode;
        bool colourTable, fontList;
    };
    const Case cases[] = {
        {"indexed colours and fonts: the record, the colours, the fonts", 0, 0, true, true},
        {"direct colours: only the fonts", 1, 0, false, true},
        {"fonts by name: only the colours", 0, 1, true, false},
        {"neither: the record alone", 1, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto colourTable = colourRecord(colours);
        auto fontList = fontRecord(fonts);
        send(h_, colourTable);
        send(h_, fontList);
        ASSERT_EQ(applicationData.size(), 2u) << "the producer keeps its table records";
        // The modes change after the tables have gone in, so the cases differ just in what follows
        // the trigger. They return to 0 at the end of each round for the next one.
        CSetColrSelMode(h_, c.colourMode);
        CSetFontSelMode(h_, c.fontMode);
        applicationData.clear();

        auto trigger = chart(508, 4, {{0, 9}});
        send(h_, trigger);
        std::vector<Bytes> expected = {element(chart(508, 4, {{0, 9}}))};
        if (c.colourTable) expected.push_back(element(colourRecord(colours)));
        if (c.fontList) expected.push_back(element(fontRecord(fonts)));
        ASSERT_EQ(applicationData.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(expected[i].matches(applicationData[i])) << i;
        // A bit left set would make later table records pass unread.
        EXPECT_EQ(h_->chartFlags & 0x2, 0) << "sending is over";
        CSetColrSelMode(h_, 0);
        CSetFontSelMode(h_, 0);
        applicationData.clear();
    }
}

// The producer's references keep pointing into the chart's table; what changes is the emulator's
// palette and font table. Colours register as 2, 0, 3, 1, the second 0 adding nothing, which gives
// 30, 10, 40, 20. Fonts register as 2, 0, 1, so "C" is 1, "A" 2 and "B" 3.
TEST_F(CollectTest, ReferencesRegisterInOrderAndStayAsTheyAre) {
    auto colourTable = colourRecord({{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}});
    auto fontList = fontRecord({"A", "B", "C"});
    send(h_, colourTable);
    send(h_, fontList);
    // Sending the tables alone registers nothing; colours enter the palette when a record refers
    // to them.
    ASSERT_TRUE(picturePalette().empty());

    // Block by block the six colours (0xFF skipped), then the three fonts.
    auto blocks = chart(914, 156,
                        {{30, 2}, {34, 0}, {46, 0xFF}, {48, 2, true}, {82, 0xFF}, {86, 3}, {98, 0xFF}, {100, 0, true},
                         {134, 1}, {138, 0}, {150, 0xFF}, {152, 1, true}});
    const auto unchanged = blocks;
    send(h_, blocks);
    EXPECT_EQ(blocks, unchanged);
    EXPECT_EQ(picturePalette(), (std::vector<std::array<uint8_t, 3>>{{30, 0, 0}, {10, 0, 0}, {40, 0, 0}, {20, 0, 0}}));
    for (auto [name, index] : {std::pair{"C", 1u}, {"A", 2u}, {"B", 3u}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetFontIndex(h_, name).u16, index);
    }
    // A reference past the table still becomes 0 and registers nothing.
    auto beyond = chart(1006, 2, {{1, 4}});
    send(h_, beyond);
    EXPECT_EQ(beyond, chart(1006, 2));
    EXPECT_EQ(picturePalette().size(), 4u);
}

// The steps form one sequence and each relies on the flags left by the one before. Bit 0x1 is set
// while a chart is open, 0x4 once chart data has been seen, and 0x8 when the picture has ended but
// its cleanup waits for a chart end. That chart end then clears 0x8 and empties the palette.
TEST_F(CollectTest, TheChartFlagsFollowTheChartAndThePicture) {
    C_BeginPic(h_, "p");
    C_BeginPicBody(h_);
    struct Step {
        const char *what;
        std::function<void()> act;
        uint8_t flags;
        // Whether the picture palette still has colours after the step.
        bool paletteKept;
        // Whether the chart's colour rows are still allocated after the step.
        bool colourRows;
    };
    auto record = [this](std::vector<uint8_t> r) {
        // Each step holds its own copy of the bytes, and the lambda is mutable because send needs
        // a record it may write to.
        return [this, r]() mutable { send(h_, r); };
    };
    auto colour = [this] {
        CgiDirectColour c{};
        const uint8_t rgb[3] = {5, 6, 7};
        _Vcd_to_Ccd(h_, rgb, &c);
        AddColr(h_, &c);
    };
    const Step steps[] = {
        {"a colour goes out", colour, 0x0, true, false},
        {"a chart begin with '.' opens no chart", record(chart(0, 4, {{3, '.'}})), 0x4, true, false},
        {"a chart begin opens the chart", record(chart(0, 4, {{3, 'x'}})), 0x5, true, false},
        {"a colour table gives rows", record(colourRecord({{1, 1, 1}})), 0x5, true, true},
        {"a chart end closes it and frees the rows", record(chart(1, 0)), 0x4, true, false},
        {"end picture leaves the palette to the chart end", [this] { C_EndPic(h_); }, 0xC, true, false},
        {"the chart end cleans the picture up", record(chart(1, 0)), 0x4, false, false},
        {"rows again", record(colourRecord({{1, 1, 1}})), 0x4, false, true},
        {"a chart end without a chart frees them all the same", record(chart(1, 0)), 0x4, false, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(h_->chartFlags, s.flags);
        EXPECT_EQ(!picturePalette().empty(), s.paletteKept);
        EXPECT_EQ(h_->chartColourTable.rows != nullptr, s.colourRows);
        if (!s.colourRows) {
            // The count must drop with the rows, or a later reference would pass the range check
            // with no row behind it.
            EXPECT_EQ(h_->chartColourTable.count, 0);
        }
    }
}

// One round for each allocation: 1 is the growth of the colour rows, 2 the array of names, 3 to 5
// the names, and 6 stands for the round without a failure. The table records must be dropped in
// each round, and whatever was stored must have a count that fits it.
TEST_F(ChartTest, TableRecordsSurviveEveryAllocationFailure) {
    seedEmulatorTables();
    CSetColrSelMode(second_, 0);
    CSetFontSelMode(second_, 0);
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            // Failing the rows, the array, then each of the three names.
            const uint32_t n = run.clean() ? 6 : std::min<uint32_t>(run.n(), 6);
            // A smaller table first, so that the colour record also has to grow it.
            auto small = colourRecord({{200, 0, 0}});
            send(second_, small);
            auto colours = colourRecord(kChartColours);
            auto fonts = fontRecord(kChartFonts);
            size_t mark = driver_.writes().size();
            // Armed here, after the small table, so that its allocation is not among those made to
            // fail.
            run.arm();
            send(second_, colours);
            send(second_, fonts);
            EXPECT_EQ(driver_.writes().size(), mark) << "both dropped all the same";
            const auto &table = second_->chartColourTable;
            const auto &list = second_->chartFontList;
            if (n == 1) {
                EXPECT_EQ(table.rows, nullptr) << "a failed growth leaves no rows";
                EXPECT_EQ(table.count, 0);
            } else {
                EXPECT_EQ(table.count, 4);
            }
            if (n == 2) {
                EXPECT_EQ(list.names, nullptr);
            }
            // Indexed by n - 1. A failure in the colour rows (n = 1) still leaves three names, a
            // failed array or first name leaves 0, and a failure at n = 4 keeps the one name
            // already copied.
            const uint16_t copied[] = {3, 0, 0, 1, 2, 3};
            EXPECT_EQ(list.count, copied[n - 1]) << "the names copied so far";

            auto record = chart(1006, 2, {{1, 3}});
            send(second_, record);
            // Row 3 normally becomes palette index 1. With the rows lost there is nothing to look
            // up, so the byte keeps its 3.
            EXPECT_EQ(record[5], n == 1 ? 3 : 1) << "without rows a reference stays";
            auto end = chart(1, 0);
            send(second_, end);  // the chart end frees the rows
            // Together with the chart end above, this empties both tables, so the next round makes
            // the same allocations in the same order.
            FreeChartFonts(second_);
        },
        {.scenarioArms = true});
}

// The tables are collected once, outside the loop, and each round triggers them again. A failure
// may cost a table, but not the trigger record or the clearing of bit 0x2.
TEST_F(CollectTest, SendingTheTablesSurvivesEveryAllocationFailure) {
    auto colours = colourRecord({{1, 2, 3}});
    auto fonts = fontRecord({"Times"});
    send(h_, colours);
    send(h_, fonts);
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            applicationData.clear();
            auto trigger = chart(508, 0);
            run.arm();
            send(h_, trigger);
            ASSERT_FALSE(applicationData.empty());
            EXPECT_TRUE(element(chart(508, 0)).matches(applicationData[0])) << "the record always goes first";
            EXPECT_EQ(h_->chartFlags & 0x2, 0);
            if (run.clean()) {
                // The record, the colours and the fonts. In a failing round the number is left
                // open.
                EXPECT_EQ(applicationData.size(), 3u);
            }
        },
        {.scenarioArms = true});
}

// Faults mended: the chart's copy of a font list replaced by the next list,
// or left behind when the handle closes, was never freed.
class ChartFontListTest : public twem_test::LeakCheckedTest {};

// Each round replaces a list twice, first through CSetFontList and then through a chart font list,
// and lets the handle close with the last one. The leak-checking base class would report a copy
// that was not freed.
TEST_F(ChartFontListTest, FontListsAreFreedWhenReplacedAndWhenTheHandleCloses) {
    const char *first[] = {"Arial", "Times", "Courier"};
    const char *next[] = {"Zapf"};
    RecordingDriver driver(CGI_DRIVER_KIND2);
    // No failure, the array, the name.
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            BoundHandle handle(driver);
            CgiContext *c = handle.context();
            // Makes the context keep its own copy of the names given to CSetFontList; that copy is
            // what is tested here.
            c->collectChartFonts = 1;
            CSetFontList(handle.get(), 3, first);
            run.arm();
            CSetFontList(handle.get(), 1, next);  // the second list, or a failure while making it
            if (run.clean()) {
                ASSERT_EQ(c->chartFontList.count, 1);
                EXPECT_STREQ(static_cast<char **>(c->chartFontList.names)[0], "Zapf");
            }
            // Failures stop here, so the chart list below must be stored whole whatever state the
            // failed replacement left.
            run.disarm();
            auto record = fontRecord({"Symbol", "Gothic"});
            send(handle.get(), record);  // a chart font list replaces it too
            EXPECT_EQ(c->chartFontList.count, 2);
        },
        {.scenarioArms = true});
    BoundHandle handle(driver);
    // A count set by hand on a new handle that has been given no list, to show that FreeChartFonts
    // resets the count even then.
    handle.context()->chartFontList.count = 9;
    FreeChartFonts(handle.get());
    EXPECT_EQ(handle.context()->chartFontList.count, 0) << "an empty list has no count";
}

// Bound straight to an indexed device, with no emulator block to look in,
// the chart's colour and font references become the device's first entries,
// as the emulator would give them before it had any.
using ChartBoundStraightTest = twem_test::LeakCheckedTest;

// The tables are still collected and references still rewritten, but with no palette or font table
// to search both become 0. With the emulator's tables seeded, colour row 3 would have become 1.
TEST_F(ChartBoundStraightTest, WithoutAnEmulatorBlockReferencesBecomeTheFirstEntries) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CGIHANDLE h = handle.get();
    ASSERT_EQ(lpEmulData, nullptr);
    CSetColrSelMode(h, 0);
    CSetFontSelMode(h, 0);
    auto colours = colourRecord(kChartColours);
    auto fonts = fontRecord(kChartFonts);
    send(h, colours);
    send(h, fonts);
    ASSERT_EQ(handle.context()->chartColourTable.count, 4);
    ASSERT_EQ(handle.context()->chartFontList.count, 3);
    auto record = chart(1563, 13, {{4, 2, true}, {12, 3}});
    send(h, record);
    EXPECT_EQ(record, chart(1563, 13, {{4, 0, true}, {12, 0}}));
}

}  // namespace
