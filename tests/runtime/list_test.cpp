// QorList: adds and the cursor, removal under the cursor, peeks, search,
// destruction with owned and unowned data, nested lists, the unlocked
// state and allocation failures.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "twem/list.h"
#include "twem/memory.h"

namespace {

// Drives a doubly linked list with a cursor through short operation sequences and compares its
// values, its cursor and the number of live memory blocks with expected ones. Data made by block()
// goes in through an append, a prepend or a placement after the cursor, and comes back through
// walk(), the peeks or a pop. The type tag decides ownership: 0 leaves the data to the caller, 1
// marks a nested list, and the other tags used here hand the block to the list. The fixture
// compares the live block count before and after a test, so a test has to free by hand whatever
// its lists do not own.
constexpr uint32_t kOwned = 7;  // any tag but 0 and 1: the list owns the block

class ListTest : public ::testing::Test {
protected:
    // The baseline is taken before the list is set up, so a block allocated later by the list or
    // the test counts as a leak if it outlives TearDown.
    void SetUp() override {
        live_ = twemLiveBlocks();
        qorListInitialize(&list_);
    }
    // The order matters: a pending allocation failure is disarmed first so it cannot reach the
    // next test, and the list is destroyed before the blocks are counted. Tests may have destroyed
    // or unlocked list_ already, so the destroy has to cope with both states.
    void TearDown() override {
        twemFailAllocation(0);
        qorListDestroy(&list_);
        EXPECT_EQ(twemLiveBlocks(), live_) << "blocks leaked";
    }

    // A data block of the handle layer holding one value.
    static int32_t *block(int32_t value) {
        auto *data = static_cast<int32_t *>(qorPtrGlobalAlloc(sizeof(int32_t)));
        *data = value;
        return data;
    }
    // Null reads as 0, which is why the tests number their values from 1: a 0 then means that
    // there is no data under the cursor.
    static int32_t valueOf(const void *data) { return data ? *static_cast<const int32_t *>(data) : 0; }

    // The values from top to bottom, after checking the links, the ends, the
    // count and that the cursor is on a node (or null on an empty list).
    static std::vector<int32_t> walk(const QorList &list) {
        std::vector<int32_t> values;
        const QorListNode *prev = nullptr;
        // Starts true just for an empty list with a null cursor. An empty list whose cursor still
        // points at a removed node never enters the loop, stays false and fails the check below.
        bool cursorFound = list.select == nullptr && list.top == nullptr;
        for (const QorListNode *node = list.top; node != nullptr; node = node->next) {
            EXPECT_EQ(node->prev, prev) << "broken prev link";
            if (node == list.select) cursorFound = true;
            values.push_back(valueOf(node->data));
            prev = node;
        }
        // After the loop prev is the last node visited, or null if there was none, so one
        // comparison covers both filled and empty lists.
        EXPECT_EQ(list.bottom, prev) << "bottom is not the last node";
        EXPECT_EQ(list.count, values.size());
        EXPECT_TRUE(cursorFound) << "the cursor is not on a node of the list";
        return values;
    }

