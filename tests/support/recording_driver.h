// A driver for tests, in either calling form: it records every operation it
// receives (entry, instance word, operation, length, a copy of the buffer)
// and answers as the test chooses: version, kind-2 entry for operation -3,
// support words at open, a new instance word, and the results of open,
// write and close.  It also records the host status callback.
#ifndef TWEM_TESTS_SUPPORT_RECORDING_DRIVER_H
#define TWEM_TESTS_SUPPORT_RECORDING_DRIVER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "twem/twem.h"

namespace twem_test {

struct DriverOp {
    int entryKind;       // 0 or 2: the entry that received the call
    uint32_t instance;   // first argument of a kind-2 call; 0 for kind 0
    int32_t operation;
    uint32_t length;
    std::vector<uint8_t> bytes;  // the buffer as it arrived (length bytes)
};

// One element the driver received, read by hand from the 2.0 layout: its
// code, and its operands (from byte 16, as many as its length word gives
// and the write holds).
struct DriverElement {
    int32_t code;
    std::vector<uint8_t> operands;
};

// The elements of the writes from number `from` on; a write shorter than an
// element header is passed over.
std::vector<DriverElement> driverElements(const std::vector<DriverOp> &writes, size_t from = 0);

struct StatusCall {
    uint32_t kind;
    uint32_t id;
    uint32_t a, b, c;
    void *d;
    std::vector<uint32_t> block;  // ten words at d, for the follow-up call
};

class RecordingDriver {
public:
    explicit RecordingDriver(uint16_t kind);
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver &) = delete;
    RecordingDriver &operator=(const RecordingDriver &) = delete;

    // The descriptor to hand to C_Init.
    CgiDriverDesc *desc() { return &desc_; }
    CgiDriverEntry0 entry0() const;
    CgiDriverEntry2 entry2() const;

    // Answers.
    uint32_t version = TWEM_INTERFACE_VERSION;
    bool answerEntry20 = true;            // kind 0: answer -3 with this driver's kind-2 entry
    std::optional<uint32_t> openInstance;  // written into the open record's instance word at open
    std::function<void(CgiSupportBlock *, uint8_t *hatchFlags)> fillSupport;
    std::function<void(uint8_t *buffer, uint32_t length)> onWrite;  // may answer in place
    // A reply read with operation 1 (1.x encoding): fills the reply area and
    // returns the reply's length.  Without it a read returns 0.
    std::function<int32_t(uint8_t *buffer, uint32_t length)> onRead;
    int32_t openResult = 0;
    int32_t writeResult = 0;
    int32_t closeResult = 0;
    int32_t statusResult = 0;
    std::function<int32_t(const StatusCall &)> statusAnswer;  // overrides statusResult

    // What arrived.
    std::vector<DriverOp> ops;
    std::vector<StatusCall> statusCalls;
    CgiOpenInfo lastOpen{};
    CgiSupportBlock supportAtOpen{};  // the support block as the driver saw it at open

    std::vector<DriverOp> writes() const;  // operation 2 only
    std::vector<int32_t> operations() const;

    // Entry points; public for the trampolines.
    int32_t call(int entryKind, uint32_t instance, int32_t operation, void *buffer, uint32_t length);
    int32_t status(uint32_t kind, uint32_t id, uint32_t a, uint32_t b, uint32_t c, void *d);

private:
    int slot_;
    CgiDriverDesc desc_{};
};

// A handle opened and bound directly to a driver; unbound and closed at the
// end of the test.
class BoundHandle {
public:
    BoundHandle(RecordingDriver &driver, uint32_t instance = 0);
    ~BoundHandle();
    CGIHANDLE get() const { return handle_; }
    CgiContext *context() const { return handle_; }
    int32_t initResult() const { return initResult_; }

private:
    CGIHANDLE handle_;
    int32_t initResult_;
};

// The version word of a driver of the 1.x encoding: 1.0.
constexpr uint32_t kVersion1x = 0x01000000;

// A recording driver of the 2.0 encoding (kind 2) or of the 1.x one (kind 0,
// version 1.0).
class EncodingDriver : public RecordingDriver {
public:
    explicit EncodingDriver(bool is20) : RecordingDriver(is20 ? CGI_DRIVER_KIND2 : CGI_DRIVER_KIND0) {
        if (!is20) version = kVersion1x;
    }
};

// A handle bound to a driver of either encoding, for tests that run the same
// calls on both.
struct EncodingBinding {
    explicit EncodingBinding(bool is20) : driver(is20), handle(driver) {}
    EncodingDriver driver;
    BoundHandle handle;
    CGIHANDLE h() const { return handle.get(); }
    CgiContext *c() const { return handle.context(); }
};

}  // namespace twem_test

#endif
