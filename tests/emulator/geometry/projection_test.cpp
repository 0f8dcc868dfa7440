// The 3D output road: the view orientation matrix against one worked out
// by hand and the projected corners of a cube, degenerate normals and up
// vectors that still give a rotation, the projection routines, and
// EmulPoly through the views to a recording driver: pieces of long lists,
// invisible runs as one polygon set, disjoint lines, several views, the
// edge-on fill in the line colour, emulated fills, LINE 3D for a driver
// that draws 3D, figures, and failures of memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "emulator/core/scratch_internal.h"
#include "emulator/curves/figures_internal.h"
#include "support/allocation_failures.h"
#include "support/projected_scene.h"

namespace {

using twem_test::kIdentity;
using twem_test::Matrix;
using twem_test::P3;
using twem_test::P3s;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::Bytes;
using twem_test::SentElement;

constexpr double kRoot2 = 1.4142135623730951;

class ProjectionTest : public twem_test::ProjectedScene {};

// Row r of a view matrix as a 3-vector, and its translation.
std::array<double, 3> row(const Matrix &m, int r) { return {m[4 * r], m[4 * r + 1], m[4 * r + 2]}; }
double dot(const std::array<double, 3> &a, const std::array<double, 3> &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TEST(ViewOrientationMatrix, IsTheOneWorkedOutByHand) {
    // Reference point (1, 2, 3), normal (2, 2, 0) and up (0, 0, 5): n =
    // (1, 1, 0)/sqrt 2, v = (0, 0, 1), u = v x n = (-1, 1, 0)/sqrt 2.
    const double r[3] = {1, 2, 3}, p[3] = {2, 2, 0}, q[3] = {0, 0, 5};
    Matrix m{};
    GenerateVOM(r, p, q, m.data());
    // The rows are u, v and n, and the fourth column is minus the row's dot product with the
    // reference point: -3 for v, and -(1 + 2)/sqrt 2 for n.
    const Matrix expected{-1 / kRoot2, 1 / kRoot2, 0, -(1 / kRoot2),  // -u.r = -(-1 + 2)/sqrt 2
                          0,           0,          1, -3,
                          1 / kRoot2,  1 / kRoot2, 0, -3 / kRoot2,
                          0,           0,          0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-15) << "entry " << i;

    // The corners of the unit cube from the origin, in view coordinates
    // u.(P - r), v.(P - r), n.(P - r).
    for (int c = 0; c < 8; ++c) {
        // The bits of c choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. For c = 5 it is (1,
        // 0, 1), d is (0, -2, -2), and the expected view point is (-1.414, -2, -1.414).
        Vfvpoint3D corner{};
        corner.x = c & 1;
        corner.y = (c >> 1) & 1;
        corner.z = (c >> 2) & 1;
        // The difference is taken before ApplyMatrix4x4, which overwrites the corner with its view
        // coordinates. The expected values come from the axes and not from the matrix, so a wrong
        // translation shows up as well.
        const double d[3] = {corner.x - r[0], corner.y - r[1], corner.z - r[2]};
        const double u = (-d[0] + d[1]) / kRoot2, v = d[2], depth = (d[0] + d[1]) / kRoot2;
        ApplyMatrix4x4(1, &corner, m.data());
        SCOPED_TRACE(c);
        EXPECT_NEAR(corner.x, u, 1e-12);
        EXPECT_NEAR(corner.y, v, 1e-12);
        EXPECT_NEAR(corner.z, depth, 1e-12);
    }
}

TEST(ViewOrientationMatrix, DegenerateNormalsAndUpVectorsStillGiveARotation) {
    struct Case {
        const char *name;
        double normal[3];
        double up[3];
        double depthRow[3];  // the normal's direction the matrix looks along
    };
    // A normal without a usable direction falls back to z, and an up vector that is parallel, zero
    // or not a number is replaced by some other direction. The extreme lengths catch a plain sum
    // of squares: 1e-200 squared becomes 0 and 3e200 squared becomes infinity, yet (3e200, 0,
    // 4e200) must still give (0.6, 0, 0.8).
    const Case cases[] = {
        {"zero normal: looks down z", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"up along the normal", {0, 0, 3}, {0, 0, 1}, {0, 0, 1}},
        {"up against the normal", {1, 1, 1}, {-2, -2, -2}, {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}},
        {"zero up", {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},
        {"all zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 1}},
        {"a normal whose square underflows", {0, 1e-200, 0}, {0, 0, 1}, {0, 1, 0}},
        {"a normal and up vector whose squares overflow", {3e200, 0, 4e200}, {0, 1e300, 0}, {0.6, 0, 0.8}},
        {"a normal that is not a number", {NAN, 1, 0}, {0, 1, 0}, {0, 0, 1}},
        {"an up vector that is not a number", {0, 0, 1}, {INFINITY, 0, 0}, {0, 0, 1}},
    };
    const double r[3] = {5, -1, 2};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m{};
        GenerateVOM(r, c.normal, c.up, m.data());
        for (double x : m) EXPECT_TRUE(std::isfinite(x));
        // Unit rows at right angles to one another are checked instead of fixed entries, because a
        // degenerate up vector leaves the turn about the normal open. The pairs are (0, 1), (0, 2)
        // and (1, 2).
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(dot(row(m, a), row(m, a)), 1.0, 1e-12) << "row " << a << " has unit length";
            for (int b = a + 1; b < 3; ++b) EXPECT_NEAR(dot(row(m, a), row(m, b)), 0.0, 1e-12);
        }
        // Entries 8 to 10 are the third row, the direction of depth. It is the one row these cases
        // pin down.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[8 + i], c.depthRow[i], 1e-12);
        EXPECT_EQ(m[15], 1.0);
    }
}

TEST_F(ProjectionTest, TheProjectionRoutinesStoreViewCoordinatesAndWriteSlots) {
    // x' = 2y + 1, y' = -x + 3, z' = z + x + 5.
    const Matrix m{0, 2, 0, 1, -1, 0, 0, 3, 1, 0, 1, 5, 0, 0, 0, 1};
    // By the formulas above, (1, 2, 3) becomes (5, 2, 9) and (-4, 0.5, 0) becomes (2, 7, 1). The
    // second point carries flag 3 to show what happens to flags.
    std::vector<Vfvpoint3D> points = twem_test::records3D({{1, 2, 3, 0}, {-4, 0.5, 0, 3}});
    Cvpoint out[2]{};
    MapTo2D(2, points.data(), out, m.data());
    EXPECT_EQ(points[0].x, 5.0);
    EXPECT_EQ(points[0].y, 2.0);
    EXPECT_EQ(points[0].z, 9.0);
    EXPECT_EQ(points[1].flag, 3u) << "flags untouched";
    EXPECT_EQ(out[1].x.f64, 2.0);
    EXPECT_EQ(out[1].y.f64, 7.0);

    // The points are built anew because MapTo2D stored the view coordinates over them; projecting
    // them again would apply the matrix twice.
    points = twem_test::records3D({{1, 2, 3, 0}, {-4, 0.5, 0, 3}});
    CvpointFlag flagged[2]{};
    MapTo2DFlags(2, points.data(), flagged, m.data());
    EXPECT_EQ(flagged[0].x.f64, 5.0);
    EXPECT_EQ(flagged[0].flag, 0u);
    EXPECT_EQ(flagged[1].flag, 3u);

    // Vectors leave the translation out.
    double vectors[6] = {1, 2, 3, -4, 0.5, 0};
    // Vectors are packed doubles, three to a vector, with no flag between them. Without the
    // translation (1, 2, 3) gives (4, -1, 4), where the same point gave (5, 2, 9). They too are
    // overwritten in place.
    MapTo2DV(2, vectors, out, m.data());
    EXPECT_EQ(vectors[0], 4.0);
    EXPECT_EQ(vectors[1], -1.0);
    EXPECT_EQ(vectors[2], 4.0);
    EXPECT_EQ(out[1].y.f64, 4.0);
    double again[3] = {1, 2, 3};
    ApplyMatrix4x4V(1, again, m.data());
    EXPECT_EQ(again[0], 4.0);

    // Through a view record.
    EmView view{};
    std::memcpy(view.matrix, m.data(), sizeof view.matrix);
    points = twem_test::records3D({{1, 2, 3}});
    // ApplyView is expected to return 0 and to write the same x as MapTo2D did with the bare
    // matrix.
    EXPECT_EQ(ApplyView(&view, points.data(), 1, out), 0);
    EXPECT_EQ(out[0].x.f64, 5.0);
}

// A piece holds at most 32767 points. Polyline pieces start again on the last point of the one
// before, so no segment is lost: 0 to 32766, 32766 to 65532, 65532 to 69999, the last with 4468
// points. Polygon pieces share nothing, which leaves 70000 - 65534 = 4466 for the third.
TEST_F(ProjectionTest, LongListsGoOutInPiecesTheElementCountCarries) {
    struct Piece {
        size_t count;
        double firstX;
    };
    struct Case {
        const char *name;
        uint32_t flags;
        int32_t code;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"polyline: pieces share their end points", EM_POLY_OPEN, 0x401,
         {{32767, 0}, {32767, 32766}, {4468, 65532}}},
        {"polygon: pieces follow one another", 0, 0x407, {{32767, 0}, {32767, 32767}, {4466, 65534}}},
        {"an area seen edge-on, projected whole: the same pieces", EM_POLY_AREA, 0x407,
         {{32767, 0}, {32767, 32767}, {4466, 65534}}},
    };
    setViews({{kIdentity}});
    P3s points;
    // x is the point's index, so the first and last x of a piece tell which stretch of the list it
    // holds. y runs through 0 to 6, so the points do not lie on one line.
    for (int i = 0; i < 70000; ++i) points.push_back({static_cast<double>(i), static_cast<double>(i % 7), 0});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is filled again for each case because EmulPoly empties it after drawing.
        EmBuff &b = filled(EmObjectBuff, points);
        markDriver();
        EmulPoly(&b, c.flags, nullptr, 0);
        EXPECT_EQ(b.count, 0u) << "emptied";
        // The edge-on area also sends fill records around its polygons, so the elements of the
        // expected code are picked out before counting.
        std::vector<SentElement> got;
        for (const SentElement &element : sentSinceMark())
            if (element.code == c.code) got.push_back(element);
        ASSERT_EQ(got.size(), c.pieces.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.code);
            ASSERT_EQ(got[i].points.size(), c.pieces[i].count);
            EXPECT_EQ(got[i].points.front().x, c.pieces[i].firstX);
            // For the last polyline piece this is 65532 + 4468 - 1 = 69999, the final point of the
            // list.
            EXPECT_EQ(got[i].points.back().x, c.pieces[i].firstX + static_cast<double>(c.pieces[i].count) - 1);
        }
    }
}

