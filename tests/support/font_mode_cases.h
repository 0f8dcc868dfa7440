// Font record cases of the 2.0 encoding by font selection mode, shared by
// the tests of both roads (bound straight to a driver, and through the
// emulator): font records in the producer's layout, the TEXT FONT element
// and its follow-up as the driver receives them, the producer's font list,
// and the writer of one case.  Header-only: it sets fields of the private
// context record, which only the test executables see.
#ifndef TWEM_TESTS_SUPPORT_FONT_MODE_CASES_H
#define TWEM_TESTS_SUPPORT_FONT_MODE_CASES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test::font_modes {

constexpr uint32_t kHigh = 0xAAAA0000u;
constexpr int16_t kTextFont = 0x5FD;
constexpr int16_t kTextFontIndex = 0x50A;

inline CgiFontRecord font(uint32_t slotWord, const std::string &name) {
    CgiFontRecord f;
    std::memset(&f, 0xAA, sizeof f);
    f.index.u32 = slotWord;
    std::memcpy(f.name, name.data(), std::min<size_t>(name.size() + 1, sizeof f.name));
    return f;
}

// TEXT FONT with one record of a 32-bit word and a zero name field.
inline Bytes byWord(int32_t word) {
    return Bytes().header20(kTextFont, 68, 0).i32(word).zeros(64);
}
// TEXT FONT with one record of a word and a name in its zero-filled field.
inline Bytes byName(int32_t word, const std::string &name) {
    return Bytes().header20(kTextFont, 68, 0).i32(word).text(name).zeros(64 - name.size());
}
inline Bytes followUp(int32_t index) {
    return Bytes().header20(kTextFontIndex, 4, 0).i32(index);
}

// One record case: the modes, chart collection, the record, and the TEXT
// FONT and its follow-up, if any, the driver receives.
struct Case {
    const char *what;
    uint32_t requested, granted;
    bool collect;
    CgiFontRecord slot;
    std::vector<Bytes> expected;
    uint32_t tableCount = 0;  // names in the emulator's font table afterwards
};

inline void writeCase(CgiContext *h, const RecordingDriver &driver, const Case &c) {
    h->requestedFontMode = c.requested;
    h->grantedFontMode = c.granted;
    h->collectChartFonts = c.collect ? 1 : 0;
    h->indexPrecision = 16;
    h->integerPrecision = 16;
    const size_t before = driver.writes().size();
    _Cput20_hdr(h, kTextFont);
    _Cput20_font(h, 1, &c.slot);
    _Cput20_end(h);

    auto writes = driver.writes();
    ASSERT_EQ(writes.size() - before, c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_TRUE(c.expected[i].matches(writes[before + i].bytes)) << i;
    EXPECT_EQ(h->pendingError, 0);
}

// The producer's font list.
inline const char *const kList[] = {"Times", "Courier", "Symbol"};

}  // namespace twem_test::font_modes

#endif
