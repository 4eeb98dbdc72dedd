#pragma once
// Arithmetic on item identifier lists. Every list returned here is a new block of
// the shell allocator and belongs to the caller, who frees it with FreeIDList.

#include <memory>

#include "platform/framework/Classes.h"
#include "platform/shell/ShlObj.h"

// Size bytes from the shell allocator, zero-filled; none when the allocator gives
// none. Raises EOleError when the allocator cannot be had. The caller frees it.
PIDLIST_RELATIVE AllocIDList(int Size);

// The item after the first item of ID (ID itself for the empty list); none for none.
PCUIDLIST_RELATIVE NextItemID(PCUIDLIST_RELATIVE ID);

// Number of items before the terminator; 0 for none.
int ItemIDCount(PCUIDLIST_RELATIVE ID);

// 2 + the cb of every item; 0 for none.
int IDListSize(PCUIDLIST_RELATIVE ID);

// In place: the last item becomes the terminator. Nothing for none or the empty list.
void CutLastItemID(PIDLIST_RELATIVE ID);

// A byte copy of ID; none for none or when the allocator gives nothing.
PIDLIST_RELATIVE CloneIDList(PCUIDLIST_RELATIVE ID);

// First's items (none allowed) followed by Second with its terminator (none counts
// as the empty list). None when the allocator gives nothing.
PIDLIST_ABSOLUTE JoinIDLists(PCIDLIST_ABSOLUTE First, PCUIDLIST_RELATIVE Second);

// Returns the block to the shell allocator; none allowed.
void FreeIDList(PIDLIST_RELATIVE ID);

// A one-item list holding the last item of ID (a copy of the empty list for the
// empty one); none for none.
PITEMID_CHILD CloneLastItemID(PCUIDLIST_RELATIVE ID);

// Copies of the proper ancestors of an absolute ID, the desktop's empty list first
// and the parent last; an empty list for the desktop. ID is not changed. The caller
// frees the list and its entries with FreeIDListList.
TList *AncestorIDLists(PCIDLIST_ABSOLUTE ID);

// Frees every entry with FreeIDList, then the list; none allowed.
void FreeIDListList(TList *List);

// Whether two absolute lists name the same item, by the desktop's name order. A
// failed comparison counts as different. Raises EOleError without a desktop folder.
bool SameIDList(PCIDLIST_ABSOLUTE ID1, PCIDLIST_ABSOLUTE ID2);
// SameIDList against one list, many times: the folder that holds its last item is
// bound once, for every list that shares all items but the last with it (the target
// keeps its list alive).
class TSameIDListTarget {
public:
    explicit TSameIDListTarget(PCIDLIST_ABSOLUTE target);
    bool Matches(PCIDLIST_ABSOLUTE other);

private:
    PCIDLIST_ABSOLUTE FTarget;
    int FPrefixBytes = -1;  // bytes before its last item; -1 for a list of no item
    bool FBound = false;
    ComPtr<IShellFolder> FParent;  // holds the last item; none when binding failed
};

// The desktop's absolute list (the empty list); raises EOleError when the shell
// refuses it. The caller frees it.
PIDLIST_ABSOLUTE GetDesktopIDList();

// Owner of a list of lists from AncestorIDLists: frees the entries and the list.
struct TFreeIDListList {
    void operator()(TList *List) const { FreeIDListList(List); }
};
using TIDListListPtr = std::unique_ptr<TList, TFreeIDListList>;
