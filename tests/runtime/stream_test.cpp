// Streams: memory images and their end byte, growth of the caller's block,
// seeks of every whence, file streams over real files and their buffer,
// the caller's FILE, the standard streams, existence and deletion, file
// copies, bad handles and every allocation failure.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/stream_internal.h"
#include "support/allocation_failures.h"
#include "support/leak_check.h"
#include "support/stream_fixtures.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

using twem_test::bytesOf;
using twem_test::MemoryImage;
using twem_test::pattern;
using twem_test::TempFile;
using Bytes = std::vector<uint8_t>;

// Exercises the stream functions over memory blocks, real files, a caller's FILE and a pipe. The
// tests share a pattern: open a stream, move data through it, close it, then inspect the block or
// file behind it, because buffered file data and a memory image's end byte may only arrive there
// at the close. StreamSeekTest runs one seek table over both memory and file streams. The last
// tests repeat whole scenarios with one allocation after another failing, and expect a reported
// failure, intact caller data and no leaks.
class StreamTest : public twem_test::LeakCheckedTest {
protected:
    // Everything left to read, in reads of the given size.
    static Bytes readAll(GHANDLE s, uint32_t chunk = 7) {
        // Reading starts at the current position, and part is reused: only its first n bytes are
        // taken, since the last read may be short and leave older bytes behind them.
        Bytes all, part(chunk);
        int32_t n;
        while ((n = qorRead(s, part.data(), chunk)) > 0) all.insert(all.end(), part.begin(), part.begin() + n);
        EXPECT_EQ(n, 0) << "the end reads as 0, not as a failure";
        return all;
    }
    static int32_t write(GHANDLE s, const Bytes &bytes) { return qorWrite(s, bytes.data(), uint32_t(bytes.size())); }
    // Asks the file system, so bytes still held in a stream's buffer are not counted. That lets a
    // test see whether a flush has happened. A failing stat gives -1.
    static off_t fileSize(const TempFile &f) {
        struct stat st {};
        return stat(f.name(), &st) == 0 ? st.st_size : -1;
    }
};

TEST_F(StreamTest, MemoryImagesDropTrailingZerosAndTheirEndByteOnOpen) {
    struct Case {
        const char *what;
        Bytes image;
        int32_t mode;
        Bytes reads;
        // Opening writes the length it found back into the caller's descriptor. For 41 42 FF 00 00
        // it goes from 5 to 3 as the zeros are dropped, then to 2 with the end byte. Create mode
        // leaves it at 5.
        uint32_t lengthAfter;
    };
    const Case cases[] = {
        {"image with end byte and zero tail", {0x41, 0x42, 0xFF, 0, 0}, QOR_MODE_READ, {0x41, 0x42}, 2},
        {"created empty: nothing to read", {0x41, 0x42, 0xFF, 0, 0}, QOR_MODE_CREATE, {}, 5},
        {"no end byte: the last byte goes", {0x41, 0x42, 0x43}, QOR_MODE_READ, {0x41, 0x42}, 2},
        {"all zero", {0, 0, 0}, QOR_MODE_READ, {}, 0},
        {"only the end byte", {0xFF}, QOR_MODE_READ, {}, 0},
        {"no block at all", {}, QOR_MODE_READ, {}, 0},
    };
    // The last byte left after the zeros goes whatever its value, so 41 42 43 reads as 41 42. An
    // image of zeros has none left to drop and ends at length 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryImage image(c.image);
        GHANDLE s = image.open(c.mode);
        ASSERT_NE(s, 0u);
        EXPECT_EQ(image.desc.length, c.lengthAfter);
        EXPECT_EQ(readAll(s), c.reads);
        EXPECT_EQ(qorClose(s), 0);
        // The shortened length is only the stream's view: the zeros and the end byte are still in
        // the block.
        EXPECT_EQ(image.bytes(c.image.size()), c.image) << "reading leaves the block as it was";
    }
}

