// The emulator's element dispatch: every code finds its row, the first font
// list of a metafile level is taken and later ones dispatched, the first
// colour table of a picture is taken and still dispatched, inquiries are
// answered through the reply buffer, unknown codes produce nothing, the
// real driver's pending error comes back with every element, and the depth
// levels stay inside their flags.  Recording handlers are installed through
// the handler-table seam.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace {


// Checks dispatch by sending hand-built elements through dd_emul32 and dd_emul and watching which
// recorder runs. The fixture copies the installed handler table, gives each row a recorder that
// knows its own index, and swaps the copy in when a test calls installRecorders. Recorders append
// to the shared call list and then run an optional hook, through which a test plays the part of a
// handler. Tests then compare the call list, the returned value and the emulator's own state.
// Teardown has to put the original table back, because the swapped one lives inside the fixture.
struct ExpectedRow {
    uint32_t code;
    const char *name;
};

// The handler table as the element list of the emulator gives it.
constexpr ExpectedRow kExpectedRows[] = {
    {0x003, "emd_begp"},
    {0x004, "emd_begpb"},
    {0x005, "emd_endp"},
    {0x006, "emd_begseg"},
    {0x007, "emd_endseg"},
    {0x00D, "emd_begpr"},
    {0x00E, "emd_endpr"},
    {0x0FA, "emd_begpt"},
    {0x0F9, "emd_endpt"},
    {0x008, "emd_begf"},
    {0x009, "emd_endf"},
    {0x011, "emd_begctp"},
    {0x012, "emd_endctp"},
    {0x0FC, "emd_beggrp"},
    {0x0FB, "emd_endgrp"},
    {0x000, "emd_noop"},
    {0x001, "emd_opdv"},
    {0x002, "emd_cldv"},
    {0x0F8, "emd_beg3d"},
    {0x0F7, "emd_end3d"},
    {0x0F6, "emd_begvw"},
    {0x0F5, "emd_endvw"},
    {0x0F4, "emd_init3d"},
    {0x0F3, "emd_begpat"},
    {0x0F2, "emd_endpat"},
    {0x101, "emd_mfver"},
    {0x102, "emd_mfdsc"},
    {0x103, "emds_v"},
    {0x104, "emds_ip"},
    {0x105, "emds_rp"},
    {0x106, "emds_ixp"},
    {0x107, "emds_cp"},
    {0x108, "emds_cixp"},
    {0x109, "emds_mcix"},
    {0x10A, "emds_cvlx"},
    {0x1F8, "emds_cvldx"},
    {0x10B, "emd_mfel"},
    {0x10C, "emd_begdr"},
    {0x1FA, "emd_enddr"},
    {0x10D, "emds_fl"},
    {0x10E, "emds_chsl"},
    {0x10F, "emds_chc"},
    {0x2FC, "emds_fsm"},
    {0x206, "emds_dvwn"},
    {0x207, "emds_bgc"},
    {0x208, "emds_dvvp"},
    {0x209, "emds_vpsm"},
    {0x202, "emds_csm"},
    {0x211, "emds_letd"},
    {0x213, "emds_gpd"},
    {0x212, "emds_hsd"},
    {0x20A, "emds_vpm"},
    {0x20B, "emds_lnr"},
    {0x20C, "emds_mkr"},
    {0x20D, "emds_txr"},
    {0x20E, "emds_flr"},
    {0x20F, "emds_edr"},
    {0x203, "emds_lws"},
    {0x204, "emds_mss"},
    {0x205, "emds_ews"},
    {0x2F9, "emds_chsm"},
    {0x2F8, "emds_bgstyle"},
    {0x2F7, "emds_vor"},
    {0x2F6, "emds_vmp"},
    {0x2F5, "emds_dvwn3d"},
    {0x2F4, "emds_vorm"},
    {0x2F3, "emds_pca"},
    {0x30A, "emd_clf"},
    {0x301, "emds_vip"},
    {0x302, "emds_vrp"},
    {0x303, "emds_axc"},
    {0x304, "emds_tran"},
    {0x305, "emds_clpr"},
    {0x306, "emds_clip"},
    {0x311, "emds_pri"},
    {0x3FF, "emds_ptid"},
    {0x3FD, "emds_popt"},
    {0x3FE, "emds_ptw"},
    {0x312, "emds_gtpm"},
    {0x30B, "emd_spa"},
    {0x30C, "emd_rpa"},
    {0x313, "emds_ml"},
    {0x3FC, "emds_tpa"},
    {0x3FB, "emd_nfc"},
    {0x3FA, "emd_initb"},
    {0x401, "emd_pl"},
    {0x402, "emd_dpl"},
    {0x403, "emd_pm"},
    {0x4E8, "emd_pm3d"},
    {0x407, "emd_pg"},
    {0x408, "emd_pgs"},
    {0x40A, "emd_gdp"},
    {0x40B, "emd_rect"},
    {0x40C, "emd_circ"},
    {0x40D, "emd_ca3"},
    {0x40E, "emd_ca3c"},
    {0x40F, "emd_cac"},
    {0x410, "emd_cacc"},
    {0x411, "emd_ellip"},
    {0x4F6, "emd_ea3"},
    {0x412, "emd_ea"},
    {0x413, "emd_eac"},
    {0x418, "emd_nubs"},
    {0x419, "emd_nurbs"},
    {0x404, "emd_tx"},
    {0x405, "emd_rtx"},
    {0x406, "emd_atx"},
    {0x409, "emd_ca"},
    {0x41E, "emd_insobj"},
    {0x4F1, "emd_hld"},
    {0x4E6, "emd_insobj3d"},
    {0x4F0, "emd_vtx3d"},
    {0x4EF, "emd_pl3d"},
    {0x4EE, "emd_ellip3d"},
    {0x4ED, "emd_circ3d"},
    {0x4EC, "emd_vtxind"},
    {0x4EB, "emd_ca3_3d"},
    {0x4EA, "emd_nurbs3D"},
    {0x4E9, "emd_polyspline3d"},
    {0x4E7, "emd_cadray"},
    {0x4E5, "emd_ea3d"},
    {0x4E4, "emd_cvp3d"},
    {0x4E3, "emd_wts"},
    {0x501, "emds_lni"},
    {0x502, "emds_ln"},
    {0x503, "emds_lw"},
    {0x504, "emds_plc"},
    {0x505, "emds_mki"},
    {0x506, "emds_mk"},
    {0x507, "emds_mksz"},
    {0x508, "emds_pmc"},
    {0x509, "emds_txi"},
    {0x50A, "emds_txfi"},
    {0x513, "emds_chsi"},
    {0x514, "emds_achsi"},
    {0x50B, "emds_txpr"},
    {0x50C, "emds_chxp"},
    {0x50D, "emds_chsp"},
    {0x50E, "emds_txc"},
    {0x50F, "emds_chh"},
    {0x510, "emds_chup"},
    {0x536, "emds_shtx"},
    {0x511, "emds_txp"},
    {0x512, "emds_txal"},
    {0x515, "emds_fai"},
    {0x516, "emds_fais"},
    {0x517, "emds_fac"},
    {0x518, "emds_fahi"},
    {0x519, "emds_fapi"},
    {0x51A, "emds_edi"},
    {0x51B, "emds_e"},
    {0x51C, "emds_ew"},
    {0x51D, "emds_ec"},
    {0x51E, "emds_evis"},
    {0x51F, "emds_farp"},
    {0x520, "emds_pt"},
    {0x521, "emds_psz"},
    {0x522, "emds_ct"},
    {0x52B, "emds_iid"},
    {0x534, "emds_gpds"},
    {0x57A, "emds_go"},
    {0x57B, "emds_ge"},
    {0x57C, "emds_ga"},
    {0x57D, "emds_gd"},
    {0x57E, "emds_gs"},
    {0x5FD, "emds_txf"},
    {0x5FC, "emds_curpos"},
    {0x5FB, "emds_cpmode"},
    {0x5F9, "emds_tmat2d"},
    {0x5F8, "emds_tmat3d"},
    {0x5F5, "emds_ttrn2d"},
    {0x5F4, "emds_ttrn3d"},
    {0x5F3, "emds_trot2d"},
    {0x5F2, "emds_trot3d"},
    {0x5F1, "emds_tscl2d"},
    {0x5F0, "emds_tscl3d"},
    {0x5F7, "emds_ptrn"},
    {0x5F6, "emds_ctrn"},
    {0x5EF, "emds_vwst"},
    {0x5EE, "emds_extr"},
    {0x5EB, "emds_rmat"},
    {0x5EA, "emds_objat"},
    {0x5ED, "emds_fw"},
    {0x5E8, "emds_fwi"},
    {0x5EC, "emds_cnm"},
    {0x5E9, "emds_tsmk"},
    {0x5E7, "emds_chmp"},
    {0x5E6, "emds_chmpi"},
    {0x5E5, "emds_dsm"},
    {0x5E4, "emds_dssp"},
    {0x5E3, "emds_cset"},
    {0x5E2, "emds_sfat"},
    {0x5E1, "emds_cspm"},
    {0x5E0, "emds_ruls"},
    {0x5DF, "emds_silm"},
    {0x601, "emd_esc"},
    {0x649, "emd_begeff"},
    {0x650, "emd_endeff"},
    {0x652, "emd_begdata"},
    {0x653, "emd_data"},
    {0x654, "emd_enddata"},
    {0x658, "emd_begsym"},
    {0x659, "emd_endsym"},
    {0x660, "emd_beglay"},
    {0x661, "emd_endlay"},
    {0x655, "emds_bkgstyle"},
    {0x662, "emds_lvis"},
    {0x627, "emds_lnct"},
    {0x628, "emds_lnjt"},
    {0x629, "emds_ejt"},
    {0x646, "emds_lcatt"},
    {0x651, "emds_lest"},
    {0x664, "emds_txof"},
    {0x611, "emds_txulm"},
    {0x612, "emds_txscm"},
    {0x613, "emds_txshm"},
    {0x620, "emds_chm"},
    {0x657, "emds_fm"},
    {0x656, "emds_EPSmode"},
    {0x6FC, "emdq_txx"},
    {0x0FE, "emd_begbtr"},
    {0x0FD, "emd_endbtr"},
    {0x4F8, "emd_btx"},
    {0x550, "emds_btrm"},
    {0x551, "emds_btre"},
    {0x552, "emds_btra"},
    {0x553, "emds_btpha"},
    {0x554, "emds_btpva"},
    {0x555, "emds_btlf"},
    {0x560, "emds_btpsp"},
    {0x561, "emds_btpin"},
    {0x562, "emds_btptb"},
    {0x563, "emds_btpb"},
    {0x564, "emds_btpbl"},
    {0x565, "emds_btplha"},
    {0x566, "emds_btplva"},
    {0x567, "emds_btlsp"},
    {0x568, "emds_btpww"},
    {0x570, "emds_btadv"},
    {0x571, "emds_btwsp"},
    {0x572, "emds_btel"},
    {0x701, "emd_msg"},
    {0x702, "emd_apd"},
    {0x801, "emd_cpyseg"},
    {0x8FD, "emd_cpyseg3d"},
    {0x8FE, "emdq_curp"},
    {0x8FF, "emdq_ioe"},
    {0x901, "emd_pa"},
    {0x906, "emds_dm"},
    {0xF02, "emd_popes"},
};
// Compared with the installed table's count, so a row added there but not listed here fails the
// test as surely as a missing one.
constexpr uint32_t kRows = sizeof kExpectedRows / sizeof kExpectedRows[0];

