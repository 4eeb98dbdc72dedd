// The command-line companion, run as a process inside a temporary home.

#include <algorithm>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include "platform/lnk/LnkCodePages.h"
#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkLayout.h"
#include "tests/common/LnkSamples.h"
#include "tests/common/TempHome.h"

namespace {

// The outcome of one finished process. Exit stays -1 after a timeout, a failed start or a crash,
// and since the tests here expect 0 to 4, such a run can never pass as an expected result.
struct TRun {
    int Exit = -1;
    QString Out, Err;
    // Standard output before decoding. Out replaces malformed UTF-8 with U+FFFD, so a test of the
    // encoding itself has to look at these bytes.
    QByteArray RawOut;
};

// Runs the program to its end with both streams captured. The arguments go to the process as a
// list with no shell between, so quotes, blanks and newlines in them arrive unchanged. The child
// inherits this process's environment, which is how a qputenv in a test reaches the tool.
TRun RunProgram(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    TRun run;
    // False means either that 60 seconds passed or that the program could not be started; both are
    // reported as a test failure here. The second wait lets the killed process end before the
    // QProcess object goes away.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish: " << args.join(' ').toStdString();
        return run;
    }
    // exitCode() has a meaning only after a normal exit, so a crash is turned into -1 and not
    // mistaken for a status of the tool.
    run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.RawOut = process.readAllStandardOutput();
    run.Out = QString::fromUtf8(run.RawOut);
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs the companion from the folder that VELTRANE_BIN names. If the variable is unset the path
// becomes "/veltrane-lnk", the start fails, and RunProgram records that as a failure.
TRun Tool(const QStringList &args)
{
    return RunProgram(qEnvironmentVariable("VELTRANE_BIN") + "/veltrane-lnk", args);
}

// Decodes `show --json`. The checks are non-fatal because a function that returns a value cannot
// use ASSERT; after a failure the caller gets an empty object, whose lookups give empty strings
// and zeros instead of crashing.
QJsonObject ShowJson(const QString &link)
{
    const TRun run = Tool({"show", link, "--json"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.Out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << link.toStdString() << ": " << error.errorString().toStdString();
    return doc.object();
}

// An unreadable file and an empty one both come back as an empty array, so a comparison of two
// results says nothing if both files are missing.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content of the file. It returns void because ASSERT_TRUE needs that, and a
// failed open leaves only this helper: the calling test goes on. The data reaches the disk when
// `f` closes at the end of the function, before a tool run that follows.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The value lnkinfo prints for `label` ("Local path"), or empty.
QString LnkInfoField(const QString &output, const QString &label)
{
    for (const QString &line : output.split('\n')) {
        // Trimming both the line and the value drops the alignment blanks, and with them blanks at
        // the ends of the value, so this helper cannot check those.
        const QString trimmed = line.trimmed();
        // After the label only blanks and a colon may follow, so a longer label that begins with
        // the same words is not taken. The value starts after the first colon, which keeps later
        // ones: "Local path : C:\Daten" gives "C:\Daten".
        if (trimmed.startsWith(label) && trimmed.mid(label.size()).trimmed().startsWith(':'))
            return trimmed.mid(trimmed.indexOf(':') + 1).trimmed();
    }
    // No such label: the empty string differs from every value the tests look for, so a missing
    // field shows up as a failed comparison.
    return {};
}

// Adds nothing to the base fixture but a suite name of its own. The Temp member that the tests
// build their files with comes from the base.
class VeltraneLnkTest : public TempHomeTest {};

// A round trip: `create` writes the file, then three readers must agree on it, namely the JSON
// form, the text form and, where installed, lnkinfo. Blanks, quotes, umlauts and a character
// outside the BMP are in the values because each takes a different path through quoting and
// encoding.
TEST_F(VeltraneLnkTest, CreateThenShowGivesBackEveryField)
{
    // Three bytes of content, which come back below as FileSize 3 in the header.
    const QString target = Temp.MakeFile("Daten/Ziel datei.txt", "abc");
    const QString link = Temp.Desktop() + "/Ziel.lnk";
    const QString arguments = "-a \"b c\" \u00fc";
    const QString description = "Gr\u00fc\u00dfe \U0001F600";
    // One option takes its value as the next argument and another after an equals sign, so both
    // spellings are exercised in one call.
    const TRun create = Tool({"create", link, target, "--args", arguments, "--workdir", Temp.Root() + "/Daten",
                              "--description=" + description});
    ASSERT_EQ(create.Exit, 0) << create.Err.toStdString();
    EXPECT_EQ(create.Err, "");

    // The temporary root is drive C:, so "<root>/Daten/Ziel datei.txt" has to be stored as this
    // path.
    const QString windowsTarget = "C:\\Daten\\Ziel datei.txt";
    const QJsonObject root = ShowJson(link);
    EXPECT_EQ(root["Target"].toObject()["Path"].toString(), windowsTarget);
    EXPECT_EQ(root["Target"].toObject()["UncPath"].toString(), windowsTarget);
    EXPECT_EQ(root["LinkTargetIDList"].toObject()["Path"].toString(), windowsTarget);
    EXPECT_EQ(root["LinkInfo"].toObject()["LocalBasePath"].toString(), windowsTarget);
    const QJsonObject strings = root["StringData"].toObject();
    EXPECT_EQ(strings["COMMAND_LINE_ARGUMENTS"].toString(), arguments);
    EXPECT_EQ(strings["WORKING_DIR"].toString(), "C:\\Daten");
    EXPECT_EQ(strings["NAME_STRING"].toString(), description);
    // No --icon was given; the shortcut then takes its icon from the target, with index 0 in the
    // header.
    EXPECT_EQ(strings["ICON_LOCATION"].toString(), windowsTarget);
    EXPECT_EQ(root["ShellLinkHeader"].toObject()["IconIndex"].toInt(), 0);
    EXPECT_EQ(root["ShellLinkHeader"].toObject()["FileSize"].toInt(), 3);

    const TRun text = Tool({"show", link});
    ASSERT_EQ(text.Exit, 0) << text.Err.toStdString();
    EXPECT_TRUE(text.Out.contains("Target:\n  Path: \"" + windowsTarget + "\"\n")) << text.Out.toStdString();
    // The text form puts quotes around the string but leaves the quotes inside it as they are, so
    // the arguments can be pasted in unchanged.
    EXPECT_TRUE(text.Out.contains("  COMMAND_LINE_ARGUMENTS: \"" + arguments + "\"\n"));
    EXPECT_TRUE(text.Out.contains("  NAME_STRING: \"" + description + "\"\n"));

    // An outside reader sees the same target and strings.
    const QString lnkinfo = QStandardPaths::findExecutable("lnkinfo");
    // GTEST_SKIP leaves the test at once, so everything that does not need lnkinfo has to stand
    // above this point.
    if (lnkinfo.isEmpty())
        GTEST_SKIP() << "lnkinfo is not installed";
    const TRun info = RunProgram(lnkinfo, {link});
    ASSERT_EQ(info.Exit, 0) << info.Err.toStdString();
    EXPECT_EQ(LnkInfoField(info.Out, "Local path"), windowsTarget) << info.Out.toStdString();
    EXPECT_EQ(LnkInfoField(info.Out, "Working directory"), "C:\\Daten");
    EXPECT_EQ(LnkInfoField(info.Out, "Command line arguments"), arguments);
    EXPECT_EQ(LnkInfoField(info.Out, "Icon location"), windowsTarget);
}

// `create` is pointed at a path that already holds other content and must replace it without
// reading it as a shortcut. The target is a folder this time, which has to show in the stored
// attributes.
TEST_F(VeltraneLnkTest, IconChoiceAndReplacingAnExistingFile)
{
    // Only its existence matters: it is what "C:\Ordner" refers to, and the directory attribute
    // checked below depends on it.
    const QString folder = Temp.MakeDir("Ordner");
    const QString link = Temp.MakeFile("Alt.lnk", "not a shortcut at all");
    // The index follows the last comma; the file's name may hold commas itself.
    const TRun create = Tool({"create", link, "C:\\Ordner", "--icon", "C:\\Icons\\a,b.ico,-3"});
    ASSERT_EQ(create.Exit, 0) << create.Err.toStdString();
    const QJsonObject root = ShowJson(link);
    EXPECT_EQ(root["Target"].toObject()["Path"].toString(), "C:\\Ordner");
    EXPECT_EQ(root["StringData"].toObject()["ICON_LOCATION"].toString(), "C:\\Icons\\a,b.ico");
    // The sign survives: "C:\Icons\a,b.ico,-3" splits into the file "C:\Icons\a,b.ico" and the
    // index -3.
    EXPECT_EQ(root["ShellLinkHeader"].toObject()["IconIndex"].toInt(), -3);
    EXPECT_TRUE(root["ShellLinkHeader"].toObject()["FileAttributes"].toObject()["Names"].toArray().contains(
        "FILE_ATTRIBUTE_DIRECTORY"));
    // Unlike the icon, the working folder and the description get no default; when they are not
    // given the JSON shows null.
    EXPECT_TRUE(root["StringData"].toObject()["WORKING_DIR"].isNull());
    EXPECT_TRUE(root["StringData"].toObject()["NAME_STRING"].isNull());
}

// Exit status 2 is kept for calls that are wrong in themselves, apart from 1 for calls that failed
// while running. Each such call explains itself on the error stream together with the usage text,
// and leaves standard output empty for scripts that read it.
TEST_F(VeltraneLnkTest, UsageErrorsExitTwo)
{
    const QString link = Temp.Root() + "/u.lnk";
    // `link` names a file that never exists here. The rows for `show`, `edit` and `check` still
    // expect 2, not the 1 of an unreadable file, so arguments must be judged before any file is
    // opened.
    const QStringList cases[] = {
        {},
        {"frobnicate"},
        {"create"},
        {"create", link},
        {"create", link, "C:\\x", "C:\\y"},
        {"create", link, "C:\\x", "--bogus", "1"},
        {"create", link, "C:\\x", "--args"},           // value missing
        {"create", link, "C:\\x", "--icon", "a.ico"},  // index missing
        {"create", link, "C:\\x", "--icon", "a.ico,x"},
        {"create", link, "C:\\x", "--icon", ",1"},  // file missing
        {"create", "", "C:\\x"},
        {"show"},
        {"show", link, link},
        {"show", link, "--xml"},
        {"show", link, "--codepage", "65001"},  // not a single-byte code page
        {"show", link, "--json", "--json"},
        {"edit", link},  // nothing to change
        {"edit", link, "--show", "hidden"},
        {"edit", link, "--hotkey", "Ctrl+Alt+Pause"},
        {"edit", link, "--hotkey", "X"},  // Windows wants Ctrl or Alt
        {"edit", link, "--runas", "yes"},
        {"edit", link, "--icon", "a.ico"},
        {"create", link, "C:\\x", "--env"},  // --env without a variable
        {"check"},
        {"check", link, "--csv"},
        {"scan"},
        {"scan", "/tmp", "--json", "--csv"},
        {"scan", "/tmp", "--recursive=yes"},
        {"retarget", "/tmp", "--from", "C:\\"},  // --to missing
        {"retarget", "/tmp", "--from", "C:\\", "--to", "D:\\", "--to", "E:\\"},
        {"desktop"},
        {"desktop", link, link},
    };
    for (const QStringList &args : cases) {
        const TRun run = Tool(args);
        EXPECT_EQ(run.Exit, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.Err.startsWith("veltrane-lnk: ")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("Usage:")) << args.join(' ').toStdString();
        EXPECT_EQ(run.Out, "");
    }
    // Several rows are `create` calls with a good path and one bad option; none of them may leave
    // a file behind.
    EXPECT_FALSE(QFile::exists(link));

    // Help that was asked for is a success and goes to standard output, while the usage text of a
    // wrong call goes to the error stream.
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"scan", "--help"}, QStringList{"help"}}) {
        const TRun help = Tool(args);
        EXPECT_EQ(help.Exit, 0);
        EXPECT_TRUE(help.Out.startsWith("Usage:"));
        // The blanks around the name are part of the pattern: each command needs an indented usage
        // line of its own, and a mention elsewhere in the text does not count.
        for (const char *command : {"create", "edit", "show", "check", "scan", "retarget", "desktop"})
            EXPECT_TRUE(help.Out.contains(QString("  veltrane-lnk %1 ").arg(command))) << command;
        EXPECT_EQ(help.Err, "");
    }
}

