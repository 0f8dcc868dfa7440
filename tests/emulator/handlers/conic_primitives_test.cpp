// The circle, arc and ellipse handlers: their table rows; what a driver
// that draws them receives under a modelling transform (centres and points
// as points, vectors and shapes as vectors, radii measured again, bytes
// worked out by hand); the current position; the emulated road, the
// ellipse included whatever the 3D ellipse word says; records too short
// for their operands; the driver's attributes as they were after
// emulated arcs; and a recorded picture of conics and markers replayed into
// the same driver stream as the picture sent as it comes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/allocation_failures.h"
#include "support/driver_attributes.h"
#include "support/element_cases.h"
#include "support/emulator_host.h"
#include "support/leak_check.h"
#include "support/point_lists.h"
#include "support/recorded_pictures.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::sent;
using twem_test::sentPoint;

constexpr uint32_t kAll = 0xFFFFFFFFu;
// driverDraws() and the recorded picture both walk this list, so a conic missing from it would
// keep whatever word the host gave it.
constexpr int kConicWords[] = {CGI_SUP_CIRCLE,          CGI_SUP_ARC_3PT,         CGI_SUP_ARC_3PT_CLOSE,
                               CGI_SUP_ARC_CENTRE,      CGI_SUP_ARC_CENTRE_CLOSE, CGI_SUP_ELLIPSE,
                               CGI_SUP_ELLIPTICAL_ARC,  CGI_SUP_ELLIPTICAL_ARC_CLOSE, CGI_SUP_ELLIPTICAL_ARC_3PT};

TEST(ConicPrimitivesTable, TheTableGivesEachConicCodeItsHandler) {
    twem_test::expectHandlerRows({{0x40C, "emd_circ"},
                                  {0x40D, "emd_ca3"},
                                  {0x40E, "emd_ca3c"},
                                  {0x40F, "emd_cac"},
                                  {0x410, "emd_cacc"},
                                  {0x411, "emd_ellip"},
                                  {0x412, "emd_ea"},
                                  {0x413, "emd_eac"},
                                  {0x4F6, "emd_ea3"}});
}

struct P {
    double x, y;
};

// Appends to b and hands the same object back, so the calls nest, as in reals(pts(...), {...}). A
// point takes 24 bytes of a record: three of them fill the 72 of a three-point arc.
Bytes &pts(Bytes &b, std::initializer_list<P> points) {
    for (const P &p : points) b.point20(p.x, p.y);
    return b;
}
Bytes &sentPts(Bytes &b, std::initializer_list<P> points) {
    for (const P &p : points) sentPoint(b, p.x, p.y);
    return b;
}
Bytes &reals(Bytes &b, std::initializer_list<double> values) {
    for (double v : values) b.f64(v);
    return b;
}

class ConicPrimitivesTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the lines below would use e_ on a host that may not have come up.
        if (HasFatalFailure()) return;
        e_->vdcExtent[0] = EmulPoint3{0, 0, 0};
        e_->vdcExtent[1] = EmulPoint3{1000, 1000, 0};
    }
    void TearDown() override {
        // Drops the nodes that transform() pushed. The stack lives in e_, so this comes before the
        // base class takes the host down.
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
    void driverDraws(uint32_t word) {
        for (int w : kConicWords) e_->support->word[w] = word;
    }
    // x' = a x + b y + tx, y' = c x + d y + ty.
    void transform(double a, double b, double tx, double c, double d, double ty) {
        TranRecord r{};
        r.dim = TRAN_DIM_2D;
        r.kind = TRAN_KIND_MATRIX;
        // The translation sits in the third column, m[2] and m[6], not in the fourth. transform(2,
        // 0, 10, 0, 3, 20) takes (1, 2) to (2 + 10, 6 + 20) = (12, 26).
        r.m[0] = a, r.m[1] = b, r.m[2] = tx, r.m[4] = c, r.m[5] = d, r.m[6] = ty;
        r.m[10] = r.m[15] = 1.0;
        TranStackNewNode(&e_->tranStack, &r, 1, 0);
    }
};

struct ForwardCase {
    const char *name;
    Bytes rec;
    Bytes expected;
};

