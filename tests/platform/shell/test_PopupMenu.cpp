/*
 * Exercises the Windows-style menu calls on Qt, first as plain data and then as a popup on screen.
 * The small builders fill MENUITEMINFOW records, setting a mask bit for each group of fields they
 * supply, and the tests insert these records and read them back by position or command id. The
 * second test registers a message handler for an owner, opens the menu through TrackPopupMenu and
 * drives the resulting QMenu from a callback. Its handler must be registered before tracking
 * starts, since the sub-menu gets its only item from there.
 */
#include "platform/shell/PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>

#include <gtest/gtest.h>

#include "tests/common/ModalDialog.h"
#include "tests/common/QStringPrinter.h"

namespace {

MENUITEMINFOW Item(UINT id, const QString &caption, UINT state = MFS_ENABLED)
{
    MENUITEMINFOW info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
    info.wID = id;
    info.dwTypeData = caption;
    info.fState = state;
    return info;
}

MENUITEMINFOW Separator()
{
    MENUITEMINFOW info;
    info.fMask = MIIM_FTYPE;
    info.fType = MFT_SEPARATOR;
    return info;
}

// Starts from an enabled item with id 0 and adds the sub-menu bit to the mask, so caption and
// state stay valid next to the handle.
MENUITEMINFOW SubMenu(HMENU sub, const QString &caption)
{
    MENUITEMINFOW info = Item(0, caption);
    info.fMask |= MIIM_SUBMENU;
    info.hSubMenu = sub;
    return info;
}

// Reads the captions by position, from 0 up to the item count, and writes "-" for a separator,
// which has no caption to compare. A failed read is reported but does not end the loop.
QStringList Captions(HMENU menu)
{
    QStringList out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info;
        info.fMask = MIIM_STRING | MIIM_FTYPE;
        EXPECT_TRUE(GetMenuItemInfoW(menu, UINT(i), TRUE, &info));
        out.append(info.fType == MFT_SEPARATOR ? QStringLiteral("-") : info.dwTypeData);
    }
    return out;
}

}  // namespace

TEST(PopupMenu, ItemsByPositionAndCommandAndTheDefault)
{
    // Taken before the first menu is created, so the last check compares against this count and
    // not against zero.
    const long before = LivePopupMenus();
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    const MENUITEMINFOW open = Item(10, "Ö&ffnen"), del = Item(12, "&Löschen", MFS_GRAYED),
                        rename = Item(11, "&Umbenennen"), separator = Separator(), with = SubMenu(sub, "Öffnen &mit");
    // The order grows step by step: 10; 10, 12; 10, 11, 12; 10, separator, 11, 12. The last
    // insert, also at position 1, pushes the separator to 2.
    ASSERT_TRUE(InsertMenuItemW(menu, 0, TRUE, &open));
    ASSERT_TRUE(InsertMenuItemW(menu, 99, TRUE, &del));      // past the end: appended
    ASSERT_TRUE(InsertMenuItemW(menu, 12, FALSE, &rename));  // before the item with id 12
    ASSERT_TRUE(InsertMenuItemW(menu, 1, TRUE, &separator));
    ASSERT_TRUE(InsertMenuItemW(menu, 1, TRUE, &with));
    EXPECT_EQ(Captions(menu), QStringList({"Ö&ffnen", "Öffnen &mit", "-", "&Umbenennen", "&Löschen"}));
    EXPECT_EQ(GetSubMenu(menu, 1), sub);
    EXPECT_EQ(GetSubMenu(menu, 0), nullptr);

    // A sub-menu belongs to one menu: inserting it again, or a menu into itself, fails.
    EXPECT_FALSE(InsertMenuItemW(menu, 0, TRUE, &with));
    const MENUITEMINFOW self = SubMenu(menu, "x");
    EXPECT_FALSE(InsertMenuItemW(sub, 0, TRUE, &self));
    EXPECT_FALSE(InsertMenuItemW(nullptr, 0, TRUE, &open));

    // Command ids are found in sub-menus too.
    const MENUITEMINFOW inner = Item(20, "Editor");
    ASSERT_TRUE(InsertMenuItemW(sub, 0, TRUE, &inner));
    MENUITEMINFOW got;
    got.fMask = MIIM_STRING | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 20, FALSE, &got));
    EXPECT_EQ(got.dwTypeData, "Editor");
    ASSERT_TRUE(GetMenuItemInfoW(menu, 12, FALSE, &got));
    EXPECT_EQ(got.fState, UINT(MFS_GRAYED));
    EXPECT_FALSE(GetMenuItemInfoW(menu, 77, FALSE, &got));
    // The menu holds five items at positions 0 to 4, so 5 is the first position past the end.
    EXPECT_FALSE(GetMenuItemInfoW(menu, 5, TRUE, &got));
    MENUITEMINFOW renamed;
    renamed.fMask = MIIM_STRING;
    renamed.dwTypeData = "Programm";
    // The mask names only the string, and the item is addressed through the top menu although it
    // sits in the sub-menu.
    ASSERT_TRUE(SetMenuItemInfoW(menu, 20, FALSE, &renamed));
    EXPECT_EQ(Captions(sub), QStringList({"Programm"}));

    // One default at a time; a separator cannot be it; -1 clears.
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE), UINT(-1));
    ASSERT_TRUE(SetMenuDefaultItem(menu, 11, FALSE));
    ASSERT_TRUE(SetMenuDefaultItem(menu, 10, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE), 10u);
    // TRUE asks for the position instead of the id: item 10 stands at position 0.
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE), 0u);
    // Position 2 is the separator.
    EXPECT_FALSE(SetMenuDefaultItem(menu, 2, TRUE));
    ASSERT_TRUE(SetMenuDefaultItem(menu, UINT(-1), FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE), UINT(-1));

    // Freeing the top menu frees its sub-menus; a sub-menu destroyed alone leaves its parent.
    HMENU other = CreatePopupMenu();
    HMENU otherSub = CreatePopupMenu();
    const MENUITEMINFOW otherWith = SubMenu(otherSub, "x");
    ASSERT_TRUE(InsertMenuItemW(other, 0, TRUE, &otherWith));
    EXPECT_TRUE(DestroyMenu(otherSub));
    EXPECT_EQ(GetSubMenu(other, 0), nullptr);
    EXPECT_TRUE(DestroyMenu(other));
    // Takes the sub-menu along, so it has no DestroyMenu call of its own; the live count below
    // would show a leftover.
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(DestroyMenu(nullptr));
    EXPECT_EQ(LivePopupMenus(), before);
}