    QorList list_;
    uint32_t live_ = 0;
};

// Operation scripts: A append, P prepend, S place after the cursor (each
// adds the next value, 1, 2, ...), + and - move the cursor, T and B move it
// to the top and bottom, X destroys the cursor node, O pops the top.
TEST_F(ListTest, CursorScripts) {
    struct Case {
        const char *script;
        std::vector<int32_t> values;
        int32_t cursor;  // value under the cursor, 0 = none
    };
    // The first add puts the cursor on its node and later adds leave it there. For "AAS", 1 and 2
    // are appended with the cursor on 1, then 3 goes right after the cursor, giving 1, 3, 2.
    // Destroying the cursor node moves the cursor to the previous node, or to the new top if there
    // is none: "AAA++X" removes 3 and lands on 2, while "AAAX" removes 1 and also lands on 2.
    const Case cases[] = {
        {"A", {1}, 1},
        {"P", {1}, 1},
        {"S", {1}, 1},
        {"AA", {1, 2}, 1},
        {"PP", {2, 1}, 1},
        {"AAS", {1, 3, 2}, 1},
        {"AAB S", {1, 2, 3}, 2},
        {"AAA+++", {1, 2, 3}, 3},
        {"AAAB---", {1, 2, 3}, 1},
        {"AAA+-", {1, 2, 3}, 1},
        {"AAAB T", {1, 2, 3}, 1},
        {"AAAX", {2, 3}, 2},
        {"AAA+X", {1, 3}, 1},
        {"AAA++X", {1, 2}, 2},
        {"AX", {}, 0},
        {"AXA", {2}, 2},
        {"AAAX+", {2, 3}, 3},  // after removing the top, an increment skips the new top
        {"AAA+X+", {1, 3}, 3},
        {"AAAO", {2, 3}, 2},
        {"AAA++O", {2, 3}, 3},
        {"AO", {}, 0},
        {"AOA", {2}, 2},
        {"O", {}, 0},
        {"X", {}, 0},
        {"T", {}, 0},
        {"+-B", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // A fresh list for each script keeps the numbering and the cursor independent of earlier
        // cases; list_ stays empty throughout.
        QorList list;
        qorListInitialize(&list);
        int32_t next = 1;
        for (const char *op = c.script; *op != '\0'; ++op) {
            // A character without a case does nothing, so the space in "AAB S" merely separates
            // the operations.
            switch (*op) {
            case 'A': qorListAppend(&list, kOwned, 4, block(next++)); break;
            case 'P': qorListPrepend(&list, kOwned, 4, block(next++)); break;
            case 'S': qorListSelectPlace(&list, kOwned, 4, block(next++)); break;
            case '+': qorListIncrementSelect(&list); break;
            case '-': qorListDecrementSelect(&list); break;
            case 'T': qorListMoveSelectTop(&list); break;
            case 'B': qorListMoveSelectBottom(&list); break;
            case 'X': qorListDestroySelect(&list); break;
            // A pop passes the data to the caller, so it is freed here or it would leak. Popping
            // an empty list gives null, which qorPtrGlobalFree accepts, so the script "O" needs no
            // special case.
            case 'O': qorPtrGlobalFree(qorListPop(&list)); break;
            }
        }
        EXPECT_EQ(walk(list), c.values);
        EXPECT_EQ(valueOf(qorListPeekSelectData(&list)), c.cursor);
        EXPECT_EQ(qorListGetCount(&list), c.values.size());
        qorListDestroy(&list);
    }
}

// Traces how a removal and an increment combine. Destroying 1 puts the cursor on 2 and the
// increment moves it to 3; destroying 3 puts it back on 2 and the increment reaches 4. So 2 is
// never seen, but nothing is lost from the list.
TEST_F(ListTest, WalkThatRemovesUnderTheCursor) {
    for (int32_t v = 1; v <= 6; ++v) qorListAppend(&list_, kOwned, 4, block(v));
    std::vector<int32_t> seen;
    qorListMoveSelectTop(&list_);
    // The count is read once, before any removal. Comparing against the shrinking count would end
    // the walk early.
    for (uint32_t i = 0, n = qorListGetCount(&list_); i < n; ++i) {
        int32_t v = valueOf(qorListPeekSelectData(&list_));
        seen.push_back(v);
        if (v % 2 != 0) qorListDestroySelect(&list_);
        qorListIncrementSelect(&list_);
    }
    EXPECT_EQ(walk(list_), (std::vector<int32_t>{2, 4, 6}));
    // Removing the top put the cursor on the new top, which the increment
    // passed over; the walk ends on the last node, seen again.
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 4, 5, 6, 6}));
}

