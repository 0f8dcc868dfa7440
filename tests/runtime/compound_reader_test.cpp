// Compound-file reader: streams of every size from files, memory blocks,
// the caller's FILE and callback streams; regular and mini sectors; seeks;
// names and storage levels; a compound file inside a stream; damaged files
// refused; the chain helpers; every allocation failure.  The files are
// built by hand (tests/support/compound_image.h), not by the library.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/allocation_failures.h"
#include "support/compound_image.h"
#include "support/leak_check.h"
#include "support/recording_io.h"
#include "support/stream_fixtures.h"
#include "twem/compound.h"
#include "twem/memory.h"
#include "twem/stream.h"

namespace {

using twem_test::CompoundImage;
using twem_test::ImageEntry;
using twem_test::MemoryImage;
using twem_test::put16;
using twem_test::put32;
using twem_test::TempFile;
using Bytes = std::vector<uint8_t>;

// Hand-built compound images are served through a file, a memory block, a caller's FILE or
// callbacks, and the library must find storages and streams in them by name and return their exact
// bytes. Helpers lay out the sectors, link the directory entries and regenerate the expected
// contents from size and seed. Memory images get an extra last byte, because opening a memory
// stream drops one. Other tests patch finished images to provoke refusals, call the chain helpers
// on a small table, and make allocations fail.
Bytes content(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed * 13 + i / 251) & 0xFF);
    return b;
}

// A memory image ends in the end byte that a memory stream drops on open.
Bytes withEndByte(Bytes b) {
    b.push_back(0xFF);
    return b;
}

// Reads until a call returns zero or less. The check after the loop tells a normal end, zero, from
// a negative result.
Bytes readAll(GHANDLE stream, uint32_t chunk = 1000) {
    Bytes all, part(chunk);
    int32_t n;
    while ((n = qorRead(stream, part.data(), chunk)) > 0) all.insert(all.end(), part.begin(), part.begin() + n);
    EXPECT_EQ(n, 0);
    return all;
}

// Links entries as a chain of right siblings under a parent.
void linkChildren(CompoundImage &image, int32_t parent, const std::vector<int32_t> &children) {
    // For {a, b, c} the parent points to a, a to b and b to c. Siblings stay in list order instead
    // of name order, so a lookup that trusts the usual ordering (shorter names first) would miss
    // "Big" behind "Data".
    image.entry(parent).child = children.empty() ? -1 : children[0];
    for (size_t i = 0; i + 1 < children.size(); ++i) image.entry(children[i]).right = children[i + 1];
}

// The path is walked one storage at a time; size and seed are enough to regenerate the content.
struct TreeStream {
    const char *path;  // storages separated by '/'
    size_t size;
    uint8_t seed;
};

// root: Data 100, Big 70000, Edge4096, Edge4095, One 1, Empty 0, Sub/{Inner
// 5000, Deep/{Leaf 10}}; every chain with a free sector between its sectors.
const TreeStream kTree[] = {
    {"Data", 100, 1},          {"Big", 70000, 2},         {"Edge4096", 4096, 3}, {"Edge4095", 4095, 4},
    {"One", 1, 5},             {"Empty", 0, 6},           {"Sub/Inner", 5000, 7}, {"Sub/Deep/Leaf", 10, 8},
};

// Type 2 marks a stream, as 1 marks a storage and 5 the root. Start is a regular sector number
// from 4096 bytes up and a mini sector number below that. The result is the entry's index, used
// for linking.
int32_t addStream(CompoundImage &image, const char *name, const Bytes &data) {
    ImageEntry e{name, 2};
    e.start = data.size() >= 4096 ? image.addRegular(data) : image.addMini(data);
    e.size = uint32_t(data.size());
    return image.addEntry(e);
}

