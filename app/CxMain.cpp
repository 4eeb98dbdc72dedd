#include "CxMain.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QtMath>
#include <QTextLayout>
#include <QPainter>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "dialogs/PropertiesDlg.h"
#include "dialogs/ShellDirDlg.h"
#include "dialogs/ShellOpenDlg.h"
#include "history/HListBox.h"
#include "platform/framework/Application.h"
#include "platform/framework/IniFiles.h"
#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/shell/ShellImages.h"
#include "platform/shell/ShlObj.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "shellctrls/ShellTreeView.h"
#include "support/FileUtils.h"
#include "support/MfUtils.h"
#include "support/WinShell.h"

namespace {
const QString ConfigSection = QStringLiteral("Config");
const QString DefaultLinkName = QStringLiteral("Neue Verknüpfung");
const QString FallbackName = QStringLiteral("Verknüpfung auf Datei oder Verzeichnis anlegen");
const QString FallbackCopyright = QStringLiteral("Copyright © 2026 Zentrovia");
const QString ContactAddress = QStringLiteral("info@zentrovia.example");

// Design sizes of the window's bands, in pixels.
constexpr int DesignWidth = 681;
constexpr int DesignHeight = 470;
constexpr int TopBandHeight = 26;
constexpr int BottomBandHeight = 161;
constexpr int TreeWidth = 301;
constexpr int LinkPanelHeight = 34;  // two lines of the target; more lines widen the band

// The question before a shortcut is replaced. ConfirmDialog's default answer is "&Ja";
// here the safe answer, "&Nein", must be the one Return gives.
bool ConfirmReplace(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigen"), text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    return box.clickedButton() == yes;
}

// Why a typed name cannot become a shortcut that the list shows in its folder; empty
// when it can. The name is used without the folder, so it must not name another one.
QString NameProblem(const QString &name)
{
    if (name.isEmpty() || name.compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Bitte einen Namen für die Verknüpfung eingeben.");
    for (QChar c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            return QStringLiteral("Ein Name darf keines der Zeichen \\ / : * ? \" < > | enthalten.");
    }
    if (name.startsWith('.'))
        return QStringLiteral("Ein Name, der mit einem Punkt beginnt, wäre versteckt.");
    return {};
}

// The target of the shortcut shown in the list: plain text (a file may be called
// "Tom&lt;Jerry.txt"), wrapped at word boundaries or, for a long name without blanks,
// anywhere, and told its height so that its panel can show every line.
class TPathLabel final : public QLabel {
public:
    explicit TPathLabel(QWidget *parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    std::function<void()> OnResize;

    // The height of the whole text at the given width.
    int TextHeight(int width) const
    {
        if (text().isEmpty())
            return 0;
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
        return qCeil(height);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(contentsRect()), text(), option);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        if (OnResize)
            OnResize();
    }
};

QLabel *BoldCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QToolButton *GlyphButton(const QStringList &icons, QStyle::StandardPixmap fallback, const QString &hint,
                         QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(ShellThemeIcon(icons, fallback));
    button->setToolTip(hint);
    button->setAutoRaise(false);
    button->setFixedSize(25, 25);
    return button;
}

QPushButton *TextGlyphButton(const QString &caption, const QStringList &icons, QStyle::StandardPixmap fallback,
                             QWidget *parent)
{
    auto *button = new QPushButton(ShellThemeIcon(icons, fallback), caption, parent);
    button->setFixedHeight(25);
    return button;
}
}  // namespace

TfrmCorvex::TfrmCorvex(QWidget *parent) : QMainWindow(parent)
{
    CreateControls();
    // The shell's "properties" command, from any context menu, opens this program's dialog.
    FPreviousPropertiesHandler = SetShellPropertiesHandler([this](HWND, const QString &parsingName) {
        ShowProperties(parsingName);
        return S_OK;
    });
    // An exception escaping the creation handler is shown and creation goes on.
    if (auto *app = Application())
        app->Guard([this] { FormCreate(); });
    else
        FormCreate();
    qApp->installEventFilter(this);  // the form sees keys before the focused control
}

TfrmCorvex::~TfrmCorvex()
{
    // The dialog goes first, before this window's settings are written.
    delete ShellDirDialog;
    qApp->removeEventFilter(this);
    SetShellPropertiesHandler(std::move(FPreviousPropertiesHandler));
    if (auto *app = Application())
        app->Guard([this] { FormDestroy(); });
    else
        FormDestroy();
    // The controls go with the window; the history combo boxes write their sections then.
}

void TfrmCorvex::CreateControls()
{
    auto *client = new QWidget(this);
    setCentralWidget(client);
    resize(DesignWidth, DesignHeight);
    auto *outer = new QVBoxLayout(client);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top band: where the shortcut goes.
    auto *top = new QWidget(client);
    top->setFixedHeight(TopBandHeight);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(8, 4, 8, 4);
    topLayout->addWidget(BoldCaption(QStringLiteral("Ort der Verknüpfung:"), top));
    outer->addWidget(top);

    // Middle: the tree and, right of a splitter, the shortcut files of its selection.
    Splitter = new QSplitter(Qt::Horizontal, client);
    // Set up as a form loads its controls: the settings first, then one reading.
    ShellTreeView = new TShellTreeView(Splitter);
    ShellTreeView->BeginLoading();
    ShellTreeView->SetObjectTypes(TShellObjectTypes{TShellObjectType::otFolders});
    ShellTreeView->SetUseShellImages(true);
    ShellTreeView->SetAutoRefresh(true);
    ShellTreeView->setIndentation(19);
    ShellListView = new TShellListView(Splitter);
    ShellListView->BeginLoad();
    ShellListView->SetObjectTypes(TShellObjectTypes{TShellObjectType::otNonFolders});
    ShellListView->SetSorted(true);
    ShellListView->SetViewStyle(TViewStyle::vsList);
    ShellListView->SetReadOnly(false);
    ShellListView->SetHideSelection(false);
    ShellListView->SetOnClick([this](TCustomShellListView *) { ShellListViewClick(); });
    // The list is read again after every change of its folder: a shown shortcut renamed,
    // deleted or moved away takes its target off the label.
    connect(ShellListView->ItemView()->model(), &QAbstractItemModel::modelReset, this, [this] {
        if (!FShownLinkFile.isEmpty() && !kernel::FileExists(FShownLinkFile)) {
            FShownLinkFile.clear();
            ShowLinkPath(QString());
        }
    });
    ShellListView->SetOnAddFolder([this](TCustomShellListView *sender, TShellFolder *folder, bool &canAdd) {
        ShellListViewAddFolder(sender, folder, canAdd);
    });
    ShellTreeView->SetShellListView(ShellListView);
    ShellTreeView->Loaded();
    ShellListView->Loaded();
    Splitter->addWidget(ShellTreeView);
    Splitter->addWidget(ShellListView);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({TreeWidth, DesignWidth - TreeWidth});
    Splitter->setChildrenCollapsible(false);
    outer->addWidget(Splitter, 1);

    // Bottom band: the target of the clicked shortcut, the new target and the name.
    auto *bottom = new QWidget(client);
    FBottomBand = bottom;
    bottom->setFixedHeight(BottomBandHeight);
    auto *band = new QVBoxLayout(bottom);
    band->setContentsMargins(8, 4, 8, 6);
    band->setSpacing(2);

    band->addWidget(BoldCaption(QStringLiteral("Verweis der ausgewählten Verknüpfung :"), bottom));
    FLinkPanel = new QFrame(bottom);
    FLinkPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FLinkPanel->setFixedHeight(LinkPanelHeight);
    auto *panelLayout = new QHBoxLayout(FLinkPanel);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    auto *pathLabel = new TPathLabel(FLinkPanel);
    pathLabel->OnResize = [this] { FitLinkPath(); };
    lblLinkPath = pathLabel;
    lblLinkPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    panelLayout->addWidget(lblLinkPath);
    band->addWidget(FLinkPanel);
    band->addSpacing(4);

    // The two fields share one column, so they stretch alike; each row's buttons keep
    // to the right edge.
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(2);
    fields->setColumnStretch(0, 1);
    fields->addWidget(BoldCaption(QStringLiteral("Neue Verknüpfung auf:"), bottom), 0, 0);
    hcbLink = new THistoryCombo(bottom);
    hcbLink->SetMaxItems(15);
    btnCopy = GlyphButton({"edit-copy"}, QStyle::SP_FileDialogContentsView, QStringLiteral("Kopieren"), bottom);
    btnFolder = GlyphButton({"folder-open", "folder"}, QStyle::SP_DirOpenIcon, QStringLiteral("Verzeichnis auswählen"),
                            bottom);
    btnFile = GlyphButton({"document-open"}, QStyle::SP_FileIcon, QStringLiteral("Datei auswählen"), bottom);
    fields->addWidget(hcbLink, 1, 0);
    auto *linkButtons = new QHBoxLayout;
    linkButtons->addWidget(btnCopy);
    linkButtons->addWidget(btnFolder);
    linkButtons->addWidget(btnFile);
    linkButtons->addStretch(1);
    fields->addLayout(linkButtons, 1, 1);

    fields->addWidget(BoldCaption(QStringLiteral("Name der Verknüpfung:"), bottom), 2, 0);
    hcbName = new THistoryCombo(bottom);
    hcbName->SetMaxItems(15);
    btnCreateLink = TextGlyphButton(QStringLiteral("Verknüpfung anlegen"), {"insert-link", "emblem-symbolic-link"},
                                    QStyle::SP_FileLinkIcon, bottom);
    InfoBtn = GlyphButton({"help-about", "dialog-information"}, QStyle::SP_MessageBoxInformation, QString(), bottom);
    InfoBtn->setAutoRaise(true);
    btnQuit = TextGlyphButton(QStringLiteral("Ende"), {"application-exit", "window-close"},
                              QStyle::SP_DialogCloseButton, bottom);
    fields->addWidget(hcbName, 3, 0);
    auto *nameButtons = new QHBoxLayout;
    nameButtons->addWidget(btnCreateLink);
    nameButtons->addWidget(InfoBtn);
    nameButtons->addWidget(btnQuit);
    fields->addLayout(nameButtons, 3, 1);
    band->addLayout(fields);
    outer->addWidget(bottom);

    connect(btnFile, &QToolButton::clicked, this, [this] { btnFileClick(); });
    connect(btnCopy, &QToolButton::clicked, this, [this] { btnCopyClick(); });
    // A click leaves the focus in the name field: a name enters its history when it was
    // written, not because the mouse moved the focus to the button.
    btnCreateLink->setFocusPolicy(Qt::TabFocus);
    connect(btnCreateLink, &QPushButton::clicked, this, [this] { btnCreateLinkClick(); });
    connect(btnQuit, &QPushButton::clicked, this, [this] { btnQuitClick(); });
    connect(btnFolder, &QToolButton::clicked, this, [this] { btnFolderClick(); });
    connect(InfoBtn, &QToolButton::clicked, this, [this] { InfoBtnClick(); });
}

void TfrmCorvex::FormCreate()
{
    const QString exeName = kernel::GetModuleFileNameW();
    PrgName = ExtractFileName(StripExtension(exeName));
    PrgPath = GetSpecialFolderPath(CSIDL_PROGRAM_FILES);
    PersPath = GetSpecialFolderPath(CSIDL_PERSONAL);
    AppPath = GetSpecialFolderPath(CSIDL_APPDATA);
    bool haveAppPath = !AppPath.isEmpty();
    if (haveAppPath) {
        AppPath = AddPathDelimiter(AppPath) + QStringLiteral("Zentrovia");
        haveAppPath = kernel::ForceDirectories(AppPath);
    }
    if (!haveAppPath)
        AppPath = PersPath;
    MakeTitle(exeName);
    IniName = ComposeFileName(AppPath, PrgName, QStringLiteral("ini"));

    {
        TIniFile ini(IniName);
        LastDir = ini.ReadString(ConfigSection, QStringLiteral("LinkPath"), QString());
        hcbName->SetText(ini.ReadString(ConfigSection, QStringLiteral("LinkName"), DefaultLinkName));
        hcbLink->SetText(ini.ReadString(ConfigSection, QStringLiteral("Directory"), PersPath));
    }
    hcbName->LoadFromIni(IniName, QStringLiteral("LinkNames"));
    hcbLink->LoadFromIni(IniName, QStringLiteral("Directories"));
}

void TfrmCorvex::MakeTitle(const QString &exeName)
{
    if (ReadVersionInfo(exeName, VersInfo)) {
        VersInfo.Version = StripExtension(VersInfo.Version);
        VersInfo.Comments = QStringLiteral(" (Vers. ") + VersInfo.Version + ')';
    } else {
        VersInfo.InternalName = FallbackName;
        VersInfo.Comments = QStringLiteral(" (Vers. 2.0)");
        VersInfo.Copyright = FallbackCopyright;
    }
    ProgVersName = VersInfo.InternalName + VersInfo.Comments;
    setWindowTitle(ProgVersName);
}

void TfrmCorvex::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FShown || event->spontaneous())
        return;
    FShown = true;
    FitToScreen();
    if (auto *app = Application())
        app->Guard([this] { FormShow(); });
    else
        FormShow();
}

