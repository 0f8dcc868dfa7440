// The fill and edge attribute handlers.  They keep the fill and edge
// records and forward the attributes to the driver; while the current fill
// is emulated the driver is told to fill hollow (or solid, for a gradient)
// and the emulated fill reads the real style from the record.

#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/attributes.h"
#include "twem/escapes.h"

namespace {

constexpr int16_t kHighestInteriorStyle = EMUL_INTERIOR_GRADIENT;
constexpr uint32_t kPointOperand = 16;  // x and y of a 2.0 point

EmFillBundle &fillEntry(EmFillAttrRec &fill, uint32_t selector) { return selectedEntry(fill.entries, selector); }
EmEdgeBundle &edgeEntry(EmEdgeAttrRec &edge, uint32_t selector) { return selectedEntry(edge.entries, selector); }

uint16_t &storedInteriorStyle(EmulData *e) {
    return fillEntry(e->attributes.fill, e->attributes.fill.interiorStyleSelector).interiorStyle;
}

}  // namespace

extern "C" {

CgiElementBuffer *emds_fais(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kEnumOperand);
    if (e == nullptr) return element;
    const auto style = operandAt<int16_t>(element, kOperands);
    uint16_t &stored = storedInteriorStyle(e);
    if (style >= 0 && style <= kHighestInteriorStyle) stored = static_cast<uint16_t>(style);
    if (EmulateFill(EMUL_FUNC_POINT_LISTS) == 0) {
        sendEnum(e, rowOf(CGI_EL_INTERIOR_STYLE), style);
    } else if (style == EMUL_INTERIOR_GRADIENT) {
        // A gradient the driver cannot fill: the driver is told solid, the
        // interior it can draw, while the record keeps the gradient, so
        // that the polygon emitters fill it as the driver allows (as an
        // interpolated interior where it has those, else solid).
        sendEnum(e, rowOf(CGI_EL_INTERIOR_STYLE), EMUL_INTERIOR_SOLID);
    } else {
        // The emulated fill draws the interior; the driver draws none.
        sendEnum(e, rowOf(CGI_EL_INTERIOR_STYLE), EMUL_INTERIOR_HOLLOW);
    }
    return element;
}

CgiElementBuffer *emds_fac(CgiElementBuffer *element) {
    return storeColour(element, &CSetFillColr, [](EmAttributeRecords &a) -> EmColour & {
        return fillEntry(a.fill, a.fill.colourSelector).colour;
    });
}

CgiElementBuffer *emds_fahi(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kIntOperand);
    if (e == nullptr) return element;
    const auto v = operandAt<int32_t>(element, kOperands);
    // The range covers the predefined hatches and every hatch defined since.
    const bool known = v >= e->hatchIndexRange[0] && v <= e->hatchIndexRange[1] && v != 0;
    const int32_t index = known ? v : 1;
    fillEntry(e->attributes.fill, e->attributes.fill.hatchIndexSelector).hatchIndex = index;
    const bool hatchStyle = storedInteriorStyle(e) == EMUL_INTERIOR_HATCH;
    if (EmulateHatch(index) == 0) {
        sendIndex(e, rowOf(CGI_EL_HATCH_INDEX), v);
        if (hatchStyle) sendEnum(e, rowOf(CGI_EL_INTERIOR_STYLE), EMUL_INTERIOR_HATCH);
    } else if (hatchStyle) {
        // The emulator draws the hatch; the driver fills hollow.
        sendEnum(e, rowOf(CGI_EL_INTERIOR_STYLE), EMUL_INTERIOR_HOLLOW);
    }
    return element;
}

CgiElementBuffer *emds_fapi(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kIntOperand);
    if (e == nullptr) return element;
    const auto v = operandAt<int32_t>(element, kOperands);
    const bool known = v >= e->patternIndexRange[0] && v <= e->patternIndexRange[1];
    fillEntry(e->attributes.fill, e->attributes.fill.patternIndexSelector).patternIndex = known ? v : 1;
    sendIndex(e, rowOf(CGI_EL_PATTERN_INDEX), v);
    return element;
}

CgiElementBuffer *emds_fm(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kEnumOperand);
    if (e == nullptr) return element;
    fillEntry(e->attributes.fill, e->attributes.fill.fillModeSelector).fillMode =
        operandAt<uint16_t>(element, kOperands);
    sendEnum(e, &C_SetFillMode, operandAt<int16_t>(element, kOperands));
    return element;
}

CgiElementBuffer *emds_farp(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kPointOperand);
    if (e == nullptr) return element;
    // Stored as received: the fill emulation applies the transforms.
    double(&point)[2] = e->attributes.fill.referencePoint;
    point[0] = operandAt<double>(element, kOperands);
    point[1] = operandAt<double>(element, kOperands + sizeof(double));
    sendPoint(e, &CSetFillRefPt, point[0], point[1]);
    return element;
}

CgiElementBuffer *emds_e(CgiElementBuffer *element) {
    return storeLineStyle(element, rowOf(CGI_EL_EDGE_TYPE), [](EmAttributeRecords &a) -> int32_t & {
        return edgeEntry(a.edge, a.edge.typeSelector).edgeType;
    });
}

CgiElementBuffer *emds_ew(CgiElementBuffer *element) {
    return storeWidth(element, kEdgeWidthValue, [](EmAttributeRecords &a) -> double & {
        return edgeEntry(a.edge, a.edge.widthSelector).edgeWidth;
    });
}

CgiElementBuffer *emds_ec(CgiElementBuffer *element) {
    return storeColour(element, &CSetEdgeColr, [](EmAttributeRecords &a) -> EmColour & {
        return edgeEntry(a.edge, a.edge.colourSelector).colour;
    });
}

CgiElementBuffer *emds_evis(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kEnumOperand);
    if (e == nullptr) return element;
    const auto v = operandAt<int16_t>(element, kOperands);
    e->attributes.edge.visibility = v != 0 ? 1 : 0;
    // An emulated figure sends its own edges when it closes.
    if (e->flags.figureOpen == 0) sendEnum(e, rowOf(CGI_EL_EDGE_VISIBILITY), v);
    return element;
}

}  // extern "C"
