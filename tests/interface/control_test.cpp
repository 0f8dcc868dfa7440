// Control elements: their bytes in the 2.0 encoding worked out by hand, the
// use counters they add to, the codes of the 1.x encoding, and the state they
// keep: VDC integer precision, the deferred auxiliary colour, the clip
// rectangle and indicator.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::ElementCase;
using twem_test::element;
using twem_test::EncodingDriver;
using twem_test::RecordingDriver;
using twem_test::slots16;
using twem_test::slotsF64;
using twem_test::vdc16;

// Each case gives a name, the call, the bytes expected from it and the use counters it adds to, as
// class and index pairs. The index is not derived from the element code: 0x306 counts at 3, 6 but
// 0x313 at 3, 7, and a case with an empty list, such as new region, expects no count.
TEST(Control, ElementsOfA20Context) {
    // The cases depend on starting from a new state, not from the one before. The first sets the
    // integer precision to 32, and the second expects nothing to be written for 16, which holds
    // only if the precision is 16 again.
    const ElementCase cases[] = {
        {"VDC integer precision that differs", [](CGIHANDLE h) { CSetVDCIntPrec(h, 32); }, element(0x301, 2).i16(32),
         {{3, 1}}},
        {"VDC integer precision unchanged: nothing", [](CGIHANDLE h) { CSetVDCIntPrec(h, 16); }, Bytes(), {}},
        {"VDC real precision: three integers",
         [](CGIHANDLE h) {
             // The values stand four elements apart in s, so the three pointers address the three
             // slots. The 16-bit inputs are widened when written: three 32-bit integers make the
             // 12 bytes of the element.
             auto s = slots16({1, 16, 16});
             CSetVDCRealPrec(h, &s[0], &s[4], &s[8]);
         },
         element(0x302, 12).i32(1).i32(16).i32(16), {{3, 2}}},
        {"VDC real precision 32-bit float governs later real VDC slots",
         [](CGIHANDLE h) {
             // Precision and type must be set before the rectangle, because they decide how its
             // slots are read. Each 4-byte float lies at the start of an 8-byte slot, and read as
             // a double the same slot would give another number. The corners 0.5, 0, -1.25 and 3
             // are exact in binary, so widening them loses nothing, and the two points fill 48
             // bytes.
             auto s = slots16({0, 9, 23});
             CSetVDCRealPrec(h, &s[0], &s[4], &s[8]);
             CSetVDCType(h, 1);
             float corners[4] = {0.5f, 0, -1.25f, 3};
             std::vector<uint8_t> slots(32, 0);
             for (int i = 0; i < 4; ++i) std::memcpy(&slots[8 * i], &corners[i], 4);
             CSetClipRect(h, slots.data());
         },
         element(0x302, 12).i32(0).i32(9).i32(23).header20(0x103, 2, 0).i16(1).header20(0x305, 48, 0)
             .point20(0.5, 0).point20(-1.25, 3),
         {{3, 2}, {1, 3}, {3, 5}}},
        {"auxiliary colour: a colour operand",
         [](CGIHANDLE h) {
             CgiColrSpec colour = twem_test::indexedColour(5);
             CSetAuxColr(h, &colour);
         },
         element(0x303, 24).u32(5).any(20), {{3, 3}}},
        {"transformation", [](CGIHANDLE h) { CSetTran(h, 1); }, element(0x304, 2).i16(1), {{3, 4}}},
        {"clip rectangle", [](CGIHANDLE h) { CSetClipRect(h, vdc16({0, 0, 100, -50}).data()); },
         element(0x305, 48).point20(0, 0).point20(100, -50), {{3, 5}}},
        {"clip indicator", [](CGIHANDLE h) { CSetClipInd(h, 0); }, element(0x306, 2).i16(0), {{3, 6}}},
        {"new region", [](CGIHANDLE h) { CNewRegion(h); }, element(0x30A, 0), {}},
        {"save primitive context", [](CGIHANDLE h) { CSavePrimContext(h, slots16({3}).data()); },
         element(0x30B, 4).i32(3), {}},
        {"restore primitive context", [](CGIHANDLE h) { CResPrimContext(h, slots16({-3}).data()); },
         element(0x30C, 4).i32(-3), {}},
        {"begin figure", [](CGIHANDLE h) { CBeginFigure(h); }, element(0x008, 0), {}},
        {"end figure", [](CGIHANDLE h) { CEndFigure(h); }, element(0x009, 0), {}},
        {"protection region indicator: two indexes",
         [](CGIHANDLE h) { CSetProtRegionInd(h, slots16({3}).data(), slots16({2}).data()); },
         element(0x311, 8).i32(3).i32(2), {}},
        {"generalized text path mode", [](CGIHANDLE h) { CSetGenTextPathMode(h, 1); }, element(0x312, 2).i16(1), {}},
        {"generalized text path mode while the second word is 2: nothing",
         [](CGIHANDLE h) {
             // The call is the same as in the case above, which writes 0x312, so the word set here
             // is the one difference that makes it write nothing. It has to be set before the
             // call.
             h->secondWord = 2;
             CSetGenTextPathMode(h, 1);
         },
         Bytes(), {}},
        {"mitre limit", [](CGIHANDLE h) { CSetMiterLimit(h, slotsF64({10.0}).data()); }, element(0x313, 8).f64(10.0),
         {{3, 7}}},
        {"transparent cell colour: indicator and colour operand",
         [](CGIHANDLE h) {
             // The operand is 28 bytes long: 2 for the indicator, 2 that bring the colour to a
             // 4-byte boundary, 4 for the index and 20 for the rest of the colour.
             CgiColrSpec colour = twem_test::indexedColour(4);
             CSetTranspCellColr(h, 1, &colour);
         },
         element(0x314, 28).i16(1).any(2).u32(4).any(20), {}},
        {"initialise buffering", [](CGIHANDLE h) { C_InitBuffering(h, 1); }, element(0x3FA, 2).i16(1), {}},
        {"new face", [](CGIHANDLE h) { C_NewFace(h); }, element(0x3FB, 0), {}},
        {"text path alignment", [](CGIHANDLE h) { C_SetTextPathAlign(h, 1, 2); }, element(0x3FC, 4).i16(1).i16(2),
         {}},
        {"pop transformation", [](CGIHANDLE h) { C_PopTran(h); }, element(0x3FD, 0), {}},
        {"push transformation warp", [](CGIHANDLE h) { C_PushTranWarp(h, slots16({4}).data()); },
         element(0x3FE, 4).i32(4), {}},
        {"patch identifier", [](CGIHANDLE h) { C_SetPatchID(h, slots16({5}).data(), 1); },
         element(0x3FF, 6).i32(5).i16(1), {}},
        {"the clip inquiry and the functions that do nothing write nothing",
         [](CGIHANDLE h) {
             // The buffer holds a whole clip rectangle, four slots of 8 bytes. The seven calls
             // share one case, so a single byte written by one of them fails it.
             uint8_t out[32];
             CInqClipRect(h, out);
             CSetImplEdgeVis(h, 1);
             CDelPrimAttrs(h, out);
             CExecDeferAct(h);
             CSetDeferMode(h, 1);
             CPrepareDrawSurf(h, 1);
             CErrorHandCtrl(h, 1, 2);
         },
         Bytes(), {}},
    };
    for (const ElementCase &c : cases) twem_test::checkElementCase(c);
}

