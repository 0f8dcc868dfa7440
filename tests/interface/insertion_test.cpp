// Inserted files and objects on a handle bound directly to its driver: the
// records of INSERT FILE (both encodings), INSERT OBJECT and INSERT OBJECT
// 3D worked out by hand, the record-length limit, and the nested import of
// an object the driver does not embed, run with the real fixture filters
// (loaded, asked for their entries and unloaded on every path).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/drawing_filter_host.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::DrawingFilterHost;
using twem_test::DriverElement;
using twem_test::element;
using twem_test::header;
using twem_test::intPointSlots;
using twem_test::RecordingDriver;
using twem_test::SideBySide;
using twem_test::vdc16;
using twem_test::writtenSince;

// Checks insertions from two sides: the bytes the caller's driver receives, and the calls the
// drawing filters get. The record tests build the expected element field by field and compare it
// with what one call wrote. The NestedImport tests bind a handle, insert an object between these
// two corners, and then compare the driver's writes, the status calls with the write count at
// each, and the filter host's log. Taking the log empties it, so loops that compare it take it
// once a round.
const auto kCorners = intPointSlots({{1, 2}, {3, 4}});

// Every element of a written INSERT OBJECT up to its record.
Bytes &objectHead(Bytes &b, uint16_t kind, uint16_t filterId, uint32_t word) {
    // The corners take 48 bytes and the three fields after them 8, so the caller adds what follows
    // byte 56. The last word depends on the kind: the name's length for a file, the parent's
    // handle for a stream.
    return b.point20(1, 2).point20(3, 4).u16(kind).u16(filterId).u32(word);
}

TEST(Insertion, InsertFileRecordInBothEncodings) {
    // Lengths for "abc" in 2.0: 8 bytes for -7 and 2, 48 for the points, 4 for the length word and
    // 15 for the record make 75. In 1.x the points take 32 and the record 9, which makes 53. The
    // trailing any bytes are counted in the length but their values are not compared.
    const SideBySide cases[] = {
        {"name abc, id 5: 15 bytes in 2.0, 9 in 1.x", nullptr,
         [](CGIHANDLE h) { C_InsertFile(h, kCorners.data(), 5, "abc"); },
         element(0x40A, 75).i32(-7).i32(2).point20(1, 2).point20(3, 4).u32(15).i32(5).i32(3).text("abc").u8(0).any(3),
         header(0x40A, 53).i32(-7).i32(2).f64(1).f64(2).f64(3).f64(4).u32(9).i16(5).u16(3).text("abc").u8(0).any(1)},
        {"a negative id is sign-extended in 2.0; an empty name keeps its terminator", nullptr,
         [](CGIHANDLE h) { C_InsertFile(h, kCorners.data(), -2, ""); },
         element(0x40A, 72).i32(-7).i32(2).point20(1, 2).point20(3, 4).u32(12).i32(-2).i32(0).u8(0).any(3),
         header(0x40A, 50).i32(-7).i32(2).f64(1).f64(2).f64(3).f64(4).u32(6).i16(-2).u16(0).u8(0).any(1)},
    };
    for (const SideBySide &c : cases) twem_test::checkSideBySide(c);
}

TEST(Insertion, InsertFileRecordStaysBelowTheSignedLengthLimit) {
    struct Case {
        bool is20;
        size_t nameLength;
        bool written;
    };
    // 2.0: L + 12 bytes, 1.x: L + 6 bytes, each below 32,768.
    const Case cases[] = {{true, 32755, true}, {true, 32756, false}, {false, 32761, true}, {false, 32762, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.nameLength) + (c.is20 ? " in 2.0" : " in 1.x"));
        // Each case gets a new binding, so the error left pending by a refused name cannot show up
        // in the next case.
        twem_test::EncodingBinding b(c.is20);
        const std::string name(c.nameLength, 'n');
        const size_t from = b.driver.writes().size();
        C_InsertFile(b.h(), kCorners.data(), 1, name.c_str());
        const auto writes = b.driver.writes();
        // A refused name leaves no partial element behind: the write count does not move at all.
        ASSERT_EQ(writes.size() - from, c.written ? 1u : 0u);
        EXPECT_EQ(b.c()->pendingError, c.written ? 0 : CGI_ERR_BAD_OPERAND);
        if (!c.written) continue;
        // The data record's length word follows the id, the count and the two points.
        const size_t lengthAt = 16 + 8 + (c.is20 ? 48 : 32);
        uint32_t recordLength = 0;
        std::memcpy(&recordLength, writes.back().bytes.data() + lengthAt, sizeof recordLength);
        EXPECT_EQ(recordLength, 32767u);
    }
}

