// show: every field of a shortcut, and how Windows reads it.

#include "tools/Commands.h"
#include "tools/LnkCli.h"

namespace cli {

// Loads one shortcut and prints its stored fields together with the reading Windows makes of them.
// The context takes the loader's warnings and passes through ResolveContext before
// WindowsReadingOf uses it. The finished reading and the code page go in last, and DumpJson or
// DumpText turns file and context into the output.
int Show(const std::vector<const char *> &args)
{
    TArguments parsed;
    if (const auto usage = ParseArguments(args, {"--codepage"}, {"--json"}, parsed))
        return UsageError(*usage);
    if (parsed.Positional.size() != 1 || !*parsed.Positional[0])
        return UsageError(QStringLiteral("show takes one LINK"));
    std::uint32_t codePage = 0;
    if (const auto usage = ParseCodePage(parsed, codePage))
        return UsageError(*usage);

    QString error;
    const std::optional<TLoadedLink> link = LoadLink(AbsoluteLinuxPath(parsed.Positional[0]), codePage, error);
    if (!link) {
        PrintError(error);
        return ExitFailure;
    }
    lnk::TDumpContext context;
    context.Warnings = link->Result.Warnings;
    ResolveContext(*link, context);
    const lnk::TWindowsReading windows = WindowsReadingOf(*link, context);
    context.CodePage = link->CodePage;
    context.CodePageReason = link->CodePageReason;
    // The context holds a pointer, so windows must outlive the dump.
    context.Windows = &windows;
    const lnk::TShellLinkFile &file = *link->Result.Value;
    return WriteOut(parsed.Has("--json") ? lnk::DumpJson(file, context) : lnk::DumpText(file, context)) ? ExitOk
                                                                                                        : ExitFailure;
}

}  // namespace cli
