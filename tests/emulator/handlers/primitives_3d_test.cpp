// The 3D primitive handlers: their table rows; vertices, vertex indexes,
// control points and weights collected into the open 3D object's buffers
// or sent on; ELLIPSE 3D kept whole, transformed, for an open cone; NURBS
// curves, poly-splines and CAD rays forwarded to a driver that draws them;
// records too short for their counts refused; and the producer's interface
// functions reaching the driver through the emulator.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "emulator/core/scratch_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/projected_scene.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::sent;

using P3 = std::array<double, 3>;

// 3D points as the element records and the driver's elements carry them.
Bytes points3(Bytes b, const std::vector<P3> &points) {
    for (const P3 &p : points) b.f64(p[0]).f64(p[1]).f64(p[2]).u16(1).zeros(6);
    return b;
}
Bytes pointList(int32_t code, const std::vector<P3> &points) {
    return points3(record(code, static_cast<uint32_t>(32 * points.size())), points);
}
// A count word, its pad, then the items: control points and weights.
Bytes controlPoints(const std::vector<P3> &points, uint32_t n) {
    return points3(record(0x4E4, static_cast<uint32_t>(8 + 32 * points.size())).u32(n).zeros(4), points);
}
Bytes weights(const std::vector<double> &values, uint32_t n) {
    Bytes rec = record(0x4E3, static_cast<uint32_t>(8 + 8 * values.size())).u32(n).zeros(4);
    for (double v : values) rec.f64(v);
    return rec;
}
Bytes indexes(const std::vector<uint32_t> &values) {
    Bytes rec = record(0x4EC, static_cast<uint32_t>(4 * values.size()));
    for (uint32_t v : values) rec.u32(v);
    return rec;
}

TEST(Primitives3DTable, TheTableGivesEach3DPrimitiveItsHandler) {
    twem_test::expectHandlerRows({{0x4F0, "emd_vtx3d"},
                                  {0x4EF, "emd_pl3d"},
                                  {0x4EC, "emd_vtxind"},
                                  {0x4EE, "emd_ellip3d"},
                                  {0x4ED, "emd_circ3d"},
                                  {0x4EB, "emd_ca3_3d"},
                                  {0x4E5, "emd_ea3d"},
                                  {0x4EA, "emd_nurbs3D"},
                                  {0x4E9, "emd_polyspline3d"},
                                  {0x4E7, "emd_cadray"},
                                  {0x4E4, "emd_cvp3d"},
                                  {0x4E3, "emd_wts"}});
}

class Primitives3DTest : public twem_test::EmulatorHostTest {
protected:
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
    // A 3D modelling transform the emulator applies: translation or scale.
    void transform3D(uint16_t kind, double x, double y, double z) {
        TranRecord r{};
        r.dim = TRAN_DIM_3D;
        r.kind = kind;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
        if (kind == TRAN_KIND_TRANSLATION) {
            r.m[3] = x;
            r.m[7] = y;
            r.m[11] = z;
        } else {
            r.m[0] = x;
            r.m[5] = y;
            r.m[10] = z;
        }
        TranStackNewNode(&e_->tranStack, &r, 1, 0);
    }
    void emptyBuffers() {
        for (EmBuff &b : e_->pointBuffers) ResetBuff(&b);
    }
    size_t sentCount() const { return twem_test::driverElements(driver_.writes(), mark_).size(); }
};

