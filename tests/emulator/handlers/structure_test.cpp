// The picture and device structure handlers: the state word through a
// whole metafile (nested and stray pictures included), the delimiters the
// driver receives, what the second context is given at OPEN DEVICE, the
// lists that live for one picture or one device, the default character-set
// list, delimiters whose counted operand runs past the element, and every
// allocation failure of a picture.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "support/allocation_failures.h"
#include "support/metafile_host.h"

namespace {

using twem_test::Bytes;
using twem_test::counted;
using twem_test::record;

// Begin picture can also send other elements, such as the 0x10E character-set list, so the tests
// filter on this range before comparing what the driver got.
bool isDelimiter(int32_t code) { return code >= 0x000 && code <= 0x005; }

class StructureTest : public twem_test::MetafileHostTest {
protected:
    // Never 0 in these tests: one state is on the stack before any picture begins, so 1 means that
    // no picture is open.
    uint32_t savedStates() const { return qorListGetCount(&e_->stateStack); }
};

TEST(StructureTable, TheTableGivesEachStructureCodeItsHandler) {
    twem_test::expectHandlerRows({
        {0x000, "emd_noop"}, {0x001, "emd_opdv"},  {0x002, "emd_cldv"},
        {0x003, "emd_begp"}, {0x004, "emd_begpb"}, {0x005, "emd_endp"},
    });
}

// The steps share one emulator and run in order, so each row starts from the state, stack and
// hatches the row before left. A row moved or removed changes what the later rows should expect.
TEST_F(StructureTest, TheStateWordFollowsTheMetafileAndPicturesRestoreIt) {
    struct Step {
        const char *what;
        std::function<void(CGIHANDLE)> act;
        uint32_t state;
        std::vector<int32_t> delimiters;  // what the driver receives
        uint32_t saved;                   // states on the stack, initemul's included
        uint32_t hatches;                 // predefined hatches live in a picture body only
    };
    // State 1 is no metafile, 2 an open metafile, 4 a picture before its body and 8 a picture
    // body. Begin picture saves a state even where it is otherwise ignored, so that its end has
    // one to restore. The nested picture shows this: saved goes from 2 to 3 while the state stays
    // 8 and the driver gets nothing, the inner end returns to 2 saved, and the outer end returns
    // to 1 saved, state 2, and sends 0x005.
    const std::vector<Step> steps = {
        {"close before open", [](CGIHANDLE h) { C_CloseDevice(h); }, 1, {}, 1, 0},
        {"picture before open", [](CGIHANDLE h) { C_BeginPic(h, "p"); }, 1, {}, 2, 0},
        {"its body", [](CGIHANDLE h) { C_BeginPicBody(h); }, 1, {}, 2, 0},
        {"its end restores 1", [](CGIHANDLE h) { C_EndPic(h); }, 1, {}, 1, 0},
        {"open", [](CGIHANDLE h) { C_OpenDevice(h, "dev"); }, 2, {0x001}, 1, 0},
        {"open again", [](CGIHANDLE h) { C_OpenDevice(h, "dev"); }, 2, {}, 1, 0},
        {"stray end picture", [](CGIHANDLE h) { C_EndPic(h); }, 2, {}, 1, 0},
        {"body outside a picture", [](CGIHANDLE h) { C_BeginPicBody(h); }, 2, {}, 1, 0},
        {"picture", [](CGIHANDLE h) { C_BeginPic(h, "p"); }, 4, {0x003}, 2, 0},
        {"body", [](CGIHANDLE h) { C_BeginPicBody(h); }, 8, {0x004}, 2, 28},
        {"body again", [](CGIHANDLE h) { C_BeginPicBody(h); }, 8, {}, 2, 28},
        {"nested picture", [](CGIHANDLE h) { C_BeginPic(h, "inner"); }, 8, {}, 3, 28},
        {"nested body", [](CGIHANDLE h) { C_BeginPicBody(h); }, 8, {}, 3, 28},
        {"nested end keeps the outer body", [](CGIHANDLE h) { C_EndPic(h); }, 8, {}, 2, 28},
        {"end", [](CGIHANDLE h) { C_EndPic(h); }, 2, {0x005}, 1, 0},
        {"close", [](CGIHANDLE h) { C_CloseDevice(h); }, 1, {0x002}, 1, 0},
        {"stray end after close", [](CGIHANDLE h) { C_EndPic(h); }, 1, {}, 1, 0},
        {"open a second metafile", [](CGIHANDLE h) { C_OpenDevice(h, "dev"); }, 2, {0x001}, 1, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Marking before the act limits the comparison to what this one step sends; otherwise the
        // delimiters of earlier steps would be counted again.
        markDriver();
        s.act(h_);
        EXPECT_EQ(e_->state, s.state);
        EXPECT_EQ(receivedCodes(isDelimiter), s.delimiters);
        EXPECT_EQ(savedStates(), s.saved);
        EXPECT_EQ(qorListGetCount(&e_->lists.hatches), s.hatches);
    }
}

// The cases form one complete metafile in order, because a delimiter out of place is not
// forwarded. A name travels as a 32-bit length and its characters without a terminator: "plotter"
// is 7 and seven bytes. The other three delimiters carry no operands.
TEST_F(StructureTest, DelimitersReachTheDriverWithTheirNamesAndData) {
    struct Case {
        const char *what;
        std::function<void(CGIHANDLE)> act;
        int32_t code;
        Bytes operands;
    };
    const std::vector<Case> cases = {
        {"open device", [](CGIHANDLE h) { C_OpenDevice(h, "plotter"); }, 0x001, Bytes().u32(7).text("plotter")},
        {"begin picture", [](CGIHANDLE h) { C_BeginPic(h, "Pic"); }, 0x003, Bytes().u32(3).text("Pic")},
        {"begin picture body", [](CGIHANDLE h) { C_BeginPicBody(h); }, 0x004, Bytes()},
        {"end picture", [](CGIHANDLE h) { C_EndPic(h); }, 0x005, Bytes()},
        {"close device", [](CGIHANDLE h) { C_CloseDevice(h); }, 0x002, Bytes()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markDriver();
        c.act(h_);
        EXPECT_TRUE(c.operands.matches(operandsOf(c.code)));
    }
}

TEST_F(StructureTest, CountedOperandsRunningPastTheElementAreIgnoredWithAnError) {
    struct Case {
        const char *what;
        int32_t code;
        uint32_t state;
        Bytes rec;
    };
    // Each state is one in which a well-formed element would be obeyed, so the refusal comes from
    // the count alone. In the first case the element holds 6 bytes, 4 for the count and 2 of text,
    // while the count asks for 3. With 0xFFFFFFFF, adding the 4 count bytes in 32 bits wraps to 3,
    // which would seem to fit into 6. The last element is shorter than the count itself.
    const std::vector<Case> cases = {
        {"open device", 0x001, 1, record(0x001, 6).u32(3).text("ab")},
        {"begin picture", 0x003, 2, record(0x003, 6).u32(0xFFFFFFFFu).text("ab")},
        {"no-op", 0x000, 8, record(0x000, 5).u32(2).text("a")},
        {"no count at all", 0x001, 1, record(0x001, 2).text("ab")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The state is assigned rather than reached through the handlers, so the stack does not
        // move with it; its depth is read here and compared afterwards.
        e_->state = c.state;
        const uint32_t saved = savedStates();
        markDriver();
        run(c.rec);
        EXPECT_EQ(takeError(h_), CGI_ERR_BAD_OPERAND);
        EXPECT_EQ(e_->state, c.state) << "no state change";
        EXPECT_EQ(savedStates(), saved);
        EXPECT_TRUE(received().empty());
    }
    // No device was opened to reach the assigned states, so the starting state is put back
    // whichever case ran last.
    e_->state = EMUL_STATE_NO_METAFILE;
}

TEST_F(StructureTest, NoOpDataLongerThanACountCanCarryIsRefused) {
    // The count agrees with the element's length, so the bounds check alone would accept it. It is
    // above 32767, the largest signed 16-bit value, and would turn into -25536 if cut to that
    // size.
    const uint32_t n = 40000;
    Bytes rec = record(0x000, 4 + n).u32(n).zeros(n);
    e_->state = EMUL_STATE_PICTURE_BODY;
    markDriver();
    run(rec);
    EXPECT_EQ(takeError(h_), CGI_ERR_BAD_OPERAND);
    EXPECT_TRUE(received().empty()) << "never sent with a wrapped count";
    e_->state = EMUL_STATE_NO_METAFILE;
}

TEST_F(StructureTest, OpenDeviceAsksWhetherTheDriverDraws3DAndLocksIntegerVdc) {
    struct Case {
        const char *what;
        uint32_t word76;
        int16_t producerVdcType;
        uint32_t draws3D;
        uint32_t lock;
    };
    // The bits of word 76 line up with the state values: 0x2 covers the open metafile, while 0xC
    // is 4 | 8, the picture and its body. Opening enters state 2, so 0xC gives 0 here. The lock
    // follows the producer's VDC type alone: type 0, integer, sets it.
    const Case cases[] = {
        {"no 3D, integer VDC", 0, 0, 0, 1},
        {"3D in the metafile state, real VDC", 0x2, 1, 1, 0},
        {"3D only inside pictures", 0xC, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e_->support->word[76] = c.word76;
        // Cleared so that the value checked below comes from this open and not from the previous
        // case.
        e_->second->vdcExtentLock = 0;
        CSetVDCType(h_, c.producerVdcType);  // no metafile yet: only the producer keeps it
        C_OpenDevice(h_, "dev");
        EXPECT_EQ(e_->flags3D.driverDoes3D, c.draws3D);
        EXPECT_EQ(e_->second->vdcExtentLock, c.lock);
        // An open in an open metafile is ignored, so the next case needs the device closed first.
        C_CloseDevice(h_);
    }
}

TEST_F(StructureTest, PictureListsEndWithThePictureAndDeviceListsWithTheDevice) {
    C_OpenDevice(h_, "dev");
    C_BeginPic(h_, "p");
    EXPECT_EQ(qorListGetCount(&e_->lists.hatches), 0u);
    C_BeginPicBody(h_);
    EXPECT_EQ(qorListGetCount(&e_->lists.hatches), 28u) << "predefined hatches for the body";

    CgiDirectColour red{};
    red.component[0].u32 = 200;
    // The colour is added through the second context but is counted in the emulator's own picture
    // palette.
    AddColr(e_->second, &red);
    EXPECT_EQ(e_->palettes.picture.count, 1u);
    struct Case {
        const char *what;
        uint8_t chartFlags;
        uint32_t paletteAfter;
    };
    // The keeping case has to come first: the single colour is added once, before the loop, and
    // the second case needs it still there to show that it is dropped.
    const Case cases[] = {
        {"chart remapping keeps the palette for the chart", 0x4, 1},
        {"otherwise the palette goes with the picture", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        h_->chartFlags = c.chartFlags;
        C_EndPic(h_);
        // Cleared at once so that the flag affects this end picture and not the picture begun
        // below.
        h_->chartFlags = 0;
        EXPECT_EQ(qorListGetCount(&e_->lists.hatches), 0u);
        EXPECT_EQ(e_->palettes.picture.count, c.paletteAfter);
        // Gives the next case a picture to end. After the last case it leaves a body open, which
        // the close device checks below start from.
        C_BeginPic(h_, "p");
        C_BeginPicBody(h_);
    }

    // A colour table taken in the body and the fonts sent stay until the
    // outermost CLOSE DEVICE, which also ends the pending inserted object.
    const CgiIntSlot start{};
    CgiDirectColour colour{};
    colour.component[0].u32 = 1;
    CSetColrTable(h_, &start, 1, &colour);
    AddFont(nullptr, "Times");
    qorListPrepend(&e_->insertedObjects, 7, 48, qorPtrGlobalAlloc(48));
    // With two users, the close takes the inserted objects away but leaves the state, the colour
    // table and the font in place. The later checks for 1 were placed after this close to show
    // that.
    e_->useCount = 2;
    C_CloseDevice(h_);
    EXPECT_EQ(e_->state, EMUL_STATE_PICTURE_BODY) << "a second user holds the device";
    EXPECT_EQ(qorListGetCount(&e_->insertedObjects), 0u) << "whatever the state";
    e_->useCount = 1;
    // Assigned in place of ending the picture, so that the next close is obeyed as the outermost
    // one.
    e_->state = EMUL_STATE_METAFILE;
    EXPECT_EQ(e_->colourTables.depth, 1u);
    EXPECT_EQ(e_->fontTable.count, 1u);
    C_CloseDevice(h_);
    EXPECT_EQ(e_->state, EMUL_STATE_NO_METAFILE);
    EXPECT_EQ(e_->colourTables.depth, 0u);
    EXPECT_EQ(e_->fontTable.count, 0u);
    EXPECT_EQ(e_->fontTable.names, nullptr);
    // The picture left open: its state is dropped with the stack at the end.
}

TEST_F(StructureTest, APictureBegunInASegmentPopsNoTransformItDidNotMap) {
    // A recording handler stands in for the pop-transform row.  A picture
    // that maps no inserted object writes no pop, stored or not, and the
    // transform in force stays (the pop of a mapped picture is stored with
    // its segment: the segment tests).
    static std::vector<uint32_t> popped;
    // The vector is static because the replacement handler is a lambda without captures, as a
    // plain function pointer needs, and so cannot reach a local variable. Being static it outlives
    // a run, hence the clearing.
    popped.clear();
    std::array<EmulFuncEntry, kEmulFuncRows> rows{};
    const EmulHandlerTable saved = twemEmulatorHandlerSeam;
    // The table is copied row by row and only the row for 0x5F7 gets another handler, so the other
    // elements are handled as usual.
    for (uint32_t i = 0; i < saved.count; ++i) {
        rows[i] = saved.rows[i];
        if (rows[i].code == 0x5F7)
            rows[i].handler = [](CgiElementBuffer *element) {
                popped.push_back(static_cast<uint32_t>(element->code));
                return element;
            };
    }
    // From here the emulator's table points into a local array, so the saved table must be put
    // back before the test returns. The checks in between are EXPECTs, which do not leave the
    // function on failure.
    twemEmulatorHandlerSeam = {rows.data(), saved.count};
    // One transform is in force, so an unwanted pop would show as a count of 0.
    TranStackPushEye2D(&e_->tranStack);
    for (uint32_t state : {0x400u, 0x800u, 0x1000u, uint32_t(EMUL_STATE_NO_METAFILE)}) {
        SCOPED_TRACE(state);
        popped.clear();
        e_->state = state;
        markDriver();
        C_BeginPic(h_, "in segment");
        C_EndPic(h_);
        EXPECT_EQ(e_->state, state);
        EXPECT_TRUE(popped.empty());
        EXPECT_EQ(TranStackGetCount(&e_->tranStack), 1u);
        EXPECT_TRUE(receivedCodes(isDelimiter).empty());
    }
    TranStackDestroy(&e_->tranStack);
    twemEmulatorHandlerSeam = saved;
    e_->state = EMUL_STATE_NO_METAFILE;
}

TEST_F(StructureTest, TheDefaultCharacterSetListIsSentOnceToADriverThatTakesLists) {
    C_OpenDevice(h_, "dev");
    markDriver();
    C_BeginPic(h_, "p");
    Bytes expected;
    const char *names[] = {"WINDOWS-ANSI", "WINDOWS-DEFAULT", "WINDOWS-SYMBOL", "SHIFT-JIS", "HANGEUL",
                           "CHINESEBIG5",  "WINDOWS-OEM",     "GB2312",         "PDF_CID"};
    for (const char *name : names) {
        // The type sits on a 2-byte boundary and the counted name on a 4-byte one. In the first
        // entry the type takes bytes 0 and 1, bytes 2 and 3 are padding, and the name's count
        // starts at 4. Names of odd length, such as SHIFT-JIS, are why the type needs padding too.
        expected.padTo(2).i16(4).padTo(4);
        counted(expected, name);
    }
    EXPECT_TRUE(expected.matches(operandsOf(0x10E)));
    EXPECT_EQ(e_->charSets.count, 9u);
    EXPECT_EQ(e_->charSets.listSent, 1u);
    EXPECT_EQ(DefCharSetList[3].type, 4);
    EXPECT_STREQ(DefCharSetList[3].name, "SHIFT-JIS");

    // The first picture is completed so that the second is not nested: a nested picture sends
    // nothing, and the check below would then prove nothing about the list.
    C_BeginPicBody(h_);
    C_EndPic(h_);
    markDriver();
    C_BeginPic(h_, "second");
    EXPECT_TRUE(received([](int32_t code) { return code == 0x10E; }).empty()) << "sent once";
}

TEST_F(StructureTest, ADriverTakingSetsOneAtATimeGetsNoListAndTheDefaultsStayLoaded) {
    struct Case {
        const char *what;
        uint32_t word95;
        uint32_t count;  // entries loaded at each picture
    };
    const Case cases[] = {
        {"sets negotiated, list emulated", 0x1, 9},
        {"sets negotiated in the metafile state", 0x2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        e_->support->word[95] = e_->second->support->word[95] = c.word95;
        C_OpenDevice(h_, "dev");
        for (int picture = 0; picture < 2; ++picture) {
            // Emptied before each picture, so a count of 9 shows that this picture loaded the
            // defaults again rather than finding the previous ones.
            e_->charSets.count = 0;
            markDriver();
            C_BeginPic(h_, "p");
            EXPECT_EQ(e_->charSets.count, c.count);
            EXPECT_EQ(e_->charSets.listSent, 0u);
            EXPECT_TRUE(received([](int32_t code) { return code == 0x10E; }).empty());
            C_EndPic(h_);
        }
        C_CloseDevice(h_);
    }
}

TEST_F(StructureTest, EveryAllocationFailureOfAPictureLeavesTheStateRightAndLeaksNothing) {
    C_OpenDevice(h_, "dev");
    uint32_t failures = 0;
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            // The default list, once sent, stays: each pass tries its
            // allocations again.
            e_->charSets.listSent = 0;
            // Taken before the failure is armed; the picture must give back all it allocated,
            // whether or not an allocation failed on the way.
            const uint32_t live = twemLiveBlocks();
            // Armed around the three picture calls alone, so that the failure falls in them and
            // not in the checks.
            run.arm();
            C_BeginPic(h_, "p");
            C_BeginPicBody(h_);
            C_EndPic(h_);
            run.disarm();
            EXPECT_EQ(e_->state, EMUL_STATE_METAFILE);
            EXPECT_EQ(savedStates(), 1u);
            EXPECT_EQ(twemLiveBlocks(), live);
            // Either context may hold the error of a failed allocation, so both are read before
            // the next pass.
            takeError(h_);
            takeError(e_->second);
            if (run.reached()) ++failures;
        },
        {.scenarioArms = true});
    // Without this the test would also pass if no allocation had ever been made to fail.
    EXPECT_GT(failures, 0u);
}

}  // namespace
