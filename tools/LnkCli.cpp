/*
 * Turns a command's raw arguments into options and paths, and does the file and console work that
 * the commands share. Paths start as bytes from the command line, become absolute text, and are
 * turned back into bytes just before the file system is used. Problems reach the user in two ways:
 * some functions hand a reason back for the caller to word, others print it themselves and return
 * only a failure value. No state is kept between calls; results go into the caller's objects.
 */
#include "tools/LnkCli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>

#include "platform/framework/SysUtils.h"
#include "platform/kernel/FileRead.h"
#include "platform/kernel/FileWrite.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/shell/ShellLink.h"

namespace cli {

void PrintError(const QString &message)
{
    // Names in the message cannot move the cursor or fake further lines.
    const QByteArray text = "veltrane-lnk: " + EscapeControls(message).toUtf8() + "\n";
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
}

int UsageError(const QString &message)
{
    PrintError(message);
    std::fputs(UsageText, stderr);
    return ExitUsage;
}

// Several conditions have two codes, one from structured storage and one wrapped from a Win32
// error, and both lead to the same words.
QString Reason(HRESULT hr)
{
    switch (hr) {
    case STG_E_PATHNOTFOUND:
    case HResultFromWin32(ERROR_PATH_NOT_FOUND):
        return QStringLiteral("the folder does not exist");
    case STG_E_FILENOTFOUND:
    case HResultFromWin32(ERROR_FILE_NOT_FOUND):
        return QStringLiteral("the file does not exist");
    case STG_E_ACCESSDENIED:
    case E_ACCESSDENIED:
        return QStringLiteral("access denied");
    case STG_E_INVALIDNAME:
    case HResultFromWin32(ERROR_INVALID_NAME):
        return QStringLiteral("the name is not valid on Windows");
    case STG_E_WRITEFAULT:
        return QStringLiteral("write error");
    case STG_E_MEDIUMFULL:
        return QStringLiteral("the disk is full");
    case HResultFromWin32(kernel::ERROR_FILENAME_EXCED_RANGE):
        return QStringLiteral("the name or path is too long");
    case HResultFromWin32(122):  // ERROR_INSUFFICIENT_BUFFER
        return QStringLiteral("longer than 65,535 characters");
    case STG_E_INVALIDHEADER:
        return QStringLiteral("not a shortcut file");
    case E_INVALIDARG:
        return QStringLiteral("not a drive or network path");
    case E_OUTOFMEMORY:
        return QStringLiteral("out of memory");
    default:
        // The cast keeps the code at 32 unsigned bits, so a failure prints as eight digits, such
        // as 0x80004005, with zeros filling a shorter number.
        return QStringLiteral("error 0x%1").arg(quint32(hr), 8, 16, QChar('0'));
    }
}

// Looks among valued options and flags alike, which lets ParseArguments use it to catch repeats of
// either kind.
bool TArguments::Has(const std::string &name) const
{
    return Values.count(name) || std::find(Flags.begin(), Flags.end(), name) != Flags.end();
}

std::optional<std::string> TArguments::Value(const std::string &name) const
{
    const auto it = Values.find(name);
    return it == Values.end() ? std::nullopt : std::optional(it->second);
}

// nullopt means success. `out` should start empty, because anything already in it counts as given
// before; on failure it keeps what was parsed up to that point.
std::optional<QString> ParseArguments(const std::vector<const char *> &args, const std::vector<std::string> &valued,
                                      const std::vector<std::string> &flags, TArguments &out)
{
    auto known = [](const std::vector<std::string> &list, const std::string &name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--") {
            // Everything after "--" is positional, so a file named "--odd.lnk" can still be given.
            out.Positional.insert(out.Positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        }
        // Only two dashes make an option; "-" and "-x" are positional.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            // The caller's pointer is stored, not the local copy, so the argument strings must
            // outlive `out`.
            out.Positional.push_back(args[i]);
            continue;
        }
        // Only the first "=" divides: "--from=C:\a=b" has the value "C:\a=b". Without one, eq is
        // npos and substr returns the whole argument.
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (out.Has(name))
            return QStringLiteral("%1 given twice").arg(QString::fromStdString(name));
        if (known(flags, name)) {
            if (eq != std::string::npos)
                return QStringLiteral("%1 takes no value").arg(QString::fromStdString(name));
            out.Flags.push_back(name);
            continue;
        }
        if (!known(valued, name))
            return QStringLiteral("unknown option %1").arg(QString::fromStdString(name));
        // "--name=" gives an empty value, which is not the same as a missing one. In the separate
        // form the next argument is taken whatever it looks like, so "--from --to" makes "--to"
        // the value of --from.
        if (eq != std::string::npos)
            out.Values[name] = arg.substr(eq + 1);
        else if (i + 1 < args.size())
            out.Values[name] = args[++i];
        else
            return QStringLiteral("%1 needs a value").arg(QString::fromStdString(name));
    }
    return std::nullopt;
}

