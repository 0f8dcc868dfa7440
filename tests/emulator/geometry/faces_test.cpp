// The output of a 3D object's outline: faces cut at the attribute runs that
// begin a new face (each drawn with its own runs), runs that do not cover
// the outline, vertex indexes expanded into points (indexes outside the
// buffered points left out), and the outline rebuilt with its buffered
// arcs flattened in place, with and without runs.  The faces go through
// one shown view that maps world coordinates as they are to a recording
// driver.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/shown_views.h"

namespace {

using twem_test::Pt;
using twem_test::Pts;
using twem_test::SentElement;

Vfvpoint3D point(double x, double y, double z = 0) { return twem_test::point3D({x, y, z}); }

EmAttrRun attrRun(uint32_t count, uint16_t newFace = 0, uint16_t visible = 1, double width = 0) {
    EmAttrRun r{};
    r.count = count;
    r.newFace = newFace;
    r.visible = visible;
    r.width = width;
    return r;
}

// The points x = 1, 2, ..., n along a line (y = 10 x).
std::vector<Vfvpoint3D> numbered(uint32_t n) {
    std::vector<Vfvpoint3D> points;
    for (uint32_t i = 1; i <= n; ++i) points.push_back(point(i, 10.0 * i));
    return points;
}

std::vector<double> xs(const Pts &points) {
    std::vector<double> out;
    for (const Pt &p : points) out.push_back(p.x);
    return out;
}

class FacesTest : public twem_test::ShownViewsTest {
protected:
    void SetUp() override {
        ShownViewsTest::SetUp();
        if (HasFatalFailure()) return;
        e_->flags3D.driverDoes3D = 0;
        showViews({twem_test::kFrontView});
    }

