#pragma once
// TShellOpenDialog: the modal dialog for opening a file, built from the shell
// controls so that it shows the namespace as the rest of the program does: drives as
// "Lokaler Datenträger (C:)", Windows paths, the user's folders. A "Suchen in" combo
// box over a list of the folders and of the files that match the chosen type, the
// "Dateiname" field that also takes relative and whole Windows paths, and "Dateityp".
// Its settings and Execute are those of the framework's file-open dialog. GUI thread
// only; needs a live TShellCtrlsModule.

#include <QDialog>
#include <QFlags>
#include <QString>
#include <QStringList>

#include "platform/shell/ShlObj.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TCustomShellComboBox;
class TShellFolder;
class TShellListView;

enum class TOpenOption {
    ofHideReadOnly = 0x1,        // no read-only check box (this dialog never has one)
    ofPathMustExist = 0x2,       // a typed name in a folder that does not exist is refused
    ofFileMustExist = 0x4,       // a typed name that does not exist is refused
    ofEnableSizing = 0x8,        // the dialog can be resized
    ofNoDereferenceLinks = 0x10  // a picked shortcut is the result itself, not its target
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

class TShellOpenDialog : public QDialog {
    Q_OBJECT
public:
    explicit TShellOpenDialog(QWidget *parent = nullptr);
    ~TShellOpenDialog() override;

    // --- The framework dialog's settings -------------------------------------------
    QString Title() const { return windowTitle(); }
    void SetTitle(const QString &value) { setWindowTitle(value); }
    // Pairs of shown text and masks, separated by '|': "Programme (*.exe)|*.exe|alle
    // (*.*)|*.*"; several masks of one entry are separated by ';'. No filter: every file.
    QString Filter() const { return FFilter; }
    void SetFilter(const QString &value);
    // The chosen entry, from 1; an index outside the entries chooses the first.
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int value);
    // The folder shown first; empty or unknown: the folder of FileName, else the
    // process's current folder, else the documents folder.
    QString InitialDir() const { return FInitialDir; }
    void SetInitialDir(const QString &value) { FInitialDir = value; }
    // Before Execute the name offered in the name field (with a folder, also the start
    // folder when InitialDir gives none); after a confirmed Execute the chosen file's
    // whole Windows path.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &value) { FFileName = value; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions value) { FOptions = value; }

    // Shows the dialog modally. True when the user picked a file: FileName and
    // FilterIndex then hold the choice. False on "Abbrechen", Escape or closing, with
    // both unchanged.
    bool Execute();

    // --- The handlers, as the controls run them ---------------------------------------
    // "Öffnen": the typed name, or the selected folder when the field is empty.
    void btnOpenClick();
    // Double click or Enter in the list: into a folder, or pick a file.
    void ShellListViewDblClick();
    void ShellListViewChange();
    void cbxFileTypeChange();
    // One folder up; nothing at the desktop.
    void spbUpClick();

    // The controls, as laid out.
    QLabel *lblLookIn = nullptr;
    TCustomShellComboBox *cbxLookIn = nullptr;
    QToolButton *spbUp = nullptr;
    TShellListView *ShellListView = nullptr;
    QLabel *lblFileName = nullptr;
    QLineEdit *edtFileName = nullptr;
    QLabel *lblFileType = nullptr;
    QComboBox *cbxFileType = nullptr;
    QPushButton *btnOpen = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CreateControls();
    // The masks the list shows files by: a typed mask while one is set, else those of
    // the chosen type.
    QStringList CurrentMasks() const;
    bool Admits(TShellFolder *folder) const;
    // Shows the folder of an absolute list in the list and the combo box.
    void GoTo(PCIDLIST_ABSOLUTE id);
    // Moves to the first folder of candidates that exists, else the current folder,
    // the documents folder, the desktop.
    void GoToStart(QStringList candidates);
    // Follows what the user typed or picked: a folder is opened, a file picked.
    // False when nothing was picked.
    bool Follow(const QString &typed);
    // Takes a file: its shortcut's target unless links are not followed; a link to a
    // folder opens that folder. True when the dialog ends with it.
    bool Pick(const QString &path);
    void ShowError(const QString &message);

    QString FFilter;
    QStringList FFilterNames;         // shown texts, one per entry
    QList<QStringList> FFilterMasks;  // masks, one list per entry
    int FFilterIndex = 1;
    QString FInitialDir;
    QString FFileName;
    TOpenOptions FOptions{TOpenOption::ofHideReadOnly};
    QStringList FTypedMasks;  // from a name with wildcards, until the type changes
    QString FChosen;          // the picked file while the dialog ends
};
