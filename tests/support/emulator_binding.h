// A host bound through the emulator (direct 0) to a recording driver, as a
// test fixture: the driver's kind and version and the support words it
// states at open are the test's choice, the binding is taken down after
// each test, and a test that leaves blocks of the handle layer behind, or
// an emulator block without its producer, fails.  Also the helpers the
// emulator's handler tests share: element records built by hand, run
// through the handler the emulator's table gives for their code, and the
// check that the table gives each code its named handler.  Header-only: it
// reaches the private emulator block and context record.
#ifndef TWEM_TESTS_SUPPORT_EMULATOR_BINDING_H
#define TWEM_TESTS_SUPPORT_EMULATOR_BINDING_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "support/recording_driver.h"
#include "twem/twem.h"

namespace twem_test {

// An element record: the header and, following, the operand bytes.
inline Bytes record(int32_t code, uint32_t length) { return Bytes().i32(code).u32(length).u32(0).u32(0); }

// Runs a record built by hand through its code's handler, on a copy exactly
// as long as the record (so that a read past it is caught); `after`, when
// given, receives the record as the handler left it.
inline void runHandler(const Bytes &rec, std::vector<uint8_t> *after = nullptr) {
    const std::vector<uint8_t> &bytes = rec.data();
    int32_t code = 0;
    std::memcpy(&code, bytes.data(), sizeof code);
    EmulHandler handler = getemulfunc(static_cast<uint32_t>(code));
    ASSERT_NE(handler, nullptr) << "no handler for code " << code;
    auto copy = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    auto *element = reinterpret_cast<CgiElementBuffer *>(copy.get());
    EXPECT_EQ(handler(element), element);
    if (after != nullptr) after->assign(copy.get(), copy.get() + bytes.size());
}

// A row the emulator's handler table must hold: the code and its handler's name.
struct HandlerRow {
    uint32_t code;
    const char *name;
};

// Each code has its row in the table, under that name, with a handler that
// getemulfunc gives for the code.
inline void expectHandlerRows(std::initializer_list<HandlerRow> rows) {
    const EmulHandlerTable &table = twemEmulatorHandlerSeam;
    for (const HandlerRow &row : rows) {
        SCOPED_TRACE(row.name);
        const EmulFuncEntry *entry = nullptr;
        for (uint32_t i = 0; i < table.count; ++i)
            if (table.rows[i].code == row.code) entry = &table.rows[i];
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, row.name);
        EXPECT_NE(entry->handler, nullptr);
        EXPECT_EQ(getemulfunc(row.code), entry->handler);
    }
}

class EmulatorBinding : public ::testing::Test {
protected:
    explicit EmulatorBinding(uint16_t kind = CGI_DRIVER_KIND2) : driver_(kind) {}

    // The support words and hatch flags the driver states at open, over the
    // recording driver's defaults; set before SetUp (or bind) runs.
    std::function<void(CgiSupportBlock *, uint8_t *hatch)> supportWords;

    void SetUp() override {
        live_ = twemLiveBlocks();
        bind();
    }
    void TearDown() override {
        twemFailAllocation(0);
        unbind();
        EXPECT_EQ(hEmulData, 0u) << "the emulator outlived its producer";
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }

    // Opens the producer and binds it through the emulator to the driver.
    void bind() {
        driver_.fillSupport = [this](CgiSupportBlock *block, uint8_t *hatch) {
            if (supportWords) supportWords(block, hatch);
        };
        h_ = C_OpenCGI();
        ASSERT_NE(h_, nullptr);
        ASSERT_EQ(C_Init(h_, 0, 0, 0, 0, driver_.desc()), 0);
        e_ = lpEmulData;
        ASSERT_NE(e_, nullptr);
    }
    // Unbinds and closes the producer; nothing when it is not open.
    void unbind() {
        if (h_ == nullptr) return;
        C_Term(h_);
        C_CloseCGI(h_);
        h_ = nullptr;
        e_ = nullptr;
    }

    void markDriver() { mark_ = driver_.writes().size(); }
    // A long NO-OP of the same filler on the second context ahead of each
    // element compared, so that whatever a road leaves unwritten shows the
    // filler, never what another road wrote there.  (The 2.0 encoding
    // sends no element of code 0: the filler stays in the buffer.)
    void fillSecondBuffer() {
        static const std::vector<uint8_t> filler(12000, 0x5C);
        C_NoOp(e_->second, static_cast<int16_t>(filler.size()), filler.data());
    }
    // Frees the storage of the emulator's point buffers, so that each run of
    // an allocation-failure loop starts from the same blocks.
    void freePointBuffers() {
        for (EmBuff &buffer : e_->pointBuffers) {
            if (buffer.data != nullptr) qorPtrGlobalFree(buffer.data);
            buffer = EmBuff{};
        }
    }
    // The error a handle holds back for its host, taken off it.
    static int16_t takeError(CGIHANDLE h) {
        const int16_t error = h->pendingError;
        h->pendingError = 0;
        return error;
    }

    RecordingDriver driver_;  // outlives the binding
    CGIHANDLE h_ = nullptr;
    EmulData *e_ = nullptr;
    uint32_t live_ = 0;
    size_t mark_ = 0;
};

// An emulator whose second context is of the 2.0 encoding (parameter true)
// or of the 1.x one, in the picture body.
class EitherEncodingBinding : public EmulatorBinding, public ::testing::WithParamInterface<bool> {
protected:
    EitherEncodingBinding() : EmulatorBinding(GetParam() ? CGI_DRIVER_KIND2 : CGI_DRIVER_KIND0) {
        if (!GetParam()) driver_.version = kVersion1x;
    }
    void SetUp() override {
        EmulatorBinding::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(e_->second->encoding20, GetParam() ? 1u : 0u);
        e_->state = EMUL_STATE_PICTURE_BODY;
    }
};

}  // namespace twem_test

#endif
