// veltrane-lnk: creates, shows and edits shortcut files the way Windows reads them,
// for scripts.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/shell/ComRuntime.h"
#include "tools/Commands.h"
#include "tools/LnkCli.h"

namespace cli {

// Front end of the command-line tool: main maps the first argument to one of seven command
// functions, starts COM and passes on the remaining arguments. The function's return value becomes
// the exit status. Help requests and unknown commands are answered before TComScope is built, so
// they work even where COM cannot start. TComScope then stays alive around the command and shuts
// COM down after it has returned. The usage text contains percent signs, as in %ProgramFiles%, so
// it must go out through fputs and not serve as a printf format.
const char UsageText[] = "Usage:\n"
                         "  veltrane-lnk create LINK TARGET [FIELD OPTIONS] [--env] [--relative] [--app-id ID]\n"
                         "  veltrane-lnk edit LINK FIELD OPTIONS [--codepage N]\n"
                         "  veltrane-lnk show LINK [--json] [--codepage N]\n"
                         "  veltrane-lnk check LINK... [--json] [--codepage N]\n"
                         "  veltrane-lnk scan DIR... [--recursive] [--json|--csv] [--codepage N]\n"
                         "  veltrane-lnk retarget DIR... --from PREFIX --to PREFIX [--dry-run] [--recursive]\n"
                         "  veltrane-lnk desktop LINK [--prefix WINEPREFIX] [--output FILE] [--codepage N]\n"
                         "  veltrane-lnk --help\n"
                         "\n"
                         "Field options:\n"
                         "  --target PATH          the target (edit; create takes it as TARGET)\n"
                         "  --args TEXT            command-line arguments\n"
                         "  --workdir DIR          working folder\n"
                         "  --description TEXT     comment\n"
                         "  --icon FILE,INDEX      icon file and index (the index follows the last comma)\n"
                         "  --show normal|min|max  window state\n"
                         "  --hotkey KEYS          Ctrl+Alt+X, Ctrl+Shift+F5, ... or none\n"
                         "  --runas on|off         run as administrator\n"
                         "An empty TEXT or DIR removes the field.\n"
                         "\n"
                         "create  writes the shortcut file LINK (a Linux path) pointing at TARGET. TARGET,\n"
                         "        DIR and FILE are Windows paths (C:\\..., \\\\server\\share\\...) or Linux\n"
                         "        paths beginning with \"/\", translated through the drive map. The icon is\n"
                         "        icon 0 of TARGET unless --icon says otherwise. An existing LINK is replaced.\n"
                         "        --env: TARGET holds environment variables (%ProgramFiles%\\...) and is kept\n"
                         "        so in an environment-variable block. --relative: only the relative path\n"
                         "        names the target, so that the link moves with it. --app-id: the\n"
                         "        AppUserModelID in a property store.\n"
                         "edit    changes the given fields of LINK in place and prints each change. Every\n"
                         "        other part of the file stays byte for byte; a change that cannot be\n"
                         "        written so is refused with the reason and nothing is written. A new\n"
                         "        --target replaces the ID list and LinkInfo and drops the blocks that\n"
                         "        described the old target (tracker, known and special folder).\n"
                         "show    prints every field of the shortcut file LINK, as labelled text or, with\n"
                         "        --json, as one JSON object (docs/veltrane-lnk-show.schema.json), then\n"
                         "        Windows' own reading: its strings (at most 260 characters of the name,\n"
                         "        relative path and working folder), the command line it would run, and a\n"
                         "        warning for each difference and for hidden or padded arguments.\n"
                         "        8-bit strings are read in the code page --codepage N names (437, 850,\n"
                         "        852, 866, 874, 1250-1258); without it, in the one that decodes them to\n"
                         "        the Unicode copies the file holds, and the reason is shown.\n"
                         "check   tells whether Windows will resolve each LINK and whether its target\n"
                         "        exists here (through the drive map and the mounted SMB shares): one\n"
                         "        line \"LINK: SEVERITY CODE: message\" per finding (note, warning, error),\n"
                         "        or with --json an array of {File, Findings: [{Severity, Code, Message}]}.\n"
                         "        Codes: unreadable, damaged, no-target, relative-only, idlist-unresolved,\n"
                         "        idlist-user-relative, idlist-linkinfo-differ, unicode-path-missing,\n"
                         "        env-block-missing, env-flag-without-block, env-block-ignored,\n"
                         "        unc-not-network, unknown-flags, unknown-block, the warnings of show's\n"
                         "        Windows reading (string-cut, hidden-arguments, ...), virtual-target,\n"
                         "        target-unreachable, target-missing, target-exists.\n"
                         "scan    lists every .lnk file in each DIR (and below, with --recursive), one\n"
                         "        at a time as it is read: file, error (a damaged file is listed with\n"
                         "        the reader's reason, and the scan goes on), the target in the format's\n"
                         "        and in Windows' reading, its Linux path and state (exists, broken,\n"
                         "        unreachable, virtual, none), arguments, working folder, the tracker's\n"
                         "        machine id and the MAC node of its droid, volume serial, label and\n"
                         "        drive type, the target's three times and the link file's. Text (one\n"
                         "        line per file), a JSON array of objects, or CSV with a header line\n"
                         "        (a cell that begins with = + - @ gets a leading ' for spreadsheets).\n"
                         "        A count of the files read shows on standard error when it is a terminal.\n"
                         "retarget  rewrites, in every .lnk file of each DIR (and below, with\n"
                         "        --recursive), each path that starts with the Windows path PREFIX given\n"
                         "        to --from (ignoring case, ending at a name's end): LinkInfo's local and\n"
                         "        network paths, the ID list (the prefix's items replaced, the items below\n"
                         "        kept), the relative path, working folder, icon location and the\n"
                         "        environment blocks. Everything else stays byte for byte; each file is\n"
                         "        replaced atomically. Prints \"LINK: FIELD: \"old\" -> \"new\"\" per change and\n"
                         "        a count; --dry-run prints the same and writes nothing.\n"
                         "desktop writes a freedesktop launcher for LINK, a shortcut in the Wine prefix\n"
                         "        given (default $WINEPREFIX, else ~/.wine), to FILE or to\n"
                         "        $XDG_DATA_HOME/applications/wine-NAME.desktop, and prints its path:\n"
                         "        Name from the file, Exec starting the target with its arguments in\n"
                         "        the prefix through wine, Path the working folder, Icon the link's icon\n"
                         "        (or the target's) taken out with icoutils' wrestool and icotool.\n"
                         "\n"
                         "Paths of links and folders are Linux paths; messages go to standard error as\n"
                         "\"veltrane-lnk: ...\", naming the file first. COMMAND --help prints this text.\n"
                         "\n"
                         "Exit status, every command: 0 done, 1 failed (the reason is on standard error;\n"
                         "scan and retarget go on with the other files first), 2 usage error (with this\n"
                         "text). check: 0 nothing worse than notes, 3 warnings, 4 errors. A damaged file\n"
                         "is a finding of check and a row of scan, not a failure.\n";

}  // namespace cli

