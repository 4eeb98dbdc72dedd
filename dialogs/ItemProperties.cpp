/*
 * Gathers the data behind a properties page and writes changes back, with German messages for the
 * user. The formatters turn sizes, dates, hot keys and target lines into text. WriteItemAttributes
 * compares the wanted state with the TItemInfo that ReadItemInfo filled and touches just what
 * differs. TLinkProperties works the same way for a shortcut: Load sets the paths, Reload parses
 * the file into FBytes, FFile and FFields, and Save turns the differences from FFields into an
 * edit of FBytes, writes the result and reloads. Save therefore needs a successful Load before it.
 */
#include "dialogs/ItemProperties.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include "platform/kernel/Environment.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/FileWrite.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/lnk/LnkCodePages.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkEdit.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/lnk/LnkWindowsReading.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellImages.h"
#include "platform/shell/ShellLink.h"
#include "platform/shell/ShlObj.h"

namespace {

// Fixed, so that separators and month names match the German texts whatever locale the system
// uses: 1260 is written 1.260.
const QLocale German(QLocale::German, QLocale::Germany);

// The file managers' list of hidden names, one per line, in each folder.
const QString HiddenListName = QStringLiteral(".hidden");

// A missing string becomes an empty one, so the fields do not tell absent from empty.
QString FromU16(const std::optional<std::u16string> &text)
{
    return text ? QString::fromStdU16String(*text) : QString();
}

std::optional<std::u16string> ToU16(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;  // an emptied field is removed, as the shell does
    return text.toStdU16String();
}

// A FILETIME counts steps of 100 ns from 1601, so 10000 of them make a millisecond: UnixEpoch +
// 25000 gives 2 ms after the start of 1970. Earlier times would wrap around in the unsigned
// subtraction; they give an invalid QDateTime, which PropertyDateText shows as empty text.
QDateTime FromFileTime(kernel::FILETIME time)
{
    constexpr kernel::FILETIME UnixEpoch = 116444736000000000ULL;
    if (time < UnixEpoch)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64((time - UnixEpoch) / 10000));
}

QString Errno(int code)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert: die Datei ist schreibgeschützt, oder Sie dürfen hier nicht "
                              "schreiben.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOSPC:
        return QStringLiteral("Auf dem Datenträger ist nicht genug Platz.");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

// On failure reason receives a whole sentence, which Reload appends to its own message; on success
// it is left as it was.
bool ReadWhole(const QString &linuxPath, QByteArray &bytes, QString &reason)
{
    const kernel::TReadResult read = kernel::ReadRegularFile(kernel::LinuxPathToBytes(linuxPath), bytes);
    if (read.Ok())
        return true;
    switch (read.Status) {
    case kernel::TReadStatus::Missing:
        reason = QStringLiteral("Die Datei ist nicht vorhanden.");
        break;
    case kernel::TReadStatus::NotRegular:
        reason = QStringLiteral("Das ist keine gewöhnliche Datei.");
        break;
    case kernel::TReadStatus::TooLarge:
        reason = QStringLiteral("Die Datei ist zu groß.");
        break;
    default:
        reason = Errno(read.Error);
        break;
    }
    return false;
}

// The names of a folder's ".hidden" file, in their order.
QStringList HiddenList(const QString &linuxFolder)
{
    QByteArray bytes;
    QString ignored;
    if (!ReadWhole(linuxFolder + '/' + HiddenListName, bytes, ignored))
        return {};
    // The newline after the last name makes split return an empty last part; removeAll drops it
    // along with blank lines.
    QStringList names = QString::fromUtf8(bytes).split('\n');
    names.removeAll(QString());
    return names;
}

}  // namespace

QString PropertySizeText(std::uint64_t bytes)
{
    const QString exact = German.toString(qulonglong(bytes)) + QStringLiteral(" Bytes");
    static const char *const Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024)
        return exact + QStringLiteral(" (") + exact + ')';
    // For 1260 bytes one division gives 1.2304..., so two decimals are kept: floor(123.04...) /
    // 100 is 1.23, shown as "1,23 KB (1.260 Bytes)".
    double value = double(bytes);
    int unit = -1;
    // At least 1024 bytes arrive here, so the loop runs once or more and unit is a valid index
    // afterwards. 1048575 bytes stay just below 1024 KB and are cut to 1.023 KB instead of
    // becoming 1 MB.
    while (value >= 1024 && unit + 1 < int(std::size(Units))) {
        value /= 1024;
        ++unit;
    }
    // Three digits in all, the rest cut off.
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The tiny addition keeps a product that floating point left just under a whole number from
    // losing its last digit to floor.
    const double cut = std::floor(value * scale + 1e-9) / scale;
    return German.toString(cut, 'f', decimals) + ' ' + QLatin1String(Units[unit]) + QStringLiteral(" (") + exact + ')';
}

