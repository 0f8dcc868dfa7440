// Delimiter elements and the defaults begin picture and begin picture body
// owe the driver.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::DriverOp;
using twem_test::RecordingDriver;

// Takes the element code from the first four bytes of a write, in host byte order. The length is
// not checked, so the write must hold at least four bytes; memcpy spares the byte buffer any
// alignment demand.
int32_t codeOf(const DriverOp &op) {
    int32_t code;
    std::memcpy(&code, op.bytes.data(), 4);
    return code;
}

std::vector<int32_t> codes(const RecordingDriver &driver) {
    std::vector<int32_t> result;
    for (const DriverOp &op : driver.writes()) result.push_back(codeOf(op));
    return result;
}

// A 4-byte operand slot holding a 16-bit value (the default precisions).
struct Slot16 {
    int16_t value;
    // Zero unless set, so Slot16{-2} holds 0x0000FFFE on a little-endian host. Read as 16 bits
    // that is -2, read as 32 bits it would be 65534, so a negative operand shows which width was
    // used.
    int16_t rest = 0;
};

uint16_t counter(CGIHANDLE h, int cls, int index) {
    return h->useCounters[useCounterIndex(cls, index)];
}

// One row of the table. write is a std::function because several rows capture their operands by
// reference, and an empty expected stands for an element that must not reach the driver.
struct DelimiterCase {
    const char *name;
    std::function<void(CGIHANDLE)> write;
    Bytes expected;
};

TEST(Delimiters, ElementBytes) {
    const Slot16 id{5};
    const auto corners = twem_test::intPointSlots({{1, 2}, {3, 4}});
    const Slot16 i1{-2}, i2{7};
    // The lengths add up from the operands. Begin segment has 4 bytes of identifier, 4 of padding,
    // two points of 24, 4 for the string length and 1 of text: 61. The patch definition shares the
    // first 56 bytes and adds 4 + 4 + 2, giving 66.
    const std::vector<DelimiterCase> cases = {
        {"no-op is never sent", [](CGIHANDLE h) { C_NoOp(h, 3, "abc"); }, Bytes()},
        {"begin segment",
         [&](CGIHANDLE h) { CBeginSeg(h, &id, corners.data(), "s"); },
         Bytes().header20(0x006, 61, 0).i32(5).any(4).point20(1, 2).point20(3, 4).u32(1).text("s")},
        {"end segment", [](CGIHANDLE h) { CEndSeg(h); }, Bytes().header20(0x007, 0, 0)},
        {"begin group",
         [&](CGIHANDLE h) { CBeginGroup(h, &id, corners.data()); },
         Bytes().header20(0x0FC, 56, 0).i32(5).any(4).point20(1, 2).point20(3, 4)},
        {"end group", [](CGIHANDLE h) { CEndGroup(h); }, Bytes().header20(0x0FB, 0, 0)},
        {"begin compound text path", [](CGIHANDLE h) { CBeginCompoundTextPath(h); }, Bytes().header20(0x011, 0, 0)},
        {"end compound text path", [](CGIHANDLE h) { CEndCompoundTextPath(h); }, Bytes().header20(0x012, 0, 0)},
        {"end tile array", [](CGIHANDLE h) { CEndTileArray(h); }, Bytes().header20(0x014, 0, 0)},
        {"begin patch definition",
         [&](CGIHANDLE h) { C_BeginPatchDef(h, &id, corners.data(), &i1, &i2, 3); },
         Bytes().header20(0x0FA, 66, 0).i32(5).any(4).point20(1, 2).point20(3, 4).i32(-2).i32(7).i16(3)},
        {"end patch definition", [](CGIHANDLE h) { C_EndPatchDef(h); }, Bytes().header20(0x0F9, 0, 0)},
        {"begin protection region",
         [&](CGIHANDLE h) { CBegProtRegion(h, &id); },
         Bytes().header20(0x00D, 4, 0).i32(5)},
        {"end protection region", [](CGIHANDLE h) { CEndProtRegion(h); }, Bytes().header20(0x00E, 0, 0)},
        {"begin 3D object", [](CGIHANDLE h) { C_BeginObject3D(h, 2); }, Bytes().header20(0x0F8, 2, 0).i16(2)},
        {"end 3D object", [](CGIHANDLE h) { C_EndObject3D(h); }, Bytes().header20(0x0F7, 0, 0)},
        {"begin view description",
         [&](CGIHANDLE h) { C_BeginViewDescription(h, &id, 1); },
         Bytes().header20(0x0F6, 6, 0).i32(5).i16(1)},
        {"end view description", [](CGIHANDLE h) { C_EndViewDescription(h); }, Bytes().header20(0x0F5, 0, 0)},
        {"init 3D", [](CGIHANDLE h) { C_Init3D(h); }, Bytes().header20(0x0F4, 0, 0)},
        {"begin pattern", [&](CGIHANDLE h) { C_BeginPattern(h, &id); }, Bytes().header20(0x0F3, 4, 0).i32(5)},
        {"end pattern", [](CGIHANDLE h) { C_EndPattern(h); }, Bytes().header20(0x0F2, 0, 0)},
    };
    for (const DelimiterCase &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle h(driver);
        c.write(h.get());
        auto writes = driver.writes();
        if (c.expected.size() == 0) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        // An ASSERT, since writes[0] is read next. A failure leaves the whole test, so the rows
        // after it do not run.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_TRUE(c.expected.matches(writes[0].bytes));
        EXPECT_EQ(h.context()->pendingError, 0);
    }
}