TEST_F(StreamTest, ClosingAWritableMemoryStreamAppendsTheEndByte) {
    struct Case {
        const char *what;
        // The block's size at the start and the step by which the stream may enlarge it; a step of
        // 0 forbids growth.
        uint32_t capacity, growth;
        int32_t mode;
        Bytes image;  // the block's first bytes after close
    };
    const Case cases[] = {
        {"block large enough", 3, 0, QOR_MODE_CREATE | QOR_MODE_WRITE, {0x41, 0x42, 0xFF}},
        {"block grows for the end byte", 2, 4, QOR_MODE_CREATE | QOR_MODE_WRITE, {0x41, 0x42, 0xFF}},
        {"no block, grows from nothing", 0, 8, QOR_MODE_CREATE | QOR_MODE_UPDATE, {0x41, 0x42, 0xFF}},
        {"update mode over an old image", 4, 0, QOR_MODE_UPDATE, {0x41, 0x42, 0xFF}},
        {"created without write bits: no end byte", 3, 0, QOR_MODE_CREATE, {0x41, 0x42, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryImage image = MemoryImage::ofCapacity(c.capacity, c.growth);
        GHANDLE s = image.open(c.mode);
        ASSERT_NE(s, 0u);
        EXPECT_EQ(write(s, {0x41, 0x42}), 2);
        EXPECT_EQ(qorClose(s), 0);
        // Growth may replace the block, so the test goes through image.block, which the stream
        // keeps up to date, and not through a pointer saved earlier.
        ASSERT_NE(image.block, nullptr);
        ASSERT_GE(GlobalSize(qorPtrGlobalHandle(image.block)), c.image.size()) << "the pointer names the live block";
        EXPECT_EQ(image.bytes(c.image.size()), c.image);

        // The image reads back as what was written.
        image.desc.length = GlobalSize(qorPtrGlobalHandle(image.block));
        GHANDLE again = image.open(QOR_MODE_READ);
        // The row without an end byte is left out, because its image would not read back whole:
        // from 41 42 00 the open drops the zero and then takes 42 for the end byte.
        if (c.image[2] == 0xFF) {
            EXPECT_EQ(readAll(again), (Bytes{0x41, 0x42}));
        }
        qorClose(again);
    }
}

TEST_F(StreamTest, AMemoryStreamThatCannotGrowKeepsTheCallersBlock) {
    MemoryImage image = MemoryImage::ofCapacity(2, 16);
    void *original = image.block;
    GHANDLE s = image.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
    ASSERT_NE(s, 0u);
    // These two bytes fill the block exactly, so the next write has to allocate.
    EXPECT_EQ(write(s, {1, 2}), 2);

    testing::internal::CaptureStdout();
    // Arms the very next allocation to fail, which is the one that would enlarge the block.
    twemFailAllocation(1);
    EXPECT_EQ(write(s, {3}), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(image.block, original) << "the caller's pointer still names its block";
    EXPECT_EQ(GlobalLock(qorPtrGlobalHandle(original)), original) << "and the block is alive";
    EXPECT_EQ(image.bytes(2), (Bytes{1, 2}));

    // The error stays: a full buffer takes nothing more, and the end byte
    // cannot be written either.
    EXPECT_EQ(write(s, {3}), 0);
    EXPECT_EQ(qorClose(s), -1);
    EXPECT_EQ(image.bytes(2), (Bytes{1, 2}));
}

TEST_F(StreamTest, AMemoryStreamWithGrowthStepZeroEndsTheWriteShort) {
    MemoryImage image = MemoryImage::ofCapacity(3, 0);
    GHANDLE s = image.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
    // Without a growth step the write stores what fits and answers that count, 3 of 5. This
    // differs from a failed allocation, where the write answers -1.
    EXPECT_EQ(write(s, {1, 2, 3, 4, 5}), 3);
    EXPECT_EQ(write(s, {6}), 0);
    EXPECT_EQ(qorClose(s), -1) << "no room for the end byte";
    EXPECT_EQ(image.bytes(3), (Bytes{1, 2, 3}));
}

TEST_F(StreamTest, AMemoryStreamRefusesADescriptorItsBlockCannotBack) {
    MemoryImage image(Bytes{1, 2, 3, 4});
    image.desc.length = 5;  // more than the block holds
    EXPECT_EQ(image.open(QOR_MODE_READ), 0u);

    Bytes notOurs{1, 2, 3, 4, 0xFF};
    void *foreign = notOurs.data() + 1;  // not a block of the handle layer
    QorIODesc desc{};
    // The descriptor holds the address of the caller's pointer, not of the block itself, so that
    // growth can store a new block there.
    desc.data = &foreign;
    desc.length = 4;
    EXPECT_EQ(qorOpen(nullptr, &desc, QOR_MODE_READ), 0u);

    void *none = nullptr;
    desc.data = &none;  // no block, yet a length
    EXPECT_EQ(qorOpen("", &desc, QOR_MODE_READ), 0u);
    EXPECT_EQ(qorOpen(nullptr, nullptr, QOR_MODE_READ), 0u) << "a memory stream needs a descriptor";
}

// Each case starts at position 5 of a stream over the ten bytes "0123456789".
struct SeekCase {
    // One row of the seek table. Rows with result -1 expect '5' next, the byte at the starting
    // position, to show that the failed seek moved nothing.
    const char *what;
    int32_t mode;
    int32_t offset, whence;
    int32_t result;
    int next;  // the byte read next, -1 for none (the end)
};

const SeekCase kSeekCases[] = {
    {"tell", QOR_MODE_READ, 0, 1, 5, '5'},
    {"from the start", QOR_MODE_READ, 2, 0, 2, '2'},
    {"to the last byte", QOR_MODE_READ, 9, 0, 9, '9'},
    {"forward", QOR_MODE_READ, 3, 1, 8, '8'},
    {"back", QOR_MODE_READ, -5, 1, 0, '0'},
    {"to the end", QOR_MODE_READ, 0, 2, 10, -1},
    {"back from the end", QOR_MODE_READ, -3, 2, 7, '7'},
    {"negative", QOR_MODE_READ, -1, 0, -1, '5'},
    {"back before the start", QOR_MODE_READ, -6, 1, -1, '5'},
    {"from the end before the start", QOR_MODE_READ, -11, 2, -1, '5'},
    {"beyond the length, read-only", QOR_MODE_READ, 20, 0, -1, '5'},
    {"beyond the length, update mode", QOR_MODE_UPDATE, 20, 0, 20, -1},
    {"whence 3", QOR_MODE_READ, 0, 3, -1, '5'},
    {"whence -1", QOR_MODE_UPDATE, 0, -1, -1, '5'},
};

// Runs the same table on both kinds of stream, so a row must hold for memory and file alike.
class StreamSeekTest : public StreamTest, public ::testing::WithParamInterface<bool> {
protected:
    // A memory stream (param false) or a file stream (param true) over the
    // ten bytes; the memory image carries its end byte.
    GHANDLE open(int32_t mode) {
        if (GetParam()) return qorOpen(file_.name(), nullptr, mode);
        // The growth step of 4 is needed by the update-mode row that seeks to 20, well past this
        // eleven-byte block.
        memory_ = std::make_unique<MemoryImage>(bytesOf("0123456789\xFF"), 4);
        return memory_->open(mode);
    }
    // The image is released before the base class ends the test, so its block is no longer live by
    // then.
    void TearDown() override {
        memory_.reset();
        StreamTest::TearDown();
    }
    // One file serves the whole table, so a row whose mode truncates, or a test that writes, would
    // change what later rows read.
    TempFile file_{bytesOf("0123456789")};
    std::unique_ptr<MemoryImage> memory_;
};

TEST_P(StreamSeekTest, EveryWhence) {
    for (const SeekCase &c : kSeekCases) {
        SCOPED_TRACE(c.what);
        GHANDLE s = open(c.mode);
        ASSERT_NE(s, 0u);
        // The relative rows depend on this start: -5 reaches 0 and succeeds, -6 would reach -1 and
        // fails.
        ASSERT_EQ(qorSeek(s, 5, 0), 5);
        EXPECT_EQ(qorSeek(s, c.offset, c.whence), c.result);
        uint8_t byte = 0;
        int32_t got = qorRead(s, &byte, 1);
        if (c.next < 0) {
            // A seek beyond the length succeeds in update mode, yet there is nothing to read
            // there, so the read reports the end.
            EXPECT_EQ(got, 0);
        } else {
            EXPECT_EQ(got, 1);
            EXPECT_EQ(byte, c.next) << "a failed seek keeps the position";
        }
        qorClose(s);
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, StreamSeekTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "File" : "Memory"; });

TEST_F(StreamTest, AMemoryStreamGrowsToASeekBeyondItsBlockAndWritesThere) {
    MemoryImage image = MemoryImage::ofCapacity(4, 2);
    GHANDLE s = image.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
    // The block has 4 bytes, so the seek itself has to enlarge it; the skipped bytes must come out
    // as zeros.
    EXPECT_EQ(qorSeek(s, 10, 0), 10);
    EXPECT_EQ(write(s, {7}), 1);
    // The write at 10 puts the end at 11, and three bytes on is 14. After the 8 is written there,
    // the close puts the end byte at 15, which makes 16 bytes in all.
    EXPECT_EQ(qorSeek(s, 3, 2), 14) << "past the end, from the last byte written";
    EXPECT_EQ(write(s, {8}), 1);
    EXPECT_EQ(qorClose(s), 0);
    EXPECT_EQ(image.bytes(16), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 8, 0xFF}));
}

TEST_F(StreamTest, AFileStreamWritesAndReadsAcrossItsBuffer) {
    // Three whole buffers and a remainder, so the data crosses several buffer boundaries and the
    // last buffer is only partly filled.
    const Bytes data = pattern(3 * QOR_FILE_BUFFER_SIZE + 100);
    TempFile file;
    GHANDLE s = qorOpen(file.name(), nullptr, QOR_MODE_CREATE | QOR_MODE_WRITE);
    ASSERT_NE(s, 0u);
    for (size_t at = 0; at < data.size(); at += 5000) {
        uint32_t n = uint32_t(std::min<size_t>(5000, data.size() - at));
        ASSERT_EQ(qorWrite(s, data.data() + at, n), int32_t(n));
    }
    EXPECT_EQ(qorClose(s), 0);
    EXPECT_EQ(file.content(), data);

    s = qorOpen(file.name(), nullptr, QOR_MODE_READ);
    ASSERT_NE(s, 0u);
    // The read size differs from the 5000 bytes used for writing, so the two passes split the data
    // at different places.
    EXPECT_EQ(readAll(s, 4099), data);
    // Back into an earlier buffer, and a read that runs past the end.
    const int32_t at = QOR_FILE_BUFFER_SIZE - 3;
    EXPECT_EQ(qorSeek(s, at, 0), at);
    Bytes six(6);
    // Starting three bytes before the end of the first buffer's worth, the six bytes come half
    // from it and half from the next.
    EXPECT_EQ(qorRead(s, six.data(), 6), 6);
    EXPECT_EQ(six, Bytes(data.begin() + at, data.begin() + at + 6));
    EXPECT_EQ(qorSeek(s, -10, 2), int32_t(data.size()) - 10);
    Bytes tail(50);
    // Only ten bytes lie between this position and the end, so 50 asked for gives a short count,
    // not a failure.
    EXPECT_EQ(qorRead(s, tail.data(), 50), 10);
    EXPECT_EQ(qorClose(s), 0);
}

TEST_F(StreamTest, AFileStreamWritesAfterAFullReadBuffer) {
    Bytes data = pattern(QOR_FILE_BUFFER_SIZE + 10);
    TempFile file(data);
    GHANDLE s = qorOpen(file.name(), nullptr, QOR_MODE_UPDATE);
    Bytes first(QOR_FILE_BUFFER_SIZE);
    ASSERT_EQ(qorRead(s, first.data(), QOR_FILE_BUFFER_SIZE), QOR_FILE_BUFFER_SIZE);
    // The read has used up exactly one buffer, so the write must land at offset
    // QOR_FILE_BUFFER_SIZE, directly behind the bytes read, and not over them.
    EXPECT_EQ(write(s, {0xAA, 0xBB}), 2);
    uint8_t next = 0;
    // Turning from writing back to reading must go on after the two new bytes, hence offset
    // QOR_FILE_BUFFER_SIZE + 2.
    EXPECT_EQ(qorRead(s, &next, 1), 1);
    EXPECT_EQ(next, data[QOR_FILE_BUFFER_SIZE + 2]);
    EXPECT_EQ(qorClose(s), 0);
    // The write replaces two bytes and inserts none, so the expected content keeps its length.
    data[QOR_FILE_BUFFER_SIZE] = 0xAA;
    data[QOR_FILE_BUFFER_SIZE + 1] = 0xBB;
    EXPECT_EQ(file.content(), data);
}

TEST_F(StreamTest, AFileStreamTellLeavesTheBufferAndAFailedSeekKeepsThePosition) {
    TempFile file;
    GHANDLE s = qorOpen(file.name(), nullptr, QOR_MODE_CREATE | QOR_MODE_WRITE);
    EXPECT_EQ(write(s, bytesOf("abcdef")), 6);
    EXPECT_EQ(qorSeek(s, 0, 1), 6);
    // The six bytes written are still in the stream's buffer, and asking for the position must not
    // push them out.
    EXPECT_EQ(fileSize(file), 0) << "the tell does not flush";
    EXPECT_EQ(qorSeek(s, 2, 0), 2);
    EXPECT_EQ(qorSeek(s, 0, 3), -1);
    EXPECT_EQ(fileSize(file), 6) << "a bad whence flushes first";
    EXPECT_EQ(qorSeek(s, 0, 1), 2);
    // The file has 6 bytes, so -100 from the end would be -94 and is refused; the position stays
    // at 2.
    EXPECT_EQ(qorSeek(s, -100, 2), -1);
    EXPECT_EQ(qorSeek(s, 0, 1), 2);
    // Writing at the kept position 2 replaces "cd", which proves the position by content and not
    // just by the tell.
    EXPECT_EQ(write(s, bytesOf("XY")), 2);
    EXPECT_EQ(qorClose(s), 0);
    EXPECT_EQ(file.content(), bytesOf("abXYef"));
}

TEST_F(StreamTest, OpenModesChooseHowTheFileIsOpened) {
    struct Case {
        const char *what;
        int32_t mode;
        bool opens;
        Bytes reads;  // from a file holding "old"
    };
    // When several bits are set, create comes before update and update before write. Thus update
    // with write keeps "old", while create with update empties the file.
    const Case cases[] = {
        {"read", QOR_MODE_READ, true, bytesOf("old")},
        {"write truncates", QOR_MODE_WRITE, true, {}},
        {"update keeps", QOR_MODE_UPDATE, true, bytesOf("old")},
        {"update wins over write", QOR_MODE_UPDATE | QOR_MODE_WRITE, true, bytesOf("old")},
        {"create wins over update", QOR_MODE_CREATE | QOR_MODE_UPDATE, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(bytesOf("old"));
        GHANDLE s = qorOpen(file.name(), nullptr, c.mode);
        ASSERT_EQ(s != 0, c.opens);
        // In the truncating modes the first read has to answer 0, since readAll also rejects a
        // negative count at the end.
        EXPECT_EQ(readAll(s), c.reads);
        EXPECT_EQ(qorClose(s), 0);
    }
    // A missing directory makes the open fail in both modes, as a file to be written cannot be
    // created there either.
    EXPECT_EQ(qorOpen("/nonexistent-dir/file", nullptr, QOR_MODE_READ), 0u);
    EXPECT_EQ(qorOpen("/nonexistent-dir/file", nullptr, QOR_MODE_WRITE), 0u);
}

TEST_F(StreamTest, TheCallersFileIsNeverTruncatedNorClosed) {
    TempFile file(bytesOf("keep me"));
    FILE *f = std::fopen(file.name(), "r+");
    ASSERT_NE(f, nullptr);
    QorIODesc desc{};
    // The caller's FILE is handed over in the descriptor; the stream only borrows it, so the test
    // closes it at the end.
    desc.file = f;
    // A name as well: it must not be opened (the mode's bits would truncate).
    GHANDLE s = qorOpen(file.name(), &desc, QOR_MODE_CALLER);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(file.content(), bytesOf("keep me"));
    EXPECT_EQ(readAll(s), bytesOf("keep me"));
    EXPECT_EQ(qorSeek(s, 20, 0), 20) << "the caller's file may be sought beyond its end";
    EXPECT_EQ(qorClose(s), 0);
    EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0) << "the file is still open";
    EXPECT_EQ(std::fgetc(f), 'k');
    std::fclose(f);

    // In the caller's mode the name is no fallback: with neither a file nor a function the open
    // fails, and the named file keeps its content.
    desc.file = nullptr;
    EXPECT_EQ(qorOpen(file.name(), &desc, QOR_MODE_CALLER), 0u) << "no file and no I/O function";
    EXPECT_EQ(file.content(), bytesOf("keep me"));
}

TEST_F(StreamTest, APipeIsReadWhereItStands) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string text = "through a pipe";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    // The write end has to be closed before reading, or the reader would wait for more data after
    // the text instead of seeing the end.
    close(fds[1]);
    FILE *f = fdopen(fds[0], "r");
    QorIODesc desc{};
    desc.file = f;
    GHANDLE s = qorOpen(nullptr, &desc, QOR_MODE_CALLER);
    EXPECT_EQ(readAll(s), bytesOf(text));
    // A pipe cannot be repositioned, so even a seek to 0 fails; opening and reading have to manage
    // without one.
    EXPECT_EQ(qorSeek(s, 0, 0), -1);
    EXPECT_EQ(qorClose(s), 0);
    std::fclose(f);
}

