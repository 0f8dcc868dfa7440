// The emulator block EmulData, which every part of the emulator shares, and
// (through handler_table.h) the handler table with its test seam.
//
// The block is one plain zero-filled record: no member has a constructor,
// and all zeros is the state before initemul.  Nested filters adopt it by
// its handle, so everything that reaches it must see the same layout.
// Groups whose layout belongs to later emulator work are held by small
// placeholder records named *Placeholder; that work replaces the
// placeholder with its real layout and leaves the dispatch alone.
#ifndef TWEM_SRC_EMULATOR_CORE_EMULATOR_INTERNAL_H
#define TWEM_SRC_EMULATOR_CORE_EMULATOR_INTERNAL_H

#include "twem/base.h"
#include "twem/colour.h"
#include "twem/embuff.h"
#include "twem/extents.h"
#include "twem/geopattern.h"
#include "twem/nurbs_surfaces.h"
#include "twem/views.h"
#include "emulator/core/attribute_records_internal.h"
#include "emulator/core/colour_table_internal.h"
#include "emulator/core/font_table_internal.h"
#include "emulator/core/handler_table_internal.h"
#include "emulator/core/hatch_table_internal.h"
#include "emulator/core/spool_file_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "twem/emulator.h"
#include "twem/list.h"
#include "twem/support.h"

// Depth levels of the font-list and colour-table stacks; deeper levels get
// no capture flag of their own.
constexpr uint32_t kEmulDepthLevels = 500;

// Emulator states: exactly one of the base states, with construct bits
// or-ed in while the construct is open.
enum EmulState : uint32_t {
    EMUL_STATE_NO_METAFILE = 0x1,
    EMUL_STATE_METAFILE = 0x2,
    EMUL_STATE_PICTURE_DESCRIPTOR = 0x4,
    EMUL_STATE_PICTURE_BODY = 0x8,
    EMUL_STATE_FIGURE = 0x20,
    EMUL_STATE_TEXT = 0x40,
    EMUL_STATE_PROTECTION_REGION = 0x100,
    EMUL_STATE_SEGMENT_IN_METAFILE = 0x400,
    EMUL_STATE_SEGMENT_IN_DESCRIPTOR = 0x800,
    EMUL_STATE_SEGMENT_IN_BODY = 0x1000,
    EMUL_STATE_PATCH = 0x2000,
    EMUL_STATE_BLOCK_TEXT = 0x4000,
    EMUL_STATE_PATTERN = 0x8000,
};

// Buffering modes: bits 1, 2 and 8 while elements are collected, exactly 4
// while a buffer is replayed.
enum EmulBufMode : uint8_t {
    EMUL_BUF_IDLE = 0,
    EMUL_BUF_PICTURE_BODY = 1,
    EMUL_BUF_PICTURE = 2,
    EMUL_BUF_REPLAY = 4,
    EMUL_BUF_EXTENT_PASS = 8,
};
constexpr uint8_t kEmulBufCollecting = EMUL_BUF_PICTURE_BODY | EMUL_BUF_PICTURE | EMUL_BUF_EXTENT_PASS;

// Bit of the 3D object flags: the extent pass was started in this block.
constexpr uint32_t kEmulExtentPassStarted = 0x200;
// Bits of the 3D object flags the extent pass keeps: a segment is being
// measured, a BEGIN PICTURE was met, an inserted object's elements are
// skipped, a block-text region is open, an inserted 3D object was met.
constexpr uint32_t kEmulExtentSegment = 0x100;
constexpr uint32_t kEmulExtentPictureMet = 0x400;
constexpr uint32_t kEmulExtentSkipping = 0x1000;
constexpr uint32_t kEmulExtentBlockText = 0x2000;
constexpr uint32_t kEmulExtentObject3D = 0x4000;
// Bit of the 3D object flags: the outline of a 3D object is being collected.
constexpr uint32_t kEmulObjectOutline = 0x1;
// Bits of the 3D object flags that say what the open 3D object is: emulated
// (either bit), of a kind with vertex indexes (either bit), an elliptic cone.
constexpr uint32_t kEmulObjectEmulated = 0x30;
constexpr uint32_t kEmulObjectIndexed = 0x0A;
constexpr uint32_t kEmulObjectCone = 0x10000;

// A work buffer: a block of qorPtrGlobalAlloc and its capacity in bytes.
struct EmulWorkBuffer {
    uint8_t *data;
    uint32_t capacity;
};
enum EmulWorkBufferIndex {
    EMUL_REPLY_BUFFER = 0,   // replies of the inquiries, and the replay buffer
    EMUL_POINT_BUFFER = 1,   // figure, marker and text points
    EMUL_ARC_BUFFER = 2,     // arc points
    EMUL_WORK_BUFFERS = 3
};

