// EmBuff: growth steps and item counts, reserving without a source, the
// byte layout of the point and run records, failed and oversized growth
// (the old contents stay, error 300 reaches the producer, nothing leaks),
// and the save and restore of 3D points through EmSaveBuff.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emulator/core/emulator_internal.h"
#include "encoding/context_internal.h"
#include "support/bytes.h"
#include "twem/twem.h"

namespace {

using twem_test::Bytes;

std::vector<uint8_t> bytesOf(const void *p, size_t n) {
    auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Takes the bytes up to `used`, not up to the capacity, so the slack behind the items does not
// enter a comparison. A buffer without storage counts as empty.
std::vector<uint8_t> contents(const EmBuff &b) {
    return b.data == nullptr ? std::vector<uint8_t>() : bytesOf(b.data, b.used);
}

// Distinct bytes for each append, so that a misplaced copy shows.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // Steps of 7 modulo 256: seed 1 gives 1, 8, 15 and so on. As 7 is odd, the values repeat only
    // after 256 bytes, so a copy shifted by one item differs from the right one.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 7 * i);
    return v;
}

Vfvpoint3D point3D(double x, double y, double z, uint16_t flag = EM_EDGE_VISIBLE) {
    Vfvpoint3D p{};
    p.x = x;
    p.y = y;
    p.z = z;
    p.flag = flag;
    return p;
}

// An emulator block serving a producer context, so that errors have a
// context to go to and EmSaveBuff exists.
class EmBuffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before anything is opened and compared at the very end of TearDown, so a block
        // left by the context, the emulator or a buffer fails the test.
        live_ = twemLiveBlocks();
        h_ = C_OpenCGI();
        ASSERT_NE(h_, nullptr);
        ASSERT_EQ(EmulAllocGlobal(), 0);
        // This link is how an error raised inside the buffer code reaches h_, where expectPushed
        // looks for it. It has to follow the allocation that sets lpEmulData.
        lpEmulData->producer = h_;
        ready_ = twemLiveBlocks();
    }
    void TearDown() override {
        // Disarms a failure that a test armed but did not use up, so it cannot strike during the
        // cleanup or in the next test.
        twemFailAllocation(0);
        qorPtrGlobalFree(buffer_.data);
        // Null after the test that frees the emulator block itself. Otherwise the point buffers
        // have to go first, because their pointers live inside the block that the next call frees.
        if (lpEmulData != nullptr) {
            for (EmBuff &b : lpEmulData->pointBuffers) qorPtrGlobalFree(b.data);
        }
        EmulFreeGlobal();
        C_CloseCGI(h_);
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }

    // A reference into the emulator block, so it must not be used once that block is freed.
    EmBuff &save() { return lpEmulData->pointBuffers[EmSaveBuff]; }

    void expectPushed(int16_t error) {
        // Clears the error after checking it, so a loop can test each case for an error of its
        // own. Called with 0, it states that no error was pushed since the last check.
        EXPECT_EQ(h_->pendingError, error);
        EXPECT_EQ(h_->errorCode, 0u) << "element code 0";
        h_->pendingError = 0;
    }

    uint32_t live_ = 0;
    uint32_t ready_ = 0;  // with the producer and the emulator block
    CGIHANDLE h_ = nullptr;
    EmBuff buffer_{};
};

