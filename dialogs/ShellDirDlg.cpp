/*
 * Lets the user choose a directory in a shell tree or type it into a line with a history,
 * optionally beside a list of the folder's files. Execute prepares title, root, object types and
 * start path, runs the dialog modally and returns the text of the line in Dir after OK. While the
 * dialog is the active modal window, a change of the tree's current node flows through
 * ShellTreeViewChange into that line, and the buttons work by moving the tree. LoadFromIni
 * restores history and layout and remembers the ini section, to which the destructor writes them
 * back. The panels are placed by hand: FPanelRightWidth is stored, and the tree's width follows
 * from the form's.
 */
#include "ShellDirDlg.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QItemSelectionModel>

#include "platform/framework/Dialogs.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/IniFiles.h"
#include "platform/framework/Menus.h"
#include "platform/framework/Screen.h"
#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/shell/ShellImages.h"
#include "platform/shell/ShlObj.h"
#include "shellctrls/IDListHelpers.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"
#include "support/FileUtils.h"
#include "support/IniFileUtils.h"
#include "support/MfUtils.h"
#include "support/WinShell.h"

namespace {

// Designed sizes, in pixels.
constexpr int DesignClientWidth = 799;
constexpr int DesignClientHeight = 326;
// With the file list shown the tree side gets what remains: a form 799 pixels wide leaves it 799 -
// 3 - 390 = 406.
constexpr int DesignPanelRightWidth = 390;
constexpr int SplitterWidth = 3;
constexpr int RootPanelWidth = 88;
constexpr int RootButtonWidth = 84;
// The four root buttons are placed without a layout, at tops 2, 58, 114 and 170, which is one
// button height apart. A new height means new tops in CreateControls.
constexpr int RootButtonHeight = 56;
constexpr int BottomPanelHeight = 91;
constexpr int SmallButtonSize = 21;

const QString RootComputer = QStringLiteral("rfMyComputer");

// Widths of the file list's columns in characters at 96 pixels per inch.
constexpr int ListColumnChars[] = {20, 10, 15, 15};

QToolButton *RootButton(const QString &caption, const QStringList &icons, QStyle::StandardPixmap fallback, int top,
                        QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setIcon(ShellThemeIcon(icons, fallback));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setGeometry(2, top, RootButtonWidth, RootButtonHeight);
    return button;
}

QToolButton *SmallButton(const QString &hint, const QStringList &icons, QStyle::StandardPixmap fallback,
                         QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(ShellThemeIcon(icons, fallback));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFixedSize(SmallButtonSize, SmallButtonSize);
    return button;
}

QPushButton *PictureButton(const QString &caption, const QStringList &icons, QStyle::StandardPixmap fallback, int width,
                           QWidget *parent)
{
    auto *button = new QPushButton(ShellThemeIcon(icons, fallback), caption, parent);
    button->setFixedSize(width, 26);
    return button;
}

// The same text ignoring case, as the history compares its entries.
bool SameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// --- The directory line ----------------------------------------------------------

// The combo box style with the drop-down button taken away: the edit field then
// spans the whole box, as a simple combo box shows it.
class TNoArrowComboStyle : public QProxyStyle {
public:
    // Read at each call of the style, so changing it takes effect with the next layout or paint.
    // TDirComboBox sets it.
    bool HideArrow = false;

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *option, SubControl sc,
                         const QWidget *widget) const override
    {
        if (cc == CC_ComboBox && HideArrow) {
            if (sc == SC_ComboBoxArrow)
                return QRect();
            if (sc == SC_ComboBoxEditField) {
                // The field is the whole frame rectangle moved in on all sides by the frame width
                // plus one pixel; a frame width of 2 leaves a margin of 3.
                const QRect frame = QProxyStyle::subControlRect(cc, option, SC_ComboBoxFrame, widget);
                const int edge = pixelMetric(PM_ComboBoxFrameWidth, option, widget) + 1;
                return frame.adjusted(edge, edge, -edge, -edge);
            }
        }
        return QProxyStyle::subControlRect(cc, option, sc, widget);
    }
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (cc == CC_ComboBox && HideArrow && combo) {
            // The option passed in is const, so the arrow is struck from a copy before the base
            // style draws it.
            QStyleOptionComboBox plain(*combo);
            plain.subControls &= ~SC_ComboBoxArrow;
            QProxyStyle::drawComplexControl(cc, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(cc, option, painter, widget);
    }
};

TDirComboBox::TDirComboBox(QWidget *parent) : QComboBox(parent)
{
    FStyle = new TNoArrowComboStyle;
    // QWidget::setStyle does not take ownership of a style, so the combo box is made its parent to
    // have it deleted along with the box.
    FStyle->setParent(this);
    setStyle(FStyle);
}

void TDirComboBox::SetSimple(bool value)
{
    if (value == FSimple)
        return;
    FSimple = value;
    // The flag has to be set before the style change is sent, because the box asks the style for
    // its rectangles while handling that event.
    FStyle->HideArrow = value;
    // The edit field takes its new place from the style.
    QEvent change(QEvent::StyleChange);
    // sendEvent returns after the event has been handled, which an event on the stack requires; a
    // posted one would outlive it.
    QApplication::sendEvent(this, &change);
    updateGeometry();
    update();
}

void TDirComboBox::showPopup()
{
    // Keys can ask for the list even when no arrow is drawn, so simple mode refuses it here as
    // well.
    if (!FSimple)
        QComboBox::showPopup();
}

// --- The splitter ----------------------------------------------------------------

TDirSplitter::TDirSplitter(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

void TDirSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    FDragging = true;
    // Global coordinates are needed because the splitter itself moves under the pointer during the
    // drag, which would shift a position relative to it.
    FPressX = qRound(event->globalPosition().x());
}

void TDirSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragging)
        return;
    const int x = qRound(event->globalPosition().x());
    if (x != FPressX) {
        const int delta = x - FPressX;
        // Moving the reference point makes each delta relative to the last report: a pointer going
        // from 100 to 104 and then to 101 reports 4 and -3.
        FPressX = x;
        emit Dragged(delta);
    }
}

void TDirSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        FDragging = false;
}

// --- Creation and destruction ----------------------------------------------------

TShellDirDialog::TShellDirDialog(QWidget *parent) : QDialog(parent), FPanelRightWidth(DesignPanelRightWidth)
{
    // Of the title-bar buttons only the close button of the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Verzeichnis auswählen"));
    QFont tahoma = font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    setFont(tahoma);
    // Set before the controls exist, since AlignPanels works from the form's size. Qt holds back
    // the resize event of a window that is not shown yet, so resizeEvent does not meet missing
    // panels.
    resize(DesignClientWidth, DesignClientHeight);
    // The order is fixed: CreatePopupMenu attaches its menu to the tree, and FormCreate sets
    // column widths on the list, both of which are made here.
    CreateControls();
    CreatePopupMenu();
    FormCreate();
    qApp->installEventFilter(this);  // the form sees keys before the focused control
}

TShellDirDialog::~TShellDirDialog()
{
    qApp->removeEventFilter(this);
    // Reads the history and the layout from the child controls, so it has to run here, before the
    // base class deletes them.
    FormDestroy();
    // The tree clears its nodes as it goes, after this form's own part is gone.
    disconnect(ShellTreeView->selectionModel(), nullptr, this, nullptr);
}

void TShellDirDialog::CreateControls()
{
    // PanelLeft, the splitter and PanelRight belong to no layout of the dialog; AlignPanels sets
    // their geometry.
    PanelLeft = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto *treeRow = new QHBoxLayout;
    treeRow->setSpacing(0);

    panRoot = new QFrame(PanelLeft);
    panRoot->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panRoot->setFixedWidth(RootPanelWidth);
    spbDesktop = RootButton(QStringLiteral("Desktop"), {"user-desktop"}, QStyle::SP_DesktopIcon, 2, panRoot);
    spbMyFiles = RootButton(QStringLiteral("Dokumente"), {"folder-documents", "folder"}, QStyle::SP_DirHomeIcon, 58,
                            panRoot);
    spbComputer = RootButton(QStringLiteral("Computer"), {"computer"}, QStyle::SP_ComputerIcon, 114, panRoot);
    spbNetwork = RootButton(QStringLiteral("Netzwerk"), {"network-workgroup", "network-server"},
                            QStyle::SP_DriveNetIcon, 170, panRoot);
    treeRow->addWidget(panRoot);

    // Set up as a form loads its controls: the settings first, then one reading.
    ShellTreeView = new TShellTreeView(PanelLeft);
    ShellTreeView->BeginLoading();
    ShellTreeView->SetObjectTypes(TShellObjectTypes{TShellObjectType::otFolders});
    ShellTreeView->SetRoot(RootComputer);
    ShellTreeView->SetUseShellImages(true);
    ShellTreeView->SetAutoRefresh(false);
    ShellTreeView->SetRightClickSelect(true);
    ShellTreeView->setIndentation(19);
    treeRow->addWidget(ShellTreeView, 1);
    leftLayout->addLayout(treeRow, 1);

    Panel1 = new QWidget(PanelLeft);
    Panel1->setFixedHeight(BottomPanelHeight);
    auto *bottom = new QVBoxLayout(Panel1);
    bottom->setContentsMargins(8, 4, 8, 6);
    bottom->setSpacing(3);
    auto *labelRow = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Verzeichnis:"), Panel1);
    spbHome = SmallButton(QStringLiteral("Standardverzeichnis"), {"go-home", "user-home"}, QStyle::SP_DirHomeIcon,
                          Panel1);
    spbUp = SmallButton(QStringLiteral("Eine Ebene nach oben"), {"go-up"}, QStyle::SP_FileDialogToParent, Panel1);
    spbNew = SmallButton(QStringLiteral("Neues Verzeichnis erstellen"), {"folder-new"}, QStyle::SP_FileDialogNewFolder,
                         Panel1);
    labelRow->setSpacing(2);
    labelRow->addWidget(Label1);
    labelRow->addStretch(1);
    labelRow->addWidget(spbHome);
    labelRow->addWidget(spbUp);
    labelRow->addWidget(spbNew);
    bottom->addLayout(labelRow);
    cbxSelectedDir = new TDirComboBox(Panel1);
    cbxSelectedDir->setEditable(true);
    // The history grows on OK only, and OK takes the text as typed: neither Enter
    // nor the completion turns it into an entry that differs in letter case.
    cbxSelectedDir->setInsertPolicy(QComboBox::NoInsert);
    cbxSelectedDir->setDuplicatesEnabled(true);
    cbxSelectedDir->completer()->setCaseSensitivity(Qt::CaseSensitive);
    bottom->addWidget(cbxSelectedDir);
    auto *buttonRow = new QHBoxLayout;
    cbxFiles = new QCheckBox(QStringLiteral("Dateien anzeigen"), Panel1);
    btbOK = PictureButton(QStringLiteral("OK"), {"dialog-ok", "dialog-ok-apply"}, QStyle::SP_DialogOkButton, 71,
                          Panel1);
    btbCancel = PictureButton(QStringLiteral("Abbrechen"), {"dialog-cancel", "process-stop"},
                              QStyle::SP_DialogCancelButton, 101, Panel1);
    btbOK->setDefault(true);
    // Keeps OK the default even while Abbrechen has the focus, so Enter does not switch to
    // cancelling.
    btbCancel->setAutoDefault(false);
    buttonRow->addWidget(cbxFiles);
    buttonRow->addStretch(1);
    buttonRow->addWidget(btbOK);
    buttonRow->addWidget(btbCancel);
    bottom->addStretch(1);
    bottom->addLayout(buttonRow);
    leftLayout->addWidget(Panel1);

    Splitter = new TDirSplitter(this);
    // SplitterDragged uses this as the smallest width of either side, and LoadFromIni as the lower
    // limit for stored widths.
    Splitter->SetMinSize(1);

    PanelRight = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(PanelRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    ShellListView = new TShellListView(PanelRight);
    ShellListView->BeginLoad();
    // Files alone, hidden ones included: the folders are the tree's part.
    ShellListView->SetObjectTypes(TShellObjectTypes{TShellObjectType::otNonFolders, TShellObjectType::otHidden});
    ShellListView->SetRoot(RootComputer);
    ShellListView->SetSorted(true);
    ShellListView->SetReadOnly(false);
    ShellListView->SetHideSelection(false);
    ShellListView->SetViewStyle(TViewStyle::vsReport);
    rightLayout->addWidget(ShellListView);
    // The two views are joined while both are still in their loading state, so the link is in
    // place before Loaded is called on either.
    ShellTreeView->SetShellListView(ShellListView);
    ShellTreeView->Loaded();
    ShellListView->Loaded();
    AlignPanels();

    connect(spbDesktop, &QToolButton::clicked, this, [this] { spbDesktopClick(); });
    connect(spbMyFiles, &QToolButton::clicked, this, [this] { spbMyFilesClick(); });
    connect(spbComputer, &QToolButton::clicked, this, [this] { spbComputerClick(); });
    connect(spbNetwork, &QToolButton::clicked, this, [this] { spbNetworkClick(); });
    connect(spbHome, &QToolButton::clicked, this, [this] { spbHomeClick(); });
    connect(spbUp, &QToolButton::clicked, this, [this] { spbUpClick(); });
    connect(spbNew, &QToolButton::clicked, this, [this] { spbNewClick(); });
    connect(btbOK, &QPushButton::clicked, this, [this] { btbOKClick(); });
    connect(btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires when LoadFromIni sets the box; cbxFilesClick ignores it as long as the
    // form is not visible.
    connect(cbxFiles, &QCheckBox::toggled, this, [this] { cbxFilesClick(); });
    // The view's own selection model, which asks the tree before the current node moves.
    connect(ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShellTreeViewChange(); });
    connect(Splitter, &TDirSplitter::Dragged, this, &TShellDirDialog::SplitterDragged);
}

void TShellDirDialog::CreatePopupMenu()
{
    PopupMenu = new TMenuItem(this);
    PopupMenu->SetName(QStringLiteral("PopupMenu"));
    const auto add = [this](const QString &caption, TMenuItem::TClickEvent onClick) {
        auto *item = new TMenuItem(this);
        item->SetCaption(caption);
        item->SetOnClick(std::move(onClick));
        PopupMenu->Add(item);
    };
    add(QStringLiteral("Verzeichnis &erstellen"), [this](TMenuItem *) { spbNewClick(); });
    add(QStringLiteral("Verzeichnis &löschen"), [this](TMenuItem *) { itmDeleteClick(); });
    add(QStringLiteral("-"), nullptr);
    add(QStringLiteral("A&ktualisieren"), [this](TMenuItem *) { itmUpdateClick(); });
    add(QStringLiteral("&Abbrechen"), [](TMenuItem *) {});  // only closes the menu
    // The tree's own popup menu, shown in place of the shell's context menu.
    ShellTreeView->SetPopupMenu(PopupMenu);
}

void TShellDirDialog::FormCreate()
{
    const int pixelsPerInch = Screen().PixelsPerInch();
    // The character counts are scaled by the screen's resolution and rounded: 15 gives 15 at 96
    // pixels per inch and 15 * 120 / 96 = 18.75, so 19, at 120.
    std::vector<std::uint16_t> widths;
    for (const int chars : ListColumnChars)
        widths.push_back(std::uint16_t(std::lround(chars * pixelsPerInch / 96.0)));
    ShellListView->SetColWidths(widths);
    // Empty names mean that nothing is saved: FormDestroy writes settings only after LoadFromIni
    // has supplied both.
    FIniName.clear();
    FIniSection.clear();
    FDefaultDir.clear();
    panRoot->setAutoFillBackground(true);  // its own background, not the form's
}

void TShellDirDialog::FormDestroy()
{
    if (FIniName.isEmpty() || FIniSection.isEmpty())
        return;
    // The old section goes first, because a shorter history would otherwise leave stale entries:
    // with three entries now and five before, History3 and History4 would come back at the next
    // load.
    EraseIniSection(FIniName, FIniSection);
    for (int i = 0; i < cbxSelectedDir->count(); ++i)
        WriteIniString(FIniName, FIniSection, QStringLiteral("History") + QString::number(i),
                       cbxSelectedDir->itemText(i));
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("Top"), y());
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("Left"), x());
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("Height"), height());
    // Runs whether the dialog was accepted or cancelled. The width is the tree side's own, without
    // list and splitter, which is what SetPanelLeftWidth expects when it is loaded again.
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("DirWidth"), PanelLeftWidth());
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("FileWidth"), FPanelRightWidth);
    WriteIniBool(FIniName, FIniSection, QStringLiteral("Fileview"), cbxFiles->isChecked());
    FlushIniFile(FIniName);
}

