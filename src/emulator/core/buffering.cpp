// Picture buffering: recording the producer's elements in the element file,
// replaying them through the emulator's entry with the font list, colour
// table and background pictures sent ahead, and the end of both temporary
// files.
//
// The replay reads each record into a buffer of its own call, never into
// the producer's element buffer: the element that ended the recording is
// still being dispatched from there, and the producer's writer reads it
// again when the dispatch returns.

#include "emulator/core/buffering_internal.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/geometry/extents_internal.h"
#include "encoding/chart_flags_internal.h"
#include "encoding/context_internal.h"
#include "twem/attributes.h"
#include "twem/colour_table.h"
#include "twem/convert.h"
#include "twem/descriptors.h"
#include "twem/ellipses3d.h"
#include "twem/errors.h"
#include "twem/host.h"
#include "twem/memory.h"
#include "twem/stream.h"
#include "twem/vecmath.h"

static_assert(kEmulElementFileNameSize >= QOR_TEMP_NAME_SIZE && kEmulColourFileNameSize >= QOR_TEMP_NAME_SIZE,
              "a temporary name fits both name fields");

namespace {

// The picture-buffering word says whether a recording runs: 0 while one
// does, all bits after a replay.
constexpr uint32_t kNotBuffering = 0xFFFFFFFFu;


constexpr uint32_t kVdcExtentBytes = 6 * sizeof(double);

void setBufferingWord(EmulData *e, uint32_t value) {
    if (e->support != nullptr) e->support->word[CGI_SUP_PICTURE_BUFFERING] = value;
}

// Bytes of the colour data; 0 for negative counts or a size past 32 bits,
// whose data are not kept.
uint32_t colourDataBytes(const CgiElementBuffer *element, const EmColourDataLayout &layout) {
    uint32_t size = 0;
    return EmColourDataSize(element, layout, &size) ? size : 0;
}

// A temporary file made for this block: its name goes into the field only
// once the file is open, so an empty name always means "no file".
bool openTempFile(char *name, GHANDLE &stream, EmSpool &spool) {
    return name[0] != 0 || emSpoolOpen(spool, name, stream);
}

bool writeAll(GHANDLE file, const void *bytes, uint32_t count) {
    return count == 0 || qorWrite(file, bytes, count) == static_cast<int32_t>(count);
}

// One record: length, operation, the element's bytes, and the colour data
// of an element that carries them by address.  True when every byte went
// out.
bool writeRecord(EmulData *e, int16_t operation, const CgiElementBuffer *element, uint32_t length) {
    GHANDLE file = e->buffering.files.elementStream;
    if (file == 0) return false;
    uint8_t header[kEmulBufRecordHeader];
    qorNativeToLE(header, length, 4);
    qorNativeToLE(header + 4, static_cast<uint16_t>(operation), 2);
    bool ok = writeAll(file, header, sizeof header) && writeAll(file, element, length);
    if (const EmColourDataLayout *layout = EmColourDataLayoutOf(element)) {
        // Data the element cannot size, or whose address is missing, are
        // recorded as none.
        const void *data = operandAt<CgiColourDataAddress>(element, layout->addressAt);
        const uint32_t n = data != nullptr ? colourDataBytes(element, *layout) : 0;
        uint8_t size[kEmulBufColourDataHeader];
        qorNativeToLE(size, n, 4);
        ok = ok && writeAll(file, size, sizeof size) && writeAll(file, data, n);
    }
    return ok;
}

// The element file as the replay reads it: what is left of it bounds every
// length read back, so a damaged record can never ask for more than the
// file holds.
struct RecordReader {
    GHANDLE file;
    int64_t left;

    bool read(void *into, uint32_t count) {
        if (int64_t{count} > left) return false;
        if (count != 0 && qorRead(file, into, count) != static_cast<int32_t>(count)) return false;
        left -= count;
        return true;
    }
};

// The replay's own element buffer, never smaller than the producer's, so
// that anything copied over it with the producer's capacity as its bound
// stays inside it.
struct ReplayBuffer {
    uint8_t *data = nullptr;
    uint32_t capacity = 0;

