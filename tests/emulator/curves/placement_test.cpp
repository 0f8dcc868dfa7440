// Placement of elements into the stores of structures the driver cannot do:
// which store takes an element for which state, mask and support words,
// the records a segment store keeps (padding and out-of-line colour data),
// refused sizes, and every allocation failure.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/placement_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::colourDataAddress;

// An element record built by hand, held 8-aligned as the element buffer is.
class Record {
public:
    // The size is rounded up to whole 8-byte words, so a 21-byte record takes three words, with
    // the last three bytes left zero. size_ keeps the true length.
    explicit Record(const Bytes &b) : size_(b.size()), storage_((b.size() + 7) / 8) {
        std::memcpy(storage_.data(), b.data().data(), b.size());
    }
    const CgiElementBuffer *get() const { return reinterpret_cast<const CgiElementBuffer *>(storage_.data()); }
    // Returns the record without the filler of its last word, so a comparison covers exactly the
    // bytes that were built.
    std::vector<uint8_t> bytes() const {
        auto *p = reinterpret_cast<const uint8_t *>(storage_.data());
        return {p, p + size_};
    }

private:
    size_t size_;
    std::vector<uint64_t> storage_;
};

// A 16-byte header, then 24 bytes a point: one point gives 40 bytes, three give 88. Point i lies
// at (i, -i), so the points differ from one another.
Bytes polyline(int points) {
    Bytes b;
    b.header20(0x401, 24 * points, 0);
    for (int i = 0; i < points; ++i) b.point20(i, -i);
    return b;
}

// Three corner points, nx, ny, the precision, the cell representation mode,
// then (negative precision) the data address at byte 102.
Bytes cellArray(int32_t nx, int32_t ny, int32_t precision, const void *data) {
    // The 86 is three points of 24 bytes, three 32-bit values and one 16-bit value: 72 + 12 + 2.
    // With the 16 bytes of header that puts the address at byte 102, which is not 8-aligned.
    Bytes b;
    b.header20(0x409, 86 + CGI_COLOUR_DATA_ADDRESS_BYTES, 0).point20(0, 0).point20(1, 0).point20(0, 1);
    b.i32(nx).i32(ny).i32(precision).i16(1);
    return colourDataAddress(b, data);
}

// Index, nx, ny, the precision, then the data address at byte 32.
Bytes patternTable(int32_t nx, int32_t ny, int32_t precision, const void *data) {
    // Four 32-bit values make 16 bytes of data before the address, and the 16-byte header before
    // them puts the address at byte 32.
    Bytes b;
    b.header20(0x520, 16 + CGI_COLOUR_DATA_ADDRESS_BYTES, 0).i32(1).i32(nx).i32(ny).i32(precision);
    return colourDataAddress(b, data);
}

// Bytes of a store from a record's start.
std::vector<uint8_t> storeBytes(const EmBuff &store, uint32_t from, uint32_t n) {
    // The caller must keep from + n within the store's storage, as no bound is tested here.
    auto *p = static_cast<const uint8_t *>(store.data) + from;
    return {p, p + n};
}

// The stores a case sets up.
enum StoreSet : unsigned {
    // One bit a store, so a case can join them with |; kAll is 1 + 2 + 4 + 8.
    kClip = 1,
    kGlobal = 2,
    kLocal = 4,
    kPatch = 8,
    kAll = 15,
};

// An emulator bound with direct 0 to a recording driver that does none of
// regions, segments and patches; the test sets the state and the stores on
// the live block, and everything it set is taken down again.
class PlacementTest : public twem_test::EmulatorBinding {
protected:
    // The base may fail before the live block can be used, so nothing is read through e_ until
    // that is ruled out. State and mode are saved before a test changes them, and the zero words
    // start each test with a driver that does none of the three structures.
    void SetUp() override {
        EmulatorBinding::SetUp();
        if (HasFatalFailure()) return;
        savedState_ = e_->state;
        savedMode_ = e_->buffering.mode;
        setWords(0, 0, 0);
    }
    // Failing allocations is switched off first, as a test that left early may still have it on.
    // The stores go before the base takes the emulator down: the live block points at buffers that
    // belong to this fixture. e_ is null when the setup never got that far.
    void TearDown() override {
        twemFailAllocation(0);
        if (e_ != nullptr) {
            removeStores();
            e_->state = savedState_;
            e_->buffering.mode = savedMode_;
        }
        EmulatorBinding::TearDown();
    }

