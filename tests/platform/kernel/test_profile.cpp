#include "platform/kernel/Profile.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include "platform/com/Com.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/FileWrite.h"
#include "tests/common/KillDuringSaves.h"
#include "tests/common/TempHome.h"

using namespace kernel;

namespace {

class ProfileTest : public TempHomeTest {
protected:
    // "C:\name" and the Linux path of the same file.
    QString Win(const QString &name) const { return "C:\\" + name; }
    QString Linux(const QString &name) const { return Temp.Root() + '/' + name; }

    QByteArray Bytes(const QString &name) const
    {
        QFile f(Linux(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    bool Write(const QString &file, const QString &section, const QString &key, const QString &value)
    {
        return WritePrivateProfileStringW(&section, &key, &value, Win(file));
    }
    QString Read(const QString &file, const QString &section, const QString &key, const QString &def = "<default>")
    {
        return GetPrivateProfileStringW(&section, &key, def, Win(file));
    }
    bool Erase(const QString &file, const QString &section)
    {
        return WritePrivateProfileStringW(&section, nullptr, nullptr, Win(file));
    }
    bool Delete(const QString &file, const QString &section, const QString &key)
    {
        return WritePrivateProfileStringW(&section, &key, nullptr, Win(file));
    }
    // Entries of the folder other than the given files (a temporary file left behind).
    QStringList Leftovers(const QStringList &expected) const
    {
        QStringList names = QDir(Temp.Root()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &e : expected)
            names.removeAll(e);
        return names;
    }
};

}  // namespace

TEST_F(ProfileTest, CreatesFileAndReadsIgnoringCaseAndBlanks)
{
    ASSERT_TRUE(Write("s.ini", "Config", "LinkName", QString::fromUtf8("Neue Verknüpfung")));
    ASSERT_TRUE(Write("s.ini", "Config", "Quoted", "  \"two words\"  "));
    ASSERT_TRUE(Write("s.ini", "Other", "Blank", "   "));
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[Config]\r\nLinkName=Neue Verkn\xC3\xBCpfung\r\nQuoted=  \"two words\"  \r\n"
                                         "[Other]\r\nBlank=   \r\n"));  // UTF-8 without BOM
    EXPECT_EQ(Read("s.ini", "CONFIG", "linkname"), QString::fromUtf8("Neue Verknüpfung"));
    EXPECT_EQ(Read("s.ini", " config ", " LINKNAME "), QString::fromUtf8("Neue Verknüpfung"));
    EXPECT_EQ(Read("s.ini", "Config", "Quoted"), "two words");  // blanks, then one pair of quotes
    EXPECT_EQ(Read("s.ini", "Other", "Blank"), "");
    EXPECT_EQ(Read("s.ini", "Config", "Missing"), "<default>");
    EXPECT_EQ(Read("s.ini", "Missing", "LinkName"), "<default>");
    EXPECT_EQ(Read("none.ini", "Config", "LinkName"), "<default>");

