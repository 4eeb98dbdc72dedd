// create and edit: writing a shortcut's fields, the edit losslessly.

#include <cstring>

#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/lnk/LnkCodePages.h"
#include "platform/lnk/LnkEdit.h"
#include "platform/lnk/LnkFormat.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellLink.h"
#include "platform/shell/ShlObj.h"
#include "tools/Commands.h"
#include "tools/LnkCli.h"

namespace cli {

namespace {

// The options create and edit share, each with a value.
const std::vector<std::string> FieldOptions = {"--target", "--args", "--workdir", "--description",
                                               "--icon",   "--show", "--hotkey",  "--runas"};

// A field without a value means its option was not given, which differs from a given value of zero
// or false: HotKey 0 clears the key, and RunAsUser false switches the flag off.
struct TFieldValues {
    std::optional<std::int32_t> IconIndex;
    std::optional<std::string> IconFile;
    std::optional<std::uint32_t> ShowCommand;
    std::optional<std::uint16_t> HotKey;
    std::optional<bool> RunAsUser;
};

// "Ctrl+Alt+X", "Shift+F5": modifiers and one key (A-Z, 0-9, F1-F24).
std::optional<std::uint16_t> ParseHotKey(const QString &text)
{
    // The result 0 is a value and stands for no hot key; std::nullopt is kept for text that cannot
    // be read.
    if (text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return 0;
    const QStringList parts = text.split('+');
    std::uint8_t modifiers = 0;
    // All parts but the last must be modifiers. Splitting yields at least one part even for empty
    // text, so parts.back() below is valid. Ctrl++ is refused, because its middle part is empty.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString m = parts[i].trimmed().toLower();
        if (m == "ctrl" || m == "control")
            modifiers |= lnk::HotKeyModifier::Control;
        else if (m == "alt")
            modifiers |= lnk::HotKeyModifier::Alt;
        else if (m == "shift")
            modifiers |= lnk::HotKeyModifier::Shift;
        else
            return std::nullopt;
    }
    const QString key = parts.back().trimmed().toUpper();
    std::uint8_t vk = 0;
    // The virtual-key codes of A-Z and 0-9 equal their ASCII codes, so the character itself is the
    // key: X gives 0x58. A lone F is a letter and ends here, not among the function keys.
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
        vk = std::uint8_t(key[0].unicode());
    else if (key.size() >= 2 && key[0] == 'F') {
        bool ok = false;
        const int n = key.mid(1).toInt(&ok);
        if (!ok || n < 1 || n > 24)
            return std::nullopt;
        // Function keys are numbered in a row from F1 at 0x70: F5 gives 0x74 and F24 gives 0x87.
        vk = std::uint8_t(0x70 + n - 1);
    } else {
        return std::nullopt;
    }
    // Windows takes a hot key only with Ctrl or Alt (a function key may stand alone).
    if (!(modifiers & (lnk::HotKeyModifier::Control | lnk::HotKeyModifier::Alt)) && vk < 0x70)
        return std::nullopt;
    // The key fills the low byte and the modifiers the high byte, so the two cannot overlap.
    return std::uint16_t(vk | (modifiers << 8));
}

// Checks and converts the values of --icon, --show, --hotkey and --runas.
std::optional<QString> ParseFieldValues(const TArguments &args, TFieldValues &out)
{
    if (const auto icon = args.Value("--icon")) {
        // The index follows the last comma: a file name may hold commas itself.
        const std::size_t comma = icon->rfind(',');
        // Stays false when there is no comma or nothing before it, so those cases share the
        // message for a bad number. C:\a,b.ico,2 gives the file C:\a,b.ico and index 2; a negative
        // index is accepted too.
        bool ok = false;
        if (comma != std::string::npos && comma != 0)
            out.IconIndex = QString::fromStdString(icon->substr(comma + 1)).toInt(&ok);
        if (!ok)
            return QStringLiteral("--icon takes FILE,INDEX (INDEX a whole number)");
        out.IconFile = icon->substr(0, comma);
    }
    if (const auto show = args.Value("--show")) {
        if (*show == "normal")
            out.ShowCommand = lnk::ShowCommand::ShowNormal;
        else if (*show == "min")
            out.ShowCommand = lnk::ShowCommand::ShowMinNoActive;
        else if (*show == "max")
            out.ShowCommand = lnk::ShowCommand::ShowMaximized;
        else
            return QStringLiteral("--show takes normal, min or max");
    }
    if (const auto hotKey = args.Value("--hotkey")) {
        out.HotKey = ParseHotKey(QString::fromStdString(*hotKey));
        // This asks whether a value is present, not whether it is nonzero, so "none" with its 0
        // gets through.
        if (!out.HotKey)
            return QStringLiteral("--hotkey takes modifiers and a key, such as Ctrl+Alt+X or Ctrl+F5, or none");
    }
    if (const auto runAs = args.Value("--runas")) {
        if (*runAs != "on" && *runAs != "off")
            return QStringLiteral("--runas takes on or off");
        out.RunAsUser = *runAs == "on";
    }
    return std::nullopt;
}

// The parts the shell makes for a target, as the link object makes them.
std::optional<lnk::TLinkTarget> DescribeTarget(const QString &windowsPath)
{
    // The path is made absolute before the shell sees it, and the same full path serves for both
    // the ID list and the description. An empty path skips the shell call and ends as a refusal,
    // like a path the shell gives no list for.
    const QString path = kernel::GetFullPathNameW(windowsPath.trimmed());
    const TIDListPtr pidl(path.isEmpty() ? nullptr : SHSimpleIDListFromPath(path));
    if (!pidl)
        return std::nullopt;
    return DescribeLinkTarget(path, pidl.get());
}

// A string option as an edit of its field: an empty value removes the field.
void SetString(lnk::TLinkEdit &edit, std::size_t index, const std::optional<QString> &value)
{
    // Without the option the entry is not touched. Both arms of the choice have the type of an
    // optional string, so an empty value is assigned as an optional string without content, not as
    // a bare std::nullopt.
    if (value)
        edit.Strings[index] = value->isEmpty() ? std::nullopt : std::optional(ToU16(*value));
}

// Keeps "not given" (no value) apart from "given but empty" (an empty string); SetString depends
// on that difference to tell leaving a field from removing it.
std::optional<QString> OptionalText(const TArguments &args, const char *name)
{
    const auto value = args.Value(name);
    return value ? std::optional(QString::fromStdString(*value)) : std::nullopt;
}

// Applies `edit` to the loaded file and replaces it; prints the changes unless quiet.
int WriteEdit(const TLoadedLink &link, const lnk::TLinkEdit &edit, bool quiet)
{
    // The edit is worked out in memory from the bytes that were loaded, so a refused edit leaves
    // the file on disk as it was.
    const lnk::TEditResult result = lnk::ApplyEdit(link.Bytes, *link.Result.Value, edit,
                                                   lnk::CodePageByNumber(link.CodePage));
    if (!result.Ok()) {
        PrintError(QStringLiteral("%1: not changed: %2").arg(link.LinuxPath, QString::fromStdString(result.Error)));
        return ExitFailure;
    }
    QString error;
    // When the edit changes no byte, the file is not rewritten, and that counts as success.
    if (result.Bytes != link.Bytes && !ReplaceFileAtomically(link.LinuxPath, result.Bytes, error)) {
        PrintError(QStringLiteral("cannot save %1: %2").arg(link.LinuxPath, error));
        return ExitFailure;
    }
    if (!quiet) {
        std::string out;
        for (const std::string &change : result.Changes)
            out += link.LinuxPath.toStdString() + ": " + change + "\n";
        // The file has been replaced by now; this failure concerns only the report.
        if (!WriteOut(out))
            return ExitFailure;
    }
    return ExitOk;
}

// Reports a failed step of the link object; true when it failed.
bool Failed(HRESULT hr, const QString &what)
{
    if (SUCCEEDED(hr))
        return false;
    PrintError(what + ": " + Reason(hr));
    return true;
}

}  // namespace

// The options' syntax is checked before the link is loaded, so a usage error costs no file access.
// The changes are then gathered in one TLinkEdit and written together by WriteEdit: if one path is
// refused, none of the other fields is changed either.
int Edit(const std::vector<const char *> &args)
{
    TArguments parsed;
    // A copy, because --codepage belongs to edit alone while the shared list also serves create.
    std::vector<std::string> valued = FieldOptions;
    valued.push_back("--codepage");
    if (const auto usage = ParseArguments(args, valued, {}, parsed))
        return UsageError(*usage);
    if (parsed.Positional.size() != 1 || !*parsed.Positional[0])
        return UsageError(QStringLiteral("edit takes one LINK"));
    // --codepage says how the link is read and changes no field, so it does not count as an edit
    // when given alone.
    if (parsed.Values.empty() || (parsed.Values.size() == 1 && parsed.Has("--codepage")))
        return UsageError(QStringLiteral("edit needs at least one field to change"));
    TFieldValues values;
    if (const auto usage = ParseFieldValues(parsed, values))
        return UsageError(*usage);
    std::uint32_t codePage = 0;
    if (const auto usage = ParseCodePage(parsed, codePage))
        return UsageError(*usage);

    QString error;
    const std::optional<TLoadedLink> link = LoadLink(AbsoluteLinuxPath(parsed.Positional[0]), codePage, error);
    if (!link) {
        PrintError(error);
        return ExitFailure;
    }
    lnk::TLinkEdit edit;
    if (const auto target = parsed.Value("--target")) {
        const std::optional<QString> path = WindowsPathArgument(target->c_str(), "target");
        if (!path)
            return ExitFailure;
        // The target is replaced as a whole set of parts built from the new path. A path that
        // cannot be described stops the command here, before anything is written.
        edit.Target = DescribeTarget(*path);
        if (!edit.Target) {
            PrintError(QStringLiteral("target \"%1\" refused: %2").arg(*path, Reason(E_INVALIDARG)));
            return ExitFailure;
        }
    }
    SetString(edit, 0, OptionalText(parsed, "--description"));
    SetString(edit, 3, OptionalText(parsed, "--args"));
    if (const auto dir = parsed.Value("--workdir")) {
        // Starts as an empty string, not as no value: an empty --workdir then skips the path
        // conversion and reaches SetString as a request to remove the field.
        std::optional<QString> path = QString();
        if (!dir->empty())
            path = WindowsPathArgument(dir->c_str(), "working folder");
        if (!path)
            return ExitFailure;
        SetString(edit, 2, path);
    }
    // ParseFieldValues accepts --icon only with both a file and an index, so testing the file is
    // enough and the two are always set as a pair.
    if (values.IconFile) {
        const std::optional<QString> file = WindowsPathArgument(values.IconFile->c_str(), "icon file");
        if (!file)
            return ExitFailure;
        SetString(edit, 4, file);
        edit.IconIndex = values.IconIndex;
    }
    // Options that were not given are copied over as empty optionals, so the edit carries no value
    // for them.
    edit.ShowCommand = values.ShowCommand;
    edit.HotKey = values.HotKey;
    edit.RunAsUser = values.RunAsUser;
    return WriteEdit(*link, edit, false);
}

// Works in two stages: the link object writes the file with path, arguments, icon, working folder
// and description, then the file is loaded again and edited for the rest. Apart from the
// --relative case below, the second stage is skipped when no option needs it.
int Create(const std::vector<const char *> &args)
{
    TArguments parsed;
    std::vector<std::string> valued = FieldOptions;
    valued.push_back("--app-id");
    if (const auto usage = ParseArguments(args, valued, {"--env", "--relative"}, parsed))
        return UsageError(*usage);
    // The target is LINK's second argument or --target.
    if (parsed.Has("--target") && parsed.Positional.size() == 1)
        parsed.Positional.push_back(nullptr);
    if (parsed.Positional.size() != 2)
        return UsageError(QStringLiteral("create takes LINK and TARGET"));
    // The second entry is null only if --target was found above, so the dereference always has a
    // value.
    const std::string targetArgument = parsed.Positional[1] ? parsed.Positional[1] : *parsed.Value("--target");
    if (!*parsed.Positional[0] || targetArgument.empty())
        return UsageError(QStringLiteral("LINK and TARGET must not be empty"));
    TFieldValues values;
    if (const auto usage = ParseFieldValues(parsed, values))
        return UsageError(*usage);
    const bool env = parsed.Has("--env");
    // Looks just for a percent sign, and does so before any path is converted, so that a plain
    // path with --env is reported as a usage error.
    if (env && targetArgument.find('%') == std::string::npos)
        return UsageError(QStringLiteral("--env needs a TARGET with an environment variable, such as "
                                         "%ProgramFiles%\\App\\app.exe"));

    const QString linkLinux = AbsoluteLinuxPath(parsed.Positional[0]);
    // The link object saves under a Windows path, so the place of the link must be reachable
    // through a drive; this is settled before the object is made.
    const std::optional<QString> link = kernel::LinuxToWindows(linkLinux);
    if (!link) {
        PrintError(QStringLiteral("cannot save %1: no drive covers this path").arg(linkLinux));
        return ExitFailure;
    }
    // An environment target is made for its value here, and stored as written.
    const QString envTarget = QString::fromStdString(targetArgument);
    std::optional<QString> target = env ? std::optional(
                                        FromU16(lnk::ExpandEnvironmentStrings(ToU16(envTarget), WindowsVariable)))
                                        : WindowsPathArgument(targetArgument.c_str(), "target");
    if (!target)
        return ExitFailure;
    std::optional<QString> workDir;
    // An empty --workdir is the same as none here, since a new link has no folder to remove.
    if (const auto dir = parsed.Value("--workdir"); dir && !dir->empty()) {
        workDir = WindowsPathArgument(dir->c_str(), "working folder");
        if (!workDir)
            return ExitFailure;
    }
    // Without --icon the target supplies the icon. With --env it is the unexpanded text, so the
    // icon location keeps the variable as the stored target does.
    QString iconFile = env ? envTarget : *target;
    if (values.IconFile) {
        const std::optional<QString> file = WindowsPathArgument(values.IconFile->c_str(), "icon file");
        if (!file)
            return ExitFailure;
        iconFile = *file;
    }

    // The same calls, in the same order, as the program's own shortcut writer, but
    // every outcome is checked.
    ComPtr<IShellLinkW> shellLink;
    if (Failed(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shellLink.PutVoid()),
               QStringLiteral("cannot make the shell link object")))
        return ExitFailure;
    if (Failed(shellLink->SetPath(*target), QStringLiteral("target \"%1\" refused").arg(*target)))
        return ExitFailure;
    // Called even without --args, then with an empty string; the working folder and the
    // description are set only when they have content.
    if (Failed(shellLink->SetArguments(OptionalText(parsed, "--args").value_or(QString())),
               QStringLiteral("cannot set the arguments")))
        return ExitFailure;
    if (Failed(shellLink->SetIconLocation(iconFile, values.IconIndex.value_or(0)),
               QStringLiteral("cannot set the icon %1,%2").arg(iconFile).arg(values.IconIndex.value_or(0))))
        return ExitFailure;
    if (workDir
        && Failed(shellLink->SetWorkingDirectory(*workDir),
                  QStringLiteral("cannot set the working folder %1").arg(*workDir)))
        return ExitFailure;
    if (const auto description = OptionalText(parsed, "--description");
        description && !description->isEmpty()
        && Failed(shellLink->SetDescription(*description), QStringLiteral("cannot set the description")))
        return ExitFailure;
    // Saving goes through a second interface of the same object, so everything set above is what
    // gets written.
    const ComPtr<IPersistFile> file = shellLink.As<IPersistFile>();
    if (!file) {
        PrintError(QStringLiteral("cannot save %1: the link object cannot be saved").arg(linkLinux));
        return ExitFailure;
    }
    // From here on the link exists on disk, and the steps below work on that file, no longer on
    // the object.
    if (Failed(file->Save(*link, TRUE), QStringLiteral("cannot save %1").arg(linkLinux)))
        return ExitFailure;

