// The polymarker handlers: their table rows; a driver that draws markers
// gets them with their positions transformed; the current position's bits;
// a length that is not a multiple of a point; the emulated road; 3D
// markers sent to a driver that draws 3D, or built as shapes around their
// untransformed positions at the size the marker-size mode gives.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "emulator/core/scratch_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"
#include "support/projected_scene.h"

namespace {

using twem_test::Bytes;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::record;
using twem_test::samePoints;
using twem_test::SentElement;
using twem_test::sentElements;

TEST(MarkerPrimitivesTable, TheTableGivesPolymarkerItsHandler) {
    twem_test::expectHandlerRows({{0x403, "emd_pm"}, {0x4E8, "emd_pm3d"}});
}

// Adds to the emulator host the transform stack and the record builders these tests share. Records
// go in through run(), and the checks read what the driver received from mark_ on.
class MarkerPrimitivesTest : public twem_test::EmulatorHostTest {
protected:
    // The nodes pushed by translate() hang on the stack inside e_, so they are destroyed here
    // first, while e_ is still in place, and only then does the base class tear down.
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
    // Pushes a 2D translation onto the modelling stack. In a 2D record the offsets sit at m[2] and
    // m[6], the third column, and not in the fourth. A 3D point passing through it keeps its z,
    // and the offset is not multiplied by z: (1, 2, 3) under (100, 50) becomes (101, 52, 3), as
    // the 3D test below expects.
    void translate(double tx, double ty) {
        TranRecord r{};
        r.dim = TRAN_DIM_2D;
        r.kind = TRAN_KIND_TRANSLATION;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
        r.m[2] = tx;
        r.m[6] = ty;
        TranStackNewNode(&e_->tranStack, &r, 1, 0);
    }
    // Builds a polymarker record whose stated length includes the extra bytes, so the handler has
    // to work out the number of points itself. Two points and 20 extra bytes give 68, which holds
    // two whole points of 24 and a remainder that must not count as a third.
    static Bytes markers(const Pts &points, uint32_t extra = 0) {
        Bytes rec = record(0x403, static_cast<uint32_t>(24 * points.size()) + extra);
        for (const Pt &p : points) rec.point20(p.x, p.y);
        return rec.zeros(extra);
    }
    std::vector<SentElement> drawn() const { return sentElements(driver_.writes(), mark_); }
};

// The positions of a POLYMARKER the driver received: 24-byte points.
Pts positionsOf(const std::vector<uint8_t> &operands) {
    Pts out;
    // Only whole 24-byte groups are taken and a shorter tail is dropped. The flag behind the two
    // coordinates is not copied, so it stays 0 in the result.
    for (size_t at = 0; at + 24 <= operands.size(); at += 24) {
        Pt p{};
        std::memcpy(&p.x, operands.data() + at, 8);
        std::memcpy(&p.y, operands.data() + at + 8, 8);
        out.push_back(p);
    }
    return out;
}

// Clears the flags on a copy, so that a comparison through samePoints turns on the coordinates
// alone. Both sides of a comparison have to pass through here.
Pts xy(const Pts &points) {
    Pts out = points;
    for (Pt &p : out) p.flag = 0;
    return out;
}

TEST_F(MarkerPrimitivesTest, ADriverThatDrawsMarkersGetsThePositionsTransformedAndThePositionBitsApplied) {
    e_->support->word[CGI_SUP_POLYMARKER] = 0xFFFFFFFFu;
    // The positions used below, (1, 2) and (3, 4), come out as (101, 52) and (103, 54), so an
    // untransformed point can't be mistaken for a transformed one.
    translate(100, 50);
    struct Case {
        const char *name;
        uint16_t mode;
        uint32_t extra;  // bytes behind the points, not a whole point
        Pts sent;
        Pt positionAfter;
    };
    // The current position is taken as already transformed. With the start bit the driver gets
    // (-7, -8) as it stands and not (93, 42), and with the store bit the position kept is the
    // transformed (103, 54).
    const Pt current{-7, -8};
    const Case cases[] = {
        {"no bits", 0, 0, {{101, 52}, {103, 54}}, current},
        {"starts at the current position", EMUL_CP_START_AT_CURRENT, 0, {{-7, -8}, {103, 54}}, current},
        {"keeps the last as the position", EMUL_CP_STORE_LAST, 0, {{101, 52}, {103, 54}}, {103, 54}},
        {"trailing bytes are not read", 0, 20, {{101, 52}, {103, 54}}, current},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->currentPosition.mode = c.mode;
        // Set afresh for each case, because the case that stores the last point overwrites it and
        // the next case expects (-7, -8) again.
        e_->currentPosition.position = Vfvpoint{current.x, current.y, 1, {}};
        const std::vector<uint8_t> after = run(markers({{1, 2}, {3, 4}}, c.extra));
        const auto got = twem_test::driverElements(driver_.writes(), mark_);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, 0x403);
        EXPECT_TRUE(samePoints(xy(c.sent), xy(positionsOf(got[0].operands))));
        EXPECT_EQ(e_->currentPosition.position.x, c.positionAfter.x);
        EXPECT_EQ(e_->currentPosition.position.y, c.positionAfter.y);
        // The element keeps the transformed positions, not the current one.
        double x0;
        // The first point's x lies at byte 16 of the record as run() gives it back. In the
        // start-at-current case the driver sees -7 there while the record itself still holds 101,
        // so the replacement must not be written into the record.
        std::memcpy(&x0, after.data() + 16, sizeof x0);
        EXPECT_EQ(x0, 101.0);
    }
}

