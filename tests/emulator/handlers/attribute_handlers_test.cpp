// The attribute handlers shared by several groups and those of lines and
// markers: what the emulator's records keep and what the driver receives,
// bundle indexes, line and edge types the driver lacks becoming solid,
// widths, colours, caps, joins and end styles (forwarded whether stored or
// not), and records too short for their operands being ignored with an
// error.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "emulator/core/tran_stack_internal.h"
#include "support/emulator_host.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::rgb;
using twem_test::sent;
using twem_test::sentRgb;

class AttributeHandlersTest : public twem_test::EmulatorHostTest {
protected:
    // This is a reference into the live emulator, so a test seeds the records through it before
    // run() and reads the handler's result back from the same place.
    EmAttributeRecords &a() { return e_->attributes; }
    // Operands begin at byte 16 of a record, so rec must hold at least 20 bytes. The copy avoids
    // reading an int32_t through a byte pointer that may not be aligned for it.
    int32_t operandI32(const std::vector<uint8_t> &rec) const {
        int32_t v;
        std::memcpy(&v, rec.data() + 16, sizeof v);
        return v;
    }
};

TEST_F(AttributeHandlersTest, EveryAttributeCodeHasItsHandler) {
    // The last test of this fixture sends these same 26 codes with too few operands, so a code
    // added to one list belongs in the other as well. The lookup shows just that a handler exists.
    const uint32_t codes[] = {0x501, 0x502, 0x503, 0x504, 0x505, 0x506, 0x507, 0x508, 0x509,
                              0x515, 0x516, 0x517, 0x518, 0x519, 0x51A, 0x51B, 0x51C, 0x51D,
                              0x51E, 0x51F, 0x627, 0x628, 0x629, 0x646, 0x651, 0x657};
    for (uint32_t code : codes) EXPECT_NE(getemulfunc(code), nullptr) << std::hex << code;

    // The producer's own interface reaches the handler and the driver gets
    // the line type it can draw.
    CgiIntSlot type{};
    type.i16 = 7;
    // CSetLineType is called directly and not through run(), so the place from which
    // sentSinceRun() reads has to be marked by hand.
    markDriver();
    CSetLineType(h_, &type);
    EXPECT_TRUE(sent(0x502, 4).i32(1).matches(sentSinceRun()));
    EXPECT_EQ(a().line.entries[0].lineType, 1);
}

// A group's bundle index, the selectors that follow it and one that does not.
struct BundleCase {
    uint32_t code;
    // The lambdas behind this must spell out their uint32_t & return type: a deduced one would be
    // a plain value, which cannot bind to the reference returned here.
    std::function<uint32_t &(EmAttributeRecords &)> index;
    std::function<std::vector<uint32_t *>(EmAttributeRecords &)> selectors;
    std::function<uint32_t *(EmAttributeRecords &)> fixed;  // null: none
};

