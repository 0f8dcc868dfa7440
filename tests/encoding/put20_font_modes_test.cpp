// Font records of the 2.0 encoding by the requested and granted font
// selection modes, with the emulator's font table and a captured font list
// behind them: indexes become names, names become indexes, and the names
// that go out are collected while chart fonts are collected.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "encoding/context.h"
#include "support/bytes.h"
#include "support/emulated_scene.h"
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

// TEXT FONT with one record of a 32-bit word and whatever name field.
Bytes byWord(int32_t word) {
    return Bytes().header20(kTextFont, 68, 0).i32(word).any(64);
}
// TEXT FONT with one record of a word and a name in its zero-filled field.
Bytes byName(int32_t word, const std::string &name) {
    return Bytes().header20(kTextFont, 68, 0).i32(word).text(name).zeros(64 - name.size());
}
Bytes followUp(int32_t index) {
    return Bytes().header20(kTextFontIndex, 4, 0).i32(index);
}

// A producer bound through the emulator, which holds the captured font list
// {Times, Courier, Symbol} and the font table {Times, Courier}, and a handle
// bound straight to a recording driver, on which the records are written.
struct Scene : twem_test::EmulatedScene {
    Scene() {
        const char *names[] = {"Times", "Courier", "Symbol"};
        C_OpenDevice(producer, "x");
        CSetFontList(producer, 3, names);
        AddFont(nullptr, "Times");
        AddFont(nullptr, "Courier");
        bindDriver();
    }
};

TEST(Put20FontModes, RecordsFollowTheRequestedAndGrantedModes) {
    struct Case {
        const char *what;
        uint32_t requested, granted;
        bool collect;
        CgiFontRecord slot;
        std::vector<Bytes> expected;  // TEXT FONT and its follow-up, if any
        uint32_t tableCount;          // names in the font table afterwards
    };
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
        Scene scene;
        ASSERT_EQ(scene.initResult, 0);
        ASSERT_NE(lpEmulData, nullptr);
        CgiContext *h = scene.handle->context();
        h->requestedFontMode = c.requested;
        h->grantedFontMode = c.granted;
        h->collectChartFonts = c.collect ? 1 : 0;
        h->indexPrecision = 16;
        h->integerPrecision = 16;
        _Cput20_hdr(h, kTextFont);
        _Cput20_font(h, 1, &c.slot);
        _Cput20_end(h);

        auto writes = scene.driver.writes();
        ASSERT_EQ(writes.size(), c.expected.size());
        for (size_t i = 0; i < writes.size(); ++i) EXPECT_TRUE(c.expected[i].matches(writes[i].bytes)) << i;
        EXPECT_EQ(lpEmulData->fontTable.count, c.tableCount);
        EXPECT_EQ(h->pendingError, 0);
    }
}

TEST(Put20FontModes, WithoutAFontListAnIndexGoesOutAsAnEmptyName) {
    twem_test::EmulatedScene scene;
    ASSERT_EQ(scene.initResult, 0);
    scene.bindDriver();
    CgiContext *h = scene.handle->context();
    h->requestedFontMode = 0;
    h->grantedFontMode = 1;
    const CgiFontRecord slot = font(1, "");
    _Cput20_hdr(h, kTextFont);
    _Cput20_font(h, 1, &slot);
    _Cput20_end(h);
    auto writes = scene.driver.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(byName(0, "").matches(writes[0].bytes));
}

}  // namespace
