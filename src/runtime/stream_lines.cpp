// Text lines: reading lines ended by LF, CR or CR LF, writing them with the
// stream's line format, and finding which line end a stream uses.

#include "runtime/stream_internal.h"

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

bool readByte(GHANDLE stream, uint8_t *byte) {
    return qorRead(stream, byte, 1) == 1;
}

}  // namespace

extern "C" {

int32_t qorReadLine(GHANDLE stream, char *buffer, uint32_t size) {
    size = streamClampCount(size);
    if (size > 0) buffer[0] = '\0';  // an empty line reads as an empty string
    uint32_t stored = 0;
    while (stored < size) {
        uint8_t byte;
        if (!readByte(stream, &byte)) return -1;
        if (byte == kLF) break;
        if (byte == kCR) {
            // CR LF is one line end; any other byte after a CR belongs to
            // the next line and is given back.
            uint8_t next;
            if (readByte(stream, &next) && next != kLF) qorSeek(stream, -1, 1);
            break;
        }
        buffer[stored++] = char(byte);
        if (stored < size) buffer[stored] = '\0';
    }
    return int32_t(stored);
}

int32_t qorWriteLine(GHANDLE stream, const char *text, uint32_t count) {
    int32_t result = qorWrite(stream, text, count);
    if (result < 0) return result;
    const QorStream *s = streamLock(stream);
    if (s == nullptr) return result;
    static constexpr uint8_t cr = kCR;
    static constexpr uint8_t lf = kLF;
    if (s->lineFormat != QOR_LINE_LF) {
        int32_t written = qorWrite(stream, &cr, 1);
        if (written <= 0) return written;
        if (s->lineFormat == QOR_LINE_CR) return result;
    }
    int32_t written = qorWrite(stream, &lf, 1);
    return written <= 0 ? written : result;
}

int32_t qorSetLineFormat(GHANDLE stream, uint16_t format) {
    if (QorStream *s = streamLock(stream)) s->lineFormat = format;
    return 0;
}

int32_t qorGetLineFormat(GHANDLE stream) {
    if (streamLock(stream) == nullptr) return -1;
    int32_t format = -1;
    uint8_t byte;
    while (readByte(stream, &byte)) {
        if (byte == kLF) {
            format = QOR_LINE_LF;
            break;
        }
        if (byte == kCR) {
            uint8_t next;
            format = readByte(stream, &next) && next == kLF ? QOR_LINE_CRLF : QOR_LINE_CR;
            break;
        }
    }
    qorSeek(stream, 0, 0);
    return format;
}

}  // extern "C"
