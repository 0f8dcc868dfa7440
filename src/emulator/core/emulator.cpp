// The emulator's life: its global block, putting it in front of a producer
// context (with the second context on the real driver), nested filters
// adopting it, and ending it; and the filling of the encoding's hooks into
// the emulator.

#include "emulator/core/emulator_internal.h"

#include <cstring>

#include "emulator/core/buffering_internal.h"
#include "emulator/core/scratch_internal.h"
#include "emulator/core/segments_internal.h"
#include "emulator/curves/figures_internal.h"
#include "emulator/geometry/extents_internal.h"
#include "emulator/handlers/protection_regions_internal.h"
#include "encoding/context_internal.h"
#include "encoding/emulator_hooks_internal.h"
#include "twem/entry.h"
#include "twem/errors.h"
#include "twem/memory.h"

namespace {

// What the producer is granted once the emulator serves it: colour
// selection mode 3, font selection mode 1, and every colour model.
constexpr uint32_t kEmulColourSelection = 3;
constexpr uint32_t kEmulFontSelection = 1;
constexpr uint32_t kEmulColourModels = 0x700FF;

constexpr uint32_t kStateItemType = 4;

int32_t signExtend16(uint32_t word) {
    return static_cast<int16_t>(word & 0xFFFF);
}

void initialiseLists(EmulData *e) {
    EmulLists &lists = e->lists;
    qorListInitialize(&lists.geometricPatterns);
    qorListInitialize(&lists.hatches);
    qorListInitialize(&lists.patchDefinitions);
    qorListInitialize(&lists.warps);
    qorListInitialize(&e->protectionRegions);
    qorListInitialize(&e->segments.globalSegments);
    qorListInitialize(&e->segments.localSegments);
    // The primitive-context stacks' own setup (PrimContextInit) comes with
    // those stacks; their heads are made ready here.
    for (QorList &stack : lists.primContextStacks) qorListInitialize(&stack);
    qorListInitialize(&e->backgroundPictures);
    qorListInitialize(&e->insertedObjects);
    for (QorList &list : lists.further) qorListInitialize(&list);
    qorListInitialize(&e->stateStack);
    qorListInitialize(&e->extents.extentList);
    qorListInitialize(&e->extents.resolved);
    qorListInitialize(&e->extents.unresolved);
    TranStackInitialize(&e->extents.transforms);
    TranStackInitialize(&e->tranStack);
}

void fillNewBlock(EmulData *e, CgiContext *producer) {
    e->producer = producer;
    e->state = EMUL_STATE_NO_METAFILE;
    e->flags.arcsAsBezier = 1;
    e->flags.rawPassThrough = 0;
    e->support = producer->support;
    e->hatchFlags = producer->hatchFlags;
    e->passThroughMark = 0;
    e->showText = 1;
    e->hatchIndexRange[0] = -37;
    e->hatchIndexRange[1] = 6;
    e->patternIndexRange[0] = 0;
    e->patternIndexRange[1] = 32767;
    initialiseLists(e);
}

void freeWorkBuffers(EmulData *e) {
    for (EmulWorkBuffer &buffer : e->work) {
        if (buffer.data != nullptr) qorPtrGlobalFree(buffer.data);
        buffer.data = nullptr;
        buffer.capacity = 0;
    }
}

// Everything the block owns, at the last use.  Lists are emptied with all
// their items; nested lists (type 1 items) go with them.
void freeBlockContents(EmulData *e) {
    // A recording still open (the producer never closed its metafile) is
    // dropped: its temporary files are closed and removed, not replayed.
    closeBufferFiles(e);
    freeWorkBuffers(e);
    freeScratchBlocks(e);
    qorListDestroy(&e->lists.geometricPatterns);
    // PrimContextFree's own records come with the primitive-context stacks.
    for (QorList &stack : e->lists.primContextStacks) qorListDestroy(&stack);
    qorListDestroy(&e->lists.patchDefinitions);
    TranStackDestroy(&e->tranStack);
    qorListDestroy(&e->lists.warps);
    // Protection regions, with their element lists.
    freeProtRegions(e);
    // Stored segments, with their buffers.
    freeSegmentList(e->segments.globalSegments);
    freeSegmentList(e->segments.localSegments);
    freeHatchList(e->lists.hatches);
    qorListDestroy(&e->backgroundPictures);
    qorListDestroy(&e->insertedObjects);
    for (QorList &list : e->lists.further) qorListDestroy(&list);
    qorListDestroy(&e->stateStack);
    qorListDestroy(&e->extents.extentList);
    emulEndExtentPass(e);
    for (EmBuff &buffer : e->pointBuffers) {
        if (buffer.data != nullptr) qorPtrGlobalFree(buffer.data);
        buffer = EmBuff{};
    }
    emptyFontTable(e->fontTable);
    emptyFontListStack(e);
    // The colour-table stack and both palettes (the segment palette lives
    // until here).
    freeColourTables(e);
    freeFigureBuffers(e);
    if (e->views.array != nullptr) qorPtrGlobalFree(e->views.array);
    e->views = EmulViews{};
    // The gradient's blocks, the character-map cache and the further block
    // of the element handlers are filled, and so freed, by the work that
    // owns them; none is allocated before that work lands.
}

// Pushes the state word on the state stack for the producer being bound.
// When no item can be had nothing is pushed, and that producer (a nested
// filter's, not the block's first) is told: its termemul will restore the
// state word an outer binding pushed.
void pushState(EmulData *e, CgiContext *producer) {
    auto *item = static_cast<uint32_t *>(qorPtrGlobalAlloc(sizeof(uint32_t)));
    if (item != nullptr) {
        *item = e->state;
        uint32_t before = qorListGetCount(&e->stateStack);
        qorListPrepend(&e->stateStack, kStateItemType, sizeof(uint32_t), item);
        if (qorListGetCount(&e->stateStack) != before) return;
        qorPtrGlobalFree(item);
    }
    CPushError(producer, 0, CGI_ERR_NO_MEMORY);
}

void popState(EmulData *e) {
    auto *item = static_cast<uint32_t *>(qorListPop(&e->stateStack));
    if (item == nullptr) return;
    e->state = *item;
    qorPtrGlobalFree(item);
}

// Steps after the second context is bound: the producer sees the real
// driver's support words, amended for what the emulator does itself.
void takeDriverSupport(EmulData *e, CgiContext *producer, CgiContext *second) {
    CgiSupportBlock *words = producer->support;
    producer->colourReversal = 0;
    second->colourReversal = static_cast<uint16_t>(second->support->word[CGI_SUP_COLOUR_REVERSAL]);
    std::memcpy(words, second->support, sizeof(CgiSupportBlock));
    std::memcpy(producer->hatchFlags, second->hatchFlags, CGI_HATCH_FLAGS);
    if (words->word[CGI_SUP_PROTECTION_REGIONS] == 0) {
        std::memset(producer->hatchFlags, 1, CGI_HATCH_FLAGS);
        words->word[CGI_SUP_HATCH_DEFINITION] = 1;
        words->word[CGI_SUP_GEOMETRIC_PATTERN] = 1;
    }
    e->driverColourSelectionMode = signExtend16(words->word[CGI_SUP_COLOUR_SELECTION]);
    e->driverFontSelectionMode = signExtend16(words->word[CGI_SUP_FONT_SELECTION]);
    words->word[CGI_SUP_COLOUR_SELECTION] = kEmulColourSelection;
    words->word[CGI_SUP_FONT_SELECTION] = kEmulFontSelection;
    words->word[CGI_SUP_COLOUR_MODELS] = kEmulColourModels;
    producer->collectChartColours = 1;
    producer->collectChartFonts = 1;
    second->collectChartColours = 0;
    second->collectChartFonts = 0;
}

// The producer context from now on writes the 2.0 encoding to the emulator.
void installEntries(CgiContext *producer) {
    producer->entry0 = &dd_emul;
    producer->entry2 = &dd_emul32;
    if (producer->encoding20 == 0) {
        CgiSetFor_2_DOT_0(producer);
        producer->buffer20 = producer->buffer1x;
        producer->cursor20 = producer->cursor1x;
        producer->buffer1x = nullptr;
        producer->encoding20 = 1;
    }
}

// A new block with its work buffers; 0 or 300 with nothing left behind.
int32_t createBlock(CgiContext *producer) {
    if (EmulAllocGlobal() != 0) return CGI_ERR_NO_MEMORY;
    for (EmulWorkBuffer &buffer : lpEmulData->work) {
        buffer.data = static_cast<uint8_t *>(qorPtrGlobalAlloc(producer->capacity));
        if (buffer.data == nullptr) {
            freeWorkBuffers(lpEmulData);
            EmulFreeGlobal();
            return CGI_ERR_NO_MEMORY;
        }
        buffer.capacity = producer->capacity;
    }
    return 0;
}

// Binds a new second context to the real driver; the binding's result.
int32_t bindSecondContext(EmulData *e, CgiOpenInfo *open) {
    CGIHANDLE second = C_OpenCGI();
    if (second == nullptr) return CGI_ERR_NO_MEMORY;
    e->second = second;
    return static_cast<int16_t>(C_Init(second, open->arg1, open->arg2, 1, open->instance, open->driver));
}

// The contexts whose colour and font lookups the emulator's tables answer:
// the producers bound through its entry and its second context.
bool servesContext(const CgiContext *context) {
    const EmulData *e = lpEmulData;
    return e != nullptr && context != nullptr && (context == e->second || context->entry2 == &dd_emul32);
}

// The encoding's hooks into the emulator (encoding/emulator_hooks_internal.h).  The
// entry is registered when the library is loaded, the tables are set while
// the block lives: EmulAllocGlobal, which initemul calls to make the block,
// sets them, and EmulFreeGlobal, which termemul calls at the last use,
// clears them.
constexpr EmulatorEntryHooks kEntryHooks = {
    .refusal = emulatorRefusal,
    .start = initemul,
    .end = termemul,
    .producerEntry = dd_emul32,
};
constexpr EmulatorTableHooks kTableHooks = {
    .serves = servesContext,
    .colourOfIndex = GetColrDirect,
    .indexOfColour = GetColrIndex,
    .collectColour = addColourHeld,
    .collectColourBytes = addColourBytesHeld,
    .fontOfIndex = GetFontDirect,
    .indexOfFont = GetFontIndex,
    .collectFont = AddFont,
    .leavePictureColours = em_EndpCleanup,
    .writePicturePalette = em_WriteCt,
    .emptyPicturePalette = em_FreePicColorTable,
    .sendChartColours = em_SendChartCt,
    .sendChartFonts = em_SendChartFt,
};

__attribute__((constructor)) void registerEmulatorEntry() {
    emulatorHooks.entry = kEntryHooks;
}

}  // namespace