// Each row is a well-formed call that cannot be carried out. It must exit with 1, name the path
// and the reason on the error stream, print nothing to standard output and create nothing.
TEST_F(VeltraneLnkTest, FailuresExitOneWithTheReason)
{
    // Without Z: only the temporary root has a Windows path.
    ASSERT_TRUE(QFile::remove(Temp.DosDevices() + "/z:"));
    const QString root = Temp.Root();
    const QString outside = "/nonexistent-veltrane-folder";
    const QString inside = root + "/x.lnk";
    // Opening a FIFO for reading blocks until somebody writes to it. A tool that simply opened
    // this one would hang until RunProgram's 60 seconds are over.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.lnk").constData(), 0600), 0);  // must not be waited on
    // Message is compared as a prefix. Rows that end in ": " leave the system's own wording open,
    // and those that end in a newline fix the whole first line. NotWritten is empty where there is
    // no output file to look for.
    struct TCase {
        QStringList Args;
        QString Message;
        QString NotWritten;
    };
    // In the row with the escape byte, the path in the message shows \x1b and \x0a as text, so a
    // file name can neither move the cursor nor break the message into two lines. The "c" after
    // \x0a already belongs to the file name.
    const TCase cases[] = {
        {{"create", root + "/nope/x.lnk", "C:\\"},
         "veltrane-lnk: cannot save " + root + "/nope/x.lnk: the folder does not exist\n",
         root + "/nope/x.lnk"},
        {{"create", outside + "/x.lnk", "C:\\"},
         "veltrane-lnk: cannot save " + outside + "/x.lnk: no drive covers this path\n",
         {}},
        {{"create", inside, outside}, "veltrane-lnk: target " + outside + ": no drive covers this path\n", inside},
        {{"create", inside, "C:\\", "--workdir", outside},
         "veltrane-lnk: working folder " + outside + ": no drive covers this path\n",
         inside},
        {{"create", inside, "\\\\"}, "veltrane-lnk: target \"\\\\\" refused: not a drive or network path\n", inside},
        {{"show", root + "/missing.lnk"}, "veltrane-lnk: cannot read " + root + "/missing.lnk: ", {}},
        {{"show", root}, "veltrane-lnk: cannot read " + root + ": it is a folder\n", {}},
        {{"show", root + "/a\x1b[2Jb\nc.lnk"}, "veltrane-lnk: cannot read " + root + "/a\\x1b[2Jb\\x0ac.lnk: ", {}},
        {{"show", root + "/pipe.lnk"}, "veltrane-lnk: cannot read " + root + "/pipe.lnk: not a regular file\n", {}},
    };
    for (const TCase &c : cases) {
        const TRun run = Tool(c.Args);
        const std::string what = c.Args.join(' ').toStdString();
        EXPECT_EQ(run.Exit, 1) << what << "\n" << run.Err.toStdString();
        EXPECT_TRUE(run.Err.startsWith(c.Message)) << what << "\n" << run.Err.toStdString();
        EXPECT_EQ(run.Out, "") << what;
        if (!c.NotWritten.isEmpty()) {
            EXPECT_FALSE(QFile::exists(c.NotWritten)) << what;
        }
    }
}

// The tool must pass on the reader's own error text. The expected message is therefore taken from
// lnk::Read on the same bytes, and a change of wording in the library does not need a change here.
TEST_F(VeltraneLnkTest, MalformedFileGivesTheReadersMessage)
{
    const QString link = Temp.Root() + "/gut.lnk";
    const QString target = Temp.MakeFile("ziel.txt", "x");
    ASSERT_EQ(Tool({"create", link, target}).Exit, 0);
    const QByteArray good = ReadAll(link);
    // Makes sure that the offsets patched below exist and that the cut at 0x4C + 6 really shortens
    // the file.
    ASSERT_GT(good.size(), 0x60);

    QByteArray badSize = good;
    // The first byte of the header size, 0x4C in a valid file. With 0x4D everything after it is
    // still intact, so only this check can refuse the file.
    badSize[0] = 0x4D;
    QByteArray badClsid = good;
    // The class identifier starts right after the four-byte size; its first byte is 0x01 in a
    // valid file.
    badClsid[4] = 0x02;
    const std::pair<const char *, QByteArray> cases[] = {
        {"ten bytes", QByteArray("0123456789")},        {"HeaderSize", badSize}, {"LinkCLSID", badClsid},
        {"cut inside the IDList", good.left(0x4C + 6)}, {"empty", QByteArray()},
    };
    const QString damaged = Temp.Root() + "/kaputt.lnk";
    for (const auto &[what, bytes] : cases) {
        // One path serves all cases, since WriteAll truncates. The cut case keeps 0x4C + 6 = 82
        // bytes: the full header, the two-byte size of the ID list and only four bytes of its
        // content.
        WriteAll(damaged, bytes);
        const auto expected = lnk::Read(
            {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())});
        ASSERT_FALSE(expected.Ok()) << what;
        const TRun run = Tool({"show", damaged, "--json"});
        EXPECT_EQ(run.Exit, 1) << what;
        // An exact match: program name, path, the reader's text and one newline, with nothing
        // added.
        EXPECT_EQ(run.Err, "veltrane-lnk: " + damaged + ": " + QString::fromStdString(expected.Error) + "\n") << what;
        EXPECT_EQ(run.Out, "") << what;
    }
}

