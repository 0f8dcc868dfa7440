// The extent pass: element records built by hand measured one after
// another, the box they give against boxes worked out by hand (line widths,
// the pass's own transforms, extrusion, markers, 3D objects, flat corners),
// segments measured apart and copied, forward and chained copies settled
// at END PICTURE, copies that never settle, each picture measured alone,
// allocation failures; and through the producer's own calls, a measured 3D
// picture replayed into the same driver stream as the picture sent
// unmeasured, with the measured extent declared and the emulator's
// transform stack as the pass found it.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "emulator/geometry/extents_internal.h"
#include "support/allocation_failures.h"
#include "support/element_cases.h"
#include "support/emulator_binding.h"
#include "support/metafile_host.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::record;

constexpr double kPi = 3.14159265358979323846;

struct Box {
    double x0, y0, z0, x1, y1, z1;
};

// Appends one 32-byte point record, flag 1 and six zero bytes behind the coordinates, and returns
// the same Bytes object for chaining. It takes a reference, so it needs a named object and not a
// temporary.
Bytes &point3(Bytes &b, double x, double y, double z) { return b.f64(x).f64(y).f64(z).u16(1).zeros(6); }
Bytes &point2(Bytes &b, double x, double y) { return b.f64(x).f64(y).u16(1).zeros(6); }

Bytes points3D(int32_t code, std::initializer_list<std::array<double, 3>> points) {
    // The operand length is stated when the record is begun, so it is worked out from the number
    // of points before any is written.
    Bytes b = record(code, static_cast<uint32_t>(32 * points.size()));
    for (const auto &p : points) point3(b, p[0], p[1], p[2]);
    return b;
}
Bytes line3D(std::initializer_list<std::array<double, 3>> points) { return points3D(CGI_EL_LINE_3D, points); }
Bytes real(int32_t code, double v) { return record(code, 8).f64(v); }
Bytes threeReals(int32_t code, double a, double b, double c, int16_t flag) {
    // 26 bytes are three doubles and a 16-bit flag without padding. The flag means compose for the
    // scale and translate elements, and on or off for extrusion.
    return record(code, 26).f64(a).f64(b).f64(c).i16(flag);
}
Bytes rotation(double ax, double ay, double az, double angle, int16_t compose) {
    // Four doubles and the flag, 34 bytes. The angle stands at operand byte 24, which is byte 40
    // of the whole record as the header takes 16.
    return record(CGI_EL_ROTATE_3D, 34).f64(ax).f64(ay).f64(az).f64(angle).i16(compose);
}
Bytes matrix3D(const std::array<double, 16> &m, int16_t compose) {
    Bytes b = record(CGI_EL_TRANSFORMATION_MATRIX_3D, 130);
    for (double v : m) b.f64(v);
    return b.i16(compose);
}
std::array<double, 16> translation(double x, double y, double z) {
    // Row-major, with the offsets at indices 3, 7 and 11; the points are multiplied as columns.
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}
Bytes copySegment(uint32_t id, const std::array<double, 16> &m) {
    // The id is padded to 8 bytes so that the sixteen doubles of the matrix start on a multiple of
    // 8.
    Bytes b = record(CGI_EL_COPY_SEGMENT_3D, 8 + 128).u32(id).zeros(4);
    for (double v : m) b.f64(v);
    return b;
}
Bytes beginSegment(uint32_t id) { return record(CGI_EL_BEGIN_SEGMENT, 4).u32(id); }
Bytes bare(int32_t code) { return record(code, 0); }
Bytes flat(int32_t code, std::initializer_list<std::array<double, 2>> corners, size_t tail = 0) {
    // The tail stands for operands behind the corners that the pass has no use for; they are
    // zeros, and what matters is that they do not become points.
    Bytes b = record(code, static_cast<uint32_t>(24 * corners.size() + tail));
    for (const auto &c : corners) point2(b, c[0], c[1]);
    return b.zeros(tail);
}
Bytes objectWidths(std::initializer_list<double> widths, uint32_t claimed) {
    // The claimed number of runs is separate from the number written, so that a record can promise
    // more than it holds. Each run takes 24 bytes: its count 2, the width, and the two 16-bit
    // marks, visible on and new face off.
    Bytes b = record(CGI_EL_OBJECT_ATTRIBUTES, static_cast<uint32_t>(8 + 24 * widths.size())).u16(3).zeros(2).u32(claimed);
    for (double w : widths) b.u32(2).zeros(4).f64(w).u16(1).u16(0).zeros(4);
    return b;
}

