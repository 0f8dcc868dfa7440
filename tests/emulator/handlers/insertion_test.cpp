// The insertion and hyperlink handlers: an object the driver takes reaches
// it converted; one it does not is drawn by its filter, run by the
// producer's interface, through the same emulator block, with the nested
// picture's extent mapped onto the object's rectangle; the producer's
// interface and the handler decide by the same word, so the object is drawn
// exactly once, also in a recorded picture; INSERT FILE's worker;
// hyperlinks forwarded unplaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/core/tran_stack_internal.h"
#include "emulator/handlers/insertion_internal.h"
#include "emulator/handlers/vdc_mapping_internal.h"
#include "support/drawing_filter_host.h"
#include "support/emulator_host.h"
#include "support/recorded_transforms.h"

namespace {

using twem_test::Bytes;
using twem_test::DrawingFilterHost;
using twem_test::record;
using twem_test::sent;
using twem_test::sentPoint;

// A recorded transform: 16 reals row by row, then the compose flag 1.
Bytes transformElement(int32_t code, double sx, double sy, double tx, double ty, bool in3D) {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[0] = sx;
    m[5] = sy;
    m[in3D ? 3 : 2] = tx;
    m[in3D ? 7 : 6] = ty;
    Bytes b = sent(code, 130);
    for (double v : m) b.f64(v);
    return b.u16(1);
}

// Producer point slots: 16-bit integer VDC at the start of 8-byte slots.
std::vector<uint8_t> vdcSlots(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> slots(values.size() * 8, 0);
    size_t i = 0;
    for (int16_t v : values) std::memcpy(&slots[8 * i++], &v, sizeof v);
    return slots;
}

class EmulatedInsertion : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        EmulatorHostTest::SetUp();
    }
    void TearDown() override {
        EmulatorHostTest::TearDown();
        EXPECT_EQ(DrawingFilterHost::loadedFilter(), "") << "a filter stayed loaded";
    }
    // The driver's word 34, as the producer's block and the second context
    // hold it.
    void objectWord(uint32_t word) {
        e_->support->word[CGI_SUP_INSERTED_OBJECTS] = word;
        e_->second->support->word[CGI_SUP_INSERTED_OBJECTS] = word;
    }
    // The codes the driver received since the mark.
    std::vector<int32_t> sentCodes() const {
        std::vector<int32_t> codes;
        for (const auto &element : twem_test::driverElements(driver_.writes(), mark_)) codes.push_back(element.code);
        return codes;
    }
    static size_t count(const std::vector<int32_t> &codes, int32_t code) {
        size_t n = 0;
        for (int32_t c : codes) n += c == code;
        return n;
    }
    static size_t imports(const std::vector<std::string> &log) {
        size_t n = 0;
        for (const std::string &line : log) n += line.rfind("import", 0) == 0;
        return n;
    }

    DrawingFilterHost host;
    const std::string drawing = host.file("picture.drw", twem_test::drawingObject({0, 0, 100, 100, 0, 0, 100, 0, 100, 100}));
    const std::vector<uint8_t> corners = vdcSlots({10, 20, 60, 120});
    // The transforms written back are recorded, not applied.
    twem_test::RecordedTransforms recorded;
    std::vector<std::vector<uint8_t>> &transforms = twem_test::RecordedTransforms::elements();
};

TEST(InsertionTable, EveryCodeOfTheseHandlersHasItsRow) {
    twem_test::expectHandlerRows({{0x41E, "emd_insobj"}, {0x4E6, "emd_insobj3d"}, {0x4F1, "emd_hld"}});
}

