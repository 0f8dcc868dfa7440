// Typed reads and writes: 16-bit, 32-bit, float and double values converted
// between the machine's byte order and the stream's data format (big-endian
// for QOR_BIG_ENDIAN, little-endian otherwise), floats optionally as 16.16
// fixed-point words; the data format itself; and the byte-order stores.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/stream_internal.h"

namespace {

enum class Kind { Plain, Float };

// Puts a value's bytes from machine order into the stream's order, or back
// (the same swap both ways).
void swapForStream(uint8_t *value, size_t size, bool bigEndian) {
    if (bigEndian != (std::endian::native == std::endian::big)) std::reverse(value, value + size);
}

int32_t truncateToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}

// The byte count of count values, when it fits a single read or write.
bool fitsOneTransfer(uint32_t count, size_t size) {
    return uint64_t(count) * size <= INT32_MAX;
}

int32_t readValues(GHANDLE stream, void *buffer, uint32_t count, size_t size, Kind kind) {
    if (!fitsOneTransfer(count, size)) return 0;
    uint32_t bytes = uint32_t(count * size);
    if (qorRead(stream, buffer, bytes) != int32_t(bytes)) return 0;
    const QorStream *s = streamLock(stream);
    if (s == nullptr) return 0;
    auto *values = static_cast<uint8_t *>(buffer);
    bool big = s->dataFormat == QOR_BIG_ENDIAN;
    bool fixed = kind == Kind::Float && s->fixedPoint == 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *value = values + i * size;
        swapForStream(value, size, big);
        if (fixed) {
            int32_t word;
            std::memcpy(&word, value, sizeof word);
            float f = float(word / 65536.0);
            std::memcpy(value, &f, sizeof f);
        }
    }
    return int32_t(count);
}

int32_t writeValues(GHANDLE stream, const void *buffer, uint32_t count, size_t size, Kind kind) {
    if (!fitsOneTransfer(count, size)) return 0;
    const QorStream *s = streamLock(stream);
    if (s == nullptr) return 0;
    bool big = s->dataFormat == QOR_BIG_ENDIAN;
    bool fixed = kind == Kind::Float && s->fixedPoint == 1;
    const auto *values = static_cast<const uint8_t *>(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[8];
        if (fixed) {
            // Fraction first, then the whole part, each most significant
            // byte first, whatever the data format.
            float f;
            std::memcpy(&f, values + i * size, sizeof f);
            int32_t whole = truncateToInt32(f);
            auto fraction = uint16_t(truncateToInt32((double(f) - whole) * 65536.0));
            auto low = uint16_t(whole);
            bytes[0] = uint8_t(fraction >> 8);
            bytes[1] = uint8_t(fraction);
            bytes[2] = uint8_t(low >> 8);
            bytes[3] = uint8_t(low);
        } else {
            std::memcpy(bytes, values + i * size, size);
            swapForStream(bytes, size, big);
        }
        int32_t written = qorWrite(stream, bytes, uint32_t(size));
        if (written <= 0) return written;
        if (written < int32_t(size)) return 0;  // a value cut short is not written
    }
    return int32_t(count);
}

void storeBytes(uint8_t *bytes, uint32_t value, uint32_t count, bool mostSignificantFirst) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t significance = mostSignificantFirst ? count - 1 - i : i;  // byte i holds value >> 8 * significance
        bytes[i] = significance < 4 ? uint8_t(value >> (8 * significance)) : 0;
    }
}

}  // namespace

extern "C" {

int32_t qorReadShort(GHANDLE stream, void *buffer, uint32_t count) {
    return readValues(stream, buffer, count, 2, Kind::Plain);
}
int32_t qorReadLong(GHANDLE stream, void *buffer, uint32_t count) {
    return readValues(stream, buffer, count, 4, Kind::Plain);
}
int32_t qorReadFloat(GHANDLE stream, void *buffer, uint32_t count) {
    return readValues(stream, buffer, count, 4, Kind::Float);
}
int32_t qorReadDouble(GHANDLE stream, void *buffer, uint32_t count) {
    return readValues(stream, buffer, count, 8, Kind::Plain);
}

int32_t qorWriteShort(GHANDLE stream, const void *buffer, uint32_t count) {
    return writeValues(stream, buffer, count, 2, Kind::Plain);
}
int32_t qorWriteLong(GHANDLE stream, const void *buffer, uint32_t count) {
    return writeValues(stream, buffer, count, 4, Kind::Plain);
}
int32_t qorWriteFloat(GHANDLE stream, const void *buffer, uint32_t count) {
    return writeValues(stream, buffer, count, 4, Kind::Float);
}
int32_t qorWriteDouble(GHANDLE stream, const void *buffer, uint32_t count) {
    return writeValues(stream, buffer, count, 8, Kind::Plain);
}

int32_t qorSetDataFormat(GHANDLE stream, uint16_t format, uint16_t fixedPoint) {
    if (QorStream *s = streamLock(stream)) {
        s->dataFormat = format;
        s->fixedPoint = fixedPoint;
    }
    return 0;
}

int32_t qorGetDataFormat(GHANDLE stream, uint16_t *format, uint16_t *fixedPoint) {
    if (const QorStream *s = streamLock(stream)) {
        if (format != nullptr) *format = s->dataFormat;
        if (fixedPoint != nullptr) *fixedPoint = s->fixedPoint;
    }
    return 0;
}

void qorNativeToLE(uint8_t *bytes, uint32_t value, uint32_t count) {
    storeBytes(bytes, value, count, false);
}

void qorNativeToBE(uint8_t *bytes, uint32_t value, uint32_t count) {
    storeBytes(bytes, value, count, true);
}

}  // extern "C"
