// QorList: adds, peeks, the select cursor, removal, search, destruction and
// the locked/unlocked states of the data.

#include "twem/list.h"

#include "twem/helpers.h"
#include "twem/memory.h"

namespace {

constexpr uint32_t kUnownedType = 0;  // data is not a block of the list's
constexpr uint32_t kNestedType = 1;   // data is a nested QorList head

// Joins the node to its neighbours in both directions; a null neighbour marks an end of the list.
// The head's top and bottom are left alone, so a caller adding at an end must move them itself.
void linkNode(QorListNode *node, QorListNode *prev, QorListNode *next) {
    node->prev = prev;
    node->next = next;
    if (prev != nullptr) prev->next = node;
    if (next != nullptr) next->prev = node;
}

// A node for an add, or null when the add is dropped (unlocked list, or no
// memory: the list stays as it was).
QorListNode *newNode(const QorList *list, uint32_t type, uint32_t length, void *data) {
    // A new node gets a data pointer but no handle, while dataOf goes through the handle in an
    // unlocked list, so adds are refused in that state. The adding functions return nothing: a
    // caller sees a dropped add by an unchanged count and still holds the data.
    if (list->locked == 0) return nullptr;
    auto *node = static_cast<QorListNode *>(qorPtrGlobalAlloc(sizeof(QorListNode)));
    if (node == nullptr) return nullptr;
    node->type = type;
    node->length = length;
    node->data = data;
    return node;
}

// The first node of a list is top, bottom and cursor at once.
void becomeOnlyNode(QorList *list, QorListNode *node) {
    list->top = list->bottom = list->select = node;
}

// The node's data address.  While the list is unlocked an owned block is
// reached through its handle; type-0 data never got a handle, so its
// pointer is used as it stands.
void *dataOf(const QorList *list, const QorListNode *node) {
    if (list->locked == 0 && node->type != kUnownedType) return GlobalLock(node->dataHandle);
    return node->data;
}

// Every type other than 0 counts as owned. In an unlocked list dataOf locks the handle first,
// because the block is freed by its address.
void freeOwnedData(const QorList *list, QorListNode *node) {
    if (node->type != kUnownedType) qorPtrGlobalFree(dataOf(list, node));
}

// Leaves the locked flag as it is: a list emptied while unlocked goes on refusing adds until it is
// locked or initialized again.
void emptyHead(QorList *list) {
    list->top = list->bottom = list->select = nullptr;
    list->count = 0;
}

// The template argument picks the head's top, bottom or select pointer, so one body serves three
// peeks. An empty list answers 0, which is also the type of unowned data; the count tells the two
// apart.
template <QorListNode *QorList::*which>
uint32_t typeAt(const QorList *list) {
    const QorListNode *node = list->*which;
    return node != nullptr ? node->type : 0;
}

template <QorListNode *QorList::*which>
uint32_t lengthAt(const QorList *list) {
    const QorListNode *node = list->*which;
    return node != nullptr ? node->length : 0;
}

// Null while the list is unlocked, although type and length can still be peeked then.
template <QorListNode *QorList::*which>
void *dataAt(const QorList *list) {
    const QorListNode *node = list->*which;
    return node != nullptr && list->locked != 0 ? node->data : nullptr;
}

}  // namespace

