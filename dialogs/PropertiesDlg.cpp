/*
 * Runs a modal properties dialog for one file, folder or shortcut, with an extra page of link
 * fields for a shortcut. The constructor reads the item into FInfo and, for a shortcut, FLink;
 * ShowValues copies both into the controls, and EditedFields builds link fields back out of the
 * controls. IsChanged compares the two sides, which decides whether btnApply is enabled and
 * whether Apply has anything to write. Apply writes attributes and link fields in an order that
 * depends on the read-only state, then reads the item again and refills the controls. Icon and
 * run-as choices are made in dialogs of their own and wait in members until Apply.
 */
#include "dialogs/PropertiesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "dialogs/ChangeIconDlg.h"
#include "platform/kernel/Files.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/shell/ShellImages.h"
#include "support/MfUtils.h"

namespace {

// The show commands the page offers, in its order.
struct TShowChoice {
    // UTF-8 text: MakeLinkPage decodes it with QString::fromUtf8.
    const char *Caption;
    std::uint32_t Command;
};
// Positions matter here: ShowChoiceOf returns 0, 1 or 2 as an index into this array, and
// EditedFields looks up the command by the combo box's index. Reordering or inserting an entry
// means changing ShowChoiceOf as well.
const TShowChoice ShowChoices[] = {
    {"Normales Fenster", lnk::ShowCommand::ShowNormal},
    {"Minimiert", lnk::ShowCommand::ShowMinNoActive},
    {"Maximiert", lnk::ShowCommand::ShowMaximized},
};

// The entry that shows a stored show command: the minimising ones (2, 6, 7) as
// "Minimiert", 3 as "Maximiert", anything else as a normal window.
int ShowChoiceOf(std::uint32_t command)
{
    if (command == 2 || command == 6 || command == 7)
        return 1;
    // A stored 3 gives index 2, while 1, 4 or an unknown value such as 99 gives index 0.
    return command == lnk::ShowCommand::ShowMaximized ? 2 : 0;
}

QFrame *Separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A value the user can select and copy but not change; a long path scrolls rather
// than breaking at a random place.
QLineEdit *ValueField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFrame(false);
    // Focus by click keeps these fields out of the Tab order but still lets the user select and
    // copy with the mouse.
    field->setFocusPolicy(Qt::ClickFocus);
    QPalette palette = field->palette();
    // With a transparent base and no frame the field looks like plain text on the page.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    return field;
}

void ShowValue(QLineEdit *field, const QString &text)
{
    field->setText(text);
    // setText leaves the cursor at the end, which would scroll a long path to its tail; position 0
    // shows its beginning, and the tooltip holds the whole text.
    field->setCursorPosition(0);
    field->setToolTip(text);
}

bool PathExists(const QString &path)
{
    const QString full = kernel::GetFullPathNameW(path);
    // EditedFields hands this function to SplitTargetLine as its test for a path. A file and a
    // folder both count, and an empty full path counts as not existing.
    return !full.isEmpty() && (kernel::FileExists(full) || kernel::DirectoryExists(full));
}

// The folder of a Windows path and its last name.
QString FolderOf(const QString &path)
{
    QString p = path;
    // The length limit keeps the backslash of a drive root: "C:\Daten\" becomes "C:\Daten", but
    // "C:\" stays as it is.
    while (p.size() > 3 && p.endsWith('\\'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf('\\');
    if (slash < 0)
        return {};
    QString folder = p.left(slash);
    // For "C:\a.txt" the part before the last backslash is "C:", which Windows takes as the
    // current folder of that drive, so the backslash is put back to name the root.
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    return folder;
}

QString LastName(const QString &path)
{
    QString p = path;
    while (p.size() > 3 && p.endsWith('\\'))
        p.chop(1);
    // Without a backslash lastIndexOf gives -1, so mid(0) returns the whole text. "C:\Windows"
    // gives "Windows", and a drive root gives an empty name.
    return p.mid(p.lastIndexOf('\\') + 1);
}

// "Erweiterte Eigenschaften": the one option Windows offers there for a shortcut.
bool EditAdvanced(QWidget *parent, bool &runAsUser)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Erweiterte Eigenschaften"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(
        new QLabel(QStringLiteral("Wählen Sie die erweiterten Eigenschaften für diese Verknüpfung."), &dialog));
    auto *runAs = new QCheckBox(QStringLiteral("Als Administrator ausführen"), &dialog);
    runAs->setObjectName(QStringLiteral("cbxRunAs"));
    runAs->setChecked(runAsUser);
    layout->addWidget(runAs);
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // runAsUser is written after OK alone, so cancelling leaves the caller's value untouched. True
    // means that OK was pressed, not that the value differs; the caller finds that out through
    // IsChanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    runAsUser = runAs->isChecked();
    return true;
}

}  // namespace

