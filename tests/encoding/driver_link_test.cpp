// The driver link: binding by version and calling form, the open record,
// instance words, results passed back, unbinding, paths and status messages;
// a binding through the emulator in the library built without it.  (Through
// the emulator: emulator_hooks_test.cpp.)

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/leak_check.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::DriverOp;
using twem_test::RecordingDriver;

// One row of the version table: the descriptor's kind and the version the driver reports go in;
// the result of C_Init, the encoding chosen and the exact calls the driver receives come out.
struct BindCase {
    const char *name;
    uint16_t kind;
    uint32_t version;
    int32_t result;
    bool encoding20;
    std::vector<std::pair<int, int32_t>> ops;  // (entry kind, operation) in order
};

// The two rows around 2.0 fix the boundary for a kind 0 driver: 0x01FFFFFF is opened at once
// through entry 0 and gets the 1.x encoding, while 0x02000000 is first asked with -3 and then
// opened through entry 2. A newer driver gets the version question and nothing more. 0x80000001
// binds although, as an unsigned number, it is above the refused 0x07000008.
TEST(DriverLink, BindingFollowsTheDriversVersion) {
    const BindCase cases[] = {
        {"kind 2 at the library's version", 2, 0x07000007, 0, true, {{2, -2}, {2, 0}}},
        {"kind 2 newer", 2, 0x07000008, CGI_ERR_DRIVER_NEWER, false, {{2, -2}}},
        {"kind 2 top bit set", 2, 0x80000001, 0, true, {{2, -2}, {2, 0}}},
        {"kind 0 at 2.0 asks for the 2.0 entry", 0, 0x02000000, 0, true, {{0, -2}, {0, -3}, {2, 0}}},
        {"kind 0 just below 2.0", 0, 0x01FFFFFF, 0, false, {{0, -2}, {0, 0}}},
        {"kind 0 newer", 0, 0x07000008, CGI_ERR_DRIVER_NEWER, false, {{0, -2}}},
    };
    for (const BindCase &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver driver(c.kind);
        driver.version = c.version;
        // Each row needs a fresh handle, because a handle keeps its encoding after unbinding and
        // one left at 2.0 would refuse the 1.x row.
        CGIHANDLE h = C_OpenCGI();
        EXPECT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), c.result);
        EXPECT_EQ(h->encoding20 != 0, c.encoding20);
        std::vector<std::pair<int, int32_t>> ops;
        for (const DriverOp &op : driver.ops) ops.push_back({op.entryKind, op.operation});
        EXPECT_EQ(ops, c.ops);
        // After a refusal both entries must be null; C_Term2 below then has nothing to call and
        // still returns 0.
        if (c.result == CGI_ERR_DRIVER_NEWER) {
            EXPECT_EQ(h->entry0, nullptr);
            EXPECT_EQ(h->entry2, nullptr);
        }
        // The encoding decides which buffer exists: a 2.0 context has buffer20 and leaves buffer1x
        // null.
        if (c.encoding20) {
            EXPECT_EQ(h->buffer1x, nullptr);
            EXPECT_NE(h->buffer20, nullptr);
        }
        // Unbinding never calls a driver that was not bound.
        size_t before = driver.ops.size();
        EXPECT_EQ(C_Term2(h, 1), 0);
        if (c.result != 0) {
            EXPECT_EQ(driver.ops.size(), before);
        }
        EXPECT_EQ(C_CloseCGI(h), 0);
    }
}

TEST(DriverLink, KindZeroDriverAt20TalksThroughTheEntryItGave) {
    RecordingDriver driver(CGI_DRIVER_KIND0);
    driver.version = 0x02000000;
    {
        // The inner scope matters: the handle unbinds when it is destroyed, so the closing -1 is
        // already recorded when the calls are compared below.
        BoundHandle h(driver);
        ASSERT_EQ(h.initResult(), 0);
        EXPECT_EQ(driver.ops[1].length, sizeof(void *)) << "-3 fills an address-sized word";
        C_CloseDevice(h.get());
    }
    std::vector<std::pair<int, int32_t>> ops;
    for (const DriverOp &op : driver.ops) ops.push_back({op.entryKind, op.operation});
    EXPECT_EQ(ops, (std::vector<std::pair<int, int32_t>>{{0, -2}, {0, -3}, {2, 0}, {2, 2}, {2, -1}}));
}

