// String tables: a compiled table appended as a resource, as bytes worked
// out by hand; how source lines become nodes; loading and linking the
// nodes; damaged tables each refused; the listing and the text form
// written back, which compiles to the same table again.
//
// Each test works in a fresh current directory of its own.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/allocation_failures.h"
#include "support/guarded_memory.h"
#include "support/leak_check.h"
#include "support/resource_files.h"
#include "support/working_directory.h"
#include "twem/twem.h"

namespace {

using twem_test::DiskBytes;
using twem_test::FileBytes;
using twem_test::readFile;
using twem_test::writeFile;

struct Node {
    int32_t size;
    uint32_t id;
    std::string text;
    bool operator==(const Node &) const = default;
};
using Nodes = std::vector<Node>;

std::ostream &operator<<(std::ostream &out, const Node &node) {
    return out << "{" << node.size << ", " << node.id << ", \"" << node.text << "\"}";
}

class StringTablesTest : public twem_test::LeakCheckedTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(cwd_.ok());
        twem_test::LeakCheckedTest::SetUp();
    }

    // Compiles the source text into a table of this id and appends it to
    // the file.
    static void compileInto(const char *file, const std::string &source, uint32_t id) {
        ASSERT_TRUE(writeFile("table.txt", FileBytes(source.begin(), source.end())));
        QorResource *table = qorCompileStringTable("table.txt", id);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->type, uint32_t(QOR_RES_STRINGTABLE));
        EXPECT_EQ(table->id, id);
        EXPECT_EQ(qorAddResource(file, table), 0);
        qorFreeResource(table);
    }

    // The loaded table's nodes, followed through their links; nullopt
    // when there is no table.
    static std::optional<Nodes> load(const char *file, uint32_t id, uint32_t *length = nullptr) {
        QorStringNode *table = qorLoadStringTable(file, id, length);
        if (table == nullptr) return std::nullopt;
        Nodes nodes;
        for (const QorStringNode *node = table; node != nullptr; node = QOR_STRING_NODE_NEXT(node)) {
            EXPECT_TRUE(node->next == 0 || node->next == uint32_t(node->size)) << node->next;
            nodes.push_back({node->size, node->id, QOR_STRING_NODE_TEXT(node)});
        }
        EXPECT_EQ(qorFreeStringTable(table), 1);
        return nodes;
    }

    twem_test::FreshWorkingDirectory cwd_;
};

TEST_F(StringTablesTest, ACompiledTableAppendedAsAResource) {
    compileInto("strings.res", "1|Hello|\n0x10|World|\n", 5);
    EXPECT_EQ(readFile("strings.res"), DiskBytes()
                                           .hex("00000003 00000005 00000028 00000000")
                                           .hex("00000014 00000001 00000000 48656C6C 6F000000")
                                           .hex("FFFFFFEC 00000010 00000000 576F726C 64000000")
                                           .hex("AA3DBAFC FFDBE9CB 00000038")
                                           .data());
    uint32_t length = 0;
    EXPECT_EQ(load("strings.res", 5, &length), (Nodes{{20, 1, "Hello"}, {20, 16, "World"}}));
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(load("strings.res", 6), std::nullopt);
}

