// Appended resources: the disk layout as bytes worked out by hand (one,
// two and three resources appended, removed, one without data), the walk
// back along the chain as loading and listing see it, damaged files each
// refused, appends that fail leaving the file as it was, the type names,
// and allocation failures.
//
// Each test works in a fresh current directory of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/allocation_failures.h"
#include "support/guarded_memory.h"
#include "support/leak_check.h"
#include "support/resource_files.h"
#include "support/working_directory.h"
#include "twem/twem.h"

namespace {

using twem_test::DiskBytes;
using twem_test::FileBytes;
using twem_test::readFile;
using twem_test::writeFile;

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

const FileBytes kOriginal = DiskBytes().text("ORIGINAL CONTENT").data();

class ResourcesTest : public twem_test::LeakCheckedTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(cwd_.ok());
        twem_test::LeakCheckedTest::SetUp();
    }

    // Appends a resource made the way a caller makes one.
    static int32_t add(const char *file, uint32_t type, uint32_t id, const std::string &data) {
        QorResource *resource = twem_test::makeResource(type, id, data);
        EXPECT_NE(resource, nullptr);
        const int32_t result = qorAddResource(file, resource);
        qorFreeResource(resource);
        return result;
    }

    // The type, id and data of the resource loaded; "-" when there is none.
    static std::string load(const char *file, uint32_t type, uint32_t id) {
        QorResource *resource = qorLoadResource(file, type, id);
        if (resource == nullptr) return "-";
        EXPECT_EQ(resource->reserved, 0u);
        std::string seen = std::to_string(resource->type) + "/" + std::to_string(resource->id) + ":" +
                           std::string(reinterpret_cast<const char *>(QOR_RESOURCE_DATA(resource)), resource->length);
        EXPECT_EQ(qorFreeResource(resource), 0);
        return seen;
    }

    // The list's pairs, without the closing zeros; nullopt for a null list.
    static std::optional<Pairs> list(const char *file, uint32_t type, uint32_t id) {
        QorResListEntry *entries = qorListResource(file, type, id);
        if (entries == nullptr) return std::nullopt;
        Pairs pairs;
        for (const QorResListEntry *e = entries; e->type != 0 || e->id != 0; ++e) pairs.emplace_back(e->type, e->id);
        EXPECT_EQ(qorFreeResList(entries), 0);
        return pairs;
    }

    twem_test::FreshWorkingDirectory cwd_;
};

TEST_F(ResourcesTest, AppendsOneResourceAfterAnotherAndRemovesThemAll) {
    ASSERT_TRUE(writeFile("data.bin", kOriginal));
    ASSERT_EQ(add("data.bin", QOR_RES_TEXT, 1, "ab"), 0);
    ASSERT_EQ(add("data.bin", QOR_RES_IMAGE, 0x01020304, "xyz"), 0);
    const FileBytes expected = DiskBytes()
                                   .bytes(kOriginal)
                                   .hex("00000004 00000001 00000002 00000000")
                                   .text("ab")
                                   .hex("AA3DBAFC FFDBE9CB 00000012")
                                   .hex("00000002 01020304 00000003 00000000")
                                   .text("xyz")
                                   .hex("AA3DBAFC FFDBE9CB 00000013")
                                   .data();
    EXPECT_EQ(readFile("data.bin"), expected);

    EXPECT_EQ(load("data.bin", QOR_RES_TEXT, 1), "4/1:ab");
    EXPECT_EQ(load("data.bin", QOR_RES_IMAGE, 0x01020304), "2/16909060:xyz");
    EXPECT_EQ(list("data.bin", QOR_RES_ANY, QOR_RES_ANY), (Pairs{{QOR_RES_IMAGE, 0x01020304}, {QOR_RES_TEXT, 1}}));

    EXPECT_EQ(qorRemoveResources("data.bin"), 0);
    EXPECT_EQ(readFile("data.bin"), kOriginal);
    EXPECT_EQ(qorRemoveResources("data.bin"), 0);  // none left: nothing to cut
    EXPECT_EQ(readFile("data.bin"), kOriginal);
}

