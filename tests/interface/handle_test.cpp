// The life of a handle: creation, binding, unbinding, release, what each
// step does when memory runs out, binding a bound handle again, closing one
// still bound, and addresses that are not live handles.

#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/guarded_memory.h"
#include "support/leak_check.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::DriverElement;
using twem_test::RecordingDriver;

TEST(Handle, OpenAllocatesContextTableAndBufferAndCloseReleasesThem) {
    uint32_t live = twemLiveBlocks();
    CGIHANDLE h = C_OpenCGI();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(twemLiveBlocks(), live + 3);
    EXPECT_EQ(GlobalSize(h->bufferHandle), 36863u);
    EXPECT_EQ(GlobalLock(h->bufferHandle), h->buffer1x);
    EXPECT_EQ(h->buffer20, nullptr);
    EXPECT_EQ(C_CloseCGI(h), 0);
    EXPECT_EQ(twemLiveBlocks(), live);
    EXPECT_EQ(C_CloseCGI(nullptr), 0);

    // Closed inside a picture, a handle releases its colour remap table too.
    h = C_OpenCGI();
    h->colourRemapTable = static_cast<uint32_t *>(qorPtrGlobalAlloc(64));
    C_CloseCGI(h);
    EXPECT_EQ(twemLiveBlocks(), live);
}

TEST(Handle, EveryAllocationFailureOfALifecycleIsReportedAndLeaksNothing) {
    // Open, bind, write a polyline that needs a larger buffer, unbind,
    // close; the n-th allocation fails, for every n until none does.
    auto big = twem_test::intPointSlots(std::vector<std::pair<int16_t, int16_t>>(1600, {1, 1}));
    uint32_t failures = 0;
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        RecordingDriver driver(CGI_DRIVER_KIND2);
        bool failed = false;
        CGIHANDLE h = C_OpenCGI();
        if (h == nullptr) {
            failed = true;
        } else {
            int32_t init = C_Init(h, 0, 0, 1, 0, driver.desc());
            if (init != 0) {
                EXPECT_EQ(init, CGI_ERR_NO_MEMORY);
                EXPECT_TRUE(driver.ops.empty()) << "nothing is bound without a support block";
                failed = true;
            }
            CLine(h, 1600, big.data());
            if (!failed && h->pendingError != 0) {
                EXPECT_EQ(h->pendingError, CGI_ERR_NO_MEMORY);
                EXPECT_TRUE(driver.writes().empty());
                failed = true;
            }
            C_Term2(h, 1);
            C_CloseCGI(h);
        }
        if (failed) {
            EXPECT_FALSE(run.clean());
            ++failures;
        } else {
            EXPECT_EQ(driver.writes().size(), 1u);
        }
    });
    EXPECT_GE(failures, 5u) << "context, table, buffer, support block and growth each failed once";
}

TEST(Handle, InitFillsTheSupportBlockAndHatchFlagsAndZeroesTheCounters) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    CGIHANDLE h = C_OpenCGI();
    for (uint16_t &counter : h->useCounters) counter = 3;
    ASSERT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), 0);
    for (uint16_t counter : h->useCounters) ASSERT_EQ(counter, 0);
    for (uint8_t flag : h->hatchFlags) ASSERT_EQ(flag, 1);
    EXPECT_EQ(GlobalSize(h->supportHandle), 480u);

    const CgiSupportBlock &s = driver.supportAtOpen;
    std::vector<int> always = {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 27,
                               28, 29, 32, 33, 36, 37, 40, 41, 44, 45, 51, 58};
    for (int w = 0; w < CGI_SUPPORT_WORDS; ++w) {
        uint32_t expected = 0;
        if (w == 0) expected = 200;
        if (w == 75) expected = 0xE000003E;
        for (int a : always) {
            if (a == w) expected = 0xFFFFFFFF;
        }
        EXPECT_EQ(s.word[w], expected) << "word " << w;
    }

    // Binding again without unbinding replaces the block, leaking nothing.
    uint32_t live = twemLiveBlocks();
    ASSERT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), 0);
    EXPECT_EQ(twemLiveBlocks(), live);
    C_Term2(h, 1);
    EXPECT_EQ(h->supportHandle, 0u);
    EXPECT_EQ(h->support, nullptr);
    C_CloseCGI(h);
}

