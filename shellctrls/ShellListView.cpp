#include "ShellListView.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include <QDateTime>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTreeView>

#include "platform/framework/Application.h"
#include "platform/framework/SysUtils.h"
#include "platform/framework/WaitCursor.h"
#include "platform/shell/FolderShared.h"
#include "platform/shell/LookScope.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellItems.h"
#include "IDListHelpers.h"
#include "ShellChangeNotifier.h"
#include "ShellComboBox.h"
#include "ControlLinks.h"
#include "ShellFolder.h"
#include "ShellListViewModel.h"
#include "ShellModule.h"
#include "NamespaceHelpers.h"
#include "ShellTreeView.h"

namespace {

// Folders up to this many items get exact item sizes in the icon and list styles;
// beyond it every cell takes the size of the first, so a layout costs no data queries.
constexpr int UniformSizeThreshold = 5000;

// Begin/end update of the items: the views draw once, after the bulk change.
class TUpdateItems {
public:
    explicit TUpdateItems(QWidget *w) : FWidget(w), FWasEnabled(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~TUpdateItems() { FWidget->setUpdatesEnabled(FWasEnabled); }
    TUpdateItems(const TUpdateItems &) = delete;
    TUpdateItems &operator=(const TUpdateItems &) = delete;

private:
    QWidget *FWidget;
    bool FWasEnabled;
};

// Sets a flag for the lifetime of the object and clears it on every exit.
class TFlagGuard {
public:
    explicit TFlagGuard(bool &flag) : FFlag(flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard &) = delete;
    TFlagGuard &operator=(const TFlagGuard &) = delete;

private:
    bool &FFlag;
};

QChar AsciiUpper(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

// Name begins with Prefix, the letters a to z matching their capitals and every other
// character (umlauts too) only itself.
bool StartsWithAscii(const QString &Name, const QString &Prefix)
{
    if (Prefix.size() > Name.size())
        return false;
    for (qsizetype i = 0; i < Prefix.size(); ++i) {
        if (AsciiUpper(Name.at(i)) != AsciiUpper(Prefix.at(i)))
            return false;
    }
    return true;
}

}  // namespace

// The widget that shows the items: the base view with the list view's hooks for keys,
// double clicks, clicks and type-ahead search.
template<class Base>
class TShellListViewItemView : public Base {
public:
    explicit TShellListViewItemView(TCustomShellListView *owner) : Base(owner), FOwner(owner) {}

    void keyboardSearch(const QString &search) override { FOwner->KeyboardSearch(search); }
    bool Editing() const { return this->state() == QAbstractItemView::EditingState; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A key the label editor passes on (the Return that ends an edit) is not one
        // for the list: it would open the item being renamed.
        if (Editing()) {
            Base::keyPressEvent(event);
            return;
        }
        int key = event->key();
        FOwner->KeyDown(key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
        Base::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        Base::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton)
            FOwner->DblClick();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        Base::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton)
            FOwner->ItemClicked();
    }

private:
    TCustomShellListView *FOwner;
};

TCustomShellListView::TCustomShellListView(QWidget *parent) : QWidget(parent)
{
    FSmallImages = SHGetFileInfoW(QStringLiteral("C:\\"), 0, nullptr, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    FLargeImages = SHGetFileInfoW(QStringLiteral("C:\\"), 0, nullptr, SHGFI_SYSICONINDEX);

    FModel = new TShellListViewModel(this);
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);

    FListView = new TShellListViewItemView<QListView>(this);
    FListView->setModel(FModel);
    FListView->setMovement(QListView::Static);
    FListView->setResizeMode(QListView::Adjust);
    FListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *report = new TShellListViewItemView<QTreeView>(this);
    FReportView = report;
    FReportView->setModel(FModel);
    FReportView->setSelectionModel(FListView->selectionModel());
    FReportView->setRootIsDecorated(false);
    FReportView->setItemsExpandable(false);
    FReportView->setUniformRowHeights(true);
    FReportView->setAllColumnsShowFocus(true);
    FReportView->setSortingEnabled(false);
    FReportView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FReportView->header()->setStretchLastSection(false);
    FReportView->header()->setSectionsMovable(false);
    FReportView->header()->setSectionsClickable(FColumnClick);
    connect(FReportView->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (FColumnClick)
            ColClick(section);
    });
    connect(FReportView->header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (section >= 0 && section < int(FColumns.size()))
            FColumns[std::size_t(section)].Width = size;
    });

    FStack->addWidget(FListView);
    FStack->addWidget(FReportView);
    setFocusProxy(FListView);
    connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (FOnChange)
            FOnChange(this);
    });

    SetMultiSelect(false);
    SetHideSelection(false);
    ShowStyle();
    InstallCommandHooks();
}

