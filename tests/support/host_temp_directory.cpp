// The host's temporary directory for tests.

#include "support/host_temp_directory.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cstring>

namespace twem_test {

HostOptionsConfigure hostOptionsStandIn() {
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

}  // namespace twem_test
