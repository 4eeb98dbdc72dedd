#include "platform/framework/IniFiles.h"

#include <QFile>

#include "platform/framework/Exceptions.h"
#include "tests/common/TempHome.h"

namespace {

class IniFileTest : public TempHomeTest {
protected:
    QByteArray Bytes(const QString &relative) const
    {
        QFile f(Temp.Root() + '/' + relative);
        // A file that cannot be opened gives "<missing>", which keeps it distinct from an empty
        // one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

}  // namespace

TEST_F(IniFileTest, WritesAndReadsTypedValues)
{
    TIniFile ini("C:\\s.ini");
    ini.WriteString("Config", "Name", QString::fromUtf8("Neue Verknüpfung"));
    ini.WriteInteger("Config", "Count", -5);
    ini.WriteBool("Config", "On", true);
    ini.WriteBool("Config", "Off", false);
    // The text is stored as UTF-8, with ü as C3 BC. Lines end in "\r\n", and booleans are written
    // as 1 and 0.
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[Config]\r\nName=Neue Verkn\xC3\xBCpfung\r\nCount=-5\r\nOn=1\r\nOff=0\r\n"));

    // Path, section and key are all found regardless of letter case.
    TIniFile again("c:\\S.INI");  // another object on the same file sees every write at once
    EXPECT_EQ(again.ReadString("config", "NAME", ""), QString::fromUtf8("Neue Verknüpfung"));
    EXPECT_EQ(again.ReadString("Config", "Missing", "def"), "def");
    EXPECT_EQ(again.ReadInteger("Config", "Count", 0), -5);
    EXPECT_TRUE(again.ReadBool("Config", "On", false));
    EXPECT_FALSE(again.ReadBool("Config", "Off", true));

    const struct {
        const char *Text;
        int Integer;  // ReadInteger with default 7
        bool Bool;    // ReadBool with default true
    } cases[] = {
        {"42", 42, true},
        {"+3", 3, true},
        {"  -12 ", -12, true},  // blanks go on reading
        {"0x1F", 31, true},
        {"0", 0, false},
        {"2", 2, true},      // any number but 0 is true
        {"12abc", 7, true},  // garbage: the default
        {"yes", 7, true},
        {"", 7, true},
        {"0x", 7, true},
        {"99999999999", 7, true},  // beyond int
        {"-2147483648", -2147483647 - 1, true},
    };
    // Each round overwrites the same key. The defaults 7 and true differ from what "0" yields, so
    // a parsed zero cannot be mistaken for a fallback.
    for (const auto &c : cases) {
        ini.WriteString("T", "v", c.Text);
        EXPECT_EQ(ini.ReadInteger("T", "v", 7), c.Integer) << c.Text;
        EXPECT_EQ(ini.ReadBool("T", "v", true), c.Bool) << c.Text;
    }
    EXPECT_FALSE(ini.ReadBool("T", "missing", false));
}

TEST_F(IniFileTest, ListsRemovesAndTestsSectionsAndKeys)
{
    Temp.MakeFile("s.ini", "[A]\nx=1\nEmpty=\ny = two \n[B]\n[C]\nz=3\n");
    TIniFile ini("C:\\s.ini");
    // The old entry shows that reading replaces the contents of the list instead of appending to
    // them.
    QStringList list{"stale"};
    ini.ReadSection("a", list);
    EXPECT_EQ(list, QStringList({"x", "Empty", "y"}));
    ini.ReadSections(list);
    EXPECT_EQ(list, QStringList({"A", "B", "C"}));
    // Blanks around key and value are dropped in the result, so "y = two " comes back as "y=two".
    ini.ReadSectionValues("A", list);
    EXPECT_EQ(list, QStringList({"x=1", "Empty=", "y=two"}));
    ini.ReadSection("Missing", list);
    EXPECT_TRUE(list.isEmpty());

    EXPECT_TRUE(ini.SectionExists("b"));  // a section without keys exists too
    EXPECT_FALSE(ini.SectionExists("D"));
    EXPECT_TRUE(ini.ValueExists("A", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("A", "z"));
    EXPECT_FALSE(ini.ValueExists("Missing", "x"));

    ini.DeleteKey("A", "x");
    ini.EraseSection("C");
    ini.EraseSection("Missing");
    ini.UpdateFile();
    // Untouched lines keep their blanks and their "\n" endings, and erasing C takes its header
    // along with its key. Erasing an absent section changes nothing.
    EXPECT_EQ(Bytes("s.ini"), QByteArray("[A]\nEmpty=\ny = two \n[B]\n"));
}

TEST_F(IniFileTest, RefusedWritesThrowWithTheFileName)
{
    Temp.MakeDir("folder.ini");
    // The first path lies in a directory that does not exist, and the second names a directory, so
    // neither can be written as a file.
    const QString cases[] = {"C:\\missing\\s.ini", "C:\\folder.ini"};
    for (const QString &name : cases) {
        TIniFile ini(name);
        try {
            ini.WriteString("Config", "LinkPath", "x");
            // Reached only if the write did not throw; without it the test would pass silently.
            ADD_FAILURE() << "no exception for " << name.toStdString();
        } catch (const EIniFileException &e) {
            EXPECT_EQ(e.Message(), "In " + name + " kann nicht geschrieben werden");
        }
        EXPECT_THROW(ini.WriteInteger("Config", "N", 1), EIniFileException);
        EXPECT_THROW(ini.WriteBool("Config", "B", true), EIniFileException);
        EXPECT_THROW(ini.EraseSection("Config"), EIniFileException);
        // Deleting a key here is quiet, unlike erasing a section, and reading falls back to the
        // default.
        EXPECT_NO_THROW(ini.DeleteKey("Config", "LinkPath"));
        EXPECT_EQ(ini.ReadString("Config", "LinkPath", "def"), "def");
    }
    TIniFile badName("C:\\s.ini");
    // The file itself is writable here, but the key is refused: a line "a=b=x" would read as key
    // "a" with the value "b=x".
    EXPECT_THROW(badName.WriteString("Config", "a=b", "x"), EIniFileException);
}
