// Callback streams driven by a recording I/O function, and window streams:
// a window of a parent stream served through IO_InsertCallback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/stream_internal.h"
#include "support/leak_check.h"
#include "support/recording_io.h"
#include "support/stream_fixtures.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

using twem_test::bytesOf;
using twem_test::IOCall;
using twem_test::MemoryImage;
using twem_test::pattern;
using twem_test::RecordingIO;
using twem_test::TempFile;
using Bytes = std::vector<uint8_t>;

// Checks streams whose operations are served by an I/O function. The first tests open streams on a
// RecordingIO, which notes the calls it gets, so their order, context and arguments can be
// compared with what the stream functions returned. StreamWindowTest then lays a ten-byte window
// over a memory stream: the window's handle travels in the descriptor's first word, and
// IO_InsertCallback turns reads and seeks on the window's stream into reads and seeks on the
// parent. Both share the parent's position, which several expectations rely on.
class StreamCallbackTest : public twem_test::LeakCheckedTest {};

TEST_F(StreamCallbackTest, EveryOperationReachesTheIOFunctionWithTheOpenContext) {
    RecordingIO io;
    io.data = bytesOf("0123456789");
    QorIODesc desc = io.desc();
    GHANDLE s = qorOpen("object", &desc, QOR_MODE_UPDATE);
    ASSERT_NE(s, 0u);

    Bytes four(4);
    EXPECT_EQ(qorRead(s, four.data(), 4), 4);
    EXPECT_EQ(four, bytesOf("0123"));
    // The four bytes read before leave the position at 4, so "ab" replaces "45" and the data ends
    // up as "0123ab6789".
    EXPECT_EQ(qorWrite(s, "ab", 2), 2);
    // Whence 2 counts from the end: ten bytes less three gives 7.
    EXPECT_EQ(qorSeek(s, -3, 2), 7);
    EXPECT_EQ(qorSeek(s, 0, 1), 7) << "the tell goes to the I/O function too";
    EXPECT_EQ(qorClose(s), 0);
    EXPECT_EQ(io.data, bytesOf("0123ab6789"));

    ASSERT_EQ(io.operations(), (std::vector<int32_t>{QOR_IO_OPEN, QOR_IO_READ, QOR_IO_WRITE, QOR_IO_SEEK,
                                                      QOR_IO_SEEK, QOR_IO_CLOSE}));
    const IOCall &open = io.calls[0];
    EXPECT_EQ(open.context, reinterpret_cast<uintptr_t>(&io)) << "the descriptor's first word";
    EXPECT_EQ(open.name, "object");
    EXPECT_EQ(open.b, uint32_t(QOR_MODE_UPDATE));
    // Call 0 is the open, made with the descriptor's own word; the calls after it carry
    // io.context() instead, so the loop starts at 1.
    for (size_t i = 1; i < io.calls.size(); ++i) EXPECT_EQ(io.calls[i].context, io.context()) << "call " << i;
    EXPECT_EQ(io.calls[1].b, 4u);
    EXPECT_EQ(io.calls[2].bytes, bytesOf("ab"));
    EXPECT_EQ(io.calls[3].offset, -3);
    EXPECT_EQ(io.calls[3].b, 2u);
}

TEST_F(StreamCallbackTest, ExistsAndDeleteAskTheIOFunctionWithContextZero) {
    RecordingIO io;
    QorIODesc desc = io.desc();
    io.existsResult = 42;
    io.deleteResult = 0;
    // The function's answer comes back unchanged, so 42 is no stream handle here and there is
    // nothing to close.
    EXPECT_EQ(qorOpen("a", &desc, QOR_MODE_EXISTS), 42u);
    EXPECT_EQ(qorOpen("b", &desc, QOR_MODE_DELETE), 0u);
    ASSERT_EQ(io.operations(), (std::vector<int32_t>{QOR_IO_EXISTS, QOR_IO_DELETE}));
    EXPECT_EQ(io.calls[0].context, 0u);
    EXPECT_EQ(io.calls[0].name, "a");
    EXPECT_EQ(io.calls[1].context, 0u);
    EXPECT_EQ(io.calls[1].name, "b");
}

