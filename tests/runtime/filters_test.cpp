// Filter ids and file names, the search for filter files in trusted
// directories, loading real fixture filters (tests/support), looking up their
// entries and unloading them, and the file-type detector's answer.
//
// Every test that searches works in a fresh current directory of its own,
// with LD_LIBRARY_PATH, PATH and the host's filter directory set by the test
// and restored afterwards.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/allocation_failures.h"
#include "support/working_directory.h"
#include "twem/twem.h"

namespace {

namespace fs = std::filesystem;

// Has to name an absolute directory. UnxLoadSharedLib turns down any other path and the search
// skips a relative host directory, so a relative value would fail the loading and detector tests
// alike.
const std::string kFixtures = TWEM_FIXTURE_FILTER_DIR;

std::string fixture(const std::string &name) {
    return kFixtures + "/" + name;
}

// Whether a library file is in the process: known to the loader by that
// path, or mapped.
bool loaded(const std::string &path) {
    // RTLD_NOLOAD never loads the file, but a handle it does return counts as one more reference.
    // Without the dlclose, asking the question would itself keep the library in the process, and
    // later checks for unloading would fail.
    if (void *handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(handle);
        return true;
    }
    std::error_code error;
    // The kernel lists mapped files by their resolved paths, so a path through a symbolic link is
    // searched for in both forms. A file that does not exist cannot be resolved and is looked for
    // as given; the error code keeps these calls from throwing.
    const std::string real = fs::exists(path, error) ? fs::canonical(path, error).string() : path;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // A match anywhere in the line counts, so an empty path would match the first line read.
        // Callers pass full paths.
        if (line.find(path) != std::string::npos || line.find(real) != std::string::npos) return true;
    }
    return false;
}

// The directory of the library under test.
std::string libraryDirectory() {
    Dl_info info;
    // dladdr finds the shared object that holds the address of one of the library's own functions,
    // so the answer follows the library that is really in use. The result is empty when no object
    // holds the address.
    if (dladdr(reinterpret_cast<void *>(&TokenizePath), &info) == 0) return {};
    return fs::path(info.dli_fname).parent_path().string();
}