Bytes treeImage() {
    CompoundImage image;
    // This must be set before any data is added, since each chain is laid out as it is added.
    image.chainGap = 1;
    // The root goes in first and so becomes entry 0, the parent index used for the top level
    // below.
    image.addEntry({"Root Entry", 5});
    std::vector<int32_t> top;
    // The first six rows of kTree are top-level names. The two nested rows are built by hand
    // below, so their sizes and seeds must be kept equal to the table's.
    for (int i = 0; i < 6; ++i) top.push_back(addStream(image, kTree[i].path, content(kTree[i].size, kTree[i].seed)));
    int32_t sub = image.addEntry({"Sub", 1});
    int32_t inner = addStream(image, "Inner", content(5000, 7));
    int32_t deep = image.addEntry({"Deep", 1});
    int32_t leaf = addStream(image, "Leaf", content(10, 8));
    top.push_back(sub);
    // Linking waits until the entries exist, because it needs their indexes.
    linkChildren(image, 0, top);
    linkChildren(image, sub, {inner, deep});
    linkChildren(image, deep, {leaf});
    return image.bytes();
}

// Opens the stream at a path below the root, through its storages; the
// storages opened on the way are appended to `storages`.
GHANDLE openPath(GHANDLE root, const std::string &path, std::vector<GHANDLE> &storages) {
    // "Sub/Deep/Leaf" opens Sub, then Deep inside it, then the stream Leaf. When a storage is not
    // found the result is 0, and those opened before it are already in the list for the caller to
    // close.
    GHANDLE at = root;
    size_t from = 0, slash;
    while ((slash = path.find('/', from)) != std::string::npos) {
        at = qorOpenStorage(at, path.substr(from, slash - from).c_str());
        if (at == 0) return 0;
        storages.push_back(at);
        from = slash + 1;
    }
    return qorOpenStream(at, path.substr(from).c_str());
}

class CompoundReaderTest : public twem_test::LeakCheckedTest {
protected:
    // Checks every stream of kTree below an open root.
    static void expectTree(GHANDLE root) {
        for (const TreeStream &entry : kTree) {
            SCOPED_TRACE(entry.path);
            std::vector<GHANDLE> storages;
            GHANDLE s = openPath(root, entry.path, storages);
            ASSERT_NE(s, 0u);
            // 333 is no multiple of the 64-byte mini sector or the 512-byte sector, so later reads
            // begin inside a sector.
            EXPECT_EQ(readAll(s, 333), content(entry.size, entry.seed));
            qorCloseStream(s);
            // The storages are closed from the innermost outwards, after their stream.
            for (auto it = storages.rbegin(); it != storages.rend(); ++it) EXPECT_EQ(qorCloseStorage(*it), 0);
        }
    }
};

TEST_F(CompoundReaderTest, ReadsEveryStreamFromEveryKindOfParent) {
    const Bytes image = treeImage();
    TempFile file(image);
    // Only the memory block gets the end byte; the other parents serve the image as it is.
    MemoryImage memory(withEndByte(image));
    twem_test::RecordingIO io;
    io.data = image;
    // Parents are opened through functions, so each is opened when its turn comes and closed
    // before the next.
    struct Parent {
        const char *what;
        std::function<GHANDLE()> open;
    };
    FILE *callers = nullptr;
    const Parent parents[] = {
        {"named file", [&] { return qorOpen(file.name(), nullptr, QOR_MODE_READ); }},
        {"memory block", [&] { return memory.open(QOR_MODE_READ); }},
        {"caller's FILE",
         [&] {
             callers = std::fopen(file.name(), "rb");
             // The descriptor is zeroed, so file is the only source it names.
             QorIODesc desc{};
             desc.file = callers;
             return qorOpen(nullptr, &desc, QOR_MODE_CALLER);
         }},
        {"callback", [&] {
             QorIODesc desc = io.desc();
             return qorOpen(nullptr, &desc, QOR_MODE_READ);
         }},
    };
    for (const Parent &p : parents) {
        SCOPED_TRACE(p.what);
        GHANDLE stream = p.open();
        ASSERT_NE(stream, 0u);
        GHANDLE root = qorOpenStorage(stream, "Root Entry");
        ASSERT_NE(root, 0u);
        expectTree(root);
        // Opening read the header through the parent; the storage's own
        // reads leave the parent where that left it (a callback's position
        // is the callback's, shared with the storage).
        if (std::string(p.what) != "callback") {
            uint8_t next[8];
            ASSERT_EQ(qorRead(stream, next, 8), 8);
            // The first 76 header bytes were consumed by the open. The next eight are the first
            // two entries of the list of FAT sectors.
            EXPECT_EQ(Bytes(next, next + 8), Bytes(image.begin() + 76, image.begin() + 84));
        }
        EXPECT_EQ(qorCloseStorage(root), 0);
        EXPECT_EQ(qorClose(stream), 0);
    }
    // The caller's FILE is still the test's to close after qorClose.
    if (callers != nullptr) std::fclose(callers);
}

