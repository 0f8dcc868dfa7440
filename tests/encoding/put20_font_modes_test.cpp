// Font records of the 2.0 encoding by the requested and granted font
// selection modes, bound straight to a driver: indexes become names of the
// font list the context sent and names their places in it.  A name field
// that carries no name is zero.  The road through the emulator is tested in
// emulator_hooks_test.cpp.

#include <gtest/gtest.h>

#include <vector>

#include "encoding/context_internal.h"
#include "support/font_mode_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using namespace twem_test::font_modes;

// Bound straight to the driver, the context looks up in the font list it
// sent, {Times, Courier, Symbol}.
TEST(Put20FontModes, BoundStraightToTheDriverRecordsUseTheFontListSent) {
    const Case cases[] = {
        {"index to a driver of names: the list's name", 0, 1, true, font(kHigh | 2, "Symbol"),
         {byName(7, "Courier")}},
        {"index outside the list: its first name", 0, 1, false, font(kHigh | 0, "Symbol"), {byName(5, "Times")}},
        {"name to a driver of indexes: its place, looked up without case", 1, 0, true, font(0, "symbol"),
         {byWord(3), followUp(3)}},
        {"a name not in the list gives index 1", 1, 0, false, font(0, "Arial"), {byWord(1), followUp(1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        twem_test::RecordingDriver driver(CGI_DRIVER_KIND2);
        twem_test::BoundHandle handle(driver);
        ASSERT_EQ(handle.initResult(), 0);
        CSetFontList(handle.get(), 3, kList);
        writeCase(handle.context(), driver, c);
    }
}

// After an element that filled the buffer with 0xFF, a record whose name
// field carries no name has a zero name field.
TEST(Put20FontModes, ANameFieldWithoutANameIsZero) {
    static const std::vector<uint8_t> kFilled(200, 0xFF);
    twem_test::RecordingDriver driver(CGI_DRIVER_KIND2);
    twem_test::BoundHandle handle(driver);
    CgiContext *h = handle.context();
    _Cput20_hdr(h, kTextFontIndex);
    _Cput20_byte(h, int32_t(kFilled.size()), kFilled.data());
    _Cput20_end(h);
    writeCase(h, driver, {"by index", 0, 0, false, font(kHigh | 4, "Symbol"), {byWord(4), followUp(4)}});
    _Cput20_hdr(h, kTextFontIndex);
    _Cput20_byte(h, int32_t(kFilled.size()), kFilled.data());
    _Cput20_end(h);
    writeCase(h, driver, {"by name", 1, 0, false, font(0, "Symbol"), {byWord(1), followUp(1)}});
}

}  // namespace