// Compares the output for real files with a manifest that was written down separately. All samples
// get a check of form only; two are then compared value by value, and two single facts close the
// test.
TEST_F(VeltraneLnkTest, RealSamplesRenderAsTheManifestSays)
{
    const QString dir = TestDataLnkDir();
    const QList<TManifestRow> rows = ReadLnkManifest(dir);
    // With an empty manifest the loop below would check nothing and the test would pass.
    ASSERT_FALSE(rows.isEmpty());

    // Every sample renders, as valid JSON and as UTF-8 text.
    for (const TManifestRow &row : rows) {
        const QString file = dir + "/" + row["file"];
        const QJsonObject root = ShowJson(file);
        EXPECT_TRUE(root.contains("ShellLinkHeader")) << row["file"].toStdString();
        const TRun text = Tool({"show", file});
        EXPECT_EQ(text.Exit, 0) << row["file"].toStdString();
        // Decoding replaces malformed bytes with U+FFFD, so encoding the result again gives the
        // raw output back only if that was valid UTF-8.
        EXPECT_EQ(QString::fromUtf8(text.RawOut).toUtf8(), text.RawOut) << "not UTF-8: " << row["file"].toStdString();
    }

    // Two samples field by field: the format's published example and an installer shortcut.
    for (const char *name : {"lnkrs-01.lnk", "plaso-02.lnk"}) {
        // The row is looked up by file name so that the order of the manifest does not matter. The
        // ASSERT that follows has to come before the first use of the iterator.
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const TManifestRow &r) { return r["file"] == name; });
        ASSERT_NE(row, rows.end()) << name;
        const QJsonObject root = ShowJson(dir + "/" + name);
        const QJsonObject info = root["LinkInfo"].toObject();
        const QJsonObject volume = info["VolumeID"].toObject();
        const QJsonObject strings = root["StringData"].toObject();
        EXPECT_EQ(info["LocalBasePath"].toString(), (*row)["local_base_path"]) << name;
        // Only the side that the tool prints is lowered, so the manifest has to hold serial
        // numbers in lower case.
        EXPECT_EQ(volume["DriveSerialNumber"].toString().toLower(), (*row)["drive_serial"]) << name;
        EXPECT_EQ(volume["VolumeLabel"].toString(), (*row)["volume_label"]) << name;
        EXPECT_EQ(volume["DriveType"].toObject()["Name"].toString(), "DRIVE_FIXED") << name;
        EXPECT_EQ(strings["WORKING_DIR"].toString(), (*row)["working_dir"]) << name;
        EXPECT_EQ(strings["RELATIVE_PATH"].toString(), (*row)["relative_path"]) << name;
        // Read as 64-bit numbers on both sides, so a size above the range of int would not be cut.
        EXPECT_EQ(root["ShellLinkHeader"].toObject()["FileSize"].toInteger(), (*row)["target_file_size"].toLongLong());
        // "yes (IDListSize 189, 4 items)"
        const QJsonObject idList = root["LinkTargetIDList"].toObject();
        // The manifest may go on after the closing bracket, hence the prefix comparison. Both
        // numbers in it come from the tool's output, so a wrong list size or a lost item breaks
        // the match.
        EXPECT_TRUE((*row)["has_idlist"].startsWith(QString("yes (IDListSize %1, %2 items)")
                                                        .arg(idList["IDListSize"].toInt())
                                                        .arg(idList["Items"].toArray().size())))
            << name;
        // The item list and the link object both resolve to the local path.
        EXPECT_EQ(idList["Path"].toString(), (*row)["local_path"]) << name;
        EXPECT_EQ(root["Target"].toObject()["Path"].toString(), (*row)["local_path"]) << name;
        // Kept in a variable because the iterator found below points into this array. The tracker
        // block is searched by name, as the other blocks in front of it differ from file to file.
        const QJsonArray blocks = root["ExtraData"].toArray();
        const auto tracker = std::find_if(blocks.begin(), blocks.end(), [](const QJsonValue &b) {
            return b.toObject()["Block"].toString() == "TrackerDataBlock";
        });
        ASSERT_NE(tracker, blocks.end()) << name;
        EXPECT_EQ((*tracker).toObject()["MachineID"].toString(), (*row)["tracker_machine_id"]) << name;
    }
    const QJsonObject lnkrs = ShowJson(dir + "/lnkrs-01.lnk");
    EXPECT_EQ(lnkrs["ShellLinkHeader"].toObject()["CreationTime"].toString(), "2008-09-12T20:27:17.1010000Z");
    const QJsonObject plaso = ShowJson(dir + "/plaso-02.lnk");
    // The two blanks at the end belong to the stored arguments; a renderer that trimmed them would
    // fail here.
    EXPECT_EQ(plaso["StringData"].toObject()["COMMAND_LINE_ARGUMENTS"].toString(), "-ScParameter=30002  ");
}

// A little-endian byte builder for crafted files.
struct TBytes {
    QByteArray B;
    // Low byte first: 266 is 0x010A and is appended as 0A 01. The methods return the object itself
    // so that a structure can be written as one chain in file order.
    TBytes &U16(quint16 v)
    {
        B.append(char(v & 0xFF)).append(char(v >> 8));
        return *this;
    }
    // The low half goes first, and U16 orders the bytes within each half, which together gives
    // little-endian order for all four.
    TBytes &U32(quint32 v) { return U16(quint16(v)).U16(quint16(v >> 16)); }
    TBytes &Zeros(int n)
    {
        B.append(QByteArray(n, '\0'));
        return *this;
    }
    // Appends the UTF-16 units alone, with neither a count nor a terminator. Callers write the
    // count themselves, which lets them write one that does not match the text.
    TBytes &Wide(const QString &text)
    {
        for (QChar c : text)
            U16(c.unicode());
        return *this;
    }
};

// A header with the given flags and nothing else set.
TBytes Header(quint32 flags)
{
    TBytes b;
    b.U32(0x4C);
    b.B.append(QByteArray::fromHex("0114020000000000c000000000000046"));
    // The fields add up to the size stated first: 4 + 16 for size and identifier, 4 + 4, then 24
    // zero bytes, 4 + 4 + 4, 2 + 2 and 4 + 4 make 76, or 0x4C. The flags land at offset 0x14,
    // where other tests patch them.
    b.U32(flags).U32(0).Zeros(24).U32(0).U32(0).U32(1).U16(0).U16(0).U32(0).U32(0);
    return b;
}

// Keeps the order and the repeats of the warnings, because callers count one code twice and
// compare a whole list.
QStringList WarningCodes(const QJsonObject &root)
{
    QStringList codes;
    for (const QJsonValue &w : root["WindowsReading"].toObject()["Warnings"].toArray())
        codes << w.toObject()["Code"].toString();
    return codes;
}

// The same bytes can be read in two ways, by the format's counts or with Windows' limits, and
// `show` has to give both. One crafted file makes the readings differ, the other hides a command
// behind blanks.
TEST_F(VeltraneLnkTest, ShowGivesWindowsReadingOfCutStringsAndHiddenArguments)
{
    constexpr quint32 HasWorkingDir = 0x10, HasArguments = 0x20, IsUnicode = 0x80;
    // WORKING_DIR counts 266 characters; Windows reads 260 and takes the next unit
    // (5) as the count of the arguments, "evil!".
    TBytes cut = Header(HasWorkingDir | HasArguments | IsUnicode);
    // The count covers 260 letters, the unit 5 and the five letters of "evil!", so 260 + 1 + 5 =
    // 266. Read by the format this is one string; read with the limit of 260, the 5 becomes the
    // count of the next string.
    cut.U16(266).Wide(QString(260, 'A')).U16(5).Wide("evil!");
    // By the format these are the arguments, followed by the zero that ends the extra data. In the
    // Windows reading the arguments already ended before the 3, so the extra data starts here,
    // eight bytes too early.
    cut.U16(3).Wide("abc").U32(0);
    const QString cutLink = Temp.Root() + "/cut.lnk";
    WriteAll(cutLink, cut.B);

    const QJsonObject root = ShowJson(cutLink);
    const QJsonObject format = root["StringData"].toObject();
    const QJsonObject windows = root["WindowsReading"].toObject()["StringData"].toObject();
    EXPECT_EQ(format["WORKING_DIR"].toString(), QString(260, 'A') + QChar(5) + "evil!");
    EXPECT_EQ(format["COMMAND_LINE_ARGUMENTS"].toString(), "abc");
    EXPECT_EQ(windows["WORKING_DIR"].toObject()["Text"].toString(), QString(260, 'A'));
    EXPECT_EQ(windows["WORKING_DIR"].toObject()["CountCharacters"].toInt(), 266);
    EXPECT_EQ(windows["WORKING_DIR"].toObject()["CharactersRead"].toInt(), 260);
    EXPECT_EQ(windows["COMMAND_LINE_ARGUMENTS"].toObject()["Text"].toString(), "evil!");
    // The place of the count, not of the text: 76 bytes of header, 2 for the first count and 260 *
    // 2 for the letters make 598, or 0x256.
    EXPECT_EQ(windows["COMMAND_LINE_ARGUMENTS"].toObject()["Offset"].toString(), "0x00000256");
    const QStringList codes = WarningCodes(root);
    for (const char *code : {"string-cut", "reading-differs", "extradata-shifted"})
        EXPECT_TRUE(codes.contains(code)) << code << ": " << codes.join(' ').toStdString();
    EXPECT_EQ(codes.count("reading-differs"), 2);  // the working folder and the arguments

    // Arguments padded past what Windows shows: 300 blanks, then a command.
    TBytes padded = Header(HasArguments | IsUnicode);
    const QString hidden = QString(300, ' ') + "/c calc.exe";
    padded.U16(quint16(hidden.size())).Wide(hidden).U32(0);
    const QString paddedLink = Temp.Root() + "/padded.lnk";
    WriteAll(paddedLink, padded.B);
    const QJsonObject paddedRoot = ShowJson(paddedLink);
    // The whole list is compared, so the order counts and an additional warning would fail. This
    // file has no second string that could be read differently.
    EXPECT_EQ(WarningCodes(paddedRoot), QStringList({"leading-padding", "hidden-arguments"}));
    // The command line must hold the arguments to their very end, although the part that matters
    // lies behind 300 blanks.
    EXPECT_TRUE(paddedRoot["WindowsReading"].toObject()["CommandLine"].toString().endsWith(" /c calc.exe"));

    // The text form prints both readings and the warnings.
    const TRun text = Tool({"show", cutLink});
    ASSERT_EQ(text.Exit, 0) << text.Err.toStdString();
    EXPECT_TRUE(text.Out.contains("WindowsReading:\n")) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("string-cut: WORKING_DIR: CountCharacters 266 is above Windows' limit of 260"));
    // The indentation tells the two readings apart: two blanks for the format's value here, six
    // for the Windows value in the next check.
    EXPECT_TRUE(text.Out.contains("  COMMAND_LINE_ARGUMENTS: \"abc\"\n"));
    EXPECT_TRUE(text.Out.contains("      Text: \"evil!\"\n"));
}

