// What the writer writes reads the same in the outside readers lnkinfo and exiftool.

#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include "platform/lnk/LnkCodec.h"
#include "platform/lnk/LnkFile.h"
#include "platform/lnk/LnkFormat.h"
#include "tests/common/OutsideTools.h"
#include "tests/common/TempHome.h"
#include "tests/platform/lnk/LnkTestUtil.h"

using namespace lnk;

namespace {

// What an outside reader should print for one link. An empty LocalPath or NetworkPath means that
// the link has no such path, and the tests then skip that field.
struct TExpected {
    QString LocalPath, NetworkPath, Description, RelativePath, WorkingDir, Arguments, IconLocation;
};

// Fills the strings from the expectation itself, so the two cannot drift apart. LinkInfo is left
// to Cases, because it differs between a local and a network target.
TShellLinkFile LinkWithStrings(const TExpected &e)
{
    TShellLinkFile f;
    f.LinkFlags = LinkFlags::IsUnicode;
    f.FileAttributes = FileAttributes::Archive;
    f.Strings.Name = e.Description.toStdU16String();
    f.Strings.RelativePath = e.RelativePath.toStdU16String();
    f.Strings.WorkingDir = e.WorkingDir.toStdU16String();
    f.Strings.Arguments = e.Arguments.toStdU16String();
    f.Strings.IconLocation = e.IconLocation.toStdU16String();
    return f;
}

// A local target with characters outside Windows-1252 (so the LinkInfo carries the
// Unicode variants) and a UNC target on a mapped drive.
std::vector<std::pair<TExpected, TShellLinkFile>> Cases()
{
    std::vector<std::pair<TExpected, TShellLinkFile>> cases;
    // The values follow the field order of TExpected. The empty second one is NetworkPath, which
    // this local link does not have.
    TExpected local{u"C:\\Programme\\\u00C4rger \u65E5\u672C\\tool.exe"_qs,
                    {},
                    u"Beschreibung mit \u00FCml\u00E4uten"_qs,
                    u".\\\u00C4rger \u65E5\u672C\\tool.exe"_qs,
                    u"C:\\Programme\\\u00C4rger \u65E5\u672C"_qs,
                    u"--mode \"a b\" /x"_qs,
                    u"C:\\Programme\\\u00C4rger \u65E5\u672C\\tool.exe"_qs};
    TShellLinkFile f = LinkWithStrings(local);
    f.LinkInfo = MakeLocalLinkInfo(local.LocalPath.toStdU16String(), DriveType::Fixed, 0x1234ABCD, u"System");
    cases.emplace_back(local, f);

    // Here the first value, LocalPath, is the empty one.
    TExpected unc{{},
                  u"\\\\fileserver\\Projekte\\Berichte\\2024\\plan.docx"_qs,
                  u"Netzwerkdatei"_qs,
                  u"..\\Berichte\\2024\\plan.docx"_qs,
                  u"\\\\fileserver\\Projekte\\Berichte\\2024"_qs,
                  u"/r"_qs,
                  u"%SystemRoot%\\system32\\shell32.dll"_qs};
    TShellLinkFile g = LinkWithStrings(unc);
    // Share and suffix together must give the expected path: "\\fileserver\Projekte", a backslash,
    // then "Berichte\2024\plan.docx".
    g.LinkInfo = MakeNetworkLinkInfo(u"\\\\fileserver\\Projekte", u"P:", u"Berichte\\2024\\plan.docx");
    cases.emplace_back(unc, g);
    return cases;
}

class LnkTools : public TempHomeTest {
protected:
    // Puts the link into the temporary home, from where the outside tool reads it by its path. The
    // index keeps the cases in separate files. An empty result of Write is recorded as a failure
    // but does not stop the test.
    QString WriteCase(int index, const TShellLinkFile &f)
    {
        const QString path = Temp.Root() + u"/case%1.lnk"_qs.arg(index);
        const auto bytes = Write(f);
        EXPECT_FALSE(bytes.empty());
        WriteBytes(path.toStdString(), bytes);
        return path;
    }
};

}  // namespace