// --- THotKeyEdit ----------------------------------------------------------------

THotKeyEdit::THotKeyEdit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);  // typed by key presses, never by text
    SetHotKey(0);
}

// Emits no HotKeyChanged. The key handler emits it itself, so filling the field from ShowValues is
// not taken for user input.
void THotKeyEdit::SetHotKey(std::uint16_t hotKey)
{
    FHotKey = hotKey;
    setText(HotKeyText(hotKey));
}

// Tab and Shift+Tab still move the focus; every other key is the hot key's.
bool THotKeyEdit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
            // The result is true even when keyPressEvent ignores the key. Qt looks at the event's
            // accepted flag as well, so an ignored Enter or Escape still travels up to the dialog.
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    std::uint8_t vk = 0;
    // Letters, digits and function keys lie in unbroken runs in both numberings, so an offset
    // converts them: F5 gives 0x70 + 4 = 0x74, the 5 of the main row 0x35 and the 5 of the keypad
    // 0x65.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = std::uint8_t('A' + (key - Qt::Key_A));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = std::uint8_t((mods & Qt::KeypadModifier) ? 0x60 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = std::uint8_t(0x70 + (key - Qt::Key_F1));
    else if ((key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Space)
             && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // With Ctrl or Alt held, these three keys fail the condition above and end in the last
        // branch, which leaves the stored hot key alone.
        SetHotKey(0);
        emit HotKeyChanged();
        return;
    } else {
        // A modifier alone, a key a hot key cannot have, or Escape and Enter, which
        // stay the dialog's.
        event->ignore();
        return;
    }
    std::uint8_t modifiers = 0;
    if (mods & Qt::ShiftModifier)
        modifiers |= lnk::HotKeyModifier::Shift;
    if (mods & Qt::ControlModifier)
        modifiers |= lnk::HotKeyModifier::Control;
    if (mods & Qt::AltModifier)
        modifiers |= lnk::HotKeyModifier::Alt;
    // Without Ctrl or Alt a key would be taken from every program: the shell adds both.
    const bool functionKey = vk >= 0x70 && vk <= 0x87;
    // Shift alone is not enough: Shift+A is stored as Ctrl+Shift+Alt+A. The range 0x70 to 0x87 is
    // F1 to F24, and those keep exactly the modifiers pressed, even none.
    if (!functionKey && !(modifiers & (lnk::HotKeyModifier::Control | lnk::HotKeyModifier::Alt)))
        modifiers |= lnk::HotKeyModifier::Control | lnk::HotKeyModifier::Alt;
    // The virtual key goes into the low byte and the modifiers into the high byte, so the A key
    // always gives 0x41 in the low byte.
    SetHotKey(std::uint16_t(vk | (modifiers << 8)));
    emit HotKeyChanged();
}

// --- TPropertiesDialog ----------------------------------------------------------

