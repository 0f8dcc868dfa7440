// The hatch table on a live emulator block: the predefined hatches built
// from the picture's extent, hatches defined by HATCH STYLE DEFINITION
// elements (kept over the predefined ones, replaced in place, refused when
// their counts run past the operands), the widening index range, the CALS
// indexes and every allocation failure.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

constexpr int32_t kHatchStyleDefinition = 0x212;
constexpr uint16_t kBeginPictureBody = 0x004;

// The predefined indexes in the order they are added.
const std::vector<int32_t> kPredefinedOrder = {1,  2,  3,  4,  5,   6,   -1,  -2,  -3,  -4,  -5,  -6,  -7,  -8,
                                               -9, -10, -11, -12, -13, -14, -15, -16, -21, -22, -23, -24, -25, -26};

struct Dash {
    int32_t length, width, lineType;
    uint8_t red;  // the colour: direct RGB (red, 2, 3)
};
struct Family {
    double dx, dy, gap;
    uint32_t style;
    std::vector<Dash> dashes;
};

// The operands of a HATCH STYLE DEFINITION in the 2.0 encoding; total is
// the total dash count as written (-1: the sum of the families' counts).
Bytes definitionOperands(int32_t index, const std::vector<Family> &families, int32_t total = -1) {
    Bytes b;
    b.i32(index).i32(static_cast<int32_t>(families.size()));
    int32_t sum = 0;
    for (const Family &f : families) b.f64(f.dx).f64(f.dy);
    for (const Family &f : families) b.f64(f.gap);
    for (const Family &f : families) b.u32(f.style);
    for (const Family &f : families) sum += static_cast<int32_t>(f.dashes.size());
    b.i32(total < 0 ? sum : total);
    for (const Family &f : families) b.i32(static_cast<int32_t>(f.dashes.size()));
    for (const Family &f : families) {
        for (const Dash &d : f.dashes) {
            b.i32(d.length).i32(d.width).i32(d.lineType);
            b.u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).u8(d.red).u8(2).u8(3).u8(0);
        }
    }
    return b;
}

// An element record of exactly its header and the first `length` operand
// bytes, so that a read past the operands is a read past the block.
struct Element {
    std::vector<uint8_t> bytes;
    const CgiElementBuffer *record() const { return reinterpret_cast<const CgiElementBuffer *>(bytes.data()); }
};
Element element(const Bytes &operands, size_t cut = 0) {
    const uint32_t length = static_cast<uint32_t>(operands.size() - cut);
    Element e;
    e.bytes.assign(CGI_ELEMENT_HEADER_SIZE, 0);
    std::memcpy(e.bytes.data(), &kHatchStyleDefinition, 4);
    std::memcpy(e.bytes.data() + 4, &length, 4);
    e.bytes.insert(e.bytes.end(), operands.data().begin(), operands.data().begin() + length);
    return e;
}

class HatchTableTest : public twem_test::EmulatorBinding {
protected:
    // A fresh emulator block with an empty hatch list.
    void reopen() {
        unbind();
        bind();
    }
    void setExtent(double x0, double y0, double x1, double y1, uint16_t mode = 0, double scale = 0.0) {
        e_->vdcExtent[0] = {x0, y0, 0.0};
        e_->vdcExtent[1] = {x1, y1, 0.0};
        e_->deviceViewportSpecMode = mode;
        e_->metricScaleFactor = scale;
    }
    std::vector<const HatchPattern *> patterns() const {
        std::vector<const HatchPattern *> out;
        for (const QorListNode *n = e_->lists.hatches.top; n != nullptr; n = n->next) {
            EXPECT_EQ(n->type, 7u);
            out.push_back(static_cast<const HatchPattern *>(n->data));
        }
        return out;
    }
    std::vector<int32_t> indexes() const {
        std::vector<int32_t> out;
        for (const HatchPattern *p : patterns()) out.push_back(p->index);
        return out;
    }
    const HatchPattern *hatch(int32_t index) const {
        for (const HatchPattern *p : patterns()) {
            if (p->index == index) return p;
        }
        return nullptr;
    }
    void define(int32_t index, const std::vector<Family> &families) {
        Element el = element(definitionOperands(index, families));
        AddHatchPattern(el.record(), nullptr);
    }
    void clearError() {
        h_->pendingError = 0;
        h_->errorCode = 0;
    }
};