TEST_F(EmulatedInsertion, ADriverThatTakesObjectsReceivesThemConverted) {
    objectWord(0xFFFFFFFFu);
    const InsObjDesc file = twem_test::fileObject(twem_test::kDrawingFilterId, drawing);
    const InsObjDesc stream = twem_test::streamObject(0xFFFF, 7, 20, 100);

    markDriver();
    C_InsertObject(h_, corners.data(), &file);
    Bytes expected = sent(0x41E, 200);
    sentPoint(sentPoint(expected, 10, 20), 60, 120).u16(1).u16(0x0100).u32(uint32_t(drawing.size())).text(drawing);
    expected.u8(0).any(INSOBJ_NAME_BYTES - 1 - drawing.size()).any(4);
    EXPECT_TRUE(expected.matches(sentSinceRun()));

    markDriver();
    C_InsertObject(h_, corners.data(), &stream);
    expected = sent(0x41E, 200);
    sentPoint(sentPoint(expected, 10, 20), 60, 120).u16(2).u16(0xFFFF).u32(7).u32(100).u32(20).any(132).any(4);
    EXPECT_TRUE(expected.matches(sentSinceRun()));

    // In 3D, and whoever draws the object, an identity 3D transform follows.
    markDriver();
    C_InsertObject3D(h_, vdcSlots({10, 20, 1, 60, 120, 2}).data(), &file);
    expected = sent(0x4E6, 216).f64(10).f64(20).f64(1).any(8).f64(60).f64(120).f64(2).any(8);
    expected.u16(1).u16(0x0100).u32(uint32_t(drawing.size())).text(drawing);
    expected.u8(0).any(INSOBJ_NAME_BYTES - 1 - drawing.size()).any(4);
    EXPECT_TRUE(expected.matches(sentSinceRun()));
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_TRUE(transformElement(0x5F8, 1, 1, 0, 0, true).matches(transforms[0]));

    EXPECT_EQ(imports(host.takeLog()), 0u) << "no filter was run";
    EXPECT_EQ(qorListGetCount(&e_->insertedObjects), 0u);
}

TEST_F(EmulatedInsertion, AnObjectTheDriverDoesNotTakeIsDrawnByItsFilterInItsRectangle) {
    objectWord(0);
    const InsObjDesc file = twem_test::fileObject(0xFFFF, drawing);
    size_t writesAtBegin = 0, writesAtEnd = 0;
    driver_.statusAnswer = [&](const twem_test::StatusCall &call) {
        (static_cast<int32_t>(call.id) == INSOBJ_STATUS_BEGIN ? writesAtBegin : writesAtEnd) = driver_.writes().size();
        return 0;
    };
    markDriver();
    C_InsertObject(h_, corners.data(), &file);

    const std::vector<int32_t> codes = sentCodes();
    EXPECT_EQ(count(codes, 0x41E), 0u) << "the element itself is not sent";
    ASSERT_EQ(driver_.statusCalls.size(), 2u);
    EXPECT_EQ(writesAtBegin, mark_);
    // The filter adopted this emulator block: its polyline reached the
    // driver through the second context, between the status calls.
    const auto log = host.takeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "bind emulator 0"), log.end());
    bool drawn = false;
    for (const auto &element : twem_test::driverElements(driver_.writes(), writesAtBegin)) {
        if (element.code != 0x401) continue;
        Bytes operands;
        sentPoint(sentPoint(sentPoint(operands, 0, 0), 100, 0), 100, 100);
        drawn = drawn || operands.matches(element.operands);
    }
    EXPECT_TRUE(drawn);
    EXPECT_EQ(writesAtEnd, driver_.writes().size());
    // Its picture's extent (0, 0)-(100, 100) was mapped onto the object's
    // rectangle (10, 20)-(60, 120), the rectangle then given up with the
    // nested device.
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_TRUE(transformElement(0x5F9, 0.5, 1, 10, 20, false).matches(transforms[0]));
    EXPECT_EQ(qorListGetCount(&e_->insertedObjects), 0u);
    EXPECT_EQ(e_->useCount, 1u) << "the filter's binding gave its use back";
    EXPECT_EQ(e_->state, EMUL_STATE_PICTURE_BODY);
}

