// The 3D primitive elements: their bytes in the 2.0 encoding worked out by
// hand, their refusal on a 1.x context (nothing reaches the driver, one
// error), and the counts that drop an element instead of writing one whose
// count disagrees with its content.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::ElementCase;
using twem_test::element;
using twem_test::EncodingBinding;
using twem_test::RecordingDriver;
using twem_test::slots16;
using twem_test::slotsF64;
using twem_test::vdc16;

// A 3D point as the 2.0 encoding writes it: x, y, z as f64, the flag 1
// and six zero pad bytes.
Bytes &point3(Bytes &b, double x, double y, double z) {
    // Writes 3 * 8 + 2 + 6 = 32 bytes a point and returns b, so calls nest: the innermost call
    // writes the first point.
    return b.f64(x).f64(y).f64(z).u16(1).zeros(6);
}

// 3D point slots at the default integer VDC precision: three VDC slots each.
const auto kP1 = vdc16({1, 2, 3});
// Nine VDC slots of 8 bytes make three points of 24 bytes each, so kP3.data() + 24 is where the
// second point starts.
const auto kP3 = vdc16({1, 2, 3, 4, 5, 6, 7, 8, 9});
const auto kP4 = vdc16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
// The middle index has every bit set, which shows that indexes are carried as plain 32-bit values
// with no range check on them.
const uint32_t kIndexes[] = {7, 0xFFFFFFFFu, 2};

// One call of each writer, as the byte table and the 1.x table use it.
struct Call {
    // Labels both the byte comparison and the trace of the 1.x loop, so one name identifies the
    // writer in either test's failure output.
    const char *name;
    std::function<void(CGIHANDLE)> write;
};

// Passes 2 of the 3 points in kP3, so a writer that ran past its count would put 7, 8, 9 into the
// element.
const Call kVertices{"vertex list", [](CGIHANDLE h) { C_Vertex3D(h, 2, kP3.data()); }};
const Call kLine{"3D polyline", [](CGIHANDLE h) { C_Line3D(h, 3, kP3.data()); }};
// The second pointer covers two points in a row: the one at 24 and the one after it at 48.
const Call kEllipse{"3D ellipse", [](CGIHANDLE h) { C_Ellip3D(h, kP3.data(), kP3.data() + 24); }};
const Call kIndexList{"vertex indexes pass on unchanged", [](CGIHANDLE h) { C_VertexInd(h, 3, kIndexes); }};
const Call kArc3Pt{"3-point arc in 3D", [](CGIHANDLE h) { C_CircArc3Pt3D(h, kP3.data()); }};
const Call kNurbs{"NURBS curve of order 3 over 4 points",
                  [](CGIHANDLE h) {
                      // The order 3 and the 4 points call for 3 + 4 = 7 knots and 4 weights. The
                      // vectors are temporaries that live until the call's full expression ends,
                      // so their pointers hold only for the duration of the call.
                      C_NURB3D(h, slots16({3}).data(), slots16({4}).data(), kP4.data(),
                               slotsF64({0, 0, 0, 0.5, 1, 1, 1}).data(), slotsF64({0}).data(), slotsF64({1}).data(),
                               slotsF64({1, 0.5, 2, 1}).data());
                  }};
const Call kSpline{"3D poly-spline", [](CGIHANDLE h) { C_PolySpline3D(h, 2, kP3.data()); }};
// The negative kind shows that the value stays signed when it is written as an i16.
const Call kRay{"CAD ray: origin, direction, kind",
                [](CGIHANDLE h) { C_CadRay(h, kP1.data(), slotsF64({0.5, -1, 2}).data(), -3); }};
const Call kEllipArc{"elliptical arc in 3D",
                     [](CGIHANDLE h) {
                         // The six reals are two vectors of three, (1, 0, 0) and (0, 1, 0), passed
                         // through one pointer.
                         C_EllipArc3D(h, kP3.data(), kP3.data() + 24, slotsF64({1, 0, 0, 0, 1, 0}).data());
                     }};
const Call kCircle{"3D circle: centre, VDC radius, normal",
                   [](CGIHANDLE h) { C_Circ3D(h, kP1.data(), vdc16({5}).data(), slotsF64({0, 0, 1}).data()); }};
const Call kControlPoints{"control points: count word, pad, points",
                          [](CGIHANDLE h) { C_Cvpoint3D(h, 2, kP3.data()); }};
const Call kWeights{"weights: count word, pad, reals", [](CGIHANDLE h) { C_Weights(h, 3, slotsF64({1, 0.5, 2}).data()); }};

