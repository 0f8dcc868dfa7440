// A host bound through the emulator (direct 0) to a recording driver that
// buffers nothing (support words 38 and 39 are -1), with the second context
// in the encoding the emulator declares for itself: real VDC as f64, 32-bit
// integers and indexes, colour specs with 8-bit components from 0 to 255.
// Element records are built by hand and run through the handler the
// emulator's table gives for their code; what the driver then received is
// compared with bytes worked out by hand.  Header-only: it reaches the
// private emulator block and context record.
#ifndef TWEM_TESTS_SUPPORT_EMULATOR_HOST_H
#define TWEM_TESTS_SUPPORT_EMULATOR_HOST_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "emulator/core/emulator.h"
#include "encoding/context.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test {

// The default line-type mask of a driver: types 1 to 5 and -1 to -3.
constexpr uint32_t kDefaultLineTypes = 0xE000003Eu;

// A 2.0 element header as the second context writes it; the instance and
// reserved words do not matter.
inline Bytes sent(int32_t code, uint32_t length) { return Bytes().i32(code).u32(length).any(8); }

// An emulator colour (the 24-byte colour operand): an RGB spec at full tint.
inline CgiColrSpec8 rgb(uint8_t r, uint8_t g, uint8_t b) {
    CgiColrSpec8 colour{};
    colour.model = CGI_COLR_RGB;
    colour.tint = 100;
    colour.component[0] = r;
    colour.component[1] = g;
    colour.component[2] = b;
    return colour;
}

// The colour operand the driver receives for rgb(r, g, b): the spec's five
// header words, the three components, one pad byte.
inline Bytes &sentRgb(Bytes &b, uint8_t red, uint8_t green, uint8_t blue) {
    return b.u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).u8(red).u8(green).u8(blue).any(1);
}

// An element record: the header and the operand bytes.
inline Bytes record(int32_t code, uint32_t length) { return Bytes().i32(code).u32(length).u32(0).u32(0); }

class EmulatorHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        live_ = twemLiveBlocks();
        driver_.fillSupport = [](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
            block->word[75] = kDefaultLineTypes;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
        };
        h_ = C_OpenCGI();
        ASSERT_NE(h_, nullptr);
        ASSERT_EQ(C_Init(h_, 0, 0, 0, 0, driver_.desc()), 0);
        e_ = lpEmulData;
        ASSERT_NE(e_, nullptr);
        CgiContext *second = e_->second;
        second->vdcType = 1;
        second->vdcRealPrecisionForm = 1;
        second->realPrecisionForm = 1;
        second->integerPrecision = 32;
        second->indexPrecision = 32;
        second->colourIndexPrecision = 32;
        second->colourPrecision = 8;
        second->colourSelectionMode = 3;
        second->requestedColourMode = 3;
        second->grantedColourMode = 3;
        second->deviceColourModels = 0xFFFFFFFFu;
        const uint32_t extent[6] = {0, 0, 0, 255, 255, 255};
        std::memcpy(second->colourValueExtent, extent, sizeof extent);
        e_->state = EMUL_STATE_PICTURE_BODY;
    }
    void TearDown() override {
        twemFailAllocation(0);
        C_Term(h_);
        C_CloseCGI(h_);
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }

    // Runs the record through its code's handler, on a copy exactly as long
    // as the record (so that a read past it is caught), and gives back the
    // record as the handler left it.
    std::vector<uint8_t> run(const Bytes &rec) {
        const std::vector<uint8_t> &bytes = rec.data();
        int32_t code = 0;
        std::memcpy(&code, bytes.data(), sizeof code);
        EmulHandler handler = getemulfunc(static_cast<uint32_t>(code));
        EXPECT_NE(handler, nullptr) << "no handler for code " << code;
        if (handler == nullptr) return bytes;
        auto copy = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        mark_ = driver_.writes().size();
        EXPECT_EQ(handler(reinterpret_cast<CgiElementBuffer *>(copy.get())),
                  reinterpret_cast<CgiElementBuffer *>(copy.get()));
        return std::vector<uint8_t>(copy.get(), copy.get() + bytes.size());
    }

    // The bytes of the elements the driver received since the last run.
    std::vector<uint8_t> sentSinceRun() const {
        std::vector<uint8_t> bytes;
        auto writes = driver_.writes();
        for (size_t i = mark_; i < writes.size(); ++i)
            bytes.insert(bytes.end(), writes[i].bytes.begin(), writes[i].bytes.end());
        return bytes;
    }
    void markDriver() { mark_ = driver_.writes().size(); }
    int16_t takeProducerError() {
        int16_t error = h_->pendingError;
        h_->pendingError = 0;
        return error;
    }

    uint32_t live_ = 0;
    RecordingDriver driver_{CGI_DRIVER_KIND2};
    CGIHANDLE h_ = nullptr;
    EmulData *e_ = nullptr;
    size_t mark_ = 0;
};

}  // namespace twem_test

#endif