// The 80 bytes are 24 for the point, 2 + 2 for the values passed directly, 16 for four integers, 4
// of padding so that the doubles start at offset 48, 16 for the doubles and 16 for the last four
// integers.
TEST(Delimiters, TileArrayCarriesItsThirteenOperands) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    auto position = twem_test::intPointSlots({{10, 20}});
    Slot16 n[8] = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}};
    double sizes[2] = {0.5, 0.25};
    CBeginTileArray(h.get(), position.data(), 1, 2, &n[0], &n[1], &n[2], &n[3], &sizes[0], &sizes[1], &n[4], &n[5],
                    &n[6], &n[7]);
    Bytes expected;
    expected.header20(0x013, 80, 0).point20(10, 20).i16(1).i16(2).i32(1).i32(2).i32(3).i32(4).any(4).f64(0.5).f64(
        0.25).i32(5).i32(6).i32(7).i32(8);
    ASSERT_EQ(driver.writes().size(), 1u);
    EXPECT_TRUE(expected.matches(driver.writes()[0].bytes));
}

TEST(Delimiters, OnlyTheirOwnFunctionsCount) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    const Slot16 id{1};
    C_NoOp(h.get(), 0, nullptr);
    C_BeginViewDescription(h.get(), &id, 1);
    C_BeginViewDescription(h.get(), &id, 1);
    // The point slots are a temporary that lives until the end of the full expression, so the
    // pointer is valid for this call and no longer.
    CBeginSeg(h.get(), &id, twem_test::intPointSlots({{0, 0}, {1, 1}}).data(), "");
    C_BeginMF(h.get(), "x");
    C_EndMF(h.get());
    EXPECT_EQ(counter(h.get(), 0, 0), 1);
    // The 2 goes with the two view descriptions. The one begin segment adds nothing, although its
    // code is 0x006: if it counted too, the total below would be 4.
    EXPECT_EQ(counter(h.get(), 0, 6), 2);
    int total = 0;
    for (uint16_t c : h.context()->useCounters) total += c;
    EXPECT_EQ(total, 3) << "nothing else counts";
    EXPECT_EQ(codes(driver), (std::vector<int32_t>{0x0F6, 0x0F6, 0x006})) << "begin and end metafile write nothing";
}