extern "C" {

// Writes the head without reading it, so it suits raw memory. Nodes already in the list would be
// dropped, not freed.
void qorListInitialize(QorList *list) {
    emptyHead(list);
    list->locked = 1;
}

void qorListPrepend(QorList *list, uint32_t type, uint32_t length, void *data) {
    QorListNode *node = newNode(list, type, length, data);
    if (node == nullptr) return;
    linkNode(node, nullptr, list->top);
    list->top = node;
    // The cursor moves only for the first node. Prepending C to A, B with the cursor on A gives C,
    // A, B, cursor still on A.
    if (++list->count == 1) becomeOnlyNode(list, node);
}

void qorListAppend(QorList *list, uint32_t type, uint32_t length, void *data) {
    QorListNode *node = newNode(list, type, length, data);
    if (node == nullptr) return;
    linkNode(node, list->bottom, nullptr);
    list->bottom = node;
    if (++list->count == 1) becomeOnlyNode(list, node);
}

// Inserts behind the cursor without moving it, so repeated calls come out reversed: with the
// cursor on A in A, B, placing X and then Y gives A, Y, X, B. A list with nodes always has a
// cursor, which is why select is read unchecked once the count is not 0.
void qorListSelectPlace(QorList *list, uint32_t type, uint32_t length, void *data) {
    QorListNode *node = newNode(list, type, length, data);
    if (node == nullptr) return;
    if (list->count == 0) {
        linkNode(node, nullptr, nullptr);
        becomeOnlyNode(list, node);
    } else if (list->select->next != nullptr) {
        linkNode(node, list->select, list->select->next);
    } else {
        // A cursor without a next node stands on the bottom, so this is an append.
        linkNode(node, list->bottom, nullptr);
        list->bottom = node;
    }
    ++list->count;
}

uint32_t qorListPeekTopType(const QorList *list) { return typeAt<&QorList::top>(list); }
uint32_t qorListPeekBottomType(const QorList *list) { return typeAt<&QorList::bottom>(list); }
uint32_t qorListPeekSelectType(const QorList *list) { return typeAt<&QorList::select>(list); }
uint32_t qorListPeekTopLength(const QorList *list) { return lengthAt<&QorList::top>(list); }
uint32_t qorListPeekBottomLength(const QorList *list) { return lengthAt<&QorList::bottom>(list); }
uint32_t qorListPeekSelectLength(const QorList *list) { return lengthAt<&QorList::select>(list); }
void *qorListPeekTopData(const QorList *list) { return dataAt<&QorList::top>(list); }
void *qorListPeekBottomData(const QorList *list) { return dataAt<&QorList::bottom>(list); }
void *qorListPeekSelectData(const QorList *list) { return dataAt<&QorList::select>(list); }

// Stays on the last node instead of running off the end, and reports nothing, so a loop over the
// list has to be bounded by the count.
void qorListIncrementSelect(QorList *list) {
    if (list->select != nullptr && list->select->next != nullptr) list->select = list->select->next;
}

void qorListDecrementSelect(QorList *list) {
    if (list->select != nullptr && list->select->prev != nullptr) list->select = list->select->prev;
}

void qorListMoveSelectTop(QorList *list) {
    list->select = list->top;
}

void qorListMoveSelectBottom(QorList *list) {
    list->select = list->bottom;
}

uint32_t qorListGetCount(const QorList *list) {
    return list->count;
}

// Frees the node but not its data, which passes to the caller. Null can mean an empty list or a
// node without data.
void *qorListPop(QorList *list) {
    if (list->count == 0) return nullptr;
    QorListNode *node = list->top;
    void *data = dataOf(list, node);
    list->top = node->next;
    if (list->top != nullptr) list->top->prev = nullptr;
    // Top has already advanced here, so for a single node the cursor and bottom both become null.
    if (list->select == node) list->select = list->top;
    if (list->bottom == node) list->bottom = list->top;
    qorPtrGlobalFree(node);
    --list->count;
    return data;
}

// The cursor falls back to the previous node, or to the new top when the first node goes. In A, B,
// C with the cursor on B, one call leaves it on A and a second on C.
void qorListDestroySelect(QorList *list) {
    if (list == nullptr || list->select == nullptr) return;
    QorListNode *node = list->select;
    if (node->prev != nullptr) {
        node->prev->next = node->next;
        list->select = node->prev;
    } else {
        list->top = node->next;
        list->select = list->top;
    }
    if (node->next != nullptr) node->next->prev = node->prev;
    else list->bottom = node->prev;
    --list->count;
    freeOwnedData(list, node);
    qorPtrGlobalFree(node);
}

int32_t qorListItemMatch(const QorList *list, const void *data, uint32_t length) {
    for (const QorListNode *node = list->top; node != nullptr; node = node->next) {
        // Comparing lengths first keeps the byte comparison within the node's recorded length and
        // avoids locking blocks that cannot match. The type plays no part.
        if (node->length != length) continue;
        const void *candidate = dataOf(list, node);
        // A node without data (a type-0 marker) matches only an empty item.
        bool match = candidate != nullptr ? qorHugeMemcmp(candidate, data, length) == 0 : length == 0;
        // Balances the lock taken in dataOf, before either way out of the loop body.
        if (list->locked == 0 && node->type != kUnownedType) GlobalUnlock(node->dataHandle);
        if (match) return 1;
    }
    return 0;
}

void qorListDestroy(QorList *list) {
    QorListNode *node = list->top;
    while (node != nullptr) {
        QorListNode *next = node->next;
        // The nested nodes are reached through the nested head, so they must go before
        // freeOwnedData releases that head's block.
        if (node->type == kNestedType) {
            auto *nested = static_cast<QorList *>(dataOf(list, node));
            if (nested != nullptr) qorListDestroy(nested);
        }
        freeOwnedData(list, node);
        qorPtrGlobalFree(node);
        node = next;
    }
    emptyHead(list);
}

// Frees the nodes at every nesting level but no data block, nested heads included; those stay with
// whoever else holds their addresses.
void qorListClear(QorList *list) {
    QorListNode *node = list->top;
    while (node != nullptr) {
        QorListNode *next = node->next;
        if (node->type == kNestedType) {
            auto *nested = static_cast<QorList *>(dataOf(list, node));
            if (nested != nullptr) qorListClear(nested);
        }
        qorPtrGlobalFree(node);
        node = next;
    }
    emptyHead(list);
}

void qorListLockMemory(QorList *list) {
    // Repeated calls do nothing, so locks and unlocks of the blocks stay paired.
    if (list->locked != 0) return;
    for (QorListNode *node = list->top; node != nullptr; node = node->next) {
        if (node->type == kUnownedType) continue;
        node->data = GlobalLock(node->dataHandle);
        // The nested head lies in the block just locked, so the outer lock has to come first.
        if (node->type == kNestedType && node->data != nullptr) qorListLockMemory(static_cast<QorList *>(node->data));
    }
    list->locked = 1;
}

void qorListUnlockMemory(QorList *list) {
    if (list->locked == 0) return;
    for (QorListNode *node = list->top; node != nullptr; node = node->next) {
        if (node->type == kUnownedType) continue;
        // Reverse order of locking: the nested list is unlocked while the block holding its head
        // is still locked.
        if (node->type == kNestedType && node->data != nullptr) qorListUnlockMemory(static_cast<QorList *>(node->data));
        // The data field keeps its pointer: blocks never move.
        node->dataHandle = qorPtrGlobalHandle(node->data);
        GlobalUnlock(node->dataHandle);
    }
    list->locked = 0;
}

}  // extern "C"