// With the support word at 0 the polymarker itself must not go out. The cross is defined around
// 128 with arms reaching 100 units each way, and size 200 maps that 200-unit width one to one, so
// a marker at (500, 500) spans 400 to 600 on both axes.
TEST_F(MarkerPrimitivesTest, AMarkerTheDriverCannotDrawBecomesItsShape) {
    e_->support->word[CGI_SUP_POLYMARKER] = 0;
    e_->vdcExtent[1] = EmulPoint3{1000, 1000, 0};
    // The marker's type and size are attributes kept by the emulator, so both records have to run
    // before the marker that uses them.
    run(record(0x506, 4).i32(5));       // the diagonal cross
    run(record(0x507, 8).f64(200.0));
    run(markers({{500, 500}}));
    std::vector<SentElement> lines;
    for (const SentElement &element : drawn())
        if (element.code == 0x401) lines.push_back(element);
    // One polyline for each stroke, in the order of the shape's definition: the falling diagonal
    // from (400, 600) first, then the rising one from (400, 400). Checked with an assertion
    // because both entries are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(samePoints(xy({{400, 600}, {600, 400}}), xy(lines[0].points)));
    EXPECT_TRUE(samePoints(xy({{400, 400}, {600, 600}}), xy(lines[1].points)));
    for (const SentElement &element : drawn()) EXPECT_NE(element.code, 0x403);
}

// A 3D point takes 32 bytes: three doubles, a 16-bit flag and six bytes of padding. The length in
// the header is worked out from that size.
Bytes markers3D(const std::vector<std::array<double, 3>> &points) {
    Bytes rec = record(0x4E8, static_cast<uint32_t>(32 * points.size()));
    for (const auto &p : points) rec.f64(p[0]).f64(p[1]).f64(p[2]).u16(1).zeros(6);
    return rec;
}

TEST_F(MarkerPrimitivesTest, A3DDriverGetsThe3DMarkersTransformed) {
    e_->support->word[CGI_SUP_POLYMARKER] = 0xFFFFFFFFu;
    // Both settings are needed for this road: the support word says that markers are drawn, this
    // flag that 3D elements are taken. With the word at 0 the markers become shapes, as the next
    // test shows.
    e_->flags3D.driverDoes3D = 1;
    translate(100, 50);
    run(markers3D({{1, 2, 3}, {4, 5, 6}}));
    const auto got = twem_test::driverElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0x4E8);
    ASSERT_EQ(got[0].operands.size(), 2 * 32u) << "two 3D points of 32 bytes";
    const double expected[2][3] = {{101, 52, 3}, {104, 55, 6}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) {
            double v;
            // Points are 32 bytes apart and coordinates 8, so the second point's y is read at byte
            // 40. The size check above keeps these reads inside the operands.
            std::memcpy(&v, got[0].operands.data() + 32 * i + 8 * k, sizeof v);
            EXPECT_EQ(v, expected[i][k]) << "point " << i << " coordinate " << k;
        }
}