// The metafile defaults of begin picture on a fresh 2.0 binding, in order.
TEST(Delimiters, BeginPictureSendsTheOwedMetafileDefaultsOnce) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    C_BeginPic(h.get(), "p");
    auto writes = driver.writes();
    const std::vector<int32_t> expectedCodes = {0x103, 0x104, 0x105, 0x106, 0x107, 0x108,
                                                0x109, 0x10A, 0x10B, 0x2FC, 0x003};
    // The codes are compared first, with an ASSERT, so the loop below can index writes by the
    // length of expected.
    ASSERT_EQ(codes(driver), expectedCodes);
    const std::vector<Bytes> expected = {
        Bytes().header20(0x103, 2, 0).i16(1),
        Bytes().header20(0x104, 2, 0).i16(32),
        Bytes().header20(0x105, 12, 0).i32(0).i32(12).i32(52),
        Bytes().header20(0x106, 2, 0).i16(32),
        Bytes().header20(0x107, 2, 0).i16(8),
        Bytes().header20(0x108, 2, 0).i16(32),
        Bytes().header20(0x109, 4, 0).u32(255),
        Bytes().header20(0x10A, 6, 0).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255),
        Bytes().header20(0x10B, 12, 0).i32(1).i32(-1).i32(1),
        Bytes().header20(0x2FC, 2, 0).i16(0),
        Bytes().header20(0x003, 5, 0).u32(1).text("p"),
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(expected[i].matches(writes[i].bytes)) << i;

    // The context still reads the producer's slots as integer VDC, 16 bits.
    CgiContext *c = h.context();
    // The driver was told VDC type 1 and 32-bit integer, index and colour index precisions, while
    // the context keeps 0 and 16. The two have to stay apart: the context's values say how the
    // producer's slots are read, so storing the driver's values here would misread later 16-bit
    // slots.
    EXPECT_EQ(c->vdcType, 0);
    EXPECT_EQ(c->integerPrecision, 16);
    EXPECT_EQ(c->indexPrecision, 16);
    EXPECT_EQ(c->colourIndexPrecision, 16);
    EXPECT_EQ(c->colourPrecision, 8);

    C_EndPic(h.get());
    driver.ops.clear();
    C_BeginPic(h.get(), "q");
    EXPECT_EQ(codes(driver), std::vector<int32_t>{0x003}) << "metafile defaults go out once per binding";
}

TEST(Delimiters, ADescriptorTheProducerSentIsNotSentAgain) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    CSetIntPrec(h.get(), 32);
    CSetColrPrec(h.get(), 16);
    // The two setters have written 0x104 and 0x107 themselves; without this clear the counts below
    // would be 1.
    driver.ops.clear();
    C_BeginPic(h.get(), "");
    auto sent = codes(driver);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x104), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x107), 0);
    EXPECT_EQ(h.context()->integerPrecision, 32) << "the producer's own precision stays";
}

