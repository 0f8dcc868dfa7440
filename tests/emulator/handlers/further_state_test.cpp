// The further state handlers: what the emulator keeps when it draws the
// feature itself, what reaches a driver that does it, and the counts an
// element carries checked against its operands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/metafile_host.h"

namespace {

using twem_test::Bytes;
using twem_test::record;

// All bits set, so a support word given this value claims every ability the word can express.
constexpr uint32_t kAll = 0xFFFFFFFFu;
// Positions in CgiSupportBlock::word, which SetUp fills beside CGI_SUP_3D. The driver's answer in
// these words decides whether a handler sends the element on.
constexpr int32_t kRectMeshWord = 86;
constexpr int32_t kShowTextWord = 99;

// Copies the value out with memcpy because an operand may start at any byte, aligned or not. A
// value at a front offset that would run past the end comes back as zero, so an expected zero does
// not by itself show that the bytes arrived.
template <typename T>
T valueAt(const std::vector<uint8_t> &bytes, size_t offset) {
    T v{};
    if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Looks for the raw characters anywhere in the operands, so a test need not know how the string's
// length is encoded before them. An empty text is found in any vector that is not empty.
bool holdsText(const std::vector<uint8_t> &bytes, const std::string &text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Opens a picture on a driver that has none of the three abilities, so the emulator has to keep
// the features itself. Tests build a record, run it, and then look at the emulator's state in e_,
// the elements the driver received and the error held for h_.
class FurtherStateTest : public twem_test::MetafileHostTest {
protected:
    void SetUp() override {
        // The lambda captures the fixture and reads the flags when the driver is asked, not here.
        // A derived fixture can therefore set them in its constructor, which GoogleTest runs
        // before SetUp.
        driverWords = [this](CgiSupportBlock *block) {
            block->word[CGI_SUP_3D] = driverDraws3D ? kAll : 0;
            block->word[kRectMeshWord] = driverMeshes ? kAll : 0;
            block->word[kShowTextWord] = driverShowsText ? 1 : 0;
        };
        MetafileHostTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before h_ and e_ are used.
        if (HasFatalFailure()) return;
        C_OpenDevice(h_, "dev");
        useEmulatorRealForms();
        // The tests read integer operands back as 32-bit values, so the second context has to
        // write integers at that precision.
        e_->second->integerPrecision = 32;
        C_BeginPic(h_, "further state");
        // Opening the device and the picture sends elements of its own. Marking the driver and
        // taking the error here leaves each test with what its own records cause.
        markDriver();
        takeError(h_);
    }
    // Closes in the reverse order of SetUp: the picture, the device, then the host underneath.
    void TearDown() override {
        C_EndPic(h_);
        C_CloseDevice(h_);
        MetafileHostTest::TearDown();
    }

    // OBJECT ATTRIBUTES with the count n and the given runs.
    static Bytes objectAttributes(uint16_t kind, uint32_t n, const std::vector<EmAttrRun> &runs) {
        // The length follows the runs given and not n, so a record can claim more than it holds: n
        // = 3 with two runs still makes 8 + 48 = 56 bytes.
        Bytes rec = record(CGI_EL_OBJECT_ATTRIBUTES, static_cast<uint32_t>(8 + 24 * runs.size()));
        rec.u16(kind).zeros(2).u32(n);
        // One run takes 24 bytes: the count at 0, the width at 8, the two flags at 16 and 18, and
        // padding to the end.
        for (const EmAttrRun &run : runs)
            rec.u32(run.count).zeros(4).f64(run.width).u16(run.visible).u16(run.newFace).zeros(4);
        return rec;
    }
    // FONT WIDTHS with the count n and the given widths.
    static Bytes fontWidths(int32_t n, const std::vector<double> &widths) {
        // The fixed part is 16 bytes with the count at offset 8, and the padding after it puts the
        // first width on a multiple of eight. Only the widths given add to the length, whatever n
        // says.
        Bytes rec = record(CGI_EL_FONT_WIDTHS, static_cast<uint32_t>(16 + 8 * widths.size()));
        rec.i32(7).u16(65).zeros(2).i32(n).zeros(4);
        for (double w : widths) rec.f64(w);
        return rec;
    }
    // CHARACTER MAP with the count n and the given codes.
    static Bytes charMap(int32_t n, const std::vector<uint16_t> &codes) {
        // Here the count is the last field of the 16 fixed bytes, at offset 12, and the 2-byte
        // codes follow it directly.
        Bytes rec = record(CGI_EL_CHARACTER_MAP, static_cast<uint32_t>(16 + 2 * codes.size()));
        rec.u32(1).u32(8).u16(0x41).zeros(2).i32(n);
        for (uint16_t c : codes) rec.u16(c);
        return rec;
    }
    // COLOUR NAME with the first value and the string operand.
    static Bytes colourName(int32_t first, const std::string &name) {
        // The record carries two independent lengths: the first value, and the string's own length
        // in front of its characters. A test can make them disagree.
        Bytes rec = record(CGI_EL_COLOUR_NAME, static_cast<uint32_t>(12 + name.size()));
        return rec.i32(first).i32(4).u32(static_cast<uint32_t>(name.size())).text(name);
    }
    // DROP SHADOW SPECIFICATIONS over `bytes` operand bytes of drop
    // shadow records with distinct values.
    static Bytes dropShadows(uint32_t bytes) {
        Bytes rec = record(CGI_EL_DROP_SHADOW_SPECIFICATIONS, bytes);
        uint32_t i = 0;
        // Writes as many whole 88-byte records as fit. The fields 2 + i and 1.5 + i differ from
        // record to record, so a repeated or swapped record can be told apart.
        for (; (i + 1) * 88 <= bytes; ++i) {
            rec.u16(1).zeros(2).zeros(20).u32(3).u32(2 + i).f64(1.5 + i).f64(-2.5).f64(0.25).f64(4).u16(2).zeros(6);
            rec.f64(8).f64(16);
        }
        // Fills an incomplete last record with zeros: for 200 bytes two records take 176 and 24
        // zero bytes remain.
        return rec.zeros(bytes - 88 * i);
    }

    // An empty list is how the tests show that nothing reached the driver.
    std::vector<int32_t> codes() const { return receivedCodes(); }

    // What the driver claims to do, off unless a derived fixture turns it on. Changing a flag has
    // an effect only before the driver is asked for its support words.
    bool driverDraws3D = false;
    bool driverMeshes = false;
    bool driverShowsText = false;
};

// The same host with a driver that claims all three abilities, so the handlers take the road that
// sends the elements on.
class FurtherStateDriverTest : public FurtherStateTest {
protected:
    FurtherStateDriverTest() {
        driverDraws3D = true;
        driverMeshes = true;
        driverShowsText = true;
    }
};

// Needs no device, hence a plain TEST. The codes are written as numbers, so the rows are checked
// independently of the CGI_EL constants the other tests use.
TEST(FurtherStateTable, EveryFurtherStateCodeHasItsHandler) {
    twem_test::expectHandlerRows({
        {0x5EB, "emds_rmat"},
        {0x5EA, "emds_objat"},
        {0x5E0, "emds_ruls"},
        {0x5E1, "emds_cspm"},
        {0x5E2, "emds_sfat"},
        {0x5DF, "emds_silm"},
        {0x536, "emds_shtx"},
        {0x5ED, "emds_fw"},
        {0x5E8, "emds_fwi"},
        {0x5EC, "emds_cnm"},
        {0x5E7, "emds_chmp"},
        {0x5E6, "emds_chmpi"},
        {0x5E5, "emds_dsm"},
        {0x5E4, "emds_dssp"},
    });
}

TEST_F(FurtherStateTest, EmulatedMeshAttributesAreKeptWithFlagsOfOneClosing) {
    struct Case {
        const char *what;
        int32_t first, second;
        uint16_t firstFlag, secondFlag;
        uint32_t rows, perRow, firstClosed, secondClosed;
    };
    // A closed flag is stored as 0 or 1, and only the value 1 closes: the flag 2 is kept as 0, so
    // a test for non-zero would be wrong. The count -3 is kept as 0 rather than as a huge unsigned
    // number.
    const Case cases[] = {
        {"both closed", 3, 4, 1, 1, 3, 4, 1, 1},
        {"flag 2 does not close", 5, 2, 2, 1, 5, 2, 0, 1},
        {"a negative count is none", -3, 6, 0, 2, 0, 6, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(record(CGI_EL_RECTANGULAR_MESH_ATTRIBUTES, 12).i32(c.first).i32(c.second).u16(c.firstFlag).u16(c.secondFlag));
        EXPECT_EQ(e_->rectMesh.rows, c.rows);
        EXPECT_EQ(e_->rectMesh.perRow, c.perRow);
        EXPECT_EQ(e_->rectMesh.firstClosed, c.firstClosed);
        EXPECT_EQ(e_->rectMesh.secondClosed, c.secondClosed);
    }
    EXPECT_TRUE(codes().empty());
}

TEST_F(FurtherStateDriverTest, MeshAttributesGoToADriverThatDrawsMeshes) {
    run(record(CGI_EL_RECTANGULAR_MESH_ATTRIBUTES, 12).i32(3).i32(4).u16(1).u16(2));
    const std::vector<uint8_t> ops = operandsOf(CGI_EL_RECTANGULAR_MESH_ATTRIBUTES);
    EXPECT_EQ(valueAt<int32_t>(ops, 0), 3);
    EXPECT_EQ(valueAt<int32_t>(ops, 4), 4);
    EXPECT_EQ(valueAt<int16_t>(ops, 8), 1);
    // The driver gets the flag 2 unchanged, whereas the emulator's own copy would have held 0 for
    // it.
    EXPECT_EQ(valueAt<int16_t>(ops, 10), 2);
    // The element goes to one side only: once the driver takes it, the emulator's mesh state stays
    // as it was.
    EXPECT_EQ(e_->rectMesh.rows, 0u);
}

TEST_F(FurtherStateTest, ObjectRunsAreAppendedOnlyForKindThreeAndOnlyWhenTheOperandsHoldThem) {
    const EmAttrRun a{4, 0, 2.5, 1, 0, 0}, b{3, 0, 0.0, 0, 1, 0};
    struct Case {
        const char *what;
        uint16_t kind;
        uint32_t n;
        std::vector<EmAttrRun> runs;
        uint32_t buffered;  // runs in the buffer afterwards
        int16_t error;
    };
    // The cases share one buffer and depend on their order: buffered is the running total, which
    // stays at 2 through the rows that add nothing. In the wrapping case 0xAAAAAAAB * 24 is 2^36 +
    // 8, which leaves 8 in 32 bits and would seem to fit the one run held, so the size must be
    // checked without wrapping.
    const Case cases[] = {
        {"two runs", 3, 2, {a, b}, 2, 0},
        {"kind 2 does nothing", 2, 1, {a}, 2, 0},
        {"no run", 3, 0, {}, 2, 0},
        {"a count the operands do not hold", 3, 3, {a, b}, 2, CGI_ERR_BAD_OPERAND},
        {"a count that wraps the run bytes", 3, 0xAAAAAAABu, {a}, 2, CGI_ERR_BAD_OPERAND},
        {"one more", 3, 1, {b}, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(objectAttributes(c.kind, c.n, c.runs));
        EXPECT_EQ(takeError(h_), c.error);
        const EmBuff &buffer = e_->pointBuffers[EmAttrRunBuff];
        // Fatal on a mismatch, because the lines after the loop read three runs from the buffer.
        ASSERT_EQ(buffer.count, c.buffered);
    }
    // Fetched after the last append, since growing a buffer may move its data. The third run is
    // the one added after the refused records, so those left no partial run behind.
    const auto *runs = static_cast<const EmAttrRun *>(e_->pointBuffers[EmAttrRunBuff].data);
    EXPECT_EQ(runs[0].count, 4u);
    EXPECT_EQ(runs[0].width, 2.5);
    EXPECT_EQ(runs[1].newFace, 1);
    EXPECT_EQ(runs[2].count, 3u);
    EXPECT_TRUE(codes().empty());
}

TEST_F(FurtherStateDriverTest, ObjectRunsGoToADriverThatDraws3D) {
    const EmAttrRun a{4, 0, 2.5, 1, 0, 0}, b{3, 0, 0.75, 0, 1, 0};
    run(objectAttributes(3, 2, {a, b}));
    const std::vector<uint8_t> ops = operandsOf(CGI_EL_OBJECT_ATTRIBUTES);
    EXPECT_EQ(valueAt<int16_t>(ops, 0), 3);
    EXPECT_EQ(valueAt<uint32_t>(ops, 4), 2u);
    // After 8 bytes of kind and count the runs keep their 24-byte layout: the second starts at 8 +
    // 24 = 32, its width is at 40 and its second flag at 50.
    ASSERT_EQ(ops.size(), 8u + 2 * 24);
    EXPECT_EQ(valueAt<uint32_t>(ops, 8), 4u);
    EXPECT_EQ(valueAt<double>(ops, 16), 2.5);
    EXPECT_EQ(valueAt<uint32_t>(ops, 32), 3u);
    EXPECT_EQ(valueAt<double>(ops, 40), 0.75);
    EXPECT_EQ(valueAt<int16_t>(ops, 50), 1);
    EXPECT_EQ(e_->pointBuffers[EmAttrRunBuff].count, 0u);

    // One mark covers the next three records: the wrong kind, the count that is too large and the
    // failed allocation must all leave the driver with nothing.
    markDriver();
    run(objectAttributes(2, 1, {a}));
    run(objectAttributes(3, 2, {a}));
    EXPECT_EQ(takeError(h_), CGI_ERR_BAD_OPERAND);
    twemFailAllocation(1);
    run(objectAttributes(3, 1, {a}));
    // Forced failure is switched off straight after the run, so that it cannot reach the calls
    // that follow.
    twemFailAllocation(0);
    EXPECT_EQ(takeError(h_), CGI_ERR_NO_MEMORY);
    EXPECT_TRUE(codes().empty());

    // No run: sent without a copy.
    run(objectAttributes(3, 0, {}));
    EXPECT_EQ(takeError(h_), 0);
    EXPECT_EQ(valueAt<uint32_t>(operandsOf(CGI_EL_OBJECT_ATTRIBUTES), 4), 0u);
}

TEST_F(FurtherStateTest, RulingsBelowTwoAreRaisedToTwo) {
    struct Case {
        int32_t u, v;
        uint32_t keptU, keptV;
    };
    // Each direction is raised on its own, and values from 2 up stay as they are. The -7 needs a
    // signed comparison: taken as unsigned it would be far above 2 and be kept.
    const Case cases[] = {{0, 1, 2, 2}, {5, 3, 5, 3}, {-7, 2, 2, 2}, {2, 40, 2, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        run(record(CGI_EL_RULINGS, 8).i32(c.u).i32(c.v));
        EXPECT_EQ(e_->rulings.u, c.keptU);
        EXPECT_EQ(e_->rulings.v, c.keptV);
    }
    // With this driver the mode is accepted quietly: no element goes out and no error is raised.
    run(record(CGI_EL_SILHOUETTE_EDGE_MODE, 2).u16(1));
    EXPECT_TRUE(codes().empty());
    EXPECT_EQ(takeError(h_), 0);
}

TEST_F(FurtherStateTest, SurfaceAttributesKeepTheCountsAndFlagsOfOneClose) {
    struct Case {
        const char *what;
        int32_t u, v;
        uint16_t uFlag, vFlag, rational;
        uint32_t expected, uCount, vCount;
        uint16_t uClosed, vClosed;
        int16_t error;
    };
    // Each case starts from the state the one before it left, so a refused row repeats the values
    // of the last accepted one: nothing may be stored before both counts are checked. 70000 *
    // 70000 is 4,900,000,000 and exceeds 32 bits, while 65536 * 65535 is 0xFFFF0000 and still
    // fits.
    const Case cases[] = {
        {"both closed", 4, 3, 1, 1, 0, 12, 4, 3, 1, 1, 0},
        {"a u flag of 2 is open", 5, 2, 2, 1, 1, 10, 5, 2, 0, 1, 0},
        {"a negative count is refused", -4, 3, 0, 0, 0, 10, 5, 2, 0, 1, CGI_ERR_BAD_OPERAND},
        {"a product that wraps is refused", 70000, 70000, 0, 0, 0, 10, 5, 2, 0, 1, CGI_ERR_BAD_OPERAND},
        {"the largest product", 65536, 65535, 0, 0, 0, 0xFFFF0000u, 65536, 65535, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        run(record(CGI_EL_SURFACE_ATTRIBUTES, 14).i32(c.u).i32(c.v).u16(c.uFlag).u16(c.vFlag).u16(c.rational));
        EXPECT_EQ(takeError(h_), c.error);
        EXPECT_EQ(e_->surface.expectedCount, c.expected);
        EXPECT_EQ(e_->surface.uCount, c.uCount);
        EXPECT_EQ(e_->surface.vCount, c.vCount);
        EXPECT_EQ(e_->surface.uClosed, c.uClosed);
        EXPECT_EQ(e_->surface.vClosed, c.vClosed);
    }
    // The second case set this to 1 and the last accepted one cleared it again. The attributes
    // alone bring no points, so the pointer is still null.
    EXPECT_EQ(e_->surface.rational, 0);
    EXPECT_EQ(e_->surface.points, nullptr);
    EXPECT_TRUE(codes().empty());
}

// CURVE SURFACE PARAMETERS for a direction, with k knots of which the
// operands hold those given.
Bytes surfaceParameters(uint16_t direction, int32_t order, uint32_t k, const std::vector<double> &knots) {
    // The 32 fixed bytes hold the direction, the order, the range from -1 to 2 and the count k. As
    // k is written apart from the knots given, it can claim more than the record holds.
    Bytes rec = record(CGI_EL_CURVE_SURFACE_PARAMETERS, static_cast<uint32_t>(32 + 8 * knots.size()));
    rec.u16(direction).zeros(2).i32(order).f64(-1).f64(2).u32(k).zeros(4);
    for (double t : knots) rec.f64(t);
    return rec;
}

TEST_F(FurtherStateTest, SurfaceKnotsAreFoundByTheirPositionAfterTheBufferGrows) {
    // Something already in the index buffer, not a whole f64.
    const uint32_t before = 5;
    // The knots are found by an index counted in doubles from the start of the buffer, so they
    // must begin at a multiple of 8 bytes. These 4 bytes force the handler to round the start up
    // before it appends.
    ASSERT_EQ(EmBuffData(&e_->pointBuffers[EmIndexBuff], &before, 1, sizeof before, EMBUFF_APPEND), 1);
    run(surfaceParameters(0, 3, 6, {0, 0, 0, 1, 1, 1}));
    // 2000 knots are 16,000 bytes, enough to make a small buffer grow. A pointer kept for the u
    // knots could then be stale, while an index stays good.
    std::vector<double> many(2000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(i) / 2;
    run(surfaceParameters(1, 4, static_cast<uint32_t>(many.size()), many));
    EXPECT_EQ(takeError(h_), 0);
    const EmNurbsSurface &s = e_->surface;
    EXPECT_EQ(s.u.order, 3u);
    EXPECT_EQ(s.u.minimum, -1);
    EXPECT_EQ(s.u.maximum, 2);
    EXPECT_EQ(s.u.knotCount, 6u);
    EXPECT_EQ(s.v.order, 4u);
    EXPECT_EQ(s.v.knotCount, 2000u);
    const auto *knots = static_cast<const double *>(e_->pointBuffers[EmIndexBuff].data);
    // Positions 2 and 3 straddle the step from 0 to 1 in the u knots, so a start that is off by
    // one shows, as does a loss of the older knots when the v knots are added.
    EXPECT_EQ(knots[s.u.knotStart + 2], 0);
    EXPECT_EQ(knots[s.u.knotStart + 3], 1);
    EXPECT_EQ(knots[s.v.knotStart + 1999], 999.5);
    // No gap is needed here: the six u knots end on a multiple of 8 bytes already.
    EXPECT_EQ(s.v.knotStart, s.u.knotStart + 6);

    struct Case {
        const char *what;
        Bytes rec;
        int16_t error;
    };
    // The count 0x20000001 times 8 leaves 8 in 32 bits, exactly the one knot held, so a wrapped
    // product would pass. The negative order comes with no knots, which leaves the order as the
    // only ground for refusal.
    const Case refused[] = {
        {"more knots than held", surfaceParameters(0, 2, 3, {0, 1}), CGI_ERR_BAD_OPERAND},
        {"a count that wraps the knot bytes", surfaceParameters(0, 2, 0x20000001u, {0}), CGI_ERR_BAD_OPERAND},
        {"a negative order", surfaceParameters(0, -3, 0, {}), CGI_ERR_BAD_OPERAND},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        run(c.rec);
        EXPECT_EQ(takeError(h_), c.error);
        // A refused record must leave the earlier parameters whole, so the checks come before any
        // field is stored.
        EXPECT_EQ(e_->surface.u.order, 3u);
        EXPECT_EQ(e_->surface.u.knotCount, 6u);
    }
    // Having no knots is valid: the new order replaces the old one and the count drops to 0.
    run(surfaceParameters(0, 2, 0, {}));
    EXPECT_EQ(e_->surface.u.order, 2u);
    EXPECT_EQ(e_->surface.u.knotCount, 0u);
    EXPECT_TRUE(codes().empty());
}

TEST_F(FurtherStateTest, ShowTextIsKeptAndNotSentToADriverThatDoesNotTakeIt) {
    // Text is shown until an element says otherwise. Of the flags below only 1 turns it on, so the
    // 2 that follows the 1 turns it off again.
    EXPECT_EQ(e_->showText, 1);
    for (uint16_t flag : {0, 1, 2}) {
        SCOPED_TRACE(flag);
        run(record(CGI_EL_SHOW_TEXT, 2).u16(flag));
        EXPECT_EQ(e_->showText, flag == 1 ? 1 : 0);
    }
    EXPECT_TRUE(codes().empty());
}

TEST_F(FurtherStateDriverTest, ShowTextIsKeptAndSentToADriverThatTakesIt) {
    run(record(CGI_EL_SHOW_TEXT, 2).u16(0));
    // Unlike the mesh attributes, this flag is both kept and sent, so the emulator and the driver
    // agree on it.
    EXPECT_EQ(e_->showText, 0);
    EXPECT_EQ(valueAt<int16_t>(operandsOf(CGI_EL_SHOW_TEXT), 0), 0);
    markDriver();
    run(record(CGI_EL_SHOW_TEXT, 2).u16(1));
    EXPECT_EQ(e_->showText, 1);
    EXPECT_EQ(valueAt<int16_t>(operandsOf(CGI_EL_SHOW_TEXT), 0), 1);
}

TEST_F(FurtherStateTest, FontWidthsAreSentConvertedWhenTheOperandsHoldThem) {
    run(fontWidths(2, {1.25, 3.5}));
    const std::vector<uint8_t> ops = operandsOf(CGI_EL_FONT_WIDTHS);
    EXPECT_EQ(valueAt<int32_t>(ops, 0), 7);
    EXPECT_EQ(valueAt<uint16_t>(ops, 4), 65);
    // The widths are read from the end of the operands, which makes the check independent of how
    // many bytes the count before them takes.
    EXPECT_EQ(valueAt<double>(ops, ops.size() - 16), 1.25);
    EXPECT_EQ(valueAt<double>(ops, ops.size() - 8), 3.5);
    EXPECT_EQ(takeError(h_), 0);
}

TEST_F(FurtherStateTest, CharacterMapCodesAreSentWhenTheOperandsHoldThem) {
    run(charMap(3, {0x20, 0x3000, 0xFFFF}));
    const std::vector<uint8_t> ops = operandsOf(CGI_EL_CHARACTER_MAP);
    EXPECT_EQ(valueAt<uint32_t>(ops, 0), 1u);
    EXPECT_EQ(valueAt<uint32_t>(ops, 4), 8u);
    // The offsets below count back from the end. With fewer than six bytes the unsigned
    // subtraction would wrap, so the test stops here first.
    ASSERT_GE(ops.size(), 6u);
    EXPECT_EQ(valueAt<uint16_t>(ops, ops.size() - 6), 0x20);
    EXPECT_EQ(valueAt<uint16_t>(ops, ops.size() - 4), 0x3000);
    EXPECT_EQ(valueAt<uint16_t>(ops, ops.size() - 2), 0xFFFF);
    EXPECT_EQ(takeError(h_), 0);
}

// The counted lists: no item is sent without an error, a count the
// operands do not hold or a negative one is refused, and a copy that
// cannot be had sends nothing.
TEST_F(FurtherStateTest, ListCountsAreCheckedAgainstTheOperands) {
    struct Case {
        const char *what;
        Bytes rec;
        int32_t code;
        bool sent;
        int16_t error;
        bool failCopy = false;
    };
    // In the 40000 case the record really holds all its widths, so the refusal can only come from
    // the count, which is above 32767, the largest signed 16-bit value.
    const Case cases[] = {
        {"no width", fontWidths(0, {}), CGI_EL_FONT_WIDTHS, true, 0},
        {"more widths than held", fontWidths(3, {1, 2}), CGI_EL_FONT_WIDTHS, false, CGI_ERR_BAD_OPERAND},
        {"a negative count of widths", fontWidths(-1, {1}), CGI_EL_FONT_WIDTHS, false, CGI_ERR_BAD_OPERAND},
        {"more widths than a 16-bit count", fontWidths(40000, std::vector<double>(40000, 1.0)),
         CGI_EL_FONT_WIDTHS, false, CGI_ERR_BAD_OPERAND},
        {"widths without memory", fontWidths(2, {1, 2}), CGI_EL_FONT_WIDTHS, false, CGI_ERR_NO_MEMORY, true},
        {"no code", charMap(0, {}), CGI_EL_CHARACTER_MAP, true, 0},
        {"more codes than held", charMap(2, {5}), CGI_EL_CHARACTER_MAP, false, CGI_ERR_BAD_OPERAND},
        {"a negative count of codes", charMap(-4, {}), CGI_EL_CHARACTER_MAP, false, CGI_ERR_BAD_OPERAND},
        {"codes without memory", charMap(1, {5}), CGI_EL_CHARACTER_MAP, false, CGI_ERR_NO_MEMORY, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markDriver();
        // Armed only after the record exists, so that the allocation that fails is one made while
        // the element runs, and disarmed afterwards for the cases that expect success.
        if (c.failCopy) twemFailAllocation(1);
        run(c.rec);
        twemFailAllocation(0);
        EXPECT_EQ(takeError(h_), c.error);
        // One element or none: a refused list must not leave a partly written element with the
        // driver.
        EXPECT_EQ(codes().size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const std::vector<uint8_t> ops = operandsOf(c.code);
            EXPECT_EQ(valueAt<int32_t>(ops, ops.size() - 4), 0) << "a count of 0 closes the element";
        }
    }
}

TEST_F(FurtherStateTest, AColourNameIsCutToTheShorterOfItsLengthAndItsString) {
    struct Case {
        const char *what;
        int32_t first;
        std::string name, sent, notSent;
    };
    // The text sent has min(first value, string length) characters, and none for a negative value:
    // 3 with "violet" gives "vio", 40 with "red" gives "red". The last column is the text with one
    // more character, which catches a cut made too late.
    const Case cases[] = {
        {"as long as the string", 5, "olive", "olive", "olive\x01"},
        {"shorter than the string", 3, "violet", "vio", "viol"},
        {"longer than the string", 40, "red", "red", "redd"},
        {"no length", -2, "teal", "", "t"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markDriver();
        run(colourName(c.first, c.name));
        const std::vector<uint8_t> ops = operandsOf(CGI_EL_COLOUR_NAME);
        // Only the text is cut. The first value goes out as it came, so 40 and -2 still reach the
        // driver.
        EXPECT_EQ(valueAt<int32_t>(ops, 0), c.first);
        EXPECT_EQ(valueAt<int32_t>(ops, 4), 4);
        EXPECT_TRUE(holdsText(ops, c.sent));
        EXPECT_FALSE(holdsText(ops, c.notSent));
    }
}

TEST_F(FurtherStateTest, DropShadowSpecificationsAreSentOneForEachWholeRecord) {
    struct Case {
        uint32_t bytes;
        size_t records;
    };
    // The number of records is the byte count divided by 88 and rounded down: 200 gives 2 and the
    // last 24 bytes are ignored. The sizes are compared with each other below, so the encoded
    // length of one record need not be known.
    const Case cases[] = {{88, 1}, {176, 2}, {200, 2}, {0, 0}};
    std::vector<size_t> sizes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        markDriver();
        run(dropShadows(c.bytes));
        sizes.push_back(operandsOf(CGI_EL_DROP_SHADOW_SPECIFICATIONS).size());
    }
    EXPECT_GT(sizes[0], 0u);
    EXPECT_EQ(sizes[1], 2 * sizes[0]);
    EXPECT_EQ(sizes[2], sizes[1]);
    EXPECT_EQ(sizes[3], 0u);

    // The second record's values follow the first's.
    markDriver();
    run(dropShadows(176));
    const std::vector<uint8_t> ops = operandsOf(CGI_EL_DROP_SHADOW_SPECIFICATIONS);
    const size_t one = sizes[0];
    EXPECT_EQ(ops.size(), 2 * one);
    // Sending the first record twice would pass the size checks above; the differing field values
    // make it fail here.
    EXPECT_NE(std::vector<uint8_t>(ops.begin(), ops.begin() + one), std::vector<uint8_t>(ops.begin() + one, ops.end()));
    EXPECT_EQ(valueAt<int16_t>(ops, 0), 1);

    markDriver();
    twemFailAllocation(1);
    run(dropShadows(176));
    twemFailAllocation(0);
    EXPECT_EQ(takeError(h_), CGI_ERR_NO_MEMORY);
    // The failed allocation stops the whole element, so not even the first of the two records goes
    // out.
    EXPECT_TRUE(codes().empty());
}

TEST_F(FurtherStateTest, TheIndexAndModeElementsAreSentAsTheyCame) {
    run(record(CGI_EL_FONT_WIDTHS_INDEX, 4).i32(12));
    EXPECT_EQ(valueAt<int32_t>(operandsOf(CGI_EL_FONT_WIDTHS_INDEX), 0), 12);
    // The top bit is set, so a handler that treated the index as signed and limited it would be
    // noticed. No mark is needed between the three elements because each is looked up by its own
    // code.
    run(record(CGI_EL_CHARACTER_MAP_INDEX, 4).u32(0x80000001u));
    EXPECT_EQ(valueAt<uint32_t>(operandsOf(CGI_EL_CHARACTER_MAP_INDEX), 0), 0x80000001u);
    run(record(CGI_EL_DROP_SHADOW_MODE, 2).u16(2));
    EXPECT_EQ(valueAt<int16_t>(operandsOf(CGI_EL_DROP_SHADOW_MODE), 0), 2);
}

TEST_F(FurtherStateTest, ARecordTooShortForItsOperandsIsNotRead) {
    // Most rows end inside or just before a required field, such as 10 of the 12 mesh bytes or 4
    // of the 8 for the rulings. The length has to be checked before the operands are used, even
    // where the leading ones are present.
    const Bytes cases[] = {
        record(CGI_EL_RECTANGULAR_MESH_ATTRIBUTES, 10).i32(3).i32(4).u16(1),
        record(CGI_EL_OBJECT_ATTRIBUTES, 6).u16(3).zeros(2).u16(0),
        record(CGI_EL_RULINGS, 4).i32(9),
        record(CGI_EL_SURFACE_ATTRIBUTES, 12).i32(3).i32(4).u16(1).u16(1),
        record(CGI_EL_CURVE_SURFACE_PARAMETERS, 28).u16(0).zeros(2).i32(2).f64(0).f64(1),
        record(CGI_EL_FONT_WIDTHS, 12).i32(7).u16(65).zeros(2).i32(0),
        record(CGI_EL_COLOUR_NAME, 8).i32(3).i32(4),
        record(CGI_EL_CHARACTER_MAP, 12).u32(1).u32(8).u16(0x41).zeros(2),
    };
    for (const Bytes &rec : cases) {
        markDriver();
        run(rec);
        EXPECT_EQ(takeError(h_), CGI_ERR_BAD_OPERAND);
        EXPECT_TRUE(codes().empty());
    }
    // The short records did carry a 3 and a 9 for these fields. That both are still 0 shows that
    // nothing was stored before the refusal.
    EXPECT_EQ(e_->rectMesh.rows, 0u);
    EXPECT_EQ(e_->rulings.u, 0u);
}

}  // namespace
