// The host's temporary directory for tests.

#include "support/host_temp_directory.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace twem_test {

HostOptionsConfigure hostOptionsStandIn() {
    // The library is never closed here, so the function pointer handed back stays valid.
    void *library = dlopen(TWEM_ZT_UT_PATH, RTLD_NOW | RTLD_GLOBAL);
    return library != nullptr ? reinterpret_cast<HostOptionsConfigure>(dlsym(library, "ztStandinConfigure")) : nullptr;
}

std::vector<std::string> filesIn(const std::string &directory) {
    std::vector<std::string> names;
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

HostTemporaryDirectory::HostTemporaryDirectory(const std::string &prefix) : configure_(hostOptionsStandIn()) {
    std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
    if (configure_ == nullptr || mkdtemp(pattern.data()) == nullptr) return;
    // Set only once both steps succeeded; an empty path_ tells the destructor there is nothing to
    // undo.
    path_ = pattern;
    configure_(1, 1, path_.c_str());
}

HostTemporaryDirectory::~HostTemporaryDirectory() {
    if (path_.empty()) return;
    // rmdir takes only an empty directory, so the files go first.
    removeFiles();
    rmdir(path_.c_str());
    configure_(0, 1, nullptr);
}

void HostTemporaryDirectory::removeFiles() const {
    // filesIn has gathered the names and closed the directory before the first unlink, so no
    // listing is disturbed.
    for (const std::string &name : filesIn(path_)) unlink((path_ + "/" + name).c_str());
}

}  // namespace twem_test