// --- Execute, showing and activation ---------------------------------------------

bool TShellDirDialog::Execute(const QString &ATitle, bool Hidden, bool FileView, const QString &HomeDir, QString &Dir)
{
    setWindowTitle(ATitle);
    FDefaultDir = HomeDir;
    // Dir has precedence over HomeDir. If the one chosen does not exist, the personal folder is
    // used; HomeDir is not tried in place of a missing Dir.
    QString start = Dir.isEmpty() ? HomeDir : Dir;
    QString root;
    if (start.isEmpty() || !kernel::DirectoryExists(start)) {
        start = GetSpecialFolderPath(CSIDL_PERSONAL);
        root = QStringLiteral("rfPersonal");
        if (start.isEmpty()) {
            start = kernel::GetCurrentDirectoryW();
            root = RootComputer;
        }
    } else if (start.startsWith(QLatin1String("\\\\"))) {
        // A path such as \\server\share is shown below the network root, one such as D:\Daten
        // below the computer.
        root = QStringLiteral("rfNetwork");
    } else {
        root = RootComputer;
    }
    cbxSelectedDir->setEditText(start);
    ShellTreeView->SetRoot(root);
    // Hidden is switched both ways on the present set, so a second Execute does not inherit the
    // setting of the first, and the other object types stay.
    TShellObjectTypes types = ShellTreeView->ObjectTypes();
    if (Hidden)
        types.Include(TShellObjectType::otHidden);
    else
        types.Exclude(TShellObjectType::otHidden);
    ShellTreeView->SetObjectTypes(types);
    // An exception leaves before exec, so the dialog is not shown and Dir keeps its value.
    ShellTreeView->SetPath(start);  // EInvalidPath goes to the caller
    if (QTreeWidgetItem *node = ShellTreeView->currentItem()) {
        try {
            node->setExpanded(true);
        } catch (const std::exception &) {
            // A folder that cannot be opened still is a start folder.
        }
    }
    cbxFiles->setVisible(FileView);
    // The box may still be ticked from the stored settings, but the list stays closed when the
    // caller does not offer the file view.
    ShowFileView(FileView && cbxFiles->isChecked());

    if (exec() != QDialog::Accepted)
        return false;
    // The result is the text of the line rather than the tree's path, so a directory typed by hand
    // wins over the selected node.
    Dir = cbxSelectedDir->currentText();
    return true;
}

void TShellDirDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. The first-show work must not run again then.
    if (event->spontaneous())
        return;
    FShowPending = true;
    FormShow();
}

void TShellDirDialog::FormShow()
{
    PlaceOnWorkArea(Screen(), *this);
    spbHome->setVisible(!FDefaultDir.isEmpty());
    spbHome->setToolTip(QStringLiteral("Standard: ") + FDefaultDir);
    // Decided at each showing, since the history may have grown through OK or been replaced by
    // LoadFromIni in between. With no entries the drop-down arrow is pointless.
    cbxSelectedDir->SetSimple(cbxSelectedDir->count() == 0);
}

bool TShellDirDialog::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Activation when shown, and again when a box of this program closes; not
        // when the user merely comes back from another program.
        if (FShowPending || FToOwnWindow) {
            FShowPending = false;
            FToOwnWindow = false;
            FormActivate();
        }
    } else if (event->type() == QEvent::WindowDeactivate) {
        // By now activeWindow names the window that takes over, and is null when that belongs to
        // another program. A message box thus sets the flag, and another program clears it.
        const QWidget *next = QApplication::activeWindow();
        FToOwnWindow = next && next != this;
    }
    return QDialog::event(event);
}

void TShellDirDialog::FormActivate()
{
    try {
        ShowSelectedNode();
    } catch (const std::exception &) {
        // Nothing to show: the focus still goes to the tree.
    }
    ShellTreeView->setFocus();
}

