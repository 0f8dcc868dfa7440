// The colour forwarded on the second context: the colour handlers write
// each colour from the 8-bit colour record the emulator holds, or hand the
// record itself on where its bytes are those the second context writes, and
// the driver must receive exactly what the colour setter writes for the
// slot VcotoCco makes of it, whatever the second context's precisions,
// extent, colour modes, models, reversal and palette collection, on a 2.0
// and on a 1.x driver.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/emulator_binding.h"

namespace {

using twem_test::Bytes;
using twem_test::record;

// The handlers that keep and forward a colour, and the setter each uses.
struct ColourHandler {
    int32_t code;
    CGIHANDLE (*set)(CGIHANDLE, const void *);
};
const ColourHandler kHandlers[] = {
    {CGI_EL_LINE_COLOUR, &CSetLineColr},
    {CGI_EL_MARKER_COLOUR, &CSetMarkerColr},
    {CGI_EL_FILL_COLOUR, &CSetFillColr},
    {CGI_EL_EDGE_COLOUR, &CSetEdgeColr},
};

// What of the second context decides a colour operand's bytes.
struct SecondState {
    uint16_t colourPrecision, integerPrecision, colourIndexPrecision, reversal;
    uint32_t extent[6];
    uint32_t descUpper[kColourModels];
    uint32_t requested, granted, models, coloursSent;
    uint8_t collect;
};

template <typename T, size_t N>
T pick(std::mt19937 &random, const T (&values)[N]) {
    return values[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

SecondState randomState(std::mt19937 &random) {
    const uint16_t precisions[] = {8, 16, 24, 32, 32, 32, 0, 12};
    const uint16_t reversals[] = {0, 0, 0, 1, 2, 3, 4, 5, 0xFFFF};
    const uint32_t requested[] = {3, 3, 3, 3, 0, 1, 2};
    const uint32_t granted[] = {3, 3, 3, 1, 1, 0, 2};
    const uint32_t models[] = {0xFFFFFFFFu, 0x700FFu, CGI_COLR_RGB, CGI_COLR_CMYK, CGI_COLR_GREY, 0x13u, 0};
    auto word = [&random] {
        const uint32_t small[] = {0, 0, 1, 10, 200, 255, 256, 1000, 0xFFFF, 0xFFFFFF, 0x1000000, 0xFFFFFFFFu};
        return std::bernoulli_distribution(0.7)(random) ? pick(random, small) : uint32_t(random());
    };
    SecondState s{};
    s.colourPrecision = pick(random, precisions);
    s.integerPrecision = pick(random, precisions);
    s.colourIndexPrecision = pick(random, precisions);
    s.reversal = pick(random, reversals);
    // Blacks and whites apart: mostly the extents a producer sets (black 0,
    // white 255 or 0), else any words, for all three components or for one.
    const uint32_t whites[] = {0, 255, 255};
    const int blackKind = std::uniform_int_distribution<int>(0, 4)(random) % 4;
    const int whiteKind = std::uniform_int_distribution<int>(0, 4)(random) % 4;
    const int one = std::uniform_int_distribution<int>(0, 2)(random);
    for (int i = 0; i < 3; ++i) {
        s.extent[i] = blackKind == 0 || blackKind == 1 ? 0 : blackKind == 2 || i == one ? word() : 0;
        s.extent[3 + i] = whiteKind == 0 ? 255 : whiteKind == 1 ? pick(random, whites) : word();
    }
    for (uint32_t &upper : s.descUpper) upper = word();
    s.requested = pick(random, requested);
    s.granted = pick(random, granted);
    s.models = pick(random, models);
    s.coloursSent = std::bernoulli_distribution(0.5)(random) ? 1 : 0;
    s.collect = std::bernoulli_distribution(0.2)(random) ? 1 : 0;
    return s;
}

CgiColrSpec8 randomColour(std::mt19937 &random) {
    const uint32_t models[] = {CGI_COLR_RGB, CGI_COLR_RGB, CGI_COLR_CMYK, CGI_COLR_GREY, 0, 3, 4, 0x80000000u};
    const int32_t tints[] = {100, 100, 50, 0, -100, 127, 128, 255, 256, 0x10064, -1};
    CgiColrSpec8 c{};
    c.model = std::bernoulli_distribution(0.9)(random) ? pick(random, models) : uint32_t(random());
    c.tint = std::bernoulli_distribution(0.5)(random)   ? 100
             : std::bernoulli_distribution(0.8)(random) ? pick(random, tints)
                                                        : int32_t(random());
    c.field3 = std::bernoulli_distribution(0.5)(random) ? 0 : uint32_t(random());
    c.field4 = std::bernoulli_distribution(0.5)(random) ? 0 : int32_t(random());
    c.field5 = std::bernoulli_distribution(0.5)(random) ? 0 : uint32_t(random());
    for (uint8_t &component : c.component) component = uint8_t(random());
    // Half the records as a producer's writer leaves them: the components
    // after the model's are zero.
    if (std::bernoulli_distribution(0.5)(random)) {
        const int kept = c.model == CGI_COLR_CMYK ? 4 : c.model == CGI_COLR_GREY ? 1 : 3;
        for (int k = kept; k < 4; ++k) c.component[k] = 0;
    }
    return c;
}

// Whether the second context writes the record's own operand bytes for the
// colour (a spec of a model it takes, sent as given, through slots that keep
// it, unreversed): the handler then hands the driver the record itself.
bool writtenAsItStands(const SecondState &s, const CgiColrSpec8 &c) {
    auto width = [](uint16_t precision) {
        return precision == 8 ? 1 : precision == 16 ? 2 : precision == 24 || precision == 32 ? 4 : 0;
    };
    auto fits = [&](int32_t v) {
        switch (width(s.integerPrecision)) {
        case 1: return v == int8_t(v);
        case 2: return v == int16_t(v);
        case 4: return true;
        default: return v == 0;
        }
    };
    int kept = 0;
    if (width(s.colourPrecision) != 0) kept = c.model == CGI_COLR_CMYK ? 4 : c.model == CGI_COLR_GREY ? 1 : 3;
    for (int k = kept; k < 4; ++k) {
        if (c.component[k] != 0) return false;
    }
    const bool fullByte = (s.extent[0] | s.extent[1] | s.extent[2]) == 0 &&
                          (s.extent[3] == 0 || s.extent[3] == 255) && (s.extent[4] == 0 || s.extent[4] == 255) &&
                          (s.extent[5] == 0 || s.extent[5] == 255);
    return s.requested == 3 && s.granted == 3 && s.collect == 0 && (c.model & s.models) != 0 &&
           !(s.reversal >= 1 && s.reversal <= 4) && fits(c.tint) && fits(c.field4) && (kept != 3 || fullByte);
}

class ColourForwardingTest : public twem_test::EmulatorBinding, public testing::WithParamInterface<bool> {
protected:
    // true: a 2.0 driver; false: a 1.x driver.
    ColourForwardingTest() : EmulatorBinding(GetParam() ? CGI_DRIVER_KIND2 : CGI_DRIVER_KIND0) {
        if (!GetParam()) driver_.version = 0x01000000u;
        supportWords = [](CgiSupportBlock *block, uint8_t *hatch) {
            block->word[CGI_SUP_COLOUR_SELECTION] = 0xFFFF;
            std::memset(hatch, 1, CGI_HATCH_FLAGS);
        };
    }

    // Puts the second context in the state, with a picture palette of the
    // same three colours each time.
    void enter(const SecondState &s) {
        CgiContext *c = e_->second;
        c->colourPrecision = s.colourPrecision;
        c->integerPrecision = s.integerPrecision;
        c->colourIndexPrecision = s.colourIndexPrecision;
        c->colourReversal = s.reversal;
        std::memcpy(c->colourValueExtent, s.extent, sizeof s.extent);
        std::memcpy(c->colourDescExtentUpper, s.descUpper, sizeof s.descUpper);
        c->requestedColourMode = s.requested;
        c->grantedColourMode = s.granted;
        c->deviceColourModels = s.models;
        c->coloursSent = s.coloursSent;
        c->collectChartColours = s.collect;
        em_FreePicColorTable();
        const uint32_t palette[3][3] = {{0, 0, 0}, {200, 30, 40}, {10, 120, 250}};
        for (const auto &rgb : palette) {
            CgiDirectColour direct{};
            for (int i = 0; i < 3; ++i) direct.component[i].u32 = rgb[i];
            AddColr(c, &direct);
        }
        c->pendingError = 0;
    }

    // The writes the driver received, the picture palette, and the second
    // context's held colours and error, after `write`.
    template <typename Write>
    std::vector<std::vector<uint8_t>> received(Write write) {
        const size_t from = driver_.ops.size();
        write();
        std::vector<std::vector<uint8_t>> out;
        for (size_t i = from; i < driver_.ops.size(); ++i) {
            if (driver_.ops[i].operation == CGI_OP_WRITE) out.push_back(driver_.ops[i].bytes);
        }
        driver_.ops.clear();
        const EmPalette &palette = e_->palettes.picture;
        out.emplace_back(palette.rgb, palette.rgb + size_t(palette.count) * 3);
        CgiContext *c = e_->second;
        out.emplace_back(&c->deferredColours[0][0], &c->deferredColours[0][0] + sizeof c->deferredColours);
        out.push_back({uint8_t(c->pendingError), uint8_t(c->pendingError >> 8)});
        return out;
    }
};

TEST_P(ColourForwardingTest, HandlersSendTheBytesOfTheSetterWithTheConvertedSlot) {
    ASSERT_NE(e_->second, nullptr);
    ASSERT_EQ(e_->second->encoding20 != 0, GetParam());
    std::mt19937 random(20261227);
    int forwarded = 0;
    for (int trial = 0; trial < 10000; ++trial) {
        SecondState s = randomState(random);
        if (std::bernoulli_distribution(0.3)(random)) {
            // Specs sent as given, so that many records can be handed on.
            s.requested = s.granted = 3;
            s.collect = 0;
            s.reversal = 0;
        }
        const CgiColrSpec8 colour = randomColour(random);
        const ColourHandler &handler = pick(random, kHandlers);
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << " code " << std::hex << handler.code << " model " << colour.model
                     << " tint " << colour.tint << std::dec << " precisions " << s.colourPrecision << "/"
                     << s.integerPrecision << " modes " << s.requested << "/" << s.granted << " models " << std::hex
                     << s.models << std::dec << " reversal " << s.reversal << " collect " << int(s.collect));
        // The whole second context's deferred colours start the same for
        // both: a held colour lands there.
        std::memset(e_->second->deferredColours, 0x5A, sizeof e_->second->deferredColours);
        enter(s);
        forwarded += GetParam() && writtenAsItStands(s, colour);
        const auto fromHandler = received([&] {
            // The producer's header words, which the driver must not see.
            Bytes rec = Bytes().i32(handler.code).u32(sizeof colour).u32(0x13579BDFu).u32(0x2468ACE0u);
            rec.u32(colour.model).i32(colour.tint).u32(colour.field3).i32(colour.field4).u32(colour.field5);
            for (uint8_t component : colour.component) rec.u8(component);
            twem_test::runHandler(rec);
        });
        std::memset(e_->second->deferredColours, 0x5A, sizeof e_->second->deferredColours);
        enter(s);
        const auto fromSetter = received([&] {
            CgiColrSpec slot{};
            VcotoCco(&colour, &slot);
            handler.set(e_->second, &slot);
        });
        ASSERT_EQ(fromHandler, fromSetter);
    }
    if (GetParam()) {
        EXPECT_GT(forwarded, 200) << "records are handed on as they stand";
    }
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, ColourForwardingTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Driver20" : "Driver1x"; });

}  // namespace
