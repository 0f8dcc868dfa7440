// The hatch table: the emulator block's hatch list (the 28 predefined
// hatches of each picture body and those HATCH STYLE DEFINITION elements
// define), the hatch index range it widens, and the CALS hatch indexes.

#include "emulator/core/hatch_table_internal.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "emulator/core/emulator_internal.h"
#include "twem/context.h"
#include "twem/errors.h"
#include "twem/memory.h"

namespace {


constexpr uint16_t kViewportMillimetres = 1;      // device viewport spec mode 1
// The default VDC extent's side, used when the picture's extent has no size.
constexpr double kDefaultExtentSide = 32767.0;

// Operand layout of HATCH STYLE DEFINITION in the 2.0 encoding, n families:
// index, n, n directions (2 x f64), n gaps (f64), n styles, the total dash
// count m (here the per-family counts decide), n dash counts, the dashes.
constexpr uint64_t kOffsetCount = 4;
constexpr uint64_t kOffsetDirections = 8;
constexpr uint64_t offsetGaps(uint64_t n) { return 8 + 16 * n; }
constexpr uint64_t offsetStyles(uint64_t n) { return 8 + 24 * n; }
constexpr uint64_t offsetDashCounts(uint64_t n) { return 12 + 28 * n; }
constexpr uint64_t offsetDashes(uint64_t n) { return 12 + 32 * n; }

template <typename T>
T load(const uint8_t *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void pushError(const EmulData *e, int16_t code, int16_t error) {
    if (e != nullptr && e->producer != nullptr) CPushError(e->producer, code, error);
}

// A pattern the list does not take: its contents and its record go.
void discardPattern(HatchPattern *pattern) {
    DeleteHatchPattern(pattern);
    qorPtrGlobalFree(pattern);
}

// A zeroed array of count records; null for none, or when the size does not
// fit the allocator's 32-bit sizes or memory fails (*failed set then).
template <typename T>
T *allocateArray(int64_t count, bool *failed) {
    if (count <= 0) return nullptr;
    uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    void *block = bytes <= std::numeric_limits<uint32_t>::max() ? qorPtrGlobalAlloc(static_cast<uint32_t>(bytes))
                                                                 : nullptr;
    if (block == nullptr) *failed = true;
    return static_cast<T *>(block);
}

// Adds a pattern the caller has given up: appended when its index is new,
// put in the place of the entry of its index when it comes from an element,
// freed when it is predefined and its index is already there.  The new item
// goes in beside the old one before the old one is removed, so that a
// failed add leaves the old definition as it was.  False when memory
// failed (error pushed, the pattern freed).
bool addPattern(EmulData *e, HatchPattern *pattern, int16_t code) {
    QorList &list = e->lists.hatches;
    if (list.locked == 0) {  // an unlocked list takes no adds
        discardPattern(pattern);
        return true;
    }
    uint32_t count = qorListGetCount(&list);
    qorListMoveSelectTop(&list);
    bool found = false;
    for (uint32_t i = 0; i < count && !found; ++i) {
        const auto *item = static_cast<const HatchPattern *>(qorListPeekSelectData(&list));
        found = item != nullptr && qorListPeekSelectLength(&list) >= sizeof(HatchPattern) &&
                item->index == pattern->index;
        if (!found) qorListIncrementSelect(&list);
    }
    if (!found) {
        qorListAppend(&list, kHatchItemType, sizeof(HatchPattern), pattern);
        if (qorListGetCount(&list) == count) {
            reportNoMemory(e, code);
            discardPattern(pattern);
            return false;
        }
        int32_t *range = e->hatchIndexRange;
        if (pattern->index < range[0]) range[0] = pattern->index;
        else if (pattern->index > range[1]) range[1] = pattern->index;
        return true;
    }
    if (pattern->origin == kHatchOriginPredefined) {  // a hatch already there is kept
        discardPattern(pattern);
        return true;
    }
    qorListSelectPlace(&list, kHatchItemType, sizeof(HatchPattern), pattern);
    if (qorListGetCount(&list) == count) {
        reportNoMemory(e, code);
        discardPattern(pattern);
        return false;
    }
    // The cursor is still on the old item.
    DeleteHatchPattern(static_cast<HatchPattern *>(qorListPeekSelectData(&list)));
    qorListDestroySelect(&list);
    return true;
}

}  // namespace

bool hatchDefinitionFits(const uint8_t *ops, uint64_t length, bool totalMustMatch) {
    if (length < kOffsetDirections) return false;
    int32_t n = load<int32_t>(ops + kOffsetCount);
    if (n < 0 || offsetDashes(static_cast<uint64_t>(n)) > length) return false;
    const int32_t m = load<int32_t>(ops + offsetDashCounts(static_cast<uint64_t>(n)) - 4);
    uint64_t end = offsetDashes(static_cast<uint64_t>(n));
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t dashes = load<int32_t>(ops + offsetDashCounts(n) + 4 * static_cast<uint64_t>(i));
        if (dashes < 0) return false;
        total += dashes;
        end += sizeof(HatchDash) * static_cast<uint64_t>(dashes);
        if (end > length) return false;
    }
    return !totalMustMatch || total == m;
}

