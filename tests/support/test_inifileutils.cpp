#include "support/IniFileUtils.h"

#include <QFile>

#include "tests/common/TempHome.h"

namespace {

class IniFileUtilsTest : public TempHomeTest {
protected:
    QByteArray Bytes() const
    {
        QFile f(Temp.Root() + "/d.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    const QString Ini = "C:\\d.ini";
};

}  // namespace

TEST_F(IniFileUtilsTest, WritesTextIntegersAndBooleans)
{
    EXPECT_TRUE(WriteIniBool(Ini, "Dialog", "Yes", true));
    EXPECT_TRUE(WriteIniBool(Ini, "Dialog", "No", false));
    EXPECT_TRUE(WriteIniInteger(Ini, "Dialog", "Left", -5));
    EXPECT_TRUE(WriteIniString(Ini, "Dialog", "Path", "C:\\Temp"));
    EXPECT_TRUE(WriteIniInteger(Ini, "dialog", "LEFT", 12));  // replaced in place, ignoring case
    EXPECT_TRUE(FlushIniFile(Ini));
    EXPECT_EQ(Bytes(), QByteArray("[Dialog]\r\nYes=1\r\nNo=0\r\nLeft=12\r\nPath=C:\\Temp\r\n"));
}

TEST_F(IniFileUtilsTest, ErasesSectionsAndCreatesThemAgain)
{
    Temp.MakeFile("d.ini", "[Keep]\r\na=1\r\n[Dialog]\r\nx=1\r\ny=2\r\n");
    EXPECT_TRUE(EraseIniSection(Ini, "Missing"));
    EXPECT_EQ(Bytes(), QByteArray("[Keep]\r\na=1\r\n[Dialog]\r\nx=1\r\ny=2\r\n"));
    EXPECT_TRUE(EraseIniSection(Ini, "dialog"));
    EXPECT_EQ(Bytes(), QByteArray("[Keep]\r\na=1\r\n"));
    // The section is gone by now, so it is created anew at the end, spelled as in this call.
    EXPECT_TRUE(WriteIniString(Ini, "Dialog", "y", "3"));
    EXPECT_EQ(Bytes(), QByteArray("[Keep]\r\na=1\r\n[Dialog]\r\ny=3\r\n"));
}

TEST_F(IniFileUtilsTest, RefusedWritesReturnFalse)
{
    const QString bad = "C:\\missing\\d.ini";
    EXPECT_FALSE(WriteIniString(bad, "S", "K", "v"));
    EXPECT_FALSE(WriteIniInteger(bad, "S", "K", 1));
    EXPECT_FALSE(WriteIniBool(bad, "S", "K", true));
    EXPECT_FALSE(EraseIniSection(bad, "S"));
    // An equals sign in the key would move the split between key and value when read back.
    EXPECT_FALSE(WriteIniString(Ini, "S", "K=", "v"));
    EXPECT_EQ(Bytes(), QByteArray("<missing>"));
}