    // A non-zero word means that the driver does that structure itself in some state, which keeps
    // elements out of the emulator's store for it.
    void setWords(uint32_t patches, uint32_t segments, uint32_t regions) {
        e_->support->word[31] = patches;
        e_->support->word[35] = segments;
        e_->support->word[45] = regions;
    }

    // The allocation is not checked, so lists must be made while no allocation is set to fail.
    static QorList *newList() {
        auto *list = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
        qorListInitialize(list);
        return list;
    }
    // The list's contents go first and the header block last, since the header is what leads to
    // them.
    static void freeList(QorList *list) {
        qorListDestroy(list);
        qorPtrGlobalFree(list);
    }

    // Stores left out of the mask stay absent, which is how a case tests a missing store. The
    // segment stores are the fixture's own empty buffers, while the clip list and the patch
    // definition are heap blocks that removeStores must free. Call it once between two removals,
    // or the earlier clip list is lost.
    void addStores(unsigned which) {
        if ((which & kClip) != 0) e_->clipList = newList();
        if ((which & kGlobal) != 0) e_->segments.currentGlobal = &global_;
        if ((which & kLocal) != 0) e_->segments.currentLocal = &local_;
        if ((which & kPatch) != 0) {
            auto *patch = static_cast<EmPatchDef *>(qorPtrGlobalAlloc(sizeof(EmPatchDef)));
            patch->elements = newList();
            qorListAppend(&e_->lists.patchDefinitions, 202, sizeof(EmPatchDef), patch);
        }
    }
    // Brings the live block back to having no stores and clears each pointer, so a second call,
    // such as the one in TearDown after a test's own, finds nothing to free twice.
    void removeStores() {
        if (e_->clipList != nullptr) freeList(e_->clipList);
        e_->clipList = nullptr;
        e_->segments.currentGlobal = nullptr;
        e_->segments.currentLocal = nullptr;
        for (EmBuff *b : {&global_, &local_}) {
            qorPtrGlobalFree(b->data);
            *b = EmBuff{};
        }
        // The patch's element list is freed before the patch, because the pointer to it lives in
        // the patch.
        while (auto *patch = static_cast<EmPatchDef *>(qorListPop(&e_->lists.patchDefinitions))) {
            freeList(patch->elements);
            qorPtrGlobalFree(patch);
        }
    }

public:  // the tables below name these by member pointer
    // A missing list counts as 0, the same as an empty one, so the tables can expect 0 without
    // saying which stores exist.
    uint32_t clipCount() const { return e_->clipList != nullptr ? qorListGetCount(e_->clipList) : 0; }
    // addStores appends one definition at most, so the bottom entry is the one under test; without
    // it the result is null.
    QorList *patchElements() const {
        auto *patch = static_cast<EmPatchDef *>(qorListPeekBottomData(&e_->lists.patchDefinitions));
        return patch != nullptr ? patch->elements : nullptr;
    }
    uint32_t patchCount() const { return patchElements() != nullptr ? qorListGetCount(patchElements()) : 0; }


protected:
    // The same record serves as both element arguments. A result of 0 means the element was stored
    // and needs no drawing, 1 that it goes on to be drawn.
    uint32_t place(const Record &r, uint32_t mask) { return EmPlaceInList(r.get(), r.get(), mask); }

    uint32_t savedState_ = 0;
    uint8_t savedMode_ = 0;
    // Storage for the two segment stores; the live block only borrows their addresses between
    // addStores and removeStores.
    EmBuff global_{};
    EmBuff local_{};
};

