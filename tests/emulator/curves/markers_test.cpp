// Markers drawn as their shapes for a driver that cannot draw them: the
// shape table against the counts stated for it, every point of every type
// placed at p + (x - 128, y - 128) * s / 200 under a modelling transform
// that is applied once, shapes that keep their orientation on an inverted
// extent, types without a shape, the driver's attributes as they were
// after the markers, markers inside an emulated figure, and no allocation
// per marker once the emulator's reusable blocks have grown.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "emulator/curves/markers_internal.h"
#include "support/allocation_failures.h"
#include "support/driver_attributes.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace {

using twem_test::Bytes;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::record;
using twem_test::SentElement;
using twem_test::sentElements;

constexpr int32_t kPolyline = 0x401, kDisjoint = 0x402, kPolygon = 0x407, kPolygonSet = 0x408;

// How each type is drawn, as stated: the element and the points in its two
// lists.
struct StatedShape {
    int32_t type;
    uint32_t element;
    uint32_t first, second;
};
// The stated point counts of the lists, by list number.
constexpr uint32_t kListCounts[38] = {0,  5,  5,  5,  4,  8,  11, 4,  5,  5,  13, 37, 37, 16, 13, 5,  2,  4,  6, 4,
                                      2,  6,  4,  4,  3,  5,  2,  19, 20, 6,  13, 5,  3,  51, 83, 50, 24, 2};
constexpr uint32_t L(int k) { return kListCounts[k]; }
const StatedShape kStated[] = {
    {-41, kPolyline, L(37), L(12)}, {-40, kPolyline, L(36), L(11)}, {-39, kPolyline, L(35), 0},
    {-38, kPolyline, L(11), L(12)}, {-37, kDisjoint, L(21), 0},      {-36, kDisjoint, L(22), 0},
    {-35, kDisjoint, L(23), 0},      {-34, kPolyline, L(24), 0},      {-33, kPolyline, L(34), 0},
    {-32, kPolyline, L(25), 0},      {-31, kPolyline, L(26), 0},      {-30, kPolyline, L(28), 0},
    {-29, kPolyline, L(27), 0},      {-28, kPolyline, L(29), 0},      {-27, kPolyline, L(30), 0},
    {-26, kPolyline, L(31), L(11)}, {-25, kPolyline, L(32), L(11)}, {-24, kPolyline, L(33), L(11)},
    {-23, kPolyline, L(9), L(11)},  {-22, kPolyline, L(20), 0},      {-21, kPolygon, L(11), 0},
    {-20, kPolygon, L(1), 0},        {-19, kPolyline, L(14), 0},      {-18, kPolyline, L(2), 0},
    {-17, kPolyline, L(3), 0},       {-16, kPolyline, L(4), 0},       {-15, kPolyline, L(9), L(19)},
    {-14, kDisjoint, L(5), 0},       {-13, kPolyline, L(6), 0},       {-12, kPolyline, L(7), 0},
    {-11, kPolyline, L(8), 0},       {-10, kPolyline, L(9), 0},       {-9, kPolygon, L(6), 0},
    {-8, kPolygon, L(7), 0},         {-7, kPolygon, L(8), 0},         {-6, kPolygon, L(9), 0},
    {-5, kPolygon, L(10), 0},        {-4, kPolygonSet, L(11), L(12)}, {-3, kPolygon, L(13), 0},
    {-2, kPolygon, L(14), 0},        {-1, kPolygon, L(15), 0},        {0, 0, 0, 0},
    {1, kPolyline, L(16), 0},        {2, kDisjoint, L(17), 0},        {3, kDisjoint, L(18), 0},
    {4, kPolyline, L(11), 0},        {5, kDisjoint, L(19), 0},
};

