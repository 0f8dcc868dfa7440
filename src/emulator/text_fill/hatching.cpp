// Hatch fills drawn by the emulator: em_hatch makes the polygon a clip
// region on the driver, fills its background and draws the hatch across
// the polygon's bounding box, leaving the region to cut the lines to the
// polygon.  A line-family hatch sweeps each family of parallel lines over
// the box; a CALS hatch style tiles the strokes of its row of the CALS
// stroke table over it.

#include "twem/hatching.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "emulator/core/emulator_internal.h"
#include "emulator/curves/routing_internal.h"
#include "emulator/text_fill/emitters_internal.h"
#include "twem/attribute_send.h"
#include "twem/clipping.h"
#include "twem/emulator.h"
#include "twem/helpers.h"
#include "twem/memory.h"
#include "twem/views.h"

namespace {

// The angle constants as the hatch drawing has always stored them: a
// quarter turn from 3.141, and tenths of a degree per radian (1800 / 3.141)
// and back.  They are not the exact values of pi.
constexpr double kQuarterTurn = 1.5705;
constexpr double kTenthsPerRadian = 573.0659025787966;
constexpr double kRadiansPerTenth = 0.001745;
constexpr int64_t kTenthsPerHalfTurn = 1800;
constexpr int64_t kTenthsPerTurn = 3600;

constexpr double kExtentTolerance = 1e-05;

// The polygon's bounding box as EmPolygonExtremes writes it.
enum ExtentSlot { X0 = 0, Y0 = 1, X1 = 3, Y1 = 4 };

struct Vec {
    double x, y;
};

Vfvpoint pointAt(double x, double y) {
    Vfvpoint p{};
    p.x = x;
    p.y = y;
    p.flag = 1;
    return p;
}

bool finiteExtent(const double *extent) {
    return std::isfinite(extent[X0]) && std::isfinite(extent[Y0]) && std::isfinite(extent[X1]) &&
           std::isfinite(extent[Y1]);
}

// Lines and strokes go to the routing while the emulator must draw
// polylines itself (a warp, an open figure), else straight to the emitters.
void drawPolyline(int32_t n, Vfvpoint *points) {
    if (Emulate(EMUL_FUNC_POINT_LISTS) != 0)
        em_pl(n, points);
    else
        epl(n, points);
}

void drawDisjointPolyline(int32_t n, Vfvpoint *points) {
    if (Emulate(EMUL_FUNC_POINT_LISTS) != 0)
        em_dpl(n, points);
    else
        edpl(n, points);
}

// ---- Line-family hatches ------------------------------------------------

// The family direction's angle in tenths of a degree folded into [0, 180),
// back in radians.
double familyAngle(double dx, double dy) {
    double angle = 0.0;
    if (dy == 0.0)
        angle = 0.0;
    else if (dx == 0.0)
        angle = kQuarterTurn;
    else
        angle = std::atan2(dy, dx);
    // atan2 lies within +-3.15, so the tenths fit easily.
    int64_t tenths = static_cast<int64_t>(std::trunc(angle * kTenthsPerRadian));
    if (tenths < 0) tenths += kTenthsPerTurn;
    tenths %= kTenthsPerHalfTurn;
    return static_cast<double>(tenths) * kRadiansPerTenth;
}

// What the modelling transforms make of a family's gap: the length they
// give a unit step along x.  Without a turn or a mirror that is the top
// composite's [0][0], the scale the gap has always taken; [0][0] alone
// would shrink the gap by the cosine of a turn (no hatch at a quarter turn)
// and make it negative under a mirror.
double gapScale(const TranStack &stack, bool threeD) {
    if (stack.top == nullptr) return 1.0;
    const double *c = stack.top->composite;
    const double x = c[0], y = c[4], z = threeD ? c[8] : 0.0;
    return std::sqrt(x * x + y * y + z * z);
}

// HatchTransformFamilies: each family's direction and gap through the
// modelling transforms (and, for a picture with 3D content, the view).
void HatchTransformFamilies(EmulData *e, HatchPattern *hatch) {
    for (int32_t i = 0; i < hatch->familyCount; ++i) {
        HatchLine &family = hatch->families[i];
        if (e->flags3D.content3D == 0) {
            double direction[2] = {family.dx, family.dy};
            TranStackApplyV2v(&e->tranStack, direction, 1);
            family.dx = direction[0];
            family.dy = direction[1];
            family.gap *= gapScale(e->tranStack, false);
        } else {
            // Through the modelling transforms and the active view; the
            // view transform applies the modelling transforms itself, so
            // they act once.
            double direction[3] = {family.dx, family.dy, 0.0};
            TransformByActiveViewV(direction, 1);
            family.dx = direction[0];
            family.dy = direction[1];
            family.gap *= gapScale(e->tranStack, true);
        }
    }
}

// HatchDrawSegment: one line of the family with one line record's colour,
// width (in units of u) and line type, the whole line record re-sent.
void HatchDrawSegment(EmulData *e, const HatchDash &record, const Vfvpoint (&line)[2], double u) {
    EmLineAttrRec &attrs = e->attributes.line;
    selectedEntry(attrs.entries, attrs.colourSelector).colour = record.colour;
    selectedEntry(attrs.entries, attrs.widthSelector).lineWidth = static_cast<double>(record.width) * u;
    selectedEntry(attrs.entries, attrs.typeSelector).lineType = record.lineType;
    ems_lnatr(&attrs);
    Vfvpoint points[2] = {line[0], line[1]};
    drawPolyline(2, points);
}

// The unit of a family's line records: its gap over the records' units
// (space and width) together; 0 when they have none.
double familyUnit(const HatchLine &family) {
    double units = 0.0;
    for (int32_t k = 0; k < family.dashCount; ++k)
        units += static_cast<double>(family.dashes[k].length) + static_cast<double>(family.dashes[k].width);
    return units != 0.0 ? family.gap / units : 0.0;
}

// Where the first line of a period lies from its sweep point, along the
// quarter turn from the family's angle: the family offset (a length in
// drawing units, not a number of units) and one unit.
double periodLead(const HatchLine &family, double u) {
    return static_cast<double>(static_cast<int32_t>(family.style)) + u;
}

// One period of the family at sweep point s: the line records side by side
// along the perpendicular, the first periodLead from s.
void drawPeriod(EmulData *e, const HatchLine &family, Vec s, double angle, double reach, double u) {
    const double p = angle + kQuarterTurn;
    const Vec across{std::cos(p), std::sin(p)};
    const Vec along{std::cos(angle), std::sin(angle)};
    const double lead = periodLead(family, u);
    Vec at{s.x + lead * across.x, s.y + lead * across.y};
    for (int32_t k = 0; k < family.dashCount; ++k) {
        const HatchDash &record = family.dashes[k];
        const Vfvpoint line[2] = {pointAt(at.x + reach * along.x, at.y + reach * along.y),
                                  pointAt(at.x - reach * along.x, at.y - reach * along.y)};
        HatchDrawSegment(e, record, line, u);
        const double step = (static_cast<double>(record.length) + static_cast<double>(record.width)) * u;
        at.x += step * across.x;
        at.y += step * across.y;
    }
}

// HatchDrawFamily: sweeps the family from the box's lower-left corner to
// one side and then to the other, one period a step, while the sweep line
// (or the first line of its period) still meets the box.  The lines of a
// period lie a quarter turn on from the family's angle, so on one of the
// two sweeps they trail the sweep point: that sweep goes on while they
// still meet the box, else the band of the box beyond the last sweep line
// would stay unhatched.  A gap of 0 or not a number would never leave the
// box: such a family draws nothing, as does one whose direction is not a
// number, and no sweep takes more than EM_HATCH_MAX_LINES steps.
void HatchDrawFamily(EmulData *e, int32_t n, const Vfvpoint *points, const HatchLine &family) {
    double extent[6] = {};
    EmPolygonExtremes(points, n, extent);
    if (!finiteExtent(extent)) return;
    if (!std::isfinite(family.gap) || family.gap == 0.0) return;
    if (std::isnan(family.dx) || std::isnan(family.dy)) return;  // no angle to draw at
    const double reach = std::sqrt((extent[X1] - extent[X0]) * (extent[X1] - extent[X0]) +
                                   (extent[Y1] - extent[Y0]) * (extent[Y1] - extent[Y0]));
    if (!std::isfinite(reach)) return;  // a box too large for its diagonal
    const double angle = familyAngle(family.dx, family.dy);
    const double u = familyUnit(family);
    const Vec along{std::cos(angle), std::sin(angle)};
    const double lead = periodLead(family, u);
    const Vec ahead{lead * std::cos(angle + kQuarterTurn), lead * std::sin(angle + kQuarterTurn)};
    auto meets = [&](Vec at) {
        const Vfvpoint line[2] = {pointAt(at.x + reach * along.x, at.y + reach * along.y),
                                  pointAt(at.x - reach * along.x, at.y - reach * along.y)};
        return LineInExtent(line, extent) != 0;
    };
    for (const double turn : {kQuarterTurn, -kQuarterTurn}) {
        const Vec step{family.gap * std::cos(angle + turn), family.gap * std::sin(angle + turn)};
        Vec s{extent[X0], extent[Y0]};
        for (int32_t lines = 0; lines < EM_HATCH_MAX_LINES; ++lines) {
            if (!meets(s) && !meets({s.x + ahead.x, s.y + ahead.y})) break;
            drawPeriod(e, family, s, angle, reach, u);
            s.x += step.x;
            s.y += step.y;
        }
    }
}

// ---- CALS hatch styles --------------------------------------------------

// The CALS stroke table: each row one hatch style's tile, its entries
// pairs of table units (x, y), a stroke ending at a marker entry (x 255).
// The entry counts include the markers, and rows -30 and -33 keep the
// entries that follow their last marker, which are never drawn.
constexpr uint8_t M = 255;  // the marker's x; its y is not read

enum CalsKind : uint16_t {
    CALS_POLYLINE = CGI_EL_POLYLINE,                    // each stroke one polyline
    CALS_DISJOINT_POLYLINE = CGI_EL_DISJOINT_POLYLINE,  // each stroke's entries in pairs, each pair one line
};

struct CalsRow {
    uint16_t kind;
    uint8_t shiftDivisor;
    uint8_t width, height;   // the tile, in table units
    const uint8_t *entries;  // 2 bytes an entry
    uint32_t entryCount;
};

constexpr uint8_t kCals17[] = {0, 40, 20, 60, 0, 0, 20, 20, 40, 40, 60, 60, 40, 0, 60, 20, M, 0};
constexpr uint8_t kCals18[] = {2,  23, 8,  32, 12, 38, 16, 44, 10, 0,  30, 50, 12, 10, 52, 10, 20, 20, 38, 20, 35,
                               30, 60, 30, 28, 40, 42, 40, 50, 0,  70, 50, 62, 3,  68, 15, 40, 50, 70, 50, M,  0};
constexpr uint8_t kCals19[] = {0,  40, 80, 120, 0,   20, 100, 120, 0,  0,   120, 120, 20, 0, 120,
                               100, 80, 0, 120, 40,  100, 0, 120, 20, 0, 100, 20,  120, M,  0};
constexpr uint8_t kCals20[] = {
    1,  3,  2,  2,  3,  3,  2,  3,  1,  3,  M, 0,  //
    5,  16, 6,  15, 7,  16, 6,  16, 5,  16, M, 0,  //
    10, 40, 11, 39, 12, 40, 11, 40, 10, 40, M, 0,  //
    20, 25, 21, 24, 22, 25, 21, 25, 20, 25, M, 0,  //
    25, 7,  26, 6,  27, 7,  26, 7,  25, 7,  M, 0,  //
    30, 40, 31, 39, 32, 40, 31, 40, 30, 40, M, 0,  //
    35, 2,  36, 1,  37, 2,  36, 2,  35, 2,  M, 0,  //
    44, 18, 45, 17, 46, 18, 45, 18, 44, 18, M, 0,  //
    55, 35, 56, 34, 57, 35, 56, 35, 55, 35, M, 0,
};
constexpr uint8_t kCals27[] = {
    80, 56, 75, 70, 82, 74, 95, 60, 80, 56, M, 0,  //
    0,  40, 40, 80, M,  0,                         //
    0,  0,  80, 80, M,  0,                         //
    40, 0,  120, 80, M, 0,                         //
    80, 0,  120, 40, M, 0,                         //
    10, 45, 10, 34, 25, 25, 35, 52, 10, 45, M, 0,
};
constexpr uint8_t kCals28[] = {0, 0, 40, 40, M, 0, 0, 0, 0, 10, 20, 10, 20, 30, 40, 30, 40, 40, M, 0};
constexpr uint8_t kCals29[] = {0,  20, 60, 80, 0, 0, 20, 20, 40, 40, 60, 60, 20,
                               0,  80, 60, 0,  60, 20, 80, 60, 0, 80, 20, M,  0};
constexpr uint8_t kCals30[] = {0,  110, 140, 110, 0,   100, 140, 100, 0,  80, 140, 80, 0,  60, 140, 60, 0,
                               40, 70,  40,  90,  40,  140, 40,  0,   20, 40, 20,  50, 20, 100, 20, 110, 20,
                               140, 20, M,   0,   0,   0,   0,   0,   0,  0,  0,   0,  0,  0,   0,  0};
constexpr uint8_t kCals31[] = {
    49, 100, 51, 98, 75, 95, 90, 80, 100, 49, 100, 51, 95, 30, 85, 20, 75, 10, 49, 0,  47, 1, 30, 5,
    10, 20,  0,  49, 0,  51, 5,  70, 10,  85, 30,  95, 49, 100, M, 0,                            //
    49, 80,  51, 78, 55, 75, 75, 70, 80,  49, 80,  51, 75, 30, 60, 23, 49, 20, 48, 21, 42, 22, 30, 30,
    20, 49,  20, 51, 25, 70, 49, 80, M,   0,                                                     //
    49, 65,  51, 62, 60, 60, 65, 49, 65,  51, 62,  40, 49, 35, 46, 37, 38, 40, 35, 49, 35, 51, 40, 60,
    49, 65,  M,  0,                                                                              //
    49, 50,  50, 51, 51, 50, 50, 49, 49,  50, M,   0,
};
constexpr uint8_t kCals32[] = {
    0,   0,  20,  20, 80,  25, 100, 30, 80,  35, 20,  50, 10,  55, 0,   60, M, 0,               //
    40,  0,  50,  10, 130, 30, 150, 30, 130, 35, 100, 45, 90,  50, 50,  55, 40, 60, M, 0,      //
    100, 0,  105, 10, 200, 30, 210, 35, 200, 40, 110, 50, 105, 55, 100, 60, M, 0,              //
    180, 0,  190, 10, 200, 15, 250, 25, M,   0,                                                //
    250, 40, 180, 55, 175, 60, M,   0,                                                         //
    0,   25, 30,  30, 0,   40, M,   0,
};
constexpr uint8_t kCals33[] = {0, 40, 40, 80, 0, 0, 20, 20, 40, 40, 60, 60, 40, 0, 80, 40, M, 0, 0, 0, 0, 0};
constexpr uint8_t kCals34[] = {0, 0, 20, 20, 27, 15, 13, 25, 20, 20, 40, 40, M, 0};
constexpr uint8_t kCals35[] = {0, 0, 80, 80, 0, 20, 60, 80, 60, 0, 80, 20, M, 0};
constexpr uint8_t kCals36[] = {
    10,  15,  15,  20,  25,  25,  17,  32,  14,  37,  7,   25,  10,  15,  M, 0,  //
    13,  75,  20,  79,  20,  90,  12,  95,  8,   79,  13,  75,  M,   0,         //
    36,  98,  50,  96,  50,  115, 42,  115, 36,  98,  M,   0,                   //
    48,  43,  42,  50,  57,  54,  62,  40,  55,  37,  48,  43,  M,   0,         //
    38,  15,  57,  15,  55,  25,  38,  15,  M,   0,                             //
    65,  65,  85,  68,  80,  90,  70,  87,  65,  65,  M,   0,                   //
    80,  20,  90,  2,   100, 15,  100, 25,  95,  29,  80,  20,  M,   0,         //
    105, 85,  120, 88,  118, 98,  110, 103, 105, 85,  M,   0,                   //
    138, 114, 155, 100, 160, 120, 138, 114, M,   0,                             //
    125, 50,  139, 55,  136, 40,  128, 32,  125, 50,  M,   0,                   //
    135, 15,  145, 20,  164, 20,  160, 10,  145, 5,   135, 15,  M,   0,         //
    155, 78,  180, 80,  178, 65,  160, 63,  165, 70,  155, 78,  M,   0,         //
    178, 38,  175, 50,  195, 55,  190, 35,  178, 38,  M,   0,                   //
    205, 15,  215, 10,  225, 15,  218, 20,  205, 15,  M,   0,                   //
    235, 30,  250, 36,  248, 45,  232, 50,  235, 30,  M,   0,                   //
    210, 60,  225, 58,  228, 80,  215, 75,  210, 60,  M,   0,                   //
    195, 110, 215, 98,  215, 115, 195, 110, M,   0,                             //
    236, 92,  240, 78,  250, 105, 245, 100, 236, 92,  M,   0,
};
constexpr uint8_t kCals37[] = {0, 0, 10, 10, 50, 10, 60, 20, M, 0};

template <size_t N>
constexpr CalsRow calsRow(uint16_t kind, uint8_t divisor, uint8_t width, uint8_t height, const uint8_t (&entries)[N]) {
    static_assert(N % 2 == 0, "entries are pairs");
    return CalsRow{kind, divisor, width, height, entries, N / 2};
}

// The 16 rows; the last is the empty row of the predefined indexes.
constexpr CalsRow kCalsRows[] = {
    calsRow(CALS_DISJOINT_POLYLINE, 1, 80, 80, kCals17),    // 0: -17 (and -16)
    calsRow(CALS_DISJOINT_POLYLINE, 2, 70, 50, kCals18),    // 1: -18
    calsRow(CALS_DISJOINT_POLYLINE, 1, 120, 120, kCals19),  // 2: -19
    calsRow(CALS_POLYLINE, 2, 60, 43, kCals20),             // 3: -20
    calsRow(CALS_POLYLINE, 3, 120, 80, kCals27),            // 4: -27
    calsRow(CALS_POLYLINE, 1, 40, 40, kCals28),             // 5: -28
    calsRow(CALS_DISJOINT_POLYLINE, 1, 80, 80, kCals29),    // 6: -29
    calsRow(CALS_DISJOINT_POLYLINE, 2, 140, 110, kCals30),  // 7: -30
    calsRow(CALS_POLYLINE, 2, 100, 100, kCals31),           // 8: -31
    calsRow(CALS_POLYLINE, 1, 250, 60, kCals32),            // 9: -32
    calsRow(CALS_DISJOINT_POLYLINE, 1, 80, 80, kCals33),    // 10: -33
    calsRow(CALS_POLYLINE, 1, 40, 40, kCals34),             // 11: -34
    calsRow(CALS_DISJOINT_POLYLINE, 1, 80, 80, kCals35),    // 12: -35
    calsRow(CALS_POLYLINE, 2, 255, 127, kCals36),           // 13: -36
    calsRow(CALS_POLYLINE, 2, 80, 40, kCals37),             // 14: -37
    CalsRow{0, 1, 0, 0, nullptr, 0},                        // 15: predefined hatches, nothing
};
constexpr uint8_t kEmptyRow = 15;

// The style map, indexed by hatch index + 37 for -37 to -16.
constexpr int32_t kCalsLowest = -37;
constexpr int32_t kCalsHighest = -16;
constexpr uint8_t kCalsMap[kCalsHighest - kCalsLowest + 1] = {
    14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,               // -37 .. -27
    kEmptyRow, kEmptyRow, kEmptyRow, kEmptyRow, kEmptyRow, kEmptyRow,  // -26 .. -21
    3, 2, 1, 0,                                         // -20 .. -17
    0,                                                  // -16
};

static_assert(kCals17[2 * 8] == M && sizeof kCals17 / 2 == 9 && sizeof kCals18 / 2 == 21 &&
              sizeof kCals19 / 2 == 15 && sizeof kCals20 / 2 == 54 && sizeof kCals27 / 2 == 24 &&
              sizeof kCals28 / 2 == 10 && sizeof kCals29 / 2 == 13 && sizeof kCals30 / 2 == 25 &&
              sizeof kCals31 / 2 == 57 && sizeof kCals32 / 2 == 41 && sizeof kCals33 / 2 == 11 &&
              sizeof kCals34 / 2 == 7 && sizeof kCals35 / 2 == 7 && sizeof kCals36 / 2 == 112 &&
              sizeof kCals37 / 2 == 5,
              "the entry counts of the CALS table, markers included");

// The most entries a stroke of the table has, and the most a row has.
constexpr uint32_t kMaxStrokeEntries = 32;
constexpr uint32_t kMaxRowEntries = sizeof kCals36 / 2;

constexpr bool rowsFit() {
    for (const CalsRow &row : kCalsRows) {
        if (row.entryCount > kMaxRowEntries) return false;
        uint32_t run = 0;
        for (uint32_t k = 0; k < row.entryCount; ++k) {
            run = row.entries[2 * k] == M ? 0 : run + 1;
            if (run > kMaxStrokeEntries) return false;
        }
    }
    return true;
}
static_assert(rowsFit(), "the drawing's stroke and row buffers hold every row of the table");

// The unit of the CALS tables: a 2000th of the VDC extent's smaller side
// (its magnitude), or 0.05 inch at the metric scale in millimetre mode,
// over 20.
double calsUnit(const EmulData *e) {
    double u = 0.0;
    if (e->deviceViewportSpecMode == 1) {
        u = 0.05 * 25.4 / e->metricScaleFactor;
    } else {
        const double w = e->vdcExtent[1].x - e->vdcExtent[0].x;
        const double h = e->vdcExtent[1].y - e->vdcExtent[0].y;
        u = 0.05 * std::fabs(w < h ? w : h) / 5.0;
    }
    return u / 20.0;
}

// |trunc(side) mod trunc(reference)|, the phase of the tiles against the
// fill reference point; 0 when the reference truncates to 0 (no divisor)
// or a value does not fit a 64-bit integer.
double calsPhase(double side, double reference) {
    const double a = std::trunc(side), b = std::trunc(reference);
    constexpr double kLimit = 9.2e18;
    if (!(std::fabs(a) < kLimit) || !(std::fabs(b) < kLimit) || b == 0.0) return 0.0;
    const int64_t r = static_cast<int64_t>(a) % static_cast<int64_t>(b);
    return static_cast<double>(r < 0 ? -r : r);
}

}  // namespace

