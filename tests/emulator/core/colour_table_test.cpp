// The emulator's colours: the nearest-colour rule, palette growth and
// failure, the captured colour tables read back after a start index and
// popped with their picture level, the palette records of the colour file,
// and the chart colour and font records handed on as application data.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/emulator_binding.h"
#include "support/stream_fixtures.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::TempFile;
using Rgb = std::array<uint8_t, 3>;

constexpr uint32_t kHigh = 0xAAAA0000u;

// A direct colour of the context's default precision (8) and extent: the
// byte is the component.
CgiDirectColour direct(Rgb c) {
    CgiDirectColour d;
    for (int k = 0; k < 3; ++k) d.component[k].u32 = kHigh | c[k];
    return d;
}
Rgb rgbOf(const CgiDirectColour &d) {
    return {d.component[0].u8, d.component[1].u8, d.component[2].u8};
}
std::vector<uint8_t> flatten(const std::vector<Rgb> &colours) {
    std::vector<uint8_t> bytes;
    for (const Rgb &c : colours) bytes.insert(bytes.end(), c.begin(), c.end());
    return bytes;
}

TEST(EmFindNearestColr, PicksTheNearestEntryOfTheInputsKind) {
    struct Case {
        const char *what;
        std::vector<Rgb> palette;
        Rgb input;
        int32_t expected;
    };
    const Case cases[] = {
        {"a grey input sees only grey entries", {{0, 0, 0}, {200, 10, 10}}, {100, 100, 103}, 0},
        {"a colour input skips grey entries", {{0, 0, 0}, {200, 10, 10}}, {150, 20, 20}, 1},
        {"channels 5 apart are not grey", {{0, 0, 0}, {200, 10, 10}}, {100, 100, 105}, 1},
        {"an empty palette gives 1", {}, {30, 40, 50}, 1},
        {"no entry of the input's kind gives 1", {{200, 10, 10}}, {50, 50, 50}, 1},
        {"a tie goes to the lower index", {{10, 0, 90}, {0, 10, 90}, {5, 5, 90}}, {5, 5, 90 - 8}, 2},
        {"equal distances: the first", {{10, 0, 0}, {0, 10, 0}}, {5, 5, 0}, 0},
        {"the nearest of several greys", {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}, {120, 122, 124}, 1},
        {"an exact match ends the search", {{9, 9, 200}, {10, 10, 200}, {10, 10, 200}}, {10, 10, 200}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = flatten(c.palette);
        EXPECT_EQ(EmFindNearestColr(nullptr, c.input[0], c.input[1], c.input[2], bytes.data(),
                                    int32_t(c.palette.size())),
                  c.expected);
    }
}

// A producer bound through the emulator to a recording driver.
class ColourTableTest : public twem_test::EmulatorBinding {
protected:
    ColourTableTest() {
        // A driver that takes direct colour and fonts by name, so that no
        // picture is recorded and every element is handled at once.
        supportWords = [](CgiSupportBlock *block, uint8_t *) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
        };
    }
    void TearDown() override {
        twemEmulatorHandlerSeam = saved_;
        EmulatorBinding::TearDown();
    }
    CgiIntSlot index(uint16_t i) {
        CgiIntSlot slot{};
        slot.u16 = i;
        return slot;
    }
    uint32_t add(Rgb c) {
        CgiDirectColour d = direct(c);
        return AddColr(h_, &d).u16;
    }
    void colourTable(uint16_t start, const std::vector<Rgb> &colours) {
        CgiIntSlot first = index(start);
        std::vector<CgiDirectColour> slots;
        for (const Rgb &c : colours) slots.push_back(direct(c));
        CSetColrTable(h_, &first, int16_t(colours.size()), slots.data());
    }
    Rgb colourOf(int32_t i) {
        CgiIntSlot slot{};
        slot.i16 = int16_t(i);
        return rgbOf(GetColrDirect(h_, &slot));
    }
    std::vector<Rgb> palette(const EmPalette &p) {
        std::vector<Rgb> colours(p.count);
        if (p.count != 0) std::memcpy(colours.data(), p.rgb, 3 * p.count);
        return colours;
    }

    EmulHandlerTable saved_ = twemEmulatorHandlerSeam;
};