TEST(Insertion, InsertObjectRecords) {
    // Any number serves as the parent here, because the test only checks that it is copied into
    // the record's word.
    GHANDLE parent = 7;
    const std::string longName(INSOBJ_NAME_BYTES, 'a');
    InsObjDesc longFile{};
    longFile.kind = INSOBJ_KIND_FILE;
    // memcpy fills the whole name field, so no zero byte is left inside it to end the name.
    std::memcpy(longFile.u.name, longName.data(), INSOBJ_NAME_BYTES);  // no terminator within the name's room
    const InsObjDesc file = twem_test::fileObject(0x0105, "abc");
    // The object starts at offset 20 and is 100 bytes long; the record holds these the other way
    // round, length before offset.
    const InsObjDesc stream = twem_test::streamObject(0xFFFF, parent, 20, 100);
    InsObjDesc other{};
    other.kind = 3;

    // 56 bytes up to the name, then 3 + 1 + 136 = 140 for the name field and 4 more make 200. The
    // bytes after the terminator are not compared.
    Bytes fileRecord = element(0x41E, 200);
    objectHead(fileRecord, 1, 0x0105, 3).text("abc").u8(0).any(136).any(4);
    // Length and offset take 8 bytes of the same 140-byte room, so 132 remain and the total is
    // again 200.
    Bytes streamRecord = element(0x41E, 200);
    objectHead(streamRecord, 2, 0xFFFF, 7).u32(100).u32(20).any(132).any(4);
    // A 3D corner takes 32 bytes, three doubles and 8 bytes that are not compared. Two corners,
    // the 8 bytes of fields and the 144 after them make 216.
    Bytes file3D = element(0x4E6, 216);
    file3D.f64(1).f64(2).f64(5).any(8).f64(3).f64(4).f64(6).any(8).u16(1).u16(0x0105).u32(3).text("abc").u8(0);
    file3D.any(136).any(4);

    // Word 34 stays at its default, 0: the objects are looked for, but no
    // filter directory is set and no fixture filter is found.
    const twem_test::ElementCase cases[] = {
        {"kind 1: the name's length and the name", [&](CGIHANDLE h) { C_InsertObject(h, kCorners.data(), &file); },
         fileRecord, {}},
        {"kind 2: parent, length and offset as given",
         [&](CGIHANDLE h) { C_InsertObject(h, kCorners.data(), &stream); }, streamRecord, {}},
        {"kind 3: the corners and no record", [&](CGIHANDLE h) { C_InsertObject(h, kCorners.data(), &other); },
         element(0x41E, 48).point20(1, 2).point20(3, 4), {}},
        {"a name with no terminator in its 140 bytes: no record",
         [&](CGIHANDLE h) { C_InsertObject(h, kCorners.data(), &longFile); },
         element(0x41E, 48).point20(1, 2).point20(3, 4), {}},
        {"3D: two 3D corners, then the record",
         [&](CGIHANDLE h) {
             C_InsertObject3D(h, vdc16({1, 2, 5, 3, 4, 6}).data(), &file);
         },
         file3D, {}},
    };
    for (const auto &c : cases) twem_test::checkElementCase(c);

    // The 1.x encoding writes the same record after its 8-byte VDC points.
    Bytes file1x = header(0x41E, 184).f64(1).f64(2).f64(3).f64(4).u16(1).u16(0x0105).u32(3).text("abc").u8(0);
    file1x.any(136).any(4);
    twem_test::checkSideBySide({"kind 1 in both encodings", nullptr,
                                [&](CGIHANDLE h) { C_InsertObject(h, kCorners.data(), &file); }, fileRecord, file1x});

    // The 1.x encoding has no 3D points: the 3D element is not written.
    twem_test::EncodingBinding b(false);
    const size_t from = b.driver.writes().size();
    C_InsertObject3D(b.h(), vdc16({1, 2, 5, 3, 4, 6}).data(), &file);
    // The refusal shows only in the handle's pending error; the driver receives nothing, not even
    // a header.
    EXPECT_EQ(b.driver.writes().size(), from);
    EXPECT_EQ(b.c()->pendingError, CGI_ERR_NO_WRITER);
}

