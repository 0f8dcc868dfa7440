// The bundle index handlers of the line, marker, text, fill and edge
// groups: the index is stored (1 for one outside the bundles), every
// selector of the group that already names a bundle follows it, and the
// element's own index goes to the driver.

#include <array>

#include "emulator/handlers/attribute_handlers_internal.h"
#include "twem/attributes.h"

namespace {

// A group's bundle index and the selectors that follow it (at most five;
// the unused places are null).
struct BundleGroup {
    uint32_t *index;
    std::array<uint32_t *, 5> selectors;
};

template <typename Group>
CgiElementBuffer *bundleIndex(CgiElementBuffer *element, const ElementRow &row, Group group) {
    EmulData *e = attributeFrame(element, kIntOperand);
    if (e == nullptr) return element;
    const int32_t v = operandAt<int32_t>(element, kOperands);
    const int32_t stored = v < kEmulLowestBundle || v > kEmulHighestBundle ? kEmulLowestBundle : v;
    const BundleGroup g = group(e->attributes);
    *g.index = static_cast<uint32_t>(stored);
    for (uint32_t *selector : g.selectors) {
        if (selector != nullptr && *selector != 0) *selector = static_cast<uint32_t>(stored);
    }
    sendIndex(e, row, v);
    return element;
}

}  // namespace

extern "C" {

CgiElementBuffer *emds_lni(CgiElementBuffer *element) {
    return bundleIndex(element, rowOf(CGI_EL_LINE_BUNDLE_INDEX), [](EmAttributeRecords &a) {
        return BundleGroup{&a.line.bundleIndex, {&a.line.typeSelector, &a.line.widthSelector, &a.line.colourSelector}};
    });
}

CgiElementBuffer *emds_mki(CgiElementBuffer *element) {
    return bundleIndex(element, rowOf(CGI_EL_MARKER_BUNDLE_INDEX), [](EmAttributeRecords &a) {
        return BundleGroup{&a.marker.bundleIndex,
                           {&a.marker.typeSelector, &a.marker.sizeSelector, &a.marker.colourSelector}};
    });
}

CgiElementBuffer *emds_txi(CgiElementBuffer *element) {
    // The character-set selector does not follow the bundle index.
    return bundleIndex(element, rowOf(CGI_EL_TEXT_BUNDLE_INDEX), [](EmAttributeRecords &a) {
        return BundleGroup{&a.text.bundleIndex,
                           {&a.text.fontSelector, &a.text.precisionSelector, &a.text.expansionSelector,
                            &a.text.spacingSelector, &a.text.colourSelector}};
    });
}

CgiElementBuffer *emds_fai(CgiElementBuffer *element) {
    // The fill-mode selector does not follow the bundle index.
    return bundleIndex(element, rowOf(CGI_EL_FILL_BUNDLE_INDEX), [](EmAttributeRecords &a) {
        return BundleGroup{&a.fill.bundleIndex,
                           {&a.fill.interiorStyleSelector, &a.fill.colourSelector, &a.fill.hatchIndexSelector,
                            &a.fill.patternIndexSelector}};
    });
}

CgiElementBuffer *emds_edi(CgiElementBuffer *element) {
    return bundleIndex(element, rowOf(CGI_EL_EDGE_BUNDLE_INDEX), [](EmAttributeRecords &a) {
        return BundleGroup{&a.edge.bundleIndex, {&a.edge.typeSelector, &a.edge.widthSelector, &a.edge.colourSelector}};
    });
}

}  // extern "C"
