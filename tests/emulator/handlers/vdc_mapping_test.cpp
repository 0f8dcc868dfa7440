// The VDC extent, device viewport and viewport mapping handlers: the
// producer's extent reaching the driver as the second context's real VDC
// and kept for the emulator, the viewport elements forwarded only in a
// descriptor part, and the extent of an inserted object's picture mapped
// onto its placement rectangle by a transform written back through the
// producer's own context (never by dividing by a zero size).

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "emulator/handlers/vdc_mapping_internal.h"
#include "support/emulator_host.h"
#include "support/recorded_transforms.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::sent;
using twem_test::sentPoint;

// Producer VDC slots (16-bit integer VDC, the producer's default) of two corners.
std::array<uint8_t, 32> cornerSlots(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    // Each corner takes two slots of 8 bytes, x then y; a 16-bit value fills the first 2 bytes of
    // its slot and the rest stay zero.
    std::array<uint8_t, 32> slots{};
    const int16_t v[4] = {x0, y0, x1, y1};
    for (int i = 0; i < 4; ++i) std::memcpy(&slots[8 * i], &v[i], 2);
    return slots;
}

// Fixture that records the matrix elements written back by the extent handler, so a test can tell
// them from what reaches the driver.
class VdcMappingTest : public twem_test::EmulatorHostTest {
protected:
    // A placement rectangle on the inserted-object list, as the insertion
    // handler leaves it.
    void pendObject(double x0, double y0, double x1, double y1) {
        auto *corners = static_cast<Vfvpoint *>(qorPtrGlobalAlloc(2 * sizeof(Vfvpoint)));
        // A failure here ends only this helper; the calling test carries on without a pending
        // rectangle.
        ASSERT_NE(corners, nullptr);
        corners[0].x = x0;
        corners[0].y = y0;
        corners[1].x = x1;
        corners[1].y = y1;
        // The block belongs to the list after this. Tests clear it with qorListDestroy and do not
        // free the corners themselves.
        qorListPrepend(&e_->insertedObjects, kEmulInsertedObjectType, 2 * sizeof(Vfvpoint), corners);
    }

    // The library's table with the two transform rows recording.
    twem_test::RecordedTransforms recorded;
    // Refers to the recorder's own list, which keeps growing until a test clears it.
    std::vector<std::vector<uint8_t>> &transforms = twem_test::RecordedTransforms::elements();
};

TEST(VdcMappingTable, EveryCodeOfTheseHandlersHasItsRow) {
    twem_test::expectHandlerRows({
        {0x206, "emds_dvwn"}, {0x208, "emds_dvvp"}, {0x209, "emds_vpsm"},   {0x20A, "emds_vpm"},
        {0x207, "emds_bgc"},  {0x202, "emds_csm"},  {0x203, "emds_lws"},    {0x204, "emds_mss"},
        {0x205, "emds_ews"},  {0x2F9, "emds_chsm"}, {0x2F8, "emds_bgstyle"}, {0x655, "emds_bkgstyle"},
        {0x301, "emds_vip"},  {0x302, "emds_vrp"},  {0x303, "emds_axc"},    {0x304, "emds_tran"},
        {0x305, "emds_clpr"}, {0x306, "emds_clip"}, {0x312, "emds_gtpm"},   {0x313, "emds_ml"},
        {0x2F3, "emds_pca"},
    });
}