TEST_F(StreamTest, TheStandardOutputStaysOpenAfterItsStreamCloses) {
    testing::internal::CaptureStdout();
    // This name stands for the standard output, not for a file called "stdout", as the captured
    // text shows.
    GHANDLE s = qorOpen("stdout", nullptr, QOR_MODE_WRITE);
    EXPECT_EQ(write(s, bytesOf("from the stream;")), 16);
    EXPECT_EQ(qorClose(s), 0);
    // Printing after the close works only if the close wrote out the stream's bytes and left
    // stdout open. The order of the two texts shows the first part.
    std::printf("after");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "from the stream;after");
}

TEST_F(StreamTest, ExistsAndDeleteMakeNoStream) {
    TempFile file(bytesOf("x"));
    // Absence is reported as GHANDLE(-1), not as 0. The result for a file that exists is only
    // known to differ from both, and it is no stream to close.
    GHANDLE exists = qorOpen(file.name(), nullptr, QOR_MODE_EXISTS);
    EXPECT_NE(exists, 0u);
    EXPECT_NE(exists, GHANDLE(-1));
    // Delete answers 1 on success and 0 otherwise, so repeating it on the removed file gives 0.
    EXPECT_EQ(qorOpen(file.name(), nullptr, QOR_MODE_DELETE), 1u);
    EXPECT_EQ(qorOpen(file.name(), nullptr, QOR_MODE_EXISTS), GHANDLE(-1));
    EXPECT_EQ(qorOpen(file.name(), nullptr, QOR_MODE_DELETE), 0u);
    EXPECT_EQ(qorOpen(nullptr, nullptr, QOR_MODE_EXISTS), GHANDLE(-1));
    EXPECT_EQ(qorOpen(nullptr, nullptr, QOR_MODE_DELETE), 0u);
}