// Recording handlers, one per row of the installed table.
struct HandlerCall {
    // Index compiled into the recorder that ran, so it shows which slot was reached independently
    // of the code the element carried.
    uint32_t row;
    uint32_t code;
};
// Kept at namespace scope because a handler receives only the element and has no other route back
// to the test. SetUp empties it, and tests clear it again where earlier elements would spoil a
// count.
std::vector<HandlerCall> calls;
// Runs inside the dispatch, after the call is recorded. Tests store lambdas that capture locals by
// reference, so a hook must be replaced or reset before those locals go out of scope and another
// element is sent.
std::function<void(uint32_t row, CgiElementBuffer *)> onHandle;

// Each row gets its own instantiation, so the function itself carries the row number. The element
// is returned unchanged.
template <uint32_t N>
CgiElementBuffer *recordingHandler(CgiElementBuffer *element) {
    calls.push_back({N, static_cast<uint32_t>(element->code)});
    if (onHandle) onHandle(N, element);
    return element;
}

// Expands the sequence 0, 1, 2 and so on into one recorder address per index, so entry i of the
// array is the recorder that reports row i.
template <uint32_t... N>
constexpr auto handlers(std::integer_sequence<uint32_t, N...>) {
    return std::array<EmulHandler, sizeof...(N)>{&recordingHandler<N>...};
}
const auto kHandlers = handlers(std::make_integer_sequence<uint32_t, kEmulFuncRows>{});

