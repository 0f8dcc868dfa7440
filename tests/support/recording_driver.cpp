// Recording drivers: a fixed pool of entry functions, each bound to one
// RecordingDriver, since a driver entry carries no pointer of its own.

#include "recording_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace twem_test {
namespace {

// Lets plain driver entry functions reach the test object that should record the call.
// Constructing a driver claims a slot and fills its descriptor with the entry of the matching
// form; a call through that entry looks the slot up and lands in one shared handler, which logs
// the operation before answering it. Status callbacks take a similar path, with the slot number as
// their context. The log can then be filtered to writes and cut into elements.
constexpr int kSlots = 8;
// A null entry marks a free slot. The pointers are not owned; each driver sets its own and clears
// it on destruction.
RecordingDriver *slots[kSlots] = {};

// The slot is a template argument, so each one yields a separate function whose address alone
// identifies the driver.
template <int N>
int32_t entry0Of(int32_t operation, void *buffer, uint16_t length) {
    return slots[N]->call(0, 0, operation, buffer, length);
}

template <int N>
int32_t entry2Of(uint32_t instance, int32_t operation, void *buffer, uint32_t length) {
    return slots[N]->call(2, instance, operation, buffer, length);
}

// Expands 0 to kSlots - 1 into one address per slot, so index N of the table holds the function
// that reads slots[N].
template <int... N>
constexpr auto entries0(std::integer_sequence<int, N...>) {
    return std::array<CgiDriverEntry0, kSlots>{&entry0Of<N>...};
}
template <int... N>
constexpr auto entries2(std::integer_sequence<int, N...>) {
    return std::array<CgiDriverEntry2, kSlots>{&entry2Of<N>...};
}

constexpr auto kEntries0 = entries0(std::make_integer_sequence<int, kSlots>{});
constexpr auto kEntries2 = entries2(std::make_integer_sequence<int, kSlots>{});

// The status context carries the slot number.
int32_t statusOf(uintptr_t context, uint32_t kind, uint32_t id, uint32_t a, uint32_t b, uint32_t c, void *d) {
    return slots[context]->status(kind, id, a, b, c, d);
}

}  // namespace

// Takes the lowest free slot: with 0 and 2 in use, the new driver gets 1. When all are taken the
// test is marked failed but construction goes on, with slot_ at -1 and no entry in the descriptor.
RecordingDriver::RecordingDriver(uint16_t kind) : slot_(-1) {
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i] == nullptr) {
            slots[i] = this;
            slot_ = i;
            break;
        }
    }
    if (slot_ < 0) ADD_FAILURE() << "too many recording drivers at once";
    desc_.kind = kind;
    desc_.statusContext = static_cast<uintptr_t>(slot_ < 0 ? 0 : slot_);
    desc_.statusCallback = &statusOf;
    if (kind == CGI_DRIVER_KIND0) desc_.entry0 = entry0();
    if (kind == CGI_DRIVER_KIND2) desc_.entry2 = entry2();
}

RecordingDriver::~RecordingDriver() {
    if (slot_ >= 0) slots[slot_] = nullptr;
}

CgiDriverEntry0 RecordingDriver::entry0() const {
    return slot_ < 0 ? nullptr : kEntries0[slot_];
}

CgiDriverEntry2 RecordingDriver::entry2() const {
    return slot_ < 0 ? nullptr : kEntries2[slot_];
}

