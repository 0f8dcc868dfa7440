// The emulator's two driver entries and the element dispatch: depth
// counting around metafiles and pictures, the capture of the first font
// list and colour table of a level, the inquiries answered through the
// reply buffer, and the lookup of an element's handler.

#include "emulator/core/emulator.h"

#include <algorithm>
#include <cstring>

#include "encoding/context.h"
#include "twem/entry.h"

namespace {

enum : uint32_t {
    kOpenDevice = 0x001,
    kCloseDevice = 0x002,
    kBeginPicture = 0x003,
    kBeginPictureBody = 0x004,
    kEndPicture = 0x005,
    kFontList = 0x10D,
    kInitBuffering = 0x3FA,
    kColourTable = 0x522,
    kTextExtentQuery = 0x6FC,
    kCurrentPositionQuery = 0x8FE,
    kObjectExtentQuery = 0x8FF,
};

bool isInquiry(uint32_t code) {
    return code == kTextExtentQuery || code == kCurrentPositionQuery || code == kObjectExtentQuery;
}

// Steps taken by code before an element is dispatched.
void beforeDispatch(EmulData *e, uint32_t code) {
    switch (code) {
    case kOpenDevice:
        enterDepthLevel(e->fontLists);
        break;
    case kCloseDevice:
        if (e->fontLists.levelsBeyond == 0) {
            // A font list captured at this level is popped (PopFontList)
            // by the emulator's font table work when it lands.
            depthFlag(e->fontLists) = 0;
        }
        leaveDepthLevel(e->fontLists);
        break;
    case kBeginPicture:
        // Picture buffering (initbuf(2)) starts here once it is built.
        break;
    case kBeginPictureBody:
        enterDepthLevel(e->colourTables);
        // Picture-body buffering (initbuf(1)) starts here once it is built.
        break;
    case kEndPicture:
        // The end-of-picture cleanup (em_EndpCleanup), which also lowers
        // the picture depth, comes with the colour tables.
        break;
    case kInitBuffering:
        // The extent pass (initbuf(8)) starts here once it is built.
        break;
    default:
        break;
    }
}

// The first font list of a metafile level is taken by the emulator and goes
// no further; true when the element was taken.
bool captureFontList(EmulData *e, uint32_t code) {
    if (code != kFontList) return false;
    uint8_t &flag = depthFlag(e->fontLists);
    if (flag != 0) return false;
    // The list itself is pushed (PushFontList) by the font table work.
    flag = 1;
    return true;
}

// The first colour table of a picture level is kept and still dispatched.
void captureColourTable(EmulData *e, uint32_t code) {
    if (code != kColourTable) return;
    uint8_t &flag = depthFlag(e->colourTables);
    if (flag != 0) return;
    // The table itself is pushed (PushColorTable) by the colour table work.
    flag = 1;
}

void dispatch(EmulData *e, CgiElementBuffer *element, EmulHandler handler, bool anyMode) {
    uint8_t mode = e->buffering.mode;
    bool collecting = anyMode ? mode != 0 : (mode & kEmulBufCollecting) != 0;
    if (collecting) {
        // BufData records the element once picture buffering is built; its
        // answer 0 ("handle it now too") is the only one before that.
        if (handler != nullptr) handler(element);
        return;
    }
    if (handler != nullptr) {
        handler(element);
    } else {
        // No handler: nothing reaches the driver (SendThru, with raw
        // pass-through off, only marks it).
        e->passThroughMark = 1;
    }
}

int32_t pendingErrorOf(EmulData *e) {
    CgiContext *second = CgiGlobalLock(e->second);
    int32_t result = second != nullptr ? static_cast<int16_t>(second->pendingError) : 0;
    CgiGlobalUnlock(e->second);
    return result;
}

// Copies a waiting reply over the element buffer: never more than the
// reply buffer holds, nor more than the producer's element buffer takes.
void deliverReply(EmulData *e, CgiContext *producer, void *buffer) {
    if (e->replyLength == 0) return;
    const EmulWorkBuffer &reply = e->work[EMUL_REPLY_BUFFER];
    uint32_t room = producer != nullptr ? producer->capacity : 0;
    uint32_t n = std::min({e->replyLength, reply.capacity, room});
    if (reply.data != nullptr && n > 0) std::memmove(buffer, reply.data, n);
    e->replyLength = 0;
}

void writeVersion(void *buffer, uint32_t length) {
    if (buffer == nullptr || length < sizeof(uint32_t)) return;
    uint32_t version = QORGetFilterVersion();
    std::memcpy(buffer, &version, sizeof version);
}

}  // namespace

void enterDepthLevel(EmulDepthStack &stack) {
    if (stack.level + 1 >= kEmulDepthLevels) {
        stack.levelsBeyond++;
        return;
    }
    stack.level++;
    stack.pushedAtDepth[stack.level] = 0;
}

bool leaveDepthLevel(EmulDepthStack &stack) {
    if (stack.levelsBeyond > 0) {
        stack.levelsBeyond--;
        return false;
    }
    if (stack.level > 0) stack.level--;
    return true;
}

uint8_t &depthFlag(EmulDepthStack &stack) {
    return stack.pushedAtDepth[std::min(stack.level, kEmulDepthLevels - 1)];
}

extern "C" {

int32_t dd_emul32(uint32_t, int32_t operation, void *buffer, uint32_t length) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    CgiContext *producer = CgiGlobalLock(e->producer);
    CgiGlobalLock(e->second);
    int32_t result = 0;

    if (operation == CGI_OP_VERSION) {
        writeVersion(buffer, length);
        result = sizeof(uint32_t);
    } else if (operation == CGI_OP_WRITE && buffer != nullptr && length >= CGI_ELEMENT_HEADER_SIZE) {
        auto *element = static_cast<CgiElementBuffer *>(buffer);
        uint32_t code = static_cast<uint32_t>(element->code);
        EmulHandler handler = getemulfunc(code);

        // Inquiries are answered at once, never recorded.
        uint8_t keptMode = e->buffering.mode;
        bool inquiry = isInquiry(code);
        if (inquiry) e->buffering.mode = EMUL_BUF_IDLE;

        beforeDispatch(e, code);
        if (!captureFontList(e, code)) {
            captureColourTable(e, code);
            dispatch(e, element, handler, false);
            if (inquiry) e->buffering.mode = keptMode;
            result = pendingErrorOf(e);
            deliverReply(e, producer, buffer);
        }
    }

    CgiGlobalUnlock(e->second);
    CgiGlobalUnlock(e->producer);
    return result;
}

int32_t dd_emul(int32_t operation, void *buffer, uint16_t length) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    if (operation == CGI_OP_VERSION) {
        writeVersion(buffer, length);
    } else if (operation == CGI_OP_WRITE && buffer != nullptr && length >= CGI_ELEMENT_HEADER_SIZE) {
        auto *element = static_cast<CgiElementBuffer *>(buffer);
        dispatch(e, element, getemulfunc(static_cast<uint32_t>(element->code)), true);
    }
    return pendingErrorOf(e);
}

EmulHandler getemulfunc(uint32_t code) {
    const EmulHandlerTable &table = twemEmulatorHandlerSeam;
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.rows[i].code == code) return table.rows[i].handler;
    }
    return nullptr;
}

}  // extern "C"