TPropertiesDialog::TPropertiesDialog(const QString &windowsPath, TOpenFilePathEvent openFilePath, QWidget *parent)
    : QDialog(parent), FWindowsPath(windowsPath), FOpenFilePath(std::move(openFilePath))
{
    // A failed read returns before any control is created. The control pointers then stay null and
    // FLoaded stays false, so a caller has to ask IsLoaded before using the dialog.
    if (!ReadItemInfo(windowsPath, FInfo, FLoadError))
        return;
    // A folder whose name ends in ".lnk" is not treated as a shortcut, and the letter case of the
    // extension does not matter.
    FIsLink = !FInfo.IsFolder && windowsPath.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive);
    if (FIsLink && !FLink.Load(windowsPath, FLoadError))
        return;
    FLoaded = true;
    setWindowTitle(QStringLiteral("Eigenschaften von %1").arg(FInfo.Name));

    auto *layout = new QVBoxLayout(this);
    setMinimumWidth(440);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages);
    Pages->addTab(MakeGeneralPage(), QStringLiteral("Allgemein"));
    if (FIsLink)
        Pages->setCurrentIndex(Pages->addTab(MakeLinkPage(), QStringLiteral("Verknüpfung")));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnApply = new QPushButton(QStringLiteral("Ü&bernehmen"), this);
    btnOK->setDefault(true);
    for (QPushButton *b : {btnOK, btnCancel, btnApply})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TPropertiesDialog::OKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(cbxReadOnly, &QCheckBox::toggled, this, &TPropertiesDialog::UpdateApply);
    connect(cbxHidden, &QCheckBox::toggled, this, &TPropertiesDialog::UpdateApply);
    // Comes last because it fills the controls of both pages and then sets the state of btnApply,
    // so all of them must exist by now.
    ShowValues();
}

QWidget *TPropertiesDialog::MakeGeneralPage()
{
    // Created without a parent: QTabWidget::addTab takes ownership of the page.
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    auto *icon = new QLabel(page);
    FIconLabels << icon;
    auto *name = new QLineEdit(FInfo.Name, page);
    name->setReadOnly(true);  // renaming is the list's own command
    form->addRow(icon, name);
    form->addRow(Separator(page));
    FTypeField = ValueField(page);
    FLocationField = ValueField(page);
    FSizeField = ValueField(page);
    form->addRow(QStringLiteral("Typ:"), FTypeField);
    form->addRow(QStringLiteral("Ort:"), FLocationField);
    form->addRow(QStringLiteral("Größe:"), FSizeField);
    form->addRow(Separator(page));
    FCreatedField = ValueField(page);
    FModifiedField = ValueField(page);
    FAccessedField = ValueField(page);
    form->addRow(QStringLiteral("Erstellt:"), FCreatedField);
    form->addRow(QStringLiteral("Geändert:"), FModifiedField);
    form->addRow(QStringLiteral("Letzter Zugriff:"), FAccessedField);
    form->addRow(Separator(page));
    auto *attributes = new QHBoxLayout;
    cbxReadOnly = new QCheckBox(QStringLiteral("&Schreibgeschützt"), page);
    cbxHidden = new QCheckBox(QStringLiteral("&Versteckt"), page);
    attributes->addWidget(cbxReadOnly);
    attributes->addWidget(cbxHidden);
    attributes->addStretch();
    form->addRow(QStringLiteral("Attribute:"), attributes);
    return page;
}

