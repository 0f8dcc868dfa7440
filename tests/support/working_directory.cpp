// The fresh current directory of a test.

#include "support/working_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

namespace twem_test {

// Switches the whole process into a new directory and back, and records the new path only after
// every step has succeeded, so that an empty path means there is nothing to undo.
FreshWorkingDirectory::FreshWorkingDirectory() {
    std::error_code error;
    previous_ = std::filesystem::current_path(error).string();
    if (error) return;
    std::string name = ::testing::TempDir() + "twem_cwd_XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return;
    if (chdir(name.c_str()) != 0) {
        rmdir(name.c_str());
        return;
    }
    path_ = name;
}

FreshWorkingDirectory::~FreshWorkingDirectory() {
    if (path_.empty()) return;
    // Leaving comes before the removal, so the process is not left standing in a deleted
    // directory.
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous_;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace twem_test
