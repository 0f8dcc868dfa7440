// The 3D set-up and shared 3D geometry: INIT 3D marks the picture and
// reaches the driver; the perpendicular vector's order of rows; a circle's
// diameter ends; the plane frame of an ellipse; ellipses flattened on their
// curve, shrunk ones as copies of the centre; the 2D extent of a box.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "emulator/curves/curves_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"

namespace {

using twem_test::point3D;
using twem_test::driverElements;

struct V3 {
    double x, y, z;
};


double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(Setup3DTable, TheTableGivesInit3DItsHandler) { twem_test::expectHandlerRows({{0x0F4, "emd_init3d"}}); }

TEST(CreatePvTest, TheFirstRowWhoseMagnitudeOrderHoldsGivesTheVector) {
    struct Case {
        V3 v, out;
    };
    const Case cases[] = {
        {{0, 0, 1}, {-1, 0, 0}},    // the fifth row is the first that holds
        {{1, 0, 0}, {0, -1, 0}},    // first row
        {{1, 1, 1}, {1, -1, 0}},    // every row holds: the first wins
        {{3, 1, 2}, {2, 0, -3}},    // |x| >= |z| >= |y|
        {{1, 3, 0}, {-3, 1, 0}},    // |y| >= |x| >= |z|
        {{0, 3, 1}, {0, 1, -3}},    // |y| >= |z| >= |x|
        {{1, 0, 3}, {-3, 0, 1}},    // |z| >= |x| >= |y|
        {{0, 1, 3}, {0, -3, 1}},    // |z| >= |y| >= |x|
        {{-2, 5, -7}, {0, 7, 5}},   // magnitudes decide, signs are carried
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
        const double v[3] = {c.v.x, c.v.y, c.v.z};
        double out[3] = {9, 9, 9};
        CreatePv(v, out);
        EXPECT_DOUBLE_EQ(out[0], c.out.x);
        EXPECT_DOUBLE_EQ(out[1], c.out.y);
        EXPECT_DOUBLE_EQ(out[2], c.out.z);
        EXPECT_DOUBLE_EQ(dot(v, out), 0.0);
    }
}

TEST(CreatePvTest, AVectorWithANonNumberGivesTheZeroVector) {
    const double v[3] = {NAN, 1.0, 2.0};
    double out[3] = {9, 9, 9};
    CreatePv(v, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
}

TEST(CircleDiametersTest, TheEndsLieAtTheRadiusAlongThePerpendicularAndTheNormalCrossIt) {
    const Vfvpoint3D c = point3D(1, 2, 3);
    const double normal[3] = {0, 0, 4};
    Vfvpoint3D out[2] = {};
    GetCircleCdps3D(&c, normal, 2.0, out);
    // u = CreatePv(n) = (-4, 0, 0) -> (-1, 0, 0); v = n x u = (0, -16, 0) -> (0, -1, 0).
    EXPECT_DOUBLE_EQ(out[0].x, -1.0);
    EXPECT_DOUBLE_EQ(out[0].y, 2.0);
    EXPECT_DOUBLE_EQ(out[0].z, 3.0);
    EXPECT_DOUBLE_EQ(out[1].x, 1.0);
    EXPECT_DOUBLE_EQ(out[1].y, 0.0);
    EXPECT_DOUBLE_EQ(out[1].z, 3.0);

    // A slanted normal: both ends at the radius, at right angles to the
    // normal and to each other.
    const double slanted[3] = {1, -2, 2};
    GetCircleCdps3D(&c, slanted, 3.0, out);
    double a[3] = {out[0].x - 1, out[0].y - 2, out[0].z - 3};
    double b[3] = {out[1].x - 1, out[1].y - 2, out[1].z - 3};
    EXPECT_NEAR(std::sqrt(dot(a, a)), 3.0, 1e-12);
    EXPECT_NEAR(std::sqrt(dot(b, b)), 3.0, 1e-12);
    EXPECT_NEAR(dot(a, slanted), 0.0, 1e-12);
    EXPECT_NEAR(dot(b, slanted), 0.0, 1e-12);
    EXPECT_NEAR(dot(a, b), 0.0, 1e-12);
}

TEST(CircleDiametersTest, AZeroNormalPutsBothEndsOnTheCentre) {
    const Vfvpoint3D c = point3D(1, 2, 3);
    const double zero[3] = {0, 0, 0};
    Vfvpoint3D out[2] = {};
    GetCircleCdps3D(&c, zero, 5.0, out);
    for (const Vfvpoint3D &p : out) {
        EXPECT_EQ(p.x, 1.0);
        EXPECT_EQ(p.y, 2.0);
        EXPECT_EQ(p.z, 3.0);
    }
}

TEST(EllipseFrameTest, TheFrameHasItsOriginAtTheCentreXTowardsTheFirstEndAndYAwayFromTheSecond) {
    const Vfvpoint3D c = point3D(1, 1, 1);
    const Vfvpoint3D d[2] = {point3D(3, 1, 1), point3D(1, 1, 4)};
    double m[16];
    ASSERT_EQ(GetEllipse2DMatrix(d, &c, m), 1);
    // a = (1, 0, 0); z = a x b normalised = (0, -1, 0); y = a x z = (0, 0, -1).
    const double expected[16] = {1, 0, 0, -1, 0, 0, -1, 1, 0, -1, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;
}

TEST(EllipseFrameTest, ParallelOrZeroHalfDiametersSpanNoPlaneAndGiveTheIdentity) {
    const Vfvpoint3D c = point3D(1, 1, 1);
    const Vfvpoint3D cases[][2] = {
        {point3D(3, 1, 1), point3D(5, 1, 1)},   // parallel
        {point3D(3, 3, 3), point3D(0, 0, 0)},   // opposite
        {point3D(1, 1, 1), point3D(1, 4, 1)},   // first end on the centre
    };
    for (const auto &d : cases) {
        double m[16];
        EXPECT_EQ(GetEllipse2DMatrix(d, &c, m), 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    }
}

class EllipseFlatteningTest : public twem_test::EmulatorHostTest {
protected:
    std::vector<Vfvpoint3D> flatten(const Vfvpoint3D &c, const Vfvpoint3D *d, double step) {
        EmBuff &buffer = e_->pointBuffers[EmWorkBuff];
        const int32_t n = EmulateEllipse3D(&c, d, step, &buffer);
        EXPECT_EQ(static_cast<uint32_t>(n), buffer.count);
        const auto *p = static_cast<const Vfvpoint3D *>(buffer.data);
        return std::vector<Vfvpoint3D>(p, p + buffer.count);
    }
};

TEST_F(EllipseFlatteningTest, AShrunkEllipseGivesCopiesOfTheCentreCountedFromTheTruncatedTurn) {
    const Vfvpoint3D c = point3D(2, 3, 4);
    struct Case {
        const char *name;
        Vfvpoint3D d[2];
        double step;
        size_t copies;
    };
    const Case cases[] = {
        // roundd(6.283 / 0.2) copies.
        {"first end on the centre, step 0.2", {point3D(2, 3, 4.000005), point3D(7, 3, 4)}, 0.2, 31},
        {"second end on the centre, step 0.0", {point3D(7, 3, 4), point3D(2.000009, 3, 4)}, 0.0, 1},
        {"parallel diameters, step 0.2", {point3D(5, 3, 4), point3D(8, 3, 4)}, 0.2, 31},
        {"parallel diameters, step 0.5", {point3D(5, 3, 4), point3D(-1, 3, 4)}, 0.5, 13},  // roundd(12.566)
        {"a tiny step is bounded by the arc buffer", {point3D(2, 3, 4), point3D(7, 3, 4)}, 1e-12,
         e_->work[EMUL_ARC_BUFFER].capacity / sizeof(Vfvpoint)},
        {"a negative step gives one copy", {point3D(2, 3, 4), point3D(7, 3, 4)}, -0.2, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Vfvpoint3D> points = flatten(c, k.d, k.step);
        ASSERT_EQ(points.size(), k.copies);
        for (const Vfvpoint3D &p : points) {
            EXPECT_EQ(p.x, 2.0);
            EXPECT_EQ(p.y, 3.0);
            EXPECT_EQ(p.z, 4.0);
            EXPECT_EQ(p.flag, EM_EDGE_VISIBLE);
        }
    }
}

TEST_F(EllipseFlatteningTest, ATiltedCircleIsFlattenedOntoItsCircleClosedAtItsFirstPoint) {
    const Vfvpoint3D c = point3D(1, 2, 3);
    const double normal[3] = {1, 1, 1};
    Vfvpoint3D d[2];
    GetCircleCdps3D(&c, normal, 3.0, d);
    for (double step : {0.2, 0.0}) {
        SCOPED_TRACE(step);
        const std::vector<Vfvpoint3D> points = flatten(c, d, step);
        ASSERT_GE(points.size(), 8u);
        if (step == 0.2) {
            EXPECT_GE(points.size(), 31u);
        }
        for (const Vfvpoint3D &p : points) {
            const double r[3] = {p.x - 1, p.y - 2, p.z - 3};
            EXPECT_NEAR(std::sqrt(dot(r, r)), 3.0, 1e-9);
            EXPECT_NEAR(dot(r, normal), 0.0, 1e-9);
            EXPECT_EQ(p.flag, EM_EDGE_VISIBLE);
        }
        EXPECT_NEAR(points.front().x, points.back().x, 1e-9);
        EXPECT_NEAR(points.front().y, points.back().y, 1e-9);
        EXPECT_NEAR(points.front().z, points.back().z, 1e-9);
    }
}

TEST_F(EllipseFlatteningTest, AnUprightEllipseIsThe2DArcOfItsPlaneFramePutBackIntoItsPlane) {
    // Semi-axes 4 along x and 2 along z, in the plane y = -1.  Its frame
    // (x towards the first end, y away from the second) maps (x, y, z) to
    // (x, -z, y + 1): the 2D generator draws the diameter ends (4, 0) and
    // (0, -2), and each of its points (u, v) comes back as (u, -1, -v).
    const Vfvpoint3D c = point3D(0, -1, 0);
    const Vfvpoint3D d[2] = {point3D(4, -1, 0), point3D(0, -1, 2)};
    for (double step : {0.2, 0.0}) {
        SCOPED_TRACE(step);
        Vfvpoint c2{}, d2[2] = {}, vectors[2] = {};
        d2[0].x = 4;
        d2[1].y = -2;
        vectors[0].y = vectors[1].y = 100;
        const int32_t n = em_eapts(&c2, d2, vectors, 1, step);
        ASSERT_GT(n, 8);
        const auto *arc = reinterpret_cast<const Vfvpoint *>(e_->work[EMUL_ARC_BUFFER].data);
        const std::vector<Vfvpoint> expected(arc, arc + n);

        const std::vector<Vfvpoint3D> points = flatten(c, d, step);
        ASSERT_EQ(points.size(), expected.size());
        for (size_t k = 0; k < points.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(points[k].x, expected[k].x, 1e-12);
            EXPECT_NEAR(points[k].y, -1.0, 1e-12);
            EXPECT_NEAR(points[k].z, -expected[k].y, 1e-12);
        }
    }
}

TEST_F(EllipseFlatteningTest, StorageThatRunsOutGivesNoPointsAndError300NeverPlaneCoordinates) {
    const Vfvpoint3D c = point3D(0, -1, 0);
    const Vfvpoint3D d[2] = {point3D(4, -1, 0), point3D(0, -1, 2)};
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            EmBuff buffer{};
            run.arm();
            const int32_t n = EmulateEllipse3D(&c, d, 0.2, &buffer);
            run.disarm();
            if (run.clean()) {
                EXPECT_GE(n, 31);
                EXPECT_EQ(takeProducerError(), 0);
            } else if (run.reached()) {
                EXPECT_EQ(n, 0);
                EXPECT_EQ(buffer.count, 0u);
                EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
            }
            // Whatever was drawn lies in the ellipse's plane.
            for (uint32_t k = 0; k < buffer.count; ++k)
                EXPECT_NEAR(static_cast<const Vfvpoint3D *>(buffer.data)[k].y, -1.0, 1e-12);
            if (buffer.data != nullptr) qorPtrGlobalFree(buffer.data);
        },
        {.scenarioArms = true});
}

TEST(BoxExtentTest, TheExtentIsThatOfTheEnlargedCornersAndTheBoxStaysAsItWas) {
    struct Case {
        const char *name;
        double zMin, zMax;
        double m[16];
        double lo[2], hi[2];
    };
    const Case cases[] = {
        {"identity", 0, 10, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {-0.1, -0.1}, {10.1, 10.1}},
        // x' = z + 5, y' = -x: the z range (-2.22 to 20.22 enlarged) lands
        // on x, the mirrored x range on y.
        {"turned and moved", -2, 20, {0, 0, 1, 5, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, {2.78, -10.1}, {25.22, 0.1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two 32-byte records: x, y, z and a fourth double (here the edge
        // flag slots of two 3D points).
        Vfvpoint3D box[2] = {point3D(0, 0, c.zMin), point3D(10, 10, c.zMax)};
        box[0].flag = 7;
        box[1].flag = 9;
        const Vfvpoint3D before[2] = {box[0], box[1]};
        Vfvpoint extent[2] = {};
        extent[0].flag = extent[1].flag = 0x55;
        Make2DExtent(box, extent, c.m);
        EXPECT_NEAR(extent[0].x, c.lo[0], 1e-12);
        EXPECT_NEAR(extent[0].y, c.lo[1], 1e-12);
        EXPECT_NEAR(extent[1].x, c.hi[0], 1e-12);
        EXPECT_NEAR(extent[1].y, c.hi[1], 1e-12);
        EXPECT_EQ(extent[0].flag, 0x55);
        EXPECT_EQ(extent[1].flag, 0x55);
        EXPECT_EQ(std::memcmp(box, before, sizeof box), 0);
    }
}

class Init3DTest : public twem_test::EmulatorHostTest {};

TEST_F(Init3DTest, Init3DMarksThePictureAs3DAndReachesTheDriver) {
    ASSERT_EQ(e_->flags3D.content3D, 0u);
    markDriver();
    C_Init3D(h_);
    EXPECT_EQ(e_->flags3D.content3D, 1u);
    const auto got = driverElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0x0F4);
    EXPECT_TRUE(got[0].operands.empty());
}

}  // namespace
