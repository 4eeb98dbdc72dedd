/*
 * Builds small trees of TMenuItem and checks the rules of the tree, the QMenu that mirrors it, and
 * how clicks and linked actions run. NewItem hangs a captioned sub-item under a parent, Captions
 * reads the order back from the items, and QtTexts reads it from Qt's side. Where a test holds on
 * to the QMenu from AsQMenu and then changes the items, that same menu object has to follow.
 * Handlers run inside trigger or Click, so their effects are checked on the next line.
 */
#include "platform/framework/Menus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Passing the parent to the constructor does not yet place the item in the menu; Add does that,
// and Parent() stays null until then.
TMenuItem *NewItem(TMenuItem *parent, const QString &caption)
{
    auto *item = new TMenuItem(parent);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

QStringList Captions(const TMenuItem &menu)
{
    QStringList out;
    for (int i = 0; i < menu.Count(); ++i)
        out.append(menu.Items(i)->Caption());
    return out;
}

// A separator is written as "-", the caption that makes one, so the result compares directly with
// a list of captions.
QStringList QtTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

}  // namespace

TEST(MenuItem, SubItemsAndOwnership)
{
    TMenuItem root;
    TMenuItem *a = NewItem(&root, "&Alpha");
    TMenuItem *c = NewItem(&root, "&Gamma");
    auto *b = new TMenuItem(&root);
    b->SetCaption("&Beta");
    // Inserting at 1 pushes &Gamma from index 1 to 2, which IndexOf confirms below.
    root.Insert(1, b);
    EXPECT_EQ(Captions(root), QStringList({"&Alpha", "&Beta", "&Gamma"}));
    EXPECT_EQ(b->Parent(), &root);
    EXPECT_EQ(root.IndexOf(c), 2);

    // Delete and Remove take an item out without freeing it.
    QPointer<TMenuItem> keptB(b);
    root.Delete(1);
    root.Remove(c);
    EXPECT_EQ(Captions(root), QStringList({"&Alpha"}));
    ASSERT_TRUE(keptB);
    EXPECT_EQ(b->Parent(), nullptr);
    root.Add(b);  // free again, so it may go back

    // An item that is destroyed leaves its parent; a parent frees its sub-items.
    delete a;
    EXPECT_EQ(Captions(root), QStringList({"&Beta"}));
    TMenuItem *deep = NewItem(b, "Deep");
    // A QPointer turns null when its object is destroyed, so it shows the free without reading a
    // dead item.
    QPointer<TMenuItem> keptDeep(deep);
    delete b;
    EXPECT_FALSE(keptDeep);
    EXPECT_EQ(root.Count(), 0);

    NewItem(&root, "x");
    TMenuItem *y = NewItem(&root, "y");
    QPointer<TMenuItem> keptY(y);
    root.Clear();  // Clear frees
    EXPECT_FALSE(keptY);
    EXPECT_EQ(root.Count(), 0);
    // Remove took c out of the tree earlier, so Clear did not reach it and the test has to free
    // it.
    delete c;
}

TEST(MenuItem, RefusesBrokenTrees)
{
    TMenuItem root;
    TMenuItem *child = NewItem(&root, "child");
    TMenuItem *grandchild = NewItem(child, "grandchild");
    TMenuItem other;

    EXPECT_THROW(other.Add(child), EMenuError);   // already has a parent
    EXPECT_THROW(child->Add(&root), EMenuError);  // its own ancestor
    // The parent here is child, which also sits under root already, so either rule is enough to
    // refuse it.
    EXPECT_THROW(grandchild->Add(grandchild->Parent()), EMenuError);
    EXPECT_THROW(root.Add(&root), EMenuError);
    EXPECT_THROW(root.Add(nullptr), EMenuError);
    EXPECT_THROW(root.Remove(grandchild), EMenuError);  // not a direct sub-item
    EXPECT_THROW(root.Items(1), EMenuError);
    EXPECT_THROW(root.Delete(-1), EMenuError);
    auto *loose = new TMenuItem(&root);
    // With one sub-item in root, 2 lies past even the end position. The refused insert must change
    // neither the list nor the item's parent.
    EXPECT_THROW(root.Insert(2, loose), EMenuError);
    EXPECT_EQ(Captions(root), QStringList({"child"}));
    EXPECT_EQ(loose->Parent(), nullptr);
}

TEST(MenuItem, RadioItemsTurnTheirGroupOff)
{
    TMenuItem root;
    TMenuItem *items[5];
    for (int i = 0; i < 5; ++i)
        items[i] = NewItem(&root, QString::number(i));
    for (int i : {0, 1, 2}) {  // one radio group
        items[i]->SetRadioItem(true);
        items[i]->SetGroupIndex(7);
    }
    items[3]->SetRadioItem(true);  // another group
    items[3]->SetGroupIndex(8);
    items[3]->SetChecked(true);
    items[4]->SetChecked(true);  // no radio item

    items[0]->SetChecked(true);
    // Items 0 to 2 share group 7, so this turns items[0] off. items[3] keeps its mark because it
    // is in group 8, and items[4] because it is no radio item.
    items[1]->SetChecked(true);
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[1]->Checked());
    EXPECT_TRUE(items[3]->Checked());
    EXPECT_TRUE(items[4]->Checked());

    // Joining the group as a checked item turns the group's checked item off.
    items[3]->SetGroupIndex(7);
    EXPECT_FALSE(items[1]->Checked());
    EXPECT_TRUE(items[3]->Checked());

    // Qt's menu shows the same marks.
    QMenu *menu = root.AsQMenu();
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[3]->isChecked(), true);
    EXPECT_EQ(menu->actions()[1]->isChecked(), false);
    EXPECT_EQ(menu->actions()[0]->isCheckable(), false);  // unchecked items show no empty box
}

