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

#include "platform/lnk/LnkCodec.h"
#include "tests/common/TempHome.h"

namespace {

struct TRun {
    int Exit = -1;
    QString Out, Err;
    QByteArray RawOut;
};

TRun RunProgram(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    TRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish: " << args.join(' ').toStdString();
        return run;
    }
    run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.RawOut = process.readAllStandardOutput();
    run.Out = QString::fromUtf8(run.RawOut);
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TRun Tool(const QStringList &args) { return RunProgram(qEnvironmentVariable("VELTRANE_BIN") + "/veltrane-lnk", args); }

QJsonObject ShowJson(const QString &link)
{
    const TRun run = Tool({"show", link, "--json"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.Out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << link.toStdString() << ": " << error.errorString().toStdString();
    return doc.object();
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(label) && trimmed.mid(label.size()).trimmed().startsWith(':'))
            return trimmed.mid(trimmed.indexOf(':') + 1).trimmed();
    }
    return {};
}

class VeltraneLnkTest : public TempHomeTest {};

TEST_F(VeltraneLnkTest, CreateThenShowGivesBackEveryField)
{
    const QString target = Temp.MakeFile("Daten/Ziel datei.txt", "abc");
    const QString link = Temp.Desktop() + "/Ziel.lnk";
    const QString arguments = "-a \"b c\" \u00fc";
    const QString description = "Gr\u00fc\u00dfe \U0001F600";
    const TRun create = Tool({"create", link, target, "--args", arguments, "--workdir", Temp.Root() + "/Daten",
                              "--description=" + description});
    ASSERT_EQ(create.Exit, 0) << create.Err.toStdString();
    EXPECT_EQ(create.Err, "");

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
    EXPECT_EQ(strings["ICON_LOCATION"].toString(), windowsTarget);
    EXPECT_EQ(root["ShellLinkHeader"].toObject()["IconIndex"].toInt(), 0);
    EXPECT_EQ(root["ShellLinkHeader"].toObject()["FileSize"].toInt(), 3);

    const TRun text = Tool({"show", link});
    ASSERT_EQ(text.Exit, 0) << text.Err.toStdString();
    EXPECT_TRUE(text.Out.contains("Target:\n  Path: \"" + windowsTarget + "\"\n")) << text.Out.toStdString();
    EXPECT_TRUE(text.Out.contains("  COMMAND_LINE_ARGUMENTS: \"" + arguments + "\"\n"));
    EXPECT_TRUE(text.Out.contains("  NAME_STRING: \"" + description + "\"\n"));

    // An outside reader sees the same target and strings.
    const QString lnkinfo = QStandardPaths::findExecutable("lnkinfo");
    if (lnkinfo.isEmpty())
        GTEST_SKIP() << "lnkinfo is not installed";
    const TRun info = RunProgram(lnkinfo, {link});
    ASSERT_EQ(info.Exit, 0) << info.Err.toStdString();
    EXPECT_EQ(LnkInfoField(info.Out, "Local path"), windowsTarget) << info.Out.toStdString();
    EXPECT_EQ(LnkInfoField(info.Out, "Working directory"), "C:\\Daten");
    EXPECT_EQ(LnkInfoField(info.Out, "Command line arguments"), arguments);
    EXPECT_EQ(LnkInfoField(info.Out, "Icon location"), windowsTarget);
}

TEST_F(VeltraneLnkTest, IconChoiceAndReplacingAnExistingFile)
{
    const QString folder = Temp.MakeDir("Ordner");
    const QString link = Temp.MakeFile("Alt.lnk", "not a shortcut at all");
    // The index follows the last comma; the file's name may hold commas itself.
    const TRun create = Tool({"create", link, "C:\\Ordner", "--icon", "C:\\Icons\\a,b.ico,-3"});
    ASSERT_EQ(create.Exit, 0) << create.Err.toStdString();
    const QJsonObject root = ShowJson(link);
    EXPECT_EQ(root["Target"].toObject()["Path"].toString(), "C:\\Ordner");
    EXPECT_EQ(root["StringData"].toObject()["ICON_LOCATION"].toString(), "C:\\Icons\\a,b.ico");
    EXPECT_EQ(root["ShellLinkHeader"].toObject()["IconIndex"].toInt(), -3);
    EXPECT_TRUE(root["ShellLinkHeader"].toObject()["FileAttributes"].toObject()["Names"].toArray().contains(
        "FILE_ATTRIBUTE_DIRECTORY"));
    EXPECT_TRUE(root["StringData"].toObject()["WORKING_DIR"].isNull());
    EXPECT_TRUE(root["StringData"].toObject()["NAME_STRING"].isNull());
}

TEST_F(VeltraneLnkTest, UsageErrorsExitTwo)
{
    const QString link = Temp.Root() + "/u.lnk";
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
        {"create", link, "C:\\x", "--icon", ",1"},     // file missing
        {"create", "", "C:\\x"},
        {"show"},
        {"show", link, link},
        {"show", link, "--xml"},
    };
    for (const QStringList &args : cases) {
        const TRun run = Tool(args);
        EXPECT_EQ(run.Exit, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.Err.startsWith("veltrane-lnk: ")) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains("Usage:")) << args.join(' ').toStdString();
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_FALSE(QFile::exists(link));

