// The colour library: model conversions, tint, reversal, the steps of the
// median cut, and the reduction of colour tables with the map from every
// input colour to its nearest reduced entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <vector>

#include "encoding/context_internal.h"
#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

constexpr uint32_t kUntouchedWord = 0xAAAAAAAAu;
using Rgb = std::array<uint8_t, 3>;

class Colour : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(c = CgiGlobalAlloc(0), nullptr); }
    void TearDown() override { CgiGlobalFree(c); }
    void setWhite(uint32_t white) {
        for (int i = 0; i < 3; ++i) c->colourValueExtent[3 + i] = white;
    }
    CgiContext *c = nullptr;
};

// A component slot word as the colour code leaves it: the value in the
// precision's width, the other bytes untouched.
constexpr uint32_t inWidth(uint16_t precision, uint32_t value) {
    return precision == 8 ? (kUntouchedWord & ~0xFFu) | (value & 0xFFu)
           : precision == 16 ? (kUntouchedWord & ~0xFFFFu) | (value & 0xFFFFu)
                             : value;
}

TEST_F(Colour, ModelConversions) {
    using Convert = void (*)(CgiContext *, const void *, void *);
    const uint32_t top = 0xFFFFFFFFu;
    struct Case {
        const char *name;
        Convert convert;
        uint16_t precision;
        uint32_t white;  // of every component; 0 counts as 255
        std::vector<uint32_t> in;
        std::vector<uint32_t> out;  // the output slot words
    };
    const Case cases[] = {
        {"RGBtoCMYK red", RGBtoCMYK, 8, 255, {255, 0, 0}, {inWidth(8, 0), inWidth(8, 255), inWidth(8, 255), inWidth(8, 0)}},
        {"RGBtoCMYK", RGBtoCMYK, 8, 255, {100, 150, 200}, {inWidth(8, 100), inWidth(8, 50), inWidth(8, 0), inWidth(8, 55)}},
        {"RGBtoCMYK default white", RGBtoCMYK, 8, 0, {100, 150, 200},
         {inWidth(8, 100), inWidth(8, 50), inWidth(8, 0), inWidth(8, 55)}},
        {"RGBtoCMYK 16", RGBtoCMYK, 16, 1000, {1000, 500, 0},
         {inWidth(16, 0), inWidth(16, 500), inWidth(16, 1000), inWidth(16, 0)}},
        {"RGBtoCMYK 32", RGBtoCMYK, 32, top, {top, 0, 0x7FFFFFFF}, {0, top, 0x80000000u, 0}},
        {"CMYKtoRGB red", CMYKtoRGB, 8, 255, {0, 255, 255, 0}, {inWidth(8, 255), inWidth(8, 0), inWidth(8, 0)}},
        {"CMYKtoRGB", CMYKtoRGB, 8, 255, {100, 50, 0, 55}, {inWidth(8, 100), inWidth(8, 150), inWidth(8, 200)}},
        {"CMYKtoRGB above white", CMYKtoRGB, 8, 255, {200, 0, 0, 100}, {inWidth(8, 0), inWidth(8, 155), inWidth(8, 155)}},
        {"CMYKtoRGB default white", CMYKtoRGB, 8, 0, {0, 255, 255, 0}, {inWidth(8, 255), inWidth(8, 0), inWidth(8, 0)}},
        {"CMYKtoRGB 32", CMYKtoRGB, 32, top, {top, 0, 0, 1}, {0, top - 1, top - 1}},
        {"GreytoRGB", GreytoRGB, 16, 0, {0x1234}, {inWidth(16, 0x1234), inWidth(16, 0x1234), inWidth(16, 0x1234)}},
        {"GreytoCMYK", GreytoCMYK, 8, 255, {55}, {0, 0, 0, inWidth(8, 200)}},  // c, m, y whole zero slots
        {"RGBtoGrey", RGBtoGrey, 8, 255, {100, 150, 200}, {inWidth(8, 140)}},
        {"RGBtoGrey 32", RGBtoGrey, 32, top, {top, top, top}, {top}},
        {"no such precision", RGBtoCMYK, 12, 255, {1, 2, 3}, {kUntouchedWord, kUntouchedWord, kUntouchedWord, kUntouchedWord}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->colourPrecision = k.precision;
        setWhite(k.white);
        std::vector<uint32_t> in = k.in;
        std::vector<uint32_t> out(k.out.size(), kUntouchedWord);
        k.convert(c, in.data(), out.data());
        EXPECT_EQ(out, k.out);
    }
}

CgiColrSpec spec(uint32_t model, uint32_t tint, std::array<uint32_t, 4> components) {
    CgiColrSpec s;
    std::memset(&s, 0x5A, sizeof s);
    s.model = model;
    s.tint.u32 = tint;
    for (int i = 0; i < 4; ++i) s.component[i].u32 = components[i];
    return s;
}

TEST_F(Colour, RemoveTintScalesTheModelsComponents) {
    struct Case {
        const char *name;
        uint16_t integerPrecision;
        CgiColrSpec in;
        std::array<uint32_t, 4> components;
    };
    const Case cases[] = {
        {"tint 100 copies", 16, spec(CGI_COLR_RGB, 100, {200, 100, 51, 255}), {200, 100, 51, 255}},
        {"CMYK halves four", 16, spec(CGI_COLR_CMYK, 50, {200, 100, 51, 255}), {100, 50, 25, 127}},
        {"RGB halves three", 16, spec(CGI_COLR_RGB, 50, {200, 100, 51, 255}), {100, 50, 25, 255}},
        {"grey model, tint 0", 32, spec(CGI_COLR_GREY, 0, {200, 100, 51, 255}), {0, 0, 0, 255}},
        {"tint by the integer precision", 8, spec(CGI_COLR_RGB, 0xFFFF0032u, {200, 100, 51, 255}), {100, 50, 25, 255}},
        {"no such integer precision", 5, spec(CGI_COLR_RGB, 100, {200, 100, 51, 255}), {0, 0, 0, 255}},
    };
    c->colourPrecision = 32;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c->integerPrecision = k.integerPrecision;
        CgiColrSpec out;
        std::memset(&out, 0, sizeof out);
        RemoveTint(c, &k.in, &out);
        CgiColrSpec expected = k.in;
        for (int i = 0; i < 4; ++i) expected.component[i].u32 = k.components[i];
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
    }
}