QString AbsoluteLinuxPath(const char *argument)
{
    // The argument is converted as a Linux path rather than as plain UTF-8, and the functions
    // below use LinuxPathToBytes for the way back.
    const QString path = kernel::LinuxPathFromBytes(QByteArray(argument));
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

std::optional<QString> WindowsPathArgument(const char *argument, const char *what)
{
    // Only a leading "/" marks a Linux path. A relative one such as "docs/a.lnk" is passed through
    // as written, and so is an empty argument.
    if (argument[0] != '/')
        return QString::fromUtf8(argument);
    const QString linuxPath = AbsoluteLinuxPath(argument);
    const std::optional<QString> windowsPath = kernel::LinuxToWindows(linuxPath);
    if (!windowsPath)
        PrintError(QStringLiteral("%1 %2: no drive covers this path").arg(QLatin1String(what), linuxPath));
    return windowsPath;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const QString &linuxPath, QString *error)
{
    // With `error` set, the caller gets the bare reason and words the message itself; without it,
    // the full message is printed here.
    auto fail = [&](const QString &why) -> std::optional<std::vector<std::uint8_t>> {
        const QString message = QStringLiteral("cannot read %1: %2").arg(linuxPath, why);
        if (error)
            *error = why;
        else
            PrintError(message);
        return std::nullopt;
    };
    // A FIFO or device is refused without waiting on it.
    QByteArray bytes;
    const kernel::TReadResult read = kernel::ReadRegularFile(kernel::LinuxPathToBytes(linuxPath), bytes,
                                                             {qint64(MaxLinkFileSize), true});
    switch (read.Status) {
    case kernel::TReadStatus::Ok:
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    case kernel::TReadStatus::NotRegular:
        // The mode comes from the same read that refused the file, so no second look at the path
        // is needed to tell a folder from a device.
        return fail(S_ISDIR(read.Info.st_mode) ? QStringLiteral("it is a folder")
                                               : QStringLiteral("not a regular file"));
    case kernel::TReadStatus::TooLarge:
        return fail(QStringLiteral("larger than %1 bytes, not a shortcut file").arg(MaxLinkFileSize));
    case kernel::TReadStatus::Missing:
    case kernel::TReadStatus::Failed:
        break;
    }
    return fail(QString::fromLocal8Bit(std::strerror(read.Error)));
}

bool ReplaceFileAtomically(const QString &linuxPath, const std::vector<std::uint8_t> &bytes, QString &error)
{
    // Mode, owner, group and hard links kept; no temporary file left by a kill.
    const QByteArray content(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    // The result is 0 on success and otherwise an errno value, which strerror puts into words.
    if (const int code = kernel::ReplaceFileContents(kernel::LinuxPathToBytes(linuxPath), content)) {
        error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    }
    return true;
}

namespace {

bool IsLinkName(const std::filesystem::path &p)
{
    const std::string ext = p.extension().string();
    // The size is counted in bytes, so a longer character that folds to one of these letters, such
    // as the Kelvin sign for "k", does not pass. A file named just ".lnk" has no extension by the
    // library's rules and is not matched either.
    return ext.size() == 4 && QString::fromStdString(ext).compare(".lnk", Qt::CaseInsensitive) == 0;
}

}  // namespace

bool ForEachLinkFile(const std::vector<const char *> &dirs, bool recursive,
                     const std::function<bool(const QString &)> &visit, bool &failed)
{
    for (const char *dirArgument : dirs) {
        const QString dir = AbsoluteLinuxPath(dirArgument);
        const std::filesystem::path root(kernel::LinuxPathToBytes(dir).toStdString());
        std::error_code ec;
        // An argument that is missing or is not a folder is reported and passed over; the
        // remaining folders are still walked.
        if (!std::filesystem::is_directory(root, ec)) {
            PrintError(QStringLiteral("cannot list %1: not a folder").arg(dir));
            failed = true;
            continue;
        }
        // A subfolder closed by its permissions is passed over instead of ending the walk, so its
        // neighbours are still reached.
        const auto options = std::filesystem::directory_options::skip_permission_denied;
        // One body serves both iterator types; a default-constructed iterator of either type is
        // the end.
        auto walk = [&](auto iterator) {
            for (auto it = iterator; it != decltype(iterator)(); it.increment(ec)) {
                if (ec) {
                    PrintError(
                        QStringLiteral("cannot list below %1: %2").arg(dir, QString::fromStdString(ec.message())));
                    failed = true;
                    return true;
                }
                std::error_code typeError;
                // The name is tested first, which spares a look at the type of other files.
                // is_regular_file follows symbolic links, so a link to a regular file is visited,
                // while one that leads nowhere is skipped.
                if (!IsLinkName(it->path()) || !it->is_regular_file(typeError))
                    continue;
                if (!visit(kernel::LinuxPathFromBytes(QByteArray::fromStdString(it->path().string()))))
                    return false;
            }
            return true;
        };
        // The recursive iterator is not told to follow symbolic links to folders, so a link back
        // to a parent cannot make it loop.
        const bool going = recursive ? walk(std::filesystem::recursive_directory_iterator(root, options, ec))
                                     : walk(std::filesystem::directory_iterator(root, options, ec));
        // A stop asked for by `visit` ends the whole run, not just this folder.
        if (!going)
            return false;
    }
    return true;
}

std::u16string ToU16(const QString &text)
{
    return text.toStdU16String();
}
QString FromU16(std::u16string_view text)
{
    // A string_view need not end in a null, so the length is passed along.
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

bool WriteOut(const std::string &text)
{
    // Output is buffered, so a full disk may show only at the flush; without checking it, the loss
    // would go unnoticed.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        PrintError(QStringLiteral("cannot write the output"));
        return false;
    }
    return true;
}

}  // namespace cli
