#include "ShellTreeView.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include <QGuiApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include "platform/framework/Exceptions.h"
#include "platform/framework/SysUtils.h"
#include "platform/framework/WaitCursor.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/shell/FolderShared.h"
#include "platform/shell/LookScope.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellItems.h"
#include "IDListHelpers.h"
#include "ShellChangeNotifier.h"
#include "ShellComboBox.h"
#include "ControlLinks.h"
#include "ShellFolder.h"
#include "ShellListView.h"
#include "ShellModule.h"
#include "NamespaceHelpers.h"

namespace {

class TUpdateLock {
public:
    explicit TUpdateLock(TCustomShellTreeView *tree) : FTree(tree) { FTree->BeginUpdate(); }
    ~TUpdateLock() { FTree->EndUpdate(); }
    TUpdateLock(const TUpdateLock &) = delete;
    TUpdateLock &operator=(const TUpdateLock &) = delete;

private:
    TCustomShellTreeView *FTree;
};

// The shell's name order of two items of one folder: the low 16 bits of CompareIDs, signed.
int CompareInFolder(IShellFolder *folder, PCUITEMID_CHILD a, PCUITEMID_CHILD b)
{
    if (!folder)
        return 0;
    return static_cast<std::int16_t>(static_cast<std::uint32_t>(folder->CompareIDs(0, a, b)) & 0xFFFF);
}

// Sorts the items of a file-system folder as its CompareIDs orders them by name, with
// one key per item made once; false, nothing moved, for other folders or items.
bool SortByNameKeys(TShellFolder *parent, std::vector<TShellTreeNode *> &nodes)
{
    if (nodes.size() < 2 || !parent->Properties().Contains(TShellFolderProperty::fpFileSystem))
        return false;
    std::vector<shellns::TNameOrderKey> keys;
    keys.reserve(nodes.size());
    for (const TShellTreeNode *node : nodes) {
        const std::optional<shellitem::TShellItem> item = shellitem::ReadFirstItem(node->Folder()->RelativeID());
        if (!item || item->Kind != shellitem::TItemKind::FileSystem)
            return false;
        keys.emplace_back(item->Name);
    }
    const auto before = [&keys](std::size_t i, std::size_t j) {
        return shellns::CompareNameKeys(keys[i], keys[j]) < 0;
    };
    std::vector<std::size_t> order(nodes.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // A refresh passes the nodes it keeps in their (sorted) order first and the few new
    // ones after them: each new one then goes into its place by a binary search. The
    // result is the stable sort's, in fewer comparisons.
    const std::size_t sortedPrefix = std::size_t(std::is_sorted_until(order.begin(), order.end(), before)
                                                 - order.begin());
    if (nodes.size() - sortedPrefix <= 32) {
        for (std::size_t n = sortedPrefix; n < order.size(); ++n) {
            const std::size_t index = order[n];
            const auto place = std::upper_bound(order.begin(), order.begin() + std::ptrdiff_t(n), index, before);
            std::move_backward(place, order.begin() + std::ptrdiff_t(n), order.begin() + std::ptrdiff_t(n) + 1);
            *place = index;
        }
    } else {
        std::stable_sort(order.begin(), order.end(), before);
    }
    std::vector<TShellTreeNode *> sorted;
    sorted.reserve(nodes.size());
    for (std::size_t i : order)
        sorted.push_back(nodes[i]);
    nodes = std::move(sorted);
    return true;
}

// The children of a node in the shell's name order of its folder.
void SortChildNodes(TShellFolder *parent, std::vector<TShellTreeNode *> &nodes)
{
    if (SortByNameKeys(parent, nodes))
        return;
    IShellFolder *sorter = parent->ShellFolder();
    std::stable_sort(nodes.begin(), nodes.end(), [sorter](const TShellTreeNode *a, const TShellTreeNode *b) {
        return CompareInFolder(sorter, a->Folder()->RelativeID(), b->Folder()->RelativeID()) < 0;
    });
}

// Whether a refresh may keep the node of this item when the folder lists the same
// bytes again: a file-system item's text and icons follow from its name and folder
// flag, except a shortcut file's icon, which follows its target.
bool ReusableItem(PCUITEMID_CHILD id)
{
    const std::optional<shellitem::TShellItem> item = shellitem::ReadFirstItem(id);
    return item && item->Kind == shellitem::TItemKind::FileSystem
           && !item->Name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
}

bool Contains(const QTreeWidgetItem *subtree, const QTreeWidgetItem *item)
{
    for (const QTreeWidgetItem *p = item; p; p = p->parent()) {
        if (p == subtree)
            return true;
    }
    return false;
}

// Whether the child's absolute list is the parent's as it is now, joined with the
// child's own item.
bool ListedBelow(const TShellFolder *child, const TShellFolder *parent)
{
    const UINT parentSize = ILGetSize(parent->AbsoluteID()) - 2;  // without the terminator
    const UINT ownSize = ILGetSize(child->RelativeID());
    const auto *full = reinterpret_cast<const std::uint8_t *>(child->AbsoluteID());
    return ILGetSize(child->AbsoluteID()) == parentSize + ownSize
           && std::memcmp(full, parent->AbsoluteID(), parentSize) == 0
           && std::memcmp(full + parentSize, child->RelativeID(), ownSize) == 0;
}

QByteArray ItemBytes(PCUITEMID_CHILD id)
{
    return QByteArray(reinterpret_cast<const char *>(id), qsizetype(ILGetSize(id)));
}

// A folder object made without a parent hangs below the module's desktop object;
// such a node (the root, an expanded folder shortcut) keeps no parent when made anew.
bool MadeWithoutParent(const TShellFolder *folder)
{
    return folder->Parent() == nullptr || folder->Parent() == DesktopFolderObject();
}

}  // namespace

TCustomShellTreeView::TCustomShellTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);  // ShowRoot off: the root node has no button of its own
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);

    QItemSelectionModel *previous = selectionModel();
    setSelectionModel(new TShellTreeSelectionModel(model(), this));
    delete previous;

    FSystemImages = SHGetFileInfoW(QStringLiteral("C:\\"), 0, nullptr, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (FSystemImages)
        setIconSize(FSystemImages->IconSize());
    // Idle until AutoRefresh gives it a folder and a handler.
    FNotifier = new TShellChangeNotifier(this);

    connect(this, &QTreeWidget::itemExpanded, this, &TCustomShellTreeView::NodeExpanded);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &TCustomShellTreeView::NodeDoubleClicked);
    InstallCommandHooks();
}

