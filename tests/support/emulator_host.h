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
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/emulator_binding.h"
#include "support/point_lists.h"
#include "twem/twem.h"

namespace twem_test {

// The default line-type mask of a driver: types 1 to 5 and -1 to -3.
constexpr uint32_t kDefaultLineTypes = 0xE000003Eu;

// A 2.0 element header as the second context writes it; the instance and
// reserved words do not matter.
inline Bytes sent(int32_t code, uint32_t length) { return Bytes().i32(code).u32(length).any(8); }

// A point of the driver's elements: x and y; the flag and padding are not
// looked at.
inline Bytes &sentPoint(Bytes &b, double x, double y) { return b.f64(x).f64(y).any(8); }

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

// The colour operand the driver receives for rgb(r, g, b): the colour spec's five
// header words, the three components, one pad byte.
inline Bytes &sentRgb(Bytes &b, uint8_t red, uint8_t green, uint8_t blue) {
    return b.u32(CGI_COLR_RGB).i32(100).u32(0).i32(0).u32(0).u8(red).u8(green).u8(blue).any(1);
}

class EmulatorHostTest : public EmulatorBinding {
protected:
    EmulatorHostTest() {
        supportWords = [](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[38] = 0xFFFF;
            block->word[39] = 0xFFFF;
            block->word[75] = kDefaultLineTypes;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
        };
    }
    void SetUp() override {
        EmulatorBinding::SetUp();
        if (HasFatalFailure()) return;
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

    // Runs the record through its code's handler and gives back the record
    // as the handler left it; what the driver receives from then on is
    // sentSinceRun.
    std::vector<uint8_t> run(const Bytes &rec) {
        std::vector<uint8_t> after = rec.data();
        markDriver();
        runHandler(rec, &after);
        return after;
    }

    // Writes the point-list element of that code on the producer's context
    // through its interface function, from producer slots, and gives back
    // what the driver received for it (also marked, for sentSinceRun).
    std::vector<SentElement> writePointList(int32_t code, const Pts &points) {
        const std::vector<uint8_t> slots = producerSlots(points, code == 0x408);
        const auto n = static_cast<int16_t>(points.size());
        markDriver();
        switch (code) {
        case 0x401: CLine(h_, n, slots.data()); break;
        case 0x402: CDisjLine(h_, n, slots.data()); break;
        case 0x407: CPolygon(h_, n, slots.data()); break;
        default: CPolygonSet(h_, n, slots.data()); break;
        }
        return sentElements(driver_.writes(), mark_);
    }

    // The bytes of the elements the driver received since the last run.
    std::vector<uint8_t> sentSinceRun() const { return writtenSince(driver_, mark_); }
    int16_t takeProducerError() { return takeError(h_); }
};

}  // namespace twem_test

#endif
