/*
 * Keeps a tree of menu items and mirrors it into Qt actions, menus and action groups. The item's
 * own fields lead: setters store a value, then the Sync methods push it to the QAction, its group
 * or its sub-menu. Insert and Detach make the changes to the tree, so the child list, the parent
 * pointer and the Qt side move together. Qt menus are built on first demand and updated in place
 * afterwards. A trigger from Qt comes back through Click.
 */
#include "Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

[[noreturn]] void ThrowIndexError()
{
    throw EMenuError(QString::fromUtf8("Menüindex liegt außerhalb des gültigen Bereichs"));
}

}  // namespace

TMenuItem::TMenuItem(QObject *owner) : QObject(owner), FQtAction(new QAction(this))
{
    connect(FQtAction, &QAction::triggered, this, [this] {
        // Qt toggles a checkable action before it reports the trigger; the item's own
        // state decides, as a click changes the check only through its handler.
        SyncAction();
        Click();
    });
    SyncAction();
}

// Sub-items go first: each one's destructor calls Detach on this item, which still needs FItems
// and FQtMenu.
TMenuItem::~TMenuItem()
{
    QObject::disconnect(FActionChanged);
    Clear();
    if (FParent)
        FParent->Detach(FParent->IndexOf(this));
    FQtMenu.reset();
}

void TMenuItem::SetCaption(const QString &value)
{
    FCaption = value;
    SyncAction();
}

void TMenuItem::SetChecked(bool value)
{
    if (FChecked == value)
        return;
    FChecked = value;
    // Has an effect only for a radio item that has a parent. Unchecking leaves the siblings alone,
    // so a group may end up with nothing checked.
    if (FChecked)
        TurnSiblingsOff();
    SyncAction();
}

void TMenuItem::SetEnabled(bool value)
{
    FEnabled = value;
    SyncAction();
}

void TMenuItem::SetVisible(bool value)
{
    FVisible = value;
    SyncAction();
}

void TMenuItem::SetShortCut(const QKeySequence &value)
{
    FShortCut = value;
    SyncAction();
}

void TMenuItem::SetRadioItem(bool value)
{
    if (FRadioItem == value)
        return;
    FRadioItem = value;
    if (FChecked)
        TurnSiblingsOff();
    SyncGroup();
}

void TMenuItem::SetGroupIndex(int value)
{
    if (FGroupIndex == value)
        return;
    FGroupIndex = value;
    // The moved item wins in its new group: a checked radio item going from group 1 to 2 unchecks
    // the one checked in 2, and group 1 is left with none.
    if (FChecked)
        TurnSiblingsOff();
    SyncGroup();
}

void TMenuItem::SetHint(const QString &value)
{
    FHint = value;
    SyncAction();
}

void TMenuItem::SetName(const QString &value)
{
    FName = value;
    setObjectName(value);
}

// Passing null ends the link, but the caption, states and shortcut taken over from the old action
// stay.
void TMenuItem::SetAction(QAction *value)
{
    if (FAction == value)
        return;
    QObject::disconnect(FActionChanged);
    FAction = value;
    if (!value)
        return;
    FActionChanged = connect(value, &QAction::changed, this, &TMenuItem::TakeOverAction);
    TakeOverAction();
}

void TMenuItem::TakeOverAction()
{
    if (!FAction)
        return;
    FCaption = FAction->text();
    FEnabled = FAction->isEnabled();
    FVisible = FAction->isVisible();
    FShortCut = FAction->shortcut();
    FHint = FAction->statusTip();
    // Set directly, not through SetChecked, so that a single SyncAction at the end passes on all
    // the values together.
    FChecked = FAction->isChecked();
    if (FChecked)
        TurnSiblingsOff();
    SyncAction();
}

TMenuItem *TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count())
        ThrowIndexError();
    return FItems[index];
}

void TMenuItem::Add(TMenuItem *item)
{
    Insert(Count(), item);
}

// Every check comes before the first change, so a throw leaves both items as they were.
void TMenuItem::Insert(int index, TMenuItem *item)
{
    if (!item || item->FParent)
        throw EMenuError(QString::fromUtf8("Menü zweimal eingefügt"));
    // Walks from this item up to the root; meeting item on the way means the insertion would close
    // a cycle.
    for (const TMenuItem *p = this; p; p = p->FParent)
        if (p == item)
            throw EMenuError(QString::fromUtf8("Ein Menü kann nicht in sich selbst eingefügt werden"));
    if (index < 0 || index > Count())
        ThrowIndexError();
    FItems.insert(index, item);
    item->FParent = this;
    // Needs FParent, set just above. A checked radio item that is added takes the check from its
    // new siblings.
    if (item->FChecked)
        item->TurnSiblingsOff();
    item->SyncGroup();
    if (FQtMenu) {
        // The list already holds item, so its successor is at index + 1. Inserting at 1 into three
        // items puts the action before FItems[2], the former second item; at the end, null makes
        // Qt append.
        QAction *before = index + 1 < Count() ? FItems[index + 1]->FQtAction : nullptr;
        FQtMenu->insertAction(before, item->AsAction());
    }
    SyncSubMenu();
}