// The window opens no larger than the work area of its screen (at a scale factor of 2
// the design size may not fit), and inside it.
void TfrmCorvex::FitToScreen()
{
    QScreen *where = screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    // Before the window manager has framed the window its frame is not known: a title
    // bar and thin borders stand in for it.
    QMargins frame(frameGeometry().left() - geometry().left(), geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (frame.isNull())
        frame = QMargins(4, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 4, 4, 4);
    const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    if (width() > room.width() || height() > room.height())
        resize(std::min(width(), room.width()), std::min(height(), room.height()));
    QPoint topLeft = pos();
    topLeft.setX(std::clamp(topLeft.x(), area.left(),
                            std::max(area.left(), area.right() + 1 - width() - frame.left() - frame.right())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(),
                            std::max(area.top(), area.bottom() + 1 - height() - frame.top() - frame.bottom())));
    if (topLeft != pos())
        move(topLeft);
}

void TfrmCorvex::FormShow()
{
    if (LastDir.isEmpty()) {
        ShellTreeView->SetRoot(QStringLiteral("rfDesktop"));
    } else {
        try {
            ShellTreeView->SetPath(LastDir);
        } catch (const std::exception &) {
            // A remembered folder that is gone: the desktop, without a message.
            ShellTreeView->SetRoot(QStringLiteral("rfDesktop"));
        }
    }
    if (QTreeWidgetItem *node = ShellTreeView->currentItem())
        ShellTreeView->scrollToItem(node);
    if (!FOpenFile.isEmpty())
        ShowShortcutFile(std::exchange(FOpenFile, QString()));
}

void TfrmCorvex::OpenShortcutFile(const QString &LinkFile)
{
    if (!FShown) {
        FOpenFile = LinkFile;
        return;
    }
    ShowShortcutFile(LinkFile);
}

void TfrmCorvex::ShowShortcutFile(const QString &linkFile)
{
    QString target, arguments, workDir, description;
    // A file that does not load reads as a shortcut without target.
    if (!ReadShortcut(linkFile, target, arguments, workDir, description) || target.isEmpty()) {
        ErrorDialog(QStringLiteral("„%1“ ist keine lesbare Verknüpfung.").arg(EscapeControls(linkFile)));
        return;
    }
    const QString folder = linkFile.left(linkFile.lastIndexOf('\\'));
    try {
        ShellTreeView->SetPath(folder.endsWith(':') ? folder + '\\' : folder);
    } catch (const std::exception &) {
        ErrorDialog(QStringLiteral("Der Ordner „%1“ kann nicht angezeigt werden.").arg(EscapeControls(folder)));
        return;
    }
    SelectListEntry(linkFile);
    // The target is shown even when the list hides the file (a name without ".lnk").
    hcbName->SetText(ExtractFileName(ChangeFileExt(linkFile, QString())));
    ShowLinkPath(target);
}

void TfrmCorvex::ShowProperties(const QString &ItemPath)
{
    const bool written = ShowItemProperties(
        this, ItemPath, [this](const QString &folder, const QString &item) { OpenFilePath(folder, item); });
    if (!written)
        return;
    SelectInList(ItemPath);
    ShellListViewClick();
}

// "Dateipfad öffnen": a folder is selected in the tree itself, a file's folder is
// shown with the file selected, when the list holds it.
void TfrmCorvex::OpenFilePath(const QString &folder, const QString &item)
{
    const bool isFolder = kernel::DirectoryExists(item);
    try {
        ShellTreeView->SetPath(isFolder ? item : folder);
    } catch (const std::exception &) {
        ErrorDialog(QStringLiteral("Der Ordner „%1“ kann nicht angezeigt werden.").arg(isFolder ? item : folder));
        return;
    }
    if (!isFolder)
        SelectListEntry(item);
}

void TfrmCorvex::FormDestroy()
{
    TIniFile ini(IniName);
    ini.WriteString(ConfigSection, QStringLiteral("LinkPath"), ShellTreeView->Path());
    ini.WriteString(ConfigSection, QStringLiteral("LinkName"), hcbName->Text());
    ini.WriteString(ConfigSection, QStringLiteral("Directory"), hcbLink->Text());
}

bool TfrmCorvex::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this && !IsKeyPassedUp(widget, event)) {
            auto *key = static_cast<QKeyEvent *>(event);
            FormKeyDown(key->key(), key->modifiers());
        }
    } else if (event->type() == QEvent::KeyRelease && watched == ShellListView->ItemView()) {
        // The keyboard moved the selection (arrows, Home, typing a name): show the
        // shortcut as a click does. Only a key does this, so a list read again after a
        // change on disk leaves the name being typed alone.
        TShellFolder *selected = ShellListView->SelectedFolder();
        if (selected && selected->PathName() != FShownLinkFile)
            ShellListViewClick();
    }
    return false;  // the focused control sees the key too
}

