#pragma once
// The shell tree view: the shell namespace below a root item as a tree of folders,
// filled lazily on first expansion, linkable to a shell list view and a shell combo
// box, refreshing itself through a change notifier when asked to. GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include "platform/framework/Menus.h"
#include "platform/shell/PopupMenu.h"

#include "platform/shell/ShellImages.h"
#include "platform/shell/ShlObj.h"
#include "ShellContextMenu.h"
#include "ShellTreeViewNode.h"
#include "ShellTypes.h"

class TShellFolder;
class TCustomShellListView;
class TCustomShellComboBox;
class TShellChangeNotifier;

class TCustomShellTreeView : public QTreeWidget, public TShellCommandVerbComponent {
    Q_OBJECT
public:
    // Filter of the items a fill adds: clearing CanAdd drops the item's node.
    using TAddFolderEvent = std::function<void(TCustomShellTreeView *Sender, TShellFolder *AFolder, bool &CanAdd)>;
    // Before a node expands; clearing AllowExpansion refuses it.
    using TExpandingEvent =
        std::function<void(TCustomShellTreeView *Sender, TShellTreeNode *Node, bool &AllowExpansion)>;
    // Before the selection moves to Node (none: to no node); clearing AllowChange refuses it.
    using TChangingEvent = std::function<void(TCustomShellTreeView *Sender, TShellTreeNode *Node, bool &AllowChange)>;
    // Asked, while Images is assigned, for the image (or selected image) index of
    // Node before it is drawn; the handler sets Node->ImageIndex (SelectedIndex).
    using TGetImageEvent = std::function<void(TCustomShellTreeView *Sender, TShellTreeNode *Node)>;
    // When a label edit ends with a new text S, before the item is renamed to it; the
    // handler may change S.
    using TEditedEvent = std::function<void(TCustomShellTreeView *Sender, TShellTreeNode *Node, QString &S)>;

    // Takes the system image list of small icons and makes an idle notifier; no node
    // exists until the root is built (first shown, a Root or ObjectTypes change, or
    // the first call that needs the nodes). Needs a live TShellCtrlsModule.
    explicit TCustomShellTreeView(QWidget *parent = nullptr);
    // Frees the notifier, every node's folder object and the root folder object.
    ~TCustomShellTreeView() override;

    // The root setting: a root name ("rfDesktop", ...) or a path. Setting a text that
    // differs only in the case of A to Z does nothing; otherwise the tree is rebuilt.
    // A setting that cannot be resolved is put back to the previous one, the tree is
    // rebuilt at that root (or stays empty), and Exception "Fehler beim Festlegen des
    // Pfades: "%s"" with the rejected setting is raised.
    QString Root() const { return FRoot; }
    void SetRoot(const QString &root);
    // Which items are enumerated; setting it always rebuilds the tree (raises as SetRoot).
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    virtual void SetObjectTypes(TShellObjectTypes value);

    // The selected node's path; empty when no node is selected.
    QString Path() const;
    // Refreshes the selected node, then expands down to the item of path and selects
    // it. Raises EInvalidPath "Fehler beim Festlegen des Pfades: "%s"" when the shell
    // cannot parse path. An item that is not in the tree selects no node (no raise).
    void SetPath(const QString &path);
    // Expands down to the item of an absolute list and selects its node (none when it
    // is not in the tree), then tells the linked list view and combo box. Nothing
    // while the view itself updates or when the item is selected already. The caller
    // keeps id.
    void NavigateToID(PCIDLIST_ABSOLUTE id);
    // The first node in start's subtree (start included) whose item is id; none when
    // there is none or start is none. Nodes never filled are not searched.
    TShellTreeNode *FindFolderNode(PCIDLIST_ABSOLUTE id, QTreeWidgetItem *start) const;

    // Reads the items below node again, keeping which of them were expanded, the
    // selection (none when the selected item vanished) and the first visible node.
    // Nothing for none or a node whose item is no folder.
    void Refresh(QTreeWidgetItem *node);

