// Font records of the 2.0 encoding by the requested and granted font
// selection modes, on both roads.  Through the emulator, with its font table
// and a captured font list behind them: indexes become names, names become
// indexes, and the names that go out are collected while chart fonts are
// collected.  Bound straight to a driver: indexes become names of the font
// list the context sent and names their places in it.  A name field that
// carries no name is zero.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "encoding/context.h"
#include "support/bytes.h"
#include "support/emulated_scene.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

constexpr uint32_t kHigh = 0xAAAA0000u;
constexpr int16_t kTextFont = 0x5FD;
constexpr int16_t kTextFontIndex = 0x50A;

CgiFontRecord font(uint32_t slotWord, const std::string &name) {
    CgiFontRecord f;
    std::memset(&f, 0xAA, sizeof f);
    f.index.u32 = slotWord;
    std::memcpy(f.name, name.data(), std::min<size_t>(name.size() + 1, sizeof f.name));
    return f;
}

// TEXT FONT with one record of a 32-bit word and a zero name field.
Bytes byWord(int32_t word) {
    return Bytes().header20(kTextFont, 68, 0).i32(word).zeros(64);
}
// TEXT FONT with one record of a word and a name in its zero-filled field.
Bytes byName(int32_t word, const std::string &name) {
    return Bytes().header20(kTextFont, 68, 0).i32(word).text(name).zeros(64 - name.size());
}
Bytes followUp(int32_t index) {
    return Bytes().header20(kTextFontIndex, 4, 0).i32(index);
}

// One record case: the modes, chart collection, the record, and the TEXT
// FONT and its follow-up, if any, the driver receives.
struct Case {
    const char *what;
    uint32_t requested, granted;
    bool collect;
    CgiFontRecord slot;
    std::vector<Bytes> expected;
    uint32_t tableCount;  // names in the emulator's font table afterwards
};

void writeCase(CgiContext *h, const twem_test::RecordingDriver &driver, const Case &c) {
    h->requestedFontMode = c.requested;
    h->grantedFontMode = c.granted;
    h->collectChartFonts = c.collect ? 1 : 0;
    h->indexPrecision = 16;
    h->integerPrecision = 16;
    const size_t before = driver.writes().size();
    _Cput20_hdr(h, kTextFont);
    _Cput20_font(h, 1, &c.slot);
    _Cput20_end(h);

    auto writes = driver.writes();
    ASSERT_EQ(writes.size() - before, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_TRUE(c.expected[i].matches(writes[before + i].bytes)) << i;
    EXPECT_EQ(h->pendingError, 0);
}

const char *const kList[] = {"Times", "Courier", "Symbol"};

// A producer bound through the emulator, which holds the captured font list
// {Times, Courier, Symbol} and the font table {Times, Courier}; the records
// are written on the emulator's second context.
struct EmulatorScene : twem_test::EmulatedScene {
    EmulatorScene() {
        C_OpenDevice(producer, "x");
        CSetFontList(producer, 3, kList);
        AddFont(nullptr, "Times");
        AddFont(nullptr, "Courier");
        second = lpEmulData != nullptr ? lpEmulData->second : nullptr;
    }
    CgiContext *second = nullptr;
};

TEST(Put20FontModes, ThroughTheEmulatorRecordsFollowTheModesAndItsTables) {
    const Case cases[] = {
        {"index to a driver of indexes", 0, 0, true, font(kHigh | 2, "Symbol"), {byWord(2), followUp(2)}, 2},
        {"index to a driver of names: the list's name", 0, 1, false, font(kHigh | 2, "Symbol"),
         {byName(7, "Courier")}, 2},
        {"index outside the list: its first name", 0, 1, true, font(kHigh | 9, "Symbol"), {byName(5, "Times")}, 2},
        {"a name from the list that goes out is collected", 0, 1, true, font(kHigh | 3, ""),
         {byName(6, "Symbol")}, 3},
        {"name to a driver of indexes: looked up without case", 1, 0, false, font(0, "COURIER"),
         {byWord(2), followUp(2)}, 2},
        {"collected with case, looked up without", 1, 0, true, font(0, "COURIER"), {byWord(2), followUp(2)}, 3},
        {"an unknown name gives index 1", 1, 0, false, font(0, "Arial"), {byWord(1), followUp(1)}, 2},
        {"name to a driver of names: integer and name as given", 1, 1, true, font(kHigh | 0xFFFF, "Arial"),
         {byName(-1, "Arial")}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EmulatorScene scene;
        ASSERT_EQ(scene.initResult, 0);
        ASSERT_NE(scene.second, nullptr);
        writeCase(scene.second, scene.emulated, c);
        EXPECT_EQ(lpEmulData->fontTable.count, c.tableCount);
    }
}

TEST(Put20FontModes, WithoutAFontListAnIndexGoesOutAsAnEmptyName) {
    twem_test::EmulatedScene scene;
    ASSERT_EQ(scene.initResult, 0);
    ASSERT_NE(lpEmulData, nullptr);
    writeCase(lpEmulData->second, scene.emulated, {"no list", 0, 1, false, font(1, ""), {byName(0, "")}, 0});
}

// Bound straight to the driver, the context looks up in the font list it
// sent, {Times, Courier, Symbol}.
TEST(Put20FontModes, BoundStraightToTheDriverRecordsUseTheFontListSent) {
    const Case cases[] = {
        {"index to a driver of names: the list's name", 0, 1, true, font(kHigh | 2, "Symbol"),
         {byName(7, "Courier")}},
        {"index outside the list: its first name", 0, 1, false, font(kHigh | 0, "Symbol"), {byName(5, "Times")}},
        {"name to a driver of indexes: its place, looked up without case", 1, 0, true, font(0, "symbol"),
         {byWord(3), followUp(3)}},
        {"a name not in the list gives index 1", 1, 0, false, font(0, "Arial"), {byWord(1), followUp(1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        twem_test::RecordingDriver driver(CGI_DRIVER_KIND2);
        twem_test::BoundHandle handle(driver);
        ASSERT_EQ(handle.initResult(), 0);
        CSetFontList(handle.get(), 3, kList);
        writeCase(handle.context(), driver, c);
    }
}

// After an element that filled the buffer with 0xFF, a record whose name
// field carries no name has a zero name field.
TEST(Put20FontModes, ANameFieldWithoutANameIsZero) {
    static const std::vector<uint8_t> kFilled(200, 0xFF);
    twem_test::RecordingDriver driver(CGI_DRIVER_KIND2);
    twem_test::BoundHandle handle(driver);
    CgiContext *h = handle.context();
    _Cput20_hdr(h, kTextFontIndex);
    _Cput20_byte(h, int32_t(kFilled.size()), kFilled.data());
    _Cput20_end(h);
    writeCase(h, driver, {"by index", 0, 0, false, font(kHigh | 4, "Symbol"), {byWord(4), followUp(4)}});
    _Cput20_hdr(h, kTextFontIndex);
    _Cput20_byte(h, int32_t(kFilled.size()), kFilled.data());
    _Cput20_end(h);
    writeCase(h, driver, {"by name", 1, 0, false, font(0, "Symbol"), {byWord(1), followUp(1)}});
}

}  // namespace