class DispatchTest : public twem_test::EmulatorBinding {
protected:
    // The callback is set in the constructor because googletest runs that before SetUp, so it is
    // already in place when the base class sets up.
    DispatchTest() {
        // A driver that takes direct colour and fonts by name: nothing is
        // recorded, so every element meets its handler at once.
        supportWords = [](CgiSupportBlock *block, uint8_t *) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
        };
    }
    void SetUp() override {
        EmulatorBinding::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the setup below would carry on with a half-built binding.
        if (HasFatalFailure()) return;
        // Copies the row pointer and count, not the rows themselves. The library's own table is
        // never written to, so restoring this value undoes the swap completely.
        saved_ = twemEmulatorHandlerSeam;
        for (uint32_t i = 0; i < saved_.count; ++i) {
            rows_[i] = saved_.rows[i];
            // Only the handler changes. Code and name stay as they were, so a lookup lands on the
            // same index in both tables.
            rows_[i].handler = kHandlers[i];
        }
        calls.clear();
        onHandle = nullptr;
    }
    void TearDown() override {
        // Restored before the base teardown, so anything dispatched from there on no longer meets
        // the recorders or the fixture's rows.
        twemEmulatorHandlerSeam = saved_;
        onHandle = nullptr;
        EmulatorBinding::TearDown();
    }
    // Separate from SetUp so that a test can first exercise the library's own handlers. The seam
    // then points into this fixture object, which must outlive its use.
    void installRecorders() { twemEmulatorHandlerSeam = {rows_.data(), saved_.count}; }
    // Sends one element without operands and returns what dd_emul32 answers. A caller expecting a
    // reply passes its own buffer, which needs room for the header and for the whole reply, since
    // the reply is written over the element from byte 0.
    int32_t send(uint32_t code, std::vector<uint8_t> *buffer = nullptr) {
        std::vector<uint8_t> local(CGI_ELEMENT_HEADER_SIZE + 8, 0);
        std::vector<uint8_t> &b = buffer ? *buffer : local;
        int32_t signedCode = static_cast<int32_t>(code);
        const uint32_t noOperands = 0;
        std::memcpy(b.data(), &signedCode, sizeof signedCode);
        std::memcpy(b.data() + sizeof signedCode, &noOperands, sizeof noOperands);
        // The stated length is the header alone even when the caller's buffer is larger, so the
        // extra room is never taken for operands.
        return dd_emul32(hEmulData, CGI_OP_WRITE, b.data(), CGI_ELEMENT_HEADER_SIZE);
    }
    std::vector<uint32_t> handledCodes() const {
        std::vector<uint32_t> codes;
        for (const HandlerCall &c : calls) codes.push_back(c.code);
        return codes;
    }
    // Searches the saved table, not the installed one, so the answer is the same before and after
    // the swap. UINT32_MAX means no such code and must not be used as an index.
    uint32_t rowOf(uint32_t code) const {
        for (uint32_t i = 0; i < saved_.count; ++i) {
            if (saved_.rows[i].code == code) return i;
        }
        return UINT32_MAX;
    }

    EmulHandlerTable saved_{};
    // Backing storage for the swapped table. It has kEmulFuncRows entries, and the copy loop in
    // SetUp relies on the installed count not exceeding that.
    std::array<EmulFuncEntry, kEmulFuncRows> rows_{};
};

