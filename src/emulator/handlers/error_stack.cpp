// The error-stack pop element: the errors are popped on the real driver's
// context, never more than the emulator has room for, and the entries
// popped answer the producer through the reply buffer.

#include <algorithm>
#include <cstring>

#include "emulator/handlers/attribute_handlers_internal.h"
#include "emulator/handlers/picture_descriptors_internal.h"
#include "twem/convert.h"
#include "twem/error_stack.h"

namespace {

constexpr uint32_t kCountOperand = 4;
// The most entries one pop takes, whatever the producer asks for or the
// driver reports.
constexpr int32_t kPopRoom = 64;
// The answer: the number of entries, then each entry's element code and
// error number, every value a 32-bit integer.
constexpr uint32_t kAnswerWord = 4;
constexpr uint32_t kAnswerEntry = 2 * kAnswerWord;

// Entries the reply buffer can answer with.
int32_t replyRoom(const EmulData *e) {
    const EmulWorkBuffer &reply = e->work[EMUL_REPLY_BUFFER];
    if (reply.data == nullptr || reply.capacity < kAnswerWord) return 0;
    return static_cast<int32_t>(std::min<uint32_t>((reply.capacity - kAnswerWord) / kAnswerEntry, kPopRoom));
}

void putWord(uint8_t *at, int32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

extern "C" {

CgiElementBuffer *emd_popes(CgiElementBuffer *element) {
    EmulData *e = emulHandlerOperands(element, EmulActsIn::Any, kCountOperand);
    if (e == nullptr || e->second == nullptr) return element;
    const int32_t room = replyRoom(e);
    const int32_t asked = std::clamp(operandAt<int32_t>(element, kOperands), 0, room);
    CgiIntSlot requested{}, count{};
    _CLONG_to_Cint(e->second, &requested, asked);
    // Room for every entry the context may deliver: a 2.0 context delivers
    // its one pending error even when none is asked for.
    CgiErrorEntry entries[kPopRoom] = {};
    CPopErrorStack(e->second, &requested, &count, entries);
    const int32_t popped = std::clamp(_Cint_to_CLONG(e->second, &count), 0, std::max(asked, room > 0 ? 1 : 0));

    if (room == 0) return element;
    uint8_t *answer = e->work[EMUL_REPLY_BUFFER].data;
    putWord(answer, popped);
    for (int32_t k = 0; k < popped; ++k) {
        putWord(answer + kAnswerWord + k * kAnswerEntry, entries[k].elementCode);
        putWord(answer + 2 * kAnswerWord + k * kAnswerEntry, entries[k].error);
    }
    e->replyLength = kAnswerWord + static_cast<uint32_t>(popped) * kAnswerEntry;
    return element;
}

}  // extern "C"
