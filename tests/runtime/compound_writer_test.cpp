// Compound-file writer: whole files checked byte for byte against files
// worked out by hand, where streams go (mini stream, regular sectors, the
// 4,096-byte edge), in-place rewrites, the name tree, name limits, the DIFAT
// of large files, streams left open, failed writes and every allocation
// failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/allocation_failures.h"
#include "support/bytes.h"
#include "support/leak_check.h"
#include "support/stream_fixtures.h"
#include "twem/compound.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

using twem_test::MemoryImage;
using twem_test::TempFile;
using Bytes = std::vector<uint8_t>;

// Expected at offset 80 of the root's directory entry. entry() writes these bytes for type 5 only
// and zeros for other types.
const uint8_t kRootClassId[16] = {0xD2, 0x3D, 0x55, 0xE8, 0xC3, 0x5C, 0x76, 0xA6,
                                  0x46, 0x22, 0xB8, 0x29, 0x7A, 0xA3, 0xD5, 0x73};

// Test data that shows up misplaced sectors. i * 7 alone repeats every 256 bytes, so all 512-byte
// sectors would look alike; adding i / 251 makes bytes 512 apart differ by 2 or 3. The seed tells
// streams apart: byte 0 is 13 for seed 1 and 26 for seed 2.
Bytes content(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed * 13 + i / 251) & 0xFF);
    return b;
}

// Reads little-endian whatever the host's byte order. at() throws when the file is shorter than
// expected, so a truncated file fails the test instead of reading past the vector.
uint32_t get32(const Bytes &b, size_t offset) {
    return uint32_t(b.at(offset)) | uint32_t(b.at(offset + 1)) << 8 | uint32_t(b.at(offset + 2)) << 16 |
           uint32_t(b.at(offset + 3)) << 24;
}
// Entry `index` of a FAT, MiniFAT or DIFAT sector. The header takes the first 512 bytes, so sector
// n starts at (n + 1) * 512: sector 12, index 9 is at 13 * 512 + 36 = 6,692. The result is signed
// so that markers such as -2 compare directly.
int32_t sect32(const Bytes &b, int32_t sector, uint32_t index) {
    return int32_t(get32(b, (size_t(sector) + 1) * 512 + index * 4));
}
// Byte offset of a directory entry. Four 128-byte entries fill a sector, so an index of 4 or more
// lands in the following sector, which is right only while the directory's sectors are
// consecutive.
size_t entryAt(int32_t directorySector, int32_t index) {
    return (size_t(directorySector) + 1) * 512 + size_t(index) * 128;
}

// Taking a vector lets callers pass a braced list of bytes as well as content(). The result is
// qorWrite's own count, for the caller to check.
int32_t write(GHANDLE s, const Bytes &b) {
    return qorWrite(s, b.data(), uint32_t(b.size()));
}

// The header sector: fields at offsets 0 to 75, then the 109 DIFAT entries.
void header(twem_test::Bytes &b, uint32_t fatSectors, int32_t directory, int32_t miniFat,
            const std::vector<int32_t> &difat) {
    // The u16 at offset 28 is the byte-order mark. The 9 and 6 after it are shifts: sectors of 1
    // << 9 = 512 bytes and mini sectors of 1 << 6 = 64.
    b.u8(0xD0).u8(0xCF).u8(0x11).u8(0xE0).u8(0xA1).u8(0xB1).u8(0x1A).u8(0xE1).zeros(16);
    b.u16(0x3E).u16(3).u16(0xFFFE).u16(9).u16(6).zeros(10);
    // One MiniFAT sector and no DIFAT sector (-2, count 0) are fixed here, so this helper suits
    // small files only. fatSectors is passed apart from the DIFAT list because the two differ: the
    // cases below count 1 but list 2.
    b.u32(fatSectors).i32(directory).u32(0).u32(4096).i32(miniFat).u32(1).i32(-2).u32(0);
    for (size_t i = 0; i < 109; ++i) b.i32(i < difat.size() ? difat[i] : -1);
}

