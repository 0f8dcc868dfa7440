// Temporary file names in the host's temporary directory or "/tmp", and the
// host status callback with its follow-up call.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/host_temp_directory.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::RecordingDriver;

// What the stand-in last saw, once it is loaded.
uint32_t seen(const char *name) {
    // RTLD_DEFAULT finds only symbols of libraries that are loaded with global visibility. The
    // host library must therefore be loaded before this is asked.
    const auto *value = static_cast<const uint32_t *>(dlsym(RTLD_DEFAULT, name));
    // A name that is not found fails the test, and 0 is returned so that the null pointer is not
    // read.
    EXPECT_NE(value, nullptr) << name;
    return value != nullptr ? *value : 0;
}

// Empty when the name lies in the directory and names an empty file of mode
// 0600; otherwise what is wrong.
std::string freshFileProblem(const std::string &name, const std::string &directory) {
    // The added slash keeps "/tmpx/f" from passing as a file in "/tmp", and the second search
    // refuses a further slash, as in "/tmp/a/f". It also refuses "/tmp//f", so a directory option
    // that ends in a slash must not be doubled.
    if (name.rfind(directory + "/", 0) != 0 || name.find('/', directory.size() + 1) != std::string::npos)
        return name + " does not lie in " + directory;
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return name + " does not exist";
    if (!S_ISREG(info.st_mode) || (info.st_mode & 0777) != 0600 || info.st_size != 0)
        return name + " is not an empty file of mode 0600";
    return "";
}

void expectFreshFile(const std::string &name, const std::string &directory) {
    EXPECT_EQ(freshFileProblem(name, directory), "");
    // Removes the file even when the check failed, so no test file is left in the host's directory
    // or in "/tmp".
    unlink(name.c_str());
}