extern "C" {

void em_hatch(int32_t n, const Vfvpoint *points) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return;
    EmFillAttrRec &fill = e->attributes.fill;
    EmLineAttrRec &line = e->attributes.line;
    // Hollow meanwhile, so that the boundary and background drawn below
    // are not taken for a hatch to emulate.
    selectedEntry(fill.entries, fill.interiorStyleSelector).interiorStyle = EMUL_INTERIOR_HOLLOW;
    selectedEntry(line.entries, line.typeSelector).lineType = 1;
    selectedEntry(line.entries, line.widthSelector).lineWidth = 0.0;
    selectedEntry(line.entries, line.colourSelector).colour = selectedEntry(fill.entries, fill.colourSelector).colour;
    line.startEndStyle.kind = 0;
    line.endEndStyle.kind = 0;

    int32_t region = EM_CLIP_FREE_INDEX;
    ClipOn(n, points, &region);
    FillBackground(n, points);
    const int32_t index = selectedEntry(fill.entries, fill.hatchIndexSelector).hatchIndex;
    HatchPattern *hatch = nullptr;
    const QorList &list = e->lists.hatches;
    if (list.locked != 0) {
        for (const QorListNode *node = list.top; node != nullptr && hatch == nullptr; node = node->next) {
            auto *candidate = static_cast<HatchPattern *>(node->data);
            if (candidate != nullptr && node->length >= sizeof(HatchPattern) && candidate->index == index)
                hatch = candidate;
        }
    }
    if (hatch != nullptr)
        DrawHatchPattern(n, points, hatch);
    else if (IsCALSHatch(index) != 0)
        DrawCALSHatchPattern(n, points, index);
    ClipOff(region);
    selectedEntry(fill.entries, fill.interiorStyleSelector).interiorStyle = EMUL_INTERIOR_HATCH;
}