    bool reserve(uint32_t size) {
        if (size <= capacity) return true;
        auto *grown = static_cast<uint8_t *>(qorPtrGlobalAlloc(size));
        if (grown == nullptr) return false;
        if (data != nullptr) qorPtrGlobalFree(data);
        data = grown;
        capacity = size;
        return true;
    }
    ~ReplayBuffer() {
        if (data != nullptr) qorPtrGlobalFree(data);
    }
};

// The emulator's font table as the metafile's font list, ahead of a
// replayed BEGIN PICTURE.
void sendFontList(EmulData *e) {
    const EmFontTable &table = e->fontTable;
    if (table.count == 0 || table.names == nullptr) return;
    const auto n = static_cast<int16_t>(std::min<uint32_t>(table.count, INT16_MAX));
    CSetFontList(e->second, n, table.names);
}

// The picture palette as the body's colour table, from index 0.
void sendColourTable(EmulData *e) {
    const EmPalette &palette = e->palettes.picture;
    if (palette.count == 0 || palette.rgb == nullptr) return;
    const uint32_t n = std::min<uint32_t>(palette.count, INT16_MAX);
    auto *colours = static_cast<CgiDirectColour *>(qorPtrGlobalAlloc(n * uint32_t{sizeof(CgiDirectColour)}));
    if (colours == nullptr) {
        reportNoMemory(e, CGI_EL_BEGIN_PICTURE_BODY);
        return;
    }
    for (uint32_t k = 0; k < n; ++k) _Vcd_to_Ccd(e->second, palette.rgb + size_t(k) * 3, &colours[k]);
    const CgiIntSlot start{};
    CSetColrTable(e->second, &start, static_cast<int16_t>(n), colours);
    qorPtrGlobalFree(colours);
}

// The measured box of the picture whose body begins: the emulator's VDC
// extent becomes its projection by the first view (by x and y alone when
// there is no view), and the views are fitted to it.  A picture that drew
// nothing the pass measures keeps the VDC extent it has.
void declareMeasuredExtent(EmulData *e) {
    EmExtentBox box{};
    if (!emulTakePictureExtent(e, &box) || emulExtentHoldsNothing(box)) return;
    e->extents.box = box;
    double identity[16];
    MatEye4x4(identity);
    const EmulViews &views = e->views;
    const double *matrix = views.array != nullptr && views.count > 0 ? views.array[0].matrix : identity;
    Vfvpoint extent[2] = {};
    Make2DExtent(&box, extent, matrix);
    for (int i = 0; i < 2; ++i) {
        e->vdcExtent[i].x = extent[i].x;
        e->vdcExtent[i].y = extent[i].y;
    }
}

// Replays the recorded elements in order while each dispatch answers 0:
// that answer, or 1 for a damaged record or no memory.
int32_t replayRecords(EmulData *e, CgiContext *producer, uint8_t mode) {
    GHANDLE file = e->buffering.files.elementStream;
    if (file == 0) return 0;
    const int32_t end = qorSeek(file, 0, 2);
    if (end < 0 || qorSeek(file, 0, 0) != 0) return 1;
    RecordReader reader{file, end};
    ReplayBuffer buffer;
    const uint32_t count = e->buffering.files.elementCount;
    const bool encoding20 = producer != nullptr && producer->encoding20 != 0;

    int32_t result = 0;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        uint8_t header[kEmulBufRecordHeader];
        if (!reader.read(header, sizeof header)) return 1;
        const uint32_t length = readLE32(header);
        const auto operation = static_cast<int16_t>(header[4] | header[5] << 8);
        if (length < CGI_ELEMENT_HEADER_SIZE || int64_t{length} > reader.left) return 1;
        if (!encoding20 && length > UINT16_MAX) return 1;
        if (!buffer.reserve(std::max(length, producer != nullptr ? producer->capacity : 0))) {
            reportNoMemory(e, 0);
            return 1;
        }
        if (!reader.read(buffer.data, length)) return 1;
        auto *element = reinterpret_cast<CgiElementBuffer *>(buffer.data);
        // A handler reads the operands the header announces: they must lie
        // in the record.
        if (uint64_t{element->length} + CGI_ELEMENT_HEADER_SIZE > length) return 1;
        const int32_t code = element->code;

        bool afterBody = code == CGI_EL_BEGIN_PICTURE_BODY;
        switch (code) {
        case CGI_EL_BEGIN_METAFILE:
            e->useCount++;
            break;
        case CGI_EL_BEGIN_PICTURE:
            if ((mode & EMUL_BUF_PICTURE) != 0) sendFontList(e);
            break;
        case CGI_EL_BEGIN_PICTURE_BODY:
            if ((mode & EMUL_BUF_EXTENT_PASS) != 0 && e->state == EMUL_STATE_PICTURE_DESCRIPTOR) {
                declareMeasuredExtent(e);
            }
            afterBody = e->state == EMUL_STATE_PICTURE_DESCRIPTOR;
            break;
        default:
            break;
        }

        // Colour data recorded after the element: exactly what its counts
        // size, or none.
        void *colourData = nullptr;
        const EmColourDataLayout *layout = EmColourDataLayoutOf(element);
        if (layout != nullptr) {
            uint8_t size[kEmulBufColourDataHeader];
            if (!reader.read(size, sizeof size)) return 1;
            const uint32_t n = readLE32(size);
            if (n != 0 && n != colourDataBytes(element, *layout)) return 1;
            if (n != 0) {
                colourData = qorPtrGlobalAlloc(n);
                if (colourData == nullptr) {
                    reportNoMemory(e, code);
                    return 1;
                }
                if (!reader.read(colourData, n)) {
                    qorPtrGlobalFree(colourData);
                    return 1;
                }
            }
            setOperandAt<CgiColourDataAddress>(element, layout->addressAt, colourData);
        }

        result = encoding20 ? dd_emul32(0, operation, element, length)
                            : dd_emul(operation, element, static_cast<uint16_t>(length));
        if (colourData != nullptr) qorPtrGlobalFree(colourData);

        if (code == CGI_EL_END_METAFILE && e->useCount > 1) e->useCount--;
        if (afterBody) {
            e->pictureNumber++;
            if ((mode & EMUL_BUF_PICTURE_BODY) != 0) {
                // A body recorded alone still has its palette in memory; the
                // colours of metafile segments join it either way.
                if (mode != EMUL_BUF_PICTURE_BODY) {
                    ReadColrTable(static_cast<int32_t>(e->pictureNumber));
                } else {
                    mergeSegmentPalette(e);
                }
                sendColourTable(e);
                PutBkgPic();
            }
        }
    }
    return result;
}

}  // namespace