TEST_F(ListTest, PeeksAnswerForTheirNodeOrZero) {
    // All fields are zero, locked included, so this head looks like an unlocked empty list: peeks
    // answer zero and adds are ignored.
    QorList never = {};  // a zero head that was never initialised
    for (const QorList *empty : {static_cast<const QorList *>(&list_), static_cast<const QorList *>(&never)}) {
        EXPECT_EQ(qorListPeekTopType(empty), 0u);
        EXPECT_EQ(qorListPeekBottomType(empty), 0u);
        EXPECT_EQ(qorListPeekSelectType(empty), 0u);
        EXPECT_EQ(qorListPeekTopLength(empty), 0u);
        EXPECT_EQ(qorListPeekBottomLength(empty), 0u);
        EXPECT_EQ(qorListPeekSelectLength(empty), 0u);
        EXPECT_EQ(qorListPeekTopData(empty), nullptr);
        EXPECT_EQ(qorListPeekBottomData(empty), nullptr);
        EXPECT_EQ(qorListPeekSelectData(empty), nullptr);
    }
    // Null data is passed because the add is expected to be dropped, which leaves nothing to free.
    qorListAppend(&never, kOwned, 4, nullptr);
    EXPECT_EQ(qorListGetCount(&never), 0u) << "a head never initialised takes no adds";

    int32_t *a = block(1), *b = block(2), *c = block(3);
    qorListAppend(&list_, 11, 4, a);
    // The lengths 40 and 400 do not match the four-byte blocks on purpose: the list reports the
    // length it was given and does not measure the data.
    qorListAppend(&list_, 12, 40, b);
    qorListAppend(&list_, 13, 400, c);
    // With the cursor on the middle node, the top, cursor and bottom peeks must answer from three
    // different nodes.
    qorListIncrementSelect(&list_);
    EXPECT_EQ(qorListPeekTopType(&list_), 11u);
    EXPECT_EQ(qorListPeekSelectType(&list_), 12u);
    EXPECT_EQ(qorListPeekBottomType(&list_), 13u);
    EXPECT_EQ(qorListPeekTopLength(&list_), 4u);
    EXPECT_EQ(qorListPeekSelectLength(&list_), 40u);
    EXPECT_EQ(qorListPeekBottomLength(&list_), 400u);
    EXPECT_EQ(qorListPeekTopData(&list_), a) << "the caller's pointer, not a copy";
    EXPECT_EQ(qorListPeekSelectData(&list_), b);
    EXPECT_EQ(qorListPeekBottomData(&list_), c);
}

TEST_F(ListTest, PopHandsTheDataToTheCaller) {
    EXPECT_EQ(qorListPop(&list_), nullptr);
    EXPECT_EQ(qorListGetCount(&list_), 0u);
    int32_t *a = block(1), *b = block(2);
    qorListAppend(&list_, kOwned, 4, a);
    qorListAppend(&list_, kOwned, 4, b);
    // Counted after both appends, when two data blocks and two nodes are alive, so the drop of one
    // after the pop is the node alone.
    uint32_t live = twemLiveBlocks();
    EXPECT_EQ(qorListPop(&list_), a);
    EXPECT_EQ(twemLiveBlocks(), live - 1) << "the node goes, the data stays";
    EXPECT_EQ(*a, 1);
    EXPECT_EQ(qorListPop(&list_), b);
    EXPECT_EQ(list_.top, nullptr);
    EXPECT_EQ(list_.bottom, nullptr);
    EXPECT_EQ(list_.select, nullptr);
    qorPtrGlobalFree(a);
    qorPtrGlobalFree(b);
}

TEST_F(ListTest, ItemMatchComparesLengthAndBytesNotType) {
    const char kName[] = "Helvetica";
    // sizeof kName is 10, since it counts the terminating zero. The stored item therefore includes
    // that byte, and the case with length 9 fails on length although its bytes are equal.
    auto *name = static_cast<char *>(qorPtrGlobalAlloc(sizeof kName));
    std::memcpy(name, kName, sizeof kName);
    qorListAppend(&list_, kOwned, sizeof kName, name);
    qorListAppend(&list_, 0, 0, nullptr);  // a marker node without data
    struct Case {
        const char *data;
        uint32_t length;
        int32_t expected;
    };
    const Case cases[] = {
        {"Helvetica", sizeof kName, 1},
        {"Helvetica", sizeof kName - 1, 0},  // equal prefix, other length
        {"Helvetics", sizeof kName, 0},
        {"", 0, 1},  // the marker
    };
    // The second round repeats the cases on the unlocked list, where peeks show no owned data, so
    // the match has to find the bytes without a peekable pointer. The unlock at the end of that
    // round hits a list that is already unlocked.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "locked" : "unlocked");
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.data) + "/" + std::to_string(c.length));
            EXPECT_EQ(qorListItemMatch(&list_, c.data, c.length), c.expected);
        }
        qorListUnlockMemory(&list_);
    }
}