// A handle bound directly to a recording driver whose support word 34 the
// test chooses, with the fixture filters in the host's filter directory.
// Each status call notes how many writes the driver had received by then.
class NestedImport : public ::testing::Test {
protected:
    // Tests call this themselves, before h() is used, because each chooses its own word 34. The
    // two driver callbacks are set before the handle is made so that they are in place during the
    // binding.
    void bind(uint32_t word34) {
        driver.fillSupport = [word34](CgiSupportBlock *block, uint8_t *) {
            block->word[CGI_SUP_INSERTED_OBJECTS] = word34;
        };
        driver.statusAnswer = [this](const twem_test::StatusCall &call) {
            // The write count ties two separate records together: it tells which writes came
            // before a status call and which after it.
            statusAt.push_back({static_cast<int32_t>(call.id), driver.writes().size()});
            return 0;
        };
        handle = std::make_unique<BoundHandle>(driver);
        ASSERT_EQ(handle->initResult(), 0);
    }
    void SetUp() override {
        ASSERT_TRUE(host.ok());
        // Counted before any handle exists, so the handle's own blocks are part of what TearDown
        // expects to be gone.
        live = twemLiveBlocks();
    }
    void TearDown() override {
        // The handle must go before the count, or its own blocks would be reported as leaked. This
        // also ends the binding while the driver and statusAt, which the callbacks use, still
        // exist.
        handle.reset();
        EXPECT_EQ(DrawingFilterHost::loadedFilter(), "") << "a filter stayed loaded";
        EXPECT_EQ(twemLiveBlocks(), live) << "blocks leaked";
    }
    CGIHANDLE h() const { return handle->get(); }
    // The status ids, in order.
    std::vector<int32_t> statusIds() const {
        std::vector<int32_t> ids;
        for (auto [id, writes] : statusAt) ids.push_back(id);
        return ids;
    }

    DrawingFilterHost host;
    RecordingDriver driver{CGI_DRIVER_KIND2};
    std::unique_ptr<BoundHandle> handle;
    std::vector<std::pair<int32_t, size_t>> statusAt;
    uint32_t live = 0;
};

// The last six numbers are the three points of the polyline: (0, 0), (100, 0) and (100, 100).
const std::string kDrawing = twem_test::drawingObject({0, 0, 100, 100, 0, 0, 100, 0, 100, 100});

// The polyline of the drawing, as the nested handle wrote it.
Bytes drawnPolyline() { return element(0x401, 72).point20(0, 0).point20(100, 0).point20(100, 100); }