    EmBuff &buffer(EmPointBuffer which) { return e_->pointBuffers[which]; }
    void fill(EmPointBuffer which, const std::vector<Vfvpoint3D> &points) {
        ASSERT_NE(EmBuffData(&buffer(which), points.data(), uint32_t(points.size()), sizeof(Vfvpoint3D),
                             EMBUFF_REPLACE),
                  0);
    }
    void setRuns(const std::vector<EmAttrRun> &runs) {
        ResetBuff(&buffer(EmAttrRunBuff));
        if (runs.empty()) return;
        ASSERT_NE(EmBuffData(&buffer(EmAttrRunBuff), runs.data(), uint32_t(runs.size()), sizeof(EmAttrRun),
                             EMBUFF_REPLACE),
                  0);
    }
    void setIndexes(const std::vector<uint32_t> &indexes) {
        ASSERT_NE(EmBuffData(&buffer(EmIndexBuff), indexes.data(), uint32_t(indexes.size()), sizeof(uint32_t),
                             EMBUFF_REPLACE),
                  0);
    }
    std::vector<SentElement> drawn() const { return twem_test::sentElements(driver_.writes(), mark_); }
    std::vector<Vfvpoint3D> contents(EmPointBuffer which) {
        const auto *p = static_cast<const Vfvpoint3D *>(buffer(which).data);
        return std::vector<Vfvpoint3D>(p, p + buffer(which).count);
    }
};

TEST_F(FacesTest, RunsAreCheckedToCoverTheOutlineExactly) {
    struct Case {
        const char *what;
        std::vector<EmAttrRun> runs;
        uint32_t n;
        bool verified;
    };
    const Case cases[] = {
        {"three runs of 9", {attrRun(3), attrRun(2, 1), attrRun(4, 1)}, 9, true},
        {"runs short of the outline", {attrRun(3), attrRun(2)}, 6, false},
        {"runs beyond the outline", {attrRun(3), attrRun(4)}, 6, false},
        {"no points", {attrRun(0)}, 0, false},
        {"no runs", {}, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setRuns(c.runs);
        EmAttrRun *runs = VerifyAtts(c.n, &buffer(EmAttrRunBuff));
        EXPECT_EQ(runs != nullptr, c.verified);
        if (c.verified) {
            EXPECT_EQ(runs, buffer(EmAttrRunBuff).data);
        }
    }
    EXPECT_EQ(VerifyAtts(3, nullptr), nullptr);
}

TEST_F(FacesTest, AnOutlineIsCutIntoFacesAtTheRunsThatBeginOne) {
    struct Case {
        const char *what;
        std::vector<EmAttrRun> runs;
        uint32_t points;
        std::vector<int32_t> codes;
        std::vector<std::vector<double>> faces;  // the x of each face's points
    };
    const Case cases[] = {
        {"three faces",
         {attrRun(3), attrRun(2, 1), attrRun(4, 1)},
         9,
         {0x407, 0x407, 0x407},
         {{1, 2, 3}, {4, 5}, {6, 7, 8, 9}}},
        {"runs that do not add up: the whole outline", {attrRun(3), attrRun(2)}, 6, {0x407}, {{1, 2, 3, 4, 5, 6}}},
        {"a first run beginning a face: no empty face", {attrRun(3, 1), attrRun(3)}, 6, {0x407}, {{1, 2, 3, 4, 5, 6}}},
        // The second face's invisible run turns it, and it alone, into a
        // polygon set: each face is drawn with its own runs.
        {"each face with its own runs",
         {attrRun(3), attrRun(2, 1, 0), attrRun(4, 1)},
         9,
         {0x407, 0x408, 0x407},
         {{1, 2, 3}, {4, 5}, {6, 7, 8, 9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill(EmWorkBuff, numbered(c.points));
        setRuns(c.runs);
        markDriver();
        SendFaces(&buffer(EmWorkBuff), EM_POLY_RUN_EDGES | EM_POLY_CLOSED);
        const std::vector<SentElement> sent = drawn();
        std::vector<int32_t> codes;
        for (const SentElement &s : sent) codes.push_back(s.code);
        ASSERT_EQ(codes, c.codes);
        for (size_t f = 0; f < sent.size(); ++f) EXPECT_EQ(xs(sent[f].points), c.faces[f]) << "face " << f;
    }
}

TEST_F(FacesTest, VertexIndexesGiveTheOutlineTheyName) {
    fill(EmObjectBuff, {point(0, 0), point(10, 0), point(10, 10)});
    struct Case {
        const char *what;
        std::vector<uint32_t> indexes;
        std::vector<double> x, y;
    };
    const Case cases[] = {
        {"closed by its first vertex", {1, 2, 3, 1}, {0, 10, 10, 0}, {0, 0, 10, 0}},
        {"indexes outside the points left out", {0, 1, 4, 3, 0xFFFFFFFFu}, {0, 10}, {0, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setIndexes(c.indexes);
        setRuns({});
        markDriver();
        SendIFaces(EM_POLY_ONE_OUTLINE | EM_POLY_OPEN);
        const std::vector<SentElement> sent = drawn();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, 0x401);
        EXPECT_EQ(xs(sent[0].points), c.x);
        std::vector<double> y;
        for (const Pt &p : sent[0].points) y.push_back(p.y);
        EXPECT_EQ(y, c.y);
    }
    // Without the one-outline flag the expanded points are cut into faces.
    setIndexes({1, 2, 3, 3, 2, 1});
    setRuns({attrRun(3), attrRun(3, 1)});
    markDriver();
    SendIFaces(EM_POLY_CLOSED);
    const std::vector<SentElement> faces = drawn();
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(xs(faces[0].points), (std::vector<double>{0, 10, 10}));
    EXPECT_EQ(xs(faces[1].points), (std::vector<double>{10, 10, 0}));
    // No indexes: nothing.
    ResetBuff(&buffer(EmIndexBuff));
    markDriver();
    SendIFaces(EM_POLY_CLOSED);
    EXPECT_TRUE(drawn().empty());
}

// The arc through (10, 0), (0, 10) and (-10, 0) as the flattening gives it,
// appended to an empty buffer.
std::vector<Vfvpoint3D> flattenedArc(const std::vector<Vfvpoint3D> &outline, uint32_t at, int32_t coarse) {
    EmBuff arc{};
    EmulateCircArc3Pt3D(outline.data() + at, &arc, coarse);
    const auto *p = static_cast<const Vfvpoint3D *>(arc.data);
    std::vector<Vfvpoint3D> points(p, p + arc.count);
    qorPtrGlobalFree(arc.data);
    return points;
}

void expectPoints(const std::vector<Vfvpoint3D> &actual, const std::vector<Vfvpoint3D> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].x, expected[i].x) << "point " << i;
        EXPECT_EQ(actual[i].y, expected[i].y) << "point " << i;
        EXPECT_EQ(actual[i].z, expected[i].z) << "point " << i;
    }
}

// A line run of 3 points, an arc of 3 points at position 3 and a line run
// of 2 points.
std::vector<Vfvpoint3D> lineArcLine() {
    return {point(30, 0), point(20, 0), point(10.5, 0), point(10, 0),  point(0, 10),
            point(-10, 0), point(-20, 0), point(-30, 0)};
}

TEST_F(FacesTest, ArcsAreFlattenedIntoAnOutlineWithoutRuns) {
    const std::vector<Vfvpoint3D> outline = lineArcLine();
    fill(EmObjectBuff, outline);
    EmBuff arcs{};
    const uint32_t at = 3;
    ASSERT_NE(EmBuffData(&arcs, &at, 1, sizeof at, EMBUFF_REPLACE), 0);
    EmBuff noRuns{};
    MergeArcs(&buffer(EmObjectBuff), &arcs, &noRuns);
    // Without runs a wide line flattens coarsely, as extrusion does.
    const int32_t coarse = HasWideLine();
    const std::vector<Vfvpoint3D> arc = flattenedArc(outline, 3, coarse);
    ASSERT_GT(arc.size(), 3u);
    std::vector<Vfvpoint3D> expected(outline.begin(), outline.begin() + 3);
    expected.insert(expected.end(), arc.begin(), arc.end());
    expected.insert(expected.end(), outline.begin() + 6, outline.end());
    expectPoints(contents(EmWorkBuff), expected);

    // An arc overlapping the one before it is flattened from where it
    // starts; arcs whose points run past the outline add nothing, and
    // nothing past the outline is read.
    const uint32_t positions[] = {3, 4, 6, 100, 0xFFFFFFFEu};
    ASSERT_NE(EmBuffData(&arcs, positions, 5, sizeof(uint32_t), EMBUFF_REPLACE), 0);
    MergeArcs(&buffer(EmObjectBuff), &arcs, &noRuns);
    const std::vector<Vfvpoint3D> overlapping = flattenedArc(outline, 4, coarse);
    expected.assign(outline.begin(), outline.begin() + 3);
    expected.insert(expected.end(), arc.begin(), arc.end());
    expected.insert(expected.end(), overlapping.begin(), overlapping.end());
    expectPoints(contents(EmWorkBuff), expected);
    qorPtrGlobalFree(arcs.data);
}

TEST_F(FacesTest, ArcsMergedWithRunsKeepTheirRunBookkeeping) {
    // The run the arc begins in gives way to the flattened arc alone and
    // grows by its points; a run not of 2 passes its width to the run after
    // it, which is passed over.
    const std::vector<Vfvpoint3D> outline = lineArcLine();
    const std::vector<Vfvpoint3D> arc = flattenedArc(outline, 3, 0);
    const auto g = uint32_t(arc.size());
    struct Case {
        const char *what;
        std::vector<EmAttrRun> runs;
        std::vector<uint32_t> counts;        // afterwards
        std::vector<double> widths;
        std::vector<Vfvpoint3D> outline;     // in EmWorkBuff
    };
    std::vector<Vfvpoint3D> lineArc(outline.begin(), outline.begin() + 3);
    lineArc.insert(lineArc.end(), arc.begin(), arc.end());
    std::vector<Vfvpoint3D> lineArcLineMerged = lineArc;
    lineArcLineMerged.insert(lineArcLineMerged.end(), outline.begin() + 6, outline.end());
    const Case cases[] = {
        {"line 3, arc 2, line 2",
         {attrRun(3, 0, 1, 1), attrRun(2, 0, 1, 2), attrRun(2, 0, 1, 3)},
         {3, 2 + g, 2},
         {1, 2, 3},
         lineArcLineMerged},
        {"line 3, arc 3, line 2: the last run passed over",
         {attrRun(3, 0, 1, 1), attrRun(3, 0, 1, 2), attrRun(2, 0, 1, 3)},
         {3, 3 + g, 2},
         {1, 2, 2},
         lineArc},
        {"the arc in the last run, which has no run after it",
         {attrRun(3, 0, 1, 1), attrRun(5, 0, 1, 4)},
         {3, 5 + g},
         {1, 4},
         lineArc},
    };
    EmBuff arcs{};
    const uint32_t at = 3;
    ASSERT_NE(EmBuffData(&arcs, &at, 1, sizeof at, EMBUFF_REPLACE), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill(EmObjectBuff, outline);
        setRuns(c.runs);
        // The storage past the runs, which no run bookkeeping may write.
        const EmBuff &runBuffer = buffer(EmAttrRunBuff);
        const auto *storage = static_cast<const uint8_t *>(runBuffer.data);
        const std::vector<uint8_t> beyond(storage + runBuffer.used, storage + runBuffer.capacity);
        MergeArcs(&buffer(EmObjectBuff), &arcs, &buffer(EmAttrRunBuff));
        EXPECT_EQ(std::memcmp(beyond.data(), storage + runBuffer.used, beyond.size()), 0);
        const auto *runs = static_cast<const EmAttrRun *>(buffer(EmAttrRunBuff).data);
        ASSERT_EQ(buffer(EmAttrRunBuff).count, c.counts.size());
        for (size_t k = 0; k < c.counts.size(); ++k) {
            EXPECT_EQ(runs[k].count, c.counts[k]) << "run " << k;
            EXPECT_EQ(runs[k].width, c.widths[k]) << "run " << k;
        }
        expectPoints(contents(EmWorkBuff), c.outline);
    }
    qorPtrGlobalFree(arcs.data);
}

}  // namespace