TEST_F(ResourcesTest, AResourceWithoutDataIsHeaderMarkerAndLength) {
    QorResource *resource = qorCreateResource(QOR_RES_TEXT, 9);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->length, 0u);
    resource->reserved = 0xDEADBEEF;  // never written: the word is 0 on disk
    ASSERT_EQ(qorAddResource("new.bin", resource), 0);
    qorFreeResource(resource);
    EXPECT_EQ(readFile("new.bin"),
              DiskBytes().hex("00000004 00000009 00000000 00000000 AA3DBAFC FFDBE9CB 00000010").data());
    EXPECT_EQ(load("new.bin", QOR_RES_TEXT, 9), "4/9:");
}

TEST_F(ResourcesTest, WritingAppendsAsAddingDoes) {
    QorResource *resource = twem_test::makeResource(QOR_RES_DIALOG, 3, "dlg");
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(qorAddResource("added.bin", resource), 0);
    ASSERT_EQ(qorAddResource("added.bin", resource), 0);
    ASSERT_EQ(qorWriteResource("written.bin", resource), 0);
    ASSERT_EQ(qorWriteResource("written.bin", resource), 0);
    qorFreeResource(resource);
    EXPECT_EQ(readFile("written.bin"), readFile("added.bin"));
    EXPECT_EQ(list("written.bin", QOR_RES_ANY, QOR_RES_ANY), (Pairs{{1, 3}, {1, 3}}));
}

// Three resources, two of them of the same type and id: loading and
// listing walk back from the last appended.
TEST_F(ResourcesTest, TheWalkGoesBackFromTheLastAppended) {
    ASSERT_TRUE(writeFile("three.bin", kOriginal));
    ASSERT_EQ(add("three.bin", QOR_RES_TEXT, 1, "first"), 0);
    ASSERT_EQ(add("three.bin", QOR_RES_IMAGE, 1, "image"), 0);
    ASSERT_EQ(add("three.bin", QOR_RES_TEXT, 1, "second"), 0);

    struct LoadCase {
        uint32_t type, id;
        const char *seen;
    };
    const LoadCase loads[] = {
        {QOR_RES_TEXT, 1, "4/1:second"},  // the later of the two wins
        {QOR_RES_IMAGE, 1, "2/1:image"},
        {QOR_RES_TEXT, 2, "-"},  // walks past all three
        {QOR_RES_DIALOG, 1, "-"},
    };
    for (const LoadCase &c : loads) EXPECT_EQ(load("three.bin", c.type, c.id), c.seen) << c.type << "/" << c.id;

    struct ListCase {
        uint32_t type, id;
        std::optional<Pairs> pairs;
    };
    const ListCase lists[] = {
        {QOR_RES_ANY, QOR_RES_ANY, Pairs{{4, 1}, {2, 1}, {4, 1}}},
        {QOR_RES_TEXT, QOR_RES_ANY, Pairs{{4, 1}, {4, 1}}},
        {QOR_RES_ANY, 1, Pairs{{4, 1}, {2, 1}, {4, 1}}},
        {QOR_RES_IMAGE, 1, Pairs{{2, 1}}},
        {QOR_RES_ANY, 2, std::nullopt},
    };
    for (const ListCase &c : lists) EXPECT_EQ(list("three.bin", c.type, c.id), c.pairs) << c.type << "/" << c.id;

    EXPECT_EQ(qorRemoveResources("three.bin"), 0);
    EXPECT_EQ(readFile("three.bin"), kOriginal);
}