TEST_F(AttributeHandlersTest, BundleIndexKeepsOneToSixteenMovesNonzeroSelectorsAndForwardsItsOwn) {
    const BundleCase groups[] = {
        {0x501, [](EmAttributeRecords &r) -> uint32_t & { return r.line.bundleIndex; },
         [](EmAttributeRecords &r) {
             return std::vector<uint32_t *>{&r.line.typeSelector, &r.line.widthSelector, &r.line.colourSelector};
         },
         nullptr},
        {0x505, [](EmAttributeRecords &r) -> uint32_t & { return r.marker.bundleIndex; },
         [](EmAttributeRecords &r) {
             return std::vector<uint32_t *>{&r.marker.typeSelector, &r.marker.sizeSelector,
                                            &r.marker.colourSelector};
         },
         nullptr},
        {0x509, [](EmAttributeRecords &r) -> uint32_t & { return r.text.bundleIndex; },
         [](EmAttributeRecords &r) {
             return std::vector<uint32_t *>{&r.text.fontSelector, &r.text.precisionSelector,
                                            &r.text.expansionSelector, &r.text.spacingSelector,
                                            &r.text.colourSelector};
         },
         [](EmAttributeRecords &r) { return &r.text.charSetSelector; }},
        {0x515, [](EmAttributeRecords &r) -> uint32_t & { return r.fill.bundleIndex; },
         [](EmAttributeRecords &r) {
             return std::vector<uint32_t *>{&r.fill.interiorStyleSelector, &r.fill.colourSelector,
                                            &r.fill.hatchIndexSelector, &r.fill.patternIndexSelector};
         },
         [](EmAttributeRecords &r) { return &r.fill.fillModeSelector; }},
        {0x51A, [](EmAttributeRecords &r) -> uint32_t & { return r.edge.bundleIndex; },
         [](EmAttributeRecords &r) {
             return std::vector<uint32_t *>{&r.edge.typeSelector, &r.edge.widthSelector, &r.edge.colourSelector};
         },
         nullptr},
    };
    struct Value {
        int32_t sent;
        uint32_t stored;
    };
    // 0, 17 and -3 fall outside the range and are stored as 1; the limits 1 and 16 and the 9
    // between them are stored as they come.
    const Value values[] = {{0, 1}, {17, 1}, {-3, 1}, {1, 1}, {16, 16}, {9, 9}};
    for (const BundleCase &g : groups) {
        for (const Value &v : values) {
            SCOPED_TRACE(testing::Message() << std::hex << g.code << std::dec << " index " << v.sent);
            // Every other selector names bundle 3, the rest stay 0.
            std::vector<uint32_t *> selectors = g.selectors(a());
            // Seeded again for each value, because the run before has already overwritten the
            // selectors that were 3. With index 9 the three line selectors go from 3, 0, 3 to 9,
            // 0, 9.
            for (size_t i = 0; i < selectors.size(); ++i) *selectors[i] = i % 2 == 0 ? 3 : 0;
            // This selector has to start nonzero: at 0 it would stay put even if the handler moved
            // it along with the others.
            if (g.fixed) *g.fixed(a()) = 3;

            run(record(g.code, 4).i32(v.sent));
            EXPECT_EQ(g.index(a()), v.stored);
            for (size_t i = 0; i < selectors.size(); ++i) EXPECT_EQ(*selectors[i], i % 2 == 0 ? v.stored : 0u) << i;
            if (g.fixed) {
                EXPECT_EQ(*g.fixed(a()), 3u) << "this selector does not follow the index";
            }
            // The driver gets the index as sent, not as stored: 17 goes out as 17 although the
            // record keeps 1.
            EXPECT_TRUE(sent(static_cast<int32_t>(g.code), 4).i32(v.sent).matches(sentSinceRun()));
        }
    }
}

TEST_F(AttributeHandlersTest, LineAndEdgeTypesTheDriverLacksBecomeSolidEverywhere) {
    struct Case {
        int32_t type;
        // For the types from 0 up in this table, bit n stands for type n: 0xFFFFFFF7 clears bit 3,
        // so type 3 becomes 1, while 0x1 has bit 0 and lets type 0 through.
        uint32_t mask;
        int32_t stored;
    };
    const Case cases[] = {
        {7, twem_test::kDefaultLineTypes, 1},
        {-2, twem_test::kDefaultLineTypes, -2},
        {5, twem_test::kDefaultLineTypes, 5},
        {-4, twem_test::kDefaultLineTypes, 1},
        {40, 0xFFFFFFFFu, 1},  // no bit stands for it
        {3, 0xFFFFFFF7u, 1},
        {0, 0x1u, 0},
    };
    for (int32_t code : {0x502, 0x51B}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " type " << c.type);
            e_->support->word[75] = c.mask;
            // The type selector names bundle 2, whose entry the type goes to.
            a().line.typeSelector = 2;
            a().edge.typeSelector = 2;
            // run() hands back the record as the handler left it, so a type replaced in place
            // shows up in its operand.
            std::vector<uint8_t> after = run(record(code, 4).i32(c.type));
            EXPECT_EQ(operandI32(after), c.stored) << "the element carries the stored type";
            // Reading entry 2 and not 0 makes the check fail if the handler ignores the selector
            // and writes the first entry.
            EXPECT_EQ(code == 0x502 ? a().line.entries[2].lineType : a().edge.entries[2].edgeType, c.stored);
            EXPECT_TRUE(sent(code, 4).i32(c.stored).matches(sentSinceRun()));
        }
    }
}

