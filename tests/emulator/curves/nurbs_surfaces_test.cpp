// NURBS surfaces as wireframes: knot generation and span search, knot
// insertion that leaves the surface as it was, the clamping of a periodic
// direction, and the iso-lines a buffered surface draws through the views,
// checked against the surface evaluated by de Boor's construction in both
// directions.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "support/allocation_failures.h"
#include "support/element_cases.h"
#include "support/shown_views.h"
#include "twem/nurbs_surfaces.h"

namespace {

using twem_test::kFrontView;
using twem_test::kSideView;
using twem_test::Matrix;
using twem_test::P3;
using twem_test::P3s;
using twem_test::Pt;
using twem_test::through;

constexpr int32_t kPolyline = 0x401;

struct H4 {
    double x, y, z, w;
};

// The point at t of the curve of homogeneous points (knots: points + order
// values), by de Boor's construction; t on the end of the range takes the
// last non-empty span.
H4 deBoor(int order, const std::vector<double> &knots, const std::vector<H4> &points, double t) {
    const int n = static_cast<int>(points.size());
    int span = order - 1;
    while (span + 1 < n && !(t < knots[span + 1])) ++span;
    while (span > order - 1 && knots[span] == knots[span + 1]) --span;
    std::vector<H4> d(order);
    for (int j = 0; j < order; ++j) d[j] = points[j + span - order + 1];
    for (int r = 1; r < order; ++r)
        for (int j = order - 1; j >= r; --j) {
            const int i = j + span - order + 1;
            const double a = (t - knots[i]) / (knots[i + order - r] - knots[i]);
            const H4 &b = d[j - 1];
            H4 &c = d[j];
            c = {(1 - a) * b.x + a * c.x, (1 - a) * b.y + a * c.y, (1 - a) * b.z + a * c.z, (1 - a) * b.w + a * c.w};
        }
    return d[order - 1];
}

// A tensor surface of homogeneous points net[a][b] (a along u): de Boor
// along u in every row of constant b, then along v.
struct Surface {
    int orderU, orderV;
    std::vector<double> knotsU, knotsV;
    std::vector<std::vector<H4>> net;
    H4 at(double u, double v) const {
        std::vector<H4> column;
        for (size_t b = 0; b < net[0].size(); ++b) {
            std::vector<H4> row;
            for (const auto &r : net) row.push_back(r[b]);
            column.push_back(deBoor(orderU, knotsU, row, u));
        }
        return deBoor(orderV, knotsV, column, v);
    }
};

P3 cartesian(const H4 &h) { return {h.x / h.w, h.y / h.w, h.z / h.w}; }

// A net of AllocNet holding the surface's points, and the surface of a net.
EmNetPoint **netOf(const std::vector<std::vector<H4>> &points) {
    const auto rows = static_cast<int32_t>(points.size()), columns = static_cast<int32_t>(points[0].size());
    EmNetPoint **net = AllocNet(rows, columns);
    for (int32_t a = 0; net != nullptr && a < rows; ++a)
        for (int32_t b = 0; b < columns; ++b) {
            const H4 &h = points[a][b];
            net[a][b] = EmNetPoint{h.x, h.y, h.z, h.w, 0};
        }
    return net;
}
std::vector<std::vector<H4>> pointsOf(EmNetPoint *const *net, int rows, int columns) {
    std::vector<std::vector<H4>> out(rows);
    for (int a = 0; a < rows; ++a)
        for (int b = 0; b < columns; ++b) out[a].push_back({net[a][b].x, net[a][b].y, net[a][b].z, net[a][b].w});
    return out;
}

// A non-planar 4 x 5 homogeneous net with weights away from 1.
std::vector<std::vector<H4>> sampleNet(int rows, int columns) {
    std::vector<std::vector<H4>> net(rows);
    for (int a = 0; a < rows; ++a)
        for (int b = 0; b < columns; ++b) {
            const double w = 0.5 + 0.25 * ((a * 3 + b * 5) % 4);
            const double x = a * 2.0 + 0.3 * b, y = b * 1.5 - 0.2 * a, z = std::sin(a + 2.0 * b);
            net[a].push_back({x * w, y * w, z * w, w});
        }
    return net;
}

TEST(NurbsSurfaceKnotsTest, GeneratedKnotsAreUniformClampedWhenOpenAndCountingWhenClosed) {
    struct Case {
        int32_t n, order;
        int16_t closed;
        std::vector<double> knots;
    };
    const std::vector<Case> cases{
        {8, 4, 0, {0, 0, 0, 0, 1, 1, 1, 1}},
        {10, 4, 0, {0, 0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1, 1}},
        {5, 2, 0, {0, 0, 0.5, 1, 1}},
        {2, 1, 0, {0, 1}},
        {6, 3, 1, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n * 100 + c.order * 10 + c.closed);
        std::vector<double> knots(c.n, -7.0);
        ASSERT_EQ(EmGenerateKnots(c.n, knots.data(), c.order, c.closed), 1);
        for (int32_t i = 0; i < c.n; ++i) EXPECT_NEAR(knots[i], c.knots[i], 1e-15) << i;
    }
}

TEST(NurbsSurfaceKnotsTest, KnotsThatCannotFitTheirCountAreRefusedUnwritten) {
    struct Case {
        int32_t n, order;
        int16_t closed;
    };
    // A count below the order, an open count below twice the order, and
    // orders of 0 and below (a negative order taken as unsigned is huge).
    for (const Case &c : std::vector<Case>{{3, 4, 0}, {3, 4, 1}, {5, 3, 0}, {4, 0, 0}, {4, -2, 0}, {4, -2, 1}}) {
        SCOPED_TRACE(c.n * 100 + c.order * 10 + c.closed);
        std::vector<double> knots(16, -7.0);
        EXPECT_EQ(EmGenerateKnots(c.n, knots.data(), c.order, c.closed), 0);
        for (double k : knots) EXPECT_EQ(k, -7.0);
    }
}

TEST(NurbsSurfaceKnotsTest, TheSpanOfAParameterHoldsItAndEndsOnTheRange) {
    // n = 4, degree 2.
    const std::vector<double> knots{0, 0, 0, 1, 2, 3, 3, 3};
    const std::vector<std::pair<double, int32_t>> cases{{0, 2},   {0.5, 2}, {1, 3},  {1.9, 3},
                                                        {2, 4},   {2.5, 4}, {3, 4},  {7, 4},
                                                        {-1, 2}};
    for (const auto &[t, span] : cases) EXPECT_EQ(FindSpan(4, 2, t, knots.data()), span) << t;
}

// Knot insertion in either direction changes the net and the knots, never
// the surface.
TEST(NurbsSurfaceRefinementTest, InsertedKnotsLeaveTheSurfaceAsItWas) {
    const Surface original{3, 4, {0, 0, 0, 0.4, 1, 1, 1}, {0, 0, 0, 0, 0.6, 1, 1, 1, 1}, sampleNet(4, 5)};
    struct Case {
        uint16_t direction;
        std::vector<double> X;
    };
    const std::vector<Case> cases{
        {0, {0.1, 0.4, 0.5, 0.5, 0.9}},  // one already there, one twice
        {1, {0.2, 0.6, 0.6, 0.8}},
        {0, {0.0, 1.0}},  // on both ends
        {1, {0.3}},
        {0, {0.45}},  // past the interior knot
        {1, {0.7, 0.7, 0.7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.direction);
        const int added = static_cast<int>(c.X.size());
        const int rows = 4 + (c.direction == 0 ? added : 0), columns = 5 + (c.direction == 1 ? added : 0);
        EmNetPoint **in = netOf(original.net);
        EmNetPoint **out = AllocNet(rows, columns);
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        // Nothing of the output may be left unwritten.
        const double unset = std::nan("");
        for (int a = 0; a < rows; ++a)
            for (int b = 0; b < columns; ++b) out[a][b] = EmNetPoint{unset, unset, unset, unset, 0};
        std::vector<double> knotsU(rows + 3, unset), knotsV(columns + 4, unset);
        RefineKnotVectSurface(4, 2, original.knotsU.data(), 5, 3, original.knotsV.data(), in, c.X.data(), added - 1,
                              c.direction, knotsU.data(), knotsV.data(), out);
        const Surface refined{3, 4, knotsU, knotsV, pointsOf(out, rows, columns)};
        for (size_t i = 1; i < knotsU.size(); ++i) EXPECT_LE(knotsU[i - 1], knotsU[i]);
        for (size_t i = 1; i < knotsV.size(); ++i) EXPECT_LE(knotsV[i - 1], knotsV[i]);
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j) {
                const P3 want = cartesian(original.at(i / 10.0, j / 10.0));
                const P3 got = cartesian(refined.at(i / 10.0, j / 10.0));
                EXPECT_NEAR(got.x, want.x, 1e-12);
                EXPECT_NEAR(got.y, want.y, 1e-12);
                EXPECT_NEAR(got.z, want.z, 1e-12);
            }
        FreeNet(in, 4);
        FreeNet(out, rows);
    }
}



TEST(NurbsSurfaceRefinementTest, AFreedNullNetIsIgnored) { FreeNet(nullptr, 3); }

class NurbsSurfaceTest : public twem_test::ShownViewsTest {
protected:
    // The record of a surface of nu x nv control points (v-major), none of
    // its knots given, and EmWorkBuff holding the weights (none: empty).
    void setSurface(uint32_t nu, uint32_t nv, uint32_t orderU, uint32_t orderV, const P3s &points,
                const std::vector<double> &weights = {}) {
        EmNurbsSurface &s = e_->surface;
        s = EmNurbsSurface{};
        s.expectedCount = nu * nv;
        s.uCount = nu;
        s.vCount = nv;
        s.u.order = orderU;
        s.v.order = orderV;
        filled(EmObjectBuff, points);
        EmBuff &work = e_->pointBuffers[EmWorkBuff];
        ResetBuff(&work);
        if (!weights.empty()) {
            ASSERT_EQ(EmBuffData(&work, weights.data(), static_cast<uint32_t>(weights.size()), sizeof(double),
                                 EMBUFF_REPLACE),
                      1);
        }
    }
    void rulings(uint32_t u, uint32_t v) {
        e_->rulings.u = u;
        e_->rulings.v = v;
    }
    std::vector<twem_test::SentElement> drawn() {
        auto got = twem_test::sentElements(driver_.writes(), mark_);
        markDriver();
        return got;
    }
};

// A 4 x 4 grid over (0..3, 0..3) with a bump in z.
P3s bicubicGrid() {
    P3s points;
    for (int b = 0; b < 4; ++b)
        for (int a = 0; a < 4; ++a) points.push_back({double(a), double(b), (a == 1 || a == 2) && b > 0 ? 2.0 : 0.0});
    return points;
}

TEST_F(NurbsSurfaceTest, ABicubicSurfaceDrawsItsFourBoundaryLinesOfTheTwentyOneTimesRefinedNet) {
    showViews({kFrontView});
    // Rulings not yet set count as 2: the same drawing.
    for (uint32_t r : {2u, 0u}) {
        SCOPED_TRACE(r);
        rulings(r, r);
        setSurface(4, 4, 4, 4, bicubicGrid());
        em_NurbsSurface();
        const auto got = drawn();
        ASSERT_EQ(got.size(), 4u);
        for (const auto &line : got) {
            EXPECT_EQ(line.code, kPolyline);
            EXPECT_EQ(line.points.size(), 21u);
        }
        // Constant u at 0 and 3 (from v = 0 to 3), then constant v.
        const std::vector<std::pair<Pt, Pt>> ends{
            {{0, 0}, {0, 3}}, {{3, 0}, {3, 3}}, {{0, 0}, {3, 0}}, {{0, 3}, {3, 3}}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(got[i].points.front().x, ends[i].first.x) << i;
            EXPECT_DOUBLE_EQ(got[i].points.front().y, ends[i].first.y) << i;
            EXPECT_DOUBLE_EQ(got[i].points.back().x, ends[i].second.x) << i;
            EXPECT_DOUBLE_EQ(got[i].points.back().y, ends[i].second.y) << i;
        }
        EXPECT_EQ(e_->surface.uCount, 21u);
        EXPECT_EQ(e_->surface.vCount, 21u);
        // Drawn once: the record now holds the refined counts.
        em_NurbsSurface();
        EXPECT_TRUE(drawn().empty());
    }
}

// Of order 2 the refined net lies on the surface: line a of the net is the
// iso-line at u = a / 40 (K = 20 and two spans), its point b at v = b / 40.
TEST_F(NurbsSurfaceTest, ABilinearRationalSurfaceDrawsIsoLinesOnTheSurfaceInEveryView) {
    showViews({kFrontView, kSideView});
    rulings(3, 3);
    const P3s corners{{0, 0, 0}, {8, 1, 2}, {1, 7, 5}, {9, 9, -3}};
    const std::vector<double> weights{1, 2, 0.5, 1.5};
    setSurface(2, 2, 2, 2, corners, weights);
    std::vector<std::vector<H4>> net(2);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const P3 &p = corners[b * 2 + a];
            const double w = weights[b * 2 + a];
            net[a].push_back({p.x * w, p.y * w, p.z * w, w});
        }
    const Surface surface{2, 2, {0, 0, 1, 1}, {0, 0, 1, 1}, net};
    em_NurbsSurface();
    const auto got = drawn();
    // Per line, each shown view in turn: 3 lines of constant u, 3 of v.
    ASSERT_EQ(got.size(), 12u);
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t line = i / 2;
        const Matrix &view = i % 2 == 0 ? kFrontView : kSideView;
        ASSERT_EQ(got[i].points.size(), 41u);
        const double fixed = (line % 3) * 0.5;
        for (size_t t = 0; t < 41; ++t) {
            const double along = t / 40.0;
            const P3 want = cartesian(line < 3 ? surface.at(fixed, along) : surface.at(along, fixed));
            const Pt seen = through(view, want);
            EXPECT_NEAR(got[i].points[t].x, seen.x, 1e-12) << t;
            EXPECT_NEAR(got[i].points[t].y, seen.y, 1e-12) << t;
        }
    }
}

