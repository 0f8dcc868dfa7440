// The emulator's font table and font-list stack: font names parsed into
// their properties, names entered and looked up, the producer's font lists
// captured at each metafile level and let go at its end, font-list elements
// whose lengths run past their bytes, and the bracketed typeface block.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/font_table_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

// Checks how font names are parsed and the two stores that hold them. AddFont fills the font table
// and GetFontIndex searches it; PushFontList puts the font list of a metafile level on a stack,
// and GetFontDirect reads names from the top list until PopFontList drops it. Indexes into both
// count from 1, and one that finds no match falls back to the first name. The allocation tests
// expect the count or depth to stay as it was after a failure and the producer to be told. The
// typeface block is built from its arguments alone and needs no binding.
TEST(FontAttr, NamesGiveClassWeightWidthPostureAndFamily) {
    struct Case {
        const char *name;
        uint32_t familyClass, weight, width, posture;
        const char *family;
    };
    // Recognised words are cut out of the name without regard to case, and what is left is the
    // family. Where a closed bracket is present its content is the family, while words outside it
    // still count. The empty name shows the defaults: class 0, weight 5, width 5, posture 1.
    const Case cases[] = {
        {"Times", 0, 5, 5, 1, "Times"},
        {"Helvetica Bold Italic", 0, 7, 5, 2, "Helvetica"},
        {"[Arial] SWISS: SEMI-CONDENSED", 5, 5, 3, 1, "Arial"},  // CONDENSED is met before SEMI-CONDENSED
        {"HERSHEY:", 9, 5, 5, 1, "SIMPLEX_ROMAN"},
        {"HERSHEY: Gothic", 9, 5, 5, 1, "Gothic"},
        {"Futura ExtraBold", 0, 7, 5, 1, "Futura Extra"},       // BOLD comes before EXTRABOLD
        {"Optima Demi-Bold", 0, 6, 5, 1, "Optima -"},           // BOLD first, then DEMI
        {"Univers Ultra-Light Oblique", 0, 1, 5, 2, "Univers"},
        {"Arial Black", 0, 8, 5, 1, "Arial"},                    // without a colon it is a weight
        {"black: Old English", 3, 5, 5, 1, "Old English"},
        {"sans: Gill Medium-Expansion", 5, 5, 5, 1, "Gill -Expansion"},  // MEDIUM is a weight first
        {"Garamond Expanded Upright", 0, 5, 7, 1, "Garamond"},
        {"  [ Palatino ]  Light", 0, 3, 5, 1, "Palatino"},
        {"[Open] no close", 0, 5, 5, 1, "Open"},
        {"Name [unclosed", 0, 5, 5, 1, "Name [unclosed"},
        {"", 0, 5, 5, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FontAttrRec attr;
        // Filling with 0xAA first exposes a field that GetFontAttr leaves unwritten, including the
        // reserved one and the zero that ends the family.
        std::memset(&attr, 0xAA, sizeof attr);
        GetFontAttr(c.name, &attr);
        EXPECT_EQ(attr.familyClass, c.familyClass);
        EXPECT_EQ(attr.weight, c.weight);
        EXPECT_EQ(attr.width, c.width);
        EXPECT_EQ(attr.posture, c.posture);
        EXPECT_EQ(attr.reserved, 0u);
        EXPECT_STREQ(attr.family, c.family);
    }
}

// A family is cut to 64 characters, but cutting it does not by itself lose the weight: 80
// bracketed letters followed by Bold still give weight 7. After 100 plain letters Bold is not
// found and the weight stays at the default 5.
TEST(FontAttr, LongNamesAndFamiliesStayInTheirFields) {
    const std::string bracketed = "[" + std::string(80, 'f') + "] Bold";
    const std::string plain = std::string(100, 'p') + " Bold";  // the keyword lies past what is searched
    struct Case {
        std::string name;
        std::string family;
        uint32_t weight;
    };
    const Case cases[] = {
        {bracketed, std::string(64, 'f'), 7},
        {plain, std::string(64, 'p'), 5},
    };
    for (const Case &c : cases) {
        FontAttrRec attr{};
        GetFontAttr(c.name.c_str(), &attr);
        EXPECT_EQ(std::string(attr.family), c.family);
        EXPECT_EQ(attr.weight, c.weight);
    }
}

// A host bound through the emulator, with a recording driver behind it.
class FontTableTest : public twem_test::EmulatorBinding {
protected:
    // The name a font index selects, read through a 32-bit index slot.
    std::string nameOf(int32_t index) {
        // GetFontDirect reads as many bits from the slot as indexPrecision says, so the width is
        // set to match the 32-bit argument and then put back for the test that called.
        uint16_t precision = h_->indexPrecision;
        h_->indexPrecision = 32;
        std::string name = GetFontDirect(h_, &index);
        h_->indexPrecision = precision;
        return name;
    }
    std::vector<std::string> topList() {
        std::vector<std::string> names;
        // With depth 0 there is no top entry, and depth - 1 would index outside the array.
        if (e_->fontLists.depth == 0) return names;
        const EmFontListEntry &top = e_->fontLists.entries.fonts[e_->fontLists.depth - 1];
        // The loop has to stop at the list's own count: an index past the end yields the first
        // name again, not an empty one, so it cannot mark the end.
        for (int32_t k = 1; k <= top.count; ++k) names.push_back(nameOf(k));
        return names;
    }
};

TEST_F(FontTableTest, NamesAreAddedWithCaseAndLookedUpWithout) {
    struct Step {
        bool add;
        const char *name;
        uint32_t index;
        uint32_t count;
    };
    // Adding compares with case, so "times" becomes a second entry beside "Times". Looking up
    // ignores case and takes the first match, so both spellings give 1. A name not found gives 1
    // as well, so that result alone does not prove a match.
    const Step steps[] = {
        {false, "Times", 1, 0},  // nothing there: 1
        {true, "Times", 1, 1},   {true, "Times", 1, 1},    {true, "times", 2, 2},
        {false, "TIMES", 1, 2},  {false, "times", 1, 2},   {true, "Courier", 3, 3},
        {false, "courier", 3, 3}, {false, "Arial", 1, 3},
    };
    h_->indexPrecision = 8;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        CgiIntSlot slot = s.add ? AddFont(h_, s.name) : GetFontIndex(h_, s.name);
        EXPECT_EQ(slot.u32, s.index) << "only the low byte at index precision 8";
        EXPECT_EQ(e_->fontTable.count, s.count);
    }
    // The name is entered even without a context, as the lookup giving 4 on the next line shows.
    EXPECT_EQ(AddFont(nullptr, "Helvetica").u32, 0u) << "no context: four zero bytes";
    EXPECT_EQ(GetFontIndex(h_, "helvetica").u32, 4u);
    EXPECT_EQ(h_->pendingError, 0);
}

