// The further state elements of the library's own extensions: rectangular
// mesh and 3D object attributes, NURBS surface attributes, parameters and
// rulings, silhouette edge mode, show text, font widths, character maps,
// colour names and drop shadows.  Where the emulator draws the feature
// itself (meshes, objects through the views, every NURBS surface) the
// handler keeps the values for it and sends nothing; otherwise the operands
// are converted for the second context and sent to the driver.
//
// Every count an element carries is checked against the element's operand
// length before anything is read: a count the operands do not hold pushes
// error 305 and the element does nothing, as does a count of widths or map
// codes above what the driver's 16-bit count can tell.  A count of 0 sends
// an empty list, without an allocation.

#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/records_3d_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "encoding/context_internal.h"
#include "twem/colour.h"
#include "twem/context.h"
#include "twem/convert.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/private_attributes.h"

namespace {

constexpr uint32_t kOperands = CGI_ELEMENT_HEADER_SIZE;

// Support words asked here that the support header does not name.
constexpr int32_t kRectMeshWord = 86;   // function: rectangular meshes
constexpr int32_t kShowTextWord = 99;   // the driver takes SHOW TEXT

// Operand layouts, from the record's start.
constexpr uint32_t kRectMeshBytes = 12;             // two i32 counts, two u16 flags
constexpr uint32_t kRulingsBytes = 8;
constexpr uint32_t kSurfaceAttributesBytes = 14;  // two i32 counts, three u16 flags
constexpr uint32_t kKnotsAt = kOperands + 32;      // after the direction, order, range and knot count
constexpr uint32_t kFontWidthsAt = kOperands + 16;  // after i32 index, u16 code, 2 bytes, i32 n, 4 bytes
constexpr uint32_t kFontWidthsCountAt = kOperands + 8;
constexpr uint32_t kColourNameAt = kOperands + 12;  // after i32, i32, u32 string length
constexpr uint32_t kCharMapCountAt = kOperands + 12;
constexpr uint32_t kCharMapCodesAt = kOperands + 16;
constexpr uint32_t kDropShadowBytes = 88;
// The driver reads the count of widths and of map codes in 16 bits.
constexpr int32_t kMostListed = INT16_MAX;

// One drop shadow record as the element carries it.
struct DropShadowOperands {
    uint16_t firstMode;
    uint8_t reserved0[2];
    CgiColrSpec8 colour;
    uint32_t index;
    double vdc[2];
    double reals[2];
    uint16_t secondMode;
    uint8_t reserved1[6];
    double moreReals[2];
};
static_assert(sizeof(DropShadowOperands) == kDropShadowBytes && offsetof(DropShadowOperands, colour) == 4 &&
                  offsetof(DropShadowOperands, index) == 28 && offsetof(DropShadowOperands, vdc) == 32 &&
                  offsetof(DropShadowOperands, reals) == 48 && offsetof(DropShadowOperands, secondMode) == 64 &&
                  offsetof(DropShadowOperands, moreReals) == 72,
              "drop shadow operands");

// The same drop shadow record as the second context takes it.
struct DropShadowSlots {
    int16_t firstMode;
    uint8_t reserved0[2];
    CgiColrSpec colour;
    CgiIntSlot index;
    uint8_t reserved1[4];
    CgiRealSlot vdc[2];
    CgiRealSlot reals[2];
    int16_t secondMode;
    uint8_t reserved2[6];
    CgiRealSlot moreReals[2];
};
static_assert(sizeof(DropShadowSlots) == 104 && offsetof(DropShadowSlots, colour) == 4 &&
                  offsetof(DropShadowSlots, index) == 40 && offsetof(DropShadowSlots, vdc) == 48 &&
                  offsetof(DropShadowSlots, reals) == 64 && offsetof(DropShadowSlots, secondMode) == 80 &&
                  offsetof(DropShadowSlots, moreReals) == 88,
              "drop shadow slots");

void pushError(const EmulData *e, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, 0, error);
}

// The emulator block for a further state element that holds `bytes` of
// operands and is not kept in a list instead.
EmulData *furtherOperands(CgiElementBuffer *element, uint32_t bytes) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, bytes);
    if (e == nullptr || EmStoredInList(element, kEmPlaceMost)) return nullptr;
    return e;
}

// Whether the element holds n items of `size` bytes from `at` on; a count
// it does not hold pushes error 305.
bool holdsItems(const EmulData *e, const CgiElementBuffer *element, uint32_t at, uint64_t n, uint32_t size) {
    if (elementHolds(element, static_cast<uint32_t>(at)) && n * size <= element->length + uint64_t{kOperands} - at)
        return true;
    pushError(e, CGI_ERR_BAD_OPERAND);
    return false;
}