TEST_F(Colour, DirectColourBecomesAnRgbColourSpec) {
    const uint32_t direct[3] = {0x11, 0x22, 0x33};
    CgiColrSpec out;
    std::memset(&out, 0xAA, sizeof out);
    CcdToCcdd(c, direct, &out);  // integer precision 16
    const auto *p = reinterpret_cast<const uint8_t *>(&out);
    EXPECT_TRUE(Bytes()
                    .u32(1)
                    .u16(100)
                    .any(2)
                    .u32(0)
                    .u16(0)
                    .any(2)
                    .u32(0)
                    .u32(0x11)
                    .u32(0x22)
                    .u32(0x33)
                    .any(4)
                    .matches(std::vector<uint8_t>(p, p + sizeof out)));
}

TEST_F(Colour, ReversalModes) {
    struct Case {
        const char *name;
        int32_t mode;
        uint32_t upper;  // every word of the RGB part of the upper description extent
        Rgb in, out;
    };
    const Case cases[] = {
        {"reverse", 1, 0xFFFFFFFFu, {10, 20, 30}, {245, 235, 225}},
        {"reverse against a lower white, modulo 256", 1, 200, {10, 20, 250}, {190, 180, 206}},
        {"near grey is reversed", 2, 0xFFFFFFFFu, {120, 125, 130}, {135, 130, 125}},
        {"not near grey", 2, 0xFFFFFFFFu, {120, 125, 131}, {120, 125, 131}},
        {"grey", 3, 0xFFFFFFFFu, {100, 150, 200}, {140, 140, 140}},
        {"reversed grey", 4, 0xFFFFFFFFu, {100, 150, 200}, {115, 115, 115}},
        {"mode 0", 0, 0xFFFFFFFFu, {100, 150, 200}, {100, 150, 200}},
        {"mode 5", 5, 0xFFFFFFFFu, {100, 150, 200}, {100, 150, 200}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        for (int i = 0; i < 3; ++i) c->colourDescExtentUpper[i] = k.upper;
        Rgb rgb = k.in;
        RevRGB(c, rgb.data(), k.mode);
        EXPECT_EQ(rgb, k.out);
    }
}

TEST_F(Colour, ReversalOfRecordsByModel) {
    // The CMYK part of the upper extent starts at word 3; its low bytes.
    for (int i = 3; i < 7; ++i) c->colourDescExtentUpper[i] = 0x12F0;
    CgiColrSpec8 records[3] = {
        {CGI_COLR_RGB, 100, 0, 0, 0, {10, 20, 30, 40}},
        {CGI_COLR_CMYK, 100, 0, 0, 0, {0, 55, 200, 240}},
        {CGI_COLR_GREY, 100, 0, 0, 0, {10, 20, 30, 40}},
    };
    RevColors(c, 3, records, 1);
    const auto *p = reinterpret_cast<const uint8_t *>(records);
    Bytes expected;
    auto record = [&expected](uint32_t model, std::array<uint8_t, 4> components) {
        expected.u32(model).i32(100).u32(0).i32(0).u32(0);
        for (uint8_t b : components) expected.u8(b);
    };
    record(1, {245, 235, 225, 40});
    record(2, {0xF0, 0xF0 - 55, 0xF0 - 200, 0});
    record(16, {10, 20, 30, 40});
    EXPECT_TRUE(expected.matches(std::vector<uint8_t>(p, p + sizeof records)));

    uint8_t cmyk[4] = {1, 2, 3, 4};
    RevCMYK(c, cmyk, 2);
    EXPECT_EQ(cmyk[0] + cmyk[1] + cmyk[2] + cmyk[3], 10) << "only mode 1 reverses CMYK";
}

// Direct colours of 12 bytes at colour precision 8 with the default extent:
// one byte value in each component slot.
std::vector<uint32_t> directColours(const std::vector<Rgb> &colours) {
    std::vector<uint32_t> words;
    for (const Rgb &rgb : colours) words.insert(words.end(), {rgb[0], rgb[1], rgb[2]});
    return words;
}

Rgb entry(const std::vector<uint32_t> &table, size_t i) {
    return {uint8_t(table[3 * i]), uint8_t(table[3 * i + 1]), uint8_t(table[3 * i + 2])};
}

TEST_F(Colour, NearestEntry) {
    struct Case {
        const char *name;
        std::vector<Rgb> table;
        Rgb in;
        int32_t expected;
    };
    const Case cases[] = {
        {"a grey input and no grey entry gives 1", {{10, 20, 30}, {200, 0, 0}, {0, 0, 9}}, {100, 100, 103}, 1},
        {"the first exact match", {{50, 60, 70}, {10, 20, 30}, {10, 20, 30}}, {10, 20, 30}, 1},
        {"the first of two at the same distance", {{0, 0, 10}, {0, 10, 0}}, {0, 5, 5}, 0},
        {"greys only among greys", {{100, 101, 100}, {0, 0, 0}, {90, 90, 90}}, {100, 100, 100}, 2},
        {"colours only among colours", {{200, 0, 0}, {100, 100, 100}}, {101, 100, 90}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<uint32_t> table = directColours(k.table);
        EXPECT_EQ(map_rgb(c, k.in[0], k.in[1], k.in[2], table.data(), uint16_t(k.table.size())), k.expected);
    }
}

// List entries whose key has the given red parts (green and blue 0).
std::vector<ColrListEntry> redList(const std::vector<int> &parts, const std::vector<uint32_t> &counts) {
    std::vector<ColrListEntry> list;
    for (size_t i = 0; i < parts.size(); ++i) list.push_back({uint16_t(parts[i] << 10), 0, counts[i]});
    return list;
}

int part(uint16_t key, int axis) {
    return (key >> (10 - 5 * axis)) & 31;
}

TEST_F(Colour, HeapSortOrdersByTheAxisPart) {
    std::mt19937 random(7);
    for (int axis = 0; axis < 3; ++axis) {
        for (int n : {0, 1, 2, 3, 10, 257}) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " n " << n);
            std::vector<ColrListEntry> list;
            for (int i = 0; i < n; ++i) list.push_back({uint16_t(random() & 0x7FFF), 0, uint32_t(random() % 100)});
            std::vector<ColrListEntry> sorted = list;
            bHeapSort(sorted.data(), axis, n);
            EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [axis](const auto &a, const auto &b) {
                return part(a.key, axis) < part(b.key, axis);
            }));
            auto order = [](const ColrListEntry &a, const ColrListEntry &b) {
                return a.key != b.key ? a.key < b.key : a.count < b.count;
            };
            std::sort(list.begin(), list.end(), order);
            std::sort(sorted.begin(), sorted.end(), order);
            EXPECT_TRUE(std::equal(list.begin(), list.end(), sorted.begin(), sorted.end(),
                                   [](const auto &a, const auto &b) { return a.key == b.key && a.count == b.count; }));
        }
    }
}