TEST_F(FontTableTest, TheTableGrowsInStepsOfTwenty) {
    // The capacity is not read from a field but worked out from the size of the block behind the
    // name pointers, divided by the size of one pointer.
    auto entries = [&] { return GlobalSize(qorPtrGlobalHandle(e_->fontTable.names)) / sizeof(char *); };
    for (int i = 1; i <= 20; ++i) AddFont(nullptr, ("Font " + std::to_string(i)).c_str());
    EXPECT_EQ(entries(), 20u);
    h_->indexPrecision = 32;
    EXPECT_EQ(AddFont(h_, "Font 21").u32, 21u);
    EXPECT_EQ(entries(), 40u);
    // Looking up all 21 names shows that the first 20 survived the move to the larger table.
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(GetFontIndex(h_, ("FONT " + std::to_string(i)).c_str()).u32, uint32_t(i));
}

TEST_F(FontTableTest, AFullTableOrAFailedCopyReportsMemory) {
    struct Case {
        const char *what;
        uint32_t failAt;  // allocation of the 21st add that fails
        uint32_t index;
        uint32_t count;
    };
    // The order of the rows matters. The first leaves the table at 20 places, so the second has to
    // grow it again before its second allocation, the name copy, fails. Its result, 20, is also
    // the index of an existing font, so the failure shows only in pendingError.
    const Case cases[] = {
        {"the table cannot grow: index 0", 1, 0, 20},
        {"the name cannot be copied: the count before the call", 2, 20, 20},
        {"nothing fails", 0, 21, 21},
    };
    // The cases run in order on one table of 20 names.
    h_->indexPrecision = 32;
    for (int i = 1; i <= 20; ++i) AddFont(nullptr, ("Font " + std::to_string(i)).c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so that an error left by the row before cannot pass for this
        // one's.
        h_->pendingError = 0;
        testing::internal::CaptureStdout();
        twemFailAllocation(c.failAt);
        uint32_t index = AddFont(h_, "Font 21").u32;
        twemFailAllocation(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(e_->fontTable.count, c.count);
        EXPECT_EQ(h_->pendingError, c.failAt != 0 ? CGI_ERR_NO_MEMORY : 0);
    }
    h_->pendingError = 0;
}

Bytes fontList(const std::vector<std::string> &names) {
    uint32_t length = 0;
    // Each name takes a 32-bit length and its characters, with no padding between names: "Times"
    // and "Courier" make 9 + 11 = 20 parameter bytes.
    for (const std::string &n : names) length += 4 + uint32_t(n.size());
    Bytes b;
    b.header20(0x10D, length, 0);
    for (const std::string &n : names) b.u32(uint32_t(n.size())).text(n);
    return b;
}

TEST_F(FontTableTest, IndexesSelectNamesOfTheCurrentList) {
    EXPECT_EQ(nameOf(1), "") << "no list captured: an empty name";
    Bytes list = fontList({"Times", "Courier", "Symbol"});
    ASSERT_EQ(PushFontList(reinterpret_cast<const CgiElementBuffer *>(list.data().data()), uint32_t(list.size())), 1);
    struct Case {
        uint16_t precision;
        uint32_t slot;
        const char *name;
    };
    // At most the low 16 bits of a slot count: 0xAAAA0002 at precision 16 and 0x10002 at precision
    // 32 both select name 2, and 0x103 at precision 8 selects name 3. Zero and numbers past the
    // list select the first name.
    const Case cases[] = {
        {16, 0xAAAA0002, "Courier"}, {32, 3, "Symbol"},    {32, 0, "Times"},
        {32, 4, "Times"},            {16, 0xFFFF, "Times"}, {32, 0x10002, "Courier"},  // taken as 16 bits
        {8, 0x103, "Symbol"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        h_->indexPrecision = c.precision;
        EXPECT_STREQ(GetFontDirect(h_, &c.slot), c.name);
    }
    PopFontList();
    EXPECT_EQ(e_->fontLists.depth, 0u);
    PopFontList();  // nothing to pop
    EXPECT_EQ(nameOf(1), "");
}

TEST_F(FontTableTest, LengthsThatRunPastTheElementEndTheList) {
    struct Case {
        const char *what;
        Bytes element;
        uint32_t cut;  // bytes not handed over at the end of the buffer
        std::vector<std::string> names;
    };
    // The walk ends at the first name that does not fit in what remains. With 3 bytes cut from the
    // 20 of "Times" and "Courier", 17 are left; "Times" takes 9, and the other 8 hold a length
    // word and 4 of the 7 letters. The length of all ones guards against wrapping: in 32 bits, 4 +
    // 0xFFFFFFFF is 3, which would look as if it fitted.
    const Case cases[] = {
        {"whole list", fontList({"Times", "", "Courier"}), 0, {"Times", "", "Courier"}},
        {"no names", fontList({}), 0, {}},
        {"a length past the parameters",
         Bytes().header20(0x10D, 16, 0).u32(5).text("Times").u32(100).text("abc"), 0, {"Times"}},
        {"a length of all ones", Bytes().header20(0x10D, 8, 0).u32(0xFFFFFFFF).text("abcd"), 0, {}},
        {"a parameter length past the buffer", fontList({"Times", "Courier"}), 3, {"Times"}},
        {"a cut length word", Bytes().header20(0x10D, 11, 0).u32(5).text("Times").u16(3), 0, {"Times"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto *element = reinterpret_cast<const CgiElementBuffer *>(c.element.data().data());
        // A damaged or empty list is still pushed and gives 1, with the names read up to the
        // damage, so every row needs its own pop.
        ASSERT_EQ(PushFontList(element, uint32_t(c.element.size()) - c.cut), 1);
        EXPECT_EQ(topList(), c.names);
        PopFontList();
    }
}

TEST_F(FontTableTest, AListThatCannotBeKeptLeavesTheStackAsItWas) {
    Bytes list = fontList({"Times", "Courier"});
    const auto *element = reinterpret_cast<const CgiElementBuffer *>(list.data().data());
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        int32_t pushed = PushFontList(element, uint32_t(list.size()));
        // Disarmed before the checks, so that the failure can strike only inside PushFontList and
        // not in the helpers that read the names back.
        run.disarm();
        if (pushed == 1) {
            EXPECT_EQ(topList(), (std::vector<std::string>{"Times", "Courier"}));
            PopFontList();
        } else {
            // A refused list is acceptable only if an allocation was in fact made to fail in this
            // run.
            EXPECT_FALSE(run.clean());
        }
        EXPECT_EQ(e_->fontLists.depth, 0u);
    });
}

// A font list not kept leaves the level's font indexes without names: the
// producer is told, naming the font list.
TEST_F(FontTableTest, AFontListThatCannotBeKeptTellsTheProducer) {
    Bytes list = fontList({"Times", "Courier"});
    const auto *element = reinterpret_cast<const CgiElementBuffer *>(list.data().data());
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &) {
        if (PushFontList(element, uint32_t(list.size())) == 1) {
            EXPECT_EQ(h_->pendingError, 0);
            PopFontList();
            // Leaves this run of the lambda only; failEachAllocation decides whether another
            // follows.
            return;
        }
        // The error names the font-list element, 0x10D, the same code that fontList puts in its
        // header.
        EXPECT_EQ(h_->errorCode, 0x10D);
        EXPECT_EQ(takeError(h_), CGI_ERR_NO_MEMORY);
    });
}