TCustomShellListView::~TCustomShellListView()
{
    FDestroying = true;
    RemoveCommandHooks();
    delete FNotifier;
    FNotifier = nullptr;
    // The other controls' links go through their own destruction notice; ours are
    // plain pointers that simply end here.
    disconnect(FTreeViewGone);
    disconnect(FComboBoxGone);
    // The views go before the data they show: closing a view still asks the model.
    delete FReportView;
    FReportView = nullptr;
    delete FListView;
    FListView = nullptr;
    delete FModel;
    FModel = nullptr;
    ReleaseItems();
    FColWidths.clear();
    FRootFolder.reset();
}

// --- Root and contents ---------------------------------------------------------

void TCustomShellListView::SetRoot(const QString &root)
{
    if (SameAsciiText(root, FRoot))  // A to Z ignoring case: C:\t\Ä and C:\t\ä are two folders
        return;
    FOldRoot = FRoot;
    FRoot = root;
    AssignRootFolder();
    FSettingRoot = true;
    ApplyRoot();
}

void TCustomShellListView::AssignRootFolder()
{
    ResolveRoot(FRootFolder, FOldRoot, FRoot);
}

void TCustomShellListView::SetObjectTypes(TShellObjectTypes value)
{
    FObjectTypes = value;
    if (!FLoading)
        ApplyRoot();
}

void TCustomShellListView::ApplyRoot()
{
    if (FUpdating)
        return;
    TFlagGuard updating(FUpdating);
    const bool keep = FAutoRefresh;
    SetAutoRefresh(false);
    try {
        SyncLinkedControls();
        ResetSortState();
        FillList();
        if (FViewStyle == TViewStyle::vsReport)
            BuildColumns();
    } catch (...) {
        // The setting survives a failed fill; the notifier watches what is shown.
        SetAutoRefresh(keep);
        throw;
    }
    SetAutoRefresh(keep);
}

void TCustomShellListView::SyncLinkedControls()
{
    struct TClearSettingRoot {
        bool &Flag;
        ~TClearSettingRoot() { Flag = false; }
    } clear{FSettingRoot};
    if (FSettingRoot) {
        if (FTreeView)
            FTreeView->SetRoot(FRoot);
        if (FComboBox)
            FComboBox->SetRoot(FRoot);
    } else if (FRootFolder) {
        if (FTreeView)
            FTreeView->NavigateToID(FRootFolder->AbsoluteID());
        if (FComboBox)
            FComboBox->FollowFolder(FRootFolder->AbsoluteID());
    }
}

void TCustomShellListView::ResetSortState()
{
    FCol = 0;
    FReverse = false;
}

void TCustomShellListView::FillList()
{
    if (FLoading && !FHandleAllocated)
        return;
    TUpdateItems update(this);
    ReleaseItems();
    int count = 0;
    TWaitCursor cursor;
    IShellFolder *folder = FRootFolder ? FRootFolder->ShellFolder() : nullptr;
    if (!folder)
        return;
    const shellns::TLookScope oneLook;  // the folder reads each item once for the fill and its sort
    ComPtr<IEnumIDList> enumerator;
    if (folder->EnumObjects(static_cast<HWND>(Application()), ObjectTypesToEnumFlags(FObjectTypes), enumerator.Put())
            != S_OK
        || !enumerator)
        return;
    PITEMID_CHILD item = nullptr;
    while (enumerator->Next(1, &item, nullptr) == S_OK) {
        const TIDListPtr owned(item);
        // A file's own item says it is no folder: binding it as one can only fail.
        const ComPtr<IShellFolder> child = IsFileItem(item) ? ComPtr<IShellFolder>()
                                                            : BindChildFolder(folder, item, nullptr);
        auto entry = std::make_unique<TShellFolder>(FRootFolder.get(), item, child.Get());
        bool canAdd = true;
        if (FOnAddFolder)
            FOnAddFolder(this, entry.get(), canAdd);
        if (canAdd) {
            FFolders.Add(entry.release());
            ++count;
        }
    }
    FListView->setUniformItemSizes(count > UniformSizeThreshold);
    SetItemCount(count);
    if (FSorted)
        SortItems();
}