// Begin figure, end figure and new region have other codes here than on a 2.0 context: 0x30C,
// 0x30D and 0x30E in place of 0x008, 0x009 and 0x30A. The save and restore codes are the same in
// both encodings.
TEST(Control, FiguresAndRegionsTake1xCodesOn1xContexts) {
    // The 1.x writers come later; the header writer's record of the code
    // shows which code the function chose.
    struct Case {
        const char *name;
        // A plain function pointer takes only lambdas without captures, so a case can work on
        // nothing but the handle it is given.
        void (*write)(CGIHANDLE);
        uint16_t code1x;
    };
    const Case cases[] = {
        {"begin figure", [](CGIHANDLE h) { CBeginFigure(h); }, 0x30C},
        {"end figure", [](CGIHANDLE h) { CEndFigure(h); }, 0x30D},
        {"new region", [](CGIHANDLE h) { CNewRegion(h); }, 0x30E},
        {"restore primitive context shares begin figure's code",
         [](CGIHANDLE h) { CResPrimContext(h, slots16({1}).data()); }, 0x30C},
        {"save primitive context", [](CGIHANDLE h) { CSavePrimContext(h, slots16({1}).data()); }, 0x30B},
    };
    EncodingDriver driver(false);
    BoundHandle handle(driver);
    // Stops the test if the context is not a 1.x one, since the codes below would then be compared
    // with those of the wrong encoding.
    ASSERT_EQ(handle.context()->encoding20, 0u);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // One context serves all the cases, so an error pending from one call must not reach the
        // next. The recorded code is not cleared; neighbouring rows have different codes, so a
        // call that records nothing still shows the code of the row before and fails.
        handle.context()->pendingError = 0;
        k.write(handle.get());
        EXPECT_EQ(handle.context()->errorCode, k.code1x);
    }
}