TEST(Handle, PassThroughSendsItemsOnlyWhileTheSwitchIsOn) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle h(driver);
    const uint32_t header[2] = {0x401, 3};
    const uint8_t data[3] = {7, 8, 9};
    EXPECT_EQ(C_InterpItem(h.get(), header, data), h.get());
    EXPECT_TRUE(driver.writes().empty());

    h.context()->interpretationSwitch = 1;
    EXPECT_EQ(C_InterpItem(h.get(), header, data), h.get());
    auto writes = driver.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(Bytes().u32(0x401).u32(3).matches(writes[0].bytes));
    EXPECT_TRUE(Bytes().u8(7).u8(8).u8(9).matches(writes[1].bytes));

    EXPECT_EQ(C_Unknown(h.get(), 1, 2), h.get());
}

// A handle's binding, and whether elements written on it reach a driver.
class BindingTest : public twem_test::LeakCheckedTest {
protected:
    void TearDown() override {
        EXPECT_EQ(hEmulData, 0u) << "the emulator outlived its producer";
        twem_test::LeakCheckedTest::TearDown();
    }

    // Writes a one-point polyline; true when it reached the driver, directly
    // or through the emulator, as the driver's last element.
    static bool polylineReaches(CGIHANDLE h, RecordingDriver &driver) {
        const size_t mark = driver.writes().size();
        const auto point = twem_test::intPointSlots({{3, 4}});
        CLine(h, 1, point.data());
        const std::vector<DriverElement> sent = twem_test::driverElements(driver.writes(), mark);
        return !sent.empty() && sent.back().code == CGI_EL_POLYLINE;
    }
    static bool closed(const RecordingDriver &driver) {
        const std::vector<int32_t> ops = driver.operations();
        return !ops.empty() && ops.back() == CGI_OP_CLOSE;
    }
};

