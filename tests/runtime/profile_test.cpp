// Profile files: reads by section and key (strings, integers, key lists)
// as a table over fixture files, writes as golden bytes of whole files, the
// INIDIR lookup, the replacement of the file through a temporary file in
// its directory, and allocation failures.
//
// Each test works in a fresh temporary directory, from a fresh and empty
// current directory of its own (a bare name is looked up there first);
// INIDIR is set with setenv.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/allocation_failures.h"
#include "support/working_directory.h"
#include "twem/twem.h"

namespace {

using Content = std::optional<std::string>;  // nullopt: no file

// SetUp builds the state in an order that TearDown depends on: directory, saved INIDIR, then the
// count of live blocks. A failed ASSERT in SetUp skips the test body. A test that adds a
// subdirectory must empty it itself, because the cleanup here works on one level only.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cwd_.ok());
        // mkdtemp overwrites the six X's in place, so the name needs a writable string and dir_
        // can be set only after the call.
        std::string pattern = testing::TempDir() + "twem_profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The value is copied into a string because the pointer from getenv need not stay valid
        // once the environment is changed below.
        if (const char *old = std::getenv("INIDIR")) oldIniDir_ = old;
        unsetenv("INIDIR");
        // The baseline is taken last, so blocks that were live before the test body are not
        // counted against it.
        live_ = twemLiveBlocks();
    }
    void TearDown() override {
        // A test must have closed its handles by now; a block it still holds shows up as a
        // difference from the baseline.
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
        // entries() returns a finished set, so no directory is being read while its files are
        // removed. rmdir below succeeds only on an empty directory.
        for (const std::string &name : entries()) std::remove((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
        // The optional keeps an INIDIR that was set but empty apart from one that was not set at
        // all.
        if (oldIniDir_) setenv("INIDIR", oldIniDir_->c_str(), 1);
        else unsetenv("INIDIR");
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Writes (or with nullopt removes) a file of the directory; its path.
    std::string put(const std::string &name, const Content &content) const {
        std::string p = path(name);
        // Removing first makes the file a new one, so neither content nor mode carries over from
        // an earlier case. With nullopt this is the whole job, and it does no harm if the file is
        // not there.
        std::remove(p.c_str());
        if (content) {
            // Binary mode writes the bytes as given, so the CR and LF of a fixture reach the disk
            // unchanged.
            FILE *f = std::fopen(p.c_str(), "wb");
            EXPECT_NE(f, nullptr);
            std::fwrite(content->data(), 1, content->size(), f);
            std::fclose(f);
        }
        return p;
    }
    // Takes a full path, unlike put(). A file that does not open gives nullopt and an empty one
    // gives "", a difference the write table relies on.
    static Content get(const std::string &p) {
        FILE *f = std::fopen(p.c_str(), "rb");
        if (f == nullptr) return std::nullopt;
        std::string s;
        // An int, because a char could not tell the byte 0xFF from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF) s.push_back(char(c));
        std::fclose(f);
        return s;
    }
    // The names in the test directory, subdirectories included. A set makes the result independent
    // of the order in which readdir returns them, so it can be compared whole.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR *d = opendir(dir_.c_str())) {
            while (dirent *e = readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
            }
            closedir(d);
        }
        return names;
    }

    twem_test::FreshWorkingDirectory cwd_;
    std::string dir_;
    std::optional<std::string> oldIniDir_;
    uint32_t live_ = 0;
};

// Makes line ends and zero bytes visible in failure messages: CR LF prints as \r\n instead of
// breaking the line. Backslashes are not escaped, so the text is for comparing and reading, not
// for converting back.
std::string show(const Content &c) {
    if (!c) return "<no file>";
    std::string s;
    for (char ch : *c) {
        if (ch == '\r') s += "\\r";
        else if (ch == '\n') s += "\\n";
        else if (ch == '\0') s += "\\0";
        else s += ch;
    }
    return s;
}

