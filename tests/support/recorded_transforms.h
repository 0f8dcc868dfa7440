// The emulator's handler table with its two transform rows (TRANSFORMATION
// MATRIX 3D and 2D) recording the elements they receive instead of
// applying them, for tests of handlers that write a transform back through
// the producer's context.  Installed while the object lives.  Header-only:
// it reaches the handler table's test seam.
#ifndef TWEM_TESTS_SUPPORT_RECORDED_TRANSFORMS_H
#define TWEM_TESTS_SUPPORT_RECORDED_TRANSFORMS_H

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/core/handler_table_internal.h"

namespace twem_test {

class RecordedTransforms {
public:
    // The rows are the table installed now, the library's own.
    RecordedTransforms() : saved_(twemEmulatorHandlerSeam) {
        for (uint32_t i = 0; i < kEmulFuncRows; ++i) {
            rows_[i] = saved_.rows[i];
            if (rows_[i].code == 0x5F8 || rows_[i].code == 0x5F9) rows_[i].handler = &record;
        }
        twemEmulatorHandlerSeam = {rows_.data(), kEmulFuncRows};
        elements().clear();
    }
    ~RecordedTransforms() { twemEmulatorHandlerSeam = saved_; }
    RecordedTransforms(const RecordedTransforms &) = delete;
    RecordedTransforms &operator=(const RecordedTransforms &) = delete;

    // The transform elements received, header included, oldest first.
    static std::vector<std::vector<uint8_t>> &elements() {
        static std::vector<std::vector<uint8_t>> received;
        return received;
    }

private:
    static CgiElementBuffer *record(CgiElementBuffer *element) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(element);
        elements().emplace_back(bytes, bytes + CGI_ELEMENT_HEADER_SIZE + element->length);
        return element;
    }

    EmulHandlerTable saved_;
    std::array<EmulFuncEntry, kEmulFuncRows> rows_{};
};

}  // namespace twem_test

#endif
