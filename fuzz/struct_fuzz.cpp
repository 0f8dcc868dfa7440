// Fuzz target: qorReadStruct over an arbitrary stream, under the fixed
// formats the library reads (the compound-file header and directory entry,
// table headers and pairs) and the layout rules' corners, in both byte
// orders; then under a format taken from the input's first bytes, read into
// a block of exactly the size the format lays out, and written back.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/structfmt_internal.h"
#include "twem/memory.h"
#include "twem/stream.h"
#include "twem/structfmt.h"

namespace {

const char *const kFixedFormats[] = {
    "8c16c5s10c8l", "64C1S2C3L16C1L2D2L2C", "4L", "2S", "{LC}C", "C(L|D)C", "[2L]S", "2F", "sLfD",
};

// A memory stream over the bytes (its image ends in the end byte).
struct Image {
    void *block = nullptr;
    QorIODesc desc{};
    Image(const uint8_t *data, size_t size) {
        block = qorPtrGlobalAlloc(uint32_t(size + 1));
        if (block != nullptr) {
            std::memcpy(block, data, size);
            static_cast<uint8_t *>(block)[size] = 0xFF;
        }
        desc.data = &block;
        desc.length = block != nullptr ? uint32_t(size + 1) : 0;
    }
    ~Image() { qorPtrGlobalFree(block); }
};

void readUnder(const char *format, uint32_t count, const uint8_t *data, size_t size, uint16_t byteOrder,
               uint16_t fixedPoint, bool writeBack) {
    uint64_t extent = 0;
    bool accepted = structMemorySize(format, count, &extent);
    if (extent > (1u << 20)) return;
    Image image(data, size);
    GHANDLE in = qorOpen(nullptr, &image.desc, QOR_MODE_READ);
    if (in == 0) return;
    qorSetDataFormat(in, byteOrder, fixedPoint);
    std::unique_ptr<uint8_t[]> memory(new uint8_t[extent == 0 ? 1 : extent]());
    int32_t result = qorReadStruct(in, format, memory.get(), count);
    if (result > int32_t(count) || (!accepted && result > 0)) __builtin_trap();
    qorClose(in);
    // The writer lays out what the reader does when the format holds no union.
    if (writeBack && accepted && std::strpbrk(format, "(Pp") == nullptr) {
        void *outBlock = nullptr;
        QorIODesc out{};
        out.data = &outBlock;
        out.growth = 256;
        GHANDLE s = qorOpen(nullptr, &out, QOR_MODE_CREATE | QOR_MODE_WRITE);
        if (s != 0) {
            qorSetDataFormat(s, byteOrder, fixedPoint);
            qorWriteStruct(s, format, memory.get(), count);
            qorClose(s);
        }
        qorPtrGlobalFree(outBlock);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint32_t live = twemLiveBlocks();
    for (const char *format : kFixedFormats) {
        for (uint16_t order : {uint16_t(0), uint16_t(QOR_BIG_ENDIAN)}) readUnder(format, 2, data, size, order, 0, false);
    }
    readUnder("2F", 3, data, size, QOR_BIG_ENDIAN, 1, false);

    // The input's first byte: the format's length (up to 63) and whether the
    // stream is big-endian; the second: the record count; then the format.
    if (size >= 2) {
        size_t length = data[0] & 0x3F;
        if (length > size - 2) length = size - 2;
        std::string format(reinterpret_cast<const char *>(data + 2), length);
        uint32_t count = data[1] % 5;
        uint16_t order = (data[0] & 0x40) ? QOR_BIG_ENDIAN : 0;
        uint16_t fixed = (data[0] & 0x80) ? 1 : 0;
        readUnder(format.c_str(), count, data + 2 + length, size - 2 - length, order, fixed, true);
        for (const char *open = std::strchr(format.c_str(), '('); open != nullptr; open = std::strchr(open + 1, '(')) {
            uint32_t unionSize;
            const char *close = GetUnionSize(open, &unionSize);
            if (close < open || close > format.c_str() + std::strlen(format.c_str())) __builtin_trap();
            GetPadWidth(open);
        }
    }
    if (twemLiveBlocks() != live) __builtin_trap();
    return 0;
}
