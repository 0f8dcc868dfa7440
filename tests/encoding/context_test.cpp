// The context record: defaults, release, the 2.0 switch and its slot
// tables, the pending error and element-buffer growth.

#include <gtest/gtest.h>

#include <utility>

#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::RecordingDriver;

TEST(Context, NewContextHoldsItsDefaults) {
    CgiContext *c = CgiGlobalAlloc(0);
    ASSERT_NE(c, nullptr);
    // Reads the record's first pointer-sized word through a cast, so functionTable has to stay at
    // offset 0; a field inserted before it would still compile for accesses by name but fail here.
    EXPECT_EQ(*reinterpret_cast<CgiFuncTable **>(c), c->functionTable);
    EXPECT_EQ(c->capacity, 36863u);
    EXPECT_EQ(c->initialCapacity, 36863u);
    struct Field {
        const char *name;
        uint32_t value, expected;
    };
    // Every value is widened to uint32_t so one loop can compare them. The two VDC real widths
    // share a row as first * 100 + second: 12 and 52 give 1252. The upper extent row ANDs words 0
    // and 22, so it is all ones only if both words are.
    const Field fields[] = {
        {"VDC type", c->vdcType, 0},
        {"integer precision", c->integerPrecision, 16},
        {"real precision form", c->realPrecisionForm, 1},
        {"real exponent width", c->realPrecisionWidths[0], 12},
        {"real fraction width", c->realPrecisionWidths[1], 52},
        {"index precision", c->indexPrecision, 16},
        {"colour precision", c->colourPrecision, 8},
        {"colour index precision", c->colourIndexPrecision, 16},
        {"VDC integer precision", c->vdcIntegerPrecision, 16},
        {"VDC real form", c->vdcRealPrecisionForm, 1},
        {"VDC real widths", c->vdcRealPrecisionWidths[0] * 100u + c->vdcRealPrecisionWidths[1], 1252},
        {"character coding", c->characterCoding, 4},
        {"encoding flag", c->encoding20, 0},
        {"pending error", uint32_t(c->pendingError), 0},
        {"lower colour extent", c->colourDescExtentLower[22], 0},
        {"upper colour extent", c->colourDescExtentUpper[0] & c->colourDescExtentUpper[22], 0xFFFFFFFFu},
    };
    for (const Field &f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
    // Read as two rows of three, this is the identity with no translation.
    const double mapping[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c->vdcMapping1x[i], mapping[i]) << "mapping " << i;
    // Handle and address are the same value for a context: locking it or asking for its handle
    // gives back the pointer passed in. Freeing null counts as success.
    EXPECT_EQ(CgiGlobalLock(c), c);
    EXPECT_EQ(CgiGlobalHandle(c), c);
    EXPECT_EQ(CgiGlobalUnlock(c), 0);
    EXPECT_EQ(CgiGlobalFree(c), 0);
    EXPECT_EQ(CgiGlobalFree(nullptr), 0);
}

TEST(Context, FailedConstructionLeavesNothingAllocated) {
    // The context, then the function table.
    twem_test::failEachAllocation([](twem_test::AllocationFailureRun &run) {
        // A failure of either allocation must come back as null, which leaves the caller nothing
        // to free. Later runs and the clean one must succeed, and the context is then released
        // here.
        CgiContext *c = CgiGlobalAlloc(0);
        if (!run.clean() && run.n() <= 2) {
            EXPECT_EQ(c, nullptr);
        } else {
            // Inside the lambda a failed ASSERT leaves only the current run, not the whole test.
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(CgiGlobalFree(c), 0);
        }
    });
}

// Does nothing; only its address matters, as a value the library cannot have installed itself.
void sentinelWriter(CgiContext *, int32_t, const void *) {}

TEST(Context, SwitchTo20InstallsThe20ColumnAndKeepsTheWidthWriters) {
    CgiContext *c = CgiGlobalAlloc(0);
    EXPECT_EQ(c->writers[CGI_W_HEADER].header, _Cput_hdr) << "a new context writes the 1.x encoding";
    // The markers go in before the switch, so a slot that still holds one afterwards was not
    // written by it. The flagged point slot is the counterexample: its marker has to be gone.
    for (int slot : {CGI_W_LINE_WIDTH, CGI_W_EDGE_WIDTH, CGI_W_MARKER_SIZE, CGI_W_BYTES, CGI_W_FLAGGED_POINT})
        c->writers[slot].put = sentinelWriter;
    CgiSetFor_2_DOT_0(c);
    EXPECT_EQ(c->writers[CGI_W_HEADER].header, _Cput20_hdr);
    EXPECT_EQ(c->writers[CGI_W_END].end, _Cput20_end);
    EXPECT_EQ(c->writers[CGI_W_ENUM].put, _Cput20_enum);
    EXPECT_EQ(c->writers[CGI_W_STRING].put, _Cput20_string);
    for (int slot : {9, 10, 11}) EXPECT_EQ(c->writers[slot].put, _Cput20_pts) << slot;
    for (int slot : {CGI_W_LINE_WIDTH, CGI_W_EDGE_WIDTH, CGI_W_MARKER_SIZE, CGI_W_BYTES})
        EXPECT_EQ(c->writers[slot].put, sentinelWriter) << "slot " << slot << " is kept";
    EXPECT_NE(c->writers[CGI_W_FLAGGED_POINT].put, sentinelWriter);
    // Only the slot tables change, so code that tests encoding20 needs the flag set separately.
    EXPECT_EQ(c->encoding20, 0u) << "the switch sets no flag";
    CgiGlobalFree(c);
}

// The 2.0 column of both slot tables, and the writers both encodings share.
TEST(Context, SwitchTo20FillsThe20ColumnOfBothSlotTables) {
    CgiContext *c = CgiGlobalAlloc(0);
    ASSERT_NE(c, nullptr);
    // Checked before the switch: a new context already holds these two writers, though its header
    // writer is the 1.x one.
    EXPECT_EQ(c->writers[CGI_W_BYTES].put, _Cput20_byte);
    EXPECT_EQ(c->writers[CGI_W_UNICODE].put, _Cput20_unicode);
    CgiSetFor_2_DOT_0(c);

    using OperandWriter = void (*)(CgiContext *, int32_t, const void *);
    // These slots share one signature and are compared through put. The header, end, colour list
    // and structure slots are compared through their own members, whose signatures differ.
    const std::pair<int, OperandWriter> puts[] = {
        {2, _Cput20_i},      {3, _Cput20_ix},     {4, _Cput20_enum},   {5, _Cput20_real},
        {6, _Cput20_vdc},    {7, _Cput20_vdc},    {8, _Cput20_vdc},    {9, _Cput20_pts},
        {10, _Cput20_pts},   {11, _Cput20_pts},   {12, _Cput20_fpts},  {16, _Cput20_dc},
        {17, _Cput20_dc},    {18, _Cput20_dc},    {19, _Cput20_cd},    {20, _Cput20_cdd},
        {21, _Cput20_ci},    {22, _Cput20_co},    {24, _Cput20_data_record},
        {25, _Cput20_string}, {26, _Cput20_ix},   {28, _Cput20_font},  {29, _Cput20_byte},
        {30, _Cput20_unicode}, {33, _Cput20_struct},
    };
    for (auto [slot, writer] : puts) EXPECT_EQ(c->writers[slot].put, writer) << "writer slot " << slot;
    EXPECT_EQ(c->writers[CGI_W_COLOUR_LIST].clist, _Cput20_clist);
    EXPECT_EQ(c->writers[CGI_W_STRUCT_BEGIN].align, _Cput20_struct_beg);
    EXPECT_EQ(c->writers[CGI_W_STRUCT_END].align, _Cput20_struct_end);
    EXPECT_NE(c->writers[CGI_W_POINT3].put, nullptr);
    EXPECT_NE(c->writers[CGI_W_U32_LIST].put, nullptr);
    // This slot is still null after the switch, so a call through it needs a check first.
    EXPECT_EQ(c->writers[CGI_W_CALIBRATION].put, nullptr);

    using Reader = void (*)(CgiContext *, int32_t, void *);
    // Reader slots are numbered apart from writer slots: strings are read through slot 22 but
    // written through 25, so an index from one table must not be used in the other.
    const std::pair<int, Reader> gets[] = {
        {2, _Cget20_i},   {3, _Cget20_ix},  {4, _Cget20_enum}, {5, _Cget20_real}, {6, _Cget20_vdc},
        {7, _Cget20_vdc}, {8, _Cget20_vdc}, {9, _Cget20_pts},  {10, _Cget20_pts}, {11, _Cget20_pts},
        {17, _Cget20_dc}, {18, _Cget20_cd}, {19, _Cget20_ci},  {21, _Cget20_data_record},
        {22, _Cget20_string}, {23, _Cget20_clist},
    };
    for (auto [slot, reader] : gets) EXPECT_EQ(c->readers[slot].get, reader) << "reader slot " << slot;
    EXPECT_EQ(c->readers[CGI_R_HEADER].header, _Cget20_hdr);
    EXPECT_EQ(c->readers[CGI_R_END].end, _Cget20_end);
    for (int slot : {15, 16}) EXPECT_EQ(c->readers[slot].get, nullptr) << "reader slot " << slot;
    // The width readers and the colour operand reader of the 1.x column stay.
    const std::pair<int, Reader> kept[] = {{12, _Cget_lw}, {13, _Cget_ew}, {14, _Cget_ms}, {20, _Cget_co}};
    for (auto [slot, reader] : kept) EXPECT_EQ(c->readers[slot].get, reader) << "reader slot " << slot;
    CgiGlobalFree(c);
}

TEST(Context, PushErrorKeepsTheFirst) {
    CgiContext *c = CgiGlobalAlloc(0);
    // The second argument ends up in errorCode and the third in pendingError; the later call must
    // change neither.
    CPushError(c, 0x401, 7);
    CPushError(c, 0x402, 9);
    EXPECT_EQ(c->pendingError, 7);
    EXPECT_EQ(c->errorCode, 0x401);
    CgiGlobalFree(c);
}

// Growth of the element buffer, seen through a POLYLINE: the point writer
// makes room for n + 1 points of 24 bytes behind the 16-byte header.
TEST(Context, BufferGrowsToExactlyTheSizeNeeded) {
    struct Case {
        int16_t points;
        uint32_t capacity;
    };
    // 1534 points need 16 + 24 * 1535 = 36856 bytes and fit the initial 36863. One more point
    // needs 36880, so the buffer grows to that size, with no rounding up.
    for (Case c : {Case{1534, 36863}, Case{1535, 16 + 24 * 1536}, Case{4000, 16 + 24 * 4001}}) {
        SCOPED_TRACE(c.points);
        // A fresh driver and handle for each case start again from the initial capacity and an
        // empty write list.
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle h(driver);
        std::vector<std::pair<int16_t, int16_t>> points;
        for (int i = 0; i < c.points; ++i) points.push_back({int16_t(i), int16_t(-i)});
        auto slots = twem_test::intPointSlots(points);
        CLine(h.get(), c.points, slots.data());
        EXPECT_EQ(h.context()->capacity, c.capacity);
        // After growth the handle, the locked address and the recorded capacity must all describe
        // the same block.
        EXPECT_EQ(GlobalSize(h.context()->bufferHandle), c.capacity);
        EXPECT_EQ(GlobalLock(h.context()->bufferHandle), h.context()->buffer20);
        EXPECT_EQ(h.context()->buffer1x, nullptr);
        auto writes = driver.writes();
        ASSERT_EQ(writes.size(), 1u);
        // The spare point is room only and is not sent: 1534 points go out as 36832 bytes.
        ASSERT_EQ(writes[0].length, 16u + 24u * c.points);
        double x, y;
        // The last point is the one furthest into the grown buffer; memcpy reads its doubles
        // without relying on alignment.
        std::memcpy(&x, &writes[0].bytes[16 + 24 * (c.points - 1)], 8);
        std::memcpy(&y, &writes[0].bytes[24 + 24 * (c.points - 1)], 8);
        EXPECT_EQ(x, c.points - 1);
        EXPECT_EQ(y, -(c.points - 1));
        EXPECT_EQ(h.context()->pendingError, 0);
    }
}

TEST(Context, FailedGrowthDropsTheElementAndKeepsTheOldBuffer) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    CgiContext *c = h.context();
    CPushError(c, 0x123, 5);  // a pending error is replaced by the failure
    uint8_t *old = c->buffer20;
    // 2000 points need 16 + 24 * 2001 = 48040 bytes, which forces a growth.
    auto big = twem_test::intPointSlots(std::vector<std::pair<int16_t, int16_t>>(2000, {1, 2}));
    // Armed only after the handle is bound, so the failure hits the growth and not the setup.
    twemFailAllocation(1);
    testing::internal::CaptureStdout();
    CLine(h.get(), 2000, big.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c->pendingError, CGI_ERR_NO_MEMORY);
    // The old buffer must outlive the failed attempt, with its capacity still matching it.
    EXPECT_EQ(c->buffer20, old);
    EXPECT_EQ(c->capacity, 36863u);
    EXPECT_TRUE(driver.writes().empty()) << "the dropped element is not sent";

    // Two points need 16 + 24 * 3 = 88 bytes, so no allocation is involved.
    auto small = twem_test::intPointSlots({{3, 4}, {5, 6}});
    CLine(h.get(), 2, small.data());
    ASSERT_EQ(driver.writes().size(), 1u) << "the next element goes out from the old buffer";
    EXPECT_EQ(driver.writes()[0].length, 16u + 48u);
}

}  // namespace