QString PropertyDateText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    return German.toString(time.toLocalTime(), QStringLiteral("dddd, d. MMMM yyyy, HH:mm:ss"));
}

QString HotKeyText(std::uint16_t hotKey)
{
    const std::uint8_t key = std::uint8_t(hotKey);
    const std::uint8_t modifiers = std::uint8_t(hotKey >> 8);
    // Modifiers without a key make no hot key, so the high byte is not looked at here.
    if (key == 0)
        return QStringLiteral("Keine");
    // The order is fixed as Strg, Umschalt, Alt, then the key. 0x0658 has the high byte 6, which
    // is Ctrl 2 plus Alt 4, and the low byte 0x58, the letter X: "Strg + Alt + X".
    QStringList parts;
    if (modifiers & lnk::HotKeyModifier::Control)
        parts << QStringLiteral("Strg");
    if (modifiers & lnk::HotKeyModifier::Shift)
        parts << QStringLiteral("Umschalt");
    if (modifiers & lnk::HotKeyModifier::Alt)
        parts << QStringLiteral("Alt");
    QString name;
    // Digits and letters have virtual-key codes equal to their ASCII codes. 0x70 to 0x87 are F1 to
    // F24, and 0x60 to 0x69 the digits of the number pad; other keys are shown by their code, such
    // as "Taste 0x2E".
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        name = QChar(key);
    else if (key >= 0x70 && key <= 0x87)
        name = 'F' + QString::number(key - 0x70 + 1);
    else if (key >= 0x60 && key <= 0x69)
        name = QStringLiteral("Num %1").arg(key - 0x60);
    else
        name = QStringLiteral("Taste 0x") + QString::number(key, 16).toUpper().rightJustified(2, '0');
    parts << name;
    return parts.join(QStringLiteral(" + "));
}

QString ExpandedWindowsPath(const QString &path)
{
    if (!path.contains('%'))
        return path;
    return QString::fromStdU16String(lnk::ExpandEnvironmentStrings(path.toStdU16String(), kernel::WindowsVariable));
}

QString TargetLineText(const QString &path, const QString &arguments)
{
    QString line = path.contains(' ') ? '"' + path + '"' : path;
    if (!arguments.isEmpty())
        line += ' ' + arguments;
    return line;
}

// Both outputs are cleared first, so a line without arguments leaves arguments empty. For "C:\a
// b\x.exe" -v with its quotes, the closing quote is at position 13, which gives the 12 characters
// between the quotes as the path and -v as the arguments.
void SplitTargetLine(const QString &line, QString &path, QString &arguments,
                     const std::function<bool(const QString &)> &exists)
{
    const QString text = line.trimmed();
    path.clear();
    arguments.clear();
    if (text.startsWith('"')) {
        const qsizetype close = text.indexOf('"', 1);
        // Without a closing quote the whole rest is the path, spaces included.
        if (close < 0) {
            path = text.mid(1);
            return;
        }
        path = text.mid(1, close - 1);
        arguments = text.mid(close + 1).trimmed();
        return;
    }
    const qsizetype space = text.indexOf(' ');
    // The whole line is tried first because an unquoted path may hold spaces itself. Without a
    // space there is nothing to split, and exists is not called.
    if (space < 0 || exists(text)) {
        path = text;
        return;
    }
    path = text.left(space);
    arguments = text.mid(space + 1).trimmed();
}