// A fresh current directory with files and directories of its own, and the
// search variables set for the test.
class FilterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cwd_.ok());
        for (const char *name : {"LD_LIBRARY_PATH", "PATH", QOR_FILTER_DIR_VARIABLE}) {
            const char *value = std::getenv(name);
            // Unset and empty are kept apart, because the search treats them differently: an unset
            // LD_LIBRARY_PATH brings in /usr/lib, an empty one adds nothing.
            saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
            unsetenv(name);
        }
        // The baseline for the leak check in TearDown. A test has to release each filter, path,
        // stream and block it takes before its body ends, or the two counts differ.
        live_ = twemLiveBlocks();
    }
    void TearDown() override {
        for (const auto &[name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks left behind";
    }

    const std::string &root() const { return cwd_.path(); }
    std::string path(const std::string &relative) const { return root() + "/" + relative; }
    // "@x" stands for the directory x of the test's own.
    std::string expand(const std::string &text) const {
        // With the root /r, "@a:@b" becomes "/r/a:/r/b". Each '@' is replaced wherever it stands,
        // so a plain path handed to set(), such as kFixtures, must not contain one.
        std::string out;
        for (char c : text) {
            if (c == '@') out += root() + "/";
            else out += c;
        }
        return out;
    }
    // Sets a variable ("@x" expanded), or unsets it for null.
    void set(const char *name, const char *value) const {
        // Null and "" are different requests: null removes the variable, "" leaves it set but
        // empty.
        if (value == nullptr) unsetenv(name);
        else setenv(name, expand(value).c_str(), 1);
    }
    // Writes a file, making its directories.
    std::string put(const std::string &relative, const std::string &bytes) const {
        std::string file = path(relative);
        fs::create_directories(fs::path(file).parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before its path is returned. An existing file is cut to nothing first, which lets a
        // loop write the same name again with shorter contents.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    std::string copy(const std::string &from, const std::string &relative) const {
        std::string file = path(relative);
        fs::create_directories(fs::path(file).parent_path());
        // Without this option a second copy to the same place would throw instead of replacing the
        // file.
        fs::copy_file(from, file, fs::copy_options::overwrite_existing);
        return file;
    }

private:
    twem_test::FreshWorkingDirectory cwd_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    uint32_t live_ = 0;
};

// What UnxLoadSharedLib printed and returned.
struct Load {
    FltPointers *filter;
    std::string printed;
};

// The caller owns the filter and hands it to UnxFreeSharedLib. GoogleTest allows one capture of
// stdout at a time, so this must not be called while a test is capturing by itself.
Load load(const char *path) {
    testing::internal::CaptureStdout();
    FltPointers *filter = UnxLoadSharedLib(path);
    return {filter, testing::internal::GetCapturedStdout()};
}

// ---- Filter ids and names -------------------------------------------------

TEST(FilterNames, FromTheIdTable) {
    // The high byte picks the row. The cases sit on the edges of the ranges: 0x1BFF still has the
    // last row of the first range, 0x1C00 is one past it, and 0x2000 and 0x6000 lie one before the
    // next ones.
    const struct {
        uint16_t id;
        const char *name;  // "" for no filter
    } cases[] = {
        {0x0100, "qmdrw2.flt"}, {0x0200, "qmcgm2.flt"}, {0x0205, "qmcgm2.flt"},  // the low byte does not count
        {0x1BFF, "qmfig2.flt"}, {0x2100, "qmobj2.flt"}, {0x6100, "qbbmp2.flt"}, {0x6F00, "qbimg2.flt"},
        {0xE100, "qpshw2.flt"}, {0xE5AA, "qppre2.flt"},
        {0x7000, ""},  // a 'b' class byte without a row
        {0x0000, ""},   {0x1C00, ""},   {0x2000, ""},   {0x6000, ""},   {0xE000, ""},
        {0xE600, ""},   {0xFFFF, ""},
    };
    for (const auto &c : cases) {
        char out[QOR_FILTER_NAME_SIZE + 4];
        // With 'x' in the whole buffer, an answer of 0 must come with an empty string written by
        // the call; a buffer left alone would fail the comparison.
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(FilterID_to_FilterName(c.id, out), c.name[0] != '\0' ? 1 : 0) << std::hex << c.id;
        EXPECT_STREQ(out, c.name) << std::hex << c.id;
    }
}

TEST(FilterNames, RangesAndCountsOfTheTable) {
    const struct {
        unsigned first, last;  // high bytes
        int rows;
        char letter;
    } ranges[] = {{0x01, 0x1B, 27, 'm'}, {0x21, 0x21, 1, 'm'}, {0x61, 0x6F, 15, 'b'}, {0xE1, 0xE5, 5, 'p'}};
    // Collects the names across the whole table, so a name repeated in two different ranges is
    // caught as well.
    std::set<std::string> names;
    int total = 0;
    // Tries all 256 high bytes with a low byte of 0. This direction shows that no row lies outside
    // the ranges; the loop after it shows that no range has a gap.
    for (unsigned high = 0; high < 0x100; ++high) {
        char out[QOR_FILTER_NAME_SIZE];
        if (FilterID_to_FilterName(uint16_t(high << 8), out) == 0) continue;
        ++total;
        const auto *range = std::find_if(std::begin(ranges), std::end(ranges),
                                         [&](const auto &r) { return high >= r.first && high <= r.last; });
        ASSERT_NE(range, std::end(ranges)) << "a row outside the ranges: " << std::hex << high;
        EXPECT_EQ(std::strlen(out), 10u) << out;
        EXPECT_EQ(out[0], 'q') << out;
        EXPECT_EQ(out[1], range->letter) << out;
        // A name is 'q', the letter of its range, three more characters and then "2.flt", ten in
        // all. In "qmdrw2.flt" the tail therefore starts at offset 5.
        EXPECT_STREQ(out + 5, "2.flt") << out;
        EXPECT_TRUE(names.insert(out).second) << "two ids name " << out;
    }
    for (const auto &r : ranges) {
        int rows = 0;
        char out[QOR_FILTER_NAME_SIZE];
        // Adds up the return values, which works because a found row answers exactly 1 and a
        // missing one 0.
        for (unsigned high = r.first; high <= r.last; ++high) rows += FilterID_to_FilterName(uint16_t(high << 8), out);
        EXPECT_EQ(rows, r.rows) << std::hex << r.first;
    }
    // The sum of the four ranges, 27 + 1 + 15 + 5. A row added to the table needs both its range
    // and this number changed.
    EXPECT_EQ(total, 48);
}

// ---- Entries ----------------------------------------------------------------

int entryA() { return 1; }
// Returns another number than entryA, so the two bodies are not identical and cannot be merged
// into one address. The lookups below tell the rows apart by address alone.
int entryB() { return 2; }

// The second row has a null name and must be stepped over without ending the search, since "open"
// is found only behind it. The fourth row repeats "Open" with another address, which shows that
// the first match is returned.
TEST(FilterEntries, LookedUpByNameCaseCountingFirstMatchWinning) {
    const FltEntry table[] = {
        {"Open", 1, 0, reinterpret_cast<void *>(&entryA)},
        {nullptr, 2, 0, nullptr},
        {"open", 3, 0, reinterpret_cast<void *>(&entryB)},
        {"Open", 4, 0, reinterpret_cast<void *>(&entryB)},
    };
    FltPointers record = {nullptr, 4, 0, table};
    EXPECT_EQ(UnxGetProcAddr(&record, "Open"), reinterpret_cast<void *>(&entryA));
    EXPECT_EQ(UnxGetProcAddr(&record, "open"), reinterpret_cast<void *>(&entryB));
    EXPECT_EQ(UnxGetProcAddr(&record, "OPEN"), nullptr);
    EXPECT_EQ(UnxGetProcAddr(&record, ""), nullptr);
    // Leaves only the "Open" row in range. The row for "open" is still in memory, so finding it
    // would mean that the search ran past the count.
    record.count = 1;
    EXPECT_EQ(UnxGetProcAddr(&record, "open"), nullptr) << "only count rows are searched";
    // As a signed 16-bit number this is -1. Taken as unsigned it would send the search far beyond
    // the four rows.
    record.count = 0xFFFF;  // a negative count: no rows
    EXPECT_EQ(UnxGetProcAddr(&record, "Open"), nullptr);
    // A null name is answered without looking at the table.
    FltPointers bad = {nullptr, 5, 0, reinterpret_cast<const FltEntry *>(uintptr_t{8})};
    // The table pointer is address 8, which cannot be read, so a lookup that touched a row would
    // crash here rather than return a wrong answer.
    EXPECT_EQ(UnxGetProcAddr(&bad, nullptr), nullptr);
    EXPECT_EQ(UnxGetProcAddr(nullptr, "Open"), nullptr);
    // Null is accepted and does nothing, which the allocation failure test relies on when it frees
    // the result of a failed load.
    UnxFreeSharedLib(nullptr);
}

// ---- Loading ----------------------------------------------------------------

TEST(FilterLoading, DetectorLoadsWithItsEntriesAndPathAndUnloads) {
    const std::string path = fixture(QOR_DETECTOR_NAME);
    // Has to hold before the load. If something else already kept the library in the process,
    // UnxFreeSharedLib would only drop one reference and the last check would fail for the wrong
    // reason.
    ASSERT_FALSE(loaded(path));
    Load result = load(path.c_str());
    ASSERT_NE(result.filter, nullptr);
    EXPECT_EQ(result.printed, "");
    EXPECT_TRUE(loaded(path));
    EXPECT_NE(result.filter->library, nullptr);
    EXPECT_EQ(result.filter->count, 2);
    EXPECT_NE(UnxGetProcAddr(result.filter, QOR_DETECTOR_ENTRY), nullptr);
    // The same name in lower case must not match, as in the hand-made table above.
    EXPECT_EQ(UnxGetProcAddr(result.filter, "qorgetfiletype"), nullptr);
    // This entry is text and not a function: the path the library was loaded from. It is read
    // before the filter is freed, since the pointer need not outlive the library.
    auto *dllName = static_cast<const char *>(UnxGetProcAddr(result.filter, "szDLLName"));
    ASSERT_NE(dllName, nullptr);
    EXPECT_EQ(std::string(dllName), path);
    UnxFreeSharedLib(result.filter);
    EXPECT_FALSE(loaded(path));
}

TEST_F(FilterFiles, PathBeyondTheDllNameBufferLeavesItEmpty) {
    // Each round adds 61 characters, until the directories alone are as long as the name buffer.
    // Parts of 60 characters stay below the limit on a single file name, so only the whole path is
    // long.
    std::string deep;
    while (deep.size() < FLT_DLL_NAME_SIZE) deep += std::string(60, 'd') + "/";
    const std::string path = copy(fixture(QOR_DETECTOR_NAME), deep + QOR_DETECTOR_NAME);
    // A path of exactly the buffer's size is already too long, because the terminator needs a byte
    // too.
    ASSERT_GE(path.size(), size_t{FLT_DLL_NAME_SIZE});
    Load result = load(path.c_str());
    // A path that does not fit is no reason to refuse the library. The load succeeds and the name
    // is left empty, not cut short, so nobody can mistake part of a path for the real one.
    ASSERT_NE(result.filter, nullptr) << result.printed;
    auto *dllName = static_cast<const char *>(UnxGetProcAddr(result.filter, "szDLLName"));
    ASSERT_NE(dllName, nullptr);
    EXPECT_STREQ(dllName, "");
    UnxFreeSharedLib(result.filter);
    EXPECT_FALSE(loaded(path));
}

using EntryCount = int (*)();
using EntryName = const char *(*)();

TEST(FilterLoading, LibraryWithoutEntryTableHasNoEntriesNotEvenItsDependencys) {
    const std::string path = fixture("qmcgm2.flt");
    Load result = load(path.c_str());
    ASSERT_NE(result.filter, nullptr) << result.printed;
    EXPECT_EQ(result.printed, "");
    // A missing table is not an error: the filter is returned with no rows, and each lookup in it
    // answers null.
    EXPECT_EQ(result.filter->count, 0);
    EXPECT_EQ(result.filter->table, nullptr);
    EXPECT_EQ(UnxGetProcAddr(result.filter, "szDLLName"), nullptr);
    // The library it depends on has an entry table: it was not used.
    auto loads = reinterpret_cast<EntryCount>(dlsym(result.filter->library, "twem_fixture_entry_loads"));
    // dlsym on a handle searches the library and then its dependencies. A loader that took the
    // entry function by a plain dlsym would thus get the dependency's table; the 0 and the empty
    // name below show that this did not happen.
    auto name = reinterpret_cast<EntryName>(dlsym(result.filter->library, "twem_fixture_entry_dll_name"));
    ASSERT_NE(loads, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(loads(), 0);
    EXPECT_STREQ(name(), "");
    // Both function pointers point into the libraries that go away here, so they are called before
    // this line.
    UnxFreeSharedLib(result.filter);
    EXPECT_FALSE(loaded(path));
}

TEST_F(FilterFiles, LoadFailuresPrintTheMessageAndLeaveNothingLoaded) {
    put("notalibrary.flt", "this is text, not a shared library\n");
    // The file is there and can be loaded, so the relative names below fail because of their form
    // and not because nothing is found.
    copy(fixture(QOR_DETECTOR_NAME), QOR_DETECTOR_NAME);  // in the current directory
    const struct {
        std::string path;
        const char *reason;  // part of the reason printed
    } cases[] = {
        {fixture("qmwmf2.flt"), "undefined symbol: twem_fixture_nowhere"},
        {path("notalibrary.flt"), "notalibrary.flt"},
        {path("missing.flt"), "No such file or directory"},
        {QOR_DETECTOR_NAME, "not an absolute path"},
        {std::string("./") + QOR_DETECTOR_NAME, "not an absolute path"},
        {"", "not an absolute path"},
    };
    for (const auto &c : cases) {
        Load result = load(c.path.c_str());
        EXPECT_EQ(result.filter, nullptr) << c.path;
        const std::string prefix = "(QOR) Shared Lib Error occurred while loading [" + c.path + "]: ";
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the output begins with the prefix.
        EXPECT_EQ(result.printed.rfind(prefix, 0), 0u) << result.printed;
        // The search starts behind the prefix, which already contains the path. Otherwise
        // "notalibrary.flt" would be found in the brackets even if the reason were empty.
        EXPECT_NE(result.printed.find(c.reason, prefix.size()), std::string::npos) << result.printed;
        // The first newline is also the last character: one load prints one line.
        EXPECT_EQ(result.printed.find('\n'), result.printed.size() - 1) << result.printed;
        if (!c.path.empty()) {
            // Relative names are looked up under the current directory. "./" gives a path with
            // "/./" in it, which loaded() resolves before it searches the maps.
            EXPECT_FALSE(loaded(c.path[0] == '/' ? c.path : path(c.path))) << c.path;
        }
    }
    // A null path is reported like an empty one, with nothing between the brackets.
    Load none = load(nullptr);
    EXPECT_EQ(none.filter, nullptr);
    EXPECT_EQ(none.printed, "(QOR) Shared Lib Error occurred while loading []: not an absolute path\n");
}

TEST(FilterLoading, AllocationFailureLoadsNothing) {
    const std::string path = fixture(QOR_DETECTOR_NAME);
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        // With n at 1 the record cannot be allocated and the load answers null. With n at 2 no
        // second allocation is there to fail, so the filter has to be complete.
        FltPointers *filter = UnxLoadSharedLib(path.c_str());
        // The record is the one allocation.
        EXPECT_EQ(filter == nullptr, run.n() == 1) << run.n();
        if (filter != nullptr) {
            EXPECT_NE(UnxGetProcAddr(filter, QOR_DETECTOR_ENTRY), nullptr);
        }
        UnxFreeSharedLib(filter);
        // Checked in both kinds of run: a load that fails for want of its record must not leave
        // the library in the process either.
        EXPECT_FALSE(loaded(path)) << run.n();
    });
}

// ---- Search -----------------------------------------------------------------

TEST_F(FilterFiles, SearchOrderInTrustedDirectories) {
    // X lies in a, b, longer_directory and the current directory; Y in b
    // and c; Z in the current directory, in path (a PATH directory) and in
    // sub of both c and the current directory.
    for (const char *file : {"a/X.flt", "b/X.flt", "longer_directory/X.flt", "X.flt", "b/Y.flt", "c/Y.flt",
                             "Z.flt", "path/Z.flt", "c/sub/Z.flt", "sub/Z.flt"}) {
        // Plain text is enough, because the search only needs a file that opens and does not load
        // it.
        put(file, "filter");
    }
    // The length of the shortest path that leads to X, without its terminator. The two buffer size
    // cases are built around it.
    const size_t aX = path("a/X.flt").size();
    const struct {
        const char *filterDir;    // TWEM_FILTER_DIR, null for unset
        const char *libraryPath;  // LD_LIBRARY_PATH, null for unset
        const char *pathVariable; // PATH
        std::string name;
        size_t size;              // of the buffer
        const char *found;        // "@x" relative to the test's directory; null for not found
    } cases[] = {
        {nullptr, "@a:@b", nullptr, "X.flt", 144, "@a/X.flt"},
        {nullptr, "@b:@a", nullptr, "X.flt", 144, "@b/X.flt"},
        {nullptr, "@a:@b", nullptr, "Y.flt", 144, "@b/Y.flt"},
        {nullptr, "@a::@c", nullptr, "Y.flt", 144, "@c/Y.flt"},          // the empty piece is skipped
        {nullptr, ":b:./a:@c:", nullptr, "X.flt", 144, nullptr},         // relative pieces are never searched
        {nullptr, "@a:.", nullptr, "Z.flt", 144, nullptr},               // nor the current directory
        {nullptr, "@a", "@path:.", "Z.flt", 144, nullptr},               // nor PATH
        {"@c", "@b", nullptr, "Y.flt", 144, "@c/Y.flt"},                 // the host's directory comes first
        {"c", "@b", nullptr, "Y.flt", 144, "@b/Y.flt"},                  // unless it is relative
        {"@c:@b", nullptr, nullptr, "Y.flt", 144, "@c/Y.flt"},
        {nullptr, "@longer_directory:@a", nullptr, "X.flt", 0, "@a/X.flt"},  // size = aX + 1: the long one is skipped
        {nullptr, "@longer_directory:@a", nullptr, "X.flt", 1, nullptr},     // size = aX: nothing fits
        {nullptr, "@a", nullptr, "@a/X.flt", 144, "@a/X.flt"},           // an absolute name that opens
        {nullptr, "@a", nullptr, "@a/Y.flt", 144, nullptr},              // one that does not
        {nullptr, "@c", nullptr, "sub/Z.flt", 144, nullptr},             // a relative name with a directory
        {nullptr, "@a", nullptr, "W.flt", 144, nullptr},
        {nullptr, "@a", nullptr, "", 144, nullptr},
    };
    for (const auto &c : cases) {
        set(QOR_FILTER_DIR_VARIABLE, c.filterDir);
        set("LD_LIBRARY_PATH", c.libraryPath);
        set("PATH", c.pathVariable);
        // Sizes 0 and 1 in the table are marks and not real sizes. If a/X.flt has a full path of
        // 30 characters, 0 stands for 31, which just holds it with its terminator, and 1 stands
        // for 30, one byte short. The path through longer_directory is 15 characters longer and
        // fits neither.
        const size_t size = c.size == 0 ? aX + 1 : c.size == 1 ? aX : c.size;
        const std::string name = expand(c.name);
        std::vector<char> buffer(size, '#');
        // The buffer carries the name in and the path out. The terminator is copied too; the bytes
        // behind it stay '#'.
        std::memcpy(buffer.data(), name.c_str(), name.size() + 1);
        const std::vector<char> before = buffer;
        const std::string label = c.name + " in " + (c.libraryPath ? c.libraryPath : "-") + " size " +
                                  std::to_string(size);
        if (c.found != nullptr) {
            EXPECT_EQ(FindFilter(buffer.data(), int16_t(size)), 1) << label;
            EXPECT_EQ(std::string(buffer.data()), expand(c.found)) << label;
        } else {
            EXPECT_EQ(FindFilter(buffer.data(), int16_t(size)), 0) << label;
            // Compares the whole buffer and not just the string, so a half-built candidate left
            // behind the terminator is noticed as well.
            EXPECT_EQ(buffer, before) << label << ": the buffer changed";
        }
    }
}

TEST_F(FilterFiles, NameWithoutTerminatorInTheBufferIsNotSearched) {
    put("a/X.flt", "filter");
    set("LD_LIBRARY_PATH", "@a");
    // All five bytes are taken and no terminator follows. With one, the same name would be found
    // in a; without it, the call has to answer 0 and not read on past the given size.
    char buffer[5] = {'X', '.', 'f', 'l', 't'};
    EXPECT_EQ(FindFilter(buffer, sizeof buffer), 0);
    EXPECT_EQ(FindFilter(buffer, 0), 0);
    EXPECT_EQ(FindFilter(nullptr, 144), 0);
}

TEST_F(FilterFiles, SearchPathOfTrustedDirectories) {
    // The library's own directory stands first in each result and depends on the build, so it is
    // worked out here and the table lists only what follows.
    const std::string own = libraryDirectory();
    ASSERT_FALSE(own.empty());
    const struct {
        const char *filterDir;
        const char *libraryPath;
        const char *pathVariable;
        // In "rel:@a::@b:.:" the relative pieces "rel" and "." and the two empty ones drop out,
        // leaving a and b in their order. /usr/lib stands in only when LD_LIBRARY_PATH is unset,
        // not when it is empty.
        const char *expected;  // after the library's own directory
    } cases[] = {
        {nullptr, nullptr, nullptr, ":/usr/lib"},
        {nullptr, nullptr, "/bin:/usr/bin:.", ":/usr/lib"},  // PATH never counts
        {nullptr, "", nullptr, ""},
        {nullptr, "rel:@a::@b:.:", nullptr, ":@a:@b"},
        {"@c", "@a", nullptr, ":@c:@a"},
        {"c", nullptr, nullptr, ":/usr/lib"},
    };
    for (const auto &c : cases) {
        set(QOR_FILTER_DIR_VARIABLE, c.filterDir);
        set("LD_LIBRARY_PATH", c.libraryPath);
        set("PATH", c.pathVariable);
        char *path = TokenizePath();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), own + expand(c.expected)) << (c.libraryPath ? c.libraryPath : "unset");
        // The caller owns the string. Forgetting this would show up in TearDown as a block left
        // behind.
        FreePathMem(path);
    }
    set("LD_LIBRARY_PATH", "@a");
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        char *path = TokenizePath();
        // The path is built in one allocation, so only the run that fails the first one gets null.
        // FreePathMem is then given that null and must accept it.
        EXPECT_EQ(path == nullptr, run.n() == 1);
        FreePathMem(path);
    });
}

