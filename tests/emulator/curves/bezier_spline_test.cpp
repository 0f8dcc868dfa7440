// Poly-Beziers and poly-splines flattened into polylines, as the driver
// receives them: segments and windows, the sample counts the driver's
// resolution gives, degenerate runs squeezed out, and every sample checked
// against geometry worked out here (de Casteljau, the parabola y = x(2 - x),
// data on y = x^2).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emulator/core/scratch_internal.h"
#include "emulator/curves/curves_internal.h"
#include "support/allocation_failures.h"
#include "support/arc_drawing.h"
#include "support/curve_ground_truth.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace {

using twem_test::deCasteljau;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::records;
using twem_test::SentElement;
using twem_test::sentElements;

// Calls em_polybezier, em_polyspline and em_spline directly and checks the polylines that drawn()
// hands back: how many there are, how many samples each has, and where those samples lie. The
// expected sample count is worked out here from the same support word the emulator's resolution
// sits in, so a test that changes the resolution must do so before both the call and the count.
// Bezier samples are compared with de Casteljau points at equal parameter steps, while spline data
// is taken from a parabola so that one equation checks each sample. Vectors are indexed only after
// an ASSERT on their size.
class CurveTest : public twem_test::ArcDrawingTest {
protected:
    // The samples the count rule gives a segment's control polygon.
    int32_t samplesFor(const Pts &control) const {
        // The length is that of the control polygon, not of the curve. The quadratic case below
        // has legs of about 316.2 and 371.6, and at resolution 200 the factor is 0.4, so 687.85 *
        // 0.4 truncates to 275 samples.
        double length = 0;
        // Adding 1 to j rather than subtracting 1 from size() keeps an empty polygon from wrapping
        // the unsigned bound.
        for (size_t j = 0; j + 1 < control.size(); ++j)
            length += std::sqrt(std::pow(control[j + 1].x - control[j].x, 2) +
                                std::pow(control[j + 1].y - control[j].y, 2));
        const double k = std::trunc(e_->support->word[CGI_SUP_RESOLUTION] / 500.0 * length);
        // Clamping happens in double, before the cast: at resolution 0xFFFFFFFF a polygon of
        // length 283 gives about 2.4e9, which an int32_t cannot hold.
        const auto n = static_cast<int32_t>(k < 2 ? 2 : k > 32767 ? 32767 : k);
        // The floor of one sample per control point comes last, so a tiny cubic whose product
        // truncates to 0 goes to 2 and then to 4.
        return n < static_cast<int32_t>(control.size()) ? static_cast<int32_t>(control.size()) : n;
    }
};

// The bound is inclusive, so a tolerance of 0 demands exactly equal coordinates.
bool near(const Pt &a, const Pt &b, double tolerance) {
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// Gives a zigzag such as (0,0), (10,11), (20,2), (30,13). x grows at each step, so no two points
// coincide and nothing can be squeezed out as a repeat.
Pts distinct(int n) {
    Pts points;
    for (int i = 0; i < n; ++i) points.push_back({10.0 * i, (i % 2) * 10.0 + i});
    return points;
}

TEST_F(CurveTest, APolyBezierIsDrawnSegmentBySegmentWithDegenerateSegmentsSqueezedOut) {
    const Pts seven = distinct(7);
    Pts flatTail = seven;
    // P4 to P6 collapse onto P3, which leaves the second cubic, P3 to P6, without any extent while
    // the first stays intact.
    for (int i = 4; i < 7; ++i) flatTail[static_cast<size_t>(i)] = flatTail[3];
    const Pt a{5, 5}, b{6, 7}, c{9, 1};
    struct Case {
        const char *name;
        int32_t degree;
        Pts points;
        std::vector<Pt> starts;  // first point of each polyline
        std::vector<Pt> ends;    // its last point (a Bezier's within rounding)
        int16_t error;
    };
    // Neighbouring segments share an end point, so a cubic needs 3 * s + 1 points for s segments:
    // 7 points make two, and the 1 or 2 left over from 8 or 9 points start no third.
    const Case cases[] = {
        {"cubic of 7 points: two segments", 3, seven, {seven[0], seven[3]}, {seven[3], seven[6]}, 0},
        {"cubic of 8 points: the point behind P6 dropped", 3, distinct(8), {seven[0], seven[3]}, {seven[3], seven[6]}, 0},
        {"cubic of 9 points", 3, distinct(9), {seven[0], seven[3]}, {seven[3], seven[6]}, 0},
        {"second segment degenerate: squeezed out", 3, flatTail, {seven[0]}, {seven[3]}, 0},
        {"every segment degenerate: a one-point polyline", 3, Pts(7, a), {a}, {a}, 0},
        {"degree 1: one polyline, runs reduced", 1, {a, a, b, c, c}, {a}, {c}, 0},
        {"a run too short for a segment: padded with its last point", 3, {a, b, c}, {a}, {c}, 0},
        {"degree 0: refused", 0, seven, {}, {}, CGI_ERR_BAD_OPERAND},
        {"negative degree: refused", -2, seven, {}, {}, CGI_ERR_BAD_OPERAND},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Vfvpoint> points = records(k.points);
        em_polybezier(points.data(), k.degree, static_cast<int32_t>(points.size()), 0, 1.0);
        const auto got = drawn();
        ASSERT_EQ(got.size(), k.starts.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, 0x401);
            EXPECT_TRUE(near(got[i].points.front(), k.starts[i], 0));
            EXPECT_TRUE(near(got[i].points.back(), k.ends[i], 1e-9));
        }
        // The end points alone would not show whether the repeats went: a, a, b, c, c must come
        // out as the three points a, b, c.
        if (k.degree == 1) {
            EXPECT_EQ(got[0].points.size(), 3u);
        }
        // Checked for accepted input too, where the expected 0 shows that dropping, padding or
        // squeezing points raises no error.
        EXPECT_EQ(takeProducerError(), k.error);
    }
}