TEST_F(CompoundReaderTest, SeeksAreClippedToTheStreamAndReadsFollowThem) {
    MemoryImage memory(withEndByte(treeImage()));
    GHANDLE stream = memory.open(QOR_MODE_READ);
    GHANDLE root = qorOpenStorage(stream, nullptr);
    ASSERT_NE(root, 0u);
    // A small stream whose reads cross mini sectors lying in different
    // regular sectors of the mini stream.
    GHANDLE s = qorOpenStream(root, "Edge4095");
    ASSERT_NE(s, 0u);
    const Bytes data = content(4095, 4);
    struct Case {
        int32_t offset, whence, position;
    };
    // The cases build on one another. From the end, offsets count backwards: 10 gives 4095 - 10 =
    // 4085, and -10 would pass the end and is clipped to 4095. The -600 is relative to the
    // position 600 left by reading 100 bytes at 500. Targets below zero become 0.
    const Case cases[] = {
        {10, 2, 4085}, {-10, 2, 4095}, {500, 0, 500}, {-600, 1, 0}, {5000, 0, 4095}, {480, 0, 480}, {-3, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << ", " << c.whence);
        ASSERT_EQ(qorSeek(s, c.offset, c.whence), c.position);
        uint8_t got[100];
        int32_t n = qorRead(s, got, sizeof got);
        // At 4085 ten bytes remain, and at 4095 none, so the read returns 0.
        int32_t expected = std::min<int32_t>(100, 4095 - c.position);
        ASSERT_EQ(n, expected);
        EXPECT_EQ(Bytes(got, got + n), Bytes(data.begin() + c.position, data.begin() + c.position + n));
    }
    EXPECT_EQ(qorSeek(s, 0, 3), -1);
    // The last case read 100 bytes from position 0, and the refused seek must leave the position
    // there.
    EXPECT_EQ(qorSeek(s, 0, 1), 100) << "an unknown whence moves nothing";
    qorCloseStream(s);
    qorCloseStorage(root);
    qorClose(stream);
}

