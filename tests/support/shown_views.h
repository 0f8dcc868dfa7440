// The projected scene with shown drawing views that also carry a world box
// of (0, 0, 0)-(10, 10, 10), the 3D points of a driver element, the placing
// of a point through a view matrix, and modelling transforms and support
// words set by the test.  Header-only.
#ifndef TWEM_TESTS_SUPPORT_SHOWN_VIEWS_H
#define TWEM_TESTS_SUPPORT_SHOWN_VIEWS_H

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/projected_scene.h"

namespace twem_test {

// Views as row-major 4x4 matrices: the front view keeps x and y; the side
// view sees z across and y up; the top view sees x across and z up.
constexpr Matrix kFrontView = kIdentity;
constexpr Matrix kSideView{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
constexpr Matrix kTopView{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};

inline Vfvpoint3D point3D(const P3 &p) { return records3D({p})[0]; }

// A point through a view matrix (x and y of the result).
inline Pt through(const Matrix &m, const P3 &p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]};
}

// The f64 at byte `at` of a driver element's operands (0 past their end).
inline double f64At(const DriverElement &element, size_t at) {
    double v = 0;
    if (at + 8 <= element.operands.size()) std::memcpy(&v, element.operands.data() + at, 8);
    return v;
}

class ShownViewsTest : public ProjectedScene {
protected:
    void SetUp() override {
        ProjectedScene::SetUp();
        if (HasFatalFailure()) return;
        markDriver();
    }
    // One shown view per matrix, each over the world box (0, 0, 0)-(10, 10,
    // 10); the emulator frees the array when it ends.
    void showViews(std::initializer_list<Matrix> matrices) {
        std::vector<ViewSpec> views;
        for (const Matrix &m : matrices) views.push_back({m});
        setViews(views);
        for (int32_t i = 0; i < e_->views.count; ++i) {
            Vfvpoint3D &corner = e_->views.array[i].extent3D[1];
            corner.x = corner.y = corner.z = 10.0;
        }
    }
    // Pushes a 3D modelling transform of that kind and row-major matrix.
    void pushTransform(uint16_t kind, const Matrix &m) {
        TranRecord record{};
        record.dim = TRAN_DIM_3D;
        record.kind = kind;
        std::memcpy(record.m, m.data(), sizeof record.m);
        TranStackNewNode(&e_->tranStack, &record, 1, 0);
    }
    // Support word n covering every state (true) or none.
    void driverDoes(int n, bool yes) { e_->support->word[n] = yes ? 0xFFFFFFFFu : 0; }
    // What the driver received since the last look.
    std::vector<DriverElement> received() {
        auto got = driverSinceMark();
        markDriver();
        return got;
    }
};

}  // namespace twem_test

#endif
