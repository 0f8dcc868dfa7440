// A host bound through the emulator to a recording driver, with drawing
// views put straight into the emulator block's view array, 3D point
// buffers filled by hand, and the elements the driver then received read
// back: the point-list elements with their points, LINE 3D with its 3D
// points.  Header-only: it reaches the private emulator block.
#ifndef TWEM_TESTS_SUPPORT_PROJECTED_SCENE_H
#define TWEM_TESTS_SUPPORT_PROJECTED_SCENE_H

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/point_lists.h"
#include "twem/twem.h"

namespace twem_test {

constexpr int32_t kLine3DCode = 0x4EF;

struct P3 {
    double x, y, z;
    uint16_t flag = 1;
};
using P3s = std::vector<P3>;
using Matrix = std::array<double, 16>;

constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline std::vector<Vfvpoint3D> records3D(const P3s &points) {
    std::vector<Vfvpoint3D> out(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        out[i] = Vfvpoint3D{};
        out[i].x = points[i].x;
        out[i].y = points[i].y;
        out[i].z = points[i].z;
        out[i].flag = points[i].flag;
    }
    return out;
}

// The points of a LINE 3D as the driver received it: 32 bytes each, x, y
// and z as f64, then the flag and padding.
inline P3s line3DPoints(const DriverElement &element) {
    P3s out;
    const std::vector<uint8_t> &b = element.operands;
    for (size_t at = 0; at + 32 <= b.size(); at += 32) {
        P3 p{};
        std::memcpy(&p.x, b.data() + at, 8);
        std::memcpy(&p.y, b.data() + at + 8, 8);
        std::memcpy(&p.z, b.data() + at + 16, 8);
        std::memcpy(&p.flag, b.data() + at + 24, 2);
        out.push_back(p);
    }
    return out;
}

// A drawing view: its matrix, and its status (shown unless said otherwise).
struct ViewSpec {
    Matrix matrix;
    uint16_t status = EM_VIEW_SHOWN;
};

// The emulator block's drawing views, replacing any it held, in order.
inline void setDrawingViews(EmulData *e, const std::vector<ViewSpec> &views) {
    EmulViews &v = e->views;
    if (v.array != nullptr) qorPtrGlobalFree(v.array);
    const auto capacity = static_cast<uint32_t>(views.size() + 1);
    v.array = static_cast<EmView *>(qorPtrGlobalAlloc(capacity * sizeof(EmView)));
    ASSERT_NE(v.array, nullptr);
    v.capacity = capacity;
    v.count = static_cast<int32_t>(views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        std::memset(&v.array[i], 0, sizeof(EmView));
        v.array[i].kind = EM_VIEW_KIND_DRAWING;
        v.array[i].status = views[i].status;
        std::memcpy(v.array[i].matrix, views[i].matrix.data(), sizeof v.array[i].matrix);
    }
}

class ProjectedScene : public EmulatorHostTest {
protected:
    using ViewSpec = twem_test::ViewSpec;
    void setViews(const std::vector<ViewSpec> &views) { setDrawingViews(e_, views); }

    EmBuff &buffer(EmPointBuffer which) { return e_->pointBuffers[which]; }
    // The buffer holding exactly these points.
    EmBuff &filled(EmPointBuffer which, const P3s &points) {
        const std::vector<Vfvpoint3D> r = records3D(points);
        EmBuff &b = buffer(which);
        EXPECT_EQ(EmBuffData(&b, r.data(), static_cast<uint32_t>(r.size()), sizeof(Vfvpoint3D), EMBUFF_REPLACE), 1);
        return b;
    }

    std::vector<SentElement> sentSinceMark() const { return sentElements(driver_.writes(), mark_); }
    std::vector<DriverElement> driverSinceMark() const { return driverElements(driver_.writes(), mark_); }
    std::vector<int32_t> codesSinceMark() const { return codesOf(sentSinceMark()); }

    // Fails each allocation of draw in turn, with the point buffers freed
    // around every run and prepare called first: the clean run sends more
    // than atLeast elements and reports nothing; a run whose failing
    // allocation was reached sends fewer and reports error 300.
    void expectEachFailureDrawsLess(const std::function<void()> &prepare, const std::function<void()> &draw,
                                    size_t atLeast) {
        size_t cleanCount = 0;
        failEachAllocation(
            [&](AllocationFailureRun &run) {
                freePointBuffers();
                prepare();
                markDriver();
                run.arm();
                draw();
                run.disarm();
                const size_t sent = driverSinceMark().size();
                if (run.clean()) {
                    cleanCount = sent;
                    EXPECT_GT(sent, atLeast);
                    EXPECT_EQ(takeProducerError(), 0);
                } else if (run.reached()) {
                    EXPECT_LT(sent, cleanCount);
                    EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
                }
                freePointBuffers();
            },
            {.scenarioArms = true});
    }

    // The current line and edge widths of the individual entries, read
    // through the selectors the test leaves at 0.
    void lineWidth(double width) { e_->attributes.line.entries[0].lineWidth = width; }
    void edgeWidth(double width) { e_->attributes.edge.entries[0].edgeWidth = width; }
};

}  // namespace twem_test

#endif