TEST_F(CompoundReaderTest, NamesAreFoundWithinOneStorageLevelIgnoringCase) {
    MemoryImage memory(withEndByte(treeImage()));
    GHANDLE stream = memory.open(QOR_MODE_READ);
    GHANDLE root = qorOpenStorage(stream, "any name: the root is found by its type");
    ASSERT_NE(root, 0u);
    struct Case {
        const char *storage;  // null: the root
        const char *stream;
        bool found;
    };
    // A name must match in full, so neither "Dat" nor "Data " finds "Data". A lookup descends into
    // no sub-storage and does not climb to the parent: Leaf is two levels below the root, and Data
    // is not inside Sub.
    const Case cases[] = {
        {nullptr, "DATA", true}, {nullptr, "data", true},  {nullptr, "Inner", false}, {nullptr, "Leaf", false},
        {"SUB", "inner", true},  {"Sub", "Data", false},   {"Sub", "Leaf", false},    {nullptr, "Dat", false},
        {nullptr, "Data ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.storage ? c.storage : "root") << " / " << c.stream);
        GHANDLE at = c.storage ? qorOpenStorage(root, c.storage) : root;
        ASSERT_NE(at, 0u);
        GHANDLE s = qorOpenStream(at, c.stream);
        EXPECT_EQ(s != 0, c.found);
        if (s != 0) qorCloseStream(s);
        // When the root itself was used it stays open for the next case.
        if (at != root) qorCloseStorage(at);
    }
    qorCloseStorage(root);
    qorClose(stream);
}

TEST_F(CompoundReaderTest, AnEntryWithATooLongNameHidesItsSubtree) {
    CompoundImage image;
    image.addEntry({"Root Entry", 5});
    int32_t hidden = addStream(image, "Hidden", content(10, 1));
    int32_t below = addStream(image, "Below", content(10, 2));
    int32_t visible = addStream(image, "Visible", content(10, 3));
    // A directory entry has 64 bytes for its name, terminator included, so a length of 66 cannot
    // be valid.
    image.entry(hidden).nameLength = 66;
    // Visible is the root's child, Hidden lies to its left and Below to the right of Hidden. Below
    // can be reached only through the bad entry and is lost with it, while Visible must still
    // open.
    image.entry(0).child = visible;
    image.entry(visible).left = hidden;
    image.entry(hidden).right = below;
    MemoryImage memory(withEndByte(image.bytes()));
    GHANDLE stream = memory.open(QOR_MODE_READ);
    GHANDLE root = qorOpenStorage(stream, nullptr);
    ASSERT_NE(root, 0u);
    for (const char *name : {"Hidden", "Below"}) EXPECT_EQ(qorOpenStream(root, name), 0u) << name;
    GHANDLE s = qorOpenStream(root, "Visible");
    ASSERT_NE(s, 0u);
    EXPECT_EQ(readAll(s), content(10, 3));
    qorCloseStream(s);
    qorCloseStorage(root);
    qorClose(stream);
}

TEST_F(CompoundReaderTest, OpensFilesWithoutMiniFatAndWithADifat) {
    struct Case {
        const char *what;
        // With 240 extra FAT sectors at least 131 do not fit in the header. A DIFAT sector lists
        // 127, so a second one is needed.
        uint32_t extraFatSectors;  // beyond 109 FAT sectors the DIFAT lists the rest
    };
    for (const Case &c : {Case{"no MiniFAT, no DIFAT", 0}, Case{"FAT listed through two DIFAT sectors", 240}}) {
        SCOPED_TRACE(c.what);
        CompoundImage image;
        image.extraFatSectors = c.extraFatSectors;
        image.addEntry({"Root Entry", 5});
        // 6000 bytes are above the cutoff, so no data goes to mini sectors and the file has no
        // MiniFAT.
        linkChildren(image, 0, {addStream(image, "Only", content(6000, 9))});
        Bytes bytes = image.bytes();
        // The header's count of MiniFAT sectors starts at byte 64.
        EXPECT_EQ(bytes[64], 0) << "no MiniFAT sector";
        // The builder reports a negative number when it made no DIFAT sector, which confirms that
        // each case exercises the path it names.
        EXPECT_EQ(image.firstDifatSector >= 0, c.extraFatSectors > 0);
        MemoryImage memory(withEndByte(bytes));
        GHANDLE stream = memory.open(QOR_MODE_READ);
        GHANDLE root = qorOpenStorage(stream, nullptr);
        ASSERT_NE(root, 0u);
        GHANDLE s = qorOpenStream(root, "Only");
        ASSERT_NE(s, 0u);
        EXPECT_EQ(readAll(s), content(6000, 9));
        qorCloseStream(s);
        qorCloseStorage(root);
        qorClose(stream);
    }
}

TEST_F(CompoundReaderTest, OpensACompoundFileHeldInAStreamOfAnother) {
    CompoundImage inner;
    inner.addEntry({"Root Entry", 5});
    linkChildren(inner, 0, {addStream(inner, "Nested", content(700, 4)), addStream(inner, "Tiny", content(3, 5))});
    CompoundImage outer;
    outer.addEntry({"Root Entry", 5});
    // The inner image is stored as plain stream data, without the end byte that only the outermost
    // memory block needs.
    linkChildren(outer, 0, {addStream(outer, "Embedded", inner.bytes())});
    MemoryImage memory(withEndByte(outer.bytes()));
    GHANDLE stream = memory.open(QOR_MODE_READ);
    GHANDLE root = qorOpenStorage(stream, nullptr);
    GHANDLE embedded = qorOpenStream(root, "Embedded");
    ASSERT_NE(embedded, 0u);
    // A stream handle serves as the parent here, so reads of the inner file pass through the outer
    // file's chains.
    GHANDLE innerRoot = qorOpenStorage(embedded, nullptr);
    ASSERT_NE(innerRoot, 0u);
    for (auto [name, size, seed] : {std::tuple{"Nested", 700, 4}, std::tuple{"Tiny", 3, 5}}) {
        GHANDLE s = qorOpenStream(innerRoot, name);
        ASSERT_NE(s, 0u) << name;
        EXPECT_EQ(readAll(s, 64), content(size_t(size), uint8_t(seed))) << name;
        qorCloseStream(s);
    }
    // Closing runs from the inside out, as each level reads through the one around it.
    EXPECT_EQ(qorCloseStorage(innerRoot), 0);
    qorCloseStream(embedded);
    qorCloseStorage(root);
    qorClose(stream);
}

TEST_F(CompoundReaderTest, StreamsOutlivingTheirRootReadNothing) {
    MemoryImage memory(withEndByte(treeImage()));
    GHANDLE stream = memory.open(QOR_MODE_READ);
    GHANDLE root = qorOpenStorage(stream, nullptr);
    GHANDLE sub = qorOpenStorage(root, "Sub");
    GHANDLE s = qorOpenStream(root, "Big");
    ASSERT_NE(s, 0u);
    ASSERT_NE(sub, 0u);
    // The root goes first on purpose, while a stream and a sub-storage are still open. After that
    // a read gives 0 bytes and an open gives a zero handle, but both old handles still have to be
    // closed.
    EXPECT_EQ(qorCloseStorage(root), 0);
    uint8_t b[16];
    EXPECT_EQ(qorRead(s, b, sizeof b), 0);
    EXPECT_EQ(qorOpenStream(sub, "Inner"), 0u);
    qorCloseStream(s);
    qorCloseStorage(sub);
    qorClose(stream);
}

// Damaged and refused files: each is refused when the root or the stream is
// opened, and nothing is read outside the data.
TEST_F(CompoundReaderTest, RefusesDamagedFiles) {
    // Root means that opening the storage gives zero. Stream means that the root opens and the
    // damage shows only when the named stream is opened.
    enum class Refused { Root, Stream };
    struct Case {
        const char *what;
        // The damage is done to the finished bytes. big is the first regular sector of the large
        // stream, small the first mini sector of the small one.
        std::function<void(CompoundImage &, Bytes &, int32_t big, int32_t small)> damage;
        Refused refused;
        // The directory cycle case asks for "Missing", since a name that exists could be found
        // before the search came round again.
        const char *stream = "Big";
    };
    // Patched header positions follow the compound file format: 28 byte order, 30 and 32 sector
    // sizes as powers of two (12 means 4096, 7 means 128), 44 FAT count, 48 directory start, 56
    // cutoff, 64 MiniFAT count, 76 first FAT sector. Within a directory entry, 64 is the name
    // length, 66 the type, 72 the right sibling, 76 the child, 116 the start and 120 the size.
    const Case cases[] = {
        {"bad signature", [](auto &, Bytes &b, int32_t, int32_t) { b[7] = 0xE0; }, Refused::Root},
        {"byte order FEFF", [](auto &, Bytes &b, int32_t, int32_t) { put16(b, 28, 0xFEFF); }, Refused::Root},
        {"4096-byte sectors", [](auto &, Bytes &b, int32_t, int32_t) { put16(b, 30, 12); }, Refused::Root},
        {"128-byte mini sectors", [](auto &, Bytes &b, int32_t, int32_t) { put16(b, 32, 7); }, Refused::Root},
        {"cutoff 4095", [](auto &, Bytes &b, int32_t, int32_t) { put32(b, 56, 4095); }, Refused::Root},
        {"cut short inside the header", [](auto &, Bytes &b, int32_t, int32_t) { b.resize(300); }, Refused::Root},
        {"cut short before the FAT", [](auto &, Bytes &b, int32_t, int32_t) { b.erase(b.end() - 600, b.end()); },
         Refused::Root},
        {"FAT count beyond the file", [](auto &, Bytes &b, int32_t, int32_t) { put32(b, 44, 0x7FFFFFFF); },
         Refused::Root},
        {"FAT sector number past the end",
         [](auto &, Bytes &b, int32_t, int32_t) { put32(b, 76, 0x00FFFFFF); }, Refused::Root},
        {"MiniFAT count beyond the file", [](auto &, Bytes &b, int32_t, int32_t) { put32(b, 64, 0x40000000); },
         Refused::Root},
        {"MiniFAT chain ends early",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put32(b, 64, uint32_t(im.miniFatSectors.size() + 1)); },
         Refused::Root},
        {"directory chain in a cycle",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) {
             // The first directory sector names itself as its successor, so following the chain
             // would not end.
             put32(b, im.fatEntryOffset(im.directorySectors[0]), uint32_t(im.directorySectors[0]));
         },
         Refused::Root},
        {"directory starts past the end", [](auto &, Bytes &b, int32_t, int32_t) { put32(b, 48, 5000); },
         Refused::Root},
        {"no root entry",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) {
             // Both the name and the type are changed, because the root is found by its type
             // whatever name is asked for.
             b[im.entryOffset(0)] = 'X';
             b[im.entryOffset(0) + 66] = 1;
         },
         Refused::Root},
        {"root name too long",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put16(b, im.entryOffset(0) + 64, 200); },
         Refused::Root},
        {"FAT cycle in a stream",
         [](CompoundImage &im, Bytes &b, int32_t big, int32_t) { put32(b, im.fatEntryOffset(big + 2), uint32_t(big)); },
         Refused::Stream},
        {"stream chain ends early",
         [](CompoundImage &im, Bytes &b, int32_t big, int32_t) { put32(b, im.fatEntryOffset(big), uint32_t(-2)); },
         Refused::Stream},
        {"stream sector number past the end",
         [](CompoundImage &im, Bytes &b, int32_t big, int32_t) { put32(b, im.fatEntryOffset(big), 0x7FFFFFF0); },
         Refused::Stream},
        {"stream starts at a special sector",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put32(b, im.entryOffset(1) + 116, uint32_t(-3)); },
         Refused::Stream},
        {"stream larger than the file",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put32(b, im.entryOffset(1) + 120, 0xFFFFFFF0); },
         Refused::Stream},
        {"mini chain past the end of the mini stream",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t small) {
             // Mini sector 100 would start at byte 6400, far beyond the few hundred bytes of this
             // mini stream.
             put32(b, im.miniFatEntryOffset(small), 100);
         },
         Refused::Stream, "Small"},
        {"mini chain in a cycle",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t small) {
             // The second mini sector points back to the first, while 300 bytes need five of them.
             put32(b, im.miniFatEntryOffset(small + 1), uint32_t(small));
         },
         Refused::Stream, "Small"},
        {"mini stream starts past the end",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put32(b, im.entryOffset(0) + 116, 0x00FFFFFF); },
         Refused::Stream, "Small"},
        {"mini stream larger than its chain",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put32(b, im.entryOffset(0) + 120, 100000); },
         Refused::Stream, "Small"},
        {"directory links in a cycle",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put32(b, im.entryOffset(2) + 72, 1); },
         Refused::Stream, "Missing"},
        {"child link past the directory",
         [](CompoundImage &im, Bytes &b, int32_t, int32_t) { put32(b, im.entryOffset(0) + 76, 1000000); },
         Refused::Stream, "Small"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh image for each case keeps one case's damage out of the next.
        CompoundImage image;
        image.addEntry({"Root Entry", 5});
        // 5048 bytes are above the cutoff and take ten sectors, enough for the cases that break
        // the chain at its first or third link.
        Bytes bigData = content(3000 + 2048, 1);
        int32_t big = addStream(image, "Big", bigData);
        int32_t small = addStream(image, "Small", content(300, 2));
        // Big is entry 1 and Small entry 2; the damage functions rely on these numbers.
        linkChildren(image, 0, {big, small});
        int32_t bigStart = image.entry(big).start;
        int32_t smallStart = image.entry(small).start;
        Bytes bytes = image.bytes();
        c.damage(image, bytes, bigStart, smallStart);
        for (bool inMemory : {true, false}) {
            SCOPED_TRACE(inMemory ? "memory" : "file");
            // The end byte is added after the damage, so a shortened image loses exactly the bytes
            // the case removed.
            MemoryImage memory(withEndByte(bytes));
            TempFile file(bytes);
            GHANDLE stream = inMemory ? memory.open(QOR_MODE_READ) : qorOpen(file.name(), nullptr, QOR_MODE_READ);
            ASSERT_NE(stream, 0u);
            GHANDLE root = qorOpenStorage(stream, "Root Entry");
            if (c.refused == Refused::Root) {
                EXPECT_EQ(root, 0u);
            } else {
                ASSERT_NE(root, 0u);
                EXPECT_EQ(qorOpenStream(root, c.stream), 0u);
                qorCloseStorage(root);
            }
            // The parent is still usable.
            EXPECT_EQ(qorSeek(stream, 0, 0), 0);
            qorClose(stream);
        }
    }
}

