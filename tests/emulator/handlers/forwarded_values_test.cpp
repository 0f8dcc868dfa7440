// The attribute elements of one index, enumerated or VDC value that the
// handlers forward on the second context: what the driver receives against
// what the element's interface function writes on the same context from a
// slot that the exported converter fills with the value the handler sent
// (the one it leaves in the record), for random and edge values, every
// index precision, VDC type and width mode, on a second context of either
// encoding.  The use counters and the error the context holds back agree
// as well.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "emulator/core/tran_stack_internal.h"
#include "support/emulator_binding.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

enum class Operand { Index, Enum, Vdc };

struct Forwarded {
    const char *name;
    int32_t code;
    Operand operand;
    CGIHANDLE (*slotSetter)(CGIHANDLE, const void *);  // index and VDC operands
    CGIHANDLE (*enumSetter)(CGIHANDLE, int16_t);       // enumerated operands
    uint16_t CgiContext::*widthMode;                   // the width's spec mode, if it has one
};

const Forwarded kForwarded[] = {
    {"line type", CGI_EL_LINE_TYPE, Operand::Index, &CSetLineType, nullptr, nullptr},
    {"edge type", CGI_EL_EDGE_TYPE, Operand::Index, &CSetEdgeType, nullptr, nullptr},
    {"marker type", CGI_EL_MARKER_TYPE, Operand::Index, &CSetMarkerType, nullptr, nullptr},
    {"pattern index", CGI_EL_PATTERN_INDEX, Operand::Index, &CSetFillPatInd, nullptr, nullptr},
    {"line bundle index", CGI_EL_LINE_BUNDLE_INDEX, Operand::Index, &CSetLineInd, nullptr, nullptr},
    {"marker bundle index", CGI_EL_MARKER_BUNDLE_INDEX, Operand::Index, &CSetMarkerInd, nullptr, nullptr},
    {"text bundle index", CGI_EL_TEXT_BUNDLE_INDEX, Operand::Index, &CSetTextInd, nullptr, nullptr},
    {"fill bundle index", CGI_EL_FILL_BUNDLE_INDEX, Operand::Index, &CSetFillInd, nullptr, nullptr},
    {"edge bundle index", CGI_EL_EDGE_BUNDLE_INDEX, Operand::Index, &CSetEdgeInd, nullptr, nullptr},
    {"interior style", CGI_EL_INTERIOR_STYLE, Operand::Enum, nullptr, &CSetFillIntStyle, nullptr},
    {"edge visibility", CGI_EL_EDGE_VISIBILITY, Operand::Enum, nullptr, &CSetEdgeVis, nullptr},
    {"line width", CGI_EL_LINE_WIDTH, Operand::Vdc, &CSetLineWidth, nullptr, &CgiContext::lineWidthSpecMode},
    {"edge width", CGI_EL_EDGE_WIDTH, Operand::Vdc, &CSetEdgeWidth, nullptr, &CgiContext::edgeWidthSpecMode},
    {"marker size", CGI_EL_MARKER_SIZE, Operand::Vdc, &CSetMarkerSize, nullptr, &CgiContext::markerSizeSpecMode},
};

// The settings of the second context the values are written under.
struct Setting {
    const char *name;
    uint16_t indexPrecision;
    uint16_t vdcType;
    uint16_t vdcIntegerPrecision;
    uint16_t vdcRealForm;
    uint16_t widthMode;  // 1: scaled
};

const Setting kSettings[] = {
    {"index 32, VDC f64", 32, 1, 16, 1, 0},
    {"index 16, VDC int16", 16, 0, 16, 1, 0},
    {"index 8, VDC int32", 8, 0, 32, 1, 0},
    {"index 24, VDC int24", 24, 0, 24, 1, 0},
    {"index 32, VDC f32", 32, 1, 16, 0, 0},
    {"index 12 (no slots), VDC fixed 16.16", 12, 1, 16, 2, 0},
    {"index 16, VDC fixed 32.32, widths scaled", 16, 1, 16, 3, 1},
    {"index 32, VDC int16, widths scaled", 32, 0, 16, 1, 1},
};

double bitsOf(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::vector<int32_t> indexValues() {
    std::vector<int32_t> values = {INT32_MIN, -8388609, -32769, -32768, -129, -128, -1, 0, 1, 2, 127, 128,
                                   255, 32767, 32768, 65535, 65536, 8388607, 8388608, INT32_MAX};
    std::mt19937 random(2712);
    for (int i = 0; i < 60; ++i) values.push_back(static_cast<int32_t>(random()));
    return values;
}

std::vector<double> vdcValues() {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, -2.75, 7.0, 32767.5, -32768.0, 65536.25,
                                  2147483647.0, -2147483648.5, 4294967296.5, 1e300, -1e300, 4.9e-324,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), bitsOf(0xFFF4000000000123ull)};
    std::mt19937_64 random(2712);
    std::uniform_real_distribution<double> small(-40000.0, 40000.0), large(-5e9, 5e9);
    for (int i = 0; i < 60; ++i) {
        switch (i % 3) {
        case 0: values.push_back(small(random)); break;
        case 1: values.push_back(large(random)); break;
        default: values.push_back(bitsOf(random())); break;
        }
    }
    return values;
}

// The header of the element's record, with operands of `length` bytes to
// follow.
Bytes header(const Forwarded &f, uint32_t length) {
    return Bytes().i32(f.code).u32(length).u32(0).u32(0);
}

// The first operand of a record.
template <typename T>
T operandOf(const std::vector<uint8_t> &record) {
    T v;
    std::memcpy(&v, record.data() + CGI_ELEMENT_HEADER_SIZE, sizeof v);
    return v;
}