// Clamping keeps the surface on the periodic direction's valid range.
TEST_F(NurbsSurfaceTest, AClampedPeriodicDirectionIsTheSameSurfaceWithClampedKnots) {
    const int nu = 5, nv = 4;
    const std::vector<std::vector<H4>> homogeneous = sampleNet(nu, nv);
    P3s points(nu * nv);
    std::vector<double> weights(nu * nv);
    for (int a = 0; a < nu; ++a)
        for (int b = 0; b < nv; ++b) {
            points[b * nu + a] = cartesian(homogeneous[a][b]);
            weights[b * nu + a] = homogeneous[a][b].w;
        }
    for (int32_t d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        setSurface(nu, nv, 3, 4, points, weights);
        EmNurbsSurface &s = e_->surface;
        std::vector<double> knotsU{0, 1, 2, 3, 4, 5, 6, 7}, knotsV{0, 0, 0, 0, 1, 1, 1, 1};
        if (d == 1) {
            s.u.order = 4;
            s.v.order = 3;
            knotsU = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
            knotsV = {0, 1, 2, 3, 4, 5, 6};
        }
        const Surface before{int(s.u.order), int(s.v.order), knotsU, knotsV, homogeneous};
        s.points = static_cast<Vfvpoint3D *>(buffer(EmObjectBuff).data);
        s.weights = static_cast<double *>(buffer(EmWorkBuff).data);
        s.knots[0] = knotsU.data();
        s.knots[1] = knotsV.data();
        ASSERT_EQ(EmClampSurfaceCurve(&s, d), 1);
        const std::vector<double> &clamped = d == 0 ? knotsU : knotsV;
        const int p = int((d == 0 ? s.u : s.v).order) - 1;
        const int count = d == 0 ? nu : nv;
        // The valid range x(p)..x(count) of the periodic vector.
        const double low = p, high = count;
        for (int i = 0; i <= p; ++i) {
            EXPECT_DOUBLE_EQ(clamped[i], low);
            EXPECT_DOUBLE_EQ(clamped[clamped.size() - 1 - i], high);
        }
        EXPECT_DOUBLE_EQ((d == 0 ? s.u : s.v).minimum, low);
        EXPECT_DOUBLE_EQ((d == 0 ? s.u : s.v).maximum, high);
        std::vector<std::vector<H4>> after(nu);
        for (int a = 0; a < nu; ++a)
            for (int b = 0; b < nv; ++b) {
                const Vfvpoint3D &q = s.points[b * nu + a];
                const double w = s.weights[b * nu + a];
                after[a].push_back({q.x * w, q.y * w, q.z * w, w});
            }
        const Surface clampedSurface{before.orderU, before.orderV, knotsU, knotsV, after};
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const double u = d == 0 ? low + (high - low) * i / 8.0 : i / 8.0;
                const double v = d == 1 ? low + (high - low) * j / 8.0 : j / 8.0;
                const P3 want = cartesian(before.at(u, v)), got = cartesian(clampedSurface.at(u, v));
                EXPECT_NEAR(got.x, want.x, 1e-12);
                EXPECT_NEAR(got.y, want.y, 1e-12);
                EXPECT_NEAR(got.z, want.z, 1e-12);
            }
    }
}

