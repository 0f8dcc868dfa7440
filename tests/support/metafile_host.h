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

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/core/emulator.h"
#include "encoding/context.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test {

// One element the driver received: its code and its operand bytes.
struct DriverElement {
    int32_t code;
    std::vector<uint8_t> operands;
};

class MetafileHostTest : public ::testing::Test {
protected:
    // Support words of the driver beyond 38 and 39; set before SetUp binds.
    std::function<void(CgiSupportBlock *)> driverWords;

    void SetUp() override {
        live_ = twemLiveBlocks();
        driver_.fillSupport = [this](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
            if (driverWords) driverWords(block);
        };
        h_ = C_OpenCGI();
        ASSERT_NE(h_, nullptr);
        ASSERT_EQ(C_Init(h_, 0, 0, 0, 0, driver_.desc()), 0);
        e_ = lpEmulData;
        ASSERT_NE(e_, nullptr);
    }
    void TearDown() override {
        twemFailAllocation(0);
        C_Term(h_);
        C_CloseCGI(h_);
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }

    // The elements the driver received since the last mark, or only those
    // whose code passes the filter.
    std::vector<DriverElement> received(const std::function<bool(int32_t)> &keep = nullptr) const {
        std::vector<DriverElement> out;
        const auto writes = driver_.writes();
        for (size_t w = mark_; w < writes.size(); ++w) {
            const std::vector<uint8_t> &b = writes[w].bytes;
            if (b.size() < CGI_ELEMENT_HEADER_SIZE) continue;
            DriverElement element{};
            uint32_t length = 0;
            std::memcpy(&element.code, b.data(), 4);
            std::memcpy(&length, b.data() + 4, 4);
            if (keep && !keep(element.code)) continue;
            const size_t end = std::min(b.size(), size_t{CGI_ELEMENT_HEADER_SIZE} + length);
            element.operands.assign(b.begin() + CGI_ELEMENT_HEADER_SIZE, b.begin() + end);
            out.push_back(element);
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
    void markDriver() { mark_ = driver_.writes().size(); }

    // Runs a record built by hand through its code's handler, on a copy
    // exactly as long as the record, so that a read past it is caught.
    void run(const Bytes &rec) {
        const std::vector<uint8_t> &bytes = rec.data();
        int32_t code = 0;
        std::memcpy(&code, bytes.data(), sizeof code);
        EmulHandler handler = getemulfunc(static_cast<uint32_t>(code));
        ASSERT_NE(handler, nullptr) << "no handler for code " << code;
        auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        auto *element = reinterpret_cast<CgiElementBuffer *>(copy.get());
        EXPECT_EQ(handler(element), element);
    }
    int16_t takeError(CGIHANDLE h) {
        const int16_t error = h->pendingError;
        h->pendingError = 0;
        return error;
    }

    uint32_t live_ = 0;
    RecordingDriver driver_{CGI_DRIVER_KIND2};
    CGIHANDLE h_ = nullptr;
    EmulData *e_ = nullptr;
    size_t mark_ = 0;
};

// An element record: the header and, following, the operand bytes.
inline Bytes elementRecord(int32_t code, uint32_t length) { return Bytes().i32(code).u32(length).u32(0).u32(0); }

// The operands of a counted string: u32 length, then the characters.
inline Bytes &counted(Bytes &b, const std::string &s) { return b.u32(static_cast<uint32_t>(s.size())).text(s); }

}  // namespace twem_test

#endif
