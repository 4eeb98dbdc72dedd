// retarget: moves every path of the shortcuts below some folders from one prefix to
// another (a file server or a drive letter that moved), changing nothing else.

#include <QStringList>

#include "platform/bytes/CodePage.h"
#include "platform/lnk/LnkCodePages.h"
#include "platform/lnk/LnkEdit.h"
#include "platform/shell/ShlObj.h"
#include "tools/Commands.h"
#include "tools/LnkCli.h"

namespace cli {

namespace {

// Windows compares paths ignoring case; the prefix must end at a name's end.
std::optional<QString> Moved(const QString &path, const QString &from, const QString &to)
{
    if (!path.startsWith(from, Qt::CaseInsensitive))
        return std::nullopt;
    // With from "C:\Old", the path "C:\Old\a" is moved but "C:\OldStuff" is not, since the
    // character after the prefix is "S". A prefix that ends in a backslash already stops at a
    // name's end.
    if (path.size() > from.size() && !from.endsWith('\\') && path[from.size()] != '\\')
        return std::nullopt;
    // The prefix is written as `to` spells it, and the rest of the path keeps its own case.
    return to + path.mid(from.size());
}

QString Trimmed(QString path)
{
    // "C:\Old\" becomes "C:\Old", but "C:\" keeps its backslash, because "C:" alone does not name
    // the root.
    while (path.endsWith('\\') && !(path.size() == 3 && path[1] == ':'))
        path.chop(1);
    return path;
}

// The outcome for one file: an edit with its description, or why it is refused.
struct TPlan {
    lnk::TLinkEdit Edit;
    // Retarget takes an empty list to mean that nothing changes, so each edit made to the plan
    // needs a line here.
    QStringList Lines;  // "FIELD: old -> new"
    QString Refused;
};

void Note(TPlan &plan, const char *field, const QString &before, const QString &after)
{
    plan.Lines << QStringLiteral("%1: \"%2\" -> \"%3\"").arg(QLatin1String(field), before, after);
}

// The new LinkInfo, when one of its paths lies under the prefix.
void PlanLinkInfo(const lnk::TLinkInfo &info, const QString &from, const QString &to, const lnk::ICodePage &cp,
                  TPlan &plan)
{
    lnk::TLinkInfo out = info;
    bool changed = false;
    // The Unicode form is preferred where the file has one, since the code page text may have lost
    // characters.
    const QString suffix = FromU16(info.CommonPathSuffixUnicode.value_or(info.CommonPathSuffix.Text));
    auto setText = [&](lnk::TStoredText &text, std::optional<std::u16string> &unicode, const QString &value) {
        // Replaces the stored text as a whole. The Unicode field is rewritten if it was there, so
        // that the two cannot disagree, and added when the code page cannot hold the new value.
        text = {ToU16(value), {}};
        if (unicode || !cp.Encode(ToU16(value)))
            unicode = ToU16(value);
    };
    if (info.Volume) {
        const QString base = FromU16(info.LocalBasePathUnicode.value_or(info.LocalBasePath.Text));
        // The prefix is compared with base and suffix joined, as it may reach past the base. With
        // base "C:\" and suffix "Old\a.txt", the prefix "C:\Old" is found only in the whole path.
        if (const auto moved = Moved(base + suffix, from, to)) {
            // This branch describes a file on a volume, and a server path does not fit there.
            if (moved->startsWith("\\\\")) {
                plan.Refused = QStringLiteral("the local path would become a network path; use edit --target");
                return;
            }
            Note(plan, "LinkInfo LocalBasePath", base + suffix, *moved);
            // The suffix stays when the new path still ends with it.
            const bool keepSuffix = !suffix.isEmpty() && moved->endsWith(suffix, Qt::CaseSensitive)
                                    && moved->size() > suffix.size();
            setText(out.LocalBasePath, out.LocalBasePathUnicode,
                    keepSuffix ? moved->left(moved->size() - suffix.size()) : *moved);
            if (!keepSuffix && !suffix.isEmpty())
                setText(out.CommonPathSuffix, out.CommonPathSuffixUnicode, QString());
            changed = true;
        }
    }
    // Looked at only when the local path did not move. Both share one suffix, and a second change
    // could overwrite the first.
    if (info.Network && !changed) {
        const QString net = FromU16(info.Network->NetNameUnicode.value_or(info.Network->NetName.Text));
        const QString full = suffix.isEmpty() ? net : net + "\\" + suffix;
        if (const auto moved = Moved(full, from, to)) {
            // Dropping the two leading backslashes leaves server, share and then folders:
            // "\\srv2\pub\dir\a" gives "srv2", "pub", "dir", "a". The first two make the net name
            // and the others, "dir\a", the suffix. A result without both server and share is
            // refused.
            const QStringList parts = moved->mid(2).split('\\');
            if (!moved->startsWith("\\\\") || parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty()) {
                plan.Refused = QStringLiteral("the network path would become a local path; use edit --target");
                return;
            }
            const QString newNet = "\\\\" + parts[0] + "\\" + parts[1];
            const QString newSuffix = parts.mid(2).join('\\');
            Note(plan, "LinkInfo NetName", full, *moved);
            setText(out.Network->NetName, out.Network->NetNameUnicode, newNet);
            if (newSuffix != suffix)
                setText(out.CommonPathSuffix, out.CommonPathSuffixUnicode, newSuffix);
            changed = true;
        }
    }
    if (changed)
        plan.Edit.LinkInfo = out;
}

// The new ID list: the items of the old prefix replaced by those of the new one, the
// items below kept.
void PlanIDList(const lnk::TShellLinkFile &file, const lnk::TDumpContext &context, const QString &from,
                const QString &to, TPlan &plan)
{
    // Needs a context filled by ResolveContext; a list that did not resolve to a path is left
    // alone.
    if (!file.IDList || !context.IDListPath)
        return;
    const QString path = FromU16(*context.IDListPath);
    const std::optional<QString> moved = Moved(path, from, to);
    if (!moved)
        return;
    const auto items = lnk::SplitIDList(*file.IDList);
    if (!items)
        return;
    // The number of leading items that make up the old prefix, taken from the last item whose path
    // equals it. For "C:\Old" and item paths of a virtual folder, "C:\", "C:\Old" and
    // "C:\Old\a.txt", the third matches, so this is 3 and only the fourth item is kept.
    std::optional<std::size_t> prefixItems;
    for (std::size_t i = 0; i < context.IDListItemPaths.size(); ++i) {
        if (context.IDListItemPaths[i]
            && Trimmed(FromU16(*context.IDListItemPaths[i])).compare(Trimmed(from), Qt::CaseInsensitive) == 0)
            prefixItems = i + 1;
    }
    // The new prefix is a folder with the old items below it; a list made for a name
    // inside it, without that name, says so even when the folder does not exist here.
    const QString folder = Trimmed(to);
    // The "x" is a placeholder name: "D:\New" gives "D:\New\x" and "D:\" gives "D:\x". When no
    // item stands for the prefix, the list is made for the whole moved path and none of the old
    // items are reused.
    const QString madeFrom = prefixItems ? folder + (folder.endsWith('\\') ? "x" : "\\x") : *moved;
    const TIDListPtr pidl(SHSimpleIDListFromPath(madeFrom));
    if (!pidl) {
        plan.Refused = QStringLiteral("no ID list can be made for \"%1\"").arg(madeFrom);
        return;
    }
    // Takes the placeholder off again, leaving the items of the new folder.
    if (prefixItems)
        ILRemoveLastID(pidl.get());
    const auto made = ILBytes(pidl.get());
    // The two zero bytes that end the list must go before items are added, as a reader would stop
    // at them; they are put back after the last item.
    std::vector<std::uint8_t> list(made.begin(), made.end() - 2);  // without its terminator
    if (prefixItems) {
        for (std::size_t i = *prefixItems; i < items->size(); ++i)
            list.insert(list.end(), (*items)[i].begin(), (*items)[i].end());
    }
    list.insert(list.end(), {0, 0});
    plan.Edit.IDList = list;
    Note(plan, "LinkTargetIDList", path, *moved);

    // Known and special folder blocks locate a folder of the old path (Windows would
    // rebuild the old target from them), and the Vista list is another list of it.
    for (std::size_t i = 0; i < file.ExtraBlocks.size(); ++i) {
        const lnk::TExtraBlock &block = file.ExtraBlocks[i];
        if (std::holds_alternative<lnk::TKnownFolderBlock>(block)
            || std::holds_alternative<lnk::TSpecialFolderBlock>(block)
            || std::holds_alternative<lnk::TVistaIDListBlock>(block)) {
            // The index is the block's place in the file as loaded, and an empty value removes it.
            // PlanBuffers adds entries to the same list but for other block types, so no block
            // gets two.
            plan.Edit.Blocks.emplace_back(i, std::nullopt);
            plan.Lines << QStringLiteral("%1 block: removed, it located the old path")
                              .arg(QString::fromStdString(lnk::ExtraBlockName(block)));
        }
    }
}

void PlanBuffers(const lnk::TShellLinkFile &file, const QString &from, const QString &to, TPlan &plan)
{
    for (std::size_t i = 0; i < file.ExtraBlocks.size(); ++i) {
        // The block is taken by value: the loaded file stays as it was, and whatever else the
        // block holds goes into the edit unchanged.
        auto retarget = [&](auto block, const char *field) {
            const QString text = FromU16(block.Unicode.Text.empty() ? block.Ansi.Text : block.Unicode.Text);
            const std::optional<QString> moved = Moved(text, from, to);
            if (!moved)
                return;
            // The block has room for 260 characters including the terminator, so 259 is the
            // longest text that fits; a longer one is refused rather than cut.
            if (moved->size() >= 260) {
                plan.Refused = QStringLiteral("%1 would be longer than its 259 characters").arg(QLatin1String(field));
                return;
            }
            Note(plan, field, text, *moved);
            // Both forms get the new text, whichever of them was read, so neither is left naming
            // the old place.
            block.Unicode = {ToU16(*moved), {}};
            block.Ansi = {ToU16(*moved), {}};
            plan.Edit.Blocks.emplace_back(i, block);
        };
        if (const auto *env = std::get_if<lnk::TEnvironmentBlock>(&file.ExtraBlocks[i]))
            retarget(*env, "EnvironmentVariables");
        else if (const auto *icon = std::get_if<lnk::TIconEnvironmentBlock>(&file.ExtraBlocks[i]))
            retarget(*icon, "IconEnvironment");
    }
}

// Works out every change to one file without writing anything. A refusal does not stop the later
// steps, so Edit may be incomplete; Refused must be checked before it is used.
TPlan Plan(const TLoadedLink &link, const QString &from, const QString &to)
{
    TPlan plan;
    const lnk::TShellLinkFile &file = *link.Result.Value;
    const lnk::ICodePage &cp = *lnk::CodePageByNumber(link.CodePage);
    if (file.LinkInfo)
        PlanLinkInfo(*file.LinkInfo, from, to, cp, plan);
    lnk::TDumpContext context;
    // Asked even when only strings will change, because PlanIDList needs the paths of the items
    // and they are not stored in the file.
    ResolveContext(link, context);
    PlanIDList(file, context, from, to, plan);
    // The numbers are positions in `values` and in Edit.Strings alike. Positions 0 and 3, the name
    // and the arguments, are left out because they are free text rather than a path.
    const std::array<std::pair<std::size_t, const char *>, 3> strings = {
        {{1, "RELATIVE_PATH"}, {2, "WORKING_DIR"}, {4, "ICON_LOCATION"}}};
    const std::array<const std::optional<std::u16string> *, 5> values = {
        &file.Strings.Name, &file.Strings.RelativePath, &file.Strings.WorkingDir, &file.Strings.Arguments,
        &file.Strings.IconLocation};
    for (const auto &[index, name] : strings) {
        if (!*values[index])
            continue;
        const QString text = FromU16(**values[index]);
        if (const auto moved = Moved(text, from, to)) {
            Note(plan, name, text, *moved);
            plan.Edit.Strings[index] = ToU16(*moved);
        }
    }
    PlanBuffers(file, from, to, plan);
    return plan;
}

}  // namespace

// Checks all options before touching a file, then loads, plans, edits and saves one shortcut at a
// time. A shortcut that fails is reported and the walk goes on; only output that cannot be written
// stops it.
int Retarget(const std::vector<const char *> &args)
{
    TArguments parsed;
    if (const auto usage = ParseArguments(args, {"--from", "--to", "--codepage"}, {"--dry-run", "--recursive"}, parsed))
        return UsageError(*usage);
    if (parsed.Positional.empty())
        return UsageError(QStringLiteral("retarget takes one or more DIR"));
    // A missing option and an empty value are treated alike; an empty prefix would match the start
    // of every path.
    const QString from = QString::fromStdString(parsed.Value("--from").value_or(""));
    const QString to = QString::fromStdString(parsed.Value("--to").value_or(""));
    if (from.isEmpty() || to.isEmpty())
        return UsageError(QStringLiteral("retarget needs --from PREFIX and --to PREFIX"));
    std::uint32_t codePage = 0;
    if (const auto usage = ParseCodePage(parsed, codePage))
        return UsageError(*usage);
    const bool dryRun = parsed.Has("--dry-run");

    bool failed = false;
    std::size_t seen = 0, changed = 0;
    const bool going = ForEachLinkFile(
        parsed.Positional, parsed.Has("--recursive"),
        [&](const QString &path) {
            ++seen;
            QString error;
            const std::optional<TLoadedLink> link = LoadLink(path, codePage, error);
            if (!link) {
                PrintError(error);
                failed = true;
                // True tells the walk to continue; the failure is remembered in `failed` for the
                // exit code.
                return true;
            }
            const TPlan plan = Plan(*link, from, to);
            if (!plan.Refused.isEmpty()) {
                PrintError(QStringLiteral("%1: not changed: %2").arg(path, plan.Refused));
                failed = true;
                return true;
            }
            if (plan.Lines.isEmpty())
                return true;
            // Runs in a dry run too, so an edit that cannot be applied is reported there just as
            // in a real run.
            const lnk::TEditResult result = lnk::ApplyEdit(link->Bytes, *link->Result.Value, plan.Edit,
                                                           lnk::CodePageByNumber(link->CodePage));
            if (!result.Ok()) {
                PrintError(QStringLiteral("%1: not changed: %2").arg(path, QString::fromStdString(result.Error)));
                failed = true;
                return true;
            }
            if (!dryRun && !ReplaceFileAtomically(path, result.Bytes, error)) {
                PrintError(QStringLiteral("cannot save %1: %2").arg(path, error));
                failed = true;
                return true;
            }
            // Reached only after a save, or where a dry run would have saved, so the count and the
            // printed lines leave out files that failed.
            ++changed;
            std::string out;
            for (const QString &line : plan.Lines)
                out += (path + ": " + line + "\n").toStdString();
            // False when standard output fails, which ends the walk before further files are
            // changed without a record.
            return WriteOut(out);
        },
        failed);
    if (!going)
        return ExitFailure;
    if (!WriteOut(
            QStringLiteral("%1 of %2 shortcuts %3\n")
                .arg(changed)
                .arg(seen)
                .arg(dryRun ? QStringLiteral("would change (dry run, nothing written)") : QStringLiteral("changed"))
                .toStdString()))
        return ExitFailure;
    // One failed file is enough for ExitFailure, even though others were changed and the summary
    // was printed.
    return failed ? ExitFailure : ExitOk;
}

}  // namespace cli