int32_t RecordingDriver::call(int entryKind, uint32_t instance, int32_t operation, void *buffer,
                              uint32_t length) {
    // The buffer is copied before any answer is written, because several operations reply in that
    // same memory. A null buffer leaves the bytes empty but keeps the length given.
    DriverOp op{entryKind, instance, operation, length, {}};
    if (buffer != nullptr && length != 0) {
        auto *bytes = static_cast<uint8_t *>(buffer);
        op.bytes.assign(bytes, bytes + length);
    }
    ops.push_back(std::move(op));

    switch (operation) {
    case CGI_OP_VERSION:
        std::memcpy(buffer, &version, sizeof version);
        return 0;
    case CGI_OP_ENTRY20: {
        // The entry handed out belongs to the same slot, so later calls through it join the same
        // log with entryKind 2. A null answer still returns 0.
        CgiDriverEntry2 answer = answerEntry20 ? entry2() : nullptr;
        std::memcpy(buffer, &answer, sizeof answer);
        return 0;
    }
    case CGI_OP_OPEN: {
        auto *open = static_cast<CgiOpenInfo *>(buffer);
        // The support words and instance are filled in first, so the copies below show them.
        // Copying the open record copies only its pointers, hence the separate copy of the block.
        if (fillSupport) fillSupport(open->support, open->hatchFlags);
        if (openInstance) open->instance = *openInstance;
        lastOpen = *open;
        if (open->support != nullptr) supportAtOpen = *open->support;
        return openResult;
    }
    case CGI_OP_WRITE:
        if (onWrite) onWrite(static_cast<uint8_t *>(buffer), length);
        return writeResult;
    case CGI_OP_CLOSE:
        return closeResult;
    case CGI_OP_READ:
        return onRead ? onRead(static_cast<uint8_t *>(buffer), length) : 0;
    default:
        return 0;
    }
}

int32_t RecordingDriver::status(uint32_t kind, uint32_t id, uint32_t a, uint32_t b, uint32_t c, void *d) {
    StatusCall call{kind, id, a, b, c, d, {}};
    // For this one call d must point to at least ten 32-bit words; their values are kept because
    // only the pointer is stored otherwise.
    if (kind == 2 && id == 61 && d != nullptr) {
        auto *words = static_cast<uint32_t *>(d);
        call.block.assign(words, words + 10);
    }
    statusCalls.push_back(call);
    // The answer function gets the local record, which stays valid even if it causes further
    // status calls that grow the list.
    return statusAnswer ? statusAnswer(call) : statusResult;
}

std::vector<DriverOp> RecordingDriver::writes() const {
    std::vector<DriverOp> result;
    for (const DriverOp &op : ops) {
        if (op.operation == CGI_OP_WRITE) result.push_back(op);
    }
    return result;
}

std::vector<int32_t> RecordingDriver::operations() const {
    std::vector<int32_t> result;
    for (const DriverOp &op : ops) result.push_back(op.operation);
    return result;
}

// A failed C_Init is not reported here; the test reads initResult(), which stays -1 if no handle
// was opened. The driver must outlive this object, since a driver call made while unbinding goes
// through its slot.
BoundHandle::BoundHandle(RecordingDriver &driver, uint32_t instance) : handle_(C_OpenCGI()), initResult_(-1) {
    if (handle_ == nullptr) {
        ADD_FAILURE() << "C_OpenCGI failed";
        return;
    }
    initResult_ = C_Init(handle_, 0, 0, 1, instance, driver.desc());
}

BoundHandle::~BoundHandle() {
    if (handle_ == nullptr) return;
    C_Term2(handle_, 1);
    C_CloseCGI(handle_);
}

// Here `from` counts writes, not bytes, and each write gives at most one element.
std::vector<DriverElement> driverElements(const std::vector<DriverOp> &writes, size_t from) {
    std::vector<DriverElement> out;
    for (size_t w = from; w < writes.size(); ++w) {
        const std::vector<uint8_t> &b = writes[w].bytes;
        if (b.size() < CGI_ELEMENT_HEADER_SIZE) continue;
        DriverElement element{};
        uint32_t length = 0;
        std::memcpy(&element.code, b.data(), 4);
        std::memcpy(&length, b.data() + 4, 4);
        // Operands stop at the stated length or the end of the write, whichever is first. With a
        // 16-byte header, a 40-byte write stating 100 gives 24 operand bytes; one stating 8 gives
        // 8.
        const size_t end = std::min(b.size(), size_t{CGI_ELEMENT_HEADER_SIZE} + length);
        element.operands.assign(b.begin() + CGI_ELEMENT_HEADER_SIZE, b.begin() + end);
        out.push_back(std::move(element));
    }
    return out;
}

}  // namespace twem_test