// Runs in two passes: first with the library's handlers, to check names, lookup and the no-handler
// path, then with the recorders, to check that lookup follows the swapped table.
TEST_F(DispatchTest, EveryCodeFindsItsRow) {
    ASSERT_EQ(saved_.count, kRows);
    for (const ExpectedRow &row : kExpectedRows) {
        SCOPED_TRACE(row.name);
        uint32_t at = rowOf(row.code);
        ASSERT_NE(at, UINT32_MAX);
        EXPECT_STREQ(saved_.rows[at].name, row.name);
        // A row whose handler is not written yet takes the no-handler path,
        // except the first font list of the level, which is taken before.
        const EmulHandler own = saved_.rows[at].handler;
        EXPECT_EQ(getemulfunc(row.code), own);
        // Cleared before each element so that the value read afterwards belongs to this code and
        // not to an earlier row.
        e_->passThroughMark = 0;
        EXPECT_EQ(send(row.code), 0);
        if (own == nullptr) {
            EXPECT_EQ(e_->passThroughMark, row.code == 0x10D ? 0 : 1);
        }
    }

    // What the library's own handlers sent the driver is theirs to test.
    driver_.ops.clear();
    installRecorders();
    for (const ExpectedRow &row : kExpectedRows) {
        SCOPED_TRACE(row.name);
        // Indexing with rowOf is sound here because the first pass has already stopped the test if
        // any listed code had no row.
        EXPECT_EQ(getemulfunc(row.code), kHandlers[rowOf(row.code)]);
    }
    EXPECT_EQ(getemulfunc(0x523), nullptr);
    // The low twelve bits are 0x401, a listed code, so a lookup that masked the value would
    // wrongly find emd_pl.
    EXPECT_EQ(getemulfunc(0xFFFFF401), nullptr) << "codes compare as 32-bit words";

    // An element written by the producer reaches its handler.
    C_OpenDevice(h_, "x");
    // Fatal on purpose, since the next line reads the first entry.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].row, rowOf(0x001));
    EXPECT_TRUE(driver_.writes().empty());
}