// A block of n items of T for the second context: null with no error for
// n = 0, null with error 300 when it cannot be had.
template <typename T>
T *slotBlock(const EmulData *e, uint32_t n, bool &failed) {
    failed = false;
    if (n == 0) return nullptr;
    if (uint64_t{n} * sizeof(T) > UINT32_MAX) {
        failed = true;
        pushError(e, CGI_ERR_NO_MEMORY);
        return nullptr;
    }
    auto *block = static_cast<T *>(qorPtrGlobalAlloc(static_cast<uint32_t>(n * sizeof(T))));
    if (block == nullptr) {
        failed = true;
        pushError(e, CGI_ERR_NO_MEMORY);
    }
    return block;
}

// The n items of `size` bytes that a width or code list holds from `at`
// on, and the block of n slots they are copied to for the driver (null for
// n = 0).  False, with nothing allocated, for a count that is negative,
// above the driver's 16-bit count, not held by the operands (error 305),
// or for a block that cannot be had (error 300).
template <typename T>
bool listedItems(const EmulData *e, const CgiElementBuffer *element, int32_t n, uint32_t at, uint32_t size,
                 uint32_t &count, T *&block) {
    if (n < 0 || n > kMostListed) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return false;
    }
    count = static_cast<uint32_t>(n);
    if (!holdsItems(e, element, at, count, size)) return false;
    bool failed = false;
    block = slotBlock<T>(e, count, failed);
    return !failed;
}

void freeBlock(void *block) {
    if (block != nullptr) qorPtrGlobalFree(block);
}

bool driverTakes3D(const EmulData *e) { return e->flags3D.driverDoes3D != 0; }

// A count of the element as the emulator keeps it: a negative one is none.
uint32_t keptCount(int32_t count) { return count < 0 ? 0 : static_cast<uint32_t>(count); }

}  // namespace

extern "C" {

CgiElementBuffer *emds_rmat(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kRectMeshBytes);
    if (e == nullptr) return element;
    const int32_t first = operandAt<int32_t>(element, kOperands);
    const int32_t second = operandAt<int32_t>(element, kOperands + 4);
    const uint16_t firstFlag = operandAt<uint16_t>(element, kOperands + 8);
    const uint16_t secondFlag = operandAt<uint16_t>(element, kOperands + 10);
    if (Emulate(kRectMeshWord) != 0) {
        e->rectMesh.rows = keptCount(first);
        e->rectMesh.perRow = keptCount(second);
        e->rectMesh.firstClosed = firstFlag == 1 ? 1 : 0;
        e->rectMesh.secondClosed = secondFlag == 1 ? 1 : 0;
        return element;
    }
    if (e->second == nullptr) return element;
    CgiIntSlot a{}, b{};
    _CLONG_to_Cint(e->second, &a, first);
    _CLONG_to_Cint(e->second, &b, second);
    C_SetRectMeshAttrs(e->second, &a, &b, static_cast<int16_t>(firstFlag), static_cast<int16_t>(secondFlag));
    return element;
}

// Kind 3 gives the attribute runs of the object outline that follows:
// appended as they stand for the emulator's views, or sent with their line
// widths converted to a driver that draws 3D.  Other kinds do nothing.
CgiElementBuffer *emds_objat(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kEmObjectAttrRunsAt - kOperands);
    if (e == nullptr) return element;
    const uint16_t kind = operandAt<uint16_t>(element, kOperands);
    if (kind != kEmObjectAttrKindRuns) return element;
    const uint32_t n = operandAt<uint32_t>(element, kEmObjectAttrCountAt);
    if (!holdsItems(e, element, kEmObjectAttrRunsAt, n, sizeof(EmAttrRun))) return element;
    if (!driverTakes3D(e)) {
        if (n != 0)
            EmBuffData(&e->pointBuffers[EmAttrRunBuff], elementBytes(element) + kEmObjectAttrRunsAt, n,
                       sizeof(EmAttrRun), EMBUFF_APPEND);
        return element;
    }
    if (e->second == nullptr) return element;
    bool failed = false;
    auto *runs = slotBlock<EmAttrRun>(e, n, failed);
    if (failed) return element;
    if (n != 0) std::memcpy(runs, elementBytes(element) + kEmObjectAttrRunsAt, n * sizeof(EmAttrRun));
    for (uint32_t i = 0; i < n; ++i) {
        const double width = runs[i].width;
        CgiRealSlot slot{};
        _CDOUBLE_to_Cvdc(e->second, &slot, width);
        static_assert(sizeof slot == sizeof runs[i].width, "a line width slot takes the width's place");
        std::memcpy(&runs[i].width, &slot, sizeof slot);
    }
    C_SetObjectAttributes(e->second, static_cast<int16_t>(kind), n, runs);
    freeBlock(runs);
    return element;
}