TEST_F(StreamCallbackTest, TheCallersModeTakesTheContextWithoutAnOpen) {
    RecordingIO io;
    io.data = bytesOf("xyz");
    QorIODesc desc = io.desc();
    // No open call supplies a context in this mode, so the descriptor's own 77 is what the read
    // receives.
    desc.context = 77;
    GHANDLE s = qorOpen(nullptr, &desc, QOR_MODE_CALLER);
    uint8_t byte;
    EXPECT_EQ(qorRead(s, &byte, 1), 1);
    qorClose(s);
    ASSERT_EQ(io.operations(), (std::vector<int32_t>{QOR_IO_READ, QOR_IO_CLOSE}));
    EXPECT_EQ(io.calls[0].context, 77u);
}

TEST_F(StreamCallbackTest, ARefusedOpenFallsBackToAStreamOfItsOwn) {
    RecordingIO io;
    // An answer of 0 to the open operation is a refusal. As there is a name, qorOpen then opens
    // the file itself, and not even the close goes to the function.
    io.openResult = 0;
    TempFile file(bytesOf("from the file"));
    QorIODesc desc = io.desc();
    GHANDLE s = qorOpen(file.name(), &desc, QOR_MODE_READ);
    ASSERT_NE(s, 0u);
    Bytes got(13);
    EXPECT_EQ(qorRead(s, got.data(), 13), 13);
    EXPECT_EQ(got, bytesOf("from the file"));
    EXPECT_EQ(qorClose(s), 0);
    EXPECT_EQ(io.operations(), (std::vector<int32_t>{QOR_IO_OPEN})) << "the I/O function is not used after";

    // Without a name nothing is opened: the descriptor's first word is the
    // function's context and names no memory block.
    desc.data = reinterpret_cast<void *>(uintptr_t(5));
    // An empty name counts as no name, just like the null pointer in the next call.
    EXPECT_EQ(qorOpen("", &desc, QOR_MODE_READ), 0u);
    EXPECT_EQ(qorOpen(nullptr, &desc, QOR_MODE_READ), 0u);
}

TEST_F(StreamCallbackTest, CountsFromTheIOFunctionAreChecked) {
    RecordingIO io;
    QorIODesc desc = io.desc();
    GHANDLE s = qorOpen("x", &desc, QOR_MODE_READ);
    uint8_t buffer[4];
    // The buffer takes 4 bytes, so 5 cannot be a true count. 1 << 40 has 32 zero low bits:
    // narrowed to int32_t before the check, it would pass for the end of the stream.
    for (intptr_t answer : {intptr_t(5), intptr_t(-7), intptr_t(1) << 40}) {
        SCOPED_TRACE(answer);
        io.readResult = answer;
        EXPECT_EQ(qorRead(s, buffer, 4), -1) << "more than asked, or no count";
    }
    // Fewer bytes than asked for is a valid count and is handed on as it is.
    io.readResult = 3;
    EXPECT_EQ(qorRead(s, buffer, 4), 3);
    qorClose(s);
}

