// The rectangular mesh expanded into quadrilaterals (their number and
// order, with and without the closures, to the driver and drawn from the
// collected points), meshes too small or larger than their points refused,
// and the elliptic cone drawn as its two ellipses and the rulings between
// them on a driver that draws 3D.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "support/shown_views.h"
#include "twem/memory.h"
#include "twem/objects3d.h"

namespace {

using twem_test::DriverElement;
using Quad = std::array<uint32_t, 4>;

// x, y of the first four points of a face.
std::vector<double> corners(const twem_test::SentElement &face) {
    // Fewer than four points give a shorter list, so a face cut short fails the comparison instead
    // of being read past its end.
    std::vector<double> out;
    for (size_t i = 0; i < 4 && i < face.points.size(); ++i) {
        out.push_back(face.points[i].x);
        out.push_back(face.points[i].y);
    }
    return out;
}

// The operands are cut into whole 32-bit values and copied out with memcpy, which needs no
// alignment; bytes left after the last whole value are dropped, so 10 bytes give 2 values. An
// empty element skips the copy and gives an empty list.
std::vector<uint32_t> u32s(const DriverElement &element) {
    std::vector<uint32_t> out(element.operands.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), element.operands.data(), out.size() * 4);
    return out;
}

class MeshesTest : public twem_test::ShownViewsTest {
protected:
    // The whole mesh record is replaced, so nothing of an earlier case's size or closures carries
    // over. EmulateRectMesh takes the mesh from here, so this has to run first.
    void mesh(uint32_t rows, uint32_t perRow, uint32_t firstClosed, uint32_t secondClosed) {
        e_->rectMesh = EmulRectMesh{rows, perRow, firstClosed, secondClosed};
    }
    // The quadrilaterals of VERTEX INDEX and NEW FACE pairs; a pair out of
    // its shape fails the test.
    std::vector<Quad> quadsSent() {
        const std::vector<DriverElement> got = received();
        std::vector<Quad> quads;
        // Two elements make one quadrilateral: the vertex list at an even place, its NEW FACE
        // right after. A missing or extra element shifts the pairs that follow, and the code
        // checks then fail with the element's number.
        for (size_t i = 0; i < got.size(); i += 2) {
            EXPECT_EQ(got[i].code, 0x4EC) << "element " << i;
            const std::vector<uint32_t> v = u32s(got[i]);
            EXPECT_EQ(v.size(), 4u) << "element " << i;
            // A list of another length has failed already and is left out here, which keeps v[3]
            // within the vector.
            if (v.size() == 4) quads.push_back({v[0], v[1], v[2], v[3]});
            EXPECT_TRUE(i + 1 < got.size() && got[i + 1].code == 0x3FB) << "element " << i + 1;
        }
        return quads;
    }
    // The 3 x 4 grid's points, row by row: x the column, y the row.
    void collectGrid(uint32_t rows, uint32_t perRow) {
        // Mesh vertexes are numbered from 1 along the rows, so vertex k is the point at index k -
        // 1. In the 3 x 4 grid vertex 7 is index 6: row 1, column 2, the point (2, 1, 0).
        std::vector<Vfvpoint3D> points;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < perRow; ++c) points.push_back(twem_test::point3D({double(c), double(r), 0}));
        ASSERT_NE(EmBuffData(&e_->pointBuffers[EmObjectBuff], points.data(), uint32_t(points.size()),
                             sizeof(Vfvpoint3D), EMBUFF_REPLACE),
                  0);
    }
};