    const TRun help = Tool({"--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_TRUE(help.Out.startsWith("Usage:"));
    EXPECT_EQ(help.Err, "");
}

TEST_F(VeltraneLnkTest, FailuresExitOneWithTheReason)
{
    // Without Z: only the temporary root has a Windows path.
    ASSERT_TRUE(QFile::remove(Temp.DosDevices() + "/z:"));
    const QString root = Temp.Root();
    const QString outside = "/nonexistent-veltrane-folder";
    const QString inside = root + "/x.lnk";
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.lnk").constData(), 0600), 0);  // must not be waited on
    struct TCase {
        QStringList Args;
        QString Message;
        QString NotWritten;
    };
    const TCase cases[] = {
        {{"create", root + "/nope/x.lnk", "C:\\"},
         "veltrane-lnk: cannot save " + root + "/nope/x.lnk: the folder does not exist\n", root + "/nope/x.lnk"},
        {{"create", outside + "/x.lnk", "C:\\"},
         "veltrane-lnk: cannot save " + outside + "/x.lnk: no drive covers this path\n", {}},
        {{"create", inside, outside}, "veltrane-lnk: target " + outside + ": no drive covers this path\n", inside},
        {{"create", inside, "C:\\", "--workdir", outside},
         "veltrane-lnk: working folder " + outside + ": no drive covers this path\n", inside},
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

TEST_F(VeltraneLnkTest, MalformedFileGivesTheReadersMessage)
{
    const QString link = Temp.Root() + "/gut.lnk";
    const QString target = Temp.MakeFile("ziel.txt", "x");
    ASSERT_EQ(Tool({"create", link, target}).Exit, 0);
    const QByteArray good = ReadAll(link);
    ASSERT_GT(good.size(), 0x60);

    QByteArray badSize = good;
    badSize[0] = 0x4D;
    QByteArray badClsid = good;
    badClsid[4] = 0x02;
    const std::pair<const char *, QByteArray> cases[] = {
        {"ten bytes", QByteArray("0123456789")},
        {"HeaderSize", badSize},
        {"LinkCLSID", badClsid},
        {"cut inside the IDList", good.left(0x4C + 6)},
        {"empty", QByteArray()},
    };
    const QString damaged = Temp.Root() + "/kaputt.lnk";
    for (const auto &[what, bytes] : cases) {
        WriteAll(damaged, bytes);
        const auto expected = lnk::Read({reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                         std::size_t(bytes.size())});
        ASSERT_FALSE(expected.Ok()) << what;
        const TRun run = Tool({"show", damaged, "--json"});
        EXPECT_EQ(run.Exit, 1) << what;
        EXPECT_EQ(run.Err, "veltrane-lnk: " + damaged + ": " + QString::fromStdString(expected.Error) + "\n") << what;
        EXPECT_EQ(run.Out, "") << what;
    }
}

using TRow = QHash<QString, QString>;

QList<TRow> ReadManifest(const QString &dir)
{
    const QStringList lines = QString::fromUtf8(ReadAll(dir + "/MANIFEST.tsv")).split('\n', Qt::SkipEmptyParts);
    QList<TRow> rows;
    if (lines.isEmpty())
        return rows;
    const QStringList header = lines.front().split('\t');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split('\t');
        TRow row;
        for (qsizetype c = 0; c < header.size(); ++c)
            row[header[c]] = c < cells.size() ? cells[c] : QString();
        rows.append(row);
    }
    return rows;
}

TEST_F(VeltraneLnkTest, RealSamplesRenderAsTheManifestSays)
{
    const QString dir = TestDataLnkDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "the folder of real .lnk samples is missing (VELTRANE_TESTDATA)";
    const QList<TRow> rows = ReadManifest(dir);
    ASSERT_FALSE(rows.isEmpty());

    // Every sample renders, as valid JSON and as UTF-8 text.
    for (const TRow &row : rows) {
        const QString file = dir + "/" + row["file"];
        const QJsonObject root = ShowJson(file);
        EXPECT_TRUE(root.contains("ShellLinkHeader")) << row["file"].toStdString();
        const TRun text = Tool({"show", file});
        EXPECT_EQ(text.Exit, 0) << row["file"].toStdString();
        EXPECT_EQ(QString::fromUtf8(text.RawOut).toUtf8(), text.RawOut) << "not UTF-8: " << row["file"].toStdString();
    }

    // Two samples field by field: the format's published example and an installer shortcut.
    for (const char *name : {"lnkrs-01.lnk", "plaso-02.lnk"}) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRow &r) { return r["file"] == name; });
        ASSERT_NE(row, rows.end()) << name;
        const QJsonObject root = ShowJson(dir + "/" + name);
        const QJsonObject info = root["LinkInfo"].toObject();
        const QJsonObject volume = info["VolumeID"].toObject();
        const QJsonObject strings = root["StringData"].toObject();
        EXPECT_EQ(info["LocalBasePath"].toString(), (*row)["local_base_path"]) << name;
        EXPECT_EQ(volume["DriveSerialNumber"].toString().toLower(), (*row)["drive_serial"]) << name;
        EXPECT_EQ(volume["VolumeLabel"].toString(), (*row)["volume_label"]) << name;
        EXPECT_EQ(volume["DriveType"].toObject()["Name"].toString(), "DRIVE_FIXED") << name;
        EXPECT_EQ(strings["WORKING_DIR"].toString(), (*row)["working_dir"]) << name;
        EXPECT_EQ(strings["RELATIVE_PATH"].toString(), (*row)["relative_path"]) << name;
        EXPECT_EQ(root["ShellLinkHeader"].toObject()["FileSize"].toInteger(), (*row)["target_file_size"].toLongLong());
        // "yes (IDListSize 189, 4 items)"
        const QJsonObject idList = root["LinkTargetIDList"].toObject();
        EXPECT_TRUE((*row)["has_idlist"].startsWith(QString("yes (IDListSize %1, %2 items)")
                                                        .arg(idList["IDListSize"].toInt())
                                                        .arg(idList["Items"].toArray().size())))
            << name;
        // The item list and the link object both resolve to the local path.
        EXPECT_EQ(idList["Path"].toString(), (*row)["local_path"]) << name;
        EXPECT_EQ(root["Target"].toObject()["Path"].toString(), (*row)["local_path"]) << name;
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
    EXPECT_EQ(plaso["StringData"].toObject()["COMMAND_LINE_ARGUMENTS"].toString(), "-ScParameter=30002  ");
}

} // namespace
