/*
 * Turns a Windows-style request to open a file, URL, item list or shortcut into a Linux target and
 * starts it. Both entry points run the same chain: Resolve checks the input and builds a
 * TLaunchRequest, Launch hands it to the current launcher, and SetErrorFor turns the result code
 * into LastError. A code of 32 or less from Resolve ends the chain before a launcher is called.
 * The launcher is one shared variable, so replacing it affects both entry points.
 */
#include "ShellExecute.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include "ComRuntime.h"
#include "FolderShared.h"
#include "ShellLink.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"

namespace {

// Results as Windows reports them; above 32 is success.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_STARTED = 42;
constexpr std::uint32_t ERROR_NO_ASSOCIATION = 1155;
// Shortcuts that point at shortcuts are followed this far, so a loop ends.
constexpr int MaxLinkDepth = 8;

// Needs a regular file with the execute bit and program content; failing either test, the file is
// opened as a document instead.
bool IsProgram(const QString &linuxPath)
{
    const QFileInfo info(linuxPath);
    if (!info.isFile() || !info.isExecutable())
        return false;
    // By content: a data file with the execute bit (common on FAT and NTFS mounts) is opened, not run.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(linuxPath, QMimeDatabase::MatchContent);
    // Compared through inheritance, so script types derived from application/x-shellscript count
    // as programs too.
    for (const char *program : {"application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
                                "application/x-shellscript"})
        if (type.inherits(QString::fromLatin1(program)))
            return true;
    return false;
}

// Detached, so the program outlives both the local QProcess and this application. True means only
// that it started; its exit code is never seen. Arguments travel as a list, so blanks in them need
// no quoting.
bool StartProcess(const QString &program, const QStringList &arguments, const QString &directory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    return process.startDetached();
}

bool IsUrl(const QString &text)
{
    // At least two characters must precede the colon, so "C:\a.txt" is a path while "http:" and
    // "mailto:" are schemes.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

// Opens with the desktop's default application; programs are started with their
// arguments. Nothing goes through a shell.
bool DefaultLauncher(const TLaunchRequest &request)
{
    if (IsUrl(request.Target)) {
        // QDesktopServices needs a GUI application; without one a URL falls through to xdg-open
        // below.
        if (qGuiApp)
            return QDesktopServices::openUrl(QUrl(request.Target));
    } else if (IsProgram(request.Target)) {
        return StartProcess(request.Target, request.Arguments, request.WorkingDirectory);
    }
    // Documents reach this point, and only the target is passed on: request.Arguments matter for
    // programs alone.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return StartProcess(opener, {request.Target}, request.WorkingDirectory);
    return qGuiApp
           && QDesktopServices::openUrl(IsUrl(request.Target) ? QUrl(request.Target)
                                                              : QUrl::fromLocalFile(request.Target));
}

TLauncher GLauncher;  // empty: DefaultLauncher (GUI thread only)

// The fields of a shortcut file; false when it cannot be read.
bool ReadShortcut(const QString &windowsPath, QString &target, QString &arguments, QString &directory)
{
    // Every successful CoInitialize, even a repeated one, must be paired with one CoUninitialize,
    // hence the flag.
    const bool initialised = SUCCEEDED(CoInitialize());
    bool ok = false;
    {
        // The inner block releases the COM pointers before CoUninitialize runs.
        ComPtr<IPersistFile> file;
        if (SUCCEEDED(
                CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile, file.PutVoid()))
            && SUCCEEDED(file->Load(windowsPath, STGM_READ))) {
            if (ComPtr<IShellLinkW> link = file.As<IShellLinkW>()) {
                target.clear();
                link->GetPath(target, nullptr, 0);
                // A link without a stored path may still carry an item list that maps to one. If
                // neither gives a path, the result is still true with an empty target, which the
                // caller has to check.
                if (target.isEmpty()) {
                    TIDListPtr pidl;
                    if (link->GetIDList(IDListOut(pidl)) == S_OK)
                        SHGetPathFromIDListW(pidl.get(), target);
                }
                link->GetArguments(arguments);
                link->GetWorkingDirectory(directory);
                ok = true;
            }
        }
    }
    if (initialised)
        CoUninitialize();
    return ok;
}

bool IsShortcut(const QString &linuxPath)
{
    return linuxPath.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive) && QFileInfo(linuxPath).isFile();
}

