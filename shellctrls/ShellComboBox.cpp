/*
 * Keeps a drop-down of shell folders in step with a root setting, a current folder and up to two
 * linked controls. A new root or folder goes through BuildRoot, which empties the list, puts the
 * root item first and lets FillItems add children; NavigateToID then inserts the folders still
 * missing on the way down and selects the last. Items hold bare pointers to folder objects owned
 * by FItemFolders, so ReleaseItems drops both together. While FUpdating is set, FollowFolder
 * ignores calls from the linked controls and Change does not move them, which stops the controls
 * from answering each other in a circle.
 */
#include "ShellComboBox.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QScopeGuard>
#include <QScopedValueRollback>

#include "platform/framework/Exceptions.h"
#include "ControlLinks.h"
#include "IDListHelpers.h"
#include "NamespaceHelpers.h"
#include "ShellErrors.h"
#include "ShellFolder.h"
#include "ShellListView.h"
#include "ShellModule.h"
#include "ShellTreeView.h"

namespace {

// The folder whose children are being sorted, for exactly the duration of the sort.
TShellFolder *SortParentFolder = nullptr;

// The shell's name order of two children of SortParentFolder; 0 outside a sort.
int ComboSortCompare(PCUITEMID_CHILD ID1, PCUITEMID_CHILD ID2)
{
    return SortParentFolder ? ShellNameOrder(SortParentFolder->ShellFolder(), ID1, ID2) : 0;
}

}  // namespace