TEST_F(CompoundReaderTest, ChainHelpersStopAtEndsCyclesAndBadNumbers) {
    // 0 -> 1 -> 3 -> end; 2 -> 2 (cycle); 4 -> 9 (outside); 5 -> -3.
    const int32_t table[] = {1, 3, 2, -2, 9, -3};
    // n is the number of table entries, so valid sector numbers run from 0 to 5.
    const uint32_t n = 6;
    struct Case {
        int32_t start;
        uint32_t offset;
        int32_t sect, end;
    };
    // The offset divided by the sector size is the number of links to follow: 1024 / 512 = 2 leads
    // 0, 1, 3, and a third link passes the end. In the cycle at 2, five links are allowed and six,
    // the table's size, are refused. Only -2 ends a chain properly, so chains running into 9 or -3
    // have no last sector. A start of 6 is already outside.
    const Case cases[] = {
        {0, 0, 0, 3},      {0, 511, 0, 3},  {0, 512, 1, 3}, {0, 1024, 3, 3}, {0, 1536, -1, 3},
        {2, 512 * 5, 2, -1}, {2, 512 * 6, -1, -1}, {4, 512, -1, -1}, {5, 512, -1, -1}, {-2, 0, -1, -1},
        {6, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " at " << c.offset);
        EXPECT_EQ(qorGetSect(c.start, c.offset, 512, table, n), c.sect);
        EXPECT_EQ(qorGetEndSect(c.start, table, n), c.end);
    }
    // With 64-byte sectors, offset 100 lies in the second sector of the chain, which is 1.
    EXPECT_EQ(qorGetSect(0, 100, 64, table, n), 1);
    // A sector size of zero gives -1 instead of a division by zero.
    EXPECT_EQ(qorGetSect(0, 0, 0, table, n), -1);
}