bool ReadItemInfo(const QString &windowsPath, TItemInfo &info, QString &error)
{
    // Reset before anything can fail, so facts of an item read earlier do not remain in info.
    info = TItemInfo();
    info.WindowsPath = windowsPath;
    const std::optional<QString> linux = kernel::WindowsToLinux(windowsPath);
    kernel::WIN32_FIND_DATAW data;
    if (!linux || !kernel::GetFileData(windowsPath, data)) {
        error = QStringLiteral("„%1“ ist nicht vorhanden.").arg(windowsPath);
        return false;
    }
    QString path = windowsPath;
    while (path.size() > 3 && path.endsWith('\\'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('\\');
    info.Name = slash >= 0 ? path.mid(slash + 1) : path;
    info.Location = slash > 0 ? path.left(slash) : QString();
    if (info.Location.size() == 2 && info.Location[1] == ':')
        info.Location += '\\';  // a drive's root keeps its backslash
    info.IsFolder = data.dwFileAttributes & kernel::FILE_ATTRIBUTE_DIRECTORY;
    // Only files lose the ending; a folder called x.lnk keeps its full name.
    if (!info.IsFolder && info.Name.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        info.Name.chop(4);
    info.Size = data.nFileSize;
    info.Created = FromFileTime(data.ftCreationTime);
    info.Modified = FromFileTime(data.ftLastWriteTime);
    info.Accessed = FromFileTime(data.ftLastAccessTime);
    info.ReadOnly = data.dwFileAttributes & kernel::FILE_ATTRIBUTE_READONLY;
    info.HiddenByName = data.dwFileAttributes & kernel::FILE_ATTRIBUTE_HIDDEN;
    const QFileInfo file(*linux);
    // The list is compared by the Linux file name, since that is what WriteItemAttributes puts
    // into it. The match is case-sensitive.
    info.HiddenByList = HiddenList(file.path()).contains(file.fileName());
    SHFILEINFOW sfi;
    // The type name is optional: if the shell gives none, TypeName stays empty and the call still
    // succeeds.
    if (SHGetFileInfoW(windowsPath, 0, &sfi, SHGFI_TYPENAME))
        info.TypeName = sfi.szTypeName;
    return true;
}

// The wanted state is compared with info, not with the disk, so info should come from a recent
// ReadItemInfo. The function does not update info; after a success it has to be read again to show
// the new state.
bool WriteItemAttributes(const TItemInfo &info, bool readOnly, bool hidden, QString &error)
{
    const std::optional<QString> linux = kernel::WindowsToLinux(info.WindowsPath);
    if (!linux) {
        error = QStringLiteral("„%1“ ist nicht vorhanden.").arg(info.WindowsPath);
        return false;
    }
    if (readOnly != info.ReadOnly) {
        // The attributes are fetched anew so that just the read-only bit changes and the others go
        // back as they are now.
        const std::uint32_t attributes = kernel::GetFileAttributesW(info.WindowsPath);
        if (attributes == kernel::INVALID_FILE_ATTRIBUTES
            || !kernel::SetFileAttributesW(info.WindowsPath, readOnly
                                                                 ? attributes | kernel::FILE_ATTRIBUTE_READONLY
                                                                 : attributes & ~kernel::FILE_ATTRIBUTE_READONLY)) {
            error = QStringLiteral("Das Attribut „Schreibgeschützt“ von „%1“ kann nicht geändert werden.")
                        .arg(info.WindowsPath);
            return false;
        }
    }
    // A dot name is hidden by its name alone: its folder's list is left as it is.
    if (!info.HiddenByName && hidden != info.HiddenByList) {
        const QFileInfo file(*linux);
        const QString listPath = file.path() + '/' + HiddenListName;
        QStringList names = HiddenList(file.path());
        // Taking the name out first serves both directions: hiding then appends it exactly once,
        // and showing simply leaves it out.
        names.removeAll(file.fileName());
        if (hidden)
            names << file.fileName();
        // Names with a line break cannot be listed: the file holds one name a line.
        if (file.fileName().contains('\n')) {
            error = QStringLiteral("„%1“ kann nicht versteckt werden: der Name enthält einen Zeilenumbruch.")
                        .arg(info.Name);
            return false;
        }
        QByteArray bytes;
        for (const QString &name : names)
            bytes += name.toUtf8() + '\n';
        // ReplaceFileContents returns 0 on success and otherwise an error number, which Errno
        // turns into text.
        if (const int code = kernel::ReplaceFileContents(kernel::LinuxPathToBytes(listPath), bytes)) {
            error = QStringLiteral("Das Attribut „Versteckt“ von „%1“ kann nicht geändert werden: %2")
                        .arg(info.WindowsPath, Errno(code));
            return false;
        }
    }
    return true;
}

bool TLinkProperties::Load(const QString &windowsPath, QString &error)
{
    FWindowsPath = windowsPath;
    const std::optional<QString> linux = kernel::WindowsToLinux(windowsPath);
    if (!linux) {
        error = QStringLiteral("Die Verknüpfung „%1“ ist nicht vorhanden.").arg(windowsPath);
        return false;
    }
    FLinuxPath = *linux;
    return Reload(error);
}

// Reads the file anew and replaces the parsed state, which Save later uses as its baseline. FBytes
// and FFile have to come from the same read, because ApplyEdit gets both. A link object that
// cannot resolve the target is no failure: the fields are still shown, with FTargetPath empty.
bool TLinkProperties::Reload(QString &error)
{
    QByteArray bytes;
    QString reason;
    if (!ReadWhole(FLinuxPath, bytes, reason)) {
        error = QStringLiteral("Die Verknüpfung „%1“ kann nicht gelesen werden. %2").arg(FWindowsPath, reason);
        return false;
    }
    FBytes.assign(bytes.begin(), bytes.end());
    lnk::TReadResult read = lnk::Read(FBytes);
    if (!read.Ok()) {
        error = QStringLiteral("„%1“ ist keine lesbare Verknüpfung (%2).")
                    .arg(FWindowsPath, QString::fromStdString(read.Error));
        return false;
    }
    // 8-bit strings are read in the code page their Unicode copies show.
    FCodePage = lnk::ChooseCodePage(*read.Value).Number;
    // The first read used the default options and served to find the code page. For another page
    // the same bytes are parsed again, so that the 8-bit strings come out right. Save hands
    // FCodePage to ApplyEdit as well.
    if (FCodePage != 1252) {
        lnk::TReadOptions options;
        options.CodePage = lnk::CodePageByNumber(FCodePage);
        read = lnk::Read(FBytes, options);
    }
    FFile = *read.Value;
    FFields = TLinkFields();
    FFields.Description = FromU16(FFile.Strings.Name);
    FFields.WorkingDir = FromU16(FFile.Strings.WorkingDir);
    FFields.Arguments = FromU16(FFile.Strings.Arguments);
    FFields.IconFile = FromU16(FFile.Strings.IconLocation);
    FFields.IconIndex = FFile.IconIndex;
    FFields.ShowCommand = FFile.ShowCommand;
    FFields.HotKey = FFile.HotKey;
    FFields.RunAsUser = FFile.LinkFlags & lnk::LinkFlags::RunAsUser;

    // Where the target is, as the link object resolves it.
    FTargetPath.clear();
    // The link object loads the file itself, separately from the parse above. FTargetPath was
    // cleared before, so if any step here fails it stays empty instead of naming an earlier
    // target.
    ComPtr<IShellLinkW> link;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()))) {
        const ComPtr<IPersistFile> persist = link.As<IPersistFile>();
        if (persist && SUCCEEDED(persist->Load(FWindowsPath, STGM_READ))) {
            QString path;
            if (SUCCEEDED(link->GetPath(path, nullptr, 0)))
                FTargetPath = path;
        }
    }
    // The target as written: with its environment variables when it was stored so.
    FFields.TargetPath = FTargetPath;
    // A shortcut to %SystemRoot%\x.exe thus has the variable in FFields.TargetPath and the
    // resolved path in FTargetPath. Without the flag both hold the same path.
    if (FFile.LinkFlags & lnk::LinkFlags::HasExpString) {
        for (const lnk::TExtraBlock &block : FFile.ExtraBlocks) {
            if (const auto *env = std::get_if<lnk::TEnvironmentBlock>(&block)) {
                // The Unicode text is preferred and the 8-bit one used only if it is empty. The
                // first environment block decides, even when both its texts are empty.
                const std::u16string &text = env->Unicode.Text.empty() ? env->Ansi.Text : env->Unicode.Text;
                if (!text.empty())
                    FFields.TargetPath = QString::fromStdU16String(text);
                break;
            }
        }
    }
    return true;
}