TEST_F(ConicPrimitivesTest, ADriverThatDrawsConicsGetsThemTransformed) {
    driverDraws(kAll);
    // Scale x by 2 and y by 3, then move by (10, 20).
    transform(2, 0, 10, 0, 3, 20);
    // Scratch buffer for the table. Each expression assigns a new record to r, appends to it and
    // is copied into the row; initialisers in braces run from left to right, so the next one can
    // reuse r.
    Bytes r;
    // Points get the scale and the move, (2, 2) becoming (14, 26); vectors get the scale alone,
    // (0, 1) becoming (0, 3). A radius is the length of the transformed (0, r): -5 gives (0, -15)
    // and so 15, and 2 gives 6. The 16-bit value that ends the closed arcs passes through
    // unchanged.
    const ForwardCase cases[] = {
        {"a circle's radius is the transformed (0, r): never negative, the y scale",
         reals(pts(r = record(0x40C, 32), {{1, 2}}), {-5}), reals(sentPts(r = sent(0x40C, 32), {{12, 26}}), {15})},
        {"three-point arc", pts(r = record(0x40D, 72), {{1, 1}, {2, 2}, {3, 1}}),
         sentPts(r = sent(0x40D, 72), {{12, 23}, {14, 26}, {16, 23}})},
        {"closed three-point arc", pts(r = record(0x40E, 74), {{1, 1}, {2, 2}, {3, 1}}).u16(0),
         sentPts(r = sent(0x40E, 74), {{12, 23}, {14, 26}, {16, 23}}).i16(0)},
        {"arc by centre: vectors as vectors", reals(pts(r = record(0x40F, 64), {{1, 1}}), {1, 0, 0, 1, 2}),
         reals(sentPts(r = sent(0x40F, 64), {{12, 23}}), {2, 0, 0, 3, 6})},
        {"closed arc by centre", reals(pts(r = record(0x410, 66), {{1, 1}}), {1, 0, 0, 1, 2}).u16(1),
         reals(sentPts(r = sent(0x410, 66), {{12, 23}}), {2, 0, 0, 3, 6}).i16(1)},
        {"ellipse: the diameter ends as points", pts(r = record(0x411, 72), {{1, 1}, {2, 1}, {1, 2}}),
         sentPts(r = sent(0x411, 72), {{12, 23}, {14, 23}, {12, 26}})},
        {"elliptical arc", reals(pts(r = record(0x412, 104), {{1, 1}, {2, 1}, {1, 2}}), {1, 0, 0, 1}),
         reals(sentPts(r = sent(0x412, 104), {{12, 23}, {14, 23}, {12, 26}}), {2, 0, 0, 3})},
        {"closed elliptical arc", reals(pts(r = record(0x413, 106), {{1, 1}, {2, 1}, {1, 2}}), {1, 0, 0, 1}).u16(0),
         reals(sentPts(r = sent(0x413, 106), {{12, 23}, {14, 23}, {12, 26}}), {2, 0, 0, 3}).i16(0)},
        // The shape [[m0, m2], [m3, m1]] maps the unit circle onto the
        // ellipse: its columns (m0, m3) and (m2, m1) move as vectors.
        {"three-point elliptical arc: the shape's columns as vectors",
         reals(pts(r = record(0x4F6, 104), {{1, 1}, {2, 2}, {3, 1}}), {1, 4, 2, 3}),
         reals(sentPts(r = sent(0x4F6, 104), {{12, 23}, {14, 26}, {16, 23}}), {2, 12, 4, 9})},
    };
    for (const ForwardCase &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.rec);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
    }
}

