// The host's door: the entry table, the load counter and the version calls,
// seen as a host sees them after dlopen.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "twem/twem.h"

namespace {

// RTLD_NOLOAD makes dlopen return a handle only if the library is already mapped, so lookups reach
// the instance this process linked instead of loading another. The result is null when it is not
// mapped. The static keeps one handle for all tests.
void *library() {
    static void *handle = dlopen(TWEM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    return handle;
}

TEST(Entry, TableRowsNameTheExportedFunctions) {
    ASSERT_NE(library(), nullptr);
    FltPointers pointers;
    // Filling the whole structure with a pattern first lets a field the loader skips be
    // recognised: the 16-bit word after the count must still read 0xEEEE, and the library word
    // must equal the copy saved before the call.
    std::memset(&pointers, 0xEE, sizeof pointers);
    void *library_word = pointers.library;
    fltLoadPointers(&pointers);
    fltUnLoadPointers();
    EXPECT_EQ(pointers.count, 4);
    EXPECT_EQ(pointers.library, library_word) << "the library word is not touched";
    EXPECT_EQ(pointers.reserved, 0xEEEE) << "the word after the count is not touched";
    struct Row {
        const char *name;
        uint16_t id;
        const char *symbol;
    };
    const Row rows[] = {
        {"C_OpenCGI", 1001, "C_OpenCGI"},
        {"C_GetTWEMAddr", 1002, "C_GetTWEMAddr"},
        {"UnLoadTWEM", 1003, "fltUnLoadPointers"},
        {"szDLLName", 1004, "vorax_szDLLName"},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        const FltEntry &entry = pointers.table[i];
        EXPECT_STREQ(entry.name, rows[i].name);
        EXPECT_EQ(entry.id, rows[i].id);
        EXPECT_EQ(entry.zero, 0);
        // The address the process resolves the name to: this test links the
        // library, so the name buffer may be the program's copy of it.
        EXPECT_EQ(entry.address, dlsym(RTLD_DEFAULT, rows[i].symbol));
    }
    EXPECT_EQ(sizeof vorax_szDLLName, 512u);
    EXPECT_EQ(vorax_szDLLName[0], 0) << "empty at load";
}

TEST(Entry, LoadCounterCountsLoadsAndWrapsBelowZero) {
    FltPointers pointers{};
    fltLoadPointers(&pointers);
    // One load followed by one unload leaves the counter where it was, and the unload returns the
    // count after its decrement, so this reads the starting value without changing it.
    int32_t base = fltUnLoadPointers();  // the count this process started with
    fltLoadPointers(&pointers);
    fltLoadPointers(&pointers);
    EXPECT_EQ(fltUnLoadPointers(), base + 1);
    EXPECT_EQ(fltUnLoadPointers(), base);
    // Brings the counter to exactly zero, so that the next unload is the one that crosses it. With
    // base 1, one pass gives 0 and the following call returns -1.
    for (int32_t i = 0; i < base; ++i) fltUnLoadPointers();
    EXPECT_EQ(fltUnLoadPointers(), -1) << "the 16-bit counter wraps to 0xFFFF";
    // Runs base + 1 times, since the counter stands at -1 here: with base 1, two loads take it
    // through 0 back to 1, and later tests find the count they would have had.
    for (int32_t i = 0; i <= base; ++i) fltLoadPointers(&pointers);
}

TEST(Entry, VersionsAndSignExtension) {
    EXPECT_EQ(QORGetFilterVersion(), 0x07000007u);
    EXPECT_EQ(C_InqCGIVersion(), 0x07000007u);
    struct Case {
        uint32_t in, out;
    };
    // Bit 7 is copied into bits 8 to 15 and the upper half is kept: 0x10080 becomes 0x1FF80, while
    // 0x30007 has bit 7 clear and comes back unchanged.
    for (Case c : {Case{0x80, 0xFF80}, Case{0x7F, 0x7F}, Case{0x10080, 0x1FF80}, Case{0x30007, 0x30007}})
        EXPECT_EQ(ext_sign(c.in), c.out) << std::hex << c.in;
}

TEST(Entry, FunctionTableHoldsEveryBuiltFunctionAndZeroElsewhere) {
    CGIHANDLE h = C_OpenCGI();
    ASSERT_NE(h, nullptr);
    CgiFuncTable *table = C_GetTWEMAddr(h);
    EXPECT_EQ(table, *reinterpret_cast<CgiFuncTable **>(h)) << "the handle's first word";

    // Records which numbers the list names, so the loop after it can require null in every other
    // word.
    bool listed[TWEM_FUNCTION_COUNT] = {};
#define CHECK_WORD(number, name)                                                               \
    listed[number] = true;                                                                     \
    {                                                                                          \
        void *symbol = dlsym(library(), #name);                                                \
        EXPECT_EQ(reinterpret_cast<void *>(table->word[number]), symbol) << #name << " word " << number; \
    }
    TWEM_FUNCTION_TABLE(CHECK_WORD)
#undef CHECK_WORD
    for (int n = 0; n < TWEM_FUNCTION_COUNT; ++n) {
        if (!listed[n]) {
            EXPECT_EQ(table->word[n], nullptr) << "unlisted word " << n;
        }
    }
    struct Spot {
        int number;
        const char *name;
    };
    // These numbers are written out by hand, so they pin the positions independently of the list
    // macro.
    for (Spot s : {Spot{96, "CLine"}, Spot{303, "C_Init"}, Spot{315, "C_Unknown"}, Spot{316, "_cspaths"},
                   Spot{318, "C_InqCGIVersion"}})
        EXPECT_EQ(reinterpret_cast<void *>(table->word[s.number]), dlsym(library(), s.name)) << s.name;
    C_CloseCGI(h);
}

}  // namespace
