// The picture-descriptor and control-state handlers: the modes and
// precisions the driver is always given in the emulator's form, the values
// forwarded and kept, the states each handler acts in, the two background
// styles (forwarded, recorded as a background picture, or drawn as a
// rectangle over the VDC extent), and records too short for their operands
// ignored with an error.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emulator/core/tran_stack_internal.h"
#include "support/emulator_host.h"

namespace {

using twem_test::Bytes;
using twem_test::record;
using twem_test::rgb;
using twem_test::sent;
using twem_test::sentPoint;
using twem_test::sentRgb;

constexpr uint32_t kDescriptor = EMUL_STATE_PICTURE_DESCRIPTOR;
constexpr uint32_t kBody = EMUL_STATE_PICTURE_BODY;
constexpr uint32_t kSegmentInDescriptor = EMUL_STATE_SEGMENT_IN_DESCRIPTOR;

// Builds a 24-byte colour record: model, tint and three words written as zero whatever c holds
// take 20 bytes, and the component bytes fill the other 4.
Bytes colourRecord(int32_t code, const CgiColrSpec8 &c) {
    Bytes rec = record(code, 24);
    rec.u32(c.model).i32(c.tint).u32(0).i32(0).u32(0);
    for (uint8_t v : c.component) rec.u8(v);
    return rec;
}

// Each test sets the state and support words on e_, passes a record to run(), then compares
// sentSinceRun() with the expected driver bytes. Errors raised for the producer are read
// separately, through takeProducerError().
class PictureDescriptorsTest : public twem_test::EmulatorHostTest {
protected:
    // The base set-up comes first because the line after it already reaches through e_ to the
    // second context.
    void SetUp() override {
        EmulatorHostTest::SetUp();
        // The second context's integer precision as the producer's default,
        // so that a VDC INTEGER PRECISION of 32 is a change it writes.
        e_->second->vdcIntegerPrecision = 16;
    }
    // The transform stack belongs to e_, so nodes pushed by a test are released before the base
    // class takes the emulator down.
    void TearDown() override {
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }
};

// Runs every row in each state where its handler must write and in each state where it must stay
// silent. Most of the rows with a forced value give the handler a different one, so plain
// forwarding would fail: line width mode 1 must leave as 0, and integer precision 16 as 32.
TEST_F(PictureDescriptorsTest, TheDriverGetsTheEmulatorsModesAndPrecisionsInTheStatesEachActsIn) {
    // The row using this supplies (1, 16, 16), so only a handler that substitutes its own three
    // values can match.
    Bytes realPrecision = sent(0x302, 12).i32(0).i32(12).i32(52);
    const struct Case {
        const char *name;
        Bytes rec;
        Bytes expected;
        // States in acts must produce the expected bytes and states in drops must produce none. An
        // empty drops list means only that the row checks no silent state.
        std::vector<uint32_t> acts, drops;
    } cases[] = {
        {"colour selection mode is 3", record(0x202, 2).u16(1), sent(0x202, 2).u16(3), {kDescriptor, kBody},
         {EMUL_STATE_METAFILE, EMUL_STATE_NO_METAFILE}},
        {"line width spec mode is absolute", record(0x203, 2).u16(1), sent(0x203, 2).u16(0), {kDescriptor, kBody},
         {EMUL_STATE_METAFILE}},
        {"marker size spec mode is absolute", record(0x204, 2).u16(1), sent(0x204, 2).u16(0), {kDescriptor, kBody},
         {EMUL_STATE_METAFILE}},
        {"edge width spec mode is absolute", record(0x205, 2).u16(1), sent(0x205, 2).u16(0), {kDescriptor, kBody},
         {EMUL_STATE_METAFILE}},
        {"character height spec mode as given", record(0x2F9, 2).u16(1), sent(0x2F9, 2).u16(1),
         {kDescriptor, kBody}, {EMUL_STATE_METAFILE}},
        {"VDC integer precision is 32", record(0x301, 2).u16(16), sent(0x301, 2).u16(32), {kBody},
         {kDescriptor, kSegmentInDescriptor}},
        {"VDC real precision is (0, 12, 52)", record(0x302, 12).i32(1).i32(16).i32(16), realPrecision, {kBody},
         {kDescriptor, kSegmentInDescriptor}},
        {"mitre limit", record(0x313, 8).f64(4.5), sent(0x313, 8).f64(4.5), {kBody},
         {kDescriptor, kSegmentInDescriptor}},
        {"background colour", record(0x207, 3).u8(10).u8(20).u8(30), sent(0x207, 3).u8(10).u8(20).u8(30),
         {kDescriptor}, {kBody, kDescriptor | EMUL_STATE_FIGURE}},
        {"transparency", record(0x304, 2).u16(1), sent(0x304, 2).u16(1), {EMUL_STATE_NO_METAFILE, kBody}, {}},
        {"clip indicator", record(0x306, 2).u16(0), sent(0x306, 2).u16(0), {EMUL_STATE_METAFILE, kBody}, {}},
        {"text path mode", record(0x312, 2).u16(2), sent(0x312, 2).u16(2), {kDescriptor, kBody}, {}},
    };
    // A driver that grants the colour selection mode asked for (all bits
    // of word 38 set).
    e_->second->support->word[38] = 0xFFFFFFFFu;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t state : c.acts) {
            e_->state = state;
            // Set again before each run, so that a precision written by an earlier row or state
            // cannot make the 32 look like no change.
            e_->second->vdcIntegerPrecision = 16;
            run(c.rec);
            EXPECT_TRUE(c.expected.matches(sentSinceRun())) << "state " << state;
        }
        // States are bit masks. The background colour row drops the descriptor bit combined with
        // EMUL_STATE_FIGURE, so having the descriptor bit set is not enough for that handler to
        // act.
        for (uint32_t state : c.drops) {
            e_->state = state;
            run(c.rec);
            EXPECT_TRUE(sentSinceRun().empty()) << "state " << state;
        }
    }
}

