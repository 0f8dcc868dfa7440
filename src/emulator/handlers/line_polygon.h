// The handlers of the point-list primitives: POLYLINE, DISJOINT POLYLINE,
// POLYGON and POLYGON SET.  Each takes the element record as the emulator
// received it, rewrites its points in place (modelling transforms, current
// position) and either sends it on to the real driver or emulates it, and
// returns the record.
#ifndef TWEM_SRC_EMULATOR_HANDLERS_LINE_POLYGON_H
#define TWEM_SRC_EMULATOR_HANDLERS_LINE_POLYGON_H

#include "twem/element.h"

extern "C" {

CgiElementBuffer *emd_pl(CgiElementBuffer *element);   // 0x401 POLYLINE
CgiElementBuffer *emd_dpl(CgiElementBuffer *element);  // 0x402 DISJOINT POLYLINE
CgiElementBuffer *emd_pg(CgiElementBuffer *element);   // 0x407 POLYGON
CgiElementBuffer *emd_pgs(CgiElementBuffer *element);  // 0x408 POLYGON SET

}  // extern "C"

#endif