TEST_F(EmBuffTest, GrowthStepsAndItemCounts) {
    struct Step {
        const char *what;
        uint32_t count, itemSize, mode;
        bool withSource;
        uint32_t capacity;  // after the step
        bool grows;
    };
    // Storage grows when the used bytes plus the request reach the capacity, and then to the old
    // capacity plus the request plus 1024. Second step: 0 + 32 * 32 reaches 1024, so 1024 + 1024 +
    // 1024 = 3072. Third: 1024 + 63 * 32 = 3040 stays below 3072 and fits. Fourth: 3040 + 32 is
    // exactly 3072 and grows to 4128. A replace counts from 0 used bytes: 200 * 24 = 4800 exceeds
    // 4128, giving 9952.
    const Step steps[] = {
        {"nothing into a fresh buffer still allocates", 0, 32, EMBUFF_APPEND, true, 1024, true},
        {"exactly filling the storage grows it", 32, 32, EMBUFF_APPEND, true, 1024 + 1024 + 1024, true},
        {"an append that fits", 63, 32, EMBUFF_APPEND, true, 3072, false},
        {"reaching the capacity exactly grows", 1, 32, EMBUFF_APPEND, true, 3072 + 32 + 1024, true},
        {"a reservation that fits", 4, 32, EMBUFF_APPEND, false, 4128, false},
        {"replace with nothing keeps the storage", 0, 24, EMBUFF_REPLACE, true, 4128, false},
        {"replace with another item size", 3, 24, EMBUFF_REPLACE, true, 4128, false},
        {"any mode but 2 appends", 2, 24, 7, true, 4128, false},
        {"replace with more than the storage", 200, 24, EMBUFF_REPLACE, true, 4128 + 4800 + 1024, true},
    };
    std::vector<uint8_t> expected;
    uint32_t count = 0;
    uint8_t seed = 1;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        std::vector<uint8_t> source = pattern(size_t{s.count} * s.itemSize, seed++);
        const void *before = buffer_.data;
        // The expected bytes and the item count are kept beside the buffer and follow the same
        // rules. The count is held separately because the item size changes between steps, so it
        // does not follow from the number of bytes.
        if (s.mode == EMBUFF_REPLACE) {
            expected.clear();
            count = 0;
        }
        if (s.withSource) {
            expected.insert(expected.end(), source.begin(), source.end());
        } else {
            // Reserved bytes keep what the storage held: here never written.
            expected.resize(expected.size() + source.size(), 0);
        }
        count += s.count;
        ASSERT_EQ(EmBuffData(&buffer_, s.withSource ? source.data() : nullptr, s.count, s.itemSize, s.mode), 1);
        EXPECT_EQ(buffer_.capacity, s.capacity);
        EXPECT_EQ(buffer_.used, expected.size());
        EXPECT_EQ(buffer_.count, count);
        EXPECT_EQ(contents(buffer_), expected) << "earlier items survive growth";
        // A changed address is taken as growth; a step that fits must leave the storage where it
        // was, so pointers into it stay good.
        EXPECT_EQ(buffer_.data != before, s.grows);
        // Counted above the fixture's own blocks: after a growth the old storage has to be gone.
        EXPECT_EQ(twemLiveBlocks(), ready_ + 1) << "one storage block";
    }
    expectPushed(0);

    // Resetting drops the items and keeps the block with its 4128 + 4800 + 1024 bytes for reuse.
    ResetBuff(&buffer_);
    EXPECT_EQ(buffer_.used, 0u);
    EXPECT_EQ(buffer_.count, 0u);
    EXPECT_EQ(buffer_.capacity, 9952u);
    EXPECT_NE(buffer_.data, nullptr);
}

TEST_F(EmBuffTest, ReservedItemsShowWhatTheStorageHeld) {
    const std::vector<uint8_t> first = pattern(48, 9);
    ASSERT_EQ(EmBuffData(&buffer_, first.data(), 2, 24, EMBUFF_APPEND), 1);
    ResetBuff(&buffer_);
    // The storage holds 48 + 1024 = 1072 bytes, so the 72 reserved bytes fit without growth. A
    // null source copies nothing: a caller that reserves has to fill the items before reading
    // them.
    ASSERT_EQ(EmBuffData(&buffer_, nullptr, 3, 24, EMBUFF_APPEND), 1);
    EXPECT_EQ(buffer_.count, 3u);
    std::vector<uint8_t> expected = first;
    expected.resize(72, 0);
    EXPECT_EQ(contents(buffer_), expected) << "the first two items were written before, the third never";
}