TEST_F(ColourTableTest, PalettesGrowInStepsOfTwentyAndKeepFirstIndexes) {
    for (uint8_t i = 0; i < 20; ++i) EXPECT_EQ(add({i, 1, 2}), i);
    EXPECT_EQ(e_->palettes.picture.capacity, 20u);
    EXPECT_EQ(add({7, 1, 2}), 7u) << "a colour met again keeps its index";

    // The twenty-first colour: first its growth fails, then it succeeds.
    testing::internal::CaptureStdout();
    twemFailAllocation(1);
    EXPECT_EQ(add({20, 1, 2}), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e_->palettes.picture.count, 20u);
    EXPECT_EQ(palette(e_->palettes.picture)[19], (Rgb{19, 1, 2})) << "a failed growth keeps the colours";
    EXPECT_EQ(add({20, 1, 2}), 20u);
    EXPECT_EQ(e_->palettes.picture.capacity, 40u);

    // A segment defined outside a picture body collects apart.
    e_->state |= EMUL_STATE_SEGMENT_IN_METAFILE;
    EXPECT_EQ(add({5, 1, 2}), 0u);
    EXPECT_EQ(palette(e_->palettes.segment), (std::vector<Rgb>{{5, 1, 2}}));
    CgiDirectColour known = direct({5, 1, 2});
    EXPECT_EQ(GetColrIndex(h_, &known).u16, 5u) << "the lookup always reads the picture palette";

    em_FreePicColorTable();
    EXPECT_EQ(e_->palettes.picture.count, 0u);
    EXPECT_EQ(e_->palettes.picture.rgb, nullptr);
}

// Large palettes are searched through an index: every colour must still get
// the place a scan from the start gives it, while the index is made, grows,
// cannot be had, or meets a palette that holds a colour twice.
TEST_F(ColourTableTest, ALargePaletteGivesEachColourItsFirstPlace) {
    std::vector<Rgb> model;  // the palette as a scan sees it
    auto placeIn = [&](Rgb c) -> int64_t {
        for (size_t k = 0; k < model.size(); ++k)
            if (model[k] == c) return int64_t(k);
        return -1;
    };
    auto addAndCheck = [&](Rgb c) {
        int64_t expected = placeIn(c);
        if (expected < 0) {
            expected = int64_t(model.size());
            model.push_back(c);
        }
        ASSERT_EQ(add(c), uint32_t(expected)) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    };
    // Colours drawn from 4,096 with repeats, so that the palette grows past
    // several sizes of the index while colours met before come back.
    uint32_t seed = 12345;
    auto nextColour = [&] {
        seed = seed * 1103515245u + 12345u;
        const uint32_t k = (seed >> 16) & 0xFFF;
        return Rgb{uint8_t(k), uint8_t(k >> 8), uint8_t(k * 7)};
    };
    while (model.size() < kIndexedPaletteColours) addAndCheck(nextColour());
    EXPECT_EQ(e_->palettes.picture.lookup, nullptr) << "small palettes are scanned";

    // The first search that would make the index cannot have it: the scan
    // answers, and nothing is reported.
    testing::internal::CaptureStdout();
    twemFailAllocation(1);
    addAndCheck(nextColour());
    twemFailAllocation(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e_->palettes.picture.lookup, nullptr);
    EXPECT_EQ(h_->pendingError, 0);
    for (int i = 0; i < 6000; ++i) addAndCheck(nextColour());
    EXPECT_GT(model.size(), 2000u);
    EXPECT_EQ(palette(e_->palettes.picture), model);
    EXPECT_GE(e_->palettes.picture.lookupSlots, 2 * model.size());

    // GetColrIndex: a colour of the palette gives its place, another the
    // nearest entry's.
    for (size_t k = 0; k < model.size(); k += 7) {
        CgiDirectColour d = direct(model[k]);
        ASSERT_EQ(GetColrIndex(h_, &d).u16, k);
    }
    std::vector<uint8_t> bytes = flatten(model);
    for (Rgb absent : {Rgb{1, 200, 3}, Rgb{250, 250, 250}, Rgb{0, 17, 255}}) {
        if (placeIn(absent) >= 0) continue;
        CgiDirectColour d = direct(absent);
        EXPECT_EQ(GetColrIndex(h_, &d).u16,
                  uint32_t(EmFindNearestColr(nullptr, absent[0], absent[1], absent[2], bytes.data(),
                                             int32_t(model.size()))));
    }

    // A palette that holds colours twice (as one read back could): the
    // first place of each.
    em_FreePicColorTable();
    model.clear();
    for (int i = 0; i < 40; ++i) model.push_back(Rgb{uint8_t(i % 25), 3, 4});
    EmPalette &held = e_->palettes.picture;
    held.capacity = 40;
    held.count = 40;
    held.rgb = static_cast<uint8_t *>(qorPtrGlobalAlloc(3 * 40));
    ASSERT_NE(held.rgb, nullptr);
    std::memcpy(held.rgb, flatten(model).data(), 3 * 40);
    for (int i = 39; i >= 0; --i) {
        CgiDirectColour d = direct(model[size_t(i)]);
        EXPECT_EQ(GetColrIndex(h_, &d).u16, uint32_t(i % 25));
    }
    EXPECT_EQ(add({30, 3, 4}), 40u);
    EXPECT_EQ(add({24, 3, 4}), 24u);
    em_FreePicColorTable();
}

