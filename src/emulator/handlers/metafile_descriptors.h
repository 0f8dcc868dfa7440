// The metafile descriptor handlers: the precisions, VDC type, colour value
// extents and font selection mode the second context always gets in the
// emulator's own form, the descriptors forwarded with the producer's values,
// the font list that only feeds the font table, and the character-set table
// with the sending of its list to the driver.
#ifndef TWEM_SRC_EMULATOR_HANDLERS_METAFILE_DESCRIPTORS_H
#define TWEM_SRC_EMULATOR_HANDLERS_METAFILE_DESCRIPTORS_H

#include <cstdint>

#include "emulator/core/emulator.h"
#include "twem/element.h"

extern "C" {

CgiElementBuffer *emd_mfver(CgiElementBuffer *element);   // 0x101 METAFILE VERSION
CgiElementBuffer *emd_mfdsc(CgiElementBuffer *element);   // 0x102 METAFILE DESCRIPTION
CgiElementBuffer *emds_v(CgiElementBuffer *element);      // 0x103 VDC TYPE
CgiElementBuffer *emds_ip(CgiElementBuffer *element);     // 0x104 INTEGER PRECISION
CgiElementBuffer *emds_rp(CgiElementBuffer *element);     // 0x105 REAL PRECISION
CgiElementBuffer *emds_ixp(CgiElementBuffer *element);    // 0x106 INDEX PRECISION
CgiElementBuffer *emds_cp(CgiElementBuffer *element);     // 0x107 COLOUR PRECISION
CgiElementBuffer *emds_cixp(CgiElementBuffer *element);   // 0x108 COLOUR INDEX PRECISION
CgiElementBuffer *emds_mcix(CgiElementBuffer *element);   // 0x109 MAXIMUM COLOUR INDEX
CgiElementBuffer *emds_cvlx(CgiElementBuffer *element);   // 0x10A COLOUR VALUE EXTENT
CgiElementBuffer *emds_cvldx(CgiElementBuffer *element);  // 0x1F8 colour value extent by colour model
CgiElementBuffer *emd_mfel(CgiElementBuffer *element);    // 0x10B METAFILE ELEMENT LIST
CgiElementBuffer *emd_begdr(CgiElementBuffer *element);   // 0x10C BEGIN METAFILE DEFAULTS REPLACEMENT
CgiElementBuffer *emd_enddr(CgiElementBuffer *element);   // 0x1FA end metafile defaults replacement
CgiElementBuffer *emds_fsm(CgiElementBuffer *element);    // 0x2FC font selection mode
CgiElementBuffer *emds_fl(CgiElementBuffer *element);     // 0x10D FONT LIST
CgiElementBuffer *emds_chsl(CgiElementBuffer *element);   // 0x10E CHARACTER SET LIST
CgiElementBuffer *emds_chc(CgiElementBuffer *element);    // 0x10F CHARACTER CODING ANNOUNCER

// Makes the first count entries of the character-set table (at most
// kEmCharSetEntries) its contents and, unless the driver takes character
// sets one at a time (its support word 95), sends them to the driver as a
// CHARACTER SET LIST and marks the list sent.  Memory failures: error 300,
// nothing sent, the mark unchanged.
void em_chsl(uint32_t count);

}  // extern "C"

// Puts the default character-set list in the first entries of the table
// (the count is em_chsl's to set).
void loadDefaultCharSets(EmulData *e);

#endif