    // Watches the selected node's folder and refreshes that node on each change.
    bool AutoRefresh() const { return FAutoRefresh; }
    void SetAutoRefresh(bool value);
    // The shell context menu of the selected node on a right click, unless the view
    // has a popup menu of its own.
    bool AutoContextMenus() const { return FAutoContext; }
    void SetAutoContextMenus(bool value) { FAutoContext = value; }
    // The view's own popup menu (not owned; forgotten when it is destroyed), shown on a
    // right click in place of the shell's.
    TMenuItem *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TMenuItem *menu);
    // Whether a right click selects the node under the pointer.
    bool RightClickSelect() const { return FRightClickSelect; }
    void SetRightClickSelect(bool value) { FRightClickSelect = value; }
    // Icons from the system image list; set before the nodes are made (later nodes
    // get their indexes from it). Images, when assigned, takes precedence.
    bool UseShellImages() const { return FUseShellImages; }
    void SetUseShellImages(bool value);
    // An image list of the caller's own; the node indexes then come from
    // OnGetImageIndex / OnGetSelectedIndex.
    bool HasImages() const { return FImages.has_value(); }
    QList<QIcon> Images() const { return FImages.value_or(QList<QIcon>()); }
    void SetImages(const QList<QIcon> &images);
    void ClearImages();

    // Links: plain pointers, cleared when the other control is destroyed. Linking
    // passes this view's root on and sets the other control's link back to this view.
    TCustomShellListView *ShellListView() const { return FListView; }
    void SetShellListView(TCustomShellListView *v);
    TCustomShellComboBox *ShellComboBox() const { return FComboBox; }
    void SetShellComboBox(TCustomShellComboBox *c);

    const TAddFolderEvent &OnAddFolder() const { return FOnAddFolder; }
    void SetOnAddFolder(TAddFolderEvent handler) { FOnAddFolder = std::move(handler); }
    void SetOnExpanding(TExpandingEvent handler) { FOnExpanding = std::move(handler); }
    void SetOnChanging(TChangingEvent handler) { FOnChanging = std::move(handler); }
    void SetOnGetImageIndex(TGetImageEvent handler) { FOnGetImageIndex = std::move(handler); }
    void SetOnGetSelectedIndex(TGetImageEvent handler) { FOnGetSelectedIndex = std::move(handler); }
    void SetOnEdited(TEditedEvent handler) { FOnEdited = std::move(handler); }

    // Commands chosen in the shell menu this view showed: "rename" edits the selected
    // node's label instead of the shell; around "open" the process's current directory
    // is the selected item's parent folder; a "delete" that succeeded removes the
    // node, a "paste" reads it again.
    void ExecuteCommand(const QString &Verb, bool &Handled) override;
    void CommandCompleted(const QString &Verb, bool Succeeded) override;

    // The selected node's folder object (borrowed), or none.
    TShellFolder *SelectedFolder() const;
    // The selected node, or none; selecting asks CanChange as a user's click does.
    TShellTreeNode *Selected() const;
    void SetSelected(QTreeWidgetItem *node);
    // The first node in view; setting it scrolls node to the top.
    TShellTreeNode *TopItem() const;
    void SetTopItem(QTreeWidgetItem *node);
    // The folder object of the node at Index in depth-first order; none outside.
    TShellFolder *Folders(int index) const;
    int NodeCount() const;

    // Clears all nodes as ReleaseItems does; the argument is ignored.
    virtual void ResetItems(QObject *sender);

    // Bracket setting several properties, as loading from a form does: until
    // Loaded, nothing is built and the notifier waits; Loaded builds the root and
    // selects it. Loaded raises as SetRoot does.
    void BeginLoading() { FLoading = true; }
    virtual void Loaded();
    bool IsLoading() const { return FLoading; }

    // Nested brackets around bulk changes: the control redraws once at the end.
    void BeginUpdate();
    void EndUpdate();

    // The tree node of an item of this view, or none.
    static TShellTreeNode *Node(QTreeWidgetItem *item) { return dynamic_cast<TShellTreeNode *>(item); }