TEST_F(AttributeHandlersTest, WidthsAreStoredWhenNotNegativeAndForwarded) {
    struct Case {
        double width;
        uint32_t content3D;
        // Expected both in the record handed back and in the driver's element, even where the
        // width is not stored.
        double forwarded;
        bool stored;
    };
    const Case cases[] = {
        {2.5, 0, 2.5, true},
        {-1.0, 0, 1.0, true},   // the length of (-1, 0)
        {-1.0, 1, -1.0, false}, // 3D content: taken as given
        {4.0, 1, 4.0, true},
    };
    for (int32_t code : {0x503, 0x51C}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << code << std::dec << " width " << c.width);
            e_->flags3D.content3D = c.content3D;
            // The reference lets one check serve both groups. Entry 0 is the right one as long as
            // the width selectors are 0.
            double &stored = code == 0x503 ? a().line.entries[0].lineWidth : a().edge.entries[0].edgeWidth;
            // 77.0 is none of the widths sent, so finding it afterwards shows that the handler did
            // not store.
            stored = 77.0;
            std::vector<uint8_t> after = run(record(code, 8).f64(c.width));
            double written;
            std::memcpy(&written, after.data() + 16, sizeof written);
            EXPECT_EQ(written, c.forwarded);
            EXPECT_EQ(stored, c.stored ? c.forwarded : 77.0);
            EXPECT_TRUE(sent(code, 8).f64(c.forwarded).matches(sentSinceRun()));
        }
    }
}

TEST_F(AttributeHandlersTest, WidthsFollowOnlyTheXAxisOfTheModellingTransform) {
    // Scale x by 2 and y by 5.
    TranRecord scale{};
    scale.dim = TRAN_DIM_2D;
    scale.kind = TRAN_KIND_SCALE;
    // The matrix is four by four with the scales on its diagonal; m[10] and m[15] are 1 to leave
    // the rest unscaled.
    scale.m[0] = 2.0;
    scale.m[5] = 5.0;
    scale.m[10] = 1.0;
    scale.m[15] = 1.0;
    TranStackNewNode(&e_->tranStack, &scale, 1, 0);
    // Stops the test at once if the node was not added, since the expected widths below depend on
    // it.
    ASSERT_EQ(TranStackGetCount(&e_->tranStack), 1u);
    struct Case {
        int32_t code;
        double width;
        uint32_t content3D;
        double expected;
    };
    // A width w travels as the vector (w, 0): 3 becomes (6, 0) with length 6, and -3 becomes (-6,
    // 0), again 6. Had y counted, its factor 5 would show. The last row has 3D content, where the
    // width stays 1 despite the stack.
    const Case cases[] = {
        {0x503, 1.0, 0, 2.0}, {0x51C, 3.0, 0, 6.0}, {0x51C, -3.0, 0, 6.0}, {0x503, 1.0, 1, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " width " << c.width);
        e_->flags3D.content3D = c.content3D;
        run(record(c.code, 8).f64(c.width));
        EXPECT_EQ(c.code == 0x503 ? a().line.entries[0].lineWidth : a().edge.entries[0].edgeWidth, c.expected);
        EXPECT_TRUE(sent(c.code, 8).f64(c.expected).matches(sentSinceRun()));
    }
    TranStackDestroy(&e_->tranStack);
}

TEST_F(AttributeHandlersTest, ColoursGoToTheEntryTheirSelectorNamesAndToTheDriver) {
    struct Case {
        int32_t code;
        std::function<uint32_t &(EmAttributeRecords &)> selector;
        std::function<CgiColrSpec8 &(EmAttributeRecords &, uint32_t)> entry;
    };
    const Case cases[] = {
        {0x504, [](EmAttributeRecords &r) -> uint32_t & { return r.line.colourSelector; },
         [](EmAttributeRecords &r, uint32_t i) -> CgiColrSpec8 & { return r.line.entries[i].colour; }},
        {0x508, [](EmAttributeRecords &r) -> uint32_t & { return r.marker.colourSelector; },
         [](EmAttributeRecords &r, uint32_t i) -> CgiColrSpec8 & { return r.marker.entries[i].colour; }},
        {0x517, [](EmAttributeRecords &r) -> uint32_t & { return r.fill.colourSelector; },
         [](EmAttributeRecords &r, uint32_t i) -> CgiColrSpec8 & { return r.fill.entries[i].colour; }},
        {0x51D, [](EmAttributeRecords &r) -> uint32_t & { return r.edge.colourSelector; },
         [](EmAttributeRecords &r, uint32_t i) -> CgiColrSpec8 & { return r.edge.entries[i].colour; }},
    };
    for (const Case &c : cases) {
        // The first round aims at entry 0 and the second at entry 4, and the last colour byte
        // differs, 30 against 34, so a colour written to the wrong entry cannot match.
        for (uint32_t selector : {0u, 4u}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " selector " << selector);
            c.selector(a()) = selector;
            const CgiColrSpec8 colour = rgb(10, 20, uint8_t(30 + selector));
            Bytes rec = record(c.code, 24);
            rec.u32(colour.model).i32(colour.tint).u32(0).i32(0).u32(0).u8(10).u8(20).u8(uint8_t(30 + selector)).u8(0);
            run(rec);
            // Whole structures are compared byte by byte, so the parts that an RGB colour does not
            // use must also agree with what rgb() builds.
            EXPECT_EQ(std::memcmp(&c.entry(a(), selector), &colour, sizeof colour), 0);
            Bytes expected = sent(c.code, 24);
            EXPECT_TRUE(sentRgb(expected, 10, 20, uint8_t(30 + selector)).matches(sentSinceRun()));
        }
    }
}

