// Colour operands of the 2.0 encoding by the requested and granted colour
// selection modes, with the emulator's colour tables behind them: indexes
// become the captured table's colours, colours become palette indexes (exact
// or nearest), the remap table maps a requested index once, and the colours
// that go out are collected while chart colours are collected.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "emulator/core/emulator.h"
#include "encoding/context.h"
#include "support/bytes.h"
#include "support/emulated_scene.h"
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

Bytes header() { return Bytes().header20(kElement, 24, 0); }
Bytes asIndex(uint32_t v) { return header().u32(v).any(20); }
Bytes asDirect(Rgb c) { return header().u8(c[0]).u8(c[1]).u8(c[2]).any(21); }
// An RGB spec: model, tint, fields 3 to 5, three components and a pad byte.
Bytes asSpec(Rgb c, int32_t tint = 100) {
    return header().u32(CGI_COLR_RGB).i32(tint).u32(0).i32(0).u32(0).u8(c[0]).u8(c[1]).u8(c[2]).any(1);
}

// A producer bound through the emulator, whose COLOUR TABLE the emulator
// has captured, and a handle bound straight to a recording driver, on which
// the operands are written.
struct Scene : twem_test::EmulatedScene {
    Scene() {
        CgiIntSlot start{};
        uint8_t colours[3][12] = {};
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) colours[i][4 * k] = kTable[i][k];
        }
        CSetColrTable(producer, &start, 3, colours);
        bindDriver();
        CgiContext *h = handle->context();
        for (const Rgb &written : {kTable[1], kTable[2]}) {
            const CgiColrSpec slot = directSlot(written);
            AddColr(h, &slot);
        }
    }
};

TEST(Put20ColourModes, OperandsFollowTheRequestedAndGrantedModes) {
    struct Case {
        const char *what;
        uint32_t requested, granted;
        bool remap, collect;
        CgiColrSpec slot;
        Bytes expected;
        uint32_t paletteCount;  // colours in the picture palette afterwards
    };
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
        {"a colour found in the palette is not remapped", 1, 0, true, false, directSlot(kTable[1]), asIndex(0), 2},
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
        Scene scene;
        ASSERT_EQ(scene.initResult, 0);
        ASSERT_NE(lpEmulData, nullptr);
        ASSERT_EQ(lpEmulData->colourTables.depth, 1u);
        CgiContext *h = scene.handle->context();
        h->requestedColourMode = c.requested;
        h->grantedColourMode = c.granted;
        h->collectChartColours = c.collect ? 1 : 0;
        h->deviceColourModels = CGI_COLR_RGB;
        if (c.remap) {
            h->colourRemapTable = static_cast<uint32_t *>(qorPtrGlobalAlloc(sizeof kRemap));
            std::memcpy(h->colourRemapTable, kRemap, sizeof kRemap);
            h->remapActive = 1;
        }
        _Cput20_hdr(h, kElement);
        _Cput20_co(h, 1, &c.slot);
        _Cput20_end(h);

        auto writes = scene.driver.writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_TRUE(c.expected.matches(writes[0].bytes));
        EXPECT_EQ(lpEmulData->palettes.picture.count, c.paletteCount);
        EXPECT_EQ(h->pendingError, 0);
    }
}

}  // namespace