// Each expected body is built by hand first. The second argument of element() is the body's length
// in bytes and has to agree with what is appended after it, without padding at the end.
TEST(Primitives3D, ElementsOfA20Context) {
    Bytes vertices = element(0x4F0, 64);
    point3(point3(vertices, 1, 2, 3), 4, 5, 6);
    Bytes line = element(0x4EF, 96);
    point3(point3(point3(line, 1, 2, 3), 4, 5, 6), 7, 8, 9);
    Bytes ellipse = element(0x4EE, 96);
    point3(point3(point3(ellipse, 1, 2, 3), 4, 5, 6), 7, 8, 9);
    Bytes arc3Pt = element(0x4EB, 96);
    point3(point3(point3(arc3Pt, 1, 2, 3), 4, 5, 6), 7, 8, 9);
    // order at 16, n at 20, points from 24, n + order knots, start, end, n weights.
    Bytes nurbs = element(0x4EA, 240).i32(3).i32(4);
    // With the two counts the body is 8 + 4 * 32 + 7 * 8 + 2 * 8 + 4 * 8 = 240 bytes.
    point3(point3(point3(point3(nurbs, 1, 2, 3), 4, 5, 6), 7, 8, 9), 10, 11, 12);
    nurbs.f64(0).f64(0).f64(0).f64(0.5).f64(1).f64(1).f64(1).f64(0).f64(1).f64(1).f64(0.5).f64(2).f64(1);
    Bytes spline = element(0x4E9, 64);
    point3(point3(spline, 1, 2, 3), 4, 5, 6);
    // origin at 16, direction at 48, the kind at 72.
    Bytes ray = element(0x4E7, 58);
    // The body ends right after the i16: 32 + 24 + 2 = 58, not rounded up to a multiple of 4 or 8.
    point3(ray, 1, 2, 3).f64(0.5).f64(-1).f64(2).i16(-3);
    Bytes ellipArc = element(0x4E5, 144);
    point3(point3(point3(ellipArc, 1, 2, 3), 4, 5, 6), 7, 8, 9).f64(1).f64(0).f64(0).f64(0).f64(1).f64(0);
    // centre at 16, radius at 48, normal at 56.
    Bytes circle = element(0x4ED, 64);
    point3(circle, 1, 2, 3).f64(5).f64(0).f64(0).f64(1);
    // The count word at 16, the points from 24.
    Bytes controlPoints = element(0x4E4, 72).u32(2).zeros(4);
    // The four pad bytes after the count bring the first f64 to a multiple of 8; 4 + 4 + 2 * 32 =
    // 72.
    point3(point3(controlPoints, 1, 2, 3), 4, 5, 6);

    const ElementCase cases[] = {
        {kVertices.name, kVertices.write, vertices, {}},
        {kLine.name, kLine.write, line, {}},
        {kEllipse.name, kEllipse.write, ellipse, {}},
        {kIndexList.name, kIndexList.write, element(0x4EC, 12).u32(7).u32(0xFFFFFFFFu).u32(2), {}},
        {"no vertex indexes: the header alone", [](CGIHANDLE h) { C_VertexInd(h, 0, nullptr); }, element(0x4EC, 0),
         {}},
        {kArc3Pt.name, kArc3Pt.write, arc3Pt, {}},
        {kNurbs.name, kNurbs.write, nurbs, {}},
        {kSpline.name, kSpline.write, spline, {}},
        {kRay.name, kRay.write, ray, {}},
        {kEllipArc.name, kEllipArc.write, ellipArc, {}},
        {kCircle.name, kCircle.write, circle, {}},
        {kControlPoints.name, kControlPoints.write, controlPoints, {}},
        {kWeights.name, kWeights.write, element(0x4E3, 32).u32(3).zeros(4).f64(1).f64(0.5).f64(2), {}},
        {"no weights: the count word 0 and the pad of the empty list",
         [](CGIHANDLE h) { C_Weights(h, 0, nullptr); }, element(0x4E3, 8).u32(0).zeros(4), {}},
        {"32,767 weights, the most one element carries",
         [](CGIHANDLE h) { C_Weights(h, 32767, std::vector<double>(32767, 0.25).data()); },
         [] {
             // The longest body in the table, 8 + 262,136 = 262,144 bytes. The matching refusal of
             // one weight more is in the range test below.
             Bytes b = element(0x4E3, 8 + 32767 * 8).u32(32767).zeros(4);
             for (int i = 0; i < 32767; ++i) b.f64(0.25);
             return b;
         }(),
         {}},
    };
    for (const ElementCase &c : cases) twem_test::checkElementCase(c);
}