TEST_F(AttributeHandlersTest, CapsJoinsAndEndStylesKeepOnlyKindsInRangeAndForwardEveryValue) {
    struct Case {
        const char *name;
        Bytes rec;
        EmLineEnd startCap, endCap, startStyle, endStyle;
        // 9 is the seed and lies outside the joins sent here, so it stands for a join that was not
        // stored.
        uint16_t lineJoin, edgeJoin;
        Bytes forwarded;
    };
    const EmLineEnd none{9, 9.0, 9.0};  // what each end holds before the case
    // 0x627 carries a cap type but no parameters, so the handler has to fill in 1.0 for both.
    const EmLineEnd ones2{2, 1.0, 1.0};
    const EmLineEnd given{1, 0.5, 2.5};
    const EmLineEnd style14{14, 0.5, 2.5};
    // The zeros pad each 16-bit value to 8 bytes so that the two doubles start at a multiple of 8:
    // 2 + 6 + 2 + 6 + 8 + 8 gives the 32 bytes declared.
    auto ends = [](int32_t code, uint16_t selection, uint16_t kind) {
        return record(code, 32).u16(selection).zeros(6).u16(kind).zeros(6).f64(0.5).f64(2.5);
    };
    // The driver's element: selection, then the kind and both parameters in
    // a structure aligned to 8.
    auto sentEnds = [](int32_t code, int16_t selection, int16_t kind) {
        return sent(code, 32).i16(selection).any(6).i16(kind).any(6).f64(0.5).f64(2.5);
    };
    auto sentEnum = [](int32_t code, int16_t v) { return sent(code, 2).i16(v); };
    // The selection works as two bits: 1 picks the start, 2 the end, 3 both and 0 neither. End
    // style 14 and line join 2 are kept while the next values, 15 and 3, are refused; a refused
    // value still reaches the driver.
    const Case cases[] = {
        {"cap type 2 sets both caps with parameters 1.0", record(0x627, 2).u16(2), ones2, ones2, none, none, 9, 9,
         sentEnum(0x627, 2)},
        {"cap type 5 changes nothing", record(0x627, 2).u16(5), none, none, none, none, 9, 9, sentEnum(0x627, 5)},
        {"cap attributes at both ends", ends(0x646, 3, 1), given, given, none, none, 9, 9, sentEnds(0x646, 3, 1)},
        {"cap attributes at the start", ends(0x646, 1, 1), given, none, none, none, 9, 9, sentEnds(0x646, 1, 1)},
        {"cap attributes at the end", ends(0x646, 2, 1), none, given, none, none, 9, 9, sentEnds(0x646, 2, 1)},
        {"cap attributes at neither end", ends(0x646, 0, 1), none, none, none, none, 9, 9, sentEnds(0x646, 0, 1)},
        {"cap kind 5 is not stored", ends(0x646, 3, 5), none, none, none, none, 9, 9, sentEnds(0x646, 3, 5)},
        {"end style 14 is stored", ends(0x651, 3, 14), none, none, style14, style14, 9, 9, sentEnds(0x651, 3, 14)},
        {"end style 15 is not", ends(0x651, 3, 15), none, none, none, none, 9, 9, sentEnds(0x651, 3, 15)},
        {"line join 2", record(0x628, 2).u16(2), none, none, none, none, 2, 9, sentEnum(0x628, 2)},
        {"line join 3 is not stored", record(0x628, 2).u16(3), none, none, none, none, 9, 9, sentEnum(0x628, 3)},
        {"edge join 0", record(0x629, 2).u16(0), none, none, none, none, 9, 0, sentEnum(0x629, 0)},
        {"edge join -1 is not stored", record(0x629, 2).i16(-1), none, none, none, none, 9, 9, sentEnum(0x629, -1)},
    };
    // Compares member by member, since a byte comparison would also read any padding inside the
    // structure.
    auto same = [](const EmLineEnd &x, const EmLineEnd &y) {
        return x.kind == y.kind && x.first == y.first && x.second == y.second;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmLineAttrRec &line = a().line;
        // The four ends and both joins go back to their seeds before each case, so a value stored
        // by an earlier row cannot pass for this one's result.
        line.startCap = line.endCap = line.startEndStyle = line.endEndStyle = none;
        line.joinType = 9;
        a().edge.joinType = 9;
        run(c.rec);
        EXPECT_TRUE(same(line.startCap, c.startCap));
        EXPECT_TRUE(same(line.endCap, c.endCap));
        EXPECT_TRUE(same(line.startEndStyle, c.startStyle));
        EXPECT_TRUE(same(line.endEndStyle, c.endStyle));
        EXPECT_EQ(line.joinType, c.lineJoin);
        EXPECT_EQ(a().edge.joinType, c.edgeJoin);
        EXPECT_TRUE(c.forwarded.matches(sentSinceRun())) << "forwarded whatever was stored";
    }
}

