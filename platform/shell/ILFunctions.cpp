/*
 * Measures, walks, copies and joins item ID lists: runs of items that each begin with a 16-bit
 * size counting itself, ended by a zero size. The walking functions have no other bound than that
 * terminator, so they need a well-formed list; ILCreateFromBytes checks raw bytes against their
 * length before making one. New lists come from the shell allocator through AllocList, and ILFree
 * gives them back to it.
 */
#include "ShlObj.h"

#include <cstring>

#include "platform/bytes/ByteReader.h"

namespace {

IMalloc *Malloc()
{
    IMalloc *m = nullptr;
    SHGetMalloc(&m);
    return m;
}

const std::uint8_t *Bytes(PCUIDLIST_RELATIVE pidl)
{
    return reinterpret_cast<const std::uint8_t *>(pidl);
}

std::uint16_t ItemSize(const std::uint8_t *p)
{
    return byteio::LoadU16(p);
}

// Zero-filled, so a caller that copies only items still gets a terminator; nullptr when the
// allocation fails.
ITEMIDLIST *AllocList(std::size_t size)
{
    auto *p = static_cast<std::uint8_t *>(Malloc()->Alloc(size));
    if (p)
        std::memset(p, 0, size);
    return reinterpret_cast<ITEMIDLIST *>(p);
}

}  // namespace

UINT ILGetSize(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return 0;
    // Starts with the terminator's two bytes: items of 4 and 6 bytes give 12, an empty list 2.
    UINT size = 2;
    for (const std::uint8_t *p = Bytes(pidl); ItemSize(p) != 0; p += ItemSize(p))
        size += ItemSize(p);
    return size;
}

UINT ILGetCount(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return 0;
    UINT count = 0;
    for (const std::uint8_t *p = Bytes(pidl); ItemSize(p) != 0; p += ItemSize(p))
        ++count;
    return count;
}

bool ILIsEmpty(PCUIDLIST_RELATIVE pidl)
{
    return !pidl || ItemSize(Bytes(pidl)) == 0;
}

PCUIDLIST_RELATIVE ILGetNext(PCUIDLIST_RELATIVE pidl)
{
    if (ILIsEmpty(pidl))
        return nullptr;
    // After the last item this points at the terminator; only a further call returns nullptr.
    return reinterpret_cast<PCUIDLIST_RELATIVE>(Bytes(pidl) + ItemSize(Bytes(pidl)));
}

PCUIDLIST_RELATIVE ILFindLastID(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return nullptr;
    // An empty list yields its own terminator, not nullptr.
    const std::uint8_t *last = Bytes(pidl);
    for (const std::uint8_t *p = last; ItemSize(p) != 0; p += ItemSize(p))
        last = p;
    return reinterpret_cast<PCUIDLIST_RELATIVE>(last);
}

bool ILRemoveLastID(PIDLIST_RELATIVE pidl)
{
    if (ILIsEmpty(pidl))
        return false;
    auto *last = reinterpret_cast<std::uint8_t *>(const_cast<ITEMIDLIST *>(ILFindLastID(pidl)));
    // Shortens the list in place: the last item's size becomes the terminator, and the allocation
    // keeps its length.
    last[0] = last[1] = 0;
    return true;
}

PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return nullptr;
    const UINT size = ILGetSize(pidl);
    ITEMIDLIST *copy = AllocList(size);
    if (copy)
        std::memcpy(copy, pidl, size);
    return copy;
}

PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return nullptr;
    const UINT cb = ItemSize(Bytes(pidl));
    ITEMIDLIST *copy = AllocList(cb + 2);
    if (copy)
        std::memcpy(copy, pidl, cb);
    return copy;
}

PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second)
{
    if (!first && !second)
        return nullptr;
    // Leaves out the first list's terminator, which would end the result early: 12 and 8 bytes
    // make 18.
    const UINT firstSize = first ? ILGetSize(first) - 2 : 0;
    const UINT secondSize = second ? ILGetSize(second) : 2;
    ITEMIDLIST *list = AllocList(firstSize + secondSize);
    if (!list)
        return nullptr;
    auto *out = reinterpret_cast<std::uint8_t *>(list);
    if (first)
        std::memcpy(out, first, firstSize);
    if (second)
        std::memcpy(out + firstSize, second, secondSize);
    return list;
}

void ILFree(PIDLIST_RELATIVE pidl)
{
    if (pidl)
        Malloc()->Free(pidl);
}

std::span<const std::uint8_t> ILBytes(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return {};
    return {Bytes(pidl), ILGetSize(pidl)};
}

PIDLIST_ABSOLUTE ILCreateFromBytes(std::span<const std::uint8_t> bytes)
{
    std::size_t pos = 0;
    for (;;) {
        // Cannot wrap, since the check below keeps pos within the input.
        if (bytes.size() - pos < 2)
            return nullptr;
        const std::uint16_t cb = ItemSize(bytes.data() + pos);
        if (cb == 0)
            break;
        if (cb < 2 || cb > bytes.size() - pos)
            return nullptr;
        pos += cb;
    }
    // Bytes after the terminator are not copied.
    ITEMIDLIST *list = AllocList(pos + 2);
    if (list)
        std::memcpy(list, bytes.data(), pos + 2);
    return list;
}

bool ILIsEqualBytes(PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b)
{
    // Null equals only null, not an empty list.
    if (!a || !b)
        return a == b;
    const auto x = ILBytes(a), y = ILBytes(b);
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
}