TEST_F(CompoundReaderTest, EveryAllocationFailureIsClean) {
    const Bytes image = withEndByte(treeImage());
    MemoryImage memory(image);
    twem_test::failEachAllocation(
        [&](twem_test::AllocationFailureRun &run) {
            // Without this reset the image would lose another byte on every run.
            memory.desc.length = uint32_t(image.size());  // each open trims it
            GHANDLE stream = memory.open(QOR_MODE_READ);
            ASSERT_NE(stream, 0u);
            // Arming comes after the parent is open, so its own allocations stay out of the test
            // and the assertion above can hold on every run.
            run.arm();
            // Each open depends on the handle before it, so one failure leaves the later handles
            // zero without calling the library on a bad parent.
            GHANDLE root = qorOpenStorage(stream, nullptr);
            GHANDLE sub = root ? qorOpenStorage(root, "Sub") : 0;
            GHANDLE inner = sub ? qorOpenStream(sub, "Inner") : 0;
            GHANDLE small = root ? qorOpenStream(root, "Data") : 0;
            // A handle that was obtained must deliver its full content: a failed allocation may
            // refuse an open but not shorten the data.
            if (inner) {
                EXPECT_EQ(readAll(inner), content(5000, 7));
            }
            if (small) {
                EXPECT_EQ(readAll(small), content(100, 1));
            }
            // This keeps the test from passing when the opens fail for some other reason.
            if (run.clean()) {
                EXPECT_TRUE(root && sub && inner && small);
            }
            // Whatever was opened is closed on failing runs too, streams before storages and the
            // parent last.
            if (small) qorCloseStream(small);
            if (inner) qorCloseStream(inner);
            if (sub) qorCloseStorage(sub);
            if (root) qorCloseStorage(root);
            qorClose(stream);
        },
        {.scenarioArms = true});
}

}  // namespace
