/*
 * Presents the list view's items to Qt's item views as a flat table without storing them. It keeps
 * just a row count and a column count; cell contents and header captions are fetched from the
 * owner on request. The owner therefore has to report each change: the two count setters announce
 * new dimensions, and RedrawItems announces changed contents.
 */
#include "ShellListViewModel.h"

#include <algorithm>

#include "ShellListView.h"

TShellListViewModel::TShellListViewModel(TCustomShellListView *owner) : QAbstractTableModel(owner), FOwner(owner) {}

int TShellListViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FCount;
}

int TShellListViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FColumnCount;
}

QVariant TShellListViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FCount)
        return {};
    return FOwner->OwnerDataFetch(index.row(), index.column(), role);
}

QVariant TShellListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Checked against the owner's columns, not FColumnCount, which is kept at 1 outside the report
    // style even when the owner has none.
    if (orientation != Qt::Horizontal || section < 0 || section >= FOwner->ColumnCount())
        return {};
    const TListColumn column = FOwner->Column(section);
    if (role == Qt::DisplayRole)
        return column.Caption;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.Alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TShellListViewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable only through BeginRename: the views start no edit by themselves.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren | Qt::ItemIsEditable;
}

void TShellListViewModel::SetItemCount(int count)
{
    // The reset makes attached views drop selection and scroll state even for an unchanged count,
    // so a caller that wants the selection back must set it again.
    beginResetModel();
    FCount = std::max(count, 0);
    endResetModel();
}

void TShellListViewModel::SetColumnCount(int count)
{
    // Columns are added or removed at the end only: a reset would drop the selection.
    count = std::max(count, 0);
    if (count > FColumnCount) {
        // Both ranges are inclusive: going from 1 to 4 inserts 1 to 3, and going back removes 1 to
        // 3.
        beginInsertColumns(QModelIndex(), FColumnCount, count - 1);
        FColumnCount = count;
        endInsertColumns();
    } else if (count < FColumnCount) {
        beginRemoveColumns(QModelIndex(), count, FColumnCount - 1);
        FColumnCount = count;
        endRemoveColumns();
    }
    // Sent for an unchanged count too, since captions and cell texts may differ.
    if (FColumnCount > 0)
        emit headerDataChanged(Qt::Horizontal, 0, FColumnCount - 1);
    RedrawItems(0, FCount - 1);
}

void TShellListViewModel::RedrawItems(int From, int To)
{
    // Clamped to existing rows: with 5 items, 3 to 9 redraws 3 and 4. An empty list gives To = -1
    // and signals nothing.
    From = std::max(From, 0);
    To = std::min(To, FCount - 1);
    if (From > To || columnCount() == 0)
        return;
    emit dataChanged(index(From, 0), index(To, columnCount() - 1));
}
