// Picture buffering through a host bound with direct 0 to a recording
// driver: what the driver receives, in order, when its support words 38 and
// 39 make the emulator record pictures or bodies; the element file's record
// bytes; a driver error, a damaged file and failed allocations ending a
// replay; and no temporary file left behind.  Every handler of the table is
// replaced, through the handler-table seam, by one that passes the element
// on to the driver unchanged and keeps the emulator state the structure
// elements set, so that what arrives shows the buffering alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/host_temp_directory.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;
using twem_test::filesIn;
using twem_test::RecordingDriver;

constexpr int32_t kOpenDevice = 0x001, kCloseDevice = 0x002, kBeginPicture = 0x003, kBeginBody = 0x004,
                  kEndPicture = 0x005, kFontList = 0x10D, kColourTable = 0x522, kLineColour = 0x504,
                  kFillColour = 0x517, kTextFont = 0x5FD, kCellArray = 0x409, kPatternTable = 0x520,
                  kCharSetIndex = 0x513;

// What the pass-on handler saw, and a hook run before it passes an element on.
std::vector<std::vector<uint8_t>> handled;
std::function<void(CgiElementBuffer *)> onHandle;

// Passes the element to the driver as it came, keeping the state word and
// the picture palette as the structure handlers do, and keeps the driver's
// answer as the second context's pending error as its writer would.
CgiElementBuffer *passOn(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    const auto *bytes = reinterpret_cast<const uint8_t *>(element);
    handled.emplace_back(bytes, bytes + CGI_ELEMENT_HEADER_SIZE + element->length);
    if (onHandle) onHandle(element);
    switch (element->code) {
    case kOpenDevice: e->state = EMUL_STATE_METAFILE; break;
    case kCloseDevice: e->state = EMUL_STATE_NO_METAFILE; break;
    case kBeginPicture: e->state = EMUL_STATE_PICTURE_DESCRIPTOR; break;
    case kBeginBody: e->state = EMUL_STATE_PICTURE_BODY; break;
    case kEndPicture:
        e->state = EMUL_STATE_METAFILE;
        em_FreePicColorTable();
        break;
    default: break;
    }
    int32_t result = _cgi_out(e->second, 0, element, CGI_ELEMENT_HEADER_SIZE + element->length, 1);
    if (e->second->pendingError == 0) e->second->pendingError = static_cast<int16_t>(result);
    return element;
}