TEST_F(FilterFiles, CandidateThatCannotBeAllocatedIsSkipped) {
    put("a/X.flt", "filter");
    put("b/X.flt", "filter");
    set("LD_LIBRARY_PATH", "@a:@b");
    bool skipped = false;
    twem_test::compareWithCleanRun(
        [&](twem_test::AllocationFailureRun &) {
            char buffer[144] = "X.flt";
            // The buffer goes to operator+ as a pointer, and its text is read only after
            // FindFilter has returned. The result is thus "1" followed by the path found, not by
            // the name that went in.
            return std::to_string(FindFilter(buffer, sizeof buffer)) + buffer;
        },
        [&](const std::string &clean, const std::string &failed, uint32_t n) {
            EXPECT_EQ(clean, "1" + path("a/X.flt"));
            // Without a's candidate b's is found; other runs find a's.
            if (failed != clean) {
                // The only other answer allowed. A run that gave up with 0 would fail here, since
                // one lost candidate must not end the search.
                EXPECT_EQ(failed, "1" + path("b/X.flt")) << n;
                skipped = true;
            }
        });
    // Guards against a test that passes without testing: at least one failed allocation must
    // really have led to b.
    EXPECT_TRUE(skipped);
}

TEST_F(FilterFiles, LibraryOwnDirectoryComesFirst) {
    // A filter file beside the library under test (a name of this process's
    // own, removed at the end), and one of the same name in the host's
    // directory and in LD_LIBRARY_PATH.
    const std::string name = "qown" + std::to_string(getpid()) + ".flt";
    const std::string beside = libraryDirectory() + "/" + name;
    // The file is made in a directory the test does not own, so an existing one stops the test
    // before it could be overwritten and then removed.
    ASSERT_FALSE(fs::exists(beside));
    std::ofstream(beside) << "filter";
    struct Remove {
        std::string file;
        // Runs however the test body is left, so the file does not stay beside the library.
        ~Remove() { std::remove(file.c_str()); }
    } remove{beside};
    put("a/" + name, "filter");
    set(QOR_FILTER_DIR_VARIABLE, "@a");
    set("LD_LIBRARY_PATH", "@a");
    // The library's directory can be much deeper than the test's own, so the buffer has room for
    // any ordinary path. The size still fits the 16-bit argument.
    char buffer[PATH_MAX];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    EXPECT_EQ(FindFilter(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), beside);
}