// Tests that load the stand-in keep it loaded for the rest of their process,
// so this one looks from a fresh process of the test program (a death test
// of the style that starts the program anew), which has never loaded it.
TEST(TempFileName, WithoutTheHostsLibraryNamesAFileInTmp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, where a failed expectation would not reach the parent. Each
    // problem is therefore printed and turned into exit code 1. The empty pattern accepts any
    // output, so the exit code alone decides.
    EXPECT_EXIT(
        {
            if (dlopen(TWEM_ZT_UT_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
                std::fprintf(stderr, "the stand-in is loaded in a fresh process\n");
                std::_Exit(1);
            }
            char name[QOR_TEMP_NAME_SIZE];
            if (QORGetTempFileName(0, 0, 0, name) != 1) {
                std::fprintf(stderr, "no temporary file name\n");
                std::_Exit(1);
            }
            const std::string problem = freshFileProblem(name, "/tmp");
            unlink(name);
            if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
            std::_Exit(problem.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(TempFileName, FollowsTheHostsTemporaryDirectoryOption) {
    twem_test::HostTemporaryDirectory host("twem-host-options");
    const twem_test::HostOptionsConfigure configure = host.configure();
    ASSERT_NE(configure, nullptr);
    ASSERT_FALSE(host.path().empty());
    const std::string dir = host.path();
    const std::string missing = dir + "/no-such-directory";
    const std::string slashed = dir + "/";
    // With the slash this is 151 characters, before any file name is added.
    const std::string longDir = "/" + std::string(150, 'd');
    struct Case {
        const char *name;
        int set, alloc;
        const char *option;
        int32_t result;
        std::string directory;  // where the file is made
    };
    // A missing option and a bad one are treated differently. Without a usable option "/tmp" is
    // taken, but a directory that was named and cannot be used makes the call fail.
    const Case cases[] = {
        {"the host's directory", 1, 1, dir.c_str(), 1, dir},
        {"the host's directory with a trailing slash", 1, 1, slashed.c_str(), 1, dir},
        {"no option set", 0, 1, dir.c_str(), 1, "/tmp"},
        {"no option block", 1, 0, dir.c_str(), 1, "/tmp"},
        {"option absent", 1, 1, nullptr, 1, "/tmp"},
        {"missing directory: no fallback", 1, 1, missing.c_str(), 0, ""},
        {"a name that would not fit", 1, 1, longDir.c_str(), 0, ""},
    };
    // Points to a directory that does not exist, so a call that did follow TMPDIR could not
    // produce the files expected in "/tmp".
    setenv("TMPDIR", missing.c_str(), 1);  // not consulted
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy that lives to the end of the round, so the pointer given to configure is still
        // valid when QORGetTempFileName asks for the option.
        std::string option = c.option ? c.option : "";
        configure(c.set, c.alloc, c.option ? option.c_str() : nullptr);
        char name[QOR_TEMP_NAME_SIZE] = "untouched";
        EXPECT_EQ(QORGetTempFileName(0, 0, 0, name), c.result);
        if (c.result == 1) {
            expectFreshFile(name, c.directory);
        } else {
            // A failed call must leave the caller's buffer as it was.
            EXPECT_STREQ(name, "untouched");
        }
    }
    unsetenv("TMPDIR");
    EXPECT_EQ(seen("ztSeenKind"), 1u);
    // The size asked for here and the size word checked below have to agree, both at 264.
    EXPECT_EQ(seen("ztSeenAllocSize"), 264u);
    EXPECT_EQ(seen("ztSeenOptionId"), 0x52A37u);
    EXPECT_EQ(seen("ztSeenSizeWord"), 264u);

    // Two names are two files.
    configure(1, 1, dir.c_str());
    char first[QOR_TEMP_NAME_SIZE], second[QOR_TEMP_NAME_SIZE];
    ASSERT_EQ(QORGetTempFileName(0, 0, 0, first), 1);
    ASSERT_EQ(QORGetTempFileName(0, 0, 0, second), 1);
    EXPECT_STRNE(first, second);
    // Both files are removed only after the second is made. Had the first been gone already, its
    // name would have been free again and the comparison would prove less.
    unlink(first);
    unlink(second);
}

TEST(StatusCallback, NonZeroAnswerToKindZeroIdZeroAsksOnceMore) {
    struct Case {
        uint32_t kind, id;
        int32_t firstAnswer;
        size_t calls;
        int32_t result;
    };
    // Only kind 0 with id 0 and an answer other than 0 leads to a second call, whose answer
    // replaces the first: 5 becomes 77. With kind 1 or id 3 the 5 is returned as it is.
    for (Case c : {Case{0, 0, 0, 1, 0}, Case{0, 0, 5, 2, 77}, Case{1, 0, 5, 1, 5}, Case{0, 3, 5, 1, 5}}) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.id << " answered " << c.firstAnswer);
        RecordingDriver host(CGI_DRIVER_KIND2);
        host.statusAnswer = [&](const twem_test::StatusCall &call) {
            return call.kind == 2 && call.id == 61 ? 77 : c.firstAnswer;
        };
        int argument = 0;
        CgiDriverDesc *d = host.desc();
        EXPECT_EQ(CallGetSet_Status(d->statusCallback, d->statusContext, c.kind, c.id, 1, 2, 3, &argument), c.result);
        // Stops the test if the count is wrong, because the calls are read by index below.
        ASSERT_EQ(host.statusCalls.size(), c.calls);
        const auto &first = host.statusCalls[0];
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.id, c.id);
        // Gives each argument its own digit, 1 + 20 + 300, so two swapped arguments would change
        // the sum.
        EXPECT_EQ(first.a + first.b * 10 + first.c * 100, 321u);
        EXPECT_EQ(first.d, &argument);
        if (c.calls == 2) {
            const auto &again = host.statusCalls[1];
            EXPECT_EQ(again.kind, 2u);
            EXPECT_EQ(again.id, 61u);
            EXPECT_EQ(again.a | again.b | again.c, 0u);
            // The second call gets a block of ten zero words of its own, not the caller's
            // argument.
            EXPECT_EQ(again.block, std::vector<uint32_t>(10, 0));
        }
    }
    // Without a callback there is nobody to ask, and the answer is 0.
    EXPECT_EQ(CallGetSet_Status(nullptr, 0, 0, 0, 0, 0, 0, nullptr), 0);
}

}  // namespace