TCustomShellTreeView::~TCustomShellTreeView()
{
    RemoveCommandHooks();
    if (auto *selection = qobject_cast<TShellTreeSelectionModel *>(selectionModel()))
        selection->Detach();
    delete std::exchange(FNotifier, nullptr);
    disconnect(FListViewGone);
    disconnect(FComboBoxGone);
    {
        const QSignalBlocker blocker(this);
        clear();
    }
}

// --- Root, object types and building ---------------------------------------------

void TCustomShellTreeView::SetRoot(const QString &root)
{
    if (SameAsciiText(root, FRoot))  // root names compare with A to Z ignoring case
        return;
    FOldRoot = FRoot;
    FRoot = root;
    ApplyRoot();
}

void TCustomShellTreeView::SetObjectTypes(TShellObjectTypes value)
{
    FObjectTypes = value;
    ApplyRoot();
}

void TCustomShellTreeView::ApplyRoot()
{
    if (FUpdating)
        return;
    {
        QScopedValueRollback<bool> updating(FUpdating, true);
        BuildRoot();
        if (FComboBox)
            FComboBox->SetRoot(FRoot);
        if (FListView)
            FListView->SetRoot(FRoot);
    }
    // The rebuild selected the root node while the linked controls were being told
    // the root instead; the notifier must not stay on a folder of the old tree.
    WatchSelectedFolder();
}

void TCustomShellTreeView::BuildRoot()
{
    if (FLoading)
        return;
    FHandleCreated = true;
    QString message;
    try {
        ResolveRoot(FRootFolder, FOldRoot, FRoot);
    } catch (const Exception &e) {
        message = e.Message();
    }
    if (FRootFolder) {
        QScopedValueRollback<bool> loading(FLoadingRoot, true);
        if (topLevelItemCount() > 0)
            ReleaseItems();
        auto node = std::make_unique<TShellTreeNode>();
        node->SetFolder(std::make_unique<TShellFolder>(nullptr, FRootFolder->AbsoluteID(), FRootFolder->ShellFolder()));
        TShellFolder *folder = node->Folder();
        node->setText(0, ItemDisplayName(DesktopIShellFolder().Get(), folder->AbsoluteID(), SHGDN_NORMAL));
        if (FUseShellImages && !FImages) {
            node->ImageIndex = SystemImageIndex(folder->AbsoluteID(), false, false);
            node->SelectedIndex = SystemImageIndex(folder->AbsoluteID(), false, true);
        }
        node->SetHasChildren(folder->IsFolder());
        TShellTreeNode *root = node.release();
        addTopLevelItem(root);
        root->setExpanded(true);
        SetSelected(root);
    }
    if (!message.isEmpty())
        throw Exception(message);
}

void TCustomShellTreeView::ReleaseItems()
{
    TUpdateLock lock(this);
    // Nothing asks CanChange while the nodes go; the node destructors free the folder
    // objects, the children's before their parent's.
    QScopedValueRollback<bool> guard(FSelectionGuard, true);
    clear();
}

void TCustomShellTreeView::ResetItems(QObject *sender)
{
    Q_UNUSED(sender);
    ReleaseItems();
}

void TCustomShellTreeView::HandleNeeded()
{
    if (!FHandleCreated && !FLoading && !FLoadingRoot)
        CreateWnd();
}

