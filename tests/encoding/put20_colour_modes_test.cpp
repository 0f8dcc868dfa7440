// Colour operands of the 2.0 encoding by the requested and granted colour
// selection modes, on both roads.  Through the emulator: indexes become the
// captured table's colours, colours become palette indexes (exact or
// nearest), carried into the reduced table by the remap, and the colours
// that go out are collected while chart colours are collected.  Bound
// straight to a driver: indexes become colours of the colour table the
// context sent and colours become indexes in it.  Either way each index
// passes through the remap once, and the bytes after a colour are zero.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "emulator/core/emulator.h"
#include "encoding/context.h"
#include "support/bytes.h"
#include "support/emulated_scene.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

constexpr int16_t kElement = 0x504;  // LINE COLOUR: one colour operand
constexpr uint32_t kHigh = 0xAAAA0000u;
using Rgb = std::array<uint8_t, 3>;

// The producer's colour table {T0, T1, T2} from index 0, and the picture
// palette {P0 = T1, P1 = T2} the emulator has already written.
constexpr Rgb kTable[3] = {{10, 20, 30}, {200, 100, 50}, {0, 0, 250}};
constexpr uint32_t kRemap[3] = {2, 0, 1};

CgiColrSpec indexSlot(uint32_t word) {
    CgiColrSpec s;
    std::memset(&s, 0xAA, sizeof s);
    std::memcpy(&s, &word, sizeof word);
    return s;
}
CgiColrSpec directSlot(Rgb c) {
    CgiColrSpec s = indexSlot(kHigh | c[0]);
    s.tint.u32 = kHigh | c[1];
    s.field3 = kHigh | c[2];
    return s;
}
CgiColrSpec specSlot(uint32_t model, uint16_t tint, std::array<uint8_t, 4> components) {
    CgiColrSpec s{};
    s.model = model;
    s.tint.u16 = tint;
    for (int i = 0; i < 4; ++i) s.component[i].u32 = components[i];
    return s;
}

// The operand as the driver receives it, pad bytes zero.
Bytes header() { return Bytes().header20(kElement, 24, 0); }
Bytes asIndex(uint32_t v) { return header().u32(v).zeros(20); }
Bytes asDirect(Rgb c) { return header().u8(c[0]).u8(c[1]).u8(c[2]).zeros(21); }
// An RGB spec: model, tint, fields 3 to 5, three components and a pad byte.
Bytes asSpec(Rgb c, int32_t tint = 100) {
    return header().u32(CGI_COLR_RGB).i32(tint).u32(0).i32(0).u32(0).u8(c[0]).u8(c[1]).u8(c[2]).zeros(1);
}

// The table's colours as direct colour slots of precision 8.
std::array<std::array<uint8_t, 12>, 3> tableSlots() {
    std::array<std::array<uint8_t, 12>, 3> colours{};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) colours[i][4 * k] = kTable[i][k];
    }
    return colours;
}

// One operand case: the modes, the remap, chart collection, the operand and
// what the driver receives.
struct Case {
    const char *what;
    uint32_t requested, granted;
    bool remap, collect;
    CgiColrSpec slot;
    Bytes expected;
    uint32_t paletteCount;  // colours in the picture palette afterwards (emulator road)
};

// Writes the case's operand on the context and checks what its driver got.
void writeCase(CgiContext *h, const twem_test::RecordingDriver &driver, const Case &c) {
    h->requestedColourMode = c.requested;
    h->grantedColourMode = c.granted;
    h->collectChartColours = c.collect ? 1 : 0;
    h->deviceColourModels = CGI_COLR_RGB;
    h->colourPrecision = 8;
    h->colourIndexPrecision = 16;
    if (c.remap) {
        h->colourRemapTable = static_cast<uint32_t *>(qorPtrGlobalAlloc(sizeof kRemap));
        std::memcpy(h->colourRemapTable, kRemap, sizeof kRemap);
        h->remapActive = 1;
    }
    const size_t before = driver.writes().size();
    _Cput20_hdr(h, kElement);
    _Cput20_co(h, 1, &c.slot);
    _Cput20_end(h);

    auto writes = driver.writes();
    ASSERT_EQ(writes.size(), before + 1);
    EXPECT_TRUE(c.expected.matches(writes.back().bytes));
    EXPECT_EQ(h->pendingError, 0);
    if (c.remap) {
        qorPtrGlobalFree(h->colourRemapTable);
        h->colourRemapTable = nullptr;
        h->remapActive = 0;
    }
}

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

