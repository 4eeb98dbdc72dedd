#pragma once
// The shell list view: the items of one shell folder in owner-data mode. The control
// holds only the number of items; name, icon and detail texts come from the view's
// own folder objects when a row is drawn. Shown as icons, small icons, a list or a
// report with one column per detail of the folder. Links to a tree view and a combo
// box so that all three show the same folder. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "platform/framework/Menus.h"
#include "platform/shell/PopupMenu.h"
#include "platform/shell/ShellImages.h"
#include "platform/shell/ShlObj.h"
#include "ShellContextMenu.h"
#include "ShellTypes.h"

class QAbstractItemView;
class QListView;
class QStackedLayout;
class QTreeView;

class TCustomShellComboBox;
class TCustomShellTreeView;
class TShellChangeNotifier;
struct TListSortKey;
class TShellFolder;
class TShellListViewModel;
template<class>
class TShellListViewItemView;

enum class TViewStyle : std::uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };

// One column of the report view: caption, alignment and width in pixels.
struct TListColumn {
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft;
    int Width = 0;
};

class TCustomShellListView : public QWidget, public TShellCommandVerbComponent {
    Q_OBJECT
public:
    // Sender is the list view; clearing CanAdd keeps AFolder out of the list (the
    // list view then frees it).
    using TAddFolderEvent = std::function<void(TCustomShellListView *Sender, TShellFolder *AFolder, bool &CanAdd)>;
    using TNotifyEvent = std::function<void(TCustomShellListView *Sender)>;
    // Key may be set to 0 to stop the key here.
    using TKeyEvent = std::function<void(TCustomShellListView *Sender, int &Key, Qt::KeyboardModifiers Shift)>;

    // No root is resolved and no item exists until the control first needs its window
    // (shown, HandleNeeded, or a setting that fills the list).
    explicit TCustomShellListView(QWidget *parent = nullptr);
    // Frees every folder object and the root folder; linked controls forget this one.
    ~TCustomShellListView() override;

