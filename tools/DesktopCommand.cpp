// desktop: a freedesktop launcher for a shortcut that lives in a Wine prefix.

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/kernel/Paths.h"
#include "platform/shell/ShellExecute.h"
#include "tools/Commands.h"
#include "tools/LnkCli.h"

namespace cli {

namespace {

// One argument of Exec: quoted when it holds a reserved character, with ", `, $ and
// \ escaped inside the quotes; '%' doubled so that it is no field code.
QString ExecArgument(QString arg)
{
    // A percent sign is not in the reserved set below, so doubling it calls for no quotes: 100%
    // becomes 100%% and stays bare.
    arg.replace('%', "%%");
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument has to take the quoted path as well: bare, it would vanish between its
    // neighbours' spaces, while "" keeps its place.
    if (!arg.isEmpty() && std::none_of(arg.begin(), arg.end(), [](QChar c) { return reserved.contains(c); }))
        return arg;
    QString quoted = "\"";
    for (QChar c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// A value of a string key: backslash and line breaks escaped.
QString EntryValue(QString value)
{
    // Backslashes go first. After the next line, this step would double the backslashes that line
    // inserts and turn an escaped line break into literal text.
    value.replace('\\', "\\\\");
    value.replace('\n', "\\n").replace('\t', "\\t").replace('\r', "\\r");
    return value;
}

// Tab and line breaks count as control characters too, being below 0x20. Empty text holds none, so
// a link without arguments passes.
bool HasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// Extracts icon `index` of `source` (an .exe/.dll through wrestool, or an .ico) to
// the largest PNG it holds, at `pngPath`. False (with the reason) when it cannot.
bool ExtractIcon(const QString &source, int index, const QString &pngPath, QString &why)
{
    // Either kind of source needs icotool, so its absence ends the attempt at once; a missing
    // wrestool matters only when the source is not an .ico.
    const QString wrestool = QStandardPaths::findExecutable("wrestool");
    const QString icotool = QStandardPaths::findExecutable("icotool");
    if (icotool.isEmpty()) {
        why = "icotool (package icoutils) is not installed";
        return false;
    }
    // Everything unpacked lives in this folder, which is deleted when the function returns, so the
    // chosen PNG must be copied out before then.
    QTemporaryDir work;
    if (!work.isValid()) {
        why = "no temporary folder";
        return false;
    }
    // True only for a program that started, ended by itself within 30 seconds and returned 0. One
    // still running after that is killed as the QProcess goes out of scope.
    auto run = [](const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QString ico = source;
    if (!source.endsWith(".ico", Qt::CaseInsensitive)) {
        if (wrestool.isEmpty()) {
            why = "wrestool (package icoutils) is not installed";
            return false;
        }
        // The group icons in resource order; the index counts them.
        if (!run(wrestool, {"-x", "--type=14", "-o", work.path(), source})) {
            why = "wrestool found no icons in " + source;
            return false;
        }
        QStringList icons = QDir(work.path()).entryList({"*.ico"}, QDir::Files, QDir::Name);
        // An exit code of 0 does not prove that a file was written, and the clamp below needs at
        // least one entry.
        if (icons.isEmpty()) {
            why = "no icons in " + source;
            return false;
        }
        // An index outside the list takes the nearest end: with three icons, 7 gives the third and
        // -2 the first.
        ico = work.path() + "/" + icons[std::clamp(index, 0, int(icons.size() - 1))];
    }
    const QString pngs = work.path() + "/png";
    QDir().mkpath(pngs);
    if (!run(icotool, {"-x", "-o", pngs, ico})) {
        why = "icotool cannot read " + ico;
        return false;
    }
    // Names end in "_WxHxD.png": the widest, then the deepest.
    QString best;
    // Starting at -1 lets a name whose size cannot be read, which counts as 0, still win when
    // there is nothing better.
    int bestWidth = -1, bestDepth = -1;
    for (const QString &name : QDir(pngs).entryList({"*.png"}, QDir::Files)) {
        // For app_1_48x48x32.png the last section is 48x48x32.png; without its four-character
        // extension it splits into 48, 48 and 32, so the width is 48 and the depth 32.
        const QStringList dims = name.section('_', -1).chopped(4).split('x');
        const int width = dims.value(0).toInt(), depth = dims.value(2).toInt();
        if (width > bestWidth || (width == bestWidth && depth > bestDepth)) {
            best = name;
            bestWidth = width;
            bestDepth = depth;
        }
    }
    if (best.isEmpty()) {
        why = "no image in " + ico;
        return false;
    }
    // QFile::copy refuses to overwrite, so the icon of an earlier run has to go first.
    QFile::remove(pngPath);
    if (!QDir().mkpath(QFileInfo(pngPath).path()) || !QFile::copy(pngs + "/" + best, pngPath)) {
        why = "cannot write " + pngPath;
        return false;
    }
    return true;
}

// An empty XDG_DATA_HOME counts as unset. Launcher and icon both start from this folder.
QString DataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    return xdg.isEmpty() ? QDir::homePath() + "/.local/share" : xdg;
}

}  // namespace

// Arguments are checked first, then the prefix, then the link. Nothing lasting is written until
// the target has been accepted; a missing icon or working folder only makes the launcher plainer.
int Desktop(const std::vector<const char *> &args)
{
    TArguments parsed;
    if (const auto usage = ParseArguments(args, {"--prefix", "--output", "--codepage"}, {}, parsed))
        return UsageError(*usage);
    if (parsed.Positional.size() != 1 || !*parsed.Positional[0])
        return UsageError(QStringLiteral("desktop takes one LINK"));
    std::uint32_t codePage = 0;
    if (const auto usage = ParseCodePage(parsed, codePage))
        return UsageError(*usage);

    // The prefix's drive map decides where the target lies.
    QString prefix = parsed.Value("--prefix") ? AbsoluteLinuxPath(parsed.Value("--prefix")->c_str())
                                              : qEnvironmentVariable("WINEPREFIX");
    // The order is --prefix, then WINEPREFIX, then .wine in the home folder; an empty WINEPREFIX
    // falls through as well.
    if (prefix.isEmpty())
        prefix = QDir::homePath() + "/.wine";
    if (!QFileInfo(prefix + "/dosdevices").isDir()) {
        PrintError(QStringLiteral("%1 is no Wine prefix: it has no dosdevices folder").arg(prefix));
        return ExitFailure;
    }
    // This must precede LoadLink and the WindowsToLinux calls, so that whatever reads the variable
    // from there on sees this prefix's drives.
    qputenv("VELTRANE_DOSDEVICES", (prefix + "/dosdevices").toUtf8());

    const QString linkPath = AbsoluteLinuxPath(parsed.Positional[0]);
    QString error;
    const std::optional<TLoadedLink> link = LoadLink(linkPath, codePage, error);
    if (!link) {
        PrintError(error);
        return ExitFailure;
    }
    lnk::TDumpContext context;
    context.IDListPath = IDListPathOf(*link->Result.Value);
    const lnk::TWindowsReading windows = WindowsReadingOf(*link, context);
    const QString target = FromU16(windows.ExpandedTarget);
    // A name starting with "::" denotes an object of the shell namespace, not a path on a drive.
    if (target.isEmpty() || target.startsWith("::")) {
        PrintError(QStringLiteral("%1: the target is no file Wine can start").arg(linkPath));
        return ExitFailure;
    }
    const QString arguments = windows.Strings[3] ? FromU16(windows.Strings[3]->Text) : QString();
    if (HasControl(target) || HasControl(arguments)) {
        PrintError(QStringLiteral("%1: the target or the arguments hold control characters, which a launcher "
                                  "cannot carry")
                       .arg(linkPath));
        return ExitFailure;
    }

    QString name = QFileInfo(linkPath).fileName();
    if (name.endsWith(".lnk", Qt::CaseInsensitive))
        name.chop(4);
    // Only ASCII letters, digits, '-' and '_' survive, so the id fits a file name: "My App.lnk"
    // gives wine-My-App.
    QString id = name;
    for (QChar &c : id) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != '-' && c != '_')
            c = '-';
    }
    id = "wine-" + id;
    const QString output = parsed.Value("--output") ? AbsoluteLinuxPath(parsed.Value("--output")->c_str())
                                                    : DataHome() + "/applications/" + id + ".desktop";

