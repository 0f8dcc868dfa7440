// The style definition handlers: a hatch style definition kept as the
// emulator's hatch or re-encoded for a driver that takes user hatches, its
// counts checked against its operands first; geometric pattern definitions
// kept one per index or forwarded; line and edge type definitions always
// forwarded; every allocation failure of the re-encoding.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "twem/hatching.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::sent;

struct Line {
    int32_t space, width, type;
    uint8_t red;
};
struct Family {
    double dx, dy, gap;
    int32_t offset;
    std::vector<Line> lines;
};

// The operands of a HATCH STYLE DEFINITION; total -1 is the lines' count.
Bytes hatchOperands(Bytes b, int32_t index, const std::vector<Family> &families, int32_t total = -1) {
    int32_t m = 0;
    for (const Family &f : families) m += static_cast<int32_t>(f.lines.size());
    b.i32(index).i32(static_cast<int32_t>(families.size()));
    for (const Family &f : families) b.f64(f.dx).f64(f.dy);
    for (const Family &f : families) b.f64(f.gap);
    for (const Family &f : families) b.i32(f.offset);
    b.i32(total < 0 ? m : total);
    for (const Family &f : families) b.i32(static_cast<int32_t>(f.lines.size()));
    for (const Family &f : families)
        for (const Line &l : f.lines) twem_test::sentRgb(b.i32(l.space).i32(l.width).i32(l.type), l.red, 2, 3);
    return b;
}

uint32_t hatchBytes(const std::vector<Family> &families) {
    return static_cast<uint32_t>(hatchOperands(Bytes(), 0, families).data().size());
}

Bytes hatchDefinition(int32_t index, const std::vector<Family> &families, int32_t total = -1) {
    return hatchOperands(record(0x212, hatchBytes(families)), index, families, total);
}

const std::vector<Family> kTwoFamilies = {
    {1.0, 0.0, 8.0, 0, {{1, 1, 1, 10}}},
    {0.0, 2.0, 4.5, 3, {{2, 0, 2, 20}, {3, 1, 1, 30}, {0, 2, 3, 40}}},
};

class StyleDefinitionsTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        e_->state = EMUL_STATE_PICTURE_DESCRIPTOR;
    }
    const HatchPattern *hatch(int32_t index) {
        for (const QorListNode *node = e_->lists.hatches.top; node != nullptr; node = node->next) {
            const auto *p = static_cast<const HatchPattern *>(node->data);
            if (p->index == index) return p;
        }
        return nullptr;
    }
    std::vector<EmGeoPatDefRec> geometricPatterns() {
        std::vector<EmGeoPatDefRec> out;
        for (const QorListNode *node = e_->lists.geometricPatterns.top; node != nullptr; node = node->next)
            out.push_back(*static_cast<const EmGeoPatDefRec *>(node->data));
        return out;
    }
};

TEST_F(StyleDefinitionsTest, HandlerRows) {
    twem_test::expectHandlerRows({{0x211, "emds_letd"}, {0x212, "emds_hsd"}, {0x213, "emds_gpd"}});
}

// Two families of one and three line records: the driver that takes user
// hatches gets the definition as it came (the same bytes, its own header);
// otherwise it becomes one hatch of two families and the driver gets nothing.
TEST_F(StyleDefinitionsTest, HatchStyleDefinitionForwardedInElementOrderOrKept) {
    const Bytes definition = hatchDefinition(7, kTwoFamilies);
    for (const bool driverHatches : {true, false}) {
        SCOPED_TRACE(driverHatches ? "driver takes user hatches" : "emulated");
        e_->support->word[55] = driverHatches ? 0xFFFFFFFFu : 0;
        run(definition);
        EXPECT_EQ(takeProducerError(), 0);
        if (driverHatches) {
            const Bytes expected = hatchOperands(sent(0x212, hatchBytes(kTwoFamilies)), 7, kTwoFamilies);
            EXPECT_TRUE(expected.matches(sentSinceRun()));
            EXPECT_EQ(hatch(7), nullptr);
            continue;
        }
        EXPECT_TRUE(sentSinceRun().empty());
        const HatchPattern *p = hatch(7);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->familyCount, 2);
        EXPECT_EQ(p->families[0].dashCount, 1);
        EXPECT_EQ(p->families[1].dashCount, 3);
        EXPECT_EQ(p->families[1].gap, 4.5);
        EXPECT_EQ(p->families[1].dashes[2].width, 2);
        EXPECT_EQ(p->families[1].dashes[2].colour.component[0], 40);
    }
}

