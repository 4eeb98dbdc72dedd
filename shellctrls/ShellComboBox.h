#pragma once
// The shell combo box: a drop-down of shell folders, the root item, the folders
// directly below the root (for the desktop also those below My Computer) and the
// chain from there down to the current folder, each indented by its depth and shown
// with its system icon. Linked to a shell tree view and a shell list view so that all
// three show the same folder. GUI thread only.

#include <functional>
#include <memory>
#include <vector>

#include <QMetaObject>
#include <QString>

#include "platform/framework/ComboBoxEx.h"
#include "platform/shell/ShellImages.h"
#include "platform/shell/ShlObj.h"
#include "ShellTypes.h"

class TShellFolder;
class TCustomShellTreeView;
class TCustomShellListView;

class TCustomShellComboBox : public TCustomComboBoxEx {
    Q_OBJECT
public:
    // Asked for the image of each enumerated item (Index: its position); the handler
    // may change ImageIndex, which holds the shell's index on entry.
    using TGetImageIndexEvent = std::function<void(TCustomShellComboBox *Sender, int Index, int &ImageIndex)>;

    // An editable drop-down on the system image list of small icons; no item exists
    // until the root is built (first shown, HandleNeeded, a Root or ObjectTypes
    // change, or a navigation). Needs a live TShellCtrlsModule.
    explicit TCustomShellComboBox(QWidget *parent = nullptr);
    // Frees every item's folder object and the root folder object.
    ~TCustomShellComboBox() override;

    // The root setting: a root name ("rfDesktop", ...) or a path. A text that differs
    // only in the case of A to Z does nothing; otherwise the list is rebuilt and the
    // linked controls take the setting. A setting that cannot be resolved is put back
    // to the previous one, the list shows the previous root again and Exception
    // "Fehler beim Festlegen des Pfades: "%s"" with the rejected setting is raised.
    virtual QString Root() const { return FRoot; }
    virtual void SetRoot(const QString &root);
    // Which items are enumerated; setting it always rebuilds (raises as SetRoot).
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    virtual void SetObjectTypes(TShellObjectTypes value);

    // The selected item's path; empty when none is selected.
    QString Path() const;
    // Rebuilds the list around the folder of path, selects it and moves the linked
    // controls there. Raises EInvalidPath "Fehler beim Festlegen des Pfades: "%s""
    // when the shell cannot parse path (the list unchanged). A folder outside the root
    // selects the root item.
    void SetPath(const QString &path);
    // Rebuilds the list from the root and adds the chain of folders down to the item
    // of an absolute list, then selects that item (the root item when it lies outside
    // the root). The caller keeps id.
    void NavigateToID(PCIDLIST_ABSOLUTE id);
    // What a linked control calls when it shows another folder: NavigateToID and the
    // OnChange event. Nothing while this box tells the linked controls of a change,
    // or when the folder is selected already. The caller keeps id.
    virtual void FollowFolder(PCIDLIST_ABSOLUTE id);

    // Icons from the system image list (else none).
    bool UseShellImages() const { return FUseShellImages; }
    void SetUseShellImages(bool value);
    void SetOnGetImageIndex(TGetImageIndexEvent handler) { FOnGetImageIndex = std::move(handler); }

    // The folder object of item Index (owned by the box); an index above the last item
    // is taken as the last one. EListError for a negative index or an empty list.
    TShellFolder *Folders(int index) const;
    // The number of items.
    int Count() const { return ItemsEx()->Count(); }

    // Links: plain pointers, cleared when the other control is destroyed. Linking
    // passes this box's root on and sets the other control's link back to this box.
    TCustomShellTreeView *ShellTreeView() const { return FTreeView; }
    virtual void SetShellTreeView(TCustomShellTreeView *tree);
    TCustomShellListView *ShellListView() const { return FListView; }
    virtual void SetShellListView(TCustomShellListView *list);

    // Bracket setting several properties, as loading from a form does: until Loaded
    // nothing is built; Loaded builds the list (raises as SetRoot).
    void BeginLoading() { FLoading = true; }
    virtual void Loaded();
    // Builds the list unless the control has done so once already.
    void HandleNeeded();

protected:
    // Adds the root's children and, for the root "rfDesktop", My Computer's children.
    virtual void FillItems();
    // Builds the list when the control is first shown.
    virtual void CreateWnd();
    // Moves the linked controls to the selected folder (only with the list closed).
    void Change() override;
    // Rebuilds the list around the picked folder.
    void Click() override;

    void showEvent(QShowEvent *event) override;

private:
    void BuildRoot();
    void ApplyRoot();
    void ReleaseItems();
    void InsertChildItems(int position, TShellFolder *parent);
    // Takes over a new folder object for an item and answers it.
    TShellFolder *Adopt(std::unique_ptr<TShellFolder> folder);
    std::unique_ptr<TShellFolder> MakeChildFolder(TShellFolder *parent, PCUITEMID_CHILD id) const;
    void AddPathItem(int position, TShellFolder *folder);
    int FindItemIndex(PCIDLIST_ABSOLUTE id) const;
    int ShellIconIndex(const TShellFolder *folder) const;
    TShellFolder *SelectedItemFolder() const;

    HIMAGELIST FImages = nullptr;  // the process-wide small list; not owned
    int FImageHeight = 16;
    int FImageWidth = 16;
    TRoot FOldRoot;
    TRoot FRoot = QStringLiteral("rfDesktop");
    std::unique_ptr<TShellFolder> FRootFolder;
    TCustomShellTreeView *FTreeView = nullptr;  // not owned
    TCustomShellListView *FListView = nullptr;  // not owned
    QMetaObject::Connection FTreeViewGone;      // clears FTreeView when it is destroyed
    QMetaObject::Connection FListViewGone;
    TShellObjectTypes FObjectTypes{TShellObjectType::otFolders};
    bool FUseShellImages = true;
    bool FUpdating = false;
    bool FLoading = false;
    bool FHandleCreated = false;
    TGetImageIndexEvent FOnGetImageIndex;
    // The folder objects of the items (each item's data points at one); they go
    // with the items.
    std::vector<std::unique_ptr<TShellFolder>> FItemFolders;
};