// A scale has no terms off the diagonal, so the test above cannot tell whether the handler uses
// them. A quarter turn has nothing else: (x, y) goes to (-y, x), and a shape whose rows were moved
// instead of its columns would come out different.
TEST_F(ConicPrimitivesTest, TheShapeOfAThreePointEllipticalArcTurnsWithTheTransform) {
    driverDraws(kAll);
    transform(0, -1, 0, 1, 0, 0);  // a quarter turn
    Bytes rec = record(0x4F6, 104);
    run(reals(pts(rec, {{0, 0}, {1, 0}, {0, 1}}), {1, 4, 2, 3}));
    // M S = [[0, -1], [1, 0]] [[1, 2], [3, 4]] = [[-3, -4], [1, 2]]: m0 -3, m1 2, m2 -4, m3 1.
    Bytes expected = sent(0x4F6, 104);
    sentPts(expected, {{0, 0}, {0, 1}, {-1, 0}});
    EXPECT_TRUE(reals(expected, {-3, 2, -4, 1}).matches(sentSinceRun()));
}

TEST_F(ConicPrimitivesTest, TheCurrentPositionFollowsEachConicsBits) {
    driverDraws(kAll);
    struct Case {
        const char *name;
        Bytes rec;
        // EMUL_CP_START_AT_CURRENT puts the position in place of the first point or centre, and
        // EMUL_CP_STORE_LAST moves the position to the end of an open arc. The circle and the
        // closed arcs in the table leave it where it was.
        uint16_t mode;
        P after;
        P firstSent;  // the first point (or centre) the driver receives
    };
    const P current{-7, -8};
    Bytes r;
    // The first row ends at the centre plus the radius times the end vector: (5 + 10 * 0.6, 5 + 10
    // * 0.8) = (11, 13). The second has the start bit alone, so the centre becomes (-7, -8) and
    // nothing is stored afterwards. In the last row both bits act: the first point becomes (-7,
    // -8) and the position moves to (3, 1).
    const Case cases[] = {
        {"arc by centre ends on its radius along the end vector",
         reals(pts(r = record(0x40F, 64), {{5, 5}}), {1, 0, 0.6, 0.8, 10}), EMUL_CP_STORE_LAST, {11, 13}, {5, 5}},
        {"arc by centre starts at the position", reals(pts(r = record(0x40F, 64), {{5, 5}}), {1, 0, 0, 1, 10}),
         EMUL_CP_START_AT_CURRENT, current, current},
        {"three-point arc ends at its third point", pts(r = record(0x40D, 72), {{1, 1}, {2, 2}, {3, 1}}),
         EMUL_CP_STORE_LAST, {3, 1}, {1, 1}},
        {"a closed three-point arc does not move it", pts(r = record(0x40E, 74), {{1, 1}, {2, 2}, {3, 1}}).u16(1),
         EMUL_CP_STORE_LAST, current, {1, 1}},
        {"circle starts at the position", reals(pts(r = record(0x40C, 32), {{1, 2}}), {5}),
         EMUL_CP_START_AT_CURRENT | EMUL_CP_STORE_LAST, current, current},
        {"a closed elliptical arc ignores the mode",
         reals(pts(r = record(0x413, 106), {{1, 1}, {2, 1}, {1, 2}}), {1, 0, 0, 1}).u16(0),
         EMUL_CP_START_AT_CURRENT | EMUL_CP_STORE_LAST, current, {1, 1}},
        {"three-point elliptical arc", reals(pts(r = record(0x4F6, 104), {{1, 1}, {2, 2}, {3, 1}}), {1, 1, 0, 0}),
         EMUL_CP_START_AT_CURRENT | EMUL_CP_STORE_LAST, {3, 1}, current},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->currentPosition.mode = c.mode;
        e_->currentPosition.position = Vfvpoint{current.x, current.y, 1, {}};
        run(c.rec);
        // The tolerance is for the products with 0.6 and 0.8, which have no exact binary form. The
        // points sent are compared exactly further down, as no transform touches them.
        EXPECT_NEAR(e_->currentPosition.position.x, c.after.x, 1e-12);
        EXPECT_NEAR(e_->currentPosition.position.y, c.after.y, 1e-12);
        const auto got = twem_test::driverElements(driver_.writes(), mark_);
        ASSERT_EQ(got.size(), 1u);
        double first[2];
        std::memcpy(first, got[0].operands.data(), sizeof first);
        EXPECT_EQ(first[0], c.firstSent.x);
        EXPECT_EQ(first[1], c.firstSent.y);
    }
}