// ---- The file-type detector -------------------------------------------------

TEST_F(FilterFiles, DetectorAnswersForFiles) {
    set(QOR_FILTER_DIR_VARIABLE, kFixtures.c_str());
    set("LD_LIBRARY_PATH", "");
    // The first four bytes decide: "QDRW picture" is recognised by its start, while "QDR" is too
    // short to be. An id and a filter are separate answers, since 0x7000 is a valid id for which
    // no filter name exists.
    const struct {
        const char *bytes;  // null: no such file
        uint16_t id;
        const char *name;
    } cases[] = {
        {"QDRW picture", 0x0100, "qmdrw2.flt"},
        {"QPIX", 0x6100, "qbbmp2.flt"},
        {"QSHW\n", 0xE100, "qpshw2.flt"},
        {"QWID", 0x6100, "qbbmp2.flt"},  // the answer is cut to 16 bits
        {"QNON", 0x7000, ""},            // an id without a filter
        {"ABCD", QOR_FILTER_UNKNOWN, ""},
        {"QDR", QOR_FILTER_UNKNOWN, ""},
        {nullptr, QOR_FILTER_UNKNOWN, ""},
    };
    for (const auto &c : cases) {
        const std::string file = c.bytes != nullptr ? put("picture", c.bytes) : path("nothing");
        uint16_t id = 0;
        // The 1 says that the detector was asked, not that it knew the type. It is returned for
        // unknown contents and even for a file that does not exist.
        EXPECT_EQ(QorDetectFileType(file.c_str(), 0, nullptr, &id), 1) << (c.bytes ? c.bytes : "none");
        EXPECT_EQ(id, c.id) << (c.bytes ? c.bytes : "none");
        char out[QOR_FILTER_NAME_SIZE] = "garbage";
        EXPECT_EQ(CheckFileSignature(file.c_str(), 0, nullptr, out), c.name[0] != '\0' ? 1 : 0);
        EXPECT_STREQ(out, c.name);
        // Each call loads the detector and unloads it again, so nothing is kept from one file to
        // the next.
        EXPECT_FALSE(loaded(fixture(QOR_DETECTOR_NAME)));
    }
}