TEST_F(EmBuffTest, AppendingTheBuffersOwnItemsAcrossAGrowth) {
    std::vector<Vfvpoint3D> points;
    for (int i = 0; i < 32; ++i) points.push_back(point3D(i, -i, 2 * i));
    ASSERT_EQ(EmBuffData(&buffer_, points.data(), 32, 32, EMBUFF_APPEND), 1);
    // 32 points of 32 bytes give a capacity of 1024 + 1024 = 2048, and a second 1024 bytes reaches
    // it exactly. Without growth the next call would not test the hard case.
    ASSERT_GE(buffer_.used + buffer_.used, buffer_.capacity) << "the second copy must grow the storage";
    // The source is the buffer's own storage, so the growth must not release the old block before
    // the items have been read from it.
    ASSERT_EQ(EmBuffData(&buffer_, buffer_.data, buffer_.count, 32, EMBUFF_APPEND), 1);
    std::vector<uint8_t> expected = bytesOf(points.data(), 32 * 32);
    expected.insert(expected.end(), expected.begin(), expected.end());
    EXPECT_EQ(contents(buffer_), expected);
    EXPECT_EQ(buffer_.count, 64u);
}

TEST_F(EmBuffTest, RecordsHaveTheElementPointLayout) {
    Vfvpoint p2{};
    p2.x = 1.5;
    p2.y = -2.0;
    p2.flag = EM_EDGE_CLOSE_VISIBLE;
    Vfvpoint3D p3 = point3D(3.0, 4.0, 5.0, EM_EDGE_CLOSE_INVISIBLE);
    EmAttrRun run{};
    run.count = 7;
    run.width = 2.5;
    run.visible = 1;
    run.newFace = 1;
    CvpointFlag out{};
    out.x.f64 = 6.0;
    out.y.f64 = 7.0;
    out.flag = EM_EDGE_INVISIBLE;

    // The flag follows the coordinates directly, and any() lets the padding bytes hold what they
    // like. The sizes have to come out at 24 bytes for the 2D records and the run and 32 for the
    // 3D point, because the item sizes passed to EmBuffData rest on them.
    EXPECT_TRUE(Bytes().point20(1.5, -2.0, 3).matches(bytesOf(&p2, sizeof p2)));
    EXPECT_TRUE(Bytes().f64(3.0).f64(4.0).f64(5.0).u16(2).any(6).matches(bytesOf(&p3, sizeof p3)));
    EXPECT_TRUE(Bytes().u32(7).any(4).f64(2.5).u16(1).u16(1).any(4).matches(bytesOf(&run, sizeof run)));
    EXPECT_TRUE(Bytes().f64(6.0).f64(7.0).u16(0).any(6).matches(bytesOf(&out, sizeof out)));

    // An element's point operands go into a buffer as they stand.
    const Bytes operands = Bytes().point20(10.0, 20.0, 1).point20(30.0, 40.0, 0);
    // Raw operand bytes are appended with the size of Vfvpoint as item size and then read through
    // that type, which works only while the two layouts agree.
    ASSERT_EQ(EmBuffData(&buffer_, operands.data().data(), 2, sizeof(Vfvpoint), EMBUFF_APPEND), 1);
    auto *points = static_cast<const Vfvpoint *>(buffer_.data);
    EXPECT_EQ(points[1].x, 30.0);
    EXPECT_EQ(points[1].y, 40.0);
    EXPECT_EQ(points[0].flag, 1);
    EXPECT_EQ(points[1].flag, 0);
}