TEST(Delimiters, BeginPictureBodySendsThePictureAndControlDefaults) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    C_BeginPic(h.get(), "");
    driver.ops.clear();
    C_BeginPicBody(h.get());
    // 0x004 is the begin picture body element itself, with eight picture defaults before it and
    // five control defaults after it. The indexes used below follow from this order: writes[5] is
    // 0x206, writes[7] is 0x208 and writes[9] is the first default after 0x004.
    const std::vector<int32_t> expectedCodes = {0x209, 0x202, 0x203, 0x204, 0x205, 0x206, 0x2F9,
                                                0x208, 0x004, 0x302, 0x313, 0x503, 0x51C, 0x507};
    ASSERT_EQ(codes(driver), expectedCodes);
    auto writes = driver.writes();
    EXPECT_TRUE(Bytes().header20(0x209, 16, 0).i16(0).any(6).f64(1.0).matches(writes[0].bytes));
    EXPECT_TRUE(Bytes().header20(0x206, 48, 0).point20(0, 0).point20(32767, 32767).matches(writes[5].bytes));
    EXPECT_TRUE(Bytes().header20(0x208, 48, 0).point20(0, 0).point20(32767, 32767).matches(writes[7].bytes))
        << "the viewport is the extent the context keeps";
    EXPECT_TRUE(Bytes().header20(0x302, 12, 0).i32(0).i32(12).i32(52).matches(writes[9].bytes));
    EXPECT_TRUE(Bytes().header20(0x313, 8, 0).f64(10.0).matches(writes[10].bytes));
    // Widths of the extent's larger side: 32.767, 32.767 and 327.67,
    // truncated by the integer VDC slots they are stored in.
    EXPECT_TRUE(Bytes().header20(0x503, 8, 0).f64(32.0).matches(writes[11].bytes));
    EXPECT_TRUE(Bytes().header20(0x51C, 8, 0).f64(32.0).matches(writes[12].bytes));
    EXPECT_TRUE(Bytes().header20(0x507, 8, 0).f64(327.0).matches(writes[13].bytes));
    EXPECT_EQ(h.context()->vdcExtentSize, 32767.0);

    // After end picture the picture-level defaults are owed again.
    C_EndPic(h.get());
    driver.ops.clear();
    C_BeginPic(h.get(), "");
    C_BeginPicBody(h.get());
    // Begin picture comes alone before the picture defaults this time, because the metafile
    // defaults went out with the first picture on this handle.
    std::vector<int32_t> again = {0x003};
    again.insert(again.end(), expectedCodes.begin(), expectedCodes.end());
    EXPECT_EQ(codes(driver), again);

    // Under real VDC the widths keep their fractions.
    C_EndPic(h.get());
    C_BeginPic(h.get(), "");
    // The type has to come before the extent, since the corners are read by the current VDC type
    // and are doubles here.
    CSetVDCType(h.get(), 1);
    const double corners[4] = {0, 0, 32767, 32767};
    CSetVDCExtent(h.get(), corners);
    driver.ops.clear();
    C_BeginPicBody(h.get());
    writes = driver.writes();
    ASSERT_GE(writes.size(), 3u);
    // Positions are taken from the end because the producer's extent removes 0x206 from the
    // defaults and shifts the indexes. The ASSERT above keeps last - 3 from wrapping around in
    // unsigned arithmetic.
    size_t last = writes.size();
    EXPECT_TRUE(Bytes().header20(0x503, 8, 0).f64(32.767).matches(writes[last - 3].bytes));
    EXPECT_TRUE(Bytes().header20(0x51C, 8, 0).f64(32.767).matches(writes[last - 2].bytes));
    EXPECT_TRUE(Bytes().header20(0x507, 8, 0).f64(327.67).matches(writes[last - 1].bytes));
}

TEST(Delimiters, AProducersExtentIsKeptAndBecomesTheViewport) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    C_BeginPic(h.get(), "");
    auto extent = twem_test::intPointSlots({{-10, -20}, {100, 50}});
    CSetVDCExtent(h.get(), extent.data());
    driver.ops.clear();
    C_BeginPicBody(h.get());
    auto sent = codes(driver);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x206), 0);
    auto writes = driver.writes();
    // Without a 0x208 in the list, find would return the end and this offset would equal
    // writes.size(); the ASSERT_LT stops the test before the offset is used as an index.
    auto viewport = std::find(sent.begin(), sent.end(), 0x208) - sent.begin();
    ASSERT_LT(size_t(viewport), writes.size());
    EXPECT_TRUE(Bytes().header20(0x208, 48, 0).point20(-10, -20).point20(100, 50).matches(writes[viewport].bytes));
}

