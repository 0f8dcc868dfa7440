// The element catalogue and what is made from it: the emulator's handler
// table holds exactly the catalogue's rows that name a handler, in order;
// getemulfunc answers every code as the catalogue says, from the library's
// table and from tables installed through the seam in any order; the
// support words of C_InqFunctionSupport are the catalogue's, and those are
// the code-to-word table below, worked out by hand.  The interface rows come
// from the catalogue by construction: element() of a code without a row
// does not compile.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::RecordingDriver;

enum class Kind { Built, Pending, None };

struct Row {
    const char *name;
    int32_t code20;
    int32_t code1x;
    int32_t supportWord;
    Kind kind;
    const char *handler;
};

#define ROW_KIND_BUILT Kind::Built
#define ROW_KIND_PENDING Kind::Pending
#define ROW_KIND_NONE Kind::None
#define ROW(name, code20, code1x, counterClass, counterIndex, supportWord, handlerKind, handler) \
    {#name, code20, code1x, supportWord, ROW_KIND_##handlerKind, #handler},
const Row kRows[] = {TWEM_ELEMENT_CATALOGUE(ROW)};
#undef ROW

const Row *rowOf(uint32_t code) {
    for (const Row &row : kRows) {
        if (static_cast<uint32_t>(row.code20) == code) return &row;
    }
    return nullptr;
}

// Code to support word, as the driver support block's description gives it.
struct Word {
    int16_t code;
    int16_t word;
};
constexpr Word kSupportWords[] = {
    {0x011, 44}, {0x0FE, 5},  {0x202, 38}, {0x401, 1},  {0x402, 2},  {0x403, 3},  {0x404, 4},
    {0x40A, 37}, {0x40B, 9},  {0x40C, 10}, {0x40D, 11}, {0x40E, 12}, {0x40F, 13}, {0x410, 14},
    {0x411, 15}, {0x412, 16}, {0x413, 17}, {0x414, 18}, {0x41B, 24}, {0x4F8, 5},  {0x4F9, 34},
    {0x4FA, 33}, {0x4FB, 32}, {0x4FC, 29}, {0x4FD, 28}, {0x4FE, 27}, {0x4FF, 23}, {0x662, 40},
};

// Every 32-bit code getemulfunc may meet that matters: the 16-bit codes,
// their sign-extended negative forms, and words above 16 bits.
std::vector<uint32_t> probedCodes() {
    std::vector<uint32_t> codes;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) codes.push_back(code);
    for (uint32_t code = 0xFFFF8000u; code != 0; ++code) codes.push_back(code);
    for (const Row &row : kRows) codes.push_back(static_cast<uint32_t>(row.code20) | 0x10000u);
    return codes;
}

template <uint32_t N>
CgiElementBuffer *recordingHandler(CgiElementBuffer *element) {
    return element;
}
template <uint32_t... N>
constexpr auto recordingHandlers(std::integer_sequence<uint32_t, N...>) {
    return std::array<EmulHandler, sizeof...(N)>{&recordingHandler<N>...};
}
// One handler of its own per row, and one more.
const auto kRecorders = recordingHandlers(std::make_integer_sequence<uint32_t, kEmulFuncRows + 1>{});

class Catalogue : public ::testing::Test {
protected:
    void TearDown() override { twemEmulatorHandlerSeam = library_; }

    // The handler getemulfunc gives each code under the installed table.
    void expectLookups(const std::vector<EmulFuncEntry> &rows) {
        for (uint32_t code : probedCodes()) {
            EmulHandler expected = nullptr;
            for (const EmulFuncEntry &row : rows) {
                if (row.code == code) expected = row.handler;
            }
            ASSERT_EQ(getemulfunc(code), expected) << std::hex << code;
        }
    }
    void install(std::vector<EmulFuncEntry> &rows) {
        twemEmulatorHandlerSeam = {rows.data(), static_cast<uint32_t>(rows.size())};
    }

    const EmulHandlerTable library_ = twemEmulatorHandlerSeam;
};