TEST(MenuItem, QtMenuFollowsTheItems)
{
    TMenuItem root;
    root.SetCaption("&Datei");
    TMenuItem *open = NewItem(&root, QString::fromUtf8("&Öffnen"));
    NewItem(&root, "-");
    QMenu *menu = root.AsQMenu();
    EXPECT_EQ(menu->title(), "&Datei");
    EXPECT_EQ(QtTexts(menu), QStringList({QString::fromUtf8("&Öffnen"), "-"}));
    EXPECT_TRUE(menu->actions()[1]->isSeparator());

    // Later changes reach the shown menu in place.
    TMenuItem *recent = new TMenuItem(&root);
    recent->SetCaption("&Zuletzt");
    root.Insert(1, recent);
    open->SetEnabled(false);
    open->SetShortCut(QKeySequence("Ctrl+O"));
    open->SetHint("Eine Datei öffnen");
    EXPECT_EQ(QtTexts(menu), QStringList({QString::fromUtf8("&Öffnen"), "&Zuletzt", "-"}));
    QAction *openAction = menu->actions()[0];
    EXPECT_FALSE(openAction->isEnabled());
    EXPECT_EQ(openAction->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(openAction->statusTip(), "Eine Datei öffnen");

    // A sub-item that gets items of its own shows them as a sub-menu.
    EXPECT_EQ(menu->actions()[1]->menu(), nullptr);
    NewItem(recent, "&1 a.txt");
    ASSERT_NE(menu->actions()[1]->menu(), nullptr);
    EXPECT_EQ(QtTexts(menu->actions()[1]->menu()), QStringList({"&1 a.txt"}));
    recent->Clear();
    EXPECT_EQ(menu->actions()[1]->menu(), nullptr);

    // Index 2 is the separator. Hiding it keeps its action in Qt's list, so the positions of the
    // other actions do not shift.
    root.Items(2)->SetVisible(false);
    EXPECT_FALSE(menu->actions()[2]->isVisible());
    root.Delete(0);
    EXPECT_EQ(QtTexts(menu), QStringList({"&Zuletzt", "-"}));
    // Delete only took the item out of root, so it is still alive and the test frees it.
    delete open;
}

TEST(MenuItem, TriggerRunsTheHandlerAndKeepsTheCheck)
{
    TMenuItem root;
    TMenuItem *item = NewItem(&root, "&Eins");
    QList<TMenuItem *> senders;
    item->SetOnClick([&](TMenuItem *sender) { senders.append(sender); });

    QAction *action = root.AsQMenu()->actions()[0];
    action->trigger();
    EXPECT_EQ(senders, QList<TMenuItem *>({item}));
    EXPECT_FALSE(item->Checked());  // a click checks nothing by itself

    item->SetChecked(true);
    // Qt flips a checkable action before it reports the trigger, so the mark would go off here
    // unless the item set it again.
    action->trigger();
    EXPECT_TRUE(item->Checked());
    EXPECT_TRUE(action->isChecked());  // Qt's own toggle is undone

    item->SetEnabled(false);
    item->Click();
    EXPECT_EQ(senders.size(), 2);
}

TEST(MenuItem, HandlerMayFreeItsItem)
{
    TMenuItem root;
    TMenuItem *item = NewItem(&root, "&Weg");
    int calls = 0;
    item->SetOnClick([&](TMenuItem *sender) {
        ++calls;
        // The item dies while its own click is still running, so the code that called the handler
        // must not touch the item afterwards. The count comes first because the handler may die
        // with the item.
        delete sender;
    });
    root.AsQMenu()->actions()[0]->trigger();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(root.Count(), 0);
    EXPECT_TRUE(root.AsQMenu()->actions().isEmpty());
}

TEST(MenuItem, LinkedActionGivesStateAndRuns)
{
    QAction action;
    action.setText("&Neu");
    action.setCheckable(true);
    action.setChecked(true);
    action.setStatusTip("Neuer Ordner");
    int runs = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++runs; });

    TMenuItem item;
    item.SetAction(&action);
    EXPECT_EQ(item.Caption(), "&Neu");
    EXPECT_TRUE(item.Checked());
    EXPECT_EQ(item.Hint(), "Neuer Ordner");
    action.setEnabled(false);
    EXPECT_FALSE(item.Enabled());
    action.setEnabled(true);

    item.Click();  // no handler: the action runs
    EXPECT_EQ(runs, 1);
    int own = 0;
    item.SetOnClick([&](TMenuItem *) { ++own; });
    item.Click();  // a handler of its own goes first
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(own, 1);

    {
        QAction temporary;
        // The linked action is destroyed at the end of this block while the item lives on, so the
        // link has to drop to null by itself.
        item.SetAction(&temporary);
    }
    EXPECT_EQ(item.Action(), nullptr);
}