void TMenuItem::Delete(int index)
{
    if (index < 0 || index >= Count())
        ThrowIndexError();
    Detach(index);
}

void TMenuItem::Remove(TMenuItem *item)
{
    const int index = IndexOf(item);
    if (index < 0)
        throw EMenuError(QString::fromUtf8("Untermenü ist nicht in diesem Menü"));
    Detach(index);
}

void TMenuItem::Clear()
{
    // Each sub-item leaves this item as it is destroyed.
    while (!FItems.isEmpty())
        delete FItems.last();
}

// The index must be valid; callers check it or get it from IndexOf. FParent is cleared before
// SyncGroup, which then takes the action out of the old parent's radio group.
void TMenuItem::Detach(int index)
{
    TMenuItem *item = FItems.takeAt(index);
    item->FParent = nullptr;
    item->SyncGroup();
    if (FQtMenu)
        FQtMenu->removeAction(item->FQtAction);
    SyncSubMenu();
}

void TMenuItem::Click()
{
    if (!FEnabled)
        return;
    if (FOnClick) {
        // A copy: the handler may free this item, and with it FOnClick.
        const TClickEvent handler = FOnClick;
        handler(this);
        return;
    }
    // If the linked action is checkable, the trigger toggles it, and its changed signal brings the
    // new check back through TakeOverAction.
    if (FAction)
        FAction->trigger();
}

// The first call builds the whole tree below, as AsAction calls back here for each sub-item that
// has sub-items. Later calls return the same menu, which Insert and Detach keep current.
QMenu *TMenuItem::AsQMenu()
{
    if (!FQtMenu) {
        FQtMenu = std::make_unique<QMenu>();
        FQtMenu->setTitle(FCaption);
        for (TMenuItem *item : std::as_const(FItems))
            FQtMenu->addAction(item->AsAction());
    }
    return FQtMenu.get();
}

QAction *TMenuItem::AsAction()
{
    if (!FItems.isEmpty())
        FQtAction->setMenu(AsQMenu());
    return FQtAction;
}

void TMenuItem::SyncAction()
{
    FQtAction->setText(FCaption);
    FQtAction->setSeparator(IsLine());
    // Only a checked item shows a mark; a checkable one would show an empty box.
    if (FChecked) {
        // Checkable goes on before the check and, in the other branch, off after it, as a check
        // belongs to a checkable action.
        FQtAction->setCheckable(true);
        FQtAction->setChecked(true);
    } else {
        FQtAction->setChecked(false);
        FQtAction->setCheckable(false);
    }
    FQtAction->setEnabled(FEnabled);
    FQtAction->setVisible(FVisible);
    FQtAction->setShortcut(FShortCut);
    FQtAction->setStatusTip(FHint);
    FQtAction->setToolTip(FHint);
    if (FQtMenu)
        FQtMenu->setTitle(FCaption);
}

void TMenuItem::SyncGroup()
{
    // The group belongs to the parent, as siblings share it. Without a parent or the radio flag
    // the result is null, which takes the action out of its group.
    QActionGroup *group = FParent && FRadioItem ? FParent->GroupFor(FGroupIndex) : nullptr;
    if (FQtAction->actionGroup() != group)
        FQtAction->setActionGroup(group);
}

void TMenuItem::SyncSubMenu()
{
    // Only while the action is on show (in its parent's menu, or as a menu of its own).
    if (!FQtMenu && !(FParent && FParent->FQtMenu))
        return;
    // Removing the last sub-item takes the sub-menu off the action, but FQtMenu itself is kept for
    // later sub-items.
    FQtAction->setMenu(FItems.isEmpty() ? static_cast<QMenu *>(nullptr) : AsQMenu());
}

void TMenuItem::TurnSiblingsOff()
{
    if (!FParent || !FRadioItem)
        return;
    for (TMenuItem *sibling : std::as_const(FParent->FItems)) {
        if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex && sibling->FChecked) {
            sibling->FChecked = false;
            sibling->SyncAction();
        }
    }
}

QActionGroup *TMenuItem::GroupFor(int groupIndex)
{
    // A new index gets a null entry in the map; the reference lets the assignment below store the
    // group there.
    QActionGroup *&group = FQtGroups[groupIndex];
    if (!group) {
        group = new QActionGroup(this);
        // Radio marks in Qt's menu; the items themselves decide which one is checked.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    return group;
}