TEST_F(ColourTableTest, TheBackgroundColourIsCollectedInCollectMode) {
    for (uint8_t collect : {0, 1}) {
        h_->collectChartColours = collect;
        const CgiDirectColour colour = direct({9, 8, 7});
        CSetBackgColr(h_, &colour);
        EXPECT_EQ(e_->palettes.picture.count, uint32_t{collect});
    }
}

TEST_F(ColourTableTest, ACapturedTableIsReadAfterItsStartIndex) {
    EXPECT_EQ(colourOf(1), (Rgb{0, 0, 0})) << "no table: the zero colour";
    colourTable(4, {{10, 11, 12}, {20, 21, 22}, {30, 31, 32}});
    ASSERT_EQ(e_->colourTables.depth, 1u);
    struct Case {
        int32_t index;
        Rgb expected;
    };
    const Case cases[] = {
        {2, {0, 0, 0}}, {4, {10, 11, 12}}, {5, {20, 21, 22}}, {6, {30, 31, 32}},
        {7, {0, 0, 0}}, {-1, {0, 0, 0}},  // outside: index 0, below the start
    };
    for (const Case &c : cases) EXPECT_EQ(colourOf(c.index), c.expected) << c.index;
}

TEST_F(ColourTableTest, TheFirstTableOfAPictureLevelIsPushedAndPoppedWithIt) {
    struct Case {
        const char *what;
        uint8_t chartFlags;
        uint32_t depthAfterEnd;
    };
    const Case cases[] = {
        {"end picture pops the level's table", 0, 0},
        {"after chart data the chart end record does it", 0x4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        C_BeginPicBody(h_);
        colourTable(0, {{1, 2, 3}});
        colourTable(0, {{4, 5, 6}});
        EXPECT_EQ(e_->colourTables.depth, 1u) << "only the first table of a level";
        EXPECT_EQ(colourOf(0), (Rgb{1, 2, 3}));
        C_BeginPicBody(h_);
        colourTable(0, {{7, 8, 9}});
        EXPECT_EQ(colourOf(0), (Rgb{7, 8, 9})) << "an inner level's table is on top";
        C_EndPic(h_);
        EXPECT_EQ(colourOf(0), (Rgb{1, 2, 3}));
        h_->chartFlags = c.chartFlags;
        C_EndPic(h_);
        EXPECT_EQ(e_->colourTables.depth, c.depthAfterEnd);
        if (c.depthAfterEnd != 0) em_EndpCleanup();
        EXPECT_EQ(e_->colourTables.depth, 0u);
        EXPECT_EQ(e_->colourTables.level, 0u);
        h_->chartFlags = 0;
    }
    PopColorTable();  // nothing left to pop
    EXPECT_EQ(e_->colourTables.depth, 0u);
}

TEST_F(ColourTableTest, PushReadsOnlyTheBytesTheElementHas) {
    struct Case {
        const char *what;
        Bytes element;
        uint32_t given;  // bytes handed over
        uint32_t start, count;
    };
    const Case cases[] = {
        {"the colours of the operand length", Bytes().i32(0x522).u32(10).any(8).u32(3).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6),
         26, 3, 2},
        {"a length past the bytes given is cut", Bytes().i32(0x522).u32(1000).any(8).u32(3).u8(1).u8(2).u8(3), 23, 3,
         1},
        {"a partial colour is dropped", Bytes().i32(0x522).u32(9).any(8).u32(0).u8(1).u8(2).u8(3).u8(4).u8(5), 25, 0,
         1},
        {"no start index: an empty table", Bytes().i32(0x522).u32(2).any(10), 18, 0, 0},
        {"the largest start index sizes nothing", Bytes().i32(0x522).u32(7).any(8).u32(0xFFFFFFFF).u8(1).u8(2).u8(3),
         23, 0xFFFFFFFF, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.element.data();
        ASSERT_EQ(PushColorTable(reinterpret_cast<CgiElementBuffer *>(bytes.data()), c.given), 1);
        const EmColrTableEntry &top = e_->colourTables.entries.colours[e_->colourTables.depth - 1];
        EXPECT_EQ(top.start, c.start);
        EXPECT_EQ(top.count, c.count);
        PopColorTable();
    }

    // Every allocation failure pushes nothing and leaks nothing.
    std::vector<uint8_t> bytes = Bytes().i32(0x522).u32(7).any(8).u32(0).u8(1).u8(2).u8(3).data();
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        const int32_t pushed = PushColorTable(reinterpret_cast<CgiElementBuffer *>(bytes.data()), uint32_t(bytes.size()));
        run.disarm();
        EXPECT_EQ(pushed, run.reached() ? 0 : 1);
        if (pushed == 1) PopColorTable();
        EXPECT_EQ(e_->colourTables.depth, 0u);
    });
}

