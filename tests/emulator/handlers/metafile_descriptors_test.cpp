// The metafile descriptor handlers: the emulator's own encoding declared on
// the second context whatever the producer declared, the producer's other
// descriptors reaching the driver, the states each handler acts in, the
// character-set table (alignment walk, bounded names and entries, lists
// running past their operands), the character coding announcer and the
// font list.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/allocation_failures.h"
#include "support/metafile_host.h"

namespace {

using twem_test::Bytes;
using twem_test::counted;
using twem_test::record;

// Adds a builder for character set lists and a check of the stored table, both working on the same
// type and name pairs, so that a test can state its input and the expected result in one form.
class MetafileDescriptorsTest : public twem_test::MetafileHostTest {
protected:
    // A CHARACTER SET LIST record of the given entries, laid out by hand:
    // u16 type at an even offset, u32 name length at a multiple of 4, name.
    static Bytes charSetList(const std::vector<std::pair<uint16_t, std::string>> &entries) {
        // Collected apart from the record so that the padding counts from the start of the
        // operands, and so that the length is known before the header is written.
        Bytes operands;
        for (const auto &[type, name] : entries) {
            // A type is 2 bytes on an even offset, and its name length starts at the next multiple
            // of 4. For "ABC" followed by "DEFGH" the first length is at 4 and the name at 8 to
            // 10, so the second type moves to 12, its length to 16 and its name to 20.
            operands.padTo(2).u16(type).padTo(4);
            counted(operands, name);
        }
        Bytes rec = record(0x10E, static_cast<uint32_t>(operands.size()));
        for (uint8_t byte : operands.data()) rec.u8(byte);
        return rec;
    }
    void expectTable(const std::vector<std::pair<uint16_t, std::string>> &entries) {
        // The count is asserted before the entries are indexed. A failure here leaves only this
        // helper; the calling test carries on.
        ASSERT_EQ(e_->charSets.count, entries.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(e_->charSets.entries[k].type, entries[k].first);
            // Made into a string up to its terminating zero, so remains of a longer name behind
            // that zero don't count, while a missing terminator would show as extra characters.
            EXPECT_EQ(std::string(e_->charSets.entries[k].name), entries[k].second);
        }
    }
};

TEST(MetafileDescriptorsTable, TheTableGivesEachDescriptorCodeItsHandler) {
    twem_test::expectHandlerRows({
        {0x101, "emd_mfver"},  {0x102, "emd_mfdsc"}, {0x103, "emds_v"},    {0x104, "emds_ip"},
        {0x105, "emds_rp"},    {0x106, "emds_ixp"},  {0x107, "emds_cp"},   {0x108, "emds_cixp"},
        {0x109, "emds_mcix"},  {0x10A, "emds_cvlx"}, {0x1F8, "emds_cvldx"}, {0x10B, "emd_mfel"},
        {0x10C, "emd_begdr"},  {0x1FA, "emd_enddr"}, {0x2FC, "emds_fsm"},  {0x10D, "emds_fl"},
        {0x10E, "emds_chsl"},  {0x10F, "emds_chc"},
    });
}

// A producer of 16-bit integer VDC and precisions: the driver is told real
// VDC, 32-bit precisions, double reals, colour values 0 to 255 and font
// selection mode 1, and the second context writes in that encoding.
TEST_F(MetafileDescriptorsTest, TheDriverIsToldTheEmulatorsEncodingWhateverTheProducerDeclared) {
    // A driver granting the font selection mode asked for.
    e_->second->support->word[CGI_SUP_FONT_SELECTION] = 0xFFFFFFFFu;
    // The device is opened before the mark is set, so the operands looked up below come from the
    // descriptors that follow and not from the opening.
    C_OpenDevice(h_, "dev");
    markDriver();
    CSetVDCType(h_, 0);
    CSetIntPrec(h_, 16);
    // The slots are filled through their 16-bit member because the integer precision was set to 16
    // just before; that call has to come first.
    const CgiIntSlot fixed{.i16 = 1}, sixteen{.i16 = 16};
    // The producer declares fixed-point reals of 16 and 16 bits. The driver is still told 0, 12,
    // 52, the form of a double, because the second context writes its reals that way.
    CSetRealPrec(h_, &fixed, &sixteen, &sixteen);
    CSetIndPrec(h_, 16);
    CSetColrPrec(h_, 8);
    CSetColrIndPrec(h_, 8);
    // The producer's upper colour value is 100 in each component, yet the driver must be told 0 to
    // 255, so this extent must not be passed through.
    const uint8_t black[12] = {}, white[12] = {100, 0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0};
    CSetColrValueExtent(h_, black, white);
    CSetFontSelMode(h_, 0);
    C_BeginPic(h_, "p");  // the descriptors the producer did not send go out first

    // Looked up one code at a time, so the rows say what each descriptor carries and nothing about
    // the order in which they go out.
    const struct {
        int32_t code;
        Bytes operands;
    } expected[] = {
        {0x103, Bytes().i16(1)},
        {0x104, Bytes().i16(32)},
        {0x105, Bytes().i32(0).i32(12).i32(52)},
        {0x106, Bytes().i16(32)},
        {0x107, Bytes().i16(32)},
        {0x108, Bytes().i16(32)},
        {0x10A, Bytes().u8(0).u8(0).u8(0).u8(255).u8(255).u8(255)},
        {0x2FC, Bytes().i16(1)},
    };
    for (const auto &x : expected) {
        SCOPED_TRACE(x.code);
        EXPECT_TRUE(x.operands.matches(operandsOf(x.code)));
    }
    // What the driver was told has to agree with how the second context encodes: a field here that
    // differs from the declared precision would make the driver misread later elements.
    const CgiContext *second = e_->second;
    EXPECT_EQ(second->vdcType, 1);
    EXPECT_EQ(second->integerPrecision, 32);
    EXPECT_EQ(second->indexPrecision, 32);
    EXPECT_EQ(second->colourPrecision, 32);
    EXPECT_EQ(second->colourIndexPrecision, 32);
    EXPECT_EQ(second->realPrecisionForm, 1) << "double precision";
    // Index 3 is the first of the three upper values, after the three lower ones, as in the
    // operands of 0x10A above.
    EXPECT_EQ(second->colourValueExtent[3], 255u);
    EXPECT_EQ(second->vdcExtentLock, 1u) << "integer VDC from the producer";
}

// The producer hands over 16-bit values and the driver gets them widened: version 3 arrives as a
// 32-bit 3. The description travels with a 32-bit length in front of its text.
TEST_F(MetafileDescriptorsTest, TheProducersOtherDescriptorsReachTheDriver) {
    struct Case {
        const char *what;
        std::function<void(CGIHANDLE)> act;
        int32_t code;
        Bytes operands;
    };
    const std::vector<Case> cases = {
        {"version", [](CGIHANDLE h) { const CgiIntSlot v{.i16 = 3}; C_MFVersion(h, &v); }, 0x101, Bytes().i32(3)},
        {"description", [](CGIHANDLE h) { C_MFDesc(h, "chart"); }, 0x102, Bytes().u32(5).text("chart")},
        {"maximum colour index", [](CGIHANDLE h) { const CgiIntSlot v{.i16 = 63}; C_SetMaxColrInd(h, &v); }, 0x109,
         Bytes().i32(63)},
        {"element list", [](CGIHANDLE h) {
             const CgiIntSlot n{.i16 = 2};
             // The count of 2 is in pairs, so four slots are read. The -1 checks that widening to
             // 32 bits keeps the sign; without it the driver would get 65535.
             const CgiIntSlot pairs[4] = {{.i16 = -1}, {.i16 = 1}, {.i16 = 4}, {.i16 = 7}};
             C_MFElemList(h, &n, pairs);
         }, 0x10B, Bytes().i32(2).i32(-1).i32(1).i32(4).i32(7)},
        {"empty element list", [](CGIHANDLE h) { const CgiIntSlot n{}; C_MFElemList(h, &n, nullptr); }, 0x10B,
         Bytes().i32(0)},
        {"defaults replacement", [](CGIHANDLE h) { C_BeginMFDefaultReplace(h); }, 0x10C, Bytes()},
        {"its end", [](CGIHANDLE h) { C_EndMFDefaultReplace(h); }, 0x1FA, Bytes()},
    };
    C_OpenDevice(h_, "dev");
    CSetIntPrec(h_, 16);  // the producer's slots hold 16-bit values
    CSetIndPrec(h_, 16);
    CSetColrIndPrec(h_, 16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Marked anew for each case, so that the second element list, which has the same code as
        // the one before, is compared with its own operands.
        markDriver();
        c.act(h_);
        EXPECT_TRUE(c.operands.matches(operandsOf(c.code)));
    }
}

// Crosses each handler with each state and expects the element at the driver exactly once in the
// states listed and not at all in the others. The state is written straight into e_, without the
// calls that would normally lead to it.
TEST_F(MetafileDescriptorsTest, EachHandlerActsOnlyInItsStates) {
    const struct {
        int32_t code;
        uint32_t length;
        std::vector<uint32_t> actsIn;
    } handlers[] = {
        {0x101, 4, {2}}, {0x104, 0, {2}}, {0x10A, 0, {2}}, {0x10C, 0, {2}}, {0x2FC, 0, {2}},
        {0x103, 0, {2}},                                  // the device-open bit: not in a segment (0x400)
        {0x10F, 2, {1, 2, 4, 8, 0x400}},                  // the announcer in any state
    };
    const uint32_t states[] = {1, 2, 4, 8, 0x400};
    for (const auto &h : handlers) {
        for (uint32_t state : states) {
            SCOPED_TRACE(testing::Message() << "code " << h.code << ", state " << state);
            e_->state = state;
            markDriver();
            // Zeroed operands are enough here: the length only has to satisfy the handlers that
            // read a value. For the announcer that value is coding 0, which is passed on whatever
            // the driver supports.
            run(record(h.code, h.length).zeros(h.length));
            bool acts = false;
            for (uint32_t s : h.actsIn) acts = acts || s == state;
            const int32_t code = h.code;
            // Counts the code under test alone, so another descriptor sent along with it would not
            // disturb the result.
            EXPECT_EQ(receivedCodes([code](int32_t c) { return c == code; }).size(), acts ? 1u : 0u);
        }
    }
    // The loop ends in state 0x400. Going back to the state without a metafile keeps the teardown
    // from starting in a state that no call led to.
    e_->state = EMUL_STATE_NO_METAFILE;
}

TEST_F(MetafileDescriptorsTest, CountsRunningPastTheOperandsAreIgnoredWithAnError) {
    struct Case {
        const char *what;
        Bytes rec;
    };
    // Each length is honest about the bytes present and the contents ask for more. Two pairs would
    // need 4 + 16 = 20 bytes where 12 are given; the character set name begins at byte 8 and
    // claims 3 bytes where the element ends at 10; a type cut off has one byte of two.
    const std::vector<Case> cases = {
        {"version without its integer", record(0x101, 2).zeros(2)},
        {"description longer than the element", record(0x102, 6).u32(9).text("ab")},
        {"element list of more pairs than given", record(0x10B, 12).i32(2).i32(1).i32(2)},
        {"element list of a negative count", record(0x10B, 4).i32(-1)},
        {"character set name past the end", record(0x10E, 10).u16(4).zeros(2).u32(3).text("ab")},
        {"character set length cut off", record(0x10E, 6).u16(4).zeros(2).u16(0)},
        {"character set type cut off", record(0x10E, 1).u8(4)},
        {"announcer without its value", record(0x10F, 1).u8(2)},
    };
    C_OpenDevice(h_, "dev");
    // A recognisable entry is put into the table first. A handler that cleared or filled the table
    // before checking the whole list would lose it, so the checks below show that a bad list
    // changes nothing.
    e_->charSets.count = 1;
    std::strcpy(e_->charSets.entries[0].name, "KEPT");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markDriver();
        run(c.rec);
        EXPECT_EQ(takeError(h_), CGI_ERR_BAD_OPERAND);
        EXPECT_TRUE(received().empty());
        EXPECT_EQ(e_->charSets.count, 1u);
        EXPECT_STREQ(e_->charSets.entries[0].name, "KEPT");
    }
}

