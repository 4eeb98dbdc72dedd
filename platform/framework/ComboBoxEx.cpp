/*
 * Stores the rows of an extended combo box in a list that serves as Qt model and as the data
 * behind a string-list view. A visible change made through an item's setter goes to the
 * collection, which signals that row at once or, inside an update bracket, marks it for one signal
 * at the end. The collection asks the control for icons, built from an image list and an optional
 * overlay, and the delegate reads them back through model roles. A pick by the user runs the click
 * hook and then the change hook, while typed text runs only the change hook.
 */
#include "ComboBoxEx.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws an item of the drop-down list moved right by its indent, with the selected
// image while it is highlighted.
class TComboExItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (opt.state & QStyle::State_Selected) {
            // A null selected icon leaves the normal one that initStyleOption already took from
            // the decoration role.
            const QIcon selected = index.data(TComboExItems::SelectedIconRole).value<QIcon>();
            if (!selected.isNull()) {
                opt.icon = selected;
                // The style draws an icon only with this flag, which is still unset when the item
                // has no normal image.
                opt.features |= QStyleOptionViewItem::HasDecoration;
            }
        }
        // Only the left edge moves, so the row keeps its right edge and the text gets less room.
        opt.rect.setLeft(opt.rect.left() + Indent(index));
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Must grow by the same amount paint shifts the row, or long captions would lose their
        // end.
        size.rwidth() += Indent(index);
        return size;
    }

private:
    static int Indent(const QModelIndex &index)
    {
        // Negative indents count as 0; an indent of 3 gives 3 * 10 = 30 pixels.
        return std::max(0, index.data(TComboExItems::IndentRole).toInt()) * ComboExIndentWidth;
    }
};

}  // namespace

// --- Items -----------------------------------------------------------------------

void TComboExItem::SetCaption(const QString &value)
{
    // There is no comparison with the old value, so setting an equal caption signals too; the
    // other setters behave the same way.
    FCaption = value;
    Changed();
}

void TComboExItem::SetImageIndex(int value)
{
    FImageIndex = value;
    Changed();
}

void TComboExItem::SetSelectedImageIndex(int value)
{
    FSelectedImageIndex = value;
    Changed();
}

void TComboExItem::SetOverlayImageIndex(int value)
{
    FOverlayImageIndex = value;
    Changed();
}

void TComboExItem::SetIndent(int value)
{
    FIndent = value;
    Changed();
}

// Searches the collection by address, so the cost grows with the list. Every setter call outside
// an update bracket pays it through ItemChanged.
int TComboExItem::Index() const
{
    for (int i = 0; i < FOwner->Count(); ++i) {
        if (FOwner->FItems[std::size_t(i)].get() == this)
            return i;
    }
    return -1;
}

void TComboExItem::Changed()
{
    FOwner->ItemChanged(this);
}

// The control is also the QObject parent, so Qt deletes the collection together with it.
TComboExItems::TComboExItems(TCustomComboBoxEx *owner) : QAbstractListModel(owner), FOwner(owner) {}

TComboExItems::~TComboExItems() = default;

void TComboExItems::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
}

TComboExItem *TComboExItems::ComboItems(int index) const
{
    CheckIndex(index);
    return FItems[std::size_t(index)].get();
}

TComboExItem *TComboExItems::AddItem(const QString &Caption, int ImageIndex, int SelectedImageIndex,
                                     int OverlayImageIndex, int Indent, void *Data)
{
    auto item = std::unique_ptr<TComboExItem>(new TComboExItem(this));
    // The fields are written directly because the item is not in the list yet; the inserted row
    // announces them all at once.
    item->FCaption = Caption;
    item->FImageIndex = ImageIndex;
    item->FSelectedImageIndex = SelectedImageIndex;
    item->FOverlayImageIndex = OverlayImageIndex;
    item->FIndent = Indent;
    item->FData = Data;
    const int row = Count();
    // Qt needs the row announced before the vector changes. With 3 items the new row is 3, both
    // first and last of the range.
    beginInsertRows(QModelIndex(), row, row);
    FItems.push_back(std::move(item));
    endInsertRows();
    // The pointer survives later growth of the vector, which moves only the owning pointers. It
    // ends with Delete, Clear or the collection.
    return FItems.back().get();
}

TComboExItem *TComboExItems::Insert(int index)
{
    if (index < 0 || index > Count())
        RaiseListIndexError(index);
    auto item = std::unique_ptr<TComboExItem>(new TComboExItem(this));
    TComboExItem *result = item.get();
    beginInsertRows(QModelIndex(), index, index);
    FItems.insert(FItems.begin() + index, std::move(item));
    endInsertRows();
    return result;
}