TEST_F(StreamTest, CopyReportsCompletionAndFailure) {
    // Two full buffers and seven bytes more, so the copy has to loop and finish with a partial
    // buffer.
    const Bytes data = pattern(2 * QOR_FILE_BUFFER_SIZE + 7);
    // The destination starts with content so that the copies have something to replace; copying
    // the empty file later must leave it at length 0, not merely write nothing.
    TempFile source(data), destination(bytesOf("old and longer than nothing"));
    EXPECT_EQ(qorCopy(source.name(), destination.name()), 0);
    EXPECT_EQ(destination.content(), data);

    TempFile empty;
    EXPECT_EQ(qorCopy(empty.name(), destination.name()), 0);
    EXPECT_EQ(destination.content(), Bytes{});

    EXPECT_EQ(qorCopy("/nonexistent-dir/source", destination.name()), -1);
    EXPECT_EQ(qorCopy(source.name(), "/nonexistent-dir/destination"), -1);
    EXPECT_EQ(qorCopy(nullptr, destination.name()), -1);
}

TEST_F(StreamTest, HandlesThatNameNoStream) {
    MemoryImage image(bytesOf("ab\xFF"));
    GHANDLE closed = image.open(QOR_MODE_READ);
    qorClose(closed);
    GHANDLE other = GlobalAlloc(GMEM_LIBRARY, 16);  // a live block that is not a stream
    uint8_t byte;
    // Reads and writes answer 0 for such handles, the same as at the end of a stream, while seek,
    // close and the line format answer -1. A caller can therefore not tell a bad handle from the
    // end by a read alone.
    for (GHANDLE h : {GHANDLE(0), closed, other}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(qorRead(h, &byte, 1), 0);
        EXPECT_EQ(qorWrite(h, &byte, 1), 0);
        EXPECT_EQ(qorSeek(h, 0, 0), -1);
        EXPECT_EQ(qorClose(h), -1);
        EXPECT_EQ(qorGetLineFormat(h), -1);
    }
    // The loop also called qorClose on this live block, which must recognise that it is no stream
    // and not free it.
    EXPECT_EQ(GlobalSize(other), 16u) << "left alone";
    GlobalFree(other);
}