// A palette record of the colour file: kind 2, picture number, count, colours.
Bytes record(int32_t picture, const std::vector<Rgb> &colours) {
    Bytes b;
    b.u8(2).i32(picture).i32(int32_t(colours.size()));
    for (const Rgb &c : colours) b.u8(c[0]).u8(c[1]).u8(c[2]);
    return b;
}
std::vector<uint8_t> join(std::initializer_list<Bytes> records) {
    std::vector<uint8_t> all;
    for (const Bytes &r : records) all.insert(all.end(), r.data().begin(), r.data().end());
    return all;
}

// A colour store that cannot be had leaves the picture with wrong or missing
// colours: each such failure tells the producer (error 300, naming the
// element when it is known), and keeps the result its operation gives
// without the store.
TEST_F(ColourTableTest, AColourStoreThatCannotBeHadTellsTheProducer) {
    const std::vector<uint8_t> table = Bytes().i32(0x522).u32(7).any(8).u32(0).u8(1).u8(2).u8(3).data();
    TempFile file(record(1, {{7, 7, 7}}).data());
    struct Case {
        const char *what;
        uint32_t failAt;
        std::function<void()> before;
        std::function<void()> act;     // with the allocation failing
        std::function<void()> result;  // what the operation leaves
        int16_t code;                  // the element the error names; -1: not checked
    };
    const Case cases[] = {
        {"a palette that cannot grow: the colour is index 0", 1,
         [&] {
             for (uint8_t i = 0; i < 20; ++i) add({i, 9, 9});
         },
         [&] { EXPECT_EQ(add({20, 9, 9}), 0u); },
         [&] { EXPECT_EQ(e_->palettes.picture.count, 20u); }, -1},
        {"a colour table without its store", 1, nullptr,
         [&] { EXPECT_EQ(PushColorTable(reinterpret_cast<const CgiElementBuffer *>(table.data()), 23), 0); },
         [&] { EXPECT_EQ(e_->colourTables.depth, 0u); }, 0x522},
        {"a colour table without room on the stack", 2, nullptr,
         [&] { EXPECT_EQ(PushColorTable(reinterpret_cast<const CgiElementBuffer *>(table.data()), 23), 0); },
         [&] { EXPECT_EQ(e_->colourTables.depth, 0u); }, 0x522},
        {"a picture palette the colour file cannot load", 1,
         [&] { e_->buffering.files.colourStream = qorOpen(file.name(), nullptr, QOR_MODE_READ); },
         [&] { ReadColrTable(1); },
         [&] {
             EXPECT_EQ(e_->palettes.picture.count, 0u);
             qorClose(e_->buffering.files.colourStream);
             e_->buffering.files.colourStream = 0;
         },
         0x004},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        ASSERT_EQ(h_->pendingError, 0);
        testing::internal::CaptureStdout();
        twemFailAllocation(c.failAt);
        c.act();
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        c.result();
        EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
        if (c.code >= 0) {
            EXPECT_EQ(h_->errorCode, c.code);
        }
        takeError(h_);
        em_FreePicColorTable();
    }
}