// Producer operands.
std::vector<uint8_t> rgbSpec(uint8_t r, uint8_t g, uint8_t b) {
    CgiColrSpec spec{};
    spec.model = CGI_COLR_RGB;
    std::vector<uint8_t> slot(sizeof spec, 0);
    slot[0] = r;
    slot[4] = g;
    slot[8] = b;
    return slot;
}
std::array<uint8_t, 4> slot32(int32_t v) {
    std::array<uint8_t, 4> s{};
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

class BufferingTest : public ::testing::Test {
protected:
    // The driver's support words 38 and 39 stay at their default (0) unless
    // a test sets them.
    void bind(std::function<void(CgiSupportBlock *)> words = nullptr) {
        driver_.fillSupport = [words](CgiSupportBlock *block, uint8_t *) {
            if (words) words(block);
        };
        h_ = C_OpenCGI();
        ASSERT_NE(h_, nullptr);
        ASSERT_EQ(C_Init(h_, 0, 0, 0, 0, driver_.desc()), 0);
        e_ = lpEmulData;
        ASSERT_NE(e_, nullptr);
        saved_ = twemEmulatorHandlerSeam;
        for (uint32_t i = 0; i < saved_.count; ++i) {
            rows_[i] = saved_.rows[i];
            rows_[i].handler = &passOn;
        }
        twemEmulatorHandlerSeam = {rows_.data(), saved_.count};
    }
    void SetUp() override {
        live_ = twemLiveBlocks();
        // The host's temporary directory is a directory of the test's own.
        temporary_ = std::make_unique<twem_test::HostTemporaryDirectory>("twem-buffering");
        ASSERT_FALSE(temporary_->path().empty());
        configure_ = temporary_->configure();
        directory_ = temporary_->path();
        handled.clear();
        onHandle = nullptr;
    }
    void TearDown() override {
        twemFailAllocation(0);
        onHandle = nullptr;
        if (h_ != nullptr) {
            twemEmulatorHandlerSeam = saved_;
            C_Term(h_);
            C_CloseCGI(h_);
        }
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
        EXPECT_EQ(filesIn(directory_), std::vector<std::string>{}) << "temporary files left behind";
        temporary_.reset();
    }

    // The codes the driver received, those of the elements that matter here.
    std::vector<int32_t> receivedCodes() const {
        std::vector<int32_t> codes;
        for (const auto &op : driver_.writes()) {
            int32_t code = 0;
            std::memcpy(&code, op.bytes.data(), sizeof code);
            for (int32_t shown : {kOpenDevice, kCloseDevice, kBeginPicture, kBeginBody, kEndPicture, kFontList,
                                  kColourTable, kLineColour, kFillColour, kTextFont}) {
                if (code == shown) codes.push_back(code);
            }
        }
        return codes;
    }
    std::vector<std::vector<uint8_t>> received(int32_t code) const {
        std::vector<std::vector<uint8_t>> found;
        for (const auto &op : driver_.writes()) {
            int32_t c = 0;
            std::memcpy(&c, op.bytes.data(), sizeof c);
            if (c == code) found.push_back(op.bytes);
        }
        return found;
    }
    // The element file as it stands (the stream's buffer included), read
    // without moving the recording's position.
    std::vector<uint8_t> elementFile() const {
        GHANDLE file = e_->buffering.files.elementStream;
        std::vector<uint8_t> bytes;
        if (file == 0) return bytes;
        const int32_t end = qorSeek(file, 0, 2);
        bytes.resize(end > 0 ? size_t(end) : 0);
        qorSeek(file, 0, 0);
        if (!bytes.empty()) qorRead(file, bytes.data(), uint32_t(bytes.size()));
        qorSeek(file, 0, 2);
        return bytes;
    }
    // A cell array of 10 by 3 cells of one bit, its colour data by address.
    void writeCellArray() {
        std::vector<uint8_t> dims(8, 0);
        dims[0] = 10;
        dims[4] = 3;
        const std::vector<uint8_t> cells(12, 0x55);
        const auto corners = twem_test::intPointSlots({{1, 2}, {3, 4}, {5, 6}});
        const auto precision = slot32(-32768);
        CCellArray(h_, corners.data(), dims.data(), precision.data(), 1, cells.data());
    }
    void openBody() {
        C_OpenDevice(h_, "m");
        C_BeginPic(h_, "p");
        C_BeginPicBody(h_);
    }

    uint32_t live_ = 0;
    std::unique_ptr<twem_test::HostTemporaryDirectory> temporary_;
    twem_test::HostOptionsConfigure configure_ = nullptr;
    std::string directory_;
    RecordingDriver driver_{CGI_DRIVER_KIND2};
    CGIHANDLE h_ = nullptr;
    EmulData *e_ = nullptr;
    EmulHandlerTable saved_{};
    std::array<EmulFuncEntry, kEmulFuncRows> rows_{};
};

// The driver's words 38 and 39 decide what is recorded; two metafiles in a
// row, each of two pictures, show the order the driver receives.
TEST_F(BufferingTest, TheDriverGetsFontListAndColourTablesAheadOfWhatUsesThem) {
    const uint32_t none = 0, asked = 0xFFFF;  // 0: indexed colour / fonts by index only
    const std::vector<int32_t> bodyOne = {kBeginBody, kTextFont, kLineColour, kFillColour, kEndPicture};
    struct Case {
        const char *name;
        uint32_t word38, word39;
        std::vector<int32_t> metafile;  // what one metafile gives the driver
        std::vector<bool> colourTables; // whether picture 1 and 2 get their colour tables
    };
    const std::vector<int32_t> fromPictures = {kOpenDevice,
                                               kFontList, kBeginPicture, kBeginBody, kColourTable, kTextFont,
                                               kLineColour, kFillColour, kEndPicture,
                                               kFontList, kBeginPicture, kBeginBody, kColourTable, kLineColour,
                                               kEndPicture, kCloseDevice};
    const Case cases[] = {
        {"pictures and bodies recorded (the defaults)", none, none, fromPictures, {true, true}},
        {"bodies recorded", none, asked,
         {kOpenDevice, kBeginPicture, kBeginBody, kColourTable, kTextFont, kLineColour, kFillColour, kEndPicture,
          kBeginPicture, kBeginBody, kColourTable, kLineColour, kEndPicture, kCloseDevice},
         {true, true}},
        {"pictures recorded", asked, none,
         {kOpenDevice, kFontList, kBeginPicture, kBeginBody, kTextFont, kLineColour, kFillColour, kEndPicture,
          kFontList, kBeginPicture, kBeginBody, kLineColour, kEndPicture, kCloseDevice},
         {}},
        {"nothing recorded", asked, asked,
         {kOpenDevice, kBeginPicture, kBeginBody, kTextFont, kLineColour, kFillColour, kEndPicture, kBeginPicture,
          kBeginBody, kLineColour, kEndPicture, kCloseDevice},
         {}},
    };
    const auto red = rgbSpec(200, 0, 0), green = rgbSpec(0, 150, 0), blue = rgbSpec(0, 0, 250);
    CgiFontRecord font{};
    std::strcpy(font.name, "Serif");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bind([&c](CgiSupportBlock *block) {
            block->word[38] = c.word38;
            block->word[39] = c.word39;
        });
        std::vector<int32_t> expected;
        for (int metafile = 0; metafile < 2; ++metafile) {
            SCOPED_TRACE(metafile);
            C_OpenDevice(h_, "m");
            CSetFontSelMode(h_, 1);  // fonts by name
            C_BeginPic(h_, "one");
            CSetColrSelMode(h_, 1);
            C_BeginPicBody(h_);
            const bool recording = c.word38 == none || c.word39 == none;
            if (recording) {
                EXPECT_EQ(e_->support->word[51], 0u) << "recording";
            }
            CSetTextFont(h_, &font);
            CSetLineColr(h_, red.data());
            CSetFillColr(h_, green.data());
            C_EndPic(h_);
            C_BeginPic(h_, "two");
            CSetColrSelMode(h_, 1);
            C_BeginPicBody(h_);
            CSetLineColr(h_, blue.data());
            C_EndPic(h_);
            if (c.word39 == none) {
                std::vector<int32_t> opened = expected;
                opened.push_back(kOpenDevice);
                EXPECT_EQ(receivedCodes(), opened) << "nothing of the pictures before CLOSE DEVICE";
            }
            C_CloseDevice(h_);
            expected.insert(expected.end(), c.metafile.begin(), c.metafile.end());
            EXPECT_EQ(receivedCodes(), expected);
            EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
            EXPECT_EQ(e_->buffering.files.elementFileName[0], 0);
            EXPECT_EQ(e_->buffering.files.colourFileName[0], 0);
            if (recording) {
                EXPECT_EQ(e_->support->word[51], 0xFFFFFFFFu);
            }
            EXPECT_EQ(filesIn(directory_), std::vector<std::string>{});
        }
        EXPECT_EQ(h_->pendingError, 0);

        // Each body's colour table holds the colours that body used, from
        // index 0: a start index and 3 bytes per colour.
        const auto tables = received(kColourTable);
        if (!c.colourTables.empty()) {
            ASSERT_EQ(tables.size(), 4u);
            for (int metafile = 0; metafile < 2; ++metafile) {
                SCOPED_TRACE(metafile);
                Bytes first = Bytes().header20(kColourTable, 4 + 6, 0).u32(0).u8(200).u8(0).u8(0).u8(0).u8(150).u8(0);
                Bytes second = Bytes().header20(kColourTable, 4 + 3, 0).u32(0).u8(0).u8(0).u8(250);
                EXPECT_TRUE(first.matches(tables[2 * metafile]));
                EXPECT_TRUE(second.matches(tables[2 * metafile + 1]));
            }
        } else {
            EXPECT_TRUE(tables.empty());
        }
        // The font list names the metafile's fonts.
        for (const auto &list : received(kFontList)) {
            std::string bytes(list.begin(), list.end());
            EXPECT_NE(bytes.find("Serif"), std::string::npos) << twem_test::hex(list);
        }

        twemEmulatorHandlerSeam = saved_;
        C_Term(h_);
        C_CloseCGI(h_);
        h_ = nullptr;
        driver_.ops.clear();
    }
}