// Longer than the 32-byte buffer it is read into: 31 characters and the terminator fit.
const std::string kForty(40, 'x');
// Longer than the 256 characters at which a line could be split, and still short enough for the
// 512-byte buffer of its read case.
const std::string kLong(300, 'y');

// One shared fixture for most reads.
const std::string kFixture =
    "; settings\n"
    "top=outside\n"
    "[ FONTS ]\n"
    "Key=Value ; comment\n"
    "Quoted=\"say \"\"hi\"\"\"\n"
    "Semi=\"a;b\"\n"
    "Spaced = v\n"
    "long=" + kForty + "\n"
    "[Other]\n"
    "late=other section\n"
    "[fonts]\n"
    "late=second section of the name\n";

// One call and what it must leave. Only as many bytes as `buffer` holds are compared, so a
// terminator is checked only where the string is built with an explicit length:
// std::string("Value\0", 6) covers it, plain "Value" does not. A '#' stands for a byte the call
// must not have written.
struct ReadCase {
    const char *what;
    Content file;  // nullopt: the fixture file is missing
    const char *section;
    const char *key;
    const char *defaultValue;
    uint32_t size;
    uint32_t result;
    std::string buffer;  // the first bytes of the buffer after the call
};

// For a string the result is the length without the terminator. A complete key list returns the
// sum of the key lengths without the zeros: "a" and "bc" give 3. A list that is cut returns the
// size less one, so 5 bytes give 4, and the last two bytes written are zeros. In the 256-character
// case "x=" and 254 letters fill exactly 256, so "k=bad" starts where a split line would begin.
const ReadCase kReadCases[] = {
    {"a section argument in brackets", kFixture, "[Fonts]", "Key", "d", 64, 5, std::string("Value\0", 6)},
    {"a section argument in lower case", kFixture, "fonts", "key", "d", 64, 5, "Value"},
    {"outer quotes go, doubled ones stay", kFixture, "FONTS", "Quoted", "d", 64, 10, "say \"\"hi\"\""},
    {"';' starts a comment inside quotes too", kFixture, "FONTS", "Semi", "d", 64, 1, std::string("a\0", 2)},
    {"the key before '=' keeps its spaces", kFixture, "FONTS", "Spaced", "dflt", 64, 4, "dflt"},
    {"so the key with its space finds it", kFixture, "FONTS", "Spaced ", "dflt", 64, 2, " v"},
    {"a value cut to the buffer", kFixture, "FONTS", "long", "d", 32, 31, kForty.substr(0, 31) + '\0'},
    {"a default cut to the buffer", kFixture, "FONTS", "none", "abcdefgh", 4, 3, std::string("abc\0", 4)},
    {"a missing key gives the default", kFixture, "FONTS", "none", "dflt", 64, 4, std::string("dflt\0", 5)},
    {"a missing section gives the default", kFixture, "Nowhere", "Key", "dflt", 64, 4, "dflt"},
    {"a missing file gives the default", std::nullopt, "FONTS", "Key", "dflt", 64, 4, "dflt"},
    {"a later section of the same name", kFixture, "FONTS", "late", "d", 64, 26, "second section of the name"},
    {"the key is not read from another section", kFixture, "Other", "Key", "d", 64, 1, "d"},
    {"adjacent sections of the same name", "[S]\nk=1\n[S]\nj=2\n", "S", "j", "d", 64, 1, "2"},
    {"any line of the name opens the section", "S\nk=1\n", "S", "k", "d", 64, 1, "1"},
    {"CR LF line ends", "[S]\r\nk=v\r\n", "S", "k", "d", 64, 1, std::string("v\0", 2)},
    {"CR line ends", "[S]\rk=v\rj=w", "S", "j", "d", 64, 1, "w"},
    {"a last line without its line end", "[S]\nk=last", "S", "k", "d", 64, 4, "last"},
    {"a long line is read whole", "[S]\nk=" + kLong + "\n", "S", "k", "d", 512, 300, kLong},
    {"nothing past 256 characters looks like a line", "[S]\nx=" + std::string(254, 'a') + "k=bad\nk=good\n", "S",
     "k", "d", 64, 4, "good"},
    {"a null section", kFixture, nullptr, "Key", "d", 8, 0, "########"},
    {"an empty section", kFixture, "", "Key", "d", 8, 0, "########"},
    {"a null default", kFixture, "FONTS", "Key", nullptr, 8, 0, "########"},
    {"a buffer of size 0 is not touched", kFixture, "FONTS", "Key", "d", 0, 0, "########"},
    {"a buffer of size 1 holds the terminator", kFixture, "FONTS", "Key", "d", 1, 0, std::string("\0#", 2)},
    // Key lists.
    {"the keys of a section", "[S]\na=1\nbc=2\n[T]\nz=1\n", "S", nullptr, "dflt", 64, 3,
     std::string("a\0bc\0\0", 7)},
    {"a key list cut to the buffer", "[S]\na=1\nbc=2\n", "S", nullptr, "dflt", 5, 4, std::string("a\0b\0\0#", 6)},
    {"a key list into two bytes", "[S]\nabc=1\n", "S", nullptr, "d", 2, 1, std::string("\0\0#", 3)},
    {"keys of sections of the same name", "[S]\na=1\n[T]\nx=1\n[S]\nbc=2\n", "S", nullptr, "d", 64, 3,
     std::string("a\0bc\0\0", 7)},
    {"a line without '=' is a key; '=x' is none", "[S]\nflag\n=x\n", "S", nullptr, "d", 64, 4,
     std::string("flag\0\0", 6)},
    {"a section without keys keeps the default", "[S]\n; none\n[T]\nx=1\n", "S", nullptr, "dflt", 64, 4,
     std::string("dflt\0", 5)},
};