TEST_F(Colour, BoxRecordOfAListRun) {
    auto key = [](int r, int g, int b) { return uint16_t(r << 10 | g << 5 | b); };
    const std::vector<ColrListEntry> list = {
        {key(9, 9, 9), 0, 50},  // outside the run
        {key(1, 10, 3), 0, 2},
        {key(5, 10, 3), 0, 1},
        {key(3, 2, 7), 0, 1},
    };
    ColrBoxRecord box;
    bgetCRectData(&box, list.data(), 1, 3);
    EXPECT_EQ(box.first, 1);
    EXPECT_EQ(box.last, 3);
    EXPECT_EQ(box.total, 4u);
    const uint8_t bounds[3][2] = {{1, 5}, {2, 10}, {3, 7}};
    EXPECT_EQ(std::memcmp(box.bounds, bounds, sizeof bounds), 0);
    EXPECT_EQ(box.axis, COLR_AXIS_GREEN);
    const uint8_t mean[3] = {10 / 4, 32 / 4, 16 / 4};  // count-weighted, truncated
    EXPECT_EQ(std::memcmp(box.mean, mean, sizeof mean), 0);

    // Equal ranges keep the earlier axis; a run of empty entries totals 1.
    const std::vector<ColrListEntry> ties = {{key(0, 4, 0), 0, 0}, {key(4, 0, 4), 0, 0}};
    bgetCRectData(&box, ties.data(), 0, 1);
    EXPECT_EQ(box.axis, COLR_AXIS_RED);
    EXPECT_EQ(box.total, 1u);
}