// Storage blocks are served by the compound-file code; until it exists a
// block flagged as one answers with failures and is left to its owner.
TEST_F(StreamTest, AStorageBlockIsServedThroughTheStorageHook) {
    MemoryImage image(bytesOf("abc\xFF"));
    GHANDLE s = image.open(QOR_MODE_READ);
    auto *block = static_cast<QorStream *>(GlobalLock(s));
    // Sets the flag directly in the stream's record, which turns an ordinary memory stream into a
    // storage block for the calls below.
    block->storageFlag = 1;
    uint8_t byte = 0;
    EXPECT_EQ(qorRead(s, &byte, 1), -1);
    EXPECT_EQ(qorSeek(s, 1, 0), -1);
    // The refused close must not release the block: the pointer is used again below to clear the
    // flag.
    EXPECT_EQ(qorClose(s), -1);
    EXPECT_EQ(byte, 0);
    // With the flag cleared the block is an ordinary stream again, and this close releases it.
    block->storageFlag = 0;
    EXPECT_EQ(qorClose(s), 0);
}

// Whether the run's armed allocation has failed by now (never in the clean
// run); the failure stays armed if it has not.
bool failureReached(const twem_test::AllocationFailureRun &run) {
    // Passing 0 reads the remaining count but also disarms it, so the count is put back at once.
    // If the second allocation is armed and one has been made, 1 is left and the failure is still
    // to come.
    const uint32_t left = twemFailAllocation(0);
    twemFailAllocation(left);
    // A count of 0 alone is not enough, because it is also 0 in the clean run, where nothing was
    // armed.
    return !run.clean() && left == 0;
}