void TCustomShellTreeView::CreateWnd()
{
    if (FLoadingRoot)
        return;
    BuildRoot();
}

void TCustomShellTreeView::Loaded()
{
    FLoading = false;
    BuildRoot();
}

void TCustomShellTreeView::showEvent(QShowEvent *event)
{
    QTreeWidget::showEvent(event);
    HandleNeeded();
}

void TCustomShellTreeView::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TCustomShellTreeView::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        setUpdatesEnabled(true);
}

// --- Filling ---------------------------------------------------------------------

void TCustomShellTreeView::LoadChildNodes(TShellTreeNode *node)
{
    TWaitCursor cursor;
    const shellns::TLookScope oneLook;  // what every child asks alike (the desktop's place) is read once
    TUpdateLock lock(this);
    TShellFolder *parent = node->Folder();
    if (!parent || !parent->ShellFolder())
        return;
    ComPtr<IEnumIDList> items;
    HRESULT hr = E_FAIL;
    try {
        hr = parent->ShellFolder()->EnumObjects(nullptr, ObjectTypesToEnumFlags(FObjectTypes), items.Put());
    } catch (const std::exception &) {
        // A folder that cannot be enumerated simply gets no children.
        return;
    }
    if (hr != S_OK || !items)
        return;

    std::vector<std::unique_ptr<TShellTreeNode>> nodes;
    PITEMID_CHILD item = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK) {
        const TIDListPtr owned(item);
        auto child = std::make_unique<TShellTreeNode>();
        if (FillNewNode(child.get(), item, node))
            nodes.push_back(std::move(child));
    }
    std::vector<TShellTreeNode *> order;
    order.reserve(nodes.size());
    for (const auto &child : nodes)
        order.push_back(child.get());
    SortChildNodes(parent, order);
    // Made apart and added sorted in one go: the view takes one insertion.
    for (auto &child : nodes)
        child.release();
    node->addChildren(QList<QTreeWidgetItem *>(order.begin(), order.end()));
}

bool TCustomShellTreeView::FillNewNode(TShellTreeNode *node, PCUITEMID_CHILD id, TShellTreeNode *parentNode)
{
    TShellFolder *parentFolder = parentNode->Folder();
    const ComPtr<IShellFolder> own = BindChildFolder(parentFolder->ShellFolder(), id, nullptr);
    node->SetFolder(std::make_unique<TShellFolder>(parentFolder, id, own.Get()));
    node->ReusableOnRefresh = ReusableItem(id);
    TShellFolder *folder = node->Folder();
    node->setText(0, folder->DisplayName());
    if (FUseShellImages && !FImages) {
        node->ImageIndex = SystemImageIndex(folder->AbsoluteID(), false, false);
        node->SelectedIndex = SystemImageIndex(folder->AbsoluteID(), false, true);
    }
    if (node->SelectedIndex == 0)
        node->SelectedIndex = node->ImageIndex;
    // Every folder gets a button; the first expansion takes it from an empty one.
    node->SetHasChildren(folder->IsFolder());
    if (folder->Properties().Contains(TShellFolderProperty::fpShared))
        node->OverlayIndex = 0;
    bool canAdd = true;
    if (FOnAddFolder)
        FOnAddFolder(this, folder, canAdd);
    return canAdd;
}

// --- Expanding -------------------------------------------------------------------

void TCustomShellTreeView::NodeExpanded(QTreeWidgetItem *item)
{
    TShellTreeNode *node = Node(item);
    if (!node)
        return;
    const bool allow = CanExpand(node);
    // The view has expanded already; a refused or empty node closes again.
    if (!allow || node->childCount() == 0)
        node->setExpanded(false);
}

void TCustomShellTreeView::NodeDoubleClicked(QTreeWidgetItem *item)
{
    // The view expands only nodes with a button; an item that is no folder is
    // opened through the same hook a double click on it runs.
    TShellTreeNode *node = Node(item);
    if (node && !node->HasChildren() && node->childCount() == 0 && node->Folder() && !node->Folder()->IsFolder())
        CanExpand(node);
}

bool TCustomShellTreeView::CanExpand(TShellTreeNode *node)
{
    bool allow = true;
    if (FOnExpanding)
        FOnExpanding(this, node, allow);
    if (allow) {
        TShellFolder *folder = node->Folder();
        PIDLIST_ABSOLUTE target = nullptr;
        // Only an unfilled node follows its shortcut: the nodes below a filled one
        // name its folder object as their parent.
        if (folder && node->childCount() == 0 && folder->IsLink() && FolderShortcutTarget(folder->PathName(), target)) {
            const TIDListPtr owned(target);
            const ComPtr<IShellFolder> own = BindChildFolder(DesktopIShellFolder().Get(), target, nullptr);
            // The node keeps its text and icons; from now on it is the target folder.
            node->SetFolder(std::make_unique<TShellFolder>(nullptr, target, own.Get()));
            LoadChildNodes(node);
        } else if (folder && folder->IsFolder()) {
            if (node->HasChildren() && node->childCount() == 0)
                LoadChildNodes(node);
        } else if (folder) {
            const QString path = folder->PathName();
            ShellExecuteW(static_cast<HWND>(this), QString(), path, QString(), ExtractFilePath(path), SW_HIDE);
        }
    }
    node->SetHasChildren(node->childCount() > 0);
    return allow;
}