namespace {

// Both files closed and removed; their memory stays for the next recording
// unless the emulator block ends.
bool closeTempFiles(EmulData *e, bool freeMemory) {
    auto &files = e->buffering.files;
    const bool elementClosed =
        emSpoolClose(files.elementSpool, files.elementFileName, files.elementStream, freeMemory);
    const bool colourClosed = emSpoolClose(files.colourSpool, files.colourFileName, files.colourStream, freeMemory);
    files.elementCount = 0;
    return elementClosed && colourClosed;
}

}  // namespace

bool closeBufferFiles(EmulData *e) { return closeTempFiles(e, true); }

extern "C" {

int32_t initbuf(int32_t mode) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->buffering.mode == EMUL_BUF_REPLAY) return 0;
    CgiContext *producer = CgiGlobalLock(e->producer);
    setBufferingWord(e, 0);
    e->buffering.mode |= static_cast<uint8_t>(mode & kEmulBufCollecting);

    auto &files = e->buffering.files;
    bool opened = true;
    if (files.elementFileName[0] == 0) {
        opened = openTempFile(files.elementFileName, files.elementStream, files.elementSpool);
        // A new recording numbers its pictures from 1 again, as its replay
        // will, so that each picture finds its own palette record.
        files.elementCount = 0;
        e->pictureNumber = 0;
    }
    if (opened && (mode & EMUL_BUF_PICTURE_BODY) != 0) {
        opened = openTempFile(files.colourFileName, files.colourStream, files.colourSpool);
    }
    if (!opened) {
        // The recording ends (what it holds is replayed), and the elements
        // go on to their handlers unrecorded: the picture reaches the driver
        // without the font list or colour table that recording would have
        // sent ahead, which the producer is told.
        if (producer != nullptr) CgiGlobalUnlock(e->producer);
        termbuf();
        reportNoMemory(e, kEmulProducerElement);
        return 1;
    }

    // The pass's lists are heads inside the block: making them cannot fail.
    if ((mode & EMUL_BUF_EXTENT_PASS) != 0) emulStartExtentPass(e);
    if (producer != nullptr) CgiGlobalUnlock(e->producer);
    return 0;
}