TEST_F(NurbsSurfaceTest, AClosedDirectionIsClampedAndDrawsOneLineMoreOverItsValidRange) {
    showViews({kFrontView});
    rulings(2, 2);
    setSurface(4, 4, 3, 4, bicubicGrid());
    e_->surface.uClosed = 1;
    em_NurbsSurface();
    const auto got = drawn();
    // Closed u: 2 spans of K, so 3 lines of constant u; open v: 2 lines.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].points.size(), 21u);
    EXPECT_EQ(got[3].points.size(), 41u);
    EXPECT_EQ(e_->surface.u.minimum, 2.0);
    EXPECT_EQ(e_->surface.u.maximum, 4.0);
    for (const auto &line : got)
        for (const Pt &p : line.points) {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
}

TEST_F(NurbsSurfaceTest, AnIncompleteSurfaceDrawsNothing) {
    showViews({kFrontView});
    rulings(2, 2);
    const std::vector<double> knots{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1};
    struct Case {
        const char *what;
        void (*spoil)(EmulData *);
    };
    const std::vector<Case> cases{
        {"rational", [](EmulData *e) { e->surface.rational = 1; }},
        {"order 0", [](EmulData *e) { e->surface.v.order = 0; }},
        {"order above the count", [](EmulData *e) { e->surface.u.order = 5; }},
        {"negative order", [](EmulData *e) { e->surface.u.order = static_cast<uint32_t>(-3); }},
        {"knot count", [](EmulData *e) { e->surface.u.knotCount = 7; }},
        {"knots past the buffer",
         [](EmulData *e) {
             e->surface.u.knotCount = 8;
             e->surface.u.knotStart = 4;
         }},
        {"falling knots",
         [](EmulData *e) {
             e->surface.u.knotCount = 8;
             e->surface.u.knotStart = 3;
         }},
        {"one point short", [](EmulData *e) { e->surface.expectedCount = 17; }},
        {"counts that wrap",
         [](EmulData *e) {
             e->surface.uCount = 65536;
             e->surface.vCount = 65536;
             e->surface.expectedCount = 0;
         }},
        {"counts not the product", [](EmulData *e) { e->surface.uCount = 8; }},
        {"weights", [](EmulData *e) {
             const double w[3] = {1, 1, 1};
             EmBuffData(&e->pointBuffers[EmWorkBuff], w, 3, sizeof(double), EMBUFF_REPLACE);
         }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setSurface(4, 4, 4, 4, bicubicGrid());
        EmBuff &index = buffer(EmIndexBuff);
        ASSERT_EQ(EmBuffData(&index, knots.data(), 11, sizeof(double), EMBUFF_REPLACE), 1);
        c.spoil(e_);
        em_NurbsSurface();
        EXPECT_TRUE(drawn().empty());
    }
    // Given knots of the right count are used.
    setSurface(4, 4, 4, 4, bicubicGrid());
    e_->surface.u.knotCount = 8;
    e_->surface.u.minimum = 0;
    e_->surface.u.maximum = 1;
    em_NurbsSurface();
    EXPECT_EQ(drawn().size(), 4u);
}

// Which ruling steers which direction, and the choice of K: the u rulings
// count the lines of constant v, the v rulings those of constant u; a
// closed direction draws one more, repeating its first.
TEST_F(NurbsSurfaceTest, TheRulingsAndTheCountsChooseTheLinesAndTheirPoints) {
    showViews({kFrontView});
    struct Case {
        const char *what;
        uint32_t nu, nv, ru, rv;
        uint16_t uClosed, vClosed;
        size_t linesOfConstantU, pointsAlongV, linesOfConstantV, pointsAlongU;
    };
    const std::vector<Case> cases{
        // f = 4, k = 5: K = 20.
        {"three u rulings", 4, 4, 3, 2, 0, 0, 2, 41, 3, 21},
        {"three v rulings", 4, 4, 2, 3, 0, 0, 3, 21, 2, 41},
        {"closed v", 4, 4, 2, 2, 0, 1, 2, 41, 3, 21},
        // Rulings of 20 and more points: f = 1, K = 5.
        {"dense", 4, 4, 20, 20, 0, 0, 20, 96, 20, 96},
        // 30 points along u: k = 8, K = 32.
        {"long rows", 30, 4, 2, 2, 0, 0, 2, 33, 2, 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        P3s points;
        for (uint32_t b = 0; b < c.nv; ++b)
            for (uint32_t a = 0; a < c.nu; ++a) points.push_back({double(a), double(b), double((a * b) % 3)});
        rulings(c.ru, c.rv);
        setSurface(c.nu, c.nv, 4, 4, points);
        e_->surface.uClosed = c.uClosed;
        e_->surface.vClosed = c.vClosed;
        em_NurbsSurface();
        const auto got = drawn();
        ASSERT_EQ(got.size(), c.linesOfConstantU + c.linesOfConstantV);
        for (size_t i = 0; i < got.size(); ++i) {
            const bool constantU = i < c.linesOfConstantU;
            EXPECT_EQ(got[i].points.size(), constantU ? c.pointsAlongV : c.pointsAlongU) << i;
        }
        // Open ends fall on the corner control points.
        if (c.uClosed == 0 && c.vClosed == 0) {
            EXPECT_DOUBLE_EQ(got[0].points.front().x, 0.0);
            EXPECT_DOUBLE_EQ(got[0].points.back().y, double(c.nv - 1));
            EXPECT_DOUBLE_EQ(got[c.linesOfConstantU - 1].points.front().x, double(c.nu - 1));
        }
    }
}

TEST_F(NurbsSurfaceTest, StorageThatCannotBeHadReportsItAndLeavesNothing) {
    showViews({kFrontView, kSideView});
    const std::vector<double> weights(16, 2.0);
    for (uint16_t closed : {0, 1}) {
        SCOPED_TRACE(closed);
        expectEachFailureDrawsLess(
            [&] {
                rulings(2, 3);
                setSurface(4, 4, 3, 4, bicubicGrid(), weights);
                e_->surface.uClosed = closed;
            },
            [] { em_NurbsSurface(); }, 4);
    }
}

TEST_F(NurbsSurfaceTest, ARecordNotBeingDrawnIsNeitherClampedNorRefined) {
    showViews({kFrontView});
    rulings(2, 2);
    setSurface(4, 4, 4, 4, bicubicGrid());
    EmNurbsSurface &s = e_->surface;
    EXPECT_EQ(EmClampSurfaceCurve(&s, 0), 0);
    EXPECT_EQ(EmClampSurfaceCurve(nullptr, 1), 0);
    EmNurbsSurfaceRefinement(&s);
    EmNurbsSurfaceRefinement(nullptr);
    EXPECT_EQ(s.uCount, 4u);
    EXPECT_TRUE(drawn().empty());
}

// The producer's surface elements fill the record and END 3D OBJECT draws
// it: a bicubic 4 x 4 patch with given clamped knots reaches the view as
// its four boundary lines, from corner to corner.
TEST_F(NurbsSurfaceTest, TheProducersSurfaceReachesTheViewAtTheEndOfItsObject) {
    showViews({kFrontView});
    using twem_test::slots16;
    using twem_test::slotsF64;
    using twem_test::vdc16;
    markDriver();
    C_BeginObject3D(h_, 8);
    C_SetSurfaceAttrs(h_, slots16({4}).data(), slots16({4}).data(), 0, 0, 0);
    for (int16_t direction : {0, 1}) {
        C_SetCurveSurfaceParameters(h_, direction, slots16({4}).data(), slotsF64({0}).data(), slotsF64({1}).data(), 8,
                                    slotsF64({0, 0, 0, 0, 1, 1, 1, 1}).data());
    }
    C_SetRulings(h_, slots16({2}).data(), slots16({2}).data());
    C_Cvpoint3D(h_, 16, vdc16({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 1, 0, 1, 1, 2, 2, 1, 2, 3, 1, 0,
                               0, 2, 0, 1, 2, 2, 2, 2, 2, 3, 2, 0, 0, 3, 0, 1, 3, 0, 2, 3, 0, 3, 3, 0})
                            .data());
    C_EndObject3D(h_);
    std::vector<twem_test::SentElement> lines;
    for (const auto &g : drawn()) {
        if (g.code == kPolyline) lines.push_back(g);
    }
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::pair<Pt, Pt>> ends{{{0, 0}, {0, 3}}, {{3, 0}, {3, 3}}, {{0, 0}, {3, 0}}, {{0, 3}, {3, 3}}};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(lines[i].points.size(), 21u) << i;
        EXPECT_DOUBLE_EQ(lines[i].points.front().x, ends[i].first.x) << i;
        EXPECT_DOUBLE_EQ(lines[i].points.front().y, ends[i].first.y) << i;
        EXPECT_DOUBLE_EQ(lines[i].points.back().x, ends[i].second.x) << i;
        EXPECT_DOUBLE_EQ(lines[i].points.back().y, ends[i].second.y) << i;
    }
}

TEST_F(NurbsSurfaceTest, RulingsTooManyForANetDrawNothing) {
    showViews({kFrontView});
    rulings(100000, 100000);
    setSurface(4, 4, 4, 4, bicubicGrid());
    em_NurbsSurface();
    EXPECT_TRUE(drawn().empty());
}

}  // namespace