// --- Finding and navigating ------------------------------------------------------

TShellTreeNode *TCustomShellTreeView::FindFolderNode(PCIDLIST_ABSOLUTE id, QTreeWidgetItem *start) const
{
    if (!start || !id)
        return nullptr;
    // Depth first from start, within start's subtree.
    TSameIDListTarget target(id);
    std::vector<QTreeWidgetItem *> pending{start};
    while (!pending.empty()) {
        QTreeWidgetItem *item = pending.back();
        pending.pop_back();
        TShellTreeNode *node = Node(item);
        if (node && node->Folder() && target.Matches(node->Folder()->AbsoluteID()))
            return node;
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.push_back(item->child(i));
    }
    return nullptr;
}

QString TCustomShellTreeView::Path() const
{
    const_cast<TCustomShellTreeView *>(this)->HandleNeeded();
    TShellFolder *folder = SelectedFolder();
    return folder ? folder->PathName() : QString();
}

void TCustomShellTreeView::SetPath(const QString &path)
{
    HandleNeeded();
    if (TShellTreeNode *selected = Selected())
        Refresh(selected);
    PIDLIST_RELATIVE list = nullptr;
    ULONG eaten = 0;
    const HRESULT hr = DesktopIShellFolder()->ParseDisplayName(nullptr, nullptr, path, &eaten, &list, nullptr);
    const TIDListPtr owned(list);
    if (hr != S_OK || !owned)
        throw EInvalidPath(FormatMessage(QStringLiteral("Fehler beim Festlegen des Pfades: \"%s\""), {path}));
    NavigateToID(owned.get());
}

void TCustomShellTreeView::NavigateToID(PCIDLIST_ABSOLUTE id)
{
    if (FUpdating || FLoading || !id)
        return;
    HandleNeeded();
    if (TShellFolder *selected = SelectedFolder(); selected && SameIDList(selected->AbsoluteID(), id))
        return;
    QScopedValueRollback<bool> updating(FUpdating, true);
    TUpdateLock lock(this);
    const TIDListListPtr prefixes(AncestorIDLists(id));
    QTreeWidgetItem *node = topLevelItem(0);
    for (int i = 0; i < prefixes->Count(); ++i) {
        // An ancestor of the root, or a folder not enumerated, is skipped.
        if (TShellTreeNode *found = FindFolderNode(static_cast<PCIDLIST_ABSOLUTE>(prefixes->Items(i)), node)) {
            node = found;
            node->setExpanded(true);
        }
    }
    TShellTreeNode *target = FindFolderNode(id, node);
    SetSelected(target);
    if (target && Selected() == target) {
        if (FListView)
            FListView->FollowFolder(target->Folder()->AbsoluteID());
        if (FComboBox)
            FComboBox->FollowFolder(target->Folder()->AbsoluteID());
    }
    // The selection moved with FUpdating set, so CanChange left the notifier behind;
    // without this a folder reached by Path or from the list never shows new files.
    WatchSelectedFolder();
}

// --- Refreshing ------------------------------------------------------------------

namespace {

// A copy of the absolute list of a node's folder, which outlives the node; none for none.
PIDLIST_ABSOLUTE CopyOfFolderID(const TShellTreeNode *node)
{
    return node && node->Folder() ? CloneIDList(node->Folder()->AbsoluteID()) : nullptr;
}

}  // namespace

void TCustomShellTreeView::Refresh(QTreeWidgetItem *item)
{
    TShellTreeNode *node = Node(item);
    if (!node || !node->Folder() || !node->Folder()->ShellFolder())
        return;
    // A handler of OnExpanding sees every node expanded anew, as the rebuild does.
    if (FOnExpanding || !RefreshInPlace(node))
        RebuildNode(node);
}

// What a refresh found below one node: its children in their new order, kept from
// before or made anew, and the old ones that go.
struct TCustomShellTreeView::TChildUpdate {
    TShellTreeNode *Node = nullptr;
    std::vector<TShellTreeNode *> Order;
    std::vector<bool> Kept;  // per entry of Order
    std::vector<std::unique_ptr<TShellTreeNode>> Made;
    std::vector<QTreeWidgetItem *> Gone;
};

