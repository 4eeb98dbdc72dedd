// The tree view's part in the shell's context menus: showing the menu, handing its
// sub-menu messages on, taking over rename, and following open, delete and paste;
// renaming a node in place.

#include "ShellTreeView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QTimer>

#include "platform/framework/Menus.h"
#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/shell/PopupMenu.h"
#include "ShellComboBox.h"
#include "ShellContextMenu.h"
#include "ShellFolder.h"
#include "ShellLabelEdit.h"
#include "ShellListView.h"

void TCustomShellTreeView::InstallCommandHooks()
{
    // Labels change only through a command (F2, the shell menu's rename).
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TShellLabelEditDelegate(
        this, [this](const QModelIndex &index, const QString &text) { Edit(itemFromIndex(index), &text); }));
    SetWindowMessageHandler(static_cast<QWidget *>(this), [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WndProc(message, wParam, lParam);
    });
}

void TCustomShellTreeView::RemoveCommandHooks()
{
    SetWindowMessageHandler(static_cast<QWidget *>(this), {});
}

void TCustomShellTreeView::SetPopupMenu(TMenuItem *menu)
{
    FPopupMenu = menu;
}

LRESULT TCustomShellTreeView::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The menu messages belong to the shell's menu, also when none shows; the base
    // control has no window procedure of its own here.
    HandleShellMenuMessage(message, wParam, lParam);
    return 0;
}

void TCustomShellTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    bool handled = false;
    DoContextPopup(viewport()->mapTo(this, event->pos()), handled);
    event->accept();
}

void TCustomShellTreeView::DoContextPopup(const QPoint &MousePos, bool &Handled)
{
    if (FAutoContext && !FPopupMenu) {
        PopupItemContextMenu(this, SelectedFolder(), MousePos.x(), MousePos.y());
        Handled = true;
        return;
    }
    if (FPopupMenu)
        FPopupMenu->AsQMenu()->popup(mapToGlobal(MousePos));
}

void TCustomShellTreeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier && state() != EditingState) {
        BeginLabelEdit(Selected());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TCustomShellTreeView::BeginLabelEdit(TShellTreeNode *node)
{
    // An item the shell cannot rename is not offered for editing.
    if (!node || !CanRenameFolder(node->Folder()))
        return;
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    scrollToItem(node);
    editItem(node, 0);
}

void TCustomShellTreeView::ExecuteCommand(const QString &Verb, bool &Handled)
{
    TShellTreeNode *node = Selected();
    if (!node || !node->Folder())
        return;
    if (IsVerb(Verb, "rename")) {
        BeginLabelEdit(node);
        Handled = true;
    } else if (IsVerb(Verb, "open")) {
        FSavePath = kernel::GetCurrentDirectoryW();
        kernel::SetCurrentDirectoryW(ExtractFilePath(node->Folder()->PathName()));
    }
}

void TCustomShellTreeView::CommandCompleted(const QString &Verb, bool Succeeded)
{
    TShellTreeNode *node = Selected();
    if (!Succeeded || !node)
        return;
    if (IsVerb(Verb, "delete")) {
        // A folder's path never counts as an existing file: its node goes at once.
        if (node->Folder() && kernel::FileExists(node->Folder()->PathName()))
            return;
        std::unique_ptr<TShellFolder> folder = node->TakeFolder();
        delete node;
    } else if (IsVerb(Verb, "paste")) {
        Refresh(node);
    } else if (IsVerb(Verb, "open")) {
        kernel::SetCurrentDirectoryW(FSavePath);
    }
}

void TCustomShellTreeView::Edit(QTreeWidgetItem *Item, const QString *NewText)
{
    if (!NewText)
        return;
    QString s = *NewText;
    TShellTreeNode *node = Node(Item);
    if (FOnEdited)
        FOnEdited(this, node, s);
    if (!node || !node->Folder() || !RenameFolderChecked(node->Folder(), s))
        return;
    node->setText(0, s);
    NodeRenamed(node);
}

void TCustomShellTreeView::NodeRenamed(TShellTreeNode *node)
{
    // The folder objects below still carry the old path, and a linked view shows the
    // folder under its old name; both are read anew once the editor is gone.
    const QPersistentModelIndex index = indexFromItem(node);
    QTimer::singleShot(0, this, [this, index] {
        TShellTreeNode *renamed = Node(itemFromIndex(index));
        if (!renamed || !renamed->Folder())
            return;
        if (renamed->childCount() > 0)
            Refresh(renamed);
        TShellTreeNode *selected = Selected();
        if (!selected || !selected->Folder())
            return;
        {
            QScopedValueRollback<bool> updating(FUpdating, true);
            if (FComboBox)
                FComboBox->FollowFolder(selected->Folder()->AbsoluteID());
            if (FListView)
                FListView->FollowFolder(selected->Folder()->AbsoluteID());
        }
        WatchSelectedFolder();
    });
}
