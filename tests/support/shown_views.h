// The emulator host with drawing views of the test's choice in the
// emulator block (each shown, with a world box of (0, 0, 0)-(10, 10, 10)),
// and readers of the 3D elements the driver received.  Header-only.
#ifndef TWEM_TESTS_SUPPORT_SHOWN_VIEWS_H
#define TWEM_TESTS_SUPPORT_SHOWN_VIEWS_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/emulator_host.h"
#include "support/point_lists.h"
#include "twem/memory.h"

namespace twem_test {

using ViewMatrix = std::array<double, 16>;

// Views as row-major 4x4 matrices: the front view keeps x and y; the side
// view sees z across and y up; the top view sees x across and z up.
constexpr ViewMatrix kFrontView{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr ViewMatrix kSideView{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
constexpr ViewMatrix kTopView{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};

struct Pt3 {
    double x, y, z;
};
using Pts3 = std::vector<Pt3>;

inline Vfvpoint3D point3D(const Pt3 &p) {
    Vfvpoint3D v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.flag = 1;
    return v;
}

// A point through a view matrix (x and y of the result).
inline Pt through(const ViewMatrix &m, const Pt3 &p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]};
}

// The 3D points of a driver element whose operands are, from byte `from`,
// 3D points of the 2.0 encoding (x, y, z as f64, then the flag and its pad).
inline Pts3 points3D(const DriverElement &element, size_t from = 0, size_t count = SIZE_MAX) {
    Pts3 out;
    for (size_t at = from; at + 32 <= element.operands.size() && out.size() < count; at += 32) {
        Pt3 p{};
        std::memcpy(&p.x, element.operands.data() + at, 8);
        std::memcpy(&p.y, element.operands.data() + at + 8, 8);
        std::memcpy(&p.z, element.operands.data() + at + 16, 8);
        out.push_back(p);
    }
    return out;
}

inline double f64At(const DriverElement &element, size_t at) {
    double v = 0;
    if (at + 8 <= element.operands.size()) std::memcpy(&v, element.operands.data() + at, 8);
    return v;
}

class ShownViewsTest : public EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        markDriver();
    }
    // Replaces the view array with one shown view per matrix; the emulator
    // frees the array when it ends.
    void showViews(std::initializer_list<ViewMatrix> matrices) {
        if (e_->views.array != nullptr) qorPtrGlobalFree(e_->views.array);
        e_->views = EmulViews{};
        const auto n = static_cast<uint32_t>(matrices.size());
        if (n == 0) return;
        auto *views = static_cast<EmView *>(qorPtrGlobalAlloc(n * sizeof(EmView)));
        ASSERT_NE(views, nullptr);
        std::memset(views, 0, n * sizeof(EmView));
        uint32_t i = 0;
        for (const ViewMatrix &m : matrices) {
            EmView &view = views[i++];
            view.kind = EM_VIEW_KIND_DRAWING;
            view.status = EM_VIEW_SHOWN;
            std::memcpy(view.matrix, m.data(), sizeof view.matrix);
            view.extent3D[1].x = view.extent3D[1].y = view.extent3D[1].z = 10.0;
        }
        e_->views.array = views;
        e_->views.count = static_cast<int32_t>(n);
        e_->views.capacity = n;
    }
    // Pushes a 3D modelling transform of that kind and row-major matrix.
    void pushTransform(uint16_t kind, const ViewMatrix &m) {
        TranRecord record{};
        record.dim = TRAN_DIM_3D;
        record.kind = kind;
        std::memcpy(record.m, m.data(), sizeof record.m);
        TranStackNewNode(&e_->tranStack, &record, 1, 0);
    }
    // Support word n covering every state (true) or none.
    void driverDoes(int n, bool yes) { e_->support->word[n] = yes ? 0xFFFFFFFFu : 0; }
    std::vector<DriverElement> received() {
        auto got = driverElements(driver_.writes(), mark_);
        markDriver();
        return got;
    }
};

}  // namespace twem_test

#endif