// A run gives the visibility of the edges that start at its points. A visible edge is flagged 1
// and an invisible one 0. The last point's edge is the one that closes the outline, flagged 3 when
// visible and 0 when not.
TEST_F(ProjectionTest, InvisibleRunsTurnAnOutlineIntoOnePolygonSet) {
    struct Case {
        const char *name;
        std::vector<EmAttrRun> runs;
        std::vector<uint16_t> flags;  // the edge flags sent
    };
    const auto run = [](uint32_t count, uint16_t visible) {
        EmAttrRun r{};
        r.count = count;
        r.visible = visible;
        return r;
    };
    // In the last case the run of 7 is cut to the 4 points that remain after the first, so the run
    // of 99 is never reached.
    const Case cases[] = {
        {"2 visible, 3 invisible: the last keeps 0", {run(2, 1), run(3, 0)}, {1, 1, 0, 0, 0}},
        {"3 invisible, 2 visible: the last closes visibly", {run(3, 0), run(2, 1)}, {0, 0, 0, 1, 3}},
        {"runs past the points are not read", {run(1, 1), run(7, 0), run(99, 0)}, {1, 0, 0, 0, 0}},
    };
    setViews({{kIdentity}});
    const P3s outline{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 6, 0}, {0, 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmBuff &b = filled(EmObjectBuff, outline);
        markDriver();
        EmulPoly(&b, EM_POLY_RUN_EDGES | EM_POLY_CLOSED, c.runs.data(), static_cast<uint32_t>(c.runs.size()));
        const std::vector<SentElement> got = sentSinceMark();
        // The outline stays one element with a flag per point; it is not broken into separate
        // lines where the visibility changes.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, 0x408);
        Pts expected;
        for (size_t i = 0; i < outline.size(); ++i) expected.push_back({outline[i].x, outline[i].y, c.flags[i]});
        EXPECT_TRUE(twem_test::samePoints(expected, got[0].points));
    }

    // All visible: no set, a polygon.
    EmBuff &b = filled(EmObjectBuff, outline);
    // One visible run covers all five points. There is no edge to hide, so the flags are not
    // needed and the plain polygon code 0x407 is sent instead of 0x408.
    const EmAttrRun visible[] = {run(5, 1)};
    markDriver();
    EmulPoly(&b, EM_POLY_RUN_EDGES | EM_POLY_CLOSED, visible, 1);
    EXPECT_EQ(codesSinceMark(), (std::vector<int32_t>{0x407}));
}