// A stack of the producer's font lists or colour tables, with the flags
// that say whether one was pushed at a depth, and the depth itself.
struct EmulDepthStack {
    uint32_t depth;
    union {                                   // each stack uses its own member
        EmFontListEntry *fonts;               // the font-list stack: entries 0 to depth - 1
        EmColrTableEntry *colours;            // the colour-table stack: entries 0 to depth - 1
    } entries;
    uint8_t pushedAtDepth[kEmulDepthLevels];
    uint32_t level;                           // metafile depth (fonts) or picture depth (colours)
    uint32_t levelsBeyond;                    // levels opened past the last flag
};

// Levels of a depth stack (metafile depth for font lists, picture depth for
// colour tables).  A level past the flag array gets no flag of its own: it
// is counted so that its end matches, and it leaves the flags alone.
void enterDepthLevel(EmulDepthStack &stack);
// Ends a level; false for a level past the flag array.  Depth 0 stays 0.
bool leaveDepthLevel(EmulDepthStack &stack);
// The pushed-at-depth flag of the current level.
uint8_t &depthFlag(EmulDepthStack &stack);

// The character sets announced to the driver: those of the producer's last
// CHARACTER SET LIST, or the default list.  The table never holds more than
// kEmCharSetEntries entries; a name is cut to fit its field.
constexpr uint32_t kEmCharSetEntries = 32;
constexpr uint32_t kEmCharSetNameSize = 64;       // 63 characters and the terminator
struct EmCharSetEntry {
    uint16_t type;                                // character set type; 2, 3 and 5 are two-byte sets
    char name[kEmCharSetNameSize];                // NUL-terminated
};
struct EmCharSetTable {
    uint32_t count;                               // entries in use, at most kEmCharSetEntries
    EmCharSetEntry entries[kEmCharSetEntries];
    uint32_t listSent;                            // 1 once a CHARACTER SET LIST reached the driver
};
struct EmulTextExtentPlaceholder {       // text layout: text-extent state
    uint32_t words[8];
};
// Picture buffering's temporary files.  A name is empty (first byte 0)
// while its file is not open; an open file is removed when it is closed.
constexpr uint32_t kEmulElementFileNameSize = 147;
constexpr uint32_t kEmulColourFileNameSize = 144;
struct EmulBuffering {
    uint8_t mode;                        // EmulBufMode
    struct {
        char elementFileName[kEmulElementFileNameSize];
        GHANDLE elementStream;
        uint32_t elementCount;           // records written since the file was made
        char colourFileName[kEmulColourFileNameSize];
        GHANDLE colourStream;            // picture palettes (em_WriteCt, ReadColrTable)
        EmSpool elementSpool;            // what the two streams hold (spool_file_internal.h)
        EmSpool colourSpool;
    } files;
};
struct EmulFlags {
    uint8_t arcsAsBezier;
    uint8_t warpActive;
    uint8_t figureOpen;
    uint8_t effectDefinitionOpen;
    uint8_t rawPassThrough;              // 0 from initemul on; nothing sets it
};
struct EmulPoint3 {
    double x, y, z;
};
// A figure collected for a driver that cannot take figures: the point
// records of one kind (Vfvpoint in the 2D buffer, Vfvpoint3D in the 3D one)
// in a block that belongs to the buffer alone, so that no other drawing
// step's storage moves under it (emulator/curves/figures_internal.h).
struct EmFigureBuffer {
    uint32_t count;                      // point records buffered in this figure
    uint8_t *points;                     // the records; null before the first is kept
    uint32_t subFigureStart;             // index of the first point of the sub-figure being collected
    uint32_t overflow;                   // 1 once the block could not take more points
    uint32_t capacity;                   // bytes of the block
};
struct EmulFigures {
    EmFigureBuffer buffer2D;
    EmFigureBuffer buffer3D;             // the one in use while the picture holds 3D content
    uint8_t driverFigureOpen;            // BEGIN FIGURE went to the driver: its END FIGURE is owed there
};
// The attribute records (EmAttributeRecords) are in
// emulator/core/attribute_records_internal.h.
struct EmulGradientPlaceholder {         // element handlers: gradient description
    void *blocks[2];
};
// The emulated geometric patterns: the draw style the producer set, and
// the pattern indexes whose tiles are being drawn, innermost last.
struct EmulGeoPatterns {
    EmGeoPatDrawStyle style;
    uint32_t depth;
    int32_t drawing[EM_GEOPAT_MAX_DEPTH];
    uint32_t tilesLeft;                  // of the outermost fill's EM_GEOPAT_MAX_TILES
    uint32_t replayBytesLeft;            // of its EM_GEOPAT_MAX_REPLAY_BYTES
};
constexpr int kEmulPrimContextStacks = 10;
struct EmulLists {
    QorList patchDefinitions;
    QorList warps;
    QorList geometricPatterns;
    QorList hatches;                     // HatchPattern items
    QorList primContextStacks[kEmulPrimContextStacks];
    QorList further[2];
};
// An item of the background-picture list: a stored segment drawn at the
// start of picture bodies.
constexpr uint8_t kEmulBkgPicNextPicture = 0x2;  // drawn once, then cleared
constexpr uint8_t kEmulBkgPicEveryPicture = 0x4;
struct EmulBackgroundPicture {
    uint32_t segmentId;
    uint8_t flags;
};