TEST_F(AttributeHandlersTest, MarkerTypeAndSizeAreKeptAsReceived) {
    // Unlike a line type, a marker type is not replaced when it is unusual: 99 is kept and passed
    // on unchanged.
    run(record(0x506, 4).i32(99));
    EXPECT_EQ(a().marker.entries[0].markerType, 99);
    EXPECT_TRUE(sent(0x506, 4).i32(99).matches(sentSinceRun()));

    struct Case {
        uint16_t specMode;
        uint32_t driverDoes3D;
        double forwarded;
    };
    // The size is forwarded as 0.0 in one combination alone, mode 1 with a driver that does 3D;
    // the record keeps 3.0 in all four.
    const Case cases[] = {{0, 0, 3.0}, {0, 1, 3.0}, {1, 0, 3.0}, {1, 1, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.specMode << " 3D driver " << c.driverDoes3D);
        a().markerSizeSpecMode = c.specMode;
        e_->flags3D.driverDoes3D = c.driverDoes3D;
        a().marker.entries[0].markerSize = 0.0;
        run(record(0x507, 8).f64(3.0));
        EXPECT_EQ(a().marker.entries[0].markerSize, 3.0);
        EXPECT_TRUE(sent(0x507, 8).f64(c.forwarded).matches(sentSinceRun()));
    }
}

TEST_F(AttributeHandlersTest, RecordsTooShortForTheirOperandsAreIgnoredWithAnError) {
    struct Case {
        uint32_t code;
        uint32_t needed;  // operand bytes the handler reads
    };
    const Case cases[] = {
        {0x501, 4}, {0x505, 4}, {0x509, 4}, {0x515, 4}, {0x51A, 4}, {0x502, 4}, {0x503, 8},
        {0x504, 24}, {0x506, 4}, {0x507, 8}, {0x508, 24}, {0x516, 2}, {0x517, 24}, {0x518, 4},
        {0x519, 4}, {0x657, 2}, {0x51B, 4}, {0x51C, 8}, {0x51D, 24}, {0x51E, 2}, {0x51F, 16},
        {0x627, 2}, {0x628, 2}, {0x629, 2}, {0x646, 32}, {0x651, 32},
    };
    a().line.typeSelector = 1;  // a selector that is not 0 follows a bundle index
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        // A byte copy of all the records, taken after the selector is set, lets one comparison
        // catch a change to any field of any group.
        std::vector<uint8_t> before(sizeof(EmAttributeRecords));
        std::memcpy(before.data(), &a(), before.size());
        // Takes away an error left over from an earlier case, so that the one read after run()
        // belongs to this record.
        takeProducerError();
        // The record ends where its operands end: one byte short.
        Bytes rec = record(static_cast<int32_t>(c.code), c.needed - 1);
        // The declared length and the real content shrink together, so a 4-byte operand comes as 3
        // bytes, and the handler has to check the length before it reads.
        rec.zeros(c.needed - 1);
        run(rec);
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
        EXPECT_EQ(std::memcmp(before.data(), &a(), before.size()), 0) << "nothing is stored";
        EXPECT_TRUE(sentSinceRun().empty()) << "nothing is forwarded";
    }
}

}  // namespace
