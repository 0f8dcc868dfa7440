// BEGIN and END 3D OBJECT: the bits each kind sets by what the driver
// draws, the brackets forwarded to a driver that draws the kind, a mesh
// sent to a driver of indexed objects as one with its faces, and emulated
// objects collected and drawn at the end (an outline, a mesh, a cone).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/shown_views.h"
#include "twem/delimiters.h"

namespace {

using twem_test::Bytes;
using twem_test::DriverElement;
using twem_test::record;

// The kind takes 2 bytes and the other 2 are padding, which brings the operands to 4 bytes.
Bytes begin3D(uint16_t kind) { return record(0xF8, 4).u16(kind).zeros(2); }
Bytes end3D() { return record(0xF7, 0); }
// Each vertex takes 32 bytes: three doubles, a 16-bit flag and six bytes of padding. The index
// records below refer to the vertices by their place in this list, counted from 1.
Bytes vertices(const std::vector<twem_test::P3> &points) {
    Bytes b = record(0x4F0, static_cast<uint32_t>(32 * points.size()));
    for (const auto &p : points) b.f64(p.x).f64(p.y).f64(p.z).u16(1).zeros(6);
    return b;
}
// The length is fixed at 96 bytes, three points of 32, so the caller has to pass exactly three;
// another number would leave the header at odds with the operands.
Bytes ellipse3D(const std::vector<twem_test::P3> &points) {
    Bytes b = record(0x4EE, 96);
    for (const auto &p : points) b.f64(p.x).f64(p.y).f64(p.z).u16(1).zeros(6);
    return b;
}

std::vector<int32_t> codes(const std::vector<DriverElement> &got) {
    std::vector<int32_t> out;
    for (const auto &g : got) out.push_back(g.code);
    return out;
}

TEST(Objects3DTable, TheTableGivesTheBracketsTheirHandlers) {
    twem_test::expectHandlerRows({{0xF8, "emd_beg3d"}, {0xF7, "emd_end3d"}});
}

class Objects3DTest : public twem_test::ShownViewsTest {
protected:
    // A failed check may leave an object open. The flags are cleared before the base teardown so
    // that it doesn't run with the emulator still collecting primitives.
    void TearDown() override {
        e_->flags3D.objectFlags = 0;
        ShownViewsTest::TearDown();
    }
    uint32_t flags() const { return e_->flags3D.objectFlags; }
    // Runs the records in turn and gives back all the driver received.
    std::vector<DriverElement> runAll(std::initializer_list<Bytes> records) {
        // received() hands over what arrived since it was last called, so it is called after each
        // record and the results are joined in order. Elements already waiting when this starts
        // would be counted in, which is why tests call received() beforehand.
        std::vector<DriverElement> all;
        for (const Bytes &rec : records) {
            run(rec);
            const std::vector<DriverElement> got = received();
            all.insert(all.end(), got.begin(), got.end());
        }
        return all;
    }
};

TEST_F(Objects3DTest, EachKindSetsItsBitsByWhatTheDriverDraws) {
    // Support words asked: 81 faces, 82 indexed faces, 83 outlines, 84
    // indexed outlines, 86 meshes, 93 polygon sets.
    struct Case {
        uint16_t kind;
        int word;
        uint32_t notDrawn3D;      // bits on a driver without 3D
        uint32_t emulatedBy3D;    // on a driver that draws 3D but not the kind
        uint32_t drawnByDriver;   // on a driver that draws the kind
    };
    // The low bits name the kind and stay the same along a row. 0x20 is added on a driver without
    // 3D and 0x10 on one that draws 3D but not the kind: the outline, kind 1, gives 0x21, 0x11 and
    // plain 0x1. Kinds 8 and 9 carry 0x20 on each road.
    const Case cases[] = {
        {1, 83, 0x21, 0x11, 0x1},          {7, 83, 0x821, 0x811, 0x801},
        {2, 84, 0x22, 0x12, 0},            {3, 81, 0x24, 0x14, 0},
        {4, 82, 0x28, 0x18, 0},            {6, 93, 0xA0, 0x90, 0},
        {5, 86, 0x60, 0x50, 0},            // with indexed objects emulated too
        {8, 0, 0x8020, 0x8020, 0x8020},    {9, 0, 0x10020, 0x10020, 0x10020},
        {12, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Road 0 is a driver without 3D, road 1 one that draws 3D but not this kind, road 2 one
        // that draws both. Kinds with no support word differ only in the 3D flag.
        for (int road = 0; road < 3; ++road) {
            e_->flags3D.objectFlags = 0;
            e_->flags3D.driverDoes3D = road == 0 ? 0 : 1;
            if (c.word != 0) driverDoes(c.word, road == 2);
            // A mesh has a further way out, as an object of indexed faces. With word 82 off, road
            // 1 has to report full emulation, 0x50, and not the 0x40 that the mesh test below
            // gets.
            if (c.kind == 5) driverDoes(82, false);
            received();
            run(begin3D(c.kind));
            const uint32_t expected = road == 0 ? c.notDrawn3D : road == 1 ? c.emulatedBy3D : c.drawnByDriver;
            EXPECT_EQ(flags(), expected) << "road " << road;
            const std::vector<DriverElement> got = received();
            // Either of the bits 0x10 and 0x20 means the object is emulated, so its begin must
            // stay away from the driver. Without them the bracket is forwarded, even for kind 12,
            // which sets no bit at all.
            if ((expected & 0x30) != 0) {
                EXPECT_TRUE(got.empty()) << "road " << road;
            } else {
                ASSERT_EQ(got.size(), 1u) << "road " << road;
                EXPECT_EQ(got[0].code, 0xF8);
            }
        }
    }
}

TEST_F(Objects3DTest, ABeginTooShortForItsKindOpensNothing) {
    e_->flags3D.driverDoes3D = 0;
    received();
    // One byte can't hold the 16-bit kind. The handler has to stop before it sets a bit, or the
    // primitives that follow would be collected for an object that was never properly opened.
    run(record(0xF8, 1).u8(5));
    EXPECT_EQ(flags(), 0u);
    EXPECT_TRUE(received().empty());
    EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
}

TEST_F(Objects3DTest, AnOutlineOnADriverThatDrawsItForwardsBothBrackets) {
    e_->flags3D.driverDoes3D = 1;
    driverDoes(83, true);
    received();
    const auto got = runAll({begin3D(1), vertices({{0, 0, 0}, {1, 1, 1}}), end3D()});
    // Nothing is held back on this road: the vertices pass between the brackets in the order they
    // were given.
    EXPECT_EQ(codes(got), (std::vector<int32_t>{0xF8, 0x4F0, 0xF7}));
    EXPECT_EQ(flags(), 0u) << "the outline bit is cleared at the end";
}

TEST_F(Objects3DTest, AMeshReachesADriverOfIndexedObjectsAsOneWithItsFaces) {
    e_->flags3D.driverDoes3D = 1;
    driverDoes(86, false);
    driverDoes(82, true);
    // Two rows of three vertices make (2 - 1) * (3 - 1) = 2 faces, and each accounts for one 0x4EC
    // and 0x3FB pair in the codes expected below.
    e_->rectMesh = EmulRectMesh{2, 3, 0, 0};
    received();
    // The begin runs by itself so that the flags can be looked at while the object is open; the
    // end clears them.
    std::vector<DriverElement> got = runAll({begin3D(5)});
    // 0x40 stands without 0x10 or 0x20, which is why the begin and the vertices go straight to the
    // driver while the faces are added at the end.
    EXPECT_EQ(flags(), 0x40u);
    const auto rest = runAll({vertices({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}), end3D()});
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(codes(got), (std::vector<int32_t>{0xF8, 0x4F0, 0x4EC, 0x3FB, 0x4EC, 0x3FB, 0xF7}));
    ASSERT_FALSE(got.empty());
    int16_t kind = 0;
    ASSERT_GE(got[0].operands.size(), 2u);
    std::memcpy(&kind, got[0].operands.data(), 2);
    EXPECT_EQ(kind, 4) << "begun as an indexed object";
    EXPECT_EQ(flags(), 0u);
}

TEST_F(Objects3DTest, TheProducersBracketsReachTheDriverThroughTheHandlers) {
    e_->flags3D.driverDoes3D = 1;
    driverDoes(86, false);
    driverDoes(82, true);
    // The faces come from these counts and not from the vertices, so a 2 x 2 mesh yields its
    // single face although no vertex is sent between the brackets.
    e_->rectMesh = EmulRectMesh{2, 2, 0, 0};
    markDriver();
    C_BeginObject3D(h_, 5);
    C_EndObject3D(h_);
    const std::vector<DriverElement> got = received();
    EXPECT_EQ(codes(got), (std::vector<int32_t>{0xF8, 0x4EC, 0x3FB, 0xF7}));
    ASSERT_FALSE(got.empty());
    ASSERT_GE(got[0].operands.size(), 2u);
    int16_t kind = 0;
    std::memcpy(&kind, got[0].operands.data(), 2);
    EXPECT_EQ(kind, 4);
    ASSERT_GE(got.size(), 2u);
    std::vector<uint32_t> quad(4);
    ASSERT_EQ(got[1].operands.size(), 16u);
    std::memcpy(quad.data(), got[1].operands.data(), 16);
    // Vertices are numbered from 1, row by row. The face runs along the first row, 1 and 2, and
    // back along the second, 4 and 3; in the order 1, 2, 3, 4 its outline would cross itself.
    EXPECT_EQ(quad, (std::vector<uint32_t>{1, 2, 4, 3}));
}

TEST_F(Objects3DTest, AnEmulatedObjectIsCollectedAndDrawnAtItsEnd) {
    e_->flags3D.driverDoes3D = 0;
    showViews({twem_test::kFrontView});
    const Bytes grid = vertices({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}});
    // The indexes 1, 2, 5 and 4 pick (0, 0), (1, 0), (1, 1) and (0, 1) from the grid, one unit
    // square. They follow the grid in the cases below because they refer to vertices already
    // collected.
    Bytes indexes = record(0x4EC, 16).u32(1).u32(2).u32(5).u32(4);
    struct Case {
        const char *what;
        uint16_t kind;
        std::vector<Bytes> primitives;
        std::vector<int32_t> drawn;
    };
    const Case cases[] = {
        {"open outline", 1, {grid}, {0x401}},
        {"closed outline", 7, {grid}, {0x407}},
        {"outline by vertex indexes", 2, {grid, indexes}, {0x401}},
        {"faces", 3, {grid}, {0x407}},
        {"faces by vertex indexes", 4, {grid, indexes}, {0x407}},
        {"mesh of 2 x 3: two faces", 5, {grid}, {0x407, 0x407}},
        // An area seen along z is filled solid in the line colour, the fill
        // attributes set around it and back.
        {"polygon set", 6, {grid}, {0x516, 0x517, 0x407, 0x516, 0x517}},
    };
    // Only the mesh case depends on these counts; they match the grid's two rows of three.
    e_->rectMesh = EmulRectMesh{2, 3, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        received();
        run(begin3D(c.kind));
        for (const Bytes &p : c.primitives) run(p);
        EXPECT_TRUE(received().empty()) << "collected";
        run(end3D());
        EXPECT_EQ(codes(received()), c.drawn);
        EXPECT_EQ(flags(), 0u);
        // Both buffers have to be empty after each object, since the next case collects into them
        // again and points left over would be drawn with its own.
        EXPECT_EQ(e_->pointBuffers[EmObjectBuff].count, 0u) << "emptied";
        EXPECT_EQ(e_->pointBuffers[EmIndexBuff].count, 0u) << "emptied";
    }
}

TEST_F(Objects3DTest, AConeIsDrawnFromItsTwoEllipsesAtItsEnd) {
    e_->flags3D.driverDoes3D = 1;
    driverDoes(CGI_SUP_ELLIPSE_3D, true);
    // Four steps between the ellipses need five ruling lines, both ends included, so at least 2 +
    // 5 = 7 elements are expected.
    e_->rulings.u = 4;
    received();
    run(begin3D(9));
    run(ellipse3D({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}));
    run(ellipse3D({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}));
    // The driver could draw each ellipse at once, but a cone needs both of them for its rulings,
    // so they are held until the end.
    EXPECT_TRUE(received().empty());
    run(end3D());
    const std::vector<int32_t> got = codes(received());
    ASSERT_GE(got.size(), 2u + 5u) << "two ellipses and the rulings of 4 steps";
    EXPECT_EQ(got[0], 0x4EE);
    EXPECT_EQ(got[1], 0x4EE);
    for (size_t i = 2; i < got.size(); ++i) EXPECT_EQ(got[i], 0x4EF);
    EXPECT_EQ(flags(), 0u);
}

TEST_F(Objects3DTest, ASurfaceStartsFromAnEmptyRecordAndIsDrawnAtItsEnd) {
    e_->flags3D.driverDoes3D = 1;
    // Values as an earlier surface might leave them. The begin has to clear them, or a new surface
    // that doesn't set them would take them over.
    e_->surface.uCount = 7;
    e_->surface.rational = 1;
    run(begin3D(8));
    EXPECT_EQ(e_->surface.uCount, 0u);
    EXPECT_EQ(e_->surface.rational, 0u);
    // A bilinear 2 x 2 patch, its knots generated.
    EmNurbsSurface &s = e_->surface;
    // Filled in after the begin, which would have wiped it. The expected count is the product of
    // the two point counts, 2 * 2 = 4, and order 2 makes the patch linear in each direction.
    s.expectedCount = 4;
    s.uCount = s.vCount = 2;
    s.u.order = s.v.order = 2;
    s.u.minimum = s.v.minimum = 0;
    s.u.maximum = s.v.maximum = 1;
    e_->rulings = EmulRulings{2, 2};
    // The operands open with the number of points and 4 bytes of padding, then come four points of
    // 32 bytes: 136 in all.
    Bytes points = record(0x4E4, 8 + 4 * 32).u32(4).zeros(4);
    for (const twem_test::P3 &p : std::vector<twem_test::P3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})
        points.f64(p.x).f64(p.y).f64(p.z).u16(1).zeros(6);
    const auto got = runAll({points, end3D()});
    // Checked first because the loop below would pass without looking at anything if the driver
    // had received nothing.
    ASSERT_FALSE(got.empty());
    for (const DriverElement &g : got) EXPECT_EQ(g.code, 0x4EF);
    EXPECT_EQ(flags(), 0u);
}

}  // namespace