// Counts from the producer that do not hold: refused with 305 before the
// re-encoding or the hatch list reads anything.
TEST_F(StyleDefinitionsTest, HatchCountsThatDoNotHoldAreRefused) {
    const std::vector<Family> one = {{1.0, 0.0, 8.0, 0, {{1, 1, 1, 10}, {2, 0, 1, 11}}}};
    const Bytes good = hatchDefinition(9, one);
    auto shortBy = [&](uint32_t cut) {
        std::vector<uint8_t> bytes = good.data();
        bytes.resize(bytes.size() - cut);
        const uint32_t length = static_cast<uint32_t>(bytes.size() - 16);
        std::memcpy(bytes.data() + 4, &length, 4);
        Bytes b;
        for (uint8_t byte : bytes) b.u8(byte);
        return b;
    };
    struct Case {
        const char *name;
        Bytes rec;
    };
    const Case cases[] = {
        {"m larger than the line counts", hatchDefinition(9, one, 3)},
        {"m smaller than the line counts", hatchDefinition(9, one, 1)},
        {"the last line record cut by a byte", shortBy(1)},
        {"no room for the families", record(0x212, 8).i32(9).i32(1000)},
        {"a negative family count", record(0x212, 8).i32(9).i32(-1)},
        {"no family count", record(0x212, 4).i32(9)},
    };
    for (const bool driverHatches : {true, false}) {
        e_->support->word[55] = driverHatches ? 0xFFFFFFFFu : 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            run(c.rec);
            EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
            EXPECT_TRUE(sentSinceRun().empty());
            EXPECT_EQ(hatch(9), nullptr);
        }
    }
}

// Each array of the re-encoding failing in turn: error 300 (on the
// producer's context or the second one, as the array is) and nothing sent.
TEST_F(StyleDefinitionsTest, EveryAllocationFailureOfTheReEncodingSendsNothing) {
    e_->support->word[55] = 0xFFFFFFFFu;
    const Bytes definition = hatchDefinition(7, kTwoFamilies);
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        this->run(definition);
        const bool sentAny = !sentSinceRun().empty();
        const int16_t producer = takeProducerError(), second = takeError(e_->second);
        const bool noMemory = producer == CGI_ERR_NO_MEMORY || second == CGI_ERR_NO_MEMORY;
        if (run.clean()) {
            EXPECT_TRUE(sentAny);
            EXPECT_FALSE(noMemory);
        } else {
            // The five arrays come first: each failing sends nothing; a
            // failure after them is the element writer's own.
            if (run.n() <= 5) {
                EXPECT_FALSE(sentAny) << run.n();
            }
            EXPECT_NE(sentAny, noMemory) << run.n();
        }
    });
}

Bytes geometricPattern(int32_t index, int32_t segment, double x0, double y0, double x1, double y1) {
    return record(0x213, 56).i32(index).i32(segment).point20(x0, y0).point20(x1, y1);
}

TEST_F(StyleDefinitionsTest, GeometricPatternDefinitionsKeptOnePerIndexOrForwarded) {
    e_->support->word[56] = 0;
    run(geometricPattern(4, 11, 0, 0, 10, 10));
    run(geometricPattern(5, 12, 1, 2, 3, 4));
    run(geometricPattern(4, 13, -5, 0, 30, 20));
    EXPECT_TRUE(sentSinceRun().empty());
    const std::vector<EmGeoPatDefRec> kept = geometricPatterns();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].patternIndex, 4);
    EXPECT_EQ(kept[0].segmentId, 13) << "the second definition of index 4";
    EXPECT_EQ(kept[0].corners[0].x, -5.0);
    EXPECT_EQ(kept[0].corners[1].y, 20.0);
    EXPECT_EQ(kept[0].header.code, 0x213);
    EXPECT_EQ(kept[1].segmentId, 12);

    e_->support->word[56] = 0xFFFFFFFFu;
    run(geometricPattern(6, 14, 1.5, 2, 3, -4));
    Bytes expected = sent(0x213, 56).i32(6).i32(14);
    twem_test::sentPoint(twem_test::sentPoint(expected, 1.5, 2), 3, -4);
    EXPECT_TRUE(expected.matches(sentSinceRun()));
    EXPECT_EQ(geometricPatterns().size(), 2u);

    run(record(0x213, 40).i32(6).i32(14));
    EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND) << "a record without its corners";
    EXPECT_TRUE(sentSinceRun().empty());
}

