// Stream lines: reading lines ended by CR, LF and CR LF (and an
// unterminated last line) from memory and file streams, writing lines in
// each line format, and finding a stream's line format.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/recording_io.h"
#include "support/stream_fixtures.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

using twem_test::bytesOf;
using twem_test::MemoryImage;
using twem_test::TempFile;
using Bytes = std::vector<uint8_t>;

// Checks reading, writing and detecting line ends on streams. The reading tests are table driven
// and run twice, over a memory image and over a real file, with StreamLinesTest::open choosing the
// kind from the test parameter. Each table row gives an input, a buffer size and the outcome of
// successive qorReadLine calls up to the final -1. The writing tests use memory and callback
// streams and compare the stored bytes, including the line end each format produces.
struct Line {
    // The number of characters before the line end, or the full size if the buffer fills first. It
    // is -1 when the stream ends before a line end, even if text was stored, as for "cd" in
    // "ab\ncd".
    int32_t result;
    std::string text;  // what the buffer holds up to its NUL (or its size)
};

struct LinesCase {
    const char *what;
    std::string input;
    // The capacity passed to qorReadLine. Text may take all of it, and then no NUL follows.
    uint32_t size;
    std::vector<Line> lines;  // one per call, the last one -1
};

// A full buffer ends the call before the line end is looked at. With size 4, "abcd\nx\n" gives 4,
// then 0 for the line end left over, then 1 for "x". In the rows with QOR_FILE_BUFFER_SIZE - 1
// letters, the CR is the last byte of the first buffer's worth, so the byte after it must be
// fetched to see whether it is an LF, and a "b" found there must not be lost.
const LinesCase kLinesCases[] = {
    {"CR LF, CR and LF", "a\r\nb\rc\n", 16, {{1, "a"}, {1, "b"}, {1, "c"}, {-1, ""}}},
    {"empty lines", "\n\r\n\r", 16, {{0, ""}, {0, ""}, {0, ""}, {-1, ""}}},
    {"unterminated last line", "ab\ncd", 16, {{2, "ab"}, {-1, "cd"}}},
    {"a line longer than the buffer", "abcdefg\n", 4, {{4, "abcd"}, {3, "efg"}, {-1, ""}}},
    {"a line as long as the buffer", "abcd\nx\n", 4, {{4, "abcd"}, {0, ""}, {1, "x"}, {-1, ""}}},
    {"CR at the end", "a\r", 16, {{1, "a"}, {-1, ""}}},
    {"a CR LF across the file buffer",
     std::string(QOR_FILE_BUFFER_SIZE - 1, 'a') + "\r\nb\r",
     QOR_FILE_BUFFER_SIZE + 1,
     {{QOR_FILE_BUFFER_SIZE - 1, std::string(QOR_FILE_BUFFER_SIZE - 1, 'a')}, {1, "b"}, {-1, ""}}},
    {"a CR at the end of the file buffer",
     std::string(QOR_FILE_BUFFER_SIZE - 1, 'a') + "\rb\n",
     QOR_FILE_BUFFER_SIZE + 1,
     {{QOR_FILE_BUFFER_SIZE - 1, std::string(QOR_FILE_BUFFER_SIZE - 1, 'a')}, {1, "b"}, {-1, ""}}},
};

class StreamLinesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { live_ = twemLiveBlocks(); }
    void TearDown() override {
        // The fixtures are released before the count is compared, or blocks they still hold would
        // be taken for leaks.
        memory_.reset();
        file_.reset();
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }
    // A file stream (param true) or a memory stream (its image carries the
    // end byte) over the bytes.
    GHANDLE open(const std::string &bytes) {
        if (GetParam()) {
            // Replaces the file of an earlier call, so a test that opens in a loop has to close
            // its stream before opening the next.
            file_ = std::make_unique<TempFile>(bytesOf(bytes));
            return qorOpen(file_->name(), nullptr, QOR_MODE_READ);
        }
        // Opening drops the last nonzero byte, so without the added 0xFF the input would lose its
        // final character, often the line end under test.
        memory_ = std::make_unique<MemoryImage>(bytesOf(bytes + "\xFF"));
        return memory_->open(QOR_MODE_READ);
    }
    std::unique_ptr<TempFile> file_;
    std::unique_ptr<MemoryImage> memory_;
    uint32_t live_ = 0;
};

