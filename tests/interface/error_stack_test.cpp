// Error stack elements: a 2.0 context pops its own pending error; a driver
// of the 1.x encoding keeps the stack and answers through its read
// operation.  Answers that claim more than they carry, or more than was
// asked, and integer precisions wider than the entries' 16-bit fields never
// write past the caller's records.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/element_cases.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace {

using twem_test::BoundHandle;
using twem_test::Bytes;
using twem_test::EncodingBinding;
using twem_test::EncodingDriver;
using twem_test::RecordingDriver;

// Two bytes of the 0xAA fill used for the slots. No expected error number or element code has this
// value, so a field that still holds it was not written.
constexpr uint16_t kUnset = 0xAAAA;

Bytes header1x(int32_t code, uint32_t length) {
    return twem_test::header(code, length);
}

// A handle on a 1.x driver that answers every read with reply.
struct Bound1x : EncodingBinding {
    // The lambda captures this and looks at reply when the driver is read, so a test may set reply
    // after construction, but the object must stay where it was built. The size passed by the
    // reader is ignored, so a reply has to fit its buffer. An empty reply skips memcpy, whose
    // source pointer could be null, and returns 0 bytes.
    Bound1x() : EncodingBinding(false) {
        driver.onRead = [this](uint8_t *buffer, uint32_t) {
            if (reply.size() != 0) std::memcpy(buffer, reply.data().data(), reply.size());
            return int32_t(reply.size());
        };
    }
    Bytes reply;
};

void expectEntry(const CgiErrorEntry &entry, uint16_t error, uint16_t code) {
    EXPECT_EQ(entry.error, error);
    EXPECT_EQ(entry.elementCode, code);
}

TEST(ErrorStack, PopUnder20DeliversThePendingErrorOnce) {
    RecordingDriver driver(CGI_DRIVER_KIND2);
    BoundHandle handle(driver);
    CGIHANDLE h = handle.get();
    // An element that needs a larger buffer than can be had is dropped with 300.
    std::vector<uint8_t> points(2000 * 16, 0);
    // The failure setting covers the CLine call alone and is put back to 0 right after it, so that
    // it does not reach the allocations of later calls. Standard output is captured over the same
    // stretch, which keeps anything printed there out of the test log.
    twemFailAllocation(1);
    testing::internal::CaptureStdout();
    CLine(h, 2000, points.data());
    testing::internal::GetCapturedStdout();
    twemFailAllocation(0);
    // Taken after the dropped element, so the counts below cover only what the error stack calls
    // send.
    size_t sent = driver.writes().size();

    CEmptyErrorStack(h);
    ASSERT_EQ(driver.writes().size(), sent + 1);
    EXPECT_TRUE(twem_test::element(0xF03, 0).matches(driver.writes().back().bytes));
    EXPECT_EQ(h->pendingError, CGI_ERR_NO_MEMORY) << "emptying does not clear the pending error";

    // The first pop hands over the one pending error and clears it, so the second reports a count
    // of 0 and error 0.
    const struct {
        uint16_t count, error;
    } pops[] = {{1, CGI_ERR_NO_MEMORY}, {0, 0}};
    // Asks for five entries, low byte first, while the context holds one error at most. The
    // expected count of 1 therefore cannot be an echo of the request.
    const uint8_t requested[4] = {5, 0, 0, 0};
    for (auto pop : pops) {
        std::vector<uint8_t> count(4, 0xAA);
        CgiErrorEntry entry{kUnset, kUnset};
        CPopErrorStack(h, requested, count.data(), &entry);
        // The count fills two bytes of its four-byte slot here, and the other two keep their fill.
        // The 1.x path differs: it clears the slot first.
        EXPECT_TRUE(Bytes().u16(pop.count).u8(0xAA).u8(0xAA).matches(count));
        expectEntry(entry, pop.error, 0x401);  // the element code stays
    }
    EXPECT_EQ(driver.writes().size(), sent + 1) << "popping sends nothing";
}

TEST(ErrorStack, InquireReadsFourIntegersInBothEncodings) {
    // The order on the wire is first, element code, error number, last. The code comes before the
    // error, the reverse of the order in which expectEntry takes them.
    const Bytes answer = Bytes().i32(1).i32(0x401).i32(7).i32(3);
    for (bool is20 : {true, false}) {
        SCOPED_TRACE(is20 ? "2.0, answered in place" : "1.x, answered through the read operation");
        EncodingDriver driver(is20);
        // A 2.0 driver overwrites the request buffer with its answer during the write. For 1.x
        // this does nothing, so the same values can only arrive through onRead.
        driver.onWrite = [&](uint8_t *buffer, uint32_t) {
            if (is20) std::memcpy(buffer, answer.data().data(), answer.size());
        };
        driver.onRead = [&](uint8_t *buffer, uint32_t) {
            std::memcpy(buffer, answer.data().data(), answer.size());
            return int32_t(answer.size());
        };
        BoundHandle handle(driver);
        std::vector<uint8_t> first(4, 0xAA), last(4, 0xAA);
        CgiErrorEntry entry{kUnset, kUnset};
        CInqErrorStack(handle.get(), first.data(), &entry, last.data());
        EXPECT_TRUE(Bytes().i16(1).u8(0xAA).u8(0xAA).matches(first));
        expectEntry(entry, 7, 0x401);
        EXPECT_TRUE(Bytes().i16(3).u8(0xAA).u8(0xAA).matches(last));
        ASSERT_EQ(driver.writes().size(), 1u);
        Bytes request = is20 ? twem_test::element(0xF01, 0) : header1x(0xF01, 0);
        EXPECT_TRUE(request.matches(driver.writes()[0].bytes));
    }
}