// Files whose end does not describe resources inside them.  A file that
// ends in anything but a trailer simply has none; a trailer whose length or
// whose header's data length reaches outside the file is damage: nothing
// before it is loaded, the chain is not listed and nothing is cut.
TEST_F(ResourcesTest, RefusesDamagedChains) {
    const FileBytes valid = DiskBytes().resource(QOR_RES_TEXT, 1, "data").data();
    struct Case {
        const char *name;
        FileBytes bytes;
        bool damaged;
    };
    const Case cases[] = {
        {"no trailer", kOriginal, false},
        {"empty file", {}, false},
        {"shorter than a trailer", DiskBytes().marker().data(), false},
        {"marker with one byte changed",
         DiskBytes().word(4).word(1).word(4).word(0).text("data").hex("AA3DBAFC FFDBE9CA").word(20).data(),
         false},
        {"length past the file's start", DiskBytes().text("abcd").marker().word(17).data(), true},
        {"length of the whole file", DiskBytes().zeros(16).marker().word(28).data(), true},
        {"length shorter than a header", DiskBytes().zeros(16).marker().word(15).data(), true},
        {"length 0", DiskBytes().zeros(16).marker().word(0).data(), true},
        {"length pointing forward (a loop)", DiskBytes().zeros(16).marker().word(0xFFFFFFF4).data(), true},
        {"data length past the length", DiskBytes().word(4).word(1).word(1).word(0).marker().word(16).data(), true},
        {"data length of 4 GiB", DiskBytes().word(4).word(1).word(0xFFFFFFFF).word(0).marker().word(16).data(), true},
        {"damage before a valid resource", DiskBytes().text("ab").marker().word(1000).bytes(valid).data(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FileBytes &bytes = c.bytes;
        ASSERT_TRUE(writeFile("damaged.bin", bytes));
        EXPECT_EQ(load("damaged.bin", QOR_RES_TEXT, 7), "-");
        EXPECT_EQ(list("damaged.bin", QOR_RES_ANY, QOR_RES_ANY), std::nullopt);
        uint32_t length = 99;
        EXPECT_EQ(qorLoadStringTable("damaged.bin", 1, &length), nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(qorRemoveResources("damaged.bin"), c.damaged ? 1 : 0);
        EXPECT_EQ(readFile("damaged.bin"), bytes);
    }
    // The resources after the damage are still found, walking from the end.
    ASSERT_TRUE(writeFile("damaged.bin", cases[std::size(cases) - 1].bytes));
    EXPECT_EQ(load("damaged.bin", QOR_RES_TEXT, 1), "4/1:data");
}

TEST_F(ResourcesTest, MissingFilesAndNoResource) {
    EXPECT_EQ(load("missing.bin", QOR_RES_TEXT, 1), "-");
    EXPECT_EQ(list("missing.bin", QOR_RES_ANY, QOR_RES_ANY), std::nullopt);
    EXPECT_EQ(qorRemoveResources("missing.bin"), 1);
    EXPECT_FALSE(readFile("missing.bin"));
    EXPECT_EQ(qorAddResource("missing.bin", nullptr), 1);
    EXPECT_FALSE(readFile("missing.bin"));
    EXPECT_EQ(add("no/such/dir.bin", QOR_RES_TEXT, 1, "x"), 1);
    EXPECT_EQ(add(".", QOR_RES_TEXT, 1, "x"), 1);  // a directory
    EXPECT_EQ(load("", QOR_RES_TEXT, 1), "-");
    EXPECT_EQ(qorLoadResource(nullptr, QOR_RES_TEXT, 1), nullptr);
    EXPECT_EQ(qorPathOpen(nullptr, 0), -1);
}

// A name that does not open as given is looked for in the directories of
// the filter search path, the host's filter directory among them.
TEST_F(ResourcesTest, LooksAlongTheFilterSearchPath) {
    const std::string directory = cwd_.path() + "/filters";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(directory + "/found.res", DiskBytes().resource(QOR_RES_TEXT, 1, "far").data()));
    const char *old = std::getenv(QOR_FILTER_DIR_VARIABLE);
    const std::optional<std::string> saved = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    setenv(QOR_FILTER_DIR_VARIABLE, directory.c_str(), 1);

    EXPECT_EQ(load("found.res", QOR_RES_TEXT, 1), "4/1:far");
    EXPECT_EQ(list("found.res", QOR_RES_ANY, QOR_RES_ANY), (Pairs{{QOR_RES_TEXT, 1}}));
    ASSERT_TRUE(writeFile("found.res", DiskBytes().resource(QOR_RES_TEXT, 1, "near").data()));
    EXPECT_EQ(load("found.res", QOR_RES_TEXT, 1), "4/1:near");  // the name as given first
    EXPECT_EQ(load("absent.res", QOR_RES_TEXT, 1), "-");

    if (saved) {
        setenv(QOR_FILTER_DIR_VARIABLE, saved->c_str(), 1);
    } else {
        unsetenv(QOR_FILTER_DIR_VARIABLE);
    }
}

// Descriptor 0 is a file like any other: with standard input closed, the
// file opened gets it.
TEST_F(ResourcesTest, ADescriptorOfZeroIsAnOpenFile) {
    ASSERT_TRUE(writeFile("zero.res", DiskBytes().resource(QOR_RES_TEXT, 1, "zero").data()));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(0);
        QorResource *resource = qorLoadResource("zero.res", QOR_RES_TEXT, 1);
        const bool loaded = resource != nullptr && resource->length == 4;
        close(0);
        QorResListEntry *list = qorListResource("zero.res", QOR_RES_ANY, QOR_RES_ANY);
        close(0);
        const bool added = qorAddResource("zero.res", resource) == 0;
        close(0);
        const bool removed = qorRemoveResources("zero.res") == 0;
        _exit(loaded && list != nullptr && added && removed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile("zero.res"), FileBytes());
}

// An append whose writes fail leaves the file as it was: a header without
// its trailer would hide every resource before it.
TEST_F(ResourcesTest, AFailedAppendLeavesTheFileAsItWas) {
    EXPECT_EQ(add("/dev/full", QOR_RES_TEXT, 1, "x"), 1);

    ASSERT_TRUE(writeFile("kept.bin", DiskBytes().resource(QOR_RES_TEXT, 1, "kept").data()));
    const FileBytes before = *readFile("kept.bin");
    struct Case {
        const char *file;
        rlim_t limit;  // file size limit during the append
    };
    // The new resource is 16 + 100 + 12 bytes: each limit stops it partway.
    const Case cases[] = {
        {"kept.bin", before.size() + 10},   // inside the header
        {"kept.bin", before.size() + 60},   // inside the data
        {"kept.bin", before.size() + 120},  // inside the trailer
        {"created.bin", 20},                // a new file: not left behind
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " limited to " + std::to_string(c.limit));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            QorResource *resource = twem_test::makeResource(QOR_RES_TEXT, 2, std::string(100, 'n'));
            _exit(resource != nullptr ? qorAddResource(c.file, resource) : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        if (std::string(c.file) == "kept.bin") {
            EXPECT_EQ(readFile(c.file), before);
        } else {
            EXPECT_FALSE(readFile(c.file));
        }
    }
    EXPECT_EQ(load("kept.bin", QOR_RES_TEXT, 1), "4/1:kept");
}

TEST_F(ResourcesTest, FreesOnlyBlocksOfTheHandleLayer) {
    twem_test::GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    EXPECT_FALSE(twem_test::faults([&] {
        EXPECT_EQ(qorFreeResource(static_cast<QorResource *>(pages.forbidden())), 0);
        EXPECT_EQ(qorFreeResource(nullptr), 0);
        EXPECT_EQ(qorFreeResList(static_cast<QorResListEntry *>(pages.forbidden())), 0);
    }));
}

TEST(ResourceTypes, NamesAndTypes) {
    struct Case {
        uint32_t type;
        const char *name;
    };
    const Case cases[] = {
        {1, "DIALOG"}, {2, "IMAGE"}, {3, "STRINGTABLE"}, {4, "TEXT"},
        {0, "** Invalid Type **"}, {9, "** Invalid Type **"}, {QOR_RES_ANY, "** Invalid Type **"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(ResType2String(c.type), c.name) << c.type;
        if (c.type >= 1 && c.type <= 4) {
            EXPECT_EQ(String2ResType(c.name), c.type) << c.name;
        }
    }
    for (const char *name : {"dialog", "Text", "TEXT ", "", "** Invalid Type **"}) {
        EXPECT_EQ(String2ResType(name), 0u) << name;
    }
    EXPECT_EQ(String2ResType(nullptr), 0u);
}

// Under every allocation failure a load and a list either give what the
// clean run gave or nothing, and leave no block behind.
TEST_F(ResourcesTest, AllocationFailures) {
    ASSERT_TRUE(writeFile("alloc.bin",
                          DiskBytes().resource(QOR_RES_TEXT, 1, "one").resource(QOR_RES_IMAGE, 2, "two").data()));
    twem_test::compareWithCleanRun(
        [&](twem_test::AllocationFailureRun &) {
            return std::make_pair(load("alloc.bin", QOR_RES_TEXT, 1), list("alloc.bin", QOR_RES_ANY, QOR_RES_ANY));
        },
        [](const auto &clean, const auto &failed, uint32_t n) {
            EXPECT_EQ(clean.first, "4/1:one");
            EXPECT_TRUE(failed.first == clean.first || failed.first == "-") << n;
            EXPECT_TRUE(failed.second == clean.second || !failed.second) << n;
        });
}

}  // namespace
