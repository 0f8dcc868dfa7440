// Non-uniform B-splines and their rational form as the driver receives
// them: the basis against partition of unity, the samples against de Boor's
// construction, the clamped cubic against its Bezier, the rational quarter
// circle on the unit circle, the parameter runs the two curves take, and
// degenerate input refused.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emulator/core/scratch_internal.h"
#include "emulator/curves/curves_internal.h"
#include "support/allocation_failures.h"
#include "support/curve_ground_truth.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace {

using twem_test::deBoor;
using twem_test::deCasteljau;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::records;
using twem_test::SentElement;
using twem_test::sentElements;

// Keeps one mark into the driver's recorded writes. SetUp places it after the host's own start-up
// and each drawnLine call moves it on, so a test sees only what its latest curve call sent.
class BSplineTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked about here before the mark is set.
        if (HasFatalFailure()) return;
        markDriver();
    }
    // The one polyline drawn since the last call (no point when none was).
    Pts drawnLine() {
        // The elements are read before the mark moves; the other way round, the curve just drawn
        // would be skipped.
        const auto got = sentElements(driver_.writes(), mark_);
        markDriver();
        if (got.empty()) return {};
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The empty case has already returned, so got[0] exists.
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, 0x401);
        return got[0].points;
    }
};

// The knots number control points plus order, and the curve's domain runs from knots[order - 1] to
// knots[n], n being the number of control points.
struct Curve {
    int order;
    Pts control;
    std::vector<double> knots;
    std::vector<double> weights;
};

const Curve kClampedCubic{4, {{0, 0}, {10, 30}, {40, 30}, {50, 0}}, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1}};
// The knots are not repeated at the ends, so the domain is only 2 to 5 of the 0 to 7 they span,
// and the curve does not start or end on its outer control points.
const Curve kUniformQuadratic{3,
                              {{0, 0}, {10, 20}, {30, 20}, {40, 0}, {60, -10}},
                              {0, 1, 2, 3, 4, 5, 6, 7},
                              {1, 2, 0.5, 1, 3}};
// The double knot at 0.5 makes a span of zero width inside the domain, where the basis recurrence
// meets zero denominators.
const Curve kRepeatedInteriorKnots{4,
                                   {{0, 0}, {5, 10}, {10, 0}, {15, 10}, {20, 0}, {25, 10}},
                                   {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1},
                                   {1, 1, 1, 1, 1, 1}};
const double kHalfRoot2 = std::sqrt(2.0) / 2;
// Worked at t = 0.5: the basis is 0.25, 0.5, 0.25, the weighted sum about 0.8536, and x = y =
// 0.6036 / 0.8536 = 0.7071, which is on the unit circle. kHalfRoot2 has to stay defined above this
// line, since initialisation follows the order of definition.
const Curve kQuarterCircle{3, {{1, 0}, {1, 1}, {0, 1}}, {0, 0, 0, 1, 1, 1}, {1, kHalfRoot2, 1}};

