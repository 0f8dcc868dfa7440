// Segments kept by the emulator for a driver that keeps none: defining,
// replacing and replaying them under the copy transforms as the driver sees
// the result, copies of unknown segments, segments that copy themselves and
// chains deeper than the replay follows, stored colour data, the segment
// delimiters for a driver that keeps segments, the flattening point count
// and the free segment number, and memory failures on the whole road.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator/core/segments_internal.h"
#include "emulator/curves/placement_internal.h"
#include "support/allocation_failures.h"
#include "support/emulator_host.h"
#include "support/host_temp_directory.h"
#include "support/point_lists.h"

namespace {

using twem_test::Bytes;
using twem_test::Pt;
using twem_test::Pts;
using twem_test::record;
using twem_test::samePoints;
using twem_test::sent;
using twem_test::sentElements;

constexpr int32_t kPolyline = 0x401;
constexpr int32_t kCellArray = 0x409;

// A translation by (t, t): 2D in the upper-left 3x3, 3D in the last column.
TranRecord translation(double t, bool threeD) {
    TranRecord r{};
    r.dim = threeD ? TRAN_DIM_3D : TRAN_DIM_2D;
    r.kind = TRAN_KIND_TRANSLATION;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    const int column = threeD ? 3 : 2;
    r.m[column] = t;
    r.m[4 + column] = t;
    return r;
}

// COPY SEGMENT as the emulator receives it: id, a, b, c, d, tx, ty, flag.
Bytes copyRecord(int32_t id, const double (&m)[4], double tx, double ty, int16_t flag) {
    Bytes b = record(0x801, 58).i32(id).u32(0);
    for (double v : m) b.f64(v);
    return b.f64(tx).f64(ty).i16(flag);
}

Bytes copy3DRecord(int32_t id, const double (&m)[16]) {
    Bytes b = record(0x8FD, 136).i32(id).u32(0);
    for (double v : m) b.f64(v);
    return b;
}

const double kIdentity[4] = {1, 0, 0, 1};

// Frees a segment list as its owner does: each buffer's storage and header,
// then the nodes.
void dropSegments(QorList &list) {
    for (QorListNode *node = list.top; node != nullptr; node = node->next) {
        auto *segment = static_cast<EmSegmentNode *>(node->data);
        FreeEmBuff(segment->buffer);
        qorPtrGlobalFree(segment->buffer);
    }
    qorListDestroy(&list);
}

class SegmentTest : public twem_test::EmulatorHostTest {
protected:
    void SetUp() override {
        EmulatorHostTest::SetUp();
        e_->support->word[35] = 0;  // the driver keeps no segments
        e_->state = EMUL_STATE_METAFILE;
    }
    void TearDown() override {
        if (rows_.size() != 0) twemEmulatorHandlerSeam = kept_;
        TranStackDestroy(&e_->tranStack);
        EmulatorHostTest::TearDown();
    }

    // Gives the code a handler of the test's own, in a copy of the table.
    void installHandler(uint32_t code, EmulHandler handler) {
        if (rows_.empty()) {
            kept_ = twemEmulatorHandlerSeam;
            rows_.assign(kept_.rows, kept_.rows + kept_.count);
        }
        bool found = false;
        for (EmulFuncEntry &row : rows_) {
            if (row.code != code) continue;
            row.handler = handler;
            found = true;
        }
        if (!found) rows_.push_back(EmulFuncEntry{code, "test", handler});
        twemEmulatorHandlerSeam = {rows_.data(), static_cast<uint32_t>(rows_.size())};
    }

