/* Whole line, edge and fill attribute records made current and sent to the
 * real driver on the emulator's second context: after an emulation that
 * drew with attributes of its own, the saved records become current again
 * in the emulator and in the driver.  The records are the emulator's own;
 * each function copies the given record over the current one (the current
 * record itself may be given) and sends every attribute of it that the
 * driver keeps, each aspect from the entry its selector picks.  Nothing
 * without an emulator or for a null record. */
#ifndef TWEM_ATTRIBUTE_SEND_H
#define TWEM_ATTRIBUTE_SEND_H

#include "twem/base.h"

typedef struct EmLineAttrRec EmLineAttrRec;
typedef struct EmEdgeAttrRec EmEdgeAttrRec;
typedef struct EmFillAttrRec EmFillAttrRec;

TWEM_BEGIN_DECLS

/* Line colour, width, type, caps, end styles and join. */
TWEM_API void ems_lnatr(const EmLineAttrRec *record);
/* Edge visibility, colour, width, type and join. */
TWEM_API void ems_egatr(const EmEdgeAttrRec *record);
/* Interior style, fill colour, fill mode, reference point, then the pattern
 * index of a pattern fill or the hatch index of a hatch fill. */
TWEM_API void ems_flatr(const EmFillAttrRec *record);

TWEM_END_DECLS

#endif
