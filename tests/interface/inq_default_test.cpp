// The inquiry of interface defaults: "TWEM.INI" found under INIDIR, and the
// default when no directory holds one.  Each test runs from a fresh, empty
// current directory, where the bare name is looked up first.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/working_directory.h"
#include "twem/twem.h"

namespace {

// Checks both the text that C_InqCGIDefault stores and the length it returns. The fixture makes a
// private temporary directory and works out the settings file's path in it, but creates no file: a
// test that wants one writes it, and each test points INIDIR at the directory itself. TearDown
// undoes both, so neither the file nor the variable reaches the next test.
class InqDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cwd_.ok());
        std::string pattern = testing::TempDir() + "twem_inq_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ini_ = dir_ + "/TWEM.INI";
    }
    void TearDown() override {
        // TearDown also runs when SetUp stops at a failed assertion; dir_ is then still empty.
        if (dir_.empty()) return;
        // The file goes first, since rmdir removes only an empty directory.
        std::remove(ini_.c_str());
        rmdir(dir_.c_str());
        unsetenv("INIDIR");
    }
    twem_test::FreshWorkingDirectory cwd_;
    std::string dir_;
    std::string ini_;
};

TEST_F(InqDefaultTest, ReadsTwemIniUnderIniDir) {
    FILE *f = std::fopen(ini_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[Interface]\r\nEmulate=Yes\r\nLong=0123456789\r\n", f);
    std::fclose(f);
    setenv("INIDIR", dir_.c_str(), 1);

    char buffer[8] = "#######";
    EXPECT_EQ(C_InqCGIDefault("Interface", "Emulate", "No", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "Yes");
    // Ten characters are cut to 7 plus the terminator in 8 bytes, and 7 is returned.
    EXPECT_EQ(C_InqCGIDefault("interface", "Long", "No", buffer, sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(C_InqCGIDefault("Interface", "Missing", "No", buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "No");
}

TEST_F(InqDefaultTest, WithoutTwemIniGivesTheDefault) {
    setenv("INIDIR", dir_.c_str(), 1);
    char buffer[8] = "#######";
    EXPECT_EQ(C_InqCGIDefault("Interface", "Emulate", "No", buffer, sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "No");
    unsetenv("INIDIR");
    EXPECT_EQ(C_InqCGIDefault("Interface", "Emulate", "Off", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "Off");
}

}  // namespace