// Qt hands a key the focused control leaves unused on to each parent in turn, and
// every hand-over passes this filter again: the same event object, an ancestor of the
// widget that saw it last. Only the first delivery is the form's key.
bool TfrmCorvex::IsKeyPassedUp(QWidget *widget, QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool passedUp = event == FKeyEvent && key->timestamp() == FKeyTime && FKeyReceiver && widget != FKeyReceiver
                          && widget->isAncestorOf(FKeyReceiver);
    FKeyEvent = event;
    FKeyTime = key->timestamp();
    FKeyReceiver = widget;
    return passedUp;
}

void TfrmCorvex::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    shift &= ~Qt::KeypadModifier;
    if (key == Qt::Key_F5 && shift == Qt::NoModifier && ShellTreeView->currentItem())
        ShellTreeView->Refresh(ShellTreeView->currentItem());
}

void TfrmCorvex::btnFileClick()
{
    const QString text = hcbLink->Text();
    QString folder, file;
    if (text.isEmpty()) {
        folder = GetSpecialFolderPath(CSIDL_PERSONAL);
    } else if (ExtractFileExt(text).isEmpty()) {
        folder = text;
    } else {
        folder = ExtractFilePath(text);
        file = ExtractFileName(text);
    }

    // Our own dialog over the shell namespace: it shows and returns Windows paths.
    TShellOpenDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.SetFilter(QStringLiteral("Programme (*.exe)|*.exe|alle (*.*)|*.*"));
    dialog.SetFilterIndex(1);
    dialog.SetOptions(TOpenOption::ofHideReadOnly | TOpenOption::ofPathMustExist | TOpenOption::ofFileMustExist
                      | TOpenOption::ofEnableSizing);
    dialog.SetInitialDir(folder);
    dialog.SetFileName(file);
    dialog.SetTitle(QStringLiteral("Datei auswählen"));
    if (!dialog.Execute())
        return;
    const QString chosen = dialog.FileName();
    hcbLink->SetText(chosen);
    hcbLink->AddItem(chosen);
    // A name the user has not chosen yet gives way to the file's own.
    if (hcbName->Text() == DefaultLinkName)
        hcbName->SetText(ExtractFileName(ChangeFileExt(chosen, QString())));
}

