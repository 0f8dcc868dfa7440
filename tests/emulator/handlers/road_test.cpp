// The emulator's main road end to end: a host loads the library's entry
// table, opens a handle, binds it through the emulator and writes a whole
// picture through the function table; the real driver's received elements
// are compared, one by one, with the list worked out by hand from what the
// emulator declares for its second context (real VDC, 32-bit precisions,
// colour selection mode 3, absolute widths and sizes) and from the two
// element encodings.  Three roads: a 2.0 driver that takes everything as it
// comes, a 2.0 driver that takes colours and fonts by index only (the
// picture is recorded and replayed with its font list and colour table
// ahead), and a 1.x driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/leak_check.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::flaggedPointSlots;
using twem_test::RecordingDriver;

enum class Road {
    Direct20,     // 2.0 driver, colour and font selection as requested (words 38, 39 = -1)
    Recording20,  // 2.0 driver taking colours and fonts by index only (words 38, 39 = 0)
    Direct1x,     // 1.x driver, words 38 and 39 = -1
};

bool is20(Road road) { return road != Road::Direct1x; }
bool byIndex(Road road) { return road == Road::Recording20; }

// The functions a host takes from the function table.
#define TABLE_CALL(table, name) reinterpret_cast<decltype(&name)>((table)->word[TWEM_FN_##name])

// A host: the entry table's C_OpenCGI and C_GetTWEMAddr, a handle, its
// function table.
struct Host {
    Host() {
        fltLoadPointers(&pointers);
        for (uint16_t i = 0; i < pointers.count; ++i) {
            if (pointers.table[i].id == FLT_ID_OPEN_CGI) open = pointers.table[i].address;
            if (pointers.table[i].id == FLT_ID_GET_TWEM_ADDR) address = pointers.table[i].address;
        }
        if (open == nullptr || address == nullptr) return;
        h = reinterpret_cast<decltype(&C_OpenCGI)>(open)();
        if (h != nullptr) table = reinterpret_cast<decltype(&C_GetTWEMAddr)>(address)(h);
    }
    ~Host() {
        if (table != nullptr) {
            TABLE_CALL(table, C_Term)(h);
            TABLE_CALL(table, C_CloseCGI)(h);
        }
        fltUnLoadPointers();
    }
    FltPointers pointers{};
    void *open = nullptr;
    void *address = nullptr;
    CGIHANDLE h = nullptr;
    CgiFuncTable *table = nullptr;
};

// The picture, as a producer with integer VDC of 16 bits and indexed colour
// writes it.  Its colour table: 0 white, 1 black, 2 red, 3 sky blue.
void writePicture(const CgiFuncTable *t, CGIHANDLE h) {
    const auto one = twem_test::slots16({1});
    const auto two = twem_test::slots16({2});
    const auto zero = twem_test::slots16({0});
    CgiColrSpec low{}, high{};
    low.model = high.model = CGI_COLR_RGB;
    for (int i = 0; i < 3; ++i) high.component[i].u32 = 255;
    const auto extent = twem_test::vdc16({0, 0, 10000, 5000});
    const auto colours = twem_test::slots8({255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 128, 255});
    const auto lineWidth = twem_test::vdc16({30});
    const auto edgeWidth = twem_test::vdc16({5});
    const CgiColrSpec red = twem_test::indexedColour(2), sky = twem_test::indexedColour(3),
                      black = twem_test::indexedColour(1);
    uint8_t font[68] = {};
    std::memcpy(font + 4, "Helvetica", 9);
    const auto polyline = twem_test::intPointSlots({{100, 200}, {300, 400}, {500, 200}});
    const auto strokes = twem_test::intPointSlots({{0, 0}, {10, 10}, {20, 0}, {30, 10}});
    const auto triangle = twem_test::intPointSlots({{1000, 1000}, {2000, 1000}, {1500, 2000}});
    const auto frame = flaggedPointSlots({{0, 0, 1}, {40, 0, 1}, {40, 40, 1}, {0, 40, 3}, {10, 10, 0}, {30, 10, 0}, {20, 30, 2}});

    TABLE_CALL(t, C_OpenDevice)(h, "road");
    TABLE_CALL(t, C_MFVersion)(h, one.data());
    TABLE_CALL(t, C_MFDesc)(h, "a road");
    TABLE_CALL(t, CSetVDCType)(h, 0);
    TABLE_CALL(t, CSetIntPrec)(h, 16);
    TABLE_CALL(t, CSetFontSelMode)(h, 1);
    TABLE_CALL(t, C_SetColrValueDescExtent)(h, &low, &high);
    TABLE_CALL(t, C_BeginPic)(h, "one");
    TABLE_CALL(t, CSetColrSelMode)(h, 0);
    TABLE_CALL(t, CSetVDCExtent)(h, extent.data());
    TABLE_CALL(t, C_BeginPicBody)(h);
    TABLE_CALL(t, CSetColrTable)(h, zero.data(), 4, colours.data());
    TABLE_CALL(t, CSetLineType)(h, two.data());
    TABLE_CALL(t, CSetLineWidth)(h, lineWidth.data());
    TABLE_CALL(t, CSetLineColr)(h, &red);
    TABLE_CALL(t, CSetFillIntStyle)(h, 1);
    TABLE_CALL(t, CSetFillColr)(h, &sky);
    TABLE_CALL(t, CSetEdgeType)(h, one.data());
    TABLE_CALL(t, CSetEdgeWidth)(h, edgeWidth.data());
    TABLE_CALL(t, CSetEdgeColr)(h, &black);
    TABLE_CALL(t, CSetEdgeVis)(h, 1);
    TABLE_CALL(t, CSetTextFont)(h, font);
    TABLE_CALL(t, CLine)(h, 3, polyline.data());
    TABLE_CALL(t, CDisjLine)(h, 4, strokes.data());
    TABLE_CALL(t, CPolygon)(h, 3, triangle.data());
    TABLE_CALL(t, CPolygonSet)(h, 7, frame.data());
    TABLE_CALL(t, C_EndPic)(h);
    TABLE_CALL(t, C_CloseDevice)(h);
}

