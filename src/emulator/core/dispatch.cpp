// The emulator's two driver entries and the element dispatch: depth
// counting around metafiles and pictures, the capture of the first font
// list and colour table of a level, and the inquiries answered through the
// reply buffer.  The lookup of an element's handler is
// handler_lookup_internal.h's.

#include "emulator/core/emulator_internal.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/buffering_internal.h"
#include "emulator/core/handler_lookup_internal.h"
#include "encoding/chart_flags_internal.h"
#include "encoding/context_internal.h"
#include "twem/context.h"
#include "twem/entry.h"
#include "twem/errors.h"
#include "twem/font_table.h"

namespace {

// The inquiries the emulator answers itself, and the error-stack pop, which
// answers from the driver context's errors as they are now.
bool isInquiry(uint32_t code) {
    return code == CGI_EL_INQ_TEXT_EXTENT || code == CGI_EL_INQ_CURRENT_POSITION ||
           code == CGI_EL_INQ_INSERTED_OBJECT_EXTENT || code == CGI_EL_POP_ERROR_STACK;
}

// The codes for which the entry runs steps of its own around the dispatch:
// the inquiries, the depth and recording steps of beforeDispatch and the
// first font list and colour table of a level.  Every other element goes
// straight to its dispatch.
bool hasOwnSteps(uint32_t code) {
    switch (code) {
    case CGI_EL_INQ_TEXT_EXTENT:
    case CGI_EL_INQ_CURRENT_POSITION:
    case CGI_EL_INQ_INSERTED_OBJECT_EXTENT:
    case CGI_EL_POP_ERROR_STACK:
    case CGI_EL_BEGIN_METAFILE:
    case CGI_EL_END_METAFILE:
    case CGI_EL_BEGIN_PICTURE:
    case CGI_EL_BEGIN_PICTURE_BODY:
    case CGI_EL_END_PICTURE:
    case CGI_EL_INIT_BUFFERING:
    case CGI_EL_FONT_LIST:
    case CGI_EL_COLOUR_TABLE:
        return true;
    default:
        return false;
    }
}

// Chart data went through the producer context (chart flag 4).
bool chartDataSeen(EmulData *e) {
    CgiContext *producer = liveContext(e->producer);
    bool seen = producer != nullptr && (producer->chartFlags & kChartDataSeen) != 0;
    CgiGlobalUnlock(e->producer);
    return seen;
}

// Recordings start for the outermost producer only, and never while a
// replay runs.
bool mayStartRecording(const EmulData *e) {
    return (e->buffering.mode & EMUL_BUF_REPLAY) == 0 && e->useCount <= 1;
}

// INIT BUFFERING asking for the extent pass: parameter 1, at metafile depth
// 1, and only the first such element while the block lives.
bool startsExtentPass(const EmulData *e, const CgiElementBuffer *element, uint32_t length) {
    if (length < CGI_ELEMENT_HEADER_SIZE + sizeof(int16_t) || element->length < sizeof(int16_t)) return false;
    int16_t parameter = 0;
    std::memcpy(&parameter, CGI_ELEMENT_OPERANDS(element), sizeof parameter);
    return parameter == 1 && (e->buffering.mode & EMUL_BUF_REPLAY) == 0 &&
           (e->flags3D.objectFlags & kEmulExtentPassStarted) == 0 && e->fontLists.level == 1 &&
           e->fontLists.levelsBeyond == 0;
}

// Steps taken by code before an element is dispatched.  Every code with a
// step here is one of hasOwnSteps's, or the step is never reached.
void beforeDispatch(EmulData *e, uint32_t code, const CgiElementBuffer *element, uint32_t length) {
    switch (code) {
    case CGI_EL_BEGIN_METAFILE:
        enterDepthLevel(e->fontLists);
        break;
    case CGI_EL_END_METAFILE:
        if (e->fontLists.levelsBeyond == 0) {
            // The font list captured at this level ends with it.
            uint8_t &flag = depthFlag(e->fontLists);
            if (flag != 0) PopFontList();
            flag = 0;
        }
        leaveDepthLevel(e->fontLists);
        break;
    case CGI_EL_BEGIN_PICTURE:
        // A driver that selects fonts by index only gets the metafile's
        // font list ahead of its pictures.
        if (e->driverFontSelectionMode == 0 && mayStartRecording(e)) initbuf(EMUL_BUF_PICTURE);
        break;
    case CGI_EL_BEGIN_PICTURE_BODY:
        enterDepthLevel(e->colourTables);
        // A driver that takes indexed colour only gets the body's colour
        // table ahead of the body.
        if (e->driverColourSelectionMode == 0 && mayStartRecording(e)) initbuf(EMUL_BUF_PICTURE_BODY);
        break;
    case CGI_EL_END_PICTURE:
        // Leaves the picture depth; after chart data the outermost
        // producer's chart end record does it instead.
        if (e->useCount > 1 || !chartDataSeen(e)) em_EndpCleanup();
        break;
    case CGI_EL_INIT_BUFFERING:
        if (startsExtentPass(e, element, length)) {
            e->flags3D.objectFlags |= kEmulExtentPassStarted;
            initbuf(EMUL_BUF_EXTENT_PASS);
        }
        break;
    default:
        break;
    }
}

// The first font list of a metafile level is taken by the emulator and goes
// no further; true when the element was taken.  Only a list that was pushed
// is flagged, so that the level's end pops its own list and no other.
bool captureFontList(EmulData *e, uint32_t code, const CgiElementBuffer *element, uint32_t length) {
    if (code != CGI_EL_FONT_LIST) return false;
    uint8_t &flag = depthFlag(e->fontLists);
    if (flag != 0) return false;
    flag = PushFontList(element, length) != 0 ? 1 : 0;
    return true;
}

// The first colour table of a picture level is kept and still dispatched.
// Only a table that was pushed is flagged, so that the level's end pops its
// own table and no other.
void captureColourTable(EmulData *e, uint32_t code, const CgiElementBuffer *element, uint32_t length) {
    if (code != CGI_EL_COLOUR_TABLE) return;
    uint8_t &flag = depthFlag(e->colourTables);
    if (flag != 0) return;
    flag = PushColorTable(element, length) != 0 ? 1 : 0;
}

void dispatch(EmulData *e, int32_t operation, CgiElementBuffer *element, uint32_t length, EmulHandler handler,
              bool anyMode) {
    uint8_t mode = e->buffering.mode;
    bool collecting = anyMode ? mode != 0 : (mode & kEmulBufCollecting) != 0;
    if (collecting) {
        // Recorded; handled now as well only when BufData asks for it.
        if (BufData(static_cast<int16_t>(operation), element, length) == 0 && handler != nullptr) handler(element);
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

// The second context lives as long as the block: termemul closes it and
// clears e->second.
int32_t pendingErrorOf(const EmulData *e) {
    return e->second != nullptr ? static_cast<int16_t>(e->second->pendingError) : 0;
}

// Copies a waiting reply over the element buffer: never more than the
// reply buffer holds, nor more than the element buffer of the producer
// that sent the element takes (none when it is no longer a live handle).
void deliverReply(EmulData *e, CGIHANDLE sender, void *buffer) {
    if (e->replyLength == 0) return;
    const CgiContext *producer = liveContext(sender);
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

// Handlers read as many operand bytes as the header states; a header that
// states more than the buffer handed over holds is refused before any
// handler sees it.
bool operandsFit(const EmulData *e, const CgiElementBuffer *element, uint32_t length) {
    if (element->length <= length - CGI_ELEMENT_HEADER_SIZE) return true;
    if (e->producer != nullptr) CPushError(e->producer, static_cast<int16_t>(element->code), CGI_ERR_BAD_OPERAND);
    return false;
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
    // The producer that sends the element; it is looked up as a live handle
    // only when a reply goes back to it.
    CGIHANDLE sender = e->producer;
    int32_t result = 0;

    if (operation == CGI_OP_VERSION) {
        writeVersion(buffer, length);
        result = sizeof(uint32_t);
    } else if (operation == CGI_OP_WRITE && buffer != nullptr && length >= CGI_ELEMENT_HEADER_SIZE) {
        auto *element = static_cast<CgiElementBuffer *>(buffer);
        uint32_t code = static_cast<uint32_t>(element->code);
        if (!operandsFit(e, element, length)) return CGI_ERR_BAD_OPERAND;
        EmulHandler handler = emulHandlerOf(code);
        if (!hasOwnSteps(code)) {
            dispatch(e, operation, element, length, handler, false);
            result = pendingErrorOf(e);
            if (e->replyLength != 0) deliverReply(e, sender, buffer);
            return result;
        }

        // Inquiries are answered at once, never recorded.
        uint8_t keptMode = e->buffering.mode;
        bool inquiry = isInquiry(code);
        if (inquiry) e->buffering.mode = EMUL_BUF_IDLE;

        beforeDispatch(e, code, element, length);
        if (!captureFontList(e, code, element, length)) {
            captureColourTable(e, code, element, length);
            dispatch(e, operation, element, length, handler, false);
            if (inquiry) e->buffering.mode = keptMode;
            result = pendingErrorOf(e);
            deliverReply(e, sender, buffer);
        }
    }
    return result;
}

int32_t dd_emul(int32_t operation, void *buffer, uint16_t length) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return 0;
    if (operation == CGI_OP_VERSION) {
        writeVersion(buffer, length);
    } else if (operation == CGI_OP_WRITE && buffer != nullptr && length >= CGI_ELEMENT_HEADER_SIZE) {
        auto *element = static_cast<CgiElementBuffer *>(buffer);
        if (!operandsFit(e, element, length)) return CGI_ERR_BAD_OPERAND;
        dispatch(e, operation, element, length, emulHandlerOf(static_cast<uint32_t>(element->code)), true);
    }
    return pendingErrorOf(e);
}

}  // extern "C"
