// Segments for a driver that keeps none: the four segment handlers, the
// stores of the segments being defined, their replay through the emulator's
// own entry under the copy transform, and the point count and free segment
// number that the curve emulation asks for.

#include "emulator/core/segments_internal.h"

#include <bitset>
#include <cmath>
#include <cstring>
#include <limits>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/records_3d_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/placement_internal.h"
#include "encoding/context_internal.h"
#include "twem/buffering.h"
#include "twem/colour_table.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/delimiters.h"
#include "twem/driver.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/segment_elements.h"
#include "twem/vecmath.h"

namespace {

// Operand offsets (from the record's start) of the segment elements.
constexpr uint32_t kIdAt = 16;
constexpr uint32_t kBeginCornersAt = 24;        // two 24-byte points
constexpr uint32_t kBeginPointStride = 24;
constexpr uint32_t kBeginTextLengthAt = 72;
constexpr uint32_t kBeginTextAt = 76;
constexpr uint32_t kCopyMatrixAt = 24;          // a, b, c, d
constexpr uint32_t kCopyTranslationAt = 56;
constexpr uint32_t kCopyFlagAt = 72;
constexpr uint32_t kCopyEnd = 74;

constexpr uint64_t kRecordAlignment = 8;
constexpr int32_t kFirstSegmentId = 0;
constexpr int32_t kLastSegmentId = 32766;

uint64_t padded(uint64_t n) { return (n + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment; }

const uint8_t *bytesOf(const void *p) { return static_cast<const uint8_t *>(p); }

void reportError(const EmulData *e, int16_t code, int16_t error) {
    if (e != nullptr) CPushError(e->producer, code, error);
}

// The 3D content is projected by the emulator: a segment holding it cannot
// be left to the driver.
bool projects3D(const EmulData *e) {
    return e->flags3D.content3D != 0 && e->flags3D.driverDoes3D == 0;
}

EmulSegmentPlay *playOf(EmulData *e, const EmBuff *buffer) {
    EmulSegments &s = e->segments;
    for (uint32_t i = 0; i < s.playDepth; ++i)
        if (s.playing[i].buffer == buffer) return &s.playing[i];
    return nullptr;
}

void freeBuffer(EmBuff *buffer) {
    FreeEmBuff(buffer);
    qorPtrGlobalFree(buffer);
}

// A segment's buffer leaves its list.  A buffer that is being replayed
// still feeds that replay, which frees it at its end.
void releaseSegmentBuffer(EmulData *e, EmBuff *buffer) {
    if (buffer == nullptr) return;
    if (e != nullptr) {
        if (e->segments.currentGlobal == buffer) e->segments.currentGlobal = nullptr;
        if (e->segments.currentLocal == buffer) e->segments.currentLocal = nullptr;
        if (EmulSegmentPlay *play = playOf(e, buffer)) {
            play->released = 1;
            return;
        }
    }
    freeBuffer(buffer);
}

// The segment a node of a segment list holds; null for any other item.
EmSegmentNode *segmentOf(const QorListNode *node) {
    if (node->type != kEmSegmentNodeType || node->length < sizeof(EmSegmentNode)) return nullptr;
    return static_cast<EmSegmentNode *>(node->data);
}

// Removes every node of the list with the id except `keep`.
void removeSegments(EmulData *e, QorList &list, uint32_t id, const QorListNode *keep) {
    QorListNode *node = list.top;
    while (node != nullptr) {
        QorListNode *next = node->next;
        EmSegmentNode *segment = segmentOf(node);
        if (node != keep && segment != nullptr && segment->id == id) {
            releaseSegmentBuffer(e, segment->buffer);
            list.select = node;
            qorListDestroySelect(&list);
        }
        node = next;
    }
}

EmSegmentNode *findSegment(QorList &list, uint32_t id) {
    for (QorListNode *node = list.top; node != nullptr; node = node->next) {
        EmSegmentNode *segment = segmentOf(node);
        if (segment != nullptr && segment->id == id) return segment;
    }
    return nullptr;
}

EmBuff *storedSegment(EmulData *e, uint32_t id) {
    EmSegmentNode *segment = findSegment(e->segments.globalSegments, id);
    if (segment == nullptr) segment = findSegment(e->segments.localSegments, id);
    return segment != nullptr ? segment->buffer : nullptr;
}

}  // namespace

uint32_t emulStoredSegmentBytes(EmulData *e, uint32_t id) {
    const EmBuff *buffer = e != nullptr ? storedSegment(e, id) : nullptr;
    return buffer != nullptr ? buffer->used : 0;
}

namespace {

// True when the buffer may be replayed now.  A segment already replaying
// (one that copies itself, directly or through others) and replays nested
// past the limit are refused with an error instead of recursing.
bool mayReplay(EmulData *e, const EmBuff *buffer, int16_t code) {
    if (playOf(e, buffer) != nullptr || e->segments.playDepth >= kEmulSegmentPlayDepth) {
        reportError(e, code, CGI_ERR_SEGMENT_NESTING);
        return false;
    }
    return true;
}

// The replay's own copy of one record: never the producer's element buffer
// nor the reply buffer, which the dispatched element's handlers may use or
// grow, and one per replay, since a replayed copy may start another
// replay.  It is large enough for a reply to be copied over it.
bool reserveCopy(EmulData *e, uint8_t *&copy, uint64_t &capacity, uint64_t total) {
    uint64_t need = total;
    if (e->work[EMUL_REPLY_BUFFER].capacity > need) need = e->work[EMUL_REPLY_BUFFER].capacity;
    if (e->producer != nullptr && e->producer->capacity > need) need = e->producer->capacity;
    if (need <= capacity) return true;
    if (need > UINT32_MAX) return false;
    qorPtrGlobalFree(copy);
    copy = static_cast<uint8_t *>(qorPtrGlobalAlloc(static_cast<uint32_t>(need)));
    capacity = copy != nullptr ? need : 0;
    return copy != nullptr;
}

// Dispatches the stored records.  Every read is bounded by the bytes the
// buffer holds; the buffer's fields are read afresh after each dispatch.
void replay(EmulData *e, EmBuff *buffer) {
    EmulSegments &s = e->segments;
    s.playing[s.playDepth++] = EmulSegmentPlay{buffer, 0};
    uint8_t *copy = nullptr;
    uint64_t copyCapacity = 0;
    uint64_t at = 0;
    uint32_t items = buffer->count;
    while (items > 0 && buffer->data != nullptr && at + CGI_ELEMENT_HEADER_SIZE <= buffer->used) {
        const auto *stored = reinterpret_cast<const CgiElementBuffer *>(bytesOf(buffer->data) + at);
        const uint64_t total = uint64_t{stored->length} + CGI_ELEMENT_HEADER_SIZE;
        if (at + total > buffer->used) break;
        uint64_t next = at + padded(total);
        --items;

        // A cell array or pattern table is followed by its colour data, of
        // the size its placement into the store gave the data record.
        const EmColourDataLayout *layout = EmColourDataLayoutOf(stored);
        uint32_t dataSize = 0;
        const uint8_t *data = nullptr;
        if (layout != nullptr) {
            if (items == 0 || !EmColourDataSize(stored, *layout, &dataSize) || next + dataSize > buffer->used) break;
            data = bytesOf(buffer->data) + next;
            next += padded(dataSize);
            --items;
        }

        bool ready = reserveCopy(e, copy, copyCapacity, total);
        void *colours = nullptr;
        if (ready && layout != nullptr && dataSize != 0) {
            colours = qorPtrGlobalAlloc(dataSize);
            if (colours != nullptr) std::memcpy(colours, data, dataSize);
            else ready = false;
        }
        if (!ready) {
            // This element is not drawn; the others still are.
            reportNoMemory(e, 0);
        } else {
            std::memcpy(copy, stored, static_cast<size_t>(total));
            if (layout != nullptr) {
                setOperandAt<CgiColourDataAddress>(reinterpret_cast<CgiElementBuffer *>(copy), layout->addressAt, colours);
            }
            dd_emul32(0, CGI_OP_WRITE, copy, static_cast<uint32_t>(total));
        }
        qorPtrGlobalFree(colours);
        at = next;
    }
    qorPtrGlobalFree(copy);
    const EmulSegmentPlay ended = s.playing[--s.playDepth];
    if (ended.released != 0) freeBuffer(ended.buffer);
}

// Picture depth around a replay or a segment definition: a colour table
// captured inside goes when the level ends.
void enterPictureLevel(EmulData *e) { enterDepthLevel(e->colourTables); }
void leavePictureLevel() { em_EndpCleanup(); }

// BEGIN SEGMENT on the second context, for a driver that keeps segments.
void sendBeginSegment(EmulData *e, const CgiElementBuffer *element) {
    if (!elementHolds(element, kBeginTextAt)) return;
    uint8_t id[8] = {};
    _CLONG_to_Cname(e->second, id, operandAt<int32_t>(element, kIdAt));
    CgiRealSlot corners[4] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t point = kBeginCornersAt + i * kBeginPointStride;
        _CDOUBLE_to_Cvdc(e->second, &corners[2 * i], operandAt<double>(element, point));
        _CDOUBLE_to_Cvdc(e->second, &corners[2 * i + 1], operandAt<double>(element, point + sizeof(double)));
    }
    // The text's count is the element's: it is cut to the bytes the record has.
    uint32_t length = operandAt<uint32_t>(element, kBeginTextLengthAt);
    const uint64_t room = uint64_t{element->length} + CGI_ELEMENT_HEADER_SIZE - kBeginTextAt;
    if (length > room) length = static_cast<uint32_t>(room);
    uint8_t *name = nullptr;
    if (VStrToCStr(elementBytes(element) + kBeginTextAt, &length, &name, 0) == 0) return;
    CBeginSeg(e->second, id, corners, reinterpret_cast<const char *>(name));
    qorPtrGlobalFree(name);
}

// Pushes the copy transform of a 2D copy as a group of its own; false (with
// nothing left pushed) when the stack could not take it.
bool pushCopyTransform(TranStack &stack, const double *matrix, const double *translation) {
    TranRecord record{};
    record.dim = TRAN_DIM_2D;
    record.kind = TRAN_KIND_MATRIX;
    MatEye3x3(record.m);
    const uint32_t before = TranStackGetCount(&stack);
    TranStackNewNode(&stack, &record, 1, 0);
    if (TranStackGetCount(&stack) == before) return false;
    record.m[0] = matrix[0];
    record.m[1] = matrix[1];
    record.m[4] = matrix[2];
    record.m[5] = matrix[3];
    record.m[2] = translation[0];
    record.m[6] = translation[1];
    TranStackNewNode(&stack, &record, 1, 1);
    if (TranStackGetCount(&stack) == before + 2) return true;
    TranStackPopToPush(&stack);
    return false;
}

}  // namespace