// The second extent has its first corner larger on both axes. It must be sent and kept in that
// order, since the order of the corners carries the direction of the axes.
TEST_F(VdcMappingTest, TheProducersExtentReachesTheDriverAsRealVdcAndIsKeptUnsorted) {
    const struct {
        int16_t x0, y0, x1, y1;
    } cases[] = {{0, 0, 1000, 500}, {1000, 500, -20, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
        e_->state = EMUL_STATE_PICTURE_DESCRIPTOR;
        const auto slots = cornerSlots(c.x0, c.y0, c.x1, c.y1);
        // CSetVDCExtent is called directly and not through run, so the point from which sent bytes
        // are counted has to be set by hand.
        markDriver();
        CSetVDCExtent(h_, slots.data());
        Bytes expected = sent(0x206, 48);
        sentPoint(sentPoint(expected, c.x0, c.y0), c.x1, c.y1);
        EXPECT_TRUE(expected.matches(sentSinceRun()));
        EXPECT_EQ(e_->vdcExtent[0].x, c.x0);
        EXPECT_EQ(e_->vdcExtent[0].y, c.y0);
        EXPECT_EQ(e_->vdcExtent[1].x, c.x1);
        EXPECT_EQ(e_->vdcExtent[1].y, c.y1);
        // In a descriptor the extent is the producer's own, so no mapping is made from it.
        EXPECT_TRUE(transforms.empty());
    }
}

TEST_F(VdcMappingTest, ViewportElementsAreForwardedOnlyInADescriptorPart) {
    Bytes viewport = record(0x208, 48).point20(10, 20).point20(300, 400);
    Bytes viewportSent = sent(0x208, 48);
    sentPoint(sentPoint(viewportSent, 10, 20), 300, 400);
    const struct Case {
        const char *name;
        Bytes rec;
        Bytes expected;
    } cases[] = {
        {"device viewport", viewport, viewportSent},
        {"spec mode", record(0x209, 16).u16(1).zeros(6).f64(0.5), sent(0x209, 16).u16(1).any(6).f64(0.5)},
        {"mapping", record(0x20A, 6).i16(1).i16(2).i16(-1), sent(0x20A, 6).i16(1).i16(2).i16(-1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->state = EMUL_STATE_PICTURE_DESCRIPTOR;
        run(c.rec);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        // The last entry has the descriptor bit set together with another one, so a handler that
        // tested that bit alone would wrongly forward the element.
        const uint32_t elsewhere[] = {EMUL_STATE_PICTURE_BODY, EMUL_STATE_METAFILE,
                                      EMUL_STATE_PICTURE_DESCRIPTOR | EMUL_STATE_FIGURE};
        for (uint32_t state : elsewhere) {
            e_->state = state;
            run(c.rec);
            EXPECT_TRUE(sentSinceRun().empty()) << "state " << state;
        }
    }
    // The viewport spec mode and factor are kept (for the hatch spacing).
    EXPECT_EQ(e_->deviceViewportSpecMode, 1);
    EXPECT_EQ(e_->metricScaleFactor, 0.5);
}

// The scale on each axis is the rectangle's size over the extent's size, and the offset is the
// rectangle's first corner less the extent's first corner times that scale.
TEST_F(VdcMappingTest, AnInsertedPicturesExtentIsMappedOntoThePendingRectangle) {
    struct Case {
        const char *name;
        bool pending;
        uint32_t content3D;
        int16_t extent[4];
        int32_t code;            // 0: no transform
        double sx, sy, tx, ty;
    };
    // The object's rectangle is (10, 20)-(60, 120).
    const Case cases[] = {
        {"2D", true, 0, {0, 0, 100, 100}, 0x5F9, 0.5, 1, 10, 20},
        {"with 3D content", true, 1, {0, 0, 100, 100}, 0x5F8, 0.5, 1, 10, 20},
        {"first corner larger flips both axes", true, 0, {100, 100, 0, 0}, 0x5F9, -0.5, -1, 60, 120},
        {"offset extent", true, 0, {50, -50, 150, 50}, 0x5F9, 0.5, 1, -15, 70},
        {"no width", true, 0, {5, 0, 5, 100}, 0, 0, 0, 0, 0},
        {"no height", true, 0, {0, 7, 100, 7}, 0, 0, 0, 0, 0},
        {"no object pending", false, 0, {0, 0, 100, 100}, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rectangle of the case before, so that at most one is pending and the last
        // case really has none.
        qorListDestroy(&e_->insertedObjects);
        if (c.pending) pendObject(10, 20, 60, 120);
        e_->flags3D.content3D = c.content3D;
        e_->state = EMUL_STATE_PICTURE_BODY;
        transforms.clear();
        const auto slots = cornerSlots(c.extent[0], c.extent[1], c.extent[2], c.extent[3]);
        markDriver();
        CSetVDCExtent(h_, slots.data());

        EXPECT_TRUE(sentSinceRun().empty()) << "nothing reaches the driver";
        // The extent is kept in every case, even when it is too flat to map or no object is
        // pending.
        EXPECT_EQ(e_->insertedObjectExtent[0].x, c.extent[0]);
        EXPECT_EQ(e_->insertedObjectExtent[0].y, c.extent[1]);
        EXPECT_EQ(e_->insertedObjectExtent[1].x, c.extent[2]);
        EXPECT_EQ(e_->insertedObjectExtent[1].y, c.extent[3]);
        if (c.code == 0) {
            EXPECT_TRUE(transforms.empty());
            continue;
        }
        ASSERT_EQ(transforms.size(), 1u);
        // 16 reals row by row, then the compose flag 1.
        double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        m[0] = c.sx;
        m[5] = c.sy;
        // The offsets sit in the fourth column of a 3D matrix and in the third of a 2D one.
        m[c.content3D ? 3 : 2] = c.tx;
        m[c.content3D ? 7 : 6] = c.ty;
        Bytes expected = sent(c.code, 130);
        for (double v : m) expected.f64(v);
        expected.u16(1);
        EXPECT_TRUE(expected.matches(transforms[0]));
    }
    qorListDestroy(&e_->insertedObjects);
}

// Full lengths are 48 for the extent and the viewport, 16 for the spec mode and 6 for the mapping.
// The extent is tried in both states because it has two paths, one to the driver and one to the
// mapping.
TEST_F(VdcMappingTest, RecordsTooShortForTheirOperandsAreIgnoredWithAnError) {
    const struct {
        int32_t code;
        uint32_t length;
        uint32_t state;
    } cases[] = {
        {0x206, 40, EMUL_STATE_PICTURE_DESCRIPTOR},
        {0x206, 47, EMUL_STATE_PICTURE_BODY},
        {0x208, 40, EMUL_STATE_PICTURE_DESCRIPTOR},
        {0x209, 8, EMUL_STATE_PICTURE_DESCRIPTOR},
        {0x20A, 4, EMUL_STATE_PICTURE_DESCRIPTOR},
    };
    // With a rectangle pending, the 47-byte extent in the picture body would produce a transform
    // if it were accepted.
    pendObject(10, 20, 60, 120);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " length " << c.length);
        e_->state = c.state;
        Bytes rec = record(c.code, c.length);
        // A non-zero filler: had any operand been read and stored, the fields checked after the
        // loop would no longer be zero.
        for (uint32_t i = 0; i < c.length; ++i) rec.u8(0x40);
        run(rec);
        EXPECT_TRUE(sentSinceRun().empty());
        EXPECT_TRUE(transforms.empty());
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
    }
    EXPECT_EQ(e_->vdcExtent[1].x, 0.0);
    EXPECT_EQ(e_->insertedObjectExtent[1].x, 0.0);
    EXPECT_EQ(e_->deviceViewportSpecMode, 0);
    qorListDestroy(&e_->insertedObjects);
}

}  // namespace
