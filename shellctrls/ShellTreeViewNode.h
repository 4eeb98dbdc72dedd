#pragma once
// A node of the shell tree view: a tree item that owns the folder object of its
// item and keeps the indexes of its icons in the image list the view shows.

#include <memory>

#include <QItemSelectionModel>
#include <QTreeWidgetItem>

class TShellFolder;
class TCustomShellTreeView;

class TShellTreeNode : public QTreeWidgetItem {
public:
    TShellTreeNode();
    // Frees the nodes below first (their folder objects point to this node's), then
    // this node's folder object.
    ~TShellTreeNode() override;
    TShellTreeNode(const TShellTreeNode &) = delete;
    TShellTreeNode &operator=(const TShellTreeNode &) = delete;

    // The node's folder object (borrowed), or none.
    TShellFolder *Folder() const { return FFolder.get(); }
    // Takes Value and frees the object held before, once Value is in place; none allowed.
    void SetFolder(std::unique_ptr<TShellFolder> Value);
    // Hands the folder object to the caller; the node keeps none.
    std::unique_ptr<TShellFolder> TakeFolder();

    // Indexes in the image list the view shows; -1 for none. OverlayIndex 0 is the
    // first overlay of the list (the shared-item overlay); -1 for no overlay.
    int ImageIndex = -1;
    int SelectedIndex = -1;
    int OverlayIndex = -1;

    // Whether a refresh may keep this node as it is when its folder lists the same
    // identifier again (a file-system item other than a shortcut file).
    bool ReusableOnRefresh = false;

    // Whether the view shows an expand button for the node.
    bool HasChildren() const { return childIndicatorPolicy() == ShowIndicator; }
    void SetHasChildren(bool Value);
    // Depth below the top level (0 for a top-level node).
    int Level() const;

    // The icon comes from the image list the view chooses (Images, else the system
    // list when UseShellImages is set), never from icons set on the item itself.
    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

private:
    std::unique_ptr<TShellFolder> FFolder;
};

// The view's selection model: asks the view before the current node moves, so
// that the view can tell linked controls first or refuse the move.
class TShellTreeSelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    TShellTreeSelectionModel(QAbstractItemModel *model, TCustomShellTreeView *tree);

    void setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;

    // The view is going away: from now on every move passes unasked.
    void Detach() { FTree = nullptr; }

private:
    TCustomShellTreeView *FTree;     // not owned; the view owns this model
    QPersistentModelIndex FRefused;  // the index whose move was refused last
};