bool TLinkProperties::TargetExists() const
{
    // The empty path is ruled out first: it stands for a target outside the file system, about
    // which the file functions have nothing to say.
    return !FTargetPath.isEmpty() && (kernel::FileExists(FTargetPath) || kernel::DirectoryExists(FTargetPath));
}

// Works in three stages: collect the differences in edit, make sure the file on disk is still the
// one that was read, then apply the edit in memory and write the result. Refusals come before the
// write, so they leave the file as it is.
bool TLinkProperties::Save(const TLinkFields &fields, QString &error)
{
    lnk::TLinkEdit edit;
    // Only a changed field enters the edit. The index selects the string: 0 description, 1
    // relative path, 2 working folder, 3 arguments, 4 icon file.
    const auto setString = [&](std::size_t index, const QString &now, const QString &before) {
        if (now != before)
            edit.Strings[index] = ToU16(now);
    };
    setString(0, fields.Description, FFields.Description);
    setString(2, fields.WorkingDir, FFields.WorkingDir);
    setString(3, fields.Arguments, FFields.Arguments);
    // File and index belong together, since an index means something only within its file. A
    // change of either puts both into the edit.
    if (fields.IconFile != FFields.IconFile || fields.IconIndex != FFields.IconIndex) {
        edit.Strings[4] = ToU16(fields.IconFile);
        edit.IconIndex = fields.IconIndex;
    }
    if (fields.ShowCommand != FFields.ShowCommand)
        edit.ShowCommand = fields.ShowCommand;
    if (fields.HotKey != FFields.HotKey)
        edit.HotKey = fields.HotKey;
    if (fields.RunAsUser != FFields.RunAsUser)
        edit.RunAsUser = fields.RunAsUser;
    // Case counts here, so correcting only the capitals of a path is a change of target too.
    if (fields.TargetPath.compare(FFields.TargetPath, Qt::CaseSensitive) != 0) {
        const QString target = fields.TargetPath.trimmed();
        // A target with variables is kept as written beside the one it names now.
        const QString expanded = ExpandedWindowsPath(target);
        // The two differ only if a variable was replaced. A path without variables, or with
        // unknown names alone, comes back unchanged and is treated as a plain path.
        if (expanded != target)
            edit.EnvironmentTarget = target.toStdU16String();
        // The existence test and the description of the target both use the full path of the
        // expanded text, while the message shows what the user typed.
        const QString full = kernel::GetFullPathNameW(expanded);
        if (full.isEmpty() || !(kernel::FileExists(full) || kernel::DirectoryExists(full))) {
            error = QStringLiteral("Der im Feld „Ziel“ angegebene Name „%1“ ist ungültig. Stellen Sie sicher, dass "
                                   "der Pfad und der Dateiname richtig sind.")
                        .arg(target);
            return false;
        }
        const TIDListPtr pidl(SHSimpleIDListFromPath(full));
        if (pidl)
            edit.Target = DescribeLinkTarget(full, pidl.get());
        // Catches both failures at once: no ID list for the path, or no description made from it.
        // Going on without a target would drop the user's change silently.
        if (!edit.Target) {
            error = QStringLiteral("Für das Ziel „%1“ kann keine Verknüpfung geschrieben werden.").arg(full);
            return false;
        }
        // The relative path led to the old target.
        if (FFile.Strings.RelativePath)
            edit.Strings[1] = std::optional<std::u16string>();
    }
    // With no field changed the file is neither read again nor written, so its bytes and times
    // stay the same.
    if (fields == FFields)
        return true;

    // Another program may have written the file since it was read: an edit of the
    // old bytes would undo that.
    QByteArray current;
    QString reason;
    // The whole content is compared, not a time stamp. A file that can no longer be read is
    // refused with the same message.
    if (!ReadWhole(FLinuxPath, current, reason)
        || std::vector<std::uint8_t>(current.begin(), current.end()) != FBytes) {
        error = QStringLiteral("Die Verknüpfung „%1“ wurde inzwischen geändert. Öffnen Sie die Eigenschaften "
                               "erneut, um die Änderungen zu sehen.")
                    .arg(FWindowsPath);
        return false;
    }
    // The edit is applied to the bytes in memory, so a refusal here has not touched the disk.
    const lnk::TEditResult result = lnk::ApplyEdit(FBytes, FFile, edit, lnk::CodePageByNumber(FCodePage));
    if (!result.Ok()) {
        error = QStringLiteral("Die Änderungen an „%1“ können nicht gespeichert werden, ohne andere Teile der "
                               "Verknüpfung zu verlieren. Es wurde nichts geändert.\n\nGrund: %2")
                    .arg(FWindowsPath, QString::fromStdString(result.Error));
        return false;
    }
    const QByteArray out(reinterpret_cast<const char *>(result.Bytes.data()), qsizetype(result.Bytes.size()));
    if (const int code = kernel::ReplaceFileContents(kernel::LinuxPathToBytes(FLinuxPath), out)) {
        error = QStringLiteral("Die Verknüpfung „%1“ kann nicht gespeichert werden: %2").arg(FWindowsPath, Errno(code));
        return false;
    }
    // Makes the written file the new baseline. Without it the next Save would compare with the old
    // fields and find that the bytes on disk differ from FBytes.
    return Reload(error);
}
