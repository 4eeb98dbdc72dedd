// veltrane-lnk: creates shortcut files the way the program does, and shows every
// field of one, for scripts.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QString>
#include <QStringList>

#include "platform/kernel/FileRead.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkDump.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellLink.h"
#include "platform/shell/ShlObj.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The link object refuses files above this size too.
constexpr qint64 MaxLinkFileSize = 64 * 1024 * 1024;

const char UsageText[] =
    "Usage:\n"
    "  veltrane-lnk create LINK TARGET [--args TEXT] [--workdir DIR] [--description TEXT]\n"
    "                      [--icon FILE,INDEX]\n"
    "  veltrane-lnk show LINK [--json]\n"
    "  veltrane-lnk --help\n"
    "\n"
    "create  writes the shortcut file LINK (a Linux path) pointing at TARGET. TARGET,\n"
    "        DIR and FILE are Windows paths (C:\\..., \\\\server\\share\\...) or Linux\n"
    "        paths beginning with \"/\", translated through the drive map. The icon is\n"
    "        icon 0 of TARGET unless --icon says otherwise. An existing LINK is replaced.\n"
    "show    prints every field of the shortcut file LINK, as labelled text or, with\n"
    "        --json, as one JSON object.\n"
    "\n"
    "Exit status: 0 done, 1 failed (the reason is on standard error), 2 usage error.\n";

// Control characters (of names in the message) as \xNN, so that a name cannot move
// the cursor or fake further lines of the terminal.
QString EscapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else
            out += c;
    }
    return out;
}

void PrintError(const QString &message)
{
    const QByteArray text = "veltrane-lnk: " + EscapeControls(message).toUtf8() + "\n";
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
}

int UsageError(const QString &message)
{
    PrintError(message);
    std::fputs(UsageText, stderr);
    return ExitUsage;
}

// An English reason for the results the link object gives.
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
        return QStringLiteral("error 0x%1").arg(quint32(hr), 8, 16, QChar('0'));
    }
}