    // --- Root and contents --------------------------------------------------------
    QString Root() const { return FRoot; }
    // A text equal to the current one (ignoring case) does nothing. Raises Exception
    // "Fehler beim Festlegen des Pfades: "%s"" when the setting cannot be resolved;
    // Root then reads the previous value and the shown items stay.
    void SetRoot(const QString &root);
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    // Reads the folder again even when the set is unchanged.
    void SetObjectTypes(TShellObjectTypes value);
    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);
    bool AutoRefresh() const { return FAutoRefresh; }
    // On: a change notifier watches the shown folder and runs Refresh on a change.
    void SetAutoRefresh(bool value);
    bool AutoNavigate() const { return FAutoNavigate; }
    void SetAutoNavigate(bool value) { FAutoNavigate = value; }
    // A right click with an item selected shows the shell's context menu of the item.
    bool AutoContextMenus() const { return FAutoContext; }
    void SetAutoContextMenus(bool value) { FAutoContext = value; }
    // The control's own popup menu (not owned; forgotten when it is destroyed), shown
    // on a right click when the shell's is not.
    TMenuItem *PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TMenuItem *menu);
    TViewStyle ViewStyle() const { return FViewStyle; }
    // Switching to vsReport rebuilds the columns.
    void SetViewStyle(TViewStyle value);

    // The folder whose items are shown (owned by the list view); none before the
    // first resolution.
    TShellFolder *RootFolder() const { return FRootFolder.get(); }
    int FolderCount() const { return FFolders.Count(); }
    // The folder object of item Index (owned by the list view); EListError outside the list.
    TShellFolder *Folders(int Index) const { return FFolders.Folders(Index); }
    // The folder object of the selected item (owned by the list view), or none.
    TShellFolder *SelectedFolder() const;
    // Index of the selected item, -1 when none is. Setting -1 or an index outside the
    // items clears the selection.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    // The number of items the control shows.
    int ItemCount() const;

    // Reads the shown folder again and selects the item at the old position when the
    // new list still reaches it. Nothing before any folder is shown.
    void Refresh();
    // Shows the parent of the shown folder; nothing at the desktop.
    void Back();
    // Shows the folder of an absolute list (the caller keeps it); nothing when it is
    // shown already. Root keeps its text.
    void NavigateToID(PCIDLIST_ABSOLUTE ID);
    // As NavigateToID; the entry the linked controls call.
    void FollowFolder(PCIDLIST_ABSOLUTE id);

    // --- Links --------------------------------------------------------------------
    TCustomShellTreeView *ShellTreeView() const { return FTreeView; }
    // The tree takes this list's Root and links back; none unlinks.
    void SetShellTreeView(TCustomShellTreeView *t);
    TCustomShellComboBox *ShellComboBox() const { return FComboBox; }
    void SetShellComboBox(TCustomShellComboBox *c);

    // --- Events -------------------------------------------------------------------
    void SetOnAddFolder(TAddFolderEvent handler) { FOnAddFolder = std::move(handler); }
    const TAddFolderEvent &OnAddFolder() const { return FOnAddFolder; }
    void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }
    void SetOnDblClick(TNotifyEvent handler) { FOnDblClick = std::move(handler); }
    // Fired when the selected item changes.
    void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }
    void SetOnKeyDown(TKeyEvent handler) { FOnKeyDown = std::move(handler); }

    // --- Columns of the report view -----------------------------------------------
    // Wanted widths in units of the width of "X", one per column position (0: no
    // wish); rebuilds the columns at once whatever the view style.
    void SetColWidths(const std::vector<std::uint16_t> &Widths);
    int ColumnCount() const { return int(FColumns.size()); }
    // The column at Index; an empty column outside the columns.
    TListColumn Column(int Index) const;
    // The pixel width of "X" in the control's font, the unit of SetColWidths.
    int CharWidth() const;

    // --- Base-control settings ----------------------------------------------------
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    void SetShowColumnHeaders(bool value);
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool value);

    // Component streaming: between BeginLoad and Loaded the settings are only stored;
    // Loaded fills the list and applies AutoRefresh.
    void BeginLoad() { FLoading = true; }
    void Loaded();
    bool Loading() const { return FLoading; }
    // Creates the control's window (image lists, first resolution and fill) unless it
    // exists already.
    void HandleNeeded();
    bool HandleAllocated() const { return FHandleAllocated; }

    // The widget showing the items in the current style (focus, key and mouse input).
    QAbstractItemView *ItemView() const;
    // True while an item's label is being edited in place.
    bool IsEditing() const;
    // Starts editing the selected item's label in place; nothing when none is selected,
    // the list is ReadOnly or the shell cannot rename the item.
    void BeginRename();

    // Commands chosen in the shell menu this view showed: "rename" edits the label
    // instead of the shell; around "open" the process's current directory is the
    // folder that holds the item; a "delete" or "paste" that succeeded reads the
    // folder again.
    void ExecuteCommand(const QString &Verb, bool &Handled) override;
    void CommandCompleted(const QString &Verb, bool Succeeded) override;

