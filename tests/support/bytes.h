// Expected bytes worked out by hand: a builder of little records in the
// machine's byte order, with positions whose content does not matter (pad
// bytes the encoding leaves as they stand), and a matcher that prints both
// sides where they differ.
#ifndef TWEM_TESTS_SUPPORT_BYTES_H
#define TWEM_TESTS_SUPPORT_BYTES_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace twem_test {

class Bytes {
public:
    Bytes &u8(uint8_t v) { return raw(&v, 1); }
    Bytes &u16(uint16_t v) { return raw(&v, sizeof v); }
    Bytes &i16(int16_t v) { return raw(&v, sizeof v); }
    Bytes &u32(uint32_t v) { return raw(&v, sizeof v); }
    Bytes &i32(int32_t v) { return raw(&v, sizeof v); }
    Bytes &f64(double v) { return raw(&v, sizeof v); }
    Bytes &zeros(size_t n) { return fill(n, 0); }
    // n bytes of the value v.
    Bytes &fill(size_t n, uint8_t v) {
        for (size_t i = 0; i < n; ++i) raw(&v, 1);
        return *this;
    }
    // Characters without a terminator.
    Bytes &text(const std::string &s) { return raw(s.data(), s.size()); }
    // n bytes whose content does not matter.
    Bytes &any(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            bytes_.push_back(0);
            care_.push_back(false);
        }
        return *this;
    }
    // Pad bytes up to a multiple of the alignment, counted from offset `from`.
    Bytes &padTo(size_t alignment, size_t from = 0) {
        while ((bytes_.size() - from) % alignment != 0) any(1);
        return *this;
    }
    // A 2.0 element header.
    Bytes &header20(int32_t code, uint32_t length, uint32_t instance) {
        return i32(code).u32(length).u32(instance).any(4);
    }
    // A 2.0 point: f64 x, f64 y, u16 flag, 6 pad bytes of zeros.
    Bytes &point20(double x, double y, uint16_t flag = 1) { return f64(x).f64(y).u16(flag).zeros(6); }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t> &data() const { return bytes_; }

    ::testing::AssertionResult matches(const std::vector<uint8_t> &actual) const;

private:
    Bytes &raw(const void *p, size_t n) {
        auto *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; ++i) {
            bytes_.push_back(b[i]);
            care_.push_back(true);
        }
        return *this;
    }
    std::vector<uint8_t> bytes_;
    std::vector<bool> care_;
};

// Producer operand slots: a VDC slot is 8 bytes with an integer VDC value
// (16-bit by default) at its start, or an f64 under real VDC.
std::vector<uint8_t> intPointSlots(const std::vector<std::pair<int16_t, int16_t>> &points);
std::vector<uint8_t> realPointSlots(const std::vector<std::pair<double, double>> &points);
// Flagged point slots: two 16-bit VDC slots, then the u16 edge flag.
std::vector<uint8_t> flaggedPointSlots(const std::vector<std::array<int16_t, 3>> &points);

// Hex dump for failure messages.
std::string hex(const std::vector<uint8_t> &bytes);

}  // namespace twem_test

#endif