TEST_F(Catalogue, RowsAscendByCode) {
    for (size_t i = 1; i < std::size(kRows); ++i) EXPECT_LT(kRows[i - 1].code20, kRows[i].code20) << kRows[i].name;
}

TEST_F(Catalogue, TheHandlerTableIsTheRowsThatNameAHandler) {
    const EmulHandlerTable &table = library_;
    uint32_t at = 0;
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        if (row.kind == Kind::None) continue;
        ASSERT_LT(at, table.count);
        const EmulFuncEntry &entry = table.rows[at++];
        EXPECT_EQ(entry.code, static_cast<uint32_t>(row.code20));
        EXPECT_STREQ(entry.name, row.handler);
        EXPECT_EQ(entry.handler != nullptr, row.kind == Kind::Built);
    }
    EXPECT_EQ(at, table.count);
    EXPECT_EQ(table.count, kEmulFuncRows);
}

TEST_F(Catalogue, GetEmulFuncAnswersEveryCodeAsTheCatalogueSays) {
    for (uint32_t code : probedCodes()) {
        const Row *row = (code <= 0xFFFF) ? rowOf(code) : nullptr;
        EmulHandler handler = getemulfunc(code);
        if (row == nullptr || row->kind != Kind::Built) {
            ASSERT_EQ(handler, nullptr) << std::hex << code;
            continue;
        }
        ASSERT_NE(handler, nullptr) << row->name;
        const EmulFuncEntry *entry = std::find_if(library_.rows, library_.rows + library_.count,
                                                  [&](const EmulFuncEntry &e) { return e.code == code; });
        ASSERT_NE(entry, library_.rows + library_.count) << row->name;
        EXPECT_EQ(handler, entry->handler) << row->name;
    }
}

// Tests install copies of the table with handlers of their own, some with
// rows added; the lookup must find every row wherever it stands.
TEST_F(Catalogue, InstalledTablesAreReadInAnyOrder) {
    std::vector<EmulFuncEntry> rows(library_.rows, library_.rows + library_.count);
    for (size_t i = 0; i < rows.size(); ++i) rows[i].handler = kRecorders[i];

    install(rows);
    expectLookups(rows);

    std::reverse(rows.begin(), rows.end());
    install(rows);
    expectLookups(rows);

    std::reverse(rows.begin(), rows.end());
    rows.push_back({CGI_EL_ASPECT_SOURCE_FLAGS, "added", kRecorders[kEmulFuncRows]});
    rows.push_back({0x7FF, "added", kRecorders[0]});
    install(rows);
    expectLookups(rows);
}

TEST_F(Catalogue, SupportWordsAreTheCataloguesAndTheCodeToWordTable) {
    for (const Row &row : kRows) {
        const Word *word = std::find_if(std::begin(kSupportWords), std::end(kSupportWords),
                                        [&](const Word &w) { return w.code == row.code20; });
        EXPECT_EQ(row.supportWord, word != std::end(kSupportWords) ? word->word : -1) << row.name;
    }
    for (const Word &word : kSupportWords) EXPECT_NE(rowOf(static_cast<uint32_t>(word.code)), nullptr) << word.code;

    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.fillSupport = [](CgiSupportBlock *s, uint8_t *) {
        for (uint32_t i = 0; i < CGI_SUPPORT_WORDS; ++i) s->word[i] = 0xABCD0000u | (0x100u + i);
    };
    BoundHandle h(driver);
    for (int32_t value = INT16_MIN; value <= INT16_MAX; ++value) {
        const int16_t code = static_cast<int16_t>(value);
        const Word *word = std::find_if(std::begin(kSupportWords), std::end(kSupportWords),
                                        [&](const Word &w) { return w.code == code; });
        uint16_t answer = 0xDEAD;
        ASSERT_EQ(C_InqFunctionSupport(h.get(), &code, nullptr, &answer), h.get());
        const uint16_t expected = word != std::end(kSupportWords) ? uint16_t(0x100 + word->word) : 0;
        ASSERT_EQ(answer, expected) << std::hex << value;
    }
}

}  // namespace
