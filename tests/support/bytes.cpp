// Expected-bytes builder and operand-slot helpers for tests.

#include "bytes.h"

#include <cstdio>

namespace twem_test {

::testing::AssertionResult Bytes::matches(const std::vector<uint8_t> &actual) const {
    bool same = actual.size() == bytes_.size();
    // A size mismatch skips the loop, so actual is not indexed past its end.
    for (size_t i = 0; same && i < bytes_.size(); ++i) {
        if (care_[i] && actual[i] != bytes_[i]) same = false;
    }
    if (same) return ::testing::AssertionSuccess();
    std::string expected;
    char cell[4];
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // Positions that do not matter print as two dots, which keeps the columns in line with the
        // dump of the actual bytes.
        if (care_[i]) {
            std::snprintf(cell, sizeof cell, "%02x", bytes_[i]);
            expected += cell;
        } else {
            expected += "..";
        }
        expected += (i % 16 == 15) ? "\n" : " ";
    }
    return ::testing::AssertionFailure() << "bytes differ\n expected (" << bytes_.size() << "):\n"
                                         << expected << "\n actual (" << actual.size() << "):\n"
                                         << hex(actual);
}

std::vector<uint8_t> intPointSlots(const std::vector<std::pair<int16_t, int16_t>> &points) {
    // A point takes two slots of 8 bytes, x at 0 and y at 8. Only the first two bytes of a slot
    // are set, so -1 gives FF FF and six zeros, without sign extension.
    std::vector<uint8_t> slots(points.size() * 16, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&slots[i * 16], &points[i].first, 2);
        std::memcpy(&slots[i * 16 + 8], &points[i].second, 2);
    }
    return slots;
}

std::vector<uint8_t> realPointSlots(const std::vector<std::pair<double, double>> &points) {
    // Here a double fills its slot completely, so no zero bytes remain between the coordinates.
    std::vector<uint8_t> slots(points.size() * 16, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&slots[i * 16], &points[i].first, 8);
        std::memcpy(&slots[i * 16 + 8], &points[i].second, 8);
    }
    return slots;
}

std::vector<uint8_t> flaggedPointSlots(const std::vector<std::array<int16_t, 3>> &points) {
    // The flag takes a third slot, at offset 16, so point i starts at 24 * i.
    std::vector<uint8_t> slots(points.size() * 24, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&slots[i * 24], &points[i][0], 2);
        std::memcpy(&slots[i * 24 + 8], &points[i][1], 2);
        std::memcpy(&slots[i * 24 + 16], &points[i][2], 2);
    }
    return slots;
}

std::string hex(const std::vector<uint8_t> &bytes) {
    std::string out;
    // Room for two digits and the terminator.
    char cell[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, "%02x", bytes[i]);
        out += cell;
        // A line holds 16 bytes, so byte 16 starts the second one.
        out += (i % 16 == 15) ? "\n" : " ";
    }
    return out;
}

}  // namespace twem_test