TEST(DriverLink, OpenRecordCarriesTheBindingsWords) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    // This runs while the driver handles the open. It changes one support word and one hatch flag,
    // so the checks after C_Init can tell the driver's own words from the defaults around them:
    // hatchFlags[3] becomes 0 while hatchFlags[2] stays 1.
    driver.fillSupport = [](CgiSupportBlock *support, uint8_t *hatch) {
        support->word[38] = 1;
        hatch[3] = 0;
    };
    CGIHANDLE h = C_OpenCGI();
    ASSERT_EQ(C_Init(h, 0x1111, 0x2222, 1, 77, driver.desc()), 0);
    // Call 0 is the version question, so the open is call 1.
    const DriverOp &open = driver.ops.at(1);
    EXPECT_EQ(open.operation, CGI_OP_OPEN);
    EXPECT_EQ(open.length, sizeof(CgiOpenInfo));
    EXPECT_EQ(open.instance, 77u);
    const CgiOpenInfo &info = driver.lastOpen;
    // The four words are joined with OR, so a bit set in any one of them fails the check.
    EXPECT_EQ(info.zero0 | info.zero1 | info.zero2 | info.zero3, 0u);
    EXPECT_EQ(info.handle, h);
    EXPECT_EQ(info.arg1, 0x1111u);
    EXPECT_EQ(info.arg2, 0x2222u);
    // The paths are compared as addresses, not as text: the record points into the handle's own
    // fields, as it does for the scratch path, the support block and the hatch flags.
    EXPECT_EQ(info.path1, h->path1);
    EXPECT_EQ(info.path2, h->path2);
    EXPECT_EQ(info.path3, h->path3);
    EXPECT_EQ(info.pathScratch, h->pathScratch);
    EXPECT_EQ(info.capacity, 36863u);
    EXPECT_EQ(info.initialCapacity, 36863u);
    EXPECT_EQ(info.instance, 77u);
    EXPECT_EQ(info.driver, driver.desc());
    EXPECT_EQ(info.support, h->support);
    EXPECT_EQ(info.hatchFlags, h->hatchFlags);
    // The driver saw the defaults and its own words stay.
    EXPECT_EQ(driver.supportAtOpen.word[0], 200u);
    EXPECT_EQ(h->support->word[38], 1u);
    EXPECT_EQ(h->hatchFlags[2], 1);
    EXPECT_EQ(h->hatchFlags[3], 0);
    EXPECT_EQ(h->driverInstance, 77u);
    C_Term2(h, 1);
    C_CloseCGI(h);
}

TEST(DriverLink, InstanceWordFromAKind2OpenIsTheFirstArgumentOfEveryLaterCall) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.openInstance = 0xC0FFEE;
    {
        BoundHandle h(driver, 5);
        C_OpenDevice(h.get(), "x");
        C_CloseDevice(h.get());
    }
    // The five calls are the version question, the open, one write each for C_OpenDevice and
    // C_CloseDevice, and the close when the handle goes out of scope. The loop below starts at 2
    // and so covers both writes and the close.
    ASSERT_EQ(driver.ops.size(), 5u);
    EXPECT_EQ(driver.ops[0].instance, 0u) << "the version is asked with instance 0";
    EXPECT_EQ(driver.ops[1].instance, 5u) << "the open gets C_Init's word";
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(driver.ops[i].instance, 0xC0FFEEu) << i;
    for (const DriverOp &write : driver.writes()) {
        uint32_t word;
        // The word is copied out because the recorded data is a plain run of bytes with no promise
        // of alignment for a 32-bit read.
        std::memcpy(&word, &write.bytes[8], 4);
        EXPECT_EQ(word, 0xC0FFEEu) << "header word 8";
    }
}

