// Colour operands of the 2.0 encoding by the requested and granted colour
// selection modes, bound straight to a driver: indexes become colours of the
// colour table the context sent and colours become indexes in it; each index
// passes through the remap once, and the bytes after a colour are zero.  The
// road through the emulator is tested in emulator_hooks_test.cpp.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/colour_mode_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using namespace twem_test::colour_modes;
using twem_test::Bytes;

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