TEST(Delimiters, A3DPictureGetsTheDefaultViewOnceAndNoExtentOrViewport) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    C_Init3D(h.get());
    C_BeginPic(h.get(), "");
    driver.ops.clear();
    C_BeginPicBody(h.get());
    // Five elements for the default view come first, then the defaults without 0x206 and 0x208.
    // That puts the view mapping at index 2, 0x5EF at 4 and the three widths at 14 to 16, which
    // the checks below rely on.
    const std::vector<int32_t> expectedCodes = {0x0F6, 0x2F7, 0x2F6, 0x0F5, 0x5EF, 0x209, 0x202, 0x203, 0x204,
                                                0x205, 0x2F9, 0x004, 0x302, 0x313, 0x503, 0x51C, 0x507};
    EXPECT_EQ(codes(driver), expectedCodes);
    auto writes = driver.writes();
    ASSERT_EQ(writes.size(), expectedCodes.size());
    // No extent was sent: the widths are 0.
    for (size_t i = 14; i < 17; ++i)
        EXPECT_TRUE(Bytes().header20(expectedCodes[i], 8, 0).f64(0.0).matches(writes[i].bytes)) << i;
    // View 0 made active.
    EXPECT_TRUE(Bytes().header20(0x5EF, 6, 0).i32(0).i16(1).matches(writes[4].bytes));
    // Under integer VDC, 0.5 becomes 0.
    EXPECT_TRUE(Bytes()
                    .header20(0x2F6, 106, 0)
                    .f64(0).f64(0).f64(0).u16(1).any(6)
                    .f64(1).f64(1).f64(0).u16(1).any(6)
                    .f64(0).f64(0).f64(5).u16(1).any(6)
                    .f64(0)
                    .i16(1)
                    .matches(writes[2].bytes));
    C_EndPic(h.get());
    driver.ops.clear();
    C_BeginPicBody(h.get());
    EXPECT_EQ(codes(driver).front(), 0x209) << "the default view goes out once per binding";
}

TEST(Delimiters, PictureBodyRestartsTheDeferredColours) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    // Set before the handle is bound. The driver grants mode 1 while mode 0 is requested, so the
    // two fields checked below must differ.
    driver.fillSupport = [](CgiSupportBlock *s, uint8_t *) { s->word[CGI_SUP_COLOUR_SELECTION] = 1; };
    BoundHandle h(driver);
    CgiContext *c = h.context();
    // A record that is not rewritten would read as index 0x7777, which differs from the expected 0
    // and 1. coloursSent starts at 1 for the same reason.
    std::memset(c->deferredColours, 0x77, sizeof c->deferredColours);
    c->coloursSent = 1;
    C_BeginPic(h.get(), "");
    C_BeginPicBody(h.get());
    EXPECT_EQ(c->requestedColourMode, 0u);
    EXPECT_EQ(c->grantedColourMode, 1u);
    for (int i = 0; i < 6; ++i) {
        uint16_t index;
        std::memcpy(&index, c->deferredColours[i], 2);
        EXPECT_EQ(index, i == 5 ? 0 : 1) << "record " << i;
    }
    EXPECT_EQ(c->coloursSent, 0u);
}

TEST(Delimiters, EndPictureClearsThePictureLevelState) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    CgiContext *c = h.context();
    C_BeginPic(h.get(), "");
    C_BeginPicBody(h.get());
    // The table belongs to the context from here on: end picture must leave the pointer null, and
    // the test keeps no pointer of its own to free. That is why it comes from qorPtrGlobalAlloc
    // and not from new.
    c->colourRemapTable = static_cast<uint32_t *>(qorPtrGlobalAlloc(16));
    c->remapActive = 1;
    c->coloursSent = 1;
    C_EndPic(h.get());
    EXPECT_EQ(c->chartFlags & 8, 8);
    EXPECT_EQ(c->colourRemapTable, nullptr);
    EXPECT_EQ(c->remapActive, 0u);
    EXPECT_EQ(c->coloursSent, 0u);
    // The counts of classes 2 and 3 go back to 0, while those read from classes 1 and 0 survive.
    // The 1 in class 1 index 4 comes from the integer precision default that begin picture sent,
    // so defaults are counted like elements from the producer.
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(counter(h.get(), 2, i), 0) << "class 2 index " << i;
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(counter(h.get(), 3, i), 0) << "class 3 index " << i;
    EXPECT_EQ(counter(h.get(), 1, 4), 1) << "metafile descriptors stay counted";
    EXPECT_EQ(counter(h.get(), 0, 5), 1);
}

}  // namespace