namespace {

// Builds an element-defined pattern from operands hatchDefinitionFits accepted;
// null when memory failed (error pushed, nothing kept).
HatchPattern *patternFromDefinition(const EmulData *e, const uint8_t *ops) {
    auto *pattern = static_cast<HatchPattern *>(qorPtrGlobalAlloc(sizeof(HatchPattern)));
    bool failed = pattern == nullptr;
    if (!failed) {
        const int32_t n = load<int32_t>(ops + kOffsetCount);
        const uint64_t un = static_cast<uint64_t>(n);
        pattern->index = load<int32_t>(ops);
        pattern->origin = kHatchOriginDefined;
        pattern->families = allocateArray<HatchLine>(n, &failed);
        if (!failed) pattern->familyCount = n;
        for (int32_t i = 0; !failed && i < n; ++i) {
            HatchLine &line = pattern->families[i];
            const uint64_t k = static_cast<uint64_t>(i);
            line.dx = load<double>(ops + kOffsetDirections + 16 * k);
            line.dy = load<double>(ops + kOffsetDirections + 16 * k + 8);
            line.gap = load<double>(ops + offsetGaps(un) + 8 * k);
            line.style = load<uint32_t>(ops + offsetStyles(un) + 4 * k);
            const int32_t dashes = load<int32_t>(ops + offsetDashCounts(un) + 4 * k);
            line.dashes = allocateArray<HatchDash>(dashes, &failed);
            if (!failed) line.dashCount = dashes;
        }
        const uint8_t *record = ops + offsetDashes(un);
        for (int32_t i = 0; !failed && i < n; ++i) {
            const HatchLine &line = pattern->families[i];
            const size_t bytes = sizeof(HatchDash) * static_cast<size_t>(line.dashCount);
            if (bytes != 0) std::memcpy(line.dashes, record, bytes);
            record += bytes;
        }
    }
    if (failed) {
        reportNoMemory(e, CGI_EL_HATCH_STYLE_DEFINITION);
        if (pattern != nullptr) discardPattern(pattern);
        return nullptr;
    }
    return pattern;
}

// The base spacing of the predefined hatches: 0.04 inch at the metric scale
// in millimetre mode, else a 125th of the extent's smaller signed side.  A
// spacing that is not a positive number (no extent, a side of 0, a metric
// scale of 0 or below) would give the hatch drawing zero gaps: millimetre
// mode then falls back to the extent, a side of 0 to the other side, and an
// extent without size to the default extent.
double baseSpacing(const EmulData *e) {
    auto usable = [](double s) { return std::isfinite(s) && s > 0.0; };
    if (e->deviceViewportSpecMode == kViewportMillimetres) {
        double s = 0.04 * 25.4 / e->metricScaleFactor;
        if (usable(s)) return s;
    }
    const double w = e->vdcExtent[1].x - e->vdcExtent[0].x;
    const double h = e->vdcExtent[1].y - e->vdcExtent[0].y;
    const double m = w < h ? w : h;
    double s = 0.04 * std::fabs(m) / 5.0;
    if (usable(s)) return s;
    s = 0.04 * std::fmax(std::fabs(w), std::fabs(h)) / 5.0;
    if (usable(s)) return s;
    return 0.04 * kDefaultExtentSide / 5.0;
}

// A dash length: value times the factor, truncated toward zero, held to
// the i32 range.
int32_t dashLength(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

enum Direction : uint8_t { H, V, A, B, NONE };
enum Spacing : uint8_t { SINGLE, DASHED, DOUBLE, TRIPLE };

struct PredefinedHatch {
    int32_t index;
    Direction first, second;  // second NONE for one family
    Spacing spacing;
};

constexpr PredefinedHatch kPredefined[] = {
    {1, H, NONE, SINGLE},    {2, V, NONE, SINGLE},    {3, A, NONE, SINGLE},    {4, B, NONE, SINGLE},
    {5, H, V, SINGLE},       {6, A, B, SINGLE},
    {-1, H, NONE, DASHED},   {-2, V, NONE, DASHED},   {-3, A, NONE, DASHED},   {-4, B, NONE, DASHED},
    {-5, H, V, DASHED},      {-6, A, B, DASHED},
    {-7, V, A, SINGLE},      {-8, H, B, SINGLE},      {-9, H, A, SINGLE},      {-10, V, B, SINGLE},
    {-11, H, NONE, DOUBLE},  {-12, V, NONE, DOUBLE},  {-13, A, NONE, DOUBLE},  {-14, B, NONE, DOUBLE},
    {-15, H, V, DOUBLE},     {-16, A, B, DOUBLE},
    {-21, H, NONE, TRIPLE},  {-22, V, NONE, TRIPLE},  {-23, A, NONE, TRIPLE},  {-24, B, NONE, TRIPLE},
    {-25, H, V, TRIPLE},     {-26, A, B, TRIPLE},
};
static_assert(sizeof kPredefined / sizeof kPredefined[0] == 28);

// The diagonal angles as the hatch table has always stored them (close to,
// not exactly, a quarter and three quarters of pi).
constexpr double kAngleA = 0.78525;
constexpr double kAngleB = 2.35575;

struct PredefinedGeometry {
    double w, h;   // signed sides of the VDC extent
    double s, f;   // base spacing and dash factor
};

// Builds one predefined pattern; null when memory failed.
HatchPattern *predefinedPattern(const PredefinedHatch &row, const PredefinedGeometry &g) {
    auto *pattern = static_cast<HatchPattern *>(qorPtrGlobalAlloc(sizeof(HatchPattern)));
    if (pattern == nullptr) return nullptr;
    pattern->index = row.index;
    pattern->origin = kHatchOriginPredefined;
    const int32_t families = row.second == NONE ? 1 : 2;
    bool failed = false;
    pattern->families = allocateArray<HatchLine>(families, &failed);
    if (failed) {
        discardPattern(pattern);
        return nullptr;
    }
    pattern->familyCount = families;

    const double s = g.s;
    double gap = s;
    if (row.spacing == DOUBLE) gap = s + s;
    else if (row.spacing == TRIPLE) gap = s * 3.0;
    double lengths[2] = {gap * g.f, 0.0};
    int32_t dashCount = 1;
    if (row.spacing == DASHED) {
        lengths[0] = (s / 4.0) * g.f;
        lengths[1] = (s * 3.0 / 4.0) * g.f;
        dashCount = 2;
    }
    const Direction directions[2] = {row.first, row.second};
    for (int32_t i = 0; i < families; ++i) {
        HatchLine &line = pattern->families[i];
        switch (directions[i]) {
        case H: line.dx = g.w; line.dy = 0.0; break;
        case V: line.dx = 0.0; line.dy = g.h; break;
        case A: line.dx = g.w * std::cos(kAngleA); line.dy = g.h * std::sin(kAngleA); break;
        default: line.dx = g.w * std::cos(kAngleB); line.dy = g.h * std::sin(kAngleB); break;
        }
        line.gap = gap;
        line.style = 0;
        line.dashes = allocateArray<HatchDash>(dashCount, &failed);
        if (failed) {
            discardPattern(pattern);
            return nullptr;
        }
        line.dashCount = dashCount;
        for (int32_t d = 0; d < dashCount; ++d) {
            line.dashes[d].length = dashLength(lengths[d]);
            line.dashes[d].width = 1;
            line.dashes[d].lineType = 1;
        }
    }
    return pattern;
}

}  // namespace

void freeHatchList(QorList &list) {
    for (QorListNode *node = list.top; node != nullptr; node = node->next) {
        if (list.locked != 0 && node->length >= sizeof(HatchPattern))
            DeleteHatchPattern(static_cast<HatchPattern *>(node->data));
    }
    qorListDestroy(&list);
}

extern "C" {

void AddHatchPattern(const CgiElementBuffer *element, HatchPattern *pattern) {
    EmulData *e = lpEmulData;
    if (element == nullptr) {
        if (pattern == nullptr) return;
        if (e == nullptr) {
            discardPattern(pattern);
            return;
        }
        addPattern(e, pattern,
                   pattern->origin == kHatchOriginPredefined ? CGI_EL_BEGIN_PICTURE_BODY
                                                             : CGI_EL_HATCH_STYLE_DEFINITION);
        return;
    }
    if (e == nullptr) return;
    const uint8_t *ops = CGI_ELEMENT_OPERANDS(element);
    if (!hatchDefinitionFits(ops, element->length, false)) {
        pushError(e, CGI_EL_HATCH_STYLE_DEFINITION, CGI_ERR_BAD_OPERAND);
        return;
    }
    HatchPattern *built = patternFromDefinition(e, ops);
    if (built != nullptr) addPattern(e, built, CGI_EL_HATCH_STYLE_DEFINITION);
}

void DeleteHatchPattern(HatchPattern *pattern) {
    if (pattern == nullptr) return;
    if (pattern->families != nullptr) {
        for (int32_t i = 0; i < pattern->familyCount; ++i) {
            if (pattern->families[i].dashes != nullptr) qorPtrGlobalFree(pattern->families[i].dashes);
        }
        qorPtrGlobalFree(pattern->families);
    }
    pattern->families = nullptr;
    pattern->familyCount = 0;
}

void InitPreDefinedHatches(void) {
    EmulData *e = lpEmulData;
    if (e == nullptr) return;
    PredefinedGeometry g{};
    g.w = e->vdcExtent[1].x - e->vdcExtent[0].x;
    g.h = e->vdcExtent[1].y - e->vdcExtent[0].y;
    g.s = baseSpacing(e);
    g.f = g.s < 40.0 ? 200.0 : 1.0;
    for (const PredefinedHatch &row : kPredefined) {
        HatchPattern *pattern = predefinedPattern(row, g);
        if (pattern == nullptr) {
            reportNoMemory(e, CGI_EL_BEGIN_PICTURE_BODY);
            return;
        }
        if (!addPattern(e, pattern, CGI_EL_BEGIN_PICTURE_BODY)) return;
    }
}

int32_t IsCALSHatch(int32_t index) {
    return (index >= -20 && index <= -17) || index <= -27 ? 1 : 0;
}

}  // extern "C"