TEST(BSplineBasis, TheBasisSumsToOneOverTheDomainAndIsTheLastFunctionOnTheLastKnot) {
    for (const Curve *c : {&kClampedCubic, &kUniformQuadratic, &kRepeatedInteriorKnots}) {
        const auto n = static_cast<int32_t>(c->control.size());
        const double from = c->knots[static_cast<size_t>(c->order - 1)], to = c->knots[static_cast<size_t>(n)];
        std::vector<double> basis(static_cast<size_t>(n));
        for (int i = 0; i <= 50; ++i) {
            // Computed from i instead of by adding a step, so that i = 50 lands exactly on the end
            // of the domain.
            const double t = from + (to - from) * i / 50.0;
            ASSERT_EQ(EmBSplineBasis(c->order, n, t, c->knots.data(), basis.data()), 0);
            double sum = 0;
            for (double b : basis) {
                EXPECT_GE(b, 0.0);
                sum += b;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << t;
            // The parameter comes before the point count here, the reverse of EmBSplineBasis.
            // Dividing by the weighted sum keeps the total at 1 even for the uneven weights of the
            // quadratic.
            ASSERT_EQ(rational_basis(c->order, t, n, c->knots.data(), c->weights.data(), basis.data()), 0);
            sum = 0;
            for (double b : basis) sum += b;
            EXPECT_NEAR(sum, 1.0, 1e-12) << t;
        }
        // On the last knot: the last function alone.
        ASSERT_EQ(EmBSplineBasis(c->order, n, c->knots.back(), c->knots.data(), basis.data()), 0);
        for (int32_t m = 0; m < n; ++m) EXPECT_EQ(basis[static_cast<size_t>(m)], m == n - 1 ? 1.0 : 0.0);
    }
    // Filled with 7 so that a refused call that wrote to the first entry would show.
    std::vector<double> basis(4, 7.0);
    EXPECT_EQ(EmBSplineBasis(0, 4, 0.5, kClampedCubic.knots.data(), basis.data()), 1) << "order 0";
    EXPECT_EQ(EmBSplineBasis(5, 4, 0.5, kClampedCubic.knots.data(), basis.data()), 1) << "more order than points";
    EXPECT_EQ(basis[0], 7.0);
}

TEST_F(BSplineTest, EveryNonRationalSampleLiesOnTheCurveAtItsParameter) {
    for (const Curve *c : {&kClampedCubic, &kUniformQuadratic, &kRepeatedInteriorKnots}) {
        const auto n = static_cast<int32_t>(c->control.size());
        const std::vector<Vfvpoint> points = records(c->control);
        const double tmin = c->knots[static_cast<size_t>(c->order - 1)], tmax = c->knots[static_cast<size_t>(n)];
        ASSERT_EQ(em_nubs(c->order, n, points.data(), c->knots.data(), tmin, tmax), 0);
        const Pts got = drawnLine();
        ASSERT_EQ(got.size(), 100u);
        // 100 samples with both ends included make 99 steps.
        const double step = (tmax - tmin) / 99;
        double t = tmin;
        for (size_t i = 0; i < got.size(); ++i, t += step) {
            // Repeated addition can carry the last t slightly past tmax by rounding; the reference
            // is then taken at tmax itself.
            const double at = t > tmax ? tmax : t;
            const Pt expected = deBoor(c->order, c->knots, c->control, at);
            ASSERT_NEAR(got[i].x, expected.x, 1e-9) << i;
            ASSERT_NEAR(got[i].y, expected.y, 1e-9) << i;
            ASSERT_FALSE(std::isnan(got[i].x));
        }
    }
}

TEST_F(BSplineTest, TheClampedCubicIsItsBezierAndTheRationalOneEndsExactlyOnItsLastPoint) {
    const Curve &c = kClampedCubic;
    const std::vector<Vfvpoint> points = records(c.control);
    ASSERT_EQ(em_nubs(4, 4, points.data(), c.knots.data(), 0, 1), 0);
    const Pts nubs = drawnLine();
    ASSERT_EQ(nubs.size(), 100u);
    // Compared exactly: at t = 0 a clamped curve has its first basis function at 1 and the others
    // at 0, so no rounding enters.
    EXPECT_EQ(nubs.front().x, 0.0);
    EXPECT_EQ(nubs.front().y, 0.0);
    double t = 0;
    for (size_t i = 0; i < nubs.size(); ++i, t += 1.0 / 99) {
        // With four equal knots at each end the cubic basis is the Bernstein basis. At t = 0.5,
        // for instance, x = (0 + 3 * 10 + 3 * 40 + 50) / 8 = 25.
        const Pt bezier = deCasteljau(c.control, t);
        EXPECT_NEAR(nubs[i].x, bezier.x, 1e-12) << i;
        EXPECT_NEAR(nubs[i].y, bezier.y, 1e-12) << i;
    }

    ASSERT_EQ(em_nurbs(4, 4, c.knots.data(), c.weights.data(), points.data(), 0, 1), 0);
    const Pts nurbs = drawnLine();
    ASSERT_TRUE(nurbs.size() == 99u || nurbs.size() == 100u) << nurbs.size();
    EXPECT_EQ(nurbs.back().x, 50.0);
    EXPECT_EQ(nurbs.back().y, 0.0);
    // Unit weights cancel, so both forms agree sample by sample. The last rational sample is left
    // out: with 99 samples it is already the end point, while nubs[98] is still one step short of
    // it.
    for (size_t i = 0; i + 1 < nurbs.size(); ++i) EXPECT_NEAR(nurbs[i].x, nubs[i].x, 1e-12) << i;
}

TEST_F(BSplineTest, TheRationalQuarterCircleLiesOnTheUnitCircle) {
    const Curve &c = kQuarterCircle;
    const std::vector<Vfvpoint> points = records(c.control);
    ASSERT_EQ(em_nurbs(3, 3, c.knots.data(), c.weights.data(), points.data(), 0, 1), 0);
    const Pts got = drawnLine();
    ASSERT_GE(got.size(), 99u);
    for (const Pt &p : got) EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12) << p.x << " " << p.y;
    EXPECT_EQ(got.front().x, 1.0);
    EXPECT_EQ(got.front().y, 0.0);
    EXPECT_EQ(got.back().x, 0.0);
    EXPECT_EQ(got.back().y, 1.0);
    // And every sample where de Boor puts it in homogeneous form.
    const double step = 1.0 / 99;
    double t = 0;
    // The last sample is left out because it was compared with the end point above, and t need not
    // match its parameter.
    for (size_t i = 0; i + 1 < got.size(); ++i, t += step) {
        const Pt expected = deBoor(3, c.knots, c.control, t, c.weights);
        EXPECT_NEAR(got[i].x, expected.x, 1e-12) << i;
        EXPECT_NEAR(got[i].y, expected.y, 1e-12) << i;
    }
}