// Reads the folder below node again and changes only the child nodes whose items
// came, went or changed, with what a rebuild would show; a folder of 10,000 items
// then costs its listing, not 10,000 nodes made anew. False, the tree untouched,
// where the rebuild must run (an expanded child that goes or changes, an order that
// is no longer the old one).
bool TCustomShellTreeView::RefreshInPlace(TShellTreeNode *node)
{
    const TShellTreeNode *top = TopItem();
    const TIDListPtr topID(CopyOfFolderID(top));
    const TShellTreeNode *selected = Selected();
    const TIDListPtr selID(CopyOfFolderID(selected));

    TUpdateLock lock(this);
    TWaitCursor cursor;
    const shellns::TLookScope oneLook;  // what every child asks alike (the desktop's place) is read once

    // Everything that can fail (listing, new nodes, OnAddFolder) runs before the tree
    // changes, so that a failure leaves it as it was.
    std::vector<std::unique_ptr<TChildUpdate>> plans;
    if (!PlanChildUpdate(node, plans))
        return false;

    bool selectedGone = false;
    bool topGone = false;
    for (const auto &plan : plans)
        ApplyChildUpdate(*plan, selected, top, selectedGone, topGone);

    // The refreshed node's own look, as it would be made anew.
    TShellFolder *folder = node->Folder();
    if (!MadeWithoutParent(folder) || !node->parent()) {
        node->ImageIndex = SystemImageIndex(folder->AbsoluteID(), false, false);
        node->SelectedIndex = SystemImageIndex(folder->AbsoluteID(), false, true);
        node->setText(0, folder->DisplayName());
    }
    node->SetHasChildren(folder->IsFolder());
    // Expanded nodes show a button exactly while they have children.
    for (const auto &plan : plans) {
        if (plan->Node != node || plan->Node->isExpanded())
            plan->Node->SetHasChildren(plan->Node->childCount() > 0);
        if (plan->Node->childCount() == 0 && plan->Node->isExpanded())
            plan->Node->setExpanded(false);
    }

    if (selID) {
        if (!selectedGone && selected && selected == Selected())
            SetSelected(const_cast<TShellTreeNode *>(selected));
        else
            SetSelected(FindFolderNode(selID.get(), topLevelItem(0)));
    }
    if (topID && !topGone && top)
        SetTopItem(const_cast<TShellTreeNode *>(top));
    else if (topID) {
        if (TShellTreeNode *found = FindFolderNode(topID.get(), topLevelItem(0)))
            SetTopItem(found);
    }
    return true;
}

bool TCustomShellTreeView::PlanChildUpdate(TShellTreeNode *node, std::vector<std::unique_ptr<TChildUpdate>> &plans)
{
    auto owned = std::make_unique<TChildUpdate>();
    TChildUpdate &plan = *owned;
    plan.Node = node;
    plans.push_back(std::move(owned));
    TShellFolder *parent = node->Folder();

    // The children that may stay, by the bytes of their identifiers.
    QHash<QByteArray, TShellTreeNode *> reusable;
    reusable.reserve(node->childCount());
    for (int i = 0; i < node->childCount(); ++i) {
        TShellTreeNode *child = Node(node->child(i));
        // A followed folder shortcut no longer holds its identifier in this folder, and
        // below a renamed folder the children's lists still name the old place.
        if (child && child->ReusableOnRefresh && child->Folder() && child->Folder()->Parent() == parent
            && ListedBelow(child->Folder(), parent))
            reusable.insert(ItemBytes(child->Folder()->RelativeID()), child);
    }

    std::vector<TShellTreeNode *> kept;
    if (parent && parent->ShellFolder()) {
        ComPtr<IEnumIDList> items;
        HRESULT hr = E_FAIL;
        try {
            hr = parent->ShellFolder()->EnumObjects(nullptr, ObjectTypesToEnumFlags(FObjectTypes), items.Put());
        } catch (const std::exception &) {
            hr = E_FAIL;  // a folder that cannot be listed has no children
        }
        PITEMID_CHILD item = nullptr;
        ULONG fetched = 0;
        while (hr == S_OK && items && items->Next(1, &item, &fetched) == S_OK) {
            const TIDListPtr ownedItem(item);
            const auto found = reusable.find(ItemBytes(item));
            if (found != reusable.end() && found.value()) {
                TShellTreeNode *child = std::exchange(found.value(), nullptr);
                bool canAdd = true;
                if (FOnAddFolder)
                    FOnAddFolder(this, child->Folder(), canAdd);
                if (canAdd) {
                    plan.Order.push_back(child);
                    kept.push_back(child);
                }
                continue;
            }
            auto made = std::make_unique<TShellTreeNode>();
            if (FillNewNode(made.get(), item, node)) {
                plan.Order.push_back(made.get());
                plan.Made.push_back(std::move(made));
            }
        }
    }
    // The kept nodes in their order (sorted when they were added), then the new ones.
    const QSet<const TShellTreeNode *> keptSet(kept.begin(), kept.end());
    plan.Order.clear();
    for (int i = 0; i < node->childCount(); ++i) {
        if (TShellTreeNode *child = Node(node->child(i)); child && keptSet.contains(child))
            plan.Order.push_back(child);
    }
    for (const auto &made : plan.Made)
        plan.Order.push_back(made.get());
    if (!plan.Order.empty())
        SortChildNodes(parent, plan.Order);

    // The kept nodes must keep their order among themselves: they are not moved.
    plan.Kept.reserve(plan.Order.size());
    int next = 0;
    for (TShellTreeNode *entry : plan.Order) {
        const bool isKept = keptSet.contains(entry);
        plan.Kept.push_back(isKept);
        if (!isKept)
            continue;
        while (next < node->childCount() && node->child(next) != entry)
            ++next;
        if (next == node->childCount())
            return false;
        ++next;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem *child = node->child(i);
        if (keptSet.contains(Node(child)))
            continue;
        // A rebuild would expand the item's new node again.
        if (child->isExpanded() && child->childCount() > 0)
            return false;
        plan.Gone.push_back(child);
    }
    for (TShellTreeNode *child : kept) {
        if (child->isExpanded() && !PlanChildUpdate(child, plans))
            return false;
    }
    return true;
}

