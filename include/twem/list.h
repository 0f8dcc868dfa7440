/* QorList: a doubly linked list of typed, length-counted nodes with a select
 * cursor.  A node keeps the caller's data pointer (nothing is copied) and
 * from then on owns the block, freeing it when the node is destroyed,
 * except for nodes of type 0, whose data is never the list's.  Data of any
 * other type must be a block of qorPtrGlobalAlloc; type 1 marks data that
 * is a nested QorList head.
 *
 * The head belongs to the caller and is sized by sizeof; qorListInitialize
 * makes it empty and locked.  While unlocked (qorListUnlockMemory) nodes
 * hold their data as memory handles as well: adds are ignored and the
 * Peek*Data calls give 0.  The cursor stays on a node while nodes remain;
 * the usual walk is qorListMoveSelectTop, then qorListGetCount times
 * qorListPeekSelectData and qorListIncrementSelect (the cursor does not
 * fall off the last node). */
#ifndef TWEM_LIST_H
#define TWEM_LIST_H

#include "twem/base.h"

typedef struct QorListNode QorListNode;
struct QorListNode {
    uint32_t type;        /* the caller's tag; 0: data not owned; 1: nested list */
    uint32_t length;      /* the caller's length of the data in bytes */
    void *data;           /* the caller's data pointer */
    GHANDLE dataHandle;   /* the data's handle while unlocked; 0 before the first unlock */
    QorListNode *next;    /* towards the bottom, or null */
    QorListNode *prev;    /* towards the top, or null */
};

typedef struct QorList {
    QorListNode *top;     /* first node, or null */
    QorListNode *bottom;  /* last node, or null */
    QorListNode *select;  /* the cursor node; null only when the list is empty */
    uint32_t count;       /* number of nodes */
    uint32_t locked;      /* 1 after qorListInitialize, 0 after qorListUnlockMemory */
} QorList;

TWEM_BEGIN_DECLS

TWEM_API void qorListInitialize(QorList *list);

/* Adds.  The first node of a list becomes top, bottom and cursor; otherwise
 * the cursor does not move.  An add is dropped while the list is unlocked or
 * when no node can be allocated: the data then stays the caller's (the
 * count shows whether the add happened). */
TWEM_API void qorListPrepend(QorList *list, uint32_t type, uint32_t length, void *data);
TWEM_API void qorListAppend(QorList *list, uint32_t type, uint32_t length, void *data);
/* Adds after the cursor node. */
TWEM_API void qorListSelectPlace(QorList *list, uint32_t type, uint32_t length, void *data);

/* Peeks: 0 when there is no such node; the data peeks give 0 while the
 * list is unlocked as well. */
TWEM_API uint32_t qorListPeekTopType(const QorList *list);
TWEM_API uint32_t qorListPeekBottomType(const QorList *list);
TWEM_API uint32_t qorListPeekSelectType(const QorList *list);
TWEM_API uint32_t qorListPeekTopLength(const QorList *list);
TWEM_API uint32_t qorListPeekBottomLength(const QorList *list);
TWEM_API uint32_t qorListPeekSelectLength(const QorList *list);
TWEM_API void *qorListPeekTopData(const QorList *list);
TWEM_API void *qorListPeekBottomData(const QorList *list);
TWEM_API void *qorListPeekSelectData(const QorList *list);

/* Cursor moves; the cursor stays put at either end. */
TWEM_API void qorListIncrementSelect(QorList *list);
TWEM_API void qorListDecrementSelect(QorList *list);
TWEM_API void qorListMoveSelectTop(QorList *list);
TWEM_API void qorListMoveSelectBottom(QorList *list);

TWEM_API uint32_t qorListGetCount(const QorList *list);

/* Removes the top node and returns its data, which the caller then owns;
 * 0 on an empty list.  A cursor or bottom on the removed node moves to the
 * new top. */
TWEM_API void *qorListPop(QorList *list);
/* Removes the cursor node and frees its data (unless its type is 0); the
 * cursor moves to the previous node, or to the new top when the node was
 * the top.  A nested list's own nodes are not freed here: destroy the
 * nested list first.  A null list or cursor does nothing. */
TWEM_API void qorListDestroySelect(QorList *list);
/* 1 when some node has this length and the same first length bytes of data
 * (the type is not compared), else 0. */
TWEM_API int32_t qorListItemMatch(const QorList *list, const void *data, uint32_t length);
/* Frees every node and the data of every node whose type is not 0, nested
 * lists (type 1) first with all they hold.  The head is left empty; its
 * locked flag keeps its value. */
TWEM_API void qorListDestroy(QorList *list);
/* Frees every node, nested lists' nodes too, and keeps all data (nested
 * heads included).  The head is left empty as for qorListDestroy. */
TWEM_API void qorListClear(QorList *list);

/* Data handles become pointers again (nested lists too); locked := 1. */
TWEM_API void qorListLockMemory(QorList *list);
/* Data pointers become handles (nested lists too); locked := 0. */
TWEM_API void qorListUnlockMemory(QorList *list);

TWEM_END_DECLS

#endif
