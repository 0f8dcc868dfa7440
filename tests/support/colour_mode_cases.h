// Colour operand cases of the 2.0 encoding by colour selection mode, shared
// by the tests of both roads (bound straight to a driver, and through the
// emulator): operand slots in the producer's layout, the operand as the
// driver receives it, the producer's colour table, and the writer of one
// case.  Header-only: it sets fields of the private context record, which
// only the test executables see.
#ifndef TWEM_TESTS_SUPPORT_COLOUR_MODE_CASES_H
#define TWEM_TESTS_SUPPORT_COLOUR_MODE_CASES_H

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test::colour_modes {

constexpr int16_t kElement = 0x504;  // LINE COLOUR: one colour operand
constexpr uint32_t kHigh = 0xAAAA0000u;
using Rgb = std::array<uint8_t, 3>;

// The producer's colour table {T0, T1, T2} from index 0, and the picture
// palette {P0 = T1, P1 = T2} the emulator has already written.
constexpr Rgb kTable[3] = {{10, 20, 30}, {200, 100, 50}, {0, 0, 250}};
constexpr uint32_t kRemap[3] = {2, 0, 1};

inline CgiColrSpec indexSlot(uint32_t word) {
    CgiColrSpec s;
    std::memset(&s, 0xAA, sizeof s);
    std::memcpy(&s, &word, sizeof word);
    return s;
}
inline CgiColrSpec directSlot(Rgb c) {
    CgiColrSpec s = indexSlot(kHigh | c[0]);
    s.tint.u32 = kHigh | c[1];
    s.field3 = kHigh | c[2];
    return s;
}
inline CgiColrSpec specSlot(uint32_t model, uint16_t tint, std::array<uint8_t, 4> components) {
    CgiColrSpec s{};
    s.model = model;
    s.tint.u16 = tint;
    for (int i = 0; i < 4; ++i) s.component[i].u32 = components[i];
    return s;
}

// The operand as the driver receives it, pad bytes zero.
inline Bytes header() { return Bytes().header20(kElement, 24, 0); }
inline Bytes asIndex(uint32_t v) { return header().u32(v).zeros(20); }
inline Bytes asDirect(Rgb c) { return header().u8(c[0]).u8(c[1]).u8(c[2]).zeros(21); }
// An RGB spec: model, tint, fields 3 to 5, three components and a pad byte.
inline Bytes asSpec(Rgb c, int32_t tint = 100) {
    return header().u32(CGI_COLR_RGB).i32(tint).u32(0).i32(0).u32(0).u8(c[0]).u8(c[1]).u8(c[2]).zeros(1);
}

// The table's colours as direct colour slots of precision 8.
inline std::array<std::array<uint8_t, 12>, 3> tableSlots() {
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
    uint32_t paletteCount = 0;  // colours in the picture palette afterwards (emulator road)
};

// Writes the case's operand on the context and checks what its driver got.
inline void writeCase(CgiContext *h, const RecordingDriver &driver, const Case &c) {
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

}  // namespace twem_test::colour_modes

#endif
