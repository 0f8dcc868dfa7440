// The insertion and hyperlink handlers: INSERT OBJECT, INSERT OBJECT 3D,
// INSERT FILE (the GDP handler's worker for id -7) and HYPERLINK
// DEFINITION.  An object the driver takes goes out as it came; one it does
// not is drawn by its own import filter, which the producer's interface
// runs after this element (both sides decide by the same word), so the
// handler only records where the object goes.  Nothing here applies the
// modelling transforms or the current position.

#include "emulator/handlers/insertion_internal.h"

#include <cstring>

#include "emulator/core/element_operands_internal.h"
#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "emulator/curves/placement_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "emulator/handlers/structure_internal.h"
#include "emulator/handlers/vdc_mapping_internal.h"
#include "twem/convert.h"
#include "twem/insertion.h"
#include "twem/list.h"
#include "twem/memory.h"
#include "twem/primitives.h"
#include "twem/private_attributes.h"

namespace {

constexpr uint32_t kOperandsAt = CGI_ELEMENT_HEADER_SIZE;

// INSERT OBJECT and INSERT OBJECT 3D: the two corners, then the object
// record (aligned to 8; absent for a descriptor without one).
constexpr uint32_t kCorners2D = 2 * sizeof(Vfvpoint);
constexpr uint32_t kCorners3D = 2 * sizeof(Vfvpoint3D);
static_assert(kCorners2D % 8 == 0 && kCorners3D % 8 == 0, "the object record follows the corners unpadded");

// HYPERLINK DEFINITION's operands, at offsets from the record's start.
struct HyperLinkText {
    uint32_t lengthAt;  // u32 length; the text follows it
};
constexpr uint32_t kLinkIdAt = 16;
constexpr HyperLinkText kLinkText{20};
constexpr uint32_t kFirstCornerAt = 168;
constexpr uint32_t kColourAt = 216;
constexpr uint32_t kExtentAt = 224;      // two VDC values, then the size
constexpr uint32_t kIndexAt = 248;
constexpr uint32_t kGeometryModeAt = 252;
constexpr uint32_t kFirstAnchorAt = 256;
constexpr uint32_t kAnchorModeAt = 304;
constexpr HyperLinkText kTargetText1{308};
constexpr uint32_t kTargetValueAt = 456;
constexpr HyperLinkText kTargetText2{460};
constexpr uint32_t kTargetIdAt = 608;
constexpr HyperLinkText kTargetText3{612};
constexpr uint32_t kHyperLinkOperands = 744;

// INSERT FILE's data record: i32 file id, i32 name length, the name.
constexpr uint32_t kFileIdAt = 0;
constexpr uint32_t kNameLengthAt = 4;
constexpr uint32_t kNameAt = 8;

double coordinate(const CgiElementBuffer *element, uint32_t at) { return operandAt<double>(element, at); }

// A VDC value into a slot of the second context.
void toVdc(const EmulData *e, CgiRealSlot &slot, double value) { _CDOUBLE_to_Cvdc(e->second, &slot, value); }

// The 2D point at a record offset as a point slot of the second context.
Cvpoint pointSlot(const EmulData *e, const CgiElementBuffer *element, uint32_t at) {
    Cvpoint slot{};
    toVdc(e, slot.x, coordinate(element, at));
    toVdc(e, slot.y, coordinate(element, at + sizeof(double)));
    return slot;
}

// The descriptor the second context is given: the element's object record
// with its kind-1 name cut to the record's own room and terminated; kind
// and filter id alone for a kind without a record, or a record the element
// does not hold.
InsObjDesc descriptorOf(const EmulData *e, const CgiElementBuffer *element, uint32_t recordAt) {
    InsObjDesc desc{};
    if (!elementHolds(element, recordAt + sizeof(InsObjRecord))) return desc;
    InsObjRecord record;
    std::memcpy(&record, elementBytes(element) + recordAt, sizeof record);
    desc.kind = record.kind;
    desc.filterId = record.filterId;
    if (record.kind == INSOBJ_KIND_FILE) {
        const uint32_t length = record.word < INSOBJ_NAME_MAX ? record.word : INSOBJ_NAME_MAX;
        CgiIntSlot lengthSlot{};
        _CLONG_to_Cint(e->second, &lengthSlot, static_cast<int32_t>(length));
        desc.parent = lengthSlot.u32;
        std::memcpy(desc.u.name, record.u.name, length);
        desc.u.name[length] = '\0';
    } else if (record.kind == INSOBJ_KIND_STREAM) {
        desc.parent = record.word;
        desc.u.object.length = record.u.object.length;
        desc.u.object.offset = record.u.object.offset;
    } else {
        desc.kind = 0;  // no record: the second context writes none either
    }
    return desc;
}

// The placement rectangle of an object the emulator leaves to its filter:
// its two corners, newest on top of the inserted-object list, where the
// nested picture's VDC EXTENT finds it.
void recordPlacement(EmulData *e, const CgiElementBuffer *element) {
    void *corners = qorPtrGlobalAlloc(kCorners2D);
    if (corners == nullptr) {
        reportNoMemory(e, CGI_EL_INSERT_OBJECT);
        return;
    }
    std::memcpy(corners, elementBytes(element) + kOperandsAt, kCorners2D);
    const uint32_t before = qorListGetCount(&e->insertedObjects);
    qorListPrepend(&e->insertedObjects, kEmulInsertedObjectType, kCorners2D, corners);
    if (qorListGetCount(&e->insertedObjects) == before) {
        qorPtrGlobalFree(corners);
        reportNoMemory(e, CGI_EL_INSERT_OBJECT);
    }
}

// The text of a hyperlink text operand, cut to the producer's area and
// terminated there.
void copyText(const CgiElementBuffer *element, HyperLinkText text, char (&area)[CGI_HYPERLINK_TEXT_BYTES]) {
    const uint32_t length = operandAt<uint32_t>(element, text.lengthAt);
    const uint32_t kept = length < CGI_HYPERLINK_TEXT_MAX ? length : CGI_HYPERLINK_TEXT_MAX;
    std::memcpy(area, elementBytes(element) + text.lengthAt + sizeof(uint32_t), kept);
    area[kept] = '\0';
}

// Whether the driver takes inserted objects: its word 34 is not 0, in
// whatever state.  The producer's interface, which runs the filter of an
// object the driver does not take, decides by this same word of the same
// block, and may decide before this handler sees the element (a recorded
// picture is handled at its replay, in another state): a decision by the
// state could draw an object twice or not at all.
bool driverTakesObjects(const EmulData *e) {
    return e->support != nullptr && e->support->word[CGI_SUP_INSERTED_OBJECTS] != 0;
}

void intSlotOf(const EmulData *e, void (*convert)(CGIHANDLE, void *, int32_t), uint8_t (&slot)[4], int32_t value) {
    convert(e->second, slot, value);
}

}  // namespace