// Points are taken two by two, an element for each pair. With five points (9, 9) has no partner
// and is dropped, and no line joins (1, 0) to (2, 2).
TEST_F(ProjectionTest, ADisjointPolylineSendsItsPairsAndIgnoresAnOddLastPoint) {
    setViews({{kIdentity}});
    EmBuff &b = filled(EmObjectBuff, {{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {3, 2, 0}, {9, 9, 0}});
    markDriver();
    EmulPoly(&b, EM_POLY_DISJOINT, nullptr, 0);
    const std::vector<SentElement> got = sentSinceMark();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{0, 0}, {1, 0}}, got[0].points));
    EXPECT_TRUE(twem_test::samePoints({{2, 2}, {3, 2}}, got[1].points));
}

TEST_F(ProjectionTest, EachShownViewGetsItsOwnProjection) {
    // Front (x, y) and side (z, y) views, with a hidden one between them.
    const Matrix side{0, 0, 1, 10, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    // The 0 beside this matrix in setViews marks the view as not shown. Its doubling would send
    // (2, 4) first, so output from it could not be mistaken for that of the other two views.
    const Matrix hidden{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    setViews({{kIdentity}, {hidden, 0}, {side}});
    EmBuff &b = filled(EmObjectBuff, {{1, 2, 3}, {4, 5, 6}});
    markDriver();
    EmulPoly(&b, EM_POLY_OPEN, nullptr, 0);
    const std::vector<SentElement> got = sentSinceMark();
    // The side view computes x' = z + 10 and leaves y alone, so (1, 2, 3) lands on (13, 2) and (4,
    // 5, 6) on (16, 5). Both views start from the same points; the result of the first is not fed
    // to the second.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{1, 2}, {4, 5}}, got[0].points));
    EXPECT_TRUE(twem_test::samePoints({{13, 2}, {16, 5}}, got[1].points));

    // No shown view, or no views: nothing is drawn, the buffer is emptied.
    setViews({{kIdentity, 0}});
    EmBuff &again = filled(EmObjectBuff, {{1, 2, 3}, {4, 5, 6}});
    markDriver();
    EmulPoly(&again, EM_POLY_OPEN, nullptr, 0);
    EXPECT_TRUE(sentSinceMark().empty());
    // The buffer is emptied even though nothing was sent; otherwise the next primitive would start
    // with these points still in it.
    EXPECT_EQ(again.count, 0u);
}

TEST_F(ProjectionTest, TheModellingTransformsApplyBeforeTheViewsAndTheBufferKeepsModellingCoordinates) {
    setViews({{kIdentity}});
    // The projection works on a copy: drawing the buffer's points through
    // the views leaves them as they were.
    const Matrix doubled{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    setViews({{doubled}});
    EmBuff &b = filled(EmWorkBuff, {{1, 2, 3}, {4, 5, 6}});
    markDriver();
    // This call projects a given number of points straight from a buffer and, unlike EmulPoly,
    // leaves them there. The calls further down rely on that and use the same two points again.
    SendPolyThruViews(&b, 2, EM_POLY_OUTLINE | EM_POLY_OPEN);
    const std::vector<SentElement> got = sentSinceMark();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(twem_test::samePoints({{2, 4}, {8, 10}}, got[0].points));
    const auto *kept = static_cast<const Vfvpoint3D *>(b.data);
    EXPECT_EQ(kept[1].x, 4.0);
    EXPECT_EQ(kept[1].z, 6.0);

    // No point to draw sends no element, whatever the road.
    for (const uint32_t flags : {EM_POLY_OPEN, EM_POLY_DISJOINT, 0u, EM_POLY_AREA | EM_POLY_CLOSED}) {
        SCOPED_TRACE(flags);
        markDriver();
        SendPolyThruViews(&b, 0, EM_POLY_OUTLINE | flags);
        EXPECT_TRUE(sentSinceMark().empty());
    }

    // n beyond the buffer is cut to its count.
    markDriver();
    // Nine points are asked for where two exist. Reading past the count would send stale records
    // or run off the buffer.
    SendPolyThruViews(&b, 9, EM_POLY_OUTLINE | EM_POLY_OPEN);
    ASSERT_EQ(sentSinceMark().size(), 1u);
    EXPECT_EQ(sentSinceMark()[0].points.size(), 2u);
}

TEST_F(ProjectionTest, AnAreaSeenEdgeOnIsFilledSolidInTheLineColourAndTheFillPutBack) {
    // The identity looks along z: its depth row has no x and y.
    const Matrix tilted{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    e_->attributes.line.entries[0].colour = twem_test::rgb(200, 10, 20);
    e_->attributes.fill.entries[0].colour = twem_test::rgb(1, 2, 3);
    e_->attributes.fill.entries[0].interiorStyle = EMUL_INTERIOR_HOLLOW;
    struct Case {
        const char *name;
        Matrix matrix;
        uint32_t flags;
        std::vector<int32_t> codes;
    };
    // For the edge-on area the interior style (0x516) and fill colour (0x517) are sent before the
    // polygon and again after it. The other two cases send their element alone: one lacks the
    // matrix for it, the other is a line and not an area.
    const Case cases[] = {
        {"an area along z", kIdentity, EM_POLY_AREA | EM_POLY_CLOSED,
         {0x516, 0x517, 0x407, 0x516, 0x517}},
        {"an area seen from the side", tilted, EM_POLY_AREA | EM_POLY_CLOSED, {0x407}},
        {"a line along z", kIdentity, EM_POLY_OPEN, {0x401}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setViews({{c.matrix}});
        EmBuff &b = filled(EmObjectBuff, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
        markDriver();
        EmulPoly(&b, c.flags, nullptr, 0);
        EXPECT_EQ(codesSinceMark(), c.codes);
        // Five codes mark the edge-on case. Write 2 after the mark is the polygon, so writes 0 and
        // 1 are the temporary fill and writes 3 and 4 put the old one back. If they were missing,
        // the driver's fill would no longer agree with the attributes the emulator holds.
        if (c.codes.size() == 5) {
            const auto writes = driver_.writes();
            EXPECT_TRUE(twem_test::sent(0x516, 2).i16(1).matches(writes[mark_].bytes)) << "solid";
            Bytes colour = twem_test::sent(0x517, 24);
            EXPECT_TRUE(twem_test::sentRgb(colour, 200, 10, 20).matches(writes[mark_ + 1].bytes)) << "line colour";
            EXPECT_TRUE(twem_test::sent(0x516, 2).i16(EMUL_INTERIOR_HOLLOW).matches(writes[mark_ + 3].bytes));
            Bytes back = twem_test::sent(0x517, 24);
            EXPECT_TRUE(twem_test::sentRgb(back, 1, 2, 3).matches(writes[mark_ + 4].bytes)) << "fill colour";
        }
    }

    // A polygon set seen edge-on is filled as the set it is.
    setViews({{kIdentity}});
    EmBuff &b = filled(EmObjectBuff, {{0, 0, 0}, {4, 0, 0, 0}, {4, 4, 0}});
    markDriver();
    // The set flag changes the element from 0x407 to 0x408 and nothing else: the same four fill
    // records surround it.
    EmulPoly(&b, EM_POLY_AREA | EM_POLY_CLOSED | EM_POLY_SET, nullptr, 0);
    EXPECT_EQ(codesSinceMark(), (std::vector<int32_t>{0x516, 0x517, 0x408, 0x516, 0x517}));
}

TEST_F(ProjectionTest, AnEmulatedFillPutsTheRecordsBackAndLeavesTheOutlineEmpty) {
    e_->support->word[45] = 0xFFFFFFFFu;
    e_->support->word[59] = 0;
    e_->hatchFlags[10 + 17] = 0;
    e_->attributes.fill.entries[0].interiorStyle = EMUL_INTERIOR_HATCH;
    e_->attributes.fill.entries[0].hatchIndex = -17;
    // Two equal views give two equal outlines, so one expected outline serves to find both.
    setViews({{kIdentity}, {kIdentity}});
    EmBuff &b = filled(EmObjectBuff, {{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}});
    markDriver();
    EmulPoly(&b, EM_POLY_CLOSED, nullptr, 0);
    const std::vector<int32_t> codes = codesSinceMark();
    // Per view: the hatch, the fill, edge and line records, the empty
    // interior, then the outline itself.
    const std::vector<SentElement> got = sentSinceMark();
    const auto writes = driver_.writes();
    const Pts outline{{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    const Bytes empty = twem_test::sent(0x516, 2).i16(EMUL_INTERIOR_EMPTY);
    std::vector<size_t> outlines;
    // An outline counts when the write just before it set the empty interior; otherwise the driver
    // would fill over the emulated hatch. Element i and write mark_ + i belong together, so the
    // loop starts at 1 to have a write before it.
    for (size_t i = 1; i < got.size(); ++i)
        if (got[i].code == 0x407 && twem_test::samePoints(outline, got[i].points) &&
            empty.matches(writes[mark_ + i - 1].bytes))
            outlines.push_back(i);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[1], got.size() - 1) << "the outline of the second view comes last";
    EXPECT_GT(outlines[0], 4u) << "the hatch and the records before the first outline";
    EXPECT_NE(twem_test::indexOf(codes, 0x504), codes.size()) << "the line record is sent again";
    // The driver was told to use an empty interior, but the emulator's own attribute still says
    // hatch, as the next primitive needs.
    EXPECT_EQ(e_->attributes.fill.entries[0].interiorStyle, EMUL_INTERIOR_HATCH);
}

TEST_F(ProjectionTest, ADriverThatDraws3DGetsLine3DOfThePointsThemselves) {
    e_->flags3D.driverDoes3D = 1;
    setViews({{kIdentity}});
    const P3s square{{0, 0, 1}, {4, 0, 1}, {4, 4, 2}, {0, 4, 2}};
    EmBuff &b = filled(EmObjectBuff, square);
    // The points go out in three dimensions and not through the view, so z is still there to be
    // checked: the third point keeps its 2.
    markDriver();
    EmulPoly(&b, EM_POLY_CLOSED | EM_POLY_AREA, nullptr, 0);
    std::vector<twem_test::DriverElement> got = driverSinceMark();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, twem_test::kLine3DCode);
    P3s sent = twem_test::line3DPoints(got[0]);
    // The closed flag adds no fifth point for an area; closing is tested apart, through the last
    // argument of Send3DPoly.
    ASSERT_EQ(sent.size(), 4u) << "no closing point";
    EXPECT_EQ(sent[2].z, 2.0);

    // Separate lines stay separate: a LINE 3D a pair, an odd last point
    // ignored.
    EmBuff &pairs = filled(EmObjectBuff, {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}, {6, 5, 5}, {9, 9, 9}});
    markDriver();
    EmulPoly(&pairs, EM_POLY_DISJOINT, nullptr, 0);
    got = driverSinceMark();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(twem_test::line3DPoints(got[0]).size(), 2u);
    ASSERT_EQ(twem_test::line3DPoints(got[1]).size(), 2u);
    EXPECT_EQ(twem_test::line3DPoints(got[1])[0].x, 5.0);

    // Send3DPoly closes with a copy of the first point on request.
    const std::vector<Vfvpoint3D> r = twem_test::records3D(square);
    for (int32_t close : {0, 1}) {
        SCOPED_TRACE(close);
        markDriver();
        Send3DPoly(4, r.data(), close);
        got = driverSinceMark();
        ASSERT_EQ(got.size(), 1u);
        sent = twem_test::line3DPoints(got[0]);
        ASSERT_EQ(sent.size(), close ? 5u : 4u);
        // The first and last points of the square both have x = 0, so x cannot tell whether the
        // list was closed. z can: 1 is the copy of the first point, 2 is the fourth point itself.
        EXPECT_EQ(sent.back().x, close ? 0.0 : 0.0);
        EXPECT_EQ(sent.back().z, close ? 1.0 : 2.0);
    }

    // A list longer than one element carries goes out in pieces that share
    // their end points.
    P3s many;
    for (int i = 0; i < 40000; ++i) many.push_back({static_cast<double>(i), 0, 0});
    EmBuff &longer = filled(EmObjectBuff, many);
    markDriver();
    EmulPoly(&longer, EM_POLY_OPEN, nullptr, 0);
    got = driverSinceMark();
    // The first piece holds points 0 to 32766 and the second starts again at 32766, which leaves
    // 40000 - 32766 = 7234 points in it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(twem_test::line3DPoints(got[0]).size(), 32767u);
    const P3s second = twem_test::line3DPoints(got[1]);
    ASSERT_EQ(second.size(), 40000u - 32766u);
    EXPECT_EQ(second.front().x, 32766.0);
}

TEST_F(ProjectionTest, AnEmulatedExtrusionDrawsTheCopyAndTheEdgesToIt) {
    // Zero in this word says the driver cannot extrude, so the emulator builds the copy itself by
    // adding the vector (0, 0, 5) to the points.
    e_->support->word[CGI_SUP_EXTRUSION] = 0;
    e_->flags3D.extrusionOn = 1;
    e_->flags3D.extrusionVector[0] = 0;
    e_->flags3D.extrusionVector[1] = 0;
    e_->flags3D.extrusionVector[2] = 5;
    // Seen from the side, z becomes x.
    const Matrix side{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    setViews({{side}});
    EmBuff &b = filled(EmObjectBuff, {{0, 0, 1}, {0, 2, 1}});
    markDriver();
    EmulPoly(&b, EM_POLY_OPEN, nullptr, 0);
    const std::vector<SentElement> got = sentSinceMark();
    // Two points give four elements: the line, its copy, and one edge per point. z = 1 becomes x =
    // 1 in this view and the copy's z = 6 becomes x = 6, so the extrusion shows as a shift to the
    // right.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(twem_test::samePoints({{1, 0}, {1, 2}}, got[0].points)) << "the points";
    EXPECT_TRUE(twem_test::samePoints({{6, 0}, {6, 2}}, got[1].points)) << "their copy";
    EXPECT_TRUE(twem_test::samePoints({{1, 0}, {6, 0}}, got[2].points)) << "an edge";
    EXPECT_TRUE(twem_test::samePoints({{1, 2}, {6, 2}}, got[3].points)) << "an edge";

    // A driver that draws 3D: the points, the copy, the edges, as LINE 3D.
    e_->flags3D.driverDoes3D = 1;
    EmBuff &again = filled(EmObjectBuff, {{0, 0, 1}, {0, 2, 1}});
    markDriver();
    EmulPoly(&again, EM_POLY_OPEN, nullptr, 0);
    const std::vector<twem_test::DriverElement> lines = driverSinceMark();
    ASSERT_EQ(lines.size(), 4u);
    for (const auto &line : lines) EXPECT_EQ(line.code, twem_test::kLine3DCode);
    EXPECT_EQ(twem_test::line3DPoints(lines[1])[1].z, 6.0);
    EXPECT_EQ(twem_test::line3DPoints(lines[3])[1].y, 2.0);

    // The connecting edges alone, of a buffer that holds the extruded copy
    // already; a buffer too short for the copy draws no edge.
    e_->flags3D.driverDoes3D = 0;
    // The copy of point i is expected at i + n. With n = 2 point 0 pairs with record 2 and point 1
    // with record 3. With n = 3 the copies would need six records where four exist, so no edge is
    // drawn at all.
    EmBuff &both = filled(EmWorkBuff, {{0, 0, 1}, {0, 2, 1}, {0, 0, 6}, {0, 2, 6}});
    markDriver();
    SendPolyThruViews(&both, 2, EM_POLY_EXTRUSION_EDGES | EM_POLY_OPEN);
    std::vector<SentElement> edges = sentSinceMark();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_TRUE(twem_test::samePoints({{1, 0}, {6, 0}}, edges[0].points));
    EXPECT_TRUE(twem_test::samePoints({{1, 2}, {6, 2}}, edges[1].points));
    markDriver();
    SendPolyThruViews(&both, 3, EM_POLY_EXTRUSION_EDGES | EM_POLY_OPEN);
    EXPECT_TRUE(sentSinceMark().empty());
    e_->flags3D.driverDoes3D = 1;

    // The driver extrudes itself: no copy.
    e_->support->word[CGI_SUP_EXTRUSION] = 0xFFFFFFFFu;
    EmBuff &own = filled(EmObjectBuff, {{0, 0, 1}, {0, 2, 1}});
    markDriver();
    EmulPoly(&own, EM_POLY_OPEN, nullptr, 0);
    EXPECT_EQ(driverSinceMark().size(), 1u);
}

// A set goes out whole or not at all: it is not cut into pieces as a long polygon is. 32766 points
// pass and 32767 are refused with an error, one fewer than a polygon piece may hold. The points
// are all alike because their number is what decides.
TEST_F(ProjectionTest, APolygonSetLongerThanTheLimitIsRefused) {
    setViews({{kIdentity}});
    for (const int n : {32766, 32767}) {
        SCOPED_TRACE(n);
        P3s points(static_cast<size_t>(n), P3{1, 1, 0});
        EmBuff &b = filled(EmObjectBuff, points);
        markDriver();
        EmulPoly(&b, EM_POLY_SET, nullptr, 0);
        const std::vector<SentElement> got = sentSinceMark();
        if (n == 32766) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].points.size(), 32766u);
            EXPECT_EQ(takeProducerError(), 0);
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(takeProducerError(), CGI_ERR_ELEMENT_TOO_LONG);
        }
    }
}

TEST_F(ProjectionTest, OnePointOrAnOpenFigureSendsNothingAndKeepsTheBuffer) {
    setViews({{kIdentity}});
    EmBuff &one = filled(EmObjectBuff, {{1, 1, 1}});
    markDriver();
    EmulPoly(&one, EM_POLY_OPEN, nullptr, 0);
    EXPECT_TRUE(sentSinceMark().empty());
    // One point makes no line, so nothing is sent, and it stays in the buffer instead of being
    // emptied as after a drawn primitive.
    EXPECT_EQ(one.count, 1u);

    em_begf();
    EmBuff &two = filled(EmObjectBuff, {{1, 1, 1}, {2, 2, 2}});
    const uint32_t before = e_->figures.buffer3D.count;
    markDriver();
    EmulPoly(&two, EM_POLY_OPEN, nullptr, 0);
    EXPECT_TRUE(sentSinceMark().empty());
    EXPECT_EQ(two.count, 2u);
    // While a figure is open the points are gathered for it instead of being drawn. They may go to
    // either the 3D or the 2D figure buffer, so the sum is compared: it must have grown by two.
    EXPECT_EQ(e_->figures.buffer3D.count + e_->figures.buffer2D.count, before + 2);
    // The figure is never ended, so the flag is cleared by hand; a later primitive would otherwise
    // be gathered too.
    e_->flags.figureOpen = 0;
}

TEST_F(ProjectionTest, DegenerateViewsNeverHandTheDriverNonNumbers) {
    // A view matrix built from a zero normal and zero up vector, and one
    // given with non-numbers: every coordinate sent is a number.
    Matrix built{};
    const double zero[3] = {0, 0, 0};
    // With the normal and the up vector both zero this still gives a rotation that looks along z,
    // so the first view draws ordinary numbers.
    GenerateVOM(zero, zero, zero, built.data());
    Matrix broken = kIdentity;
    broken[0] = NAN;
    broken[5] = INFINITY;
    setViews({{built}, {broken}});
    EmBuff &b = filled(EmObjectBuff, {{1, 2, 3}, {4, 5, 6}});
    markDriver();
    EmulPoly(&b, EM_POLY_OPEN, nullptr, 0);
    const std::vector<SentElement> got = sentSinceMark();
    ASSERT_EQ(got.size(), 2u);
    for (const Pt &p : got[0].points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(ProjectionTest, NoMemoryDrawsNothingReportsError300AndLeaksNothing) {
    setViews({{kIdentity}, {kIdentity}});
    const P3s outline{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}};
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            // The point buffers are released first so that drawing has to allocate them again;
            // with buffers already grown there would be little left to fail. Filling comes before
            // arm(), so a failure can strike EmulPoly alone.
            freePointBuffers();
            EmBuff &b = filled(EmObjectBuff, outline);
            markDriver();
            run.arm();
            EmulPoly(&b, EM_POLY_CLOSED, nullptr, 0);
            run.disarm();
            const std::vector<SentElement> got = sentSinceMark();
            // A clean run draws the outline once per view. When an allocation failed nothing may
            // have gone out, not even the first view's outline, so a half-drawn picture is a
            // failure here. A run that is neither clean nor reached checks nothing.
            if (run.clean()) {
                EXPECT_EQ(got.size(), 2u);
                EXPECT_EQ(takeProducerError(), 0);
            } else if (run.reached()) {
                EXPECT_TRUE(got.empty());
                EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
            }
            freePointBuffers();
        },
        {.scenarioArms = true});
}

TEST_F(ProjectionTest, OnceTheBuffersHaveGrownDrawingThroughTheViewsAllocatesNothing) {
    setViews({{kIdentity}, {kIdentity}});
    const P3s outline{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {1, 5, 0}};
    EmBuff &b = filled(EmObjectBuff, outline);
    // This first drawing is the warm-up that grows the buffers for four points and two views. The
    // armed runs use the same outline and views, so they never need more room than it did.
    EmulPoly(&b, EM_POLY_CLOSED, nullptr, 0);
    filled(EmObjectBuff, outline);
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &failing) {
            EmBuff &again = filled(EmObjectBuff, outline);
            failing.arm();
            EmulPoly(&again, EM_POLY_CLOSED, nullptr, 0);
            failing.disarm();
            // A failure was armed in this run. If it was reached, EmulPoly asked for memory
            // although the buffers were already large enough, and that is what the test forbids.
            if (!failing.clean()) {
                EXPECT_FALSE(failing.reached()) << "a projected outline allocated";
            }
            EXPECT_EQ(takeProducerError(), 0);
        },
        {.scenarioArms = true, .limit = 3});
}

}  // namespace
