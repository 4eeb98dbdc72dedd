/*
 * Builds, measures, cuts and compares shell identifier lists by walking their raw bytes: an item's
 * leading 16-bit size is the step to the next item, and a size of zero ends the list. New lists
 * come from the shell allocator through AllocIDList and go back through FreeIDList. Comparison
 * skips the leading items that are byte for byte equal, binds the folder they lead to and asks it
 * only about the rest. TSameIDListTarget keeps that folder for testing many siblings against one
 * target.
 */
#include "IDListHelpers.h"

#include <cstdint>
#include <cstring>

#include "ShellErrors.h"
#include "NamespaceHelpers.h"
#include "platform/bytes/ByteReader.h"

namespace {

std::uint8_t *Bytes(PCUIDLIST_RELATIVE ID)
{
    // The cast drops const for readers and writers alike, so only code that owns the list may
    // write through the result.
    return reinterpret_cast<std::uint8_t *>(const_cast<ITEMIDLIST *>(ID));
}

// The cb of the item at p, read byte by byte (items need not be aligned).
int ItemSize(const std::uint8_t *p)
{
    return byteio::LoadU16(p);
}

IMalloc *ShellAllocator()
{
    IMalloc *malloc = nullptr;
    OleCheck(SHGetMalloc(&malloc));
    return malloc;
}

}  // namespace

PIDLIST_RELATIVE AllocIDList(int Size)
{
    IMalloc *malloc = ShellAllocator();
    if (Size <= 0)
        return nullptr;
    // Zero-filling makes a block of two bytes or more a valid empty list before the caller writes
    // to it.
    void *block = malloc->Alloc(SIZE_T(Size));
    if (block)
        std::memset(block, 0, SIZE_T(Size));
    return static_cast<PIDLIST_RELATIVE>(block);
}

PCUIDLIST_RELATIVE NextItemID(PCUIDLIST_RELATIVE ID)
{
    if (!ID)
        return nullptr;
    // On a terminator the step is 0 and the same pointer comes back, so a loop must test for the
    // end itself.
    return reinterpret_cast<PCUIDLIST_RELATIVE>(Bytes(ID) + ItemSize(Bytes(ID)));
}

int ItemIDCount(PCUIDLIST_RELATIVE ID)
{
    int count = 0;
    for (const std::uint8_t *p = ID ? Bytes(ID) : nullptr; p && ItemSize(p) != 0; p += ItemSize(p))
        ++count;
    return count;
}

int IDListSize(PCUIDLIST_RELATIVE ID)
{
    if (!ID)
        return 0;
    int size = 2;
    for (const std::uint8_t *p = Bytes(ID); ItemSize(p) != 0; p += ItemSize(p))
        size += ItemSize(p);
    return size;
}

void CutLastItemID(PIDLIST_RELATIVE ID)
{
    if (!ID)
        return;
    std::uint8_t *last = nullptr;
    for (std::uint8_t *p = Bytes(ID); ItemSize(p) != 0; p += ItemSize(p))
        last = p;
    // A zero size turns the last item into the terminator; the block keeps its allocated length.
    if (last)
        last[0] = last[1] = 0;
}

PIDLIST_RELATIVE CloneIDList(PCUIDLIST_RELATIVE ID)
{
    if (!ID)
        return nullptr;
    const int size = IDListSize(ID);
    PIDLIST_RELATIVE copy = AllocIDList(size);
    if (copy)
        std::memcpy(copy, ID, SIZE_T(size));
    return copy;
}

PIDLIST_ABSOLUTE JoinIDLists(PCIDLIST_ABSOLUTE First, PCUIDLIST_RELATIVE Second)
{
    static const std::uint8_t empty[2] = {0, 0};
    const auto *second = Second ? Bytes(Second) : empty;
    // First loses its terminator and Second brings the final one: lists of 36 and 16 bytes join
    // into 50. With neither given, the result is a two-byte empty list.
    const int firstSize = First ? IDListSize(First) - 2 : 0;
    const int secondSize = IDListSize(reinterpret_cast<PCUIDLIST_RELATIVE>(second));
    PIDLIST_ABSOLUTE joined = AllocIDList(firstSize + secondSize);
    if (joined) {
        if (firstSize > 0)
            std::memcpy(joined, First, SIZE_T(firstSize));
        std::memcpy(Bytes(joined) + firstSize, second, SIZE_T(secondSize));
    }
    return joined;
}

void FreeIDList(PIDLIST_RELATIVE ID)
{
    IMalloc *malloc = ShellAllocator();
    if (ID)
        malloc->Free(ID);
}

PITEMID_CHILD CloneLastItemID(PCUIDLIST_RELATIVE ID)
{
    if (!ID)
        return nullptr;
    PCUIDLIST_RELATIVE current = ID;
    while (ItemIDCount(current) > 1)
        current = NextItemID(current);
    return CloneIDList(current);
}

