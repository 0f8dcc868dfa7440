// A picture written by a producer through the emulator to a recording
// driver of the 2.0 form, on one of two roads: sent as it comes (the driver
// takes colours and fonts as requested), or recorded and replayed (it takes
// them by index only, so the emulator records the picture).  The tests of
// recorded pictures compare what the driver received on the two roads.
// Header-only.
#ifndef TWEM_TESTS_SUPPORT_RECORDED_PICTURES_H
#define TWEM_TESTS_SUPPORT_RECORDED_PICTURES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test {

// The driver's writes for the picture `write` makes on a handle bound
// through the emulator; `words` sets the driver's other support words
// (what it does not draw), every hatch is the driver's.
inline std::vector<DriverOp> pictureWrites(bool recorded, const std::function<void(CgiSupportBlock *)> &words,
                                           const std::function<void(CGIHANDLE)> &write) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.fillSupport = [recorded, &words](CgiSupportBlock *block, uint8_t *hatch) {
        const uint32_t selection = recorded ? 0 : 0xFFFF;
        block->word[CGI_SUP_COLOUR_SELECTION] = selection;
        block->word[CGI_SUP_FONT_SELECTION] = selection;
        words(block);
        std::memset(hatch, 1, CGI_HATCH_FLAGS);
    };
    CGIHANDLE h = C_OpenCGI();
    EXPECT_EQ(C_Init(h, 0, 0, 0, 0, driver.desc()), 0);
    write(h);
    EXPECT_EQ(h->pendingError, 0);
    C_Term(h);
    C_CloseCGI(h);
    return driver.writes();
}

}  // namespace twem_test

#endif