// Two candidate words are offered, 5 through C_Init and 99 from the driver's open, and neither is
// kept: the handle's word stays 0.
TEST(DriverLink, KindZeroDriverOf1xKeepsNoInstanceWord) {
    RecordingDriver driver(CGI_DRIVER_KIND0);
    driver.version = 0x01000000;
    driver.openInstance = 99;
    BoundHandle h(driver, 5);
    EXPECT_EQ(h.context()->driverInstance, 0u);
}

// A driver's 32-bit result is cut to its low 16 bits and sign-extended. 0x12345 therefore becomes
// 0x2345, and 0x18000 leaves 0x8000, which is -32768. Small values such as -5 and 7 pass
// unchanged.
TEST(DriverLink, OpenAndCloseResultsPassBack) {
    struct Case {
        int32_t driverResult, initResult;
    };
    for (Case c : {Case{0, 0}, Case{-5, -5}, Case{7, 7}, Case{0x12345, 0x2345}, Case{0x18000, -32768}}) {
        SCOPED_TRACE(c.driverResult);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        driver.openResult = c.driverResult;
        driver.closeResult = c.driverResult;
        CGIHANDLE h = C_OpenCGI();
        EXPECT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), c.initResult);
        // A nonzero open result does not undo the binding. After -5 the driver is still called to
        // close, and its close result comes back here instead of the 0 an unbound handle gives.
        EXPECT_EQ(C_Term2(h, 1), c.initResult);
        C_CloseCGI(h);
    }
}

TEST(DriverLink, UnbindingClearsTheBindingAndKeepsTheEncoding) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.openInstance = 42;
    CGIHANDLE h = C_OpenCGI();
    ASSERT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), 0);
    // An error is pushed before unbinding so that the zero checks below test the clearing and not
    // just a fresh handle's state.
    CPushError(h, 0x401, 9);
    C_Term2(h, 1);
    EXPECT_EQ(driver.operations().back(), CGI_OP_CLOSE);
    EXPECT_EQ(h->entry0, nullptr);
    EXPECT_EQ(h->entry2, nullptr);
    EXPECT_EQ(h->pendingError, 0);
    EXPECT_EQ(h->errorCode, 0);
    EXPECT_EQ(h->statusCallback, nullptr);
    EXPECT_EQ(h->statusContext, 0u);
    EXPECT_EQ(h->encoding20, 1u);
    EXPECT_EQ(h->driverInstance, 42u);
    EXPECT_EQ(h->writers[CGI_W_HEADER].header, _Cput20_hdr);
    EXPECT_EQ(h->support, nullptr) << "the support block is released";

    // Bound again, the handle writes through the new binding.
    RecordingDriver second(CGI_DRIVER_KIND2);
    ASSERT_EQ(C_Init(h, 0, 0, 1, 0, second.desc()), 0);
    C_CloseDevice(h);
    EXPECT_EQ(second.writes().size(), 1u);
    C_Term2(h, 1);

    // A 2.0 context does not go back to a 1.x driver.
    RecordingDriver old(CGI_DRIVER_KIND0);
    old.version = 0x01000000;
    // The handle is still at 2.0 from its earlier bindings. The old driver is asked its version,
    // which would select 1.x, and is refused before any open.
    EXPECT_EQ(C_Init(h, 0, 0, 1, 0, old.desc()), CGI_ERR_ENCODING);
    EXPECT_EQ(old.operations(), std::vector<int32_t>{CGI_OP_VERSION});
    C_Term2(h, 1);
    C_CloseCGI(h);
}

