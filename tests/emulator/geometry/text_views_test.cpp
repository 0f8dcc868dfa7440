// Text through the views: each shown view gets CHARACTER ORIENTATION and
// CHARACTER HEIGHT projected through it, then its TEXT, APPEND TEXT or
// RESTRICTED TEXT at the projected position with the projected box.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/projected_scene.h"

namespace {

using twem_test::DriverElement;
using twem_test::Matrix;

constexpr int32_t kText = 0x404;
constexpr int32_t kRestrictedText = 0x405;
constexpr int32_t kAppendText = 0x406;
constexpr int32_t kHeight = 0x50F;
constexpr int32_t kOrientation = 0x510;

// A view turned a quarter about z, doubled and moved: (10 - 2y, 2x).
constexpr Matrix kTurned{0, -2, 0, 10, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<double> doubles(const DriverElement &e, size_t from, size_t n) {
    std::vector<double> out(n);
    EXPECT_GE(e.operands.size(), from + 8 * n);
    if (e.operands.size() >= from + 8 * n) std::memcpy(out.data(), e.operands.data() + from, 8 * n);
    return out;
}

bool carries(const DriverElement &e, const std::string &text) {
    const std::string bytes(e.operands.begin(), e.operands.end());
    return bytes.find(text) != std::string::npos;
}

class TextViewsTest : public twem_test::ProjectedScene {
protected:
    void SetUp() override {
        ProjectedScene::SetUp();
        if (HasFatalFailure()) return;
        EmTextAttrRec &text = e_->attributes.text;
        text.upVector[0] = 0;
        text.upVector[1] = 1;
        text.baseVector[0] = 1;
        text.baseVector[1] = 0;
        text.height = 3;
        // The identity, a hidden view, the turned view.
        setViews({{twem_test::kIdentity}, {kTurned, 0}, {kTurned}});
    }
    // Each view's attributes: orientation (up x, up y, base x, base y) and height.
    void expectAttributes(const std::vector<DriverElement> &got, size_t at, std::vector<double> orientation,
                          double height) {
        ASSERT_GT(got.size(), at + 1);
        EXPECT_EQ(got[at].code, kOrientation);
        EXPECT_EQ(doubles(got[at], 0, 4), orientation);
        EXPECT_EQ(got[at + 1].code, kHeight);
        EXPECT_EQ(doubles(got[at + 1], 0, 1), std::vector<double>{height});
    }
};

TEST_F(TextViewsTest, TwoShownViewsSendTheTextTwiceEachAfterItsOwnOrientationAndHeight) {
    Vfvpoint position{};
    position.x = 4;
    position.y = 5;
    markDriver();
    SendTextThruViews(&position, 1, "Hi");
    const auto got = driverSinceMark();
    ASSERT_EQ(got.size(), 6u);
    expectAttributes(got, 0, {0, 1, 1, 0}, 3);
    EXPECT_EQ(got[2].code, kText);
    EXPECT_EQ(doubles(got[2], 0, 2), (std::vector<double>{4, 5}));
    EXPECT_TRUE(carries(got[2], "Hi"));
    // Turned: up (0, 1) becomes (-2, 0), base (1, 0) becomes (0, 2); the
    // height runs from (10, 0) to (4, 0); the position lands on (0, 8).
    expectAttributes(got, 3, {-2, 0, 0, 2}, 6);
    EXPECT_EQ(got[5].code, kText);
    EXPECT_EQ(doubles(got[5], 0, 2), (std::vector<double>{0, 8}));
    EXPECT_TRUE(carries(got[5], "Hi"));
}

TEST_F(TextViewsTest, WithoutAPositionEachViewAppendsTheText) {
    markDriver();
    SendTextThruViews(nullptr, 0, "more");
    const auto got = driverSinceMark();
    ASSERT_EQ(got.size(), 6u);
    expectAttributes(got, 0, {0, 1, 1, 0}, 3);
    EXPECT_EQ(got[2].code, kAppendText);
    EXPECT_TRUE(carries(got[2], "more"));
    expectAttributes(got, 3, {-2, 0, 0, 2}, 6);
    EXPECT_EQ(got[5].code, kAppendText);
}

TEST_F(TextViewsTest, RestrictedTextGetsItsBoxProjectedInEachView) {
    Vfvpoint position{};
    position.x = 1;
    position.y = 1;
    const double box[2] = {6, 2};
    markDriver();
    SendRestrTextThruViews(&position, box, 1, "box");
    const auto got = driverSinceMark();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2].code, kRestrictedText);
    // The box's width and height, then the position.
    EXPECT_EQ(doubles(got[2], 0, 4), (std::vector<double>{6, 2, 1, 1}));
    EXPECT_TRUE(carries(got[2], "box"));
    // Turned: the width from (10, 0) to (10, 12), the height from (10, 0)
    // to (6, 0); the position (1, 1) lands on (8, 2).
    EXPECT_EQ(got[5].code, kRestrictedText);
    EXPECT_EQ(doubles(got[5], 0, 4), (std::vector<double>{12, 4, 8, 2}));
}

TEST_F(TextViewsTest, TheModellingTransformsActBeforeTheView) {
    setViews({{twem_test::kIdentity}});
    // y doubled, then moved by (1, 0, 7): the vectors and the height
    // stretch, the move reaches the position only.
    TranRecord r{};
    r.dim = TRAN_DIM_3D;
    r.kind = TRAN_KIND_MATRIX;
    const double m[16] = {1, 0, 0, 1, 0, 2, 0, 0, 0, 0, 1, 7, 0, 0, 0, 1};
    std::memcpy(r.m, m, sizeof m);
    TranStackNewNode(&e_->tranStack, &r, 1, 0);
    Vfvpoint position{};
    position.x = 4;
    position.y = 5;
    markDriver();
    SendTextThruViews(&position, 1, "t");
    const auto got = driverSinceMark();
    TranStackDestroy(&e_->tranStack);
    ASSERT_EQ(got.size(), 3u);
    expectAttributes(got, 0, {0, 2, 1, 0}, 6);
    EXPECT_EQ(doubles(got[2], 0, 2), (std::vector<double>{5, 10}));
}

TEST_F(TextViewsTest, TheSamePointInTwoViewsIsStillSentOncePerView) {
    setViews({{twem_test::kIdentity}, {twem_test::kIdentity}});
    Vfvpoint position{};
    markDriver();
    SendTextThruViews(&position, 1, "x");
    const auto got = driverSinceMark();
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2].code, kText);
    EXPECT_EQ(got[5].code, kText);
}

TEST_F(TextViewsTest, ACountBeyondTheArrayIsNotFollowedPastItsRecords) {
    setViews({{twem_test::kIdentity}});
    e_->views.count = 50;  // two records are allocated
    markDriver();
    SendTextThruViews(nullptr, 1, "x");
    e_->views.count = 1;
    EXPECT_LE(driverSinceMark().size(), 6u);
}

TEST_F(TextViewsTest, NoShownViewSendsNeitherTextNorAttributes) {
    setViews({{kTurned, 0}});
    Vfvpoint position{};
    const double box[2] = {1, 1};
    markDriver();
    SendTextThruViews(&position, 1, "x");
    SendTextThruViews(nullptr, 1, "x");
    SendRestrTextThruViews(&position, box, 1, "x");
    EXPECT_TRUE(driverSinceMark().empty());
}

}  // namespace