TEST_F(Colour, MedianKeepsRunsOfEqualPartsTogether) {
    struct Case {
        const char *name;
        std::vector<int> parts;
        std::vector<uint32_t> counts;
        int32_t expected;
    };
    const Case cases[] = {
        {"two entries: the first", {1, 2}, {1, 100}, 0},
        {"no run at the median", {1, 2, 3, 4}, {1, 1, 1, 1}, 1},
        // The median falls in the run of 2s; cutting before it leaves 5 | 7,
        // cutting after it 8 | 4.  The weight of the lower candidate is the
        // count through it (5).
        {"the run goes to the closer side", {1, 2, 2, 2, 3}, {5, 1, 1, 1, 4}, 0},
        {"a run up to the end", {1, 2, 3, 3, 3}, {1, 1, 4, 1, 1}, 1},
        {"one run throughout", {3, 3, 3, 3}, {1, 1, 1, 1}, 0},
        {"the median at the last entry", {1, 1, 1, 5}, {1, 1, 1, 10}, 3},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<ColrListEntry> list = redList(k.parts, k.counts);
        list.push_back({uint16_t(k.parts.back() << 10), 0, 0});  // a neighbour beyond the box
        ColrBoxRecord box;
        bgetCRectData(&box, list.data(), 0, int32_t(k.parts.size()) - 1);
        box.axis = COLR_AXIS_RED;
        EXPECT_EQ(bfind_median(list.data(), &box), k.expected);
    }
}