TEST(DriverLink, WrongOrMissingEntriesAreNeverCalled) {
    // C_Term on a direct binding ends the emulator (there is none) instead of
    // closing the driver.
    RecordingDriver driver(CGI_DRIVER_KIND2);
    CGIHANDLE h = C_OpenCGI();
    ASSERT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), 0);
    EXPECT_EQ(C_Term(h), 0);
    EXPECT_EQ(driver.operations(), (std::vector<int32_t>{CGI_OP_VERSION, CGI_OP_OPEN}));
    C_CloseCGI(h);

    // A descriptor whose kind gives no entry binds nothing that is called.
    h = C_OpenCGI();
    RecordingDriver other(7);
    EXPECT_EQ(C_Init(h, 0, 0, 1, 0, other.desc()), CGI_ERR_NO_DRIVER);
    C_OpenDevice(h, "x");
    EXPECT_EQ(h->pendingError, 0) << "the 1.x end writer reports the missing entry only in its status";
    EXPECT_EQ(C_Term2(h, 1), 0);
    EXPECT_TRUE(other.ops.empty());
    uint8_t element[16] = {1};
    EXPECT_EQ(_cgi_out(h, 0, element, 16, 1), CGI_ERR_NO_DRIVER);
    EXPECT_EQ(_cgi_out(h, 0, element, 16, 0), CGI_ERR_NO_DRIVER);
    // With no driver, input returns 0, unlike the two output calls above, which report the missing
    // driver whichever value their last argument has.
    EXPECT_EQ(_cgi_in(h, 0, element, 16), 0);
    C_CloseCGI(h);
}

// These tests run against the library built without its emulator: there a
// binding with direct 0 is refused with CGI_ERR_NO_EMULATOR before its
// driver is asked anything, whatever the driver's calling form, and the
// handle keeps the binding it had.
using DriverLinkWithoutEmulator = twem_test::LeakCheckedTest;

TEST_F(DriverLinkWithoutEmulator, ABindingThroughTheEmulatorIsRefusedAndChangesNothing) {
    // This is checked first, so that a run against a library with the emulator stops here and does
    // not fail later with misleading results.
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "initemul"), nullptr) << "the library under test has no emulator";
    for (uint16_t kind : {CGI_DRIVER_KIND0, CGI_DRIVER_KIND2, CGI_DRIVER_NESTED}) {
        SCOPED_TRACE(kind);
        RecordingDriver refused(kind);
        CGIHANDLE h = C_OpenCGI();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(C_Init(h, 0, 0, 0, 0, refused.desc()), CGI_ERR_NO_EMULATOR);
        EXPECT_EQ(h->entry0, nullptr);
        EXPECT_EQ(h->entry2, nullptr);
        EXPECT_EQ(C_Term(h), 0);

        RecordingDriver bound(CGI_DRIVER_KIND2);
        ASSERT_EQ(C_Init(h, 0, 0, 1, 0, bound.desc()), 0);
        // The second refusal meets a handle that is already bound. The write and close that follow
        // must reach the first driver, which shows that its entries and instance word were left in
        // place.
        EXPECT_EQ(C_Init(h, 0, 0, 0, 0, refused.desc()), CGI_ERR_NO_EMULATOR);
        C_CloseDevice(h);
        EXPECT_EQ(bound.writes().size(), 1u) << "the handle writes to the driver it was bound to";
        EXPECT_EQ(C_Term2(h, 1), 0);
        EXPECT_EQ(bound.operations(), (std::vector<int32_t>{CGI_OP_VERSION, CGI_OP_OPEN, CGI_OP_WRITE, CGI_OP_CLOSE}));
        EXPECT_TRUE(refused.ops.empty()) << "the refused driver is asked nothing";
        EXPECT_EQ(C_CloseCGI(h), 0);
    }
}

TEST(DriverLink, ReadsAndWritesGoThroughTheBoundForm) {
    RecordingDriver driver(CGI_DRIVER_KIND0);
    driver.version = 0x01000000;
    driver.writeResult = 3;
    BoundHandle h(driver);
    uint8_t buffer[20] = {};
    // The length 0x10014 loses its upper half on the way: 0x10014 & 0xFFFF is 0x14, or 20, the
    // size of the buffer. The 3 returned is the driver's own write result.
    EXPECT_EQ(_cgi_out(h.get(), 0, buffer, 0x10014, 0), 3);
    EXPECT_EQ(_cgi_in(h.get(), 0, buffer, 20), 0);
    ASSERT_GE(driver.ops.size(), 4u);
    EXPECT_EQ(driver.ops[2].operation, CGI_OP_WRITE);
    EXPECT_EQ(driver.ops[2].length, 0x14u) << "the first form carries 16-bit lengths";
    EXPECT_EQ(driver.ops[3].operation, CGI_OP_READ);
}