// The rulings the emulator draws a surface with, each at least 2.
CgiElementBuffer *emds_ruls(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kRulingsBytes);
    if (e == nullptr) return element;
    const int32_t u = operandAt<int32_t>(element, kOperands);
    const int32_t v = operandAt<int32_t>(element, kOperands + 4);
    e->rulings.u = u < 2 ? 2 : static_cast<uint32_t>(u);
    e->rulings.v = v < 2 ? 2 : static_cast<uint32_t>(v);
    return element;
}

// The counts and flags of the NURBS surface that follows, never sent: the
// surface is always drawn by the emulator.  Negative counts, or counts whose
// product a 32-bit count cannot hold, are refused and change nothing.
CgiElementBuffer *emds_sfat(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kSurfaceAttributesBytes);
    if (e == nullptr) return element;
    const int32_t u = operandAt<int32_t>(element, kOperands);
    const int32_t v = operandAt<int32_t>(element, kOperands + 4);
    const uint64_t expected = static_cast<uint64_t>(u < 0 ? 0 : u) * static_cast<uint64_t>(v < 0 ? 0 : v);
    if (u < 0 || v < 0 || expected > UINT32_MAX) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return element;
    }
    EmNurbsSurface &surface = e->surface;
    surface.expectedCount = static_cast<uint32_t>(expected);
    surface.points = nullptr;
    surface.uCount = static_cast<uint32_t>(u);
    surface.vCount = static_cast<uint32_t>(v);
    surface.uClosed = operandAt<uint16_t>(element, kOperands + 8) == 1 ? 1 : 0;
    surface.vClosed = operandAt<uint16_t>(element, kOperands + 10) == 1 ? 1 : 0;
    surface.rational = operandAt<uint16_t>(element, kOperands + 12);
    return element;
}

// The order, parameter range and knots of one direction of the surface
// (0 u, any other value v).  The knots go to the index buffer, which both
// directions share; the direction keeps their position there, which stays
// good when a later append moves the buffer's storage.  A negative order,
// a knot count the operands do not hold, or knots that cannot be kept leave
// the direction as it was.
CgiElementBuffer *emds_cspm(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kKnotsAt - kOperands);
    if (e == nullptr) return element;
    const int32_t order = operandAt<int32_t>(element, kOperands + 4);
    const uint32_t k = operandAt<uint32_t>(element, kOperands + 24);
    if (order < 0) {
        pushError(e, CGI_ERR_BAD_OPERAND);
        return element;
    }
    if (!holdsItems(e, element, kKnotsAt, k, sizeof(double))) return element;
    uint32_t start = 0;
    if (k != 0) {
        EmBuff &knots = e->pointBuffers[EmIndexBuff];
        // The knots start on a whole f64 of the buffer.
        const uint32_t misaligned = knots.used % sizeof(double);
        if (misaligned != 0 && EmBuffData(&knots, nullptr, 1, sizeof(double) - misaligned, EMBUFF_APPEND) == 0)
            return element;
        start = knots.used / sizeof(double);
        if (EmBuffData(&knots, elementBytes(element) + kKnotsAt, k, sizeof(double), EMBUFF_APPEND) == 0)
            return element;
    }
    EmSurfaceDirection &direction = operandAt<uint16_t>(element, kOperands) == 0 ? e->surface.u : e->surface.v;
    direction.order = static_cast<uint32_t>(order);
    direction.minimum = operandAt<double>(element, kOperands + 8);
    direction.maximum = operandAt<double>(element, kOperands + 16);
    direction.knotCount = k;
    direction.knotStart = start;
    return element;
}

// Kept in segments, never drawn or sent.
CgiElementBuffer *emds_silm(CgiElementBuffer *element) {
    furtherOperands(element, 0);
    return element;
}

// Flag 1 shows text, any other value hides it from the restricted and
// appended text; the driver hears of it only when it takes the element.
CgiElementBuffer *emds_shtx(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, 2);
    if (e == nullptr) return element;
    const uint16_t flag = operandAt<uint16_t>(element, kOperands);
    e->showText = flag == 1 ? 1 : 0;
    if (e->second == nullptr || e->second->support == nullptr || e->second->support->word[kShowTextWord] == 0)
        return element;
    CSetShowText(e->second, static_cast<int16_t>(flag));
    return element;
}

CgiElementBuffer *emds_fw(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kFontWidthsAt - kOperands);
    if (e == nullptr || e->second == nullptr) return element;
    const int32_t n = operandAt<int32_t>(element, kFontWidthsCountAt);
    uint32_t count = 0;
    CgiRealSlot *widths = nullptr;
    if (!listedItems(e, element, n, kFontWidthsAt, sizeof(double), count, widths)) return element;
    for (uint32_t i = 0; i < count; ++i)
        _CDOUBLE_to_Cvdc(e->second, &widths[i], operandAt<double>(element, kFontWidthsAt + 8 * i));
    CgiIntSlot index{}, slots{};
    _CLONG_to_Cix(e->second, &index, operandAt<int32_t>(element, kOperands));
    _CLONG_to_Cint(e->second, &slots, n);
    C_SetFontWidths(e->second, &index, operandAt<uint16_t>(element, kOperands + 4), &slots, widths);
    freeBlock(widths);
    return element;
}