// The element file's records, worked out by hand: i32 length, i16
// operation, the element as received, and after a cell array or pattern
// table that carries its colour data by address, i32 n and the data.
TEST_F(BufferingTest, RecordsHoldTheElementAndTheColourDataItAddresses) {
    bind([](CgiSupportBlock *block) { block->word[39] = 0xFFFF; });  // bodies recorded
    openBody();
    ASSERT_EQ(e_->buffering.mode, EMUL_BUF_PICTURE_BODY);
    const size_t address = sizeof(CgiColourDataAddress);
    const uint32_t instance = hEmulData;  // the producer's elements carry the emulator's handle

    // Cell array, precision -32768: 10 cells of one bit a row, rows of 2
    // bytes rounded to 4, three rows.
    const std::vector<uint8_t> cells = {0xA5, 0xC0, 0, 0, 0x5A, 0x40, 0, 0, 0xFF, 0xC0, 0, 0};
    const auto corners = twem_test::intPointSlots({{1, 2}, {3, 4}, {5, 6}});
    std::vector<uint8_t> dims(8, 0);
    dims[0] = 10;
    dims[4] = 3;
    // Pattern table, precision -8: 3 cells of one byte a row, rows not
    // rounded, two rows.
    const std::vector<uint8_t> pattern = {1, 2, 3, 4, 5, 6};
    const auto index = slot32(7), nx = slot32(3), ny = slot32(2);

    struct Case {
        const char *name;
        std::function<void()> write;
        Bytes record;      // nothing when the element is not recorded
        bool handledNow;
    };
    const Case cases[] = {
        {"cell array at -32768",
         [&] {
             const auto precision = slot32(-32768);
             CCellArray(h_, corners.data(), dims.data(), precision.data(), 1, cells.data());
         },
         [&] {
             Bytes b;
             b.i32(int32_t(102 + address)).i16(2).header20(kCellArray, uint32_t(86 + address), instance);
             for (auto [x, y] : {std::pair{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}}) b.point20(x, y);
             b.i32(10).i32(3).i32(-32768).i16(1).any(address).i32(12);
             for (uint8_t v : cells) b.u8(v);
             return b;
         }(),
         false},
        {"pattern table at -8",
         [&] {
             const auto precision = slot32(-8);
             CSetPatTable(h_, index.data(), nx.data(), ny.data(), precision.data(), pattern.data());
         },
         [&] {
             Bytes b;
             b.i32(int32_t(32 + address)).i16(2).header20(kPatternTable, uint32_t(16 + address), instance);
             b.i32(7).i32(3).i32(2).i32(-8).any(address).i32(6);
             for (uint8_t v : pattern) b.u8(v);
             return b;
         }(),
         false},
        {"character set index: recorded and handled",
         [&] {
             const auto set = slot32(2);
             CSetCharSetInd(h_, set.data());
         },
         Bytes().i32(20).i16(2).header20(kCharSetIndex, 4, instance).i32(2), true},
        {"pop error stack: neither recorded nor handled",
         [&] {
             const auto requested = slot32(1);
             uint32_t count = 0;
             CgiErrorEntry entries[1] = {};
             CPopErrorStack(h_, requested.data(), &count, entries);
         },
         Bytes(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = elementFile().size();
        const uint32_t count = e_->buffering.files.elementCount;
        handled.clear();
        c.write();
        const std::vector<uint8_t> file = elementFile();
        ASSERT_GE(file.size(), before);
        EXPECT_TRUE(c.record.matches(std::vector<uint8_t>(file.begin() + long(before), file.end())));
        EXPECT_EQ(e_->buffering.files.elementCount, count + (c.record.size() != 0 ? 1 : 0));
        EXPECT_EQ(handled.size(), c.handledNow ? 1u : 0u);
    }
    EXPECT_TRUE(driver_.writes().size() > 0);

    // The replay gives each element a copy of its colour data.
    std::vector<std::vector<uint8_t>> replayedData;
    onHandle = [&](CgiElementBuffer *element) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(element);
        CgiColourDataAddress data = nullptr;
        if (element->code == kCellArray) {
            std::memcpy(&data, bytes + 102, sizeof data);
            replayedData.emplace_back(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + 12);
        } else if (element->code == kPatternTable) {
            std::memcpy(&data, bytes + 32, sizeof data);
            replayedData.emplace_back(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + 6);
        }
    };
    uint32_t recordedDuringReplay = 0;
    onHandle = [&, inner = onHandle](CgiElementBuffer *element) {
        inner(element);
        // While the file is replayed nothing more is written to it, and a
        // second replay does not start.
        const uint32_t before = e_->buffering.files.elementCount;
        if (BufData(2, element, CGI_ELEMENT_HEADER_SIZE + element->length) != 0) ++recordedDuringReplay;
        if (termbuf() != 0 || e_->buffering.files.elementCount != before) ++recordedDuringReplay;
    };
    C_EndPic(h_);
    EXPECT_EQ(replayedData, (std::vector<std::vector<uint8_t>>{cells, pattern}));
    EXPECT_EQ(recordedDuringReplay, 0u);
    EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
}

// A replay stops once the driver has refused an element and at a record the
// file cannot back; the files go in every case.
TEST_F(BufferingTest, AStoppedReplayStillRemovesBothFiles) {
    bind();
    struct Case {
        const char *name;
        std::function<void()> damage;
        int32_t result;
        std::vector<int32_t> received;  // what reached the driver from the replay
    };
    const Case cases[] = {
        {"the driver refuses the body's colour table",
         [&] {
             driver_.onWrite = [&](uint8_t *buffer, uint32_t) {
                 int32_t code;
                 std::memcpy(&code, buffer, sizeof code);
                 driver_.writeResult = code == kColourTable ? 7 : 0;
             };
         },
         7, {kBeginPicture, kBeginBody, kColourTable}},
        {"more records counted than written",
         [&] { e_->buffering.files.elementCount += 5; }, 1,
         {kBeginPicture, kBeginBody, kColourTable, kLineColour, kEndPicture}},
        {"a length past the end of the file",
         [&] {
             GHANDLE file = e_->buffering.files.elementStream;
             const int32_t end = qorSeek(file, 0, 2);
             qorSeek(file, 0, 0);
             uint8_t huge[4] = {0xF0, 0xFF, 0xFF, 0x7F};
             qorWrite(file, huge, sizeof huge);
             qorSeek(file, end, 0);
         },
         1, {}},
    };
    const auto red = rgbSpec(200, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        driver_.ops.clear();
        C_OpenDevice(h_, "m");
        C_BeginPic(h_, "p");
        CSetColrSelMode(h_, 1);
        C_BeginPicBody(h_);
        CSetLineColr(h_, red.data());
        C_EndPic(h_);
        ASSERT_NE(e_->buffering.files.elementFileName[0], 0);
        ASSERT_NE(e_->buffering.files.colourFileName[0], 0);
        EXPECT_EQ(filesIn(directory_).size(), 2u);
        c.damage();
        driver_.ops.clear();
        EXPECT_EQ(termbuf(), c.result);
        // The replay ends with the first element dispatched after the
        // driver's error, which the filter here does not show.
        EXPECT_EQ(receivedCodes(), c.received);
        EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
        EXPECT_EQ(e_->buffering.files.elementCount, 0u);
        EXPECT_EQ(e_->support->word[51], 0xFFFFFFFFu);
        EXPECT_EQ(filesIn(directory_), std::vector<std::string>{});
        driver_.onWrite = nullptr;
        driver_.writeResult = 0;
        e_->second->pendingError = 0;
        C_CloseDevice(h_);
        h_->pendingError = 0;
        e_->state = EMUL_STATE_NO_METAFILE;
    }
}

// The driver error reaches the producer, and a replay started by the
// producer's own CLOSE DEVICE ends there too.
TEST_F(BufferingTest, ADriverErrorDuringTheReplayReachesTheProducer) {
    bind();
    driver_.onWrite = [&](uint8_t *buffer, uint32_t) {
        int32_t code;
        std::memcpy(&code, buffer, sizeof code);
        if (code == kBeginBody) driver_.writeResult = 9;
    };
    openBody();
    C_EndPic(h_);
    C_BeginPic(h_, "second");
    C_BeginPicBody(h_);
    C_EndPic(h_);
    EXPECT_EQ(receivedCodes(), std::vector<int32_t>{kOpenDevice});
    C_CloseDevice(h_);
    EXPECT_EQ(receivedCodes(), (std::vector<int32_t>{kOpenDevice, kBeginPicture, kBeginBody}))
        << "nothing after the refused element";
    EXPECT_EQ(h_->pendingError, 9);
    EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
    driver_.onWrite = nullptr;
    driver_.writeResult = 0;
    e_->second->pendingError = 0;
    h_->pendingError = 0;
}

// A metafile opened inside a recorded picture is replayed with its OPEN
// DEVICE, which lends the replay a use of the emulator block until the
// matching CLOSE DEVICE.  However the replay ends (the driver refusing an
// element before or after that OPEN DEVICE, or memory failing at any
// allocation), the use goes back: the producer's end then frees the block,
// closes the driver, leaves no temporary file, and the next binding through
// the emulator is accepted.
TEST_F(BufferingTest, EveryWayOutOfAReplayGivesBackTheUsesItLent) {
    const auto red = rgbSpec(200, 0, 0);
    auto refuse = [this](int32_t refused) {
        driver_.onWrite = [this, refused](uint8_t *buffer, uint32_t) {
            int32_t code;
            std::memcpy(&code, buffer, sizeof code);
            driver_.writeResult = refused == 0 || code == refused ? 7 : 0;
        };
    };
    // One producer's life: a picture recorded (the driver's default words),
    // a metafile inside it whose end starts the replay, then the producer's
    // end; under `run`, its allocations fail during the replay only (none
    // without one).
    auto life = [&](const std::function<void()> &arm, twem_test::AllocationFailureRun *run) {
        bind();
        C_OpenDevice(h_, "m");
        if (arm) arm();
        C_BeginPic(h_, "p");
        C_BeginPicBody(h_);
        C_OpenDevice(h_, "inner");
        CSetLineColr(h_, red.data());
        writeCellArray();
        EXPECT_NE(e_->buffering.mode, EMUL_BUF_IDLE) << "recording";
        if (run != nullptr) run->arm();
        C_CloseDevice(h_);
        if (run != nullptr) run->disarm();
        EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
        EXPECT_EQ(e_->useCount, 1u) << "the replay kept a use";
        C_EndPic(h_);
        C_CloseDevice(h_);
        twemEmulatorHandlerSeam = saved_;
        C_Term(h_);
        C_CloseCGI(h_);
        h_ = nullptr;
        EXPECT_EQ(hEmulData, 0u) << "the emulator outlived its producer";
        EXPECT_EQ(lpEmulData, nullptr);
        const std::vector<int32_t> operations = driver_.operations();
        EXPECT_EQ(std::count(operations.begin(), operations.end(), CGI_OP_CLOSE), 1) << "the driver's close";
        EXPECT_EQ(filesIn(run != nullptr ? run->temporaryDirectory() : directory_), std::vector<std::string>{});
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";

        RecordingDriver next(CGI_DRIVER_KIND2);
        CGIHANDLE again = C_OpenCGI();
        EXPECT_EQ(C_Init(again, 0, 0, 0, 0, next.desc()), 0) << "a new binding through the emulator";
        C_Term(again);
        C_CloseCGI(again);
        driver_.ops.clear();
        driver_.onWrite = nullptr;
        driver_.writeResult = 0;
    };

    struct Case {
        const char *name;
        std::function<void()> arm;
    };
    const Case cases[] = {
        {"the driver refuses every element", [&] { refuse(0); }},
        {"the driver refuses the inner OPEN DEVICE", [&] { refuse(kOpenDevice); }},
        {"the driver refuses an element of the inner metafile", [&] { refuse(kLineColour); }},
        {"the driver takes everything", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        life(c.arm, nullptr);
        if (HasFailure()) return;
    }
    // Every allocation of the replay fails once.
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) { life(nullptr, &run); },
                                  {.scenarioArms = true});
}