namespace {

// Initialises COM on the main thread for as long as it lives.
class TComScope {
public:
    // A constructor has no return value, so the outcome is kept for main to look at and for the
    // destructor to decide by.
    TComScope() : FResult(CoInitialize()) {}
    ~TComScope()
    {
        // A successful CoInitialize needs one matching CoUninitialize, a failed one none. S_FALSE,
        // value 1, means COM was already up on this thread and still counts as success; an error
        // such as 0x80010106 is negative as an HRESULT and skips the call.
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    HRESULT Result() const { return FResult; }

private:
    // Set once and not changed. A copy of the object would carry the same success and shut COM
    // down a second time, so keep to one instance per initialisation.
    HRESULT FResult;
};

}  // namespace

int main(int argc, char **argv)
{
    using namespace cli;
    // argc counts the program name, so 1 means no command was given. The check also guards argv[1]
    // and the range from argv + 2 below, which would start past its end.
    if (argc < 2)
        return UsageError(QStringLiteral("a command is needed"));
    const std::string command = argv[1];
    // The word help and -h count here alone; after a command they are handed on as ordinary
    // arguments.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(UsageText, stdout);
        return ExitOk;
    }
    // Copies the pointers and not the text, which lives in argv until the process ends. For
    // veltrane-lnk scan /a --json, argc is 4 and args holds /a and --json.
    const std::vector<const char *> args(argv + 2, argv + argc);
    // Looks through the arguments before the command name is checked, so --help wins over mistakes
    // elsewhere on the line, and even an unknown command with --help prints the text and returns
    // 0. The value of another option is not told apart here: create L T --args --help prints the
    // help too.
    for (const char *arg : args) {
        // After -- the arguments are left for the command to read, so show -- --help does not
        // print this text.
        if (std::string(arg) == "--")
            break;
        if (std::string(arg) == "--help") {
            std::fputs(UsageText, stdout);
            return ExitOk;
        }
    }
    // The commands share this signature, so a single call at the end serves them. The pointer
    // cannot be null there: the chain below either sets it or returns from main.
    int (*run)(const std::vector<const char *> &) = nullptr;
    // Names match exactly, case included. A new command needs a branch here, a function of run's
    // type and its lines in UsageText.
    if (command == "create")
        run = Create;
    else if (command == "desktop")
        run = Desktop;
    else if (command == "edit")
        run = Edit;
    else if (command == "check")
        run = CheckLinks;
    else if (command == "retarget")
        run = Retarget;
    else if (command == "scan")
        run = Scan;
    else if (command == "show")
        run = Show;
    else
        return UsageError(QStringLiteral("unknown command %1").arg(QString::fromUtf8(command.c_str())));

    // Needs a name: an unnamed temporary would be destroyed at the end of the statement, and COM
    // would be shut down with it. As a local of main it goes after the command's own local
    // objects, which could still hold COM interfaces.
    const TComScope com;
    // FAILED tests the sign, so S_FALSE passes here just as it does in the destructor. The return
    // below still runs that destructor, which then skips CoUninitialize.
    if (FAILED(com.Result())) {
        PrintError(QStringLiteral("cannot initialise COM: %1").arg(Reason(com.Result())));
        return ExitFailure;
    }
    // The status is worked out before com is destroyed. It passes unchanged, which lets check
    // report 3 for warnings and 4 for errors beside the usual 0, 1 and 2.
    return run(args);
}
