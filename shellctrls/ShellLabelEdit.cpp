#include "ShellLabelEdit.h"

#include <exception>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>

#include "platform/framework/Application.h"
#include "platform/framework/Exceptions.h"
#include "ShellFolder.h"

TShellLabelEditDelegate::TShellLabelEditDelegate(QObject *parent, TCommit commit)
    : QStyledItemDelegate(parent), FCommit(std::move(commit))
{}

void TShellLabelEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The views keep no edit text of their own: the label is the shown name.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void TShellLabelEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    const auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !FCommit)
        return;
    const QString text = line->text();
    // An emptied label means no new name, as Explorer takes it.
    if (text.isEmpty() || text == index.data(Qt::DisplayRole).toString())
        return;
    // Qt's view code is not written to be unwound through; the message goes where an
    // exception escaping any handler goes, once the editor has closed.
    try {
        FCommit(index, text);
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Exception *>(&e);
        const QString message = own ? own->Message() : QString::fromLocal8Bit(e.what());
        QTimer::singleShot(0, QCoreApplication::instance(), [message] {
            if (TApplication *app = Application())
                app->ShowException(Exception(message));
            else
                qWarning("%s", qPrintable(message));
        });
    }
}

bool CanRenameFolder(const TShellFolder *Folder)
{
    return Folder && Folder->Capabilities().Contains(TShellFolderCapability::fcCanRename);
}

bool RenameFolderChecked(TShellFolder *Folder, const QString &NewName)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : NewName) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            throw Exception(QStringLiteral("Ein Dateiname darf keines der folgenden Zeichen enthalten:\n"
                                           "\\ / : * ? \" < > |\n(auch keine Steuerzeichen)"));
    }
    return Folder->Rename(NewName);
}