int32_t emulatorRefusal(const CgiContext *producer, const CgiDriverDesc *driver, uint32_t instance) {
    // A producer the emulator serves already would, bound again, leave the
    // block with a use that no producer gives back.
    if (producer->entry2 == &dd_emul32) return CGI_ERR_NO_EMULATOR;
    if (driver != nullptr && driver->kind == CGI_DRIVER_NESTED) {
        // Only the live block may be adopted: an instance word naming any
        // other handle would have this filter lay its state into memory
        // that is not an emulator block.
        return lpEmulData != nullptr && instance == hEmulData ? 0 : CGI_ERR_NO_EMULATOR;
    }
    // One block at a time; a second producer that is not a nested filter
    // cannot share it.
    return lpEmulData == nullptr ? 0 : CGI_ERR_NO_EMULATOR;
}

void reportNoMemory(const EmulData *e, int32_t code) {
    CgiContext *producer = e != nullptr ? CgiGlobalLock(e->producer) : nullptr;
    if (producer == nullptr) return;
    const int32_t named = code == kEmulProducerElement ? producer->errorCode : code;
    CPushError(e->producer, static_cast<int16_t>(named), CGI_ERR_NO_MEMORY);
    CgiGlobalUnlock(e->producer);
}

extern "C" {

GHANDLE hEmulData = 0;
EmulData *lpEmulData = nullptr;

int32_t EmulAllocGlobal(void) {
    hEmulData = GlobalAlloc(GMEM_LIBRARY, sizeof(EmulData));
    if (hEmulData == 0) {
        lpEmulData = nullptr;
        return EMUL_ERR_NO_BLOCK;
    }
    lpEmulData = static_cast<EmulData *>(GlobalLock(hEmulData));
    emulatorHooks.tables = kTableHooks;
    return 0;
}

int32_t EmulFreeGlobal(void) {
    if (hEmulData != 0) {
        GlobalUnlock(hEmulData);
        GlobalFree(hEmulData);
    }
    hEmulData = 0;
    lpEmulData = nullptr;
    emulatorHooks.tables = EmulatorTableHooks{};
    return 0;
}

int32_t EmulLockGlobal(GHANDLE) {
    return 0;
}

int32_t EmulUnlockGlobal(GHANDLE) {
    return 0;
}

int32_t initemul(CgiOpenInfo *open) {
    if (open == nullptr) return CGI_ERR_NO_EMULATOR;
    CgiContext *producer = CgiGlobalLock(open->handle);
    if (producer == nullptr) return CGI_ERR_NO_EMULATOR;

    int32_t result = emulatorRefusal(producer, open->driver, open->instance);
    if (result != 0) {
        // The driver link stored the real driver's entries before asking;
        // this context opened no driver, so it keeps none.  A producer the
        // emulator serves already keeps that binding.
        if (producer->entry2 != &dd_emul32) {
            producer->entry0 = nullptr;
            producer->entry2 = nullptr;
        }
        return result;
    }
    bool nested = open->driver != nullptr && open->driver->kind == CGI_DRIVER_NESTED;
    if (nested) {
        std::memcpy(producer->support, lpEmulData->support, sizeof(CgiSupportBlock));
        std::memcpy(producer->hatchFlags, lpEmulData->hatchFlags, CGI_HATCH_FLAGS);
        producer->collectChartColours = 1;
        producer->collectChartFonts = 1;
    } else {
        result = createBlock(producer);
        if (result != 0) {
            producer->entry0 = nullptr;
            producer->entry2 = nullptr;
            return result;
        }
        fillNewBlock(lpEmulData, producer);
        result = bindSecondContext(lpEmulData, open);
        if (result == 0) takeDriverSupport(lpEmulData, producer, lpEmulData->second);
    }

    pushState(lpEmulData, producer);
    lpEmulData->useCount++;
    if (result != 0) {
        // The producer keeps no entry: neither the emulator, which is gone,
        // nor the real driver, which this context never opened.
        termemul();
        producer->entry0 = nullptr;
        producer->entry2 = nullptr;
        return result;
    }
    installEntries(producer);
    open->instance = hEmulData;
    return 0;
}

int32_t termemul(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->useCount == 0) return 0;
    e->useCount--;
    if (e->useCount > 0) {
        popState(e);
        return 0;
    }
    freeBlockContents(e);
    int32_t result = 0;
    if (e->second != nullptr) {
        result = static_cast<int16_t>(C_Term2(e->second, 1));
        C_CloseCGI(e->second);
        e->second = nullptr;
    }
    EmulFreeGlobal();
    return result;
}

}  // extern "C"