// Each item is read once before the sort, not once per comparison: whether it is a
// folder, and for the name order of a file-system folder its name.
struct TListSortKey {
    bool Folder = false;
    std::optional<shellns::TNameOrderKey> Name;  // the name column of a file-system folder
};

namespace {

// One item of a file-system folder as the name sort sees it: whether it is a folder
// (its class byte), its name's order key as big-endian bytes in one buffer (which
// memcmp orders as the keys), and the first sixteen of those bytes past the beginning
// all keys share (eight characters), loaded as two numbers: most comparisons end there
// without touching the buffer.
struct TNameSortEntry {
    std::uint64_t Window[2];   // key bytes [Shared, Shared + 16), big-endian, zero-padded
    std::uint32_t At, Length;  // of the key in the buffer
    std::uint32_t Index;       // of the item in the list
    bool Folder;
};

std::uint64_t KeyWindow(const std::uint8_t *key, std::size_t length, std::size_t from)
{
    std::uint64_t window = 0;
    for (std::size_t i = 0; i < 8; ++i)
        window = (window << 8) | (from + i < length ? key[from + i] : 0);
    return window;
}

}  // namespace

bool TCustomShellListView::SortFileSystemByName()
{
    // Names are read straight from the items' bytes, once each; a name becomes a
    // string only where two keys are equal (names that differ in case or leading
    // zeros alone), for the exact comparison that decides then. Names in one folder
    // are unique, so any sort gives the order the list's own sort gives.
    std::vector<TNameSortEntry> order;
    std::vector<std::uint8_t> keyBytes;
    order.reserve(std::size_t(FFolders.Count()));
    keyBytes.reserve(std::size_t(FFolders.Count()) * 64);  // room for most names' keys
    for (int i = 0; i < FFolders.Count(); ++i) {
        const TShellFolder *entry = FFolders.Folders(i);
        const std::span<const std::uint8_t> bytes = entry ? shellitem::FirstItemBytes(entry->RelativeID())
                                                          : std::span<const std::uint8_t>();
        const std::optional<shellitem::TFileItemNameBytes> name = shellitem::FindFileItemName(bytes);
        if (!name)
            return false;  // an item of another kind: the folder compares them
        const std::size_t at = keyBytes.size();
        const std::size_t length = name->Wide ? shellns::AppendNameOrderKeyBytesLE(name->Bytes, keyBytes)
                                              : shellns::AppendNameOrderKeyBytes(
                                                  shellitem::FileItemName(bytes).value_or(QString()), keyBytes);
        order.push_back({{0, 0},
                         std::uint32_t(at),
                         std::uint32_t(length),
                         std::uint32_t(i),
                         (bytes[2] & shellitem::FileIsFolder) != 0});
    }
    const std::uint8_t *keys = keyBytes.data();
    // The beginning every key shares (a folder's names often begin alike).
    std::size_t shared = order.empty() ? 0 : order.front().Length;
    for (const TNameSortEntry &entry : order) {
        const std::uint8_t *first = keys + order.front().At, *key = keys + entry.At;
        std::size_t n = std::min<std::size_t>(shared, entry.Length);
        std::size_t same = 0;
        while (same < n && first[same] == key[same])
            ++same;
        shared = same;
    }
    for (TNameSortEntry &entry : order) {
        entry.Window[0] = KeyWindow(keys + entry.At, entry.Length, shared);
        entry.Window[1] = KeyWindow(keys + entry.At, entry.Length, shared + 8);
    }
    auto exactOrder = [this](const TNameSortEntry &x, const TNameSortEntry &y) {
        auto nameOf = [this](const TNameSortEntry &e) {
            return shellitem::FileItemName(shellitem::FirstItemBytes(FFolders.Folders(int(e.Index))->RelativeID()))
                .value_or(QString());
        };
        return std::clamp(nameOf(x).compare(nameOf(y)), -1, 1);
    };
    auto compareKeys = [keys, shared, &exactOrder](const TNameSortEntry &x, const TNameSortEntry &y) {
        // Different windows order as the keys: past the end of a key its window holds
        // zeros, which no byte of a longer key there can undercut. Equal windows say
        // the keys agree as far as both reach into them.
        if (x.Window[0] != y.Window[0])
            return x.Window[0] < y.Window[0] ? -1 : 1;
        if (x.Window[1] != y.Window[1])
            return x.Window[1] < y.Window[1] ? -1 : 1;
        const std::size_t common = std::min(x.Length, y.Length);
        const std::size_t from = std::min(common, shared + 16);
        const int c = common > from ? std::memcmp(keys + x.At + from, keys + y.At + from, common - from) : 0;
        if (c != 0)
            return c < 0 ? -1 : 1;
        if (x.Length != y.Length)
            return x.Length < y.Length ? -1 : 1;
        return exactOrder(x, y);
    };
    const bool reverse = FReverse;
    std::sort(order.begin(), order.end(), [&compareKeys, reverse](const TNameSortEntry &x, const TNameSortEntry &y) {
        int r = int(y.Folder) - int(x.Folder);
        if (r == 0)
            r = compareKeys(x, y);
        return (reverse ? -r : r) < 0;
    });
    std::vector<TShellFolder *> sorted;
    sorted.reserve(order.size());
    for (const TNameSortEntry &entry : order)
        sorted.push_back(FFolders.Folders(int(entry.Index)));
    for (int i = 0; i < FFolders.Count(); ++i)
        FFolders.SetItems(i, sorted[std::size_t(i)]);
    return true;
}

