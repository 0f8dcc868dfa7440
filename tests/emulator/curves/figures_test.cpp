// The figure buffers: 2D points widened into the 3D buffer once the picture
// holds 3D content, the figure then ending as a 3D polygon set drawn
// through the views; finished
// sub-figures appended with their own flags, within their size bound.

#include <gtest/gtest.h>

#include <vector>

#include "emulator/curves/figures_internal.h"
#include "emulator/curves/routing_internal.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"
#include "support/projected_scene.h"

namespace {

using twem_test::Pts;
using twem_test::records;
using twem_test::samePoints;
using twem_test::sentElements;

class FigureBufferTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        e_->support->word[CGI_SUP_FIGURES] = 0;  // the driver draws no figure
    }
};

TEST_F(FigureBufferTest, With3DContentTheFigureIsWidenedAndEndsAsA3DPolygonSet) {
    e_->flags3D.content3D = 1;
    // A view that keeps x and lifts y by 100 z, so that the set the driver
    // receives shows each point's depth.
    twem_test::setDrawingViews(e_, {{{1, 0, 0, 0, 0, 1, 100, 0, 0, 0, 1, 0, 0, 0, 0, 1}}});
    markDriver();
    CBeginFigure(h_);
    std::vector<Vfvpoint> flat = records({{0, 0}, {4, 0}, {4, 4}});
    em_pl(3, flat.data());
    CNewRegion(h_);
    std::vector<Vfvpoint3D> deep(2);
    deep[0] = Vfvpoint3D{1, 2, 3, 0, {}};
    deep[1] = Vfvpoint3D{4, 5, 6, 2, {}};
    em_pgs3D(2, deep.data());
    CEndFigure(h_);

    // The figure goes through the views as one polygon set.
    const auto got = sentElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0x408);
    EXPECT_TRUE(samePoints({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 0, 3}, {1, 302, 1}, {4, 605, 1}, {1, 302, 3}},
                           got[0].points));
    EXPECT_EQ(e_->figures.buffer2D.count, 0u) << "the 2D buffer is not used";
}

TEST_F(FigureBufferTest, AFinishedSubFigureKeepsItsFlags) {
    em_begf();
    std::vector<Vfvpoint> finished = records({{0, 0, 1}, {5, 0, 0}, {5, 5, 3}});
    em_buf_figF(3, finished.data());
    // A sub-figure of its own follows: the finished one is not closed again.
    std::vector<Vfvpoint> line = records({{10, 10}, {20, 10}});
    em_pl(2, line.data());
    markDriver();
    em_endf();
    const auto got = sentElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(samePoints({{0, 0, 1}, {5, 0, 0}, {5, 5, 3}, {10, 10, 1}, {20, 10, 1}, {10, 10, 3}}, got[0].points));
}

TEST_F(FigureBufferTest, AFinishedSubFigureIsTakenWhileTheBufferStaysWithin32766Bytes) {
    struct Case {
        int32_t n;
        bool taken;
    };
    // 1365 * 24 = 32,760 bytes.  The refused run first, while the buffer
    // has no block yet.
    for (const Case c : {Case{1366, false}, Case{1365, true}}) {
        SCOPED_TRACE(c.n);
        std::vector<Vfvpoint> points(static_cast<size_t>(c.n));
        for (int32_t i = 0; i < c.n; ++i) points[i] = Vfvpoint{static_cast<double>(i), 0, 1, {}};
        points.back().flag = 3;
        em_begf();
        em_buf_figF(c.n, points.data());
        EXPECT_EQ(takeProducerError(), c.taken ? 0 : CGI_ERR_NO_MEMORY);
        markDriver();
        em_endf();
        const auto got = sentElements(driver_.writes(), mark_);
        ASSERT_EQ(got.size(), c.taken ? 1u : 0u);
        if (c.taken) { EXPECT_EQ(got[0].points.size(), static_cast<size_t>(c.n)); }
    }
}

}  // namespace
