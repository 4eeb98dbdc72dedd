// check: will Windows resolve this shortcut, and does its target exist here?

#include <algorithm>

#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/bytes/CodePage.h"
#include "platform/lnk/LnkCodePages.h"
#include "platform/lnk/LnkFormat.h"
#include "tools/Commands.h"
#include "tools/LnkCli.h"

namespace cli {

namespace {

// The order of the enumerators is their ranking: CheckLinks picks the gravest finding with
// std::max, so they must run from mildest to worst.
enum class TSeverity { Note, Warning, Error };

// Error has no case of its own and is served by default, so an enumerator added without a case
// would also print as "error".
const char *SeverityName(TSeverity s)
{
    switch (s) {
    case TSeverity::Note:
        return "note";
    case TSeverity::Warning:
        return "warning";
    default:
        return "error";
    }
}

// One result of the check. Code is the short fixed word a script can match on, Message the
// sentence for a reader. Both strings are owned here, so findings outlive the link they were made
// from.
struct TFinding {
    TSeverity Severity;
    std::string Code;
    QString Message;
};

// Every link flag the format defines; the others are unknown.
constexpr std::uint32_t KnownLinkFlags = 0x07FFFFFF;

// Compares without regard to case or trailing backslashes, so "C:\Dir\" equals "c:\dir". Nothing
// else is normalised.
bool SamePath(const QString &a, const QString &b)
{
    QString x = a, y = b;
    // The size limit keeps a drive root whole: "C:\" has three characters and is not cut down to
    // "C:".
    while (x.endsWith('\\') && x.size() > 3)
        x.chop(1);
    while (y.endsWith('\\') && y.size() > 3)
        y.chop(1);
    return x.compare(y, Qt::CaseInsensitive) == 0;
}

// The findings for one loaded file.
std::vector<TFinding> Check(const TLoadedLink &link)
{
    std::vector<TFinding> out;
    auto add = [&](TSeverity s, const char *code, const QString &message) { out.push_back({s, code, message}); };
    // Result.Value must hold a parsed file, as it is dereferenced without a test; CheckLinks calls
    // this only after LoadLink has returned a link.
    const lnk::TShellLinkFile &file = *link.Result.Value;
    lnk::TDumpContext context;
    // This has to come before WindowsReadingOf and the reads of IDListPath below, which all work
    // from the context.
    ResolveContext(link, context);
    const lnk::TWindowsReading windows = WindowsReadingOf(link, context);
    const lnk::ICodePage &codePage = *lnk::CodePageByNumber(link.CodePage);

    // Damage noted while parsing does not end the check; what could be read is still examined
    // below.
    for (const std::string &w : link.Result.Warnings)
        add(TSeverity::Warning, "damaged", QString::fromStdString(w));

    // What names the target.
    const bool hasEnv = std::any_of(file.ExtraBlocks.begin(), file.ExtraBlocks.end(), [](const lnk::TExtraBlock &b) {
        return std::holds_alternative<lnk::TEnvironmentBlock>(b);
    });
    const bool expFlag = file.LinkFlags & lnk::LinkFlags::HasExpString;
    // For these three paths an empty string stands for "not stored", and the tests below rely on
    // that.
    const QString idPath = context.IDListPath ? FromU16(*context.IDListPath) : QString();
    const QString localPath = file.LinkInfo ? FromU16(lnk::LocalPath(*file.LinkInfo)) : QString();
    const QString netPath = file.LinkInfo ? FromU16(lnk::NetworkPath(*file.LinkInfo)) : QString();
    // An environment block counts as naming the target only when HasExpString is set too. With the
    // flag clear and no ID list or LinkInfo, the file ends up in one of the two findings here.
    if (!file.IDList && !file.LinkInfo && !(hasEnv && expFlag)) {
        if (file.Strings.RelativePath)
            add(TSeverity::Warning, "relative-only",
                QStringLiteral("only the relative path \"%1\" names the target; Windows finds it only while the "
                               "link stays beside it")
                    .arg(FromU16(*file.Strings.RelativePath)));
        else
            add(TSeverity::Error, "no-target", QStringLiteral("nothing in the file names a target"));
    }
    if (file.IDList && !context.IDListPath)
        add(TSeverity::Note, "idlist-unresolved", QStringLiteral("the ID list does not resolve to a path here"));
    // A list that starts at Computer or Network names the same place for every user;
    // one that starts at a user's folder (Desktop, Documents) names that folder of the
    // user who opens it.
    bool userRelative = false;
    // The first item may have no path; userRelative then stays false and a mismatch below is an
    // error. Upper-casing lets the comparison ignore the case of the hex digits.
    if (!context.IDListItemPaths.empty() && context.IDListItemPaths[0]) {
        const QString first = FromU16(*context.IDListItemPaths[0]).toUpper();
        userRelative = first != "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"
                       && first != "::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}"
                       && first != "::{208D2C60-3AEA-1069-A2D7-08002B30309D}" && !first.startsWith("\\\\");
    }

    // The ID list and LinkInfo must name the same target, or Windows takes one of them.
    if (!idPath.isEmpty() && !idPath.startsWith("::") && file.LinkInfo) {
        // The local path wins when both are stored; the network path is the fallback.
        QString linkInfoPath = localPath.isEmpty() ? netPath : localPath;
        if (localPath.isEmpty() && file.LinkInfo->Network && file.LinkInfo->Network->DeviceName && idPath.size() > 1
            && idPath[1] == ':') {
            // A mapped drive: the ID list names the drive letter, LinkInfo the share.
            const QString suffix = FromU16(file.LinkInfo->CommonPathSuffix.Text);
            // Rebuilds the path with its drive letter so it can be compared with the ID list:
            // device "Z:" and suffix "docs\a.txt" give "Z:\docs\a.txt". An empty suffix adds no
            // backslash.
            linkInfoPath = FromU16(file.LinkInfo->Network->DeviceName->Text) + (suffix.isEmpty() ? "" : "\\") + suffix;
        }
        // The network path is accepted as a second match, so an ID list naming the share itself
        // agrees even if linkInfoPath holds a drive-letter path. If LinkInfo yields no path, there
        // is nothing to compare.
        if (!linkInfoPath.isEmpty() && !SamePath(idPath, linkInfoPath) && !SamePath(idPath, netPath)) {
            // A user's folder can lie elsewhere for another user, so this difference is only a
            // note.
            if (userRelative)
                add(TSeverity::Note, "idlist-user-relative",
                    QStringLiteral("the ID list starts at a folder of the user and names \"%1\" here; LinkInfo "
                                   "names \"%2\"")
                        .arg(idPath, linkInfoPath));
            else
                add(TSeverity::Error, "idlist-linkinfo-differ",
                    QStringLiteral("the ID list names \"%1\", LinkInfo \"%2\"").arg(idPath, linkInfoPath));
        }
    }

    // A name the code page cannot hold needs the Unicode path.
    if (file.LinkInfo && file.LinkInfo->Volume && !file.LinkInfo->LocalBasePathUnicode) {
        // The ID list path is preferred, unless it is a virtual "::" name, which is no path to
        // encode.
        const QString name = !idPath.isEmpty() && !idPath.startsWith("::") ? idPath : localPath;
        if (!codePage.Encode(ToU16(name)))
            add(TSeverity::Error, "unicode-path-missing",
                QStringLiteral("code page %1 cannot hold \"%2\" and LinkInfo stores no Unicode path")
                    .arg(link.CodePage)
                    .arg(name));
    }

    // Environment-variable targets.
    const QString storedTarget = !localPath.isEmpty() ? localPath : idPath;
    // A single percent sign anywhere in the path is enough; no variable name is parsed.
    if (storedTarget.contains('%') && !(hasEnv && expFlag))
        add(TSeverity::Error, "env-block-missing",
            QStringLiteral("the target \"%1\" holds an environment variable but no environment-variable block")
                .arg(storedTarget));
    if (expFlag && !hasEnv)
        add(TSeverity::Warning, "env-flag-without-block",
            QStringLiteral("HasExpString is set but there is no environment-variable block"));
    if (hasEnv && !expFlag)
        add(TSeverity::Warning, "env-block-ignored",
            QStringLiteral("the environment-variable block is there but HasExpString is not set: Windows ignores it"));

    // A UNC target belongs in CommonNetworkRelativeLink.
    const QString uncCandidate = !localPath.isEmpty() ? localPath : idPath;
    // This test needs LinkInfo and the next one needs it absent, so a file gets "unc-not-network"
    // at most once.
    if (uncCandidate.startsWith("\\\\") && file.LinkInfo && !file.LinkInfo->Network)
        add(TSeverity::Warning, "unc-not-network",
            QStringLiteral("the UNC target \"%1\" is stored as a local path, not as a network link").arg(uncCandidate));
    if (idPath.startsWith("\\\\") && !file.LinkInfo)
        add(TSeverity::Warning, "unc-not-network",
            QStringLiteral("the UNC target \"%1\" has no LinkInfo network link").arg(idPath));

    // Flags and blocks this format does not define.
    if (file.LinkFlags & ~KnownLinkFlags)
        add(TSeverity::Warning, "unknown-flags",
            QStringLiteral("LinkFlags bits 0x%1 are not defined")
                .arg(file.LinkFlags & ~KnownLinkFlags, 8, 16, QChar('0')));
    for (const lnk::TExtraBlock &block : file.ExtraBlocks) {
        // Blocks are recognised by the literal name, so this text must match what ExtraBlockName
        // returns. The signature is printed as eight hex digits, padded with zeros.
        if (lnk::ExtraBlockName(block) == "Unknown")
            add(TSeverity::Note, "unknown-block",
                QStringLiteral("an ExtraData block of unknown signature 0x%1 is kept")
                    .arg(lnk::ExtraBlockSignature(block), 8, 16, QChar('0')));
    }

    // How Windows reads the strings (over-long fields, hidden text).
    for (const lnk::TWindowsFinding &w : windows.Warnings) {
        // Codes not listed here become warnings, so a new code in the Windows reading needs an
        // entry only if it should rank otherwise.
        const TSeverity s = w.Code == "string-past-end" || w.Code == "unreadable" ? TSeverity::Error
                            : w.Code == "not-expanded" || w.Code == "nul-inside"  ? TSeverity::Note
                                                                                  : TSeverity::Warning;
        add(s, w.Code.c_str(), QString::fromStdString(w.Message));
    }

    // Does the target exist here?
    const QString target = FromU16(windows.ExpandedTarget);
    // The order of this chain matters: empty and virtual targets are sorted out before the drive
    // map is asked. With a relative path stored, an empty target adds nothing here.
    if (target.isEmpty()) {
        if (!file.Strings.RelativePath)
            add(TSeverity::Note, "virtual-target", QStringLiteral("the target is no file-system path"));
    } else if (target.startsWith("::")) {
        add(TSeverity::Note, "virtual-target", QStringLiteral("the target is the virtual folder %1").arg(target));
    } else if (!windows.TargetLinuxPath) {
        // Taking the unmapped case here is what allows the branches below to dereference
        // TargetLinuxPath.
        add(TSeverity::Warning, "target-unreachable",
            QStringLiteral("no drive of the drive map and no mounted share covers \"%1\"").arg(target));
    } else if (kernel::FileExists(target) || kernel::DirectoryExists(target)) {
        add(TSeverity::Note, "target-exists",
            QStringLiteral("\"%1\" exists at %2").arg(target, FromU16(*windows.TargetLinuxPath)));
    } else {
        // Reached only when the path maps to a place on this machine but neither a file nor a
        // directory is found there.
        add(TSeverity::Error, "target-missing",
            QStringLiteral("\"%1\" does not exist (%2)").arg(target, FromU16(*windows.TargetLinuxPath)));
    }
    return out;
}

// The result brings its own quotation marks, so callers add none around it.
std::string JsonText(const QString &s)
{
    return lnk::JsonQuote(ToU16(s));
}

}  // namespace

// Checks each link in turn and returns one exit code for them all, set by the gravest finding. A
// link that cannot be loaded becomes an "unreadable" error and the rest are still checked; bad
// usage or a failed write ends the run at once.
int CheckLinks(const std::vector<const char *> &args)
{
    TArguments parsed;
    if (const auto usage = ParseArguments(args, {"--codepage"}, {"--json"}, parsed))
        return UsageError(*usage);
    if (parsed.Positional.empty())
        return UsageError(QStringLiteral("check takes one or more LINK"));
    std::uint32_t codePage = 0;
    if (const auto usage = ParseCodePage(parsed, codePage))
        return UsageError(*usage);
    const bool json = parsed.Has("--json");

    TSeverity worst = TSeverity::Note;
    bool anyFinding = false;
    // The array is opened only after the arguments have passed, so a usage error leaves no
    // half-written JSON.
    if (json && !WriteOut("[\n"))
        return ExitFailure;
    for (std::size_t i = 0; i < parsed.Positional.size(); ++i) {
        const QString path = AbsoluteLinuxPath(parsed.Positional[i]);
        QString error;
        std::vector<TFinding> findings;
        if (const std::optional<TLoadedLink> link = LoadLink(path, codePage, error))
            findings = Check(*link);
        else
            findings.push_back({TSeverity::Error, "unreadable", error});
        std::string out;
        if (json) {
            out += "  {\"File\": " + JsonText(path) + ", \"Findings\": [";
            // The comma goes before every finding but the first. Severity and Code are inserted
            // without escaping, so they must stay plain words; only the message passes through
            // JsonText.
            for (std::size_t f = 0; f < findings.size(); ++f)
                out += std::string(f ? ", " : "") + "{\"Severity\": \"" + SeverityName(findings[f].Severity)
                       + "\", \"Code\": \"" + findings[f].Code + "\", \"Message\": " + JsonText(findings[f].Message)
                       + "}";
            // With two links, the first entry ends in "]}," and the last in "]}", which keeps the
            // array valid.
            out += std::string("]}") + (i + 1 < parsed.Positional.size() ? ",\n" : "\n");
        } else {
            // simplified() folds line breaks and runs of spaces into single spaces, so each
            // message stays on one line. A link without findings prints nothing.
            for (const TFinding &f : findings)
                out += (path + ": " + SeverityName(f.Severity) + " " + QString::fromStdString(f.Code) + ": "
                        + f.Message.simplified() + "\n")
                           .toStdString();
        }
        for (const TFinding &f : findings) {
            worst = std::max(worst, f.Severity);
            anyFinding = true;
        }
        // Output goes out link by link, so earlier results are already written if a later write
        // fails.
        if (!WriteOut(out))
            return ExitFailure;
    }
    if (json && !WriteOut("]\n"))
        return ExitFailure;
    // Notes alone count as success, for example "target-exists".
    if (!anyFinding || worst == TSeverity::Note)
        return ExitOk;
    // One link with a warning and another with an error give ExitCheckError, since worst spans all
    // links.
    return worst == TSeverity::Warning ? ExitCheckWarning : ExitCheckError;
}

}  // namespace cli
