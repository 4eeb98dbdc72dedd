#pragma once
// The extended combo box: a combo box whose items each carry an icon from an image
// list (with a selected and an overlay image), an indent and a data pointer. The item
// collection is the model the combo box shows; a delegate draws each item of the
// drop-down list indented by its indent. GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractListModel>
#include <QComboBox>
#include <QString>

#include "platform/framework/Classes.h"
#include "platform/shell/ShellImages.h"

class TComboExItems;
class TCustomComboBoxEx;

// The pixels one step of indent moves an item of the drop-down list to the right.
constexpr int ComboExIndentWidth = 10;

// One item: what it shows and the caller's data pointer (not owned). An index of -1
// shows no image; the overlay is an OVERLAY_* number of the image list, -1 for none.
class TComboExItem {
public:
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    int SelectedImageIndex() const { return FSelectedImageIndex; }
    void SetSelectedImageIndex(int value);
    int OverlayImageIndex() const { return FOverlayImageIndex; }
    void SetOverlayImageIndex(int value);
    int Indent() const { return FIndent; }
    void SetIndent(int value);
    void *Data() const { return FData; }
    void SetData(void *value) { FData = value; }
    // The item's position in its collection.
    int Index() const;

private:
    friend class TComboExItems;
    explicit TComboExItem(TComboExItems *owner) : FOwner(owner) {}
    void Changed();

    TComboExItems *FOwner;
    QString FCaption;
    int FImageIndex = -1;
    int FSelectedImageIndex = -1;
    int FOverlayImageIndex = -1;
    int FIndent = 0;
    void *FData = nullptr;
};

// The items of one extended combo box, in display order; owns every item (never the
// items' data). Index errors raise EListError.
class TComboExItems : public QAbstractListModel {
    Q_OBJECT
public:
    // The roles the delegate reads besides the display, edit and decoration roles.
    enum Role { IndentRole = Qt::UserRole + 1, SelectedIconRole };

    explicit TComboExItems(TCustomComboBoxEx *owner);
    ~TComboExItems() override;

    int Count() const { return int(FItems.size()); }
    TComboExItem *ComboItems(int index) const;
    TComboExItem *operator[](int index) const { return ComboItems(index); }
    // A new item at the end with everything it shows.
    TComboExItem *AddItem(const QString &Caption, int ImageIndex, int SelectedImageIndex, int OverlayImageIndex,
                          int Indent, void *Data);
    // A new empty item at index (0 .. Count()).
    TComboExItem *Insert(int index);
    void Delete(int index);
    void Clear();

    // Nested brackets around bulk changes: the control redraws once, at the end.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // The model.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    friend class TComboExItem;
    void ItemChanged(const TComboExItem *item);
    void CheckIndex(int index) const;

    TCustomComboBoxEx *FOwner;
    std::vector<std::unique_ptr<TComboExItem>> FItems;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;  // an item changed while an update was open
};

// BeginUpdate of the items for the lifetime of the object, EndUpdate on every way out.
class TComboExItemsUpdate {
public:
    explicit TComboExItemsUpdate(TComboExItems &items) : FItems(items) { FItems.BeginUpdate(); }
    ~TComboExItemsUpdate() { FItems.EndUpdate(); }
    TComboExItemsUpdate(const TComboExItemsUpdate &) = delete;
    TComboExItemsUpdate &operator=(const TComboExItemsUpdate &) = delete;

private:
    TComboExItems &FItems;
};

// The item captions and data pointers as a string list (writes go to the items).
class TComboExStrings : public TStrings {
public:
    explicit TComboExStrings(TComboExItems *items) : FItems(items) {}
    int Count() const override { return FItems->Count(); }
    void InsertObject(int index, const QString &s, void *object) override;
    void Delete(int index) override;
    void Clear() override;

protected:
    QString Get(int index) const override;
    void *GetObject(int index) const override;
    void Put(int index, const QString &s) override;
    void PutObject(int index, void *object) override;
    void SetUpdateState(bool updating) override;

private:
    TComboExItems *FItems;
};

enum class TComboBoxExStyle : std::uint8_t {
    csExDropDown,      // an edit field with a drop-down list
    csExDropDownList,  // a drop-down list only
};

class TCustomComboBoxEx : public QComboBox {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TCustomComboBoxEx *Sender)>;

    explicit TCustomComboBoxEx(QWidget *parent = nullptr);
    ~TCustomComboBoxEx() override;

    TComboExItems *ItemsEx() const { return FItemsEx; }
    // The captions (and data) of ItemsEx as strings.
    TStrings &Items() { return FItems; }

    TComboBoxExStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxExStyle value);

    // The selected item, -1 for none. Setting it raises neither hook.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);

    // Whether the drop-down list is open; setting it opens or closes the list.
    bool DroppedDown() const { return FDroppedDown; }
    void SetDroppedDown(bool value);

    // The image list of a component of the caller's own, or none; the control shows it
    // only once it is also given to SetImageList.
    HIMAGELIST Images() const { return FImages; }
    void SetImages(HIMAGELIST value) { FImages = value; }

    // The list the items' icons come from (none: no icons), as the control's
    // CBEM_SETIMAGELIST message sets it; answers the list it had before. The icon
    // size of the control becomes the list's.
    HIMAGELIST SetImageList(HIMAGELIST list);
    HIMAGELIST ImageList() const { return FImageList; }
    // The picture of an image index with an overlay drawn on it; null without a list
    // or for an index outside it.
    QIcon ItemIcon(int imageIndex, int overlayIndex) const;

    void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }
    void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }

    void showPopup() override;
    void hidePopup() override;

protected:
    // The user changed the selection or the text: fires OnChange.
    virtual void Change();
    // The user picked an item (before the Change that follows it): fires OnClick.
    virtual void Click();

    void initStyleOption(QStyleOptionComboBox *option) const override;

private:
    friend class TComboExItems;
    void UpdateStateChanged(bool updating);
    void IconsChanged();
    void UserPicked();

    TComboExItems *FItemsEx;  // child object
    TComboExStrings FItems;
    TComboBoxExStyle FStyle = TComboBoxExStyle::csExDropDown;
    HIMAGELIST FImages = nullptr;     // not owned
    HIMAGELIST FImageList = nullptr;  // not owned; the process-wide lists live on
    bool FDroppedDown = false;
    QMetaObject::Connection FEdited;  // the edit field's text edits, to Change
    TNotifyEvent FOnChange;
    TNotifyEvent FOnClick;
};
