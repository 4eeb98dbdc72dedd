/*
 * Looks a child up by name among a parent's folders, files and hidden items and wraps it in a
 * folder object; null means no usable parent or no such name.
 */
#include "ShellCtrlsTest.h"

std::unique_ptr<TShellFolder> ShellCtrlsTest::Child(TShellFolder *parent, const QString &name)
{
    IShellFolder *folder = parent->ShellFolder();
    if (!folder)
        return nullptr;
    ComPtr<IEnumIDList> items;
    if (folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, items.Put()) != S_OK
        || !items)
        return nullptr;
    PITEMID_CHILD item = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK) {
        // Owns the enumerated list for this turn, matched or not.
        const TIDListPtr owned(item);
        if (ItemDisplayName(folder, item, SHGDN_INFOLDER) == name)
            return std::make_unique<TShellFolder>(parent, item, BindChildFolder(folder, item, nullptr).Get());
    }
    return nullptr;
}