TEST(DriverLink, MakePathBuildsDosStyleNames) {
    struct Case {
        const char *dir, *name, *ext, *path;
    };
    // A directory gains a backslash unless it is empty or already ends in a colon or backslash. A
    // plain extension is added to "plotter" but not to a name that has a dot or to the ten-letter
    // one, and a long name is cut to 12 characters. An extension starting with "=" replaces the
    // name's own, with the name cut to 8 characters and the extension to 3.
    const Case cases[] = {
        {"c:", "", "", "c:"},
        {"c:\\drv\\", "", "", "c:\\drv\\"},
        {"/opt/drv", "", "", "/opt/drv\\"},
        {"", "plotter", "wmf", "plotter.wmf"},
        {"d", "plotter", "wmf", "d\\plotter.wmf"},
        {"", "name.ext", "wmf", "name.ext"},
        {"", "abcdefghijkl", "=xyz1", "abcdefgh.xyz"},
        {"", "abcdefghijklmnop", "", "abcdefghijkl"},
        {"", "abcdefghij", "wmf", "abcdefghij"},
        {"", "ab.c", "=q", "ab.q"},
    };
    CGIHANDLE h = C_OpenCGI();
    // The result points into the handle's scratch field, so each path must be compared before the
    // next call overwrites it.
    for (const Case &c : cases) EXPECT_STREQ(_cmkpath(h, c.dir, c.name, c.ext), c.path) << c.dir << "|" << c.name;

    std::string dir126(126, 'd');
    EXPECT_STREQ(_cmkpath(h, dir126.c_str(), "n", ""), "n") << "a directory over 125 characters is dropped";
    std::string dir125(125, 'd');
    char *path = _cmkpath(h, dir125.c_str(), "abcdefghijkl", "");
    // 125 characters, the backslash and one letter make 127, and the terminator brings the total
    // to 128 bytes.
    EXPECT_EQ(std::string(path), dir125 + "\\" + "a") << "the path is cut at the field's end";
    EXPECT_EQ(h->useCounters[0], 0) << "nothing past the scratch field";
    EXPECT_EQ(path, h->pathScratch);

    // The three stored paths follow the same separator rule: "one" gains a backslash, "two:"
    // already ends in a colon, and an empty path stays empty.
    EXPECT_EQ(_cspaths(h, "one", "two:", ""), h);
    EXPECT_STREQ(h->path1, "one\\");
    EXPECT_STREQ(h->path2, "two:");
    EXPECT_STREQ(h->path3, "");
    C_CloseCGI(h);
}

TEST(DriverLink, MessagesReachTheStatusCallback) {
    struct Case {
        uint32_t code, kind, id, parameter;
    };
    // Codes with no message of their own, such as 0x8003 and 0, still reach the callback, as kind
    // 1 with id 0.
    const Case cases[] = {
        {301, 1, 23, 0},    {0x8001, 1, 59, 2}, {0x8002, 1, 58, 0}, {0x8004, 1, 62, 0}, {0xC001, 0, 0, 0},
        {0xC002, 1, 60, 1}, {0xC003, 2, 9, 1},  {0xC004, 3, 18, 0}, {0x8003, 1, 0, 0},  {0, 1, 0, 0},
    };
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.statusResult = 0;
    BoundHandle h(driver);
    int argument = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Emptying the record each time makes the count of one below belong to this message alone.
        driver.statusCalls.clear();
        EXPECT_EQ(_cmessage(h.get(), c.code, &argument), 0);
        ASSERT_EQ(driver.statusCalls.size(), 1u);
        const auto &call = driver.statusCalls[0];
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.id, c.id);
        EXPECT_EQ(call.a, 0u);
        EXPECT_EQ(call.b, 0u);
        EXPECT_EQ(call.c, c.parameter);
        // The caller's pointer arrives unchanged as the last argument.
        EXPECT_EQ(call.d, &argument);
    }
    CGIHANDLE unbound = C_OpenCGI();
    EXPECT_EQ(_cmessage(unbound, 301, nullptr), 0) << "no callback";
    C_CloseCGI(unbound);
}

}  // namespace
