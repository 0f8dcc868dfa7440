// Tables of interface calls for tests: operand slots in the producer's
// layout at the default precisions, and a runner that writes each case on a
// freshly bound 2.0 handle and checks the bytes the driver received and the
// use counters the call added to.  Header-only: it reads the use counters of
// the private context record, which only the test executable sees.
#ifndef TWEM_TESTS_SUPPORT_ELEMENT_CASES_H
#define TWEM_TESTS_SUPPORT_ELEMENT_CASES_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "encoding/context.h"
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

}  // namespace twem_test

#endif
