#pragma once
// The main window: the folder tree where a new shortcut goes, the shortcut files of
// the selected folder, and the target and name fields with their commands. Works out
// its folders, title and settings file at creation, reads the "Config" settings then,
// and writes them back when it is destroyed.

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "platform/shell/ContextMenu.h"
#include "support/WinApiUtils.h"

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QToolButton;
class THistoryCombo;
class TShellListView;
class TShellTreeView;
class TShellFolder;
class TCustomShellListView;
class TShellDirDialog;

class TfrmCorvex : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmCorvex(QWidget *parent = nullptr);
    ~TfrmCorvex() override;

    QString ProgVersName;  // window title: program name and version suffix
    QString ProgVersDate;  // left empty
    QString PersPath;      // the user's documents folder
    QString AppPath;       // the settings folder, without trailing backslash
    QString PrgPath;       // the program-files folder
    QString PrgName;       // executable name without folder and extension
    QString IniName;       // full name of the settings file
    QString LastDir;       // the remembered location, applied when shown
    TVersionInfo VersInfo;

    // The controls the commands work on.
    TShellTreeView *ShellTreeView = nullptr;
    TShellListView *ShellListView = nullptr;
    QLabel *lblLinkPath = nullptr;
    THistoryCombo *hcbLink = nullptr;
    THistoryCombo *hcbName = nullptr;
    QToolButton *btnCopy = nullptr;
    QToolButton *btnFolder = nullptr;
    QToolButton *btnFile = nullptr;
    QPushButton *btnCreateLink = nullptr;
    QToolButton *InfoBtn = nullptr;
    QPushButton *btnQuit = nullptr;
    QSplitter *Splitter = nullptr;
    // The directory dialog of the folder button: null until the first click makes it
    // (building its tree, list and pictures was a fifth of the start-up, and nothing of
    // it shows before), then kept until this window goes, so each use finds the last
    // one's folder, history and size again.
    QPointer<TShellDirDialog> ShellDirDialog;

    // The commands.
    void btnFileClick();
    void btnCopyClick();
    void btnCreateLinkClick();
    void ShellListViewAddFolder(TCustomShellListView *Sender, TShellFolder *AFolder, bool &CanAdd);
    void ShellListViewClick();
    void btnQuitClick();
    void btnFolderClick();
    void InfoBtnClick();

    // Shows the shortcut LinkFile (a Windows path): the tree at its folder, the shortcut
    // selected in the list and its target shown. Before the window is shown this is
    // kept and done in place of the remembered folder. A file that cannot be shown is
    // told in an error box.
    void OpenShortcutFile(const QString &LinkFile);
    // The properties dialog of ItemPath (a Windows path); afterwards the list and the
    // shown target are read again when something was written.
    void ShowProperties(const QString &ItemPath);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    bool IsKeyPassedUp(QWidget *widget, QEvent *event);
    void MakeTitle(const QString &exeName);
    void SelectInList(const QString &linkFile);
    void SelectListEntry(const QString &linkFile);
    void ShowLinkPath(const QString &target);
    void FitLinkPath();
    void FitToScreen();

    void ShowShortcutFile(const QString &linkFile);
    void OpenFilePath(const QString &folder, const QString &item);

    bool FShown = false;
    QString FOpenFile;       // handed over before the window was shown
    QString FShownLinkFile;  // the list's shortcut whose target is shown
    QFrame *FLinkPanel = nullptr;
    QWidget *FBottomBand = nullptr;
    // The key press last seen by the filter, to tell a new press from one handed up.
    const QEvent *FKeyEvent = nullptr;
    quint64 FKeyTime = 0;
    QPointer<QWidget> FKeyReceiver;
    // The shell's "properties" handler before this window installed its own.
    TShellPropertiesHandler FPreviousPropertiesHandler;
};