// A growth whose allocation fails answers 0, pushes 300 and leaves the
// buffer and its contents as they were.
TEST_F(EmBuffTest, FailedGrowthKeepsTheOldContents) {
    struct Case {
        const char *what;
        uint32_t primeItems;  // 32-byte items appended first
        uint32_t count;       // 32-byte items whose append must grow
    };
    // Second case: 31 items are 992 bytes in a capacity of 2016, and 40 more need 1280, which goes
    // past it. Both cases thus have to allocate.
    const Case cases[] = {
        {"first allocation of a fresh buffer", 0, 4},
        {"growth of existing storage", 31, 40},
    };
    // Catches the message printed on failure, which keeps the test output quiet and is searched
    // for once after the loop.
    testing::internal::CaptureStdout();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> prime = pattern(size_t{c.primeItems} * 32, 3);
        const std::vector<uint8_t> more = pattern(size_t{c.count} * 32, 77);
        if (c.primeItems != 0) {
            ASSERT_EQ(EmBuffData(&buffer_, prime.data(), c.primeItems, 32, EMBUFF_APPEND), 1);
        }
        // Copies the fields and not the storage, as a snapshot to compare with; it owns nothing.
        const EmBuff before = buffer_;
        const uint32_t live = twemLiveBlocks();

        // Armed only for the next allocation, so the same append made again below goes through.
        twemFailAllocation(1);
        EXPECT_EQ(EmBuffData(&buffer_, more.data(), c.count, 32, EMBUFF_APPEND), 0);
        expectPushed(CGI_ERR_NO_MEMORY);
        EXPECT_EQ(buffer_.data, before.data);
        EXPECT_EQ(buffer_.capacity, before.capacity);
        EXPECT_EQ(buffer_.used, before.used);
        EXPECT_EQ(buffer_.count, before.count);
        EXPECT_EQ(contents(buffer_), prime);
        EXPECT_EQ(twemLiveBlocks(), live);

        // The next append grows and writes behind the kept items.
        ASSERT_EQ(EmBuffData(&buffer_, more.data(), c.count, 32, EMBUFF_APPEND), 1);
        std::vector<uint8_t> expected = prime;
        expected.insert(expected.end(), more.begin(), more.end());
        EXPECT_EQ(contents(buffer_), expected);
        EXPECT_EQ(buffer_.count, c.primeItems + c.count);

        qorPtrGlobalFree(buffer_.data);
        // Without clearing the fields the next case would append to freed storage, and TearDown
        // would free it once more.
        buffer_ = EmBuff{};
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("insufficient memory"), std::string::npos);
}

// Sizes that do not fit the 32-bit capacity are refused before anything is
// allocated or copied, also where the 32-bit product would wrap small.
TEST_F(EmBuffTest, OversizedAppendsAreRefused) {
    struct Case {
        const char *what;
        uint32_t count, itemSize;
    };
    // In numbers: 0x08000001 * 32 is 0x100000020, which keeps 32 in 32 bits. 0xFFFFFF00 fits, but
    // with the slack of 1024 it passes 32 bits. 0xFFFFF000 plus 1024 is 0xFFFFF400 and still fits,
    // and goes over once the 4096 bytes already held are counted.
    const Case cases[] = {
        {"product wraps to 32 bytes", 0x08000001u, 32},
        {"product of two large numbers", 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"fits 32 bits, the slack does not", 0xFFFFFF00u, 1},
        {"fits with the slack, not behind the items", 0xFFFFF000u, 1},
    };
    const std::vector<uint8_t> prime = pattern(4096, 5);
    ASSERT_EQ(EmBuffData(&buffer_, prime.data(), 4096, 1, EMBUFF_APPEND), 1);
    const EmBuff before = buffer_;
    const uint32_t live = twemLiveBlocks();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Far shorter than the counts claim, so a refusal has to come before the source is read.
        // Only the wrapped size of the first case would match its 32 bytes.
        static const uint8_t tiny[32] = {};
        EXPECT_EQ(EmBuffData(&buffer_, tiny, c.count, c.itemSize, EMBUFF_APPEND), 0);
        expectPushed(CGI_ERR_NO_MEMORY);
        EXPECT_EQ(buffer_.data, before.data);
        EXPECT_EQ(buffer_.used, before.used);
        EXPECT_EQ(buffer_.count, before.count);
        EXPECT_EQ(buffer_.capacity, before.capacity);
        EXPECT_EQ(twemLiveBlocks(), live);
    }
    EXPECT_EQ(contents(buffer_), prime);
}