// An 8-bit shortcut does not say which code page its strings are in. A block that stores the same
// text both as bytes and as UTF-16 gives evidence, and `show` has to use it for the other strings
// too.
TEST_F(VeltraneLnkTest, ShowChoosesTheCodePageFromTheUnicodeCopies)
{
    // An 8-bit file written in Windows-1251, with an environment target whose
    // Unicode copy says which code page the 8-bit bytes are in.
    const std::u16string name = u"\u041F\u0440\u0438\u0432\u0435\u0442";  // "Привет"
    const std::u16string envTarget = u"%USERPROFILE%\\\u0414\u043E\u043A\u0443\u043C\u0435\u043D\u0442\u044B\\a.txt";
    lnk::TShellLinkFile file;
    file.Strings.Name = name;
    lnk::TEnvironmentBlock env;
    // Both members get the same text. Write encodes the Ansi one with the code page passed to it,
    // which creates the pair the tool can compare.
    env.Ansi.Text = envTarget;
    env.Unicode.Text = envTarget;
    file.ExtraBlocks.push_back(env);
    const lnk::ICodePage *cp1251 = lnk::CodePageByNumber(1251);
    ASSERT_NE(cp1251, nullptr);
    const std::vector<std::uint8_t> bytes = lnk::Write(file, cp1251);
    ASSERT_FALSE(bytes.empty());
    const QString link = Temp.Root() + "/kyrillisch.lnk";
    WriteAll(link, QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    // Bit 0x80 of the flags at offset 0x14 says that strings are UTF-16. If it were set, the name
    // would be readable without any code page and the checks below would prove nothing.
    ASSERT_EQ(bytes[0x14] & 0x80, 0) << "the file must be an 8-bit one";

    const QJsonObject root = ShowJson(link);
    EXPECT_EQ(root["CodePage"].toObject()["Number"].toInt(), 1251);
    EXPECT_EQ(root["CodePage"].toObject()["Reason"].toString(),
              "matches the Unicode copy in the EnvironmentVariables block");
    EXPECT_EQ(root["StringData"].toObject()["NAME_STRING"].toString(), QString::fromStdU16String(name));
    // The Windows reading must use the code page that was found as well, and not fall back to
    // another.
    EXPECT_EQ(root["WindowsReading"].toObject()["StringData"].toObject()["NAME_STRING"].toObject()["Text"].toString(),
              QString::fromStdU16String(name));
    EXPECT_EQ(root["WindowsReading"].toObject()["TargetSource"].toString(), "EnvironmentVariables block");
    // Only the start is fixed, because the rest of the expanded %USERPROFILE% depends on the
    // user's name.
    EXPECT_TRUE(root["WindowsReading"].toObject()["ExpandedTarget"].toString().startsWith("C:\\users\\"));

    // --codepage overrides the choice.
    const TRun forced = Tool({"show", link, "--json", "--codepage", "1252"});
    ASSERT_EQ(forced.Exit, 0);
    const QJsonObject forcedRoot = QJsonDocument::fromJson(forced.Out.toUtf8()).object();
    EXPECT_EQ(forcedRoot["CodePage"].toObject()["Reason"].toString(), "given with --codepage");
    // The same bytes under another code page: CF F0 E8 E2 E5 F2 are the Cyrillic letters in 1251
    // and these accented ones in 1252. The forced choice has to win even though the block
    // contradicts it.
    EXPECT_EQ(forcedRoot["StringData"].toObject()["NAME_STRING"].toString(), "\u00CF\u00F0\u00E8\u00E2\u00E5\u00F2");
}

// The raw ranges of every structure but the StringData strings at `changed`.
void ExpectOnlyStringChanged(const QByteArray &before, const QByteArray &after, std::size_t changed,
                             const std::string &what)
{
    // A view without a copy, so the byte array has to outlive every use of the span.
    const auto span = [](const QByteArray &b) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(b.constData()),
                                             std::size_t(b.size()));
    };
    const auto a = lnk::LayoutOf(span(before)), b = lnk::LayoutOf(span(after));
    ASSERT_TRUE(a && b) << what;
    // Structures are compared by their own ranges, because a string of another length moves
    // everything behind it. A missing one turns into a marker text, so missing on both sides is
    // equal, while missing on one side, or empty against missing, is a difference.
    auto bytes = [](const QByteArray &data, const std::optional<lnk::TRange> &r) {
        return r ? data.mid(qsizetype(r->Offset), qsizetype(r->Size)) : QByteArray("(none)");
    };
    // The header differs at most in the flag that says the string is there.
    EXPECT_EQ(before.left(0x14), after.left(0x14)) << what;
    // The four bytes from 0x14 to 0x17 are the flags and are left out of both header comparisons;
    // the rest of the header, times and sizes included, must stay as it was.
    EXPECT_EQ(before.mid(0x18, 0x4C - 0x18), after.mid(0x18, 0x4C - 0x18)) << what;
    EXPECT_EQ(bytes(before, a->IDList), bytes(after, b->IDList)) << what;
    EXPECT_EQ(bytes(before, a->LinkInfo), bytes(after, b->LinkInfo)) << what;
    for (std::size_t i = 0; i < 5; ++i) {
        // The index follows the order of the strings in the file: callers pass 0 for NAME_STRING
        // and 3 for COMMAND_LINE_ARGUMENTS. The changed string itself is not checked here but by
        // the caller.
        if (i != changed) {
            EXPECT_EQ(bytes(before, a->Strings[i]), bytes(after, b->Strings[i])) << what << " string " << i;
        }
    }
    // Fatal, since the loop below uses one index for both lists.
    ASSERT_EQ(a->Blocks.size(), b->Blocks.size()) << what;
    for (std::size_t i = 0; i < a->Blocks.size(); ++i)
        EXPECT_EQ(bytes(before, a->Blocks[i].Bytes), bytes(after, b->Blocks[i].Bytes)) << what << " block " << i;
    EXPECT_EQ(bytes(before, a->Terminal), bytes(after, b->Terminal)) << what;
    EXPECT_EQ(bytes(before, a->Rest), bytes(after, b->Rest)) << what;

    // The decoded structures agree too.
    const auto da = lnk::Read(span(before)), db = lnk::Read(span(after));
    ASSERT_TRUE(da.Ok() && db.Ok()) << what;
    EXPECT_EQ(da.Value->IDList, db.Value->IDList) << what;
    EXPECT_EQ(da.Value->LinkInfo, db.Value->LinkInfo) << what;
    EXPECT_EQ(da.Value->ExtraBlocks, db.Value->ExtraBlocks) << what;
    EXPECT_EQ(da.Value->TrailingBytes, db.Value->TrailingBytes) << what;
}

