/*
 * Keeps Win32-style popup menus as trees of items and shows them through QMenu. A menu owns its
 * sub-menus, so destroying or replacing one frees everything below it, while Parent points back up
 * without owning. TrackPopupMenu sends WM_INITMENUPOPUP to the owner, builds the Qt menu from the
 * items and blocks until it closes; each sub-menu repeats that announcement and filling when it
 * opens. Messages reach a window through the handler registered with SetWindowMessageHandler, so
 * that must be set before tracking if the owner is to fill menus or receive commands.
 */
#include "platform/shell/PopupMenu.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <QAction>
#include <QFont>
#include <QHash>
#include <QMenu>
#include <QPoint>

struct TPopupMenu {
    struct TItem {
        UINT Type = MFT_STRING;
        UINT State = MFS_ENABLED;
        UINT Id = 0;
        QString Caption;
        std::unique_ptr<TPopupMenu> SubMenu;
    };
    std::vector<TItem> Items;
    // Null for a top-level menu. It points to the menu, not to the item, so it stays valid when
    // Items grows and moves its elements.
    TPopupMenu *Parent = nullptr;
};

namespace {

std::atomic<long> GLiveMenus{0};

QHash<HWND, TWindowMessageHandler> &Handlers()
{
    static QHash<HWND, TWindowMessageHandler> handlers;
    return handlers;
}

// Takes the whole tree at once, because freeing a menu frees its sub-menus too: one with two
// sub-menus counts as 3.
void CountMenus(TPopupMenu *menu, int delta)
{
    GLiveMenus += delta;
    for (const TPopupMenu::TItem &item : menu->Items) {
        if (item.SubMenu)
            CountMenus(item.SubMenu.get(), delta);
    }
}

// The item at a position, or the first with that command id (searched depth first);
// *holder is the menu the item sits in.
TPopupMenu::TItem *FindItem(HMENU menu, UINT item, bool byPosition, HMENU *holder = nullptr)
{
    if (!menu)
        return nullptr;
    if (holder)
        *holder = menu;
    if (byPosition)
        return item < menu->Items.size() ? &menu->Items[item] : nullptr;
    // Separators never match an id, and an item's own id is tested before its sub-menu is entered.
    for (TPopupMenu::TItem &entry : menu->Items) {
        if (entry.Type != MFT_SEPARATOR && entry.Id == item)
            return &entry;
        if (entry.SubMenu) {
            if (TPopupMenu::TItem *inner = FindItem(entry.SubMenu.get(), item, false, holder))
                return inner;
            // The failed search left *holder on a menu inside the sub-menu, so it is set back
            // before the next item.
            if (holder)
                *holder = menu;
        }
    }
    return nullptr;
}

bool IsAncestorOrSelf(const TPopupMenu *candidate, const TPopupMenu *menu)
{
    for (const TPopupMenu *m = menu; m; m = m->Parent) {
        if (m == candidate)
            return true;
    }
    return false;
}

bool Apply(HMENU menu, TPopupMenu::TItem &item, const MENUITEMINFOW &info)
{
    if (info.fMask & MIIM_SUBMENU) {
        // A sub-menu can have only one owner, and a menu placed inside itself or a descendant
        // would form a cycle of owners. The check comes before any field changes, so a refused
        // call leaves the item as it was.
        if (info.hSubMenu && (info.hSubMenu->Parent || IsAncestorOrSelf(info.hSubMenu, menu)))
            return false;
        if (item.SubMenu)
            CountMenus(item.SubMenu.get(), -1);  // a replaced sub-menu is freed
        // The item takes ownership here; a null handle just removes the old sub-menu.
        item.SubMenu.reset(info.hSubMenu);
        if (item.SubMenu)
            item.SubMenu->Parent = menu;
    }
    // Other type bits are dropped, leaving an item either a separator or plain text.
    if (info.fMask & MIIM_FTYPE)
        item.Type = info.fType & MFT_SEPARATOR;
    if (info.fMask & MIIM_STATE)
        item.State = info.fState;
    if (info.fMask & MIIM_ID)
        item.Id = info.wID;
    if (info.fMask & MIIM_STRING)
        item.Caption = info.dwTypeData;
    return true;
}

// Builds the Qt menu of one level; sub-menus are built (and announced to the owner)
// only when they are about to open. A triggered command lands in *chosen and closes
// the whole popup, however it was triggered.
void Fill(QMenu *qmenu, HMENU menu, HWND owner, QMenu *top, UINT *chosen)
{
    qmenu->clear();
    for (std::size_t i = 0; i < menu->Items.size(); ++i) {
        const TPopupMenu::TItem &item = menu->Items[i];
        if (item.Type == MFT_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        QAction *action = nullptr;
        if (item.SubMenu) {
            auto *sub = new QMenu(item.Caption, qmenu);
            HMENU subHandle = item.SubMenu.get();
            const LPARAM position = LPARAM(i);
            // The owner may add or change items while handling the message, so the level is read
            // only afterwards; that filling also removes the placeholder.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [=] {
                SendMessageW(owner, WM_INITMENUPOPUP, WPARAM(subHandle), position);
                Fill(sub, subHandle, owner, top, chosen);
            });
            // A placeholder keeps an empty sub-menu openable until it is filled.
            sub->addAction(QString())->setEnabled(false);
            action = qmenu->addMenu(sub);
        } else {
            action = qmenu->addAction(item.Caption);
            const UINT id = item.Id;
            QObject::connect(action, &QAction::triggered, top, [=] {
                *chosen = id;
                top->close();
            });
        }
        action->setEnabled((item.State & MFS_GRAYED) == 0);
        if (item.State & MFS_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.State & MFS_DEFAULT) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
    }
}

}  // namespace