    // What the link object has no setter for goes through the lossless edit.
    lnk::TLinkEdit edit;
    edit.ShowCommand = values.ShowCommand;
    edit.HotKey = values.HotKey;
    edit.RunAsUser = values.RunAsUser;
    if (env)
        edit.EnvironmentTarget = ToU16(envTarget);
    if (const auto appId = OptionalText(parsed, "--app-id"); appId && !appId->isEmpty())
        edit.AppUserModelID = ToU16(*appId);
    if (parsed.Has("--relative")) {
        // Only the relative path names the target: the link moves with it.
        lnk::TLinkTarget none;
        // An empty target that is present differs from no target: it makes the edit replace the
        // target's parts with nothing, where an unset one would leave them alone.
        edit.Target = none;
    }
    // These tests ask whether a value is present, so --hotkey none and --runas off still count as
    // work to do. Without any, the file saved above is final.
    if (!edit.ShowCommand && !edit.HotKey && !edit.RunAsUser && !edit.EnvironmentTarget && !edit.AppUserModelID
        && !edit.Target)
        return ExitOk;
    QString error;
    const std::optional<TLoadedLink> written = LoadLink(linkLinux, 1252, error);
    if (!written) {
        PrintError(error);
        return ExitFailure;
    }
    if (edit.Target) {
        // Keep the target's data in the header; only the ID list and LinkInfo go.
        const lnk::TShellLinkFile &f = *written->Result.Value;
        // The empty target would otherwise bring its own blank attributes, times and size; they
        // are taken from the file just written.
        edit.Target->FileAttributes = f.FileAttributes;
        edit.Target->CreationTime = f.CreationTime;
        edit.Target->AccessTime = f.AccessTime;
        edit.Target->WriteTime = f.WriteTime;
        edit.Target->FileSize = f.FileSize;
        // Once the other parts are dropped, the relative path has to lead to the target, so a link
        // without one is not kept. The check comes before the edit, and the file saved a moment
        // ago is deleted.
        if (!f.Strings.RelativePath) {
            PrintError(QStringLiteral("cannot save %1 with --relative: the target is not on the link's volume")
                           .arg(linkLinux));
            kernel::DeleteFileW(*link);
            return ExitFailure;
        }
    }
    // Quiet, because the changes made here belong to creating the link and are no news to the
    // user; errors are still printed.
    return WriteEdit(*written, edit, true);
}

}  // namespace cli