bool TShellDirDialog::IsActiveForm() const
{
    // False while Execute prepares the form and also while a box opened from it is in front, since
    // that box is then the active modal widget.
    return isVisible() && QApplication::activeModalWidget() == this;
}

void TShellDirDialog::ShowSelectedNode()
{
    if (QTreeWidgetItem *node = ShellTreeView->currentItem())
        ShellTreeView->scrollToItem(node);
}

void TShellDirDialog::ResetPosition()
{
    move(50, 50);
}

// --- Keys ------------------------------------------------------------------------

bool TShellDirDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // A key goes to the focused control first and then up its parents; the form
        // takes it once, on its way to the first of them.
        QWidget *first = QApplication::focusWidget();
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sits on the application and meets the same press at other objects too: at the
        // native window, where the cast gives null, at parents the key is passed on to, and in
        // other windows. This condition leaves one match per press.
        if (widget && widget->window() == this && widget == (first ? first : this)) {
            auto *key = static_cast<QKeyEvent *>(event);
            FormKeyDown(key->key(), key->modifiers());
        }
    }
    return false;  // the focused control sees the key too
}

void TShellDirDialog::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // The keypad flag does not count as a held key. Shift+F5 or Ctrl+F5 does not refresh.
    shift &= ~Qt::KeypadModifier;
    if (key == Qt::Key_F5 && shift == Qt::NoModifier && ShellTreeView->currentItem())
        ShellTreeView->Refresh(ShellTreeView->currentItem());
}

// --- The tree's selection --------------------------------------------------------

