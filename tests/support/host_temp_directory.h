// The host's temporary directory for tests, set through the stand-in of the
// host's utility library (which the library looks up at run time), and the
// listing of a directory's files.
#ifndef TWEM_TESTS_SUPPORT_HOST_TEMP_DIRECTORY_H
#define TWEM_TESTS_SUPPORT_HOST_TEMP_DIRECTORY_H

#include <string>
#include <vector>

namespace twem_test {

// The stand-in's switch: whether an option set exists, whether blocks can
// be had, and the temporary-directory option's value (null for none).
using HostOptionsConfigure = void (*)(int set, int alloc, const char *directory);

// The stand-in, loaded; null when it cannot be.
HostOptionsConfigure hostOptionsStandIn();

// The names of the files in a directory ("." and ".." left out); none when
// it cannot be read.
std::vector<std::string> filesIn(const std::string &directory);

// A fresh directory of the caller's own (its name starts with prefix), set
// as the host's temporary directory while it lives; removed with whatever
// was left in it.  The path is empty when either cannot be had.
class HostTemporaryDirectory {
public:
    explicit HostTemporaryDirectory(const std::string &prefix);
    ~HostTemporaryDirectory();
    HostTemporaryDirectory(const HostTemporaryDirectory &) = delete;
    HostTemporaryDirectory &operator=(const HostTemporaryDirectory &) = delete;

    const std::string &path() const { return path_; }
    // The stand-in's switch, for a test that changes the option itself.
    HostOptionsConfigure configure() const { return configure_; }
    void removeFiles() const;

private:
    HostOptionsConfigure configure_;
    std::string path_;
};

}  // namespace twem_test

#endif