TEST_F(FilterFiles, DetectorUnderAllocationFailuresAnswersOrNotAndIsUnloaded) {
    set(QOR_FILTER_DIR_VARIABLE, kFixtures.c_str());
    set("LD_LIBRARY_PATH", "");
    const std::string file = put("picture", "QDRW");
    bool refused = false;
    twem_test::compareWithCleanRun(
        [&](twem_test::AllocationFailureRun &) {
            char out[QOR_FILTER_NAME_SIZE] = "garbage";
            const int32_t found = CheckFileSignature(file.c_str(), 0, nullptr, out);
            // Checked inside the run, so it holds for each failed allocation and not only after
            // the last.
            EXPECT_FALSE(loaded(fixture(QOR_DETECTOR_NAME)));
            return std::to_string(found) + out;
        },
        [&](const std::string &clean, const std::string &failed, uint32_t n) {
            EXPECT_EQ(clean, "1qmdrw2.flt");
            // A failed candidate or record: the detector is not asked.
            if (failed != clean) {
                // The 0 is followed by nothing because a failed call also empties the name;
                // "garbage" left in place would show up here.
                EXPECT_EQ(failed, "0") << n;
                refused = true;
            }
        });
    EXPECT_TRUE(refused);
}

TEST_F(FilterFiles, DetectorReadsAnObjectThroughAWindow) {
    set(QOR_FILTER_DIR_VARIABLE, kFixtures.c_str());
    // QSHW starts at offset 2 and QDRW at offset 8, with dots around them, 14 bytes in all. The
    // terminator is left out of the block and of its length.
    const char bytes[] = "..QSHW..QDRW..";
    void *block = qorPtrGlobalAlloc(sizeof bytes - 1);
    ASSERT_NE(block, nullptr);
    std::memcpy(block, bytes, sizeof bytes - 1);
    QorIODesc desc = {};
    // The descriptor takes the address of the pointer and not the pointer itself, so the variable
    // block has to live as long as the stream.
    desc.data = &block;
    desc.length = sizeof bytes - 1;
    GHANDLE stream = qorOpen(nullptr, &desc, QOR_MODE_READ);
    ASSERT_NE(stream, 0u);
    const struct {
        int32_t start;
        uint32_t length;
        const char *name;
    } cases[] = {{2, 4, "qpshw2.flt"}, {8, 6, "qmdrw2.flt"}, {0, 6, ""}, {9, 4, ""}};
    for (const auto &c : cases) {
        GHANDLE window = CreateInsertIOStruct(stream, c.start, c.length);
        ASSERT_NE(window, 0u);
        char out[QOR_FILTER_NAME_SIZE];
        // The file name is empty, so the answer can only come from reading the window through its
        // callback.
        EXPECT_EQ(CheckFileSignature("", window, &IO_InsertCallback, out), c.name[0] != '\0' ? 1 : 0) << c.start;
        EXPECT_STREQ(out, c.name) << c.start;
        DeleteInsertIOStruct(&window);
    }
    // Taken down in reverse order: the windows are gone by now, then the stream, and last the
    // memory it reads from.
    qorClose(stream);
    qorPtrGlobalFree(block);
}

