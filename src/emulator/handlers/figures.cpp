// The figure brackets: BEGIN FIGURE, END FIGURE and NEW REGION, which closes
// a sub-figure.  A figure goes to the driver when it takes figures in the
// emulator's state, otherwise the emulator collects it (figures_internal.h);
// the END FIGURE of a figure begun on the driver goes there too, whatever
// the state has become meanwhile, so that no figure is left open on the
// driver.  Inside a protection region definition nothing is collected and
// the state's figure bit stays as it is.

#include "emulator/core/handler_table_internal.h"

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/figures_internal.h"
#include "emulator/curves/placement_internal.h"
#include "twem/control.h"
#include "twem/emulator.h"
#include "twem/list.h"
#include "twem/support.h"

namespace {

bool definingRegion(const EmulData *e) { return (e->state & EMUL_STATE_PROTECTION_REGION) != 0; }

// Whether NEW REGION goes to the driver rather than closing the sub-figure
// collected here.
bool newRegionToDriver(const EmulData *e) {
    if (definingRegion(e)) return true;
    // The driver holds the figure: its sub-figures are closed there.
    if (e->figures.driverFigureOpen != 0 && e->flags.figureOpen == 0) return true;
    if ((e->state & EMUL_STATE_FIGURE) != 0 && Emulate(CGI_SUP_FIGURES) == 0) return true;
    if (e->flags.effectDefinitionOpen != 0) return true;
    if ((e->state & EMUL_STATE_BLOCK_TEXT) == 0) return false;
    return Emulate(CGI_SUP_BLOCK_TEXT) == 0;
}

void toDriver(const EmulData *e, CGIHANDLE (*send)(CGIHANDLE)) {
    if (e->second != nullptr) send(e->second);
}

}  // namespace

extern "C" {

CgiElementBuffer *emd_begf(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceStructure)) return element;
    if (!definingRegion(e)) e->state |= EMUL_STATE_FIGURE;
    // Asked with the figure bit set: a driver draws figures when its word
    // covers the state inside one.
    if (Emulate(CGI_SUP_FIGURES) != 0) {
        em_begf();
    } else {
        toDriver(e, &CBeginFigure);
        e->figures.driverFigureOpen = 1;
    }
    return element;
}

CgiElementBuffer *emd_endf(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr || element == nullptr) return element;
    if (EmStoredInList(element, kEmPlaceStructure)) return element;
    if (!definingRegion(e)) e->state &= ~static_cast<uint32_t>(EMUL_STATE_FIGURE);
    if (e->figures.driverFigureOpen != 0) {
        // Begun on the driver: ended there, after any figure collected here
        // since (a second BEGIN FIGURE that the driver could not take).
        e->figures.driverFigureOpen = 0;
        if (e->flags.figureOpen != 0) em_endf();
        toDriver(e, &CEndFigure);
    } else if (Emulate(CGI_SUP_FIGURES) != 0) {
        em_endf();
    } else {
        toDriver(e, &CEndFigure);
    }
    return element;
}

// Also called with no element by the routing, which closes the sub-figure
// before and after each polygon of a figure.
CgiElementBuffer *emd_clf(CgiElementBuffer *element) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return element;
    if (element != nullptr && EmStoredInList(element, kEmPlaceStructure)) return element;
    // A closed figure inside a protection region ends where the region's
    // element list holds a separator (a node of type 0 with no data).
    if (definingRegion(e) && e->clipList != nullptr) qorListAppend(e->clipList, 0, 0, nullptr);
    if (newRegionToDriver(e))
        toDriver(e, &CNewRegion);
    else
        em_clf(0);
    return element;
}

}  // extern "C"