// The same road with the transforms applied, for a driver that applies no
// modelling transformations: the points it receives from the filter lie in
// the object's rectangle, under the producer's own transform when one is in
// force, and the mapping ends with the object's picture.
class PlacedInsertion : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        EmulatorHostTest::SetUp();
        if (HasFatalFailure()) return;
        e_->support->word[CGI_SUP_INSERTED_OBJECTS] = 0;
        e_->second->support->word[CGI_SUP_INSERTED_OBJECTS] = 0;
    }
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
        EXPECT_EQ(DrawingFilterHost::loadedFilter(), "") << "a filter stayed loaded";
    }
    DrawingFilterHost host;
};

TEST_F(PlacedInsertion, TheFiltersPointsLieInTheObjectsRectangle) {
    struct Case {
        const char *name;
        std::vector<int> drawing;  // the extent x0 y0 x1 y1, then the polyline's points
        double scale;              // the producer's scale in force; 1: none
    };
    const Case cases[] = {
        {"an extent from the origin", {0, 0, 100, 100, 0, 0, 100, 0, 100, 100, 30, 70}, 1},
        {"an extent elsewhere, upside down", {-50, 200, 50, 0, -50, 200, 0, 100, 50, 0}, 1},
        {"under the producer's scale", {0, 0, 100, 100, 0, 0, 100, 0, 100, 100}, 2},
    };
    const double ox0 = 10, oy0 = 20, ox1 = 60, oy1 = 120;
    const std::vector<uint8_t> corners = vdcSlots({10, 20, 60, 120});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "QDRW";
        for (int v : c.drawing) text += " " + std::to_string(v);
        const InsObjDesc file = twem_test::fileObject(twem_test::kDrawingFilterId, host.file("placed.drw", text + "\n"));
        TranStackDestroy(&e_->tranStack);
        if (c.scale != 1) twem_test::runHandler(record(0x5F1, 18).f64(c.scale).f64(c.scale).u16(0));
        const uint32_t nodes = TranStackGetCount(&e_->tranStack);

        markDriver();
        C_InsertObject(h_, corners.data(), &file);
        const double ex0 = c.drawing[0], ey0 = c.drawing[1], ex1 = c.drawing[2], ey1 = c.drawing[3];
        twem_test::Pts expected;
        for (size_t i = 4; i + 1 < c.drawing.size(); i += 2) {
            const double x = ox0 + (c.drawing[i] - ex0) * (ox1 - ox0) / (ex1 - ex0);
            const double y = oy0 + (c.drawing[i + 1] - ey0) * (oy1 - oy0) / (ey1 - ey0);
            ASSERT_TRUE(x >= ox0 && x <= ox1 && y >= oy0 && y <= oy1);
            expected.push_back({c.scale * x, c.scale * y});
        }
        size_t polylines = 0;
        for (const twem_test::SentElement &element : twem_test::sentElements(driver_.writes(), mark_)) {
            if (element.code != 0x401) continue;
            ++polylines;
            EXPECT_TRUE(twem_test::samePoints(expected, element.points));
        }
        EXPECT_EQ(polylines, 1u);
        EXPECT_EQ(TranStackGetCount(&e_->tranStack), nodes) << "the mapping ended with the object's picture";
        size_t imports = 0;
        for (const std::string &line : host.takeLog()) imports += line.rfind("import", 0) == 0;
        EXPECT_EQ(imports, 1u);
    }
}

TEST_F(EmulatedInsertion, EachObjectIsDrawnOnceByTheDriverOrByItsFilter) {
    struct Case {
        const char *name;
        uint32_t word;
        bool figureOpen;
        bool byDriver;
    };
    // The word decides, not the state: the producer's interface and the
    // handler may ask it at different times.
    const Case cases[] = {
        {"every state", 0xFFFFFFFFu, false, true},
        {"the picture body", EMUL_STATE_PICTURE_BODY, false, true},
        {"never", 0, false, false},
        {"states other than the current one", EMUL_STATE_SEGMENT_IN_BODY, false, true},
        {"an emulated figure open", EMUL_STATE_PICTURE_BODY, true, true},
        {"never, with an emulated figure open", 0, true, false},
    };
    const InsObjDesc file = twem_test::fileObject(twem_test::kDrawingFilterId, drawing);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        objectWord(c.word);
        e_->flags.figureOpen = c.figureOpen;
        markDriver();
        C_InsertObject(h_, corners.data(), &file);
        e_->flags.figureOpen = 0;
        EXPECT_EQ(count(sentCodes(), 0x41E), c.byDriver ? 1u : 0u);
        EXPECT_EQ(imports(host.takeLog()), c.byDriver ? 0u : 1u);
        EXPECT_EQ(qorListGetCount(&e_->insertedObjects), 0u);
    }
}