void TShellDirDialog::ShellTreeViewChange()
{
    // While Execute prepares the form, the text it set stays and OK keeps its state.
    if (!IsActiveForm())
        return;
    TShellFolder *folder = ShellTreeView->SelectedFolder();
    if (!folder)
        return;
    const TShellFolderProperties properties = folder->Properties();
    // A virtual folder, such as the computer itself, is no directory to return, so OK is disabled
    // while it is selected.
    btbOK->setEnabled(properties.Contains(TShellFolderProperty::fpFileSystem));
    cbxSelectedDir->setEditText(folder->PathName());
    if (properties.Contains(TShellFolderProperty::fpIsLink)) {
        // A folder shortcut offers the folder it points to.
        const QString link = IncludeTrailingPathDelimiter(folder->PathName()) + QStringLiteral("target.lnk");
        // Just the target is used; the other three are there because ReadShortcut fills them. If
        // the link is missing or cannot be read, the folder's own path set above remains.
        QString target, arguments, workDir, description;
        if (kernel::FileExists(link) && ReadShortcut(link, target, arguments, workDir, description))
            cbxSelectedDir->setEditText(target);
    }
}

// --- Root buttons, Up and Home ---------------------------------------------------

void TShellDirDialog::spbDesktopClick()
{
    ShellTreeView->SetRoot(QStringLiteral("rfDesktop"));
}
void TShellDirDialog::spbMyFilesClick()
{
    ShellTreeView->SetRoot(QStringLiteral("rfPersonal"));
}
void TShellDirDialog::spbComputerClick()
{
    ShellTreeView->SetRoot(RootComputer);
}
void TShellDirDialog::spbNetworkClick()
{
    ShellTreeView->SetRoot(QStringLiteral("rfNetwork"));
}

void TShellDirDialog::spbUpClick()
{
    // With the root at level 0, a drive at 1 and a folder at 2, Up goes from the folder to the
    // drive and from the drive nowhere. On the root node itself it changes to the computer root.
    if (TShellTreeNode *node = ShellTreeView->Selected()) {
        TShellTreeNode *parentNode = TCustomShellTreeView::Node(node->parent());
        if (!node->parent()) {
            ShellTreeView->SetRoot(RootComputer);
        } else if (parentNode && parentNode->Level() > 0 && parentNode->Folder()) {
            // The parent node's folder: the selected folder's parent object, also
            // below an expanded folder shortcut, whose target has no parent object.
            TShellFolder *parent = parentNode->Folder();
            // A virtual parent (the computer folder below the desktop) has no path
            // the shell could parse: it is found by its identifier list instead.
            if (parent->Properties().Contains(TShellFolderProperty::fpFileSystem))
                ShellTreeView->SetPath(parent->PathName());
            else
                ShellTreeView->NavigateToID(parent->AbsoluteID());
        }
        // Directly below the root node nothing moves.
    }
    ShowSelectedNode();
    ShellTreeView->setFocus();
}

void TShellDirDialog::spbHomeClick()
{
    // Changing the process's current directory doubles as the test whether the folder can be
    // reached, so a successful click on Home also leaves the process in that folder.
    if (!kernel::SetCurrentDirectoryW(FDefaultDir)) {
        ErrorDialog(FormatMessage(QStringLiteral("Verzeichnis nicht gefunden:\r\n%s!"), {EscapeControls(FDefaultDir)}));
        // This also puts the first remaining history entry into the directory line.
        RemoveDirFromHistory(FDefaultDir);
    } else if (ShellTreeView->Root() == QLatin1String("rfNetwork")
               || (FDefaultDir.size() == 3 && FDefaultDir.mid(1, 2) == QLatin1String(":\\"))) {
        // A drive root such as "D:\" becomes the tree's root itself, as does any default folder
        // while the network root is shown. Otherwise the folder is looked up below the computer.
        ShellTreeView->SetRoot(FDefaultDir);
    } else {
        ShellTreeView->SetRoot(RootComputer);
        try {
            ShellTreeView->SetPath(FDefaultDir);
        } catch (const std::exception &) {
            // The tree stays where it is.
        }
        ShowSelectedNode();
    }
    ShellTreeView->setFocus();
}

// --- Folder commands -------------------------------------------------------------

void TShellDirDialog::spbNewClick()
{
    QString name;
    const QString path = ShellTreeView->Path();
    if (InputQuery(path, QStringLiteral("Neues Unterverzeichnis:"), name)) {
        // A virtual folder has no path: the name alone would be made relative to the
        // process's current folder, somewhere the user did not choose.
        const QString created = path.isEmpty() ? name : IncludeTrailingPathDelimiter(path) + name;
        if (!path.isEmpty() && kernel::ForceDirectories(created)) {
            // The new folder is shown below the computer root whatever root was chosen before, so
            // after creating one under Dokumente the tree changes its root.
            ShellTreeView->SetRoot(RootComputer);
            try {
                ShellTreeView->SetPath(created);
            } catch (const std::exception &) {
                // Made, but not to be shown: the tree stays at the computer folder.
            }
            ShowSelectedNode();
        } else {
            ErrorDialog(FormatMessage(QStringLiteral("Das Verzeichnis:\r\n%s\r\nkonnte nicht erstellt werden!"),
                                      {EscapeControls(created)}));
        }
    }
    ShellTreeView->setFocus();
}

