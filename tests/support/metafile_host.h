// A host bound through the emulator (direct 0) to a recording driver that
// buffers nothing (support words 38 and 39 are -1), with the emulator as
// the binding leaves it: no metafile open, and a second context in its
// starting encoding, so that what the structure and descriptor handlers
// declare is what the driver sees.  Elements are written through the
// interface functions on the producer's context, or built by hand and run
// through their code's handler; the driver's elements are read back by
// hand from the 2.0 layout (code, operand length, operands from byte 16).
// Header-only: it reaches the private emulator block and context record.
#ifndef TWEM_TESTS_SUPPORT_METAFILE_HOST_H
#define TWEM_TESTS_SUPPORT_METAFILE_HOST_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace twem_test {

class MetafileHostTest : public EmulatorBinding {
protected:
    // Support words of the driver beyond 38 and 39; set before SetUp binds.
    std::function<void(CgiSupportBlock *)> driverWords;

    MetafileHostTest() {
        supportWords = [this](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
            if (driverWords) driverWords(block);
        };
    }

    // The elements the driver received since the last mark, or only those
    // whose code passes the filter.
    std::vector<DriverElement> received(const std::function<bool(int32_t)> &keep = nullptr) const {
        std::vector<DriverElement> out;
        for (DriverElement &element : driverElements(driver_.writes(), mark_)) {
            if (!keep || keep(element.code)) out.push_back(std::move(element));
        }
        return out;
    }
    std::vector<int32_t> receivedCodes(const std::function<bool(int32_t)> &keep = nullptr) const {
        std::vector<int32_t> codes;
        for (const DriverElement &element : received(keep)) codes.push_back(element.code);
        return codes;
    }
    // The operands of the only element of that code since the mark.
    std::vector<uint8_t> operandsOf(int32_t code) const {
        std::vector<DriverElement> found = received([code](int32_t c) { return c == code; });
        EXPECT_EQ(found.size(), 1u) << "elements of code " << code;
        return found.empty() ? std::vector<uint8_t>{} : found.front().operands;
    }
    // Runs a record built by hand through its code's handler.
    void run(const Bytes &rec) { runHandler(rec); }
    // The second context writes the emulator's own real forms, as its
    // descriptors declare them: real VDC and reals, 32-bit indexes.
    void useEmulatorRealForms() {
        CgiContext *second = e_->second;
        second->vdcType = 1;
        second->vdcRealPrecisionForm = 1;
        second->realPrecisionForm = 1;
        second->indexPrecision = 32;
    }
};

// The operands of a counted string: u32 length, then the characters.
inline Bytes &counted(Bytes &b, const std::string &s) { return b.u32(static_cast<uint32_t>(s.size())).text(s); }

}  // namespace twem_test

#endif