void TfrmCorvex::btnCopyClick()
{
    hcbLink->SetText(lblLinkPath->text());
}

void TfrmCorvex::btnCreateLinkClick()
{
    const QString target = hcbLink->Text();
    const QString name = hcbName->Text();
    hcbLink->AddItem(target);
    // The typed name keeps every dot; only ".lnk" makes it a listed shortcut.
    const QString fileName = name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) ? name : name + ".lnk";
    if (const QString problem = NameProblem(name); !problem.isEmpty()) {
        ErrorDialog(name.isEmpty() ? problem
                                   : QStringLiteral("Die Verknüpfung „%1“ kann nicht angelegt werden. %2")
                                         .arg(EscapeControls(fileName), problem));
        return;
    }
    // A virtual node such as "Computer" has a name for a path, but no folder to write in.
    TShellFolder *location = ShellTreeView->SelectedFolder();
    const QString folder = ShellTreeView->Path();
    if (!location || folder.isEmpty() || !location->Properties().Contains(TShellFolderProperty::fpFileSystem)) {
        const QString place = location ? location->DisplayName() : QString();
        ErrorDialog(
            QStringLiteral("Die Verknüpfung „%1“ kann nicht angelegt werden. „%2“ ist kein Ordner im Dateisystem.")
                .arg(EscapeControls(fileName), EscapeControls(place)));
        return;
    }
    const QString linkFile = ComposeFileName(folder, fileName, QStringLiteral("lnk"));
    if (kernel::FileExists(linkFile)
        && !ConfirmReplace(
            this, QStringLiteral("Die Verknüpfung „%1“ gibt es schon. Ersetzen?").arg(EscapeControls(linkFile))))
        return;
    if (const HRESULT hr = WriteShortcut(linkFile, target, QString(), QString(), QString()); FAILED(hr)) {
        ErrorDialog(QStringLiteral("Die Verknüpfung „%1“ kann nicht angelegt werden. %2")
                        .arg(EscapeControls(linkFile), ShortcutFailureText(hr)));
        return;
    }
    hcbName->AddItem(name);
    SelectInList(linkFile);
    ShellListViewClick();
}