void freeSegmentList(QorList &list) {
    EmulData *e = lpEmulData;
    for (QorListNode *node = list.top; node != nullptr; node = node->next) {
        if (EmSegmentNode *segment = segmentOf(node)) releaseSegmentBuffer(e, segment->buffer);
    }
    qorListDestroy(&list);
}

extern "C" {

CgiElementBuffer *emd_begseg(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    enterPictureLevel(e);
    if ((e->state & EMUL_STATE_METAFILE) != 0) e->state = EMUL_STATE_SEGMENT_IN_METAFILE;
    else if ((e->state & EMUL_STATE_PICTURE_DESCRIPTOR) != 0) e->state = EMUL_STATE_SEGMENT_IN_DESCRIPTOR;
    else if ((e->state & EMUL_STATE_PICTURE_BODY) != 0) e->state = EMUL_STATE_SEGMENT_IN_BODY;
    else return element;

    if (EmulateFunction(CGI_SUP_SEGMENTS) == 0 && !projects3D(e)) sendBeginSegment(e, element);
    else if (elementHolds(element, kIdAt + sizeof(int32_t))) em_begseg(operandAt<uint32_t>(element, kIdAt));
    // A segment of the metafile level is recorded when the driver needs the
    // colours (its word 38 was 0) or the fonts (word 39) up front.
    if (e->state == EMUL_STATE_SEGMENT_IN_METAFILE) {
        if (e->driverColourSelectionMode == 0) initbuf(EMUL_BUF_PICTURE_BODY);
        else if (e->driverFontSelectionMode == 0) initbuf(EMUL_BUF_PICTURE);
    }
    return element;
}

CgiElementBuffer *emd_endseg(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    leavePictureLevel();
    if ((e->state & EMUL_STATE_SEGMENT_IN_METAFILE) != 0) e->state = EMUL_STATE_METAFILE;
    else if ((e->state & EMUL_STATE_SEGMENT_IN_DESCRIPTOR) != 0) e->state = EMUL_STATE_PICTURE_DESCRIPTOR;
    else if ((e->state & EMUL_STATE_SEGMENT_IN_BODY) != 0) e->state = EMUL_STATE_PICTURE_BODY;

    if (EmulateFunction(CGI_SUP_SEGMENTS) == 0 && !projects3D(e)) CEndSeg(e->second);
    else em_endseg();
    return element;
}

CgiElementBuffer *emd_cpyseg(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceStructure)) return element;
    if (!elementHolds(element, kCopyEnd)) return element;
    double matrix[4], translation[2];
    std::memcpy(matrix, elementBytes(element) + kCopyMatrixAt, sizeof matrix);
    std::memcpy(translation, elementBytes(element) + kCopyTranslationAt, sizeof translation);
    const int16_t flag = operandAt<int16_t>(element, kCopyFlagAt);
    if (EmulateFunction(CGI_SUP_SEGMENTS) != 0) {
        em_cpyseg(operandAt<uint32_t>(element, kIdAt), matrix, translation, flag);
        return element;
    }
    // The driver keeps the segment.
    sendCopySegment(operandAt<int32_t>(element, kIdAt), matrix, translation, flag);
    return element;
}