// The current position and the mode in which the point-list primitives use
// it.  The position is kept after the modelling transforms, whole with its
// flag, and is used again as it stands.
enum EmulCurrentPositionMode : uint16_t {
    EMUL_CP_STORE_LAST = 0x1,            // the last point drawn becomes the position
    EMUL_CP_START_AT_CURRENT = 0x2,      // the first point is replaced by the position
    EMUL_CP_RELATIVE = 0x4,              // points after the first are offsets (polylines)
};
struct EmulCurrentPosition {
    Vfvpoint position;
    uint16_t mode;                       // EmulCurrentPositionMode bits
};
struct EmulBlockTextPlaceholder {        // block-text state
    void *state;
};
// Segment replays nest (a stored copy replays another segment); the
// emulator follows them this deep and refuses a segment already replaying.
constexpr uint32_t kEmulSegmentPlayDepth = 32;
struct EmulSegmentPlay {
    EmBuff *buffer;                      // the buffer being replayed
    uint8_t released;                    // its segment was freed meanwhile: free it when the replay ends
};
struct EmulSegments {
    QorList globalSegments;              // EmSegmentNode items
    EmBuff *currentGlobal;               // the store of the segment being defined, or null
    QorList localSegments;
    EmBuff *currentLocal;
    uint32_t playDepth;                  // replays under way, innermost last
    EmulSegmentPlay playing[kEmulSegmentPlayDepth];
};
// The drawing views, in the order in which their descriptions ended; the
// record at index count is the view being described.  Kept for the whole
// block (not emptied between pictures).
struct EmulViews {
    EmView *array;
    int32_t count;                       // committed views
    uint32_t capacity;                   // records allocated
    EmView active;                       // the last view of another kind
    uint32_t activeValid;
};
struct Emul3DFlags {
    uint32_t objectFlags;                // kEmulObject*, kEmulExtent*
    uint32_t driverDoes3D;
    uint32_t content3D;
    uint32_t extrusionOn;                // an emulated EXTRUSION switched it on
    double extrusionVector[3];           // the extrusion's vector, kept while it is on
};
// The rectangular mesh and ruling values the further state handlers keep
// for the emulated 3D objects: the mesh's rows and points per row and its
// two closure flags (1 or 0), and the u and v rulings (0 until a RULINGS
// element, then at least 2).
struct EmulRectMesh {
    uint32_t rows;
    uint32_t perRow;
    uint32_t firstClosed;                // the last row joins the first
    uint32_t secondClosed;               // each row's last point joins its first
};
struct EmulRulings {
    uint32_t u;
    uint32_t v;
};
// The extent pass of a buffered picture (twem/extents.h).  The queue of
// measured pictures lives with the block; the rest from the pass's start
// to its end, before its replay.
struct EmulExtents {
    QorList extentList;                  // EmExtentBox of each measured picture, oldest on top
    EmExtentBox box;                     // the picture's box, or the segment's while one is measured
    EmExtentBox savedBox;                // the picture's box while a segment is measured
    EmSegExtentRec current;              // the segment being measured
    double objectWidth;                  // widest run since BEGIN 3D OBJECT
    QorList resolved;                    // EmSegExtentRec of measured segments
    QorList unresolved;                  // EmSegExtentRec whose copies wait
    QorList *picturePending;             // the picture's waiting copies; null until the first
    TranStack transforms;                // the pass's own modelling transforms
    double lineWidth;                    // what places a primitive in the pass
    double markerSize;
    uint16_t markerSizeSpecMode;
    uint32_t extrusionOn;
    double extrusionVector[3];
    uint32_t depth;                      // metafile depth in the pass; 1 for the outer metafile
};
struct EmulCharMapsPlaceholder {         // character maps: cache, three contexts, flags
    void *cache;
    uint32_t cacheCount;
    struct { uint32_t enabled, source, target; void *map; } contexts[3];
    uint32_t flags;
};
struct EmulFurtherStatePlaceholder {     // element handlers and curve emulation: further state
    void *block;                         // the further block termemul frees
};
// The reusable blocks of the drawing steps (emulator/core/scratch_internal.h),
// one per nesting depth.
constexpr uint32_t kEmulScratchDepth = 8;
struct EmulScratch {
    EmulWorkBuffer blocks[kEmulScratchDepth];
    uint32_t depth;                      // blocks taken, innermost last
};