TEST_F(NestedImport, AFileIsDrawnByItsFilterRightAfterItsElement) {
    bind(0);
    const std::string path = host.file("picture.drw", kDrawing);
    struct Case {
        const char *name;
        uint16_t filterId;
    };
    // The id's low byte does not count; 0xFFFF asks the detector, which
    // knows the drawing filter's files by their first bytes.
    for (Case c : {Case{"by its id", 0x0100}, Case{"by an id with a low byte", 0x0105},
                   Case{"found by the detector", 0xFFFF}}) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all three cases, so the calls of the case before must be
        // dropped.
        statusAt.clear();
        const size_t from = driver.writes().size();
        const InsObjDesc desc = twem_test::fileObject(c.filterId, path);
        EXPECT_EQ(C_InsertObject(h(), kCorners.data(), &desc), h());

        const auto writes = driver.writes();
        ASSERT_GT(writes.size(), from);
        EXPECT_EQ(twem_test::driverElements(writes, from).front().code, 0x41E) << "the element goes first";
        ASSERT_EQ(statusIds(), (std::vector<int32_t>{INSOBJ_STATUS_BEGIN, INSOBJ_STATUS_END}));
        // The element arrives as one write, so the first status call must see exactly one more
        // than before the insertion.
        EXPECT_EQ(statusAt[0].second, from + 1) << "-7 right after the element";
        EXPECT_EQ(statusAt[1].second, writes.size()) << "-8 after everything the filter drew";
        // The filter's handle, bound directly to the host's driver: its
        // polyline is among what it wrote between the status calls.
        bool drawn = false;
        // The range starts at the first write after the begin call and stops before the end call's
        // count, so a polyline drawn outside the bracket would not be found.
        for (size_t i = statusAt[0].second; i < statusAt[1].second; ++i)
            drawn = drawn || drawnPolyline().matches(writes[i].bytes);
        EXPECT_TRUE(drawn);

        const auto log = host.takeLog();
        // The fixed lines are the first two and the last two; a fifth shows that the filter was
        // asked for something between the import and the end of its set-up. The check also keeps
        // the indexes below in range.
        ASSERT_GE(log.size(), 5u);
        EXPECT_EQ(log.front(), "create 0 0 0 0");
        // The import receives the set-up that the filter created, 0x5e7, and the same one is
        // destroyed afterwards. Window 0 goes with an object that is read from its own path.
        EXPECT_EQ(log[1], "import 0 '' '' '" + path + "' setup 0x5e7 instance 0 kind 0xffff window 0 zero 0 0 texts '' '' ''");
        EXPECT_EQ(log[log.size() - 2], "destroy 0x5e7");
        EXPECT_EQ(log.back(), "unload");
        for (const std::string &line : log) EXPECT_EQ(line.rfind("escape", 0), std::string::npos) << "a file needs no I/O escape";
        EXPECT_EQ(DrawingFilterHost::loadedFilter(), "");
    }
}

TEST_F(NestedImport, AnObjectOfAStreamIsReadThroughAWindow) {
    bind(0);
    // Bytes 20 to 119 of the parent hold the object, padded with blanks.
    std::string bytes(20, 'x');
    bytes += kDrawing;
    // Blanks fill the object up to 100 bytes, matching the length passed below: 20 + 100 = 120.
    bytes.resize(120, ' ');
    bytes += "trailing bytes that are not the object's";
    const std::string path = host.file("parent.bin", bytes);
    GHANDLE parent = qorOpen(path.c_str(), nullptr, QOR_MODE_READ);
    ASSERT_NE(parent, 0u);
    // The parent is left at byte 5, neither its start nor the object's, so the import has to go by
    // the offset 20 and not by the current position.
    ASSERT_EQ(qorSeek(parent, 5, 0), 5);

    const InsObjDesc desc = twem_test::streamObject(0xFFFF, parent, 20, 100);
    C_InsertObject(h(), kCorners.data(), &desc);
    // The parent stays the test's to close, after the insertion has finished with it.
    qorClose(parent);

    EXPECT_EQ(statusIds(), (std::vector<int32_t>{INSOBJ_STATUS_BEGIN, INSOBJ_STATUS_END}));
    const auto log = host.takeLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "create 0 0 0 0");
    EXPECT_EQ(log[1], "escape 0x5e7 81 4 io 0 0") << "the I/O escape comes before the import";
    // The window's number is not known beforehand, so the line is compared only up to it, and the
    // next check requires that it is not 0.
    EXPECT_EQ(log[2].rfind("import 0 '' '' '' setup 0x5e7 instance 0 kind 0xffff window ", 0), 0u) << log[2];
    EXPECT_EQ(log[2].find("window 0 "), std::string::npos) << "the block names the window";
    bool drawn = false;
    for (const auto &write : driver.writes()) drawn = drawn || drawnPolyline().matches(write.bytes);
    EXPECT_TRUE(drawn) << "the object's bytes were read from the window";
}