TEST_F(PlacementTest, StoreChosenByStateMaskAndSupportWords) {
    // The result and the four counts are checked apart because they can disagree. With state
    // 0x3000 and just a local store, the segment step stores the element, then the patch step
    // finds no definition and answers 1: the local store holds one element and it is still drawn.
    struct Case {
        const char *name;
        uint32_t state;
        uint32_t mask;
        uint8_t bufferMode;
        uint32_t words[3];  // 31 patches, 35 segments, 45 regions
        unsigned stores;
        uint32_t result;
        uint32_t clip, global, local, patch;  // elements each store received
    };
    const Case cases[] = {
        {"extent pass: nothing is stored", 0x1100, kEmPlaceMost, EMUL_BUF_EXTENT_PASS, {}, kAll, 1, 0, 0, 0, 0},
        {"polyline in a region definition", 0x108, kEmPlaceMost, 0, {}, kAll, 0, 1, 0, 0, 0},
        {"region bracket never enters the clip list", 0x108, kEmPlaceStructure, 0, {}, kAll, 1, 0, 0, 0, 0},
        {"driver does regions in some state", 0x108, kEmPlaceMost, 0, {0, 0, 0x8}, kAll, 1, 0, 0, 0, 0},
        {"region definition without a clip list", 0x108, kEmPlaceMost, 0, {}, 0, 1, 0, 0, 0, 0},
        {"polyline in a picture-body segment", 0x1000, kEmPlaceMost, 0, {}, kAll, 0, 0, 0, 1, 0},
        {"polyline in a descriptor segment", 0x800, kEmPlaceMost, 0, {}, kAll, 0, 0, 0, 1, 0},
        {"metafile element in a picture-body segment goes on", 0x1000, kEmPlaceMetafile, 0, {}, kAll, 1, 0, 0, 0, 0},
        {"metafile element in a metafile-level segment", 0x400, kEmPlaceMetafile, 0, {}, kAll, 0, 0, 1, 0, 0},
        {"view element in a descriptor segment", 0x800, kEmPlaceViews, 0, {}, kAll, 0, 0, 0, 1, 0},
        {"driver does segments in some state", 0x1000, kEmPlaceMost, 0, {0, 0x2, 0}, kAll, 1, 0, 0, 0, 0},
        {"segment without a store", 0x1000, kEmPlaceMost, 0, {}, kClip, 1, 0, 0, 0, 0},
        {"GDP in a patch definition", 0x2008, kEmPlaceGdp, 0, {}, kAll, 0, 0, 0, 0, 1},
        {"polyline in a patch definition is drawn", 0x2008, kEmPlaceMost, 0, {}, kAll, 1, 0, 0, 0, 0},
        {"driver does patches in some state", 0x2008, kEmPlaceGdp, 0, {0x8, 0, 0}, kAll, 1, 0, 0, 0, 0},
        {"patch state with no definition recorded", 0x2008, kEmPlaceGdp, 0, {}, kClip, 1, 0, 0, 0, 0},
        {"region and segment both store", 0x1100, kEmPlaceMost, 0, {}, kAll, 0, 1, 0, 1, 0},
        {"last step wins: stored in the region, no segment store", 0x1100, kEmPlaceMost, 0, {}, kClip, 1, 1, 0, 0, 0},
        {"last step wins: segment, then patch", 0x3000, kEmPlaceGdp, 0, {}, kLocal, 1, 0, 0, 1, 0},
        {"no structure open", 0x8, kEmPlaceGdp, 0, {}, kAll, 1, 0, 0, 0, 0},
    };
    // One polyline serves all rows, even those named for GDP or metafile elements, since the mask
    // passed with it tells the kinds apart here.
    const Record r(polyline(2));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addStores(c.stores);
        e_->state = c.state;
        e_->buffering.mode = c.bufferMode;
        setWords(c.words[0], c.words[1], c.words[2]);

        EXPECT_EQ(place(r, c.mask), c.result);
        EXPECT_EQ(h_->pendingError, 0) << "a missing store is no error";
        EXPECT_EQ(clipCount(), c.clip);
        EXPECT_EQ(global_.count, c.global);
        EXPECT_EQ(local_.count, c.local);
        EXPECT_EQ(patchCount(), c.patch);
        // The next row counts from zero only if this row's stores are gone.
        removeStores();
    }
}

