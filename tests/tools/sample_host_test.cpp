// The sample host, run as its own process: what its printing driver receives
// from the library for each calling form, a refused binding, a library that
// cannot be loaded and a bad command line.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "twem/driver.h"

namespace {

struct HostRun {
    int exitCode;  // -1 when the host did not exit normally
    std::vector<std::string> lines;
    std::string errors;
};

HostRun runHost(const std::string &arguments, const std::string &errorFile) {
    std::string command = "'" TWEM_HOST_PATH "' " + arguments + " 2>'" + errorFile + "'";
    HostRun run{-1, {}, {}};
    FILE *output = popen(command.c_str(), "r");
    if (output == nullptr) return run;
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, output)) > 0) text.append(chunk, n);
    int status = pclose(output);
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);

    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    std::ifstream errors(errorFile);
    run.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    std::remove(errorFile.c_str());
    return run;
}

struct HostCase {
    const char *name;
    std::string arguments;
    int exitCode;
    std::vector<std::string> lines;  // each output line starts with its entry, nothing more is printed
    const char *error;               // in the error output; empty: no error output at all
};

TEST(SampleHost, DriverSeesTheMetafileOrRunFailsCleanly) {
    const std::string version = "version  -2  length 4";
    const std::string entry20 = "entry20  -3  length " + std::to_string(sizeof(CgiDriverEntry2));
    const std::string open = "open      0  length " + std::to_string(sizeof(CgiOpenInfo));
    // The metafile: descriptors, a picture with the defaults the library
    // owes the driver, a segment and a group with a polyline each, a filled
    // polygon and a text with their attributes.
    std::vector<std::string> metafile;
    auto write = [&](const char *code) { metafile.push_back(std::string("write     2  code ") + code + "  operands"); };
    for (const char *code : {"0x001", "0x101", "0x102", "0x103", "0x104", "0x105", "0x106", "0x107", "0x108",
                             "0x109", "0x10A", "0x10B", "0x2FC", "0x003", "0x206", "0x209", "0x202", "0x203",
                             "0x204", "0x205", "0x2F9", "0x208", "0x004", "0x302", "0x313", "0x503", "0x51C",
                             "0x507", "0x006", "0x401"})
        write(code);
    metafile.push_back("          points: (10, 10) (90, 10) (90, 90) (10, 90)");
    for (const char *code : {"0x007", "0x0FC", "0x401"}) write(code);
    metafile.push_back("          points: (0, 0) (100, 0) (-100, 100)");
    for (const char *code : {"0x0FB", "0x502", "0x504", "0x516", "0x517", "0x407"}) write(code);
    metafile.push_back("          points: (100, 100) (180, 100) (140, 170)");
    for (const char *code : {"0x50F", "0x50E", "0x404", "0x005", "0x002"}) write(code);
    metafile.push_back("close    -1");
    metafile[0] = "write     2  code 0x001  operands 10: 06 00 00 00 73 61 6d 70 6c 65";
    auto run = [&](std::vector<std::string> head) {
        head.insert(head.end(), metafile.begin(), metafile.end());
        return head;
    };

    const HostCase cases[] = {
        {"kind 2 driver", "", 0, run({version, open}), ""},
        {"kind 0 driver hands out its 2.0 entry", "--kind0 --library '" TWEM_LIBRARY_PATH "'", 0,
         run({version, entry20, open}), ""},
        {"newer driver is refused before open", "--driver-version 7000008", 1, {version},
         "driver refused: C_Init returned 20"},
        {"library that cannot be loaded", "--library /nonexistent/libx.so", 1, {}, "/nonexistent/libx.so"},
        {"unknown option", "--frobnicate", 2, {}, "usage:"},
        {"bad driver version", "--driver-version 7x", 2, {}, "usage:"},
    };
    int index = 0;
    for (const HostCase &c : cases) {
        SCOPED_TRACE(c.name);
        HostRun result = runHost(c.arguments, testing::TempDir() + "sample_host_" + std::to_string(index++));
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.lines.size(), c.lines.size()) << ::testing::PrintToString(result.lines);
        for (size_t i = 0; i < c.lines.size() && i < result.lines.size(); ++i) {
            EXPECT_EQ(result.lines[i].rfind(c.lines[i], 0), 0u) << "line " << i << ": " << result.lines[i];
        }
        if (c.error[0] == 0) {
            EXPECT_EQ(result.errors, "");
        } else {
            EXPECT_NE(result.errors.find(c.error), std::string::npos) << result.errors;
        }
    }
}

}  // namespace