TEST_F(EmBuffTest, SaveAndRestoreThroughTheSaveBuffer) {
    const Vfvpoint3D points[] = {point3D(1, 2, 3), point3D(4, 5, 6), point3D(7, 8, 9, EM_EDGE_CLOSE_VISIBLE)};
    ASSERT_EQ(EmBuffData(&buffer_, points, 3, sizeof(Vfvpoint3D), EMBUFF_APPEND), 1);
    ASSERT_EQ(SavePoints3D(&buffer_), 1);
    EXPECT_EQ(save().count, 3u);
    EXPECT_EQ(contents(save()), bytesOf(points, sizeof points));

    // A second save replaces, and saving the save buffer onto itself keeps it.
    ASSERT_EQ(SavePoints3D(&buffer_), 1);
    // Source and target are the same storage here, so the replace must not lose the points before
    // it copies them.
    ASSERT_EQ(SavePoints3D(&save()), 1);
    EXPECT_EQ(save().count, 3u);
    EXPECT_EQ(contents(save()), bytesOf(points, sizeof points));

    // The projection works on the copy; restoring puts the source back.
    auto *work = static_cast<Vfvpoint3D *>(buffer_.data);
    work[0].x = 100.0;
    ASSERT_EQ(RestorePoints3D(&buffer_), 1);
    EXPECT_EQ(contents(buffer_), bytesOf(points, sizeof points));

    // A buffer counting more points than were saved gets only the saved ones.
    EmBuff longer{};
    // The restore takes the smaller of the two numbers, 3 of 5, and lowers the count, so the two
    // reserved points without saved values are not taken for points.
    ASSERT_EQ(EmBuffData(&longer, nullptr, 5, sizeof(Vfvpoint3D), EMBUFF_APPEND), 1);
    ASSERT_EQ(RestorePoints3D(&longer), 1);
    EXPECT_EQ(longer.count, 3u);
    EXPECT_EQ(contents(longer), bytesOf(points, sizeof points));
    qorPtrGlobalFree(longer.data);

    // A buffer of 24-byte points is copied only as far as its bytes reach.
    EmBuff flat{};
    // The item count says 4, but the save counts in 32-byte points within the used bytes: 4 * 24 =
    // 96, and 96 / 32 = 3.
    ASSERT_EQ(EmBuffData(&flat, nullptr, 4, sizeof(Vfvpoint), EMBUFF_APPEND), 1);
    ASSERT_EQ(SavePoints3D(&flat), 1);
    EXPECT_EQ(save().count, 3u) << "96 bytes hold three 32-byte points";
    qorPtrGlobalFree(flat.data);
}

TEST_F(EmBuffTest, WithoutAnEmulatorBlock) {
    // Freed while the block still exists, as the pointers to them are lost with it. TearDown then
    // finds lpEmulData null and skips this loop.
    for (EmBuff &b : lpEmulData->pointBuffers) qorPtrGlobalFree(b.data);
    EmulFreeGlobal();
    ASSERT_EQ(lpEmulData, nullptr);
    // Without the block there is no save buffer, and both calls answer 0.
    EXPECT_EQ(SavePoints3D(&buffer_), 0);
    EXPECT_EQ(RestorePoints3D(&buffer_), 0);
    testing::internal::CaptureStdout();
    twemFailAllocation(1);
    EXPECT_EQ(EmBuffData(&buffer_, nullptr, 1, 8, EMBUFF_APPEND), 0) << "no context to tell, still 0";
    testing::internal::GetCapturedStdout();
    // Growth itself does not need the emulator block; only the report of a failure does. The
    // capacity follows the usual rule, 0 + 8 + 1024.
    EXPECT_EQ(EmBuffData(&buffer_, nullptr, 1, 8, EMBUFF_APPEND), 1);
    EXPECT_EQ(buffer_.capacity, 8u + 1024u);
}

}  // namespace
