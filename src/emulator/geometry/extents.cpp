// The extent pass of a buffered picture: each recorded element grows the
// picture's 3D box (or the box of the segment being defined) by the points
// it draws, placed by the pass's own modelling transforms, extrusion, line
// width and marker size; copies of segments add the copied segment's box,
// or wait for it until END PICTURE; each picture's box is queued for the
// replay.
//
// The pass keeps its own copy of that state, started from the emulator's
// at the pass's start.  The emulator's transform stack, attribute records
// and extrusion stay as the pass found them: the replay starts from them,
// and runs every element's handler again from there.

#include "twem/extents.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/records_3d_internal.h"
#include "emulator/geometry/extents_internal.h"
#include "emulator/handlers/transformation_internal.h"
#include "twem/arcs3d.h"
#include "twem/context.h"
#include "twem/ellipses3d.h"
#include "twem/emulator.h"
#include "twem/errors.h"
#include "twem/memory.h"
#include "twem/projection.h"
#include "twem/support.h"
#include "twem/vecmath.h"

namespace {

constexpr uint32_t kOperands = CGI_ELEMENT_HEADER_SIZE;
constexpr uint32_t kPointBytes = sizeof(Vfvpoint3D);
constexpr uint32_t kPoint2DBytes = sizeof(Vfvpoint);
constexpr double kFlatteningStep = 0.2;

// The final flag of APPEND TEXT and BLOCK TEXT.
constexpr uint32_t kFinalFlagAt = kOperands;
constexpr uint32_t kAttributeRunBytes = sizeof(EmAttrRun);

// Points of a point-list element: as many whole records as its operands
// hold.
uint32_t pointCount(const CgiElementBuffer *element) { return element->length / kPointBytes; }

Vfvpoint3D *pointsAt(CgiElementBuffer *element, uint32_t offset) {
    return reinterpret_cast<Vfvpoint3D *>(elementBytes(element) + offset);
}

bool holds(const CgiElementBuffer *element, uint64_t end) {
    return end <= UINT32_MAX && elementHolds(element, static_cast<uint32_t>(end));
}

void setEmpty(EmExtentBox &box) {
    box = EmExtentBox{};
    box.minimum.x = box.minimum.y = box.minimum.z = EM_EXTENT_EMPTY;
    box.maximum.x = box.maximum.y = box.maximum.z = -EM_EXTENT_EMPTY;
}

bool holdsNothing(const EmExtentBox &box) {
    return !(box.minimum.x <= box.maximum.x && box.minimum.y <= box.maximum.y && box.minimum.z <= box.maximum.z);
}

void grow(EmExtentBox &box, const Vfvpoint3D &p) {
    box.minimum.x = std::min(box.minimum.x, p.x);
    box.minimum.y = std::min(box.minimum.y, p.y);
    box.minimum.z = std::min(box.minimum.z, p.z);
    box.maximum.x = std::max(box.maximum.x, p.x);
    box.maximum.y = std::max(box.maximum.y, p.y);
    box.maximum.z = std::max(box.maximum.z, p.z);
}

void pushError(const EmulData *e, int32_t code, int16_t error) {
    if (e->producer != nullptr) CPushError(e->producer, static_cast<int16_t>(code), error);
}

// The eight corners of a box.  Two opposite corners alone do not bound a
// box that is turned, so a copied segment's box is carried by all eight.
void cornersOf(const EmExtentBox &box, Vfvpoint3D (&corners)[8]) {
    for (int k = 0; k < 8; ++k) {
        corners[k] = Vfvpoint3D{};
        corners[k].x = (k & 1) ? box.maximum.x : box.minimum.x;
        corners[k].y = (k & 2) ? box.maximum.y : box.minimum.y;
        corners[k].z = (k & 4) ? box.maximum.z : box.minimum.z;
    }
}

// A record of a pass list, allocated for its node: null, with error 300
// on the producer's context, when it cannot be had.
EmSegExtentRec *newRecord(const EmulData *e, int32_t code) {
    auto *record = static_cast<EmSegExtentRec *>(qorPtrGlobalAlloc(sizeof(EmSegExtentRec)));
    if (record == nullptr) reportNoMemory(e, code);
    return record;
}

// Appends a record the list then owns; false, the record freed and error
// 300 pushed, when no node could be had.
bool appendRecord(const EmulData *e, QorList &list, EmSegExtentRec *record, int32_t code) {
    const uint32_t before = list.count;
    qorListAppend(&list, EM_EXTENT_NODE, sizeof *record, record);
    if (list.count != before) return true;
    qorPtrGlobalFree(record);
    reportNoMemory(e, code);
    return false;
}

// A list of waiting copies, made on first use.
QorList *newPendingList(const EmulData *e, int32_t code) {
    auto *list = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
    if (list == nullptr) {
        reportNoMemory(e, code);
        return nullptr;
    }
    qorListInitialize(list);
    return list;
}

void freePendingList(QorList *&list) {
    if (list == nullptr) return;
    qorListDestroy(list);
    qorPtrGlobalFree(list);
    list = nullptr;
}

// Removes the segment records for which `remove` holds, with the lists of
// copies they hold; the others keep their order.
template <typename Remove>
void removeRecords(QorList &list, Remove remove) {
    qorListMoveSelectTop(&list);
    for (uint32_t left = list.count; left > 0; --left) {
        auto *record = static_cast<EmSegExtentRec *>(qorListPeekSelectData(&list));
        if (record == nullptr || !remove(*record)) {
            qorListIncrementSelect(&list);
            continue;
        }
        freePendingList(record->pending);
        // The cursor goes back to the record before, or to the new top:
        // the walk goes on from the record after.
        const bool wasTop = list.select == list.top;
        qorListDestroySelect(&list);
        if (!wasTop) qorListIncrementSelect(&list);
    }
}

void destroyRecords(QorList &list) {
    removeRecords(list, [](const EmSegExtentRec &) { return true; });
}

// The four corners of the square of half side h about a point, in x and y
// at the point's z.
void squareCorners(const Vfvpoint3D &p, double h, Vfvpoint3D *out) {
    static constexpr double kSigns[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    for (int c = 0; c < 4; ++c) {
        out[c] = p;
        out[c].x += kSigns[c][0] * h;
        out[c].y += kSigns[c][1] * h;
    }
}

void pushNode(EmulExtents &x, uint16_t kind, const double *matrix, int16_t compose) {
    TranRecord record{};
    record.dim = TRAN_DIM_3D;
    record.kind = kind;
    std::memcpy(record.m, matrix, sizeof record.m);
    TranStackNewNode(&x.transforms, &record, 1, compose);
}

// A 3D transform element, pushed as the node its handler would push.
void pushTransform(EmulExtents &x, const CgiElementBuffer *element) {
    TranRecord record{};
    int16_t compose = 0;
    if (emulTransform3DNode(element, record, compose)) TranStackNewNode(&x.transforms, &record, 1, compose);
}

// Points at z = 0 from 2D records of the element, at the given offsets.
void addFlatCorners(CgiElementBuffer *element, std::initializer_list<uint32_t> offsets) {
    EmulData *e = lpEmulData;
    Vfvpoint3D points[3] = {};
    uint32_t n = 0;
    for (uint32_t at : offsets) {
        if (!holds(element, uint64_t{at} + 2 * sizeof(double))) return;
        points[n].x = operandAt<double>(element, at);
        points[n].y = operandAt<double>(element, at + sizeof(double));
        ++n;
    }
    AdjustExtent3D(n, points, &e->extents.box, 1);
}

void addRestrictedText(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    constexpr uint32_t kPointAt = kOperands + 2 * sizeof(double);
    if (!holds(element, kPointAt + 2 * sizeof(double))) return;
    const double dx = operandAt<double>(element, kOperands), dy = operandAt<double>(element, kOperands + 8);
    Vfvpoint3D points[2] = {};
    points[0].x = operandAt<double>(element, kPointAt);
    points[0].y = operandAt<double>(element, kPointAt + 8);
    points[1].x = points[0].x + dx;
    points[1].y = points[0].y + dy;
    AdjustExtent3D(2, points, &e->extents.box, 1);
}

// The points of an element through EmObjectBuff, the caller's record left
// as it came.
void addCopied(const Vfvpoint3D *points, uint32_t n) {
    EmulData *e = lpEmulData;
    EmBuff &buffer = e->pointBuffers[EmObjectBuff];
    if (n == 0) return;
    if (EmBuffData(&buffer, points, n, kPointBytes, EMBUFF_REPLACE) == 0) return;
    AdjustExtent3D(buffer.count, static_cast<Vfvpoint3D *>(buffer.data), &e->extents.box, 1);
}

// A flattened shape in EmObjectBuff, count points of it.
void addFlattened(int32_t count) {
    EmulData *e = lpEmulData;
    EmBuff &buffer = e->pointBuffers[EmObjectBuff];
    if (count <= 0 || buffer.data == nullptr) return;
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), buffer.count);
    AdjustExtent3D(n, static_cast<Vfvpoint3D *>(buffer.data), &e->extents.box, 1);
}