TEST_F(Primitives3DTest, ObjectPiecesAreCollectedWhileTheirObjectIsOpenAndSentOtherwise) {
    struct Case {
        const char *name;
        uint32_t objectFlags;
        Bytes element;
        EmPointBuffer buffer;  // where it is collected
        uint32_t itemBytes;
        uint32_t items;
        bool collected;
        Bytes sentBytes;       // what the driver gets when it is not
    };
    const std::vector<P3> two = {{1, 2, 3}, {-4, 5.5, 6}};
    const Case cases[] = {
        {"vertices in an emulated object (0x10)", 0x10, pointList(0x4F0, two), EmObjectBuff, 32, 2, true, {}},
        {"vertices in an emulated object (0x20)", 0x20, pointList(0x4F0, two), EmObjectBuff, 32, 2, true, {}},
        {"vertices of an object the driver builds", 0x0A, pointList(0x4F0, two), EmObjectBuff, 32, 2, false,
         [&] {
             return points3(sent(0x4F0, 64), two);
         }()},
        {"vertex indexes of an indexed kind (0x2)", 0x02, indexes({3, 1, 0xFFFFFFFFu}), EmIndexBuff, 4, 3, true, {}},
        {"vertex indexes of an indexed kind (0x8)", 0x08, indexes({3, 1, 0xFFFFFFFFu}), EmIndexBuff, 4, 3, true, {}},
        {"vertex indexes outside an indexed kind pass on unchanged", 0x30, indexes({3, 1, 0xFFFFFFFFu}),
         EmIndexBuff, 4, 3, false, sent(0x4EC, 12).u32(3).u32(1).u32(0xFFFFFFFFu)},
        {"control points in an emulated object", 0x10, controlPoints(two, 2), EmObjectBuff, 32, 2, true, {}},
        {"control points outside one", 0, controlPoints(two, 2), EmObjectBuff, 32, 2, false,
         [&] {
             return points3(sent(0x4E4, 72).u32(2).zeros(4), two);
         }()},
        {"weights in an emulated object, for its surface", 0x20, weights({0.5, 2, 1}, 3), EmWorkBuff, 8, 3, true,
         {}},
        {"weights outside one", 0, weights({0.5, 2, 1}, 3), EmWorkBuff, 8, 3, false,
         sent(0x4E3, 32).u32(3).zeros(4).f64(0.5).f64(2).f64(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emptyBuffers();
        e_->flags3D.objectFlags = c.objectFlags;
        // Twice: the second element's items follow the first's.
        run(c.element);
        run(c.element);
        const EmBuff &buffer = e_->pointBuffers[c.buffer];
        EXPECT_EQ(takeProducerError(), 0);
        if (c.collected) {
            EXPECT_EQ(sentCount(), 0u);
            ASSERT_EQ(buffer.used, 2 * c.items * c.itemBytes);
            const uint32_t at = c.element.data().size() - c.items * c.itemBytes;
            for (int copy = 0; copy < 2; ++copy)
                EXPECT_EQ(std::memcmp(static_cast<const uint8_t *>(buffer.data) + copy * c.items * c.itemBytes,
                                      c.element.data().data() + at, c.items * c.itemBytes),
                          0);
        } else {
            EXPECT_EQ(buffer.used, 0u);
            EXPECT_TRUE(c.sentBytes.matches(sentSinceRun()));
        }
    }
    e_->flags3D.objectFlags = 0;
}

TEST_F(Primitives3DTest, RecordsShorterThanTheirCountsAreRefused) {
    const Bytes cases[] = {
        // The count word says 3 points; the record holds 2.
        controlPoints({{1, 2, 3}, {4, 5, 6}}, 3),
        // A count with the sign bit, which a 32-bit product would wrap.
        controlPoints({{1, 2, 3}}, 0x80000001u),
        weights({1, 2}, 3),
        weights({1}, 0x20000001u),
        // No room for the count word at all.
        record(0x4E4, 4).u32(0),
        record(0x4E3, 0),
        // An ellipse, a NURBS curve and a CAD ray cut short.
        points3(record(0x4EE, 64), {{0, 0, 0}, {1, 0, 0}}),
        record(0x4EA, 4).i32(3),
        // Order 3 over 2 points needs 5 knots, the range and 2 weights.
        [] {
            Bytes b = points3(record(0x4EA, 8 + 64 + 5 * 8 + 16 + 8).i32(3).i32(2), {{0, 0, 0}, {1, 1, 1}});
            for (int i = 0; i < 5 + 2 + 1; ++i) b.f64(0);
            return b;
        }(),
        record(0x4EA, 8).i32(-1).i32(2),
        record(0x4EA, 8).i32(2).i32(-5),
        points3(record(0x4E7, 56), {{0, 0, 0}}).f64(1).f64(0).f64(0),
        // A circle without its normal's last value, a 3-point arc without
        // its end, an elliptical arc without its last vector value.
        points3(record(0x4ED, 56), {{0, 0, 0}}).f64(5).f64(0).f64(0),
        points3(record(0x4EB, 64), {{0, 0, 0}, {1, 1, 0}}),
        points3(record(0x4E5, 136), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).f64(1).f64(0).f64(0).f64(0).f64(1),
    };
    for (uint32_t flags : {0u, 0x10u}) {
        e_->flags3D.objectFlags = flags;
        e_->support->word[CGI_SUP_NURBS_3D] = 0xFFFFFFFFu;
        e_->support->word[CGI_SUP_CAD_RAY] = 0xFFFFFFFFu;
        for (const Bytes &rec : cases) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", code " << std::hex << rec.data()[0]
                                            << ", length " << std::dec << rec.data().size() - 16);
            emptyBuffers();
            run(rec);
            EXPECT_EQ(sentCount(), 0u);
            EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
            for (const EmBuff &b : e_->pointBuffers) EXPECT_EQ(b.used, 0u);
        }
    }
    e_->flags3D.objectFlags = 0;
}

