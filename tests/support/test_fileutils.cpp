#include "support/FileUtils.h"

#include <gtest/gtest.h>

#include "platform/framework/SysUtils.h"

namespace {

struct TComposeCase {
    const char *path, *name, *ext, *expected;
};

TEST(FileUtils, ComposeFileName)
{
    const TComposeCase cases[] = {
        {"C:\\Links", "Neu", "lnk", "C:\\Links\\Neu.lnk"},      // plain
        {"C:\\Links\\", "Neu", ".lnk", "C:\\Links\\Neu.lnk"},   // trailing delimiter, ext with dot
        {"C:\\Links", "v1.2 Neu", "lnk", "C:\\Links\\v1.2 Neu"}, // a dot anywhere: no extension
        {"C:\\Links", "\\Other\\Neu", "lnk", "\\Other\\Neu.lnk"}, // leading backslash: absolute
        {"C:\\Links", "D:Neu", "lnk", "D:Neu.lnk"},              // drive colon: absolute
        {"", "Neu", "lnk", "Neu.lnk"},                           // no folder: relative name
        {"C:\\Links", "", "lnk", "C:\\Links\\.lnk"},             // empty name
        {"C:\\Links", "Neu", "", "C:\\Links\\Neu"},              // no extension
        {"C:\\Zentrovia", "a.b", "ini", "C:\\Zentrovia\\a.b"},   // executable a.b.exe
    };
    for (const auto &c : cases)
        EXPECT_EQ(ComposeFileName(c.path, c.name, c.ext), QString(c.expected))
            << c.path << " | " << c.name << " | " << c.ext;
}

TEST(FileUtils, StripExtension)
{
    const std::pair<const char *, const char *> cases[] = {
        {"a.tar.gz", "a.tar"},
        {"2.0.0.0", "2.0.0"},
        {"2", "2"},                    // a version without any dot is used whole
        {"a.b\\c", "a.b\\c"},          // the last dot lies in a folder part
        {".profile", ""},              // the only dot first
        {"C:\\dir\\veltrane", "C:\\dir\\veltrane"},
        {"C:veltrane.exe", "C:veltrane"}, // drive colons are no delimiters here
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(StripExtension(in), QString(out)) << in;
}

TEST(FileUtils, DelimiterPrefixAndRegularEntries)
{
    EXPECT_EQ(AddPathDelimiter(""), "");
    EXPECT_EQ(AddPathDelimiter("C:\\a"), "C:\\a\\");
    EXPECT_EQ(AddPathDelimiter("C:\\a\\"), "C:\\a\\");

    const std::pair<const char *, const char *> prefixes[] = {
        {"\\\\?\\C:\\a", "\\\\?\\C:\\a"},                  // already prefixed
        {"\\\\?\\UNC\\srv\\sh", "\\\\?\\UNC\\srv\\sh"},
        {"\\\\srv\\share\\x", "\\\\?\\UNC\\srv\\share\\x"}, // UNC, inserted once
        {"C:\\a", "\\\\?\\C:\\a"},
        {"", "\\\\?\\"},
        {"rel\\a", "rel\\a"},
        {"\\a", "\\a"},
    };
    for (const auto &[in, out] : prefixes)
        EXPECT_EQ(AddLongPathPrefix(in), QString(out)) << in;
    EXPECT_EQ(AddLongPathPrefix(AddLongPathPrefix("\\\\srv\\s")), "\\\\?\\UNC\\srv\\s");

    EXPECT_FALSE(IsRegularEntry("."));
    EXPECT_FALSE(IsRegularEntry(".."));
    EXPECT_TRUE(IsRegularEntry("...") );
    EXPECT_TRUE(IsRegularEntry(".hidden"));
    EXPECT_FALSE(IsRegularEntry("~tmp", "~$"));
    EXPECT_TRUE(IsRegularEntry("tmp", "~$"));
}

TEST(SysUtils, FileNameParts)
{
    struct {
        const char *name, *path, *file, *ext;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "b.txt", ".txt"},
        {"C:b.txt", "C:", "b.txt", ".txt"},
        {"C:\\a.d\\b", "C:\\a.d\\", "b", ""},
        {"b", "", "b", ""},
        {"\\\\srv\\sh\\x.tar.gz", "\\\\srv\\sh\\", "x.tar.gz", ".gz"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), QString(c.path)) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), QString(c.file)) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), QString(c.ext)) << c.name;
    }
    EXPECT_EQ(ChangeFileExt("C:\\a\\b.txt", ""), "C:\\a\\b");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:"), "C:\\");
}

} // namespace