TEST_F(EmulatedInsertion, TheHandlerRecordsThePlacementWithoutPlacingTheElement) {
    objectWord(0);
    Bytes rec = record(0x41E, 48);
    rec.point20(1, 2).point20(3, 4);
    for (uint32_t state : {uint32_t(EMUL_STATE_PICTURE_BODY), uint32_t(EMUL_STATE_SEGMENT_IN_BODY)}) {
        e_->state = state;
        run(rec);
        EXPECT_TRUE(sentSinceRun().empty());
    }
    ASSERT_EQ(qorListGetCount(&e_->insertedObjects), 2u);
    Vfvpoint top[2];
    std::memcpy(top, qorListPeekTopData(&e_->insertedObjects), sizeof top);
    EXPECT_EQ(qorListPeekTopLength(&e_->insertedObjects), sizeof top);
    EXPECT_EQ(top[0].x, 1);
    EXPECT_EQ(top[0].y, 2);
    EXPECT_EQ(top[1].x, 3);
    EXPECT_EQ(top[1].y, 4);
    qorListDestroy(&e_->insertedObjects);
    qorListInitialize(&e_->insertedObjects);

    // A record too short for its corners is not read.
    e_->state = EMUL_STATE_PICTURE_BODY;
    Bytes shortRec = record(0x41E, 40);
    shortRec.point20(1, 2).zeros(16);
    run(shortRec);
    EXPECT_EQ(qorListGetCount(&e_->insertedObjects), 0u);
    EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
}

TEST_F(EmulatedInsertion, TheInsertFileWorkerSendsTheReferenceWhenTheDriverTakesIt) {
    // File value 0x10005 (its low 16 bits go on), a name length that runs
    // past the 11-byte record: cut to the three bytes there.
    std::vector<uint8_t> data(11, 0);
    const int32_t value = 0x10005, length = 10;
    std::memcpy(&data[0], &value, 4);
    std::memcpy(&data[4], &length, 4);
    std::memcpy(&data[8], "abc", 3);
    Vfvpoint points[2] = {};
    points[0].x = 1;
    points[0].y = 2;
    points[1].x = 3;
    points[1].y = 4;

    objectWord(0xFFFFFFFFu);
    markDriver();
    emd_insfile(points, 2, data.data(), uint32_t(data.size()));
    Bytes expected = sent(0x40A, 75).i32(-7).i32(2);
    sentPoint(sentPoint(expected, 1, 2), 3, 4).u32(15).i32(5).i32(3).text("abc").u8(0).any(3);
    EXPECT_TRUE(expected.matches(sentSinceRun()));

    // The producer's INSERT FILE comes to the worker through the GDP handler.
    markDriver();
    C_InsertFile(h_, vdcSlots({1, 2, 3, 4}).data(), 5, "abc");
    EXPECT_TRUE(expected.matches(sentSinceRun()));

    struct Case {
        const char *name;
        uint32_t word;
        int32_t n;
        uint32_t length;
    };
    for (Case c : {Case{"a driver without inserted files", 0, 2, 11}, Case{"one point", 0xFFFFFFFFu, 1, 11},
                   Case{"a record without its name length", 0xFFFFFFFFu, 2, 7}}) {
        SCOPED_TRACE(c.name);
        objectWord(c.word);
        markDriver();
        emd_insfile(points, c.n, data.data(), c.length);
        EXPECT_TRUE(sentSinceRun().empty());
    }
}