void expectFamily(const HatchLine &line, double dx, double dy, double gap, const std::vector<int32_t> &dashes) {
    EXPECT_NEAR(line.dx, dx, 1e-9);
    EXPECT_NEAR(line.dy, dy, 1e-9);
    EXPECT_NEAR(line.gap, gap, 1e-9);
    EXPECT_EQ(line.style, 0u);
    ASSERT_EQ(line.dashCount, static_cast<int32_t>(dashes.size()));
    for (size_t d = 0; d < dashes.size(); ++d) {
        EXPECT_EQ(line.dashes[d].length, dashes[d]) << "dash " << d;
        EXPECT_EQ(line.dashes[d].width, 1);
        EXPECT_EQ(line.dashes[d].lineType, 1);
        const CgiColrSpec8 zero{};
        EXPECT_EQ(std::memcmp(&line.dashes[d].colour, &zero, sizeof zero), 0);
    }
}

// All 28 hatches for the extent (0,0)-(1000,500): base spacing 4, dash
// factor 200.  The diagonals use the stored angles 0.78525 and 2.35575.
TEST_F(HatchTableTest, PredefinedHatchesInOrderWithTheirFamilies) {
    struct Dir {
        double dx, dy;
    };
    const Dir H{1000, 0}, V{0, 500}, A{707.2115407678808, 353.50100304126437}, B{-706.7924093156355, 353.7105066766462};
    struct Row {
        int32_t index;
        std::vector<Dir> directions;
        double gap;
        std::vector<int32_t> dashes;
    };
    const std::vector<int32_t> one = {800}, dashed = {200, 600}, two = {1600}, three = {2400};
    const Row rows[] = {
        {1, {H}, 4, one},         {2, {V}, 4, one},         {3, {A}, 4, one},         {4, {B}, 4, one},
        {5, {H, V}, 4, one},      {6, {A, B}, 4, one},      {-1, {H}, 4, dashed},     {-2, {V}, 4, dashed},
        {-3, {A}, 4, dashed},     {-4, {B}, 4, dashed},     {-5, {H, V}, 4, dashed},  {-6, {A, B}, 4, dashed},
        {-7, {V, A}, 4, one},     {-8, {H, B}, 4, one},     {-9, {H, A}, 4, one},     {-10, {V, B}, 4, one},
        {-11, {H}, 8, two},       {-12, {V}, 8, two},       {-13, {A}, 8, two},       {-14, {B}, 8, two},
        {-15, {H, V}, 8, two},    {-16, {A, B}, 8, two},    {-21, {H}, 12, three},    {-22, {V}, 12, three},
        {-23, {A}, 12, three},    {-24, {B}, 12, three},    {-25, {H, V}, 12, three}, {-26, {A, B}, 12, three},
    };
    setExtent(0, 0, 1000, 500);
    InitPreDefinedHatches();
    EXPECT_EQ(h_->pendingError, 0);
    ASSERT_EQ(indexes(), kPredefinedOrder);
    std::vector<const HatchPattern *> list = patterns();
    for (size_t i = 0; i < list.size(); ++i) {
        const Row &row = rows[i];
        const HatchPattern *p = list[i];
        SCOPED_TRACE(row.index);
        EXPECT_EQ(p->origin, kHatchOriginPredefined);
        ASSERT_EQ(p->familyCount, static_cast<int32_t>(row.directions.size()));
        for (size_t f = 0; f < row.directions.size(); ++f)
            expectFamily(p->families[f], row.directions[f].dx, row.directions[f].dy, row.gap, row.dashes);
    }
    EXPECT_EQ(e_->hatchIndexRange[0], -37);
    EXPECT_EQ(e_->hatchIndexRange[1], 6);
}