// The absolute Windows path of `file` (relative ones below `directory` or the current folder).
QString AbsoluteWindowsPath(const QString &file, const QString &directory)
{
    if (shellns::SplitWindowsPath(file))
        return file;
    // Avoids a doubled separator: "C:\" and "a.txt" give "C:\a.txt", "C:\data" gives
    // "C:\data\a.txt".
    if (!directory.isEmpty())
        return directory.endsWith('\\') ? directory + file : directory + '\\' + file;
    return kernel::GetFullPathNameW(file);
}

struct TResolved {
    // Stays at success unless Resolve returns early with an error; Request is meaningful only in
    // the success case.
    int Code = SE_STARTED;
    TLaunchRequest Request;
};

// Checks run in a fixed order that decides which error wins: verb, item list, empty file,
// directory, then the target itself. An item list replaces `file`, and the result is then always
// handled as a path, never as a URL or bare name.
TResolved Resolve(const QString &verb, QString file, QString parameters, QString directory, PCIDLIST_ABSOLUTE pidl)
{
    TResolved out;
    const QString v = verb.toLower();
    if (!v.isEmpty() && v != QLatin1String("open") && v != QLatin1String("explore")) {
        out.Code = SE_ERR_NOASSOC;
        return out;
    }
    out.Request.Verb = v.isEmpty() ? QStringLiteral("open") : v;
    if (pidl) {
        if (!SHGetPathFromIDListW(pidl, file)) {
            out.Code = SE_ERR_NOASSOC;  // a virtual folder has nothing to open here
            return out;
        }
    }
    if (file.isEmpty()) {
        out.Code = SE_ERR_FNF;
        return out;
    }
    QString linuxDirectory;
    if (!directory.isEmpty()) {
        // A directory given by the caller must exist, or the whole request fails; one named by a
        // shortcut is merely ignored when missing.
        const std::optional<QString> dir = kernel::WindowsToLinux(directory);
        if (!dir || !QFileInfo(*dir).isDir()) {
            out.Code = SE_ERR_PNF;
            return out;
        }
        linuxDirectory = *dir;
    }
    if (!pidl && IsUrl(file) && !shellns::SplitWindowsPath(file)) {
        out.Request.Target = file;
        out.Request.WorkingDirectory = linuxDirectory;
        out.Request.Arguments = CommandLineToArgs(parameters);
        return out;
    }
    QString linux;
    // Without a directory only the search path is tried for a bare name, not the current folder.
    if (!pidl && !file.contains('\\') && !file.contains('/') && !file.contains(':')) {
        // A bare program name: the working folder first, then the search path.
        const std::optional<QString> local = directory.isEmpty()
                                                 ? std::nullopt
                                                 : kernel::WindowsToLinux(AbsoluteWindowsPath(file, directory));
        if (local && QFileInfo::exists(*local))
            linux = *local;
        else
            linux = QStandardPaths::findExecutable(file);
    } else {
        linux = kernel::WindowsToLinux(AbsoluteWindowsPath(file, directory)).value_or(QString());
    }
    if (linux.isEmpty() || !QFileInfo::exists(linux)) {
        out.Code = SE_ERR_FNF;
        return out;
    }
    // A shortcut opens its target, with its arguments and in its folder unless given.
    for (int depth = 0; IsShortcut(linux); ++depth) {
        QString target, arguments, workingDirectory;
        // ReadShortcut loads by Windows path, so the Linux path is mapped back; a file with no
        // Windows path ends as 31.
        const std::optional<QString> windows = kernel::LinuxToWindows(linux);
        // Depths 0 to 7 are followed: a chain of eight shortcuts still reaches its file, a ninth
        // gives 31.
        if (depth >= MaxLinkDepth || !windows || !ReadShortcut(*windows, target, arguments, workingDirectory)
            || target.isEmpty()) {
            out.Code = SE_ERR_NOASSOC;
            return out;
        }
        linux = kernel::WindowsToLinux(target).value_or(QString());
        if (linux.isEmpty() || !QFileInfo::exists(linux)) {
            out.Code = SE_ERR_FNF;
            return out;
        }
        // The first non-empty value wins along a chain, so the outer shortcut's arguments beat
        // those of the shortcut it points to. The working folder follows the same rule.
        if (parameters.isEmpty())
            parameters = arguments;
        if (linuxDirectory.isEmpty() && !workingDirectory.isEmpty()) {
            const std::optional<QString> dir = kernel::WindowsToLinux(workingDirectory);
            if (dir && QFileInfo(*dir).isDir())
                linuxDirectory = *dir;
        }
    }
    out.Request.Target = linux;
    out.Request.WorkingDirectory = linuxDirectory;
    out.Request.Arguments = CommandLineToArgs(parameters);
    return out;
}

