// A fresh, empty current directory for tests of code that looks files up by
// a bare name: whatever lies in the directory the tests were started from
// cannot be found.
#ifndef TWEM_TESTS_SUPPORT_WORKING_DIRECTORY_H
#define TWEM_TESTS_SUPPORT_WORKING_DIRECTORY_H

#include <string>

namespace twem_test {

// Makes a private directory (mkdtemp, mode 0700) the current directory; at
// the end of its scope the previous current directory comes back and the
// directory is removed with everything in it.
class FreshWorkingDirectory {
public:
    FreshWorkingDirectory();
    ~FreshWorkingDirectory();
    FreshWorkingDirectory(const FreshWorkingDirectory &) = delete;
    FreshWorkingDirectory &operator=(const FreshWorkingDirectory &) = delete;

    // False when the directory could not be made or entered.
    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }

private:
    std::string previous_;
    std::string path_;
};

}  // namespace twem_test

#endif