// COPY SEGMENT 3D: the copied segment's box under the copy's matrix and
// the transforms in force, or a copy that waits for the segment's box.
void copySegment(EmulData *e, CgiElementBuffer *element) {
    EmulExtents &x = e->extents;
    if (!holds(element, kEmCopy3DBytes)) return;
    const auto segment = operandAt<uint32_t>(element, kOperands);
    double m[16];
    std::memcpy(m, elementBytes(element) + kEmCopy3DMatrixAt, sizeof m);
    const uint32_t stacked = x.transforms.count;
    pushNode(x, TRAN_KIND_MATRIX, m, 1);
    const bool pushed = x.transforms.count != stacked;
    if ((e->flags3D.objectFlags & kEmulExtentSegment) != 0) x.current.hasExtent = 1;

    EmExtentBox found{};
    const int32_t state = GetSegmentExtent(segment, &found);
    if (state == 0 && !holdsNothing(found)) {
        Vfvpoint3D corners[8];
        cornersOf(found, corners);
        AdjustExtent3D(8, corners, &x.box, 1);
    } else if (state == 2) {
        const bool inSegment = (e->flags3D.objectFlags & kEmulExtentSegment) != 0;
        QorList *&list = inSegment ? x.current.pending : x.picturePending;
        if (list == nullptr) list = newPendingList(e, CGI_EL_COPY_SEGMENT_3D);
        EmSegExtentRec *copy = list != nullptr ? newRecord(e, CGI_EL_COPY_SEGMENT_3D) : nullptr;
        if (copy != nullptr) {
            *copy = EmSegExtentRec{};
            const TranNode *top = x.transforms.top;
            if (top != nullptr) {
                std::memcpy(copy->matrix, top->composite, sizeof copy->matrix);
            } else {
                MatEye4x4(copy->matrix);
            }
            copy->segment = segment;
            appendRecord(e, *list, copy, CGI_EL_COPY_SEGMENT_3D);
        }
    }
    if (pushed) TranStackPop(&x.transforms, nullptr);
}