TEST_F(FontTableTest, TheFirstFontListOfEachMetafileLevelIsCapturedUntilItsEnd) {
    const char *outer[] = {"Times", "Courier"};
    const char *other[] = {"Other"};
    const char *inner[] = {"Inner"};
    struct Step {
        const char *what;
        std::function<void(CGIHANDLE)> act;
        uint32_t depth;
        std::vector<std::string> top;
    };
    // The steps build on one another and cannot be reordered. A level keeps its first list, so
    // "Other" is ignored at first; the nested level stacks its own, and its close brings the outer
    // list back. Closing the last level empties the stack, which is why "Other" is accepted after
    // the next open.
    const std::vector<Step> steps = {
        {"open", [](CGIHANDLE h) { C_OpenDevice(h, "x"); }, 0, {}},
        {"first list", [&](CGIHANDLE h) { CSetFontList(h, 2, outer); }, 1, {"Times", "Courier"}},
        {"second list, same level", [&](CGIHANDLE h) { CSetFontList(h, 1, other); }, 1, {"Times", "Courier"}},
        {"nested open", [](CGIHANDLE h) { C_OpenDevice(h, "y"); }, 1, {"Times", "Courier"}},
        {"nested list", [&](CGIHANDLE h) { CSetFontList(h, 1, inner); }, 2, {"Inner"}},
        {"nested close", [](CGIHANDLE h) { C_CloseDevice(h); }, 1, {"Times", "Courier"}},
        {"close", [](CGIHANDLE h) { C_CloseDevice(h); }, 0, {}},
        {"open again", [](CGIHANDLE h) { C_OpenDevice(h, "z"); }, 0, {}},
        {"captured again", [&](CGIHANDLE h) { CSetFontList(h, 1, other); }, 1, {"Other"}},
    };
    // The producer's own copy of its font list for chart remapping is not
    // what this test is about.
    h_->collectChartFonts = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act(h_);
        EXPECT_EQ(e_->fontLists.depth, s.depth);
        EXPECT_EQ(topList(), s.top);
    }
    for (const twem_test::DriverOp &op : driver_.writes()) {
        int32_t code = 0;
        // The first four bytes of a write are compared as the element code; a shorter write leaves
        // code at 0 and passes.
        if (op.bytes.size() >= sizeof code) std::memcpy(&code, op.bytes.data(), sizeof code);
        EXPECT_NE(code, 0x10D) << "a captured list does not reach the driver";
    }
    // Gives the font table something to hold, so that the block count in TearDown covers the table
    // as well as the list.
    AddFont(nullptr, "Times");
    // The list still captured and the table are freed with the block (TearDown counts).
}