TEST_F(ListTest, DestroyFreesOwnedDataAndNestedListsOnly) {
    auto *nested = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
    qorListInitialize(nested);
    qorListAppend(nested, kOwned, 4, block(10));
    qorListAppend(nested, kOwned, 4, block(11));
    int32_t *unowned = block(99);
    int32_t stackValue = 5;
    qorListAppend(&list_, kOwned, 4, block(1));
    qorListAppend(&list_, 0, 4, unowned);
    qorListAppend(&list_, 0, 4, &stackValue);  // type-0 data need not be a block at all
    qorListAppend(&list_, 1, sizeof(QorList), nested);
    // Eleven blocks are alive above the baseline here: the nested head with two nodes and two data
    // blocks, the unowned block, the four outer nodes and the block holding 1. Destroying frees
    // ten of them and must not touch stackValue, which was never allocated.
    qorListDestroy(&list_);
    EXPECT_EQ(twemLiveBlocks(), live_ + 1) << "only the type-0 block is left";
    EXPECT_EQ(*unowned, 99);
    EXPECT_EQ(list_.count, 0u) << "the head is left empty";
    EXPECT_EQ(list_.top, nullptr);
    qorListDestroy(&list_);  // and a second destroy is harmless
    qorPtrGlobalFree(unowned);
}

TEST_F(ListTest, DestroySelectLeavesUnownedDataAndNestedNodes) {
    int32_t *unowned = block(99);
    qorListAppend(&list_, 0, 4, unowned);
    qorListDestroySelect(&list_);
    EXPECT_EQ(qorListGetCount(&list_), 0u);
    EXPECT_EQ(*unowned, 99) << "a type-0 node's data is not the list's";

    auto *nested = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
    qorListInitialize(nested);
    qorListAppend(nested, kOwned, 4, block(1));
    // The node and data pointers are saved now because the nested head is freed with the outer
    // node. After that nothing leads to them, and the test has to free both itself.
    QorListNode *nestedNode = nested->top;
    int32_t *nestedData = static_cast<int32_t *>(nestedNode->data);
    qorListAppend(&list_, 1, sizeof(QorList), nested);
    uint32_t live = twemLiveBlocks();
    qorListDestroySelect(&list_);
    EXPECT_EQ(twemLiveBlocks(), live - 2) << "the outer node and the nested head go, the nested node stays";
    qorPtrGlobalFree(nestedNode);
    qorPtrGlobalFree(nestedData);
    qorPtrGlobalFree(unowned);
    qorListDestroySelect(nullptr);
}

TEST_F(ListTest, ClearFreesNodesAndKeepsAllData) {
    auto *nested = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
    qorListInitialize(nested);
    int32_t *inner = block(10), *outer = block(1);
    qorListAppend(nested, kOwned, 4, inner);
    qorListAppend(&list_, kOwned, 4, outer);
    qorListAppend(&list_, 1, sizeof(QorList), nested);
    // Six blocks are alive before this call: three data or head blocks and three nodes, one of
    // them in the nested list. Clearing frees the nodes at both levels and empties the nested head
    // without freeing it.
    qorListClear(&list_);
    EXPECT_EQ(twemLiveBlocks(), live_ + 3) << "the data blocks and the nested head";
    EXPECT_EQ(list_.count, 0u);
    EXPECT_EQ(nested->count, 0u);
    // Reads both blocks after the clear to show that they still hold their values, 10 and 1.
    EXPECT_EQ(*inner + *outer, 11);
    qorPtrGlobalFree(inner);
    qorPtrGlobalFree(outer);
    qorPtrGlobalFree(nested);
}

