// Calls out of the library into its host: the host's status callback.

#include "twem/host.h"

#include <cstdint>

namespace {
constexpr uint32_t kFollowUpKind = 2;
constexpr uint32_t kFollowUpId = 61;
}  // namespace

extern "C" int32_t CallGetSet_Status(CgiStatusCallback callback, uintptr_t context, uint32_t kind, uint32_t id,
                                     uint32_t a, uint32_t b, uint32_t c, void *d) {
    if (callback == nullptr) return 0;
    int32_t result = callback(context, kind, id, a, b, c, d);
    if (result != 0 && kind == 0 && id == 0) {
        uint32_t block[10] = {};
        result = callback(context, kFollowUpKind, kFollowUpId, 0, 0, 0, block);
    }
    return result;
}
