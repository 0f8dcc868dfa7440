// Text in a 3D picture: placed in the plane z = 0 of the modelling
// coordinates and sent through every shown view at its projected position,
// after the character orientation and height projected through the same
// view.  The height is measured along the y axis whatever the orientation
// says; the driver keeps the last shown view's orientation and height,
// the emulator's text state the unprojected values.

#include <cstdint>

#include "emulator/core/emulator_internal.h"
#include "emulator/core/tran_stack_internal.h"
#include "twem/attributes.h"
#include "twem/convert.h"
#include "twem/ellipses3d.h"
#include "twem/helpers.h"
#include "twem/primitives.h"
#include "twem/projection.h"
#include "twem/views.h"

namespace {

Vfvpoint3D at(double x, double y) {
    Vfvpoint3D p{};
    p.x = x;
    p.y = y;
    return p;
}

// The x-y distance of the two points after the modelling transforms and
// the view's matrix, as a VDC slot of the second context.
CgiRealSlot projectedLength(EmulData *e, const EmView &view, Vfvpoint3D from, Vfvpoint3D to) {
    Vfvpoint3D ends[2] = {from, to};
    TranStackApply3f(&e->tranStack, ends, 2);
    ApplyMatrix4x4(2, ends, view.matrix);
    CgiRealSlot slot{};
    _CDOUBLE_to_Cvdc(e->second, &slot, hypolen(ends[1].x - ends[0].x, ends[1].y - ends[0].y));
    return slot;
}

// CHARACTER ORIENTATION and CHARACTER HEIGHT as this view shows them.
void sendTextAttributes(EmulData *e, const EmView &view) {
    const EmTextAttrRec &text = e->attributes.text;
    double vectors[6] = {text.upVector[0], text.upVector[1], 0.0, text.baseVector[0], text.baseVector[1], 0.0};
    TranStackApply3v(&e->tranStack, vectors, 2);
    Cvpoint orientation[2];
    ApplyViewV(&view, vectors, 2, orientation);
    CSetCharOri(e->second, orientation);
    const CgiRealSlot height = projectedLength(e, view, at(0.0, 0.0), at(0.0, text.height));
    CSetCharHt(e->second, &height);
}

// The text position in this view.
Cvpoint projectedPosition(EmulData *e, const EmView &view, const Vfvpoint &position) {
    Vfvpoint3D p = at(position.x, position.y);
    TranStackApply3f(&e->tranStack, &p, 1);
    Cvpoint slot;
    ApplyView(&view, &p, 1, &slot);
    return slot;
}

// Each shown view in order, after its text attributes went out.
template <typename Send>
void throughViews(Send send) {
    EmulData *e = lpEmulData;
    if (e == nullptr || e->second == nullptr || e->views.array == nullptr) return;
    // The committed views, never past the records the array holds.
    for (int64_t k = 0; k < e->views.count && k < e->views.capacity; ++k) {
        const EmView &view = e->views.array[k];
        if (view.status != EM_VIEW_SHOWN) continue;
        sendTextAttributes(e, view);
        send(e, view);
    }
}

}  // namespace

extern "C" {

void SendTextThruViews(const Vfvpoint *position, int16_t final, const char *text) {
    if (text == nullptr) return;
    throughViews([&](EmulData *e, const EmView &view) {
        if (position == nullptr) {
            CAppendText(e->second, final, text);
            return;
        }
        const Cvpoint p = projectedPosition(e, view, *position);
        CText(e->second, &p, final, text);
    });
}

void SendRestrTextThruViews(const Vfvpoint *position, const double *box, int16_t final, const char *text) {
    if (position == nullptr || box == nullptr || text == nullptr) return;
    throughViews([&](EmulData *e, const EmView &view) {
        const CgiRealSlot extent[2] = {projectedLength(e, view, at(0.0, 0.0), at(box[0], 0.0)),
                                       projectedLength(e, view, at(0.0, 0.0), at(0.0, box[1]))};
        const Cvpoint p = projectedPosition(e, view, *position);
        CRestrText(e->second, extent, &p, final, text);
    });
}

}  // extern "C"