// Edits a copy of each sample twice and checks after each step that nothing but the edited string
// moved. Real files matter here because they hold blocks and odd bytes that a decoder and encoder
// pair could silently normalise.
TEST_F(VeltraneLnkTest, EditOnEveryRealSampleChangesOnlyTheString)
{
    const QString dir = TestDataLnkDir();
    ASSERT_FALSE(ReadLnkManifest(dir).isEmpty());
    const QString lnkinfo = QStandardPaths::findExecutable("lnkinfo");
    const QStringList samples = QDir(dir).entryList({"*.lnk"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(samples.isEmpty());
    const QString comment = "Neuer Kommentar \u00e4\u00f6\u00fc";
    const QString arguments = "--neu \"mit Leerzeichen\"";
    int edited = 0;
    for (const QString &name : samples) {
        const std::string what = name.toStdString();
        const QString copy = Temp.Root() + "/" + name;
        // QFile::copy refuses to overwrite, so a file left under this name has to go first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(dir + "/" + name, copy)) << what;
        const QByteArray original = ReadAll(copy);

        const TRun first = Tool({"edit", copy, "--description", comment});
        ASSERT_EQ(first.Exit, 0) << what << ": " << first.Err.toStdString();
        EXPECT_EQ(first.Out, copy + ": NAME_STRING: set\n") << what;
        const QByteArray withComment = ReadAll(copy);
        ExpectOnlyStringChanged(original, withComment, 0, what + " (comment)");

        // The value itself begins with two dashes; the equals sign ties it to --args, so it cannot
        // be taken for an option.
        const TRun second = Tool({"edit", copy, "--args=" + arguments});
        ASSERT_EQ(second.Exit, 0) << what << ": " << second.Err.toStdString();
        // The state after the first edit is the base here, so each edit is judged by itself.
        ExpectOnlyStringChanged(withComment, ReadAll(copy), 3, what + " (arguments)");

        const QJsonObject strings = ShowJson(copy)["StringData"].toObject();
        EXPECT_EQ(strings["NAME_STRING"].toString(), comment) << what;
        EXPECT_EQ(strings["COMMAND_LINE_ARGUMENTS"].toString(), arguments) << what;
        // Inside the loop a missing lnkinfo only leaves out this cross-check. Skipping the test
        // here would leave the remaining samples untested.
        if (!lnkinfo.isEmpty()) {
            const TRun info = RunProgram(lnkinfo, {copy});
            EXPECT_EQ(info.Exit, 0) << what << info.Err.toStdString();
            EXPECT_EQ(LnkInfoField(info.Out, "Description"), comment) << what;
            EXPECT_EQ(LnkInfoField(info.Out, "Command line arguments"), arguments) << what;
        }
        ++edited;
    }
    EXPECT_EQ(edited, samples.size());
}

// Goes through the options that change the header rather than a string, then an edit that must be
// refused, then a new target. All steps work on the same file, so each one starts from what the
// last left behind.
TEST_F(VeltraneLnkTest, EditHeaderFieldsAndRefusals)
{
    const QString target = Temp.MakeFile("prog.exe", "MZ");
    const QString link = Temp.Root() + "/prog.lnk";
    ASSERT_EQ(Tool({"create", link, target, "--show", "max", "--hotkey", "Ctrl+Alt+P", "--runas", "on"}).Exit, 0);
    QJsonObject header = ShowJson(link)["ShellLinkHeader"].toObject();
    // "max" is stored as 3 and, in the edit below, "min" as 7; the test pins both numbers.
    EXPECT_EQ(header["ShowCommand"].toObject()["Value"].toInt(), 3);
    EXPECT_EQ(header["HotKey"].toObject()["Name"].toString(), "Ctrl+Alt+P");
    EXPECT_TRUE(header["LinkFlags"].toObject()["Names"].toArray().contains("RunAsUser"));

    const TRun edit = Tool({"edit", link, "--show", "min", "--hotkey", "none", "--runas", "off"});
    ASSERT_EQ(edit.Exit, 0) << edit.Err.toStdString();
    // One line for each changed field, in a fixed order, each with the path in front. "none" for
    // the hot key is reported as the stored value 0x0.
    EXPECT_EQ(edit.Out, link + ": ShowCommand: 7\n" + link + ": HotKey: 0x0\n" + link + ": RunAsUser: off\n");
    header = ShowJson(link)["ShellLinkHeader"].toObject();
    EXPECT_EQ(header["ShowCommand"].toObject()["Value"].toInt(), 7);
    EXPECT_TRUE(header["HotKey"].toObject()["Name"].isNull());
    EXPECT_FALSE(header["LinkFlags"].toObject()["Names"].toArray().contains("RunAsUser"));

    // A working folder Windows would read only in part is refused; nothing is written.
    const QByteArray before = ReadAll(link);
    // Three characters for "C:\" and 300 more make 303, above the 260 that Windows reads. `create`
    // and `edit` must not produce a file that the two readings see differently.
    const TRun tooLong = Tool({"edit", link, "--workdir", "C:\\" + QString(300, 'x')});
    EXPECT_EQ(tooLong.Exit, 1);
    EXPECT_TRUE(tooLong.Err.startsWith("veltrane-lnk: " + link
                                       + ": not changed: WORKING_DIR of 303 characters: "
                                         "Windows reads at most 260"))
        << tooLong.Err.toStdString();
    // Compares the bytes and not just the decoded field, so even a rewrite with the same meaning
    // would be noticed.
    EXPECT_EQ(ReadAll(link), before);

    // A new target replaces the ID list and LinkInfo.
    const QString other = Temp.MakeFile("Andere/zwei.exe", "MZMZ");
    const TRun retarget = Tool({"edit", link, "--target", other});
    ASSERT_EQ(retarget.Exit, 0) << retarget.Err.toStdString();
    const QJsonObject root = ShowJson(link);
    EXPECT_EQ(root["LinkInfo"].toObject()["LocalBasePath"].toString(), "C:\\Andere\\zwei.exe");
    // The old target had two bytes and the new one has four, so this shows that the header is
    // refreshed along with the paths.
    EXPECT_EQ(root["ShellLinkHeader"].toObject()["FileSize"].toInt(), 4);
}

// Covers two ways to name a target other than by a fixed path: through an environment variable,
// with the application identifier as an extra, and through the relative path alone.
TEST_F(VeltraneLnkTest, CreateWithEnvironmentTargetAndAppId)
{
    Temp.MakeFile("Program Files/App/app.exe", "MZ");
    const QString link = Temp.Root() + "/env.lnk";
    const TRun create = Tool(
        {"create", link, "%ProgramFiles%\\App\\app.exe", "--env", "--app-id", "Veltrane.Test.App"});
    ASSERT_EQ(create.Exit, 0) << create.Err.toStdString();
    const QJsonObject root = ShowJson(link);
    EXPECT_TRUE(root["ShellLinkHeader"].toObject()["LinkFlags"].toObject()["Names"].toArray().contains("HasExpString"));
    // LinkInfo gets the expanded path, while the environment block checked below keeps the
    // variable as it was typed.
    EXPECT_EQ(root["LinkInfo"].toObject()["LocalBasePath"].toString(), "C:\\Program Files\\App\\app.exe");
    QString env, appId;
    // The blocks are picked by name, whatever their order. If one is absent its string stays empty
    // and the checks after the loop fail.
    for (const QJsonValue &b : root["ExtraData"].toArray()) {
        const QJsonObject block = b.toObject();
        if (block["Block"] == "EnvironmentVariableDataBlock")
            env = block["TargetUnicode"].toString();
        // The whole store is turned into text and only searched for the identifier, so the test
        // does not depend on where in the store it sits.
        if (block["Block"] == "PropertyStoreDataBlock")
            appId = QJsonDocument(block["PropertyStore"].toArray()).toJson(QJsonDocument::Compact);
    }
    EXPECT_EQ(env, "%ProgramFiles%\\App\\app.exe");
    EXPECT_TRUE(appId.contains("Veltrane.Test.App")) << appId.toStdString();
    EXPECT_EQ(root["WindowsReading"].toObject()["ExpandedTarget"].toString(), "C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(root["WindowsReading"].toObject()["TargetLinuxPath"].toString(),
              Temp.Root() + "/Program Files/App/app.exe");

    // A relative-only link names its target by the relative path alone.
    const QString relative = Temp.Root() + "/rel.lnk";
    ASSERT_EQ(Tool({"create", relative, Temp.Root() + "/Program Files/App/app.exe", "--relative"}).Exit, 0);
    const QJsonObject rel = ShowJson(relative);
    // `rel` is const, so a missing key would give an undefined value, for which isNull() is false.
    // The keys must be present and hold null.
    EXPECT_TRUE(rel["LinkTargetIDList"].isNull());
    EXPECT_TRUE(rel["LinkInfo"].isNull());
    // The shortcut lies in the temporary root, so the path starts there with ".\" and carries no
    // drive.
    EXPECT_EQ(rel["StringData"].toObject()["RELATIVE_PATH"].toString(), ".\\Program Files\\App\\app.exe");
}

QByteArray Bytes(const std::vector<std::uint8_t> &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

// A failed read is recorded but does not stop the caller, who then gets an empty link without ID
// list or LinkInfo. Dereferencing one of those members needs a link that is known to have it.
lnk::TShellLinkFile ReadLink(const QString &path)
{
    const QByteArray b = ReadAll(path);
    const auto r = lnk::Read({reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size())});
    EXPECT_TRUE(r.Ok()) << r.Error;
    return r.Ok() ? *r.Value : lnk::TShellLinkFile{};
}

// Builds one shortcut per finding and runs `check` on each alone, then on all together. The exit
// status grades the result: 0 for findings that do no harm, 3 and 4 for the more serious ones.
TEST_F(VeltraneLnkTest, CheckFindsEachFaultInItsOwnFile)
{
    Temp.MakeFile("da.txt", "x");
    Temp.MakeFile("a.txt", "x");
    const QString withIDList = Temp.Root() + "/mit-idlist.lnk";
    ASSERT_EQ(Tool({"create", withIDList, "C:\\a.txt"}).Exit, 0);
    // An ID list that the tool itself wrote for C:\a.txt. Later cases reuse it whole or cut it
    // down, which saves building items by hand.
    const std::vector<std::uint8_t> idList = *ReadLink(withIDList).IDList;

    // Every file but the first few names an existing target through LinkInfo alone.
    auto base = [] {
        // The starting point for most cases: a link whose target exists, so that any worse finding
        // comes from the one thing a case changes.
        lnk::TShellLinkFile f;
        f.LinkFlags = 0x80;
        f.LinkInfo = lnk::MakeLocalLinkInfo(u"C:\\da.txt", 3, 1, u"");
        return f;
    };
    // Works on the finished bytes, so the flags can contradict what the file holds. The vector is
    // taken by value and the caller's copy stays as it is.
    auto withFlags = [](std::vector<std::uint8_t> bytes, std::uint32_t set, std::uint32_t clear) {
        quint32 flags = bytes[0x14] | (bytes[0x15] << 8) | (bytes[0x16] << 16) | (quint32(bytes[0x17]) << 24);
        // Bits are set first and cleared afterwards, so a bit named in both masks ends up clear.
        flags = (flags | set) & ~clear;
        for (int i = 0; i < 4; ++i)
            bytes[0x14 + std::size_t(i)] = std::uint8_t(flags >> (8 * i));
        return bytes;
    };
    struct TCase {
        const char *Code;
        int Exit;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<TCase> cases;
    // The link is encoded at once, so a case can go on changing the same `f` for the next entry
    // without touching those already added.
    auto add = [&](const char *code, int exit, const lnk::TShellLinkFile &f) {
        cases.push_back({code, exit, lnk::Write(f)});
    };
    add("target-exists", 0, base());
    {
        lnk::TShellLinkFile f = base();
        f.LinkInfo = lnk::MakeLocalLinkInfo(u"C:\\fehlt.txt", 3, 1, u"");
        add("target-missing", 4, f);
        f.LinkInfo = lnk::MakeLocalLinkInfo(u"Q:\\x.txt", 3, 1, u"");
        // No drive Q: is mapped here, so nothing can be said about the file: unreachable, with
        // status 3. On a mapped drive the absent file above is known to be missing and gives 4.
        add("target-unreachable", 3, f);
        f.LinkInfo = lnk::MakeLocalLinkInfo(u"\\\\server\\share\\x.txt", 3, 1, u"");
        add("unc-not-network", 3, f);
        f.LinkInfo = lnk::MakeLocalLinkInfo(u"%SystemRoot%\\x.exe", 3, 1, u"");
        add("env-block-missing", 4, f);
    }
    {
        lnk::TShellLinkFile f = base();
        // Both C:\a.txt and C:\da.txt exist, so the finding is about the disagreement alone and
        // not about a missing file.
        f.IDList = idList;  // C:\a.txt
        add("idlist-linkinfo-differ", 4, f);
    }
    {
        // A name Windows-1252 cannot hold, stored without its Unicode path.
        Temp.MakeFile(QString::fromUtf8("\xd0\x94\xd0\xbe\xd0\xbc.txt"), "x");
        const QString cyr = Temp.Root() + "/dom.lnk";
        ASSERT_EQ(Tool({"create", cyr, QString::fromUtf8("C:\\\xd0\x94\xd0\xbe\xd0\xbc.txt")}).Exit, 0);
        lnk::TShellLinkFile f = ReadLink(cyr);
        // The Unicode path must be there before it is taken away; without this check the case
        // could test a file that was never changed.
        ASSERT_TRUE(f.LinkInfo && f.LinkInfo->LocalBasePathUnicode);
        f.LinkInfo->LocalBasePathUnicode.reset();
        add("unicode-path-missing", 4, f);
    }
    {
        lnk::TShellLinkFile f = base();
        f.ExtraBlocks.push_back(lnk::TRawBlock{0xA0000077, {1, 2, 3, 4}});
        add("unknown-block", 0, f);
        // The block is removed again so that the next case has only its long name to report. 300
        // characters are above the limit of 260.
        f.ExtraBlocks.clear();
        f.Strings.Name = std::u16string(300, u'n');
        add("string-cut", 3, f);
    }
    {
        lnk::TShellLinkFile f;
        f.LinkFlags = 0x80;
        f.Strings.RelativePath = u".\\da.txt";
        add("relative-only", 3, f);
        f.Strings.RelativePath.reset();
        add("no-target", 4, f);
        // Computer alone: a virtual folder.
        f.IDList = std::vector<std::uint8_t>(idList.begin(), idList.begin() + 20);
        f.IDList->insert(f.IDList->end(), {0, 0});
        add("virtual-target", 0, f);
    }
    cases.push_back({"unknown-flags", 3, withFlags(lnk::Write(base()), 0x80000000u, 0)});
    // Flag 0x200 announces an environment block. Here it is set without one; the case further down
    // has the block but clears the flag, which makes the block count for nothing.
    cases.push_back({"env-flag-without-block", 3, withFlags(lnk::Write(base()), 0x200, 0)});
    {
        lnk::TShellLinkFile f = base();
        lnk::TEnvironmentBlock env;
        env.Ansi.Text = env.Unicode.Text = u"%SystemDrive%\\da.txt";
        f.ExtraBlocks.push_back(env);
        cases.push_back({"env-block-ignored", 3, withFlags(lnk::Write(f), 0, 0x200)});
    }
    cases.push_back({"unreadable", 4, {'n', 'o', 'p', 'e'}});

    QStringList all;
    for (const TCase &c : cases) {
        const QString file = Temp.Root() + "/check-" + c.Code + ".lnk";
        WriteAll(file, Bytes(c.Bytes));
        all << file;
        const TRun json = Tool({"check", "--json", file});
        EXPECT_EQ(json.Exit, c.Exit) << c.Code << "\n" << json.Out.toStdString();
        const QJsonArray files = QJsonDocument::fromJson(json.Out.toUtf8()).array();
        ASSERT_EQ(files.size(), 1) << c.Code << json.Out.toStdString();
        QStringList codes;
        for (const QJsonValue &f : files[0].toObject()["Findings"].toArray())
            codes << f.toObject()["Code"].toString();
        // Other findings may come along with the wanted one, so the list only has to contain it.
        EXPECT_TRUE(codes.contains(c.Code)) << c.Code << ": " << codes.join(' ').toStdString();
        // The text form: one line per finding, each naming the file.
        const TRun text = Tool({"check", file});
        EXPECT_EQ(text.Exit, c.Exit) << c.Code;
        const QStringList lines = text.Out.split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.size(), codes.size()) << c.Code;
        for (const QString &line : lines)
            EXPECT_TRUE(line.startsWith(file + ": ")) << line.toStdString();
        // The file name holds the code too, but after a hyphen. The blank in front and the colon
        // behind make sure that the finding itself is matched.
        EXPECT_TRUE(text.Out.contains(QString(" %1: ").arg(c.Code))) << text.Out.toStdString();
    }
    // All at once: the worst finding decides, and the JSON lists every file.
    const TRun together = Tool(QStringList{"check", "--json"} + all);
    EXPECT_EQ(together.Exit, 4);
    EXPECT_EQ(QJsonDocument::fromJson(together.Out.toUtf8()).array().size(), all.size());
}

// Runs `scan` in its three output forms over a folder with a good link, a damaged one, one in a
// subfolder and a file of another kind, then over names and samples that test single columns.
TEST_F(VeltraneLnkTest, ScanListsEveryShortcutAndDamagedOnesWithTheirError)
{
    const QString target = Temp.MakeFile("ziel.txt", "x");
    const QString dir = Temp.MakeDir("Scan");
    ASSERT_EQ(Tool({"create", dir + "/eins.lnk", target, "--args", "=1+1"}).Exit, 0);
    ASSERT_EQ(Tool({"create", dir + "/Unter/zwei.LNK", "C:\\fehlt.txt"}).Exit, 1);  // the folder is missing
    Temp.MakeDir("Scan/Unter");
    // The same call as two lines above succeeds once the folder exists: `create` does not make
    // folders. The upper-case ending is there to see that the scan does not depend on case.
    ASSERT_EQ(Tool({"create", dir + "/Unter/zwei.LNK", "C:\\fehlt.txt"}).Exit, 0);
    // Thirteen characters, which is the 0xD bytes in the expected error below.
    WriteAll(dir + "/kaputt.lnk", "kein Shortcut");
    WriteAll(dir + "/andere.txt", "not a shortcut name");

    const TRun flat = Tool({"scan", "--json", dir});
    // A damaged shortcut is a result of the scan and not a failure of it, so the status stays 0.
    ASSERT_EQ(flat.Exit, 0) << flat.Err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(flat.Out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2) << flat.Out.toStdString();
    // Keyed by the last part of the path, so the test does not depend on the order in which the
    // folder is listed.
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &r : rows)
        byName[r.toObject()["file"].toString().section('/', -1)] = r.toObject();
    EXPECT_EQ(byName["eins.lnk"]["target_state"].toString(), "exists");
    EXPECT_EQ(byName["eins.lnk"]["target_windows"].toString(), "C:\\ziel.txt");
    EXPECT_EQ(byName["eins.lnk"]["target_linux"].toString(), target);
    EXPECT_EQ(byName["eins.lnk"]["drive_type"].toString(), "fixed");
    EXPECT_TRUE(byName["eins.lnk"]["error"].isNull());
    EXPECT_FALSE(byName["eins.lnk"]["link_modified"].toString().isEmpty());
    EXPECT_TRUE(byName["kaputt.lnk"]["error"].toString().startsWith("ShellLinkHeader: input of 0xD bytes"))
        << byName["kaputt.lnk"]["error"].toString().toStdString();

    const TRun deep = Tool({"scan", "--csv", "--recursive", dir});
    ASSERT_EQ(deep.Exit, 0);
    const QStringList lines = deep.Out.split("\r\n", Qt::SkipEmptyParts);
    // The header line and three shortcuts; the text file is not among them. Lines end in CR LF in
    // this form.
    ASSERT_EQ(lines.size(), 4) << deep.Out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("file,error,target_format,target_windows,target_linux,target_state,"));
    EXPECT_TRUE(deep.Out.contains(",broken,")) << deep.Out.toStdString();
    EXPECT_TRUE(deep.Out.contains(",'=1+1,")) << "a formula-like cell is defused";

    // Text: one line per file; a folder that is not one fails after the rest.
    const TRun text = Tool({"scan", dir, Temp.Root() + "/nirgends"});
    EXPECT_EQ(text.Exit, 1);
    // The good folder is still listed in full, one line for each of its two shortcuts, although
    // the other argument fails.
    EXPECT_EQ(text.Out.split('\n', Qt::SkipEmptyParts).size(), 2);
    EXPECT_TRUE(text.Out.contains(dir + "/eins.lnk: exists C:\\ziel.txt =1+1\n")) << text.Out.toStdString();
    EXPECT_EQ(text.Err, "veltrane-lnk: cannot list " + Temp.Root() + "/nirgends: not a folder\n");

    // A name that would steer the terminal is printed escaped, in the form of the tool's messages.
    const QString hostile = Temp.MakeDir("Steuer");
    ASSERT_EQ(Tool({"create", hostile + "/a.lnk", target}).Exit, 0);  // names Windows forbids are never made
    // The odd name is given by a rename on the Linux side, since `create` would not make it.
    ASSERT_TRUE(QFile::rename(hostile + "/a.lnk", hostile + "/a\x1b[2Jb.lnk"));
    EXPECT_EQ(Tool({"scan", hostile}).Out.toStdString(),
              (hostile + "/a\\x1b[2Jb.lnk: exists C:\\ziel.txt\n").toStdString());

    const QString samples = TestDataLnkDir();
    ASSERT_FALSE(ReadLnkManifest(samples).isEmpty());
    // The tracker's droid carries the MAC address of the machine that made the link.
    Temp.MakeDir("Probe");
    // The sample is copied into a folder of its own so that the result has exactly one row and
    // index 0 is known to be it.
    ASSERT_TRUE(QFile::copy(samples + "/plaso-02.lnk", Temp.Root() + "/Probe/plaso-02.lnk"));
    const QJsonObject row =
        QJsonDocument::fromJson(Tool({"scan", "--json", Temp.Root() + "/Probe"}).Out.toUtf8()).array()[0].toObject();
    EXPECT_EQ(row["droid_node"].toString(), "70:5a:b6:16:a5:f3");
    EXPECT_EQ(row["machine_id"].toString(), "win-3qmdjgkf3g9");
    EXPECT_EQ(row["volume_serial"].toString(), "70ecfa33");
    EXPECT_EQ(row["volume_label"].toString(), "OS");
    EXPECT_EQ(row["target_created"].toString(), "2009-06-05T20:13:20.0000000Z");
}