// A hyperlink text operand: its length, then its 144-byte area.
Bytes &linkText(Bytes &b, uint32_t length, const std::string &area) {
    return b.u32(length).text(area).zeros(CGI_HYPERLINK_TEXT_BYTES - area.size());
}
// As the driver receives it: the length cut to 143, the text, a terminator.
Bytes &sentLinkText(Bytes &b, const std::string &text) {
    return b.u32(uint32_t(text.size())).text(text).u8(0).any(CGI_HYPERLINK_TEXT_BYTES - 1 - text.size());
}

TEST_F(EmulatedInsertion, AHyperlinkIsForwardedWhereverItComes) {
    Bytes rec = record(0x4F1, 744).i32(9);
    linkText(rec, 200, std::string(CGI_HYPERLINK_TEXT_BYTES, 'x'));  // longer than its area
    rec.point20(1, 2).point20(3, 4).u8(10).u8(20).u8(30).zeros(5).f64(5).f64(6).f64(7).i32(11).i16(2).zeros(2);
    rec.point20(5, 6).point20(7, 8).i16(3).zeros(2);
    linkText(rec, 2, "abc");  // the text ends at its length
    rec.i32(-4);
    linkText(rec, 0, "");
    rec.i32(12);
    linkText(rec, 3, "xyz");

    Bytes expected = sent(0x4F1, 744).i32(9);
    sentLinkText(expected, std::string(CGI_HYPERLINK_TEXT_MAX, 'x'));
    sentPoint(sentPoint(expected, 1, 2), 3, 4).u8(10).u8(20).u8(30).any(5).f64(5).f64(6).f64(7).i32(11).i16(2).any(2);
    sentPoint(sentPoint(expected, 5, 6), 7, 8).i16(3).any(2);
    sentLinkText(expected, "ab");
    expected.i32(-4);
    sentLinkText(expected, "");
    expected.i32(12);
    sentLinkText(expected, "xyz");

    // Never placed: also inside a segment definition.
    for (uint32_t state : {uint32_t(EMUL_STATE_PICTURE_BODY), uint32_t(EMUL_STATE_SEGMENT_IN_BODY)}) {
        SCOPED_TRACE(state);
        e_->state = state;
        run(rec);
        EXPECT_TRUE(expected.matches(sentSinceRun()));
    }
}

}  // namespace

namespace {

// A driver that has its pictures recorded and replayed (words 38 and 39
// left at 0), and takes inserted objects in picture bodies only.
class RecordedInsertion : public twem_test::EmulatorBinding {
protected:
    RecordedInsertion() {
        supportWords = [](CgiSupportBlock *block, uint8_t *) {
            block->word[CGI_SUP_INSERTED_OBJECTS] = EMUL_STATE_PICTURE_BODY;
        };
    }
    DrawingFilterHost host;
};

TEST_F(RecordedInsertion, ARecordedPictureDrawsItsObjectOnce) {
    ASSERT_TRUE(host.ok());
    const std::string drawing = host.file("picture.drw", twem_test::drawingObject({0, 0, 100, 100, 0, 0, 100, 0, 100, 100}));
    const InsObjDesc file = twem_test::fileObject(twem_test::kDrawingFilterId, drawing);
    const auto extent = vdcSlots({0, 0, 200, 200});
    const auto corners = vdcSlots({10, 20, 60, 120});
    C_OpenDevice(h_, "recorded");
    C_BeginPic(h_, "picture");
    CSetVDCExtent(h_, extent.data());
    C_BeginPicBody(h_);
    C_InsertObject(h_, corners.data(), &file);
    C_EndPic(h_);
    C_CloseDevice(h_);
    size_t elements = 0, polylines = 0;
    for (const auto &element : twem_test::driverElements(driver_.writes())) {
        elements += element.code == 0x41E;
        polylines += element.code == 0x401;
    }
    size_t imports = 0;
    for (const std::string &line : host.takeLog()) imports += line.rfind("import", 0) == 0;
    EXPECT_EQ(elements + imports, 1u) << elements << " elements, " << imports << " imports";
    EXPECT_EQ(polylines, imports);
}

}  // namespace