// Called for shortcuts alone. For other items the controls made here stay null, which is why their
// users test FIsLink first.
QWidget *TPropertiesDialog::MakeLinkPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    auto *icon = new QLabel(page);
    FIconLabels << icon;
    auto *name = new QLineEdit(FInfo.Name, page);
    name->setReadOnly(true);
    form->addRow(icon, name);
    form->addRow(Separator(page));
    FTargetTypeField = ValueField(page);
    FTargetFolderField = ValueField(page);
    form->addRow(QStringLiteral("Zieltyp:"), FTargetTypeField);
    form->addRow(QStringLiteral("Zielort:"), FTargetFolderField);
    edtTarget = new QLineEdit(page);
    form->addRow(QStringLiteral("&Ziel:"), edtTarget);
    lblMissing = new QLabel(page);
    lblMissing->setWordWrap(true);
    lblMissing->setStyleSheet(QStringLiteral("color: #b00000"));
    form->addRow(QString(), lblMissing);
    form->addRow(Separator(page));
    edtWorkDir = new QLineEdit(page);
    form->addRow(QStringLiteral("&Ausführen in:"), edtWorkDir);
    edtHotKey = new THotKeyEdit(page);
    form->addRow(QStringLiteral("&Tastenkombination:"), edtHotKey);
    cbxShow = new QComboBox(page);
    for (const TShowChoice &choice : ShowChoices)
        cbxShow->addItem(QString::fromUtf8(choice.Caption));
    form->addRow(QStringLiteral("A&usführen:"), cbxShow);
    edtComment = new QLineEdit(page);
    form->addRow(QStringLiteral("&Kommentar:"), edtComment);
    auto *buttons = new QHBoxLayout;
    btnOpenFilePath = new QPushButton(QStringLiteral("&Dateipfad öffnen"), page);
    btnChangeIcon = new QPushButton(QStringLiteral("Anderes &Symbol…"), page);
    btnAdvanced = new QPushButton(QStringLiteral("&Erweitert…"), page);
    for (QPushButton *b : {btnOpenFilePath, btnChangeIcon, btnAdvanced}) {
        // In a QDialog an auto-default button becomes the default while it has the focus. Turning
        // that off keeps Enter on the OK button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    form->addRow(buttons);
    connect(btnOpenFilePath, &QPushButton::clicked, this, &TPropertiesDialog::OpenFilePathClick);
    connect(btnChangeIcon, &QPushButton::clicked, this, &TPropertiesDialog::ChangeIconClick);
    connect(btnAdvanced, &QPushButton::clicked, this, &TPropertiesDialog::AdvancedClick);
    for (QLineEdit *edit : {edtTarget, edtWorkDir, edtComment})
        connect(edit, &QLineEdit::textChanged, this, &TPropertiesDialog::UpdateApply);
    connect(edtHotKey, &THotKeyEdit::HotKeyChanged, this, &TPropertiesDialog::UpdateApply);
    connect(cbxShow, &QComboBox::currentIndexChanged, this, &TPropertiesDialog::UpdateApply);
    return page;
}

// Puts the item's values as read into every control; unwritten changes are dropped.
void TPropertiesDialog::ShowValues()
{
    ShowValue(FTypeField, FInfo.TypeName);
    ShowValue(FLocationField, FInfo.Location);
    ShowValue(FSizeField, FInfo.IsFolder ? QString() : PropertySizeText(FInfo.Size));
    ShowValue(FCreatedField, PropertyDateText(FInfo.Created));
    ShowValue(FModifiedField, PropertyDateText(FInfo.Modified));
    ShowValue(FAccessedField, PropertyDateText(FInfo.Accessed));
    {
        // setChecked would otherwise emit toggled and run UpdateApply while half of the controls
        // still hold old values. The button is brought up to date once, at the end.
        const QSignalBlocker a(cbxReadOnly), b(cbxHidden);
        cbxReadOnly->setChecked(FInfo.ReadOnly);
        cbxHidden->setChecked(FInfo.Hidden());
        // A dot name is hidden by its name: only renaming would show it.
        cbxHidden->setEnabled(!FInfo.HiddenByName);
        cbxHidden->setToolTip(FInfo.HiddenByName ? QStringLiteral("Der Name beginnt mit einem Punkt.") : QString());
    }
    if (FIsLink) {
        const TLinkFields &f = FLink.Fields();
        const QString target = FLink.TargetPath();
        const bool exists = FLink.TargetExists();
        SHFILEINFOW sfi;
        // For a missing target SHGFI_USEFILEATTRIBUTES makes the shell derive the type from the
        // name and the given attributes, without the file being there. So a dead link to a .txt
        // file still shows a type.
        if (!target.isEmpty()
            && SHGetFileInfoW(target, exists ? 0 : kernel::FILE_ATTRIBUTE_NORMAL, &sfi,
                              SHGFI_TYPENAME | (exists ? 0 : SHGFI_USEFILEATTRIBUTES)))
            ShowValue(FTargetTypeField, sfi.szTypeName);
        else
            ShowValue(FTargetTypeField, QString());
        // Shows just the name of the containing folder: "C:\Windows\notepad.exe" gives
        // "C:\Windows" and then "Windows".
        ShowValue(FTargetFolderField, LastName(FolderOf(target)));
        const QSignalBlocker a(edtTarget), b(edtWorkDir), c(edtComment), d(edtHotKey), e(cbxShow);
        // EditedFields compares the edit line with this same TargetLineText result to find out
        // whether it was touched, so both places have to build the text alike.
        edtTarget->setText(TargetLineText(f.TargetPath, f.Arguments));
        edtTarget->setCursorPosition(0);
        // A target outside the file system (a virtual item) has no line to edit.
        edtTarget->setReadOnly(f.TargetPath.isEmpty());
        edtWorkDir->setText(f.WorkingDir);
        edtWorkDir->setCursorPosition(0);
        edtHotKey->SetHotKey(f.HotKey);
        cbxShow->setCurrentIndex(ShowChoiceOf(f.ShowCommand));
        edtComment->setText(f.Description);
        // A shortcut with an empty target path points to a virtual item and is not reported as
        // missing.
        lblMissing->setVisible(!target.isEmpty() && !exists);
        lblMissing->setText(QStringLiteral("Das Ziel „%1“ ist nicht vorhanden.").arg(target));
        btnOpenFilePath->setEnabled(FOpenFilePath && exists);
        // Loading the pending values here discards an icon or run-as choice that was not applied.
        // It must precede ShowIcon, which draws from FIconFile and FIconIndex.
        FIconFile = f.IconFile;
        FIconIndex = f.IconIndex;
        FRunAsUser = f.RunAsUser;
    }
    ShowIcon();
    UpdateApply();
}

