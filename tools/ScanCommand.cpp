// scan: an inventory of every shortcut below some folders, streamed so that its
// memory does not grow with the number of files.

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/lnk/LnkFormat.h"
#include "tools/Commands.h"
#include "tools/LnkCli.h"

namespace cli {

namespace {

// Walks the given folders and writes one record per shortcut as text, a JSON array or CSV. Scan
// checks the options, writes the opening and hands ForEachLinkFile a callback. For a path, that
// callback has Inventory load the file and fill a TRow, Render turn the row into a string, and
// WriteOut send it. A shortcut that cannot be loaded becomes a row with its error. The flag first,
// shared by the callback and the closing step, places the JSON commas and line breaks.
enum class TFormat { Text, Json, Csv };

// An empty string means the value is absent or unknown; Render writes it as null in JSON, except
// for the file name.
struct TRow {
    QString File;
    QString Error;
    QString TargetFormat, TargetWindows, TargetLinux, TargetState;
    QString Arguments, WorkingDir;
    QString MachineID, DroidNode;
    QString VolumeSerial, VolumeLabel, DriveType;
    QString TargetCreated, TargetModified, TargetAccessed;
    QString LinkCreated, LinkModified, LinkAccessed;
};

// Must match Cells in order and number: Render takes the JSON key for cell i from Columns[i], and
// the CSV header comes from here while the rows come from Cells.
const char *const Columns[] = {"file",         "error",          "target_format",   "target_windows",
                               "target_linux", "target_state",   "arguments",       "working_dir",
                               "machine_id",   "droid_node",     "volume_serial",   "volume_label",
                               "drive_type",   "target_created", "target_modified", "target_accessed",
                               "link_created", "link_modified",  "link_accessed"};

// The pointers reach into r, so the row must outlive the vector.
std::vector<const QString *> Cells(const TRow &r)
{
    return {&r.File,           &r.Error,       &r.TargetFormat, &r.TargetWindows, &r.TargetLinux,
            &r.TargetState,    &r.Arguments,   &r.WorkingDir,   &r.MachineID,     &r.DroidNode,
            &r.VolumeSerial,   &r.VolumeLabel, &r.DriveType,    &r.TargetCreated, &r.TargetModified,
            &r.TargetAccessed, &r.LinkCreated, &r.LinkModified, &r.LinkAccessed};
}

// Zero marks a time that is not set, so it gives an empty cell instead of a date in 1601.
QString Time(std::uint64_t fileTime)
{
    return fileTime ? QString::fromStdString(lnk::FileTimeToIso8601(fileTime)) : QString();
}

QString UnixTime(std::int64_t seconds, std::uint32_t nanoseconds)
{
    return Time(kernel::FileTimeFromUnix(seconds, nanoseconds));
}

// The node of a time-based (version 1) GUID: for droids the MAC address of the
// machine that made it.
QString Node(const lnk::TGuid &guid)
{
    // The GUID's third field is stored little-endian, so its high byte, with the version in the
    // top four bits, is byte 7: 0x11 gives 1 and goes on, 0x4a gives 4, a random GUID without a
    // machine address, and the cell stays empty.
    if ((guid[7] >> 4) != 1)
        return {};
    return QStringLiteral("%1:%2:%3:%4:%5:%6")
        .arg(guid[10], 2, 16, QChar('0'))
        .arg(guid[11], 2, 16, QChar('0'))
        .arg(guid[12], 2, 16, QChar('0'))
        .arg(guid[13], 2, 16, QChar('0'))
        .arg(guid[14], 2, 16, QChar('0'))
        .arg(guid[15], 2, 16, QChar('0'));
}

QString DriveTypeName(std::uint32_t type)
{
    // Indexed by the Windows drive type: 3 gives fixed, while 7 and above lie past the table and
    // appear as the number.
    static const char *const names[] = {"unknown", "no-root-dir", "removable", "fixed", "remote", "cdrom", "ramdisk"};
    return type < std::size(names) ? QString::fromLatin1(names[type]) : QString::number(type);
}

void LinkTimes(const QString &path, TRow &row)
{
    struct statx sx = {};
    // Flags 0 follow a symbolic link, so the times are those of the file it leads to. On failure
    // the three cells stay empty and the row goes on.
    if (::statx(AT_FDCWD, kernel::LinuxPathToBytes(path).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return;
    // Not every file system records a creation time; the mask bit tells whether the field was
    // filled in.
    if (sx.stx_mask & STATX_BTIME)
        row.LinkCreated = UnixTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    row.LinkModified = UnixTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    row.LinkAccessed = UnixTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
}

TRow Inventory(const QString &path, std::uint32_t codePage)
{
    TRow row;
    row.File = path;
    // Comes before LoadLink because reading the file can move its access time.
    LinkTimes(path, row);
    QString error;
    const std::optional<TLoadedLink> link = LoadLink(path, codePage, error);
    if (!link) {
        // The reader's reason, without the file name the row already has.
        row.Error = error.startsWith(path + ": ") ? error.mid(path.size() + 2) : error;
        return row;
    }
    const lnk::TShellLinkFile &file = *link->Result.Value;
    lnk::TDumpContext context;
    context.IDListPath = IDListPathOf(file);
    const lnk::TWindowsReading windows = WindowsReadingOf(*link, context);
    // The format's reading: the ID list, else LinkInfo, else the environment block.
    if (context.IDListPath)
        row.TargetFormat = FromU16(*context.IDListPath);
    else if (file.LinkInfo)
        row.TargetFormat = FromU16(lnk::LocalPath(*file.LinkInfo).empty() ? lnk::NetworkPath(*file.LinkInfo)
                                                                          : lnk::LocalPath(*file.LinkInfo));
    row.TargetWindows = FromU16(windows.ExpandedTarget);
    if (windows.TargetLinuxPath)
        row.TargetLinux = FromU16(*windows.TargetLinuxPath);
    // The order matters: a shell item such as ::{GUID} is no file path and must be sorted out
    // before the test for a Linux path. A path without one is unreachable; a path that has one but
    // names neither file nor folder is broken.
    if (row.TargetWindows.isEmpty())
        row.TargetState = "none";
    else if (row.TargetWindows.startsWith("::"))
        row.TargetState = "virtual";
    else if (!windows.TargetLinuxPath)
        row.TargetState = "unreachable";
    else
        row.TargetState = kernel::FileExists(row.TargetWindows) || kernel::DirectoryExists(row.TargetWindows)
                              ? "exists"
                              : "broken";
    // Strings follows the order of the format's string section: name 0, relative path 1, working
    // folder 2, arguments 3.
    if (windows.Strings[3])
        row.Arguments = FromU16(windows.Strings[3]->Text);
    if (windows.Strings[2])
        row.WorkingDir = FromU16(windows.Strings[2]->Text);
    for (const lnk::TExtraBlock &block : file.ExtraBlocks) {
        if (const auto *tracker = std::get_if<lnk::TTrackerBlock>(&block)) {
            row.MachineID = FromU16(tracker->MachineID.Text);
            row.DroidNode = Node(tracker->DroidFile);
        }
    }
    // Volume data wins when LinkInfo has both parts; a link with network data alone gets remote
    // and no serial or label.
    if (file.LinkInfo && file.LinkInfo->Volume) {
        const lnk::TVolumeID &v = *file.LinkInfo->Volume;
        // Padded to eight hex digits: 0x1a2b becomes 00001a2b.
        row.VolumeSerial = QStringLiteral("%1").arg(v.DriveSerialNumber, 8, 16, QChar('0'));
        row.VolumeLabel = FromU16(v.VolumeLabelUnicode ? *v.VolumeLabelUnicode : v.VolumeLabel.Text);
        row.DriveType = DriveTypeName(v.DriveType);
    } else if (file.LinkInfo && file.LinkInfo->Network) {
        row.DriveType = DriveTypeName(lnk::DriveType::Remote);
    }
    row.TargetCreated = Time(file.CreationTime);
    row.TargetModified = Time(file.WriteTime);
    row.TargetAccessed = Time(file.AccessTime);
    return row;
}

// A CSV cell: quoted when it holds a separator, a quote or a line break. A cell a
// spreadsheet would take as a formula gets a leading apostrophe.
std::string CsvCell(const QString &value)
{
    QString v = value;
    // The apostrophe goes in before quoting so that it ends up inside the quotes: =A,B becomes
    // "'=A,B". Ordinary arguments such as -silent get it too, so a program reading the CSV must
    // expect it.
    if (!v.isEmpty() && QStringLiteral("=+-@\t\r").contains(v[0]))
        v.prepend('\'');
    if (v.contains(',') || v.contains('"') || v.contains('\n') || v.contains('\r')) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // as well: a"b gives "a""b".
        v.replace("\"", "\"\"");
        v = '"' + v + '"';
    }
    return v.toStdString();
}

// Text for a terminal: control characters escaped as in every other message of the tool.
std::string Printable(const QString &value)
{
    return EscapeControls(value).toStdString();
}

std::string Render(const TRow &row, TFormat format, bool first)
{
    const auto cells = Cells(row);
    std::string out;
    switch (format) {
    case TFormat::Csv:
        for (std::size_t i = 0; i < cells.size(); ++i)
            out += (i ? "," : "") + CsvCell(*cells[i]);
        return out + "\r\n";
    case TFormat::Json:
        // The separator leads the object, since a row cannot know whether another will follow.
        out = first ? "  {" : ",\n  {";
        for (std::size_t i = 0; i < cells.size(); ++i)
            out += std::string(i ? ", " : "") + "\"" + Columns[i]
                   + "\": " + (cells[i]->isEmpty() && i != 0 ? std::string("null") : lnk::JsonQuote(ToU16(*cells[i])));
        return out + "}";
    default:
        if (!row.Error.isEmpty())
            return Printable(row.File) + ": error: " + Printable(row.Error) + "\n";
        return Printable(row.File) + ": " + Printable(row.TargetState) + " " + Printable(row.TargetWindows)
               + (row.Arguments.isEmpty() ? "" : " " + Printable(row.Arguments)) + "\n";
    }
}

// Shows the count on standard error while it is a terminal.
class TProgress {
public:
    TProgress() : FShow(::isatty(STDERR_FILENO) == 1) {}
    ~TProgress()
    {
        // Carriage return and the erase sequence clear the count line, on whichever return Scan
        // takes once progress exists.
        if (FShow && FCount > 0)
            std::fputs("\r\033[K", stderr);
    }
    void Step()
    {
        ++FCount;
        if (FShow && FCount % 250 == 0)
            std::fprintf(stderr, "\rscanned %zu shortcuts", FCount);
    }

private:
    bool FShow;
    std::size_t FCount = 0;
};

}  // namespace

int Scan(const std::vector<const char *> &args)
{
    TArguments parsed;
    if (const auto usage = ParseArguments(args, {"--codepage"}, {"--recursive", "--json", "--csv"}, parsed))
        return UsageError(*usage);
    if (parsed.Positional.empty())
        return UsageError(QStringLiteral("scan takes one or more DIR"));
    if (parsed.Has("--json") && parsed.Has("--csv"))
        return UsageError(QStringLiteral("--json and --csv exclude each other"));
    std::uint32_t codePage = 0;
    if (const auto usage = ParseCodePage(parsed, codePage))
        return UsageError(*usage);
    const TFormat format = parsed.Has("--json") ? TFormat::Json : parsed.Has("--csv") ? TFormat::Csv : TFormat::Text;
    const bool recursive = parsed.Has("--recursive");

    // Handed to ForEachLinkFile and read last, so the JSON array is closed even when it comes back
    // true.
    bool failed = false;
    bool first = true;
    TProgress progress;
    if (format == TFormat::Csv) {
        std::string header;
        for (std::size_t i = 0; i < std::size(Columns); ++i)
            header += std::string(i ? "," : "") + Columns[i];
        if (!WriteOut(header + "\r\n"))
            return ExitFailure;
    }
    if (format == TFormat::Json && !WriteOut("[\n"))
        return ExitFailure;
    auto emitRow = [&](const TRow &row) {
        progress.Step();
        const bool ok = WriteOut(Render(row, format, first));
        first = false;
        return ok;
    };
    const bool written = ForEachLinkFile(
        parsed.Positional, recursive, [&](const QString &path) { return emitRow(Inventory(path, codePage)); }, failed);
    if (!written)
        return ExitFailure;
    // Without rows the closing bracket follows the opening line directly; after rows, the last
    // object still lacks its line break, so one comes first.
    if (format == TFormat::Json && !WriteOut(first ? "]\n" : "\n]\n"))
        return ExitFailure;
    return failed ? ExitFailure : ExitOk;
}

}  // namespace cli
