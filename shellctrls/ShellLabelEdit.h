#pragma once
// In-place renaming of the items of the shell views: the editor that a view opens on
// an item's label, and the checked rename of an item's folder object it ends in.

#include <functional>

#include <QStyledItemDelegate>

class TShellFolder;

// Opens a line editor on the item's shown name. Ending the edit with a new, non-empty
// text hands it to Commit; a cancelled or emptied edit hands nothing. An exception
// Commit raises is shown as one escaping an event handler (the application's
// exception box), once the editor has closed, rather than unwinding through the view.
class TShellLabelEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using TCommit = std::function<void(const QModelIndex &Index, const QString &Text)>;
    TShellLabelEditDelegate(QObject *parent, TCommit commit);

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    TCommit FCommit;
};

// Whether the shell may rename Folder's item at all.
bool CanRenameFolder(const TShellFolder *Folder);

// Renames Folder's item to NewName (TShellFolder::Rename's result). Raises Exception
// "Ein Dateiname darf keines der folgenden Zeichen enthalten: ..." for a name with a
// character Windows forbids in names (\ / : * ? " < > | or a control character), with
// nothing renamed; otherwise raises as Rename does.
bool RenameFolderChecked(TShellFolder *Folder, const QString &NewName);