TEST_F(FontTableTest, TypefacesWithoutAnEnabledMapAreNotMapped) {
    const uint8_t name[] = "Arial  ";
    for (int32_t selector : {0, 1}) {
        // Set again on each pass, because the call shortens it in place from 7 to 5 even though it
        // returns no mapping.
        uint32_t length = 7;
        EXPECT_EQ(MapTypeface(name, &length, selector), nullptr);
        EXPECT_EQ(length, 5u) << "trailing spaces removed";
    }
    e_->charMaps.contexts[2].source = 0x20000000;  // names in this set are mapped: still no map enabled
    uint32_t length = 5;
    EXPECT_EQ(MapTypeface(name, &length, 1), nullptr);
    // The two written zeros and the literal's own make three zero bytes after the last letter, so
    // a 16-bit zero is found inside the array even though "Arial" has an odd number of letters.
    EXPECT_EQ(AddFont(nullptr, "Arial\0\0").u32, 0u) << "read up to a 16-bit zero";
    EXPECT_EQ(GetFontIndex(h_, "arial").u32, 1u);
    EXPECT_EQ(e_->fontTable.count, 1u);
}

TEST(TypefaceBlock, TheMappedFamilyIsBracketedInsideSixtyFourCharacters) {
    struct Case {
        const char *what;
        std::string name, base, mapped, expected;
    };
    const std::string r70(70, 'r');
    // The mapped family replaces the base, and a base not found leaves the whole name as prefix. A
    // long prefix is cut to 61 characters, which with two brackets leaves one: "M" fits and makes
    // 64, but "MM" is cut to an even length, here none. A rest that does not fit is dropped whole,
    // and a bracket opened by the prefix then gets its closing one added.
    const Case cases[] = {
        {"base at the start", "Arial Bold", "Arial", "XY", "[XY] Bold"},
        {"base behind a prefix", "MS Mincho", "Mincho", "MM", "MS [MM]"},
        {"prefix already opens a bracket", "x[Arial]", "Arial", "AB", "x[AB]"},
        {"base not in the name: nothing behind the prefix", "Helvetica", "Arial", "QQ", "Helvetica[QQ]"},
        {"a long prefix is cut to leave room for both brackets", std::string(100, 'p') + "Base", "Base", "MM",
         std::string(61, 'p') + "[]"},
        {"a family that just fits", std::string(100, 'p') + "Base", "Base", "M", std::string(61, 'p') + "[M]"},
        {"a long family is cut to an even length", "Base", "Base", std::string(80, 'm'),
         "[" + std::string(60, 'm') + "]"},
        {"a rest that does not fit is left out", "Arial " + r70, "Arial", "A", "[A]"},
        {"a bracket the prefix opened is closed", "x[Arial" + r70, "Arial", "A", "x[A]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t length = 0;
        auto bytes = [](const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); };
        uint8_t *block = twemTypefaceBlock(bytes(c.name), uint32_t(c.name.size()), bytes(c.base),
                                           uint32_t(c.base.size()), bytes(c.mapped), uint32_t(c.mapped.size()),
                                           &length);
        ASSERT_NE(block, nullptr);
        // Reading the block as a C string also checks that a zero follows the text, since the
        // expected length is compared separately.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(block)), c.expected);
        EXPECT_EQ(length, c.expected.size());
        EXPECT_LE(length, 64u);
        // The block has the same 128 bytes whatever the length of the text.
        EXPECT_EQ(GlobalSize(qorPtrGlobalHandle(block)), 128u);
        // The caller owns the block that twemTypefaceBlock returns and has to free it.
        qorPtrGlobalFree(block);
    }
}

}  // namespace