TEST(ErrorStack, InquireWithAShortAnswerLeavesTheRestAsItWas) {
    Bound1x b;
    // Eight bytes hold the first two integers only, so the element code is stored while the error
    // number and the last value keep their fill. The null passed for the first value also shows
    // that an unwanted result is skipped without shifting the ones after it.
    b.reply = Bytes().i32(1).i32(0x401);
    std::vector<uint8_t> last(4, 0xAA);
    CgiErrorEntry entry{kUnset, kUnset};
    CInqErrorStack(b.handle.get(), nullptr, &entry, last.data());
    expectEntry(entry, kUnset, 0x401);
    EXPECT_TRUE(Bytes().u32(0xAAAAAAAAu).matches(last));
}

// Under 1.x the request carries the requested number; the answer is the
// count, then per entry its element code and error number.  Without an
// entry array the caller asks for the count alone: the driver's own.
TEST(ErrorStack, PopUnder1xDeliversWhatTheAnswerHolds) {
    struct PopCase {
        const char *name;
        uint16_t integerPrecision;
        int32_t requested;
        Bytes reply;
        uint32_t delivered;  // the count stored
        std::vector<CgiErrorEntry> entries;  // {error, code} expected in order
        bool entryArray = true;
    };
    // With an entry array, the count delivered is the smallest of what is claimed, requested and
    // carried. A claim of 5 against a request for 8 in a 20-byte answer gives 2, because after the
    // 4-byte count there is room for two 8-byte pairs. Without an array the claim is stored as it
    // came, even 5 against a request for 1.
    const PopCase cases[] = {
        {"two entries", 16, 2, Bytes().i32(2).i32(0x401).i32(7).i32(0x102).i32(9), 2, {{7, 0x401}, {9, 0x102}}},
        {"an answer of more entries than requested is cut to the request", 16, 1,
         Bytes().i32(2).i32(0x401).i32(7).i32(0x102).i32(9), 1, {{7, 0x401}}},
        {"an answer that claims more entries than it carries", 16, 8,
         Bytes().i32(5).i32(0x401).i32(7).i32(0x102).i32(9), 2, {{7, 0x401}, {9, 0x102}}},
        {"a negative count delivers nothing", 16, 4, Bytes().i32(-1).i32(0x401).i32(7), 0, {}},
        {"integer precision 32: each field takes the value's low 16 bits", 32, 1,
         Bytes().i32(1).i32(0x10401).i32(0x7FFF0007), 1, {{7, 0x401}}},
        {"no entry array: the count the driver answered", 16, 1,
         Bytes().i32(5).i32(0x401).i32(7).i32(0x102).i32(9), 5, {}, false},
        {"no entry array at integer precision 32: the whole word", 32, 1, Bytes().i32(0x12345), 0x12345, {}, false},
        {"no entry array and no count in the answer: none", 16, 1, Bytes(), 0, {}, false},
    };
    for (const PopCase &k : cases) {
        SCOPED_TRACE(k.name);
        Bound1x b;
        CGIHANDLE h = b.handle.get();
        // Must be set before the request is encoded, because both conversion helpers and the pop
        // itself use the handle's precision to lay out integer slots.
        h->integerPrecision = k.integerPrecision;
        b.reply = k.reply;
        std::vector<uint8_t> requested(4, 0);
        _CLONG_to_Cint(h, requested.data(), k.requested);
        std::vector<uint8_t> count(4, 0xAA);
        // Four records are more than any case delivers, so the spare ones show whether something
        // was written past the delivered count.
        std::vector<CgiErrorEntry> entries(4, CgiErrorEntry{kUnset, kUnset});
        CPopErrorStack(h, requested.data(), count.data(), k.entryArray ? entries.data() : nullptr);

        EXPECT_EQ(_Cint_to_CLONG(h, count.data()), int32_t(k.delivered));
        // Every expected count fits in 24 bits, 0x12345 included, so the top byte is 0 at either
        // precision if the 0xAA fill was cleared.
        EXPECT_EQ(count[3], 0) << "the count's slot word was cleared first";
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(i);
            if (i < k.entries.size()) {
                expectEntry(entries[i], k.entries[i].error, k.entries[i].elementCode);
            } else {
                expectEntry(entries[i], kUnset, kUnset);
            }
        }
        auto writes = b.driver.writes();
        ASSERT_EQ(writes.size(), 1u);
        // The requested number travels as 32 bits whatever the integer precision, which makes the
        // parameter length 4 in every case.
        EXPECT_TRUE(header1x(0xF02, 4).i32(k.requested).matches(writes[0].bytes));
        EXPECT_EQ(b.driver.operations().back(), CGI_OP_READ);
        EXPECT_EQ(activeElement(h)->length, 0u) << "the reply is ended";
    }
}

TEST(ErrorStack, EmptyUnder1xAsksTheDriver) {
    Bound1x b;
    CEmptyErrorStack(b.handle.get());
    auto writes = b.driver.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(header1x(0xF03, 0).matches(writes[0].bytes));
}

TEST(ErrorStack, FunctionTableWords) {
    CGIHANDLE h = C_OpenCGI();
    ASSERT_NE(h, nullptr);
    CgiFuncTable *table = C_GetTWEMAddr(h);
    EXPECT_EQ(table->word[299], reinterpret_cast<CgiFunction>(&CInqErrorStack));
    EXPECT_EQ(table->word[300], reinterpret_cast<CgiFunction>(&CPopErrorStack));
    EXPECT_EQ(table->word[301], reinterpret_cast<CgiFunction>(&CEmptyErrorStack));
    C_CloseCGI(h);
}

}  // namespace
