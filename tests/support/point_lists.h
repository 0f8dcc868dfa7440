// Point lists for the tests of the emulator's polyline and polygon road:
// producer operand slots for the point-list writers (16-bit integer VDC, the
// producer's default), point records as the handlers and the routing take
// them, and the point-list elements the driver received, read by hand from
// the 2.0 layout (code, length, then 24-byte points from offset 16).
// Header-only.
#ifndef TWEM_TESTS_SUPPORT_POINT_LISTS_H
#define TWEM_TESTS_SUPPORT_POINT_LISTS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test {

struct Pt {
    double x, y;
    uint16_t flag = 1;
};
using Pts = std::vector<Pt>;

// Producer slots: two 8-byte VDC slots with the 16-bit value at their start,
// and for a polygon set a third slot holding the edge flag.
inline std::vector<uint8_t> producerSlots(const Pts &points, bool flagged) {
    const size_t stride = flagged ? 24 : 16;
    std::vector<uint8_t> slots(points.size() * stride, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto x = static_cast<int16_t>(points[i].x), y = static_cast<int16_t>(points[i].y);
        std::memcpy(&slots[i * stride], &x, 2);
        std::memcpy(&slots[i * stride + 8], &y, 2);
        if (flagged) std::memcpy(&slots[i * stride + 16], &points[i].flag, 2);
    }
    return slots;
}

// Point records (f64 x, f64 y, u16 flag, 6 pad bytes).
inline std::vector<Vfvpoint> records(const Pts &points) {
    std::vector<Vfvpoint> out(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        out[i] = Vfvpoint{};
        out[i].x = points[i].x;
        out[i].y = points[i].y;
        out[i].flag = points[i].flag;
    }
    return out;
}

// A 3D point record (f64 x, y, z, u16 flag, 6 pad bytes).
inline Vfvpoint3D point3D(double x, double y, double z, uint16_t flag = EM_EDGE_VISIBLE) {
    Vfvpoint3D p{};
    p.x = x;
    p.y = y;
    p.z = z;
    p.flag = flag;
    return p;
}

// One element as the driver received it: its code and, for a point-list
// element, its points.
struct SentElement {
    int32_t code;
    Pts points;
};

inline bool isPointList(int32_t code) {
    return code == 0x401 || code == 0x402 || code == 0x407 || code == 0x408;
}

inline std::vector<SentElement> sentElements(const std::vector<DriverOp> &writes, size_t from = 0) {
    std::vector<SentElement> out;
    for (const DriverElement &received : driverElements(writes, from)) {
        SentElement element{received.code, {}};
        if (isPointList(element.code)) {
            const std::vector<uint8_t> &b = received.operands;
            for (size_t at = 0; at + 24 <= b.size(); at += 24) {
                Pt p{};
                std::memcpy(&p.x, b.data() + at, 8);
                std::memcpy(&p.y, b.data() + at + 8, 8);
                std::memcpy(&p.flag, b.data() + at + 16, 2);
                element.points.push_back(p);
            }
        }
        out.push_back(element);
    }
    return out;
}

inline std::vector<int32_t> codesOf(const std::vector<SentElement> &elements) {
    std::vector<int32_t> codes;
    for (const SentElement &e : elements) codes.push_back(e.code);
    return codes;
}

// The position of the first element of that code; the count when none.
inline size_t indexOf(const std::vector<int32_t> &codes, int32_t code) {
    size_t i = 0;
    while (i < codes.size() && codes[i] != code) ++i;
    return i;
}

// The points agree within rounding; the flags exactly.
inline ::testing::AssertionResult samePoints(const Pts &expected, const Pts &actual) {
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " points expected, " << actual.size() << " sent";
    for (size_t i = 0; i < expected.size(); ++i) {
        const Pt &e = expected[i], &a = actual[i];
        if (std::abs(e.x - a.x) > 1e-9 || std::abs(e.y - a.y) > 1e-9 || e.flag != a.flag)
            return ::testing::AssertionFailure() << "point " << i << ": expected (" << e.x << ", " << e.y << ", "
                                                 << e.flag << "), sent (" << a.x << ", " << a.y << ", " << a.flag
                                                 << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace twem_test

#endif