uint32_t BufData(int16_t operation, CgiElementBuffer *element, uint32_t length) {
    EmulData *e = lpEmulData;
    // Nothing is recorded while a replay reads the file.
    if (e == nullptr || element == nullptr || e->buffering.mode == EMUL_BUF_REPLAY) return 0;
    if (length < CGI_ELEMENT_HEADER_SIZE) return 1;
    uint32_t result = 1;
    const int32_t code = element->code;

    // The extent pass measures each element; some are handled now as well.
    if ((e->buffering.mode & EMUL_BUF_EXTENT_PASS) != 0 &&
        (BufferExtents(static_cast<uint32_t>(code), element) & EM_EXTENT_HANDLE_NOW) != 0) {
        result = 0;
    }

    if (code != CGI_EL_POP_ERROR_STACK && writeRecord(e, operation, element, length)) e->buffering.files.elementCount++;

    switch (code) {
    case CGI_EL_END_METAFILE:
        if (e->useCount < 2) termbuf();
        break;
    case CGI_EL_END_PICTURE: {
        em_WriteCt();
        // A body recorded alone is replayed at its end, its palette in
        // memory serving as its colour table; while a chart is open the
        // palette waits for the chart's end.
        CgiContext *producer = CgiGlobalLock(e->producer);
        const bool chartOpen = producer != nullptr && (producer->chartFlags & kChartOpen) != 0;
        if (producer != nullptr) CgiGlobalUnlock(e->producer);
        if (e->buffering.mode == EMUL_BUF_PICTURE_BODY && e->useCount < 2 && !chartOpen) termbuf();
        break;
    }
    case CGI_EL_END_SEGMENT:
        if ((e->state & EMUL_STATE_SEGMENT_IN_METAFILE) != 0 &&
            (e->buffering.mode & (EMUL_BUF_PICTURE_BODY | EMUL_BUF_PICTURE)) != 0) {
            termbuf();
        }
        break;
    case CGI_EL_VDC_EXTENT:
        // The two points' first 48 bytes, read as six f64 as they lie.
        if (uint64_t{element->length} >= kVdcExtentBytes && length >= CGI_ELEMENT_HEADER_SIZE + kVdcExtentBytes) {
            std::memcpy(e->producerVdcExtent, CGI_ELEMENT_OPERANDS(element), kVdcExtentBytes);
        }
        break;
    case CGI_EL_CHARACTER_SET_INDEX:
    case CGI_EL_CHARACTER_SET:
        // Their handlers follow the character set while recording.
        result = 0;
        break;
    default:
        break;
    }
    return result;
}

int32_t termbuf(void) {
    EmulData *e = lpEmulData;
    // A replay already running ends every recording itself; another one
    // would read and remove the file under it.
    if (e == nullptr || e->buffering.mode == EMUL_BUF_REPLAY) return 0;
    const uint8_t mode = e->buffering.mode;
    e->buffering.mode = EMUL_BUF_REPLAY;
    e->pictureNumber = 0;
    CgiContext *producer = CgiGlobalLock(e->producer);

    if ((mode & EMUL_BUF_EXTENT_PASS) != 0) emulEndExtentPass(e);
    // Each replayed OPEN DEVICE lends the replay a use of the block until
    // its CLOSE DEVICE; a replay that stops early (a driver error, a
    // damaged record, no memory) never reaches that, so the count goes back
    // here on every path.
    const uint16_t uses = e->useCount;
    int32_t result = replayRecords(e, producer, mode);
    e->useCount = uses;
    // Boxes of pictures a stopped replay did not reach are not needed again:
    // the pass runs once in a block.
    if ((mode & EMUL_BUF_EXTENT_PASS) != 0) qorListDestroy(&e->extents.extentList);
    // The files go on every path, a stopped replay's included: what was not
    // replayed is dropped with them.
    if (!closeTempFiles(e, false)) result = 1;

    e->buffering.mode = EMUL_BUF_IDLE;
    setBufferingWord(e, kNotBuffering);
    if (producer != nullptr) CgiGlobalUnlock(e->producer);
    return result;
}

}  // extern "C"
