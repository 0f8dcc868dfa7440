// BEGIN and END 3D OBJECT.  A driver that draws the object's kind gets the
// brackets and the primitives between them.  Otherwise the object is
// emulated: its points, indexes and attribute runs are collected while the
// 3D primitive handlers run, and END 3D OBJECT draws it, through the
// driver's 3D primitives when it draws 3D, or projected through the views.
// A rectangular mesh on a driver that draws 3D and indexed objects but not
// meshes is sent as an indexed object whose faces END 3D OBJECT adds.

#include "emulator/core/handler_table_internal.h"

#include <cstdint>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/curves/placement_internal.h"
#include "twem/context.h"
#include "twem/delimiters.h"
#include "twem/embuff.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/nurbs_surfaces.h"
#include "twem/objects3d.h"
#include "twem/projection.h"
#include "twem/views.h"

namespace {

constexpr uint32_t kKindAt = CGI_ELEMENT_HEADER_SIZE;

// Bits of the 3D object flags owned by the brackets.
constexpr uint32_t kOutline = kEmulObjectOutline;  // kinds 1 and 7
constexpr uint32_t kIndexedOutline = 0x2;          // kind 2
constexpr uint32_t kFaces = 0x4;                   // kind 3
constexpr uint32_t kIndexedFaces = 0x8;            // kind 4
constexpr uint32_t kByDriver3D = 0x10;             // drawn with the driver's 3D primitives
constexpr uint32_t kThroughViews = 0x20;           // projected through the views
constexpr uint32_t kMesh = 0x40;                   // kind 5
constexpr uint32_t kPolygonSet = 0x80;             // kind 6
constexpr uint32_t kOutlineKind7 = 0x800;
constexpr uint32_t kSurface = 0x8000;              // kind 8
constexpr uint32_t kCone = kEmulObjectCone;        // kind 9
static_assert((kByDriver3D | kThroughViews) == kEmulObjectEmulated, "emulated object bits");
static_assert((kIndexedOutline | kIndexedFaces) == kEmulObjectIndexed, "indexed object bits");

// The driver functions asked about each kind.
constexpr int32_t kAskFaces = 81;
constexpr int32_t kAskIndexedFaces = 82;
constexpr int32_t kAskOutline = 83;
constexpr int32_t kAskIndexedOutline = 84;
constexpr int32_t kAskMesh = 86;
constexpr int32_t kAskPolygonSet = 93;

// Output modes of the object's outline and faces.
constexpr uint32_t kFaceMode = EM_POLY_WIDE_TEST | EM_POLY_CLOSED | EM_POLY_RUN_EDGES;             // 22
constexpr uint32_t kOpenFaceMode = EM_POLY_WIDE_TEST | EM_POLY_OPEN | EM_POLY_RUN_EDGES;           // 26
constexpr uint32_t kSetMode = EM_POLY_WIDE_TEST | EM_POLY_CLOSED | EM_POLY_RUN_EDGES | EM_POLY_AREA; // 23
static_assert(kFaceMode == 22 && kOpenFaceMode == 26 && kSetMode == 23, "object output modes");

// The kinds whose bits are set by the answer of one question.
struct KindRow {
    uint16_t kind;
    int32_t ask;          // 0: always emulated, through the views
    uint32_t bits;
};
constexpr KindRow kKinds[] = {
    {1, kAskOutline, kOutline},
    {7, kAskOutline, kOutline | kOutlineKind7},
    {2, kAskIndexedOutline, kIndexedOutline},
    {3, kAskFaces, kFaces},
    {4, kAskIndexedFaces, kIndexedFaces},
    {5, kAskMesh, kMesh},
    {6, kAskPolygonSet, kPolygonSet},
    {8, 0, kSurface},
    {9, 0, kCone},
};

EmulData *handlerFrame(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || EmStoredInList(element, kEmPlaceStructure)) return nullptr;
    return e;
}

void emptyObjectBuffers(EmulData *e, bool withWork) {
    ResetBuff(&e->pointBuffers[EmIndexBuff]);
    ResetBuff(&e->pointBuffers[EmObjectBuff]);
    ResetBuff(&e->pointBuffers[EmAttrRunBuff]);
    ResetBuff(&e->pointBuffers[EmFaceBuff]);
    if (withWork) ResetBuff(&e->pointBuffers[EmWorkBuff]);
}