HMENU CreatePopupMenu()
{
    ++GLiveMenus;
    return new TPopupMenu;
}

BOOL DestroyMenu(HMENU menu)
{
    if (!menu)
        return FALSE;
    if (menu->Parent) {
        // A sub-menu leaves its parent's item first, so it is freed once.
        for (TPopupMenu::TItem &item : menu->Parent->Items) {
            if (item.SubMenu.get() == menu)
                item.SubMenu.release();
        }
    }
    // Runs before the delete, while the tree can still be walked.
    CountMenus(menu, -1);
    delete menu;
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    return menu ? int(menu->Items.size()) : -1;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW *info)
{
    if (!menu || !info)
        return FALSE;
    std::size_t at = menu->Items.size();
    // Both forms append when the target is missing: position 9 in a menu of 3 becomes 3, and an
    // unknown id leaves the end. The id search covers this level only, unlike FindItem.
    if (byPosition) {
        at = std::min<std::size_t>(item, menu->Items.size());
    } else {
        for (std::size_t i = 0; i < menu->Items.size(); ++i) {
            if (menu->Items[i].Id == item) {
                at = i;
                break;
            }
        }
    }
    TPopupMenu::TItem entry;
    if (!Apply(menu, entry, *info))
        return FALSE;
    menu->Items.insert(menu->Items.begin() + std::ptrdiff_t(at), std::move(entry));
    return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW *info)
{
    const TPopupMenu::TItem *entry = info ? FindItem(menu, item, byPosition) : nullptr;
    if (!entry)
        return FALSE;
    if (info->fMask & MIIM_FTYPE)
        info->fType = entry->Type;
    if (info->fMask & MIIM_STATE)
        info->fState = entry->State;
    if (info->fMask & MIIM_ID)
        info->wID = entry->Id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = entry->SubMenu.get();
    if (info->fMask & MIIM_STRING)
        info->dwTypeData = entry->Caption;
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW *info)
{
    HMENU holder = nullptr;
    // holder becomes the menu the item really sits in, which may be a sub-menu of menu; Apply
    // needs it as the new Parent and for the cycle check.
    TPopupMenu::TItem *entry = info ? FindItem(menu, item, byPosition, &holder) : nullptr;
    return entry && Apply(holder, *entry, *info);
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (!menu || position < 0 || std::size_t(position) >= menu->Items.size())
        return nullptr;
    return menu->Items[std::size_t(position)].SubMenu.get();
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    if (!menu)
        return FALSE;
    // UINT(-1) means no default: the flags are cleared and none is set. A missing item or a
    // separator is refused before that, so the old default survives.
    TPopupMenu::TItem *chosen = item == UINT(-1) ? nullptr : FindItem(menu, item, byPosition != 0);
    if (item != UINT(-1) && (!chosen || chosen->Type == MFT_SEPARATOR))
        return FALSE;
    for (TPopupMenu::TItem &entry : menu->Items)
        entry.State &= ~UINT(MFS_DEFAULT);
    if (chosen)
        chosen->State |= MFS_DEFAULT;
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition)
{
    if (!menu)
        return UINT(-1);
    for (std::size_t i = 0; i < menu->Items.size(); ++i) {
        if (menu->Items[i].State & MFS_DEFAULT)
            return byPosition ? UINT(i) : menu->Items[i].Id;
    }
    return UINT(-1);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const void *)
{
    if (!menu)
        return FALSE;
    SendMessageW(owner, WM_INITMENUPOPUP, WPARAM(menu), 0);
    QMenu popup;
    UINT id = 0;
    Fill(&popup, menu, owner, &popup, &id);
    popup.exec(QPoint(x, y));
    // exec has returned, so id holds the triggered command, or 0 when nothing was chosen. With
    // TPM_RETURNCMD the caller gets it and the owner no WM_COMMAND; otherwise the result only
    // tells whether there was a command.
    if (flags & TPM_RETURNCMD)
        return BOOL(id);
    if (id != 0)
        SendMessageW(owner, WM_COMMAND, WPARAM(id), 0);
    return id != 0;
}

void SetWindowMessageHandler(HWND window, TWindowMessageHandler handler)
{
    if (handler)
        Handlers().insert(window, std::move(handler));
    else
        Handlers().remove(window);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window without a handler answers 0.
    const auto found = Handlers().constFind(window);
    if (found == Handlers().constEnd())
        return 0;
    // A copy: the handler may replace or remove itself.
    const TWindowMessageHandler handler = found.value();
    return handler(message, wParam, lParam);
}

long LivePopupMenus()
{
    return GLiveMenus;
}