void beginSegment(EmulData *e, const CgiElementBuffer *element) {
    EmulExtents &x = e->extents;
    if (!holds(element, kOperands + sizeof(uint32_t))) return;
    e->flags3D.objectFlags |= kEmulExtentSegment;
    freePendingList(x.current.pending);
    x.current = EmSegExtentRec{};
    x.current.segment = operandAt<uint32_t>(element, kOperands);
    x.current.global =
        (e->state & EMUL_STATE_METAFILE) != 0 && (e->flags3D.objectFlags & kEmulExtentPictureMet) == 0 ? 1 : 0;
    x.savedBox = x.box;
    setEmpty(x.box);
}

// END SEGMENT: the segment's record goes to the resolved list, or to the
// unresolved one while copies in it wait.  The picture's box comes back
// in every case: a record that cannot be kept loses the segment's extent,
// never the picture's.
void endSegment(EmulData *e) {
    EmulExtents &x = e->extents;
    if ((e->flags3D.objectFlags & kEmulExtentSegment) == 0) return;
    e->flags3D.objectFlags &= ~kEmulExtentSegment;
    EmSegExtentRec *record = newRecord(e, CGI_EL_END_SEGMENT);
    const EmExtentBox measured = x.box;
    x.box = x.savedBox;
    if (record == nullptr) {
        freePendingList(x.current.pending);
        return;
    }
    *record = x.current;
    record->extent = measured;
    x.current.pending = nullptr;
    QorList &list = record->pending != nullptr ? x.unresolved : x.resolved;
    QorList *pending = record->pending;
    if (!appendRecord(e, list, record, CGI_EL_END_SEGMENT)) freePendingList(pending);
}