void TCustomShellListView::SortItems()
{
    // Items of a file-system folder say themselves whether they are folders, and their
    // name order is the folder's (CompareIDs, column 0); other folders are asked. Only
    // the one attribute is asked of the root: its others cost a look into the folder.
    bool fileSystem = false;
    if (FRootFolder) {
        if (const ComPtr<IShellFolder> parent = FRootFolder->ParentShellFolder()) {
            PCUITEMID_CHILD id = FRootFolder->RelativeID();
            SFGAOF attributes = SFGAO_FILESYSTEM;
            fileSystem = SUCCEEDED(parent->GetAttributesOf(1, &id, &attributes)) && (attributes & SFGAO_FILESYSTEM);
        }
    }
    if (fileSystem && FCol == 0 && SortFileSystemByName())
        return;
    const shellns::TLookScope oneLookPerItem;  // the folder looks at each item once, not per comparison
    std::vector<std::pair<TShellFolder *, TListSortKey>> keys;
    keys.reserve(std::size_t(FFolders.Count()));
    for (int i = 0; i < FFolders.Count(); ++i) {
        TShellFolder *entry = FFolders.Folders(i);
        TListSortKey key;
        // The name alone is read from each item; the class byte says whether it is a folder.
        const std::span<const std::uint8_t> bytes = entry ? shellitem::FirstItemBytes(entry->RelativeID())
                                                          : std::span<const std::uint8_t>();
        std::optional<QString> name = fileSystem ? shellitem::FileItemName(bytes) : std::nullopt;
        if (name) {
            key.Folder = (bytes[2] & shellitem::FileIsFolder) != 0;
            if (FCol == 0)
                key.Name.emplace(*name);
        } else if (entry) {
            key.Folder = entry->IsFolder();
        }
        keys.emplace_back(entry, std::move(key));
    }
    QHash<const TShellFolder *, TListSortKey> byEntry;
    byEntry.reserve(qsizetype(keys.size()));
    for (auto &[entry, key] : keys)
        byEntry.insert(entry, std::move(key));
    FSortKeys = &byEntry;
    struct TClearKeys {
        const QHash<const TShellFolder *, TListSortKey> *&Keys;
        ~TClearKeys() { Keys = nullptr; }
    } clearKeys{FSortKeys};
    FFolders.Sort(FCol, FReverse, [this](int ACol, bool Reverse, TShellFolder *Item1, TShellFolder *Item2) {
        return ListSortCompare(ACol, Reverse, Item1, Item2);
    });
}

