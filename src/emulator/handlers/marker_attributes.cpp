// The marker attribute handlers: marker type, size and colour, kept in the
// emulator's marker record for the emulated markers and forwarded.

#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/attributes.h"

namespace {

EmMarkerBundle &markerEntry(EmMarkerAttrRec &marker, uint32_t selector) {
    return selectedEntry(marker.entries, selector);
}

}  // namespace

extern "C" {

CgiElementBuffer *emds_mk(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kIntOperand);
    if (e == nullptr) return element;
    // Not checked against the driver: a marker primitive decides whether it
    // is emulated.
    const auto type = operandAt<int32_t>(element, kOperands);
    markerEntry(e->attributes.marker, e->attributes.marker.typeSelector).markerType = type;
    sendIndex(e, rowOf(CGI_EL_MARKER_TYPE), type);
    return element;
}

CgiElementBuffer *emds_mksz(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kRealOperand);
    if (e == nullptr) return element;
    // Stored as received: the marker emulation applies the transforms.
    const auto size = operandAt<double>(element, kOperands);
    markerEntry(e->attributes.marker, e->attributes.marker.sizeSelector).markerSize = size;
    // The second context is in absolute marker size mode; a scaled size
    // means nothing to a driver that draws 3D, which gets 0.
    const bool scaled = e->attributes.markerSizeSpecMode != 0;
    sendVdc(e, kMarkerSizeValue, scaled && e->flags3D.driverDoes3D != 0 ? 0.0 : size);
    return element;
}

CgiElementBuffer *emds_pmc(CgiElementBuffer *element) {
    return storeColour(element, &CSetMarkerColr, [](EmAttributeRecords &a) -> EmColour & {
        return markerEntry(a.marker, a.marker.colourSelector).colour;
    });
}

}  // extern "C"