// Four shortcuts, of which one lies under each prefix and two under neither. The test goes from a
// dry run to real runs and then compares values and raw bytes, because moving a path must leave
// everything else in the file alone.
TEST_F(VeltraneLnkTest, RetargetMovesEveryPathUnderThePrefixAndNothingElse)
{
    // A share \\alt\daten mounted here, a drive D:, and C:.
    const QString share = Temp.MakeDir("mnt/daten");
    Temp.MakeFile("mnt/daten/Ordner/a.txt", "a");
    Temp.MakeFile("laufwerk-d/Daten/b.txt", "b");
    Temp.MakeFile("c.txt", "c");
    Temp.MapDrive('D', Temp.Root() + "/laufwerk-d");
    // One line of a mount table: the share, where it is mounted, and its type. The tool reads this
    // file through VELTRANE_MOUNTS, so no real network mount is needed.
    const QString mounts = Temp.MakeFile("mounts", ("//alt/daten " + share + " cifs rw 0 0\n").toUtf8());
    qputenv("VELTRANE_MOUNTS", mounts.toUtf8());
    // The variable lives in the test process and would reach later tests as well. The destructor
    // removes it on every way out, including a failed ASSERT and the skip near the end.
    struct TUnset {
        ~TUnset() { qunsetenv("VELTRANE_MOUNTS"); }
    } unset;

    const QString dir = Temp.MakeDir("Links");
    Temp.MakeDir("Links/Unter");
    ASSERT_EQ(Tool({"create", dir + "/unc.lnk", "\\\\alt\\daten\\Ordner\\a.txt", "--workdir", "\\\\alt\\daten\\Ordner",
                    "--description", "bleibt"})
                  .Exit,
              0);
    ASSERT_EQ(Tool({"create", dir + "/Unter/d.lnk", "D:\\Daten\\b.txt", "--workdir", "D:\\Daten", "--args",
                    "D:\\Daten bleibt"})
                  .Exit,
              0);
    ASSERT_EQ(Tool({"create", dir + "/c.lnk", "C:\\c.txt"}).Exit, 0);
    // A prefix that only shares letters with a name ("\\alt\datenbank") is not under it.
    ASSERT_EQ(Tool({"create", dir + "/aehnlich.lnk", "C:\\c.txt", "--workdir", "\\\\ALT\\datenbank"}).Exit, 0);
    QHash<QString, QByteArray> before;
    for (const char *name : {"unc.lnk", "Unter/d.lnk", "c.lnk", "aehnlich.lnk"})
        before[name] = ReadAll(dir + "/" + name);

    // The prefix is written in another case than the stored paths, which must not matter.
    const TRun dry = Tool(
        {"retarget", dir, "--recursive", "--from", "\\\\ALT\\Daten", "--to", "\\\\neu\\daten", "--dry-run"});
    ASSERT_EQ(dry.Exit, 0) << dry.Err.toStdString();
    EXPECT_TRUE(dry.Out.contains(dir
                                 + "/unc.lnk: LinkInfo NetName: \"\\\\alt\\daten\\Ordner\\a.txt\" -> "
                                   "\"\\\\neu\\daten\\Ordner\\a.txt\"\n"))
        << dry.Out.toStdString();
    EXPECT_TRUE(dry.Out.endsWith("1 of 4 shortcuts would change (dry run, nothing written)\n"));
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(ReadAll(dir + "/" + it.key()), it.value()) << "dry run wrote " << it.key().toStdString();

    const TRun unc = Tool({"retarget", dir, "--recursive", "--from", "\\\\ALT\\Daten", "--to", "\\\\neu\\daten"});
    ASSERT_EQ(unc.Exit, 0) << unc.Err.toStdString();
    // The real run has to report exactly what the dry run promised, apart from the wording of the
    // last line.
    EXPECT_EQ(unc.Out, QString(dry.Out).replace("would change (dry run, nothing written)", "changed"));
    // Without --recursive the subfolder is left alone.
    const TRun flat = Tool({"retarget", dir, "--from", "D:\\", "--to", "E:\\"});
    // Three shortcuts lie directly in the folder and none of them is on D:, so nothing changes and
    // the total drops from four to three.
    EXPECT_TRUE(flat.Out.endsWith("0 of 3 shortcuts changed\n")) << flat.Out.toStdString();
    const TRun drive = Tool({"retarget", dir, "--recursive", "--from", "d:\\", "--to", "E:\\"});
    ASSERT_EQ(drive.Exit, 0) << drive.Err.toStdString();
    EXPECT_TRUE(drive.Out.endsWith("1 of 4 shortcuts changed\n"));

    EXPECT_EQ(ReadAll(dir + "/c.lnk"), before["c.lnk"]);
    EXPECT_EQ(ReadAll(dir + "/aehnlich.lnk"), before["aehnlich.lnk"]);
    const QJsonObject u = ShowJson(dir + "/unc.lnk");
    // LinkInfo keeps the share apart from the rest of the path, so only the share stands here,
    // while the ID list gives the full path.
    EXPECT_EQ(u["LinkInfo"].toObject()["CommonNetworkRelativeLink"].toObject()["NetName"].toString(), "\\\\neu\\daten");
    EXPECT_EQ(u["LinkTargetIDList"].toObject()["Path"].toString(), "\\\\neu\\daten\\Ordner\\a.txt");
    EXPECT_EQ(u["StringData"].toObject()["WORKING_DIR"].toString(), "\\\\neu\\daten\\Ordner");
    EXPECT_EQ(u["StringData"].toObject()["NAME_STRING"].toString(), "bleibt");
    const QJsonObject d = ShowJson(dir + "/Unter/d.lnk");
    EXPECT_EQ(d["LinkInfo"].toObject()["LocalBasePath"].toString(), "E:\\Daten\\b.txt");
    EXPECT_EQ(d["LinkTargetIDList"].toObject()["Path"].toString(), "E:\\Daten\\b.txt");
    // Arguments are free text for the program. Even where they begin with the old prefix they are
    // left as they are.
    EXPECT_EQ(d["StringData"].toObject()["COMMAND_LINE_ARGUMENTS"].toString(), "D:\\Daten bleibt");

    // Byte for byte: the header, the untouched strings, and the ID list's items below the prefix.
    const QByteArray oldD = before["Unter/d.lnk"], newD = ReadAll(dir + "/Unter/d.lnk");
    // All 0x4C bytes, so the flags, times and file size are not recomputed for the new place.
    EXPECT_EQ(oldD.left(0x4C), newD.left(0x4C));
    const auto span = [](const QByteArray &b) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(b.constData()),
                                             std::size_t(b.size()));
    };
    const auto a = lnk::LayoutOf(span(oldD)), b = lnk::LayoutOf(span(newD));
    // Index 3 is the arguments string. It is compared at its own offset in each file, as the
    // changed parts in front of it may have moved it.
    ASSERT_TRUE(a && b && a->Strings[3] && b->Strings[3]);
    EXPECT_EQ(oldD.mid(qsizetype(a->Strings[3]->Offset), qsizetype(a->Strings[3]->Size)),
              newD.mid(qsizetype(b->Strings[3]->Offset), qsizetype(b->Strings[3]->Size)));
    const lnk::TShellLinkFile oldFile = *lnk::Read(span(oldD)).Value, newFile = *lnk::Read(span(newD)).Value;
    const auto i1 = lnk::SplitIDList(*oldFile.IDList), i2 = lnk::SplitIDList(*newFile.IDList);
    // Computer, the drive, "Daten" and "b.txt". Index 1, the drive, is the one item that has to
    // change from D: to E: and is therefore left out of the loop.
    ASSERT_TRUE(i1 && i2 && i1->size() == 4 && i2->size() == 4);
    for (std::size_t i : {0u, 2u, 3u})  // Computer, "Daten", "b.txt"
        EXPECT_TRUE(std::equal((*i1)[i].begin(), (*i1)[i].end(), (*i2)[i].begin(), (*i2)[i].end())) << i;

    const QString lnkinfo = QStandardPaths::findExecutable("lnkinfo");
    if (lnkinfo.isEmpty())
        GTEST_SKIP() << "lnkinfo is not installed";
    EXPECT_EQ(LnkInfoField(RunProgram(lnkinfo, {dir + "/unc.lnk"}).Out, "Network path"),
              "\\\\neu\\daten\\Ordner\\a.txt");
    EXPECT_EQ(LnkInfoField(RunProgram(lnkinfo, {dir + "/Unter/d.lnk"}).Out, "Local path"), "E:\\Daten\\b.txt");
}