void TCustomShellListView::ReleaseItems()
{
    if (!FDestroying)
        SetItemCount(0);
    // Freed in the order they lie in memory, not in the shown one: after a sort that
    // jumps across the heap, and with many items every object and its lists would be
    // a miss of the cache.
    std::vector<TShellFolder *> objects;
    objects.reserve(std::size_t(FFolders.Count()));
    for (int i = 0; i < FFolders.Count(); ++i)
        objects.push_back(FFolders.Folders(i));
    std::sort(objects.begin(), objects.end(), std::less<>());
    FFolders.Clear();
    for (TShellFolder *object : objects)
        delete object;
}

void TCustomShellListView::SetItemCount(int count)
{
    HandleNeeded();
    FModel->SetItemCount(count);
}

int TCustomShellListView::ItemCount() const
{
    return FModel->ItemCount();
}

void TCustomShellListView::SetSorted(bool value)
{
    if (value == FSorted)
        return;
    FSorted = value;
    ResetSortState();
    FillList();
}

int TCustomShellListView::ListSortCompare(int ACol, bool Reverse, TShellFolder *Item1, TShellFolder *Item2) const
{
    if (!Item1 || !Item2)
        return 0;
    auto keyOf = [this](const TShellFolder *item) -> const TListSortKey * {
        if (!FSortKeys)
            return nullptr;
        const auto found = FSortKeys->constFind(item);
        return found == FSortKeys->constEnd() ? nullptr : &*found;
    };
    const TListSortKey *key1 = keyOf(Item1), *key2 = keyOf(Item2);
    auto isFolder = [](const TListSortKey *key, TShellFolder *item) { return key ? key->Folder : item->IsFolder(); };
    int r = int(isFolder(key2, Item2)) - int(isFolder(key1, Item1));
    if (r == 0) {
        if (key1 && key2 && key1->Name && key2->Name) {
            // What the file-system folder's CompareIDs answers for the name column.
            r = shellns::CompareNameKeys(*key1->Name, *key2->Name);
        } else if (const ComPtr<IShellFolder> parent = Item1->ParentShellFolder()) {
            const HRESULT hr = parent->CompareIDs(LPARAM(ACol), Item1->RelativeID(), Item2->RelativeID());
            r = static_cast<std::int16_t>(static_cast<std::uint32_t>(hr) & 0xFFFF);
        }
    }
    return Reverse ? -r : r;
}

void TCustomShellListView::ColClick(int Column)
{
    FReverse = Column == FCol ? !FReverse : false;
    FCol = Column;
    FillList();
}

// --- Item data and type-ahead ---------------------------------------------------

QVariant TCustomShellListView::OwnerDataFetch(int Index, int Column, int Role) const
{
    if (Index < 0 || Index >= FFolders.Count())
        return {};
    TShellFolder *folder = FFolders.Folders(Index);
    if (!folder)
        return {};
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        if (Column == 0)
            return folder->DisplayName();
        if (FViewStyle != TViewStyle::vsReport || Column >= ColumnCount())
            return {};
        try {
            folder->LoadColumnDetails(FRootFolder.get(), Handle(), ColumnCount());
            return folder->Details(Column);
        } catch (const Exception &) {
            // An item that vanished after the fill has no details; drawing goes on.
            return {};
        }
    case Qt::DecorationRole: {
        if (Column != 0)
            return {};
        const shellns::TLookScope oneLook;  // the icon and its overlay from one look at the item
        const bool large = FViewStyle == TViewStyle::vsIcon;
        HIMAGELIST list = large ? FLargeImages : FSmallImages;
        if (!list)
            return {};
        // Shortcuts show their targets' icons plain; only a missing target is marked.
        int overlay = 0;
        const int index = SystemImageIndex(folder->AbsoluteID(), large, false, &overlay);
        return list->Icon(overlay == OVERLAY_BROKEN ? index | (OVERLAY_BROKEN << 24) : index);
    }
    case Qt::ForegroundRole:
        // A shortcut whose target is gone is drawn grey, as a disabled entry.
        if (folder->OverlayIndex() == OVERLAY_BROKEN)
            return palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (FViewStyle == TViewStyle::vsReport && Column < ColumnCount())
            return QVariant::fromValue(FColumns[std::size_t(Column)].Alignment | Qt::AlignVCenter);
        if (FViewStyle == TViewStyle::vsIcon)
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
        return {};
    default:
        return {};
    }
}