void TShellDirDialog::itmDeleteClick()
{
    // Taken before spbUpClick moves the selection, after which Path would name the parent.
    const QString path = ShellTreeView->Path();
    if (path.isEmpty())
        return;  // a virtual folder is no directory
    // The question depends on the count: at zero the directory is deleted without asking.
    if (CountFiles(path, true) > 0
        && !ConfirmDialog(QStringLiteral("Das Verzeichnis ist nicht leer, trotzdem löschen?")))
        return;
    // Moves the selection to the parent first, so that the tree does not stand on the folder while
    // it is being deleted.
    spbUpClick();
    // The result is reported at the very end. The tree is refreshed after a failure too, since
    // part of the contents may be gone by then.
    const bool deleted = DeleteDirectory(path);
    // The tree does not watch its folders here: the deleted folder's parent is read
    // again, so that no node is left for what is gone.
    TShellTreeNode *shown = ShellTreeView->Selected();
    if (shown && shown->Folder() && SameText(shown->Folder()->PathName(), path)) {
        // Up could not move: the folder lies directly below the root node.
        TShellTreeNode *parent = TCustomShellTreeView::Node(shown->parent());
        if (parent && parent->Folder() && !kernel::DirectoryExists(path)) {
            // Refresh may replace the nodes and folder objects below the parent, so its identifier
            // list is copied beforehand and the parent is searched for again with the copy.
            const TIDListPtr parentID(CloneIDList(parent->Folder()->AbsoluteID()));
            ShellTreeView->Refresh(parent);
            ShellTreeView->SetSelected(ShellTreeView->FindFolderNode(parentID.get(), ShellTreeView->topLevelItem(0)));
        }
    } else if (shown) {
        // Up did move, so the selected node is the parent, and reading it again drops the deleted
        // child.
        ShellTreeView->Refresh(shown);
    }
    if (!deleted)
        ErrorDialog(
            FormatMessage(QStringLiteral("Fehler beim Löschen des Verzeichnisses:\r\n%s!"), {EscapeControls(path)}));
}

void TShellDirDialog::itmUpdateClick()
{
    if (QTreeWidgetItem *node = ShellTreeView->currentItem())
        ShellTreeView->Refresh(node);
}

// --- History, OK and the file view -----------------------------------------------

void TShellDirDialog::btbOKClick()
{
    // The entry has to be added before accept; it reaches the ini file when the dialog is
    // destroyed.
    AddDirToHistory(cbxSelectedDir->currentText());
    accept();
}

void TShellDirDialog::AddDirToHistory(const QString &S)
{
    // With "C:\Daten" in the list, "c:\daten" adds nothing and the existing entry keeps its
    // spelling and place. New entries go to the end.
    for (int i = 0; i < cbxSelectedDir->count(); ++i)
        if (SameText(cbxSelectedDir->itemText(i), S))
            return;
    // Adding the first entry would make it current; the typed text stays.
    const QString text = cbxSelectedDir->currentText();
    cbxSelectedDir->addItem(S);
    cbxSelectedDir->setEditText(text);
}

void TShellDirDialog::RemoveDirFromHistory(const QString &S)
{
    for (int i = 0; i < cbxSelectedDir->count(); ++i) {
        // Stops at the first match, as removing an entry shifts the indexes after it.
        if (SameText(cbxSelectedDir->itemText(i), S)) {
            cbxSelectedDir->removeItem(i);
            break;
        }
    }
    if (cbxSelectedDir->count() > 0) {
        cbxSelectedDir->setCurrentIndex(0);
        cbxSelectedDir->setEditText(cbxSelectedDir->itemText(0));
    }
}

void TShellDirDialog::cbxFilesClick()
{
    // Before the form is shown, Execute applies the state of the box itself through ShowFileView.
    if (!isVisible())
        return;
    ShowFileView(cbxFiles->isChecked());
    // The wider form must not reach beyond the screen.
    PlaceOnWorkArea(Screen(), *this);
}