class ExtentPassTest : public twem_test::EmulatorBinding {
protected:
    // Set in the constructor, ahead of the base SetUp. With inserted objects at 0 the emulator
    // draws them itself, and the pass then skips their elements up to the end of the metafile; a
    // case in the table below rests on that.
    ExtentPassTest() {
        supportWords = [](CgiSupportBlock *block, uint8_t *) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
            block->word[CGI_SUP_INSERTED_OBJECTS] = 0;
        };
    }
    void SetUp() override {
        EmulatorBinding::SetUp();
        if (HasFatalFailure()) return;
        // The pass is started here so that a test can measure at once. A test that changes
        // emulator state first has to start it again, as the pass takes that state over when it
        // starts.
        e_->state = EMUL_STATE_METAFILE;
        emulStartExtentPass(e_);
    }
    // Measures the records in order on copies exactly as long as each; the
    // answers BufferExtents gave.
    std::vector<uint32_t> measure(std::initializer_list<Bytes> records) {
        std::vector<uint32_t> answers;
        for (const Bytes &r : records) {
            const std::vector<uint8_t> &bytes = r.data();
            // A block of its own, with no spare bytes behind the record, lets a memory checker
            // notice a read past the end. The record can be dropped right after the call, so
            // anything the pass wants to keep from it has to be copied.
            auto copy = std::make_unique<uint8_t[]>(bytes.size());
            std::memcpy(copy.get(), bytes.data(), bytes.size());
            auto *element = reinterpret_cast<CgiElementBuffer *>(copy.get());
            // The code is taken from the record's own header, so the two arguments cannot
            // disagree.
            answers.push_back(BufferExtents(static_cast<uint32_t>(element->code), element));
        }
        return answers;
    }
    void expectBox(const EmExtentBox &b, const Box &expected, double tolerance = 1e-12) {
        EXPECT_NEAR(b.minimum.x, expected.x0, tolerance);
        EXPECT_NEAR(b.minimum.y, expected.y0, tolerance);
        EXPECT_NEAR(b.minimum.z, expected.z0, tolerance);
        EXPECT_NEAR(b.maximum.x, expected.x1, tolerance);
        EXPECT_NEAR(b.maximum.y, expected.y1, tolerance);
        EXPECT_NEAR(b.maximum.z, expected.z1, tolerance);
    }
    // Takes the finished picture boxes, oldest first, until none is left. This empties the queue:
    // a second call gives only the pictures ended since.
    std::vector<EmExtentBox> queued() {
        std::vector<EmExtentBox> out;
        EmExtentBox b{};
        while (emulTakePictureExtent(e_, &b)) out.push_back(b);
        return out;
    }
    // The box the pass is still growing, and not a finished one from the queue. It is a reference,
    // so later records change what it shows.
    const EmExtentBox &box() const { return e_->extents.box; }
};