void endPicture(EmulData *e) {
    EmulExtents &x = e->extents;
    if ((e->flags3D.objectFlags & kEmulExtentObject3D) != 0) return;
    auto *queued = static_cast<EmExtentBox *>(qorPtrGlobalAlloc(sizeof(EmExtentBox)));
    if (queued == nullptr) {
        reportNoMemory(e, CGI_EL_END_PICTURE);
        return;
    }
    ResolveExtents();
    *queued = x.box;
    const uint32_t before = x.extentList.count;
    qorListAppend(&x.extentList, EM_EXTENT_NODE, sizeof *queued, queued);
    if (x.extentList.count == before) {
        qorPtrGlobalFree(queued);
        reportNoMemory(e, CGI_EL_END_PICTURE);
    }
}

// One pass over the unresolved records: each waiting copy whose segment is
// measured adds that segment's box under the copy's matrix, or goes when
// the segment has no extent; a record left with no waiting copy moves to
// the resolved list.  False when memory ran out.
bool settleOnce(EmulData *e) {
    EmulExtents &x = e->extents;
    bool ok = true;
    removeRecords(x.unresolved, [&](EmSegExtentRec &record) {
        if (!ok) return false;
        if (record.pending != nullptr) {
            removeRecords(*record.pending, [&](const EmSegExtentRec &copy) {
                EmExtentBox found{};
                const int32_t state = GetSegmentExtent(copy.segment, &found);
                if (state == 0 && !holdsNothing(found)) {
                    Vfvpoint3D corners[8];
                    cornersOf(found, corners);
                    ApplyMatrix4x4(8, corners, copy.matrix);
                    AdjustExtent3D(8, corners, &record.extent, 0);
                }
                return state == 0 || state == 1;
            });
            if (record.pending->count > 0) return false;
        }
        EmSegExtentRec *settled = newRecord(e, CGI_EL_END_PICTURE);
        if (settled != nullptr) {
            *settled = record;
            settled->pending = nullptr;
        }
        ok = settled != nullptr && appendRecord(e, x.resolved, settled, CGI_EL_END_PICTURE);
        return ok;
    });
    return ok;
}

}  // namespace

void emulStartExtentPass(EmulData *e) {
    EmulExtents &x = e->extents;
    emulEndExtentPass(e);
    setEmpty(x.box);
    setEmpty(x.savedBox);
    x.current = EmSegExtentRec{};
    x.objectWidth = 0.0;
    qorListInitialize(&x.resolved);
    qorListInitialize(&x.unresolved);
    x.picturePending = nullptr;
    TranStackInitialize(&x.transforms);
    // What places a primitive starts as the emulator has it now.
    const EmAttributeRecords &a = e->attributes;
    x.lineWidth = selectedEntry(a.line.entries, a.line.widthSelector).lineWidth;
    x.markerSize = selectedEntry(a.marker.entries, a.marker.sizeSelector).markerSize;
    x.markerSizeSpecMode = a.markerSizeSpecMode;
    x.extrusionOn = e->flags3D.extrusionOn;
    std::memcpy(x.extrusionVector, e->flags3D.extrusionVector, sizeof x.extrusionVector);
    x.depth = 1;
}