// What one write left: the element the driver received last, the second
// context's use counters and the error it holds back.
struct Written {
    std::vector<uint8_t> sent;
    std::vector<uint16_t> counters;
    int32_t pendingError;
    bool operator==(const Written &) const = default;
};

class ForwardedValuesTest : public twem_test::EitherEncodingBinding {
protected:
    ForwardedValuesTest() {
        // A driver that does every line type and fill, so that the
        // handlers forward the values as they come.
        supportWords = [](CgiSupportBlock *block, uint8_t *hatch) {
            for (uint32_t &word : block->word) word = 0xFFFFFFFFu;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
        };
    }
    void apply(const Setting &s, const Forwarded &f) {
        CgiContext *second = e_->second;
        second->indexPrecision = s.indexPrecision;
        second->vdcType = s.vdcType;
        second->vdcIntegerPrecision = s.vdcIntegerPrecision;
        second->vdcRealPrecisionForm = s.vdcRealForm;
        second->vdcExtentSize = 1234.5;
        if (f.widthMode != nullptr) second->*f.widthMode = s.widthMode;
    }
    Written written() const {
        const CgiContext *second = e_->second;
        const auto writes = driver_.writes();
        return {writes.empty() ? std::vector<uint8_t>{} : writes.back().bytes,
                std::vector<uint16_t>(std::begin(second->useCounters), std::end(second->useCounters)),
                second->pendingError};
    }
    // The element run through its handler; the record as the handler left
    // it in *after.
    Written forwarded(const Bytes &rec, std::vector<uint8_t> *after) {
        fillSecondBuffer();
        twem_test::runHandler(rec, after);
        return written();
    }
    // The same value written by the interface function on the second
    // context, from a slot the exported converter fills.
    Written throughSlot(const Forwarded &f, const std::vector<uint8_t> &after) {
        CgiContext *second = e_->second;
        fillSecondBuffer();
        switch (f.operand) {
        case Operand::Index: {
            CgiIntSlot slot{};
            _CLONG_to_Cix(second, &slot, operandOf<int32_t>(after));
            f.slotSetter(second, &slot);
            break;
        }
        case Operand::Enum: f.enumSetter(second, operandOf<int16_t>(after)); break;
        case Operand::Vdc: {
            CgiRealSlot slot{};
            _CDOUBLE_to_Cvdc(second, &slot, operandOf<double>(after));
            f.slotSetter(second, &slot);
            break;
        }
        }
        return written();
    }
    void compare(const Forwarded &f, const Bytes &rec) {
        driver_.ops.clear();  // only the last element is compared
        std::vector<uint8_t> after;
        const Written fast = forwarded(rec, &after);
        ASSERT_FALSE(fast.sent.empty());
        const Written general = throughSlot(f, after);
        ASSERT_EQ(fast.sent.size(), general.sent.size());
        EXPECT_EQ(fast.sent, general.sent);
        EXPECT_EQ(general.pendingError, fast.pendingError);
        // Between the two reads the general road wrote one filler and one
        // element, as the handler's road did before the first: every
        // counter that moved moved by one.
        for (size_t i = 0; i < fast.counters.size(); ++i) {
            if (general.counters[i] != fast.counters[i]) {
                EXPECT_EQ(general.counters[i], static_cast<uint16_t>(fast.counters[i] + 1)) << "counter " << i;
            }
        }
    }
};

TEST_P(ForwardedValuesTest, TheDriverGetsWhatTheInterfaceFunctionWritesFromTheConvertedSlot) {
    const std::vector<int32_t> indexes = indexValues();
    const std::vector<double> reals = vdcValues();
    for (const Setting &setting : kSettings) {
        for (const Forwarded &f : kForwarded) {
            SCOPED_TRACE(std::string(setting.name) + ", " + f.name);
            apply(setting, f);
            switch (f.operand) {
            case Operand::Index:
                for (int32_t v : indexes) {
                    SCOPED_TRACE(v);
                    compare(f, header(f, 4).i32(v));
                }
                break;
            case Operand::Enum:
                for (int32_t v : indexes) {
                    SCOPED_TRACE(v);
                    compare(f, header(f, 2).i16(static_cast<int16_t>(v)));
                }
                break;
            case Operand::Vdc:
                for (double v : reals) {
                    SCOPED_TRACE(v);
                    compare(f, header(f, 8).f64(v));
                }
                break;
            }
            if (HasFailure()) return;
        }
    }
    EXPECT_EQ(takeError(h_), 0);
}

// A line or edge width goes out as its distance after the modelling
// transforms: without any on the stack the same bytes as through an identity
// node, for every width (NaN, infinities, -0.0, subnormals among them).
TEST_P(ForwardedValuesTest, AWidthWithoutTransformsGoesOutAsThroughAnIdentityTransform) {
    const std::vector<double> widths = vdcValues();
    for (const Forwarded &f : kForwarded) {
        if (f.code != CGI_EL_LINE_WIDTH && f.code != CGI_EL_EDGE_WIDTH) continue;
        SCOPED_TRACE(f.name);
        apply(kSettings[0], f);
        for (double w : widths) {
            SCOPED_TRACE(w);
            driver_.ops.clear();
            ASSERT_EQ(e_->tranStack.top, nullptr);
            const Written bare = forwarded(header(f, 8).f64(w), nullptr);
            TranStackPushEye2D(&e_->tranStack);
            const Written throughIdentity = forwarded(header(f, 8).f64(w), nullptr);
            TranStackPop(&e_->tranStack, nullptr);
            EXPECT_EQ(bare.sent, throughIdentity.sent);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, ForwardedValuesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Second20" : "Second1x");
                         });

}  // namespace
