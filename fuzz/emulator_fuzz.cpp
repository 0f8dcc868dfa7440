// Fuzz target: the emulator in front of a driver that the input makes up.
// The input chooses the driver's calling form, version, support words and
// hatch flags, what its open, writes and close answer, and the replies it
// gives; a producer is bound through the emulator (direct 0) to it.  Then
// the input runs a script of actions: element records handed straight to
// the emulator's entries (every handler-table code, the dispatcher's own
// codes, any code; operands and length words as they come), interface calls
// whose counts stay inside the buffers they are given, a nested filter
// adopting the emulator block, a second producer asking for the emulator,
// and rebinding.  Optionally one allocation fails.  After each input the
// producer is unbound and closed, and then no emulator block, no memory
// block and no temporary file may be left, and every driver that was
// opened must have been closed.
//
// The input is read from the front: a header for the driver, then actions
// of one byte each followed by what that action reads (fuzz/emulator/seeds.py
// writes seeds in this form).  Reads past the end give zeros.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/placement_internal.h"
#include "encoding/context_internal.h"
#include "twem/twem.h"

namespace {

// ---------------------------------------------------------------------------
// The input, read from the front.

class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    // Copies up to n bytes into out; what the input lacks stays as it was.
    size_t copy(void *out, size_t n) {
        const size_t k = std::min(n, size_ - std::min(at_, size_));
        if (k != 0) std::memcpy(out, data_ + at_, k);
        at_ += k;
        return k;
    }
    // A count from lo to hi.
    int32_t count(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(u16() % uint32_t(hi - lo + 1)); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// ---------------------------------------------------------------------------
// The host's temporary directory: one of this run's own, named through the
// host's option store (looked up by the library with dlsym), so that the
// library's temporary files can be counted.

constexpr uint32_t kTempDirectoryOption = 0x52A37;
char tempDirectory[64];
int optionSet;

bool tempDirectoryEmpty() {
    DIR *dir = opendir(tempDirectory);
    if (dir == nullptr) return false;
    bool empty = true;
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
    }
    closedir(dir);
    return empty;
}

void removeTempDirectory() { rmdir(tempDirectory); }

}  // namespace

extern "C" {
__attribute__((visibility("default"))) void *UTGetGlobalOptionSet(uint32_t) { return &optionSet; }
__attribute__((visibility("default"))) void *UTGlobalAllocFunction(uint32_t size) { return std::malloc(size); }
__attribute__((visibility("default"))) int32_t UTGetOption(void *set, uint32_t id, void *block, uint32_t *size) {
    const size_t need = 8 + std::strlen(tempDirectory) + 1;
    if (set != &optionSet || id != kTempDirectoryOption || size == nullptr || *size < need) return 0;
    std::memset(block, 0, 8);
    std::memcpy(static_cast<char *>(block) + 8, tempDirectory, need - 8);
    return 1;
}
}