// Binding a bound handle again: a refused binding leaves the first one as it
// was (elements go on reaching its driver, unbinding closes it); an accepted
// one ends the first binding, as C_Term2 would, before it binds.
TEST_F(BindingTest, BindingABoundHandleAgainRefusesOrReplacesNeverOrphans) {
    struct Case {
        const char *name;
        int16_t firstDirect;
        int16_t secondDirect;
        uint32_t secondVersion;
        int32_t result;
    };
    const Case cases[] = {
        {"emulator, then emulator again: one emulator at a time", 0, 0, TWEM_INTERFACE_VERSION, CGI_ERR_NO_EMULATOR},
        {"emulator, then a driver too new", 0, 1, TWEM_INTERFACE_VERSION + 1, CGI_ERR_DRIVER_NEWER},
        {"direct, then a driver too new", 1, 1, TWEM_INTERFACE_VERSION + 1, CGI_ERR_DRIVER_NEWER},
        {"emulator, then direct", 0, 1, TWEM_INTERFACE_VERSION, 0},
        {"direct, then direct", 1, 1, TWEM_INTERFACE_VERSION, 0},
        {"direct, then emulator", 1, 0, TWEM_INTERFACE_VERSION, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver first(CGI_DRIVER_KIND2), second(CGI_DRIVER_KIND2);
        second.version = c.secondVersion;
        CGIHANDLE h = C_OpenCGI();
        ASSERT_EQ(C_Init(h, 0, 0, c.firstDirect, 0, first.desc()), 0);
        const CgiSupportBlock *support = h->support;
        C_OpenDevice(h, "m");

        EXPECT_EQ(C_Init(h, 0, 0, c.secondDirect, 0, second.desc()), c.result);
        const bool refused = c.result != 0;
        RecordingDriver &bound = refused ? first : second;
        RecordingDriver &other = refused ? second : first;
        if (refused) {
            EXPECT_EQ(h->support, support) << "the first binding keeps its support block";
            EXPECT_FALSE(closed(first));
        } else {
            EXPECT_TRUE(closed(first)) << "the replaced binding closed its driver";
        }
        const size_t otherOps = other.ops.size();
        EXPECT_TRUE(polylineReaches(h, bound));
        EXPECT_EQ(other.ops.size(), otherOps);

        const int16_t direct = refused ? c.firstDirect : c.secondDirect;
        EXPECT_EQ(C_Term2(h, direct), 0);
        EXPECT_TRUE(closed(bound));
        EXPECT_EQ(hEmulData, 0u);
        EXPECT_EQ(C_CloseCGI(h), 0);
    }
}

// The names of the emulator's temporary files while it records a picture.
std::vector<std::string> recordingFiles() {
    std::vector<std::string> names;
    if (lpEmulData == nullptr) return names;
    const auto &files = lpEmulData->buffering.files;
    if (files.elementFileName[0] != 0) names.emplace_back(files.elementFileName);
    if (files.colourFileName[0] != 0) names.emplace_back(files.colourFileName);
    return names;
}

bool fileExists(const std::string &name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0;
}

// A handle closed while still bound is unbound first, exactly as C_Term2
// with its binding's flag would: the driver closed, the emulator ended with
// its temporary files, no block left.  Also a handle unbound with the wrong
// flag for an emulator binding: the emulator ends all the same.
TEST_F(BindingTest, ClosingOrUnbindingABoundHandleEndsItsBinding) {
    struct Case {
        const char *name;
        int16_t direct;
        bool recordPicture;
        bool unbindWithDirect1;  // C_Term2 (h, 1) before the close
    };
    const Case cases[] = {
        {"bound directly, closed", 1, false, false},
        {"through the emulator, closed", 0, false, false},
        {"through the emulator, closed while recording a picture", 0, true, false},
        {"through the emulator, unbound with flag 1", 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        CGIHANDLE h = C_OpenCGI();
        ASSERT_EQ(C_Init(h, 0, 0, c.direct, 0, driver.desc()), 0);
        C_OpenDevice(h, "m");
        std::vector<std::string> files;
        if (c.recordPicture) {
            C_BeginPic(h, "p");
            C_BeginPicBody(h);
            files = recordingFiles();
            ASSERT_FALSE(files.empty()) << "the picture is being recorded";
            for (const std::string &name : files) EXPECT_TRUE(fileExists(name)) << name;
        }
        if (c.unbindWithDirect1) {
            EXPECT_EQ(C_Term2(h, 1), 0);
        }
        EXPECT_EQ(C_CloseCGI(h), 0);
        EXPECT_TRUE(closed(driver));
        EXPECT_EQ(hEmulData, 0u);
        for (const std::string &name : files) EXPECT_FALSE(fileExists(name)) << name;
        EXPECT_EQ(twemLiveBlocks(), live_);
    }
}

// Addresses that are not live handles: one closed already, a zeroed block
// of a context's size, memory no code may touch.  Each is refused with
// CGI_ERR_NOT_A_HANDLE (null from the functions that return a handle) and
// nothing is read or written through it, nor handed to a driver.
TEST_F(BindingTest, AClosedHandleAndAZeroedBlockAreNotHandles) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    CGIHANDLE closedHandle = C_OpenCGI();
    ASSERT_EQ(C_Init(closedHandle, 0, 0, 1, 0, driver.desc()), 0);
    ASSERT_EQ(C_Term2(closedHandle, 1), 0);
    ASSERT_EQ(C_CloseCGI(closedHandle), 0);

    GHANDLE zeroed = GlobalAlloc(GMEM_LIBRARY, sizeof(CgiContext));
    auto *zeroBlock = static_cast<CgiContext *>(GlobalLock(zeroed));
    const CgiContext zeros{};

    for (CGIHANDLE h : {closedHandle, zeroBlock}) {
        SCOPED_TRACE(h == closedHandle ? "closed" : "zeroed block");
        const size_t ops = driver.ops.size();
        EXPECT_EQ(C_Init(h, 0, 0, 1, 0, driver.desc()), CGI_ERR_NOT_A_HANDLE);
        EXPECT_EQ(C_Init(h, 0, 0, 0, 0, driver.desc()), CGI_ERR_NOT_A_HANDLE);
        EXPECT_EQ(hEmulData, 0u);
        const auto point = twem_test::intPointSlots({{3, 4}});
        EXPECT_EQ(CLine(h, 1, point.data()), nullptr);
        EXPECT_EQ(C_GetTWEMAddr(h), nullptr);
        EXPECT_EQ(C_Term2(h, 1), CGI_ERR_NOT_A_HANDLE);
        EXPECT_EQ(C_Term(h), CGI_ERR_NOT_A_HANDLE);
        EXPECT_EQ(C_CloseCGI(h), CGI_ERR_NOT_A_HANDLE);
        EXPECT_EQ(CgiGlobalFree(h), CGI_ERR_NOT_A_HANDLE);
        EXPECT_EQ(driver.ops.size(), ops) << "nothing reached the driver";
    }
    EXPECT_EQ(std::memcmp(zeroBlock, &zeros, sizeof zeros), 0) << "the zeroed block was written";
    GlobalFree(zeroed);
}

// Every function that takes a CGI handle, given an address no code may touch
// as the handle and as every pointer argument: it returns at once, without a
// fault, with 0 (null) or CGI_ERR_NOT_A_HANDLE.  The function table's words
// are called through one form that carries the handle and five pointer
// words; each function takes what its own signature names of them.
using AnyFunction = uintptr_t (*)(void *, void *, void *, void *, void *, void *);

std::string functionName(const void *function) {
    Dl_info info{};
    if (dladdr(function, &info) != 0 && info.dli_sname != nullptr) return info.dli_sname;
    return "?";
}

template <typename F>
AnyFunction anyForm(F *function) {
    return reinterpret_cast<AnyFunction>(reinterpret_cast<void (*)()>(function));
}

TEST(NotAHandle, EveryEntryPointRefusesAnAddressThatIsNotALiveHandle) {
    twem_test::GuardedPages guarded;
    ASSERT_TRUE(guarded.ok());
    void *g = guarded.forbidden();

    struct EntryPoint {
        AnyFunction function;
        bool returnsValue;
    };
    CGIHANDLE live = C_OpenCGI();
    ASSERT_NE(live, nullptr);
    std::vector<EntryPoint> entries;
    const CgiFuncTable *table = C_GetTWEMAddr(live);
    ASSERT_NE(table, nullptr);
    const AnyFunction version = anyForm(&C_InqCGIVersion);  // takes no handle
    for (CgiFunction word : table->word) {
        auto function = reinterpret_cast<AnyFunction>(word);
        if (function != nullptr && function != version) entries.push_back({function, true});
    }
    // Entry points that take a handle and are not in the table.
    const EntryPoint others[] = {
        {anyForm(&C_GetTWEMAddr), true}, {anyForm(&C_CloseCGI), true},    {anyForm(&C_Init), true},
        {anyForm(&C_Term), true},        {anyForm(&C_Term2), true},       {anyForm(&C_Setup), true},
        {anyForm(&C_OpenDevice), true},  {anyForm(&C_CloseDevice), true}, {anyForm(&C_InterpItem), true},
        {anyForm(&C_Unknown), true},     {anyForm(&CgiGlobalFree), true}, {anyForm(&CgiGlobalLock), true},
        {anyForm(&CgiGlobalHandle), true}, {anyForm(&_cspaths), true},    {anyForm(&_cmessage), true},
        {anyForm(&CPushError), false},    {anyForm(&CSetPickId), true},     {anyForm(&CConnEdge), true},
        {anyForm(&CDelBitmap), true},     {anyForm(&CSetDrawBitmap), true}, {anyForm(&C2OpBlt), true},
        {anyForm(&CInqDrawMode), true},   {anyForm(&CSetSymbolLibList), true},
        {anyForm(&CSetCharHtSpecMode), true}, {anyForm(&C_cd_SetCharMode), true},
        {anyForm(&RemapChartingIndices), true}, {anyForm(&AddColorTo), false}, {anyForm(&AddFontTo), false},
        {anyForm(&FreeChartFonts), false},
    };
    entries.insert(entries.end(), std::begin(others), std::end(others));

    for (const EntryPoint &entry : entries) {
        const std::string name = functionName(reinterpret_cast<const void *>(entry.function));
        uintptr_t result = 0;
        EXPECT_FALSE(twem_test::faults([&] { result = entry.function(g, g, g, g, g, g); }))
            << name << " read or wrote through an address that is not a live handle";
        if (!entry.returnsValue) continue;
        const auto low = static_cast<uint32_t>(result);  // an int32_t result fills only these bits
        EXPECT_TRUE(low == 0 || low == CGI_ERR_NOT_A_HANDLE) << name << " returned " << result;
    }

    // The value converters, each in its own form: nothing stored, 0 given.
    const struct {
        const char *name;
        std::function<double()> call;
    } converters[] = {
        {"_Cint_to_CINT", [g] { return _Cint_to_CINT(CGIHANDLE(g), g); }},
        {"_Cint_to_CLONG", [g] { return _Cint_to_CLONG(CGIHANDLE(g), g); }},
        {"_Cix_to_CLONG", [g] { return _Cix_to_CLONG(CGIHANDLE(g), g); }},
        {"_Cci_to_CLONG", [g] { return _Cci_to_CLONG(CGIHANDLE(g), g); }},
        {"_Creal_to_CDOUBLE", [g] { return _Creal_to_CDOUBLE(CGIHANDLE(g), g); }},
        {"_Cvdc_to_CDOUBLE", [g] { return _Cvdc_to_CDOUBLE(CGIHANDLE(g), g); }},
        {"_CLONG_to_Cint", [g] { return _CLONG_to_Cint(CGIHANDLE(g), g, 1), 0.0; }},
        {"_CLONG_to_Cix", [g] { return _CLONG_to_Cix(CGIHANDLE(g), g, 1), 0.0; }},
        {"_CLONG_to_Cname", [g] { return _CLONG_to_Cname(CGIHANDLE(g), g, 1), 0.0; }},
        {"_CLONG_to_Cci", [g] { return _CLONG_to_Cci(CGIHANDLE(g), g, 1), 0.0; }},
        {"_CDOUBLE_to_Creal", [g] { return _CDOUBLE_to_Creal(CGIHANDLE(g), g, 1.0), 0.0; }},
        {"_CDOUBLE_to_Cvdc", [g] { return _CDOUBLE_to_Cvdc(CGIHANDLE(g), g, 1.0), 0.0; }},
        {"_CDOUBLE_to_Cdc", [g] { return _CDOUBLE_to_Cdc(CGIHANDLE(g), g, 1.0), 0.0; }},
        {"_Ccd_to_Vcd", [g] { return _Ccd_to_Vcd(CGIHANDLE(g), g, static_cast<uint8_t *>(g)), 0.0; }},
        {"_Vcd_to_Ccd", [g] { return _Vcd_to_Ccd(CGIHANDLE(g), static_cast<uint8_t *>(g), g), 0.0; }},
        {"_Ccdd_to_Vcdd", [g] { return _Ccdd_to_Vcdd(CGIHANDLE(g), static_cast<CgiColrSpec *>(g), static_cast<CgiColrSpec8 *>(g)), 0.0; }},
        {"_Vcdd_to_Ccdd", [g] { return _Vcdd_to_Ccdd(CGIHANDLE(g), static_cast<CgiColrSpec *>(g), static_cast<CgiColrSpec8 *>(g)), 0.0; }},
        {"_Ccmgrey_to_Vcmgrey", [g] { return _Ccmgrey_to_Vcmgrey(CGIHANDLE(g), g, static_cast<uint8_t *>(g)), 0.0; }},
        {"_Vcmgrey_to_Ccmgrey", [g] { return _Vcmgrey_to_Ccmgrey(CGIHANDLE(g), g, static_cast<uint8_t *>(g)), 0.0; }},
        {"_Ccmcmyk_to_Vcmcmyk", [g] { return _Ccmcmyk_to_Vcmcmyk(CGIHANDLE(g), g, static_cast<uint8_t *>(g)), 0.0; }},
        {"_Vcmcmyk_to_Ccmcmyk", [g] { return _Vcmcmyk_to_Ccmcmyk(CGIHANDLE(g), g, static_cast<uint8_t *>(g)), 0.0; }},
    };
    for (const auto &converter : converters) {
        double result = 1.0;
        EXPECT_FALSE(twem_test::faults([&] { result = converter.call(); })) << converter.name;
        EXPECT_EQ(result, 0.0) << converter.name;
    }
    C_CloseCGI(live);
}

}  // namespace