void DrawHatchPattern(int32_t n, const Vfvpoint *points, HatchPattern *hatch) {
    EmulData *e = lpEmulData;
    if (e == nullptr || hatch == nullptr || n <= 0 || points == nullptr) return;
    if (hatch->familyCount <= 0 || hatch->families == nullptr) return;
    // The families are transformed in a copy; the line records stay shared.
    const uint64_t bytes = static_cast<uint64_t>(hatch->familyCount) * sizeof(HatchLine);
    auto *copy = bytes <= UINT32_MAX ? static_cast<HatchLine *>(qorPtrGlobalAlloc(static_cast<uint32_t>(bytes)))
                                     : nullptr;
    if (copy == nullptr) {
        reportNoMemory(e, kEmulProducerElement);
        return;
    }
    std::memcpy(copy, hatch->families, static_cast<size_t>(bytes));
    HatchLine *own = hatch->families;
    hatch->families = copy;
    HatchTransformFamilies(e, hatch);
    if (hatch->origin == kHatchOriginPredefined) HatchUseCurrentLineAttrs(hatch);
    for (int32_t i = 0; i < hatch->familyCount; ++i) {
        if (hatch->families[i].dashCount > 0 && hatch->families[i].dashes != nullptr)
            HatchDrawFamily(e, n, points, hatch->families[i]);
    }
    hatch->families = own;
    qorPtrGlobalFree(copy);
}