TEST_F(LnkTools, LnkinfoReadsTheWrittenFields)
{
    const QString tool = QStandardPaths::findExecutable(u"lnkinfo"_qs);
    if (tool.isEmpty())
        GTEST_SKIP() << "lnkinfo is not on PATH (Debian package liblnk-utils)";
    int index = 0;
    for (const auto &[e, f] : Cases()) {
        const QString path = WriteCase(index++, f);
        SCOPED_TRACE(path.toStdString());
        const auto v = KeyValues(RunTool(tool, {path}));
        // Each case has one of the two paths, so this check and the next take turns.
        if (!e.LocalPath.isEmpty()) {
            EXPECT_EQ(v.value(u"Local path"_qs).toStdString(), e.LocalPath.toStdString());
        }
        if (!e.NetworkPath.isEmpty()) {
            EXPECT_EQ(v.value(u"Network path"_qs).toStdString(), e.NetworkPath.toStdString());
        }
        EXPECT_EQ(v.value(u"Description"_qs).toStdString(), e.Description.toStdString());
        EXPECT_EQ(v.value(u"Relative path"_qs).toStdString(), e.RelativePath.toStdString());
        EXPECT_EQ(v.value(u"Working directory"_qs).toStdString(), e.WorkingDir.toStdString());
        EXPECT_EQ(v.value(u"Command line arguments"_qs).toStdString(), e.Arguments.toStdString());
        EXPECT_EQ(v.value(u"Icon location"_qs).toStdString(), e.IconLocation.toStdString());
    }
}

TEST_F(LnkTools, ExiftoolReadsTheWrittenFields)
{
    // The tool is optional, so a machine without it skips the test instead of failing.
    const QString tool = QStandardPaths::findExecutable(u"exiftool"_qs);
    if (tool.isEmpty())
        GTEST_SKIP() << "exiftool is not on PATH (Debian package libimage-exiftool-perl)";
    int index = 0;
    for (const auto &[e, f] : Cases()) {
        const QString path = WriteCase(index++, f);
        SCOPED_TRACE(path.toStdString());
        // -G1 puts the group in brackets before each tag, which is what the searches for
        // "[ExifTool]" and "[LNK]" rely on, and -s prints tag names such as LocalBasePath instead
        // of descriptions. -a keeps repeated tags and -u shows unknown ones. The error tag is
        // asked for by name, because -LNK:all alone would leave it out.
        const QString output = RunTool(
            tool, {u"-a"_qs, u"-u"_qs, u"-G1"_qs, u"-s"_qs, u"-LNK:all"_qs, u"-ExifTool:Error"_qs, path});
        // An error would be printed under the ExifTool group, so the absence of that group means
        // that the file was parsed without one.
        EXPECT_FALSE(output.contains(u"[ExifTool]"_qs)) << output.toStdString();
        // NetName is left out: exiftool misreads it for most network links.
        const auto v = KeyValues(output, u"[LNK]"_qs);
        if (!e.LocalPath.isEmpty()) {
            // exiftool prefers the Unicode variant, as Windows does.
            EXPECT_EQ(v.value(u"LocalBasePath"_qs).toStdString(), e.LocalPath.toStdString());
        }
        EXPECT_EQ(v.value(u"Description"_qs).toStdString(), e.Description.toStdString());
        EXPECT_EQ(v.value(u"RelativePath"_qs).toStdString(), e.RelativePath.toStdString());
        EXPECT_EQ(v.value(u"WorkingDirectory"_qs).toStdString(), e.WorkingDir.toStdString());
        EXPECT_EQ(v.value(u"CommandLineArguments"_qs).toStdString(), e.Arguments.toStdString());
        EXPECT_EQ(v.value(u"IconFileName"_qs).toStdString(), e.IconLocation.toStdString());
        // The names are written as UTF-16 in both cases, so the flag must be seen by the outside
        // reader too.
        EXPECT_EQ(v.value(u"Flags"_qs).contains(u"Unicode"_qs), true);
    }
}