TEST_F(Primitives3DTest, ListsLongerThanOneElementAreRefusedNotWrapped) {
    std::vector<P3> many(32768, P3{1, 2, 3});
    std::vector<double> manyWeights(32768, 1.0);
    const Bytes cases[] = {pointList(0x4F0, many), weights(manyWeights, 32768)};
    for (const Bytes &rec : cases) {
        run(rec);
        EXPECT_EQ(sentCount(), 0u);
        EXPECT_EQ(takeProducerError(), CGI_ERR_ELEMENT_TOO_LONG);
    }
    // 32,767 still go out in one element.
    many.pop_back();
    run(pointList(0x4F0, many));
    const auto got = twem_test::driverElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].operands.size(), 32767u * 32);
}

TEST_F(Primitives3DTest, AnEllipseInAnOpenConeIsKeptWholeWithItsPointsTransformed) {
    e_->flags3D.objectFlags = kEmulObjectCone;
    transform3D(TRAN_KIND_TRANSLATION, 100, 50, -1);
    const Bytes rec = points3(record(0x4EE, 96), {{1, 2, 3}, {4, 2, 3}, {1, 6, 3}});
    run(rec);
    run(rec);
    const Bytes kept = points3(record(0x4EE, 96), {{101, 52, 2}, {104, 52, 2}, {101, 56, 2}});
    const EmBuff &buffer = e_->pointBuffers[EmObjectBuff];
    EXPECT_EQ(buffer.count, 2u) << "one item a record";
    ASSERT_EQ(buffer.used, 224u);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(kept.matches(std::vector<uint8_t>(static_cast<const uint8_t *>(buffer.data) + 112 * i,
                                                      static_cast<const uint8_t *>(buffer.data) + 112 * (i + 1))));
    EXPECT_EQ(sentCount(), 0u);
    e_->flags3D.objectFlags = 0;
}

TEST_F(Primitives3DTest, CurvesAndRaysGoToADriverThatDrawsThem) {
    e_->flags3D.driverDoes3D = 1;
    transform3D(TRAN_KIND_TRANSLATION, 10, 20, 30);
    struct Case {
        const char *name;
        int word;
        Bytes element;
        Bytes sentBytes;
    };
    Bytes nurbs = points3(record(0x4EA, 8 + 64 + 5 * 8 + 16 + 16).i32(3).i32(2), {{0, 0, 0}, {1, 1, 1}});
    nurbs.f64(0).f64(0).f64(0).f64(1).f64(1).f64(0).f64(1).f64(0.5).f64(2);
    // The control points as given: the curve's own road applies no transform.
    Bytes nurbsSent = points3(sent(0x4EA, 8 + 64 + 5 * 8 + 16 + 16).i32(3).i32(2), {{0, 0, 0}, {1, 1, 1}});
    nurbsSent.f64(0).f64(0).f64(0).f64(1).f64(1).f64(0).f64(1).f64(0.5).f64(2);
    Bytes spline = pointList(0x4E9, {{0, 0, 0}, {1, 2, 3}});
    const Bytes splineSent = points3(sent(0x4E9, 64), {{10, 20, 30}, {11, 22, 33}});
    // The origin is translated, the direction, a vector, is not.
    Bytes ray = points3(record(0x4E7, 58), {{1, 1, 1}}).f64(0).f64(2).f64(-1).i16(1);
    Bytes raySent = points3(sent(0x4E7, 58), {{11, 21, 31}}).f64(0).f64(2).f64(-1).i16(1);
    const Case cases[] = {
        {"NURB 3D", CGI_SUP_NURBS_3D, nurbs, nurbsSent},
        {"poly-spline 3D, through the modelling transforms", CGI_SUP_POLY_SPLINE_3D, spline, splineSent},
        {"CAD ray, through the modelling transforms", CGI_SUP_CAD_RAY, ray, raySent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->support->word[c.word] = 0xFFFFFFFFu;
        run(c.element);
        EXPECT_TRUE(c.sentBytes.matches(sentSinceRun()));
        EXPECT_EQ(takeProducerError(), 0);
        // A driver that does not draw it gets no such element.
        e_->support->word[c.word] = 0;
        run(c.element);
        for (const auto &got : twem_test::driverElements(driver_.writes(), mark_))
            EXPECT_NE(got.code, c.element.data()[0] | c.element.data()[1] << 8);
    }
}

// A point through a row-major view matrix: x and y of the result.
twem_test::Pt projected(const twem_test::Matrix &m, const P3 &p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7], 1};
}

