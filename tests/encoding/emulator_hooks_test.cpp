// The encoding through the emulator, which it reaches through the record of
// hooks the emulator fills: a binding with direct 0 starts the emulator,
// which opens the real driver through a second context; that context
// writes the driver's encoding; and the emulator's tables answer the colour
// and font lookups of the writers.  Through the emulator: indexes become
// the captured table's colours, colours become palette indexes (exact or
// nearest), carried into the reduced table by the remap, and the colours
// that go out are collected while chart colours are collected; font indexes
// become names of the captured font list, names become indexes of its font
// table, and the names that go out are collected.  These tests need the
// emulator, and run with the whole library; the same writers bound straight
// to a driver are tested in the encoding's other files.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/colour_mode_cases.h"
#include "support/element_cases.h"
#include "support/emulated_scene.h"
#include "support/font_mode_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::EncodingDriver;
using twem_test::intPointSlots;
using twem_test::RecordingDriver;

TEST(DriverLink, BindingWithTheEmulatorOpensTheDriverThroughASecondContext) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.openInstance = 0x55;
    driver.closeResult = 6;
    CGIHANDLE h = C_OpenCGI();
    ASSERT_EQ(C_Init(h, 0, 0, 0, 0x44, driver.desc()), 0);
    EXPECT_EQ(driver.operations(), (std::vector<int32_t>{CGI_OP_VERSION, CGI_OP_VERSION, CGI_OP_OPEN}));
    ASSERT_EQ(driver.ops.size(), 3u);
    EXPECT_EQ(driver.ops[2].instance, 0x44u) << "the host's instance word reaches the driver's open";
    EXPECT_NE(driver.lastOpen.handle, h) << "opened by a context of the emulator's";
    EXPECT_EQ(h->entry2, &dd_emul32);
    EXPECT_EQ(h->driverInstance, hEmulData) << "the producer's instance word is the emulator's handle";
    EXPECT_EQ(driver.lastOpen.handle->driverInstance, 0x55u);
    EXPECT_EQ(C_Term(h), 6) << "the close result passes back through the emulator";
    ASSERT_EQ(driver.ops.size(), 4u);
    EXPECT_EQ(driver.ops[3].operation, CGI_OP_CLOSE);
    EXPECT_EQ(driver.ops[3].instance, 0x55u);
    EXPECT_EQ(hEmulData, 0u);
    C_CloseCGI(h);
}

// With the emulator in front of an old driver, the producer writes 2.0 to
// the emulator and the emulator's second context writes 1.x to the driver.
TEST(Encoding1x, TheEmulatorsSecondContextSpeaks1xToAnOldDriver) {
    EncodingDriver driver(false);
    CGIHANDLE h = C_OpenCGI();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(C_Init(h, 0, 0, 0, 0, driver.desc()), 0);
    ASSERT_NE(lpEmulData, nullptr);
    CGIHANDLE second = lpEmulData->second;
    EXPECT_EQ(h->encoding20, 1u);
    EXPECT_EQ(second->encoding20, 0u);
    size_t before = driver.writes().size();
    CLine(second, 1, intPointSlots({{3, 4}}).data());
    EXPECT_TRUE(twem_test::header(0x401, 16).f64(3).f64(4).matches(twem_test::writtenSince(driver, before)));
    EXPECT_EQ(second->pendingError, 0);
    C_Term(h);
    C_CloseCGI(h);
}

}  // namespace