// The base spacing s and the dash factor (200 below s = 40, else 1) from the
// extent, or from the metric scale in millimetre mode (1).  The last cases
// have no usable spacing as the extent or scale stands: a side of 0 falls
// back to the other side, no extent at all to the default extent's 32767,
// a metric scale of 0 or below to the extent.
TEST_F(HatchTableTest, SpacingFromExtentOrMetricScale) {
    struct Case {
        const char *name;
        double x0, y0, x1, y1;
        uint16_t mode;
        double scale;
        int32_t index;  // its first family is checked
        double dx, dy, gap;
        std::vector<int32_t> dashes;
    };
    const Case cases[] = {
        {"smaller side h", 0, 0, 1000, 500, 0, 0, 1, 1000, 0, 4, {800}},
        {"downward extent: h = -500 is smaller", 0, 500, 1000, 0, 0, 0, 2, 0, -500, 4, {800}},
        {"both sides negative: the smaller signed one", 1000, 500, 0, 0, 0, 0, 1, -1000, 0, 8, {1600}},
        {"large extent: factor 1", 0, 0, 100000, 100000, 0, 0, -1, 100000, 0, 800, {200, 600}},
        {"just below 40: factor 200", 0, 0, 4999, 6000, 0, 0, 1, 4999, 0, 39.992, {7998}},
        {"just above 40: factor 1", 0, 0, 5001, 6000, 0, 0, -11, 5001, 0, 80.016, {80}},
        {"millimetres, scale 1", 0, 0, 1000, 500, 1, 1.0, 1, 1000, 0, 1.016, {203}},
        {"millimetres, scale 2", 0, 0, 1000, 500, 1, 2.0, -1, 1000, 0, 0.508, {25, 76}},
        {"another viewport mode ignores the scale", 0, 0, 1000, 500, 2, 1.0, 1, 1000, 0, 4, {800}},
        {"no extent at all", 0, 0, 0, 0, 0, 0, 1, 0, 0, 262.136, {262}},
        {"width 0: the height", 0, 0, 0, 500, 0, 0, 2, 0, 500, 4, {800}},
        {"height 0: the width", 0, 0, 1000, 0, 0, 0, 1, 1000, 0, 8, {1600}},
        {"millimetres, scale 0: the extent", 0, 0, 1000, 500, 1, 0.0, 1, 1000, 0, 4, {800}},
        {"millimetres, negative scale: the extent", 0, 0, 1000, 500, 1, -1.0, 1, 1000, 0, 4, {800}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        setExtent(c.x0, c.y0, c.x1, c.y1, c.mode, c.scale);
        InitPreDefinedHatches();
        ASSERT_EQ(patterns().size(), 28u);
        const HatchPattern *p = hatch(c.index);
        ASSERT_NE(p, nullptr);
        expectFamily(p->families[0], c.dx, c.dy, c.gap, c.dashes);
        for (const HatchPattern *q : patterns()) {
            for (int32_t f = 0; f < q->familyCount; ++f) EXPECT_GT(q->families[f].gap, 0.0) << q->index;
        }
    }
}

// Every field of a definition, with a total dash count that disagrees with
// the families' counts (the families' counts decide).
TEST_F(HatchTableTest, DefinitionReadFamilyByFamily) {
    const std::vector<Family> families = {
        {1.0, 2.0, 3.5, 7, {{10, 1, 2, 0x11}}},
        {-4.0, 0.5, 9.0, 0xFFFFFFFFu, {{20, 2, 3, 0x21}, {30, 3, 4, 0x22}, {-40, 4, -5, 0x23}}},
    };
    Element el = element(definitionOperands(9, families, 9));
    AddHatchPattern(el.record(), nullptr);
    EXPECT_EQ(h_->pendingError, 0);
    const HatchPattern *p = hatch(9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->origin, kHatchOriginDefined);
    ASSERT_EQ(p->familyCount, 2);
    for (size_t f = 0; f < families.size(); ++f) {
        SCOPED_TRACE(f);
        const HatchLine &line = p->families[f];
        EXPECT_EQ(line.dx, families[f].dx);
        EXPECT_EQ(line.dy, families[f].dy);
        EXPECT_EQ(line.gap, families[f].gap);
        EXPECT_EQ(line.style, families[f].style);
        ASSERT_EQ(line.dashCount, static_cast<int32_t>(families[f].dashes.size()));
        for (size_t d = 0; d < families[f].dashes.size(); ++d) {
            const Dash &want = families[f].dashes[d];
            EXPECT_EQ(line.dashes[d].length, want.length);
            EXPECT_EQ(line.dashes[d].width, want.width);
            EXPECT_EQ(line.dashes[d].lineType, want.lineType);
            EXPECT_EQ(line.dashes[d].colour.model, static_cast<uint32_t>(CGI_COLR_RGB));
            EXPECT_EQ(line.dashes[d].colour.tint, 100);
            EXPECT_EQ(line.dashes[d].colour.component[0], want.red);
            EXPECT_EQ(line.dashes[d].colour.component[2], 3);
        }
    }
}

// A defined hatch survives the predefined ones; a redefinition takes the
// old entry's place whatever the family counts; a predefined pattern of an
// index already there is dropped, and a second run of the predefined ones
// changes nothing.
TEST_F(HatchTableTest, DefinedHatchesKeptAndReplacedInPlace) {
    const Family one = {1, 0, 5, 0, {{1, 1, 1, 1}}};
    const Family other = {0, 1, 6, 1, {{2, 2, 2, 2}, {3, 3, 3, 3}}};
    setExtent(0, 0, 1000, 500);
    define(3, {one});
    InitPreDefinedHatches();
    std::vector<int32_t> order = {3, 1, 2, 4, 5, 6, -1, -2, -3, -4, -5, -6, -7, -8,
                                  -9, -10, -11, -12, -13, -14, -15, -16, -21, -22, -23, -24, -25, -26};
    ASSERT_EQ(indexes(), order);
    EXPECT_EQ(hatch(3)->origin, kHatchOriginDefined);
    EXPECT_EQ(hatch(3)->families[0].gap, 5.0);

    struct Redefinition {
        int32_t index;
        std::vector<Family> families;
    };
    const Redefinition redefinitions[] = {
        {3, {one, other}},  // the first item, one family to two
        {3, {other}},       // two to one
        {-10, {one, other, one}},
        {-26, {}},          // the last item, no families at all
    };
    for (const Redefinition &r : redefinitions) {
        SCOPED_TRACE(r.index);
        define(r.index, r.families);
        EXPECT_EQ(h_->pendingError, 0);
        EXPECT_EQ(indexes(), order);
        const HatchPattern *p = hatch(r.index);
        EXPECT_EQ(p->origin, kHatchOriginDefined);
        ASSERT_EQ(p->familyCount, static_cast<int32_t>(r.families.size()));
        for (size_t f = 0; f < r.families.size(); ++f) {
            EXPECT_EQ(p->families[f].gap, r.families[f].gap);
            EXPECT_EQ(p->families[f].dashCount, static_cast<int32_t>(r.families[f].dashes.size()));
        }
    }

    InitPreDefinedHatches();
    EXPECT_EQ(indexes(), order);
    EXPECT_EQ(hatch(-10)->familyCount, 3);

    // A prepared predefined pattern for an index in the list is freed
    // (the fixture's leak check sees its record and families).
    auto *p = static_cast<HatchPattern *>(qorPtrGlobalAlloc(sizeof(HatchPattern)));
    ASSERT_NE(p, nullptr);
    p->index = 1;
    p->origin = kHatchOriginPredefined;
    p->familyCount = 1;
    p->families = static_cast<HatchLine *>(qorPtrGlobalAlloc(sizeof(HatchLine)));
    p->families[0].dashCount = 1;
    p->families[0].dashes = static_cast<HatchDash *>(qorPtrGlobalAlloc(sizeof(HatchDash)));
    AddHatchPattern(nullptr, p);
    EXPECT_EQ(indexes(), order);
}

TEST_F(HatchTableTest, IndexRangeOnlyWidens) {
    struct Step {
        int32_t index;
        int32_t low, high;
    };
    const Step steps[] = {{0, -37, 6}, {12, -37, 12}, {7, -37, 12}, {-40, -40, 12}, {-38, -40, 12}, {12, -40, 12}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.index);
        define(s.index, {{1, 0, 1, 0, {}}});
        EXPECT_EQ(e_->hatchIndexRange[0], s.low);
        EXPECT_EQ(e_->hatchIndexRange[1], s.high);
    }
}

