/*
 * Reads a model's rows through the roles a view asks for, and measures the process heap.
 */
#include "ViewsSupport.h"

#include <malloc.h>

#include <QIcon>

std::size_t TouchRows(const QAbstractItemModel &model, const QModelIndex &parent)
{
    std::size_t touched = 0;
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const QString name = index.data(Qt::DisplayRole).toString();
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        touched += !name.isEmpty() && !icon.isNull();
    }
    return touched;
}

std::size_t HeapInUse()
{
    // Hands free pages back first; uordblks then counts allocated bytes, without the blocks malloc
    // mapped separately.
    malloc_trim(0);
    return mallinfo2().uordblks;
}