TEST_F(Primitives3DTest, A3DPolylineGoesToADriverThatDrawsIt) {
    // Whatever its support words say, the driver gets LINE 3D from the 3D
    // output, through the modelling transforms.
    e_->flags3D.driverDoes3D = 1;
    e_->support->word[CGI_SUP_POLYLINE] = 0;
    transform3D(TRAN_KIND_SCALE, 2, 3, 4);
    run(pointList(0x4EF, {{1, 1, 1}, {2, -1, 0.5}, {0, 0, 3}}));
    const auto got = twem_test::driverElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0x4EF);
    const twem_test::P3s points = twem_test::line3DPoints(got[0]);
    const P3 expected[3] = {{2, 3, 4}, {4, -3, 2}, {0, 0, 12}};
    ASSERT_EQ(points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].x, expected[i][0]);
        EXPECT_EQ(points[i].y, expected[i][1]);
        EXPECT_EQ(points[i].z, expected[i][2]);
    }
    EXPECT_EQ(e_->pointBuffers[EmObjectBuff].count, 0u) << "the buffer is emptied once drawn";
}

TEST_F(Primitives3DTest, A3DPolylineIsProjectedThroughEveryShownView) {
    // A front view (x across, y up), a side view (z across, y up) shifted by
    // 100, and a top view that is not shown.
    const twem_test::Matrix front{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const twem_test::Matrix side{0, 0, 1, 100, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    const twem_test::Matrix top{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    twem_test::setDrawingViews(e_, {{front}, {side}, {top, 0}});
    transform3D(TRAN_KIND_TRANSLATION, 1, 2, 3);
    const std::vector<P3> line = {{0, 0, 0}, {10, 5, 2}, {4, 8, -6}};
    std::vector<P3> moved;
    for (const P3 &p : line) moved.push_back({p[0] + 1, p[1] + 2, p[2] + 3});

    // The handler, and the producer's function through the emulator.
    const auto viaHandler = [&] { run(pointList(0x4EF, line)); };
    const auto viaProducer = [&] {
        markDriver();
        C_Line3D(h_, 3, twem_test::vdc16({0, 0, 0, 10, 5, 2, 4, 8, -6}).data());
    };
    for (const auto &write : {std::function<void()>(viaHandler), std::function<void()>(viaProducer)}) {
        write();
        const auto got = twem_test::sentElements(driver_.writes(), mark_);
        ASSERT_EQ(got.size(), 2u) << "one polyline a shown view";
        for (size_t v = 0; v < 2; ++v) {
            SCOPED_TRACE(v);
            EXPECT_EQ(got[v].code, 0x401);
            twem_test::Pts expected;
            for (const P3 &p : moved) expected.push_back(projected(v == 0 ? front : side, p));
            twem_test::Pts xy = got[v].points;
            for (twem_test::Pt &p : xy) p.flag = 1;
            EXPECT_TRUE(twem_test::samePoints(expected, xy));
        }
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(Primitives3DTest, ALongProducerPolylineReachesAViewInPiecesOfWhatACountCarries) {
    // 70,000 points from the producer: pieces of 32,767, 32,767 and 4,468
    // points, each starting at the last point of the one before (0, 32,766
    // and 65,532).
    const twem_test::Matrix front{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    twem_test::setDrawingViews(e_, {{front}});
    constexpr int32_t n = 70000;
    std::vector<uint8_t> slots(size_t{n} * sizeof(Cvpoint3D), 0);
    const auto at = [](int32_t i) { return twem_test::Pt{double(i % 1000), double(i / 1000), 1}; };
    for (int32_t i = 0; i < n; ++i) {
        const auto x = static_cast<int16_t>(i % 1000), y = static_cast<int16_t>(i / 1000);
        std::memcpy(slots.data() + static_cast<size_t>(i) * 24, &x, 2);
        std::memcpy(slots.data() + static_cast<size_t>(i) * 24 + 8, &y, 2);
    }
    markDriver();
    C_Line3D(h_, n, slots.data());
    const auto got = twem_test::sentElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 3u);
    const size_t sizes[3] = {32767, 32767, 4468};
    const int32_t starts[3] = {0, 32766, 65532};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].code, 0x401);
        ASSERT_EQ(got[k].points.size(), sizes[k]);
        EXPECT_EQ(got[k].points.front().x, at(starts[k]).x);
        EXPECT_EQ(got[k].points.front().y, at(starts[k]).y);
        EXPECT_EQ(got[k].points.back().x, at(starts[k] + int32_t(sizes[k]) - 1).x);
        EXPECT_EQ(got[k].points.back().y, at(starts[k] + int32_t(sizes[k]) - 1).y);
    }
    EXPECT_EQ(takeProducerError(), 0);
}

TEST_F(Primitives3DTest, CurvesAndRaysADriverDoesNotDrawAreDrawnThroughTheViews) {
    const twem_test::Matrix front{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    twem_test::setDrawingViews(e_, {{front}});
    e_->views.array[0].extent3D[1] = twem_test::records3D({{10, 10, 10}})[0];
    for (int word : {CGI_SUP_NURBS_3D, CGI_SUP_POLY_SPLINE_3D, CGI_SUP_CAD_RAY, CGI_SUP_POLY_SPLINE, CGI_SUP_NURBS})
        e_->support->word[word] = 0;

    // An infinite line of slope 2 through (5, 5), cut to the view's 2D
    // extent: the box (0, 0, 0)-(10, 10, 10) grown by 1% of its sides,
    // (-0.1, -0.1)-(10.1, 10.1), from its end at the top to its end at the
    // bottom.
    run(points3(record(0x4E7, 58), {{5, 5, 0}}).f64(1).f64(2).f64(0).i16(1));
    auto got = twem_test::sentElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0x401);
    twem_test::Pts ends = got[0].points;
    for (twem_test::Pt &p : ends) p.flag = 1;
    EXPECT_TRUE(twem_test::samePoints({{5 + 5.1 / 2, 10.1, 1}, {5 - 5.1 / 2, -0.1, 1}}, ends));

    // A poly-spline and a NURBS curve become the 2D curve emulation's
    // polylines in the view.
    Bytes nurbs = points3(record(0x4EA, 8 + 96 + 6 * 8 + 16 + 24).i32(3).i32(3), {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    nurbs.f64(0).f64(0).f64(0).f64(1).f64(1).f64(1).f64(0).f64(1).f64(1).f64(0.7071067811865476).f64(1);
    const Bytes curves[] = {pointList(0x4E9, {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {3, 1, 3}}), nurbs};
    for (const Bytes &curve : curves) {
        run(curve);
        got = twem_test::sentElements(driver_.writes(), mark_);
        ASSERT_FALSE(got.empty());
        size_t points = 0;
        for (const auto &element : got) {
            EXPECT_EQ(element.code, 0x401);
            points += element.points.size();
        }
        EXPECT_GT(points, 4u) << "flattened, not the control points";
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(Primitives3DTest, ConicsAndArcsGoToTheir3DEmulation) {
    // A driver that draws 3D ellipses and arcs gets them as 3D elements: a
    // circle as the ellipse of two diameter ends at its radius, at right
    // angles to each other and to its normal.
    e_->flags3D.driverDoes3D = 1;
    for (int word : {CGI_SUP_ELLIPSE_3D, CGI_SUP_ELLIPTICAL_ARC_3D}) e_->support->word[word] = 0xFFFFFFFFu;
    const double n[3] = {0, 0.6, 0.8};
    run(points3(record(0x4ED, 64), {{1, 2, 3}}).f64(5).f64(n[0]).f64(n[1]).f64(n[2]));
    auto got = twem_test::driverElements(driver_.writes(), mark_);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 0x4EE);
    const twem_test::P3s ellipse = twem_test::line3DPoints(got[0]);
    ASSERT_EQ(ellipse.size(), 3u);
    EXPECT_EQ(ellipse[0].x, 1);
    EXPECT_EQ(ellipse[0].y, 2);
    EXPECT_EQ(ellipse[0].z, 3);
    double d[2][3];
    for (int i = 0; i < 2; ++i) {
        d[i][0] = ellipse[i + 1].x - 1;
        d[i][1] = ellipse[i + 1].y - 2;
        d[i][2] = ellipse[i + 1].z - 3;
        EXPECT_NEAR(std::sqrt(d[i][0] * d[i][0] + d[i][1] * d[i][1] + d[i][2] * d[i][2]), 5, 1e-12);
        EXPECT_NEAR(d[i][0] * n[0] + d[i][1] * n[1] + d[i][2] * n[2], 0, 1e-12);
    }
    EXPECT_NEAR(d[0][0] * d[1][0] + d[0][1] * d[1][1] + d[0][2] * d[1][2], 0, 1e-12);

    struct Case {
        const char *name;
        Bytes element;
        int32_t code;
    };
    const Case cases[] = {
        {"3D ellipse", points3(record(0x4EE, 96), {{0, 0, 0}, {4, 0, 0}, {0, 2, 1}}), 0x4EE},
        {"3-point arc in 3D", points3(record(0x4EB, 96), {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}}), 0x4EB},
        {"elliptical arc in 3D",
         points3(record(0x4E5, 144), {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}}).f64(1).f64(0).f64(0).f64(0).f64(1).f64(0),
         0x4E5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.element);
        got = twem_test::driverElements(driver_.writes(), mark_);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, c.code);
        EXPECT_EQ(got[0].operands, std::vector<uint8_t>(c.element.data().begin() + 16, c.element.data().end()));
    }

    // Through a view, for a driver that draws no 3D, each becomes 2D output
    // and no 3D element.
    e_->flags3D.driverDoes3D = 0;
    const twem_test::Matrix front{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    twem_test::setDrawingViews(e_, {{front}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.element);
        got = twem_test::driverElements(driver_.writes(), mark_);
        ASSERT_FALSE(got.empty());
        for (const auto &element : got) EXPECT_LT(element.code, 0x4E3) << std::hex << element.code;
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(Primitives3DTest, AnElementForADriverThatDrawsItWhoseCopiesCannotBeHadSendsNothingWithErrorThreeHundred) {
    // A driver that draws 3D: LINE 3D and the forwarded elements reach it,
    // the polyline and the poly-spline through the object buffer.
    e_->flags3D.driverDoes3D = 1;
    for (int word : {CGI_SUP_NURBS_3D, CGI_SUP_POLY_SPLINE_3D}) e_->support->word[word] = 0xFFFFFFFFu;
    Bytes nurbs = points3(record(0x4EA, 8 + 64 + 5 * 8 + 16 + 16).i32(3).i32(2), {{0, 0, 0}, {1, 1, 1}});
    nurbs.f64(0).f64(0).f64(0).f64(1).f64(1).f64(0).f64(1).f64(0.5).f64(2);
    const Bytes elements[] = {pointList(0x4F0, {{1, 2, 3}, {4, 5, 6}}), controlPoints({{1, 2, 3}}, 1),
                              weights({1, 2}, 2), nurbs, pointList(0x4EF, {{1, 2, 3}, {4, 5, 6}}),
                              pointList(0x4E9, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})};
    for (const Bytes &rec : elements) {
        twem_test::failEachAllocation(
            [&](twem_test::AllocationFailureRun &failing) {
                failing.arm();
                run(rec);
                failing.disarm();
                // The blocks and buffers go, so that every run asks for them again.
                freeScratchBlocks(e_);
                freePointBuffers();
                const size_t count = sentCount();
                const int16_t error = takeProducerError();
                if (failing.clean() || !failing.reached()) {
                    EXPECT_EQ(count, 1u);
                    EXPECT_EQ(error, 0);
                } else {
                    EXPECT_EQ(count, 0u);
                    EXPECT_EQ(error, CGI_ERR_NO_MEMORY);
                }
            },
            {.scenarioArms = true, .limit = 10});
    }
}

TEST_F(Primitives3DTest, VertexIndexesWhoseCopyCannotBeHadAreDroppedWithoutAnError) {
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &failing) {
            failing.arm();
            run(indexes({1, 2, 3}));
            failing.disarm();
            freeScratchBlocks(e_);
            EXPECT_EQ(takeProducerError(), 0);
            EXPECT_EQ(sentCount(), failing.clean() || !failing.reached() ? 1u : 0u);
        },
        {.scenarioArms = true, .limit = 10});
}

TEST_F(Primitives3DTest, TheProducersFunctionsReachTheDriverThroughTheEmulator) {
    // The producer's slots: integer VDC at precision 16, f64 reals.
    const auto p = twem_test::vdc16({1, 2, 3, 4, 5, 6});
    const uint32_t ix[] = {0, 1, 0};
    struct Case {
        const char *name;
        std::function<void(CGIHANDLE)> write;
        Bytes sentBytes;
    };
    const Case cases[] = {
        {"vertices", [&](CGIHANDLE h) { C_Vertex3D(h, 2, p.data()); },
         [] {
             return points3(sent(0x4F0, 64), {{1, 2, 3}, {4, 5, 6}});
         }()},
        {"vertex indexes", [&](CGIHANDLE h) { C_VertexInd(h, 3, ix); }, sent(0x4EC, 12).u32(0).u32(1).u32(0)},
        {"control points", [&](CGIHANDLE h) { C_Cvpoint3D(h, 1, p.data()); },
         points3(sent(0x4E4, 40).u32(1).zeros(4), {{1, 2, 3}})},
        {"weights", [&](CGIHANDLE h) { C_Weights(h, 2, twem_test::slotsF64({0.25, 4}).data()); },
         sent(0x4E3, 24).u32(2).zeros(4).f64(0.25).f64(4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        markDriver();
        c.write(h_);
        EXPECT_TRUE(c.sentBytes.matches(sentSinceRun()));
        EXPECT_EQ(takeProducerError(), 0);
    }
}

// Behind the emulator a driver of the 1.x encoding has a second context
// without 3D point and unsigned word writers: what the handlers forward to
// it is dropped there, one error on that context, and nothing reaches the
// driver half built.
class Primitives3DOn1xDriverTest : public twem_test::EmulatorBinding {
protected:
    Primitives3DOn1xDriverTest() : EmulatorBinding(CGI_DRIVER_KIND0) { driver_.version = twem_test::kVersion1x; }
};

TEST_F(Primitives3DOn1xDriverTest, ForwardedElementsAreDroppedOnTheSecondContext) {
    CgiContext *second = e_->second;
    ASSERT_EQ(second->encoding20, 0u);
    e_->state = EMUL_STATE_PICTURE_BODY;
    e_->flags3D.driverDoes3D = 1;
    for (int word : {CGI_SUP_NURBS_3D, CGI_SUP_POLY_SPLINE_3D, CGI_SUP_CAD_RAY}) e_->support->word[word] = 0xFFFFFFFFu;
    Bytes nurbs = points3(record(0x4EA, 8 + 64 + 5 * 8 + 16 + 16).i32(3).i32(2), {{0, 0, 0}, {1, 1, 1}});
    nurbs.f64(0).f64(0).f64(0).f64(1).f64(1).f64(0).f64(1).f64(0.5).f64(2);
    const Bytes elements[] = {
        pointList(0x4F0, {{1, 2, 3}, {4, 5, 6}}),
        indexes({0, 1}),
        controlPoints({{1, 2, 3}}, 1),
        weights({1, 2}, 2),
        nurbs,
        pointList(0x4E9, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
        points3(record(0x4E7, 58), {{1, 1, 1}}).f64(0).f64(2).f64(-1).i16(1),
        pointList(0x4EF, {{1, 2, 3}, {4, 5, 6}}),
    };
    for (const Bytes &rec : elements) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << (rec.data()[0] | rec.data()[1] << 8));
        second->pendingError = 0;
        markDriver();
        twem_test::runHandler(rec);
        EXPECT_TRUE(twem_test::driverElements(driver_.writes(), mark_).empty());
        EXPECT_EQ(second->pendingError, CGI_ERR_NO_WRITER);
    }
    second->pendingError = 0;
}

}  // namespace