// One element the driver is expected to receive: its code and, where they
// matter, its operand bytes (from byte 16 of the record).
struct Expected {
    int32_t code;
    std::optional<Bytes> operands;
};

Bytes ops() { return Bytes(); }
Bytes i16(int16_t v) { return Bytes().i16(v); }
Bytes i32(int32_t v) { return Bytes().i32(v); }
Bytes f64(double v) { return Bytes().f64(v); }
Bytes counted(const std::string &s) { return Bytes().u32(static_cast<uint32_t>(s.size())).text(s); }

// Two corner points: 2.0 points of 24 bytes, or 1.x points of two f64.
Bytes corners(Road road, double x0, double y0, double x1, double y1) {
    if (is20(road)) return Bytes().point20(x0, y0).point20(x1, y1);
    return Bytes().f64(x0).f64(y0).f64(x1).f64(y1);
}

Bytes points(Road road, const std::vector<std::pair<double, double>> &list) {
    Bytes b;
    for (auto [x, y] : list) {
        if (is20(road))
            b.point20(x, y);
        else
            b.f64(x).f64(y);
    }
    return b;
}

// Flagged points have the 24-byte layout in both encodings.
Bytes flaggedPoints(const std::vector<std::array<double, 3>> &list) {
    Bytes b;
    for (const auto &p : list) b.point20(p[0], p[1], static_cast<uint16_t>(p[2]));
    return b;
}

// A colour of the picture as the driver receives it: a colour index while it
// takes colours by index; otherwise an RGB colour spec at full tint (2.0)
// or three bytes r, g, b (1.x).
Bytes colour(Road road, uint32_t paletteIndex, uint8_t r, uint8_t g, uint8_t b) {
    if (byIndex(road)) return Bytes().u32(paletteIndex).any(20);
    if (!is20(road)) return Bytes().u8(r).u8(g).u8(b);
    return Bytes().u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).u8(r).u8(g).u8(b).any(1);
}

// The default character sets the emulator announces at the first picture.
Bytes defaultCharacterSets() {
    const char *names[] = {"WINDOWS-ANSI", "WINDOWS-DEFAULT", "WINDOWS-SYMBOL", "SHIFT-JIS", "HANGEUL",
                           "CHINESEBIG5",  "WINDOWS-OEM",     "GB2312",         "PDF_CID"};
    Bytes b;
    for (const char *name : names) b.padTo(2).u16(4).padTo(4).u32(static_cast<uint32_t>(std::strlen(name))).text(name);
    return b;
}

// The CMYK colour description extent the emulator declares: 0 to 0xFF per
// component, in two 24-byte colour specs.
Bytes cmykExtent() {
    Bytes b;
    b.u32(CGI_COLR_CMYK).i32(0).u32(0).i32(0).u32(0).u8(0).u8(0).u8(0).u8(0);
    b.u32(CGI_COLR_CMYK).i32(0).u32(0).i32(0).u32(0).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF);
    return b;
}