    EXPECT_EQ(GetPrivateProfileSectionNames(Win("s.ini")), QStringList({"Config", "Other"}));
    EXPECT_EQ(GetPrivateProfileSectionKeys("config", Win("s.ini")), QStringList({"LinkName", "Quoted"}));
    const QString config = "Config";
    EXPECT_EQ(GetPrivateProfileStringW(&config, nullptr, "", Win("s.ini")),
              QString("LinkName") + QChar(0) + "Quoted" + QChar(0));
    EXPECT_TRUE(GetPrivateProfileSectionKeys("Config", Win("none.ini")).isEmpty());
}

TEST_F(ProfileTest, ReplacesInPlaceAndKeepsOtherLines)
{
    Temp.MakeFile("s.ini", "; settings\n"
                           "\n"
                           "[Config]\n"
                           "  LinkPath = C:\\old\n"
                           "; about the name\n"
                           "LinkName=x\n"
                           "\n"
                           "[config]\n"
                           "Hidden=1\n"
                           "[Dirs]\n"
                           "History0=a\n");
    ASSERT_TRUE(Write("s.ini", "CONFIG", "linkpath", "C:\\new"));
    ASSERT_TRUE(Write("s.ini", "Config", "Directory", "D:\\"));
    ASSERT_TRUE(Write("s.ini", "New", "K", "v"));
    // The key keeps its spelling and the blanks around '='; a new key follows the
    // section's last key; a new section goes to the end; the LF line ends stay.
    EXPECT_EQ(Bytes("s.ini"), QByteArray("; settings\n"
                                         "\n"
                                         "[Config]\n"
                                         "  LinkPath = C:\\new\n"
                                         "; about the name\n"
                                         "LinkName=x\n"
                                         "Directory=D:\\\n"
                                         "\n"
                                         "[config]\n"
                                         "Hidden=1\n"
                                         "[Dirs]\n"
                                         "History0=a\n"
                                         "[New]\n"
                                         "K=v\n"));
    EXPECT_EQ(Read("s.ini", "Config", "Hidden"), "<default>");  // the first of equal sections counts
}

TEST_F(ProfileTest, DeletesKeysAndErasesSections)
{
    Temp.MakeFile("s.ini", "[A]\r\nk=1\r\nK=2\r\nother=3\r\n[B]\r\nk=4\r\n[a]\r\nz=5\r\n");
    ASSERT_TRUE(Delete("s.ini", "a", "K"));
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[A]\r\nother=3\r\n[B]\r\nk=4\r\n[a]\r\nz=5\r\n"));
    ASSERT_TRUE(Erase("s.ini", "A"));  // every section of that name
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[B]\r\nk=4\r\n"));

    // Removing what is not there leaves the file as it is (not even rewritten).
    struct stat before {
    }, after{};
    ::stat(QFile::encodeName(Linux("s.ini")).constData(), &before);
    EXPECT_TRUE(Erase("s.ini", "Missing"));
    EXPECT_TRUE(Delete("s.ini", "B", "missing"));
    EXPECT_TRUE(Delete("s.ini", "Missing", "k"));
    ::stat(QFile::encodeName(Linux("s.ini")).constData(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[B]\r\nk=4\r\n"));
    EXPECT_TRUE(Erase("none.ini", "B"));
    EXPECT_FALSE(QFileInfo::exists(Linux("none.ini")));

    // A key written after the erase brings the section back with that key only.
    ASSERT_TRUE(Erase("s.ini", "B"));
    ASSERT_TRUE(Write("s.ini", "B", "new", "1"));
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[B]\r\nnew=1\r\n"));
}

TEST_F(ProfileTest, KeepsTheFileEncoding)
{
    const struct {
        const char *What;
        QByteArray Before;
        QString Value;  // written to [S] New
        QByteArray After;
    } cases[] = {
        {"UTF-16 LE with BOM", QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0O\0=\0\xE4\0\r\0\n\0", 22), QString::fromUtf8("Ω"),
         QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0O\0=\0\xE4\0\r\0\n\0N\0e\0w\0=\0\xA9\x03\r\0\n\0", 36)},
        {"UTF-16 BE with BOM", QByteArray("\xFE\xFF\0[\0S\0]\0\n\0O\0=\0\xE4\0\n", 18), "1",
         QByteArray("\xFE\xFF\0[\0S\0]\0\n\0O\0=\0\xE4\0\n\0N\0e\0w\0=\0"
                    "1\0\n",
                    30)},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[S]\nO=\xC3\xA4\n", QString::fromUtf8("é"),
         "\xEF\xBB\xBF[S]\nO=\xC3\xA4\nNew=\xC3\xA9\n"},
        {"Windows-1252 stays 1252 where it fits", "[S]\nO=\xE4\x80\n", QString::fromUtf8("Größe €"),
         "[S]\nO=\xE4\x80\nNew=Gr\xF6\xDF"
         "e \x80\n"},
        {"Windows-1252 becomes UTF-8 for a character outside it", "[S]\nO=\xE4\n", QString::fromUtf8("Ω"),
         "[S]\nO=\xC3\xA4\nNew=\xCE\xA9\n"},
        {"Windows-1252 becomes UTF-8 where 1252 would read back as UTF-8", "[S]\nNew=\xFF\n", QString::fromUtf8("Ã¤"),
         "[S]\nNew=\xC3\x83\xC2\xA4\n"},
    };
    for (const auto &c : cases) {
        Temp.MakeFile("e.ini", c.Before);
        const QString before = Read("e.ini", "S", "O");
        ASSERT_TRUE(Write("e.ini", "S", "New", c.Value)) << c.What;
        EXPECT_EQ(Bytes("e.ini"), c.After) << c.What;
        EXPECT_EQ(Read("e.ini", "S", "New"), c.Value) << c.What;
        EXPECT_EQ(Read("e.ini", "S", "O"), before) << c.What;
    }
    Temp.MakeFile("e.ini", QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0O\0=\0\xE4\0\r\0\n\0", 22));
    EXPECT_EQ(Read("e.ini", "S", "O"), QString::fromUtf8("ä"));
    Temp.MakeFile("e.ini", "[S]\r\nO=Gr\xF6\xDF"
                           "e \x80\r\n");
    EXPECT_EQ(Read("e.ini", "S", "O"), QString::fromUtf8("Größe €"));
}

TEST_F(ProfileTest, AValueNeverAddsLines)
{
    ASSERT_TRUE(Write("s.ini", "S", "K", "a\r\nb\nc\rd"));
    ASSERT_TRUE(Write("s.ini", "S", "Next", "1"));
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[S]\r\nK=a  b c d\r\nNext=1\r\n"));
    ASSERT_TRUE(Write("s.ini", "S", "K", "\n[Evil]\nx=1"));
    EXPECT_EQ(GetPrivateProfileSectionNames(Win("s.ini")), QStringList({"S"}));
    EXPECT_EQ(Read("s.ini", "S", "K"), "[Evil] x=1");
}

TEST_F(ProfileTest, RefusesNamesThatAreNotOneIniLine)
{
    const struct {
        QString Section, Key;
    } cases[] = {
        {"S", "a=b"},                // '=' ends a key
        {"S", "a\nb"},               // line break
        {"S", "a\rb"}, {"S", ""},    // empty, or blanks only: would read back as no key
        {"S", "  "},   {"S", "[x"},  // would read as a section header
        {"S", ";x"},                 // would read as a comment
        {"a]b", "K"},                // ']' ends a section name
        {"a\nb", "K"}, {"", "K"},   {" ", "K"},
    };
    for (const auto &c : cases) {
        SetLastError(0);
        EXPECT_FALSE(Write("s.ini", c.Section, c.Key, "v")) << c.Section.toStdString() << '/' << c.Key.toStdString();
        EXPECT_EQ(LastError(), ERROR_INVALID_NAME);
    }
    EXPECT_FALSE(QFileInfo::exists(Linux("s.ini")));
    const QString key = "K";
    EXPECT_FALSE(WritePrivateProfileStringW(nullptr, &key, nullptr, Win("s.ini")));
    EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, Win("s.ini")));  // flush
    // Blanks around a name are not part of it.
    ASSERT_TRUE(Write("s.ini", " S ", "\tK ", "v"));
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[S]\r\nK=v\r\n"));
}

TEST_F(ProfileTest, RefusedWritesLeaveTheOldFileWhole)
{
    SetLastError(0);
    EXPECT_FALSE(Write("no\\such\\folder\\s.ini", "S", "K", "v"));
    EXPECT_EQ(LastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(Write("no\\such\\folder\\s.ini", "S", "K", QString()));
    Temp.MakeDir("dir.ini");
    SetLastError(0);
    EXPECT_FALSE(Write("dir.ini", "S", "K", "v"));
    EXPECT_EQ(LastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Read("dir.ini", "S", "K"), "<default>");

    // A failure between writing the temporary file and renaming it, as a crash there would.
    Temp.MakeFile("s.ini", "[S]\r\nK=old\r\n");
    ::chmod(QFile::encodeName(Linux("s.ini")).constData(), 0640);
    SetProfileRenameForTesting([](const char *, const char *) {
        errno = EIO;
        return -1;
    });
    EXPECT_FALSE(Write("s.ini", "S", "K", "new"));
    SetProfileRenameForTesting(nullptr);
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[S]\r\nK=old\r\n"));
    EXPECT_EQ(Leftovers({"s.ini"}), QStringList());

    ASSERT_TRUE(Write("s.ini", "S", "K", "new"));
    EXPECT_EQ(QFileInfo(Linux("s.ini")).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
    EXPECT_EQ(Leftovers({"s.ini"}), QStringList());
}

TEST_F(ProfileTest, FolderNamesThatAreNotUtf8KeepTheirBytes)
{
    // A Linux folder named with the byte 0xFF shows as U+F0FF in Windows paths.
    const QByteArray folder = QFile::encodeName(Temp.Root()) + "/a\xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QString name = QStringLiteral("a") + QChar(0xF0FF) + QStringLiteral("\\s.ini");
    ASSERT_TRUE(Write(name, "S", "K", "v"));
    EXPECT_EQ(::access((folder + "/s.ini").constData(), F_OK), 0);
    EXPECT_EQ(Read(name, "S", "K"), "v");
    // Qt's own removal of the temporary folder cannot name these bytes.
    ::unlink((folder + "/s.ini").constData());
    ::rmdir(folder.constData());
}

TEST_F(ProfileTest, WritesThroughLinksAndRelativeNames)
{
    Temp.MakeFile("real.ini", "[S]\nK=1\n");
    QFile::link(Linux("real.ini"), Linux("link.ini"));
    ASSERT_TRUE(Write("link.ini", "S", "K", "2"));
    EXPECT_TRUE(QFileInfo(Linux("link.ini")).isSymLink());
    EXPECT_EQ(Bytes("real.ini"), QByteArray("[S]\nK=2\n"));

    const QString saved = QDir::currentPath();
    Temp.MakeDir("work");
    ASSERT_TRUE(QDir::setCurrent(Linux("work")));
    const QString section = "S", key = "K", value = "rel";
    const bool written = WritePrivateProfileStringW(&section, &key, &value, "relative.ini");
    const QString read = GetPrivateProfileStringW(&section, &key, "", "relative.ini");
    QDir::setCurrent(saved);
    EXPECT_TRUE(written);
    EXPECT_EQ(read, "rel");
    EXPECT_EQ(Bytes("work/relative.ini"), QByteArray("[S]\r\nK=rel\r\n"));
}

TEST(ProfileDocument, AUtf16TextThatBeginsWithU_FEFFKeepsIt)
{
    // After the byte-order mark, a U+FEFF is text (found by the settings fuzz target).
    const QByteArray bytes("\xff\xfe\xff\xfe\xff\xfe\r\0\n\0", 10);
    EXPECT_EQ(TProfileDocument::Parse(bytes).Serialize(), bytes);
}

TEST_F(ProfileTest, ADanglingLinkIsWrittenThrough)
{
    Temp.MakeDir("elsewhere");
    ASSERT_TRUE(QFile::link("elsewhere/settings.ini", Linux("dangling.ini")));  // relative, to a missing file
    ASSERT_TRUE(Write("dangling.ini", "S", "K", "v"));
    EXPECT_TRUE(QFileInfo(Linux("dangling.ini")).isSymLink());
    EXPECT_EQ(Bytes("elsewhere/settings.ini"), QByteArray("[S]\r\nK=v\r\n"));
    EXPECT_EQ(Read("dangling.ini", "S", "K"), "v");
}

TEST_F(ProfileTest, NamesUpToTheLimitAreWrittenAndLeaveNothingBehind)
{
    for (const int length : {200, 246, 255}) {
        const QString name = QString(length - 4, u'n') + ".ini";
        EXPECT_TRUE(Write(name, "S", "K", "v")) << length;
        EXPECT_EQ(Read(name, "S", "K"), "v") << length;
        EXPECT_EQ(Leftovers({name}), QStringList()) << length;
        QFile::remove(Linux(name));
    }
    SetLastError(0);
    EXPECT_FALSE(Write(QString(252, u'n') + ".ini", "S", "K", "v"));  // 256 bytes
    EXPECT_EQ(LastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(ProfileTest, KilledSavesLeaveNoTemporaryFile)
{
    // Each save writes a megabyte, so that most kills land while it is written.
    const QString big(1 << 20, u'x');
    Write("s.ini", "S", "K", "start");
    const int killed = KillDuringSaves(200, [&](int i) { Write("s.ini", "S", "K", QString::number(i) + big); });
    EXPECT_GT(killed, 150);
    // The next save clears what the kills left; here at once rather than after a minute.
    kernel::SetStaleTemporaryAgeForTesting(0);
    EXPECT_TRUE(Write("s.ini", "S", "K2", "after"));
    kernel::SetStaleTemporaryAgeForTesting(-1);
    EXPECT_EQ(Leftovers({"s.ini"}), QStringList());
    const QString value = Read("s.ini", "S", "K");
    EXPECT_TRUE(value == "start" || value.endsWith(big)) << "a torn value of " << value.size() << " characters";
}

TEST_F(ProfileTest, ConcurrentWritersLoseNoKey)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i)
                Write("s.ini", "S", QString("T%1K%2").arg(t).arg(i), QString::number(i));
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(GetPrivateProfileSectionKeys("S", Win("s.ini")).size(), 100);
    EXPECT_EQ(Read("s.ini", "S", "T3K24"), "24");
}

TEST(ProfileDocument, SerializesWhatItParsed)
{
    const QByteArray cases[] = {
        "",
        "no newline at end",
        "[S]\r\nk=v",                   // the last line gains its line end
        "junk\n[S]\n=novalue\nk\n",     // a key-less and an '=' -less line are kept
        QByteArray("\xFF\xFE[\0S", 5),  // torn UTF-16 unit
    };
    for (const QByteArray &bytes : cases) {
        const TProfileDocument doc = TProfileDocument::Parse(bytes);
        const TProfileDocument again = TProfileDocument::Parse(doc.Serialize());
        EXPECT_EQ(again.Serialize(), doc.Serialize()) << bytes.toStdString();
    }
    // Bytes that rewriting must keep exactly.
    const QByteArray exact[] = {
        "\xEF\xBB\xBF\xEF\xBB\xBF[S]\r\n",  // a second U+FEFF is text, not a mark
        "[S]\nk=v\r\nx=1\n",                // a CR in a LF file stays
        "[S]\r\nk=v\r\r\n",                 // and so does a CR before CR LF
    };
    for (const QByteArray &bytes : exact)
        EXPECT_EQ(TProfileDocument::Parse(bytes).Serialize(), bytes) << bytes.toStdString();
    EXPECT_EQ(TProfileDocument::Parse("[S]\nk=v\r\n").Value("S", "k"), "v");

    const TProfileDocument doc = TProfileDocument::Parse("junk\n[S]\n=novalue\nk\n");
    EXPECT_TRUE(doc.Keys("S").isEmpty());
    EXPECT_EQ(doc.Value("S", "k"), std::nullopt);
}

namespace {

// What a document answers: every section, its keys and their values, as one text.
QString Listing(const TProfileDocument &doc)
{
    QString out;
    for (const QString &section : doc.SectionNames()) {
        out += '[' + section + "]\n";
        for (const QString &key : doc.Keys(section))
            out += key + '=' + doc.Value(section, key).value_or("<missing>") + '\n';
    }
    return out;
}

}  // namespace

TEST(ProfileDocument, ChangesAnswerAsTheWrittenFileReadsBack)
{
    TProfileDocument doc = TProfileDocument::Parse("; head\n[A]\nk=1\n; tail of A\n\n[B]\nx=2\n[a]\nz=3\n[C]\n");
    // Each change, then what the changed document must answer for: the same as its
    // bytes parsed again, so lines that moved are still found by name.
    const struct {
        const char *What;
        std::function<bool(TProfileDocument &)> Change;
    } steps[] = {
        {"key added to the first section", [](auto &d) { return d.SetValue("a", "new", "4"); }},
        {"key added to a later section", [](auto &d) { return d.SetValue("B", "y", "5"); }},
        {"key added to an empty section", [](auto &d) { return d.SetValue("C", "c", "6"); }},
        {"section added", [](auto &d) { return d.SetValue("D", "d", "7"); }},
        {"key replaced in place", [](auto &d) { return d.SetValue("A", "K", "8"); }},
        {"key deleted", [](auto &d) { return d.DeleteKey("A", "k"); }},
        {"key added after a delete", [](auto &d) { return d.SetValue("A", "k", "9"); }},
        {"sections erased", [](auto &d) { return d.EraseSection("A"); }},
        {"key added after an erase", [](auto &d) { return d.SetValue("B", "z", "10"); }},
        {"erased section made again", [](auto &d) { return d.SetValue("A", "k", "11"); }},
    };
    for (const auto &step : steps) {
        ASSERT_TRUE(step.Change(doc)) << step.What;
        const TProfileDocument reread = TProfileDocument::Parse(doc.Serialize());
        EXPECT_EQ(Listing(doc), Listing(reread)) << step.What;
        for (const char *section : {"a", "b", "c", "d", "missing"})
            EXPECT_EQ(doc.HasSection(section), reread.HasSection(section)) << step.What << ": " << section;
    }
    EXPECT_EQ(Listing(doc), "[B]\nx=2\ny=5\nz=10\n[C]\nc=6\n[D]\nd=7\n[A]\nk=11\n");
    EXPECT_EQ(doc.Serialize(), "; head\n[B]\nx=2\ny=5\nz=10\n[C]\nc=6\n[D]\nd=7\n[A]\nk=11\n");
}

TEST(ProfileDocument, NamesAreFoundIgnoringCaseBeyondAscii)
{
    const TProfileDocument doc = TProfileDocument::Parse(
        QString::fromUtf8("[Ärger]\nGRÖSSE=1\n\xF0\x90\x90\x80=2\n").toUtf8());
    EXPECT_EQ(doc.Value(QString::fromUtf8("äRGER"), QString::fromUtf8("größe")), std::nullopt);  // ß is not SS
    EXPECT_EQ(doc.Value(QString::fromUtf8("äRGER"), QString::fromUtf8("grösse")), "1");
    EXPECT_EQ(doc.Value(QString::fromUtf8("ärger"), QString::fromUtf8("\xF0\x90\x90\xA8")), "2");  // Deseret letters
}

TEST_F(ProfileTest, AKeptFileIsReadAgainWhenItChanges)
{
    // Files written now are young: the real clock never keeps them, so a change that
    // keeps size and modification time is seen even where file times are coarse.
    Temp.MakeFile("young.ini", "[S]\nk=1\n");
    EXPECT_EQ(Read("young.ini", "S", "k"), "1");
    struct stat info {};
    ::stat(QFile::encodeName(Linux("young.ini")).constData(), &info);
    Temp.MakeFile("young.ini", "[S]\nk=2\n");
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(Linux("young.ini")).constData(), times, 0);
    EXPECT_EQ(Read("young.ini", "S", "k"), "2");

    // A clock an hour ahead makes every file old enough to be kept.
    SetProfileClockForTesting([] { return std::int64_t(std::time(nullptr)) + 3600; });
    const auto restore = qScopeGuard([] { SetProfileClockForTesting(nullptr); });
    Temp.MakeFile("s.ini", "[S]\nk=1\n");
    EXPECT_EQ(Read("s.ini", "S", "k"), "1");
    Temp.MakeFile("s.ini", "[S]\nk=22\n");  // another size
    EXPECT_EQ(Read("s.ini", "S", "k"), "22");
    Temp.MakeFile("s.ini", "[S]\nk=33\n");  // the same size, another modification time
    const timespec later[2] = {{0, UTIME_OMIT}, {info.st_mtim.tv_sec + 100, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(Linux("s.ini")).constData(), later, 0);
    EXPECT_EQ(Read("s.ini", "S", "k"), "33");
    Temp.MakeFile("t.ini", "[S]\nk=44\n");  // another file renamed over it
    ASSERT_EQ(::rename(QFile::encodeName(Linux("t.ini")).constData(), QFile::encodeName(Linux("s.ini")).constData()),
              0);
    EXPECT_EQ(Read("s.ini", "S", "k"), "44");
    ASSERT_TRUE(Write("s.ini", "S", "k", "55"));  // our own write
    EXPECT_EQ(Read("s.ini", "S", "k"), "55");
    EXPECT_EQ(Read("other.ini", "S", "k"), "<default>");  // another file is not the kept one
}