TEST_F(PlacementTest, ListsKeepAPrivateCopyOfTheWholeRecord) {
    const Bytes polylineBytes = polyline(3);
    struct Case {
        const char *name;
        uint32_t state;
        uint32_t mask;
        // Null stands for the clip list, which is read straight from the live block.
        QorList *(PlacementTest::*list)() const;
    };
    const Case cases[] = {
        {"clip list", 0x108, kEmPlaceMost, nullptr},
        {"patch definition", 0x2008, kEmPlaceGdp, &PlacementTest::patchElements},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addStores(kClip | kPatch);
        e_->state = c.state;
        std::vector<uint8_t> expected;
        {
            Record r(polylineBytes);
            // Taken while the record still exists, to be compared with the list's copy after the
            // record's storage has been freed.
            expected = r.bytes();
            ASSERT_EQ(place(r, c.mask), 0u);
        }  // the element buffer is gone; the copy must not be
        QorList *list = c.list != nullptr ? (this->*c.list)() : e_->clipList;
        ASSERT_EQ(qorListGetCount(list), 1u);
        EXPECT_EQ(qorListPeekTopType(list), 7u);
        // The header's 16 bytes and three points of 24: the stored length covers the header too.
        EXPECT_EQ(qorListPeekTopLength(list), 16u + 72u);
        auto *copy = static_cast<const uint8_t *>(qorListPeekTopData(list));
        EXPECT_EQ(std::vector<uint8_t>(copy, copy + expected.size()), expected);
        removeStores();
    }
}

TEST_F(PlacementTest, SegmentRecordsArePaddedAndFollowedByTheirColourData) {
    // Cells written as increasing bytes, so that a data record shows where
    // each byte came from.
    std::vector<uint8_t> cells(64);
    // The values run from 1 to 64, so none is zero and a copied cell cannot be mistaken for
    // padding.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>(i + 1);
    // Kept as a constant in the expected lengths, so that they follow the size of the address
    // field.
    const uint32_t A = CGI_COLOUR_DATA_ADDRESS_BYTES;
    struct Case {
        const char *name;
        Bytes element;
        uint32_t elementBytes;  // before padding
        int32_t dataBytes;      // -1: no data record
    };
    // A row's bits are rounded up to bytes, and for cell arrays then to a multiple of 4. Ten
    // one-bit cells take 2 bytes: three rows make 12 bytes in a cell array but 6 in a pattern
    // table. Five 24-bit cells take 15 bytes, hence 16. The precisions with a data record are
    // negative; at positive ones no second record is expected.
    const Case cases[] = {
        {"polyline of one point: 40 bytes, no padding", polyline(1), 40, -1},
        {"odd length padded with zeros", [] { Bytes b; b.header20(0x401, 5, 0).u8(1).u8(2).u8(3).u8(4).u8(5); return b; }(),
         21, -1},
        {"cell array at -8, 3 x 2: rows of 3 bytes rounded to 4", cellArray(3, 2, -8, cells.data()), 102 + A, 8},
        {"cell array at -32768, 10 x 3: one bit a cell, rows of 4", cellArray(10, 3, -32768, cells.data()), 102 + A, 12},
        {"cell array at -24, 5 x 1: 15 bytes rounded to 16", cellArray(5, 1, -24, cells.data()), 102 + A, 16},
        {"cell array at -8 with no rows: an empty data record", cellArray(3, 0, -8, cells.data()), 102 + A, 0},
        {"cell array at 8 carries its cells: no data record", cellArray(3, 2, 8, cells.data()), 102 + A, -1},
        {"pattern table at -8, 3 x 2: rows of whole bytes only", patternTable(3, 2, -8, cells.data()), 32 + A, 6},
        {"pattern table at -32768, 10 x 3: 2 bytes a row", patternTable(10, 3, -32768, cells.data()), 32 + A, 6},
        {"pattern table at 1 carries its cells", patternTable(3, 2, 1, cells.data()), 32 + A, -1},
    };
    // Rounds up to a multiple of 8: 21 becomes 24 and 40 stays 40.
    auto padded = [](uint32_t n) { return (n + 7) / 8 * 8; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addStores(kLocal);
        e_->state = 0x1000;
        const Record r(c.element);
        ASSERT_EQ(place(r, kEmPlaceMost), 0u);
        EXPECT_EQ(h_->pendingError, 0);

        const uint32_t first = padded(c.elementBytes);
        Bytes expected;
        // The expected record is the element byte for byte, then zeros up to the boundary; the
        // 21-byte polyline gets three of them.
        for (uint8_t byte : r.bytes()) expected.u8(byte);
        expected.zeros(first - c.elementBytes);
        EXPECT_TRUE(expected.matches(storeBytes(local_, 0, first)));
        if (c.dataBytes < 0) {
            EXPECT_EQ(local_.count, 1u);
            EXPECT_EQ(local_.used, first);
        } else {
            const uint32_t data = static_cast<uint32_t>(c.dataBytes);
            // The colour data counts as a record of its own, even when empty: with no rows the
            // count is 2 while the bytes used stay at the first record's length.
            EXPECT_EQ(local_.count, 2u);
            EXPECT_EQ(local_.used, first + padded(data));
            Bytes record;
            // The cells start at 1, so byte i of the data must be i + 1. The 3 x 2 pattern table
            // gives 1 to 6, then two zeros of padding.
            for (uint32_t i = 0; i < data; ++i) record.u8(static_cast<uint8_t>(i + 1));
            record.zeros(padded(data) - data);
            EXPECT_TRUE(record.matches(storeBytes(local_, first, padded(data))));
        }
        EXPECT_EQ(local_.capacity, 4096u) << "the first record takes one step of 4096 bytes";
        removeStores();
    }
}