TEST_F(CurveTest, BezierSamplesLieOnTheCurveAtTheCountTheResolutionGives) {
    struct Case {
        const char *name;
        uint32_t resolution;
        Pts control;
    };
    const Case cases[] = {
        {"quadratic", 200, {{0, 0}, {100, 300}, {250, -40}}},
        {"cubic", 200, {{10, 10}, {30, 200}, {180, 220}, {200, 20}}},
        {"quartic", 1000, {{0, 0}, {10, 50}, {60, 70}, {90, -30}, {120, 0}}},
        {"quintic", 700, {{-50, 0}, {-20, 80}, {0, -60}, {40, 90}, {80, -10}, {100, 30}}},
        {"a tiny control polygon still gets degree + 1 samples", 200, {{1, 1}, {1.001, 1}, {1.002, 1.001}, {1.003, 1}}},
        {"a resolution past what one polyline carries is clamped", 0xFFFFFFFFu, {{0, 0}, {100, 100}, {200, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resolution(c.resolution);
        const auto degree = static_cast<int32_t>(c.control.size()) - 1;
        std::vector<Vfvpoint> points = records(c.control);
        // Passing degree + 1 points makes exactly one segment, hence the single polyline expected
        // below.
        em_polybezier(points.data(), degree, degree + 1, 0, 1.0);
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        const int32_t n = samplesFor(c.control);
        ASSERT_EQ(got[0].points.size(), static_cast<size_t>(n));
        // The first sample is the first control point exactly.
        EXPECT_EQ(got[0].points[0].x, c.control[0].x);
        EXPECT_EQ(got[0].points[0].y, c.control[0].y);
        double t = 0;
        // samplesFor never returns less than 2, so the step 1 / (n - 1) is always finite. t is
        // summed up and may miss 1 by rounding at the last sample, which the tolerance absorbs.
        for (int32_t i = 0; i < n; ++i, t += 1.0 / (n - 1)) {
            const Pt expected = deCasteljau(c.control, t);
            ASSERT_TRUE(near(got[0].points[static_cast<size_t>(i)], expected, 1e-9)) << "sample " << i;
        }
    }
}

TEST_F(CurveTest, TheQuadraticThroughAParabolasControlPointsStaysOnIt) {
    // The polygon is 2 * sqrt(5), about 4.47, long, so a factor of 100 gives 447 samples, well
    // past the 100 asked for below.
    resolution(50000);
    std::vector<Vfvpoint> points = records({{0, 0}, {1, 2}, {2, 0}});
    em_polybezier(points.data(), 2, 3, 0, 1.0);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_GT(got[0].points.size(), 100u);
    // These control points give x = 2t and y = 4t(1 - t), which is x(2 - x) for every t, so the
    // check does not depend on how the samples are spaced.
    for (const Pt &p : got[0].points) EXPECT_NEAR(p.y, p.x * (2 - p.x), 1e-12) << p.x;
}

TEST_F(CurveTest, ASegmentWhoseSamplesCannotBeHadIsLostAloneWithErrorThreeHundred) {
    const Pts control = distinct(7);
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            // Built before arm(), so that the test's own allocation is not the one made to fail;
            // disarm() likewise comes before drawn() collects its results.
            std::vector<Vfvpoint> points = records(control);
            markDriver();
            run.arm();
            em_polybezier(points.data(), 3, 7, 0, 1.0);
            run.disarm();
            // The emulator's reusable blocks go, so that every run asks for them again.
            freeScratchBlocks(e_);
            const auto got = drawn();
            const int16_t error = takeProducerError();
            // A run in which no allocation failed must draw both segments and leave no error.
            if (run.clean() || !run.reached()) {
                EXPECT_EQ(got.size(), 2u);
                EXPECT_EQ(error, 0);
            } else {
                // One of the two segments is lost, the other drawn.
                EXPECT_EQ(error, CGI_ERR_NO_MEMORY);
                EXPECT_LE(got.size(), 1u);
            }
        },
        {.scenarioArms = true, .limit = 10});
}

// Data on y = x^2 at equal x steps: the parabolas through three of them are
// y = x^2 itself, and so is every blend of two of them.
Pts onParabola(int n) {
    Pts points;
    // Four points give (-3,9), (-1,1), (1,1), (3,9).
    for (int i = 0; i < n; ++i) points.push_back({2.0 * i - 3, (2.0 * i - 3) * (2.0 * i - 3)});
    return points;
}

TEST_F(CurveTest, APolySplineIsDrawnWindowByWindowThroughItsDataPoints) {
    struct Case {
        const char *name;
        int n;
        std::vector<size_t> samples;  // of each polyline
        std::vector<int> from, to;    // the data points each polyline joins
    };
    // Each sample count is 8 per data interval joined, plus 1: P0 to P2 gives 17, P0 to P3 gives
    // 25, and the blended window from P2 to P3 gives 9.
    const Case cases[] = {
        {"2 points: nothing", 2, {}, {}, {}},
        {"3 points: one parabola", 3, {17}, {0}, {2}},
        {"4 points: one polyline to the last point", 4, {25}, {0}, {3}},
        {"5 points: two polylines meeting at P2", 5, {17, 17}, {0, 2}, {2, 4}},
        {"6 points: a blended middle window", 6, {17, 9, 17}, {0, 2, 3}, {2, 3, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Pts data = onParabola(c.n);
        const std::vector<Vfvpoint> points = records(data);
        em_polyspline(points.data(), c.n, 0);
        const auto got = drawn();
        ASSERT_EQ(got.size(), c.samples.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].points.size(), c.samples[i]);
            // Tolerance 0 at both ends makes adjoining polylines meet in the very same data point,
            // with no gap from rounding.
            EXPECT_TRUE(near(got[i].points.front(), data[static_cast<size_t>(c.from[i])], 0));
            EXPECT_TRUE(near(got[i].points.back(), data[static_cast<size_t>(c.to[i])], 0));
            for (const Pt &p : got[i].points) EXPECT_NEAR(p.y, p.x * p.x, 1e-9) << p.x;
        }
    }
}

TEST_F(CurveTest, EachWindowModeSamplesItsPassesAndRepeatedSamplesAreDrawnOnce) {
    const std::vector<Vfvpoint> window = records(onParabola(4));
    struct Case {
        uint32_t mode;
        int32_t density;
        size_t samples;  // 0: nothing drawn
    };
    // At density 15 the counts are 8, 16 or 24 steps plus the closing sample. Density 8 doubles
    // the step, so mode 0 falls from 17 samples to 9.
    const Case cases[] = {
        {0, 15, 17}, {1, 15, 9}, {2, 15, 9}, {3, 15, 9}, {4, 15, 17}, {5, 15, 25}, {6, 15, 17},
        {7, 15, 0},                // no such mode
        {0, 0, 9}, {0, -3, 9},     // taken as density 8: step 2
        {5, 99, 25},               // taken as 16
        {5, 1, 3},                 // step 16
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " density " << c.density);
        em_spline(c.density, 0, c.mode, window.data());
        const auto got = drawn();
        ASSERT_EQ(got.size(), c.samples == 0 ? 0u : 1u);
        if (c.samples != 0) {
            EXPECT_EQ(got[0].points.size(), c.samples);
        }
    }
    // Coincident data points give equal samples: each is drawn once.
    const std::vector<Vfvpoint> same = records({{4, 4}, {4, 4}, {4, 4}, {4, 4}});
    // With distinct data these modes give 17 and 25 samples at this density; here all of them
    // coincide, and a one-point polyline must remain rather than nothing.
    for (uint32_t mode : {0u, 5u}) {
        em_spline(15, 0, mode, same.data());
        const auto got = drawn();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].points.size(), 1u);
    }
}

}  // namespace
