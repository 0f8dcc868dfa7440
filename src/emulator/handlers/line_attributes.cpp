// The line attribute handlers: line type, width and colour, caps, joins
// and end styles.  Each stores the value in the emulator's line record (the
// join of edges in the edge record) and forwards the element's own value.

#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/attributes.h"
#include "twem/convert.h"
#include "twem/escapes.h"

namespace {

// Line cap and end style attribute elements: u16 end selection at 16,
// u16 kind at 24, f64 parameters at 32 and 40.
constexpr uint32_t kEndSelectionAt = 16;
constexpr uint32_t kEndKindAt = 24;
constexpr uint32_t kEndFirstAt = 32;
constexpr uint32_t kEndSecondAt = 40;
constexpr uint32_t kEndOperands = 32;
constexpr uint16_t kAtStart = 0x1;
constexpr uint16_t kAtEnd = 0x2;
constexpr int16_t kHighestCap = 4;
constexpr int16_t kHighestEndStyle = 14;
constexpr int16_t kHighestJoin = 2;

// C_SetLineCapAttr or C_SetLineEndStyleAttr.
using LineEndSetter = CGIHANDLE (*)(CGIHANDLE, int16_t, int16_t, const void *, const void *);

EmLineBundle &lineEntry(EmLineAttrRec &line, uint32_t selector) { return selectedEntry(line.entries, selector); }

// Stores a join kind 0 to 2; the element is forwarded whatever its value.
CgiElementBuffer *joinType(CgiElementBuffer *element, EnumSetter set, uint16_t &(*joinOf)(EmAttributeRecords &)) {
    EmulData *e = attributeFrame(element, kEnumOperand);
    if (e == nullptr) return element;
    const auto v = operandAt<int16_t>(element, kOperands);
    if (v >= 0 && v <= kHighestJoin) joinOf(e->attributes) = static_cast<uint16_t>(v);
    sendEnum(e, set, v);
    return element;
}

// Stores {kind, parameters} at the ends the selection names when the kind
// is 0 to `highest`; the element is forwarded whatever it holds.
CgiElementBuffer *lineEnds(CgiElementBuffer *element, LineEndSetter set, int16_t highest,
                           EmLineEnd EmLineAttrRec::*start, EmLineEnd EmLineAttrRec::*end) {
    EmulData *e = attributeFrame(element, kEndOperands);
    if (e == nullptr) return element;
    const auto selection = operandAt<uint16_t>(element, kEndSelectionAt);
    const auto kind = operandAt<int16_t>(element, kEndKindAt);
    if (kind >= 0 && kind <= highest) {
        const EmLineEnd value{static_cast<uint16_t>(kind), operandAt<double>(element, kEndFirstAt),
                              operandAt<double>(element, kEndSecondAt)};
        if ((selection & kAtStart) != 0) e->attributes.line.*start = value;
        if ((selection & kAtEnd) != 0) e->attributes.line.*end = value;
    }
    if (e->second != nullptr) {
        uint8_t first[8] = {}, second[8] = {};
        _CDOUBLE_to_Creal(e->second, first, operandAt<double>(element, kEndFirstAt));
        _CDOUBLE_to_Creal(e->second, second, operandAt<double>(element, kEndSecondAt));
        set(e->second, static_cast<int16_t>(selection), kind, first, second);
    }
    return element;
}

}  // namespace

extern "C" {

CgiElementBuffer *emds_ln(CgiElementBuffer *element) {
    return storeLineStyle(element, rowOf(CGI_EL_LINE_TYPE), [](EmAttributeRecords &a) -> int32_t & {
        return lineEntry(a.line, a.line.typeSelector).lineType;
    });
}

CgiElementBuffer *emds_lw(CgiElementBuffer *element) {
    return storeWidth(element, kLineWidthValue, [](EmAttributeRecords &a) -> double & {
        return lineEntry(a.line, a.line.widthSelector).lineWidth;
    });
}

CgiElementBuffer *emds_plc(CgiElementBuffer *element) {
    return storeColour(element, &CSetLineColr, [](EmAttributeRecords &a) -> EmColour & {
        return lineEntry(a.line, a.line.colourSelector).colour;
    });
}

CgiElementBuffer *emds_lnct(CgiElementBuffer *element) {
    EmulData *e = attributeFrame(element, kEnumOperand);
    if (e == nullptr) return element;
    const auto kind = operandAt<int16_t>(element, kOperands);
    if (kind >= 0 && kind <= kHighestCap) {
        const EmLineEnd cap{static_cast<uint16_t>(kind), 1.0, 1.0};
        e->attributes.line.startCap = cap;
        e->attributes.line.endCap = cap;
    }
    sendEnum(e, &C_SetLineCapType, kind);
    return element;
}

CgiElementBuffer *emds_lnjt(CgiElementBuffer *element) {
    return joinType(element, &C_SetLineJoinType, [](EmAttributeRecords &a) -> uint16_t & { return a.line.joinType; });
}

CgiElementBuffer *emds_ejt(CgiElementBuffer *element) {
    return joinType(element, &C_SetEdgeJoinType, [](EmAttributeRecords &a) -> uint16_t & { return a.edge.joinType; });
}

CgiElementBuffer *emds_lcatt(CgiElementBuffer *element) {
    return lineEnds(element, &C_SetLineCapAttr, kHighestCap, &EmLineAttrRec::startCap, &EmLineAttrRec::endCap);
}

CgiElementBuffer *emds_lest(CgiElementBuffer *element) {
    return lineEnds(element, &C_SetLineEndStyleAttr, kHighestEndStyle, &EmLineAttrRec::startEndStyle, &EmLineAttrRec::endEndStyle);
}

}  // extern "C"
