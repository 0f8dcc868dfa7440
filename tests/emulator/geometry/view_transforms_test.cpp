// The transforms through the first shown view, with no view shown or no
// views at all (the modelling transforms alone), and the two projection
// tests: a view looking along z (exactly), and a projected ellipse whose
// diameters cross.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "support/emulator_host.h"

namespace {

class ViewTransformsTest : public twem_test::EmulatorHostTest {
protected:
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
    // Views with these statuses in an array of ten records; view k's
    // matrix scales by k + 2 and moves x by 100 (k + 1).
    void views(const std::vector<uint16_t> &statuses) {
        if (e_->views.array == nullptr) {
            e_->views.array = static_cast<EmView *>(qorPtrGlobalAlloc(10 * sizeof(EmView)));
            ASSERT_NE(e_->views.array, nullptr);
            e_->views.capacity = 10;
        }
        std::memset(e_->views.array, 0, 10 * sizeof(EmView));
        e_->views.count = int32_t(statuses.size());
        for (size_t k = 0; k < statuses.size(); ++k) {
            EmView &v = e_->views.array[k];
            MatEye4x4(v.matrix);
            v.matrix[0] = v.matrix[5] = v.matrix[10] = double(k + 2);
            v.matrix[3] = 100.0 * double(k + 1);
            v.status = statuses[k];
        }
    }
    // The modelling transforms: a translation by (1, 2, 3).
    void translate() {
        TranRecord r{};
        r.dim = TRAN_DIM_3D;
        r.kind = TRAN_KIND_TRANSLATION;
        MatEye4x4(r.m);
        r.m[3] = 1;
        r.m[7] = 2;
        r.m[11] = 3;
        TranStackNewNode(&e_->tranStack, &r, 1, 0);
    }
};

TEST_F(ViewTransformsTest, TheActiveViewIsTheFirstShownOne) {
    struct Case {
        const char *what;
        std::vector<uint16_t> statuses;
        int32_t index;
        // The point (1, 1, 1) after the modelling translation and the view.
        std::array<double, 3> point;
        // The vector (1, 1, 1): no translation anywhere.
        std::array<double, 3> vector;
    };
    const Case cases[] = {
        {"no views", {}, 0, {2, 3, 4}, {1, 1, 1}},
        {"no view shown", {0, 2}, 0, {2, 3, 4}, {1, 1, 1}},
        {"the first view", {1, 1}, 0, {104, 6, 8}, {2, 2, 2}},
        {"the third view", {0, 0, 1, 1}, 2, {308, 12, 16}, {4, 4, 4}},
    };
    translate();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        views(c.statuses);
        EXPECT_EQ(ActiveViewIndex(), c.index);
        Vfvpoint3D p{};
        p.x = p.y = p.z = 1;
        p.flag = 3;
        TransformByActiveView(&p, 1);
        EXPECT_EQ(p.x, c.point[0]);
        EXPECT_EQ(p.y, c.point[1]);
        EXPECT_EQ(p.z, c.point[2]);
        EXPECT_EQ(p.flag, 3);
        double v[3] = {1, 1, 1};
        TransformByActiveViewV(v, 1);
        EXPECT_EQ(v[0], c.vector[0]);
        EXPECT_EQ(v[1], c.vector[1]);
        EXPECT_EQ(v[2], c.vector[2]);
    }
    // A count beyond the array's records reads none of them.
    views({});
    e_->views.count = 50;
    EXPECT_EQ(ActiveViewIndex(), 0);
}

TEST(ViewPlaneTest, AViewLooksAlongZOnlyWhenBothCoefficientsAreExactlyZero) {
    struct Case {
        double m8, m9;
        int32_t along;
    };
    const Case cases[] = {{0.0, 0.0, 1}, {-0.0, 0.0, 1}, {0.0, 1e-300, 0}, {1e-300, 0.0, 0}, {0.5, 0.5, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.m8 << " " << c.m9);
        EmView view{};
        view.matrix[8] = c.m8;
        view.matrix[9] = c.m9;
        view.matrix[10] = 1;
        EXPECT_EQ(ViewPlaneIsPerp(&view), c.along);
    }
    EXPECT_EQ(ViewPlaneIsPerp(nullptr), 0);
}

TEST(ProjectedEllipseTest, AnEllipseIsValidWhenItsDiametersCross) {
    struct Case {
        const char *what;
        double centre[2], first[2], second[2];
        int32_t valid;
    };
    const Case cases[] = {
        {"at right angles", {5, 5}, {10, 5}, {5, 8}, 1},
        {"skewed", {0, 0}, {4, 1}, {1, 3}, 1},
        {"parallel", {0, 0}, {4, 2}, {-2, -1}, 0},
        {"slopes within the tolerance", {0, 0}, {1, 0.001}, {1, 0.0025}, 0},
        {"a diameter of no length", {3, 3}, {3, 3}, {5, 3}, 0},
        {"both along y", {0, 0}, {0, 4}, {0.001, -4}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Cvpoint centre{}, ends[2]{};
        centre.x.f64 = c.centre[0];
        centre.y.f64 = c.centre[1];
        ends[0].x.f64 = c.first[0];
        ends[0].y.f64 = c.first[1];
        ends[1].x.f64 = c.second[0];
        ends[1].y.f64 = c.second[1];
        EXPECT_EQ(IsValidEllipse(&centre, ends), c.valid);
    }
}

}  // namespace