void TCustomShellTreeView::ApplyChildUpdate(TChildUpdate &plan, const TShellTreeNode *selected,
                                            const TShellTreeNode *top, bool &selectedGone, bool &topGone)
{
    TShellTreeNode *node = plan.Node;
    const auto drop = [&](QTreeWidgetItem *item) {
        if (Contains(item, selected))
            selectedGone = true;
        if (Contains(item, top))
            topGone = true;
        // The current node must not wander to a neighbour of the deleted one.
        if (Contains(item, currentItem()))
            SelectGuarded(node);
        QScopedValueRollback<bool> guard(FSelectionGuard, true);
        delete item;
    };
    for (QTreeWidgetItem *gone : plan.Gone)
        drop(gone);

    // The new nodes into their places, runs of them in one insertion each.
    std::size_t i = 0;
    while (i < plan.Order.size()) {
        if (plan.Kept[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < plan.Order.size() && !plan.Kept[end])
            ++end;
        node->insertChildren(int(i), QList<QTreeWidgetItem *>(plan.Order.begin() + i, plan.Order.begin() + end));
        i = end;
    }
    for (auto &made : plan.Made)
        made.release();
    plan.Made.clear();

    // A kept node that is not expanded is read again on its next expansion, with its
    // button back if an empty expansion took it.
    for (std::size_t k = 0; k < plan.Order.size(); ++k) {
        TShellTreeNode *child = plan.Order[k];
        if (!plan.Kept[k] || child->isExpanded())
            continue;
        if (child->childCount() > 0) {
            if (selected != child && Contains(child, selected))
                selectedGone = true;
            if (top != child && Contains(child, top))
                topGone = true;
            if (currentItem() != child && Contains(child, currentItem()))
                SelectGuarded(node);
            QScopedValueRollback<bool> guard(FSelectionGuard, true);
            qDeleteAll(child->takeChildren());
            child->SetHasChildren(child->Folder()->IsFolder());
        } else if (!child->HasChildren()) {
            child->SetHasChildren(child->Folder()->IsFolder());
        }
    }
}

// The refresh that makes the node and every expanded node below it anew.
void TCustomShellTreeView::RebuildNode(TShellTreeNode *node)
{
    TShellFolder *old = node->Folder();

    const TShellTreeNode *top = TopItem();
    const TIDListPtr topID(CopyOfFolderID(top));
    const TShellTreeNode *selected = Selected();
    const TIDListPtr selID(CopyOfFolderID(selected));

    TUpdateLock lock(this);
    TWaitCursor cursor;
    const shellns::TLookScope oneLook;  // what every child asks alike (the desktop's place) is read once

    // The new node takes the old one's place; a node made without a parent (an
    // expanded folder shortcut) stays without one, or its list would be joined twice.
    auto *newNode = new TShellTreeNode;
    QTreeWidgetItem *parentItem = node->parent();
    TShellTreeNode *parentNode = Node(parentItem);
    TShellFolder *parentFolder = MadeWithoutParent(old) || !parentNode ? nullptr : parentNode->Folder();
    if (parentItem)
        parentItem->insertChild(parentItem->indexOfChild(node), newNode);
    else
        insertTopLevelItem(indexOfTopLevelItem(node), newNode);
    // Until the swap below, a failure takes the half-made node away again.
    auto dropNewNode = qScopeGuard([this, newNode] {
        QScopedValueRollback<bool> guard(FSelectionGuard, true);
        delete newNode;
    });
    newNode->SetFolder(std::make_unique<TShellFolder>(parentFolder, old->RelativeID(), old->ShellFolder()));
    TShellFolder *folder = newNode->Folder();

    LoadChildNodes(newNode);

    if (parentFolder || !parentItem) {
        newNode->ImageIndex = SystemImageIndex(folder->AbsoluteID(), false, false);
        newNode->SelectedIndex = SystemImageIndex(folder->AbsoluteID(), false, true);
        newNode->setText(0, folder->DisplayName());
    } else {
        // A folder shortcut is still shown with its own name and icon.
        newNode->ImageIndex = node->ImageIndex;
        newNode->SelectedIndex = node->SelectedIndex;
        newNode->OverlayIndex = node->OverlayIndex;
        newNode->setText(0, node->text(0));
    }
    newNode->SetHasChildren(folder->IsFolder());

    // Depth first, so that a parent is expanded (and filled) before its children
    // are looked up.
    std::vector<QTreeWidgetItem *> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem *oldItem = pending.back();
        pending.pop_back();
        TShellTreeNode *oldNode = Node(oldItem);
        if (oldNode && oldNode->Folder() && oldNode->isExpanded()) {
            if (TShellTreeNode *found = FindFolderNode(oldNode->Folder()->AbsoluteID(), newNode))
                found->setExpanded(true);
        }
        for (int i = oldItem->childCount() - 1; i >= 0; --i)
            pending.push_back(oldItem->child(i));
    }

    dropNewNode.dismiss();
    {
        // The current node must not wander to a neighbour of the deleted one.
        QTreeWidgetItem *current = currentItem();
        for (QTreeWidgetItem *p = current; p; p = p->parent()) {
            if (p == node) {
                SelectGuarded(newNode);
                break;
            }
        }
        QScopedValueRollback<bool> guard(FSelectionGuard, true);
        delete node;
    }

    if (selID)
        SetSelected(FindFolderNode(selID.get(), topLevelItem(0)));
    if (topID) {
        if (TShellTreeNode *found = FindFolderNode(topID.get(), topLevelItem(0)))
            SetTopItem(found);
    }
}

