// The handlers of the picture and device structure elements: OPEN DEVICE,
// CLOSE DEVICE, BEGIN PICTURE, BEGIN PICTURE BODY, END PICTURE and NO-OP.
// They move the emulator's state word, save and restore it around pictures,
// make and free what lives for one picture, and re-issue each delimiter to
// the real driver on the second context.
#ifndef TWEM_SRC_EMULATOR_HANDLERS_STRUCTURE_H
#define TWEM_SRC_EMULATOR_HANDLERS_STRUCTURE_H

#include "twem/element.h"

extern "C" {

CgiElementBuffer *emd_noop(CgiElementBuffer *element);    // 0x000 NO-OP
CgiElementBuffer *emd_opdv(CgiElementBuffer *element);    // 0x001 OPEN DEVICE
CgiElementBuffer *emd_cldv(CgiElementBuffer *element);    // 0x002 CLOSE DEVICE
CgiElementBuffer *emd_begp(CgiElementBuffer *element);    // 0x003 BEGIN PICTURE
CgiElementBuffer *emd_begpb(CgiElementBuffer *element);   // 0x004 BEGIN PICTURE BODY
CgiElementBuffer *emd_endp(CgiElementBuffer *element);    // 0x005 END PICTURE

}  // extern "C"

#endif