// A recording whose element file cannot be opened (here: no memory for its
// stream) does not start: the picture goes to the driver as it comes,
// without what the recording would have sent ahead, and the producer is
// told.
TEST_F(BufferingTest, ARecordingThatCannotStartSendsThePictureAsItComesAndTellsTheProducer) {
    const uint32_t none = 0, asked = 0xFFFF;
    struct Case {
        const char *name;
        uint32_t word38, word39;
        bool failAtBody;  // the recording starts at BEGIN PICTURE BODY, else at BEGIN PICTURE
    };
    const Case cases[] = {
        {"pictures recorded", asked, none, false},
        {"bodies recorded", none, asked, true},
    };
    const auto red = rgbSpec(200, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bind([&c](CgiSupportBlock *block) {
            block->word[38] = c.word38;
            block->word[39] = c.word39;
        });
        C_OpenDevice(h_, "m");
        testing::internal::CaptureStdout();
        if (!c.failAtBody) twemFailAllocation(1);
        C_BeginPic(h_, "p");
        CSetColrSelMode(h_, 1);
        if (c.failAtBody) twemFailAllocation(1);
        C_BeginPicBody(h_);
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
        EXPECT_EQ(h_->pendingError, CGI_ERR_NO_MEMORY);
        CSetLineColr(h_, red.data());
        C_EndPic(h_);
        C_CloseDevice(h_);
        EXPECT_EQ(receivedCodes(), (std::vector<int32_t>{kOpenDevice, kBeginPicture, kBeginBody, kLineColour,
                                                         kEndPicture, kCloseDevice}));
        EXPECT_EQ(filesIn(directory_), std::vector<std::string>{});
        twemEmulatorHandlerSeam = saved_;
        C_Term(h_);
        C_CloseCGI(h_);
        h_ = nullptr;
        driver_.ops.clear();
    }
}