CgiElementBuffer *emds_fwi(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, 4);
    if (e == nullptr || e->second == nullptr) return element;
    CgiIntSlot index{};
    _CLONG_to_Cix(e->second, &index, operandAt<int32_t>(element, kOperands));
    C_SetFontWidthsIndex(e->second, &index);
    return element;
}

// The name is as long as the first value says, but never longer than the
// string the element holds.
CgiElementBuffer *emds_cnm(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kColourNameAt - kOperands);
    if (e == nullptr || e->second == nullptr) return element;
    const int32_t first = operandAt<int32_t>(element, kOperands);
    const int32_t second = operandAt<int32_t>(element, kOperands + 4);
    uint64_t bytes = first < 0 ? 0 : static_cast<uint64_t>(first);
    const uint32_t stringLength = operandAt<uint32_t>(element, kOperands + 8);
    const uint64_t held = element->length + uint64_t{kOperands} - kColourNameAt;
    if (bytes > stringLength) bytes = stringLength;
    if (bytes > held) bytes = held;
    auto *name = static_cast<char *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes + 1)));
    if (name == nullptr) {
        pushError(e, CGI_ERR_NO_MEMORY);
        return element;
    }
    std::memcpy(name, elementBytes(element) + kColourNameAt, bytes);
    name[bytes] = '\0';
    CgiIntSlot a{}, b{};
    _CLONG_to_Cint(e->second, &a, first);
    _CLONG_to_Cint(e->second, &b, second);
    C_SetColorName(e->second, &a, &b, name);
    freeBlock(name);
    return element;
}

CgiElementBuffer *emds_chmp(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, kCharMapCodesAt - kOperands);
    if (e == nullptr || e->second == nullptr) return element;
    const int32_t n = operandAt<int32_t>(element, kCharMapCountAt);
    uint32_t count = 0;
    uint16_t *codes = nullptr;
    if (!listedItems(e, element, n, kCharMapCodesAt, sizeof(uint16_t), count, codes)) return element;
    if (count != 0) std::memcpy(codes, elementBytes(element) + kCharMapCodesAt, count * sizeof(uint16_t));
    CgiIntSlot slots{};
    _CLONG_to_Cint(e->second, &slots, n);
    C_SetCharMap(e->second, operandAt<uint32_t>(element, kOperands), operandAt<uint32_t>(element, kOperands + 4),
                 operandAt<uint16_t>(element, kOperands + 8), &slots, codes);
    freeBlock(codes);
    return element;
}

CgiElementBuffer *emds_chmpi(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, 4);
    if (e == nullptr || e->second == nullptr) return element;
    C_SetCharMapIndex(e->second, operandAt<uint32_t>(element, kOperands));
    return element;
}

CgiElementBuffer *emds_dsm(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, 2);
    if (e == nullptr || e->second == nullptr) return element;
    C_SetDropShadowMode(e->second, operandAt<int16_t>(element, kOperands));
    return element;
}

// As many whole drop shadow records as the operands hold, at most as many as a
// signed 16-bit count can tell.
CgiElementBuffer *emds_dssp(CgiElementBuffer *element) {
    EmulData *e = furtherOperands(element, 0);
    if (e == nullptr || e->second == nullptr) return element;
    uint32_t n = element->length / kDropShadowBytes;
    if (n > INT16_MAX) n = INT16_MAX;
    bool failed = false;
    auto *specs = slotBlock<DropShadowSlots>(e, n, failed);
    if (failed) return element;
    for (uint32_t i = 0; i < n; ++i) {
        const auto in = operandAt<DropShadowOperands>(element, kOperands + kDropShadowBytes * i);
        DropShadowSlots &out = specs[i];
        out = DropShadowSlots{};
        out.firstMode = static_cast<int16_t>(in.firstMode);
        VcotoCco(&in.colour, &out.colour);
        _CLONG_to_Cix(e->second, &out.index, static_cast<int32_t>(in.index));
        for (int k = 0; k < 2; ++k) {
            _CDOUBLE_to_Cvdc(e->second, &out.vdc[k], in.vdc[k]);
            _CDOUBLE_to_Creal(e->second, &out.reals[k], in.reals[k]);
            _CDOUBLE_to_Creal(e->second, &out.moreReals[k], in.moreReals[k]);
        }
        out.secondMode = static_cast<int16_t>(in.secondMode);
    }
    C_SetDropShadowSpecs(e->second, static_cast<int16_t>(n), specs);
    freeBlock(specs);
    return element;
}

}  // extern "C"