// Walks one sequence of opens, closes and font lists, checking after each step whether a recorder
// ran. The steps depend on each other, as each level remembers whether its list was taken.
TEST_F(DispatchTest, FirstFontListOfALevelIsTakenAndLaterOnesDispatched) {
    installRecorders();
    struct Step {
        uint32_t code;
        bool dispatched;
    };
    const Step steps[] = {
        {0x001, true},  {0x10D, false}, {0x10D, true},   // first taken, second dispatched
        {0x001, true},  {0x10D, false},                  // a nested metafile level captures its own
        {0x002, true},  {0x10D, true},                   // back at the outer level: already captured
        {0x002, true},  {0x001, true},  {0x10D, false},  // closed and opened again: captured again
    };
    // A non-zero error makes the two outcomes distinguishable by return value: a dispatched
    // element brings back 5, a taken font list 0.
    e_->second->pendingError = 5;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.code);
        size_t before = calls.size();
        int32_t result = send(step.code);
        EXPECT_EQ(calls.size() - before, step.dispatched ? 1u : 0u);
        EXPECT_EQ(result, step.dispatched ? 5 : 0) << "a taken font list answers 0";
    }
    // Being taken is not the same as having no handler: none of the steps, including the taken
    // lists, left the pass-through mark set.
    EXPECT_EQ(e_->passThroughMark, 0);
}

// Unlike a font list, the first colour table sets its level's flag and still reaches the handler,
// so all three elements appear in the call list.
TEST_F(DispatchTest, FirstColourTableOfAPictureIsTakenAndStillDispatched) {
    installRecorders();
    for (uint32_t code : {0x004u, 0x522u, 0x522u}) send(code);
    EXPECT_EQ(handledCodes(), (std::vector<uint32_t>{0x004, 0x522, 0x522}));
    EXPECT_EQ(e_->colourTables.level, 1u);
    EXPECT_EQ(e_->colourTables.pushedAtDepth[1], 1);
    send(0x004);
    // The second 0x004 moves from level 1 to level 2, and the flag checked is the one for that new
    // level.
    EXPECT_EQ(e_->colourTables.pushedAtDepth[2], 0) << "a new picture level starts uncaptured";
}

