#include "WinShell.h"

#include "platform/kernel/Files.h"
#include "platform/shell/ComRuntime.h"
#include "platform/shell/ShellLink.h"

void CreateShortcut(const QString &linkFile, const QString &target, const QString &arguments,
                    const QString &workDir, const QString &description)
{
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return;
    if (FAILED(link->SetPath(target)))
        return;
    link->SetArguments(arguments);
    if (!target.isEmpty())
        link->SetIconLocation(target, 0);
    if (!workDir.isEmpty())
        link->SetWorkingDirectory(workDir);
    if (!description.isEmpty())
        link->SetDescription(description);
    if (auto file = link.As<IPersistFile>())
        file->Save(linkFile, TRUE);
}

bool ReadShortcut(const QString &linkFile, QString &target, QString &arguments, QString &workDir,
                  QString &description)
{
    if (!kernel::FileExists(linkFile))
        return false;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return false;
    auto file = link.As<IPersistFile>();
    if (!file)
        return false;
    // A failed load leaves the object empty; the queries below then decide.
    file->Load(linkFile, STGM_READ);
    QString text;
    kernel::WIN32_FIND_DATAW findData;
    if (FAILED(link->GetPath(text, &findData, SLGP_UNCPRIORITY)))
        return false;
    target = text;
    if (SUCCEEDED(link->GetArguments(text)))
        arguments = text;
    if (SUCCEEDED(link->GetWorkingDirectory(text)))
        workDir = text;
    if (SUCCEEDED(link->GetDescription(text)))
        description = text;
    return true;
}