struct EmulData {
    uint16_t useCount;                                   // producer contexts bound to the block
    EmulDepthStack colourTables;                         // level: picture depth
    EmPalettes palettes;                                 // picture and segment palettes
    EmulDepthStack fontLists;                            // level: metafile depth
    EmFontTable fontTable;                               // names the emulator has sent
    EmCharSetTable charSets;
    uint32_t pictureNumber;
    uint8_t passThroughMark;                             // an element found no handler
    uint8_t showText;                                    // initially 1
    uint8_t *hatchFlags;                                 // the producer context's CGI_HATCH_FLAGS flags
    EmulTextExtentPlaceholder textExtent;
    uint16_t deviceViewportSpecMode;
    double metricScaleFactor;
    CgiSupportBlock *support;                            // the producer context's block, as amended
    CGIHANDLE producer;
    CGIHANDLE second;                                    // bound directly to the real driver
    uint32_t state;                                      // EmulState
    EmulWorkBuffer work[EMUL_WORK_BUFFERS];
    EmulBuffering buffering;
    EmulFlags flags;
    EmulPoint3 vdcExtent[2];                             // the extent given to the driver
    EmulPoint3 producerVdcExtent[2];
    int32_t driverColourSelectionMode;                   // the driver's words 38 and 39 before amending
    int32_t driverFontSelectionMode;
    EmColour backgroundColour;                           // the 24-byte emulator colour
    uint16_t transparency;
    EmColour auxiliaryColour;
    Vfvpoint clipRectangle[2];                           // corners after the modelling transforms
    uint16_t clipIndicator;
    uint16_t textPathMode;
    Vfvpoint insertedObjectExtent[2];                    // the last VDC EXTENT outside a descriptor part
    int32_t hatchIndexRange[2];                          // lowest, highest
    int32_t patternIndexRange[2];
    EmAttributeRecords attributes;                       // line, text, marker, fill, edge
    EmulGradientPlaceholder gradient;
    EmulGeoPatterns geoPatterns;
    EmulLists lists;
    EmulCurrentPosition currentPosition;
    TranStack tranStack;                                 // the modelling transforms
    EmulBlockTextPlaceholder blockText;
    EmulFigures figures;
    QorList protectionRegions;
    QorList *clipList;                                   // element list of the region being defined, or null
    EmulSegments segments;
    QorList backgroundPictures;
    QorList insertedObjects;                             // placement rectangles (two Vfvpoint), newest on top
    uint32_t replyLength;                                // bytes waiting in the reply buffer
    QorList stateStack;                                  // state words, and pictures' EmulPictureState records, newest at the top
    EmulViews views;
    EmBuff pointBuffers[EM_POINT_BUFFERS];           // indexed by EmPointBuffer
    Emul3DFlags flags3D;
    EmulExtents extents;
    EmulRectMesh rectMesh;
    EmulRulings rulings;
    EmulCharMapsPlaceholder charMaps;
    EmulFurtherStatePlaceholder further;
    EmNurbsSurface surface;                              // the NURBS surface being drawn
    EmulScratch scratch;
};

// Whether the emulator extrudes what it draws now: an EXTRUSION switched it
// on and the driver does not extrude in the current state.
inline bool extrusionEmulated(const EmulData *e) {
    return e->flags3D.extrusionOn != 0 && Emulate(CGI_SUP_EXTRUSION) != 0;
}

// The producer's hatch support flag at a position; 0 (not supported) for a
// position outside the flags or a block without them, so that an index
// taken from an element never reads past the 50 flags.
inline uint8_t hatchFlagAt(const EmulData *e, int64_t position) {
    if (e == nullptr || e->hatchFlags == nullptr || position < 0 || position >= CGI_HATCH_FLAGS) return 0;
    return e->hatchFlags[position];
}

// The emulator reports that memory ran out: error 300 on the producer
// context, naming the element that needed the memory, or, with
// kEmulProducerElement, the element the producer is writing (the code its
// context holds).  Nothing without a block or a producer.
constexpr int32_t kEmulProducerElement = -1;
void reportNoMemory(const EmulData *e, int32_t code);

// Whether initemul would refuse to serve the producer with this descriptor
// and instance word: 0, or CGI_ERR_NO_EMULATOR.  There is one block at a
// time: a producer the emulator serves already is refused, a nested filter
// when there is no live block or its instance word names another, and any
// other producer while a block lives.  It reads the producer's entries
// only.
int32_t emulatorRefusal(const CgiContext *producer, const CgiDriverDesc *driver, uint32_t instance);

#endif