TEST_F(PlacementTest, UnfitColourDataSizesAreRefusedAndTheElementDrawn) {
    // Just four bytes stand behind the address, so these sizes have to be refused before any cell
    // is copied.
    const uint8_t cells[4] = {};
    struct Case {
        const char *name;
        Bytes element;
    };
    // The last row shows why the product needs more than 32 bits: 0x10000 x 0x10000 one-byte cells
    // make 2^32, which would wrap to 0 and pass for an empty data record.
    const Case cases[] = {
        {"cell array with negative columns", cellArray(-1, 2, -8, cells)},
        {"cell array with negative rows", cellArray(2, -1, -8, cells)},
        {"cell array beyond 32 bits", cellArray(0x7FFFFFFF, 0x7FFFFFFF, -8, cells)},
        {"cell array at the lowest precision", cellArray(0x7FFFFFFF, 4, INT32_MIN, cells)},
        {"pattern table beyond 32 bits", patternTable(0x10000, 0x10000, -8, cells)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addStores(kGlobal);
        // An earlier record stays as it was.
        const Record before(polyline(1));
        e_->state = 0x400;
        ASSERT_EQ(place(before, kEmPlaceMetafile), 0u);

        const Record r(c.element);
        // The refusal covers the element as well as its data: the store still holds the one
        // earlier record of 40 bytes, and the element is drawn instead.
        EXPECT_EQ(place(r, kEmPlaceMetafile), 1u);
        EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
        EXPECT_EQ(global_.count, 1u);
        EXPECT_EQ(global_.used, 40u);
        h_->pendingError = 0;
        removeStores();
    }
}

TEST_F(PlacementTest, EveryAllocationFailureDrawsTheElementAndLeaksNothing) {
    // 100 x 100 cells at -8 need a second growth of the store.
    std::vector<uint8_t> cells(100 * 100, 7);
    struct Case {
        const char *name;
        uint32_t state;
        uint32_t mask;
        unsigned stores;
        Bytes element;
        // Null means a segment store, whose records are counted in the fixture's buffers.
        uint32_t (PlacementTest::*received)() const;
    };
    const Case cases[] = {
        {"clip list", 0x108, kEmPlaceMost, kClip, polyline(2), &PlacementTest::clipCount},
        {"patch definition", 0x2008, kEmPlaceGdp, kPatch, polyline(2), &PlacementTest::patchCount},
        {"global segment", 0x400, kEmPlaceMetafile, kGlobal, polyline(2), nullptr},
        {"local segment, a cell array and its data", 0x1000, kEmPlaceMost, kLocal,
         cellArray(100, 100, -8, cells.data()), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Record r(c.element);
        // The scenario runs again and again with a different allocation failing, until a run meets
        // no failure. It arms the failure itself, so that setting up the stores is not part of
        // what is tested.
        twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
            addStores(c.stores);
            e_->state = c.state;
            run.arm();
            const uint32_t result = place(r, c.mask);
            run.disarm();
            // Adding both counts is enough, as a segment row sets up one of the two stores and the
            // other stays at 0.
            const uint32_t received =
                c.received != nullptr ? (this->*c.received)() : global_.count + local_.count;
            const bool stored = result == 0;
            if (run.clean()) {
                EXPECT_TRUE(stored) << "the store never succeeded";
            }
            if (stored) {
                EXPECT_EQ(h_->pendingError, 0);
                // The local row is the cell array, which leaves its element and its data as two
                // records; the other rows leave one.
                EXPECT_EQ(received, (c.stores & kLocal) != 0 ? 2u : 1u);
            } else {
                EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
                EXPECT_EQ(received, 0u) << "nothing half-stored";
                // This matters most for the cell array: when the growth for its data fails, the
                // element record already written must be taken back too.
                EXPECT_EQ(global_.used + local_.used, 0u);
            }
            h_->pendingError = 0;
            removeStores();
        }, {.scenarioArms = true});
    }
}

