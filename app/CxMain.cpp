#include "CxMain.h"

#include <QShowEvent>

#include "platform/framework/Application.h"
#include "platform/framework/IniFiles.h"
#include "platform/framework/SysUtils.h"
#include "platform/kernel/Files.h"
#include "platform/shell/ShlObj.h"
#include "support/FileUtils.h"

namespace {
const QString ConfigSection = QStringLiteral("Config");
const QString DefaultLinkName = QStringLiteral("Neue Verknüpfung");
const QString FallbackName = QStringLiteral("Verknüpfung auf Datei oder Verzeichnis anlegen");
const QString FallbackCopyright = QStringLiteral("Copyright © 2026 Zentrovia");
} // namespace

TfrmCorvex::TfrmCorvex(QWidget *parent) : QMainWindow(parent)
{
    resize(681, 470);
    // An exception escaping the creation handler is shown and creation goes on.
    if (auto *app = Application())
        app->Guard([this] { FormCreate(); });
    else
        FormCreate();
}

TfrmCorvex::~TfrmCorvex()
{
    if (auto *app = Application())
        app->Guard([this] { FormDestroy(); });
    else
        FormDestroy();
}

void TfrmCorvex::FormCreate()
{
    const QString exeName = kernel::GetModuleFileNameW();
    PrgName = ExtractFileName(StripExtension(exeName));
    PrgPath = GetSpecialFolderPath(CSIDL_PROGRAM_FILES);
    PersPath = GetSpecialFolderPath(CSIDL_PERSONAL);
    AppPath = GetSpecialFolderPath(CSIDL_APPDATA);
    bool haveAppPath = !AppPath.isEmpty();
    if (haveAppPath) {
        AppPath = AddPathDelimiter(AppPath) + QStringLiteral("Zentrovia");
        haveAppPath = kernel::ForceDirectories(AppPath);
    }
    if (!haveAppPath)
        AppPath = PersPath;
    MakeTitle(exeName);
    IniName = ComposeFileName(AppPath, PrgName, QStringLiteral("ini"));

    TIniFile ini(IniName);
    LastDir = ini.ReadString(ConfigSection, QStringLiteral("LinkPath"), QString());
    FLinkName = ini.ReadString(ConfigSection, QStringLiteral("LinkName"), DefaultLinkName);
    FLinkTarget = ini.ReadString(ConfigSection, QStringLiteral("Directory"), PersPath);
}

void TfrmCorvex::MakeTitle(const QString &exeName)
{
    if (ReadVersionInfo(exeName, VersInfo)) {
        VersInfo.Version = StripExtension(VersInfo.Version);
        VersInfo.Comments = QStringLiteral(" (Vers. ") + VersInfo.Version + ')';
    } else {
        VersInfo.InternalName = FallbackName;
        VersInfo.Comments = QStringLiteral(" (Vers. 2.0)");
        VersInfo.Copyright = FallbackCopyright;
    }
    ProgVersName = VersInfo.InternalName + VersInfo.Comments;
    setWindowTitle(ProgVersName);
}

void TfrmCorvex::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FShown || event->spontaneous())
        return;
    FShown = true;
    FormShow();
}

void TfrmCorvex::FormShow()
{
    // The remembered location becomes the current one when the window is shown.
    FLocation = LastDir;
}

void TfrmCorvex::FormDestroy()
{
    TIniFile ini(IniName);
    ini.WriteString(ConfigSection, QStringLiteral("LinkPath"), FLocation);
    ini.WriteString(ConfigSection, QStringLiteral("LinkName"), FLinkName);
    ini.WriteString(ConfigSection, QStringLiteral("Directory"), FLinkTarget);
}
