// A host for the tests of the curve, arc, ellipse and rounded-rectangle
// emulators: the emulator host with a driver resolution of 200 points across
// a VDC extent of 300 by 400 (a diagonal of 500), a switch for whether the
// driver draws poly-Beziers and figures itself, and readers of what it
// received, the control points of a poly-Bezier among them.  Header-only.
#ifndef TWEM_TESTS_SUPPORT_ARC_DRAWING_H
#define TWEM_TESTS_SUPPORT_ARC_DRAWING_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/emulator_host.h"
#include "support/point_lists.h"

namespace twem_test {

namespace arc_codes {
// The 2.0 codes the driver receives.
constexpr int32_t kBeginFigure = 0x008, kEndFigure = 0x009, kNewRegion = 0x30A, kPolyline = 0x401, kPolygon = 0x407,
                  kPolygonSet = 0x408, kGdp = 0x40A, kEllipticalArc = 0x412;
// Close types.
constexpr int16_t kPie = 0, kChord = 1, kOpen = -1;
// A support word that covers every state.
constexpr uint32_t kAll = 0xFFFFFFFFu;
}  // namespace arc_codes

inline Vfvpoint pointRecord(const Pt &p) {
    Vfvpoint v{};
    v.x = p.x;
    v.y = p.y;
    return v;
}

// The angle between two directions, in [0, pi].
inline double angleBetween(const Pt &u, const Pt &v) {
    return std::abs(std::remainder(std::atan2(v.y, v.x) - std::atan2(u.y, u.x), 2 * M_PI));
}

// The control points of a poly-Bezier of degree 3 the driver received as a
// GDP: id -1, the count, the 24-byte points, then a data record of 4 bytes
// holding the degree.
inline Pts bezierPoints(const DriverElement &element) {
    const auto word = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, element.operands.data() + at, 4);
        return v;
    };
    const int32_t n = word(4);
    EXPECT_EQ(word(0), -1);
    Pts points;
    for (int32_t i = 0; i < n; ++i) {
        Pt p{};
        std::memcpy(&p.x, element.operands.data() + 8 + 24 * i, 8);
        std::memcpy(&p.y, element.operands.data() + 16 + 24 * i, 8);
        points.push_back(p);
    }
    EXPECT_EQ(word(8 + 24 * static_cast<size_t>(n)), 4);
    EXPECT_EQ(word(12 + 24 * static_cast<size_t>(n)), 3);
    return points;
}

class ArcDrawingTest : public EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        resolution(200);
        e_->vdcExtent[0] = {0, 0, 0};
        e_->vdcExtent[1] = {300, 400, 0};
        markDriver();
    }
    void resolution(uint32_t points) { e_->support->word[CGI_SUP_RESOLUTION] = points; }
    void driverDraws(bool beziers, bool figures) {
        e_->support->word[CGI_SUP_POLY_BEZIER] = beziers ? arc_codes::kAll : 0;
        e_->support->word[CGI_SUP_FIGURES] = figures ? arc_codes::kAll : 0;
    }
    // What the driver received since the last look, as elements and as
    // point lists.
    std::vector<DriverElement> received() {
        auto got = driverElements(driver_.writes(), mark_);
        markDriver();
        return got;
    }
    std::vector<SentElement> drawn() {
        auto got = sentElements(driver_.writes(), mark_);
        markDriver();
        return got;
    }
};

}  // namespace twem_test

#endif
