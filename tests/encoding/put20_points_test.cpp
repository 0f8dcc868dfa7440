// The 2.0 point writers against a plain reference conversion, point by
// point: every VDC type, integer precision and real form, each point kind
// (ordinary, flagged, device and 3D points) and list lengths that end in
// every remainder the writers' blocks of points leave, over random slot
// bytes with edge values mixed in.  A coordinate the reference has no
// decoding for is left as the buffer held it, so its bytes are not
// compared.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "encoding/context_internal.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::RecordingDriver;

struct VdcForm {
    const char *name;
    uint16_t type, integerPrecision, realForm;
};

const VdcForm kVdcForms[] = {
    {"integer 16", 0, 16, 1},  {"integer 24", 0, 24, 1},   {"integer 32", 0, 32, 1},
    {"integer 8", 0, 8, 1},    {"real float32", 1, 16, 0}, {"real float64", 1, 16, 1},
    {"real 16.16", 1, 16, 2},  {"real 32.32", 1, 16, 3},   {"real form 4", 1, 16, 4},
    {"VDC type 2", 2, 16, 1},
};

enum class Kind { Ordinary, Flagged, Device, Solid };

struct PointKind {
    const char *name;
    Kind kind;
    uint32_t slotBytes, dims;
};

const PointKind kPointKinds[] = {
    {"ordinary", Kind::Ordinary, 16, 2},
    {"flagged", Kind::Flagged, 24, 2},
    {"device", Kind::Device, 16, 2},
    {"3D", Kind::Solid, 24, 3},
};

// Lengths around the blocks of 2 and 8 points, and long lists.
const uint32_t kLengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 23, 24, 25, 64, 1001};

// Edge values of each slot layout, put at random places among random bytes.
std::vector<std::vector<uint8_t>> edgeSlots() {
    std::vector<std::vector<uint8_t>> out;
    auto add = [&](const void *value, size_t n) {
        std::vector<uint8_t> slot(8, 0xA5);  // bytes past the value are not read
        std::memcpy(slot.data(), value, n);
        out.push_back(slot);
    };
    for (int16_t v : {int16_t(0), int16_t(-1), int16_t(1), int16_t(INT16_MIN), int16_t(INT16_MAX)}) add(&v, 2);
    for (int32_t v : {INT32_MIN, INT32_MAX, int32_t(-65536), int32_t(65535)}) add(&v, 4);
    const float floats[] = {0.0f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN()};
    for (float v : floats) add(&v, 4);
    const double doubles[] = {0.0, -0.0, DBL_MAX, -DBL_MAX, DBL_TRUE_MIN, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::signaling_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    for (double v : doubles) add(&v, 8);
    const uint64_t payloadNaN = 0x7FF0000000000123ull;  // a signalling NaN with a payload
    add(&payloadNaN, 8);
    const uint16_t fixed16[2] = {0xFFFF, 0xFFFF};
    add(fixed16, 4);
    const uint32_t fixed32[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    add(fixed32, 8);
    return out;
}

// n point slots: random bytes, a quarter of the coordinates edge values.
std::vector<uint8_t> randomSlots(std::mt19937 &random, const PointKind &kind, uint32_t n) {
    static const std::vector<std::vector<uint8_t>> edges = edgeSlots();
    std::vector<uint8_t> slots(size_t(n) * kind.slotBytes);
    for (uint8_t &b : slots) b = uint8_t(random());
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t d = 0; d < kind.dims; ++d) {
            if (random() % 4 != 0) continue;
            const auto &edge = edges[random() % edges.size()];
            std::memcpy(&slots[size_t(i) * kind.slotBytes + d * 8], edge.data(), 8);
        }
    }
    return slots;
}

