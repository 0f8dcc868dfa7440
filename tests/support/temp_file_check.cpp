// A check around the whole test run: no temporary file of the library's
// naming ("twem" and six characters, made by QORGetTempFileName) may be left
// behind.  The files of the directories the library uses when the host names
// none ("/tmp", and the test framework's temporary directory) are listed
// before the first test; after the last, every new one that is still there
// fails the run.
//
// Other test processes (ctest runs tests in parallel) make and remove such
// files of their own meanwhile, so a new file counts as left behind only
// when it is still there after a short wait.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *kPrefix = "twem";
constexpr size_t kNameLength = 10;  // the prefix and six characters
constexpr auto kGrace = std::chrono::milliseconds(1500);
constexpr auto kPoll = std::chrono::milliseconds(100);

bool ofTheLibrarysNaming(const char *name) {
    if (std::strlen(name) != kNameLength || std::strncmp(name, kPrefix, std::strlen(kPrefix)) != 0) return false;
    for (const char *c = name + std::strlen(kPrefix); *c != 0; ++c) {
        const bool alphanumeric = (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        if (!alphanumeric) return false;
    }
    return true;
}

std::string withoutTrailingSlash(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

// The full names of the library's temporary files in the directories.
std::set<std::string> temporaryFiles(const std::vector<std::string> &directories) {
    std::set<std::string> files;
    for (const std::string &directory : directories) {
        DIR *dir = opendir(directory.c_str());
        if (dir == nullptr) continue;
        while (const dirent *entry = readdir(dir)) {
            if (ofTheLibrarysNaming(entry->d_name)) files.insert(directory + "/" + entry->d_name);
        }
        closedir(dir);
    }
    return files;
}

bool exists(const std::string &name) {
    struct stat info;
    return lstat(name.c_str(), &info) == 0;
}

class TemporaryFileCheck : public ::testing::Environment {
public:
    void SetUp() override {
        directories_ = {"/tmp"};
        const std::string framework = withoutTrailingSlash(::testing::TempDir());
        if (framework != directories_.front()) directories_.push_back(framework);
        before_ = temporaryFiles(directories_);
    }

    void TearDown() override {
        std::vector<std::string> left;
        for (const std::string &name : temporaryFiles(directories_)) {
            if (before_.count(name) == 0) left.push_back(name);
        }
        const auto deadline = std::chrono::steady_clock::now() + kGrace;
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kPoll);
            std::vector<std::string> still;
            for (const std::string &name : left) {
                if (exists(name)) still.push_back(name);
            }
            left.swap(still);
        }
        for (const std::string &name : left) ADD_FAILURE() << "temporary file left behind: " << name;
    }

private:
    std::vector<std::string> directories_;
    std::set<std::string> before_;
};

// Registered before main runs; the framework owns and deletes it.
::testing::Environment *const kTemporaryFileCheck = ::testing::AddGlobalTestEnvironment(new TemporaryFileCheck);

}  // namespace