TEST_F(StringTablesTest, SourceLinesBecomeNodes) {
    struct Case {
        const char *name;
        std::string source;
        Nodes nodes;
    };
    const Case cases[] = {
        {"three characters", "7|abc|\n", {{16, 7, "abc"}}},
        {"four characters", "7|abcd|\n", {{20, 7, "abcd"}}},
        {"eight characters", "7|abcdefgh|\n", {{24, 7, "abcdefgh"}}},
        {"octal and hexadecimal ids", "010|a|\n0X1f|b|\n", {{16, 8, "a"}, {16, 31, "b"}}},
        {"leading bars skipped", "||3|x|\n", {{16, 3, "x"}}},
        {"text ends at CR or LF", "4|cr\r\n5|lf\n6|end", {{16, 4, "cr"}, {16, 5, "lf"}, {16, 6, "end"}}},
        {"text ends at the second bar", "2|a|b|\n", {{16, 2, "a"}}},
        {"lines without text skipped", "1|\n2||\nno bar\n\n3|t|\n", {{16, 3, "t"}}},
        // 254 characters are read at a time: the rest of a longer line is
        // read as a line of its own, which has no id and no text here.
        {"long line cut", "9|" + std::string(300, 'a') + "|\n", {{268, 9, std::string(252, 'a')}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("lines.res");
        compileInto("lines.res", c.source, 1);
        EXPECT_EQ(load("lines.res", 1), c.nodes);
    }
}

TEST_F(StringTablesTest, AnEmptyTable) {
    compileInto("empty.res", "no entries\n", 2);
    EXPECT_EQ(readFile("empty.res"),
              DiskBytes().hex("00000003 00000002 00000000 00000000 AA3DBAFC FFDBE9CB 00000010").data());
    uint32_t length = 99;
    EXPECT_EQ(load("empty.res", 2, &length), std::nullopt);
    EXPECT_EQ(length, 0u);

    QorResource *missing = qorCompileStringTable("no-such-source.txt", 3);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->length, 0u);
    qorFreeResource(missing);
}

// Tables whose nodes do not lie inside their data are refused whole, and
// no node is read beyond the data (the sanitizer build checks the reads).
TEST_F(StringTablesTest, RefusesDamagedTables) {
    const std::string hello = std::string("Hello") + std::string(3, '\0');
    struct Case {
        const char *name;
        FileBytes data;
    };
    const Case cases[] = {
        {"size not a multiple of 4", DiskBytes().word(uint32_t(-18)).word(1).word(0).text(hello).data()},
        {"size past the data", DiskBytes().word(uint32_t(-24)).word(1).word(0).text(hello).data()},
        {"positive size past the data", DiskBytes().word(24).word(1).word(0).text(hello).data()},
        {"size 0 (a loop)", DiskBytes().word(0).word(1).word(0).text(hello).data()},
        {"size of a header only", DiskBytes().word(uint32_t(-12)).word(1).word(0).text(hello).data()},
        {"size of the lowest integer", DiskBytes().word(0x80000000).word(1).word(0).text(hello).data()},
        {"no NUL in the node", DiskBytes().word(uint32_t(-20)).word(1).word(0).text("HelloHel").data()},
        {"no last node", DiskBytes().word(20).word(1).word(0).text(hello).data()},
        {"second node past the data",
         DiskBytes().word(20).word(1).word(0).text(hello).word(uint32_t(-20)).word(2).word(0).text("ab").data()},
        {"shorter than a node header", DiskBytes().word(uint32_t(-16)).word(1).data()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data(c.data.begin(), c.data.end());
        ASSERT_TRUE(writeFile("damaged.res", DiskBytes().resource(QOR_RES_STRINGTABLE, 4, data).data()));
        uint32_t length = 99;
        EXPECT_EQ(load("damaged.res", 4, &length), std::nullopt);
        EXPECT_EQ(length, 0u);
    }
    // Bytes after the last node are no part of the table.
    const std::string valid = std::string("\xFF\xFF\xFF\xEC\0\0\0\1\0\0\0\0", 12) + hello + "tail";
    ASSERT_TRUE(writeFile("damaged.res", DiskBytes().resource(QOR_RES_STRINGTABLE, 4, valid).data()));
    EXPECT_EQ(load("damaged.res", 4), (Nodes{{20, 1, "Hello"}}));
}

TEST_F(StringTablesTest, FreesOnlyTheFirstNodeOfALoadedTable) {
    twem_test::GuardedPages pages;
    ASSERT_TRUE(pages.ok());
    // The 16 bytes before this address are forbidden: they are not read.
    EXPECT_FALSE(twem_test::faults(
        [&] { EXPECT_EQ(qorFreeStringTable(reinterpret_cast<QorStringNode *>(pages.afterForbidden())), 0); }));
    EXPECT_EQ(qorFreeStringTable(nullptr), 0);

    // The data of a resource of another type is no table.
    ASSERT_TRUE(writeFile("text.res", DiskBytes().resource(QOR_RES_TEXT, 1, std::string(20, '\0')).data()));
    QorResource *text = qorLoadResource("text.res", QOR_RES_TEXT, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(qorFreeStringTable(reinterpret_cast<QorStringNode *>(QOR_RESOURCE_DATA(text))), 0);
    qorFreeResource(text);
}

TEST_F(StringTablesTest, ListsTheTable) {
    compileInto("strings.res", "1|Hello|\n0x10|World|\n", 5);
    struct Case {
        uint32_t id;
        int16_t hexadecimal;
        const char *out;
        const char *err;
    };
    const Case cases[] = {
        {5, 0, "    1: Hello\n   16: World\n",
         "Resource Type[3]: STRINGTABLE\nResource ID:      5\nData Length:      40\n"},
        {5, 1, "0x0001: Hello\n0x0010: World\n",
         "Resource Type[3]: STRINGTABLE\nResource ID:      5\nData Length:      40\n"},
        {6, 1, "", "Resource Type[3]: STRINGTABLE\nResource ID:      6\nData Length:      0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        qorListStringTable("strings.res", c.id, c.hexadecimal);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

// The text form written back names its file after the prefix, the type's
// first letter and the id, and compiles to the same table again.
TEST_F(StringTablesTest, WritesTheTableBackToItsTextForm) {
    compileInto("strings.res", "1|Hello|\n0x10|World|\n300|a b c|\n", 5);
    struct Case {
        int16_t hexadecimal;
        const char *text;
    };
    const Case cases[] = {
        {0, "    1|Hello|\n   16|World|\n  300|a b c|\n"},
        {1, "0x0001|Hello|\n0x0010|World|\n0x012c|a b c|\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hexadecimal);
        testing::internal::CaptureStdout();
        qorStripStringTable("strings.res", "res", 5, c.hexadecimal);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "unxrc /e $e /r res.S_5 /i 5 /t STRINGTABLE\n");
        const std::string text(c.text);
        EXPECT_EQ(readFile("res.S_5"), FileBytes(text.begin(), text.end()));

        QorResource *again = qorCompileStringTable("res.S_5", 5);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(qorAddResource("again.res", again), 0);
        qorFreeResource(again);
        EXPECT_EQ(readFile("again.res"), readFile("strings.res"));
        std::remove("again.res");
    }

    // No table: no file, but the line is printed.
    testing::internal::CaptureStdout();
    qorStripStringTable("strings.res", "none", 7, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unxrc /e $e /r none.S_7 /i 7 /t STRINGTABLE\n");
    EXPECT_FALSE(readFile("none.S_7"));

    // A name longer than a path may be: nothing written, nothing printed.
    const std::string prefix(5000, 'p');
    testing::internal::CaptureStdout();
    qorStripStringTable("strings.res", prefix.c_str(), 5, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Under every allocation failure compiling and loading either give what the
// clean run gave or nothing, and leave no block behind.
TEST_F(StringTablesTest, AllocationFailures) {
    std::string source;
    for (int i = 1; i <= 40; ++i) source += std::to_string(i) + "|entry number " + std::to_string(i) + "|\n";
    ASSERT_TRUE(writeFile("many.txt", FileBytes(source.begin(), source.end())));
    compileInto("many.res", source, 8);
    twem_test::compareWithCleanRun(
        [&](twem_test::AllocationFailureRun &) {
            std::optional<FileBytes> compiled;
            if (QorResource *table = qorCompileStringTable("many.txt", 8)) {
                const uint8_t *data = QOR_RESOURCE_DATA(table);
                compiled = FileBytes(data, data + table->length);
                qorFreeResource(table);
            }
            return std::make_pair(compiled, load("many.res", 8));
        },
        [](const auto &clean, const auto &failed, uint32_t n) {
            ASSERT_TRUE(clean.first && clean.second);
            EXPECT_EQ(clean.second->size(), 40u);
            EXPECT_TRUE(failed.first == clean.first || !failed.first) << n;
            EXPECT_TRUE(failed.second == clean.second || !failed.second) << n;
        });
}

}  // namespace