// INIT BUFFERING asks for the extent pass: only with parameter 1, at
// metafile depth 1, and once while the emulator block lives.  The pass
// records until CLOSE DEVICE (what it measures is shown by the extent
// tests).
TEST_F(BufferingTest, OnlyTheFirstInitBufferingAtTheOuterMetafileStartsTheExtentPass) {
    enum Step { Open, InitOne, InitTwo };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool starts;
    };
    const Case cases[] = {
        {"parameter 1 at metafile depth 1", {Open, InitOne}, true},
        {"another parameter", {Open, InitTwo}, false},
        {"a nested metafile", {Open, Open, InitOne}, false},
        {"outside a metafile", {InitOne}, false},
    };
    const auto red = rgbSpec(200, 0, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bind([](CgiSupportBlock *block) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
        });
        for (Step step : c.steps) {
            if (step == Open) C_OpenDevice(h_, "m");
            if (step == InitOne || step == InitTwo) C_InitBuffering(h_, step == InitOne ? 1 : 2);
        }
        EXPECT_EQ(e_->buffering.mode, c.starts ? EMUL_BUF_EXTENT_PASS : EMUL_BUF_IDLE);
        CSetLineColr(h_, red.data());
        EXPECT_EQ(received(kLineColour).size(), c.starts ? 0u : 1u);
        if (c.starts) {
            EXPECT_EQ(filesIn(directory_).size(), 1u) << "the element file alone";
            C_CloseDevice(h_);
            EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
            EXPECT_EQ(received(kLineColour).size(), 1u) << "replayed at CLOSE DEVICE";
            C_OpenDevice(h_, "again");
            C_InitBuffering(h_, 1);
            EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE) << "once while the block lives";
        }
        twemEmulatorHandlerSeam = saved_;
        C_Term(h_);
        C_CloseCGI(h_);
        h_ = nullptr;
        driver_.ops.clear();
    }
}