TEST_F(ConicPrimitivesTest, AnOpenEllipticalArcLeavesThePositionAtTheEndOfItsFlattenedArc) {
    driverDraws(kAll);
    e_->currentPosition.mode = EMUL_CP_STORE_LAST;
    const uint32_t resolution = e_->support->word[CGI_SUP_RESOLUTION];
    // Centre (100, 100), a = (50, 0), b = (20, 30): a skewed ellipse; from
    // the direction (1, 0) to the direction (0, 1).
    Bytes rec = record(0x412, 104);
    run(reals(pts(rec, {{100, 100}, {150, 100}, {120, 130}}), {1, 0, 0, 1}));
    const Vfvpoint q = e_->currentPosition.position;
    // On the ellipse: |[a b]^-1 (q - O)| = 1 within the stored constants.
    const double dx = q.x - 100, dy = q.y - 100, det = 50 * 30 - 20 * 0;
    const double u = (30 * dx - 20 * dy) / det, v = (-0 * dx + 50 * dy) / det;
    EXPECT_NEAR(std::hypot(u, v), 1.0, 7e-4);
    // Along the end vector, up from the centre.
    EXPECT_NEAR(std::atan2(dy, dx), M_PI / 2, 2e-3);
    EXPECT_EQ(e_->support->word[CGI_SUP_RESOLUTION], resolution)
        << "the driver's resolution is back";
}

TEST_F(ConicPrimitivesTest, ConicsTheDriverCannotDrawAreEmulatedTheEllipseWhateverThe3DEllipseWordSays) {
    driverDraws(0);
    Bytes r;
    const struct {
        const char *name;
        Bytes rec;
        uint32_t word77;
    } cases[] = {
        {"circle", reals(pts(r = record(0x40C, 32), {{100, 100}}), {50}), kAll},
        {"three-point arc", pts(r = record(0x40D, 72), {{0, 0}, {50, 50}, {100, 0}}), kAll},
        {"closed arc by centre", reals(pts(r = record(0x410, 66), {{100, 100}}), {1, 0, 0, 1, 50}).u16(0), kAll},
        {"ellipse, 3D ellipses drawn", pts(r = record(0x411, 72), {{100, 100}, {150, 100}, {100, 130}}), kAll},
        {"ellipse, 3D ellipses not drawn", pts(r = record(0x411, 72), {{100, 100}, {150, 100}, {100, 130}}), 0},
        {"elliptical arc", reals(pts(r = record(0x412, 104), {{100, 100}, {150, 100}, {100, 130}}), {1, 0, 0, 1}),
         kAll},
    };
    // Runs parallel to cases, entry by entry, which is why 0x411 stands twice. A row added or
    // moved there needs the same change here.
    const int32_t own[] = {0x40C, 0x40D, 0x410, 0x411, 0x411, 0x412};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        e_->support->word[77] = cases[i].word77;
        run(cases[i].rec);
        const auto got = twem_test::driverElements(driver_.writes(), mark_);
        // Other elements may come along with the shape, so one drawing element anywhere in the
        // output is enough.
        bool drawn = false;
        for (const auto &element : got) {
            EXPECT_NE(element.code, own[i]) << "not the conic itself";
            drawn |= element.code == 0x401 || element.code == 0x407 || element.code == 0x408 ||
                     element.code == 0x40A;
        }
        EXPECT_TRUE(drawn) << "drawn as lines, polygons or Bezier curves";
    }
}

TEST_F(ConicPrimitivesTest, RecordsTooShortForTheirOperandsAreIgnoredWithAnError) {
    // The conics are drawable here, so a handler that went on with a short record would forward an
    // element, and the check for an empty stream would catch it.
    driverDraws(kAll);
    // The sizes add up from 24 bytes a point, 8 a real and 2 for the closing value: a closed
    // elliptical arc, 0x413, needs 3 * 24 + 4 * 8 + 2 = 106.
    const struct {
        int32_t code;
        uint32_t needed;
    } cases[] = {{0x40C, 32}, {0x40D, 72}, {0x40E, 74}, {0x40F, 64}, {0x410, 66},
                 {0x411, 72}, {0x412, 104}, {0x413, 106}, {0x4F6, 104}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        takeProducerError();
        Bytes rec = record(c.code, c.needed - 1);
        run(rec.zeros(c.needed - 1));
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
        EXPECT_TRUE(sentSinceRun().empty());
    }
}

