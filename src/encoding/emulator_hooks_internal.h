// The record of named hooks through which the encoding, the driver link and
// the interface reach the emulator, which is optional: the library without
// the emulator builds, links and runs, and no call from these parts goes to
// the emulator except through a slot of this record.  A null slot means "no
// emulator" (or no emulator block): the caller falls back as the slot says.
//
// The record has two groups, each filled whole by the emulator's own file
// (emulator/core/emulator.cpp) and filled at two times:
// - The entry, registered when the library is loaded (a load-time
//   constructor of the emulator's file).  The driver link starts the
//   emulator through it for a binding with direct 0, so that initemul is
//   reached for such a binding exactly as a direct call would reach it.  The
//   registration comes from the emulator's side so that the encoding names
//   nothing of the emulator, not even a weak symbol: the library without it
//   links with no undefined name, keeps the entry null, and refuses such a
//   binding with CGI_ERR_NO_EMULATOR before the driver is asked anything.
// - The tables, set when initemul makes the emulator block and cleared when
//   termemul frees it.  While no block lives every table slot is null: the
//   lookups answer from the tables the context itself sent, and nothing is
//   collected or done to a palette.
#ifndef TWEM_SRC_ENCODING_EMULATOR_HOOKS_INTERNAL_H
#define TWEM_SRC_ENCODING_EMULATOR_HOOKS_INTERNAL_H

#include <cstdint>

#include "encoding/context_internal.h"
#include "twem/colour.h"
#include "twem/colour_table.h"
#include "twem/driver.h"

struct EmulatorEntryHooks {
    // emulatorRefusal: 0 when start would serve the producer with this
    // driver descriptor and instance word, else CGI_ERR_NO_EMULATOR.  It
    // reads the producer's entries only.
    int32_t (*refusal)(const CgiContext *producer, const CgiDriverDesc *driver, uint32_t instance);
    // initemul: puts the emulator in front of the context of the open
    // record; 0 with the record's instance word naming the emulator block,
    // or the error with the producer holding no entry.
    int32_t (*start)(CgiOpenInfo *open);
    // termemul: gives back one use of the emulator; the real driver's close
    // result at the last use, else 0.
    int32_t (*end)(void);
    // dd_emul32: the 2.0 entry a producer holds while the emulator serves
    // it.  A context holding it was bound through the emulator.
    CgiDriverEntry2 producerEntry;
};

// The emulator's colour and font tables and its chart palette work.  Each
// slot works on the live emulator block.
struct EmulatorTableHooks {
    // Whether the emulator's tables answer the context's colour and font
    // lookups: one of its producers, or its second context.
    bool (*serves)(const CgiContext *context);
    // GetColrDirect: the direct colour of a colour index slot in the top
    // captured colour table (all zeros with none).
    CgiDirectColour (*colourOfIndex)(CGIHANDLE context, const void *indexSlot);
    // GetColrIndex: the picture palette's index of a direct colour, exact or
    // nearest, as a colour index slot of the context.
    CgiIntSlot (*indexOfColour)(CGIHANDLE context, const void *direct);
    // AddColr: enters a direct colour in the current palette; its index.
    CgiIntSlot (*collectColour)(CGIHANDLE context, const void *direct);
    // The same for a colour the caller already holds in 8-bit values (r, g,
    // b): the same palette entry, without the index.
    void (*collectColourBytes)(CgiContext *context, const uint8_t *rgb);
    // GetFontDirect: the name a font index slot selects in the producer's
    // current font list (never null).
    const char *(*fontOfIndex)(CGIHANDLE context, const void *indexSlot);
    // GetFontIndex: the font table's index of a name (1 when it is not
    // there), as an index slot of the context.
    CgiIntSlot (*indexOfFont)(CGIHANDLE context, const char *name);
    // AddFont: enters the name in the font table; its index.
    CgiIntSlot (*collectFont)(CGIHANDLE context, const char *name);
    // em_EndpCleanup: leaves the picture depth, popping the colour table
    // captured there.
    void (*leavePictureColours)(void);
    // em_WriteCt: at the end of a picture, counts it and, while a whole
    // metafile is buffered, files its palette in the colour file.
    void (*writePicturePalette)(void);
    // em_FreePicColorTable: empties the picture palette.
    void (*emptyPicturePalette)(void);
    // em_SendChartCt, em_SendChartFt: send the producer's chart colour
    // table and chart font list as chart records.
    void (*sendChartColours)(void);
    void (*sendChartFonts)(void);
};

struct EmulatorHooks {
    EmulatorEntryHooks entry;
    EmulatorTableHooks tables;
};

// The library's one record; all null until the emulator fills it.
extern EmulatorHooks emulatorHooks;

// Whether the context was bound through the emulator (it holds the
// emulator's producer entry); never without an emulator.
bool boundThroughEmulator(const CgiContext *context);

// Calls a hook that takes nothing and gives nothing, when it is set.
inline void callHook(void (*hook)(void)) {
    if (hook != nullptr) hook();
}

#endif