TList *AncestorIDLists(PCIDLIST_ABSOLUTE ID)
{
    auto *list = new TList;
    PCUIDLIST_RELATIVE current = ID;
    while (current && ItemSize(Bytes(current)) != 0) {
        // For items A, B, C the entries end up as: empty, A, A B. The full list is not among them,
        // since each copy loses its last item after insertion.
        PIDLIST_RELATIVE copy = CloneIDList(current);
        if (!copy)
            break;
        list->Insert(0, copy);
        CutLastItemID(copy);  // the entry just inserted is shortened in place
        current = copy;
    }
    return list;
}

void FreeIDListList(TList *List)
{
    if (!List)
        return;
    for (int i = 0; i < List->Count(); ++i)
        FreeIDList(static_cast<PIDLIST_RELATIVE>(List->Items(i)));
    delete List;
}

namespace {

// The folder the first `bytes` bytes of an absolute list lead to; none when it cannot be bound.
ComPtr<IShellFolder> BindLeadingItems(PCIDLIST_ABSOLUTE id, int bytes)
{
    const TIDListPtr prefix(CloneIDList(id));
    std::uint8_t *end = Bytes(prefix.get()) + bytes;
    // The cut must fall on an item boundary; the copied terminator leaves room for these two zeros
    // even after the last item.
    end[0] = end[1] = 0;
    ComPtr<IShellFolder> folder;
    if (DesktopIShellFolder()->BindToObject(prefix.get(), nullptr, IID_IShellFolder, folder.PutVoid()) != S_OK)
        return nullptr;
    return folder;
}

}  // namespace

bool SameIDList(PCIDLIST_ABSOLUTE ID1, PCIDLIST_ABSOLUTE ID2)
{
    // Leading items with the same bytes name the same place whatever folder compares
    // them: only the rest needs the folder they lead to. A tree compares every node's
    // list with one that shares all but its last item.
    const std::uint8_t *a = ID1 ? Bytes(ID1) : nullptr;
    const std::uint8_t *b = ID2 ? Bytes(ID2) : nullptr;
    int common = 0;
    // A size under 3 ends the walk, terminator included. Sizes must agree before memcmp runs,
    // which keeps it inside both items.
    while (a && b && ItemSize(a) >= 3 && ItemSize(a) == ItemSize(b) && std::memcmp(a, b, SIZE_T(ItemSize(a))) == 0) {
        a += ItemSize(a);
        b += ItemSize(b);
        ++common;
    }
    if (common == 0)
        return DesktopIShellFolder()->CompareIDs(0, ID1, ID2) == 0;
    if (ItemSize(a) == 0 || ItemSize(b) == 0)
        return ItemSize(a) == ItemSize(b);
    const ComPtr<IShellFolder> folder = BindLeadingItems(ID1, int(a - Bytes(ID1)));
    if (!folder)
        return false;
    // A failure code is nonzero too, so a comparison that fails counts as different.
    return folder->CompareIDs(0, reinterpret_cast<PCUIDLIST_RELATIVE>(a), reinterpret_cast<PCUIDLIST_RELATIVE>(b)) == 0;
}

TSameIDListTarget::TSameIDListTarget(PCIDLIST_ABSOLUTE target) : FTarget(target)
{
    const std::uint8_t *p = target ? Bytes(target) : nullptr;
    const std::uint8_t *last = nullptr;
    for (; p && ItemSize(p) >= 3; p += ItemSize(p))
        last = p;
    // Offset of the last item: sizes 20, 30, 24 give 50. A single item gives 0, which sends
    // Matches to SameIDList.
    if (last)
        FPrefixBytes = int(last - Bytes(target));
}

bool TSameIDListTarget::Matches(PCIDLIST_ABSOLUTE other)
{
    if (FPrefixBytes <= 0 || !other)
        return SameIDList(FTarget, other);
    const std::uint8_t *t = Bytes(FTarget);
    const std::uint8_t *o = Bytes(other);
    // Walk other's items over the target's prefix; any other shape goes the long way.
    int at = 0;
    while (at < FPrefixBytes && ItemSize(o + at) >= 3)
        at += ItemSize(o + at);
    // Past the prefix there must be exactly one item and then the terminator. With a prefix of 50,
    // sizes 20 and 40 stop at 60 and go the long way.
    if (at != FPrefixBytes || std::memcmp(t, o, SIZE_T(at)) != 0 || ItemSize(o + at) < 3
        || ItemSize(o + at + ItemSize(o + at)) != 0)
        return SameIDList(FTarget, other);
    const std::uint8_t *mine = t + at;
    if (ItemSize(mine) == ItemSize(o + at) && std::memcmp(mine, o + at, SIZE_T(ItemSize(mine))) == 0)
        return true;
    if (!FBound) {
        // Set before binding, so a failed bind is not retried and later lists that get this far do
        // not match.
        FBound = true;
        FParent = BindLeadingItems(FTarget, at);
    }
    return FParent
           && FParent->CompareIDs(0, reinterpret_cast<PCUIDLIST_RELATIVE>(mine),
                                  reinterpret_cast<PCUIDLIST_RELATIVE>(o + at))
                  == 0;
}

PIDLIST_ABSOLUTE GetDesktopIDList()
{
    PIDLIST_ABSOLUTE ID = nullptr;
    const HRESULT hr = SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &ID);
    if (FAILED(hr)) {
        FreeIDList(ID);
        OleCheck(hr);
    }
    return ID;
}