// The 3 x 4 mesh: its six cells, the rows closed from last to first
// vertex, then the last row closed to the first.
const std::vector<Quad> kCells = {{1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {5, 6, 10, 9}, {6, 7, 11, 10}, {7, 8, 12, 11}};
// One closure for a pair of neighbouring rows, going from the last vertex back to the first: 4 to
// 1 in the first row, then 5 and 8 in the second. Three rows give two of them.
const std::vector<Quad> kRowClosures = {{4, 1, 5, 8}, {8, 5, 9, 12}};
// The last row's vertexes pair with those of the first, column by column, which gives 4 - 1 = 3.
// With both closures on, no quadrilateral wraps both ways: {12, 9, 1, 4} is not expected, so the
// total is 11 and not 12.
const std::vector<Quad> kLastRowToFirst = {{9, 10, 2, 1}, {10, 11, 3, 2}, {11, 12, 4, 3}};

// The parts come as pointers because the elements of an initializer_list are copies. Their order
// is the expected drawing order: cells, row closures, last row to first.
std::vector<Quad> joined(std::initializer_list<const std::vector<Quad> *> parts) {
    std::vector<Quad> out;
    for (const auto *p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

TEST_F(MeshesTest, AMeshGoesToTheDriverAsItsQuadrilateralsInOrder) {
    struct Case {
        const char *what;
        uint32_t firstClosed, secondClosed;
        std::vector<Quad> quads;
    };
    // firstClosed joins the last row to the first and secondClosed closes the rows themselves. The
    // two cases with a single closure tell the flags apart; with both on, swapped flags would go
    // unnoticed.
    const Case cases[] = {
        {"open: 6", 0, 0, kCells},
        {"both closures: 6 + 2 + 3", 1, 1, joined({&kCells, &kRowClosures, &kLastRowToFirst})},
        {"rows closed", 0, 1, joined({&kCells, &kRowClosures})},
        {"last row closed to the first", 1, 0, joined({&kCells, &kLastRowToFirst})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mesh(3, 4, c.firstClosed, c.secondClosed);
        markDriver();
        // With 1 the quadrilaterals go out as vertex numbers, so this test collects no points.
        EmulateRectMesh(1);
        EXPECT_EQ(quadsSent(), c.quads);
    }
}

TEST_F(MeshesTest, AMeshWithoutCellsOrWithMoreVertexesThanPointsDrawsNothing) {
    collectGrid(3, 4);
    struct Case {
        const char *what;
        uint32_t rows, perRow;
        uint32_t direct;
    };
    // Both closures are on in these cases, so a closure may not appear where there is no cell. 4 x
    // 4 needs 16 vertexes and 12 are collected, which matters when drawing from points. 0x10000 x
    // 0x10001 is 2^32 + 65536; a 32-bit product would wrap to 65536 and look like a usable mesh.
    const Case cases[] = {
        {"no rows", 0, 4, 1},           {"one row", 1, 4, 1},
        {"no points per row", 3, 0, 1}, {"one point per row", 3, 1, 0},
        {"more vertexes than the 12 collected", 4, 4, 0},
        {"vertex numbers past 32 bits", 0x10000, 0x10001, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        mesh(c.rows, c.perRow, 1, 1);
        markDriver();
        EmulateRectMesh(c.direct);
        EXPECT_TRUE(received().empty());
    }
}

TEST_F(MeshesTest, AnEmulatedMeshDrawsEachQuadrilateralFromTheCollectedPoints) {
    showViews({twem_test::kFrontView});
    collectGrid(3, 4);
    mesh(3, 4, 1, 1);
    markDriver();
    EmulateRectMesh(0);
    const std::vector<twem_test::SentElement> faces = sentSinceMark();
    ASSERT_EQ(faces.size(), 11u);
    // The first cell, and the first row's closure from its last point back.
    EXPECT_EQ(corners(faces[0]), (std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}));
    // Face 6 follows the six cells and is {4, 1, 5, 8}: the points (3, 0), (0, 0), (0, 1) and (3,
    // 1).
    EXPECT_EQ(corners(faces[6]), (std::vector<double>{3, 0, 0, 0, 0, 1, 3, 1}));
    // The last face is {11, 12, 4, 3}, from the third row back to the first: (2, 2), (3, 2), (3,
    // 0) and (2, 0).
    EXPECT_EQ(corners(faces[10]), (std::vector<double>{2, 2, 3, 2, 3, 0, 2, 0}));
}

// Two ELLIPSE 3D records as an open cone keeps them.
void keepConeEllipse(EmBuff *object, const std::array<twem_test::P3, 3> &points) {
    // The code is at byte 0, the length at 4, and the points start at 16, 48 and 80. The length
    // counts the three 32-byte points alone, so the record takes 16 + 96 = 112 bytes.
    uint8_t rec[112] = {};
    const int32_t code = 0x4EE;
    const uint32_t length = 96;
    std::memcpy(rec, &code, 4);
    std::memcpy(rec + 4, &length, 4);
    for (int i = 0; i < 3; ++i) {
        const Vfvpoint3D p = twem_test::point3D(points[i]);
        std::memcpy(rec + 16 + 32 * i, &p, sizeof p);
    }
    // Appending keeps the records in call order, so the base has to be added before the top.
    ASSERT_NE(EmBuffData(object, rec, 1, sizeof rec, EMBUFF_APPEND), 0);
}

class ConeTest : public MeshesTest {
protected:
    void SetUp() override {
        MeshesTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the lines below would go on with a fixture that is not set up.
        if (HasFatalFailure()) return;
        e_->flags3D.driverDoes3D = 1;
        driverDoes(CGI_SUP_ELLIPSE_3D, true);
    }
    // Centre, end of the first radius, end of the second: a circle of radius 2 at z = 0 here, and
    // one of radius 1 at z = 5 below.
    const std::array<twem_test::P3, 3> base{{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}};
    const std::array<twem_test::P3, 3> top{{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}};
    // The ellipse flattened as the rulings are.
    std::vector<Vfvpoint3D> flattened(const std::array<twem_test::P3, 3> &points, double step) {
        const Vfvpoint3D p[3] = {twem_test::point3D(points[0]), twem_test::point3D(points[1]),
                                 twem_test::point3D(points[2])};
        // The buffer starts empty and is filled by the call. Its points are copied into the vector
        // before the memory is freed, since the vector is what outlives this function.
        EmBuff out{};
        EmulateEllipse3D(&p[0], &p[1], step, &out);
        const auto *q = static_cast<const Vfvpoint3D *>(out.data);
        std::vector<Vfvpoint3D> v(q, q + out.count);
        qorPtrGlobalFree(out.data);
        return v;
    }
};

TEST_F(ConeTest, AConeDrawsBothEllipsesAndARulingPerFlattenedPoint) {
    for (uint32_t rulings : {8u, 0u}) {
        SCOPED_TRACE(rulings);
        // Without the reset the second pass would append to whatever the first left, and the cone
        // would no longer be made of these two records.
        ResetBuff(&e_->pointBuffers[EmObjectBuff]);
        keepConeEllipse(&e_->pointBuffers[EmObjectBuff], base);
        keepConeEllipse(&e_->pointBuffers[EmObjectBuff], top);
        e_->rulings.u = rulings;
        markDriver();
        em_EllipCone();
        const std::vector<DriverElement> got = received();
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0].code, 0x4EE);
        EXPECT_EQ(got[1].code, 0x4EE);
        EXPECT_EQ(twem_test::f64At(got[0], 64), 0.0) << "the base's second end";
        EXPECT_EQ(twem_test::f64At(got[1], 16), 5.0) << "the top's centre z";
        if (rulings == 0) {
            EXPECT_EQ(got.size(), 2u);
            continue;
        }
        // The step has to be the very one the cone uses, because the coordinates below are
        // compared exactly. 6.28 / 8 is 0.785, so eight steps end at 6.28, just short of a full
        // turn. One step for both ellipses pairs point j of the base with point j of the top.
        const std::vector<Vfvpoint3D> from = flattened(base, 6.28 / rulings);
        const std::vector<Vfvpoint3D> to = flattened(top, 6.28 / rulings);
        ASSERT_GE(from.size(), 9u) << "8 steps and the first point again";
        ASSERT_EQ(got.size(), 2 + from.size());
        for (size_t j = 0; j < from.size(); ++j) {
            const DriverElement &line = got[2 + j];
            EXPECT_EQ(line.code, 0x4EF);
            // Two ends of 32 bytes: x, y and z of the base point at 0, 8 and 16, those of the top
            // point at 32, 40 and 48.
            ASSERT_EQ(line.operands.size(), 64u) << "ruling " << j;
            EXPECT_EQ(twem_test::f64At(line, 0), from[j].x) << "ruling " << j;
            EXPECT_EQ(twem_test::f64At(line, 8), from[j].y) << "ruling " << j;
            EXPECT_EQ(twem_test::f64At(line, 16), 0.0) << "ruling " << j;
            EXPECT_EQ(twem_test::f64At(line, 32), to[j].x) << "ruling " << j;
            EXPECT_EQ(twem_test::f64At(line, 40), to[j].y) << "ruling " << j;
            EXPECT_EQ(twem_test::f64At(line, 48), 5.0) << "ruling " << j;
        }
    }
}

TEST_F(ConeTest, AConeWithFewerThanTwoEllipsesDrawsNothing) {
    // Rulings are asked for, so the empty output comes from the missing ellipses and not from a
    // count of 0. No record is tried first, then the base alone.
    e_->rulings.u = 8;
    ResetBuff(&e_->pointBuffers[EmObjectBuff]);
    markDriver();
    em_EllipCone();
    EXPECT_TRUE(received().empty());
    keepConeEllipse(&e_->pointBuffers[EmObjectBuff], base);
    markDriver();
    em_EllipCone();
    EXPECT_TRUE(received().empty());
}

}  // namespace