TEST_F(MetafileDescriptorsTest, CharacterSetListsFillTheTableWithinItsBounds) {
    // A name field holds 63 characters and the terminating zero, so 70 are needed to see the cut.
    const std::string longName(70, 'N');
    std::vector<std::pair<uint16_t, std::string>> forty;
    // The types run through 0 to 5 again and again, which makes an entry stored under its
    // neighbour's type visible; the first has type 0, which is not a two-byte one.
    for (int k = 0; k < 40; ++k) forty.push_back({static_cast<uint16_t>(k % 6), "SET" + std::to_string(k)});
    std::vector<std::pair<uint16_t, std::string>> first32(forty.begin(), forty.begin() + 32);
    struct Case {
        const char *what;
        std::vector<std::pair<uint16_t, std::string>> list;
        std::vector<std::pair<uint16_t, std::string>> table;
    };
    const std::vector<Case> cases = {
        {"a longer first name", {{4, "WINDOWS-DEFAULT"}, {1, "X"}}, {{4, "WINDOWS-DEFAULT"}, {1, "X"}}},
        {"then a shorter one replaces it whole", {{4, "GB2312"}}, {{4, "GB2312"}}},
        // (a first entry of a two-byte type would make the driver's copy of
        // later lists two bytes a character)
        {"odd names move the next entry by padding", {{4, "ABC"}, {3, "DEFGH"}, {1, "I"}},
         {{4, "ABC"}, {3, "DEFGH"}, {1, "I"}}},
        {"a name past its field is cut to 63 characters", {{4, longName}}, {{4, longName.substr(0, 63)}}},
        {"entries past the 32nd are walked over, not stored", forty, first32},
        {"an empty list", {}, {}},
    };
    // The cases share one table and their order matters: "GB2312" comes after the longer
    // "WINDOWS-DEFAULT" and a list of two, so leftover characters or a count that stayed at 2
    // would show.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        markDriver();
        run(charSetList(c.list));
        // Cutting a long name or passing over entries beyond the 32nd is not an error, unlike a
        // list that runs past its operands.
        EXPECT_EQ(takeError(h_), 0);
        expectTable(c.table);
        // The driver gets the stored entries, re-encoded.
        Bytes sent;
        // Built from the expected table and not from the list given, so the driver has to get the
        // cut name and the 32 entries, with the padding worked out again for those lengths.
        for (const auto &[type, name] : c.table) {
            sent.padTo(2).i16(static_cast<int16_t>(type)).padTo(4);
            counted(sent, name);
        }
        EXPECT_TRUE(sent.matches(operandsOf(0x10E)));
        // Set by an empty list as well: it records that a list went out, not that it had entries.
        EXPECT_EQ(e_->charSets.listSent, 1u);
    }
}

