// A producer bound through the emulator, whose tables then stand behind the
// 2.0 writers, and a handle bound straight to a recording driver, on which
// a test writes its operands.  Header-only.
#ifndef TWEM_TESTS_SUPPORT_EMULATED_SCENE_H
#define TWEM_TESTS_SUPPORT_EMULATED_SCENE_H

#include <gtest/gtest.h>

#include <optional>

#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test {

struct EmulatedScene {
    EmulatedScene() {
        producer = C_OpenCGI();
        initResult = C_Init(producer, 0, 0, 0, 0, emulated.desc());
    }
    ~EmulatedScene() {
        handle.reset();
        C_Term(producer);
        C_CloseCGI(producer);
    }
    EmulatedScene(const EmulatedScene &) = delete;
    EmulatedScene &operator=(const EmulatedScene &) = delete;

    // Binds the handle the operands are written on, once the producer's
    // tables are set up.
    void bindDriver() {
        driver.openInstance = 0;
        handle.emplace(driver);
    }

    RecordingDriver emulated{CGI_DRIVER_KIND2};
    RecordingDriver driver{CGI_DRIVER_KIND2};
    CGIHANDLE producer = nullptr;
    int32_t initResult = -1;
    std::optional<BoundHandle> handle;
};

}  // namespace twem_test

#endif