void emulEndExtentPass(EmulData *e) {
    EmulExtents &x = e->extents;
    destroyRecords(x.resolved);
    destroyRecords(x.unresolved);
    freePendingList(x.picturePending);
    freePendingList(x.current.pending);
    TranStackDestroy(&x.transforms);
}

bool emulTakePictureExtent(EmulData *e, EmExtentBox *out) {
    auto *box = static_cast<EmExtentBox *>(qorListPop(&e->extents.extentList));
    if (box == nullptr) return false;
    *out = *box;
    qorPtrGlobalFree(box);
    return true;
}

bool emulExtentHoldsNothing(const EmExtentBox &box) { return holdsNothing(box); }

extern "C" {

void AdjustExtent3D(uint32_t n, Vfvpoint3D *points, EmExtentBox *box, uint32_t transform) {
    EmulData *e = lpEmulData;
    if (e == nullptr || points == nullptr || box == nullptr || n == 0) return;
    EmulExtents &x = e->extents;
    if (x.lineWidth > 0.0) {
        // Each point as the four corners of the width around it.
        if (n > UINT32_MAX / 4) return;
        EmBuff &out = e->pointBuffers[EmOutBuff];
        if (EmBuffData(&out, nullptr, 4 * n, kPointBytes, EMBUFF_REPLACE) == 0) return;
        auto *corners = static_cast<Vfvpoint3D *>(out.data);
        for (uint32_t k = 0; k < n; ++k) squareCorners(points[k], x.lineWidth / 2.0, corners + 4 * k);
        points = corners;
        n *= 4;
    }
    Vfvpoint3D *extruded = nullptr;
    if (x.extrusionOn != 0) {
        EmBuff &work = e->pointBuffers[EmWorkBuff];
        if (EmBuffData(&work, points, n, kPointBytes, EMBUFF_REPLACE) == 0) return;
        extruded = static_cast<Vfvpoint3D *>(work.data);
        ExtrudePoints(extruded, n, x.extrusionVector);
    }
    for (Vfvpoint3D *pass : {points, extruded}) {
        if (pass == nullptr) continue;
        if (transform != 0) TranStackApply3f(&x.transforms, pass, n);
        if ((e->flags3D.objectFlags & kEmulExtentSegment) != 0) x.current.hasExtent = 1;
        for (uint32_t k = 0; k < n; ++k) grow(*box, pass[k]);
    }
}

int32_t GetSegmentExtent(uint32_t segment, EmExtentBox *out) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return 2;
    QorList &resolved = e->extents.resolved;
    qorListMoveSelectTop(&resolved);
    for (uint32_t k = 0, n = resolved.count; k < n; ++k) {
        const auto *record = static_cast<const EmSegExtentRec *>(qorListPeekSelectData(&resolved));
        if (record != nullptr && record->segment == segment) {
            if (out != nullptr) *out = record->extent;
            return record->hasExtent != 0 ? 0 : 1;
        }
        qorListIncrementSelect(&resolved);
    }
    return 2;
}

void ResolveExtents(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    EmulExtents &x = e->extents;
    bool ok = true;
    bool pictureWaits = false;
    if (x.picturePending != nullptr) {
        // The picture itself waits for copies: it takes a record of its own
        // beside the segments'.
        EmSegExtentRec *picture = newRecord(e, CGI_EL_END_PICTURE);
        ok = picture != nullptr;
        if (ok) {
            *picture = EmSegExtentRec{};
            picture->segment = EM_EXTENT_PICTURE;
            picture->extent = x.box;
            picture->pending = x.picturePending;
            picture->hasExtent = 1;
            ok = appendRecord(e, x.unresolved, picture, CGI_EL_END_PICTURE);
            if (ok) x.picturePending = nullptr;
            pictureWaits = ok;
        }
    }
    uint32_t before = UINT32_MAX;
    while (ok && x.unresolved.count > 0 && x.unresolved.count != before) {
        before = x.unresolved.count;
        ok = settleOnce(e);
    }
    if (pictureWaits) {
        EmExtentBox settled{};
        if (GetSegmentExtent(EM_EXTENT_PICTURE, &settled) != 2) {
            x.box = settled;
        } else if (ok) {
            // Copies of segments that copy each other, or of a segment never
            // defined: the picture keeps the box of its own primitives.
            pushError(e, CGI_EL_END_PICTURE, CGI_ERR_SEGMENT_EXTENT);
        }
        // An unsettled picture record goes with the copies that wait in it,
        // so that no later picture settles it and takes its box.
        removeRecords(x.unresolved, [](const EmSegExtentRec &r) { return r.segment == EM_EXTENT_PICTURE; });
    }
    freePendingList(x.picturePending);
    // Segments local to the picture are measured again in the next one.
    removeRecords(x.resolved, [](const EmSegExtentRec &r) { return r.global == 0; });
}