// A directory entry as written: the name widened to UTF-16.
void entry(twem_test::Bytes &b, const std::string &name, uint8_t type, int32_t child, int32_t start, uint32_t size,
           int32_t left = -1) {
    for (char c : name) b.u8(uint8_t(c)).u8(0);
    // The name field is 64 bytes, padded with zeros. The length that follows is in bytes and
    // includes the terminator, so "S" gives (1 + 1) * 2 = 4. The right sibling is fixed at -1
    // below, so only trees that branch left can be described.
    b.zeros(64 - 2 * name.size()).u16(uint16_t((name.size() + 1) * 2)).u8(type).u8(type == 1 ? 1 : 0);
    b.i32(left).i32(-1).i32(child);
    for (int i = 0; i < 16; ++i) b.u8(type == 5 ? kRootClassId[i] : 0);
    // State bits, then two 8-byte times left at zero, the start at offset 116 and the size at 120.
    // With the four bytes after them the entry comes to exactly 128 bytes.
    b.u32(0).f64(0.0).f64(0.0).i32(start).u32(size).u16(0);
    if (type == 2) {
        b.u16(0);
    } else {
        b.u8(0x92).u8(0x92);
    }
}

// A sector of 128 sector numbers, the rest free.
void table(twem_test::Bytes &b, const std::vector<int32_t> &values) {
    // Serves for FAT and MiniFAT sectors alike: 128 four-byte numbers fill 512 bytes. Values past
    // the 128th would be dropped.
    for (size_t i = 0; i < 128; ++i) b.i32(i < values.size() ? values[i] : -1);
}

// Most tests write through writeFile() and then check the returned bytes directly, with get32()
// and its relatives, or through readBack(). Both helpers use the same temporary file, so
// readBack() sees what the latest write left there.
class CompoundWriterTest : public twem_test::LeakCheckedTest {
protected:
    // A file written by `build` on a new file stream; the whole file.
    template <typename Build>
    Bytes writeFile(Build build, int32_t expectedClose = 0) {
        // Checks here are EXPECT because ASSERT needs a function returning void. An ASSERT inside
        // `build` leaves only that lambda, so the root and the file are still closed afterwards.
        GHANDLE f = qorOpen(file_.name(), nullptr, QOR_MODE_CREATE | QOR_MODE_WRITE);
        EXPECT_NE(f, 0u);
        GHANDLE root = qorCreateStorage(f, 0, "Root Entry");
        EXPECT_NE(root, 0u);
        build(f, root);
        // The root is closed before the file under it, since closing the root is what completes
        // the compound file. The content is read only once both are closed.
        EXPECT_EQ(qorCloseStorage(root), expectedClose);
        EXPECT_EQ(qorClose(f), 0);
        return file_.content();
    }

    // Reads a stream back with the library's reader.
    Bytes readBack(const char *storage, const char *name) {
        GHANDLE f = qorOpen(file_.name(), nullptr, QOR_MODE_READ);
        GHANDLE root = qorOpenStorage(f, nullptr);
        // A null `storage` means the stream lies directly in the root. `at` is then the root's own
        // handle, which is why the cleanup below compares the two before closing.
        GHANDLE at = storage != nullptr ? qorOpenStorage(root, storage) : root;
        GHANDLE s = at != 0 ? qorOpenStream(at, name) : 0;
        Bytes all;
        if (s != 0) {
            // 777 is a multiple of neither 64 nor 512, so successive reads start at varying
            // offsets and cross the edges of mini sectors and regular sectors.
            uint8_t part[777];
            int32_t n;
            while ((n = qorRead(s, part, sizeof part)) > 0) all.insert(all.end(), part, part + n);
            qorCloseStream(s);
        } else {
            // Without this failure, a missing stream would look the same as an empty one, and the
            // tests that expect no bytes would pass.
            ADD_FAILURE() << "no stream " << name;
        }
        if (at != root && at != 0) qorCloseStorage(at);
        if (root != 0) qorCloseStorage(root);
        qorClose(f);
        return all;
    }