// A window of ten bytes, [20, 30), of a parent over the bytes 0, 1, 2, ...
class StreamWindowTest : public StreamCallbackTest {
protected:
    void SetUp() override {
        StreamCallbackTest::SetUp();
        // The parent has to be open first, because the window's record holds its handle. With a
        // start of 20, window position p is parent position 20 + p.
        parent_ = parentImage_.open(QOR_MODE_READ);
        window_ = CreateInsertIOStruct(parent_, 20, 10);
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the record refers to the parent, so it goes first. The function
        // takes the handle's address in order to set it to 0.
        DeleteInsertIOStruct(&window_);
        EXPECT_EQ(window_, 0u);
        qorClose(parent_);
        StreamCallbackTest::TearDown();
    }
    // Makes a new stream on each call, which the caller closes. Streams made here share one record
    // and one parent, so moving one moves the others.
    GHANDLE openWindow() {
        QorIODesc desc{};
        // The handle is stored as a pointer-sized number, not as an address; the I/O function gets
        // this word as its context.
        desc.data = reinterpret_cast<void *>(uintptr_t(window_));
        desc.function = IO_InsertCallback;
        return qorOpen(nullptr, &desc, QOR_MODE_READ);
    }
    static Bytes parentBytes() {
        // With 100 bytes the values stay below 256, so a byte read equals its offset in the
        // parent. The 0xFF is the end byte that opening drops; without it the last data byte would
        // be dropped instead.
        Bytes b = pattern(100);
        b.push_back(0xFF);
        return b;
    }
    // The parent stream works on this image's block, so the image has to outlive it. As a member
    // it is destroyed only after TearDown has closed the stream.
    MemoryImage parentImage_{parentBytes()};
    GHANDLE parent_ = 0;
    GHANDLE window_ = 0;
};

TEST_F(StreamWindowTest, AReadPastTheEndStopsThere) {
    GHANDLE s = openWindow();
    ASSERT_NE(s, 0u);
    // The filler makes a stray write visible: ten bytes arrive, so got[10] must still hold 0xEE.
    Bytes got(20, 0xEE);
    EXPECT_EQ(qorRead(s, got.data(), 20), 10);
    const Bytes all = pattern(30);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 10), Bytes(all.begin() + 20, all.end()));
    EXPECT_EQ(got[10], 0xEE);
    EXPECT_EQ(qorRead(s, got.data(), 20), 0);
    EXPECT_EQ(qorWrite(s, got.data(), 1), -1) << "windows are read-only";
    EXPECT_EQ(qorClose(s), 0);
    EXPECT_EQ(qorSeek(parent_, 0, 1), 30) << "closing leaves the parent at the window's end";
}

TEST_F(StreamWindowTest, SeeksCountFromTheWindowsStart) {
    // The result is a position in the window, while the next byte tells the parent's position.
    // Offset -2 with whence 2 goes from the window's end, 30, to parent position 28, which is
    // window position 8.
    struct Case {
        int32_t offset, whence;
        int32_t result;
        int next;  // the byte read next through the window, -1 for none
    };
    // Each case starts at window position 4.
    const Case cases[] = {
        {0, 1, 4, 24},   {3, 0, 3, 23},   {0, 0, 0, 20},  {10, 0, 10, -1}, {11, 0, -1, -1},
        {-1, 0, -1, 19}, {2, 1, 6, 26},   {-2, 2, 8, 28}, {0, 2, 10, -1},  {1, 2, -1, -1},
        {0, 3, -1, 24},  {-30, 1, -1, 24},
    };
    // The seeks that fail leave the parent in different places. Offset -1 from the start moves it
    // to 19, and byte 19 is read next; offset 11 moves it to 31, past the window's end, and
    // nothing is read; -30 from 24 would give -6, so the parent stays and byte 24 follows.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + ", whence " + std::to_string(c.whence));
        GHANDLE s = openWindow();
        ASSERT_EQ(qorSeek(s, 4, 0), 4);
        EXPECT_EQ(qorSeek(s, c.offset, c.whence), c.result);
        uint8_t byte = 0;
        int32_t got = qorRead(s, &byte, 1);
        if (c.next < 0) {
            EXPECT_EQ(got, 0);
        } else {
            // A seek outside the window may still have moved the parent.
            EXPECT_EQ(got, 1);
            EXPECT_EQ(byte, c.next);
        }
        qorClose(s);
    }
}

