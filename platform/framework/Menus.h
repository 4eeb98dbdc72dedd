#pragma once
// TMenuItem: the framework's menu item over Qt. An item has a caption ('&' marks the
// accelerator, "&&" a literal '&', "-" makes a separator line), check, enable and
// radio state, and sub-items. Its QAction (AsAction) and, for items with sub-items,
// its QMenu (AsQMenu) are kept in step with it, so a window can put the item into a
// QMenuBar or show it as a popup.
//
// Ownership: the QObject parent (the owner) frees an item; an item also frees its
// sub-items when it is destroyed, and an item that is destroyed leaves its parent.
// Delete and Remove take a sub-item out without freeing it; Clear frees them.

#include <functional>
#include <memory>

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/framework/Exceptions.h"

class QActionGroup;
class QMenu;

// A sub-item that is inserted twice, into itself or into one of its own sub-items,
// an index out of range, or a Remove of an item that is not a sub-item.
class EMenuError : public Exception {
public:
    using Exception::Exception;
};

class TMenuItem : public QObject {
    Q_OBJECT
public:
    using TClickEvent = std::function<void(TMenuItem *Sender)>;

    explicit TMenuItem(QObject *owner = nullptr);
    ~TMenuItem() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    // Whether the caption is "-" (a separator line).
    bool IsLine() const { return FCaption == QLatin1String("-"); }
    bool Checked() const { return FChecked; }
    // Checking a radio item unchecks the radio items of the same GroupIndex among its siblings.
    void SetChecked(bool value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    QKeySequence ShortCut() const { return FShortCut; }
    void SetShortCut(const QKeySequence &value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int value) { FHelpContext = value; }
    QString Hint() const { return FHint; }
    void SetHint(const QString &value);
    QString Name() const { return FName; }
    void SetName(const QString &value);

    // A linked action (not owned; cleared when it is destroyed): its caption, check,
    // enable and visible state, shortcut and hint are taken over now and whenever it
    // changes, and Click triggers it when no OnClick handler is set.
    QAction *Action() const { return FAction; }
    void SetAction(QAction *value);

    const TClickEvent &OnClick() const { return FOnClick; }
    void SetOnClick(TClickEvent handler) { FOnClick = std::move(handler); }

    int Count() const { return int(FItems.size()); }
    // Throws EMenuError for an index out of range.
    TMenuItem *Items(int index) const;
    TMenuItem *operator[](int index) const { return Items(index); }
    // The parent item, or null.
    TMenuItem *Parent() const { return FParent; }
    int IndexOf(TMenuItem *item) const { return int(FItems.indexOf(item)); }

    // Appends item as a sub-item. The owner is not changed. Throws EMenuError when item
    // already has a parent or is this item or one above it.
    void Add(TMenuItem *item);
    // As Add at index (0 .. Count()).
    void Insert(int index, TMenuItem *item);
    // Takes sub-item index out without freeing it; throws EMenuError when out of range.
    void Delete(int index);
    // Takes item out without freeing it; throws EMenuError when it is no sub-item.
    void Remove(TMenuItem *item);
    // Frees every sub-item.
    void Clear();

    // Runs OnClick, or triggers the linked action; nothing when the item is disabled.
    // The handler may free this item.
    virtual void Click();

    // The Qt menu of the sub-items (made on first use, owned by this item).
    QMenu *AsQMenu();
    // The Qt action that shows this item (owned by this item); it carries AsQMenu()
    // as sub-menu while the item has sub-items.
    QAction *AsAction();

private:
    void SyncAction();
    void SyncGroup();
    void SyncSubMenu();
    void TakeOverAction();
    void TurnSiblingsOff();
    void Detach(int index);
    QActionGroup *GroupFor(int groupIndex);

    QString FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    bool FVisible = true;
    QKeySequence FShortCut;
    bool FRadioItem = false;
    int FGroupIndex = 0;
    int FHelpContext = 0;
    QString FHint;
    QString FName;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionChanged;
    TClickEvent FOnClick;

    TMenuItem *FParent = nullptr;
    QList<TMenuItem *> FItems;

    QAction *FQtAction = nullptr;         // child of this item
    std::unique_ptr<QMenu> FQtMenu;       // made by AsQMenu
    QMap<int, QActionGroup *> FQtGroups;  // radio groups of the sub-items, children of this item
};
