// The curve primitive handlers: the table rows; what a driver that draws
// curves receives (bytes worked out by hand, points transformed, knots and
// weights not); the emulated road as polylines and polygons; degrees above
// five dropped; radii cut to the sides; rectangles under transforms that
// keep the axes sent as before, turned or sheared ones drawn here as their
// own outline; counts that run past the operands refused; the current
// position; and a recorded picture of curves replayed into the same driver
// stream as the picture sent directly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/curve_ground_truth.h"
#include "support/element_cases.h"
#include "support/emulator_host.h"
#include "support/leak_check.h"
#include "support/point_lists.h"
#include "support/recorded_pictures.h"

namespace {

using twem_test::Bytes;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::record;
using twem_test::sent;
using twem_test::SentElement;
using twem_test::sentElements;
using twem_test::sentPoint;

// The same codes serve in both directions: the helpers below build incoming records from them, and
// the tests compare them with the codes of what reached the driver. The emulated road is
// recognised by kPolyline and kPolygon, a rounded rectangle drawn as a figure by the begin and end
// codes around its parts.
constexpr int32_t kGdp = 0x40A, kRect = 0x40B, kNub = 0x418, kNurb = 0x419, kPolyline = 0x401, kPolygon = 0x407,
                  kBeginFigure = 0x008, kEndFigure = 0x009;
constexpr int32_t kScale2D = 0x5F1, kRotation2D = 0x5F3, kTranslation2D = 0x5F5, kMatrix2D = 0x5F9;
// Every bit is set, so a support word holding this value answers yes whichever of its bits a
// handler tests. Zero is the opposite answer.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// The words of the functions these handlers ask about.
constexpr int kCurveWords[] = {CGI_SUP_RECTANGLE, CGI_SUP_NUBS,           CGI_SUP_NURBS, CGI_SUP_POLY_BEZIER,
                               CGI_SUP_POLY_SPLINE, CGI_SUP_ROUNDED_RECTANGLE, CGI_SUP_GDP};

// The prefix comes in by value and is returned extended, so calls can be nested: record header and
// counts first, then the points, then whatever the caller appends. Each point takes 24 bytes of
// the record, which is the 24 * n in the lengths below.
Bytes points20(Bytes b, const Pts &points) {
    for (const Pt &p : points) b.point20(p.x, p.y, p.flag);
    return b;
}
// The counterpart of points20 for expected driver output. It passes on no edge flag, so an
// expectation built here states nothing about the flag of a point.
Bytes sentPoints(Bytes b, const Pts &points) {
    for (const Pt &p : points) sentPoint(b, p.x, p.y);
    return b;
}
// Lets a record that was edited as raw bytes go back into the cases as Bytes, so that its data()
// can still be compared with what the handler left.
Bytes bytesOf(const std::vector<uint8_t> &bytes) {
    Bytes b;
    for (uint8_t v : bytes) b.u8(v);
    return b;
}

// A GDP record: id, n, the points, the data record.
Bytes gdp(int32_t id, const Pts &points, const Bytes &data) {
    // The operand length in the header has to agree with what is appended: 8 for id and n, 24 for
    // each point, 4 for the data length, then the data. For four points and a 4-byte degree that
    // is 8 + 96 + 4 + 4 = 112.
    const auto n = static_cast<uint32_t>(points.size());
    const auto bytes = static_cast<uint32_t>(data.data().size());
    Bytes rec = points20(record(kGdp, 8 + 24 * n + 4 + bytes).i32(id).i32(static_cast<int32_t>(n)), points);
    rec.i32(static_cast<int32_t>(bytes));
    for (uint8_t v : data.data()) rec.u8(v);
    return rec;
}

// A B-spline record: order, n, the points, the knots, tmin, tmax, weights.
Bytes spline(int32_t code, int32_t order, const Pts &points, const std::vector<double> &knots, double tmin,
             double tmax, const std::vector<double> &weights = {}) {
    const auto n = static_cast<uint32_t>(points.size());
    // The 2 stands for tmin and tmax. A well-formed record has n + order knots, and for a rational
    // spline n weights; nothing here enforces that, the caller supplies lists of the right size.
    // Four points of order 4 with 8 knots give 8 + 96 + 80 = 184 operand bytes.
    const auto reals = static_cast<uint32_t>(knots.size() + 2 + weights.size());
    Bytes rec = points20(record(code, 8 + 24 * n + 8 * reals).i32(order).i32(static_cast<int32_t>(n)), points);
    for (double k : knots) rec.f64(k);
    rec.f64(tmin).f64(tmax);
    for (double w : weights) rec.f64(w);
    return rec;
}

// A rectangle carries no count, so the length is fixed at two corners of 24 bytes. Exactly two
// must be passed, or header and contents disagree; the test for a single corner builds its record
// by hand.
Bytes rect(const Pts &corners) { return points20(record(kRect, 48), corners); }

// A 2D transform element: its f64 values, then the compose flag.
Bytes transform2D(int32_t code, std::initializer_list<double> values, uint16_t compose) {
    // The operands are 8 bytes for each value plus 2 for the flag. With compose 0 the tests set
    // the first transform, and with 1 they add another to the one already in force.
    Bytes b = record(code, static_cast<uint32_t>(values.size() * 8 + 2));
    for (double v : values) b.f64(v);
    return b.u16(compose);
}

// A transform that turns or shears the axes: its element, and the map
// (x, y) -> (m0 x + m1 y + tx, m2 x + m3 y + ty) worked out here.
struct Turn {
    // Expected points come from the call operator and not from the emulator's own matrix code, so
    // an error there cannot hide in both. element and m, tx, ty must describe the same map:
    // whoever changes one changes the other.
    const char *name;
    Bytes element;
    double m[4];
    double tx, ty;
    Pt operator()(double x, double y, uint16_t flag = 1) const {
        return {m[0] * x + m[1] * y + tx, m[2] * x + m[3] * y + ty, flag};
    }
};

// In the 4 by 4 matrix the translation sits in the third value of each of the first two rows, here
// 7 and -3. The shear takes (1, 2) to (1 + 0.5 * 2 + 7, 2 - 3) = (9, -1). Both maps have
// determinant 1, so they keep areas but not the directions of both axes.
std::vector<Turn> turns() {
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    return {
        {"a rotation of 30 degrees", transform2D(kRotation2D, {M_PI / 6}, 0), {c, -s, s, c}, 0, 0},
        {"a shear with a translation",
         transform2D(kMatrix2D, {1, 0.5, 7, 0, 0, 1, -3, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0), {1, 0.5, 0, 1}, 7, -3},
    };
}

Pts translated(Pts points, double tx) {
    for (Pt &p : points) p.x += tx;
    return points;
}

TranRecord translation(double tx) {
    TranRecord r{};
    r.dim = TRAN_DIM_2D;
    r.kind = TRAN_KIND_TRANSLATION;
    // An identity with the x shift in the third value of the first row, the same place the matrix
    // element uses. The record starts zeroed, so the y shift is 0.
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    r.m[2] = tx;
    return r;
}

// Handlers are run one element at a time against e_, whose support words, transform stack and
// current position are set directly by the tests. That state outlives a single run, so a loop over
// cases has to reset whatever an earlier case may have changed.
class CurvePrimitivesTest : public twem_test::EmulatorHostTest {
protected:
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
    // The driver draws every curve function (kAll) or none (0).
    void driverDraws(uint32_t word) {
        // This overwrites just the words listed in kCurveWords. The resolution and the word for
        // inserted objects are outside the list, so a test that depends on them sets them itself.
        for (int w : kCurveWords) e_->support->word[w] = word;
    }
    void translate(double tx) {
        // The node goes straight onto the stack without passing through a transform element, so
        // these tests do not depend on the handlers of those elements.
        const TranRecord t = translation(tx);
        TranStackNewNode(&e_->tranStack, &t, 1, 0);
    }
    std::vector<SentElement> drawn() const { return sentElements(driver_.writes(), mark_); }
};

// A cubic whose control polygon is about 22.4 + 20 + 22.4 = 64.7 units long, a length that decides
// the number of emulated points further down.
const Pts kFour{{0, 0}, {10, 20}, {30, 20}, {40, 0}};
// Eight knots for four points of order 4. With each end repeated four times the B-spline is the
// cubic Bezier of the same points, so it starts exactly at the first one.
const std::vector<double> kClampedKnots{0, 0, 0, 0, 1, 1, 1, 1};

TEST(CurvePrimitivesTable, TheTableGivesEachCurveCodeItsHandler) {
    twem_test::expectHandlerRows({{0x40A, "emd_gdp"}, {0x40B, "emd_rect"}, {0x418, "emd_nubs"}, {0x419, "emd_nurbs"}});
}

TEST_F(CurvePrimitivesTest, ADriverThatDrawsCurvesGetsThemWithTheirPointsTransformed) {
    driverDraws(kAll);
    // Inserted objects are asked about through a word of their own, which driverDraws leaves
    // alone.
    e_->support->word[CGI_SUP_INSERTED_OBJECTS] = kAll;
    translate(100);
    const Pts moved = translated(kFour, 100);
    const Pts corners{{0, 0}, {10, 4}};
    struct Case {
        const char *name;
        Bytes element;
        Bytes expected;
    };
    // The lengths given to sent() are worked out like those of the records: the inserted file is 8
    // + 48 + 4 + 15 = 75, its 11 data bytes having grown by a terminating zero and three more
    // bytes. Where any() stands, the bytes must be there but their values are not compared. The
    // radii 8 and 8 meet sides of 10 and 4, so they go out as 5 and 2.
    const Case cases[] = {
        {"poly-Bezier", gdp(-1, kFour, Bytes().i32(3)),
         sentPoints(sent(kGdp, 112).i32(-1).i32(4), moved).i32(4).i32(3)},
        {"sharp poly-Bezier of sharpness 1.0: a plain one", gdp(-2, kFour, Bytes().i32(3).zeros(4).f64(1.0)),
         sentPoints(sent(kGdp, 112).i32(-1).i32(4), moved).i32(4).i32(3)},
        {"sharp poly-Bezier of sharpness 0.5", gdp(-2, kFour, Bytes().i32(3).any(4).f64(0.5)),
         sentPoints(sent(kGdp, 124).i32(-2).i32(4), moved).i32(16).i32(3).any(4).f64(0.5)},
        {"poly-spline", gdp(-3, kFour, Bytes()), sentPoints(sent(kGdp, 108).i32(-3).i32(4), moved).i32(0)},
        {"another GDP id with its data", gdp(-9, {{1, 2}}, Bytes().text("abc")),
         sentPoints(sent(kGdp, 39).i32(-9).i32(1), {{101, 2}}).i32(3).text("abc")},
        {"inserted file: its corners as they came", gdp(-7, {{1, 2}, {3, 4}}, Bytes().i32(5).i32(3).text("abc")),
         sentPoints(sent(kGdp, 75).i32(-7).i32(2), {{1, 2}, {3, 4}}).u32(15).i32(5).i32(3).text("abc").u8(0).any(3)},
        {"another GDP id without points or data", gdp(5, {}, Bytes()), sent(kGdp, 12).i32(5).i32(0).i32(0)},
        {"rounded rectangle: the radii cut to half the sides", gdp(-4, corners, Bytes().f64(8).f64(8)),
         sentPoints(sent(kGdp, 76).i32(-4).i32(2), translated(corners, 100)).i32(16).f64(5).f64(2)},
        {"B-spline: knots and range as they came", spline(kNub, 4, kFour, kClampedKnots, 0, 1),
         sentPoints(sent(kNub, 184).i32(4).i32(4), moved).f64(0).f64(0).f64(0).f64(0).f64(1).f64(1).f64(1).f64(1)
             .f64(0).f64(1)},
        {"rational B-spline: weights as they came", spline(kNurb, 2, {{1, 1}, {2, 2}}, {0, 0, 1, 1}, 0, 1, {1, 3}),
         sentPoints(sent(kNurb, 120).i32(2).i32(2), {{101, 1}, {102, 2}}).f64(0).f64(0).f64(1).f64(1).f64(0).f64(1)
             .f64(1).f64(3)},
        {"rectangle", rect({{1, 2}, {3, 4}}), sentPoints(sent(kRect, 48), {{101, 2}, {103, 4}})},
    };
    // All cases share the translation pushed above, so no case may alter the stack. The error is
    // taken after each run to tie it to the case that raised it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.element);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(CurvePrimitivesTest, TheRoundedRectangleKeepsItsRadiiAsDrawnUnderATranslation) {
    driverDraws(kAll);
    const Pts corners{{0, 0}, {10, 4}};
    // With 0 no node is pushed at all, so the first pass covers an empty stack and the second a
    // real transform. Both must cut the radii alike, since a translation changes no lengths.
    for (double tx : {0.0, 50.0}) {
        SCOPED_TRACE(tx);
        TranStackDestroy(&e_->tranStack);
        if (tx != 0) translate(tx);
        const std::vector<uint8_t> after = run(gdp(-4, corners, Bytes().f64(8).f64(1.5)));
        // The record keeps the radii as they went out: x cut to 5, y as given.
        double radii[2];
        // The radii lie behind the 16-byte header, id and n (8), two points (48) and the data
        // length (4), at byte 76. That is not a multiple of 8, so they are copied out and not read
        // through a double pointer.
        std::memcpy(radii, after.data() + 16 + 8 + 48 + 4, sizeof radii);
        EXPECT_EQ(radii[0], 5.0);
        EXPECT_EQ(radii[1], 1.5);
        const Bytes expected =
            sentPoints(sent(kGdp, 76).i32(-4).i32(2), translated(corners, tx)).i32(16).f64(5).f64(1.5);
        EXPECT_TRUE(expected.matches(sentSinceRun()));
    }
}

TEST_F(CurvePrimitivesTest, ANegativeRadiusIsCutToHalfItsSideAsAPositiveOneIs) {
    driverDraws(kAll);
    const Pts corners{{0, 0}, {10, 4}};
    // The limit applies to the magnitude and the sign survives: -8 becomes -5 for a side of 10,
    // while -1.5 is within half of 4 and stays. A plain minimum of radius and half side would let
    // -8 through uncut.
    const std::vector<uint8_t> after = run(gdp(-4, corners, Bytes().f64(-8).f64(-1.5)));
    double radii[2];
    std::memcpy(radii, after.data() + 16 + 8 + 48 + 4, sizeof radii);
    EXPECT_EQ(radii[0], -5.0);
    EXPECT_EQ(radii[1], -1.5);
    const Bytes expected = sentPoints(sent(kGdp, 76).i32(-4).i32(2), corners).i32(16).f64(-5).f64(-1.5);
    EXPECT_TRUE(expected.matches(sentSinceRun()));
}

TEST_F(CurvePrimitivesTest, UnderAScaleAndATranslationRectanglesGoAsBefore) {
    // The translation by (100, 10) acts after the scale by (2, 3).
    const Bytes transforms[] = {transform2D(kTranslation2D, {100, 10}, 0), transform2D(kScale2D, {2, 3}, 1)};
    struct Case {
        const char *name;
        uint32_t word;
        Bytes element;
        Bytes expected;
    };
    // The point (1, 2) is scaled to (2, 6) and then moved to (102, 16). The radii 8 and 1 scale to
    // 16 and 3; the sides are now 20 and 12, so the limits are 10 and 6, and 10 and 3 go out. The
    // emulated outline has five points, 5 * 24 = 120 bytes.
    const Case cases[] = {
        {"a driver's rectangle", kAll, rect({{1, 2}, {3, 4}}), sentPoints(sent(kRect, 48), {{102, 16}, {106, 22}})},
        {"a driver's rounded rectangle: the radii scaled, then cut to the sides", kAll,
         gdp(-4, {{0, 0}, {10, 4}}, Bytes().f64(8).f64(1)),
         sentPoints(sent(kGdp, 76).i32(-4).i32(2), {{100, 10}, {120, 22}}).i32(16).f64(10).f64(3)},
        {"an emulated rectangle", 0, rect({{1, 2}, {3, 4}}),
         sentPoints(sent(kPolygon, 120), {{102, 16}, {106, 16}, {106, 22}, {102, 22}, {102, 16}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driverDraws(c.word);
        TranStackDestroy(&e_->tranStack);
        // Both transforms are run again for each case on an emptied stack. Their order matters:
        // the translation sets the base, and the scale is composed onto it.
        for (const Bytes &t : transforms) run(t);
        run(c.element);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(CurvePrimitivesTest, ATurnedOrShearedRectangleIsDrawnHereAsThePolygonOfItsCorners) {
    const Pt start{5, 5};
    // Two corners describe a rectangle only while its sides follow the axes. After a turn or shear
    // the other two corners can no longer be read off them, so the whole outline has to be worked
    // out.
    for (const Turn &turn : turns()) {
        // Sides along the turned axes from the position to the second
        // corner: the diagonal split along them.
        const Pt far = turn(31, 22);
        // Solves a * (m0, m2) + b * (m1, m3) = (dx, dy) by Cramer's rule. For the shear, far is
        // (49, 19) and the diagonal from (5, 5) is (44, 14), so a = 44 - 14 * 0.5 = 37 and b = 14.
        // The second vertex is then (42, 5) and the fourth (12, 19). This needs a nonzero
        // determinant, which both turns have.
        const double det = turn.m[0] * turn.m[3] - turn.m[2] * turn.m[1];
        const double dx = far.x - start.x, dy = far.y - start.y;
        const double a = (dx * turn.m[3] - dy * turn.m[1]) / det, b = (turn.m[0] * dy - turn.m[2] * dx) / det;
        struct Case {
            const char *name;
            Pts corners;
            bool fromPosition;
            int32_t code;
            Pts expected;
        };
        // (A polygon reaches the driver without its edge flags.)
        const Case cases[] = {
            {"its four corners transformed, back to the first", {{1, 2}, {31, 22}}, false, kPolygon,
             {turn(1, 2), turn(31, 2), turn(31, 22), turn(1, 22), turn(1, 2)}},
            {"corners in the other order", {{31, 22}, {1, 2}}, false, kPolygon,
             {turn(31, 22), turn(1, 22), turn(1, 2), turn(31, 2), turn(31, 22)}},
            {"no height: the two corners transformed, as a polyline", {{1, 2}, {31, 2}}, false, kPolyline,
             {turn(1, 2), turn(31, 2)}},
            {"from the current position to the second corner", {{1, 2}, {31, 22}}, true, kPolygon,
             {start,
              {start.x + a * turn.m[0], start.y + a * turn.m[2]},
              far,
              {start.x + b * turn.m[1], start.y + b * turn.m[3]},
              start}},
        };
        // The outcome has to be the same whether or not the driver offers rectangles, because its
        // rectangle element could not express the turned shape.
        for (const Case &c : cases)
            for (uint32_t word : {kAll, 0u}) {
                SCOPED_TRACE(std::string(turn.name) + ", " + c.name + (word != 0 ? ", driver's rectangles" : ""));
                driverDraws(word);
                TranStackDestroy(&e_->tranStack);
                run(turn.element);
                // The position is given in transformed coordinates: the expected outline starts at
                // (5, 5) itself, not at turn(5, 5). It is set, together with the mode, before
                // every rectangle, so no case inherits them from the one before.
                e_->currentPosition.position = Vfvpoint{};
                e_->currentPosition.position.x = start.x;
                e_->currentPosition.position.y = start.y;
                e_->currentPosition.mode = c.fromPosition ? EMUL_CP_START_AT_CURRENT : 0;
                const std::vector<uint8_t> after = run(rect(c.corners));
                const auto got = drawn();
                // A fatal check, because got[0] is read next and would not exist if nothing had
                // been drawn.
                ASSERT_EQ(twem_test::codesOf(got), std::vector<int32_t>{c.code});
                EXPECT_TRUE(twem_test::samePoints(c.expected, got[0].points));
                // The element keeps its corners transformed, as it always did.
                Vfvpoint kept[2];
                std::memcpy(kept, after.data() + 16, sizeof kept);
                // This holds for the case that starts at the current position too: the record
                // keeps its own first corner transformed, although the outline was drawn from
                // start. The tolerance absorbs the rounding of sine and cosine.
                const Pt firstKept = turn(c.corners[0].x, c.corners[0].y);
                EXPECT_NEAR(kept[0].x, firstKept.x, 1e-9);
                EXPECT_NEAR(kept[0].y, firstKept.y, 1e-9);
                EXPECT_EQ(takeProducerError(), 0);
            }
    }
    e_->currentPosition.mode = 0;
}

TEST_F(CurvePrimitivesTest, ATurnedOrShearedRoundedRectangleIsDrawnHereWithItsOwnRadiiCutToItsSides) {
    for (const Turn &turn : turns())
        for (uint32_t word : {kAll, 0u}) {
            SCOPED_TRACE(std::string(turn.name) + (word != 0 ? ", driver's rounded rectangles" : ""));
            driverDraws(word);
            e_->support->word[CGI_SUP_RESOLUTION] = 200;
            TranStackDestroy(&e_->tranStack);
            run(turn.element);
            const std::vector<uint8_t> after = run(gdp(-4, {{0, 0}, {10, 4}}, Bytes().f64(-8).f64(1.5)));
            // A figure of its four quarters, never the driver's rounded
            // rectangle.
            const auto got = twem_test::driverElements(driver_.writes(), mark_);
            // Begin, four quarters, end. The fatal check protects the indexing below, which takes
            // the quarters from places 1 to 4.
            ASSERT_EQ(got.size(), 6u);
            EXPECT_EQ(got.front().code, kBeginFigure);
            EXPECT_EQ(got.back().code, kEndFigure);
            for (size_t i = 1; i <= 4; ++i) {
                // A quarter may arrive as a polyline or as a poly-Bezier, whose id -1 is the first
                // operand. The id starts at 0, so an element that is neither fails, and so does a
                // GDP with the rounded rectangle's id -4.
                int32_t id = 0;
                if (got[i].code == kGdp) std::memcpy(&id, got[i].operands.data(), sizeof id);
                EXPECT_TRUE(got[i].code == kPolyline || (got[i].code == kGdp && id == -1)) << i;
            }
            // The radii as they were drawn: untransformed, x cut to half
            // the width.
            double radii[2];
            std::memcpy(radii, after.data() + 16 + 8 + 48 + 4, sizeof radii);
            // Drawn here, the radius -8 ends up as its magnitude cut to 5, whereas the driver's
            // road keeps the sign and gives -5. A value of 5 also shows the cut is made against
            // the untransformed width of 10.
            EXPECT_EQ(radii[0], 5.0);
            EXPECT_EQ(radii[1], 1.5);
            EXPECT_EQ(takeProducerError(), 0);
        }
}

TEST_F(CurvePrimitivesTest, WithoutTheDriversCurvesTheyArriveAsPolylinesAndPolygons) {
    driverDraws(0);
    // The resolution and the extent together fix how many points a curve gets. The extent of 300
    // by 400 has a diagonal of 500, and 200 / 500 is the 0.4 points per unit used below; 0.4 *
    // 64.7 is 25.9, hence polylines of 25 points.
    e_->support->word[CGI_SUP_RESOLUTION] = 200;
    e_->vdcExtent[0] = {0, 0, 0};
    e_->vdcExtent[1] = {300, 400, 0};
    translate(100);
    const Pts moved = translated(kFour, 100);
    struct Case {
        const char *name;
        Bytes element;
        std::vector<int32_t> codes;
        std::vector<size_t> sizes;
        Pt first;
    };
    // codes and sizes run in parallel and must have equal lengths. A dropped curve has both empty
    // and still reports no error, as the check after each run shows. Both B-splines give 100
    // points here, not the 25 of the Bezier with the same shape.
    const Case cases[] = {
        {"poly-Bezier", gdp(-1, kFour, Bytes().i32(3)), {kPolyline}, {25}, moved[0]},
        {"sharp poly-Bezier: the same points", gdp(-2, kFour, Bytes().i32(3).zeros(4).f64(0.25)), {kPolyline}, {25},
         moved[0]},
        {"poly-Bezier of degree 6: dropped", gdp(-1, kFour, Bytes().i32(6)), {}, {}, {}},
        {"sharp poly-Bezier of degree 6: dropped", gdp(-2, kFour, Bytes().i32(6).zeros(4).f64(1)), {}, {}, {}},
        {"poly-spline", gdp(-3, kFour, Bytes()), {kPolyline}, {25}, moved[0]},
        {"another GDP id: the emulator draws none", gdp(-9, kFour, Bytes()), {}, {}, {}},
        {"B-spline", spline(kNub, 4, kFour, kClampedKnots, 0, 1), {kPolyline}, {100}, moved[0]},
        {"rational B-spline", spline(kNurb, 4, kFour, kClampedKnots, 0, 1, {1, 1, 1, 1}), {kPolyline}, {100},
         moved[0]},
        {"rectangle", rect({{1, 2}, {3, 4}}), {kPolygon}, {5}, {101, 2}},
        {"rectangle without height: its corners as a polyline", rect({{1, 2}, {3, 2}}), {kPolyline}, {2}, {101, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.element);
        const auto got = drawn();
        ASSERT_EQ(twem_test::codesOf(got), c.codes);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].points.size(), c.sizes[i]);
            // Exact comparison is possible because the coordinates are small whole numbers and the
            // first point of each shape is only shifted by 100.
            EXPECT_EQ(got[i].points[0].x, c.first.x);
            EXPECT_EQ(got[i].points[0].y, c.first.y);
        }
        EXPECT_EQ(takeProducerError(), 0);
    }
    // The emulated cubic: 0.4 points per unit of its control polygon's
    // length (64.7), every sample on the translated curve.
    run(gdp(-1, kFour, Bytes().i32(3)));
    const auto got = drawn();
    ASSERT_EQ(got.size(), 1u);
    // The 25 samples are 24 steps apart, so t runs from 0 to 1 in steps of 1/24. Evaluating the
    // moved control points gives the moved curve, as a translation may be applied before or after.
    // The rounding gathered in t stays far below the tolerance.
    double t = 0;
    for (const Pt &p : got[0].points) {
        const Pt expected = twem_test::deCasteljau(moved, t);
        EXPECT_NEAR(p.x, expected.x, 1e-9);
        EXPECT_NEAR(p.y, expected.y, 1e-9);
        t += 1.0 / 24;
    }
    // The emulated rectangle: its four corners, back to the first.
    run(rect({{1, 2}, {3, 4}}));
    const auto outline = drawn();
    ASSERT_EQ(outline.size(), 1u);
    const Pts corners{{101, 2}, {103, 2}, {103, 4}, {101, 4}, {101, 2}};
    ASSERT_EQ(outline[0].points.size(), corners.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        EXPECT_EQ(outline[0].points[i].x, corners[i].x);
        EXPECT_EQ(outline[0].points[i].y, corners[i].y);
    }
}

TEST_F(CurvePrimitivesTest, CountsThatRunPastTheOperandsAreRefusedUnread) {
    driverDraws(kAll);
    // Records whose counts claim more than the record holds.
    auto withCount = [](Bytes rec, size_t at, int32_t value) {
        // The offset counts from the start of the record, header included: 16 is the spline's
        // order, 20 the point count, and 24 + 96 = 120 the data length after four points. Only the
        // claim changes; the header length still tells the true size.
        std::vector<uint8_t> bytes = rec.data();
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytesOf(bytes);
    };
    // Here the header length at byte 4 is lowered along with the bytes themselves, so the record
    // is consistent in itself and it is the operands that are too few for its counts.
    auto shortened = [](const Bytes &rec, uint32_t by) {
        std::vector<uint8_t> bytes = rec.data();
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 4, 4);
        length -= by;
        std::memcpy(bytes.data() + 4, &length, 4);
        bytes.resize(bytes.size() - by);
        return bytesOf(bytes);
    };
    const Bytes bezier = gdp(-1, kFour, Bytes().i32(3));
    const Bytes nub = spline(kNub, 4, kFour, kClampedKnots, 0, 1);
    const Bytes nurb = spline(kNurb, 4, kFour, kClampedKnots, 0, 1, {1, 1, 1, 1});
    struct Case {
        const char *name;
        Bytes element;
    };
    // Some counts fail only in combination. 0x7FFFFFFF points of 24 bytes come to -24 in 32-bit
    // arithmetic, which would pass a simple size check. An order of 40 with 4 points asks for 44
    // knots where 8 exist, and -9 with 4 asks for -5. A count of -2 with order 4 gives a
    // harmless-looking 2 knots, so the point count must be checked on its own.
    const Case cases[] = {
        {"GDP without its id and count", record(kGdp, 4).i32(-1)},
        {"GDP points past the operands", withCount(bezier, 20, 5)},
        {"GDP of a negative count", withCount(bezier, 20, -1)},
        {"GDP point count that would wrap 32 bits", withCount(bezier, 20, 0x7FFFFFFF)},
        {"GDP without its data length", shortened(bezier, 8)},
        {"GDP data past the operands", withCount(bezier, 24 + 96, 5)},
        {"GDP of a negative data length", withCount(bezier, 24 + 96, -4)},
        {"poly-Bezier without its degree", gdp(-1, kFour, Bytes())},
        {"sharp poly-Bezier without its sharpness", gdp(-2, kFour, Bytes().i32(3))},
        {"rounded rectangle without its radii", gdp(-4, {{0, 0}, {1, 1}}, Bytes().f64(1))},
        {"rounded rectangle of one corner", gdp(-4, {{0, 0}}, Bytes().f64(1).f64(1))},
        {"B-spline without its count", record(kNub, 4).i32(4)},
        {"B-spline without its range", shortened(nub, 8)},
        {"B-spline knots past the operands", withCount(nub, 16, 40)},
        {"B-spline of a negative count", withCount(nub, 20, -2)},
        {"B-spline whose knot count is negative", withCount(nub, 16, -9)},
        {"rational B-spline without its last weight", shortened(nurb, 8)},
        {"rectangle of one corner", points20(record(kRect, 24), {{0, 0}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> after = run(c.element);
        EXPECT_TRUE(sentSinceRun().empty());
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
        EXPECT_EQ(after, c.element.data()) << "the record is left as it came";
    }
}

// The driver's writers count points and data bytes in 16 bits: a list or
// a data record longer than that is refused, never sent with a count that
// wrapped.
TEST_F(CurvePrimitivesTest, WhatOneElementCannotCarryIsRefusedOnTheDriversRoad) {
    driverDraws(kAll);
    // 32,768 is one more than a signed 16-bit count can hold. The records themselves are well
    // formed, so it is the limit of the outgoing element that refuses them.
    Pts many(32768);
    for (size_t i = 0; i < many.size(); ++i) many[i] = {double(i % 100), double(i % 7)};
    struct Case {
        const char *name;
        Bytes element;
        int16_t error;
    };
    // The case with 32,768 data bytes has a single point, so that the data length alone is over
    // the limit. The last case marks the other side of the border: 32,767 points are 3 * 10,922 +
    // 1, a whole number of cubic segments, and they go out.
    const Case cases[] = {
        {"a poly-Bezier of 32,768 points", gdp(-1, many, Bytes().i32(3)), CGI_ERR_ELEMENT_TOO_LONG},
        {"a poly-spline of 32,768 points", gdp(-3, many, Bytes()), CGI_ERR_ELEMENT_TOO_LONG},
        {"another GDP of 32,768 points", gdp(-9, many, Bytes()), CGI_ERR_ELEMENT_TOO_LONG},
        {"another GDP of 32,768 data bytes", gdp(-9, {{1, 1}}, Bytes().zeros(32768)), CGI_ERR_ELEMENT_TOO_LONG},
        {"a poly-Bezier of 32,767 points goes", gdp(-1, Pts(many.begin(), many.end() - 1), Bytes().i32(3)), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.element);
        // Ties the two outcomes together: an error must come with nothing sent, and success with
        // something sent.
        EXPECT_EQ(sentSinceRun().empty(), c.error != 0);
        EXPECT_EQ(takeProducerError(), c.error);
    }
}

TEST_F(CurvePrimitivesTest, OnlyBezierCurvesAndRectanglesTakeTheCurrentPosition) {
    driverDraws(kAll);
    const Pt start{5, 5};
    struct Case {
        const char *name;
        Bytes element;
        Pt firstSent;  // the first point the driver receives
        Pt positionAfter;
    };
    // Every element runs with both mode bits set, so a difference between cases comes from the
    // handler alone. The poly-Bezier replaces (0, 0) by (5, 5) and leaves the position at (40, 0);
    // the two rectangles take the start but leave the position where it was.
    const Case cases[] = {
        {"poly-Bezier starts at the position and keeps its last point", gdp(-1, kFour, Bytes().i32(3)), start,
         kFour[3]},
        {"poly-spline neither", gdp(-3, kFour, Bytes()), kFour[0], start},
        {"another GDP neither", gdp(-9, kFour, Bytes()), kFour[0], start},
        {"B-spline neither", spline(kNub, 4, kFour, kClampedKnots, 0, 1), kFour[0], start},
        {"rational B-spline neither", spline(kNurb, 4, kFour, kClampedKnots, 0, 1, {1, 1, 1, 1}), kFour[0], start},
        {"rectangle starts at the position, keeps none", rect({{1, 2}, {3, 4}}), start, start},
        {"rounded rectangle starts at the position, keeps none", gdp(-4, {{1, 2}, {30, 40}}, Bytes().f64(1).f64(1)),
         start, start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The poly-Bezier stores a new position, so without this reset the later cases would start
        // from (40, 0).
        e_->currentPosition.position = Vfvpoint{};
        e_->currentPosition.position.x = start.x;
        e_->currentPosition.position.y = start.y;
        e_->currentPosition.mode = EMUL_CP_START_AT_CURRENT | EMUL_CP_STORE_LAST;
        run(c.element);
        const auto got = twem_test::driverElements(driver_.writes(), mark_);
        ASSERT_EQ(got.size(), 1u);
        // The first point follows the element's counts (B-splines: order and n).
        const size_t at = got[0].code == kRect ? 0 : 8;
        double x = 0, y = 0;
        std::memcpy(&x, got[0].operands.data() + at, 8);
        std::memcpy(&y, got[0].operands.data() + at + 8, 8);
        EXPECT_EQ(x, c.firstSent.x);
        EXPECT_EQ(y, c.firstSent.y);
        EXPECT_EQ(e_->currentPosition.position.x, c.positionAfter.x);
        EXPECT_EQ(e_->currentPosition.position.y, c.positionAfter.y);
    }
    e_->currentPosition.mode = 0;
}

// A picture of curves written by a producer through the emulator to a
// driver that draws none of them: sent as it comes (the driver takes
// colours and fonts as requested), or recorded and replayed (it takes them
// by index only).  Both give the driver the same polylines and polygons.
class RecordedCurvesTest : public twem_test::LeakCheckedTest {
protected:
    // Both roads use the same support words and the same drawing calls, so the recorded flag is
    // the one thing that differs between two results.
    std::vector<SentElement> drawPicture(bool recorded) {
        const auto words = [](CgiSupportBlock *block) {
            block->word[CGI_SUP_RESOLUTION] = 400;
            for (int w : kCurveWords) block->word[w] = 0;
        };
        const auto writes = twem_test::pictureWrites(recorded, words, [&](CGIHANDLE h) { writeCurves(h, recorded); });
        std::vector<SentElement> shapes;
        // Only the shapes are kept for comparison. The two drivers take colours and fonts
        // differently, so other elements need not match between the streams.
        for (const SentElement &e : sentElements(writes))
            if (twem_test::isPointList(e.code)) shapes.push_back(e);
        return shapes;
    }

    static void writeCurves(CGIHANDLE h, bool recorded) {
        const auto extent = twem_test::vdc16({0, 0, 1000, 1000});
        // Seven points of degree 3 make two segments that share (400, 0). The five spline points
        // below make two windows of four, points one to four and two to five.
        const auto bezier = twem_test::intPointSlots({{0, 0}, {100, 300}, {300, 300}, {400, 0}, {500, -200},
                                                      {700, -200}, {800, 0}});
        const auto spline = twem_test::intPointSlots({{0, 500}, {100, 600}, {200, 500}, {300, 600}, {400, 500}});
        const auto control = twem_test::intPointSlots({{100, 100}, {100, 200}, {200, 200}});
        const auto corners = twem_test::intPointSlots({{10, 10}, {90, 60}});
        // three serves as the degree of the poly-Bezier and as both order and point count of the
        // B-splines, which therefore need the 3 + 3 = 6 knots given here.
        const auto seven = twem_test::slots16({7}), five = twem_test::slots16({5}), three = twem_test::slots16({3});
        const auto knots = twem_test::slotsF64({0, 0, 0, 1, 1, 1});
        const auto range = twem_test::slotsF64({0, 1});
        // The middle weight is the cosine of 45 degrees. With control points at a right angle and
        // legs of equal length, this makes the rational B-spline a quarter circle of radius 100,
        // so dropping the weights would change its points.
        const auto weights = twem_test::slotsF64({1, 0.7071067811865476, 1});
        C_OpenDevice(h, "curves");
        C_BeginPic(h, "one");
        // The extent belongs to the picture descriptor, so it has to come after C_BeginPic and
        // before C_BeginPicBody.
        CSetVDCExtent(h, extent.data());
        C_BeginPicBody(h);
        // Confirms that the intended road was really taken. If both calls drew directly, the two
        // streams would agree and the comparison would show nothing about the replay.
        EXPECT_EQ(lpEmulData->buffering.mode != EMUL_BUF_IDLE, recorded) << "the picture is recorded";
        C_PolyBezier(h, seven.data(), bezier.data(), three.data());
        C_PolySpline(h, five.data(), spline.data());
        // tmin and tmax share one buffer: range.data() is the 0 and range.data() + 8 the 1 behind
        // it.
        CNUB(h, three.data(), three.data(), control.data(), knots.data(), range.data(), range.data() + 8);
        CNURB(h, three.data(), three.data(), control.data(), knots.data(), range.data(), range.data() + 8,
              weights.data());
        CRect(h, corners.data());
        C_EndPic(h);
        C_CloseDevice(h);
    }
};

TEST_F(RecordedCurvesTest, ARecordedPictureOfCurvesReplaysIntoTheSameStreamAsTheDirectRoad) {
    const std::vector<SentElement> direct = drawPicture(false);
    const std::vector<SentElement> replayed = drawPicture(true);
    // Two Bezier segments, two spline windows, the two B-splines, the
    // rectangle.
    ASSERT_EQ(twem_test::codesOf(direct),
              (std::vector<int32_t>{kPolyline, kPolyline, kPolyline, kPolyline, kPolyline, kPolyline, kPolygon}));
    // The codes must match before the loop, since it uses the size of direct to index replayed as
    // well.
    ASSERT_EQ(twem_test::codesOf(replayed), twem_test::codesOf(direct));
    for (size_t i = 0; i < direct.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(twem_test::samePoints(direct[i].points, replayed[i].points));
    }
    // Ties the result to a known coordinate, the first Bezier point, because two streams that are
    // wrong in the same way would still equal each other.
    EXPECT_EQ(direct[0].points.front().x, 0.0);
}

}  // namespace
