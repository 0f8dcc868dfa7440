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

}  // namespace twem_test

#endif