void sendCopySegment(int32_t segment, const double matrix[4], const double translation[2], int16_t flag) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr) return;
    uint8_t id[8] = {};
    _CLONG_to_Cname(e->second, id, segment);
    CgiRealSlot reals[4] = {};
    for (int i = 0; i < 4; ++i) _CDOUBLE_to_Creal(e->second, &reals[i], matrix[i]);
    CgiRealSlot offset[2] = {};
    for (int i = 0; i < 2; ++i) _CDOUBLE_to_Cvdc(e->second, &offset[i], translation[i]);
    CCopySeg(e->second, id, reals, offset, flag);
}

CgiElementBuffer *emd_cpyseg3d(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceStructure)) return element;
    if (!elementHolds(element, kEmCopy3DBytes)) return element;
    double matrix[16];
    std::memcpy(matrix, elementBytes(element) + kEmCopy3DMatrixAt, sizeof matrix);
    if (e->flags3D.driverDoes3D != 0 && EmulateFunction(CGI_SUP_SEGMENTS) == 0) {
        // A driver that keeps segments and draws 3D: 3D COPY SEGMENT on the
        // second context.
        uint8_t id[8] = {};
        _CLONG_to_Cname(e->second, id, operandAt<int32_t>(element, kIdAt));
        CgiRealSlot reals[16] = {};
        for (int i = 0; i < 16; ++i) _CDOUBLE_to_Creal(e->second, &reals[i], matrix[i]);
        C_CopySeg3D(e->second, id, reals);
        return element;
    }
    em_cpyseg3d(operandAt<uint32_t>(element, kIdAt), matrix);
    return element;
}

