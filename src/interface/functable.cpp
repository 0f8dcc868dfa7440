// The words of the host's function table that hold a function: one row per
// interface function the library builds.  Every other word stays 0, so a
// host never calls through a word that has no function.

#include "interface/functable.h"

#include "twem/control.h"
#include "twem/delimiters.h"
#include "twem/descriptors.h"
#include "twem/driver.h"
#include "twem/entry.h"
#include "twem/interface.h"
#include "twem/support.h"

namespace {

// Pairs a position in the host's table with the address to store there. Because a row carries its
// own position, the list can skip numbers and needs no filler rows for words without a function.
struct TableRow {
    // Used directly as the subscript into the table's word array, with no range check on the way,
    // so it must be a valid index of that array.
    int number;
    // Held under one common pointer type whatever the real signature is. A caller has to convert
    // it back to the function's own type before calling through it.
    CgiFunction function;
};

// Builds both halves of a row from one name, so a number cannot be paired with another function's
// address. TWEM_ROW(CLine), for example, becomes {TWEM_FN_CLine,
// reinterpret_cast<CgiFunction>(&CLine)}. A name lacking either the constant or a declaration
// stops the build, but the cast hides the signature, so the compiler does not notice when a
// parameter list changes.
#define TWEM_ROW(name) {TWEM_FN_##name, reinterpret_cast<CgiFunction>(&name)}

// Row order carries no meaning, since each address goes to the word its number selects. Should two
// rows have the same number, the later one would win. The array is const rather than constexpr
// because reinterpret_cast is not allowed in a constant expression.
const TableRow kRows[] = {
    TWEM_ROW(C_NoOp),
    TWEM_ROW(C_BeginMF),
    TWEM_ROW(C_EndMF),
    TWEM_ROW(C_BeginPic),
    TWEM_ROW(C_BeginPicBody),
    TWEM_ROW(C_EndPic),
    TWEM_ROW(CBeginSeg),
    TWEM_ROW(CEndSeg),
    TWEM_ROW(CBeginGroup),
    TWEM_ROW(CEndGroup),
    TWEM_ROW(CBeginCompoundTextPath),
    TWEM_ROW(CEndCompoundTextPath),
    TWEM_ROW(CBeginTileArray),
    TWEM_ROW(CEndTileArray),
    TWEM_ROW(C_BeginPatchDef),
    TWEM_ROW(C_EndPatchDef),
    TWEM_ROW(CBegProtRegion),
    TWEM_ROW(CEndProtRegion),
    TWEM_ROW(C_BeginObject3D),
    TWEM_ROW(C_EndObject3D),
    TWEM_ROW(C_BeginViewDescription),
    TWEM_ROW(C_EndViewDescription),
    TWEM_ROW(C_Init3D),
    TWEM_ROW(C_BeginPattern),
    TWEM_ROW(C_EndPattern),
    TWEM_ROW(CLine),
    TWEM_ROW(CGetEsc),
    TWEM_ROW(C_InqOrigin),
    TWEM_ROW(C_InqForeignDataMode),
    TWEM_ROW(C_InqFunctionSupport),
    TWEM_ROW(C_InqSupport),
    TWEM_ROW(C_Init),
    TWEM_ROW(C_Setup),
    TWEM_ROW(C_OpenDevice),
    TWEM_ROW(C_CloseDevice),
    TWEM_ROW(C_Term),
    TWEM_ROW(C_CloseCGI),
    TWEM_ROW(C_InterpItem),
    TWEM_ROW(C_Unknown),
    TWEM_ROW(_cspaths),
    TWEM_ROW(C_InqCGIVersion),
    TWEM_ROW(C_MFVersion),
    TWEM_ROW(C_MFDesc),
    TWEM_ROW(CSetVDCType),
    TWEM_ROW(CSetIntPrec),
    TWEM_ROW(CSetRealPrec),
    TWEM_ROW(CSetIndPrec),
    TWEM_ROW(CSetColrPrec),
    TWEM_ROW(CSetColrIndPrec),
    TWEM_ROW(C_SetMaxColrInd),
    TWEM_ROW(CSetColrValueExtent),
    TWEM_ROW(C_MFElemList),
    TWEM_ROW(C_BeginMFDefaultReplace),
    TWEM_ROW(C_EndMFDefaultReplace),
    TWEM_ROW(CSetFontList),
    TWEM_ROW(CSetCharSetList),
    TWEM_ROW(CSetCharCodingAnn),
    TWEM_ROW(CSetNamePrec),
    TWEM_ROW(CSetMaxVDCExtent),
    TWEM_ROW(CSetSegPriExtent),
    TWEM_ROW(CSetColrModel),
    TWEM_ROW(CSetColrCalibration),
    TWEM_ROW(CSetDevVpSpecMode),
    TWEM_ROW(CSetDevVpMap),
    TWEM_ROW(CSetColrSelMode),
    TWEM_ROW(CSetLineWidthSpecMode),
    TWEM_ROW(CSetMarkerSizeSpecMode),
    TWEM_ROW(CSetEdgeWidthSpecMode),
    TWEM_ROW(CSetVDCExtent),
    TWEM_ROW(CSetBackgColr),
    TWEM_ROW(CSetLineEdgeTypeDef),
    TWEM_ROW(CSetScalingMode),
    TWEM_ROW(CSetIntStyleSpecMode),
    TWEM_ROW(CSetHatchStyleDef),
    TWEM_ROW(CSetGeoPatDef),
    TWEM_ROW(CSetFontSelMode),
    TWEM_ROW(C_SetBackgStyle),
    TWEM_ROW(C_SetVDCExtent3D),
    TWEM_ROW(C_SetViewOrientation),
    TWEM_ROW(C_SetViewMapping),
    TWEM_ROW(C_SetViewOrientationMatrix),
    TWEM_ROW(C_SetPrimContextAssoc),
    TWEM_ROW(CInqClipRect),
    TWEM_ROW(CSetVDCIntPrec),
    TWEM_ROW(CSetVDCRealPrec),
    TWEM_ROW(CSetAuxColr),
    TWEM_ROW(CSetTran),
    TWEM_ROW(CSetClipRect),
    TWEM_ROW(CSetClipInd),
    TWEM_ROW(CSetGenTextPathMode),
    TWEM_ROW(CSetMiterLimit),
    TWEM_ROW(CSetTranspCellColr),
    TWEM_ROW(C_SetPatchID),
    TWEM_ROW(C_PushTranWarp),
    TWEM_ROW(C_PopTran),
    TWEM_ROW(CSavePrimContext),
    TWEM_ROW(CResPrimContext),
    TWEM_ROW(CDelPrimAttrs),
    TWEM_ROW(CSetProtRegionInd),
    TWEM_ROW(C_SetTextPathAlign),
    TWEM_ROW(C_NewFace),
    TWEM_ROW(C_InitBuffering),
    TWEM_ROW(CSetImplEdgeVis),
    TWEM_ROW(CSetLineRep),
    TWEM_ROW(CSetMarkerRep),
    TWEM_ROW(CSetTextRep),
    TWEM_ROW(CSetFillRep),
    TWEM_ROW(CSetEdgeRep),
    TWEM_ROW(CBeginFigure),
    TWEM_ROW(CEndFigure),
    TWEM_ROW(CNewRegion),
    TWEM_ROW(CSetDeviceViewport),
    TWEM_ROW(CInqFontMetrics),
    TWEM_ROW(C_SetColrValueDescExtent),
};

#undef TWEM_ROW

}  // namespace

// Writes just the words named in kRows and clears nothing, so the zeros elsewhere must already be
// in the table when it is passed in. The pointer is used without a null test. Calling it again on
// the same table stores the same addresses.
void fillFunctionTable(CgiFuncTable *table) {
    for (const TableRow &row : kRows) table->word[row.number] = row.function;
}