TEST_F(FilterFiles, DetectorMissingWithoutEntryOrUnloadable) {
    const std::string picture = put("picture", "QDRW");
    // Written only so that the directory exists: a search directory without a detector in it.
    put("elsewhere/.keep", "");
    const struct {
        const char *detector;  // the fixture put as the detector into "d", null for none
        bool inCurrentDirectory;
        int32_t asked;
        bool printed;
    } cases[] = {
        {nullptr, false, 0, false},
        {QOR_DETECTOR_NAME, true, 0, false},  // never taken from the current directory
        {"qmcgm2.flt", false, 1, false},      // loads, but has no entry: unknown
        {"qmwmf2.flt", false, 0, true},       // cannot be loaded
    };
    for (const auto &c : cases) {
        std::error_code ignored;
        // Clears what the row before left in both places, so each row sees only its own detector.
        // Finding nothing to remove, as in the first round, is no failure.
        fs::remove_all(path("d"), ignored);
        fs::remove(path(QOR_DETECTOR_NAME), ignored);
        fs::create_directories(path("d"));
        // The fixture is copied under the detector's name, so another library takes its place.
        // "d/" and the macro are joined as string literals, which works only while the macro is
        // one.
        if (c.detector != nullptr) copy(fixture(c.detector), c.inCurrentDirectory ? QOR_DETECTOR_NAME : "d/" QOR_DETECTOR_NAME);
        set(QOR_FILTER_DIR_VARIABLE, "@d");
        set("LD_LIBRARY_PATH", "@elsewhere:.");
        testing::internal::CaptureStdout();
        uint16_t id = 0;
        EXPECT_EQ(QorDetectFileType(picture.c_str(), 0, nullptr, &id), c.asked) << (c.detector ? c.detector : "none");
        // The id starts at 0, so the unknown value has to be written even when the call answers 0.
        EXPECT_EQ(id, QOR_FILTER_UNKNOWN);
        char out[QOR_FILTER_NAME_SIZE] = "garbage";
        EXPECT_EQ(CheckFileSignature(picture.c_str(), 0, nullptr, out), 0);
        EXPECT_STREQ(out, "");
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.printed) {
            // Both calls above try the load and print into the same capture, so only the start of
            // the output is compared.
            const std::string line = "(QOR) Shared Lib Error occurred while loading [" + path("d/" QOR_DETECTOR_NAME) + "]: ";
            EXPECT_EQ(printed.rfind(line, 0), 0u) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        EXPECT_FALSE(loaded(path("d/" QOR_DETECTOR_NAME)));
        EXPECT_FALSE(loaded(path(QOR_DETECTOR_NAME)));
    }
}

}  // namespace
