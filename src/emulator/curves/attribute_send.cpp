// The senders of whole attribute records: a line, edge or fill record
// becomes the current one and goes to the driver attribute by attribute.

#include "twem/attribute_send.h"

#include <cstring>

#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/attributes.h"
#include "twem/convert.h"
#include "twem/escapes.h"

namespace {

// The record becomes the current one, copied whole; the current record
// given as the record stays as it is.
template <typename Record>
const Record &makeCurrent(Record &current, const Record *record) {
    if (record != &current) std::memcpy(&current, record, sizeof current);
    return current;
}

// One line end on the second context: the selection (1 start, 2 end), the
// kind and both parameters as reals.
void sendLineEnd(const EmulData *e, CGIHANDLE (*set)(CGIHANDLE, int16_t, int16_t, const void *, const void *),
                 int16_t selection, const EmLineEnd &end) {
    if (e->second == nullptr) return;
    uint8_t first[8] = {}, second[8] = {};
    _CDOUBLE_to_Creal(e->second, first, end.first);
    _CDOUBLE_to_Creal(e->second, second, end.second);
    set(e->second, selection, static_cast<int16_t>(end.kind), first, second);
}

}  // namespace

extern "C" {

void ems_lnatr(const EmLineAttrRec *record) {
    EmulData *e = lpEmulData;
    if (e == nullptr || record == nullptr) return;
    const EmLineAttrRec &line = makeCurrent(e->attributes.line, record);
    sendColour(e, &CSetLineColr, selectedEntry(line.entries, line.colourSelector).colour);
    sendVdc(e, kLineWidthValue, selectedEntry(line.entries, line.widthSelector).lineWidth);
    sendIndex(e, rowOf(CGI_EL_LINE_TYPE), selectedEntry(line.entries, line.typeSelector).lineType);
    sendLineEnd(e, &C_SetLineCapAttr, 1, line.startCap);
    sendLineEnd(e, &C_SetLineCapAttr, 2, line.endCap);
    sendLineEnd(e, &C_SetLineEndStyleAttr, 1, line.startEndStyle);
    sendLineEnd(e, &C_SetLineEndStyleAttr, 2, line.endEndStyle);
    sendEnum(e, &C_SetLineJoinType, static_cast<int16_t>(line.joinType));
}

void ems_egatr(const EmEdgeAttrRec *record) {
    EmulData *e = lpEmulData;
    if (e == nullptr || record == nullptr) return;
    const EmEdgeAttrRec &edge = makeCurrent(e->attributes.edge, record);
    sendEnum(e, rowOf(CGI_EL_EDGE_VISIBILITY), static_cast<int16_t>(edge.visibility));
    sendColour(e, &CSetEdgeColr, selectedEntry(edge.entries, edge.colourSelector).colour);
    sendVdc(e, kEdgeWidthValue, selectedEntry(edge.entries, edge.widthSelector).edgeWidth);
    sendIndex(e, rowOf(CGI_EL_EDGE_TYPE), selectedEntry(edge.entries, edge.typeSelector).edgeType);
    sendEnum(e, &C_SetEdgeJoinType, static_cast<int16_t>(edge.joinType));
}

void ems_flatr(const EmFillAttrRec *record) {
    EmulData *e = lpEmulData;
    if (e == nullptr || record == nullptr) return;
    const EmFillAttrRec &fill = makeCurrent(e->attributes.fill, record);
    const uint16_t style = selectedEntry(fill.entries, fill.interiorStyleSelector).interiorStyle;
    sendEnum(e, rowOf(CGI_EL_INTERIOR_STYLE), static_cast<int16_t>(style));
    sendColour(e, &CSetFillColr, selectedEntry(fill.entries, fill.colourSelector).colour);
    sendEnum(e, &C_SetFillMode, static_cast<int16_t>(selectedEntry(fill.entries, fill.fillModeSelector).fillMode));
    sendPoint(e, &CSetFillRefPt, fill.referencePoint[0], fill.referencePoint[1]);
    // The pattern size is not among what is re-sent.
    if (style == EMUL_INTERIOR_PATTERN) {
        sendIndex(e, rowOf(CGI_EL_PATTERN_INDEX), selectedEntry(fill.entries, fill.patternIndexSelector).patternIndex);
    } else if (style == EMUL_INTERIOR_HATCH) {
        sendIndex(e, rowOf(CGI_EL_HATCH_INDEX), selectedEntry(fill.entries, fill.hatchIndexSelector).hatchIndex);
    }
}

}  // extern "C"