extern "C" {

CgiElementBuffer *emd_insobj(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kCorners2D);
    if (e == nullptr) return element;
    if (!driverTakesObjects(e)) {
        recordPlacement(e, element);
        return element;
    }
    if (EmStoredInList(element, kEmPlaceMost) || e->second == nullptr) return element;
    const Cvpoint corners[2] = {pointSlot(e, element, kOperandsAt),
                                pointSlot(e, element, kOperandsAt + sizeof(Vfvpoint))};
    const InsObjDesc desc = descriptorOf(e, element, kOperandsAt + kCorners2D);
    C_InsertObject(e->second, corners, &desc);
    return element;
}

CgiElementBuffer *emd_insobj3d(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kCorners3D);
    if (e == nullptr) return element;
    if (driverTakesObjects(e)) {
        if (EmStoredInList(element, kEmPlaceMost)) return element;
        if (e->second != nullptr) {
            Cvpoint3D corners[2] = {};
            for (uint32_t i = 0; i < 2; ++i) {
                const uint32_t at = kOperandsAt + i * sizeof(Vfvpoint3D);
                toVdc(e, corners[i].x, coordinate(element, at));
                toVdc(e, corners[i].y, coordinate(element, at + sizeof(double)));
                toVdc(e, corners[i].z, coordinate(element, at + 2 * sizeof(double)));
            }
            const InsObjDesc desc = descriptorOf(e, element, kOperandsAt + kCorners3D);
            C_InsertObject3D(e->second, corners, &desc);
        }
    }
    // The object's own 3D elements start from the identity, which comes back
    // through the emulator's transform handling and ends with the picture.
    if (e->producer != nullptr) {
        CgiRealSlot identity[16];
        _CMatEye4x4(e->producer, identity);
        const uint32_t topBefore = TranStackTopSerial(&e->tranStack);
        C_SetTranMatrix3D(e->producer, identity, 1);
        emulNotePictureMapping(e, topBefore);
    }
    return element;
}