TEST_F(DispatchTest, InquiriesAreAnsweredThroughTheReplyBuffer) {
    installRecorders();
    EmulWorkBuffer &reply = e_->work[EMUL_REPLY_BUFFER];
    ASSERT_NE(reply.data, nullptr);
    const uint32_t capacity = reply.capacity;
    struct Case {
        uint32_t code;
        uint32_t replyLength;
        uint32_t copied;  // a reply longer than the reply buffer is cut to it
    };
    // The third case states 50 bytes more than the reply buffer holds, so only capacity bytes may
    // be copied out. The others fit and are copied in full.
    const Case cases[] = {{0x6FC, 24, 24}, {0x8FE, 40, 40}, {0x8FF, capacity + 50, capacity}, {0xF02, 12, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Set to a recording mode beforehand so that both the switch to idle around the handler
        // and the return to picture mode can be seen.
        e_->buffering.mode = EMUL_BUF_PICTURE;
        uint8_t modeSeen = 0xFF;
        // Stands in for a real inquiry handler: it fills the reply buffer and states how many of
        // those bytes are the answer.
        onHandle = [&](uint32_t, CgiElementBuffer *) {
            modeSeen = e_->buffering.mode;
            // The whole buffer is filled, not just the stated length, so copying too much would
            // show. The pattern runs 1, 8, 15 and wraps at 256, which also exposes a shifted copy.
            for (uint32_t i = 0; i < capacity; ++i) reply.data[i] = static_cast<uint8_t>(i * 7 + 1);
            e_->replyLength = c.replyLength;
        };
        // The 100 spare bytes exceed the 50 byte excess of the longest case, so an uncut reply
        // would overwrite 0xEE filler inside the vector, where the check below finds it.
        std::vector<uint8_t> buffer(capacity + 100, 0xEE);
        EXPECT_EQ(send(c.code, &buffer), 0);
        EXPECT_EQ(modeSeen, EMUL_BUF_IDLE) << "answered at once, not recorded";
        EXPECT_EQ(e_->buffering.mode, EMUL_BUF_PICTURE);
        // The length is consumed with the answer; left standing, it could make a later element
        // look as if it had a reply.
        EXPECT_EQ(e_->replyLength, 0u);
        for (uint32_t i = 0; i < c.copied; ++i) ASSERT_EQ(buffer[i], static_cast<uint8_t>(i * 7 + 1)) << i;
        for (size_t i = c.copied; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << i;
    }
    e_->buffering.mode = EMUL_BUF_IDLE;

    // Other elements do not change the buffering mode around their handler
    // (a character set index is handled while it is recorded).
    e_->buffering.mode = EMUL_BUF_PICTURE;
    uint8_t modeSeen = 0;
    onHandle = [&](uint32_t, CgiElementBuffer *) { modeSeen = e_->buffering.mode; };
    send(0x513);
    EXPECT_EQ(modeSeen, EMUL_BUF_PICTURE);
    e_->buffering.mode = EMUL_BUF_IDLE;
}

// Covers elements with no row, then the operations other than writing an element, and last the
// second entry point. The pending error is changed between the parts because each expected return
// value depends on it.
TEST_F(DispatchTest, UnknownCodesProduceNothingAndThePendingErrorComesBack) {
    installRecorders();
    e_->second->pendingError = -3;
    EXPECT_EQ(send(0x523), -3);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(e_->passThroughMark, 1);
    EXPECT_TRUE(driver_.writes().empty());
    EXPECT_EQ(send(0x401), -3) << "returned with every element until cleared";
    e_->second->pendingError = 0;
    EXPECT_EQ(send(0x401), 0);

    // The version inquiry through either entry.
    uint32_t version = 0;
    // The answer 4 is the size in bytes of the version word written to the buffer, returned here
    // while no error is pending.
    EXPECT_EQ(dd_emul32(hEmulData, CGI_OP_VERSION, &version, sizeof version), 4);
    EXPECT_EQ(version, 0x07000007u);
    // Zeroed again so the second comparison proves that dd_emul wrote the word itself.
    version = 0;
    e_->second->pendingError = 8;
    // With error 8 pending, this entry returns the error instead of the length, yet still fills in
    // the version.
    EXPECT_EQ(dd_emul(CGI_OP_VERSION, &version, sizeof version), 8);
    EXPECT_EQ(version, 0x07000007u);
    // Error 8 is still pending at this point, so the 0 also shows that a close does not report it.
    EXPECT_EQ(dd_emul32(hEmulData, CGI_OP_CLOSE, nullptr, 0), 0) << "other operations do nothing";
    e_->second->pendingError = 0;

    // The 1.x entry dispatches too, with no capture.
    calls.clear();
    // Zero-filled, so only the code needs writing below and the operand length already reads 0.
    std::vector<uint8_t> element(CGI_ELEMENT_HEADER_SIZE, 0);
    int32_t code = 0x10D;
    std::memcpy(element.data(), &code, sizeof code);
    // No font list was sent earlier in this test, so dd_emul32 would have taken this one. Through
    // dd_emul it reaches its recorder.
    EXPECT_EQ(dd_emul(CGI_OP_WRITE, element.data(), CGI_ELEMENT_HEADER_SIZE), 0);
    EXPECT_EQ(handledCodes(), std::vector<uint32_t>{0x10D});
}

TEST_F(DispatchTest, AHeaderStatingMoreOperandsThanTheBufferHoldsReachesNoHandler) {
    installRecorders();
    // A polyline whose header claims two points while the buffer holds one.
    std::vector<uint8_t> element(CGI_ELEMENT_HEADER_SIZE + 24, 0);
    // The second word is the operand length in bytes: 48 is claimed, while only 24 follow the
    // header.
    const int32_t header[2] = {0x401, 48};
    std::memcpy(element.data(), header, sizeof header);
    const uint32_t held = static_cast<uint32_t>(element.size());
    EXPECT_EQ(dd_emul32(hEmulData, CGI_OP_WRITE, element.data(), held), CGI_ERR_BAD_OPERAND);
    // This entry takes a 16-bit length; the element is small enough for the cast to lose nothing.
    EXPECT_EQ(dd_emul(CGI_OP_WRITE, element.data(), static_cast<uint16_t>(held)), CGI_ERR_BAD_OPERAND);
    EXPECT_TRUE(calls.empty());
    // The refusal is also left as the pending error on the producer's context, besides being
    // returned to the caller.
    EXPECT_EQ(CgiGlobalLock(h_)->pendingError, CGI_ERR_BAD_OPERAND);

    // Stated exactly, it goes through.
    const int32_t exact = 24;
    // Offset 4 is the operand length, so the code in the first word stays 0x401 and only the claim
    // changes.
    std::memcpy(element.data() + 4, &exact, sizeof exact);
    dd_emul32(hEmulData, CGI_OP_WRITE, element.data(), held);
    EXPECT_EQ(handledCodes(), std::vector<uint32_t>{0x401});
}

TEST_F(DispatchTest, DepthLevelsStayInsideTheirFlags) {
    installRecorders();
    // Closing what was never opened does not wrap the depth.
    send(0x002);
    send(0x002);
    // The level is unsigned, so an unguarded decrement at 0 would turn into a huge index into the
    // flags.
    EXPECT_EQ(e_->fontLists.level, 0u);

    // Goes 100 past the number of levels, so the last valid index is reached and then exceeded
    // many times.
    const uint32_t opens = kEmulDepthLevels + 100;
    for (uint32_t i = 0; i < opens; ++i) send(0x001);
    EXPECT_EQ(e_->fontLists.level, kEmulDepthLevels - 1);
    // Opens past the last level are counted rather than dropped. With L levels and L + 100 opens,
    // the level stops at L - 1 and 101 are counted here.
    EXPECT_EQ(e_->fontLists.levelsBeyond, opens - (kEmulDepthLevels - 1));
    calls.clear();
    send(0x10D);
    // The list before this one is taken and sets the shared flag, so only this one reaches a
    // recorder.
    send(0x10D);
    EXPECT_EQ(calls.size(), 1u) << "the deepest levels share the last flag";
    // As many closes as opens must bring both counters to 0. If the 101 excess opens were
    // forgotten, the level would reach 0 while that many metafile levels were still open.
    for (uint32_t i = 0; i < opens; ++i) send(0x002);
    EXPECT_EQ(e_->fontLists.level, 0u);
    EXPECT_EQ(e_->fontLists.levelsBeyond, 0u);

    for (uint32_t i = 0; i < opens; ++i) send(0x004);
    // Picture levels have their own counter, which stops at the same last index.
    EXPECT_EQ(e_->colourTables.level, kEmulDepthLevels - 1);
}

}  // namespace