TEST_F(StreamWindowTest, WithoutAWindow) {
    int32_t offset = 0;
    uint8_t byte;
    // Called directly, the function shows that its answer without a window depends on the
    // operation: 0 for the open, -1 for read, write and seek, but 1 for the close.
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_OPEN, nullptr, 0), 0);
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_READ, &byte, 1), -1);
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_WRITE, &byte, 1), -1);
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_SEEK, &offset, 0), -1);
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_CLOSE, nullptr, 0), 1);
    // The window is valid here, so the -1 is due to the operation number alone.
    EXPECT_EQ(IO_InsertCallback(window_, 9, nullptr, 0), -1);
    EXPECT_EQ(IO_InsertCallback(window_, QOR_IO_SEEK, nullptr, 0), -1) << "no offset word";

    // Exists and delete need no window, only a name.
    TempFile file(bytesOf("x"));
    // For these operations the buffer argument carries the name. Exists answers -1 for a missing
    // file, and delete answers 1 on success; the second exists call shows that the file is really
    // gone.
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_EXISTS, nullptr, 0), -1);
    EXPECT_NE(IO_InsertCallback(0, QOR_IO_EXISTS, const_cast<char *>(file.name()), 0), -1);
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_DELETE, const_cast<char *>(file.name()), 0), 1);
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_EXISTS, const_cast<char *>(file.name()), 0), -1);
    EXPECT_EQ(IO_InsertCallback(0, QOR_IO_DELETE, nullptr, 0), -1);
}

TEST_F(StreamWindowTest, AWindowWhoseParentCannotSeekDoesNotOpen) {
    // Handle 0 names no stream, and a seek on it fails, so the window's start cannot be reached
    // and the open has to answer 0.
    GHANDLE orphan = CreateInsertIOStruct(0, 0, 10);
    QorIODesc desc{};
    desc.data = reinterpret_cast<void *>(uintptr_t(orphan));
    desc.function = IO_InsertCallback;
    EXPECT_EQ(qorOpen(nullptr, &desc, QOR_MODE_READ), 0u);
    DeleteInsertIOStruct(&orphan);
}

// A window that has become its own parent's source ends with a failure,
// not a stack overflow.  No exported call makes one, so the test rewires a
// window's record.
TEST_F(StreamWindowTest, AWindowThatReadsItselfFails) {
    GHANDLE s = openWindow();
    // The stream s reads through window_, so with s as that window's parent each read would ask
    // for another read of s.
    static_cast<InsertIOStruct *>(GlobalLock(window_))->parent = s;
    uint8_t byte;
    EXPECT_EQ(qorRead(s, &byte, 1), -1);
    // With the parent restored the same stream reads again, so the failure has left no lasting
    // error in it.
    static_cast<InsertIOStruct *>(GlobalLock(window_))->parent = parent_;
    EXPECT_EQ(qorRead(s, &byte, 1), 1);
    qorClose(s);
}

TEST_F(StreamWindowTest, AWindowMustLieInTheStreamsRange) {
    EXPECT_EQ(CreateInsertIOStruct(parent_, -1, 10), 0u);
    // The end has to fit as well as the start: INT32_MAX - 5 is in range, but ten bytes further on
    // is not.
    EXPECT_EQ(CreateInsertIOStruct(parent_, INT32_MAX - 5, 10), 0u);
    GHANDLE none = 0;
    // Deleting accepts both a handle of 0 and a null pointer as nothing to do.
    DeleteInsertIOStruct(&none);
    DeleteInsertIOStruct(nullptr);
}

TEST_F(StreamWindowTest, AWindowOfAWindow) {
    GHANDLE outer = openWindow();
    GHANDLE inner = CreateInsertIOStruct(outer, 2, 3);  // bytes 22 to 24 of the parent
    QorIODesc desc{};
    desc.data = reinterpret_cast<void *>(uintptr_t(inner));
    desc.function = IO_InsertCallback;
    GHANDLE s = qorOpen(nullptr, &desc, QOR_MODE_READ);
    Bytes got(8);
    // The inner window's three bytes are the limit, although the outer window goes on after them.
    EXPECT_EQ(qorRead(s, got.data(), 8), 3);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), (Bytes{22, 23, 24}));
    // Closed from the inside out, since s reads through inner and inner's parent is outer.
    qorClose(s);
    DeleteInsertIOStruct(&inner);
    qorClose(outer);
}

}  // namespace
