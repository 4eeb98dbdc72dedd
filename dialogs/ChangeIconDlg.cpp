/*
 * Lets the user pick an icon by file and position. IconsOfFile turns a Windows path into a list of
 * icons, taking the bytes first as a program with icon groups and otherwise as a plain image;
 * IconFromImages decodes the pictures in both cases. ShowIcons fills the dialog's list from that
 * result at construction, when editing of the file field ends and after browsing. A row of the
 * list is a position in the result, and FShownFile holds the file the list was last filled for, so
 * that a filled list is not rebuilt for the same name.
 */
#include "dialogs/ChangeIconDlg.h"

#include <QBuffer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/ItemProperties.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/PeResources.h"

namespace {

// Every picture an image reader finds in bytes, as the sizes of one icon.
QIcon IconFromImages(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QIcon icon;
    // The first read comes before any jump, so a format with a single picture still yields it. A
    // picture that fails to decode is left out; if none decodes, the icon stays null, which
    // IconsOfFile tests for.
    do {
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    return icon;
}

}  // namespace

QList<QIcon> IconsOfFile(const QString &windowsPath)
{
    // Variables are expanded before the conversion, because a path such as %SystemRoot%\x.dll
    // names no file until then.
    const std::optional<QString> linux = kernel::WindowsToLinux(ExpandedWindowsPath(windowsPath));
    QByteArray bytes;
    if (!linux || !kernel::ReadRegularFile(kernel::LinuxPathToBytes(*linux), bytes).Ok())
        return {};
    QList<QIcon> icons;
    // The span only views the memory of bytes, so bytes must stay alive and unchanged while it is
    // in use.
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                              std::size_t(bytes.size()));
    // Any result, even one without groups, settles the matter: the file is then not tried as an
    // image. Without a result the same bytes go to the image reader below.
    if (const std::optional<std::vector<std::vector<std::uint8_t>>> groups = kernel::PeIconFiles(image)) {
        for (const std::vector<std::uint8_t> &file : *groups) {
            const QIcon icon = IconFromImages(
                QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size())));
            if (!icon.isNull())
                icons << icon;
        }
        return icons;
    }
    const QIcon icon = IconFromImages(bytes);
    if (!icon.isNull())
        icons << icon;
    return icons;
}

TChangeIconDialog::TChangeIconDialog(const QString &iconFile, int iconIndex, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Anderes Symbol"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Nach Symbolen in dieser Datei suchen:"), this));
    auto *fileRow = new QHBoxLayout;
    edtFile = new QLineEdit(iconFile, this);
    btnBrowse = new QPushButton(QStringLiteral("&Durchsuchen…"), this);
    // Without this, giving the button the focus would make it the one that Return presses, in
    // place of OK.
    btnBrowse->setAutoDefault(false);
    fileRow->addWidget(edtFile);
    fileRow->addWidget(btnBrowse);
    layout->addLayout(fileRow);
    layout->addWidget(new QLabel(QStringLiteral("Wählen Sie ein Symbol aus der folgenden Liste aus:"), this));
    lstIcons = new QListWidget(this);
    lstIcons->setViewMode(QListView::IconMode);
    lstIcons->setFlow(QListView::TopToBottom);
    lstIcons->setWrapping(true);
    lstIcons->setIconSize(QSize(32, 32));
    lstIcons->setGridSize(QSize(44, 44));
    lstIcons->setMovement(QListView::Static);
    lstIcons->setMinimumSize(380, 150);
    layout->addWidget(lstIcons);
    lblNone = new QLabel(this);
    lblNone->setWordWrap(true);
    layout->addWidget(lblNone);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TChangeIconDialog::BrowseClick);
    // The signal comes on Return and on loss of focus, so the file is not read and decoded at
    // every keystroke.
    connect(edtFile, &QLineEdit::editingFinished, this, &TChangeIconDialog::ShowIcons);
    // The list has to be filled first, as iconIndex can only be checked against rows that exist.
    // With 5 icons, index 3 selects row 3, while 7 or -1 falls back to row 0.
    ShowIcons();
    if (iconIndex >= 0 && iconIndex < lstIcons->count())
        lstIcons->setCurrentRow(iconIndex);
    else if (lstIcons->count() > 0)
        lstIcons->setCurrentRow(0);
}

QString TChangeIconDialog::IconFile() const
{
    return edtFile->text().trimmed();
}

int TChangeIconDialog::IconIndex() const
{
    // currentRow is -1 while no row is selected, as in an empty list; callers then get index 0.
    return std::max(0, lstIcons->currentRow());
}

void TChangeIconDialog::ShowIcons()
{
    const QString file = IconFile();
    // Leaving the field without a change also ends up here. Returning early keeps the row the user
    // picked, which a refill would set back to 0. An empty list is always filled anew, so a file
    // that has appeared since is found.
    if (file == FShownFile && lstIcons->count() > 0)
        return;
    FShownFile = file;
    lstIcons->clear();
    const QList<QIcon> icons = IconsOfFile(file);
    for (qsizetype i = 0; i < icons.size(); ++i) {
        auto *item = new QListWidgetItem(icons[i], QString(), lstIcons);
        item->setToolTip(QString::number(i));
    }
    if (!icons.isEmpty())
        lstIcons->setCurrentRow(0);
    lblNone->setVisible(icons.isEmpty());
    lblNone->setText(QStringLiteral("Die Datei „%1“ enthält keine Symbole.").arg(file));
    // Only an icon the file offers can be chosen.
    btnOK->setEnabled(!icons.isEmpty() || file.isEmpty());
}

void TChangeIconDialog::BrowseClick()
{
    const std::optional<QString> start = kernel::WindowsToLinux(IconFile());
    const QString chosen = QFileDialog::getOpenFileName(
        this, QStringLiteral("Anderes Symbol"), start.value_or(QString()),
        QStringLiteral("Symboldateien (*.ico *.exe *.dll);;Programme (*.exe);;Bibliotheken (*.dll);;Symbole "
                       "(*.ico);;Alle Dateien (*)"));
    if (chosen.isEmpty())
        return;
    if (const std::optional<QString> path = kernel::LinuxToWindows(chosen)) {
        // setText does not emit editingFinished, so the list has to be refilled by hand.
        edtFile->setText(*path);
        ShowIcons();
    }
}