TEST(Control, VdcIntegerPrecisionIsWrittenAndCountedOnlyWhenItChanges) {
    struct Step {
        int16_t precision;
        bool written;
        // The total since the context was made, not the count of this step, because the steps
        // share one handle.
        uint16_t counter;
    };
    // The starting precision is 16, so the first step writes nothing. The last step does write 16:
    // the comparison is with the current value, here 24, and not with the starting one. Three
    // changes leave the counter at 3.
    const Step steps[] = {{16, false, 0}, {32, true, 1}, {32, false, 1}, {24, true, 2}, {16, true, 3}};
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CgiContext *c = handle.context();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.precision);
        size_t writes = driver.writes().size();
        CSetVDCIntPrec(handle.get(), s.precision);
        EXPECT_EQ(driver.writes().size(), writes + (s.written ? 1 : 0));
        // Holds for unwritten steps too, where the stored value already equals the requested one.
        EXPECT_EQ(c->vdcIntegerPrecision, uint16_t(s.precision));
        EXPECT_EQ(c->useCounters[useCounterIndex(3, 1)], s.counter);
    }
}

// The colour is held back when three things meet: the driver's word is 1, the requested mode is 0
// and no colours have been sent. Each of the other cases changes one of them, which is enough to
// have the element written at once.
TEST(Control, AuxiliaryColourWaitsWhileAnIndexedProducerHasNoColourTableOnADirectDriver) {
    struct Case {
        const char *name;
        uint32_t word38;  // the colour selection mode the driver does
        int16_t requested;
        uint32_t coloursSent;
        bool deferred;
    };
    const Case cases[] = {
        {"indexed producer, direct driver, no colour table yet", 1, 0, 0, true},
        {"after the first colour table", 1, 0, 1, false},
        {"direct producer", 1, 1, 0, false},
        {"indexed driver", 0, 0, 0, false},
        {"colour spec driver", 3, 0, 0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        // The hook is in place before the handle is bound, so the context has this word from the
        // start. Capturing k by reference is sound because the driver is destroyed within the same
        // pass of the loop.
        driver.fillSupport = [&k](CgiSupportBlock *block, uint8_t *) { block->word[CGI_SUP_COLOUR_SELECTION] = k.word38; };
        BoundHandle handle(driver);
        CgiContext *c = handle.context();
        CSetColrSelMode(handle.get(), k.requested);
        c->coloursSent = k.coloursSent;
        // Taken after the mode is set, so that anything written for the mode is not counted
        // against the colour.
        size_t writes = driver.writes().size();
        // Both fields are cleared after the setup calls. A code recorded while setting the mode
        // would otherwise remain in errorCode, and the deferred case expects 0 there.
        c->pendingError = 0;
        c->errorCode = 0;
        CgiColrSpec colour = twem_test::indexedColour(6);
        colour.component[0].u8 = 0x5A;  // the whole 36-byte operand is held

        CSetAuxColr(handle.get(), &colour);

        // Whether the colour writer can encode an indexed colour for this
        // driver is its own matter (it needs the emulator's colour table for
        // a direct driver): the header writer's record of the code shows that
        // the element was written.
        uint8_t zeros[kColourSpecBytes] = {};
        if (k.deferred) {
            EXPECT_EQ(driver.writes().size(), writes);
            EXPECT_EQ(c->errorCode, 0);
            // Entry 5 of the deferred colours is the auxiliary colour's. A held colour is not
            // counted yet, so its use counter stays at 0.
            EXPECT_EQ(std::memcmp(c->deferredColours[5], &colour, kColourSpecBytes), 0);
            EXPECT_EQ(c->useCounters[useCounterIndex(3, 3)], 0);
        } else {
            EXPECT_EQ(c->errorCode, 0x303);
            // A colour that is written at once must not be held as well, so its entry stays all
            // zeros.
            EXPECT_EQ(std::memcmp(c->deferredColours[5], zeros, kColourSpecBytes), 0);
            EXPECT_EQ(c->useCounters[useCounterIndex(3, 3)], 1);
        }
    }
}

// Indicators 0 and 2 answer with the VDC extent, 1 with the clip rectangle, and 3 leaves the
// caller's buffer as it was.
TEST(Control, ClipInquiryAnswersByTheClipIndicator) {
    enum Answer { kZeros, kExtent, kRectangle, kUntouched };
    struct Case {
        const char *name;
        void (*setUp)(CGIHANDLE, const void *extent, const void *rectangle);
        Answer answer;
        uint16_t indicator;
    };
    const Case cases[] = {
        {"a new context: the empty extent", [](CGIHANDLE, const void *, const void *) {}, kZeros, 0},
        {"no clip rectangle: the VDC extent",
         [](CGIHANDLE h, const void *extent, const void *) { CSetVDCExtent(h, extent); }, kExtent, 0},
        {"a clip rectangle",
         [](CGIHANDLE h, const void *extent, const void *rectangle) {
             CSetVDCExtent(h, extent);
             CSetClipRect(h, rectangle);
         },
         kRectangle, 1},
        {"clipping off: the VDC extent",
         [](CGIHANDLE h, const void *extent, const void *rectangle) {
             CSetVDCExtent(h, extent);
             CSetClipRect(h, rectangle);
             // Must follow CSetClipRect, which itself turns the indicator to 1; in the other order
             // the answer would be the rectangle, as the last case shows.
             CSetClipInd(h, 0);
         },
         kExtent, 0},
        {"indicator 2: the VDC extent",
         [](CGIHANDLE h, const void *extent, const void *rectangle) {
             // The rectangle is set before the extent here, the reverse of the case above, and the
             // answer is still the extent.
             CSetClipRect(h, rectangle);
             CSetVDCExtent(h, extent);
             CSetClipInd(h, 2);
         },
         kExtent, 2},
        {"another indicator: nothing",
         [](CGIHANDLE h, const void *extent, const void *rectangle) {
             CSetVDCExtent(h, extent);
             CSetClipRect(h, rectangle);
             // The value 3 is stored as given although the inquiry has no answer for it.
             CSetClipInd(h, 3);
         },
         kUntouched, 3},
        {"the clip rectangle again after an indicator",
         [](CGIHANDLE h, const void *extent, const void *rectangle) {
             CSetVDCExtent(h, extent);
             CSetClipInd(h, 0);
             CSetClipRect(h, rectangle);
         },
         kRectangle, 1},
    };
    // Raw corner slots, with bytes outside the 16-bit values that the
    // inquiry must hand back as they were passed.
    std::vector<uint8_t> extent = vdc16({0, 0, 1000, 500}), rectangle = vdc16({10, 20, 30, 40});
    // A corner slot is 8 bytes with its value in 2 of them. Byte 7 ends the first slot and byte 31
    // the fourth, so an inquiry that rebuilt the slots from the parsed numbers would lose both
    // marks.
    extent[7] = 0x77;
    rectangle[31] = 0x66;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RecordingDriver driver(CGI_DRIVER_KIND2);
        BoundHandle handle(driver);
        k.setUp(handle.get(), extent.data(), rectangle.data());
        // The fill differs from zero, so an answer of zeros can be told from a buffer that was not
        // touched.
        std::vector<uint8_t> out(32, 0xEE);
        EXPECT_EQ(CInqClipRect(handle.get(), out.data()), handle.get());
        std::vector<uint8_t> expected = k.answer == kZeros      ? std::vector<uint8_t>(32, 0)
                                        : k.answer == kExtent    ? extent
                                        : k.answer == kRectangle ? rectangle
                                                                 : std::vector<uint8_t>(32, 0xEE);
        EXPECT_EQ(out, expected);
        // Checked after the inquiry, so it also shows that asking does not change the indicator.
        EXPECT_EQ(handle.context()->clipIndicator, k.indicator);
    }
}

}  // namespace
