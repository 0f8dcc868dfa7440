// Curve points worked out independently of the library, for the tests of
// the curve emulators: de Casteljau's construction of a Bezier point and de
// Boor's of a B-spline point (in homogeneous form for the rational curve),
// and where a point lies against an ellipse given by conjugate diameters.
// Header-only.
#ifndef TWEM_TESTS_SUPPORT_CURVE_GROUND_TRUTH_H
#define TWEM_TESTS_SUPPORT_CURVE_GROUND_TRUTH_H

#include <cmath>
#include <cstddef>
#include <vector>

#include "support/point_lists.h"

namespace twem_test {

// The Bezier point at t by repeated linear interpolation of the control
// polygon.
inline Pt deCasteljau(Pts points, double t) {
    for (size_t level = points.size(); level > 1; --level)
        for (size_t i = 0; i + 1 < level; ++i) {
            points[i].x = (1 - t) * points[i].x + t * points[i + 1].x;
            points[i].y = (1 - t) * points[i].y + t * points[i + 1].y;
        }
    return points.front();
}

// The point at t of the B-spline of the order over the control points and
// knots (points.size() + order of them), weighted when weights are given,
// for t in [knots[order - 1], knots[points.size()]]; t on the last knot of
// that range takes the last non-empty span.
inline Pt deBoor(int order, const std::vector<double> &knots, const Pts &points, double t,
                 const std::vector<double> &weights = {}) {
    const int n = static_cast<int>(points.size());
    int span = order - 1;
    while (span + 1 < n && !(t < knots[static_cast<size_t>(span) + 1])) ++span;
    while (span > order - 1 && knots[static_cast<size_t>(span)] == knots[static_cast<size_t>(span) + 1]) --span;
    struct H {
        double x, y, w;
    };
    std::vector<H> d(static_cast<size_t>(order));
    for (int j = 0; j < order; ++j) {
        const size_t i = static_cast<size_t>(j + span - order + 1);
        const double w = weights.empty() ? 1.0 : weights[i];
        d[static_cast<size_t>(j)] = {points[i].x * w, points[i].y * w, w};
    }
    for (int r = 1; r < order; ++r)
        for (int j = order - 1; j >= r; --j) {
            const size_t i = static_cast<size_t>(j + span - order + 1);
            const double a = (t - knots[i]) / (knots[i + static_cast<size_t>(order - r)] - knots[i]);
            H &dj = d[static_cast<size_t>(j)];
            const H &before = d[static_cast<size_t>(j - 1)];
            dj = {(1 - a) * before.x + a * dj.x, (1 - a) * before.y + a * dj.y, (1 - a) * before.w + a * dj.w};
        }
    const H &p = d[static_cast<size_t>(order - 1)];
    return {p.x / p.w, p.y / p.w};
}

// The ellipse O + a cos t + b sin t of the conjugate semi-diameters a and b
// at the point q: |[a b]^-1 (q - O)|, which is 1 exactly on the ellipse,
// below inside and above outside.
inline double conjugateRadius(const Pt &o, const Pt &a, const Pt &b, const Pt &q) {
    const double det = a.x * b.y - a.y * b.x;
    const double dx = q.x - o.x, dy = q.y - o.y;
    const double u = (b.y * dx - b.x * dy) / det, v = (-a.y * dx + a.x * dy) / det;
    return std::sqrt(u * u + v * v);
}

// The semi-axes A >= B of that ellipse, from A^2 + B^2 = |a|^2 + |b|^2 and
// A B = |a x b|.
struct SemiAxes {
    double A, B;
};
inline SemiAxes semiAxes(const Pt &a, const Pt &b) {
    const double sum = a.x * a.x + a.y * a.y + b.x * b.x + b.y * b.y;
    const double product = std::abs(a.x * b.y - a.y * b.x);
    const double root = std::sqrt(std::fmax(sum * sum - 4 * product * product, 0.0));
    return {std::sqrt((sum + root) / 2), std::sqrt((sum - root) / 2)};
}

// The turn of q about o seen from p about o: positive counter-clockwise.
inline double cross(const Pt &o, const Pt &p, const Pt &q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
}

}  // namespace twem_test

#endif
