// Extrusion: point lists moved by the vector, the extruded copy appended
// behind the points (also for the save buffer itself, and refused when
// storage runs out), and the connecting edges as POLYLINE or LINE 3D pairs.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/emulator_host.h"

namespace {

using twem_test::point3D;
using twem_test::driverElements;


// Doubles of an operand list, one after another.
std::vector<double> doublesOf(const std::vector<uint8_t> &operands) {
    std::vector<double> out(operands.size() / 8);
    std::memcpy(out.data(), operands.data(), out.size() * 8);
    return out;
}

class ExtrusionTest : public twem_test::EmulatorHostTest {
protected:
    const std::vector<Vfvpoint3D> square{point3D(0, 0, 1), point3D(2, 0, 1, 0), point3D(2, 2, 1, 3), point3D(0, 2, 1)};

    std::vector<Vfvpoint3D> contents(EmBuff &buffer) {
        const auto *p = static_cast<const Vfvpoint3D *>(buffer.data);
        return std::vector<Vfvpoint3D>(p, p + buffer.count);
    }
    void expectExtruded(EmBuff &buffer, const double *v) {
        const std::vector<Vfvpoint3D> got = contents(buffer);
        ASSERT_EQ(got.size(), 2 * square.size());
        for (size_t k = 0; k < square.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(std::memcmp(&got[k], &square[k], sizeof(Vfvpoint3D)), 0);
            const Vfvpoint3D &b = got[square.size() + k];
            EXPECT_EQ(b.x, square[k].x + v[0]);
            EXPECT_EQ(b.y, square[k].y + v[1]);
            EXPECT_EQ(b.z, square[k].z + v[2]);
            EXPECT_EQ(b.flag, square[k].flag);
        }
    }
};

TEST_F(ExtrusionTest, FourPointsBecomeEightTheCopiesMovedByTheVectorBehindThem) {
    const double v[3] = {0, 0, 5};
    for (EmPointBuffer which : {EmObjectBuff, EmSaveBuff}) {
        SCOPED_TRACE(which);
        EmBuff &buffer = e_->pointBuffers[which];
        ASSERT_EQ(EmBuffData(&buffer, square.data(), 4, sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
        EXPECT_EQ(GetPolyExtrusion(&buffer, v), 1);
        expectExtruded(buffer, v);
    }
}

TEST_F(ExtrusionTest, PointsAreMovedInPlace) {
    std::vector<Vfvpoint3D> points = square;
    const double v[3] = {1.5, -2, 0.25};
    ExtrudePoints(points.data(), 3, v);
    for (size_t k = 0; k < 4; ++k) {
        const double s = k < 3 ? 1 : 0;
        EXPECT_EQ(points[k].x, square[k].x + s * 1.5);
        EXPECT_EQ(points[k].y, square[k].y - s * 2);
        EXPECT_EQ(points[k].z, square[k].z + s * 0.25);
    }
}

TEST_F(ExtrusionTest, StorageThatRunsOutRefusesTheExtrusionWithError300) {
    EmBuff &buffer = e_->pointBuffers[EmObjectBuff];
    ASSERT_EQ(EmBuffData(&buffer, square.data(), 4, sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
    const double v[3] = {0, 0, 5};
    // The save buffer is fresh: its first growth is the allocation that fails.
    twemFailAllocation(1);
    EXPECT_EQ(GetPolyExtrusion(&buffer, v), 0);
    twemFailAllocation(0);
    EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
    const std::vector<Vfvpoint3D> got = contents(buffer);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(std::memcmp(got.data(), square.data(), 4 * sizeof(Vfvpoint3D)), 0);
}

TEST_F(ExtrusionTest, TheEdgesJoinEachPointToItsCopyAsTwoPointLines) {
    // Three front points and their three copies, as the second context's
    // real VDC slots.
    const double front[3][3] = {{0, 0, 0}, {4, 0, 1}, {4, 3, 2}};
    const double v[3] = {1, 2, 3};
    Cvpoint flat[6];
    Cvpoint3D deep[6];
    for (int k = 0; k < 6; ++k) {
        const double *p = front[k % 3];
        const double s = k < 3 ? 0 : 1;
        flat[k].x.f64 = p[0] + s * v[0];
        flat[k].y.f64 = p[1] + s * v[1];
        deep[k].x.f64 = p[0] + s * v[0];
        deep[k].y.f64 = p[1] + s * v[1];
        deep[k].z.f64 = p[2] + s * v[2];
    }
    markDriver();
    DrawExtrusion2D(flat, 3);
    DrawExtrusion3D(deep, 3);
    const auto got = driverElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const double *p = front[k];
        EXPECT_EQ(got[k].code, 0x401);
        // POLYLINE points: x, y and 8 bytes of flag and padding each.
        const std::vector<double> line = doublesOf(got[k].operands);
        ASSERT_EQ(line.size(), 6u);
        EXPECT_EQ(line[0], p[0]);
        EXPECT_EQ(line[1], p[1]);
        EXPECT_EQ(line[3], p[0] + v[0]);
        EXPECT_EQ(line[4], p[1] + v[1]);
        EXPECT_EQ(got[3 + k].code, 0x4EF);
        // LINE 3D points: x, y, z and 8 bytes of flag and padding each.
        const std::vector<double> line3 = doublesOf(got[3 + k].operands);
        ASSERT_EQ(line3.size(), 8u);
        EXPECT_EQ(line3[0], p[0]);
        EXPECT_EQ(line3[1], p[1]);
        EXPECT_EQ(line3[2], p[2]);
        EXPECT_EQ(line3[4], p[0] + v[0]);
        EXPECT_EQ(line3[5], p[1] + v[1]);
        EXPECT_EQ(line3[6], p[2] + v[2]);
    }
}

TEST_F(ExtrusionTest, NoEdgesForNoPoints) {
    Cvpoint flat[2] = {};
    markDriver();
    DrawExtrusion2D(flat, 0);
    DrawExtrusion2D(flat, -3);
    DrawExtrusion3D(nullptr, 4);
    EXPECT_TRUE(driverElements(driver_.writes(), mark_).empty());
}

}  // namespace
