#include "ShellTreeViewNode.h"

#include <memory>
#include <utility>

#include "ShellFolder.h"
#include "ShellTreeView.h"

TShellTreeNode::TShellTreeNode() : QTreeWidgetItem(UserType + 1)
{
    setChildIndicatorPolicy(DontShowIndicator);
}

TShellTreeNode::~TShellTreeNode()
{
    // The children's folder objects name this node's object as their parent: free
    // them first. QTreeWidgetItem's own destructor would only reach them afterwards.
    const QList<QTreeWidgetItem *> children = takeChildren();
    qDeleteAll(children);
    FFolder.reset();
}

void TShellTreeNode::SetFolder(std::unique_ptr<TShellFolder> Value)
{
    FFolder = std::move(Value);
}

std::unique_ptr<TShellFolder> TShellTreeNode::TakeFolder()
{
    return std::move(FFolder);
}

void TShellTreeNode::SetHasChildren(bool Value)
{
    setChildIndicatorPolicy(Value ? ShowIndicator : DontShowIndicator);
}

int TShellTreeNode::Level() const
{
    int level = 0;
    for (const QTreeWidgetItem *p = parent(); p; p = p->parent())
        ++level;
    return level;
}

QVariant TShellTreeNode::data(int column, int role) const
{
    if (role == Qt::DecorationRole && column == 0) {
        if (auto *tree = qobject_cast<TCustomShellTreeView *>(treeWidget()))
            return tree->NodeIcon(const_cast<TShellTreeNode *>(this));
        return QVariant();
    }
    return QTreeWidgetItem::data(column, role);
}

void TShellTreeNode::setData(int column, int role, const QVariant &value)
{
    // Icons always come from the list the view chooses; one set on the item is dropped.
    if (role == Qt::DecorationRole)
        return;
    QTreeWidgetItem::setData(column, role, value);
}

TShellTreeSelectionModel::TShellTreeSelectionModel(QAbstractItemModel *model, TCustomShellTreeView *tree)
    : QItemSelectionModel(model, tree), FTree(tree)
{}

void TShellTreeSelectionModel::setCurrentIndex(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    if (FTree && !FTree->FSelectionGuard && index != currentIndex()) {
        if (!FTree->CanChange(TCustomShellTreeView::Node(FTree->itemFromIndex(index)))) {
            // A mouse press selects the clicked row after moving the current index;
            // the refused row must not become selected that way either.
            FRefused = index;
            return;
        }
    }
    FRefused = QPersistentModelIndex();
    QItemSelectionModel::setCurrentIndex(index, command);
}

void TShellTreeSelectionModel::select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command)
{
    if (FRefused.isValid() && index == FRefused)
        return;
    QItemSelectionModel::select(index, command);
}

void TShellTreeSelectionModel::select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command)
{
    if (FRefused.isValid() && selection.contains(FRefused))
        return;
    QItemSelectionModel::select(selection, command);
}