// Initialises COM on the main thread for as long as it lives.
class TComScope {
public:
    TComScope() : FResult(CoInitialize()) {}
    ~TComScope()
    {
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    HRESULT Result() const { return FResult; }

private:
    HRESULT FResult;
};

// A Linux path argument as text (bytes that are not UTF-8 keep a text form), made
// absolute against the current directory.
QString AbsoluteLinuxPath(const char *argument)
{
    const QString path = kernel::LinuxPathFromBytes(QByteArray(argument));
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

// A path argument in Windows form: one beginning with "/" is a Linux path, taken
// through the drive map; anything else is passed on as written.
std::optional<QString> WindowsPathArgument(const char *argument, const char *what)
{
    if (argument[0] != '/')
        return QString::fromUtf8(argument);
    const QString linuxPath = AbsoluteLinuxPath(argument);
    const std::optional<QString> windowsPath = kernel::LinuxToWindows(linuxPath);
    if (!windowsPath)
        PrintError(QStringLiteral("%1 %2: no drive covers this path").arg(QLatin1String(what), linuxPath));
    return windowsPath;
}

struct TCreateOptions {
    const char *Link = nullptr;
    const char *Target = nullptr;
    std::optional<std::string> Arguments, WorkDir, Description, IconFile;
    int IconIndex = 0;
};

// Fills `options` from the arguments after "create"; a usage message on failure.
std::optional<QString> ParseCreate(const std::vector<const char *> &args, TCreateOptions &options)
{
    std::vector<const char *> positional;
    const char *icon = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        if (arg == "--") {
            positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            break;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(args[i]);
            continue;
        }
        // "--name value" or "--name=value".
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const char *value = nullptr;
        if (eq != std::string::npos)
            value = args[i] + eq + 1;
        else if (i + 1 < args.size())
            value = args[++i];
        if (name != "--args" && name != "--workdir" && name != "--description" && name != "--icon")
            return QStringLiteral("unknown option %1").arg(QString::fromStdString(name));
        if (!value)
            return QStringLiteral("%1 needs a value").arg(QString::fromStdString(name));
        if (name == "--args")
            options.Arguments = value;
        else if (name == "--workdir")
            options.WorkDir = value;
        else if (name == "--description")
            options.Description = value;
        else
            icon = value;
    }
    if (positional.size() != 2)
        return QStringLiteral("create takes LINK and TARGET");
    options.Link = positional[0];
    options.Target = positional[1];
    if (!*options.Link || !*options.Target)
        return QStringLiteral("LINK and TARGET must not be empty");
    if (icon) {
        // The index follows the last comma: a file name may hold commas itself.
        const char *comma = std::strrchr(icon, ',');
        bool ok = false;
        if (comma && comma != icon)
            options.IconIndex = QString::fromUtf8(comma + 1).toInt(&ok);
        if (!ok)
            return QStringLiteral("--icon takes FILE,INDEX (INDEX a whole number)");
        options.IconFile = std::string(icon, std::size_t(comma - icon));
    }
    return std::nullopt;
}

// Reports a failed step of the link object; true when it failed.
bool Failed(HRESULT hr, const QString &what)
{
    if (SUCCEEDED(hr))
        return false;
    PrintError(what + ": " + Reason(hr));
    return true;
}

int Create(const std::vector<const char *> &args)
{
    TCreateOptions options;
    if (const auto usage = ParseCreate(args, options))
        return UsageError(*usage);

    const QString linkLinux = AbsoluteLinuxPath(options.Link);
    const std::optional<QString> link = kernel::LinuxToWindows(linkLinux);
    if (!link) {
        PrintError(QStringLiteral("cannot save %1: no drive covers this path").arg(linkLinux));
        return ExitFailure;
    }
    const std::optional<QString> target = WindowsPathArgument(options.Target, "target");
    if (!target)
        return ExitFailure;
    std::optional<QString> workDir;
    if (options.WorkDir && !options.WorkDir->empty()) {
        workDir = WindowsPathArgument(options.WorkDir->c_str(), "working folder");
        if (!workDir)
            return ExitFailure;
    }
    QString iconFile = *target;
    if (options.IconFile) {
        const std::optional<QString> file = WindowsPathArgument(options.IconFile->c_str(), "icon file");
        if (!file)
            return ExitFailure;
        iconFile = *file;
    }

    // The same calls, in the same order, as the program's own shortcut writer, but
    // every outcome is checked.
    ComPtr<IShellLinkW> shellLink;
    if (Failed(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                shellLink.PutVoid()),
               QStringLiteral("cannot make the shell link object")))
        return ExitFailure;
    if (Failed(shellLink->SetPath(*target), QStringLiteral("target \"%1\" refused").arg(*target)))
        return ExitFailure;
    if (Failed(shellLink->SetArguments(QString::fromStdString(options.Arguments.value_or(std::string()))),
               QStringLiteral("cannot set the arguments")))
        return ExitFailure;
    if (Failed(shellLink->SetIconLocation(iconFile, options.IconIndex),
               QStringLiteral("cannot set the icon %1,%2").arg(iconFile).arg(options.IconIndex)))
        return ExitFailure;
    if (workDir && Failed(shellLink->SetWorkingDirectory(*workDir),
                          QStringLiteral("cannot set the working folder %1").arg(*workDir)))
        return ExitFailure;
    if (options.Description && !options.Description->empty()
        && Failed(shellLink->SetDescription(QString::fromStdString(*options.Description)),
                  QStringLiteral("cannot set the description")))
        return ExitFailure;
    const ComPtr<IPersistFile> file = shellLink.As<IPersistFile>();
    if (!file) {
        PrintError(QStringLiteral("cannot save %1: the link object cannot be saved").arg(linkLinux));
        return ExitFailure;
    }
    if (Failed(file->Save(*link, TRUE), QStringLiteral("cannot save %1").arg(linkLinux)))
        return ExitFailure;
    return ExitOk;
}

// The whole file, or nullopt with the reason on standard error. A FIFO or device
// is refused without waiting on it.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const char *path)
{
    const QString shown = AbsoluteLinuxPath(path);
    QByteArray bytes;
    const kernel::TReadResult read = kernel::ReadRegularFile(QByteArray(path), bytes, {MaxLinkFileSize, true});
    switch (read.Status) {
    case kernel::TReadStatus::Ok:
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    case kernel::TReadStatus::NotRegular:
        PrintError(S_ISDIR(read.Info.st_mode) ? QStringLiteral("cannot read %1: it is a folder").arg(shown)
                                              : QStringLiteral("cannot read %1: not a regular file").arg(shown));
        break;
    case kernel::TReadStatus::TooLarge:
        PrintError(QStringLiteral("cannot read %1: larger than %2 bytes, not a shortcut file")
                       .arg(shown)
                       .arg(MaxLinkFileSize));
        break;
    case kernel::TReadStatus::Missing:
    case kernel::TReadStatus::Failed:
        PrintError(QStringLiteral("cannot read %1: %2").arg(shown, QString::fromLocal8Bit(std::strerror(read.Error))));
        break;
    }
    return std::nullopt;
}

std::u16string ToU16(const QString &text) { return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())}; }

// The text of a STRRET the desktop returned, freeing its string.
std::optional<QString> TakeStrRet(STRRET &name, PCUITEMID_CHILD item)
{
    switch (name.uType) {
    case STRRET_WSTR: {
        if (!name.pOleStr)
            return std::nullopt;
        const QString text = QString::fromUtf16(name.pOleStr);
        IMalloc *malloc = nullptr;
        SHGetMalloc(&malloc);
        malloc->Free(name.pOleStr);
        return text;
    }
    case STRRET_CSTR:
        return QString::fromLatin1(name.cStr, qsizetype(strnlen(name.cStr, sizeof name.cStr)));
    case STRRET_OFFSET: {
        const auto bytes = ILBytes(item);
        if (name.uOffset >= bytes.size())
            return std::nullopt;
        const auto *start = reinterpret_cast<const char *>(bytes.data() + name.uOffset);
        return QString::fromLatin1(start, qsizetype(strnlen(start, bytes.size() - name.uOffset)));
    }
    default:
        return std::nullopt;
    }
}