TEST_F(ColourTableTest, BufferedPicturesWriteTheirPalettesAndReadThemBack) {
    TempFile file;
    GHANDLE stream = qorOpen(file.name(), nullptr, QOR_MODE_CREATE | QOR_MODE_UPDATE);
    ASSERT_NE(stream, 0u);
    e_->buffering.files.colourStream = stream;
    e_->buffering.mode = EMUL_BUF_PICTURE_BODY | EMUL_BUF_PICTURE;

    const std::vector<std::vector<Rgb>> pictures = {{{1, 1, 9}}, {{2, 2, 9}, {3, 3, 9}}, {}};
    for (const auto &colours : pictures) {
        for (const Rgb &c : colours) add(c);
        em_WriteCt();
        EXPECT_EQ(e_->palettes.picture.count, 0u) << "written, then emptied";
    }
    // Neither while a chart is open nor with the body alone buffered.
    add({4, 4, 9});
    h_->chartFlags = 0x1;
    em_WriteCt();
    h_->chartFlags = 0;
    EXPECT_EQ(e_->pictureNumber, 3u);
    e_->buffering.mode = EMUL_BUF_PICTURE_BODY;
    em_WriteCt();
    EXPECT_EQ(e_->pictureNumber, 4u);
    EXPECT_EQ(e_->palettes.picture.count, 1u);
    em_FreePicColorTable();

    ASSERT_EQ(qorSeek(stream, 0, 0), 0);
    std::vector<uint8_t> written(64, 0);
    written.resize(std::max(0, qorRead(stream, written.data(), uint32_t(written.size()))));
    EXPECT_EQ(written, join({record(1, pictures[0]), record(2, pictures[1]), record(3, pictures[2])}));

    // Picture 2, past record 1, with the segment palette's colour after it.
    e_->state |= EMUL_STATE_SEGMENT_IN_METAFILE;
    add({5, 5, 9});
    e_->state &= ~uint32_t{EMUL_STATE_SEGMENT_IN_METAFILE};
    ReadColrTable(2);
    EXPECT_EQ(palette(e_->palettes.picture), (std::vector<Rgb>{{2, 2, 9}, {3, 3, 9}, {5, 5, 9}}));
    EXPECT_EQ(e_->palettes.picture.capacity, 20u);
    EXPECT_EQ(qorSeek(stream, 0, 1), 0) << "the file is left at its start";

    em_FreePicColorTable();
    e_->palettes.segment.count = 0;
    ReadColrTable(9);
    EXPECT_EQ(e_->palettes.picture.count, 0u) << "no record: the palette stays as it was";

    qorClose(stream);
    e_->buffering.files.colourStream = 0;
}