void DrawCALSHatchPattern(int32_t n, const Vfvpoint *points, int32_t index) {
    EmulData *e = lpEmulData;
    if (e == nullptr || n <= 0 || points == nullptr) return;
    if (index < kCalsLowest || index > kCalsHighest) return;
    const CalsRow &row = kCalsRows[kCalsMap[index - kCalsLowest]];
    if (row.entryCount == 0) return;
    // A unit of 0 gives tiles of no size, which would never leave the box;
    // one so large that a table unit of 255 overflows gives no finite tile.
    const double u = calsUnit(e);
    if (!std::isfinite(u) || u == 0.0 || !std::isfinite(255.0 * u)) return;
    const double sx = e->vdcExtent[1].x - e->vdcExtent[0].x > 0.0 ? 1.0 : -1.0;
    const double sy = e->vdcExtent[1].y - e->vdcExtent[0].y > 0.0 ? 1.0 : -1.0;
    double extent[6] = {};
    EmPolygonExtremes(points, n, extent);
    if (!finiteExtent(extent)) return;
    Vfvpoint reference = pointAt(e->attributes.fill.referencePoint[0], e->attributes.fill.referencePoint[1]);
    TranStackApply2f(&e->tranStack, &reference, 1);

    // Only this node's translation acts on the strokes: it starts a group.
    TranStack &stack = e->tranStack;
    const uint32_t depth = TranStackGetCount(&stack);
    TranStackPushEye2D(&stack);
    if (TranStackGetCount(&stack) == depth) return;  // not pushed: error 300 is out

    const double tw = row.width * u * sx;
    const double th = row.height * u * sy;
    Vfvpoint scaled[kMaxRowEntries];
    for (uint32_t k = 0; k < row.entryCount; ++k) {
        const uint8_t x = row.entries[2 * k], y = row.entries[2 * k + 1];
        scaled[k] = x == M ? pointAt(M, 0.0) : pointAt(x * u * sx, y * u * sy);
        scaled[k].flag = x == M ? 0 : 1;  // 0 marks the end of a stroke
    }
    void (*draw)(int32_t, Vfvpoint *) = row.kind == CALS_POLYLINE ? &drawPolyline : &drawDisjointPolyline;

    double x0 = extent[X0], y0 = extent[Y0];
    if (reference.x != 0.0) x0 -= calsPhase(tw, reference.x);
    if (reference.y != 0.0) y0 -= calsPhase(th, reference.y);
    const double stepX = std::fabs(tw), stepY = std::fabs(th);
    int64_t tiles = 0;
    int64_t r = 0;
    for (double y = y0; y < extent[Y1] + stepY && tiles < EM_HATCH_MAX_CALS_TILES; y += stepY, ++r) {
        const double shift = r % 2 != 0 ? -tw / row.shiftDivisor : 0.0;
        for (double x = x0; x < extent[X1] + stepX && tiles < EM_HATCH_MAX_CALS_TILES; x += stepX, ++tiles) {
            TranStackSetTranslation(&stack, x + shift, y, 0.0, TRAN_DIM_2D);
            uint32_t k = 0;
            while (k < row.entryCount) {
                uint32_t end = k;
                while (end < row.entryCount && scaled[end].flag != 0) ++end;
                if (end == row.entryCount) break;  // entries after the last marker are never drawn
                Vfvpoint stroke[kMaxStrokeEntries];
                const uint32_t count = end - k;
                std::memcpy(stroke, scaled + k, count * sizeof(Vfvpoint));
                TranStackApply2f(&stack, stroke, count);
                draw(static_cast<int32_t>(count), stroke);
                k = end + 1;
            }
        }
    }
    TranStackPop(&stack, nullptr);
}