// Where an absolute list points: its file-system path, else the desktop's parsing
// name for it (a virtual folder's "::{CLSID}"); nullopt when neither is known.
std::optional<std::u16string> ResolveIDList(IShellFolder *desktop, PCIDLIST_ABSOLUTE pidl)
{
    QString path;
    if (SHGetPathFromIDListW(pidl, path) && !path.isEmpty())
        return ToU16(path);
    if (!desktop)
        return std::nullopt;
    STRRET name;
    if (FAILED(desktop->GetDisplayNameOf(pidl, SHGDN_FORPARSING, &name)))
        return std::nullopt;
    const std::optional<QString> text = TakeStrRet(name, pidl);
    return text ? std::optional(ToU16(*text)) : std::nullopt;
}

// Fills in what the namespace and the link object make of the file.
void ResolveContext(const char *linkArgument, const lnk::TShellLinkFile &file, lnk::TDumpContext &context)
{
    ComPtr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop.Put());
    if (file.IDList) {
        if (PIDLIST_ABSOLUTE pidl = ILCreateFromBytes(*file.IDList)) {
            context.IDListPath = ResolveIDList(desktop.Get(), pidl);
            // Each item's path is that of the list cut after it.
            PIDLIST_ABSOLUTE prefix = ILClone(pidl);
            std::vector<std::optional<std::u16string>> paths(ILGetCount(pidl));
            for (std::size_t i = paths.size(); i-- > 0;) {
                paths[i] = ResolveIDList(desktop.Get(), prefix);
                ILRemoveLastID(prefix);
            }
            ILFree(prefix);
            ILFree(pidl);
            context.IDListItemPaths = std::move(paths);
        }
    }

    // The link object reads the file by its Windows path; a file that no drive
    // covers has none, and its target is then left out.
    const std::optional<QString> link = kernel::LinuxToWindows(AbsoluteLinuxPath(linkArgument));
    ComPtr<IShellLinkW> shellLink;
    if (!link
        || FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   shellLink.PutVoid())))
        return;
    const ComPtr<IPersistFile> persist = shellLink.As<IPersistFile>();
    if (!persist || FAILED(persist->Load(*link, STGM_READ)))
        return;
    QString path;
    if (SUCCEEDED(shellLink->GetPath(path, nullptr, 0)))
        context.TargetPath = ToU16(path);
    if (SUCCEEDED(shellLink->GetPath(path, nullptr, SLGP_UNCPRIORITY)))
        context.TargetUncPath = ToU16(path);
}

int Show(const std::vector<const char *> &args)
{
    const char *linkArgument = nullptr;
    bool json = false;
    for (const char *arg : args) {
        if (std::strcmp(arg, "--json") == 0)
            json = true;
        else if (arg[0] == '-' && arg[1] == '-')
            return UsageError(QStringLiteral("unknown option %1").arg(QString::fromUtf8(arg)));
        else if (linkArgument)
            return UsageError(QStringLiteral("show takes one LINK"));
        else
            linkArgument = arg;
    }
    if (!linkArgument || !*linkArgument)
        return UsageError(QStringLiteral("show takes one LINK"));

    const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(linkArgument);
    if (!bytes)
        return ExitFailure;
    const lnk::TReadResult result = lnk::Read(*bytes);
    if (!result.Ok()) {
        PrintError(QStringLiteral("%1: %2").arg(AbsoluteLinuxPath(linkArgument), QString::fromStdString(result.Error)));
        return ExitFailure;
    }
    lnk::TDumpContext context;
    context.Warnings = result.Warnings;
    ResolveContext(linkArgument, *result.Value, context);
    const std::string out = json ? lnk::DumpJson(*result.Value, context) : lnk::DumpText(*result.Value, context);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        PrintError(QStringLiteral("cannot write the output"));
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return UsageError(QStringLiteral("a command is needed"));
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(UsageText, stdout);
        return ExitOk;
    }
    const std::vector<const char *> args(argv + 2, argv + argc);
    if (command != "create" && command != "show")
        return UsageError(QStringLiteral("unknown command %1").arg(QString::fromUtf8(command.c_str())));

    const TComScope com;
    if (FAILED(com.Result())) {
        PrintError(QStringLiteral("cannot initialise COM: %1").arg(Reason(com.Result())));
        return ExitFailure;
    }
    return command == "create" ? Create(args) : Show(args);
}