// No temporary directory: the recording ends at once and the elements go
// on live.
TEST_F(BufferingTest, WithoutATemporaryFileNothingIsRecorded) {
    bind();
    configure_(1, 1, (directory_ + "/missing").c_str());
    openBody();
    EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
    EXPECT_EQ(e_->buffering.files.elementFileName[0], 0);
    EXPECT_EQ(initbuf(EMUL_BUF_PICTURE_BODY), 1);
    EXPECT_EQ(e_->support->word[51], 0xFFFFFFFFu);
    C_EndPic(h_);
    C_CloseDevice(h_);
    EXPECT_EQ(receivedCodes(), (std::vector<int32_t>{kOpenDevice, kBeginPicture, kBeginBody, kEndPicture,
                                                     kCloseDevice}));
    configure_(1, 1, directory_.c_str());
}

// Every allocation that fails during a replay or while recording leaves no
// block and no file behind.
TEST_F(BufferingTest, EveryAllocationFailureLeavesNothingBehind) {
    bind();
    const auto red = rgbSpec(200, 0, 0);
    bool completed = false;
    for (uint32_t n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        C_OpenDevice(h_, "m");
        C_BeginPic(h_, "p");
        CSetColrSelMode(h_, 1);
        testing::internal::CaptureStdout();
        twemFailAllocation(n);
        C_BeginPicBody(h_);
        CSetLineColr(h_, red.data());
        writeCellArray();
        C_EndPic(h_);
        C_CloseDevice(h_);
        twemFailAllocation(0);
        completed = testing::internal::GetCapturedStdout().empty();
        EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
        ASSERT_EQ(filesIn(directory_), std::vector<std::string>{});
        h_->pendingError = 0;
        e_->second->pendingError = 0;
        e_->state = EMUL_STATE_NO_METAFILE;
    }
    EXPECT_TRUE(completed);
}