std::vector<Expected> expectedPicture(Road road) {
    const bool two = is20(road);
    const int16_t granted = byIndex(road) ? 0 : 1;  // font selection: by index, or by name as asked
    std::vector<Expected> list = {
        {0x001, counted("road")},
        {0x101, i32(1)},
        {0x102, counted("a road")},
        // Whatever the producer declared: real VDC (the 1.x encoding writes
        // its integer type), 32-bit integers and indexes.
        {0x103, i16(two ? 1 : 0)},
        {0x104, i16(32)},
        {0x2FC, i16(granted)},
        {0x107, i16(32)},  // the producer's colour precision, sent ahead of its extent
    };
    // Colour spec lists exist only on 2.0 contexts.
    if (two) list.push_back({0x1F8, cmykExtent()});
    const std::vector<Expected> descriptors = {
        {0x105, Bytes().i32(0).i32(12).i32(52)},
        {0x106, i16(32)},
        {0x108, i16(32)},
        {0x109, i32(255)},
        {0x10A, Bytes().u8(0).u8(0).u8(0).u8(255).u8(255).u8(255)},
        {0x10B, Bytes().i32(1).i32(-1).i32(1)},
    };
    list.insert(list.end(), descriptors.begin(), descriptors.end());
    // A driver that takes fonts by index gets the picture's fonts ahead.
    if (byIndex(road)) list.push_back({0x10D, counted("Helvetica")});
    const int32_t viewportMode = two ? 0x209 : 0x20C;
    const std::vector<Expected> picture = {
        {0x10E, defaultCharacterSets()},
        {0x003, counted("one")},
        {0x202, i16(byIndex(road) ? 0 : 3)},
        {0x206, corners(road, 0, 0, 10000, 5000)},
        {viewportMode, Bytes().u16(0).any(6).f64(1.0)},
        {0x203, i16(0)},
        {0x204, i16(0)},
        {0x205, i16(0)},
        {0x2F9, i16(0)},
        {0x208, corners(road, 0, 0, 10000, 5000)},
        {0x004, ops()},
    };
    list.insert(list.end(), picture.begin(), picture.end());
    // The defaults of a picture body: the second context's own first, then
    // the producer's through the emulator.  Widths are a thousandth, the
    // marker size a hundredth, of the extent's larger side.
    const std::vector<Expected> bodyDefaults = {
        {0x302, Bytes().i32(0).i32(12).i32(52)},
        {0x313, f64(10.0)},
        {0x503, f64(10.0)},
        {0x51C, f64(10.0)},
        {0x507, f64(100.0)},
    };
    list.insert(list.end(), bodyDefaults.begin(), bodyDefaults.end());
    // The colours the picture uses, in the order of their first use, as the
    // colour table of a driver that takes colours by index.
    if (byIndex(road)) {
        list.push_back({0x522, Bytes().u32(0).u8(255).u8(0).u8(0).u8(0).u8(128).u8(255).u8(0).u8(0).u8(0)});
    }
    list.insert(list.end(), bodyDefaults.begin(), bodyDefaults.end());
    const std::vector<Expected> body = {
        {0x502, i32(2)},
        {0x503, f64(30.0)},
        {0x504, colour(road, 0, 255, 0, 0)},
        {0x516, i16(1)},
        {0x517, colour(road, 1, 0, 128, 255)},
        {0x51B, i32(1)},
        {0x51C, f64(5.0)},
        {0x51D, colour(road, 2, 0, 0, 0)},
        {0x51E, i16(1)},
        // The producer's integer coordinates arrive as reals.
        {0x401, points(road, {{100, 200}, {300, 400}, {500, 200}})},
        {0x402, points(road, {{0, 0}, {10, 10}, {20, 0}, {30, 10}})},
        {0x407, points(road, {{1000, 1000}, {2000, 1000}, {1500, 2000}})},
        {0x408, flaggedPoints({{0, 0, 1}, {40, 0, 1}, {40, 40, 1}, {0, 40, 3}, {10, 10, 0}, {30, 10, 0}, {20, 30, 2}})},
        {0x005, ops()},
        {0x002, ops()},
    };
    list.insert(list.end(), body.begin(), body.end());
    return list;
}

