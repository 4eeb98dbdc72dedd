/*
 * Builds and runs a modal dialog for choosing an existing or new file through a linked folder box,
 * shell list, name line and type box. Execute opens a start folder and runs the dialog; a double
 * click, Enter in the list or the Öffnen button then either navigates through GoTo or sends a name
 * to Follow, which opens a folder, applies a mask, or ends in Pick or an error box. FChosen
 * carries the accepted path back to Execute, which copies it to FFileName only on success.
 * FTypedMasks, while filled, outranks the masks of the selected type whenever Admits decides which
 * entries the list keeps.
 */
#include "ShellOpenDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/framework/Dialogs.h"
#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/shell/ShellImages.h"
#include "shellctrls/NamespaceHelpers.h"
#include "shellctrls/ShellComboBox.h"
#include "shellctrls/ShellFolder.h"
#include "shellctrls/ShellListView.h"
#include "support/FileUtils.h"
#include "support/WinShell.h"

namespace {

constexpr int DesignWidth = 563;
constexpr int DesignHeight = 382;

// Just the ASCII letters count, as Windows names drives A to Z; QChar::isLetter would also let
// "ä:" through as a drive.
bool IsDriveLetter(QChar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasWildcard(const QString &text)
{
    return text.contains('*') || text.contains('?');
}

// What a parse of a typed name gives: the absolute list and its attributes.
struct TParsed {
    // Both fields mean something only after a successful parse, so callers test the result before
    // they read them.
    TIDListPtr ID;
    SFGAOF Attributes = 0;
};

// The attributes asked of the shell. IsOpenableFolder depends on SFGAO_FOLDER and SFGAO_STREAM
// both being in this set.
constexpr SFGAOF ParseAttributes = SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_LINK | SFGAO_STREAM;

// Parses a whole Windows path or "::{CLSID}..." from the desktop.
bool ParseAbsolute(const QString &text, TParsed &parsed)
{
    ULONG eaten = 0;
    // ParseDisplayName reads this value as the set of attributes wanted and overwrites it with
    // those the item has, so it must be filled again before each call.
    parsed.Attributes = ParseAttributes;
    return SUCCEEDED(DesktopIShellFolder()->ParseDisplayName(nullptr, nullptr, text, &eaten, IDListOut(parsed.ID),
                                                             &parsed.Attributes));
}

// A folder opens in the list; an archive, a folder and a stream at once, is a file here.
bool IsOpenableFolder(SFGAOF attributes)
{
    return (attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM);
}

QString FileNotFoundText(const QString &name)
{
    return QStringLiteral("%1\r\nDie Datei wurde nicht gefunden.\r\n"
                          "Überprüfen Sie, ob der richtige Dateiname angegeben wurde.")
        .arg(name);
}

// Gives an empty string for a list without a file system path. Follow uses that to tell a virtual
// folder from a real one.
QString WindowsPathOf(PCIDLIST_ABSOLUTE id)
{
    QString path;
    return SHGetPathFromIDListW(id, path) ? path : QString();
}

}  // namespace

TShellOpenDialog::TShellOpenDialog(QWidget *parent) : QDialog(parent)
{
    // With CustomizeWindowHint Qt adds no default title bar buttons, so the window gets just the
    // title, system menu and close button named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Öffnen"));
    resize(DesignWidth, DesignHeight);
    CreateControls();
}

TShellOpenDialog::~TShellOpenDialog() = default;

void TShellOpenDialog::CreateControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *lookInRow = new QHBoxLayout;
    lblLookIn = new QLabel(QStringLiteral("Suchen &in:"), this);
    cbxLookIn = new TCustomShellComboBox(this);
    cbxLookIn->setObjectName(QStringLiteral("cbxLookIn"));
    cbxLookIn->SetStyle(TComboBoxExStyle::csExDropDownList);  // names are typed below
    lblLookIn->setBuddy(cbxLookIn);
    spbUp = new QToolButton(this);
    spbUp->setIcon(ShellThemeIcon({QStringLiteral("go-up")}, QStyle::SP_FileDialogToParent));
    spbUp->setToolTip(QStringLiteral("Übergeordneter Ordner"));
    spbUp->setAutoRaise(true);
    lookInRow->addWidget(lblLookIn);
    lookInRow->addWidget(cbxLookIn, 1);
    lookInRow->addWidget(spbUp);
    layout->addLayout(lookInRow);