int TCustomShellListView::OwnerDataFind(const QString &FindString, int StartIndex, bool Wrap) const
{
    const int count = std::min(FFolders.Count(), ItemCount());
    if (count == 0)
        return -1;
    StartIndex = std::clamp(StartIndex, 0, count);
    auto matches = [&](int i) {
        TShellFolder *folder = FFolders.Folders(i);
        return folder && StartsWithAscii(folder->DisplayName(), FindString);
    };
    for (int i = StartIndex; i < count; ++i) {
        if (matches(i))
            return i;
    }
    if (Wrap) {
        for (int i = 0; i < StartIndex; ++i) {
            if (matches(i))
                return i;
        }
    }
    return -1;
}

void TCustomShellListView::KeyboardSearch(const QString &text)
{
    if (text.isEmpty() || !text.at(0).isPrint())
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool goOn = !FSearchText.isEmpty() && now - FSearchTime < QApplication::keyboardInputInterval();
    FSearchTime = now;
    const int current = SelectedIndex();
    int start = 0;
    if (goOn) {
        FSearchText += text;
        // A longer prefix may still fit the item found so far.
        start = std::max(current, 0);
    } else {
        FSearchText = text;
        // A new search begins after the selected item, so typing one letter again
        // moves on to the next item with that letter.
        start = current + 1;
    }
    if (start >= ItemCount())
        start = 0;
    const int found = OwnerDataFind(FSearchText, start, true);
    if (found >= 0)
        SetSelectedIndex(found);
}

// --- Selection -------------------------------------------------------------------

int TCustomShellListView::SelectedIndex() const
{
    QItemSelectionModel *selection = FListView->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QModelIndexList rows = selection->selectedIndexes();
    int best = -1;
    for (const QModelIndex &index : rows) {
        if (best < 0 || index.row() < best)
            best = index.row();
    }
    return best;
}

void TCustomShellListView::SetSelectedIndex(int index)
{
    QItemSelectionModel *selection = FListView->selectionModel();
    if (index < 0 || index >= ItemCount()) {
        selection->clearSelection();
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex item = FModel->index(index, 0);
    selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ItemView()->scrollTo(item);
}

TShellFolder *TCustomShellListView::SelectedFolder() const
{
    const int index = SelectedIndex();
    if (index < 0 || index >= FFolders.Count())
        return nullptr;
    return FFolders.Folders(index);
}

// --- Navigation ------------------------------------------------------------------

void TCustomShellListView::NavigateToID(PCIDLIST_ABSOLUTE ID)
{
    if (FUpdating)
        return;
    if (FRootFolder && SameIDList(FRootFolder->AbsoluteID(), ID))
        return;
    // The new object first: should it fail, the shown folder stays assigned.
    FRootFolder.reset(FolderFromAbsoluteID(ID));
    FSettingRoot = false;
    ApplyRoot();
}

void TCustomShellListView::FollowFolder(PCIDLIST_ABSOLUTE id)
{
    if (FUpdating)
        return;
    if (FRootFolder && SameIDList(FRootFolder->AbsoluteID(), id))
        return;
    NavigateToID(id);
}

void TCustomShellListView::Back()
{
    if (!FRootFolder)
        return;
    const TIDListPtr parent(CloneIDList(FRootFolder->AbsoluteID()));
    CutLastItemID(parent.get());
    NavigateToID(parent.get());
}

void TCustomShellListView::Refresh()
{
    // Within ApplyRoot the list is being read already; without a folder there is none to read.
    if (FUpdating || !FRootFolder)
        return;
    const int selected = SelectedIndex();
    SetSelectedIndex(-1);
    const TIDListPtr id(CloneIDList(FRootFolder->AbsoluteID()));
    // A fresh object for the same folder, so the identity test cannot skip the reading;
    // the old one goes only once the new one exists.
    FRootFolder.reset(FolderFromAbsoluteID(id.get()));
    FSettingRoot = false;
    ApplyRoot();
    if (selected >= 0 && selected < ItemCount())
        SetSelectedIndex(selected);
}

void TCustomShellListView::DblClick()
{
    if (FAutoNavigate) {
        if (TShellFolder *folder = SelectedFolder()) {
            if (folder->IsFolder()) {
                NavigateToID(folder->AbsoluteID());
            } else {
                const QString path = folder->PathName();
                // A failure to open is not reported. Shown normally: a program
                // started hidden would be out of the user's reach.
                ShellExecuteW(Handle(), QString(), path, QString(), ExtractFilePath(path), SW_SHOW);
            }
        }
    }
    if (FOnDblClick)
        FOnDblClick(this);
}

void TCustomShellListView::KeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    if (FOnKeyDown)
        FOnKeyDown(this, Key, Shift);
    if (Key == Qt::Key_F2 && Shift == Qt::NoModifier) {
        BeginRename();
        Key = 0;
        return;
    }
    if (!FAutoNavigate)
        return;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Shift & Qt::AltModifier) {
            ShowProperties(SelectedFolder());
            Key = 0;
        } else if (TShellFolder *folder = SelectedFolder()) {
            if (folder->IsFolder())
                NavigateToID(folder->AbsoluteID());
            else
                folder->ExecuteDefault();
        }
        break;
    case Qt::Key_Backspace:
        if (!IsEditing())
            Back();
        break;
    case Qt::Key_F5:
        Refresh();
        break;
    default:
        break;
    }
}

