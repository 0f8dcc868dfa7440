// Tables of interface calls for tests: operand slots in the producer's
// layout at the default precisions, a runner that writes each case on a
// freshly bound 2.0 handle and checks the bytes the driver received and the
// use counters the call added to, and one that writes each case on both
// encodings side by side.  Header-only: it reads the use counters of
// the private context record, which only the test executable sees.
#ifndef TWEM_TESTS_SUPPORT_ELEMENT_CASES_H
#define TWEM_TESTS_SUPPORT_ELEMENT_CASES_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test {

// The 2.0 header of an element written on a fresh binding (instance 0).
inline Bytes element(int32_t code, uint32_t length) {
    return Bytes().header20(code, length, 0);
}

// 4-byte integer, index and colour index slots at precision 16 (also colour
// component slots at colour precision 16).
inline std::vector<uint8_t> slots16(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> slots;
    for (int32_t v : values) {
        int16_t low = static_cast<int16_t>(v);
        const auto *b = reinterpret_cast<const uint8_t *>(&low);
        slots.insert(slots.end(), {b[0], b[1], 0, 0});
    }
    return slots;
}

// 4-byte slots holding a whole 32-bit word (precision 24 or 32).
inline std::vector<uint8_t> slots32(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> slots(values.size() * 4);
    std::memcpy(slots.data(), values.begin(), slots.size());
    return slots;
}

// Direct colour component slots at colour precision 8.
inline std::vector<uint8_t> slots8(std::initializer_list<uint8_t> values) {
    std::vector<uint8_t> slots;
    for (uint8_t v : values) slots.insert(slots.end(), {v, 0, 0, 0});
    return slots;
}

// 8-byte real slots of the 64-bit float form; also real VDC slots.
inline std::vector<uint8_t> slotsF64(std::initializer_list<double> values) {
    std::vector<uint8_t> slots(values.size() * 8);
    std::memcpy(slots.data(), values.begin(), slots.size());
    return slots;
}

// 8-byte integer VDC (and device-coordinate) slots at VDC precision 16.
inline std::vector<uint8_t> vdc16(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> slots;
    for (int32_t v : values) {
        int16_t low = static_cast<int16_t>(v);
        const auto *b = reinterpret_cast<const uint8_t *>(&low);
        slots.insert(slots.end(), {b[0], b[1], 0, 0, 0, 0, 0, 0});
    }
    return slots;
}

// A colour data address as the 2.0 encoding writes it: pointer-width, in
// the machine's byte order.
inline Bytes &colourDataAddress(Bytes &b, const void *p) {
    uint8_t raw[CGI_COLOUR_DATA_ADDRESS_BYTES];
    CgiColourDataAddress value = p;
    std::memcpy(raw, &value, sizeof raw);
    for (uint8_t byte : raw) b.u8(byte);
    return b;
}

// A colour operand holding a colour index in its first slot.
inline CgiColrSpec indexedColour(uint16_t index) {
    CgiColrSpec colour{};
    colour.model = index;
    return colour;
}

// The elements the driver received from write number `from` on, one after
// another.
inline std::vector<uint8_t> writtenSince(const RecordingDriver &driver, size_t from) {
    std::vector<uint8_t> bytes;
    auto writes = driver.writes();
    for (size_t i = from; i < writes.size(); ++i) bytes.insert(bytes.end(), writes[i].bytes.begin(), writes[i].bytes.end());
    return bytes;
}

struct ElementCase {
    const char *name;
    std::function<void(CGIHANDLE)> write;
    Bytes expected;                            // every element written, one after another
    std::vector<std::pair<int, int>> counted;  // (class, index) of each counter that goes up by one
};

// Writes the case on a new handle bound to a 2.0 driver and checks the bytes,
// that nothing was dropped, and that exactly the listed counters moved.
inline void checkElementCase(const ElementCase &c) {
    SCOPED_TRACE(c.name);
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CgiContext *context = handle.context();
    uint16_t before[kUseCounterCount];
    std::memcpy(before, context->useCounters, sizeof before);
    size_t writes = driver.writes().size();

    c.write(handle.get());

    EXPECT_TRUE(c.expected.matches(writtenSince(driver, writes)));
    EXPECT_EQ(context->pendingError, 0) << "302: a writer slot of the 2.0 encoding is still empty";
    uint16_t expected[kUseCounterCount];
    std::memcpy(expected, before, sizeof expected);
    for (auto [metafileClass, index] : c.counted) ++expected[useCounterIndex(metafileClass, index)];
    for (int metafileClass = 0, i = 0; metafileClass < 8; ++metafileClass) {
        for (int index = 0; index < kUseCounterRuns[metafileClass]; ++index, ++i) {
            EXPECT_EQ(context->useCounters[i], expected[i]) << "use counter " << metafileClass << "/" << index;
        }
    }
}

// An element header of either encoding: code and length; the instance and
// reserved words (bytes 8-15) do not matter.
inline Bytes header(int32_t code, uint32_t length) {
    return Bytes().i32(code).u32(length).any(8);
}

// Set-up that selects real VDC with the extent (x1, y1)-(x2, y2).
inline std::function<void(CGIHANDLE)> realVdcExtent(double x1, double y1, double x2, double y2) {
    return [=](CGIHANDLE h) {
        CSetVDCType(h, 1);
        CSetVDCExtent(h, realPointSlots({{x1, y1}, {x2, y2}}).data());
    };
}

// A colour calibration whose lookup tables no writer of either encoding
// carries, so that the element is dropped.
inline void colourCalibrationWithLookupTables(CGIHANDLE h) {
    auto reals = slotsF64({0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto table = slotsF64({1, 2});
    CSetColrCalibration(h, slots16({1}).data(), reals.data(), reals.data(), reals.data(), reals.data(), reals.data(),
                        slots16({1}).data(), table.data(), table.data(), table.data(), slots16({0}).data(), nullptr,
                        nullptr);
}

// One call written on a handle bound to a 2.0 driver and on one bound to a
// 1.x driver, with the bytes each must receive.
struct SideBySide {
    const char *name;
    std::function<void(CGIHANDLE)> setup;  // not recorded
    std::function<void(CGIHANDLE)> write;
    Bytes sent20;  // every element sent, one after another
    Bytes sent1x;
};

// Runs the case on both encodings: the bytes, no pending error (one the
// set-up left is cleared first), and no use counter moved.
inline void checkSideBySide(const SideBySide &c) {
    SCOPED_TRACE(c.name);
    for (bool is20 : {true, false}) {
        SCOPED_TRACE(is20 ? "2.0" : "1.x");
        EncodingBinding b(is20);
        ASSERT_EQ(b.c()->encoding20, is20 ? 1u : 0u);
        if (c.setup) c.setup(b.h());
        b.c()->pendingError = 0;
        uint16_t counters[kUseCounterCount];
        std::memcpy(counters, b.c()->useCounters, sizeof counters);
        const size_t from = b.driver.writes().size();
        c.write(b.h());
        EXPECT_TRUE((is20 ? c.sent20 : c.sent1x).matches(writtenSince(b.driver, from)));
        EXPECT_EQ(b.c()->pendingError, 0);
        EXPECT_EQ(std::memcmp(counters, b.c()->useCounters, sizeof counters), 0) << "no use counter moves";
    }
}

}  // namespace twem_test

#endif