// Bound straight to the driver, the context looks up in the colour table it
// sent, as the driver received it: {T0, T1, T2} from the start index.
TEST(Put20ColourModes, BoundStraightToTheDriverOperandsUseTheColourTableSent) {
    struct DirectCase {
        uint16_t start;
        Case c;
    };
    const DirectCase cases[] = {
        {0, {"index to a direct driver: the table's colour", 0, 1, false, false, indexSlot(kHigh | 1),
             asDirect(kTable[1])}},
        {0, {"index outside the table: the colour of index 0", 0, 1, false, false, indexSlot(7),
             asDirect(kTable[0])}},
        {0, {"index under the remap: the colour of the mapped index", 0, 1, true, false, indexSlot(1),
             asDirect(kTable[0])}},
        {2, {"index below the start index: black", 0, 1, false, false, indexSlot(1), asDirect({0, 0, 0})}},
        {2, {"index past the start index", 0, 1, false, false, indexSlot(3), asDirect(kTable[1])}},
        {0, {"index to a driver of specs: an RGB spec of the table's colour", 0, 3, false, true, indexSlot(2),
             asSpec(kTable[2])}},
        {0, {"colour to an indexed driver: its exact index in the table", 1, 0, false, false,
             directSlot(kTable[2]), asIndex(2)}},
        {2, {"the index counts from the start index", 1, 0, false, false, directSlot(kTable[2]), asIndex(4)}},
        {0, {"colour to an indexed driver: the nearest index", 1, 0, false, true, directSlot({190, 110, 40}),
             asIndex(1)}},
        {0, {"an index found in the table sent is not remapped again", 1, 0, true, false, directSlot(kTable[2]),
             asIndex(2)}},
        {0, {"spec to an indexed driver: the index of its colour", 3, 0, false, false,
             specSlot(CGI_COLR_RGB, 100, {10, 20, 30, 0}), asIndex(0)}},
    };
    for (const DirectCase &k : cases) {
        SCOPED_TRACE(k.c.what);
        twem_test::RecordingDriver driver(CGI_DRIVER_KIND2);
        twem_test::BoundHandle handle(driver);
        ASSERT_EQ(handle.initResult(), 0);
        CgiIntSlot start{};
        start.u16 = k.start;
        auto colours = tableSlots();
        CSetColrTable(handle.get(), &start, 3, colours.data());
        writeCase(handle.context(), driver, k.c);
    }
}

// An element of 0xFF bytes fills the buffer first; the bytes after an
// index, a colour or a model's components then come out zero.
TEST(Put20ColourModes, TheBytesAfterAColourAreZero) {
    static const std::array<uint8_t, 200> kFilled = [] {
        std::array<uint8_t, 200> bytes{};
        bytes.fill(0xFF);
        return bytes;
    }();
    struct PadCase {
        const char *what;
        uint32_t granted;
        uint16_t colourPrecision;
        void (*write)(CgiContext *);
        Bytes expected;
    };
    const PadCase cases[] = {
        {"an index", 0, 8, [](CgiContext *c) {
             const CgiColrSpec s = indexSlot(3);
             _Cput20_co(c, 1, &s);
         }, asIndex(3)},
        {"a direct colour", 1, 8, [](CgiContext *c) {
             const CgiColrSpec s = directSlot({1, 2, 3});
             _Cput20_co(c, 1, &s);
         }, asDirect({1, 2, 3})},
        {"a grey spec", 3, 8, [](CgiContext *c) {
             c->deviceColourModels = CGI_COLR_GREY;
             const CgiColrSpec s = specSlot(CGI_COLR_GREY, 100, {9, 0, 0, 0});
             _Cput20_co(c, 1, &s);
         }, header().u32(CGI_COLR_GREY).i32(100).u32(0).i32(0).u32(0).u8(9).zeros(3)},
        {"a grey spec of a spec list", 3, 8, [](CgiContext *c) {
             const CgiColrSpec s = specSlot(CGI_COLR_GREY, 100, {9, 0, 0, 0});
             _Cput20_cdd(c, 1, &s);
         }, header().u32(CGI_COLR_GREY).i32(100).u32(0).i32(0).u32(0).u8(9).zeros(3)},
        {"an RGB spec of a spec list under a colour precision without slots", 3, 12, [](CgiContext *c) {
             const CgiColrSpec s = specSlot(CGI_COLR_RGB, 100, {9, 8, 7, 0});
             _Cput20_cdd(c, 1, &s);
         }, header().u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).zeros(4)},
    };
    for (const PadCase &k : cases) {
        SCOPED_TRACE(k.what);
        twem_test::RecordingDriver driver(CGI_DRIVER_KIND2);
        twem_test::BoundHandle handle(driver);
        CgiContext *c = handle.context();
        _Cput20_hdr(c, kElement);
        _Cput20_byte(c, int32_t(kFilled.size()), kFilled.data());
        _Cput20_end(c);
        c->requestedColourMode = k.granted;
        c->grantedColourMode = k.granted;
        c->deviceColourModels = CGI_COLR_RGB | CGI_COLR_GREY;
        c->colourPrecision = k.colourPrecision;
        _Cput20_hdr(c, kElement);
        k.write(c);
        _Cput20_end(c);
        ASSERT_EQ(driver.writes().size(), 2u);
        EXPECT_TRUE(k.expected.matches(driver.writes().back().bytes));
    }
}

}  // namespace