// Frees the item, so pointers to it held elsewhere become invalid; what its data pointer refers to
// is left alone.
void TComboExItems::Delete(int index)
{
    CheckIndex(index);
    beginRemoveRows(QModelIndex(), index, index);
    FItems.erase(FItems.begin() + index);
    endRemoveRows();
}

void TComboExItems::Clear()
{
    if (FItems.empty())
        return;
    beginResetModel();
    FItems.clear();
    endResetModel();
}

void TComboExItems::BeginUpdate()
{
    // Only the step from 0 to 1 stops painting; inner brackets just count.
    if (FUpdateCount++ == 0)
        FOwner->UpdateStateChanged(true);
}

void TComboExItems::EndUpdate()
{
    // A call without an open bracket is ignored. With two nested brackets the first call goes from
    // 2 to 1 and returns, and the second reaches 0 and continues.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    // The flag is cleared even when the list has become empty, so it can't leak into the next
    // bracket. Inserted and removed rows are not held back like this: they are signalled at once.
    if (std::exchange(FChangedInUpdate, false) && Count() > 0)
        emit dataChanged(index(0), index(Count() - 1));
    FOwner->UpdateStateChanged(false);
}

int TComboExItems::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, an item has none.
    return parent.isValid() ? 0 : Count();
}

QVariant TComboExItems::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const TComboExItem &item = *FItems[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // An editable QComboBox reads the edit role and a fixed one the display role, so both must
    // give the caption.
    case Qt::EditRole:
        return item.FCaption;
    case Qt::DecorationRole:
        return FOwner->ItemIcon(item.FImageIndex, item.FOverlayImageIndex);
    case SelectedIconRole:
        return FOwner->ItemIcon(item.FSelectedImageIndex, item.FOverlayImageIndex);
    case IndentRole:
        return item.FIndent;
    default:
        return {};
    }
}

void TComboExItems::ItemChanged(const TComboExItem *item)
{
    // Told once at the end of an update, rather than item by item.
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    const int row = item->Index();
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

// --- Items as strings ------------------------------------------------------------

void TComboExStrings::InsertObject(int index, const QString &s, void *object)
{
    // An index equal to Count() is valid here and appends. Checking before the call makes the
    // string list's own error come up instead of the collection's.
    if (index < 0 || index > Count())
        IndexError(index);
    TComboExItem *item = FItems->Insert(index);
    // Insert has already announced an empty row, so the caption must go through the setter to be
    // signalled. The data pointer is not shown by a role and needs no signal.
    item->SetCaption(s);
    item->SetData(object);
}

void TComboExStrings::Delete(int index)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    FItems->Delete(index);
}

void TComboExStrings::Clear()
{
    FItems->Clear();
}

QString TComboExStrings::Get(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems->ComboItems(index)->Caption();
}

void *TComboExStrings::GetObject(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems->ComboItems(index)->Data();
}

void TComboExStrings::Put(int index, const QString &s)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    FItems->ComboItems(index)->SetCaption(s);
}

void TComboExStrings::PutObject(int index, void *object)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    FItems->ComboItems(index)->SetData(object);
}

void TComboExStrings::SetUpdateState(bool updating)
{
    // Brackets opened through the strings and through the items share one counter and can be
    // nested in each other.
    if (updating)
        FItems->BeginUpdate();
    else
        FItems->EndUpdate();
}

// --- The control -----------------------------------------------------------------

TCustomComboBoxEx::TCustomComboBoxEx(QWidget *parent)
    : QComboBox(parent), FItemsEx(new TComboExItems(this)), FItems(FItemsEx)
{
    setModel(FItemsEx);
    setItemDelegate(new TComboExItemDelegate(this));
    // Typed text never becomes an item of its own.
    setInsertPolicy(QComboBox::NoInsert);
    // The field already holds this style, but only this call makes the box editable and connects
    // its edit field.
    SetStyle(TComboBoxExStyle::csExDropDown);
    // A pick in the list, a key or the wheel on the closed box, Enter on a matching text.
    connect(this, &QComboBox::activated, this, &TCustomComboBoxEx::UserPicked);
}

TCustomComboBoxEx::~TCustomComboBoxEx()
{
    // The hooks are destroyed before the QComboBox part, so signals sent while that part shuts
    // down must no longer arrive here.
    disconnect(FEdited);
    disconnect(this, &QComboBox::activated, this, &TCustomComboBoxEx::UserPicked);
}