void TCustomShellListView::ShowProperties(TShellFolder *Folder)
{
    InvokeItemVerb(Folder, "properties");
}

void TCustomShellListView::ItemClicked()
{
    if (FOnClick)
        FOnClick(this);
}

// --- Automatic refresh ----------------------------------------------------------

void TCustomShellListView::SetAutoRefresh(bool value)
{
    FAutoRefresh = value;
    if (FLoading)
        return;
    delete std::exchange(FNotifier, nullptr);
    if (!value || !FRootFolder)
        return;
    FNotifier = new TShellChangeNotifier(this);
    FNotifier->SetWatchSubTree(false);
    FNotifier->SetRoot(FRootFolder->PathName());
    // Refresh replaces the notifier.
    FNotifier->SetOnChange(DeferredChangeHandler(this, [this] {
        if (FAutoRefresh)
            Refresh();
    }));
}

// --- Links -----------------------------------------------------------------------

void TCustomShellListView::SetShellTreeView(TCustomShellTreeView *t)
{
    LinkShellControl(FTreeView, FTreeViewGone, t, this, FRoot, &TCustomShellTreeView::SetShellListView);
}

void TCustomShellListView::SetShellComboBox(TCustomShellComboBox *c)
{
    LinkShellControl(FComboBox, FComboBoxGone, c, this, FRoot, &TCustomShellComboBox::SetShellListView);
}

// --- View styles and base-control settings --------------------------------------

void TCustomShellListView::SetViewStyle(TViewStyle value)
{
    FViewStyle = value;
    ShowStyle();
    if (value == TViewStyle::vsReport && !FLoading)
        BuildColumns();
    else
        ApplyColumnsToView();
}