// Counts that are negative or run past the operands: nothing is added and
// the producer gets CGI_ERR_BAD_OPERAND.  The element holds exactly its
// operand length, so a read past it shows under the sanitizers.
TEST_F(HatchTableTest, DefinitionsRunningPastTheirOperandsRefused) {
    auto withCount = [](int32_t n, int32_t dashCount) {
        Bytes b;
        b.i32(5).i32(n).zeros(28).i32(0).i32(dashCount);
        return b;
    };
    const Family twoDashes = {1, 0, 1, 0, {{1, 1, 1, 1}, {2, 1, 1, 1}}};
    struct Case {
        const char *name;
        Bytes operands;
        size_t cut;
        bool accepted;
    };
    const Case cases[] = {
        {"whole definition", definitionOperands(5, {twoDashes, twoDashes}), 0, true},
        {"last dash record short by a byte", definitionOperands(5, {twoDashes, twoDashes}), 1, false},
        {"a family and no dashes", definitionOperands(5, {{1, 0, 1, 0, {}}}), 0, true},
        {"dash counts cut off", definitionOperands(5, {{1, 0, 1, 0, {}}}), 1, false},
        {"no family count", definitionOperands(5, {}), 5, false},
        {"negative family count", withCount(-1, 0), 0, false},
        {"family count past the operands", withCount(2, 0), 0, false},
        {"largest family count", withCount(std::numeric_limits<int32_t>::max(), 0), 0, false},
        {"negative dash count", withCount(1, -1), 0, false},
        {"dash count past the operands", withCount(1, 1), 0, false},
        {"largest dash count", withCount(1, std::numeric_limits<int32_t>::max()), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reopen();
        Element el = element(c.operands, c.cut);
        AddHatchPattern(el.record(), nullptr);
        EXPECT_EQ(patterns().size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(h_->pendingError, c.accepted ? 0 : CGI_ERR_BAD_OPERAND);
        if (!c.accepted) {
            EXPECT_EQ(h_->errorCode, kHatchStyleDefinition);
        }
    }
}

TEST_F(HatchTableTest, CalsHatchIndexes) {
    const struct {
        int32_t index;
        int32_t cals;
    } cases[] = {{-17, 1}, {-18, 1}, {-20, 1}, {-27, 1}, {-100, 1}, {std::numeric_limits<int32_t>::min(), 1},
                 {-16, 0}, {-21, 0}, {-26, 0}, {0, 0},   {1, 0},    {std::numeric_limits<int32_t>::max(), 0}};
    for (const auto &c : cases) EXPECT_EQ(IsCALSHatch(c.index), c.cals) << c.index;
}

// Every allocation of a definition failing in turn, for a new index and for
// a redefinition: error 300, the list as it was, nothing leaked.
TEST_F(HatchTableTest, DefinitionAllocationFailures) {
    const Family family = {1, 0, 2, 0, {{1, 1, 1, 1}}};
    const Element replacement = element(definitionOperands(3, {family, family}));
    const Element fresh = element(definitionOperands(4, {family, family}));
    for (const Element *el : {&fresh, &replacement}) {
        SCOPED_TRACE(el == &fresh ? "a fresh definition" : "a redefinition");
        const std::vector<int32_t> before = el == &fresh ? std::vector<int32_t>{3} : std::vector<int32_t>{3, 4};
        twem_test::failEachAllocation(
            [&](twem_test::AllocationFailureRun &run) {
                define(3, {family});
                if (el == &replacement) AddHatchPattern(fresh.record(), nullptr);
                ASSERT_EQ(indexes(), before);
                clearError();
                const uint32_t live = twemLiveBlocks();
                run.arm();
                AddHatchPattern(el->record(), nullptr);
                run.disarm();
                if (h_->pendingError == 0) {
                    EXPECT_EQ(indexes(), (std::vector<int32_t>{3, 4}));
                    EXPECT_EQ(hatch(3)->familyCount, el == &replacement ? 2 : 1);
                } else {
                    EXPECT_FALSE(run.clean());
                    EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
                    EXPECT_EQ(h_->errorCode, kHatchStyleDefinition);
                    EXPECT_EQ(twemLiveBlocks(), live);
                    EXPECT_EQ(indexes(), before);
                    EXPECT_EQ(hatch(3)->familyCount, 1) << "the old definition stays";
                }
                reopen();
            },
            {.scenarioArms = true});
    }
}

// Every allocation of the predefined run failing in turn: error 300, the
// hatches added before stay whole, the run stops, and ending the emulator
// frees them all.
TEST_F(HatchTableTest, PredefinedAllocationFailures) {
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            setExtent(0, 0, 1000, 500);
            run.arm();
            InitPreDefinedHatches();
            run.disarm();
            std::vector<int32_t> got = indexes();
            if (h_->pendingError == 0) {
                EXPECT_EQ(got, kPredefinedOrder);
            } else {
                EXPECT_FALSE(run.clean());
                EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
                EXPECT_EQ(h_->errorCode, kBeginPictureBody);
                ASSERT_LT(got.size(), kPredefinedOrder.size());
                EXPECT_EQ(got, std::vector<int32_t>(kPredefinedOrder.begin(), kPredefinedOrder.begin() + got.size()));
                for (const HatchPattern *p : patterns()) {
                    ASSERT_GE(p->familyCount, 1);
                    for (int32_t f = 0; f < p->familyCount; ++f) EXPECT_NE(p->families[f].dashes, nullptr);
                }
            }
            unbind();
            EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
            bind();
        },
        {.scenarioArms = true});
}

}  // namespace