protected:
    // Before a node expands: fills it on first expansion (a folder shortcut with its
    // target's items), opens a non-folder item, and shows the expand button exactly
    // when the node has children. Returns whether the expansion is allowed.
    virtual bool CanExpand(TShellTreeNode *node);
    // Before the selection moves to node: tells the linked controls and re-points the
    // notifier to the node's folder. Returns whether the move is allowed.
    virtual bool CanChange(TShellTreeNode *node);
    // Builds the root, as the first creation of the native window does.
    virtual void CreateWnd();
    // Fire OnGetImageIndex / OnGetSelectedIndex while Images is assigned.
    virtual void GetImageIndex(TShellTreeNode *node);
    virtual void GetSelectedIndex(TShellTreeNode *node);

    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

    // A right click (MousePos in the view's coordinates): the shell menu of the
    // selected node, or the view's popup menu. Sets Handled when the shell's was asked.
    virtual void DoContextPopup(const QPoint &MousePos, bool &Handled);
    // A label edit ended on Item; NewText none when it was cancelled. Renames the
    // node's item (OnEdited first); a refused name raises as TShellFolder::Rename, the
    // node keeping its text.
    virtual void Edit(QTreeWidgetItem *Item, const QString *NewText);
    // The messages sent to this view's window: those of the shell menu's sub-menus go
    // to ActiveContextMenu2.
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    void contextMenuEvent(QContextMenuEvent *event) override;
    // F2 edits the selected node's label.
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TShellTreeNode;
    friend class TShellTreeSelectionModel;

    void HandleNeeded();
    void BuildRoot();
    void ApplyRoot();
    void ReleaseItems();
    void LoadChildNodes(TShellTreeNode *node);
    struct TChildUpdate;
    bool RefreshInPlace(TShellTreeNode *node);
    bool PlanChildUpdate(TShellTreeNode *node, std::vector<std::unique_ptr<TChildUpdate>> &plans);
    void ApplyChildUpdate(TChildUpdate &plan, const TShellTreeNode *selected, const TShellTreeNode *top,
                          bool &selectedGone, bool &topGone);
    void RebuildNode(TShellTreeNode *node);
    bool FillNewNode(TShellTreeNode *node, PCUITEMID_CHILD id, TShellTreeNode *parentNode);
    void NodeExpanded(QTreeWidgetItem *item);
    void NodeDoubleClicked(QTreeWidgetItem *item);
    void SelectGuarded(QTreeWidgetItem *node);
    void WatchSelectedFolder();
    void WatchedFolderChanged();
    QIcon NodeIcon(TShellTreeNode *node);
    void InstallCommandHooks();
    void RemoveCommandHooks();
    void BeginLabelEdit(TShellTreeNode *node);
    void NodeRenamed(TShellTreeNode *node);

    TRoot FRoot = QStringLiteral("rfDesktop");
    TRoot FOldRoot;
    std::unique_ptr<TShellFolder> FRootFolder;
    TShellObjectTypes FObjectTypes{TShellObjectType::otFolders};
    HIMAGELIST FSystemImages = nullptr;  // the process-wide small list; not owned
    bool FLoadingRoot = false;
    bool FAutoContext = true;
    bool FUpdating = false;
    TCustomShellComboBox *FComboBox = nullptr;  // not owned
    TCustomShellListView *FListView = nullptr;  // not owned
    QMetaObject::Connection FComboBoxGone;      // clears FComboBox when it is destroyed
    QMetaObject::Connection FListViewGone;
    bool FAutoRefresh = false;
    bool FUseShellImages = true;
    TShellChangeNotifier *FNotifier = nullptr;  // a child of this view
    TAddFolderEvent FOnAddFolder;
    TExpandingEvent FOnExpanding;
    TChangingEvent FOnChanging;
    TGetImageEvent FOnGetImageIndex;
    TGetImageEvent FOnGetSelectedIndex;
    TShellTreeNode *FNodeToMonitor = nullptr;
    QPointer<TMenuItem> FPopupMenu;
    TEditedEvent FOnEdited;
    QString FSavePath;  // the current directory before "open"

    std::optional<QList<QIcon>> FImages;
    QHash<int, QIcon> FSharedIcons;  // system icons with the shared overlay, by index
    bool FRightClickSelect = true;
    bool FLoading = false;
    bool FHandleCreated = false;
    bool FSelectionGuard = false;  // moves of the current node that ask nobody
    int FUpdateCount = 0;
};

// The published shell tree view: the same control with its properties published.
class TShellTreeView : public TCustomShellTreeView {
    Q_OBJECT
    Q_PROPERTY(QString Root READ Root WRITE SetRoot)
    Q_PROPERTY(bool AutoRefresh READ AutoRefresh WRITE SetAutoRefresh)
    Q_PROPERTY(bool AutoContextMenus READ AutoContextMenus WRITE SetAutoContextMenus)
    Q_PROPERTY(bool UseShellImages READ UseShellImages WRITE SetUseShellImages)
    Q_PROPERTY(bool RightClickSelect READ RightClickSelect WRITE SetRightClickSelect)
public:
    using TCustomShellTreeView::TCustomShellTreeView;
};