void TCustomShellListView::ShowStyle()
{
    const bool hadFocus = ItemView() && ItemView()->hasFocus();
    if (FViewStyle == TViewStyle::vsReport) {
        FStack->setCurrentWidget(FReportView);
        FReportView->setIconSize(FSmallImages ? FSmallImages->IconSize() : QSize(16, 16));
        setFocusProxy(FReportView);
    } else {
        const int ch = CharWidth();
        const int line = fontMetrics().height();
        switch (FViewStyle) {
        case TViewStyle::vsIcon:
            FListView->setViewMode(QListView::IconMode);
            FListView->setFlow(QListView::LeftToRight);
            FListView->setIconSize(FLargeImages ? FLargeImages->IconSize() : QSize(32, 32));
            FListView->setGridSize(QSize(std::max(76, 10 * ch), 32 + 2 * line + 10));
            FListView->setWordWrap(true);
            break;
        case TViewStyle::vsSmallIcon:
            FListView->setViewMode(QListView::ListMode);
            FListView->setFlow(QListView::LeftToRight);
            FListView->setIconSize(FSmallImages ? FSmallImages->IconSize() : QSize(16, 16));
            FListView->setGridSize(QSize(20 * ch, std::max(line, 16) + 4));
            FListView->setWordWrap(false);
            break;
        default:
            FListView->setViewMode(QListView::ListMode);
            FListView->setFlow(QListView::TopToBottom);
            FListView->setIconSize(FSmallImages ? FSmallImages->IconSize() : QSize(16, 16));
            FListView->setGridSize(QSize());
            FListView->setWordWrap(false);
            break;
        }
        FListView->setWrapping(true);
        FListView->setMovement(QListView::Static);
        FListView->setResizeMode(QListView::Adjust);
        FStack->setCurrentWidget(FListView);
        setFocusProxy(FListView);
    }
    if (hadFocus)
        ItemView()->setFocus();
}

QAbstractItemView *TCustomShellListView::ItemView() const
{
    if (!FListView)
        return nullptr;
    if (FViewStyle == TViewStyle::vsReport)
        return FReportView;
    return FListView;
}

bool TCustomShellListView::IsEditing() const
{
    if (!FListView)
        return false;
    if (FViewStyle == TViewStyle::vsReport)
        return static_cast<const TShellListViewItemView<QTreeView> *>(FReportView)->Editing();
    return static_cast<const TShellListViewItemView<QListView> *>(FListView)->Editing();
}

void TCustomShellListView::SetHideSelection(bool value)
{
    FHideSelection = value;
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(FListView), static_cast<QAbstractItemView *>(FReportView)}) {
        QPalette palette = view->palette();
        const QPalette defaults = QApplication::palette(view);
        if (value) {
            palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                             palette.brush(QPalette::Inactive, QPalette::Base));
            palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                             palette.brush(QPalette::Inactive, QPalette::Text));
        } else {
            palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                             defaults.brush(QPalette::Active, QPalette::Highlight));
            palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                             defaults.brush(QPalette::Active, QPalette::HighlightedText));
        }
        view->setPalette(palette);
    }
}

void TCustomShellListView::SetMultiSelect(bool value)
{
    FMultiSelect = value;
    const auto mode = value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    FListView->setSelectionMode(mode);
    FReportView->setSelectionMode(mode);
}

void TCustomShellListView::SetShowColumnHeaders(bool value)
{
    FShowColumnHeaders = value;
    FReportView->header()->setVisible(value);
}

void TCustomShellListView::SetColumnClick(bool value)
{
    FColumnClick = value;
    FReportView->header()->setSectionsClickable(value);
}

// --- Window and loading ---------------------------------------------------------

void TCustomShellListView::HandleNeeded()
{
    if (FHandleAllocated)
        return;
    FHandleAllocated = true;
    CreateWnd();
}

void TCustomShellListView::CreateWnd()
{
    ShowStyle();
    // A window made by a running fill (the first item count it sets) shows what that
    // fill reads; resolving Root here would replace a folder navigated to meanwhile.
    // A fill that has no folder yet (a setting made before the window existed) reads
    // the one resolved now.
    if (FUpdating && FRootFolder)
        return;
    AssignRootFolder();
    ApplyRoot();
}

void TCustomShellListView::Loaded()
{
    FLoading = false;
    ResetSortState();
    // A first window resolves Root and fills the list; a second reading would give the same.
    if (FHandleAllocated)
        FillList();
    else
        HandleNeeded();
    SetAutoRefresh(FAutoRefresh);
}

void TCustomShellListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    HandleNeeded();
}

void TCustomShellListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && FViewStyle != TViewStyle::vsReport)
        ShowStyle();
}

HWND TCustomShellListView::Handle() const
{
    // The shell only passes the owner window on; the widget stands for it.
    return const_cast<TCustomShellListView *>(this);
}
