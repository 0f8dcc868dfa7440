// Compound files checked against independent implementations from Debian's
// packages: files the library writes are listed and read by olefile
// (python3-olefile, strict about defects), and files that libgsf's gsf tool
// (libgsf-bin) writes from a directory tree are read by the library.  Both
// hold streams around the mini-stream cutoff and nested storages.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/leak_check.h"
#include "support/stream_fixtures.h"
#include "twem/compound.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

namespace fs = std::filesystem;
using twem_test::TempFile;
using Bytes = std::vector<uint8_t>;

// Two trees of storages and streams are carried across the library's boundary in both directions.
// In one test the library writes a tree, and an external script lists it and extracts its streams
// for comparison. In the other an external tool packs a directory, and the library opens and reads
// the result. Stream contents are not kept anywhere: both sides regenerate them from size and
// seed, and the seed is the stream's position in its tree, counted from 1. A missing external tool
// skips the test concerned.
const char *const kPython = "/usr/bin/python3";
const char *const kGsf = "/usr/bin/gsf";

// The i / 251 term makes bytes 256 apart differ, so a swapped or repeated sector shows. With seed
// 1, byte 0 is 13, byte 256 is 14 and byte 512 is 15.
Bytes content(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed * 13 + i / 251) & 0xFF);
    return b;
}

// A storage must be listed after its parent, because writeTree looks the parent up among those
// already created. The order of the streams fixes their seeds.
struct Tree {
    const char *what;
    std::vector<std::string> storages;
    std::vector<std::pair<std::string, size_t>> streams;  // path, size
};

// The mini-stream cutoff is 4096: Edge4095 belongs in mini sectors, Edge4096 and Edge4097 in
// regular ones. Eight fills exactly 16 sectors of 512 bytes.
const Tree kSizes = {
    "streams around the cutoff in nested storages",
    {"Sub", "Sub/Deeper", "Other"},
    {{"Empty", 0},
     {"One", 1},
     {"Sub/Edge4095", 4095},
     {"Sub/Edge4096", 4096},
     {"Sub/Deeper/Edge4097", 4097},
     {"Sub/Deeper/Big", 70000},
     {"Sub/Deeper/Eight", 8192},
     {"Other/Small", 300}},
};
// 7200000 bytes need 14063 sectors of 512 bytes. A FAT sector maps 128 of them, so at least 110
// FAT sectors are needed, one more than the 109 the header can list.
const Tree kLarge = {"a file whose FAT needs a DIFAT sector", {"Store"}, {{"Store/Huge", 7200000}, {"Tiny", 5}}};

// "Sub/Deeper/Big" gives "Sub/Deeper". A path without a slash gives the empty string, which is the
// root's key in writeTree.
std::string parentOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
std::string leafOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Output is drained to its end before pclose waits, since a child blocked on a full pipe would not
// exit. The status is the raw wait status, so callers compare it only with zero.
std::string run(const std::string &command, int *status) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) {
        *status = -1;
        return out;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    *status = pclose(p);
    return out;
}

// A file that cannot be opened yields an empty vector.
Bytes fileBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A directory made for one test and removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string name = testing::TempDir() + "twem_compound_XXXXXX";
        // mkdtemp replaces the X characters in place. On failure path_ stays empty, which callers
        // check and the destructor respects.
        if (mkdtemp(name.data()) != nullptr) path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the other object still used it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Writes a tree with the library.
void writeTree(const Tree &tree, const char *file) {
    GHANDLE f = qorOpen(file, nullptr, QOR_MODE_CREATE | QOR_MODE_WRITE);
    ASSERT_NE(f, 0u);
    GHANDLE root = qorCreateStorage(f, 0, "Root Entry");
    ASSERT_NE(root, 0u);
    // The empty path stands for the root, so top-level entries find their parent by the same
    // lookup as nested ones.
    std::map<std::string, GHANDLE> storages{{"", root}};
    for (const std::string &path : tree.storages) {
        GHANDLE s = qorCreateStorage(f, storages.at(parentOf(path)), leafOf(path).c_str());
        ASSERT_NE(s, 0u) << path;
        storages[path] = s;
    }
    uint8_t seed = 0;
    for (const auto &[path, size] : tree.streams) {
        GHANDLE s = qorCreateStream(storages.at(parentOf(path)), leafOf(path).c_str());
        ASSERT_NE(s, 0u) << path;
        Bytes data = content(size, ++seed);
        // Pieces of 1000 bytes do not line up with 512-byte sectors, so writes start and end
        // inside them. 4096 bytes go out as four full pieces and one of 96; an empty stream gets
        // no write.
        for (size_t at = 0; at < size; at += 1000) {
            auto n = uint32_t(std::min<size_t>(1000, size - at));
            ASSERT_EQ(qorWrite(s, data.data() + at, n), int32_t(n)) << path;
        }
        qorCloseStream(s);
    }
    // The root is passed over here and closed after the others, just before the file.
    for (auto &[path, handle] : storages) {
        if (!path.empty()) {
            EXPECT_EQ(qorCloseStorage(handle), 0);
        }
    }
    EXPECT_EQ(qorCloseStorage(root), 0);
    EXPECT_EQ(qorClose(f), 0);
}