void em_begseg(uint32_t id) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    QorList *list = nullptr;
    EmBuff **current = nullptr;
    if ((e->state & EMUL_STATE_SEGMENT_IN_METAFILE) != 0) {
        list = &e->segments.globalSegments;
        current = &e->segments.currentGlobal;
    } else if ((e->state & (EMUL_STATE_SEGMENT_IN_DESCRIPTOR | EMUL_STATE_SEGMENT_IN_BODY)) != 0) {
        list = &e->segments.localSegments;
        current = &e->segments.currentLocal;
    } else {
        return;
    }
    // The new segment is in its list before an old one of its id goes, so
    // that a failure keeps the old definition.  Its elements then reach the
    // driver unstored.
    *current = nullptr;
    auto *buffer = static_cast<EmBuff *>(qorPtrGlobalAlloc(sizeof(EmBuff)));
    auto *segment = static_cast<EmSegmentNode *>(qorPtrGlobalAlloc(sizeof(EmSegmentNode)));
    const uint32_t before = qorListGetCount(list);
    if (buffer != nullptr && segment != nullptr) {
        segment->id = id;
        segment->buffer = buffer;
        qorListAppend(list, kEmSegmentNodeType, sizeof(EmSegmentNode), segment);
    }
    if (qorListGetCount(list) != before + 1) {
        qorPtrGlobalFree(segment);
        qorPtrGlobalFree(buffer);
        reportNoMemory(e, 0);
        return;
    }
    removeSegments(e, *list, id, list->bottom);
    *current = buffer;
}

void em_endseg(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmBuff **current = nullptr;
    if ((e->state & EMUL_STATE_METAFILE) != 0) current = &e->segments.currentGlobal;
    else if ((e->state & (EMUL_STATE_PICTURE_DESCRIPTOR | EMUL_STATE_PICTURE_BODY)) != 0)
        current = &e->segments.currentLocal;
    if (current == nullptr || *current == nullptr) return;
    ReAllocSeg(*current);
    *current = nullptr;
}