uint32_t BufferExtents(uint32_t code, CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return 0;
    EmulExtents &x = e->extents;
    uint32_t &flags = e->flags3D.objectFlags;
    if ((flags & kEmulExtentSkipping) != 0 && code != CGI_EL_END_METAFILE) return 0;
    if ((flags & kEmulExtentBlockText) != 0) {
        if ((code == CGI_EL_APPEND_TEXT || code == CGI_EL_BLOCK_TEXT) && holds(element, kFinalFlagAt + 2) &&
            operandAt<int16_t>(element, kFinalFlagAt) == 1) {
            flags &= ~kEmulExtentBlockText;
        }
        return EM_EXTENT_HANDLE_NOW;
    }

    switch (code) {
    case CGI_EL_BEGIN_METAFILE:
        ++x.depth;
        if (Emulate(CGI_SUP_INSERTED_OBJECTS) != 0 && (flags & kEmulExtentObject3D) == 0) {
            flags |= kEmulExtentSkipping;
        }
        return 0;
    case CGI_EL_END_METAFILE:
        if (x.depth > 0) --x.depth;
        flags &= ~(kEmulExtentSkipping | kEmulExtentObject3D);
        return 0;
    case CGI_EL_BEGIN_PICTURE:
        flags |= kEmulExtentPictureMet;
        // Each picture of the metafile is measured alone.
        if (x.depth == 1 && (flags & kEmulExtentSegment) == 0) setEmpty(x.box);
        return 0;
    case CGI_EL_END_PICTURE:
        endPicture(e);
        return 0;
    case CGI_EL_BEGIN_SEGMENT:
        beginSegment(e, element);
        return 0;
    case CGI_EL_END_SEGMENT:
        endSegment(e);
        return 0;
    case CGI_EL_BEGIN_3D_OBJECT:
        ResetBuff(&e->pointBuffers[EmQuadBuff]);
        x.objectWidth = 0.0;
        return 0;
    case CGI_EL_END_3D_OBJECT: {
        if (x.objectWidth > 0.0) x.lineWidth = x.objectWidth;
        EmBuff &quads = e->pointBuffers[EmQuadBuff];
        if (quads.data != nullptr && quads.count > 0)
            AdjustExtent3D(quads.count, static_cast<Vfvpoint3D *>(quads.data), &x.box, 1);
        return 0;
    }
    case CGI_EL_BEGIN_BLOCK_TEXT_REGION:
        flags |= kEmulExtentBlockText;
        return EM_EXTENT_HANDLE_NOW;
    case CGI_EL_MARKER_SIZE_SPEC_MODE:
        if (holds(element, kOperands + sizeof(uint16_t))) {
            x.markerSizeSpecMode = operandAt<uint16_t>(element, kOperands);
        }
        return 0;
    case CGI_EL_TEXT:
    case CGI_EL_APPEND_TEXT:
        return EM_EXTENT_HANDLE_NOW;
    case CGI_EL_RESTRICTED_TEXT:
        addRestrictedText(element);
        return 0;
    case CGI_EL_CELL_ARRAY:
        addFlatCorners(element, {kOperands, kOperands + kPoint2DBytes, kOperands + 2 * kPoint2DBytes});
        return 0;
    case CGI_EL_RECTANGLE:
    case CGI_EL_INSERT_OBJECT:
        addFlatCorners(element, {kOperands, kOperands + kPoint2DBytes});
        return 0;
    case CGI_EL_ELLIPTICAL_ARC_3D:
        BufEllipArc3D(element);
        return 0;
    case CGI_EL_INSERT_OBJECT_3D:
        flags |= kEmulExtentObject3D;
        return 0;
    case CGI_EL_POLYMARKER_3D:
        BufPolyMarker(element);
        return 0;
    case CGI_EL_POLYSPLINE_3D:
        BufPolySpline(element);
        return 0;
    case CGI_EL_NURB_3D:
        BufNURBS(element);
        return 0;
    case CGI_EL_CIRCULAR_ARC_3_POINT_3D:
        BufCa3Pt3D(element);
        return 0;
    case CGI_EL_CIRCLE_3D:
        BufCircle(element);
        return 0;
    case CGI_EL_ELLIPSE_3D:
        BufEllipse(element);
        return 0;
    case CGI_EL_LINE_3D:
        BufLine(element);
        return 0;
    case CGI_EL_VERTEX_3D:
        BufVertex(element);
        return 0;
    case CGI_EL_LINE_WIDTH:
        if (holds(element, kOperands + sizeof(double))) x.lineWidth = operandAt<double>(element, kOperands);
        return 0;
    case CGI_EL_MARKER_SIZE:
        if (holds(element, kOperands + sizeof(double))) x.markerSize = operandAt<double>(element, kOperands);
        return 0;
    case CGI_EL_CHARACTER_EXPANSION_FACTOR:
    case CGI_EL_CHARACTER_SPACING:
    case CGI_EL_TEXT_COLOUR:
    case CGI_EL_CHARACTER_HEIGHT:
    case CGI_EL_CHARACTER_ORIENTATION:
    case CGI_EL_TEXT_PATH:
    case CGI_EL_TEXT_ALIGNMENT:
    case CGI_EL_CHARACTER_SET_INDEX:
    case CGI_EL_TEXT_FONT:
    case CGI_EL_UNDERLINE_MODE:
        return EM_EXTENT_HANDLE_NOW;
    case CGI_EL_OBJECT_ATTRIBUTES:
        BuffObjectAtts(element);
        return 0;
    case CGI_EL_EXTRUSION: {
        constexpr uint32_t kSwitchAt = kOperands + 3 * sizeof(double);
        if (!holds(element, kSwitchAt + sizeof(int16_t))) return 0;
        x.extrusionOn = operandAt<int16_t>(element, kSwitchAt) == 1 ? 1 : 0;
        if (x.extrusionOn != 0) std::memcpy(x.extrusionVector, elementBytes(element) + kOperands, 3 * sizeof(double));
        return 0;
    }
    case CGI_EL_SCALE_3D:
    case CGI_EL_ROTATE_3D:
    case CGI_EL_TRANSLATE_3D:
    case CGI_EL_TRANSFORMATION_MATRIX_3D:
        pushTransform(x, element);
        return 0;
    case CGI_EL_CLEAR_TRANSFORMS:
        TranStackDestroy(&x.transforms);
        return 0;
    case CGI_EL_POP_TRANSFORM:
        TranStackPop(&x.transforms, nullptr);
        return 0;
    case CGI_EL_COPY_SEGMENT_3D:
        copySegment(e, element);
        return 0;
    default:
        return 0;
    }
}