template <typename T>
T loadAs(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The reference decoding of one coordinate slot: none where the writer has
// none (the bytes are then left as they were).
std::optional<double> referenceCoordinate(CgiContext *c, const VdcForm &form, Kind kind, const uint8_t *slot) {
    if (kind == Kind::Device) {
        if (form.type == 0) return double(loadAs<int16_t>(slot));
        if (form.type == 1) return loadAs<double>(slot);
        return std::nullopt;
    }
    if (form.type == 0) {
        if (form.integerPrecision == 16) return double(loadAs<int16_t>(slot));
        if (form.integerPrecision == 24 || form.integerPrecision == 32) return double(loadAs<int32_t>(slot));
        return std::nullopt;
    }
    if (form.type == 1) {
        if (form.realForm == 0) return double(loadAs<float>(slot));
        if (form.realForm == 1) return loadAs<double>(slot);
        // The fixed-point forms through the library's general slot reader.
        if (form.realForm == 2 || form.realForm == 3) return _Cvdcslot_to_CDOUBLE(c, slot);
        return std::nullopt;
    }
    return std::nullopt;
}

// The element the reference writes, and which of its bytes are compared.
struct Expected {
    std::vector<uint8_t> bytes;
    std::vector<bool> compared;
    void put(const void *data, size_t n, bool compare = true) {
        const auto *p = static_cast<const uint8_t *>(data);
        bytes.insert(bytes.end(), p, p + n);
        compared.insert(compared.end(), n, compare);
    }
};

Expected referenceElement(CgiContext *c, const VdcForm &form, const PointKind &kind, const std::vector<uint8_t> &slots,
                          uint32_t n) {
    Expected e;
    const int32_t code = 0x401;
    const uint32_t length = n * (kind.dims * 8 + 8);
    const uint32_t instance = 0, reserved = 0;
    e.put(&code, 4);
    e.put(&length, 4);
    e.put(&instance, 4);
    e.put(&reserved, 4, false);
    // Integer and real VDC only: under another type nothing of the points
    // is written, device points included.
    const bool anyWritten = form.type == 0 || form.type == 1;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t *slot = &slots[size_t(i) * kind.slotBytes];
        for (uint32_t d = 0; d < kind.dims; ++d) {
            std::optional<double> value = referenceCoordinate(c, form, kind.kind, slot + d * 8);
            double v = value.value_or(0.0);
            e.put(&v, 8, anyWritten && value.has_value());
        }
        uint8_t tail[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        if (kind.kind == Kind::Flagged) std::memcpy(tail, slot + 16, 2);
        e.put(tail, 8, anyWritten);
    }
    return e;
}

void writeElement(CgiContext *c, const PointKind &kind, const std::vector<uint8_t> &slots, uint32_t n) {
    _Cput20_hdr(c, 0x401);
    switch (kind.kind) {
    case Kind::Ordinary: _Cput20_pts(c, int32_t(n), slots.data()); break;
    case Kind::Flagged: _Cput20_fpts(c, int32_t(n), slots.data()); break;
    case Kind::Device: _Cput20_dc(c, int32_t(n), slots.data()); break;
    case Kind::Solid: _Cput20_pts3(c, n, slots.data()); break;
    }
    _Cput20_end(c);
}

TEST(Put20Points, EveryPointWriterMatchesThePlainConversionOverRandomSlots) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    driver.openInstance = 0;
    BoundHandle handle(driver);
    CgiContext *c = handle.context();
    std::mt19937 random(20261227);
    for (const VdcForm &form : kVdcForms) {
        for (const PointKind &kind : kPointKinds) {
            for (uint32_t n : kLengths) {
                SCOPED_TRACE(std::string(form.name) + ", " + kind.name + " points, " + std::to_string(n));
                c->vdcType = form.type;
                c->vdcIntegerPrecision = form.integerPrecision;
                c->vdcRealPrecisionForm = form.realForm;
                std::vector<uint8_t> slots = randomSlots(random, kind, n);
                driver.ops.clear();
                writeElement(c, kind, slots, n);
                ASSERT_EQ(driver.ops.size(), 1u);
                const std::vector<uint8_t> &sent = driver.ops.back().bytes;
                Expected expected = referenceElement(c, form, kind, slots, n);
                ASSERT_EQ(sent.size(), expected.bytes.size());
                for (size_t b = 0; b < sent.size(); ++b) {
                    if (!expected.compared[b]) continue;
                    ASSERT_EQ(sent[b], expected.bytes[b]) << "byte " << b << " (point " << (b - 16) / (kind.dims * 8 + 8)
                                                          << ")";
                }
            }
        }
    }
}

}  // namespace