TEST_P(StreamLinesTest, ReadLine) {
    for (const LinesCase &c : kLinesCases) {
        SCOPED_TRACE(c.what);
        GHANDLE s = open(c.input);
        ASSERT_NE(s, 0u);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            std::vector<char> buffer(c.size + 1, '#');  // one byte past the size shows a NUL written too far
            int32_t result = qorReadLine(s, buffer.data(), c.size);
            EXPECT_EQ(result, c.lines[i].result);
            // The length is bounded because a line that fills the buffer has no NUL to stop at.
            std::string text(buffer.data(), strnlen(buffer.data(), c.size));
            EXPECT_EQ(text, c.lines[i].text);
            EXPECT_EQ(buffer[c.size], '#') << "nothing is stored beyond the size";
        }
        qorClose(s);
    }
}

TEST_P(StreamLinesTest, GetLineFormat) {
    struct Case {
        std::string input;
        int32_t format;
    };
    // Only CR followed by LF is a pair: "x\n\r" counts as LF, and a CR with nothing after it still
    // counts as CR.
    const Case cases[] = {{"x\r\ny", QOR_LINE_CRLF}, {"x\ry", QOR_LINE_CR}, {"x\ny", QOR_LINE_LF},
                          {"xyz", -1},                {"x\n\r", QOR_LINE_LF}, {"xy\r", QOR_LINE_CR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        GHANDLE s = open(c.input);
        uint8_t first;
        ASSERT_EQ(qorRead(s, &first, 1), 1) << "the search starts at the current position";
        EXPECT_EQ(qorGetLineFormat(s), c.format);
        // The position before the call was 1, so a caller that wants to keep its place has to seek
        // back itself.
        EXPECT_EQ(qorSeek(s, 0, 1), 0) << "and ends at offset 0";
        qorClose(s);
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, StreamLinesTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "File" : "Memory"; });

TEST(StreamWriteLineTest, LineFormats) {
    struct Case {
        int format;  // -1: as opened
        std::string written;
    };
    // Left as opened, this memory stream ends lines with LF. The unknown format 5 is not ignored,
    // which would also give LF, but writes CR LF.
    const Case cases[] = {{-1, "ab\n"}, {QOR_LINE_CRLF, "ab\r\n"}, {QOR_LINE_CR, "ab\r"}, {QOR_LINE_LF, "ab\n"},
                          {5, "ab\r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        MemoryImage memory = MemoryImage::ofCapacity(8, 0);
        GHANDLE s = memory.open(QOR_MODE_CREATE);
        if (c.format >= 0) qorSetLineFormat(s, uint16_t(c.format));
        // The length 2 cuts "abc" short, and the result counts the text without the line end.
        EXPECT_EQ(qorWriteLine(s, "abc", 2), 2);
        qorClose(s);
        EXPECT_EQ(memory.bytes(c.written.size()), bytesOf(c.written));
    }
}

TEST(StreamWriteLineTest, AFailingLineEndIsTheResult) {
    MemoryImage memory = MemoryImage::ofCapacity(3, 0);
    GHANDLE s = memory.open(QOR_MODE_CREATE);
    qorSetLineFormat(s, QOR_LINE_CRLF);
    // Two letters and the CR fill the three bytes, and growth step 0 allows no more. The LF's
    // count of 0 then replaces the text's count of 2.
    EXPECT_EQ(qorWriteLine(s, "ab", 2), 0) << "room for the CR, not for the LF";
    qorClose(s);
    EXPECT_EQ(memory.bytes(3), bytesOf("ab\r"));
}

TEST(StreamWriteLineTest, CallbackStreamsStartWithCRLF) {
    twem_test::RecordingIO io;
    QorIODesc desc = io.desc();
    GHANDLE s = qorOpen("name", &desc, QOR_MODE_WRITE);
    // No format is set here, so the CR LF found in the data is the stream's initial one, unlike
    // the LF of the memory stream above.
    EXPECT_EQ(qorWriteLine(s, "ab", 2), 2);
    qorClose(s);
    EXPECT_EQ(io.data, bytesOf("ab\r\n"));
}

}  // namespace