TEST_F(ExtentPassTest, EachElementGrowsTheBoxByWhatItDraws) {
    // An eighth turn for the copied segment. The unit cube's corners go to x from -s to s and y
    // from 0 to 2s. Turning only the lowest and the highest corner would give (0, 0) and (0, 2s),
    // a box without width, so all eight corners have to be turned.
    const double c = std::cos(kPi / 4), s = std::sin(kPi / 4);
    struct Case {
        const char *what;
        std::vector<Bytes> records;
        Box expected;
        double tolerance = 1e-12;
    };
    // Line width spreads x and y by half its size and leaves z: (0, 0)-(10, 5) with width 2 gives
    // (-1, -1)-(11, 6). The spreading comes before the transform, so a scale by 2 makes it (-2,
    // -2)-(22, 12). A composed transform acts before the one it is composed onto: x from 0 to 1
    // moved by 1 and then doubled is 2 to 4.
    const Case cases[] = {
        {"a line with width 2: its corners at half the width",
         {real(CGI_EL_LINE_WIDTH, 2), line3D({{0, 0, 0}, {10, 5, 2}})},
         {-1, -1, 0, 11, 6, 2}},
        {"the same under SCALE 3D (2, 2, 2): corners first, then scaled",
         {real(CGI_EL_LINE_WIDTH, 2), threeReals(CGI_EL_SCALE_3D, 2, 2, 2, 0), line3D({{0, 0, 0}, {10, 5, 2}})},
         {-2, -2, 0, 22, 12, 4}},
        {"ROTATE 3D: the axis, the angle at byte 40",
         {rotation(0, 0, 5, kPi / 2, 0), line3D({{1, 0, 0}, {2, 0, 0}})},
         {0, 1, 0, 0, 2, 0}},
        {"TRANSLATE 3D composed onto a SCALE 3D: translated first",
         {threeReals(CGI_EL_SCALE_3D, 2, 2, 2, 0), threeReals(CGI_EL_TRANSLATE_3D, 1, 0, 0, 1),
          line3D({{0, 0, 0}, {1, 1, 1}})},
         {2, 0, 0, 4, 2, 2}},
        {"POP TRANSFORM and CLEAR TRANSFORMS",
         {threeReals(CGI_EL_TRANSLATE_3D, 100, 0, 0, 0), bare(CGI_EL_POP_TRANSFORM),
          threeReals(CGI_EL_TRANSLATE_3D, 0, 100, 0, 0), threeReals(CGI_EL_TRANSLATE_3D, 0, 0, 100, 0),
          bare(CGI_EL_CLEAR_TRANSFORMS), line3D({{0, 0, 0}, {1, 1, 1}})},
         {0, 0, 0, 1, 1, 1}},
        {"TRANSFORMATION MATRIX 3D, its compose flag at byte 144",
         {matrix3D(translation(0, 0, 7), 0), matrix3D(translation(1, 0, 0), 1), line3D({{0, 0, 0}})},
         {1, 0, 7, 1, 0, 7}},
        {"extrusion along (0, 0, 5): the points again, moved",
         {threeReals(CGI_EL_EXTRUSION, 0, 0, 5, 1), line3D({{0, 0, 0}, {3, 4, 0}})},
         {0, 0, 0, 3, 4, 5}},
        {"extrusion switched off again",
         {threeReals(CGI_EL_EXTRUSION, 0, 0, 5, 1), threeReals(CGI_EL_EXTRUSION, 0, 0, 5, 0),
          line3D({{0, 0, 0}, {3, 4, 0}})},
         {0, 0, 0, 3, 4, 0}},
        {"a rectangle's two corners at z = 0",
         {flat(CGI_EL_RECTANGLE, {{0, 0}, {4, 3}})},
         {0, 0, 0, 4, 3, 0}},
        {"an inserted object's placement corners",
         {flat(CGI_EL_INSERT_OBJECT, {{-1, 2}, {3, 5}}, 8)},
         {-1, 2, 0, 3, 5, 0}},
        {"a cell array's three corners",
         {flat(CGI_EL_CELL_ARRAY, {{0, 0}, {6, 2}, {-1, 3}}, 40)},
         {-1, 0, 0, 6, 3, 0}},
        {"restricted text: the point and the point plus the box",
         {record(CGI_EL_RESTRICTED_TEXT, 40).f64(4).f64(2).f64(1).f64(1).u16(1).zeros(6)},
         {1, 1, 0, 5, 3, 0}},
        {"markers of absolute size 4: the corners at half the size",
         {real(CGI_EL_MARKER_SIZE, 4), points3D(CGI_EL_POLYMARKER_3D, {{0, 0, 1}, {10, 0, 2}})},
         {-2, -2, 1, 12, 2, 2}},
        {"markers of scaled size: the points alone",
         {record(CGI_EL_MARKER_SIZE_SPEC_MODE, 2).u16(1), real(CGI_EL_MARKER_SIZE, 4),
          points3D(CGI_EL_POLYMARKER_3D, {{0, 0, 1}, {10, 0, 2}})},
         {0, 0, 1, 10, 0, 2}},
        {"a 3D object: its vertices at END 3D OBJECT, with its widest run",
         {bare(CGI_EL_BEGIN_3D_OBJECT), objectWidths({1, 3}, 2), points3D(CGI_EL_VERTEX_3D, {{0, 0, 0}}),
          points3D(CGI_EL_VERTEX_3D, {{10, 0, 0}}), bare(CGI_EL_END_3D_OBJECT)},
         {-1.5, -1.5, 0, 11.5, 1.5, 0}},
        {"object widths: a count past the record reads the runs it holds",
         {bare(CGI_EL_BEGIN_3D_OBJECT), objectWidths({2}, 1000), points3D(CGI_EL_VERTEX_3D, {{0, 0, 0}}),
          bare(CGI_EL_END_3D_OBJECT)},
         {-1, -1, 0, 1, 1, 0}},
        {"NURB 3D: its control points, no more than the record holds",
         {[] {
             // The count of 1000 is more than the 64 bytes behind it can hold, so the reader has
             // to stop at two points. A box from two points proves that both were read and nothing
             // past them.
             Bytes b = record(CGI_EL_NURB_3D, 8 + 64).i32(2).u32(1000);
             point3(b, -1, 0, 0);
             return point3(b, 5, 6, 7);
         }()},
         {-1, 0, 0, 5, 6, 7}},
        {"POLYSPLINE 3D: its points",
         {points3D(CGI_EL_POLYSPLINE_3D, {{0, 0, 0}, {2, -3, 1}, {4, 0, 0}})},
         {0, -3, 0, 4, 0, 1}},
        {"CIRCLE 3D of radius 1 about z, flattened by 0.2",
         {[] {
             // Centre, radius 1 and the normal (0, 0, 1). The box is taken from the points of a
             // flattened circle, which may stop a little short of the true extremes, hence the
             // wider tolerance of the case.
             Bytes b = record(CGI_EL_CIRCLE_3D, 32 + 8 + 24);
             return point3(b, 0, 0, 0).f64(1).f64(0).f64(0).f64(1);
         }()},
         {-1, -1, 0, 1, 1, 0},
         0.02},
        {"ELLIPSE 3D on conjugate diameter ends (3, 0, 0) and (0, 2, 0)",
         {[] {
             // Centre and two diameter ends, the same three points the element carries for
             // drawing. The ends lie on one side only, so the box is right only when the curve is
             // followed to -3 and -2 as well.
             Bytes b = record(CGI_EL_ELLIPSE_3D, 96);
             point3(b, 0, 0, 0);
             point3(b, 3, 0, 0);
             return point3(b, 0, 2, 0);
         }()},
         {-3, -2, 0, 3, 2, 0},
         0.06},
        {"3-POINT ARC 3D over the upper half of the circle about (1, 0)",
         {points3D(CGI_EL_CIRCULAR_ARC_3_POINT_3D, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}})},
         {0, 0, 0, 2, 1, 0},
         0.02},
        {"ELLIPTICAL ARC 3D from (1, 0, 0) to (0, 1, 0) about the origin",
         {[] {
             // Behind the three points come the start direction (1, 0, 0) and the end direction
             // (0, 1, 0). That is a quarter of the circle, so the box runs from 0 to 1; measuring
             // the full ellipse would start it at -1.
             Bytes b = record(CGI_EL_ELLIPTICAL_ARC_3D, 96 + 48);
             point3(b, 0, 0, 0);
             point3(b, 1, 0, 0);
             point3(b, 0, 1, 0);
             return b.f64(1).f64(0).f64(0).f64(0).f64(1).f64(0);
         }()},
         {0, 0, 0, 1, 1, 0},
         0.02},
        {"a turned copy of a measured segment: all eight corners turned",
         {beginSegment(3), line3D({{0, 0, 0}, {1, 1, 1}}), bare(CGI_EL_END_SEGMENT),
          copySegment(3, {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
         {-s, 0, 0, s, 2 * s, 1},
         1e-12},
        {"elements of an inserted object the emulator draws are skipped to its CLOSE DEVICE",
         {bare(CGI_EL_BEGIN_METAFILE), line3D({{100, 100, 100}}), bare(CGI_EL_END_METAFILE), line3D({{1, 2, 3}})},
         {1, 2, 3, 1, 2, 3}},
        {"an inserted 3D object's elements are measured",
         {record(CGI_EL_INSERT_OBJECT_3D, 0), bare(CGI_EL_BEGIN_METAFILE), line3D({{1, 2, 3}}),
          bare(CGI_EL_END_METAFILE)},
         {1, 2, 3, 1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new pass for each case, with an empty box and no transforms of its own, so cases do
        // not build on each other.
        emulStartExtentPass(e_);
        // Cleared by hand, so that no case begins inside an object or a segment because of flags
        // set in an earlier one.
        e_->flags3D.objectFlags = 0;
        // Records are handed over one at a time: width, transforms, extrusion and open objects
        // have to carry from one call to the next inside the pass, not in the caller.
        for (const Bytes &r : c.records) measure({r});
        expectBox(box(), c.expected, c.tolerance);
    }
}

// The pass starts from the emulator's line width and extrusion and keeps
// its own from there: the emulator's transform stack, attribute records
// and extrusion are as the pass found them, for the replay.
TEST_F(ExtentPassTest, ThePassStartsFromTheEmulatorsStateAndLeavesItAlone) {
    EmLineAttrRec &line = e_->attributes.line;
    // A width of 4 spreads the point at the origin to -2 and 2 in x and y. The extrusion by 10
    // along x repeats that at 8 to 12, so the box ends at x = 12.
    selectedEntry(line.entries, line.widthSelector).lineWidth = 4;
    e_->flags3D.extrusionOn = 1;
    e_->flags3D.extrusionVector[0] = 10;
    // Gives the emulator's stack one entry to watch. The count alone would miss an entry that was
    // popped and pushed again, so the serial of the top is remembered too.
    TranStackPushEye3D(&e_->tranStack);
    const uint32_t serial = TranStackTopSerial(&e_->tranStack);
    // SetUp has already started a pass with the old width and no extrusion; starting again takes
    // over the values set above.
    emulStartExtentPass(e_);
    measure({line3D({{0, 0, 0}})});
    expectBox(box(), {-2, -2, 0, 12, 2, 0});

    // Changes what the pass could have written through to the emulator: transforms, line width,
    // marker size and its mode, and extrusion. CLEAR TRANSFORMS matters most, as it would empty
    // the emulator's stack if it acted there.
    measure({threeReals(CGI_EL_SCALE_3D, 3, 3, 3, 0), real(CGI_EL_LINE_WIDTH, 7), real(CGI_EL_MARKER_SIZE, 9),
             record(CGI_EL_MARKER_SIZE_SPEC_MODE, 2).u16(1), threeReals(CGI_EL_EXTRUSION, 0, 0, 5, 0),
             bare(CGI_EL_CLEAR_TRANSFORMS), threeReals(CGI_EL_TRANSLATE_3D, 1, 1, 1, 0)});
    EXPECT_EQ(e_->tranStack.count, 1u);
    EXPECT_EQ(TranStackTopSerial(&e_->tranStack), serial);
    EXPECT_EQ(selectedEntry(line.entries, line.widthSelector).lineWidth, 4);
    EXPECT_EQ(e_->attributes.markerSizeSpecMode, 0);
    EXPECT_EQ(e_->flags3D.extrusionOn, 1u);
    EXPECT_EQ(e_->flags3D.extrusionVector[0], 10);
    emulEndExtentPass(e_);
    EXPECT_EQ(e_->extents.transforms.count, 0u) << "the pass's own transforms end with it";
    // Undoes the test's own push and extrusion, so the fixture is taken down as it was set up.
    TranStackPop(&e_->tranStack, nullptr);
    e_->flags3D.extrusionOn = 0;
}

TEST_F(ExtentPassTest, TextAndBlockTextAreHandledDuringThePass) {
    const Bytes finalPiece = record(CGI_EL_APPEND_TEXT, 8).i16(1).zeros(6);
    const Bytes notFinal = record(CGI_EL_APPEND_TEXT, 8).i16(0).zeros(6);
    // The answer 2 marks elements the pass has dealt with; 0 is what the line gets outside a text
    // region. The text stays unfinished after the piece with flag 0, and the height and font
    // elements that follow are still handled.
    EXPECT_EQ(measure({record(CGI_EL_TEXT, 24).zeros(24), notFinal, real(CGI_EL_CHARACTER_HEIGHT, 3),
                       record(CGI_EL_TEXT_FONT, 8).zeros(8), line3D({{0, 0, 0}})}),
              (std::vector<uint32_t>{2, 2, 2, 2, 0}));
    // Inside a block-text region every element is handled, up to the final
    // piece of text.
    EXPECT_EQ(measure({bare(CGI_EL_BEGIN_BLOCK_TEXT_REGION), line3D({{50, 50, 50}}), notFinal, finalPiece,
                       line3D({{1, 1, 1}})}),
              (std::vector<uint32_t>{2, 2, 2, 2, 0}));
    // Would reach to 50 if the line inside the region had been measured.
    expectBox(box(), {0, 0, 0, 1, 1, 1});
}

TEST_F(ExtentPassTest, ShortRecordsAddNothing) {
    // Each record is too short for what it must carry: a rectangle needs 48 bytes for its two
    // corners and has 30, a 3D line lacks one byte of its single point, the scale has its three
    // factors but no flag. Such a record is passed over whole, without an error and without a
    // half-read transform on the stack.
    EXPECT_EQ(measure({record(CGI_EL_CIRCLE_3D, 40).zeros(40), record(CGI_EL_ELLIPSE_3D, 64).zeros(64),
                       record(CGI_EL_RECTANGLE, 30).zeros(30), record(CGI_EL_NURB_3D, 4).zeros(4),
                       record(CGI_EL_OBJECT_ATTRIBUTES, 6).u16(3).zeros(4), record(CGI_EL_LINE_3D, 31).zeros(31),
                       record(CGI_EL_COPY_SEGMENT_3D, 100).zeros(100), record(CGI_EL_SCALE_3D, 24).zeros(24),
                       record(CGI_EL_BEGIN_SEGMENT, 2).zeros(2)}),
              std::vector<uint32_t>(9, 0));
    EXPECT_TRUE(emulExtentHoldsNothing(box()));
    EXPECT_EQ(e_->extents.transforms.count, 0u);
    EXPECT_EQ(takeError(h_), 0);
}

TEST_F(ExtentPassTest, ASegmentIsMeasuredApartAndAddsItsBoxWhereItIsCopied) {
    measure({beginSegment(5), line3D({{0, 0, 0}, {1, 1, 1}}), bare(CGI_EL_END_SEGMENT)});
    EXPECT_TRUE(emulExtentHoldsNothing(box())) << "the segment's points are not the picture's";
    EmExtentBox found{};
    // The answers used here are 0 for a segment with an extent, 1 for one that is known but has
    // none, and 2 for an id that is not known.
    EXPECT_EQ(GetSegmentExtent(5, &found), 0);
    expectBox(found, {0, 0, 0, 1, 1, 1});
    // Under a scale the copy's matrix acts first.
    measure({threeReals(CGI_EL_SCALE_3D, 2, 2, 2, 0), copySegment(5, translation(10, 0, 0))});
    expectBox(box(), {20, 0, 0, 22, 2, 2});
    EXPECT_EQ(e_->extents.transforms.count, 1u) << "the copy's matrix is popped again";

    // A segment without points is found without an extent; a copy of it
    // adds nothing, though the segment it is copied into now has one.
    measure({beginSegment(6), bare(CGI_EL_END_SEGMENT), beginSegment(7), copySegment(6, translation(0, 0, 0)),
             bare(CGI_EL_END_SEGMENT)});
    EXPECT_EQ(GetSegmentExtent(6, &found), 1);
    // Answers 0 although the box holds nothing, so the answer alone does not tell a caller that
    // there is something to draw; emulExtentHoldsNothing does.
    EXPECT_EQ(GetSegmentExtent(7, &found), 0);
    EXPECT_TRUE(emulExtentHoldsNothing(found));
    // An empty box must not be joined in as if its corners were points. The picture's box stays as
    // it was.
    measure({copySegment(7, translation(0, 0, 0))});
    expectBox(box(), {20, 0, 0, 22, 2, 2});
    EXPECT_EQ(GetSegmentExtent(8, &found), 2);
}

TEST_F(ExtentPassTest, CopiesThatWaitAreSettledAtEndPicture) {
    struct Case {
        const char *what;
        std::vector<Bytes> records;
        Box expected;
    };
    // First case: the waiting copy moves (1, 1, 1)-(2, 2, 2) to (11, 1, 1)-(12, 2, 2), which joins
    // the point at the origin. Second case: the point (1, 1, 1) of segment 2 becomes (1, 101, 1)
    // in segment 1 and (1, 101, 1001) in the picture. Segment 1 has to be settled before the
    // picture's copy of it can be.
    const Case cases[] = {
        {"a copy before its segment is defined",
         {bare(CGI_EL_BEGIN_PICTURE), line3D({{0, 0, 0}}), copySegment(7, translation(10, 0, 0)), beginSegment(7),
          line3D({{1, 1, 1}, {2, 2, 2}}), bare(CGI_EL_END_SEGMENT), bare(CGI_EL_END_PICTURE)},
         {0, 0, 0, 12, 2, 2}},
        {"a chain: the picture copies 1, which copies 2, defined last",
         {bare(CGI_EL_BEGIN_PICTURE), beginSegment(1), copySegment(2, translation(0, 100, 0)),
          bare(CGI_EL_END_SEGMENT), copySegment(1, translation(0, 0, 1000)), beginSegment(2),
          line3D({{1, 1, 1}}), bare(CGI_EL_END_SEGMENT), line3D({{0, 0, 0}}), bare(CGI_EL_END_PICTURE)},
         {0, 0, 0, 1, 101, 1001}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        emulStartExtentPass(e_);
        for (const Bytes &r : c.records) measure({r});
        // A picture's box enters the queue at END PICTURE, after its waiting copies are settled,
        // so it can be read only now.
        const std::vector<EmExtentBox> boxes = queued();
        ASSERT_EQ(boxes.size(), 1u);
        expectBox(boxes[0], c.expected);
        EXPECT_EQ(takeError(h_), 0);
        // Settled records have to leave the waiting list, and the picture must not stay marked as
        // pending, or the next picture would deal with them again.
        EXPECT_EQ(e_->extents.unresolved.count, 0u);
        EXPECT_EQ(e_->extents.picturePending, nullptr);
    }
}

TEST_F(ExtentPassTest, SegmentsThatCopyEachOtherEndThePictureWithAnErrorThatSaysSo) {
    // Segment 1 waits for 2 and 2 waits for 1, so neither can be finished, and the picture's copy
    // of 1 waits on both. Settling has to stop when a round brings nothing new.
    measure({bare(CGI_EL_BEGIN_PICTURE), beginSegment(1), copySegment(2, translation(0, 0, 0)),
             bare(CGI_EL_END_SEGMENT), beginSegment(2), copySegment(1, translation(0, 0, 0)),
             line3D({{50, 50, 50}}), bare(CGI_EL_END_SEGMENT), copySegment(1, translation(0, 0, 0)),
             line3D({{1, 2, 3}}), bare(CGI_EL_END_PICTURE)});
    EXPECT_EQ(takeError(h_), CGI_ERR_SEGMENT_EXTENT);
    const std::vector<EmExtentBox> boxes = queued();
    ASSERT_EQ(boxes.size(), 1u);
    // The picture still gets a box, made of what it drew itself. The point at 50 belongs to
    // segment 2 and does not reach it.
    expectBox(boxes[0], {1, 2, 3, 1, 2, 3});
    // The two stay unsettled; the picture's own record is gone with its
    // copies, so the next picture settles nothing of this one.
    EXPECT_EQ(e_->extents.unresolved.count, 2u);
    // A plain picture after the failed one: the two segments still waiting must neither raise the
    // error again nor add to its box.
    measure({bare(CGI_EL_BEGIN_PICTURE), line3D({{4, 4, 4}}), bare(CGI_EL_END_PICTURE)});
    EXPECT_EQ(takeError(h_), 0);
    const std::vector<EmExtentBox> next = queued();
    ASSERT_EQ(next.size(), 1u);
    expectBox(next[0], {4, 4, 4, 4, 4, 4});
}

TEST_F(ExtentPassTest, EachPictureIsMeasuredAloneAndKeepsOnlyTheMetafilesSegments) {
    measure({beginSegment(1), line3D({{5, 5, 5}}), bare(CGI_EL_END_SEGMENT),  // before any picture: global
             bare(CGI_EL_BEGIN_PICTURE), beginSegment(2), line3D({{6, 6, 6}}), bare(CGI_EL_END_SEGMENT),
             line3D({{100, 100, 100}}), bare(CGI_EL_END_PICTURE)});
    EmExtentBox found{};
    // Asked after the first picture has ended: segment 1 was defined before BEGIN PICTURE and
    // survives, while segment 2 was defined inside and is forgotten.
    EXPECT_EQ(GetSegmentExtent(1, &found), 0);
    EXPECT_EQ(GetSegmentExtent(2, &found), 2) << "a picture's own segment goes with it";
    // The second picture has one point of its own at the origin; the corner at (5, 5, 5) can come
    // only from the kept segment.
    measure({bare(CGI_EL_BEGIN_PICTURE), line3D({{0, 0, 0}}), copySegment(1, translation(0, 0, 0)),
             bare(CGI_EL_END_PICTURE)});
    const std::vector<EmExtentBox> boxes = queued();
    ASSERT_EQ(boxes.size(), 2u);
    // The points of the two segments, at 5 and 6, are not in this box because the first picture
    // copies neither of them.
    expectBox(boxes[0], {100, 100, 100, 100, 100, 100});
    expectBox(boxes[1], {0, 0, 0, 5, 5, 5});
}

// Every allocation the pass makes may fail: the pass goes on with error
// 300, no segment is left open, and nothing is left behind.
TEST_F(ExtentPassTest, EveryAllocationFailureClosesTheSegmentAndLeavesNothingBehind) {
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            emulStartExtentPass(e_);
            // The point buffers keep their storage between runs, so it is released first;
            // otherwise a later run would find it ready and skip the allocations that are to fail.
            freePointBuffers();
            // Armed after the pass has started, so the counted allocations are those of the
            // measuring. The option scenarioArms below leaves the arming to this scenario.
            run.arm();
            // Covers the parts that store something: a copy waiting in the picture, a copy waiting
            // in a segment, and a segment defined after both. END PICTURE is kept back so the
            // segment flag can be looked at in between.
            measure({bare(CGI_EL_BEGIN_PICTURE), line3D({{-1, -1, -1}}), copySegment(9, translation(10, 0, 0)),
                     beginSegment(8), copySegment(9, translation(0, 0, 0)), line3D({{3, 3, 3}}),
                     bare(CGI_EL_END_SEGMENT), beginSegment(9), line3D({{1, 1, 1}}), bare(CGI_EL_END_SEGMENT),
                     line3D({{0, 0, 0}})});
            EXPECT_EQ(e_->flags3D.objectFlags & kEmulExtentSegment, 0u) << "no segment is left open";
            measure({bare(CGI_EL_END_PICTURE)});
            // The failure is switched off before the results are collected, so reading them cannot
            // be the thing that fails.
            run.disarm();
            const std::vector<EmExtentBox> boxes = queued();
            const int16_t error = takeError(h_);
            if (run.clean()) {
                ASSERT_EQ(boxes.size(), 1u);
                // The copy moves segment 9 from (1, 1, 1) to (11, 1, 1), and the picture's own
                // line gives the low corner at -1. Segment 8 reaches to 3 but is not copied, so it
                // leaves no trace.
                expectBox(boxes[0], {-1, -1, -1, 11, 1, 1});
                EXPECT_EQ(error, 0);
            } else if (run.reached()) {
                // Either the lack of memory itself is reported, or what followed from it: a
                // segment that was lost leaves a copy that cannot be settled.
                EXPECT_TRUE(error == CGI_ERR_NO_MEMORY || error == CGI_ERR_SEGMENT_EXTENT) << error;
            }
            emulEndExtentPass(e_);
            freePointBuffers();
        },
        {.scenarioArms = true});
}

// ---- Through the producer's calls ------------------------------------------

// A 3D picture through the producer's interface functions on a driver that
// draws no 3D: one drawing view along z with its box (0, 0, 0)-(100, 100,
// 100) in the viewport (0, 0)-(100, 100), a line of width 2 from (0, 0, 0)
// to (10, 5, 2), under a scale where asked, and where asked a segment of
// the body copied moved along x.  Measured when the metafile asks for the
// extent pass after it opens.
class MeasuredPictureTest : public twem_test::MetafileHostTest {
protected:
    MeasuredPictureTest() {
        // The function captures the fixture and reads byIndex when it is called, so a changed
        // byIndex takes effect at the next binding and not before. With 3D and extrusion at 0, the
        // picture has to go through the views.
        driverWords = [this](CgiSupportBlock *block) {
            block->word[CGI_SUP_3D] = 0;
            block->word[CGI_SUP_EXTRUSION] = 0;
            if (byIndex) {
                block->word[CGI_SUP_COLOUR_SELECTION] = 0;
                block->word[CGI_SUP_FONT_SELECTION] = 0;
            }
        };
    }
    // The driver takes colours and fonts by index only: the emulator
    // records its pictures and bodies as well.
    bool byIndex = false;
    std::vector<uint8_t> vdc(std::initializer_list<double> values) {
        // One slot the size of the largest real form for each value, filled by the context's own
        // conversion. The result therefore depends on the real forms in force in h_ at the time of
        // the call.
        std::vector<uint8_t> slots(values.size() * sizeof(CgiRealSlot));
        size_t i = 0;
        for (double v : values) _CDOUBLE_to_Cvdc(h_, &slots[sizeof(CgiRealSlot) * i++], v);
        return slots;
    }
    std::vector<uint8_t> reals(std::initializer_list<double> values) {
        std::vector<uint8_t> slots(values.size() * sizeof(CgiRealSlot));
        size_t i = 0;
        for (double v : values) _CDOUBLE_to_Creal(h_, &slots[sizeof(CgiRealSlot) * i++], v);
        return slots;
    }
    void write(bool measured, bool scaled, const std::array<double, 3> &normal, bool copied) {
        C_OpenDevice(h_, "dev");
        useEmulatorRealForms();
        // Asked for after the device is open and before the picture begins, so the whole picture
        // is measured first and replayed at its end.
        if (measured) C_InitBuffering(h_, 1);
        // Noted on both sides of the picture, as the pass runs in between and must give the
        // emulator's stack back unchanged.
        stackBefore = e_->tranStack.count;
        C_BeginPic(h_, "measured");
        C_Init3D(h_);
        CgiIntSlot id{};
        _CLONG_to_Cix(h_, &id, 1);
        // The view has to be described, mapped and closed before the body opens; its status is set
        // inside the body, since until it is shown it draws nothing.
        C_BeginViewDescription(h_, &id, 1);
        C_SetViewOrientation(h_, vdc({0, 0, 0}).data(), vdc({normal[0], normal[1], normal[2]}).data(),
                             vdc({0, 1, 0}).data());
        C_SetViewMapping(h_, vdc({0, 0, 0, 100, 100, 0}).data(), vdc({0, 0, 500}).data(), vdc({0}).data(), 1);
        C_SetVDCExtent3D(h_, vdc({0, 0, 0, 100, 100, 100}).data());
        C_EndViewDescription(h_);
        C_BeginPicBody(h_);
        C_SetViewStatus(h_, &id, EM_VIEW_SHOWN);
        // A width of 2 is what makes the measured box larger than the line's end points, by 1 on
        // each side in x and y.
        CSetLineWidth(h_, vdc({2}).data());
        if (scaled) C_SetTranScale3D(h_, reals({2, 2, 2}).data(), 0);
        C_Line3D(h_, 2, vdc({0, 0, 0, 10, 5, 2}).data());
        if (copied) {
            // A segment of the body, copied moved along x.
            const int32_t segment = 5;
            CBeginSeg(h_, &segment, vdc({0, 0, 1, 1}).data(), "");
            C_Line3D(h_, 2, vdc({0, 0, 0, 1, 1, 1}).data());
            CEndSeg(h_);
            // The matrix moves the copy by 20 along x. The producer passes it row by row, with the
            // offset at the end of the first row.
            C_CopySeg3D(h_, twem_test::slots16({segment}).data(),
                        reals({1, 0, 0, 20, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).data());
        }
        C_EndPic(h_);
        C_CloseDevice(h_);
        // Read after the device is closed, when both the measuring and the replay are over.
        stackAfter = e_->tranStack.count;
    }
    std::vector<twem_test::DriverElement> picture() const { return received(); }
    uint32_t stackBefore = 0, stackAfter = 0;
};

TEST_F(MeasuredPictureTest, AMeasuredPictureIsReplayedAsSentWithItsMeasuredExtentDeclared) {
    struct Case {
        const char *what;
        bool scaled;
        std::array<double, 3> normal;
        bool copied;
        Box measured;
        bool byIndex = false;
    };
    // The copied case in full: the box (-1, -1, 0)-(2, 2, 1) moved is (19, -1, 0)-(22, 2, 1), and
    // widened it is (18, -2, 0)-(23, 3, 1). Joined with the first line's (-1, -1, 0)-(11, 6, 2)
    // this gives (-1, -2, 0)-(23, 6, 2). The case along x measures the same box as along z, since
    // the box is taken before any view.
    const Case cases[] = {
        {"along z", false, {0, 0, 1}, false, {-1, -1, 0, 11, 6, 2}},
        {"along z under SCALE 3D (2, 2, 2)", true, {0, 0, 1}, false, {-2, -2, 0, 22, 12, 4}},
        {"along x", false, {1, 0, 0}, false, {-1, -1, 0, 11, 6, 2}},
        // The segment's box (-1, -1, 0)-(2, 2, 1), moved by 20, its corners
        // widened once more by the line width in force at the copy.
        {"with a copied segment", false, {0, 0, 1}, true, {-1, -2, 0, 23, 6, 2}},
        {"pictures and bodies recorded as well", false, {0, 0, 1}, false, {-1, -1, 0, 11, 6, 2}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Has to be set before the new binding below, which is when the driver's support words are
        // asked for.
        byIndex = c.byIndex;
        unbind();
        bind();
        markDriver();
        // The same picture is sent first without and then with measuring, each on a fresh binding,
        // so neither run sees state left by the other.
        write(false, c.scaled, c.normal, c.copied);
        const std::vector<twem_test::DriverElement> direct = picture();
        const uint32_t directStack = stackAfter;
        unbind();
        bind();
        markDriver();
        write(true, c.scaled, c.normal, c.copied);
        const std::vector<twem_test::DriverElement> replayed = picture();
        EXPECT_EQ(takeError(h_), 0);

        // The views took the measured box.
        const EmView &view = e_->views.array[0];
        const double m[] = {c.measured.x0, c.measured.y0, c.measured.z0, c.measured.x1, c.measured.y1, c.measured.z1};
        EXPECT_EQ(view.extent3D[0].x, m[0]);
        EXPECT_EQ(view.extent3D[0].y, m[1]);
        EXPECT_EQ(view.extent3D[1].x, m[3]);
        EXPECT_EQ(view.extent3D[1].z, m[5]);
        // The VDC extent declared is that box, a hundredth larger on each
        // side, through the view's matrix.
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. So k = 5 takes
        // the high x, the low y and the high z. All eight are needed because the view may turn the
        // box.
        for (int k = 0; k < 8; ++k) {
            double p[3];
            for (int a = 0; a < 3; ++a) {
                // A hundredth of the side on that axis: for x from -1 to 11 it is 0.12, which
                // gives -1.12 to 11.12. An axis without length is not widened.
                const double d = 0.01 * (m[3 + a] - m[a]);
                p[a] = (k >> a & 1) ? m[3 + a] + d : m[a] - d;
            }
            for (int r = 0; r < 2; ++r) {
                // One row of the row-major matrix with the translation in its fourth number. The
                // third row, the depth, is left out because the declared extent is
                // two-dimensional.
                const double v = view.matrix[4 * r] * p[0] + view.matrix[4 * r + 1] * p[1] +
                                 view.matrix[4 * r + 2] * p[2] + view.matrix[4 * r + 3];
                lo[r] = std::min(lo[r], v);
                hi[r] = std::max(hi[r], v);
            }
        }
        const double expected[4] = {lo[0], lo[1], hi[0], hi[1]};

        // Element for element the streams agree, but for the extent and
        // viewport declared before the body and the defaults the driver's
        // context sends at the body, which follow from the extent: line and
        // edge width a thousandth, marker size a hundredth of its larger
        // side.
        ASSERT_EQ(replayed.size(), direct.size());
        size_t body = 0;
        while (body < direct.size() && direct[body].code != 0x004) ++body;
        ASSERT_LT(body, direct.size());
        // The position of the body serves as the mark for not found, since the search covers only
        // what lies before it. The two checks after the loop make sure that both elements were
        // really there.
        size_t extentAt = body, viewportAt = body;
        for (size_t i = 0; i < body; ++i) {
            if (direct[i].code == 0x206) extentAt = i;
            if (direct[i].code == 0x208) viewportAt = i;
        }
        const double side = std::max(expected[2] - expected[0], expected[3] - expected[1]);
        const std::vector<std::pair<int32_t, double>> defaults = {{0x503, side / 1000}, {0x51C, side / 1000},
                                                                  {0x507, side / 100}};
        for (size_t i = 0; i < direct.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(replayed[i].code, direct[i].code);
            double v = 0;
            if (i == extentAt || i == viewportAt) {
                for (int k = 0; k < 4; ++k) {
                    // The four numbers are two corner points in 24-byte records, so the second
                    // corner starts at 24: offsets 0, 8, 24 and 32. The 8 bytes between hold no
                    // coordinate.
                    std::memcpy(&v, replayed[i].operands.data() + (k < 2 ? 8 * k : 8 * k + 8), 8);
                    EXPECT_NEAR(v, expected[k], 1e-9) << k;
                }
            } else if (i > body + 2 && i <= body + 2 + defaults.size()) {
                const auto &[code, value] = defaults[i - body - 3];
                EXPECT_EQ(replayed[i].code, code);
                std::memcpy(&v, replayed[i].operands.data(), 8);
                EXPECT_NEAR(v, value, 1e-12);
            } else {
                // Outside those places the operands have to agree byte for byte, flags and padding
                // included. This is what shows that the replay draws the picture as it was sent.
                EXPECT_EQ(replayed[i].operands, direct[i].operands);
            }
        }
        // Without these, a stream lacking the extent or the viewport would pass, because the
        // exception in the loop would then apply to the body element instead.
        EXPECT_NE(extentAt, body);
        EXPECT_NE(viewportAt, body);
        // The pass left the emulator's transforms as it found them.
        EXPECT_EQ(stackAfter, directStack);
        EXPECT_EQ(stackBefore, 0u);
    }
}

}  // namespace