TCustomShellComboBox::TCustomShellComboBox(QWidget *parent) : TCustomComboBoxEx(parent)
{
    // With SHGFI_SYSICONINDEX the call returns the system image list itself, which must not be
    // destroyed here. When it is null, the 16 by 16 defaults stay.
    FImages = SHGetFileInfoW(QStringLiteral("C:\\"), 0, nullptr, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (FImages) {
        FImageWidth = FImages->IconSize().width();
        FImageHeight = FImages->IconSize().height();
    }
    SetStyle(TComboBoxExStyle::csExDropDown);
}

TCustomShellComboBox::~TCustomShellComboBox()
{
    // The linked controls may outlive this box; without this their destruction would still write
    // to its link pointers.
    disconnect(FTreeViewGone);
    disconnect(FListViewGone);
    // The items go before the folder objects they point at.
    QScopedValueRollback<bool> updating(FUpdating, true);
    ReleaseItems();
}

// --- Building --------------------------------------------------------------------

void TCustomShellComboBox::HandleNeeded()
{
    if (!FHandleCreated && !FLoading)
        CreateWnd();
}

void TCustomShellComboBox::CreateWnd()
{
    FHandleCreated = true;
    if (FImages)
        SetImageList(FImages);
    SetUseShellImages(FUseShellImages);
    // A navigation or Loaded may have built the list before the first show; building again would
    // lose the folder selected by then.
    if (Count() == 0)
        BuildRoot();
}

void TCustomShellComboBox::showEvent(QShowEvent *event)
{
    TCustomComboBoxEx::showEvent(event);
    HandleNeeded();
}

void TCustomShellComboBox::Loaded()
{
    FLoading = false;
    BuildRoot();
}

TShellFolder *TCustomShellComboBox::Adopt(std::unique_ptr<TShellFolder> folder)
{
    FItemFolders.push_back(std::move(folder));
    return FItemFolders.back().get();
}

void TCustomShellComboBox::BuildRoot()
{
    if (FLoading)
        return;
    // Holds UpdateCount above zero until the function returns, so Change ignores the passing
    // selections made while the list is emptied and refilled.
    const TComboExItemsUpdate update(*ItemsEx());
    ReleaseItems();
    // A setting that cannot be resolved was put back to the previous one, whose folder
    // object is still here: the list shows that root again before the error passes on.
    std::exception_ptr failure;
    try {
        ResolveRoot(FRootFolder, FOldRoot, FRoot);
    } catch (const Exception &) {
        if (!FRootFolder)
            throw;
        failure = std::current_exception();
    }
    // The root item gets a folder object of its own, since ReleaseItems frees all item objects
    // while FRootFolder has to survive as the fallback for a root that cannot be resolved.
    TShellFolder *root = Adopt(
        std::make_unique<TShellFolder>(nullptr, FRootFolder->AbsoluteID(), FRootFolder->ShellFolder()));
    const int icon = ShellIconIndex(root);
    ItemsEx()->AddItem(root->DisplayName(), icon, icon, -1, 0, root);
    FillItems();
    SetItemIndex(0);
    if (FUseShellImages) {
        SetUseShellImages(false);
        SetUseShellImages(true);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TCustomShellComboBox::FillItems()
{
    const TComboExItemsUpdate update(*ItemsEx());
    InsertChildItems(0, FRootFolder.get());
    if (FRoot != QLatin1String("rfDesktop"))
        return;
    PIDLIST_ABSOLUTE drives = nullptr;
    const HRESULT hr = SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives);
    const TIDListPtr owned(drives);
    if (FAILED(hr) || !owned)
        return;
    // My Computer is itself one of the desktop children just inserted, so it is looked up by ID
    // list. With an object type set that leaves it out, the index is -1 and no drives are added.
    const int index = FindItemIndex(owned.get());
    if (index >= 0)
        InsertChildItems(index, Folders(index));
}

void TCustomShellComboBox::ReleaseItems()
{
    const TComboExItemsUpdate update(*ItemsEx());
    // Clearing the data first means no item points at a folder object by the time FItemFolders
    // frees them.
    for (int i = 0; i < Count(); ++i)
        ItemsEx()->ComboItems(i)->SetData(nullptr);
    ItemsEx()->Clear();
    FItemFolders.clear();
}

std::unique_ptr<TShellFolder> TCustomShellComboBox::MakeChildFolder(TShellFolder *parent, PCUITEMID_CHILD id) const
{
    const ComPtr<IShellFolder> own = BindChildFolder(parent->ShellFolder(), id, nullptr);
    return std::make_unique<TShellFolder>(parent, id, own.Get());
}

// Inserts the sorted children of parent directly below the item at position, pushing later items
// down. Raises when the enumeration fails; a parent without a shell interface adds nothing.
void TCustomShellComboBox::InsertChildItems(int position, TShellFolder *parent)
{
    IShellFolder *folder = parent ? parent->ShellFolder() : nullptr;
    if (!folder)
        return;
    ComPtr<IEnumIDList> items;
    OleCheck(folder->EnumObjects(nullptr, ObjectTypesToEnumFlags(FObjectTypes), items.Put()));

    SortParentFolder = parent;
    const TComboExItemsUpdate update(*ItemsEx());
    // Declared after the update bracket and so run before it ends; it also resets the pointer when
    // an insertion throws.
    auto clearSort = qScopeGuard([] { SortParentFolder = nullptr; });
    std::vector<TIDListPtr> children;
    PITEMID_CHILD item = nullptr;
    ULONG fetched = 0;
    // EnumObjects can succeed with S_FALSE and no enumerator, hence the test of items. Each
    // fetched ID list belongs to the caller, and children takes it over.
    while (items && items->Next(1, &item, &fetched) == S_OK && item)
        children.emplace_back(item);
    std::stable_sort(children.begin(), children.end(),
                     [](const TIDListPtr &a, const TIDListPtr &b) { return ComboSortCompare(a.get(), b.get()) < 0; });

    for (std::size_t i = 0; i < children.size(); ++i) {
        TShellFolder *child = Adopt(MakeChildFolder(parent, children[i].get()));
        // With position 0, the first child goes to 1 and the third to 3, which keeps the sorted
        // order.
        const int at = position + int(i) + 1;
        TComboExItem *entry = ItemsEx()->Insert(at);
        entry->SetCaption(child->DisplayName());
        entry->SetData(child);
        entry->SetIndent(child->Level());
        entry->SetImageIndex(ShellIconIndex(child));
        entry->SetSelectedImageIndex(entry->ImageIndex());
        // The handler runs after the selected image was set, so its answer changes the normal
        // image only.
        if (FOnGetImageIndex && FUseShellImages) {
            int image = entry->ImageIndex();
            FOnGetImageIndex(this, at, image);
            entry->SetImageIndex(image);
        }
    }
}

int TCustomShellComboBox::ShellIconIndex(const TShellFolder *folder) const
{
    return FUseShellImages ? SystemImageIndex(folder->AbsoluteID(), false, false) : -1;
}

// --- Root and object types ---------------------------------------------------------

void TCustomShellComboBox::SetRoot(const QString &root)
{
    if (SameRootText(root, FRoot))
        return;
    // Saved before the change, because BuildRoot hands FOldRoot to ResolveRoot as the setting to
    // return to.
    FOldRoot = FRoot;
    FRoot = root;
    ApplyRoot();
}

void TCustomShellComboBox::SetObjectTypes(TShellObjectTypes value)
{
    FObjectTypes = value;
    ApplyRoot();
}

// Rebuilds first and passes the root on afterwards: when BuildRoot throws, the linked controls are
// not told, and FUpdating is still put back.
void TCustomShellComboBox::ApplyRoot()
{
    QScopedValueRollback<bool> updating(FUpdating, true);
    ReleaseItems();
    BuildRoot();
    if (FTreeView)
        FTreeView->SetRoot(FRoot);
    if (FListView)
        FListView->SetRoot(FRoot);
}

// --- Path and navigation -----------------------------------------------------------

TShellFolder *TCustomShellComboBox::SelectedItemFolder() const
{
    const int index = ItemIndex();
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TShellFolder *>(ItemsEx()->ComboItems(index)->Data());
}

QString TCustomShellComboBox::Path() const
{
    // The list may not have been built yet, in which case there would be no selection to read.
    const_cast<TCustomShellComboBox *>(this)->HandleNeeded();
    TShellFolder *folder = SelectedItemFolder();
    return folder ? folder->PathName() : QString();
}

void TCustomShellComboBox::SetPath(const QString &path)
{
    PIDLIST_RELATIVE list = nullptr;
    ULONG eaten = 0;
    const HRESULT hr = DesktopIShellFolder()->ParseDisplayName(nullptr, nullptr, path, &eaten, &list, nullptr);
    const TIDListPtr owned(list);
    // Thrown before NavigateToID, so a bad path leaves items and selection as they were.
    if (FAILED(hr) || !owned)
        throw EInvalidPath(FormatMessage(QStringLiteral("Fehler beim Festlegen des Pfades: \"%s\""), {path}));
    NavigateToID(owned.get());
    Change();
}

int TCustomShellComboBox::FindItemIndex(PCIDLIST_ABSOLUTE id) const
{
    // Searches from the end, so of two items with the same ID list the lower one is found.
    for (int i = Count() - 1; i >= 0; --i) {
        auto *folder = static_cast<TShellFolder *>(ItemsEx()->ComboItems(i)->Data());
        if (folder && SameIDList(folder->AbsoluteID(), id))
            return i;
    }
    return -1;
}

void TCustomShellComboBox::AddPathItem(int position, TShellFolder *folder)
{
    TComboExItem *entry = ItemsEx()->Insert(position);
    entry->SetCaption(folder->DisplayName());
    entry->SetIndent(folder->Level());
    entry->SetData(folder);
    entry->SetImageIndex(ShellIconIndex(folder));
}

// The rebuild frees every item's folder object, so id must not point into one of them; Click
// passes a copy for that reason.
void TCustomShellComboBox::NavigateToID(PCIDLIST_ABSOLUTE id)
{
    if (!id)
        return;
    const TComboExItemsUpdate update(*ItemsEx());
    BuildRoot();
    const std::unique_ptr<TList, decltype(&FreeIDListList)> prefixes(AncestorIDLists(id), &FreeIDListList);
    int found = -1;
    int position = -1;
    // Goes from the deepest ancestor upwards and stops at the first one already listed. If the
    // prefixes are desktop, My Computer, C: and Work, and C: is item 4, this ends with found 2 and
    // position 4.
    for (int i = prefixes->Count() - 1; i >= 0 && position < 0; --i) {
        position = FindItemIndex(static_cast<PCIDLIST_ABSOLUTE>(prefixes->Items(i)));
        found = i;
    }
    // Outside the root: the root item stays selected.
    if (position < 0)
        return;
    // Each new folder is bound through the item above it, so the order must be from the top down.
    // In the example Work goes to 5.
    for (int i = found + 1; i < prefixes->Count(); ++i) {
        const TIDListPtr last(CloneLastItemID(static_cast<PCIDLIST_ABSOLUTE>(prefixes->Items(i))));
        TShellFolder *folder = Adopt(MakeChildFolder(Folders(position), last.get()));
        AddPathItem(++position, folder);
    }
    // A folder that is listed by now, such as a direct child of the root, is just selected;
    // otherwise it goes below the last ancestor, at 6 in the example.
    int target = FindItemIndex(id);
    if (target < 0) {
        const TIDListPtr last(CloneLastItemID(id));
        TShellFolder *folder = Adopt(MakeChildFolder(Folders(position), last.get()));
        target = position + 1;
        AddPathItem(target, folder);
    }
    SetItemIndex(target);
}

// --- Following and leading the linked controls ----------------------------------------

void TCustomShellComboBox::FollowFolder(PCIDLIST_ABSOLUTE id)
{
    if (FUpdating || !id)
        return;
    if (TShellFolder *selected = SelectedItemFolder(); selected && SameIDList(selected->AbsoluteID(), id))
        return;
    // Change still raises the event below, but with the flag set it does not move the linked
    // controls.
    QScopedValueRollback<bool> updating(FUpdating, true);
    NavigateToID(id);
    Change();
}

void TCustomShellComboBox::Change()
{
    // Inside an update bracket the selection is provisional; SetPath and FollowFolder call Change
    // again once NavigateToID has closed its own.
    if (ItemsEx()->UpdateCount() > 0)
        return;
    TCustomComboBoxEx::Change();
    if (ItemIndex() < 0 || FUpdating || DroppedDown())
        return;
    // Besides stopping the echo, this keeps folder alive: a FollowFolder coming back from the tree
    // view would otherwise rebuild the list and free it before the list view is told.
    QScopedValueRollback<bool> updating(FUpdating, true);
    if (TShellFolder *folder = SelectedItemFolder()) {
        if (FTreeView)
            FTreeView->NavigateToID(folder->AbsoluteID());
        if (FListView)
            FListView->FollowFolder(folder->AbsoluteID());
    }
}

void TCustomShellComboBox::Click()
{
    TShellFolder *selected = SelectedItemFolder();
    if (!selected)
        return;
    QScopedValueRollback<bool> updating(FUpdating, true);
    // A copy: the rebuild frees the picked item's folder object.
    const TIDListPtr picked(CloneIDList(selected->AbsoluteID()));
    NavigateToID(picked.get());
    TCustomComboBoxEx::Click();
}

// --- Images ----------------------------------------------------------------------------

void TCustomShellComboBox::SetUseShellImages(bool value)
{
    FUseShellImages = value;
    // An image list already set is assigned again whatever the value. Items keep their image
    // indexes until the next build, when ShellIconIndex reads the flag.
    if (Images())
        SetImageList(Images());
    else
        SetImageList(value ? FImages : nullptr);
    if (value && FImages) {
        FImageWidth = FImages->IconSize().width();
        FImageHeight = FImages->IconSize().height();
    } else {
        FImageWidth = 16;
        FImageHeight = 16;
    }
}

// --- Items -----------------------------------------------------------------------------

TShellFolder *TCustomShellComboBox::Folders(int index) const
{
    // With five items an index of 9 becomes 4; with none it becomes -1, which ComboItems rejects.
    if (index >= Count())
        index = Count() - 1;
    return static_cast<TShellFolder *>(ItemsEx()->ComboItems(index)->Data());
}

// --- Linking ---------------------------------------------------------------------------

void TCustomShellComboBox::SetShellTreeView(TCustomShellTreeView *tree)
{
    LinkShellControl(FTreeView, FTreeViewGone, tree, this, FRoot, &TCustomShellTreeView::SetShellComboBox);
}

void TCustomShellComboBox::SetShellListView(TCustomShellListView *list)
{
    LinkShellControl(FListView, FListViewGone, list, this, FRoot, &TCustomShellListView::SetShellComboBox);
}