TEST_F(Colour, SplitMakesTwoBoxesInFreeSlots) {
    const std::vector<ColrListEntry> list = redList({1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
    struct Half {
        int32_t first, last, state;
    };
    struct Case {
        int32_t median;
        Half lower, upper;  // in slots 1 and 2
    };
    const Case cases[] = {
        {0, {0, 0, COLR_SLOT_FINAL}, {1, 4, 2}},
        {2, {0, 2, 1}, {3, 4, 2}},
        {3, {0, 3, 1}, {4, 4, COLR_SLOT_FINAL}},
        {4, {0, 3, 1}, {4, 4, COLR_SLOT_FINAL}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.median);
        ColrBoxRecord boxes[4] = {};
        int32_t states[4] = {0, COLR_SLOT_FREE, COLR_SLOT_FREE, COLR_SLOT_FREE};
        uint32_t count = 1;
        bgetCRectData(&boxes[0], list.data(), 0, 4);
        EXPECT_EQ(bsplit(boxes, 0, k.median, &count, states, list.data(), 4), 1);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(states[0], COLR_SLOT_FREE);
        for (auto [slot, half] : {std::pair{1, k.lower}, std::pair{2, k.upper}}) {
            EXPECT_EQ(boxes[slot].first, half.first) << "slot " << slot;
            EXPECT_EQ(boxes[slot].last, half.last) << "slot " << slot;
            EXPECT_EQ(states[slot], half.state) << "slot " << slot;
        }
        // The next box to split is the splittable one with the larger total.
        int32_t expectedNext = k.lower.state >= 0 && (k.upper.state < 0 || boxes[1].total >= boxes[2].total) ? 1 : 2;
        EXPECT_EQ(bGetMaxHistSum(boxes, states, 4), expectedNext);
    }
    ColrBoxRecord boxes[2] = {};
    int32_t states[2] = {COLR_SLOT_FINAL, COLR_SLOT_FREE};
    EXPECT_EQ(bGetMaxHistSum(boxes, states, 2), 0) << "no box to split";
}

int64_t squaredDistance(const Rgb &a, const Rgb &b) {
    int64_t d = 0;
    for (int i = 0; i < 3; ++i) d += (int64_t(a[i]) - b[i]) * (int64_t(a[i]) - b[i]);
    return d;
}

// The two kinds the reduction keeps apart: an input colour within 4 of grey
// on every pair of components is matched only with grey entries (three equal
// components), any other only with the other entries.
bool greyInput(const Rgb &in) {
    return std::abs(in[0] - in[1]) <= 4 && std::abs(in[1] - in[2]) <= 4 && std::abs(in[0] - in[2]) <= 4;
}

bool greyEntry(const Rgb &e) {
    return e[0] == e[1] && e[1] == e[2];
}

// A colour as its 15-bit key brings it back: each component's top five bits,
// the low three set unless those are all 0.
Rgb quantised(const Rgb &in) {
    Rgb q;
    for (int i = 0; i < 3; ++i) q[i] = (in[i] & 0xF8) == 0 ? 0 : uint8_t(in[i] | 7);
    return q;
}

// Colours of `n` different keys (n < 300).
std::vector<Rgb> distinctColours(int n) {
    std::vector<Rgb> colours;
    for (int j = 0; j < n; ++j) {
        int key = j * 109;
        colours.push_back({uint8_t((key >> 10) * 8 + 3), uint8_t((key >> 5 & 31) * 8 + 3), uint8_t((key & 31) * 8 + 3)});
    }
    return colours;
}

class Reduction : public Colour {
protected:
    void SetUp() override {
        Colour::SetUp();
        library = InitColrLib();
        ASSERT_NE(library, 0u);
        c->colourIndexPrecision = 32;  // remap slots as whole words
    }
    void TearDown() override {
        EXPECT_EQ(TermColrLib(library), 0);
        Colour::TearDown();
    }
    // Reduces the colours to at most `target` entries; the table and remap
    // slots start as untouched words.
    int32_t reduce(const std::vector<Rgb> &colours, uint32_t target = 256, int32_t mode = 1, bool withRemap = true) {
        input = directColours(colours);
        table.assign(size_t(3) * std::max<uint32_t>(target, 1), kUntouchedWord);
        remap.assign(colours.size(), kUntouchedWord);
        kept = target;
        return AdjustCTSize(c, input.data(), int32_t(colours.size()), &kept, mode, table.data(), library,
                            withRemap ? remap.data() : nullptr);
    }
    // For every input colour, what the reduction promises of its remap entry,
    // measured against entries the test knows to lie near it: the index lies
    // in the table; the entry is of the input's kind (grey or not) whenever
    // the table holds one; and it is no farther from the input than any entry
    // of the input's kind among `near(j)`, the entries known to lie near
    // colour j.
    template <typename Near>
    void expectRemapNoFartherThan(const std::vector<Rgb> &colours, Near near) {
        bool kinds[2] = {false, false};  // the table holds a colour, a grey entry
        for (uint32_t i = 0; i < kept; ++i) kinds[greyEntry(entry(table, i))] = true;
        for (size_t j = 0; j < colours.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "colour " << j);
            const Rgb &in = colours[j];
            ASSERT_LT(remap[j], kept);
            const Rgb given = entry(table, remap[j]);
            if (kinds[greyInput(in)]) {
                EXPECT_EQ(greyEntry(given), greyInput(in));
            }
            for (uint32_t i : near(j)) {
                const Rgb e = entry(table, i);
                if (greyEntry(e) != greyInput(in)) continue;
                EXPECT_LE(squaredDistance(in, given), squaredDistance(in, e)) << "entry " << i << " is nearer";
            }
        }
    }

    // Few colours: entries 1 on are the input colours quantised, each key once,
    // the brightest key first; each input colour's own quantised colour lies
    // near it (within 7 on every component).
    void expectTheKeptColoursOfTheInput(const std::vector<Rgb> &colours) {
        auto key = [](const Rgb &q) { return q[0] >> 3 << 10 | q[1] >> 3 << 5 | q[2] >> 3; };
        std::vector<Rgb> expected;
        for (const Rgb &in : colours) expected.push_back(quantised(in));
        std::sort(expected.begin(), expected.end(), [&](const Rgb &a, const Rgb &b) { return key(a) > key(b); });
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        ASSERT_EQ(kept, expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entry(table, i + 1), expected[i]) << "entry " << i + 1;
        expectRemapNoFartherThan(colours, [&](size_t j) {
            const Rgb own = quantised(colours[j]);
            return std::vector<uint32_t>{uint32_t(std::find(expected.begin(), expected.end(), own) - expected.begin()) + 1};
        });
    }

    // A median cut: the boxes left by the cut (the slots not free) number the
    // box count, each box's entry is its mean and so lies in the box's colour
    // range, and every input colour's key lies in some box.  The entries of
    // the boxes that hold an input colour's key lie near it: its remap entry
    // is no farther.  The last entry is white, whatever box had its slot.
    void expectTheCutOfTheInput(const std::vector<Rgb> &colours) {
        EXPECT_EQ(entry(table, kept - 1), (Rgb{255, 255, 255}));
        const auto *boxes = static_cast<const ColrBoxRecord *>(GlobalLock(block()->boxes));
        const auto *states = static_cast<const int32_t *>(GlobalLock(block()->states));
        ASSERT_NE(boxes, nullptr);
        ASSERT_NE(states, nullptr);
        std::vector<uint32_t> left;
        for (uint32_t s = 0; s < kept; ++s) {
            if (states[s] != COLR_SLOT_FREE) left.push_back(s);
        }
        EXPECT_EQ(left.size(), block()->boxCount);
        auto holds = [&](uint32_t s, const Rgb &in) {
            for (int i = 0; i < 3; ++i) {
                if (in[i] < boxes[s].bounds[i][0] * 8 || in[i] > boxes[s].bounds[i][1] * 8 + 7) return false;
            }
            return true;
        };
        for (uint32_t s : left) {
            if (s != kept - 1) {
                EXPECT_TRUE(holds(s, entry(table, s))) << "the entry of box " << s << " lies outside it";
            }
        }
        std::vector<std::vector<uint32_t>> near(colours.size());
        for (size_t j = 0; j < colours.size(); ++j) {
            bool held = false;
            for (uint32_t s : left) {
                if (!holds(s, colours[j])) continue;
                held = true;
                if (s != kept - 1) near[j].push_back(s);
            }
            EXPECT_TRUE(held) << "no box holds colour " << j;
        }
        expectRemapNoFartherThan(colours, [&](size_t j) { return near[j]; });
        GlobalUnlock(block()->states);
        GlobalUnlock(block()->boxes);
    }
    ColrLibBlock *block() { return static_cast<ColrLibBlock *>(GlobalLock(library)); }

    GHANDLE library = 0;
    std::vector<uint32_t> input, table, remap;
    uint32_t kept = 0;
};

TEST_F(Reduction, FewColoursKeepTheirQuantisedColours) {
    ASSERT_EQ(reduce({{200, 100, 50}, {0, 0, 0}}), 0);
    EXPECT_EQ(kept, 3u);
    EXPECT_EQ(entry(table, 0), (Rgb{0, 0, 0})) << "position 0 is black";
    EXPECT_EQ(entry(table, 1), (Rgb{207, 103, 55})) << "parts (25, 12, 6), the brightest key first";
    EXPECT_EQ(entry(table, 2), (Rgb{0, 0, 0})) << "black stays black";
    EXPECT_EQ(remap, (std::vector<uint32_t>{1, 0}));
}

TEST_F(Reduction, FewColoursMapToTheKeptColours) {
    // Neighbouring keys (whose quantised colours can lie nearer another
    // input than its own), greys and near greys, and random colours.
    std::vector<Rgb> colours = {{8, 8, 8},       {7, 7, 11},   {16, 8, 8},    {15, 15, 15},  {100, 100, 103},
                                {104, 100, 100}, {200, 100, 50}, {199, 100, 50}, {255, 255, 255}, {0, 0, 0},
                                {250, 5, 5},     {128, 128, 128}, {136, 128, 128}};
    std::mt19937 random(3);
    for (int j = 0; j < 100; ++j) colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
    ASSERT_EQ(reduce(colours), 0);
    expectTheKeptColoursOfTheInput(colours);
}

TEST_F(Reduction, ThreeHundredEqualColours) {
    c->colourIndexPrecision = 8;
    ASSERT_EQ(reduce(std::vector<Rgb>(300, Rgb{200, 100, 50})), 0);
    EXPECT_EQ(kept, 2u);
    EXPECT_EQ(entry(table, 1), (Rgb{207, 103, 55}));
    // Each remap slot gets the index in its first byte only.
    EXPECT_EQ(remap, std::vector<uint32_t>(300, inWidth(8, 1)));
}

TEST_F(Reduction, ThreeHundredDistinctColoursAreCutInto255Boxes) {
    const std::vector<Rgb> colours = distinctColours(300);
    ASSERT_EQ(reduce(colours), 0);
    EXPECT_EQ(kept, 256u);
    EXPECT_EQ(block()->boxCount, 255u);
    EXPECT_EQ(entry(table, 255), (Rgb{255, 255, 255}));
    expectTheCutOfTheInput(colours);
}

TEST_F(Reduction, AThousandColours) {
    std::mt19937 random(1);
    std::vector<Rgb> colours;
    for (int j = 0; j < 1000; ++j) colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
    ASSERT_EQ(reduce(colours), 0);
    EXPECT_EQ(kept, 256u);
    EXPECT_EQ(entry(table, 255), (Rgb{255, 255, 255}));
    expectTheCutOfTheInput(colours);

    double error = 0;
    for (size_t j = 0; j < colours.size(); ++j) {
        Rgb e = entry(table, remap[j]);
        double d = 0;
        for (int i = 0; i < 3; ++i) d += (double(colours[j][i]) - e[i]) * (double(colours[j][i]) - e[i]);
        error += std::sqrt(d);
    }
    error /= double(colours.size());
    RecordProperty("mean_error", std::to_string(error));
    std::cout << "[ info     ] mean distance of 1,000 colours from their reduced entry: " << error << "\n";
    EXPECT_LT(error, 40.0);
}

TEST_F(Reduction, ColoursCollectedWithoutReducingJoinTheNextReduction) {
    const std::vector<Rgb> first = {{200, 100, 50}};
    const std::vector<Rgb> second = {{10, 200, 30}};
    ASSERT_EQ(reduce(first, 256, 0), 0);
    EXPECT_EQ(kept, 0u);
    ASSERT_EQ(reduce(second), 0);
    EXPECT_EQ(kept, 3u) << "both colours";
    EXPECT_EQ(entry(table, 1), (Rgb{207, 103, 55}));
    EXPECT_EQ(entry(table, 2), (Rgb{15, 207, 31}));
    EXPECT_EQ(remap, (std::vector<uint32_t>{2}));
    // The reduction consumed them.
    ASSERT_EQ(reduce(second), 0);
    EXPECT_EQ(kept, 2u);
}

TEST_F(Reduction, WithoutARemapArrayTheTableIsMadeAndTheResultIsAFailure) {
    EXPECT_EQ(reduce({{200, 100, 50}}, 256, 1, false), -1);
    EXPECT_EQ(entry(table, 1), (Rgb{207, 103, 55}));
    ASSERT_EQ(reduce({{10, 200, 30}}), 0);
    EXPECT_EQ(kept, 2u) << "the histogram was cleared";
}

TEST_F(Reduction, Refusals) {
    uint32_t word = 0;
    uint32_t target = 256;
    EXPECT_EQ(AdjustCTSize(c, &word, 0, &target, 1, &word, 0, &word), -1) << "no library";
    EXPECT_EQ(AdjustCTSize(c, &word, -1, &target, 1, &word, library, &word), -1) << "a negative count";
    for (uint32_t small : {0u, 1u, 0x10000u}) {
        target = small;
        EXPECT_EQ(AdjustCTSize(c, &word, 0, &target, 1, &word, library, &word), -1) << small;
        EXPECT_EQ(target, small);
    }
    GHANDLE gone = InitColrLib();
    EXPECT_EQ(TermColrLib(gone), 0);
    target = 256;
    EXPECT_EQ(AdjustCTSize(c, &word, 0, &target, 1, &word, gone, &word), -1) << "a freed library";
    EXPECT_EQ(TermColrLib(gone), -1);
    EXPECT_EQ(TermColrLib(0), 0);
}

TEST_F(Colour, EveryAllocationFailureIsReportedAndLeaksNothing) {
    const std::vector<Rgb> colours = distinctColours(300);  // a median cut
    const std::vector<uint32_t> input = directColours(colours);
    const uint32_t live = twemLiveBlocks();

    testing::internal::CaptureStdout();
    twemFailAllocation(1);
    EXPECT_EQ(InitColrLib(), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(twemLiveBlocks(), live);
    // The histogram, the box records, the slot states, the colour list.
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            GHANDLE library = InitColrLib();
            ASSERT_NE(library, 0u);
            std::vector<uint32_t> table(3 * 256, kUntouchedWord);
            std::vector<uint32_t> remap(colours.size(), kUntouchedWord);
            uint32_t target = 256;
            run.arm();
            int32_t result = AdjustCTSize(c, input.data(), int32_t(colours.size()), &target, 1, table.data(),
                                          library, remap.data());
            if (!run.clean() && run.n() <= 4) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(target, 256u);
                EXPECT_EQ(table, std::vector<uint32_t>(3 * 256, kUntouchedWord)) << "the table is not written";
                // The library stays usable.
                EXPECT_EQ(AdjustCTSize(c, input.data(), int32_t(colours.size()), &target, 1, table.data(), library,
                                       remap.data()),
                          0);
            } else {
                EXPECT_EQ(result, 0);
            }
            EXPECT_EQ(target, 256u);
            EXPECT_EQ(TermColrLib(library), 0);
        },
        {.scenarioArms = true});
}

}  // namespace