int32_t LineInExtent(const Vfvpoint *segment, const double *extent) {
    if (segment == nullptr || extent == nullptr) return 0;
    const double x0 = extent[X0], y0 = extent[Y0], x1 = extent[X1], y1 = extent[Y1];
    auto outCode = [&](double x, double y) {
        int code = 0;
        if (y > y1 && feqf(y, y1, kExtentTolerance) == 0)
            code = 8;
        else if (y < y0 && feqf(y, y0, kExtentTolerance) == 0)
            code = 4;
        if (x > x1 && feqf(x, x1, kExtentTolerance) == 0)
            code += 2;
        else if (x < x0 && feqf(x, x0, kExtentTolerance) == 0)
            code += 1;
        return code;
    };
    double px = segment[0].x, py = segment[0].y;
    const double qx = segment[1].x, qy = segment[1].y;
    int c1 = outCode(px, py);
    const int c2 = outCode(qx, qy);
    // Each move puts P1 on a boundary it was outside of, so that bit stays
    // clear: four moves at most.
    for (int moves = 0; moves <= 4; ++moves) {
        if (c1 == 0 || c2 == 0) return 1;
        if ((c1 & c2) != 0) return 0;
        if ((c1 & 8) != 0) {
            px += (qx - px) * (y1 - py) / (qy - py);
            py = y1;
        } else if ((c1 & 4) != 0) {
            px += (qx - px) * (y0 - py) / (qy - py);
            py = y0;
        } else if ((c1 & 2) != 0) {
            py += (qy - py) * (x1 - px) / (qx - px);
            px = x1;
        } else {
            py += (qy - py) * (x0 - px) / (qx - px);
            px = x0;
        }
        c1 = outCode(px, py);
    }
    return 0;
}

void HatchUseCurrentLineAttrs(HatchPattern *pattern) {
    const EmulData *e = lpEmulData;
    if (e == nullptr || pattern == nullptr || pattern->families == nullptr) return;
    const EmFillAttrRec &fill = e->attributes.fill;
    const EmColour &colour = selectedEntry(fill.entries, fill.colourSelector).colour;
    for (int32_t i = 0; i < pattern->familyCount; ++i) {
        HatchLine &family = pattern->families[i];
        if (family.dashes == nullptr) continue;
        for (int32_t k = 0; k < family.dashCount; ++k) family.dashes[k].colour = colour;
    }
}

}  // extern "C"