// The item's icon: a shortcut's own icon when it names one the file offers, else the
// shell's icon of the item; a shortcut's with the arrow (or the mark of a missing
// target) in its corner, as the list shows it.
void TPropertiesDialog::ShowIcon()
{
    constexpr int Size = 32;
    QPixmap picture;
    if (FIsLink && !FIconFile.isEmpty()) {
        const QList<QIcon> icons = IconsOfFile(FIconFile);
        // A negative index or one beyond the list leaves the picture null, and the shell's icon
        // below takes its place.
        if (FIconIndex >= 0 && FIconIndex < icons.size())
            picture = icons[FIconIndex].pixmap(Size, Size);
    }
    SHFILEINFOW sfi;
    const bool known = SHGetFileInfoW(FWindowsPath, 0, &sfi, SHGFI_SYSICONINDEX | SHGFI_LARGEICON);
    if (picture.isNull() && known)
        picture = ShellImagePixmap(sfi.iIcon, Size);
    if (FIsLink && !picture.isNull()) {
        const QPixmap arrow = TSystemImageList::Large()->Overlay(
            FLink.TargetExists() || FLink.TargetPath().isEmpty() ? OVERLAY_LINK : OVERLAY_BROKEN);
        QPainter painter(&picture);
        // The overlay covers the lower left quarter: with Size 32 that is the rectangle at (0,
        // 16), 16 pixels wide and high.
        painter.drawPixmap(QRect(0, Size / 2, Size / 2, Size / 2), arrow);
    }
    for (QLabel *label : FIconLabels)
        label->setPixmap(picture);
}

TLinkFields TPropertiesDialog::EditedFields() const
{
    // Starts from the stored fields, so whatever has no control in this dialog is carried over
    // unchanged into the save.
    TLinkFields f = FLink.Fields();
    if (!FIsLink)
        return f;
    // Path and arguments share one line, and splitting it again could divide it differently, for
    // instance at a space in the path. An untouched line therefore keeps the stored pair.
    if (edtTarget->text() != TargetLineText(f.TargetPath, f.Arguments)) {
        QString path, arguments;
        SplitTargetLine(edtTarget->text(), path, arguments, PathExists);
        f.TargetPath = path;
        f.Arguments = arguments;
    }
    f.WorkingDir = edtWorkDir->text();
    f.HotKey = edtHotKey->HotKey();
    // An untouched choice keeps the stored command, also one the list does not name.
    if (cbxShow->currentIndex() != ShowChoiceOf(f.ShowCommand))
        f.ShowCommand = ShowChoices[cbxShow->currentIndex()].Command;
    f.Description = edtComment->text();
    f.IconFile = FIconFile;
    f.IconIndex = FIconIndex;
    f.RunAsUser = FRunAsUser;
    return f;
}