TEST_F(ConicPrimitivesTest, TheDriverKeepsItsAttributesAfterEmulatedArcs) {
    driverDraws(0);
    // The red byte alone tells the colours apart: 200 for 0x504, 100 for 0x51D and 50 for 0x517. A
    // colour put back into the wrong group would therefore show.
    const auto colour = [](int32_t code, uint8_t red) {
        return record(code, 24).u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).u8(red).u8(0).u8(0).u8(0);
    };
    run(colour(0x504, 200));
    run(record(0x503, 8).f64(3.0));
    run(colour(0x51D, 100));
    run(record(0x51C, 8).f64(2.0));
    run(record(0x516, 2).u16(1));
    run(colour(0x517, 50));
    // Folds everything written so far into the state the driver is left with, so it must come
    // after the last attribute and before the first arc.
    const twem_test::DriverAttributes before = twem_test::foldAttributes(driver_.writes());
    Bytes r;
    const Bytes arcs[] = {
        reals(pts(r = record(0x40C, 32), {{100, 100}}), {50}),
        reals(pts(r = record(0x410, 66), {{100, 100}}), {1, 0, 0, 1, 50}).u16(0),
        reals(pts(r = record(0x413, 106), {{100, 100}, {150, 100}, {120, 130}}), {1, 0, 0, 1}).u16(1),
        pts(r = record(0x40D, 72), {{0, 0}, {50, 50}, {100, 0}}),
    };
    for (const Bytes &arc : arcs) {
        run(arc);
        // Checked after each arc against the one state from before them all, so a change left by
        // one arc cannot be hidden by a later one.
        EXPECT_TRUE(twem_test::sameAttributesAsBefore(before, twem_test::foldAttributes(driver_.writes())));
    }
}

TEST_F(ConicPrimitivesTest, OnceTheReusableBlocksHaveGrownEmulatedConicsAllocateNothing) {
    driverDraws(0);
    // Curves and figures are switched off as well, so the driver offers no shortcut and the conics
    // have to be built in the emulator's own blocks.
    e_->support->word[CGI_SUP_POLY_BEZIER] = 0;
    e_->support->word[CGI_SUP_FIGURES] = 0;
    Bytes r;
    const Bytes conics[] = {
        reals(pts(r = record(0x40C, 32), {{100, 100}}), {50}),
        pts(r = record(0x40D, 72), {{0, 0}, {50, 50}, {100, 0}}),
        reals(pts(r = record(0x410, 66), {{100, 100}}), {1, 0, 0, 1, 50}).u16(0),
        pts(r = record(0x411, 72), {{100, 100}, {150, 110}, {90, 130}}),
        reals(pts(r = record(0x412, 104), {{100, 100}, {150, 110}, {90, 130}}), {1, 0, -1, 0}),
        reals(pts(r = record(0x4F6, 104), {{0, 0}, {50, 50}, {100, 0}}), {1, 1, 0, 0}),
    };
    // The first round grows the emulator's reusable blocks and the figure
    // buffer, which stay for the next.
    for (const Bytes &conic : conics) run(conic);
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &failing) {
            // Armed here and not earlier, so that just the repeated round is watched; the round
            // that grows the blocks is free to allocate.
            failing.arm();
            for (const Bytes &conic : conics) run(conic);
            // Disarmed before the checks, since gtest may itself allocate while reporting.
            failing.disarm();
            if (!failing.clean()) { EXPECT_FALSE(failing.reached()) << "a conic allocated"; }
            EXPECT_EQ(takeProducerError(), 0);
        },
        {.scenarioArms = true, .limit = 3});
}