TEST_F(ListTest, UnlockedListsIgnoreAddsAndHideData) {
    auto *nested = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
    qorListInitialize(nested);
    int32_t *inner = block(10), *first = block(1), *unowned = block(99);
    qorListAppend(nested, kOwned, 4, inner);
    qorListAppend(&list_, kOwned, 4, first);
    qorListAppend(&list_, 0, 4, unowned);
    qorListAppend(&list_, 1, sizeof(QorList), nested);
    qorListAppend(&list_, kOwned, 4, block(2));

    qorListUnlockMemory(&list_);
    EXPECT_EQ(list_.locked, 0u);
    EXPECT_EQ(nested->locked, 0u) << "nested lists are unlocked too";
    EXPECT_EQ(list_.top->dataHandle, qorPtrGlobalHandle(first));
    EXPECT_EQ(list_.top->next->dataHandle, 0u) << "type-0 data gets no handle";
    EXPECT_EQ(nested->top->dataHandle, qorPtrGlobalHandle(inner));

    // One block is offered to all three adds. That works because each add is ignored; the test
    // keeps ownership and frees it once.
    int32_t *dropped = block(3);
    qorListAppend(&list_, kOwned, 4, dropped);
    qorListPrepend(&list_, kOwned, 4, dropped);
    qorListSelectPlace(&list_, kOwned, 4, dropped);
    EXPECT_EQ(qorListGetCount(&list_), 4u) << "adds are ignored while unlocked";
    qorPtrGlobalFree(dropped);
    EXPECT_EQ(qorListPeekSelectData(&list_), nullptr);
    EXPECT_EQ(qorListPeekTopData(&list_), nullptr);
    EXPECT_EQ(qorListPeekSelectType(&list_), kOwned);
    EXPECT_EQ(qorListPeekSelectLength(&list_), 4u);

    // Removal reaches the data through the handles.
    EXPECT_EQ(qorListPop(&list_), first);
    EXPECT_EQ(qorListPop(&list_), unowned) << "a type-0 node keeps its pointer";
    qorPtrGlobalFree(first);
    qorPtrGlobalFree(unowned);

    qorListLockMemory(&list_);
    EXPECT_EQ(list_.locked, 1u);
    EXPECT_EQ(nested->locked, 1u);
    // The cursor sat on the first node, and both pops took the node under it, so it has moved down
    // to the nested list's node. Locking makes the pointer visible again.
    EXPECT_EQ(qorListPeekSelectData(&list_), nested);
    qorListAppend(&list_, kOwned, 4, block(4));
    // Four nodes less two pops, plus this append, which is accepted again because the list is
    // locked.
    EXPECT_EQ(qorListGetCount(&list_), 3u);
    qorListLockMemory(&list_);  // already locked: nothing happens
    EXPECT_EQ(qorListPeekSelectData(&list_), nested);
}

TEST_F(ListTest, UnlockedDestroyFreesEverythingOwned) {
    auto *nested = static_cast<QorList *>(qorPtrGlobalAlloc(sizeof(QorList)));
    qorListInitialize(nested);
    qorListAppend(nested, kOwned, 4, block(10));
    qorListAppend(&list_, 1, sizeof(QorList), nested);
    qorListAppend(&list_, kOwned, 4, block(1));
    // While unlocked, the destroy has to reach the owned blocks and the nested head through their
    // handles, including the data one level down.
    qorListUnlockMemory(&list_);
    qorListDestroy(&list_);
    EXPECT_EQ(twemLiveBlocks(), live_);
}

// Every add allocates its node; when that fails the add is dropped, the
// list stays whole and the data stays the caller's.
TEST_F(ListTest, FailedAddsAreDroppedAndTheListStaysWhole) {
    using Add = void (*)(QorList *, uint32_t, uint32_t, void *);
    // Expected orders with the third add lost. Prepending gives 1, then 2 1, then 4 2 1. Placing
    // after the cursor, which stays on 1, gives 1, then 1 2, then 1 4 2.
    const struct {
        Add add;
        const char *name;
        std::vector<int32_t> values;  // of the adds 1 to 4, the third failing
    } kinds[] = {
        {qorListAppend, "append", {1, 2, 4}},
        {qorListPrepend, "prepend", {4, 2, 1}},
        {qorListSelectPlace, "select place", {1, 4, 2}},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QorList list;
        qorListInitialize(&list);
        testing::internal::CaptureStdout();
        for (int32_t v = 1; v <= 4; ++v) {
            int32_t *data = block(v);
            uint32_t count = qorListGetCount(&list);
            // Armed after block(v) has allocated its data, so the next allocation to fail is the
            // node's. Armed earlier, it would fail the data block, and block() would write through
            // null.
            if (v == 3) twemFailAllocation(1);
            kind.add(&list, kOwned, 4, data);
            // An unchanged count is the sign that an add was dropped, since the adds return
            // nothing. The data then still belongs to the test.
            if (qorListGetCount(&list) == count) qorPtrGlobalFree(data);  // dropped: still ours
        }
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("insufficient memory"), std::string::npos);
        EXPECT_EQ(walk(list), kind.values);
        EXPECT_EQ(valueOf(qorListPeekSelectData(&list)), 1);
        qorListDestroy(&list);
    }
}

}  // namespace
