// Arbitrary bytes as the identifier list of a shortcut file: a list is accepted only
// when it is well formed, and then every reader of its items (path, names, walking,
// copying) works on it without reading outside it; an item's name read alone is the
// one its full parse gives.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    PIDLIST_ABSOLUTE pidl = ILCreateFromBytes(bytes);
    if (!pidl)
        return 0;
    const std::span<const std::uint8_t> copied = ILBytes(pidl);
    Check(copied.size() == ILGetSize(pidl) && copied.size() <= size);
    QString path;
    SHGetPathFromIDListW(pidl, path);
    UINT count = 0;
    for (PCUIDLIST_RELATIVE item = pidl; item && ILGetSize(item) > 2; item = ILGetNext(item)) {
        PITEMID_CHILD first = ILCloneFirst(item);
        const std::span<const std::uint8_t> one = ILBytes(first);
        Check(one.size() > 2);
        const std::span<const std::uint8_t> itemBytes = one.first(one.size() - 2);  // without the terminator
        const std::optional<shellitem::TShellItem> parsed = shellitem::ParseItem(itemBytes);
        // The name read alone is the parsed item's name.
        const std::optional<QString> name = shellitem::FileItemName(itemBytes);
        Check(name.has_value() == (parsed && parsed->Kind == shellitem::TItemKind::FileSystem));
        Check(!name || *name == parsed->Name);
        ILFree(first);
        ++count;
    }
    Check(count == ILGetCount(pidl));
    PIDLIST_ABSOLUTE clone = ILClone(pidl);
    Check(ILIsEqualBytes(clone, pidl));
    if (ILRemoveLastID(clone))
        Check(ILGetCount(clone) + 1 == count);
    ILFree(clone);
    ILFree(pidl);
    return 0;
}