// A kept definition whose copy or list node cannot be had is lost, and the
// producer is told; once memory is there the definition is kept.
TEST_F(StyleDefinitionsTest, AGeometricPatternDefinitionThatCannotBeKeptReportsError300) {
    e_->support->word[56] = 0;
    const Bytes definition = geometricPattern(3, 21, 0, 0, 5, 5);
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        this->run(definition);
        const bool kept = geometricPatterns().size() == 1;
        EXPECT_EQ(takeProducerError(), kept ? 0 : CGI_ERR_NO_MEMORY) << run.n();
        if (run.clean()) {
            EXPECT_TRUE(kept);
        }
        qorListDestroy(&e_->lists.geometricPatterns);
    });
}

// Forwarded whatever the driver's line types: index, the repeat length, the
// count, the dash elements.
TEST_F(StyleDefinitionsTest, LineAndEdgeTypeDefinitionAlwaysForwarded) {
    for (const uint32_t types : {twem_test::kDefaultLineTypes, 0u}) {
        SCOPED_TRACE(types);
        e_->support->word[75] = types;
        run(record(0x211, 32).i32(-4).i32(0).f64(12.5).i32(3).i32(5).i32(-2).i32(7));
        EXPECT_TRUE(sent(0x211, 32).i32(-4).any(4).f64(12.5).i32(3).i32(5).i32(-2).i32(7).matches(sentSinceRun()));
        EXPECT_EQ(takeProducerError(), 0);
    }
    run(record(0x211, 20).i32(1).i32(0).f64(1).i32(0));
    EXPECT_TRUE(sent(0x211, 20).i32(1).any(4).f64(1).i32(0).matches(sentSinceRun())) << "no dash element";

    struct Case {
        const char *name;
        Bytes rec;
    };
    const Case refused[] = {
        {"more dash elements than the record holds", record(0x211, 24).i32(1).i32(0).f64(1).i32(2).i32(5)},
        {"a negative count", record(0x211, 24).i32(1).i32(0).f64(1).i32(-1).i32(5)},
        {"a 16-bit count that is negative", record(0x211, 24).i32(1).i32(0).f64(1).i32(0x8000).i32(5)},
        {"no count", record(0x211, 16).i32(1).i32(0).f64(1)},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        run(c.rec);
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
        EXPECT_TRUE(sentSinceRun().empty());
    }
}

// Inside a segment the driver does not keep, each definition is stored
// in the segment (to act when the segment is drawn), not acted on now.
TEST_F(StyleDefinitionsTest, DefinitionsInsideAnEmulatedSegmentAreStored) {
    e_->support->word[35] = 0;
    e_->support->word[55] = 0;
    e_->support->word[56] = 0;
    e_->state = EMUL_STATE_SEGMENT_IN_BODY;
    EmBuff store{};
    e_->segments.currentLocal = &store;
    const Bytes records[] = {hatchDefinition(7, kTwoFamilies), geometricPattern(4, 11, 0, 0, 10, 10),
                             record(0x211, 24).i32(1).i32(0).f64(1).i32(1).i32(5)};
    for (const Bytes &r : records) run(r);
    e_->segments.currentLocal = nullptr;
    EXPECT_EQ(store.count, 3u);
    EXPECT_TRUE(sentSinceRun().empty());
    EXPECT_EQ(hatch(7), nullptr);
    EXPECT_TRUE(geometricPatterns().empty());
    qorPtrGlobalFree(store.data);
}

// The dash array of a line type definition cannot be had: error 300 on the
// producer's context and nothing forwarded.
TEST_F(StyleDefinitionsTest, LineTypeDefinitionWithoutItsDashArraySendsNothing) {
    const Bytes definition = record(0x211, 28).i32(2).i32(0).f64(10).i32(2).i32(3).i32(-4);
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        this->run(definition);
        const bool sentAny = !sentSinceRun().empty();
        const int16_t error = takeProducerError();
        if (run.clean() || run.n() > 1) {
            EXPECT_EQ(sentAny, error == 0) << run.n();
        } else {
            EXPECT_FALSE(sentAny);
            EXPECT_EQ(error, CGI_ERR_NO_MEMORY);
        }
    });
}

}  // namespace