namespace {

// ---------------------------------------------------------------------------
// The driver.

struct Driver {
    uint32_t version = TWEM_INTERFACE_VERSION;
    bool answerEntry20 = true;
    bool replaceInstance = false;
    uint32_t instance = 0;
    int32_t openResult = 0;
    int32_t closeResult = 0;
    uint8_t supportPreset = 0;
    std::vector<std::pair<uint8_t, uint32_t>> words;
    uint8_t hatchMode = 0;
    uint8_t hatch[CGI_HATCH_FLAGS] = {};
    std::vector<uint8_t> results;  // one byte a write, in turn (resultOf)
    std::vector<uint8_t> reply;    // for reads, and answers written in place
    size_t writes = 0;
    uint32_t opened = 0;  // opens answered with 0
    uint32_t closed = 0;
};
Driver driver;

int32_t answer(int32_t operation, void *buffer, uint32_t length);
int32_t driverEntry0(int32_t operation, void *buffer, uint16_t length) { return answer(operation, buffer, length); }
int32_t driverEntry2(uint32_t, int32_t operation, void *buffer, uint32_t length) {
    return answer(operation, buffer, length);
}

// A byte of the results list as a write's result: mostly 0, else an error.
int32_t resultOf(uint8_t b) { return b < 200 ? 0 : b == 255 ? -1 : b - 199; }

void fillSupport(CgiSupportBlock *block, uint8_t *hatch) {
    if (block != nullptr) {
        switch (driver.supportPreset % 4) {
        case 1: std::memset(block, 0xFF, sizeof *block); break;   // does everything
        case 2: std::memset(block, 0, sizeof *block); break;      // emulate everything
        case 3:                                                   // records nothing
            block->word[CGI_SUP_COLOUR_SELECTION] = 0xFFFF;
            block->word[CGI_SUP_FONT_SELECTION] = 0xFFFF;
            break;
        default: break;                                           // the library's defaults
        }
        for (const auto &[index, value] : driver.words) block->word[index % CGI_SUPPORT_WORDS] = value;
    }
    if (hatch != nullptr) {
        switch (driver.hatchMode % 4) {
        case 1: std::memset(hatch, 0, CGI_HATCH_FLAGS); break;
        case 2: std::memset(hatch, 1, CGI_HATCH_FLAGS); break;
        case 3: std::memcpy(hatch, driver.hatch, CGI_HATCH_FLAGS); break;
        default: break;
        }
    }
}

int32_t answer(int32_t operation, void *buffer, uint32_t length) {
    switch (operation) {
    case CGI_OP_VERSION:
        if (buffer != nullptr && length >= sizeof driver.version) std::memcpy(buffer, &driver.version, sizeof driver.version);
        return 0;
    case CGI_OP_ENTRY20: {
        CgiDriverEntry2 entry = driver.answerEntry20 ? &driverEntry2 : nullptr;
        if (buffer != nullptr && length >= sizeof entry) std::memcpy(buffer, &entry, sizeof entry);
        return 0;
    }
    case CGI_OP_OPEN: {
        auto *open = static_cast<CgiOpenInfo *>(buffer);
        if (open == nullptr) return CGI_ERR_NO_DRIVER;
        fillSupport(open->support, open->hatchFlags);
        if (driver.replaceInstance) open->instance = driver.instance;
        if (driver.openResult == 0) driver.opened++;
        return driver.openResult;
    }
    case CGI_OP_WRITE: {
        // The results in turn; the last one stands for every later write.
        const uint8_t b = driver.results.empty() ? 0 : driver.results[std::min(driver.writes, driver.results.size() - 1)];
        driver.writes++;
        // Odd bytes answer in place: the reply over the operands.
        if ((b & 1) != 0 && buffer != nullptr && length > CGI_ELEMENT_HEADER_SIZE && !driver.reply.empty()) {
            const size_t n = std::min<size_t>(length - CGI_ELEMENT_HEADER_SIZE, driver.reply.size());
            std::memcpy(static_cast<uint8_t *>(buffer) + CGI_ELEMENT_HEADER_SIZE, driver.reply.data(), n);
        }
        return resultOf(b);
    }
    case CGI_OP_READ: {
        if (buffer == nullptr) return 0;
        const size_t n = std::min<size_t>(length, driver.reply.size());
        if (n != 0) std::memcpy(buffer, driver.reply.data(), n);
        return static_cast<int32_t>(n);
    }
    case CGI_OP_CLOSE:
        driver.closed++;
        return driver.closeResult;
    default:
        return 0;
    }
}

CgiDriverDesc desc{};
CgiDriverDesc nestedDesc{};
constexpr size_t kMaxResults = 64;

void readDriver(Input &in) {
    driver = Driver{};
    const uint8_t flags = in.u8();
    desc = CgiDriverDesc{};
    desc.kind = (flags & 1) != 0 ? CGI_DRIVER_KIND0 : CGI_DRIVER_KIND2;
    desc.entry0 = &driverEntry0;
    desc.entry2 = &driverEntry2;
    switch ((flags >> 1) & 3) {
    case 0: driver.version = TWEM_INTERFACE_VERSION; break;
    case 1: driver.version = 0x01000000; break;  // 1.0: the 1.x encoding
    case 2: driver.version = 0x02000000; break;
    default: driver.version = in.u32(); break;
    }
    driver.answerEntry20 = (flags & 8) == 0;
    driver.replaceInstance = (flags & 16) != 0;
    if (driver.replaceInstance) driver.instance = in.u32();
    const uint8_t open = in.u8(), close = in.u8();
    driver.openResult = open >= 250 ? open - 249 : 0;
    driver.closeResult = close >= 250 ? close - 249 : 0;
    driver.supportPreset = in.u8();
    for (int k = in.u8() % 32; k > 0; --k) {
        const uint8_t index = in.u8();
        driver.words.emplace_back(index, in.u32());
    }
    driver.hatchMode = in.u8();
    if (driver.hatchMode % 4 == 3) in.copy(driver.hatch, sizeof driver.hatch);
    driver.results.resize(in.u8() % (kMaxResults + 1));
    in.copy(driver.results.data(), driver.results.size());
    driver.reply.resize(in.u8());
    in.copy(driver.reply.data(), driver.reply.size());
}

// ---------------------------------------------------------------------------
// Operand buffers: 16 areas for fixed operands, each larger than any fixed
// operand or answer, then an area for counted data.  Counts are chosen so
// that what they count fits the area at the largest slot width (8 bytes a
// value); counts inside integer slots are written as small values, which
// every slot width reads as at most that value.

constexpr size_t kAreaBytes = 1024;
constexpr size_t kAreas = 16;
constexpr size_t kDataBytes = 16384;
alignas(16) uint8_t scratch[kAreas * kAreaBytes + kDataBytes];
uint8_t *const dataArea = scratch + kAreas * kAreaBytes;

// A pointer that converts to any operand pointer type.
struct AnyPtr {
    uint8_t *p;
    template <typename T>
    operator T *() const { return reinterpret_cast<T *>(p); }
};

// The background of the areas: 8-byte lanes holding small integers, small
// reals or raw bytes, from a seed.
void fillScratch(uint32_t seed) {
    uint32_t x = seed | 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (size_t at = 0; at < sizeof scratch; at += 8) {
        const uint32_t r = next();
        uint8_t lane[8] = {};
        switch (r % 4) {
        case 0: {
            const int32_t v = static_cast<int32_t>(next() % 64);
            std::memcpy(lane, &v, sizeof v);
            break;
        }
        case 1: {
            const double v = static_cast<double>(static_cast<int32_t>(next() % 2001) - 1000) / 4;
            std::memcpy(lane, &v, sizeof v);
            break;
        }
        case 2: break;
        default: {
            const uint32_t a = next(), b = next();
            std::memcpy(lane, &a, 4);
            std::memcpy(lane + 4, &b, 4);
            break;
        }
        }
        std::memcpy(scratch + at, lane, sizeof lane);
    }
}

// Strings live until the next input.
std::deque<std::string> texts;

struct Args {
    Input &in;
    // Fixed operand area i, its first bytes from the input.
    AnyPtr p(int i) {
        uint8_t *area = scratch + size_t(i % kAreas) * kAreaBytes;
        in.copy(area, in.u8() % 65);
        return {area};
    }
    // An enumerated value: mostly small.
    int16_t e() {
        const uint8_t b = in.u8();
        return b < 240 ? static_cast<int16_t>(b % 20 - 1) : static_cast<int16_t>(in.u16());
    }
    uint32_t u() { return in.u32(); }
    const char *s() {
        std::string text(in.u8() % 65, '\0');
        in.copy(text.data(), text.size());
        // Ended by zeros enough for a two-byte character coding too: a
        // whole zero character after the last one.
        text.resize(std::strlen(text.c_str()));
        text.append(3, '\0');
        texts.push_back(std::move(text));
        return texts.back().c_str();
    }
    // A count from -2 to max, by value.
    int16_t n(int32_t max) { return static_cast<int16_t>(in.count(-2, max)); }
    // A count from 0 to max written into an integer slot in area i.
    AnyPtr slot(int i, int32_t max, int32_t *value = nullptr) {
        uint8_t *area = scratch + size_t(i % kAreas) * kAreaBytes;
        const int32_t v = in.count(0, max);
        std::memcpy(area, &v, sizeof v);
        if (value != nullptr) *value = v;
        return {area};
    }
    // Counted data: the data area, its first bytes from the input.
    AnyPtr data(size_t at = 0) {
        in.copy(dataArea + at, in.u8());
        return {dataArea + at};
    }
};

// ---------------------------------------------------------------------------
// Interface calls.

using Call = void (*)(CGIHANDLE h, Args &a);
struct CallRow {
    const char *name;
    Call call;
};

#define P1(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0)); }}
#define E1(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.e()); }}
#define V0(f) {#f, [](CGIHANDLE h, Args &) { f(h); }}
#define P2(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.p(1)); }}
#define P3(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.p(1), a.p(2)); }}
#define P4(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.p(1), a.p(2), a.p(3)); }}
#define EP(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.e(), a.p(0)); }}
#define PE(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.e()); }}
#define PPE(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.p(1), a.e()); }}
#define PPPE(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.p(1), a.p(2), a.e()); }}
#define S1(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.s()); }}
#define ES(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.e(), a.s()); }}
#define PS(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.s()); }}
#define EPP(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.e(), a.p(0), a.p(1)); }}
#define EE(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.e(), a.e()); }}
#define EEP(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.e(), a.e(), a.p(0)); }}
#define EEPP(f) {#f, [](CGIHANDLE h, Args &a) { f(h, a.e(), a.e(), a.p(0), a.p(1)); }}
// n items of the given bytes each, from the data area.
#define COUNTED(f, itemBytes) {#f, [](CGIHANDLE h, Args &a) { f(h, a.n(int32_t(kDataBytes / (itemBytes))), a.data()); }}
#define COUNTED_AFTER_P(f, itemBytes) \
    {#f, [](CGIHANDLE h, Args &a) { f(h, a.p(0), a.n(int32_t(kDataBytes / (itemBytes))), a.data()); }}

// A segment id: a small index in area i, so that definitions and copies meet.
AnyPtr segmentId(Args &a, int i) { return a.slot(i, 3); }

const CallRow kCalls[] = {
    // One pointer to a fixed operand.
    P1(CSetLineInd), P1(CSetLineType), P1(CSetLineWidth), P1(CSetLineColr), P1(CSetMarkerInd), P1(CSetMarkerType),
    P1(CSetMarkerSize), P1(CSetMarkerColr), P1(CSetTextInd), P1(CSetTextFontInd), P1(CSetTextFont),
    P1(CSetCharExpanFactor), P1(CSetCharSpace), P1(CSetTextColr), P1(CSetCharHt), P1(CSetCharOri),
    P1(CSetCharSetInd), P1(CSetAltCharSetInd), P1(CSetFillInd), P1(CSetFillColr), P1(CSetFillHatchInd),
    P1(CSetFillPatInd), P1(CSetEdgeInd), P1(CSetEdgeType), P1(CSetEdgeWidth), P1(CSetEdgeColr), P1(CSetFillRefPt),
    P1(CSetPatSize), P1(CSetPickId), P1(CDelPat), P1(CSetLineTypeInitOffset), P1(CSetRestrTextType),
    P1(CSetEdgeTypeInitOffset), P1(CSetSymbolLibIndex), P1(CSetSymbolColr), P1(CSetSymbolOri), P1(CSetAuxColr),
    P1(CSetClipRect), P1(CSavePrimContext), P1(CResPrimContext), P1(CSetMiterLimit), P1(C_PushTranWarp),
    P1(CInqClipRect), P1(CDelPrimAttrs), P1(CBegProtRegion), P1(C_BeginPattern), P1(C_MFVersion),
    P1(C_SetMaxColrInd), P1(CSetMaxVDCExtent), P1(CSetColrModel), P1(CInqFontMetrics), P1(CSetVDCExtent),
    P1(CSetBackgColr), P1(CSetDeviceViewport), P1(C_SetBackgStyle), P1(C_SetVDCExtent3D),
    P1(C_SetViewOrientationMatrix), P1(C_SetNumCopies), P1(C_SetTextOffset), P1(CRect), P1(CCircArc3Pt),
    P1(C_SetGeoPatDrawStyle), P1(C_SetGenTextPathStartFigure), P1(C_SetGradientEdge), P1(C_SetGradientAngle),
    P1(C_SetFontWidthsIndex), P1(C_SetCurPosition), P1(C_InqInsObjExtent), P1(CSetDrawMode),
    P1(CSetBitmapForeColr), P1(CSetFillBitmap), P1(CDelBitmap), P1(CSetDrawBitmap), P1(CSetDisplayBitmap),
    P1(CInqDeviceViewport), P1(CInqDrawBitmap), P1(CInqDisplayBitmap), P1(CInqDrawMode), P1(CInqFillBitmap),
    P1(CInqDiplayableBitmap), P1(C_InqOrigin),
    // One enumerated value.
    E1(CSetTextPrec), E1(CSetTextPath), E1(CSetFillIntStyle), E1(CSetEdgeVis), E1(CSetLineTypeContinuation),
    E1(CSetEdgeTypeContinuation), E1(CSetVDCIntPrec), E1(CSetTran), E1(CSetClipInd), E1(CSetGenTextPathMode),
    E1(C_InitBuffering), E1(CSetImplEdgeVis), E1(CSetDeferMode), E1(CPrepareDrawSurf), E1(C_BeginObject3D),
    E1(CSetVDCType), E1(CSetIntPrec), E1(CSetIndPrec), E1(CSetColrPrec), E1(CSetColrIndPrec),
    E1(CSetCharCodingAnn), E1(CSetNamePrec), E1(CSetFontSelMode), E1(CSetColrSelMode), E1(CSetLineWidthSpecMode),
    E1(CSetMarkerSizeSpecMode), E1(CSetEdgeWidthSpecMode), E1(CSetIntStyleSpecMode), E1(CSetCharHtSpecMode),
    E1(C_SetScriptMode), E1(C_SetOrientation), E1(C_SetResMode), E1(C_SetLineCapType), E1(C_SetLineJoinType),
    E1(C_SetEdgeJoinType), E1(C_SetMediaType), E1(C_SetColrReversal), E1(C_EPSMode), E1(C_SetFillMode),
    E1(CSetShowText), E1(C_SetSilEdgeMode), E1(C_SetDropShadowMode), E1(C_SetTranStackMark), E1(C_SetCharHtMode),
    E1(C_SetCurPosMode), E1(CSetClipInh),
    // No operand.
    V0(CNewRegion), V0(CBeginFigure), V0(CEndFigure), V0(C_NewFace), V0(C_PopTran), V0(CExecDeferAct), V0(C_EndMF),
    V0(C_BeginPicBody), V0(C_EndPic), V0(CEndSeg), V0(CEndGroup), V0(CBeginCompoundTextPath),
    V0(CEndCompoundTextPath), V0(CEndTileArray), V0(C_EndPatchDef), V0(CEndProtRegion), V0(C_EndObject3D),
    V0(C_EndViewDescription), V0(C_Init3D), V0(C_EndPattern), V0(C_BeginMFDefaultReplace),
    V0(C_EndMFDefaultReplace), V0(C_CloseDevice), V0(CEmptyErrorStack), V0(C_EndEffectDef), V0(C_EndData),
    V0(C_EndSymbol), V0(C_EndLayer), V0(CConnEdge), V0(C_EndCellArray), V0(C_ClearTransforms), V0(C_PopTransform),
    // Several fixed operands.
    P2(CSetTextAlign), P2(CSetEdgeCap), P2(CSetProtRegionInd), P2(CBeginGroup), P2(CSetColrValueExtent),
    P2(C_SetColrValueDescExtent), P2(CSetSegPriExtent), P2(CSetLineRep), P2(CSetMarkerRep), P2(CSetTextRep),
    P2(CSetFillRep), P2(CSetEdgeRep), P2(C_SetPrimContextAssoc), P2(C_SetMediaSize), P2(CCirc), P2(CEllip),
    P2(C_EllipArc3Pt), P2(C_RoundRect), P2(C_SetRulings), P2(CSetSegDispPri), P2(CSetSegPickPri), P2(CInqDispSurf),
    P3(CSetVDCRealPrec), P3(CSetRealPrec), P3(CSetGeoPatDef), P3(C_SetViewOrientation), P3(CInqErrorStack),
    P3(CCircArcCtr), P3(CEllipArc), P3(CParabArc), P3(C_InqFunctionSupport), P4(CHyperbArc),
    P4(C_HyperLinkDef), P4(C2OpBlt), P2(C_InsertObject), P2(C_InsertObject3D),
    EP(CSetTranspCellColr), EP(CSetScalingMode), EP(CSetDevVpSpecMode), EP(C_SetUnderlineMode),
    EP(C_SetGradientStyle), EP(C_InqSupport), EP(C_InqForeignDataMode),
    PE(C_SetPatchID), PE(C_BeginViewDescription), PE(C_SetLayerVis), PE(CCircArc3PtClose), PE(C_SetExtrusion),
    PE(C_SetViewStatus), PE(C_SetTranScale3D), PE(C_SetTranScale2D), PE(C_SetTranRotation2D),
    PE(C_SetTranTranslation3D), PE(C_SetTranTranslation2D), PE(C_SetTranMatrix3D), PE(C_SetTranMatrix2D),
    PE(CSetSegHighl), PPE(CSetInterpIntDef), PPE(C_SetGradientOffset), PPE(C_SetTranRotation3D),
    PPPE(C_SetViewMapping), PPPE(CCircArcCtrClose), PPPE(CEllipArcClose),
    S1(C_BeginMF), S1(C_BeginPic), S1(C_MFDesc), S1(C_OpenDevice), ES(C_Setup), ES(CMsg), ES(CAppendText),
    PS(C_BeginSymbol), PS(C_BeginLayer), EPP(CSetSymbolSize), EPP(C_SetShadowMode), EE(C_SetTextPathAlign),
    EE(CErrorHandCtrl), EEP(C_SetCharMode), EEP(C_cd_SetCharMode), EEPP(C_SetLineCapAttr),
    EEPP(C_SetLineEndStyleAttr),
    {"CSetDevVpMap", [](CGIHANDLE h, Args &a) { CSetDevVpMap(h, a.e(), a.e(), a.e()); }},
    {"C_InsertFile", [](CGIHANDLE h, Args &a) { C_InsertFile(h, a.p(0), a.e(), a.s()); }},
    {"C_BeginPatchDef", [](CGIHANDLE h, Args &a) { C_BeginPatchDef(h, a.p(0), a.p(1), a.p(2), a.p(3), a.e()); }},
    {"C_BeginCellArray",
     [](CGIHANDLE h, Args &a) { C_BeginCellArray(h, a.p(0), a.p(1), a.p(2), a.e(), a.e(), a.p(3), a.e()); }},
    {"C_BeginEffectDef",
     [](CGIHANDLE h, Args &a) {
         C_BeginEffectDef(h, a.p(0), a.p(1), a.p(2), a.p(3), a.p(4), a.p(5), a.p(6), a.p(7), a.p(8), a.p(9));
     }},
    {"C_SetBackgroundStyle", [](CGIHANDLE h, Args &a) { C_SetBackgroundStyle(h, a.p(0), a.p(1), a.e(), a.p(2)); }},
    {"CBeginTileArray",
     [](CGIHANDLE h, Args &a) {
         CBeginTileArray(h, a.p(0), a.e(), a.e(), a.p(1), a.p(2), a.p(3), a.p(4), a.p(5), a.p(6), a.p(7), a.p(8),
                         a.p(9), a.p(10));
     }},
    {"C_BeginData", [](CGIHANDLE h, Args &a) { C_BeginData(h, a.p(0), static_cast<int32_t>(a.u()), a.e()); }},
    {"C_SetSurfaceAttrs", [](CGIHANDLE h, Args &a) { C_SetSurfaceAttrs(h, a.p(0), a.p(1), a.e(), a.e(), a.e()); }},
    {"C_SetRectMeshAttrs", [](CGIHANDLE h, Args &a) { C_SetRectMeshAttrs(h, a.p(0), a.p(1), a.e(), a.e()); }},
    {"C_SetCharacterSet", [](CGIHANDLE h, Args &a) { C_SetCharacterSet(h, a.u(), a.e()); }},
    {"C_SetCharMapIndex", [](CGIHANDLE h, Args &a) { C_SetCharMapIndex(h, a.u()); }},
    {"C3OpBlt", [](CGIHANDLE h, Args &a) { C3OpBlt(h, a.p(0), a.p(1), a.p(2), a.p(3), a.p(4), a.p(5), a.p(6)); }},
    {"C_SetColorName", [](CGIHANDLE h, Args &a) { C_SetColorName(h, a.p(0), a.p(1), a.s()); }},
    {"CCreateBitmap", [](CGIHANDLE h, Args &a) { CCreateBitmap(h, a.p(0), a.e(), a.p(1)); }},
    // Segments, with ids that meet.
    {"CBeginSeg", [](CGIHANDLE h, Args &a) { CBeginSeg(h, segmentId(a, 0), a.p(1), a.s()); }},
    {"CCopySeg", [](CGIHANDLE h, Args &a) { CCopySeg(h, segmentId(a, 0), a.p(1), a.p(2), a.e()); }},
    {"C_CopySeg3D", [](CGIHANDLE h, Args &a) { C_CopySeg3D(h, segmentId(a, 0), a.p(1)); }},
    // Text.
    {"CText", [](CGIHANDLE h, Args &a) { CText(h, a.p(0), a.e(), a.s()); }},
    {"C_Text",
     [](CGIHANDLE h, Args &a) {
         const char *text = a.s();
         C_Text(h, a.p(0), a.e(), text, a.u() % (std::strlen(text) + 1));
     }},
    {"C_RestrText",
     [](CGIHANDLE h, Args &a) {
         const char *text = a.s();
         C_RestrText(h, a.p(0), a.p(1), a.e(), text, a.u() % (std::strlen(text) + 1));
     }},
    {"CRestrText", [](CGIHANDLE h, Args &a) { CRestrText(h, a.p(0), a.p(1), a.e(), a.s()); }},
    {"C_AppendText",
     [](CGIHANDLE h, Args &a) {
         const char *text = a.s();
         C_AppendText(h, a.e(), text, a.u() % (std::strlen(text) + 1));
     }},
    {"CInqTextExtent",
     [](CGIHANDLE h, Args &a) {
         CInqTextExtent(h, a.p(0), a.p(1), a.p(2), a.p(3), a.p(4), a.e(), a.p(5), a.p(6), a.e(), a.p(7), a.s(), a.p(8));
     }},
    // Counts by value, inside the data area.
    COUNTED(CLine, 16), COUNTED(CDisjLine, 16), COUNTED(CMarker, 16), COUNTED(CPolygon, 16),
    COUNTED(CPolygonSet, 24), COUNTED(CSetASFs, 4), COUNTED(CSetTextScoreType, 8), COUNTED(C_NoOp, 1),
    COUNTED(C_Data, 1), COUNTED(C_SetDropShadowSpecs, 104), COUNTED_AFTER_P(CSetColrTable, 36),
    COUNTED_AFTER_P(CEsc, 1), COUNTED_AFTER_P(CApplData, 1), COUNTED_AFTER_P(CPolybezier, 16),
    COUNTED_AFTER_P(CSymbol, 16),
    {"CSetLineEdgeTypeDef",
     [](CGIHANDLE h, Args &a) { CSetLineEdgeTypeDef(h, a.p(0), a.p(1), a.n(int32_t(kDataBytes / 8)), a.data()); }},
    {"CSetInhFilter",
     [](CGIHANDLE h, Args &a) {
         CSetInhFilter(h, a.n(int32_t(kDataBytes / 2)), static_cast<const int16_t *>(a.data()), a.e());
     }},
    {"C_SetObjectAttributes",
     [](CGIHANDLE h, Args &a) {
         C_SetObjectAttributes(h, a.e(), static_cast<uint32_t>(a.in.count(0, kDataBytes / 24)), a.data());
     }},
    {"C_SetCurveSurfaceParameters",
     [](CGIHANDLE h, Args &a) {
         // Past 32,767 values the element is dropped unread.
         const uint8_t pick = a.in.u8();
         const uint32_t n = pick == 255 ? 0x8000u + a.in.u16() : static_cast<uint32_t>(a.in.count(0, kDataBytes / 8));
         C_SetCurveSurfaceParameters(h, a.e(), a.p(0), a.p(1), a.p(2), n, a.data());
     }},
    {"CGetEsc",
     [](CGIHANDLE h, Args &a) {
         const auto length = static_cast<int16_t>(a.in.count(-2, kDataBytes));
         CGetEsc(h, a.p(0), length, a.data(), static_cast<int16_t>(a.in.count(-2, kAreaBytes)), a.p(1));
     }},
    {"CSetCharSetList",
     [](CGIHANDLE h, Args &a) {
         CgiCharSetEntry entries[8];
         const int16_t n = a.n(8);
         for (CgiCharSetEntry &entry : entries) {
             entry.type = a.in.u8() % 8;
             entry.name = a.s();
         }
         CSetCharSetList(h, n, entries);
     }},
    {"CSetFontList",
     [](CGIHANDLE h, Args &a) {
         const char *names[8];
         const int16_t n = a.n(8);
         for (const char *&name : names) name = a.s();
         CSetFontList(h, n, names);
     }},
    {"CSetSymbolLibList",
     [](CGIHANDLE h, Args &a) {
         const char *names[8];
         const int16_t n = a.n(8);
         for (const char *&name : names) name = a.s();
         CSetSymbolLibList(h, n, names);
     }},
    {"CPopErrorStack",
     [](CGIHANDLE h, Args &a) {
         CPopErrorStack(h, a.slot(0, int32_t(kAreaBytes / sizeof(CgiErrorEntry))), a.p(1), a.p(2));
     }},
    {"C_InterpItem",
     [](CGIHANDLE h, Args &a) {
         uint8_t *header = a.p(0);
         const uint32_t length = static_cast<uint32_t>(a.in.count(0, kDataBytes));
         std::memcpy(header + 4, &length, sizeof length);
         C_InterpItem(h, header, a.data());
     }},
    // Counts inside integer slots.
    {"C_MFElemList", [](CGIHANDLE h, Args &a) { C_MFElemList(h, a.slot(0, int32_t(kDataBytes / 16)), a.data()); }},
    {"C_PolySpline", [](CGIHANDLE h, Args &a) { C_PolySpline(h, a.slot(0, int32_t(kDataBytes / 16)), a.data()); }},
    {"C_PolyBezier",
     [](CGIHANDLE h, Args &a) { C_PolyBezier(h, a.slot(0, int32_t(kDataBytes / 16)), a.data(), a.p(1)); }},
    {"C_SharpPolyBezier",
     [](CGIHANDLE h, Args &a) {
         C_SharpPolyBezier(h, a.slot(0, int32_t(kDataBytes / 16)), a.data(), a.p(1), a.p(2));
     }},
    {"C_SetGradientDescription",
     [](CGIHANDLE h, Args &a) {
         // n positions (reals) and n + 1 colours.
         C_SetGradientDescription(h, a.p(0), a.slot(1, 64), a.data(), a.data(64 * 8));
     }},
    {"C_SetCharMap",
     [](CGIHANDLE h, Args &a) {
         C_SetCharMap(h, a.u(), a.u(), a.in.u16(), a.slot(0, int32_t(kDataBytes / 2)), a.data());
     }},
    {"C_SetFontWidths",
     [](CGIHANDLE h, Args &a) { C_SetFontWidths(h, a.p(0), a.in.u16(), a.slot(1, int32_t(kDataBytes / 8)), a.data()); }},
    {"CGDP",
     [](CGIHANDLE h, Args &a) {
         // The points in the data area's first half, the data record in
         // the second.
         const auto length = static_cast<int16_t>(a.in.count(-2, kDataBytes / 2));
         CGDP(h, a.p(0), a.slot(1, int32_t(kDataBytes / 2 / 16)), a.data(), length, a.data(kDataBytes / 2));
     }},
    {"CNUB",
     [](CGIHANDLE h, Args &a) {
         // n points and n + order knots, each list in an eighth of the area.
         CNUB(h, a.slot(0, 16), a.slot(1, 64), a.data(), a.data(kDataBytes / 8), a.p(2), a.p(3));
     }},
    {"CNURB",
     [](CGIHANDLE h, Args &a) {
         CNURB(h, a.slot(0, 16), a.slot(1, 64), a.data(), a.data(kDataBytes / 8), a.p(2), a.p(3),
               a.data(kDataBytes / 4));
     }},
    {"CSetHatchStyleDef",
     [](CGIHANDLE h, Args &a) {
         // n directions, gaps, offsets and counts, m line records: each list
         // in an eighth of the area.
         CSetHatchStyleDef(h, a.p(0), a.slot(1, 16), a.data(), a.data(kDataBytes / 8), a.data(kDataBytes / 4),
                           a.slot(2, 8), a.data(3 * kDataBytes / 8), a.data(kDataBytes / 2));
     }},
    {"CSetColrCalibration",
     [](CGIHANDLE h, Args &a) {
         // Tables of 2n values and m colours with 3m reals, each list in an
         // eighth of the area.
         CSetColrCalibration(h, a.p(0), a.p(1), a.p(2), a.p(3), a.p(4), a.p(5), a.slot(6, 32), a.data(),
                             a.data(kDataBytes / 8), a.data(kDataBytes / 4), a.slot(7, 16),
                             a.data(3 * kDataBytes / 8), a.data(kDataBytes / 2));
     }},
    // Colour data: nx by ny cells of up to 32 bits each, or their address.
    {"CCellArray",
     [](CGIHANDLE h, Args &a) {
         int32_t precision = static_cast<int32_t>(a.in.count(0, 32));
         if ((a.in.u8() & 1) != 0) precision = precision == 0 ? -32768 : -precision;
         uint8_t *slot = a.p(2);
         std::memcpy(slot, &precision, sizeof precision);
         uint8_t *dims = a.p(1);
         const int32_t nx = a.in.count(0, 64), ny = a.in.count(0, 64);
         std::memcpy(dims, &nx, sizeof nx);
         std::memcpy(dims + 4, &ny, sizeof ny);
         CCellArray(h, a.p(0), dims, slot, a.e(), a.data());
     }},
    {"CSetPatTable",
     [](CGIHANDLE h, Args &a) {
         int32_t precision = static_cast<int32_t>(a.in.count(0, 32));
         if ((a.in.u8() & 1) != 0) precision = precision == 0 ? -32768 : -precision;
         uint8_t *slot = a.p(3);
         std::memcpy(slot, &precision, sizeof precision);
         CSetPatTable(h, a.p(0), a.slot(1, 64), a.slot(2, 64), slot, a.data());
     }},
    {"CPelArray",
     [](CGIHANDLE h, Args &a) {
         int32_t bits = static_cast<int32_t>(a.in.count(0, 32));
         if ((a.in.u8() & 1) != 0) bits = -bits;
         uint8_t *size = a.p(1);
         const int32_t columns = a.in.count(0, 64), rows = a.in.count(0, 64);
         std::memcpy(size, &columns, sizeof columns);
         std::memcpy(size + 4, &rows, sizeof rows);
         uint8_t *bitsSlot = a.p(4);
         std::memcpy(bitsSlot, &bits, sizeof bits);
         CPelArray(h, a.p(0), size, a.p(2), a.e(), a.e(), a.p(3), a.e(), bitsSlot, a.data());
     }},
    // 3D primitives: 24-byte point slots.
    COUNTED(C_Marker3D, 24), COUNTED(C_Vertex3D, 24), COUNTED(C_Line3D, 24), COUNTED(C_PolySpline3D, 24),
    P2(C_Ellip3D), P1(C_CircArc3Pt3D), PPE(C_CadRay), P3(C_EllipArc3D), P3(C_Circ3D),
    {"C_VertexInd", [](CGIHANDLE h, Args &a) { C_VertexInd(h, static_cast<uint32_t>(a.n(kDataBytes / 4)), a.data()); }},
    {"C_Cvpoint3D", [](CGIHANDLE h, Args &a) { C_Cvpoint3D(h, static_cast<uint32_t>(a.n(kDataBytes / 24)), a.data()); }},
    {"C_Weights", [](CGIHANDLE h, Args &a) { C_Weights(h, static_cast<uint32_t>(a.n(kDataBytes / 8)), a.data()); }},
    {"C_NURB3D",
     [](CGIHANDLE h, Args &a) {
         // As CNURB, with 3D points.
         C_NURB3D(h, a.slot(0, 16), a.slot(1, 64), a.data(), a.data(kDataBytes / 8), a.p(2), a.p(3),
                  a.data(kDataBytes / 4));
     }},
};

#undef P1
#undef E1
#undef V0
#undef P2
#undef P3
#undef P4
#undef EP
#undef PE
#undef PPE
#undef PPPE
#undef S1
#undef ES
#undef PS
#undef EPP
#undef EE
#undef EEP
#undef EEPP
#undef COUNTED
#undef COUNTED_AFTER_P

constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

void interfaceCall(CGIHANDLE h, Input &in) {
    Args args{in};
    kCalls[in.u16() % kCallCount].call(h, args);
}

// ---------------------------------------------------------------------------
// Element records straight to the emulator's entries.

// Codes the dispatcher and the recording treat themselves.
constexpr uint32_t kDispatchCodes[] = {0x001, 0x002, 0x003, 0x004, 0x005, 0x007, 0x10D, 0x206, 0x3FA, 0x409,
                                       0x513, 0x520, 0x522, 0x5E3, 0x6FC, 0x8FE, 0x8FF, 0xF02};
constexpr size_t kMaxOperands = 512;

bool isInquiry(uint32_t code) {
    return code == CGI_EL_INQ_TEXT_EXTENT || code == CGI_EL_INQ_CURRENT_POSITION ||
           code == CGI_EL_INQ_INSERTED_OBJECT_EXTENT || code == CGI_EL_POP_ERROR_STACK;
}

// The colour data of a cell array or pattern table that carries them by
// address: a block of the size its counts give, or none when that is too
// large (a producer may hand over no data).
std::vector<uint8_t> colourData;

void feedRecord(CGIHANDLE h, Input &in) {
    const uint8_t source = in.u8();
    uint32_t code;
    switch (source % 4) {
    case 1: code = kDispatchCodes[in.u8() % (sizeof kDispatchCodes / sizeof kDispatchCodes[0])]; break;
    case 2: code = in.u32(); break;
    default: code = EmulFuncTable[in.u8() % kEmulFuncRows].code; break;
    }
    const size_t operands = in.u16() % (kMaxOperands + 1);
    const uint8_t flags = in.u8();
    const uint32_t lengthWord = (flags & 1) != 0 ? in.u32() : static_cast<uint32_t>(operands);
    const size_t size = CGI_ELEMENT_HEADER_SIZE + operands;

    // Exactly as long as the record, so that a read past it is caught; an
    // inquiry's buffer is the producer's element buffer, whose capacity its
    // reply may use.
    size_t room = size;
    if (isInquiry(code) && h != nullptr) room = std::max<size_t>(room, h->capacity);
    std::vector<uint8_t> buffer(room, 0);
    auto *element = reinterpret_cast<CgiElementBuffer *>(buffer.data());
    element->code = static_cast<int32_t>(code);
    element->length = lengthWord;
    element->instance = hEmulData;
    in.copy(buffer.data() + CGI_ELEMENT_HEADER_SIZE, operands);

    if (element->length <= operands) {
        if (const EmColourDataLayout *layout = EmColourDataLayoutOf(element)) {
            uint32_t bytes = 0;
            const bool sized = EmColourDataSize(element, *layout, &bytes) && bytes <= kDataBytes;
            colourData.assign(sized ? bytes : 0, 0x5A);
            if (sized) in.copy(colourData.data(), std::min<size_t>(bytes, in.u8()));
            CgiColourDataAddress address = sized && bytes != 0 ? colourData.data() : nullptr;
            std::memcpy(buffer.data() + layout->addressAt, &address, sizeof address);
        }
    }

    int32_t operation = CGI_OP_WRITE;
    switch ((flags >> 1) & 3) {
    case 2: operation = CGI_OP_VERSION; break;
    case 3: operation = static_cast<int16_t>(in.u16()); break;
    default: break;
    }
    if ((flags & 8) != 0) {
        dd_emul(operation, buffer.data(), static_cast<uint16_t>(size));
    } else {
        dd_emul32(0, operation, buffer.data(), static_cast<uint32_t>(size));
    }
}

// ---------------------------------------------------------------------------
// Other producers and rebinding.

constexpr int kMaxNestedCalls = 8;

// A nested filter adopting the emulator block (or naming another handle,
// which is refused), a few calls on it, and its end.
void nestedFilter(Input &in) {
    CGIHANDLE inner = C_OpenCGI();
    const uint32_t instance = (in.u8() & 7) == 0 ? in.u32() : hEmulData;
    C_Init(inner, 0, 0, 0, instance, &nestedDesc);
    for (int k = in.u8() % (kMaxNestedCalls + 1); k > 0; --k) interfaceCall(inner, in);
    C_Term(inner);
    C_CloseCGI(inner);
}

// A second producer asking for the emulator while the first has it.
void secondProducer(Input &in) {
    CGIHANDLE other = C_OpenCGI();
    C_Init(other, 0, 0, 0, 0, &desc);
    if ((in.u8() & 1) != 0) interfaceCall(other, in);
    C_Term(other);
    C_CloseCGI(other);
}

// How the producer is bound: 0 through the emulator, 1 directly; it is
// unbound the same way.
int16_t boundDirect = 0;

// The producer unbound and bound again, through the emulator or directly.
void rebind(CGIHANDLE h, Input &in) {
    C_Term2(h, boundDirect);
    boundDirect = (in.u8() & 3) == 0 ? 1 : 0;
    C_Init(h, 0, 0, boundDirect, 0, &desc);
}

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "emulator fuzz: %s\n", what);
    std::abort();
}