namespace colour_road {

using namespace twem_test::colour_modes;

// A producer bound through the emulator, whose COLOUR TABLE the emulator
// has captured; the operands are written on the emulator's second context,
// whose palette already holds P0 and P1.
struct EmulatorScene : twem_test::EmulatedScene {
    EmulatorScene() {
        CgiIntSlot start{};
        auto colours = tableSlots();
        CSetColrTable(producer, &start, 3, colours.data());
        second = lpEmulData != nullptr ? lpEmulData->second : nullptr;
        if (second == nullptr) return;
        second->colourPrecision = 8;
        for (const Rgb &written : {kTable[1], kTable[2]}) {
            const CgiColrSpec slot = directSlot(written);
            AddColr(second, &slot);
        }
    }
    CgiContext *second = nullptr;
};

TEST(Put20ColourModes, ThroughTheEmulatorOperandsFollowTheModesAndItsTables) {
    const Case cases[] = {
        {"index to an indexed driver: the index by its precision", 0, 0, false, false, indexSlot(kHigh | 1),
         asIndex(1), 2},
        {"index to an indexed driver under the remap: mapped once", 0, 0, true, true, indexSlot(1), asIndex(0), 2},
        {"index to a direct driver: the table's colour", 0, 1, false, false, indexSlot(kHigh | 1),
         asDirect(kTable[1]), 2},
        {"index under the remap: the colour of the mapped index", 0, 1, true, false, indexSlot(1),
         asDirect(kTable[0]), 2},
        {"index outside the table: the colour of index 0", 0, 1, false, false, indexSlot(7), asDirect(kTable[0]), 2},
        {"a colour that goes out is collected", 0, 1, false, true, indexSlot(0), asDirect(kTable[0]), 3},
        {"a collected colour already in the palette keeps its place", 0, 1, false, true, indexSlot(2),
         asDirect(kTable[2]), 2},
        {"index to a driver of specs: an RGB spec of the table's colour", 0, 3, false, false, indexSlot(1),
         asSpec(kTable[1]), 2},
        {"index to a driver of specs under the remap, collected", 0, 3, true, true, indexSlot(1),
         asSpec(kTable[0]), 3},
        {"colour to an indexed driver: its exact palette index", 1, 0, false, false, directSlot(kTable[1]),
         asIndex(0), 2},
        {"colour to an indexed driver: the nearest palette index", 1, 0, false, false, directSlot({10, 0, 240}),
         asIndex(1), 2},
        {"a palette index goes through the remap into the reduced table", 1, 0, true, false, directSlot(kTable[1]),
         asIndex(kRemap[0]), 2},
        {"a nearest palette index goes through the remap too", 3, 0, true, false,
         specSlot(CGI_COLR_RGB, 100, {10, 0, 240, 0}), asIndex(kRemap[1]), 2},
        {"collected before the lookup: the new colour's own index", 1, 0, false, true, directSlot({10, 0, 240}),
         asIndex(2), 3},
        {"colour to a direct driver", 1, 1, false, true, directSlot({1, 2, 3}), asDirect({1, 2, 3}), 3},
        {"colour to a driver of specs", 1, 3, false, false, directSlot({1, 2, 3}), asSpec({1, 2, 3}), 2},
        {"spec to an indexed driver: the palette index of its colour", 3, 0, false, false,
         specSlot(CGI_COLR_RGB, 100, {0, 0, 250, 0}), asIndex(1), 2},
        {"a tinted spec goes in with its tint applied", 3, 0, false, true,
         specSlot(CGI_COLR_RGB, 50, {200, 100, 50, 0}), asIndex(2), 3},
        {"white from CMYK is grey: no grey entry, index 1", 3, 0, false, false,
         specSlot(CGI_COLR_CMYK, 100, {0, 0, 0, 0}), asIndex(1), 2},
        {"spec to a direct driver", 3, 1, false, true, specSlot(CGI_COLR_RGB, 100, {1, 2, 3, 0}),
         asDirect({1, 2, 3}), 3},
        {"spec of a device model to a driver of specs: as given, tint kept", 3, 3, false, false,
         specSlot(CGI_COLR_RGB, 50, {1, 2, 3, 0}), asSpec({1, 2, 3}, 50), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EmulatorScene scene;
        ASSERT_EQ(scene.initResult, 0);
        ASSERT_NE(scene.second, nullptr);
        ASSERT_EQ(lpEmulData->colourTables.depth, 1u);
        writeCase(scene.second, scene.emulated, c);
        EXPECT_EQ(lpEmulData->palettes.picture.count, c.paletteCount);
    }
}

// The colour writer of a context whose colours the palette collects takes
// RGB specs of full tint, asked for and granted as specs of a model the
// driver takes, a quicker way.  Its operands are those it writes without
// collecting (which never takes that way, and whose bytes collecting does
// not change), whatever the precisions, extents, reversal and models; its
// palette is that of AddColr of each colour the writer collects: an RGB
// spec's colour with its tint taken off, and for a spec of a model it cannot
// turn into RGB, the colour the operand before it left.
// A tint slot's value at an integer precision.
int32_t tintOf(uint16_t precision, const CgiIntSlot &tint) {
    switch (precision) {
    case 8: return tint.i8;
    case 16: return tint.i16;
    case 24:
    case 32: return tint.i32;
    default: return 0;
    }
}

TEST(Put20ColourModes, CollectedSpecsGoOutAndIntoThePaletteAsWithoutTheQuickerWay) {
    constexpr int16_t kCode = CGI_EL_LINE_COLOUR;
    std::mt19937 random(20261227);
    auto pick = [&random](std::initializer_list<uint32_t> values) {
        return values.begin()[std::uniform_int_distribution<size_t>(0, values.size() - 1)(random)];
    };
    auto word = [&] {
        return std::bernoulli_distribution(0.6)(random) ? pick({0, 1, 100, 200, 255, 256, 0xFFFF, 0xFFFFFFFFu})
                                                        : uint32_t(random());
    };
    EmulatorScene scene;
    ASSERT_EQ(scene.initResult, 0);
    CgiContext *k = scene.second;
    ASSERT_NE(k, nullptr);
    auto palette = [] {
        const EmPalette &p = lpEmulData->palettes.picture;
        return std::vector<uint8_t>(p.rgb, p.rgb + size_t(p.count) * 3);
    };
    // The operand bytes the driver received for one element, and the
    // palette it left, from an empty palette.
    auto written = [&](uint8_t collect, const std::vector<CgiColrSpec> &slots) {
        em_FreePicColorTable();
        k->collectChartColours = collect;
        scene.emulated.ops.clear();
        _Cput20_hdr(k, kCode);
        _Cput20_co(k, int32_t(slots.size()), slots.data());
        _Cput20_end(k);
        const auto writes = scene.emulated.writes();
        EXPECT_EQ(writes.size(), 1u);
        return std::pair{writes.empty() ? std::vector<uint8_t>{} : writes.back().bytes, palette()};
    };
    int quick = 0;
    for (int trial = 0; trial < 5000; ++trial) {
        k->colourPrecision = uint16_t(pick({8, 16, 24, 32, 32, 0}));
        k->integerPrecision = uint16_t(pick({8, 16, 16, 24, 32, 0}));
        const bool fullByte = std::bernoulli_distribution(0.6)(random);
        for (int i = 0; i < 6; ++i) k->colourValueExtent[i] = fullByte ? (i < 3 ? 0 : 255) : word();
        for (uint32_t &upper : k->colourDescExtentUpper) upper = word();
        k->colourReversal = uint16_t(pick({0, 0, 1, 2, 5}));
        k->requestedColourMode = pick({3, 3, 3, 3, 1});
        k->grantedColourMode = pick({3, 3, 3, 3, 1});
        k->deviceColourModels = pick({0xFFFFFFFFu, 0xFFFFFFFFu, CGI_COLR_RGB, CGI_COLR_CMYK | CGI_COLR_GREY});
        // RGB specs, mostly of full tint, and specs of model 0, which keep
        // the colour before them.
        std::vector<CgiColrSpec> slots(static_cast<size_t>(std::uniform_int_distribution<int>(1, 3)(random)),
                                       CgiColrSpec{});
        for (CgiColrSpec &slot : slots) {
            slot.model = std::bernoulli_distribution(0.75)(random) ? CGI_COLR_RGB : 0;
            slot.tint.u32 = std::bernoulli_distribution(0.8)(random) ? pick({100, 0x10064, 0xFF64}) : word();
            slot.field3 = word();
            slot.field4.u32 = word();
            slot.field5 = word();
            for (CgiIntSlot &component : slot.component) component.u32 = word();
            quick += k->requestedColourMode == 3 && k->grantedColourMode == 3 && slot.model == CGI_COLR_RGB &&
                     (k->deviceColourModels & CGI_COLR_RGB) != 0 && tintOf(k->integerPrecision, slot.tint) == 100;
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " precisions " << k->colourPrecision << "/"
                                        << k->integerPrecision << " modes " << k->requestedColourMode << "/"
                                        << k->grantedColourMode << " models " << std::hex << k->deviceColourModels);
        const auto [bytes, collected] = written(1, slots);
        const auto [uncollected, none] = written(0, slots);
        ASSERT_EQ(bytes, uncollected);
        EXPECT_TRUE(none.empty());

        // The palette of what the writer collects from specs: an RGB spec's
        // colour with its tint taken off, a spec of model 0 and full tint the
        // colour before it.
        bool modelled = k->requestedColourMode == 3;
        for (const CgiColrSpec &slot : slots)
            modelled = modelled && (slot.model == CGI_COLR_RGB || tintOf(k->integerPrecision, slot.tint) == 100);
        if (!modelled) continue;
        em_FreePicColorTable();
        CgiDirectColour last{};
        for (const CgiColrSpec &slot : slots) {
            if (slot.model == CGI_COLR_RGB) {
                CgiColrSpec untinted = slot;
                if (tintOf(k->integerPrecision, slot.tint) != 100) RemoveTint(k, &slot, &untinted);
                std::memcpy(&last, untinted.component, sizeof last);
            }
            AddColr(k, &last);
        }
        ASSERT_EQ(collected, palette());
    }
    EXPECT_GT(quick, 1000) << "the quicker way is taken often";
}

}  // namespace colour_road

namespace font_road {

using namespace twem_test::font_modes;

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

}  // namespace font_road