void em_cpyseg(uint32_t id, const double *matrix, const double *translation, int32_t flag) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmBuff *buffer = storedSegment(e, id);
    if (buffer == nullptr || !mayReplay(e, buffer, CGI_EL_COPY_SEGMENT)) return;
    enterPictureLevel(e);
    const bool transformed = flag != 0 && matrix != nullptr && translation != nullptr;
    // Drawn under a transform that could not be pushed, the segment would
    // land in the wrong place: it is then not drawn (error 300 is pending).
    const bool pushed = transformed && pushCopyTransform(e->tranStack, matrix, translation);
    if (!transformed || pushed) replay(e, buffer);
    if (pushed) TranStackPopToPush(&e->tranStack);
    leavePictureLevel();
}

void em_cpyseg3d(uint32_t id, const double *matrix) {
    EmulData *e = lpEmulData;
    if (e == nullptr || matrix == nullptr) return;
    EmBuff *buffer = storedSegment(e, id);
    if (buffer == nullptr || !mayReplay(e, buffer, CGI_EL_COPY_SEGMENT_3D)) return;
    enterPictureLevel(e);
    TranRecord record{};
    record.dim = TRAN_DIM_3D;
    record.kind = TRAN_KIND_MATRIX;
    std::memcpy(record.m, matrix, sizeof record.m);
    const uint32_t before = TranStackGetCount(&e->tranStack);
    TranStackNewNode(&e->tranStack, &record, 1, 1);
    if (TranStackGetCount(&e->tranStack) == before + 1) {
        replay(e, buffer);
        TranStackPop(&e->tranStack, nullptr);
    }
    leavePictureLevel();
}

void PlaySegment(EmBuff *buffer) {
    EmulData *e = lpEmulData;
    if (e == nullptr || buffer == nullptr || !mayReplay(e, buffer, 0)) return;
    replay(e, buffer);
}

void FreeEmBuff(EmBuff *buffer) {
    if (buffer == nullptr) return;
    qorPtrGlobalFree(buffer->data);
    *buffer = EmBuff{};
}

void ReAllocSeg(EmBuff *buffer) {
    if (buffer == nullptr || buffer->data == nullptr || uint64_t{buffer->used} + 1 >= buffer->capacity) return;
    if (buffer->used == 0) {
        qorPtrGlobalFree(buffer->data);
        buffer->data = nullptr;
        buffer->capacity = 0;
        return;
    }
    // A new block is filled before the old one goes, so that a failure
    // keeps the storage as it was.
    void *shrunk = qorPtrGlobalAlloc(buffer->used);
    if (shrunk == nullptr) return;
    std::memcpy(shrunk, buffer->data, buffer->used);
    qorPtrGlobalFree(buffer->data);
    buffer->data = shrunk;
    buffer->capacity = buffer->used;
}

int32_t GetNumEmPts(double s) {
    constexpr int32_t kFewest = 2;
    const EmulData *e = lpEmulData;
    if (e == nullptr || e->support == nullptr) return kFewest;
    const double resolution = e->support->word[CGI_SUP_RESOLUTION];
    const double dx = e->vdcExtent[1].x - e->vdcExtent[0].x;
    const double dy = e->vdcExtent[1].y - e->vdcExtent[0].y;
    const double diagonal = std::hypot(dx, dy);
    // A zero or unusable diagonal gives no meaningful count: the fewest.
    if (!(diagonal > 0.0) || !std::isfinite(diagonal)) return kFewest;
    const double n = std::trunc(resolution / diagonal * s);
    if (!(n >= kFewest)) return kFewest;  // NaN too
    if (n >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

int32_t FindUniqueSegIndex(void) {
    const EmulData *e = lpEmulData;
    std::bitset<kLastSegmentId + 1> used;
    if (e != nullptr) {
        for (const QorListNode *node = e->segments.globalSegments.top; node != nullptr; node = node->next) {
            const EmSegmentNode *segment = segmentOf(node);
            if (segment != nullptr && segment->id <= static_cast<uint32_t>(kLastSegmentId)) used[segment->id] = true;
        }
    }
    for (int32_t id = kFirstSegmentId; id <= kLastSegmentId; ++id)
        if (!used[static_cast<size_t>(id)]) return id;
    return -1;
}

}  // extern "C"
