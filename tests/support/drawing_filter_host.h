// The set-up of tests that insert objects drawn by the fixture drawing
// filter: the fixture directory as the host's filter directory, the
// filter's call log, object files in a directory of the test's own, and
// the check that a fixture filter is no longer loaded.  Header-only.
#ifndef TWEM_TESTS_SUPPORT_DRAWING_FILTER_HOST_H
#define TWEM_TESTS_SUPPORT_DRAWING_FILTER_HOST_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_temp_directory.h"
#include "twem/twem.h"

namespace twem_test {

// The fixture filters by filter id: the drawing filter, its build without
// escape and import entries, its build whose set-up fails, a library
// without an entry table, one the loader refuses, and an id with no file;
// then every fixture filter's file, the detector's among them.
constexpr uint16_t kDrawingFilterId = 0x0100;
constexpr uint16_t kNoImportFilterId = 0x0500;
constexpr uint16_t kNoSetupFilterId = 0x0600;
constexpr uint16_t kEntrylessFilterId = 0x0200;
constexpr uint16_t kUnloadableFilterId = 0x0300;
constexpr uint16_t kMissingFilterId = 0x0400;
constexpr const char *kFixtureFilters[] = {"qmdrw2.flt", "qmdxf2.flt", "qmhgl2.flt", "qmcgm2.flt", "qmwmf2.flt",
                                          "qortype2.flt"};

// A file of the drawing filter's format: its VDC extent, then the points
// of its one polyline.
inline std::string drawingObject(std::initializer_list<int> extentAndPoints) {
    std::string text = "QDRW";
    for (int v : extentAndPoints) text += " " + std::to_string(v);
    return text + "\n";
}

class DrawingFilterHost {
public:
    DrawingFilterHost() : directory_("insertion") {
        logPath_ = directory_.path() + "/filter.log";
        setenv("TWEM_FILTER_DIR", TWEM_FIXTURE_FILTER_DIR, 1);
        setenv("TWEM_DRAWING_FILTER_LOG", logPath_.c_str(), 1);
    }
    ~DrawingFilterHost() {
        unsetenv("TWEM_DRAWING_FILTER_LOG");
        unsetenv("TWEM_FILTER_DIR");
    }
    DrawingFilterHost(const DrawingFilterHost &) = delete;
    DrawingFilterHost &operator=(const DrawingFilterHost &) = delete;

    bool ok() const { return !directory_.path().empty(); }

    // A file of the test's directory holding the bytes; its path.
    std::string file(const std::string &name, const std::string &bytes) const {
        const std::string path = directory_.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The lines the drawing filters logged since the last call; the log is
    // emptied.
    std::vector<std::string> takeLog() const {
        std::vector<std::string> lines;
        std::ifstream log(logPath_);
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        std::remove(logPath_.c_str());
        return lines;
    }

    // Whether any fixture filter is loaded in the process.
    static std::string loadedFilter() {
        for (const char *name : kFixtureFilters) {
            const std::string path = std::string(TWEM_FIXTURE_FILTER_DIR) + "/" + name;
            if (void *library = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
                dlclose(library);
                return name;
            }
        }
        return "";
    }

private:
    HostTemporaryDirectory directory_;
    std::string logPath_;
};

// A kind-1 descriptor: a file by name.
inline InsObjDesc fileObject(uint16_t filterId, const std::string &name) {
    InsObjDesc desc{};
    desc.kind = INSOBJ_KIND_FILE;
    desc.filterId = filterId;
    std::strncpy(desc.u.name, name.c_str(), sizeof desc.u.name - 1);
    return desc;
}

// A kind-2 descriptor: bytes of a stream.
inline InsObjDesc streamObject(uint16_t filterId, GHANDLE parent, uint32_t offset, uint32_t length) {
    InsObjDesc desc{};
    desc.kind = INSOBJ_KIND_STREAM;
    desc.filterId = filterId;
    desc.parent = parent;
    desc.u.object.offset = offset;
    desc.u.object.length = length;
    return desc;
}

}  // namespace twem_test

#endif