TEST_F(MarkerPrimitivesTest, Emulated3DMarkersAreShapesAroundTheUntransformedPositionsDrawnThroughThe3DOutput) {
    e_->support->word[CGI_SUP_POLYMARKER] = 0;
    // The sides differ so that the two scaled modes can be told apart: the larger side gives 2000
    // / 100 = 20 and the height 1000 / 100 = 10, which turns a size of 3 into 60 or 30.
    e_->vdcExtent[1] = EmulPoint3{2000, 1000, 0};
    // An identity view leaves x and y unchanged on the way from 3D to 2D, so both kinds of driver
    // can be compared with the same expected points.
    twem_test::setDrawingViews(e_, {{twem_test::kIdentity}});
    translate(100, 50);
    run(record(0x506, 4).i32(5));  // the diagonal cross: 28,228 228,28 28,28 228,228
    run(record(0x507, 8).f64(3.0));
    struct Case {
        const char *name;
        uint16_t sizeMode;
        uint32_t driverDoes3D;
        double size;
    };
    // The last case repeats mode 1 on a driver that draws 3D: the size stays 3 there and is not
    // multiplied by 20, so the scaling depends on the driver as well as on the mode.
    const Case cases[] = {
        {"scaled mode 1: by the larger side over 100", 1, 0, 3.0 * 20},
        {"scaled mode 2: by the height over 100", 2, 0, 3.0 * 10},
        {"absolute", 0, 0, 3.0},
        {"a driver that draws 3D but no markers: the size as it is", 1, 1, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->attributes.markerSizeSpecMode = c.sizeMode;
        e_->flags3D.driverDoes3D = c.driverDoes3D;
        run(markers3D({{10, 20, 7}}));
        // The cross's two strokes around the position, then through the
        // modelling transforms to the 3D output: a LINE 3D each on a driver
        // that draws 3D, otherwise a POLYLINE each through the view.
        const double s = c.size / 200.0;
        // Entries 0 and 1 are the first stroke, 2 and 3 the second. With size 60 the factor s is
        // 0.3, so the first corner is 10 - 30 = -20 in x and 20 + 30 = 50 in y, and the
        // translation then takes it to (80, 100).
        const double xs[4] = {28, 228, 28, 228}, ys[4] = {228, 28, 28, 228};
        std::vector<Vfvpoint3D> expected(4);
        for (int i = 0; i < 4; ++i) {
            expected[i] = Vfvpoint3D{};
            expected[i].x = 10 + (xs[i] - 128) * s;
            expected[i].y = 20 + (ys[i] - 128) * s;
            expected[i].z = 7.0;
        }
        // The shape is built around the producer's position first and transformed afterwards, so a
        // transform acts on the strokes themselves and not just on their centre.
        TranStackApply3f(&e_->tranStack, expected.data(), 4);
        // (The marker's line attributes go before and after them.)
        std::vector<twem_test::DriverElement> got;
        for (const auto &element : twem_test::driverElements(driver_.writes(), mark_))
            if (element.code == 0x401 || element.code == twem_test::kLine3DCode) got.push_back(element);
        ASSERT_EQ(got.size(), 2u) << "one element a stroke";
        for (size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(got[k].code, c.driverDoes3D != 0 ? twem_test::kLine3DCode : 0x401);
            // A 3D point carries z and takes 32 bytes, a 2D one 24, so the offsets of the second
            // point depend on which element was sent.
            const size_t stride = c.driverDoes3D != 0 ? 32 : 24;
            ASSERT_EQ(got[k].operands.size(), 2 * stride);
            for (size_t i = 0; i < 2; ++i) {
                double x, y, z;
                std::memcpy(&x, got[k].operands.data() + stride * i, 8);
                std::memcpy(&y, got[k].operands.data() + stride * i + 8, 8);
                // Stroke k begins at entry 2 * k of the expected points. The coordinates come out
                // of a multiplication by s, so they are compared within rounding and not bit for
                // bit.
                EXPECT_DOUBLE_EQ(x, expected[2 * k + i].x);
                EXPECT_DOUBLE_EQ(y, expected[2 * k + i].y);
                if (c.driverDoes3D != 0) {
                    // z exists only in the 3D element. It is compared exactly, since the 2D
                    // translation leaves the marker's 7 as it was.
                    std::memcpy(&z, got[k].operands.data() + stride * i + 16, 8);
                    EXPECT_EQ(z, 7.0);
                }
            }
        }
        EXPECT_EQ(e_->pointBuffers[EmObjectBuff].count, 0u) << "drawn and emptied";
    }
}

// Repeats one marker record while failing a different allocation each time. The outcome has to be
// whole: either one element and no error, or no element and the memory error, never a part of the
// markers.
TEST_F(MarkerPrimitivesTest, A3DMarkerWhoseCopyOrSlotsCannotBeHadSendsNothingWithErrorThreeHundred) {
    e_->support->word[CGI_SUP_POLYMARKER] = 0xFFFFFFFFu;
    e_->flags3D.driverDoes3D = 1;
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &failing) {
            // Built before the failures are armed, so that the allocations made by the record
            // builder are not among those that fail.
            const Bytes rec = markers3D({{1, 2, 3}, {4, 5, 6}});
            failing.arm();
            run(rec);
            failing.disarm();
            // The buffers go, so that every run asks for them again.
            freeScratchBlocks(e_);
            EmBuff &copy = e_->pointBuffers[EmObjectBuff];
            if (copy.data != nullptr) qorPtrGlobalFree(copy.data);
            // Emptied after the free so that no pointer to released memory stays in e_; the next
            // run then starts with no buffer and has to allocate.
            copy = EmBuff{};
            const size_t sent = twem_test::driverElements(driver_.writes(), mark_).size();
            const int16_t error = takeProducerError();
            // A run with no failure planned, or one that finished before the planned failure came
            // up, must behave like an ordinary one and send the element.
            if (failing.clean() || !failing.reached()) {
                EXPECT_EQ(sent, 1u);
                EXPECT_EQ(error, 0);
            } else {
                EXPECT_EQ(sent, 0u);
                EXPECT_EQ(error, CGI_ERR_NO_MEMORY);
            }
        },
        {.scenarioArms = true, .limit = 10});
}

}  // namespace