// The elements of the element file's records, in order (their bytes as the
// emulator received them).
std::vector<std::vector<uint8_t>> recordedElements(const std::vector<uint8_t> &file) {
    std::vector<std::vector<uint8_t>> elements;
    size_t at = 0;
    while (at + 6 <= file.size()) {
        uint32_t length = 0;
        std::memcpy(&length, file.data() + at, sizeof length);
        at += 6;
        if (length > file.size() - at) break;
        elements.emplace_back(file.begin() + long(at), file.begin() + long(at + length));
        at += length;
    }
    return elements;
}

constexpr int32_t kPolyline = 0x401;
constexpr uint32_t kLongPolyline = 32767;

// A polyline of n points whose first x names the metafile it belongs to.
std::vector<uint8_t> polylineOf(uint32_t n, int16_t metafile) {
    std::vector<std::pair<int16_t, int16_t>> points;
    points.reserve(n);
    for (uint32_t i = 0; i < n; ++i) points.emplace_back(i == 0 ? metafile : int16_t(i % 1000), int16_t(i % 777));
    return twem_test::intPointSlots(points);
}

// The bytes a file holds on disk (0 while a spooled file keeps them in memory).
int64_t bytesOnDisk(const char *name) {
    struct stat info{};
    return stat(name, &info) == 0 ? int64_t(info.st_size) : -1;
}