int Launch(TResolved resolved)
{
    if (resolved.Code <= 32)
        return resolved.Code;
    // The conditional yields a temporary copy kept alive by the reference, so a launcher that
    // calls SetShellLauncher does not destroy itself while running.
    const TLauncher &launcher = GLauncher ? GLauncher : TLauncher(DefaultLauncher);
    return launcher(resolved.Request) ? SE_STARTED : SE_ERR_NOASSOC;
}

void SetErrorFor(int code)
{
    switch (code) {
    case SE_ERR_FNF:
        kernel::SetLastError(ERROR_FILE_NOT_FOUND);
        break;
    case SE_ERR_PNF:
        kernel::SetLastError(ERROR_PATH_NOT_FOUND);
        break;
    default:
        // Success clears LastError to 0; 31 becomes ERROR_NO_ASSOCIATION.
        kernel::SetLastError(code > 32 ? 0 : ERROR_NO_ASSOCIATION);
        break;
    }
}

}  // namespace

// One pass with two flags: inQuotes makes blanks ordinary text, and inArgument records that an
// argument has begun even if it is still empty. So a "" standing alone gives one empty argument,
// while a run of blanks gives none.
QStringList CommandLineToArgs(const QString &commandLine)
{
    QStringList args;
    QString current;
    bool inQuotes = false, inArgument = false;
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = commandLine[i];
        if (c == '\\') {
            qsizetype slashes = 0;
            while (i < n && commandLine[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && commandLine[i] == '"') {
                // 2n backslashes and a quote: n backslashes, the quote toggles; 2n+1: a literal quote.
                current += QString(slashes / 2, '\\');
                // Three backslashes and a quote add one backslash and a literal quote; two add one
                // backslash and leave the quote to open or close a group.
                if (slashes % 2) {
                    current += '"';
                } else {
                    // Steps back because the loop's ++i would otherwise skip the quote.
                    --i;  // the quote is handled below
                }
            } else {
                current += QString(slashes, '\\');
                // The same step back for the first character after the run, which has not been
                // looked at yet.
                --i;
            }
            inArgument = true;
            continue;
        }
        if (c == '"') {
            if (inQuotes && i + 1 < n && commandLine[i + 1] == '"') {
                // The group stays open: "a""b c" is the single argument a"b c.
                current += '"';  // "" inside quotes is one quote
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            inArgument = true;
            continue;
        }
        if ((c == ' ' || c == '\t') && !inQuotes) {
            if (inArgument)
                args << current;
            current.clear();
            inArgument = false;
            continue;
        }
        current += c;
        inArgument = true;
    }
    // Keeps the last argument, which no blank ends, even when its quote was never closed.
    if (inArgument)
        args << current;
    return args;
}

TLauncher SetShellLauncher(TLauncher launcher)
{
    // Returns a callable default instead of an empty function, so the caller can both invoke the
    // result and pass it back to restore the state.
    TLauncher previous = GLauncher ? GLauncher : TLauncher(DefaultLauncher);
    GLauncher = std::move(launcher);
    return previous;
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW *info)
{
    // On this failure hInstApp is left untouched, since the structure cannot be relied on.
    if (!info || info->cbSize != 60) {
        kernel::SetLastError(kernel::ERROR_INVALID_PARAMETER);
        return 0;
    }
    // SEE_MASK_INVOKEIDLIST (0xC) contains the SEE_MASK_IDLIST bit (0x4), so this one test covers
    // both.
    const PCIDLIST_ABSOLUTE pidl = (info->fMask & SEE_MASK_IDLIST) ? info->lpIDList : nullptr;
    const int code = Launch(Resolve(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, pidl));
    info->hInstApp = code;
    SetErrorFor(code);
    return code > 32 ? 1 : 0;
}

// The window and show command are ignored; the result code is returned directly instead of through
// hInstApp.
int ShellExecuteW(HWND, const QString &verb, const QString &file, const QString &parameters, const QString &directory,
                  int)
{
    const int code = Launch(Resolve(verb, file, parameters, directory, nullptr));
    SetErrorFor(code);
    return code;
}