namespace {

// Compares the whole text, "&" included, and looks only at the direct actions of the given menu,
// so entries of a sub-menu need a call on that sub-menu. Returns null when nothing matches.
QAction *ActionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

}  // namespace

TEST(PopupMenu, TrackingFillsSubMenusWhenTheyOpenAndReturnsTheChoice)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    const MENUITEMINFOW open = Item(1, "Ö&ffnen", MFS_DEFAULT), with = SubMenu(sub, "Öffnen &mit"),
                        grey = Item(3, "E&infügen", MFS_GRAYED);
    ASSERT_TRUE(InsertMenuItemW(menu, 0, TRUE, &open));
    ASSERT_TRUE(InsertMenuItemW(menu, 1, TRUE, &with));
    ASSERT_TRUE(InsertMenuItemW(menu, 2, TRUE, &grey));

    int owner = 0;  // any value stands for a window
    QList<std::pair<WPARAM, LPARAM>> opened;
    SetWindowMessageHandler(&owner, [&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_INITMENUPOPUP) {
            opened.append({wParam, lParam});
            // Filling only while empty keeps a second opening from adding the entry twice.
            if (HMENU(wParam) == sub && GetMenuItemCount(sub) == 0) {
                const MENUITEMINFOW app = Item(7, "Texteditor");
                InsertMenuItemW(sub, 0, TRUE, &app);
            }
        }
        return 0;
    });

    // The shown menu: default bold, greyed disabled; the sub-menu gets its item on opening.
    bool sawBold = false, sawGrey = false;
    UINT chosen = 0;
    // The first lambda makes the tracking call, and the second works on the popup while that call
    // is still running. The choice therefore reaches `chosen` only after the second lambda has
    // triggered an action.
    const bool shown = WithDialog<QMenu>(
        [&] { chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 10, 10, 0, &owner, nullptr)); },
        [&](QMenu *popup) {
            sawBold = ActionNamed(popup, "Ö&ffnen") && ActionNamed(popup, "Ö&ffnen")->font().bold();
            sawGrey = ActionNamed(popup, "E&infügen") && !ActionNamed(popup, "E&infügen")->isEnabled();
            QAction *withAction = ActionNamed(popup, "Öffnen &mit");
            // A failed ASSERT leaves only this lambda; the expectations after WithDialog still
            // run.
            ASSERT_TRUE(withAction && withAction->menu());
            QMenu *subPopup = withAction->menu();
            // Emitting the signal by hand has the sub-menu filled without moving a mouse over it.
            // The lookup of "Texteditor" must come afterwards, as the entry does not exist
            // earlier.
            emit subPopup->aboutToShow();
            QAction *app = ActionNamed(subPopup, "Texteditor");
            ASSERT_TRUE(app);
            subPopup->close();
            app->trigger();
            popup->close();
        });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawGrey);
    EXPECT_EQ(chosen, 7u);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], std::make_pair(WPARAM(menu), LPARAM(0)));
    // The second value is the sub-menu's position in its parent, here 1; the top menu reports 0.
    EXPECT_EQ(opened[1], std::make_pair(WPARAM(sub), LPARAM(1)));

    // Closed without a choice: 0, and without TPM_RETURNCMD no WM_COMMAND either.
    QList<WPARAM> commands;
    SetWindowMessageHandler(&owner, [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND)
            commands.append(wParam);
        return 0;
    });
    // Starts at a value that is neither 0 nor TRUE, so the checks prove that each call has set it.
    BOOL result = -1;
    WithDialog<QMenu>([&] { result = TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, &owner, nullptr); },
                      [](QMenu *popup) { popup->close(); });
    EXPECT_EQ(result, 0);
    WithDialog<QMenu>([&] { result = TrackPopupMenu(menu, 0, 0, 0, 0, &owner, nullptr); },
                      [](QMenu *popup) { ActionNamed(popup, "Ö&ffnen")->trigger(); });
    EXPECT_EQ(result, TRUE);
    // Exactly one entry, with id 1: the choice arrives as a message here, and the earlier call
    // closed without a choice added none.
    EXPECT_EQ(commands, QList<WPARAM>({1}));

    // The handler captures locals by reference, so it is removed before they go out of scope.
    SetWindowMessageHandler(&owner, {});
    EXPECT_EQ(SendMessageW(&owner, WM_COMMAND, 1, 0), 0);  // no handler: dropped
    DestroyMenu(menu);
}