bool TPropertiesDialog::IsChanged() const
{
    return cbxReadOnly->isChecked() != FInfo.ReadOnly || cbxHidden->isChecked() != FInfo.Hidden()
           || (FIsLink && !(EditedFields() == FLink.Fields()));
}

void TPropertiesDialog::UpdateApply()
{
    // btnApply is created after the pages, so a change signal that came before it would find a
    // null pointer here.
    if (btnApply)
        btnApply->setEnabled(IsChanged());
}

bool TPropertiesDialog::Apply()
{
    if (!IsChanged())
        return true;
    // The wanted state is captured before the first write, because FInfo and FLink are updated
    // between the steps and the later comparisons run against them.
    const bool readOnly = cbxReadOnly->isChecked();
    const bool hidden = cbxHidden->isChecked();
    const TLinkFields fields = EditedFields();
    QString error;
    // An earlier step may already be written when a later one fails. Reading FInfo again lets
    // UpdateApply compare the controls with the item's present state.
    const auto fail = [&] {
        ReadItemInfo(FWindowsPath, FInfo, error);
        ErrorDialog(error);
        UpdateApply();
        return false;
    };
    // A read-only shortcut is made writable before its fields are saved, and made
    // read-only only after.
    if (FInfo.ReadOnly && !readOnly) {
        // Passes the present HiddenByList, so this step clears read-only and nothing else; a
        // changed hidden attribute waits for the last step.
        if (!WriteItemAttributes(FInfo, false, FInfo.HiddenByList, error))
            return fail();
        // Stays true from here on, even if a later step fails or the user cancels, so that the
        // caller learns of a partial write.
        FWritten = true;
        ReadItemInfo(FWindowsPath, FInfo, error);
    }
    if (FIsLink && !(fields == FLink.Fields())) {
        if (!FLink.Save(fields, error))
            return fail();
        FWritten = true;
        ReadItemInfo(FWindowsPath, FInfo, error);
    }
    // Compares with the FInfo read after the earlier steps. If read-only was cleared above and
    // hidden is unchanged, nothing is left to write; if read-only was newly ticked, it is set
    // here, after the link was saved.
    if (readOnly != FInfo.ReadOnly || hidden != FInfo.Hidden()) {
        if (!WriteItemAttributes(FInfo, readOnly, hidden, error))
            return fail();
        FWritten = true;
    }
    if (!ReadItemInfo(FWindowsPath, FInfo, error)) {
        ErrorDialog(error);
        return false;
    }
    ShowValues();
    return true;
}

void TPropertiesDialog::OKClick()
{
    // Apply returns true when nothing was changed, so OK then just closes. After a failure the
    // dialog stays open with the user's input.
    if (Apply())
        accept();
}

void TPropertiesDialog::OpenFilePathClick()
{
    const QString target = FLink.TargetPath();
    if (FOpenFilePath && !target.isEmpty())
        FOpenFilePath(FolderOf(target), target);
}

void TPropertiesDialog::ChangeIconClick()
{
    // With no icon of its own, a shortcut shows its target's: the dialog starts there.
    const QString file = FIconFile.isEmpty() ? FLink.TargetPath() : FIconFile;
    // The stored index belongs to the shortcut's own icon file, so it means nothing for the
    // target's file and 0 is used there.
    TChangeIconDialog dialog(file, FIconFile.isEmpty() ? 0 : FIconIndex, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FIconFile = dialog.IconFile();
    FIconIndex = dialog.IconIndex();
    ShowIcon();
    UpdateApply();
}

void TPropertiesDialog::AdvancedClick()
{
    if (EditAdvanced(this, FRunAsUser))
        UpdateApply();
}

bool ShowItemProperties(QWidget *owner, const QString &windowsPath, TOpenFilePathEvent openFilePath)
{
    TPropertiesDialog dialog(windowsPath, std::move(openFilePath), owner);
    if (!dialog.IsLoaded()) {
        ErrorDialog(dialog.LoadError());
        return false;
    }
    dialog.exec();
    // True also after Abbrechen if Übernehmen had written something before.
    return dialog.Written();
}