// Reads the list again when it shows the folder of linkFile and selects linkFile in it.
void TfrmCorvex::SelectInList(const QString &linkFile)
{
    TShellFolder *shown = ShellListView->RootFolder();
    if (!shown || ExtractFilePath(linkFile).compare(AddPathDelimiter(shown->PathName()), Qt::CaseInsensitive) != 0)
        return;
    ShellListView->Refresh();
    SelectListEntry(linkFile);
}

// Selects the list's entry for linkFile, if the list shows it.
void TfrmCorvex::SelectListEntry(const QString &linkFile)
{
    for (int i = 0; i < ShellListView->FolderCount(); ++i) {
        if (ShellListView->Folders(i)->PathName().compare(linkFile, Qt::CaseInsensitive) == 0) {
            ShellListView->SetSelectedIndex(i);
            return;
        }
    }
}

void TfrmCorvex::ShellListViewAddFolder(TCustomShellListView *, TShellFolder *AFolder, bool &CanAdd)
{
    CanAdd = ExtractFileExt(AFolder->PathName()).toLower() == QLatin1String(".lnk");
}

void TfrmCorvex::ShellListViewClick()
{
    TShellFolder *folder = ShellListView->SelectedFolder();
    if (!folder)
        return;
    QString target, arguments, workDir, description;
    const QString linkFile = folder->PathName();
    if (!ReadShortcut(linkFile, target, arguments, workDir, description))
        return;
    hcbName->SetText(ExtractFileName(ChangeFileExt(linkFile, QString())));
    ShowLinkPath(target);
    FShownLinkFile = linkFile;
}