protected:
    // Fills FFolders from the root folder, through OnAddFolder, sorted.
    virtual void FillList();
    // Hooks of the base control.
    virtual void ColClick(int Column);
    virtual void DblClick();
    virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift);
    // Opens the shell's properties of Folder (Alt+Enter): its menu's verb "properties".
    virtual void ShowProperties(TShellFolder *Folder);
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

    // A right click (MousePos in the control's coordinates): the shell menu of the
    // selected item (Handled set), else the control's popup menu.
    virtual void DoContextPopup(const QPoint &MousePos, bool &Handled);
    // A label edit of item Index ended; NewText none when it was cancelled. Renames the
    // item's folder object and redraws the item; a refused name raises as
    // TShellFolder::Rename. The list is not read or sorted again.
    virtual void Edit(int Index, const QString *NewText);
    // The messages sent to this control's window: those of the shell menu's sub-menus
    // go to ActiveContextMenu2 first.
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class TShellListViewModel;
    template<class>
    friend class TShellListViewItemView;

    void AssignRootFolder();
    void ApplyRoot();
    void SyncLinkedControls();
    void ReleaseItems();
    void SetItemCount(int count);
    void ResetSortState();
    // Sorts FFolders by FCol and FReverse, folders first.
    void SortItems();
    // The name order of a file-system root's items from their own bytes; false, nothing
    // moved, when an item is of another kind.
    bool SortFileSystemByName();
    void CreateWnd();
    // What the control asks for when it draws item Index: its name, icon and, in the
    // report style, the detail text of Column; nothing for an index outside the list.
    QVariant OwnerDataFetch(int Index, int Column, int Role) const;
    int ListSortCompare(int ACol, bool Reverse, TShellFolder *Item1, TShellFolder *Item2) const;
    // Type-ahead: index of the first item from StartIndex on (wrapping when asked)
    // whose name begins with FindString, ASCII letters ignoring case; -1 for none.
    int OwnerDataFind(const QString &FindString, int StartIndex, bool Wrap) const;
    void KeyboardSearch(const QString &text);
    void ItemClicked();
    void ShowStyle();
    void ApplyColumnsToView();
    HWND Handle() const;
    void InstallCommandHooks();
    void RemoveCommandHooks();

    // Columns (the report view's detail columns).
    void BuildColumns();
    bool AddDetailColumn(SHELLDETAILS &Record, QStringList &Names);
    void AddStandardColumns(int N);
    void AddFixedColumn(const QString &Caption, Qt::Alignment Alignment, int Width);
    int WantedWidth(int Position, int Fallback) const;

    TRoot FOldRoot;
    TRoot FRoot = QStringLiteral("rfDesktop");
    std::unique_ptr<TShellFolder> FRootFolder;
    bool FAutoContext = true;
    bool FAutoRefresh = false;
    bool FAutoNavigate = true;
    bool FSorted = true;
    bool FUpdating = false;
    TShellObjectTypes FObjectTypes{TShellObjectType::otFolders, TShellObjectType::otNonFolders};
    HIMAGELIST FLargeImages = nullptr;
    HIMAGELIST FSmallImages = nullptr;
    TAddFolderEvent FOnAddFolder;
    TShellList FFolders;  // owns every entry
    TCustomShellTreeView *FTreeView = nullptr;
    TCustomShellComboBox *FComboBox = nullptr;
    TShellChangeNotifier *FNotifier = nullptr;  // child object
    bool FSettingRoot = false;
    const QHash<const TShellFolder *, TListSortKey> *FSortKeys = nullptr;  // set while FillList sorts
    int FCol = 0;
    bool FReverse = false;
    std::vector<std::uint16_t> FColWidths;

    QMetaObject::Connection FTreeViewGone;
    QMetaObject::Connection FComboBoxGone;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnDblClick;
    TNotifyEvent FOnChange;
    TKeyEvent FOnKeyDown;
    TViewStyle FViewStyle = TViewStyle::vsIcon;
    std::vector<TListColumn> FColumns;
    bool FLoading = false;
    bool FHandleAllocated = false;
    bool FDestroying = false;
    bool FHideSelection = false;
    bool FMultiSelect = false;
    bool FReadOnly = false;
    bool FShowColumnHeaders = true;
    bool FColumnClick = true;
    QString FSearchText;     // type-ahead text typed so far
    qint64 FSearchTime = 0;  // when the last type-ahead key came (ms since epoch)

    QPointer<TMenuItem> FPopupMenu;
    QString FSavePath;  // the current directory before "open"

    TShellListViewModel *FModel = nullptr;  // child object
    QStackedLayout *FStack = nullptr;
    QListView *FListView = nullptr;    // icon, small icon and list styles
    QTreeView *FReportView = nullptr;  // report style
};

// The published form: the same control with its defaults.
class TShellListView : public TCustomShellListView {
    Q_OBJECT
public:
    using TCustomShellListView::TCustomShellListView;
};