TEST_F(NestedImport, NothingIsLookedForWhenTheDriverEmbedsObjects) {
    // With every bit of word 34 set, the driver counts as embedding the objects itself.
    bind(0xFFFFFFFFu);
    const std::string path = host.file("picture.drw", kDrawing);
    const InsObjDesc file = twem_test::fileObject(0x0100, path);
    const InsObjDesc unknown = twem_test::fileObject(0xFFFF, path);
    // One object names its filter and the other would need the detector; neither leads to a status
    // call or a filter call.
    for (const InsObjDesc *desc : {&file, &unknown}) {
        const size_t from = driver.writes().size();
        C_InsertObject(h(), kCorners.data(), desc);
        EXPECT_EQ(driver.writes().size(), from + 1) << "the element alone";
    }
    EXPECT_TRUE(statusAt.empty());
    EXPECT_TRUE(host.takeLog().empty());
}

TEST_F(NestedImport, ObjectsThatCannotBeRunLeaveNothingLoaded) {
    bind(0);
    const std::string drawing = host.file("picture.drw", kDrawing);
    const std::string unknownBytes = host.file("unknown.bin", "QXXX not a known format");
    GHANDLE parent = qorOpen(drawing.c_str(), nullptr, QOR_MODE_READ);
    ASSERT_NE(parent, 0u);
    // The parent is the drawing file itself, so its size marks the exact end that the two stream
    // cases overstep.
    const auto size = static_cast<uint32_t>(kDrawing.size());
    struct Case {
        const char *name;
        InsObjDesc desc;
        std::vector<std::string> log;     // the drawing filters' calls
        bool statusCalls;                 // -7 and -8 were made
    };
    // An empty log means that no drawing filter entry was called. A failed set-up is unloaded
    // without a destroy, as there is nothing to destroy. A stream object of size bytes from offset
    // 1 ends one byte too far, and one that starts at size + 1 is refused even with length 0.
    const Case cases[] = {
        {"no filter file for the id", twem_test::fileObject(twem_test::kMissingFilterId, drawing), {}, false},
        {"a filter the loader refuses", twem_test::fileObject(twem_test::kUnloadableFilterId, drawing), {}, false},
        {"a filter without entries", twem_test::fileObject(twem_test::kEntrylessFilterId, drawing), {}, false},
        {"an id outside the filter table", twem_test::fileObject(0x7000, drawing), {}, false},
        {"a file the detector does not know", twem_test::fileObject(0xFFFF, unknownBytes), {}, false},
        {"a set-up that fails", twem_test::fileObject(twem_test::kNoSetupFilterId, drawing),
         {"create 0 0 0 0", "unload"}, false},
        {"no escape and no import entry: the status calls and the set-up's end all the same",
         twem_test::fileObject(twem_test::kNoImportFilterId, drawing), {"create 0 0 0 0", "destroy 0x5e7", "unload"},
         true},
        {"a stream object that ends past its parent", twem_test::streamObject(0x0100, parent, 1, size), {}, false},
        {"a stream object that starts past its parent", twem_test::streamObject(0x0100, parent, size + 1, 0), {},
         false},
        {"a parent that is no stream", twem_test::streamObject(0x0100, 0, 0, size), {}, false},
        {"an unknown kind", [] {
             InsObjDesc d{};
             d.kind = 3;
             d.filterId = 0x0100;
             return d;
         }(), {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        statusAt.clear();
        // Captured for every case, so the loop need not know which of them the loader complains
        // about.
        testing::internal::CaptureStdout();  // the loader's refusal is printed
        C_InsertObject(h(), kCorners.data(), &c.desc);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(host.takeLog(), c.log);
        const std::vector<int32_t> bracket{INSOBJ_STATUS_BEGIN, INSOBJ_STATUS_END};
        EXPECT_EQ(statusIds(), c.statusCalls ? bracket : std::vector<int32_t>());
        EXPECT_EQ(DrawingFilterHost::loadedFilter(), "");
    }
    // One open parent serves all the cases, so it is closed only after the loop.
    qorClose(parent);
}

TEST_F(NestedImport, AnObjectThatInsertsItselfEndsAtTheNestingBound) {
    bind(0);
    // The word "self" after the drawing makes the filter insert the same file again while it is
    // being imported.
    const std::string path = host.file("self.drw", twem_test::drawingObject({0, 0, 100, 100, 0, 0, 100, 100}) + " self");
    const InsObjDesc desc = twem_test::fileObject(twem_test::kDrawingFilterId, path);
    C_InsertObject(h(), kCorners.data(), &desc);
    // Eight imports nest, each bracketed by its status calls; the ninth is
    // not run.
    size_t imports = 0;
    // The comparison adds 1 for each log line that begins with "import".
    for (const std::string &line : host.takeLog()) imports += line.rfind("import", 0) == 0;
    EXPECT_EQ(imports, 8u);
    // All eight begin calls come before the first end call, which shows that the imports ran
    // inside one another. Eight imports in a row would alternate begin and end instead.
    std::vector<int32_t> bracket(8, INSOBJ_STATUS_BEGIN);
    bracket.insert(bracket.end(), 8, INSOBJ_STATUS_END);
    EXPECT_EQ(statusIds(), bracket);
}

TEST_F(NestedImport, RunFilterAnswersTheImportResultOrMinusOne) {
    bind(0);
    const std::string drawing = host.file("picture.drw", kDrawing);
    struct Case {
        const char *filter;
        int32_t result;
    };
    // The drawing filter answers the number of points it drew.
    const Case cases[] = {{"qmdrw2.flt", 3}, {"qmdxf2.flt", -1}, {"qmhgl2.flt", -1}, {"qmwmf2.flt", -1},
                          {"qmcgm2.flt", -1}, {"qmemf2.flt", -1}, {"", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        testing::internal::CaptureStdout();
        // These run the filter directly, with no element written first; the 2D and 3D forms must
        // give the same answer.
        EXPECT_EQ(InsObjRunFilter(h(), c.filter, drawing.c_str(), 0, nullptr), c.result);
        EXPECT_EQ(InsObj3DRunFilter(h(), c.filter, drawing.c_str(), 0, nullptr), c.result);
        testing::internal::GetCapturedStdout();
        // Emptied each round, so that the check after the loop covers only the two refused calls
        // there.
        host.takeLog();
        EXPECT_EQ(DrawingFilterHost::loadedFilter(), "");
    }
    // A filter name that does not fit the insertion's buffer is not looked for.
    const std::string longName(INSOBJ_BUFFER_BYTES, 'q');
    EXPECT_EQ(InsObjRunFilter(h(), longName.c_str(), drawing.c_str(), 0, nullptr), -1);
    // A null handle is refused before the filter is loaded, although the name and the file are
    // good.
    EXPECT_EQ(InsObjRunFilter(nullptr, "qmdrw2.flt", drawing.c_str(), 0, nullptr), -1);
    EXPECT_TRUE(host.takeLog().empty());
}

TEST_F(NestedImport, EveryAllocationFailureLeavesNothingLoadedOrLeaked) {
    bind(0);
    const std::string drawing = host.file("picture.drw", kDrawing);
    // The id 0xFFFF brings the detector in, so its allocations are made to fail as well as those
    // of the import.
    const InsObjDesc desc = twem_test::fileObject(0xFFFF, drawing);
    // The body is repeated on the same handle with a different allocation failing each time. A
    // filter left loaded is caught in its own round, while leaked blocks are counted once, in
    // TearDown.
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &) {
        C_InsertObject(h(), kCorners.data(), &desc);
        host.takeLog();
        EXPECT_EQ(DrawingFilterHost::loadedFilter(), "");
    });
}

}  // namespace