void TfrmCorvex::ShowLinkPath(const QString &target)
{
    lblLinkPath->setText(target);
    lblLinkPath->setToolTip(target);
    FitLinkPath();
}

// The target panel and the band below the list grow by the lines a long target needs.
void TfrmCorvex::FitLinkPath()
{
    const int text = static_cast<TPathLabel *>(lblLinkPath)->TextHeight(lblLinkPath->contentsRect().width());
    const int panel = std::max(LinkPanelHeight, text + 8);
    if (panel == FLinkPanel->height() && FBottomBand->height() == BottomBandHeight + panel - LinkPanelHeight)
        return;
    FLinkPanel->setFixedHeight(panel);
    FBottomBand->setFixedHeight(BottomBandHeight + panel - LinkPanelHeight);
}

void TfrmCorvex::btnQuitClick()
{
    close();
}

void TfrmCorvex::btnFolderClick()
{
    if (!ShellDirDialog)
        ShellDirDialog = new TShellDirDialog(this);
    // A folder typed without a trailing backslash starts the dialog at its parent.
    const QString text = hcbLink->Text();
    QString dir = text.isEmpty() ? GetSpecialFolderPath(CSIDL_PERSONAL) : ExtractFilePath(text);
    if (!ShellDirDialog->Execute(QStringLiteral("Verzeichnis auswählen"), true, true, QString(), dir))
        return;
    hcbLink->SetText(dir);
    hcbLink->AddItem(dir);
}

void TfrmCorvex::InfoBtnClick()
{
    const QString text = ProgVersName + QStringLiteral(" - ") + ProgVersDate + QChar(13) + VersInfo.Copyright
                         + QChar(13) + QStringLiteral("E-Mail: ") + ContactAddress;
    InfoDialog(windowTitle(), text, DefaultDialogPos);
}