// --- Selection -------------------------------------------------------------------

TShellTreeNode *TCustomShellTreeView::Selected() const
{
    return Node(currentItem());
}

TShellFolder *TCustomShellTreeView::SelectedFolder() const
{
    const_cast<TCustomShellTreeView *>(this)->HandleNeeded();
    TShellTreeNode *node = Selected();
    return node ? node->Folder() : nullptr;
}

void TCustomShellTreeView::SetSelected(QTreeWidgetItem *node)
{
    if (node)
        setCurrentItem(node);
    else if (currentItem())
        setCurrentItem(nullptr);
}

void TCustomShellTreeView::SelectGuarded(QTreeWidgetItem *node)
{
    QScopedValueRollback<bool> guard(FSelectionGuard, true);
    setCurrentItem(node);
}

bool TCustomShellTreeView::CanChange(TShellTreeNode *node)
{
    bool allowed = true;
    if (FOnChanging)
        FOnChanging(this, node, allowed);
    if (allowed && !FUpdating && node) {
        TShellFolder *folder = node->Folder();
        const bool keep = FAutoRefresh;
        SetAutoRefresh(false);
        if (folder && !folder->IsFolder())
            folder = folder->Parent();
        if (folder) {
            QScopedValueRollback<bool> updating(FUpdating, true);
            if (FComboBox)
                FComboBox->FollowFolder(folder->AbsoluteID());
            if (FListView)
                FListView->FollowFolder(folder->AbsoluteID());
        }
        FNodeToMonitor = node;
        auto clear = qScopeGuard([this] { FNodeToMonitor = nullptr; });
        SetAutoRefresh(keep);
    }
    return allowed;
}

TShellTreeNode *TCustomShellTreeView::TopItem() const
{
    if (TShellTreeNode *node = Node(itemAt(QPoint(1, 1))))
        return node;
    return Node(topLevelItem(0));
}

void TCustomShellTreeView::SetTopItem(QTreeWidgetItem *node)
{
    if (node)
        scrollToItem(node, QAbstractItemView::PositionAtTop);
}

TShellFolder *TCustomShellTreeView::Folders(int index) const
{
    const_cast<TCustomShellTreeView *>(this)->HandleNeeded();
    if (index < 0)
        return nullptr;
    for (QTreeWidgetItemIterator it(const_cast<TCustomShellTreeView *>(this)); *it; ++it) {
        if (index-- == 0) {
            TShellTreeNode *node = Node(*it);
            return node ? node->Folder() : nullptr;
        }
    }
    return nullptr;
}

int TCustomShellTreeView::NodeCount() const
{
    const_cast<TCustomShellTreeView *>(this)->HandleNeeded();
    int count = 0;
    for (QTreeWidgetItemIterator it(const_cast<TCustomShellTreeView *>(this)); *it; ++it)
        ++count;
    return count;
}

