#pragma once
// The item model behind the shell list view in owner-data mode: it knows only the
// number of items and the columns; every text and icon is asked of the list view
// when a view draws the row.

#include <QAbstractTableModel>

class TCustomShellListView;

class TShellListViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TShellListViewModel(TCustomShellListView *owner);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int ItemCount() const { return FCount; }
    // A new number of items; the views forget every row (and the selection).
    void SetItemCount(int count);
    // The number of columns the views show; the rows and the selection are kept.
    void SetColumnCount(int count);
    // Rows From .. To are asked for again when next drawn.
    void RedrawItems(int From, int To);

private:
    TCustomShellListView *FOwner;
    int FCount = 0;
    int FColumnCount = 1;
};