void TCustomComboBoxEx::SetStyle(TComboBoxExStyle value)
{
    FStyle = value;
    // Setting the same style twice keeps the same edit field; without this, each typed character
    // would then call Change twice.
    disconnect(FEdited);
    setEditable(value == TComboBoxExStyle::csExDropDown);
    // A fixed list has no edit field. textEdited comes from user input only, so text set by the
    // program does not call Change.
    if (QLineEdit *edit = lineEdit())
        FEdited = connect(edit, &QLineEdit::textEdited, this, [this] { Change(); });
}

void TCustomComboBoxEx::SetItemIndex(int index)
{
    // With 5 items, 4 is taken and 5 clears the selection. setCurrentIndex does not emit
    // activated, which keeps the hooks silent.
    setCurrentIndex(index >= 0 && index < FItemsEx->Count() ? index : -1);
}

void TCustomComboBoxEx::SetDroppedDown(bool value)
{
    if (value)
        showPopup();
    else
        hidePopup();
}

void TCustomComboBoxEx::showPopup()
{
    FDroppedDown = true;
    QComboBox::showPopup();
}

void TCustomComboBoxEx::hidePopup()
{
    // Closed before the pick that closes it is reported.
    FDroppedDown = false;
    QComboBox::hidePopup();
}

HIMAGELIST TCustomComboBoxEx::SetImageList(HIMAGELIST list)
{
    HIMAGELIST old = FImageList;
    FImageList = list;
    // Without a list the previous icon size stays.
    if (list) {
        setIconSize(list->IconSize());
        view()->setIconSize(list->IconSize());
    }
    // Must follow the assignment, since repainting fetches icons again through ItemIcon. Neither
    // list is freed here.
    IconsChanged();
    return old;
}

QIcon TCustomComboBoxEx::ItemIcon(int imageIndex, int overlayIndex) const
{
    if (!FImageList || imageIndex < 0 || imageIndex >= FImageList->Count())
        return QIcon();
    // Both 0 and -1 mean no overlay.
    if (overlayIndex <= 0)
        return FImageList->Icon(imageIndex);
    // A copy of the pixmap: painting detaches it, so the picture in the image list stays unmarked.
    QPixmap picture = FImageList->Pixmap(imageIndex);
    const QPixmap overlay = FImageList->Overlay(overlayIndex);
    if (!picture.isNull() && !overlay.isNull()) {
        QPainter painter(&picture);
        // The overlay is stretched to the size of the picture, whatever its own size.
        painter.drawPixmap(picture.rect(), overlay);
    }
    return QIcon(picture);
}

void TCustomComboBoxEx::IconsChanged()
{
    // An empty list has no first and last index to name in the signal.
    if (FItemsEx->Count() > 0)
        emit FItemsEx->dataChanged(FItemsEx->index(0), FItemsEx->index(FItemsEx->Count() - 1),
                                   {Qt::DecorationRole, TComboExItems::SelectedIconRole});
    update();
}

void TCustomComboBoxEx::initStyleOption(QStyleOptionComboBox *option) const
{
    QComboBox::initStyleOption(option);
    // The box shows the selected item with its selected image (its image when it has none).
    const int index = currentIndex();
    if (index < 0 || index >= FItemsEx->Count())
        return;
    const TComboExItem *item = FItemsEx->ComboItems(index);
    // With selected image -1 and image 4 the first call gives a null icon and the box shows image
    // 4, matching the fallback in the delegate.
    QIcon icon = ItemIcon(item->SelectedImageIndex(), item->OverlayImageIndex());
    if (icon.isNull())
        icon = ItemIcon(item->ImageIndex(), item->OverlayImageIndex());
    option->currentIcon = icon;
}

void TCustomComboBoxEx::UpdateStateChanged(bool updating)
{
    setUpdatesEnabled(!updating);
    // The list lives in a popup window of its own, which the control's setting does not reach.
    view()->setUpdatesEnabled(!updating);
    if (!updating)
        update();
}

void TCustomComboBoxEx::UserPicked()
{
    // QComboBox emits activated even when the user picks the current item again, so both hooks can
    // run with the selection unchanged.
    Click();
    Change();
}

void TCustomComboBoxEx::Change()
{
    if (FOnChange)
        FOnChange(this);
}

void TCustomComboBoxEx::Click()
{
    if (FOnClick)
        FOnClick(this);
}