TEST_F(ColourTableTest, AColourFileClaimingMoreThanItHoldsLoadsNothing) {
    struct Case {
        const char *what;
        std::vector<uint8_t> content;
        std::vector<Rgb> expected;  // picture 2's palette
    };
    Bytes huge;
    huge.u8(2).i32(1).i32(0x7FFFFFFF).u8(1).u8(2).u8(3);
    Bytes hugeOwn;
    hugeOwn.u8(2).i32(2).i32(0x7FFFFFFF).u8(1).u8(2).u8(3);
    Bytes negative;
    negative.u8(2).i32(1).i32(-1);
    Bytes longer;
    longer.u8(2).i32(2).i32(3).u8(1).u8(2).u8(3);
    const Case cases[] = {
        {"a record's count past the end ends the search", join({huge, record(2, {{7, 7, 7}})}), {}},
        {"the picture's own huge count sizes no store", hugeOwn.data(), {}},
        {"a negative count ends the search", join({negative, record(2, {{7, 7, 7}})}), {}},
        {"the picture's own count past the end loads nothing", join({record(1, {{6, 6, 6}}), longer}), {}},
        {"a truncated header loads nothing", {2, 2, 0, 0}, {}},
        {"another kind is skipped by its count",
         join({Bytes().u8(1).i32(2).i32(1).u8(9).u8(9).u8(9), record(2, {{7, 7, 7}})}), {{7, 7, 7}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(c.content);
        GHANDLE stream = qorOpen(file.name(), nullptr, QOR_MODE_READ);
        ASSERT_NE(stream, 0u);
        e_->buffering.files.colourStream = stream;
        // Where nothing is to be loaded no store may even be asked for.
        testing::internal::CaptureStdout();
        if (c.expected.empty()) twemFailAllocation(1);
        ReadColrTable(2);
        twemFailAllocation(0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a store was asked for";
        EXPECT_EQ(palette(e_->palettes.picture), c.expected);
        em_FreePicColorTable();
        qorClose(stream);
        e_->buffering.files.colourStream = 0;
    }
}

// Application data reaching the emulator: copies of the elements.
std::vector<std::vector<uint8_t>> applicationData;
CgiElementBuffer *recordApplicationData(CgiElementBuffer *element) {
    auto *bytes = reinterpret_cast<const uint8_t *>(element);
    applicationData.emplace_back(bytes, bytes + CGI_ELEMENT_HEADER_SIZE + element->length);
    return element;
}

class ChartRecordTest : public ColourTableTest {
protected:
    void SetUp() override {
        ColourTableTest::SetUp();
        for (uint32_t i = 0; i < saved_.count; ++i) {
            rows_[i] = saved_.rows[i];
            if (rows_[i].code == 0x702) rows_[i].handler = &recordApplicationData;
        }
        twemEmulatorHandlerSeam = {rows_.data(), saved_.count};
        applicationData.clear();
    }
    void TearDown() override {
        h_->chartFontList = {};
        ColourTableTest::TearDown();
    }
    // The element of a chart record: the identifier, then the record as data.
    static Bytes applData(const Bytes &record) {
        return Bytes().i32(0x702).u32(uint32_t(8 + record.size())).any(8).i32(-1101).u32(uint32_t(record.size()));
    }
    static Bytes element(const Bytes &record) {
        return applData(record).text(std::string(record.data().begin(), record.data().end()));
    }
    std::array<EmulFuncEntry, kEmulFuncRows> rows_{};
};

TEST_F(ChartRecordTest, TheChartColourTableGoesOutAsAColourRecord) {
    auto *rows = static_cast<CgiDirectColour *>(qorPtrGlobalAlloc(2 * sizeof(CgiDirectColour)));
    rows[0] = direct({1, 2, 3});
    rows[1] = direct({250, 128, 0});
    h_->chartColourTable.rows = rows;
    h_->chartColourTable.count = 2;
    em_SendChartCt();
    Bytes expected = Bytes().u16(1560).u16(12).u16(2).u8(1).u8(2).u8(3).u8(250).u8(128).u8(0).zeros(4);
    ASSERT_EQ(expected.size(), 16u);
    ASSERT_EQ(applicationData.size(), 1u);
    EXPECT_TRUE(element(expected).matches(applicationData[0]));

    testing::internal::CaptureStdout();
    twemFailAllocation(1);
    em_SendChartCt();
    twemFailAllocation(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(applicationData.size(), 1u) << "no record, nothing sent";
}

TEST_F(ChartRecordTest, TheChartFontListGoesOutAsAFontRecord) {
    const std::string longName(70, 'x');
    const char *names[] = {"Times", nullptr, longName.c_str()};
    struct Case {
        const char *what;
        uint16_t count;
        Bytes expected;
    };
    const Case cases[] = {
        {"one name: 137 bytes", 1, Bytes().u16(1561).u16(133).u16(1).text("Times").zeros(60).zeros(66)},
        {"an empty entry and a name cut to its slot", 3,
         Bytes().u16(1561).u16(263).u16(3).text("Times").zeros(60).zeros(65).text(std::string(64, 'x')).zeros(1).zeros(66)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        applicationData.clear();
        h_->chartFontList.names = names;
        h_->chartFontList.count = c.count;
        em_SendChartFt();
        ASSERT_EQ(applicationData.size(), 1u);
        EXPECT_TRUE(element(c.expected).matches(applicationData[0]));
    }

    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        applicationData.clear();
        em_SendChartFt();
        run.disarm();
        if (run.reached()) {
            EXPECT_TRUE(applicationData.empty()) << "no buffers, nothing sent";
        } else {
            ASSERT_EQ(applicationData.size(), 1u);
            EXPECT_TRUE(element(cases[std::size(cases) - 1].expected).matches(applicationData[0]));
        }
    });
    applicationData.clear();
    h_->chartFontList.count = 0;
    em_SendChartFt();
    EXPECT_TRUE(applicationData.empty()) << "an empty list sends nothing";
}

// A chart record that cannot be built is not sent, and the producer is told.
TEST_F(ChartRecordTest, AChartRecordThatCannotBeBuiltTellsTheProducer) {
    const char *names[] = {"Times"};
    const char slot[CHART_FONT_SLOT] = "Times";
    auto *rows = static_cast<CgiDirectColour *>(qorPtrGlobalAlloc(sizeof(CgiDirectColour)));
    rows[0] = direct({1, 2, 3});
    h_->chartColourTable.rows = rows;
    h_->chartColourTable.count = 1;
    h_->chartFontList.names = names;
    h_->chartFontList.count = 1;
    struct Case {
        const char *what;
        uint32_t failAt;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"the colour record", 1, [] { em_SendChartCt(); }},
        {"the font list's slots", 1, [] { em_SendChartFt(); }},
        {"the font record of the slots", 2, [] { em_SendChartFt(); }},
        {"the font record of given slots", 1, [&] { em_SendChartFtData(1, slot); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        twemFailAllocation(c.failAt);
        c.send();
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(applicationData.empty());
        EXPECT_EQ(takeError(h_), CGI_ERR_NO_MEMORY);
    }
}

// A producer bound through the emulator to a driver, of either encoding,
// that takes indexed colour only and fonts by name: each picture body is
// recorded and replayed at its end, its palette going ahead as its colour
// table.  Every colour index the driver then receives must name, in the
// last colour table it received, the colour the producer set.
class IndexedDriverRoad {
public:
    explicit IndexedDriverRoad(bool is20) : driver_(is20) {
        driver_.fillSupport = [](CgiSupportBlock *block, uint8_t *) {
            block->word[38] = 0;
            block->word[39] = 0xFFFF;
        };
        h_ = C_OpenCGI();
        initResult_ = C_Init(h_, 0, 0, 0, 0, driver_.desc());
    }
    ~IndexedDriverRoad() {
        C_Term(h_);
        C_CloseCGI(h_);
    }
    CGIHANDLE h() const { return h_; }
    int32_t initResult() const { return initResult_; }

    // A direct colour slot of precision 8, as the producer gives it.
    static CgiColrSpec colour(Rgb c) {
        CgiColrSpec s{};
        std::memcpy(&s, direct(c).component, sizeof(CgiDirectColour));
        return s;
    }
    // The colours the line colour elements name, each looked up in the
    // colour table received last before it; an index outside that table
    // fails the test and reads as (1, 2, 3).
    std::vector<Rgb> lineColours() const {
        std::vector<Rgb> named;
        std::vector<uint8_t> table;
        for (const twem_test::DriverElement &element : twem_test::driverElements(driver_.writes())) {
            if (element.code == 0x522) {
                table.assign(element.operands.begin() + 4, element.operands.end());
                continue;
            }
            if (element.code != 0x504 || element.operands.size() < 4) continue;
            uint32_t index;
            std::memcpy(&index, element.operands.data(), sizeof index);
            EXPECT_LT(uint64_t{index} * 3, table.size()) << "index " << index << " outside a table of "
                                                          << table.size() / 3;
            if (uint64_t{index} * 3 + 3 > table.size()) {
                named.push_back({1, 2, 3});
            } else {
                named.push_back({table[3 * index], table[3 * index + 1], table[3 * index + 2]});
            }
        }
        return named;
    }
    size_t tableSize() const {
        size_t size = 0;
        for (const twem_test::DriverElement &element : twem_test::driverElements(driver_.writes())) {
            if (element.code == 0x522) size = (element.operands.size() - 4) / 3;
        }
        return size;
    }

private:
    twem_test::EncodingDriver driver_;
    CGIHANDLE h_ = nullptr;
    int32_t initResult_ = -1;
};

// Runs the steps on a road of each encoding; nothing may be left behind.
void onEachRoad(const std::function<void(IndexedDriverRoad &, CGIHANDLE)> &steps) {
    for (bool is20 : {true, false}) {
        SCOPED_TRACE(is20 ? "2.0 driver" : "1.x driver");
        const uint32_t live = twemLiveBlocks();
        {
            IndexedDriverRoad road(is20);
            ASSERT_EQ(road.initResult(), 0);
            C_OpenDevice(road.h(), "m");
            steps(road, road.h());
            C_CloseDevice(road.h());
        }
        EXPECT_EQ(twemLiveBlocks(), live);
    }
}

// A body of 300 colours gets a table reduced to at most 256; each index the
// driver receives lies in it, at a colour of the tone the producer set.
TEST(IndexedDriverRoadTest, ALargePictureSendsOnlyIndexesOfItsReducedTable) {
    // 300 distinct colours: even ones reddish, odd ones bluish.
    auto shade = [](int k) {
        const auto step = uint8_t(k / 2 % 100), band = uint8_t(k / 200 * 40 + 5);
        return k % 2 == 0 ? Rgb{uint8_t(150 + step), band, 20} : Rgb{20, band, uint8_t(150 + step)};
    };
    onEachRoad([&shade](IndexedDriverRoad &road, CGIHANDLE h) {
        C_BeginPic(h, "p");
        CSetColrSelMode(h, 1);
        C_BeginPicBody(h);
        for (int k = 0; k < 300; ++k) {
            const CgiColrSpec c = IndexedDriverRoad::colour(shade(k));
            CSetLineColr(h, &c);
        }
        C_EndPic(h);
        EXPECT_LE(road.tableSize(), 256u);
        const std::vector<Rgb> named = road.lineColours();
        ASSERT_EQ(named.size(), 300u);
        for (int k = 0; k < 300; ++k) {
            const Rgb &got = named[size_t(k)];
            EXPECT_EQ(got[0] > got[2], k % 2 == 0) << k << ": " << int(got[0]) << " " << int(got[2]);
        }
    });
}

// A segment defined at metafile level and copied into a picture body draws
// with its own colour: the segment's colours join the body's colour table.
TEST(IndexedDriverRoadTest, ACopiedMetafileSegmentDrawsWithAColourOfTheTable) {
    const Rgb red{200, 10, 10}, green{10, 200, 10};
    onEachRoad([&](IndexedDriverRoad &road, CGIHANDLE h) {
        const CgiColrSpec segmentColour = IndexedDriverRoad::colour(green);
        const CgiColrSpec bodyColour = IndexedDriverRoad::colour(red);
        const auto corners = twem_test::intPointSlots({{0, 0}, {10, 10}});
        const auto line = twem_test::intPointSlots({{1, 1}, {5, 5}});
        const auto offset = twem_test::intPointSlots({{0, 0}});
        const double identity[4] = {1, 0, 0, 1};
        CgiIntSlot id{};
        id.u16 = 3;

        CSetColrSelMode(h, 1);
        CBeginSeg(h, &id, corners.data(), "");
        CSetLineColr(h, &segmentColour);
        CLine(h, 2, line.data());
        CEndSeg(h);
        C_BeginPic(h, "p");
        CSetColrSelMode(h, 1);
        C_BeginPicBody(h);
        CSetLineColr(h, &bodyColour);
        CLine(h, 2, line.data());
        CCopySeg(h, &id, identity, offset.data(), 0);
        C_EndPic(h);
        EXPECT_EQ(road.lineColours(), (std::vector<Rgb>{red, green}));
    });
}

}  // namespace