TEST_F(ProfileTest, ReadsStringsAndKeyLists) {
    for (const ReadCase &c : kReadCases) {
        SCOPED_TRACE(c.what);
        std::string file = put("read.ini", c.file);
        // The 16 spare bytes leave something to inspect behind the buffer even when the size
        // passed is 0, where eight untouched '#' are expected.
        std::vector<char> buffer(c.size + 16, '#');
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer.data(), c.size, file.c_str()),
                  c.result);
        // The length comes from the expected string, not from the result, so embedded zeros and
        // untouched filler are compared too.
        EXPECT_EQ(show(std::string(buffer.data(), c.buffer.size())), show(c.buffer));
        EXPECT_EQ(buffer[c.size], '#') << "written beyond the buffer";
    }
}

// Without a buffer a value that is found and a key list both return 0, but a missing key still
// returns the length of the default, 4 for "dflt".
TEST_F(ProfileTest, ReadsWithANullBuffer) {
    std::string file = put("read.ini", kFixture);
    EXPECT_EQ(GetPrivateProfileString("FONTS", "Key", "dflt", nullptr, 64, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileString("FONTS", nullptr, "dflt", nullptr, 64, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileString("FONTS", "none", "dflt", nullptr, 64, file.c_str()), 4u);
}

TEST_F(ProfileTest, ReadsIntegers) {
    std::string file = put("int.ini",
                           "[S]\nhex=0x1f\nupper=0XfF\nall=0xFFFFFFFF\nnodigit=0xg\nmixed=12abc\nneg=-5\nempty=\n"
                           "blank= 7\nbig=4294967295\nwrap=4294967296\n");
    struct Case {
        const char *key;
        int32_t value;
    };
    // The digits are gathered modulo 2^32 and then seen as signed: 4294967295 gives -1 and
    // 4294967296 gives 0. Reading stops at the first character that is no digit, so "12abc" is 12,
    // while "-5" and " 7" are 0. Only an empty value or a missing key gives the default, 99.
    const Case cases[] = {
        {"hex", 31}, {"upper", 255}, {"all", -1},   {"nodigit", 0}, {"mixed", 12}, {"neg", 0},
        {"empty", 99}, {"missing", 99}, {"blank", 0}, {"big", -1},    {"wrap", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(GetPrivateProfileInt("S", c.key, 99, file.c_str()), c.value) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("S", "hex", 99, path("missing.ini").c_str()), 99);
}

// A null value deletes the key, and a null key deletes the whole section. nullopt in `before`
// means no file at the start, in `after` that none may exist at the end.
struct WriteCase {
    const char *what;
    Content before;
    const char *section;
    const char *key;
    const char *value;
    Content after;
};

// Writing matches differently from reading: the key is trimmed before it is compared, and only a
// line with '[' opens a section. The replaced line is built afresh from the argument, so " k = old
// ; c" written with "K" becomes "K=new" and loses its comment. A new section gets an empty line
// before its header, even in an empty file.
const WriteCase kWriteCases[] = {
    {"a key replaced, CR LF kept", "a=1\r\n[S]\r\nk=old\r\nx=2\r\n", "S", "k", "new", "a=1\r\n[S]\r\nk=new\r\nx=2\r\n"},
    {"a key matched trimmed", "[S]\n k = old ; c\n", "s", "K", "new", "[S]\nK=new\n"},
    {"every line of the key replaced", "[S]\nk=1\nk=2\n", "S", "k", "3", "[S]\nk=3\nk=3\n"},
    {"a key added at the section's end", "[S]\nx=1\n\n[T]\ny=2\n", "S", "k", "v", "[S]\nx=1\n\nk=v\n[T]\ny=2\n"},
    {"a header found by its cleaned name", "[ s ]\nk=1\n", "[S]", "k", "2", "[ s ]\nk=2\n"},
    {"a section added at the end", "[T]\ny=2\n", "S", "k", "v", "[T]\ny=2\n\n[S]\nk=v\n"},
    {"a missing file created", std::nullopt, "S", "k", "v", "\n[S]\nk=v\n"},
    {"an empty file", "", "S", "k", "v", "\n[S]\nk=v\n"},
    {"only '[' lines are headers for writing", "S\nk=1\n", "S", "k", "2", "S\nk=1\n\n[S]\nk=2\n"},
    {"the only key deleted with its header", "a=1\r\n[S]\r\nk=v\r\n[T]\r\nx=1\r\n", "S", "k", nullptr,
     "a=1\r\n[T]\r\nx=1\r\n"},
    {"one key deleted", "[S]\nk=v\nj=w\n", "S", "k", nullptr, "[S]\nj=w\n"},
    {"a section deleted", "a=1\n[S]\nk=v\n; note\n[T]\nx=1\n", "S", nullptr, nullptr, "a=1\n[T]\nx=1\n"},
    {"a missing key deleted: the file is left alone", "[S]\r\nk=v\nj=w\r\n", "S", "zz", nullptr,
     "[S]\r\nk=v\nj=w\r\n"},
    {"a key of an empty section deleted: the header stays", "[S]\n[T]\nx=1\n", "S", "k", nullptr,
     "[S]\n[T]\nx=1\n"},
    {"a missing section deleted", "[T]\nx=1", "S", nullptr, nullptr, "[T]\nx=1"},
    {"a delete from a missing file creates none", std::nullopt, "S", "k", nullptr, std::nullopt},
    {"a key added after a last line without its line end", "[S]\nk=v", "S", "j", "w", "[S]\nk=v\nj=w\n"},
    {"a last line without its line end stays so", "[S]\nk=v\n[T]\nx=1", "S", "k", "new", "[S]\nk=new\n[T]\nx=1"},
    {"CR line ends", "[S]\rk=v\r", "S", "k", "w", "[S]\rk=w\r"},
    {"sections of the same name all written", "[S]\nk=1\n[T]\n[S]\nk=2\n", "S", "k", "9",
     "[S]\nk=9\n[T]\n[S]\nk=9\n"},
    {"adjacent sections of the same name", "[S]\nk=1\n[S]\nk=2\n", "S", "k", nullptr, ""},
    {"a long line copied whole", "[S]\nx=" + kLong + "\nk=1\n", "S", "k", "2", "[S]\nx=" + kLong + "\nk=2\n"},
    {"a key with a line break is refused", "[S]\nk=1\n", "S", "k\n[X]\nj", "2", "[S]\nk=1\n"},
    {"a value with a line break is refused", "[S]\nk=1\n", "S", "k", "2\r\n[Evil]", "[S]\nk=1\n"},
    {"a section name is cleaned", "", "A\r\n[B", "k", "v", "\n[AB]\nk=v\n"},
};

TEST_F(ProfileTest, WritesWholeFiles) {
    for (const WriteCase &c : kWriteCases) {
        SCOPED_TRACE(c.what);
        std::string file = put("write.ini", c.before);
        // The result is 0 for refused and needless writes as well, so only the file's content
        // shows whether anything was done.
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), 0);
        EXPECT_EQ(show(get(file)), show(c.after));
        // The directory must hold the target alone, or nothing where no file is expected; a
        // temporary file from the replacement would appear as an extra name.
        std::set<std::string> expected;
        if (c.after) expected.insert("write.ini");
        EXPECT_EQ(entries(), expected) << "temporary files left behind";
    }
}

TEST_F(ProfileTest, ReplacementKeepsTheFilesMode) {
    std::string file = put("mode.ini", "[S]\nk=1\n");
    // A mode set by hand after the file is created, so that a replacement that merely took the
    // default mode would normally differ from it.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    WritePrivateProfileString("S", "k", "2", file.c_str());
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // A new inode number shows that another file took over the name.
    EXPECT_NE(after.st_ino, before.st_ino) << "the file was rewritten in place, not replaced";

    // With this mask a file created with 0666 ends up as 0640. The mask belongs to the whole
    // process, so it is put back before the next ASSERT can leave the test.
    mode_t old = umask(027);
    std::string fresh = path("fresh.ini");
    WritePrivateProfileString("S", "k", "v", fresh.c_str());
    umask(old);
    ASSERT_EQ(stat(fresh.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u) << "a new file takes the process's file mask";
}

TEST_F(ProfileTest, FilesUnderIniDir) {
    const char *name = "twem_profile_under_inidir.ini";
    // A file of this name in the current directory would be found first, and INIDIR would never be
    // tried.
    ASSERT_NE(access(name, F_OK), 0) << "a file of the name in the current directory";
    std::string file = put(name, "[S]\nk=1\n");
    char buffer[16];
    // Tried with a closing slash here and without one below; both must lead to the same file.
    setenv("INIDIR", (dir_ + "/").c_str(), 1);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", buffer, sizeof buffer, name), 1u);
    EXPECT_STREQ(buffer, "1");
    setenv("INIDIR", dir_.c_str(), 1);
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 0, name), 1);

    // A file found under INIDIR is rewritten there.
    WritePrivateProfileString("S", "k", "2", name);
    EXPECT_EQ(show(get(file)), show("[S]\nk=2\n"));
    EXPECT_NE(access(name, F_OK), 0) << "written to the current directory";

    // INIDIR is read again on every call.
    std::string other = dir_ + "/sub";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    put(std::string("sub/") + name, "[S]\nk=other\n");
    setenv("INIDIR", other.c_str(), 1);
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", buffer, sizeof buffer, name), 5u);
    EXPECT_STREQ(buffer, "other");
    // Removed by hand, since TearDown cannot remove a directory that still has a file in it.
    std::remove((other + "/" + name).c_str());
    rmdir(other.c_str());

    // The QOR.INI forms.
    std::string qor = put(QOR_PROFILE_NAME, "[S]\nk=0x10\n");
    // INIDIR still names the subdirectory just removed, so it has to be set back before the next
    // calls.
    setenv("INIDIR", dir_.c_str(), 1);
    EXPECT_EQ(GetProfileInt("S", "k", 0), 16);
    WriteProfileString("S", "j", "w");
    EXPECT_EQ(GetProfileString("S", "j", "d", buffer, sizeof buffer), 1u);
    EXPECT_STREQ(buffer, "w");
    EXPECT_EQ(show(get(qor)), show("[S]\nk=0x10\nj=w\n"));
}

