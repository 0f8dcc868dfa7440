// Whole line, edge and fill records made current and re-sent: each aspect
// from the entry its selector picks (caps, end styles, joins and the fill
// mode included), in the order the driver expects, a
// record saved before an emulation put back in the emulator and in the
// driver, and the current record re-sent unchanged.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/emulator_host.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::rgb;
using twem_test::sent;
using twem_test::sentRgb;

class AttributeSendTest : public twem_test::EmulatorHostTest {
protected:
    template <typename Record>
    static bool same(const Record &x, const Record &y) {
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // A byte copy of a record, as the emulations save one.
    template <typename Record>
    static Record saved(const Record &current) {
        Record copy;
        std::memcpy(&copy, &current, sizeof copy);
        return copy;
    }
    // What the line sender adds after the line type: caps at the start (1)
    // and the end (2), end styles likewise, then the join.
    static Bytes &endsAndJoin(Bytes &b, const EmLineAttrRec &line) {
        const EmLineEnd *ends[4] = {&line.startCap, &line.endCap, &line.startEndStyle, &line.endEndStyle};
        for (int i = 0; i < 4; ++i) {
            const EmLineEnd &end = *ends[i];
            b.i32(i < 2 ? 0x646 : 0x651).u32(32).any(8).i16(int16_t(i % 2 + 1)).any(6).i16(int16_t(end.kind)).any(6);
            b.f64(end.first).f64(end.second);
        }
        return b.i32(0x628).u32(2).any(8).i16(int16_t(line.joinType));
    }
};

TEST_F(AttributeSendTest, LineRecordSendsColourWidthAndTypeFromTheSelectedEntries) {
    EmLineAttrRec line{};
    line.entries[0] = {2, 1.5, rgb(1, 2, 3)};
    line.entries[3] = {4, 9.0, rgb(7, 8, 9)};
    line.colourSelector = 3;
    line.typeSelector = 0;
    line.widthSelector = 0;
    line.startCap = {1, 0.5, 1.5};
    line.endCap = {2, 2.5, 3.5};
    line.startEndStyle = {3, 4.5, 5.5};
    line.endEndStyle = {14, -1.0, 0.25};
    line.joinType = 2;
    markDriver();
    ems_lnatr(&line);
    EXPECT_TRUE(same(e_->attributes.line, line));
    Bytes expected = sent(0x504, 24);
    sentRgb(expected, 7, 8, 9).i32(0x503).u32(8).any(8).f64(1.5).i32(0x502).u32(4).any(8).i32(2);
    EXPECT_TRUE(endsAndJoin(expected, line).matches(sentSinceRun()));
}

TEST_F(AttributeSendTest, EdgeRecordSendsVisibilityColourWidthAndType) {
    EmEdgeAttrRec edge{};
    edge.entries[0] = {3, 0.25, rgb(40, 50, 60)};
    edge.entries[6] = {5, 2.0, rgb(0, 0, 0)};
    edge.widthSelector = 6;
    edge.visibility = 1;
    edge.joinType = 1;
    markDriver();
    ems_egatr(&edge);
    EXPECT_TRUE(same(e_->attributes.edge, edge));
    Bytes expected = sent(0x51E, 2).i16(1).i32(0x51D).u32(24).any(8);
    sentRgb(expected, 40, 50, 60).i32(0x51C).u32(8).any(8).f64(2.0).i32(0x51B).u32(4).any(8).i32(3);
    expected.i32(0x629).u32(2).any(8).i16(1);
    EXPECT_TRUE(expected.matches(sentSinceRun()));
}

TEST_F(AttributeSendTest, FillRecordSendsThePatternOrHatchIndexOfItsStyleOnly) {
    struct Case {
        uint16_t style;
        bool pattern, hatch;
    };
    const Case cases[] = {{2, true, false}, {3, false, true}, {5, false, false}, {1, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        EmFillAttrRec fill{};
        fill.entries[0] = {c.style, 4, 11, rgb(90, 91, 92), 0};
        fill.entries[2].hatchIndex = -3;  // the hatch selector's entry
        fill.hatchIndexSelector = 2;
        fill.entries[4].fillMode = 7;  // the fill-mode selector's entry
        fill.fillModeSelector = 4;
        fill.referencePoint[0] = 4.0;
        fill.referencePoint[1] = 5.0;
        markDriver();
        ems_flatr(&fill);
        EXPECT_TRUE(same(e_->attributes.fill, fill));
        Bytes expected = sent(0x516, 2).i16(static_cast<int16_t>(c.style)).i32(0x517).u32(24).any(8);
        sentRgb(expected, 90, 91, 92).i32(0x657).u32(2).any(8).i16(7).i32(0x51F).u32(24).any(8).point20(4.0, 5.0);
        if (c.pattern) expected.i32(0x519).u32(4).any(8).i32(11);
        if (c.hatch) expected.i32(0x518).u32(4).any(8).i32(-3);
        EXPECT_TRUE(expected.matches(sentSinceRun()));
    }
}

TEST_F(AttributeSendTest, SavedRecordsComeBackInTheEmulatorAndTheDriver) {
    // The producer's attributes, through the handlers.
    const Bytes colour = Bytes().u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).u8(5).u8(6).u8(7).u8(0);
    auto withColour = [&colour](int32_t code) {
        Bytes b = record(code, 24);
        for (uint8_t byte : colour.data()) b.u8(byte);
        return b;
    };
    run(record(0x502, 4).i32(3));
    run(record(0x503, 8).f64(2.0));
    run(withColour(0x504));
    run(record(0x51E, 2).u16(1));
    run(withColour(0x51D));
    run(record(0x516, 2).u16(2));
    run(record(0x519, 4).i32(8));
    const EmLineAttrRec line = saved(e_->attributes.line);
    const EmEdgeAttrRec edge = saved(e_->attributes.edge);
    const EmFillAttrRec fill = saved(e_->attributes.fill);

    // An emulation draws with attributes of its own ...
    run(record(0x502, 4).i32(1));
    run(record(0x503, 8).f64(0.0));
    run(record(0x51E, 2).u16(0));
    run(record(0x516, 2).u16(1));
    ASSERT_FALSE(same(e_->attributes.line, line));

    // ... and puts the saved records back: fill, edge, line.
    markDriver();
    ems_flatr(&fill);
    ems_egatr(&edge);
    ems_lnatr(&line);
    EXPECT_TRUE(same(e_->attributes.line, line));
    EXPECT_TRUE(same(e_->attributes.edge, edge));
    EXPECT_TRUE(same(e_->attributes.fill, fill));
    Bytes expected = sent(0x516, 2).i16(2).i32(0x517).u32(24).any(8).any(24);  // fill colour never set
    expected.i32(0x657).u32(2).any(8).i16(0);
    expected.i32(0x51F).u32(24).any(8).point20(0.0, 0.0).i32(0x519).u32(4).any(8).i32(8);
    expected.i32(0x51E).u32(2).any(8).i16(1).i32(0x51D).u32(24).any(8);
    sentRgb(expected, 5, 6, 7).i32(0x51C).u32(8).any(8).f64(0.0).i32(0x51B).u32(4).any(8).i32(0);
    expected.i32(0x629).u32(2).any(8).i16(0);
    expected.i32(0x504).u32(24).any(8);
    sentRgb(expected, 5, 6, 7).i32(0x503).u32(8).any(8).f64(2.0).i32(0x502).u32(4).any(8).i32(3);
    endsAndJoin(expected, line);
    EXPECT_TRUE(expected.matches(sentSinceRun()));

    // The current record itself: the driver gets the same again and the
    // record stays as it is.
    const std::vector<uint8_t> first = sentSinceRun();
    markDriver();
    ems_flatr(&e_->attributes.fill);
    ems_egatr(&e_->attributes.edge);
    ems_lnatr(&e_->attributes.line);
    EXPECT_EQ(sentSinceRun(), first);
    EXPECT_TRUE(same(e_->attributes.line, line));
}

TEST_F(AttributeSendTest, NothingWithoutARecord) {
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t *>(&e_->attributes),
                                      reinterpret_cast<const uint8_t *>(&e_->attributes) + sizeof(EmAttributeRecords));
    markDriver();
    ems_lnatr(nullptr);
    ems_egatr(nullptr);
    ems_flatr(nullptr);
    EXPECT_TRUE(sentSinceRun().empty());
    EXPECT_EQ(std::memcmp(before.data(), &e_->attributes, before.size()), 0);
}

}  // namespace