void TShellDirDialog::ShowFileView(bool Show)
{
    // Measured before the visibility changes, because PanelLeftWidth subtracts the list and the
    // splitter only while the list counts as shown.
    const int left = PanelLeftWidth();
    PanelRight->setVisible(Show);
    Splitter->setVisible(Show);
    // The tree keeps its width and the form grows or shrinks: a tree of 406 with a list of 390
    // makes 799, and hiding the list goes back to 406.
    resize(Show ? left + SplitterWidth + FPanelRightWidth : left, height());
    // Called directly because a resize to the same size sends no event, and a hidden form gets its
    // event later.
    AlignPanels();
}

// --- Settings --------------------------------------------------------------------

void TShellDirDialog::LoadFromIni(const QString &IniName, const QString &Section)
{
    // Remembered even if the file does not exist yet, so that the destructor can write the
    // settings for the next time.
    FIniName = IniName;
    FIniSection = Section;
    cbxSelectedDir->clear();
    if (Section.isEmpty() || !kernel::FileExists(IniName))
        return;
    const TIniFile ini(IniName);
    // At most 15 entries are taken, and gaps close up: with History0 and History2 alone, the list
    // gets two entries at 0 and 1.
    for (int i = 0; i < 15; ++i) {
        const QString entry = ini.ReadString(Section, QStringLiteral("History") + QString::number(i), QString());
        if (!entry.isEmpty())
            cbxSelectedDir->addItem(entry);
    }
    // The defaults here and below are the present values, so a missing key leaves its setting as
    // it is.
    const int top = ini.ReadInteger(Section, QStringLiteral("Top"), y());
    const int left = ini.ReadInteger(Section, QStringLiteral("Left"), x());
    // An explicit move tells Qt that the position is chosen and stops it from placing the dialog
    // itself, so move is left out when nothing differs.
    if (QPoint(left, top) != pos())
        move(left, top);
    resize(width(), ini.ReadInteger(Section, QStringLiteral("Height"), height()));
    const int minSize = Splitter->MinSize();
    // Read before FPanelRightWidth changes, as the default depends on it while the list is shown:
    // on a form of 799 a list going from 390 to 500 would turn the default 406 into 296.
    const int dirWidth = ini.ReadInteger(Section, QStringLiteral("DirWidth"), PanelLeftWidth());
    FPanelRightWidth = std::max(minSize, ini.ReadInteger(Section, QStringLiteral("FileWidth"), FPanelRightWidth));
    // Comes after the list width is set, because the form's new width is the sum of both sides and
    // the splitter.
    SetPanelLeftWidth(std::max(minSize, dirWidth));
    cbxFiles->setChecked(ini.ReadBool(Section, QStringLiteral("Fileview"), false));
}

// --- Layout ----------------------------------------------------------------------

void TShellDirDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    AlignPanels();
}

int TShellDirDialog::PanelLeftWidth() const
{
    // isHidden asks for the panel's own state. isVisible would be false as long as the dialog is
    // not on screen, and Execute and the destructor need the width then too.
    const int right = PanelRight->isHidden() ? 0 : SplitterWidth + FPanelRightWidth;
    return std::max(0, width() - right);
}

void TShellDirDialog::SetPanelLeftWidth(int width)
{
    const int right = PanelRight->isHidden() ? 0 : SplitterWidth + FPanelRightWidth;
    // Changes the form's width and leaves FPanelRightWidth alone, so the tree side takes up the
    // whole difference.
    resize(width + right, height());
    AlignPanels();
}

void TShellDirDialog::AlignPanels()
{
    const int h = height();
    const int left = PanelLeftWidth();
    PanelLeft->setGeometry(0, 0, left, h);
    // With the list hidden, the tree side has already been given the full width, and the two other
    // widgets keep their old geometry until they are shown again.
    if (!PanelRight->isHidden()) {
        Splitter->setGeometry(left, 0, SplitterWidth, h);
        PanelRight->setGeometry(left + SplitterWidth, 0, FPanelRightWidth, h);
    }
}

void TShellDirDialog::SplitterDragged(int delta)
{
    const int minSize = Splitter->MinSize();
    // Leaves the tree its minimum: 799 - 3 - 1 = 795 for a form of 799. The outer max keeps the
    // limit from falling below minSize on a very narrow form, as std::clamp requires the lower
    // bound not to exceed the upper.
    const int limit = std::max(minSize, width() - SplitterWidth - minSize);
    // Dragging to the right gives a positive delta and narrows the list: 390 becomes 380 after 10
    // pixels. The form keeps its width, so the tree gains what the list loses.
    FPanelRightWidth = std::clamp(FPanelRightWidth - delta, minSize, limit);
    AlignPanels();
}