TEST_F(MetafileDescriptorsTest, ACharacterSetListThatCannotBeCopiedIsNotSent) {
    const Bytes rec = charSetList({{4, "WINDOWS-ANSI"}, {4, "SHIFT-JIS"}});
    // Counts the runs in which an allocation really failed. Without the check at the end, the test
    // would also pass if no failure had ever been reached.
    uint32_t failures = 0;
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &failing) {
            // A run that succeeds leaves this at 1, so it is cleared each time; otherwise the
            // check for 0 after a failure could see an earlier result.
            e_->charSets.listSent = 0;
            markDriver();
            failing.arm();
            run(rec);
            failing.disarm();
            const bool sent = !received([](int32_t code) { return code == 0x10E; }).empty();
            if (!failing.reached()) {
                EXPECT_TRUE(sent);
                return;
            }
            ++failures;
            int16_t error = takeError(h_);
            // The failing allocation may belong to the producer's context or to the second one,
            // and the error is kept in the context concerned. The second is asked only when the
            // first has none.
            if (error == 0) error = takeError(e_->second);
            EXPECT_EQ(error, CGI_ERR_NO_MEMORY);
            EXPECT_FALSE(sent);
            EXPECT_EQ(e_->charSets.listSent, 0u);
        },
        {.scenarioArms = true});
    EXPECT_GT(failures, 0u);
}