// The collected outline of kinds 1 and 7 or the polygon set of kind 6,
// with the attribute runs when they cover its points exactly.
void drawRuns(EmulData *e, EmBuff &points, uint32_t mode) {
    EmBuff &runs = e->pointBuffers[EmAttrRunBuff];
    const EmAttrRun *verified = VerifyAtts(points.count, &runs);
    EmulPoly(&points, mode, verified, verified != nullptr ? runs.count : 0);
}

// Draws the emulated object by the first kind bit that is set, and clears it.
void drawEmulated(EmulData *e) {
    uint32_t &flags = e->flags3D.objectFlags;
    if ((flags & kOutline) != 0) {
        EmBuff &object = e->pointBuffers[EmObjectBuff];
        EmBuff &arcs = e->pointBuffers[EmIndexBuff];
        const uint32_t mode = 18 | ((flags & kOutlineKind7) != 0 ? EM_POLY_CLOSED : EM_POLY_OPEN);
        if (arcs.count > 0) {
            MergeArcs(&object, &arcs, &e->pointBuffers[EmAttrRunBuff]);
            drawRuns(e, e->pointBuffers[EmWorkBuff], mode);
        } else {
            drawRuns(e, object, mode);
        }
        flags &= ~(kOutline | kOutlineKind7);
    } else if ((flags & kIndexedOutline) != 0) {
        SendIFaces(kOpenFaceMode);
        flags &= ~kIndexedOutline;
    } else if ((flags & kFaces) != 0) {
        SendFaces(&e->pointBuffers[EmObjectBuff], kFaceMode);
        flags &= ~kFaces;
    } else if ((flags & kIndexedFaces) != 0) {
        SendIFaces(kFaceMode);
        flags &= ~kIndexedFaces;
    } else if ((flags & kMesh) != 0) {
        EmulateRectMesh(0);
        flags &= ~kMesh;
    } else if ((flags & kPolygonSet) != 0) {
        drawRuns(e, e->pointBuffers[EmObjectBuff], kSetMode);
        flags &= ~kPolygonSet;
    } else if ((flags & kSurface) != 0) {
        em_NurbsSurface();
        flags &= ~kSurface;
    } else if ((flags & kCone) != 0) {
        em_EllipCone();
        flags &= ~kCone;
    }
}

}  // namespace

extern "C" {

CgiElementBuffer *emd_beg3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    // A record too short for its kind opens nothing and is not sent on.
    if (!elementHolds(element, kKindAt + 2)) {
        if (e->producer != nullptr) CPushError(e->producer, 0, CGI_ERR_BAD_OPERAND);
        return element;
    }
    const auto kind = operandAt<uint16_t>(element, kKindAt);
    uint32_t &flags = e->flags3D.objectFlags;
    const bool driver3D = e->flags3D.driverDoes3D != 0;
    bool meshAsIndexed = false;
    for (const KindRow &row : kKinds) {
        if (row.kind != kind) continue;
        if (row.ask == 0) {
            // A surface starts from an empty record, which its elements fill.
            if (row.bits == kSurface) std::memset(&e->surface, 0, sizeof e->surface);
            flags |= row.bits | kThroughViews;
        } else if (!driver3D) {
            flags |= row.bits | kThroughViews;
        } else if (Emulate(row.ask) != 0) {
            // A mesh on a driver that takes indexed objects goes to it as one.
            if (row.bits == kMesh && Emulate(kAskIndexedFaces) == 0) {
                if (e->second != nullptr) C_BeginObject3D(e->second, 4);
                flags |= kMesh;
                meshAsIndexed = true;
            } else {
                flags |= row.bits | kByDriver3D;
            }
        } else if ((row.bits & kOutline) != 0) {
            flags |= row.bits;
        }
        break;
    }
    if ((flags & kEmulObjectEmulated) != 0)
        emptyObjectBuffers(e, true);
    else if (!meshAsIndexed && e->second != nullptr)
        C_BeginObject3D(e->second, static_cast<int16_t>(kind));
    return element;
}

CgiElementBuffer *emd_end3d(CgiElementBuffer *element) {
    EmulData *e = handlerFrame(element);
    if (e == nullptr) return element;
    uint32_t &flags = e->flags3D.objectFlags;
    if ((flags & kEmulObjectEmulated) != 0) {
        drawEmulated(e);
        emptyObjectBuffers(e, false);
        flags &= ~kEmulObjectEmulated;
    } else if ((flags & kMesh) != 0) {
        EmulateRectMesh(1);
        if (e->second != nullptr) C_EndObject3D(e->second);
        flags &= ~kMesh;
    } else if (e->second != nullptr) {
        C_EndObject3D(e->second);
    }
    flags &= ~kOutline;
    return element;
}

}  // extern "C"
