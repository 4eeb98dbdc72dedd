// The list view's part in the shell's context menus: showing the menu, handing its
// sub-menu messages on, taking over rename, and following open, delete and paste;
// renaming an item in place.

#include "ShellListView.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QTreeView>

#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "ShellFolder.h"
#include "ShellLabelEdit.h"
#include "ShellListViewModel.h"

// Both views get a delegate because the style decides which one is edited. A committed text
// reaches Edit with the model row, which is also the index into the folder list.
void TCustomShellListView::InstallCommandHooks()
{
    const auto commit = [this](const QModelIndex &index, const QString &text) { Edit(index.row(), &text); };
    FListView->setItemDelegate(new TShellLabelEditDelegate(FListView, commit));
    FReportView->setItemDelegate(new TShellLabelEditDelegate(FReportView, commit));
    SetWindowMessageHandler(static_cast<QWidget *>(this), [this](UINT message, WPARAM wParam, LPARAM lParam) {
        return WndProc(message, wParam, lParam);
    });
}

void TCustomShellListView::RemoveCommandHooks()
{
    // The installed handler captures this, so the empty one must replace it before the control is
    // gone.
    SetWindowMessageHandler(static_cast<QWidget *>(this), {});
}

void TCustomShellListView::SetPopupMenu(TMenuItem *menu)
{
    FPopupMenu = menu;
}

LRESULT TCustomShellListView::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base control has no window procedure of its own here.
    HandleShellMenuMessage(message, wParam, lParam);
    return 0;
}

void TCustomShellListView::contextMenuEvent(QContextMenuEvent *event)
{
    bool handled = false;
    DoContextPopup(event->pos(), handled);
    // Accepted whatever was shown, so the right click does not travel on to the parent widget.
    event->accept();
}

void TCustomShellListView::DoContextPopup(const QPoint &MousePos, bool &Handled)
{
    // The shell menu wins and ends the call, so two menus never open for one click. Without a
    // selection, or with FAutoContext off, the control's own menu is tried and Handled stays as it
    // came.
    if (FAutoContext) {
        if (TShellFolder *folder = SelectedFolder()) {
            PopupItemContextMenu(this, folder, MousePos.x(), MousePos.y());
            Handled = true;
            return;
        }
    }
    if (FPopupMenu)
        FPopupMenu->AsQMenu()->popup(mapToGlobal(MousePos));
}

void TCustomShellListView::BeginRename()
{
    const int index = SelectedIndex();
    // The model marks every valid item as editable, so ReadOnly and the shell's own refusal have
    // to be checked here, before the editor opens.
    if (index < 0 || index >= FolderCount() || FReadOnly || !CanRenameFolder(Folders(index)))
        return;
    QAbstractItemView *view = ItemView();
    const QModelIndex item = FModel->index(index, 0);
    // Scrolled into view first, so that the editor opens over a visible item.
    view->scrollTo(item);
    view->setFocus();
    view->edit(item);
}

void TCustomShellListView::Edit(int Index, const QString *NewText)
{
    if (!NewText || Index < 0 || Index >= FolderCount())
        return;
    // Comes before the redraw: the model stores no names, so the redrawn row fetches the new one
    // from the renamed folder object.
    RenameFolderChecked(Folders(Index), *NewText);
    FModel->RedrawItems(Index, Index);
}

void TCustomShellListView::ExecuteCommand(const QString &Verb, bool &Handled)
{
    // Setting Handled keeps the shell from renaming as well; "open" leaves it alone, so the shell
    // still carries that out.
    if (IsVerb(Verb, "rename")) {
        BeginRename();
        Handled = true;
    } else if (IsVerb(Verb, "open")) {
        // Saved before the change and even without a selection, so that CommandCompleted has a
        // directory to go back to. For an item "C:\Docs\a.txt" the current directory becomes
        // "C:\Docs\".
        FSavePath = kernel::GetCurrentDirectoryW();
        if (TShellFolder *folder = SelectedFolder())
            kernel::SetCurrentDirectoryW(ExtractFilePath(folder->PathName()));
    }
}

void TCustomShellListView::CommandCompleted(const QString &Verb, bool Succeeded)
{
    if (!Succeeded)
        return;
    // These verbs change which items the folder holds, so the list is read again; a rename needs
    // only the redraw done in Edit.
    if (IsVerb(Verb, "delete") || IsVerb(Verb, "paste"))
        Refresh();
    else if (IsVerb(Verb, "open"))
        kernel::SetCurrentDirectoryW(FSavePath);
}