// Checks the emulator's own copies in e_, which can differ from what the driver was sent.
TEST_F(PictureDescriptorsTest, ControlValuesAreKeptForTheEmulatorsOwnDrawing) {
    e_->state = kBody;
    // The producer's marker size mode is kept while the driver gets absolute.
    run(record(0x204, 2).u16(1));
    EXPECT_EQ(e_->attributes.markerSizeSpecMode, 1);
    run(record(0x304, 2).u16(1));
    EXPECT_EQ(e_->transparency, 1);
    run(record(0x306, 2).u16(2));
    EXPECT_EQ(e_->clipIndicator, 2);
    run(record(0x312, 2).u16(1));
    EXPECT_EQ(e_->textPathMode, 1);

    const CgiColrSpec8 colour = rgb(200, 100, 50);
    run(colourRecord(0x303, colour));
    // Compares the whole structure, so the model and tint must be kept as well as the components.
    EXPECT_EQ(std::memcmp(&e_->auxiliaryColour, &colour, sizeof colour), 0);
    Bytes expected = sent(0x303, 24);
    EXPECT_TRUE(sentRgb(expected, 200, 100, 50).matches(sentSinceRun()));
}

// One rectangle, (1, 2)-(3, 4), goes in throughout. Under the scale both the driver and the kept
// copy must have (2, 4)-(6, 8).
TEST_F(PictureDescriptorsTest, TheClipRectangleIsKeptAndSentAsTheModellingTransformsPlaceIt) {
    TranRecord scale{};
    scale.dim = TRAN_DIM_2D;
    scale.kind = TRAN_KIND_SCALE;
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 by 4 matrix: x and y double, while z and
    // the homogeneous term stay at 1.
    scale.m[0] = scale.m[5] = 2.0;
    scale.m[10] = scale.m[15] = 1.0;
    const struct {
        const char *name;
        bool scaled;
        double x0, y0, x1, y1;
    } cases[] = {{"no transform", false, 1, 2, 3, 4}, {"scaled by 2", true, 2, 4, 6, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the stack so that each row starts with no transform and the scale is pushed once
        // at most.
        TranStackDestroy(&e_->tranStack);
        if (c.scaled) TranStackNewNode(&e_->tranStack, &scale, 1, 0);
        // The scale stays on the stack for both states. The second run must give (2, 4) again, not
        // (4, 8), so the transform applies to the record's points and not to the rectangle already
        // kept.
        for (uint32_t state : {kDescriptor, kBody}) {
            e_->state = state;
            run(record(0x305, 48).point20(1, 2).point20(3, 4));
            Bytes expected = sent(0x305, 48);
            sentPoint(sentPoint(expected, c.x0, c.y0), c.x1, c.y1);
            EXPECT_TRUE(expected.matches(sentSinceRun()));
            EXPECT_EQ(e_->clipRectangle[0].x, c.x0);
            EXPECT_EQ(e_->clipRectangle[0].y, c.y0);
            EXPECT_EQ(e_->clipRectangle[1].x, c.x1);
            EXPECT_EQ(e_->clipRectangle[1].y, c.y1);
        }
    }
}

// Forwarding needs both support words, 48 and 35. With either at zero the driver gets nothing and
// the segment number goes into the background picture list.
TEST_F(PictureDescriptorsTest, BackgroundStyleBySegmentIsForwardedOrRecordedForTheNextBody) {
    const struct {
        const char *name;
        uint32_t word48, word35;
        bool forwarded;
    } cases[] = {
        {"driver does background pictures and segments", 0xFFFF, 0xFFFF, true},
        {"no background pictures", 0, 0xFFFF, false},
        {"no segments", 0xFFFF, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for every row, so that a count of 1 can only come from this row's record.
        qorListDestroy(&e_->backgroundPictures);
        e_->support->word[48] = c.word48;
        e_->support->word[35] = c.word35;
        e_->state = kDescriptor;
        run(record(0x2F8, 4).i32(77));
        if (c.forwarded) {
            EXPECT_TRUE(sent(0x2F8, 4).i32(77).matches(sentSinceRun()));
            EXPECT_EQ(qorListGetCount(&e_->backgroundPictures), 0u);
            continue;
        }
        EXPECT_TRUE(sentSinceRun().empty());
        ASSERT_EQ(qorListGetCount(&e_->backgroundPictures), 1u);
        // Peeking leaves the entry in the list, which is why the same pointer can be read again
        // after PutBkgPic().
        const auto *picture = static_cast<const EmulBackgroundPicture *>(qorListPeekTopData(&e_->backgroundPictures));
        EXPECT_EQ(picture->segmentId, 77u);
        EXPECT_EQ(picture->flags, kEmulBkgPicNextPicture);
        // Drawn once, where the emulator draws background pictures: the
        // next body clears the flag.
        PutBkgPic();
        // With word 48 at zero the call uses up the flag. In the row that lacks only segments,
        // word 48 is set and the flag must survive the call.
        EXPECT_EQ(picture->flags, c.word48 == 0 ? 0 : kEmulBkgPicNextPicture);
    }

    // When the record cannot be had nothing is recorded and nothing leaks.
    qorListDestroy(&e_->backgroundPictures);
    testing::internal::CaptureStdout();
    // Makes the first allocation fail; passing 0 afterwards turns the failure off. The support
    // words of the last row still apply, so the record would otherwise be added to the list.
    twemFailAllocation(1);
    run(record(0x2F8, 4).i32(5));
    twemFailAllocation(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(qorListGetCount(&e_->backgroundPictures), 0u);
    // Outside a descriptor part nothing is recorded.
    e_->state = kBody;
    run(record(0x2F8, 4).i32(5));
    EXPECT_EQ(qorListGetCount(&e_->backgroundPictures), 0u);
}

// A background picture that cannot be recorded is missing from the next
// body: the producer is told, naming the element.
TEST_F(PictureDescriptorsTest, ABackgroundPictureThatCannotBeRecordedTellsTheProducer) {
    // Without background picture support the handler has to record the picture, which is the path
    // that allocates.
    e_->support->word[48] = 0;
    const struct {
        const char *name;
        // Number of the allocation that fails. At 2 the record itself has been obtained and only
        // its list entry is refused, yet the list must still end up empty.
        uint32_t failAt;
    } cases[] = {{"the record", 1}, {"its place in the list", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        e_->state = kDescriptor;
        testing::internal::CaptureStdout();
        twemFailAllocation(c.failAt);
        run(record(0x2F8, 4).i32(5));
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(qorListGetCount(&e_->backgroundPictures), 0u);
        // The error code names the element, 0x2F8, while the error taken below gives the reason.
        EXPECT_EQ(h_->errorCode, 0x2F8);
        EXPECT_EQ(takeProducerError(), CGI_ERR_NO_MEMORY);
    }
}

TEST_F(PictureDescriptorsTest, BackgroundStyleIsForwardedOrDrawnAsARectangleOverTheExtent) {
    // The extent differs from the record's own points, (10, 20) and (30, 40), so the emulated
    // rectangle shows which of the two it was drawn from.
    e_->vdcExtent[0] = EmulPoint3{0, 0, 0};
    e_->vdcExtent[1] = EmulPoint3{800, 600, 0};
    // The operands fill 64 bytes exactly: six single bytes, 2 of padding, two points of 24 bytes
    // each, a 16-bit value, 2 of padding and a 32-bit value.
    Bytes rec = record(0x655, 64).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).zeros(2);
    rec.point20(10, 20).point20(30, 40).u16(3).zeros(2).i32(9);

    // The padding may hold anything on the way out, so those bytes are matched with any().
    Bytes forwarded = sent(0x655, 64).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).any(2);
    sentPoint(sentPoint(forwarded, 10, 20), 30, 40).u16(3).any(2).i32(9);
    Bytes rectangle = sent(0x40B, 48);
    sentPoint(sentPoint(rectangle, 0, 0), 800, 600);

    const struct {
        const char *name;
        uint32_t word50;
        Bytes expected;
    } cases[] = {{"the driver does it", 0xFFFF, forwarded}, {"emulated", 0, rectangle}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        e_->support->word[50] = c.word50;
        e_->state = kDescriptor;
        run(rec);
        EXPECT_TRUE(c.expected.matches(sentSinceRun()));
        // Outside the descriptor state the same record produces neither the forwarded element nor
        // the rectangle, whatever word 50 says.
        e_->state = kBody;
        run(rec);
        EXPECT_TRUE(sentSinceRun().empty());
    }
}

// Nothing is sent even when word 94 has its bits set, and dropping the element is no error for the
// producer. The record has its full 8 bytes, so its length is not the cause.
TEST_F(PictureDescriptorsTest, PrimitiveContextAssociationIsNeverForwarded) {
    for (uint32_t word94 : {0u, 0xFFFFu}) {
        e_->support->word[94] = word94;
        e_->state = kBody;
        run(record(0x2F3, 8).u32(0x502).u32(1));
        EXPECT_TRUE(sentSinceRun().empty());
        EXPECT_EQ(takeProducerError(), 0);
    }
}

// Each row uses a state in which a full record would be looked at, so that length alone decides.
// Several are one byte short, such as 63 of 64 for 0x655 and 23 of 24 for 0x303.
TEST_F(PictureDescriptorsTest, RecordsTooShortForTheirOperandsAreIgnoredWithAnError) {
    const struct {
        int32_t code;
        uint32_t length;
        uint32_t state;
    } cases[] = {
        {0x207, 2, kDescriptor}, {0x204, 1, kBody},     {0x2F9, 0, kBody},  {0x2F8, 3, kDescriptor},
        {0x655, 63, kDescriptor}, {0x303, 23, kBody},   {0x304, 1, kBody},  {0x305, 40, kBody},
        {0x306, 0, kBody},        {0x312, 1, kBody},    {0x313, 7, kBody},  {0x2F3, 4, kBody},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " length " << c.length);
        e_->state = c.state;
        Bytes rec = record(c.code, c.length);
        // Filled with ones, not zeros, so that a handler storing an operand before checking the
        // length would leave a nonzero value behind.
        for (uint32_t i = 0; i < c.length; ++i) rec.u8(1);
        run(rec);
        EXPECT_TRUE(sentSinceRun().empty());
        EXPECT_EQ(takeProducerError(), CGI_ERR_BAD_OPERAND);
    }
    // Nothing is reset between rows, so these checks after the loop cover all of the short
    // records: the kept values are still zero and no background picture was listed.
    EXPECT_EQ(e_->transparency, 0);
    EXPECT_EQ(e_->attributes.markerSizeSpecMode, 0);
    EXPECT_EQ(e_->clipRectangle[1].x, 0.0);
    EXPECT_EQ(qorListGetCount(&e_->backgroundPictures), 0u);
}

}  // namespace
