// Opening items: what the launcher is asked to start for a list, a file in its folder
// and a shortcut, the failures Windows reports, and arguments kept apart.

#include <QDir>

#include "ShellTestSupport.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellLink.h"

namespace {

void MakeShortcut(const QString &linkPath, const QString &target, const QString &arguments = {},
                  const QString &directory = {})
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize()));
    {
        ComPtr<IShellLinkW> link;
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()),
                  S_OK);
        ASSERT_EQ(link->SetPath(target), S_OK);
        link->SetArguments(arguments);
        link->SetWorkingDirectory(directory);
        ASSERT_EQ(link.As<IPersistFile>()->Save(linkPath, TRUE), S_OK);
    }
    CoUninitialize();
}

}  // namespace

class ShellExecute : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        FPrevious = SetShellLauncher([this](const TLaunchRequest &request) {
            Requests.push_back(request);
            return Accept;
        });
        Target = Temp.MakeFile("data/ziel.txt", "z");
        Temp.MakeDir("data/Ordner");
    }
    void TearDown() override
    {
        SetShellLauncher(FPrevious);
        ShellTest::TearDown();
    }

    std::vector<TLaunchRequest> Requests;
    bool Accept = true;
    QString Target;

private:
    TLauncher FPrevious;
};

TEST_F(ShellExecute, AnIdListOpensItsFile)
{
    TIDListPtr pidl(SHSimpleIDListFromPath(QStringLiteral("C:\\data\\ziel.txt")));
    SHELLEXECUTEINFOW info;  // as TShellFolder.ExecuteDefault fills it
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.lpIDList = pidl.get();
    ASSERT_EQ(ShellExecuteExW(&info), 1);
    EXPECT_GT(info.hInstApp, 32);
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Target, Target);
    EXPECT_EQ(Requests[0].Verb, QStringLiteral("open"));
    EXPECT_TRUE(Requests[0].Arguments.isEmpty());

    // A virtual folder has nothing to open; a refusing launcher is a failure.
    TIDListPtr computer;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, IDListOut(computer)), S_OK);
    info.lpIDList = computer.get();
    EXPECT_EQ(ShellExecuteExW(&info), 0);
    EXPECT_EQ(info.hInstApp, 31);
    info.lpIDList = pidl.get();
    Accept = false;
    EXPECT_EQ(ShellExecuteExW(&info), 0);
    info.cbSize = 0;
    Accept = true;
    EXPECT_EQ(ShellExecuteExW(&info), 0);
    EXPECT_EQ(Requests.size(), 2u);
}

TEST_F(ShellExecute, AShortcutOpensItsTargetWithItsArguments)
{
    MakeShortcut(QStringLiteral("C:\\data\\Ziel öffnen.lnk"), QStringLiteral("C:\\data\\ziel.txt"),
                 QStringLiteral("-a \"b c\" ;rm -rf x"), QStringLiteral("C:\\data\\Ordner"));
    TIDListPtr pidl(SHSimpleIDListFromPath(QStringLiteral("C:\\data\\Ziel öffnen.lnk")));
    SHELLEXECUTEINFOW info;
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.lpIDList = pidl.get();
    ASSERT_EQ(ShellExecuteExW(&info), 1);
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Target, Target);
    EXPECT_EQ(Requests[0].WorkingDirectory, Temp.Root() + "/data/Ordner");
    EXPECT_EQ(Requests[0].Arguments, QStringList({"-a", "b c", ";rm", "-rf", "x"}));  // words, never a shell

    // Opened by name with a folder of its own, as the list view opens its items.
    EXPECT_GT(ShellExecuteW(nullptr, QString(), QStringLiteral("C:\\data\\Ziel öffnen.lnk"), QString(),
                            QStringLiteral("C:\\data\\"), SW_HIDE),
              32);
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[1].Target, Target);
    EXPECT_EQ(Requests[1].WorkingDirectory, Temp.Root() + "/data");  // the caller's folder wins
}

TEST_F(ShellExecute, FailuresAsWindowsReportsThem)
{
    MakeShortcut(QStringLiteral("C:\\data\\weg.lnk"), QStringLiteral("C:\\data\\bald-weg.txt"));
    MakeShortcut(QStringLiteral("C:\\data\\a.lnk"), QStringLiteral("C:\\data\\b.lnk"));
    MakeShortcut(QStringLiteral("C:\\data\\b.lnk"), QStringLiteral("C:\\data\\a.lnk"));
    const struct {
        const char *Verb, *File, *Directory;
        int Result;
    } cases[] = {
        {"", "C:\\data\\fehlt.txt", "", 2},
        {"", "C:\\data\\ziel.txt", "C:\\fehlt", 3},
        {"print", "C:\\data\\ziel.txt", "", 31},
        {"", "C:\\data\\weg.lnk", "", 2},  // the target is gone
        {"", "C:\\data\\a.lnk", "", 31},   // shortcuts in a loop end
        {"", "", "", 2},
        {"OPEN", "ziel.txt", "C:\\data", 42},  // relative to the folder, verb in any case
        {"explore", "C:\\data\\Ordner", "", 42},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShellExecuteW(nullptr, QString::fromUtf8(c.Verb), QString::fromUtf8(c.File), QString(),
                                QString::fromUtf8(c.Directory), SW_SHOW),
                  c.Result)
            << c.File;
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0].Target, Target);
    EXPECT_EQ(Requests[1].Target, Temp.Root() + "/data/Ordner");
    EXPECT_EQ(Requests[1].Verb, QStringLiteral("explore"));

    // A URL goes to the launcher as it is.
    EXPECT_EQ(ShellExecuteW(nullptr, QString(), QStringLiteral("https://example.org/a?b=c"), QString(), QString(), 1),
              42);
    EXPECT_EQ(Requests.back().Target, QStringLiteral("https://example.org/a?b=c"));
}

TEST(CommandLineToArgs, SplitsAsWindowsProgramsDo)
{
    const struct {
        const char *Line;
        QStringList Args;
    } cases[] = {
        {"", {}},
        {"  a   b ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"a\\\\b c", {"a\\\\b", "c"}},         // backslashes not before a quote stay
        {"a\\\"b", {"a\"b"}},                  // \" is a quote
        {"\"a\\\\\" b", {"a\\", "b"}},         // \\" is a backslash and the closing quote
        {"\"a \"\"q\"\" b\"", {"a \"q\" b"}},  // "" inside quotes
        {"$(id) `id` | x", {"$(id)", "`id`", "|", "x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLineToArgs(QString::fromUtf8(c.Line)), c.Args) << c.Line;
}
