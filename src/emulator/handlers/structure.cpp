// The picture and device structure handlers.  The state word moves 1 (no
// metafile), 2 (device open), 4 (picture descriptor), 8 (picture body); the
// state at each BEGIN PICTURE is saved on the state stack and put back by
// its END PICTURE, so that a picture nested in another (an inserted
// object's) leaves the outer state as it was: a nested BEGIN PICTURE finds
// no device-open bit and changes nothing else.  The record saved for a
// picture also notes the transform that mapped an inserted object's picture
// onto its place, which that picture's END PICTURE undoes.

#include "emulator/handlers/structure_internal.h"

#include <cstring>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/hatch_table_internal.h"
#include "emulator/core/segments_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/metafile_descriptors_internal.h"
#include "emulator/handlers/transformation_internal.h"
#include "emulator/handlers/views_internal.h"
#include "encoding/chart_flags_internal.h"
#include "encoding/context_internal.h"
#include "twem/colour_table.h"
#include "twem/context.h"
#include "twem/delimiters.h"
#include "twem/emulator.h"
#include "twem/entry.h"
#include "twem/errors.h"
#include "twem/hatch_table.h"
#include "twem/memory.h"
#include "twem/metafile_descriptors.h"
#include "twem/private_attributes.h"

namespace {

constexpr uint32_t kOperandsAt = CGI_ELEMENT_HEADER_SIZE;


// States saved by BEGIN PICTURE carry an item type of their own, so that
// END PICTURE can tell them from the state each binding pushed (initemul):
// a stray END PICTURE must not take that one.
constexpr uint32_t kPictureStateItemType = 5;

constexpr uint32_t kPictureStates = EMUL_STATE_PICTURE_DESCRIPTOR | EMUL_STATE_PICTURE_BODY;


bool deviceOpen(const EmulData *e) { return (e->state & EMUL_STATE_METAFILE) != 0; }

// The counted operand at byte 16 (u32 n, then n bytes) as a NUL-terminated
// copy for the driver, or null: when the count runs past the operands
// (error 305, the element is ignored) or when the copy cannot be made
// (error 300, from VStrToCStr).  The caller frees the copy.
uint8_t *countedOperandCopy(const EmulData *e, const CgiElementBuffer *element, uint32_t *length) {
    uint32_t n = 0;
    if (element->length >= sizeof n) std::memcpy(&n, reinterpret_cast<const uint8_t *>(element) + kOperandsAt, sizeof n);
    if (element->length < sizeof n || n > element->length - sizeof n) {
        if (e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
        return nullptr;
    }
    uint8_t *copy = nullptr;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(element) + kOperandsAt + sizeof n;
    if (VStrToCStr(bytes, &n, &copy, 0) == 0) return nullptr;
    *length = n;
    return copy;
}

// Whether the counted operand lies within the element; error 305 if not.
bool countedOperandFits(const EmulData *e, const CgiElementBuffer *element) {
    uint32_t n = 0;
    if (element->length >= sizeof n) std::memcpy(&n, reinterpret_cast<const uint8_t *>(element) + kOperandsAt, sizeof n);
    if (element->length >= sizeof n && n <= element->length - sizeof n) return true;
    if (e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
    return false;
}

// Sends a delimiter named by the element's counted operand.
void sendNamed(EmulData *e, const CgiElementBuffer *element, CGIHANDLE (*send)(CGIHANDLE, const char *)) {
    uint32_t length = 0;
    uint8_t *name = countedOperandCopy(e, element, &length);
    if (name == nullptr) return;
    send(e->second, reinterpret_cast<const char *>(name));
    qorPtrGlobalFree(name);
}

// The character sets at the start of a picture: the default list while the
// driver takes lists and none has been sent; otherwise, for each kind of
// character map whose support word is nonzero and that is not set up yet,
// WINDOWS-ANSI (set 1) by the character-set negotiation (emds_cset_aux,
// which comes with that negotiation).
void announceCharSets(EmulData *e) {
    if (e->charSets.listSent == 0 && Emulate(CGI_SUP_CHAR_SETS) != 0) {
        loadDefaultCharSets(e);
        em_chsl(CGI_DEF_CHAR_SETS);
    }
}

void pushPictureState(EmulData *e) {
    auto *item = static_cast<EmulPictureState *>(qorPtrGlobalAlloc(sizeof(EmulPictureState)));
    if (item != nullptr) {
        *item = EmulPictureState{e->state, 0, 0};
        const uint32_t before = qorListGetCount(&e->stateStack);
        qorListPrepend(&e->stateStack, kPictureStateItemType, sizeof(EmulPictureState), item);
        if (qorListGetCount(&e->stateStack) != before) return;
        qorPtrGlobalFree(item);
    }
    // Without the saved copy the picture's END PICTURE finds none and takes
    // the picture back to device level itself.
    reportNoMemory(e, 0);
}

// The record of the innermost picture, or null outside any.
EmulPictureState *innermostPicture(EmulData *e) {
    if (qorListGetCount(&e->stateStack) == 0 || qorListPeekTopType(&e->stateStack) != kPictureStateItemType ||
        qorListPeekTopLength(&e->stateStack) < sizeof(EmulPictureState))
        return nullptr;
    return static_cast<EmulPictureState *>(qorListPeekTopData(&e->stateStack));
}

// The record saved by the matching BEGIN PICTURE, taken off the stack, its
// state made current; false when there is none.
bool popPictureState(EmulData *e, EmulPictureState *popped) {
    if (innermostPicture(e) == nullptr) return false;
    auto *item = static_cast<EmulPictureState *>(qorListPop(&e->stateStack));
    if (item == nullptr) return false;
    *popped = *item;
    e->state = item->state;
    qorPtrGlobalFree(item);
    return true;
}

// What lives for one picture: the hatch list (predefined and defined
// hatches alike), the picture's stored segments and, unless the chart still
// needs it, the picture palette.
void freePictureLists(EmulData *e, const CgiContext *producer) {
    freeHatchList(e->lists.hatches);
    freeSegmentList(e->segments.localSegments);
    if (producer == nullptr || (producer->chartFlags & kChartDataSeen) == 0) em_FreePicColorTable();
}

}  // namespace

extern "C" {

CgiElementBuffer *emd_opdv(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || e->state != EMUL_STATE_NO_METAFILE) return element;
    if (!countedOperandFits(e, element)) return element;
    e->state = EMUL_STATE_METAFILE;
    // Asked in the new state: whether the driver draws 3D primitives and views.
    e->flags3D.driverDoes3D = Emulate(CGI_SUP_3D) == 0 ? 1 : 0;

    // Integer VDC from the producer: the second context keeps its 1.x VDC
    // mapping at identity whatever VDC extent comes.
    CgiContext *producer = CgiGlobalLock(e->producer);
    CgiContext *second = CgiGlobalLock(e->second);
    if (producer != nullptr && second != nullptr && producer->vdcType == 0) second->vdcExtentLock = 1;
    CgiGlobalUnlock(e->second);
    CgiGlobalUnlock(e->producer);

    if (e->second != nullptr) sendNamed(e, element, &C_OpenDevice);
    return element;
}

CgiElementBuffer *emd_cldv(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    // The pending inserted object ends with the device, whatever the state.
    if (void *object = qorListPop(&e->insertedObjects)) qorPtrGlobalFree(object);
    if (!deviceOpen(e)) return element;
    if (e->useCount > 1) return element;  // only the last user closes the device

    e->state = EMUL_STATE_NO_METAFILE;
    emptyFontTable(e->fontTable);
    while (e->colourTables.depth > 0) {
        const uint32_t depth = e->colourTables.depth;
        PopColorTable();
        if (e->colourTables.depth == depth) break;
    }
    if (e->second != nullptr) C_CloseDevice(e->second);
    return element;
}

CgiElementBuffer *emd_begp(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (!countedOperandFits(e, element)) return element;
    // A picture begun without an open device (before OPEN DEVICE, inside a
    // segment, nested in another picture) only saves the state, so that
    // its END PICTURE restores it; it announces nothing to the driver.
    if (deviceOpen(e)) announceCharSets(e);
    pushPictureState(e);
    if (!deviceOpen(e)) return element;

    e->state = EMUL_STATE_PICTURE_DESCRIPTOR;
    if (EmStoredInList(element, kEmPlaceMetafile)) return element;
    // The picture's stored segments go in the local segment list, which
    // END PICTURE empties.
    if (e->second != nullptr) sendNamed(e, element, &C_BeginPic);
    return element;
}

CgiElementBuffer *emd_begpb(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || e->state != EMUL_STATE_PICTURE_DESCRIPTOR) return element;
    InitPreDefinedHatches();
    if (EmStoredInList(element, kEmPlaceMost)) return element;
    e->state = EMUL_STATE_PICTURE_BODY;
    emulFitViews(e);
    if (e->second != nullptr) C_BeginPicBody(e->second);
    constexpr int32_t kBodyBuffered = 1, kBodyAndPictureBuffered = 3;
    const int32_t buffering = e->driverColourSelectionMode;
    if (buffering == kBodyBuffered || buffering == kBodyAndPictureBuffered) PutBkgPic();
    return element;
}

CgiElementBuffer *emd_endp(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    EmulPictureState picture{};
    if (!popPictureState(e, &picture)) {
        // No BEGIN PICTURE saved a state: at device level (or before it) the
        // END PICTURE is stray and ignored; in a picture whose state could
        // not be saved, the picture began at device level and goes back
        // there.
        if ((e->state & kPictureStates) == 0) return element;
        e->state = EMUL_STATE_METAFILE;
    }
    // The transform that mapped an inserted object's picture onto its place
    // ends with the picture; no other transform does.  Inside a segment
    // definition its pop is stored with the segment.
    if (picture.mapped != 0) emulEndTransformMapping(e, picture.mappingNode);

    // A picture begun without an open device (nested in another, inside a
    // segment definition) ends here.
    if (e->state != 0 && !deviceOpen(e)) return element;
    CgiContext *producer = CgiGlobalLock(e->producer);
    freePictureLists(e, producer);
    if (!EmStoredInList(element, kEmPlaceMetafile) && e->second != nullptr) C_EndPic(e->second);
    CgiGlobalUnlock(e->producer);
    return element;
}

CgiElementBuffer *emd_noop(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceMost)) return element;
    uint32_t length = 0;
    uint8_t *data = countedOperandCopy(e, element, &length);
    if (data == nullptr) return element;
    // The data length goes out as a signed 16-bit count: longer data is
    // refused rather than cut or wrapped.
    if (length > INT16_MAX) {
        if (e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
    } else if (e->second != nullptr) {
        C_NoOp(e->second, static_cast<int16_t>(length), data);
    }
    qorPtrGlobalFree(data);
    return element;
}

}  // extern "C"

void emulNotePictureMapping(EmulData *e, uint32_t topBefore) {
    EmulPictureState *picture = e != nullptr ? innermostPicture(e) : nullptr;
    if (picture == nullptr || picture->mapped != 0) return;
    const uint32_t top = TranStackTopSerial(&e->tranStack);
    picture->mapped = 1;
    picture->mappingNode = top != topBefore ? top : 0;
}

void emulUndoPictureMapping(EmulData *e) {
    EmulPictureState *picture = e != nullptr ? innermostPicture(e) : nullptr;
    if (picture == nullptr || picture->mapped == 0) return;
    const uint32_t node = picture->mappingNode;
    picture->mapped = 0;
    picture->mappingNode = 0;
    emulEndTransformMapping(e, node);
}