// GetProfileDirectory uses `name` for both input and output: it returns 0 and puts the full path
// there when the file is found, and returns 1 otherwise. The name therefore has to be set again
// before the next call.
TEST_F(ProfileTest, ProfileDirectory) {
    std::string found = put("found.ini", "");
    setenv("INIDIR", dir_.c_str(), 1);
    char name[QOR_PROFILE_PATH_SIZE] = "found.ini";
    EXPECT_EQ(GetProfileDirectory(name, nullptr), 0);
    EXPECT_EQ(std::string(name), found);

    // Not under INIDIR: the name as given.
    std::string elsewhere = testing::TempDir() + "twem_profile_elsewhere_XXXXXX";
    // mkstemp fills in the X's and creates the file, which must exist for the lookup to succeed;
    // the descriptor itself is not needed.
    int fd = mkstemp(elsewhere.data());
    ASSERT_GE(fd, 0);
    close(fd);
    std::snprintf(name, sizeof name, "%s", elsewhere.c_str());
    EXPECT_EQ(GetProfileDirectory(name, nullptr), 0);
    EXPECT_EQ(std::string(name), elsewhere);
    unlink(elsewhere.c_str());

    std::snprintf(name, sizeof name, "missing.ini");
    EXPECT_EQ(GetProfileDirectory(name, nullptr), 1);
    EXPECT_STREQ(name, "missing.ini");

    // An empty name takes the fallback's base name.
    put("Viewer.ini", "");
    name[0] = '\0';
    // Both separators are understood: the directory part and ".exe" go, and ".ini" is added. A
    // fallback without an extension, like "/opt/x/tool" below, gets ".ini" too, and the composed
    // name stays in the buffer although no such file is found.
    EXPECT_EQ(GetProfileDirectory(name, "C:\\apps\\Viewer.exe"), 0);
    EXPECT_EQ(std::string(name), path("Viewer.ini"));
    name[0] = '\0';
    EXPECT_EQ(GetProfileDirectory(name, "/opt/x/tool"), 1);
    EXPECT_STREQ(name, "tool.ini");
    name[0] = '\0';
    EXPECT_EQ(GetProfileDirectory(name, nullptr), 1);
    EXPECT_STREQ(name, "");

    // An INIDIR of 144 characters or more, or a path beyond the buffer, is
    // not tried.
    std::string deep = dir_ + "/" + std::string(143 - dir_.size(), 'd');
    // dir_, a slash and 143 - dir_.size() letters add up to 144. This needs a temporary directory
    // name shorter than 143 characters, or the unsigned subtraction wraps.
    ASSERT_EQ(deep.size(), 144u);
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    std::string deepFile = deep + "/f.ini";
    // put() wants a name relative to dir_, so the directory and its slash are cut off again.
    put(deepFile.substr(dir_.size() + 1), "");
    setenv("INIDIR", deep.c_str(), 1);
    std::snprintf(name, sizeof name, "f.ini");
    EXPECT_EQ(GetProfileDirectory(name, nullptr), 1);
    deep.pop_back();
    // Renaming takes f.ini along, so the same file is now reached through 143 characters, the
    // longest INIDIR accepted.
    ASSERT_EQ(rename((deep + "d").c_str(), deep.c_str()), 0);
    setenv("INIDIR", deep.c_str(), 1);
    EXPECT_EQ(GetProfileDirectory(name, nullptr), 0);
    EXPECT_EQ(std::string(name), deep + "/f.ini");
    // Directory, slash and name together fill the buffer exactly and leave no byte for the
    // terminator: with a size of 160, 143 + 1 + 16.
    std::string longName(QOR_PROFILE_PATH_SIZE - deep.size() - 1, 'n');
    put(deep.substr(dir_.size() + 1) + "/" + longName, "");
    std::snprintf(name, sizeof name, "%s", longName.c_str());
    EXPECT_EQ(GetProfileDirectory(name, nullptr), 1) << "a 160-byte path was composed";
    EXPECT_EQ(std::string(name), longName);
    std::remove((deep + "/" + longName).c_str());
    std::remove((deep + "/f.ini").c_str());
    rmdir(deep.c_str());
}