TEST(MarkerShapeTable, EveryTypeHasTheStatedElementAndCounts) {
    ASSERT_EQ(std::size(kStated), 47u);
    for (const StatedShape &s : kStated) {
        SCOPED_TRACE(s.type);
        const EmMarkerShape *shape = EmMarkerShapeOf(s.type);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->element, s.element);
        EXPECT_EQ(shape->firstCount, s.first);
        EXPECT_EQ(shape->secondCount, s.second);
        EXPECT_EQ(shape->second == nullptr, s.second == 0);
        // Every point within the shape's square, with an edge flag.
        const struct {
            const EmMarkerShapePoint *points;
            uint32_t n;
        } lists[] = {{shape->first, shape->firstCount}, {shape->second, shape->secondCount}};
        for (const auto &list : lists)
            for (uint32_t i = 0; i < list.n; ++i) {
                EXPECT_TRUE(list.points[i].x >= 0 && list.points[i].x <= 256 && list.points[i].y >= 0 &&
                            list.points[i].y <= 256);
                EXPECT_LE(list.points[i].flag, 3);
            }
        if (s.element == kPolygonSet) {
            // Each circle of the ring ends its sub-polygon.
            EXPECT_EQ(shape->first[shape->firstCount - 1].flag, 3);
            EXPECT_EQ(shape->second[shape->secondCount - 1].flag, 3);
        }
    }
    for (int32_t outside : {-42, 6, 99}) EXPECT_EQ(EmMarkerShapeOf(outside), nullptr) << outside;
}

// x' = 2x + 0.5y + 10, y' = 3y + 20.
TranRecord skew() {
    TranRecord r{};
    r.dim = TRAN_DIM_2D;
    r.kind = TRAN_KIND_MATRIX;
    r.m[0] = 2.0;
    r.m[1] = 0.5;
    r.m[2] = 10.0;
    r.m[5] = 3.0;
    r.m[6] = 20.0;
    r.m[10] = r.m[15] = 1.0;
    return r;
}
Pt skewed(const Pt &p) { return {2.0 * p.x + 0.5 * p.y + 10.0, 3.0 * p.y + 20.0}; }

class MarkersTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        e_->vdcExtent[0] = EmulPoint3{0, 0, 0};
        e_->vdcExtent[1] = EmulPoint3{1000, 1000, 0};
        e_->support->word[CGI_SUP_POLYMARKER] = 0;  // the driver draws no marker
    }
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
    void marker(int32_t type, double size) {
        run(record(0x506, 4).i32(type));
        run(record(0x507, 8).f64(size));
    }
    static Bytes colour(int32_t code, uint8_t r, uint8_t g, uint8_t b) {
        return record(code, 24).u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).u8(r).u8(g).u8(b).u8(0);
    }
    // The polymarker at the positions; the point-list elements the driver
    // then received.
    std::vector<SentElement> draw(const Pts &positions) {
        Bytes rec = record(0x403, static_cast<uint32_t>(24 * positions.size()));
        for (const Pt &p : positions) rec.point20(p.x, p.y);
        run(rec);
        std::vector<SentElement> lists;
        for (SentElement &element : sentElements(driver_.writes(), mark_))
            if (twem_test::isPointList(element.code)) lists.push_back(element);
        return lists;
    }
};

// The list placed at p: p + (x - 128, y - 128) * (sx, sy).
Pts placed(const EmMarkerShapePoint *list, uint32_t n, const Pt &p, double sx, double sy) {
    Pts out;
    for (uint32_t i = 0; i < n; ++i)
        out.push_back({p.x + (list[i].x - 128.0) * sx, p.y + (list[i].y - 128.0) * sy, list[i].flag});
    return out;
}

// What the driver receives for one marker of the shape at p: lines list by
// list (a disjoint polyline as its two-point polylines), polygons as one
// outline of both lists.
std::vector<SentElement> expectedShape(const EmMarkerShape &shape, const Pt &p, double sx, double sy) {
    std::vector<SentElement> out;
    const Pts first = placed(shape.first, shape.firstCount, p, sx, sy);
    const Pts second = placed(shape.second, shape.secondCount, p, sx, sy);
    switch (shape.element) {
    case kPolyline:
        out.push_back({kPolyline, first});
        if (!second.empty()) out.push_back({kPolyline, second});
        break;
    case kDisjoint:
        for (size_t i = 0; i + 1 < first.size(); i += 2) out.push_back({kPolyline, {first[i], first[i + 1]}});
        break;
    default: {
        Pts both = first;
        both.insert(both.end(), second.begin(), second.end());
        out.push_back({static_cast<int32_t>(shape.element), both});
        break;
    }
    }
    return out;
}