void TCustomShellTreeView::mousePressEvent(QMouseEvent *event)
{
    // Without right-click selection the right button leaves the selection alone.
    if (event->button() == Qt::RightButton && !FRightClickSelect) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// --- Automatic refresh -----------------------------------------------------------

void TCustomShellTreeView::SetAutoRefresh(bool value)
{
    FAutoRefresh = value;
    if (FLoading)
        return;
    delete std::exchange(FNotifier, nullptr);
    if (!value)
        return;
    FNotifier = new TShellChangeNotifier(this);
    FNotifier->SetWatchSubTree(false);
    QString root;
    if (FNodeToMonitor && FNodeToMonitor->Folder())
        root = FNodeToMonitor->Folder()->PathName();
    else if (FRootFolder)
        root = FRootFolder->PathName();
    // A tree whose root was never built has no folder to watch: the notifier stays idle.
    if (root.isEmpty())
        return;
    FNotifier->SetRoot(root);
    // Refreshing moves the selection, which replaces the notifier.
    FNotifier->SetOnChange(DeferredChangeHandler(this, [this] {
        if (FAutoRefresh)
            WatchedFolderChanged();
    }));
}

// Re-creates the notifier on the selected node's folder when automatic refresh is on.
void TCustomShellTreeView::WatchSelectedFolder()
{
    if (!FAutoRefresh || FLoading || !Selected())
        return;
    FNodeToMonitor = Selected();
    auto clear = qScopeGuard([this] { FNodeToMonitor = nullptr; });
    SetAutoRefresh(true);
}

void TCustomShellTreeView::WatchedFolderChanged()
{
    TShellTreeNode *node = Selected();
    if (!node)
        return;
    // The folder shown was deleted or moved away: show the nearest folder above that
    // still exists, as a file manager does; selecting it re-points the notifier and
    // the linked list. A folder made again before this runs is simply read again.
    // (A vanished item has no attributes to ask: its path tells.)
    const auto vanished = [](const TShellTreeNode *n) {
        const QString path = n->Folder() ? n->Folder()->PathName() : QString();
        return kernel::ParseWindowsPath(path) && !kernel::DirectoryExists(path);
    };
    TShellTreeNode *existing = node;
    while (existing && vanished(existing))
        existing = Node(existing->parent());
    if (existing && existing != node) {
        SetSelected(existing);
        Refresh(existing);
        return;
    }
    Refresh(node);
    // The watched folder's files changed too: a linked list showing that folder
    // would otherwise go on showing what it read before.
    TShellFolder *shown = SelectedFolder();
    if (shown && !shown->IsFolder())
        shown = shown->Parent();
    if (FListView && shown && FListView->RootFolder()
        && SameIDList(FListView->RootFolder()->AbsoluteID(), shown->AbsoluteID()))
        FListView->Refresh();
}

// --- Images ----------------------------------------------------------------------

void TCustomShellTreeView::SetUseShellImages(bool value)
{
    FUseShellImages = value;
    viewport()->update();
}

void TCustomShellTreeView::SetImages(const QList<QIcon> &images)
{
    FImages = images;
    viewport()->update();
}

void TCustomShellTreeView::ClearImages()
{
    FImages.reset();
    viewport()->update();
}

void TCustomShellTreeView::GetImageIndex(TShellTreeNode *node)
{
    if (FImages && FOnGetImageIndex)
        FOnGetImageIndex(this, node);
}

void TCustomShellTreeView::GetSelectedIndex(TShellTreeNode *node)
{
    if (FImages && FOnGetSelectedIndex)
        FOnGetSelectedIndex(this, node);
}

QIcon TCustomShellTreeView::NodeIcon(TShellTreeNode *node)
{
    const bool selected = node->isSelected();
    if (FImages) {
        if (selected)
            GetSelectedIndex(node);
        else
            GetImageIndex(node);
        const int index = selected ? node->SelectedIndex : node->ImageIndex;
        return index >= 0 && index < FImages->size() ? FImages->at(index) : QIcon();
    }
    if (!FUseShellImages || !FSystemImages)
        return QIcon();
    const int index = selected ? node->SelectedIndex : node->ImageIndex;
    if (index < 0)
        return QIcon();
    if (node->OverlayIndex != 0)
        return FSystemImages->Icon(index);
    // Overlay 0 is the list's first overlay, the hand of a shared item.
    auto cached = FSharedIcons.constFind(index);
    if (cached != FSharedIcons.constEnd())
        return *cached;
    QPixmap picture = FSystemImages->Pixmap(index);
    const QPixmap overlay = FSystemImages->Overlay(OVERLAY_SHARE);
    if (!picture.isNull() && !overlay.isNull()) {
        QPainter painter(&picture);
        painter.drawPixmap(picture.rect(), overlay);
    }
    const QIcon icon(picture);
    FSharedIcons.insert(index, icon);
    return icon;
}

// --- Linking ---------------------------------------------------------------------

void TCustomShellTreeView::SetShellListView(TCustomShellListView *v)
{
    LinkShellControl(FListView, FListViewGone, v, this, FRoot, &TCustomShellListView::SetShellTreeView);
}

void TCustomShellTreeView::SetShellComboBox(TCustomShellComboBox *c)
{
    LinkShellControl(FComboBox, FComboBoxGone, c, this, FRoot, &TCustomShellComboBox::SetShellTreeView);
}