// A picture of conics and markers written by a producer through the
// emulator to a driver that draws none of them: sent as it comes (the
// driver takes colours and fonts as requested), or recorded and replayed
// (it takes them by index only).  Both give the driver the same shapes,
// with the line and fill colours changed at the same places.
class RecordedConicsTest : public twem_test::LeakCheckedTest {
protected:
    std::vector<twem_test::DriverElement> drawPicture(bool recorded) {
        // Conics, markers, curves and figures are all refused, so the shapes reach the driver as
        // point lists by either road. The resolution is the same for both because flattening
        // depends on it and the operands are later compared exactly.
        const auto words = [](CgiSupportBlock *block) {
            block->word[CGI_SUP_RESOLUTION] = 400;
            for (int w : kConicWords) block->word[w] = 0;
            block->word[CGI_SUP_POLYMARKER] = 0;
            block->word[CGI_SUP_POLY_BEZIER] = 0;
            block->word[CGI_SUP_FIGURES] = 0;
        };
        const auto writes = twem_test::pictureWrites(recorded, words, [&](CGIHANDLE h) { writeConics(h, recorded); });
        std::vector<twem_test::DriverElement> drawn;
        for (const twem_test::DriverElement &e : twem_test::driverElements(writes))
            if (twem_test::isPointList(e.code) || e.code == 0x504 || e.code == 0x517) drawn.push_back(e);
        return drawn;
    }

    static void writeConics(CGIHANDLE h, bool recorded) {
        const auto extent = twem_test::vdc16({0, 0, 1000, 1000});
        const auto centre = twem_test::intPointSlots({{500, 500}});
        const auto radius = twem_test::vdc16({120});
        const auto three = twem_test::intPointSlots({{100, 100}, {200, 200}, {300, 100}});
        const auto vectors = twem_test::vdc16({1, 0, 0, 1});
        // Measured from the centre (500, 500) the diameter ends are (150, 50) and (-50, 200),
        // which are not at right angles, so the ellipse is a skewed one.
        const auto diameters = twem_test::intPointSlots({{650, 550}, {450, 700}});
        const auto positions = twem_test::intPointSlots({{50, 900}, {150, 900}});
        const auto size = twem_test::vdc16({40});
        CgiIntSlot ring{}, cross{};
        ring.i16 = -4;
        cross.i16 = 5;
        C_OpenDevice(h, "conics");
        C_BeginPic(h, "one");
        CSetVDCExtent(h, extent.data());
        C_BeginPicBody(h);
        // Asked while the picture body is open, as the buffering mode tells the two roads apart.
        // Without it a picture that was never recorded would still compare equal to the direct
        // one.
        EXPECT_EQ(lpEmulData->buffering.mode != EMUL_BUF_IDLE, recorded) << "the picture is recorded";
        CCirc(h, centre.data(), radius.data());
        CCircArc3Pt(h, three.data());
        CCircArcCtrClose(h, centre.data(), vectors.data(), radius.data(), 0);
        CEllip(h, centre.data(), diameters.data());
        CEllipArc(h, centre.data(), diameters.data(), vectors.data());
        CSetMarkerSize(h, size.data());
        CSetMarkerType(h, &ring);
        CMarker(h, 2, positions.data());
        // The type changes between two calls with the same positions, so a replay that lost the
        // order of attributes and shapes would draw the wrong markers.
        CSetMarkerType(h, &cross);
        CMarker(h, 2, positions.data());
        C_EndPic(h);
        C_CloseDevice(h);
    }
};

TEST_F(RecordedConicsTest, ARecordedPictureOfConicsAndMarkersReplaysIntoTheSameStreamAsTheDirectRoad) {
    const std::vector<twem_test::DriverElement> direct = drawPicture(false);
    const std::vector<twem_test::DriverElement> replayed = drawPicture(true);
    // Two empty streams would be equal as well, so a minimum number of elements is asked for
    // first.
    ASSERT_GT(direct.size(), 10u);
    ASSERT_EQ(replayed.size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i) {
        SCOPED_TRACE(i);
        // Codes are compared for the colours too, which pins each change of colour to its place
        // between the shapes.
        EXPECT_EQ(replayed[i].code, direct[i].code);
        // Colours go by index to the recording driver: only their place is
        // compared.
        if (twem_test::isPointList(direct[i].code)) { EXPECT_TRUE(replayed[i].operands == direct[i].operands); }
    }
}

}  // namespace