std::string codes(const std::vector<int32_t> &list) {
    std::string out;
    char cell[12];
    for (int32_t code : list) {
        std::snprintf(cell, sizeof cell, "%03X ", static_cast<unsigned>(code));
        out += cell;
    }
    return out;
}

// Compares the driver's elements with the expected list: the codes in order,
// then the operands of each element whose operands are given.
void expectElements(const std::vector<twem_test::DriverOp> &writes, const std::vector<Expected> &expected) {
    std::vector<int32_t> got, want;
    for (const auto &w : writes) {
        int32_t code = 0;
        if (w.bytes.size() >= 4) std::memcpy(&code, w.bytes.data(), sizeof code);
        got.push_back(code);
    }
    for (const Expected &x : expected) want.push_back(x.code);
    ASSERT_EQ(codes(got), codes(want));
    for (size_t i = 0; i < expected.size(); ++i) {
        if (!expected[i].operands) continue;
        SCOPED_TRACE("element " + std::to_string(i) + ": " + codes({expected[i].code}));
        const auto &bytes = writes[i].bytes;
        ASSERT_GE(bytes.size(), size_t{CGI_ELEMENT_HEADER_SIZE});
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 4, sizeof length);
        EXPECT_EQ(length + CGI_ELEMENT_HEADER_SIZE, bytes.size()) << "operand length word";
        EXPECT_TRUE(expected[i].operands->matches(
            std::vector<uint8_t>(bytes.begin() + CGI_ELEMENT_HEADER_SIZE, bytes.end())));
    }
}

class EmulatorRoadTest : public twem_test::LeakCheckedTest {
protected:
    // Binds the host's handle through the emulator (direct 0) to the driver.
    void bind(Road road, Host &host, std::function<void(CgiSupportBlock *)> more = nullptr) {
        if (!is20(road)) driver_ = std::make_unique<RecordingDriver>(CGI_DRIVER_KIND0);
        driver_->version = is20(road) ? TWEM_INTERFACE_VERSION : 0x01000000u;
        const uint32_t selection = byIndex(road) ? 0 : 0xFFFF;
        driver_->fillSupport = [selection, more](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[CGI_SUP_COLOUR_SELECTION] = selection;
            block->word[CGI_SUP_FONT_SELECTION] = selection;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
            if (more) more(block);
        };
        ASSERT_NE(host.table, nullptr);
        ASSERT_EQ(TABLE_CALL(host.table, C_Init)(host.h, 0, 0, 0, 0, driver_->desc()), 0);
    }
    std::unique_ptr<RecordingDriver> driver_ = std::make_unique<RecordingDriver>(CGI_DRIVER_KIND2);
};

TEST_F(EmulatorRoadTest, ThePictureReachesTheDriverInTheEmulatorsOwnEncoding) {
    const struct {
        const char *name;
        Road road;
        int16_t producerError;
    } cases[] = {
        {"2.0 driver taking everything as it comes", Road::Direct20, 0},
        {"2.0 driver taking colours and fonts by index: recorded, tables ahead", Road::Recording20, 0},
        // The colour description extent has no 1.x encoding: it is dropped,
        // and the producer learns of it.
        {"1.x driver", Road::Direct1x, CGI_ERR_NO_WRITER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        driver_ = std::make_unique<RecordingDriver>(CGI_DRIVER_KIND2);
        Host host;
        bind(c.road, host);
        ASSERT_NE(lpEmulData, nullptr);
        EXPECT_EQ(lpEmulData->second->encoding20, is20(c.road) ? 1 : 0);
        writePicture(host.table, host.h);
        expectElements(driver_->writes(), expectedPicture(c.road));
        EXPECT_EQ(host.h->pendingError, c.producerError);
    }
}

// A driver that cannot draw disjoint polylines gets each pair of points as a
// polyline of its own.
TEST_F(EmulatorRoadTest, ADisjointPolylineTheDriverLacksArrivesAsPolylines) {
    Host host;
    bind(Road::Direct20, host, [](CgiSupportBlock *block) { block->word[2] = 0; });
    writePicture(host.table, host.h);

    std::vector<Expected> expected = expectedPicture(Road::Direct20);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].code != 0x402) continue;
        expected[i] = {0x401, points(Road::Direct20, {{0, 0}, {10, 10}})};
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        Expected{0x401, points(Road::Direct20, {{20, 0}, {30, 10}})});
        break;
    }
    expectElements(driver_->writes(), expected);
}