TEST_F(ProfileTest, IniOpenWritesBackThePathFound) {
    std::string file = put("open.ini", "x");
    setenv("INIDIR", dir_.c_str(), 1);
    char name[260] = "open.ini";
    // The size passed is the room for the path written back; a handle of 0 means the open failed.
    GHANDLE s = INIopen(name, int16_t(sizeof name), QOR_MODE_READ);
    ASSERT_NE(s, 0u);
    INIclose(s);
    EXPECT_EQ(std::string(name), file);

    char small[12] = "open.ini";
    // The path found does not fit into 12 bytes, so the open fails and the name keeps its old
    // content instead of a shortened path.
    EXPECT_EQ(INIopen(small, int16_t(sizeof small), QOR_MODE_READ), 0u) << "a path cut to the buffer";
    EXPECT_STREQ(small, "open.ini");
    // A size of 0 turns the writing back off: the file opens and the name stays as it was.
    s = INIopen(small, 0, QOR_MODE_READ);
    ASSERT_NE(s, 0u);
    INIclose(s);
    EXPECT_STREQ(small, "open.ini");
    // Closing the handle of a failed open must be harmless.
    INIclose(0);
}

// Every allocation that fails leaves the file as it was and nothing behind;
// reads then give the default.
TEST_F(ProfileTest, AllocationFailures) {
    const std::string before = "[S]\r\nk=1\r\n[T]\r\nx=" + kLong + "\r\n";
    const std::string after = "[S]\r\nk=1\r\nj=2\r\n[T]\r\nx=" + kLong + "\r\n";
    std::string file;
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            // Each run starts from the same content, because an earlier run may already have added
            // the key. It comes before arm(), so failures apply to the write and not to this
            // preparation; scenarioArms below leaves the arming to the lambda.
            file = put("alloc.ini", before);
            run.arm();
            WritePrivateProfileString("S", "j", "2", file.c_str());
            Content now = get(file);
            // The clean run must succeed. In a run with a failure the write may still have gone
            // through, so the file may hold the new content or the old one, but nothing in
            // between.
            if (run.clean()) {
                EXPECT_EQ(show(now), show(after));
            } else if (now != after) {
                EXPECT_EQ(show(now), show(before));
            }
            EXPECT_EQ(entries(), std::set<std::string>{"alloc.ini"});
        },
        {.scenarioArms = true});
    twem_test::failEachAllocation([&](twem_test::AllocationFailureRun &run) {
        char buffer[8];
        // Reads the file the last write run left. Its [T] section is the same before and after the
        // write, so either content will do. The 300-character value cut to 8 bytes gives 7, which
        // cannot be mistaken for the 4 of the default.
        uint32_t result = GetPrivateProfileString("T", "x", "dflt", buffer, sizeof buffer, file.c_str());
        if (run.clean()) {
            EXPECT_EQ(result, 7u);
        } else if (result != 7) {
            EXPECT_EQ(std::string(buffer, result), "dflt");
        }
    });
}

}  // namespace