// Turns a shortcut into a launcher and checks the Exec line character by character. The arguments
// pass through three sets of rules: Windows' splitting, the quoting of Exec and the escaping of
// strings in the file.
TEST_F(VeltraneLnkTest, DesktopWritesAValidLauncherForAShortcutInAWinePrefix)
{
    // A Wine prefix: dosdevices/c: -> drive_c.
    const QString prefix = Temp.MakeDir("wine");
    Temp.MakeDir("wine/dosdevices");
    Temp.MakeFile("wine/drive_c/Program Files/App/app.exe", "MZ");
    // The link's target is relative, so it is resolved from inside dosdevices and leads to
    // wine/drive_c.
    ASSERT_TRUE(QFile::link("../drive_c", prefix + "/dosdevices/c:"));
    const QString convert = QStandardPaths::findExecutable("convert");
    // Makes a real icon for the tool to convert. Without the program the icon checks in the loop
    // are left out and the rest still runs.
    if (!convert.isEmpty())
        RunProgram(convert, {"-size", "48x48", "xc:red", prefix + "/drive_c/Program Files/App/app.ico"});

    struct TCase {
        QString Arguments;  // as the shortcut stores them
        QString Exec;       // what follows the target in Exec (as written in the file)
    };
    // Escapes are undone in two steps. The file's \\$ inside quotes becomes \$ as a string value
    // and then a plain $. A literal backslash therefore takes four in the file, and eight in these
    // C++ strings. In the row with a\\"b c" the two backslashes before the quote stand for one,
    // and the quote opens a quoted part: the argument is a\b c.
    const TCase cases[] = {
        {"", ""},
        {"-a \"b c\"", " -a \"b c\""},
        {"100% sicher", " 100%% sicher"},                           // no field code
        {"$HOME `id`", " \"\\\\$HOME\" \"\\\\`id\\\\`\""},          // nothing for a shell to expand
        {"a\\\\\"b c\" d\\e", " \"a\\\\\\\\b c\" \"d\\\\\\\\e\""},  // Windows' backslash rules
        {"\"say \"\"hi\"\"\"", " \"say \\\\\"hi\\\\\"\""},          // "" inside quotes
    };
    const QString link = prefix + "/drive_c/Mein Programm.lnk";
    const QString output = Temp.Root() + "/out.desktop";
    for (const TCase &c : cases) {
        // Writes the shortcut anew for each case. It stores the Windows paths as text; `desktop`
        // is the call that is told, with --prefix, which folder C: stands for.
        ASSERT_EQ(
            Tool({"create", link, "C:\\Program Files\\App\\app.exe", "--args", c.Arguments, "--workdir",
                  "C:\\Program Files\\App", "--icon", "C:\\Program Files\\App\\app.ico,0", "--description", "Ein Test"})
                .Exit,
            0);
        const TRun run = Tool({"desktop", link, "--prefix", prefix, "--output", output});
        ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, output + "\n");
        const QString entry = QString::fromUtf8(ReadAll(output));
        // The newline at the end belongs to the comparison, so nothing may follow the arguments.
        const QString exec = "Exec=env WINEPREFIX=" + prefix
                             + " wine \"C:\\\\\\\\Program Files\\\\\\\\App\\\\\\\\app.exe\"" + c.Exec + "\n";
        EXPECT_TRUE(entry.contains(exec)) << c.Arguments.toStdString() << "\n"
                                          << entry.toStdString() << "\nwanted " << exec.toStdString();
        // The name is that of the shortcut file without its ending, and the comment is the stored
        // description.
        EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\nName=Mein Programm\nComment=Ein Test\n"));
        // The working folder appears as a Linux path inside the prefix, whereas the target in Exec
        // stays a Windows path for wine to resolve.
        EXPECT_TRUE(entry.contains("Path=" + prefix + "/drive_c/Program Files/App\n")) << entry.toStdString();
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validate.isEmpty()) {
            const TRun valid = RunProgram(validate, {output});
            EXPECT_EQ(valid.Exit, 0) << valid.Out.toStdString() << valid.Err.toStdString();
            // The validator can print remarks and still exit with 0, so its output must be empty
            // too.
            EXPECT_EQ(valid.Out, "");
        }
        // Both programs are needed: convert made the icon file above, and icotool is what takes
        // the picture out of it.
        if (!convert.isEmpty() && !QStandardPaths::findExecutable("icotool").isEmpty()) {
            // The file name joins the folder name of the prefix with the shortcut's name, the
            // blank in it written as a hyphen.
            const QString icon = Temp.Home() + "/.local/share/icons/veltrane/wine-Mein-Programm.png";
            EXPECT_TRUE(entry.contains("Icon=" + icon + "\n")) << entry.toStdString();
            EXPECT_TRUE(ReadAll(icon).startsWith("\x89PNG"));
        }
    }

    // Not a prefix; control characters cannot go into a launcher.
    const TRun noPrefix = Tool({"desktop", link, "--prefix", Temp.Home()});
    EXPECT_EQ(noPrefix.Exit, 1);
    EXPECT_EQ(noPrefix.Err, "veltrane-lnk: " + Temp.Home() + " is no Wine prefix: it has no dosdevices folder\n");
    // The line break is legal in a shortcut, so `edit` accepts it. In a launcher it would end the
    // Exec line, which is why `desktop` has to refuse.
    ASSERT_EQ(Tool({"edit", link, "--args", "a\nb"}).Exit, 0);
    const TRun control = Tool({"desktop", link, "--prefix", prefix, "--output", output});
    EXPECT_EQ(control.Exit, 1);
    EXPECT_TRUE(control.Err.contains("control characters")) << control.Err.toStdString();
}

}  // namespace