    // Exec has no syntax for setting a variable, hence env. The link's argument string is split
    // first, so that each argument is quoted by itself.
    QStringList exec = {"env", "WINEPREFIX=" + prefix, "wine", target};
    exec += CommandLineToArgs(arguments);
    QStringList quoted;
    for (const QString &a : exec)
        quoted << ExecArgument(a);

    QString lines = "[Desktop Entry]\nType=Application\n";
    lines += "Name=" + EntryValue(name) + "\n";
    if (const auto &description = link->Result.Value->Strings.Name; description && !description->empty())
        lines += "Comment=" + EntryValue(FromU16(*description).simplified()) + "\n";
    // Two layers of escaping, undone in reverse by the reader: C:\a becomes "C:\\a" as an argument
    // and "C:\\\\a" as the key's value.
    lines += "Exec=" + EntryValue(quoted.join(' ')) + "\n";
    const QString workDir = windows.Strings[2] ? FromU16(windows.Strings[2]->Text) : QString();
    if (!workDir.isEmpty()) {
        const std::optional<QString> linuxDir = kernel::WindowsToLinux(
            FromU16(lnk::ExpandEnvironmentStrings(ToU16(workDir), WindowsVariable)));
        // A folder that maps to no drive or does not exist is left out, not treated as an error.
        if (linuxDir && QFileInfo(*linuxDir).isDir())
            lines += "Path=" + EntryValue(*linuxDir) + "\n";
    }

    // The icon: the link's icon location, else the target.
    const auto &iconLocation = link->Result.Value->Strings.IconLocation;
    const QString iconWindows = iconLocation && !iconLocation->empty()
                                    ? FromU16(lnk::ExpandEnvironmentStrings(*iconLocation, WindowsVariable))
                                    : target;
    const std::optional<QString> iconLinux = kernel::WindowsToLinux(iconWindows);
    const QString png = DataHome() + "/icons/veltrane/" + id + ".png";
    QString why;
    if (iconLinux && QFileInfo(*iconLinux).isFile()
        && ExtractIcon(*iconLinux, link->Result.Value->IconIndex, png, why)) {
        lines += "Icon=" + EntryValue(png) + "\n";
    } else {
        // An empty reason means that ExtractIcon never ran, because the icon path had no Linux
        // counterpart or was no file. The launcher then names the icon "wine" and the command
        // carries on.
        if (why.isEmpty())
            why = "the icon file " + iconWindows + " is not here";
        lines += "Icon=wine\n";
        PrintError(QStringLiteral("note: icon not extracted: %1").arg(why));
    }
    lines += "StartupNotify=true\n";

    QDir().mkpath(QFileInfo(output).path());
    const QByteArray bytes = lines.toUtf8();
    if (!ReplaceFileAtomically(output, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), error)) {
        PrintError(QStringLiteral("cannot save %1: %2").arg(output, error));
        return ExitFailure;
    }
    // The path printed is the launcher's. If printing fails the exit code says so, although the
    // file is already saved.
    return WriteOut(output.toStdString() + "\n") ? ExitOk : ExitFailure;
}

}  // namespace cli
