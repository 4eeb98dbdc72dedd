/*
 * Exchanges file lists with other programs through the desktop clipboard, converting between
 * Windows paths and percent-encoded file URIs. SetClipboardFiles offers one list in four formats
 * at once. ClipboardFiles takes the first usable one, trying the GNOME format, then the URI list,
 * then plain text. No copy is kept here, so ClearCutFiles reads the clipboard again to see what it
 * holds.
 */
#include "Clipboard.h"

#include <sys/stat.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/kernel/Paths.h"

namespace shellns {

namespace {

const QString GnomeFormat = QStringLiteral("x-special/gnome-copied-files");
const QString KdeCutFormat = QStringLiteral("application/x-kde-cutselection");
const QString UriListFormat = QStringLiteral("text/uri-list");

// A Linux path as a file URI, from its bytes (names need not be UTF-8).
QByteArray UriOf(const QString &linuxPath)
{
    return "file://" + kernel::LinuxPathToBytes(linuxPath).toPercentEncoding("/");
}

QStringList PathsOfUriLines(const QList<QByteArray> &lines)
{
    QStringList paths;
    for (const QByteArray &raw : lines) {
        // Trimming removes the carriage return left by splitting CRLF lines at the line feed. The
        // empty piece after the last line is skipped below.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString path = WindowsPathOfUri(line);
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// Plain text counts as files only when every line names an existing item, by
// Windows path or file URI: any other text is no file list.
QStringList PathsOfText(const QString &text)
{
    QStringList paths;
    for (QString line : text.split('\n', Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // Stays empty for a line that is neither a file URI, a UNC path nor a drive path, which
        // then rejects the whole text.
        QString windows;
        if (line.startsWith(QLatin1String("file:")))
            windows = WindowsPathOfUri(line.toUtf8());
        else if (line.startsWith(QLatin1String("\\\\")) || (line.size() > 2 && line[1] == ':' && line[2] == '\\'))
            windows = line;
        const std::optional<QString> linux = windows.isEmpty() ? std::nullopt : kernel::WindowsToLinux(windows);
        struct stat st;
        // lstat does not follow links, so a symbolic link with a missing target still counts as an
        // existing item.
        if (!linux || lstat(kernel::LinuxPathToBytes(*linux).constData(), &st) != 0)
            return {};
        paths << windows;
    }
    return paths;
}

}  // namespace

QString WindowsPathOfUri(const QByteArray &uri)
{
    const QUrl url = QUrl::fromEncoded(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file")
        || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return QString();
    // The path is decoded to bytes rather than to text, so a name containing %FF survives although
    // it is not valid UTF-8.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A decoded NUL would end the path early in system calls that take C strings.
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return QString();
    return kernel::LinuxToWindows(kernel::LinuxPathFromBytes(bytes)).value_or(QString());
}

void SetClipboardFiles(const QStringList &windowsPaths, bool cut)
{
    // The GNOME format starts with the action, and each URI adds its line break in front, so no
    // empty line ends the list.
    QByteArray uriList, gnome = cut ? "cut" : "copy";
    QStringList shown;
    for (const QString &path : windowsPaths) {
        const std::optional<QString> linux = kernel::WindowsToLinux(path);
        if (!linux)
            continue;
        const QByteArray uri = UriOf(*linux);
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
        shown << path;
    }
    // The clipboard takes ownership of this object, so it is not deleted here.
    auto *data = new QMimeData;
    data->setData(UriListFormat, uriList);
    data->setData(GnomeFormat, gnome);
    data->setData(KdeCutFormat, cut ? "1" : "0");
    data->setText(shown.join('\n'));
    QGuiApplication::clipboard()->setMimeData(data);
}

TClipboardFiles ClipboardFiles()
{
    TClipboardFiles files;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return files;
    if (data->hasFormat(GnomeFormat)) {
        QList<QByteArray> lines = data->data(GnomeFormat).split('\n');
        const QByteArray action = lines.isEmpty() ? QByteArray() : lines.takeFirst().trimmed();
        // With any other first line the data is not trusted as this format, and the URI list is
        // tried next.
        if (action == "copy" || action == "cut") {
            files.Cut = action == "cut";
            files.Paths = PathsOfUriLines(lines);
            return files;
        }
    }
    if (data->hasFormat(UriListFormat)) {
        files.Paths = PathsOfUriLines(data->data(UriListFormat).split('\n'));
        // A missing KDE format yields empty data, which reads as a copy.
        files.Cut = data->data(KdeCutFormat).trimmed() == "1";
        return files;
    }
    if (data->hasText())
        files.Paths = PathsOfText(data->text());
    return files;
}

void ClearCutFiles(const TClipboardFiles &pasted)
{
    const TClipboardFiles now = ClipboardFiles();
    // The lists must match in order as well, so a clipboard changed since the paste is left alone.
    if (pasted.Cut && now.Cut && now.Paths == pasted.Paths)
        QGuiApplication::clipboard()->clear();
}

}  // namespace shellns