void BufVertex(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return;
    const uint32_t n = pointCount(element);
    if (n > 0) EmBuffData(&e->pointBuffers[EmQuadBuff], pointsAt(element, kOperands), n, kPointBytes, EMBUFF_APPEND);
}

void BufLine(CgiElementBuffer *element) {
    if (lpEmulData == nullptr || element == nullptr) return;
    addCopied(pointsAt(element, kOperands), pointCount(element));
}

void BufPolySpline(CgiElementBuffer *element) { BufLine(element); }

void BufNURBS(CgiElementBuffer *element) {
    if (lpEmulData == nullptr || element == nullptr || !holds(element, kEmNurbs3DPointsAt)) return;
    // No more control points than the record holds.
    const uint32_t held = (element->length - (kEmNurbs3DPointsAt - kOperands)) / kPointBytes;
    const uint32_t n = std::min(operandAt<uint32_t>(element, kEmNurbs3DCountAt), held);
    addCopied(pointsAt(element, kEmNurbs3DPointsAt), n);
}

void BufCircle(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || !holds(element, kEmCircle3DBytes)) return;
    Vfvpoint3D centre;
    double normal[3];
    std::memcpy(&centre, pointsAt(element, kOperands), sizeof centre);
    std::memcpy(normal, elementBytes(element) + kEmCircle3DNormalAt, sizeof normal);
    Vfvpoint3D ends[2] = {centre, centre};
    GetCircleCdps3D(&centre, normal, operandAt<double>(element, kEmCircle3DRadiusAt), ends);
    addFlattened(EmulateEllipse3D(&centre, ends, kFlatteningStep, &e->pointBuffers[EmObjectBuff]));
}

