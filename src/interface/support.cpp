// The driver support block's defaults.

#include "twem/support.h"

namespace {

constexpr uint32_t kAlways = 0xFFFFFFFFu;
constexpr uint32_t kResolution = 200;
constexpr uint32_t kLineTypes = 0xE000003Eu;  // types 1 to 5 and -1 to -3

// Words that a driver does in every state unless it says otherwise.
constexpr int kAlwaysWords[] = {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 27,
                                28, 29, 32, 33, 36, 37, 40, 41, 44, 45, 51, 58};

}  // namespace

extern "C" void CgiInitSupportBlock(CgiSupportBlock *block) {
    if (block == nullptr) return;
    block->word[CGI_SUP_RESOLUTION] = kResolution;
    for (int word : kAlwaysWords) block->word[word] = kAlways;
    block->word[CGI_SUP_LINE_TYPES] = kLineTypes;
}
