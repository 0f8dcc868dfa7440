// The emitters to the real driver: points converted into the second
// context's encoding (16-byte slots, 24 with the edge flag for a polygon
// set), the order of what an emulated fill sends before the outline, the
// polygon set limit, disjoint polylines as pairs, the 3D polygon set kept
// for the projection, and every allocation failure.  The points written
// from the reals against the slots that _CDOUBLE_to_Cvdc fills, for every
// VDC type of a second context of either encoding; no memory asked for
// once the emulator's blocks are made.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "emulator/core/scratch_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"
#include "support/projected_scene.h"

namespace {

using twem_test::Bytes;
using twem_test::Pts;
using twem_test::records;
using twem_test::sent;
using twem_test::sentElements;

constexpr int32_t kCalsHatch = -17;

class EmittersTest : public twem_test::EmulatorHostTest {
protected:
    // A fill the driver cannot do: a hatch it lacks, or a gradient.
    void emulateFill(uint16_t style) {
        e_->support->word[45] = 0xFFFFFFFFu;
        e_->support->word[59] = 0;
        e_->hatchFlags[10 - kCalsHatch] = 0;
        e_->attributes.fill.entries[0].interiorStyle = style;
        e_->attributes.fill.entries[0].hatchIndex = kCalsHatch;
    }
};

TEST_F(EmittersTest, PointsGoOutInTheSecondContextsEncoding) {
    std::vector<Vfvpoint> points = records({{1.5, -2.25, 2}, {1e6, 0.125, 3}});
    struct Case {
        const char *name;
        int32_t (*emit)(int32_t, Vfvpoint *);
        Bytes expected;
    };
    auto polygonSet = [](int32_t n, Vfvpoint *p) { return epgs(n, p); };
    auto polygon = [](int32_t n, Vfvpoint *p) { return epg(n, p); };
    const Case cases[] = {
        {"polyline: x and y, ordinary points", &epl,
         sent(0x401, 48).point20(1.5, -2.25, 1).point20(1e6, 0.125, 1)},
        {"polygon: x and y", polygon, sent(0x407, 48).point20(1.5, -2.25, 1).point20(1e6, 0.125, 1)},
        {"polygon set: with the edge flags", polygonSet,
         sent(0x408, 48).point20(1.5, -2.25, 2).point20(1e6, 0.125, 3)},
        {"disjoint pairs: one polyline a pair", &edpl, sent(0x401, 48).point20(1.5, -2.25, 1).point20(1e6, 0.125, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        markDriver();
        EXPECT_EQ(c.emit(2, points.data()), 2);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        markDriver();
        EXPECT_EQ(c.emit(0, points.data()), 0);
        EXPECT_TRUE(sentSinceRun().empty()) << "no point, no element";
    }
    EXPECT_EQ(takeProducerError(), 0);

    // Disjoint pairs: an odd count draws nothing, four points two polylines.
    std::vector<Vfvpoint> four = records({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    markDriver();
    edpl(3, four.data());
    EXPECT_TRUE(sentSinceRun().empty());
    edpl(4, four.data());
    EXPECT_EQ(twem_test::codesOf(sentElements(driver_.writes(), mark_)), (std::vector<int32_t>{0x401, 0x401}));
}

TEST_F(EmittersTest, AnEmulatedFillPutsTheRecordsBackBeforeTheOutlinesInterior) {
    struct Case {
        const char *name;
        uint16_t style;
        uint32_t word58;       // interpolated interiors
        int16_t outlineStyle;  // the interior style the outline goes with
    };
    const Case cases[] = {
        {"hatch: the interior is drawn, the outline empty", EMUL_INTERIOR_HATCH, 0, 4},
        {"gradient, no interpolated interiors: solid", EMUL_INTERIOR_GRADIENT, 0, 1},
        {"gradient, interpolated interiors not yet used: solid", EMUL_INTERIOR_GRADIENT, 0xFFFFFFFFu, 1},
    };
    std::vector<Vfvpoint> points = records({{0, 0}, {4, 0}, {4, 4}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulateFill(c.style);
        e_->support->word[58] = c.word58;
        e_->attributes.line.entries[0].lineWidth = 2.5;
        markDriver();
        epg(3, points.data());
        // The fill, edge and line records whole, in that order (each from
        // its first element on), then the interior style, then the outline.
        // A hatch is drawn before them, in a clip that sets interior styles
        // of its own.
        const auto writes = driver_.writes();
        const std::vector<int32_t> codes = twem_test::codesOf(sentElements(writes, mark_));
        ASSERT_GE(codes.size(), 4u);
        EXPECT_EQ(codes.front(), 0x516);
        const size_t edge = twem_test::indexOf(codes, 0x51E), line = twem_test::indexOf(codes, 0x504);
        EXPECT_LT(edge, line);
        EXPECT_LT(line, codes.size() - 2);
        size_t fill = 0;
        for (size_t i = 0; i < edge; ++i)
            if (codes[i] == 0x516) fill = i;
        EXPECT_EQ(twem_test::indexOf(codes, 0x518) < edge, c.style == EMUL_INTERIOR_HATCH) << "the hatch index";
        EXPECT_EQ(codes.back(), 0x407);
        EXPECT_TRUE(sent(0x516, 2).i16(static_cast<int16_t>(c.style)).matches(writes[mark_ + fill].bytes));
        EXPECT_TRUE(sent(0x503, 8).f64(2.5).matches(writes[mark_ + twem_test::indexOf(codes, 0x503)].bytes))
            << "the line width as it was";
        EXPECT_TRUE(sent(0x516, 2).i16(c.outlineStyle).matches(writes[writes.size() - 2].bytes));
        EXPECT_EQ(e_->attributes.fill.entries[0].interiorStyle, c.style) << "the record is put back";
    }
    EXPECT_EQ(points[1].x, 4.0) << "the caller's points are untouched";
}

TEST_F(EmittersTest, APolygonSetAboveTheLimitIsRefusedAfterItsInteriorStyle) {
    emulateFill(EMUL_INTERIOR_HATCH);
    struct Case {
        int32_t n;
        int16_t error;
        int32_t last;  // code of the last element sent
    };
    for (const Case &c : {Case{32766, 0, 0x408}, Case{32767, 301, 0x516}}) {
        SCOPED_TRACE(c.n);
        std::vector<Vfvpoint> points(static_cast<size_t>(c.n));
        markDriver();
        epgs(c.n, points.data());
        const auto got = sentElements(driver_.writes(), mark_);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().code, c.last);
        if (c.last == 0x408) {
            EXPECT_EQ(got.back().points.size(), static_cast<size_t>(c.n));
        }
        EXPECT_EQ(takeProducerError(), c.error);
    }
}

TEST_F(EmittersTest, The3DPolygonSetIsProjectedThroughTheViewsOnlyWhenTheEmulatorProjects) {
    struct Case {
        const char *name;
        uint32_t content3D;
        uint32_t driverDoes3D;
        bool projected;
    };
    const Case cases[] = {
        {"3D content the driver does not draw", 1, 0, true},
        {"the driver draws 3D", 1, 1, false},
        {"no 3D content", 0, 0, false},
    };
    // One drawing view that maps (x, y, z) to (x + z, y).
    twem_test::setDrawingViews(e_, {{{1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}}});
    std::vector<Vfvpoint3D> points(3);
    points[1].x = 4;
    points[1].z = 7;
    points[2].y = 2;
    points[0].flag = points[1].flag = 1;
    points[2].flag = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetBuff(&e_->pointBuffers[EmObjectBuff]);
        e_->flags3D.content3D = c.content3D;
        e_->flags3D.driverDoes3D = c.driverDoes3D;
        markDriver();
        epgs3D(3, points.data());
        EXPECT_EQ(e_->pointBuffers[EmObjectBuff].count, 0u);
        if (c.projected) {
            EXPECT_TRUE(sent(0x408, 72).point20(0, 0, 1).point20(11, 0, 1).point20(0, 2, 3).matches(sentSinceRun()));
        } else {
            EXPECT_TRUE(sentSinceRun().empty());
        }
    }
}

TEST_F(EmittersTest, EveryAllocationFailureGivesError300AndNoOutline) {
    struct Case {
        const char *name;
        bool emulatedFill;
        int32_t code;
    };
    const Case cases[] = {
        {"polyline", false, 0x401},
        {"polygon", false, 0x407},
        {"polygon with an emulated fill", true, 0x407},
        {"polygon set with an emulated fill", true, 0x408},
    };
    std::vector<Vfvpoint> points = records({{0, 0}, {4, 0}, {4, 4}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A gradient: an emulated hatch keeps the clip region it made on the
        // driver until the emulator ends.
        if (c.emulatedFill) emulateFill(EMUL_INTERIOR_GRADIENT);
        twem_test::failEachAllocation(
            [&](twem_test::AllocationFailureRun &run) {
                markDriver();
                run.arm();
                switch (c.code) {
                case 0x401: epl(3, points.data()); break;
                case 0x407: epg(3, points.data()); break;
                default: epgs(3, points.data()); break;
                }
                run.disarm();
                // The copy's block goes, so that every run asks for it again.
                freeScratchBlocks(e_);
                const auto codes = twem_test::codesOf(sentElements(driver_.writes(), mark_));
                const bool outline = !codes.empty() && codes.back() == c.code;
                if (takeProducerError() == 0) {
                    EXPECT_TRUE(outline);
                } else {
                    EXPECT_FALSE(run.clean());
                    EXPECT_FALSE(outline);
                }
            },
            {.scenarioArms = true, .limit = 10});
    }
}

// Once its blocks are made, drawing asks for no memory: the points go from
// the reals into the element, and a polygon's private copy reuses its block.
TEST_F(EmittersTest, DrawingAsksForNoMemoryOnceTheBlocksAreMade) {
    struct Case {
        const char *name;
        bool emulatedFill;
        int32_t (*emit)(int32_t, Vfvpoint *);
        int32_t code;
    };
    const Case cases[] = {
        {"polyline", false, &epl, 0x401},
        {"polygon", false, [](int32_t n, Vfvpoint *p) { return epg(n, p); }, 0x407},
        {"polygon set", false, [](int32_t n, Vfvpoint *p) { return epgs(n, p); }, 0x408},
        {"polygon with an emulated fill", true, [](int32_t n, Vfvpoint *p) { return epg(n, p); }, 0x407},
    };
    std::vector<Vfvpoint> points = records({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A gradient: an emulated hatch makes a clip region on the driver.
        if (c.emulatedFill) emulateFill(EMUL_INTERIOR_GRADIENT);
        c.emit(4, points.data());
        twemFailAllocation(1);
        markDriver();
        c.emit(4, points.data());
        EXPECT_EQ(twemFailAllocation(0), 1u) << "an allocation was asked for";
        const auto got = sentElements(driver_.writes(), mark_);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().code, c.code);
        EXPECT_EQ(got.back().points.size(), 4u);
        EXPECT_EQ(takeProducerError(), 0);
    }
}

// The VDC settings a second context may hold.
struct VdcSetting {
    const char *name;
    uint16_t type;
    uint16_t integerPrecision;
    uint16_t realForm;
};

const VdcSetting kVdcSettings[] = {
    {"integer 16", 0, 16, 1},
    {"integer 24", 0, 24, 1},
    {"integer 32", 0, 32, 1},
    {"integer 8: no layout, values unwritten", 0, 8, 1},
    {"real float32", 1, 32, 0},
    {"real float64", 1, 32, 1},
    {"real fixed 16.16", 1, 32, 2},
    {"real fixed 32.32", 1, 32, 3},
    {"real of form 7: no layout, values unwritten", 1, 32, 7},
    {"VDC type 2: neither coordinates nor flags", 2, 16, 1},
};

double bitsOf(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Values at the edges of every slot encoding, then random ones: in the
// 16-bit and 32-bit ranges and beyond, with fractions, and any bit pattern
// (NaNs with payloads, denormals, infinities).  Their flags are any value.
std::vector<Vfvpoint> edgeAndRandomPoints() {
    const double edges[] = {
        0.0, -0.0, 0.5, -0.5, 0.999999, -1.5, 2.5, 32767.0, 32767.9, 32768.0, -32768.0, -32768.7, -32769.0,
        65535.5, 65536.0, 2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0, -2147483649.0, 4294967296.75,
        -4294967297.25, 1e15 + 0.5, 1e300, -1e300, FLT_MAX, static_cast<double>(FLT_MAX) * 2, 1e-40, -1e-45,
        4.9e-324, 0.1, -123.456, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        bitsOf(0x7FF0000000000001ull), bitsOf(0xFFF4000000000123ull), 65535.99998, 1.0 / 65536.0,
        1.0 - 1.0 / 4294967296.0,
    };
    std::vector<Vfvpoint> points;
    const size_t count = std::size(edges);
    for (size_t i = 0; i < count; ++i) {
        Vfvpoint p{};
        p.x = edges[i];
        p.y = edges[count - 1 - i];
        p.flag = static_cast<uint16_t>(i % 4);
        std::memset(p.reserved, 0xA5, sizeof p.reserved);  // never written through
        points.push_back(p);
    }
    std::mt19937_64 random(20261227);
    std::uniform_real_distribution<double> small(-40000.0, 40000.0), large(-5e9, 5e9);
    for (int i = 0; i < 300; ++i) {
        Vfvpoint p{};
        switch (i % 3) {
        case 0: p.x = small(random), p.y = small(random); break;
        case 1: p.x = large(random), p.y = std::trunc(large(random)); break;
        default: p.x = bitsOf(random()), p.y = bitsOf(random()); break;
        }
        p.flag = static_cast<uint16_t>(random());
        points.push_back(p);
    }
    return points;
}

// One emitter, and the interface function that writes the same element
// from converted slots.
struct PointEmitter {
    const char *name;
    int32_t (*emit)(int32_t, Vfvpoint *);
    CGIHANDLE (*write)(CGIHANDLE, int16_t, const void *);
    bool flagged;
};

const PointEmitter kPointEmitters[] = {
    {"polyline", &epl, &CLine, false},
    {"polygon", [](int32_t n, Vfvpoint *p) { return epg(n, p); }, &CPolygon, false},
    {"polygon set", [](int32_t n, Vfvpoint *p) { return epgs(n, p); }, &CPolygonSet, true},
};

// A second context of the 2.0 encoding (true) or of the 1.x one.
class EmittedPointsTest : public twem_test::EitherEncodingBinding {
protected:
    EmittedPointsTest() {
        supportWords = [](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
        };
    }
    void SetUp() override {
        EitherEncodingBinding::SetUp();
        if (HasFatalFailure()) return;
        if (!GetParam()) {
            // A 1.x mapping that moves and scales, so that both steps count.
            const double mapping[6] = {0.5, 0.0, -3.25, 0.0, -2.0, 1000.5};
            std::memcpy(e_->second->vdcMapping1x, mapping, sizeof mapping);
        }
    }
    void applySetting(const VdcSetting &s) {
        e_->second->vdcType = s.type;
        e_->second->vdcIntegerPrecision = s.integerPrecision;
        e_->second->vdcRealPrecisionForm = s.realForm;
    }
    std::vector<uint8_t> lastSent() const {
        const auto writes = driver_.writes();
        return writes.empty() ? std::vector<uint8_t>{} : writes.back().bytes;
    }
    // The element as the interface writes it from slots that
    // _CDOUBLE_to_Cvdc fills on the second context.
    std::vector<uint8_t> throughSlots(const PointEmitter &emitter, const std::vector<Vfvpoint> &points, int32_t n) {
        const size_t slotBytes = emitter.flagged ? sizeof(CvpointFlag) : sizeof(Cvpoint);
        std::vector<uint8_t> slots(static_cast<size_t>(n) * slotBytes, 0xEE);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t *slot = slots.data() + static_cast<size_t>(i) * slotBytes;
            _CDOUBLE_to_Cvdc(e_->second, slot, points[i].x);
            _CDOUBLE_to_Cvdc(e_->second, slot + offsetof(Cvpoint, y), points[i].y);
            if (emitter.flagged) std::memcpy(slot + offsetof(CvpointFlag, flag), &points[i].flag, 2);
        }
        fillSecondBuffer();
        emitter.write(e_->second, static_cast<int16_t>(n), slots.data());
        return lastSent();
    }
    std::vector<uint8_t> emitted(const PointEmitter &emitter, std::vector<Vfvpoint> points, int32_t n) {
        fillSecondBuffer();
        EXPECT_EQ(emitter.emit(n, points.data()), n);
        return lastSent();
    }
};

TEST_P(EmittedPointsTest, TheEmittersWriteTheBytesOfTheConvertedSlotsForEveryVdcType) {
    const std::vector<Vfvpoint> points = edgeAndRandomPoints();
    const auto n = static_cast<int32_t>(points.size());
    for (const VdcSetting &setting : kVdcSettings) {
        for (const PointEmitter &emitter : kPointEmitters) {
            SCOPED_TRACE(std::string(setting.name) + ", " + emitter.name);
            applySetting(setting);
            for (int32_t count : {n, 1}) {
                SCOPED_TRACE(count);
                const std::vector<uint8_t> expected = throughSlots(emitter, points, count);
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(emitted(emitter, points, count), expected);
            }
            EXPECT_EQ(takeError(h_), 0);
        }
    }
}

// Lists of every length around the blocks of eight points that the wide
// writer takes at once, of values each layout converts in blocks (16-bit,
// 32-bit and float ranges with fractions), and the same lists with one value
// that the block conversion cannot give exactly (beyond the 32-bit or float
// range, NaN, an infinity, -2^31) at each place of the list in turn: the
// bytes of the converted slots, the list's flags as they come.
TEST_P(EmittedPointsTest, BlocksOfPointsAndEveryPlaceOfAnOddValueGiveTheBytesOfTheConvertedSlots) {
    std::mt19937_64 random(27122026);
    std::uniform_real_distribution<double> inRange(-2147483000.0, 2147483000.0), small(-40000.0, 40000.0);
    std::vector<Vfvpoint> points(19);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].x = i % 2 == 0 ? small(random) : inRange(random);
        points[i].y = i % 3 == 0 ? std::trunc(small(random)) : small(random) / 1024.0;
        points[i].flag = static_cast<uint16_t>(random());
        std::memset(points[i].reserved, 0xA5, sizeof points[i].reserved);
    }
    const double odd[] = {4294967296.5, -2147483648.0, -2147483648.5, 2147483648.0, 1e300,
                          static_cast<double>(FLT_MAX) * 1.0000001, -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    const int32_t n = static_cast<int32_t>(points.size());
    for (const VdcSetting &setting : kVdcSettings) {
        applySetting(setting);
        for (const PointEmitter &emitter : kPointEmitters) {
            SCOPED_TRACE(std::string(setting.name) + ", " + emitter.name);
            for (int32_t count = 1; count <= n; ++count) {
                SCOPED_TRACE(count);
                driver_.ops.clear();  // only the last element is compared
                const std::vector<uint8_t> expected = throughSlots(emitter, points, count);
                EXPECT_EQ(emitted(emitter, points, count), expected);
            }
            for (int32_t at = 0; at < 2 * n; ++at) {
                std::vector<Vfvpoint> withOdd = points;
                double &coordinate = at % 2 == 0 ? withOdd[at / 2].x : withOdd[at / 2].y;
                coordinate = odd[at % std::size(odd)];
                SCOPED_TRACE(at);
                driver_.ops.clear();
                const std::vector<uint8_t> expected = throughSlots(emitter, withOdd, n);
                EXPECT_EQ(emitted(emitter, withOdd, n), expected);
            }
        }
    }
    EXPECT_EQ(takeError(h_), 0);
}

// Short lists, which the writers take two or four points a round with the
// rest one by one: every length up to two rounds of four and one more,
// with each odd value at each place of each length in turn.
TEST_P(EmittedPointsTest, ShortListsWithAnOddValueAtEachPlaceGiveTheBytesOfTheConvertedSlots) {
    std::mt19937_64 random(20261228);
    std::uniform_real_distribution<double> inRange(-2147483000.0, 2147483000.0), small(-40000.0, 40000.0);
    constexpr int32_t kLongest = 9;
    std::vector<Vfvpoint> points(kLongest);
    for (Vfvpoint &p : points) {
        p.x = small(random);
        p.y = inRange(random) / 65536.0;
        p.flag = static_cast<uint16_t>(random());
        std::memset(p.reserved, 0xA5, sizeof p.reserved);
    }
    const double odd[] = {4294967296.5, -2147483648.0, 2147483648.0, -0.0, 1e300,
                          std::numeric_limits<double>::quiet_NaN(), bitsOf(0xFFF4000000000123ull)};
    for (const VdcSetting &setting : kVdcSettings) {
        applySetting(setting);
        for (const PointEmitter &emitter : kPointEmitters) {
            SCOPED_TRACE(std::string(setting.name) + ", " + emitter.name);
            for (int32_t count = 1; count <= kLongest; ++count) {
                for (int32_t at = 0; at < 2 * count; ++at) {
                    for (double value : odd) {
                        std::vector<Vfvpoint> withOdd = points;
                        (at % 2 == 0 ? withOdd[at / 2].x : withOdd[at / 2].y) = value;
                        SCOPED_TRACE(testing::Message() << count << " points, " << value << " at " << at);
                        driver_.ops.clear();
                        const std::vector<uint8_t> expected = throughSlots(emitter, withOdd, count);
                        ASSERT_EQ(emitted(emitter, withOdd, count), expected);
                    }
                }
            }
        }
    }
    EXPECT_EQ(takeError(h_), 0);
}

// A list that needs more room than the second context's element buffer has
// makes the buffer grow while its points are written: the same bytes as
// the converted slots written into a buffer that already had the room.
TEST_P(EmittedPointsTest, AListThatOutgrowsTheElementBufferGivesTheBytesOfTheConvertedSlots) {
    const std::vector<Vfvpoint> base = edgeAndRandomPoints();
    for (const VdcSetting &setting : kVdcSettings) {
        for (const PointEmitter &emitter : kPointEmitters) {
            SCOPED_TRACE(std::string(setting.name) + ", " + emitter.name);
            applySetting(setting);
            const uint32_t capacity = e_->second->capacity;
            const auto n = static_cast<int32_t>(capacity / sizeof(Vfvpoint) + 7);
            std::vector<Vfvpoint> points(static_cast<size_t>(n));
            for (size_t i = 0; i < points.size(); ++i) points[i] = base[i % base.size()];
            driver_.ops.clear();
            const std::vector<uint8_t> fromReals = emitted(emitter, points, n);
            EXPECT_GT(e_->second->capacity, capacity) << "the buffer did not grow";
            EXPECT_EQ(fromReals, throughSlots(emitter, points, n));
        }
    }
    EXPECT_EQ(takeError(h_), 0);
}

// A point writer that cannot take the reals (here one that stands in front
// of the encoding's own) gets the points converted into slots, in a block
// of the emulator: the same bytes; without the block, error 300 and nothing.
TEST_P(EmittedPointsTest, APointWriterThatTakesSlotsOnlyGetsTheConvertedSlots) {
    CgiContext *second = e_->second;
    const CgiWriter points = second->writers[CGI_W_POINT];
    const CgiWriter flagged = second->writers[CGI_W_FLAGGED_POINT];
    static CgiWriter own[2];
    own[0] = points;
    own[1] = flagged;
    const std::vector<Vfvpoint> list = edgeAndRandomPoints();
    const auto n = static_cast<int32_t>(list.size());
    auto standIn = [&](bool on) {
        second->writers[CGI_W_POINT].put = on ? [](CgiContext *c, int32_t k, const void *s) { own[0].put(c, k, s); }
                                             : points.put;
        second->writers[CGI_W_FLAGGED_POINT].put =
            on ? [](CgiContext *c, int32_t k, const void *s) { own[1].put(c, k, s); } : flagged.put;
    };

    standIn(true);
    for (const PointEmitter &emitter : kPointEmitters) {
        SCOPED_TRACE(std::string("no memory, ") + emitter.name);
        freeScratchBlocks(e_);
        markDriver();
        twemFailAllocation(1);
        std::vector<Vfvpoint> copy = list;
        emitter.emit(n, copy.data());
        twemFailAllocation(0);
        EXPECT_TRUE(sentElements(driver_.writes(), mark_).empty());
        EXPECT_EQ(takeError(h_), CGI_ERR_NO_MEMORY);
    }
    for (const VdcSetting &setting : kVdcSettings) {
        for (const PointEmitter &emitter : kPointEmitters) {
            SCOPED_TRACE(std::string(setting.name) + ", " + emitter.name);
            applySetting(setting);
            standIn(false);
            const std::vector<uint8_t> fromReals = emitted(emitter, list, n);
            standIn(true);
            EXPECT_EQ(emitted(emitter, list, n), fromReals);
        }
    }
    standIn(false);
    EXPECT_EQ(takeError(h_), 0);
}

// The point-list handlers on records whose points a float64 2.0 second
// context would write back as they stand (the record then goes out as it
// is) and on records it would not (a wrong flag or a pad byte at each place
// in turn, a length of part points): every time the driver receives the
// bytes the interface function writes from the converted slots, the
// second context counts the element as that function does, and the
// record's header words are as they came.
TEST_P(EmittedPointsTest, APointListRecordGoesOutWithTheBytesOfTheConvertedSlotsForwardedOrNot) {
    struct Handled {
        const char *name;
        int32_t code;
        PointEmitter emitter;
    };
    const Handled handled[] = {
        {"polyline", CGI_EL_POLYLINE, {"polyline", nullptr, &CLine, false}},
        {"disjoint polyline", CGI_EL_DISJOINT_POLYLINE, {"disjoint polyline", nullptr, &CDisjLine, false}},
        {"polygon", CGI_EL_POLYGON, {"polygon", nullptr, &CPolygon, false}},
        {"polygon set", CGI_EL_POLYGON_SET, {"polygon set", nullptr, &CPolygonSet, true}},
    };
    std::mt19937_64 random(27122026);
    std::uniform_real_distribution<double> coordinate(-40000.0, 40000.0);
    auto record = [](int32_t code, const std::vector<Vfvpoint> &points, uint32_t trailing) {
        twem_test::Bytes rec;
        rec.i32(code).u32(static_cast<uint32_t>(points.size() * sizeof(Vfvpoint)) + trailing);
        rec.u32(0x5EC0DEu).u32(0xA5A5A5A5u);  // an instance and a reserved word of the producer's own
        for (const Vfvpoint &p : points) {
            rec.f64(p.x).f64(p.y).u16(p.flag);
            for (uint8_t b : p.reserved) rec.u8(b);
        }
        return rec.fill(trailing, 0x77);
    };
    for (const VdcSetting &setting : kVdcSettings) {
        applySetting(setting);
        for (const Handled &h : handled) {
            SCOPED_TRACE(std::string(setting.name) + ", " + h.name);
            for (int32_t n : {0, 1, 7, 8, 9, 17, 1000}) {
                std::vector<Vfvpoint> points(static_cast<size_t>(n));
                for (Vfvpoint &p : points) {
                    p.x = coordinate(random);
                    p.y = coordinate(random);
                    p.flag = h.emitter.flagged ? static_cast<uint16_t>(random() & 3) : 1;
                }
                // As they stand, then with something other at each place
                // of the first points, then with part of a point after them.
                std::vector<std::pair<std::vector<Vfvpoint>, uint32_t>> variants = {{points, 0}, {points, 5}};
                for (int32_t at = 0; at < std::min(n, 18); ++at) {
                    std::vector<Vfvpoint> other = points;
                    if (!h.emitter.flagged && at % 2 == 0)
                        other[at].flag = 2;
                    else
                        other[at].reserved[at % 6] = 0x80;
                    variants.emplace_back(other, 0);
                }
                for (const auto &[list, trailing] : variants) {
                    SCOPED_TRACE(testing::Message() << n << " points, " << trailing << " trailing bytes");
                    driver_.ops.clear();  // only the last element is compared
                    const twem_test::Bytes rec = record(h.code, list, trailing);
                    const std::vector<uint16_t> before(std::begin(e_->second->useCounters),
                                                       std::end(e_->second->useCounters));
                    fillSecondBuffer();
                    std::vector<uint8_t> after;
                    twem_test::runHandler(rec, &after);
                    const std::vector<uint8_t> sent = lastSent();
                    const std::vector<uint16_t> counted(std::begin(e_->second->useCounters),
                                                        std::end(e_->second->useCounters));
                    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 8, after.begin() + 16),
                              std::vector<uint8_t>(rec.data().begin() + 8, rec.data().begin() + 16));
                    const std::vector<uint8_t> expected = throughSlots(h.emitter, list, n);
                    EXPECT_EQ(sent, expected);
                    for (size_t i = 0; i < before.size(); ++i) {
                        // The filler's NO-OP and the element, by either road.
                        EXPECT_EQ(counted[i] - before[i], e_->second->useCounters[i] - counted[i]) << i;
                    }
                    if (HasFailure()) return;
                }
            }
        }
    }
    EXPECT_EQ(takeError(h_), 0);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, EmittedPointsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Second20" : "Second1x");
                         });

}  // namespace