// State 0x1100 has both a region and a segment open, so one call passes through the clip list and
// then the local store.
TEST_F(PlacementTest, ALaterFailedStepDrawsAnElementAnEarlierStepStored) {
    addStores(kClip | kLocal);
    e_->state = 0x1100;
    // The clip copy and its node come first; the segment store's storage is
    // the third allocation.
    const Record r(polyline(1));
    testing::internal::CaptureStdout();
    twemFailAllocation(3);
    EXPECT_EQ(place(r, kEmPlaceMost), 1u);
    // Switched off before the checks, so that no later allocation in the test can fail.
    twemFailAllocation(0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
    // The clip list keeps its copy although the call answers 1: a failed segment step does not
    // undo the region step, and the element is both stored and drawn.
    EXPECT_EQ(clipCount(), 1u);
    EXPECT_EQ(local_.count, 0u);
    h_->pendingError = 0;
}

TEST(EmBuffDataPad, PadsGrowsAndEmpties) {
    // Counted before the buffer takes any storage, to be compared once it has been freed.
    const uint32_t live = twemLiveBlocks();
    const uint8_t bytes[5000] = {9, 8, 7};
    struct Step {
        uint32_t size;
        uint32_t mode;
        uint32_t capacity, used, count;
    };
    // One byte takes a first step of 4096 and uses 8; a record that exactly
    // fills the rest grows the storage first; a record larger than a step
    // grows it by its own padded size; a replace empties first.
    const Step steps[] = {
        {1, EMBUFF_APPEND, 4096, 8, 1},
        {4088, EMBUFF_APPEND, 8192, 4096, 2},
        {4999, EMBUFF_APPEND, 13192, 9096, 3},
        {3, EMBUFF_REPLACE, 13192, 8, 1},
    };
    EmBuff buffer{};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.size);
        ASSERT_EQ(EmBuffDataPad(&buffer, bytes, s.size, s.mode), 1);
        EXPECT_EQ(buffer.capacity, s.capacity);
        EXPECT_EQ(buffer.used, s.used);
        EXPECT_EQ(buffer.count, s.count);
        // The newest record starts its padded size before the end: 9096 - 5000 = 4096 in the third
        // step, and 0 after the replace.
        const uint32_t at = buffer.used - (s.size + 7) / 8 * 8;
        EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(buffer.data) + at, bytes, s.size), 0);
    }
    // The buffer does not free its storage by itself, so this must come before the live blocks are
    // compared.
    qorPtrGlobalFree(buffer.data);
    EXPECT_EQ(twemLiveBlocks(), live);
}

}  // namespace