::testing::AssertionResult samePlaces(const SentElement &expected, const SentElement &got) {
    if (expected.code != got.code)
        return ::testing::AssertionFailure() << std::hex << "0x" << expected.code << " expected, 0x" << got.code;
    if (expected.points.size() != got.points.size())
        return ::testing::AssertionFailure() << expected.points.size() << " points expected, " << got.points.size();
    for (size_t i = 0; i < got.points.size(); ++i) {
        const Pt &a = expected.points[i], &b = got.points[i];
        if (std::abs(a.x - b.x) > 1e-9 || std::abs(a.y - b.y) > 1e-9)
            return ::testing::AssertionFailure() << "point " << i << ": (" << a.x << ", " << a.y << ") expected, ("
                                                 << b.x << ", " << b.y << ")";
        if (got.code == kPolygonSet && a.flag != b.flag)
            return ::testing::AssertionFailure() << "point " << i << " flag " << b.flag;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(MarkersTest, EveryPointOfEveryTypeLiesAtItsPlaceAroundTheTransformedPosition) {
    const TranRecord t = skew();
    TranStackNewNode(&e_->tranStack, &t, 1, 0);
    const Pts positions{{100, 200}, {-40, 7}};
    const double size = 30.0, s = size / 200.0;
    for (const StatedShape &stated : kStated) {
        if (stated.element == 0) continue;
        SCOPED_TRACE(stated.type);
        marker(stated.type, size);
        const std::vector<SentElement> got = draw(positions);
        std::vector<SentElement> expected;
        for (const Pt &p : positions) {
            // The modelling transform moves the position only: the shape is
            // drawn at the marker's size around it.
            const std::vector<SentElement> one = expectedShape(*EmMarkerShapeOf(stated.type), skewed(p), s, s);
            expected.insert(expected.end(), one.begin(), one.end());
        }
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(samePlaces(expected[i], got[i])) << "element " << i;
    }
}

TEST_F(MarkersTest, SizeSpansTheMarkerAndAnInvertedAxisKeepsTheShapeTheWayUpOnTheDevice) {
    struct Case {
        double size;
        double y1, y2;  // the VDC extent's y range
        double halfSpan;
        bool apexAbove;  // the triangle's apex at a larger y than its base
    };
    const Case cases[] = {{200, 0, 1000, 100, true}, {100, 0, 1000, 50, true}, {100, 1000, 0, 50, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " y from " << c.y1 << " to " << c.y2);
        e_->vdcExtent[0].y = c.y1;
        e_->vdcExtent[1].y = c.y2;
        marker(-6, c.size);  // the filled square, from 28 to 228
        std::vector<SentElement> got = draw({{500, 500}});
        ASSERT_EQ(got.size(), 1u);
        double lowX = 1e9, highX = -1e9, lowY = 1e9, highY = -1e9;
        for (const Pt &p : got[0].points) {
            lowX = std::min(lowX, p.x), highX = std::max(highX, p.x);
            lowY = std::min(lowY, p.y), highY = std::max(highY, p.y);
        }
        EXPECT_DOUBLE_EQ(lowX, 500 - c.halfSpan);
        EXPECT_DOUBLE_EQ(highX, 500 + c.halfSpan);
        EXPECT_DOUBLE_EQ(lowY, 500 - c.halfSpan);
        EXPECT_DOUBLE_EQ(highY, 500 + c.halfSpan);

        marker(-12, c.size);  // the upward triangle: apex (128, 242), base at y 70
        got = draw({{500, 500}});
        ASSERT_EQ(got.size(), 1u);
        const double apex = got[0].points[2].y, base = got[0].points[0].y;
        EXPECT_EQ(apex > base, c.apexAbove);
    }
    // The dot: two equal points at the position.
    e_->vdcExtent[0].y = 0;
    e_->vdcExtent[1].y = 1000;
    marker(1, 10);
    const std::vector<SentElement> dot = draw({{3, 4}});
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_TRUE(samePlaces({kPolyline, {{3, 4}, {3, 4}}}, dot[0]));
}

TEST_F(MarkersTest, TypesWithoutAShapeSendNothing) {
    for (int32_t type : {0, 6, -42}) {
        SCOPED_TRACE(type);
        marker(type, 10);
        Bytes rec = record(0x403, 24).point20(1, 2);
        run(rec);
        EXPECT_TRUE(sentSinceRun().empty());
    }
}

TEST_F(MarkersTest, TheShapesAreDrawnInTheMarkerColourAndTheDriverKeepsItsAttributesAfterwards) {
    run(colour(0x504, 200, 0, 0));       // line colour
    run(record(0x503, 8).f64(3.0));      // line width
    run(record(0x502, 4).i32(2));        // line type
    run(colour(0x51D, 0, 200, 0));       // edge colour
    run(record(0x51C, 8).f64(2.0));      // edge width
    run(record(0x516, 2).u16(0));        // hollow interior
    run(colour(0x517, 0, 0, 200));       // fill colour
    run(colour(0x508, 9, 9, 9));         // marker colour
    const std::vector<uint8_t> markerColour = twem_test::driverElements(driver_.writes(), mark_)[0].operands;
    const twem_test::DriverAttributes before = twem_test::foldAttributes(driver_.writes());
    const EmAttributeRecords kept = e_->attributes;
    for (int32_t type : {-12, -6, -4, 2}) {
        SCOPED_TRACE(type);
        marker(type, 10);
        const size_t from = driver_.writes().size();
        draw({{10, 10}, {50, 50}});
        // Up to the first shape: the marker's own attributes.
        twem_test::DriverAttributes during;
        for (const twem_test::DriverElement &element : twem_test::driverElements(driver_.writes(), from)) {
            if (twem_test::isPointList(element.code)) break;
            if (twem_test::isAttributeCode(element.code)) during[element.code] = element.operands;
        }
        const bool lines = type == -12 || type == 2;
        EXPECT_EQ(during[lines ? 0x504 : 0x517], markerColour);
        if (lines) {
            EXPECT_TRUE(during.count(0x503) == 1 && during[0x503] == Bytes().f64(0.0).data());
            EXPECT_TRUE(during.count(0x502) == 1 && during[0x502] == Bytes().i32(1).data());
        } else {
            EXPECT_EQ(during[0x51D], markerColour);
            EXPECT_TRUE(during.count(0x516) == 1 && during[0x516] == Bytes().u16(1).data()) << "solid";
        }
        // Afterwards: everything as before, on the driver and in the emulator.
        EXPECT_TRUE(twem_test::sameAttributesAsBefore(before, twem_test::foldAttributes(driver_.writes())));
        EXPECT_EQ(std::memcmp(&kept.line, &e_->attributes.line, sizeof kept.line), 0);
        EXPECT_EQ(std::memcmp(&kept.edge, &e_->attributes.edge, sizeof kept.edge), 0);
        EXPECT_EQ(std::memcmp(&kept.fill, &e_->attributes.fill, sizeof kept.fill), 0);
    }
}

TEST_F(MarkersTest, MarkersInsideAnEmulatedFigureLeaveItsPointsAsTheyWere) {
    e_->support->word[CGI_SUP_FIGURES] = 0;  // the driver draws no figure
    marker(2, 20);
    run(record(0x008, 0));  // BEGIN FIGURE
    run(record(0x401, 72).point20(0, 0).point20(300, 0).point20(300, 300));
    run(record(0x403, 24).point20(600, 600));
    run(record(0x009, 0));  // END FIGURE
    const std::vector<SentElement> got = sentElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].code, kPolygonSet);
    ASSERT_GE(got[0].points.size(), 3u);
    // The polyline first, as it was; then the plus's two strokes.
    const Pts &p = got[0].points;
    EXPECT_TRUE(p[0].x == 0 && p[0].y == 0 && p[1].x == 300 && p[1].y == 0 && p[2].x == 300 && p[2].y == 300);
    bool strokeFound = false;
    for (const Pt &q : p) strokeFound |= q.x == 600 && q.y == 610;
    EXPECT_TRUE(strokeFound) << "the marker joined the figure";
}

TEST_F(MarkersTest, OnceTheReusableBlocksHaveGrownMarkersAllocateNothing) {
    run(record(0x516, 2).u16(3));  // a hatched interior: polygons go through the fill emulation
    // The first round grows the emulator's reusable blocks, which stay for
    // the next.
    const int32_t types[] = {-4, 3, -21, -40};
    for (int32_t type : types) {
        marker(type, 20);
        draw({{100, 100}, {200, 200}});
    }
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &failing) {
            failing.arm();
            for (int32_t type : types) {
                marker(type, 20);
                draw({{300, 300}, {400, 400}});
            }
            failing.disarm();
            if (!failing.clean()) { EXPECT_FALSE(failing.reached()) << "a marker allocated"; }
            EXPECT_EQ(takeProducerError(), 0);
        },
        {.scenarioArms = true, .limit = 3});
}

}  // namespace