TEST_F(BSplineTest, TheParameterRunsOfBothCurvesEndAndDegenerateCurvesAreRefused) {
    const Curve &c = kClampedCubic;
    const std::vector<Vfvpoint> points = records(c.control);
    const std::vector<double> zeros(4, 0.0);
    // One call of either form on the clamped cubic. The sample count is given as a range because a
    // rational run may stop early, and weights are null where em_nubs takes none.
    struct Case {
        const char *name;
        bool rational;
        int32_t order;
        int32_t n;
        const double *weights;
        double tmin, tmax;
        size_t most;   // samples at most
        size_t least;  // and at least
        bool endsOnLastPoint;
        int32_t result;
    };
    const Case cases[] = {
        {"B-spline with tmin above tmax: 100 samples from tmax down", false, 4, 4, nullptr, 1, 0.5, 100, 100, false, 0},
        {"rational with tmin above tmax: nothing", true, 4, 4, c.weights.data(), 1, 0.5, 0, 0, false, 0},
        {"rational past the last knot: ends on the last knot", true, 4, 4, c.weights.data(), 0, 3, 100, 1, true, 0},
        {"rational far past the last knot", true, 4, 4, c.weights.data(), 0.99, 1e6, 100, 1, true, 0},
        {"rational over an empty range", true, 4, 4, c.weights.data(), 0.5, 0.5, 100, 1, false, 0},
        {"order 0", false, 0, 4, nullptr, 0, 1, 0, 0, false, CGI_ERR_BAD_OPERAND},
        {"negative order", true, -1, 4, c.weights.data(), 0, 1, 0, 0, false, CGI_ERR_BAD_OPERAND},
        {"fewer points than the order", false, 4, 3, nullptr, 0, 1, 0, 0, false, CGI_ERR_BAD_OPERAND},
        {"rational, fewer points than the order", true, 4, 3, c.weights.data(), 0, 1, 0, 0, false,
         CGI_ERR_BAD_OPERAND},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The two calls order their arguments differently: em_nubs takes the points before the
        // knots, em_nurbs takes knots, weights, then points.
        const int32_t result =
            k.rational ? em_nurbs(k.order, k.n, c.knots.data(), k.weights, points.data(), k.tmin, k.tmax)
                       : em_nubs(k.order, k.n, points.data(), c.knots.data(), k.tmin, k.tmax);
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(takeProducerError(), k.result);
        // Fetched in refused cases too, both to show that nothing was drawn and to move the mark
        // on for the next case.
        const Pts got = drawnLine();
        EXPECT_LE(got.size(), k.most);
        EXPECT_GE(got.size(), k.least);
        if (k.endsOnLastPoint) {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back().x, 50.0);
            EXPECT_EQ(got.back().y, 0.0);
        }
        // The start, 1, lies above tmax, so the first sample is expected at tmax = 0.5, where x is
        // 25.
        if (!k.rational && k.result == 0 && k.tmin > k.tmax) {
            const Pt atTmax = deBoor(4, c.knots, c.control, k.tmax);
            EXPECT_NEAR(got.front().x, atTmax.x, 1e-12);
        }
    }
    // Weights all 0: every sample at the origin.
    ASSERT_EQ(em_nurbs(4, 4, c.knots.data(), zeros.data(), points.data(), 0, 1), 0);
    for (const Pt &p : drawnLine()) EXPECT_TRUE(p.x == 0.0 && p.y == 0.0);
}

TEST_F(BSplineTest, ACurveWhoseBlocksCannotBeHadDrawsNothingAndTellsTheProducer) {
    const Curve &c = kUniformQuadratic;
    const std::vector<Vfvpoint> points = records(c.control);
    for (bool rational : {false, true}) {
        SCOPED_TRACE(rational ? "rational" : "B-spline");
        twem_test::failEachAllocation(
            [&](twem_test::AllocationFailureRun &run) {
                markDriver();
                // Armed only around the curve call, so that the allocations made by the checks
                // below do not fail as well.
                run.arm();
                // 2 to 5 is the whole domain of this curve: knots[2] to knots[5].
                const int32_t result = rational ? em_nurbs(3, 5, c.knots.data(), c.weights.data(), points.data(), 2, 5)
                                                : em_nubs(3, 5, points.data(), c.knots.data(), 2, 5);
                run.disarm();
                // The emulator's reusable blocks go, so that every run asks for them again.
                freeScratchBlocks(e_);
                const Pts got = drawnLine();
                const int16_t error = takeProducerError();
                // The sample count is required only when neither the result nor the producer's
                // error reports a failure; 99 is the lower bound that suits both forms.
                if (result == 0) {
                    if (error == 0) {
                        EXPECT_GE(got.size(), 99u);
                    }
                } else {
                    // A refusal is acceptable only in a run where an allocation was made to fail;
                    // the same arguments have to succeed otherwise.
                    EXPECT_FALSE(run.clean());
                    EXPECT_EQ(result, CGI_ERR_NO_MEMORY);
                    EXPECT_EQ(error, CGI_ERR_NO_MEMORY);
                    EXPECT_TRUE(got.empty());
                }
            },
            {.scenarioArms = true, .limit = 10});
    }
}

}  // namespace