    // An element record through the emulator's entry, from a copy exactly
    // as long as the record.
    void dispatch(const Bytes &rec) {
        const std::vector<uint8_t> &bytes = rec.data();
        auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        dd_emul32(0, CGI_OP_WRITE, copy.get(), static_cast<uint32_t>(bytes.size()));
    }
    void begin(int32_t id) {
        const auto corners = twem_test::intPointSlots({{0, 0}, {1, 1}});
        CBeginSeg(h_, &id, corners.data(), "");
    }
    void line(const Pts &points) {
        const auto slots = twem_test::producerSlots(points, false);
        CLine(h_, static_cast<int16_t>(points.size()), slots.data());
    }
    // Segment id at metafile level, holding one polyline each and the given
    // further records.
    void define(int32_t id, const std::vector<Pts> &lines, const std::vector<Bytes> &more = {}) {
        const uint32_t state = e_->state;
        begin(id);
        for (const Pts &points : lines) line(points);
        for (const Bytes &rec : more) dispatch(rec);
        CEndSeg(h_);
        EXPECT_EQ(e_->state, state);
    }
    // What the driver receives for a record dispatched in a picture body.
    std::vector<twem_test::SentElement> drawn(const Bytes &rec) {
        e_->state = EMUL_STATE_PICTURE_BODY;
        const size_t from = driver_.writes().size();
        dispatch(rec);
        return sentElements(driver_.writes(), from);
    }
    uint32_t globalCount() const { return qorListGetCount(&e_->segments.globalSegments); }

