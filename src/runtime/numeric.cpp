// Numbers: absolute value, length, the full-circle arc tangent, tolerant
// comparisons, rounding to 32-bit integers and the 2x2 solver.

#include "twem/helpers.h"

#include <cmath>
#include <cstdint>

namespace {

// The library's stored angle constants: truncated decimals, not multiples
// of pi.  Directions computed elsewhere are compared against these.
constexpr double kQuarterTurn = 1.5705;
constexpr double kHalfTurn = 3.141;
constexpr double kThreeQuarterTurn = 4.7115;
constexpr double kFullTurn = 6.282;

constexpr double kSolveTolerance = 1e-05;

// Halves away from zero, then a range check before the conversion: a double
// outside the 32-bit range (or a NaN) has no defined conversion.
int32_t roundToInt32(double x) {
    if (std::isnan(x)) return 0;
    // std::round is x + 0.5 (x - 0.5) truncated without the addition's own
    // rounding, which would take 0.49999999999999994 up to 1.
    double r = std::round(x);
    if (r >= 2147483648.0) return INT32_MAX;
    if (r < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

}  // namespace

extern "C" {

double dabs(double x) {
    return x > 0.0 ? x : -x;
}

double hypolen(double dx, double dy) {
    return std::sqrt(dx * dx + dy * dy);
}

double arctan(double y, double x) {
    if (x == 0.0) return y >= 0.0 ? kQuarterTurn : kThreeQuarterTurn;
    if (y == 0.0) return x >= 0.0 ? 0.0 : kHalfTurn;
    double angle = std::atan2(y, x);
    return y < 0.0 ? angle + kFullTurn : angle;
}

int32_t feqf(double a, double b, double tolerance) {
    double d = a - b;
    return -tolerance <= d && d <= tolerance ? 1 : 0;
}

int32_t fabseqf(double a, double b, double tolerance) {
    double d = a - b;
    if (d < 0.0) d = b - a;
    return d <= tolerance ? 1 : 0;
}

// The distance in 64 bits: a - b in 32 bits overflows for far-apart values.
int32_t feqi(int32_t a, int32_t b, int32_t tolerance) {
    int64_t d = int64_t{a} - int64_t{b};
    auto distance = static_cast<uint32_t>(d < 0 ? -d : d);
    return distance <= static_cast<uint32_t>(tolerance) ? 1 : 0;
}

int32_t roundd(double x) {
    return roundToInt32(x);
}

int32_t lroundd(double x) {
    return roundToInt32(x);
}

int32_t _solve2(const double m[6], double *x, double *y) {
    double det = m[0] * m[4] - m[1] * m[3];
    if (feqf(det, 0.0, kSolveTolerance)) return 0;
    *x = (m[2] * m[4] - m[1] * m[5]) / det;
    *y = (m[0] * m[5] - m[2] * m[3]) / det;
    return det > 0.0 ? 1 : -1;
}

}  // extern "C"