void BufEllipse(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || !holds(element, kEmEllipse3DBytes)) return;
    Vfvpoint3D points[3];
    std::memcpy(points, pointsAt(element, kOperands), sizeof points);
    addFlattened(EmulateEllipse3D(&points[0], &points[1], kFlatteningStep, &e->pointBuffers[EmObjectBuff]));
}

void BufEllipArc3D(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || !holds(element, kEmEllipArc3DBytes)) return;
    Vfvpoint3D points[3];
    double vectors[6];
    std::memcpy(points, pointsAt(element, kOperands), sizeof points);
    std::memcpy(vectors, elementBytes(element) + kEmEllipArc3DVectorsAt, sizeof vectors);
    addFlattened(EmulateEllipArc3D(&points[0], &points[1], vectors, 1, &e->pointBuffers[EmObjectBuff]));
}

void BufCa3Pt3D(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || !holds(element, kEmEllipse3DBytes)) return;
    Vfvpoint3D points[3];
    std::memcpy(points, pointsAt(element, kOperands), sizeof points);
    // The arc's points are appended to what the buffer holds.
    ResetBuff(&e->pointBuffers[EmObjectBuff]);
    addFlattened(EmulateCircArc3Pt3D(points, &e->pointBuffers[EmObjectBuff], 1));
}

void BufPolyMarker(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return;
    EmulExtents &x = e->extents;
    const uint32_t n = pointCount(element);
    if (n == 0 || n > UINT32_MAX / 4) return;
    EmBuff &buffer = e->pointBuffers[EmObjectBuff];
    if (EmBuffData(&buffer, nullptr, 4 * n, kPointBytes, EMBUFF_REPLACE) == 0) return;
    auto *corners = static_cast<Vfvpoint3D *>(buffer.data);
    const double h = x.markerSizeSpecMode == 0 ? x.markerSize / 2.0 : 0.0;
    const uint8_t *points = elementBytes(element) + kOperands;
    for (uint32_t k = 0; k < n; ++k) {
        Vfvpoint3D p;
        std::memcpy(&p, points + size_t{k} * kPointBytes, sizeof p);
        squareCorners(p, h, corners + 4 * k);
    }
    AdjustExtent3D(4 * n, corners, &x.box, 1);
}

void BuffObjectAtts(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr || !holds(element, kEmObjectAttrRunsAt)) return;
    if (operandAt<uint16_t>(element, kOperands) != kEmObjectAttrKindRuns) return;
    // No more runs than the record holds.
    const uint32_t held = (element->length - (kEmObjectAttrRunsAt - kOperands)) / kAttributeRunBytes;
    const uint32_t n = std::min(operandAt<uint32_t>(element, kEmObjectAttrCountAt), held);
    for (uint32_t k = 0; k < n; ++k) {
        const double width =
            operandAt<double>(element, kEmObjectAttrRunsAt + k * kAttributeRunBytes + offsetof(EmAttrRun, width));
        e->extents.objectWidth = std::max(e->extents.objectWidth, width);
    }
}

}  // extern "C"
