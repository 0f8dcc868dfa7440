// The element-code check (tools/check_element_codes), run as CI runs it:
// the checkout passes, and in a small tree beside the real catalogue each
// way of writing a code as a number is reported at its line, while masks,
// flags, comments, strings and catalogue names are not.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kCheckout = fs::path(__FILE__).parent_path().parent_path().parent_path();
const fs::path kPython = "/usr/bin/python3";

struct CheckRun {
    int exitCode;  // -1 when the check did not exit normally
    std::string output;
};

CheckRun runCheck(const fs::path &root) {
    std::string command = "'" + kPython.string() + "' '" + (kCheckout / "tools/check_element_codes").string() +
                          "' '" + root.string() + "' 2>&1";
    CheckRun run{-1, {}};
    FILE *output = popen(command.c_str(), "r");
    if (output == nullptr) return run;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, output)) > 0) run.output.append(chunk, n);
    int status = pclose(output);
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// A tree holding the checkout's catalogue and one source file.
class CodeTree {
public:
    explicit CodeTree(const std::string &source) {
        char pattern[] = "/tmp/twem-codes-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        root_ = pattern;
        fs::create_directories(root_ / "include/twem");
        fs::create_directories(root_ / "src/part");
        fs::copy_file(kCheckout / "include/twem/catalogue.h", root_ / "include/twem/catalogue.h");
        std::ofstream(root_ / "src/part/sample.cpp") << source;
    }
    ~CodeTree() {
        if (!root_.empty()) fs::remove_all(root_);
    }
    CodeTree(const CodeTree &) = delete;
    CodeTree &operator=(const CodeTree &) = delete;
    const fs::path &root() const { return root_; }

private:
    fs::path root_;
};

struct SourceCase {
    const char *name;
    const char *line;  // the second line of the file; the first is a comment
    bool reported;
};

const SourceCase kSourceCases[] = {
    {"three-digit hex", "int c = 0x401;", true},
    {"four-digit hex with a leading zero", "int c = 0x0401;", true},
    {"a 1.x code", "int c = 0x30D;", true},
    {"decimal code of element()", "auto r = element(1025);", true},
    {"second code of element2()", "auto r = element2(CGI_EL_BEGIN_FIGURE, 780);", true},
    {"case of a switch on a code", "void f(int code) { switch (code) { case 1025: break; } }", true},
    {"case of a switch on an element's code", "void f(E *e) { switch (e->code) { default: break; case 8: break; } }",
     true},
    {"comparison with a code", "bool f(E *e) { return e->code == 1025; }", true},
    {"comparison the other way round", "bool f(int code) { return 1281 != code; }", true},
    {"constant named for a code", "constexpr int16_t kCopyCode = 2049;", true},
    {"constant named for an element, braced", "constexpr int16_t kFontElement{1533};", true},
    {"catalogue names", "auto r = element(CGI_EL_POLYLINE); int c = CGI_EL_TEXT_FONT;", false},
    {"a code in a comment", "int c = 1; /* 0x401 */ // case 0x401:", false},
    {"a code in a string", "const char *s = \"0x401\"; char q = '1';", false},
    {"masks and flags", "int m = x & 0xFF; int f = 0x0001 | 0x0200 | 0x400 | 0xFFFF;", false},
    {"no element in the buffer", "bool f(E *e) { return e->code != 0; } void g(C *c) { c->errorCode = 0; }", false},
    {"case of a switch on something else", "void f(int mode) { switch (mode) { case 1: case 1025: break; } }", false},
    {"counter arguments", "auto r = element2(CGI_EL_DEVICE_VIEWPORT_SPEC_MODE, CGI_EL_MARKER_REPRESENTATION);",
     false},
    {"three-digit hex that is no code", "int f = 0x100 | 0x7FF;", false},
};

// CI runs the check itself, so /usr/bin/python3 (in .ci/packages) is part of
// the build's tools: without it these tests fail rather than skip.
class CheckElementCodes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kPython)) << kPython << " is missing: run .ci/install"; }
};

TEST_F(CheckElementCodes, TheCheckoutWritesNoCodeAsANumber) {
    CheckRun run = runCheck(kCheckout);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

TEST_F(CheckElementCodes, EachSpellingOfACodeIsReportedAtItsLine) {
    for (const SourceCase &c : kSourceCases) {
        SCOPED_TRACE(c.name);
        CodeTree tree(std::string("// sample\n") + c.line + "\n");
        ASSERT_FALSE(tree.root().empty());
        CheckRun run = runCheck(tree.root());
        if (c.reported) {
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_NE(run.output.find("src/part/sample.cpp:2: element code "), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output, "");
        }
    }
}

TEST_F(CheckElementCodes, ACheckoutWithoutItsCatalogueIsAnError) {
    CodeTree tree("int c = 0x401;\n");
    ASSERT_FALSE(tree.root().empty());
    fs::remove(tree.root() / "include/twem/catalogue.h");
    CheckRun run = runCheck(tree.root());
    EXPECT_EQ(run.exitCode, 2) << run.output;
}

}  // namespace