CgiElementBuffer *emd_hld(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kHyperLinkOperands);
    if (e == nullptr || e->second == nullptr) return element;

    CgiHyperLinkLink link{};
    intSlotOf(e, &_CLONG_to_Cname, link.linkId, operandAt<int32_t>(element, kLinkIdAt));
    copyText(element, kLinkText, link.text);

    CgiHyperLinkGeometry geometry{};
    const Cvpoint corners[2] = {pointSlot(e, element, kFirstCornerAt),
                                pointSlot(e, element, kFirstCornerAt + sizeof(Vfvpoint))};
    std::memcpy(geometry.corners, corners, sizeof corners);
    _Vcd_to_Ccd(e->second, elementBytes(element) + kColourAt, geometry.colour);
    CgiRealSlot values[3] = {};
    for (uint32_t i = 0; i < 3; ++i) toVdc(e, values[i], coordinate(element, kExtentAt + i * sizeof(double)));
    std::memcpy(geometry.extent, &values[0], sizeof geometry.extent);
    std::memcpy(geometry.size, &values[2], sizeof geometry.size);
    intSlotOf(e, &_CLONG_to_Cix, geometry.index, operandAt<int32_t>(element, kIndexAt));
    geometry.mode = operandAt<int16_t>(element, kGeometryModeAt);

    CgiHyperLinkAnchor anchor{};
    const Cvpoint first = pointSlot(e, element, kFirstAnchorAt);
    const Cvpoint second = pointSlot(e, element, kFirstAnchorAt + sizeof(Vfvpoint));
    std::memcpy(anchor.first, &first, sizeof anchor.first);
    std::memcpy(anchor.second, &second, sizeof anchor.second);
    anchor.mode = operandAt<int16_t>(element, kAnchorModeAt);

    CgiHyperLinkTarget target{};
    copyText(element, kTargetText1, target.text1);
    intSlotOf(e, &_CLONG_to_Cint, target.value, operandAt<int32_t>(element, kTargetValueAt));
    copyText(element, kTargetText2, target.text2);
    intSlotOf(e, &_CLONG_to_Cname, target.targetId, operandAt<int32_t>(element, kTargetIdAt));
    copyText(element, kTargetText3, target.text3);

    C_HyperLinkDef(e->second, &link, &geometry, &anchor, &target);
    return element;
}

void emd_insfile(const Vfvpoint *points, int32_t n, const uint8_t *record, uint32_t length) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || points == nullptr || n < 2 || record == nullptr) return;
    // A file reference has no filter on the other side: the driver's word
    // in the emulator's state decides alone.
    if (length < kNameAt || Emulate(CGI_SUP_INSERTED_OBJECTS) != 0) return;
    int32_t fileId, nameLength;
    std::memcpy(&fileId, record + kFileIdAt, sizeof fileId);
    std::memcpy(&nameLength, record + kNameLengthAt, sizeof nameLength);
    const uint32_t room = length - kNameAt;
    uint32_t bytes = nameLength < 0 ? 0 : static_cast<uint32_t>(nameLength);
    if (bytes > room) bytes = room;

    uint8_t *name = nullptr;
    if (VStrToCStr(record + kNameAt, &bytes, &name, 0) == 0) return;
    Cvpoint corners[2] = {};
    for (int i = 0; i < 2; ++i) {
        toVdc(e, corners[i].x, points[i].x);
        toVdc(e, corners[i].y, points[i].y);
    }
    C_InsertFile(e->second, corners, static_cast<int16_t>(fileId & 0xFFFF), reinterpret_cast<const char *>(name));
    qorPtrGlobalFree(name);
}

}  // extern "C"