TEST(Primitives3D, A1xContextDropsEveryElementThroughItsEmptyWriter) {
    // The 3D polymarker is added inline because its 2.0 bytes are checked in primitives_test.cpp,
    // so it has no shared constant here.
    const Call calls[] = {
        kVertices, kLine, kEllipse, kIndexList, kArc3Pt, kNurbs, kSpline,
        kRay, kEllipArc, kCircle, kControlPoints, kWeights,
        {"3D polymarker", [](CGIHANDLE h) { C_Marker3D(h, 1, kP1.data()); }},
    };
    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        // A new binding for each call keeps one writer's error or output from being counted
        // against the next.
        EncodingBinding b(false);
        ASSERT_EQ(b.c()->encoding20, 0u);
        // Taken after binding, so anything written while the context was set up is not blamed on
        // the element.
        const size_t from = b.driver.writes().size();
        // The lock is expected to return the handle itself, and it is released again before the
        // element call.
        EXPECT_EQ(CgiGlobalLock(b.h()), b.h());
        CgiGlobalUnlock(b.h());
        call.write(b.h());
        EXPECT_EQ(b.driver.writes().size(), from);
        EXPECT_EQ(b.c()->pendingError, CGI_ERR_NO_WRITER);
        // The context goes on writing: a 2D polyline after it arrives.
        b.c()->pendingError = 0;
        // Exactly one more write is expected, from a single point, so the refused element must not
        // have left anything behind to be sent with it.
        CLine(b.h(), 1, twem_test::intPointSlots({{1, 2}}).data());
        EXPECT_EQ(b.driver.writes().size(), from + 1);
    }
}

TEST(Primitives3D, CountsOutsideTheirRangeDropTheElement) {
    // Real storage for one weight over the limit of 32,767. It is declared ahead of the table
    // because a case captures it by reference.
    const std::vector<double> manyWeights(32768, 1.0);
    struct Case {
        const char *name;
        std::function<void(CGIHANDLE)> write;
        // The element code the context must report in errorCode, which ties the error to the
        // element that was dropped.
        uint16_t code;
    };
    const Case cases[] = {
        // The real list's count is a signed 16-bit value: 32,768 weights
        // would go out under a count word that says 32,768 over fewer.
        {"32,768 weights", [&](CGIHANDLE h) { C_Weights(h, 32768, manyWeights.data()); }, 0x4E3},
        {"a weight count with the sign bit", [](CGIHANDLE h) { C_Weights(h, 0x80000001u, nullptr); }, 0x4E3},
        {"a negative vertex count", [](CGIHANDLE h) { C_Vertex3D(h, -1, kP3.data()); }, 0x4F0},
        {"a negative 3D polyline count", [](CGIHANDLE h) { C_Line3D(h, INT32_MIN, kP3.data()); }, 0x4EF},
        {"a negative poly-spline count", [](CGIHANDLE h) { C_PolySpline3D(h, -2, kP3.data()); }, 0x4E9},
        {"a control-point count above the signed range",
         [](CGIHANDLE h) { C_Cvpoint3D(h, 0x80000000u, kP3.data()); }, 0x4E4},
        {"a vertex index count above the signed range",
         [](CGIHANDLE h) { C_VertexInd(h, 0xFFFFFFFFu, kIndexes); }, 0x4EC},
        {"NURBS with a negative point count",
         [](CGIHANDLE h) {
             // The knot count would be -1 + 3 = 2, which is positive, so the point count has to be
             // refused on its own. kP4 only fills the remaining pointers.
             C_NURB3D(h, slots16({3}).data(), slots16({-1}).data(), kP4.data(), kP4.data(), kP4.data(), kP4.data(),
                      kP4.data());
         },
         0x4EA},
        {"NURBS whose knot count n + order is negative",
         [](CGIHANDLE h) {
             // Here the point count 2 is valid and the sum is 2 - 9 = -7, so checking the point
             // count alone would not catch it.
             C_NURB3D(h, slots16({-9}).data(), slots16({2}).data(), kP4.data(), kP4.data(), kP4.data(), kP4.data(),
                      kP4.data());
         },
         0x4EA},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The handle is declared after the driver it is bound to and is therefore destroyed first.
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle handle(driver);
        CgiContext *c = handle.context();
        const size_t writes = driver.writes().size();
        k.write(handle.get());
        // Equality with the earlier count means not even an element header may go out before the
        // operands are refused.
        EXPECT_EQ(driver.writes().size(), writes);
        EXPECT_EQ(c->pendingError, CGI_ERR_BAD_OPERAND);
        EXPECT_EQ(c->errorCode, k.code);
    }
}

}  // namespace