    EmulHandlerTable kept_{};
    std::vector<EmulFuncEntry> rows_;
};

TEST(SegmentTable, TheTableGivesTheSegmentElementsTheirHandlers) {
    twem_test::expectHandlerRows({
        {0x006, "emd_begseg"}, {0x007, "emd_endseg"}, {0x801, "emd_cpyseg"}, {0x8FD, "emd_cpyseg3d"},
    });
}

TEST_F(SegmentTest, AStoredSegmentIsReplayedUnderTheCopyTransform) {
    const size_t from = driver_.writes().size();
    define(1, {{{0, 0}, {1, 2}}});
    EXPECT_TRUE(sentElements(driver_.writes(), from).empty()) << "a stored segment is not drawn";
    EXPECT_EQ(globalCount(), 1u);

    struct Case {
        const char *name;
        double model;  // translation in force on the modelling-transform stack (x and y)
        bool threeD;   // that translation is 3D
        Bytes copy;
        Pts expected;
    };
    const double scale[16] = {2, 0, 0, 1, 0, 2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    const Case cases[] = {
        {"scale and offset", 0, false, copyRecord(1, {2, 0, 0, 3}, 10, 20, 1), {{10, 20}, {12, 26}}},
        {"rotation: x' = a x + b y, y' = c x + d y", 0, false, copyRecord(1, {0, -1, 1, 0}, 0, 0, 1),
         {{0, 0}, {-2, 1}}},
        {"flag 1: the copy transform alone", 5, false, copyRecord(1, {1, 0, 0, 1}, 10, 0, 1), {{10, 0}, {11, 2}}},
        {"flag 0: the transforms in force, matrix unused", 5, false, copyRecord(1, {9, 9, 9, 9}, 10, 0, 0),
         {{5, 5}, {6, 7}}},
        {"3D: composed onto the transform in force, acting first", 5, true, copy3DRecord(1, scale),
         {{6, 6}, {8, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranStackDestroy(&e_->tranStack);
        if (c.model != 0) {
            const TranRecord t = translation(c.model, c.threeD);
            TranStackNewNode(&e_->tranStack, &t, 1, 0);
        }
        const uint32_t depth = e_->colourTables.level;
        const uint32_t transforms = TranStackGetCount(&e_->tranStack);
        const auto got = drawn(c.copy);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, kPolyline);
        EXPECT_TRUE(samePoints(c.expected, got[0].points));
        EXPECT_EQ(e_->colourTables.level, depth);
        EXPECT_EQ(TranStackGetCount(&e_->tranStack), transforms) << "the copy transform is popped";
        EXPECT_EQ(takeProducerError(), 0);
    }
}

TEST_F(SegmentTest, BackgroundPicturesAreTheirSegmentsAsDefined) {
    define(6, {{{1, 1}, {2, 3}}});
    e_->support->word[48] = 0;  // the driver draws no background pictures
    auto *picture = static_cast<EmulBackgroundPicture *>(qorPtrGlobalAlloc(sizeof(EmulBackgroundPicture)));
    picture->segmentId = 6;
    picture->flags = kEmulBkgPicNextPicture;
    qorListAppend(&e_->backgroundPictures, 2, sizeof *picture, picture);
    const TranRecord t = translation(5, false);
    TranStackNewNode(&e_->tranStack, &t, 1, 0);
    e_->state = EMUL_STATE_PICTURE_BODY;
    for (size_t expected : {1u, 0u}) {  // drawn in the next picture only
        const size_t from = driver_.writes().size();
        PutBkgPic();
        const auto got = sentElements(driver_.writes(), from);
        ASSERT_EQ(got.size(), expected);
        if (expected != 0) {
            EXPECT_TRUE(samePoints({{6, 6}, {7, 8}}, got[0].points)) << "under the transforms in force";
        }
    }
}

TEST_F(SegmentTest, DefinitionsReplaceEarlierOnesAndUnknownIdsDrawNothing) {
    define(1, {{{1, 1}, {2, 2}}});
    define(1, {{{3, 3}, {4, 4}}, {{5, 5}, {6, 6}}});
    ASSERT_EQ(globalCount(), 1u);
    const EmBuff *store = static_cast<EmSegmentNode *>(qorListPeekTopData(&e_->segments.globalSegments))->buffer;
    EXPECT_EQ(store->count, 2u);
    EXPECT_EQ(store->capacity, store->used) << "an ended segment keeps only what it holds";
    auto got = drawn(copyRecord(1, kIdentity, 0, 0, 1));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(samePoints({{3, 3}, {4, 4}}, got[0].points));
    EXPECT_TRUE(samePoints({{5, 5}, {6, 6}}, got[1].points));

    // A segment begun in a picture is local; the global one of an id wins.
    e_->state = EMUL_STATE_PICTURE_BODY;
    define(2, {{{7, 7}, {8, 8}}});
    define(1, {{{9, 9}, {0, 0}}});
    EXPECT_EQ(qorListGetCount(&e_->segments.localSegments), 2u);
    EXPECT_EQ(globalCount(), 1u);
    got = drawn(copyRecord(2, kIdentity, 0, 0, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(samePoints({{7, 7}, {8, 8}}, got[0].points));
    got = drawn(copyRecord(1, kIdentity, 0, 0, 1));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(samePoints({{3, 3}, {4, 4}}, got[0].points));

    const uint32_t depth = e_->colourTables.level;
    EXPECT_TRUE(drawn(copyRecord(99, kIdentity, 0, 0, 1)).empty());
    EXPECT_EQ(e_->colourTables.level, depth);
    EXPECT_EQ(takeProducerError(), 0);
}

TEST_F(SegmentTest, SegmentsThatCopyThemselvesOrChainTooDeepEndWithAnError) {
    auto copyOf = [](int32_t id) { return copyRecord(id, kIdentity, 0, 0, 0); };
    struct Case {
        const char *name;
        int32_t segments;  // segment i draws the polyline (i, i) and then copies segment next(i)
        int32_t (*next)(int32_t);
        size_t drawnLines;
    };
    const int32_t depth = static_cast<int32_t>(kEmulSegmentPlayDepth);
    const Case cases[] = {
        {"a segment that copies itself", 1, [](int32_t i) { return i; }, 1},
        {"two segments that copy each other", 2, [](int32_t i) { return 1 - i; }, 2},
        {"a chain deeper than replays are followed", depth + 8, [](int32_t i) { return i + 1; },
         kEmulSegmentPlayDepth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->state = EMUL_STATE_METAFILE;
        for (int32_t i = 0; i < c.segments; ++i) define(i, {{{double(i), double(i)}, {0, 0}}}, {copyOf(c.next(i))});
        const uint32_t level = e_->colourTables.level;
        const auto got = drawn(copyOf(0));
        ASSERT_EQ(got.size(), c.drawnLines);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].points[0].x, double(i));
        EXPECT_EQ(h_->pendingError, CGI_ERR_SEGMENT_NESTING);
        EXPECT_EQ(takeProducerError(), CGI_ERR_SEGMENT_NESTING);
        EXPECT_EQ(e_->segments.playDepth, 0u);
        EXPECT_EQ(e_->colourTables.level, level);
    }
}

// The codes of the records a stored segment holds, in order.
std::vector<int32_t> storedCodes(const QorList &list, uint32_t id) {
    std::vector<int32_t> codes;
    for (const QorListNode *node = list.top; node != nullptr; node = node->next) {
        const auto *segment = static_cast<const EmSegmentNode *>(node->data);
        if (segment->id != id) continue;
        const EmBuff &store = *segment->buffer;
        const auto *data = static_cast<const uint8_t *>(store.data);
        for (uint32_t at = 0, i = 0; i < store.count && at + CGI_ELEMENT_HEADER_SIZE <= store.used; ++i) {
            CgiElementBuffer header;
            std::memcpy(&header, data + at, sizeof header);
            codes.push_back(header.code);
            at += (CGI_ELEMENT_HEADER_SIZE + header.length + 7) / 8 * 8;
        }
    }
    return codes;
}

std::vector<int32_t> g_popsSeen;

CgiElementBuffer *recordPop(CgiElementBuffer *element) {
    g_popsSeen.push_back(element->code);
    return element;
}

// The END PICTURE of a picture begun inside a segment definition pops the
// picture's modelling transform through the producer: the pop is stored
// with the segment, global or local, and a replay carries it.
TEST_F(SegmentTest, APictureBegunInASegmentLeavesItsTransformPopInTheSegment) {
    struct Case {
        const char *name;
        uint32_t state;  // where the segment is begun
        const QorList *list;
        bool mapped;     // the picture is an inserted object's, its extent mapped onto its place
    };
    const Case cases[] = {
        {"at metafile level: a global segment", EMUL_STATE_METAFILE, &e_->segments.globalSegments, true},
        {"in a picture body: a local segment", EMUL_STATE_PICTURE_BODY, &e_->segments.localSegments, true},
        {"a picture that maps nothing stores no pop", EMUL_STATE_METAFILE, &e_->segments.globalSegments, false},
    };
    const auto extent = twem_test::intPointSlots({{0, 0}, {10, 10}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->state = c.state;
        auto *place = static_cast<Vfvpoint *>(qorPtrGlobalAlloc(2 * sizeof(Vfvpoint)));
        ASSERT_NE(place, nullptr);
        place[1].x = place[1].y = 20;
        qorListPrepend(&e_->insertedObjects, 7, 2 * sizeof(Vfvpoint), place);
        begin(7);
        C_BeginPic(h_, "inner");
        if (c.mapped) CSetVDCExtent(h_, extent.data());
        C_EndPic(h_);
        CEndSeg(h_);
        qorPtrGlobalFree(qorListPop(&e_->insertedObjects));
        EXPECT_EQ(e_->state, c.state);
        EXPECT_EQ(TranStackGetCount(&e_->tranStack), 0u) << "the mapping is stored, not applied";
        const std::vector<int32_t> codes = storedCodes(*c.list, 7);
        const int pops = c.mapped ? 1 : 0;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x5F9), pops);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0x5F7), pops) << "the pop is stored once, after the mapping";
        if (c.mapped) { EXPECT_LT(std::find(codes.begin(), codes.end(), 0x5F9), std::find(codes.begin(), codes.end(), 0x5F7)); }

        installHandler(0x5F7, &recordPop);
        g_popsSeen.clear();
        drawn(copyRecord(7, kIdentity, 0, 0, 0));
        EXPECT_EQ(g_popsSeen, std::vector<int32_t>(pops, 0x5F7)) << "the replay dispatches the pop";
        TranStackDestroy(&e_->tranStack);  // the stand-in kept the replayed mapping's node
        twemEmulatorHandlerSeam = kept_;
        rows_.clear();
        EXPECT_EQ(takeProducerError(), 0);
    }
}

// The cell array handler stands in for the real one: it stores what the
// placement lists take and otherwise keeps what it was given, with the
// colour data its address points to.
struct CellArraySeen {
    std::vector<uint8_t> record;
    std::vector<uint8_t> colours;
    const void *at = nullptr;
};
CellArraySeen g_seen;

CgiElementBuffer *recordCellArray(CgiElementBuffer *element) {
    const CgiElementBuffer header = *element;
    if (EmPlaceInList(&header, element, kEmPlaceMost) == 0) return element;
    const auto *bytes = reinterpret_cast<const uint8_t *>(element);
    g_seen.at = element;
    g_seen.record.assign(bytes, bytes + CGI_ELEMENT_HEADER_SIZE + element->length);
    CgiColourDataAddress address = nullptr;
    std::memcpy(&address, bytes + kEmCellArrayData.addressAt, CGI_COLOUR_DATA_ADDRESS_BYTES);
    const auto *data = static_cast<const uint8_t *>(address);
    g_seen.colours.assign(data, data + 12);
    return element;
}

TEST_F(SegmentTest, ACellArrayIsReplayedWithItsOwnCopyOfItsColourData) {
    installHandler(kCellArray, &recordCellArray);

    // Precision -32768 with 10 columns and 3 rows: one bit a cell, each row
    // rounded to 4 bytes, 12 bytes of colour data.
    const uint8_t colours[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint32_t length = kEmCellArrayData.addressAt + CGI_COLOUR_DATA_ADDRESS_BYTES - CGI_ELEMENT_HEADER_SIZE;
    Bytes cells = record(kCellArray, length).zeros(72).i32(10).i32(3).i32(-32768).zeros(2);
    const auto address = reinterpret_cast<uintptr_t>(colours);
    for (uint32_t i = 0; i < CGI_COLOUR_DATA_ADDRESS_BYTES; ++i) cells.u8(static_cast<uint8_t>(address >> (8 * i)));

    define(4, {}, {cells});
    const EmBuff *store = static_cast<EmSegmentNode *>(qorListPeekTopData(&e_->segments.globalSegments))->buffer;
    const uint32_t elementBytes = (CGI_ELEMENT_HEADER_SIZE + length + 7) / 8 * 8;
    EXPECT_EQ(store->count, 2u);
    EXPECT_EQ(store->used, elementBytes + 16) << "the colour record is padded to 16";
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t *>(store->data) + elementBytes, colours, 12), 0);

    g_seen = CellArraySeen{};
    drawn(copyRecord(4, kIdentity, 0, 0, 0));
    ASSERT_EQ(g_seen.record.size(), cells.data().size());
    EXPECT_EQ(std::memcmp(g_seen.record.data(), cells.data().data(), kEmCellArrayData.addressAt), 0);
    EXPECT_EQ(std::vector<uint8_t>(colours, colours + 12), g_seen.colours);
    CgiColourDataAddress replayed = nullptr;
    std::memcpy(&replayed, g_seen.record.data() + kEmCellArrayData.addressAt, CGI_COLOUR_DATA_ADDRESS_BYTES);
    EXPECT_NE(replayed, static_cast<const void *>(colours)) << "the replay hands out a copy";
    EXPECT_NE(g_seen.at, static_cast<const void *>(e_->work[EMUL_REPLY_BUFFER].data))
        << "replayed elements do not live in the shared reply buffer";
}

TEST_F(SegmentTest, SegmentDelimitersFollowTheStateAndReachADriverThatKeepsSegments) {
    e_->support->word[35] = 0xFFFFFFFFu;
    struct Case {
        uint32_t before, during;
        bool sent;
    };
    const Case cases[] = {
        {EMUL_STATE_NO_METAFILE, EMUL_STATE_NO_METAFILE, false},
        {EMUL_STATE_METAFILE, EMUL_STATE_SEGMENT_IN_METAFILE, true},
        {EMUL_STATE_PICTURE_DESCRIPTOR, EMUL_STATE_SEGMENT_IN_DESCRIPTOR, true},
        {EMUL_STATE_PICTURE_BODY | EMUL_STATE_FIGURE, EMUL_STATE_SEGMENT_IN_BODY, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        e_->state = c.before;
        const uint32_t level = e_->colourTables.level;
        const size_t from = driver_.writes().size();
        int32_t id = 5;
        const auto corners = twem_test::intPointSlots({{1, 2}, {3, 4}});
        CBeginSeg(h_, &id, corners.data(), "ab");
        EXPECT_EQ(e_->state, c.during);
        EXPECT_EQ(e_->colourTables.level, level + 1);
        CEndSeg(h_);
        EXPECT_EQ(e_->colourTables.level, level);
        EXPECT_EQ(globalCount() + qorListGetCount(&e_->segments.localSegments), 0u) << "nothing is stored";
        const auto writes = driver_.writes();
        if (!c.sent) {
            EXPECT_EQ(writes.size() - from, c.before == EMUL_STATE_NO_METAFILE ? 1u : 0u) << "END SEGMENT only";
            continue;
        }
        ASSERT_EQ(writes.size() - from, 2u);
        const Bytes begin =
            sent(0x006, 62).i32(5).any(4).point20(1, 2).point20(3, 4).u32(2).text("ab");
        EXPECT_TRUE(begin.matches(writes[from].bytes));
        EXPECT_TRUE(sent(0x007, 0).matches(writes[from + 1].bytes));
    }
}

// A driver that keeps segments receives the copies on the second context;
// the 3D copy only when it also draws 3D, else the emulator replays it
// (here: nothing stored, nothing drawn).
TEST_F(SegmentTest, CopiesReachADriverThatKeepsSegments) {
    e_->support->word[35] = 0xFFFFFFFFu;
    const double matrix[4] = {0.5, -1.25, 2, 3};
    double matrix3D[16];
    for (int i = 0; i < 16; ++i) matrix3D[i] = i - 7.5;
    Bytes copy = sent(0x801, 58).i32(5).any(4);
    for (double v : matrix) copy.f64(v);
    copy.f64(7).f64(-8).i16(1);
    Bytes copy3D = sent(0x8FD, 136).i32(6).any(4);
    for (double v : matrix3D) copy3D.f64(v);
    struct Case {
        const char *name;
        Bytes element;
        uint32_t driverDoes3D;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"COPY SEGMENT as the producer wrote it", copyRecord(5, matrix, 7, -8, 1), 0, {copy}},
        {"3D COPY SEGMENT to a driver that draws 3D", copy3DRecord(6, matrix3D), 1, {copy3D}},
        {"3D COPY SEGMENT to a driver that does not: replayed here", copy3DRecord(6, matrix3D), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->flags3D.driverDoes3D = c.driverDoes3D;
        e_->state = EMUL_STATE_PICTURE_BODY;
        const size_t from = driver_.writes().size();
        dispatch(c.element);
        const auto writes = driver_.writes();
        ASSERT_EQ(writes.size() - from, c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_TRUE(c.expected[i].matches(writes[from + i].bytes));
    }
    e_->flags3D.driverDoes3D = 0;
}

// An element, kept in segments like any other, whose handler defines
// segment 1 anew (empty): replayed from segment 1, it replaces the segment
// that is being replayed.
constexpr uint32_t kRedefiningCode = 0x523;
CgiElementBuffer *redefineSegmentOne(CgiElementBuffer *element) {
    const CgiElementBuffer header = *element;
    if (EmPlaceInList(&header, element, kEmPlaceMost) == 0) return element;
    const uint32_t state = lpEmulData->state;
    lpEmulData->state = EMUL_STATE_SEGMENT_IN_METAFILE;
    em_begseg(1);
    lpEmulData->state = EMUL_STATE_METAFILE;
    em_endseg();
    lpEmulData->state = state;
    return element;
}

TEST_F(SegmentTest, ASegmentReplacedWhileItIsReplayedIsReplayedToItsEndAndThenFreed) {
    installHandler(kRedefiningCode, &redefineSegmentOne);
    define(1, {}, {record(static_cast<int32_t>(kRedefiningCode), 0)});
    begin(1);
    dispatch(record(static_cast<int32_t>(kRedefiningCode), 0));
    line({{1, 1}, {2, 2}});
    CEndSeg(h_);
    auto got = drawn(copyRecord(1, kIdentity, 0, 0, 0));
    ASSERT_EQ(got.size(), 1u) << "the old definition is replayed to its end";
    EXPECT_TRUE(samePoints({{1, 1}, {2, 2}}, got[0].points));
    ASSERT_EQ(globalCount(), 1u);
    EXPECT_EQ(static_cast<EmSegmentNode *>(qorListPeekTopData(&e_->segments.globalSegments))->buffer->count, 0u);
    EXPECT_TRUE(drawn(copyRecord(1, kIdentity, 0, 0, 0)).empty()) << "the new definition is empty";
}

TEST_F(SegmentTest, AMetafileSegmentIsRecordedWhenTheDriverWantsColoursOrFontsAhead) {
    // The temporary files go to a directory of the test's own, set through
    // the stand-in of the host's utility library.
    const twem_test::HostTemporaryDirectory temporary("twem-segments");
    const std::string &directory = temporary.path();
    ASSERT_FALSE(directory.empty());

    struct Case {
        const char *name;
        int32_t colourMode, fontMode;  // the driver's words 38 and 39
        uint8_t recording;
    };
    const Case cases[] = {
        {"colours by index only", 0, 1, EMUL_BUF_PICTURE_BODY},
        {"fonts by index only", 1, 0, EMUL_BUF_PICTURE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        e_->driverColourSelectionMode = c.colourMode;
        e_->driverFontSelectionMode = c.fontMode;
        const size_t from = driver_.writes().size();
        begin(3);
        EXPECT_EQ(e_->buffering.mode, c.recording);
        EXPECT_GE(twem_test::filesIn(directory).size(), 1u);
        line({{1, 1}, {2, 2}});
        CEndSeg(h_);
        EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE) << "the segment's end replays the recording";
        EXPECT_EQ(e_->state, EMUL_STATE_METAFILE);
        EXPECT_EQ(twem_test::filesIn(directory), std::vector<std::string>{}) << "temporary files left behind";
        EXPECT_TRUE(sentElements(driver_.writes(), from).empty());
        ASSERT_EQ(globalCount(), 1u);
        EXPECT_EQ(static_cast<EmSegmentNode *>(qorListPeekTopData(&e_->segments.globalSegments))->buffer->count, 1u);
        const auto got = drawn(copyRecord(3, kIdentity, 0, 0, 0));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(samePoints({{1, 1}, {2, 2}}, got[0].points));
        e_->state = EMUL_STATE_METAFILE;
    }
}

TEST_F(SegmentTest, PointCountsAndFreeSegmentNumbers) {
    e_->support->word[0] = 200;
    struct Case {
        double x1, y1, s;
        int32_t points;
    };
    const Case cases[] = {
        {300, 400, 10, 4},   // 200 / 500 * 10
        {300, 400, 1, 2},    // 0.4 points: the fewest
        {300, 400, -10, 2},
        {0, 0, 10, 2},       // no diagonal: the fewest, not a division by zero
        {1e-10, 0, 1e300, 2147483647},  // far too many: the most a count holds
    };
    for (const Case &c : cases) {
        e_->vdcExtent[0] = {0, 0, 0};
        e_->vdcExtent[1] = {c.x1, c.y1, 0};
        EXPECT_EQ(GetNumEmPts(c.s), c.points) << c.x1 << " " << c.s;
    }

    EXPECT_EQ(FindUniqueSegIndex(), 0);
    for (int32_t id : {0, 1, 3}) define(id, {});
    EXPECT_EQ(FindUniqueSegIndex(), 2);
}

TEST_F(SegmentTest, MemoryFailuresLeaveNothingLeakedAndTheSegmentWhole) {
    const Bytes copy = copyRecord(1, {1, 0, 0, 1}, 10, 0, 1);
    // A first run, so that what the producer keeps between elements is had.
    define(1, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}}, {copyRecord(2, kIdentity, 0, 0, 0)});
    drawn(copy);
    dropSegments(e_->segments.globalSegments);
    takeProducerError();
    // Each allocation of a run is made to fail once, silent ones (a shrink
    // that keeps the storage) too.
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        dropSegments(e_->segments.globalSegments);
        takeProducerError();
        e_->state = EMUL_STATE_METAFILE;
        const uint32_t live = twemLiveBlocks();
        run.arm();
        define(1, {{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}}, {copyRecord(2, kIdentity, 0, 0, 0)});
        const auto got = drawn(copy);
        run.disarm();
        const int16_t error = takeProducerError();
        const bool failed = error != 0;
        if (run.clean()) {
            EXPECT_FALSE(failed);
        }
        if (!failed) {
            ASSERT_EQ(got.size(), 2u);
            EXPECT_TRUE(samePoints({{12, 2}, {13, 3}}, got[1].points));
        } else {
            EXPECT_EQ(error, CGI_ERR_NO_MEMORY);
            EXPECT_LE(got.size(), 2u);
            for (const auto &element : got) EXPECT_GE(element.points.size(), 2u) << "no element goes out cut";
        }
        EXPECT_EQ(TranStackGetCount(&e_->tranStack), 0u);
        EXPECT_EQ(e_->segments.playDepth, 0u);
        dropSegments(e_->segments.globalSegments);
        EXPECT_EQ(twemLiveBlocks(), live) << "blocks leaked";
    }, {.scenarioArms = true});
}

}  // namespace