// The emulator writes a few functions that only 2.0 contexts have (character
// sets and maps, colour description extents).  On a 1.x second context each
// is dropped with error 302, nothing reaches the driver, and no empty writer
// slot is called.
TEST_F(EmulatorRoadTest, FunctionsOfTwoPointOContextsAreDroppedOnAOneXDriver) {
    Host host;
    bind(Road::Direct1x, host);
    ASSERT_NE(lpEmulData, nullptr);
    CGIHANDLE second = lpEmulData->second;
    ASSERT_EQ(second->encoding20, 0);
    CgiColrSpec low{}, high{};
    low.model = high.model = CGI_COLR_CMYK;
    const uint32_t characterCodes[] = {0x41, 0x42};
    const struct {
        const char *name;
        int32_t code;
        std::function<void()> write;
    } cases[] = {
        {"character set", 0x5E3, [&] { C_SetCharacterSet(second, 1, 0); }},
        {"character map index", 0x5E6, [&] { C_SetCharMapIndex(second, 2); }},
        {"character map", 0x5E7, [&] { C_SetCharMap(second, 1, 2, 1, twem_test::slots16({2}).data(), characterCodes); }},
        // Its colour precision may go ahead of it, as ahead of any extent.
        {"colour description extent", 0x1F8, [&] { C_SetColrValueDescExtent(second, &low, &high); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = driver_->writes().size();
        second->pendingError = 0;
        c.write();
        const auto writes = driver_->writes();
        for (size_t i = before; i < writes.size(); ++i) {
            int32_t code = 0;
            std::memcpy(&code, writes[i].bytes.data(), sizeof code);
            EXPECT_NE(code, c.code) << "the element reached the driver";
        }
        EXPECT_EQ(second->pendingError, CGI_ERR_NO_WRITER);
    }
    second->pendingError = 0;
}

// Pad bytes reach the driver as zeros on the emulator's road too, however
// much of an earlier element the second context's buffer still holds: a
// long NO-OP goes ahead of each element, which the emulator re-encodes
// through the same writers.
TEST_F(EmulatorRoadTest, PadBytesReachTheDriverAsZerosWhateverEarlierElementsLeft) {
    const std::string filler(400, 'x');
    for (Road road : {Road::Direct20, Road::Direct1x}) {
        SCOPED_TRACE(is20(road) ? "2.0 driver" : "1.x driver");
        driver_ = std::make_unique<RecordingDriver>(CGI_DRIVER_KIND2);
        Host host;
        bind(road, host);
        const CgiFuncTable *t = host.table;
        CGIHANDLE h = host.h;
        const auto leftovers = [&] { TABLE_CALL(t, C_NoOp)(h, static_cast<int16_t>(filler.size()), filler.data()); };
        TABLE_CALL(t, C_OpenDevice)(h, "pads");
        TABLE_CALL(t, C_BeginPic)(h, "one");
        const size_t from = driver_->writes().size();
        leftovers();
        TABLE_CALL(t, CSetDevVpSpecMode)(h, 1, twem_test::slotsF64({2.0}).data());
        TABLE_CALL(t, C_BeginPicBody)(h);
        leftovers();
        TABLE_CALL(t, CPolygonSet)(h, 2, flaggedPointSlots({{1, 2, 3}, {5, 6, 0}}).data());
        leftovers();
        TABLE_CALL(t, CLine)(h, 2, twem_test::intPointSlots({{1, 2}, {3, 4}}).data());

        const int32_t viewportMode = is20(road) ? 0x209 : 0x20C;
        const Bytes polyline = is20(road) ? Bytes().f64(1).f64(2).u16(1).zeros(6).f64(3).f64(4).u16(1).zeros(6)
                                          : Bytes().f64(1).f64(2).f64(3).f64(4);
        const std::vector<std::pair<int32_t, Bytes>> expected = {
            {viewportMode, Bytes().i16(1).zeros(6).f64(2.0)},
            {0x408, Bytes().f64(1).f64(2).u16(3).zeros(6).f64(5).f64(6).u16(0).zeros(6)},
            {0x401, polyline},
        };
        for (const auto &[code, operands] : expected) {
            SCOPED_TRACE(codes({code}));
            const std::vector<twem_test::DriverElement> received = twem_test::driverElements(driver_->writes(), from);
            const auto found = std::find_if(received.begin(), received.end(),
                                            [code = code](const twem_test::DriverElement &e) { return e.code == code; });
            ASSERT_NE(found, received.end());
            EXPECT_TRUE(operands.matches(found->operands));
        }
    }
}

}  // namespace