// Metafiles recorded one after another in the same temporary files, small
// ones kept in memory and large ones past the memory bound moved to the
// file, in either order: each replay gives the driver exactly the elements
// its own recording holds, none of an earlier one, and no file is left.
TEST_F(BufferingTest, EachRecordingReplaysItsOwnElementsInMemoryOrPastTheBound) {
    struct Case {
        const char *name;
        std::vector<uint32_t> polylines;  // points of each metafile's polylines
        std::vector<uint32_t> counts;     // polylines in each metafile
        bool endMidRecording;             // then the producer ends while a large picture is recorded
    };
    // Past the bound: about 40 MB of records of the longest polylines.
    const uint32_t pastBound = kEmSpoolMemoryBound / (kLongPolyline * 16) + 8;
    const Case cases[] = {
        {"two small pictures", {10, 10}, {3, 2}, false},
        {"a large picture, then a small one", {kLongPolyline, 10}, {pastBound, 4}, false},
        {"a small picture, then a large one, then a small one", {10, kLongPolyline, 10}, {5, pastBound, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bind();
        for (size_t m = 0; m < c.counts.size(); ++m) {
            SCOPED_TRACE(m);
            const auto metafile = int16_t(100 + m);
            const std::vector<uint8_t> points = polylineOf(c.polylines[m], metafile);
            driver_.ops.clear();
            openBody();
            for (uint32_t k = 0; k < c.counts[m]; ++k) CLine(h_, int16_t(c.polylines[m]), points.data());
            C_EndPic(h_);
            const std::vector<uint8_t> file = elementFile();
            const bool past = file.size() > kEmSpoolMemoryBound;
            EXPECT_EQ(past, c.polylines[m] == kLongPolyline);
            const int64_t onDisk = bytesOnDisk(e_->buffering.files.elementFileName);
            if (past) {
                EXPECT_GE(onDisk, int64_t(kEmSpoolMemoryBound)) << "the bytes moved to the file";
            } else {
                EXPECT_EQ(onDisk, 0) << "the bytes stay in memory";
            }
            std::vector<std::vector<uint8_t>> recorded;
            for (auto &element : recordedElements(file)) {
                int32_t code = 0;
                std::memcpy(&code, element.data(), sizeof code);
                if (code == kPolyline) recorded.push_back(std::move(element));
            }
            ASSERT_EQ(recorded.size(), c.counts[m]) << "the records of this metafile alone";
            C_CloseDevice(h_);
            EXPECT_EQ(e_->buffering.mode, EMUL_BUF_IDLE);
            EXPECT_EQ(filesIn(directory_), std::vector<std::string>{});
            const auto replayed = received(kPolyline);
            ASSERT_EQ(replayed.size(), recorded.size());
            for (size_t k = 0; k < replayed.size(); ++k) {
                ASSERT_EQ(replayed[k].size(), recorded[k].size());
                EXPECT_TRUE(std::equal(replayed[k].begin() + CGI_ELEMENT_HEADER_SIZE, replayed[k].end(),
                                       recorded[k].begin() + CGI_ELEMENT_HEADER_SIZE))
                    << "polyline " << k << " as recorded";
            }
        }
        // The producer's end in the middle of a recording past the bound
        // removes the file and frees what the recording kept.
        if (c.endMidRecording) {
            openBody();
            const std::vector<uint8_t> points = polylineOf(kLongPolyline, 1);
            for (uint32_t k = 0; k < pastBound; ++k) CLine(h_, int16_t(kLongPolyline), points.data());
            EXPECT_GT(bytesOnDisk(e_->buffering.files.elementFileName), 0);
        }
        twemEmulatorHandlerSeam = saved_;
        C_Term(h_);
        C_CloseCGI(h_);
        h_ = nullptr;
        EXPECT_EQ(filesIn(directory_), std::vector<std::string>{});
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
        driver_.ops.clear();
    }
}

// A recording whose bytes cannot be written to its file (here: a file size
// limit below the memory bound) replays nothing, answers 1 and still
// removes the file.  The recording runs in a child process, which alone
// has the limit.
TEST_F(BufferingTest, ARecordingItsFileCannotTakeReplaysNothingAndAnswersOne) {
    bind();
    const std::vector<uint8_t> points = polylineOf(kLongPolyline, 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
        openBody();
        const size_t before = driver_.writes().size();
        const uint32_t pastBound = kEmSpoolMemoryBound / (kLongPolyline * 16) + 8;
        for (uint32_t k = 0; k < pastBound; ++k) CLine(h_, int16_t(kLongPolyline), points.data());
        int failures = 0;
        if (termbuf() != 1) failures |= 1;
        if (driver_.writes().size() != before) failures |= 2;  // nothing replayed
        if (e_->buffering.mode != EMUL_BUF_IDLE) failures |= 4;
        if (!filesIn(directory_).empty()) failures |= 8;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answer, 2: replayed, 4: mode, 8: files left";
}

}  // namespace