constexpr int kMaxActions = 512;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::snprintf(tempDirectory, sizeof tempDirectory, "/tmp/twem-emulator-fuzz-XXXXXX");
    if (mkdtemp(tempDirectory) == nullptr) fail("no temporary directory");
    std::atexit(&removeTempDirectory);
    nestedDesc.kind = CGI_DRIVER_NESTED;
    // The handle layer reports a failed allocation on the standard output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) fail("no /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t live = twemLiveBlocks();
    Input in(data, size);
    readDriver(in);
    const uint8_t failing = in.u8();
    const uint32_t failAt = failing >= 224 ? in.u16() : 0;
    fillScratch(in.u32());
    texts.clear();

    twemFailAllocation(failAt);
    CGIHANDLE h = C_OpenCGI();
    boundDirect = 0;
    C_Init(h, 0, 0, 0, 0, &desc);
    for (int action = 0; action < kMaxActions && !in.done(); ++action) {
        const uint8_t kind = in.u8() % 16;
        if (kind < 7 || kind == 15) {
            interfaceCall(h, in);
        } else if (kind < 12) {
            feedRecord(h, in);
        } else if (kind == 12) {
            nestedFilter(in);
        } else if (kind == 13) {
            secondProducer(in);
        } else {
            rebind(h, in);
        }
    }
    twemFailAllocation(0);
    C_Term2(h, boundDirect);
    C_CloseCGI(h);
    texts.clear();

    if (hEmulData != 0 || lpEmulData != nullptr) fail("an emulator block outlived its producers");
    if (twemLiveBlocks() != live) fail("memory blocks left behind");
    if (!tempDirectoryEmpty()) fail("a temporary file left behind");
    if (driver.closed < driver.opened) fail("an opened driver was never closed");
    return 0;
}