// Runs a scenario under every allocation failure; the scenario makes what it
// needs first, then arms the failure and goes on.  It answers whether it
// completed, which it must exactly when no allocation failed.
template <typename Scenario>
void expectCompletedUnlessAnAllocationFails(Scenario scenario) {
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            const bool completed = scenario(run);
            // Asked only after the scenario has returned, since a failure may strike at its last
            // call. A run whose armed allocation was never reached has to complete like the clean
            // one.
            if (failureReached(run)) {
                EXPECT_FALSE(completed) << "an allocation failed, yet the scenario completed";
            } else {
                EXPECT_TRUE(completed) << "no allocation failed, yet the scenario did";
            }
        },
        {.scenarioArms = true});
}

TEST_F(StreamTest, EveryAllocationFailureIsReportedAndLeaksNothing) {
    TempFile file(bytesOf("file data"));
    expectCompletedUnlessAnAllocationFails([&](twem_test::AllocationFailureRun &run) {
        // Armed after the file fixture was made, so the failures fall only on the stream's own
        // allocations.
        run.arm();
        GHANDLE s = qorOpen(file.name(), nullptr, QOR_MODE_UPDATE);
        if (s == 0) return false;
        Bytes got(9);
        // Once the open has succeeded, the read and the close are expected to work in every run;
        // only the open may report the failure.
        EXPECT_EQ(qorRead(s, got.data(), 9), 9);
        EXPECT_EQ(qorClose(s), 0);
        return true;
    });
    EXPECT_EQ(file.content(), bytesOf("file data"));

    // Opening, then growing the caller's block twice (on the write and for
    // the end byte).
    expectCompletedUnlessAnAllocationFails([&](twem_test::AllocationFailureRun &run) {
        // Two bytes of room and a step of 1: the third byte enlarges the block to 3, and the end
        // byte at the close to 4.
        MemoryImage image = MemoryImage::ofCapacity(2, 1);
        run.arm();
        GHANDLE s = image.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
        if (s == 0) return false;
        int32_t wrote = write(s, {1, 2, 3});
        int32_t closed = qorClose(s);
        EXPECT_EQ(image.bytes(2), (Bytes{1, 2})) << "the caller's block survives";
        // A failure in the first growth shows in the write, one in the second only in the close.
        // The close answers -1 either way, as there is no room for the end byte.
        if (wrote != 3 || closed != 0) {
            EXPECT_EQ(closed, -1);
            return false;
        }
        EXPECT_EQ(image.bytes(4), (Bytes{1, 2, 3, 0xFF}));
        return true;
    });

    // A seek beyond the block grows it; a failed growth changes nothing.
    expectCompletedUnlessAnAllocationFails([&](twem_test::AllocationFailureRun &run) {
        MemoryImage image(Bytes{1, 2});
        void *original = image.block;
        GHANDLE s = image.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
        // Armed after the open, so that the growth made by the seek is the first allocation that
        // can fail.
        run.arm();
        int32_t sought = qorSeek(s, 8, 0);
        if (sought != 8) {
            EXPECT_EQ(sought, -1);
            EXPECT_EQ(qorSeek(s, 0, 1), 0) << "the position is kept";
            EXPECT_EQ(image.block, original);
        }
        qorClose(s);
        return sought == 8;
    });

    // The parent is opened once, outside the scenario, so its allocations are never the ones that
    // fail and every run can use it.
    GHANDLE parent = qorOpen(file.name(), nullptr, QOR_MODE_READ);
    expectCompletedUnlessAnAllocationFails([&](twem_test::AllocationFailureRun &run) {
        run.arm();
        GHANDLE w = CreateInsertIOStruct(parent, 0, 4);
        if (w == 0) return false;
        QorIODesc desc{};
        desc.data = reinterpret_cast<void *>(uintptr_t(w));
        desc.function = IO_InsertCallback;
        GHANDLE s = qorOpen(nullptr, &desc, QOR_MODE_READ);
        // The window is deleted whether or not its stream opened, because a failed open leaves the
        // record with the caller.
        if (s != 0) qorClose(s);
        DeleteInsertIOStruct(&w);
        return s != 0;
    });
    qorClose(parent);
}

}  // namespace