    // Set up as a form loads its controls: the settings first, then one reading.
    ShellListView = new TShellListView(this);
    ShellListView->setObjectName(QStringLiteral("ShellListView"));
    ShellListView->BeginLoad();
    ShellListView->SetObjectTypes(TShellObjectTypes{TShellObjectType::otFolders, TShellObjectType::otNonFolders});
    ShellListView->SetRoot(QStringLiteral("rfDesktop"));
    ShellListView->SetSorted(true);
    ShellListView->SetReadOnly(true);
    ShellListView->SetHideSelection(false);
    ShellListView->SetViewStyle(TViewStyle::vsList);
    // Double click and Enter pick here; the list itself would start the file.
    ShellListView->SetAutoNavigate(false);
    ShellListView->SetAutoContextMenus(false);
    ShellListView->SetAutoRefresh(true);
    // Runs for entries while a folder is read, so a change of masks shows only after the next
    // reading; code that changes them for the shown folder calls Refresh.
    ShellListView->SetOnAddFolder(
        [this](TCustomShellListView *, TShellFolder *folder, bool &canAdd) { canAdd = Admits(folder); });
    ShellListView->SetOnDblClick([this](TCustomShellListView *) { ShellListViewDblClick(); });
    ShellListView->SetOnChange([this](TCustomShellListView *) { ShellListViewChange(); });
    ShellListView->SetOnKeyDown([this](TCustomShellListView *, int &key, Qt::KeyboardModifiers shift) {
        // Enter on the numeric keypad arrives with KeypadModifier set, so that modifier has to
        // pass as well as none.
        if (shift != Qt::NoModifier && shift != Qt::KeypadModifier)
            return;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ShellListViewDblClick();
            key = 0;
        } else if (key == Qt::Key_Backspace) {
            spbUpClick();
            key = 0;
        }
    });
    layout->addWidget(ShellListView, 1);

    auto *grid = new QGridLayout;
    lblFileName = new QLabel(QStringLiteral("Datei&name:"), this);
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    lblFileName->setBuddy(edtFileName);
    lblFileType = new QLabel(QStringLiteral("Datei&typ:"), this);
    cbxFileType = new QComboBox(this);
    cbxFileType->setObjectName(QStringLiteral("cbxFileType"));
    lblFileType->setBuddy(cbxFileType);
    btnOpen = new QPushButton(QStringLiteral("Ö&ffnen"), this);
    btnOpen->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    // A push button in a dialog is auto-default unless told otherwise and would take Enter while
    // focused; this way Enter stays with Öffnen.
    btnCancel->setAutoDefault(false);
    grid->addWidget(lblFileName, 0, 0);
    grid->addWidget(edtFileName, 0, 1);
    grid->addWidget(btnOpen, 0, 2);
    grid->addWidget(lblFileType, 1, 0);
    grid->addWidget(cbxFileType, 1, 1);
    grid->addWidget(btnCancel, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    cbxLookIn->BeginLoading();
    cbxLookIn->SetRoot(QStringLiteral("rfDesktop"));
    cbxLookIn->SetShellListView(ShellListView);
    // The reading must not start before cbxFileType exists: it calls Admits, which for a file goes
    // through CurrentMasks to that box.
    ShellListView->Loaded();
    cbxLookIn->Loaded();

    // Every reading of a folder resets the list's model: the moment the shown folder
    // may have changed, whichever control moved it.
    connect(ShellListView->ItemView()->model(), &QAbstractItemModel::modelReset, this, [this] {
        TShellFolder *shown = ShellListView->RootFolder();
        spbUp->setEnabled(shown && !ILIsEmpty(shown->AbsoluteID()));  // nothing above the desktop
    });
    connect(spbUp, &QToolButton::clicked, this, [this] { spbUpClick(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes only from a choice by the user, so the setCurrentIndex calls in
    // SetFilterIndex cause no reading. It also comes when the current type is picked again, which
    // lets the user drop a typed mask that way.
    connect(cbxFileType, &QComboBox::activated, this, [this] { cbxFileTypeChange(); });
}

// --- Settings --------------------------------------------------------------------

void TShellOpenDialog::SetFilter(const QString &value)
{
    // The value is a list of name and mask pairs: "Text|*.txt; *.log|Alle|*.*" gives the names
    // "Text" and "Alle" with the masks {"*.txt", "*.log"} and {"*.*"}. A last part without a
    // partner is ignored.
    FFilter = value;
    FFilterNames.clear();
    FFilterMasks.clear();
    const QStringList parts = value.split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks;
        for (const QString &mask : parts[i + 1].split(';', Qt::SkipEmptyParts))
            if (!mask.trimmed().isEmpty())
                masks << mask.trimmed();
        // Both lists grow together, even when a type has no masks, because the index of
        // cbxFileType is used to look up FFilterMasks.
        FFilterNames << parts[i];
        FFilterMasks << masks;
    }
    cbxFileType->clear();
    cbxFileType->addItems(FFilterNames);
    SetFilterIndex(FFilterIndex);
}

void TShellOpenDialog::SetFilterIndex(int value)
{
    // The index counts from 1, and the raw value is kept even if no type matches it yet. An index
    // of 2 set before the filter is therefore applied when SetFilter calls back here; 0 or a value
    // past the end selects the first type.
    FFilterIndex = value;
    if (!FFilterNames.isEmpty())
        cbxFileType->setCurrentIndex(value >= 1 && value <= FFilterNames.size() ? value - 1 : 0);
}

QStringList TShellOpenDialog::CurrentMasks() const
{
    // Typed masks come first, then those of the selected type. With no type selected, or one
    // without masks, "*" lets the files through.
    if (!FTypedMasks.isEmpty())
        return FTypedMasks;
    const int index = cbxFileType->currentIndex();
    if (index < 0 || index >= FFilterMasks.size() || FFilterMasks[index].isEmpty())
        return {QStringLiteral("*")};
    return FFilterMasks[index];
}

bool TShellOpenDialog::Admits(TShellFolder *folder) const
{
    // Folders pass whatever the mask, or the user could not browse into them while "*.txt" is in
    // force.
    if (folder->IsFolder())
        return true;
    // The name is taken from the path because the shell's display name may lack the extension that
    // masks test.
    const QString name = ExtractFileName(folder->PathName());
    for (const QString &mask : CurrentMasks())
        if (kernel::MatchesFileMask(name, mask))
            return true;
    return false;
}

// --- Execute ---------------------------------------------------------------------

bool TShellOpenDialog::Execute()
{
    // Leftovers of the previous use go before GoToStart, whose reading already asks Admits. The
    // type is selected anew because a cancelled use may have left another one in the box.
    FTypedMasks.clear();
    FChosen.clear();
    SetFilterIndex(FFilterIndex);
    setSizeGripEnabled(FOptions.testFlag(TOpenOption::ofEnableSizing));
    const QString fileFolder = ExtractFilePath(FFileName);
    // "C:\logs\a.txt" offers "a.txt" and makes its folder a start candidate; a bare "a.txt" is
    // offered as it is.
    QString offered = fileFolder.isEmpty() ? FFileName : ExtractFileName(FFileName);
    QString initialDir = FInitialDir;
    TParsed initial;
    if (!initialDir.isEmpty() && ParseAbsolute(initialDir, initial) && !IsOpenableFolder(initial.Attributes)) {
        // A file given as the folder (a name without extension looks like one): its
        // folder, with its name unless another is offered.
        if (offered.isEmpty())
            offered = ExtractFileName(initialDir);
        initialDir = ExtractFilePath(initialDir);
    }
    // Remembered to notice whether GoToStart really moved the list; the comparison below is by
    // object, not by path.
    const TShellFolder *shownBefore = ShellListView->RootFolder();
    // The order is the priority: the initial directory wins over the folder of the preset file
    // name.
    GoToStart({initialDir, fileFolder});
    if (ShellListView->RootFolder() == shownBefore)
        ShellListView->Refresh();  // the same folder as last time, read for this use's type
    edtFileName->setText(offered);
    edtFileName->setFocus();
    if (exec() != QDialog::Accepted || FChosen.isEmpty())
        return false;
    // Reached only after acceptance, so cancelling leaves the file name and filter index as they
    // were. Without any types currentIndex is -1, which stores 0.
    FFileName = FChosen;
    FFilterIndex = cbxFileType->currentIndex() + 1;
    return true;
}

void TShellOpenDialog::GoToStart(QStringList candidates)
{
    // The current directory and then the personal folder follow the caller's candidates. The first
    // one that parses and is an openable folder wins; empty ones are skipped.
    candidates << kernel::GetCurrentDirectoryW() << GetSpecialFolderPath(CSIDL_PERSONAL);
    for (const QString &candidate : candidates) {
        TParsed parsed;
        if (!candidate.isEmpty() && ParseAbsolute(candidate, parsed) && IsOpenableFolder(parsed.Attributes)) {
            GoTo(parsed.ID.get());
            return;
        }
    }
    // An ID list ends with a two-byte zero size, so these two bytes alone are the empty list,
    // which stands for the desktop, the last resort.
    static const std::uint8_t desktop[2] = {0, 0};
    GoTo(reinterpret_cast<PCIDLIST_ABSOLUTE>(desktop));
}

void TShellOpenDialog::GoTo(PCIDLIST_ABSOLUTE id)
{
    ShellListView->NavigateToID(id);  // the linked combo box follows
}

// --- Handlers --------------------------------------------------------------------

void TShellOpenDialog::btnOpenClick()
{
    QString typed = edtFileName->text().trimmed();
    // A name pasted with its quotes, as Windows shows names with blanks.
    if (typed.size() >= 2 && typed.startsWith('"') && typed.endsWith('"'))
        typed = typed.mid(1, typed.size() - 2).trimmed();
    // With nothing typed, the button opens a selected folder. Otherwise it does nothing, even if a
    // file is selected, since the user has emptied the line.
    if (typed.isEmpty()) {
        TShellFolder *selected = ShellListView->SelectedFolder();
        if (selected && selected->IsFolder())
            GoTo(selected->AbsoluteID());
        return;
    }
    Follow(typed);
}

void TShellOpenDialog::ShellListViewDblClick()
{
    TShellFolder *selected = ShellListView->SelectedFolder();
    if (!selected)
        return;
    if (selected->IsFolder()) {
        GoTo(selected->AbsoluteID());
        return;
    }
    // A file is passed on by its full path, so Follow takes it as absolute and a name still in the
    // edit line plays no part. Items without a path are ignored.
    const QString path = selected->PathName();
    if (!path.isEmpty())
        Follow(path);
}

void TShellOpenDialog::ShellListViewChange()
{
    // Selecting a folder leaves the line alone, so a name already typed survives browsing.
    TShellFolder *selected = ShellListView->SelectedFolder();
    if (selected && !selected->IsFolder())
        edtFileName->setText(ExtractFileName(selected->PathName()));
}

void TShellOpenDialog::cbxFileTypeChange()
{
    // Without this, CurrentMasks would go on returning the typed masks and the newly chosen type
    // would have no effect.
    FTypedMasks.clear();
    ShellListView->Refresh();
}

void TShellOpenDialog::spbUpClick()
{
    ShellListView->Back();
}

void TShellOpenDialog::keyPressEvent(QKeyEvent *event)
{
    // Backspace goes up wherever it edits no text.
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        spbUpClick();
        return;
    }
    // The base class still has to see the other keys: Escape rejects the dialog and Enter presses
    // the default button.
    QDialog::keyPressEvent(event);
}

// --- Following a typed name ------------------------------------------------------

bool TShellOpenDialog::Follow(const QString &typed)
{
    // The result is True when a folder was opened or a file accepted, and False for a mask, an
    // error or a shortcut that led to a folder. The recursive call for a mask's folder relies on
    // this.
    QString text = typed;
    if (!text.startsWith(QLatin1String("::{")))
        text.replace('/', '\\');
    // A mask shows the files it matches, in the folder it names.
    const QString name = ExtractFileName(text);
    if (HasWildcard(name)) {
        // "C:\logs\*.txt;*.log" first follows the folder part, then shows files matching "*.txt"
        // or "*.log" there. If the folder fails, the masks in force stay.
        const QString folder = ExtractFilePath(text);
        if (!folder.isEmpty() && !Follow(folder))
            return false;
        // Set after the folder was followed and before Refresh, which makes Admits apply them. The
        // text is put back afterwards because following a folder clears the line.
        FTypedMasks = name.split(';', Qt::SkipEmptyParts);
        ShellListView->Refresh();
        edtFileName->setText(name);
        return false;
    }

    TShellFolder *shown = ShellListView->RootFolder();
    const QString here = shown ? WindowsPathOf(shown->AbsoluteID()) : QString();
    const bool absolute = text.startsWith(QLatin1String("\\\\")) || text.startsWith(QLatin1String("::{"))
                          || (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':');
    QString full;  // the Windows path the text names, empty for a name in a virtual folder
    TParsed parsed;
    bool found = false;
    if (absolute) {
        // "C:" becomes "C:\" and "C:docs" becomes "C:\docs". The "::{" names must be kept out, as
        // their second character is a colon too and they would get a backslash inserted.
        full = text;
        // "C:" and "C:name" count from the drive's root: the dialog keeps no folder per drive.
        if (!text.startsWith(QLatin1String("::{")) && text.size() >= 2 && text[1] == ':'
            && (text.size() == 2 || text[2] != '\\'))
            full = text.left(2) + '\\' + text.mid(2);
        found = ParseAbsolute(full, parsed);
    } else if (text.startsWith('\\')) {
        // From the root of the shown folder's drive.
        if (here.size() >= 2 && here[1] == ':') {
            // With "D:\music" shown, "\docs" becomes "D:\docs". If the shown folder has no drive,
            // full stays empty and the name ends in an error below.
            full = here.left(2) + text;
            found = ParseAbsolute(full, parsed);
        }
    } else if (!here.isEmpty()) {
        full = IncludeTrailingPathDelimiter(here) + text;
        found = ParseAbsolute(full, parsed);
    } else if (shown && shown->ShellFolder()) {
        // A virtual folder parses its own children ("srv" in Netzwerk).
        TIDListPtr relative;
        ULONG eaten = 0;
        SFGAOF attributes = ParseAttributes;
        if (SUCCEEDED(shown->ShellFolder()->ParseDisplayName(nullptr, nullptr, text, &eaten, IDListOut(relative),
                                                             &attributes))) {
            // ILCombine allocates a new list, owned by parsed.ID from here on, and returns null on
            // failure, which is why found is tested again.
            parsed.ID.reset(ILCombine(shown->AbsoluteID(), relative.get()));
            found = parsed.ID != nullptr;
            TParsed again;  // the attributes as the desktop sees the whole list
            if (found)
                parsed.Attributes = ParseAbsolute(WindowsPathOf(parsed.ID.get()), again) ? again.Attributes
                                                                                         : attributes;
        }
    }

    if (found && IsOpenableFolder(parsed.Attributes)) {
        GoTo(parsed.ID.get());
        // Left in place, the name would be looked up once more inside the folder just opened at
        // the next press of Öffnen.
        edtFileName->clear();
        return true;
    }
    if (found) {
        const QString path = WindowsPathOf(parsed.ID.get());
        if (!path.isEmpty())
            return Pick(path);
    }
    const QString shownName = full.isEmpty() ? typed : full;
    TParsed folder;
    // Looks at the parent only: for a missing "C:\logs\new.txt" it asks whether "C:\logs" is a
    // folder, which separates a wrong path from a wrong file name.
    const bool folderExists = !full.isEmpty() && ParseAbsolute(ExtractFilePath(full), folder)
                              && IsOpenableFolder(folder.Attributes);
    // ofFileMustExist demands the folder as well, so a missing folder is reported as a path error
    // before the file is mentioned.
    if (!folderExists && (FOptions & (TOpenOption::ofPathMustExist | TOpenOption::ofFileMustExist))) {
        ShowError(QStringLiteral("%1\r\nDer Pfad wurde nicht gefunden.\r\n"
                                 "Überprüfen Sie, ob der richtige Pfad angegeben wurde.")
                      .arg(shownName));
        return false;
    }
    // An empty full means there is no Windows path to hand back, so the name is refused whatever
    // the options are.
    if (FOptions.testFlag(TOpenOption::ofFileMustExist) || full.isEmpty()) {
        ShowError(FileNotFoundText(shownName));
        return false;
    }
    // A file that does not exist yet is accepted here as typed and completed; with neither option
    // set, its folder may be missing too.
    FChosen = full;
    accept();
    return true;
}

bool TShellOpenDialog::Pick(const QString &path)
{
    QString chosen = path;
    QString target, arguments, workDir, description;
    // If the shortcut cannot be read or names no target, the .lnk file itself is the choice.
    if (!FOptions.testFlag(TOpenOption::ofNoDereferenceLinks)
        && path.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive)
        && ReadShortcut(path, target, arguments, workDir, description) && !target.isEmpty()) {
        // A shortcut stands for its target, as a file picked through it.
        TParsed parsed;
        if (ParseAbsolute(target, parsed) && IsOpenableFolder(parsed.Attributes)) {
            GoTo(parsed.ID.get());
            edtFileName->clear();
            // False although the folder was opened: no file has been chosen and the dialog stays
            // up.
            return false;
        }
        // The parse that led here proved only that the shortcut exists, so its target needs a
        // check of its own.
        if (FOptions.testFlag(TOpenOption::ofFileMustExist) && !kernel::FileExists(target)) {
            ShowError(FileNotFoundText(target));
            return false;
        }
        chosen = target;
    }
    // Must be set before the dialog closes, as Execute treats an empty FChosen like a cancel.
    FChosen = chosen;
    accept();
    return true;
}

void TShellOpenDialog::ShowError(const QString &message)
{
    // Runs modally over the dialog, which stays open with the typed name still in its line for
    // correction.
    TMessageForm box(message, TMsgDlgType::mtWarning, TMsgDlgBtn::mbOK, this);
    box.setWindowTitle(windowTitle());
    box.exec();
}