TEST_F(MetafileDescriptorsTest, TwoByteCodingsAreAnnouncedOnlyToADriverThatDoesThem) {
    struct Case {
        int16_t coding;
        uint32_t word53;
        bool sent;
    };
    // Codings 2, 3 and 5 are held back while the support word is 0 and go out once it is set.
    // Codings 0, 1 and 4 don't depend on it.
    const Case cases[] = {
        {2, 0, false}, {3, 0, false}, {5, 0, false}, {0, 0, true}, {1, 0, true}, {4, 0, true},
        {2, 0xFFFFFFFFu, true}, {5, 0xFFFFFFFFu, true},
    };
    C_OpenDevice(h_, "dev");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "coding " << c.coding << ", word 53 " << c.word53);
        e_->support->word[53] = c.word53;
        markDriver();
        CSetCharCodingAnn(h_, c.coding);
        if (c.sent) {
            EXPECT_TRUE(Bytes().i16(c.coding).matches(operandsOf(0x10F)));
        } else {
            // A coding held back leaves no trace at the driver: no other coding is announced in
            // its place.
            EXPECT_TRUE(received().empty());
        }
    }
}

TEST_F(MetafileDescriptorsTest, ALaterFontListAddsTheKeptListsNamesToTheFontTable) {
    const char *first[] = {"Times", "Courier"};
    const char *later[] = {"Other"};
    C_OpenDevice(h_, "dev");
    markDriver();
    CSetFontList(h_, 2, first);
    EXPECT_EQ(e_->fontTable.count, 0u) << "the first list is only kept";
    // This call is what moves the names of the list kept before, "Times" and "Courier", into the
    // font table. Its own name is not added, so the count becomes 2 and not 3.
    CSetFontList(h_, 1, later);
    ASSERT_EQ(e_->fontTable.count, 2u);
    EXPECT_STREQ(e_->fontTable.names[0], "Times");
    EXPECT_STREQ(e_->fontTable.names[1], "Courier");
    // Neither call passes a font list on to the driver; the names are held by the emulator.
    EXPECT_TRUE(received([](int32_t code) { return code == 0x10D; }).empty());
}

}  // namespace
