// The fitting of the emulator's views when a picture body begins (the view
// handlers themselves are declared from the element catalogue).
#ifndef TWEM_SRC_EMULATOR_HANDLERS_VIEWS_INTERNAL_H
#define TWEM_SRC_EMULATOR_HANDLERS_VIEWS_INTERNAL_H

#include "emulator/core/emulator_internal.h"

// When the emulator projects 3D (3D content on a driver that does not draw
// it): with an active view, the VDC extent becomes the active view's box
// projected, and every committed view's matrix is fitted to its viewport;
// otherwise the views take the measured picture box, or the VDC extent
// becomes the first view's box projected.  The VDC extent then goes to the
// driver as VDC extent and device viewport.  Nothing otherwise.
void emulFitViews(EmulData *e);

#endif
