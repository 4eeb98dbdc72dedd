#pragma once
// TShellDirDialog: the modal dialog for choosing a directory. A folder tree with
// four root buttons, the directory line with its history, buttons for the home
// directory, the parent folder and a new sub-folder, a popup menu to create, delete
// and re-read folders, and a file list that the user can show beside the tree.
// One instance lives for the whole run, so its state carries over between uses.
// GUI thread only.

#include <QComboBox>
#include <QDialog>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class TMenuItem;
class TShellListView;
class TShellTreeView;
class TNoArrowComboStyle;

// The directory line: an editable combo box that shows no drop-down button while it
// is simple (its history is empty).
class TDirComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDirComboBox(QWidget *parent = nullptr);
    bool IsSimple() const { return FSimple; }
    void SetSimple(bool value);
    void showPopup() override;

private:
    TNoArrowComboStyle *FStyle;  // a child of the box
    bool FSimple = false;
};

// A vertical bar between the tree half and the file panel. Dragging it changes the
// width of the panel to its right (the form keeps its width); neither side becomes
// narrower than MinSize.
class TDirSplitter : public QWidget {
    Q_OBJECT
public:
    explicit TDirSplitter(QWidget *parent = nullptr);
    int MinSize() const { return FMinSize; }
    void SetMinSize(int value) { FMinSize = value; }

signals:
    // The pointer has moved the bar by delta pixels (negative: to the left).
    void Dragged(int delta);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int FMinSize = 1;
    int FPressX = 0;
    bool FDragging = false;
};

class TShellDirDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the form at its designed size with the tree at the computer folder.
    // Needs a live TShellCtrlsModule.
    explicit TShellDirDialog(QWidget *parent = nullptr);
    // Writes the settings when LoadFromIni named a file and a section.
    ~TShellDirDialog() override;

    // Shows the dialog modally with the caption ATitle, hidden folders in the tree
    // when Hidden is set, the file-view check box when FileView is set, and HomeDir
    // as the home directory (empty: none). Dir is the start directory; when the user
    // confirms, Dir becomes the directory line's text and the result is True;
    // otherwise Dir stays and the result is False. Raises EInvalidPath when the
    // start directory cannot be set in the tree (the dialog is then not shown).
    bool Execute(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir, QString &Dir);
    // Remembers the settings file and section for saving at destruction, empties the
    // history, and reads history, position, height, panel widths and the file-view
    // choice from the section when the file exists.
    void LoadFromIni(const QString &IniName, const QString &Section);
    // Puts the form's top left corner at (50, 50).
    void ResetPosition();

    // Appends S to the history unless an entry equal to it ignoring case is there.
    void AddDirToHistory(const QString &S);
    // Removes the entry equal to S ignoring case, then selects the first entry.
    void RemoveDirFromHistory(const QString &S);
    // Shows or hides the file panel; the form's width follows.
    void ShowFileView(bool Show);

    // The handlers of the controls, as the buttons and menu items run them.
    void spbDesktopClick();
    void spbMyFilesClick();
    void spbComputerClick();
    void spbNetworkClick();
    void spbUpClick();
    void spbHomeClick();
    void spbNewClick();
    void itmDeleteClick();
    void itmUpdateClick();
    void btbOKClick();
    void cbxFilesClick();
    void ShellTreeViewChange();

    // The controls, as laid out: the tree half with the root buttons and the bottom
    // panel, the splitter, and the file panel.
    QWidget *PanelLeft = nullptr;
    TShellTreeView *ShellTreeView = nullptr;
    QFrame *panRoot = nullptr;
    QToolButton *spbDesktop = nullptr;
    QToolButton *spbMyFiles = nullptr;
    QToolButton *spbComputer = nullptr;
    QToolButton *spbNetwork = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *cbxFiles = nullptr;
    QToolButton *spbHome = nullptr;
    QToolButton *spbUp = nullptr;
    QToolButton *spbNew = nullptr;
    TDirComboBox *cbxSelectedDir = nullptr;
    QPushButton *btbOK = nullptr;
    QPushButton *btbCancel = nullptr;
    TDirSplitter *Splitter = nullptr;
    QWidget *PanelRight = nullptr;
    TShellListView *ShellListView = nullptr;
    TMenuItem *PopupMenu = nullptr;  // the tree's popup menu; its items are the entries

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void CreatePopupMenu();
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormDestroy();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    // Whether the form is the one the user works in: shown modally and not covered
    // by a box of its own.
    bool IsActiveForm() const;
    void ShowSelectedNode();
    // Places the two halves and the splitter on the client area.
    void AlignPanels();
    int PanelLeftWidth() const;
    void SetPanelLeftWidth(int width);
    void SplitterDragged(int delta);

    QString FDefaultDir;  // the home directory of the current use; empty: none
    QString FIniName;     // settings file from LoadFromIni; empty: no settings written
    QString FIniSection;  // its section; empty: no settings written

    int FPanelRightWidth;       // the file panel's width, kept while it is hidden
    bool FShowPending = false;  // shown, and not yet activated since
    bool FToOwnWindow = false;  // lost activation to another window of the program
};