class CompoundInteropTest : public twem_test::LeakCheckedTest {};

TEST_F(CompoundInteropTest, FilesWrittenHereAreReadByAnIndependentReader) {
    if (std::system("/usr/bin/python3 -c 'import olefile' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << kPython << " cannot import olefile (Debian package python3-olefile)";
    }
    // The script is found relative to this source file, so the source tree must still be in place
    // when the test runs.
    const std::string script = (fs::path(__FILE__).parent_path().parent_path() / "support/compound_tree.py").string();
    for (const Tree *tree : {&kSizes, &kLarge}) {
        SCOPED_TRACE(tree->what);
        TempFile file;
        TempDir out;
        ASSERT_FALSE(out.path().empty());
        writeTree(*tree, file.name());
        int status = 0;
        std::string listing = run(std::string(kPython) + " " + script + " " + file.path() + " " + out.path().string(),
                                  &status);
        ASSERT_EQ(status, 0) << "the independent reader refused the file:\n" << listing;

        std::set<std::string> storages, streams;
        std::istringstream lines(listing);
        std::string line;
        // A "D" line carries a storage path. Other lines carry a stream's path, its size and the
        // name of the extracted file, separated by tabs.
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string kind, path, size, n;
            std::getline(fields, kind, '\t');
            std::getline(fields, path, '\t');
            if (kind == "D") {
                storages.insert(path);
                continue;
            }
            std::getline(fields, size, '\t');
            std::getline(fields, n, '\t');
            streams.insert(path);
            // The seed is recounted from the stream's place in the tree, matching writeTree. A
            // path not in the tree passes this loop unnoticed and is caught by the set comparison
            // below.
            uint8_t seed = 0;
            for (const auto &[want, bytes] : tree->streams) {
                ++seed;
                if (want == path) {
                    EXPECT_EQ(fileBytes(out.path() / n), content(bytes, seed)) << path;
                }
            }
        }
        EXPECT_EQ(storages, std::set<std::string>(tree->storages.begin(), tree->storages.end()));
        std::set<std::string> expected;
        for (const auto &s : tree->streams) expected.insert(s.first);
        EXPECT_EQ(streams, expected);
    }
}

TEST_F(CompoundInteropTest, FilesWrittenByAnIndependentWriterAreReadHere) {
    if (!fs::exists(kGsf)) GTEST_SKIP() << kGsf << " is missing (Debian package libgsf-bin)";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path tree = dir.path() / "tree";
    std::set<std::string> top;
    uint8_t seed = 0;
    for (const std::string &s : kSizes.storages) fs::create_directories(tree / s);
    for (const auto &[path, size] : kSizes.streams) {
        Bytes data = content(size, ++seed);
        // The temporary stream is closed at the end of the statement, so the data is in the file
        // before the tool starts.
        std::ofstream(tree / path, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), long(size));
        // The set reduces the paths to one argument per top-level name: here Empty, One, Other and
        // Sub.
        top.insert(path.substr(0, path.find('/')));
    }
    const fs::path file = dir.path() / "written.ole";
    // Running inside the tree lets the names be passed relative to it.
    std::string command = "cd '" + tree.string() + "' && " + kGsf + " createole '" + file.string() + "'";
    for (const std::string &name : top) command += " '" + name + "'";
    int status = 0;
    std::string said = run(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << said;

    GHANDLE f = qorOpen(file.c_str(), nullptr, QOR_MODE_READ);
    ASSERT_NE(f, 0u);
    GHANDLE root = qorOpenStorage(f, nullptr);
    ASSERT_NE(root, 0u);
    seed = 0;
    for (const auto &[path, size] : kSizes.streams) {
        SCOPED_TRACE(path);
        ++seed;
        std::vector<GHANDLE> opened;
        GHANDLE at = root;
        std::string rest = path;
        // For "Sub/Deeper/Big" this opens Sub, then Deeper within it, and leaves "Big" in rest. A
        // failed open ends the walk with a zero handle.
        for (size_t slash; at != 0 && (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
            at = qorOpenStorage(at, rest.substr(0, slash).c_str());
            if (at != 0) opened.push_back(at);
        }
        ASSERT_NE(at, 0u);
        GHANDLE s = qorOpenStream(at, rest.c_str());
        ASSERT_NE(s, 0u);
        // The 16 spare bytes let a stream that returns too much be noticed, and give the empty
        // stream a real buffer.
        Bytes got(size + 16);
        int32_t n = qorRead(s, got.data(), uint32_t(got.size()));
        got.resize(n < 0 ? 0 : size_t(n));
        EXPECT_EQ(got, content(size, seed));
        qorCloseStream(s);
        for (GHANDLE h : opened) qorCloseStorage(h);
    }
    EXPECT_EQ(qorOpenStream(root, "Edge4095"), 0u) << "a stream of a sub-storage is not found from the root";
    EXPECT_EQ(qorCloseStorage(root), 0);
    EXPECT_EQ(qorClose(f), 0);
}

}  // namespace