    TempFile file_;
};

TEST_F(CompoundWriterTest, WholeFilesAreLaidOutAsWorkedOutByHand) {
    // `build` drives the writer and `expected` lists the same file sector by sector, so each case
    // reads as a picture of the file. In the FAT tables -2 ends a chain, -3 marks a sector of the
    // FAT itself and -1 is free.
    struct Case {
        const char *what;
        std::function<void(GHANDLE, GHANDLE)> build;
        std::function<void(twem_test::Bytes &)> expected;
    };
    const Case cases[] = {
        {"an empty root: directory, MiniFAT, and two FAT sectors of which the second is free",
         [](GHANDLE, GHANDLE) {},
         [](twem_test::Bytes &b) {
             // Sector 0 is the directory, 1 the MiniFAT, 2 and 3 the FAT. The root's start is -1
             // because no stream was created and so there is no mini stream.
             header(b, 1, 0, 1, {2, 3});
             entry(b, "Root Entry", 5, -1, -1, 0);
             b.zeros(3 * 128);
             table(b, {});
             table(b, {-2, -2, -3, -3});
             table(b, {});
         }},
        {"a 100-byte stream in the mini stream",
         [](GHANDLE, GHANDLE root) {
             GHANDLE s = qorCreateStream(root, "S");
             ASSERT_EQ(write(s, content(100, 1)), 100);
             qorCloseStream(s);
         },
         [](twem_test::Bytes &b) {
             // 100 bytes need two 64-byte mini sectors, hence the root's size of 128 and the
             // MiniFAT chain 0 to 1 to end. The mini stream itself fills regular sector 0 (100 +
             // 412 = 512), which moves the directory to sector 1.
             header(b, 1, 1, 2, {3, 4});
             for (uint8_t v : content(100, 1)) b.u8(v);
             b.zeros(412);
             entry(b, "Root Entry", 5, 1, 0, 128);
             entry(b, "S", 2, -1, 0, 100);
             b.zeros(2 * 128);
             table(b, {1, -2});
             table(b, {-2, -2, -2, -3, -3});
             table(b, {});
         }},
        {"a stream of exactly 4,096 bytes in regular sectors, and an empty one",
         [](GHANDLE, GHANDLE root) {
             GHANDLE s = qorCreateStream(root, "Four");
             ASSERT_EQ(write(s, content(4096, 2)), 4096);
             qorCloseStream(s);
             qorCloseStream(qorCreateStream(root, "E"));
         },
         [](twem_test::Bytes &b) {
             // 4,096 / 512 = 8 sectors of data, numbered 0 to 7, then the mini stream's sector 8,
             // the directory at 9, the MiniFAT at 10 and the FAT at 11 and 12. The root starts at
             // 8 but has size 0, as the empty stream uses no mini sector.
             header(b, 1, 9, 10, {11, 12});
             for (uint8_t v : content(4096, 2)) b.u8(v);
             b.zeros(512);  // the mini stream's first sector, made for the empty stream
             entry(b, "Root Entry", 5, 1, 8, 0);
             entry(b, "Four", 2, -1, 0, 4096, 2);  // "E" is shorter: the left sibling
             entry(b, "E", 2, -1, -2, 0);
             b.zeros(128);
             table(b, {});
             table(b, {1, 2, 3, 4, 5, 6, 7, -2, -2, -2, -2, -3, -3});
             table(b, {});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = writeFile(c.build);
        twem_test::Bytes expected;
        c.expected(expected);
        EXPECT_TRUE(expected.matches(file));
    }
}

TEST_F(CompoundWriterTest, LargerStreamsTakeChainedSectorsAndAreRewrittenInPlace) {
    Bytes data = content(5000, 3);
    Bytes file = writeFile([&](GHANDLE, GHANDLE root) {
        // Of the 5,000 bytes, 4,096 go out as eight sectors and 904 wait in the buffer. The two
        // rewrites below therefore take different paths: one must go back into the file, the other
        // must change the buffer without losing the rest of it.
        GHANDLE s = qorCreateStream(root, "Five");
        ASSERT_EQ(write(s, data), 5000);
        // Bytes 10 to 13 are already in the first sector; 4,500 to 4,503 are
        // still buffered.
        ASSERT_EQ(qorSeek(s, 10, 0), 10);
        ASSERT_EQ(write(s, {'W', 'X', 'Y', 'Z'}), 4);
        ASSERT_EQ(qorSeek(s, 4500, 0), 4500);
        ASSERT_EQ(write(s, {'a', 'b', 'c', 'd'}), 4);
        EXPECT_EQ(qorSeek(s, 9000, 0), 5000) << "seeks stop at the size written";
        qorCloseStream(s);
    });
    std::copy_n("WXYZ", 4, data.begin() + 10);
    std::copy_n("abcd", 4, data.begin() + 4500);
    // Ten sectors of data (eight at the first 4,096 bytes, two at close), the
    // directory, the MiniFAT, the FAT.
    ASSERT_EQ(file.size(), 512u * (1 + 10 + 1 + 1 + 2));
    EXPECT_EQ(Bytes(file.begin() + 512, file.begin() + 512 + 5000), data);
    // Sector 12 is the first FAT sector: data in 0 to 9, the directory at 10, the MiniFAT at 11.
    // The link from 7 to 8 joins the sectors written early to those added at close.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(sect32(file, 12, i), i < 9 ? int32_t(i + 1) : -2) << i;
    size_t stream = entryAt(10, 1);
    EXPECT_EQ(get32(file, stream + 116), 0u);
    EXPECT_EQ(get32(file, stream + 120), 5000u);
    EXPECT_EQ(get32(file, entryAt(10, 0) + 116), uint32_t(-1)) << "no mini stream";
    EXPECT_EQ(readBack(nullptr, "Five"), data);
}

TEST_F(CompoundWriterTest, SmallStreamsShareTheMiniStreamAndMultiplesOf4096StayRegular) {
    // The sizes cover both sides of the edge: 4,095 is the largest that stays in the mini stream,
    // while 8,192 leaves nothing buffered at close and must still count as a regular stream. The
    // empty stream comes last.
    struct Made {
        const char *name;
        size_t size;
    };
    const Made streams[] = {{"A", 1000}, {"B", 1000}, {"Eight", 8192}, {"C", 4095}, {"Z", 0}};
    Bytes file = writeFile([&](GHANDLE, GHANDLE root) {
        // Seeds run from 1 in creation order. The read-back loop at the end counts the same way,
        // so both must walk `streams` in the same order.
        uint8_t seed = 0;
        for (const Made &s : streams) {
            GHANDLE h = qorCreateStream(root, s.name);
            ASSERT_EQ(write(h, content(s.size, ++seed)), int32_t(s.size));
            qorCloseStream(h);
        }
    });
    // The directory is the third sector from the end of the data: find it
    // through the header.
    auto dir = int32_t(get32(file, 48));
    auto miniFat = int32_t(get32(file, 60));
    struct Placed {
        int32_t index;
        uint32_t start, size;
    };
    // Mini sectors: A 0-15, B 16-31, C 32-95; Eight from regular sector 4
    // (after the first four sectors of the mini stream).
    for (Placed p : {Placed{1, 0, 1000}, Placed{2, 16, 1000}, Placed{3, 4, 8192}, Placed{4, 32, 4095}}) {
        SCOPED_TRACE(p.index);
        EXPECT_EQ(get32(file, entryAt(dir, p.index) + 116), p.start);
        EXPECT_EQ(get32(file, entryAt(dir, p.index) + 120), p.size);
    }
    // Whole mini sectors are counted, 16 + 16 + 64 = 96, giving 6,144 bytes rather than the 6,095
    // bytes of data.
    EXPECT_EQ(get32(file, entryAt(dir, 0) + 120), 96u * 64) << "the root's size counts the mini sectors";
    EXPECT_EQ(sect32(file, miniFat, 15), -2);
    EXPECT_EQ(sect32(file, miniFat, 16), 17);
    EXPECT_EQ(sect32(file, miniFat, 31), -2);
    // The first entry after C's chain is free, so the empty stream Z took no mini sector.
    EXPECT_EQ(sect32(file, miniFat, 96), -1);
    uint8_t seed = 0;
    for (const Made &s : streams) EXPECT_EQ(readBack(nullptr, s.name), content(s.size, ++seed)) << s.name;
}

TEST_F(CompoundWriterTest, EntriesAreLinkedByNameLengthThenBytes) {
    // Entries are numbered in creation order, with the root as 0. The first one created stays the
    // root's child, and later ones hang below it without rebalancing: m, x, y, z become a chain of
    // right siblings.
    struct Case {
        std::vector<const char *> names;  // created in this order, as storages
        int32_t rootChild;
        std::vector<std::pair<int32_t, int32_t>> leftRight;  // of entries 1, 2, ...
    };
    const Case cases[] = {
        {{"Longer", "abc"}, 1, {{2, -1}, {-1, -1}}},
        {{"bbb", "aaa", "ccc"}, 1, {{2, 3}, {-1, -1}, {-1, -1}}},
        {{"B", "a"}, 1, {{-1, 2}, {-1, -1}}},  // case matters: 'a' orders after 'B'
        {{"m", "x", "y", "z"}, 1, {{-1, 2}, {-1, 3}, {-1, 4}, {-1, -1}}},
    };
    for (const Case &c : cases) {
        Bytes file = writeFile([&](GHANDLE f, GHANDLE root) {
            for (const char *name : c.names) {
                GHANDLE s = qorCreateStorage(f, root, name);
                ASSERT_NE(s, 0u) << name;
                qorCloseStorage(s);
            }
        });
        // Storages hold no stream data, so the directory starts at sector 0. Offsets 76, 68 and 72
        // of an entry are its child, left and right links. The case with four names has five
        // entries and runs on into sector 1.
        EXPECT_EQ(int32_t(get32(file, entryAt(0, 0) + 76)), c.rootChild);
        for (size_t i = 0; i < c.leftRight.size(); ++i) {
            SCOPED_TRACE(c.names[i]);
            EXPECT_EQ(int32_t(get32(file, entryAt(0, int32_t(i + 1)) + 68)), c.leftRight[i].first);
            EXPECT_EQ(int32_t(get32(file, entryAt(0, int32_t(i + 1)) + 72)), c.leftRight[i].second);
        }
    }
}

TEST_F(CompoundWriterTest, NamesMustFitAndDifferFromTheirSiblings) {
    // The name field holds 64 bytes, which is 31 UTF-16 characters and a terminator.
    const std::string longest(31, 'n');
    Bytes file = writeFile([&](GHANDLE f, GHANDLE root) {
        GHANDLE sub = qorCreateStorage(f, root, "Sub");
        ASSERT_NE(sub, 0u);
        struct Case {
            const char *what;
            GHANDLE parent;
            std::string name;
            bool stream, accepted;
        };
        // The order matters: the first case creates the 31-character stream that a later one
        // collides with. Streams and storages share one set of names within a parent, but each
        // storage has its own set, and case counts.
        const Case cases[] = {
            {"31 characters", root, longest, true, true},
            {"32 characters", root, longest + "n", true, false},
            {"32 characters, storage", root, longest + "n", false, false},
            {"a sibling's name", root, "Sub", true, false},
            {"a sibling's name, storage", root, longest, false, false},
            {"the same name one level down", sub, "Sub", true, true},
            {"a name differing in case", root, "SUB", false, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            GHANDLE h = c.stream ? qorCreateStream(c.parent, c.name.c_str())
                                 : qorCreateStorage(f, c.parent, c.name.c_str());
            EXPECT_EQ(h != 0, c.accepted);
            if (h != 0 && c.stream) qorCloseStream(h);
            if (h != 0 && !c.stream) qorCloseStorage(h);
        }
        EXPECT_EQ(qorCreateStream(root, nullptr), 0u);
        EXPECT_EQ(qorCreateStorage(f, root, nullptr), 0u);
        qorCloseStorage(sub);
    });
    // Entry 2 is the 31-character stream: a name length of 64, its name
    // filling the field.
    size_t e = entryAt(int32_t(get32(file, 48)), 2);
    EXPECT_EQ(file[e + 64] | file[e + 65] << 8, 64);
    EXPECT_EQ(file[e + 60], 'n');
    EXPECT_EQ(file[e + 62], 0);
    EXPECT_EQ(readBack(nullptr, longest.c_str()), Bytes{});
}

TEST_F(CompoundWriterTest, LargeFilesListTheirFatThroughADifatSector) {
    // 13,900 sectors of data need 109 FAT sectors before the FAT's own:
    // 111 FAT sectors, two of them listed in one DIFAT sector.
    const size_t size = 13900 * 512;
    Bytes data = content(size, 4);
    Bytes file = writeFile([&](GHANDLE, GHANDLE root) {
        GHANDLE s = qorCreateStream(root, "Huge");
        // The size is 108 whole pieces of 65,536 bytes and a last one of 38,912. That last piece
        // is 9.5 times 4,096, so the final four sectors are still buffered when the stream closes.
        for (size_t at = 0; at < size; at += 65536) {
            auto n = uint32_t(std::min<size_t>(65536, size - at));
            ASSERT_EQ(qorWrite(s, data.data() + at, n), int32_t(n));
        }
        qorCloseStream(s);
    });
    const uint32_t firstFat = 13900 + 2;  // after the directory and the MiniFAT
    ASSERT_EQ(file.size(), 512u * (1 + firstFat + 111 + 1));
    // The file has 13,902 + 111 + 1 = 14,014 sectors. 109 FAT sectors describe only 13,952, so 110
    // hold entries. The 111th is listed but free, like the second FAT sector of a small file.
    EXPECT_EQ(get32(file, 44), 110u) << "FAT sectors holding entries";
    EXPECT_EQ(get32(file, 68), firstFat + 111) << "first DIFAT sector";
    EXPECT_EQ(get32(file, 72), 1u);
    // The header has room for 109 FAT sectors, so the last two are looked up in the DIFAT sector
    // below.
    for (uint32_t i = 0; i < 109; ++i) ASSERT_EQ(get32(file, 76 + i * 4), firstFat + i) << i;
    auto difat = int32_t(firstFat + 111);
    EXPECT_EQ(sect32(file, difat, 0), int32_t(firstFat + 109));
    EXPECT_EQ(sect32(file, difat, 1), int32_t(firstFat + 110));
    EXPECT_EQ(sect32(file, difat, 2), -1);
    EXPECT_EQ(sect32(file, difat, 127), -1) << "the last DIFAT sector's next";
    // The DIFAT sector is number 14,013, described by FAT sector 109 at index 61 (109 * 128 =
    // 13,952). -4 marks it as a DIFAT sector, as -3 marks a FAT sector.
    EXPECT_EQ(sect32(file, int32_t(firstFat) + difat / 128, uint32_t(difat) % 128), -4);
    // Compared as a bool so that a mismatch does not print seven megabytes of bytes.
    EXPECT_EQ(readBack(nullptr, "Huge") == data, true);
}

TEST_F(CompoundWriterTest, RootsOfAnyNameAndStreamsLeftOpenKeepTheirData) {
    GHANDLE f = qorOpen(file_.name(), nullptr, QOR_MODE_CREATE | QOR_MODE_WRITE);
    GHANDLE root = qorCreateStorage(f, 0, "R");
    ASSERT_NE(root, 0u);
    EXPECT_EQ(qorCreateStorage(f, 0, "Root Entry"), 0u) << "one root per file";
    // Both streams have unwritten data when the root closes: all 300 bytes of Small, and the 808
    // bytes of Big beyond its first 8,192. Closing the root has to write both, and the stream
    // handles must still be closed afterwards.
    GHANDLE small = qorCreateStream(root, "Small");
    GHANDLE big = qorCreateStream(root, "Big");
    ASSERT_EQ(write(small, content(300, 5)), 300);
    ASSERT_EQ(write(big, content(9000, 6)), 9000);
    EXPECT_EQ(qorCloseStorage(root), 0);
    EXPECT_EQ(write(big, {1, 2, 3}), 0) << "nothing reaches the file after its root closed";
    qorCloseStream(small);
    qorCloseStream(big);
    EXPECT_EQ(qorClose(f), 0);
    EXPECT_EQ(readBack(nullptr, "Small"), content(300, 5));
    EXPECT_EQ(readBack(nullptr, "Big"), content(9000, 6));
}

TEST_F(CompoundWriterTest, ABigEndianStreamHoldsABigEndianFile) {
    GHANDLE f = qorOpen(file_.name(), nullptr, QOR_MODE_CREATE | QOR_MODE_WRITE);
    // The byte order is set before the root is created, so that it holds for every number in the
    // file.
    qorSetDataFormat(f, QOR_BIG_ENDIAN, 0);
    GHANDLE root = qorCreateStorage(f, 0, "Root Entry");
    GHANDLE s = qorCreateStream(root, "S");
    ASSERT_EQ(write(s, content(5000, 1)), 5000);
    qorCloseStream(s);
    EXPECT_EQ(qorCloseStorage(root), 0);
    EXPECT_EQ(qorClose(f), 0);
    Bytes file = file_.content();
    // The byte-order mark 0xFFFE and the sector shift 9, high byte first. The bytes are compared
    // directly because get32() reads little-endian.
    EXPECT_EQ(Bytes(file.begin() + 28, file.begin() + 32), (Bytes{0xFF, 0xFE, 0x00, 0x09}));
    EXPECT_EQ(Bytes(file.begin() + 44, file.begin() + 48), (Bytes{0, 0, 0, 1})) << "one FAT sector";

    GHANDLE in = qorOpen(file_.name(), nullptr, QOR_MODE_READ);
    EXPECT_EQ(qorOpenStorage(in, nullptr), 0u) << "read as little-endian, the byte order is wrong";
    // The same file handle is used again, so a refused open must leave it fit for another try.
    qorSetDataFormat(in, QOR_BIG_ENDIAN, 0);
    GHANDLE r = qorOpenStorage(in, nullptr);
    ASSERT_NE(r, 0u);
    GHANDLE back = qorOpenStream(r, "S");
    ASSERT_NE(back, 0u);
    Bytes got(6000);
    // Asking for 6,000 bytes shows that the read stops at the stream's end. The stream's own bytes
    // come back unchanged; only the file's numbers follow the byte order.
    got.resize(size_t(qorRead(back, got.data(), 6000)));
    EXPECT_EQ(got, content(5000, 1));
    qorCloseStream(back);
    qorCloseStorage(r);
    qorClose(in);
}

TEST_F(CompoundWriterTest, FailedWritesFailTheClose) {
    struct Case {
        const char *what;
        uint32_t capacity;  // of a memory stream that may not grow
    };
    // 2,048 bytes hold the header and three sectors, too few for the eight that the write needs,
    // and the write reports 0 rather than a partial count. 5,120 bytes hold the header and all
    // eight but leave one sector, where the directory, the MiniFAT and two FAT sectors need four.
    for (Case c : {Case{"full at the first sectors", 2048}, Case{"full at the directory", 512 * 10}}) {
        SCOPED_TRACE(c.what);
        MemoryImage image = MemoryImage::ofCapacity(c.capacity);
        GHANDLE f = image.open(QOR_MODE_CREATE | QOR_MODE_WRITE);
        GHANDLE root = qorCreateStorage(f, 0, "Root Entry");
        ASSERT_NE(root, 0u);
        GHANDLE s = qorCreateStream(root, "S");
        int32_t wrote = write(s, content(4096, 1));
        EXPECT_EQ(wrote, c.capacity < 4096 ? 0 : 4096);
        qorCloseStream(s);
        EXPECT_EQ(qorCloseStorage(root), -1);
        qorClose(f);
    }
}

TEST_F(CompoundWriterTest, EveryAllocationFailureIsClean) {
    // A run that builds the file writes the clean run's bytes; the clean
    // run's file is read back.
    Bytes cleanFile;
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            auto image = std::make_unique<MemoryImage>(MemoryImage::ofCapacity(0, 4096));
            GHANDLE f = image->open(QOR_MODE_CREATE | QOR_MODE_WRITE);
            ASSERT_NE(f, 0u);
            // The image and its stream are opened before this, so the failures fall on the
            // writer's work. scenarioArms at the end of the call goes with arming here.
            run.arm();
            int32_t result = -1;
            bool built = false;
            if (GHANDLE root = qorCreateStorage(f, 0, "Root Entry")) {
                GHANDLE sub = qorCreateStorage(f, root, "Sub");
                GHANDLE a = sub ? qorCreateStream(sub, "A") : 0;
                GHANDLE b = qorCreateStream(root, "B");
                GHANDLE c[6] = {};
                // With the root, Sub, A and B these make ten entries, so the directory needs three
                // sectors and has to grow while allocations may fail.
                for (int i = 0; i < 6; ++i) c[i] = qorCreateStream(root, std::string(1, char('c' + i)).c_str());
                built = sub && a && b && std::all_of(c, c + 6, [](GHANDLE h) { return h != 0; });
                // The write stands before `&& built` so that it runs even when an earlier step
                // failed. This keeps a half-built file in use up to its close.
                if (a) built = write(a, content(200, 1)) == 200 && built;
                if (b) built = write(b, content(5000, 2)) == 5000 && built;
                // Handles that could not be created are 0 and are passed to qorCloseStream() all
                // the same, so closing 0 has to be harmless.
                for (GHANDLE h : c) qorCloseStream(h);
                qorCloseStream(a);
                qorCloseStream(b);
                if (sub) qorCloseStorage(sub);
                result = qorCloseStorage(root);
            }
            qorClose(f);
            // A run may lose an allocation and still finish, and then its file must be complete.
            // If a step did fail, no bytes are compared, and what remains to check is that
            // everything is released.
            const bool done = built && result == 0;
            if (run.clean()) {
                ASSERT_TRUE(done);
                cleanFile = image->bytes(GlobalSize(qorPtrGlobalHandle(image->block)));
                // The image is opened again on the block just written, so its length is first set
                // to the block's full size.
                image->desc.length = uint32_t(cleanFile.size());
                GHANDLE in = image->open(QOR_MODE_READ);
                GHANDLE root = qorOpenStorage(in, nullptr);
                GHANDLE sub = qorOpenStorage(root, "Sub");
                GHANDLE a = qorOpenStream(sub, "A");
                uint8_t got[300];
                EXPECT_EQ(qorRead(a, got, sizeof got), 200);
                EXPECT_EQ(Bytes(got, got + 200), content(200, 1));
                qorCloseStream(a);
                qorCloseStorage(sub);
                qorCloseStorage(root);
                qorClose(in);
            } else if (done) {
                EXPECT_EQ(image->bytes(GlobalSize(qorPtrGlobalHandle(image->block))), cleanFile);
            }
        },
        {.scenarioArms = true});
}

}  // namespace
